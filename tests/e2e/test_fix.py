"""F, E and B: the palette fix as the user sees it on the screen and in the files saved."""

import unittest

from harness import (AUTO_FIX, EXIT, FOREIGN8, GAME6, GAME8, LOAD_LMP, LOAD_PCX, MENU, NO_BRIGHTS,
                     SAVE_LMP, FolderTest, expected_screen, lmp_bytes, nearest_remap, pcx_bytes,
                     remapped, run_pipe, screen_of, shifted_palette, drawn_screen)

W, H = 23, 9
PIXELS = bytes((x * 11 + y * 29) % 256 for y in range(H) for x in range(W))


def fixed(pixels_screen, loaded8=FOREIGN8, limit=256, reference=GAME6):
    table = nearest_remap(reference, shifted_palette(loaded8), limit)
    return remapped(pixels_screen, table)


class FixTest(FolderTest):
    def run_keys(self, keys, files=None):
        f = self.folder(dict({"pic.pcx": pcx_bytes(W, H, PIXELS, FOREIGN8),
                              "pic.lmp": lmp_bytes(W, H, PIXELS)}, **(files or {})))
        r = run_pipe(keys, f)
        self.assertEqual(r.status, 0, r.err)
        return r, f

    def assertScreen(self, dump, indices, reference=GAME6):
        self.assertEqual(dump, expected_screen(indices, reference))


class FixKey(FixTest):
    def test_f_shows_the_whole_screen_fixed(self):
        for key in [b"F", b"f"]:
            with self.subTest(key=key):
                r, _ = self.run_keys(key + b"pic\n y")
                self.assertTrue(r.out.endswith(LOAD_PCX + EXIT))
                # the background outside the picture becomes the fix of colour 0
                self.assertScreen(r.dumps[0], fixed(screen_of(W, H, PIXELS)))

    def test_the_demos_pictures_in_a_foreign_palette_come_out_right(self):
        from harness import demo_file, parse_lmp
        for pcx, lmp in [("wrongpal.pcx", "testcard.lmp"), ("foreign.pcx", "sprite.lmp")]:
            with self.subTest(pcx):
                data = demo_file(pcx)
                w, h, original = parse_lmp(demo_file(lmp))
                r, _ = self.run_keys(b"Rpic\n nFpic\n y", {"pic.pcx": data})
                drawn = bytes(255 - v for v in original)  # painted in the reversed palette
                self.assertScreen(r.dumps[0], screen_of(w, h, drawn))
                want = fixed(screen_of(w, h, drawn), data[-768:])
                self.assertScreen(r.dumps[1], want)
                # every painted pixel gets back nearly the colour it was painted in
                # (colour 0, the background, is never a candidate)
                shown = expected_screen(screen_of(w, h, original), GAME6)
                worst = max(abs(r.dumps[1][3 * (y * 320 + x) + c] - shown[3 * (y * 320 + x) + c])
                            for y in range(h) for x in range(w) for c in range(3)
                            if original[y * w + x] != 0)
                self.assertLessEqual(worst, 12)

    def test_a_picture_in_the_game_palette_keeps_its_colours(self):
        # Each colour maps to the lowest index of the same levels, 0 to its nearest.
        r, _ = self.run_keys(b"Fgame\n y", {"game.pcx": pcx_bytes(W, H, PIXELS, GAME8)})
        want = fixed(screen_of(W, H, PIXELS), GAME8)
        self.assertScreen(r.dumps[0], want)
        shown_rgb = expected_screen(screen_of(W, H, PIXELS), GAME6)
        for o in [x + 320 * y for y in range(H) for x in range(W) if PIXELS[y * W + x] != 0]:
            self.assertEqual(r.dumps[0][3 * o:3 * o + 3], shown_rgb[3 * o:3 * o + 3])

    def test_matching_cases(self):
        # (name, reference palette 6-bit, loaded palette 8-bit, expectation on the table)
        ref = bytearray([40, 40, 40]) * 256
        ref[0:3] = [0, 0, 0]
        ref[3:6] = [10, 10, 10]
        ref[15:18] = [20, 30, 40]
        ref[27:30] = [20, 30, 40]  # the same colour at 5 and 9
        ref[6:9] = [255, 255, 255]  # reads as -1, -1, -1
        loaded = bytearray(GAME8)
        loaded[0:3] = [0, 0, 0]          # equal to reference colour 0
        loaded[3:6] = [80, 120, 160]     # loads as 20, 30, 40
        loaded[6:9] = [160, 160, 160]    # loads as 40, 40, 40: entry 3 up, not 0
        pal_file = bytes(ref)
        data = pcx_bytes(3, 1, b"\x00\x01\x02", bytes(loaded))
        r, _ = self.run_keys(b"Fm\n y", {"m.pcx": data, "quakepal.pal": pal_file})
        table = nearest_remap(pal_file, shifted_palette(loaded))
        self.assertEqual(table[0], 2)  # black is nearest to -1,-1,-1 read signed; never 0
        self.assertEqual(table[1], 5)  # the lower of two equal colours
        self.assertEqual(table[2], 3)  # 40,40,40 everywhere from 3 on: the lowest wins
        fb = bytearray([table[0]]) * 64000
        fb[0:3] = bytes(table[0:3])
        self.assertScreen(r.dumps[0], fb, pal_file)

    def test_the_whole_picture_is_fixed_not_only_the_screen(self):
        # Rows 200 and on live in the hidden offsets or past the window: the
        # screen's offsets 64,000 and on stay as they are, the picture is fixed whole.
        table = nearest_remap(GAME6, shifted_palette(FOREIGN8))
        self.assertNotEqual(table[7], 7)
        for w, h in [(1, 205), (320, 204), (64, 1100)]:
            with self.subTest(size=(w, h)):
                pixels = bytes([7, 9, 200][(x + y) % 3] for y in range(h) for x in range(w))
                data = pcx_bytes(w, h, pixels, FOREIGN8)
                r, f = self.run_keys(b"Ex" + b"tall\n nPtall\nout\n y", {"tall.pcx": data})
                self.assertEqual(f.get("out.lmp"), lmp_bytes(w, h, remapped(pixels, table)))
                screen = remapped(drawn_screen(w, h, pixels), table)
                self.assertScreen(r.dumps[1], screen, GAME6)


class RandomPalettes(FixTest):
    """The whole table, through P after E: a picture holding every index once."""

    ALL = bytes(range(256))

    def table_saved(self, reference, loaded8, limit):
        b = b"B x\nn" if limit == 224 else b""
        r, f = self.run_keys(b"E x\nn" + b + b"Pall\nout\n y",
                             {"all.pcx": pcx_bytes(16, 16, self.ALL, loaded8),
                              "quakepal.pal": reference})
        return list(f.get("out.lmp")[8:])

    def test_tables_for_many_palettes(self):
        import random
        for seed in range(12):
            rng = random.Random(seed)
            top = [63, 255, 3, 1][seed % 4]  # 6-bit levels, signed bytes, many ties
            reference = bytes(rng.randint(0, top) for _ in range(768))
            loaded8 = bytes(rng.randint(0, 255) if top != 3 else rng.randint(0, 15)
                            for _ in range(768))
            for limit in [256, 224]:
                with self.subTest(seed=seed, limit=limit):
                    want = nearest_remap(reference, shifted_palette(loaded8), limit)
                    self.assertEqual(self.table_saved(reference, loaded8, limit), want)

    def test_a_loaded_palette_of_255_levels(self):
        # A file too short for a palette loads every level as 255, read as -1.
        import random
        rng = random.Random(7)
        reference = bytes(rng.randint(0, 255) for _ in range(768))
        data = pcx_bytes(16, 16, self.ALL, b"")[:-1]
        r, f = self.run_keys(b"E x\nnPall\nout\n y", {"all.pcx": data, "quakepal.pal": reference})
        want = nearest_remap(reference, bytes([255]) * 768)
        self.assertEqual(list(f.get("out.lmp")[8:]), want)


class AutoFix(FixTest):
    def test_e_prints_waits_for_a_key_then_views_fixed(self):
        for key in [b"E", b"e"]:
            with self.subTest(key=key):
                # The x is E's key; if it weren't waited for, the name would be "xpic".
                r, _ = self.run_keys(key + b"xpic\n y")
                self.assertTrue(r.out.startswith(MENU + AUTO_FIX))
                self.assertTrue(r.out.endswith(LOAD_PCX + EXIT))
                self.assertEqual(len(r.dumps), 1)
                self.assertScreen(r.dumps[0], fixed(screen_of(W, H, PIXELS)))

    def test_after_e_every_pcx_is_fixed_and_p_saves_fixed_indices(self):
        r, f = self.run_keys(b"E pic\n nRpic\n nPpic\nout\n y")
        want = fixed(screen_of(W, H, PIXELS))
        self.assertEqual(len(r.dumps), 3)
        for dump in r.dumps:
            self.assertScreen(dump, want)
        table = nearest_remap(GAME6, shifted_palette(FOREIGN8))
        self.assertEqual(f.get("out.lmp"), lmp_bytes(W, H, remapped(PIXELS, table)))

    def test_without_e_p_saves_the_indices_as_read(self):
        r, f = self.run_keys(b"Ppic\nout\n y")
        self.assertEqual(f.get("out.lmp"), lmp_bytes(W, H, PIXELS))

    def test_f_after_e_fixes_once(self):
        r, f = self.run_keys(b"E pic\n nFpic\n y")
        table = nearest_remap(GAME6, shifted_palette(FOREIGN8))
        self.assertNotEqual(remapped(table, table), bytes(table))  # twice would show
        self.assertScreen(r.dumps[1], fixed(screen_of(W, H, PIXELS)))

    def test_e_twice_changes_nothing_more(self):
        r, f = self.run_keys(b"E pic\n nE pic\n nRpic\n y")
        self.assertEqual(r.out.count(AUTO_FIX), 2)
        self.assertEqual(r.dumps[0], r.dumps[1])
        self.assertEqual(r.dumps[1], r.dumps[2])

    def test_the_lmp_route_never_fixes(self):
        r, f = self.run_keys(b"E pic\n nVpic\n nLpic\nout\n y")
        self.assertScreen(r.dumps[1], screen_of(W, H, PIXELS))
        self.assertScreen(r.dumps[2], screen_of(W, H, PIXELS))
        self.assertTrue(r.out.endswith(LOAD_LMP + b"\n Enter filename to save (without .pcx extension) :" + EXIT))

    def test_e_with_a_missing_file_still_turns_the_fix_on(self):
        r, _ = self.run_keys(b"E nothere\nnRpic\n y")
        self.assertEqual(len(r.dumps), 1)
        self.assertScreen(r.dumps[0], fixed(screen_of(W, H, PIXELS)))


class FullBrights(FixTest):
    # A foreign palette whose colours equal the game's Full Brights, 224-255.
    BRIGHTS8 = bytes(GAME8[3 * (224 + i % 32) + c] for i in range(256) for c in range(3))

    def test_b_prints_without_a_line_break_waits_and_views_unfixed(self):
        for key in [b"B", b"b"]:
            with self.subTest(key=key):
                r, _ = self.run_keys(key + b"xpic\n y")
                self.assertTrue(r.out.startswith(MENU + NO_BRIGHTS + b"  "))  # listing next
                self.assertTrue(r.out.endswith(LOAD_PCX + EXIT))
                self.assertScreen(r.dumps[0], screen_of(W, H, PIXELS))

    def test_b_then_r_is_unfixed_and_f_uses_candidates_1_to_223(self):
        r, _ = self.run_keys(b"B pic\n nRb\n nFb\n y",
                             {"b.pcx": pcx_bytes(W, H, PIXELS, self.BRIGHTS8)})
        self.assertScreen(r.dumps[1], screen_of(W, H, PIXELS))
        want = fixed(screen_of(W, H, PIXELS), self.BRIGHTS8, limit=224)
        self.assertScreen(r.dumps[2], want)
        self.assertLess(max(want), 224)
        # without B the same file keeps its bright colours
        r2, _ = self.run_keys(b"Fb\n y", {"b.pcx": pcx_bytes(W, H, PIXELS, self.BRIGHTS8)})
        self.assertNotEqual(r2.dumps[0], r.dumps[2])
        self.assertGreaterEqual(max(fixed(screen_of(W, H, PIXELS), self.BRIGHTS8)), 224)

    def test_b_after_e_shows_fixed_without_full_brights(self):
        r, _ = self.run_keys(b"E b\n nB b\n y", {"b.pcx": pcx_bytes(W, H, PIXELS, self.BRIGHTS8)})
        self.assertScreen(r.dumps[0], fixed(screen_of(W, H, PIXELS), self.BRIGHTS8))
        self.assertScreen(r.dumps[1], fixed(screen_of(W, H, PIXELS), self.BRIGHTS8, limit=224))

    def test_b_twice_changes_nothing_more(self):
        files = {"b.pcx": pcx_bytes(W, H, PIXELS, self.BRIGHTS8)}
        once, _ = self.run_keys(b"B b\n nFb\n y", files)
        twice, _ = self.run_keys(b"B b\n nB b\n nFb\n y", files)
        self.assertEqual(twice.out.count(NO_BRIGHTS), 2)
        self.assertEqual(once.dumps[-1], twice.dumps[-1])

    def test_e_then_b_then_p_saves_no_full_brights(self):
        r, f = self.run_keys(b"E b\n nB b\n nPb\nout\n y",
                             {"b.pcx": pcx_bytes(W, H, PIXELS, self.BRIGHTS8)})
        self.assertTrue(r.out.endswith(LOAD_PCX + SAVE_LMP + EXIT))
        table = nearest_remap(GAME6, shifted_palette(self.BRIGHTS8), 224)
        self.assertEqual(f.get("out.lmp"), lmp_bytes(W, H, remapped(PIXELS, table)))


if __name__ == "__main__":
    unittest.main()
