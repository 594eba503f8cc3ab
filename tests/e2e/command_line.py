"""Helpers of the command-line tests: lumpix run with arguments (view given
its key at once), its folder and its pictures."""

import subprocess

from files import FOREIGN8, GAME6, FolderTest, lmp_bytes, pattern, pcx_bytes  # noqa: F401
from running import PATIENCE, Dumps, finished


def run(args, folder, env=None, timeout=PATIENCE, **kw):
    """lumpix with the arguments, in the folder, standard input empty."""
    return finished(args, folder, env, timeout=timeout, capture_output=True,
                    stdin=subprocess.DEVNULL, **kw)


def dumped(folder, args, keys=b" "):
    """lumpix view with the keys typed: the completed run and the screens it dumped."""
    dumps = Dumps()
    try:
        p = finished(["view", *args], folder, dumps.env(), input=keys, capture_output=True)
        return p, dumps.files()
    finally:
        dumps.remove()


def lines(data):
    return data.decode().splitlines()


class CommandTest(FolderTest):
    def lumpix(self, args, folder, status=0, **kw):
        """Runs lumpix and checks its exit status; answers the completed run."""
        p = run(args, folder, **kw)
        self.assertEqual(p.returncode, status, p.stderr.decode(errors="replace"))
        return p


_pictures = {}


def pictures(palette=FOREIGN8):
    """Pictures of sizes modders have, each as a .lmp and as a PCX in a palette
    (by default a foreign one; WRITTEN8 for PCX files in the game's colours)."""
    if palette in _pictures:
        return _pictures[palette]
    files = _pictures[palette] = {}
    for name, (w, h) in {"sprite": (37, 23), "card": (320, 200), "tall": (320, 204),
                         "console": (640, 512)}.items():
        files[name + ".lmp"] = lmp_bytes(w, h, pattern(w, h))
        files[name + ".pcx"] = pcx_bytes(w, h, pattern(w, h, 7), palette)
    return files


def entries_used(pixels, palette8, game6=GAME6):
    """(how many differ, how many there are) of the entries the pixels use,
    compared with the game's at 6-bit levels: the PCX's shifted right by two."""
    used = set(pixels)
    differ = sum(bytes(v >> 2 for v in palette8[3 * i:3 * i + 3]) != game6[3 * i:3 * i + 3] for i in used)
    return differ, len(used)


def palette_note(name, differing, used):
    """The note of a picture whose palette isn't the game's in some of the entries it uses."""
    of = "the 1 entry" if used == 1 else "%d of the %d entries" % (differing, used)
    return ("lumpix: %s: its palette differs from the game's in %s it uses: their colours matched "
            "to the game's (--keep-indices keeps the indices)" % (name, of))


def no_palette_note(name):
    return ("lumpix: %s: its indices kept, with no game palette to compare its own with: give the "
            "game's palette with -p FILE (no quakepal.pal, palette.lmp or gfx/palette.lmp here)" % name)
