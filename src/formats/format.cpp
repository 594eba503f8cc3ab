#include "formats/format.h"

#include "formats/bsp.h"
#include "formats/lmp.h"
#include "formats/mdl.h"
#include "formats/miptex.h"
#include "formats/pcx.h"
#include "formats/pcx_planes.h"
#include "formats/png.h"
#include "formats/spr.h"
#include "formats/wad3.h"
#include "formats/wad_pictures.h"
#include "formats/wal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace formats {

namespace {

std::int32_t long_in(head h, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16) |
        std::uint32_t{h[at + 3]} << 24);
}

std::int16_t word_in(head h, std::size_t at) {
    return static_cast<std::int16_t>(h[at] | h[at + 1] << 8);
}

std::uint32_t big_endian_in(head h, std::size_t at) {
    return std::uint32_t{h[at]} << 24 | std::uint32_t{h[at + 1]} << 16 |
           std::uint32_t{h[at + 2]} << 8 | h[at + 3];
}

// ---- LMP: a size header that declares exactly the pixels after it ----------

// gfx/colormap.lmp and other tables share the extension, so only a header
// that declares just the bytes that follow it tells a picture; any 8 bytes
// may do so by chance, so only under a picture's name.
bool lmp_sniff(head h, std::int64_t size) {
    if (h.size() < 8) return false;
    const std::int64_t w = long_in(h, 0), ht = long_in(h, 4);
    // Wider or taller would read as a negative size.
    return w > 0 && ht > 0 && w <= 0x7FFF && ht <= 0x7FFF && 8 + w * ht == size;
}

bool lmp_sides(head h, std::int64_t& width, std::int64_t& height) {
    if (h.size() < 8) return false;
    width = word_in(h, 0);
    height = word_in(h, 4);
    return true;
}

void lmp_read(in_stream& in, picture::any_image& im, source& src) {
    read_lmp(in, im.indexed);
    src.kind = "LMP";
}

bool lmp_write(out_stream& out, const picture::image& im, const writing&) {
    return write_lmp(out, im);
}

// ---- PCX: the manufacturer's byte and a header that holds together ---------

bool pcx_sniff(head h, std::int64_t) {
    if (h.size() < head_size || h[0] != 0x0A || h[2] > 1) return false;
    const bool version = h[1] == 0 || (h[1] >= 2 && h[1] <= 5);
    const bool bits = h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8;
    return version && bits && h[65] >= 1 && h[65] <= 4;
}

bool pcx_sides(head h, std::int64_t& width, std::int64_t& height) {
    if (h.size() < 12) return false;
    width = static_cast<std::int16_t>(word_in(h, 8) + 1);
    height = static_cast<std::int16_t>(word_in(h, 10) + 1);
    return true;
}

// Every kind the header names; of those lumpix doesn't read, only the header.
void pcx_read(in_stream& in, picture::any_image& im, source& src) {
    bool cut_short = false;
    const pcx_header h = read_any_pcx(in, im, cut_short);
    const int bits = pcx_bits(h), planes = pcx_planes(h);
    src.kind = "PCX (" + std::to_string(bits) + (bits == 1 ? " bit, " : " bits, ") +
               std::to_string(planes) + (planes == 1 ? " plane)" : " planes)");
    if (!is_readable_kind(h)) {
        im.indexed.width = static_cast<std::int16_t>(h.xmax + 1);
        im.indexed.height = static_cast<std::int16_t>(h.ymax + 1);
        char kind[96];
        describe_kind(h, kind, sizeof kind);
        src.refusal = std::string(kind) + ", not a kind lumpix reads";
    }
    // As a PNG cut short is: what the file lacks would be made up.
    if (cut_short) src.damage = "the file is cut short";
}

bool pcx_write(out_stream& out, const picture::image& im, const writing& w) {
    return write_pcx(out, im, w.pcx);
}

// ---- PNG: its signature ------------------------------------------------------

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool png_sniff(head h, std::int64_t) {
    return h.size() >= 8 && std::memcmp(h.data(), png_signature, 8) == 0;
}

// The first chunk is the header: its width and height, big-endian.
bool png_sides(head h, std::int64_t& width, std::int64_t& height) {
    if (h.size() < 24 || std::memcmp(h.data() + 12, "IHDR", 4) != 0) return false;
    width = big_endian_in(h, 16);
    height = big_endian_in(h, 20);
    return true;
}

std::string png_kind(const png_header& h) {
    static const char* const types[] = {"grey",           "?", "RGB", "indexed",
                                        "grey and alpha", "?", "RGBA"};
    const char* type = h.colour_type >= 0 && h.colour_type <= 6 ? types[h.colour_type] : "?";
    return std::string("PNG (") + type + ", " + std::to_string(h.bit_depth) +
           (h.bit_depth == 1 ? " bit" : " bits") + (h.interlaced ? ", interlaced)" : ")");
}

// A PNG too large to keep is known by its sides alone, as a large .lmp is.
void png_read(in_stream& in, picture::any_image& im, source& src) {
    png_failure failure;
    png_header h;
    const bool ok = read_png(in, im, failure, &h);
    src.kind = h.read ? png_kind(h) : "PNG";
    if (ok) return;
    if (h.read && (h.width > picture::max_side || h.height > picture::max_side)) {
        im.true_colour = true;
        im.rgba = {};
        im.rgba.width = static_cast<int>(std::min<std::uint32_t>(h.width, INT_MAX));
        im.rgba.height = static_cast<int>(std::min<std::uint32_t>(h.height, INT_MAX));
        return;
    }
    src.damage = failure.reason;
}

// The palette a PCX written carries, so that the two kinds of file agree.
bool png_write(out_stream& out, const picture::image& im, const writing& w) {
    return write_png(out, im, w.pcx.palette, w.transparent);
}

// ---- the WAD's own pictures, known by their lumps, read only ---------------

void font_read(in_stream& in, picture::any_image& im, source& src) {
    read_font(in, im.indexed);
    src.kind = "console font";
}

void miptex_read(in_stream& in, picture::any_image& im, source& src) {
    std::string reason;
    if (!read_miptex(in, im.indexed, reason)) src.refusal = reason;
    src.kind = "wall texture";
}

// ---- the pictures of maps, WAD3s, models, sprites and .wal files ----------

void map_texture_read(in_stream& in, picture::any_image& im, source& src) {
    std::string reason;
    if (!read_miptex_picture(in, false, im, reason)) src.refusal = reason;
    src.kind = "map's wall texture";
}

void texture_palette_read(in_stream& in, picture::any_image& im, source& src) {
    std::string reason;
    if (!read_wad3_texture(in, im, reason)) src.refusal = reason;
    src.kind = "wall texture with its own palette";
}

void skin_read(in_stream& in, picture::any_image& im, source& src) {
    std::string reason;
    if (!src.member)
        reason = "a model's skin, read only as a member of its model";
    else
        read_mdl_skin(in, *src.member, im, reason);
    if (!reason.empty()) src.refusal = reason;
    src.kind = "model's skin";
}

void frame_read(in_stream& in, picture::any_image& im, source& src) {
    std::string reason;
    if (!read_spr_frame(in, im, reason)) src.refusal = reason;
    src.kind = "sprite's frame";
}

// ---- WAL: no magic, but its levels right after its header, one after another

// A .wal starts with its name, so only its levels' offsets tell it by
// content: the first right after the 100-byte header and each next one where
// the one before it ends, as the game's tools write them. Sixteen bytes that
// agree so are no chance; a .wal laid out otherwise is still one by its name.
bool wal_sniff(head h, std::int64_t) {
    if (h.size() < static_cast<std::size_t>(wal_header_size)) return false;
    const std::int64_t w = long_in(h, 32), ht = long_in(h, 36);
    if (w <= 0 || ht <= 0) return false;
    std::int64_t at = wal_header_size;
    for (std::size_t level = 0; level < 4; ++level) {
        if (long_in(h, 40 + 4 * level) != at) return false;
        at += (w >> level) * (ht >> level);
    }
    return true;
}

bool wal_sides(head h, std::int64_t& width, std::int64_t& height) {
    if (h.size() < 40) return false;
    width = static_cast<std::uint32_t>(long_in(h, 32));
    height = static_cast<std::uint32_t>(long_in(h, 36));
    return true;
}

void wal_read(in_stream& in, picture::any_image& im, source& src) {
    std::string reason, made_up;
    // Too large, or too little of it there: as its member in its own
    // directory would be, a file that can't be read.
    if (!read_wal_picture(in, im, reason, made_up)) src.damage = reason;
    // A .wal's own directory has said it already, as its member's note.
    if (!src.member || src.member->note != made_up) src.note = made_up;
    src.kind = "WAL";
}

// ---- archives: their four letters; no picture, so neither read nor written -

bool pak_sniff(head h, std::int64_t) {
    return h.size() >= 4 && std::memcmp(h.data(), "PACK", 4) == 0;
}
bool wad_sniff(head h, std::int64_t) {
    return h.size() >= 4 && std::memcmp(h.data(), "WAD2", 4) == 0;
}

bool same_ignoring_case(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != b[k]) return false;
    return true;
}

bool has_extension(const format& f, std::string_view ext) {
    for (const char* e : f.extensions)
        if (e && same_ignoring_case(ext, e)) return true;
    return false;
}

std::string extensions_of(table t, bool written) {
    std::string list;
    for (const format* f : t)
        if (written ? f->write != nullptr : f->read != nullptr)
            for (const char* e : f->extensions)
                if (e) list += (list.empty() ? "." : ", .") + std::string(e);
    return list;
}

} // namespace

const format lmp_format = {
    .name = "lmp",
    .what = "a picture lump",
    .extensions = {"lmp"},
    .sniff = lmp_sniff,
    .sniff_by_chance = true,
    .sides = lmp_sides,
    .read = lmp_read,
    .write = lmp_write,
};

const format pcx_format = {
    .name = "pcx",
    .what = "a PCX",
    .extensions = {"pcx"},
    .sniff = pcx_sniff,
    .sides = pcx_sides,
    .read = pcx_read,
    .write = pcx_write,
    .own_palette = true,
    .may_be_true_colour = true,
    .needs_palette = true,
    .needs_template = true,
};

const format png_format = {
    .name = "png",
    .what = "a PNG",
    .extensions = {"png"},
    .sniff = png_sniff,
    .sides = png_sides,
    .read = png_read,
    .write = png_write,
    .own_palette = true,
    .may_be_true_colour = true,
    .needs_palette = true,
};

const format font_format = {
    .name = "font",
    .what = "the console font",
    .read = font_read,
};

const format miptex_format = {
    .name = "miptex",
    .what = "a wall texture",
    .read = miptex_read,
};

const format pak_format = {
    .name = "pak",
    .what = "a PAK archive",
    .extensions = {"pak"},
    .sniff = pak_sniff,
};

const format wad_format = {
    .name = "wad",
    .what = "a WAD2 archive",
    .extensions = {"wad"},
    .sniff = wad_sniff,
};

const format map_miptex_format = {
    .name = "map-texture", .what = "a map's wall texture", .read = map_texture_read};
const format miptex_palette_format = {.name = "texture-palette",
                                      .what = "a wall texture with a palette of its own",
                                      .read = texture_palette_read,
                                      .own_palette = true,
                                      .keeps_own_palette_in_png = true};
const format mdl_skin_format = {.name = "skin", .what = "a model's skin", .read = skin_read};
const format spr_frame_format = {.name = "frame", .what = "a sprite's frame", .read = frame_read};
const format wal_format = {
    .name = "wal",
    .what = "a .wal texture",
    .extensions = {"wal"},
    .sniff = wal_sniff,
    .sides = wal_sides,
    .read = wal_read,
};

table all_formats() {
    static const format* const rows[] = {&lmp_format,  &pcx_format,    &png_format, &wal_format,
                                         &font_format, &miptex_format, &pak_format, &wad_format};
    return rows;
}

const format* format_named(std::string_view name, table t) {
    if (name.starts_with('.')) name.remove_prefix(1);
    for (const format* f : t)
        if (same_ignoring_case(name, f->name) || has_extension(*f, name)) return f;
    return nullptr;
}

const format* format_by_name(std::string_view name, table t) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return nullptr;
    for (const format* f : t)
        if (has_extension(*f, name.substr(dot + 1))) return f;
    return nullptr;
}

bool picture_by_name(std::string_view name, table t) {
    const format* f = format_by_name(name, t);
    return f && f->read;
}

recognition recognise(head h, std::int64_t size, std::string_view name, table t) {
    const format* named = format_by_name(name, t);
    // A name of no format the table knows (header.dat, progs.dat) is none,
    // whatever its bytes: the template is a PCX header, but no picture.
    if (!named) return {};
    const format* first = nullptr;
    for (const format* f : t) {
        if (!f->sniff || (f->sniff_by_chance && !named->read) || !f->sniff(h, size)) continue;
        if (f == named) return {f, named, true};
        if (!first) first = f;
    }
    if (first) return {first, named, true};
    return {named, named, false};
}

std::string disagreement(const recognition& r) {
    if (!r.by_content || !r.named || r.format == r.named) return {};
    return std::string(r.format->what) + " by its content, read as one (its name says " +
           r.named->what + ")";
}

std::string extensions_written(table t) { return extensions_of(t, true); }
std::string extensions_read(table t) { return extensions_of(t, false); }

} // namespace formats
