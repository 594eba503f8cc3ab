"""The terminal display given frames by the driver (build/show_frames), read
back from a real terminal (tmux) and from the bytes written to a
pseudo-terminal: the status row, xterm's 256 colours, a zoomed picture, and
only the cells that changed written when the next frame comes."""

import os
import re
import select
import signal
import struct
import fcntl
import termios
import time
import unittest

from harness import PATIENCE, FolderTest, Pty, awaiting_input
from running import SHOW_FRAMES
from screens import driver_pixel
from terminal import BLACK, ERASE, TMUX, Tmux, picture_rows

HALF_BLOCK = "\u2580"


def palette_256(i):
    """xterm's colour i, for i past the 16 system colours."""
    if i >= 232:
        return (8 + 10 * (i - 232),) * 3
    levels = (0, 95, 135, 175, 215, 255)
    i -= 16
    return (levels[i // 36], levels[i // 6 % 6], levels[i % 6])


def nearest_256(colour):
    """Every entry tried: the least squared distance in sRGB, the lower index on a tie."""
    best = None
    for i in range(16, 256):
        d = sum((a - b) ** 2 for a, b in zip(colour, palette_256(i)))
        if best is None or d < best[0]:
            best = (d, i)
    return ("indexed", best[1])


def same_pixels(got, want):
    """Fails at the first pixel that differs (a diff of whole screens is
    slow to make, and is made at every look while a frame is awaited)."""
    if got == want:
        return
    if len(got) != len(want):
        raise AssertionError("%d pixel rows, not %d" % (len(got), len(want)))
    for y, (a, b) in enumerate(zip(got, want)):
        if a != b:
            x = next((x for x, (p, q) in enumerate(zip(a, b)) if p != q), min(len(a), len(b)))
            raise AssertionError("pixel (%d, %d): %r, not %r" % (
                x, y, a[x] if x < len(a) else None, b[x] if x < len(b) else None))


def expected_view(cols, rows, w, h, seed, k, ox, oy):
    """A w x h frame at k view pixels per pixel, its pixel (0, 0) at view
    pixel (ox, oy) (negative: panned past), black around it."""
    def at(x, y):
        px, py = (x - ox) // k, (y - oy) // k
        inside = x >= ox and y >= oy and px < w and py < h
        return driver_pixel(px, py, seed) if inside else BLACK
    return [[at(x, y) for x in range(cols)] for y in range(2 * rows)]


@unittest.skipUnless(TMUX, "tmux is not installed")
@unittest.skipUnless(os.path.exists(SHOW_FRAMES), "show_frames is not built")
class FramesInTmux(FolderTest):
    def start(self, cols, rows, steps, env=None):
        t = Tmux(self.folder({}), cols, rows, dict({"LUMPIX_DISPLAY": "terminal"}, **(env or {})),
                 args=steps, program=SHOW_FRAMES, errors_aside=True)
        self.addCleanup(t.close)
        return t

    def shows(self, t, rows, want, status=None):
        """Waits until the pane's first `rows` rows show the pixels wanted
        and, given status, its last row that text."""
        def check():
            cells = t.cells()
            same_pixels(picture_rows(cells[:rows]), want)
            if status is not None:
                self.assertEqual("".join(c[0] for c in cells[-1]).rstrip(), status)
        t.until("the frame", check)

    def test_the_status_row_cut_to_the_width_and_drawn_again_on_resize(self):
        # A tab and the bytes past ASCII (two for the UTF-8 of an e acute)
        # show as '?': the row is plain text, a byte a cell.
        text = "pic\t7/12 64 x 32 \xe9" + "".join(str(i % 10) for i in range(100))
        shown = text.replace("\t", "?").replace("\xe9", "??")
        t = self.start(80, 25, ["show:64:32:0:status=" + text, "key"])
        # 24 rows left: 80 x 48 pixels hold the frame once, centred.
        self.shows(t, 24, expected_view(80, 24, 64, 32, 0, 1, 8, 8), shown[:80])
        t.resize(40, 12)

        def small():
            cells = t.cells()
            self.assertEqual("".join(c[0] for c in cells[-1]), shown[:40])
            # Shrunk into 40 x 22 pixels, shape kept: 40 x 20, 10 rows from the top.
            self.assertEqual(set(picture_rows(cells[10:11])[0]), {BLACK})
            self.assertNotIn(BLACK, picture_rows(cells[9:10])[0])
        t.until("the smaller frame", small)
        t.resize(80, 25)
        self.shows(t, 24, expected_view(80, 24, 64, 32, 0, 1, 8, 8), shown[:80])

    def test_256_colours_unless_colorterm_says_24_bit(self):
        for colorterm, indexed in ((None, True), ("", True), ("yes", True), ("256", True),
                                   ("truecolor", False), ("24bit", False),
                                   ("TrueColor", False), ("24BIT", False)):
            with self.subTest(COLORTERM=colorterm):
                t = self.start(64, 16, ["show:64:32:0", "key"], {"COLORTERM": colorterm})
                want = expected_view(64, 16, 64, 32, 0, 1, 0, 0)
                if indexed:
                    want = [[nearest_256(c) for c in row] for row in want]
                self.shows(t, 16, want)

    def test_the_nearest_of_the_256(self):
        # Cube levels 0 95 135 175 215 255 from index 16, greys 8 18 ... 238 from 232.
        cases = [
            ((0, 0, 0), 16), ((255, 255, 255), 231), ((255, 0, 0), 196), ((0, 0, 255), 21),
            ((8, 8, 8), 232), ((238, 238, 238), 255), ((128, 128, 128), 244),
            # 115 is as near 95 as 135: the lower wins.
            ((115, 0, 0), 52),
            # A grey sits between the cube's: 118 is nearer than (95, 95, 95).
            ((115, 115, 115), 243),
            # Nearly grey: the grey nearest the mean (103.3) is 108, nearer than the cube.
            ((100, 100, 110), 242),
            ((250, 130, 20), 208),
        ]
        spec = ",".join("%02x%02x%02x" % c for c, _ in cases)
        t = self.start(len(cases), 4, ["show:%d:1:0:colours=%s" % (len(cases), spec), "key"],
                       {"COLORTERM": None})
        # One pixel row in the second cell row's upper half; the lower is black.
        want = [[("indexed", i) for _, i in cases]]
        self.assertEqual(want[0], [nearest_256(c) for c, _ in cases])
        t.until("the colours", lambda: same_pixels(picture_rows(t.cells())[2:3], want))

    def test_zoomed(self):
        # (frame, zoom, left, top, status row?): where the frame's pixel
        # (0, 0) lands in the 80 x 50 (or 80 x 48) view, in pixels.
        cases = [
            # Smaller than the view: centred, on whole cells down.
            ((16, 8, 0), 2, 0, 0, False, (24, 16)),
            ((16, 8, 0), 2, 0, 0, True, (24, 16)),
            ((5, 3, 4), 3, 0, 0, False, (32, 20)),
            # Larger: from the picture pixel given, the rest black.
            ((64, 32, 0), 3, 10, 4, False, (-30, -12)),
            ((64, 32, 0), 3, 50, 20, False, (-150, -60)),
            # Wider only: panned across, centred down.
            ((64, 8, 7), 2, 20, 0, True, (-40, 16)),
        ]
        for (w, h, seed), k, left, top, status, (ox, oy) in cases:
            with self.subTest(frame=(w, h), zoom=k, left=left, top=top, status=status):
                step = "show:%d:%d:%d:zoom=%d:%d:%d" % (w, h, seed, k, left, top)
                t = self.start(80, 25, [step + (":status=z" if status else ""), "key"])
                rows = 24 if status else 25
                self.shows(t, rows, expected_view(80, rows, w, h, seed, k, ox, oy),
                           "z" if status else None)

    def test_frame_after_frame_each_as_if_drawn_whole(self):
        # Each frame is written as what changed from the last: the screen
        # must show it as it would on its own, the last one's cells gone.
        frames = [
            ("show:64:32:0", expected_view(80, 25, 64, 32, 0, 1, 8, 8)),
            ("show:40:8:5", expected_view(80, 25, 40, 8, 5, 2, 0, 16)),
            ("show:16:8:9:zoom=2:0:0", expected_view(80, 25, 16, 8, 9, 2, 24, 16)),
            ("show:64:32:3:zoom=3:10:4", expected_view(80, 25, 64, 32, 3, 3, -30, -12)),
            ("redraw:64:32:3:zoom=3:11:4", expected_view(80, 25, 64, 32, 3, 3, -33, -12)),
            ("show:64:32:0", expected_view(80, 25, 64, 32, 0, 1, 8, 8)),
        ]
        t = self.start(80, 25, [s for f, _ in frames for s in (f, "key")])
        for step, want in frames:
            with self.subTest(step=step):
                self.shows(t, 25, want)
                t.type("x")


@unittest.skipUnless(os.path.exists(SHOW_FRAMES), "show_frames is not built")
class FramesWritten(FolderTest):
    """The bytes each frame writes to the terminal."""

    def test_only_the_cells_that_changed(self):
        status = ":status=one"
        steps = ["show:64:32:0" + status, "show:64:32:0:dot=10,5" + status,
                 "show:64:32:0:dot=10,5" + status, "redraw:64:32:0:dot=10,5:status=two",
                 "show:64:32:0:dot=10,5:status=two"]
        p = Pty(self.folder({}), {"LUMPIX_DISPLAY": "terminal", "COLORTERM": "truecolor"},
                program=SHOW_FRAMES, args=[s for step in steps for s in (step, "key")])
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        first = settled(p, 0)
        self.assertIn(ERASE, first)
        written = []
        for keys in range(1, len(steps)):
            at = len(p.out)
            p.send(b"x")
            written.append(settled(p, keys)[at:])
        dot, same, status_only, again = written
        # The frame is 64 x 32 at columns 9 to 72 and rows 5 to 20; pixel
        # (10, 5) is the lower half of the cell at row 7, column 19.
        self.assertFalse(b"\x1b[2J" in dot, "the screen was erased: drawn whole")
        self.assertEqual(moves(dot), [(7, 19)])
        self.assertEqual(text_of(dot), HALF_BLOCK)
        self.assertIn(b"\x1b[48;2;255;255;255m", dot)
        self.assertEqual(same, b"")
        # Only the status row: the picture is as it was.
        self.assertEqual(moves(status_only), [(25, 1)])
        self.assertEqual(text_of(status_only), "two")
        self.assertEqual(again, b"")
        # A new size draws it all again.
        at = len(p.out)
        fcntl.ioctl(p.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        p.kill(signal.SIGWINCH)
        whole = re.compile(re.escape(ERASE) + b".*two", re.S)
        end = time.time() + PATIENCE
        while not whole.search(p.out, at) and time.time() < end:
            p._pump(0.05)
        self.assertRegex(p.out[at:], whole)
        p.send(b"x")
        self.assertEqual(p.wait(), 0)


    def test_zoomed_on_a_huge_terminal_within_a_million_cells(self):
        # 65535 x 65535 cells: a zoomed frame is drawn in a view of 1000 x
        # 1000 cells in the middle (as the view's area says), so what is
        # written and kept stays bounded. 2000 x 8 pixels at 1: the view's
        # width, 4 of its rows, centred.
        p = Pty(self.folder({}), {"LUMPIX_DISPLAY": "terminal", "COLORTERM": "truecolor"},
                cols=65535, rows=65535, program=SHOW_FRAMES,
                args=["show:2000:8:0:zoom=1:0:0", "area", "key"])
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        drawn = settled(p, 0)
        self.assertIn(b"area 1000 2000\n", p.said)
        rows = moves(drawn)
        box = (65535 - 1000) // 2 + 1
        self.assertEqual(rows, [(box + 498 + r, box) for r in range(4)])
        with open("/proc/%d/status" % p.proc.pid) as status:
            peak = [int(line.split()[1]) for line in status if line.startswith("VmHWM:")][0]
        self.assertLess(peak, 512 * 1024, "kB of memory at the most")
        p.send(b"x")
        self.assertEqual(p.wait(), 0)


def settled(p, keys):
    """All the driver writes until it waits for the next key, read as it
    comes (a frame is more than a pseudo-terminal holds), once it has said
    it read `keys` keys."""
    end = time.time() + PATIENCE
    said = getattr(p, "said", b"")
    while said.count(b"key ") < keys or not awaiting_input(p.proc.pid):
        p._pump(0.01)
        if select.select([p.proc.stderr], [], [], 0)[0]:
            said += os.read(p.proc.stderr.fileno(), 4096)
        if time.time() > end:
            raise AssertionError("the driver did not wait for a key")
    p.said = said
    while p._pump(0):
        pass
    return p.out


def moves(data):
    """The cursor moves among the bytes written: (row, column), from 1."""
    return [(int(r), int(c)) for r, c in re.findall(rb"\x1b\[(\d+);(\d+)H", data)]


def text_of(data):
    """What the bytes write, their escape sequences taken out."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data).decode()


if __name__ == "__main__":
    unittest.main()
