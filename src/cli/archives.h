// The command line's side of pictures inside archives: a directory read for
// a run, the kind each member is read as, and where an extracted member goes.
#pragma once
#include "cli/inputs.h"
#include "cli/kinds.h"

#include <string>
#include <vector>

namespace cli {

// Reads the archive's directory. False, with why, when the file can't be
// opened; a directory that can't be read is a.directory.problem.
bool read_archive_file(const std::string& path, archive_file& a, std::string& reason);

// The kind a member is read as (a picture file of its own by its kind's
// reader; a picture lump, the font and a texture by theirs); null, with
// why, for a member that is no picture.
const kind* member_picture_kind(const formats::member& m, std::string& reason);

// The output of convert -t: NAME.EXT for an input NAME.OTHER beside it or
// in dir; for a member, its folders kept under dir, or under the archive's
// own folder when there is no dir. A member that can't be read has none
// (""), so that it stands in no other's way.
std::string output_of(const input& in, const char* dir, const kind& k);
// Makes the folders a member's output is written in. Below -d DIR (which
// must be there) they are made and entered with no link followed, so that no
// picture lands outside DIR: a link there is the reason.
bool make_output_folders(const std::string& output, const char* dir, std::string& reason);
// Where members keep their folders, an output that another output needs as
// a folder: the later of the two is refused, so that which one fails never
// depends on the threads. Nothing is refused in a run without members.
void refuse_folder_clashes(const std::vector<input>& inputs,
                           const std::vector<std::string>& outputs,
                           std::vector<std::string>& refused);
// "convert IN OUT takes one picture, not a pattern of 3 (try --help)".
std::string more_than_one(const char* what, std::size_t count);

} // namespace cli
