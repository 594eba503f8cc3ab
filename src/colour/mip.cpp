#include "colour/mip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace colour {

namespace {

constexpr int first_bright = 224;
constexpr std::uint8_t hole = 255;

// A level as averaged and compared: a display palette's six bits (as the
// display takes them), any other palette's eight.
int level_of(const mip_palette& p, int index, int c) {
    const std::uint8_t v = p.levels[3 * index + c];
    return p.six_bit_levels ? v & 63 : v;
}

// What a block of level 0 holds: its holes, and the sums of the levels of its
// Full Brights and of its other pixels.
struct block {
    int holes = 0;
    int bright = 0, other = 0;
    int bright_sum[3] = {}, other_sum[3] = {};
};

block gather(const mip_palette& p, const picture::image& im, int x0, int y0, int side, bool fence) {
    block b;
    const auto w = static_cast<std::size_t>(im.width);
    for (int y = y0; y < y0 + side; ++y) {
        const std::uint8_t* row = im.pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = x0; x < x0 + side; ++x) {
            const std::uint8_t i = row[x];
            if (fence && i == hole) {
                ++b.holes;
                continue;
            }
            const bool bright = i >= first_bright;
            int* sum = bright ? b.bright_sum : b.other_sum;
            ++(bright ? b.bright : b.other);
            for (int c = 0; c < 3; ++c) sum[c] += level_of(p, i, c);
        }
    }
    return b;
}

// The colour a block asks for: a hole, or an average and the colours it may take.
struct aim {
    bool hole = false;
    bool bright = false;
    int level[3] = {};
};

int rounded_average(int sum, int n) { return (2 * sum + n) / (2 * n); } // half up

aim aim_of(const block& b, int pixels) {
    aim a;
    if (2 * b.holes >= pixels) {
        a.hole = true;
        return a;
    }
    const int counted = b.bright + b.other;
    a.bright = 2 * b.bright > counted;
    const int n = a.bright ? b.bright : b.other;
    const int* sum = a.bright ? b.bright_sum : b.other_sum;
    for (int c = 0; c < 3; ++c) a.level[c] = rounded_average(sum[c], n);
    return a;
}

// The nearest allowed colour to levels (as averaged) by the fix's rule.
match nearest_to(const mip_palette& p, bool bright, const int* level) {
    const int shift = p.six_bit_levels ? 2 : 0;
    const auto channel = [&](int c) { return static_cast<std::uint8_t>(level[c] << shift); };
    match got = nearest(bright ? p.bright : p.ordinary, channel(0), channel(1), channel(2));
    if (bright) got.index = static_cast<std::uint8_t>(got.index + first_bright - 1);
    return got;
}

void make_plain(const mip_palette& p, const picture::image& im, int side, bool fence,
                picture::image& out) {
    std::uint8_t* o = out.pixels.data();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x, ++o) {
            const aim a = aim_of(gather(p, im, x * side, y * side, side, fence), side * side);
            *o = a.hole ? hole : nearest_to(p, a.bright, a.level).index;
        }
}

// Floyd-Steinberg at the palette's levels, in sixteenths, rows alternately
// left to right and right to left, as the pictures' dither goes. A hole, and a
// pixel whose average is exactly a palette colour, keeps what it is and
// passes nothing on. Each pixel still takes only the colours its block
// allows, so the error never brings a Full Bright or a hole.
void dither_row(const mip_palette& p, const picture::image& im, int side, bool fence, int y,
                int step, int* here, int* below, std::uint8_t* out, int w) {
    const int top = p.six_bit_levels ? 63 : 255;
    for (int k = 0; k < w; ++k) {
        const int x = step > 0 ? k : w - 1 - k;
        const aim a = aim_of(gather(p, im, x * side, y * side, side, fence), side * side);
        if (a.hole) {
            out[x] = hole;
            continue;
        }
        const match exact = nearest_to(p, a.bright, a.level);
        if (exact.distance == 0) {
            out[x] = exact.index;
            continue;
        }
        int* e = here + 3 * (x + 1);
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = std::clamp(a.level[c] + ((e[c] + 8) >> 4), 0, top);
        const std::uint8_t j = nearest_to(p, a.bright, v).index;
        out[x] = j;
        int* b = below + 3 * (x + 1);
        for (int c = 0; c < 3; ++c) {
            const int q = v[c] - level_of(p, j, c);
            e[3 * step + c] += 7 * q;
            b[-3 * step + c] += 3 * q;
            b[c] += 5 * q;
            b[3 * step + c] += q;
        }
    }
}

void make_dithered(const mip_palette& p, const picture::image& im, int side, bool fence,
                   picture::image& out) {
    const int w = out.width;
    std::vector<int> here(3 * static_cast<std::size_t>(w + 2)), below(here.size());
    for (int y = 0; y < out.height; ++y) {
        std::fill(below.begin(), below.end(), 0);
        std::uint8_t* row =
            out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        dither_row(p, im, side, fence, y, y % 2 == 0 ? 1 : -1, here.data(), below.data(), row, w);
        here.swap(below);
    }
}

} // namespace

void build_mip_palette(mip_palette& p, const std::uint8_t* levels, bool six_bit_levels) {
    p.six_bit_levels = six_bit_levels;
    std::memcpy(p.levels, levels, sizeof p.levels);
    build_matcher(p.ordinary, levels, six_bit_levels, first_bright);
    std::uint8_t moved[768] = {};
    std::memcpy(moved + 3, levels + 3 * first_bright, 3 * (hole - first_bright));
    build_matcher(p.bright, moved, six_bit_levels, hole - first_bright + 1);
}

bool is_fence(std::string_view name) { return !name.empty() && name[0] == '{'; }

bool is_animation_frame(std::string_view name) {
    if (name.size() < 2 || name[0] != '+') return false;
    const char f = name[1];
    return (f >= '0' && f <= '9') || (f >= 'a' && f <= 'j') || (f >= 'A' && f <= 'J');
}

mip_options mip_options_for(std::string_view name, bool dither) {
    return {is_fence(name), dither && !is_animation_frame(name)};
}

void make_mips(const mip_palette& p, const picture::image& level0, const mip_options& options,
               picture::image (&levels)[3]) {
    // A picture whose pixels aren't all there gives empty levels, never a read past them.
    const bool whole =
        picture::kept(level0) && level0.pixels.size() == picture::pixel_count(level0);
    const int w = whole ? picture::kept_width(level0) : 0,
              h = whole ? picture::kept_height(level0) : 0;
    for (int l = 1; l <= 3; ++l) {
        picture::image& out = levels[l - 1];
        picture::resize(out, static_cast<std::int16_t>(w >> l), static_cast<std::int16_t>(h >> l));
        out.has_palette = false;
        if (out.pixels.empty()) continue;
        if (options.dither)
            make_dithered(p, level0, 1 << l, options.fence, out);
        else
            make_plain(p, level0, 1 << l, options.fence, out);
    }
}

} // namespace colour
