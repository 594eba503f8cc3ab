// read_pcx on any file: no crash, no undefined behaviour, bounded work whatever
// the header declares (negative, zero and huge sizes, data cut anywhere), and
// the picture and palette a plain pixel-by-pixel decoder gives.
#include "compare.h"
#include "formats/pcx.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_private_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::put_file("in.pcx", data, size);
    fuzz::clear_screen();
    if (!formats::read_pcx("in.pcx")) std::abort();
    // Two code bytes give a run of at most 63 pixels; the rest past the end fills.
    fuzz::check_budget("read_pcx", 32 * size + fuzz::window_passes * 65536);
    reference::file f{data, size};
    bool walk = reference::pcx_steps(f) <= fuzz::compared_steps;
    static reference::picture want;
    reference::read_pcx(f, walk, want);
    fuzz::same_as(want, walk, true);
    return 0;
}
