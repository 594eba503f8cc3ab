// Picture lumps: width and height as 32-bit fields (only the low word counts),
// then one palette index a pixel, row after row, no palette.
#pragma once

namespace formats {

bool read_lmp(const char* name);
bool write_lmp(const char* name);

} // namespace formats
