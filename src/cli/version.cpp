#include "cli/version.h"

#include "formats/pcx.h"
#include "formats/png.h"
#include "platform/display.h"

namespace cli {

namespace {

std::string window_line() {
    if (!platform::display::window_module_built()) return "window: none (built without SDL2)\n";
    char path[4200];
    if (!platform::display::find_window_module(path, sizeof path))
        return "window: lumpix-window.so not found beside the program nor in its lib/lumpix\n";
    return std::string("window: ") + path + "\n";
}

// Asked only here: the processor is looked at once, when the PCX code first
// needs to know, so no other command starts slower for it.
std::string vector_line() {
    if (formats::has_vector_pcx_code()) return "vector code: AVX2 (PCX coding, colour matching)\n";
    return "vector code: none (plain loops; this processor has no AVX2)\n";
}

} // namespace

std::string built_in() {
    return window_line() + "PNG: libpng " + formats::png_library_version() + "\n" + vector_line();
}

} // namespace cli
