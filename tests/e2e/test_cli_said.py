"""What the command line says where a user could be left guessing: a folder
named as a picture or an output, an archive's name with control bytes in it,
a pattern that finds no picture where one a folder deeper would, help for
one command, a value out of range."""

import os
import re
import unittest

from archives import pak_bytes
from command_line import CommandTest, lines, pattern, run
from harness import GAME6, lmp_bytes

SPRITE = lmp_bytes(37, 23, pattern(37, 23))
PAK = pak_bytes([("default.cfg", b"bind x"), ("gfx/conback.lmp", SPRITE),
                 ("gfx/palette.lmp", GAME6), ("gfx/sub/deep.lmp", SPRITE),
                 ("gfx.wad", b"WAD2" + bytes(8))])


class Folders(CommandTest):
    def test_a_folder_is_said_to_be_one_and_fails(self):
        # arguments, status, the line
        cases = [
            (["info", "gfx"], 1, "lumpix: gfx: is a folder (name its pictures, or use gfx/*)"),
            (["info", "gfx/"], 1, "lumpix: gfx/: is a folder (name its pictures, or use gfx/*)"),
            (["list", "gfx"], 1, "lumpix: gfx: is a folder (name its pictures, or use gfx/*)"),
            (["fix", "gfx"], 1, "lumpix: gfx: is a folder (name its pictures, or use gfx/*)"),
            (["convert", "gfx", "x.pcx"], 1,
             "lumpix: gfx: is a folder (name its pictures, or use gfx/*)"),
            (["convert", "-t", "pcx", "gfx"], 1,
             "lumpix: gfx: is a folder (name its pictures, or use gfx/*)"),
            (["convert", "icon.lmp", "gfx"], 1,
             "lumpix: gfx: is a folder (name a file to write in it, or use -t FMT -d gfx)"),
            (["convert", "-f", "icon.lmp", "shots.pcx"], 1,
             "lumpix: shots.pcx: is a folder (name a file to write in it, or use -t FMT -d shots.pcx)"),
            (["fix", "logo.pcx", "-o", "gfx"], 1,
             "lumpix: gfx: is a folder (name a file to write in it)"),
            (["convert", "-t", "pcx", "icon.lmp", "-d", "out"], 1,
             "lumpix: out/icon.pcx: is a folder (name a file to write in it)"),
        ]
        for args, status, line in cases:
            with self.subTest(args=args):
                f = self.folder({"icon.lmp": SPRITE})
                self.lumpix(["convert", "icon.lmp", "logo.pcx"], f)
                for folder in ["gfx", "shots.pcx", "out/icon.pcx"]:
                    os.makedirs(os.path.join(f.path, folder))
                before = f.snapshot()
                p = self.lumpix(args, f, status=status)
                self.assertEqual((p.stdout, lines(p.stderr)), (b"", [line]))
                self.assertEqual(f.snapshot(), before)


class ArchiveNames(CommandTest):
    def test_the_passed_over_line_escapes_the_archives_name(self):
        f = self.folder()
        name = "a\x1b[2Jb.pak"
        f.put(name, PAK)
        p = self.lumpix(["info", name + ":gfx/*"], f)
        self.assertNotIn(b"\x1b", p.stderr)
        self.assertEqual(lines(p.stderr),
                         ["lumpix: a\\x1B[2Jb.pak:gfx/palette.lmp: a palette, not a picture: passed over"])


class Patterns(CommandTest):
    def test_two_stars_cross_folders_and_a_pattern_short_of_them_says_so(self):
        # pattern, status, the members' lines on standard output, standard error
        cases = [
            ("**", 0, ["gfx/conback.lmp", "gfx/sub/deep.lmp"],
             ["lumpix: pak0.pak:default.cfg: not a picture (listed as other): passed over",
              "lumpix: pak0.pak:gfx/palette.lmp: a palette, not a picture: passed over",
              "lumpix: pak0.pak:gfx.wad: not a picture (listed as other): passed over"]),
            ("**.lmp", 0, ["gfx/conback.lmp", "gfx/sub/deep.lmp"],
             ["lumpix: pak0.pak:gfx/palette.lmp: a palette, not a picture: passed over"]),
            ("gfx/**/*.lmp", 0, ["gfx/sub/deep.lmp"], []),
            ("gfx/*", 0, ["gfx/conback.lmp"],
             ["lumpix: pak0.pak:gfx/palette.lmp: a palette, not a picture: passed over"]),
            ("*", 1, [],
             ["lumpix: pak0.pak:default.cfg: not a picture (listed as other): passed over",
              "lumpix: pak0.pak:gfx.wad: not a picture (listed as other): passed over",
              "lumpix: pak0.pak:*: matches 2 members, none of them a picture (try 'pak0.pak:**')"]),
            ("*.lmp", 1, [],
             ["lumpix: pak0.pak:*.lmp: no member of the archive matches (try 'pak0.pak:**.lmp')"]),
            ("gfx/*/x*", 1, [], ["lumpix: pak0.pak:gfx/*/x*: no member of the archive matches"]),
            ("**.pcx", 1, [], ["lumpix: pak0.pak:**.pcx: no member of the archive matches"]),
        ]
        f = self.folder()
        f.put("pak0.pak", PAK)
        for pat, status, members, err in cases:
            with self.subTest(pattern=pat):
                p = self.lumpix(["info", "pak0.pak:" + pat], f, status=status)
                self.assertEqual([l.split(":")[1] for l in lines(p.stdout)], members)
                self.assertEqual(lines(p.stderr), err)


class Help(CommandTest):
    def test_h_is_help(self):
        f = self.folder()
        general = self.lumpix(["--help"], f).stdout
        self.assertEqual(self.lumpix(["-h"], f).stdout, general)
        for command in ["convert", "fix", "view", "info", "list"]:
            with self.subTest(command=command):
                own = self.lumpix([command, "--help"], f).stdout
                self.assertEqual(self.lumpix([command, "-h"], f).stdout, own)
                self.assertNotEqual(own, general)

    def test_a_commands_help_has_its_usage_and_its_options_only(self):
        # command, what its help says, what it doesn't
        cases = [
            ("convert", [b"usage: lumpix convert IN OUT", b"lumpix convert -t FMT IN...",
                         b"--to FMT", b"--dir DIR", b"--fix", b"--jobs N", b"ARCHIVE:PATTERN"],
             [b"lumpix fix", b"--output", b"--no-backup", b"LUMPIX_DISPLAY"]),
            ("fix", [b"usage: lumpix fix FILE...", b"--output OUT", b"--no-backup", b"--dither"],
             [b"lumpix convert", b"--to FMT", b"--dir DIR", b"      --fix "]),
            ("view", [b"usage: lumpix view FILE", b"--palette FILE", b"--levels"],
             [b"--jobs", b"--force", b"--header", b"lumpix info"]),
            ("info", [b"usage: lumpix info FILE...", b"--jobs N", b"--quiet"],
             [b"--force", b"--header", b"lumpix view"]),
            ("list", [b"usage: lumpix list ARCHIVE...", b"--help"],
             [b"--palette", b"--jobs", b"ARCHIVE:PATTERN"]),
        ]
        for command, said, unsaid in cases:
            with self.subTest(command=command):
                p = self.lumpix([command, "--help"], self.folder())
                self.assertEqual(p.stderr, b"")
                for text in said:
                    self.assertIn(text, p.stdout)
                for text in unsaid:
                    self.assertNotIn(text, p.stdout)

    def test_each_option_of_the_general_help_names_the_commands_that_take_it(self):
        # "convert, fix: ...; sheet: ..." or "all but list and palette: ...":
        # the commands named must be those whose own help lists the option.
        f = self.folder()
        general = self.lumpix(["--help"], f).stdout.decode()
        commands = re.findall(r"^  ([a-z]+) ", general.split("Commands")[1].split("\n\n")[0],
                              re.M)
        own = {c: self.lumpix([c, "--help"], f).stdout.decode() for c in commands}
        options = general.split("\nOptions")[1].split("\nExit status")[0].splitlines()[1:]
        entries = []
        for line in options:
            if re.match(r"  (-\w, )?--|      --", line):
                # The text starts at the column of the lines that go on it, or
                # after the long name when that reaches past it.
                option = re.search(r"--[a-z-]+", line)
                text = line[23:] if option.end() < 23 else line[option.end():]
                entries.append([option.group(), text])
            else:
                entries[-1][1] += " " + line.strip()
        for option, text in entries:
            if option == "--help":
                continue  # every command's
            with self.subTest(option=option):
                named = set()
                for group in re.findall(r"(?:^|; )((?:all but )?[a-z]+(?:(?:, | and )[a-z]+)*):",
                                        text.strip()):
                    listed = set(re.split(r", | and ", group.removeprefix("all but ")))
                    self.assertLessEqual(listed, set(commands))
                    named |= set(commands) - listed if group.startswith("all but ") else listed
                taking = {c for c in commands if re.search(rf"^ +(-\w, )?{option}\b", own[c], re.M)}
                self.assertEqual(named, taking)

    def test_a_value_out_of_range_says_the_range(self):
        cases = [
            (["info", "a.lmp", "-j", "4096"],
             "lumpix: '4096' is not a value of -j: a whole number from 1 to 1024"),
            (["info", "a.lmp", "-j4096"],
             "lumpix: '4096' is not a value of -j: a whole number from 1 to 1024"),
            (["info", "a.lmp", "--levels=7"], "lumpix: '7' is not a value of --levels: 6 or 8"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                p = self.lumpix(args, self.folder(), status=2)
                self.assertEqual(lines(p.stderr), [line])
        self.lumpix(["info", "-j", "1024", "x.lmp"], self.folder(), status=1)


if __name__ == "__main__":
    unittest.main()
