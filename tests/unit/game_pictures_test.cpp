// The directory readers of maps, WAD3s, models, sprites and .wal textures, on
// files made here: each member listed as it was put in, each picture read
// back byte for byte, and each fault in a table marking its own member (or
// refusing the file) while the others still read.
#include "formats/bsp.h"
#include "formats/format.h"
#include "formats/mdl.h"
#include "formats/spr.h"
#include "formats/wad3.h"
#include "formats/wal.h"
#include "game_files.h"
#include "member_picture.h"

#include <gtest/gtest.h>
#include <memory>

using fixtures::bytes;
using formats::member_kind;

namespace {

using reader = bool (*)(formats::in_stream&, formats::archive&);

// A file held in memory together with the stream over it and the directory read from it. The
// stream is opened on data's bytes, so data must not be resized or replaced while s is in use.
struct opened {
    bytes data;
    formats::in_stream s;
    formats::archive a;
    bool read = false;
};

// Moves the bytes into their final place before opening the stream on them, and keeps the whole on
// the heap so that returning it moves nothing. The reader's answer is stored, not checked, because
// the fault tests expect some files to be refused.
std::unique_ptr<opened> open_with(reader read, bytes data) {
    auto o = std::make_unique<opened>();
    o->data = std::move(data);
    formats::open_memory(o->s, o->data.data(), o->data.size());
    o->read = read(o->s, o->a);
    return o;
}

// Finds a member by name, without regard to case as the tests use it ("WALL" finds "wall"). A
// missing name fails the test but does not stop it, so callers must be ready for null. The pointer
// leads into o's own list and is good only as long as o is.
const formats::member* named(const opened& o, const std::string& name) {
    const formats::member* m = formats::find_member(o.a, name);
    EXPECT_NE(m, nullptr) << name;
    return m;
}

// Reads one member's picture through the opened stream. If the name is missing or the read fails,
// the failure is recorded here and whatever the image holds, perhaps nothing, is still returned
// for the caller's comparisons.
picture::any_image read_picture(const opened& o, const std::string& name) {
    picture::any_image im;
    std::string reason;
    if (const formats::member* m = named(o, name)) {
        EXPECT_TRUE(reference::read_member_any(o.s, *m, im, reason)) << name << ": " << reason;
    }
    return im;
}

// A picture of w x h whose pixels differ from one another and from seed's.
fixtures::image pattern(int w, int h, int seed) {
    fixtures::image im{w, h, bytes(static_cast<std::size_t>(w * h))};
    // Seed 1 gives 32, 39, 46 and so on. The step of 7 is odd, so values repeat only after 256
    // pixels: a picture of 32 x 16 holds the run twice.
    for (std::size_t k = 0; k < im.pixels.size(); ++k)
        im.pixels[k] = static_cast<std::uint8_t>(k * 7 + static_cast<std::size_t>(seed) * 31 + 1);
    return im;
}

// Makes n colours of three bytes each, rising by 5 per byte from the seed: colours(4, 7) begins
// with 7, 12, 17.
bytes colours(int n, int seed) {
    bytes rgb(static_cast<std::size_t>(3 * n));
    for (std::size_t k = 0; k < rgb.size(); ++k)
        rgb[k] = static_cast<std::uint8_t>(k * 5 + static_cast<std::size_t>(seed));
    return rgb;
}

// Compares an indexed picture's size and pixels with what was put in the file. The palette is left
// out, since some formats have none; expect_palette checks it.
void expect_picture(const picture::any_image& im, const fixtures::image& want,
                    const std::string& what) {
    EXPECT_FALSE(im.true_colour) << what;
    EXPECT_EQ(im.indexed.width, want.width) << what;
    EXPECT_EQ(im.indexed.height, want.height) << what;
    EXPECT_EQ(im.indexed.pixels, want.pixels) << what;
}

// The palette as the texture holds it, black past its colours.
void expect_palette(const picture::any_image& im, const bytes& rgb, const std::string& what) {
    ASSERT_TRUE(im.indexed.has_palette) << what;
    EXPECT_EQ(im.entries, static_cast<int>(rgb.size() / 3)) << what;
    // The image has room for 256 colours of 3 bytes, so a shorter palette is padded with zeros
    // before the comparison; entries still counts only the colours really held, 16 for 48 bytes.
    bytes want = rgb;
    want.resize(768, 0);
    EXPECT_EQ(bytes(im.indexed.palette, im.indexed.palette + 768), want) << what;
}

// What a directory should say of one member. layout is null where there is no picture to read, and
// the sides are -1 where the file gives no size.
struct listed {
    const char* name;
    member_kind kind;
    const formats::format* layout;
    std::int64_t width, height;
};

// Checks the whole directory in file order, and that no member carries a problem or a note. The
// count is asserted first because the loop indexes members by want's length. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expect_members(const opened& o, const std::vector<listed>& want) {
    ASSERT_TRUE(o.read) << o.a.problem;
    ASSERT_EQ(o.a.members.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        const formats::member& m = o.a.members[k];
        EXPECT_EQ(m.name, want[k].name);
        EXPECT_EQ(m.problem, "") << m.name;
        EXPECT_EQ(m.note, "") << m.name;
        EXPECT_STREQ(formats::kind_name(m.kind), formats::kind_name(want[k].kind)) << m.name;
        EXPECT_EQ(m.format, want[k].layout) << m.name;
        EXPECT_EQ(m.width, want[k].width) << m.name;
        EXPECT_EQ(m.height, want[k].height) << m.name;
    }
}

// Pictures of 128, 64 and 512 pixels, shared by the tests below; the counts in the expected
// messages, such as "of its 128 pixels", come from wall.
const fixtures::image wall = pattern(16, 8, 1), water = pattern(8, 8, 2), sky = pattern(32, 16, 3);

} // namespace

// Runs one set of textures through three map versions, which must give the same listing. The empty
// second entry still takes its place as "(missing 1)", so later members keep their index, and
// "clip" has a size but no pixels to read.
TEST(bsp, the_maps_of_the_game_list_their_textures_and_read_them_whole) {
    for (std::int64_t version : {std::int64_t{29}, fixtures::bsp2, fixtures::bsp2_swapped}) {
        const auto o =
            open_with(formats::read_bsp,
                      fixtures::bsp_file(version, {fixtures::miptex_lump("wall", wall),
                                                   {},
                                                   fixtures::miptex_without_pixels("clip", 64, 32),
                                                   fixtures::miptex_lump("*water", water)}));
        using enum member_kind;
        expect_members(*o, {{"wall", texture, &formats::map_miptex_format, 16, 8},
                            {"(missing 1)", missing, nullptr, -1, -1},
                            {"clip", no_pixels, nullptr, 64, 32},
                            {"*water", texture, &formats::map_miptex_format, 8, 8}});
        const picture::any_image im = read_picture(*o, "wall");
        expect_picture(im, wall, "wall");
        // Maps of these versions carry no palette in their textures, and the reader must not claim
        // one.
        EXPECT_FALSE(im.indexed.has_palette);
        expect_picture(read_picture(*o, "*WATER"), water, "*water");
    }
}

TEST(bsp, version_30_textures_carry_their_palettes_and_fewer_colours_are_black) {
    // The second palette has 48 bytes instead of 768, which is allowed but earns a note.
    const bytes full = colours(256, 1), few = colours(16, 2);
    const auto o =
        open_with(formats::read_bsp,
                  fixtures::bsp_file(30, {fixtures::miptex_with_palette("wall", wall, full),
                                          fixtures::miptex_with_palette("sky", sky, few)}));
    ASSERT_TRUE(o->read) << o->a.problem;
    EXPECT_EQ(o->a.members[0].format, &formats::miptex_palette_format);
    EXPECT_EQ(o->a.members[0].note, "");
    EXPECT_EQ(o->a.members[1].note, "a palette of 16 colours: the colours past 16 are black");
    picture::any_image im = read_picture(*o, "wall");
    expect_picture(im, wall, "wall");
    expect_palette(im, full, "wall");
    im = read_picture(*o, "sky");
    expect_picture(im, sky, "sky");
    expect_palette(im, few, "sky");
}

TEST(bsp, pixels_past_the_lumps_end_read_as_far_as_it_holds_then_0) {
    // "b" is put last so that cutting the file's end takes pixels from it alone and leaves "a"
    // whole.
    bytes map = fixtures::bsp_file(
        29, {fixtures::miptex_lump("a", water), fixtures::miptex_lump("b", wall)});
    // A slot holds an offset counted from the start of the texture lump, so the lump's own place
    // is added to get a place in the file.
    const std::size_t b_at =
        fixtures::bsp_lump +
        static_cast<std::size_t>(fixtures::long_at(map, fixtures::bsp_slot(1)));
    // The record's header takes 40 bytes and the pixels follow it, so this keeps exactly 100 of
    // them.
    const std::size_t held = 40 + 100; // of its 128 pixels
    map.resize(b_at + held);
    // The lump's length in the map's header must shrink with the file; otherwise the lump would
    // lie outside the file and the whole map would be refused.
    fixtures::put_long(map, 24, static_cast<std::int64_t>(map.size() - fixtures::bsp_lump));
    const auto o = open_with(formats::read_bsp, map);
    ASSERT_TRUE(o->read) << o->a.problem;
    const formats::member& b = o->a.members[1];
    EXPECT_EQ(b.problem, "");
    // 100 of 128 is more than half, so the texture still reads and gets a note. With 60 it would
    // have a problem instead, as the fault table below shows.
    EXPECT_EQ(b.note,
              "100 of its 128 pixels are there, before the texture lump's end; the rest are 0");
    fixtures::image want = wall;
    std::fill(want.pixels.begin() + 100, want.pixels.end(), 0);
    expect_picture(read_picture(*o, "b"), want, "b");
    expect_picture(read_picture(*o, "a"), water, "a");
}

// Entries of type 0x43 are read as textures. The 0x46 entry is listed between them as other,
// without layout or size, and must not disturb the texture after it.
TEST(wad3, textures_read_with_their_own_palettes_the_rest_listed_as_other) {
    const bytes full = colours(256, 3);
    const auto o =
        open_with(formats::read_wad3,
                  fixtures::wad3_file(
                      {{"wall", 0x43, fixtures::miptex_with_palette("wall", wall, full)},
                       {"font", 0x46, bytes(40, 1)},
                       {"water", 0x43, fixtures::miptex_with_palette("water", water, full)}}));
    using enum member_kind;
    expect_members(*o, {{"wall", texture, &formats::miptex_palette_format, 16, 8},
                        {"font", other, nullptr, -1, -1},
                        {"water", texture, &formats::miptex_palette_format, 8, 8}});
    picture::any_image im = read_picture(*o, "WALL");
    expect_picture(im, wall, "wall");
    expect_palette(im, full, "wall");
    expect_picture(read_picture(*o, "water"), water, "water");
}

// A single skin is named by its place and a group's pictures by the group's place and their own,
// so the third entry gives skin2_0 to skin2_2. All have the one size, 12 x 6, given for the model.
TEST(mdl, skins_and_a_groups_pictures_are_members_read_byte_for_byte) {
    const fixtures::image s[5] = {pattern(12, 6, 1), pattern(12, 6, 2), pattern(12, 6, 3),
                                  pattern(12, 6, 4), pattern(12, 6, 5)};
    const auto o = open_with(formats::read_mdl,
                             fixtures::mdl_file(12, 6,
                                                {{false, {s[0].pixels}},
                                                 {false, {s[1].pixels}},
                                                 {true, {s[2].pixels, s[3].pixels, s[4].pixels}}}));
    using enum member_kind;
    expect_members(*o, {{"skin0", skin, &formats::mdl_skin_format, 12, 6},
                        {"skin1", skin, &formats::mdl_skin_format, 12, 6},
                        {"skin2_0", skin, &formats::mdl_skin_format, 12, 6},
                        {"skin2_1", skin, &formats::mdl_skin_format, 12, 6},
                        {"skin2_2", skin, &formats::mdl_skin_format, 12, 6}});
    for (std::size_t k = 0; k < 5; ++k)
        expect_picture(read_picture(*o, o->a.members[k].name), s[k], o->a.members[k].name);
}

// Unlike a model's skins, every frame has its own size, so the place of each one depends on the
// sizes before it. A wrong step over the group would show in frame2.
TEST(spr, frames_and_a_groups_frames_of_their_own_sizes_read_byte_for_byte) {
    const fixtures::image f[4] = {pattern(4, 6, 1), pattern(5, 3, 2), pattern(7, 2, 3),
                                  pattern(1, 1, 4)};
    const auto o =
        open_with(formats::read_spr,
                  fixtures::spr_file({{false, {f[0]}}, {true, {f[1], f[2]}}, {false, {f[3]}}}));
    using enum member_kind;
    expect_members(*o, {{"frame0", frame, &formats::spr_frame_format, 4, 6},
                        {"frame1_0", frame, &formats::spr_frame_format, 5, 3},
                        {"frame1_1", frame, &formats::spr_frame_format, 7, 2},
                        {"frame2", frame, &formats::spr_frame_format, 1, 1}});
    for (std::size_t k = 0; k < 4; ++k)
        expect_picture(read_picture(*o, o->a.members[k].name), f[k], o->a.members[k].name);
}

// The file is treated as an archive of one member, whose name is kept whole, slash included.
TEST(wal, a_wal_is_one_texture_named_by_its_header) {
    const auto o = open_with(formats::read_wal, fixtures::wal_file("e1u1/floor1_2", wall));
    expect_members(*o, {{"e1u1/floor1_2", member_kind::texture, &formats::wal_format, 16, 8}});
    expect_picture(read_picture(*o, "e1u1/floor1_2"), wall, "wal");
}

namespace {

// Takes the file by value and returns the changed copy, so the caller's stays as it was and calls
// can be nested to spoil two places.
bytes spoilt(bytes b, std::size_t at, std::int64_t v) {
    fixtures::put_long(b, at, v);
    return b;
}

// n must not exceed the file's size here, since resize would then add zeros instead of cutting.
bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// Three textures, so that a fault in the middle one can be checked against a neighbour before it
// and one after it.
bytes game_map() {
    return fixtures::bsp_file(29,
                              {fixtures::miptex_lump("a", wall), fixtures::miptex_lump("b", water),
                               fixtures::miptex_lump("c", sky)});
}

// Gives the offset stored for texture k, counted from the texture lump and not from the file's
// start.
std::size_t slot_offset(const bytes& map, std::size_t k) {
    return static_cast<std::size_t>(fixtures::long_at(map, fixtures::bsp_slot(k)));
}

// b's palette holds 4 colours, but the count written for it is colours_of_b. With 4 the two agree,
// and with 300 the count is over the limit of 256.
bytes game_wad3(int colours_of_b) {
    return fixtures::wad3_file(
        {{"a", 0x43, fixtures::miptex_with_palette("a", wall, colours(256, 1))},
         {"b", 0x43, fixtures::miptex_with_palette("b", water, colours(4, 1), colours_of_b)},
         {"c", 0x43, fixtures::miptex_with_palette("c", sky, colours(256, 1))}});
}

// Each skin takes 20 bytes, a type of 4 and 16 pixels, so the second one's type stands at 84 + 20,
// after the 84-byte header.
bytes game_model() {
    return fixtures::mdl_file(4, 4, {{false, {bytes(16, 1)}}, {false, {bytes(16, 2)}}});
}

bytes game_sprite() {
    return fixtures::spr_file({{false, {pattern(3, 3, 1)}}, {false, {pattern(2, 2, 2)}}});
}

// One spoilt file and what must come of it. With archive_problem set the file is refused and the
// fields after it are not looked at. With neither archive_problem nor member set, the file only
// has to open.
struct fault {
    const char* what;
    reader read;
    bytes file;
    const char* archive_problem; // the whole file refused; null when it reads
    const char* member;          // the member at fault, by name or "#k" by index
    const char* problem;         // how its problem begins (null: it has a note instead)
    const char* still_reads;     // a member that reads all the same
};

} // namespace

TEST(game_pictures, each_fault_marks_its_own_member_or_refuses_the_file) {
    const bytes map = game_map();
    // The place of a's record in the file. The rows spoil its width at 16 and its pixel offset at
    // 24 from here.
    const std::size_t a_at = fixtures::bsp_lump + slot_offset(map, 0);
    const bytes wad = game_wad3(4), model = game_model(), sprite = game_sprite();
    // The offsets follow from the layouts. In the sprite, 36 bytes of header, 4 of type, 16 of
    // frame header and 9 pixels put frame1 at 65; after its type, its width is at 77 and its
    // height at 81. The record 48 bytes into a's begins among a's pixels, past the 40-byte header.
    // The pixel offset set 60 bytes short of the map's end leaves 60 of 128 pixels, less than
    // half.
    const fault faults[] = {
        {"a map's header cut short", formats::read_bsp, cut(map, 100),
         "cut short in its 124-byte header", nullptr, nullptr, nullptr},
        {"a map of another version", formats::read_bsp, spoilt(map, 0, 31),
         "not a map of version 29, 30, BSP2 or 2PSB (version 31)", nullptr, nullptr, nullptr},
        {"a texture lump outside the file", formats::read_bsp, spoilt(map, 24, 1 << 20),
         "its texture lump (1048576 bytes at offset 124) lies outside the file", nullptr, nullptr,
         nullptr},
        {"a negative texture count", formats::read_bsp, spoilt(map, fixtures::bsp_lump, -2),
         "a negative texture count (-2)", nullptr, nullptr, nullptr},
        {"a texture offset outside the file", formats::read_bsp,
         spoilt(map, fixtures::bsp_slot(1), 1 << 24), nullptr, "(texture 1)",
         "its record at offset 16777216 of the texture lump lies outside the file", "c"},
        {"a texture offset before the lump", formats::read_bsp,
         spoilt(map, fixtures::bsp_slot(1), -100), nullptr, "(texture 1)",
         "its record at offset -100 of the texture lump lies outside the lump", "a"},
        {"a record over another's", formats::read_bsp,
         spoilt(map, fixtures::bsp_slot(1), static_cast<std::int64_t>(slot_offset(map, 0))),
         nullptr, "#1", "its bytes overlap those of a", "a"},
        {"a record beginning inside another's", formats::read_bsp,
         spoilt(map, fixtures::bsp_slot(1), static_cast<std::int64_t>(slot_offset(map, 0) + 48)),
         nullptr, "#1", "", "c"},
        {"a texture too large", formats::read_bsp, spoilt(map, a_at + 16, 9000), nullptr, "a",
         "a texture of 9000 x 8 is too large (the limit is 8192 x 8192)", "b"},
        {"a texture holding less than half its pixels", formats::read_bsp,
         spoilt(map, a_at + 24, static_cast<std::int64_t>(map.size() - a_at - 60)), nullptr, "a",
         "only 60 of its 128 pixels are there, before the texture lump's end", "b"},
        {"a count larger than its offsets", formats::read_bsp,
         spoilt(fixtures::bsp_file(29, {}), fixtures::bsp_lump, 1 << 30), nullptr, nullptr, nullptr,
         nullptr},
        {"a WAD3 directory past the end", formats::read_wad3, spoilt(wad, 4, 1000),
         "a directory of 32000 bytes", nullptr, nullptr, nullptr},
        {"a WAD3 palette of more than 256", formats::read_wad3, game_wad3(300), nullptr, "b",
         "a palette of 300 colours (at most 256)", "c"},
        {"a WAD3 palette of fewer", formats::read_wad3, wad, nullptr, "b", nullptr, "a"},
        {"a model's header cut short", formats::read_mdl, cut(model, 60),
         "cut short in its 84-byte header", nullptr, nullptr, nullptr},
        {"a model of another version", formats::read_mdl, spoilt(model, 4, 7),
         "a model of version 7 (lumpix reads 6)", nullptr, nullptr, nullptr},
        {"more skins than the file holds", formats::read_mdl, spoilt(model, 48, 1000),
         "its header declares more skins, vertices, triangles and frames than the", nullptr,
         nullptr, nullptr},
        {"a model cut short after its skins", formats::read_mdl, cut(model, model.size() - 1),
         "its header declares more skins", nullptr, nullptr, nullptr},
        {"a skin of no size", formats::read_mdl, spoilt(model, 52, 0), "a skin of 0 x 4", nullptr,
         nullptr, nullptr},
        {"a skin of another type", formats::read_mdl, spoilt(model, 84 + 20, 5), nullptr, "skin1",
         "a skin of type 5 (0 or 1)", "skin0"},
        {"a group of no skins", formats::read_mdl, spoilt(spoilt(model, 84 + 20, 1), 84 + 24, 0),
         nullptr, "skin1", "a group of 0 skins", "skin0"},
        {"a version 2 sprite", formats::read_spr, spoilt(sprite, 4, 2),
         "a sprite of version 2, whose frames carry a palette of their own", nullptr, nullptr,
         nullptr},
        {"a sprite's header cut short", formats::read_spr, cut(sprite, 20),
         "cut short in its 36-byte header", nullptr, nullptr, nullptr},
        {"more frames than the file holds", formats::read_spr, spoilt(sprite, 24, 1 << 28),
         "its header declares 268435456 frames, more than the", nullptr, nullptr, nullptr},
        {"a frame of no width", formats::read_spr, spoilt(sprite, 36 + 4 + 16 + 9 + 4 + 8, 0),
         nullptr, "frame1", "a frame of 0 x 2", "frame0"},
        {"a frame cut short", formats::read_spr, cut(sprite, sprite.size() - 1), nullptr, "frame1",
         "cut short", "frame0"},
        {"a frame too large", formats::read_spr, spoilt(sprite, 36 + 4 + 16 + 9 + 4 + 12, 9000),
         nullptr, "frame1", "a frame of 2 x 9000 is too large", "frame0"},
        {"a wal's header cut short", formats::read_wal, cut(fixtures::wal_file("w", wall), 99),
         "cut short in its 100-byte header", nullptr, nullptr, nullptr},
        {"a wal's pixels past the end", formats::read_wal,
         spoilt(fixtures::wal_file("w", wall), 40, 5000), nullptr, "w",
         "only 0 of its 128 pixels are there, before the file's end", nullptr},
        {"a wal of sides that overflow a product", formats::read_wal,
         spoilt(spoilt(fixtures::wal_file("w", wall), 32, -1), 36, -1), nullptr, "w",
         "a texture of 4294967295 x 4294967295 is too large", nullptr},
        {"a wal too large", formats::read_wal, spoilt(fixtures::wal_file("w", wall), 32, 10000),
         nullptr, "w", "a texture of 10000 x 8 is too large", nullptr},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.what);
        const auto o = open_with(f.read, f.file);
        if (f.archive_problem) {
            EXPECT_FALSE(o->read);
            // A refused file must list no members at all, not those found before the fault.
            EXPECT_TRUE(o->a.members.empty());
            EXPECT_TRUE(o->a.problem.starts_with(f.archive_problem)) << o->a.problem;
            continue;
        }
        ASSERT_TRUE(o->read) << o->a.problem;
        // Opening is all this row asks; the note it leaves on the archive is checked in a test of
        // its own below.
        if (!f.member) continue;
        // "#k": the member at index k, whose name may be another's.
        const formats::member* m =
            f.member[0] == '#' ? &o->a.members.at(static_cast<std::size_t>(f.member[1] - '0'))
                               : named(*o, f.member);
        // named gives null for a missing member, and the checks below would follow that pointer.
        ASSERT_NE(m, nullptr);
        if (f.problem) {
            // Every text starts with "", so for the row whose expected beginning is empty this is
            // the check that counts: some problem must be there.
            EXPECT_NE(m->problem, "");
            EXPECT_TRUE(m->problem.starts_with(f.problem)) << m->problem;
        } else {
            EXPECT_NE(m->note, "") << "a note, and no problem";
            EXPECT_EQ(m->problem, "");
        }
        // The picture is dropped, since read_picture itself fails the test if the member is
        // missing or cannot be read.
        if (f.still_reads) read_picture(*o, f.still_reads);
    }
}

// The count, 1 << 30, is far more than the lump has room for. It must be cut down to the offsets
// really there, here 0, with a note on the archive rather than a refusal.
TEST(bsp, a_count_beyond_its_lump_reads_the_offsets_it_holds_and_says_so) {
    const auto o = open_with(formats::read_bsp,
                             spoilt(fixtures::bsp_file(29, {}), fixtures::bsp_lump, 1 << 30));
    ASSERT_TRUE(o->read) << o->a.problem;
    EXPECT_TRUE(o->a.members.empty());
    EXPECT_EQ(
        o->a.note,
        "its texture lump holds the offsets of 0 of the 1073741824 textures its count declares");
}

TEST(wad3, a_palette_cut_inside_a_colour_holds_the_whole_colours_before_it_only) {
    const bytes rgb = colours(4, 7);
    bytes wad = fixtures::wad3_file(
        {{"a", 0x43, fixtures::miptex_with_palette("a", water, rgb)}, {"b", 0x42, bytes(8, 0)}});
    // The header's 40 bytes, the 8 x 8 picture and its three smaller sizes (64 + 16 + 4 + 1
    // pixels), 2 bytes for the colour count and 12 for 4 colours make 139.
    const std::size_t palette_end = 40 + 64 + 16 + 4 + 1 + 2 + 12;
    // The entry's size is made 134, which leaves 7 of the 12 palette bytes. The file itself stays
    // whole, so the reader must go by the entry and not by the file's end.
    fixtures::put_long(wad, fixtures::wad_entry(wad, 0) + 4,
                       palette_end - 5); // 2 colours and 1 byte
    const auto o = open_with(formats::read_wad3, wad);
    ASSERT_TRUE(o->read) << o->a.problem;
    EXPECT_EQ(o->a.members[0].problem, "");
    EXPECT_EQ(o->a.members[0].note,
              "a palette cut short (2 of its 4 colours there): the colours past 2 are black");
    const picture::any_image im = read_picture(*o, "a");
    expect_picture(im, water, "a");
    // Only the first 6 bytes are expected: the seventh belongs to a colour that is not whole, so
    // the third colour must be black, not partly filled.
    expect_palette(im, bytes(rgb.begin(), rgb.begin() + 6), "a");
}
