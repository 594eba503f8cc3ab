// What a directory reader must give whatever the bytes: every member it lets
// through lies inside the file, over no other's bytes nor the archive's own,
// with a name that stays under an output folder and is no other member's name
// or folder; every member it marks for overlapping really does; each picture
// it lets through reads as a plain reading of its bytes (a picture lump holds
// its own sizes); and an archive it reads has at least as many good members as
// bad, with a good one among its first 4,096.
#pragma once
#include "compare.h"
#include "formats/archive.h"
#include "member_picture.h"

#include <string>
#include <vector>

namespace fuzz {

// Pairs of members are compared one by one up to this many members.
constexpr std::size_t compared_members = 300;

inline void fail_member(const char* what, const formats::member& m) {
    std::fprintf(stderr, "member %s (%lld bytes at %lld): %s\n", m.name.c_str(),
                 static_cast<long long>(m.size), static_cast<long long>(m.offset), what);
    std::abort();
}

inline bool overlap(std::int64_t a, std::int64_t an, std::int64_t b, std::int64_t bn) {
    return an > 0 && bn > 0 && a < b + bn && b < a + an;
}

inline std::string folded(const std::string& s, bool ignore_case) {
    std::string out = s;
    for (char& c : out)
        if (ignore_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline void check_name(const formats::member& m) {
    const std::string& n = m.name;
    if (n.empty() || n[0] == '/') fail_member("an empty or absolute name let through", m);
    for (char c : n)
        if (static_cast<unsigned char>(c) < 32 || c == 127) fail_member("a control character", m);
    const std::string parts = "/" + n + "/";
    for (const char* bad : {"//", "/./", "/../"})
        if (parts.find(bad) != std::string::npos) fail_member("a name that leaves its folder", m);
}

inline bool inside(const formats::member& m, std::int64_t size) {
    return m.offset >= 0 && m.size >= 0 && m.offset <= size && m.size <= size - m.offset;
}

// Each pair of members one by one, with the archive's header and directory.
inline void check_pairs(const formats::archive& a, std::int64_t size, std::int64_t dir_offset,
                        std::int64_t dir_size) {
    const std::size_t n = a.members.size();
    std::vector<std::string> names, folders;
    for (const formats::member& m : a.members) {
        names.push_back(folded(m.name, a.ignore_case));
        folders.push_back(names.back() + "/");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const formats::member& m = a.members[i];
        bool overlaps = overlap(m.offset, m.size, 0, formats::header_size) ||
                        overlap(m.offset, m.size, dir_offset, dir_size);
        for (std::size_t j = 0; j < n; ++j) {
            const formats::member& o = a.members[j];
            if (j == i || !inside(o, size)) continue;
            overlaps = overlaps || overlap(m.offset, m.size, o.offset, o.size);
            if (!m.problem.empty()) continue;
            if (j < i && names[j] == names[i]) fail_member("a name taken by a member before it", m);
            if (names[j].starts_with(folders[i])) fail_member("a folder of another member", m);
        }
        if (m.problem.empty() && overlaps) fail_member("overlapping bytes let through", m);
        if (m.problem.starts_with("its bytes overlap") && !overlaps)
            fail_member("marked as overlapping, but doesn't", m);
    }
}

// The member's bytes, read plainly: 255 past its end.
inline std::uint8_t member_byte(const std::uint8_t* data, const formats::member& m,
                                std::int64_t at) {
    return at >= 0 && at < m.size ? data[m.offset + at] : 255;
}

// Where the pixels begin: after a picture lump's sizes, at a texture's first
// offset, at the start of the font.
inline std::int64_t first_pixel(const std::uint8_t* data, const formats::member& m) {
    if (m.format == &formats::lmp_format) return 8;
    if (m.format == &formats::font_format) return 0;
    std::uint32_t at = 0;
    for (int k = 3; k >= 0; --k) at = at << 8 | member_byte(data, m, 24 + k);
    return at;
}

// The pictures a directory lets through read whole, each pixel from its place;
// textures above the size limit are refused. budget is the pixels left to read.
inline void check_picture(const std::uint8_t* data, const formats::in_stream& s,
                          const formats::member& m, std::int64_t& budget) {
    if (m.format != &formats::lmp_format && m.format != &formats::font_format &&
        m.format != &formats::miptex_format)
        return;
    const bool too_large = m.width > picture::max_side || m.height > picture::max_side;
    const std::int64_t pixels = m.width > 0 && m.height > 0 && !too_large ? m.width * m.height : 0;
    if (pixels > budget) return;
    budget -= pixels;
    picture::image im;
    std::string reason;
    if (!reference::read_member_picture(s, m, im, reason)) {
        if (m.format != &formats::miptex_format || !too_large)
            fail_member(("a picture let through can't be read: " + reason).c_str(), m);
        return;
    }
    if (im.width != m.width) fail("picture width", im.width, static_cast<long>(m.width));
    if (im.height != m.height) fail("picture height", im.height, static_cast<long>(m.height));
    const std::int64_t first = first_pixel(data, m);
    for (std::size_t k = 0; k < im.pixels.size(); ++k) {
        const std::uint8_t want = member_byte(data, m, first + static_cast<std::int64_t>(k));
        if (im.pixels[k] != want) fail_at("member pixel", static_cast<long>(k), im.pixels[k], want);
    }
}

// An archive most of whose members are bad, or whose first 4,096 are, is refused.
inline void check_most_good(const formats::archive& a) {
    std::size_t bad = 0, good_first = 0;
    for (std::size_t k = 0; k < a.members.size(); ++k) {
        const bool good = a.members[k].problem.empty();
        bad += good ? 0 : 1;
        good_first += good && k < 4096 ? 1 : 0;
    }
    if (2 * bad > a.members.size())
        fail("bad members of an archive read", static_cast<long>(bad), 0);
    if (!a.members.empty() && good_first == 0) fail("good members among the first 4096", 0, 1);
}

// The archive read from the bytes (through s) into a; false for a refused one, which must
// say why and hold no members (`refused` is the failure's text when it does).
inline bool read_checked(formats::in_stream& s, const std::uint8_t* data, std::size_t size,
                         bool (*read)(formats::in_stream&, formats::archive&), formats::archive& a,
                         const char* refused) {
    open_input(s, data, size);
    const bool read_whole = read(s, a);
    if (read_whole != a.problem.empty()) fail("read, with no problem", read_whole, 1);
    if (!read_whole && !a.members.empty()) fail(refused, 1, 0);
    return read_whole;
}

// A directory read from the bytes, whose header says where its directory is.
inline void check_archive(const std::uint8_t* data, std::size_t size,
                          bool (*read)(formats::in_stream&, formats::archive&),
                          std::int64_t dir_offset, std::int64_t dir_size) {
    formats::in_stream s;
    formats::archive a;
    if (!read_checked(s, data, size, read, a, "members of a refused archive")) return;
    const auto file_size = static_cast<std::int64_t>(size);
    check_most_good(a);
    for (const formats::member& m : a.members) {
        if (!m.problem.empty()) continue;
        if (m.format == &formats::lmp_format && m.size < 8)
            fail_member("a picture lump shorter than its sizes let through", m);
        if (!inside(m, file_size)) fail_member("outside the file", m);
        check_name(m);
        if (formats::find_member(a, m.name) != &m) fail_member("not found by its name", m);
    }
    if (a.members.size() <= compared_members) check_pairs(a, file_size, dir_offset, dir_size);
    auto budget = static_cast<std::int64_t>(largest_kept);
    for (const formats::member& m : a.members)
        if (m.problem.empty()) check_picture(data, s, m, budget);
}

inline std::int64_t long_in(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return at + 4 <= size ? formats::long_at(data + at) : 0;
}

} // namespace fuzz
