/*
 * Lists the lumps of a WAD3 archive and looks closer at the textures that carry their own palette.
 * read_wad3 reads the directory in chunks, noting each lump's type beside its member, and has
 * check_members go over them before look_at_texture reads from the lumps. read_wad3_texture
 * decodes one texture later, from its member's own stream.
 */
#include "formats/wad3.h"
#include "formats/format.h"

#include "formats/miptex.h"
#include "formats/picture_members.h"

#include <algorithm>

namespace formats {

namespace {

constexpr std::int64_t entry_size = 32;
// Entries read at a time: the directory's memory grows with the entries
// read, never with the count the header declares.
constexpr std::int64_t chunk_entries = 64;

// Each check relies on the one before: the header must be whole before its sides are parsed, the
// sides within the limit before the pixels are measured, and the pixels in order before the
// palette after the last level is looked for. The first problem ends it.
void look_at_texture(const in_stream& s, member& m) {
    m.kind = member_kind::texture;
    m.format = &miptex_palette_format;
    if (!m.problem.empty()) return;
    std::uint8_t b[miptex_header_size];
    if (m.size < miptex_header_size || peek(s, m, b, sizeof b) < sizeof b) {
        m.problem =
            "a texture of " + std::to_string(m.size) + " bytes, shorter than its 40-byte header";
        return;
    }
    const miptex_header h = parse_miptex(b);
    m.width = h.width;
    m.height = h.height;
    m.problem = miptex_too_large(h);
    if (!m.problem.empty()) return;
    look_at_pixels(m, h.offsets[0], m.width, m.height, m.size, "the lump's end");
    if (!m.problem.empty()) return;
    look_at_own_palette(s, m, miptex_levels_end(h));
}

// One entry: the member and its type; its size on disk until the checks.
std::uint8_t read_entry(const std::uint8_t* e, member& m) {
    if (!field_name(e + 16, 16, m.name)) m.problem = "its name has no end (no NUL in its 16 bytes)";
    m.offset = long_at(e);
    m.size = long_at(e + 4);
    // A bad name is reported before compression. The second size, at byte 8, isn't read.
    if (m.problem.empty() && e[13] != 0)
        m.problem = "a compressed lump (compression " + std::to_string(e[13]) +
                    "), which lumpix doesn't read";
    return e[12];
}

} // namespace

bool read_wad3(in_stream& s, archive& a) {
    std::uint8_t h[header_size];
    if (!read_header(s, "WAD3", "a WAD3 archive", sizeof h, a, h)) return false;
    a.ignore_case = true;
    const std::int64_t count = long_at(h + 4), offset = long_at(h + 8);
    if (count < 0) {
        a.problem = "a negative lump count (" + std::to_string(count) + ")";
        return false;
    }
    const std::int64_t length = count * entry_size;
    if (!directory_fits(a, s.size, offset, length)) return false;
    std::vector<std::uint8_t> types;
    std::uint8_t chunk[chunk_entries * entry_size];
    seek(s, offset);
    for (std::int64_t done = 0; done < count;) {
        // 150 entries are read as 64, 64 and 22.
        const std::int64_t n = std::min(chunk_entries, count - done);
        const auto bytes = static_cast<std::size_t>(n * entry_size);
        if (read_bytes(s, chunk, bytes) < bytes) {
            // Drops the members gathered from earlier chunks, so a failed read leaves no partial
            // list.
            a = {};
            a.problem = "the directory can't be read whole";
            return false;
        }
        for (std::int64_t k = 0; k < n; ++k) {
            a.members.emplace_back();
            types.push_back(read_entry(chunk + k * entry_size, a.members.back()));
        }
        done += n;
    }
    check_members(a, s.size, {{0, header_size}, {offset, length}});
    // types[k] goes with members[k]; other types keep what read_entry gave them.
    for (std::size_t k = 0; k < a.members.size(); ++k)
        if (types[k] == lump_miptex_palette) look_at_texture(s, a.members[k]);
    // A lump's own problem doesn't make the archive fail.
    return true;
}

bool read_wad3_texture(in_stream& s, picture::any_image& im, std::string& reason) {
    return read_miptex_picture(s, true, im, reason);
}

} // namespace formats
