"""The command line's options wherever they stand, its palette and template
found or given, its exact info lines, and every line and status of a command
line that can't be done."""

import os
import unittest

from command_line import CommandTest, lines, pattern, run
from harness import FOREIGN8, GAME6, GAME8, WRITTEN8, built_in_header, lmp_bytes, pcx_bytes, word
from png_files import Nearest

SPRITE = pattern(37, 23)


class Palettes(CommandTest):
    # (files in the folder, arguments before the names, the palette a PCX written carries)
    CASES = [
        ({"quakepal.pal": GAME6}, [], WRITTEN8),
        ({"palette.lmp": GAME8}, [], GAME8),
        ({"gfx/palette.lmp": GAME8}, [], GAME8),
        ({"quakepal.pal": GAME6, "palette.lmp": GAME8}, [], WRITTEN8),
        ({"palette.lmp": GAME8, "gfx/palette.lmp": GAME6}, [], GAME8),
        ({"quakepal.pal": GAME6, "mine.pal": GAME8}, ["-p", "mine.pal"], GAME8),
        ({"mine.pal": GAME6}, ["--palette=mine.pal", "--levels", "6"], WRITTEN8),
        ({"mine.pal": GAME6}, ["-pmine.pal", "--levels=8"], GAME6),
    ]

    def test_the_palette_found_or_given_is_the_one_written(self):
        for files, args, written in self.CASES:
            with self.subTest(files=list(files), args=args):
                f = self.folder({"s.lmp": lmp_bytes(37, 23, SPRITE)}, with_demo_files=False)
                os.makedirs(os.path.join(f.path, "gfx"))
                for name, data in files.items():
                    f.put(name, data)
                self.lumpix(["convert", "s.lmp", "s.pcx"] + args, f)
                self.assertEqual(f.get("s.pcx")[-768:], written)

    def test_the_fix_against_8bit_levels_takes_them_as_they_are(self):
        f = self.folder({"palette.lmp": GAME8, "a.pcx": pcx_bytes(37, 23, SPRITE, FOREIGN8)},
                        with_demo_files=False)
        for args, limit in [(["-t", "lmp"], 256), (["-t", "lmp", "-b", "-f"], 224)]:
            self.lumpix(["convert", "--fix", "a.pcx"] + args, f)
            # 8-bit levels taken as numbers 0-255, the lowest index on a tie
            nearest = Nearest(GAME8, six_bit=False, limit=limit)
            self.assertEqual(f.get("a.lmp"), lmp_bytes(37, 23, bytes(nearest(*FOREIGN8[3 * v:3 * v + 3])
                                                                     for v in SPRITE)))

    def test_without_header_dat_the_built_in_header(self):
        f = self.folder({"quakepal.pal": GAME6, "s.lmp": lmp_bytes(37, 23, SPRITE),
                         "h.bin": bytes(range(130))}, with_demo_files=False)
        self.lumpix(["convert", "s.lmp", "s.pcx"], f)
        self.assertEqual(f.get("s.pcx")[:128], built_in_header(37, 23))
        self.lumpix(["convert", "s.lmp", "h.pcx", "--header", "h.bin"], f)
        want = bytearray(range(128))
        want[8:12], want[66:68] = word(36) + word(22), word(37)
        self.assertEqual(f.get("h.pcx")[:128], bytes(want))


class Info(CommandTest):
    def test_one_line_a_picture(self):
        pixels = bytes([0, 224, 254, 255, 255, 1, 1, 0])
        two_planes = bytearray(pcx_bytes(4, 2, pixels, WRITTEN8))
        two_planes[65] = 2
        off = sum((FOREIGN8[3 * i:3 * i + 3] != bytes(v << 2 for v in GAME6[3 * i:3 * i + 3]))
                  and bytes(v >> 2 for v in FOREIGN8[3 * i:3 * i + 3]) != GAME6[3 * i:3 * i + 3]
                  for i in range(256))
        f = self.folder({"a b.lmp": lmp_bytes(4, 2, pixels), "game.pcx": pcx_bytes(4, 2, pixels, WRITTEN8),
                         "other.pcx": pcx_bytes(4, 2, b"\x01" * 8, FOREIGN8),
                         "short.pcx": pcx_bytes(4, 2, pixels, WRITTEN8)[:200],
                         "odd.pcx": bytes(two_planes), "huge.lmp": lmp_bytes(9000, 2, b""),
                         "card.gif": b"", "empty.lmp": lmp_bytes(0, 0, b"")})
        os.makedirs(os.path.join(f.path, "dir.lmp"))
        p = run(["info", "a b.lmp", "game.pcx", "other.pcx", "short.pcx", "odd.pcx", "huge.lmp",
                 "empty.lmp", "card.gif", "dir.lmp", "gone.lmp"], f)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(lines(p.stdout), [
            "a b.lmp: LMP, 4 x 2, 5 colours, 2 Full Bright pixels, 2 pixels of colour 255",
            "game.pcx: PCX (8 bits, 1 plane), 4 x 2, the game's palette, 5 colours, "
            "2 Full Bright pixels, 2 pixels of colour 255",
            "other.pcx: PCX (8 bits, 1 plane), 4 x 2, its palette differs from the game's in %d entries, "
            "1 colour, 0 Full Bright pixels, 0 pixels of colour 255" % off,
            "short.pcx: PCX (8 bits, 1 plane), 4 x 2, no palette, 5 colours, 2 Full Bright pixels, "
            "2 pixels of colour 255",
            "odd.pcx: PCX (8 bits, 2 planes), 4 x 2, not a kind lumpix reads: its colours are not "
            "counted",
            "huge.lmp: LMP, 9000 x 2, too large to count its colours (the limit is 8192 a side)",
            "empty.lmp: LMP, 0 x 0, 0 colours, 0 Full Bright pixels, 0 pixels of colour 255",
        ])
        self.assertEqual(lines(p.stderr), [
            "lumpix: card.gif: not a picture lumpix knows (.lmp, .pcx, .png, .wal)",
            "lumpix: dir.lmp: is a folder (name its pictures, or use dir.lmp/*)",
            "lumpix: gone.lmp: No such file or directory",
        ])


    def test_a_name_can_neither_end_its_line_nor_drive_the_terminal(self):
        f = self.folder({"a\nb\x1b[2J.lmp": lmp_bytes(1, 1, b"\x05")})
        p = run(["info", "a\nb\x1b[2J.lmp", "gone\x07.lmp"], f)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(lines(p.stdout), [
            "a\\x0Ab\\x1B[2J.lmp: LMP, 1 x 1, 1 colour, 0 Full Bright pixels, 0 pixels of colour 255"])
        self.assertEqual(lines(p.stderr), ["lumpix: gone\\x07.lmp: No such file or directory"])


class Placement(CommandTest):
    """Options before, between and after the names; -- ends them."""

    def test_options_anywhere_after_the_command(self):
        # (arguments after convert, where the outputs go, the one line about a picture)
        for args, at, line in [
                (["-t", "lmp", "-d", "out", "a.pcx", "./-b.pcx"], "out/", None),
                (["a.pcx", "-j4", "--to=lmp", "--", "-b.pcx", "-d"], "",
                 "lumpix: -d: not a picture lumpix knows (.lmp, .pcx, .png, .wal)"),
                (["-j", "4", "a.pcx", "--dir", "out", "-qt", "lmp", "./-b.pcx"], "out/", None),
                (["--jobs=4", "a.pcx", "-fqj", "2", "-dout", "-t.lmp", "--", "-b.pcx"], "out/", None)]:
            with self.subTest(args=args):
                f = self.folder({"a.pcx": pcx_bytes(37, 23, SPRITE, WRITTEN8),
                                 "-b.pcx": pcx_bytes(37, 23, SPRITE, WRITTEN8), "-d": b""})
                p = run(["convert"] + args, f)
                self.assertEqual((p.returncode, lines(p.stderr)), (1, [line]) if line else (0, []))
                for name in ["a.lmp", "-b.lmp"]:
                    self.assertEqual(f.get(at + name), lmp_bytes(37, 23, SPRITE))


class Writing(CommandTest):
    def test_fix_keeps_the_old_file_once_unless_told(self):
        old = pcx_bytes(37, 23, SPRITE, FOREIGN8)
        f = self.folder({"a b.pcx": old, "c.lmp": lmp_bytes(2, 1, b"\x01\x02")})
        self.lumpix(["fix", "a b.pcx"], f)
        fixed = f.get("a b.pcx")
        self.assertEqual(f.get("a b.pcx.bak"), old)
        p = self.lumpix(["fix", "a b.pcx", "c.lmp"], f, status=1)
        self.assertEqual(lines(p.stderr), [
            "lumpix: a b.pcx.bak: already exists (use -f to replace it, or --no-backup)",
            "lumpix: c.lmp: a .lmp has no palette of its own to fix (use convert --fix)"])
        self.assertEqual((f.get("a b.pcx"), f.get("a b.pcx.bak")), (fixed, old))
        self.lumpix(["fix", "-f", "a b.pcx"], f)
        self.assertEqual(f.get("a b.pcx.bak"), fixed)
        self.lumpix(["fix", "--no-backup", "a b.pcx", "-o", "new.pcx"], f)
        self.lumpix(["fix", "--no-backup", "a b.pcx"], f)
        self.assertEqual((f.get("a b.pcx.bak"), f.get("new.pcx")), (fixed, f.get("a b.pcx")))
        p = self.lumpix(["fix", "a b.pcx", "-o", "new.pcx"], f, status=1)
        self.assertEqual(lines(p.stderr), ["lumpix: new.pcx: already exists (use -f to replace it)"])


class UsageErrors(CommandTest):
    CASES = [
        (["frob"], "lumpix: unknown argument 'frob' (try --help)"),
        (["convert"], "lumpix: convert needs IN OUT, or -t FMT IN... (try --help)"),
        (["convert", "a.lmp"], "lumpix: convert needs IN OUT, or -t FMT IN... (try --help)"),
        (["convert", "a.lmp", "b.pcx", "c.pcx"], "lumpix: convert needs IN OUT, or -t FMT IN... (try --help)"),
        (["convert", "a.lmp", "b.pcx", "-d", "x"], "lumpix: convert -d DIR goes with -t FMT (try --help)"),
        (["convert", "-t", "lmp"], "lumpix: convert -t FMT needs at least one picture (try --help)"),
        (["convert", "-t", "gif", "a.lmp"], "lumpix: -t gif: not a format lumpix writes (.lmp, .pcx, .png)"),
        (["convert", "a.lmp", "b.gif"], "lumpix: b.gif: not a format lumpix writes (.lmp, .pcx, .png)"),
        (["convert", "a.lmp", "b.pcx", "-x"], "lumpix: unknown option '-x' (try --help)"),
        (["convert", "a.lmp", "b.pcx", "--frob"], "lumpix: unknown option '--frob' (try --help)"),
        (["convert", "a.lmp", "b.pcx", "-o", "c"], "lumpix: -o is not an option of convert (try --help)"),
        (["info", "a.lmp", "--fix"], "lumpix: --fix is not an option of info (try --help)"),
        (["info", "a.lmp", "-j"], "lumpix: -j needs a value (try --help)"),
        (["info", "a.lmp", "-j", "0"], "lumpix: '0' is not a value of -j: a whole number from 1 to 1024"),
        (["info", "a.lmp", "--jobs=many"], "lumpix: 'many' is not a value of --jobs: a whole number from 1 to 1024"),
        (["info", "a.lmp", "--levels", "7"], "lumpix: '7' is not a value of --levels: 6 or 8"),
        (["info", "a.lmp", "--quiet=yes"], "lumpix: --quiet takes no value"),
        (["info"], "lumpix: info needs at least one picture (try --help)"),
        (["fix"], "lumpix: fix needs at least one PCX (try --help)"),
        (["fix", "a.pcx", "b.pcx", "-o", "c.pcx"], "lumpix: fix -o OUT takes one picture (try --help)"),
        (["view"], "lumpix: view needs at least one picture (try --help)"),
        (["fix", "a.pcx", "-p", "none.pal"], "lumpix: none.pal: can't be opened as a palette (give -p FILE)"),
        (["fix", "a.pcx", "-p", "a.lmp"], "lumpix: a.lmp: a picture lump of 2 x 1, not a palette"),
        (["fix", "a.pcx", "--header", "a.lmp"], "lumpix: a.lmp: shorter than 128 bytes, not a PCX header"),
        (["fix", "a.pcx", "--header", "no.dat"],
         "lumpix: no.dat: can't be opened as a PCX header (give --header FILE)"),
    ]
    NO_PALETTE = ("lumpix: no palette: give the game's palette with -p FILE (no quakepal.pal, "
                  "palette.lmp or gfx/palette.lmp here)")

    def test_one_line_status_2_and_nothing_done(self):
        f = self.folder({"a.lmp": lmp_bytes(2, 1, b"\x01\x02"), "a.pcx": pcx_bytes(2, 1, b"\x01\x02", FOREIGN8)})
        before = f.snapshot()
        for args, line in self.CASES:
            with self.subTest(args=args):
                p = run(args, f)
                self.assertEqual((p.returncode, p.stdout, lines(p.stderr)), (2, b"", [line]))
                self.assertEqual(f.snapshot(), before)

    def test_no_palette_only_where_one_is_needed(self):
        f = self.folder({"a.lmp": lmp_bytes(2, 1, b"\x01\x02"), "a.pcx": pcx_bytes(2, 1, b"\x01\x02", FOREIGN8)},
                        with_demo_files=False)
        for args in [["convert", "a.lmp", "b.pcx"], ["convert", "--fix", "a.pcx", "b.lmp"],
                     ["fix", "a.pcx"], ["info", "a.pcx"], ["view", "a.lmp"]]:
            with self.subTest(args=args):
                p = run(args, f)
                self.assertEqual((p.returncode, lines(p.stderr)), (2, [self.NO_PALETTE]))
        self.lumpix(["convert", "a.pcx", "b.lmp"], f)
        self.lumpix(["info", "a.lmp", "b.lmp"], f)

    def test_help_for_a_command(self):
        # The command's own usage and options, none of another's.
        p = self.lumpix(["fix", "--help"], self.folder())
        self.assertTrue(p.stdout.startswith(b"usage: lumpix fix FILE..."), p.stdout)
        self.assertIn(b"--no-backup", p.stdout)
        self.assertNotIn(b"convert -t FMT IN...", p.stdout)
        self.assertNotIn(b"--to", p.stdout)


if __name__ == "__main__":
    unittest.main()
