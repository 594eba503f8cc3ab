"""The terminal display read back from a real terminal (tmux of our own): its
cells and colours, and the pictures expected in them."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time

from files import game_palette
from running import LUMPIX, PATIENCE
from screens import widen


TMUX = shutil.which("tmux")
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../docs")
BLACK = (0, 0, 0)
ENTER = b"\x1b[?1049h"  # the alternate screen
ERASE = b"\x1b[48;2;0;0;0m\x1b[2J"  # the whole screen erased to black: a frame begins
LEAVE = b"\x1b[0m\x1b[?25h\x1b[?1049l"  # the text screen back


# ---- reading the terminal ----------------------------------------------

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse_cells(text):
    """Rows of (character, foreground, background) from `capture-pane -e -p -N`.
    A colour is an (r, g, b) tuple, or None for the terminal's default."""
    fg = bg = None
    rows = []
    for line in text.split("\n"):
        row, pos = [], 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                fg, bg = _apply_sgr(m.group(1), fg, bg)
                pos = m.end()
                continue
            row.append((line[pos], fg, bg))
            pos += 1
        rows.append(row)
    return rows


def _apply_sgr(params, fg, bg):
    p = [int(v) if v else 0 for v in params.split(";")]
    i = 0
    while i < len(p):
        if p[i] == 0:
            fg = bg = None
        elif p[i] == 39:
            fg = None
        elif p[i] == 49:
            bg = None
        elif p[i] in (38, 48) and i + 4 < len(p) and p[i + 1] == 2:
            colour = tuple(p[i + 2:i + 5])
            fg, bg = (colour, bg) if p[i] == 38 else (fg, colour)
            i += 4
        elif p[i] in (38, 48) and i + 2 < len(p) and p[i + 1] == 5:
            colour = ("indexed", p[i + 2])
            fg, bg = (colour, bg) if p[i] == 38 else (fg, colour)
            i += 2
        i += 1
    return fg, bg


def pixels_of(cells):
    """The two pixels a cell shows: (upper, lower). Anything but a half block
    or a blank is not part of a picture."""
    ch, fg, bg = cells
    if ch == "\u2580":
        return fg, bg
    if ch == " ":
        return bg, bg
    return None


def picture_rows(rows):
    """The cells as a picture, two pixel rows per cell row."""
    out = []
    for row in rows:
        pairs = [pixels_of(c) for c in row]
        out.append([p[0] if p else None for p in pairs])
        out.append([p[1] if p else None for p in pairs])
    return out


def cells_png(rows, path, cell_w=8, cell_h=16):
    """Draws captured cells as a terminal shows them (upper half foreground)."""
    from PIL import Image
    width = max(len(r) for r in rows)
    im = Image.new("RGB", (width * cell_w, len(rows) * cell_h))
    for y, row in enumerate(rows):
        for x, cell in enumerate(row):
            pair = pixels_of(cell) or (cell[2], cell[2])
            for half, colour in enumerate(pair):
                if isinstance(colour, tuple) and len(colour) == 3 and colour[0] != "indexed":
                    box = (x * cell_w, y * cell_h + half * cell_h // 2,
                           (x + 1) * cell_w, y * cell_h + (half + 1) * cell_h // 2)
                    im.paste(colour, box)
    im.save(path)


class Tmux:
    """A tmux server of our own (private socket) with lumpix in its one pane.

    lumpix runs under a small shell that records the terminal modes before
    and after it and its exit status, in the scratch folder."""

    def __init__(self, folder, cols, rows, env=None, args=(), program=None, errors_aside=False):
        """COLORTERM is truecolor (24-bit colour) unless env says otherwise;
        None there leaves it unset. With errors_aside, standard error goes
        to .errors in the folder, not over the picture."""
        self.folder = folder
        self.socket_dir = tempfile.mkdtemp(prefix="lumpix-tmux-")
        self.socket = os.path.join(self.socket_dir, "s")
        env = dict({"COLORTERM": "truecolor"}, **dict(env or {}))
        settings = " ".join(shlex.quote("%s=%s" % kv) for kv in env.items() if kv[1] is not None)
        script = ("trap : INT; stty -g > .modes-before; "
                  "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM %s %s %s; s=$?; "
                  "stty -g > .modes-after; echo $s > .status; exec sleep 600"
                  % (settings, " ".join(shlex.quote(a) for a in [program or LUMPIX, *args]),
                     "2> .errors" if errors_aside else ""))
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
                  "-c", folder.path, "sh", "-c", script)

    def tmux(self, *args):
        return self.run(*args).decode()

    def run(self, *args):
        # Our own server even when the tests run inside someone's tmux.
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        return subprocess.run([TMUX, "-S", self.socket] + list(args), check=True, env=env,
                              capture_output=True, timeout=PATIENCE).stdout

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def key(self, name):
        self.tmux("send-keys", name)

    def value(self, name):
        return self.tmux("display-message", "-p", "#{%s}" % name).strip()

    def text(self):
        return self.tmux("capture-pane", "-p")

    def cells(self):
        """The pane's cells, every row as wide as the pane. tmux keeps the
        cells an erase left past the last one written on a line, in the
        erase's colour, but doesn't capture them: they are given here as the
        blanks they show. (lumpix erases in black; the cells left of a
        picture are erased too, and captured, so the tests see it.)"""
        lines = self.run("capture-pane", "-e", "-p", "-N").decode("utf-8").split("\n")
        rows = parse_cells("\n".join(lines[:int(self.value("pane_height"))]))
        width = int(self.value("pane_width"))
        return [row + [(" ", None, BLACK)] * (width - len(row)) for row in rows]

    def resize(self, cols, rows):
        self.tmux("resize-window", "-x", str(cols), "-y", str(rows))

    def until(self, what, check, timeout=PATIENCE):
        end = time.time() + timeout
        while True:
            try:
                return check()
            except AssertionError:
                if time.time() > end:
                    raise AssertionError("waited for %s; the pane shows:\n%s" % (what, self.text()))
                time.sleep(0.05)

    def status(self):
        path = os.path.join(self.folder.path, ".status")
        assert os.path.exists(path) and os.path.getsize(path) > 0, "lumpix still runs"
        with open(path) as f:
            return int(f.read())

    def modes(self):
        return [self.folder.get(n).strip() for n in (".modes-before", ".modes-after")]

    def close(self):
        try:
            self.run("kill-server")
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.socket_dir, ignore_errors=True)


# ---- what the picture must give ------------------------------------------

def block_picture():
    """A 64 x 32 picture of 4 x 4 blocks, each of its own colour, whose last
    block row is one-pixel stripes of black and white."""
    pixels = bytearray(64 * 32)
    for y in range(32):
        for x in range(64):
            bx, by = x // 4, y // 4
            pixels[y * 64 + x] = (15 if x % 2 else 0) if by == 7 else 1 + bx + 16 * by
    return pixels


def colour(index):
    pal = game_palette()
    return tuple(widen(pal[3 * index + c] & 63) for c in range(3))
