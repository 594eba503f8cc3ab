"""The demo folder the project makes, and the README's examples run in it."""

import os
import shutil
import unittest

from harness import (MENU, FolderTest, demo_folder, demo_file, expected_screen, parse_lmp,
                     run_pipe, screen_of)


class DemoFolder(FolderTest):
    def copy(self):
        f = self.folder(with_demo_files=False)
        for name in os.listdir(demo_folder()):
            shutil.copy(os.path.join(demo_folder(), name), f.path)
        return f

    def test_its_palette_and_header(self):
        pal = demo_file("quakepal.pal")
        self.assertEqual(len(pal), 768)
        self.assertLessEqual(max(pal), 63)  # 6-bit levels
        self.assertEqual(pal[0:3], b"\0\0\0")
        # the last 32 colours are the bright ones
        self.assertGreater(sum(pal[3 * 224:]) / 96, sum(pal[3:3 * 224]) / (3 * 223))
        head = demo_file("header.dat")
        self.assertEqual(len(head), 128)
        self.assertEqual((head[0], head[1], head[2], head[3], head[65]), (10, 5, 1, 8, 1))
        self.assertEqual(head[4:8], b"\0\0\0\0")  # origin 0,0

    def test_its_pictures(self):
        w, h, pixels = parse_lmp(demo_file("testcard.lmp"))
        self.assertEqual((w, h, len(pixels)), (320, 200, 64000))
        w, h, pixels = parse_lmp(demo_file("sprite.lmp"))
        self.assertLess(w, 320)
        self.assertEqual(len(pixels), w * h)
        pcx = [n for n in os.listdir(demo_folder()) if n.endswith(".pcx")]
        self.assertGreaterEqual(len(pcx), 2)

    def test_the_readme_example(self):
        f = self.copy()
        r = run_pipe(b"Vtestcard\n n", f)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.out.count(MENU), 2)
        w, h, pixels = parse_lmp(demo_file("testcard.lmp"))
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.dumps[0],
                         expected_screen(screen_of(w, h, pixels), demo_file("quakepal.pal")))

    def test_every_command_on_the_demo(self):
        f = self.copy()
        keys = (b"Vsprite\n nLtestcard card\n nRlogo\n nPlogo logo\n nEx foreign\n n"
                b"B wrongpal\n nFwrongpal\n y")
        r = run_pipe(keys, f)
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.err, b"")
        self.assertEqual(len(r.dumps), 7)
        self.assertTrue(f.exists("card.pcx") and f.exists("logo.lmp") and f.exists("backup.pcx"))
        self.assertEqual(f.get("backup.pcx"), demo_file("wrongpal.pcx"))


if __name__ == "__main__":
    unittest.main()
