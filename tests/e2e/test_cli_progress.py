"""The progress bar: on a terminal, for work of more than about a second (or
LUMPIX_PROGRESS_DELAY seconds); never in a pipe, never with -q, never wider
than the terminal, and gone from the line when the work is done.

The work is held in the middle (a preloaded library stops lumpix opening one
picture until the test lets it go on), so that the bar is seen drawn while
work is in progress however fast or slow the machine is."""

import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios
import unittest

from command_line import CommandTest, run
from harness import PATIENCE
from harness import FOREIGN8, HeldOpen, pcx_bytes
from running import start

COUNT = 8
HELD = "b3.pcx"  # the fourth picture: three are done while it is held


class Terminal:
    """lumpix with standard error on a pseudo-terminal of cols columns."""

    def __init__(self, args, cwd, env=None, cols=80, pass_fds=()):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, cols, 0, 0))
        self.proc = start(args, cwd, dict({"TERM": "xterm"}, **(env or {})), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=slave, pass_fds=pass_fds)
        os.close(slave)
        self.seen = b""

    def pump(self, wait):
        r, _, _ = select.select([self.master], [], [], wait)
        if not r:
            return True
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            chunk = b""
        self.seen += chunk
        return bool(chunk)

    def until(self, condition, timeout=PATIENCE):
        """Reads the terminal until condition(what it got) holds, or lumpix ends."""
        for _ in range(int(timeout / 0.05)):
            if condition(self.seen) or self.proc.poll() is not None:
                return
            self.pump(0.05)

    def finish(self):
        """Reads the terminal to lumpix's end: (status, stdout)."""
        while self.pump(0.1) or self.proc.poll() is None:
            pass
        out = self.proc.stdout.read()
        self.proc.stdout.close()
        os.close(self.master)
        return self.proc.wait(), out


def bars(seen, n):
    """The counts of the bars drawn: 'DONE/N [###...] RATE/s  M:SS left' each."""
    drawn = re.findall(rb"\r(\d+)/%d \[[#.]+\] \d+/s  (?:\d+:\d\d|-:--) left\x1b\[K" % n, seen)
    return [int(b) for b in drawn]


class ProgressBar(CommandTest):
    def setUp(self):
        self.f = self.folder({"a.pcx": pcx_bytes(64, 48, bytes(range(256)) * 12, FOREIGN8)})
        self.names = ["a.pcx"] + ["b%d.pcx" % k for k in range(1, COUNT)]
        for name in self.names[1:]:
            os.link(os.path.join(self.f.path, "a.pcx"), os.path.join(self.f.path, name))

    def held_on_a_terminal(self, cols, delay="0"):
        """info on every picture, held at HELD until a bar with a count shows:
        (the terminal's session, its status, stdout)."""
        hold = HeldOpen(self, HELD)
        t = Terminal(["info", "-j", "1"] + self.names, self.f.path,
                     dict(hold.env, LUMPIX_PROGRESS_DELAY=delay), cols, hold.fds)
        self.assertTrue(hold.wait_held(), "lumpix never opened " + HELD)
        # Held, three pictures are done: the bar, redrawn, says so (cut
        # short on a narrow terminal).
        t.until(lambda seen: re.search(rb"\r3(/|\x1b)", seen))
        hold.release()
        status, out = t.finish()
        return t, status, out

    def test_on_a_terminal_it_counts_up_and_goes(self):
        t, status, out = self.held_on_a_terminal(80)
        self.assertEqual(status, 0)
        self.assertEqual(len(out.splitlines()), COUNT)
        counts = bars(t.seen, COUNT)
        # LUMPIX_PROGRESS_DELAY=0: the first bar is drawn before any work.
        self.assertEqual(counts[:1], [0], t.seen[:200])
        self.assertIn(3, counts, t.seen[-200:])
        self.assertEqual(counts, sorted(counts))
        self.assertTrue(t.seen.endswith(b"\r\x1b[K"), t.seen[-40:])

    def test_never_wider_than_the_terminal(self):
        # "3/8 [..] 0/s  0:00 left" is 22 or more characters. A line that
        # reached the last column would wrap, and the next draw would go back
        # to the start of the lower line only, leaving the upper behind.
        for cols in (40, 29, 20, 8, 2):
            with self.subTest(cols=cols):
                t, status, _ = self.held_on_a_terminal(cols)
                self.assertEqual(status, 0)
                draws = re.findall(rb"\r([^\r\x1b]*)\x1b\[K", t.seen)
                self.assertTrue([d for d in draws if d.startswith(b"3/8"[:cols - 1])], draws)
                for line in draws:
                    self.assertLessEqual(len(line), cols - 1, line)
                self.assertEqual(re.sub(rb"\r[^\r\x1b]*\x1b\[K", b"", t.seen), b"", t.seen[:200])

    def test_not_in_a_pipe_nor_with_q_nor_before_the_delay(self):
        p = run(["info", "-j", "1"] + self.names, self.f, {"LUMPIX_PROGRESS_DELAY": "0"})
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        for args, delay in ((["-q"], "0"), ([], "3600")):
            with self.subTest(args=args, delay=delay):
                t = Terminal(["info", *args, "-j", "1"] + self.names, self.f.path,
                             {"LUMPIX_PROGRESS_DELAY": delay})
                self.assertEqual(t.finish()[0], 0)
                self.assertEqual(t.seen, b"")


if __name__ == "__main__":
    unittest.main()
