// 256-colour PCX: a 128-byte header, run-length coded rows of one byte a pixel,
// the byte 12 and a 768-byte palette at the end.
#pragma once

#include "platform/files.h"

namespace formats {

// read_from, when given, gets what the file was when it was opened.
bool read_pcx(const char* name, platform::files::identity* read_from = nullptr);
// With backup, the old file under name is moved there once the new one is
// complete; with must_be, nothing is written unless name is still that file.
bool write_pcx(const char* name, const char* backup = nullptr,
               const platform::files::identity* must_be = nullptr);

} // namespace formats
