// info FILE...: one line a picture on standard output, in the order given:
// its name, format, size, palette, the colours it uses, how many of its
// pixels are Full Brights (224-254) and how many are 255.
#include "cli/commands.h"
#include "cli/steps.h"

#include <cstring>

namespace cli {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Against the game's colours as the fix sees them.
std::string palette_text(const picture::image& im, const game& g) {
    if (!im.has_palette) return "no palette";
    std::uint8_t loaded[768];
    loaded_palette(g, im, loaded);
    std::size_t differ = 0;
    for (int i = 0; i < 256; ++i) differ += std::memcmp(loaded + 3 * i, g.levels + 3 * i, 3) != 0;
    if (differ == 0) return "the game's palette";
    return "its palette differs from the game's in " + counted(differ, "entry", "entries");
}

std::string marks_of(std::size_t bright, std::size_t holes) {
    return counted(bright, "Full Bright pixel", "Full Bright pixels") + ", " +
           counted(holes, "pixel of colour 255", "pixels of colour 255");
}

std::string colours_text(const picture::image& im) {
    std::size_t uses[256] = {};
    for (std::uint8_t v : im.pixels) ++uses[v];
    std::size_t colours = 0, bright = 0;
    for (int i = 0; i < 256; ++i) colours += uses[i] > 0;
    for (int i = 224; i < 255; ++i) bright += uses[i];
    return counted(colours, "colour", "colours") + ", " + marks_of(bright, uses[255]);
}

std::string line_of(const input& in, loaded& p, const game& g) {
    const picture::any_image& pic = p.pic;
    std::string line = shown(in.name) + ": " + p.src.kind + ", " +
                       std::to_string(picture::width_of(pic)) + " x " +
                       std::to_string(picture::height_of(pic));
    const bool true_colour = pic.true_colour;
    if (p.k->own_palette && !true_colour && p.src.refusal.empty())
        line += ", " + palette_text(pic.indexed, g);
    if (!p.src.refusal.empty())
        return line + ", not a kind lumpix reads: its colours are not counted\n";
    if (!picture::kept(pic))
        return line + ", too large to count its colours (the limit is " +
               std::to_string(picture::max_side) + " a side)\n";
    // The colours counted are those a convert would write.
    said ignored;
    in_game_colours(in, p, g, own_colours::kept, ignored);
    return line + (true_colour ? ", true colour, matched to the game's palette: " : ", ") +
           colours_text(p.pic.indexed) + "\n";
}

} // namespace

std::string marks_text(const picture::image& im) {
    std::size_t bright = 0, holes = 0;
    for (const std::uint8_t v : im.pixels) {
        bright += v >= 224 && v < 255;
        holes += v == 255;
    }
    return marks_of(bright, holes);
}

int info(const options& o) {
    const std::vector<input> pictures = inputs_of(o.names, settings_of(o).jobs);
    game g;
    std::string error;
    // The palette only matters to pictures that carry one of their own.
    if (any_format(pictures, &formats::format::own_palette) && !load_palette(o, g, error))
        return usage_error(error);
    return status_of(run_batch(pictures, settings_of(o), [&](std::size_t i, said& s) {
        loaded p;
        if (!load(pictures[i], p, s)) return false;
        s.out = line_of(pictures[i], p, g);
        return true;
    }));
}

} // namespace cli
