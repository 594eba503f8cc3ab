// 256-colour PCX: a 128-byte header, run-length coded rows of one byte a pixel,
// the byte 12 and a 768-byte palette at the end.
#pragma once

namespace formats {

bool read_pcx(const char* name);
// With backup, the old file under name is moved there once the new one is complete.
bool write_pcx(const char* name, const char* backup = nullptr);

} // namespace formats
