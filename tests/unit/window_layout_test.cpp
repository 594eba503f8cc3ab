// Where the window puts a zoomed picture and how tall the status line's
// margin is: the pieces of picture drawn must cover the view exactly where
// the picture reaches, whole pixels k a side, nothing past the view's edges.
#include "platform/window/layout.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::window::box;
using platform::window::zoomed;

// Found by the comparisons written out in this file but not by those inside googletest's
// templates, so the tests say EXPECT_TRUE(a == b) and not EXPECT_EQ.
bool operator==(const box& a, const box& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// In each pair the first box is in picture pixels, the second in window pixels of the view.
struct zoom_case {
    const char* what;
    int pw, ph, k, left, top, aw, ah;
    std::vector<std::pair<box, box>> pieces; // from, to
};

// Centring: 40 x 30 at 4 is 160 x 120, so (960 - 160) / 2 = 400 and (600 - 120) / 2 = 240, and
// left and top are ignored. Cut edges: 960 / 7 is 137 with 1 over and 600 / 7 is 85 with 5 over,
// so the whole pixels make one piece, and the part column, the part row and their corner three
// more. A picture too big for the view is not centred when it ends early: from 90, ten pixels fill
// 20 of the 50 and the rest stays empty.
const zoom_case zoom_cases[] = {
    {"smaller than the view: centred",
     40,
     30,
     4,
     10,
     5,
     960,
     600,
     {{{0, 0, 40, 30}, {400, 240, 160, 120}}}},
    {"filling the view exactly",
     320,
     200,
     4,
     50,
     20,
     960,
     600,
     {{{50, 20, 240, 150}, {0, 0, 960, 600}}}},
    {"the right and bottom edges cut a pixel each",
     320,
     200,
     7,
     10,
     10,
     960,
     600,
     {{{10, 10, 137, 85}, {0, 0, 959, 595}},
      {{147, 10, 1, 85}, {959, 0, 1, 595}},
      {{10, 95, 137, 1}, {0, 595, 959, 5}},
      {{147, 95, 1, 1}, {959, 595, 1, 5}}}},
    {"one pixel wider than the view",
     10,
     10,
     50,
     3,
     0,
     30,
     600,
     {{{3, 0, 1, 10}, {0, 50, 30, 500}}}},
    {"the picture ends inside the view",
     100,
     10,
     2,
     90,
     0,
     50,
     20,
     {{{90, 0, 10, 10}, {0, 0, 20, 20}}}},
    {"a left past the picture is its last pixel",
     100,
     10,
     2,
     500,
     0,
     50,
     20,
     {{{99, 0, 1, 10}, {0, 0, 2, 20}}}},
    {"no view", 10, 10, 2, 0, 0, 0, 20, {}},
};

TEST(window_layout, zoomed_pictures_in_pieces) {
    for (const zoom_case& c : zoom_cases) {
        SCOPED_TRACE(c.what);
        const auto v = zoomed(c.pw, c.ph, c.k, c.left, c.top, c.aw, c.ah);
        // Stops on a wrong count, as the loop below would index past the expected pieces.
        ASSERT_EQ(v.count, static_cast<int>(c.pieces.size()));
        for (int i = 0; i < v.count; ++i) {
            EXPECT_TRUE(v.pieces[i].from == c.pieces[i].first) << i;
            EXPECT_TRUE(v.pieces[i].to == c.pieces[i].second) << i;
        }
    }
}

// Over many sizes: each window pixel of the view at most once, inside it,
// and each picture pixel k a side unless an edge cuts it.
TEST(window_layout, zoomed_pieces_never_overlap_nor_leave_the_view) {
    // The lists include a left beyond the picture, such as 63 for a width of 1, and a view
    // narrower than one enlarged pixel, 1 for a factor of 8.
    for (int pw : {1, 7, 64}) {
        for (int k : {1, 3, 8}) {
            for (int left : {0, 5, 63}) {
                for (int aw : {1, 20, 100, 700}) {
                    const auto v = zoomed(pw, 5, k, left, 0, aw, 50);
                    std::vector<int> covered(static_cast<std::size_t>(aw) * 50);
                    for (int i = 0; i < v.count; ++i) {
                        const box &f = v.pieces[i].from, &t = v.pieces[i].to;
                        ASSERT_TRUE(f.x >= 0 && f.x + f.w <= pw && f.y >= 0 && f.y + f.h <= 5);
                        ASSERT_TRUE(t.x >= 0 && t.x + t.w <= aw && t.y >= 0 && t.y + t.h <= 50);
                        // A piece is either whole pixels at exactly k each, or a single pixel cut
                        // short by the view's edge; only widths are checked here.
                        EXPECT_TRUE(t.w == f.w * k || (f.w == 1 && t.w < k));
                        // The checks above keep these indexes inside covered, so they must come
                        // first.
                        for (int y = t.y; y < t.y + t.h; ++y)
                            for (int x = t.x; x < t.x + t.w; ++x)
                                ++covered[static_cast<std::size_t>(y) * aw + x];
                    }
                    // Zero is allowed, since the picture need not fill the view.
                    for (int n : covered)
                        ASSERT_LE(n, 1) << pw << " " << k << " " << left << " " << aw;
                }
            }
        }
    }
}

// The factor is the width over 640 rounded to nearest, halves up, and held between 1 and 4: 959
// gives 1.498 and so 1, 960 gives 1.5 and so 2, 9000 stops at 4.
TEST(window_layout, the_status_line_at_the_whole_factor_nearest_width_over_640) {
    const struct {
        int width, scale;
    } cases[] = {{0, 1}, {639, 1}, {959, 1}, {960, 2}, {1599, 2}, {1600, 3}, {2240, 4}, {9000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::window::status_scale(c.width), c.scale) << c.width;
    // The margin is the line's height times that factor, 9 x 2 = 18, and a height of 0 takes no
    // room.
    EXPECT_EQ(platform::window::status_margin(9, 960), 18);
    EXPECT_EQ(platform::window::status_margin(0, 960), 0);
}

} // namespace
