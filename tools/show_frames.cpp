// A driver for the display backends' tests: shows the frames its arguments
// describe and reads keys between them, through the same platform layer as
// the program, so a backend can be tested on what it is given alone.
//
//   show_frames STEP...
//   show:W:H:SEED[:status=TEXT][:zoom=K:LEFT:TOP][:marks][:dot=X,Y][:colours=RRGGBB,...]
//                                                            shown (and dumped)
//   redraw:...                                               the same, not dumped
//   key[:MS]        one key, said on standard error as "key N" (-2: none in MS ms)
//   area[:status]   the view's size, said as "area W H"
//   status_ppm:PATH the last frame's status line, the pixels a backend is
//                   given for it, written to PATH as a PPM
//
// Pixel (x, y) of a frame is (7x + SEED, 13y + SEED, 5(x + y)) mod 256; its
// marked form the same with red 255. dot=X,Y makes pixel (X, Y) white;
// colours=... gives the pixels, row after row, the colours listed (hex) in
// turn, again and again. The status line is the text in the
// pixel font, 1 a side white (255) on dark grey (40) with a pixel's border.
#include "picture/font.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/lifetime.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string& step) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = step.find(':', from);
        out.push_back(step.substr(from, colon - from));
        if (colon == std::string::npos) return out;
        from = colon + 1;
    }
}

struct shown {
    std::vector<std::uint8_t> rgb, marked, status_rgb;
    std::string status;
    platform::display::frame f{};
};

void make(const std::vector<std::string>& f, shown& s) {
    const int w = std::atoi(f.at(1).c_str()), h = std::atoi(f.at(2).c_str());
    const int seed = std::atoi(f.at(3).c_str());
    s = shown{};
    s.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &s.rgb[3 * (static_cast<std::size_t>(y) * w + x)];
            p[0] = static_cast<std::uint8_t>(7 * x + seed);
            p[1] = static_cast<std::uint8_t>(13 * y + seed);
            p[2] = static_cast<std::uint8_t>(5 * (x + y));
        }
    s.f = {s.rgb.data(), w, h};
    for (std::size_t i = 4; i < f.size(); ++i) {
        if (f[i].rfind("status=", 0) == 0) s.status = f[i].substr(7);
        if (f[i].rfind("zoom=", 0) == 0) {
            s.f.zoom = std::atoi(f[i].substr(5).c_str());
            s.f.left = std::atoi(f.at(i + 1).c_str());
            s.f.top = std::atoi(f.at(i + 2).c_str());
            i += 2;
        }
        if (f[i].rfind("dot=", 0) == 0) {
            const std::size_t comma = f[i].find(',');
            const std::size_t x = std::strtoul(f[i].c_str() + 4, nullptr, 10);
            const std::size_t y = std::strtoul(f[i].c_str() + comma + 1, nullptr, 10);
            for (int c = 0; c < 3; ++c)
                s.rgb.at(3 * (y * static_cast<std::size_t>(w) + x) + c) = 255;
        }
        if (f[i].rfind("colours=", 0) == 0) {
            std::vector<unsigned long> list;
            for (const char* p = f[i].c_str() + 8; *p; p += *p == ',') {
                char* end;
                list.push_back(std::strtoul(p, &end, 16));
                if (end == p) break;
                p = end;
            }
            for (std::size_t k = 0; k < s.rgb.size() / 3 && !list.empty(); ++k)
                for (int c = 0; c < 3; ++c)
                    s.rgb[3 * k + c] =
                        static_cast<std::uint8_t>(list[k % list.size()] >> (16 - 8 * c));
        }
        if (f[i] == "marks") {
            s.marked = s.rgb;
            for (std::size_t k = 0; k < s.marked.size(); k += 3) s.marked[k] = 255;
            s.f.marked = s.marked.data();
        }
    }
    if (s.status.empty()) return;
    const int sw = picture::text_width(s.status.size()) + 2, sh = picture::glyph_height + 2;
    std::vector<std::uint8_t> ix(static_cast<std::size_t>(sw) * sh, 40);
    picture::draw_text(ix.data(), sw, sh, 1, 1, s.status, 255);
    for (std::uint8_t v : ix) s.status_rgb.insert(s.status_rgb.end(), {v, v, v});
    s.f.status = s.status.c_str();
    s.f.status_rgb = s.status_rgb.data();
    s.f.status_width = sw;
    s.f.status_height = sh;
}

void write_status(const shown& s, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", s.f.status_width, s.f.status_height);
    std::fwrite(s.status_rgb.data(), 1, s.status_rgb.size(), out);
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv) {
    platform::start_up();
    platform::display::set_title("frames");
    platform::display::enter();
    shown s;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> f = fields(argv[i]);
        if (f[0] == "show" || f[0] == "redraw") {
            make(f, s);
            if (f[0] == "show")
                platform::display::show_frame(s.f);
            else
                platform::display::redraw(s.f);
        } else if (f[0] == "key") {
            const int k = platform::read_key(f.size() > 1 ? std::atoi(f[1].c_str()) : -1);
            std::fprintf(stderr, "key %d\n", k);
        } else if (f[0] == "area") {
            int w, h;
            platform::display::area(f.size() > 1, w, h);
            std::fprintf(stderr, "area %d %d\n", w, h);
        } else if (f[0] == "status_ppm") {
            write_status(s, f.at(1));
        }
    }
    platform::quit(0);
}
