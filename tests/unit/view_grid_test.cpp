// The viewer's grid: the pages a screen holds, the keys that move through
// them, and the page drawn, checked against a grid worked out here from the
// layout's numbers (64-pixel squares, 4 pixels around and between, the name
// 2 pixels under its square, 78 pixels a row of cells).
#include "cli/view_grid.h"
#include "fixtures.h"
#include "picture/font.h"
#include "platform/display.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cli::grid::page;
using cli::grid::thumb;

TEST(view_grid, a_page_holds_the_whole_cells_a_view_fits) {
    struct {
        const char* what;
        std::size_t count;
        int width, height, columns, rows;
    } const cases[] = {
        {"640 x 480: 9 x 6", 100, 640, 480, 9, 6},
        {"exactly 3 columns and 2 rows", 100, 4 + 3 * 68, 4 + 2 * 78, 3, 2},
        // A smaller view: the page of one a whole factor larger, at least 3 x 2.
        {"a pixel short of each: twice that", 100, 3 + 3 * 68, 3 + 2 * 78, 6, 4},
        {"too small for a cell: six times", 100, 40, 30, 3, 2},
        {"a terminal's 80 x 46 half cells: four times", 100, 80, 46, 4, 2},
        {"a terminal's 80 x 46, two pictures", 2, 80, 46, 2, 1},
        {"fewer pictures than columns", 5, 640, 480, 5, 1},
        {"no more rows than the pictures fill", 12, 640, 480, 9, 2},
        {"no picture", 0, 640, 480, 1, 1},
        {"a huge screen: a page lumpix keeps whole", 100000, 20000, 20000, 120, 104},
        // No screen: the fewest columns that keep the page no taller than wide.
        {"no screen, one picture", 1, 0, 0, 1, 1},
        {"no screen, two", 2, 0, 0, 2, 1},
        {"no screen, four", 4, 0, 0, 3, 2},
        {"no screen, nine", 9, 0, 0, 4, 3},
        {"no screen, many: at most 8 x 8", 1000, 0, 0, 8, 8},
        {"no screen, none", 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const page p = cli::grid::page_for(c.count, c.width, c.height);
        EXPECT_EQ(p.columns, c.columns) << c.what;
        EXPECT_EQ(p.rows, c.rows) << c.what;
        EXPECT_EQ(p.first, 0u) << c.what;
    }
}

TEST(view_grid, the_page_scrolls_by_the_fewest_whole_rows_that_show_the_choice) {
    struct {
        const char* what;
        std::size_t first, chosen, expected;
    } const cases[] = {
        {"on the page: it stays", 0, 5, 0},
        {"a row below: one row down", 0, 6, 3},
        {"far below: its row the page's last", 0, 17, 12},
        {"above: its row the page's first", 12, 2, 0},
        {"just above", 12, 11, 9},
        {"a first inside a row goes to the row's start", 7, 7, 6},
    };
    for (const auto& c : cases) {
        page p{3, 2, c.first};
        cli::grid::keep_in_view(p, c.chosen);
        EXPECT_EQ(p.first, c.expected) << c.what;
        EXPECT_EQ(p.columns * p.rows, 6) << c.what;
    }
}

int key(int scan) { return platform::display::extended | scan; }

TEST(view_grid, keys_move_the_choice_and_stop_at_the_ends) {
    // Ten pictures, a page of 3 x 2.
    struct {
        const char* what;
        std::size_t from;
        int key;
        std::size_t to;
    } const cases[] = {
        {"left", 4, key(75), 3},       {"left at the first", 0, key(75), 0},
        {"right", 4, key(77), 5},      {"right at the last", 9, key(77), 9},
        {"up a row", 4, key(72), 1},   {"up from the first row: the first", 2, key(72), 0},
        {"down a row", 5, key(80), 8}, {"down past the last: the last", 8, key(80), 9},
        {"home", 7, key(71), 0},       {"end", 2, key(79), 9},
        {"page down", 2, key(81), 8},  {"page down past the last", 5, key(81), 9},
        {"page up", 7, key(73), 1},    {"page up past the first", 4, key(73), 0},
    };
    const page p{3, 2, 0};
    for (const auto& c : cases) {
        std::size_t chosen = c.from;
        EXPECT_TRUE(cli::grid::move(chosen, c.key, 10, p)) << c.what;
        EXPECT_EQ(chosen, c.to) << c.what;
    }
}

TEST(view_grid, other_keys_leave_the_choice) {
    const page p{3, 2, 0};
    // 'K' is 75, left's scan code, without the mark of a key with no character.
    for (const int k : {75, int{'q'}, 13, int{' '}, key(59)}) {
        std::size_t chosen = 4;
        EXPECT_FALSE(cli::grid::move(chosen, k, 10, p)) << k;
        EXPECT_EQ(chosen, 4u) << k;
    }
    std::size_t none = 0;
    EXPECT_TRUE(cli::grid::move(none, key(77), 0, p));
    EXPECT_EQ(none, 0u);
}

TEST(view_grid, moving_to_the_end_and_back_scrolls_the_page_there_and_back) {
    page p = cli::grid::page_for(20, 4 + 3 * 68, 4 + 2 * 78); // 3 x 2
    std::size_t chosen = 0;
    const auto press = [&](int scan) {
        cli::grid::move(chosen, key(scan), 20, p);
        cli::grid::keep_in_view(p, chosen);
    };
    press(80);
    EXPECT_EQ(p.first, 0u); // still on the page's second row
    press(80);
    EXPECT_EQ(p.first, 3u); // one row on
    press(79);
    EXPECT_EQ(chosen, 19u);
    EXPECT_EQ(p.first, 15u); // the last row the page's last
    press(73);
    EXPECT_EQ(chosen, 13u);
    EXPECT_EQ(p.first, 12u);
    press(71);
    EXPECT_EQ(p.first, 0u);
}

// The grid expected, drawn here from the layout's numbers.
struct sketch {
    int width, height;
    std::vector<std::uint8_t> pixels;
    sketch(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    void set(int x, int y, std::uint8_t v) { pixels[static_cast<std::size_t>(y * width + x)] = v; }
    // Glyph by glyph from the program's own font, 6 pixels apart, in 15.
    void label(int x, int y, const std::string& text) {
        for (std::size_t k = 0; k < text.size(); ++k)
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (picture::glyph_pixel(static_cast<unsigned char>(text[k]), gx, gy))
                        set(x + 6 * static_cast<int>(k) + gx, y + gy, 15);
    }
    // Each pixel of im `scale` a side from (x0, y0), 255 over 4-pixel squares
    // of 4 and 8 counted from the thumbnail's own corner.
    void thumbnail(const picture::image& im, int scale, int x0, int y0, bool holes = true) {
        for (int y = 0; y < im.height * scale; ++y)
            for (int x = 0; x < im.width * scale; ++x) {
                const std::uint8_t v =
                    im.pixels[static_cast<std::size_t>(y / scale * im.width + x / scale)];
                set(x0 + x, y0 + y, holes && v == 255 ? ((x / 4 + y / 4) % 2 ? 8 : 4) : v);
            }
    }
    // A ring 2 pixels wide inside (x0, y0)-(x1, y1), edges included.
    void ring(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x < x0 + 2 || x > x1 - 2 || y < y0 + 2 || y > y1 - 2) set(x, y, 15);
    }
};

picture::image picture_of(int w, int h, int (*at)(int, int)) {
    picture::image im;
    picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.pixels[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(at(x, y));
    return im;
}

const fixtures::bytes& palette() {
    static const fixtures::bytes p = fixtures::game_palette();
    return p;
}
// As the viewer passes the sheet's rules: without --transparent.
const colour::shrink_rules rules{palette().data(), 256, colour::levels::unsigned_bytes, false};

void expect_same(const picture::image& got, const sketch& expected, const char* what) {
    ASSERT_EQ(got.width, expected.width) << what;
    ASSERT_EQ(got.height, expected.height) << what;
    ASSERT_EQ(got.pixels.size(), expected.pixels.size()) << what;
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::size_t k = static_cast<std::size_t>(y * expected.width + x);
            if (got.pixels[k] != expected.pixels[k] && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is "
                              << int{got.pixels[k]} << ", not " << int{expected.pixels[k]};
        }
    EXPECT_EQ(wrong, 0) << what;
}

int pattern(int x, int y) { return 1 + (x * 7 + y * 13) % 200; }

TEST(view_grid, a_small_picture_is_scaled_up_by_the_largest_whole_factor_and_centred) {
    // One cell of a 1 x 1 page: 72 x 82, its square (4, 4) to (67, 67), its
    // name at (4, 70), the frame of the chosen cell 2 pixels outside both.
    struct {
        const char* what;
        int width, height, scale, x0, y0;
    } const cases[] = {
        {"16 x 16 four times", 16, 16, 4, 4, 4}, {"20 x 10 three times, centred", 20, 10, 3, 6, 21},
        {"64 x 64 as it is", 64, 64, 1, 4, 4},   {"1 x 1 filling the square", 1, 1, 64, 4, 4},
        {"33 x 5 as it is", 33, 5, 1, 19, 33},
    };
    for (const auto& c : cases) {
        const picture::image im = picture_of(c.width, c.height, pattern);
        sketch expected(72, 82);
        expected.thumbnail(im, c.scale, c.x0, c.y0);
        expected.label(4, 70, "wall");
        expected.ring(2, 2, 69, 79);
        expect_same(cli::grid::draw({{&im, "wall"}}, {1, 1, 0}, 0, rules), expected, c.what);
    }
}

TEST(view_grid, a_large_picture_is_shrunk_by_the_smallest_whole_factor) {
    // 256 x 128 by 4: 64 x 32, centred down the square. Each 4 x 4 block of
    // one index, which a shrink keeps exactly.
    const auto blocks = [](int x, int y) { return 1 + (x / 4 * 3 + y / 4 * 5) % 220; };
    const picture::image big = picture_of(256, 128, blocks);
    const picture::image small =
        picture_of(64, 32, [](int x, int y) { return 1 + (x * 3 + y * 5) % 220; });
    sketch expected(72, 82);
    expected.thumbnail(small, 1, 4, 20);
    expected.label(4, 70, "big");
    expect_same(cli::grid::draw({{&big, "big"}}, {1, 1, 0}, 1, rules), expected,
                "256 x 128, not chosen");
    // 65 wide needs 2: 33 x 1, the last column its edge's one pixel.
    const picture::image wide = picture_of(65, 2, [](int, int) { return 40; });
    const picture::image shrunk = picture_of(33, 1, [](int, int) { return 40; });
    sketch edge(72, 82);
    edge.thumbnail(shrunk, 1, 19, 35);
    edge.label(4, 70, "wide");
    expect_same(cli::grid::draw({{&wide, "wide"}}, {1, 1, 0}, 1, rules), edge, "65 x 2");
}

TEST(view_grid, holes_show_the_squares_and_stay_holes_when_shrunk) {
    // A fence of 16 x 16, holes in a cross: four times, the squares counted
    // from the thumbnail's corner.
    const auto cross = [](int x, int y) { return x == 5 || y == 9 ? 255 : 30; };
    const picture::image fence = picture_of(16, 16, cross);
    sketch expected(72, 82);
    expected.thumbnail(fence, 4, 4, 4);
    expected.label(4, 70, "{fence");
    expect_same(cli::grid::draw({{&fence, "{fence"}}, {1, 1, 0}, 5, rules), expected,
                "a fence over the squares");
    // A picture whose 255 is a colour: drawn as it is.
    sketch plain(72, 82);
    plain.thumbnail(fence, 4, 4, 4, false);
    plain.label(4, 70, "wall");
    expect_same(cli::grid::draw({{&fence, "wall", false}}, {1, 1, 0}, 5, rules), plain,
                "255 a colour");
    // 128 x 128 by 2, each block 3 holes of 4 at the left and one at the
    // right: a hole, and the other pixel's colour, though the rules given
    // aren't --transparent's.
    const auto mostly_holes = [](int x, int y) {
        return x < 64 ? (x % 2 == 0 && y % 2 == 0 ? 30 : 255)
                      : (x % 2 == 0 && y % 2 == 0 ? 255 : 30);
    };
    const picture::image big = picture_of(128, 128, mostly_holes);
    const picture::image half = picture_of(64, 64, [](int x, int) { return x < 32 ? 255 : 30; });
    sketch shrunk(72, 82);
    shrunk.thumbnail(half, 1, 4, 4);
    shrunk.label(4, 70, "{big");
    expect_same(cli::grid::draw({{&big, "{big"}}, {1, 1, 0}, 5, rules), shrunk, "a shrunk fence");
}

TEST(view_grid, a_page_of_cells_frames_the_chosen_one_and_names_every_one) {
    // 2 x 2 cells: 140 x 160; cell k's square at (4 + 68 * column, 4 + 78 * row).
    const picture::image a = picture_of(64, 64, pattern), b = picture_of(8, 8, pattern);
    const std::vector<thumb> thumbs = {
        {&a, "zero"}, {&b, "one"}, {nullptr, "unreadable"}, {&a, "a_long_name_cut"}, {&b, "four"}};
    sketch expected(140, 160);
    expected.thumbnail(a, 1, 4, 4);
    expected.label(4, 70, "zero");
    expected.thumbnail(b, 8, 72, 4);
    expected.label(72, 70, "one");
    expected.label(4, 148, "unreadable"); // ten glyphs fit 64 pixels, just
    expected.thumbnail(a, 1, 72, 82);
    expected.label(72, 148, "a_long_...");
    expected.ring(2, 80, 69, 157); // around the third cell and its name
    expect_same(cli::grid::draw(thumbs, {2, 2, 0}, 2, rules), expected, "the first page");

    // Scrolled a row: the last picture alone on its row, the rest background.
    sketch second(140, 160);
    second.label(4, 70, "unreadable");
    second.thumbnail(a, 1, 72, 4);
    second.label(72, 70, "a_long_...");
    second.thumbnail(b, 8, 4, 82);
    second.label(4, 148, "four");
    second.ring(2, 80, 69, 157);
    expect_same(cli::grid::draw(thumbs, {2, 2, 2}, 4, rules), second, "a row on");
}

TEST(view_grid, a_name_is_drawn_as_a_line_shows_it) {
    const picture::image a = picture_of(64, 64, pattern);
    sketch expected(72, 82);
    expected.thumbnail(a, 1, 4, 4);
    expected.label(4, 70, "a\\x0Ab");
    expect_same(cli::grid::draw({{&a, "a\nb"}}, {1, 1, 0}, 1, rules), expected, "a line break");
}

} // namespace
