#include "cli/steps.h"

#include "colour/match.h"

#include <cstring>

namespace cli {

bool load(const input& in, loaded& p, said& s, bool keep_open) {
    std::string reason, note;
    formats::in_stream stream;
    if (!open_picture(in, stream, p.k, reason, note)) return s.fail(in.name, reason);
    if (!note.empty()) s.note(in.name, note);
    p.src.member = in.member;
    p.k->read(stream, p.pic, p.src);
    p.id = stream.file.id;
    if (keep_open && stream.owns_file) p.file.keep(stream.file);
    formats::close(stream);
    if (!p.src.damage.empty()) return s.fail(in.name, p.src.damage);
    if (!p.src.note.empty()) s.note(in.name, p.src.note);
    return true;
}

bool load_again(const input& in, loaded& p, said& s) {
    said again;
    if (load(in, p, again)) return true;
    s.failures.insert(s.failures.end(), again.failures.begin(), again.failures.end());
    return false;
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

// The opaque entries the picture uses whose colour isn't the game's at their
// index, compared at the game's levels as the fix compares them; an entry
// past the end of a short palette is one. Transparent entries become 255
// whatever their colour, so theirs doesn't count.
struct entries_used {
    bool differs[256] = {};
    int used = 0, differing = 0;
};

entries_used compare_entries(const picture::any_image& pic, const game& g) {
    bool uses[256] = {};
    for (const std::uint8_t v : pic.indexed.pixels) uses[v] = true;
    std::uint8_t loaded[768];
    loaded_palette(g, pic.indexed, loaded);
    entries_used e;
    for (int i = 0; i < 256; ++i) {
        if (!uses[i] || pic.alpha[i] < 128) continue;
        ++e.used;
        e.differs[i] = i >= pic.entries || std::memcmp(loaded + 3 * i, g.levels + 3 * i, 3) != 0;
        e.differing += e.differs[i];
    }
    return e;
}

// The pixels of the entries that differ matched as true colour in their own
// colours, the others left as they are: the matcher sees those as
// transparent, so that a dither neither changes them nor carries error
// through them, as it leaves a colour that is in the palette exactly.
void match_differing(picture::any_image& pic, const game& g, const entries_used& e) {
    picture::image& im = pic.indexed;
    std::uint8_t alpha[256];
    for (int i = 0; i < 256; ++i) alpha[i] = e.differs[i] ? 255 : 0;
    picture::rgba_image colours;
    colour::expand(im, alpha, colours);
    picture::image matched;
    colour::match_pixels(matcher_of(g), colours, matched, g.dither);
    for (std::size_t k = 0; k < im.pixels.size(); ++k) {
        const std::uint8_t v = im.pixels[k];
        im.pixels[k] = e.differs[v] ? matched.pixels[k] : pic.alpha[v] < 128 ? 255 : v;
    }
}

std::string entries_text(const entries_used& e) {
    const std::string of = e.used == 1 ? "the 1 entry it uses"
                                       : std::to_string(e.differing) + " of the " +
                                             std::to_string(e.used) + " entries it uses";
    return "its palette differs from the game's in " + of +
           ": their colours matched to the game's (--keep-indices keeps the indices)";
}

// The colours of a picture with a palette of its own kept; false when every
// entry it uses is the game's, so that its indices are kept exactly.
bool keep_colours(const input& in, picture::any_image& pic, const game& g, said& s) {
    if (!g.has_palette) {
        s.note(in.name, std::string("its indices kept, with no game palette to compare its "
                                    "own with: ") +
                            give_palette);
        return false;
    }
    const entries_used e = compare_entries(pic, g);
    if (e.differing == 0) return false;
    match_differing(pic, g, e);
    s.note(in.name, entries_text(e));
    return true;
}

} // namespace

bool convertible(const input& in, const loaded& p, said& s) {
    return usable(in, p, s, "converted", "convert");
}

bool showable(const input& in, const loaded& p, said& s) {
    return usable(in, p, s, "shown", "show");
}

bool in_game_colours(const input& in, loaded& p, const game& g, own_colours rule, said& s) {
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
    const bool own = pic.indexed.has_palette;
    if (own && rule == own_colours::kept && keep_colours(in, pic, g, s)) return true;
    const bool fix = rule == own_colours::fixed;
    // Without a palette of its own a picture has no colours to dither by.
    if (fix && g.dither && own) {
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
