// A member of an archive read as a picture straight from its layout, for the
// tests and fuzz targets that check the directory readers (the program itself
// reads members through the table of formats).
#pragma once
#include "formats/archive.h"
#include "formats/bsp.h"
#include "formats/format.h"
#include "formats/lmp.h"
#include "formats/mdl.h"
#include "formats/spr.h"
#include "formats/wad_pictures.h"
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
    if (m.format == &formats::lmp_format) {
        // Its sizes would come from past its end.
        if (m.size < 8) {
            reason = "a picture lump shorter than its header";
            return false;
        }
        formats::read_lmp(part, im);
        return true;
    }
    if (m.format == &formats::font_format) {
        formats::read_font(part, im);
        return true;
    }
    if (m.format == &formats::miptex_format) return formats::read_miptex(part, im, reason);
    if (m.format && m.format->read) {
        reason = "a picture file, read by its own reader";
        return false;
    }
    if (m.format) {
        reason = "a picture read into an any_image by its own reader";
        return false;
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
    if (m.format == &formats::map_miptex_format || m.format == &formats::miptex_palette_format)
        return formats::read_map_texture(part, m, im, reason);
    if (m.format == &formats::mdl_skin_format) return formats::read_mdl_skin(part, m, im, reason);
    if (m.format == &formats::spr_frame_format) return formats::read_spr_frame(part, im, reason);
    std::string made_up; // the member's note says it
    if (m.format == &formats::wal_format)
        return formats::read_wal_picture(part, im, reason, made_up);
    reason = std::string("not a picture of these readers (") + formats::kind_name(m.kind) + ")";
    return false;
}

} // namespace reference
