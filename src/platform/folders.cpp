/*
 * Walks a folder, and on request those below it, gathering paths into a scratch list that reaches
 * the caller sorted, and only if the whole walk succeeded.
 */
#include "platform/folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform::folders {

namespace fs = std::filesystem;

namespace {

bool visit(const std::string& folder, bool recurse, std::vector<std::string>& files,
           std::string& reason) {
    std::error_code e;
    fs::directory_iterator it(folder, e), end;
    std::vector<std::string> below;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (; !e && it != end; it.increment(e)) {
        const std::string name = prefix + it->path().filename().string();
        // Errors about a single entry land in k, apart from e, so they skip that entry without
        // ending the loop.
        std::error_code k;
        if (it->is_symlink(k) ? fs::is_regular_file(it->path(), k) : it->is_regular_file(k))
            files.push_back(name);
        else if (recurse && !it->is_symlink(k) && it->is_directory(k))
            below.push_back(name);
    }
    if (e) {
        reason = folder + ": " + e.message();
        return false;
    }
    // The result is sorted later anyway; this order settles which unreadable subfolder is reported
    // first.
    std::sort(below.begin(), below.end());
    for (const std::string& b : below)
        if (!visit(b, recurse, files, reason)) return false;
    return true;
}

} // namespace

bool files_in(const std::string& folder, bool recurse, std::vector<std::string>& files,
              std::string& reason) {
    std::vector<std::string> found;
    if (!visit(folder, recurse, found, reason)) return false;
    // Only the new names are sorted: whatever files already held stays in front, untouched.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

} // namespace platform::folders
