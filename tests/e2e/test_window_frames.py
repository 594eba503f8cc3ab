"""The window as the viewer of many pictures uses it, driven by show_frames
under Xvfb: the status line in a margin of its own under the picture, the
window keeping its size from one picture to the next, zoomed pictures, timed
key waits, and Tab's marks over a picture with a status line. Screenshots are
compared pixel for pixel with pictures made here."""

import os
import queue
import shutil
import subprocess
import tempfile
import threading
import unittest

from running import PATIENCE, SHOW_FRAMES
from screens import driver_pixel, parse_ppm
from window import WindowTest, leak_options

TITLE = "lumpix - frames"
BLACK = b"\0\0\0"


def frame(w, h, seed, marked=False):
    """The driver's picture, its red 255 where marked."""
    def pixel(x, y):
        r, g, b = driver_pixel(x, y, seed)
        return bytes((255 if marked else r, g, b))
    return b"".join(pixel(x, y) for y in range(h) for x in range(w))


def side(n, k, first, length):
    """For each window pixel along a side `length` long, the picture pixel
    shown there (None: black): n pixels k to one, centred when they fit,
    else from `first` on."""
    if n * k <= length:
        start = (length - n * k) // 2
        return [(i - start) // k if start <= i < start + n * k else None for i in range(length)]
    return [first + i // k if first + i // k < n else None for i in range(length)]


def view(picture, pw, ph, k, w, h, left=0, top=0, strip=None, strip_scale=1):
    """The w x h window: the picture at k from (left, top) in the area above
    the status strip (sw, sh, rgb), which is drawn at strip_scale at the
    left of a black margin as tall as it is."""
    margin = strip[1] * strip_scale if strip else 0
    xs, ys = side(pw, k, left, w), side(ph, k, top, h - margin)
    rows = []
    for y in ys:
        if y is None:
            rows.append(BLACK * w)
            continue
        line = picture[3 * pw * y:3 * pw * (y + 1)]
        rows.append(b"".join(BLACK if x is None else line[3 * x:3 * x + 3] for x in xs))
    if strip:
        sw, sh, rgb = strip
        for y in range(h - margin, h):
            line = rgb[3 * sw * ((y - h + margin) // strip_scale):]
            rows.append(b"".join(line[3 * (x // strip_scale):3 * (x // strip_scale) + 3]
                                 if x < sw * strip_scale else BLACK for x in range(w)))
    return b"".join(rows)


def status_strip(text):
    """The strip the driver draws for text (its own font), as (w, h, rgb)."""
    out = tempfile.mkdtemp(prefix="lumpix-strip-")
    try:
        path = os.path.join(out, "strip.ppm")
        subprocess.run([SHOW_FRAMES, "show:1:1:0:status=" + text, "status_ppm:" + path],
                       env=dict(os.environ, LUMPIX_DISPLAY="none"), check=True, timeout=PATIENCE,
                       stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return parse_ppm(f.read())
    finally:
        shutil.rmtree(out, ignore_errors=True)


@unittest.skipUnless(os.path.exists(SHOW_FRAMES), "show_frames is not built")
class FramesTest(WindowTest):
    def frames(self, *steps, env=None):
        """show_frames running the steps in a window; its lines said come to
        self.said. Standard input stays open: the window's keys are the keys."""
        p = subprocess.Popen([SHOW_FRAMES, *steps], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=dict(os.environ, DISPLAY=self.x.display, LUMPIX_DISPLAY="window",
                                      **leak_options(), **(env or {})))
        self.said = queue.Queue()

        def read():
            for line in p.stderr:
                self.said.put(line.decode().rstrip("\n"))
            self.said.put(None)
        threading.Thread(target=read, daemon=True).start()
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        self.addCleanup(p.stdin.close)
        self.driver = p
        return self.window(TITLE)

    def says(self, *lines):
        for line in lines:
            self.assertEqual(self.said.get(timeout=PATIENCE), line)

    def ends(self):
        self.assertEqual(self.said.get(timeout=PATIENCE), None)  # and nothing more said
        self.assertEqual(self.driver.wait(timeout=PATIENCE), 0)


class StatusLine(FramesTest):
    def test_the_strip_in_a_margin_of_its_own_at_a_whole_scale(self):
        strip = status_strip("pic 1/3")
        self.assertEqual(strip[:2], (7 * 6 - 1 + 2, 9))
        self.assertEqual(set(strip[2]), {40, 255})
        pic = frame(320, 200, 3)
        wid = self.frames("show:320:200:3:status=pic 1/3", "area:status", "area", "key", "area:status",
                          "key", "area:status", "key")
        # Sized for the picture's largest whole factor on 1024 x 768 and a
        # margin under it: 960 wide gives the strip 2 times.
        self.shows(wid, 960, 618, view(pic, 320, 200, 3, 960, 618, strip=strip, strip_scale=2))
        self.says("area 960 600", "area 960 618")
        # Uncovered, the margin is drawn again with the rest.
        self.x.run("xdotool", "windowunmap", "--sync", wid)
        self.x.run("xdotool", "windowmap", "--sync", wid)
        self.shows(wid, 960, 618, view(pic, 320, 200, 3, 960, 618, strip=strip, strip_scale=2))
        # Resized: the strip's scale follows the width (the nearest whole
        # factor to width / 640), the picture fits what is left above it.
        for w, h, scale, strip_scale in ((700, 500, 2, 1), (990, 690, 3, 2)):
            self.x.run("xdotool", "windowsize", wid, str(w), str(h))
            self.shows(wid, w, h, view(pic, 320, 200, scale, w, h, strip=strip,
                                       strip_scale=strip_scale))
            self.x.run("xdotool", "windowfocus", "--sync", wid)
            self.key("space")
            self.says("key 32", "area %d %d" % (w, h - 9 * strip_scale))
        self.key("space")
        self.says("key 32")
        self.ends()

    def test_the_window_keeps_its_size_while_pictures_with_a_status_come(self):
        strips = {t: status_strip(t) for t in ("one", "two", "three")}
        wid = self.frames("show:320:200:1:status=one", "key", "show:50:30:2:status=two", "key",
                          "show:100:100:4:status=three", "key", "show:320:200:1", "key")
        self.shows(wid, 960, 618, view(frame(320, 200, 1), 320, 200, 3, 960, 618,
                                       strip=strips["one"], strip_scale=2))
        self.key("space")
        self.says("key 32")
        # Not sized for it: fitted into the window as it is.
        self.shows(wid, 960, 618, view(frame(50, 30, 2), 50, 30, 19, 960, 618,
                                       strip=strips["two"], strip_scale=2))
        # The user's size stays too.
        self.x.run("xdotool", "windowsize", "--sync", wid, "700", "500")
        self.shows(wid, 700, 500, view(frame(50, 30, 2), 50, 30, 14, 700, 500,
                                       strip=strips["two"], strip_scale=1))
        self.x.run("xdotool", "windowfocus", "--sync", wid)
        self.key("space")
        self.says("key 32")
        self.shows(wid, 700, 500, view(frame(100, 100, 4), 100, 100, 4, 700, 500,
                                       strip=strips["three"], strip_scale=1))
        # One picture again, no status line: sized for it as ever.
        self.key("space")
        self.says("key 32")
        self.shows(wid, 960, 600, view(frame(320, 200, 1), 320, 200, 3, 960, 600))
        self.key("space")
        self.says("key 32")
        self.ends()

    def test_a_small_first_picture_still_opens_room_for_the_next(self):
        strip = status_strip("thin")
        # 600 x 20 once is the largest whole factor that fits: the window is
        # made 640 wide and 400 tall above the margin all the same.
        wid = self.frames("show:600:20:5:status=thin", "key")
        self.shows(wid, 640, 409, view(frame(600, 20, 5), 600, 20, 1, 640, 409, strip=strip))
        self.key("space")
        self.says("key 32")
        self.ends()


class Zoom(FramesTest):
    def test_zoomed_pictures_from_their_top_left_and_clipped(self):
        strip = status_strip("z")
        cases = [
            # w, h, zoom, left, top: smaller than the view, centred
            (40, 30, 4, 10, 5),
            # larger: from (left, top), filling the view exactly
            (320, 200, 4, 50, 20),
            # the view's right and bottom edges cut a pixel each
            (320, 200, 7, 10, 10),
            # wider than the view and not as tall: from left, centred up and down
            (400, 20, 3, 30, 0),
        ]
        steps = ["show:320:200:1:status=z", "key"]
        for w, h, k, left, top in cases:
            steps += ["redraw:%d:%d:1:status=z:zoom=%d:%d:%d" % (w, h, k, left, top), "key"]
        # SDL's own renderer too: the pixels an edge cuts must not rest on
        # how a renderer clips a stretched copy.
        for renderer in (None, "software"):
            with self.subTest(renderer=renderer or "SDL's choice"):
                env = {"SDL_RENDER_DRIVER": renderer} if renderer else {}
                wid = self.frames(*steps, env=env)
                self.shows(wid, 960, 618, view(frame(320, 200, 1), 320, 200, 3, 960, 618,
                                               strip=strip, strip_scale=2))
                for w, h, k, left, top in cases:
                    self.key("space")
                    self.says("key 32")
                    self.shows(wid, 960, 618, view(frame(w, h, 1), w, h, k, 960, 618, left, top,
                                                   strip=strip, strip_scale=2))
                self.key("space")
                self.says("key 32")
                self.ends()

    def test_one_zoomed_picture_without_a_status_line(self):
        wid = self.frames("show:320:200:2", "redraw:320:200:2:zoom=5:100:60", "key")
        self.shows(wid, 960, 600, view(frame(320, 200, 2), 320, 200, 5, 960, 600, 100, 60))
        self.key("space")
        self.says("key 32")
        self.ends()


class Waits(FramesTest):
    def test_a_timed_wait_and_tab_blinking_over_a_picture_with_a_status(self):
        strip = status_strip("marks")
        steps = ["show:64:40:9:status=marks:marks", "key:50", "key:600000",
                 "show:64:40:11:status=marks:marks", "key"]
        wid = self.frames(*steps)
        # 16 times 64 x 40 fills the desktop's width.
        plain = view(frame(64, 40, 9), 64, 40, 16, 1024, 658, strip=strip, strip_scale=2)
        marked = view(frame(64, 40, 9, marked=True), 64, 40, 16, 1024, 658, strip=strip,
                      strip_scale=2)
        self.shows(wid, 1024, 658, plain)
        # Nothing typed: the short wait ends with no key.
        self.says("key -2")
        # Tab is the window's own, in a timed wait too: the picture blinks
        # its marks, the status line never has any.
        self.key("Tab")
        self.shows(wid, 1024, 658, marked)
        self.shows(wid, 1024, 658, plain)
        self.key("space")
        self.says("key 32")
        # The next picture blinks too: marking stays on while the window does.
        plain = view(frame(64, 40, 11), 64, 40, 16, 1024, 658, strip=strip, strip_scale=2)
        marked = view(frame(64, 40, 11, marked=True), 64, 40, 16, 1024, 658, strip=strip,
                      strip_scale=2)
        self.shows(wid, 1024, 658, marked)
        self.shows(wid, 1024, 658, plain)
        self.key("Tab")
        self.shows(wid, 1024, 658, plain)
        self.key("Return")
        self.says("key 13")
        self.ends()


if __name__ == "__main__":
    unittest.main()
