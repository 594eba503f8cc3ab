"""What the menu says on standard error when something is not there or a
write fails: its standard output stays byte for byte the same, and each line
comes once, where the user sees it (after the picture when the picture
covered the terminal)."""

import os
import subprocess

from harness import (EXIT, LOAD_LMP, LOAD_PCX, MENU, SAVE_LMP, SAVE_PCX, FolderTest, Pty, expected_screen, game_palette, lmp_bytes, palette_8bit,
                     pcx_bytes, run_pipe, screen_of)
from running import finished

PIXELS = bytes((x * 5 + y * 11) % 256 for y in range(4) for x in range(6))
PIC_LMP = lmp_bytes(6, 4, PIXELS)
PIC_PCX = pcx_bytes(6, 4, PIXELS, palette_8bit(game_palette()))
NO_PALETTE = b"lumpix: quakepal.pal: no such file (run lumpix init to make it)\n"


class NamesNotThere(FolderTest):
    def test_each_name_not_there_is_said_once_and_the_output_is_unchanged(self):
        # (keys, the prompts they pass, the line on standard error)
        cases = [
            (b"Vicn\nn", LOAD_LMP, b"lumpix: icn.lmp: no such file\n"),
            (b"Licn\nout\nn", LOAD_LMP + SAVE_PCX, b"lumpix: icn.lmp: no such file\n"),
            (b"Rnope\nn", LOAD_PCX, b"lumpix: nope.pcx: no such file\n"),
            (b"Pnope\nout\nn", LOAD_PCX + SAVE_LMP, b"lumpix: nope.pcx: no such file\n"),
            (b"Fnope\nn", LOAD_PCX, b"lumpix: nope.pcx: no such file\n"),
            (b"Vd\nn", LOAD_LMP, b"lumpix: d.lmp: a folder, not a picture\n"),
            (b"Va\x1bb\nn", LOAD_LMP, b"lumpix: a\\x1Bb.lmp: no such file\n"),
        ]
        for keys, prompts, line in cases:
            with self.subTest(keys=keys):
                f = self.folder()
                os.mkdir(os.path.join(f.path, "d.lmp"))
                before = f.snapshot()
                r = run_pipe(keys, f)
                self.assertEqual((r.status, r.err, r.dumps), (0, line, []))
                self.assertEqual(r.out.count(MENU), 2)
                self.assertIn(prompts + EXIT + MENU, r.out)
                self.assertNotIn(b"lumpix", r.out)
                self.assertEqual(f.snapshot(), before)

    def test_input_that_ends_before_a_name_says_nothing(self):
        for keys in [b"V", b"R", b"P", b"L\n"]:
            with self.subTest(keys=keys):
                r = run_pipe(keys, self.folder())
                self.assertEqual((r.status, r.err), (0, b""))

    def test_a_missing_palette_is_said_with_its_mend(self):
        # palette.lmp is the command line's; the menu still reads quakepal.pal alone.
        for extra in [{}, {"palette.lmp": game_palette()}]:
            with self.subTest(files=sorted(extra)):
                f = self.folder(dict({"pic.lmp": PIC_LMP}, **extra))
                os.remove(os.path.join(f.path, "quakepal.pal"))
                r = run_pipe(b"Vpic\n nVpic\n y", f)
                self.assertEqual(r.status, 0)
                self.assertEqual(r.err, NO_PALETTE * 2)  # once for each picture
                self.assertEqual(r.dumps, [b"\xff" * 192000] * 2)

    def test_a_palette_that_is_there_says_nothing(self):
        f = self.folder({"pic.lmp": PIC_LMP})
        r = run_pipe(b"Vpic\n y", f)
        self.assertEqual((r.status, r.err), (0, b""))
        self.assertEqual(r.dumps, [expected_screen(screen_of(6, 4, PIXELS), game_palette())])


def failing_write_cases():
    """(what, files, keys up to the picture, the line a failed write says)"""
    return [
        ("P into a folder", {"pic.pcx": PIC_PCX}, b"Ppic\nd\n",
         b"lumpix: cannot write d.lmp: "),
        ("F without header.dat", {"pic.pcx": PIC_PCX, "header.dat": None}, b"Fpic\n",
         b"lumpix: cannot write pic.pcx: header.dat can't be opened\n"),
    ]


def prepared(test, files):
    f = test.folder({k: v for k, v in files.items() if v is not None})
    for name, data in files.items():
        if data is None:
            os.remove(os.path.join(f.path, name))
    os.mkdir(os.path.join(f.path, "d.lmp"))
    return f


class FailedWritesAtOnce(FolderTest):
    def test_without_a_display_the_line_comes_before_the_exit_question(self):
        # Both outputs into one pipe: the order is the order they were written in.
        for what, files, keys, line in failing_write_cases():
            with self.subTest(what):
                f = prepared(self, files)
                p = finished((), f, input=keys + b" y", stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
                self.assertEqual(p.returncode, 0)
                self.assertEqual(p.stdout.count(line), 1, p.stdout)
                self.assertTrue(p.stdout.endswith(EXIT))
                after = p.stdout[p.stdout.index(line):]
                self.assertEqual(after.count(b"\n"), 1)  # the line, then the exit question
                self.assertTrue(after.endswith(b"\n" + EXIT))


ON, OFF, CLEAR = b"\x1b[?1049h", b"\x1b[?1049l", b"\x1b[H\x1b[2J"


def terminal(test, folder, env):
    """lumpix with standard input, output and error all on one pseudo-terminal,
    as in a user's terminal: what it shows, in order."""
    t = Pty(folder, env, controlling=True, all_on_terminal=True, dumps=False)
    test.addCleanup(t.close)
    return t


class FailedWritesAfterThePicture(FolderTest):
    def test_a_line_said_while_the_picture_covers_the_terminal_comes_once_it_is_gone(self):
        t_exit = EXIT.replace(b"\n", b"\r\n")
        for what, files, keys, line in failing_write_cases():
            with self.subTest(what):
                f = prepared(self, files)
                t = terminal(self, f, {"LUMPIX_DISPLAY": "terminal"})
                t.expect(b"Fix palette")
                t.send(keys[:1])
                t.expect(b"without")
                t.send(keys[1:].replace(b"\n", b"\r"))
                t.expect(ON)
                t.expect(b"\x1b[0m", after=ON)  # the picture is drawn: its key is awaited
                t.send(b" ")
                t.expect(t_exit, after=OFF)
                t.send(b"y")
                self.assertEqual(t.wait(), 0)
                shown = line.replace(b"\n", b"\r\n")
                self.assertEqual(t.out.count(shown), 1, t.out[-400:])
                # Not on the picture's screen, nor wiped by the text screen's clear.
                self.assertGreater(t.out.index(shown), t.out.rindex(OFF + CLEAR))
                self.assertLess(t.out.index(shown), t.out.rindex(t_exit))


class DumpsThatFail(FolderTest):
    def test_a_dump_folder_that_is_not_there_gives_the_reason(self):
        f = self.folder({"pic.lmp": PIC_LMP})
        gone = os.path.join(f.path, "no", "such")
        for args, keys in [([], b"Vpic\n y"), (["view", "pic.lmp"], b" ")]:
            with self.subTest(args=args):
                p = finished(args, f, {"LUMPIX_DUMP_DIR": gone}, input=keys, capture_output=True)
                self.assertEqual(p.returncode, 0)
                self.assertEqual(p.stderr, b"lumpix: cannot write %s/screen-0001.ppm: "
                                           b"No such file or directory\n" % gone.encode())
