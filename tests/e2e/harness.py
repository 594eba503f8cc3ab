"""Drives the built lumpix the way a user meets it: through a pipe or a
pseudo-terminal, in a folder of its own, with the screen dumped to PPM files.
The helpers live by concern (files, screens, running, faults); this module
answers all of them under one name."""

from faults import *  # noqa: F401,F403
from faults import _HOLD_SOURCE  # noqa: F401
from files import *  # noqa: F401,F403
from running import *  # noqa: F401,F403
from running import _env, _pending, _take_terminal  # noqa: F401
from screens import *  # noqa: F401,F403
