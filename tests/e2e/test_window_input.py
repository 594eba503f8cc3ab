"""The window with nothing to read on standard input (view FILE </dev/null
from a desktop's launcher): the end of input is no key, the window's own
keys and its closing are."""

import subprocess

from running import PATIENCE, start
from window import WindowTest, leak_options, pattern_picture


class WithoutInput(WindowTest):
    def test_view_waits_for_the_windows_key_or_its_closing(self):
        lmp, _ = pattern_picture()
        for end in ("a key", "closing"):
            with self.subTest(end):
                f = self.folder({"pic.lmp": lmp})
                p = start(["view", "pic.lmp"], f,
                          dict(DISPLAY=self.x.display, LUMPIX_DISPLAY="window", **leak_options()),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(lambda: p.poll() is None and (p.kill(), p.communicate()))
                wid = self.window("lumpix - pic.lmp")
                # A key the window takes for itself (the marks) does not end it.
                self.key("Tab")
                self.assertTrue(self.mapped(wid))
                self.assertIsNone(p.poll(), "the window went with the end of input")
                if end == "a key":
                    self.key("space")
                else:
                    self.close_window(wid)
                out, err = p.communicate(timeout=PATIENCE)
                self.assertEqual((p.returncode, out, err), (0, b"", b""))
