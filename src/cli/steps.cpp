#include "cli/steps.h"

#include "colour/match.h"

namespace cli {

bool load(const input& in, const game& g, loaded& p, said& s) {
    std::string reason;
    p.k = picture_kind(in, reason);
    if (!p.k) return s.fail(in.name, reason);
    formats::in_stream stream;
    if (!open_input(in, stream, reason)) return s.fail(in.name, reason);
    p.k->read(stream, p.pic, p.src, g);
    p.id = stream.file.id;
    formats::close(stream);
    if (!p.src.damage.empty()) return s.fail(in.name, p.src.damage);
    return true;
}

namespace {

bool usable(const input& in, const loaded& p, said& s, const char* done, const char* doing) {
    if (!p.src.refusal.empty()) return s.fail(in.name, p.src.refusal + ": not " + done);
    if (picture::kept(p.pic)) return true;
    return s.fail(in.name,
                  picture::too_large(picture::width_of(p.pic), picture::height_of(p.pic), doing));
}

// Each index's colour in the game's palette: the nearest by the fix's rule
// with fix, else itself; 255 for an index the file makes transparent, and,
// with --transparent, for 255 itself, the game's hole.
void index_table(const picture::any_image& pic, const game& g, bool fix, std::uint8_t* table) {
    if (fix) {
        std::uint8_t loaded[768];
        loaded_palette(g, pic.indexed, loaded);
        colour::build_remap(loaded, g.levels, g.limit, compare_of(g), table);
    } else {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
    }
    for (int i = 0; i < 256; ++i)
        if (pic.alpha[i] < 128) table[i] = 255;
    if (fix && g.transparent) table[255] = 255;
}

// A fix dithered: the picture in its own colours, matched as true colour.
void dithered_fix(picture::any_image& pic, const game& g) {
    std::uint8_t alpha[256];
    std::copy(pic.alpha, pic.alpha + 256, alpha);
    if (g.transparent) alpha[255] = 0;
    picture::rgba_image colours;
    colour::expand(pic.indexed, alpha, colours);
    colour::match_pixels(matcher_of(g), colours, pic.indexed, true);
}

} // namespace

bool convertible(const input& in, const loaded& p, said& s) {
    return usable(in, p, s, "converted", "convert");
}

bool showable(const input& in, const loaded& p, said& s) {
    return usable(in, p, s, "shown", "show");
}

bool in_game_colours(const input& in, loaded& p, const game& g, bool fix, said& s) {
    picture::any_image& pic = p.pic;
    if (pic.true_colour) {
        if (!g.has_palette)
            return s.fail(in.name, std::string("true colour, and no palette to match it to: ") +
                                       give_palette);
        colour::match_pixels(matcher_of(g), pic.rgba, pic.indexed, g.dither);
        pic.rgba = {};
        pic.true_colour = false;
        return true;
    }
    // Without a palette of its own a picture has no colours to dither by.
    if (fix && g.dither && pic.indexed.has_palette) {
        dithered_fix(pic, g);
        return true;
    }
    std::uint8_t table[256];
    index_table(pic, g, fix, table);
    bool same = true;
    for (int i = 0; i < 256; ++i) same = same && table[i] == i;
    if (!same) colour::remap_pixels(table, pic.indexed.pixels.data(), pic.indexed.pixels.size());
    return true;
}

} // namespace cli
