// Writes the fuzz targets' seed corpora from our own fixtures: a few small
// pictures that reach every branch of the readers, a few palette pairs, and
// small archives.
//   fuzz_seeds tests/fuzz/corpus
#include "fixtures.h"
#include "game_files.h"
#include "png_maker.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using fixtures::bytes;
namespace fs = std::filesystem;

// Set once by main before the seed functions run, because put builds its paths from it. An empty
// root would send the corpora to the current folder.
fs::path root;

// Each target gets a folder of its own under root. create_directories accepts a folder that is
// already there, so repeated calls for one target are fine, and it throws when the folder can't be
// made.
void put(const char* target, const char* name, const bytes& data) {
    fs::create_directories(root / target);
    fixtures::write_file((root / target / name).string(), data);
}

// Takes its bytes by value, so the caller's copy stays whole. n must be no more than the length,
// as resize would otherwise add zeros at the end.
bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// A PCX header declaring Xmax and Ymax, followed by the given code bytes and a palette.
bytes pcx_with(int xmax, int ymax, const bytes& codes, int bytes_per_line) {
    // The template supplies the rest of the header. Sides are stored as the last coordinate, so an
    // xmax of 3 means a width of 4.
    bytes b = fixtures::header_template();
    fixtures::put_word(b, 8, xmax);
    fixtures::put_word(b, 10, ymax);
    fixtures::put_word(b, 66, bytes_per_line);
    b.insert(b.end(), codes.begin(), codes.end());
    // The byte 12 announces the 768 palette bytes of a PCX file, which are its last ones.
    b.push_back(12);
    bytes pal = fixtures::game_palette_8bit();
    b.insert(b.end(), pal.begin(), pal.end());
    return b;
}

// An .lmp is a width and a height of four bytes each, then one byte a pixel. The seeds go from
// well-formed files to headers that disagree with the bytes after them.
void lmp_seeds() {
    using fixtures::lmp_file;
    put("read_lmp", "sprite.lmp", lmp_file(fixtures::sprite()));
    put("read_lmp", "2x2.lmp", lmp_file({2, 2, {1, 2, 3, 4}}));
    // The whole file is 8 + 16 = 24 bytes, so 18 leaves 10 of the 16 pixels.
    put("read_lmp", "truncated.lmp", cut(lmp_file({4, 4, bytes(16, 3)}), 18));
    // Six bytes end halfway through the height field, before any pixel.
    put("read_lmp", "six_bytes.lmp", cut(lmp_file({2, 2, {}}), 6));
    bytes high = lmp_file({64, 1, bytes(64, 9)});
    // Bytes 2 and 3 are the upper half of the width, which becomes 0x10040 as a long while its low
    // word stays 64.
    fixtures::put_word(high, 2, 1); // only the low word counts
    put("read_lmp", "high_word.lmp", high);
    bytes wide = lmp_file({330, 2, bytes(660, 42)});
    put("read_lmp", "wide.lmp", wide);
    bytes huge = lmp_file({2, 2, {5, 6, 7, 8}});
    // Both sides now claim 32767, over a thousand million pixels, with four pixel bytes behind
    // them.
    fixtures::put_word(huge, 0, 32767);
    fixtures::put_word(huge, 4, 32767);
    put("read_lmp", "huge_short.lmp", huge);
    bytes negative = huge;
    // As a signed 16-bit number 0x8000 is -32768. The height stays 32767, since this is a copy of
    // the huge file.
    fixtures::put_word(negative, 0, 0x8000);
    put("read_lmp", "negative.lmp", negative);
}

// Codes below follow the PCX rule: a byte with both top bits set is a run length in its low six
// bits, followed by the colour, and any other byte is one pixel.
void pcx_seeds(const char* target) {
    bytes game = fixtures::game_palette_8bit(), foreign = fixtures::foreign_palette_8bit();
    fixtures::image sprite = fixtures::sprite();
    put(target, "sprite.pcx", fixtures::pcx_file(sprite, game));
    put(target, "padded.pcx",
        fixtures::pcx_file(fixtures::foreign(sprite), foreign, sprite.width + 1));
    // C4 07 is four pixels of 7, C3 09 three of 9, and 01 stands for itself: 4 + 3 + 1 = 8,
    // exactly 4x2.
    put(target, "4x2.pcx", pcx_with(3, 1, {0xC4, 0x07, 0xC3, 0x09, 0x01}, 4));
    // The picture is 3x2. C5 is a run of five that crosses the end of the first row, C0 a run of
    // length 0 that still has a colour byte, and BF the highest byte that is a pixel by itself: 5
    // + 0 + 1 = 6.
    put(target, "across_rows.pcx", pcx_with(2, 1, {0xC5, 0x02, 0xC0, 0x33, 0xBF}, 3));
    // 0xFFFF + 1 wraps to a width of 0 in 16 bits, beside a height of 6.
    put(target, "width0.pcx", pcx_with(0xFFFF, 5, {1, 2, 3, 4, 5, 6}, 0));
    // 0x8000 + 1 is -32767 as a signed 16-bit width.
    put(target, "negative.pcx", pcx_with(0x8000, 3, {0xFF, 1}, 0));
    // The cut leaves 12 bytes after the 128-byte header: the two code bytes, the marker and nine
    // palette bytes. The file is thus too short to hold a palette, though it declares 32767 a
    // side.
    put(target, "huge_short.pcx", cut(pcx_with(32766, 32766, {0xFF, 7}, 32767), 140));
    // A run holds at most 63 pixels, so a wide row takes several: 5 * 63 + 14 = 329 of the 660
    // pixels declared.
    put(target, "wide.pcx",
        pcx_with(329, 1, {0xFF, 1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0xFF, 5, 0xCE, 6}, 330));
    // Eleven bytes hold Xmax, at 8 and 9, but just the first half of Ymax.
    put(target, "short.pcx", cut(fixtures::pcx_file(sprite, game), 11));
}

void palette_seeds() {
    bytes game = fixtures::game_palette(), foreign = fixtures::foreign_palette_8bit();
    // Brings 8-bit levels down to six bits, 255 to 63, to match the game palette they are paired
    // with.
    for (auto& v : foreign) v = static_cast<std::uint8_t>(v >> 2);
    // The first byte: bit 0 the limit 224, bit 1 six-bit levels.
    auto pair = [](std::uint8_t choices, const bytes& ref, const bytes& loaded) {
        // The layout is one choice byte, 768 reference bytes, then 768 loaded ones, so a full
        // input is 1537 bytes long.
        bytes b{choices};
        b.insert(b.end(), ref.begin(), ref.end());
        b.insert(b.end(), loaded.begin(), loaded.end());
        return b;
    };
    put("fix_palette", "foreign_256", pair(2, game, foreign));
    put("fix_palette", "foreign_224", pair(3, game, foreign));
    put("fix_palette", "same_224", pair(3, game, game));
    bytes twins = game; // colour 9 as colour 5: ties go to the lowest index
    // A colour takes three bytes, so colour 9 starts at 27 and colour 5 at 15.
    for (std::size_t c = 0; c < 3; ++c) twins[27 + c] = twins[15 + c];
    put("fix_palette", "twins", pair(2, twins, game));
    bytes high(768);
    // Values wrap at 256: 128, 165, 202, 239, 20 and so on. As 37 is odd, 256 steps in a row reach
    // every byte value, so many lie above 63.
    for (std::size_t k = 0; k < 768; ++k) high[k] = static_cast<std::uint8_t>(k * 37 + 128);
    put("fix_palette", "levels_past_63", pair(0, high, game));
}

// PNG files of each colour type, at low and high depths, interlaced or not,
// with transparency of each kind, and one cut short.
// The first byte: bit 0 named .act, bits 1-2 the levels told (none, 6, 8).
void palette_form_seeds() {
    const bytes game = fixtures::game_palette(), eight = fixtures::game_palette_8bit();
    auto told = [](std::uint8_t choices, const bytes& file) {
        bytes b{choices};
        b.insert(b.end(), file.begin(), file.end());
        return b;
    };
    put("read_palette", "raw6", told(0, game));
    // Choice 2 has bits 1-2 equal to 1, which the target turns into a told level of 6, against
    // bytes that are really 8-bit.
    put("read_palette", "raw8_told6", told(2, eight));
    put("read_palette", "act", told(1, eight));
    bytes act = eight;
    // An .act file may end in two big-endian words, the number of colours and the transparent
    // index: here 16, and 0xFFFF for none. Choice 0 names it .pal, so the name gives no hint of
    // the form.
    for (int v : {0, 16, 0xFF, 0xFF}) act.push_back(static_cast<std::uint8_t>(v));
    put("read_palette", "act772", told(0, act));
    put("read_palette", "pcx", told(0, fixtures::pcx_file(fixtures::sprite(), eight)));
    png_maker::recipe r;
    r.type = png_maker::indexed;
    r.samples = {0};
    // 48 bytes are the first 16 colours, a palette shorter than 256.
    r.palette = bytes(eight.begin(), eight.begin() + 48);
    put("read_palette", "png16", told(0, png_maker::make(r)));
    // The count of 4 in the JASC header must match the number of colour lines the loop below adds.
    // Its lines end in CR LF, those of the GIMP text in LF alone.
    std::string gpl = "GIMP Palette\nName: x\nColumns: 16\n#\n", jasc = "JASC-PAL\r\n0100\r\n4\r\n";
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string c = std::to_string(eight[3 * i]) + " " +
                              std::to_string(eight[3 * i + 1]) + " " +
                              std::to_string(eight[3 * i + 2]);
        gpl += c + "\tIndex\n";
        jasc += c + "\r\n";
    }
    put("read_palette", "gpl", told(0, bytes(gpl.begin(), gpl.end())));
    put("read_palette", "jasc", told(0, bytes(jasc.begin(), jasc.end())));
}

void png_seeds() {
    namespace pm = png_maker;
    struct {
        const char* name;
        pm::colour_type type;
        int depth;
        bool interlaced;
    } kinds[] = {
        {"indexed1.png", pm::indexed, 1, false},
        {"indexed4_adam7.png", pm::indexed, 4, true},
        {"indexed8.png", pm::indexed, 8, false},
        {"grey2.png", pm::grey, 2, false},
        {"grey16_adam7.png", pm::grey, 16, true},
        {"rgb8.png", pm::rgb, 8, false},
        {"grey_alpha8.png", pm::grey_alpha, 8, false},
        {"rgba16_adam7.png", pm::rgb_alpha, 16, true},
    };
    for (const auto& k : kinds) {
        // At 9x5 a row of low-depth pixels ends inside a byte (9 bits at depth 1), and each of the
        // seven Adam7 passes still has at least one pixel.
        pm::recipe s{9, 5, k.type, k.depth, k.interlaced, {}, {}, {}, {}};
        const int top = (1 << k.depth) - 1;
        // One value per channel, kept within 0 to top by the remainder. At depth 2, j = 1 gives 37
        // % 4 = 1 and j = 9 gives 334 % 4 = 2.
        for (int j = 0; j < s.width * s.height * pm::channels(k.type); ++j)
            s.samples.push_back(static_cast<std::uint16_t>((j * 37 + j / 9) % (top + 1)));
        if (k.type == pm::indexed) {
            s.palette = fixtures::game_palette_8bit();
            // The palette must hold every index the depth can express: 2 colours at depth 1, 16 at
            // depth 4, 256 at depth 8.
            s.palette.resize(3 * static_cast<std::size_t>(top + 1));
            // Two alphas fit even the 2-colour palette. PNG lets this list be shorter than the
            // palette, and the remaining colours are opaque.
            s.entry_alpha = {0, 200};
        }
        // The key is the first pixel's own value, so at least that pixel turns transparent. PNG
        // allows no key for types with an alpha channel.
        if (k.type == pm::grey || k.type == pm::rgb)
            s.key.assign(s.samples.begin(), s.samples.begin() + pm::channels(k.type));
        put("read_png", k.name, pm::make(s));
    }
    pm::recipe s{4, 4, pm::rgb, 8, false, std::vector<std::uint16_t>(48, 7), {}, {}, {}};
    // 50 bytes keep the 8-byte signature, the 25-byte header chunk and 17 bytes of what follows,
    // so the size is readable but the file is incomplete.
    put("read_png", "cut.png", cut(pm::make(s), 50));
}

// Small archives of every kind of member, and a few with the faults the
// directory readers look for.
void archive_seeds() {
    using fixtures::lmp_file;
    const fixtures::image sprite = fixtures::sprite(), tiny{2, 2, {1, 2, 3, 4}};
    const fixtures::image texture{16, 8, bytes(128, 77)};
    put("read_pak", "game.pak",
        fixtures::pak_file(
            {{"gfx/sprite.lmp", lmp_file(sprite)},
             {"gfx/palette.lmp", fixtures::game_palette()},
             {"gfx/colormap.lmp", bytes(300, 4)},
             {"pics/sprite.pcx", fixtures::pcx_file(sprite, fixtures::game_palette_8bit())},
             {"progs.dat", bytes(20, 1)}}));
    bytes overlapping = fixtures::pak_file({{"a.lmp", lmp_file(tiny)}, {"b.lmp", lmp_file(tiny)}});
    // A pak entry holds its offset after a 56-byte name. Each lump is 12 bytes, so with the first
    // one right behind the 12-byte header, at 12 to 23, an offset of 14 falls inside it.
    fixtures::put_long(overlapping, fixtures::pak_entry(overlapping, 1) + 56, 14);
    put("read_pak", "overlapping.pak", overlapping);
    // The names hold a path that climbs out, a file called like another's folder, the same name
    // twice and a leading slash.
    put("read_pak", "names.pak",
        fixtures::pak_file({{"../a.lmp", lmp_file(tiny)},
                            {"gfx", bytes(4, 0)},
                            {"gfx/b.lmp", lmp_file(tiny)},
                            {"gfx/b.lmp", lmp_file(tiny)},
                            {"/c.lmp", lmp_file(tiny)}}));
    put("read_pak", "empty.pak", fixtures::pak_file({}));

    // The font and the wall texture share type 0x44, so the type byte alone can't tell them apart.
    put("read_wad", "gfx.wad",
        fixtures::wad_file({{"conchars", 0x44, fixtures::font().pixels},
                            {"sb_armor1", 0x42, lmp_file(sprite)},
                            {"palette", 0x40, fixtures::game_palette()},
                            {"wall", 0x44, fixtures::miptex_lump("wall", texture)},
                            {"other", 0x43, bytes(10, 2)}}));
    bytes compressed =
        fixtures::wad_file({{"a", 0x42, lmp_file(tiny)}, {"B", 0x42, lmp_file(tiny)}});
    // In a wad entry, byte 13 marks compression and the offset comes first. One lump is thus
    // flagged compressed, and the other is moved to 14, over the lump that follows the 12-byte
    // header.
    compressed[fixtures::wad_entry(compressed, 0) + 13] = 1;
    fixtures::put_long(compressed, fixtures::wad_entry(compressed, 1) + 0, 14);
    put("read_wad", "faults.wad", compressed);
    // Two names differ only in case, the second lump is one byte short of the 40-byte texture
    // header, and the last declares 9000x0.
    put("read_wad", "cases.wad",
        fixtures::wad_file({{"Wall", 0x44, fixtures::miptex_lump("Wall", texture)},
                            {"WALL", 0x44, bytes(39, 0)},
                            {"big", 0x44, fixtures::miptex_lump("big", {9000, 0, {}})}}));
}

// A small file of each kind with pictures of every layout, and one with the
// faults its reader looks for.
void game_picture_seeds() {
    const fixtures::image wall{16, 8, bytes(128, 77)}, small{8, 8, bytes(64, 5)};
    bytes rgb(768);
    for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<std::uint8_t>(k * 3);
    // 30 bytes make ten colours, a palette far below 256.
    const bytes few(30, 9);
    put("read_bsp", "map29.bsp",
        fixtures::bsp_file(29, {fixtures::miptex_lump("wall", wall),
                                {},
                                fixtures::miptex_without_pixels("clip", 64, 64),
                                fixtures::miptex_lump("*water", small)}));
    put("read_bsp", "map2.bsp",
        fixtures::bsp_file(fixtures::bsp2, {fixtures::miptex_lump("a", small)}));
    put("read_bsp", "map30.bsp",
        fixtures::bsp_file(30, {fixtures::miptex_with_palette("wall", wall, rgb),
                                fixtures::miptex_with_palette("few", small, few)}));
    bytes faults =
        fixtures::bsp_file(29, {fixtures::miptex_lump("a", wall), fixtures::miptex_lump("b", small),
                                fixtures::miptex_lump("c", small)});
    // Offsets count from the start of the texture lump. Its table is a count and three offsets, 16
    // bytes, so 16 is the first place after it.
    fixtures::put_long(faults, fixtures::bsp_slot(1), 4 + 4 * 3); // over a
    fixtures::put_long(faults, fixtures::bsp_slot(2), 1 << 20);   // outside the file
    put("read_bsp", "faults.bsp", faults);
    bytes cut_map = fixtures::bsp_file(29, {fixtures::miptex_lump("a", wall)});
    cut_map.resize(cut_map.size() - 40);
    // The lump's length is lowered to match the shortened file, so the directory still agrees with
    // the file size and the missing bytes belong to the texture itself.
    fixtures::put_long(cut_map, 24, static_cast<std::int64_t>(cut_map.size() - fixtures::bsp_lump));
    put("read_bsp", "cut.bsp", cut_map);

    put("read_wad3", "textures.wad",
        fixtures::wad3_file({{"wall", 0x43, fixtures::miptex_with_palette("wall", wall, rgb)},
                             {"few", 0x43, fixtures::miptex_with_palette("few", small, few)},
                             {"many", 0x43, fixtures::miptex_with_palette("many", small, few, 300)},
                             {"font", 0x46, bytes(40, 1)}}));

    // A skin of 8x4 is 32 bytes. The flag marks a group, here of two pictures, beside a single
    // skin.
    put("read_mdl", "model.mdl",
        fixtures::mdl_file(8, 4, {{false, {bytes(32, 1)}}, {true, {bytes(32, 2), bytes(32, 3)}}}));
    bytes odd_skin = fixtures::mdl_file(8, 4, {{false, {bytes(32, 1)}}, {false, {bytes(32, 2)}}});
    // The header is 84 bytes and the first skin 4 + 32 = 36, so this is the second skin's type
    // field. 7 is neither 0 for a single skin nor 1 for a group.
    fixtures::put_long(odd_skin, 84 + 36, 7);
    put("read_mdl", "skin_type.mdl", odd_skin);

    const fixtures::image f0{3, 5, bytes(15, 4)}, f1{2, 2, {1, 2, 3, 255}};
    put("read_spr", "sprite.spr", fixtures::spr_file({{false, {f0}}, {true, {f1, f0}}}));
    put("read_spr", "version2.spr", fixtures::spr_file({{false, {f1}}}, 2));
    // After a 36-byte header the first frame takes 4 + 16 + 15 = 35 bytes and ends at 71, so the
    // cut leaves nine bytes of the second.
    put("read_spr", "cut.spr", cut(fixtures::spr_file({{false, {f0}}, {false, {f0}}}), 80));

    put("read_wal", "floor.wal", fixtures::wal_file("e1u1/floor1_2", wall));
    // The header is 100 bytes, so 50 of the 128 full-size pixels remain.
    put("read_wal", "cut.wal", cut(fixtures::wal_file("e1u1/floor1_2", wall), 150));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // Must come before the seed functions, which reach root through put.
    root = argv[1];
    lmp_seeds();
    // Both targets take a plain .pcx file as input, so they share one set of pictures.
    pcx_seeds("read_pcx");
    pcx_seeds("pcx_round_trip");
    palette_seeds();
    palette_form_seeds();
    png_seeds();
    archive_seeds();
    game_picture_seeds();
    return 0;
}
