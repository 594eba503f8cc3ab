#include "formats/lmp.h"

#include "formats/stream.h"
#include "picture/picture.h"

namespace formats {

using picture::picture_height;
using picture::picture_width;

bool read_lmp(const char* name) {
    in_stream s;
    if (!open(s, name)) return false;
    picture_width = read_word(s);
    read_word(s);
    picture_height = read_word(s);
    read_word(s);
    std::uint8_t row[32768];
    for (int y = 0; y < picture_height && picture_width > 0; ++y) {
        auto got = static_cast<std::uint32_t>(read_bytes(s, row, picture_width));
        picture::store_bytes(picture::offset_of(y, 0), row, got);
        if (got < static_cast<std::uint32_t>(picture_width)) {
            // Past the end every pixel is 255; no need to walk rows that aren't there.
            picture::fill_bytes(picture::offset_of(y, got), picture_width - got, 255);
            picture::fill_rows(y + 1, picture_height - y - 1, picture_width, 255);
            break;
        }
    }
    close(s);
    return true;
}

bool write_lmp(const char* name) {
    out_stream s;
    if (!create(s, name)) return false;
    put_word(s, picture_width);
    put_word(s, 0);
    put_word(s, picture_height);
    put_word(s, 0);
    std::uint8_t row[32768];
    for (int y = 0; y < picture_height && picture_width > 0; ++y) {
        picture::load_bytes(picture::offset_of(y, 0), row, picture_width);
        put_bytes(s, row, picture_width);
    }
    return commit(s);
}

} // namespace formats
