"""Random whole command sequences through the built program, through a pipe and
on a pseudo-terminal, against a folder of real and hostile pictures (some runs
on a disk that fills up, some with a signal in the middle, some with SIGINT and
SIGHUP ignored from the start). Whatever the keys, the program ends with status
0 when its input ends (or by the signal that ended it), reports nothing to a
sanitizer, changes no file it was not told to write and no read-only file,
writes only whole pictures, leaves no temporary file and gives the terminal
back as it found it."""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

from harness import PATIENCE
import harness
from harness import Pty, game_palette, header_template, lmp_bytes, pcx_bytes

SEED = 7
PIPE_RUNS = 100
PTY_RUNS = 8
COMMANDS_PER_RUN = 8

BLANKS = b" \t\n\v\f\r"
WORD_LIMIT = 75  # longer words are cut to this many bytes

# Cursor and function keys as terminals send them, with the scan code the
# program gives for each (None: a sequence it doesn't know and ignores).
SCAN_CODES = {b"\x1b[A": 72, b"\x1b[B": 80, b"\x1b[C": 77, b"\x1b[D": 75, b"\x1b[H": 71,
              b"\x1b[F": 79, b"\x1bOP": 59, b"\x1bOQ": 60, b"\x1b[15~": 63, b"\x1b[24~": 134,
              b"\x1b[3~": 83, b"\x1b[1;5C": 77, b"\x1b[5;2~": 73, b"\x1b[[A": 59, b"\x1b[99~": None}
TAIL_PIECES = [b"y", b"\r"] * 6
TAIL = b" " + b" ".join(TAIL_PIECES)
TERMINAL_OWN = set(b"\x03\x04\x08\x0f\x11\x12\x13\x15\x16\x17\x1a\x1c\x7f")


# ---- the folder ----------------------------------------------------------

def hostile_pcx(rng, width, height, bytes_per_line=None):
    """A PCX header declaring any size, over random code bytes cut anywhere."""
    h = bytearray(header_template())
    h[8:10] = harness.word(width - 1)
    h[10:12] = harness.word(height - 1)
    h[66:68] = harness.word(width if bytes_per_line is None else bytes_per_line)
    body = bytes(rng.choice([rng.randrange(256), 0xFF, 0xC0, 0xC1]) for _ in range(rng.randrange(600)))
    tail = harness.GAME8 if rng.random() < 0.5 else b""
    return bytes(h) + body + tail


# Declared sizes that are hostile but cheap to write back: one side may be huge
# or negative, never both large (P on 32767 x 32767 would write a gigabyte).
SIZES = [(0, 0), (0, 5), (5, 0), (-1, 3), (3, -1), (-32768, 2), (32767, 2), (2, 32767), (330, 3),
         (1, 1), (17, 9), (321, 201), (4, 1025)]


def make_pictures(rng, path):
    """Real pictures, random ones and odd files; returns the names typed to reach them."""
    pal = harness.GAME8
    pixels = bytes((x * 7 + y * 13) % 256 for y in range(23) for x in range(37))
    files = {
        b"sprite.lmp": lmp_bytes(37, 23, pixels),
        b"sprite.pcx": pcx_bytes(37, 23, pixels, pal),
        b"padded.pcx": pcx_bytes(37, 23, pixels, pal, bytes_per_line=38),
        b"card.pcx": pcx_bytes(320, 200, bytes((i // 320 + i % 320) % 256 for i in range(64000)), pal),
        b"empty.pcx": b"",
        b"empty.lmp": b"",
        b"my pic.pcx": pcx_bytes(3, 2, b"\x01\x02\x03\x04\x05\x06", pal),  # a name with a blank
        b"\xe9t\xe9.pcx": pcx_bytes(2, 2, b"\xc0\xc1\xc2\xc3", pal),       # bytes 128-255
        b"l" * WORD_LIMIT + b".lmp": lmp_bytes(2, 1, b"\x05\x06"),        # reached by a cut name
        b"backup.pcx": pcx_bytes(4, 4, bytes(range(16)), pal),
    }
    for i, (w, h) in enumerate(rng.sample(SIZES, 6)):
        files[b"hostile%d.pcx" % i] = hostile_pcx(rng, w, h, rng.choice([None, 0, w + 1, 32767]))
        n = rng.randrange(64) if rng.random() < 0.5 else max(0, w) * max(0, h) // 2
        files[b"hostile%d.lmp" % i] = lmp_bytes(w, h, bytes(rng.randrange(256) for _ in range(n)))
    for i in range(3):
        files[b"random%d.pcx" % i] = bytes(rng.randrange(256) for _ in range(rng.randrange(2000)))
        files[b"random%d.lmp" % i] = bytes(rng.randrange(256) for _ in range(rng.randrange(300)))
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)
    for name in [b"locked.pcx", b"locked.lmp"]:  # read-only: never to be replaced
        with open(os.path.join(path, name), "wb") as f:
            f.write(files[b"sprite" + name[-4:]])
        os.chmod(os.path.join(path, name), 0o444)
    os.mkdir(os.path.join(path, b"folder.pcx"))
    os.mkfifo(os.path.join(path, b"fifo.pcx"))
    # A picture outside the folder, reached through a link in it.
    with open(os.path.join(path, b"../outside.pcx"), "wb") as f:
        f.write(files[b"sprite.pcx"])
    os.symlink(b"../outside.pcx", os.path.join(path, b"link.pcx"))
    stems = [n[:-4] for n in files] + [b"locked", b"folder", b"fifo", b"link"]
    return stems


def loadable(path):
    return {n for n in os.listdir(path) if os.path.isfile(os.path.join(path, n))}


# ---- the sequences ---------------------------------------------------------

def random_name(rng, stems, banned):
    r = rng.random()
    if r < 0.6:
        return rng.choice(stems)
    if r < 0.7:
        return rng.choice(stems) + bytes(rng.choice(b"abcxyz") for _ in range(90))  # over-long
    if r < 0.85:
        return b"missing" + bytes(rng.choice(b"0123456789") for _ in range(3))
    # Any bytes but blanks and '/', so that every name stays in the folder.
    return bytes(rng.choice([b for b in range(1, 256)
                             if b not in BLANKS and b != ord("/") and b not in banned])
                 for _ in range(rng.randrange(1, 12)))


def noise_key(rng, banned):
    r = rng.random()
    if r < 0.4:
        return rng.choice(list(SCAN_CODES))
    if r < 0.6:
        return rng.choice([b"\x1b", b"\r", b"\n", b"\x1b\x1b"])
    b = rng.randrange(32) if r < 0.8 else rng.randrange(128, 256)
    return bytes([b]) if b not in banned else b"\x1b\x1b"


class Typist:
    """Types whole commands and follows what the program makes of the keys, so
    that a run goes on through several commands: a key, the names, the key that
    ends the picture when the picture will come up, and the exit answer, mostly
    n. Noise keys (cursor and function keys, Esc, Enter, Ctrl characters, bytes
    128-255) go wherever a key goes. Through a pipe every byte is a key, and the
    bytes of a key a key wait didn't take begin the next line typed; on a
    terminal a cursor or function key is two keys, 0 and its scan code."""

    def __init__(self, rng, stems, loadable, terminal):
        self.rng, self.stems, self.loadable, self.terminal = rng, stems, set(loadable), terminal
        self.banned = TERMINAL_OWN if terminal else set()
        self.enter = b"\r" if terminal else b"\n"
        self.out = bytearray()
        self.pending = b""  # pipe: bytes typed that the next read takes
        self.queued = []    # terminal: the scan code of the last cursor key

    def key(self, noise=0.2, choices=b"VLPREFBvlprefbxq0 "):
        """A key for the next key wait; answers the code the program gets."""
        if self.queued:
            return self.queued.pop()
        if self.pending:
            k, self.pending = self.pending[0], self.pending[1:]
            return k
        while True:
            if self.rng.random() < noise:
                raw = noise_key(self.rng, self.banned)
            else:
                raw = bytes([self.rng.choice(choices)])
            if self.terminal and raw == b"\x1b":
                raw = b"\x1b\x1b"  # a lone Esc would take the next byte typed with it
            self.out += raw
            if not self.terminal:
                self.pending = raw[1:]
                return raw[0]
            if raw[0] != 0x1B:
                return raw[0]
            if raw == b"\x1b\x1b":
                self.queued = [0x1B]
                return 0x1B
            if SCAN_CODES[raw] is None:
                continue  # a sequence the program doesn't know: it waits on
            self.queued = [SCAN_CODES[raw]]
            return 0

    def line(self, count):
        """Types a line of names; answers the words the program reads from it."""
        names = [random_name(self.rng, self.stems, self.banned) for _ in range(count)]
        typed = self.rng.choice([b" ", b"  ", b"\t"]).join(names)
        # Now and then the other line end: a line feed (Ctrl+J) on a terminal, a
        # line feed and a carriage return through a pipe.
        typed += self.rng.choice([self.enter] * 6 + [b"\n" if self.terminal else b"\n\r"])
        self.out += typed
        words = re.split(b"[" + re.escape(BLANKS) + b"]+", self.pending + typed)
        self.pending = b""
        return [w[:WORD_LIMIT] for w in words if w]

    def command(self):
        """Types one command; answers whether the program goes on after it."""
        k = bytes([self.key()]).upper()
        if k in (b"E", b"B"):
            self.key()  # the key that the option's message waits for
        route, saves = (b".lmp" if k in b"LV" else b".pcx"), k in (b"P", b"L")
        words = self.line(self.rng.choice([1, 1, 2, 3]))
        if saves and len(words) < 2:
            words += self.line(1)
        if words[0] + route in self.loadable:
            self.key()  # the picture is up: a key ends it
            if saves:
                self.loadable.add(words[1] + (b".pcx" if k == b"L" else b".lmp"))
        answer = self.key(noise=0.1, choices=b"nnnnnnNNNy")
        return answer in b"nN"


def random_sequence(rng, stems, loadable, terminal=False):
    t = Typist(rng, stems, loadable, terminal)
    for _ in range(rng.randrange(1, COMMANDS_PER_RUN + 1)):
        if not t.command():
            break
    return bytes(t.out)


def writable_stems(data):
    """Every name the sequence could have given the program: the program takes a
    word from wherever a line starts after the last key it read, so any tail of
    a blank-separated word, cut to the word limit (and the empty name, which a
    name prompt gets at the end of input)."""
    stems = {b""}
    for token in re.split(b"[" + re.escape(BLANKS) + b"]+", data):
        for i in range(len(token)):
            stems.add(token[i:i + WORD_LIMIT])
    return stems


# ---- the checks -------------------------------------------------------------

def complete_lmp(data):
    if len(data) < 8:
        return False
    w = int.from_bytes(data[0:2], "little", signed=True)
    h = int.from_bytes(data[4:6], "little", signed=True)
    return len(data) == 8 + (w * h if w > 0 and h > 0 else 0)


def complete_pcx(data):
    # Everything lumpix writes ends with the byte 12 and the game's palette.
    return len(data) >= 897 and data[-769:] == b"\x0c" + bytes((v << 2) & 0xFF for v in game_palette())


class Monkey(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="lumpix-monkey-").encode()
        self.addCleanup(shutil.rmtree, self.parent, True)

    def fresh_folder(self, rng):
        path = os.path.join(self.parent, b"work")
        shutil.rmtree(path, ignore_errors=True)
        for name in os.listdir(self.parent):
            os.unlink(os.path.join(self.parent, name))
        os.mkdir(path)
        with open(os.path.join(path, b"quakepal.pal"), "wb") as f:
            f.write(game_palette())
        with open(os.path.join(path, b"header.dat"), "wb") as f:
            f.write(header_template())
        stems = make_pictures(rng, path)
        with open(os.path.join(self.parent, b"outside.pcx"), "rb") as f:
            self.outside = f.read()
        return path, stems

    def check_run(self, what, keys, path, before, status, err, signalled=None):
        """signalled: a signal sent during the run, which may have ended it."""
        ctx = "%s, keys %r" % (what, keys)
        self.assertIn(status, (0, -signalled) if signalled else (0,),
                      ctx + "\nstderr: %r" % err[-2000:])
        self.assertNotRegex(err, rb"Sanitizer|runtime error", ctx)
        for line in err.splitlines():
            self.assertTrue(line.startswith(b"lumpix: "), "%s: stray stderr line %r" % (ctx, line))
        after = harness.snapshot(path)
        self.assertEqual([n for n in after if n.startswith(b".lumpix-")], [], ctx + ": temporary left")
        self.assertEqual(sorted(os.listdir(self.parent)), [b"outside.pcx", b"work"], ctx)
        with open(os.path.join(self.parent, b"outside.pcx"), "rb") as f:
            self.assertEqual(f.read(), self.outside, ctx + ": the picture behind the link changed")
        stems = writable_stems(keys)
        for name in before:
            self.assertIn(name, after, "%s: %r is gone" % (ctx, name))
        for name, entry in after.items():
            if before.get(name) == entry:
                continue
            self.assertFalse(name.startswith(b"locked."), "%s: read-only %r changed" % (ctx, name))
            legit = name == b"backup.pcx" or (name[-4:] in (b".lmp", b".pcx") and name[:-4] in stems)
            self.assertTrue(legit, "%s: %r was written, but no command named it" % (ctx, name))
            if name == b"backup.pcx":
                continue
            self.assertIsInstance(entry, bytes, ctx)  # a file
            complete = complete_lmp if name.endswith(b".lmp") else complete_pcx
            self.assertTrue(complete(entry), "%s: %r is not a whole picture" % (ctx, name))

    def test_through_a_pipe(self):
        for run in range(PIPE_RUNS):
            rng = random.Random(SEED * 1000 + run)
            path, stems = self.fresh_folder(rng)
            keys = random_sequence(rng, stems, loadable(path))
            before = harness.snapshot(path)
            # Every fourth run on a disk that is full at 20 KB: big pictures fail to write.
            start = harness.limited_files(20000) if run % 4 == 3 else None
            # Some runs get a signal in the middle: SIGINT and SIGHUP ignored from
            # the start (nohup) change nothing; any other that ends a program ends
            # this one, cleanly.
            sig, ends = None, False
            if run % 5 == 1:
                start, sig = harness.ignoring(signal.SIGINT, signal.SIGHUP), rng.choice(
                    [signal.SIGINT, signal.SIGHUP])
            elif run % 5 == 2:
                sig, ends = rng.choice(harness.FATAL_SIGNALS), True
            status, err = self.run_piped(keys, path, start, sig, rng.uniform(0, 0.03))
            self.check_run("pipe run %d" % run + (" with signal %d" % sig if sig else ""), keys,
                           path, before, status, err, sig if ends else None)

    def run_piped(self, keys, path, preexec_fn, sig, delay):
        p = harness.start((), path, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        timer = threading.Timer(delay, lambda: p.poll() is None and p.send_signal(sig))
        if sig:
            timer.start()
        try:
            _, err = p.communicate(keys, timeout=PATIENCE)
        finally:
            timer.cancel()
        return p.returncode, err

    def test_on_a_terminal(self):
        for run in range(PTY_RUNS):
            rng = random.Random(SEED * 1000 + 500 + run)
            path, stems = self.fresh_folder(rng)
            keys = random_sequence(rng, stems, loadable(path), terminal=True)
            before = harness.snapshot(path)
            # Every other run draws its pictures on the terminal itself.
            env = {"LUMPIX_DISPLAY": "terminal" if run % 2 else "none"}
            p = Pty(path.decode("utf-8", "surrogateescape"), env=env, cols=100, rows=40)
            try:
                p.expect(b"Fix palette on a .pcx")
                # Three keys at a time, each three once lumpix has read those
                # before and waits for more: a piece ending in the middle of
                # an escape sequence is read the same at any speed.
                for i in range(0, len(keys), 3):
                    p.send(keys[i:i + 3])
                    p.idle()
                ctx = "pty run %d" % run
                self.assertTrue(self.end_on_a_terminal(p), ctx + ": still running after the tail")
                self.assertEqual(p.modes_now(), p.modes_before, ctx + ": terminal modes not restored")
                self.assert_screen_given_back(ctx, p.out)
                self.check_run(ctx, keys + TAIL, path, before, p.proc.wait(), p.proc.stderr.read())
            finally:
                p.close()
                p.proc.stderr.close()

    def end_on_a_terminal(self, p):
        """Keys and lines that end the program from any prompt or key wait: at a
        name prompt y and Enter give a name, at a key wait y is a key, and at the
        exit question it ends the program."""
        for piece in TAIL_PIECES:
            p.send(piece)
            p.idle()
            if p.proc.poll() is not None:
                break
        while p._pump(0.05):
            pass
        return p.proc.poll() is not None

    def assert_screen_given_back(self, ctx, out):
        # Whatever a display backend switched on, it switched off again.
        for on, off in [(b"\x1b[?1049h", b"\x1b[?1049l"), (b"\x1b[?25l", b"\x1b[?25h")]:
            if on in out:
                self.assertGreater(out.rfind(off), out.rfind(on), ctx + ": %r left on" % on)


if __name__ == "__main__":
    unittest.main()
