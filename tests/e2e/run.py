"""Runs one e2e module as CTest wants it: status 0 when its tests passed, 77
(CTest's SKIP_RETURN_CODE) when every one of them was skipped, as where there
is no tmux, no Xvfb or no root, so that such a suite shows as skipped, never
as passed; 1 when any failed."""

import signal
import sys
import unittest

SKIPPED = 77


class Result(unittest.TextTestResult):
    """Also knows whether anything at all ran and passed."""

    passed = 0

    def addSuccess(self, test):
        self.passed += 1
        super().addSuccess(test)

    def addSubTest(self, test, subtest, err):
        if err is None:
            self.passed += 1
        super().addSubTest(test, subtest, err)


def main(name):
    # Started as a shell's background job, Python and so lumpix would begin
    # with SIGINT and SIGQUIT ignored, which lumpix keeps ignored: the tests
    # that send them want lumpix to start with them at their defaults, as a
    # command typed at a shell does.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(resultclass=Result, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return SKIPPED if result.skipped and not result.passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
