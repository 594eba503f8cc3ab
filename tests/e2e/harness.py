"""Drives the built lumpix the way a user meets it: through a pipe or a
pseudo-terminal, in a folder of its own, with the screen dumped to PPM files."""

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

# How long a test waits for what must come before it calls it a failure:
# generous, so that a loaded machine of one core is never taken for a hang.
PATIENCE = 120

LUMPIX = os.environ.get("LUMPIX_BIN", os.path.join(os.path.dirname(__file__), "../../build/lumpix"))
MAKE_DEMO = os.environ.get("LUMPIX_MAKE_DEMO",
                           os.path.join(os.path.dirname(__file__), "../../build/make_demo"))

MENU = (b"\n (V) view a .lmp (L) convert a .lmp to a .pcx (P) convert a .pcx to a lmp\n"
        b" (E) enable auto-palette fix (R) View a .pcx file (F) Fix palette on a .pcx \n")
LOAD_LMP = b"\n Enter filename to load (without .lmp extension) :"
LOAD_PCX = b"\n Enter filename to load (without .pcx extension) :"
SAVE_LMP = b"\n Enter filename to save (without .lmp extension) :"
SAVE_PCX = b"\n Enter filename to save (without .pcx extension) :"
AUTO_FIX = b"\n Auto-Palette Change enabled.\n"
NO_BRIGHTS = b"\n Full Brights will be removed when changing palette."
EXIT = b"Exit (Y/N)?"


# ---- files -------------------------------------------------------------

def word(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF])


def lmp_bytes(width, height, pixels, high_words=(0, 0)):
    return word(width) + word(high_words[0]) + word(height) + word(high_words[1]) + bytes(pixels)


def game_palette():
    """The demo's own palette (768 bytes, 6-bit levels), made by make_demo."""
    return demo_file("quakepal.pal")


def header_template():
    return demo_file("header.dat")


_demo = None


def demo_folder():
    """A fresh copy of the demo folder that make_demo writes."""
    global _demo
    if _demo is None:
        _demo = tempfile.mkdtemp(prefix="lumpix-demo-")
        subprocess.run([MAKE_DEMO, _demo], check=True)
    return _demo


def demo_file(name):
    with open(os.path.join(demo_folder(), name), "rb") as f:
        return f.read()


def rle_row(row):
    out = bytearray()
    x = 0
    while x < len(row):
        n = 1
        while n < 63 and x + n < len(row) and row[x + n] == row[x]:
            n += 1
        if n > 1 or row[x] >= 192:
            out.append(192 + n)
        out.append(row[x])
        x += n
    return bytes(out)


def widen(level):
    return ((level << 2) | (level >> 4)) & 0xFF


def palette_8bit(palette6):
    """6-bit levels as the 8-bit values a PCX palette carries."""
    return bytes(widen(v & 63) for v in palette6)


# The game's palette (6-bit levels), as a PCX carries it, as our PCX files
# carry it, and two that the game's isn't: what a picture painted elsewhere
# comes with (the game's colours in another order, a little off), and the
# game's backwards.
GAME6 = game_palette()
GAME8 = palette_8bit(GAME6)
WRITTEN8 = bytes((v << 2) & 0xFF for v in GAME6)
FOREIGN8 = bytes(min(255, GAME8[3 * ((i * 37 + 11) % 256) + c] + (i + c) % 7)
                 for i in range(256) for c in range(3))
REVERSED8 = GAME8[::-1]


def raw_pcx(xmax, ymax, code, palette=GAME8, bytes_per_line=None, header=None):
    """A PCX header (our template unless given) with the given fields, then code
    bytes as they are, then the palette unless it is None."""
    h = bytearray(header if header is not None else header_template())
    h[8:10] = word(xmax)
    h[10:12] = word(ymax)
    h[66:68] = word((xmax + 1) if bytes_per_line is None else bytes_per_line)
    return bytes(h) + bytes(code) + (b"\x0c" + bytes(palette) if palette is not None else b"")


def pcx_bytes(width, height, pixels, palette_8bit, bytes_per_line=None, header=None):
    """A 256-colour PCX of our own making (rows padded with 0 to bytes_per_line)."""
    bpl = width if bytes_per_line is None else bytes_per_line
    data = bytearray()
    for y in range(height):
        row = bytes(pixels[y * width:(y + 1) * width]) + bytes(max(0, bpl - width))
        data += rle_row(row)
    return raw_pcx(width - 1, height - 1, data, palette_8bit, bpl, header)


def expected_pcx(width, height, pixels, template=None, pal_file=None):
    """What the writer must give for a picture of that size: the whole picture,
    rows of its own width, whatever the screen could hold."""
    template = header_template() if template is None else template
    pal_file = GAME6 if pal_file is None else pal_file
    rows = b""
    if width > 0:
        for y in range(max(0, height)):
            rows += rle_row(bytes(pixels[y * width:(y + 1) * width]))
    pal = bytes(((b << 2) & 0xFF) for b in pal_file[:768])
    return raw_pcx(width - 1, height - 1, rows, pal, width, template[:128])


class Folder:
    """A scratch folder with the demo's palette and header in it."""

    def __init__(self, files=None, with_demo_files=True):
        self.path = tempfile.mkdtemp(prefix="lumpix-e2e-")
        if with_demo_files:
            self.put("quakepal.pal", game_palette())
            self.put("header.dat", header_template())
        for name, data in (files or {}).items():
            self.put(name, data)

    def put(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def get(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.path, name))

    def names(self):
        return sorted(os.listdir(self.path))

    def snapshot(self):
        return snapshot(self.path)

    def tree(self):
        return tree(self.path)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ---- screens -----------------------------------------------------------

def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(b"P6\n320 200\n255\n"), data[:20]
    return data[len(b"P6\n320 200\n255\n"):]


def colours(palette6):
    """The RGB bytes each of the 256 indices shows in a 6-bit palette."""
    return [bytes(widen(palette6[3 * i + c] & 63) for c in range(3)) for i in range(256)]


def expected_screen(indices, palette6):
    """The RGB screen a 64,000-index frame buffer (or any indices) shows in a 6-bit palette."""
    lut = colours(palette6)
    return b"".join(lut[i] for i in indices)


def drawn_screen(width, height, pixels, background=0):
    """The visible frame buffer after a whole picture is drawn by the screen's
    addressing rule: pixel (x, y) at offset y * 320 + x, wrapping at 65,536."""
    fb = bytearray([background]) * 65536
    for y in range(max(0, height)):
        row = pixels[y * width:(y + 1) * width]
        for x in range(max(0, width)):
            fb[(y * 320 + x) % 65536] = row[x]
    return fb[:64000]


def screen_of(width, height, pixels, background=0):
    """Frame-buffer indices of a picture drawn at the top left of a cleared screen."""
    fb = bytearray([background]) * 64000
    for y in range(min(height, 200)):
        for x in range(min(width, 320)):
            fb[y * 320 + x] = pixels[y * width + x]
    return fb


# ---- running -----------------------------------------------------------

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


PPM_SIZE = len(b"P6\n320 200\n255\n") + 320 * 200 * 3


def _screens(folder):
    """The names of the screens dumped so far (a screen being written has another name)."""
    return sorted(n for n in os.listdir(folder) if n.startswith("screen-"))


def _dumps(folder):
    return [read_ppm(os.path.join(folder, n)) for n in _screens(folder)]


def run_pipe(keys, folder, env=None, timeout=PATIENCE):
    """Runs lumpix in folder with keys as its whole standard input."""
    dump_dir = tempfile.mkdtemp(prefix="lumpix-dump-")
    try:
        p = subprocess.run([LUMPIX], input=keys, cwd=folder.path if isinstance(folder, Folder) else folder,
                           capture_output=True, timeout=timeout,
                           env=_env(dict(env or {}, LUMPIX_DUMP_DIR=dump_dir)))
        return Run(p.stdout, p.stderr, p.returncode, _dumps(dump_dir))
    finally:
        shutil.rmtree(dump_dir, ignore_errors=True)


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


class Pty:
    """lumpix on a pseudo-terminal: send keys, wait for what it prints."""

    def __init__(self, folder, env=None, cols=80, rows=25, controlling=False, program=None,
                 args=()):
        self.dump_dir = tempfile.mkdtemp(prefix="lumpix-dump-")
        self.master, slave = pty.openpty()
        import fcntl
        import struct
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.modes_before = termios.tcgetattr(slave)
        self.slave = slave
        self.proc = subprocess.Popen([program or LUMPIX, *args], stdin=slave, stdout=slave,
                                     stderr=subprocess.PIPE,
                                     cwd=folder.path if isinstance(folder, Folder) else folder,
                                     env=_env(dict(env or {}, LUMPIX_DUMP_DIR=self.dump_dir,
                                                   TERM="xterm-256color")),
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

    def expect(self, text, timeout=PATIENCE):
        end = time.time() + timeout
        while text not in self.out:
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
        wait_for(lambda: self.proc.poll() is not None or
                 (awaiting_input(self.proc.pid) and self.unread() == 0), timeout,
                 "lumpix to wait for a key")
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
        self.err = self.proc.stderr.read()
        return self.proc.returncode

    def kill(self, sig):
        self.proc.send_signal(sig)

    def dumps(self):
        return _dumps(self.dump_dir)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dump_dir, ignore_errors=True)


class FolderTest(unittest.TestCase):
    """A test with a scratch folder that goes away afterwards."""

    def folder(self, files=None, with_demo_files=True):
        f = Folder(files, with_demo_files)
        self.addCleanup(f.remove)
        return f


# ---- more helpers for the command tests ---------------------------------

def shifted_palette(palette_8):
    """A PCX palette as lumpix loads it: each value shifted right by two."""
    return bytes(v >> 2 for v in palette_8)


def nearest_remap(reference6, loaded6, limit=256):
    """The palette fix's table, worked out here on its own: for each loaded colour
    the candidate 1..limit-1 with the smallest sum of absolute differences of the
    levels read as signed bytes; of equal ones the lowest index."""
    def signed(v):
        return v - 256 if v >= 128 else v
    ref = [tuple(signed(reference6[3 * j + c]) for c in range(3)) for j in range(256)]
    table = []
    for i in range(256):
        r, g, b = (signed(loaded6[3 * i + c]) for c in range(3))
        best = min(range(1, limit),
                   key=lambda j: (abs(r - ref[j][0]) + abs(g - ref[j][1]) + abs(b - ref[j][2]), j))
        table.append(best)
    return table


def remapped(indices, table):
    return bytes(table[i] for i in indices)


def parse_lmp(data):
    """(width, height, pixels) of a .lmp, the sizes from the low words."""
    w = int.from_bytes(data[0:2], "little", signed=True)
    h = int.from_bytes(data[4:6], "little", signed=True)
    return w, h, data[8:]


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


class PipeSession:
    """lumpix with a pipe for standard input that is fed a piece at a time, so
    that a test can look at the folder while a picture is shown."""

    def __init__(self, folder, env=None):
        self.dump_dir = tempfile.mkdtemp(prefix="lumpix-dump-")
        self.folder = folder
        self.proc = subprocess.Popen([LUMPIX], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE,
                                     cwd=folder.path if isinstance(folder, Folder) else folder,
                                     env=_env(dict(env or {}, LUMPIX_DUMP_DIR=self.dump_dir)))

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
        return len(_screens(self.dump_dir))

    def wait_dumps(self, n, timeout=PATIENCE):
        """Waits until n screens have been shown (the program then waits for a key)."""
        wait_for(lambda: self.dump_count() >= n or self.proc.poll() is not None, timeout,
                 "screen %d" % n)
        if self.dump_count() < n:
            raise AssertionError("lumpix ended before showing screen %d" % n)

    def finish(self, timeout=PATIENCE):
        """Ends standard input and waits for the end: a Run."""
        out, err = self.proc.communicate(timeout=timeout)
        run = Run(getattr(self, "seen", b"") + out, err, self.proc.returncode, _dumps(self.dump_dir))
        shutil.rmtree(self.dump_dir, ignore_errors=True)
        return run

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
        shutil.rmtree(self.dump_dir, ignore_errors=True)


def limited_files(max_bytes, ignore_signal=True):
    """A preexec_fn: files written may grow to max_bytes, as on a full disk.
    With SIGXFSZ ignored a write past the limit fails with EFBIG; at its
    default (as a shell's ulimit -f leaves it) it would end the process."""
    import resource

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignore_signal else signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (max_bytes, max_bytes))
    return limit


def run_pipe_with(keys, folder, preexec_fn=None, env=None, timeout=PATIENCE, user=None):
    """run_pipe, with preexec_fn run in the child before lumpix starts, and as
    user (a command prefix such as as_nobody's). No screens are dumped: a limit
    on file sizes, or another user, would stop those too."""
    p = subprocess.run((user or []) + [LUMPIX], input=keys,
                       cwd=folder.path if isinstance(folder, Folder) else folder,
                       capture_output=True, timeout=timeout, preexec_fn=preexec_fn,
                       env=_env(env))
    return Run(p.stdout, p.stderr, p.returncode, [])


# ---- the folder around a run ---------------------------------------------

BIG = bytes((x * 31 + y * 17) % 256 for y in range(200) for x in range(320))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def temporaries(path):
    """Temporary files lumpix left in a folder."""
    return [n for n in os.listdir(path) if n.startswith(".lumpix-")]


def snapshot(path):
    """Every entry of a folder: a file's bytes, a folder's names, a link's target."""
    out = {}
    for n in os.listdir(path):
        full = os.path.join(path, n)
        if os.path.islink(full):
            out[n] = ("link", os.readlink(full))
        elif os.path.isfile(full):
            out[n] = read(full)
        else:
            out[n] = sorted(os.listdir(full)) if os.path.isdir(full) else None
    return out


def tree(path):
    """Every file under a folder, by its path inside it."""
    found = {}
    for top, _, names in os.walk(path):
        for n in names:
            full = os.path.join(top, n)
            found[os.path.relpath(full, path)] = read(full)
    return found


def changed(before, after):
    """Names whose entry differs (compared whole; a diff of pictures says nothing)."""
    return sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))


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
            if temporary_size(path, p.pid) >= size:  # not named in place meanwhile
                return True
            os.kill(p.pid, signal.SIGCONT)
        time.sleep(0.001)
    return False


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


def preloaded(test, source):
    """The environment that preloads a library the compiler makes from C
    source; skips the test where there is no compiler."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        test.skipTest("no C compiler for the preloaded library")
    folder = tempfile.mkdtemp(prefix="lumpix-shim-")
    test.addCleanup(shutil.rmtree, folder, True)
    with open(os.path.join(folder, "shim.c"), "w") as f:
        f.write(source)
    lib = os.path.join(folder, "shim.so")
    subprocess.run([cc, "-shared", "-fPIC", "-o", lib, os.path.join(folder, "shim.c"), "-ldl"],
                   check=True)
    # The sanitizer build wants its runtime first; this library only adds a symbol.
    asan = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": lib, "ASAN_OPTIONS": asan + (":" if asan else "") + "verify_asan_link_order=0"}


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

