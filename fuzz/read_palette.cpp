// read_any_palette on any bytes: no crash, no undefined behaviour, and what it
// answers holds together: a refusal, or at most 256 colours with black past
// them, the levels of a form other than raw 8-bit ones. The first byte says
// how the file is named and told: bit 0 named .act, bits 1-2 --levels.
#include "formats/palette.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int told[] = {0, 6, 8, 0};
    const std::string name = data[0] & 1 ? "x.act" : "x.pal";
    formats::in_stream s;
    formats::open_memory(s, data + 1, size - 1);
    formats::any_palette p;
    formats::read_any_palette(s, name, told[(data[0] >> 1) & 3], p);
    if (!p.refusal.empty()) return 0;
    if (p.colours < 0 || p.colours > 256) std::abort();
    for (int k = 3 * p.colours; k < 768; ++k)
        if (p.levels[k] != 0) std::abort();
    if (p.form != formats::palette_form::raw && !p.eight_bit) std::abort();
    if (!p.eight_bit && formats::has_8bit_levels(p.levels)) std::abort();
    return 0;
}
