/*
 * Lists the lumps of a WAD2 archive as members and works out what kind of thing each one is.
 * read_wad checks the header and the directory's place, judges the entries, then reads them into
 * members, with the fields a member has no room for kept in a parallel list of entries. Only after
 * check_members has seen the sizes on disk does settle_size put the real size in, and look_at,
 * which goes by that size, comes last.
 */
#include "formats/wad.h"

#include "formats/format.h"
#include "formats/palette.h"
#include "formats/wad_pictures.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr std::size_t entry_size = 32;
constexpr std::size_t name_size = 16;
constexpr std::int64_t qpic_header = 8;

// A side with its top bit set becomes a huge number rather than a negative one, so it can't pass
// for small.
std::uint32_t unsigned_at(const std::uint8_t* b) { return static_cast<std::uint32_t>(long_at(b)); }

bool is_font(const member& m) { return m.size == font_size && same_name(m.name, "conchars", true); }

// The font is tried first, since it goes by name and size whatever the type says. Kind and format
// are set even for a lump with a problem, but its bytes aren't looked at. A palette lump of any
// size but 768 keeps the kind it had.
void look_at(const in_stream& s, member& m, std::uint8_t type) {
    std::uint8_t h[24];
    if (is_font(m)) {
        m.kind = member_kind::picture;
        m.format = &font_format;
        m.width = m.height = font_side;
    } else if (type == lump_qpic) {
        m.kind = member_kind::picture;
        m.format = &lmp_format;
        if (!m.problem.empty()) return;
        // Read as a loose file, its sizes would come from past its end.
        if (m.size < qpic_header)
            m.problem = "a picture lump of " + std::to_string(m.size) +
                        " bytes, shorter than its 8-byte header";
        else
            lmp_format.sides(head(h, peek(s, m, h, qpic_header)), m.width, m.height);
    } else if (type == lump_palette && m.size == static_cast<std::int64_t>(palette_size)) {
        m.kind = member_kind::palette;
    } else if (type == lump_miptex) {
        m.kind = member_kind::texture;
        m.format = &miptex_format;
        if (!m.problem.empty()) return;
        if (m.size < miptex_header_size) {
            m.problem = "a texture of " + std::to_string(m.size) +
                        " bytes, shorter than its 40-byte header";
        } else if (peek(s, m, h, sizeof h) == sizeof h) {
            // The 16-byte name comes first, then the two sides, which is why 24 bytes are enough
            // here.
            m.width = unsigned_at(h + 16);
            m.height = unsigned_at(h + 20);
            m.problem = texture_too_large(unsigned_at(h + 16), unsigned_at(h + 20));
        }
    }
}

struct entry {
    std::int64_t disk_size, size;
    std::uint8_t type, compression;
};

// Sets a problem but doesn't clear one, so a member used again must be cleared by the caller.
// Bytes 14 and 15 are padding and aren't read.
entry read_entry(const std::uint8_t* e, member& m) {
    if (!field_name(e + 16, name_size, m.name))
        m.problem = "its name has no end (no NUL in its 16 bytes)";
    m.offset = long_at(e);
    m.size = long_at(e + 4); // the bytes it takes in the file
    return {long_at(e + 4), long_at(e + 8), e[12], e[13]};
}

// What a lump holds beyond its bytes on disk can't be read; less is padding.
std::string size_problem(const entry& e) {
    if (e.compression != 0)
        return "a compressed lump (compression " + std::to_string(e.compression) +
               "), which lumpix doesn't read";
    if (e.size < 0) return "a negative size (" + std::to_string(e.size) + ")";
    // 100 bytes with 104 on disk pass, the last 4 being padding; 104 with 100 on disk don't.
    if (e.size > e.disk_size)
        return "a lump of " + std::to_string(e.size) + " bytes with " +
               std::to_string(e.disk_size) + " of them on disk";
    return {};
}

// The first problem found stays, and such a member keeps its size on disk.
void settle_size(member& m, const entry& e) {
    if (!m.problem.empty()) return;
    m.problem = size_problem(e);
    if (m.problem.empty()) m.size = e.size;
}

} // namespace

bool read_wad(in_stream& s, archive& a) {
    std::uint8_t h[header_size];
    if (!read_header(s, "WAD2", "a WAD2 archive", header_size, a, h)) return false;
    a.ignore_case = true;
    const std::int64_t count = long_at(h + 4), offset = long_at(h + 8);
    if (count < 0) {
        a.problem = "a negative lump count (" + std::to_string(count) + ")";
        return false;
    }
    // At most 2^31 - 1 entries of 32 bytes: the product fits in 64 bits with room to spare.
    const std::int64_t length = count * static_cast<std::int64_t>(entry_size);
    if (!directory_fits(a, s.size, offset, length)) return false;
    member judged;
    // Judges an entry by itself, in one scratch member, without adding anything to the archive.
    const auto good = [&](const std::uint8_t* e) {
        judged.problem.clear();
        const entry sizes = read_entry(e, judged);
        return good_alone(judged, s.size) && size_problem(sizes).empty();
    };
    if (!worth_keeping(s, a, offset, count, entry_size, good)) return false;
    std::vector<entry> entries;
    for_each_entry(s, offset, count, entry_size, [&](const std::uint8_t* e) {
        entries.push_back(read_entry(e, a.members.emplace_back()));
        return true;
    });
    check_members(a, s.size, {{0, header_size}, {offset, length}});
    // entries[k] belongs to members[k]: both grew by one in the same step.
    for (std::size_t k = 0; k < a.members.size(); ++k) {
        settle_size(a.members[k], entries[k]);
        look_at(s, a.members[k], entries[k].type);
    }
    return trusted(a);
}

} // namespace formats
