"""The menu loop and the V command through a pipe."""

import unittest

from harness import (EXIT, LOAD_LMP, MENU, FolderTest, expected_screen, game_palette, lmp_bytes,
                     run_pipe, screen_of)


class ViewLmp(FolderTest):
    def test_view_shows_the_picture_in_the_game_colours(self):
        pixels = bytes((x * 7 + y * 3) % 256 for y in range(5) for x in range(9))
        f = self.folder({"pic.lmp": lmp_bytes(9, 5, pixels)})
        r = run_pipe(b"Vpic\n y", f)
        self.assertEqual(r.status, 0)
        self.assertTrue(r.out.startswith(MENU))
        self.assertTrue(r.out.endswith(LOAD_LMP + EXIT))
        self.assertEqual(len(r.dumps), 1)
        self.assertEqual(r.dumps[0], expected_screen(screen_of(9, 5, pixels), game_palette()))


if __name__ == "__main__":
    unittest.main()
