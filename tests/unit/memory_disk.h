// A disk kept in memory for the command line's rules: files, folders and
// symbolic links by their whole paths, resolved as the system would (links
// followed, ".." the real parent), so that a rule meets every spelling of a
// file with no file touched. The working folder is /game.
#pragma once
#include "cli/disk.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class memory_disk final : public cli::disk {
  public:
    memory_disk() { folder("/game"); }
    memory_disk& file(const std::string& path) { return put(path, {kind::file, next_++, ""}); }
    memory_disk& folder(const std::string& path) { return put(path, {kind::folder, next_++, ""}); }
    // A second name of the file at path.
    memory_disk& hard_link(const std::string& path, const std::string& to) {
        return put(to, entries_.at(path));
    }
    memory_disk& link(const std::string& path, const std::string& target) {
        return put(path, {kind::link, 0, target});
    }

    bool find(const std::string& name, platform::system::place& there) const override {
        std::string real;
        if (!resolve(name, real, 0)) return false;
        there = {1, real.empty() ? 1 : entries_.at(real).ino, ""};
        return true;
    }
    // Said, not made: what a rule asks for is what a test looks at.
    bool make_folders(const std::string& path, std::string&) const override {
        asked.push_back("folders " + path);
        return true;
    }
    bool make_folders_below(const std::string& top, const std::string& below, std::string&,
                            std::string& link) const override {
        asked.push_back("below " + top + ": " + below);
        std::string real, spelt = top;
        while (spelt.size() > 1 && spelt.back() == '/') spelt.pop_back();
        if (!resolve(top, real, 0)) return false;
        for (std::size_t at = 0; at <= below.size();) {
            std::size_t end = below.find('/', at);
            if (end == std::string::npos) end = below.size();
            const std::string part = below.substr(at, end - at);
            at = end + 1;
            spelt += "/" + part;
            real += "/" + part;
            const auto e = entries_.find(real);
            if (e != entries_.end() && e->second.what == kind::link) {
                link = spelt;
                return false;
            }
        }
        return true;
    }

    mutable std::vector<std::string> asked; // the folders asked for, in order

  private:
    enum class kind { file, folder, link };
    struct entry {
        kind what;
        std::uint64_t ino;
        std::string target;
    };

    memory_disk& put(const std::string& path, const entry& e) {
        entries_.insert_or_assign(path, e);
        return *this;
    }
    bool is_folder(const std::string& real) const {
        const auto e = entries_.find(real);
        return real.empty() || (e != entries_.end() && e->second.what == kind::folder);
    }
    // The path with no link, "." or ".." that name leads to from the folder
    // real ("" the root); false when a part isn't there or isn't a folder.
    bool resolve(const std::string& name, std::string& real, int links) const {
        if (links > 8) return false;
        if (name.empty() || name[0] != '/') real = real.empty() && links == 0 ? "/game" : real;
        if (!name.empty() && name[0] == '/') real.clear();
        for (std::size_t at = 0; at <= name.size();) {
            std::size_t end = name.find('/', at);
            if (end == std::string::npos) end = name.size();
            const std::string part = name.substr(at, end - at);
            at = end + 1;
            if (part.empty() || part == ".") continue;
            if (!is_folder(real)) return false;
            if (part == "..") {
                real.erase(real.empty() ? 0 : real.rfind('/'));
                continue;
            }
            const auto e = entries_.find(real + "/" + part);
            if (e == entries_.end()) return false;
            if (e->second.what != kind::link)
                real += "/" + part;
            else if (!resolve(e->second.target, real, links + 1))
                return false;
        }
        return true;
    }

    std::map<std::string, entry> entries_;
    std::uint64_t next_ = 2; // 1 is the root
};
