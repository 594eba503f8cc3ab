"""Files and archive members known by their content first, their name second:
a PNG saved as gfx/c.lmp in a PAK is listed with its size and read as the PNG
it is, a loose file whose extension lies is read by its content with one
note, and a format lumpix only reads, or doesn't read as a picture at all, is
refused with one line that names it."""

import unittest

from archives import pak_bytes, wad_bytes
from command_line import CommandTest, lines, pattern
from harness import GAME8, lmp_bytes, pcx_bytes
from png_files import png_bytes

SPRITE = pattern(5, 3, 4)
# Indexed, in the game's colours: read exactly as the .lmp of its indices.
PNG = png_bytes(5, 3, 3, list(SPRITE), plte=GAME8)
LMP = lmp_bytes(5, 3, SPRITE)
PCX = pcx_bytes(5, 3, SPRITE, GAME8)
PAK = pak_bytes([("gfx/c.lmp", PNG), ("gfx/d.png", PNG), ("gfx/e.pcx", LMP)])


def note(name, content, named):
    return "lumpix: %s: %s by its content, read as one (its name says %s)" % (name, content, named)


class ByContent(CommandTest):
    def test_members_are_listed_by_their_content_with_their_size(self):
        p = self.lumpix(["list", "a.pak"], self.folder({"a.pak": PAK}))
        self.assertEqual((lines(p.stdout), p.stderr), ([
            "a.pak:gfx/c.lmp: picture, %d bytes, 5 x 3" % len(PNG),
            "a.pak:gfx/d.png: picture, %d bytes, 5 x 3" % len(PNG),
            "a.pak:gfx/e.pcx: picture, %d bytes, 5 x 3" % len(LMP),
        ], b""))

    # name, its bytes, the note its reading gives (None: none)
    CASES = [
        ("a.pak:gfx/c.lmp", None, note("a.pak:gfx/c.lmp", "a PNG", "a picture lump")),
        ("a.pak:gfx/d.png", None, None),
        ("a.pak:gfx/e.pcx", None, note("a.pak:gfx/e.pcx", "a picture lump", "a PCX")),
        ("x.pcx", PNG, note("x.pcx", "a PNG", "a PCX")),
        ("y.png", LMP, note("y.png", "a picture lump", "a PNG")),
        ("z.lmp", PCX, note("z.lmp", "a PCX", "a picture lump")),
        ("w.lmp", LMP, None),
    ]

    def test_each_is_read_by_its_content_with_one_note_where_its_name_lies(self):
        f = self.folder({"a.pak": PAK, "sprite.lmp": LMP})
        for name, data, said in self.CASES:
            with self.subTest(name=name):
                if data is not None:
                    f.put(name, data)
                p = self.lumpix(["convert", "-f", name, "out.lmp"], f)
                self.assertEqual((p.stdout, lines(p.stderr)), (b"", [said] if said else []))
                self.assertEqual(f.get("out.lmp"), LMP)
                p = self.lumpix(["info", name], f)
                self.assertEqual(lines(p.stderr), [said] if said else [])
                self.assertIn(", 5 x 3, ", p.stdout.decode())

    def test_a_pattern_converts_a_png_saved_as_lmp(self):
        f = self.folder({"a.pak": PAK})
        p = self.lumpix(["convert", "-t", "pcx", "-d", "out", "a.pak:gfx/*"], f)
        self.assertEqual(lines(p.stderr), [note("a.pak:gfx/c.lmp", "a PNG", "a picture lump"),
                                           note("a.pak:gfx/e.pcx", "a picture lump", "a PCX")])
        f.put("c.png", PNG)
        self.lumpix(["convert", "c.png", "c.pcx"], f)
        for member in ["c", "d", "e"]:
            self.assertEqual(f.get("out/gfx/%s.pcx" % member), f.get("c.pcx"), member)


class Refused(CommandTest):
    WRITES = "(lumpix writes .lmp, .pcx, .png)"

    def test_a_format_lumpix_only_reads_is_no_output(self):
        f = self.folder({"s.lmp": LMP})
        for fmt, what in [("font", "the console font"), ("miptex", "a wall texture"),
                          ("pak", "a PAK archive"), (".wad", "a WAD2 archive")]:
            with self.subTest(fmt=fmt):
                p = self.lumpix(["convert", "-t", fmt, "s.lmp"], f, status=2)
                self.assertEqual((p.stdout, lines(p.stderr)),
                                 (b"", ["lumpix: -t %s: %s is read, never written %s" % (fmt, what, self.WRITES)]))
        for out in ["out.pak", "out.wad", "out.bmp"]:
            with self.subTest(out=out):
                p = self.lumpix(["convert", "s.lmp", out], f, status=2)
                self.assertEqual(lines(p.stderr),
                                 ["lumpix: %s: not a format lumpix writes (.lmp, .pcx, .png)" % out])
        self.assertEqual(sorted(f.tree()), sorted(self.folder().tree()) + ["s.lmp"])

    def test_an_archive_given_as_a_picture_is_refused_by_its_format(self):
        wad = wad_bytes([("sb", 0x42, LMP)])
        f = self.folder({"a.pak": PAK, "a.wad": wad, "wad.png": wad})
        for name, what in [("a.pak", "a PAK archive"), ("a.wad", "a WAD2 archive"),
                           ("wad.png", "a WAD2 archive")]:
            with self.subTest(name=name):
                p = self.lumpix(["convert", name, "out.lmp"], f, status=1)
                self.assertEqual(lines(p.stderr), [
                    "lumpix: %s: %s, not a picture (name one of its members, %s:NAME)" % (name, what, name)])
        # A name of no format is none, whatever it holds: header.dat is a PCX header.
        for name, data in [("b.dat", b"nothing"), ("c.dat", PNG), ("header.dat", None)]:
            with self.subTest(name=name):
                if data is not None:
                    f.put(name, data)
                p = self.lumpix(["info", name], f, status=1)
                self.assertEqual(lines(p.stderr), ["lumpix: %s: not a picture lumpix knows (.lmp, .pcx, .png, .wal)" % name])

    def test_an_input_that_fails_anyway_asks_for_no_palette(self):
        f = self.folder({"a.pak": PAK}, with_demo_files=False)
        for name, line in [("a.pak:gfx/no.pcx", "no member of that name in the archive"),
                           ("a.pak:pics/*", "no member of the archive matches")]:
            with self.subTest(name=name):
                p = self.lumpix(["info", name], f, status=1)
                self.assertEqual(lines(p.stderr), ["lumpix: %s: %s" % (name, line)])


if __name__ == "__main__":
    unittest.main()
