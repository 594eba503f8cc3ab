"""What lumpix asks of the processor: nothing at start, once at the first
loop that has a vector form, and the same pictures either way.

A preloaded library stands between lumpix and the C library's record of the
processor's features: it notes each question and, when told, answers that the
processor has none of them (as one without AVX2 would)."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import FOREIGN8, LUMPIX, FolderTest, pcx_bytes, run_pipe

SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
const void* __x86_get_cpuid_feature_leaf(unsigned int leaf) {
    const char* log = getenv("SHIM_ASKED");
    if (log) {
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            if (write(fd, "asked\n", 6) != 6) abort();
            close(fd);
        }
    }
    /* the leaf's cpuid words and its usable ones, all clear */
    static const unsigned int none[8];
    if (getenv("SHIM_NO_AVX2")) return none;
    const void* (*real)(unsigned int) =
        (const void* (*)(unsigned int))dlsym(RTLD_NEXT, "__x86_get_cpuid_feature_leaf");
    return real(leaf);
}
"""

W, H = 320, 200
# Runs of every length and single pixels, every index: the vector loops' cases.
PIXELS = bytes(((x // (1 + y % 7)) * 37 + y * 11) % 256 for y in range(H) for x in range(W))


class StartTest(unittest.TestCase):
    def test_nothing_is_chosen_for_the_processor_before_main(self):
        # No loader-time choice (an ifunc's resolver) and no start-up probe of
        # the processor from the compiler's runtime: both ran cpuid, which a
        # virtual machine traps, on every start.
        readelf, nm = shutil.which("readelf"), shutil.which("nm")
        if not readelf or not nm:
            self.skipTest("no readelf or nm to read the program with")
        relocations = subprocess.run([readelf, "-r", LUMPIX], capture_output=True, text=True).stdout
        self.assertFalse("IRELATIVE" in relocations, "a function chosen by the loader")
        symbols = subprocess.run([nm, LUMPIX], capture_output=True, text=True).stdout
        self.assertFalse("__cpu_indicator_init" in symbols, "the runtime's start-up probe")


class ProcessorTest(FolderTest):
    def setUp(self):
        nm = shutil.which("nm")
        if not nm:
            self.skipTest("no nm to read the program's imports")
        imports = subprocess.run([nm, "-D", LUMPIX], capture_output=True, text=True).stdout
        if "__x86_get_cpuid_feature_leaf" not in imports:
            self.skipTest("this build asks the processor itself, not the C library")
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            self.skipTest("no C compiler for the preloaded library")
        work = tempfile.mkdtemp(prefix="lumpix-cpu-")
        self.addCleanup(shutil.rmtree, work, True)
        with open(os.path.join(work, "shim.c"), "w") as f:
            f.write(SHIM)
        lib = os.path.join(work, "shim.so")
        subprocess.run([cc, "-shared", "-fPIC", "-o", lib, os.path.join(work, "shim.c"), "-ldl"],
                       check=True)
        self.log = os.path.join(work, "asked")
        asan = os.environ.get("ASAN_OPTIONS", "")
        self.env = {"LD_PRELOAD": lib, "SHIM_ASKED": self.log,
                    "ASAN_OPTIONS": asan + (":" if asan else "") + "verify_asan_link_order=0"}

    def questions(self):
        """How many questions were noted since the last call."""
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            n = len(f.read().splitlines())
        os.remove(self.log)
        return n

    def menu(self, keys, extra=None):
        f = self.folder({"pic.pcx": pcx_bytes(W, H, PIXELS, FOREIGN8)})
        r = run_pipe(keys, f, env=dict(self.env, **(extra or {})))
        self.assertEqual(r.status, 0, r.err)
        with open(os.path.join(f.path, "pic.pcx"), "rb") as saved:
            return r, saved.read()

    def test_a_start_that_decodes_nothing_asks_nothing(self):
        # (--version asks: it says which loops run here.)
        p = subprocess.run([LUMPIX, "--help"], capture_output=True,
                           env=dict(os.environ, **self.env))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.questions(), 0)
        self.menu(b" y")
        self.assertEqual(self.questions(), 0)

    def test_the_first_picture_asks_and_the_second_does_not(self):
        self.menu(b"Fpic\n y")
        once = self.questions()
        self.assertGreater(once, 0)
        self.menu(b"Fpic\n nFpic\n y")
        self.assertEqual(self.questions(), once)

    def test_without_avx2_the_screen_and_the_file_are_the_same(self):
        keys = b"Fpic\n y"
        vector, vector_file = self.menu(keys)
        plain, plain_file = self.menu(keys, {"SHIM_NO_AVX2": "1"})
        self.assertGreater(self.questions(), 0)
        self.assertEqual(plain.out, vector.out)
        self.assertEqual(len(plain.dumps), len(vector.dumps))
        self.assertTrue(plain.dumps[0] == vector.dumps[0], "the fixed screens differ")
        self.assertTrue(plain_file == vector_file, "the saved pictures differ")


if __name__ == "__main__":
    unittest.main()
