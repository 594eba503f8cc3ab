"""Tiny files that declare large pictures: a PCX of planes or a PNG claims
memory only as far as its bytes can fill the picture. One that can't fill
it is one line and status 1, nothing written; the peak memory of the run
(ru_maxrss, a bound, not a timing) stays near that of a tiny picture's,
sixteen such files at once included. A 256-colour PCX keeps the menu's rule:
the rest of its picture is 255."""

import os
import struct
import unittest
import zlib

from command_line import CommandTest, lines, run
from harness import header_template, lmp_bytes, word
from png_files import GREY, INDEXED, RGB, RGBA, SIGNATURE, chunk, ihdr, png_bytes
from running import peak_kib

SIDE = 8192
MIB = 1024


def planes_pcx(bits, planes, w, h, code=b""):
    """A PCX of that kind: our header with its fields set, then the code bytes."""
    head = bytearray(header_template())
    head[3], head[65] = bits, planes
    head[8:12] = word(w - 1) + word(h - 1)
    head[66:68] = word((w * bits + 7) // 8)
    return bytes(head) + bytes(code)


def coded(data):
    """The bytes as runs of up to 63, as a PCX codes them."""
    out = bytearray()
    for at in range(0, len(data), 63):
        run = data[at:at + 63]
        assert run == bytes([run[0]]) * len(run)
        out += bytes([192 + len(run), run[0]])
    return bytes(out)


def adam7_rows(w, h, bits):
    """The filtered bytes of an interlaced picture: each pass's rows, a filter byte each."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    total = 0
    for x0, y0, dx, dy in passes:
        pw, ph = max(0, (w - x0 + dx - 1) // dx), max(0, (h - y0 + dy - 1) // dy)
        if pw and ph:
            total += ph * (1 + (pw * bits + 7) // 8)
    return total


def interlaced_png(w, h, colour_type, bits, idat):
    return SIGNATURE + ihdr(w, h, 8, colour_type, 1) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


# A header and next to nothing of its picture.
HOSTILE = [
    ("rgb.pcx", planes_pcx(8, 3, SIDE, SIDE), "the file is cut short"),
    ("rgba.pcx", planes_pcx(8, 4, SIDE, SIDE, b"\xff" * 64), "the file is cut short"),
    ("mono.pcx", planes_pcx(1, 1, SIDE, SIDE), "the file is cut short"),
    ("four-planes.pcx", planes_pcx(1, 4, SIDE, SIDE), "the file is cut short"),
    ("sixteen.pcx", planes_pcx(4, 1, SIDE, SIDE, b"\xc1"), "the file is cut short"),
    ("interlaced.png", interlaced_png(SIDE, SIDE, RGBA, 8, zlib.compress(b"")),
     "a damaged PNG (Not enough image data)"),
    ("plain.png", png_bytes(SIDE, SIDE, RGB, None, idat=zlib.compress(bytes(64))),
     "a damaged PNG (Not enough image data)"),
    # IDAT says a megabyte, and the file ends after a few bytes of it.
    ("cut.png", (SIGNATURE + ihdr(SIDE, SIDE, 8, RGBA, 1) + struct.pack(">I", 1 << 20) + b"IDAT" +
                 zlib.compress(bytes(64))), "the file is cut short"),
]


class HostileSizes(CommandTest):
    def setUp(self):
        super().setUp()
        self.f = self.folder({name: data for name, data, _ in HOSTILE})
        self.f.put("tiny.pcx", planes_pcx(8, 3, 2, 2, coded(bytes(12))))

    def test_one_line_each_nothing_written(self):
        os.makedirs(os.path.join(self.f.path, "out"))
        before = self.f.snapshot()
        names = [name for name, _, _ in HOSTILE]
        for args in [["info"], ["convert", "-t", "lmp"], ["convert", "-t", "png", "-d", "out"], ["view"]]:
            for name in names if args == ["view"] else [None]:
                with self.subTest(args=args, name=name):
                    p = run(args + ([name] if name else names), self.f)
                    self.assertEqual((p.returncode, lines(p.stderr)), (1, [
                        "lumpix: %s: %s" % (n, why) for n, _, why in HOSTILE if name in (None, n)]))
                    self.assertEqual(p.stdout, b"")
                    self.assertEqual(self.f.snapshot(), before)

    def test_memory_near_a_tiny_picture_s(self):
        status, err, tiny = peak_kib(["info", "tiny.pcx"], self.f)
        self.assertEqual((status, err), (0, b""))
        for name, _, why in HOSTILE:
            with self.subTest(name=name):
                status, err, peak = peak_kib(["info", name], self.f)
                self.assertEqual((status, err.decode()), (1, "lumpix: %s: %s\n" % (name, why)))
                self.assertLess(peak, tiny + 16 * MIB, "peak memory, KiB")

    def test_sixteen_at_once(self):
        files = {name: data for name, data, _ in HOSTILE}
        for k in range(16):
            self.f.put("p%d.png" % k, files["interlaced.png"])
            self.f.put("c%d.pcx" % k, files["rgb.pcx"])
        for kind in ["png", "pcx"]:
            with self.subTest(kind=kind):
                names = ["%s%d.%s" % (kind[0], k, kind) for k in range(16)]
                status, err, peak = peak_kib(["info", "-j", "16"] + names, self.f)
                self.assertEqual((status, len(lines(err))), (1, 16))
                self.assertLess(peak, 256 * MIB, "peak memory, KiB")


class WholeFilesStillRead(CommandTest):
    """The bounds refuse only what can't be whole: the most a file's bytes can
    give is still a picture, and a 256-colour PCX is read as the menu reads it."""

    def test_runs_of_63_fill_a_picture(self):
        w, h = 63, 2  # each plane's row one run of 63
        rgb = planes_pcx(8, 3, w, h, coded(bytes([9]) * (3 * w * h)))
        mono = planes_pcx(1, 1, 8 * 63, 2, coded(bytes(126)))
        f = self.folder({"runs.pcx": rgb, "runs-short.pcx": rgb[:-1], "mono.pcx": mono,
                         "mono-short.pcx": mono[:-2],
                         # bytes enough for runs, but literals: it ends in the last row
                         "literals.pcx": planes_pcx(8, 3, 2, 2, bytes(range(1, 12)))})
        names = ["runs.pcx", "runs-short.pcx", "mono.pcx", "mono-short.pcx", "literals.pcx"]
        p = run(["convert", "-t", "lmp"] + names, f)
        self.assertEqual((p.returncode, lines(p.stderr)), (1, [
            "lumpix: %s: the file is cut short" % n for n in names if "-short" in n or "lit" in n]))
        self.assertEqual([f.exists(n[:-3] + "lmp") for n in names], [True, False, True, False, False])
        self.assertEqual(f.get("mono.lmp"), lmp_bytes(8 * 63, 2, bytes(8 * 63 * 2)))

    def test_compressed_to_the_utmost(self):
        side = 2048
        plain = zlib.compress(bytes(side * (side + 1)), 9)
        laced = zlib.compress(bytes(adam7_rows(side, side, 8)), 9)
        palette = chunk(b"PLTE", bytes(768))
        f = self.folder({
            "plain.png": png_bytes(side, side, INDEXED, None, plte=bytes(768), idat=plain),
            "laced.png": (SIGNATURE + ihdr(side, side, 8, INDEXED, 1) + palette +
                          chunk(b"IDAT", laced) + chunk(b"IEND", b"")),
            "grey.png": interlaced_png(side, side, GREY, 8, laced)})
        self.assertGreater(side * (side + 1) / len(plain), 1000)
        p = run(["convert", "-t", "lmp", "plain.png", "laced.png", "grey.png"], f)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(f.get("laced.lmp"), lmp_bytes(side, side, bytes(side * side)))

    def test_a_256_colour_header_alone_is_255(self):
        head = bytearray(header_template())
        head[8:12] = word(7) + word(3)
        head[66:68] = word(8)
        f = self.folder({"bare.pcx": bytes(head)})
        p = run(["convert", "bare.pcx", "bare.lmp"], f)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(f.get("bare.lmp"), lmp_bytes(8, 4, bytes([255]) * 32))


if __name__ == "__main__":
    unittest.main()
