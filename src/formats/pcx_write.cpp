#include "formats/pcx.h"

#include "formats/stream.h"
#include "picture/picture.h"

namespace formats {

using picture::picture_height;
using picture::picture_width;

namespace {

// Each row is coded on its own: runs stop at the row's end and hold at most 63.
void code_row(out_stream& s, const std::uint8_t* row, int width) {
    int x = 0;
    while (x < width) {
        std::uint8_t v = row[x];
        int n = 1;
        while (n < 63 && x + n < width && row[x + n] == v) ++n;
        if (n > 1 || v >= 192) put_byte(s, static_cast<std::uint8_t>(192 + n));
        put_byte(s, v);
        x += n;
    }
}

bool open_template(in_stream& t, const char* template_name, const char* name) {
    if (open(t, template_name)) return true;
    platform::files::warn("cannot write %s: %s can't be opened", name, template_name);
    return false;
}

} // namespace

bool write_pcx(const char* name, const char* backup) {
    in_stream header, palette;
    if (!open_template(header, "header.dat", name)) return false;
    if (!open_template(palette, "quakepal.pal", name)) {
        close(header);
        return false;
    }
    // Rows hold no more than the screen's 320 pixels, so the header says so too.
    if (picture_width > picture::screen_width) picture_width = picture::screen_width;
    out_stream s;
    bool created = create(s, name, backup != nullptr);
    for (int i = 0; i < 64; ++i) {
        std::int16_t w = read_word(header);
        if (i == 4) w = static_cast<std::int16_t>(picture_width - 1);
        if (i == 5) w = static_cast<std::int16_t>(picture_height - 1);
        if (i == 33) w = picture_width;
        if (created) put_word(s, w);
    }
    close(header);
    if (!created) {
        close(palette);
        return false;
    }
    // A negative size would run the coding loops for 2^32 steps: no rows for it.
    if (picture_width > 0) {
        std::uint8_t row[picture::screen_width];
        for (int y = 0; y < picture_height; ++y) {
            picture::load_bytes(picture::offset_of(y, 0), row, picture_width);
            code_row(s, row, picture_width);
        }
    }
    put_byte(s, 12);
    for (int i = 0; i < 768; ++i) put_byte(s, static_cast<std::uint8_t>(read_byte(palette) << 2));
    close(palette);
    return backup ? commit_keeping_backup(s, backup) : commit(s);
}

} // namespace formats
