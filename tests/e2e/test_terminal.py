"""The picture shown in the terminal itself, read back from a real terminal
(tmux): the colours of every half-block cell, the alternate screen and the
cursor, a window-size change, and Ctrl+C at the picture.

LUMPIX_UPDATE_DOCS=1 also writes docs/terminal.png from the capture of the
demo's test card."""

import fcntl
import os
import re
import shutil
import signal
import struct
import tempfile
import termios
import time
import unittest

from harness import PATIENCE
from harness import (EXIT, LOAD_LMP, FolderTest, Pty, demo_folder, expected_screen,
                     game_palette, lmp_bytes, read_ppm, run_pipe, screen_of, signal_taken)
from terminal import (BLACK, DOCS, ENTER, ERASE, LEAVE, TMUX, Tmux, block_picture, cells_png, colour,
                      picture_rows)

@unittest.skipUnless(TMUX, "tmux is not installed")
class TerminalPicture(FolderTest):
    def start(self, cols, rows, files, env=None):
        f = self.folder(files)
        t = Tmux(f, cols, rows, dict({"LUMPIX_DISPLAY": "terminal"}, **(env or {})))
        self.addCleanup(t.close)
        return t

    def view(self, t, name):
        t.until("the menu", lambda: self.assertIn("(V) view a .lmp", t.text()))
        t.type("V")
        t.until("the load prompt", lambda: self.assertIn("Enter filename to load", t.text()))
        t.type(name)
        t.key("Enter")

    def picture_shown(self, t, expect):
        def check():
            self.assertEqual(t.value("alternate_on"), "1")
            self.assertEqual(t.value("cursor_flag"), "0")
            expect(picture_rows(t.cells()))
        t.until("the picture", check)

    def blocks_at(self, pic, cols, rows, scale, left):
        """The block picture, each 4 x 4 block shrunk to scale x scale pixels
        at column `left`, the rest of the terminal black."""
        self.assertEqual(len(pic), 2 * rows)
        for y in range(2 * rows):
            self.assertEqual(len(pic[y]), cols, "row %d" % y)
        for by in range(7):
            for bx in range(16):
                want = colour(1 + bx + 16 * by)
                for dy in range(scale):
                    for dx in range(scale):
                        got = pic[by * scale + dy][left + bx * scale + dx]
                        self.assertEqual(got, want, "block %d,%d" % (bx, by))
        # One-pixel stripes average, in linear light, to a grey of half the
        # light (188); picking single pixels would give black or white.
        for x in range(left, left + 16 * scale):
            grey = pic[7 * scale][x]
            self.assertTrue(grey[0] == grey[1] == grey[2] and 180 <= grey[0] <= 195, grey)
        # Below and beside the picture the screen is black (index 0), out to the edges.
        for y in range(8 * scale, 2 * rows):
            self.assertEqual(set(pic[y]), {BLACK}, "row %d" % y)
        for y in range(2 * rows):
            self.assertEqual(set(pic[y][:left]) | {BLACK}, {BLACK})
            self.assertEqual(set(pic[y][left + 16 * scale:]), {BLACK}, "row %d" % y)

    def test_picture_key_exit_question_and_next_turn(self):
        # LUMPIX_DISPLAY unset: with no desktop the terminal is chosen, as over SSH.
        t = self.start(80, 25, {"blocks.lmp": lmp_bytes(64, 32, block_picture())},
                       {"LUMPIX_DISPLAY": ""})
        self.view(t, "blocks")
        # 80 x 25 cells are 80 x 50 pixels: a quarter of the screen each way.
        self.picture_shown(t, lambda pic: self.blocks_at(pic, 80, 25, 1, 0))
        t.key("Space")

        def exit_question():
            self.assertEqual(t.value("alternate_on"), "0")
            self.assertEqual(t.value("cursor_flag"), "1")
            # The text screen was cleared when the picture went.
            self.assertEqual(t.text().rstrip("\n"), EXIT.decode())
        t.until("the exit question", exit_question)
        # The next turn shows the same picture again, on the alternate screen again.
        t.type("n")
        self.view(t, "blocks")
        self.picture_shown(t, lambda pic: self.blocks_at(pic, 80, 25, 1, 0))
        t.key("Enter")
        t.until("the exit question", exit_question)
        t.type("y")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))
        before, after = t.modes()
        self.assertEqual(before, after)

    def test_resize_redraws_at_the_new_size(self):
        t = self.start(80, 25, {"blocks.lmp": lmp_bytes(64, 32, block_picture())})
        self.view(t, "blocks")
        self.picture_shown(t, lambda pic: self.blocks_at(pic, 80, 25, 1, 0))
        # 200 x 50 cells: half the screen's size fits the height; the picture
        # keeps its shape, 160 columns wide and centred.
        t.resize(200, 50)
        self.picture_shown(t, lambda pic: self.blocks_at(pic, 200, 50, 2, 20))
        t.resize(80, 25)
        self.picture_shown(t, lambda pic: self.blocks_at(pic, 80, 25, 1, 0))

    def test_full_size_shows_every_pixel(self):
        # 320 x 100 cells hold the 320 x 200 screen one pixel for one pixel:
        # every cell must show the screen the program dumped, exactly.
        card = os.path.join(demo_folder(), "testcard.lmp")
        with open(card, "rb") as f:
            data = f.read()
        dumps = tempfile.mkdtemp(prefix="lumpix-dump-")
        self.addCleanup(shutil.rmtree, dumps, True)
        t = self.start(320, 100, {"testcard.lmp": data}, {"LUMPIX_DUMP_DIR": dumps})
        self.view(t, "testcard")
        indices = data[8:8 + 64000]
        screen = expected_screen(screen_of(320, 200, indices), game_palette())
        want = [[tuple(screen[3 * (y * 320 + x):3 * (y * 320 + x) + 3]) for x in range(320)]
                for y in range(200)]
        self.picture_shown(t, lambda pic: self.assertEqual(pic, want))
        self.assertEqual(read_ppm(os.path.join(dumps, "screen-0001.ppm")), screen)

    def test_ctrl_c_at_the_picture_gives_the_terminal_back(self):
        t = self.start(80, 25, {"blocks.lmp": lmp_bytes(64, 32, block_picture())})
        self.view(t, "blocks")
        self.picture_shown(t, lambda pic: self.blocks_at(pic, 80, 25, 1, 0))
        t.key("C-c")
        t.until("the end", lambda: self.assertEqual(t.status(), 128 + signal.SIGINT))
        self.assertEqual(t.value("alternate_on"), "0")
        self.assertEqual(t.value("cursor_flag"), "1")
        # The normal screen is back as it was, with the menu and the prompt on it.
        self.assertIn(LOAD_LMP.decode().strip(), t.text())
        before, after = t.modes()
        self.assertEqual(before, after)

    def test_screenshot_of_the_test_card(self):
        # A common terminal size: the card scaled down, shape kept, centred.
        with open(os.path.join(demo_folder(), "testcard.lmp"), "rb") as f:
            data = f.read()
        t = self.start(120, 40, {"testcard.lmp": data})
        self.view(t, "testcard")

        def card(pic):
            # 120 x 80 pixels of room: 120 x 75 pixels from the third pixel
            # row (cell rows 1 to 38), black above and below.
            self.assertEqual(len(pic), 80)
            for y in (0, 1, 77, 78, 79):
                self.assertEqual(set(pic[y]), {BLACK}, "row %d" % y)
            for y in range(2, 77):
                self.assertEqual(len(pic[y]), 120)
                self.assertNotIn(BLACK, (pic[y][0], pic[y][119]), "the card's edge, row %d" % y)
        self.picture_shown(t, card)
        cells = t.cells()
        out = tempfile.mkdtemp(prefix="lumpix-png-")
        self.addCleanup(shutil.rmtree, out, True)
        path = os.path.join(out, "terminal.png")
        cells_png(cells, path)
        from PIL import Image
        with Image.open(path) as im:
            self.assertEqual(im.size, (120 * 8, 40 * 16))
            pic = picture_rows(cells)
            for x, y in ((0, 0), (60, 40), (119, 76)):
                self.assertEqual(im.getpixel((8 * x + 4, 8 * y + 4)), pic[y][x])
        if os.environ.get("LUMPIX_UPDATE_DOCS") == "1":
            shutil.copy(path, os.path.join(DOCS, "terminal.png"))


# The frames these tests read are in 24-bit colour: ERASE is one of them.
TRUECOLOR = {"LUMPIX_DISPLAY": "terminal", "COLORTERM": "truecolor"}


def cell_rows(frame):
    """Where a frame's rows of cells begin: (row, column) of each cursor move."""
    return [(int(r), int(c)) for r, c in re.findall(rb"\x1b\[(\d+);(\d+)H", frame)]


class TerminalElsewhere(FolderTest):
    def test_not_a_terminal_falls_back_to_none(self):
        f = self.folder({"blocks.lmp": lmp_bytes(64, 32, block_picture())})
        r = run_pipe(b"Vblocks\n y", f, {"LUMPIX_DISPLAY": "terminal"})
        self.assertEqual(r.status, 0)
        # One line on standard error (a reason may be given in brackets).
        self.assertRegex(r.err,
                         rb"\Alumpix: the terminal display can't start here[^\n]*; using none\n\Z")
        self.assertNotIn(b"\x1b", r.out)
        self.assertTrue(r.out.endswith(LOAD_LMP + EXIT))
        self.assertEqual(len(r.dumps), 1)

    def view_on_a_pty(self, cols, rows):
        """The block picture on a pseudo-terminal of cols x rows, its drawing begun."""
        f = self.folder({"blocks.lmp": lmp_bytes(64, 32, block_picture())})
        p = Pty(f, TRUECOLOR, cols=cols, rows=rows)
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        p.expect(b"(V)")
        p.send(b"V")
        p.expect(LOAD_LMP)
        p.send(b"blocks\n")
        p.expect(ENTER)
        return p

    def frame(self, p, since, most=8 << 20, timeout=PATIENCE):
        """The next frame drawn after out[since:], from the erase to black to
        the reset at its end; no more than `most` bytes are read for it."""
        def whole():
            start = p.out.find(ERASE, since)
            return start >= 0 and p.out.find(b"\x1b[0m", start) >= 0
        end = time.time() + timeout
        while not whole() and len(p.out) - since <= most and time.time() < end:
            p._pump(0.05)
        self.assertTrue(whole(), "no whole frame in %d bytes" % (len(p.out) - since))
        start = p.out.find(ERASE, since)
        end = p.out.find(b"\x1b[0m", start) + len(b"\x1b[0m")
        return p.out[start:end], end

    def test_redrawn_only_when_the_size_changed(self):
        p = self.view_on_a_pty(80, 25)
        first, at = self.frame(p, 0)
        # The 320 x 200 screen on 80 x 25 cells: every row, from the left edge.
        self.assertEqual(cell_rows(first), [(r, 1) for r in range(1, 26)])
        # A new size draws the whole screen again: on 100 x 30 cells it is
        # 96 x 60 pixels, centred.
        fcntl.ioctl(p.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        p.kill(signal.SIGWINCH)
        second, at = self.frame(p, at)
        self.assertEqual(cell_rows(second), [(r, 3) for r in range(1, 31)])
        # A window-size signal with the size unchanged draws nothing: once its
        # handler has run, a key ends the picture, and nothing comes between
        # the last frame and the leaving of the screen.
        p.kill(signal.SIGWINCH)
        signal_taken(p.proc.pid, signal.SIGWINCH)
        p.send(b" ")
        p.expect(EXIT)
        self.assertEqual(p.out[at:at + len(LEAVE)], LEAVE)
        p.send(b"y")
        self.assertEqual(p.wait(), 0)

    def test_a_huge_terminal_shows_the_picture_in_bounded_output_and_memory(self):
        # 65535 x 65535 cells: the 320 x 200 screen is drawn at 5 times its
        # size, the largest whole factor within a million cells (1600 x 1000
        # pixels, 500 rows), centred; the rest is erased in one go. So the
        # frame is a few hundred kilobytes, where writing every cell was
        # gigabytes (minutes), and memory stays as small as on 80 x 25.
        p = self.view_on_a_pty(65535, 65535)
        drawn, _ = self.frame(p, 0)
        self.assertLess(len(drawn), 8 << 20)
        top, left = (65535 - 500) // 2 + 1, (65535 - 1600) // 2 + 1
        rows = cell_rows(drawn)
        self.assertEqual((rows[0], rows[-1], len(rows)), ((top, left), (top + 499, left), 500))
        self.assertEqual({c for _, c in rows}, {left})
        self.assertIsNone(p.proc.poll(), "lumpix ended at the picture")
        with open("/proc/%d/status" % p.proc.pid) as status:
            peak = [int(line.split()[1]) for line in status if line.startswith("VmHWM:")][0]
        self.assertLess(peak, 512 * 1024, "kB of memory at the most")
        # A signal at the picture ends it cleanly.
        p.kill(signal.SIGTERM)
        self.assertEqual(p.wait(), -signal.SIGTERM)
        self.assertEqual(p.modes_now(), p.modes_before)
        self.assertTrue(p.out.endswith(LEAVE))
        p.out = b""

    def test_a_picture_larger_than_a_million_cells_is_shrunk_within(self):
        # view shows a picture at its own size: 2000 x 1200 pixels would be
        # 1.2 million cells even unscaled, so it is shrunk, its shape kept,
        # to the widest that stays within a million (1824 x 1094 pixels, 547 rows).
        f = self.folder({"wide.lmp": lmp_bytes(2000, 1200, bytes([15]) * (2000 * 1200))})
        p = Pty(f, TRUECOLOR, cols=65535, rows=65535, args=["view", "wide.lmp"])
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        drawn, _ = self.frame(p, 0)
        rows = cell_rows(drawn)
        self.assertEqual(len(rows), 547)
        self.assertEqual({c for _, c in rows}, {(65535 - 1824) // 2 + 1})
        self.assertEqual(rows[0][0], (65535 - 547) // 2 + 1)
        p.send(b" ")
        self.assertEqual(p.wait(), 0)


if __name__ == "__main__":
    unittest.main()
