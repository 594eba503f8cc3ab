#include "formats/directory.h"

#include "formats/pak.h"
#include "formats/wad.h"

#include <cstring>

namespace formats {

bool read_archive(in_stream& s, archive& a) {
    seek(s, 0);
    std::uint8_t magic[4] = {};
    read_bytes(s, magic, sizeof magic);
    if (std::memcmp(magic, "PACK", 4) == 0) return read_pak(s, a);
    if (std::memcmp(magic, "WAD2", 4) == 0) return read_wad(s, a);
    a = {};
    a.problem = "neither a PAK nor a WAD2 archive";
    return false;
}

} // namespace formats
