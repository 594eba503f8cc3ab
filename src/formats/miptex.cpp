/*
 * Decodes the 40-byte texture header and reads the pixels of a level and the palette after the
 * fourth. Both picture readers start with read_header, which refuses sides above picture::max_side
 * before a byte count is worked out from them. The palette's place is not stored in the header, so
 * miptex_levels_end computes it. look_at_own_palette judges that palette by its count and the
 * member's size alone, while read_miptex_picture reads the colours themselves.
 */
#include "formats/miptex.h"
#include "formats/picture_members.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr std::int64_t palette_entries = 256;

// long_at is signed; the cast keeps a side or offset with its top bit set a large number, not a
// negative one.
std::uint32_t unsigned_at(const std::uint8_t* b) { return static_cast<std::uint32_t>(long_at(b)); }

// One byte a pixel, each side halved before multiplying: 24 x 16 at level 3 is 3 x 2 = 6 bytes.
std::int64_t level_bytes(const miptex_header& h, int level) {
    return static_cast<std::int64_t>(h.width >> level) *
           static_cast<std::int64_t>(h.height >> level);
}

// The count of the palette at `at` in s, or -1 when s doesn't hold its two bytes.
std::int64_t palette_count(in_stream& s, std::int64_t at) {
    std::uint8_t c[2];
    seek(s, at);
    // -1 keeps a missing count apart from a palette that declares 0 colours.
    if (read_bytes(s, c, 2) < 2) return -1;
    return c[0] | c[1] << 8;
}

} // namespace

miptex_header parse_miptex(const std::uint8_t* b) {
    miptex_header h;
    h.name_ends = field_name(b, 16, h.name);
    h.width = unsigned_at(b + 16);
    h.height = unsigned_at(b + 20);
    for (int k = 0; k < 4; ++k) h.offsets[k] = unsigned_at(b + 24 + 4 * k);
    return h;
}

// The other three offsets play no part. A 64 x 32 texture whose first level is at 40 ends at 40 +
// 2048 + 512 + 128 + 32 = 2760.
std::int64_t miptex_levels_end(const miptex_header& h) {
    std::int64_t end = h.offsets[0];
    for (int level = 0; level < 4; ++level) end += level_bytes(h, level);
    return end;
}

std::string texture_too_large(std::uint32_t w, std::uint32_t h) {
    constexpr auto limit = static_cast<std::uint32_t>(picture::max_side);
    if (w <= limit && h <= limit) return {};
    return "a texture of " + std::to_string(w) + " x " + std::to_string(h) +
           " is too large (the limit is " + std::to_string(limit) + " x " + std::to_string(limit) +
           ")";
}

std::string miptex_too_large(const miptex_header& h) {
    return texture_too_large(h.width, h.height);
}

void look_at_own_palette(const in_stream& whole, member& m, std::int64_t levels_end) {
    in_stream s;
    open_member(s, whole, m);
    const std::int64_t count = palette_count(s, levels_end);
    if (count > palette_entries) {
        m.problem = "a palette of " + std::to_string(count) + " colours (at most 256)";
        return;
    }
    // The 2 is the count's own bytes, and only whole colours are counted: 100 bytes after the
    // count hold 33 colours.
    const std::int64_t held =
        count < 0 ? 0 : std::clamp<std::int64_t>((s.size - levels_end - 2) / 3, 0, count);
    if (held == palette_entries) return;
    std::string what = count < 0      ? "no palette in the file"
                       : held < count ? "a palette cut short (" + std::to_string(held) +
                                            " of its " + std::to_string(count) + " colours there)"
                                      : "a palette of " + std::to_string(count) + " colours";
    // A note the member already has is kept, the new one joined after it.
    if (!m.note.empty()) m.note += "; ";
    m.note += what + ": the colours past " + std::to_string(held) + " are black";
}

namespace {

// The texture's header, checked against the limit of every picture.
bool read_header(in_stream& s, miptex_header& h, std::string& reason) {
    std::uint8_t b[miptex_header_size];
    seek(s, 0);
    if (read_bytes(s, b, sizeof b) < sizeof b) {
        reason = "cut short in its 40-byte header";
        return false;
    }
    h = parse_miptex(b);
    reason = miptex_too_large(h);
    return reason.empty();
}

} // namespace

bool read_miptex_picture(in_stream& s, bool own_palette, picture::any_image& im,
                         std::string& reason) {
    miptex_header h;
    if (!read_header(s, h, reason)) return false;
    read_indices(s, h.offsets[0], h.width, h.height, im);
    picture::image& p = im.indexed;
    p.has_palette = own_palette;
    if (!own_palette) return true;
    // Leaves the stream just past the count, where the colours read below begin.
    const std::int64_t count = palette_count(s, miptex_levels_end(h));
    if (count > palette_entries) {
        reason = "a palette of " + std::to_string(count) + " colours (at most 256)";
        return false;
    }
    const std::size_t got_colours =
        count > 0 ? read_bytes(s, p.palette, static_cast<std::size_t>(3 * count)) / 3 : 0;
    // A colour cut short is no colour: black, as those past it.
    std::memset(p.palette + 3 * got_colours, 0, sizeof p.palette - 3 * got_colours);
    // With no count in the stream this is 0, and the picture still has its palette, all black.
    im.entries = static_cast<int>(got_colours);
    return true;
}

bool read_miptex_level(in_stream& s, int level, picture::any_image& im, std::string& reason) {
    miptex_header h;
    if (!read_header(s, h, reason)) return false;
    // level must be 0-3, as it indexes the offsets; each level is found by its own offset here.
    read_indices(s, h.offsets[level], h.width >> level, h.height >> level, im);
    return true;
}

} // namespace formats
