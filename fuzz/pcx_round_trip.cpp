// A .pcx read, written by write_pcx and read again gives the same picture:
// the same size, the same pixels and the template's palette; the plain and
// the vector coder write the same bytes, and both readers read them back.
#include "compare.h"
#include "fixtures.h"
#include "formats/pcx.h"

#include <vector>

namespace {

formats::pcx_template game;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fixtures::game_template();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reference::file f{data, size};
    const auto w = static_cast<std::int16_t>(f.word(8) + 1);
    const auto h = static_cast<std::int16_t>(f.word(10) + 1);
    if (fuzz::declared_pixels(w, h) > fuzz::largest_kept) return 0;
    formats::in_stream in;
    fuzz::open_input(in, data, size);
    picture::image im;
    formats::read_pcx(in, im);
    // A side of 0 or less is no picture to write, nor one too large to keep.
    const bool writable = picture::kept(im) && im.width > 0 && im.height > 0;
    // Each coder writes the same bytes; the plain one's are read back.
    std::vector<std::uint8_t> out, again;
    for (formats::pcx_code code : fuzz::each_pcx_code()) {
        formats::out_stream s;
        formats::create_memory(s, code == formats::pcx_code::plain ? out : again);
        const bool written = formats::write_pcx(s, im, game, code);
        if (written != writable) fuzz::fail("written", written, writable);
        if (!formats::commit(s)) std::abort();
        if (code != formats::pcx_code::plain && again != out)
            fuzz::fail("the vector coder's bytes differ, size", static_cast<long>(again.size()),
                       static_cast<long>(out.size()));
    }
    if (!writable) return 0;

    for (formats::pcx_code code : fuzz::each_pcx_code()) {
        fuzz::open_input(in, out.data(), out.size());
        picture::image back;
        formats::read_pcx(in, back, nullptr, code);
        if (back.width != im.width) fuzz::fail("width read back", back.width, im.width);
        if (back.height != im.height) fuzz::fail("height read back", back.height, im.height);
        if (back.pixels != im.pixels) fuzz::fail("pixels read back", 0, 1);
        if (std::memcmp(back.palette, game.palette, 768) != 0)
            fuzz::fail("palette read back", 0, 1);
    }
    return 0;
}
