// Maps, WAD3s, models, sprites and .wal textures made in code, for the tests
// and the fuzz seeds: each the least file of its kind the readers accept.
#pragma once
#include "fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// The version field of a map: 29, 30 or one of these four letters read as a number.
constexpr std::int64_t bsp2 = 'B' | 'S' << 8 | 'P' << 16 | '2' << 24;
constexpr std::int64_t bsp2_swapped = '2' | 'P' << 8 | 'S' << 16 | 'B' << 24;

// A texture with its own palette after its levels: the count (rgb.size() / 3,
// unless count is given), the colours, padding to four.
bytes miptex_with_palette(const std::string& name, const image& im, const bytes& rgb,
                          int count = -1);
// A miptex header whose four offsets are 0: its pixels are elsewhere.
bytes miptex_without_pixels(const std::string& name, int width, int height);

// A map whose only filled lump is the texture lump, at offset 124: the count,
// the offsets, the records one after another (each padded to four). An empty
// record is a slot with no texture (offset -1).
bytes bsp_file(std::int64_t version, const std::vector<bytes>& records);
// Where the texture lump begins in a map made above, and slot k's offset field.
constexpr std::size_t bsp_lump = 124;
inline std::size_t bsp_slot(std::size_t k) { return bsp_lump + 4 + 4 * k; }
// A map laid out as a compiler writes one: all 15 lumps filled, made-up bytes
// of a large map's sizes (the lighting and the visibility the largest, 9 MiB
// of them), in the order they are written, so that the texture lump comes
// last, after the entities, megabytes into the file.
bytes compiled_bsp_file(std::int64_t version, const std::vector<bytes>& records);

// A WAD3: wad_file's layout under the magic WAD3.
bytes wad3_file(const std::vector<lump>& lumps);

// A model's skins, all width x height: one picture, or a group of several.
struct skin {
    bool group = false;
    std::vector<bytes> pictures;
};
// A model of three vertices, one triangle and one frame after its skins, or
// as many as given (each frame a single frame of every vertex).
struct mesh {
    int vertices = 3, triangles = 1, frames = 1;
};
bytes mdl_file(int width, int height, const std::vector<skin>& skins, mesh m = {});

// A sprite's frames: one picture, or a group of several.
struct frame {
    bool group = false;
    std::vector<image> pictures;
};
bytes spr_file(const std::vector<frame>& frames, int version = 1);

// A .wal texture: the header, then its four levels.
bytes wal_file(const std::string& name, const image& im);

} // namespace fixtures
