"""The picture in a real window, under Xvfb: screenshots compared pixel for
pixel, keys sent to the window with xdotool, the window closed as a desktop
closes it, full screen under a window manager (openbox).

LUMPIX_UPDATE_DOCS=1 also writes docs/window.png from the capture of the
demo's test card."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import PATIENCE
from harness import (EXIT, LOAD_LMP, LUMPIX, MENU, FolderTest, Pty, demo_file, expected_screen,
                     game_palette, lmp_bytes, read_ppm, screen_of)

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


def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM (comments allowed in its header)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + 3 * w * h]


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


class Picture(WindowTest):
    def test_the_picture_at_the_largest_whole_scale_and_a_key_goes_on(self):
        lmp, pixels = pattern_picture()
        screen = expected_screen(screen_of(320, 200, pixels), game_palette())
        p = self.start({"pic.lmp": lmp})
        wid = self.view(p, "pic")
        # 1024x768 leaves room for 3 times 320x200 and a window frame.
        self.shows(wid, 960, 600, scaled(screen, 3))
        self.key("space")
        p.expect(EXIT)
        self.assertFalse(self.mapped(wid), "the window stays up at the exit question")
        p.send(b"n")
        p.expect(MENU_END)
        # The next picture brings the same window back, drawn anew.
        wid2 = self.view(p, "pic")
        self.assertEqual(wid2, wid)
        self.shows(wid, 960, 600, scaled(screen, 3))
        self.key("Return")
        p.expect(EXIT)
        p.send(b"y")
        self.ended_well(p)

    def test_screenshot_of_the_test_card(self):
        card = demo_file("testcard.lmp")
        w, h = card[0] | card[1] << 8, card[4] | card[5] << 8
        screen = expected_screen(screen_of(w, h, card[8:8 + w * h]), game_palette())
        p = self.start({"testcard.lmp": card})
        wid = self.view(p, "testcard")
        self.shows(wid, 960, 600, scaled(screen, 3))
        xwd = self.x.run("xwd", "-silent", "-id", wid).stdout
        out = tempfile.mkdtemp(prefix="lumpix-png-")
        self.addCleanup(shutil.rmtree, out, True)
        path = os.path.join(out, "window.png")
        subprocess.run([CONVERT, "xwd:-", "-strip", path], input=xwd, check=True, timeout=PATIENCE)
        from PIL import Image
        with Image.open(path) as im:
            self.assertEqual((im.size, im.convert("RGB").tobytes()), ((960, 600), scaled(screen, 3)))
        if os.environ.get("LUMPIX_UPDATE_DOCS") == "1":
            shutil.copy(path, os.path.join(DOCS, "window.png"))
        self.leave(p)

    def test_a_resized_window_keeps_whole_pixels_on_black(self):
        lmp, pixels = pattern_picture()
        screen = expected_screen(screen_of(320, 200, pixels), game_palette())
        p = self.start({"pic.lmp": lmp})
        wid = self.view(p, "pic")
        self.shows(wid, 960, 600, scaled(screen, 3))
        for w, h, scale in ((700, 500, 2), (660, 300, 1), (980, 640, 3)):
            self.x.run("xdotool", "windowsize", wid, str(w), str(h))
            self.shows(wid, w, h, letterboxed(scaled(screen, scale), 320 * scale, 200 * scale,
                                              w, h))
        self.key("Escape")
        p.expect(EXIT)
        p.send(b"y")
        self.ended_well(p)

    def test_the_window_redraws_when_uncovered(self):
        lmp, pixels = pattern_picture()
        screen = expected_screen(screen_of(320, 200, pixels), game_palette())
        p = self.start({"pic.lmp": lmp})
        wid = self.view(p, "pic")
        self.shows(wid, 960, 600, scaled(screen, 3))
        # Unmapped and mapped again behind the program's back: X keeps no
        # contents, so what shows then is the program's redraw.
        self.x.run("xdotool", "windowunmap", "--sync", wid)
        self.x.run("xdotool", "windowmap", "--sync", wid)
        self.shows(wid, 960, 600, scaled(screen, 3))
        self.x.run("xdotool", "windowfocus", "--sync", wid)
        self.key("q")
        p.expect(EXIT)
        p.send(b"y")
        self.ended_well(p)

    def test_four_to_three_makes_the_pixels_taller_and_f12_switches(self):
        lmp, pixels = pattern_picture()
        screen = expected_screen(screen_of(320, 200, pixels), game_palette())
        p = self.start({"pic.lmp": lmp}, env={"LUMPIX_WINDOW_ASPECT": "4:3"})
        wid = self.view(p, "pic")
        # 320x240 twice fits the desktop; each row of the picture then takes
        # two or three rows of the window, in order, every row shown.
        w, h, got = self.capture(wid)
        deadline = time.time() + PATIENCE
        while (w, h) != (640, 480) or got.count(b"\0\0\0") * 3 > len(got) // 2:
            self.assertLess(time.time(), deadline, "no 640x480 picture: %dx%d" % (w, h))
            time.sleep(0.1)
            w, h, got = self.capture(wid)
        rows2 = wide_rows(screen, 2)
        shown = []
        for y in range(480):
            row = got[y * 640 * 3:(y + 1) * 640 * 3]
            self.assertIn(row, rows2, "window row %d is no picture row" % y)
            shown.append(rows2.index(row))
        self.assertEqual(sorted(set(shown)), list(range(200)))
        self.assertEqual(shown, sorted(shown))
        self.assertTrue(all(shown.count(r) in (2, 3) for r in range(200)))
        # F12: square pixels again, letterboxed in the same window.
        self.key("F12")
        self.shows(wid, 640, 480, letterboxed(scaled(screen, 2), 640, 400, 640, 480))
        self.picture_still_up(p)
        self.leave(p)


class Keys(WindowTest):
    def test_keys_from_the_window_and_the_terminal(self):
        # A key with a character code ends the picture and the exit question
        # waits; a key without one gives 0, and its scan code answers the
        # question, which ends the program as any answer but n does.
        cases = [("space", False), ("Return", False), ("Escape", False), ("shift+n", False),
                 ("BackSpace", False), ("Up", True), ("F1", True), ("Delete", True),
                 ("Next", True), (b"x", False)]
        lmp, _ = pattern_picture()
        for key, extended in cases:
            with self.subTest(key=key):
                p = self.start({"pic.lmp": lmp})
                wid = self.view(p, "pic")
                self.assertTrue(self.mapped(wid))
                if isinstance(key, bytes):
                    p.send(key)  # typed in the terminal while the window is up
                else:
                    self.key(key)
                p.expect(EXIT)
                if extended:
                    self.ended_well(p)
                    continue
                self.alive(p)
                p.send(b"y")
                self.ended_well(p)

    def test_closing_the_window_is_esc(self):
        lmp, _ = pattern_picture()
        p = self.start({"pic.lmp": lmp})
        wid = self.view(p, "pic")
        self.close_window(wid)
        p.expect(EXIT)
        self.alive(p)  # one key, not a 0 and a second code
        p.send(b"n")
        p.expect(MENU_END)
        wid = self.view(p, "pic")  # and the window comes back for the next picture
        self.assertTrue(self.mapped(wid))
        self.leave(p)

class FullScreen(WindowTest):
    """Full screen is the window manager's to give on X: this runs one."""

    @classmethod
    def setUpClass(cls):
        if not shutil.which("openbox"):
            raise unittest.SkipTest("missing: openbox")
        super().setUpClass()
        ready = tempfile.mkdtemp(prefix="lumpix-wm-")
        flag = os.path.join(ready, "up")
        cls.wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", "touch " + flag],
                                  env=dict(os.environ, DISPLAY=cls.x.display),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + PATIENCE
        while not os.path.exists(flag):
            if time.time() > end or cls.wm.poll() is not None:
                cls.tearDownClass()
                raise unittest.SkipTest("openbox did not start")
            time.sleep(0.1)
        shutil.rmtree(ready, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        cls.wm.terminate()
        cls.wm.wait()
        super().tearDownClass()

    def test_full_screen_keys_are_the_windows_own(self):
        lmp, pixels = pattern_picture()
        screen = expected_screen(screen_of(320, 200, pixels), game_palette())
        whole_screen = letterboxed(scaled(screen, 3), 960, 600, SCREEN_W, SCREEN_H)
        p = self.start({"pic.lmp": lmp})
        wid = self.view(p, "pic")
        self.shows(wid, 960, 600, scaled(screen, 3))
        for toggle in ("F11", "alt+Return"):
            with self.subTest(toggle=toggle):
                self.key(toggle)
                self.shows(wid, SCREEN_W, SCREEN_H, whole_screen)
                self.key(toggle)
                self.shows(wid, 960, 600, scaled(screen, 3))
                self.picture_still_up(p)
        self.leave(p)



class Loading(WindowTest):
    def maps(self, p):
        with open("/proc/%d/maps" % p.proc.pid) as f:
            return f.read()

    def test_nothing_of_the_window_is_loaded_before_the_first_picture(self):
        # auto, on a desktop, is the window.
        lmp, _ = pattern_picture()
        p = self.start({"pic.lmp": lmp}, display="auto")
        before = self.maps(p)
        for lib in ("lumpix-window.so", "libSDL2", "libX11"):
            self.assertNotIn(lib, before)
        self.view(p, "pic")
        after = self.maps(p)
        for lib in ("lumpix-window.so", "libSDL2"):
            self.assertIn(lib, after)
        self.leave(p)


    @unittest.skipUnless(shutil.which("cmake"), "cmake is not installed")
    def test_an_installed_program_finds_the_window_in_lib_lumpix(self):
        # What cmake --install makes of the build tree the program comes from.
        prefix = tempfile.mkdtemp(prefix="lumpix-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", os.path.dirname(os.path.abspath(LUMPIX)), "--prefix",
                        prefix], check=True, capture_output=True)
        module = os.path.join(prefix, "lib", "lumpix", "lumpix-window.so")
        self.assertTrue(os.path.exists(module))
        lmp, _ = pattern_picture()
        p = self.start({"pic.lmp": lmp}, program=os.path.join(prefix, "bin", "lumpix"))
        self.view(p, "pic")
        self.assertIn(module, self.maps(p))
        self.leave(p)

    def test_the_title_is_the_picture_read_while_l_writes(self):
        # L reads header.dat and quakepal.pal too before the picture's key.
        lmp, _ = pattern_picture()
        p = self.start({"pic.lmp": lmp})
        p.send(b"L")
        p.expect(LOAD_PROMPT)
        p.send(b"pic out\n")
        self.window("lumpix - pic.lmp")
        self.leave(p)


class NoWindow(FolderTest):
    """The window is asked for and can't be had: one line, and the picture
    still goes on without it."""

    def test_falls_back_with_one_line(self):
        lonely = tempfile.mkdtemp(prefix="lumpix-alone-")
        self.addCleanup(shutil.rmtree, lonely, True)
        shutil.copy(LUMPIX, lonely)  # away from its module, as if SDL2 were missing
        cases = [("no desktop", LUMPIX, None),
                 ("a desktop that is gone", LUMPIX, ":999"),
                 ("no module", os.path.join(lonely, "lumpix"), ":999")]
        lmp, pixels = pattern_picture()
        screen = expected_screen(screen_of(320, 200, pixels), game_palette())
        for what, program, display in cases:
            with self.subTest(what):
                f = self.folder({"pic.lmp": lmp})
                dumps = tempfile.mkdtemp(prefix="lumpix-dump-")
                self.addCleanup(shutil.rmtree, dumps, True)
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                env.update(LUMPIX_DISPLAY="window", LUMPIX_DUMP_DIR=dumps, **leak_options())
                if display:
                    env["DISPLAY"] = display
                r = subprocess.run([program], input=b"Vpic\n y", cwd=f.path, env=env,
                                   capture_output=True, timeout=PATIENCE)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(r.stdout.endswith(LOAD_LMP + EXIT))
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("lumpix: the window display can't start here"),
                                lines[0])
                self.assertTrue(lines[0].endswith("; using none"), lines[0])
                self.assertEqual(read_ppm(os.path.join(dumps, "screen-0001.ppm")), screen)


if __name__ == "__main__":
    unittest.main()
