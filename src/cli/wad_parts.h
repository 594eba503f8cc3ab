// The parts of the commands that make WADs (wad, remip) and take their
// textures apart (convert --mips, --masks).
#pragma once
#include "cli/batch.h"
#include "cli/game.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "colour/mip.h"
#include "formats/wad_write.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What a wad run works with, made before the work and shared read-only.
struct wad_run {
    const options* o = nullptr;
    game g;      // level 0 matched as the options say
    game steady; // the same, never dithered: animation frames must not shimmer
    colour::mip_palette mp;
};

// One lump to make, and the pictures beside it that go into it.
struct lump_job {
    input in;
    std::string name;            // as stored: '#' already '*'
    const input* mask = nullptr; // NAME_glow, NAME_luma or NAME_fbr
    const input* levels[3] = {}; // NAME.mip1 to NAME.mip3, made by hand
};

// The lump, or false with the line that says why (said on s); notes on s too.
bool make_lump(const wad_run& r, const lump_job& j, formats::wad_lump& out, said& s);

// A texture's four levels from its bytes in the miptex layout; false, with
// why, when its sides aren't a texture's or the levels aren't all inside it.
bool miptex_levels(const std::uint8_t* lump, std::size_t size, picture::image (&levels)[4],
                   std::string& reason);
// All the bytes of an input (a file or a member); false, with why.
bool read_whole(const input& in, std::vector<std::uint8_t>& bytes, std::string& reason);

// convert's extras for a texture member written to out: its smaller levels
// beside it (NAME.mip1.EXT ...) with --mips, its Full Bright mask
// (NAME_glow.png) with --masks. False, said, when one can't be written.
bool write_texture_extras(const options& o, const input& in, const std::string& out, const game& g,
                          said& s);

} // namespace cli
