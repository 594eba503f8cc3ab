/*
 * Judges sizes by arithmetic alone, then fills an indexed picture from the stream. The functions
 * share no state and don't call one another: read_indices checks no side itself, so its caller
 * must have done so.
 */
#include "formats/picture_members.h"

#include <algorithm>
#include <cstring>

namespace formats {

bool add_bytes(std::int64_t& total, std::int64_t count, std::int64_t each, std::int64_t limit) {
    if (count < 0 || each < 0 || total > limit) return false;
    // Dividing the room left avoids the product: with total 10, limit 100 and each 30, a count of
    // 3 fits exactly and 4 is refused. An each of 0 skips the division.
    if (each > 0 && count > (limit - total) / each) return false;
    total += count * each;
    return true;
}

std::string bad_size(const char* what, std::int64_t w, std::int64_t h) {
    const std::string size = std::to_string(w) + " x " + std::to_string(h);
    if (w <= 0 || h <= 0) return std::string("a ") + what + " of " + size;
    if (w > picture::max_side || h > picture::max_side)
        return std::string("a ") + what + " of " + size + " is too large (the limit is " +
               std::to_string(picture::max_side) + " x " + std::to_string(picture::max_side) + ")";
    return {};
}

void look_at_pixels(member& m, std::int64_t at, std::int64_t w, std::int64_t h, std::int64_t held,
                    const char* where) {
    const std::int64_t pixels = w * h;
    // A start past the member's end gives a negative difference, held at 0.
    const std::int64_t there = std::clamp<std::int64_t>(held - at, 0, pixels);
    if (there == pixels) return;
    const std::string count = std::to_string(there) + " of its " + std::to_string(pixels) +
                              " pixels are there, before " + where;
    // Exactly half, 8 of 16, is still a note.
    if (there < pixels - there)
        m.problem = "only " + count;
    else
        m.note = count + "; the rest are 0";
}

void read_indices(in_stream& s, std::int64_t at, std::int64_t w, std::int64_t h,
                  picture::any_image& im) {
    im.true_colour = false;
    im.entries = 256;
    picture::image& p = im.indexed;
    picture::resize(p, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    p.has_palette = false;
    std::memset(p.palette, 0, sizeof p.palette);
    seek(s, at);
    const std::size_t got = read_bytes(s, p.pixels.data(), p.pixels.size());
    // A short read leaves the tail unwritten, so it is zeroed here.
    std::fill(p.pixels.begin() + static_cast<std::ptrdiff_t>(got), p.pixels.end(), 0);
}

} // namespace formats
