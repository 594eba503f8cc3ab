// No screen at all: scripts, tests and machines without a display.
#include "platform/display.h"

namespace platform::display {

const backend none_backend = {
    "none",
    [] { return true; },
    [](const frame&, const char*) {},
    [](int) { return input_ready; },
    [] {},
    [] {},
    [] {},
    [] {},
};

} // namespace platform::display
