"""The command line writes the bytes the menu writes for the same work, with
the same palette and template in the folder (P's indices kept whatever the
palette, as --keep-indices keeps them)."""

import unittest

from command_line import CommandTest, pictures

# (what, menu keys, the files the menu writes, arguments, the files they write)
# {p} is a picture's name; the two runs work in separate copies of one folder.
CASES = [
    ("L", b"L{p} out\n y", ["out.pcx"], ["convert", "{p}.lmp", "out.pcx"], ["out.pcx"]),
    ("P", b"P{p} out\n y", ["out.lmp"], ["convert", "--keep-indices", "{p}.pcx", "out.lmp"],
     ["out.lmp"]),
    ("E then P", b"E x\nnP{p} out\n y", ["out.lmp"],
     ["convert", "--fix", "{p}.pcx", "out.lmp"], ["out.lmp"]),
    ("B, E then P", b"B x\nnE x\nnP{p} out\n y", ["out.lmp"],
     ["convert", "{p}.pcx", "out.lmp", "--fix", "-b"], ["out.lmp"]),
    ("F", b"F{p}\n y", ["{p}.pcx", "backup.pcx"], ["fix", "{p}.pcx"], ["{p}.pcx", "{p}.pcx.bak"]),
    ("B then F", b"B x\nnF{p}\n y", ["{p}.pcx", "backup.pcx"],
     ["fix", "--no-fullbrights", "{p}.pcx"], ["{p}.pcx", "{p}.pcx.bak"]),
    ("F to another file", b"F{p}\n y", ["{p}.pcx"], ["fix", "{p}.pcx", "-o", "new.pcx"], ["new.pcx"]),
    ("P in a batch", b"P{p} {p}\n y", ["{p}.lmp"],
     ["convert", "-t", "lmp", "{p}.pcx", "-d", "out", "--keep-indices"], ["out/{p}.lmp"]),
    ("L in a batch", b"L{p} {p}\n y", ["{p}.pcx"], ["convert", "-t", "pcx", "{p}.lmp", "-d", "out"],
     ["out/{p}.pcx"]),
]


class SameAsTheMenu(CommandTest):
    def test_each_command_writes_what_the_menu_writes(self):
        from harness import run_pipe
        for what, keys, menu_files, args, cli_files in CASES:
            for name in ["sprite", "card", "tall", "console"]:
                with self.subTest(what, picture=name):
                    menu, cli = self.folder(pictures()), self.folder(pictures())
                    r = run_pipe(keys.replace(b"{p}", name.encode()), menu)
                    # E and B go on to load a .pcx: the x typed after them names none.
                    missing = b"lumpix: x.pcx: no such file\n" * keys.count(b" x\n")
                    self.assertEqual((r.status, r.err), (0, missing))
                    p = self.lumpix([a.replace("{p}", name) for a in args], cli)
                    self.assertEqual((p.stdout, p.stderr), (b"", b""))
                    for m, c in zip(menu_files, cli_files):
                        self.assertEqual(cli.get(c.replace("{p}", name)),
                                         menu.get(m.replace("{p}", name)), (m, c))


if __name__ == "__main__":
    unittest.main()
