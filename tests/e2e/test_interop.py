"""PCX files from other programs shown and saved right, and ours opened by them."""

import os
import subprocess
import unittest

from harness import (GAME6, WRITTEN8, FolderTest, expected_screen, lmp_bytes, nearest_remap, remapped,
                     run_pipe, screen_of, shifted_palette)

try:
    from PIL import Image
except ImportError:  # only Debian's /usr/bin/python3 has it
    Image = None

CONVERT = "/usr/bin/convert"
# A palette of our own for the pictures others write, nothing like the game's.
OTHER8 = [((i * 7) % 256, (i * 13 + 5) % 256, (i * 29 + 11) % 256) for i in range(256)]
SIZES = [(37, 9), (40, 9), (1, 1), (3, 200), (320, 200), (319, 7)]


def pattern(w, h):
    return [(x * 11 + y * 3) % 200 + 17 for y in range(h) for x in range(w)]


def have_convert():
    return os.access(CONVERT, os.X_OK)


@unittest.skipIf(Image is None, "Pillow is not installed for this python")
class OthersFiles(FolderTest):
    """Pictures written by ImageMagick and Pillow, shown by R, saved by P, fixed by F."""

    def pillow_picture(self, w, h):
        im = Image.new("P", (w, h))
        im.putpalette([v for c in OTHER8 for v in c])
        im.putdata(pattern(w, h))
        return im

    def written_by(self, writer, folder, w, h):
        path = os.path.join(folder.path, "pic.pcx")
        im = self.pillow_picture(w, h)
        if writer == "pillow":
            im.save(path)
        else:
            png = os.path.join(folder.path, "in.png")
            im.save(png)
            subprocess.run([CONVERT, png, "-type", "palette", path], check=True)
            os.remove(png)
        data = folder.get("pic.pcx")
        self.assertEqual((data[3], data[65]), (8, 1), "not an 8-bit one-plane PCX")
        # Pillow reads the indices and palette the writer chose (ImageMagick may reorder).
        with Image.open(path) as back:
            indices = list(back.getdata())
            pal = bytes(back.getpalette()[:768]).ljust(768, b"\0")
        rgb = [tuple(pal[3 * i:3 * i + 3]) for i in indices]
        self.assertTrue(rgb == [OTHER8[i] for i in pattern(w, h)], "the writer changed the colours")
        return data, bytes(indices), pal

    def check(self, writer):
        for w, h in SIZES:
            with self.subTest(writer=writer, size=(w, h)):
                f = self.folder()
                data, indices, pal = self.written_by(writer, f, w, h)
                bpl = data[66] | data[67] << 8
                if writer == "pillow" and w % 2:
                    self.assertEqual(bpl, w + 1)  # padded rows: the case that must not shear
                r = run_pipe(b"Rpic\n nPpic\nout\n nFpic\n y", f)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(r.dumps[0], expected_screen(screen_of(w, h, indices), GAME6))
                self.assertEqual(r.dumps[1], r.dumps[0])
                self.assertEqual(f.get("out.lmp"), lmp_bytes(w, h, indices))
                table = nearest_remap(GAME6, shifted_palette(pal))
                self.assertEqual(r.dumps[2], expected_screen(
                    remapped(screen_of(w, h, indices), table), GAME6))
                self.assertEqual(f.get("backup.pcx"), data)

    def test_pillow(self):
        self.check("pillow")

    @unittest.skipUnless(have_convert(), "ImageMagick is not installed")
    def test_imagemagick(self):
        self.check("imagemagick")


class OurFiles(FolderTest):
    """lumpix's .pcx files read by ImageMagick and Pillow: same pixels, the game's palette."""

    def written_by_lumpix(self, w, h, pixels):
        f = self.folder({"pic.lmp": lmp_bytes(w, h, pixels)})
        r = run_pipe(b"Lpic\nout\n y", f)
        self.assertEqual(r.status, 0, r.err)
        return f, os.path.join(f.path, "out.pcx")

    @unittest.skipIf(Image is None, "Pillow is not installed for this python")
    def test_pillow_reads_them(self):
        for w, h in SIZES:
            with self.subTest(size=(w, h)):
                pixels = bytes(pattern(w, h))
                _, path = self.written_by_lumpix(w, h, pixels)
                with Image.open(path) as im:
                    self.assertEqual((im.format, im.mode, im.size), ("PCX", "P", (w, h)))
                    self.assertEqual(bytes(im.getdata()), pixels)
                    self.assertEqual(bytes(im.getpalette()[:768]), WRITTEN8)

    @unittest.skipUnless(have_convert(), "ImageMagick is not installed")
    def test_imagemagick_reads_them(self):
        pal = WRITTEN8
        for w, h in SIZES:
            with self.subTest(size=(w, h)):
                pixels = bytes(pattern(w, h))
                _, path = self.written_by_lumpix(w, h, pixels)
                p = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True)
                self.assertEqual(p.returncode, 0, p.stderr)
                want = b"".join(pal[3 * i:3 * i + 3] for i in pixels)
                self.assertEqual(p.stdout, want)
                size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"],
                                      capture_output=True).stdout
                self.assertEqual(size, b"%d %d" % (w, h))

    @unittest.skipIf(Image is None, "Pillow is not installed for this python")
    def test_a_fixed_file_opens_in_pillow_with_the_fixed_pixels(self):
        w, h = 37, 9
        im = Image.new("P", (w, h))
        im.putpalette([v for c in OTHER8 for v in c])
        im.putdata(pattern(w, h))
        f = self.folder()
        im.save(os.path.join(f.path, "pic.pcx"))
        run_pipe(b"Fpic\n y", f)
        table = nearest_remap(GAME6, shifted_palette(bytes(v for c in OTHER8 for v in c)))
        with Image.open(os.path.join(f.path, "pic.pcx")) as back:
            self.assertEqual(back.size, (w, h))
            self.assertEqual(bytes(back.getdata()), remapped(pattern(w, h), table))
            self.assertEqual(bytes(back.getpalette()[:768]), WRITTEN8)


if __name__ == "__main__":
    unittest.main()
