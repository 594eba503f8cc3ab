// read_bsp on any bytes, a map's textures: no crash, no undefined behaviour, and
// only what can be trusted let through, each picture as its bytes give it
// (see game_picture_checks.h).
#include "formats/bsp.h"
#include "game_picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::check_game_archive(data, size, formats::read_bsp);
    return 0;
}
