// Writing WAD2 archives and the lumps that go in them, the layouts wad.h
// reads: the 12-byte header ("WAD2", the lump count, the directory's offset),
// the lumps one after another, then the directory of 32-byte entries (offset,
// size on disk, size, type, compression 0, two bytes of padding, the name in
// 16 bytes, zero-filled).
#pragma once
#include "formats/stream.h"
#include "formats/wad.h"
#include "picture/picture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// A name's 16 bytes must end with a NUL: the game reads them as a C string.
constexpr std::size_t lump_name_limit = 15;

struct wad_lump {
    std::string name; // as stored, case kept
    std::uint8_t type = lump_miptex;
    std::vector<std::uint8_t> data;
};

// What stops these names from making a WAD, one line each, in the order of
// the names: an empty name, one longer than lump_name_limit, and (one line
// for all of them) names alike but for the case of letters, which the game
// can't tell apart. Empty when they can.
std::vector<std::string> lump_name_problems(const std::vector<std::string>& names);

// The WAD, its lumps sorted bytewise by name, so that the same lumps give the
// same bytes in any order, back to back (each stored whole: its size on disk
// is its size), the directory after the last. False, with nothing written, when lump_name_problems
// has a line for the names. The caller commits or abandons s.
bool write_wad(out_stream& s, const std::vector<wad_lump>& lumps);

// A wall texture (type lump_miptex): the name in 16 bytes, width and height,
// the offsets of the four levels from the lump's start (40, 40 + w * h, ...),
// then the levels. levels[0] is the full size, each next one half each side.
std::vector<std::uint8_t> miptex_lump(std::string_view name, const picture::image (&levels)[4]);
// A picture lump (type lump_qpic): 32-bit width and height, then the pixels;
// empty for a picture not kept.
std::vector<std::uint8_t> qpic_lump(const picture::image& im);
// The raw pixels, no header: the console font's lump (128 x 128, type lump_miptex).
std::vector<std::uint8_t> raw_lump(const picture::image& im);
// The palette lump (type lump_palette): 768 bytes of 8-bit levels, 6-bit ones
// shifted left by two.
std::vector<std::uint8_t> palette_lump(const std::uint8_t* levels, bool six_bit_levels);

} // namespace formats
