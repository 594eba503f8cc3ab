// The palette fix: each colour of the loaded palette replaced by the nearest
// colour of the reference palette, and the screen rewritten to match.
#pragma once
#include <cstdint>

namespace colour {

// Reference colours 1 to match_limit - 1 are the candidates: 256, or 224 to
// keep off the Full Brights.
extern std::int16_t match_limit;

void build_remap_table();
void fix_palette();

} // namespace colour
