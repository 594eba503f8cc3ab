// Palette files: 256 colours of red, green and blue levels. The game's own
// palette is 768 bytes of 6-bit levels (0-63), the lump gfx/palette.lmp the
// same of 8-bit ones; painters keep theirs in a 256-colour PCX, an indexed
// PNG, a GIMP or JASC text palette or an Adobe colour table. The menu reads
// the game's file as it always has (the display its last 768 bytes, the PCX
// writer its first); the command line reads every form by its content.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"

#include <cstdint>
#include <string>

namespace formats {

constexpr std::size_t palette_size = 768;

// The last 768 bytes; every byte the stream doesn't have there is 255 (so a
// stream shorter than a palette gives 255 throughout). Answers whether all
// 768 were there.
bool read_palette_from_end(in_stream& s, std::uint8_t* levels);
// The first 768 bytes; false when the stream holds fewer.
bool read_palette_from_start(in_stream& s, std::uint8_t* levels);

// Whether any level is above 63: the levels are 8-bit ones, not the 6-bit
// levels of a display palette.
bool has_8bit_levels(const std::uint8_t* levels);

// 6-bit levels as a PCX palette carries them: shifted left by two, cut to 8 bits.
void widen_levels(const std::uint8_t* levels, std::uint8_t* out);
// A picture's own palette as 6-bit levels: shifted right by two; 255 throughout
// when it has none.
void narrow_levels(const picture::image& im, std::uint8_t* out);

// ---- every form a palette comes in ---------------------------------------

enum class palette_form { raw, pcx, png, gpl, jasc, act };

struct any_palette {
    palette_form form = palette_form::raw;
    std::uint8_t levels[768] = {}; // as the file has them; black past `colours`
    int colours = 0;               // the entries the file has, at most 256
    bool eight_bit = true;         // every form but raw is; raw is guessed or told
    // What the file is when it isn't a palette ("a PAK archive"); empty when it is.
    std::string refusal;
};

// Reads a palette by its content: 768 bytes are a raw palette (an Adobe table
// when named .act), 772 an Adobe table with its count, then a PCX's palette
// after its 12, an indexed PNG's PLTE, GIMP and JASC text. levels is 6 or 8
// for a raw palette's levels as told, 0 to guess them (6-bit when no byte is
// above 63); a raw palette told 6-bit with a level above 63 is refused.
void read_any_palette(in_stream& s, const std::string& name, int levels, any_palette& out);

// An 8-bit palette whose every level is a multiple of 4 is the 6-bit one it
// widens: made so, so that one palette gives the same bytes in every form.
void settle_levels(any_palette& p);
// Whether narrowing the 8-bit levels loses anything (a level not a multiple of 4).
bool narrowing_loses(const std::uint8_t* levels8);

// The forms a palette is written in; raw6 as the game's quakepal.pal, raw8 as
// its palette.lmp, png a 256 x 256 swatch of 16 x 16 squares in index order.
enum class palette_output { raw6, raw8, gpl, jasc, act, png };
// Writes the palette (levels 6- or 8-bit as eight_bit says); name goes in a
// GIMP palette's Name line. False when the stream can't take it.
bool write_any_palette(out_stream& s, palette_output form, const std::uint8_t* levels,
                       bool eight_bit, const std::string& name);

// The text forms, for read_any_palette: false with the refusal when the text
// isn't one.
bool read_gpl(const std::string& text, any_palette& out);
bool read_jasc(const std::string& text, any_palette& out);
void write_gpl(out_stream& s, const std::uint8_t* levels8, const std::string& name);
void write_jasc(out_stream& s, const std::uint8_t* levels8);

} // namespace formats
