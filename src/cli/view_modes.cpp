#include "cli/view_modes.h"

#include "cli/view_pictures.h"
#include "colour/fix.h"
#include "colour/mip.h"
#include "picture/checker.h"

#include <algorithm>

namespace cli::viewing {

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

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

// The frame's place in its set (0-9), or -1 when the name is no frame of it.
int frame_number(const std::string& name, bool alternate) {
    if (name.size() < 2 || name[0] != '+') return -1;
    const char c = lower(name[1]);
    const char first = alternate ? 'a' : '0';
    return c >= first && c < first + 10 ? c - first : -1;
}

} // namespace

void paint(const picture::image& im, const game& g, bool holes_squared, painted& out) {
    std::uint8_t colours[256][3];
    colours_of(g, colours);
    const int w = picture::kept_width(im);
    out.rgb.resize(im.pixels.size() * 3);
    out.marked.resize(out.rgb.size());
    for (std::size_t k = 0; k < im.pixels.size(); ++k) {
        const std::uint8_t v = im.pixels[k];
        const std::uint8_t* mark = v == 255   ? transparent_mark
                                   : v >= 224 ? bright_mark
                                              : colours[v];
        const int x = static_cast<int>(k % static_cast<std::size_t>(w));
        const int y = static_cast<int>(k / static_cast<std::size_t>(w));
        const std::uint8_t shown = holes_squared && v == 255 ? picture::square_at(x, y) : v;
        for (std::size_t c = 0; c < 3; ++c) {
            out.rgb[3 * k + c] = colours[shown][c];
            out.marked[3 * k + c] = mark[c];
        }
    }
}

picture::image sky_layers(const picture::image& sky) {
    const int w = picture::kept_width(sky), h = picture::kept_height(sky);
    if (w < 2) return sky;
    const int half = w / 2;
    picture::image out;
    picture::resize(out, static_cast<std::int16_t>(half), static_cast<std::int16_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < half; ++x) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const std::uint8_t front = sky.pixels[row + static_cast<std::size_t>(x)];
            const std::uint8_t back = sky.pixels[row + static_cast<std::size_t>(x + half)];
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(half) +
                       static_cast<std::size_t>(x)] = front ? front : back;
        }
    return out;
}

std::vector<std::size_t> animation_of(const std::vector<input>& pictures, std::size_t at,
                                      bool alternate) {
    const std::string name = base_name(pictures[at]);
    if (!colour::is_animation_frame(name)) return {};
    const std::string rest = lowered(name.substr(2));
    // The first picture of each frame number: a name given twice plays once.
    std::size_t found[10];
    std::fill(std::begin(found), std::end(found), pictures.size());
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const std::string other = base_name(pictures[k]);
        const int n = frame_number(other, alternate);
        if (n < 0 || lowered(other.substr(2)) != rest) continue;
        std::size_t& slot = found[n];
        if (slot == pictures.size()) slot = k;
    }
    std::vector<std::size_t> frames;
    for (const std::size_t k : found)
        if (k < pictures.size()) frames.push_back(k);
    return frames;
}

void zoom_by(zoomed& z, int step) {
    const int w = std::max(z.width, 1), h = std::max(z.height, 1);
    // The factor fitting shows it at (0 when the picture is larger than the view).
    const int fit =
        z.view_width > 0 && z.view_height > 0 ? std::min(z.view_width / w, z.view_height / h) : 0;
    const int from = z.zoom ? z.zoom : fit;
    const int to = from + step;
    if (step > 0) z.zoom = std::min(to, picture::max_side);
    // Below 1 is the fit of a picture larger than the view: down from its own
    // size goes back there, as up came from it.
    if (step < 0) z.zoom = to >= 1 ? to : fit == 0 ? 0 : 1;
    clamp(z);
}

bool past_the_view(const zoomed& z) {
    return z.zoom > 0 && z.view_width > 0 && z.view_height > 0 &&
           (1LL * z.width * z.zoom > z.view_width || 1LL * z.height * z.zoom > z.view_height);
}

void clamp(zoomed& z) {
    if (!past_the_view(z)) {
        z.left = z.top = 0;
        return;
    }
    z.left = std::clamp(z.left, 0, std::max(0, z.width - z.view_width / z.zoom));
    z.top = std::clamp(z.top, 0, std::max(0, z.height - z.view_height / z.zoom));
}

} // namespace cli::viewing
