/*
 * Builds maps, a WAD, models, sprites and textures as byte vectors from the pictures the caller
 * passes in. Where a header is made here, it starts zero-filled and fields are written into it at
 * fixed places, so a field not written stays 0. Offsets are read off the vector's size just before
 * the data goes in, which makes the order of the appends part of the format. Both map builders put
 * their records through texture_lump.
 */
#include "game_files.h"

#include <algorithm>

namespace fixtures {

namespace {

// Writes no terminator and doesn't grow b: a short text relies on the zeros already there, and a
// text of `field` bytes or more fills the field without a NUL.
void put_text(bytes& b, std::size_t at, const std::string& text, std::size_t field) {
    std::copy_n(text.begin(), std::min(text.size(), field), b.begin() + static_cast<long>(at));
}

void append_long(bytes& b, std::int64_t v) {
    b.resize(b.size() + 4);
    put_long(b, b.size() - 4, v);
}

// Rounds up counting from the start of b: 5 bytes become 8, 8 stay 8.
void pad4(bytes& b) { b.resize((b.size() + 3) / 4 * 4, 0); }

// The four levels, each from level 0 one pixel in 2^L, after a header of
// `header` bytes whose offsets are at offsets_at.
bytes with_levels(std::size_t header, std::size_t offsets_at, const image& im) {
    bytes out(header, 0);
    for (std::size_t level = 0; level < 4; ++level) {
        // The size before this level's pixels go in is its offset: 16x16 after a 100-byte header
        // gives 100, 356, 420 and 436.
        put_long(out, offsets_at + 4 * level, static_cast<std::int64_t>(out.size()));
        const int step = 1 << level;
        // The division drops a remainder, so a side of 5 gives 5, 2, 1 and 0 pixels and no sample
        // falls outside the picture.
        for (int y = 0; y < im.height / step; ++y)
            for (int x = 0; x < im.width / step; ++x)
                out.push_back(im.pixels[static_cast<std::size_t>(y * step * im.width + x * step)]);
    }
    return out;
}

} // namespace

bytes miptex_with_palette(const std::string& name, const image& im, const bytes& rgb, int count) {
    bytes out = miptex_lump(name, im);
    // A given count is written as it is, low byte first, while all of rgb follows regardless, so a
    // caller can make the two disagree.
    const int n = count < 0 ? static_cast<int>(rgb.size() / 3) : count;
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
    out.insert(out.end(), rgb.begin(), rgb.end());
    pad4(out);
    return out;
}

bytes miptex_without_pixels(const std::string& name, int width, int height) {
    bytes out(40, 0);
    put_text(out, 0, name, 16);
    put_long(out, 16, width);
    put_long(out, 20, height);
    return out;
}

namespace {

// The texture lump: the count, the offsets, the records one after another.
bytes texture_lump(const std::vector<bytes>& records) {
    bytes lump;
    append_long(lump, static_cast<std::int64_t>(records.size()));
    // The table needs its room before the first record goes in, since each offset is the lump's
    // size at that moment. With two records it ends at 4 + 2 * 4 = 12, the first one's offset.
    lump.resize(lump.size() + 4 * records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const bool missing = records[k].empty();
        put_long(lump, 4 + 4 * k, missing ? -1 : static_cast<std::int64_t>(lump.size()));
        lump.insert(lump.end(), records[k].begin(), records[k].end());
        pad4(lump);
    }
    return lump;
}

// n bytes that look like no picture and repeat nowhere soon.
bytes filler(std::size_t n, std::uint32_t seed) {
    bytes out(n);
    for (std::uint8_t& b : out) {
        // Unsigned arithmetic wraps, so a seed gives the same bytes on every run. The top byte is
        // used because the low bits of such a generator repeat soonest.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

} // namespace

bytes bsp_file(std::int64_t version, const std::vector<bytes>& records) {
    const bytes lump = texture_lump(records);
    bytes out(bsp_lump, 0);
    put_long(out, 0, version);
    // After the version come 15 entries of offset and size, 4 + 15 * 8 = 124 bytes in all. The
    // textures are entry 2, at byte 20; the others stay 0.
    put_long(out, 4 + 2 * 8, static_cast<std::int64_t>(bsp_lump));
    put_long(out, 4 + 2 * 8 + 4, static_cast<std::int64_t>(lump.size()));
    out.insert(out.end(), lump.begin(), lump.end());
    return out;
}

bytes compiled_bsp_file(std::int64_t version, const std::vector<bytes>& records) {
    // The lumps by their number in the header, in the order they are written
    // (planes, leaves, vertices, nodes, texture infos, faces, clip nodes,
    // mark surfaces, surface edges, edges, models, lighting, visibility,
    // entities, textures), each of about a large map's size.
    struct lump_made {
        std::size_t number, size;
    };
    const lump_made order[] = {{1, 4000 * 20},  {10, 3000 * 28}, {3, 9000 * 12}, {5, 4000 * 24},
                               {6, 1500 * 40},  {7, 7000 * 20},  {9, 9000 * 8},  {11, 9000 * 2},
                               {13, 36000 * 4}, {12, 20000 * 4}, {14, 20 * 64},  {8, 6 << 20},
                               {4, 3 << 20},    {0, 40 * 1024},  {2, 0}};
    bytes out(bsp_lump, 0);
    put_long(out, 0, version);
    for (const lump_made& l : order) {
        bytes data = l.number == 2 ? texture_lump(records)
                                   : filler(l.size, static_cast<std::uint32_t>(l.number));
        if (l.number == 0) data.back() = 0; // the entities' text ends in a NUL
        // The entry's place follows the lump's number, its offset the order of writing: lump 2
        // goes in last but keeps its entry at byte 20. The size is taken before padding.
        put_long(out, 4 + 8 * l.number, static_cast<std::int64_t>(out.size()));
        put_long(out, 4 + 8 * l.number + 4, static_cast<std::int64_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        pad4(out);
    }
    return out;
}

bytes wad3_file(const std::vector<lump>& lumps) {
    bytes out = wad_file(lumps);
    std::copy_n("WAD3", 4, out.begin());
    return out;
}

bytes mdl_file(int width, int height, const std::vector<skin>& skins, mesh m) {
    bytes out(84, 0);
    std::copy_n("IDPO", 4, out.begin());
    put_long(out, 4, 6);
    const std::int64_t counts[] = {
        static_cast<std::int64_t>(skins.size()), width, height, m.vertices, m.triangles, m.frames};
    for (std::size_t k = 0; k < 6; ++k) put_long(out, 48 + 4 * k, counts[k]);
    for (const skin& s : skins) {
        append_long(out, s.group ? 1 : 0);
        // Between a group's type and its pixels stand a count and one long per picture, 4 + 16 =
        // 20 bytes for four. A single skin has no count, so it must hold exactly one picture.
        if (s.group) {
            append_long(out, static_cast<std::int64_t>(s.pictures.size()));
            for (std::size_t k = 0; k < s.pictures.size(); ++k) append_long(out, 0x3e000000);
        }
        for (const bytes& p : s.pictures) out.insert(out.end(), p.begin(), p.end());
    }
    // The vertices, the triangles, and each frame its type, bounds, name and vertices.
    const auto tail = static_cast<std::size_t>(m.vertices * 12 + m.triangles * 16 +
                                               m.frames * (4 + 8 + 16 + m.vertices * 4));
    // The default mesh takes 3 * 12 + 16 + (28 + 3 * 4) = 92 bytes. The sum is made in int before
    // the cast, so it has to fit one.
    const bytes mesh_bytes = filler(tail, 7);
    out.insert(out.end(), mesh_bytes.begin(), mesh_bytes.end());
    return out;
}

bytes spr_file(const std::vector<frame>& frames, int version) {
    bytes out(36, 0);
    std::copy_n("IDSP", 4, out.begin());
    put_long(out, 4, version);
    put_long(out, 24, static_cast<std::int64_t>(frames.size()));
    auto picture = [&out](const image& im) {
        // The minus applies before the division, which rounds towards zero: a 5x3 picture gets -2
        // and 1.
        append_long(out, -im.width / 2);
        append_long(out, im.height / 2);
        append_long(out, im.width);
        append_long(out, im.height);
        out.insert(out.end(), im.pixels.begin(), im.pixels.end());
    };
    for (const frame& f : frames) {
        append_long(out, f.group ? 1 : 0);
        if (f.group) {
            append_long(out, static_cast<std::int64_t>(f.pictures.size()));
            for (std::size_t k = 0; k < f.pictures.size(); ++k) append_long(out, 0x3e000000);
        }
        for (const image& im : f.pictures) picture(im);
    }
    return out;
}

bytes wal_file(const std::string& name, const image& im) {
    // This comes first because it also makes the zeroed header, with the offsets at 40 to 55; the
    // fields below are written around them.
    bytes out = with_levels(100, 40, im);
    put_text(out, 0, name, 32);
    put_long(out, 32, im.width);
    put_long(out, 36, im.height);
    put_text(out, 56, name + "_next", 32);
    return out;
}

} // namespace fixtures
