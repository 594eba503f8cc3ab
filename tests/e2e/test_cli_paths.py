"""Where the command line writes: an output that is an input or another
output under another spelling (a path through "..", a link to the folder, the
absolute path, a second name) is refused whatever -f says; no line ever lands
in a picture when standard error is closed; no picture is written through a
symbolic link below -d DIR."""

import os
import subprocess
import unittest

from archives import pak_bytes
from command_line import CommandTest, lines, pictures, run
from faults import preloaded
from harness import WRITTEN8, changed, lmp_bytes, pcx_bytes
from running import closing, finished

# A PAK named like a picture: the archive its own member's output would replace.
PICS_PAK = pak_bytes([("pics.lmp", lmp_bytes(2, 2, b"\x01\x02\x03\x04"))])


def spelled(folder):
    """A folder of pictures with sub/, here -> . and a second name of sprite.pcx."""
    f = folder
    os.makedirs(os.path.join(f.path, "sub"))
    os.symlink(".", os.path.join(f.path, "here"))
    os.link(os.path.join(f.path, "sprite.pcx"), os.path.join(f.path, "second.pcx"))
    # In the game's palette, so that its conversion says nothing of its own.
    f.put("solo.pcx", pcx_bytes(4, 2, bytes(range(8)), WRITTEN8))
    f.put("pics.pcx", PICS_PAK)
    f.put("deep.pak", pak_bytes([("gfx/a.lmp", lmp_bytes(2, 1, b"\x05\x06"))]))
    return f


class Aliases(CommandTest):
    """Each case: the arguments ({abs} is the folder's absolute path), the lines
    on standard error, and the files the run may write (every other stays)."""

    MADE_FROM = "lumpix: %s: would replace the picture it is made from: not written"
    ARCHIVE = "lumpix: %s: is an archive this run reads, which lumpix never writes into: not written"
    CASES = [
        (["convert", "sprite.pcx", "{abs}/sprite.pcx"], [MADE_FROM % "{abs}/sprite.pcx"], []),
        (["convert", "sprite.pcx", "sub/../sprite.pcx"], [MADE_FROM % "sub/../sprite.pcx"], []),
        (["convert", "sprite.pcx", "here/sprite.pcx"], [MADE_FROM % "here/sprite.pcx"], []),
        (["convert", "sprite.pcx", "second.pcx"], [MADE_FROM % "second.pcx"], []),
        (["convert", "-t", "pcx", "sprite.pcx", "-d", "here/sub/.."],
         [MADE_FROM % "here/sub/../sprite.pcx"], []),
        (["fix", "sprite.pcx", "-o", "{abs}/sprite.pcx"], [MADE_FROM % "{abs}/sprite.pcx"], []),
        (["fix", "sprite.pcx", "-o", "here/second.pcx"], [MADE_FROM % "here/second.pcx"], []),
        (["convert", "-t", "pcx", "sprite.lmp", "here/sprite.pcx"],
         ["lumpix: sprite.pcx: is also a picture this run reads: not written",
          MADE_FROM % "here/sprite.pcx"], []),
        (["convert", "-t", "lmp", "solo.pcx", "here/solo.pcx"],
         ["lumpix: here/solo.lmp: is also the output of solo.pcx in this run: not written twice"],
         ["solo.lmp"]),
        # Folders not made yet: the same names below the same folder that is there.
        (["convert", "-t", "pcx", "deep.pak:gfx/a.lmp", "here/deep.pak:gfx/a.lmp"],
         ["lumpix: here/gfx/a.pcx: is also the output of deep.pak:gfx/a.lmp in this run: not "
          "written twice"], ["gfx/a.pcx"]),
        (["convert", "-t", "pcx", "-d", "{abs}", "pics.pcx:pics.lmp"], [ARCHIVE % "{abs}/pics.pcx"], []),
        (["convert", "-t", "pcx", "-d", "here", "pics.pcx:pics.lmp"], [ARCHIVE % "here/pics.pcx"], []),
        (["convert", "-t", "pcx", "-d", "sub/..", "here/pics.pcx:pics.lmp"],
         [ARCHIVE % "sub/../pics.pcx"], []),
        # In place: the second name is the same picture, which is fixed once,
        # its backup the original.
        (["fix", "sprite.pcx", "{abs}/sprite.pcx"],
         ["lumpix: {abs}/sprite.pcx: named more than once in this run: done once"],
         ["sprite.pcx", "second.pcx", "sprite.pcx.bak"]),
        (["fix", "here/sprite.pcx", "sub/../sprite.pcx"],
         ["lumpix: sub/../sprite.pcx: named more than once in this run: done once"],
         ["sprite.pcx", "second.pcx", "sprite.pcx.bak"]),
    ]

    def test_each_spelling_is_refused_and_nothing_is_clobbered(self):
        for args, expected, written in self.CASES:
            for force in ([], ["-f"]):
                with self.subTest(args=args, force=force):
                    f = spelled(self.folder(pictures()))
                    original = f.get("sprite.pcx")
                    before = f.tree()
                    p = run([a.format(abs=f.path) for a in args] + force, f)
                    want = [line.format(abs=f.path) for line in expected]
                    self.assertEqual((p.returncode, lines(p.stderr)), (1, want))
                    after = f.tree()
                    self.assertEqual([n for n in changed(before, after) if n not in written], [])
                    for n in written:
                        if n.endswith(".bak"):
                            self.assertEqual(after[n], original)


# Makes the worst order certain: the input LUMPIX_SLOW_INPUT is opened (and
# fails, its line said) only once a temporary file is open, and the first
# temporary file stays open until a line has been written on descriptor 2.
LINE_WHILE_WRITING = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static int temporary_open, line_written, temporary_fd = -1;
static void wait_for(int* flag) {
    pthread_mutex_lock(&lock);
    while (!*flag) pthread_cond_wait(&changed, &lock);
    pthread_mutex_unlock(&lock);
}
static void set(int* flag) {
    pthread_mutex_lock(&lock);
    *flag = 1;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}
static int opened(const char* name, int flags, int fd) {
    if (fd < 0 || !(strstr(name, ".lumpix-") || (flags & O_TMPFILE) == O_TMPFILE)) return fd;
    if (!temporary_open) temporary_fd = fd;
    set(&temporary_open);
    return fd;
}
static void before_open(const char* name) {
    const char* slow = getenv("LUMPIX_SLOW_INPUT");
    if (slow && strcmp(name, slow) == 0) wait_for(&temporary_open);
}
#define MODE(flags) mode_t mode = 0; if (flags & (O_CREAT | O_TMPFILE)) { va_list ap; va_start(ap, flags); mode = va_arg(ap, int); va_end(ap); }
#define OPEN(fn) int fn(const char* name, int flags, ...) { MODE(flags) before_open(name); \
    return opened(name, flags, ((int (*)(const char*, int, mode_t))dlsym(RTLD_NEXT, #fn))(name, flags, mode)); }
#define OPENAT(fn) int fn(int dir, const char* name, int flags, ...) { MODE(flags) before_open(name); \
    return opened(name, flags, ((int (*)(int, const char*, int, mode_t))dlsym(RTLD_NEXT, #fn))(dir, name, flags, mode)); }
OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)
ssize_t write(int fd, const void* buf, size_t n) {
    ssize_t done = ((ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write"))(fd, buf, n);
    if (fd == 2 && n >= 8 && memcmp(buf, "lumpix: ", 8) == 0) set(&line_written);
    return done;
}
int close(int fd) {
    if (fd == temporary_fd) {
        wait_for(&line_written);
        temporary_fd = -1;
    }
    return ((int (*)(int))dlsym(RTLD_NEXT, "close"))(fd);
}
"""


class ClosedDescriptors(CommandTest):
    def test_a_line_said_with_standard_error_closed_lands_in_no_picture(self):
        f = self.folder(pictures())
        expected = run(["convert", "-t", "pcx", "card.lmp", "-d", "plain"], f)
        self.assertEqual(expected.returncode, 0, expected.stderr)
        env = dict(preloaded(self, LINE_WHILE_WRITING, ["-lpthread"]), LUMPIX_SLOW_INPUT="gone.lmp")
        os.makedirs(os.path.join(f.path, "out"))
        p = finished(["convert", "-t", "pcx", "-j", "2", "gone.lmp", "card.lmp", "-d", "out"], f, env,
                     user=closing("2>&-"), timeout=60, stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual(p.returncode, 1)
        written = f.get("out/card.pcx")
        self.assertFalse(b"lumpix: gone.lmp" in written, "the line landed in the picture")
        self.assertTrue(written == f.get("plain/card.pcx"), "the picture differs")

    def test_a_command_that_prints_into_a_closed_standard_output_fails(self):
        f = self.folder(pictures())
        f.put("pics.pak", PICS_PAK)
        for args in (["info", "sprite.lmp"], ["list", "pics.pak"], ["--help"], ["--version"],
                     ["convert", "--help"]):
            with self.subTest(args=args):
                p = finished(args, f, user=closing(">&-"), timeout=60, stdin=subprocess.DEVNULL,
                             capture_output=True)
                self.assertEqual((p.returncode, lines(p.stderr)),
                                 (1, ["lumpix: cannot write to standard output: Bad file descriptor"]))

    def test_a_command_that_prints_nothing_does_its_work_with_standard_output_closed(self):
        f = self.folder(pictures())
        self.assertEqual(run(["convert", "-t", "pcx", "card.lmp", "-d", "plain"], f).returncode, 0)
        p = finished(["convert", "-t", "pcx", "card.lmp", "-d", "out"], f, user=closing(">&- <&-"),
                     timeout=60, capture_output=True)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(f.get("out/card.pcx"), f.get("plain/card.pcx"))


LINKED_PAK = pak_bytes([(name, lmp_bytes(3, 2, bytes(range(k, k + 6))))
                        for k, name in enumerate(["top.lmp", "gfx/a.lmp", "gfx/deep/b.lmp",
                                                  "pics/c.lmp", "pics/inner/d.lmp"])])


class LinksBelowTheFolder(CommandTest):
    """-d DIR: DIR and the path to it may be links; a link below it is not followed."""

    def setUp(self):
        self.f = self.folder({"x.pak": LINKED_PAK})
        self.elsewhere = self.folder(with_demo_files=False)

    def convert(self, out):
        return run(["convert", "-t", "pcx", "x.pak:*", "x.pak:*/*", "x.pak:*/*/*", "-d", out], self.f)

    def refused(self, out, link, names):
        return ["lumpix: %s/%s: cannot write: %s is a symbolic link, which lumpix doesn't follow "
                "below -d" % (out, n, link) for n in names]

    def test_a_link_below_the_folder_fails_the_outputs_under_it_only(self):
        out = os.path.join(self.f.path, "out")
        os.makedirs(os.path.join(out, "pics"))
        os.symlink(self.elsewhere.path, os.path.join(out, "gfx"))
        os.symlink(self.elsewhere.path, os.path.join(out, "pics", "inner"))
        p = self.convert("out")
        self.assertEqual(lines(p.stderr), self.refused("out", "out/gfx", ["gfx/a.pcx", "gfx/deep/b.pcx"])
                         + self.refused("out", "out/pics/inner", ["pics/inner/d.pcx"]))
        self.assertEqual(p.returncode, 1)
        self.assertEqual(os.listdir(self.elsewhere.path), [])
        self.assertEqual(sorted(n for n in self.f.tree() if n.startswith("out/")),
                         ["out/pics/c.pcx", "out/top.pcx"])

    def test_a_link_to_a_file_or_nowhere_is_not_followed_either(self):
        out = os.path.join(self.f.path, "out")
        os.makedirs(out)
        os.symlink(os.path.join(self.elsewhere.path, "gone"), os.path.join(out, "gfx"))
        os.symlink(os.path.join(self.f.path, "x.pak"), os.path.join(out, "pics"))
        p = self.convert("out/")
        gfx, pics = self.refused("out", "out/gfx", ["gfx/a.pcx", "gfx/deep/b.pcx"]), self.refused(
            "out", "out/pics", ["pics/c.pcx", "pics/inner/d.pcx"])
        # In the order of the patterns: one level deep, then two.
        self.assertEqual(lines(p.stderr), [gfx[0], pics[0], gfx[1], pics[1]])
        self.assertEqual(os.listdir(self.elsewhere.path), [])
        self.assertEqual(self.f.get("x.pak"), LINKED_PAK)

    def test_the_folder_itself_and_the_way_to_it_may_be_links(self):
        os.symlink(self.elsewhere.path, os.path.join(self.f.path, "disk"))
        for out in ("disk", "disk/more"):
            with self.subTest(out=out):
                p = self.convert(out)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                made = [n for n in self.elsewhere.tree() if n.startswith(out[5:])]
                self.assertEqual(len(made), 5, made)


if __name__ == "__main__":
    unittest.main()
