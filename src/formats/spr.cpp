/*
 * Lists the pictures of an IDSP sprite as archive members and reads one of them back as indices.
 * read_spr checks the header, then walks the frames in file order, since a frame's start is known
 * only once the one before it is measured. read_frame and read_picture answer the position after
 * what they took, or -1, which ends the walk. read_spr_frame works later, on a stream that starts
 * at a picture's own header.
 */
#include "formats/spr.h"
#include "formats/format.h"

#include "formats/picture_members.h"

#include <cstring>

namespace formats {

namespace {

constexpr std::int64_t picture_header = 16;
// The least a frame takes: its type and a picture's header.
constexpr std::int64_t least_frame = 4 + picture_header;

// The version is judged before the length, so a short file of version 2 is still named as such.
// after is negative when the file ends inside the header.
std::string header_problem(const std::uint8_t* h, std::int64_t after) {
    const std::int32_t version = long_at(h + 4);
    if (version == 2)
        return "a sprite of version 2, whose frames carry a palette of their own, which lumpix "
               "doesn't read";
    if (version != 1) return "a sprite of version " + std::to_string(version) + " (lumpix reads 1)";
    if (after < 0) return "cut short in its 36-byte header";
    const std::int64_t frames = long_at(h + 24);
    std::int64_t total = 0;
    if (frames < 0) return "a negative frame count (" + std::to_string(frames) + ")";
    // 2 frames need at least 40 bytes here; a count the file can't hold is refused before any loop
    // runs on it.
    if (!add_bytes(total, frames, least_frame, after))
        return "its header declares " + std::to_string(frames) + " frames, more than the " +
               std::to_string(after) + " bytes after it hold";
    return {};
}

// Bytes that aren't there count as 0, so the answer means something only when whole comes back
// true.
std::int64_t long_in(in_stream& s, std::int64_t pos, bool& whole) {
    std::uint8_t b[4] = {};
    seek(s, pos);
    whole = read_bytes(s, b, 4) == 4;
    return long_at(b);
}

// The picture at pos as a member; the position after it, or -1 with its problem.
std::int64_t read_picture(in_stream& s, archive& a, std::string name, std::int64_t pos) {
    member m;
    m.name = std::move(name);
    m.offset = pos;
    m.kind = member_kind::frame;
    m.format = &spr_frame_format;
    bool wide = false, high = false;
    const std::int64_t w = long_in(s, pos + 8, wide), h = long_in(s, pos + 12, high);
    std::int64_t end = pos + picture_header;
    if (!wide || !high)
        m.problem = "cut short";
    else
        m.problem = bad_size("frame", w, h);
    // end moves on by the pixels if they fit in the stream: a 16 x 8 picture at 40 ends at 40 + 16
    // + 128 = 184.
    if (m.problem.empty() && !add_bytes(end, w, h, s.size)) m.problem = "cut short";
    if (m.problem.empty()) {
        m.size = end - pos;
        m.width = w;
        m.height = h;
    }
    // Added even when it failed, so that its problem is there to show.
    a.members.push_back(std::move(m));
    return a.members.back().problem.empty() ? end : -1;
}

std::int64_t read_frame(in_stream& s, archive& a, std::size_t k, std::int64_t pos) {
    const std::string name = "frame" + std::to_string(k);
    bool whole = false;
    const std::int64_t type = long_in(s, pos, whole);
    if (whole && type == 0) return read_picture(s, a, name, pos + 4);
    // The second read sets whole anew, so a missing count is reported as cut short too.
    const std::int64_t count = whole && type == 1 ? long_in(s, pos + 4, whole) : 0;
    // A group's picture takes at least a 4-byte interval and a 16-byte header; first serves only
    // to test that before the loop.
    std::int64_t first = pos + 8;
    std::string problem;
    if (!whole)
        problem = "cut short";
    else if (type != 1)
        problem = "a frame of type " + std::to_string(type) + " (0 or 1)";
    else if (count <= 0)
        problem = "a group of " + std::to_string(count) + " frames";
    else if (!add_bytes(first, count, 4 + picture_header, s.size))
        problem = "cut short";
    if (!problem.empty()) {
        member m;
        m.name = name;
        m.kind = member_kind::frame;
        m.problem = problem;
        a.members.push_back(std::move(m));
        return -1;
    }
    // The intervals are stepped over: a group of 3 at 36 has its first picture at 36 + 8 + 12 =
    // 56.
    std::int64_t at = pos + 8 + 4 * count;
    for (std::int64_t j = 0; j < count && at >= 0; ++j)
        at = read_picture(s, a, name + "_" + std::to_string(j), at);
    return at;
}

} // namespace

bool read_spr(in_stream& s, archive& a) {
    a = {};
    std::uint8_t h[spr_header_size] = {};
    seek(s, 0);
    const std::size_t got = read_bytes(s, h, sizeof h);
    if (got < 4 || std::memcmp(h, "IDSP", 4) != 0)
        a.problem = "not a sprite (it doesn't start with IDSP)";
    else if (got < 8)
        a.problem = "cut short in its 36-byte header";
    else
        a.problem = header_problem(h, s.size - spr_header_size);
    if (!a.problem.empty()) return false;
    const std::int64_t frames = long_at(h + 24);
    std::int64_t pos = spr_header_size;
    for (std::size_t k = 0; k < static_cast<std::size_t>(frames) && pos >= 0; ++k)
        pos = read_frame(s, a, k, pos);
    check_members(a, s.size, {{0, spr_header_size}});
    // True even when a frame failed: that problem is the member's, not the archive's.
    return true;
}

bool read_spr_frame(in_stream& s, picture::any_image& im, std::string& reason) {
    std::uint8_t h[picture_header];
    seek(s, 0);
    if (read_bytes(s, h, sizeof h) < sizeof h) {
        reason = "cut short in its 16-byte header";
        return false;
    }
    const std::int64_t w = long_at(h + 8), ht = long_at(h + 12);
    reason = bad_size("frame", w, ht);
    if (!reason.empty()) return false;
    read_indices(s, picture_header, w, ht, im);
    return true;
}

} // namespace formats
