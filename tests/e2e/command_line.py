"""Helpers of the command-line tests: lumpix run with arguments, its folder
and its pictures, none of which waits for a key."""

import subprocess

from harness import LUMPIX, Folder, FolderTest, _env, game_palette, lmp_bytes, palette_8bit, pcx_bytes

GAME6 = game_palette()
GAME8 = palette_8bit(GAME6)
WRITTEN8 = bytes((v << 2) & 0xFF for v in GAME6)  # the palette our PCX files carry
# Painted with another palette: the game's colours in another order, a little off.
FOREIGN8 = bytes(min(255, GAME8[3 * ((i * 37 + 11) % 256) + c] + (i + c) % 7)
                 for i in range(256) for c in range(3))


def pattern(w, h, seed=0):
    return bytes((x * 5 + y * 3 + seed + (x // 7) * (y // 5)) % 256 for y in range(h) for x in range(w))


def run(args, folder, env=None, timeout=60, **kw):
    """lumpix with the arguments, in the folder, standard input empty."""
    cwd = folder.path if isinstance(folder, Folder) else folder
    return subprocess.run([LUMPIX, *args], cwd=cwd, capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL, env=_env(env), **kw)


def lines(data):
    return data.decode().splitlines()


class CommandTest(FolderTest):
    def lumpix(self, args, folder, status=0, **kw):
        """Runs lumpix and checks its exit status; answers the completed run."""
        p = run(args, folder, **kw)
        self.assertEqual(p.returncode, status, p.stderr.decode(errors="replace"))
        return p


_pictures = {}


def pictures():
    """Pictures of sizes modders have, each as a .lmp and as a PCX in a foreign palette."""
    if _pictures:
        return _pictures
    files = _pictures
    for name, (w, h) in {"sprite": (37, 23), "card": (320, 200), "tall": (320, 204),
                         "console": (640, 512)}.items():
        files[name + ".lmp"] = lmp_bytes(w, h, pattern(w, h))
        files[name + ".pcx"] = pcx_bytes(w, h, pattern(w, h, 7), FOREIGN8)
    return files
