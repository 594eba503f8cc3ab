// What the command line's rules about outputs ask of the file system, and no
// more: where a name leads, and the folders an output is written in. The
// rules take a disk so that they can be tried on one kept in memory, with
// links and hard links, and no file touched; system_disk is the real one.
#pragma once
#include "platform/system.h"

#include <string>

namespace cli {

class disk {
  public:
    virtual ~disk() = default;
    // The file the name leads to, links followed; false when nothing is there.
    virtual bool find(const std::string& name, platform::system::place& there) const = 0;
    // Makes the folder and those above it that are missing; false with the reason.
    virtual bool make_folders(const std::string& path, std::string& reason) const = 0;
    // Makes the folders of below inside top with no link followed; false with
    // the reason, or for a symbolic link on the way its path in link.
    virtual bool make_folders_below(const std::string& top, const std::string& below,
                                    std::string& reason, std::string& link) const = 0;

    // The places of names on this disk (platform::system::place).
    platform::system::places places() const;
};

// The system's own files (platform::system).
class system_disk final : public disk {
  public:
    bool find(const std::string& name, platform::system::place& there) const override;
    bool make_folders(const std::string& path, std::string& reason) const override;
    bool make_folders_below(const std::string& top, const std::string& below, std::string& reason,
                            std::string& link) const override;
};

} // namespace cli
