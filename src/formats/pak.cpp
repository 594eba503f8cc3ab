#include "formats/pak.h"

#include "formats/palette.h"
#include "formats/pcx.h"

#include <cstring>

namespace formats {

namespace {

constexpr std::size_t entry_size = 64;
constexpr std::size_t name_size = 56;

// The last part of a name, and its extension ("" without one).
std::string_view last_part(std::string_view name) { return name.substr(name.rfind('/') + 1); }

std::string_view extension(std::string_view name) {
    const std::string_view part = last_part(name);
    const std::size_t dot = part.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view{} : part.substr(dot + 1);
}

bool named_palette(const std::string& name) {
    return same_name(last_part(name), "palette.lmp", true);
}

// A .lmp holds a picture when its header declares just the pixels that follow
// it: gfx/colormap.lmp and other tables share the extension, and so does the
// palette.
void look_at_lmp(const in_stream& s, member& m) {
    std::uint8_t h[8];
    const bool whole = peek(s, m, h, sizeof h) == sizeof h;
    const std::int64_t w = whole ? long_at(h) : 0, ht = whole ? long_at(h + 4) : 0;
    // Wider or taller would read as a negative size.
    const bool picture = w > 0 && ht > 0 && w <= 0x7FFF && ht <= 0x7FFF && 8 + w * ht == m.size;
    if (m.size == static_cast<std::int64_t>(palette_size) && (!picture || named_palette(m.name))) {
        m.kind = member_kind::palette;
        m.layout = member_layout::none;
    } else if (!picture) {
        m.kind = member_kind::other;
        m.layout = member_layout::none;
    } else {
        m.width = w;
        m.height = ht;
    }
}

void look_at_pcx(const in_stream& s, member& m) {
    // The header alone, not a buffer's worth of the member.
    in_stream part;
    open_part(part, s, m.offset, std::min<std::int64_t>(m.size, 128));
    if (part.size < 12) return;
    const pcx_header header = read_pcx_header(part);
    m.width = static_cast<std::int16_t>(header.xmax + 1);
    m.height = static_cast<std::int16_t>(header.ymax + 1);
}

void read_entry(const std::uint8_t* e, member& m) {
    if (!field_name(e, name_size, m.name))
        m.problem = "its name has no end (no NUL in its 56 bytes)";
    m.offset = long_at(e + name_size);
    m.size = long_at(e + name_size + 4);
}

// Pictures by their extension; a member that can't be used keeps the kind its
// name gives, unread.
void look_at(const in_stream& s, member& m) {
    const std::string_view ext = extension(m.name);
    const member_layout layout = same_name(ext, "lmp", true)   ? member_layout::lmp
                                 : same_name(ext, "pcx", true) ? member_layout::pcx
                                 : same_name(ext, "png", true) ? member_layout::png
                                                               : member_layout::none;
    if (layout == member_layout::none) return;
    m.kind = member_kind::picture;
    m.layout = layout;
    if (!m.problem.empty()) return;
    if (layout == member_layout::lmp) look_at_lmp(s, m);
    if (layout == member_layout::pcx) look_at_pcx(s, m);
}

} // namespace

bool read_pak(in_stream& s, archive& a) {
    std::uint8_t h[header_size];
    if (!read_header(s, "PACK", a, h)) return false;
    const std::int64_t offset = long_at(h + 4), length = long_at(h + 8);
    if (length < 0) {
        a.problem = "a negative directory length (" + std::to_string(length) + ")";
        return false;
    }
    if (length % static_cast<std::int64_t>(entry_size) != 0) {
        a.problem = "a directory of " + std::to_string(length) +
                    " bytes, not a whole number of 64-byte entries";
        return false;
    }
    if (!directory_fits(a, s.size, offset, length)) return false;
    const std::int64_t count = length / static_cast<std::int64_t>(entry_size);
    member judged;
    const auto good = [&](const std::uint8_t* e) {
        judged.problem.clear();
        read_entry(e, judged);
        return good_alone(judged, s.size);
    };
    if (!worth_keeping(s, a, offset, count, entry_size, good)) return false;
    for_each_entry(s, offset, count, entry_size, [&](const std::uint8_t* e) {
        read_entry(e, a.members.emplace_back());
        return true;
    });
    check_members(a, s.size, {{0, header_size}, {offset, length}});
    for (member& m : a.members) look_at(s, m);
    return trusted(a);
}

} // namespace formats
