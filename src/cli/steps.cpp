#include "cli/steps.h"

namespace cli {

bool load(const input& in, const game& g, loaded& p, said& s) {
    std::string reason;
    p.k = picture_kind(in, reason);
    if (!p.k) return s.fail(in.name, reason);
    formats::in_stream stream;
    if (!open_input(in, stream, reason)) return s.fail(in.name, reason);
    p.k->read(stream, p.im, p.src, g);
    p.id = stream.file.id;
    formats::close(stream);
    return true;
}

namespace {

bool usable(const input& in, const loaded& p, said& s, const char* done, const char* doing) {
    if (!p.src.refusal.empty()) return s.fail(in.name, p.src.refusal + ": not " + done);
    if (picture::kept(p.im)) return true;
    const std::string limit = std::to_string(picture::max_side);
    return s.fail(in.name, "a picture of " + std::to_string(p.im.width) + " x " +
                               std::to_string(p.im.height) + " is too large to " + doing +
                               " (the limit is " + limit + " x " + limit + ")");
}

} // namespace

bool convertible(const input& in, const loaded& p, said& s) {
    return usable(in, p, s, "converted", "convert");
}

bool showable(const input& in, const loaded& p, said& s) {
    return usable(in, p, s, "shown", "show");
}

void fix_colours(picture::image& im, const game& g) {
    std::uint8_t loaded[768], remap[256];
    loaded_palette(g, im, loaded);
    colour::build_remap(loaded, g.levels, g.limit, compare_of(g), remap);
    colour::remap_pixels(remap, im.pixels.data(), im.pixels.size());
}

} // namespace cli
