/*
 * Passes what the output rules ask of a disk on to platform::system; places wraps the virtual
 * find, so each kind of disk answers for its own names.
 */
#include "cli/disk.h"

namespace cli {

platform::system::places disk::places() const {
    // The lookup captures this, so the disk must outlive its use.
    return platform::system::places(
        [this](const std::string& name, platform::system::place& there) {
            return find(name, there);
        });
}

bool system_disk::find(const std::string& name, platform::system::place& there) const {
    return platform::system::found(name, there);
}

bool system_disk::make_folders(const std::string& path, std::string& reason) const {
    return platform::system::make_folders(path.c_str(), reason);
}

bool system_disk::make_folders_below(const std::string& top, const std::string& below,
                                     std::string& reason, std::string& link) const {
    return platform::system::make_folders_below(top, below, reason, link);
}

} // namespace cli
