// Built without SDL2: there is no window to open.
#include "platform/display.h"

namespace platform::display {

const backend window_backend = {
    "window", [] { return false; }, [](const std::uint8_t*, const char*) {},
    [](int) { return input_ready; }, [] {}, [] {},
};

} // namespace platform::display
