// No screen at all: scripts, tests and machines without a display.
#include "platform/display.h"

#include <poll.h>

namespace platform::display {

const backend none_backend = {
    "none",
    [] { return true; },
    [](const frame&, const char*) {},
    // Nothing to draw: only the time given, or standard input, is waited for.
    [](int fd, int ms) {
        if (ms < 0) return input_ready;
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, fd < 0 ? 0 : 1, ms) > 0 ? input_ready : timed_out;
    },
    [](bool, int& w, int& h) { w = h = 0; },
    [] {},
    [] {},
    [] {},
    [] {},
};

} // namespace platform::display
