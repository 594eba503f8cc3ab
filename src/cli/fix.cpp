// fix PCX... [-o OUT]: each picture's colours replaced by the nearest of the
// game's palette, in place (the old file kept as NAME.bak) or into OUT.
#include "cli/commands.h"
#include "cli/outputs.h"
#include "cli/steps.h"
#include "platform/system.h"

namespace cli {

namespace {

struct plan {
    // Entry i of refused belongs to picture i of inputs; an empty string there lets the picture be
    // worked on.
    std::vector<input> inputs;
    std::vector<std::string> refused;
    // Null when fixing in place, where each picture is written back in the format it was read in.
    const formats::format* out_format = nullptr; // of -o OUT
};

bool fix_one(const options& o, const plan& p, const game& g, std::size_t i, said& s) {
    const input& in = p.inputs[i];
    // With -o the line names OUT, since that is the file that won't be written.
    if (!p.refused[i].empty()) return s.fail(o.out ? o.out : in.name, p.refused[i]);
    loaded pic;
    // Written in place, the file read stays open to be locked at the commit.
    if (!load(in, pic, s, !o.out)) return false;
    if (!o.out && in.archive)
        return s.fail(in.name, "inside an archive, which lumpix never writes into (give -o OUT)");
    // A format with no extension is named by its description instead.
    if (!pic.k->own_palette)
        return s.fail(in.name, std::string(pic.k->extensions[0] ? "a ." : "") +
                                   (pic.k->extensions[0] ? pic.k->extensions[0] : pic.k->what) +
                                   " has no palette of its own to fix (use convert --fix)");
    // Only the picture in memory changes here, so a failure leaves the file on disk as it was.
    if (!convertible(in, pic, s) || !in_game_colours(in, pic, g, own_colours::fixed, s))
        return false;
    if (o.out) return write_picture(*p.out_format, pic.pic.indexed, g, o.out, {o.force}, s);
    const std::string backup = in.name + ".bak";
    // The rules hold pointers into backup and pic and the descriptor of the file read, so both
    // must live until write_picture returns.
    const write_rules rules{true, o.no_backup ? nullptr : backup.c_str(), o.force, &pic.id,
                            pic.file.fd()};
    return write_picture(*pic.k, pic.pic.indexed, g, in.name, rules, s);
}

} // namespace

int fix(const options& o) {
    plan p;
    game g;
    std::string error;
    p.inputs = inputs_of(o.names, settings_of(o).jobs);
    // Counted after patterns are expanded, as a single name may stand for several pictures and OUT
    // can hold one.
    if (o.out && p.inputs.size() > 1)
        return usage_error(more_than_one("fix -o OUT", p.inputs.size()));
    if (o.out && platform::system::is_folder(o.out)) {
        say_failure(std::string(o.out) + ": is a folder (name a file to write in it)");
        return 1;
    }
    if (o.out) {
        p.out_format = formats::format_by_name(o.out);
        if (!p.out_format || !p.out_format->write) return usage_error(not_a_format(o.out));
        p.refused = refused_outputs(p.inputs, {o.out});
    } else {
        // In place the inputs are also the outputs, so they are all this check needs.
        p.refused = refused_repeats(p.inputs);
    }
    // Both are loaded before the batch starts, because its threads then read g without a lock.
    if (!load_palette(o, g, error) || !load_template(o, g, error)) return usage_error(error);
    return status_of(run_batch(p.inputs, settings_of(o),
                               [&](std::size_t i, said& s) { return fix_one(o, p, g, i, s); }));
}

} // namespace cli
