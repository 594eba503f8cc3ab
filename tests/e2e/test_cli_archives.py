"""Pictures straight out of PAK and WAD2 archives: list, info, view and
convert of ARCHIVE:NAME and ARCHIVE:PATTERN give what the same pictures give
as loose files, the palette inside an archive is the loose palette, and bad
archives fail one line each with the rest done and nothing written outside
the output folder. Archives are only ever read."""

import os
import resource
import struct
import unittest

from archives import MIPTEX, PALETTE, QPIC, miptex_bytes, pak_bytes, pak_entry, wad_bytes, wad_entry, with_long
from command_line import CommandTest, dumped, entries_used, lines, palette_note, pattern, run
from harness import FOREIGN8, GAME6, GAME8, LUMPIX, changed, lmp_bytes, pcx_bytes, raw_pcx

try:
    from PIL import Image
except ImportError:  # only Debian's /usr/bin/python3 has it
    Image = None

CARD, SPRITE, LOGO, BRICK = pattern(64, 40, 3), pattern(37, 23), pattern(50, 30, 9), pattern(32, 16, 5)
FONT = bytes((x // 8 * 16 + y // 8 + x % 3) % 256 for y in range(128) for x in range(128))

# The pictures as loose files, and where each lives in an archive.
LOOSE = {
    "conback.lmp": lmp_bytes(64, 40, CARD),
    "sprite.lmp": lmp_bytes(37, 23, SPRITE),
    "logo.pcx": pcx_bytes(50, 30, LOGO, FOREIGN8),
    "conchars.lmp": lmp_bytes(128, 128, FONT),
    "brick.lmp": lmp_bytes(32, 16, BRICK),
}
MEMBERS = {  # member: its loose file
    "pak0.pak:gfx/conback.lmp": "conback.lmp",
    "pak0.pak:gfx/sprite.lmp": "sprite.lmp",
    "pak0.pak:pics/logo.pcx": "logo.pcx",
    "gfx.wad:CONCHARS": "conchars.lmp",
    "gfx.wad:sb_armor1": "sprite.lmp",
    "gfx.wad:brick1_2": "brick.lmp",
}
PAK = pak_bytes([("gfx/conback.lmp", LOOSE["conback.lmp"]), ("gfx/sprite.lmp", LOOSE["sprite.lmp"]),
                 ("gfx/palette.lmp", GAME6), ("pics/logo.pcx", LOOSE["logo.pcx"]),
                 ("progs.dat", bytes(range(100)))])
# The font's type says nothing: it is known by its name and size.
WAD = wad_bytes([("CONCHARS", MIPTEX, FONT), ("sb_armor1", QPIC, LOOSE["sprite.lmp"]),
                 ("palette", PALETTE, GAME8), ("brick1_2", MIPTEX, miptex_bytes("brick1_2", 32, 16, BRICK)),
                 ("sound", 0x43, b"noise")])
ARCHIVES = {"pak0.pak": PAK, "gfx.wad": WAD}
PASSED_OVER = ["lumpix: pak0.pak:gfx/palette.lmp: a palette, not a picture: passed over",
               "lumpix: gfx.wad:palette: a palette, not a picture: passed over",
               "lumpix: gfx.wad:sound: not a picture (listed as other): passed over"]
EVERY_PICTURE = ["pak0.pak:gfx/*", "pak0.pak:pics/*", "gfx.wad:*"]
# The PCX is in a foreign palette: its colours are matched, with a note.
LOGO_NOTE = palette_note("%s", *entries_used(LOGO, FOREIGN8))

class ArchiveTest(CommandTest):
    def game(self, extra=None):
        """A folder with the archives, the loose pictures and the game's palette."""
        return self.folder({**ARCHIVES, **LOOSE, **(extra or {})})


class Listing(ArchiveTest):
    def test_one_line_a_member(self):
        p = self.lumpix(["list", "pak0.pak", "gfx.wad"], self.game())
        self.assertEqual(lines(p.stdout), [
            "pak0.pak:gfx/conback.lmp: picture, 2568 bytes, 64 x 40",
            "pak0.pak:gfx/sprite.lmp: picture, 859 bytes, 37 x 23",
            "pak0.pak:gfx/palette.lmp: palette, 768 bytes",
            "pak0.pak:pics/logo.pcx: picture, %d bytes, 50 x 30" % len(LOOSE["logo.pcx"]),
            "pak0.pak:progs.dat: other, 100 bytes",
            "gfx.wad:CONCHARS: picture, 16384 bytes, 128 x 128",
            "gfx.wad:sb_armor1: picture, 859 bytes, 37 x 23",
            "gfx.wad:palette: palette, 768 bytes",
            "gfx.wad:brick1_2: texture, 720 bytes, 32 x 16",
            "gfx.wad:sound: other, 5 bytes",
        ])
        self.assertEqual(p.stderr, b"")

    def test_info_of_a_member_is_that_of_its_loose_file(self):
        f = self.game()
        for member, loose in MEMBERS.items():
            with self.subTest(member=member):
                want = lines(self.lumpix(["info", loose], f).stdout)[0].split(": ", 1)[1]
                if member.endswith("CONCHARS"):
                    want = want.replace("LMP", "console font")
                if member.endswith("brick1_2"):
                    want = want.replace("LMP", "wall texture")
                p = self.lumpix(["info", member], f)
                self.assertEqual((lines(p.stdout), p.stderr), ([member + ": " + want], b""))


class Converting(ArchiveTest):
    def test_every_picture_of_both_archives_as_its_loose_file_converts(self):
        f = self.game()
        for fmt in ["lmp", "pcx", "png"]:
            with self.subTest(fmt=fmt):
                self.lumpix(["convert", "-t", fmt, "-d", "loose-" + fmt] + list(LOOSE), f)
                p = self.lumpix(["convert", "-t", fmt, "-d", "out-" + fmt, "-j", "4"] + EVERY_PICTURE, f)
                self.assertEqual((p.stdout, lines(p.stderr)),
                                 (b"", PASSED_OVER + [LOGO_NOTE % "pak0.pak:pics/logo.pcx"]))
                got = {n: d for n, d in f.tree().items() if n.startswith("out-" + fmt + "/")}
                want = {}
                for member, loose in MEMBERS.items():
                    inside = member.split(":")[1]
                    name = "out-%s/%s.%s" % (fmt, inside.rsplit(".", 1)[0], fmt)
                    want[name] = f.get("loose-%s/%s.%s" % (fmt, loose[:-4], fmt))
                self.assertEqual((changed(got, want), len(got)), ([], len(MEMBERS)))

    def test_one_member_to_one_file_as_named(self):
        f = self.game()
        for member, loose in MEMBERS.items():
            for out in ["one.lmp", "one.pcx"]:
                with self.subTest(member=member, out=out):
                    self.lumpix(["convert", "-f", loose, "loose-" + out], f)
                    self.lumpix(["convert", "-f", member, out], f)
                    self.assertEqual(f.get(out), f.get("loose-" + out))
        self.lumpix(["fix", "logo.pcx", "-o", "loose.pcx"], f)
        self.lumpix(["fix", "pak0.pak:pics/logo.pcx", "-o", "fixed.pcx"], f)
        self.assertEqual(f.get("fixed.pcx"), f.get("loose.pcx"))
        for name, data in ARCHIVES.items():
            self.assertEqual(f.get(name), data)

    def test_without_a_folder_beside_the_archive_with_its_folders(self):
        f = self.game()
        os.makedirs(os.path.join(f.path, "id1"))
        f.put("id1/pak0.pak", PAK)
        self.lumpix(["convert", "-t", "lmp", "id1/pak0.pak:gfx/s*"], f)
        self.assertEqual(f.get("id1/gfx/sprite.lmp"), LOOSE["sprite.lmp"])

    def test_the_palette_inside_an_archive_is_the_loose_palette(self):
        f = self.game({"six.pal": GAME6, "eight.pal": GAME8})
        for inside, loose in [("pak0.pak:gfx/palette.lmp", "six.pal"), ("gfx.wad:PALETTE", "eight.pal")]:
            for args in [["convert", "sprite.lmp", "%s.pcx"], ["convert", "--fix", "logo.pcx", "%s.lmp"],
                         ["fix", "logo.pcx", "-o", "%s.pcx"]]:
                with self.subTest(palette=inside, args=args):
                    self.lumpix([a.replace("%s", "loose") for a in args] + ["-f", "-p", loose], f)
                    self.lumpix([a.replace("%s", "inside") for a in args] + ["-f", "-p", inside], f)
                    out = args[-1]
                    self.assertEqual(f.get(out % "inside"), f.get(out % "loose"))

    def test_the_same_files_whatever_the_threads(self):
        f = self.game()
        for jobs in ["1", "8"]:
            self.lumpix(["convert", "-t", "pcx", "-j", jobs, "-d", "out" + jobs] + EVERY_PICTURE, f)
        files = f.tree()
        ones = {n[5:]: d for n, d in files.items() if n.startswith("out1/")}
        eights = {n[5:]: d for n, d in files.items() if n.startswith("out8/")}
        self.assertEqual((changed(ones, eights), len(ones)), ([], len(MEMBERS)))

    def test_view_shows_a_member_as_its_loose_file(self):
        f = self.game()
        for member, loose in [("gfx.wad:sb_armor1", "sprite.lmp"), ("pak0.pak:pics/logo.pcx", "logo.pcx")]:
            with self.subTest(member=member):
                p, shots = dumped(f, [member])
                alone, loose_shots = dumped(f, [loose])
                self.assertEqual((p.returncode, p.stderr), (0, alone.stderr.replace(loose.encode(),
                                                                                     member.encode())))
                self.assertEqual(shots, loose_shots)


@unittest.skipIf(Image is None, "Pillow is not installed for this python")
class PngMembers(ArchiveTest):
    def test_a_png_member_reads_as_its_loose_file(self):
        im = Image.frombytes("P", (37, 23), SPRITE)
        im.putpalette(FOREIGN8)
        f = self.game()
        im.save(os.path.join(f.path, "shot.png"))
        f.put("png.pak", pak_bytes([("pics/shot.png", f.get("shot.png"))]))
        self.lumpix(["convert", "shot.png", "loose.lmp"], f)
        self.lumpix(["convert", "png.pak:pics/shot.png", "inside.lmp"], f)
        self.assertEqual(f.get("inside.lmp"), f.get("loose.lmp"))


class Names(ArchiveTest):
    # arguments, status, standard output, standard error
    CASES = [
        (["info", "gfx.wad:SB_Armor1"], 0, ["gfx.wad:SB_Armor1: LMP, 37 x 23"], []),
        (["info", "gfx.wad:s?_*"], 0, ["gfx.wad:sb_armor1: LMP, 37 x 23"], []),
        (["info", "a:b.lmp"], 0, ["a:b.lmp: LMP, 37 x 23"], []),
        (["info", "pak0.pak:GFX/SPRITE.LMP"], 1, [],
         ["lumpix: pak0.pak:GFX/SPRITE.LMP: no member of that name in the archive"]),
        (["info", "pak0.pak:gfx/palette.lmp"], 1, [],
         ["lumpix: pak0.pak:gfx/palette.lmp: a palette, not a picture"]),
        (["info", "pak0.pak:progs.dat"], 1, [], ["lumpix: pak0.pak:progs.dat: not a picture (listed as other)"]),
        (["info", "pak0.pak:*.lmp"], 1, [], ["lumpix: pak0.pak:*.lmp: no member of the archive matches (try 'pak0.pak:**.lmp')"]),
        (["info", "pak0.pak:*"], 1, [],
         ["lumpix: pak0.pak:progs.dat: not a picture (listed as other): passed over",
          "lumpix: pak0.pak:*: matches 1 member, none of them a picture (try 'pak0.pak:**')"]),
        (["info", "sprite.lmp:x"], 1, [], ["lumpix: sprite.lmp:x: not an archive lumpix reads (a PAK, WAD, map, model or sprite)"]),
        (["info", "gone.pak:x.lmp"], 1, [], ["lumpix: gone.pak:x.lmp: No such file or directory"]),
        (["list", "sprite.lmp", "gone.pak"], 1, [],
         ["lumpix: sprite.lmp: not an archive lumpix reads (a PAK, WAD, map, model or sprite)",
          "lumpix: gone.pak: No such file or directory"]),
        (["fix", "pak0.pak:pics/logo.pcx"], 1, [],
         ["lumpix: pak0.pak:pics/logo.pcx: inside an archive, which lumpix never writes into (give -o OUT)"]),
        (["convert", "-t", "pcx", "-d", ".", "pics.pcx:pics.lmp"], 1, [],
         ["lumpix: ./pics.pcx: is an archive this run reads, which lumpix never writes into: not written"]),
        (["convert", "gfx.wad:*", "x.pcx"], 2, [],
         PASSED_OVER[1:] + ["lumpix: convert IN OUT takes one picture, not a pattern of 3 (try --help)"]),
        (["convert", "-p", "pak0.pak:gfx/p*", "sprite.lmp", "x.pcx"], 2, [],
         ["lumpix: pak0.pak:gfx/p*: a pattern, where one member is wanted (give -p FILE)"]),
        (["convert", "-p", "gfx.wad:palette.lmp", "sprite.lmp", "x.pcx"], 2, [],
         ["lumpix: gfx.wad:palette.lmp: no member of that name in the archive (give -p FILE)"]),
        (["convert", "-p", "gone.pak:palette.lmp", "sprite.lmp", "x.pcx"], 2, [],
         ["lumpix: gone.pak:palette.lmp: can't be opened as a palette (give -p FILE)"]),
        (["convert", "--header", "pak0.pak:progs.dat", "sprite.lmp", "x.pcx"], 2, [],
         ["lumpix: pak0.pak:progs.dat: shorter than 128 bytes, not a PCX header"]),
        (["list"], 2, [], ["lumpix: list needs at least one archive (try --help)"]),
        (["list", "-q", "pak0.pak"], 2, [], ["lumpix: -q is not an option of list (try --help)"]),
    ]

    def test_what_each_name_gives(self):
        f = self.game({"a:b.lmp": LOOSE["sprite.lmp"],
                       "pics.pcx": pak_bytes([("pics.lmp", LOOSE["sprite.lmp"])])})
        before = f.tree()
        for args, status, out, err in self.CASES:
            with self.subTest(args=args):
                p = run(args, f)
                # Only the start of info's lines: the rest is the loose file's, tested above.
                got = [l[:len(w)] for l, w in zip(lines(p.stdout), out)] + lines(p.stdout)[len(out):]
                self.assertEqual((p.returncode, got, lines(p.stderr)), (status, out, err))
                self.assertEqual(changed(f.tree(), before), [])


def three(a="a.lmp", b="b.lmp", c="c.lmp"):
    return pak_bytes([(a, lmp_bytes(2, 2, b"\1\2\3\4")), (b, LOOSE["sprite.lmp"]), (c, lmp_bytes(3, 1, b"\5\6\7"))])


def three_lumps(a="a", b="b", c="c"):
    return wad_bytes([(a, QPIC, lmp_bytes(2, 2, b"\1\2\3\4")), (b, QPIC, LOOSE["sprite.lmp"]),
                      (c, QPIC, lmp_bytes(3, 1, b"\5\6\7"))])


PAK3, WAD3 = three(), three_lumps()
SIZE3, WSIZE3 = len(PAK3), len(WAD3)
A, B, C, D = "a.lmp", "b.lmp", "c.lmp", "d.lmp"
# A fourth member after the three, so that two can be marked without most being bad.
PAK4 = pak_bytes([(A, lmp_bytes(2, 2, b"\1\2\3\4")), (B, LOOSE["sprite.lmp"]), (C, lmp_bytes(3, 1, b"\5\6\7")),
                  (D, lmp_bytes(1, 1, b"\10"))])
SHORT_LUMP = wad_bytes([("a", QPIC, lmp_bytes(2, 2, b"\1\2\3\4")), ("p", QPIC, b"\2\0\0\0"),
                        ("c", QPIC, lmp_bytes(3, 1, b"\5\6\7"))])


class BadArchives(ArchiveTest):
    """Each bad directory, read by `convert -t lmp ARGS -d out`: one line each,
    status 1, the good members written and nothing else anywhere."""

    # what, the archive's bytes (given the folder), arguments after bad.pak: or
    # bad.wad:, the lines, the members written to out/
    CASES = [
        ("an offset outside the file", lambda d: with_long(PAK3, pak_entry(PAK3, 0) + 56, 1 << 20), ["*"],
         ["bad.pak:a.lmp: its 12 bytes at offset 1048576 lie outside the file (%d bytes)" % SIZE3], [B, C]),
        ("a size outside the file", lambda d: with_long(PAK3, pak_entry(PAK3, 1) + 60, 1 << 30), ["*"],
         ["bad.pak:b.lmp: its 1073741824 bytes at offset 24 lie outside the file (%d bytes)" % SIZE3], [A, C]),
        ("a negative offset", lambda d: with_long(PAK3, pak_entry(PAK3, 2) + 56, -5), ["*"],
         ["bad.pak:c.lmp: a negative offset (-5)"], [A, B]),
        ("a directory larger than the file", lambda d: with_long(PAK3, 8, 64 * 1000), ["*", "b.lmp"],
         ["bad.pak:*: a directory of 64000 bytes, larger than the file (%d bytes)" % SIZE3,
          "bad.pak:b.lmp: a directory of 64000 bytes, larger than the file (%d bytes)" % SIZE3], []),
        ("a negative directory length", lambda d: with_long(PAK3, 8, -64), ["*"],
         ["bad.pak:*: a negative directory length (-64)"], []),
        ("overlapping members", lambda d: with_long(PAK4, pak_entry(PAK4, 1) + 56, 16), ["*"],
         ["bad.pak:a.lmp: its bytes overlap those of b.lmp", "bad.pak:b.lmp: its bytes overlap those of a.lmp"],
         [C, D]),
        ("most members overlapping", lambda d: with_long(PAK3, pak_entry(PAK3, 1) + 56, 16), ["*", "c.lmp"],
         ["bad.pak:*: more than half of its 3 directory entries are bad",
          "bad.pak:c.lmp: more than half of its 3 directory entries are bad"], []),
        ("most names empty or absolute", lambda d: three(a="", c="/c.lmp"), ["*"],
         ["bad.pak:*: more than half of its 3 directory entries are bad"], []),
        ("a picture lump shorter than its header", lambda d: SHORT_LUMP, ["*"],
         ["bad.wad:p: a picture lump of 4 bytes, shorter than its 8-byte header"], ["a", "c"]),
        ("a name without an end", lambda d: three(a="n" * 56), ["n*", "b.lmp", "c.lmp"],
         ["bad.pak:%s: its name has no end (no NUL in its 56 bytes)" % ("n" * 56)], [B, C]),
        ("a name with ..", lambda d: three(a="../outside.lmp"), ["*/*", "*"],
         ["bad.pak:../outside.lmp: its name has a part that is . or .."], [B, C]),
        ("a name with . inside", lambda d: three(a="gfx/./a.lmp"), ["gfx/./a.lmp", "*"],
         ["bad.pak:gfx/./a.lmp: its name has a part that is . or .."], [B, C]),
        ("an absolute name", lambda d: three(a=d + "/outside.lmp"), ["{d}/outside.lmp", "*"],
         ["bad.pak:{d}/outside.lmp: its name is an absolute path"], [B, C]),
        ("a control character", lambda d: three(a="a\x1b[2J.lmp"), ["*"],
         ["bad.pak:a?[2J.lmp: its name has a control character"], [B, C]),
        ("a member that is a folder of another", lambda d: three(a="b.lmp/x.lmp"), ["*", "*/*"],
         ["bad.pak:b.lmp: its name is a folder of another member (b.lmp/x.lmp)"], ["b.lmp/x.lmp", C]),
        ("an output that is a folder of another",
         lambda d: pak_bytes([("b.pcx", LOOSE["logo.pcx"]), ("b.lmp/x.lmp", LOOSE["sprite.lmp"])]), ["*", "*/*"],
         [LOGO_NOTE[len("lumpix: "):] % "bad.pak:b.pcx",
          "out/b.lmp/x.lmp: would be written inside out/b.lmp, the output of bad.pak:b.pcx: not written"], [B]),
        ("two members of one name", lambda d: three(c="b.lmp"), ["*"],
         ["bad.pak:b.lmp: a member before it has the same name"], [A, B]),
        ("a compressed lump", lambda d: with_long(WAD3, wad_entry(WAD3, 1) + 12, 0x142), ["*"],
         ["bad.wad:b: a compressed lump (compression 1), which lumpix doesn't read"], ["a", "c"]),
        ("a negative lump count", lambda d: with_long(WAD3, 4, -1), ["*"],
         ["bad.wad:*: a negative lump count (-1)"], []),
        ("a lump directory larger than the file", lambda d: with_long(WAD3, 4, 1000), ["*"],
         ["bad.wad:*: a directory of 32000 bytes, larger than the file (%d bytes)" % WSIZE3], []),
        ("a lump outside the file", lambda d: with_long(WAD3, wad_entry(WAD3, 2), WSIZE3), ["*"],
         ["bad.wad:c: its 11 bytes at offset %d lie outside the file (%d bytes)" % (WSIZE3, WSIZE3)], ["a", "b"]),
        ("two lumps of one name but for case", lambda d: three_lumps(c="A"), ["*"],
         ["bad.wad:A: a member before it has the same name"], ["a", "b"]),
    ]

    def test_one_line_each_the_rest_done_nothing_outside(self):
        for what, make, args, err, written in self.CASES:
            with self.subTest(what=what):
                f = self.folder()
                data = make(f.path)
                name = "bad.wad" if data[:4] == b"WAD2" else "bad.pak"
                f.put(name, data)
                before = f.tree()
                p = run(["convert", "-t", "lmp", "-d", "out"] + ["%s:%s" % (name, a.format(d=f.path)) for a in args], f)
                err = ["lumpix: " + e.format(d=f.path) for e in err]
                self.assertEqual((p.returncode, p.stdout, lines(p.stderr)), (1, b"", err))
                after = f.tree()
                outside = {n: d for n, d in after.items() if not n.startswith("out/")}
                self.assertEqual(changed(outside, before), [])
                self.assertFalse(os.path.exists(f.path + "/outside.lmp"))
                wanted = sorted("out/" + (w if w.endswith(".lmp") else w + ".lmp") for w in written)
                self.assertEqual(sorted(n for n in after if n.startswith("out/")), wanted)

    def test_list_names_the_good_members_and_says_what_is_wrong_with_the_others(self):
        f = self.folder({"bad.pak": with_long(PAK4, pak_entry(PAK4, 1) + 56, 16)})
        p = run(["list", "bad.pak"], f)
        self.assertEqual((p.returncode, lines(p.stdout)), (1, ["bad.pak:c.lmp: picture, 11 bytes, 3 x 1",
                                                               "bad.pak:d.lmp: picture, 9 bytes, 1 x 1"]))
        self.assertEqual(lines(p.stderr), ["lumpix: bad.pak:a.lmp: its bytes overlap those of b.lmp",
                                           "lumpix: bad.pak:b.lmp: its bytes overlap those of a.lmp"])

    def test_a_picture_lump_too_short_for_its_header_is_a_bad_member_everywhere(self):
        f = self.folder({"bad.wad": SHORT_LUMP})
        why = "lumpix: bad.wad:p: a picture lump of 4 bytes, shorter than its 8-byte header"
        for args, out in [(["list", "bad.wad"], ["bad.wad:a: picture, 12 bytes, 2 x 2",
                                                  "bad.wad:c: picture, 11 bytes, 3 x 1"]),
                          (["info", "bad.wad:p"], []), (["convert", "bad.wad:p", "p.lmp"], [])]:
            with self.subTest(args=args):
                p = run(args, f)
                self.assertEqual((p.returncode, lines(p.stdout), lines(p.stderr)), (1, out, [why]))
                self.assertFalse(f.exists("p.lmp"))


class NoPixels(ArchiveTest):
    """A picture with a side of 0 or less, loose or inside an archive, is
    refused by every writer with one line, nothing written: no other program
    reads one (a PCX would declare 65536 pixels a side)."""

    PICTURES = {
        "empty.lmp": lmp_bytes(0, 0, b""),
        "minus.lmp": b"\2\0\0\0\xff\xff\xff\xff",  # 2 x -1
        "flat.lmp": lmp_bytes(5, 0, b""),
        "narrow.pcx": raw_pcx(-1, 3, b""),
        "tex.wad": wad_bytes([("flat", MIPTEX, miptex_bytes("flat", 0, 0, b"")),
                              ("thin", MIPTEX, miptex_bytes("thin", 4, 0, b"")),
                              ("sprite", QPIC, LOOSE["sprite.lmp"])]),
    }
    # the input, its output under out/ without the extension
    INPUTS = [("empty.lmp", "empty"), ("minus.lmp", "minus"), ("flat.lmp", "flat"), ("narrow.pcx", "narrow"),
              ("tex.wad:flat", "flat"), ("tex.wad:thin", "thin")]

    def test_every_format_refuses_it(self):
        f = self.game(self.PICTURES)
        for fmt in ["lmp", "pcx", "png"]:
            for name, out in self.INPUTS:
                with self.subTest(fmt=fmt, input=name):
                    p = run(["convert", "-t", fmt, "-d", "out", name], f)
                    line = "lumpix: out/%s.%s: can't be written as a .%s" % (out, fmt, fmt)
                    self.assertEqual((p.returncode, p.stdout, lines(p.stderr)), (1, b"", [line]))
                    self.assertEqual(os.listdir(os.path.join(f.path, "out")), [])

    def test_the_good_ones_beside_it_are_written(self):
        f = self.game(self.PICTURES)
        p = run(["convert", "-t", "pcx", "-d", "out", "tex.wad:*", "empty.lmp", "conback.lmp"], f)
        self.assertEqual((p.returncode, lines(p.stderr)),
                         (1, ["lumpix: out/flat.pcx: can't be written as a .pcx",
                              "lumpix: out/thin.pcx: can't be written as a .pcx",
                              "lumpix: out/empty.pcx: can't be written as a .pcx"]))
        self.assertEqual(sorted(os.listdir(os.path.join(f.path, "out"))), ["conback.pcx", "sprite.pcx"])

    def test_fix_and_one_output_refuse_it_too(self):
        f = self.game(self.PICTURES)
        before = f.tree()
        for args, out in [(["fix", "narrow.pcx"], "narrow.pcx"), (["fix", "narrow.pcx", "-o", "n.pcx"], "n.pcx"),
                          (["convert", "minus.lmp", "m.pcx"], "m.pcx"), (["convert", "tex.wad:flat", "t.png"], "t.png")]:
            with self.subTest(args=args):
                p = run(args, f)
                line = "lumpix: %s: can't be written as a .%s" % (out, out[-3:])
                self.assertEqual((p.returncode, lines(p.stderr)), (1, [line]))
                self.assertEqual(changed(f.tree(), before), [])


# ---- directories that claim more than their bytes ---------------------------

def sparse(path, header, size, entries=b""):
    """A file of size bytes, all of them holes but the header and the entries after it."""
    with open(path, "wb") as f:
        f.write(header + entries)
        f.truncate(size)


def zero_pak(path, size):
    """A PAK whose directory fills the file after its header, all zeros: empty names."""
    length = (size - 12) // 64 * 64
    sparse(path, b"PACK" + struct.pack("<ii", 12, length), 12 + length)
    return length // 64


def zero_wad(path, lumps):
    sparse(path, b"WAD2" + struct.pack("<ii", lumps, 12), 12 + 32 * lumps)
    return lumps


def one_good_pak(path, size):
    """One good member, an empty one, then zeros to the end."""
    length = (size - 12) // 64 * 64
    sparse(path, b"PACK" + struct.pack("<ii", 12, length), 12 + length,
           b"a.dat".ljust(56, b"\0") + struct.pack("<ii", 12, 0))
    return length // 64


def many_good_pak(path, count):
    """count good members of long names and no bytes: their directory costs far
    more memory than the limit below allows, the file itself much less."""
    entry = struct.Struct("<56sii")
    directory = b"".join(entry.pack(b"gfx/%047d.dat" % k, 12, 0) for k in range(count))
    with open(path, "wb") as f:
        f.write(b"PACK" + struct.pack("<ii", 12, len(directory)) + directory)
    return count


def sanitized():
    """Whether the program runs under a sanitizer, whose shadow memory no
    address-space limit leaves room for."""
    with open(LUMPIX, "rb") as f:
        program = f.read()
    return any(name in program for name in (b"__asan_init", b"__tsan_init"))


MEMORY_LIMIT = 256 << 20


def within_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


class HugeDirectories(CommandTest):
    """Directories whose header claims millions of entries: memory bounded by
    the good ones, one line for the archive, under an address-space limit
    that the whole directory kept would pass many times over."""

    NONE_GOOD = "none of the first 4096 of its %d directory entries is good"
    MOST_BAD = "more than half of its %d directory entries are bad"
    # what, the archive's name, how it is made (answering its entry count), the
    # arguments after the command, the line's reason
    CASES = [
        ("a 2 GiB PAK of zeros", "big.pak", lambda p: zero_pak(p, (2 << 30) - 1), NONE_GOOD),
        ("a WAD of 100 million lumps of zeros", "big.wad", lambda p: zero_wad(p, 100_000_000), NONE_GOOD),
        ("a 256 MiB PAK of one good member and zeros", "half.pak", lambda p: one_good_pak(p, 256 << 20),
         MOST_BAD),
    ]
    COMMANDS = [(["list"], ""), (["info", "-j", "1"], ":*"), (["convert", "-j", "1", "-t", "lmp", "-d", "out"], ":*")]

    def folder_with(self, name, make):
        f = self.folder(with_demo_files=False)
        path = os.path.join(f.path, name)
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        return f, make(path)

    def check_one_line(self, f, args, line, limited):
        p = run(args, f, preexec_fn=within_memory if limited else None)
        self.assertEqual((p.returncode, p.stdout, lines(p.stderr)), (1, b"", ["lumpix: " + line]))
        out = os.path.join(f.path, "out")
        self.assertEqual(os.listdir(out) if os.path.exists(out) else [], [])

    def test_refused_with_one_line(self):
        limited = not sanitized()
        for what, name, make, reason in self.CASES:
            f, count = self.folder_with(name, make)
            for command, tail in self.COMMANDS:
                with self.subTest(what=what, command=command[0], limited=limited):
                    self.check_one_line(f, command + [name + tail], name + tail + ": " + reason % count, limited)

    def test_a_directory_of_more_good_entries_than_memory_holds_is_one_line(self):
        if sanitized():
            self.skipTest("a sanitizer's shadow memory leaves no room for an address-space limit")
        f, _ = self.folder_with("many.pak", lambda p: many_good_pak(p, 1_000_000))
        for command, tail in self.COMMANDS:
            with self.subTest(command=command[0]):
                self.check_one_line(f, command + ["many.pak" + tail],
                                    "many.pak%s: not enough memory to read its directory" % tail, True)
        # Without the limit it is a directory like any other.
        p = run(["list", "many.pak"], f)
        self.assertEqual((p.returncode, len(p.stdout.splitlines()), p.stderr), (0, 1_000_000, b""))


if __name__ == "__main__":
    unittest.main()
