"""Faults while lumpix writes: a folder that can't be written, a full disk, a
read-only target, a backup.pcx that is a folder, and signals in the middle of
a write. Whatever goes wrong, the old pictures survive byte for byte, no target
is left half-written, no temporary file is left, and one line on standard error
says what failed. Signals at the prompts and key waits give the terminal back."""

import fcntl
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import PATIENCE
from harness import (BIG, EXIT, FATAL_SIGNALS, GAME8, LOAD_PCX, NOBODY, REVERSED8,
                     SAVE_LMP, FolderTest, PipeSession, Pty, as_nobody, changed, chattr,
                     full_tmpfs, go_on, ignoring, limited_files, lmp_bytes, mount, PPM_SIZE,
                     pcx_bytes, raw_pcx, read, run_pipe_with, snapshot, temporaries, wait_for,
                     wait_for_temporary)
from faults import preloaded, shim_failing_rename
from window import WindowTest
from running import finished, start


def pictures(backup=True):
    """Sources big enough to overflow a small disk, and the old files the commands would replace."""
    files = {
        "src.pcx": pcx_bytes(320, 200, BIG, GAME8),
        "src.lmp": lmp_bytes(320, 200, BIG),
        "old.lmp": lmp_bytes(3, 1, b"\x01\x02\x03"),
        "old.pcx": pcx_bytes(3, 1, b"\x01\x02\x03", GAME8),
        "a.pcx": pcx_bytes(320, 200, BIG, REVERSED8),  # painted with another palette: F changes it
    }
    if backup:
        files["backup.pcx"] = pcx_bytes(2, 1, b"\x07\x08", GAME8)
    return files


# Each command that writes: what it is, its keys, the file it writes, whether
# that file is there before, and whether an old backup.pcx is.
COMMANDS = [
    ("P over an old .lmp", b"Psrc old\n y", "old.lmp", True, True),
    ("P to a new .lmp", b"Psrc new\n y", "new.lmp", False, True),
    ("L over an old .pcx", b"Lsrc old\n y", "old.pcx", True, True),
    ("L to a new .pcx", b"Lsrc new\n y", "new.pcx", False, True),
    ("F", b"Fa\n y", "a.pcx", True, True),
    ("F with no backup yet", b"Fa\n y", "a.pcx", True, False),
]


def is_f(command):
    return command[1].startswith(b"F")


def replaces(command):
    return command[3]


def every(command):
    return True


class FaultTest(FolderTest):
    def assert_nothing_lost(self, path, before, run, target, reason, left=0):
        """The run failed to write target, and said so in one line, changing
        nothing; left is how many (empty) temporary files could not be removed."""
        self.assertEqual(run.status, 0, run.err)
        after = snapshot(path)
        for name in temporaries(path):
            self.assertEqual(after.pop(name), b"")
            self.assertIn(name.encode(), run.err)  # the line names what it left
        self.assertEqual(changed(before, after), [], run.err)
        self.assertEqual(len(temporaries(path)), left)
        self.assertEqual(run.err.count(b"\n"), 1, run.err)
        self.assertTrue(run.err.startswith(b"lumpix: "), run.err)
        self.assertIn(target.encode(), run.err)
        self.assertIn(reason.encode(), run.err)
        self.assertNotIn(b"lumpix", run.out)  # standard output stays the program's own texts
        self.assertTrue(run.out.endswith(EXIT), run.out[-100:])


class WritesThatFail(FaultTest):
    """Each way a write can fail, for each command it can fail for: nothing changes."""

    def read_only_folder(self, f, target):
        # Root writes through permissions; a read-only mount stops it too.
        if os.geteuid() != 0:
            os.chmod(f.path, 0o555)
            self.addCleanup(os.chmod, f.path, 0o755)
            return None
        if not (mount("--bind", f.path, f.path) and mount("-o", "remount,ro,bind", f.path)):
            subprocess.run(["umount", f.path], capture_output=True)
            self.skipTest("a read-only bind mount is not possible here")
        self.addCleanup(subprocess.run, ["umount", f.path])
        return None

    def full_disk(self, f, target):
        return full_tmpfs(self, "512k", {n: d for n, d in snapshot(f.path).items()
                                         if isinstance(d, bytes)})

    def with_mode(self, name, mode):
        return lambda f, target: os.chmod(os.path.join(f.path, name or target), mode)

    def a_folder(self, name):
        def make(f, target):
            path = os.path.join(f.path, name or target)
            if os.path.exists(path):
                os.remove(path)
            os.mkdir(path)
            open(os.path.join(path, "inside"), "wb").close()
        return make

    def foreign_backup(self, f, target):
        if os.geteuid() != 0:
            self.skipTest("only root can give a file to another user")
        # Not the user's running lumpix, nor the picture's owner's.
        os.chown(os.path.join(f.path, "backup.pcx"), NOBODY - 1, NOBODY - 1)

    def spoilers(self):
        """(what, prepare(folder, target) -> the folder to run in or None,
        the reason said, which commands, preexec_fn, temporaries left)."""
        root = os.geteuid() == 0
        return [
            ("a folder that cannot be written", self.read_only_folder,
             "Read-only file system" if root else "Permission denied", every, None, 0),
            ("an immutable folder", lambda f, t: chattr(self, "+i", f.path),
             "Operation not permitted", every, None, 0),
            # Files may grow to 4 KiB: every picture written here is bigger.
            ("a file size limit", None, "File too large", every, limited_files(4096), 0),
            ("a file size limit, SIGXFSZ not ignored", None, "File too large", every,
             limited_files(4096, ignore_signal=False), 0),
            ("a full disk", self.full_disk, "No space left on device", every, None, 0),
            # Even for root, whom access(2) lets write anything: the user has said
            # the file is not to be written, and lumpix replaces files by renaming.
            ("a read-only target", self.with_mode(None, 0o444), "Permission denied", replaces,
             None, 0),
            ("a target that is a folder", self.a_folder(None), "Is a directory",
             lambda c: not is_f(c), None, 0),
            ("a backup that is a folder", self.a_folder("backup.pcx"), "Is a directory",
             lambda c: is_f(c) and c[4], None, 0),
            ("a read-only backup", self.with_mode("backup.pcx", 0o444), "Permission denied",
             lambda c: is_f(c) and c[4], None, 0),
            ("a backup of another user", self.foreign_backup, "belongs to another user",
             lambda c: is_f(c) and c[4], None, 0),
            # Files can be made there, but not removed or renamed: a file replaced
            # needs its temporary renamed, which leaves that (empty) behind.
            ("an append-only folder", lambda f, t: chattr(self, "+a", f.path),
             "Operation not permitted", replaces, None, 1),
        ]

    def test_every_command_against_every_fault(self):
        for what, prepare, reason, applies, preexec_fn, left in self.spoilers():
            for command in filter(applies, COMMANDS):
                name, keys, target, _, backup = command
                with self.subTest(fault=what, command=name):
                    f = self.folder(pictures(backup))
                    path = (prepare(f, target) if prepare else None) or f.path
                    before = snapshot(path)
                    run = run_pipe_with(keys, path, preexec_fn)
                    self.assert_nothing_lost(path, before, run, target, reason, left)

    def test_a_new_picture_in_an_append_only_folder_leaves_no_name_behind(self):
        # Written without a name and given its own at the end: nothing to remove.
        for name, keys, target, _, backup in [c for c in COMMANDS if not replaces(c)]:
            with self.subTest(command=name):
                f = self.folder(pictures(backup))
                chattr(self, "+a", f.path)
                run = run_pipe_with(keys, f)
                self.assertEqual((run.status, run.err), (0, b""))
                self.assertGreater(len(f.get(target)), 128)
                self.assertEqual(temporaries(f.path), [])

    def test_an_unprivileged_user_is_held_to_the_same(self):
        # What the system would let a user do anyway in their own folder, that
        # lumpix must not: replace a read-only file, or someone else's backup.
        user = Rights.runner(self, "nobody")
        for what, prepare, reason, applies, preexec_fn, left in self.spoilers():
            if what not in ("a read-only target", "a read-only backup", "a backup of another user",
                            "a file size limit, SIGXFSZ not ignored"):
                continue
            for command in filter(applies, COMMANDS):
                name, keys, target, _, backup = command
                with self.subTest(fault=what, command=name):
                    f = self.folder(pictures(backup))
                    give_to_nobody(f.path)
                    if prepare:
                        prepare(f, target)
                    before = snapshot(f.path)
                    run = run_pipe_with(keys, f, preexec_fn, user=user)
                    self.assert_nothing_lost(f.path, before, run, target, reason, left)

    def test_the_new_picture_cannot_take_the_old_ones_place(self):
        # The new file can't take a.pcx's name, or the old picture can't then
        # take backup.pcx's: the old backup and the old picture stay.
        # (what fails, whether names can be exchanged, what is said)
        cases = [("a.pcx", True, "Input/output error; the old picture is unchanged"),
                 ("a.pcx", False, "Input/output error; the old picture is unchanged"),
                 ("backup.pcx", True,
                  "cannot move a.pcx to backup.pcx: Input/output error; a.pcx is unchanged")]
        for failing, exchange, reason in cases:
            for backup in [True, False]:
                with self.subTest(failing=failing, exchange=exchange, backup=backup):
                    f = self.folder(pictures(backup))
                    before = snapshot(f.path)
                    env = dict(shim_failing_rename(self), LUMPIX_FAIL_RENAME=failing)
                    if not exchange:
                        env["LUMPIX_NO_EXCHANGE"] = "1"
                    run = run_pipe_with(b"Fa\n y", f, env=env)
                    self.assert_nothing_lost(f.path, before, run, "a.pcx", reason)

    def test_a_folder_that_is_not_there(self):
        for keys, target in [(b"Lsrc\nno/out\n y", b"no/out.pcx"), (b"Psrc\nno/out\n y", b"no/out.lmp")]:
            with self.subTest(target=target):
                f = self.folder(pictures())
                run = run_pipe_with(keys, f)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.err.count(b"\n"), 1)
                self.assertIn(target, run.err)
                self.assertTrue(run.out.endswith(EXIT))
                self.assertNotIn(b"lumpix", run.out)


def give_to_nobody(path):
    """The folder and what is in it become the unprivileged user's."""
    os.chown(path, NOBODY, NOBODY)
    for n in os.listdir(path):
        os.chown(os.path.join(path, n), NOBODY, NOBODY)


class Rights(FaultTest):
    """What a replaced file may do: never more than the old one, and never as root."""

    def owner(self, path):
        st = os.stat(path)
        return st.st_mode & 0o7777, st.st_uid, st.st_gid

    def runner(self, who):
        if who == "root":
            if os.geteuid() != 0:
                self.skipTest("not root")
            return None
        user = as_nobody()
        if not user or finished(["--version"], user=user, capture_output=True).returncode != 0:
            self.skipTest("lumpix can't be run as an unprivileged user here")
        return user

    # (who runs lumpix, the old file's owner, its mode, the owner and mode the new one has)
    CASES = [
        # Root working in a user's folder over a set-user-ID file the user made:
        # the user's own file again, without the bits.
        ("root", NOBODY, 0o6755, NOBODY, 0o755),
        ("root", NOBODY, 0o2644, NOBODY, 0o644),
        ("root", NOBODY, 0o1666, NOBODY, 0o666),
        # A user replacing root's file that everyone may write: the user's own now.
        ("nobody", 0, 0o6777, NOBODY, 0o777),
    ]

    def test_a_replaced_file_keeps_no_special_bits_and_is_nobody_elses(self):
        for who, owner, mode, new_owner, new_mode in self.CASES:
            for name, keys, target, old, _ in filter(replaces, COMMANDS):
                with self.subTest(who=who, mode=oct(mode), command=name):
                    user = self.runner(who)
                    f = self.folder(pictures())
                    give_to_nobody(f.path)
                    path = os.path.join(f.path, target)
                    os.chown(path, owner, owner)
                    os.chmod(path, mode)
                    before = read(path)
                    run = run_pipe_with(keys, f, user=user)
                    self.assertEqual((run.status, run.err), (0, b""))
                    self.assertNotEqual(read(path), before)
                    self.assertEqual(self.owner(path), (new_mode, new_owner, new_owner))
                    self.assertEqual(temporaries(f.path), [])

    def test_a_new_file_has_the_mode_the_umask_gives(self):
        for umask, mode in [(0o022, 0o644), (0o077, 0o600), (0o002, 0o664)]:
            with self.subTest(umask=oct(umask)):
                f = self.folder(pictures())
                run = run_pipe_with(b"Psrc new\n y", f, preexec_fn=lambda: os.umask(umask))
                self.assertEqual(run.status, 0, run.err)
                self.assertEqual(os.stat(os.path.join(f.path, "new.lmp")).st_mode & 0o7777, mode)


def huge_pcx():
    """A header declaring 8192 x 8192, the largest picture kept, over a short
    file: P then writes a .lmp of 64 MiB."""
    return raw_pcx(8191, 8191, b"\xff\x07", palette=None)


class SignalsDuringAWrite(FolderTest):
    def start_writing(self, f, old, preexec_fn=None):
        f.put("huge.pcx", huge_pcx())
        if old is not None:
            f.put("big.lmp", old)
        p = start((), f, preexec_fn=preexec_fn, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                  stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        p.stdin.write(b"Phuge big\n ")
        p.stdin.flush()
        self.stop_while_p_writes(f.path, p)
        return p

    def stop_while_p_writes(self, path, p):
        if not wait_for_temporary(path, p):
            self.fail("no temporary file grew while P wrote")

    def assert_stopped(self, f, p, sig, before, old):
        err = p.communicate(timeout=PATIENCE)[1]
        self.assertEqual(p.returncode, -sig, err)
        want = dict(before, **{"huge.pcx": huge_pcx()}, **({"big.lmp": old} if old else {}))
        self.assertEqual(changed(want, f.snapshot()), [])
        self.assertEqual(temporaries(f.path), [])
        self.assertEqual(err, b"lumpix: stopped by a signal: big.lmp was not written\n")

    def test_every_fatal_signal_while_p_writes(self):
        cases = [(sig, None) for sig in FATAL_SIGNALS]
        cases += [(sig, lmp_bytes(2, 2, b"\x01\x02\x03\x04")) for sig in FATAL_SIGNALS[:2]]
        for sig, old in cases:
            with self.subTest(sig=sig, old=old is not None):
                f = self.folder()
                before = f.snapshot()
                p = self.start_writing(f, old)
                p.send_signal(sig)  # pending once kill() returns
                go_on(p)
                self.assert_stopped(f, p, sig, before, old)

    def test_signals_ignored_at_start_stay_ignored(self):
        f = self.folder()
        p = self.start_writing(f, None, ignoring(signal.SIGINT, signal.SIGHUP))
        for sig in [signal.SIGINT, signal.SIGHUP]:
            p.send_signal(sig)
        go_on(p)
        # as nohup asked: the write goes on to its end, and the run too
        wait_for(lambda: f.exists("big.lmp") or p.poll() is not None, 20, "the write")
        self.assertIsNone(p.poll())  # at the exit question now
        err = p.communicate(timeout=PATIENCE)[1]
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertEqual(os.path.getsize(os.path.join(f.path, "big.lmp")), 8 + 8192 * 8192)
        self.assertEqual(temporaries(f.path), [])

    def test_ctrl_c_on_the_terminal_while_p_writes(self):
        f = self.folder({"huge.pcx": huge_pcx()})
        p = Pty(f, controlling=True)
        self.addCleanup(p.close)
        p.expect(b"Fix palette on a .pcx")
        p.send(b"P")
        p.expect(LOAD_PCX.replace(b"\n", b"\r\n"))
        p.send(b"huge big\r")
        p.send(b" ")
        self.stop_while_p_writes(f.path, p.proc)
        p.send(b"\x03")
        go_on(p.proc, signal.SIGINT)
        self.assertEqual(p.wait(), -signal.SIGINT)
        self.assertEqual(p.modes_now(), p.modes_before)
        self.assertEqual(sorted(os.listdir(f.path)), ["header.dat", "huge.pcx", "quakepal.pal"])
        self.assertEqual(p.err.count(b"\n"), 1, p.err)
        self.assertIn(b"big.lmp", p.err)


class SignalsAtAPromptOrKeyWait(FolderTest):
    """The menu and the load prompt are the terminal tests' part; these are
    the other places the program waits."""

    ALT_SCREEN_ON, ALT_SCREEN_OFF = b"\x1b[?1049h", b"\x1b[?1049l"
    # (where, the display, keys, what shows when it waits, how it is stopped)
    WAITS = [
        ("the exit question", "none", [b"V", b"none\r"], EXIT, ["SIGTERM", "SIGHUP", "Ctrl+C"]),
        ("the key after E's message", "none", [b"E"], b"enabled.", ["SIGTERM", "SIGHUP", "Ctrl+C"]),
        ("the save prompt", "none", [b"P", b"pic\r"], SAVE_LMP.replace(b"\n", b"\r\n"),
         ["SIGTERM", "SIGHUP", "Ctrl+C"]),
        ("the picture in the terminal", "terminal", [b"R", b"pic\r"], ALT_SCREEN_ON,
         ["Ctrl+C"] + [signal.Signals(s).name if s < signal.SIGRTMIN else s
                       for s in FATAL_SIGNALS]),
    ]

    def test_signals_give_the_terminal_back_and_end_the_program_by_themselves(self):
        for where, display, keys, shown, hows in self.WAITS:
            for how in hows:
                with self.subTest(where=where, how=how):
                    f = self.folder({"pic.pcx": pcx_bytes(2, 2, b"\x01\x02\x03\x04", GAME8)})
                    before = f.snapshot()
                    p = Pty(f, controlling=True, env={"LUMPIX_DISPLAY": display})
                    p.expect(b"Fix palette on a .pcx")
                    for k in keys:
                        p.send(k)
                    p.expect(shown)
                    p.idle()
                    sig = signal.SIGINT if how == "Ctrl+C" else getattr(signal, str(how), how)
                    if how == "Ctrl+C":
                        p.send(b"\x03")
                    else:
                        p.kill(sig)
                    self.assertEqual(p.wait(), -sig)
                    self.assertEqual(p.modes_now(), p.modes_before)
                    self.assertEqual(changed(before, f.snapshot()), [])
                    if shown == self.ALT_SCREEN_ON:
                        self.assertGreater(p.out.rfind(self.ALT_SCREEN_OFF), p.out.rfind(shown))
                        self.assertTrue(p.out.endswith(b"\x1b[?25h" + self.ALT_SCREEN_OFF))
                    p.close()


class ChangedWhileShown(FolderTest):
    """F reads a picture, shows it and waits for a key: if meanwhile the
    picture is another file, or was written again, F changes nothing."""

    def test_f_never_backs_up_what_it_did_not_read(self):
        def another_f(f):
            other = PipeSession(f)
            self.addCleanup(other.close)
            other.send(b"Fa\n")
            other.wait_dumps(1)
            return other

        def replaced(f):
            f.put("new.pcx", pcx_bytes(2, 2, b"\x01\x02\x03\x04", GAME8))
            os.replace(os.path.join(f.path, "new.pcx"), os.path.join(f.path, "a.pcx"))

        def rewritten(f):
            with open(os.path.join(f.path, "a.pcx"), "r+b") as out:
                out.seek(200)
                out.write(b"\x07")
            os.utime(os.path.join(f.path, "a.pcx"), (1, 1))

        for what, meanwhile in [("a second F run", another_f), ("a file put in its place", replaced),
                                ("the file written again", rewritten)]:
            with self.subTest(what):
                original = pcx_bytes(320, 200, BIG, REVERSED8)
                f = self.folder({"a.pcx": original, "backup.pcx": b"the one backup"})
                first = PipeSession(f)
                self.addCleanup(first.close)
                first.send(b"Fa\n")
                first.wait_dumps(1)
                other = meanwhile(f)
                if other:  # the second run read the same picture and fixes it first
                    other.send(b" y")
                    self.assertEqual(other.finish().err, b"")
                    self.assertEqual(f.get("backup.pcx"), original)
                before = f.snapshot()
                first.send(b" y")
                r = first.finish()
                self.assertEqual(r.status, 0)
                self.assertEqual(r.err, b"lumpix: cannot write a.pcx: it changed since it was read\n")
                self.assertEqual(f.snapshot(), before)
                self.assertEqual(temporaries(f.path), [])


class Links(FolderTest):
    """Names that stand for something else: a screen dump that is a link to
    another file, a picture that is a link to a terminal."""

    def test_a_dump_never_writes_through_a_link_and_is_whole_or_not_there(self):
        f = self.folder({"pic.lmp": lmp_bytes(2, 2, b"\x01\x02\x03\x04")})
        dumps = tempfile.mkdtemp(prefix="lumpix-dump-")
        self.addCleanup(shutil.rmtree, dumps, True)
        victim = os.path.join(f.path, "victim")
        f.put("victim", b"keep me")
        os.symlink(victim, os.path.join(dumps, "screen-0001.ppm"))
        r = run_pipe_with(b"Vpic\n y", f, env={"LUMPIX_DUMP_DIR": dumps})
        self.assertEqual((r.status, r.err), (0, b""))
        self.assertEqual(read(victim), b"keep me")
        self.assertFalse(os.path.islink(os.path.join(dumps, "screen-0001.ppm")))
        self.assertEqual(len(read(os.path.join(dumps, "screen-0001.ppm"))), PPM_SIZE)
        # A dump that can't be written whole is not there at all.
        os.remove(os.path.join(dumps, "screen-0001.ppm"))
        r = run_pipe_with(b"Vpic\n y", f, limited_files(4096), env={"LUMPIX_DUMP_DIR": dumps})
        self.assertEqual(os.listdir(dumps), [])
        self.assertEqual(r.err, b"lumpix: cannot write %s/screen-0001.ppm: File too large\n"
                         % dumps.encode())

    def test_a_terminal_named_as_a_picture_is_refused_unopened(self):
        import pty as ptys
        master, slave = ptys.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.write(master, b"typed\n")  # input waiting there: nobody may read it
        f = self.folder()
        os.symlink(os.ttyname(slave), os.path.join(f.path, "tty.pcx"))
        # With no controlling terminal, a terminal opened could become ours.
        p = start((), f, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                  start_new_session=True)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        p.stdin.write(b"Rtty\n")
        p.stdin.flush()
        out = b""
        while not out.endswith(EXIT):
            chunk = os.read(p.stdout.fileno(), 4096)
            self.assertTrue(chunk, out)
            out += chunk
        with open("/proc/%d/stat" % p.pid) as stat:
            tty_nr = int(stat.read().rsplit(")", 1)[1].split()[4])
        self.assertEqual(tty_nr, 0, "the terminal became lumpix's")
        r_out, err = p.communicate(b"y", timeout=PATIENCE)
        self.assertEqual((p.returncode, err), (0, b"lumpix: tty.pcx: not a regular file\n"))
        pending = fcntl.ioctl(slave, termios.FIONREAD, struct.pack("i", 0))
        self.assertEqual(struct.unpack("i", pending)[0], len(b"typed\n"))


class SignalsInTheWindow(WindowTest):
    """A signal while the picture is up in a window: the window goes, the terminal comes back."""

    def test_sigterm_sighup_and_sigint(self):
        for sig in [signal.SIGTERM, signal.SIGHUP, signal.SIGINT]:
            with self.subTest(sig=sig):
                p = self.start({"pic.lmp": lmp_bytes(2, 2, b"\x01\x02\x03\x04")})
                wid = self.view(p, "pic")
                p.kill(sig)
                self.assertEqual(p.wait(), -sig)
                self.assertFalse(self.mapped(wid), "the window is still there")
                self.assertEqual(p.modes_now(), p.modes_before)


if __name__ == "__main__":
    unittest.main()
