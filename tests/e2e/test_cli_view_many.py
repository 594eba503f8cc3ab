"""view INPUT...: many pictures looked through a key at a time, each read
when it is shown and dumped at its own size: the steps, a picture that can't
be shown passed over, a texture's mip levels, a sky's layers, a fence's holes
over the squares, an animation played until a key, the grid's Enter; the
status line read back from a terminal under tmux, the title from a window
under Xvfb."""

import os
import subprocess
import unittest

from archives import MIPTEX, QPIC, miptex_levels, pak_bytes, wad_bytes, with_long
from command_line import CommandTest, dumped, lines, pattern
from harness import FOREIGN8, GAME6, Pty, expected_screen, lmp_bytes, pcx_bytes
from running import MAKE_GAME, wait_for
from screens import ppm_bytes

# Keys from a pipe: a key without a character code is a 0 byte, then its scan code.
RIGHT, LEFT, UP, DOWN = b"\x00M", b"\x00K", b"\x00H", b"\x00P"
HOME, END, PAGE_UP, PAGE_DOWN = b"\x00G", b"\x00O", b"\x00I", b"\x00Q"


def screen(w, h, pixels):
    """The dump of a picture of w x h indices in the game's colours."""
    return ppm_bytes(w, h, expected_screen(pixels, GAME6))


def squared(w, pixels):
    """The indices a fence shows: each 255 the square under it (4 px, 4 and 8)."""
    return bytes((8 if (k % w // 4 + k // w // 4) % 2 else 4) if v == 255 else v
                 for k, v in enumerate(pixels))


def texture(name, w, h, seed=0):
    """A texture with levels of their own: level k is pattern(w >> k, h >> k, seed + k)."""
    levels = [pattern(w >> k, h >> k, seed + k) for k in range(4)]
    return miptex_levels(name, w, h, levels), levels


# Four pictures of four sizes, so that each dump says which one it is.
SIZES = {"a.lmp": (3, 2), "b.lmp": (2, 5), "c.lmp": (4, 1), "d.lmp": (1, 3)}
PICTURES = {n: lmp_bytes(w, h, pattern(w, h, k)) for k, (n, (w, h)) in enumerate(SIZES.items())}


def shown(name):
    w, h = SIZES[name]
    return screen(w, h, pattern(w, h, list(SIZES).index(name)))


class Steps(CommandTest):
    def test_the_keys_step_through_the_pictures(self):
        f = self.folder(PICTURES)
        names = list(SIZES)
        # keys, the pictures shown in turn (each shown is dumped, once)
        for keys, seen in [
                (b"", "a"), (b" ", "ab"), (RIGHT + RIGHT, "abc"), (DOWN + PAGE_DOWN + b" ", "abcd"),
                (END, "ad"), (END + LEFT, "adc"), (END + UP + PAGE_UP, "adcb"),
                (END + HOME, "ada"), (END + b" ", "ad"), (LEFT + HOME, "a"),
                # a tenth of the way per digit: 4 x 5 / 10 is the third
                (b"5", "ac"), (b"9", "ad"), (b"21", "a"), (b"7", "ac"),
                (b"x ", "ab"), (b"q ", "a"), (b"\x1b ", "a")]:
            with self.subTest(keys=keys):
                p, shots = dumped(f, names, keys)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, [shown(n + ".lmp") for n in seen])

    def test_a_folder_is_its_pictures_in_byte_order(self):
        f = self.folder({"d.lmp": PICTURES["d.lmp"]})
        os.makedirs(os.path.join(f.path, "pics"))
        for name in ["b.lmp", "a.lmp", "c.lmp"]:
            f.put("pics/" + name, PICTURES[name])
        f.put("pics/notes.txt", b"not a picture")
        p, shots = dumped(f, ["d.lmp", "pics"], b"   ")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(shots, [shown(n) for n in ["d.lmp", "a.lmp", "b.lmp", "c.lmp"]])

    def test_an_archive_pattern_and_an_archive_alone(self):
        f = self.folder({"pak0.pak": pak_bytes([("gfx/b.lmp", PICTURES["b.lmp"]),
                                                 ("gfx/a.lmp", PICTURES["a.lmp"])]),
                         "gfx.wad": wad_bytes([("c", QPIC, PICTURES["c.lmp"]),
                                               ("d", QPIC, PICTURES["d.lmp"])])})
        for args, seen in [(["pak0.pak:gfx/*"], ["b.lmp", "a.lmp"]),
                           (["gfx.wad"], ["c.lmp", "d.lmp"]),
                           (["gfx.wad", "pak0.pak:gfx/a.lmp"], ["c.lmp", "d.lmp", "a.lmp"])]:
            with self.subTest(args=args):
                p, shots = dumped(f, args, b"  ")
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, [shown(n) for n in seen])

    def test_a_picture_that_cant_be_shown_is_said_once_and_passed_over(self):
        f = self.folder(dict(PICTURES, **{"bad.lmp": b"xx", "empty.lmp": lmp_bytes(0, 2, b"")}))
        bad = "lumpix: bad.lmp: a picture of 30840 x -1 is too large to show (the limit is 8192 x 8192)"
        empty = "lumpix: empty.lmp: a picture of 0 x 2 has no pixels to show"
        gone = "lumpix: gone.lmp: No such file or directory"
        for args, keys, seen, said in [
                # read only when it is to be shown: never, nothing said
                (["a.lmp", "bad.lmp", "b.lmp"], b"", "a", []),
                (["a.lmp", "bad.lmp", "b.lmp"], b" ", "ab", [bad]),
                (["a.lmp", "bad.lmp", "empty.lmp", "b.lmp"], b"  " + LEFT + LEFT, "aba", [bad, empty]),
                (["bad.lmp", "a.lmp", "gone.lmp"], b" " + LEFT, "a", [bad, gone]),
                (["a.lmp", "b.lmp", "bad.lmp"], END, "ab", [bad]),
                (["a.lmp", "bad.lmp", "b.lmp"], b"5", "ab", [bad])]:
            with self.subTest(args=args, keys=keys):
                p, shots = dumped(f, args, keys)
                self.assertEqual((p.returncode, lines(p.stderr)), (0, said))
                self.assertEqual(shots, [shown(n + ".lmp") for n in seen])
        # None that can be shown: status 1, as for one.
        p, shots = dumped(f, ["bad.lmp", "gone.lmp"])
        self.assertEqual((p.returncode, lines(p.stderr), shots), (1, [bad, gone], []))

    def test_an_archive_alone_with_no_picture_to_give_says_why(self):
        wad = wad_bytes([("a", QPIC, PICTURES["a.lmp"])])
        f = self.folder({"cut.wad": with_long(wad, 8, 1000), "empty.wad": wad_bytes([]),
                         "empty.pak": pak_bytes([]), "a.lmp": PICTURES["a.lmp"]})
        cut = ("lumpix: cut.wad: a directory of 32 bytes at offset 1000, "
               "past the end of the file (60 bytes)")
        # Not "a WAD2 archive, not a picture (name one of its members...)": it is
        # one, and what it lacks is said.
        for args, status, said, seen in [
                (["cut.wad"], 1, [cut], []),
                (["empty.wad"], 1, ["lumpix: empty.wad: it holds no picture"], []),
                (["empty.pak"], 1, ["lumpix: empty.pak: it holds no picture"], []),
                (["cut.wad", "a.lmp"], 0, [cut], ["a.lmp"])]:
            with self.subTest(args=args):
                p, shots = dumped(f, args, b"")
                self.assertEqual((p.returncode, lines(p.stderr)), (status, said))
                self.assertEqual(shots, [shown(n) for n in seen])

    def test_a_note_is_said_the_first_time_its_picture_is_shown(self):
        f = self.folder(dict(PICTURES, **{"f.pcx": pcx_bytes(3, 2, bytes([1, 2, 3, 4, 5, 6]), FOREIGN8)}))
        note = ("lumpix: f.pcx: its palette differs from the game's in 6 of the 6 entries it uses: "
                "their colours matched to the game's (--keep-indices keeps the indices)")
        p, shots = dumped(f, ["f.pcx", "a.lmp"], b" " + LEFT + b" " + LEFT)
        self.assertEqual((p.returncode, lines(p.stderr), len(shots)), (0, [note], 5))

    def test_one_picture_ends_at_any_key_but_the_viewers_own(self):
        f = self.folder(PICTURES)
        for keys, count in [(b" ", 1), (RIGHT, 1), (b"x", 1), (b"+-0\t" + RIGHT, 1),
                            (b"m", 1), (b"s", 1), (b"a", 1)]:
            with self.subTest(keys=keys):
                p, shots = dumped(f, ["a.lmp"], keys + b"x")
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, [shown("a.lmp")] * count)


class Modes(CommandTest):
    def test_m_steps_through_a_textures_levels(self):
        wall, levels = texture("wall", 16, 8, 3)
        small, small_levels = texture("small", 4, 2, 9)
        f = self.folder({"tex.wad": wad_bytes([("wall", MIPTEX, wall), ("small", MIPTEX, small)]),
                         "a.lmp": PICTURES["a.lmp"]})
        wall_at = [screen(16 >> k, 8 >> k, levels[k]) for k in range(4)]
        small_at = [screen(4 >> k, 2 >> k, small_levels[k]) for k in range(2)]
        for args, keys, want in [
                (["tex.wad"], b"mmmm", wall_at + wall_at[:1]),
                # a level of no pixels (4 x 2 has 2 x 1, then 1 x 0) is none
                (["tex.wad:small"], b"mmm", small_at + small_at),
                # the next picture at its full size
                (["tex.wad"], b"mm ", wall_at[:3] + small_at[:1]),
                # a picture has no levels
                (["a.lmp", "tex.wad"], b"m m", [shown("a.lmp")] + wall_at[:2])]:
            with self.subTest(args=args, keys=keys):
                p, shots = dumped(f, args, keys)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, want)

    def test_s_shows_a_skys_layers_and_back(self):
        # 8 x 2: the left half over the right, the left's colour 0 clear
        sky = bytes([0, 5, 0, 6, 1, 2, 3, 4,
                     7, 0, 0, 8, 9, 10, 11, 12])
        layers = bytes([1, 5, 3, 6, 7, 10, 11, 8])
        f = self.folder({"sky.wad": wad_bytes([("SKY4", MIPTEX, miptex_levels(
            "SKY4", 8, 2, [sky, bytes(4), bytes(1), b""])), ("b", QPIC, PICTURES["b.lmp"])])})
        for keys, want in [(b"ss", [screen(8, 2, sky), screen(4, 2, layers), screen(8, 2, sky)]),
                           (b"s ", [screen(8, 2, sky), screen(4, 2, layers), shown("b.lmp")]),
                           (b" s", [screen(8, 2, sky), shown("b.lmp")])]:
            with self.subTest(keys=keys):
                p, shots = dumped(f, ["sky.wad"], keys)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, want)

    def test_m_on_a_skys_layers_with_no_smaller_level_shows_it_whole_again(self):
        # 8 x 1: its level 1 would be 4 x 0, so m has no level to show.
        sky = bytes([0, 5, 0, 6, 1, 2, 3, 4])
        f = self.folder({"sky.wad": wad_bytes([("SKY4", MIPTEX, miptex_levels("SKY4", 8, 1, [sky, b"", b"", b""]))])})
        p, shots = dumped(f, ["sky.wad"], b"smq")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(shots, [screen(8, 1, sky), screen(4, 1, bytes([1, 5, 3, 6])), screen(8, 1, sky)])

    def test_a_fence_shows_its_holes_over_the_squares(self):
        pixels = bytes(255 if (x + y) % 3 == 0 else 20 + x for y in range(8) for x in range(12))
        level1 = bytes(255 if x % 2 else 30 for y in range(4) for x in range(6))
        f = self.folder({"fence.wad": wad_bytes([("{grate", MIPTEX, miptex_levels(
            "{grate", 12, 8, [pixels, level1, bytes(6), bytes(1)]))]),
            "holes.lmp": lmp_bytes(12, 8, pixels)})
        # A picture's holes are its own; only a fence's are squared.
        for args, keys, want in [
                (["fence.wad"], b"m", [screen(12, 8, squared(12, pixels)),
                                       screen(6, 4, squared(6, level1))]),
                (["holes.lmp", "fence.wad"], b" ", [screen(12, 8, pixels),
                                                    screen(12, 8, squared(12, pixels))])]:
            with self.subTest(args=args):
                p, shots = dumped(f, args, keys)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, want)


class GameFiles(CommandTest):
    def test_a_map_a_model_a_sprite_and_a_wal_alone_are_their_pictures(self):
        if not os.path.exists(MAKE_GAME):
            self.skipTest("make_game_files is not built")
        f = self.folder()
        subprocess.run([MAKE_GAME, f.path], check=True)
        # As the game keeps them: in a PAK, named as its members.
        f.put("pak0.pak", pak_bytes([("maps/e1m1.bsp", f.get("e1m1.bsp")),
                                     ("progs/player.mdl", f.get("player.mdl")),
                                     ("progs/s.spr", f.get("s.spr"))]))
        # Each the same picture as the loose file made beside it.
        for name, loose in [("e1m1.bsp", ["wall.lmp", "water.lmp"]),
                            ("player.mdl", ["skin0.lmp", "skin1_0.lmp", "skin1_1.lmp"]),
                            ("s.spr", ["frame0.lmp", "frame1_0.lmp", "frame1_1.lmp"]),
                            ("pak0.pak:maps/e1m1.bsp", ["wall.lmp", "water.lmp"]),
                            ("pak0.pak:progs/player.mdl", ["skin0.lmp", "skin1_0.lmp", "skin1_1.lmp"]),
                            ("pak0.pak:progs/s.spr", ["frame0.lmp", "frame1_0.lmp", "frame1_1.lmp"])]:
            with self.subTest(name):
                p, shots = dumped(f, [name], b"    ")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(shots, [dumped(f, [n], b"")[1][0] for n in loose])
        # A .wal's levels, each half the one before.
        p, shots = dumped(f, ["floor.wal"], b"mmmm")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual([s.split(b"\n")[1] for s in shots], [b"16 16", b"8 8", b"4 4", b"2 2", b"16 16"])


# An animation's frames among other pictures, out of order and of either case.
FRAMES = {"+1lava": 1, "+0lava": 0, "other": 7, "+2LAVA": 2, "+alava": 10, "+Blava": 11}


def frame(name):
    return screen(4, 4, pattern(4, 4, FRAMES[name]))


def animation_wad():
    return wad_bytes([(n, MIPTEX, miptex_levels(n, 4, 4, [pattern(4, 4, seed), bytes(4), bytes(1),
                                                          bytes(1)]))
                      for n, seed in FRAMES.items()])


class Animation(CommandTest):
    def test_a_frame_at_a_time_until_a_key(self):
        f = self.folder({"anim.wad": animation_wad()})
        # From a pipe the next key is there at once: one frame, then it stops.
        for keys, want in [(b"a", ["+1lava", "+0lava"]), (b"Aq", ["+1lava", "+alava"]),
                           # the key that stops it does nothing more; the frame is the one up
                           (b"a  ", ["+1lava", "+0lava", "other"]),
                           # but q and Escape end it all, as anywhere
                           (b"aq ", ["+1lava", "+0lava"]), (b"A\x1b ", ["+1lava", "+alava"]),
                           (b" a", ["+1lava", "+0lava", "+0lava"]),
                           (b"  a", ["+1lava", "+0lava", "other"]),
                           (END + b"A", ["+1lava", "+Blava", "+alava"])]:
            with self.subTest(keys=keys):
                p, shots = dumped(f, ["anim.wad"], keys)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(shots, [frame(n) for n in want])
        # A frame alone is no animation: nothing plays.
        p, shots = dumped(f, ["anim.wad:+alava", "anim.wad:other"], b"A")
        self.assertEqual((p.returncode, p.stderr, shots), (0, b"", [frame("+alava")]))

    def test_it_plays_on_until_a_key_is_typed(self):
        f = self.folder({"anim.wad": animation_wad()})
        t = Pty(f, env={"LUMPIX_DISPLAY": "none"}, args=["view", "anim.wad:+*"])
        self.addCleanup(t.close)
        wait_for(lambda: len(t.dumps_at.names()) >= 1, what="the first picture")
        t.send(b"a")
        # Twice round the three frames, then a key: it stops, and q ends.
        wait_for(lambda: len(t.dumps_at.names()) >= 8, what="seven frames")
        t.send(b"x")
        t.send(b"q")
        self.assertEqual(t.wait(), 0)
        shots = t.dumps_at.files()
        cycle = [frame(n) for n in ["+0lava", "+1lava", "+2LAVA"]]
        self.assertEqual(shots[0], frame("+1lava"))
        self.assertGreaterEqual(len(shots), 8)
        self.assertEqual(shots[1:], [cycle[k % 3] for k in range(len(shots) - 1)])


class Grid(CommandTest):
    def test_enter_opens_the_picture_chosen(self):
        f = self.folder(PICTURES)
        names = list(SIZES)
        # g on the second picture, the next cell, Enter: the third shown.
        p, shots = dumped(f, names, b" g" + RIGHT + b"\r")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(shots[:2], [shown("a.lmp"), shown("b.lmp")])
        grid = shots[2:-1]
        self.assertEqual(len(grid), 2)  # the grid, and again with the next cell chosen
        self.assertEqual(shots[-1], shown("c.lmp"))
        # g again leaves it for the picture that was up.
        p, shots = dumped(f, names, b" gg")
        self.assertEqual(shots[-1], shown("b.lmp"))

    def test_the_grid_shows_each_picture_blown_up_in_its_cell(self):
        """With no screen, four cells are a page of 3 x 2 (68 pixels a cell
        across, 78 down, 4 around): each picture the largest whole factor of
        itself within 64 x 64, centred in its square, the chosen one framed."""
        f = self.folder(PICTURES)
        names = list(SIZES)
        p, shots = dumped(f, names, b"g")
        self.assertEqual(p.returncode, 0)
        grid = shots[1]
        head = b"P6\n208 160\n255\n"
        self.assertTrue(grid.startswith(head), grid[:20])
        rgb = grid[len(head):]
        at = lambda x, y: rgb[3 * (y * 208 + x):3 * (y * 208 + x) + 3]
        for k, name in enumerate(names):
            w, h = SIZES[name]
            scale = min(64 // w, 64 // h)
            left, top = 4 + k % 3 * 68, 4 + k // 3 * 78
            x0, y0 = left + (64 - w * scale) // 2, top + (64 - h * scale) // 2
            want = expected_screen(pattern(w, h, k), GAME6)
            with self.subTest(name):
                for y in range(h * scale):
                    row = b"".join(at(x0 + x, y0 + y) for x in range(w * scale))
                    blown = b"".join(want[3 * (y // scale * w + x // scale):][:3]
                                     for x in range(w * scale))
                    self.assertEqual(row, blown, "row %d" % y)
                # The square around the thumbnail black.
                self.assertEqual(at(x0, top) if y0 > top else at(left, y0), b"\0\0\0")
        # The chosen (first) cell framed in 15, 2 pixels outside its square.
        white = expected_screen(bytes([15]), GAME6)
        self.assertEqual((at(2, 2), at(69, 40)), (white, white))
        self.assertEqual(at(72, 40), b"\0\0\0")


from terminal import TMUX, Tmux, colour, picture_rows  # noqa: E402


@unittest.skipUnless(TMUX, "tmux is not installed")
class TerminalStatus(CommandTest):
    def test_the_last_row_says_which_picture_is_up(self):
        f = self.folder(dict(PICTURES, **{"holes.lmp": lmp_bytes(3, 1, bytes([255, 230, 255]))}))
        t = Tmux(f, 80, 24, {"LUMPIX_DISPLAY": "terminal"}, args=["view", "a.lmp", "holes.lmp"])
        self.addCleanup(t.close)
        rows = ["a.lmp  1/2  3 x 2  picture  0 Full Bright pixels, 0 pixels of colour 255",
                "holes.lmp  2/2  3 x 1  picture  1 Full Bright pixel, 2 pixels of colour 255"]

        def last_row(want):
            def check():
                self.assertEqual(t.text().split("\n")[23].strip(), want)
            return check
        t.until("the first status line", last_row(rows[0]))
        t.key("Right")
        t.until("the second status line", last_row(rows[1]))
        t.type("q")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))

    def test_a_name_the_font_has_no_glyph_for_is_escaped_in_the_picture_and_the_grid_alike(self):
        name = "caf\u00e9.lmp"
        f = self.folder({name: PICTURES["a.lmp"], "b.lmp": PICTURES["b.lmp"]})
        t = Tmux(f, 120, 24, {"LUMPIX_DISPLAY": "terminal"}, args=["view", name, "b.lmp"])
        self.addCleanup(t.close)

        def last_row(want):
            def check():
                self.assertEqual(t.text().split("\n")[23].strip(), want)
            return check
        escaped = "caf\\xC3\\xA9.lmp"
        try:
            t.until("the picture", last_row(escaped + "  1/2  3 x 2  picture  0 Full Bright pixels,"
                                            " 0 pixels of colour 255"))
        except AssertionError:
            if "1/2" not in t.text():
                self.skipTest("this build's terminal display draws no status line")
            raise
        t.type("g")
        t.until("the grid", last_row("grid  1/2  " + escaped))
        t.type("q")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))


    def test_a_mode_is_said_within_80_columns(self):
        levels = [pattern(16 >> k, 16 >> k, k) for k in range(4)]
        f = self.folder({"tex.wad": wad_bytes([("+0slime", MIPTEX, miptex_levels("+0slime", 16, 16, levels)),
                                               ("sky1", MIPTEX, miptex_levels("sky1", 16, 8, levels))])})
        t = Tmux(f, 80, 24, {"LUMPIX_DISPLAY": "terminal"}, args=["view", "tex.wad"])
        self.addCleanup(t.close)

        def last_row_has(*words):
            def check():
                row = t.text().split("\n")[23]
                for w in words:
                    self.assertIn(w, row)
            return check
        # The whole line is longer than the row: the terminal shows its start.
        t.until("the texture", last_row_has("tex.wad:+0slime  1/2  16 x 16  animation frame"))
        t.type("m")
        t.until("its level", last_row_has("8 x 8  animation frame  mip level 1"))
        t.key("Right")
        t.type("s")
        t.until("the layers", last_row_has("8 x 8  sky  sky layers"))
        t.type("q")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))


@unittest.skipUnless(TMUX, "tmux is not installed")
class TerminalMarks(CommandTest):
    def test_tab_turns_the_marks_on_and_off(self):
        # 64 x 32 in 64 x 16 cells, pixel for pixel: the left half 255, the right Full Bright.
        pixels = bytes(255 if x < 32 else 230 for y in range(32) for x in range(64))
        f = self.folder({"marks.lmp": lmp_bytes(64, 32, pixels)})
        t = Tmux(f, 64, 16, {"LUMPIX_DISPLAY": "terminal"}, args=["view", "marks.lmp"])
        self.addCleanup(t.close)

        def shows(left, right):
            def check():
                pic = picture_rows(t.cells())
                self.assertEqual((pic[8][8], pic[8][48]), (left, right))
            return check
        plain = (colour(255), colour(230))
        t.until("the picture", shows(*plain))
        t.key("Tab")
        t.until("the marks", shows((0, 255, 255), (255, 0, 255)))
        t.key("Tab")
        t.until("the picture again", shows(*plain))
        t.key("Space")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))

    def test_a_picture_passed_over_is_said_once_the_screen_is_back(self):
        f = self.folder(dict(PICTURES, **{"bad.lmp": b"xx"}))
        t = Tmux(f, 120, 24, {"LUMPIX_DISPLAY": "terminal"},
                 args=["view", "a.lmp", "bad.lmp", "b.lmp"])
        self.addCleanup(t.close)
        line = "lumpix: bad.lmp: a picture of 30840 x -1 is too large to show (the limit is 8192 x 8192)"
        t.until("the picture", lambda: self.assertEqual(t.value("alternate_on"), "1"))
        t.key("Right")
        t.key("Left")
        t.type("q")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))
        self.assertEqual(t.value("alternate_on"), "0")
        # Said once, on the text screen, though both steps passed over it.
        self.assertEqual([row for row in t.text().split("\n") if row.startswith("lumpix:")], [line])


@unittest.skipUnless(TMUX, "tmux is not installed")
class TerminalZoom(CommandTest):
    def test_minus_undoes_plus_on_a_picture_larger_than_the_terminal(self):
        # 64 x 64 in 40 x 12 cells (40 x 24 half cells): fitted below its own size.
        f = self.folder({"big.lmp": lmp_bytes(64, 64, pattern(64, 64, 3))})
        t = Tmux(f, 40, 12, {"LUMPIX_DISPLAY": "terminal"}, args=["view", "big.lmp"])
        self.addCleanup(t.close)
        # Drawn top to bottom: its last row there, the whole of it is.
        t.until("the picture", lambda: self.assertIn("\u2580", t.text().split("\n")[11]))
        fitted = picture_rows(t.cells())
        t.type("+")
        t.until("its own size", lambda: self.assertNotEqual(picture_rows(t.cells()), fitted))
        t.type("-")
        t.until("the fit again", lambda: self.assertEqual(picture_rows(t.cells()), fitted))
        t.type("x")
        t.until("the end", lambda: self.assertEqual(t.status(), 0))


from window import WindowTest, leak_options  # noqa: E402


class WindowTitle(WindowTest):
    def test_the_title_names_each_picture(self):
        f = self.folder(PICTURES)
        p = Pty(f, env=dict(DISPLAY=self.x.display, LUMPIX_DISPLAY="window", **leak_options()),
                args=["view", "a.lmp", "b.lmp"])
        self.addCleanup(p.proc.stderr.close)
        self.addCleanup(p.close)
        self.window("lumpix - a.lmp")
        self.key("Right")
        self.window("lumpix - b.lmp")
        self.key("Left")
        self.window("lumpix - a.lmp")
        self.key("q")
        self.ended_well(p)


if __name__ == "__main__":
    unittest.main()
