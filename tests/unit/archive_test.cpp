/*
 * Builds PAK and WAD archives in memory and checks how formats::read_archive lists, marks or
 * refuses them. Bytes go from a maker such as game_pak or three_lumps into open_archive, which
 * keeps them beside the stream and the directory read from them; shared helpers then compare the
 * members with a table of expected results. Damaged archives start as good ones with a field or a
 * name overwritten, so every offset in the tables depends on the exact layout of those makers. Two
 * rules are also checked against slower, plainer versions over random input: which members share
 * bytes, and which names a pattern matches.
 */
#include "formats/archive.h"
#include "formats/directory.h"
#include "formats/format.h"
#include "formats/pcx.h"
#include "formats/wad.h"
#include "in_memory.h"
#include "member_picture.h"
#include "png_maker.h"
#include "scratch.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using fixtures::bytes;
using formats::member_kind;

namespace {

// An archive's bytes with its directory read; the stream reads the bytes.
struct opened {
    // Declared before the stream, so it is destroyed after it. The stream reads this buffer in
    // place, so the bytes must neither move nor be resized while s is in use.
    bytes data;
    formats::in_stream s;
    formats::archive a;
    // What read_archive answered. When it is false, a.problem has the reason and the tests expect
    // a.members to be empty.
    bool read = false;
};

// The struct is put on the heap before anything points into it, so the stream's pointer into data
// stays good when the unique_ptr is handed to the caller. The bytes have to be moved in first:
// opening the stream on the parameter would leave it reading a buffer that dies with this call. A
// refused archive is returned like any other, with read false, since many tests want to see the
// refusal.
std::unique_ptr<opened> open_archive(bytes data) {
    auto o = std::make_unique<opened>();
    o->data = std::move(data);
    formats::open_memory(o->s, o->data.data(), o->data.size());
    o->read = formats::read_archive(o->s, o->a);
    return o;
}

// Looks a member up by name and decodes it. A missing name or a failed read is recorded as a test
// failure without stopping the test, and the caller gets whatever the image holds by then, an
// empty one if the name wasn't found.
picture::image member_picture(const opened& o, const std::string& name) {
    const formats::member* m = formats::find_member(o.a, name);
    EXPECT_NE(m, nullptr) << name;
    picture::image im;
    std::string reason;
    // EXPECT_NE above doesn't leave the function, so without this check a missing member would be
    // dereferenced.
    if (m) {
        EXPECT_TRUE(reference::read_member_picture(o.s, *m, im, reason)) << name << ": " << reason;
    }
    return im;
}

// Compares sides and pixels but not the palette; a test that cares about colours has to compare
// those itself, as the PCX one does.
void expect_same(const picture::image& got, const picture::image& want, const std::string& what) {
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
    EXPECT_EQ(got.pixels, want.pixels) << what;
}

// Filler that is the same on every run and, by its first bytes, no known kind: it starts 0, 2, 4,
// 7. Taken as a little-endian side of a picture that is 117,703,168, so 768 of these bytes in
// gfx/other.lmp can't pass for a picture lump, and the length decides.
bytes table_bytes(std::size_t n) {
    bytes b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<std::uint8_t>(k * 7 / 3);
    return b;
}

// A true-colour PNG of 3 x 2.
bytes small_png() { return png_maker::one_colour(3, 2, 200); }

// A picture of 20 x 38: its lump is 768 bytes, as long as a palette.
fixtures::image palette_sized() { return {20, 38, table_bytes(760)}; }

// The order matters, as tests refer to members by index: 1 is gfx/palette.lmp, 5 the honest PCX, 8
// and 9 the two whose names contradict their content. The last member is a PAK with no entries,
// just its 12-byte header.
bytes game_pak() {
    return fixtures::pak_file({
        {"gfx/conback.lmp", fixtures::lmp_file(fixtures::test_card())},
        {"gfx/palette.lmp", fixtures::game_palette()},
        {"gfx/colormap.lmp", table_bytes(16385)},
        {"gfx/odd.lmp", fixtures::lmp_file(palette_sized())},
        {"gfx/other.lmp", table_bytes(768)},
        {"pics/logo.pcx", fixtures::pcx_file(fixtures::logo(), fixtures::game_palette_8bit())},
        {"pics/shot.PNG", table_bytes(40)},
        {"progs.dat", table_bytes(100)},
        {"gfx/c.lmp", small_png()},
        {"gfx/d.pcx", fixtures::lmp_file(fixtures::sprite())},
        {"maps/start.png", fixtures::pak_file({})},
    });
}

// The order matters here too: CONCHARS is 0 and sb_armor1 is 1. CONCHARS carries type 0x44 and
// bare pixels with no header, so only its name and its 16,384 bytes can tell that it is the font;
// conchars2 is there to show that a longer name isn't taken for it.
bytes game_wad() {
    return fixtures::wad_file({
        {"CONCHARS", 0x44, fixtures::font().pixels},
        {"sb_armor1", formats::lump_qpic, fixtures::lmp_file(fixtures::sprite())},
        {"palette", formats::lump_palette, fixtures::game_palette()},
        {"colormap", formats::lump_palette, table_bytes(16385)},
        {"brick1_2", formats::lump_miptex, fixtures::miptex_lump("brick1_2", fixtures::logo())},
        {"conchars2", formats::lump_qpic, fixtures::lmp_file(fixtures::sprite())},
        {"sound", 0x43, table_bytes(50)},
    });
}

// One expected directory entry. A null format means no format was recognised, and -1 for width and
// height means that the directory gives no sides, as for palettes or for a PNG whose content can't
// be read.
struct kind_case {
    const char* name;
    member_kind kind;
    const formats::format* format;
    std::int64_t size, width, height;
};

// Members are compared by position, so the cases must follow the order of the archive. The ASSERTs
// leave only this helper, not the test that called it; checking the count first keeps the loop
// from indexing past either list.
void expect_members(const opened& o, const std::vector<kind_case>& cases) {
    ASSERT_TRUE(o.read) << o.a.problem;
    ASSERT_EQ(o.a.members.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const formats::member& m = o.a.members[k];
        const kind_case& c = cases[k];
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.problem, "") << c.name;
        // Comparing the kinds by their names makes a failure print words, and turning one side
        // into a std::string compares the text and not two pointers.
        EXPECT_EQ(formats::kind_name(m.kind), std::string(formats::kind_name(c.kind))) << c.name;
        EXPECT_EQ(m.format, c.format) << c.name;
        EXPECT_EQ(m.size, c.size) << c.name;
        EXPECT_EQ(m.width, c.width) << c.name;
        EXPECT_EQ(m.height, c.height) << c.name;
    }
}

} // namespace

// Content first, the extension breaking ties: a PNG saved as gfx/c.lmp is a
// PNG with its sides, a picture lump saved as .pcx a picture lump, and an
// archive inside the archive no picture whatever its name.
TEST(pak, members_are_told_by_their_content_their_extension_and_what_their_header_declares) {
    using enum member_kind;
    const formats::format *lmp = &formats::lmp_format, *pcx = &formats::pcx_format,
                          *png = &formats::png_format, *none = nullptr;
    // The opened archive is a temporary that lives until the end of this whole call, which is long
    // enough, because expect_members keeps nothing of it.
    expect_members(
        *open_archive(game_pak()),
        {
            {"gfx/conback.lmp", picture, lmp, 64008, 320, 200},
            {"gfx/palette.lmp", palette, none, 768, -1, -1},
            {"gfx/colormap.lmp", other, none, 16385, -1, -1},
            {"gfx/odd.lmp", picture, lmp, 768, 20, 38},
            {"gfx/other.lmp", palette, none, 768, -1, -1},
            {"pics/logo.pcx", picture, pcx,
             static_cast<std::int64_t>(
                 fixtures::pcx_file(fixtures::logo(), fixtures::game_palette_8bit()).size()),
             320, 200},
            {"pics/shot.PNG", picture, png, 40, -1, -1},
            {"progs.dat", other, none, 100, -1, -1},
            {"gfx/c.lmp", picture, png, static_cast<std::int64_t>(small_png().size()), 3, 2},
            {"gfx/d.pcx", picture, lmp, 8 + 37 * 23, 37, 23},
            {"maps/start.png", other, &formats::pak_format, 12, -1, -1},
        });
    // Opened a second time because the one above is gone. A note is wanted only where name and
    // content disagree, as for members 8 and 9; the PCX at 5 has a name that fits and so an empty
    // note.
    const auto o = open_archive(game_pak());
    EXPECT_EQ(o->a.members[8].note,
              "a PNG by its content, read as one (its name says a picture lump)");
    EXPECT_EQ(o->a.members[9].note,
              "a picture lump by its content, read as one (its name says a PCX)");
    EXPECT_EQ(o->a.members[5].note, "");
}

TEST(wad, lumps_are_told_by_their_type_and_the_font_by_its_name_and_size) {
    using enum member_kind;
    const formats::format *lmp = &formats::lmp_format, *font = &formats::font_format,
                          *miptex = &formats::miptex_format, *none = nullptr;
    // Each size is written out as a sum so it can be checked by eye: the texture is a 40-byte
    // header and four levels, each with half the sides of the one before, 320 x 200 down to 40 x
    // 25.
    auto o = open_archive(game_wad());
    expect_members(*o, {
                           {"CONCHARS", picture, font, 16384, 128, 128},
                           {"sb_armor1", picture, lmp, 8 + 37 * 23, 37, 23},
                           {"palette", palette, none, 768, -1, -1},
                           {"colormap", other, none, 16385, -1, -1},
                           {"brick1_2", texture, miptex,
                            40 + 320 * 200 + 160 * 100 + 80 * 50 + 40 * 25, 320, 200},
                           {"conchars2", picture, lmp, 8 + 37 * 23, 37, 23},
                           {"sound", other, none, 50, -1, -1},
                       });
    // WAD names are matched without regard to case, and read_archive records that in the archive
    // itself, so find_member needs no flag from its caller. Comparing addresses proves which entry
    // was found: "conchars" is entry 0 and not conchars2, and "sb_armor", one character short,
    // finds nothing.
    EXPECT_TRUE(o->a.ignore_case);
    EXPECT_EQ(formats::find_member(o->a, "conchars"), &o->a.members[0]);
    EXPECT_EQ(formats::find_member(o->a, "SB_Armor1"), &o->a.members[1]);
    EXPECT_EQ(formats::find_member(o->a, "sb_armor"), nullptr);
}

// Unlike in a WAD, case counts in a PAK, and the whole path has to be given: neither GFX/ for gfx/
// nor the last part of the name alone finds the member.
TEST(pak, names_are_found_as_they_are_spelt) {
    auto o = open_archive(game_pak());
    EXPECT_EQ(formats::find_member(o->a, "gfx/palette.lmp"), &o->a.members[1]);
    EXPECT_EQ(formats::find_member(o->a, "GFX/palette.lmp"), nullptr);
    EXPECT_EQ(formats::find_member(o->a, "palette.lmp"), nullptr);
}

TEST(archives, pictures_inside_are_the_pictures_of_the_loose_files) {
    auto pak = open_archive(game_pak());
    expect_same(member_picture(*pak, "gfx/conback.lmp"),
                in_memory::read_lmp(fixtures::lmp_file(fixtures::test_card())), "conback");
    // This member is exactly as long as a palette, so reading it as a picture shows that its
    // header was weighed before its length.
    expect_same(member_picture(*pak, "gfx/odd.lmp"),
                in_memory::read_lmp(fixtures::lmp_file(palette_sized())), "odd");

    auto wad = open_archive(game_wad());
    expect_same(member_picture(*wad, "sb_armor1"),
                in_memory::read_lmp(fixtures::lmp_file(fixtures::sprite())), "sb_armor1");
    // The font and the texture are compared with the fixtures' raw pixels, not with another
    // reader's result, so a mistake shared by two readers couldn't hide here.
    const fixtures::image font = fixtures::font(), logo = fixtures::logo();
    expect_same(member_picture(*wad, "conchars"), in_memory::image_of(128, 128, font.pixels),
                "font");
    expect_same(member_picture(*wad, "brick1_2"), in_memory::image_of(320, 200, logo.pixels),
                "texture");

    // A PCX member is a part of the stream its own reader reads.
    const formats::member* m = formats::find_member(pak->a, "pics/logo.pcx");
    // Has to be an ASSERT, since the pointer is dereferenced two lines on.
    ASSERT_NE(m, nullptr);
    // The part is opened on the archive's stream, so pak has to stay alive until the PCX is read.
    // The reader is meant to see the member as if it were a whole file that starts at 0 and ends
    // with the member.
    formats::in_stream part;
    formats::open_member(part, pak->s, *m);
    picture::image im;
    formats::read_pcx(part, im);
    picture::image want =
        in_memory::read_pcx(fixtures::pcx_file(logo, fixtures::game_palette_8bit()));
    expect_same(im, want, "pcx");
    // expect_same leaves the palette out, and a PCX brings its own, so its 768 bytes are compared
    // here.
    EXPECT_EQ(0, std::memcmp(im.palette, want.palette, 768));
}

// Reading a palette or unknown data as a picture has to fail with a reason that names the kind the
// directory gave it, not with a decoder's complaint about the bytes.
TEST(archives, members_that_are_not_pictures_say_so) {
    auto o = open_archive(game_pak());
    struct {
        const char* name;
        const char* reason;
    } cases[] = {{"gfx/palette.lmp", "not a picture (palette)"},
                 {"progs.dat", "not a picture (other)"},
                 {"gfx/colormap.lmp", "not a picture (other)"}};
    for (auto c : cases) {
        picture::image im;
        std::string reason;
        EXPECT_FALSE(
            reference::read_member_picture(o->s, *formats::find_member(o->a, c.name), im, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

using archive_file = in_scratch_folder;

TEST_F(archive_file, members_read_from_a_file_as_from_memory) {
    put("pak0.pak", game_pak());
    formats::in_stream s;
    ASSERT_TRUE(formats::open(s, "pak0.pak"));
    formats::archive a;
    ASSERT_TRUE(formats::read_archive(s, a));
    // The same archive opened from memory gives the expected pictures; only the source of the
    // bytes differs between the two sides.
    auto mem = open_archive(game_pak());
    for (const auto& m : a.members) {
        // Chooses by the format found in the content, not by the name, so gfx/d.pcx is read here
        // along with gfx/conback.lmp and gfx/odd.lmp.
        if (m.format != &formats::lmp_format) continue;
        picture::image im;
        std::string reason;
        ASSERT_TRUE(reference::read_member_picture(s, m, im, reason));
        expect_same(im, member_picture(*mem, m.name), m.name);
    }
    formats::close(s);
}

// In the lump, the width is at byte 16, the height at 20 and the offset of level 0 at 24; each
// case spoils one of these. Sides over 8192 are refused, but a wrong offset isn't: the picture
// keeps its size and the pixels that lie past the lump's end come out as 255. A width of 0 isn't
// an error either and gives an empty picture.
TEST(wad, a_texture_reads_by_the_limits_of_every_picture) {
    const bytes lump = fixtures::miptex_lump("t", {6, 4, table_bytes(24)});
    struct {
        const char* what;
        std::function<void(bytes&)> spoil;
        // The sides expected of a texture that reads. In the refused cases they are 0 and never
        // compared.
        int width, height;
        const char* reason;
    } cases[] = {
        {"as made", [](bytes&) {}, 6, 4, ""},
        {"level 0 cut short", [](bytes& b) { fixtures::put_long(b, 24, 60); }, 6, 4, ""},
        {"level 0 past the end", [](bytes& b) { fixtures::put_long(b, 24, 1 << 30); }, 6, 4, ""},
        {"level 0 over the header", [](bytes& b) { fixtures::put_long(b, 24, 0); }, 6, 4, ""},
        {"no width", [](bytes& b) { fixtures::put_long(b, 16, 0); }, 0, 4, ""},
        {"too wide", [](bytes& b) { fixtures::put_long(b, 16, 8193); }, 0, 0,
         "a texture of 8193 x 4 is too large (the limit is 8192 x 8192)"},
        {"sides past 32 bits signed", [](bytes& b) { fixtures::put_long(b, 20, 0xFFFFFFF0); }, 0, 0,
         "a texture of 6 x 4294967280 is too large (the limit is 8192 x 8192)"},
    };
    for (auto& c : cases) {
        // A fresh copy for each case, so that one case's damage can't reach the next.
        bytes b = lump;
        c.spoil(b);
        formats::in_stream s;
        formats::open_memory(s, b.data(), b.size());
        picture::image im;
        std::string reason;
        // An empty expected reason means that the read must succeed, so one field of the table
        // stands for both the answer and the text.
        EXPECT_EQ(formats::read_miptex(s, im, reason), *c.reason == 0) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        if (*c.reason) continue;
        EXPECT_EQ(im.width, c.width) << c.what;
        EXPECT_EQ(im.height, c.height) << c.what;
        // Level 0 from where its offset says; past the lump's end, 255.
        const auto at = static_cast<std::uint32_t>(fixtures::long_at(b, 24));
        for (std::size_t k = 0; k < im.pixels.size(); ++k)
            ASSERT_EQ(im.pixels[k], at + k < b.size() ? b[at + k] : 255) << c.what << k;
    }
}

// ---- bad archives ----------------------------------------------------------

namespace {

// The sizes of the contents are fixed, 8 + 4, 8 + 37 * 23 and 16 bytes, and names sit in directory
// fields of fixed length, so renaming members never shifts the offsets that the tables below rely
// on.
bytes three_members(const std::string& a = "a.lmp", const std::string& b = "b.lmp",
                    const std::string& c = "c.dat") {
    return fixtures::pak_file({{a, fixtures::lmp_file({2, 2, {1, 2, 3, 4}})},
                               {b, fixtures::lmp_file(fixtures::sprite())},
                               {c, table_bytes(16)}});
}

// The same contents as three_members, but the third lump starts at 884 and not at 883, where the
// second ends, as the WAD fixture leaves a byte of padding there.
bytes three_lumps(const std::string& a = "a", const std::string& b = "b",
                  const std::string& c = "c") {
    return fixtures::wad_file({{a, formats::lump_qpic, fixtures::lmp_file({2, 2, {1, 2, 3, 4}})},
                               {b, formats::lump_qpic, fixtures::lmp_file(fixtures::sprite())},
                               {c, 0x43, table_bytes(16)}});
}

// The three and a fourth after them, for two marked without most being bad.
bytes four_members() {
    // An archive is refused when more than half of its entries are bad. An overlap marks both
    // members: two of three would refuse the whole archive, while two of four are exactly half and
    // leave the marks to be seen.
    return fixtures::pak_file({{"a.lmp", fixtures::lmp_file({2, 2, {1, 2, 3, 4}})},
                               {"b.lmp", fixtures::lmp_file(fixtures::sprite())},
                               {"c.dat", table_bytes(16)},
                               {"d.dat", table_bytes(16)}});
}

bytes four_lumps() {
    return fixtures::wad_file({{"a", formats::lump_qpic, fixtures::lmp_file({2, 2, {1, 2, 3, 4}})},
                               {"b", formats::lump_qpic, fixtures::lmp_file(fixtures::sprite())},
                               {"c", 0x43, table_bytes(16)},
                               {"d", 0x43, table_bytes(16)}});
}

// A change to an archive made above: an entry's field, or the header's.
std::function<bytes()> pak_with(std::size_t k, std::size_t field, std::int64_t v,
                                bytes (*make)() = nullptr) {
    // Captures by value because the result is kept in a table long after this call has returned.
    // Nothing is built until a test calls it, and each call starts from a new archive. In a PAK
    // entry the field is counted from the entry's start: the name is at 0, the offset at 56 and
    // the size at 60.
    return [=] {
        bytes b = make ? make() : three_members();
        fixtures::put_long(b, fixtures::pak_entry(b, k) + field, v);
        return b;
    };
}
// The WAD counterpart of pak_with, with other fields: the offset is at 0, the size on disk at 4,
// the full size at 8, the compression byte at 13 and the name at 16.
std::function<bytes()> wad_with(std::size_t k, std::size_t field, std::int64_t v,
                                bytes (*make)() = nullptr) {
    return [=] {
        bytes b = make ? make() : three_lumps();
        fixtures::put_long(b, fixtures::wad_entry(b, k) + field, v);
        return b;
    };
}
// Default arguments aren't part of a function's type, so three_members itself can't be passed as a
// bytes (*)(); these two wrappers can.
bytes pak3() { return three_members(); }
bytes wad3() { return three_lumps(); }
// Here at counts from the start of the file. A PAK has its directory's offset at 4 and its length
// in bytes at 8; a WAD has the number of lumps at 4 and the directory's offset at 8. That is why
// the WAD case with 0x7FFFFFFF lumps expects 68,719,476,704 bytes: 2,147,483,647 entries of 32
// bytes, a product that doesn't fit in 32 bits.
std::function<bytes()> header_with(bytes (*m)(), std::size_t at, std::int64_t v) {
    return [=] {
        bytes b = m();
        fixtures::put_long(b, at, v);
        return b;
    };
}

struct bad_case {
    const char* what;
    std::function<bytes()> make;
    // The archive refused, or each member marked ("" for one that still works).
    std::string refused;
    // One text for each member, in directory order. Left empty when the archive is refused, since
    // then there are no members to compare.
    std::vector<std::string> marks;
};

// Three members: a.lmp (12 bytes at 12), b.lmp (859 at 24), c.dat (16 at
// 883); the directory at 899, 192 bytes, the file 1,091 bytes.
const bad_case pak_cases[] = {
    {"cut inside the header",
     [] { return bytes{'P', 'A', 'C', 'K', 0, 0}; },
     "cut short in its 12-byte header",
     {}},
    {"neither kind",
     [] { return bytes{'P', 'A', 'C', 'X', 0, 0, 0, 0, 0, 0, 0, 0}; },
     "not an archive lumpix reads (a PAK, WAD, map, model or sprite)",
     {}},
    {"a negative directory length",
     header_with(pak3, 8, -64),
     "a negative directory length (-64)",
     {}},
    {"a directory of part of an entry",
     header_with(pak3, 8, 65),
     "a directory of 65 bytes, not a whole number of 64-byte entries",
     {}},
    {"a directory larger than the file",
     header_with(pak3, 8, 64 * 100),
     "a directory of 6400 bytes, larger than the file (1091 bytes)",
     {}},
    {"a directory past the end",
     header_with(pak3, 4, 950),
     "a directory of 192 bytes at offset 950, past the end of the file (1091 bytes)",
     {}},
    {"a directory past 2 GiB",
     header_with(pak3, 4, 0x7FFFFFFF),
     "a directory of 192 bytes at offset 2147483647, past the end of the file (1091 bytes)",
     {}},
    {"a negative directory offset",
     header_with(pak3, 4, -5),
     "a negative directory offset (-5)",
     {}},
    {"a directory over the header",
     header_with(pak3, 4, 4),
     "a directory at offset 4, inside the header",
     {}},
    {"a negative offset", pak_with(0, 56, -1), "", {"a negative offset (-1)", "", ""}},
    {"a negative size", pak_with(1, 60, -859), "", {"", "a negative size (-859)", ""}},
    {"a member past the end",
     pak_with(2, 60, 300),
     "",
     {"", "", "its 300 bytes at offset 883 lie outside the file (1091 bytes)"}},
    {"a member past 2 GiB",
     pak_with(2, 56, 0x7FFFFFF0),
     "",
     {"", "", "its 16 bytes at offset 2147483632 lie outside the file (1091 bytes)"}},
    {"overlapping members",
     pak_with(1, 56, 20, four_members),
     "",
     {"its bytes overlap those of b.lmp", "its bytes overlap those of a.lmp", "", ""}},
    {"one member inside another",
     pak_with(0, 56, 30, four_members),
     "",
     {"its bytes overlap those of b.lmp", "its bytes overlap those of a.lmp", "", ""}},
    {"a member over the directory",
     pak_with(2, 56, 890),
     "",
     {"", "", "its bytes overlap those of the archive's directory"}},
    {"a member over the header",
     pak_with(0, 56, 0),
     "",
     {"its bytes overlap those of the archive's header", "", ""}},
    {"most members bad",
     [] { return three_members("", "b.lmp", "/c.dat"); },
     "more than half of its 3 directory entries are bad",
     {}},
    {"most members over one another",
     pak_with(1, 56, 20),
     "more than half of its 3 directory entries are bad",
     {}},
    {"a name without an end",
     [] {
         bytes b = three_members();
         // Fills the whole 56-byte name field of the second entry and stops right before its
         // offset, so the name is the only thing wrong with it.
         std::fill_n(b.begin() + static_cast<long>(fixtures::pak_entry(b, 1)), 56, 'x');
         return b;
     },
     "",
     {"", "its name has no end (no NUL in its 56 bytes)", ""}},
};

// The same three members under other names, one of them marked.
struct name_case {
    const char* what;
    const char* names[3];
    // Which of the three is to be marked. Of two equal names it is the later one, so the first can
    // still be found; of a file and a folder with the same name it is the file.
    std::size_t marked;
    const char* reason;
};

// Shared by the cases with . and with .., which get the same text wherever in the path the part
// stands.
const char* const climbs = "its name has a part that is . or ..";
const name_case pak_name_cases[] = {
    {"a name that climbs out", {"../a.lmp", "b.lmp", "c.dat"}, 0, climbs},
    {"a name that climbs out halfway", {"a.lmp", "gfx/../../b.lmp", "c.dat"}, 1, climbs},
    {"a name of this folder", {"a.lmp", "./b.lmp", "c.dat"}, 1, climbs},
    {"an absolute name", {"/etc/a.lmp", "b.lmp", "c.dat"}, 0, "its name is an absolute path"},
    {"an empty name", {"", "b.lmp", "c.dat"}, 0, "an empty name"},
    {"an empty part", {"gfx//a.lmp", "b.lmp", "c.dat"}, 0, "its name has an empty part"},
    {"a name that is a folder", {"gfx/", "b.lmp", "c.dat"}, 0, "its name has an empty part"},
    {"a control character", {"a\x1b[2J.lmp", "b.lmp", "c"}, 0, "its name has a control character"},
    {"two members of one name", {"a.lmp", "a.lmp", "c"}, 1, "a member before it has the same name"},
    {"a member that is another's folder",
     {"a.lmp", "b", "b/c.dat"},
     1,
     "its name is a folder of another member (b/c.dat)"},
};

// Three lumps: a (12 bytes at 12), b (859 at 24), c (16 at 884); the
// directory at 900, 96 bytes, the file 996 bytes.
const bad_case wad_cases[] = {
    {"cut inside the header",
     [] {
         // Five bytes: enough to know a WAD by its first four, too few for the header, so the
         // complaint is about the length and not the kind.
         return bytes{'W', 'A', 'D', '2', 3};
     },
     "cut short in its 12-byte header",
     {}},
    {"a negative lump count", header_with(wad3, 4, -1), "a negative lump count (-1)", {}},
    {"more lumps than the file holds",
     header_with(wad3, 4, 0x7FFFFFFF),
     "a directory of 68719476704 bytes, larger than the file (996 bytes)",
     {}},
    {"a directory past the end",
     header_with(wad3, 8, 901),
     "a directory of 96 bytes at offset 901, past the end of the file (996 bytes)",
     {}},
    {"a negative directory offset",
     header_with(wad3, 8, -1),
     "a negative directory offset (-1)",
     {}},
    {"a compressed lump",
     [] {
         bytes b = three_lumps();
         // Sets the compression byte of the second lump and leaves both sizes alone, so the mark
         // can come only from that byte.
         b[fixtures::wad_entry(b, 1) + 13] = 1;
         return b;
     },
     "",
     {"", "a compressed lump (compression 1), which lumpix doesn't read", ""}},
    {"more bytes than it has on disk",
     wad_with(0, 8, 13),
     "",
     {"a lump of 13 bytes with 12 of them on disk", "", ""}},
    {"a negative size", wad_with(0, 8, -2), "", {"a negative size (-2)", "", ""}},
    {"a negative size on disk", wad_with(0, 4, -2), "", {"a negative size (-2)", "", ""}},
    {"a lump past the end",
     wad_with(2, 0, 990),
     "",
     {"", "", "its 16 bytes at offset 990 lie outside the file (996 bytes)"}},
    {"overlapping lumps",
     wad_with(2, 0, 800, four_lumps),
     "",
     {"", "its bytes overlap those of c", "its bytes overlap those of b", ""}},
    {"a name without an end",
     [] {
         bytes b = three_lumps();
         // The name is the last field of a 32-byte entry, so these 16 bytes end exactly where the
         // entry does, which for the third lump is the end of the file.
         std::fill_n(b.begin() + static_cast<long>(fixtures::wad_entry(b, 2) + 16), 16, 'x');
         return b;
     },
     "",
     {"", "", "its name has no end (no NUL in its 16 bytes)"}},
    {"names alike but for case",
     [] { return three_lumps("a", "A"); },
     "",
     {"", "a member before it has the same name", ""}},
    {"a name that climbs out",
     [] { return three_lumps("a", "b", ".."); },
     "",
     {"", "", "its name has a part that is . or .."}},
    {"a texture too short for its header",
     [] {
         // One byte less than the header, the longest lump that has to be marked. The good lump
         // beside it keeps the bad entries at one of two, not more than half, so the archive is
         // still read.
         return fixtures::wad_file({{"a", formats::lump_qpic, fixtures::lmp_file({1, 1, {1}})},
                                    {"t", formats::lump_miptex, table_bytes(39)}});
     },
     "",
     {"", "a texture of 39 bytes, shorter than its 40-byte header"}},
    {"a picture lump too short for its header",
     [] {
         return fixtures::wad_file({{"a", formats::lump_qpic, fixtures::lmp_file({1, 1, {1}})},
                                    {"p", formats::lump_qpic, {2, 0, 0, 0}}});
     },
     "",
     {"", "a picture lump of 4 bytes, shorter than its 8-byte header"}},
    {"most lumps too short for their header",
     [] {
         // Two bad lumps of three, one with half a header and one with no bytes at all: a lump
         // whose type says picture counts as bad even when it is empty.
         return fixtures::wad_file({{"a", formats::lump_qpic, fixtures::lmp_file({1, 1, {1}})},
                                    {"p", formats::lump_qpic, {2, 0, 0, 0}},
                                    {"q", formats::lump_qpic, {}}});
     },
     "more than half of its 3 directory entries are bad",
     {}},
    {"most lumps compressed",
     [] {
         bytes b = three_lumps();
         // Lumps 0 and 2 are spoilt and the good one is between them, so the count has to take in
         // the entire directory and not just a run of bad entries.
         b[fixtures::wad_entry(b, 0) + 13] = 1;
         b[fixtures::wad_entry(b, 2) + 13] = 1;
         return b;
     },
     "more than half of its 3 directory entries are bad",
     {}},
    {"a texture wider than any picture",
     [] {
         bytes t = fixtures::miptex_lump("t", {6, 4, table_bytes(24)});
         // The width is changed in the lump before it is packed, so the WAD around it is in order.
         // The expected text is the one read_miptex gives for the same sides, but here the member
         // has it as soon as the directory is read.
         fixtures::put_long(t, 16, 8193);
         return fixtures::wad_file({{"a", formats::lump_qpic, fixtures::lmp_file({1, 1, {1}})},
                                    {"t", formats::lump_miptex, t}});
     },
     "",
     {"", "a texture of 8193 x 4 is too large (the limit is 8192 x 8192)"}},
};

// Runs one case to its end. A refused archive must give its reason and read as false; otherwise
// each member has to carry exactly the mark expected of it. A marked member must then fail to read
// with that same text, and an unmarked picture must still decode.
void expect_refusals(const bad_case& c) {
    auto o = open_archive(c.make());
    EXPECT_EQ(o->a.problem, c.refused) << c.what;
    EXPECT_EQ(o->read, c.refused.empty()) << c.what;
    if (!c.refused.empty()) return;
    ASSERT_EQ(o->a.members.size(), c.marks.size()) << c.what;
    for (std::size_t k = 0; k < c.marks.size(); ++k) {
        const formats::member& m = o->a.members[k];
        EXPECT_EQ(m.problem, c.marks[k]) << c.what << ", member " << k;
        // New for each member, so a reason or picture left by the one before can't satisfy the
        // checks.
        picture::image im;
        std::string reason;
        const bool read = reference::read_member_picture(o->s, m, im, reason);
        if (!m.problem.empty()) {
            EXPECT_FALSE(read) << c.what;
            EXPECT_EQ(reason, m.problem) << c.what;
        } else if (m.kind == member_kind::picture) {
            // The others still work, whatever is wrong beside them.
            EXPECT_TRUE(read) << c.what << ", member " << k << ": " << reason;
            // The width listed with the directory was taken from the header alone; the decoded
            // picture has to agree with it.
            EXPECT_EQ(m.width, im.width) << c.what;
        }
    }
}

} // namespace

TEST(pak, bad_directories_are_refused_and_bad_members_marked) {
    for (const bad_case& c : pak_cases) expect_refusals(c);
    for (const name_case& c : pak_name_cases) {
        // Turns a name case into a bad_case: three empty marks, then the one reason at its index.
        // The lambda can capture by reference because expect_refusals calls it before this round
        // of the loop ends.
        std::vector<std::string> marks(3);
        marks[c.marked] = c.reason;
        auto make = [&] { return three_members(c.names[0], c.names[1], c.names[2]); };
        expect_refusals({c.what, make, "", marks});
    }
}

TEST(wad, bad_directories_are_refused_and_bad_lumps_marked) {
    for (const bad_case& c : wad_cases) expect_refusals(c);
}

// Compares the marks with a check of every pair of members over 2,000 random layouts. The
// generator has a fixed seed, so a failing round number leads to the same layout again.
TEST(pak, exactly_the_members_that_share_bytes_are_marked) {
    std::mt19937 rng(13);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t n = 1 + rng() % 8, data = 40;
        std::vector<fixtures::member> members;
        // Members start without bytes, so pak_file puts the directory right behind the header, at
        // 12. The 40 bytes are then inserted there, and the directory's offset in the header has
        // to be moved to 52 to match.
        for (std::size_t k = 0; k < n; ++k) members.push_back({"m" + std::to_string(k), {}});
        bytes b = fixtures::pak_file(members);
        // Every member somewhere in a run of 40 bytes between the header and the directory.
        b.insert(b.begin() + 12, data, 0);
        fixtures::put_long(b, 4, 12 + static_cast<std::int64_t>(data));
        std::vector<std::pair<std::int64_t, std::int64_t>> at;
        for (std::size_t k = 0; k < n; ++k) {
            // Offsets run from 12 to 51, and a third of the members get no bytes on purpose, the
            // others up to 11. The size is then cut at the directory: offset 50 with size 11
            // becomes size 2. Otherwise members could be marked for overlapping the directory,
            // which this test doesn't count.
            const std::int64_t offset = 12 + rng() % data, size = rng() % 3 ? rng() % 12 : 0;
            at.push_back({offset, std::min<std::int64_t>(size, 12 + data - offset)});
            fixtures::put_long(b, fixtures::pak_entry(b, k) + 56, at.back().first);
            fixtures::put_long(b, fixtures::pak_entry(b, k) + 60, at.back().second);
        }
        auto o = open_archive(b);
        // Two members share bytes when each starts before the other ends. Those that only touch
        // don't: 3 bytes at 12 end at 15, where the next may begin. A member of size 0 shares with
        // none, even in the middle of another.
        std::vector<bool> shared(n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                shared[i] = shared[i] || (j != i && at[i].second > 0 && at[j].second > 0 &&
                                          at[i].first < at[j].first + at[j].second &&
                                          at[j].first < at[i].first + at[i].second);
        // Most members marked refuse the archive as a whole.
        const auto marked =
            static_cast<std::size_t>(std::count(shared.begin(), shared.end(), true));
        // Exactly half marked is still accepted: 2 of 4 reads, 2 of 3 doesn't.
        ASSERT_EQ(o->read, 2 * marked <= n) << round;
        if (!o->read) {
            ASSERT_TRUE(o->a.members.empty()) << round;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(o->a.members[i].problem.empty(), !shared[i]) << round << " member " << i;
    }
}

// bad empty names, then good members, then bad ones again: none of them with
// bytes, each good one its own name.
bytes bad_then_good(std::size_t bad, std::size_t good, std::size_t bad_after = 0) {
    // A default member has an empty name, which is what makes it bad; resize at the end adds more
    // of the same. As none has any bytes, overlaps can't add marks of their own.
    std::vector<fixtures::member> members(bad);
    for (std::size_t k = 0; k < good; ++k) members.push_back({"m" + std::to_string(k), {}});
    members.resize(bad + good + bad_after);
    return fixtures::pak_file(members);
}

TEST(pak, an_archive_whose_first_entries_hold_none_good_is_refused) {
    // 5,000 of the 9,096 entries are good, so the rule about more than half wouldn't refuse this
    // archive; only the look at the first 4,096 does. With one bad entry fewer, entry 4,095 is
    // good and the whole directory is read.
    const std::string refused = "none of the first 4096 of its 9096 directory entries is good";
    auto o = open_archive(bad_then_good(4096, 5000));
    EXPECT_FALSE(o->read);
    EXPECT_EQ(o->a.problem, refused);
    EXPECT_TRUE(o->a.members.empty());
    // One good member among the first 4,096 is enough, while most are good.
    o = open_archive(bad_then_good(4095, 5001));
    ASSERT_TRUE(o->read) << o->a.problem;
    ASSERT_EQ(o->a.members.size(), 9096u);
    EXPECT_EQ(o->a.members[4094].problem, "an empty name");
    EXPECT_EQ(o->a.members[4095].problem, "");
    // More than half bad, wherever the good ones are.
    o = open_archive(bad_then_good(1, 5000, 5000));
    // Here 5,001 of 10,001 are bad, just over half, and the good ones begin at entry 1, so the
    // rule about the first 4,096 can't be what refuses it.
    EXPECT_EQ(o->a.problem, "more than half of its 10001 directory entries are bad");
}

// Directories read a chunk of entries at a time: every entry of many chunks
// is read where it is, whatever chunk it falls in.
TEST(archives, a_directory_of_many_chunks_reads_every_entry) {
    const std::size_t n = 1500;
    std::vector<fixtures::member> members;
    std::vector<fixtures::lump> lumps;
    for (std::size_t k = 0; k < n; ++k) {
        // Parentheses make this k % 5 copies of one byte, where braces would make a list of two.
        // Sizes go from 0 to 4 and the byte is k modulo 256, so an entry read from its neighbour's
        // place shows up: member 258 has 3 bytes, each of them 2.
        const bytes data(k % 5, static_cast<std::uint8_t>(k));
        members.push_back({"m" + std::to_string(k), data});
        lumps.push_back({"m" + std::to_string(k), 0x43, data});
    }
    for (const bytes& file : {fixtures::pak_file(members), fixtures::wad_file(lumps)}) {
        auto o = open_archive(file);
        ASSERT_TRUE(o->read) << o->a.problem;
        ASSERT_EQ(o->a.members.size(), n);
        for (std::size_t k = 0; k < n; ++k) {
            const formats::member& m = o->a.members[k];
            ASSERT_EQ(m.name, "m" + std::to_string(k));
            ASSERT_EQ(m.problem, "") << k;
            ASSERT_EQ(m.size, static_cast<std::int64_t>(k % 5)) << k;
            // Goes through the offset that was read and looks at the archive's own bytes, so it
            // checks where the member lies as well as how long it is.
            for (std::int64_t at = 0; at < m.size; ++at)
                ASSERT_EQ(o->data[static_cast<std::size_t>(m.offset + at)], k % 256) << k;
        }
    }
}

// The escape character and the newline each become a ?, and the printable rest stays. The member
// is marked for its name, but that name still gets printed, and a raw escape sequence could drive
// the terminal. One bad member of three leaves the archive readable.
TEST(archives, names_in_lines_never_carry_control_characters) {
    auto o = open_archive(three_members("a\x1b[2J\n.lmp"));
    EXPECT_EQ(o->a.members[0].name, "a?[2J?.lmp");
}

// ---- names -------------------------------------------------------------------

TEST(archives, patterns_match_as_the_shell_within_one_folder_and_two_stars_across) {
    struct {
        const char* pattern;
        const char* name;
        bool ignore_case, match;
    } cases[] = {
        {"gfx/*.lmp", "gfx/conback.lmp", false, true},
        {"gfx/*.lmp", "gfx/sub/conback.lmp", false, false},
        {"gfx/*.lmp", "gfx/conback.pcx", false, false},
        {"*", "progs.dat", false, true},
        {"*", "gfx/conback.lmp", false, false},
        {"*/*", "gfx/conback.lmp", false, true},
        {"gfx/*", "gfx/", false, true},
        {"*", "", false, true},
        {"?", "", false, false},
        {"sb_?????", "sb_armor", false, true},
        {"sb_?????", "sb_armor1", false, false},
        {"*a*b*c*", "xaybzc", false, true},
        {"*a*b*c*", "xaybz/c", false, false},
        {"*.lmp", ".lmp", false, true},
        {"a*b", "a/b", false, false},
        {"a?b", "a/b", false, false},
        {"**", "abc", false, true},
        {"gfx/palette.lmp", "gfx/palette.lmp", false, true},
        {"GFX/*.LMP", "gfx/conback.lmp", false, false},
        {"SB_*", "sb_armor1", true, true},
        {"conchars", "CONCHARS", true, true},
        {"*[1]", "a[1]", false, true},
        {"a[1]", "a1", false, false},
        // ** crosses folders, * and ? beside it still don't.
        {"**", "gfx/conback.lmp", false, true},
        {"**.lmp", "gfx/conback.lmp", false, true},
        {"**.lmp", "gfx/conback.pcx", false, false},
        {"gfx/**", "gfx/sub/a.lmp", false, true},
        {"gfx/**", "pics/a.lmp", false, false},
        {"a**b", "a/x/y/b", false, true},
        {"**/conback.lmp", "conback.lmp", false, false},
        {"**/*.lmp", "gfx/sub/a.lmp", false, true},
        {"*/**", "gfx", false, false},
        {"***", "a/b", false, true},
        {"**/SB_*", "wad/sb_armor1", true, true},
    };
    for (auto c : cases)
        EXPECT_EQ(formats::matches(c.pattern, c.name, c.ignore_case), c.match)
            << c.pattern << " ~ " << c.name;
    EXPECT_TRUE(formats::has_wildcards("gfx/*.lmp"));
    EXPECT_TRUE(formats::has_wildcards("sb_?"));
    EXPECT_FALSE(formats::has_wildcards("gfx/conback.lmp"));
}

namespace {
// Every way of letting each '*' take a run, one at a time; "**" may take '/'.
bool plain_match(const char* p, const char* n) {
    if (*p == 0) return *n == 0;
    // Has to come before the single star, or "**" would be taken as two stars that both stop at a
    // slash.
    if (p[0] == '*' && p[1] == '*')
        for (const char* k = n;; ++k) {
            // The rest is tried before the end of the name is tested, so a run that takes
            // everything left is tried as well.
            if (plain_match(p + 2, k)) return true;
            if (*k == 0) return false;
        }
    if (*p == '*')
        for (const char* k = n;; ++k) {
            if (plain_match(p + 1, k)) return true;
            if (*k == 0 || *k == '/') return false;
        }
    // Checked before stepping on, so neither a letter nor a ? can go past the end of the name.
    if (*n == 0 || (*p == '?' ? *n == '/' : *p != *n)) return false;
    return plain_match(p + 1, n + 1);
}
} // namespace

TEST(archives, patterns_match_as_trying_every_way_would) {
    // A fixed seed makes failures repeatable. So small an alphabet makes matches and runs of stars
    // frequent.
    std::mt19937 rng(15);
    const char letters[] = "ab/*?";
    for (int round = 0; round < 20000; ++round) {
        std::string p, n;
        for (int k = static_cast<int>(rng() % 8); k > 0; --k) p += letters[rng() % 5];
        // Only the first three letters are used, so names hold a, b and / but no wildcards. Names
        // have up to 9 characters and patterns up to 7, short enough for plain_match, and both may
        // be empty.
        for (int k = static_cast<int>(rng() % 10); k > 0; --k) n += letters[rng() % 3];
        ASSERT_EQ(formats::matches(p, n, false), plain_match(p.c_str(), n.c_str()))
            << p << " ~ " << n;
    }
}

// Only what follows the last dot of the last part is replaced: a.tar.lmp keeps its .tar, and the
// dot in the folder e1.m1 is left alone. A dot that begins the name doesn't start an extension, so
// .hidden becomes .hidden.png and not just .png.
TEST(archives, outputs_keep_the_folders_and_take_the_new_extension) {
    struct {
        const char* name;
        const char* ext;
        const char* out;
    } cases[] = {
        {"gfx/conback.lmp", "png", "gfx/conback.png"},
        {"conchars", "pcx", "conchars.pcx"},
        {"maps/e1.m1/sky", "lmp", "maps/e1.m1/sky.lmp"},
        {"gfx/.hidden", "png", "gfx/.hidden.png"},
        {"a.tar.lmp", "pcx", "a.tar.pcx"},
    };
    for (auto c : cases) EXPECT_EQ(formats::output_name(c.name, c.ext), c.out) << c.name;
}
