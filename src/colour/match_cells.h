// The matcher's cells, for match.cpp: the candidates listed for a cell of the
// colour cube, the search among them, and the table of 6-bit colours.
#pragma once
#include "colour/match.h"

#include <cstdint>

namespace colour::cells {

// The candidates of a fine cell for a colour of 8-bit channels (or, while
// another thread lists the cell, a wider set with the same nearest). room:
// six bytes, where a short list may be copied.
struct span {
    const std::uint8_t* at;
    int count;
};
span candidates_for(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t* room);

// The first of the nearest among the listed colours to levels (r, g, b) as
// compared; colour 0 when none is listed.
match search(const matcher& m, const std::uint8_t* list, int n, int r, int g, int b);

// The table's answer for a colour: known, or worked out by filling its
// coarse cell (or, while another thread fills it, by the plain search). An
// answer, once written, is the only value its place ever has but 0, so that
// a thread that reads one may use it whatever else it has seen.
std::uint8_t slow_answer(const matcher& m, std::uint32_t place, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b);
inline std::uint8_t answer(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint32_t place = m.place[0][r] | m.place[1][g] | m.place[2][b];
    const std::uint8_t known =
        std::atomic_ref<std::uint8_t>(m.table[place]).load(std::memory_order_relaxed);
    return known ? known : slow_answer(m, place, r, g, b);
}

// Readies the cells and the table (when the levels allow it) of a matcher
// whose levels and candidates are set.
void make_cells(matcher& m);

} // namespace colour::cells
