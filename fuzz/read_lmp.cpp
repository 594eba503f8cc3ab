// read_lmp on any bytes: no crash, no undefined behaviour, bounded work whatever
// the header declares, the whole picture and the screen a plain read gives.
#include "compare.h"
#include "formats/lmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reference::file f{data, size};
    const std::uint64_t kept = fuzz::declared_pixels(f.word(0), f.word(4));
    if (kept > fuzz::largest_kept) return 0;
    formats::in_stream s;
    fuzz::open_input(s, data, size);
    fuzz::clear_screen();
    picture::image im;
    formats::read_lmp(s, im, fuzz::screen);
    // A kept picture is drawn once; one not kept stores each byte of the file
    // at most once, and past its end the rest fills.
    fuzz::check_budget("read_lmp", kept + size + fuzz::window_passes * 65536);
    fuzz::same_picture(im, reference::read_lmp_whole(f));
    bool walk = reference::lmp_steps(f) <= fuzz::compared_steps;
    static reference::picture want;
    reference::read_lmp(f, walk, want);
    fuzz::same_screen(want, walk);
    return 0;
}
