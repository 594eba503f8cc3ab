"""R, P and every other key of the PCX route, and the PCX reader behind them."""

import os
import unittest

from harness import PATIENCE
from harness import (EXIT, GAME8, LOAD_PCX, MENU, REVERSED8, SAVE_LMP, FolderTest, PipeSession,
                     drawn_screen, expected_screen, game_palette, header_template, lmp_bytes,
                     nearest_remap, pcx_bytes, raw_pcx, run_pipe, screen_of, word)

PIXELS = bytes((x * 13 + y * 7) % 256 for y in range(6) for x in range(11))


def screen(pixels_at):
    fb = bytearray(64000)
    for o, v in pixels_at.items():
        fb[o] = v
    return fb


class ViewPcx(FolderTest):
    def view(self, data, key=b"R", extra=b""):
        f = self.folder({"pic.pcx": data})
        r = run_pipe(key + b"pic\n" + extra + b" y", f, timeout=PATIENCE)
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(len(r.dumps), 1)
        return r.dumps[0]

    def assertShows(self, data, fb, key=b"R"):
        self.assertEqual(self.view(data, key), expected_screen(fb, game_palette()))

    def test_every_key_but_l_and_v_views_a_pcx_unfixed(self):
        # The picture's own palette is a foreign one; the screen keeps the game's colours.
        foreign = bytes((v * 3 + 17) % 256 for v in GAME8)
        data = pcx_bytes(11, 6, PIXELS, foreign)
        for key in [b"R", b"r", b"x", b"\n", b"\r", b"0", b"7", b" ", b"\x1b", b"Q", b"\x00",
                    b"\xe9"]:
            with self.subTest(key=key):
                f = self.folder({"pic.pcx": data})
                r = run_pipe(key + b"pic\n y", f)
                self.assertTrue(r.out.endswith(LOAD_PCX + EXIT), r.out[-80:])
                self.assertNotIn(SAVE_LMP, r.out)
                self.assertEqual(len(r.dumps), 1)
                self.assertEqual(r.dumps[0], expected_screen(screen_of(11, 6, PIXELS), game_palette()))

    def test_a_full_screen_picture(self):
        pixels = bytes((x ^ y) & 0xFF for y in range(200) for x in range(320))
        self.assertShows(pcx_bytes(320, 200, pixels, GAME8), screen_of(320, 200, pixels))

    def test_decoder_cases(self):
        cases = [
            ("runs across the row end", raw_pcx(3, 1, b"\xc4\x07\xc3\x09\x01"),
             {0: 7, 1: 7, 2: 7, 3: 7, 320: 9, 321: 9, 322: 9, 323: 1}),
            ("a run of 5 on a width of 3", raw_pcx(2, 1, b"\xc5\x02\x01"),
             {0: 2, 1: 2, 2: 2, 320: 2, 321: 2, 322: 1}),
            ("C0 stores nothing but takes its value", raw_pcx(1, 0, b"\xc0\x09\x03\x04"),
             {0: 3, 1: 4}),
            ("191 is a pixel, 192 on are counts", raw_pcx(2, 0, b"\xbf\xc1\xc0\xc2\x05"),
             {0: 191, 1: 192, 2: 5, 320: 5}),
            ("a width of 0 goes down column 0", raw_pcx(0xFFFF, 2, b"\x01\x02\xc2\x03"),
             {0: 1, 320: 2, 640: 3, 960: 3}),
            ("a width of 0 ignores BytesPerLine", raw_pcx(0xFFFF, 2, b"\x01\x02\xc2\x03",
                                                           bytes_per_line=4),
             {0: 1, 320: 2, 640: 3, 960: 3}),
            ("a height of 0 draws nothing", raw_pcx(3, 0xFFFF, b"\xc4\x07"), {}),
            ("a negative height draws nothing", raw_pcx(3, 0x8000, b"\xc4\x07"), {}),
            ("a file of 11 bytes", header_template()[:11], {}),
            ("a file of 9 bytes", header_template()[:9], {}),
            ("a header only, 4x2, fills with 255", raw_pcx(3, 1, b"", palette=None),
             # past the end a run of 63 goes on past the last row
             {(o // 4) * 320 + o % 4: 255 for o in range(63)}),
            ("a truncated row fills 255 to the end", raw_pcx(4, 1, b"\x01\x02", palette=None),
             {(o // 5) * 320 + o % 5: (1, 2)[o] if o < 2 else 255 for o in range(65)}),
        ]
        for name, data, pixels in cases:
            with self.subTest(name):
                self.assertShows(data, screen(pixels))

    def test_padded_odd_rows_drop_their_padding(self):
        # Rows of 11 pixels padded to 12 with a byte of 77 that must not show.
        rows = b"".join(PIXELS[y * 11:(y + 1) * 11] + b"\x4d" for y in range(6))
        data = pcx_bytes(12, 6, rows, GAME8)
        data = data[:8] + word(10) + data[10:]  # Xmax 10, BytesPerLine stays 12
        self.assertShows(data, screen_of(11, 6, PIXELS))

    def test_bytes_per_line_cases(self):
        for name, bpl, width in [("much longer rows", 16, 11), ("odd and equal", 11, 11),
                                 ("shorter than the width is ignored", 4, 11),
                                 ("zero is ignored", 0, 11), ("negative is ignored", 0xFFF0, 11)]:
            with self.subTest(name):
                pad = max(0, bpl - width) if bpl < 0x8000 else 0
                rows = b"".join(PIXELS[y * 11:(y + 1) * 11] + bytes([200 + y]) * pad
                                for y in range(6))
                code = b"".join(bytes([0xC1, v]) if v >= 192 else bytes([v]) for v in rows)
                self.assertShows(raw_pcx(width - 1, 5, code, bytes_per_line=bpl),
                                 screen_of(11, 6, PIXELS))

    def test_a_run_across_the_padding_goes_on_into_the_next_row(self):
        # Width 3, rows of 4: C6 05 gives 3 pixels, the pad, then 2 of the next row.
        self.assertShows(raw_pcx(2, 1, b"\xc6\x05\x09", bytes_per_line=4),
                         screen({0: 5, 1: 5, 2: 5, 320: 5, 321: 5, 322: 9}))

    def test_hostile_headers_finish_at_once(self):
        cases = [
            ("negative width", raw_pcx(0x8000, 10, b"\x01\x02\x03"), {}),
            ("width -1", raw_pcx(0xFFFE, 10, b"\x01\x02\x03"), {}),
            # Rows that long overlap and wrap over the whole window.
            ("32767 by 32767", raw_pcx(32766, 32766, b"\x01\x02", palette=None),
             {o: 255 for o in range(64000)}),
            ("320 by 32767", raw_pcx(319, 32766, b"\x01\x02", palette=None),
             {o: 255 for o in range(64000)}),
            # Rows 1,024 apart share their offsets, so the first ones end as 255 too.
            ("1 by 32767", raw_pcx(0, 32766, b"\x01\x02", palette=None),
             {(y * 320) % 65536: 255 for y in range(1024) if (y * 320) % 65536 < 64000}),
            ("rows padded to 32767", raw_pcx(2, 32766, b"\x01", palette=None,
                                             bytes_per_line=32767),
             {(y * 320 + x) % 65536: 255 for y in range(1024) for x in range(3)
              if (y * 320 + x) % 65536 < 64000}),
            ("30000 by 3 padded to 32000", raw_pcx(29999, 2, b"\x01", palette=None,
                                                   bytes_per_line=32000),
             # rows 0 to 2 overlap; the last run's 13 pixels past them are inside too
             {o: 1 if o == 0 else 255 for o in range(2 * 320 + 30000)}),
        ]
        for name, data, pixels in cases:
            with self.subTest(name):
                fb = screen(pixels)
                self.assertShows(data, fb)


class LoadedPalette(FolderTest):
    """The loaded palette never shows by itself; the fix makes it visible."""

    def fixed_view(self, data):
        f = self.folder({"pic.pcx": data})
        r = run_pipe(b"Fpic\n\x1by", f)
        self.assertEqual(len(r.dumps), 1)
        return r.dumps[0]

    def test_the_palette_is_shifted_right_by_two(self):
        pal = bytearray(GAME8)
        pal[0:3] = bytes([255, 128, 3])  # loads as 63, 32, 0
        data = raw_pcx(0, 0, b"\x00", palette=bytes(pal))
        loaded = bytes(v >> 2 for v in pal)
        want = nearest_remap(game_palette(), loaded)[0]
        self.assertEqual(self.fixed_view(data), expected_screen(bytes([want]) * 64000, game_palette()))

    def test_a_negative_width_still_loads_the_palette(self):
        pal = bytearray(GAME8)
        pal[0:3] = GAME8[3 * 100:3 * 101]
        data = raw_pcx(0x8000, 3, b"\x05\x06", palette=bytes(pal))
        want = nearest_remap(game_palette(), bytes(v >> 2 for v in pal))[0]
        self.assertEqual(self.fixed_view(data), expected_screen(bytes([want]) * 64000, game_palette()))

    def test_a_file_shorter_than_768_bytes_loads_every_level_as_255(self):
        data = raw_pcx(1, 0, b"\x05\x06", palette=None)
        table = nearest_remap(game_palette(), bytes([255]) * 768)
        fb = bytearray([table[0]]) * 64000
        fb[0], fb[1] = table[5], table[6]
        self.assertEqual(self.fixed_view(data), expected_screen(fb, game_palette()))


class SaveAsLmp(FolderTest):
    def test_p_asks_both_names_first_and_writes_after_the_key(self):
        pixels = bytes((x * 3 + y) % 256 for y in range(200) for x in range(320))
        f = self.folder({"pic.pcx": pcx_bytes(320, 200, pixels, GAME8)})
        s = PipeSession(f)
        self.addCleanup(s.close)
        s.send(b"Ppic\nout\n")
        s.wait_dumps(1)
        self.assertFalse(f.exists("out.lmp"))  # not while the picture is shown
        s.send(b" y")
        r = s.finish()
        self.assertEqual(r.status, 0)
        self.assertTrue(r.out.startswith(MENU))
        self.assertTrue(r.out.endswith(LOAD_PCX + SAVE_LMP + EXIT))
        out = f.get("out.lmp")
        self.assertEqual(len(out), 8 + 64000)
        self.assertEqual(out, lmp_bytes(320, 200, pixels))
        self.assertEqual(r.dumps[0], expected_screen(screen_of(320, 200, pixels), game_palette()))

    def test_lowercase_p_and_both_names_on_one_line(self):
        f = self.folder({"pic.pcx": pcx_bytes(11, 6, PIXELS, GAME8)})
        r = run_pipe(b"ppic out\n y", f)
        self.assertTrue(r.out.endswith(LOAD_PCX + SAVE_LMP + EXIT))
        self.assertEqual(f.get("out.lmp"), lmp_bytes(11, 6, PIXELS))

    def test_the_lmp_holds_the_pixels_without_row_padding_or_palette(self):
        rows = b"".join(PIXELS[y * 11:(y + 1) * 11] + b"\xee" for y in range(6))
        data = pcx_bytes(12, 6, rows, REVERSED8)
        data = data[:8] + word(10) + data[10:]
        f = self.folder({"pic.pcx": data})
        run_pipe(b"Ppic\nout\n y", f)
        self.assertEqual(f.get("out.lmp"), lmp_bytes(11, 6, PIXELS))

    def test_sizes_of_no_pixels_are_not_written(self):
        for name, data in [("height 0", raw_pcx(3, 0xFFFF, b"")),
                           ("negative width", raw_pcx(0x8000, 2, b"\x01")),
                           ("width 0", raw_pcx(0xFFFF, 2, b"\x01\x02\x03"))]:
            with self.subTest(name):
                f = self.folder({"pic.pcx": data})
                r = run_pipe(b"Ppic\nout\n y", f)
                self.assertEqual(r.err, b"lumpix: out.lmp: can't be written as a .lmp\n")
                self.assertFalse(f.exists("out.lmp"))

    def test_pictures_the_screen_cant_hold_are_saved_whole(self):
        # The screen overlaps and wraps them; the .lmp has every pixel.
        for w, h in [(330, 2), (640, 400), (256, 256), (320, 240)]:
            with self.subTest(size=(w, h)):
                pixels = bytes((x * 3 + y * 101 + x * y) % 256 for y in range(h) for x in range(w))
                f = self.folder({"wide.pcx": pcx_bytes(w, h, pixels, GAME8)})
                r = run_pipe(b"Pwide\nout\n y", f)
                self.assertEqual(f.get("out.lmp"), lmp_bytes(w, h, pixels))
                self.assertEqual(r.dumps[0], expected_screen(drawn_screen(w, h, pixels), game_palette()))

    def test_p_needs_neither_template(self):
        f = self.folder({"pic.pcx": pcx_bytes(11, 6, PIXELS, GAME8)})
        os.remove(os.path.join(f.path, "header.dat"))
        os.remove(os.path.join(f.path, "quakepal.pal"))
        r = run_pipe(b"Ppic\nout\n y", f)
        # The white screen is explained; the write needs neither file.
        self.assertEqual(r.err, b"lumpix: quakepal.pal: no such file (run lumpix init to make it)\n")
        self.assertEqual(f.get("out.lmp"), lmp_bytes(11, 6, PIXELS))
        self.assertEqual(r.dumps[0], b"\xff" * 192000)  # every level 255, masked to 63

    def test_xmin_and_ymin_are_not_looked_at(self):
        data = bytearray(raw_pcx(2, 1, b"\x01\x02\x03\x04\x05\x06"))
        data[4:8] = word(1) + word(1)
        f = self.folder({"pic.pcx": bytes(data)})
        r = run_pipe(b"Rpic\n y", f)
        self.assertEqual(r.dumps[0], expected_screen(screen({0: 1, 1: 2, 2: 3, 320: 4, 321: 5,
                                                             322: 6}), game_palette()))

    def test_p_replaces_an_existing_lmp(self):
        f = self.folder({"pic.pcx": pcx_bytes(11, 6, PIXELS, GAME8),
                         "out.lmp": b"old contents that are longer than the new file" * 10})
        run_pipe(b"Ppic\nout\n y", f)
        self.assertEqual(f.get("out.lmp"), lmp_bytes(11, 6, PIXELS))
        self.assertEqual([n for n in f.names() if n.startswith(".")], [])

    def test_a_missing_pcx_writes_nothing(self):
        f = self.folder({"out.lmp": b"keep"})
        r = run_pipe(b"Pnothere\nout\nn", f)
        self.assertEqual(f.get("out.lmp"), b"keep")
        self.assertEqual(r.out.count(MENU), 2)
        self.assertEqual(r.dumps, [])

    def test_p_into_a_folder_that_does_not_exist_leaves_a_message(self):
        f = self.folder({"pic.pcx": pcx_bytes(11, 6, PIXELS, GAME8)})
        r = run_pipe(b"Ppic\nno/such/out\n y", f)
        self.assertEqual(r.status, 0)
        self.assertTrue(r.out.endswith(EXIT))
        self.assertEqual(r.err.count(b"\n"), 1)
        self.assertIn(b"no/such/out.lmp", r.err)


if __name__ == "__main__":
    unittest.main()
