#include "colour/match.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace colour {

namespace {

// A cell is the top five bits of each 8-bit channel.
constexpr int bits = 5, cells = 1 << 3 * bits;
constexpr std::uint64_t being_listed = 1, listed = 2;

int cell_of(int r, int g, int b) {
    return (r >> (8 - bits)) << 2 * bits | (g >> (8 - bits)) << bits | (b >> (8 - bits));
}

// Added to both distances of a colour that is no candidate: never the nearest.
constexpr std::int16_t away = 0x2000;

// The nearest colour to any point of a cell is no farther from it than the
// colour whose farthest point is nearest; so a colour whose nearest point is
// farther than that can't be the nearest anywhere in the cell. The cell's
// candidates are the rest, in index order, ties among them included. All 256
// colours at once, in 16-bit lanes the compiler vectorises. Answers how many.
int list_cell(const matcher& m, int cell, std::uint8_t* list) {
    const int side = (1 << (8 - bits)) >> m.shift, mask = (1 << bits) - 1;
    const int lo[3] = {(cell >> 2 * bits) * side, (cell >> bits & mask) * side,
                       (cell & mask) * side};
    alignas(32) std::int16_t near[256], far[256];
    std::memcpy(near, m.off, sizeof near);
    std::memcpy(far, m.off, sizeof far);
    for (int c = 0; c < 3; ++c) {
        const std::int16_t* level = m.level[c];
        const auto l = static_cast<std::int16_t>(lo[c]);
        const auto h = static_cast<std::int16_t>(lo[c] + side - 1);
        for (int j = 0; j < 256; ++j) {
            const std::int16_t v = level[j];
            near[j] = static_cast<std::int16_t>(near[j] + std::max(l - v, 0) + std::max(v - h, 0));
            far[j] = static_cast<std::int16_t>(far[j] + std::max(v - l, h - v));
        }
    }
    std::int16_t nearest_far = away;
    for (int j = 0; j < 256; ++j) nearest_far = std::min(nearest_far, far[j]);
    alignas(8) std::uint8_t keep[256];
    for (int j = 0; j < 256; ++j) keep[j] = (near[j] <= nearest_far) & (m.off[j] == 0);
    int n = 0;
    // Few are kept: eight at a time are passed over while none is.
    for (int j = 0; j < 256; j += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, keep + j, 8);
        for (int k = 0; eight && k < 8; ++k)
            if (keep[j + k]) list[n++] = static_cast<std::uint8_t>(j + k);
    }
    return n;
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

// The colours seen in one picture and their answers, so that a colour is
// searched for once: a table of 8,192 places by a hash of the colour.
class seen_colours {
  public:
    explicit seen_colours(const matcher& m) : m_(m), places_(8192, {~0u, {0, 0}}) {}
    match find(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const std::uint32_t key =
            static_cast<std::uint32_t>(r >> m_.shift << 16 | g >> m_.shift << 8 | b >> m_.shift);
        place& p = places_[(key * 2654435761u) >> 19];
        if (p.key != key) p = {key, nearest(m_, r, g, b)};
        return p.answer;
    }

  private:
    struct place {
        std::uint32_t key;
        match answer;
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
            const int q = v[c] - m.level[c][j] * (1 << m.shift);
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
        }
        m.off[j] = j >= 1 && j < limit ? 0 : away;
    }
    m.state = std::make_unique<std::atomic<std::uint64_t>[]>(cells); // all 0
    // Left as allocated: only as much as the cells listed need is ever written.
    m.lists.reset(new std::uint8_t[static_cast<std::size_t>(cells) * 255]);
    m.used.store(0, std::memory_order_relaxed);
}

match nearest(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const int cell = cell_of(r, g, b);
    const int sr = r >> m.shift, sg = g >> m.shift, sb = b >> m.shift;
    std::atomic<std::uint64_t>& state = m.state[static_cast<std::size_t>(cell)];
    std::uint64_t now = state.load(std::memory_order_acquire);
    if (now == 0 && state.compare_exchange_strong(now, being_listed, std::memory_order_acquire)) {
        std::uint8_t list[256];
        const auto n = static_cast<std::uint64_t>(list_cell(m, cell, list));
        const std::uint64_t where = m.used.fetch_add(n, std::memory_order_relaxed);
        std::memcpy(m.lists.get() + where, list, n);
        now = listed + (where << 8 | n);
        state.store(now, std::memory_order_release);
    }
    if (now >= listed) {
        const std::uint64_t at = now - listed;
        return search(m, m.lists.get() + (at >> 8), static_cast<int>(at & 0xFF), sr, sg, sb);
    }
    // Another thread is listing the cell: every candidate, the same answer.
    std::uint8_t all[256];
    int n = 0;
    for (int j = 1; j < 256; ++j)
        if (m.off[j] == 0) all[n++] = static_cast<std::uint8_t>(j);
    return search(m, all, n, sr, sg, sb);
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
