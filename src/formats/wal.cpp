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

} // namespace

bool read_wal(in_stream& s, archive& a) {
    a = {};
    std::uint8_t h[wal_header_size] = {};
    seek(s, 0);
    if (read_bytes(s, h, sizeof h) < sizeof h) {
        a.problem = "cut short in its 100-byte header";
        return false;
    }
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
    if (m.problem.empty()) m.problem = too_large(w);
    if (m.problem.empty())
        look_at_pixels(m, w.pixels_at, w.width, w.height, s.size, "the file's end");
    a.members.push_back(std::move(m));
    check_members(a, s.size, {});
    return true;
}

namespace {

// The header of level `level`, checked against the limit.
bool read_header(in_stream& s, int level, wal_header& w, std::string& reason) {
    std::uint8_t h[wal_header_size];
    seek(s, 0);
    if (read_bytes(s, h, sizeof h) < sizeof h) {
        reason = "cut short in its 100-byte header";
        return false;
    }
    w = parse(h, level);
    reason = too_large(w);
    return reason.empty();
}

} // namespace

bool read_wal_picture(in_stream& s, picture::any_image& im, std::string& reason,
                      std::string& made_up) {
    wal_header w;
    if (!read_header(s, 0, w, reason)) return false;
    member seen;
    look_at_pixels(seen, w.pixels_at, w.width, w.height, s.size, "the file's end");
    reason = seen.problem;
    made_up = seen.note;
    if (!reason.empty()) return false;
    read_indices(s, w.pixels_at, w.width, w.height, im);
    return true;
}

bool read_wal_level(in_stream& s, int level, picture::any_image& im, std::string& reason) {
    wal_header w;
    if (!read_header(s, level, w, reason)) return false;
    read_indices(s, w.pixels_at, w.width >> level, w.height >> level, im);
    return true;
}

} // namespace formats
