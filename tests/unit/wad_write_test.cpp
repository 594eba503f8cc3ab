/*
 * Writes WAD2 archives from lists of lumps and checks the bytes in two ways. One is a reader kept
 * here that knows only the layout, so a mistake shared by the program's writer and reader still
 * shows; the other is the program's own archive reader. Both work on the same set of lumps, built
 * from seeded random pictures that are kept beside them for comparison. The remaining tests cover
 * the sort order, the empty archive and the names for which the writer must refuse to write.
 */
#include "colour/mip.h"
#include "fixtures.h"
#include "formats/archive.h"
#include "formats/directory.h"
#include "formats/format.h"
#include "formats/lmp.h"
#include "formats/wad.h"
#include "formats/wad_pictures.h"
#include "formats/wad_write.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using fixtures::bytes;

namespace {

picture::image random_picture(std::mt19937& random, int w, int h) {
    picture::image im;
    picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    for (auto& v : im.pixels) v = static_cast<std::uint8_t>(random() % 256);
    return im;
}

// Level 0 is the full size, and each level after it halves both sides.
struct texture {
    picture::image levels[4];
};

// The three smaller levels are made from level 0 by the program's own mip code, so the tests check
// how levels are stored, not how they are averaged.
texture random_texture(std::mt19937& random, int w, int h, const colour::mip_palette& mp) {
    texture t;
    t.levels[0] = random_picture(random, w, h);
    picture::image smaller[3];
    colour::make_mips(mp, t.levels[0], {}, smaller);
    for (int l = 0; l < 3; ++l) t.levels[l + 1] = smaller[l];
    return t;
}

// The commit must succeed even when write_wad returns false; the caller then sees the refusal
// through ok and finds the returned bytes empty. Callers that pass no ok rely on their later
// checks of the bytes.
bytes written(const std::vector<formats::wad_lump>& lumps, bool* ok = nullptr) {
    bytes out;
    formats::out_stream s;
    formats::create_memory(s, out);
    const bool wrote = formats::write_wad(s, lumps);
    if (ok) *ok = wrote;
    EXPECT_TRUE(formats::commit(s));
    return out;
}

// ---- a reader of the layout, written from it alone ---------------------------

std::uint32_t u32(const bytes& b, std::size_t at) {
    // Lowest byte first, so 12, 0, 0, 0 reads as 12. The at() calls throw on a file cut short
    // instead of reading past its end.
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                      b.at(at + 3) << 24);
}

struct entry {
    std::uint32_t offset, disk_size, size;
    std::uint8_t type;
    std::string name;
    bytes data;
};

// A directory entry is 32 bytes: offset, size on disk and size as 4 bytes each, the type, the
// compression, two zero bytes and 16 bytes of name. The checks together leave no byte unaccounted
// for: header, lumps, directory, end.
std::vector<entry> read_layout(const bytes& wad) {
    EXPECT_EQ(std::string(wad.begin(), wad.begin() + 4), "WAD2");
    const std::uint32_t count = u32(wad, 4), dir = u32(wad, 8);
    EXPECT_EQ(wad.size(), dir + 32 * count) << "the directory ends the file";
    std::vector<entry> out;
    std::uint32_t next = 12; // each lump right after the last
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t e = dir + 32 * k;
        entry en{u32(wad, e), u32(wad, e + 4), u32(wad, e + 8), wad[e + 12], {}, {}};
        EXPECT_EQ(wad[e + 13], 0) << "no compression";
        EXPECT_EQ(wad[e + 14], 0);
        EXPECT_EQ(wad[e + 15], 0);
        const auto name = wad.begin() + static_cast<std::ptrdiff_t>(e + 16);
        const auto end = std::find(name, name + 16, 0);
        // A full field of 16 without a NUL fails, which is why 15 characters is the longest name.
        EXPECT_NE(end, name + 16) << "a NUL ends the name";
        en.name.assign(name, end);
        EXPECT_TRUE(std::all_of(end, name + 16, [](std::uint8_t c) { return c == 0; }))
            << en.name << ": zero-filled";
        // Equality rules out both overlap and padding: after the 23-byte picture the next lump
        // starts at an offset that is no multiple of 4.
        EXPECT_EQ(en.offset, next) << en.name;
        EXPECT_EQ(en.disk_size, en.size) << en.name << ": stored whole, no compression";
        en.data.assign(wad.begin() + en.offset, wad.begin() + en.offset + en.size);
        next = en.offset + en.disk_size;
        out.push_back(en);
    }
    // With no lumps next is still 12, so the directory then starts right behind the header.
    EXPECT_EQ(next, dir) << "the directory right after the last lump";
    return out;
}

// A miptex lump's header and levels, checked against the texture it was made of.
void check_miptex(const entry& e, const texture& t) {
    SCOPED_TRACE(e.name);
    // The header is 16 bytes of name, two sizes and four level offsets, 40 in all. A shorter lump
    // ends the check here, before the reads below go past it.
    ASSERT_GE(e.data.size(), 40u);
    const std::string name(e.data.begin(), std::find(e.data.begin(), e.data.begin() + 16, 0));
    EXPECT_EQ(name, e.name) << "the lump's own name as the directory's";
    const std::uint32_t w = u32(e.data, 16), h = u32(e.data, 20);
    EXPECT_EQ(w, static_cast<std::uint32_t>(t.levels[0].width));
    EXPECT_EQ(h, static_cast<std::uint32_t>(t.levels[0].height));
    // For 64 x 32 that is 40 + 2048 + 512 + 128 + 32 = 2760 bytes, with nothing after the last
    // level.
    EXPECT_EQ(e.data.size(), 40 + w * h + w * h / 4 + w * h / 16 + w * h / 64);
    std::uint32_t at = 40;
    for (int l = 0; l < 4; ++l) {
        // Offsets count from the start of the lump, not of the file: a 16 x 16 texture has 40,
        // 296, 360 and 376.
        EXPECT_EQ(u32(e.data, 24 + 4 * static_cast<std::size_t>(l)), at) << "level " << l;
        const std::uint32_t n = (w >> l) * (h >> l);
        EXPECT_EQ(bytes(e.data.begin() + at, e.data.begin() + at + n), t.levels[l].pixels)
            << "level " << l;
        at += n;
    }
}

// Keeps the source pictures next to the lumps made from them, so a test can compare what it reads
// with what went in.
struct built {
    texture wall, fence;
    picture::image pic, font;
    bytes palette = fixtures::game_palette();
    std::vector<formats::wad_lump> lumps;
};

// The fixed seed gives the same lumps on every call. They are listed out of order on purpose of
// the sort test, and they share one generator, so adding a picture in the middle changes the
// pixels of those after it.
built some_lumps() {
    built b;
    colour::mip_palette mp;
    colour::build_mip_palette(mp, b.palette.data(), true);
    std::mt19937 random(11);
    b.wall = random_texture(random, 64, 32, mp);
    b.fence = random_texture(random, 16, 16, mp);
    b.pic = random_picture(random, 3, 5); // 23 bytes: the next lump right after
    b.font = random_picture(random, 128, 128);
    // CONCHARS has the miptex type but holds bare pixels, so a reader can't go by the type alone;
    // "*water" reuses the wall's levels under another name, which its own header must carry.
    b.lumps = {
        {"wall_Big", formats::lump_miptex, formats::miptex_lump("wall_Big", b.wall.levels)},
        {"palette", formats::lump_palette, formats::palette_lump(b.palette.data(), true)},
        {"{fence", formats::lump_miptex, formats::miptex_lump("{fence", b.fence.levels)},
        {"NUM_0", formats::lump_qpic, formats::qpic_lump(b.pic)},
        {"CONCHARS", formats::lump_miptex, formats::raw_lump(b.font)},
        {"*water", formats::lump_miptex, formats::miptex_lump("*water", b.wall.levels)},
    };
    return b;
}

TEST(WadWrite, TheLayoutByAReaderOfItsOwn) {
    const built b = some_lumps();
    const std::vector<entry> got = read_layout(written(b.lumps));
    std::vector<std::string> names;
    for (const entry& e : got) names.push_back(e.name);
    // Bytewise: '*' < 'C' < 'N' < 'p' < 'w' < '{', whatever the case.
    EXPECT_EQ(names, (std::vector<std::string>{"*water", "CONCHARS", "NUM_0", "palette", "wall_Big",
                                               "{fence"}));
    ASSERT_EQ(got.size(), 6u);
    check_miptex(got[0], b.wall);
    EXPECT_EQ(got[1].type, 0x44);
    EXPECT_EQ(got[1].data, b.font.pixels) << "the font has no header";
    EXPECT_EQ(got[2].type, 0x42);
    // Two 4-byte sizes and 3 x 5 pixels, the 23 bytes that leave the next lump unaligned.
    EXPECT_EQ(got[2].size, 8u + 15u);
    EXPECT_EQ(u32(got[2].data, 0), 3u);
    EXPECT_EQ(u32(got[2].data, 4), 5u);
    EXPECT_EQ(bytes(got[2].data.begin() + 8, got[2].data.end()), b.pic.pixels);
    EXPECT_EQ(got[3].type, 0x40);
    ASSERT_EQ(got[3].data.size(), 768u);
    for (std::size_t k = 0; k < 768; ++k)
        ASSERT_EQ(got[3].data[k], b.palette[k] << 2) << "6-bit levels shifted left two, at " << k;
    EXPECT_EQ(got[4].type, 0x44);
    check_miptex(got[4], b.wall);
    check_miptex(got[5], b.fence);
}

// Checks what the archive reader makes of each lump before opening any of them: the kind, the
// format and the size.
TEST(WadWrite, TheProgramsOwnReaderReadsItBack) {
    const built b = some_lumps();
    const bytes wad = written(b.lumps);
    formats::in_stream s;
    formats::open_memory(s, wad.data(), wad.size());
    formats::archive a;
    ASSERT_TRUE(formats::read_archive(s, a)) << a.problem;
    ASSERT_EQ(a.members.size(), 6u);
    for (const auto& m : a.members) EXPECT_EQ(m.problem, "") << m.name;
    using formats::member_kind;
    // Rows stand in the file's sorted order, as they are matched by index. The palette is no
    // picture, so it has no format and -1 for both sizes, while CONCHARS must come out as a font
    // in spite of its miptex type.
    const struct {
        const char* name;
        member_kind kind;
        const formats::format* layout;
        std::int64_t width, height;
    } cases[] = {
        {"*water", member_kind::texture, &formats::miptex_format, 64, 32},
        {"CONCHARS", member_kind::picture, &formats::font_format, 128, 128},
        {"NUM_0", member_kind::picture, &formats::lmp_format, 3, 5},
        {"palette", member_kind::palette, nullptr, -1, -1},
        {"wall_Big", member_kind::texture, &formats::miptex_format, 64, 32},
        {"{fence", member_kind::texture, &formats::miptex_format, 16, 16},
    };
    for (std::size_t k = 0; k < 6; ++k) {
        const formats::member& m = a.members[k];
        EXPECT_EQ(m.name, cases[k].name);
        EXPECT_EQ(m.kind, cases[k].kind) << m.name;
        EXPECT_EQ(m.format, cases[k].layout) << m.name;
        EXPECT_EQ(m.width, cases[k].width) << m.name;
        EXPECT_EQ(m.height, cases[k].height) << m.name;
    }
    formats::in_stream part;
    picture::image im;
    std::string reason;
    // The same part stream is opened anew for each member, by its index in sorted order. Reading a
    // miptex gives its full-size level, hence levels[0].
    formats::open_member(part, s, a.members[5]);
    ASSERT_TRUE(formats::read_miptex(part, im, reason)) << reason;
    EXPECT_EQ(im.pixels, b.fence.levels[0].pixels);
    formats::open_member(part, s, a.members[1]);
    formats::read_font(part, im);
    EXPECT_EQ(im.pixels, b.font.pixels);
    formats::open_member(part, s, a.members[2]);
    formats::read_lmp(part, im);
    EXPECT_EQ(im.pixels, b.pic.pixels);
}

// All six names differ, so sorting leaves just one possible order, and the offsets and the
// directory follow from it.
TEST(WadWrite, TheSameBytesInAnyOrder) {
    built b = some_lumps();
    const bytes first = written(b.lumps);
    std::mt19937 random(5);
    for (int k = 0; k < 5; ++k) {
        std::shuffle(b.lumps.begin(), b.lumps.end(), random);
        EXPECT_EQ(written(b.lumps), first) << "order " << k;
    }
}

TEST(WadWrite, SortedByBytesAsNumbers) {
    // A byte of 128 or more comes after every ASCII letter, whatever the sign of char.
    const std::vector<formats::wad_lump> lumps = {{"\xe9t\xe9", formats::lump_qpic, {1}},
                                                  {"z", formats::lump_qpic, {2}},
                                                  {"A", formats::lump_qpic, {3}},
                                                  {"_", formats::lump_qpic, {4}}};
    std::vector<std::string> names;
    for (const entry& e : read_layout(written(lumps))) names.push_back(e.name);
    // The underscore tells bytewise order from one that ignores case: A is 65 and _ is 95, but a
    // lowered to 97 would come after it.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "_", "z", "\xe9t\xe9"}));
}

TEST(WadWrite, AnEmptyWadIsItsHeader) {
    // The count is 0 and the directory's offset 12, the length of the header itself.
    EXPECT_EQ(written({}), (bytes{'W', 'A', 'D', '2', 0, 0, 0, 0, 12, 0, 0, 0}));
}

// The name check and the writer must agree: a list with any problem line is refused as a whole,
// even when it also holds a good name such as "ok". Clashing names share one line, spelled as
// given, and the lines come in the order in which each group first appears; "slime" clashes with
// nothing and is not mentioned.
TEST(WadWrite, NameProblems) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> lines;
    } cases[] = {
        {"fine", {"wall", "{fence", "+0lava", "*water", "fifteen_chars__"}, {}},
        {"too long",
         {"sixteen_chars___", "ok"},
         {"sixteen_chars___: a name of 16 characters, longer than the game's 15"}},
        {"empty", {"", "ok"}, {"a lump with no name"}},
        {"a NUL", {std::string("a\0b", 3)}, {"a name with a NUL in it, which would cut it short"}},
        {"case clashes, one line each",
         {"Water", "lava", "WATER", "LAVA", "water", "slime"},
         {"Water, WATER, water: names the game can't tell apart (they differ at most in case)",
          "lava, LAVA: names the game can't tell apart (they differ at most in case)"}},
        {"the same name twice",
         {"sky", "sky"},
         {"sky, sky: names the game can't tell apart (they differ at most in case)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formats::lump_name_problems(c.names), c.lines) << c.what;
        std::vector<formats::wad_lump> lumps;
        // The contents are the same for every lump, so only the names can make the writer refuse.
        for (const auto& n : c.names) lumps.push_back({n, formats::lump_qpic, {1, 2, 3}});
        bool ok = false;
        const bytes out = written(lumps, &ok);
        EXPECT_EQ(ok, c.lines.empty()) << c.what;
        if (!c.lines.empty()) {
            EXPECT_TRUE(out.empty()) << c.what << ": nothing written";
        }
    }
}

} // namespace
