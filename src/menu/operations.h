// The menu's operations on its one picture and the screen (menu/screen), with
// the files in the current folder under their fixed names, and the two
// settings its keys change.
#pragma once
#include <cstdint>

namespace menu {

// On after E: every .pcx read later is fixed.
extern bool auto_fix;
// Reference colours 1 to match_limit - 1 are the fix's candidates: 256, or 224
// after B to keep off the Full Brights.
extern std::int16_t match_limit;

// The graphics screen, with the reference palette of quakepal.pal.
void enter_graphics();
// False when the file can't be opened; otherwise the picture is read whole,
// drawn on the screen and its size set.
bool open_lmp(const char* name);
bool open_pcx(const char* name);
// The line that says why a picture named couldn't be read.
void say_unreadable(const char* name);
// The picture and the screen remapped to the nearest reference colours.
void fix_palette();
// Each writes the picture read last (named name_read) at its own size, or
// nothing, saying why on standard error.
bool save_as_lmp(const char* name, const char* name_read);
bool save_as_pcx(const char* name, const char* name_read, const char* backup = nullptr);

} // namespace menu
