// Palettes that colour searches are checked over: the game's in both depths,
// random ones and one with few levels, where ties between colours are common.
#pragma once
#include "fixtures.h"

#include <random>
#include <vector>

struct palette_case {
    const char* what;
    fixtures::bytes levels;
    bool six_bit;
};

inline fixtures::bytes random_levels(std::mt19937& random, int top) {
    fixtures::bytes p(768);
    for (auto& v : p) v = static_cast<std::uint8_t>(random() % static_cast<unsigned>(top + 1));
    return p;
}

// The cases every search must get right; a test adds its own after them.
inline std::vector<palette_case> common_palettes(std::mt19937& random) {
    return {
        {"the game's, 6-bit", fixtures::game_palette(), true},
        {"the game's, 8-bit", fixtures::game_palette_8bit(), false},
        {"random 6-bit", random_levels(random, 63), true},
        {"random 8-bit", random_levels(random, 255), false},
        {"few levels, many ties", random_levels(random, 3), false},
    };
}
