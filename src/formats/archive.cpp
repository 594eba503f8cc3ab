#include "formats/archive.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace formats {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_char(char a, char b, bool ignore_case) {
    return a == b || (ignore_case && lower(a) == lower(b));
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

// Why a directory of count entries can't be trusted, bad and good of them
// judged so far (all of them, or the first first_entries); empty when it can.
std::string distrust(std::int64_t count, std::int64_t bad, std::int64_t good) {
    if (2 * bad > count)
        return "more than half of its " + std::to_string(count) + " directory entries are bad";
    if (good == 0 && bad >= first_entries)
        return "none of the first " + std::to_string(first_entries) + " of its " +
               std::to_string(count) + " directory entries is good";
    return {};
}

} // namespace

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

// Row by row over the pattern, each row saying which starts of the name the
// pattern so far matches: exact for any mix of the two stars, in pattern
// length times name length steps (names are short, patterns typed).
bool matches(std::string_view pattern, std::string_view name, bool ignore_case) {
    const std::size_t n = name.size();
    std::vector<char> row(n + 1, 0), next(n + 1, 0);
    row[0] = 1;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        std::size_t stars = 0;
        while (c == '*' && p + stars < pattern.size() && pattern[p + stars] == '*') ++stars;
        if (stars > 0) p += stars - 1;
        const bool any = stars > 1; // "**": a run that may cross '/'
        for (std::size_t j = 0; j <= n; ++j) {
            const char before = j > 0 ? name[j - 1] : '\0';
            if (stars > 0)
                next[j] = row[j] || (j > 0 && next[j - 1] && (any || before != '/'));
            else
                next[j] = j > 0 && row[j - 1] &&
                          (c == '?' ? before != '/' : same_char(c, before, ignore_case));
        }
        row.swap(next);
    }
    return row[n] != 0;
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

bool read_header(in_stream& s, const char* magic, const char* what, std::size_t size, archive& a,
                 std::uint8_t* h) {
    a = {};
    seek(s, 0);
    const std::size_t got = read_bytes(s, h, size);
    if (got < 4 || std::memcmp(h, magic, 4) != 0)
        a.problem = std::string("not ") + what + " (it doesn't start with " + magic + ")";
    else if (got < size)
        a.problem = "cut short in its " + std::to_string(size) + "-byte header";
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

void for_each_entry(in_stream& s, std::int64_t offset, std::int64_t count, std::size_t entry_size,
                    const entry_visit& each) {
    // A chunk of whole entries, whatever the directory's size.
    std::uint8_t chunk[16384];
    const std::size_t per_chunk = sizeof chunk / entry_size;
    seek(s, offset);
    for (std::int64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(count - done, static_cast<std::int64_t>(per_chunk)));
        // A file cut short since its size was taken reads as zeros: empty names.
        const std::size_t got = read_bytes(s, chunk, n * entry_size);
        std::memset(chunk + got, 0, n * entry_size - got);
        for (std::size_t k = 0; k < n; ++k)
            if (!each(chunk + k * entry_size)) return;
        done += static_cast<std::int64_t>(n);
    }
}

bool good_alone(const member& m, std::int64_t file_size) {
    return m.problem.empty() && !name_problem(m.name) && range_problem(m, file_size).empty();
}

bool worth_keeping(in_stream& s, archive& a, std::int64_t offset, std::int64_t count,
                   std::size_t entry_size, const entry_visit& good_entry) {
    std::int64_t bad = 0, good = 0;
    for_each_entry(s, offset, count, entry_size, [&](const std::uint8_t* e) {
        ++(good_entry(e) ? good : bad);
        a.problem = distrust(count, bad, good);
        return a.problem.empty();
    });
    return a.problem.empty();
}

bool trusted(archive& a) {
    const auto count = static_cast<std::int64_t>(a.members.size());
    std::int64_t bad = 0, good_first = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        const bool good = a.members[static_cast<std::size_t>(k)].problem.empty();
        bad += good ? 0 : 1;
        good_first += good && k < first_entries ? 1 : 0;
    }
    a.problem = distrust(count, bad, good_first);
    if (a.problem.empty()) return true;
    a.members = {};
    return false;
}

} // namespace formats
