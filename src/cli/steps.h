// The steps the commands make of one picture: read it, see that it can be
// converted, put it in the game's colours. Each works on the picture given; a
// failure is said as the line about that picture.
#pragma once
#include "cli/batch.h"
#include "cli/game.h"
#include "cli/inputs.h"
#include "cli/kinds.h"
#include "picture/rgba.h"
#include "platform/files.h"

namespace cli {

struct loaded {
    // As read; once in the game's colours, the picture is pic.indexed.
    picture::any_image pic;
    source src;
    const kind* k = nullptr;
    // The file it was read from, as it was then: a write in its place
    // happens only while the file is still that one.
    platform::files::identity id;
};

// The kind of the input (a file's by its extension), then the picture read
// whole; a file that can't be read is a failure.
bool load(const input& in, const game& g, loaded& p, said& s);
// Only a picture of a kind read, within the whole-picture limit, is
// converted (or shown), saying why not in the menu's words.
bool convertible(const input& in, const loaded& p, said& s);
bool showable(const input& in, const loaded& p, said& s);
// The picture in the game's colours, in pic.indexed: true colour matched to
// the nearest (dithered when the run says so), pixels transparent in the
// file made 255; with fix, an indexed picture's colours replaced by the
// nearest of the game's, whatever its palette. False, said, when true colour
// meets a run without the game's palette.
bool in_game_colours(const input& in, loaded& p, const game& g, bool fix, said& s);

} // namespace cli
