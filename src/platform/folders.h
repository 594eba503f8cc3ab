// The files of a folder, for a command that takes a folder for what is in it.
#pragma once
#include <string>
#include <vector>

namespace platform::folders {

// The regular files in folder (and, with recurse, in the folders below it,
// no link to a folder followed), each as folder/NAME, sorted bytewise so that
// a run never depends on the order the file system keeps. False, with why,
// when the folder can't be read.
bool files_in(const std::string& folder, bool recurse, std::vector<std::string>& files,
              std::string& reason);

} // namespace platform::folders
