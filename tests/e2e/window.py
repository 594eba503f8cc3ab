"""The window display under Xvfb for the tests of it: the X server of our own,
the tools that look at and type into the window, and the pictures expected
in it."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from files import FolderTest, lmp_bytes
from running import LUMPIX, PATIENCE, Pty
from screens import EXIT, LOAD_LMP, MENU, parse_ppm


SCREEN_W, SCREEN_H = 1024, 768
TOOLS = ("Xvfb", "xdotool", "xwd")
CONVERT = "/usr/bin/convert"
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../docs")
# What the terminal shows (its line breaks become CR LF there).
MENU_END = MENU.split(b"\n")[-2]
LOAD_PROMPT = LOAD_LMP.strip()
MODULE = os.path.join(os.path.dirname(os.path.abspath(LUMPIX)), "lumpix-window.so")


# The sanitizer build checks our leaks, not those of the desktop's libraries
# that SDL brings in and never lets go of (its bus connection, for one).
FOREIGN_LEAKS = ("libdbus-1.so", "libX", "libSDL2-2.0.so")
_suppressions = None


def leak_options():
    global _suppressions
    if _suppressions is None:
        _suppressions = os.path.join(tempfile.mkdtemp(prefix="lumpix-lsan-"), "foreign.supp")
        with open(_suppressions, "w") as f:
            f.write("".join("leak:%s\n" % lib for lib in FOREIGN_LEAKS))
    options = os.environ.get("LSAN_OPTIONS", "")
    return {"LSAN_OPTIONS": (options + ":" if options else "") + "print_suppressions=0:suppressions=" + _suppressions}


def missing_tools():
    gone = [t for t in TOOLS if not shutil.which(t)]
    if not os.path.exists(CONVERT):
        gone.append(CONVERT)
    if not os.path.exists(MODULE):
        gone.append("lumpix-window.so (built without SDL2)")
    return gone


def pattern_picture():
    """A full screen where every pixel differs from its neighbours, so that a
    row or column drawn twice or left out shows."""
    pixels = bytes((x * 7 + y * 13 + (x * y) % 5) % 256 for y in range(200) for x in range(320))
    return lmp_bytes(320, 200, pixels), pixels


def wide_rows(screen_rgb, scale):
    """Each row of the 320x200 RGB screen, its pixels scale times as wide."""
    return [b"".join(screen_rgb[y * 960 + 3 * x:y * 960 + 3 * x + 3] * scale for x in range(320))
            for y in range(200)]


def scaled(screen_rgb, scale):
    """The 320x200 RGB screen blown up by a whole factor."""
    return b"".join(row * scale for row in wide_rows(screen_rgb, scale))


def letterboxed(picture, pw, ph, w, h):
    """picture (pw x ph RGB) centred on black in a w x h window."""
    left, top = (w - pw) // 2, (h - ph) // 2
    black_row = bytes(3 * w)
    out = [black_row * top]
    for y in range(ph):
        out.append(bytes(3 * left) + picture[y * pw * 3:(y + 1) * pw * 3] +
                   bytes(3 * (w - pw - left)))
    out.append(black_row * (h - ph - top))
    return b"".join(out)


class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.proc.kill()
            raise unittest.SkipTest("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def run(self, *args, **kw):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(list(args), env=env, capture_output=True, timeout=PATIENCE, **kw)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class WindowTest(FolderTest):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        gone = missing_tools()
        if gone:
            raise unittest.SkipTest("missing: " + ", ".join(gone))
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    # ---- the program -----------------------------------------------------

    def start(self, files, env=None, display="window", program=None):
        f = self.folder(files)
        p = Pty(f, env=dict(env or {}, DISPLAY=self.x.display, LUMPIX_DISPLAY=display,
                            **leak_options()), program=program)
        self.addCleanup(p.proc.stderr.close)
        self.addCleanup(p.close)
        p.expect(MENU_END)
        return p

    def view(self, p, name):
        p.out = b""
        p.send(b"V")
        p.expect(LOAD_PROMPT)
        p.send(name.encode() + b"\n")
        return self.window("lumpix - %s.lmp" % name)

    def leave(self, p):
        """A key ends the picture, and y the program, as it should."""
        self.key("space")
        p.expect(EXIT)
        p.send(b"y")
        self.ended_well(p)

    def ended_well(self, p):
        status = p.wait()
        self.assertEqual((status, p.err.decode()), (0, ""))

    # ---- the window ------------------------------------------------------

    def window(self, title, timeout=PATIENCE):
        end = time.time() + timeout
        while time.time() < end:
            r = self.x.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title)
            ids = r.stdout.split()
            if ids:
                return ids[0].decode()
            time.sleep(0.05)
        self.fail("no window titled %r came up" % title)

    def mapped(self, wid):
        r = self.x.run("xdotool", "search", "--onlyvisible", "--name", "^lumpix - ")
        return wid.encode() in r.stdout.split()

    def capture(self, wid):
        xwd = self.x.run("xwd", "-silent", "-id", wid)
        ppm = subprocess.run([CONVERT, "xwd:-", "ppm:-"], input=xwd.stdout, capture_output=True,
                             timeout=PATIENCE).stdout
        return parse_ppm(ppm)

    def shows(self, wid, w, h, expected, timeout=PATIENCE):
        """The window comes to be w x h and to show expected, pixel for pixel."""
        end = time.time() + timeout
        while True:
            got = self.capture(wid)
            if got == (w, h, expected):
                return
            if time.time() > end:
                break
            time.sleep(0.1)
        gw, gh, pixels = got
        self.assertEqual((gw, gh), (w, h), "window size")
        wrong = [i // 3 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != expected[i:i + 3]]
        self.fail("%d pixels differ, the first at (%d, %d)" %
                  (len(wrong), wrong[0] % w, wrong[0] // w))

    def key(self, *names):
        r = self.x.run("xdotool", "key", "--delay", "30", *names)
        self.assertEqual(r.returncode, 0, r.stderr)

    def close_window(self, wid):
        """What a desktop's close button does: WM_DELETE_WINDOW to the window."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 24)]

        d = x11.XOpenDisplay(self.x.display.encode())
        self.assertTrue(d)
        e = ClientMessage()
        e.type = 33  # ClientMessage
        e.window = int(wid)
        e.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
        e.format = 32
        e.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(d, int(wid), 0, 0, ctypes.byref(e))
        x11.XFlush(d)
        x11.XCloseDisplay(d)

    def alive(self, p):
        """The program, having read every key typed in the terminal, still
        waits for one there (the exit question)."""
        p.idle()
        self.assertIsNone(p.proc.poll())

    def still_running(self, p):
        """The program still shows its window. Its key wait there wakes now
        and then, so there is no moment to wait for: a key wrongly taken gets
        a moment to show (a slow machine can only make this miss a fault,
        never fail a right program)."""
        time.sleep(0.3)
        p._pump(0)
        self.assertIsNone(p.proc.poll())

    def picture_still_up(self, p):
        self.still_running(p)
        self.assertNotIn(EXIT, p.out)
        self.assertTrue(self.mapped(self.window("lumpix - pic.lmp")))
