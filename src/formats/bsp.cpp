#include "formats/bsp.h"
#include "formats/format.h"

#include "formats/miptex.h"
#include "formats/picture_members.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr std::int64_t texture_lump_at = 4 + 2 * 8;
// Offsets read at a time, so that the directory grows with the offsets read.
constexpr std::int64_t chunk_offsets = 256;
// A version 30 texture's palette after its levels: the count and 256 colours.
constexpr std::int64_t own_palette_size = 2 + 3 * 256;

struct lump {
    std::int64_t offset, size;
    bool own_palettes;
};

bool known_version(const std::uint8_t* h, bool& own_palettes) {
    const std::int32_t v = long_at(h);
    own_palettes = v == 30;
    return v == 29 || v == 30 || std::memcmp(h, "BSP2", 4) == 0 || std::memcmp(h, "2PSB", 4) == 0;
}

bool read_lump(in_stream& s, archive& a, lump& l) {
    std::uint8_t h[bsp_header_size];
    seek(s, 0);
    const std::size_t got = read_bytes(s, h, sizeof h);
    if (got < 4 || !known_version(h, l.own_palettes)) {
        a.problem = got < 4 ? "not a map (shorter than its version)"
                            : "not a map of version 29, 30, BSP2 or 2PSB (version " +
                                  std::to_string(long_at(h)) + ")";
        return false;
    }
    if (got < sizeof h) {
        a.problem = "cut short in its 124-byte header";
        return false;
    }
    l.offset = long_at(h + texture_lump_at);
    l.size = long_at(h + texture_lump_at + 4);
    if (l.offset < 0 || l.size < 0 || l.offset > s.size || l.size > s.size - l.offset)
        a.problem = "its texture lump (" + std::to_string(l.size) + " bytes at offset " +
                    std::to_string(l.offset) + ") lies outside the file (" +
                    std::to_string(s.size) + " bytes)";
    else if (l.size > 0 && l.size < 4)
        a.problem =
            "a texture lump of " + std::to_string(l.size) + " bytes, too short for its count";
    return a.problem.empty();
}

std::string numbered(const char* what, std::size_t k) {
    return std::string("(") + what + " " + std::to_string(k) + ")";
}

// The texture at `at` in the lump, from its 40-byte record.
void look_at_record(const in_stream& s, const lump& l, std::int64_t at, member& m) {
    std::uint8_t b[miptex_header_size];
    in_stream part;
    open_part(part, s, l.offset + at, miptex_header_size);
    read_bytes(part, b, sizeof b);
    const miptex_header h = parse_miptex(b);
    if (h.name_ends)
        m.name = h.name;
    else
        m.problem = "its name has no end (no NUL in its 16 bytes)";
    m.offset = l.offset + at;
    m.width = h.width;
    m.height = h.height;
    if (!h.offsets[0] && !h.offsets[1] && !h.offsets[2] && !h.offsets[3]) {
        m.kind = member_kind::no_pixels;
        m.size = miptex_header_size;
        return;
    }
    m.kind = member_kind::texture;
    m.format = l.own_palettes ? &miptex_palette_format : &map_miptex_format;
    if (m.problem.empty()) m.problem = miptex_too_large(h);
    if (!m.problem.empty()) return;
    const std::int64_t levels_end = miptex_levels_end(h);
    const std::int64_t wanted =
        std::max(miptex_header_size, levels_end + (l.own_palettes ? own_palette_size : 0));
    m.size = std::min(wanted, l.size - at);
    look_at_pixels(m, h.offsets[0], m.width, m.height, m.size, "the texture lump's end");
    if (l.own_palettes && m.problem.empty()) look_at_own_palette(s, m, levels_end);
}

void look_at_slot(const in_stream& s, const lump& l, std::size_t k, std::int64_t at, member& m) {
    if (at == -1) {
        m.name = numbered("missing", k);
        m.kind = member_kind::missing;
        return;
    }
    m.name = numbered("texture", k);
    m.kind = member_kind::texture;
    if (at >= 0 && at <= l.size - miptex_header_size) return look_at_record(s, l, at, m);
    const bool in_file = l.offset + at >= 0 && l.offset + at <= s.size - miptex_header_size;
    m.problem = "its record at offset " + std::to_string(at) +
                " of the texture lump lies outside " +
                (in_file ? "the lump (" + std::to_string(l.size) + " bytes)"
                         : "the file (" + std::to_string(s.size) + " bytes)");
}

bool over(const member& m, const byte_range& r) {
    return m.offset < r.offset + r.size && r.offset < m.offset + m.size;
}

void mark(member& m, const std::string& other) {
    m.problem = "its bytes overlap those of " + other;
    m.size = 0; // its bytes are another's, and its own can't be told
}

// A record that begins inside the bytes of a good one before it is the one at
// fault: the other keeps its bytes and still reads. So one bad offset costs
// its own texture only, however far its record seems to run. Those over the
// header or the offsets are at fault too. A texture with a problem claims no
// bytes, so that it costs no other texture either.
void mark_overlaps(archive& a, const std::vector<byte_range>& reserved) {
    std::vector<std::size_t> good;
    for (std::size_t k = 0; k < a.members.size(); ++k) {
        member& m = a.members[k];
        if (!m.problem.empty()) m.size = 0; // what it claims can't be trusted
        if (!m.problem.empty() || m.size <= 0) continue;
        if (over(m, reserved[0]) || over(m, reserved[1]))
            mark(m, over(m, reserved[0]) ? "the map's header" : "the texture lump's offsets");
        else
            good.push_back(k);
    }
    std::stable_sort(good.begin(), good.end(), [&](std::size_t x, std::size_t y) {
        return a.members[x].offset < a.members[y].offset;
    });
    std::int64_t furthest = 0;
    std::size_t owner = 0;
    for (std::size_t k : good) {
        member& m = a.members[k];
        if (furthest > m.offset) {
            mark(m, a.members[owner].name);
            continue;
        }
        furthest = m.offset + m.size;
        owner = k;
    }
}

} // namespace

bool read_bsp(in_stream& s, archive& a) {
    a = {};
    lump l{};
    if (!read_lump(s, a, l)) return false;
    a.ignore_case = true;
    if (l.size == 0) return true;
    std::uint8_t c[4];
    seek(s, l.offset);
    read_bytes(s, c, 4);
    const std::int64_t count = long_at(c);
    if (count < 0) {
        a.problem = "a negative texture count (" + std::to_string(count) + ")";
        return false;
    }
    const std::int64_t held = std::min(count, (l.size - 4) / 4);
    if (held < count)
        a.note = "its texture lump holds the offsets of " + std::to_string(held) + " of the " +
                 std::to_string(count) + " textures its count declares";
    std::uint8_t chunk[4 * chunk_offsets];
    for (std::int64_t done = 0; done < held;) {
        const std::int64_t n = std::min(chunk_offsets, held - done);
        read_bytes(s, chunk, static_cast<std::size_t>(4 * n));
        for (std::int64_t k = 0; k < n; ++k) {
            a.members.emplace_back();
            look_at_slot(s, l, a.members.size() - 1, long_at(chunk + 4 * k), a.members.back());
        }
        done += n;
        seek(s, l.offset + 4 + 4 * done); // the records were read through parts of s
    }
    const std::vector<byte_range> reserved = {{0, bsp_header_size}, {l.offset, 4 + 4 * held}};
    mark_overlaps(a, reserved);
    // The names' checks; no overlaps are left for it to find.
    check_members(a, s.size, reserved);
    return true;
}

bool read_map_texture(in_stream& s, const member& m, picture::any_image& im, std::string& reason) {
    if (m.format != &map_miptex_format && m.format != &miptex_palette_format) {
        reason = std::string("not a texture with pixels (") + kind_name(m.kind) + ")";
        return false;
    }
    return read_miptex_picture(s, m.format == &miptex_palette_format, im, reason);
}

} // namespace formats
