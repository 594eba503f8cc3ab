"""The menu on a pseudo-terminal: raw keys, echoed names, the terminal given back."""

import fcntl
import os
import select
import signal
import struct
import termios
import time
import unittest

from harness import PATIENCE
from harness import (EXIT, LOAD_LMP, LOAD_PCX, MENU, NO_BRIGHTS, SAVE_LMP, SAVE_PCX, FolderTest,
                     Pty, expected_screen, game_palette, lmp_bytes, palette_8bit, pcx_bytes,
                     screen_of, wait_for)
from running import start

PIXELS = bytes((x * 5 + y * 11) % 256 for y in range(4) for x in range(6))
CLEAR = b"\x1b[H\x1b[2J"


def on_terminal(text):
    """A text as it reaches the terminal: each line feed after a carriage return."""
    return text.replace(b"\n", b"\r\n")


T_MENU, T_LOAD_LMP, T_LOAD_PCX, T_SAVE_PCX, T_NO_BRIGHTS, T_EXIT = map(
    on_terminal, [MENU, LOAD_LMP, LOAD_PCX, SAVE_PCX, NO_BRIGHTS, EXIT])


class TerminalTest(FolderTest):
    def start(self, controlling=False):
        f = self.folder({"pic.lmp": lmp_bytes(6, 4, PIXELS),
                         "pic.pcx": pcx_bytes(6, 4, PIXELS, palette_8bit(game_palette()))})
        p = Pty(f, controlling=controlling)
        self.addCleanup(lambda: p.proc.stderr.close())
        self.addCleanup(p.close)
        p.expect(T_MENU)
        p.idle()  # the menu's key awaited: the terminal is raw by now
        return p, f

    def shown(self, p, n):
        wait_for(lambda: len(os.listdir(p.dump_dir)) >= n or p.proc.poll() is not None,
                 what="screen %d" % n)
        p.idle()

    def count(self, p, text, n, timeout=PATIENCE):
        end = time.time() + timeout
        while p.out.count(text) < n:
            if time.time() > end:
                raise AssertionError("did not see %r %d times in %r" % (text, n, p.out[-300:]))
            p._pump(0.05)

    def still_waiting(self, p):
        """Whether lumpix, having read every key typed, waits for another."""
        p.idle()
        return p.proc.poll() is None

    def pending_input(self, p):
        n = fcntl.ioctl(p.slave, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", n)[0]

    def view_to_exit_question(self, p):
        """V on pic: the picture is up and its key awaited."""
        p.send(b"V")
        p.expect(T_LOAD_LMP)
        p.send(b"pic\r")
        self.shown(p, 1)


class RawKeysAndEchoedNames(TerminalTest):
    def test_the_menu_key_is_not_echoed_the_name_is(self):
        p, _ = self.start()
        p.send(b"V")
        p.expect(T_LOAD_LMP)
        after_menu = p.out[p.out.index(T_MENU) + len(T_MENU):]
        self.assertFalse(after_menu.startswith(b"V"))
        p.send(b"pic\r")
        self.shown(p, 1)
        self.assertIn(T_LOAD_LMP + b"pic\r\n", p.out)
        p.send(b" ")
        p.expect(T_EXIT)
        p.idle()  # the answer awaited: the terminal is raw by now
        p.send(b"y")
        self.assertEqual(p.wait(), 0)
        self.assertTrue(p.out.endswith(T_EXIT), p.out[-40:])  # the answer isn't echoed
        self.assertEqual(p.dumps()[0], expected_screen(screen_of(6, 4, PIXELS), game_palette()))

    def test_the_text_screen_comes_back_cleared(self):
        p, _ = self.start()
        self.view_to_exit_question(p)
        p.send(b" ")
        p.expect(T_EXIT)
        self.assertIn(CLEAR + T_EXIT, p.out)
        p.idle()  # raw by now: the n isn't echoed between the two
        p.send(b"n")
        self.count(p, T_MENU, 2)
        self.assertIn(T_EXIT + T_MENU, p.out)

    def test_the_terminals_line_editing_works_at_the_name_prompt(self):
        p, _ = self.start()
        p.send(b"V")
        p.expect(T_LOAD_LMP)
        p.send(b"pxy\x7f\x7fic\r")
        self.shown(p, 1)
        self.assertEqual(len(p.dumps()), 1)

    def test_two_names_on_one_typed_line(self):
        p, f = self.start()
        p.send(b"L")
        p.expect(T_LOAD_LMP)
        p.send(b"pic out\r")
        self.shown(p, 1)
        self.assertIn(T_SAVE_PCX, p.out)
        self.assertTrue(f.exists("out.pcx"))

    def test_texts_without_a_line_break_show_while_a_key_is_awaited(self):
        p, _ = self.start()
        p.send(b"B")
        p.expect(T_NO_BRIGHTS)  # visible before any further key
        self.assertTrue(self.still_waiting(p))
        p.send(b"x")
        p.expect(T_LOAD_PCX)
        p.send(b"nothere\r")
        p.expect(T_EXIT)
        self.assertTrue(self.still_waiting(p))
        p.send(b"y")
        self.assertEqual(p.wait(), 0)


class TypedAhead(TerminalTest):
    """Keys typed faster than the program reads them, all in one go."""

    def test_a_name_and_its_enter_typed_with_the_menu_key(self):
        p, _ = self.start()
        p.send(b"Vpic\r")
        self.shown(p, 1)
        self.assertEqual(len(p.dumps()), 1)

    def test_a_whole_command_typed_ahead(self):
        p, f = self.start()
        p.send(b"Lpic out\r nRout\r y")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(len(p.dumps()), 2)
        self.assertEqual(p.dumps()[0], p.dumps()[1])
        self.assertTrue(f.exists("out.pcx"))

    def test_a_cursor_key_typed_ahead_after_the_name(self):
        p, _ = self.start()
        p.send(b"Vpic\r\x1b[A")  # 0 ends the picture, 72 answers the question
        self.assertEqual(p.wait(), 0)
        self.assertEqual(len(p.dumps()), 1)


class PipeWithAScreen(FolderTest):
    """Keys from a pipe that stays open, the picture on a display that waits on
    standard input itself: keys already read in must not be waited for."""

    def test_keys_read_with_the_name_end_the_picture(self):
        import subprocess
        import pty as ptys
        f = self.folder({"pic.lmp": lmp_bytes(6, 4, PIXELS)})
        master, slave = ptys.openpty()
        self.addCleanup(os.close, master)
        dump = self.folder(with_demo_files=False)
        proc = start((), f, {"LUMPIX_DISPLAY": "terminal", "TERM": "xterm-256color",
                             "LUMPIX_DUMP_DIR": dump.path},
                     stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        proc.stdin.write(b"Vpic\n n")  # the whole command; the pipe stays open
        proc.stdin.flush()
        seen = b""
        end = time.time() + PATIENCE
        while seen.count(T_MENU) < 2 and time.time() < end:
            r, _, _ = select.select([master], [], [], 0.1)
            if r:
                seen += os.read(master, 65536)
        self.assertEqual(seen.count(T_MENU), 2, "the picture waited for a key already read")
        self.assertIsNone(proc.poll())
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=PATIENCE), 0)
        proc.stdin = None


class StoppedAndContinued(FolderTest):
    """Ctrl+Z under a shell with job control, then fg."""

    def shell(self, env=None):
        """An interactive shell on a terminal of its own; answers how to type
        to it, wait for what it shows, and read the terminal's modes."""
        import pty as ptys
        import subprocess
        from harness import _env, _take_terminal
        f = self.folder({"pic.lmp": lmp_bytes(6, 4, PIXELS)})
        master, slave = ptys.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        shell = subprocess.Popen(["/bin/sh", "-i"], stdin=slave, stdout=slave, stderr=slave,
                                 cwd=f.path, start_new_session=True, preexec_fn=_take_terminal,
                                 env=_env(dict({"PS1": "PROMPT$ ", "TERM": "xterm", "ENV": ""},
                                               **(env or {}))))
        self.addCleanup(lambda: (shell.kill(), shell.wait()))
        seen = [b""]

        def expect(text, count=1, after=None):
            """Waits for text to have shown count times (after the last `after`)."""
            end = time.time() + PATIENCE
            while seen[0][seen[0].rfind(after) if after else 0:].count(text) < count:
                self.assertLess(time.time(), end, "did not see %r in %r" % (text, seen[0][-200:]))
                r, _, _ = select.select([master], [], [], 0.05)
                if r:
                    seen[0] += os.read(master, 65536)
            return seen[0]

        return (lambda data: os.write(master, data)), expect, (lambda: termios.tcgetattr(slave))

    def modes_become(self, modes, before, want_raw):
        end = time.time() + PATIENCE
        while (modes() != before) != want_raw:
            self.assertLess(time.time(), end, "the terminal modes did not change")
            time.sleep(0.02)

    def test_the_shell_gets_its_terminal_and_fg_makes_the_key_wait_raw_again(self):
        from harness import LUMPIX
        type_, expect, modes = self.shell()
        expect(b"PROMPT$ ")
        before = modes()
        type_(b"'" + LUMPIX.encode() + b"'\n")
        expect(T_MENU)
        self.modes_become(modes, before, True)
        type_(b"\x1a")
        expect(b"PROMPT$ ", 2)
        self.assertEqual(modes(), before)  # the shell's own modes
        type_(b"fg\n")
        self.modes_become(modes, before, True)
        type_(b"V")  # no Enter: the key wait is raw again
        expect(T_LOAD_LMP)
        type_(b"pic\r")
        self.modes_become(modes, before, True)  # the picture's key awaited
        type_(b" y")
        expect(b"PROMPT$ ", 3)
        self.assertEqual(modes(), before)

    def test_the_picture_in_the_terminal_goes_with_ctrl_z_and_comes_back_with_fg(self):
        from harness import LUMPIX
        on, off, cursor = b"\x1b[?1049h", b"\x1b[?1049l", b"\x1b[?25h"
        # In 24-bit colour, as the frame is looked for below.
        type_, expect, modes = self.shell({"LUMPIX_DISPLAY": "terminal",
                                           "COLORTERM": "truecolor"})
        expect(b"PROMPT$ ")
        before = modes()
        type_(b"'" + LUMPIX.encode() + b"'\n")
        expect(T_MENU)
        type_(b"V")
        expect(T_LOAD_LMP)
        type_(b"pic\r")
        expect(on)
        self.modes_become(modes, before, True)
        type_(b"\x1a")
        seen = expect(b"PROMPT$ ", 2)
        self.assertEqual(modes(), before)
        # The shell is back on its own screen, with its cursor.
        self.assertGreater(seen.rfind(cursor + off), seen.rfind(on))
        type_(b"fg\n")
        expect(on, 2)
        seen = expect(b"\x1b[0m", after=on)  # drawn whole again
        self.assertIn(b"48;2;", seen[seen.rfind(on):])
        self.modes_become(modes, before, True)
        type_(b" ")
        expect(T_EXIT)
        type_(b"y")
        expect(b"PROMPT$ ", 3)
        self.assertEqual(modes(), before)


class KeyCodes(TerminalTest):
    # (typed at the picture's key wait, how many keys it gives)
    KEYS = [
        (b"\r", 1), (b"a", 1), (b"\x7f", 1), (b"\x08", 1), (b"\x1b", 1), (b"\t", 1),
        (b"\x1b[A", 2), (b"\x1b[B", 2), (b"\x1b[C", 2), (b"\x1b[D", 2), (b"\x1b[H", 2),
        (b"\x1b[F", 2), (b"\x1bOH", 2), (b"\x1b[5~", 2), (b"\x1b[6~", 2), (b"\x1b[2~", 2),
        (b"\x1b[3~", 2), (b"\x1bOP", 2), (b"\x1bOS", 2), (b"\x1b[15~", 2), (b"\x1b[21~", 2),
        (b"\x1b[1;5A", 2),
    ]

    def test_keys_with_and_without_a_character_code(self):
        for typed, keys in self.KEYS:
            with self.subTest(typed=typed):
                p, _ = self.start()
                self.view_to_exit_question(p)
                p.send(typed)
                p.expect(T_EXIT)
                if keys == 2:
                    # The scan code answers the exit question: it is no n, so the run ends.
                    self.assertEqual(p.wait(), 0)
                else:
                    self.assertTrue(self.still_waiting(p), "the exit question took a second key")
                    p.send(b"n")
                    self.count(p, T_MENU, 2)
                self.assertEqual(self.pending_input(p), 0)

    def test_esc_and_a_key_typed_together_are_two_keys(self):
        p, _ = self.start()
        self.view_to_exit_question(p)
        p.send(b"\x1bn")  # Esc ends the picture, n answers the question
        self.count(p, T_MENU, 2)

    def answer_exit_question(self, typed):
        """A picture viewed and ended, typed at the exit question: lumpix ends well."""
        p, _ = self.start()
        self.view_to_exit_question(p)
        p.send(b" ")
        p.expect(T_EXIT)
        p.send(typed)
        self.assertEqual(p.wait(), 0)
        return p

    def test_a_cursor_key_at_the_exit_question_ends_and_leaves_nothing_behind(self):
        for typed in [b"\x1b[A", b"\x1b[6~", b"\x1bOQ"]:
            with self.subTest(typed=typed):
                p = self.answer_exit_question(typed)
                self.assertEqual(self.pending_input(p), 0)
                self.assertEqual(p.out.count(T_MENU), 1)

    def test_enter_and_esc_at_the_exit_question_end(self):
        for typed in [b"\r", b"\x1b", b"Y"]:
            with self.subTest(typed=typed):
                self.answer_exit_question(typed)

    def test_a_cursor_key_at_the_menu_takes_the_pcx_route(self):
        p, _ = self.start()
        p.send(b"\x1b[D")  # 0, then 75 as the next key read
        p.expect(T_LOAD_PCX)
        p.send(b"pic\r")
        # The scan code is the next key: it ends the picture at once, though
        # the picture was still put on the screen for that key wait.
        p.expect(T_EXIT)
        p.send(b"N")
        self.count(p, T_MENU, 2)
        self.assertEqual(len(p.dumps()), 1)


class TerminalGivenBack(TerminalTest):
    def assert_modes_restored(self, p):
        self.assertEqual(p.modes_now(), p.modes_before)

    def test_after_a_normal_run(self):
        p, _ = self.start()
        self.view_to_exit_question(p)
        self.assertNotEqual(p.modes_now(), p.modes_before)  # raw while a key is awaited
        p.send(b" ")
        p.expect(T_EXIT)
        p.send(b"y")
        self.assertEqual(p.wait(), 0)
        self.assert_modes_restored(p)

    def test_raw_only_while_a_key_is_awaited(self):
        p, _ = self.start()
        raw = p.modes_now()
        lflag = raw[3]
        self.assertFalse(lflag & (termios.ICANON | termios.ECHO))
        self.assertTrue(lflag & termios.ISIG)  # Ctrl+C still interrupts
        p.send(b"V")
        p.expect(T_LOAD_LMP)
        self.assertEqual(p.modes_now(), p.modes_before)  # the name is typed cooked
        p.send(b"pic\r")
        self.shown(p, 1)
        self.assertEqual(p.modes_now(), raw)

    def test_after_a_signal_while_a_key_is_awaited(self):
        for sig in [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT]:
            for where in ["menu", "picture"]:
                with self.subTest(sig=sig, where=where):
                    p, _ = self.start()
                    if where == "picture":
                        self.view_to_exit_question(p)
                    self.assertNotEqual(p.modes_now(), p.modes_before)
                    p.kill(sig)
                    self.assertEqual(p.wait(), -sig)
                    self.assert_modes_restored(p)
    
    def test_ctrl_c_typed_interrupts_and_gives_the_terminal_back(self):
        for where in ["menu", "picture", "name"]:
            with self.subTest(where=where):
                p, _ = self.start(controlling=True)
                if where == "picture":
                    self.view_to_exit_question(p)
                elif where == "name":
                    p.send(b"R")
                    p.expect(T_LOAD_PCX)
                    p.idle()
                p.send(b"\x03")
                self.assertEqual(p.wait(), -signal.SIGINT)
                self.assert_modes_restored(p)

    def test_the_end_of_input_at_ps_save_prompt_writes_nothing(self):
        p, f = self.start()
        before = f.snapshot()
        p.send(b"P")
        p.expect(T_LOAD_PCX)
        p.send(b"pic\r")
        p.expect(on_terminal(SAVE_LMP))
        p.send(b"\x04")  # Ctrl+D: no name
        self.shown(p, 1)
        p.send(b" ")
        p.expect(T_EXIT)
        p.send(b"y")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(f.snapshot(), before)

    def test_at_the_end_of_input(self):
        p, _ = self.start()
        p.send(b"V")
        p.expect(T_LOAD_LMP)
        p.send(b"\x04")  # end of file at the name prompt: an empty name
        p.expect(T_EXIT)
        # The terminal goes away while the exit question waits for its key.
        os.close(p.master)
        p.master = os.open(os.devnull, os.O_RDONLY)
        self.assertEqual(p.proc.wait(timeout=PATIENCE), 0)

if __name__ == "__main__":
    unittest.main()
