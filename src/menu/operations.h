// The menu's operations on its one picture: the picture store's globals, the
// screen, and the files in the current folder under their fixed names.
#pragma once

namespace menu {

// The graphics screen, with the reference palette of quakepal.pal.
void enter_graphics();
// False when the file can't be opened; otherwise the picture is read whole,
// drawn on the screen and its size set.
bool read_lmp(const char* name);
bool read_pcx(const char* name);
// The line that says why a picture named couldn't be read.
void say_unreadable(const char* name);
// The picture and the screen remapped to the nearest reference colours.
void fix_palette();
// Each writes the picture read last (named name_read) at its own size, or
// nothing, saying why on standard error.
bool write_lmp(const char* name, const char* name_read);
bool write_pcx(const char* name, const char* name_read, const char* backup = nullptr);

} // namespace menu
