#include "formats/archive.h"

#include "formats/pak.h"
#include "formats/wad.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace formats {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_char(char a, char b, bool ignore_case) {
    return a == b || (ignore_case && lower(a) == lower(b));
}

// One part of a path against one part of a pattern: the usual walk that goes
// back to the last '*' on a mismatch, which is exact when nothing crosses '/'.
bool part_matches(std::string_view p, std::string_view n, bool ignore_case) {
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() && (p[pi] == '?' || same_char(p[pi], n[ni], ignore_case))) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// The next part of a path from `at` on, and `at` moved past its '/'.
std::string_view next_part(std::string_view path, std::size_t& at) {
    std::size_t end = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, end - at);
    at = end + 1;
    return part;
}

// Why a name can't be a path under an output folder, or null.
const char* name_problem(const std::string& name) {
    if (name.empty()) return "an empty name";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return "its name has a control character";
    if (name[0] == '/') return "its name is an absolute path";
    for (std::size_t at = 0; at <= name.size();) {
        std::string_view part = next_part(name, at);
        if (part.empty()) return "its name has an empty part";
        if (part == "." || part == "..") return "its name has a part that is . or ..";
    }
    return nullptr;
}

// Why a member's bytes aren't all within the file, or nothing.
std::string range_problem(const member& m, std::int64_t file_size) {
    if (m.offset < 0) return "a negative offset (" + std::to_string(m.offset) + ")";
    if (m.size < 0) return "a negative size (" + std::to_string(m.size) + ")";
    if (m.offset <= file_size && m.size <= file_size - m.offset) return {};
    return "its " + std::to_string(m.size) + " bytes at offset " + std::to_string(m.offset) +
           " lie outside the file (" + std::to_string(file_size) + " bytes)";
}

// A run of the file's bytes that a member or the archive itself claims.
struct claim {
    std::int64_t begin, end;
    long who; // a member's index; -1 the archive's header, -2 its directory
};

std::string claimant(const archive& a, long who) {
    if (who == -1) return "the archive's header";
    if (who == -2) return "the archive's directory";
    return a.members[static_cast<std::size_t>(who)].name;
}

void mark_overlap(archive& a, long who, long other) {
    if (who < 0) return;
    member& m = a.members[static_cast<std::size_t>(who)];
    if (m.problem.empty()) m.problem = "its bytes overlap those of " + claimant(a, other);
}

// Sorted by where they begin, a claim overlaps an earlier one exactly when it
// begins before the furthest end so far, and then overlaps the claim of that
// end. A claim overlapped only by later ones holds the furthest end when the
// first of them comes, so marking both sides finds every claim in an overlap.
void check_overlaps(archive& a, const std::vector<byte_range>& reserved,
                    const std::vector<bool>& placed) {
    std::vector<claim> claims;
    for (std::size_t k = 0; k < reserved.size(); ++k)
        if (reserved[k].size > 0)
            claims.push_back({reserved[k].offset, reserved[k].offset + reserved[k].size,
                              -1 - static_cast<long>(k)});
    for (std::size_t k = 0; k < a.members.size(); ++k)
        if (placed[k] && a.members[k].size > 0)
            claims.push_back({a.members[k].offset, a.members[k].offset + a.members[k].size,
                              static_cast<long>(k)});
    std::sort(claims.begin(), claims.end(), [](const claim& x, const claim& y) {
        return x.begin != y.begin ? x.begin < y.begin : x.end < y.end;
    });
    std::size_t furthest = 0;
    for (std::size_t k = 0; k < claims.size(); ++k) {
        if (k > 0 && claims[k].begin < claims[furthest].end) {
            mark_overlap(a, claims[k].who, claims[furthest].who);
            mark_overlap(a, claims[furthest].who, claims[k].who);
        }
        if (claims[k].end > claims[furthest].end) furthest = k;
    }
}

// Two members of one name, or a member whose name is a folder of another's:
// the two can't both be written under one folder. The names sorted by the
// archive's rule of case put each name just before the names it is a folder of.
void check_names_together(archive& a) {
    std::vector<std::string> keys;
    for (const member& m : a.members) {
        keys.push_back(m.name);
        if (a.ignore_case)
            std::transform(keys.back().begin(), keys.back().end(), keys.back().begin(), lower);
    }
    std::vector<std::size_t> order(a.members.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        member& m = a.members[order[k]];
        if (k > 0 && keys[order[k - 1]] == keys[order[k]]) {
            if (m.problem.empty()) m.problem = "a member before it has the same name";
            continue;
        }
        const std::string folder = keys[order[k]] + '/';
        auto after = std::lower_bound(
            order.begin() + static_cast<std::ptrdiff_t>(k) + 1, order.end(), folder,
            [&](std::size_t x, const std::string& f) { return keys[x] < f; });
        if (after != order.end() && keys[*after].starts_with(folder) && m.problem.empty())
            m.problem = "its name is a folder of another member (" + a.members[*after].name + ")";
    }
}

} // namespace

bool read_archive(in_stream& s, archive& a) {
    seek(s, 0);
    std::uint8_t magic[4] = {};
    read_bytes(s, magic, sizeof magic);
    if (std::memcmp(magic, "PACK", 4) == 0) return read_pak(s, a);
    if (std::memcmp(magic, "WAD2", 4) == 0) return read_wad(s, a);
    a = {};
    a.problem = "neither a PAK nor a WAD2 archive";
    return false;
}

const char* kind_name(member_kind k) {
    switch (k) {
    case member_kind::picture:
        return "picture";
    case member_kind::palette:
        return "palette";
    case member_kind::texture:
        return "texture";
    case member_kind::skin:
        return "skin";
    case member_kind::frame:
        return "frame";
    case member_kind::missing:
        return "missing";
    case member_kind::no_pixels:
        return "no pixels";
    case member_kind::other:
        break;
    }
    return "other";
}

const member* find_member(const archive& a, std::string_view name) {
    for (const member& m : a.members)
        if (same_name(m.name, name, a.ignore_case)) return &m;
    return nullptr;
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool matches(std::string_view pattern, std::string_view name, bool ignore_case) {
    std::size_t p = 0, n = 0;
    while (p <= pattern.size() && n <= name.size())
        if (!part_matches(next_part(pattern, p), next_part(name, n), ignore_case)) return false;
    return p > pattern.size() && n > name.size();
}

void open_member(in_stream& part, const in_stream& whole, const member& m) {
    open_part(part, whole, m.offset, m.size);
}

bool open_member(in_stream& s, const char* archive_name, const member& m) {
    in_stream whole;
    if (!open(whole, archive_name)) return false;
    open_part(s, whole, m.offset, m.size);
    s.owns_file = true; // taken over from whole
    return true;
}

std::string output_name(std::string_view name, std::string_view ext) {
    const std::size_t part = name.rfind('/') + 1; // 0 when there is no folder
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= part) dot = name.size();
    std::string out(name.substr(0, dot));
    out += '.';
    out += ext;
    return out;
}

bool same_name(std::string_view a, std::string_view b, bool ignore_case) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!same_char(a[k], b[k], ignore_case)) return false;
    return true;
}

bool field_name(const std::uint8_t* field, std::size_t size, std::string& name) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, size));
    name.assign(reinterpret_cast<const char*>(field),
                end ? static_cast<std::size_t>(end - field) : size);
    return end != nullptr;
}

std::int32_t long_at(const std::uint8_t* b) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | b[k];
    return static_cast<std::int32_t>(v);
}

bool read_header(in_stream& s, const char* magic, archive& a, std::uint8_t* h) {
    a = {};
    seek(s, 0);
    const std::size_t got = read_bytes(s, h, header_size);
    if (got < 4 || std::memcmp(h, magic, 4) != 0)
        a.problem = std::string("not a ") + (magic[0] == 'P' ? "PAK" : "WAD2") +
                    " archive (it doesn't start with " + magic + ")";
    else if (got < header_size)
        a.problem = "cut short in its 12-byte header";
    return a.problem.empty();
}

bool directory_fits(archive& a, std::int64_t file_size, std::int64_t offset, std::int64_t length) {
    const std::string bytes = std::to_string(length) + " bytes";
    const std::string file = " (" + std::to_string(file_size) + " bytes)";
    if (offset < 0)
        a.problem = "a negative directory offset (" + std::to_string(offset) + ")";
    else if (length > file_size)
        a.problem = "a directory of " + bytes + ", larger than the file" + file;
    else if (offset > file_size - length)
        a.problem = "a directory of " + bytes + " at offset " + std::to_string(offset) +
                    ", past the end of the file" + file;
    else if (length > 0 && offset < header_size)
        a.problem = "a directory at offset " + std::to_string(offset) + ", inside the header";
    return a.problem.empty();
}

std::size_t peek(const in_stream& whole, const member& m, std::uint8_t* buf, std::size_t n) {
    in_stream part;
    open_part(part, whole, m.offset, std::min<std::int64_t>(m.size, static_cast<std::int64_t>(n)));
    return read_bytes(part, buf, n);
}

void check_members(archive& a, std::int64_t file_size, const std::vector<byte_range>& reserved) {
    std::vector<bool> placed(a.members.size());
    for (std::size_t k = 0; k < a.members.size(); ++k) {
        member& m = a.members[k];
        const std::string outside = range_problem(m, file_size);
        placed[k] = outside.empty();
        const char* badly_named = name_problem(m.name);
        if (m.problem.empty()) m.problem = badly_named ? badly_named : outside;
        // Shown in lines, a control character would act on the terminal.
        for (char& c : m.name)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    check_overlaps(a, reserved, placed);
    check_names_together(a);
}

} // namespace formats
