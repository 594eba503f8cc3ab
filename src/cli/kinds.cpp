#include "cli/kinds.h"

#include "formats/lmp.h"
#include "formats/pcx.h"

#include <cctype>
#include <cstring>

namespace cli {

namespace {

void read_lmp(formats::in_stream& in, picture::image& im, source& src, const game&) {
    formats::read_lmp(in, im);
    src.kind = "LMP";
}

void read_pcx(formats::in_stream& in, picture::image& im, source& src, const game&) {
    const formats::pcx_header h = formats::read_pcx(in, im);
    const int bits = h.present > 3 ? h.bits_per_pixel : 8;
    const int planes = h.present > 65 ? h.planes : 1;
    src.kind = "PCX (" + std::to_string(bits) + (bits == 1 ? " bit, " : " bits, ") +
               std::to_string(planes) + (planes == 1 ? " plane)" : " planes)");
    if (!formats::is_256_colour(h)) {
        char kind[96];
        formats::describe_kind(h, kind, sizeof kind);
        src.refusal = std::string(kind) + ", not a 256-colour one";
    }
}

bool write_lmp(formats::out_stream& out, const picture::image& im, const game&) {
    return formats::write_lmp(out, im);
}

bool write_pcx(formats::out_stream& out, const picture::image& im, const game& g) {
    return formats::write_pcx(out, im, g.pcx);
}

const kind kinds[] = {
    {"lmp", false, read_lmp, write_lmp, false},
    {"pcx", true, read_pcx, write_pcx, true},
};

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != *b) return false;
    return *a == *b;
}

} // namespace

const kind* kind_named(const char* extension) {
    if (extension[0] == '.') ++extension;
    for (const kind& k : kinds)
        if (same_ignoring_case(extension, k.extension)) return &k;
    return nullptr;
}

const kind* kind_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    return kind_named(name.c_str() + dot + 1);
}

std::string known_extensions() {
    std::string list;
    for (const kind& k : kinds) list += (list.empty() ? "." : ", .") + std::string(k.extension);
    return list;
}

} // namespace cli
