// read_lmp on any file: no crash, no undefined behaviour, bounded work whatever
// the header declares, and the picture a plain pixel-by-pixel read gives.
#include "compare.h"
#include "formats/lmp.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_private_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::put_file("in.lmp", data, size);
    fuzz::clear_screen();
    if (!formats::read_lmp("in.lmp")) std::abort(); // the file is there
    // Each byte of the file is stored at most once; past its end the rest fills.
    fuzz::check_budget("read_lmp", size + fuzz::window_passes * 65536);
    reference::file f{data, size};
    bool walk = reference::lmp_steps(f) <= fuzz::compared_steps;
    static reference::picture want;
    reference::read_lmp(f, walk, want);
    fuzz::same_as(want, walk, false);
    return 0;
}
