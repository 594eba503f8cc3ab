#include "colour/match.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace colour {

namespace {

// Two grids over the colour cube: coarse cells of the top three bits of each
// 8-bit channel, fine ones of the top five. A fine cell's candidates are
// found among its coarse cell's, which are found among all.
constexpr int coarse_bits = 3, fine_bits = 5;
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

struct span {
    const std::uint8_t* at;
    int count;
};

// A list of up to six is kept in the cell's state itself, which saves a load
// for most cells; a longer one goes one after another with the others.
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

// The candidates for a colour: its fine cell's, or (while another thread
// lists a cell) a wider set that holds the same nearest.
span candidates_for(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t* room) {
    const span all{m.all, m.all_count};
    const int fine = cell_of(fine_bits, r, g, b);
    span found = all;
    list_of(
        m, m.fine[static_cast<std::size_t>(fine)],
        [&](std::uint8_t* list) {
            const int coarse = cell_of(coarse_bits, r, g, b);
            span wider = all;
            std::uint8_t coarse_room[kept_in_state];
            list_of(
                m, m.coarse[static_cast<std::size_t>(coarse)],
                [&](std::uint8_t* l) {
                    int lo[3], side;
                    box_of(m, coarse_bits, coarse, lo, side);
                    return list_box(m, lo, side, all.at, all.count, l);
                },
                coarse_room, wider);
            int lo[3], side;
            box_of(m, fine_bits, fine, lo, side);
            return list_box(m, lo, side, wider.at, wider.count, list);
        },
        room, found);
    return found;
}

// The first of the nearest among the listed colours; colour 0 when none is.
// The distance above the index makes the smallest key the answer, without a
// branch to mispredict.
match search(const matcher& m, const std::uint8_t* list, int n, int r, int g, int b) {
    auto distance = [&](int j) {
        return std::abs(r - m.level[0][j]) + std::abs(g - m.level[1][j]) +
               std::abs(b - m.level[2][j]);
    };
    if (n == 0) return {0, distance(0)};
    int best = INT_MAX;
    for (int k = 0; k < n; ++k) best = std::min(best, distance(list[k]) << 8 | list[k]);
    return {static_cast<std::uint8_t>(best & 0xFF), best >> 8};
}

// The colours seen in one picture and their answers (the index, and whether
// it is the colour exactly), so that a colour is searched for once: a table
// of 4,096 places by a hash of the colour.
class seen_colours {
  public:
    explicit seen_colours(const matcher& m) : m_(m), places_(4096, {~0u, 0, 0}) {}
    match find(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const std::uint32_t key =
            static_cast<std::uint32_t>(r >> m_.shift << 16 | g >> m_.shift << 8 | b >> m_.shift);
        place& p = places_[(key * 2654435761u) >> 20];
        if (p.key != key) {
            const match got = nearest(m_, r, g, b);
            p = {key, got.index, got.distance == 0};
        }
        return {p.index, p.exact ? 0 : 1}; // the distance only as far as whether it is 0
    }

  private:
    // Eight bytes, so that the table fits the processor's first cache.
    struct place {
        std::uint32_t key;
        std::uint8_t index;
        bool exact;
    };
    const matcher& m_;
    std::vector<place> places_;
};

void match_plain(seen_colours& seen, const std::uint8_t* p, std::uint8_t* out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k, p += 4)
        out[k] = p[3] < 128 ? 255 : seen.find(p[0], p[1], p[2]).index;
}

std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Floyd-Steinberg over one row, in the direction step (1 or -1). The errors,
// in sixteenths, are kept a pixel wider on each side so that the kernel
// needs no tests at the edges. A transparent pixel, and one whose colour is
// in the palette, keeps what it is: the error that reaches it goes no further.
void dither_row(const matcher& m, seen_colours& seen, const std::uint8_t* in, std::uint8_t* out,
                int w, int step, int* here, int* below) {
    for (int k = 0; k < w; ++k) {
        const int x = step > 0 ? k : w - 1 - k;
        const std::uint8_t* p = in + 4 * x;
        int* e = here + 3 * (x + 1);
        if (p[3] < 128) {
            out[x] = 255;
            continue;
        }
        const match exact = seen.find(p[0], p[1], p[2]);
        if (exact.distance == 0) {
            out[x] = exact.index;
            continue;
        }
        const std::uint8_t v[3] = {channel(p[0] + ((e[0] + 8) >> 4)),
                                   channel(p[1] + ((e[1] + 8) >> 4)),
                                   channel(p[2] + ((e[2] + 8) >> 4))};
        const std::uint8_t j = seen.find(v[0], v[1], v[2]).index;
        out[x] = j;
        int* b = below + 3 * (x + 1);
        for (int c = 0; c < 3; ++c) {
            const int q = v[c] - m.shown[c][j];
            e[3 * step + c] += 7 * q;
            b[-3 * step + c] += 3 * q;
            b[c] += 5 * q;
            b[3 * step + c] += q;
        }
    }
}

void match_dithered(const matcher& m, seen_colours& seen, const picture::rgba_image& in,
                    std::uint8_t* out) {
    const int w = in.width, h = in.height;
    std::vector<int> here(3 * static_cast<std::size_t>(w + 2)), below(here.size());
    for (int y = 0; y < h; ++y) {
        std::fill(below.begin(), below.end(), 0);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        dither_row(m, seen, in.rgba.data() + 4 * row, out + row, w, y % 2 == 0 ? 1 : -1,
                   here.data(), below.data());
        here.swap(below);
    }
}

} // namespace

void build_matcher(matcher& m, const std::uint8_t* reference, bool six_bit_levels, int limit) {
    limit = std::clamp(limit, 1, 256);
    m.shift = six_bit_levels ? 2 : 0;
    for (int j = 0; j < 256; ++j) {
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t v = reference[3 * j + c];
            m.level[c][j] = six_bit_levels ? static_cast<std::int8_t>(v) : v;
            const int six = v & 63;
            m.shown[c][j] = six_bit_levels ? static_cast<std::uint8_t>(six << 2 | six >> 4) : v;
        }
    }
    m.all_count = 0;
    for (int j = 1; j < limit; ++j) m.all[m.all_count++] = static_cast<std::uint8_t>(j);
    constexpr std::size_t coarse_cells = 1 << 3 * coarse_bits, fine_cells = 1 << 3 * fine_bits;
    m.coarse = std::make_unique<std::atomic<std::uint64_t>[]>(coarse_cells); // all 0
    m.fine = std::make_unique<std::atomic<std::uint64_t>[]>(fine_cells);
    // Left as allocated: only as much as the cells listed need is ever written.
    m.lists.reset(new std::uint8_t[(coarse_cells + fine_cells) * 255]);
    m.used.store(0, std::memory_order_relaxed);
}

match nearest(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t room[kept_in_state];
    const span list = candidates_for(m, r, g, b, room);
    return search(m, list.at, list.count, r >> m.shift, g >> m.shift, b >> m.shift);
}

void match_pixels(const matcher& m, const picture::rgba_image& in, picture::image& out,
                  bool dither) {
    picture::resize(out, static_cast<std::int16_t>(in.width), static_cast<std::int16_t>(in.height));
    out.has_palette = false;
    if (out.pixels.empty()) return;
    seen_colours seen(m);
    if (dither)
        match_dithered(m, seen, in, out.pixels.data());
    else
        match_plain(seen, in.rgba.data(), out.pixels.data(), out.pixels.size());
}

void expand(const picture::image& indexed, const std::uint8_t* alpha, picture::rgba_image& out) {
    picture::resize(out, indexed.width, indexed.height);
    std::uint8_t* o = out.rgba.data();
    for (const std::uint8_t i : indexed.pixels) {
        o[0] = indexed.palette[3 * i];
        o[1] = indexed.palette[3 * i + 1];
        o[2] = indexed.palette[3 * i + 2];
        o[3] = alpha ? alpha[i] : 255;
        o += 4;
    }
}

void clear_transparent(picture::image& im, const std::uint8_t* alpha) {
    for (std::uint8_t& p : im.pixels)
        if (alpha[p] < 128) p = 255;
}

} // namespace colour
