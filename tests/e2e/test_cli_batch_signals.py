"""A batch stopped by a signal while it is certainly in the middle: a
preloaded library holds every thread at the moment a finished file is to get
its name (or just after), the test sends the signal, sees it taken, and lets
the threads go. Afterwards no temporary file is left, every output is whole or
absent, each output started and absent is named in one line, one more line
counts the pictures not started, and the run ended by the signal. A fix that
replaces old backups keeps every original under one name or the other."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from command_line import CommandTest, pattern, run
from faults import preloaded
from harness import FOREIGN8, lmp_bytes, pcx_bytes, temporaries
from running import start

PAUSING_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* A finished file of lumpix's getting a name: a temporary renamed or linked,
   or an unnamed file linked through /proc. */
static int a_naming(const char* from) {
    const char* base = strrchr(from, '/');
    base = base ? base + 1 : from;
    return strncmp(base, ".lumpix-", 8) == 0 || strncmp(from, "/proc/self/fd/", 14) == 0;
}

static int calls;

/* From the LUMPIX_PAUSE_FROMth naming on, each thread that comes here says so
   with a file paused-N in LUMPIX_PAUSE_DIR and waits until a file go is there. */
static void hold(const char* from) {
    const char* dir = getenv("LUMPIX_PAUSE_DIR");
    const char* first = getenv("LUMPIX_PAUSE_FROM");
    if (!dir || !first || !a_naming(from)) return;
    int n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    if (n < atoi(first)) return;
    int saved = errno;
    char path[4096];
    snprintf(path, sizeof path, "%s/go", dir);
    if (access(path, F_OK) != 0) {
        char mark[4096];
        snprintf(mark, sizeof mark, "%s/paused-%d", dir, n);
        int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
        struct timespec wait = {0, 1000000};
        while (access(path, F_OK) != 0) nanosleep(&wait, NULL);
    }
    errno = saved;
}

static int after(void) {
    const char* when = getenv("LUMPIX_PAUSE_WHEN");
    return when && strcmp(when, "after") == 0;
}

/* Each call that names a file: held before or after the real one, as asked. */
#define HELD(name, params, args) \
    int name params { \
        static __typeof__(&name) real; \
        if (!real) real = (__typeof__(&name))dlsym(RTLD_NEXT, #name); \
        if (!after()) hold(from); \
        int r = real args; \
        if (after()) hold(from); \
        return r; \
    }

HELD(rename, (const char* from, const char* to), (from, to))
HELD(renameat2, (int a, const char* from, int b, const char* to, unsigned flags),
     (a, from, b, to, flags))
HELD(link, (const char* from, const char* to), (from, to))
HELD(linkat, (int a, const char* from, int b, const char* to, int flags), (a, from, b, to, flags))
"""

class Paused:
    """lumpix run with its threads held from the nth naming on."""

    def __init__(self, test, args, folder, first, when="before", preexec_fn=None):
        self.control = tempfile.mkdtemp(prefix="lumpix-control-")
        test.addCleanup(shutil.rmtree, self.control, True)
        env = dict(preloaded(test, PAUSING_SHIM), LUMPIX_PAUSE_DIR=self.control,
                   LUMPIX_PAUSE_FROM=str(first), LUMPIX_PAUSE_WHEN=when)
        self.p = start(args, folder, env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        test.addCleanup(self.kill)
        self.test = test

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()
        self.p.stderr.close()

    def paused(self):
        return len([n for n in os.listdir(self.control) if n.startswith("paused-")])

    def wait_until(self, what, condition):
        # Not a measure of speed: the bound only keeps a broken run from
        # hanging the tests.
        end = time.time() + 120
        while not condition():
            if self.p.poll() is not None or time.time() > end:
                self.test.fail("the run ended or hung before " + what)
            time.sleep(0.002)

    def wait_paused(self, count=1):
        self.wait_until("%d threads were held" % count, lambda: self.paused() >= count)

    def pending(self, sig):
        """Whether sig is still waiting to be taken by the process."""
        with open("/proc/%d/status" % self.p.pid) as f:
            for line in f:
                if line.startswith("ShdPnd:"):
                    return bool(int(line.split()[1], 16) >> (sig - 1) & 1)
        return False

    def signal_and_release(self, sig):
        self.p.send_signal(sig)
        self.wait_until("the signal was taken", lambda: not self.pending(sig))
        self.release()

    def release(self):
        open(os.path.join(self.control, "go"), "wb").close()

    def finish(self):
        err = self.p.communicate(timeout=120)[1]
        return self.p.returncode, err.decode(errors="replace").splitlines()


COUNT = 240


def small_pictures(kind):
    files = {}
    for i in range(COUNT):
        w, h = 3 + i % 5, 2 + i % 3
        data = pattern(w, h, i)
        files["p%03d.%s" % (i, kind)] = (lmp_bytes(w, h, data) if kind == "lmp"
                                         else pcx_bytes(w, h, data, FOREIGN8))
    return files


NOT_WRITTEN = "lumpix: stopped by a signal: %s was not written"


class SignalsInTheMiddle(CommandTest):
    def counted(self, err):
        """The names said not written, and the pictures said not started."""
        self.assertTrue(err, "no line at all")
        last = err[-1]
        prefix = "lumpix: stopped by a signal: "
        self.assertTrue(last.startswith(prefix) and last.endswith(" not started"), err)
        not_started = int(last[len(prefix):].split()[0])
        named = []
        for line in err[:-1]:
            self.assertTrue(line.startswith(prefix) and line.endswith(" was not written"), err)
            named.append(line[len(prefix):-len(" was not written")])
        self.assertEqual(len(named), len(set(named)), err)
        return named, not_started

    # (-j, the signal, held before or after the name is given, outputs replaced with -f)
    CONVERTS = [
        (1, signal.SIGTERM, "before", False), (4, signal.SIGINT, "before", False),
        (16, signal.SIGHUP, "before", False), (16, signal.SIGPIPE, "before", False),
        (4, signal.SIGTERM, "after", False), (16, signal.SIGINT, "after", False),
        (1, signal.SIGHUP, "before", True), (4, signal.SIGTERM, "before", True),
        (16, signal.SIGPIPE, "after", True),
    ]

    def test_convert_stopped_in_the_middle(self):
        inputs = small_pictures("lmp")
        want = self.folder(inputs)
        self.lumpix(["convert", "-t", "png", "-d", "out", *sorted(inputs)], want)
        for jobs, sig, when, replacing in self.CONVERTS:
            with self.subTest(jobs=jobs, sig=sig.name, when=when, replacing=replacing):
                f = self.folder(inputs)
                os.mkdir(os.path.join(f.path, "out"))
                if replacing:  # every output there already: each is a replacement
                    for name in inputs:
                        f.put("out/" + name[:-4] + ".png", b"old")
                run = Paused(self, ["convert", "-t", "png", "-d", "out", "-j", str(jobs),
                                    *(["-f"] if replacing else []), *sorted(inputs)], f, 20, when)
                run.wait_paused()
                run.signal_and_release(sig)
                status, err = run.finish()
                self.assertEqual(status, -sig, err)
                out = os.path.join(f.path, "out")
                self.assertEqual(temporaries(out), [])
                named, not_started = self.counted(err)
                absent = []
                for name in sorted(inputs):
                    png = "out/" + name[:-4] + ".png"
                    got = f.get(png) if os.path.exists(os.path.join(f.path, png)) else None
                    if got is None or got == b"old":
                        absent.append(png)
                    else:
                        self.assertEqual(got, want.get(png), png)
                        self.assertNotIn(png, named)
                self.assertTrue(set(named) <= set(absent), err)
                self.assertEqual(len(absent), len(named) + not_started, err)
                # Held from the 20th name on, no thread went far: most never started.
                self.assertGreater(not_started, COUNT // 2, err)

    # (-j, the signal, held before or after the fixed file takes the picture's name)
    FIXES = [(1, signal.SIGTERM, "after"), (4, signal.SIGINT, "after"),
             (16, signal.SIGHUP, "after"), (4, signal.SIGTERM, "before")]

    def test_a_fix_over_old_backups_keeps_every_original(self):
        originals = small_pictures("pcx")
        old_backups = {n + ".bak": b"old backup of " + n.encode() for n in originals}
        want = self.folder(originals)
        self.lumpix(["fix", *sorted(originals)], want)
        for jobs, sig, when in self.FIXES:
            with self.subTest(jobs=jobs, sig=sig.name, when=when):
                f = self.folder(dict(originals, **old_backups))
                run = Paused(self, ["fix", "-f", "-j", str(jobs), *sorted(originals)], f, 20, when)
                run.wait_paused()
                run.signal_and_release(sig)
                status, err = run.finish()
                self.assertEqual(status, -sig, err)
                unfixed, fixed = [], []
                for name in sorted(originals):
                    now, backup = f.get(name), f.get(name + ".bak")
                    if now == originals[name]:
                        self.assertEqual(backup, old_backups[name + ".bak"], name)
                        unfixed.append(name)
                    else:
                        self.assertEqual((now, backup), (want.get(name), originals[name]), name)
                        fixed.append(name)
                self.assertEqual(temporaries(f.path), [])
                named, not_started = self.counted(err)
                self.assertEqual(set(named) & set(fixed), set(), err)
                self.assertEqual(len(unfixed), len(named) + not_started, err)
                self.assertGreater(not_started, COUNT // 2, err)


class ManyThreads(CommandTest):
    def test_128_threads_at_once_each_with_its_file(self):
        # Every thread held with its file written and not yet named: all 128
        # have a temporary file at once.
        inputs = {"p%04d.lmp" % i: lmp_bytes(2, 2, bytes([i % 256, 1, 2, 3])) for i in range(2000)}
        f = self.folder(inputs)
        run = Paused(self, ["convert", "-t", "pcx", "-d", "out", "-j", "128", *sorted(inputs)],
                     f, 1)
        run.wait_paused(128)
        run.release()
        status, err = run.finish()
        self.assertEqual((status, err), (0, []))
        self.assertEqual(len(os.listdir(os.path.join(f.path, "out"))), len(inputs))


if __name__ == "__main__":
    unittest.main()
