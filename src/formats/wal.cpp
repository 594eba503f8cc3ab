#include "formats/wal.h"
#include "formats/format.h"

#include "formats/picture_members.h"

namespace formats {

namespace {

struct wal_header {
    std::int64_t width, height, pixels_at;
};

// The header with the sides and the offset of level `level` (0-3).
wal_header parse(const std::uint8_t* h, int level = 0) {
    return {static_cast<std::uint32_t>(long_at(h + 32)),
            static_cast<std::uint32_t>(long_at(h + 36)),
            static_cast<std::uint32_t>(long_at(h + 40 + 4 * level))};
}

// Why a texture of that size isn't read; a zero side is an empty picture.
std::string too_large(const wal_header& h) {
    if (h.width <= picture::max_side && h.height <= picture::max_side) return {};
    return bad_size("texture", h.width, h.height);
}

// The header's bytes; false, with why, when the file is shorter.
bool header_bytes(in_stream& s, std::uint8_t (&h)[wal_header_size], std::string& reason) {
    seek(s, 0);
    if (read_bytes(s, h, sizeof h) >= sizeof h) return true;
    reason = "cut short in its 100-byte header";
    return false;
}

// Why m, of the sides and first level w tells, can't be read, when it has no
// problem yet: a size above the limit, or less than half its pixels in the
// file; m's note says that fewer than all are there.
void check(member& m, const wal_header& w, std::int64_t size) {
    if (m.problem.empty()) m.problem = too_large(w);
    if (m.problem.empty())
        look_at_pixels(m, w.pixels_at, w.width, w.height, size, "the file's end");
}

} // namespace

bool read_wal(in_stream& s, archive& a) {
    a = {};
    std::uint8_t h[wal_header_size] = {};
    if (!header_bytes(s, h, a.problem)) return false;
    a.names_without_folders = true;
    member m;
    if (!field_name(h, 32, m.name)) m.problem = "its name has no end (no NUL in its 32 bytes)";
    if (m.name.empty()) m.name = "(unnamed)";
    const wal_header w = parse(h);
    m.size = s.size;
    m.kind = member_kind::texture;
    m.format = &wal_format;
    m.width = w.width;
    m.height = w.height;
    check(m, w, s.size);
    a.members.push_back(std::move(m));
    check_members(a, s.size, {});
    return true;
}

bool read_wal_picture(in_stream& s, picture::any_image& im, std::string& reason,
                      std::string& made_up) {
    std::uint8_t h[wal_header_size];
    if (!header_bytes(s, h, reason)) return false;
    const wal_header w = parse(h);
    member seen;
    check(seen, w, s.size);
    reason = seen.problem;
    if (!reason.empty()) return false;
    made_up = seen.note;
    read_indices(s, w.pixels_at, w.width, w.height, im);
    return true;
}

bool read_wal_level(in_stream& s, int level, picture::any_image& im, std::string& reason) {
    std::uint8_t h[wal_header_size];
    if (!header_bytes(s, h, reason)) return false;
    const wal_header w = parse(h, level);
    reason = too_large(w);
    if (!reason.empty()) return false;
    read_indices(s, w.pixels_at, w.width >> level, w.height >> level, im);
    return true;
}

} // namespace formats
