/*
 * Generates the benchmarks' input in code: 8-bit and RGB pictures, palettes, archives and folders
 * of files. The folder makers take pixels from picture() or scene(), turn the rows where many
 * variants of one picture are wanted, and pass them to the fixtures or png_maker encoders.
 * enter_folder ties this together: it creates a temporary root on its first call, runs a maker
 * once per key, then changes the working directory to the folder. The root path is shared state,
 * set there and read again at exit to delete the tree.
 */
#include "bench_data.h"

#include "png_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// A fixed pseudo-random sequence, so every run measures the same bytes.
struct noise {
    std::uint32_t state = 12345;
    // Relies on unsigned overflow wrapping. The result comes from the upper 16 bits, as the low
    // bits of such a generator repeat after short periods. It lies in 0 to n - 1; n must be above
    // zero, and beyond 65536 the higher values would never come up.
    int next(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(n));
    }
};

fixtures::bytes palette_ppm() {
    fixtures::bytes pal = fixtures::game_palette_8bit();
    // The header promises 256 pixels of three bytes, so the palette has to be 768 bytes long for
    // the picture to be complete.
    std::string head = "P6\n256 1\n255\n";
    fixtures::bytes out(head.size() + pal.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(pal.begin(), pal.end(), out.begin() + static_cast<long>(head.size()));
    return out;
}

void touch(const std::string& path, long size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate sets the length without writing any data, so long files stay cheap to make. A size
    // of 0 needs no call, as O_TRUNC has already emptied the file.
    if (fd < 0 || (size > 0 && ftruncate(fd, size) != 0))
        throw std::runtime_error("cannot make " + path);
    close(fd);
}

// The picture with its rows turned down by by: its last by rows on top, so that
// many files made from one picture are each of their own.
fixtures::image turned(const fixtures::image& im, std::size_t by) {
    fixtures::image out = im;
    // Counted in pixels: by 3 at width 320 moves 960 of them. by must not exceed the height, or
    // end() - moved would fall before the first pixel; callers take it modulo the height.
    const auto moved = static_cast<long>(by * static_cast<std::size_t>(im.width));
    std::copy(im.pixels.begin(), im.pixels.end() - moved, out.pixels.begin() + moved);
    std::copy(im.pixels.end() - moved, im.pixels.end(), out.pixels.begin());
    return out;
}

std::string root;

void remove_root() {
    if (!root.empty()) std::filesystem::remove_all(root);
}

} // namespace

fixtures::image picture(int width, int height) {
    fixtures::image im{width, height, fixtures::bytes(static_cast<std::size_t>(width) * height)};
    // Seeded afresh on each call, so two pictures of one size are identical. Adding or dropping a
    // draw changes the pixels that come after it.
    noise rng;
    for (int y = 0; y < height; ++y) {
        // Scaled to 200 rows, so a smaller picture has the same mix of areas.
        int band = y * 200 / height;
        for (int x = 0; x < width; ++x) {
            // The gradient stays within 144 to 159: at the right edge step 15 plus a noise of 1
            // makes 16, which wraps back to 144 instead of leaving the ramp. Ground values are 20
            // to 27 or 36 to 43.
            int v;
            if (band < 60) {
                v = 32 + band / 8; // sky: flat bands of one blue ramp
            } else if (band < 100) {
                // A gradient dithered by a little noise: runs of a few pixels.
                v = 144 + (x * 16 / width + (rng.next(8) == 0)) % 16;
            } else {
                // Ground: two ramps mixed by noise, with the odd Full Bright spark.
                v = 16 * (1 + rng.next(2)) + 4 + rng.next(8);
                if (rng.next(97) == 0) v = 224 + rng.next(32);
            }
            im.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(v);
        }
    }
    return im;
}

void make_picture_folder(const std::string& dir, int width, int height) {
    std::filesystem::create_directories(dir);
    auto put = [&](const char* name, const fixtures::bytes& b) {
        fixtures::write_file(dir + "/" + name, b);
    };
    fixtures::image im = picture(width, height);
    put("quakepal.pal", fixtures::game_palette());
    put("header.dat", fixtures::header_template());
    put("pic.pcx", fixtures::pcx_file(fixtures::foreign(im), fixtures::foreign_palette_8bit()));
    put("pic.lmp", fixtures::lmp_file(im));
    put("pal.ppm", palette_ppm());
}

void make_batch_folder(const std::string& dir, int count, int width, int height) {
    make_picture_folder(dir, width, height);
    std::filesystem::create_directories(dir + "/pics");
    // Converted once, before the loop: turning moves whole rows and leaves the pixel values alone,
    // so each file costs just a copy and an encoding.
    const fixtures::image im = fixtures::foreign(picture(width, height));
    const fixtures::bytes palette = fixtures::foreign_palette_8bit();
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/pics/pic%05d.pcx", i);
        fixtures::write_file(
            dir + name,
            fixtures::pcx_file(turned(im, static_cast<std::size_t>(i % height)), palette));
    }
}

namespace {

// Eases from 0 at edge0 to 1 at edge1 and stays flat outside them; halfway gives 0.25 * 2 = 0.5.
// The edges must differ, as their distance is the divisor.
double smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The colour of the scene at (u, v), both 0 to 1 from the top left.
void scene_at(double u, double v, double* rgb) {
    const double horizon = 0.55;
    // Sky: deep blue above, pale near the horizon, warmer towards the sun.
    const double up = smooth(0, horizon, v), sun = std::hypot(u - 0.72, v - 0.22);
    rgb[0] = 30 + 150 * up + 90 * std::exp(-sun * 6);
    rgb[1] = 60 + 130 * up + 70 * std::exp(-sun * 6);
    rgb[2] = 140 + 90 * up;
    if (sun < 0.07) rgb[0] = 255, rgb[1] = 236, rgb[2] = 180;
    // Hills: green, lit from the left, darker in their folds.
    const double hill1 = horizon - 0.12 * std::sin(u * 5 + 0.3) - 0.05;
    const double hill2 = horizon + 0.06 - 0.08 * std::sin(u * 9 + 2);
    if (v > hill1 || v > hill2) {
        // The light ranges over 0.2 to 1 on the far hill and, with the cosine halved, over 0.4 to
        // 0.8 on the near one.
        const double light = 0.6 + 0.4 * std::cos(u * 7) * (v > hill2 ? 0.5 : 1);
        rgb[0] = 40 + 60 * light;
        rgb[1] = 70 + 110 * light * (1 - (v - horizon));
        rgb[2] = 30 + 30 * light;
    }
    // The lake reflects the sky, a little darker, in bands.
    if (v > 0.8) {
        const double deep = smooth(0.8, 1, v);
        rgb[0] = 40 + 60 * (1 - deep) + 10 * std::sin(v * 120);
        rgb[1] = 80 + 70 * (1 - deep);
        rgb[2] = 150 + 60 * (1 - deep);
    }
}

} // namespace

std::vector<std::uint8_t> scene(int width, int height, int grain) {
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
    noise rng;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double c[3];
            scene_at(x / double(width), y / double(height), c);
            for (int k = 0; k < 3; ++k) {
                // A grain of 24 draws 0 to 48 and shifts it to -24 to 24. Without grain nothing is
                // drawn.
                const int shake = grain ? rng.next(2 * grain + 1) - grain : 0;
                // The clamp matters at the sun, whose red is already 255: a shake of 10 would
                // otherwise wrap to 9 in the cast.
                rgb[3 * (static_cast<std::size_t>(y) * width + x) + k] =
                    static_cast<std::uint8_t>(std::clamp(int(c[k]) + shake, 0, 255));
            }
        }
    return rgb;
}

void make_true_colour_folder(const std::string& dir, int width, int height) {
    std::filesystem::create_directories(dir);
    fixtures::write_file(dir + "/quakepal.pal", fixtures::game_palette());
    fixtures::write_file(dir + "/palette.lmp", fixtures::game_palette_8bit());
    fixtures::write_file(dir + "/pal.ppm", palette_ppm());
    for (int grain : {0, 24}) {
        png_maker::recipe s;
        s.width = width;
        s.height = height;
        s.type = png_maker::rgb;
        const std::vector<std::uint8_t> rgb = scene(width, height, grain);
        s.samples.assign(rgb.begin(), rgb.end());
        fixtures::write_file(dir + (grain ? "/noisy.png" : "/painted.png"), png_maker::make(s));
    }
}

int texture_width(int i) { return 64 + 16 * (i % 13); }
// Evaluated from left to right in whole numbers: i = 5 gives 35 / 3 = 11, so a height of 240
// beside a width of 144. The pairs of sides repeat after 39 textures.
int texture_height(int i) { return 64 + 16 * (i * 7 / 3 % 13); }

void make_texture_folder(const std::string& dir, int count, bool true_colour) {
    std::filesystem::create_directories(dir + "/tex");
    if (true_colour) std::filesystem::create_directories(dir + "/rgb");
    fixtures::write_file(dir + "/quakepal.pal", fixtures::game_palette());
    const fixtures::bytes palette = fixtures::game_palette_8bit();
    char name[64];
    for (int i = 0; i < count; ++i) {
        const int w = texture_width(i), h = texture_height(i);
        // Turned by its number, so that no two of one size are the same.
        const fixtures::image im = turned(picture(w, h), static_cast<std::size_t>(i % h));
        std::snprintf(name, sizeof name, "/tex/tex%04d.%s", i, i % 2 ? "lmp" : "pcx");
        fixtures::write_file(dir + name,
                             i % 2 ? fixtures::lmp_file(im) : fixtures::pcx_file(im, palette));
        if (!true_colour) continue;
        png_maker::recipe s;
        s.width = w;
        s.height = h;
        s.type = png_maker::rgb;
        // The grain cycles through 4 to 11.
        const std::vector<std::uint8_t> rgb = scene(w, h, 4 + i % 8);
        s.samples.assign(rgb.begin(), rgb.end());
        std::snprintf(name, sizeof name, "/rgb/rgb%04d.png", i);
        fixtures::write_file(dir + name, png_maker::make(s));
    }
}

void make_archive_folder(const std::string& dir, int megabytes) {
    make_picture_folder(dir);
    constexpr int sounds = 4;
    const fixtures::image im = picture();
    const std::size_t lump = 8 + im.pixels.size();
    // The sounds' four megabytes come off first: 20 MB leaves 16000000 / 64008 = 249 pictures. At
    // least one is made, however small the request.
    const auto count = static_cast<std::size_t>(std::max<long>(
        1, (static_cast<long>(megabytes) - sounds) * 1000000L / static_cast<long>(lump)));
    // Holds the whole archive in memory, so that the loose files and the pak are written from the
    // same members.
    std::vector<fixtures::member> members;
    char name[64];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "gfx/pic%04zu.lmp", i);
        members.push_back(
            {name, fixtures::lmp_file(turned(im, i % static_cast<std::size_t>(im.height)))});
    }
    members.push_back({"gfx/palette.lmp", fixtures::game_palette()});
    for (int k = 0; k < sounds; ++k)
        members.push_back({"sound/noise" + std::to_string(k) + ".wav",
                           fixtures::bytes(1000000, static_cast<std::uint8_t>(k))});
    std::filesystem::create_directories(dir + "/loose/gfx");
    std::filesystem::create_directories(dir + "/loose/sound");
    for (const fixtures::member& m : members)
        fixtures::write_file(dir + "/loose/" + m.name, m.data);
    fixtures::write_file(dir + "/pak0.pak", fixtures::pak_file(members));
}

// Places a match at each multiple of step until enough are made: 1000 files with 20 matching give
// step 50, so 0, 50 and on to 950. matching must not exceed files, or step becomes 0 and i % step
// is undefined.
void make_listing_folder(const std::string& dir, int files, int matching) {
    std::filesystem::create_directories(dir);
    static const char* others[] = {".lmp", ".wav", ".txt", ".bsp"};
    // Matching files spread through the folder, as they would be in a mod's.
    int step = matching > 0 ? files / matching : files + 1;
    int made = 0;
    char name[64];
    for (int i = 0; i < files; ++i) {
        if (made < matching && i % step == 0) {
            std::snprintf(name, sizeof name, "/pic%05d.pcx", i);
            // The length grows with the number: pic00050.pcx is 50300 bytes.
            touch(dir + name, 300 + 1000L * i);
            ++made;
        } else {
            std::snprintf(name, sizeof name, "/file%05d%s", i, others[i % 4]);
            touch(dir + name, 0);
        }
    }
}

// The key alone decides whether a folder is reused; make, a and b are ignored once it is known, so
// callers put the sizes into the key.
const std::string& enter_folder(const std::string& key, void (*make)(const std::string&, int, int),
                                int a, int b) {
    static std::map<std::string, std::string> made;
    if (root.empty()) {
        // LUMPIX_BENCH_DIR puts the folders on another file system (/dev/shm: no disk).
        const char* where = std::getenv("LUMPIX_BENCH_DIR");
        // Should be an absolute path, since root is used again after chdir has moved the process.
        // mkdtemp replaces the X's in place.
        std::string tmpl = std::string(where && *where ? where : "/tmp") + "/lumpix-bench-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        std::atexit(remove_root);
    }
    auto it = made.find(key);
    if (it == made.end()) {
        std::string dir = root + "/" + key;
        make(dir, a, b);
        // Recorded after make returns, so a maker that throws leaves no entry. Later insertions in
        // the map don't move the string, which keeps the returned reference valid.
        it = made.emplace(key, dir).first;
    }
    // Done on each call, even for a known key, as another folder may have been entered since.
    if (chdir(it->second.c_str()) != 0) std::abort();
    return it->second;
}

} // namespace bench
