/*
 * Holds the program's whole help text as one string and cuts a single command's help out of it.
 * usage_of walks the text once, line by line, while a small state tells which section the line is
 * in; sections are recognised by the words their first lines begin with. Inside the command and
 * option lists, indentation tells an entry's first line from the lines that continue it, and one
 * flag carries the decision made at the first line over the rest. The text's layout and wording
 * are therefore input to the code below as well as words for the reader.
 */
#include "cli/cli.h"
#include "cli/options.h"

#include <cstring>
#include <string_view>

namespace cli {

// usage_of relies on this layout: an entry starts after two spaces, or after six when it has only
// a long option, and text that continues it is indented deeper than six and must not begin with a
// dash. "Commands", "A picture or a palette inside", "Options" and "Exit status" must stay at the
// start of their lines, and the empty line after the exit statuses ends what a command's help
// takes.
const char* const usage =
    "usage: lumpix                          the menu, one key at a time\n"
    "       lumpix COMMAND [OPTION | FILE]...\n"
    "       lumpix -h | --help | --version\n"
    "\n"
    "Moves pictures between Quake picture lumps (.lmp) and 256-colour PCX files,\n"
    "shows them in the game's colours, and fixes a PCX painted with another palette.\n"
    "The commands also read and write PNG, and read true-colour pictures (PNG, PCX\n"
    "of 24 bits), each pixel to the nearest colour of the game's palette.\n"
    "\n"
    "The menu works in the current folder and is driven by one key at a time:\n"
    "  V  view a .lmp               L  convert a .lmp to a .pcx\n"
    "  R  view a .pcx               P  convert a .pcx to a .lmp\n"
    "  F  fix the palette of a .pcx in place (the old file becomes backup.pcx)\n"
    "  E  fix every .pcx read from now on\n"
    "  B  keep the fix off the Full Brights (colours 224-255)\n"
    "Names are typed without their extension. It needs quakepal.pal (the game's\n"
    "palette, 768 bytes of 6-bit levels) and header.dat (a 128-byte PCX header,\n"
    "the template of every .pcx written): lumpix init writes both.\n"
    "\n"
    "Commands (they never wait for a key, but view):\n"
    "  convert IN OUT            one picture; the formats from the extensions\n"
    "  convert -t FMT IN...      each as NAME.FMT beside its input, or in -d DIR\n"
    "  fix FILE... [-o OUT]      a PCX's or PNG's colours to the nearest of the\n"
    "                            game's palette, in place (the old file kept as\n"
    "                            NAME.pcx.bak), or into OUT\n"
    "  view FILE...              show each picture whole, until q (one: any key);\n"
    "                            space and the arrows step, Home, End, 1-9 a tenth\n"
    "                            of the way; m a texture's levels, s a sky's\n"
    "                            layers, a or A its animation, g a grid, + - 0\n"
    "                            zoom; folders and archives give their pictures\n"
    "  info FILE...              one line a picture: format, size, palette, colours\n"
    "                            used, Full Bright pixels (224-254), pixels of 255\n"
    "  list ARCHIVE...           one line a member of a .pak or .wad: its name, kind\n"
    "                            (picture, palette, texture, other), size in bytes\n"
    "                            and, for a picture or texture, width x height\n"
    "  palette IN OUT [-t FORM]  a palette in another form: by OUT's extension .pal\n"
    "                            (raw, 6-bit), .lmp (raw, 8-bit), .gpl, .act, .png (a\n"
    "                            swatch of 16 x 16 squares), or -t raw6, raw8, gpl,\n"
    "                            jasc, act, png\n"
    "  wad OUT.wad INPUT...      pictures and folders of them (-r: and below) into\n"
    "                            one WAD2, each a lump named by its file: textures\n"
    "                            with their smaller levels, or --pictures; NAME_glow\n"
    "                            marks a texture's Full Brights, NAME.mip1-3 are its\n"
    "                            levels made by hand, #NAME is *NAME\n"
    "  remip IN.wad -o OUT.wad   a WAD's textures' smaller levels made again from\n"
    "                            their full size, everything else kept\n"
    "  init [DIR]                write quakepal.pal (6-bit) from the palette found or\n"
    "                            given (-p) and header.dat into DIR (default: here),\n"
    "                            what the menu needs: run it first\n"
    "  sheet FILE... -o SHEET    every picture on one indexed PNG, in a grid of\n"
    "                            cells with its name and size under it; past 8192\n"
    "                            pixels a side it goes on in SHEET-2.png, ...\n"
    "A picture or a palette inside an archive is ARCHIVE:NAME (gfx.wad:conchars,\n"
    "pak0.pak:gfx/conback.lmp); ARCHIVE:PATTERN is every picture that * and ? match\n"
    "within one folder, and ** across folders (quoted: 'pak0.pak:gfx/*.lmp',\n"
    "'pak0.pak:**.lmp'); convert -t keeps the archive's folders under -d DIR, or\n"
    "beside the archive, a member's * as #. lumpix never writes into an archive it\n"
    "reads: wad and remip make new WAD files.\n"
    "Options, anywhere after the command (-- ends them):\n"
    "  -p, --palette FILE   all but list and palette: the game's palette, 768 bytes\n"
    "                       raw, a 256-colour PCX, an indexed PNG, a .gpl, a JASC-PAL\n"
    "                       or an .act; by default quakepal.pal, palette.lmp or\n"
    "                       gfx/palette.lmp here\n"
    "      --levels 6|8     all but list: a raw palette's levels are 6-bit (0-63) or\n"
    "                       8-bit (0-255); by default 6-bit when no byte is above 63\n"
    "      --header FILE    convert, fix: the PCX template; by default header.dat\n"
    "                       here, else a 256-colour header of lumpix's own\n"
    "  -t, --to FMT         convert: the format of every output (lmp, pcx, png);\n"
    "                       palette: the form of OUT\n"
    "  -d, --dir DIR        convert: write the outputs in DIR (made when missing)\n"
    "  -o, --output OUT     fix: write the one picture fixed to OUT; remip: the WAD\n"
    "                       made; sheet: the sheet\n"
    "      --fix            convert: fix colours on the way (PCX, PNG), as E does\n"
    "      --keep-indices   convert, view: a PCX's or PNG's indices as they are, as P\n"
    "                       does; without it the entries whose colour isn't the\n"
    "                       game's at their index are matched by colour (a note)\n"
    "  -b, --no-fullbrights convert, fix: keep the fix off colours 224-255, as B does\n"
    "      --transparent    convert, fix: 255 is the game's hole: no opaque pixel\n"
    "                       matched to it, a fix keeps it, and a PNG written shows it\n"
    "                       transparent; sheet: squares of grey under it\n"
    "      --dither         convert, fix, wad, remip: spread each pixel's error to\n"
    "                       its neighbours when matching true colour or fixing\n"
    "                       (colours in the palette untouched)\n"
    "  -r, --recursive      wad: the pictures of the folders below a folder too\n"
    "      --pictures       wad: picture lumps (any size, 255 the hole), CONCHARS the\n"
    "                       console font (0 the hole), not textures\n"
    "      --palette-lump   wad: the palette as a lump named palette too\n"
    "      --fullbrights    wad: matched texture pixels may be Full Bright\n"
    "      --star-prefix    wad: a picture named star_NAME is the texture *NAME\n"
    "      --remip          wad: a texture from a WAD gets its smaller levels made\n"
    "                       again (by default its four levels are kept as they are)\n"
    "      --mips           convert: a texture's smaller levels too, as NAME.mip1.FMT\n"
    "      --masks          convert: a texture's Full Brights as NAME_glow.png\n"
    "  -f, --force          all but view, info and list: replace outputs (and\n"
    "                       backups) that exist\n"
    "      --no-backup      fix: keep no NAME.pcx.bak (NAME.png.bak)\n"
    "      --cell N         sheet: cells of N pixels a side (default 128); a larger\n"
    "                       picture shrinks by the smallest whole factor that fits\n"
    "      --columns N      sheet: N cells a row (default: the fewest that keep the\n"
    "                       sheet no taller than it is wide)\n"
    "      --by name|size   sheet: the order of the cells (default: by name,\n"
    "                       bytewise)\n"
    "      --mark-fullbrights  sheet: Full Brights (224-254) drawn in the colour\n"
    "                       nearest magenta, 255 nearest cyan, as view's Tab\n"
    "      --names          list: each member's name alone, as it is, ending in a\n"
    "                       zero byte (for shell completion)\n"
    "  -h, --help           this help; after a command, that command's own\n"
    "  -j, --jobs N         convert, fix, info, wad, sheet: pictures worked on at\n"
    "                       once (default: one a core)\n"
    "  -q, --quiet          convert, fix, info, wad, sheet: no progress bar\n"
    "Exit status: 0 every picture done, 1 any failed (one line each on stderr),\n"
    "2 a command line that can't be done. Standard output carries only info's lines.\n"
    "\n"
    "Environment:\n"
    "  LUMPIX_DISPLAY   where pictures show: auto (default), window, terminal, none\n"
    "                   auto: a window on a desktop ($DISPLAY or $WAYLAND_DISPLAY),\n"
    "                   else the terminal when it shows colour, else none; a display\n"
    "                   that can't start gives way to the next, saying so on stderr\n"
    "                   window: F11 or Alt+Enter full screen, F12 square or 4:3\n"
    "                   pixels; in view, Tab marks the Full Brights and 255\n"
    "                   terminal: the picture in 24-bit colour in the terminal itself\n"
    "                   none: no picture (scripts, tests)\n"
    "  LUMPIX_WINDOW_ASPECT  4:3 starts the window with the shape of a VGA monitor\n"
    "                   (pixels 1.2 times taller); square pixels otherwise\n"
    "  LUMPIX_DUMP_DIR  also write each screen shown to DIR/screen-0001.ppm, ...\n"
    "  LUMPIX_PROGRESS_DELAY  the seconds of work before the progress bar shows\n"
    "                   (default 1; 0 at once)\n";

namespace {

// The general usage, a line at a time.
struct lines {
    // What has not been handed out yet. It is a view, as are the lines cut from it, so the text
    // walked through must outlive them; usage is a literal and does.
    std::string_view rest;
    bool next(std::string_view& line) {
        // At the end the caller's line keeps its last value; only the result tells that there is
        // none left.
        if (rest.empty()) return false;
        const std::size_t end = rest.find('\n');
        // The newline stays on the line, so lines can be appended as they are and an empty one is
        // "\n", not "". A last line without a newline is taken whole.
        line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        return true;
    }
};

bool starts(std::string_view line, std::string_view with) {
    // substr stops at the end of a line shorter than the prefix, which then compares unequal
    // instead of being read past its end.
    return line.substr(0, with.size()) == with;
}

// A line that goes on the entry above it: indented deeper than an entry's first line.
bool goes_on(std::string_view line) {
    // An empty line gives 0 here, the place of its newline, so it doesn't count as going on; npos
    // comes only from a line of nothing but spaces, or of nothing.
    const std::size_t text = line.find_first_not_of(' ');
    // An entry's text starts at column 2 ("  -p, --palette") or 6 ("      --levels"), its further
    // lines far to the right of that, at 23 or 28. The test for a dash makes a deeper line that
    // begins with an option an entry of its own.
    return text != std::string_view::npos && text > 6 && line[text] != '-';
}

// The long name an option's entry names: "palette" for "  -p, --palette FILE ...".
std::string long_name(std::string_view entry) {
    // The first "--" counts, so the long name has to come before any other "--" in the line. An
    // entry with a short name alone would give an empty string.
    const std::size_t dashes = entry.find("--");
    if (dashes == std::string_view::npos) return {};
    const std::size_t end = entry.find_first_of(" \n", dashes);
    // For "  -p, --palette FILE" dashes is 6 and end 15, so 7 characters from 8 are taken. Were
    // the name the last thing in the entry, end would be npos and the length huge, which substr
    // cuts at the end.
    return std::string(entry.substr(dashes + 2, end - dashes - 2));
}

} // namespace

// Made from the general usage, so that the two never disagree: the command's
// entries under "Commands", the archive paragraph, and the entries of the
// options it takes.
std::string usage_of(command c) {
    const std::string name = name_of(c);
    std::string commands, archives, options, status;
    // Lines met while still in `before`, the synopsis and the menu, match no branch of the loop
    // and are dropped.
    enum { before, in_commands, in_archives, in_options, after } at = before;
    // Whether the entry being read is wanted. It is set at an entry's first line and holds for
    // those that continue it; both lists use it.
    bool keep = false;
    lines all{usage};
    std::string_view line;
    while (all.next(line)) {
        if (starts(line, "Commands")) {
            at = in_commands;
            // The heading itself is left out: the command's own lines take its place under
            // "usage:".
            continue;
        }
        // Unlike the commands' heading, these three lines go on to the branches below, so each
        // becomes the first line of its own section.
        if (starts(line, "A picture or a palette inside")) at = in_archives;
        if (starts(line, "Options")) at = in_options;
        if (starts(line, "Exit status")) at = after;
        if (at == in_commands) {
            // The space after the name makes it match as a whole word, not as the beginning of a
            // longer one. A command may have several entries: convert has two, and both are kept.
            if (!goes_on(line)) keep = starts(line, "  " + name + " ");
            // Both kinds of line move right by 12, so the descriptions stay aligned: an entry
            // loses its 2 spaces and gains the 14 characters of "       lumpix ", a further line
            // gains 12 spaces. Text at column 28 ends up at column 40 either way.
            if (keep)
                commands += (goes_on(line) ? "            " : "       lumpix ") +
                            std::string(line.substr(goes_on(line) ? 0 : 2));
        } else if (at == in_archives) {
            // list takes whole archives as its arguments, so the paragraph on naming a picture
            // inside one is dropped for it.
            if (c != command::list) archives += line;
        } else if (at == in_options) {
            // The heading doesn't set keep, which still holds the answer for the last command in
            // the list. The line right after the heading must therefore be an entry, as --palette
            // is, so that keep is decided afresh before a further line asks for it.
            if (!goes_on(line) && !starts(line, "Options"))
                keep = takes_option(c, long_name(line).c_str());
            // The heading is added whatever keep says, since it also tells where options may stand
            // and what ends them.
            if (keep || starts(line, "Options")) options += line;
        } else if (at == after) {
            // The empty line after the exit statuses ends the walk; without this stop the whole
            // Environment section would be added to status.
            if (line == "\n") break;
            status += line;
        }
    }
    // The first entry begins with 7 spaces before "lumpix"; 6 of them give way to the 6 characters
    // of "usage:", which leaves "usage: lumpix" and moves no column. Entries after it keep their
    // spaces and line up below. If no entry matched, commands is empty and becomes "usage:" alone,
    // since replacing at 0 is valid in an empty string.
    commands.replace(0, std::strlen("      "), "usage:");
    // Each part still ends in its own newline, so they join without separators.
    return commands + archives + options + status;
}

} // namespace cli
