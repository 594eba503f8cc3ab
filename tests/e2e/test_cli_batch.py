"""Many pictures in one command: the same files whatever the threads, the
lines in the order of the names, a failure among many with the rest done,
outputs that would clobber one another refused. The sanitizer build runs
these under ThreadSanitizer too."""

import os
import signal
import stat
import subprocess
import unittest

from command_line import CommandTest, lines, pictures, run
from harness import PATIENCE
from harness import (FOREIGN8, WRITTEN8, changed, go_on, limited_files, pcx_bytes,
                     raw_pcx, wait_for_temporary)
from png_files import RGB, png_bytes
from running import start


def many():
    """A folder's worth: every size many times over, names with blanks among them."""
    files = {}
    for k in range(12):
        for name, data in pictures().items():
            base, ext = name.rsplit(".", 1)
            files["%s %d.%s" % (base, k, ext)] = data
    return files


COMMANDS = [
    ["convert", "-t", "pcx", "-d", "out"],
    ["convert", "-t", "lmp", "--fix", "-d", "out/x"],
    ["fix", "-b"],
    ["info"],
]


class Threads(CommandTest):
    def test_one_thread_and_eight_give_the_same_files_and_lines(self):
        for args in COMMANDS:
            with self.subTest(args=args):
                runs = []
                for jobs in ["1", "8"]:
                    f = self.folder(many())
                    ext = ".lmp" if args[0] == "convert" and args[2] == "pcx" else ".pcx"
                    names = sorted(n for n in f.names() if n.endswith(ext)) + ["missing" + ext]
                    p = run(args + ["-j", jobs] + names, f)
                    runs.append((p.returncode, lines(p.stdout), lines(p.stderr), f.tree()))
                self.assertEqual(runs[0][:3], runs[1][:3])
                self.assertEqual(changed(runs[0][3], runs[1][3]), [])
                self.assertEqual(runs[0][0], 1)
                self.assertEqual(runs[0][2], ["lumpix: missing%s: No such file or directory" % ext])

    def test_true_colour_matched_alike_by_one_thread_and_eight(self):
        # Each picture of colours of its own, so that threads meet the
        # palette's shared lists being made.
        files = {}
        for k in range(24):
            w, h = 40 + k, 30
            files["photo %d.png" % k] = png_bytes(w, h, RGB, [
                v for y in range(h) for x in range(w)
                for v in ((x * 37 + y * 11 + k * 50) % 256, (x * 5 + y * 29 + k * 13) % 256,
                          (x * y + k * 7) % 256)])
        for args in [["convert", "-t", "lmp", "-d", "out"], ["convert", "--dither", "-t", "png", "-d", "out"],
                     ["fix", "-b", "--dither"]]:
            with self.subTest(args=args):
                runs = []
                for jobs in ["1", "8"]:
                    f = self.folder(files)
                    p = run(args + ["-j", jobs] + sorted(files), f)
                    runs.append((p.returncode, p.stderr, f.tree()))
                self.assertEqual(runs[0][:2], (0, b""))
                self.assertEqual(runs[1][:2], (0, b""))
                self.assertEqual(changed(runs[0][2], runs[1][2]), [])

    def test_info_lines_come_in_the_order_of_the_names(self):
        f = self.folder(many())
        names = sorted(f.names(), reverse=True)
        p = run(["info", "-j", "8"] + names, f)
        self.assertEqual(p.returncode, 1)  # header.dat is not a picture
        self.assertEqual([l.split(": ")[0] for l in lines(p.stdout)],
                         [n for n in names if n.endswith((".lmp", ".pcx"))])


class OneFailureAmongMany(CommandTest):
    """Each way one picture can fail, among others that are all done."""

    def setUp(self):
        # PCX files in the game's palette: converted without a note, so that
        # the one line is the failure's.
        self.names = ["sprite.pcx", "card.pcx", "tall.pcx", "console.pcx"]
        clean = self.folder(pictures(WRITTEN8))
        self.lumpix(["convert", "-t", "lmp", "-d", "out"] + self.names, clean)
        self.want = {n: clean.get("out/" + n[:-4] + ".lmp") for n in self.names}

    def check(self, failing, line, prepare=None, preexec_fn=None, extra=()):
        f = self.folder(pictures(WRITTEN8))
        os.makedirs(os.path.join(f.path, "out"))
        if prepare:
            prepare(f)
        before = f.tree()
        p = run(["convert", "-t", "lmp", "-d", "out", *extra] + self.names, f,
                preexec_fn=preexec_fn)
        self.assertEqual((p.returncode, p.stdout), (1, b""))
        self.assertEqual(lines(p.stderr), [line])
        after = f.tree()
        for n in self.names:
            out = "out/" + n[:-4] + ".lmp"
            self.assertTrue(after.get(out) == (before.get(out) if n == failing else self.want[n]), out)
        self.assertEqual([n for n in os.listdir(f.path + "/out") if n.startswith(".")], [])

    def test_a_missing_picture(self):
        self.check("tall.pcx", "lumpix: tall.pcx: No such file or directory",
                   lambda f: os.remove(os.path.join(f.path, "tall.pcx")))

    def test_an_output_that_exists(self):
        self.check("card.pcx", "lumpix: out/card.lmp: already exists (use -f to replace it)",
                   lambda f: f.put("out/card.lmp", b"mine"))

    def test_a_read_only_output(self):
        def read_only(f):
            f.put("out/card.lmp", b"mine")
            os.chmod(os.path.join(f.path, "out/card.lmp"), stat.S_IRUSR)
        self.check("card.pcx", "lumpix: out/card.lmp: Permission denied", read_only, extra=["-f"])

    def test_a_full_disk(self):
        # 640 x 512 pixels don't fit in 100 KB; the others do. A shell's
        # ulimit -f leaves SIGXFSZ as it is: that too is a write that fails.
        for ignored in [True, False]:
            with self.subTest(sigxfsz_ignored=ignored):
                self.check("console.pcx", "lumpix: out/console.lmp: File too large",
                           preexec_fn=limited_files(100_000, ignore_signal=ignored))

    def test_a_picture_of_a_kind_not_read(self):
        def two_planes(f):
            data = bytearray(f.get("sprite.pcx"))
            data[65] = 2
            f.put("sprite.pcx", bytes(data))
        self.check("sprite.pcx", "lumpix: sprite.pcx: a 16-bit PCX (2 planes of 8 bits), "
                   "not a kind lumpix reads: not converted", two_planes)

    def test_a_picture_too_large(self):
        self.check("tall.pcx", "lumpix: tall.pcx: a picture of 9000 x 3 is too large to convert "
                   "(the limit is 8192 x 8192)",
                   lambda f: f.put("tall.pcx", pcx_bytes(9000, 3, bytes(27000), FOREIGN8)))


class Signals(CommandTest):
    def test_a_signal_in_the_middle_of_a_batch_leaves_no_temporary(self):
        # An 8192 x 8192 picture (64 MiB as a .lmp) among small ones; the run
        # is stopped while it writes, then told to end.
        big = raw_pcx(8191, 8191, b"\xff\x07", palette=None)
        f = self.folder(dict(pictures(), **{"huge.pcx": big}))
        os.makedirs(os.path.join(f.path, "out"))
        p = start(["convert", "-t", "lmp", "-d", "out", "-j", "2", "huge.pcx", "card.pcx"], f,
                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        out = os.path.join(f.path, "out")
        if not wait_for_temporary(out, p):
            self.fail("no temporary file grew")
        p.send_signal(signal.SIGTERM)
        go_on(p)
        err = p.communicate(timeout=PATIENCE)[1]
        self.assertEqual(p.returncode, -signal.SIGTERM, err)
        self.assertIn(b"lumpix: stopped by a signal: out/huge.lmp was not written\n", err)
        self.assertEqual([n for n in os.listdir(out) if n.startswith(".")], [])
        self.assertNotIn("huge.lmp", os.listdir(out))


class Clobbering(CommandTest):
    """Outputs that would overwrite an input, or one another, are not written."""

    CASES = [
        # arguments, the one line, the files that must stay as they were
        (["convert", "-t", "lmp", "sprite.pcx", "sub/sprite.pcx", "-d", "out"],
         "lumpix: out/sprite.lmp: is also the output of sprite.pcx in this run: not written twice", []),
        (["convert", "-t", "pcx", "sprite.pcx", "-f"],
         "lumpix: sprite.pcx: would replace the picture it is made from: not written", ["sprite.pcx"]),
        (["convert", "./sprite.lmp", "sprite.lmp", "-f"],
         "lumpix: sprite.lmp: would replace the picture it is made from: not written", ["sprite.lmp"]),
        (["convert", "-t", "pcx", "-f", "sprite.lmp", "sprite.pcx", "-d", "."],
         "lumpix: ./sprite.pcx: is also a picture this run reads: not written\n"
         "lumpix: ./sprite.pcx: would replace the picture it is made from: not written",
         ["sprite.pcx"]),
        (["fix", "sprite.pcx", ".//sprite.pcx"],
         "lumpix: .//sprite.pcx: named more than once in this run: done once", []),
        (["fix", "sprite.pcx", "-o", "sprite.pcx"],
         "lumpix: sprite.pcx: would replace the picture it is made from: not written", ["sprite.pcx"]),
    ]

    def test_the_later_one_fails_and_nothing_is_clobbered(self):
        for args, line, kept in self.CASES:
            with self.subTest(args=args):
                f = self.folder(pictures(WRITTEN8))
                os.makedirs(os.path.join(f.path, "sub"))
                f.put("sub/sprite.pcx", f.get("card.pcx"))
                before = f.tree()
                p = run(args, f)
                self.assertEqual((p.returncode, lines(p.stderr)), (1, line.split("\n")))
                after = f.tree()
                self.assertEqual([n for n in kept if after[n] != before[n]], [])


if __name__ == "__main__":
    unittest.main()
