// How the palette's digital-to-analogue converter shows a level: it keeps six
// bits, and the monitor's full range is reached by repeating the top two bits
// below them. Everything that shows, compares or makes a 6-bit palette as the
// screen would show it widens by this one rule.
#pragma once
#include <cstdint>

namespace platform::dac {

// A 6-bit level (bits above the sixth ignored) as an 8-bit one, 63 to 255.
constexpr std::uint8_t shown(std::uint8_t level) {
    const int six = level & 63;
    return static_cast<std::uint8_t>(six << 2 | six >> 4);
}

} // namespace platform::dac
