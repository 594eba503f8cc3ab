#include "formats/pcx.h"

#include "formats/stream.h"
#include "picture/picture.h"
#include "platform/report.h"

#include <algorithm>

namespace formats {

using picture::picture_height;
using picture::picture_width;

namespace {

// Each row is coded on its own: runs stop at the row's end and hold at most 63.
// The row has one byte more, unlike its last pixel, so that a run stops there
// without a bounds test. Answers the length of the code in out, which has room
// for two bytes a pixel.
std::size_t code_row(std::uint8_t* row, int width, std::uint8_t* out) {
    row[width] = static_cast<std::uint8_t>(~row[width - 1]);
    std::uint8_t* o = out;
    int x = 0;
    while (x < width) {
        const std::uint8_t v = row[x];
        if (row[x + 1] != v) {
            // A run of one, the commonest in noisy pictures: v, or 193 and v.
            const bool high = v >= 192;
            o[0] = 193;
            o[high] = v;
            o += 1 + high;
            ++x;
            continue;
        }
        int n = 2;
        while (row[x + n] == v && n < 63) ++n;
        *o++ = static_cast<std::uint8_t>(192 + n);
        *o++ = v;
        x += n;
    }
    return static_cast<std::size_t>(o - out);
}

bool open_template(in_stream& t, const char* template_name, const char* name) {
    if (open(t, template_name)) return true;
    platform::report("cannot write %s: %s can't be opened", name, template_name);
    return false;
}

} // namespace

bool write_pcx(const char* name, const char* backup, const platform::files::identity* must_be) {
    in_stream header, palette;
    if (!open_template(header, "header.dat", name)) return false;
    if (!open_template(palette, "quakepal.pal", name)) {
        close(header);
        return false;
    }
    // Rows hold no more than the screen's 320 pixels, so the header says so too.
    if (picture_width > picture::screen_width) picture_width = picture::screen_width;
    out_stream s;
    platform::files::write_options options;
    options.backup = backup;
    options.must_be = must_be;
    bool created = create(s, name, options);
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
        std::uint8_t row[picture::screen_width + 1], code[2 * picture::screen_width];
        for (int y = 0; y < picture_height; ++y) {
            picture::load_bytes(picture::offset_of(y, 0), row, picture_width);
            put_bytes(s, code, code_row(row, picture_width, code));
        }
    }
    put_byte(s, 12);
    // Bytes past the end of the palette file read as 255, as everywhere.
    std::uint8_t pal[768];
    std::size_t got = read_bytes(palette, pal, sizeof pal);
    for (std::size_t i = 0; i < sizeof pal; ++i)
        pal[i] = static_cast<std::uint8_t>((i < got ? pal[i] : 255) << 2);
    put_bytes(s, pal, sizeof pal);
    close(palette);
    return commit(s);
}

} // namespace formats
