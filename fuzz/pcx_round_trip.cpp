// A .pcx read, written by write_pcx and read again gives the same picture:
// the same size (the width at most 320) and the same pixels in the picture's
// area, the game's palette, and no temporary file left in the folder.
#include "compare.h"
#include "formats/pcx.h"
#include "fuzz_folder.h"

#include <vector>

namespace {

fixtures::bytes game_palette;

void check_folder() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) {
        std::string name = e.path().filename();
        if (name != "header.dat" && name != "quakepal.pal" && name != "in.pcx" &&
            name != "out.pcx") {
            std::fprintf(stderr, "left in the folder: %s\n", name.c_str());
            std::abort();
        }
        ++n;
    }
    if (n != 4) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_private_folder();
    game_palette = fixtures::game_palette();
    fixtures::write_file("quakepal.pal", game_palette);
    fixtures::write_file("header.dat", fixtures::header_template());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::put_file("in.pcx", data, size);
    fuzz::clear_screen();
    if (!formats::read_pcx("in.pcx")) std::abort();
    const std::int16_t w = picture::picture_width, h = picture::picture_height;
    // Tall pictures only repeat the window's offsets, and cost time to code.
    if (h > 1024) return 0;
    if (!formats::write_pcx("out.pcx")) std::abort();
    check_folder();
    if (w <= 0 || h <= 0) return 0; // no rows were written; nothing to compare
    const int kept = w > picture::screen_width ? picture::screen_width : w;
    std::vector<std::uint8_t> before(picture::frame_buffer, picture::frame_buffer + 65536);

    fuzz::clear_screen();
    if (!formats::read_pcx("out.pcx")) std::abort();
    if (picture::picture_width != kept) fuzz::fail("width read back", picture::picture_width, kept);
    if (picture::picture_height != h) fuzz::fail("height read back", picture::picture_height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kept; ++x) {
            std::uint16_t o = picture::offset_of(y, x);
            if (picture::frame_buffer[o] != before[o])
                fuzz::fail("pixel read back at offset", o, before[o]);
        }
    const std::uint8_t* tables[3] = {picture::red_table, picture::green_table, picture::blue_table};
    for (int k = 0; k < 768; ++k)
        if (tables[k % 3][256 + k / 3] != game_palette[k])
            fuzz::fail("palette read back, byte", k, game_palette[k]);
    return 0;
}
