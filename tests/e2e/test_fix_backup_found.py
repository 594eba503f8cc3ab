"""fix learns whether a picture's backup NAME.bak is there from the rename
that makes it, not from a look beforehand: whatever stands under that name is
then checked as before (where names can't be exchanged, an old backup is moved
aside before the picture gets its name, and looked at first). A folder, a
read-only file or another user's file
there is never replaced and the picture stays as it was; an old backup, a
dangling link or a second name of the picture itself there is replaced with
-f (the last is the backup already) and refused without it. A file
system that can make no second name moves the picture to its backup
instead, after the same checks."""

import os
import unittest

from command_line import CommandTest, lines, pattern, run
from faults import shim_failing_rename
from harness import FOREIGN8, pcx_bytes, temporaries

# link(2) refused as on a file system without hard links (vfat).
NO_SECOND_NAMES = r"""
int link(const char* from, const char* to) {
    (void)from;
    (void)to;
    errno = EPERM;
    return -1;
}
"""

ORIGINAL = pcx_bytes(9, 5, pattern(9, 5, 4), FOREIGN8)
OLD = b"an older backup"


def make_backup(path, kind):
    """What stands under the backup's name before the fix."""
    if kind == "folder":
        os.mkdir(path)
    elif kind == "second name of the picture":
        os.link(os.path.join(os.path.dirname(path), "a.pcx"), path)
    elif kind == "dangling link":
        os.symlink("nowhere", path)
    elif kind != "nothing":
        with open(path, "wb") as f:
            f.write(OLD)
        if kind == "read-only file":
            os.chmod(path, 0o444)
        elif kind == "another user's file":
            os.chown(path, 12345, 12345)


# What stands there, -f or not: the line said (None: the fix is done).
REFUSED = "lumpix: a.pcx: can't be moved to a.pcx.bak: {}; it is unchanged"
EXISTS = "lumpix: a.pcx.bak: already exists (use -f to replace it, or --no-backup)"
CASES = [
    ("nothing", False, None),
    ("nothing", True, None),
    ("old backup", False, EXISTS),
    ("old backup", True, None),
    ("dangling link", False, EXISTS),
    ("dangling link", True, None),
    ("second name of the picture", False, EXISTS),
    ("second name of the picture", True, None),
    ("folder", False, EXISTS),
    ("folder", True, REFUSED.format("Is a directory")),
    ("read-only file", True, REFUSED.format("Permission denied")),
    ("another user's file", True, REFUSED.format("a.pcx.bak belongs to another user")),
]


class BackupFoundByItsLink(CommandTest):
    def check(self, env=None):
        for kind, force, said in CASES:
            with self.subTest(kind=kind, force=force):
                if kind == "another user's file" and os.geteuid() != 0:
                    self.skipTest("needs root to give a file to another user")
                f = self.folder({"a.pcx": ORIGINAL})
                make_backup(os.path.join(f.path, "a.pcx.bak"), kind)
                before = f.snapshot()
                p = run(["fix", "-q", *(["-f"] if force else []), "a.pcx"], f, env=env)
                self.assertEqual(temporaries(f.path), [])
                if said:
                    self.assertEqual((p.returncode, lines(p.stderr)), (1, [said]))
                    self.assertEqual(f.snapshot(), before)
                    continue
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(f.get("a.pcx.bak"), ORIGINAL)
                self.assertNotEqual(f.get("a.pcx"), ORIGINAL)
                self.assertEqual(f.names(), ["a.pcx", "a.pcx.bak", "header.dat", "quakepal.pal"])

    def test_what_stands_at_the_backup_is_checked_when_the_link_finds_it(self):
        self.check()

    # With LUMPIX_NO_EXCHANGE names can't be exchanged, as on a file system
    # without RENAME_EXCHANGE: the new file is then renamed over the picture.
    def test_without_exchanged_names_the_same_checks_come_first(self):
        self.check(dict(shim_failing_rename(self), LUMPIX_NO_EXCHANGE="1"))

    def test_without_second_names_the_same_checks_come_before_the_move(self):
        self.check(dict(shim_failing_rename(self, NO_SECOND_NAMES), LUMPIX_NO_EXCHANGE="1"))


if __name__ == "__main__":
    unittest.main()
