// The one-key menu: each turn one command on one picture, then the exit question.
#pragma once
#include <cstdint>

namespace menu {

// On after E: every .pcx read later is fixed.
extern bool auto_fix;
// Reference colours 1 to match_limit - 1 are the fix's candidates: 256, or 224
// after B to keep off the Full Brights.
extern std::int16_t match_limit;

void run_menu();

} // namespace menu
