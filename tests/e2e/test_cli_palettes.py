"""The game's palette in every form it comes in: one palette given as a raw
file, a PCX, a PNG, GIMP and JASC text or an Adobe table matches and writes
the same bytes; what holds no palette is refused before any work; the
palette command between every form; init, then the menu, in an empty folder."""

import io
import os
import struct
import unittest

from archives import PALETTE, pak_bytes, wad_bytes
from command_line import CommandTest, lines, pattern, run
from harness import (FOREIGN8, GAME6, GAME8, WRITTEN8, built_in_header, expected_pcx, lmp_bytes, pcx_bytes,
                     run_pipe)
from png_files import png_bytes

try:
    from PIL import Image
except ImportError:  # only Debian's /usr/bin/python3 has it
    Image = None

SPRITE = pattern(37, 23)
# A picture of many colours, each channel 8-bit: matched colour by colour.
RGB = bytes((x * 37 + y * 11 + c * 71) % 256 for y in range(23) for x in range(37) for c in range(3))


def gpl(levels8, colours=256):
    """GIMP's own text form, as GIMP saves a palette."""
    text = "GIMP Palette\nName: Game\nColumns: 16\n#\n"
    for i in range(colours):
        text += "%3d %3d %3d\tUntitled\n" % tuple(levels8[3 * i:3 * i + 3])
    return text.encode()


def jasc(levels8, colours=256):
    text = "JASC-PAL\r\n0100\r\n%d\r\n" % colours
    for i in range(colours):
        text += "%d %d %d\r\n" % tuple(levels8[3 * i:3 * i + 3])
    return text.encode()


def act772(levels8, colours=256):
    return bytes(levels8[:3 * colours]).ljust(768, b"\0") + struct.pack(">HH", colours, 0xFFFF)


def rgb_png():
    return png_bytes(37, 23, 2, RGB)


def pillow(levels8, kind):
    im = Image.new("P", (16, 16))
    im.putdata(range(256))
    im.putpalette(levels8)
    out = io.BytesIO()
    im.save(out, kind)
    return out.getvalue()


def swatch_pixels():
    return bytes((y // 16) * 16 + x // 16 for y in range(256) for x in range(256))


# One 6-bit palette in every form lumpix reads, made here (and by Pillow below).
FORMS = {
    "quakepal.pal": GAME6,
    "palette.lmp": WRITTEN8,
    "game.pcx": pcx_bytes(4, 2, bytes(8), WRITTEN8),
    "game.png": png_bytes(16, 16, 3, range(256), plte=WRITTEN8),
    "game.gpl": gpl(WRITTEN8),
    "game.jasc": jasc(WRITTEN8),
    "game.act": WRITTEN8,
    "long.act": act772(WRITTEN8),
    "pak0.pak": pak_bytes([("gfx/palette.lmp", WRITTEN8)]),
}
PALETTES = [n for n in FORMS if n != "pak0.pak"] + ["pak0.pak:gfx/palette.lmp"]


class OnePaletteEveryForm(CommandTest):
    def work(self, f, palette, tag):
        """The same pictures matched and fixed through the palette: the files written."""
        out = {}
        for args, name in [(["convert", "rgb.png", tag + ".pcx"], tag + ".pcx"),
                           (["convert", "rgb.png", tag + "-rgb.png"], tag + "-rgb.png"),
                           (["convert", "--fix", "foreign.pcx", tag + ".lmp"], tag + ".lmp"),
                           (["convert", "sprite.lmp", tag + "-s.pcx"], tag + "-s.pcx")]:
            p = self.lumpix(args + ["-p", palette], f)
            self.assertEqual(p.stderr, b"")
            out[name[len(tag):]] = f.get(name)
        return out

    def check_same(self, f, palettes):
        want = self.work(f, "quakepal.pal", "want")
        # the palette written is the palette matched: the 6-bit one widened
        self.assertEqual(want["-s.pcx"], expected_pcx(37, 23, SPRITE, f.get("header.dat")))
        for k, palette in enumerate(palettes):
            with self.subTest(palette=palette):
                self.assertEqual(self.work(f, palette, "p%d" % k), want)

    def folder_with(self, forms):
        return self.folder(dict(forms, **{"rgb.png": rgb_png(), "sprite.lmp": lmp_bytes(37, 23, SPRITE),
                                          "foreign.pcx": pcx_bytes(37, 23, SPRITE, FOREIGN8)}))

    def test_every_form_matches_and_writes_the_same_bytes(self):
        self.check_same(self.folder_with(FORMS), PALETTES)

    def test_the_forms_pillow_writes(self):
        if Image is None:
            self.skipTest("Pillow is not here")
        f = self.folder_with({"pillow.pcx": pillow(WRITTEN8, "PCX"), "pillow.png": pillow(WRITTEN8, "PNG")})
        self.check_same(f, ["pillow.pcx", "pillow.png"])

    def test_8bit_levels_are_kept_as_they_are_in_every_form(self):
        # GAME8's levels aren't all multiples of 4: 8-bit, whatever the form.
        forms = {"p.lmp": GAME8, "p.gpl": gpl(GAME8), "p.pcx": pcx_bytes(2, 1, b"\0\0", GAME8),
                 "p.png": png_bytes(2, 1, 3, [0, 1], plte=GAME8)}
        f = self.folder(dict(forms, **{"sprite.lmp": lmp_bytes(37, 23, SPRITE)}))
        for name in forms:
            with self.subTest(palette=name):
                self.lumpix(["convert", "sprite.lmp", "s.pcx", "-f", "-p", name], f)
                self.assertEqual(f.get("s.pcx")[-768:], GAME8)


class Refused(CommandTest):
    # (the palette's files, -p and other arguments, the one line)
    CASES = [
        ({"rgb.png": rgb_png()}, ["-p", "rgb.png"],
         "rgb.png: a true-colour PNG, not an indexed one, so no palette"),
        ({"pak0.pak": pak_bytes([("gfx/conback.lmp", lmp_bytes(64, 40, pattern(64, 40))),
                                 ("default.cfg", b"bind ALT +strafe\nvid_mode 0\n")])},
         ["-p", "pak0.pak"], "pak0.pak: a PAK archive, not a palette (name its palette: pak0.pak:gfx/palette.lmp)"),
        ({"gfx.wad": wad_bytes([("palette", PALETTE, WRITTEN8)])}, ["-p", "gfx.wad"],
         "gfx.wad: a WAD archive, not a palette (name its palette: gfx.wad:palette)"),
        ({}, ["-p", "pak0.pak:gfx/conback.lmp"], "pak0.pak:gfx/conback.lmp: a picture lump of 64 x 40, not a palette"),
        ({}, ["-p", "pak0.pak:default.cfg"],
         "pak0.pak:default.cfg: text, not a palette (a GIMP palette starts 'GIMP Palette', a JASC one 'JASC-PAL')"),
        ({"noise.bin": bytes((k * 7919 + 13) % 256 for k in range(1000))}, ["-p", "noise.bin"],
         "noise.bin: 1000 bytes of no palette's form (a raw palette is 768 bytes; or give a 256-colour PCX, "
         "an indexed PNG, a .gpl, a JASC-PAL or an .act)"),
        ({"long.pal": b"x" * 10 + GAME8}, ["-p", "long.pal"],
         "long.pal: 778 bytes of no palette's form (a raw palette is 768 bytes; or give a 256-colour PCX, "
         "an indexed PNG, a .gpl, a JASC-PAL or an .act)"),
        ({"eight.pal": GAME8}, ["-p", "eight.pal", "--levels", "6"],
         "eight.pal: levels above 63, not the 6-bit ones --levels 6 says"),
        ({"sprite.lmp": lmp_bytes(37, 23, SPRITE)}, ["-p", "sprite.lmp"],
         "sprite.lmp: a picture lump of 37 x 23, not a palette"),
        ({"photo.pcx": bytes([10, 5, 1, 8]) + bytes(61) + bytes([3]) + bytes(900)}, ["-p", "photo.pcx"],
         "photo.pcx: a 24-bit PCX (3 planes of 8 bits), not a 256-colour one, so no palette of 256"),
        ({"cut.pcx": pcx_bytes(4, 2, bytes(8), None) + bytes(800)}, ["-p", "cut.pcx"],
         "cut.pcx: a 256-colour PCX without a palette at its end"),
        ({"bad.gpl": b"GIMP Palette\n1 2 3\n1 2\n"}, ["-p", "bad.gpl"],
         "bad.gpl: a GIMP palette whose line 3 is not a colour, not a palette"),
        ({"big.gpl": b"GIMP Palette\n" + b"1 2 3\n" * 257}, ["-p", "big.gpl"],
         "big.gpl: a GIMP palette of more than 256 colours, not a game's palette"),
        ({"empty.gpl": b"GIMP Palette\nName: none\n"}, ["-p", "empty.gpl"], "empty.gpl: a palette without a colour"),
        ({"cut.jasc": jasc(WRITTEN8)[:200]}, ["-p", "cut.jasc"],
         "cut.jasc: a JASC palette cut short (256 colours said, 16 there)"),
        ({"empty.pal": b""}, ["-p", "empty.pal"], "empty.pal: an empty file, not a palette"),
        ({"cut.png": png_bytes(4, 4, 3, range(16), plte=WRITTEN8[:48])[:40]}, ["-p", "cut.png"],
         "cut.png: the file is cut short: no palette read"),
    ]

    def test_one_line_status_2_and_nothing_written(self):
        files = {"sprite.lmp": lmp_bytes(37, 23, SPRITE), "rgb.png": rgb_png()}
        for extra, _, _ in self.CASES:
            files.update(extra)
        f = self.folder(files)
        before = f.snapshot()
        for _, args, line in self.CASES:
            for command in [["convert", "sprite.lmp", "s.pcx"], ["convert", "-t", "pcx", "rgb.png"],
                            ["palette", args[1], "out.gpl"] + args[2:]]:
                with self.subTest(args=args, command=command[0]):
                    p = run(command + args if command[0] != "palette" else command, f)
                    self.assertEqual((p.returncode, p.stdout, lines(p.stderr)), (2, b"", ["lumpix: " + line]))
                    self.assertEqual(f.snapshot(), before)


class ShortPalettes(CommandTest):
    SIXTEEN = WRITTEN8[:48]
    CASES = {"short.gpl": gpl(WRITTEN8, 16), "short.jasc": jasc(WRITTEN8, 16), "short.act": act772(WRITTEN8, 16),
             "short.png": png_bytes(4, 4, 3, range(16), plte=WRITTEN8[:48])}

    def test_the_rest_black_said_in_one_note(self):
        f = self.folder(dict(self.CASES, **{"sprite.lmp": lmp_bytes(37, 23, SPRITE)}))
        for name in self.CASES:
            with self.subTest(palette=name):
                p = self.lumpix(["convert", "-f", "sprite.lmp", "s.pcx", "-p", name], f)
                self.assertEqual(lines(p.stderr),
                                 ["lumpix: %s: a palette of 16 colours, not 256: colours 16-255 are black" % name])
                self.assertEqual(f.get("s.pcx")[-768:], self.SIXTEEN + bytes(720))


class PaletteCommand(CommandTest):
    OUTS = {"out.pal": GAME6, "out.lmp": WRITTEN8, "out.act": WRITTEN8}

    def check_outputs(self, f, tag):
        for name, want in self.OUTS.items():
            self.assertEqual(f.get(name), want)
        self.assertEqual(f.get("out.gpl"), b"GIMP Palette\nName: out.gpl\nColumns: 16\n#\n" + b"".join(
            b"%3d %3d %3d\tIndex %d\n" % (*WRITTEN8[3 * i:3 * i + 3], i) for i in range(256)))
        self.assertEqual(f.get("out.jasc"), jasc(WRITTEN8))
        if Image is not None:
            im = Image.open(os.path.join(f.path, "out.png"))
            self.assertEqual((im.mode, im.size), ("P", (256, 256)))
            self.assertEqual(bytes(im.getpalette()[:768]), WRITTEN8)
            self.assertEqual(im.tobytes(), swatch_pixels())

    def write_all(self, f, source):
        for out in ["out.pal", "out.lmp", "out.gpl", "out.act", "out.png"]:
            self.lumpix(["palette", "-f", source, out], f)
        self.lumpix(["palette", "-f", "-t", "jasc", source, "out.jasc"], f)

    def test_every_form_to_every_form(self):
        f = self.folder(FORMS)
        for source in PALETTES:
            with self.subTest(source=source):
                self.write_all(f, source)
                self.check_outputs(f, source)
        # and every form written reads back as the same palette
        for written in ["out.pal", "out.lmp", "out.gpl", "out.act", "out.png", "out.jasc"]:
            with self.subTest(written=written):
                self.lumpix(["palette", "-f", written, "back.pal"], f)
                self.assertEqual(f.get("back.pal"), GAME6)

    def test_forms_named_by_t(self):
        f = self.folder()
        for form, want in [("raw6", GAME6), ("raw8", WRITTEN8), ("act", WRITTEN8), ("gpl", gpl(WRITTEN8)[:12])]:
            with self.subTest(form=form):
                self.lumpix(["palette", "-f", "-t", form, "quakepal.pal", "x.bin"], f)
                self.assertTrue(f.get("x.bin").startswith(want))

    def test_8bit_levels_narrowed_with_a_note_and_kept_otherwise(self):
        f = self.folder({"p.lmp": GAME8})
        p = self.lumpix(["palette", "p.lmp", "six.pal"], f)
        self.assertEqual(lines(p.stderr), ["lumpix: p.lmp: 8-bit levels, not all multiples of 4: narrowed to "
                                           "6-bit ones (shifted right by two) in six.pal"])
        self.assertEqual(f.get("six.pal"), bytes(v >> 2 for v in GAME8))
        for out in ["p.gpl", "p.png", "p.act"]:
            p = self.lumpix(["palette", "p.lmp", out], f)
            self.assertEqual(p.stderr, b"")
            self.lumpix(["palette", out, "back-" + out + ".lmp"], f)
            self.assertEqual(f.get("back-" + out + ".lmp"), GAME8)

    def test_an_output_that_exists_and_forms_not_known(self):
        f = self.folder({"out.gpl": b"mine"})
        p = run(["palette", "quakepal.pal", "out.gpl"], f)
        self.assertEqual((p.returncode, lines(p.stderr)),
                         (1, ["lumpix: out.gpl: already exists (use -f to replace it)"]))
        self.assertEqual(f.get("out.gpl"), b"mine")
        before = f.snapshot()
        for args, line in [(["quakepal.pal", "out.txt"], "out.txt"), (["-t", "bmp", "quakepal.pal", "o"], "-t bmp")]:
            p = run(["palette"] + args, f)
            self.assertEqual((p.returncode, lines(p.stderr)), (2, [
                "lumpix: %s: not a palette form lumpix writes (.pal, .lmp, .gpl, .act, .png; "
                "-t raw6, raw8, gpl, jasc, act, png)" % line]))
        for args, line in [(["-t", "raw8", "pak0.pak:gfx/palette.lmp", "pak0.pak"],
                             "pak0.pak: is an archive this run reads, which lumpix never writes into: not written"),
                           (["quakepal.pal", "./quakepal.pal"],
                            "./quakepal.pal: would replace the picture it is made from: not written")]:
            f.put("pak0.pak", FORMS["pak0.pak"])
            before = f.snapshot()
            p = run(["palette", "-f"] + args, f)
            self.assertEqual((p.returncode, lines(p.stderr)), (1, ["lumpix: " + line]))
            self.assertEqual(f.snapshot(), before)
        p = run(["palette", "quakepal.pal"], f)
        self.assertEqual((p.returncode, lines(p.stderr)), (2, ["lumpix: palette needs IN OUT (try --help)"]))
        self.assertEqual(f.snapshot(), before)


class Init(CommandTest):
    def test_then_the_menu_in_an_empty_folder(self):
        source = self.folder({"game.gpl": gpl(WRITTEN8)}, with_demo_files=False)
        f = self.folder({"pic.lmp": lmp_bytes(37, 23, SPRITE)}, with_demo_files=False)
        p = self.lumpix(["init", "-p", os.path.join(source.path, "game.gpl")], f)
        self.assertEqual(p.stderr, b"")
        self.assertEqual((f.get("quakepal.pal"), f.get("header.dat")), (GAME6, built_in_header()))
        r = run_pipe(b"Lpic\nout\n y", f)
        self.assertEqual((r.status, r.err), (0, b""))
        self.assertEqual(f.get("out.pcx"), expected_pcx(37, 23, SPRITE, built_in_header()))

    def test_a_file_there_is_a_failure_the_other_still_written(self):
        f = self.folder({"palette.lmp": WRITTEN8}, with_demo_files=False)
        f.put("header.dat", b"mine")
        p = run(["init"], f)
        self.assertEqual((p.returncode, lines(p.stderr)),
                         (1, ["lumpix: header.dat: already exists (use -f to replace it)"]))
        self.assertEqual((f.get("quakepal.pal"), f.get("header.dat")), (GAME6, b"mine"))
        p = run(["init"], f)
        self.assertEqual((p.returncode, len(lines(p.stderr))), (1, 2))
        self.lumpix(["init", "-f"], f)
        self.assertEqual(f.get("header.dat"), built_in_header())

    def test_with_f_an_8bit_quakepal_is_narrowed_in_place_and_the_menu_stops_warning(self):
        f = self.folder({"pic.lmp": lmp_bytes(37, 23, SPRITE), "quakepal.pal": GAME8})
        r = run_pipe(b"Vpic\n y", f)
        self.assertIn(b"'lumpix init -f' narrows it", r.err)
        p = self.lumpix(["init", "-f"], f)
        self.assertEqual(lines(p.stderr), ["lumpix: quakepal.pal: 8-bit levels, not all multiples of 4: narrowed "
                                           "to 6-bit ones (shifted right by two) in quakepal.pal"])
        self.assertEqual(f.get("quakepal.pal"), bytes(v >> 2 for v in GAME8))
        self.assertEqual([n for n in f.names() if n.startswith(".")], [])
        r = run_pipe(b"Vpic\n y", f)
        self.assertEqual(r.err, b"")

    def test_into_a_folder_made_for_it(self):
        f = self.folder()
        self.lumpix(["init", "mod/gfx"], f)
        self.assertEqual(f.get("mod/gfx/quakepal.pal"), GAME6)
        self.assertEqual(f.get("mod/gfx/header.dat"), built_in_header())

    def test_without_a_palette(self):
        f = self.folder(with_demo_files=False)
        p = run(["init"], f)
        self.assertEqual((p.returncode, f.names()), (2, []))
        self.assertIn("no palette", p.stderr.decode())


if __name__ == "__main__":
    unittest.main()
