/*
 * Connects pictures inside archives to the command line's kinds and output paths. An archive's
 * directory is read first; each member's layout then selects a reader, either a named kind or one
 * of two local ones for fonts and textures. The output path is built from the member's own
 * folders, and the folder maker later splits that path again by the length of the -d folder, so
 * the two must keep the same form. Clashes are judged over the whole list of outputs, in input
 * order.
 */
#include "cli/archives.h"

#include "cli/outputs.h"
#include "formats/wad.h"
#include "platform/system.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace cli {

namespace {

void read_font(formats::in_stream& in, picture::any_image& im, source& src, const game&) {
    formats::read_font(in, im.indexed);
    src.kind = "console font";
}

// A failed read isn't returned: its reason goes into src.refusal, and the kind is set either way.
void read_texture(formats::in_stream& in, picture::any_image& im, source& src, const game&) {
    std::string reason;
    if (!formats::read_miptex(in, im.indexed, reason)) src.refusal = reason;
    src.kind = "wall texture";
}

// Read only: no output is ever one of these (-t names the table of kinds).
const kind font_kind = {"lmp", false, false, read_font, nullptr, false, false};
const kind texture_kind = {"lmp", false, false, read_texture, nullptr, false, false};

} // namespace

// True means only that the file could be opened, so callers must also look at a.directory.problem.
// The path is stored first and stays set on failure.
bool read_archive_file(const std::string& path, archive_file& a, std::string& reason) {
    a.path = path;
    formats::in_stream s;
    if (!formats::open(s, path.c_str())) {
        // folder_problem is asked first; the system's explanation is used only when it has none.
        reason = folder_problem(path);
        if (reason.empty()) reason = platform::system::why_not_readable(path.c_str());
        return false;
    }
    a.id = s.file.id;
    // A directory of good entries costs memory by their number, which an
    // address-space limit may not allow: that archive fails, not the run.
    try {
        formats::read_archive(s, a.directory);
    } catch (const std::bad_alloc&) {
        // Drops whatever was read before memory ran out. The problem is set afterwards, as this
        // assignment would wipe it.
        a.directory = {};
        a.directory.problem = "not enough memory to read its directory";
    }
    formats::close(s);
    return true;
}

// The layout decides, not the member's name. On success reason is left untouched.
const kind* member_picture_kind(const formats::member& m, std::string& reason) {
    switch (m.layout) {
    case formats::member_layout::lmp:
        return kind_named("lmp");
    case formats::member_layout::pcx:
        return kind_named("pcx");
    case formats::member_layout::png:
        return kind_named("png");
    case formats::member_layout::font:
        return &font_kind;
    case formats::member_layout::miptex:
        return &texture_kind;
    case formats::member_layout::map_miptex:
    case formats::member_layout::miptex_palette:
    case formats::member_layout::mdl_skin:
    case formats::member_layout::spr_frame:
    case formats::member_layout::wal:
        // Maps, WAD3s, models, sprites and .wal files aren't archives here yet.
        reason = "a picture of a kind the command line doesn't read yet";
        return nullptr;
    case formats::member_layout::none:
        break;
    }
    reason = m.kind == formats::member_kind::palette ? "a palette, not a picture"
                                                     : "not a picture (listed as other)";
    return nullptr;
}

std::string output_of(const input& in, const char* dir, const kind& k) {
    std::string why;
    if (!in.archive) return output_beside(in.name, dir, k);
    if (!picture_kind(in, why)) return {};
    const std::string& archive = in.archive->path;
    // Without a slash rfind gives npos, and npos + 1 is 0, so the folder is empty and the output
    // goes to the current one. For id1/pak0.pak it is id1/.
    std::string folder = dir ? dir : archive.substr(0, archive.rfind('/') + 1);
    // An empty folder gets no slash, which would make the path absolute.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // '*' (the game's liquids) is awkward in a shell and impossible on some
    // file systems: such a member is written as '#', the name wad reads back.
    std::string name = formats::output_name(in.member->name, k.extension);
    std::replace(name.begin(), name.end(), '*', '#');
    return folder + name;
}

bool make_output_folders(const std::string& output, const char* dir, std::string& reason) {
    const std::size_t slash = output.rfind('/');
    // No folder part, or only the root: nothing to make.
    if (slash == std::string::npos || slash == 0) return true;
    if (!dir) return platform::system::make_folders(output.substr(0, slash).c_str(), reason);
    // The output is DIR/ and the member's own folders and name (output_of).
    const std::size_t below =
        std::strlen(dir) + (dir[0] && dir[std::strlen(dir) - 1] == '/' ? 0 : 1);
    // With DIR out, below is 4. In out/a.png the last slash is at 3, so there is nothing to make;
    // in out/gfx/a.png it is at 7, and gfx is made below out.
    if (slash < below) return true;
    std::string link;
    if (platform::system::make_folders_below(dir, output.substr(below, slash - below), reason,
                                             link))
        return true;
    // With no link found, the reason given by make_folders_below stands.
    if (!link.empty())
        reason =
            "cannot write: " + link + " is a symbolic link, which lumpix doesn't follow below -d";
    return false;
}

// The three lists run in parallel: index i is one input, its output and its refusal.
void refuse_folder_clashes(const std::vector<input>& inputs,
                           const std::vector<std::string>& outputs,
                           std::vector<std::string>& refused) {
    if (std::none_of(inputs.begin(), inputs.end(), [](const input& in) { return in.member; }))
        return;
    // Map each accepted output, and each folder above one, to the index of the input that claimed
    // it first.
    std::unordered_map<std::string, std::size_t> files, folders;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i];
        // An output already refused, or an empty one, claims no path and blocks no other.
        if (!refused[i].empty() || out.empty()) continue;
        const auto folder = folders.find(out);
        if (folder != folders.end()) {
            const std::size_t j = folder->second;
            refused[i] = "is a folder of " + outputs[j] + ", the output of " + inputs[j].name +
                         ": not written";
            continue;
        }
        // Tries each folder above the output, a and then a/b for a/b/c.png. Starting at 1 skips
        // the slash of an absolute path.
        for (std::size_t at = out.find('/', 1); at != std::string::npos && refused[i].empty();
             at = out.find('/', at + 1)) {
            const auto file = files.find(out.substr(0, at));
            if (file != files.end())
                refused[i] = "would be written inside " + file->first + ", the output of " +
                             inputs[file->second].name + ": not written";
        }
        if (!refused[i].empty()) continue;
        // Reached only by accepted outputs, so a refused one can't cause further refusals. emplace
        // keeps the earlier owner when a path is already there.
        files.emplace(out, i);
        for (std::size_t at = out.find('/', 1); at != std::string::npos; at = out.find('/', at + 1))
            folders.emplace(out.substr(0, at), i);
    }
}

std::string more_than_one(const char* what, std::size_t count) {
    return std::string(what) + " takes one picture, not a pattern of " + std::to_string(count) +
           " (try --help)";
}

} // namespace cli
