// Where pictures are written and how: the names of a batch's outputs, the
// outputs one run must not write, and each write whole or not at all.
#pragma once
#include "cli/batch.h"
#include "cli/disk.h"
#include "cli/game.h"
#include "cli/inputs.h"
#include "formats/format.h"
#include "platform/files.h"

#include <functional>
#include <string>
#include <vector>

namespace cli {

// NAME.EXT for the input NAME.OTHER: beside it, or in dir when there is one;
// EXT the first extension of a format with a writer.
std::string output_beside(const std::string& input, const char* dir, const formats::format& f);
// The output of convert -t: NAME.EXT for an input NAME.OTHER beside it or
// in dir; for a member, its folders kept under dir, or under the archive's
// own folder when there is no dir. A member that can't be read has none
// (""), so that it stands in no other's way.
std::string output_of(const input& in, const char* dir, const formats::format& f);
// Makes the folders a member's output is written in. Below -d DIR (which
// must be there) they are made and entered with no link followed, so that no
// picture lands outside DIR: a link there is the reason.
bool make_output_folders(const std::string& output, const char* dir, std::string& reason,
                         const disk& d = system_disk());
// Where members keep their folders, an output that another output needs as
// a folder: the later of the two is refused, so that which one fails never
// depends on the threads. Nothing is refused in a run without members.
void refuse_folder_clashes(const std::vector<input>& inputs,
                           const std::vector<std::string>& outputs,
                           std::vector<std::string>& refused);

// For each output, why this run must not write it (empty when it may): it is
// its own input or another input of the run, an archive the run reads, or the output of a picture
// before it in the list. Files are compared by what they are, not by how they
// are spelt: the same device and inode, or for a name not there yet, the same
// folder and the same name below it (platform::system::place).
std::vector<std::string> refused_outputs(const std::vector<input>& inputs,
                                         const std::vector<std::string>& outputs,
                                         const disk& d = system_disk());
// For a run that writes each input in its own place: why a picture named
// twice (under any spelling of its folder) is not done twice.
std::vector<std::string> refused_repeats(const std::vector<input>& inputs,
                                         const disk& d = system_disk());

struct write_rules {
    bool may_replace = false;        // an existing target is replaced, not a failure
    const char* backup = nullptr;    // the old target becomes this file
    bool backup_may_replace = false; // an existing backup is replaced, not a failure
    // The file the target must still be at the commit (the one read), if any.
    const platform::files::identity* must_be = nullptr;
    // That file, still open, for the commit to lock (platform::files::write_options).
    int read_fd = -1;
};

// Writes the picture to target in format f (refused when it has no writer). False, with every file
// as it was, when it can't be written whole, said as the failure of the file that failed (the
// target or the backup).
bool write_picture(const formats::format& f, const picture::image& im, const game& g,
                   const std::string& target, const write_rules& rules, said& s);

// The same for any file a writer makes (a WAD): write puts the bytes; what
// says what the file is, for the line of a write that failed.
bool write_file(const std::string& target, const write_rules& rules, said& s, const char* what,
                const std::function<bool(formats::out_stream&)>& write);

} // namespace cli
