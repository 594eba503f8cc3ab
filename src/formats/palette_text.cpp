// The palettes painters keep as text: GIMP's (.gpl) and JASC's (JASC-PAL).
// Lines may end in CR LF, as both are often written on other systems.
#include "formats/palette.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace formats {

namespace {

// Blank lines are kept, so that index + 1 is the line's number in the file, as the refusals give
// it. A newline at the very end adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Three whole numbers of 0-255 at the start of the line; the rest (a GIMP
// colour's name) is left alone.
bool colour_of(const std::string& line, std::uint8_t* rgb, bool rest_allowed) {
    // "255 128 0 Orange" gives 255, 128 and 0, its name left over; "12x 0 0" fails, as a number
    // must end at a blank or the end of the line.
    const char* p = line.c_str();
    for (int c = 0; c < 3; ++c) {
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        // A number too big for a long comes back as the largest or smallest long, so the range
        // test refuses it too.
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < 0 || v > 255 || (*end && *end != ' ' && *end != '\t')) return false;
        rgb[c] = static_cast<std::uint8_t>(v);
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return rest_allowed || *p == '\0';
}

// The false it returns lets a reader set the reason and leave in one statement.
bool refuse(any_palette& out, const std::string& why) {
    out.refusal = why;
    return false;
}

bool add_colour(any_palette& out, const std::string& line, bool rest_allowed, const char* what,
                std::size_t number) {
    std::uint8_t rgb[3];
    if (!colour_of(line, rgb, rest_allowed))
        return refuse(out, std::string(what) + " whose line " + std::to_string(number) +
                               " is not a colour, not a palette");
    // Tested before the copy: colour 255 fills bytes 765-767, the last of levels, and another
    // would write past them.
    if (out.colours == 256)
        return refuse(out, std::string(what) + " of more than 256 colours, not a game's palette");
    std::memcpy(out.levels + 3 * out.colours++, rgb, 3);
    return true;
}

// "Name: ...", "Columns: 16" and whatever other field a later GIMP writes.
bool is_field(const std::string& line) {
    // "Columns: 16" is a field. A colour line starts with a digit or a blank, which stops the scan
    // at 0, so it is never taken for one.
    std::size_t k = 0;
    while (k < line.size() && (std::isalpha(static_cast<unsigned char>(line[k])) || line[k] == '-'))
        ++k;
    return k > 0 && k < line.size() && line[k] == ':';
}

} // namespace

bool read_gpl(const std::string& text, any_palette& out) {
    const std::vector<std::string> lines = lines_of(text);
    out = {};
    out.form = palette_form::gpl;
    // The first line is skipped unread; read_any_palette has already matched its start.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || is_field(line)) continue;
        if (!add_colour(out, line, true, "a GIMP palette", i + 1)) return false;
    }
    return true;
}

bool read_jasc(const std::string& text, any_palette& out) {
    const std::vector<std::string> lines = lines_of(text);
    out = {};
    out.form = palette_form::jasc;
    const char* what = "a JASC palette";
    char* end = nullptr;
    // The count is the third line; -1 stands in when there is none and is refused below.
    const long count = lines.size() > 2 ? std::strtol(lines[2].c_str(), &end, 10) : -1;
    // The test for three lines comes first, so lines[1], lines[2] and end are not touched when
    // they aren't there. Characters after the count refuse it as well.
    if (lines.size() < 3 || lines[1] != "0100" || end == lines[2].c_str() || *end || count < 0)
        return refuse(out, std::string(what) + " without its version and count, not a palette");
    if (count > 256)
        return refuse(out, std::string(what) + " of " + std::to_string(count) +
                               " colours, not a game's palette (at most 256)");
    // 16 colours need 19 lines, three of them the head. Lines past the count are not read.
    if (lines.size() < 3 + static_cast<std::size_t>(count))
        return refuse(out, std::string(what) + " cut short (" + std::to_string(count) +
                               " colours said, " + std::to_string(lines.size() - 3) + " there)");
    for (long i = 0; i < count; ++i)
        if (!add_colour(out, lines[static_cast<std::size_t>(3 + i)], false, what,
                        static_cast<std::size_t>(4 + i)))
            return false;
    return true;
}

void write_gpl(out_stream& s, const std::uint8_t* levels8, const std::string& name) {
    const std::string head = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
    put_bytes(s, reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    for (int i = 0; i < 256; ++i) {
        // The longest line, "255 255 255", a tab, "Index 255" and a newline, is 22 characters, so
        // the buffer never cuts one and n is its true length.
        char line[48];
        const int n = std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", levels8[3 * i],
                                    levels8[3 * i + 1], levels8[3 * i + 2], i);
        put_bytes(s, reinterpret_cast<const std::uint8_t*>(line), static_cast<std::size_t>(n));
    }
}

void write_jasc(out_stream& s, const std::uint8_t* levels8) {
    const char head[] = "JASC-PAL\r\n0100\r\n256\r\n";
    // The 1 taken off is the literal's closing NUL, which must not reach the file.
    put_bytes(s, reinterpret_cast<const std::uint8_t*>(head), sizeof head - 1);
    for (int i = 0; i < 256; ++i) {
        char line[24];
        // At most 13 characters with the CR LF, well within the buffer. lines_of takes the CR off
        // again when read_jasc reads the file back.
        const int n = std::snprintf(line, sizeof line, "%d %d %d\r\n", levels8[3 * i],
                                    levels8[3 * i + 1], levels8[3 * i + 2]);
        put_bytes(s, reinterpret_cast<const std::uint8_t*>(line), static_cast<std::size_t>(n));
    }
}

} // namespace formats
