// palette IN OUT: a palette from any form it comes in to any other; and
// init [DIR]: what the menu needs, quakepal.pal and header.dat, made from
// the palette found or given.
#include "formats/palette.h"
#include "cli/commands.h"
#include "cli/game.h"
#include "cli/outputs.h"
#include "platform/system.h"

#include <cstring>
#include <functional>

namespace cli {

namespace {

using formats::palette_output;

struct form_name {
    const char* name;      // for -t
    const char* extension; // what OUT's name says; null: only by -t
    palette_output form;
};

// raw6 must stay first, as init takes forms[0]. The extension pal leads to raw6, which leaves jasc
// to -t.
const form_name forms[] = {
    {"raw6", "pal", palette_output::raw6}, {"raw8", "lmp", palette_output::raw8},
    {"gpl", "gpl", palette_output::gpl},   {"jasc", nullptr, palette_output::jasc},
    {"act", "act", palette_output::act},   {"png", "png", palette_output::png},
};

bool same_ignoring_case(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    // Setting bit 0x20 folds ASCII capitals onto small letters, so "PNG" equals "png". It also
    // pairs a few signs, such as '@' and '`', but no name in forms has one.
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// With -t the name of OUT is not consulted, so an unknown form gives null even for "x.png".
const form_name* form_of(const options& o, const std::string& out) {
    for (const form_name& f : forms) {
        if (o.to && same_ignoring_case(o.to, f.name)) return &f;
        const std::size_t dot = out.rfind('.');
        // A dot counts only in the last part of the path: "v1.pal/out" has a '/' after its dot and
        // so no extension.
        if (!o.to && f.extension && dot != std::string::npos && out.find('/', dot) == out.npos &&
            same_ignoring_case(out.substr(dot + 1), f.extension))
            return &f;
    }
    return nullptr;
}

std::string file_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes target whole through the file layer, or not at all; one that
// exists is a failure unless replacing was asked for.
bool write_file(const std::string& target, bool force,
                const std::function<bool(formats::out_stream&)>& put) {
    said s;
    // The qualifier is needed, since this function hides the outer one of the same name. {force}
    // sets may_replace and leaves the other rules at their defaults, so no backup is made.
    const bool ok = cli::write_file(target, {force}, s, "a palette", put);
    for (const std::string& line : s.failures) say_failure(line);
    return ok;
}

bool write_palette(const std::string& target, const form_name& f, const char* from,
                   const formats::any_palette& p, bool force) {
    // A warning, not a refusal: the palette is still written. By the shift, 130 becomes 32, just
    // as 128 does.
    if (f.form == palette_output::raw6 && p.eight_bit && formats::narrowing_loses(p.levels))
        say_failure(std::string(from) + ": 8-bit levels, not all multiples of 4: narrowed to " +
                    "6-bit ones (shifted right by two) in " + target);
    const std::string name = file_part(target);
    return write_file(target, force, [&](formats::out_stream& s) {
        return formats::write_any_palette(s, f.form, p.levels, p.eight_bit, name);
    });
}

} // namespace

int palette(const options& o) {
    // Relies on check_names having required exactly two names.
    const std::string out = o.names[1];
    const form_name* f = form_of(o, out);
    if (!f)
        return usage_error((o.to ? std::string("-t ") + o.to : out) +
                           ": not a palette form lumpix writes (.pal, .lmp, .gpl, .act, .png; "
                           "-t raw6, raw8, gpl, jasc, act, png)");
    formats::any_palette p;
    std::string error;
    if (!read_palette_named(o.names[0], o.levels, p, error)) return usage_error(error);
    // Archives are only ever read, and a palette is never written over itself.
    const std::string refused = refused_outputs({input_named(o.names[0])}, {out})[0];
    // Asked before anything is written, and -f doesn't lift it.
    if (!refused.empty()) {
        say_failure(out + ": " + refused);
        return status_of(false);
    }
    return status_of(write_palette(out, *f, o.names[0], p, o.force));
}

int init(const options& o) {
    const char* from = palette_name(o);
    if (!from) return usage_error(std::string("no palette: ") + give_palette);
    formats::any_palette p;
    std::string error;
    if (!read_palette_named(from, o.levels, p, error)) return usage_error(error);
    std::string dir = o.names.empty() ? "" : o.names[0];
    if (!dir.empty() && !platform::system::make_folders(dir.c_str(), error)) {
        say_failure(dir + ": " + error);
        return 1;
    }
    // An empty dir stays empty, for the current folder; a slash added to it would name the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const form_name raw6 = forms[0];
    bool ok = write_palette(dir + "quakepal.pal", raw6, from, p, o.force);
    std::uint8_t header[128];
    built_in_header(header);
    // The write stands before "&& ok" so that header.dat is attempted even when the palette
    // failed; either failure makes the status one of failure.
    ok = write_file(dir + "header.dat", o.force,
                    [&](formats::out_stream& s) {
                        formats::put_bytes(s, header, sizeof header);
                        return true;
                    }) &&
         ok;
    return status_of(ok);
}

} // namespace cli
