#include "cli/cli.h"

namespace cli {

const char* const usage =
    "usage: lumpix [--help | --version]\n"
    "\n"
    "Moves pictures between Quake picture lumps (.lmp) and 256-colour PCX files,\n"
    "shows them in the game's colours, and fixes a PCX painted with another palette.\n"
    "It works in the current folder and is driven by one key at a time:\n"
    "  V  view a .lmp               L  convert a .lmp to a .pcx\n"
    "  R  view a .pcx               P  convert a .pcx to a .lmp\n"
    "  F  fix the palette of a .pcx in place (the old file becomes backup.pcx)\n"
    "  E  fix every .pcx read from now on\n"
    "  B  keep the fix off the Full Brights (colours 224-255)\n"
    "Names are typed without their extension.\n"
    "\n"
    "Files: quakepal.pal (the game's palette, 768 bytes of 6-bit levels) and\n"
    "header.dat (a 128-byte PCX header, the template of every .pcx written).\n"
    "\n"
    "Environment:\n"
    "  LUMPIX_DISPLAY   where pictures show: auto (the default), window, terminal or none\n"
    "                   auto: a window on a desktop ($DISPLAY or $WAYLAND_DISPLAY), else\n"
    "                   the terminal when it shows colour, else none; a display that\n"
    "                   can't start gives way to the next with one line on stderr\n"
    "                   window: F11 or Alt+Enter full screen, F12 square or 4:3 pixels\n"
    "                   terminal: the picture in 24-bit colour in the terminal itself\n"
    "                   none: no picture (scripts, tests)\n"
    "  LUMPIX_WINDOW_ASPECT  4:3 starts the window with the shape of a VGA monitor\n"
    "                   (pixels 1.2 times taller); square pixels otherwise\n"
    "  LUMPIX_DUMP_DIR  also write each screen shown to DIR/screen-0001.ppm, ...\n";

} // namespace cli
