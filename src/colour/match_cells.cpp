#include "colour/match_cells.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace colour::cells {

namespace {

// Two grids over the colour cube: coarse cells of the top three bits of each
// 8-bit channel, fine ones of the top five. A fine cell's candidates are
// found among its coarse cell's, which are found among all.
constexpr int coarse_bits = 3, fine_bits = 5;
constexpr std::size_t coarse_cells = 1 << 3 * coarse_bits, fine_cells = 1 << 3 * fine_bits;
constexpr std::uint64_t being_listed = 1;

int cell_of(int bits, int r, int g, int b) {
    return (r >> (8 - bits)) << 2 * bits | (g >> (8 - bits)) << bits | (b >> (8 - bits));
}

// The nearest colour to any point of a box is no farther from it than the
// colour whose farthest point is nearest; so a colour whose nearest point is
// farther than that can't be the nearest anywhere in the box. The box's
// candidates are the rest, in the order given (the order of the indices),
// ties among them included. Answers how many.
int list_box(const matcher& m, const int* lo, int side, const std::uint8_t* from, int count,
             std::uint8_t* list) {
    int near[256];
    int nearest_far = INT_MAX;
    for (int k = 0; k < count; ++k) {
        const int j = from[k];
        int n = 0, f = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = m.level[c][j], hi = lo[c] + side - 1;
            n += std::max(lo[c] - v, 0) + std::max(v - hi, 0);
            f += std::max(v - lo[c], hi - v);
        }
        near[k] = n;
        nearest_far = std::min(nearest_far, f);
    }
    int n = 0;
    for (int k = 0; k < count; ++k)
        if (near[k] <= nearest_far) list[n++] = from[k];
    return n;
}

// A cell's state once listed: a list of up to six is kept in the state
// itself, which saves a load for most cells; a longer one goes one after
// another with the others.
constexpr std::uint64_t in_state = 2, in_lists = 3;
constexpr int kept_in_state = 6;

std::uint64_t publish(const matcher& m, const std::uint8_t* list, std::uint64_t n) {
    if (n <= kept_in_state) {
        std::uint64_t state = in_state | n << 8;
        for (std::uint64_t k = 0; k < n; ++k) state |= std::uint64_t{list[k]} << (16 + 8 * k);
        return state;
    }
    const std::uint64_t where = m.used.fetch_add(n, std::memory_order_relaxed);
    std::memcpy(m.lists.get() + where, list, n);
    return in_lists | n << 8 | where << 16;
}

// A cell's list, made by list_into the first time it is asked for, copied to
// room (of six) when it is kept in the state. False while another thread is
// making it.
template <class lister>
bool list_of(const matcher& m, std::atomic<std::uint64_t>& state, lister list_into,
             std::uint8_t* room, span& out) {
    std::uint64_t now = state.load(std::memory_order_acquire);
    if (now == 0 && state.compare_exchange_strong(now, being_listed, std::memory_order_acquire)) {
        std::uint8_t list[256];
        now = publish(m, list, static_cast<std::uint64_t>(list_into(list)));
        state.store(now, std::memory_order_release);
    }
    const auto kind = now & 3;
    if (kind < in_state) return false;
    const int n = static_cast<int>(now >> 8 & 0xFF);
    if (kind == in_lists) {
        out = {m.lists.get() + (now >> 16), n};
        return true;
    }
    for (int k = 0; k < kept_in_state; ++k)
        room[k] = static_cast<std::uint8_t>(now >> (16 + 8 * k));
    out = {room, n};
    return true;
}

// The box of a cell, in the levels compared.
void box_of(const matcher& m, int bits, int cell, int* lo, int& side) {
    side = (1 << (8 - bits)) >> m.shift;
    const int mask = (1 << bits) - 1;
    lo[0] = (cell >> 2 * bits) * side;
    lo[1] = (cell >> bits & mask) * side;
    lo[2] = (cell & mask) * side;
}

// list_box's distances over every colour at once, so that the loops have a
// fixed length and are vectorised: each colour's nearest point's into near;
// answers the smallest of the candidates' farthest points'.
std::int16_t box_distances(const matcher& m, const int* lo, int side, std::int16_t* near) {
    using i16 = std::int16_t;
    alignas(16) i16 far[256];
    i16 below[3], above[3]; // the box's ends
    for (int c = 0; c < 3; ++c) {
        below[c] = static_cast<i16>(lo[c]);
        above[c] = static_cast<i16>(lo[c] + side - 1);
    }
    for (int j = 0; j < 256; ++j) {
        i16 n = 0, f = 0;
        for (int c = 0; c < 3; ++c) {
            // How far the colour is below the box's low end and above its high one.
            const auto under = static_cast<i16>(below[c] - m.level[c][j]),
                       over = static_cast<i16>(m.level[c][j] - above[c]);
            n = static_cast<i16>(n + std::max(std::max(under, over), i16{0}));
            f = static_cast<i16>(f - std::min(under, over));
        }
        near[j] = n;
        far[j] = static_cast<i16>(f | m.not_candidate[j]);
    }
    i16 nearest_far = INT16_MAX;
    for (int j = 0; j < 256; ++j) nearest_far = std::min(nearest_far, far[j]);
    return nearest_far;
}

// A coarse cell's candidates, as list_box finds them (they are 1 to limit - 1,
// in order); all of them while another thread lists the cell.
int list_coarse(const matcher& m, const int* lo, int side, std::uint8_t* list) {
    alignas(16) std::int16_t near[256];
    const std::int16_t nearest_far = box_distances(m, lo, side, near);
    int n = 0;
    for (int j = 1; j <= m.all_count; ++j) {
        list[n] = static_cast<std::uint8_t>(j);
        n += near[j] <= nearest_far;
    }
    return n;
}

span coarse_list(const matcher& m, int coarse, std::uint8_t* room) {
    span found{m.all, m.all_count};
    list_of(
        m, m.coarse[static_cast<std::size_t>(coarse)],
        [&](std::uint8_t* list) {
            int lo[3], side;
            box_of(m, coarse_bits, coarse, lo, side);
            return list_coarse(m, lo, side, list);
        },
        room, found);
    return found;
}

// Keys of distance above index: the smallest is the answer, and of equally
// near colours the lowest index. A step to a neighbouring colour adds one to
// the distance. No distance reaches 192 (3 x 63), so "none yet" is above
// every real key even with the 28 steps the passes can add to it, and
// nothing overflows: the keys stay 16 bits wide, eight to a vector. They are
// kept less 32768, as signed numbers, which the processor's smallest-of
// takes at once (its unsigned one needs four steps).
using key = std::int16_t;
constexpr int biased = 32768;
constexpr key none_yet = (192 << 8) - biased;
key key_of(int distance, int j) { return static_cast<key>((distance << 8 | j) - biased); }
key step(key k) { return static_cast<key>(k + 256); }

// The 512 answers of a coarse cell of 6-bit colours (8 levels a side), by
// distance transform. The distance from a colour outside the cell to one in
// it is its distance to the nearest point of the cell plus that point's
// distance to the colour, and the sum of the three channels' distances is
// found one channel at a time: each candidate marks the row of the cell
// nearest it with its distance along that row, then every row passes the
// nearest it knows to the next one, each way, along green and then red. The
// candidates that mark are those list_box keeps, among which every colour's
// nearest is.
void fill_cell(const matcher& m, int cell, std::uint8_t* out) {
    int lo[3], side;
    box_of(m, coarse_bits, cell, lo, side);
    std::uint8_t list[256];
    const int count = list_coarse(m, lo, side, list);
    alignas(16) key best[8][8][8];
    std::fill(&best[0][0][0], &best[0][0][0] + 512, count ? none_yet : key_of(0, 0));
    for (int k = 0; k < count; ++k) {
        const int j = list[k];
        int at[3], off = 0;
        for (int c = 0; c < 3; ++c) {
            at[c] = std::clamp(m.level[c][j] - lo[c], 0, 7);
            off += std::abs(m.level[c][j] - lo[c] - at[c]);
        }
        key* row = best[at[0]][at[1]];
        for (int b = 0; b < 8; ++b) row[b] = std::min(row[b], key_of(off + std::abs(b - at[2]), j));
    }
    auto pass = [](key* to, const key* from) {
        for (int b = 0; b < 8; ++b) to[b] = std::min(to[b], step(from[b]));
    };
    for (int r = 0; r < 8; ++r) {
        for (int g = 1; g < 8; ++g) pass(best[r][g], best[r][g - 1]);
        for (int g = 6; g >= 0; --g) pass(best[r][g], best[r][g + 1]);
    }
    for (int r = 1; r < 8; ++r)
        for (int g = 0; g < 8; ++g) pass(best[r][g], best[r - 1][g]);
    for (int r = 6; r >= 0; --r)
        for (int g = 0; g < 8; ++g) pass(best[r][g], best[r + 1][g]);
    const key* all = &best[0][0][0];
    for (int i = 0; i < 512; ++i)
        std::atomic_ref<std::uint8_t>(out[i]).store(static_cast<std::uint8_t>(all[i] & 0xFF),
                                                    std::memory_order_relaxed);
}

} // namespace

span candidates_for(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t* room) {
    const int fine = cell_of(fine_bits, r, g, b);
    span found{m.all, m.all_count};
    list_of(
        m, m.fine[static_cast<std::size_t>(fine)],
        [&](std::uint8_t* list) {
            std::uint8_t coarse_room[kept_in_state];
            const span wider = coarse_list(m, cell_of(coarse_bits, r, g, b), coarse_room);
            int lo[3], side;
            box_of(m, fine_bits, fine, lo, side);
            return list_box(m, lo, side, wider.at, wider.count, list);
        },
        room, found);
    return found;
}

match search(const matcher& m, const std::uint8_t* list, int n, int r, int g, int b) {
    auto distance = [&](int j) {
        return std::abs(r - m.level[0][j]) + std::abs(g - m.level[1][j]) +
               std::abs(b - m.level[2][j]);
    };
    if (n == 0) return {0, distance(0)};
    // The distance above the index: the smallest key is the answer, without a
    // branch to mispredict.
    int best = INT_MAX;
    for (int k = 0; k < n; ++k) best = std::min(best, distance(list[k]) << 8 | list[k]);
    return {static_cast<std::uint8_t>(best & 0xFF), best >> 8};
}

std::uint8_t slow_answer(const matcher& m, std::uint32_t place, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b) {
    const int cell = static_cast<int>(place >> 9);
    std::atomic<std::uint8_t>& state = m.filled[static_cast<std::size_t>(cell)];
    std::uint8_t now = 0;
    if (state.compare_exchange_strong(now, 1, std::memory_order_acquire)) {
        fill_cell(m, cell, m.table.get() + (std::size_t(cell) << 9));
        state.store(2, std::memory_order_release);
        now = 2;
    }
    if (now == 2)
        return std::atomic_ref<std::uint8_t>(m.table[place]).load(std::memory_order_relaxed);
    return search(m, m.all, m.all_count, r >> 2, g >> 2, b >> 2).index;
}

void make_cells(matcher& m) {
    // 6-bit colours in a table, when every candidate's levels are 6-bit ones.
    bool six_bit = m.shift == 2;
    for (int k = 0; k < m.all_count; ++k)
        for (int c = 0; c < 3; ++c)
            six_bit = six_bit && m.level[c][m.all[k]] >= 0 && m.level[c][m.all[k]] < 64;
    m.by_table = six_bit && m.all_count > 0;
    if (!m.by_table) {
        m.coarse = std::make_unique<std::atomic<std::uint64_t>[]>(coarse_cells); // all 0
        m.fine = std::make_unique<std::atomic<std::uint64_t>[]>(fine_cells);
        // Left as allocated: only as much as the cells listed need is ever
        // written, and so touched.
        m.lists.reset(new std::uint8_t[(coarse_cells + fine_cells) * 255]);
        m.used.store(0, std::memory_order_relaxed);
        return;
    }
    for (int v = 0; v < 256; ++v) {
        const auto top = static_cast<std::uint32_t>(v >> 5),
                   low = static_cast<std::uint32_t>(v >> 2 & 7);
        m.place[0][v] = top << 15 | low << 6;
        m.place[1][v] = top << 12 | low << 3;
        m.place[2][v] = top << 9 | low;
    }
    m.filled = std::make_unique<std::atomic<std::uint8_t>[]>(coarse_cells);
    // Zeroed pages the system gives as they are first touched: only those of
    // the cells a picture's colours fall in.
    m.table.reset(static_cast<std::uint8_t*>(std::calloc(coarse_cells << 9, 1)));
    if (!m.table) throw std::bad_alloc();
}

} // namespace colour::cells

void colour::matcher::freer::operator()(std::uint8_t* p) const { std::free(p); }
