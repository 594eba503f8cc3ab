"""Starting the built lumpix the way a user does: through a pipe, on a
pseudo-terminal, in a session of its own, with its screens dumped or not, as
another user; and waiting for what it does without timing it."""

import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from screens import read_ppm

# How long a test waits for what must come before it calls it a failure:
# generous, so that a loaded machine of one core is never taken for a hang.
PATIENCE = 120



def _built(variable, name):
    """The program the environment names (as ctest does), else the one built
    in build/ beside these tests; a test that needs a helper program skips
    where it isn't there."""
    return os.environ.get(variable, os.path.join(os.path.dirname(__file__), "../../build", name))


LUMPIX = _built("LUMPIX_BIN", "lumpix")
MAKE_DEMO = _built("LUMPIX_MAKE_DEMO", "make_demo")
MAKE_GAME = _built("LUMPIX_MAKE_GAME", "make_game_files")
SHOW_FRAMES = _built("LUMPIX_SHOW_FRAMES", "show_frames")


class Run:
    def __init__(self, out, err, status, dumps):
        self.out, self.err, self.status, self.dumps = out, err, status, dumps


def _env(extra):
    env = dict(os.environ)
    env["LUMPIX_DISPLAY"] = "none"
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(extra or {})
    return env


def _cwd(folder):
    return getattr(folder, "path", folder)


def command(args=(), user=None, program=None):
    """The command line that starts lumpix (or program) with args, as user (a
    command prefix such as as_nobody's)."""
    return (user or []) + [program or LUMPIX, *args]


def closing(redirections):
    """A command prefix: a shell that starts lumpix with its standard streams
    closed by the redirections given (">&-", "2>&-")."""
    return ["sh", "-c", 'exec "$0" "$@" ' + redirections]


def start(args=(), folder=None, env=None, user=None, program=None, **popen):
    """The one way every test starts lumpix: in folder, with the display off
    and env added, the standard streams and the rest as subprocess.Popen takes
    them. Answers the running process."""
    return subprocess.Popen(command(args, user, program), cwd=_cwd(folder), env=_env(env), **popen)


def finished(args=(), folder=None, env=None, user=None, program=None, timeout=PATIENCE, **run):
    """lumpix started as start() does, run to its end (as subprocess.run)."""
    return subprocess.run(command(args, user, program), cwd=_cwd(folder), env=_env(env),
                          timeout=timeout, **run)


class Dumps:
    """A folder of its own for the screens a run dumps, as LUMPIX_DUMP_DIR."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="lumpix-dump-")

    def env(self, env=None):
        return dict(env or {}, LUMPIX_DUMP_DIR=self.path)

    def names(self):
        """The screens dumped so far (a screen being written has another name)."""
        return sorted(n for n in os.listdir(self.path) if n.startswith("screen-"))

    def screens(self):
        return [read_ppm(os.path.join(self.path, n)) for n in self.names()]

    def files(self):
        """Every file dumped, whole, whatever its size."""
        out = []
        for n in sorted(os.listdir(self.path)):
            with open(os.path.join(self.path, n), "rb") as f:
                out.append(f.read())
        return out

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def run_pipe(keys, folder, env=None, timeout=PATIENCE):
    """Runs lumpix in folder with keys as its whole standard input."""
    dumps = Dumps()
    try:
        p = finished(folder=folder, env=dumps.env(env), input=keys, capture_output=True,
                     timeout=timeout)
        return Run(p.stdout, p.stderr, p.returncode, dumps.screens())
    finally:
        dumps.remove()


def run_pipe_with(keys, folder, preexec_fn=None, env=None, timeout=PATIENCE, user=None):
    """run_pipe, with preexec_fn run in the child before lumpix starts, and as
    user (a command prefix such as as_nobody's). No screens are dumped: a limit
    on file sizes, or another user, would stop those too."""
    p = finished(folder=folder, env=env, user=user, input=keys, capture_output=True,
                 timeout=timeout, preexec_fn=preexec_fn)
    return Run(p.stdout, p.stderr, p.returncode, [])


# Signals whose default ends a program, that lumpix must end by too, after
# giving back what it took (a few of the real-time ones stand for them all).
FATAL_SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                 signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
                 signal.SIGPIPE, signal.SIGIO, signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN + 3,
                 signal.SIGRTMAX]


def ignoring(*signals):
    """A preexec_fn: lumpix starts with these signals ignored (nohup, a script's background job)."""
    def ignore():
        for sig in signals:
            signal.signal(sig, signal.SIG_IGN)
    return ignore


# An unprivileged user for the tests that ask what someone without root's
# rights can do: nobody, whom setpriv becomes without creating anyone.
NOBODY = 65534


def as_nobody():
    """The command that runs lumpix as NOBODY, or None where that can't be done."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return None
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


# System call numbers: a read, a poll, a ppoll.
_CALLS = {"x86_64": (0, 7, 271), "aarch64": (63, None, 73)}


def awaiting_input(pid):
    """Whether the process's main thread is blocked reading standard input, or
    polling with no time limit (the terminal display's key wait), rather than
    working or waiting a moment for the rest of a key's escape sequence."""
    import platform
    calls = _CALLS.get(platform.machine())
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except PermissionError:
        calls = None
    except OSError:
        return False
    if calls is None:
        raise unittest.SkipTest("what a process waits for can't be read here")
    if not fields or not fields[0].lstrip("-").isdigit():
        return False  # running
    number, args = int(fields[0]), [int(a, 16) for a in fields[1:7]]
    read, poll, ppoll = calls
    return ((number == read and args[0] == 0) or (number == poll and args[2] == 0xffffffff)
            or (number == ppoll and args[2] == 0))


def _take_terminal():
    # In the child, after setsid: standard input becomes the controlling terminal,
    # so that Ctrl+C typed on it sends SIGINT.
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def wait_for(condition, timeout=PATIENCE, what="a condition"):
    end = time.time() + timeout
    while not condition():
        if time.time() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


def _pending(pid):
    """The signals waiting for the process or any of its threads (a mask)."""
    mask = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    mask |= int(line.split()[1], 16)
    return mask


def signal_taken(pid, sig, timeout=PATIENCE):
    """Waits until the signal sent to pid is no longer pending: its handler has
    run (a program's handler runs before the call it interrupted goes on)."""
    wait_for(lambda: not _pending(pid) & (1 << (sig - 1)), timeout, "signal %d to be taken" % sig)


# ---- a pseudo-terminal ---------------------------------------------------

class Pty:
    """lumpix on a pseudo-terminal: send keys, wait for what it prints. With
    controlling, the terminal is its session's (Ctrl+C typed sends SIGINT);
    with all_on_terminal, standard error is on it too, as in a user's
    terminal, else a pipe of its own (self.err once it ended); with dumps,
    its screens are dumped too."""

    def __init__(self, folder, env=None, cols=80, rows=25, controlling=False, program=None,
                 args=(), all_on_terminal=False, dumps=True):
        self.dumps_at = Dumps()
        self.dump_dir = self.dumps_at.path
        self.master, slave = pty.openpty()
        import fcntl
        import struct
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.modes_before = termios.tcgetattr(slave)
        self.slave = slave
        env = dict(env or {}, TERM="xterm-256color")
        self.proc = start(args, folder, self.dumps_at.env(env) if dumps else env,
                          program=program, stdin=slave, stdout=slave,
                          stderr=slave if all_on_terminal else subprocess.PIPE,
                          start_new_session=True,
                          preexec_fn=_take_terminal if controlling else None)
        self.out = b""

    def _pump(self, wait):
        r, _, _ = select.select([self.master], [], [], wait)
        if r:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return False
            self.out += chunk
            return bool(chunk)
        return False

    def expect(self, text, timeout=PATIENCE, after=b""):
        """Waits until text has shown (after the last `after`, if given)."""
        end = time.time() + timeout
        while text not in self.out[self.out.rfind(after) if after else 0:]:
            if time.time() > end:
                raise AssertionError("did not see %r in %r" % (text, self.out[-400:]))
            self._pump(0.05)
        return self.out

    def send(self, data):
        """Types data. Nothing waits for lumpix to have read it: expect() what
        it shows, or idle() until it waits for more."""
        os.write(self.master, data)
        self._pump(0)

    def modes_now(self):
        return termios.tcgetattr(self.slave)

    def unread(self):
        """How many bytes typed lumpix has not read yet."""
        import fcntl
        import struct
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, struct.pack("i", 0)))[0]

    def idle(self, timeout=PATIENCE):
        """Waits until lumpix waits for a key (or a typed line) with every key
        typed read, then reads all it has shown: what it did with the keys is
        then done, however slow the machine. Answers the output."""
        def waiting():
            # What it writes is read meanwhile: a frame larger than the
            # terminal's buffer would otherwise hold lumpix in its write.
            while self._pump(0):
                pass
            return self.proc.poll() is not None or (awaiting_input(self.proc.pid) and
                                                    self.unread() == 0)
        wait_for(waiting, timeout, "lumpix to wait for a key")
        while self._pump(0):
            pass
        return self.out

    def wait(self, timeout=PATIENCE):
        end = time.time() + timeout
        while self.proc.poll() is None and time.time() < end:
            self._pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            raise AssertionError("lumpix did not end")
        while self._pump(0.05):
            pass
        self.err = self.proc.stderr.read() if self.proc.stderr else b""
        return self.proc.returncode

    def kill(self, sig):
        self.proc.send_signal(sig)

    def dumps(self):
        return self.dumps_at.screens()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc.stderr:
            self.proc.stderr.close()
        os.close(self.master)
        os.close(self.slave)
        self.dumps_at.remove()


# ---- a pipe fed a piece at a time ----------------------------------------

class PipeSession:
    """lumpix with a pipe for standard input that is fed a piece at a time, so
    that a test can look at the folder while a picture is shown."""

    def __init__(self, folder, env=None):
        self.dumps_at = Dumps()
        self.dump_dir = self.dumps_at.path
        self.folder = folder
        self.proc = start((), folder, self.dumps_at.env(env), stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def expect(self, text, timeout=PATIENCE):
        """Waits until standard output has shown text; answers all it has shown."""
        self.seen = getattr(self, "seen", b"")
        end = time.time() + timeout
        fd = self.proc.stdout.fileno()
        while text not in self.seen:
            if time.time() > end:
                raise AssertionError("did not see %r in %r" % (text, self.seen[-300:]))
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise AssertionError("output ended before %r" % text)
                self.seen += chunk
        return self.seen

    def dump_count(self):
        return len(self.dumps_at.names())

    def wait_dumps(self, n, timeout=PATIENCE):
        """Waits until n screens have been shown (the program then waits for a key)."""
        wait_for(lambda: self.dump_count() >= n or self.proc.poll() is not None, timeout,
                 "screen %d" % n)
        if self.dump_count() < n:
            raise AssertionError("lumpix ended before showing screen %d" % n)

    def finish(self, timeout=PATIENCE):
        """Ends standard input and waits for the end: a Run."""
        out, err = self.proc.communicate(timeout=timeout)
        run = Run(getattr(self, "seen", b"") + out, err, self.proc.returncode, self.dumps_at.screens())
        self.dumps_at.remove()
        return run

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
        self.dumps_at.remove()


def peak_kib(args, folder):
    """Runs lumpix; answers its status, standard error and peak resident memory."""
    p = start(args, folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              stderr=subprocess.PIPE)
    err = p.stderr.read()
    p.stderr.close()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, err, usage.ru_maxrss
