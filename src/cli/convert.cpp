// convert IN OUT, and convert -t FMT IN... [-d DIR]: each picture read, fixed
// on the way with --fix, and written in the format its output names.
#include "cli/commands.h"
#include "cli/outputs.h"
#include "cli/steps.h"
#include "cli/wad_parts.h"
#include "formats/png.h"
#include "platform/system.h"

namespace cli {

namespace {

struct plan {
    std::vector<input> inputs;
    std::vector<std::string> outputs;
    std::vector<const formats::format*> written_as; // of each output, each with a writer
    std::vector<std::string> refused;
};

// The outputs of the command line; false with the usage line when a format is unknown.
bool make_plan(const options& o, plan& p, std::string& error) {
    if (o.fix && o.keep_indices) {
        error = "--fix and --keep-indices can't go together: a fix changes the indices";
        return false;
    }
    if (!o.to) {
        p.inputs = inputs_of({o.names[0]});
        p.outputs = {o.names[1]};
        p.written_as = {formats::format_by_name(o.names[1])};
        if (!p.written_as[0] || !p.written_as[0]->write) error = not_a_format(o.names[1]);
        if (p.inputs.size() > 1) error = more_than_one("convert IN OUT", p.inputs.size());
    } else {
        const formats::format* k = formats::format_named(o.to);
        if (!k || !k->write) {
            error = k ? read_only(std::string("-t ") + o.to, *k)
                      : not_a_format(std::string("-t ") + o.to);
            return false;
        }
        p.inputs = inputs_of(o.names, settings_of(o).jobs);
        for (const input& in : p.inputs) p.outputs.push_back(output_of(in, o.dir, *k));
        p.written_as.assign(p.inputs.size(), k);
    }
    if (!error.empty()) return false;
    p.refused = refused_outputs(p.inputs, p.outputs);
    refuse_folder_clashes(p.inputs, p.outputs, p.refused);
    return true;
}

// The palette is needed to fix and to write a PCX or PNG, the template to
// write a PCX; true colour needs the palette too, but a run that may meet it
// goes on without one and fails only the pictures that are.
bool load_game(const options& o, const plan& p, game& g, std::string& error) {
    const formats::format& out = *p.written_as[0];
    // Asked last, as it may look into every input.
    const bool needed =
        o.fix || out.needs_palette ||
        (palette_at_hand(o) && (any_format(p.inputs, &formats::format::may_be_true_colour) ||
                                any_format(p.inputs, &formats::format::own_palette)));
    if (needed && !load_palette(o, g, error)) return false;
    return !out.needs_template || load_template(o, g, error);
}

// How a picture's own palette is taken; one without is in the game's colours already.
own_colours rule_of(const options& o, const formats::format& k) {
    if (!k.own_palette) return own_colours::indices;
    return o.fix ? own_colours::fixed : o.keep_indices ? own_colours::indices : own_colours::kept;
}

bool convert_one(const options& o, const plan& p, const game& g, std::size_t i, said& s) {
    const input& in = p.inputs[i];
    const std::string& out = p.outputs[i];
    if (!p.refused[i].empty()) return s.fail(out, p.refused[i]);
    loaded pic;
    if (!load(in, pic, s) || !convertible(in, pic, s)) return false;
    const picture::image& im = pic.pic.indexed;
    const bool own_png = !o.fix && pic.k->keeps_own_palette_in_png && im.has_palette &&
                         p.written_as[i] == &formats::png_format;
    if (!own_png && !in_game_colours(in, pic, g, rule_of(o, *pic.k), s)) return false;
    std::string reason;
    // A member keeps its archive's folders.
    if (in.member && !make_output_folders(out, o.dir, reason)) return s.fail(out, reason);
    const bool written =
        own_png ? write_file(out, {o.force}, s, "a .png",
                             [&](formats::out_stream& st) {
                                 return formats::write_png(st, im, im.palette, g.transparent);
                             })
                : write_picture(*p.written_as[i], im, g, out, {o.force}, s);
    return written && write_texture_extras(o, in, out, g, s);
}

} // namespace

int convert(const options& o) {
    plan p;
    game g;
    std::string error;
    // A folder as OUT has no extension to tell a format by: the likely wish.
    if (!o.to && platform::system::is_folder(o.names[1])) {
        say_failure(std::string(o.names[1]) +
                    ": is a folder (name a file to write in it, or use -t FMT -d " + o.names[1] +
                    ")");
        return 1;
    }
    if (!make_plan(o, p, error) || !load_game(o, p, g, error)) return usage_error(error);
    if (o.dir && !platform::system::make_folders(o.dir, error)) {
        say_failure(std::string(o.dir) + ": " + error);
        return 1;
    }
    return status_of(run_batch(p.inputs, settings_of(o),
                               [&](std::size_t i, said& s) { return convert_one(o, p, g, i, s); }));
}

} // namespace cli
