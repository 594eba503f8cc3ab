"""A PCX or indexed PNG painted elsewhere keeps its colours on the command
line: an entry it uses whose colour is the game's at its index keeps its
index, any other is matched by colour (-b, --transparent and --dither
applying), with one note; a picture in the game's palette keeps every index
exactly, and --keep-indices keeps them whatever the palette, as P does."""

import os
import subprocess
import unittest

from command_line import (CommandTest, dumped, lines, no_palette_note, palette_note, pattern,
                          pictures, run)
from harness import FOREIGN8, GAME6, GAME8, WRITTEN8, expected_screen, lmp_bytes, pcx_bytes
from png_files import RGB, Nearest, chunks, colours_kept, lmp_pixels, png_bytes
from screens import ppm_bytes

CONVERT = "/usr/bin/convert"
W, H = 37, 23
PICTURE = pattern(W, H)  # 0, the Full Brights and 255 among its colours
USED = len(set(PICTURE))


def with_entry(palette, index, colour):
    """The palette with one entry's colour replaced."""
    return palette[:3 * index] + bytes(colour) + palette[3 * index + 3:]


def game_colour(index):
    """A game colour as a PCX painted elsewhere may carry it: 8-bit, its
    low bits not those lumpix writes."""
    return [GAME6[3 * index + c] << 2 | 3 for c in range(3)]


def unused():
    return next(i for i in range(256) if i not in PICTURE)


class KeptColours(CommandTest):
    def test_each_entry_kept_or_matched_by_colour(self):
        self.assertTrue({0, 224, 230, 255} <= set(PICTURE))
        moved = 40  # used; its colour made another game colour's
        self.assertIn(moved, PICTURE)
        changed = lambda index: with_entry(WRITTEN8, moved, game_colour(index))
        # (what, the PCX's palette, arguments, the palette of the game, its levels are 6-bit)
        for what, palette, args, game, six_bit in [
                ("the game's palette as lumpix writes it", WRITTEN8, [], GAME6, True),
                ("the game's palette widened the VGA's way", GAME8, [], GAME6, True),
                ("an 8-bit game palette, its own colours", GAME8, ["-p", "game8.pal"], GAME8, False),
                ("an 8-bit game palette, 6-bit colours shifted", WRITTEN8, ["-p", "game8.pal"], GAME8,
                 False),
                ("an entry it doesn't use changed", with_entry(WRITTEN8, unused(), [1, 2, 3]), [], GAME6,
                 True),
                ("one entry changed", changed(200), [], GAME6, True),
                ("one entry made a Full Bright's colour", changed(230), [], GAME6, True),
                ("the same with -b", changed(230), ["-b"], GAME6, True),
                ("one entry made 255's colour", changed(255), [], GAME6, True),
                ("the same with --transparent", changed(255), ["--transparent"], GAME6, True),
                ("a palette painted elsewhere", FOREIGN8, [], GAME6, True),
                ("the same with -b", FOREIGN8, ["-b"], GAME6, True)]:
            with self.subTest(what, args=args):
                f = self.folder({"in.pcx": pcx_bytes(W, H, PICTURE, palette), "game8.pal": GAME8})
                p = self.lumpix(["convert", "in.pcx", "out.lmp", "-q"] + args, f)
                limit = 224 if "-b" in args else 255 if "--transparent" in args else 256
                table, differ = colours_kept(palette, limit=limit, game=game, six_bit=six_bit)
                differ &= set(PICTURE)
                self.assertEqual(lmp_pixels(f.get("out.lmp")), bytes(table[v] for v in PICTURE))
                self.assertEqual(lines(p.stderr),
                                 [palette_note("in.pcx", len(differ), USED)] if differ else [])
                # Only --keep-indices gives the indices as they are, as P does.
                self.lumpix(["convert", "-f", "in.pcx", "out.lmp", "--keep-indices"] + args, f)
                self.assertEqual(lmp_pixels(f.get("out.lmp")), PICTURE)

    def test_one_entry_changed_is_the_one_matched(self):
        # The shape of the mend, by hand: entry 40 painted the colour of 200.
        f = self.folder({"in.pcx": pcx_bytes(W, H, PICTURE, with_entry(WRITTEN8, 40, game_colour(200)))})
        p = self.lumpix(["convert", "in.pcx", "out.lmp"], f)
        self.assertEqual(lmp_pixels(f.get("out.lmp")), bytes(200 if v == 40 else v for v in PICTURE))
        self.assertEqual(lines(p.stderr), [palette_note("in.pcx", 1, USED)])

    def test_dithered_as_true_colour_of_the_same_colours(self):
        # Every other entry painted elsewhere. A kept pixel is as a pixel of a
        # colour in the palette exactly: untouched, passing no error on; so the
        # picture dithers as the true-colour picture of its colours does (with
        # no 0 in it, a colour true colour is never matched to).
        pixels = bytes(v or 1 for v in PICTURE)
        palette = b"".join(WRITTEN8[3 * i:3 * i + 3] if i % 2 else FOREIGN8[3 * i:3 * i + 3]
                           for i in range(256))
        rgb = [palette[3 * v + c] for v in pixels for c in range(3)]
        f = self.folder({"in.pcx": pcx_bytes(W, H, pixels, palette), "in.png": png_bytes(W, H, RGB, rgb)})
        got = {}
        for args in [["--dither"], []]:
            with self.subTest(args=args):
                self.lumpix(["convert", "-f", "in.pcx", "pcx.lmp"] + args, f)
                self.lumpix(["convert", "-f", "in.png", "png.lmp"] + args, f)
                got[bool(args)] = lmp_pixels(f.get("pcx.lmp"))
                self.assertEqual(got[bool(args)], lmp_pixels(f.get("png.lmp")))
        self.assertNotEqual(got[True], got[False])
        self.assertEqual([d for d, v in zip(got[True], pixels) if v % 2], [v for v in pixels if v % 2])

    @unittest.skipUnless(os.access(CONVERT, os.X_OK), "ImageMagick is not installed")
    def test_imagemagick_s_4_bit_png_of_a_picture_in_the_game_s_colours(self):
        # Sixteen game colours; ImageMagick keeps the colours and makes its own
        # palette of them, 4 bits an index, so the indices mean other colours.
        picks = list(range(1, 224, 14))[:16]
        pixels = bytes(picks[(x // 5 + y // 6 * 3) % 16] for y in range(H) for x in range(W))
        f = self.folder({"s.lmp": lmp_bytes(W, H, pixels)})
        self.lumpix(["convert", "s.lmp", "s.pcx"], f)
        subprocess.run([CONVERT, "s.pcx", "-define", "png:bit-depth=4", "PNG8:im.png"], cwd=f.path,
                       check=True, capture_output=True)
        info = lines(self.lumpix(["info", "im.png"], f).stdout)[0]
        self.assertTrue(info.startswith("im.png: PNG (indexed, 4 bits), 37 x 23,"), info)
        plte = dict(chunks(f.get("im.png")))[b"PLTE"]
        self.assertEqual(len(plte), 48)
        differ = sum(bytes(v >> 2 for v in plte[3 * i:3 * i + 3]) != GAME6[3 * i:3 * i + 3]
                     for i in range(16))
        p = self.lumpix(["convert", "im.png", "out.lmp"], f)
        # Each pixel the game colour nearest its colour: the one it was.
        self.assertEqual([Nearest(GAME6)(*game_colour(v)) for v in picks], picks)
        self.assertEqual(lmp_pixels(f.get("out.lmp")), pixels)
        self.assertEqual(lines(p.stderr), [palette_note("im.png", differ, 16)])
        # Its indices as they are: ImageMagick's, a mess in the game's colours.
        self.lumpix(["convert", "-f", "im.png", "out.lmp", "--keep-indices"], f)
        self.assertEqual(max(lmp_pixels(f.get("out.lmp"))), 15)


class Notes(CommandTest):
    def test_in_the_order_of_the_names_among_failures_whatever_q_and_j(self):
        f = self.folder({"a.pcx": pcx_bytes(W, H, PICTURE, FOREIGN8),
                         "b.pcx": pcx_bytes(W, H, PICTURE, WRITTEN8),
                         "c.pcx": pcx_bytes(W, H, PICTURE, with_entry(WRITTEN8, 40, [0, 0, 0]))})
        names = ["a.pcx", "missing.pcx", "b.pcx", "c.pcx"]
        want = [palette_note("a.pcx", len(colours_kept(FOREIGN8)[1] & set(PICTURE)), USED),
                "lumpix: missing.pcx: No such file or directory",
                palette_note("c.pcx", 1, USED)]
        for args in [["-j", "1"], ["-j", "4", "-q"]]:
            with self.subTest(args=args):
                p = run(["convert", "-t", "lmp", "-d", "out", "-f"] + args + names, f)
                self.assertEqual((p.returncode, lines(p.stderr)), (1, want))
                self.assertEqual(lmp_pixels(f.get("out/b.lmp")), PICTURE)

    def test_without_a_game_palette_the_indices_kept_with_a_note(self):
        f = self.folder({"s.pcx": pcx_bytes(W, H, PICTURE, FOREIGN8)}, with_demo_files=False)
        for args, err in [([], [no_palette_note("s.pcx")]), (["--keep-indices"], [])]:
            with self.subTest(args=args):
                p = self.lumpix(["convert", "-f", "s.pcx", "s.lmp"] + args, f)
                self.assertEqual((lmp_pixels(f.get("s.lmp")), lines(p.stderr)), (PICTURE, err))

    def test_keep_indices_with_fix_is_a_usage_error(self):
        f = self.folder({"s.pcx": pcx_bytes(W, H, PICTURE, FOREIGN8)})
        for args, line in [
                (["convert", "--keep-indices", "--fix", "s.pcx", "s.lmp"],
                 "lumpix: --fix and --keep-indices can't go together: a fix changes the indices"),
                (["convert", "-t", "lmp", "s.pcx", "--fix", "--keep-indices"],
                 "lumpix: --fix and --keep-indices can't go together: a fix changes the indices"),
                (["fix", "--keep-indices", "s.pcx"],
                 "lumpix: --keep-indices is not an option of fix (try --help)")]:
            with self.subTest(args=args):
                before = f.tree()
                p = run(args, f)
                self.assertEqual((p.returncode, lines(p.stderr)), (2, [line]))
                self.assertEqual(f.tree(), before)

    def test_info_counts_the_colours_convert_writes(self):
        f = self.folder({"s.pcx": pcx_bytes(W, H, PICTURE, FOREIGN8)})
        self.lumpix(["convert", "s.pcx", "s.lmp"], f)
        pcx, lmp = lines(self.lumpix(["info", "s.pcx", "s.lmp"], f).stdout)
        self.assertEqual(pcx.split(" entries, ")[1], lmp.split("23, ")[1])

    def test_view_shows_what_convert_writes_its_note_first(self):
        f = self.folder({"s.pcx": pictures()["card.pcx"]})
        w, h = 320, 200
        for args, notes in [([], 1), (["--keep-indices"], 0)]:
            with self.subTest(args=args):
                converted = self.lumpix(["convert", "-f", "s.pcx", "s.lmp"] + args, f)
                p, shots = dumped(f, ["s.pcx"] + args)
                self.assertEqual((p.returncode, p.stderr), (0, converted.stderr))
                self.assertEqual(len(lines(p.stderr)), notes)
                self.assertEqual(shots, [ppm_bytes(w, h, expected_screen(lmp_pixels(f.get("s.lmp")), GAME6))])


if __name__ == "__main__":
    unittest.main()
