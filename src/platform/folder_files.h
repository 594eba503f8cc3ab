// The files a folder holds, for a command given a folder where it takes
// pictures: its regular files (a link to one too), not its folders, not
// looked into further.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The names (without the folder) of the regular files in folder, sorted
// bytewise. False, with the system's reason, when it can't be read.
bool files_in(const std::string& folder, std::vector<std::string>& names, std::string& reason);

} // namespace platform
