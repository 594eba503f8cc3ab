#include "cli/view_pictures.h"

#include "cli/batch.h"
#include "cli/commands.h"
#include "colour/mip.h"
#include "formats/miptex.h"
#include "formats/wal.h"
#include "picture/font.h"
#include "platform/system.h"

#include <algorithm>

namespace cli::viewing {

namespace {

// Whether the file's first bytes are an archive's (a PAK, a WAD, a map...),
// whatever its directory holds.
bool is_archive_file(const std::string& name) {
    formats::in_stream s;
    if (!formats::open(s, name.c_str())) return false;
    const formats::recognition r = recognise_file(s, name);
    formats::close(s);
    return r.format && !r.format->read;
}

// A file or a member that is no picture but an archive lumpix reads (a WAD,
// a map, a model; pak0.pak:maps/e1m1.bsp as much as e1m1.bsp): its pictures
// are what the user wants to look through. A file that is one, however
// damaged or empty, is too: what its pattern finds says why none are there.
bool is_archive_alone(const std::string& name) {
    if (formats::picture_by_name(name)) return false;
    if (name.find(':') == std::string::npos && is_archive_file(name)) return true;
    archive_file a;
    std::string why;
    return archive_named(name, a, why) && a.directory.problem.empty() &&
           !a.directory.members.empty();
}

bool starts_with(const std::string& s, const char* prefix, bool any_case) {
    for (std::size_t k = 0; prefix[k]; ++k) {
        if (k >= s.size()) return false;
        const char a = s[k], b = prefix[k];
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (any_case ? lower(a) != lower(b) : a != b) return false;
    }
    return true;
}

// That level of the texture in place of the one read, its palette (a WAD3's) kept.
bool read_level(const input& in, loaded& p, int level, said& s) {
    formats::in_stream st;
    std::string reason;
    if (!open_input(in, st, reason)) return s.fail(in.name, reason);
    picture::any_image lv;
    const bool ok = p.k == &formats::wal_format ? formats::read_wal_level(st, level, lv, reason)
                                                : formats::read_miptex_level(st, level, lv, reason);
    formats::close(st);
    if (!ok) return s.fail(in.name, reason);
    picture::image& im = p.pic.indexed;
    im.width = lv.indexed.width;
    im.height = lv.indexed.height;
    im.pixels = std::move(lv.indexed.pixels);
    return true;
}

} // namespace

std::vector<input> pictures_named(const std::vector<const char*>& arguments) {
    std::vector<std::string> names;
    for (const char* a : arguments) {
        if (platform::system::is_folder(a))
            folder_pictures(a, names);
        else if (is_archive_alone(a))
            names.push_back(std::string(a) + ":**");
        else
            names.emplace_back(a);
    }
    std::vector<const char*> expanded;
    for (const std::string& n : names) expanded.push_back(n.c_str());
    std::vector<input> found = inputs_of(expanded);
    // An archive named alone is said by the name the user gave, not the
    // pattern it was looked through with.
    for (input& in : found) {
        if (in.problem.empty() || !in.name.ends_with(":**")) continue;
        const std::string alone = in.name.substr(0, in.name.size() - 3);
        if (std::find(arguments.begin(), arguments.end(), alone) == arguments.end()) continue;
        in.name = alone;
        if (in.problem == no_member_matches) in.problem = "it holds no picture";
    }
    return found;
}

std::string base_name(const input& in) {
    std::string name = name_of(in);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && formats::format_by_name(name))
        name = name.substr(0, dot);
    return name;
}

bool is_texture(const formats::format* k) {
    return k == &formats::miptex_format || k == &formats::map_miptex_format ||
           k == &formats::miptex_palette_format || k == &formats::wal_format;
}

std::string kind_of(const input& in, const formats::format* k) {
    const std::string name = base_name(in);
    if (colour::is_fence(name)) return "fence";
    if (starts_with(name, "sky", true)) return "sky";
    // A file a liquid was written to starts with '#', as convert names it.
    if (starts_with(name, "*", false) || starts_with(name, "#", false)) return "liquid";
    if (starts_with(name, "+", false)) return "animation frame";
    if (is_texture(k)) return "texture";
    if (k == &formats::mdl_skin_format) return "skin";
    if (k == &formats::spr_frame_format) return "frame";
    return "picture";
}

bool read_shown(const input& in, const game& g, own_colours rule, shown_picture& out, int level,
                bool quietly) {
    loaded p;
    said s;
    const picture::image& im = p.pic.indexed;
    bool ok = load(in, p, s) && showable(in, p, s) && (level == 0 || read_level(in, p, level, s)) &&
              in_game_colours(in, p, g, rule, s);
    if (ok && im.pixels.empty())
        ok = s.fail(in.name, "a picture of " + std::to_string(im.width) + " x " +
                                 std::to_string(im.height) + " has no pixels to show");
    // A note goes before the picture, which then shows all the same.
    // Quietly, the notes of a picture read before aren't said again; a failure is.
    if (!ok || !quietly)
        for (const std::string& line : s.failures) say_failure(line);
    if (!ok) return false;
    out.k = p.k;
    out.kind = kind_of(in, p.k);
    out.im = std::move(p.pic.indexed);
    return true;
}

std::string status_text(const input& in, std::size_t n, std::size_t m, const picture::image& im,
                        const std::string& kind, const std::string& more) {
    // The mode before the counts: an 80-column terminal cuts the line's end.
    return picture::glyph_text(in.name) + "  " + std::to_string(n) + "/" + std::to_string(m) +
           "  " + std::to_string(picture::kept_width(im)) + " x " +
           std::to_string(picture::kept_height(im)) + "  " + kind + "  " +
           (more.empty() ? "" : more + "  ") + marks_text(im);
}

status_pixels status_drawn(const std::string& text) {
    // Light grey on black, the font's pixels at 1x: the window scales it.
    constexpr std::uint8_t ink = 1, light = 220;
    status_pixels out;
    out.width = picture::text_width(text.size()) + 2;
    out.height = picture::glyph_height + 2;
    std::vector<std::uint8_t> rows(
        static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    picture::draw_text(rows.data(), out.width, out.height, 1, 1, text, ink);
    out.rgb.resize(rows.size() * 3);
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t c = 0; c < 3; ++c) out.rgb[3 * k + c] = rows[k] ? light : 0;
    return out;
}

} // namespace cli::viewing
