#include "cli/outputs.h"

#include "platform/files.h"
#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

namespace cli {

std::string output_beside(const std::string& input, const char* dir, const formats::format& f) {
    const std::size_t slash = input.rfind('/');
    const std::string file = slash == std::string::npos ? input : input.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::string folder = dir ? dir : slash == std::string::npos ? "" : input.substr(0, slash + 1);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + base + "." + f.extensions[0];
}

std::string output_of(const input& in, const char* dir, const formats::format& f) {
    std::string why;
    if (!in.archive) return output_beside(in.name, dir, f);
    if (!picture_format(in, why)) return {};
    const std::string& archive = in.archive->file;
    std::string folder = dir ? dir : archive.substr(0, archive.rfind('/') + 1);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // '*' (the game's liquids) is awkward in a shell and impossible on some
    // file systems: such a member is written as '#', the name wad reads back.
    std::string name = formats::output_name(in.member->name, f.extensions[0]);
    std::replace(name.begin(), name.end(), '*', '#');
    return folder + name;
}

bool make_output_folders(const std::string& output, const char* dir, std::string& reason,
                         const disk& d) {
    const std::size_t slash = output.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    if (!dir) return d.make_folders(output.substr(0, slash), reason);
    // The output is DIR/ and the member's own folders and name (output_of).
    const std::size_t below =
        std::strlen(dir) + (dir[0] && dir[std::strlen(dir) - 1] == '/' ? 0 : 1);
    if (slash < below) return true;
    std::string link;
    if (d.make_folders_below(dir, output.substr(below, slash - below), reason, link)) return true;
    if (!link.empty())
        reason =
            "cannot write: " + link + " is a symbolic link, which lumpix doesn't follow below -d";
    return false;
}

void refuse_folder_clashes(const std::vector<input>& inputs,
                           const std::vector<std::string>& outputs,
                           std::vector<std::string>& refused) {
    if (std::none_of(inputs.begin(), inputs.end(), [](const input& in) { return in.member; }))
        return;
    std::unordered_map<std::string, std::size_t> files, folders;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i];
        if (!refused[i].empty() || out.empty()) continue;
        const auto folder = folders.find(out);
        if (folder != folders.end()) {
            const std::size_t j = folder->second;
            refused[i] = "is a folder of " + outputs[j] + ", the output of " + inputs[j].name +
                         ": not written";
            continue;
        }
        for (std::size_t at = out.find('/', 1); at != std::string::npos && refused[i].empty();
             at = out.find('/', at + 1)) {
            const auto file = files.find(out.substr(0, at));
            if (file != files.end())
                refused[i] = "would be written inside " + file->first + ", the output of " +
                             inputs[file->second].name + ": not written";
        }
        if (!refused[i].empty()) continue;
        files.emplace(out, i);
        for (std::size_t at = out.find('/', 1); at != std::string::npos; at = out.find('/', at + 1))
            folders.emplace(out.substr(0, at), i);
    }
}

std::vector<std::string> refused_outputs(const std::vector<input>& inputs,
                                         const std::vector<std::string>& outputs, const disk& d) {
    platform::system::places where = d.places();
    std::map<platform::system::place, std::size_t> as_input, as_output, archives;
    // Where each input file is; a member is in no file of its own. A file
    // found when the arguments were read is where it was found then.
    std::vector<platform::system::place> own(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const input& in = inputs[i];
        if (in.archive)
            archives.emplace(where.of(in.archive->file), i);
        else
            as_input.emplace(own[i] = in.found ? *in.found : where.of(in.name), i);
    }
    std::vector<std::string> refused(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // A member that can't be read has no output; its own failure says why.
        if (outputs[i].empty()) continue;
        const platform::system::place out = where.of(outputs[i]);
        const auto input = as_input.find(out);
        const auto earlier = as_output.emplace(out, i);
        if (archives.count(out))
            refused[i] =
                "is an archive this run reads, which lumpix never writes into: not written";
        else if (input != as_input.end() && !inputs[i].archive && own[i] == out)
            refused[i] = "would replace the picture it is made from: not written";
        else if (input != as_input.end())
            refused[i] = "is also a picture this run reads: not written";
        else if (!earlier.second)
            refused[i] = "is also the output of " + inputs[earlier.first->second].name +
                         " in this run: not written twice";
    }
    return refused;
}

std::vector<std::string> refused_repeats(const std::vector<input>& inputs, const disk& d) {
    platform::system::places where = d.places();
    std::map<platform::system::place, std::size_t> seen;
    std::vector<std::string> refused(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Each name is replaced by a new file of its own, so two hard names
        // of one picture are two pictures to fix; one name twice (a.pcx,
        // $PWD/a.pcx) would fix the fixed picture, its backup no longer the
        // original. Members are told apart by name: fix writes none in place.
        const platform::system::place p = inputs[i].archive
                                              ? platform::system::place{0, 0, "/" + inputs[i].name}
                                              : where.entry_of(inputs[i].name);
        if (!seen.emplace(p, i).second) refused[i] = "named more than once in this run: done once";
    }
    return refused;
}

namespace {

// What the file layer says of a write that failed. It learns that a target
// or backup is there from the call that makes or links the file, not from a
// look beforehand.
bool failed(const formats::out_stream& s, const write_rules& rules, const std::string& target,
            said& said_so) {
    const platform::files::out_file& f = s.file;
    const bool backing_up = f.failed == platform::files::failed_step::backing_up;
    if (backing_up && f.code == EEXIST && !rules.backup_may_replace)
        return said_so.fail(rules.backup, "already exists (use -f to replace it, or --no-backup)");
    if (backing_up)
        return said_so.fail(target, std::string("can't be moved to ") + rules.backup + ": " +
                                        f.reason + "; it is unchanged");
    if (f.code == EISDIR) return said_so.fail(target, "is a folder (name a file to write in it)");
    if (f.code == EEXIST && !rules.may_replace)
        return said_so.fail(target, "already exists (use -f to replace it)");
    return said_so.fail(target, f.reason);
}

} // namespace

bool write_file(const std::string& target, const write_rules& rules, said& said_so,
                const char* what, const std::function<bool(formats::out_stream&)>& write) {
    formats::out_stream s;
    platform::files::write_options options{rules.backup, rules.must_be, rules.may_replace};
    options.backup_may_replace = rules.backup_may_replace;
    // The command line's backups are each their own target's (NAME.bak).
    options.backup_shared = false;
    options.read_fd = rules.read_fd;
    if (!formats::create(s, target.c_str(), options)) return failed(s, rules, target, said_so);
    if (!write(s)) {
        formats::abandon(s);
        return said_so.fail(target, std::string("can't be written as ") + what);
    }
    return formats::commit(s) || failed(s, rules, target, said_so);
}

bool write_picture(const formats::format& f, const picture::image& im, const game& g,
                   const std::string& target, const write_rules& rules, said& said_so) {
    // A fix in place writes its input's format, which may have no writer.
    if (!f.write) return said_so.fail(target, std::string(f.what) + " is read, never written");
    const std::string what = std::string("a .") + f.extensions[0];
    return write_file(target, rules, said_so, what.c_str(), [&](formats::out_stream& s) {
        return f.write(s, im, {g.pcx, g.transparent});
    });
}

} // namespace cli
