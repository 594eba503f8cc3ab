/*
 * Makes palettes, pictures and whole game files in memory, all from fixed formulas, so the same
 * call gives the same bytes each time. Palettes and pictures come first; the file builders then
 * wrap pictures or raw data in lmp, pcx, pak, wad and miptex layouts through a few helpers that
 * store numbers lowest byte first. The helpers write into bytes that already exist, so each
 * builder sizes and zeroes its header or directory before filling it. The last two functions move
 * such bytes to and from disk.
 */
#include "fixtures.h"

#include "formats/pcx.h"
#include "platform/dac.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixtures {

// Overwrites two bytes, low one first: 319 is stored as 0x3F, 0x01.
void put_word(bytes& b, std::size_t at, int w) {
    b[at] = static_cast<std::uint8_t>(w & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
}

// PCX run coding of one row. Runs never cross into the next row, since the caller codes each row
// by itself.
void code_row(bytes& out, const std::uint8_t* row, int n) {
    for (int x = 0; x < n;) {
        int run = 1;
        while (run < 63 && x + run < n && row[x + run] == row[x]) ++run;
        // A byte of 192 or more is read as a count, so such a pixel needs a count even when it
        // stands alone: 200 becomes 193, 200, while 7, 7, 7 becomes 195, 7 and a lone 7 stays as
        // it is. The limit of 63 keeps the count within a byte, 192 + 63 = 255.
        if (run > 1 || row[x] >= 192) out.push_back(static_cast<std::uint8_t>(192 + run));
        out.push_back(row[x]);
        x += run;
    }
}

// Entries 0 to 223 are 14 ramps of 16 shades, dark to bright, and 224 to 255 four bright ramps of
// 8. Levels run from 0 to 63, so a caller that needs 8-bit values must convert them.
bytes game_palette() {
    // Ramp ends, as 6-bit levels: the colour at the ramp's brightest.
    static const int ramps[14][3] = {
        {63, 63, 63}, {50, 38, 24}, {40, 44, 56}, {30, 56, 26}, {63, 20, 16},
        {63, 40, 12}, {63, 60, 20}, {46, 26, 56}, {63, 36, 48}, {20, 52, 52},
        {36, 24, 14}, {63, 48, 40}, {22, 30, 63}, {44, 46, 18},
    };
    bytes pal(768, 0);
    for (int k = 0; k < 14; ++k)
        for (int s = 0; s < 16; ++s) {
            int i = k * 16 + s;
            // The formula would otherwise give it 63 * 1 / 16 = 3, a dark grey.
            if (i == 0) continue; // colour 0 stays black
            for (int c = 0; c < 3; ++c)
                pal[static_cast<std::size_t>(3 * i + c)] =
                    static_cast<std::uint8_t>(ramps[k][c] * (s + 1) / 16);
        }
    // These ramps start at 9/16 of full brightness, so a level of 63 goes no lower than 35.
    static const int brights[4][3] = {{63, 63, 24}, {63, 24, 12}, {24, 40, 63}, {63, 63, 56}};
    for (int i = 224; i < 256; ++i) {
        const int* b = brights[(i - 224) / 8];
        int s = (i - 224) % 8;
        for (int c = 0; c < 3; ++c)
            pal[static_cast<std::size_t>(3 * i + c)] =
                static_cast<std::uint8_t>(b[c] * (s + 9) / 16);
    }
    return pal;
}

bytes game_palette_8bit() {
    bytes pal = game_palette();
    for (auto& v : pal) v = platform::dac::shown(v);
    return pal;
}

// The game's colours in reverse order, each level moved by -2 to 2, so that matching has to find
// the nearest colour and can't rely on equal values or equal indexes. The sum is held to 0 to 255,
// as a level near either end could leave the byte.
bytes foreign_palette_8bit() {
    bytes game = game_palette_8bit(), pal(768);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            int v = game[static_cast<std::size_t>(3 * (255 - i) + c)] + ((i * 7 + c * 3) % 5) - 2;
            pal[static_cast<std::size_t>(3 * i + c)] = static_cast<std::uint8_t>(v < 0     ? 0
                                                                                 : v > 255 ? 255
                                                                                           : v);
        }
    return pal;
}

bytes header_template() {
    bytes h(128, 0);
    h[0] = 10; // manufacturer
    h[1] = 5;  // version: 256 colours with a palette at the end
    h[2] = 1;  // run-length coded
    h[3] = 8;  // bits a pixel
    // The header holds the last column and row, not the sizes, so 319 and 199 mean 320 x 200.
    // pcx_file writes its own values over these and over the bytes per line.
    put_word(h, 8, 319);
    put_word(h, 10, 199);
    put_word(h, 12, 72);
    put_word(h, 14, 72);
    h[65] = 1; // one plane
    put_word(h, 66, 320);
    put_word(h, 68, 1); // colour palette
    return h;
}

formats::pcx_template game_template() {
    formats::pcx_template t;
    const bytes h = header_template(), pal = game_palette();
    std::memcpy(t.header, h.data(), sizeof t.header);
    // The template's palette takes 8-bit values: shifting left two turns 63 into 252.
    for (std::size_t k = 0; k < sizeof t.palette; ++k)
        t.palette[k] = static_cast<std::uint8_t>(pal[k] << 2);
    return t;
}

// Shows all 256 indexes as a 16 x 16 grid of cells, 20 x 12 pixels each, above a strip of 8 rows
// that runs through 16 to 31. The frame is drawn over the grid and the diagonal over both, so the
// top left corner is 254, not 15.
image test_card() {
    image im{320, 200, bytes(320 * 200)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // At x 100, y 50 the cell is 50 / 12 = 4 down and 100 / 20 = 5 across, index 69.
            int v = y < 192 ? (y / 12) * 16 + x / 20 : 16 + (x * 16) / 320;
            if (x == 0 || y == 0 || x == 319 || y == 199) v = 15;
            if (std::abs(x * 200 - y * 320) < 320 && y < 192) v = 254;
            im.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(v);
        }
    return im;
}

image sprite() {
    image im{37, 23, bytes(37 * 23)};
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            // Distance from the centre with each half-axis as 1, so the shape is an ellipse
            // touching all four sides. Shades fall from 111 at the centre to 96 at the rim, and
            // index 0 lies outside.
            double dx = (x - 18) / 18.0, dy = (y - 11) / 11.0, r = std::sqrt(dx * dx + dy * dy);
            im.pixels[static_cast<std::size_t>(y * 37 + x)] =
                static_cast<std::uint8_t>(r > 1 ? 0 : 96 + static_cast<int>(15 * (1 - r)));
        }
    return im;
}

image logo() {
    image im{320, 200, bytes(320 * 200)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Inside a radius of 180 the index stays below 224; only the corners beyond it use 224
            // to 255. At r = 20 the ring is 1 and the shade 15 - 6 = 9, giving index 25.
            double r = std::hypot(x - 160, (y - 100) * 1.2);
            int ring = static_cast<int>(r / 14) % 14;
            int shade = 15 - static_cast<int>(r) % 14;
            im.pixels[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>(r > 180 ? 224 + (x + y) % 32 : ring * 16 + shade);
        }
    return im;
}

// Flips each index to match the reversed order of foreign_palette_8bit, so the picture keeps
// nearly the same colours under that palette. Flipping twice restores the indexes.
image foreign(const image& in_game_colours) {
    image im = in_game_colours;
    for (auto& p : im.pixels) p = static_cast<std::uint8_t>(255 - p);
    return im;
}

image font() {
    image im{128, 128, bytes(128 * 128)};
    for (unsigned y = 0; y < 128; ++y)
        for (unsigned x = 0; x < 128; ++x) {
            // Cells of 8 x 8 stand 16 to a row, and the product's bits, wrapping as unsigned
            // numbers do, give each glyph its own pattern. The shift stays below 32, so the lower
            // four rows repeat the upper four apart from the clear last row. Glyph 0 multiplies to
            // 0 and is blank.
            unsigned glyph = y / 8 * 16 + x / 8, bit = (y % 8) * 8 + x % 8;
            bool ink = (glyph * 2654435761u >> (bit % 32)) & 1 && x % 8 != 7 && y % 8 != 7;
            im.pixels[y * 128 + x] = static_cast<std::uint8_t>(ink ? 254 : 0);
        }
    return im;
}

// Both sizes are 4-byte fields; put_word fills the low two bytes and the zeroed header supplies
// the rest.
bytes lmp_file(const image& im) {
    bytes b(8, 0);
    put_word(b, 0, im.width);
    put_word(b, 4, im.height);
    b.insert(b.end(), im.pixels.begin(), im.pixels.end());
    return b;
}

// Zero for bytes_per_line means the width. Any other value must be at least the width, as a whole
// row of pixels is copied into a buffer of that length; the extra bytes stay zero and are coded
// with the row.
bytes pcx_file(const image& im, const bytes& palette_8bit, int bytes_per_line) {
    if (bytes_per_line == 0) bytes_per_line = im.width;
    bytes out = header_template();
    put_word(out, 8, im.width - 1);
    put_word(out, 10, im.height - 1);
    put_word(out, 66, bytes_per_line);
    bytes row(static_cast<std::size_t>(bytes_per_line), 0);
    for (int y = 0; y < im.height; ++y) {
        std::copy_n(im.pixels.begin() + y * im.width, im.width, row.begin());
        code_row(out, row.data(), bytes_per_line);
    }
    // The byte 12 announces the palette. A reader looks for it 769 bytes from the end, so nothing
    // may follow the 768 colour bytes.
    out.push_back(12);
    out.insert(out.end(), palette_8bit.begin(), palette_8bit.end());
    return out;
}

void put_long(bytes& b, std::size_t at, std::int64_t v) {
    for (std::size_t k = 0; k < 4; ++k)
        b[at + k] = static_cast<std::uint8_t>((v >> (8 * k)) & 0xFF);
}

// Goes from the highest byte down, in unsigned arithmetic so that shifting into the top bit is
// well defined.
std::int32_t long_at(const bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;) v = v << 8 | b[at + k];
    return static_cast<std::int32_t>(v);
}

namespace {

// A name longer than the field is cut and then has no NUL; a shorter one ends in the zeros already
// in the buffer.
void put_name(bytes& b, std::size_t at, const std::string& name, std::size_t field) {
    std::copy_n(name.begin(), std::min(name.size(), field), b.begin() + static_cast<long>(at));
}

} // namespace

// Each 64-byte entry is 56 bytes of name, the offset and the length. The offset is the size of out
// before the data is added, so the entry must be filled first.
bytes pak_file(const std::vector<member>& members) {
    bytes out(12, 0);
    bytes dir(64 * members.size(), 0);
    for (std::size_t k = 0; k < members.size(); ++k) {
        put_name(dir, 64 * k, members[k].name, 56);
        put_long(dir, 64 * k + 56, static_cast<std::int64_t>(out.size()));
        put_long(dir, 64 * k + 60, static_cast<std::int64_t>(members[k].data.size()));
        out.insert(out.end(), members[k].data.begin(), members[k].data.end());
    }
    std::copy_n("PACK", 4, out.begin());
    // Taken before the directory is appended, as the size so far is where it will start. The next
    // field is its length in bytes, 64 for each member.
    put_long(out, 4, static_cast<std::int64_t>(out.size()));
    put_long(out, 8, static_cast<std::int64_t>(dir.size()));
    out.insert(out.end(), dir.begin(), dir.end());
    return out;
}

bytes wad_file(const std::vector<lump>& lumps) {
    bytes out(12, 0);
    bytes dir(32 * lumps.size(), 0);
    for (std::size_t k = 0; k < lumps.size(); ++k) {
        const auto size = static_cast<std::int64_t>(lumps[k].data.size());
        put_long(dir, 32 * k, static_cast<std::int64_t>(out.size()));
        put_long(dir, 32 * k + 4, size);
        put_long(dir, 32 * k + 8, size);
        dir[32 * k + 12] = lumps[k].type;
        put_name(dir, 32 * k + 16, lumps[k].name, 16);
        out.insert(out.end(), lumps[k].data.begin(), lumps[k].data.end());
        // Pads to a multiple of 4 after the entry took its size, so the padding isn't counted: 23
        // bytes from offset 12 end at 35 and the next lump starts at 36.
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    std::copy_n("WAD2", 4, out.begin());
    // A count of lumps here, where pak_file stores the directory's length in bytes.
    put_long(out, 4, static_cast<std::int64_t>(lumps.size()));
    put_long(out, 8, static_cast<std::int64_t>(out.size()));
    out.insert(out.end(), dir.begin(), dir.end());
    return out;
}

// Position of entry k in the finished file, for changing its fields with put_long; k is not
// checked against the number of entries.
std::size_t pak_entry(const bytes& pak, std::size_t k) {
    return static_cast<std::size_t>(long_at(pak, 4)) + 64 * k;
}

std::size_t wad_entry(const bytes& wad, std::size_t k) {
    return static_cast<std::size_t>(long_at(wad, 8)) + 32 * k;
}

// Smaller levels take the top left pixel of each block with no averaging, so their values can be
// worked out by hand. For 8 x 8 the level offsets are 40, 104, 120 and 124.
bytes miptex_lump(const std::string& name, const image& im) {
    bytes out(40, 0);
    put_name(out, 0, name, 16);
    put_long(out, 16, im.width);
    put_long(out, 20, im.height);
    for (int level = 0; level < 4; ++level) {
        put_long(out, 24 + 4 * static_cast<std::size_t>(level),
                 static_cast<std::int64_t>(out.size()));
        const int step = 1 << level;
        for (int y = 0; y < im.height / step; ++y)
            for (int x = 0; x < im.width / step; ++x)
                out.push_back(im.pixels[static_cast<std::size_t>(y * step * im.width + x * step)]);
    }
    return out;
}

void write_file(const std::string& path, const bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // One check covers both steps, as a stream that failed to open also fails the write.
    if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that can't be opened gives empty bytes, not an exception.
bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace fixtures
