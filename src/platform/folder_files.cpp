/*
 * Reads one folder's entries, keeps those that stat reports as regular files, and sorts the names
 * at the end.
 */
#include "platform/folder_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

bool files_in(const std::string& folder, std::vector<std::string>& names, std::string& reason) {
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        reason = std::strerror(errno);
        return false;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* d = readdir(dir)) {
        struct stat st;
        // stat follows links, so a dangling one fails here and is skipped without failing the
        // listing.
        if (stat((prefix + d->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(d->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace platform
