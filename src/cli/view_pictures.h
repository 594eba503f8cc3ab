// The viewer's pictures: what the command line names, gathered as names
// only (a WAD of 2,000 textures starts at once), each read when it is shown,
// and the line that says which one is up.
#pragma once
#include "cli/game.h"
#include "cli/inputs.h"
#include "cli/steps.h"
#include "picture/picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli::viewing {

// The inputs the arguments name, in their order: a folder is its pictures
// (sorted bytewise, as the sheet takes one), an archive given alone (a WAD, a
// map, a model) every picture in it. A folder that can't be read, or holds no
// picture, is said and left out.
std::vector<input> pictures_named(const std::vector<const char*>& arguments);

// What a picture is to the game, by its name and format: "texture",
// "picture", "skin", "frame", "fence", "sky", "liquid", "animation frame".
std::string kind_of(const input& in, const formats::format* k);
// The name a picture goes by in the game: its last part, no extension.
std::string base_name(const input& in);
bool is_texture(const formats::format* k);

// One picture read for the eye: in the game's colours, and what it is.
struct shown_picture {
    picture::image im;
    const formats::format* k = nullptr;
    std::string kind;
};
// The picture read, in the game's colours; the notes and the failure said
// (on standard error, held while a picture covers the terminal); quietly,
// only a failure is. level > 0: that level of a texture instead of its full size.
bool read_shown(const input& in, const game& g, own_colours rule, shown_picture& out, int level = 0,
                bool quietly = false);

// "NAME  N/M  W x H  KIND  B Full Bright pixels, T pixels of colour 255", the
// counts as info gives them; more (a mode's) after the kind.
std::string status_text(const input& in, std::size_t n, std::size_t m, const picture::image& im,
                        const std::string& kind, const std::string& more);

// The same line as RGB pixels in the pixel font: light on black, a pixel
// clear around it.
struct status_pixels {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
};
status_pixels status_drawn(const std::string& text);

} // namespace cli::viewing
