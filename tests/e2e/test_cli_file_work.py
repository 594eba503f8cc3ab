"""How the command line makes its files, seen from outside: a new output is
made with its mode (no chmod after, which some file systems refuse), an
output that is there is found by the call that would name the new file and
said as before, and fix's per-picture backups lock only their own picture: a
fix held in the middle of one picture's swap keeps no other picture of the
folder waiting, and two fixes of one picture still take turns. A standard
error that takes a few bytes a write still gets every line whole."""

import os
import unittest

from command_line import CommandTest, lines, pattern, run
from harness import FOREIGN8, lmp_bytes, pcx_bytes, preloaded, temporaries
from test_cli_batch_signals import Paused

# Faults a file system may have, each switched on by its variable: chmod
# refused (as vfat without its quiet option does), and no new file possible in
# a folder (a read-only mount under a writable path).
SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>

int fchmod(int fd, mode_t mode) {
    if (getenv("LUMPIX_FAIL_CHMOD")) {
        errno = EPERM;
        return -1;
    }
    int (*real)(int, mode_t) = (int (*)(int, mode_t))dlsym(RTLD_NEXT, "fchmod");
    return real(fd, mode);
}

#define OPEN(fn)                                                                  \
    int fn(const char* name, int flags, ...) {                                    \
        va_list ap;                                                               \
        va_start(ap, flags);                                                      \
        mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0; \
        va_end(ap);                                                               \
        if (getenv("LUMPIX_FAIL_CREATE") && ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)) { \
            errno = EROFS;                                                        \
            return -1;                                                            \
        }                                                                         \
        int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #fn); \
        return real(name, flags, mode);                                           \
    }
OPEN(open)
OPEN(open64)
"""


def picture(seed):
    return pcx_bytes(9, 5, pattern(9, 5, seed), FOREIGN8)


class NewOutputs(CommandTest):
    def test_a_new_output_needs_no_chmod_and_has_the_umask_mode(self):
        f = self.folder({"a.lmp": lmp_bytes(4, 3, pattern(4, 3))})
        env = dict(preloaded(self, SHIM), LUMPIX_FAIL_CHMOD="1")
        for umask, mode in [(0o022, 0o644), (0o077, 0o600), (0o002, 0o664)]:
            with self.subTest(umask=oct(umask)):
                out = os.path.join(f.path, "a.pcx")
                if os.path.exists(out):
                    os.remove(out)
                p = run(["convert", "-q", "-t", "pcx", "a.lmp"], f, env=env,
                        preexec_fn=lambda: os.umask(umask))
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(os.stat(out).st_mode & 0o7777, mode)
                self.assertEqual(temporaries(f.path), [])

    def test_what_stands_in_the_way_is_said_as_before_whatever_the_folder_allows(self):
        # The same line whether the folder could take a new file or not: what
        # is in the way is told first, the folder's reason only when nothing is.
        cases = [
            ("an output there", ["convert", "-q", "-t", "lmp", "--fix", "a.pcx"], "a.lmp", "file",
             "lumpix: a.lmp: already exists (use -f to replace it)"),
            ("a folder there", ["convert", "-q", "-t", "lmp", "--fix", "a.pcx", "-f"], "a.lmp", "folder",
             "lumpix: a.lmp: is a folder (name a file to write in it)"),
            ("a backup there", ["fix", "a.pcx"], "a.pcx.bak", "file",
             "lumpix: a.pcx.bak: already exists (use -f to replace it, or --no-backup)"),
        ]
        for what, args, name, kind, said in cases:
            for fault in [None, "LUMPIX_FAIL_CREATE"]:
                with self.subTest(what=what, fault=fault):
                    f = self.folder({"a.pcx": picture(1)})
                    path = os.path.join(f.path, name)
                    if kind == "folder":
                        os.mkdir(path)
                    else:
                        with open(path, "wb") as out:
                            out.write(b"keep")
                    before = f.snapshot()
                    env = dict(preloaded(self, SHIM), **({fault: "1"} if fault else {}))
                    p = run(args, f, env=env)
                    self.assertEqual(p.returncode, 1)
                    self.assertEqual(lines(p.stderr), [said])
                    self.assertEqual(f.snapshot(), before)
                    self.assertEqual(temporaries(f.path), [])


def blocked_on_a_lock(pid):
    """Whether pid waits for an advisory lock (a waiter's line in /proc/locks)."""
    with open("/proc/locks") as f:
        # "1: -> FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE 0 EOF"
        return any(line.split()[1:2] == ["->"] and line.split()[5] == str(pid) for line in f)


# Standard error taking one byte a write, as a pipe may when signals come
# between the bytes: a line must be written through to its end.
SHORT_WRITES = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

ssize_t write(int fd, const void* data, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    return real(fd, data, fd == 2 && n > 1 ? 1 : n);
}
"""


class ShortWrites(CommandTest):
    def test_a_line_on_standard_error_is_written_whole_a_byte_at_a_time(self):
        f = self.folder({})
        args = ["convert", "-t", "pcx", "missing.lmp"]
        said = run(args, f)
        self.assertEqual(said.returncode, 1)
        self.assertNotEqual(said.stderr, b"")
        p = run(args, f, env=preloaded(self, SHORT_WRITES))
        self.assertEqual((p.returncode, p.stderr), (1, said.stderr))


class FixLocksOnlyItsPicture(CommandTest):
    def test_another_picture_of_the_folder_is_fixed_while_one_is_held(self):
        f = self.folder({"a.pcx": picture(1), "b.pcx": picture(2)})
        original_b = f.get("b.pcx")
        held = Paused(self, ["fix", "-q", "a.pcx"], f, first=1)
        held.wait_paused()  # a.pcx in the middle of its swap, its locks held
        p = run(["fix", "-q", "b.pcx"], f)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(f.get("b.pcx.bak"), original_b)
        held.release()
        self.assertEqual(held.finish(), (0, []))
        self.assertEqual(f.get("a.pcx.bak"), picture(1))

    def test_two_fixes_of_one_picture_take_turns(self):
        f = self.folder({"a.pcx": picture(3), "a.pcx.bak": b"an older backup"})
        held = Paused(self, ["fix", "-q", "-f", "a.pcx"], f, first=1)
        held.wait_paused()
        second = Paused(self, ["fix", "-q", "-f", "a.pcx"], f, first=1000)
        second.wait_until("the second fix waited for the first",
                          lambda: blocked_on_a_lock(second.p.pid))
        held.release()
        self.assertEqual(held.finish(), (0, []))
        fixed_by_first_run = f.get("a.pcx")
        # The second read the original, which is no longer under the name.
        self.assertEqual(second.finish(),
                         (1, ["lumpix: a.pcx: it changed since it was read"]))
        self.assertEqual(f.get("a.pcx.bak"), picture(3))
        self.assertEqual(f.get("a.pcx"), fixed_by_first_run)
        self.assertEqual(temporaries(f.path), [])


if __name__ == "__main__":
    unittest.main()
