"""Faults a test makes happen where a user meets them: a full disk, a limit
on file sizes, a failing or waiting call of a preloaded library, a file that
can't be changed, a signal in the middle of a write."""

import atexit
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from files import temporaries
from running import PATIENCE, _pending, wait_for


def limited_files(max_bytes, ignore_signal=True):
    """A preexec_fn: files written may grow to max_bytes, as on a full disk.
    With SIGXFSZ ignored a write past the limit fails with EFBIG; at its
    default (as a shell's ulimit -f leaves it) it would end the process."""
    import resource

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignore_signal else signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (max_bytes, max_bytes))
    return limit


def unnamed_files(path, pid):
    """The files of no name that process pid has open in the folder path (a
    new picture is written into one and named once it is whole)."""
    folder = os.path.realpath(path) + "/"
    found = []
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return found
    for fd in fds:
        link = "/proc/%d/fd/%s" % (pid, fd)
        try:
            target = os.readlink(link)
        except OSError:
            continue
        rest = target[len(folder):] if target.startswith(folder) else ""
        if rest.startswith("#") and rest.endswith(" (deleted)") and "/" not in rest:
            found.append(link)
    return found


def temporary_size(path, pid=None):
    """How many bytes the temporary files lumpix has in a folder hold, named
    or (with the pid of the run) unnamed."""
    total = 0
    for name in [os.path.join(path, n) for n in temporaries(path)] + (
            unnamed_files(path, pid) if pid else []):
        try:
            total += os.path.getsize(name)
        except OSError:
            pass
    return total


def wait_for_temporary(path, p, size=1 << 20, timeout=PATIENCE):
    """Stops p once its temporary file in path has grown to size, so that a
    signal sent next arrives in the middle of the write (go_on lets it go
    on). Answers whether it did, before p ended or the time ran out."""
    end = time.time() + timeout
    while time.time() < end and p.poll() is None:
        if temporary_size(path, p.pid) >= size:
            os.kill(p.pid, signal.SIGSTOP)
            # Stopped for real before anything is sent: a signal that found
            # SIGSTOP still pending beside it would be taken first (the lower
            # number goes first), and never be seen pending.
            wait_for(lambda: p.poll() is not None or _stopped(p.pid), timeout, "lumpix to stop")
            if temporary_size(path, p.pid) >= size:  # not named in place meanwhile
                return True
            os.kill(p.pid, signal.SIGCONT)
        time.sleep(0.001)
    return False


def _stopped(pid):
    """Whether every thread of the process is stopped by a signal."""
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                if f.read().rsplit(")", 1)[1].split()[0] not in "Tt":
                    return False
    except OSError:
        return False
    return True


def go_on(p, sig=None):
    """Lets a process stopped by wait_for_temporary go on; with sig, once that
    signal is pending (a signal sent with kill() is at once, Ctrl+C typed
    reaches it a moment later)."""
    if sig is not None:
        wait_for(lambda: _pending(p.pid) & (1 << (sig - 1)), 60, "signal %d pending" % sig)
    os.kill(p.pid, signal.SIGCONT)


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True).returncode == 0


def fill_up(path):
    """Fills the disk that path is on, to its last byte."""
    try:
        with open(os.path.join(path, "filler"), "wb", buffering=0) as out:
            while out.write(b"\0" * 4096):
                pass
    except OSError:
        pass  # full


def full_tmpfs(test, size, files):
    """A small tmpfs holding files, and then full; skips the test where it can't be mounted."""
    path = tempfile.mkdtemp(prefix="lumpix-full-")
    test.addCleanup(os.rmdir, path)
    if not mount("-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", path):
        test.skipTest("a small tmpfs can't be mounted here")
    test.addCleanup(subprocess.run, ["umount", path])
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)
    fill_up(path)
    return path


_libraries = {}


def preloaded(test, source, libs=()):
    """The environment that preloads a library the compiler makes from C
    source (linked with libs too, as "-lpthread"), made once a run for each
    source; skips the test where there is no compiler."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        test.skipTest("no C compiler for the preloaded library")
    key = (source, tuple(libs))
    if key not in _libraries:
        folder = tempfile.mkdtemp(prefix="lumpix-shim-")
        atexit.register(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "shim.c"), "w") as f:
            f.write(source)
        lib = os.path.join(folder, "shim.so")
        subprocess.run([cc, "-shared", "-fPIC", "-o", lib, os.path.join(folder, "shim.c"), "-ldl",
                        *libs], check=True)
        _libraries[key] = lib
    # The sanitizer build wants its runtime first; this library only adds a symbol.
    asan = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": _libraries[key],
            "ASAN_OPTIONS": asan + (":" if asan else "") + "verify_asan_link_order=0"}


_HOLD_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>
static int held;
static void hold(const char* name) {
    const char* at = getenv("LUMPIX_HOLD_OPEN");
    if (held || !at || strcmp(name, at) != 0) return;
    held = 1;
    char b = 1;
    if (write(atoi(getenv("LUMPIX_HOLD_TELL")), &b, 1) < 0) return;
    while (read(atoi(getenv("LUMPIX_HOLD_WAIT")), &b, 1) < 0) {
    }
}
#define OPEN(fn)                                                                  \
    int fn(const char* name, int flags, ...) {                                    \
        va_list ap;                                                               \
        va_start(ap, flags);                                                      \
        mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0; \
        va_end(ap);                                                               \
        hold(name);                                                               \
        int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #fn); \
        return real(name, flags, mode);                                           \
    }
OPEN(open)
OPEN(open64)
"""


_FAILING_RENAME_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static int fails(const char* from, const char* to) {
    const char* target = getenv("LUMPIX_FAIL_RENAME");
    const char* base = strrchr(from, '/');
    base = base ? base + 1 : from;
    if (target && strcmp(to, target) == 0 && strncmp(base, ".lumpix-", 8) == 0) {
        errno = EIO;
        return 1;
    }
    return 0;
}
int rename(const char* from, const char* to) {
    if (fails(from, to)) return -1;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}
int renameat2(int a, const char* from, int b, const char* to, unsigned flags) {
    if ((flags & RENAME_EXCHANGE) && getenv("LUMPIX_NO_EXCHANGE")) {
        errno = EINVAL;
        return -1;
    }
    if (fails(from, to)) return -1;
    int (*real)(int, const char*, int, const char*, unsigned) =
        (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    return real(a, from, b, to, flags);
}
"""


def shim_failing_rename(test, more=""):
    """A preloaded library that makes the rename of a finished temporary file
    over LUMPIX_FAIL_RENAME fail (or its exchange with it), as a file system
    may at any moment; with LUMPIX_NO_EXCHANGE, names can't be exchanged at
    all. more is C source added to it. Skips the test where there's no compiler."""
    return preloaded(test, _FAILING_RENAME_SOURCE + more)


class HeldOpen:
    """A preloaded library that holds lumpix in its first open of one file
    name until the test lets it go on: work that is in progress, for as long
    as the test needs, however fast or slow the machine."""

    def __init__(self, test, name):
        self.tell_r, tell_w = os.pipe()
        wait_r, self.wait_w = os.pipe()
        self.fds = (tell_w, wait_r)
        for fd in (self.tell_r, tell_w, wait_r, self.wait_w):
            test.addCleanup(os.close, fd)
        self.env = dict(preloaded(test, _HOLD_SOURCE), LUMPIX_HOLD_OPEN=name,
                        LUMPIX_HOLD_TELL=str(tell_w), LUMPIX_HOLD_WAIT=str(wait_r))

    def wait_held(self, timeout=PATIENCE):
        """Waits until lumpix is held (True), or the time runs out (False)."""
        r, _, _ = select.select([self.tell_r], [], [], timeout)
        return bool(r) and os.read(self.tell_r, 1) == b"\x01"

    def release(self):
        os.write(self.wait_w, b"\x01")


def chattr(test, flag, path):
    """Sets a file attribute (+a, +i) until the test ends; skips where it can't."""
    if subprocess.run(["chattr", flag, path], capture_output=True).returncode != 0:
        test.skipTest("chattr %s is not possible here" % flag)
    test.addCleanup(subprocess.run, ["chattr", "-" + flag[1:], path])

