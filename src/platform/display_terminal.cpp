// Built without SDL2: there is no terminal to open.
#include "platform/display.h"

namespace platform::display {

const backend terminal_backend = {
    "terminal", [] { return false; }, [](const std::uint8_t*, const char*) {},
    [](int) { return input_ready; }, [] {}, [] {},
};

} // namespace platform::display
