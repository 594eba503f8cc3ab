/*
 * Ties each file extension to the functions that read and write its format, through one table of
 * rows. A name or a bare extension is looked up in that table, and the caller then goes through
 * the row's function pointers, so the adapters share one signature and leave unnamed the game
 * argument they don't use. A reader fills the image and describes the file in the source record; a
 * writer passes on what it needs from the game and returns the format writer's result.
 */
#include "cli/kinds.h"

#include "formats/lmp.h"
#include "formats/pcx.h"
#include "formats/pcx_planes.h"
#include "formats/png.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace cli {

namespace {

void read_lmp(formats::in_stream& in, picture::any_image& im, source& src, const game&) {
    formats::read_lmp(in, im.indexed);
    src.kind = "LMP";
}

// Every kind the header names; of those lumpix doesn't read, only the header.
void read_pcx(formats::in_stream& in, picture::any_image& im, source& src, const game&) {
    bool cut_short = false;
    const formats::pcx_header h = formats::read_any_pcx(in, im, cut_short);
    const int bits = formats::pcx_bits(h), planes = formats::pcx_planes(h);
    src.kind = "PCX (" + std::to_string(bits) + (bits == 1 ? " bit, " : " bits, ") +
               std::to_string(planes) + (planes == 1 ? " plane)" : " planes)");
    // The sides are still filled in for a refused kind, so its size can be told: an xmax of 319
    // gives a width of 320.
    if (!formats::is_readable_kind(h)) {
        im.indexed.width = static_cast<std::int16_t>(h.xmax + 1);
        im.indexed.height = static_cast<std::int16_t>(h.ymax + 1);
        char kind[96];
        formats::describe_kind(h, kind, sizeof kind);
        src.refusal = std::string(kind) + ", not a kind lumpix reads";
    }
    // As a PNG cut short is: what the file lacks would be made up.
    if (cut_short) src.damage = "the file is cut short";
}

std::string png_kind(const formats::png_header& h) {
    static const char* const types[] = {"grey",           "?", "RGB", "indexed",
                                        "grey and alpha", "?", "RGBA"};
    // The range check comes before the index, so a colour type outside 0 to 6 gives "?" and not a
    // read past the table.
    const char* type = h.colour_type >= 0 && h.colour_type <= 6 ? types[h.colour_type] : "?";
    return std::string("PNG (") + type + ", " + std::to_string(h.bit_depth) +
           (h.bit_depth == 1 ? " bit" : " bits") + (h.interlaced ? ", interlaced)" : ")");
}

// A PNG too large to keep is known by its sides alone, as a large .lmp is.
void read_png(formats::in_stream& in, picture::any_image& im, source& src, const game&) {
    formats::png_failure failure;
    formats::png_header h;
    const bool ok = formats::read_png(in, im, failure, &h);
    src.kind = h.read ? png_kind(h) : "PNG";
    if (ok) return;
    // Needs the header to have been read. The sides are unsigned 32-bit values and are capped to
    // fit an int, so 3000000000 becomes 2147483647; returning here leaves damage unset.
    if (h.read && (h.width > picture::max_side || h.height > picture::max_side)) {
        im.true_colour = true;
        im.rgba = {};
        im.rgba.width = static_cast<int>(std::min<std::uint32_t>(h.width, INT_MAX));
        im.rgba.height = static_cast<int>(std::min<std::uint32_t>(h.height, INT_MAX));
        return;
    }
    src.damage = failure.reason;
}

bool write_lmp(formats::out_stream& out, const picture::image& im, const game&) {
    return formats::write_lmp(out, im);
}

bool write_pcx(formats::out_stream& out, const picture::image& im, const game& g) {
    return formats::write_pcx(out, im, g.pcx);
}

// The palette a PCX written carries, so that the two kinds of file agree.
bool write_png(formats::out_stream& out, const picture::image& im, const game& g) {
    return formats::write_png(out, im, g.pcx.palette, g.transparent);
}

// Row order is the order known_extensions lists them in.
const kind kinds[] = {
    {"lmp", false, false, read_lmp, write_lmp, false, false},
    {"pcx", true, true, read_pcx, write_pcx, true, true},
    {"png", true, true, read_png, write_png, true, false},
};

bool same_ignoring_case(const char* a, const char* b) {
    // Only a is lowered, so b must already be lower case, as the table's extensions are.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != *b) return false;
    // True only when both ended together: "pn" against "png" stops at zero against 'g' and fails.
    return *a == *b;
}

} // namespace

const kind* kind_named(const char* extension) {
    if (extension[0] == '.') ++extension;
    for (const kind& k : kinds)
        if (same_ignoring_case(extension, k.extension)) return &k;
    return nullptr;
}

const kind* kind_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "gfx.d/conback" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    return kind_named(name.c_str() + dot + 1);
}

std::string known_extensions() {
    std::string list;
    for (const kind& k : kinds) list += (list.empty() ? "." : ", .") + std::string(k.extension);
    return list;
}

} // namespace cli
