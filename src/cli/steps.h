// The steps the commands make of one picture: read it, see that it can be
// converted, fix its colours. Each works on the picture given; a failure is
// said as the line about that picture.
#pragma once
#include "cli/batch.h"
#include "cli/game.h"
#include "cli/inputs.h"
#include "cli/kinds.h"
#include "picture/picture.h"
#include "platform/files.h"

namespace cli {

struct loaded {
    picture::image im;
    source src;
    const kind* k = nullptr;
    // The file it was read from, as it was then: a write in its place
    // happens only while the file is still that one.
    platform::files::identity id;
};

// The kind of the input (a file's by its extension), then the picture read whole.
bool load(const input& in, const game& g, loaded& p, said& s);
// Only a 256-colour picture within the whole-picture limit is converted (or
// shown), saying why not in the menu's words.
bool convertible(const input& in, const loaded& p, said& s);
bool showable(const input& in, const loaded& p, said& s);
// The picture's colours replaced by the nearest of the game's.
void fix_colours(picture::image& im, const game& g);

} // namespace cli
