/*
 * Builds WAD2 archives and the lumps that go into them. The lump makers turn pictures and palettes
 * into bytes; write_wad checks the names, sorts the lumps and writes header, data and directory in
 * one pass, which works because the offsets are summed up beforehand. It neither creates nor
 * commits the stream: that is the caller's part.
 */
#include "formats/wad_write.h"

#include "formats/lmp.h"
#include "formats/palette.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace formats {

namespace {

constexpr std::size_t name_field = 16;
constexpr std::size_t miptex_header = 40;

// Writes over 4 bytes that out must already have, lowest byte first: 296 becomes 40, 1, 0, 0.
void put_long(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

void put_long(out_stream& s, std::uint32_t v) {
    std::uint8_t b[4];
    for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(v >> (8 * k));
    put_bytes(s, b, sizeof b);
}

// Only A to Z change, whatever the locale; other bytes stay as they are.
std::string folded(std::string_view name) {
    std::string f(name);
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
}

// Bytewise, each byte as a number 0-255, whatever the sign of char here.
bool bytewise_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

std::vector<std::string> lump_name_problems(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    std::map<std::string, std::vector<std::size_t>> by_folded;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& n = names[k];
        if (n.empty())
            lines.push_back("a lump with no name");
        else if (n.size() > lump_name_limit)
            lines.push_back(n + ": a name of " + std::to_string(n.size()) +
                            " characters, longer than the game's " +
                            std::to_string(lump_name_limit));
        else if (n.find('\0') != std::string::npos)
            lines.push_back("a name with a NUL in it, which would cut it short");
        // Names with a problem of their own are compared too, so one name can appear in two lines.
        by_folded[folded(n)].push_back(k);
    }
    // In the order of each clash's first name, so that a line stays where its names are.
    std::vector<std::vector<std::size_t>> clashes;
    // Empty names have each had their line already and aren't reported as a clash.
    for (auto& [key, at] : by_folded)
        if (at.size() > 1 && !key.empty()) clashes.push_back(at);
    // The map goes by name, this by position. For b, A, B, a the groups are {1, 3} and {0, 2};
    // sorted, "b, B" comes before "A, a".
    std::sort(clashes.begin(), clashes.end());
    for (const auto& at : clashes) {
        std::string line;
        for (const std::size_t k : at) line += (line.empty() ? "" : ", ") + names[k];
        lines.push_back(line + ": names the game can't tell apart (they differ at most in case)");
    }
    return lines;
}

bool write_wad(out_stream& s, const std::vector<wad_lump>& lumps) {
    std::vector<std::string> names;
    for (const wad_lump& l : lumps) names.push_back(l.name);
    // Refused before the first byte is written. The copy into the 16-byte name field below relies
    // on this check of the lengths.
    if (!lump_name_problems(names).empty()) return false;
    std::vector<std::size_t> order(lumps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Capitals come before small letters: "Z" before "a". The order sorts indices, so the lumps
    // themselves aren't moved or copied.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return bytewise_less(lumps[a].name, lumps[b].name);
    });
    // The first lump follows the 12-byte header. Lumps of 10 and 20 bytes get offsets 12 and 22,
    // and at ends as 42, the directory's place.
    std::uint32_t at = 12;
    std::vector<std::uint32_t> offsets;
    for (const std::size_t k : order) {
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(lumps[k].data.size());
    }
    put_bytes(s, reinterpret_cast<const std::uint8_t*>("WAD2"), 4);
    put_long(s, static_cast<std::uint32_t>(lumps.size()));
    put_long(s, at);
    // Back to back: nothing between the lumps, so the same lumps give the same bytes.
    for (const std::size_t k : order) put_bytes(s, lumps[k].data.data(), lumps[k].data.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const wad_lump& l = lumps[order[i]];
        // offsets follows the sorted order, so it takes i, where lumps takes order[i].
        put_long(s, offsets[i]);
        put_long(s, static_cast<std::uint32_t>(l.data.size())); // on disk: stored whole
        put_long(s, static_cast<std::uint32_t>(l.data.size()));
        const std::uint8_t kind[4] = {l.type, 0, 0, 0}; // type, no compression, padding
        put_bytes(s, kind, sizeof kind);
        // Zeroed first, so the bytes after a short name are NUL.
        std::uint8_t name[name_field] = {};
        std::memcpy(name, l.name.data(), l.name.size());
        put_bytes(s, name, sizeof name);
    }
    return true;
}

// The sides come from the first level alone; the other levels' pixels are taken as they are, so
// the caller must pass them in the right sizes and order.
std::vector<std::uint8_t> miptex_lump(std::string_view name, const picture::image (&levels)[4]) {
    std::vector<std::uint8_t> out(miptex_header);
    std::memcpy(out.data(), name.data(), std::min(name.size(), lump_name_limit));
    put_long(out, 16, static_cast<std::uint32_t>(picture::kept_width(levels[0])));
    put_long(out, 20, static_cast<std::uint32_t>(picture::kept_height(levels[0])));
    for (std::size_t l = 0; l < 4; ++l) {
        // The lump's length so far is where this level starts. For levels of 256, 64, 16 and 4
        // pixels the offsets are 40, 296, 360 and 376.
        put_long(out, 24 + 4 * l, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), levels[l].pixels.begin(), levels[l].pixels.end());
    }
    return out;
}

std::vector<std::uint8_t> qpic_lump(const picture::image& im) {
    std::vector<std::uint8_t> out;
    out_stream s;
    create_memory(s, out);
    write_lmp(s, im);
    // Needed before out is returned: until then the last bytes, for a small picture all of them,
    // are still in the stream's buffer.
    commit(s);
    return out;
}

// Pixels with no header, so the reader must know the sides, as read_font does.
std::vector<std::uint8_t> raw_lump(const picture::image& im) { return im.pixels; }

// levels must hold palette_size bytes. Six-bit levels are widened over the copy, and the caller's
// stay unchanged.
std::vector<std::uint8_t> palette_lump(const std::uint8_t* levels, bool six_bit_levels) {
    std::vector<std::uint8_t> out(levels, levels + palette_size);
    if (six_bit_levels) widen_levels(levels, out.data());
    return out;
}

} // namespace formats
