// convert's extras for a texture taken out of a WAD: its smaller levels and
// its Full Bright mask as pictures beside its full size, the files wad takes
// back as the texture's companions, so that taking a WAD apart and building
// it again gives it back.
#include "cli/outputs.h"
#include "cli/wad_parts.h"
#include "formats/format.h"
#include "formats/png.h"

#include <cstring>

namespace cli {

namespace {

// The mask: the Full Bright pixels in their colours, the rest transparent black.
bool mask_of(const picture::image& level0, picture::image& mask) {
    mask = level0;
    bool any = false;
    for (std::uint8_t& v : mask.pixels) {
        const bool bright = v >= 224 && v <= 254;
        any = any || bright;
        if (!bright) v = 255;
    }
    return any;
}

} // namespace

bool write_texture_extras(const options& o, const input& in, const std::string& out, const game& g,
                          said& s) {
    if (!(o.mips || o.masks) || !in.member || in.member->format != &formats::miptex_format)
        return true;
    std::vector<std::uint8_t> bytes;
    std::string reason;
    picture::image levels[4];
    if (!read_whole(in, bytes, reason) ||
        !miptex_levels(bytes.data(), bytes.size(), levels, reason))
        return s.fail(in.name, reason + ": its smaller levels not written");
    const formats::format* k = formats::format_by_name(out);
    const std::string base = out.substr(0, out.rfind('.'));
    for (int l = 1; l <= 3 && o.mips; ++l)
        if (!write_picture(*k, levels[l], g,
                           base + ".mip" + std::to_string(l) + "." + k->extensions[0], {o.force},
                           s))
            return false;
    picture::image mask;
    if (!o.masks || !mask_of(levels[0], mask)) return true;
    std::uint8_t palette[768];
    std::memcpy(palette, g.pcx.palette, sizeof palette);
    std::memset(palette + 765, 0, 3);
    return write_file(base + "_glow.png", {o.force}, s, "a .png", [&](formats::out_stream& st) {
        return formats::write_png(st, mask, palette, true);
    });
}

} // namespace cli
