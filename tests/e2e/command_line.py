"""Helpers of the command-line tests: lumpix run with arguments (view given
its key at once), its folder and its pictures."""

import os
import shutil
import subprocess
import tempfile

from harness import PATIENCE
from harness import FOREIGN8, LUMPIX, Folder, FolderTest, _env, lmp_bytes, pcx_bytes


def pattern(w, h, seed=0):
    return bytes((x * 5 + y * 3 + seed + (x // 7) * (y // 5)) % 256 for y in range(h) for x in range(w))


def run(args, folder, env=None, timeout=PATIENCE, **kw):
    """lumpix with the arguments, in the folder, standard input empty."""
    cwd = folder.path if isinstance(folder, Folder) else folder
    return subprocess.run([LUMPIX, *args], cwd=cwd, capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL, env=_env(env), **kw)


def dumped(folder, args, keys=b" "):
    """lumpix view with the keys typed: the completed run and the screens it dumped."""
    dumps = tempfile.mkdtemp(prefix="lumpix-dump-")
    try:
        p = subprocess.run([LUMPIX, "view", *args], cwd=folder.path, input=keys, capture_output=True,
                           timeout=PATIENCE, env=_env({"LUMPIX_DUMP_DIR": dumps}))
        shots = []
        for n in sorted(os.listdir(dumps)):
            with open(os.path.join(dumps, n), "rb") as f:
                shots.append(f.read())
        return p, shots
    finally:
        shutil.rmtree(dumps, ignore_errors=True)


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
