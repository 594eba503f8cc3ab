"""Faults while lumpix writes: a folder that can't be written, a full disk, a
read-only target, a backup.pcx that is a folder, and signals in the middle of
a write. Whatever goes wrong, the old pictures survive byte for byte, no target
is left half-written, no temporary file is left, and one line on standard error
says what failed. Signals at the prompts and key waits give the terminal back."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

from harness import (EXIT, LOAD_PCX, LUMPIX, SAVE_LMP, FolderTest, Pty, game_palette,
                     header_template, limited_files, lmp_bytes, pcx_bytes, run_pipe_with, widen,
                     word)
from test_window import WindowTest

GAME8 = bytes(widen(v) for v in game_palette())
FOREIGN8 = GAME8[::-1]
BIG = bytes((x * 31 + y * 17) % 256 for y in range(200) for x in range(320))


def pictures():
    """Sources big enough to overflow a small disk, and the old files the commands would replace."""
    return {
        "src.pcx": pcx_bytes(320, 200, BIG, GAME8),
        "src.lmp": lmp_bytes(320, 200, BIG),
        "old.lmp": lmp_bytes(3, 1, b"\x01\x02\x03"),
        "old.pcx": pcx_bytes(3, 1, b"\x01\x02\x03", GAME8),
        "a.pcx": pcx_bytes(320, 200, BIG, FOREIGN8),  # painted with another palette: F changes it
        "backup.pcx": pcx_bytes(2, 1, b"\x07\x08", GAME8),
    }


# Each command that writes, with the file it writes.
COMMANDS = [
    ("P over an old .lmp", b"Psrc old\n y", "old.lmp"),
    ("P to a new .lmp", b"Psrc new\n y", "new.lmp"),
    ("L over an old .pcx", b"Lsrc old\n y", "old.pcx"),
    ("F", b"Fa\n y", "a.pcx"),
]


def temporaries(path):
    return [n for n in os.listdir(path) if n.startswith(".lumpix-")]


def snapshot(path):
    out = {}
    for n in os.listdir(path):
        full = os.path.join(path, n)
        if os.path.isfile(full):
            with open(full, "rb") as f:
                out[n] = f.read()
        else:
            out[n] = sorted(os.listdir(full)) if os.path.isdir(full) else None
    return out


def changed(before, after):
    """Names whose entry differs (compared whole; a diff of pictures says nothing)."""
    return sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True).returncode == 0


class FaultTest(FolderTest):
    def assert_nothing_lost(self, path, before, run, target, reason):
        """The run failed to write target, and said so in one line, changing nothing."""
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(changed(before, snapshot(path)), [], run.err)
        self.assertEqual(temporaries(path), [])
        self.assertEqual(run.err.count(b"\n"), 1, run.err)
        self.assertTrue(run.err.startswith(b"lumpix: "), run.err)
        self.assertIn(target.encode(), run.err)
        self.assertIn(reason.encode(), run.err)
        self.assertNotIn(b"lumpix", run.out)  # standard output stays the program's own texts
        self.assertTrue(run.out.endswith(EXIT), run.out[-100:])

    def each_command(self, prepare, reason, preexec_fn=None, commands=COMMANDS):
        """Runs every command in a fresh folder that prepare(folder) spoils."""
        for what, keys, target in commands:
            with self.subTest(what):
                f = self.folder(pictures())
                path = prepare(f, target) or f.path
                before = snapshot(path)
                run = run_pipe_with(keys, path, preexec_fn)
                self.assert_nothing_lost(path, before, run, target, reason)


class WritesThatFail(FaultTest):
    def test_a_folder_that_cannot_be_written(self):
        def read_only_folder(f, target):
            # Root writes through permissions; a read-only mount stops it too.
            if os.geteuid() != 0:
                os.chmod(f.path, 0o555)
                self.addCleanup(os.chmod, f.path, 0o755)
                return None
            if not (mount("--bind", f.path, f.path)
                    and mount("-o", "remount,ro,bind", f.path)):
                subprocess.run(["umount", f.path], capture_output=True)
                self.skipTest("a read-only bind mount is not possible here")
            self.addCleanup(subprocess.run, ["umount", f.path])
            return None
        reason = "Read-only file system" if os.geteuid() == 0 else "Permission denied"
        self.each_command(read_only_folder, reason)

    def test_a_full_disk(self):
        # Files may grow to 4 KiB: every picture written here is bigger.
        self.each_command(lambda f, target: None, "File too large", limited_files(4096))

    def test_a_really_full_disk(self):
        def full_tmpfs(f, target):
            path = tempfile.mkdtemp(prefix="lumpix-full-")
            self.addCleanup(os.rmdir, path)
            if not mount("-t", "tmpfs", "-o", "size=512k", "tmpfs", path):
                self.skipTest("a small tmpfs can't be mounted here")
            self.addCleanup(subprocess.run, ["umount", path])
            for name, data in snapshot(f.path).items():
                with open(os.path.join(path, name), "wb") as out:
                    out.write(data)
            try:
                with open(os.path.join(path, "filler"), "wb", buffering=0) as out:
                    while out.write(b"\0" * 4096):
                        pass
            except OSError:
                pass  # full
            return path
        self.each_command(full_tmpfs, "No space left on device")

    def test_a_read_only_target_is_not_replaced(self):
        # Even for root, whom access(2) lets write anything: the user has said
        # the file is not to be written, and lumpix replaces files by renaming.
        def read_only_target(f, target):
            os.chmod(os.path.join(f.path, target), 0o444)
        commands = [c for c in COMMANDS if c[2] != "new.lmp"]
        self.each_command(read_only_target, "Permission denied", commands=commands)

    def test_a_backup_that_is_a_folder(self):
        def backup_folder(f, target):
            os.remove(os.path.join(f.path, "backup.pcx"))
            os.mkdir(os.path.join(f.path, "backup.pcx"))
            open(os.path.join(f.path, "backup.pcx", "inside"), "wb").close()
        self.each_command(backup_folder, "Is a directory", commands=[c for c in COMMANDS if c[0] == "F"])


def huge_pcx():
    """A header declaring 8192 x 8192, the largest picture kept, over a short
    file: P then writes a .lmp of 64 MiB."""
    h = bytearray(header_template())
    h[8:10], h[10:12], h[66:68] = word(8191), word(8191), word(8192)
    return bytes(h) + b"\xff\x07"


class SignalsDuringAWrite(FolderTest):
    def start_writing(self, f, old):
        f.put("huge.pcx", huge_pcx())
        if old is not None:
            f.put("big.lmp", old)
        p = subprocess.Popen([LUMPIX], cwd=f.path,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, env=dict(os.environ, LUMPIX_DISPLAY="none"))
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        p.stdin.write(b"Phuge big\n ")
        p.stdin.flush()
        self.wait_for_temporary(f.path, p)
        return p

    def wait_for_temporary(self, path, p, size=1 << 20):
        """Stops p once its temporary file has grown, so that a signal sent
        next arrives in the middle of the write (see go_on)."""
        end = time.time() + 20
        while time.time() < end and p.poll() is None:
            for n in temporaries(path):
                try:
                    if os.path.getsize(os.path.join(path, n)) >= size:
                        os.kill(p.pid, signal.SIGSTOP)
                        if os.path.exists(os.path.join(path, n)):
                            return
                        os.kill(p.pid, signal.SIGCONT)
                except FileNotFoundError:
                    pass
            time.sleep(0.001)
        self.fail("no temporary file grew while P wrote")

    @staticmethod
    def go_on(p):
        time.sleep(0.05)  # the signal sent is pending by now
        os.kill(p.pid, signal.SIGCONT)

    def test_sigterm_and_sigint_while_p_writes(self):
        for sig in [signal.SIGTERM, signal.SIGINT]:
            for old in [None, lmp_bytes(2, 2, b"\x01\x02\x03\x04")]:
                with self.subTest(sig=sig, old=old is not None):
                    f = self.folder()
                    before = f.snapshot()
                    p = self.start_writing(f, old)
                    p.send_signal(sig)
                    self.go_on(p)
                    err = p.communicate(timeout=20)[1]
                    p.stdin.close()
                    self.assertEqual(p.returncode, -sig)
                    want = dict(before, **{"huge.pcx": huge_pcx()}, **({"big.lmp": old} if old else {}))
                    self.assertEqual(changed(want, f.snapshot()), [])
                    self.assertEqual(temporaries(f.path), [])
                    self.assertEqual(err.count(b"\n"), 1, err)
                    self.assertIn(b"big.lmp", err)

    def test_ctrl_c_on_the_terminal_while_p_writes(self):
        f = self.folder({"huge.pcx": huge_pcx()})
        p = Pty(f, controlling=True)
        self.addCleanup(p.close)
        p.expect(b"Fix palette on a .pcx")
        p.send(b"P")
        p.expect(LOAD_PCX.replace(b"\n", b"\r\n"))
        p.send(b"huge big\r")
        p.send(b" ", pause=0)
        self.wait_for_temporary(f.path, p.proc)
        p.send(b"\x03", pause=0)
        self.go_on(p.proc)
        self.assertEqual(p.wait(), -signal.SIGINT)
        self.assertEqual(p.modes_now(), p.modes_before)
        self.assertEqual(sorted(os.listdir(f.path)), ["header.dat", "huge.pcx", "quakepal.pal"])
        self.assertEqual(p.err.count(b"\n"), 1, p.err)
        self.assertIn(b"big.lmp", p.err)


class SignalsAtAPromptOrKeyWait(FolderTest):
    """The menu, the picture and the load prompt are the terminal tests' part;
    these are the other places the program waits."""

    WAITS = [
        ("the exit question", [b"V", b"none\r"], EXIT),
        ("the key after E's message", [b"E"], b"enabled."),
        ("the save prompt", [b"P", b"pic\r"], SAVE_LMP.replace(b"\n", b"\r\n")),
    ]

    def test_sigterm_sighup_and_ctrl_c(self):
        for where, keys, shown in self.WAITS:
            for how in ["SIGTERM", "SIGHUP", "Ctrl+C"]:
                with self.subTest(where=where, how=how):
                    f = self.folder({"pic.pcx": pcx_bytes(2, 2, b"\x01\x02\x03\x04", GAME8)})
                    before = f.snapshot()
                    p = Pty(f, controlling=True)
                    p.expect(b"Fix palette on a .pcx")
                    for k in keys:
                        p.send(k)
                    p.expect(shown)
                    time.sleep(0.1)
                    sig = signal.SIGINT if how == "Ctrl+C" else getattr(signal, how)
                    if how == "Ctrl+C":
                        p.send(b"\x03", pause=0)
                    else:
                        p.kill(sig)
                    self.assertEqual(p.wait(), -sig)
                    self.assertEqual(p.modes_now(), p.modes_before)
                    self.assertEqual(changed(before, f.snapshot()), [])
                    p.close()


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
