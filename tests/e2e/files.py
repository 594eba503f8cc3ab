"""The files of a test: pictures, palettes and templates made here in code,
the scratch folder lumpix runs in, and what a folder holds afterwards."""

import os
import shutil
import subprocess
import tempfile
import unittest

from running import MAKE_DEMO
from screens import widen


def word(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF])


def lmp_bytes(width, height, pixels, high_words=(0, 0)):
    return word(width) + word(high_words[0]) + word(height) + word(high_words[1]) + bytes(pixels)


def parse_lmp(data):
    """(width, height, pixels) of a .lmp, the sizes from the low words."""
    w = int.from_bytes(data[0:2], "little", signed=True)
    h = int.from_bytes(data[4:6], "little", signed=True)
    return w, h, data[8:]


def pattern(w, h, seed=0):
    """A picture whose every row and column differs from its neighbours."""
    return bytes((x * 5 + y * 3 + seed + (x // 7) * (y // 5)) % 256 for y in range(h) for x in range(w))


def game_palette():
    """The demo's own palette (768 bytes, 6-bit levels), made by make_demo."""
    return demo_file("quakepal.pal")


def header_template():
    return demo_file("header.dat")


_demo = None


def demo_folder():
    """A fresh copy of the demo folder that make_demo writes."""
    global _demo
    if _demo is None:
        _demo = tempfile.mkdtemp(prefix="lumpix-demo-")
        subprocess.run([MAKE_DEMO, _demo], check=True)
    return _demo


def demo_file(name):
    with open(os.path.join(demo_folder(), name), "rb") as f:
        return f.read()


def rle_row(row):
    out = bytearray()
    x = 0
    while x < len(row):
        n = 1
        while n < 63 and x + n < len(row) and row[x + n] == row[x]:
            n += 1
        if n > 1 or row[x] >= 192:
            out.append(192 + n)
        out.append(row[x])
        x += n
    return bytes(out)


def palette_8bit(palette6):
    """6-bit levels as the 8-bit values a PCX palette carries."""
    return bytes(widen(v & 63) for v in palette6)


def shifted_palette(palette_8):
    """A PCX palette as lumpix loads it: each value shifted right by two."""
    return bytes(v >> 2 for v in palette_8)


# The game's palette (6-bit levels), as a PCX carries it, as our PCX files
# carry it, and two that the game's isn't: what a picture painted elsewhere
# comes with (the game's colours in another order, a little off), and the
# game's backwards.
GAME6 = game_palette()
GAME8 = palette_8bit(GAME6)
WRITTEN8 = bytes((v << 2) & 0xFF for v in GAME6)
FOREIGN8 = bytes(min(255, GAME8[3 * ((i * 37 + 11) % 256) + c] + (i + c) % 7)
                 for i in range(256) for c in range(3))
REVERSED8 = GAME8[::-1]

BIG = bytes((x * 31 + y * 17) % 256 for y in range(200) for x in range(320))


def built_in_header(w=None, h=None):
    """The PCX header lumpix writes with no template of the user's: version 5,
    run-length coded, one plane of 8 bits; with a size, its fields filled in."""
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1, 8])
    head[65], head[68] = 1, 1
    if w is not None:
        head[8:10], head[10:12], head[66:68] = word(w - 1), word(h - 1), word(w)
    return bytes(head)


def raw_pcx(xmax, ymax, code, palette=GAME8, bytes_per_line=None, header=None):
    """A PCX header (our template unless given) with the given fields, then code
    bytes as they are, then the palette unless it is None."""
    h = bytearray(header if header is not None else header_template())
    h[8:10] = word(xmax)
    h[10:12] = word(ymax)
    h[66:68] = word((xmax + 1) if bytes_per_line is None else bytes_per_line)
    return bytes(h) + bytes(code) + (b"\x0c" + bytes(palette) if palette is not None else b"")


def pcx_bytes(width, height, pixels, palette_8bit, bytes_per_line=None, header=None):
    """A 256-colour PCX of our own making (rows padded with 0 to bytes_per_line)."""
    bpl = width if bytes_per_line is None else bytes_per_line
    data = bytearray()
    for y in range(height):
        row = bytes(pixels[y * width:(y + 1) * width]) + bytes(max(0, bpl - width))
        data += rle_row(row)
    return raw_pcx(width - 1, height - 1, data, palette_8bit, bpl, header)


def expected_pcx(width, height, pixels, template=None, pal_file=None):
    """What the writer must give for a picture of that size: the whole picture,
    rows of its own width, whatever the screen could hold."""
    template = header_template() if template is None else template
    pal_file = GAME6 if pal_file is None else pal_file
    rows = b""
    if width > 0:
        for y in range(max(0, height)):
            rows += rle_row(bytes(pixels[y * width:(y + 1) * width]))
    pal = bytes(((b << 2) & 0xFF) for b in pal_file[:768])
    return raw_pcx(width - 1, height - 1, rows, pal, width, template[:128])


def nearest_remap(reference6, loaded6, limit=256):
    """The palette fix's table, worked out here on its own: for each loaded colour
    the candidate 1..limit-1 with the smallest sum of absolute differences of the
    levels read as signed bytes; of equal ones the lowest index."""
    def signed(v):
        return v - 256 if v >= 128 else v
    ref = [tuple(signed(reference6[3 * j + c]) for c in range(3)) for j in range(256)]
    table = []
    for i in range(256):
        r, g, b = (signed(loaded6[3 * i + c]) for c in range(3))
        best = min(range(1, limit),
                   key=lambda j: (abs(r - ref[j][0]) + abs(g - ref[j][1]) + abs(b - ref[j][2]), j))
        table.append(best)
    return table


def remapped(indices, table):
    return bytes(table[i] for i in indices)


# ---- the folder around a run ---------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def temporaries(path):
    """Temporary files lumpix left in a folder."""
    return [n for n in os.listdir(path) if n.startswith(".lumpix-")]


def snapshot(path):
    """Every entry of a folder: a file's bytes, a folder's names, a link's target."""
    out = {}
    for n in os.listdir(path):
        full = os.path.join(path, n)
        if os.path.islink(full):
            out[n] = ("link", os.readlink(full))
        elif os.path.isfile(full):
            out[n] = read(full)
        else:
            out[n] = sorted(os.listdir(full)) if os.path.isdir(full) else None
    return out


def tree(path):
    """Every file under a folder, by its path inside it."""
    found = {}
    for top, _, names in os.walk(path):
        for n in names:
            full = os.path.join(top, n)
            found[os.path.relpath(full, path)] = read(full)
    return found


def changed(before, after):
    """Names whose entry differs (compared whole; a diff of pictures says nothing)."""
    return sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))


class Folder:
    """A scratch folder with the demo's palette and header in it."""

    def __init__(self, files=None, with_demo_files=True):
        self.path = tempfile.mkdtemp(prefix="lumpix-e2e-")
        if with_demo_files:
            self.put("quakepal.pal", game_palette())
            self.put("header.dat", header_template())
        for name, data in (files or {}).items():
            self.put(name, data)

    def put(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def get(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.path, name))

    def names(self):
        return sorted(os.listdir(self.path))

    def snapshot(self):
        return snapshot(self.path)

    def tree(self):
        return tree(self.path)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class FolderTest(unittest.TestCase):
    """A test with a scratch folder that goes away afterwards."""

    def folder(self, files=None, with_demo_files=True):
        f = Folder(files, with_demo_files)
        self.addCleanup(f.remove)
        return f
