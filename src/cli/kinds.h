// The picture formats of the command line, known by their extensions: how
// each is read into a picture and written from one. A new format is a row.
#pragma once
#include "cli/game.h"
#include "formats/stream.h"
#include "picture/picture.h"
#include "picture/rgba.h"

#include <string>

namespace cli {

// What a reader saw beside the picture.
struct source {
    std::string kind;    // as info names it: "LMP", "PCX (8 bits, 1 plane)", "PNG (RGB, 8 bits)"
    std::string refusal; // why its pixels can't be used (a kind not read); empty when they can
    std::string damage;  // why the file can't be read at all; empty when it can
};

struct kind {
    const char* extension; // without the dot, lower case
    // Carries a palette of its own, so the fix has colours to match.
    bool own_palette;
    // May hold true colour, which is matched to the game's palette.
    bool may_be_true_colour;
    void (*read)(formats::in_stream& in, picture::any_image& im, source& src, const game& g);
    bool (*write)(formats::out_stream& out, const picture::image& im, const game& g);
    // What writing it needs from the run: the game's palette, the PCX template.
    bool needs_palette;
    bool needs_template;
};

// The kind of a file by its name's extension, whatever its case; null when none.
const kind* kind_of(const std::string& name);
// The kind an extension (-t FMT) names, with or without its dot; null when none.
const kind* kind_named(const char* extension);
// ".lmp, .pcx, .png": the extensions known, for the lines that name them.
std::string known_extensions();

} // namespace cli
