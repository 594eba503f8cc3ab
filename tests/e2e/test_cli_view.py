"""view: one picture whole at its own size, until a key: in the screen dump,
in a window under Xvfb (the largest whole factor that fits, Tab blinking the
Full Brights and 255) and in a terminal under tmux (fitted to it)."""

import time
import unittest

from command_line import CommandTest, dumped, lines, pattern
from harness import GAME6, GAME8, Pty, colours, expected_screen, lmp_bytes, pcx_bytes
from screens import ppm_bytes

MAGENTA, CYAN = b"\xff\x00\xff", b"\x00\xff\xff"


def marked(pixels, palette6):
    """The picture as Tab shows it: 255 cyan, the other Full Brights magenta."""
    lut = colours(palette6)
    return b"".join(CYAN if v == 255 else MAGENTA if v >= 224 else lut[v] for v in pixels)


class Dumps(CommandTest):
    def test_the_picture_at_its_own_size(self):
        sprite, console = pattern(37, 23), pattern(640, 512, 3)
        f = self.folder({"a sprite.lmp": lmp_bytes(37, 23, sprite), "console.lmp": lmp_bytes(640, 512, console),
                         "pic.pcx": pcx_bytes(37, 23, sprite, GAME8), "mine.pal": GAME8})
        for args, w, h, want in [(["a sprite.lmp"], 37, 23, expected_screen(sprite, GAME6)),
                                 (["console.lmp"], 640, 512, expected_screen(console, GAME6)),
                                 (["pic.pcx"], 37, 23, expected_screen(sprite, GAME6)),
                                 (["-p", "mine.pal", "a sprite.lmp"], 37, 23,
                                  b"".join(GAME8[3 * v:3 * v + 3] for v in sprite))]:
            for keys in [b" ", b""]:
                with self.subTest(args=args, keys=keys):
                    p, shots = dumped(f, args, keys)
                    self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
                    self.assertEqual(shots, [ppm_bytes(w, h, want)])

    def test_what_is_not_shown(self):
        two_planes = bytearray(pcx_bytes(4, 2, bytes(8), GAME8))
        two_planes[65] = 2
        f = self.folder({"odd.pcx": bytes(two_planes), "huge.lmp": lmp_bytes(9000, 1, b""),
                         "empty.lmp": lmp_bytes(0, 5, b"")})
        for name, line in [
                ("odd.pcx", "odd.pcx: a 16-bit PCX (2 planes of 8 bits), not a kind lumpix reads: not shown"),
                ("huge.lmp", "huge.lmp: a picture of 9000 x 1 is too large to show (the limit is 8192 x 8192)"),
                ("empty.lmp", "empty.lmp: a picture of 0 x 5 has no pixels to show"),
                ("gone.lmp", "gone.lmp: No such file or directory")]:
            with self.subTest(name):
                p, shots = dumped(f, [name])
                self.assertEqual((p.returncode, lines(p.stderr), shots), (1, ["lumpix: " + line], []))


from window import WindowTest, leak_options  # noqa: E402


def blown_up(picture, w, h, scale):
    rows = [b"".join(picture[3 * (y * w + x):3 * (y * w + x) + 3] * scale for x in range(w))
            for y in range(h)]
    return b"".join(row * scale for row in rows)


class Window(WindowTest):
    def start_view(self, files, name):
        f = self.folder(files)
        p = Pty(f, env=dict(DISPLAY=self.x.display, LUMPIX_DISPLAY="window", **leak_options()),
                args=["view", name])
        self.addCleanup(p.proc.stderr.close)
        self.addCleanup(p.close)
        return p, self.window("lumpix - " + name)

    def test_the_largest_whole_factor_and_tab_blinks_the_marks(self):
        pixels = bytes((v % 200) if v % 9 else 224 + v % 32 for v in pattern(37, 23))
        pixels = pixels[:40] + b"\xff" * 10 + pixels[50:]
        p, wid = self.start_view({"sprite.lmp": lmp_bytes(37, 23, pixels)}, "sprite.lmp")
        # 1024 x 768 less room for a frame: 27 times 37 x 23
        plain = blown_up(expected_screen(pixels, GAME6), 37, 23, 27)
        self.shows(wid, 999, 621, plain)
        self.key("Tab")
        self.shows(wid, 999, 621, blown_up(marked(pixels, GAME6), 37, 23, 27))
        self.shows(wid, 999, 621, plain)  # and back: it blinks
        self.key("Tab")
        # Plain once the second Tab is taken (however late), and still plain
        # after more than a blink (400 ms) when it is.
        self.shows(wid, 999, 621, plain)
        time.sleep(1)
        self.shows(wid, 999, 621, plain, timeout=0)
        self.still_running(p)
        self.key("space")
        self.ended_well(p)

    def test_a_large_picture_whole(self):
        pixels = pattern(640, 512)
        p, wid = self.start_view({"console.lmp": lmp_bytes(640, 512, pixels)}, "console.lmp")
        self.shows(wid, 640, 512, expected_screen(pixels, GAME6))
        self.key("Escape")
        self.ended_well(p)

from terminal import TMUX, Tmux, block_picture, colour, picture_rows  # noqa: E402


@unittest.skipUnless(TMUX, "tmux is not installed")
class Terminal(CommandTest):
    def test_fitted_to_the_terminal_until_a_key(self):
        f = self.folder({"blocks.lmp": lmp_bytes(64, 32, block_picture())})
        # 64 x 16 cells hold the 64 x 32 picture pixel for pixel
        t = Tmux(f, 64, 16, {"LUMPIX_DISPLAY": "terminal"}, args=["view", "blocks.lmp"])
        self.addCleanup(t.close)

        def shown():
            self.assertEqual(t.value("alternate_on"), "1")
            pic = picture_rows(t.cells())
            for by in range(7):
                for bx in range(16):
                    self.assertEqual(pic[4 * by][4 * bx], colour(1 + bx + 16 * by), (bx, by))
        t.until("the picture", shown)
        t.key("Space")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))
        self.assertEqual(t.value("alternate_on"), "0")
        before, after = t.modes()
        self.assertEqual(before, after)


if __name__ == "__main__":
    unittest.main()
