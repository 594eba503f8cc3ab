// One lump of a WAD made from its picture: the colours the game needs kept
// where they are right already and matched where not, then, for a texture,
// its smaller levels.
#include "cli/steps.h"
#include "cli/wad_parts.h"
#include "formats/archive.h"
#include "formats/miptex.h"
#include "formats/wad.h"

#include <cstring>
#include <string_view>

namespace cli {

namespace {

std::string size_text(long long w, long long h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

bool starts_folded(std::string_view name, std::string_view with) {
    return name.size() >= with.size() &&
           formats::same_name(name.substr(0, with.size()), with, true);
}

// Where the picture is transparent as read: alpha below 128, and in a fence
// an indexed 255 too, the game's own hole.
std::vector<bool> holes_of(const picture::any_image& pic, bool fence) {
    std::vector<bool> holes;
    if (pic.true_colour) {
        const std::size_t n = picture::pixel_count(pic.rgba);
        holes.resize(n);
        for (std::size_t k = 0; k < n; ++k) holes[k] = pic.rgba.rgba[4 * k + 3] < 128;
    } else {
        for (const std::uint8_t v : pic.indexed.pixels)
            holes.push_back(pic.alpha[v] < 128 || (fence && v == 255));
    }
    return holes;
}

// Outside a fence the game draws every pixel: a transparent one's colour
// is matched as it is, never made the hole.
void make_opaque(picture::any_image& pic) {
    if (!pic.true_colour) return std::memset(pic.alpha, 255, sizeof pic.alpha), void();
    for (std::size_t k = 3; k < pic.rgba.rgba.size(); k += 4) pic.rgba.rgba[k] = 255;
}

void fill_holes(picture::image& im, const std::vector<bool>& holes, std::uint8_t value) {
    for (std::size_t k = 0; k < holes.size() && k < im.pixels.size(); ++k)
        if (holes[k]) im.pixels[k] = value;
}

// Every opaque entry the picture uses is the game's colour at its index, so
// that each index is kept exactly (a picture with no palette of its own is
// in the game's by what it is).
bool in_game_palette(const picture::any_image& pic, const game& g) {
    if (pic.true_colour) return false;
    if (!pic.indexed.has_palette || !g.has_palette) return true;
    bool uses[256] = {};
    for (const std::uint8_t v : pic.indexed.pixels) uses[v] = true;
    std::uint8_t loaded[768];
    loaded_palette(g, pic.indexed, loaded);
    for (int i = 0; i < 256; ++i)
        if (uses[i] && pic.alpha[i] >= 128 &&
            (i >= pic.entries || std::memcmp(loaded + 3 * i, g.levels + 3 * i, 3) != 0))
            return false;
    return true;
}

picture::rgba_image colours_of(const picture::any_image& pic, const game& g) {
    if (pic.true_colour) return pic.rgba;
    picture::image im = pic.indexed;
    if (!im.has_palette) std::memcpy(im.palette, g.pcx.palette, sizeof im.palette);
    picture::rgba_image rgba;
    colour::expand(im, pic.alpha, rgba);
    return rgba;
}

// The pixels a mask marks as Full Bright: opaque there, and not black.
bool mask_marks(const input& mask, const game& g, int w, int h, const std::string& texture,
                std::vector<bool>& marks, said& s) {
    loaded m;
    if (!load(mask, m, s) || !convertible(mask, m, s)) return false;
    const int mw = picture::width_of(m.pic), mh = picture::height_of(m.pic);
    if (mw != w || mh != h)
        return s.fail(mask.name, "a mask of " + size_text(mw, mh) + ", not the size of " + texture +
                                     " (" + size_text(w, h) + ")");
    const picture::rgba_image rgba = colours_of(m.pic, g);
    const std::uint8_t* p = rgba.rgba.data();
    marks.resize(picture::pixel_count(rgba));
    for (std::size_t k = 0; k < marks.size(); ++k, p += 4)
        marks[k] = p[3] >= 128 && (p[0] | p[1] | p[2]) != 0;
    return true;
}

// Marked pixels matched among the Full Brights, the rest among the others:
// each side sees the other's pixels as transparent, so that a dither
// carries no error across.
void match_marked(const colour::mip_palette& mp, picture::any_image& pic, const game& g,
                  const std::vector<bool>& marks, bool dither) {
    const picture::rgba_image rgba = colours_of(pic, g);
    picture::rgba_image ordinary = rgba, bright = rgba;
    for (std::size_t k = 0; k < marks.size(); ++k)
        (marks[k] ? ordinary : bright).rgba[4 * k + 3] = 0;
    picture::image a, b;
    colour::match_pixels(mp.ordinary, ordinary, a, dither);
    colour::match_pixels(mp.bright, bright, b, dither);
    for (std::size_t k = 0; k < marks.size(); ++k)
        if (marks[k]) a.pixels[k] = static_cast<std::uint8_t>(b.pixels[k] + 223);
    pic.indexed = std::move(a);
    pic.true_colour = false;
    pic.rgba = {};
}

// What the game does with the texture's size that the picture may not mean.
void size_notes(const lump_job& j, int w, int h, said& s) {
    if (starts_folded(j.name, "sky") && (w != 256 || h != 128))
        s.note(j.in.name,
               "a sky is 256 x 128 in the game, not " + size_text(w, h) + ": written as it is");
    if (j.name[0] == '*' && (w != 64 || h != 64))
        s.note(j.in.name,
               "a liquid is best 64 x 64, not " + size_text(w, h) + ": written as it is");
}

// A level of the texture in the game's colours: its own indices where its
// palette is the game's, its holes 255 in a fence.
bool level_colours(const input& in, loaded& p, const game& g, bool fence, said& s) {
    const std::vector<bool> holes = holes_of(p.pic, fence);
    if (!fence) make_opaque(p.pic);
    if (!in_game_colours(in, p, g, own_colours::kept, s)) return false;
    if (fence) fill_holes(p.pic.indexed, holes, 255);
    return true;
}

bool hand_made_level(const lump_job& j, int level, const game& g, int w, int h, picture::image& out,
                     said& s) {
    const input& in = *j.levels[level];
    loaded p;
    if (!load(in, p, s) || !convertible(in, p, s)) return false;
    const int lw = w >> (level + 1), lh = h >> (level + 1);
    const int pw = picture::width_of(p.pic), ph = picture::height_of(p.pic);
    if (pw != lw || ph != lh)
        return s.fail(in.name, "a level " + std::to_string(level + 1) + " of " + size_text(pw, ph) +
                                   ", where " + j.in.name + " needs " + size_text(lw, lh));
    if (!level_colours(in, p, g, colour::is_fence(j.name), s)) return false;
    out = std::move(p.pic.indexed);
    return true;
}

bool texture_lump(const wad_run& r, const lump_job& j, formats::wad_lump& out, said& s) {
    const bool steady = colour::is_animation_frame(j.name);
    const game& g = steady ? r.steady : r.g;
    loaded p;
    if (!load(j.in, p, s) || !convertible(j.in, p, s)) return false;
    const int w = picture::width_of(p.pic), h = picture::height_of(p.pic);
    if (w <= 0 || h <= 0 || w % 16 != 0 || h % 16 != 0)
        return s.fail(j.in.name, size_text(w, h) +
                                     ", not a texture's size: the game takes only widths and "
                                     "heights that are multiples of 16");
    const bool fence = colour::is_fence(j.name);
    if (j.mask && !in_game_palette(p.pic, g)) {
        std::vector<bool> marks;
        if (!mask_marks(*j.mask, g, w, h, j.in.name, marks, s)) return false;
        const std::vector<bool> holes = holes_of(p.pic, fence);
        if (!fence) make_opaque(p.pic);
        match_marked(r.mp, p.pic, g, marks, g.dither);
        if (fence) fill_holes(p.pic.indexed, holes, 255);
    } else {
        if (j.mask)
            s.note(j.mask->name, "ignored: " + j.in.name +
                                     " is in the game's palette already, its Full Brights "
                                     "as they are");
        if (!level_colours(j.in, p, g, fence, s)) return false;
    }
    picture::image levels[4];
    levels[0] = std::move(p.pic.indexed);
    picture::image smaller[3];
    colour::make_mips(r.mp, levels[0], colour::mip_options_for(j.name, r.o->dither), smaller);
    for (int l = 0; l < 3; ++l)
        if (j.levels[l] && !hand_made_level(j, l, g, w, h, smaller[l], s)) return false;
    for (int l = 0; l < 3; ++l) levels[l + 1] = std::move(smaller[l]);
    size_notes(j, w, h, s);
    out.type = formats::lump_miptex;
    out.data = formats::miptex_lump(j.name, levels);
    return true;
}

// A texture out of a WAD keeps its four levels as they were made.
bool stored_texture(const lump_job& j, formats::wad_lump& out, said& s) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    picture::image levels[4];
    if (!read_whole(j.in, bytes, reason) ||
        !miptex_levels(bytes.data(), bytes.size(), levels, reason))
        return s.fail(j.in.name, reason);
    size_notes(j, levels[0].width, levels[0].height, s);
    out.type = formats::lump_miptex;
    out.data = formats::miptex_lump(j.name, levels);
    return true;
}

// A picture lump as the game draws it (255 its hole), or the console font,
// drawn with 0 as its hole.
bool picture_lump(const wad_run& r, const lump_job& j, formats::wad_lump& out, said& s) {
    loaded p;
    if (!load(j.in, p, s) || !convertible(j.in, p, s)) return false;
    const int w = picture::width_of(p.pic), h = picture::height_of(p.pic);
    const bool font = j.name.size() == 8 && starts_folded(j.name, "conchars");
    if (font && (w != 128 || h != 128))
        return s.fail(j.in.name, "the console font is 128 x 128, not " + size_text(w, h));
    const std::vector<bool> holes = holes_of(p.pic, false);
    if (!in_game_colours(j.in, p, r.g, own_colours::kept, s)) return false;
    fill_holes(p.pic.indexed, holes, font ? 0 : 255);
    out.type = font ? formats::lump_miptex : formats::lump_qpic;
    out.data = font ? formats::raw_lump(p.pic.indexed) : formats::qpic_lump(p.pic.indexed);
    return true;
}

} // namespace

bool make_lump(const wad_run& r, const lump_job& j, formats::wad_lump& out, said& s) {
    out.name = j.name;
    if (r.o->pictures) return picture_lump(r, j, out, s);
    if (j.in.member && j.in.member->format == &formats::miptex_format && !r.o->remip)
        return stored_texture(j, out, s);
    return texture_lump(r, j, out, s);
}

bool miptex_levels(const std::uint8_t* lump, std::size_t size, picture::image (&levels)[4],
                   std::string& reason) {
    if (size < static_cast<std::size_t>(formats::miptex_header_size)) {
        reason = "shorter than a texture's header";
        return false;
    }
    const formats::miptex_header h = formats::parse_miptex(lump);
    reason = formats::miptex_too_large(h);
    if (!reason.empty()) return false;
    if (h.width == 0 || h.height == 0 || h.width % 16 != 0 || h.height % 16 != 0) {
        reason = size_text(h.width, h.height) + ", not a texture's size";
        return false;
    }
    for (int l = 0; l < 4; ++l) {
        const std::uint32_t lw = h.width >> l, lh = h.height >> l;
        const std::uint64_t n = std::uint64_t{lw} * lh;
        if (std::uint64_t{h.offsets[l]} + n > size) {
            reason = "its level " + std::to_string(l) + " is not all inside it";
            return false;
        }
        picture::resize(levels[l], static_cast<std::int16_t>(lw), static_cast<std::int16_t>(lh));
        std::memcpy(levels[l].pixels.data(), lump + h.offsets[l], static_cast<std::size_t>(n));
    }
    return true;
}

bool read_whole(const input& in, std::vector<std::uint8_t>& bytes, std::string& reason) {
    formats::in_stream s;
    if (!open_input(in, s, reason)) return false;
    bytes.resize(static_cast<std::size_t>(s.size));
    const std::size_t got = formats::read_bytes(s, bytes.data(), bytes.size());
    formats::close(s);
    if (got == bytes.size()) return true;
    reason = "can't be read whole";
    return false;
}

} // namespace cli
