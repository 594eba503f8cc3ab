// read_mdl on any bytes, a model's skins: no crash, no undefined behaviour, and
// only what can be trusted let through, each picture as its bytes give it
// (see game_picture_checks.h).
#include "formats/mdl.h"
#include "game_picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::check_game_archive(data, size, formats::read_mdl);
    return 0;
}
