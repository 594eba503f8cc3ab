/*
 * Fills the game that a run's pictures share. load_palette chooses, reads and checks the palette,
 * and load_template takes the PCX header from a file or from built-in bytes; both write to the
 * game without a lock, so they must be done before threads share it. Only matcher_of adds to it
 * later, once, from the levels and limit load_palette left. A refusal comes back as a line in
 * error for the caller to print.
 */
#include "cli/game.h"

#include "cli/batch.h"
#include "cli/inputs.h"
#include "formats/palette.h"

#include "platform/system.h"

#include <cstring>

namespace cli {

namespace {

// Where a palette is looked for when none is named: the game's own file, then
// the palette lump of a mod's folder, here or under gfx/.
const char* const palette_places[] = {"quakepal.pal", "palette.lmp", "gfx/palette.lmp"};

// Opens the palette or template named, a file or a member of an archive;
// false with the line that says what to give.
bool open_named(const char* name, const char* as, const char* give, formats::in_stream& s,
                std::string& error) {
    const input in = input_named(name);
    std::string reason;
    if (open_input(in, s, reason)) return true;
    // Inside an archive, what went wrong says more than that it can't be opened.
    error = std::string(name) + ": " +
            (in.archive ? reason : std::string("can't be opened as ") + as) + " (give " + give +
            ")";
    return false;
}

} // namespace

// A palette named in the options wins without a look at whether it exists, so a mistyped name
// fails when opened instead of giving way to a file found here.
const char* palette_name(const options& o) {
    const char* name = o.palette;
    for (const char* place : palette_places)
        if (!name && platform::system::exists(place)) name = place;
    return name;
}

bool read_palette_named(const char* name, int levels, formats::any_palette& p, std::string& error) {
    formats::in_stream s;
    if (!open_named(name, "a palette", "-p FILE", s, error)) return false;
    formats::read_any_palette(s, name, levels, p);
    formats::close(s);
    // A refusal from the reader is kept, as it says more than this one.
    if (p.refusal.empty() && p.colours == 0) p.refusal = "a palette without a colour";
    if (!p.refusal.empty()) {
        error = std::string(name) + ": " + p.refusal;
        return false;
    }
    // A short palette is still used: with 16 colours the line says that 16-255 are black.
    if (p.colours < 256)
        say_failure(std::string(name) + ": a palette of " + std::to_string(p.colours) +
                    (p.colours == 1 ? " colour" : " colours") + ", not 256: colours " +
                    std::to_string(p.colours) + "-255 are black");
    formats::settle_levels(p);
    return true;
}

// h needs room for 128 bytes; those not set below, the picture's size among them, stay 0.
void built_in_header(std::uint8_t* h) {
    std::memset(h, 0, 128);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    h[65] = 1;
    h[68] = 1;
}

const char* const give_palette =
    "give the game's palette with -p FILE (no quakepal.pal, palette.lmp or gfx/palette.lmp here)";

bool palette_at_hand(const options& o) { return palette_name(o) != nullptr; }

bool load_palette(const options& o, game& g, std::string& error) {
    const char* name = palette_name(o);
    if (!name) {
        error = std::string("no palette: ") + give_palette;
        return false;
    }
    formats::any_palette p;
    if (!read_palette_named(name, o.levels, p, error)) return false;
    std::memcpy(g.levels, p.levels, sizeof g.levels);
    g.eight_bit = p.eight_bit;
    // A PCX carries 8-bit levels: 6-bit ones are widened as the menu writes them.
    if (g.eight_bit)
        std::memcpy(g.pcx.palette, p.levels, sizeof p.levels);
    else
        formats::widen_levels(p.levels, g.pcx.palette);
    g.has_palette = true;
    // no_fullbrights is tested first: with both options the limit is 224, which keeps 255 out as
    // well.
    g.limit = o.no_fullbrights ? 224 : o.transparent ? 255 : 256;
    g.transparent = o.transparent;
    g.dither = o.dither;
    return true;
}

bool load_template(const options& o, game& g, std::string& error) {
    // The built-in header stands in only when no template is named and no header.dat exists; one
    // that is there but too short is an error.
    const char* name = o.header                                 ? o.header
                       : platform::system::exists("header.dat") ? "header.dat"
                                                                : nullptr;
    if (!name) {
        built_in_header(g.pcx.header);
        return true;
    }
    formats::in_stream s;
    if (!open_named(name, "a PCX header", "--header FILE", s, error)) return false;
    const bool whole = formats::read_header_template(s, g.pcx.header);
    formats::close(s);
    if (!whole) error = std::string(name) + ": shorter than 128 bytes, not a PCX header";
    return whole;
}

// loaded needs room for 768 bytes, three levels for each of 256 colours.
void loaded_palette(const game& g, const picture::image& im, std::uint8_t* loaded) {
    if (!g.eight_bit) return formats::narrow_levels(im, loaded);
    for (int k = 0; k < 768; ++k) loaded[k] = im.has_palette ? im.palette[k] : 255;
}

// Follows the same eight_bit as loaded_palette, so levels made with one game must be compared with
// that game's answer.
colour::levels compare_of(const game& g) {
    return g.eight_bit ? colour::levels::unsigned_bytes : colour::levels::signed_bytes;
}

const colour::matcher& matcher_of(const game& g) {
    // Threads that ask meanwhile wait for the first to finish. If building throws, for want of
    // memory say, the flag stays unset and the next call tries again. Once built, the matcher
    // doesn't follow later changes to levels or limit.
    std::call_once(g.matcher_made, [&] {
        g.matcher = std::make_unique<colour::matcher>();
        colour::build_matcher(*g.matcher, g.levels, !g.eight_bit, g.limit);
    });
    return *g.matcher;
}

} // namespace cli
