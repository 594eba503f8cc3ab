// What a command line says: the command, its file names in order, and the
// options, which may come anywhere after the command (`--` ends them).
#pragma once
#include <string>
#include <vector>

namespace cli {

enum class command { convert, fix, view, info, list, palette, init, wad, remip, sheet };

struct options {
    command what = command::info;
    std::vector<const char*> names; // the file arguments, in the order given
    const char* palette = nullptr;  // -p: the game's palette
    int levels = 0;                 // --levels 6 or 8; 0: told by the palette itself
    const char* header = nullptr;   // --header: the PCX template
    const char* to = nullptr;       // -t: the format of every output (palette: its form)
    const char* dir = nullptr;      // -d: where the outputs go
    const char* out = nullptr;      // -o: fix's one output, sheet's first sheet
    bool fix = false;               // --fix: convert fixes colours on the way
    bool keep_indices = false;      // --keep-indices: whatever the picture's palette
    bool no_fullbrights = false;    // -b
    bool transparent = false;       // --transparent: 255 is the game's hole
    bool dither = false;            // --dither: matching spreads the error
    bool force = false;             // -f
    bool no_backup = false;
    bool member_names = false; // list --names: the names alone, for completion
    bool quiet = false;
    bool recursive = false;    // -r: wad takes the pictures of folders below a folder too
    bool star_prefix = false;  // --star-prefix: star_NAME is *NAME
    bool fullbrights = false;  // --fullbrights: matched texture pixels may be Full Bright
    bool pictures = false;     // --pictures: picture lumps, not textures
    bool palette_lump = false; // --palette-lump: the palette as a lump too
    bool remip = false;        // --remip: a member texture's smaller levels made again
    bool mips = false;         // --mips: convert writes a texture's smaller levels too
    bool masks = false;        // --masks: convert writes a texture's Full Bright mask
    bool help = false;
    int jobs = 0; // 0: one a core
    // sheet: the cells' side, their columns (0: as square a sheet as may be),
    // the order (by name, else by size) and the Full Brights marked.
    int cell = 128;
    int columns = 0;
    bool by_size = false;
    bool mark_fullbrights = false;
};

// The command named by word, if it is one.
bool command_named(const char* word, command& c);

// The command's name, and whether the option of that long name is one of its.
const char* name_of(command c);
bool takes_option(command c, const char* long_name);
// What COMMAND --help prints: the command's lines of the general usage, the
// options it takes and no other.
std::string usage_of(command c);

// Parses the arguments after the command. False, with the one line that says
// what is wrong, for a usage error.
bool parse(command c, int argc, char** argv, options& o, std::string& error);

} // namespace cli
