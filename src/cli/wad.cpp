// wad OUT.wad INPUT...: pictures and folders of them made into one WAD2,
// each a lump named by its file, the same bytes whatever the order given.
#include "cli/commands.h"
#include "cli/outputs.h"
#include "cli/wad_parts.h"
#include "formats/archive.h"
#include "formats/format.h"
#include "platform/folders.h"
#include "platform/system.h"

#include <map>
#include <string_view>

namespace cli {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The name in ASCII lower case, as the game compares lump names: the key
// that finds a name spelt in either case.
std::string folded(std::string_view s) {
    std::string f(s);
    for (char& c : f) c = lower(c);
    return f;
}

bool ends_folded(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && formats::same_name(s.substr(s.size() - end.size()), end, true);
}

// The name without a picture's extension; folders kept.
std::string without_extension(const std::string& name) {
    if (!formats::picture_by_name(name)) return name;
    return name.substr(0, name.rfind('.'));
}

// A file's name as its companions are told by: "./tex//brick" is tex/brick,
// so that a mask given as tex/brick_glow.png still goes with it.
std::string key_of(const std::string& name) {
    std::string key, part;
    const std::string base = without_extension(name);
    if (!base.empty() && base[0] == '/') key = "/";
    for (std::size_t at = 0; at <= base.size(); ++at) {
        if (at < base.size() && base[at] != '/') {
            part += base[at];
            continue;
        }
        if (!part.empty() && part != ".") key += (key.empty() || key == "/" ? "" : "/") + part;
        part.clear();
    }
    return key;
}

// The lump's name: the file's (or member's) without its extension and folders.
std::string stored_name(const input& in, bool star_prefix) {
    std::string n = without_extension(in.member ? in.member->name : in.name);
    n = n.substr(n.rfind('/') + 1);
    // '*' is awkward in a shell and impossible on some file systems.
    if (!n.empty() && n[0] == '#') n[0] = '*';
    if (star_prefix && n.size() > 5 && n.compare(0, 5, "star_") == 0) n = "*" + n.substr(5);
    return n;
}

// What a companion of a texture is: a mask, or a hand-made level (1-3).
enum class part { none, mask, level1, level2, level3 };

// The companion a file is by its name, and the texture it belongs to (its name, folders kept).
part part_of(const std::string& key, std::string& owner) {
    for (const char* end : {"_glow", "_luma", "_fbr"})
        if (ends_folded(key, end)) {
            owner = key.substr(0, key.size() - std::string_view(end).size());
            return part::mask;
        }
    for (int l = 1; l <= 3; ++l)
        if (ends_folded(key, ".mip" + std::to_string(l))) {
            owner = key.substr(0, key.size() - 5);
            return static_cast<part>(static_cast<int>(part::mask) + l);
        }
    return part::none;
}

struct plan {
    std::vector<std::string> arguments; // folders opened into their pictures
    std::vector<input> inputs;
    std::vector<lump_job> jobs;
    std::vector<std::string> failures;
};

// Each folder named becomes its pictures, by name, so the run never
// depends on the order a file system lists them in.
void open_folders(const options& o, plan& p) {
    for (std::size_t k = 1; k < o.names.size(); ++k) {
        const std::string name = o.names[k];
        if (!platform::system::is_folder(name.c_str())) {
            p.arguments.push_back(name);
            continue;
        }
        std::vector<std::string> files;
        std::string reason;
        if (!platform::folders::files_in(name, o.recursive, files, reason)) {
            p.failures.push_back(reason);
            continue;
        }
        std::size_t pictures = 0;
        for (const std::string& f : files)
            if (formats::picture_by_name(f)) p.arguments.push_back(f), ++pictures;
        if (pictures == 0)
            p.failures.push_back(name + ": a folder with no pictures in it" +
                                 (o.recursive ? "" : " (-r takes the folders below it)"));
    }
}

// The inputs into lumps, each texture with the files beside it that go with it.
void make_jobs(const options& o, plan& p) {
    std::vector<const char*> args;
    for (const std::string& a : p.arguments) args.push_back(a.c_str());
    p.inputs = inputs_of(args, settings_of(o).jobs);
    std::map<std::string, std::size_t> keys; // a file's name without extension: its input
    for (std::size_t k = 0; k < p.inputs.size(); ++k)
        if (!p.inputs[k].archive) keys.emplace(key_of(p.inputs[k].name), k);
    std::vector<part> parts(p.inputs.size(), part::none);
    constexpr std::size_t no_owner = static_cast<std::size_t>(-1);
    std::vector<std::size_t> owners(p.inputs.size(), no_owner);
    for (std::size_t k = 0; k < p.inputs.size() && !o.pictures; ++k) {
        std::string owner;
        if (p.inputs[k].archive) continue;
        const part what = part_of(key_of(p.inputs[k].name), owner);
        const auto found = keys.find(owner);
        if (what == part::none) continue;
        if (found == keys.end() && what == part::mask) continue; // a texture of that name
        if (found == keys.end()) {
            p.failures.push_back(p.inputs[k].name + ": a smaller level of " + owner +
                                 ", which isn't in this run");
            parts[k] = what;
            continue;
        }
        parts[k] = what;
        owners[k] = found->second;
    }
    std::map<std::size_t, std::size_t> job_of; // input: its job
    for (std::size_t k = 0; k < p.inputs.size(); ++k)
        if (parts[k] == part::none) {
            job_of[k] = p.jobs.size();
            p.jobs.push_back({p.inputs[k], stored_name(p.inputs[k], o.star_prefix), nullptr, {}});
        }
    for (std::size_t k = 0; k < p.inputs.size(); ++k) {
        const auto job = job_of.find(owners[k]);
        if (parts[k] == part::none || job == job_of.end() || parts[owners[k]] != part::none)
            continue;
        lump_job& j = p.jobs[job->second];
        const input** slot =
            parts[k] == part::mask ? &j.mask : &j.levels[static_cast<int>(parts[k]) - 2];
        if (*slot)
            p.failures.push_back(p.inputs[k].name + ": a second " +
                                 (parts[k] == part::mask ? "mask" : "level") + " for " + j.in.name +
                                 ", beside " + (*slot)->name);
        else
            *slot = &p.inputs[k];
    }
}

// Animations the game plays frame after frame stop at a missing one.
std::vector<std::string> animation_gaps(const std::vector<formats::wad_lump>& lumps) {
    struct frames {
        std::string shown;
        bool have[2][10] = {};
    };
    std::map<std::string, frames> sets;
    for (const formats::wad_lump& l : lumps) {
        if (l.name.size() < 3 || l.name[0] != '+') continue;
        const char c = lower(l.name[1]);
        const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'j';
        if (!digit && !letter) continue;
        frames& f = sets[folded(l.name.substr(2))];
        if (f.shown.empty()) f.shown = l.name.substr(2);
        f.have[letter][digit ? c - '0' : c - 'a'] = true;
    }
    std::vector<std::string> lines;
    for (const auto& [key, f] : sets)
        for (int letter = 0; letter < 2; ++letter) {
            int last = -1;
            for (int k = 0; k < 10; ++k)
                if (f.have[letter][k]) last = k;
            std::string missing;
            for (int k = 0; k < last; ++k)
                if (!f.have[letter][k])
                    missing += (missing.empty() ? "+" : ", +") +
                               std::string(1, static_cast<char>((letter ? 'a' : '0') + k)) +
                               f.shown;
            if (!missing.empty())
                lines.push_back("+" + std::string(1, letter ? 'a' : '0') + f.shown +
                                ": an animation without " + missing +
                                " (the game stops at a missing frame)");
        }
    return lines;
}

bool load_run(const options& o, wad_run& r, std::string& error) {
    r.o = &o;
    if (!load_palette(o, r.g, error) || !load_palette(o, r.steady, error)) return false;
    // Matched texture pixels keep off the Full Brights unless told, and no
    // opaque pixel is ever matched to the hole.
    r.g.limit = r.steady.limit = o.pictures || o.fullbrights ? 255 : 224;
    r.g.dither = o.dither;
    r.steady.dither = false;
    r.g.transparent = r.steady.transparent = false;
    colour::build_mip_palette(r.mp, r.g.levels, !r.g.eight_bit);
    return true;
}

bool write_out(const options& o, const wad_run& r, std::vector<formats::wad_lump>& lumps) {
    if (o.palette_lump)
        lumps.push_back(
            {"palette", formats::lump_palette, formats::palette_lump(r.g.levels, !r.g.eight_bit)});
    std::vector<std::string> names, lines;
    for (const formats::wad_lump& l : lumps) names.push_back(l.name);
    lines = formats::lump_name_problems(names);
    for (const std::string& gap : animation_gaps(lumps)) lines.push_back(gap);
    for (const std::string& line : lines) say_failure(line);
    if (!lines.empty()) return false;
    said s;
    const bool ok = write_file(o.names[0], {o.force}, s, "a WAD", [&](formats::out_stream& out) {
        return formats::write_wad(out, lumps);
    });
    for (const std::string& line : s.failures) say_failure(line);
    return ok;
}

} // namespace

int wad(const options& o) {
    const std::string out = o.names[0];
    // A forgotten OUT would otherwise make the first picture the WAD.
    if (!ends_folded(out, ".wad"))
        return usage_error("wad: " + out + ": OUT must end in .wad (try --help)");
    plan p;
    open_folders(o, p);
    make_jobs(o, p);
    wad_run r;
    std::string error;
    if (!load_run(o, r, error)) return usage_error(error);
    if (!p.inputs.empty()) {
        const std::string refused = refused_outputs(p.inputs, {out})[0];
        if (!refused.empty()) p.failures.push_back(out + ": " + refused);
    }
    for (const std::string& line : p.failures) say_failure(line);
    std::vector<input> pictures;
    for (const lump_job& j : p.jobs) pictures.push_back(j.in);
    std::vector<formats::wad_lump> lumps(p.jobs.size());
    const bool made = run_batch(pictures, settings_of(o), [&](std::size_t i, said& s) {
        return make_lump(r, p.jobs[i], lumps[i], s);
    });
    if (!made || !p.failures.empty()) return status_of(false);
    return status_of(write_out(o, r, lumps));
}

} // namespace cli
