// view FILE: one picture shown whole, at its own size, in the game's colours,
// until a key; in the window Tab blinks its Full Brights and 255.
#include "cli/commands.h"
#include "cli/steps.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/lifetime.h"

#include <vector>

namespace cli {

namespace {

// Where the marks stand out whatever the palette: Full Brights magenta, 255 cyan.
constexpr std::uint8_t bright_mark[3] = {255, 0, 255};
constexpr std::uint8_t transparent_mark[3] = {0, 255, 255};

// The game's colours as the screen shows them: 6-bit levels as the VGA widens them.
void colours_of(const game& g, std::uint8_t (&rgb)[256][3]) {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i][c] = colour::shown_level(g.levels[3 * i + c], !g.eight_bit);
}

void paint(const picture::image& im, const game& g, std::vector<std::uint8_t>& rgb,
           std::vector<std::uint8_t>& marked) {
    std::uint8_t colours[256][3];
    colours_of(g, colours);
    rgb.resize(im.pixels.size() * 3);
    marked.resize(rgb.size());
    for (std::size_t k = 0; k < im.pixels.size(); ++k) {
        const std::uint8_t v = im.pixels[k];
        const std::uint8_t* mark = v == 255   ? transparent_mark
                                   : v >= 224 ? bright_mark
                                              : colours[v];
        for (std::size_t c = 0; c < 3; ++c) {
            rgb[3 * k + c] = colours[v][c];
            marked[3 * k + c] = mark[c];
        }
    }
}

} // namespace

int view(const options& o) {
    game g;
    std::string error;
    if (!load_palette(o, g, error)) return usage_error(error);
    const std::vector<input> named = inputs_of(o.names);
    if (named.size() > 1) return usage_error(more_than_one("view", named.size()));
    const input& in = named[0];
    loaded p;
    said s;
    const picture::image& im = p.pic.indexed;
    const own_colours rule = o.keep_indices ? own_colours::indices : own_colours::kept;
    bool ok = load(in, p, s) && showable(in, p, s) && in_game_colours(in, p, g, rule, s);
    if (ok && im.pixels.empty())
        ok = s.fail(in.name, "a picture of " + std::to_string(im.width) + " x " +
                                 std::to_string(im.height) + " has no pixels to show");
    // A note goes before the picture, which then shows all the same.
    for (const std::string& line : s.failures) say_failure(line);
    if (!ok) return 1;
    std::vector<std::uint8_t> rgb, marked;
    paint(im, g, rgb, marked);
    platform::start_up();
    platform::display::set_title(in.name.c_str());
    platform::display::enter();
    platform::display::show_frame(
        {rgb.data(), picture::kept_width(im), picture::kept_height(im), marked.data()});
    platform::wait_key();
    platform::quit(0);
}

} // namespace cli
