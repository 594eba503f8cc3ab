"""F rewrites a .pcx in place and keeps the old one as backup.pcx, never losing it
(the faults that stop it, with those of the other writers: test_faults)."""

import os
import unittest

from harness import (EXIT, GAME6, GAME8, LOAD_PCX, MENU, REVERSED8, WRITTEN8, FolderTest,
                     nearest_remap, pcx_bytes, raw_pcx, remapped, rle_row, run_pipe,
                     shifted_palette, temporaries, word)

W, H = 13, 7


def picture(seed):
    return bytes((x * 7 + y * 13 + seed) % 256 for y in range(H) for x in range(W))


def fixed_pcx(pixels, loaded8=REVERSED8, limit=256):
    """The file F must write: our header template, the fixed rows, the game's palette."""
    table = nearest_remap(GAME6, shifted_palette(loaded8), limit)
    rows = b"".join(rle_row(remapped(pixels[y * W:(y + 1) * W], table)) for y in range(H))
    return raw_pcx(W - 1, H - 1, rows, WRITTEN8)


class FixInPlace(FolderTest):
    def test_f_without_an_old_backup(self):
        old = pcx_bytes(W, H, picture(1), REVERSED8)
        f = self.folder({"a.pcx": old})
        r = run_pipe(b"Fa\n y", f)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.out[:len(MENU)], MENU)
        self.assertTrue(r.out.endswith(LOAD_PCX + EXIT))
        self.assertEqual(r.err, b"")
        self.assertEqual(f.get("backup.pcx"), old)
        self.assertEqual(f.get("a.pcx"), fixed_pcx(picture(1)))
        self.assertEqual(temporaries(f.path), [])

    def test_f_replaces_an_old_backup(self):
        old = pcx_bytes(W, H, picture(2), REVERSED8)
        f = self.folder({"a.pcx": old, "backup.pcx": b"an older backup"})
        run_pipe(b"fa\n y", f)
        self.assertEqual(f.get("backup.pcx"), old)
        self.assertEqual(f.get("a.pcx"), fixed_pcx(picture(2)))

    def test_f_on_two_files_keeps_only_the_last_backup(self):
        a, b = pcx_bytes(W, H, picture(3), REVERSED8), pcx_bytes(W, H, picture(4), REVERSED8)
        f = self.folder({"a.pcx": a, "b.pcx": b})
        run_pipe(b"Fa\n nFb\n y", f)
        self.assertEqual(f.get("backup.pcx"), b)
        self.assertEqual(f.get("a.pcx"), fixed_pcx(picture(3)))
        self.assertEqual(f.get("b.pcx"), fixed_pcx(picture(4)))
        self.assertEqual(sorted(f.names()), ["a.pcx", "b.pcx", "backup.pcx", "header.dat",
                                              "quakepal.pal"])

    def test_f_twice_on_one_file_backs_up_the_first_fix(self):
        f = self.folder({"a.pcx": pcx_bytes(W, H, picture(5), REVERSED8)})
        run_pipe(b"Fa\n nFa\n y", f)
        first = fixed_pcx(picture(5))
        self.assertEqual(f.get("backup.pcx"), first)
        # the file now carries the game's palette, so fixing it again changes no colour
        table = nearest_remap(GAME6, shifted_palette(first[-768:]))
        pixels = remapped(remapped(picture(5), nearest_remap(GAME6, shifted_palette(REVERSED8))),
                          table)
        self.assertEqual(f.get("a.pcx")[128:-769],
                         b"".join(rle_row(pixels[y * W:(y + 1) * W]) for y in range(H)))

    def test_after_b_f_writes_no_full_brights(self):
        brights = bytes(GAME8[3 * (224 + i % 32) + c] for i in range(256) for c in range(3))
        f = self.folder({"a.pcx": pcx_bytes(W, H, picture(6), brights)})
        run_pipe(b"B x\nnFa\n y", f)
        self.assertEqual(f.get("a.pcx"), fixed_pcx(picture(6), brights, limit=224))

    def test_f_on_a_missing_file_moves_nothing(self):
        f = self.folder({"backup.pcx": b"keep"})
        before = f.snapshot()
        r = run_pipe(b"Fnothere\nn", f)
        self.assertEqual(f.snapshot(), before)
        self.assertEqual(r.out.count(MENU), 2)

    def test_f_on_a_padded_picture_writes_unpadded_rows(self):
        rows = b"".join(picture(7)[y * W:(y + 1) * W] + b"\x63" for y in range(H))
        data = pcx_bytes(W + 1, H, rows, REVERSED8)
        data = data[:8] + word(W - 1) + data[10:]
        f = self.folder({"a.pcx": data})
        run_pipe(b"Fa\n y", f)
        self.assertEqual(f.get("backup.pcx"), data)
        self.assertEqual(f.get("a.pcx"), fixed_pcx(picture(7)))


class NeverLosesTheOldPicture(FolderTest):
    def assertUnchanged(self, f, before, r, *names, said_first=b""):
        self.assertEqual(r.status, 0)
        self.assertEqual(f.snapshot(), before)
        self.assertEqual(temporaries(f.path), [])
        self.assertTrue(r.err.startswith(said_first), r.err)
        self.assertEqual(r.err[len(said_first):].count(b"\n"), 1, r.err)
        for name in names:
            self.assertIn(name.encode(), r.err)
        self.assertTrue(r.out.endswith(LOAD_PCX + EXIT))
        self.assertNotIn(b"lumpix", r.out)

    def test_f_on_backup_itself_is_refused(self):
        for typed in [b"backup", b"./backup"]:
            with self.subTest(typed=typed):
                f = self.folder({"backup.pcx": pcx_bytes(W, H, picture(8), REVERSED8)})
                before = f.snapshot()
                r = run_pipe(b"F" + typed + b"\n y", f)
                self.assertEqual(len(r.dumps), 1)  # it is still shown fixed
                self.assertUnchanged(f, before, r, "backup.pcx")

    def test_f_on_another_name_of_the_backup_is_refused(self):
        f = self.folder({"backup.pcx": pcx_bytes(W, H, picture(8), REVERSED8)})
        os.symlink("backup.pcx", os.path.join(f.path, "link.pcx"))
        os.link(os.path.join(f.path, "backup.pcx"), os.path.join(f.path, "hard.pcx"))
        for name in [b"link", b"hard"]:
            with self.subTest(name=name):
                before = f.snapshot()
                r = run_pipe(b"F" + name + b"\n y", f)
                self.assertEqual(f.snapshot(), before)
                self.assertEqual(r.err.count(b"\n"), 1)

    def test_missing_templates_write_and_move_nothing(self):
        for missing in ["header.dat", "quakepal.pal"]:
            with self.subTest(missing=missing):
                f = self.folder({"a.pcx": pcx_bytes(W, H, picture(9), REVERSED8),
                                 "backup.pcx": b"older"})
                os.remove(os.path.join(f.path, missing))
                before = f.snapshot()
                r = run_pipe(b"Fa\n y", f)
                # A missing palette is also said as the screen is entered.
                first = (b"lumpix: quakepal.pal: no such file (run lumpix init to make it)\n"
                         if missing == "quakepal.pal" else b"")
                self.assertUnchanged(f, before, r, missing, said_first=first)


if __name__ == "__main__":
    unittest.main()
