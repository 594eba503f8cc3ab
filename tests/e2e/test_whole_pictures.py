"""Pictures of the sizes modders have today kept whole from file to file, and
the pictures that can't be converted refused with one line and nothing written:
too large to keep, not 256-colour, a side of 0 or less. A palette of 8-bit
levels is named."""

import os
import subprocess
import unittest

from command_line import pattern
from harness import (EXIT, GAME6, GAME8, WRITTEN8, FolderTest, drawn_screen, expected_screen,
                     header_template, lmp_bytes, raw_pcx, run_pipe, word)

try:
    from PIL import Image
except ImportError:  # only Debian's /usr/bin/python3 has it
    Image = None

CONVERT = "/usr/bin/convert"
SIZES = [(640, 512), (320, 240), (256, 256), (64, 1100), (400, 100)]


class RoundTrips(FolderTest):
    def test_l_then_p_gives_every_pixel_back(self):
        for w, h in SIZES:
            with self.subTest(size=(w, h)):
                pixels = pattern(w, h)
                lmp = lmp_bytes(w, h, pixels)
                f = self.folder({"pic.lmp": lmp})
                r = run_pipe(b"Lpic\nout\n nPout\nback\n y", f)
                self.assertEqual((r.status, r.err), (0, b""))
                out = f.get("out.pcx")
                self.assertEqual((out[8:10], out[10:12], out[66:68]), (word(w - 1), word(h - 1), word(w)))
                self.assertEqual(f.get("back.lmp"), lmp)
                # the screen shows what the window holds, as it always has
                screen = expected_screen(drawn_screen(w, h, pixels), GAME6)
                self.assertEqual(r.dumps, [screen, screen])
                self.read_back_by_others(os.path.join(f.path, "out.pcx"), w, h, pixels)

    def read_back_by_others(self, path, w, h, pixels):
        with self.subTest(reader="Pillow"):
            if Image is None:
                self.skipTest("Pillow is not installed for this python")
            with Image.open(path) as im:
                self.assertEqual((im.mode, im.size), ("P", (w, h)))
                self.assertEqual(bytes(im.getdata()), pixels)
        with self.subTest(reader="ImageMagick"):
            if not os.access(CONVERT, os.X_OK):
                self.skipTest("ImageMagick is not installed")
            p = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stdout, b"".join(WRITTEN8[3 * i:3 * i + 3] for i in pixels))


def declared_lmp(w, h):
    return lmp_bytes(w, h, b"\x05" * 300)


def declared_pcx(w, h):
    return raw_pcx(w - 1, h - 1, b"\xc5\x09" * 100)


def too_large(name, w, h):
    return b"lumpix: %s: a picture of %d x %d is too large to convert (the limit is 8192 x 8192)\n" % (
        name.encode(), w, h)


class TooLarge(FolderTest):
    """Larger than 8192 a side: shown as the screen holds it, never written."""

    CASES = [
        ("L", "big.lmp", declared_lmp, b"Lbig\nout\n y", "out.pcx"),
        ("P", "big.pcx", declared_pcx, b"Pbig\nout\n y", "out.lmp"),
        ("F", "big.pcx", declared_pcx, b"Fbig\n y", "big.pcx"),
    ]

    def test_each_writer_refuses_with_one_line(self):
        for key, name, make, keys, target in self.CASES:
            for w, h in [(8193, 3), (3, 8193), (32767, 32767)]:
                with self.subTest(key=key, size=(w, h)):
                    f = self.folder({name: make(w, h), "out.pcx": b"old", "out.lmp": b"old"})
                    before = f.snapshot()
                    r = run_pipe(keys, f)
                    self.assertEqual(r.status, 0)
                    self.assertEqual(r.err, too_large(name, w, h))
                    self.assertEqual(f.snapshot(), before)
                    self.assertEqual(len(r.dumps), 1)
                    self.assertTrue(r.out.endswith(EXIT))

    def test_the_largest_kept_picture_is_written(self):
        f = self.folder({"big.lmp": declared_lmp(8192, 2)})
        r = run_pipe(b"Lbig\nout\n y", f)
        self.assertEqual(r.err, b"")
        self.assertEqual(f.get("out.pcx")[8:12], word(8191) + word(1))

    def test_the_screen_shows_what_it_always_showed(self):
        # 400 x 8193: rows repeat the window every 1,024, so the screen is the
        # last rows' bytes, and past the file's end every pixel is 255.
        data = lmp_bytes(400, 8193, bytes((x + y) % 250 for y in range(3) for x in range(400)))
        f = self.folder({"big.lmp": data})
        r = run_pipe(b"Vbig\n y", f)
        fb = bytearray(65536)
        for y in range(8193):
            for x in range(400):
                k = y * 400 + x
                fb[(y * 320 + x) % 65536] = data[8 + k] if 8 + k < len(data) else 255
        self.assertEqual(r.dumps[0], expected_screen(fb[:64000], GAME6))


class NoPixels(FolderTest):
    """A side of 0 or less: shown (as nothing), never written, one line as the
    command line's."""

    CASES = [
        ("L", "z.lmp", lmp_bytes(0, 0, b""), b"Lz\nout\n y", "out.pcx"),
        ("L", "z.lmp", b"\2\0\0\0\xff\xff\xff\xff", b"Lz\nout\n y", "out.pcx"),  # 2 x -1
        ("L", "z.lmp", lmp_bytes(3, 0, b"\5\5\5"), b"Lz\nout\n y", "out.pcx"),
        ("P", "z.pcx", raw_pcx(-1, 3, b"\xc5\x09"), b"Pz\nout\n y", "out.lmp"),
        ("P", "z.pcx", raw_pcx(4, -2, b"\xc5\x09"), b"Pz\nout\n y", "out.lmp"),
        ("F", "z.pcx", raw_pcx(-1, 3, b"\xc5\x09"), b"Fz\n y", "z.pcx"),
    ]

    def test_each_writer_refuses_with_one_line(self):
        for key, name, data, keys, target in self.CASES:
            with self.subTest(key=key, data=data[:12]):
                f = self.folder({name: data})
                before = f.snapshot()
                r = run_pipe(keys, f)
                self.assertEqual(r.status, 0)
                self.assertEqual(r.err, b"lumpix: %s: can't be written as a .%s\n" % (
                    target.encode(), target[-3:].encode()))
                self.assertEqual(f.snapshot(), before)
                self.assertEqual(len(r.dumps), 1)
                self.assertTrue(r.out.endswith(EXIT))


def pcx_of_kind(bits, planes, w=6, h=2):
    """A PCX header of that kind with rows of 0x11 bytes and the byte 12 and a palette after."""
    head = bytearray(header_template())
    head[3], head[65] = bits, planes
    bpl = (w * bits + 7) // 8
    rows = b"\x11" * ((bpl + bpl % 2) * planes * h)
    return raw_pcx(w - 1, h - 1, rows, bytes_per_line=bpl + bpl % 2, header=head)


def pillow_kind(mode):
    im = Image.new("RGB", (9, 4))
    im.putdata([(x * 30, y * 60, (x + y) * 20) for y in range(4) for x in range(9)])
    if mode != "RGB":
        im = im.convert(mode)
    return im


class NotTwoHundredFiftySixColours(FolderTest):
    """PCX files of other kinds are shown as before, but P, F and E-then-P
    write nothing for them and say why."""

    KEYS = [("P", b"Pphoto\nout\n y"), ("F", b"Fphoto\n y"), ("E then P", b"Ex" + b"photo\n nPphoto\nout\n y")]

    def pillow_file(self, mode):
        path = os.path.join(self.folder().path, "p.pcx")
        pillow_kind(mode).save(path)
        with open(path, "rb") as fh:
            return fh.read()

    def files(self):
        """(what, the file's bytes or None where the program that makes it is
        missing, the kind said, why it is missing)."""
        made = [("4-bit", pcx_of_kind(1, 4), b"a 4-bit PCX (4 planes of 1 bit)", None),
                ("4-bit packed", pcx_of_kind(4, 1), b"a 4-bit PCX (1 plane of 4 bits)", None),
                ("24-bit", pcx_of_kind(8, 3), b"a 24-bit PCX (3 planes of 8 bits)", None),
                ("32-bit", pcx_of_kind(8, 4), b"a 32-bit PCX (4 planes of 8 bits)", None)]
        theirs = []
        for mode, kind in [("RGB", b"a 24-bit PCX (3 planes of 8 bits)"), ("1", b"a 1-bit PCX (1 plane of 1 bit)")]:
            theirs.append(("Pillow " + mode, self.pillow_file(mode) if Image is not None else None, kind,
                           "Pillow is not installed for this python"))
        magick = None
        if os.access(CONVERT, os.X_OK):
            magick = subprocess.run([CONVERT, "-size", "9x4", "plasma:fractal", "pcx:-"],
                                    capture_output=True).stdout
        theirs.append(("ImageMagick", magick, b"a 24-bit PCX (3 planes of 8 bits)", "ImageMagick is not installed"))
        return made + theirs

    def test_one_line_and_nothing_written(self):
        for what, data, kind, missing in self.files():
            for key, keys in self.KEYS:
                with self.subTest(file=what, key=key):
                    if data is None:
                        self.skipTest(missing)
                    f = self.folder({"photo.pcx": data, "out.lmp": b"old"})
                    before = f.snapshot()
                    r = run_pipe(keys, f)
                    self.assertEqual(r.status, 0)
                    self.assertEqual(r.err, b"lumpix: photo.pcx: " + kind + b", not a 256-colour one: not converted\n")
                    self.assertEqual(f.snapshot(), before)
                    self.assertTrue(r.out.endswith(EXIT))

    def test_a_file_too_short_to_say_is_converted(self):
        # Twelve bytes of header declaring 2 x 1: NPlanes is not there.
        f = self.folder({"photo.pcx": b"\x0a\x05\x01\x08" + word(0) + word(0) + word(1) + word(0)})
        r = run_pipe(b"Pphoto\nout\n y", f)
        self.assertEqual(r.err, b"")
        self.assertEqual(f.get("out.lmp"), lmp_bytes(2, 1, b"\xff\xff"))

    def test_a_file_too_short_to_say_its_size_has_no_pixels_to_convert(self):
        # Two bytes of header: no size, no BitsPerPixel, no NPlanes; 0 x 0.
        f = self.folder({"photo.pcx": b"\x0a\x05"})
        r = run_pipe(b"Pphoto\nout\n y", f)
        self.assertEqual(r.err, b"lumpix: out.lmp: can't be written as a .lmp\n")
        self.assertFalse(f.exists("out.lmp"))


class EightBitPalette(FolderTest):
    def test_named_in_one_line_and_the_run_otherwise_the_same(self):
        pixels = pattern(20, 10)
        files = {"pic.lmp": lmp_bytes(20, 10, pixels)}
        plain = self.folder(files)
        want = run_pipe(b"Vpic\n nLpic\nout\n y", plain)
        f = self.folder(dict(files, **{"quakepal.pal": GAME8}))
        r = run_pipe(b"Vpic\n nLpic\nout\n y", f)
        self.assertEqual(r.err, b"lumpix: quakepal.pal looks like a palette of 8-bit levels (0-255); "
                                b"lumpix expects 6-bit levels (0-63) ('lumpix init -f' narrows it)\n")
        self.assertEqual(r.out, want.out)
        # the levels go to the display and into the PCX as ever: the display
        # keeps their low six bits, the PCX their shifted low eight
        self.assertEqual(f.get("out.pcx")[-768:], bytes((v << 2) & 0xFF for v in GAME8))


if __name__ == "__main__":
    unittest.main()
