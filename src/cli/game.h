// What every picture of a run is worked with: the game's palette and the PCX
// template, read once before the work starts and shared read-only.
#pragma once
#include "cli/options.h"
#include "colour/fix.h"
#include "colour/match.h"
#include "formats/palette.h"
#include "formats/pcx.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace cli {

struct game {
    // The game's colours as the fix and the display take them, and as every
    // PCX and PNG written carries them (widened when 6-bit).
    std::uint8_t levels[768] = {};
    bool eight_bit = false; // levels of 0-255, not 6-bit ones
    bool has_palette = false;
    // The fix's candidates are colours 1 to limit - 1 (224 with -b, 255 with
    // --transparent, so that no opaque pixel becomes the game's hole).
    int limit = 256;
    bool transparent = false; // 255 is transparent: kept so, and written so in a PNG
    bool dither = false;      // matching spreads each pixel's error to its neighbours
    // Every PCX written: the header template and the palette as a PCX carries it.
    formats::pcx_template pcx = {};
    // The game's palette made ready for true colour, the first time a picture needs it.
    mutable std::once_flag matcher_made;
    mutable std::unique_ptr<colour::matcher> matcher;
};

// Whether a palette is named or there to be found, for a run that needs one
// only for the pictures it may meet.
bool palette_at_hand(const options& o);
// The palette -p names, else the first of quakepal.pal, palette.lmp and
// gfx/palette.lmp here; null when there is none.
const char* palette_name(const options& o);
// The palette a file or member holds, in any of its forms, with its levels
// settled (see formats::settle_levels). False, with the one line that says
// what the file is instead, when it holds none; a palette of fewer than 256
// colours is taken, its others black, said in a note.
bool read_palette_named(const char* name, int levels, formats::any_palette& p, std::string& error);
// What to do when there is none: "give the game's palette with -p FILE (...)".
extern const char* const give_palette;

// Reads what a run needs. False, with the line that says what to give, when a
// palette or template named or found is missing or too short.
bool load_palette(const options& o, game& g, std::string& error);
bool load_template(const options& o, game& g, std::string& error);
// The header written when there is no header.dat (and by init): a 256-colour
// PCX of one plane of 8 bits, run-length coded, version 5, a colour palette.
void built_in_header(std::uint8_t* h);

// A picture's own palette as the fix compares it with the game's: shifted
// right by two against 6-bit levels, as stored against 8-bit ones; 255 where
// the picture has none.
void loaded_palette(const game& g, const picture::image& im, std::uint8_t* loaded);
colour::levels compare_of(const game& g);
// The matcher of the game's palette and limit, shared by every thread.
const colour::matcher& matcher_of(const game& g);

} // namespace cli
