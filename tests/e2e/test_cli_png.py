"""PNG and true colour on the command line: round trips byte for byte, every
colour type read (an indexed one's colours kept, true colour to the nearest
colour by the fix's rule, transparency to 255), --fix, -b, --transparent and --dither, the
info lines, and damaged PNGs refused with one line each."""

import os
import unittest
import zlib

from command_line import (CommandTest, dumped, lines, no_palette_note, palette_note, pattern, pictures,
                          run)
from harness import (FOREIGN8, GAME6, GAME8, WRITTEN8, expected_screen, lmp_bytes, nearest_remap, remapped,
                     shifted_palette, widen)
from png_files import (ALPHA, GREY, GREY_ALPHA, INDEXED, RGB, RGBA, SIGNATURE, Nearest, chunk, colourful,
                       colours_kept, ihdr, indexed_png, lmp_pixels, narrowed, png_bytes, wide)
from running import peak_kib
from screens import ppm_bytes

W, H = 37, 23
SPRITE = pattern(W, H)


def flat(rgba, channels):
    """(r, g, b, a) pixels as the samples of a PNG of that many channels."""
    pick = {1: (0,), 2: (0, 3), 3: (0, 1, 2), 4: (0, 1, 2, 3)}[channels]
    return [p[c] for p in rgba for c in pick]


class RoundTrips(CommandTest):
    """.lmp to .png to .lmp, and .pcx to .png to .pcx, give back every byte."""

    def test_byte_for_byte(self):
        lmps = sorted(n for n in pictures() if n.endswith(".lmp"))
        for palette in [[], ["-p", "game8.pal"]]:
            for extra in [[], ["--transparent"]]:
                with self.subTest(palette=palette, extra=extra):
                    f = self.folder(dict(pictures(), **{"game8.pal": GAME8}))
                    go = lambda fmt, to, names: self.lumpix(
                        ["convert", "-t", fmt, "-d", to] + palette + extra + names, f)
                    go("png", "png", lmps)
                    go("lmp", "back", ["png/" + n[:-4] + ".png" for n in lmps])
                    go("pcx", "pcx", lmps)
                    go("png", "png2", ["pcx/" + n[:-4] + ".pcx" for n in lmps])
                    go("pcx", "pcx2", ["png2/" + n[:-4] + ".png" for n in lmps])
                    for n in lmps:
                        base = n[:-4]
                        self.assertEqual(f.get("back/" + n), f.get(n), n)
                        self.assertEqual(f.get("pcx2/%s.pcx" % base), f.get("pcx/%s.pcx" % base), n)
                        self.assertEqual(f.get("png2/%s.png" % base), f.get("png/%s.png" % base), n)

    def test_what_our_png_holds(self):
        f = self.folder({"s.lmp": lmp_bytes(W, H, SPRITE), "game8.pal": GAME8})
        for args, palette, trns in [
                ([], WRITTEN8, None),
                (["--transparent"], WRITTEN8, bytes([255] * 255 + [0])),
                (["-p", "game8.pal"], GAME8, None)]:
            with self.subTest(args=args):
                self.lumpix(["convert", "-f", "s.lmp", "s.png"] + args, f)
                self.assertEqual(indexed_png(f.get("s.png")), (W, H, palette, trns, SPRITE))

    def test_a_foreign_pcx_through_png(self):
        # With --keep-indices its indices go through as they are; without, its
        # colours are matched once, and the PNG, in the game's palette, keeps them.
        pixels = pattern(W, H, 7)
        f = self.folder({"s.pcx": pictures()["sprite.pcx"]})
        for args, want in [(["--keep-indices"], pixels),
                           ([], remapped(pixels, colours_kept(FOREIGN8)[0]))]:
            with self.subTest(args=args):
                self.lumpix(["convert", "-f", "s.pcx", "s.png"] + args, f)
                p = self.lumpix(["convert", "-f", "s.png", "s.lmp"], f)
                self.assertEqual((f.get("s.lmp"), p.stderr), (lmp_bytes(W, H, want), b""))


class Indexed(CommandTest):
    """An indexed PNG keeps its colours: an entry that is the game's colour at
    its index keeps its index, any other (one past a short palette too) is
    matched by colour, with one note; --keep-indices keeps every index, and
    --fix maps them by the fix's rule, as it does a PCX's. An entry whose tRNS
    opacity is below 128 is 255."""

    def test_indices_fix_and_transparency(self):
        self.assertTrue(0 in SPRITE and 255 in SPRITE)
        short = bytes(FOREIGN8[:48])  # 16 entries: black past them
        game, foreign = nearest_remap(GAME6, shifted_palette(WRITTEN8)), nearest_remap(
            GAME6, shifted_palette(FOREIGN8))
        kept_off_255 = nearest_remap(GAME6, shifted_palette(WRITTEN8), 255)
        kept_off_255[255] = 255
        sixteen = bytes(v % 16 for v in SPRITE)
        holes = lambda table: [255 if ALPHA[i] < 128 else table[i] for i in range(256)]
        same = list(range(256))
        kept = lambda palette, trns=None: colours_kept(palette, trns)[0]
        # (palette, tRNS, bit depth, pixels, arguments, the table the indices go through)
        for palette, trns, depth, pixels, args, table in [
                (WRITTEN8, None, 8, SPRITE, [], same),
                (WRITTEN8, None, 8, SPRITE, ["--fix"], game),
                (WRITTEN8, None, 8, SPRITE, ["--fix", "--transparent"], kept_off_255),
                (WRITTEN8[:48], None, 8, SPRITE, [], kept(WRITTEN8[:48])),
                (FOREIGN8, None, 8, SPRITE, [], kept(FOREIGN8)),
                (FOREIGN8, None, 8, SPRITE, ["--keep-indices"], same),
                (FOREIGN8, None, 8, SPRITE, ["--fix"], foreign),
                (FOREIGN8, ALPHA, 8, SPRITE, [], kept(FOREIGN8, ALPHA)),
                (FOREIGN8, ALPHA, 8, SPRITE, ["--keep-indices"], holes(same)),
                (FOREIGN8, ALPHA, 8, SPRITE, ["--fix"], holes(foreign)),
                (WRITTEN8, ALPHA[:100], 8, SPRITE, [], holes(same)[:100] + same[100:]),
                (short, None, 4, sixteen, [], kept(short)),
                (short, None, 4, sixteen, ["--keep-indices"], same),
                (short, None, 4, sixteen, ["--fix"],
                 nearest_remap(GAME6, shifted_palette(short + bytes(720)))),
                (short[:6], None, 1, bytes(v % 2 for v in SPRITE), [], kept(short[:6])),
                (short[:6], None, 1, bytes(v % 2 for v in SPRITE), ["--keep-indices"], same)]:
            with self.subTest(palette=len(palette), trns=trns is not None, depth=depth, args=args):
                f = self.folder({"in.png": png_bytes(W, H, INDEXED, pixels, depth, palette, trns)})
                p = self.lumpix(["convert", "in.png", "out.lmp"] + args, f)
                self.assertEqual(lmp_pixels(f.get("out.lmp")), remapped(pixels, table))
                opaque = {i for i in pixels if trns is None or i >= len(trns) or trns[i] >= 128}
                differ = len(opaque & colours_kept(palette, trns)[1]) if not args else 0
                self.assertEqual(lines(p.stderr),
                                 [palette_note("in.png", differ, len(opaque))] if differ else [])


class TrueColour(CommandTest):
    """Every pixel to its nearest colour of the game's palette, worked out here."""

    def test_every_colour_type_to_the_nearest(self):
        w, h = 24, 17
        rgba, rgba_alpha = colourful(w, h), colourful(w, h, alpha=True)
        widened = lambda samples: [wide(v) for v in samples]  # a low byte too
        key = rgba[5][:3]
        keyed = [(*p[:3], 0 if p[:3] == key else 255) for p in rgba]
        grey_key = [(*p[:3], 0 if p[0] == rgba[5][0] else 255) for p in rgba]
        nearest, off_255 = Nearest(GAME6), Nearest(GAME6, limit=255)
        greys = lambda depth: [tuple([(p[0] >> (8 - depth)) * 255 // (2 ** depth - 1)] * 3) + (255,)
                               for p in rgba]
        # (colour type, bit depth, samples, tRNS, arguments, the colours read, the rule)
        for colour_type, depth, samples, trns, args, read, rule in [
                (RGB, 8, flat(rgba, 3), None, [], rgba, nearest),
                (RGBA, 8, flat(rgba_alpha, 4), None, [], rgba_alpha, nearest),
                (RGB, 16, widened(flat(rgba, 3)), None, [], narrowed(rgba, 3), nearest),
                (RGBA, 16, widened(flat(rgba_alpha, 4)), None, [], narrowed(rgba_alpha, 4), nearest),
                (GREY, 8, flat(rgba, 1), None, [], [(p[0],) * 3 + (255,) for p in rgba], nearest),
                (GREY_ALPHA, 8, flat(rgba_alpha, 2), None, [],
                 [(p[0],) * 3 + (p[3],) for p in rgba_alpha], nearest),
                (GREY, 16, widened(flat(rgba, 1)), None, [], narrowed(rgba, 1), nearest),
                (GREY, 4, [p[0] >> 4 for p in rgba], None, [], greys(4), nearest),
                (GREY, 2, [p[0] >> 6 for p in rgba], None, [], greys(2), nearest),
                (GREY, 1, [p[0] >> 7 for p in rgba], None, [], greys(1), nearest),
                (RGB, 8, flat(rgba, 3), b"\0%c\0%c\0%c" % key, [], keyed, nearest),
                (GREY, 8, flat(rgba, 1), b"\0%c" % rgba[5][0], [],
                 [(p[0],) * 3 + (q[3],) for p, q in zip(rgba, grey_key)], nearest),
                (RGB, 8, flat(rgba, 3), None, ["-b"], rgba, Nearest(GAME6, limit=224)),
                (RGBA, 8, flat(rgba_alpha, 4), None, ["--transparent"], rgba_alpha, off_255),
                (RGB, 8, flat(rgba, 3), None, ["--fix"], rgba, nearest),
                (RGB, 8, flat(rgba, 3), None, ["-p", "game8.pal"], rgba, Nearest(GAME8, six_bit=False))]:
            with self.subTest(colour_type=colour_type, depth=depth, trns=trns is not None, args=args):
                f = self.folder({"in.png": png_bytes(w, h, colour_type, samples, depth, trns=trns),
                                 "game8.pal": GAME8})
                self.lumpix(["convert", "in.png", "out.lmp"] + args, f)
                self.assertEqual(lmp_pixels(f.get("out.lmp")), rule.pixels(read))

    def test_the_colour_of_255_only_without_transparent(self):
        colour = [widen(GAME6[3 * 255 + c] & 63) for c in range(3)]
        f = self.folder({"in.png": png_bytes(1, 1, RGB, colour)})
        self.assertEqual(Nearest(GAME6)(*colour), 255)
        for args, index in [([], 255), (["--transparent"], Nearest(GAME6, limit=255)(*colour))]:
            self.lumpix(["convert", "-f", "in.png", "out.lmp"] + args, f)
            self.assertEqual(lmp_pixels(f.get("out.lmp")), bytes([index]))

    def test_a_true_colour_pcx_as_a_png(self):
        w, h = 24, 17
        rgba = colourful(w, h)
        planes = bytearray(128)
        planes[0:4], planes[8:12], planes[65], planes[66:68] = b"\x0a\x05\x01\x08", bytes(
            [w - 1, 0, h - 1, 0]), 3, bytes([w, 0])
        for y in range(h):
            for c in range(3):
                for x in range(w):
                    v = rgba[y * w + x][c]
                    planes += bytes([0xC1, v]) if v >= 192 else bytes([v])
        f = self.folder({"photo.pcx": bytes(planes)})
        self.lumpix(["convert", "photo.pcx", "photo.lmp"], f)
        self.assertEqual(lmp_pixels(f.get("photo.lmp")), Nearest(GAME6).pixels(rgba))
        p = self.lumpix(["info", "photo.pcx"], f)
        self.assertTrue(lines(p.stdout)[0].startswith(
            "photo.pcx: PCX (8 bits, 3 planes), 24 x 17, true colour, matched to the game's palette: "))

    def test_without_a_palette_only_true_colour_fails(self):
        rgb = png_bytes(W, H, RGB, flat(colourful(W, H), 3))
        indexed = png_bytes(W, H, INDEXED, SPRITE, plte=FOREIGN8)
        f = self.folder({"photo.png": rgb, "drawn.png": indexed, "s.pcx": pictures()["sprite.pcx"]},
                        with_demo_files=False)
        p = run(["convert", "-t", "lmp", "photo.png", "drawn.png", "s.pcx"], f)
        self.assertEqual((p.returncode, lines(p.stderr)), (1, [
            "lumpix: photo.png: true colour, and no palette to match it to: give the game's palette "
            "with -p FILE (no quakepal.pal, palette.lmp or gfx/palette.lmp here)",
            no_palette_note("drawn.png"), no_palette_note("s.pcx")]))
        self.assertEqual((f.exists("photo.lmp"), lmp_pixels(f.get("drawn.lmp"))), (False, SPRITE))
        self.assertEqual(lmp_pixels(f.get("s.lmp")), pattern(W, H, 7))


def block_error(want, got, w, h, block=8):
    """The colour's error averaged over blocks: how far off a block looks from afar."""
    total, blocks = 0.0, 0
    for by in range(0, h - block + 1, block):
        for bx in range(0, w - block + 1, block):
            for c in range(3):
                diff = sum(want[y * w + x][c] - got[y * w + x][c]
                           for y in range(by, by + block) for x in range(bx, bx + block))
                total += abs(diff) / block ** 2
            blocks += 1
    return total / blocks


class Dithering(CommandTest):
    """--dither on a smooth gradient: the colour averaged over 8x8 blocks comes
    much closer (a pixel alone may be further off), and pixels whose colour is
    in the palette exactly, or transparent, are left as they are."""

    W, H = 128, 48
    SHOWN = [tuple(widen(GAME6[3 * i + c] & 63) for c in range(3)) for i in range(256)]

    def gradient(self):
        exact = [tuple(GAME6[3 * i + c] << 2 | 1 for c in range(3)) for i in range(1, 256)]
        pixels = []
        for y in range(self.H):
            for x in range(self.W):
                v = 48 + x * 96 // (self.W - 1)
                p = (min(255, v + y // 4), min(255, v + y // 8), v, 255)
                if y % 12 == 5:  # a row of palette colours exactly
                    p = exact[(x * 7) % 255] + (255,)
                if y % 12 == 9 and x % 5 == 0:
                    p = p[:3] + (0,)
                pixels.append(p)
        return pixels

    def check(self, plain, dithered, want, exact):
        w, h = self.W, self.H
        # Only the rows of the gradient itself count towards the error.
        rows = [y for y in range(h) if y % 12 not in (5, 9)]
        pick = lambda pixels: [pixels[y * w + x] for y in rows for x in range(w)]
        shown = lambda indices: pick([self.SHOWN[v] for v in indices])
        before = block_error(pick(want), shown(plain), w, len(rows))
        after = block_error(pick(want), shown(dithered), w, len(rows))
        self.assertLess(after, before / 3, "block error %.2f undithered, %.2f dithered" % (before, after))
        for k, p in enumerate(want):
            if p[3] < 128:
                self.assertEqual(dithered[k], 255, k)
            elif exact(k):
                self.assertEqual(dithered[k], plain[k], k)

    def test_true_colour(self):
        pixels = self.gradient()
        f = self.folder({"g.png": png_bytes(self.W, self.H, RGBA, flat(pixels, 4))})
        self.lumpix(["convert", "g.png", "plain.lmp"], f)
        self.lumpix(["convert", "--dither", "g.png", "dithered.lmp"], f)
        plain, dithered = lmp_pixels(f.get("plain.lmp")), lmp_pixels(f.get("dithered.lmp"))
        self.assertEqual(plain, Nearest(GAME6).pixels(pixels))
        self.check(plain, dithered, pixels, lambda k: (k // self.W) % 12 == 5)

    def test_a_fix(self):
        # The gradient drawn in a palette of its own: 256 greys, and the game's colours in the rows.
        greys = bytes(v for i in range(256) for v in (i, i, i))
        pixels = [(48 + x * 96 // (self.W - 1),) * 3 + (255,) for y in range(self.H) for x in range(self.W)]
        f = self.folder({"g.png": png_bytes(self.W, self.H, INDEXED, [p[0] for p in pixels], 8, greys)})
        self.lumpix(["fix", "g.png", "-o", "plain.lmp"], f)
        self.lumpix(["fix", "--dither", "g.png", "-o", "dithered.lmp"], f)
        plain, dithered = lmp_pixels(f.get("plain.lmp")), lmp_pixels(f.get("dithered.lmp"))
        self.assertEqual(plain, remapped([p[0] for p in pixels],
                                         nearest_remap(GAME6, shifted_palette(greys))))
        exact = {i for i in range(256) if any(GAME6[3 * j:3 * j + 3] == bytes([i >> 2] * 3)
                                              for j in range(1, 256))}
        self.check(plain, dithered, pixels, lambda k: pixels[k][0] in exact)


class FixInPlace(CommandTest):
    def test_a_png_fixed_in_place_keeps_the_old_one(self):
        old = png_bytes(W, H, INDEXED, SPRITE, plte=FOREIGN8, trns=ALPHA)
        table = nearest_remap(GAME6, shifted_palette(FOREIGN8), 255)
        table = [255 if ALPHA[i] < 128 or i == 255 else table[i] for i in range(256)]
        f = self.folder({"a.png": old})
        self.lumpix(["fix", "--transparent", "a.png"], f)
        self.assertEqual(f.get("a.png.bak"), old)
        self.assertEqual(indexed_png(f.get("a.png")),
                         (W, H, WRITTEN8, bytes([255] * 255 + [0]), remapped(SPRITE, table)))


class Info(CommandTest):
    def test_one_line_a_png(self):
        rgba = colourful(4, 2, alpha=True)
        counted = lambda indices: "%d colour%s, %d Full Bright pixels, %d pixels of colour 255" % (
            len(set(indices)), "" if len(set(indices)) == 1 else "s", sum(224 <= v < 255 for v in indices),
            indices.count(255))
        matched = Nearest(GAME6).pixels(rgba)
        huge = SIGNATURE + ihdr(100000, 3, 8, RGB) + chunk(b"IEND", b"")
        holes = FOREIGN8[:12] + bytes(756)
        off = sum(shifted_palette(holes)[3 * i:3 * i + 3] != GAME6[3 * i:3 * i + 3] for i in range(256))
        f = self.folder({
            "ours.png": png_bytes(4, 2, INDEXED, [0, 224, 254, 255, 255, 1, 1, 0], plte=WRITTEN8),
            "holes.png": png_bytes(4, 2, INDEXED, [0, 1, 2, 3, 3, 2, 1, 0], 2, FOREIGN8[:12], b"\xff\0"),
            "photo.png": png_bytes(4, 2, RGBA, flat(rgba, 4), 16), "huge.png": huge,
            "cut.png": png_bytes(4, 2, RGB, [9] * 24)[:60]})
        p = run(["info", "ours.png", "holes.png", "photo.png", "huge.png", "cut.png"], f)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(lines(p.stdout), [
            "ours.png: PNG (indexed, 8 bits), 4 x 2, the game's palette, 5 colours, "
            "2 Full Bright pixels, 2 pixels of colour 255",
            "holes.png: PNG (indexed, 2 bits), 4 x 2, its palette differs from the game's in %d "
            "entries, 4 colours, 0 Full Bright pixels, 2 pixels of colour 255" % off,
            "photo.png: PNG (RGBA, 16 bits), 4 x 2, true colour, matched to the game's palette: "
            + counted(list(matched)),
            "huge.png: PNG (RGB, 8 bits), 100000 x 3, too large to count its colours "
            "(the limit is 8192 a side)"])
        self.assertEqual(lines(p.stderr), ["lumpix: cut.png: the file is cut short"])


class View(CommandTest):
    def test_a_true_colour_png_in_the_game_s_colours(self):
        rgba = colourful(W, H, alpha=True)
        f = self.folder({"photo.png": png_bytes(W, H, RGBA, flat(rgba, 4))})
        p, shots = dumped(f, ["photo.png"])
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(shots, [ppm_bytes(W, H, expected_screen(Nearest(GAME6).pixels(rgba), GAME6))])


def cut_after(data, kind, extra):
    """The file cut extra bytes into the chunk of that kind."""
    at = data.index(kind) - 4
    return data[:at + extra]


def spoilt_crc(data, kind):
    at = data.index(kind)
    n = int.from_bytes(data[at - 4:at], "big")
    crc = at + 4 + n
    return data[:crc] + bytes([data[crc] ^ 1]) + data[crc + 1:]


def bomb(w, h, inflated):
    """Rows of a w x h grey picture followed by far more compressed zeros than it holds."""
    z = zlib.compressobj(9)
    out = z.compress(bytes(h * (w + 1)))
    block = bytes(1 << 20)
    for _ in range(inflated >> 20):
        out += z.compress(block)
    return png_bytes(w, h, GREY, None, idat=out + z.flush())


class Hostile(CommandTest):
    """Damaged and hostile PNGs: one line each naming the file and why, status
    1, nothing written, memory bounded by the picture's declared size."""

    GOOD = png_bytes(W, H, RGB, flat(colourful(W, H), 3))
    CASES = [
        ("short.png", GOOD[:6], "not a PNG file"),
        ("cut-header.png", cut_after(GOOD, b"IHDR", 15), "the file is cut short"),
        ("cut-pixels.png", cut_after(GOOD, b"IDAT", 200), "the file is cut short"),
        ("no-end.png", GOOD[:-12], "the file is cut short"),
        ("crc-header.png", spoilt_crc(GOOD, b"IHDR"), "a damaged PNG (IHDR: CRC error)"),
        ("crc-pixels.png", spoilt_crc(GOOD, b"IDAT"), "a damaged PNG (IDAT: CRC error)"),
        ("huge.png", SIGNATURE + ihdr(100000, 100000, 8, RGBA) + chunk(b"IEND", b""),
         "a picture of 100000 x 100000 is too large to convert (the limit is 8192 x 8192)"),
        ("wide.png", SIGNATURE + ihdr(8193, 1, 1, GREY) + chunk(b"IEND", b""),
         "a picture of 8193 x 1 is too large to convert (the limit is 8192 x 8192)"),
        ("zero.png", SIGNATURE + ihdr(0, 5, 8, GREY) + chunk(b"IEND", b""),
         "a damaged PNG (Image width is zero in IHDR)"),
        ("depth.png", SIGNATURE + ihdr(4, 4, 5, RGB) + chunk(b"IEND", b""),
         "a damaged PNG (Invalid bit depth in IHDR)"),
        ("no-palette.png", png_bytes(4, 4, INDEXED, [0] * 16), "a damaged PNG (IDAT: Missing PLTE before IDAT)"),
        ("bomb.png", bomb(64, 64, 64 << 20), "a damaged PNG (IDAT: Too much image data)"),
    ]

    def test_one_line_each_nothing_written(self):
        f = self.folder({name: data for name, data, _ in self.CASES})
        os.makedirs(os.path.join(f.path, "out"))
        before = f.snapshot()
        names = [name for name, _, _ in self.CASES]
        for args in [["convert", "-t", "lmp"], ["convert", "-t", "png", "-d", "out"], ["fix"], ["view"]]:
            for name in names if args == ["view"] else [None]:
                with self.subTest(args=args, name=name):
                    p = run(args + ([name] if name else names), f)
                    want = [(n, line) for n, _, line in self.CASES if name in (None, n)]
                    if args == ["view"]:
                        want = [(n, line.replace("to convert", "to show")) for n, line in want]
                    self.assertEqual((p.returncode, lines(p.stderr)),
                                     (1, ["lumpix: %s: %s" % w for w in want]))
                    self.assertEqual(f.snapshot(), before)

    def test_a_bomb_is_stopped_at_the_picture_s_end(self):
        f = self.folder({"good.png": png_bytes(64, 64, GREY, [0] * 4096),
                         "bomb.png": bomb(64, 64, 256 << 20)})
        status, _, good = peak_kib(["convert", "good.png", "good.lmp"], f)
        self.assertEqual(status, 0)
        status, err, bombed = peak_kib(["convert", "bomb.png", "bomb.lmp"], f)
        self.assertEqual((status, err), (1, b"lumpix: bomb.png: a damaged PNG (IDAT: Too much image data)\n"))
        self.assertLess(bombed, good + 16 * 1024, "peak memory, KiB")


if __name__ == "__main__":
    unittest.main()
