// Makes the demo folder: a palette, a header template and a few pictures.
#include "fixtures.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path dir = argv[1];
    fs::create_directories(dir);
    using namespace fixtures;
    auto put = [&](const char* name, const bytes& data) {
        write_file((dir / name).string(), data);
    };
    put("quakepal.pal", game_palette());
    put("header.dat", header_template());
    put("testcard.lmp", lmp_file(test_card()));
    put("sprite.lmp", lmp_file(sprite()));
    put("logo.pcx", pcx_file(logo(), game_palette_8bit()));
    // Painted with another palette, at an odd width with rows padded to an even length.
    image small = sprite();
    put("foreign.pcx", pcx_file(foreign(small), foreign_palette_8bit(), small.width + 1));
    image card = test_card();
    put("wrongpal.pcx", pcx_file(foreign(card), foreign_palette_8bit()));
    return 0;
}
