"""The progress bar: on a terminal, for work of more than about a second; never
in a pipe, never with -q, and gone from the line when the work is done."""

import os
import pty
import re
import select
import subprocess
import time
import unittest

from command_line import CommandTest, run
from harness import FOREIGN8, LUMPIX, _env, raw_pcx


def big_pcx():
    """2048 x 2048 pixels in 130 KB: long runs, quick to read, slow enough to count."""
    return raw_pcx(2047, 2047, (bytes([255, 7]) * 32 + bytes([224, 7])) * 2048, FOREIGN8)


def on_a_terminal(args, cwd):
    """lumpix with standard error on a pseudo-terminal: (status, stdout, what the terminal got)."""
    master, slave = pty.openpty()
    p = subprocess.Popen([LUMPIX, *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=slave, env=_env({"TERM": "xterm"}))
    os.close(slave)
    seen = b""
    while True:
        r, _, _ = select.select([master], [], [], 0.1)
        if r:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if not chunk and p.poll() is not None:
                break
            seen += chunk
        elif p.poll() is not None:
            break
    out = p.stdout.read()
    os.close(master)
    return p.wait(), out, seen


class ProgressBar(CommandTest):
    def setUp(self):
        self.f = self.folder({"big.pcx": big_pcx()})
        start = time.time()
        self.lumpix(["info", "big.pcx"], self.f)
        # enough copies for about three seconds of work on one thread
        count = max(8, min(4000, int(3 / max(time.time() - start, 0.001)) + 1))
        self.names = ["big.pcx"]
        for k in range(1, count):
            os.link(os.path.join(self.f.path, "big.pcx"), os.path.join(self.f.path, "b%d.pcx" % k))
            self.names.append("b%d.pcx" % k)

    def test_on_a_terminal_it_counts_up_and_goes(self):
        status, out, seen = on_a_terminal(["info", "-j", "1"] + self.names, self.f.path)
        self.assertEqual(status, 0)
        self.assertEqual(len(out.splitlines()), len(self.names))
        n = len(self.names)
        bars = re.findall(rb"\r(\d+)/%d \[[#.]+\] \d+/s  \d+:\d\d left\x1b\[K" % n, seen)
        self.assertTrue(bars, seen[:200])
        counts = [int(b) for b in bars]
        self.assertEqual(counts, sorted(counts))
        self.assertTrue(seen.endswith(b"\r\x1b[K"), seen[-40:])

    def test_not_in_a_pipe_nor_with_q(self):
        p = run(["info", "-j", "1"] + self.names, self.f)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        status, _, seen = on_a_terminal(["info", "-q", "-j", "1"] + self.names, self.f.path)
        self.assertEqual((status, seen), (0, b""))


if __name__ == "__main__":
    unittest.main()
