// The steps the commands make of one picture: read it, see that it can be
// converted, put it in the game's colours. Each works on the picture given; a
// failure is said as the line about that picture.
#pragma once
#include "cli/batch.h"
#include "cli/game.h"
#include "cli/inputs.h"
#include "formats/format.h"
#include "picture/rgba.h"
#include "platform/files.h"

namespace cli {

struct loaded {
    // As read; once in the game's colours, the picture is pic.indexed.
    picture::any_image pic;
    formats::source src;
    const formats::format* k = nullptr;
    // The file it was read from, as it was then: a write in its place
    // happens only while the file is still that one.
    platform::files::identity id;
    // That file still open, when load was asked to keep it (a fix in place).
    platform::files::kept_in_file file;
};

// The format of the input (a file's by its content, then its name; when the
// two disagree, by its content with a note), then the picture read whole; a
// file that can't be read is a failure.
// keep_open: the file stays open in p.file, for the commit to lock.
bool load(const input& in, loaded& p, said& s, bool keep_open = false);
// The same for a picture read before, whose notes were said then: what the
// reading says is said only when it fails.
bool load_again(const input& in, loaded& p, said& s);
// Only a picture of a kind read, within the whole-picture limit, is
// converted (or shown), saying why not in the menu's words.
bool convertible(const input& in, const loaded& p, said& s);
bool showable(const input& in, const loaded& p, said& s);
// How an indexed picture with a palette of its own is put in the game's colours.
enum class own_colours {
    // Its colours kept: an entry that is the game's colour at its index keeps
    // its index, the others are matched as true colour, saying so in a note.
    kept,
    indices, // its indices as they are, whatever its palette, as the menu's P
    fixed,   // each colour the nearest of the game's by the fix's rule, as the menu's E
};

// The picture in the game's colours, in pic.indexed: true colour matched to
// the nearest (dithered when the run says so), pixels transparent in the
// file made 255, an indexed picture with a palette of its own by the rule
// given. False, said, when true colour meets a run without the game's
// palette; without it an indexed picture keeps its indices, with a note.
bool in_game_colours(const input& in, loaded& p, const game& g, own_colours rule, said& s);

} // namespace cli
