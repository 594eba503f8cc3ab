"""lumpix as a Debian user meets it: --version, the manual page (the same
words as --help, clean under mandoc's lint, shown by man), and the .deb that
`cpack -G DEB` makes from the install rules, unpacked into a scratch folder
(never installed onto this machine) and run from there, checked by lintian."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import LUMPIX, PATIENCE

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.normpath(os.path.join(HERE, "../.."))
PAGE = os.path.join(TREE, "doc/lumpix.1")
BUILD = os.path.dirname(os.path.abspath(LUMPIX))


def output(args, **kw):
    p = subprocess.run(args, capture_output=True, timeout=PATIENCE, stdin=subprocess.DEVNULL, **kw)
    return p


def help_text(*args):
    return output([LUMPIX, *args, "--help"]).stdout.decode()


def commands_of(general):
    return re.findall(r"^  ([a-z]+) ", general.split("\nCommands")[1].split("\nA picture")[0], re.M)


def option_entries(text):
    """The first line of each option's entry in a usage."""
    return [l for l in text.splitlines() if re.match(r"  -\w, --|      --\w", l)]


def man_text(page):
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    return output(["man", "-l", page], env=env)


class Version(unittest.TestCase):
    def version(self, program=LUMPIX, env=None):
        p = output([program, "--version"], env=env)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        return p.stdout.decode().splitlines()

    def test_the_first_line_is_the_version_then_what_was_built_in(self):
        first, window, png, vector = self.version()
        self.assertRegex(first, r"^lumpix \d+\.\d+\.\d+$")
        module = os.path.join(BUILD, "lumpix-window.so")
        if os.path.exists(module):
            self.assertEqual(window, "window: " + os.path.realpath(module))
        else:
            self.assertRegex(window, r"^window: (none|lumpix-window.so not found)")
        self.assertRegex(png, r"^PNG: libpng \d+\.\d+\.\d+")
        if shutil.which("pkg-config"):
            built = output(["pkg-config", "--modversion", "libpng"]).stdout.decode().strip()
            if built:
                self.assertEqual(png, "PNG: libpng " + built)
        with open("/proc/cpuinfo") as f:
            flags = set(re.findall(r"\w+", f.read()))
        has_avx2 = {"avx2", "bmi1", "popcnt"} <= flags
        self.assertEqual(vector.startswith("vector code: AVX2"), has_avx2, vector)

    def test_the_window_module_is_found_not_loaded(self):
        if not os.path.exists(os.path.join(BUILD, "lumpix-window.so")):
            self.skipTest("built without the window")
        p = output([LUMPIX, "--version"], env=dict(os.environ, LD_DEBUG="files"))
        self.assertEqual(p.returncode, 0)
        self.assertIn(b"lumpix-window.so", p.stdout)
        self.assertNotIn(b"lumpix-window.so", p.stderr)
        self.assertNotIn(b"SDL", p.stderr)


class ManPage(unittest.TestCase):
    def test_the_page_is_what_make_manpage_writes_from_help(self):
        p = output([os.path.join(TREE, "scripts/make-manpage"), "--print", LUMPIX, PAGE])
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(PAGE, "rb") as f:
            self.assertEqual(p.stdout.decode(), f.read().decode(),
                             "doc/lumpix.1 is not what scripts/make-manpage writes: run it")

    def test_help_every_commands_help_and_the_page_say_the_same(self):
        general = help_text()
        with open(PAGE) as f:
            page = f.read()
        commands = commands_of(general)
        self.assertTrue(commands)
        for command in commands:
            with self.subTest(command=command):
                self.assertIn(f".TP\n\\fB{command}\\fR", page)
                own = help_text(command)
                entries = option_entries(own)
                self.assertTrue(entries)
                # Each of the command's options is said as --help says it...
                self.assertLessEqual(set(entries), set(option_entries(general)))
                # ...and has its entry in the page.
                for long in re.findall(r"--([\w-]+)", "\n".join(entries)):
                    self.assertIn("\\fB\\-\\-" + long.replace("-", "\\-") + "\\fR", page)

    def test_the_page_names_the_keys_the_environment_and_the_files(self):
        with open(PAGE) as f:
            page = f.read()
        with open(os.path.join(TREE, "README.md")) as f:
            environment = re.findall(r"^- `(LUMPIX_\w+)`", f.read(), re.M)
        self.assertIn("LUMPIX_PROGRESS_DELAY", environment)
        for name in environment:
            self.assertIn(f".TP\n\\fB{name}\\fR", page.split(".SH ENVIRONMENT")[1])
        for key in "VLPRFEB":
            self.assertIn(f".TP\n.B {key}\n", page.split(".SH MENU")[1])
        for file in ["quakepal.pal", "header.dat", "backup.pcx", "NAME.pcx.bak", "NAME.png.bak"]:
            self.assertIn(file, page.split(".SH FILES")[1])
        for section in ["NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES"]:
            self.assertIn(f"\n.SH {section}\n", page)

    def test_mandoc_finds_nothing_to_say(self):
        if not shutil.which("mandoc"):
            self.skipTest("no mandoc")
        p = output(["mandoc", "-T", "lint", PAGE])
        self.assertEqual((p.returncode, p.stdout + p.stderr), (0, b""))

    def test_man_shows_it(self):
        if not shutil.which("man"):
            self.skipTest("no man")
        p = man_text(PAGE)
        self.assertEqual(p.returncode, 0, p.stderr)
        shown = p.stdout.decode()
        for text in ["LUMPIX(1)", "EXIT STATUS", "--names", "ARCHIVE:NAME"]:
            self.assertIn(text, shown.replace("\u2010", "-").replace("\u2212", "-"))


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="lumpix-deb-")
        cls.deb = None
        cls.why = None
        for tool in ["cpack", "dpkg-deb", "dpkg-shlibdeps"]:
            if not shutil.which(tool):
                cls.why = f"no {tool}"
                return
        if not os.path.exists(os.path.join(BUILD, "CPackConfig.cmake")):
            cls.why = "lumpix not in a CMake build folder"
            return
        # cpack first makes the build's "preinstall" target, which would build
        # whatever is out of date under the other tests' feet: make -n only
        # says what that is. The package is of the tree as built.
        made = output(["cpack", "-G", "DEB", "-B", cls.scratch], cwd=BUILD,
                      env=dict(os.environ, MAKEFLAGS="n"))
        debs = glob.glob(os.path.join(cls.scratch, "*.deb"))
        cls.made = made
        if debs:
            cls.deb = debs[0]
            cls.root = os.path.join(cls.scratch, "root")
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=PATIENCE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        if self.why:
            self.skipTest(self.why)
        self.assertIsNotNone(self.deb, self.made.stdout + self.made.stderr)

    def field(self, name):
        return output(["dpkg-deb", "-f", self.deb, name]).stdout.decode().strip()

    def test_its_name_version_dependencies_and_description(self):
        version = output([LUMPIX, "--version"]).stdout.decode().splitlines()[0].split()[1]
        self.assertEqual(self.field("Package"), "lumpix")
        self.assertEqual(self.field("Version"), version)
        with open(os.path.join(TREE, "doc/changelog")) as f:
            self.assertTrue(f.readline().startswith(f"lumpix ({version}) "),
                            "doc/changelog has no entry of this version first")
        depends, recommends = self.field("Depends"), self.field("Recommends")
        self.assertRegex(depends, r"(^|, )libc6 \(>= [\d.]+\)")
        # The window is optional: SDL2 may be missing and lumpix still installs.
        self.assertNotIn("sdl", depends.lower())
        if os.path.exists(os.path.join(BUILD, "lumpix-window.so")):
            self.assertRegex(recommends, r"libsdl2-2\.0-0 \(>= [\d.]+\)")
        self.assertTrue(self.field("Description").startswith("convert, view and fix"))

    def test_unpacked_it_runs_and_finds_its_window_module(self):
        program = os.path.join(self.root, "usr/bin/lumpix")
        lines = output([program, "--version"]).stdout.decode().splitlines()
        self.assertEqual(lines[0], output([LUMPIX, "--version"]).stdout.decode().splitlines()[0])
        module = os.path.join(self.root, "usr/lib/lumpix/lumpix-window.so")
        if os.path.exists(os.path.join(BUILD, "lumpix-window.so")):
            self.assertEqual(lines[1], "window: " + os.path.realpath(module))
        with open(os.path.join(self.root, "usr/share/doc/lumpix/copyright")) as a, \
                open(os.path.join(TREE, "LICENSE")) as b:
            self.assertEqual(a.read(), b.read())

    def test_unpacked_its_page_shows_and_its_completion_is_where_shells_look(self):
        page = os.path.join(self.root, "usr/share/man/man1/lumpix.1.gz")
        if shutil.which("man"):
            p = man_text(page)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn("LUMPIX(1)", p.stdout.decode())
        if shutil.which("mandoc"):
            p = output(["mandoc", "-T", "lint", page])
            self.assertEqual(p.stdout + p.stderr, b"")
        for installed, source in [("bash-completion/completions/lumpix", "lumpix.bash"),
                                  ("zsh/vendor-completions/_lumpix", "_lumpix"),
                                  ("fish/vendor_completions.d/lumpix.fish", "lumpix.fish")]:
            with self.subTest(installed=installed):
                with open(os.path.join(self.root, "usr/share", installed)) as a, \
                        open(os.path.join(TREE, "completions", source)) as b:
                    self.assertEqual(a.read(), b.read())

    def test_each_shell_here_looks_where_the_package_puts_its_completion(self):
        # (shell, how it says where it looks, the folder the package fills)
        cases = [("zsh", ["zsh", "-fc", "print -l $fpath"], "/usr/share/zsh/vendor-completions"),
                 ("fish", ["fish", "-c", "printf '%s\\n' $fish_complete_path"],
                  "/usr/share/fish/vendor_completions.d"),
                 ("bash", ["pkg-config", "--variable=completionsdir", "bash-completion"],
                  "/usr/share/bash-completion/completions")]
        asked = 0
        for shell, ask, folder in cases:
            with self.subTest(shell=shell):
                if not shutil.which(ask[0]) or (shell == "bash" and output(ask).returncode != 0):
                    continue
                self.assertIn(folder, output(ask).stdout.decode().split())
                self.assertTrue(os.listdir(self.root + folder))
                asked += 1
        if not asked:
            self.skipTest("no shell here says where it looks")

    def test_lintian_finds_no_errors(self):
        if not shutil.which("lintian"):
            self.skipTest("no lintian")
        p = output(["lintian", "--fail-on", "error", self.deb])
        errors = [l for l in p.stdout.decode().splitlines() if l.startswith("E:")]
        self.assertEqual((p.returncode, errors), (0, []), p.stdout.decode())


if __name__ == "__main__":
    unittest.main()
