// Telling a palette by its content, whatever its name: a file that holds none
// is said for what it is, so that a wrong -p is never a run of wrong colours.
#include "formats/palette.h"
#include "formats/pcx.h"
#include "formats/png.h"

#include <cstring>
#include <vector>

namespace formats {

namespace {

// More than any text palette of 256 colours; a larger file is none of those.
constexpr std::size_t text_limit = 1 << 20;

// Setting bit 0x20 turns capitals into small letters and leaves the dot as it is, so .ACT matches
// too.
bool named_act(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c | 0x20);
    return end == ".act";
}

bool begins(const std::vector<std::uint8_t>& b, const char* with) {
    const std::size_t n = std::strlen(with);
    return b.size() >= n && std::memcmp(b.data(), with, n) == 0;
}

// Each byte is widened to unsigned before its shift, so a top byte of 128 or more never reaches a
// sign bit.
std::uint32_t little_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Bytes from 128 up pass, so accented letters in a colour's name don't stop a file from being
// text.
bool is_text(const std::vector<std::uint8_t>& b) {
    for (std::uint8_t c : b)
        if (c < 32 && c != '\n' && c != '\r' && c != '\t') return false;
    return !b.empty();
}

// The end of an Adobe table of 772 bytes: how many colours (1-256, big-endian)
// and the transparent one (none: 0xFFFF).
bool act_count(const std::vector<std::uint8_t>& b, int& colours) {
    // Bytes 1 and 0 make 256. colours is set only when both numbers are in range, so a failed test
    // leaves the caller's value alone.
    const int count = b[768] << 8 | b[769];
    const int transparent = b[770] << 8 | b[771];
    if (count < 1 || count > 256 || (transparent != 0xFFFF && transparent >= 256)) return false;
    colours = count;
    return true;
}

void from_png(in_stream& s, any_palette& out) {
    png_header h;
    png_failure failure;
    out.form = palette_form::png;
    if (!read_png_palette(s, out.levels, out.colours, h, failure))
        out.refusal = std::string(failure.reason) + ": no palette read";
    else if (h.colour_type != 3)
        out.refusal = "a true-colour PNG, not an indexed one, so no palette";
    else if (out.colours == 0)
        out.refusal = "an indexed PNG without a palette";
}

void from_pcx(in_stream& s, const std::vector<std::uint8_t>& b, any_palette& out) {
    out.form = palette_form::pcx;
    // The caller has made sure of 128 bytes, so the whole header is there to parse.
    const pcx_header h = parse_pcx_header(b.data(), b.size() < 128 ? b.size() : 128);
    if (!is_256_colour(h)) {
        char kind[96];
        describe_kind(h, kind, sizeof kind);
        out.refusal = std::string(kind) + ", not a 256-colour one, so no palette of 256";
        return;
    }
    // The mark and the 768 levels are the last 769 bytes: one seek serves both reads, mark first.
    seek_from_end(s, static_cast<std::int64_t>(palette_size) + 1);
    const std::uint8_t mark = read_byte(s);
    // Header, mark and colours take 897 bytes; in a shorter file the mark would be looked for
    // inside the header.
    if (s.size < 128 + static_cast<std::int64_t>(palette_size) + 1 || mark != 12 ||
        read_bytes(s, out.levels, palette_size) != palette_size) {
        out.refusal = "a 256-colour PCX without a palette at its end";
        return;
    }
    out.colours = 256;
}

// What a file is when it is no palette at all.
std::string what_else(const std::vector<std::uint8_t>& b, std::int64_t size,
                      const std::string& name) {
    // The exact signatures are tried first, then the size of a picture lump, then plain text, and
    // the bare byte count is left for the rest.
    if (size == 0) return "an empty file, not a palette";
    if (begins(b, "PACK"))
        return "a PAK archive, not a palette (name its palette: " + name + ":gfx/palette.lmp)";
    if (begins(b, "WAD2"))
        return "a WAD archive, not a palette (name its palette: " + name + ":palette)";
    if (b.size() >= 8) {
        // A lump is told by its sides agreeing with the file's whole size: 320 x 200 must be 8 +
        // 64000 = 64008 bytes.
        const std::uint64_t w = little_endian(b.data()), h = little_endian(b.data() + 4);
        if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF &&
            8 + w * h == static_cast<std::uint64_t>(size))
            return "a picture lump of " + std::to_string(w) + " x " + std::to_string(h) +
                   ", not a palette";
    }
    if (is_text(b))
        return "text, not a palette (a GIMP palette starts 'GIMP Palette', a JASC one 'JASC-PAL')";
    return std::to_string(size) +
           " bytes of no palette's form (a raw palette is 768 bytes; or give a 256-colour PCX, "
           "an indexed PNG, a .gpl, a JASC-PAL or an .act)";
}

void from_raw(const std::vector<std::uint8_t>& b, int levels, any_palette& out) {
    out.form = palette_form::raw;
    std::memcpy(out.levels, b.data(), palette_size);
    out.colours = 256;
    // A told width wins over the guess: with levels 8, a dark palette with no level above 63 stays
    // 8-bit, where 0 would take it for 6-bit.
    out.eight_bit = levels ? levels == 8 : has_8bit_levels(out.levels);
    if (levels == 6 && has_8bit_levels(out.levels))
        out.refusal = "levels above 63, not the 6-bit ones --levels 6 says";
}

} // namespace

void read_any_palette(in_stream& s, const std::string& name, int levels, any_palette& out) {
    out = {};
    const std::int64_t limit = static_cast<std::int64_t>(text_limit);
    // At most 1 MiB is held in memory; size below keeps the stream's full length, so a partly read
    // file can be told from a whole one.
    std::vector<std::uint8_t> b(static_cast<std::size_t>(s.size < limit ? s.size : limit));
    seek(s, 0);
    b.resize(read_bytes(s, b.data(), b.size()));
    const std::int64_t size = s.size;
    if (b.size() >= 8 && begins(b, "\x89PNG\r\n\x1a\n")) return from_png(s, out);
    if (size == 768 && !named_act(name)) return from_raw(b, levels, out);
    // Here 768 bytes can only be a file named .act, the others having returned above. It has no
    // count, so it is given 256 colours; one of 772 bytes got its count from act_count.
    if (size == 768 || (size == 772 && act_count(b, out.colours))) {
        out.form = palette_form::act;
        std::memcpy(out.levels, b.data(), palette_size);
        if (size == 768) out.colours = 256;
        // With a count of 16, the levels from byte 48 on become black, whatever the file has
        // there.
        std::memset(out.levels + 3 * out.colours, 0,
                    palette_size - 3 * static_cast<std::size_t>(out.colours));
        return;
    }
    const std::string text(b.begin(), b.end());
    // A text longer than the limit was read only in part, so it is not parsed and ends in a
    // refusal from what_else.
    if (begins(b, "JASC-PAL") && b.size() == static_cast<std::size_t>(size)) {
        read_jasc(text, out);
        return;
    }
    if (begins(b, "GIMP Palette") && b.size() == static_cast<std::size_t>(size)) {
        read_gpl(text, out);
        return;
    }
    // Three small header bytes are a weak sign of a PCX, so they are tried after the longer
    // signatures and the exact sizes.
    if (b.size() >= 128 && b[0] == 10 && b[1] <= 5 && b[2] == 1) return from_pcx(s, b, out);
    out.refusal = what_else(b, size, name);
}

} // namespace formats
