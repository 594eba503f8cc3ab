// read_pcx on any bytes: no crash, no undefined behaviour, bounded work whatever
// the header declares (negative, zero and huge sizes, data cut anywhere), and
// the whole picture, the screen and the palette a plain decoder gives, with
// each of the coding loops.
#include "compare.h"
#include "formats/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reference::file f{data, size};
    const auto w = static_cast<std::int16_t>(f.word(8) + 1);
    const auto h = static_cast<std::int16_t>(f.word(10) + 1);
    if (fuzz::declared_pixels(w, h) > fuzz::largest_kept) return 0;
    const reference::whole whole = reference::read_pcx_whole(f);
    const bool walk = reference::pcx_steps(f) <= fuzz::compared_steps;
    static reference::picture want;
    reference::read_pcx(f, walk, want);
    for (formats::pcx_code code : fuzz::each_pcx_code()) {
        formats::in_stream s;
        fuzz::open_input(s, data, size);
        fuzz::clear_screen();
        picture::image im;
        formats::read_pcx(s, im, fuzz::screen, code);
        // Two code bytes give a run of at most 63 pixels; the rest past the end fills.
        fuzz::check_budget("read_pcx", 32 * size + fuzz::window_passes * 65536);
        fuzz::same_picture(im, whole);
        fuzz::same_screen(want, walk);
        if (im.has_palette != (size >= 768)) fuzz::fail("has_palette", im.has_palette, size >= 768);
        for (std::size_t k = 0; im.has_palette && k < 768; ++k)
            if (im.palette[k] != data[size - 768 + k])
                fuzz::fail_at("palette byte", static_cast<long>(k), im.palette[k],
                              data[size - 768 + k]);
    }
    return 0;
}
