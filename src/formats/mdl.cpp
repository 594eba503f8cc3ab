/*
 * Lists a model's skins as an archive's members and reads one skin's pixels as a picture. read_mdl
 * first holds the header's counts against the file's size, then walks the skins in order, since
 * each one's place is known only from where the one before it ends. A skin that breaks this chain
 * becomes the last member, with its problem, and those before it stay. read_mdl_skin takes the
 * sides from the member, as the pixels carry none.
 */
#include "formats/mdl.h"
#include "formats/format.h"

#include "formats/picture_members.h"

namespace formats {

namespace {

// The least each vertex, triangle and frame (its type, bounds, name and one
// 4-byte vertex each) takes after the skins.
constexpr std::int64_t vertex_size = 12, triangle_size = 16, frame_base = 4 + 8 + 16,
                       frame_vertex = 4;

struct header {
    std::int64_t skins, width, height;
};

// Field 0 is at byte 48, field 5 at byte 68. The 64-bit result keeps a product of two fields from
// being worked out in 32 bits.
std::int64_t at(const std::uint8_t* h, int field) { return long_at(h + 48 + 4 * field); }

// The header's counts against the bytes after it: the least the skins (each
// its type and pixels), vertices, triangles and frames take.
std::string header_problem(const std::uint8_t* h, std::int64_t after) {
    if (long_at(h + 4) != 6)
        return "a model of version " + std::to_string(long_at(h + 4)) + " (lumpix reads 6)";
    const std::int64_t skins = at(h, 0), w = at(h, 1), ht = at(h, 2), verts = at(h, 3),
                       tris = at(h, 4), frames = at(h, 5);
    if (skins < 0 || verts < 0 || tris < 0 || frames < 0)
        return "a negative count of skins, vertices, triangles or frames";
    // The sides are checked before any w * ht, here or in skin(). With no skins they go unchecked,
    // but then no member is made from them.
    if (skins > 0) {
        const std::string size = bad_size("skin", w, ht);
        if (!size.empty()) return size;
    }
    // One 8 x 8 skin, 3 vertices, 1 triangle and 1 frame need 68 + 36 + 16 + 12 + 28 = 160 bytes.
    std::int64_t total = 0;
    const bool fit = add_bytes(total, skins, skins > 0 ? 4 + w * ht : 0, after) &&
                     add_bytes(total, verts, vertex_size, after) &&
                     add_bytes(total, tris, triangle_size, after) &&
                     (verts == 0 || add_bytes(total, frames, frame_vertex * verts, after)) &&
                     add_bytes(total, frames, frame_base, after);
    if (fit) return {};
    return "its header declares more skins, vertices, triangles and frames than the " +
           std::to_string(after) + " bytes after it hold";
}

member skin(std::string name, std::int64_t offset, const header& h) {
    member m;
    m.name = std::move(name);
    m.offset = offset;
    m.size = h.width * h.height;
    m.kind = member_kind::skin;
    m.format = &mdl_skin_format;
    m.width = h.width;
    m.height = h.height;
    return m;
}

std::int64_t long_in(in_stream& s, std::int64_t pos, bool& whole) {
    std::uint8_t b[4] = {};
    seek(s, pos);
    whole = read_bytes(s, b, 4) == 4;
    return long_at(b);
}

// The skin at pos and its members; the position after it, or -1 (with the
// last member's problem) when the skins after it can't be found.
std::int64_t read_skin(in_stream& s, archive& a, const header& h, std::size_t k, std::int64_t pos) {
    const std::string name = "skin" + std::to_string(k);
    const std::int64_t pixels = h.width * h.height;
    bool whole = false;
    // A read cut short leaves zeros, which would pass for type 0, so type counts only when whole
    // is true.
    const std::int64_t type = long_in(s, pos, whole);
    std::int64_t end = pos + 4;
    std::string problem;
    if (whole && type == 0 && add_bytes(end, 1, pixels, s.size)) {
        a.members.push_back(skin(name, pos + 4, h));
        return end;
    }
    const std::int64_t count = whole && type == 1 ? long_in(s, pos + 4, whole) : 0;
    // Counted anew, past a group's count; a type 0 that didn't fit above ends as cut short below.
    end = pos + 8;
    if (!whole || type < 0 || type > 1)
        problem = whole ? "a skin of type " + std::to_string(type) + " (0 or 1)" : "cut short";
    else if (type == 1 && count <= 0)
        problem = "a group of " + std::to_string(count) + " skins";
    else if (type == 0 || !add_bytes(end, count, 4 + pixels, s.size))
        problem = "cut short";
    if (!problem.empty()) {
        a.members.push_back(skin(name, pos, h));
        a.members.back().size = 0;
        a.members.back().problem = problem;
        return -1;
    }
    // A group's pixels follow 4 bytes for each skin: with pos 100 and two 8 x 8 skins they start
    // at 116 and 180, and end is 244.
    const std::int64_t first = pos + 8 + 4 * count;
    for (std::int64_t j = 0; j < count; ++j)
        a.members.push_back(skin(name + "_" + std::to_string(j), first + j * pixels, h));
    return end;
}

} // namespace

bool read_mdl(in_stream& s, archive& a) {
    std::uint8_t h[mdl_header_size];
    if (!read_header(s, "IDPO", "a model", sizeof h, a, h)) return false;
    a.problem = header_problem(h, s.size - mdl_header_size);
    if (!a.problem.empty()) return false;
    const header hd{at(h, 0), at(h, 1), at(h, 2)};
    std::int64_t pos = mdl_header_size;
    // A pos of -1 stops the walk, yet the result is still true, so the skins found remain usable.
    for (std::size_t k = 0; k < static_cast<std::size_t>(hd.skins) && pos >= 0; ++k)
        pos = read_skin(s, a, hd, k, pos);
    check_members(a, s.size, {{0, mdl_header_size}});
    return true;
}

bool read_mdl_skin(in_stream& s, const member& m, picture::any_image& im, std::string& reason) {
    if (m.format != &mdl_skin_format) {
        reason = std::string("not a model's skin (") + kind_name(m.kind) + ")";
        return false;
    }
    // skin_read in format.cpp goes by reason, not by the result: it must be empty on success and
    // set on every failure.
    reason = bad_size("skin", m.width, m.height);
    if (!reason.empty()) return false;
    read_indices(s, 0, m.width, m.height, im);
    return true;
}

} // namespace formats
