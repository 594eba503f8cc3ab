// PNG files of every kind the format allows, made with libpng, and the chunks
// of hostile ones made by hand: test data for the reader, made in code.
#pragma once
#include "fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace png_maker {

using fixtures::bytes;

// Colour types as the format numbers them.
enum colour_type { grey = 0, rgb = 2, indexed = 3, grey_alpha = 4, rgb_alpha = 6 };

int channels(colour_type t);

struct recipe {
    int width = 1, height = 1;
    colour_type type = rgb;
    int depth = 8;
    bool interlaced = false;
    // width * height * channels(type) samples, row after row, each below 2^depth.
    std::vector<std::uint16_t> samples;
    bytes palette;                  // indexed: three levels an entry
    bytes entry_alpha;              // indexed: a tRNS of these opacities
    std::vector<std::uint16_t> key; // grey (1) or rgb (3): a tRNS colour key
};

bytes make(const recipe& s);
// A true-colour picture, 8 bits a sample, every sample at level.
bytes one_colour(int width, int height, std::uint16_t level);

// One chunk: length, type, data, CRC.
bytes chunk(const std::string& type, const bytes& data);
bytes signature();
// IHDR's data for a size, depth and colour type (no interlacing).
bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, colour_type type);
// The zlib stream of data.
bytes deflate(const bytes& data);
// The zlib stream of n zero bytes, made without holding them.
bytes deflate_zeros(std::size_t n);

} // namespace png_maker
