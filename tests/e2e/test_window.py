"""The picture in a real window, under Xvfb: screenshots compared pixel for
pixel, keys sent to the window with xdotool, the window closed as a desktop
closes it, full screen under a window manager (openbox).

LUMPIX_UPDATE_DOCS=1 also writes docs/window.png from the capture of the
demo's test card."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import PATIENCE
from harness import (EXIT, LOAD_LMP, LUMPIX, FolderTest, demo_file, expected_screen,
                     game_palette, read_ppm, screen_of)
from window import (CONVERT, DOCS, LOAD_PROMPT, MENU_END, SCREEN_H, SCREEN_W, WindowTest, leak_options,
                    letterboxed, pattern_picture, scaled, wide_rows)
from running import finished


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
                env = dict(LUMPIX_DISPLAY="window", LUMPIX_DUMP_DIR=dumps, **leak_options())
                if display:
                    env["DISPLAY"] = display
                r = finished((), f, env, program=program, input=b"Vpic\n y", capture_output=True)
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
