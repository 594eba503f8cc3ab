// The picture formats of the command line, known by their extensions: how
// each is read into a picture and written from one. A new format is a row.
#pragma once
#include "cli/game.h"
#include "formats/stream.h"
#include "picture/picture.h"

#include <string>

namespace cli {

// What a reader saw beside the picture.
struct source {
    std::string kind;    // as info names it: "LMP", "PCX (8 bits, 1 plane)"
    std::string refusal; // why its pixels can't be used; empty when they can
};

struct kind {
    const char* extension; // without the dot, lower case
    // Carries a palette of its own, so the fix has colours to match.
    bool own_palette;
    void (*read)(formats::in_stream& in, picture::image& im, source& src, const game& g);
    bool (*write)(formats::out_stream& out, const picture::image& im, const game& g);
    // What writing it needs from the run: the PCX template.
    bool needs_template;
};

// The kind of a file by its name's extension, whatever its case; null when none.
const kind* kind_of(const std::string& name);
// The kind an extension (-t FMT) names, with or without its dot; null when none.
const kind* kind_named(const char* extension);
// "lmp, pcx": the extensions known, for the lines that name them.
std::string known_extensions();

} // namespace cli
