"""What the system allows a run: files open at once and threads (fewer
threads, one note, every picture done), and names at the length the system
takes (a longer name is refused as it is, never cut into another file's)."""

import os
import resource
import unittest

from command_line import CommandTest, pattern, run
from harness import FOREIGN8, lmp_bytes, pcx_bytes
from running import finished

PATH_MAX = os.pathconf("/", "PC_PATH_MAX")  # the longest name with its end: 4096 on Linux


def limited(kind, value):
    """A preexec_fn: the limit (soft and hard) at value."""
    return lambda: resource.setrlimit(kind, (value, value))


def inputs(count):
    return {"p%03d.lmp" % i: lmp_bytes(4, 3, pattern(4, 3, i)) for i in range(count)}


class FewerThreads(CommandTest):
    # (what, the limit, its value, -j)
    LIMITS = [
        ("files open at once", resource.RLIMIT_NOFILE, 30, "16"),
        ("files open at once, far too few for two threads", resource.RLIMIT_NOFILE, 14, "64"),
        ("an address space too small for the threads' stacks", resource.RLIMIT_AS, 80 << 20, "64"),
    ]

    def test_a_limit_gives_fewer_threads_one_note_and_every_picture(self):
        pictures = inputs(200)
        for what, kind, value, jobs in self.LIMITS:
            with self.subTest(what):
                f = self.folder(pictures)
                if run(["--version"], f, preexec_fn=limited(kind, value)).returncode != 0:
                    self.skipTest("lumpix can't start under %s here (a sanitizer's build?)" % what)
                p = run(["convert", "-t", "pcx", "-d", "out", "-j", jobs, *sorted(pictures)], f,
                        preexec_fn=limited(kind, value))
                err = p.stderr.decode().splitlines()
                self.assertEqual(p.returncode, 0, err)
                self.assertEqual(len(err), 1, err)
                self.assertRegex(err[0], r"^lumpix: only \d+ of the %s threads asked for " % jobs)
                self.assertEqual(len(os.listdir(os.path.join(f.path, "out"))), len(pictures))


def deep_folder(base, length):
    """A folder made under base, a step at a time (each step's name short
    enough for the system), whose whole name is length characters long."""
    path, fd = base, os.open(base, os.O_RDONLY | os.O_DIRECTORY)
    while len(path) < length:
        left = length - len(path) - 1
        step = "d" * (left if left <= 200 else min(200, left - 2))
        os.mkdir(step, dir_fd=fd)
        inner = os.open(step, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        path, fd = path + "/" + step, inner
    assert len(path) == length
    return path, fd


def put(fd, name, data):
    out = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=fd)
    os.write(out, data)
    os.close(out)


def entries(fd):
    found = {}
    for name in os.listdir(fd):
        f = os.open(name, os.O_RDONLY, dir_fd=fd)
        found[name] = os.read(f, 1 << 20)
        os.close(f)
    return found


class LongNames(CommandTest):
    """Names one or two characters past what the system takes: a name cut to
    fit would be another file's, which must stay as it was."""

    longest = PATH_MAX - 1

    def test_a_name_too_long_is_refused_and_nothing_written(self):
        picture = pcx_bytes(4, 3, pattern(4, 3), FOREIGN8)
        # (what, the folder's length, the files there, the arguments given the folder,
        #  the dump folder if any, the standard input)
        cases = [
            # The picture's name fits, and a temporary's beside it; its backup's
            # (4 more) doesn't: cut, it would be the other file.
            ("fix's backup", self.longest - len("/picture-of-a-wall.pcx") - 2,
             {"picture-of-a-wall.pcx": picture, "picture-of-a-wall.pcx.b": b"someone's file"},
             lambda d: ["fix", d + "/picture-of-a-wall.pcx"], False),
            # The output under -d, cut, would be pic.p.
            ("an output under -d", self.longest - len("/pic.pcx") + 2,
             {"pic.p": b"someone's file"},
             lambda d: ["convert", "-t", "pcx", "-d", d, "pic.lmp"], False),
            # A screen dump, cut, would be screen-0001.p.
            ("a screen dump", self.longest - len("/screen-0001.ppm") + 2,
             {"screen-0001.p": b"someone's file"},
             lambda d: ["view", "pic.lmp"], True),
        ]
        for what, length, files, args, dumps in cases:
            with self.subTest(what):
                f = self.folder({"pic.lmp": lmp_bytes(4, 3, pattern(4, 3))})
                folder, fd = deep_folder(f.path, length)
                self.addCleanup(os.close, fd)
                for name, data in files.items():
                    put(fd, name, data)
                env = {"LUMPIX_DUMP_DIR": folder} if dumps else None
                p = finished(args(folder), f, env, input=b" ", capture_output=True, timeout=60)
                err = p.stderr.decode()
                self.assertEqual(entries(fd), files, err)
                self.assertEqual(err.count("\n"), 1, err)
                if not dumps:
                    self.assertEqual(p.returncode, 1, err)
                    self.assertIn("File name too long", err)
                else:
                    self.assertIn("cannot write %s/screen-0001.ppm" % folder, err)


if __name__ == "__main__":
    unittest.main()
