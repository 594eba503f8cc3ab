// list ARCHIVE...: one line a member on standard output, in the directory's
// order, named as ARCHIVE:NAME names it (an ARCHIVE inside another named
// through it, pak0.pak:maps/e1m1.bsp, as the user gave it): its kind, its
// size, and for a picture or a texture the size it declares. A member that can't be used
// says why on standard error instead. With --names, only each member's name,
// as ARCHIVE:NAME takes it and unescaped, ending in a zero byte: what a shell's
// completion reads, whatever bytes the name holds.
#include "cli/commands.h"
#include "cli/inputs.h"

#include <cstdio>

namespace cli {

namespace {

std::string line_of(const archive_file& a, const formats::member& m) {
    std::string line = shown(a.path + ":" + m.name) + ": " + formats::kind_name(m.kind) + ", " +
                       std::to_string(m.size) + (m.size == 1 ? " byte" : " bytes");
    // Whatever declares its sides: a picture, a texture (with pixels or
    // without), a skin, a frame.
    if (m.width >= 0 && m.height >= 0)
        line += ", " + std::to_string(m.width) + " x " + std::to_string(m.height);
    return line + "\n";
}

// Answers whether the archive and all its members could be listed.
bool list_one(const char* name, bool names_only) {
    archive_file a;
    std::string reason;
    if (!archive_named(name, a, reason))
        reason = name + (": " + reason);
    else if (!a.directory.problem.empty())
        reason = name + (": " + a.directory.problem);
    if (!reason.empty()) {
        say_failure(reason);
        return false;
    }
    bool all_ok = true;
    for (const formats::member& m : a.directory.members) {
        if (m.problem.empty() && names_only) {
            std::fwrite(m.name.c_str(), 1, m.name.size() + 1, stdout);
            continue;
        }
        if (m.problem.empty()) {
            std::fputs(line_of(a, m).c_str(), stdout);
            continue;
        }
        say_failure(a.path + ":" + m.name + ": " + m.problem);
        all_ok = false;
    }
    return all_ok;
}

} // namespace

int list(const options& o) {
    bool all_ok = true;
    for (const char* name : o.names) all_ok = list_one(name, o.member_names) && all_ok;
    return status_of(all_ok);
}

} // namespace cli
