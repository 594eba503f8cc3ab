"""lumpix sheet: every picture given on one indexed PNG. Each sheet is
compared pixel by pixel with the grid worked out here from the same pictures,
the labels drawn with the glyphs read from the program's own font table; a
sheet past 8192 pixels goes on in NAME-2.png; a large WAD is drawn in memory
that doesn't grow with the sheet; other readers (ImageMagick, Pillow) read it."""

import os
import re
import shutil
import signal
import subprocess
import sys
import unittest

from archives import MIPTEX, miptex_bytes, wad_bytes
from command_line import CommandTest, lines, pattern, run
from harness import GAME6, GAME8, LUMPIX, _env, go_on, limited_files, lmp_bytes, pcx_bytes, temporaries, wait_for_temporary
from png_files import indexed_png
from test_cli_archives import sanitized

FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../src/picture/font.cpp")

# The sheet's geometry as README states it.
GAP, LABEL_GAP, LINE, SIDE = 4, 2, 8, 8192
BACKGROUND, TEXT, DARK, LIGHT, SQUARE = 0, 15, 4, 8, 4


def glyphs():
    """Byte -> set of (x, y) drawn, from the program's own table."""
    with open(FONT) as f:
        source = f.read()
    table = source[source.index("glyphs[95]"):]
    rows = re.findall(r'"([.#]{5}(?: [.#]{5}){6})"', table)
    assert len(rows) == 95, len(rows)
    return {32 + k: {(x, y) for y, r in enumerate(g.split()) for x, c in enumerate(r) if c == "#"}
            for k, g in enumerate(rows)}


GLYPHS = glyphs()
LEVELS = [[GAME6[3 * i + c] & 63 for c in range(3)] for i in range(256)]


def nearest(rgb, limit):
    """The fix's rule: the smallest sum of level differences among 1 to limit - 1, lowest first."""
    return min(range(1, limit), key=lambda j: (sum(abs(rgb[c] - LEVELS[j][c]) for c in range(3)), j))


def shrunk(w, h, pixels, f, transparent):
    ow, oh = -(-w // f), -(-h // f)
    out = []
    for by in range(oh):
        for bx in range(ow):
            block = [pixels[y * w + x] for y in range(by * f, min(h, by * f + f))
                     for x in range(bx * f, min(w, bx * f + f))]
            if len(set(block)) == 1:
                out.append(block[0])
                continue
            solid = [v for v in block if not (transparent and v == 255)]
            if transparent and 2 * (len(block) - len(solid)) >= len(block):
                out.append(255)
                continue
            avg = [(sum(LEVELS[v][c] for v in solid) + len(solid) // 2) // len(solid) for c in range(3)]
            out.append(nearest(avg, 255 if transparent else 256))
    return ow, oh, out


def label(text, cell):
    text = "".join(chr(b) if 32 <= b <= 126 else "\\x%02X" % b for b in text)
    fits = (cell + 1) // 6
    return text if len(text) <= fits else (text[:max(fits - 3, 0)] + "...")[:fits]


def columns_for(n, cell):
    """The fewest columns that keep the grid no taller than wide, within a sheet's width."""
    most = min((SIDE - GAP) // (cell + GAP), n)
    for c in range(1, most):
        if -(-n // c) * (cell + 18 + GAP) + GAP <= c * (cell + GAP) + GAP:
            return c
    return max(most, 1)


def expected_sheet(pictures, cell, columns, flags=()):
    """pictures: (label bytes, w, h, indices) in their order on the sheet."""
    transparent, marks = "--transparent" in flags, "--mark-fullbrights" in flags
    bright = nearest([63, 0, 63], 224)
    hole = nearest([0, 63, 63], 224)
    px, py = cell + GAP, cell + 18 + GAP
    rows = -(-len(pictures) // columns)
    W, H = columns * px + GAP, rows * py + GAP
    sheet = bytearray([BACKGROUND]) * (W * H)
    for k, (name, w, h, pixels) in enumerate(pictures):
        left, top = GAP + (k % columns) * px, GAP + (k // columns) * py
        f = 1
        while -(-w // f) > cell or -(-h // f) > cell:
            f += 1
        sw, sh, small = shrunk(w, h, pixels, f, transparent) if f > 1 else (w, h, pixels)
        x0, y0 = left + (cell - sw) // 2, top + cell - sh
        for y in range(sh):
            for x in range(sw):
                v = small[y * sw + x]
                if marks and v == 255:
                    v = hole
                elif marks and v >= 224:
                    v = bright
                elif transparent and v == 255:
                    v = LIGHT if (x // SQUARE + y // SQUARE) % 2 else DARK
                sheet[(y0 + y) * W + x0 + x] = v
        for line, text in enumerate((name, b"%d x %d" % (w, h))):
            for i, ch in enumerate(label(text, cell).encode()):
                for gx, gy in GLYPHS[ch]:
                    x, y = left + 6 * i + gx, top + cell + LABEL_GAP + LINE * line + gy
                    if x < W:
                        sheet[y * W + x] = TEXT
    return W, H, bytes(sheet)


def mixed(w, h, seed):
    """Pixels of every kind: runs of one index, Full Brights, 255, and a spread."""
    p = bytearray(pattern(w, h, seed))
    for y in range(h):
        for x in range(w):
            if (x // 9 + y // 7) % 5 == 0:
                p[y * w + x] = 255
            elif (x // 5 + y // 11) % 7 == 0:
                p[y * w + x] = 40 + seed
    return bytes(p)


# name -> (w, h): one that fits, one exactly a cell, ones shrunk by 2, 3 and 4
# with edge blocks cut short, a name cut at the cell's width, a name
# whose bytes must be escaped, and names whose byte order isn't their case-blind order.
SIZES = {"b.lmp": (37, 23), "B.lmp": (64, 64), "_wide.lmp": (130, 40), "a_very_long_name.lmp": (200, 90),
         "tall.lmp": (65, 127), "caf\u00e9\n.lmp": (3, 5)}


def picture_files():
    return {name: lmp_bytes(w, h, mixed(w, h, k)) for k, (name, (w, h)) in enumerate(SIZES.items())}


def shown(name):
    """As standard error shows it: control bytes escaped (the label escapes the rest)."""
    return b"".join(bytes([b]) if b >= 32 and b != 127 else b"\\x%02X" % b for b in name.encode())


class SheetTest(CommandTest):
    def sheet_of(self, folder, name):
        w, h, plte, trns, pixels = indexed_png(folder.get(name))
        self.assertIsNone(trns)
        return w, h, plte, pixels

    def assert_sheet(self, got, want, cell):
        gw, gh, got_pixels = got
        ww, wh, want_pixels = want
        self.assertEqual((gw, gh), (ww, wh))
        if got_pixels != want_pixels:
            first = next(k for k in range(len(want_pixels)) if got_pixels[k] != want_pixels[k])
            x, y = first % ww, first // ww
            self.fail("first differing pixel (%d, %d), cell column %d row %d: %d, not %d" %
                      (x, y, x // (cell + GAP), y // (cell + 18 + GAP), got_pixels[first], want_pixels[first]))

    def plte_of_game(self, folder):
        self.lumpix(["convert", "b.lmp", "ref.png"], folder)
        return indexed_png(folder.get("ref.png"))[2]


class Grid(SheetTest):
    def test_each_sheet_is_the_grid_worked_out_from_its_pictures(self):
        files = picture_files()
        folder = self.folder(files)
        plte = self.plte_of_game(folder)
        pictures = {name: (shown(name), w, h, lmp[8:]) for name, (w, h), lmp in
                    zip(SIZES, SIZES.values(), files.values())}
        by_name = [pictures[n] for n in sorted(SIZES, key=lambda n: n.encode())]
        by_size = [pictures[n] for n in sorted(SIZES, key=lambda n: (SIZES[n][0] * SIZES[n][1], n.encode()))]
        cases = [
            ([], 64, None, by_name),
            (["--transparent"], 64, None, by_name),
            (["--mark-fullbrights"], 64, 2, by_name),
            (["--transparent", "--mark-fullbrights"], 48, None, by_name),
            (["--by", "size"], 64, 4, by_size),
            ([], 128, 1, by_name),
            ([], 16, None, by_name),
        ]
        for flags, cell, columns, order in cases:
            with self.subTest(flags=flags, cell=cell, columns=columns):
                args = ["sheet", *SIZES, "-o", "s.png", "-f", "--cell", str(cell), *flags]
                if columns:
                    args += ["--columns", str(columns)]
                self.lumpix(args, folder)
                w, h, got_plte, got = self.sheet_of(folder, "s.png")
                self.assertEqual(got_plte, plte)
                want = expected_sheet(order, cell, columns or columns_for(len(order), cell), flags)
                self.assert_sheet((w, h, got), want, cell)

    def test_one_thread_and_eight_give_the_same_bytes(self):
        folder = self.folder(picture_files())
        for jobs in ("1", "8"):
            self.lumpix(["sheet", *SIZES, "-o", "s%s.png" % jobs, "-j", jobs, "--cell", "32"], folder)
        self.assertEqual(folder.get("s1.png"), folder.get("s8.png"))

    def test_the_textures_of_a_wad_are_labelled_by_their_own_names(self):
        textures = [("wall%d" % k, 16 * (k + 1), 16 * (4 - k), mixed(16 * (k + 1), 16 * (4 - k), k))
                    for k in range(4)] + [("+0lava", 160, 32, mixed(160, 32, 9))]
        wad = wad_bytes([(n, MIPTEX, miptex_bytes(n, w, h, p)) for n, w, h, p in textures])
        folder = self.folder({"tex.wad": wad})
        self.lumpix(["sheet", "tex.wad:*", "-o", "s.png", "--cell", "64"], folder)
        w, h, _, got = self.sheet_of(folder, "s.png")
        order = sorted(textures, key=lambda t: ("tex.wad:" + t[0]).encode())
        pictures = [(n.encode(), tw, th, p) for n, tw, th, p in order]
        self.assert_sheet((w, h, got), expected_sheet(pictures, 64, columns_for(5, 64)), 64)

    def test_a_folder_is_the_pictures_in_it_and_not_in_its_folders(self):
        folder = self.folder()
        for sub in ("in/deeper", "empty"):
            os.makedirs(os.path.join(folder.path, sub))
        for name, data in {"in/b.lmp": lmp_bytes(3, 2, bytes(range(6))),
                           "in/a.lmp": lmp_bytes(2, 2, b"\5\6\7\x08"), "in/notes.txt": b"not a picture",
                           "in/deeper/c.lmp": lmp_bytes(1, 1, b"\1"), "empty/notes.txt": b"none"}.items():
            folder.put(name, data)
        self.lumpix(["sheet", "in", "-o", "s.png"], folder)
        w, h, _, got = self.sheet_of(folder, "s.png")
        want = [(b"in/a.lmp", 2, 2, b"\5\6\7\x08"), (b"in/b.lmp", 3, 2, bytes(range(6)))]
        self.assert_sheet((w, h, got), expected_sheet(want, 128, 2), 128)
        p = self.lumpix(["sheet", "empty", "in/", "-o", "t.png"], folder, status=1)
        self.assertEqual(p.stderr.decode(), "lumpix: empty: a folder with no picture in it (.lmp, .pcx, .png, .wal)\n")
        w, h, _, got = self.sheet_of(folder, "t.png")
        self.assert_sheet((w, h, got), expected_sheet(want, 128, 2), 128)

    def test_a_folder_that_cant_be_read_is_said_with_why(self):
        if os.geteuid() == 0:
            self.skipTest("root reads a folder whatever its mode")
        folder = self.folder({"good.lmp": lmp_bytes(2, 2, b"\5\6\7\x08")})
        os.makedirs(os.path.join(folder.path, "locked"))
        os.chmod(os.path.join(folder.path, "locked"), 0)
        try:
            p = self.lumpix(["sheet", "locked", "good.lmp", "-o", "s.png"], folder, status=1)
        finally:
            os.chmod(os.path.join(folder.path, "locked"), 0o755)
        self.assertEqual(p.stderr.decode(), "lumpix: locked: Permission denied\n")

    def test_a_picture_that_cant_be_read_is_said_and_the_others_drawn(self):
        files = {"good.lmp": lmp_bytes(5, 4, bytes(range(20))), "bad.pcx": b"garbage"}
        folder = self.folder(files)
        p = self.lumpix(["sheet", "good.lmp", "bad.pcx", "gone.lmp", "-o", "s.png"], folder, status=1)
        said = p.stderr.decode().splitlines()
        self.assertTrue(said[0].startswith("lumpix: bad.pcx: "), said)
        self.assertTrue(said[1].startswith("lumpix: gone.lmp: "), said)
        w, h, _, got = self.sheet_of(folder, "s.png")
        self.assert_sheet((w, h, got), expected_sheet([(b"good.lmp", 5, 4, bytes(range(20)))], 128, 1), 128)

    def test_a_picture_whose_name_lies_says_its_note_once(self):
        # Read once for its size and again for its pixels: the second reading
        # says nothing the first has said.
        pixels = bytes(range(20))
        files = {"c.lmp": pcx_bytes(5, 4, pixels, GAME8), "d.pcx": lmp_bytes(5, 4, pixels)}
        folder = self.folder(files)
        for name, content, named in [("c.lmp", "a PCX", "a picture lump"),
                                     ("d.pcx", "a picture lump", "a PCX")]:
            with self.subTest(name=name):
                p = self.lumpix(["sheet", name, "-o", "s.png", "-f"], folder)
                self.assertEqual(lines(p.stderr), [
                    "lumpix: %s: %s by its content, read as one (its name says %s)" % (name, content, named)])
                w, h, _, got = self.sheet_of(folder, "s.png")
                self.assert_sheet((w, h, got), expected_sheet([(name.encode(), 5, 4, pixels)], 128, 1), 128)


class Sheets(SheetTest):
    CELL, COLUMNS, COUNT = 2000, 4, 21  # four rows a sheet: 16 on the first, 5 on the second

    def files(self):
        return {"p%02d.lmp" % k: lmp_bytes(k + 1, 2, bytes([k + 1]) * (2 * k + 2)) for k in range(self.COUNT)}

    def args(self, *more):
        return ["sheet", *sorted(self.files()), "-o", "s.png", "--cell", str(self.CELL),
                "--columns", str(self.COLUMNS), *more]

    def test_what_doesnt_fit_goes_on_in_the_next_sheet(self):
        folder = self.folder(self.files())
        self.lumpix(self.args(), folder)
        self.assertFalse(folder.exists("s-3.png"))
        pictures = [(n.encode(), k + 1, 2, bytes([k + 1]) * (2 * k + 2)) for k, n in enumerate(sorted(self.files()))]
        for name, part in (("s.png", pictures[:16]), ("s-2.png", pictures[16:])):
            w, h, _, got = self.sheet_of(folder, name)
            self.assertLessEqual(max(w, h), SIDE)
            self.assert_sheet((w, h, got), expected_sheet(part, self.CELL, self.COLUMNS), self.CELL)

    def test_an_existing_sheet_of_any_number_is_refused_without_f(self):
        for existing in ("s.png", "s-2.png"):
            with self.subTest(existing=existing):
                folder = self.folder(self.files())
                folder.put(existing, b"old")
                before = folder.snapshot()
                p = self.lumpix(self.args(), folder, status=1)
                self.assertIn(existing + ": already exists (use -f to replace it)", p.stderr.decode())
                self.assertEqual(folder.snapshot(), before)
                self.lumpix(self.args("-f"), folder)
                self.assertEqual(indexed_png(folder.get(existing))[0], GAP + self.COLUMNS * (self.CELL + GAP))


class Refused(SheetTest):
    def test_a_sheet_that_is_a_file_the_run_reads_is_refused_even_with_f(self):
        files = {"a.lmp": lmp_bytes(2, 2, b"\1\2\3\4"), "s.png": b"", "t.wad": wad_bytes([])}
        for args, out in [(["a.lmp", "s.png"], "s.png"), (["a.lmp", "./s.png"], "s.png"),
                          (["a.lmp", "t.wad:*"], "t.wad")]:
            with self.subTest(args=args, out=out):
                folder = self.folder(files)
                folder.put("s.png", self.made_png(folder))
                before = folder.snapshot()
                p = self.lumpix(["sheet", *args, "-o", out, "-f"], folder, status=1)
                self.assertIn(out + ": is also a file this run reads: not written", p.stderr.decode())
                self.assertEqual(folder.snapshot(), before)

    def made_png(self, folder):
        self.lumpix(["convert", "a.lmp", "made.png"], folder)
        return folder.get("made.png")


class Signals(SheetTest):
    def test_a_signal_in_the_middle_of_a_sheet_leaves_no_sheet_and_no_temporary(self):
        textures = [("t%04d" % k, MIPTEX, miptex_bytes("t%04d" % k, 64, 64, pattern(64, 64, k * 7)))
                    for k in range(2000)]
        for sig, jobs in ((signal.SIGINT, "1"), (signal.SIGTERM, "4")):
            with self.subTest(sig=sig.name, jobs=jobs):
                folder = self.folder({"many.wad": wad_bytes(textures)})
                before = folder.snapshot()
                p = subprocess.Popen([LUMPIX, "sheet", "many.wad:*", "-o", "s.png", "-q", "-j", jobs],
                                     cwd=folder.path, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, env=_env({}))
                self.addCleanup(lambda p=p: p.poll() is None and (p.kill(), p.wait()))
                # Held once the sheet is well under way, so that the signal comes mid-write.
                if not wait_for_temporary(folder.path, p, size=256 << 10):
                    p.kill()
                    p.communicate()
                    self.fail("the sheet ended before its temporary grew")
                p.send_signal(sig)
                go_on(p)
                _, err = p.communicate(timeout=120)
                self.assertEqual(p.returncode, -sig, err)
                self.assertIn(b"lumpix: stopped by a signal: s.png was not written\n", err)
                self.assertEqual(temporaries(folder.path), [])
                self.assertEqual(folder.snapshot(), before)


class FullDisk(SheetTest):
    def test_a_sheet_that_cant_be_written_whole_is_not_written(self):
        textures = [("t%04d" % k, MIPTEX, miptex_bytes("t%04d" % k, 64, 64, pattern(64, 64, k * 7)))
                    for k in range(300)]
        folder = self.folder({"many.wad": wad_bytes(textures)})
        before = folder.snapshot()
        for ignored in (True, False):
            with self.subTest(sigxfsz_ignored=ignored):
                p = run(["sheet", "many.wad:*", "-o", "s.png", "-q"], folder,
                        preexec_fn=limited_files(100_000, ignore_signal=ignored))
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertRegex(p.stderr.decode(), r"^lumpix: s\.png: .+\n$")
                self.assertEqual(folder.snapshot(), before)


class CommandLine(SheetTest):
    def test_command_lines_that_cant_be_done(self):
        folder = self.folder({"a.lmp": lmp_bytes(2, 2, b"\1\2\3\4")})
        for args, line in [
            (["a.lmp"], "sheet needs -o SHEET.png"),
            (["-o", "s.png"], "sheet needs at least one picture"),
            (["a.lmp", "-o", "s.png", "--by", "colour"], "'colour' is not a value of --by: name or size"),
            (["a.lmp", "-o", "s.png", "--cell", "0"], "'0' is not a value of --cell"),
            (["a.lmp", "-o", "s.png", "--columns", "64"], "--columns 64 with --cell 128 is wider than 8192"),
            (["a.lmp", "-o", "s.png", "--cell", "8170"], "--cell 8170 makes a cell larger than a sheet"),
        ]:
            with self.subTest(args=args):
                p = self.lumpix(["sheet", *args], folder, status=2)
                self.assertIn(line, p.stderr.decode())
                self.assertFalse(folder.exists("s.png"))


# Linux carries a process's peak memory across exec, so lumpix started by this
# test would report at least the test's own; a small Python of its own starts
# it and reports the peak of its child instead.
MEASURE = """
import os, sys
pid = os.fork()
if pid == 0:
    fd = os.open(os.devnull, os.O_RDWR)
    for k in (0, 1, 2):
        os.dup2(fd, k)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)
"""


def peak_rss(args, cwd):
    """The peak resident memory of lumpix run to its end, in bytes."""
    p = subprocess.run([sys.executable, "-c", MEASURE, LUMPIX, *args], cwd=cwd, capture_output=True,
                       stdin=subprocess.DEVNULL, env=_env({}), timeout=600)
    status, kib = map(int, p.stdout.split())
    assert status == 0, (args, status)
    return kib * 1024


class Memory(SheetTest):
    def test_a_wad_of_2000_textures_is_drawn_in_memory_of_a_row_of_cells(self):
        if sanitized():
            self.skipTest("a sanitizer holds freed memory back for a while: its peak isn't the program's")
        def wad(n):
            return wad_bytes([("t%04d" % k, MIPTEX, miptex_bytes("t%04d" % k, 64, 64, pattern(64, 64, k)))
                              for k in range(n)])
        folder = self.folder({"one.wad": wad(1), "many.wad": wad(2000)})
        args = ["-q", "-j", "2", "-f"]
        alone = peak_rss(["sheet", "one.wad:*", "-o", "one.png", *args], folder.path)
        many = peak_rss(["sheet", "many.wad:*", "-o", "many.png", *args], folder.path)
        w, h, _, pixels = self.sheet_of(folder, "many.png")
        self.assertEqual((w, h), expected_sheet([(b"", 1, 1, b"\0")] * 2000, 128, columns_for(2000, 128))[:2])
        # A whole sheet is over 35 MB; a row of its cells, under 1 MB.
        self.assertGreater(w * h, 35 << 20)
        self.assertLess(many - alone, w * h // 4, "peak %d MB against %d MB" % (many >> 20, alone >> 20))


class OtherReaders(SheetTest):
    def made(self):
        files = picture_files()
        folder = self.folder(files)
        self.lumpix(["sheet", *SIZES, "-o", "s.png", "--cell", "64", "--transparent"], folder)
        w, h, plte, pixels = self.sheet_of(folder, "s.png")
        rgb = b"".join(plte[3 * v:3 * v + 3] for v in pixels)
        return folder, w, h, rgb

    def test_imagemagick_reads_the_sheet(self):
        tool = shutil.which("magick") or shutil.which("convert")
        if not tool:
            self.skipTest("no ImageMagick")
        folder, w, h, rgb = self.made()
        p = subprocess.run([tool, os.path.join(folder.path, "s.png"), "-depth", "8", "rgb:-"],
                           capture_output=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, rgb)

    def test_pillow_reads_the_sheet(self):
        try:
            from PIL import Image
        except ImportError:
            self.skipTest("no Pillow")
        folder, w, h, rgb = self.made()
        with Image.open(os.path.join(folder.path, "s.png")) as im:
            self.assertEqual((im.mode, im.size), ("P", (w, h)))
            self.assertEqual(im.convert("RGB").tobytes(), rgb)


if __name__ == "__main__":
    unittest.main()
