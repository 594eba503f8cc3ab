// The formats lumpix knows, one row each: what it is called, the extensions
// its files take, how its first bytes tell it, how a picture of it is read
// and written. A row may have no reader (an archive, which is no picture) or
// no writer (the game's own lumps, which are only ever read). A file or an
// archive's member is known by its content first, its name breaking ties, so
// a PNG saved as gfx/c.lmp is read as the PNG it is. Adding a format is a
// file pair for its reader and writer and a row in format.cpp.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"
#include "picture/rgba.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace formats {

struct pcx_template;
struct member;

// What a reader saw beside the picture.
struct source {
    std::string kind;    // as info names it: "LMP", "PCX (8 bits, 1 plane)", "PNG (RGB, 8 bits)"
    std::string refusal; // why its pixels can't be used (a kind not read); empty when they can
    std::string damage;  // why the file can't be read at all; empty when it can
    std::string note;    // what the reading made up (pixels the file lacks); empty when nothing
    // The archive's member being read, null for a file: a model's skin holds
    // its pixels alone, its sides being in the model's header.
    const formats::member* member = nullptr;
};

// What a writer takes from the run beside the picture.
struct writing {
    const pcx_template& pcx; // the header and the palette every PCX and PNG written carries
    bool transparent;        // 255 is transparent: a PNG marks it so
};

// The first bytes of a file or member that the sniffs and sides see.
constexpr std::size_t head_size = 128;
using head = std::span<const std::uint8_t>;

struct format {
    const char* name; // what -t takes, lower case: "lmp", "font"
    const char* what; // what a line calls one: "a .lmp", "the console font"
    // Without the dot, lower case; the first is the one written. None for a
    // format known only from an archive's directory.
    const char* extensions[3] = {};
    // Whether the first bytes (up to head_size of them) of a file of size
    // bytes are one of this format; null for a format no content tells.
    bool (*sniff)(head h, std::int64_t size) = nullptr;
    // The sniff can be met by chance (a size header alone): it counts only for
    // a name with the extension of a picture format.
    bool sniff_by_chance = false;
    // The sides the first bytes declare; false when they are too few to say.
    bool (*sides)(head h, std::int64_t& width, std::int64_t& height) = nullptr;
    void (*read)(in_stream& in, picture::any_image& im, source& src) = nullptr;
    bool (*write)(out_stream& out, const picture::image& im, const writing& w) = nullptr;
    bool own_palette = false;        // carries a palette, so the fix has colours to match
    bool may_be_true_colour = false; // may hold true colour, matched to the game's palette
    bool needs_palette = false;      // writing it needs the game's palette
    bool needs_template = false;     // writing it needs the PCX template
    // Its palette belongs to it as its pixels do (a texture's): a PNG, which
    // can carry any palette, is written with it and the indices unchanged.
    bool keeps_own_palette_in_png = false;
};

// The rows, each by name for the directory readers and the tests.
extern const format lmp_format, pcx_format, png_format, font_format, miptex_format, pak_format,
    wad_format;
// The pictures of maps, WAD3s, models and sprites, each read by its
// directory reader's own function (formats/bsp.h, wad3.h, mdl.h, spr.h);
// known only from a directory, so no sniff of their own.
extern const format map_miptex_format, miptex_palette_format, mdl_skin_format, spr_frame_format;
// A .wal: a picture file of its own (a row of the table, told by its levels'
// offsets or its name), and a directory of its one texture (formats/wal.h).
extern const format wal_format;
using table = std::span<const format* const>;
// Every row, in the order ties are broken in.
table all_formats();

// The format -t FMT names, by its name or an extension (with or without its
// dot, any case); null when none.
const format* format_named(std::string_view name, table t = all_formats());
// The format a name's extension says; null when it has none the table knows.
const format* format_by_name(std::string_view name, table t = all_formats());
// Whether the name's extension is that of a format lumpix reads as a picture
// (.lmp, .pcx, .png, .wal), not an archive's.
bool picture_by_name(std::string_view name, table t = all_formats());

struct recognition {
    const formats::format* format = nullptr; // what it is read as; null when nothing tells
    const formats::format* named = nullptr;  // what its name says
    bool by_content = false;                 // its first bytes told it
};
// Content first: of the formats the first bytes fit, the one the name says,
// else the first; when none fits, the one the name says. Only a name with an
// extension the table knows is looked into: any other is of no format.
recognition recognise(head h, std::int64_t size, std::string_view name, table t = all_formats());
// "a PNG by its content, read as one (its name says a .pcx)"; empty when
// the content and the name agree, or the name says nothing.
std::string disagreement(const recognition& r);

// ".lmp, .pcx, .png": the extensions of the formats with a writer (or with a
// reader), for the lines that name them.
std::string extensions_written(table t = all_formats());
std::string extensions_read(table t = all_formats());

} // namespace formats
