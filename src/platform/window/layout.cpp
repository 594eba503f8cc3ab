/*
 * Works out where picture and status line go in the window. For a zoomed view each side is cut on
 * its own into one or two spans, and pairing those across and down gives the pieces. Picture or
 * area sizes below 1 give an empty box or no pieces.
 */
#include "platform/window/layout.h"

#include <algorithm>

namespace platform::window {

// Adding 320 rounds to the nearest: 959 gives 1, 960 gives 2.
int status_scale(int width) { return std::clamp((width + 320) / 640, 1, 4); }

int status_margin(int status_height, int width) {
    return status_height > 0 ? status_height * status_scale(width) : 0;
}

box fitted(int pw, int ph, int aw, int ah) {
    if (pw <= 0 || ph <= 0 || aw <= 0 || ah <= 0) return {0, 0, 0, 0};
    const int scale = std::min(aw / pw, ah / ph);
    if (scale >= 1) {
        const int w = pw * scale, h = ph * scale;
        return {(aw - w) / 2, (ah - h) / 2, w, h};
    }
    const double f = std::min(double(aw) / pw, double(ah) / ph);
    // 2000 x 1 in 1000 x 100 halves to a height of 0, raised to 1.
    const int w = std::max(1, int(pw * f)), h = std::max(1, int(ph * f));
    return {(aw - w) / 2, (ah - h) / 2, w, h};
}

namespace {

struct span {
    int from, count, to, length;
};

struct side {
    span parts[2];
    int count;
};

// One side of a zoomed view: the picture's n pixels from `first` on, in an
// area a long, k to a pixel; the pixel the area's edge cuts is a part of its own.
side zoomed_side(int n, int k, int first, int a) {
    // Widened, since n * k can overflow an int.
    if (static_cast<long long>(n) * k <= a) return {{{0, n, (a - n * k) / 2, n * k}}, 1};
    first = std::clamp(first, 0, n - 1);
    const int whole = std::min(n - first, a / k);
    side s = {{{first, whole, 0, whole * k}}, 1};
    const int rest = a - whole * k;
    // With n 320, k 3, first 0 and a 500, 166 pixels take 498 and pixel 166 gets the last 2.
    if (first + whole < n && rest > 0) s.parts[s.count++] = {first + whole, 1, whole * k, rest};
    return s;
}

} // namespace

zoomed_view zoomed(int pw, int ph, int k, int left, int top, int aw, int ah) {
    zoomed_view v{};
    if (pw <= 0 || ph <= 0 || k < 1 || aw <= 0 || ah <= 0) return v;
    const side x = zoomed_side(pw, k, left, aw), y = zoomed_side(ph, k, top, ah);
    for (int j = 0; j < y.count; ++j)
        for (int i = 0; i < x.count; ++i) {
            const span &a = x.parts[i], &b = y.parts[j];
            // When k exceeds the area's side no whole pixel fits, and that span is empty.
            if (a.count <= 0 || b.count <= 0) continue;
            v.pieces[v.count++] = {{a.from, b.from, a.count, b.count},
                                   {a.to, b.to, a.length, b.length}};
        }
    return v;
}

} // namespace platform::window
