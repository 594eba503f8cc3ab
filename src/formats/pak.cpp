#include "formats/pak.h"

#include "formats/format.h"
#include "formats/palette.h"

#include <cstring>

namespace formats {

namespace {

constexpr std::size_t entry_size = 64;
constexpr std::size_t name_size = 56;

std::string_view last_part(std::string_view name) { return name.substr(name.rfind('/') + 1); }

bool named_palette(const std::string& name) {
    return same_name(last_part(name), "palette.lmp", true);
}

// The sides the member's first bytes declare, for a picture.
void measure(const format& f, head h, member& m) {
    std::int64_t w = -1, ht = -1;
    if (f.sides && f.sides(h, w, ht)) {
        m.width = w;
        m.height = ht;
    }
}

void read_entry(const std::uint8_t* e, member& m) {
    if (!field_name(e, name_size, m.name))
        m.problem = "its name has no end (no NUL in its 56 bytes)";
    m.offset = long_at(e + name_size);
    m.size = long_at(e + name_size + 4);
}

// Pictures by their content first, their extension breaking ties; a member
// that can't be used keeps the format its name gives, unread. A .lmp that
// isn't a picture by its content is the palette (768 bytes) or some other
// table (gfx/colormap.lmp); so is a 768-byte picture named palette.lmp.
void look_at(const in_stream& s, member& m) {
    const format* named = format_by_name(m.name);
    if (!m.problem.empty()) {
        if (named && named->read) {
            m.kind = member_kind::picture;
            m.format = named;
        }
        return;
    }
    std::uint8_t bytes[head_size];
    const head h(bytes, peek(s, m, bytes, sizeof bytes));
    const recognition r = recognise(h, m.size, m.name);
    const bool lmp = r.format == &lmp_format;
    if (lmp && m.size == static_cast<std::int64_t>(palette_size) &&
        (!r.by_content || named_palette(m.name))) {
        m.kind = member_kind::palette;
        return;
    }
    if (!r.format || (lmp && !r.by_content)) return;
    m.format = r.format;
    // An archive inside the archive is no picture (and never looked into).
    if (!r.format->read) return;
    m.kind = member_kind::picture;
    m.note = disagreement(r);
    measure(*r.format, h, m);
}

} // namespace

bool read_pak(in_stream& s, archive& a) {
    std::uint8_t h[header_size];
    if (!read_header(s, "PACK", "a PAK archive", header_size, a, h)) return false;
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
