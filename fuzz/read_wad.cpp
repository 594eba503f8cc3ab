// read_wad on any bytes: no crash, no undefined behaviour, and only lumps
// that can be trusted let through (see archive_checks.h).
#include "archive_checks.h"
#include "formats/wad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::check_archive(data, size, formats::read_wad, fuzz::long_in(data, size, 8),
                        32 * fuzz::long_in(data, size, 4));
    return 0;
}
