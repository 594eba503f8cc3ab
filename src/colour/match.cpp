#include "colour/match.h"

#include "colour/match_cells.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace colour {

namespace {

// How far a colour is from the palette colour j, in the levels compared.
int distance_to(const matcher& m, int j, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::abs((r >> m.shift) - m.level[0][j]) + std::abs((g >> m.shift) - m.level[1][j]) +
           std::abs((b >> m.shift) - m.level[2][j]);
}

// The answers by the table of 6-bit colours: one look-up a colour.
struct by_table {
    const matcher& m;
    std::uint8_t index(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        return cells::answer(m, r, g, b);
    }
    // The distance only as far as whether it is 0.
    match find(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        const std::uint8_t j = index(r, g, b);
        const bool exact =
            m.level[0][j] == r >> 2 && m.level[1][j] == g >> 2 && m.level[2][j] == b >> 2;
        return {j, exact ? 0 : 1};
    }
};

// Any other levels: the colours seen in one picture and their answers (the
// index, and whether it is the colour exactly), so that a colour is searched
// for once: a table of 4,096 places by a hash of the colour.
class by_colours_seen {
  public:
    explicit by_colours_seen(const matcher& m) : m_(m), places_(4096, {~0u, 0, 0}) {}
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
    std::uint8_t index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return find(r, g, b).index;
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

template <class finder>
void match_plain(finder& find, const std::uint8_t* p, std::uint8_t* out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k, p += 4)
        out[k] = p[3] < 128 ? 255 : find.index(p[0], p[1], p[2]);
}

std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Floyd-Steinberg over one row, in the direction step (1 or -1). The errors,
// in sixteenths, are kept a pixel wider on each side so that the kernel
// needs no tests at the edges. A transparent pixel, and one whose colour is
// in the palette, keeps what it is: the error that reaches it goes no further.
template <class finder>
void dither_row(const matcher& m, finder& find, const std::uint8_t* in, std::uint8_t* out, int w,
                int step, int* here, int* below) {
    for (int k = 0; k < w; ++k) {
        const int x = step > 0 ? k : w - 1 - k;
        const std::uint8_t* p = in + 4 * x;
        int* e = here + 3 * (x + 1);
        if (p[3] < 128) {
            out[x] = 255;
            continue;
        }
        const match exact = find.find(p[0], p[1], p[2]);
        if (exact.distance == 0) {
            out[x] = exact.index;
            continue;
        }
        const std::uint8_t v[3] = {channel(p[0] + ((e[0] + 8) >> 4)),
                                   channel(p[1] + ((e[1] + 8) >> 4)),
                                   channel(p[2] + ((e[2] + 8) >> 4))};
        const std::uint8_t j = find.index(v[0], v[1], v[2]);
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

template <class finder>
void match_dithered(const matcher& m, finder& find, const picture::rgba_image& in,
                    std::uint8_t* out) {
    const int w = in.width, h = in.height;
    std::vector<int> here(3 * static_cast<std::size_t>(w + 2)), below(here.size());
    for (int y = 0; y < h; ++y) {
        std::fill(below.begin(), below.end(), 0);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        dither_row(m, find, in.rgba.data() + 4 * row, out + row, w, y % 2 == 0 ? 1 : -1,
                   here.data(), below.data());
        here.swap(below);
    }
}

template <class finder>
void match_with(const matcher& m, finder& find, const picture::rgba_image& in, picture::image& out,
                bool dither) {
    if (dither)
        match_dithered(m, find, in, out.pixels.data());
    else
        match_plain(find, in.rgba.data(), out.pixels.data(), out.pixels.size());
}

} // namespace

void build_matcher(matcher& m, const std::uint8_t* reference, bool six_bit_levels, int limit) {
    limit = std::clamp(limit, 1, 256);
    m.shift = six_bit_levels ? 2 : 0;
    for (int j = 0; j < 256; ++j) {
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t v = reference[3 * j + c];
            m.level[c][j] = six_bit_levels ? static_cast<std::int8_t>(v) : v;
            m.shown[c][j] = shown_level(v, six_bit_levels);
        }
    }
    m.all_count = 0;
    for (int j = 0; j < 256; ++j) {
        const bool candidate = j >= 1 && j < limit;
        if (candidate) m.all[m.all_count++] = static_cast<std::uint8_t>(j);
        m.not_candidate[j] = candidate ? 0 : 0x4000;
    }
    cells::make_cells(m);
}

match nearest(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (m.by_table) {
        const std::uint8_t j = cells::answer(m, r, g, b);
        return {j, distance_to(m, j, r, g, b)};
    }
    std::uint8_t room[6];
    const cells::span list = cells::candidates_for(m, r, g, b, room);
    return cells::search(m, list.at, list.count, r >> m.shift, g >> m.shift, b >> m.shift);
}

void match_pixels(const matcher& m, const picture::rgba_image& in, picture::image& out,
                  bool dither) {
    picture::resize(out, static_cast<std::int16_t>(in.width), static_cast<std::int16_t>(in.height));
    out.has_palette = false;
    if (out.pixels.empty()) return;
    if (m.by_table) {
        by_table find{m};
        match_with(m, find, in, out, dither);
    } else {
        by_colours_seen find(m);
        match_with(m, find, in, out, dither);
    }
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

} // namespace colour
