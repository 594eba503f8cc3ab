// Where pictures are written and how: the names of a batch's outputs, the
// outputs one run must not write, and each write whole or not at all.
#pragma once
#include "cli/batch.h"
#include "cli/game.h"
#include "cli/inputs.h"
#include "cli/kinds.h"
#include "platform/files.h"

#include <functional>
#include <string>
#include <vector>

namespace cli {

// NAME.EXT for the input NAME.OTHER: beside it, or in dir when there is one.
std::string output_beside(const std::string& input, const char* dir, const kind& k);

// For each output, why this run must not write it (empty when it may): it is
// its own input or another input of the run, an archive the run reads, or the output of a picture
// before it in the list. Files are compared by what they are, not by how they
// are spelt: the same device and inode, or for a name not there yet, the same
// folder and the same name below it (platform::system::place).
std::vector<std::string> refused_outputs(const std::vector<input>& inputs,
                                         const std::vector<std::string>& outputs);
// For a run that writes each input in its own place: why a picture named
// twice (under any spelling of its folder) is not done twice.
std::vector<std::string> refused_repeats(const std::vector<input>& inputs);

struct write_rules {
    bool may_replace = false;        // an existing target is replaced, not a failure
    const char* backup = nullptr;    // the old target becomes this file
    bool backup_may_replace = false; // an existing backup is replaced, not a failure
    // The file the target must still be at the commit (the one read), if any.
    const platform::files::identity* must_be = nullptr;
};

// Writes the picture to target as kind k. False, with every file as it was,
// when it can't be written whole, said as the failure of the file that failed
// (the target or the backup).
bool write_picture(const kind& k, const picture::image& im, const game& g,
                   const std::string& target, const write_rules& rules, said& s);

// The same for any file a writer makes (a WAD): write puts the bytes; what
// says what the file is, for the line of a write that failed.
bool write_file(const std::string& target, const write_rules& rules, said& s, const char* what,
                const std::function<bool(formats::out_stream&)>& write);

} // namespace cli
