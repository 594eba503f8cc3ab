// PCX: a 128-byte header, run-length coded rows, and for a 256-colour picture
// (one plane of 8 bits) the byte 12 and a 768-byte palette at the end.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>

namespace formats {

// The header's fields. Words past the end of a short file read as -1, bytes as 255.
struct pcx_header {
    std::uint8_t manufacturer, version, encoding, bits_per_pixel;
    std::int16_t xmin, ymin, xmax, ymax, hdpi, vdpi;
    std::uint8_t colormap[48];
    std::uint8_t reserved, planes;
    std::int16_t bytes_per_line, palette_info, hscreen_size, vscreen_size;
    // How many bytes of the header the file holds: a field it doesn't reach
    // says nothing about the picture.
    std::size_t present;
};

pcx_header parse_pcx_header(const std::uint8_t* bytes, std::size_t present);
// The header from the stream's first 128 bytes.
pcx_header read_pcx_header(in_stream& s);

// The bits a pixel has in a plane, and the planes, as far as the file tells:
// a field the file doesn't reach counts as the 256-colour kind's.
int pcx_bits(const pcx_header& h);
int pcx_planes(const pcx_header& h);

// One plane of 8 bits, as far as the file tells.
bool is_256_colour(const pcx_header& h);
// "a 24-bit PCX (3 planes of 8 bits)", for the line that refuses one.
void describe_kind(const pcx_header& h, char* out, std::size_t size);

// Reads the header, the pixels (one plane of 8 bits a pixel, whatever the
// header says) and the palette of the last 768 bytes, raw, into im; with a
// screen (a 64 KiB display window) also draws the picture there by the
// screen's addressing rule, even one too large to keep.
pcx_header read_pcx(in_stream& s, picture::image& im, std::uint8_t* screen = nullptr);

// The coding loops the reader and the writer run: the plain ones, or vector
// code that gives the same bytes many codes at a time. read_pcx and write_pcx
// run the vector code where the processor has it (asked once); the tests and
// the fuzz targets name each, to compare both with the plain reading.
enum class pcx_code { plain, vector };
bool has_vector_pcx_code();
// vector where the processor has it, plain otherwise.
pcx_code fastest_pcx_code();
// read_pcx with the loops named; vector falls back to plain where it can't run.
pcx_header read_pcx(in_stream& s, picture::image& im, std::uint8_t* screen, pcx_code code);

// What every PCX written is made of: a 128-byte header whose Xmax, Ymax and
// BytesPerLine are set for each picture, and the 768 bytes of palette that go
// at the end, as written.
struct pcx_template {
    std::uint8_t header[128];
    std::uint8_t palette[768];
};

// The template's header: the first 128 bytes of the stream; false when it is shorter.
bool read_header_template(in_stream& s, std::uint8_t* header);

// Writes a kept picture of at least 1 x 1 at its own size; false for any other.
bool write_pcx(out_stream& s, const picture::image& im, const pcx_template& t);
bool write_pcx(out_stream& s, const picture::image& im, const pcx_template& t, pcx_code code);

} // namespace formats
