#include "menu/operations.h"

#include "colour/fix.h"
#include "formats/lmp.h"
#include "formats/palette.h"
#include "formats/pcx.h"
#include "menu/screen.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "platform/report.h"
#include "platform/system.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace menu {

bool auto_fix = false;
std::int16_t match_limit = 256;

using platform::report;

namespace {

constexpr const char* palette_name = "quakepal.pal";
constexpr const char* header_name = "header.dat";

// What the last .pcx read said it is: only 256-colour ones are converted.
formats::pcx_header last_header{};
bool last_was_pcx = false;
// The file the picture was read from, as it was then: F replaces only that file.
platform::files::identity read_from;

void keep_pcx_palette() {
    std::uint8_t levels[768];
    formats::narrow_levels(current, levels);
    std::uint8_t* tables[3] = {red_table, green_table, blue_table};
    for (int k = 0; k < 768; ++k) tables[k % 3][256 + k / 3] = levels[k];
}

void table_palette(int from, std::uint8_t* levels) {
    for (int i = 0; i < 256; ++i) {
        levels[3 * i] = red_table[from + i];
        levels[3 * i + 1] = green_table[from + i];
        levels[3 * i + 2] = blue_table[from + i];
    }
}

// The one line that says why a write failed.
bool write_failed(const formats::out_stream& s) {
    char line[16384];
    platform::files::describe_failure(s.file, line, sizeof line);
    report("%s", line);
    return false;
}

// Whether the picture read last can be written to name as a .ext, saying why not.
bool writable_as(const char* name, const char* name_read, const char* ext) {
    if (last_was_pcx && !formats::is_256_colour(last_header)) {
        char kind[96];
        formats::describe_kind(last_header, kind, sizeof kind);
        report("%s: %s, not a 256-colour one: not converted", name_read, kind);
        return false;
    }
    if (!picture::kept(current)) {
        report("%s: %s", name_read,
               picture::too_large(current.width, current.height, "convert").c_str());
        return false;
    }
    // Shown (as nothing), but no file of any kind holds it: the command line's words.
    if (current.width < 1 || current.height < 1) {
        report("%s: can't be written as a .%s", name, ext);
        return false;
    }
    return true;
}

// The PCX template from header.dat and quakepal.pal; a file missing or too
// short would make a PCX no reader accepts, so nothing is written then.
bool read_template(const char* name, formats::pcx_template& t) {
    formats::in_stream s;
    if (!formats::open(s, header_name)) {
        report("cannot write %s: %s can't be opened", name, header_name);
        return false;
    }
    bool whole = formats::read_header_template(s, t.header);
    formats::close(s);
    if (!whole) {
        report("cannot write %s: %s is shorter than 128 bytes", name, header_name);
        return false;
    }
    if (!formats::open(s, palette_name)) {
        report("cannot write %s: %s can't be opened", name, palette_name);
        return false;
    }
    std::uint8_t levels[768];
    whole = formats::read_palette_from_start(s, levels);
    formats::close(s);
    if (!whole) {
        report("cannot write %s: %s is shorter than 768 bytes", name, palette_name);
        return false;
    }
    formats::widen_levels(levels, t.palette);
    return true;
}

// Why the file can't be read, as the command line says it: "no such file"
// for a name that isn't there.
std::string why_unreadable(const char* name) {
    return platform::system::exists(name) ? platform::system::why_not_readable(name)
                                          : "no such file";
}

} // namespace

void say_unreadable(const char* name) {
    report("%s: %s", platform::listing::escaped(name).c_str(), why_unreadable(name).c_str());
}

void enter_graphics() {
    std::uint8_t levels[768];
    formats::in_stream s;
    // A missing or short palette reads as bytes past the end: 255 each, a
    // white screen that has to be explained.
    bool opened = formats::open(s, palette_name);
    if (!opened)
        report("%s: %s (run lumpix init to make it)", palette_name,
               why_unreadable(palette_name).c_str());
    bool whole = formats::read_palette_from_end(s, levels);
    if (opened) formats::close(s);
    static bool told = false;
    if (whole && formats::has_8bit_levels(levels) && !told) {
        report(
            "%s looks like a palette of 8-bit levels (0-255); lumpix expects 6-bit levels (0-63) "
            "('lumpix init -f' narrows it)",
            palette_name);
        told = true;
    }
    set_graphics(levels);
}

bool open_lmp(const char* name) {
    formats::in_stream s;
    if (!formats::open(s, name)) return false;
    formats::read_lmp(s, current, frame_buffer);
    formats::close(s);
    last_was_pcx = false;
    return true;
}

bool open_pcx(const char* name) {
    formats::in_stream s;
    if (!formats::open(s, name)) return false;
    last_header = formats::read_pcx(s, current, frame_buffer);
    read_from = s.file.id;
    formats::close(s);
    last_was_pcx = true;
    keep_pcx_palette();
    return true;
}

void fix_palette() {
    std::uint8_t loaded[768], reference[768];
    table_palette(256, loaded);
    table_palette(0, reference);
    colour::build_remap(loaded, reference, match_limit, colour::levels::signed_bytes, remap_table);
    // The whole visible screen, background included; offsets 64,000 on are left.
    // Where the screen shows the picture byte for byte, its bytes are the
    // picture's fixed ones, looked up once.
    const std::size_t shown = std::min<std::size_t>(current.pixels.size(), visible_size);
    colour::remap_both(remap_table, current.pixels.data(), frame_buffer, shown);
    colour::remap_pixels(remap_table, frame_buffer + shown,
                         visible_size - shown);
    colour::remap_pixels(remap_table, current.pixels.data() + shown,
                         current.pixels.size() - shown);
}

bool save_as_lmp(const char* name, const char* name_read) {
    if (!writable_as(name, name_read, "lmp")) return false;
    formats::out_stream s;
    if (!formats::create(s, name)) return write_failed(s);
    formats::write_lmp(s, current);
    return formats::commit(s) || write_failed(s);
}

bool save_as_pcx(const char* name, const char* name_read, const char* backup) {
    if (!writable_as(name, name_read, "pcx")) return false;
    formats::pcx_template t;
    if (!read_template(name, t)) return false;
    platform::files::write_options options;
    options.backup = backup;
    // In place, the file replaced must still be the one read.
    if (backup) options.must_be = &read_from;
    formats::out_stream s;
    if (!formats::create(s, name, options)) return write_failed(s);
    formats::write_pcx(s, current, t);
    return formats::commit(s) || write_failed(s);
}

} // namespace menu
