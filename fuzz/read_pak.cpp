// read_pak on any bytes: no crash, no undefined behaviour, and only members
// that can be trusted let through (see archive_checks.h).
#include "archive_checks.h"
#include "formats/pak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::check_archive(data, size, formats::read_pak, fuzz::long_in(data, size, 4),
                        fuzz::long_in(data, size, 8));
    return 0;
}
