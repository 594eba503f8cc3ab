// remip IN.wad -o OUT.wad: the smaller levels of every texture of a WAD2
// made again from its full-size level, for WADs whose levels an older tool
// made by picking pixels. Everything else (the other lumps, their order, the
// directory) is copied byte for byte: only the levels' bytes change, in place.
#include "cli/commands.h"
#include "cli/outputs.h"
#include "cli/wad_parts.h"
#include "formats/archive.h"
#include "formats/miptex.h"
#include "formats/wad.h"

#include <cstring>

namespace cli {

namespace {

constexpr std::size_t entry_size = 32;

std::uint32_t long_of(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

bool is_font(const std::string& name) { return formats::same_name(name, "conchars", true); }
// As wad's OUT: never a picture's name by mistake.
bool is_wad_name(const std::string& extension) {
    return formats::same_name(extension, ".wad", true);
}

// The levels of the texture at lump made again where they are.
void remake(const colour::mip_palette& mp, const options& o, const std::string& name,
            std::uint8_t* lump, std::size_t size) {
    picture::image levels[4], smaller[3];
    std::string reason;
    if (!miptex_levels(lump, size, levels, reason)) return;
    colour::make_mips(mp, levels[0], colour::mip_options_for(name, o.dither), smaller);
    const formats::miptex_header h = formats::parse_miptex(lump);
    for (int l = 0; l < 3; ++l)
        std::memcpy(lump + h.offsets[l + 1], smaller[l].pixels.data(), smaller[l].pixels.size());
}

// The WAD with its textures remade; false, with why, for a file that isn't a WAD2.
bool remip_bytes(const colour::mip_palette& mp, const options& o, std::vector<std::uint8_t>& b,
                 std::string& reason, said& s, const std::string& shown_name) {
    if (b.size() >= 4 && std::memcmp(b.data(), "WAD3", 4) == 0) {
        reason = "a WAD3, whose textures carry palettes of their own: remip takes a WAD2";
        return false;
    }
    if (b.size() < 12 || std::memcmp(b.data(), "WAD2", 4) != 0) {
        reason = "not a WAD2";
        return false;
    }
    const std::uint64_t count = long_of(&b[4]), at = long_of(&b[8]);
    if (at + count * entry_size > b.size()) {
        reason = "its directory is not all inside the file";
        return false;
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint8_t* e = &b[static_cast<std::size_t>(at + k * entry_size)];
        const std::uint64_t offset = long_of(e), size = long_of(e + 4);
        std::string name;
        formats::field_name(e + 16, 16, name);
        if (e[12] != formats::lump_miptex || e[13] != 0 || is_font(name)) continue;
        if (offset + size > b.size()) {
            s.note(shown_name + ":" + name, "outside the file: kept as it is");
            continue;
        }
        remake(mp, o, name, &b[static_cast<std::size_t>(offset)], static_cast<std::size_t>(size));
    }
    return true;
}

} // namespace

int remip(const options& o) {
    const std::string in_name = o.names[0], out = o.out;
    if (out.size() < 4 || !is_wad_name(out.substr(out.size() - 4)))
        return usage_error("remip: " + out + ": OUT must end in .wad (try --help)");
    game g;
    std::string error;
    if (!load_palette(o, g, error)) return usage_error(error);
    colour::mip_palette mp;
    colour::build_mip_palette(mp, g.levels, !g.eight_bit);
    const input in = input_named(in_name.c_str());
    said s;
    std::vector<std::uint8_t> bytes;
    std::string reason;
    const std::string refused = refused_outputs({in}, {out})[0];
    bool ok = false;
    if (!refused.empty())
        s.fail(out, refused);
    else if (!read_whole(in, bytes, reason) || !remip_bytes(mp, o, bytes, reason, s, in.name))
        s.fail(in.name, reason);
    else
        ok = write_file(out, {o.force}, s, "a WAD", [&](formats::out_stream& st) {
            formats::put_bytes(st, bytes.data(), bytes.size());
            return true;
        });
    for (const std::string& line : s.failures) say_failure(line);
    return status_of(ok);
}

} // namespace cli
