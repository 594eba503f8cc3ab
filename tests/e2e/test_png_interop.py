"""PNG between lumpix and other programs: the PNGs we write read by Pillow,
ImageMagick and pngcheck; theirs (indexed, true colour of 8 and 16 bits,
grey, interlaced, with transparency) and their 24-bit PCX files read by us."""

import os
import shutil
import struct
import subprocess
import unittest

from command_line import CommandTest, lines, pattern
from harness import GAME6, WRITTEN8, lmp_bytes, nearest_remap, remapped, shifted_palette
from png_files import ALPHA, Nearest, colourful, colours_kept, lmp_pixels, narrowed, wide

try:
    from PIL import Image
except ImportError:  # only Debian's /usr/bin/python3 has it
    Image = None

CONVERT = "/usr/bin/convert"
W, H = 37, 23
SPRITE = pattern(W, H)


def have(program):
    return os.access(program, os.X_OK)


def magick(*args):
    subprocess.run([CONVERT, *args], check=True, capture_output=True)


def kind_of(test, folder, name):
    """The kind lumpix's info names, so that a case is known to be what it means to be."""
    return lines(test.lumpix(["info", name], folder).stdout)[0].split(": ")[1].split("), ")[0] + ")"


def netpbm16(rgba, channels, w, h):
    """A 16-bit PGM, PPM or PAM (RGB with alpha) of the pixels, for ImageMagick to write as PNG."""
    pick = {1: (0,), 3: (0, 1, 2), 4: (0, 1, 2, 3)}[channels]
    body = b"".join(struct.pack(">H", wide(p[c])) for p in rgba for c in pick)
    if channels == 4:
        head = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h)
    else:
        head = b"%s\n%d %d\n65535\n" % (b"P5" if channels == 1 else b"P6", w, h)
    return head + body


@unittest.skipIf(Image is None, "Pillow is not installed for this python")
class TheirsReadByUs(CommandTest):
    def pillow_indexed(self, path, palette, **save):
        im = Image.new("P", (W, H))
        im.putpalette(palette)
        im.putdata(SPRITE)
        im.save(path, **save)

    def test_pillow_s_indexed_png_keeps_every_index(self):
        holes = lambda trns: bytes(255 if i < len(trns) and trns[i] < 128 else i for i in SPRITE)
        for save, want in [({}, SPRITE), ({"transparency": 255}, SPRITE),
                           ({"transparency": 17}, holes(bytes([255] * 17 + [0]))),
                           ({"transparency": ALPHA}, holes(ALPHA))]:
            with self.subTest(save=list(save)):
                f = self.folder()
                self.pillow_indexed(os.path.join(f.path, "in.png"), WRITTEN8, **save)
                self.assertEqual(kind_of(self, f, "in.png"), "PNG (indexed, 8 bits)")
                self.lumpix(["convert", "in.png", "out.lmp"], f)
                self.assertEqual(lmp_pixels(f.get("out.lmp")), want)

    @unittest.skipUnless(have(CONVERT), "ImageMagick is not installed")
    def test_imagemagick_s_indexed_png_keeps_every_colour(self):
        # ImageMagick orders the palette its own way: the indices move, the
        # colours stay, and --fix finds each its place in the game's palette.
        f = self.folder({"s.lmp": lmp_bytes(W, H, SPRITE)})
        self.lumpix(["convert", "s.lmp", "s.pcx"], f)
        magick(os.path.join(f.path, "s.pcx"), os.path.join(f.path, "im.png"))
        self.assertEqual(kind_of(self, f, "im.png"), "PNG (indexed, 8 bits)")
        self.lumpix(["convert", "--fix", "im.png", "out.lmp"], f)
        self.assertEqual(lmp_pixels(f.get("out.lmp")),
                         remapped(SPRITE, nearest_remap(GAME6, shifted_palette(WRITTEN8))))

    def test_true_colour_to_the_nearest(self):
        w, h = 24, 17
        rgba, rgba_alpha = colourful(w, h), colourful(w, h, alpha=True)
        grey = [(p[0],) * 3 + (255,) for p in rgba]
        grey_alpha = [(p[0],) * 3 + (p[3],) for p in rgba_alpha]
        key = rgba[5][:3]
        keyed = [p[:3] + ((0,) if p[:3] == key else (255,)) for p in rgba]

        def pillow(mode, pixels, **save):
            def make(path):
                if mode == "I;16":
                    im = Image.new("I;16", (w, h))
                    im.putdata([wide(p[0]) for p in pixels])
                else:
                    im = Image.new("RGBA", (w, h))
                    im.putdata(pixels)
                    im = im.convert(mode)
                im.save(path, **save)
            return make

        def im16(channels, pixels, prefix, *args):
            def make(path):
                source = path + ".pam"
                with open(source, "wb") as out:
                    out.write(netpbm16(pixels, channels, w, h))
                magick(source, *args, prefix + path)
                os.remove(source)
            return make

        def im8(pixels, prefix, *args):
            def make(path):
                source = path + ".source.png"
                pillow("RGBA", pixels)(source)
                magick(source, *args, prefix + path)
                os.remove(source)
            return make

        nearest = Nearest(GAME6)
        cases = [  # (the kind info names, how it is made, the colours it holds, ImageMagick's)
            ("PNG (RGB, 8 bits)", pillow("RGB", rgba), rgba, False),
            ("PNG (RGBA, 8 bits)", pillow("RGBA", rgba_alpha), rgba_alpha, False),
            ("PNG (grey, 8 bits)", pillow("L", grey), grey, False),
            ("PNG (grey and alpha, 8 bits)", pillow("LA", grey_alpha), grey_alpha, False),
            ("PNG (grey, 16 bits)", pillow("I;16", grey), narrowed(grey, 1), False),
            ("PNG (RGB, 8 bits)", pillow("RGB", rgba, transparency=key), keyed, False),
            ("PNG (RGB, 16 bits)", im16(3, rgba, "PNG48:"), narrowed(rgba, 3), True),
            ("PNG (RGBA, 16 bits)", im16(4, rgba_alpha, "PNG64:"), narrowed(rgba_alpha, 4), True),
            ("PNG (grey, 16 bits)", im16(1, grey, "PNG:", "-depth", "16"), narrowed(grey, 1), True),
            ("PNG (RGBA, 16 bits, interlaced)", im16(4, rgba_alpha, "PNG64:", "-interlace", "PNG"),
             narrowed(rgba_alpha, 4), True),
            ("PNG (RGB, 8 bits, interlaced)", im8(rgba, "PNG24:", "-interlace", "PNG"), rgba, True),
            ("PNG (RGBA, 8 bits, interlaced)", im8(rgba_alpha, "PNG32:", "-interlace", "PNG"),
             rgba_alpha, True),
        ]
        for kind, make, colours, by_imagemagick in cases:
            with self.subTest(kind=kind):
                if by_imagemagick and not have(CONVERT):
                    self.skipTest("ImageMagick is not installed")
                f = self.folder()
                make(os.path.join(f.path, "in.png"))
                self.assertEqual(kind_of(self, f, "in.png"), kind)
                self.lumpix(["convert", "in.png", "out.lmp"], f)
                self.assertEqual(lmp_pixels(f.get("out.lmp")), nearest.pixels(colours))

    def test_their_pcx_of_other_kinds(self):
        w, h = 24, 17
        rgba = colourful(w, h)
        im = Image.new("RGB", (w, h))
        im.putdata([p[:3] for p in rgba])
        bits = Image.new("1", (w, h))
        bits.putdata([255 * ((x + y) % 3 == 0) for y in range(h) for x in range(w)])
        f = self.folder()
        im.save(os.path.join(f.path, "pillow.pcx"))
        bits.save(os.path.join(f.path, "bits.pcx"))
        for name in ["pillow.pcx", "magick.pcx"]:
            with self.subTest(name=name):
                if name == "magick.pcx":
                    if not have(CONVERT):
                        self.skipTest("ImageMagick is not installed")
                    magick(os.path.join(f.path, "pillow.pcx"), os.path.join(f.path, "magick.pcx"))
                self.assertEqual(kind_of(self, f, name), "PCX (8 bits, 3 planes)")
                self.lumpix(["convert", name, name[:-4] + ".lmp"], f)
                self.assertEqual(lmp_pixels(f.get(name[:-4] + ".lmp")), Nearest(GAME6).pixels(rgba))
        ones = bytes((x + y) % 3 == 0 for y in range(h) for x in range(w))
        self.assertEqual(kind_of(self, f, "bits.pcx"), "PCX (1 bit, 1 plane)")
        self.lumpix(["convert", "bits.pcx", "bits.lmp", "--keep-indices"], f)
        self.assertEqual(lmp_pixels(f.get("bits.lmp")), ones)
        # Black is the game's colour 0; white isn't its colour 1, so it is matched.
        self.lumpix(["convert", "-f", "bits.pcx", "bits.lmp"], f)
        kept = colours_kept(bytes([0, 0, 0, 255, 255, 255]))[0]
        self.assertEqual((kept[0], lmp_pixels(f.get("bits.lmp"))), (0, bytes(kept[v] for v in ones)))
        self.lumpix(["convert", "--fix", "bits.pcx", "fixed.lmp"], f)
        black_white = Nearest(GAME6).pixels([(0, 0, 0, 255), (255, 255, 255, 255)])
        self.assertEqual(lmp_pixels(f.get("fixed.lmp")), bytes(black_white[v] for v in ones))


class OursReadByThem(CommandTest):
    """Our PNGs: the game's palette, the indices, and with --transparent 255 transparent."""

    SIZES = [(37, 23), (1, 1), (320, 200), (3, 200)]

    def written(self, transparent):
        files = {"p%dx%d.lmp" % size: lmp_bytes(*size, pattern(*size)) for size in self.SIZES}
        f = self.folder(files)
        self.lumpix(["convert", "-t", "png"] + (["--transparent"] if transparent else []) + sorted(files), f)
        return f, [(os.path.join(f.path, "p%dx%d.png" % size), size) for size in self.SIZES]

    @unittest.skipUnless(shutil.which("pngcheck"), "pngcheck is not installed")
    def test_pngcheck_finds_no_fault(self):
        for transparent in [False, True]:
            f, written = self.written(transparent)
            for path, size in written:
                with self.subTest(transparent=transparent, size=size):
                    p = subprocess.run(["pngcheck", "-q", path], capture_output=True)
                    self.assertEqual((p.returncode, p.stdout), (0, b""))

    @unittest.skipIf(Image is None, "Pillow is not installed for this python")
    def test_pillow_reads_them(self):
        for transparent in [False, True]:
            f, written = self.written(transparent)
            for path, size in written:
                with self.subTest(transparent=transparent, size=size), Image.open(path) as im:
                    self.assertEqual((im.format, im.mode, im.size), ("PNG", "P", size))
                    self.assertEqual(bytes(im.getdata()), pattern(*size))
                    self.assertEqual(bytes(im.getpalette()), WRITTEN8)
                    # Pillow names a palette with one transparent entry by that entry.
                    self.assertEqual(im.info.get("transparency"), 255 if transparent else None)
                    alpha = bytes(im.convert("RGBA").getdata(3))
                    self.assertEqual(alpha, bytes(0 if transparent and v == 255 else 255
                                                  for v in pattern(*size)))

    @unittest.skipUnless(have(CONVERT), "ImageMagick is not installed")
    def test_imagemagick_reads_them(self):
        for transparent in [False, True]:
            f, written = self.written(transparent)
            for path, size in written:
                with self.subTest(transparent=transparent, size=size):
                    p = subprocess.run([CONVERT, path, "-depth", "8", "rgba:-"], capture_output=True)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    want = b"".join(WRITTEN8[3 * i:3 * i + 3] + bytes([0 if transparent and i == 255 else 255])
                                    for i in pattern(*size))
                    self.assertEqual(p.stdout, want)


if __name__ == "__main__":
    unittest.main()
