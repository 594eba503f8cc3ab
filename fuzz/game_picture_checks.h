// What the readers of maps, WAD3s, models, sprites and .wal textures must give
// whatever the bytes: a refused file has no members; every member let through
// lies inside the file, over no other member let through, with a name that
// stays under an output folder; and each picture let through reads at the
// size its member declares, each pixel (and colour) as a plain reading of its
// bytes gives it, 0 past the member's end, which holds half its pixels at least.
#pragma once
#include "archive_checks.h"
#include "member_picture.h"

#include <algorithm>

namespace fuzz {

// The member's byte at `at`, 0 past its end, as the texture readers pad.
inline std::uint8_t byte_or_0(const std::uint8_t* data, const formats::member& m, std::int64_t at) {
    return at >= 0 && at < m.size ? data[m.offset + at] : 0;
}

inline std::int64_t member_long(const std::uint8_t* data, const formats::member& m,
                                std::int64_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | byte_or_0(data, m, at + k);
    return v;
}

// Where a picture's first pixel is in its member, by its layout's plain rule.
inline std::int64_t first_game_pixel(const std::uint8_t* data, const formats::member& m) {
    if (m.format == &formats::map_miptex_format || m.format == &formats::miptex_palette_format)
        return member_long(data, m, 24);
    if (m.format == &formats::spr_frame_format) return 16;
    if (m.format == &formats::wal_format) return member_long(data, m, 40);
    return 0;
}

// A texture's own palette: the count after its four levels, the colours after it.
inline void check_own_palette(const std::uint8_t* data, const formats::member& m,
                              const picture::any_image& im) {
    const std::int64_t w = m.width, h = m.height;
    std::int64_t at = member_long(data, m, 24);
    for (int level = 0; level < 4; ++level) at += (w >> level) * (h >> level);
    const bool counted = at + 2 <= m.size;
    const int count = counted ? byte_or_0(data, m, at) | byte_or_0(data, m, at + 1) << 8 : 0;
    const std::int64_t held =
        std::max<std::int64_t>(0, std::min<std::int64_t>(count, (m.size - at - 2) / 3));
    if (im.entries != held) fail("palette entries", im.entries, static_cast<long>(held));
    if (!im.indexed.has_palette) fail("an own palette", 0, 1);
    for (std::int64_t k = 0; k < 768; ++k) {
        const std::uint8_t want = k < 3 * held ? byte_or_0(data, m, at + 2 + k) : 0;
        if (im.indexed.palette[k] != want)
            fail_at("palette byte", static_cast<long>(k), im.indexed.palette[k], want);
    }
}

inline void check_game_picture(const std::uint8_t* data, const formats::in_stream& s,
                               const formats::member& m, std::int64_t& budget) {
    const std::int64_t pixels = m.width > 0 && m.height > 0 ? m.width * m.height : 0;
    const std::int64_t first = first_game_pixel(data, m);
    // A picture is made only as far as its bytes can fill it: half of it at least.
    const std::int64_t there = std::clamp<std::int64_t>(m.size - first, 0, pixels);
    if (there < pixels - there) fail_member("a picture let through that its bytes can't fill", m);
    if (pixels > budget) return;
    budget -= pixels;
    picture::any_image im;
    std::string reason;
    if (!reference::read_member_any(s, m, im, reason))
        fail_member(("a picture let through can't be read: " + reason).c_str(), m);
    if (im.true_colour) fail("true colour", 1, 0);
    if (im.indexed.width != m.width)
        fail("picture width", im.indexed.width, static_cast<long>(m.width));
    if (im.indexed.height != m.height)
        fail("picture height", im.indexed.height, static_cast<long>(m.height));
    if (static_cast<std::int64_t>(im.indexed.pixels.size()) != pixels)
        fail("pixels kept", static_cast<long>(im.indexed.pixels.size()), static_cast<long>(pixels));
    for (std::size_t k = 0; k < im.indexed.pixels.size(); ++k) {
        const std::uint8_t want = byte_or_0(data, m, first + static_cast<std::int64_t>(k));
        if (im.indexed.pixels[k] != want)
            fail_at("member pixel", static_cast<long>(k), im.indexed.pixels[k], want);
    }
    if (m.format == &formats::miptex_palette_format)
        check_own_palette(data, m, im);
    else if (im.indexed.has_palette)
        fail("a palette where there is none", 1, 0);
}

inline void check_game_archive(const std::uint8_t* data, std::size_t size,
                               bool (*read)(formats::in_stream&, formats::archive&)) {
    formats::in_stream s;
    formats::archive a;
    if (!read_checked(s, data, size, read, a, "members of a refused file")) return;
    const auto file_size = static_cast<std::int64_t>(size);
    std::vector<const formats::member*> good;
    for (const formats::member& m : a.members) {
        if (!m.problem.empty()) continue;
        if (!inside(m, file_size)) fail_member("outside the file", m);
        check_name(m);
        if (formats::find_member(a, m.name) != &m) fail_member("not found by its name", m);
        good.push_back(&m);
    }
    if (good.size() <= compared_members)
        for (std::size_t i = 0; i < good.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (overlap(good[i]->offset, good[i]->size, good[j]->offset, good[j]->size))
                    fail_member("overlapping bytes let through", *good[i]);
    auto budget = static_cast<std::int64_t>(largest_kept);
    for (const formats::member* m : good)
        if (m->format != nullptr) check_game_picture(data, s, *m, budget);
}

} // namespace fuzz
