"""Random pictures through the built program against plain readings of the formats
written here: the PCX and LMP readers by the screen they show, the PCX writer by
the bytes of the file L writes."""

import random
import unittest

from harness import GAME6, FolderTest, expected_pcx, expected_screen, lmp_bytes, raw_pcx, run_pipe


def s16(v):
    v &= 0xFFFF
    return v - 65536 if v >= 32768 else v


def pcx_screen(data):
    """The screen after reading a PCX, pixel by pixel: a row is BytesPerLine decoded
    bytes when that is more than a positive width (the rest dropped), else exactly
    the width; runs go on across row ends; past the end every byte is 255."""
    def header_word(i):
        return s16(data[2 * i] | data[2 * i + 1] << 8) if 2 * i + 1 < len(data) else -1
    width, height, bpl = s16(header_word(4) + 1), s16(header_word(5) + 1), header_word(33)
    fb = bytearray(65536)
    if width < 0:
        return fb[:64000]
    stored, step = (width, max(width, bpl)) if width > 0 else (1, 1)
    pos, row, col = 128, 0, 0

    def byte():
        nonlocal pos
        pos += 1
        return data[pos - 1] if pos - 1 < len(data) else 255
    while row < height:
        b = byte()
        n, v = (b - 192, byte()) if b >= 192 else (1, b)
        for _ in range(n):
            if col < stored:
                fb[(row * 320 + col) % 65536] = v
            col += 1
            if col >= step:
                row, col = row + 1, 0
    return fb[:64000]


def pcx_picture(data):
    """The whole picture of a PCX as a plain reading gives it: the same rows as
    on the screen, each at its own place, nothing past the last row."""
    def header_word(i):
        return s16(data[2 * i] | data[2 * i + 1] << 8) if 2 * i + 1 < len(data) else -1
    width, height, bpl = s16(header_word(4) + 1), s16(header_word(5) + 1), header_word(33)
    if width <= 0 or height <= 0:
        return width, height, b""
    step = max(width, bpl)
    pixels = bytearray(width * height)
    pos, k = 128, 0
    while k < height * step:
        b = data[pos] if pos < len(data) else 255
        pos += 1
        n, v = (b - 192, data[pos] if pos < len(data) else 255) if b >= 192 else (1, b)
        pos += b >= 192
        for _ in range(n):
            if k < height * step and k % step < width:
                pixels[k // step * width + k % step] = v
            k += 1
    return width, height, bytes(pixels)


def lmp_screen(data):
    def w(i):
        return s16(data[i] | data[i + 1] << 8) if i + 1 < len(data) else -1
    width, height = w(0), w(4)
    fb = bytearray(65536)
    k = 8
    for y in range(max(0, height)):
        for x in range(max(0, width)):
            fb[(y * 320 + x) % 65536] = data[k] if k < len(data) else 255
            k += 1
    return fb[:64000]


def random_code(rng, count):
    """Code bytes: raw pixels, runs (counts 0 to 63), values at and around 191/192."""
    out = bytearray()
    while len(out) < count:
        kind = rng.random()
        value = rng.choice([0, 1, 7, 190, 191, 192, 193, 255, rng.randrange(256)])
        if kind < 0.5:
            out += bytes([192 + rng.randrange(64), value])
        elif value < 192:
            out.append(value)
    return bytes(out)


class Readers(FolderTest):
    def test_random_pcx_files(self):
        rng = random.Random(1)
        for case in range(60):
            w, h = rng.randrange(1, 41), rng.randrange(1, 31)
            bpl = rng.choice([w, w + 1, w + 3, w - 1, 0, 0xFFFF])
            code = random_code(rng, rng.randrange(0, 3 * w * h))
            data = raw_pcx(w - 1, h - 1, code, bytes(rng.randrange(256) for _ in range(768)), bpl)
            if rng.random() < 0.3:
                data = data[:rng.randrange(len(data))]  # truncated anywhere, the header too
            with self.subTest(case=case, size=(w, h), bpl=bpl, length=len(data)):
                f = self.folder({"r.pcx": data})
                r = run_pipe(b"Rr\n y", f)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(len(r.dumps), 1)
                self.assertEqual(r.dumps[0], expected_screen(pcx_screen(data), GAME6))

    def test_random_pictures_saved_by_p(self):
        rng = random.Random(4)
        for case in range(30):
            w, h = rng.choice([rng.randrange(1, 40), 330, 640]), rng.choice([rng.randrange(1, 30), 210])
            bpl = rng.choice([w, w + 1, w + 3, 0])
            code = random_code(rng, rng.randrange(0, 2 * w * h))
            data = raw_pcx(w - 1, h - 1, code, bytes(rng.randrange(256) for _ in range(768)), bpl)
            with self.subTest(case=case, size=(w, h), bpl=bpl):
                f = self.folder({"r.pcx": data})
                r = run_pipe(b"Pr\nout\n y", f)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(r.dumps[0], expected_screen(pcx_screen(data), GAME6))
                self.assertEqual(f.get("out.lmp"), lmp_bytes(*pcx_picture(data)))

    def test_random_lmp_files(self):
        rng = random.Random(2)
        for case in range(30):
            w, h = rng.choice([rng.randrange(0, 50), 330, -3]), rng.choice([rng.randrange(0, 40), 210])
            pixels = bytes(rng.randrange(256) for _ in range(max(0, w) * max(0, h)))
            data = lmp_bytes(w, h, pixels)
            if rng.random() < 0.4:
                data = data[:rng.randrange(len(data) + 1)]
            with self.subTest(case=case, size=(w, h), length=len(data)):
                f = self.folder({"r.lmp": data})
                r = run_pipe(b"Vr\n y", f)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(len(r.dumps), 1)
                self.assertEqual(r.dumps[0], expected_screen(lmp_screen(data), GAME6))


class Writer(FolderTest):
    def test_random_pictures_saved_by_l(self):
        rng = random.Random(3)
        for case in range(30):
            w, h = rng.choice([rng.randrange(1, 70), 320, 333]), rng.choice([rng.randrange(1, 20), 206])
            # few values, so that runs of every length come up, across row ends too
            values = [rng.randrange(256) for _ in range(rng.randrange(1, 4))] + [192, 191]
            pixels = bytearray()
            while len(pixels) < w * h:
                pixels += bytes([rng.choice(values)]) * rng.choice([1, 2, 62, 63, 64, 70, 130])
            pixels = bytes(pixels[:w * h])
            with self.subTest(case=case, size=(w, h)):
                f = self.folder({"r.lmp": lmp_bytes(w, h, pixels)})
                r = run_pipe(b"Lr\nout\n y", f)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(f.get("out.pcx"), expected_pcx(w, h, pixels))


if __name__ == "__main__":
    unittest.main()
