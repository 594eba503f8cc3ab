"""Shell completion as a user meets it: bash's completion function driven the
way bash drives it (COMP_WORDS split at ':' as bash splits them, COMP_CWORD)
for a table of command lines in a folder of pictures, palettes and archives,
with bash-completion's own helpers and without; the zsh and fish files
checked by their shells' own syntax checks; and `list --names`, which gives
the members' names raw."""

import os
import pty
import re
import select
import shutil
import signal
import subprocess
import time
import unittest

from archives import PALETTE, QPIC, pak_bytes, wad_bytes
from command_line import CommandTest, run
from harness import LUMPIX, PATIENCE, lmp_bytes

HERE = os.path.dirname(os.path.abspath(__file__))
COMPLETIONS = os.path.join(HERE, "../../completions")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

PIC = lmp_bytes(2, 2, bytes(4))
# Names a shell would split or quote: a blank, ": " (the separator of list's
# lines), a quote.
PAK = pak_bytes([("gfx/conback.lmp", PIC), ("gfx/palette.lmp", bytes(768)),
                 ("gfx/my pic.lmp", PIC), ("maps/e1: start.lmp", PIC), ("it's.lmp", PIC)])
WAD = wad_bytes([("CONCHARS", QPIC, PIC), ("palette", PALETTE, bytes(768))])
FILES = {"a.lmp": PIC, "b.pcx": b"", "c.PNG": b"", "game.pak": PAK, "gfx.wad": WAD,
         "notes.txt": b"", "quakepal.pal": bytes(768), "x.gpl": b"", "header.dat": b"",
         "e1m1.BSP": b"", "floor.wal": b""}
# The maps and textures whose pictures the picture-reading commands take.
GAME = ["e1m1.BSP", "floor.wal"]

# The words as bash gives them (':' and '=' words of their own), and what
# COMPREPLY must then hold, in any order.
CASES = [
    (["lumpix", ""],
     ["convert", "fix", "view", "info", "list", "palette", "init", "wad", "remip", "sheet"]),
    (["lumpix", "pa"], ["palette"]),
    (["lumpix", "r"], ["remip"]),
    (["lumpix", "-"], ["-h", "--help", "--version"]),
    (["lumpix", "list", ""], ["game.pak", "gfx.wad", "sub"] + GAME),
    (["lumpix", "list", "--"], ["--names", "--help"]),
    (["lumpix", "fix", ""], ["b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub"]),
    (["lumpix", "view", ""], ["a.lmp", "b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub"] + GAME),
    (["lumpix", "palette", ""],
     ["a.lmp", "b.pcx", "c.PNG", "game.pak", "gfx.wad", "quakepal.pal", "x.gpl", "sub"]),
    (["lumpix", "init", ""], ["sub"]),
    (["lumpix", "view", "--"], ["--palette", "--levels", "--keep-indices", "--help"]),
    (["lumpix", "fix", "--no"], ["--no-fullbrights", "--no-backup"]),
    (["lumpix", "convert", "-t", ""], ["lmp", "pcx", "png"]),
    (["lumpix", "palette", "x.gpl", "--to", "j"], ["jasc"]),
    (["lumpix", "info", "--levels", ""], ["6", "8"]),
    (["lumpix", "convert", "--header", ""], ["b.pcx", "game.pak", "gfx.wad", "header.dat", "sub"]),
    (["lumpix", "convert", "-d", ""], ["sub"]),
    (["lumpix", "info", "-j", ""], []),
    (["lumpix", "convert", "--m"], ["--mips", "--masks"]),
    # wad's first file is the WAD it writes, whatever options and their values
    # come before it; then pictures, folders and archives to read.
    (["lumpix", "wad", ""], ["gfx.wad", "sub"]),
    (["lumpix", "wad", "-r", "-p", "quakepal.pal", ""], ["gfx.wad", "sub"]),
    (["lumpix", "wad", "--palette", "=", "game.pak", ":", "gfx/palette.lmp", ""],
     ["gfx.wad", "sub"]),
    (["lumpix", "wad", "new.wad", ""], ["a.lmp", "b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub"] + GAME),
    (["lumpix", "wad", "new.wad", "--p"], ["--palette", "--pictures", "--palette-lump"]),
    (["lumpix", "remip", ""], ["gfx.wad", "sub"]),
    (["lumpix", "remip", "gfx.wad", "-o", ""], sorted(FILES) + ["sub"]),
    (["lumpix", "sheet", ""], ["a.lmp", "b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub"] + GAME),
    (["lumpix", "sheet", "--by", ""], ["name", "size"]),
    (["lumpix", "sheet", "--cell", ""], []),
    (["lumpix", "sheet", "--columns", ""], []),
    (["lumpix", "sheet", "--m"], ["--mark-fullbrights"]),
    # After ARCHIVE: its members, less what bash keeps of the word before the colon.
    (["lumpix", "convert", "game.pak", ":", ""],
     ["gfx/conback.lmp", "gfx/palette.lmp", "gfx/my\\ pic.lmp", "maps/e1:\\ start.lmp", "it\\'s.lmp"]),
    (["lumpix", "convert", "game.pak", ":", "gfx/c"], ["gfx/conback.lmp"]),
    (["lumpix", "view", "game.pak", ":", "gfx/my"], ["gfx/my\\ pic.lmp"]),
    (["lumpix", "view", "game.pak", ":", "maps/e1", ":", ""], ["\\ start.lmp"]),
    (["lumpix", "info", "gfx.wad", ":", "C"], ["CONCHARS"]),
    (["lumpix", "info", "-p", "game.pak", ":", "gfx/p"], ["gfx/palette.lmp"]),
    (["lumpix", "info", "--palette", "=", "game.pak", ":", "gfx/p"], ["gfx/palette.lmp"]),
    (["lumpix", "info", "nothing.pak", ":", ""], []),
]

DRIVER = r'''
[[ -n $LUMPIX_WITH_BASH_COMPLETION ]] && source "$LUMPIX_WITH_BASH_COMPLETION"
source "$1"
program=$2
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
_lumpix "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\0' "${COMPREPLY[@]}"
'''


def help_options(text):
    """The options an entry of --help names: -p and --palette of "  -p, --palette FILE"."""
    found = []
    for line in text.splitlines():
        if re.match(r"  (-\w, )?--\w|      --\w", line):
            found += re.findall(r"(?<![\w-])(-\w|--[\w-]+)", line.strip().split("   ")[0])
    return found


class Bash(CommandTest):
    def setUp(self):
        if not shutil.which("bash"):
            self.skipTest("no bash")
        self.place = self.folder(FILES, with_demo_files=False)
        os.mkdir(os.path.join(self.place.path, "sub"))

    def complete(self, words, with_bash_completion):
        env = dict(os.environ, LUMPIX_WITH_BASH_COMPLETION=with_bash_completion)
        p = subprocess.run(["bash", "--norc", "-c", DRIVER, "driver",
                            os.path.join(COMPLETIONS, "lumpix.bash"), LUMPIX, *words],
                           cwd=self.place.path, capture_output=True, timeout=PATIENCE, env=env)
        self.assertEqual(p.stderr, b"")
        return sorted(n.decode() for n in p.stdout.split(b"\0") if n)

    def check_table(self, with_bash_completion):
        for words, expected in CASES:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words, with_bash_completion), sorted(expected))

    def test_command_lines_complete_with_bash_completions_helpers(self):
        if not os.path.exists(BASH_COMPLETION):
            self.skipTest("no bash-completion")
        self.check_table(BASH_COMPLETION)

    def test_command_lines_complete_with_its_own_fallback(self):
        self.check_table("")

    def test_every_command_offers_the_options_its_help_lists(self):
        general = run(["--help"], self.place).stdout.decode()
        commands = re.findall(r"^  ([a-z]+) ", general.split("Commands")[1].split("\n\n")[0], re.M)
        self.assertEqual(self.complete(["lumpix", ""], ""), sorted(set(commands)))
        for command in commands:
            with self.subTest(command=command):
                own = run([command, "--help"], self.place).stdout.decode()
                self.assertEqual(self.complete(["lumpix", command, "-"], ""),
                                 sorted(set(help_options(own))))


# A line typed, then Tab once: the line zsh makes of it, or the candidates
# fish offers for it.
ZSH_CASES = [
    ("lumpix vi", "lumpix view "),
    ("lumpix view game.pak:gfx/c", "lumpix view game.pak:gfx/conback.lmp "),
    ("lumpix view game.pak:gfx/my", "lumpix view game.pak:gfx/my\\ pic.lmp "),
    ("lumpix info -p game.pak:gfx/p", "lumpix info -p game.pak:gfx/palette.lmp "),
    ("lumpix info gfx.wad:C", "lumpix info gfx.wad:CONCHARS "),
    ("lumpix palette x.gpl -t j", "lumpix palette x.gpl -t jasc "),
    ("lumpix info --lev", "lumpix info --levels "),
    ("lumpix list ga", "lumpix list game.pak "),
    ("lumpix view e1", "lumpix view e1m1.BSP "),
    ("lumpix init s", "lumpix init sub/"),
    ("lumpix rem", "lumpix remip "),
    # wad's first file is a WAD (gfx.wad, not game.pak); then pictures.
    ("lumpix wad g", "lumpix wad gfx.wad "),
    ("lumpix wad new.wad a", "lumpix wad new.wad a.lmp "),
    ("lumpix remip g", "lumpix remip gfx.wad "),
    ("lumpix sheet --by s", "lumpix sheet --by size "),
    ("lumpix sheet --mark", "lumpix sheet --mark-fullbrights "),
]
FISH_CASES = [
    ("lumpix list ", ["game.pak", "gfx.wad", "sub/"] + GAME),
    ("lumpix fix ", ["b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub/"]),
    ("lumpix view game.pak:gfx/", ["game.pak:gfx/conback.lmp", "game.pak:gfx/palette.lmp",
                                   "game.pak:gfx/my pic.lmp"]),
    ("lumpix info -p gfx.wad:", ["gfx.wad:CONCHARS", "gfx.wad:palette"]),
    ("lumpix convert -t ", ["lmp", "pcx", "png"]),
    ("lumpix palette x.gpl -t r", ["raw6", "raw8"]),
    ("lumpix info --levels ", ["6", "8"]),
    ("lumpix fix --no", ["--no-fullbrights", "--no-backup"]),
    ("lumpix ", ["convert", "fix", "view", "info", "list", "palette", "init", "wad", "remip",
                 "sheet"]),
    ("lumpix wad ", ["gfx.wad", "sub/"]),
    ("lumpix wad -p quakepal.pal ", ["gfx.wad", "sub/"]),
    ("lumpix wad new.wad ", ["a.lmp", "b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub/"] + GAME),
    ("lumpix remip ", ["gfx.wad", "sub/"]),
    ("lumpix sheet ", ["a.lmp", "b.pcx", "c.PNG", "game.pak", "gfx.wad", "sub/"] + GAME),
    ("lumpix sheet --by ", ["name", "size"]),
    ("lumpix convert --m", ["--mips", "--masks"]),
]


class OtherShells(CommandTest):
    def setUp(self):
        self.place = self.folder(FILES, with_demo_files=False)
        os.mkdir(os.path.join(self.place.path, "sub"))
        self.env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(LUMPIX)) + ":" +
                        os.environ.get("PATH", "/usr/bin:/bin"), HOME=self.place.path)

    def test_fish_offers_what_each_command_takes(self):
        if not shutil.which("fish"):
            self.skipTest("no fish")
        script = os.path.join(COMPLETIONS, "lumpix.fish")
        for line, expected in FISH_CASES:
            with self.subTest(line=line):
                p = subprocess.run(["fish", "--no-config", "-c", f"source {script}; complete -C $argv[1]",
                                    line], cwd=self.place.path, env=self.env, capture_output=True,
                                   timeout=PATIENCE)
                self.assertEqual(p.stderr, b"")
                offered = [l.split("\t")[0] for l in p.stdout.decode().splitlines()]
                self.assertEqual(sorted(offered), sorted(expected))

    def test_zsh_completes_each_line_as_typed(self):
        if not shutil.which("zsh"):
            self.skipTest("no zsh")
        done = os.path.join(self.place.path, "lines")
        os.mkdir(done)
        # Ctrl+X writes the line being edited to a file: the line after Tab,
        # since zsh takes the keys in their order.
        setup = (f"fpath=({COMPLETIONS} $fpath); autoload -U compinit; compinit -u -D\n"
                 f"n=0; dump() {{ print -r -- \"$BUFFER\" > {done}/$((++n)) }}; zle -N dump; "
                 "bindkey '^X' dump\n")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.place.path)
            os.execvpe("zsh", ["zsh", "-f", "-i"], dict(self.env, TERM="dumb"))
        self.addCleanup(os.close, fd)
        self.addCleanup(lambda: (os.kill(pid, signal.SIGKILL), os.waitpid(pid, 0)))
        os.write(fd, setup.encode())
        for k, (line, expected) in enumerate(ZSH_CASES, 1):
            with self.subTest(line=line):
                os.write(fd, b"\x15" + line.encode() + b"\t\x18")
                made = os.path.join(done, str(k))
                deadline = time.monotonic() + PATIENCE
                while not os.path.exists(made) or not open(made).read().endswith("\n"):
                    self.assertLess(time.monotonic(), deadline, "zsh never wrote the line")
                    if select.select([fd], [], [], 0.1)[0]:
                        os.read(fd, 65536)  # what zsh shows, drained so it never blocks
                with open(made) as f:
                    self.assertEqual(f.read(), expected + "\n")

    def test_the_zsh_and_fish_files_pass_their_shells_syntax_checks(self):
        cases = [("zsh", ["zsh", "-n"], "_lumpix"), ("fish", ["fish", "--no-execute"], "lumpix.fish")]
        checked = 0
        for shell, check, name in cases:
            with self.subTest(shell=shell):
                if not shutil.which(shell):
                    continue
                p = subprocess.run([*check, os.path.join(COMPLETIONS, name)], capture_output=True,
                                   timeout=PATIENCE)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                checked += 1
        if not checked:
            self.skipTest("neither zsh nor fish is installed")

    def test_the_zsh_and_fish_files_know_every_command_and_option(self):
        general = run(["--help"], "/").stdout.decode()
        commands = set(re.findall(r"^  ([a-z]+) ", general.split("Commands")[1].split("\n\n")[0],
                                  re.M))
        options = {o.lstrip("-") for o in help_options(general)}
        for name in ["_lumpix", "lumpix.fish"]:
            with open(os.path.join(COMPLETIONS, name)) as f:
                words = {w.lstrip("-") for w in re.findall(r"[\w-]+", f.read())}
            with self.subTest(name=name):
                self.assertLessEqual(commands | options, words)


class ListNames(CommandTest):
    def test_names_come_raw_each_ending_in_a_zero_byte(self):
        # What list's lines escape or separate: a backslash, ": ", a byte above 127.
        weird = "gfx/odd\\name: x\u00e9.lmp"
        f = self.folder({"a.pak": pak_bytes([("gfx/a.lmp", PIC), (weird, PIC)]), "g.wad": WAD},
                        with_demo_files=False)
        p = self.lumpix(["list", "--names", "a.pak", "g.wad"], f)
        self.assertEqual(p.stdout, b"gfx/a.lmp\0" + weird.encode() + b"\0CONCHARS\0palette\0")
        self.assertEqual(p.stderr, b"")
        # Each name given back after ARCHIVE: is that member.
        for name in p.stdout.split(b"\0")[:2]:
            with self.subTest(name=name):
                shown = run(["info", b"a.pak:" + name], f)
                self.assertEqual(shown.returncode, 0, shown.stderr)

    def test_a_bad_archive_still_fails_with_its_line(self):
        f = self.folder({"bad.pak": b"PACK", "a.pak": pak_bytes([("x.lmp", PIC)])},
                        with_demo_files=False)
        p = self.lumpix(["list", "--names", "bad.pak", "a.pak"], f, status=1)
        self.assertEqual(p.stdout, b"x.lmp\0")
        self.assertEqual(len(p.stderr.splitlines()), 1)

    def test_names_is_an_option_of_list_only(self):
        p = self.lumpix(["info", "--names", "a.lmp"], self.folder(), status=2)
        self.assertIn(b"--names is not an option of info", p.stderr)


if __name__ == "__main__":
    unittest.main()
