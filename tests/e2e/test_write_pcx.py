"""L: a .lmp saved as a .pcx, byte for byte (the faults that stop a write: test_faults)."""

import os
import unittest

from harness import (EXIT, GAME6, GAME8, LOAD_LMP, MENU, SAVE_PCX, FolderTest, PipeSession, drawn_screen,
                     expected_pcx, expected_screen, header_template, lmp_bytes,
                     pcx_bytes, run_pipe, screen_of, word)


class WriteTest(FolderTest):
    def convert(self, lmp, files=None, keys=b"Lpic\nout\n y"):
        f = self.folder(dict({"pic.lmp": lmp}, **(files or {})))
        r = run_pipe(keys, f)
        self.assertEqual(r.status, 0, r.err)
        return r, f


class Convert(WriteTest):
    def test_both_names_first_and_the_pcx_written_while_shown(self):
        pixels = bytes((x + 3 * y) % 256 for y in range(200) for x in range(320))
        f = self.folder({"pic.lmp": lmp_bytes(320, 200, pixels)})
        s = PipeSession(f)
        self.addCleanup(s.close)
        s.send(b"Lpic\nout\n")
        s.wait_dumps(1)
        want = expected_pcx(320, 200, pixels)
        self.assertEqual(f.get("out.pcx"), want)  # complete before the key
        s.send(b" y")
        r = s.finish()
        self.assertEqual(r.out[:len(MENU)], MENU)
        self.assertTrue(r.out.endswith(LOAD_LMP + SAVE_PCX + EXIT))
        self.assertEqual(r.err, b"")
        self.assertEqual(r.dumps[0], expected_screen(screen_of(320, 200, pixels), GAME6))

    def test_lowercase_l(self):
        r, f = self.convert(lmp_bytes(1, 1, [7]), keys=b"lpic\nout\n y")
        self.assertTrue(r.out.endswith(LOAD_LMP + SAVE_PCX + EXIT))
        self.assertEqual(len(f.get("out.pcx")), 898)

    def test_row_coder_cases(self):
        cases = [
            ("5,5,5,200", 4, 1, [5, 5, 5, 200], b"\xc3\x05\xc1\xc8"),
            ("70 nines", 70, 1, [9] * 70, b"\xff\x09\xc7\x09"),
            ("200,201", 2, 1, [200, 201], b"\xc1\xc8\xc1\xc9"),
            ("63 and 64 of a kind", 127, 1, [1] * 63 + [2] * 64, b"\xff\x01\xff\x02\x02"),
            ("191 raw, 192 counted", 2, 1, [191, 192], b"\xbf\xc1\xc0"),
            ("runs stop at the row's end", 3, 2, [4] * 6, b"\xc3\x04\xc3\x04"),
            ("a row ends, the next starts alike", 2, 2, [1, 8, 8, 1], b"\x01\x08\x08\x01"),
        ]
        for name, w, h, pixels, code in cases:
            with self.subTest(name):
                r, f = self.convert(lmp_bytes(w, h, pixels))
                out = f.get("out.pcx")
                self.assertEqual(out[128:-769], code)
                self.assertEqual(out, expected_pcx(w, h, pixels))

    def test_sizes(self):
        # A side of 0 or less would be written as 65536 or more, which no
        # reader takes: nothing is written, with one line. (None: refused.)
        cases = [
            ("1x1 of 7", 1, 1, [7], 898),
            ("width 0", 0, 5, [], None),
            ("height 0", 3, 0, [], None),
            ("negative width", -5, 3, [], None),
            ("negative height", 3, -32768, [], None),
        ]
        for name, w, h, pixels, size in cases:
            with self.subTest(name):
                r, f = self.convert(lmp_bytes(w, h, pixels))
                if size is None:
                    self.assertEqual(r.err, b"lumpix: out.pcx: can't be written as a .pcx\n")
                    self.assertFalse(f.exists("out.pcx"))
                    continue
                out = f.get("out.pcx")
                self.assertEqual(len(out), size)
                self.assertEqual(out, expected_pcx(w, h, pixels))
                self.assertEqual(out[8:10], word(w - 1))
                self.assertEqual(out[10:12], word(h - 1))
                self.assertEqual(out[66:68], word(w))

    def test_pictures_the_screen_cant_hold_are_written_whole(self):
        # Wider than the screen, taller, past the window's wrap, far past it:
        # the file has every pixel, while the screen shows what the window holds.
        for w, h in [(330, 3), (3, 210), (320, 210), (640, 512), (64, 1100)]:
            with self.subTest(size=(w, h)):
                pixels = bytes((x * 7 + y * 5 + (x * y) // 3) % 256 for y in range(h) for x in range(w))
                r, f = self.convert(lmp_bytes(w, h, pixels))
                out = f.get("out.pcx")
                self.assertEqual(out, expected_pcx(w, h, pixels))
                self.assertEqual(out[:-768], pcx_bytes(w, h, pixels, GAME8)[:-768])
                self.assertEqual(r.dumps[0], expected_screen(drawn_screen(w, h, pixels), GAME6))

    def test_header_fields_come_from_the_template(self):
        template = bytes((i * 37 + 5) % 256 for i in range(128))
        for name, t in [("128 bytes", template), ("longer", template + b"\x55" * 40)]:
            with self.subTest(name):
                r, f = self.convert(lmp_bytes(3, 2, [1, 2, 3, 4, 5, 6]), {"header.dat": t})
                out = f.get("out.pcx")
                self.assertEqual(out, expected_pcx(3, 2, [1, 2, 3, 4, 5, 6], t))
                self.assertEqual(r.err, b"")

    def test_the_palette_is_the_first_768_bytes_shifted_left(self):
        pal800 = GAME6 + bytes(range(32))  # the display takes bytes 32-799
        odd = bytearray(GAME6)
        odd[0:6] = [63, 64, 65, 128, 255, 1]
        for name, pal in [("800 bytes", pal800), ("levels of 64 and more", bytes(odd))]:
            with self.subTest(name):
                r, f = self.convert(lmp_bytes(1, 1, [7]), {"quakepal.pal": pal})
                out = f.get("out.pcx")
                self.assertEqual(out, expected_pcx(1, 1, [7], pal_file=pal))
        self.assertEqual(expected_pcx(1, 1, [7], pal_file=bytes(odd))[-768:-762],
                         bytes([252, 0, 4, 0, 252, 4]))

    def test_l_then_r_shows_the_same_picture(self):
        pixels = bytes((x * y + x) % 256 for y in range(200) for x in range(320))
        f = self.folder({"pic.lmp": lmp_bytes(320, 200, pixels)})
        r = run_pipe(b"Lpic\nout\n nRout\n nPout\nback\n y", f)
        self.assertEqual(len(r.dumps), 3)
        self.assertEqual(r.dumps[0], r.dumps[1])
        self.assertEqual(f.get("back.lmp"), lmp_bytes(320, 200, pixels))

    def test_l_replaces_an_existing_pcx(self):
        r, f = self.convert(lmp_bytes(1, 1, [7]), {"out.pcx": b"x" * 5000})
        self.assertEqual(len(f.get("out.pcx")), 898)
        self.assertEqual([n for n in f.names() if n.startswith(".")], [])

    def test_a_missing_lmp_writes_nothing(self):
        f = self.folder()
        r = run_pipe(b"Lnothere\nout\nn", f)
        self.assertFalse(f.exists("out.pcx"))
        self.assertEqual(r.out.count(MENU), 2)


class TemplatesMissing(WriteTest):
    def test_nothing_written_and_one_line_naming_the_file(self):
        # A template too short to give a whole header or palette would make a
        # PCX that no reader accepts: as good as missing.
        cases = [("header.dat", None), ("quakepal.pal", None), ("header.dat", header_template()[:127]),
                 ("header.dat", header_template()[:51]), ("header.dat", b""),
                 ("quakepal.pal", GAME6[:767]), ("quakepal.pal", GAME6[:100])]
        for missing, short in cases:
            with self.subTest(missing=missing, length=None if short is None else len(short)):
                f = self.folder({"pic.lmp": lmp_bytes(1, 1, [7]), "old.pcx": b"old"})
                os.remove(os.path.join(f.path, missing))
                if short is not None:
                    f.put(missing, short)
                before = f.snapshot()
                r = run_pipe(b"Lpic\nout\n Lpic\nold\n y", f)
                self.assertEqual(r.status, 0)
                self.assertEqual(f.snapshot(), before)
                said = r.err
                if missing == "quakepal.pal" and short is None:
                    # The white screen it leaves is said too, as the screen is entered.
                    first = b"lumpix: quakepal.pal: no such file (run lumpix init to make it)\n"
                    self.assertTrue(said.startswith(first), said)
                    said = said[len(first):]
                self.assertEqual(said.count(b"\n"), 1, r.err)
                self.assertIn(missing.encode(), said)
                self.assertTrue(r.out.endswith(LOAD_LMP + SAVE_PCX + EXIT))
                self.assertEqual(len(r.dumps), 1)  # the picture is still shown

    def test_a_folder_named_header_dat_is_not_a_template(self):
        f = self.folder({"pic.lmp": lmp_bytes(1, 1, [7])})
        os.remove(os.path.join(f.path, "header.dat"))
        os.mkdir(os.path.join(f.path, "header.dat"))
        r = run_pipe(b"Lpic\nout\n y", f)
        self.assertFalse(f.exists("out.pcx"))
        self.assertIn(b"header.dat", r.err)


if __name__ == "__main__":
    unittest.main()
