#include "colour/shrink.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Greys of 6-bit levels: 1 is 10, 2 is 11, 3 is 20, 4 is 11 again (a tie with
// 2, which the lower index wins); every other colour far off at 63.
struct greys {
    std::uint8_t levels[768];
    greys() {
        for (int i = 0; i < 256; ++i) set(i, 63);
        set(0, 0), set(1, 10), set(2, 11), set(3, 20), set(4, 11);
    }
    void set(int i, std::uint8_t v) { levels[3 * i] = levels[3 * i + 1] = levels[3 * i + 2] = v; }
};

struct shrink_case {
    const char* what;
    int width, height, factor;
    std::vector<std::uint8_t> pixels, expected;
    bool transparent;
};

picture::image image_of(int w, int h, const std::vector<std::uint8_t>& pixels) {
    picture::image im;
    picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    im.pixels = pixels;
    return im;
}

} // namespace

TEST(shrink, each_block_is_its_average_rounded_half_up_and_matched_by_the_fix_rule) {
    const greys g;
    const shrink_case cases[] = {
        // 10 and 11 average 10.5: up to 11, colour 2 (down would be colour 1).
        {"a half rounds up", 2, 1, 2, {1, 2}, {2}, false},
        // A block all of colour 0, which the fix never gives, keeps it.
        {"one index kept", 2, 2, 2, {0, 0, 0, 0}, {0}, false},
        // 10, 20, 20: 16.67 rounds to 17, nearer 20 than 11.
        {"a third", 3, 1, 3, {1, 3, 3}, {3}, false},
        // The right-hand block is the one pixel there is.
        {"edge block cut short", 3, 1, 2, {1, 2, 3}, {2, 3}, false},
        // Half the block 255: a hole; a quarter: the average of the others.
        {"half holes", 2, 2, 2, {255, 255, 1, 3}, {255}, true},
        {"a quarter holes", 2, 2, 2, {255, 1, 3, 3}, {3}, true},
        // Without --transparent 255 is a colour like the others (63 here).
        {"255 a colour", 2, 1, 2, {255, 0}, {3}, false},
    };
    for (const shrink_case& c : cases) {
        picture::image out;
        colour::shrink(
            image_of(c.width, c.height, c.pixels), c.factor,
            {g.levels, c.transparent ? 255 : 256, colour::levels::unsigned_bytes, c.transparent},
            out);
        EXPECT_EQ(out.pixels, c.expected) << c.what;
        EXPECT_EQ(out.width * out.height, static_cast<int>(c.expected.size())) << c.what;
    }
}

TEST(shrink, nearest_is_the_lowest_index_of_equally_near_ones_within_the_limit) {
    const greys g;
    const std::uint8_t eleven[3] = {11, 11, 11}, zero[3] = {0, 0, 0};
    EXPECT_EQ(colour::nearest_by_fix_rule(eleven, g.levels, 256, colour::levels::unsigned_bytes),
              2);
    // Colour 0 is never a candidate, nor colours from the limit on.
    EXPECT_EQ(colour::nearest_by_fix_rule(zero, g.levels, 256, colour::levels::unsigned_bytes), 1);
    EXPECT_EQ(colour::nearest_by_fix_rule(eleven, g.levels, 2, colour::levels::unsigned_bytes), 1);
}
