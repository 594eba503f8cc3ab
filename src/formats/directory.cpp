#include "formats/directory.h"

#include "formats/bsp.h"
#include "formats/format.h"
#include "formats/mdl.h"
#include "formats/pak.h"
#include "formats/spr.h"
#include "formats/wad.h"
#include "formats/wad3.h"
#include "formats/wal.h"

#include <cstring>

namespace formats {

namespace {

// A map starts with its version: 29 or 30 as a number, or four letters.
bool is_map(const std::uint8_t* magic) {
    const std::int32_t version = long_at(magic);
    return version == 29 || version == 30 || std::memcmp(magic, "BSP2", 4) == 0 ||
           std::memcmp(magic, "2PSB", 4) == 0;
}

// A .wal starts with its name, which no magic tells: the table's row does,
// by its levels' offsets or else by the file's name.
bool is_wal(in_stream& s, std::string_view name) {
    std::uint8_t bytes[head_size];
    seek(s, 0);
    const head h(bytes, read_bytes(s, bytes, sizeof bytes));
    return recognise(h, s.size, name).format == &wal_format;
}

} // namespace

bool read_archive(in_stream& s, archive& a, std::string_view name) {
    seek(s, 0);
    std::uint8_t magic[4] = {};
    read_bytes(s, magic, sizeof magic);
    if (std::memcmp(magic, "PACK", 4) == 0) return read_pak(s, a);
    if (std::memcmp(magic, "WAD2", 4) == 0) return read_wad(s, a);
    if (std::memcmp(magic, "WAD3", 4) == 0) return read_wad3(s, a);
    if (std::memcmp(magic, "IDPO", 4) == 0) return read_mdl(s, a);
    if (std::memcmp(magic, "IDSP", 4) == 0) return read_spr(s, a);
    if (is_map(magic)) return read_bsp(s, a);
    if (is_wal(s, name)) return read_wal(s, a);
    a = {};
    a.problem = "not an archive lumpix reads (a PAK, WAD, map, model or sprite)";
    return false;
}

} // namespace formats
