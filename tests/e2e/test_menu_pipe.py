"""The menu loop and the V command through a pipe."""

import os
import re
import subprocess
import unittest

from harness import PATIENCE
from harness import (EXIT, LOAD_LMP, LOAD_PCX, MENU, SAVE_LMP, SAVE_PCX, FolderTest,
                     expected_screen, game_palette, lmp_bytes, pcx_bytes, palette_8bit,
                     run_pipe, screen_of)
from running import finished

PIXELS = bytes((x * 7 + y * 3) % 256 for y in range(5) for x in range(9))


def listing_names(out):
    """The names a listing showed, in order, and its count line's number."""
    names, count = [], None
    for line in out.split(b"\n"):
        m = re.match(rb"^  (\d+) files?$", line)
        if m:
            count = int(m.group(1))
            break
        if line.strip():
            names.append(line.split()[0])
    return names, count


class ViewLmp(FolderTest):
    def test_view_shows_the_picture_in_the_game_colours(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vpic\n y", f)
        self.assertEqual(r.status, 0)
        self.assertTrue(r.out.startswith(MENU))
        self.assertTrue(r.out.endswith(LOAD_LMP + EXIT))
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.dumps[0], expected_screen(screen_of(9, 5, PIXELS), game_palette()))

    def test_standard_output_is_exactly_the_texts_and_the_listing(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"vpic\n y", f)
        listing = r.out[len(MENU):-len(LOAD_LMP + EXIT)]
        self.assertEqual(r.out, MENU + listing + LOAD_LMP + EXIT)
        self.assertEqual(listing_names(listing), ([b"pic.lmp"], 1))
        self.assertIn(b"53", listing)  # the size, 8 + 45 bytes
        self.assertNotIn(b"\x1b", r.out)  # no control codes into a pipe
        self.assertEqual(r.err, b"")

    def test_lmp_view_in_an_800_byte_palette_uses_its_last_768_bytes(self):
        pal = bytes(range(32)) + game_palette()
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS), "quakepal.pal": pal})
        r = run_pipe(b"Vpic\n y", f)
        self.assertEqual(r.dumps[0], expected_screen(screen_of(9, 5, PIXELS), game_palette()))

    def test_missing_palette_shows_every_colour_as_level_63(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        os.remove(os.path.join(f.path, "quakepal.pal"))
        r = run_pipe(b"Vpic\n y", f)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.dumps[0], b"\xff" * 192000)

    def test_a_wide_picture_runs_on_into_the_next_rows(self):
        # 330 wide: pixel (325, 0) lands on (5, 1) of the screen.
        pixels = bytes((x % 251) for x in range(330 * 2))
        f = self.folder({"wide.lmp": lmp_bytes(330, 2, pixels)})
        r = run_pipe(b"Vwide\n y", f)
        fb = bytearray(64000)
        for y in range(2):
            for x in range(330):
                fb[y * 320 + x] = pixels[y * 330 + x]
        self.assertEqual(r.dumps[0], expected_screen(fb, game_palette()))

    def test_a_huge_declared_size_over_a_short_file_finishes_and_fills_255(self):
        # 32767 rows of 32767 overlap and wrap over the whole window: all 255.
        f = self.folder({"big.lmp": lmp_bytes(32767, 32767, b"\x07\x08")})
        r = run_pipe(b"Vbig\n y", f, timeout=PATIENCE)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.dumps[0], expected_screen(bytes([255]) * 64000, game_palette()))

    def test_one_long_short_row_fills_255_to_its_end(self):
        f = self.folder({"long.lmp": lmp_bytes(32767, 1, b"\x07\x08")})
        r = run_pipe(b"Vlong\n y", f, timeout=PATIENCE)
        fb = bytearray([255]) * 32767 + bytearray(64000 - 32767)
        fb[0], fb[1] = 7, 8
        self.assertEqual(r.dumps[0], expected_screen(fb, game_palette()))

    def test_truncated_lmp_and_odd_size_fields(self):
        cases = [
            ("4x4 with 10 pixels", lmp_bytes(4, 4, range(1, 11)),
             {0: 1, 1: 2, 2: 3, 3: 4, 320: 5, 321: 6, 322: 7, 323: 8, 640: 9, 641: 10,
              642: 255, 643: 255, 960: 255, 961: 255, 962: 255, 963: 255}),
            ("6 bytes declaring 2x2", lmp_bytes(2, 2, b"")[:6], {0: 255, 1: 255, 320: 255, 321: 255}),
            ("high word 1 of the width", lmp_bytes(2, 1, b"\x05\x06", high_words=(1, 0)),
             {0: 5, 1: 6}),
            ("a negative width", lmp_bytes(0x8000, 1, b"\x05"), {}),
            ("a zero height", lmp_bytes(3, 0, b"\x05\x05\x05"), {}),
        ]
        for name, data, pixels in cases:
            with self.subTest(name):
                f = self.folder({"t.lmp": data})
                r = run_pipe(b"Vt\n y", f)
                self.assertEqual(r.status, 0)
                fb = bytearray(64000)
                for o, v in pixels.items():
                    fb[o] = v
                self.assertEqual(r.dumps[0], expected_screen(fb, game_palette()))


    def test_the_palette_is_read_again_for_every_command(self):
        from harness import PipeSession
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        s = PipeSession(f)
        self.addCleanup(s.close)
        s.send(b"Vpic\n")
        s.wait_dumps(1)
        other = bytes(reversed(game_palette()))
        f.put("quakepal.pal", other)
        s.send(b" nVpic\n y")
        r = s.finish()
        self.assertEqual(r.dumps[0], expected_screen(screen_of(9, 5, PIXELS), game_palette()))
        self.assertEqual(r.dumps[1], expected_screen(screen_of(9, 5, PIXELS), other))

    def test_display_choices_through_a_pipe(self):
        # No desktop and no terminal: every choice ends up showing nothing, quietly
        # unless the name is not a display.
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        for value, messages in [("none", 0), ("auto", 0), ("", 0), ("terminal", None),
                                ("window", None), ("bogus", 1)]:
            with self.subTest(value=value):
                r = run_pipe(b"Vpic\n y", f, env={"LUMPIX_DISPLAY": value})
                self.assertEqual(r.status, 0)
                self.assertEqual(len(r.dumps), 1)
                self.assertTrue(r.out.endswith(LOAD_LMP + EXIT))
                self.assertNotIn(b"\x1b", r.out)
                if messages is not None:
                    self.assertEqual(r.err.count(b"\n"), messages, r.err)


class UnopenableNames(FolderTest):
    def test_a_missing_file_ends_the_command_without_a_key_wait(self):
        # The n answers the exit question at once, so the menu comes again.
        for key, typed, prompts in [(b"V", b"nothere\n", LOAD_LMP),
                                    (b"L", b"nothere\nout\n", LOAD_LMP + SAVE_PCX),
                                    (b"R", b"nothere\n", LOAD_PCX),
                                    (b"P", b"nothere\nout\n", LOAD_PCX + SAVE_LMP),
                                    (b"F", b"nothere\n", LOAD_PCX),
                                    (b"x", b"nothere\n", LOAD_PCX)]:
            with self.subTest(key=key):
                f = self.folder()
                before = f.snapshot()
                r = run_pipe(key + typed + b"n", f)
                self.assertEqual(r.status, 0)
                self.assertEqual(r.dumps, [])
                self.assertEqual(r.out.count(MENU), 2)
                self.assertIn(prompts + EXIT + MENU, r.out)
                self.assertEqual(f.snapshot(), before)

    def test_a_folder_with_the_name_is_not_a_picture(self):
        f = self.folder()
        os.mkdir(os.path.join(f.path, "d.lmp"))
        r = run_pipe(b"Vd\nn", f)
        self.assertEqual(r.out.count(MENU), 2)
        self.assertEqual(r.dumps, [])

    def test_the_extension_is_always_appended(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vpic.lmp\nn", f)  # looks for pic.lmp.lmp
        self.assertEqual(r.dumps, [])
        self.assertEqual(r.out.count(MENU), 2)


class ExitQuestion(FolderTest):
    def test_n_and_N_go_on_and_every_other_answer_ends(self):
        for answer, goes_on in [(b"n", True), (b"N", True), (b"y", False), (b"Y", False),
                                (b"\n", False), (b"\r", False), (b" ", False), (b"q", False),
                                (b"\x1b", False), (b"\x00", False), (b"\xff", False),
                                (b"0", False), (b"m", False)]:
            with self.subTest(answer=answer):
                f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
                r = run_pipe(b"Vpic\n " + answer + b"Vpic\n y", f)
                self.assertEqual(r.status, 0)
                self.assertEqual(r.out.count(MENU), 2 if goes_on else 1)
                self.assertEqual(len(r.dumps), 2 if goes_on else 1)

    def test_the_menu_follows_the_exit_question_directly(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vpic\n nVpic\n y", f)
        self.assertIn(EXIT + MENU, r.out)
        self.assertTrue(r.out.endswith(LOAD_LMP + EXIT))
        self.assertEqual(r.dumps[0], r.dumps[1])

    def test_the_second_turn_starts_on_a_cleared_screen(self):
        big = bytes([9]) * (20 * 20)
        f = self.folder({"big.lmp": lmp_bytes(20, 20, big), "small.lmp": lmp_bytes(2, 2, b"\x01\x02\x03\x04")})
        r = run_pipe(b"Vbig\n nVsmall\n y", f)
        fb = screen_of(2, 2, b"\x01\x02\x03\x04")
        self.assertEqual(r.dumps[1], expected_screen(fb, game_palette()))


class EndOfInput(FolderTest):
    SCRIPTS = [
        b"Vpic\n nVpic\n y",
        b"Lpic\nout\n nRout\n n",
        b"Ppic\nout\n nFpic\n n",
        b"E Rpic\n nB Fpic\n n",
    ]

    def test_input_ending_anywhere_ends_with_status_0(self):
        for script in self.SCRIPTS:
            for cut in range(len(script)):
                with self.subTest(script=script, cut=cut):
                    f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS),
                                     "pic.pcx": pcx_bytes(9, 5, PIXELS, palette_8bit(game_palette()))})
                    r = run_pipe(script[:cut], f, timeout=PATIENCE)
                    self.assertEqual(r.status, 0, r.err)
                    self.assertTrue(r.out.startswith(MENU))
                    self.assertNotIn(b"\x1b", r.out)
                    leftovers = [n for n in f.names() if n.startswith(".lumpix")]
                    self.assertEqual(leftovers, [])

    def test_no_input_at_all(self):
        f = self.folder()
        r = run_pipe(b"", f)
        self.assertEqual((r.status, r.out, r.err), (0, MENU, b""))

    def test_input_ending_at_the_name_prompt_looks_up_the_bare_extension(self):
        # The empty word becomes ".lmp"; nothing is shown, no garbage name used.
        f = self.folder()
        r = run_pipe(b"V", f)
        self.assertEqual(r.status, 0)
        self.assertTrue(r.out.endswith(LOAD_LMP + EXIT))
        self.assertEqual(r.dumps, [])


    def test_input_ending_at_the_save_prompt_writes_nothing(self):
        # L shows and writes before its key wait: with no name typed, nothing is written.
        f = self.folder({"pic.lmp": lmp_bytes(2, 1, b"\x01\x02")})
        before = f.snapshot()
        r = run_pipe(b"Lpic\n", f)
        self.assertEqual(r.status, 0)
        self.assertEqual(f.snapshot(), before)
        self.assertEqual(len(r.dumps), 1)


class Names(FolderTest):
    def test_a_word_longer_than_75_characters_is_cut_to_75(self):
        long75 = b"a" * 75
        f = self.folder({long75.decode() + ".lmp": lmp_bytes(9, 5, PIXELS)})
        for typed in [long75, long75 + b"b", long75 + b"bcdefgh" * 40]:
            with self.subTest(length=len(typed)):
                r = run_pipe(b"V" + typed + b"\n y", f)
                self.assertEqual(r.status, 0)
                self.assertEqual(len(r.dumps), 1)
                self.assertEqual(r.dumps[0], expected_screen(screen_of(9, 5, PIXELS), game_palette()))

    def test_the_rest_of_a_cut_word_is_not_the_next_name(self):
        long75 = b"a" * 75
        f = self.folder({long75.decode() + ".lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"L" + long75 + b"zzz out\n y", f)
        self.assertEqual(r.status, 0)
        self.assertTrue(f.exists("out.pcx"))
        self.assertFalse(f.exists("zzz.pcx"))

    def test_a_save_name_longer_than_75_characters_writes_nothing(self):
        # Cut short, it would name another file: the first 75 characters'.
        long75 = "s" * 75
        for key, ext in [(b"L", ".pcx"), (b"P", ".lmp")]:
            for extra in [b"t", b"tuvwxyz" * 20]:
                with self.subTest(key=key, length=75 + len(extra)):
                    f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS),
                                     "pic.pcx": pcx_bytes(9, 5, PIXELS, palette_8bit(game_palette())),
                                     long75 + ext: b"another file"})
                    before = f.snapshot()
                    r = run_pipe(key + b"pic\n" + long75.encode() + extra + b"\n y", f)
                    self.assertEqual(r.status, 0)
                    self.assertEqual(f.snapshot(), before)
                    self.assertEqual(len(r.dumps), 1)  # the picture is still shown
                    self.assertEqual(r.err, b"lumpix: the name typed is longer than 75 characters:"
                                            b" nothing is written\n")

    def test_a_word_of_74_characters_is_not_cut(self):
        f = self.folder({"b" * 74 + ".lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"V" + b"b" * 74 + b"\n y", f)
        self.assertEqual(len(r.dumps), 1)

    def test_blanks_around_the_word_are_skipped(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        for typed in [b"  pic\n", b"\tpic \t\n", b"\n\n pic\r\n", b"\x0b\x0cpic\x0b\n"]:
            with self.subTest(typed=typed):
                r = run_pipe(b"V" + typed + b" y", f)
                self.assertEqual(len(r.dumps), 1)

    def test_bytes_128_and_above_are_word_characters(self):
        name = "pic\u00e9"  # UTF-8: c3 a9
        f = self.folder({name + ".lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"V" + name.encode() + b"\n y", f)
        self.assertEqual(len(r.dumps), 1)


class PipeSemantics(FolderTest):
    def test_the_readme_example_views_and_goes_on(self):
        f = self.folder({"logo.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vlogo\n n", f)
        self.assertEqual(r.status, 0)
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.out.count(MENU), 2)  # the space ended the picture, n went on

    def test_a_key_wait_never_eats_the_rest_of_the_line(self):
        # "extra" stays pending; the picture's key is the space after the line.
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vpic extra\n n", f)
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.out.count(MENU), 2)

    def test_pending_words_are_dropped_at_the_listing(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS),
                         "two.lmp": lmp_bytes(2, 2, b"\x01\x02\x03\x04")})
        r = run_pipe(b"Vpic two\n nVtwo\n y", f)
        self.assertEqual(len(r.dumps), 2)
        self.assertEqual(r.dumps[1], expected_screen(screen_of(2, 2, b"\x01\x02\x03\x04"),
                                                     game_palette()))

    def test_pending_words_are_dropped_even_for_a_missing_file(self):
        # V with a missing name: the next word on the line isn't the next load name.
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vnothere pic\nnVpic\n y", f)
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.out.count(MENU), 2)

    def test_two_names_on_one_line(self):
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Lpic out\n y", f)
        self.assertTrue(r.out.endswith(LOAD_LMP + SAVE_PCX + EXIT))
        self.assertTrue(f.exists("out.pcx"))

    def test_keys_after_a_name_are_read_after_the_line(self):
        # The name's line ends with \r\n: the \r is blank and stays in the line.
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Vpic\r\nxn", f)
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.out.count(MENU), 2)


class ShownAtOnce(FolderTest):
    def test_texts_reach_a_pipe_while_their_key_is_awaited(self):
        from harness import NO_BRIGHTS, PipeSession
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, PIXELS)})
        s = PipeSession(f)
        self.addCleanup(s.close)
        s.expect(MENU)
        s.send(b"B")
        s.expect(MENU + NO_BRIGHTS)
        s.send(b" nothere\n")
        s.expect(LOAD_PCX + EXIT)
        s.send(b"nV")
        s.expect(LOAD_LMP)
        s.send(b"pic\n")
        s.wait_dumps(1)
        self.assertTrue(s.expect(LOAD_LMP).endswith(LOAD_LMP))  # nothing more before the key
        s.send(b" ")
        s.expect(LOAD_LMP + EXIT)
        s.send(b"y")
        r = s.finish()
        self.assertEqual(r.status, 0)
        self.assertEqual(r.out.count(MENU), 2)


class Listing(FolderTest):
    def test_matching_regular_files_sorted_ignoring_the_extensions_case(self):
        f = self.folder({"b.lmp": b"12345", "a.LMP": b"1", "c.Lmp": b"", "d.lmpx": b"",
                         "e.pcx": b"", "lmp": b"", "f.lmp.bak": b""})
        os.mkdir(os.path.join(f.path, "dir.lmp"))
        os.symlink("nowhere", os.path.join(f.path, "dangling.lmp"))
        r = run_pipe(b"V", f)
        names, count = listing_names(r.out[len(MENU):])
        self.assertEqual(names, [b"a.LMP", b"b.lmp", b"c.Lmp"])
        self.assertEqual(count, 3)

    def test_pcx_listing(self):
        f = self.folder({"z.pcx": b"", "y.PCX": b"", "x.lmp": b""})
        r = run_pipe(b"R", f)
        self.assertEqual(listing_names(r.out[len(MENU):]), ([b"y.PCX", b"z.pcx"], 2))

    def test_an_empty_listing_still_has_its_count_line(self):
        f = self.folder()
        r = run_pipe(b"V", f)
        self.assertEqual(listing_names(r.out[len(MENU):]), ([], 0))

    def test_control_characters_in_names_are_shown_escaped(self):
        f = self.folder()
        names = ["a\x1b[2Jb.lmp", "c\x07d.lmp", "e\rf.lmp", "g\x7fh.lmp", "i\x9bj.lmp"]
        for n in names:
            with open(os.path.join(f.path.encode(), n.encode("utf-8", "surrogateescape")), "wb"):
                pass
        with open(os.path.join(f.path.encode(), b"k\x9bl.lmp"), "wb"):
            pass  # a raw C1 byte, not UTF-8
        r = run_pipe(b"V", f)
        listing = r.out[len(MENU):r.out.index(LOAD_LMP)]
        for raw in [b"\x1b", b"\x07", b"\r", b"\x7f", b"\x9b", b"\xc2\x9b"]:
            self.assertNotIn(raw, listing)
        self.assertEqual(listing_names(listing)[1], 6)
        self.assertEqual(listing.count(b"\n"), 7)  # one line a file, one count line

    def test_names_that_are_not_printable_utf8_are_escaped_and_columns_line_up(self):
        # (the name's bytes, as shown, the columns it takes)
        cases = [
            (b"a\xc0\xafb.lmp", b"a\\xC0\\xAFb.lmp", 14),          # an overlong "/"
            (b"c\xed\xa0\x80d.lmp", b"c\\xED\\xA0\\x80d.lmp", 18),  # a surrogate
            (b"e\xf4\x90\x80\x80f.lmp", b"e\\xF4\\x90\\x80\\x80f.lmp", 22),  # past U+10FFFF
            (b"g\xe2\x80\xaeh.lmp", b"g\\xE2\\x80\\xAEh.lmp", 18),  # right-to-left override
            (b"i\xe2\x80\x8bj.lmp", b"i\\xE2\\x80\\x8Bj.lmp", 18),  # zero width space
            (b"k\xcc\x81.lmp", b"k\xcc\x81.lmp", 5),  # a combining accent stays on its letter
            (b"\xcc\x81m.lmp", b"\\xCC\\x81m.lmp", 13),  # but not on the blanks before
            (b"\xc3\xa9t\xc3\xa9.lmp", b"\xc3\xa9t\xc3\xa9.lmp", 7),
            (b"\xe6\x97\xa5\xe6\x9c\xac.lmp", b"\xe6\x97\xa5\xe6\x9c\xac.lmp", 8),  # two wide ones
            (b"n" * 30 + b".lmp", b"n" * 30 + b".lmp", 34),  # longer than the column
        ]
        f = self.folder()
        for raw, _, _ in cases:
            with open(os.path.join(f.path.encode(), raw), "wb") as out:
                out.write(b"x" * 1234)
        r = run_pipe(b"V", f)
        lines = r.out[len(MENU):r.out.index(LOAD_LMP)].split(b"\n")
        want = [b"  " + shown + b" " * max(0, 24 - width) + b" " + b"%12s" % b"1,234"
                for raw, shown, width in sorted(cases)]
        self.assertEqual(lines[:-2], want)
        self.assertEqual(lines[-2:], [b"  10 files", b""])

    def test_each_listing_is_of_the_kind_about_to_be_loaded(self):
        f = self.folder({"a.lmp": lmp_bytes(1, 1, b"\x01"), "b.pcx": b""})
        r = run_pipe(b"Va\n nRnothere\ny", f)
        first = r.out.index(LOAD_LMP)
        self.assertIn(b"a.lmp", r.out[:first])
        self.assertNotIn(b"b.pcx", r.out[:first])
        second = r.out[first:]
        self.assertIn(b"b.pcx", second)
        self.assertNotIn(b"a.lmp", second)


class NamesInAnyCase(FolderTest):
    """A name typed in lower case finds the one file that has it in another case."""

    def test_the_one_file_of_that_name_in_another_case_is_read(self):
        pal = palette_8bit(game_palette())
        screen = expected_screen(screen_of(9, 5, PIXELS), game_palette())
        f = self.folder({"LOGO.PCX": pcx_bytes(9, 5, PIXELS, pal), "Card.Lmp": lmp_bytes(9, 5, PIXELS)})
        for keys in [b"Rlogo\n y", b"RLoGo\n y", b"Vcard\n y"]:
            with self.subTest(keys=keys):
                r = run_pipe(keys, f)
                self.assertEqual((r.status, r.err), (0, b""))
                self.assertEqual(r.dumps, [screen])

    def test_a_name_written_is_the_one_typed(self):
        pal = palette_8bit(game_palette())
        f = self.folder({"LOGO.PCX": pcx_bytes(9, 5, PIXELS, pal), "CARD.LMP": lmp_bytes(9, 5, PIXELS)})
        r = run_pipe(b"Plogo out\n nLcard Out\n y", f)
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(f.get("out.lmp"), lmp_bytes(9, 5, PIXELS))
        self.assertTrue(f.exists("Out.pcx"))
        self.assertFalse(f.exists("logo.pcx") or f.exists("card.lmp"))

    def test_f_fixes_the_file_it_found(self):
        old = pcx_bytes(9, 5, PIXELS, palette_8bit(game_palette())[::-1])
        f = self.folder({"LOGO.PCX": old})
        r = run_pipe(b"Flogo\n y", f)
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(f.get("backup.pcx"), old)
        self.assertNotEqual(f.get("LOGO.PCX"), old)
        self.assertEqual(sorted(f.names()), ["LOGO.PCX", "backup.pcx", "header.dat", "quakepal.pal"])

    def test_two_files_in_other_cases_are_not_guessed_between(self):
        pal = palette_8bit(game_palette())
        f = self.folder({"LOGO.PCX": pcx_bytes(9, 5, PIXELS, pal), "Logo.pcx": pcx_bytes(2, 2, b"\x01\x02\x03\x04", pal)})
        r = run_pipe(b"Rlogo\n", f)
        self.assertEqual((r.status, r.dumps), (0, []))
        self.assertTrue(r.out.endswith(LOAD_PCX + EXIT))


class Arguments(unittest.TestCase):
    def run_args(self, *args):
        return finished(args, capture_output=True, input=b"")

    def test_help(self):
        p = self.run_args("--help")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        for word in [b"V", b"L", b"P", b"R", b"F", b"E", b"B", b"quakepal.pal", b"header.dat",
                     b"backup.pcx", b"LUMPIX_DISPLAY", b"LUMPIX_DUMP_DIR"]:
            self.assertIn(word, p.stdout)
        self.assertNotIn(MENU, p.stdout)

    def test_version(self):
        p = self.run_args("--version")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        # The version alone on the first line, for scripts; then what was built in.
        first, *rest = p.stdout.decode().splitlines()
        self.assertRegex(first, r"^lumpix \d+\.\d+(\.\d+)?$")
        self.assertEqual([line.split(":")[0] for line in rest], ["window", "PNG", "vector code"])

    def test_help_and_version_to_a_full_disk_fail(self):
        for arg in ["--help", "--version"]:
            with self.subTest(arg=arg):
                with open("/dev/full", "wb") as full:
                    p = finished([arg], stdout=full, stderr=subprocess.PIPE)
                self.assertNotEqual(p.returncode, 0)
                self.assertEqual(p.stderr, b"lumpix: cannot write to standard output:"
                                           b" No space left on device\n")

    def test_any_other_argument_is_refused(self):
        for args in [("-x",), ("pic",), ("--help", "x"), ("--HELP",), ("",), ("--version", "--help")]:
            with self.subTest(args=args):
                p = self.run_args(*args)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                self.assertEqual(p.stderr.count(b"\n"), 1)
                self.assertTrue(p.stderr.endswith(b"\n"))


if __name__ == "__main__":
    unittest.main()
