// A member of an archive read as a picture straight from its layout, for the
// tests and fuzz targets that check the directory readers (the program itself
// reads members through the command line's table of kinds).
#pragma once
#include "formats/archive.h"
#include "formats/bsp.h"
#include "formats/lmp.h"
#include "formats/mdl.h"
#include "formats/spr.h"
#include "formats/wad.h"
#include "formats/wal.h"
#include "picture/rgba.h"

#include <string>

namespace reference {

// A picture lump, the font or a texture read whole into im, by the same rules
// as a loose picture file; false with the reason for a member that is not one
// of those or can't be read (a picture lump of fewer bytes than its sizes).
inline bool read_member_picture(const formats::in_stream& whole, const formats::member& m,
                                ::picture::image& im, std::string& reason) {
    if (!m.problem.empty()) {
        reason = m.problem;
        return false;
    }
    formats::in_stream part;
    formats::open_member(part, whole, m);
    switch (m.layout) {
    case formats::member_layout::lmp:
        // Its sizes would come from past its end.
        if (m.size < 8) {
            reason = "a picture lump shorter than its header";
            return false;
        }
        formats::read_lmp(part, im);
        return true;
    case formats::member_layout::font:
        formats::read_font(part, im);
        return true;
    case formats::member_layout::miptex:
        return formats::read_miptex(part, im, reason);
    case formats::member_layout::pcx:
    case formats::member_layout::png:
        reason = "a picture file, read by its own reader";
        return false;
    case formats::member_layout::map_miptex:
    case formats::member_layout::miptex_palette:
    case formats::member_layout::mdl_skin:
    case formats::member_layout::spr_frame:
    case formats::member_layout::wal:
        reason = "a picture read into an any_image by its own reader";
        return false;
    case formats::member_layout::none:
        break;
    }
    reason = std::string("not a picture (") + formats::kind_name(m.kind) + ")";
    return false;
}

// A texture of a map or a WAD3, a model's skin, a sprite's frame or a .wal
// read into im by its layout's reader; false with the reason for a member of
// any other layout or one that can't be read.
inline bool read_member_any(const formats::in_stream& whole, const formats::member& m,
                            ::picture::any_image& im, std::string& reason) {
    if (!m.problem.empty()) {
        reason = m.problem;
        return false;
    }
    formats::in_stream part;
    formats::open_member(part, whole, m);
    switch (m.layout) {
    case formats::member_layout::map_miptex:
    case formats::member_layout::miptex_palette:
        return formats::read_map_texture(part, m, im, reason);
    case formats::member_layout::mdl_skin:
        return formats::read_mdl_skin(part, m, im, reason);
    case formats::member_layout::spr_frame:
        return formats::read_spr_frame(part, im, reason);
    case formats::member_layout::wal:
        return formats::read_wal_picture(part, im, reason);
    default:
        break;
    }
    reason = std::string("not a picture of these readers (") + formats::kind_name(m.kind) + ")";
    return false;
}

} // namespace reference
