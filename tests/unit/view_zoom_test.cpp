// The viewer's zoom by whole factors and its moves, on views of a size.
#include "cli/view_modes.h"

#include <gtest/gtest.h>

namespace {

using cli::viewing::zoomed;

TEST(view_zoom, whole_factors_from_the_fit) {
    struct {
        const char* what;
        zoomed z;
        int step, want;
    } cases[] = {
        // 37 x 23 on 999 x 621 fits at 27
        {"up from the fit", {37, 23, 999, 621}, 1, 28},
        {"down from the fit", {37, 23, 999, 621}, -1, 26},
        {"down from 2", {37, 23, 999, 621, 2}, -1, 1},
        {"no lower than 1", {37, 23, 999, 621, 1}, -1, 1},
        {"up from 3", {37, 23, 999, 621, 3}, 1, 4},
        // 640 x 512 on 320 x 200 fits below 1: up is its own size, down the
        // fit again, as - undoes +
        {"a large picture up", {640, 512, 320, 200}, 1, 1},
        {"a large picture down", {640, 512, 320, 200}, -1, 0},
        {"a large picture down from 1", {640, 512, 320, 200, 1}, -1, 0},
        {"a large picture down from 2", {640, 512, 320, 200, 2}, -1, 1},
        // no screen: factors all the same
        {"no screen", {4, 4, 0, 0}, 1, 1},
        {"at the limit", {1, 1, 100, 100, 8192}, 1, 8192},
    };
    for (auto& c : cases) {
        zoomed z = c.z;
        cli::viewing::zoom_by(z, c.step);
        EXPECT_EQ(z.zoom, c.want) << c.what;
    }
}

TEST(view_zoom, moves_only_past_the_view_and_within_the_picture) {
    struct {
        const char* what;
        zoomed z;
        bool past;
        int left, top;
    } cases[] = {
        {"fitted", {64, 32, 64, 32, 0, 5, 5}, false, 0, 0},
        {"zoomed within the view", {10, 10, 100, 100, 10, 3, 3}, false, 0, 0},
        // at 2, 64 x 32 on 64 x 32 shows 32 x 16 of it
        {"within", {64, 32, 64, 32, 2, 10, 7}, true, 10, 7},
        {"past the right and bottom", {64, 32, 64, 32, 2, 40, 40}, true, 32, 16},
        {"past the left and top", {64, 32, 64, 32, 2, -3, -1}, true, 0, 0},
        // wider than the view only: down stays 0
        {"one way only", {64, 8, 64, 32, 2, 50, 3}, true, 32, 0},
        // a view of 999 at 28 shows 35 whole pixels of 37
        {"a part pixel", {37, 23, 999, 621, 28, 9, 0}, true, 2, 0},
        {"no screen", {64, 32, 0, 0, 3, 5, 5}, false, 0, 0},
    };
    for (auto& c : cases) {
        zoomed z = c.z;
        EXPECT_EQ(cli::viewing::past_the_view(z), c.past) << c.what;
        cli::viewing::clamp(z);
        EXPECT_EQ(z.left, c.left) << c.what;
        EXPECT_EQ(z.top, c.top) << c.what;
    }
}

} // namespace
