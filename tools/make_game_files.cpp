// Makes the game's files whose pictures lumpix reads in place, for the
// command line's tests: maps of each version, a WAD3, a model, sprites and a
// .wal, and beside them the same pictures as loose .lmp and .pcx files, so
// that a member converted can be held byte for byte against its loose twin.
#include "game_files.h"

#include <cstdio>
#include <filesystem>

namespace {

using namespace fixtures;

image pattern(int width, int height, int seed) {
    image im{width, height, {}};
    for (int k = 0; k < width * height; ++k)
        im.pixels.push_back(static_cast<std::uint8_t>((k * 7 + seed * 31) % 255));
    return im;
}

// 256 colours of the game's palette turned about, so that none is the game's own.
bytes own_colours(int count, std::uint8_t turn = 0x55) {
    const bytes game = game_palette_8bit();
    bytes rgb;
    for (int k = 0; k < count * 3; ++k)
        rgb.push_back(static_cast<std::uint8_t>(game[static_cast<std::size_t>(k)] ^ turn));
    return rgb;
}

// A map of two textures whose second is cut short inside its pixels.
bytes cut_map(const image& a, const image& b) {
    bytes map = bsp_file(29, {miptex_lump("a", a), miptex_lump("b", b)});
    const std::size_t b_at = bsp_lump + static_cast<std::size_t>(long_at(map, bsp_slot(1)));
    map.resize(b_at + 40 + static_cast<std::size_t>(b.width * b.height) * 3 / 4);
    put_long(map, 24, static_cast<std::int64_t>(map.size() - bsp_lump));
    return map;
}

namespace fs = std::filesystem;

// A map of a real one's size: 130 textures of 64 to 256 a side (walls, a few
// liquids, buttons and skies), two empty slots among them, in a map laid out
// as a compiler writes one; and a model of seven skins of 296 x 194 (three
// alone, a group of four) with a mesh of a real model's size. Beside them each
// picture as a loose .lmp named as convert names its member (#water for
// *water), in large/ and large_skins/, and large.names, the map's texture
// names in its order, one a line (an empty one for an empty slot).
void make_large(const fs::path& dir) {
    static const int sides[][2] = {{64, 64},  {128, 128}, {256, 256}, {64, 128},
                                   {128, 64}, {256, 128}, {96, 96},   {128, 256}};
    fs::create_directories(dir / "large");
    fs::create_directories(dir / "large_skins");
    std::vector<bytes> records;
    std::string names;
    for (int k = 0; k < 132; ++k) {
        if (k == 40 || k == 91) {
            records.emplace_back();
            names += "\n";
            continue;
        }
        const char* kind = k % 17 == 3   ? "*water"
                           : k % 23 == 5 ? "+0button"
                           : k % 29 == 7 ? "sky"
                                         : "wall";
        const std::string name = kind + std::to_string(k);
        const image im = pattern(sides[k % 8][0], sides[k % 8][1], k);
        records.push_back(miptex_lump(name, im));
        const std::string file = name[0] == '*' ? "#" + name.substr(1) : name;
        write_file((dir / "large" / (file + ".lmp")).string(), lmp_file(im));
        names += name + "\n";
    }
    write_file((dir / "large.bsp").string(), compiled_bsp_file(29, records));
    write_file((dir / "large.names").string(), bytes(names.begin(), names.end()));

    std::vector<skin> skins;
    int seed = 200;
    auto next = [&](const char* file) {
        const image im = pattern(296, 194, seed++);
        write_file((dir / "large_skins" / file).string(), lmp_file(im));
        return im.pixels;
    };
    for (const char* file : {"skin0.lmp", "skin1.lmp", "skin2.lmp"})
        skins.push_back({false, {next(file)}});
    skin group{true, {}};
    for (const char* file : {"skin3_0.lmp", "skin3_1.lmp", "skin3_2.lmp", "skin3_3.lmp"})
        group.pictures.push_back(next(file));
    skins.push_back(group);
    write_file((dir / "large.mdl").string(), mdl_file(296, 194, skins, {420, 760, 180}));
}

} // namespace

int main(int argc, char** argv) {
    const bool large = argc == 3 && std::string(argv[1]) == "--large";
    if (argc != 2 && !large) {
        std::fprintf(stderr, "usage: make_game_files [--large] FOLDER\n");
        return 2;
    }
    const fs::path dir = argv[argc - 1];
    fs::create_directories(dir);
    if (large) {
        make_large(dir);
        return 0;
    }
    auto put = [&](const char* name, const bytes& data) {
        write_file((dir / name).string(), data);
    };
    const image wall = pattern(16, 16, 1), water = pattern(16, 16, 2), sky = pattern(32, 16, 3);
    const image skins[3] = {pattern(12, 6, 4), pattern(12, 6, 5), pattern(12, 6, 6)};
    const image frames[3] = {pattern(4, 6, 7), pattern(5, 3, 8), pattern(7, 2, 9)};
    const bytes full = own_colours(256), few = own_colours(16);

    put("quakepal.pal", game_palette());
    put("wall.lmp", lmp_file(wall));
    put("water.lmp", lmp_file(water));
    put("sky.lmp", lmp_file(sky));
    put("skin0.lmp", lmp_file(skins[0]));
    put("skin1_0.lmp", lmp_file(skins[1]));
    put("skin1_1.lmp", lmp_file(skins[2]));
    put("frame0.lmp", lmp_file(frames[0]));
    put("frame1_0.lmp", lmp_file(frames[1]));
    put("frame1_1.lmp", lmp_file(frames[2]));
    put("wall_own.pcx", pcx_file(wall, full));
    bytes few_padded = few;
    few_padded.resize(768, 0);
    put("sky_own.pcx", pcx_file(sky, few_padded));

    const std::vector<bytes> textures = {miptex_lump("wall", wall),
                                         {},
                                         miptex_without_pixels("clip", 64, 32),
                                         miptex_lump("*water", water)};
    put("e1m1.bsp", bsp_file(29, textures));
    put("bsp2.bsp", bsp_file(bsp2, textures));
    put("bsp2swap.bsp", bsp_file(bsp2_swapped, textures));
    put("hl.bsp", bsp_file(30, {miptex_with_palette("wall", wall, full),
                                miptex_with_palette("sky", sky, few)}));
    put("cut.bsp", cut_map(water, wall));
    put("hl.wad", wad3_file({{"wall", 0x43, miptex_with_palette("wall", wall, full)},
                             {"font", 0x46, bytes(40, 1)}}));
    put("player.mdl",
        mdl_file(12, 6, {{false, {skins[0].pixels}}, {true, {skins[1].pixels, skins[2].pixels}}}));
    put("s.spr", spr_file({{false, {frames[0]}}, {true, {frames[1], frames[2]}}}));
    put("v2.spr", spr_file({{false, {frames[0]}}}, 2));
    put("floor.wal", wal_file("e1u1/floor1_2", wall));
    // Where the palette of .wal textures is kept: the last 768 bytes of a PCX.
    fs::create_directories(dir / "pics");
    put("pics/colormap.pcx", pcx_file(pattern(32, 8, 10), own_colours(256, 0x33)));
    return 0;
}
