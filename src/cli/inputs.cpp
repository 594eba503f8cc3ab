#include "cli/inputs.h"

#include "cli/batch.h"
#include "formats/directory.h"
#include "platform/folders.h"
#include "platform/listing.h"
#include "platform/report.h"
#include "platform/system.h"

#include <algorithm>
#include <map>
#include <new>
#include <thread>

namespace cli {

namespace {

using archive_ptr = std::shared_ptr<const archive_file>;

// The format a member is read as; null, with why, for one that is no picture.
const formats::format* member_format(const formats::member& m, std::string& reason) {
    if (m.format && m.format->read) return m.format;
    using enum formats::member_kind;
    if (m.kind == palette)
        reason = "a palette, not a picture";
    else if (m.kind == missing)
        reason = "a slot with no texture in it, not a picture";
    else if (m.kind == no_pixels)
        reason = "a texture whose pixels are kept elsewhere, not a picture";
    else
        reason = "not a picture (listed as other)";
    return nullptr;
}

// The member of that name; '#' at the start of a name stands for the '*'
// a liquid's name starts with, as convert writes it.
const formats::member* member_named(const archive_file& a, const std::string& name) {
    const formats::member* m = formats::find_member(a.directory, name);
    if (!m && !name.empty() && name[0] == '#')
        m = formats::find_member(a.directory, "*" + name.substr(1));
    return m;
}

// The member m of a as an archive of its own, named path; null, with why,
// when it is none lumpix reads. Its members' offsets are made the file's.
archive_ptr member_archive(const archive_file& a, const formats::member& m, const std::string& path,
                           std::string& why) {
    formats::in_stream s;
    if (!formats::open_member(s, a.file.c_str(), m)) {
        why = a.file + ": " + platform::system::why_not_readable(a.file.c_str());
        return nullptr;
    }
    auto inner = std::make_shared<archive_file>();
    inner->path = path;
    inner->file = a.file;
    inner->id = a.id;
    bool read = false;
    try {
        read = formats::read_archive(s, inner->directory, m.name);
    } catch (const std::bad_alloc&) {
        inner->directory.problem = "not enough memory to read its directory";
    }
    formats::close(s);
    why = inner->directory.problem;
    if (!read || !why.empty()) return nullptr;
    for (formats::member& each : inner->directory.members) each.offset += m.offset;
    return inner;
}

// The archives of one list of arguments, each read once.
struct archives {
    std::map<std::string, archive_ptr> read;

    // The archive at path, or null when there is nothing there. One that
    // can't be opened carries the reason as its directory's problem.
    archive_ptr at(const std::string& path) {
        const auto known = read.find(path);
        if (known != read.end()) return known->second;
        if (!platform::system::exists(path.c_str())) return nullptr;
        auto a = std::make_shared<archive_file>();
        std::string reason;
        if (!read_archive_file(path, *a, reason)) a->directory.problem = path + ": " + reason;
        return read[path] = std::move(a);
    }

    // For ARCHIVE:NAME, the archive and NAME: the part before a colon that
    // is a file. An argument that is a file of its own is never a member,
    // whatever its name. Within it, the longest part of NAME before a colon
    // that names a member that is itself an archive is the archive instead
    // (pak0.pak:maps/e1m1.bsp:wall), as deep as they go.
    archive_ptr split(const std::string& argument, std::string& inside) {
        if (argument.find(':') == std::string::npos || platform::system::exists(argument.c_str()))
            return nullptr;
        for (std::size_t colon = argument.find(':'); colon != std::string::npos;
             colon = argument.find(':', colon + 1)) {
            if (colon == 0) continue;
            if (archive_ptr a = at(argument.substr(0, colon))) {
                inside = argument.substr(colon + 1);
                while (archive_ptr deeper = inner(a, inside)) a = deeper;
                return a;
            }
        }
        return nullptr;
    }

    // The archive inside a whose member the longest part of inside before a
    // colon names, inside left the rest; null when there is none.
    archive_ptr inner(const archive_ptr& a, std::string& inside) {
        if (!a->directory.problem.empty()) return nullptr;
        for (std::size_t colon = inside.rfind(':'); colon != std::string::npos && colon > 0;
             colon = inside.rfind(':', colon - 1)) {
            const formats::member* m = member_named(*a, inside.substr(0, colon));
            if (!m || !m->problem.empty()) continue;
            const std::string path = a->path + ":" + m->name;
            std::string ignored;
            auto known = read.find(path);
            archive_ptr found =
                known != read.end() ? known->second : member_archive(*a, *m, path, ignored);
            if (!found) continue;
            read[path] = found;
            inside = inside.substr(colon + 1);
            return found;
        }
        return nullptr;
    }
};

// One stat a name: whether it is a folder, and where it leads.
void look_for(input& in) {
    platform::system::place there;
    bool folder = false;
    if (platform::system::found_as(in.name, there, folder)) in.found = there;
    if (folder) in.problem = folder_problem_of(in.name);
}

// The stats of many names, shared out among the batch's threads: a batch
// of thousands of pictures waits on them before its first. A stat is a
// few microseconds, so a thread takes no fewer than 64 of them; a
// thread that can't be started leaves its share to this one.
void look_for_all(std::vector<input>& all, const std::vector<std::size_t>& files, int threads) {
    constexpr std::size_t least_share = 64;
    const std::size_t n = std::clamp<std::size_t>(files.size() / least_share, 1,
                                                  static_cast<std::size_t>(std::max(threads, 1)));
    const auto share = [&](std::size_t t) {
        for (std::size_t k = files.size() * t / n; k < files.size() * (t + 1) / n; ++k)
            look_for(all[files[k]]);
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(n - 1);
        for (std::size_t t = 1; t < n; ++t) helpers.emplace_back(share, t);
    } catch (const std::exception&) {
    }
    share(0);
    for (std::size_t t = helpers.size() + 1; t < n; ++t) share(t);
    for (std::thread& h : helpers) h.join();
}

input member_input(const archive_ptr& a, const std::string& name, const formats::member* m) {
    input in{name, a, m, {}, {}};
    if (!a->directory.problem.empty())
        in.problem = a->directory.problem;
    else if (!m)
        in.problem = "no member of that name in the archive";
    return in;
}

// The pattern with each lone '*' made "**": the same pattern reaching into folders.
std::string across_folders(const std::string& pattern) {
    std::string out;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        out += pattern[at];
        const bool lone = pattern[at] == '*' && (at == 0 || pattern[at - 1] != '*') &&
                          (at + 1 == pattern.size() || pattern[at + 1] != '*');
        if (lone) out += '*';
    }
    return out;
}

// A member a pattern finds that is no picture, said as every failure line
// is (shown whole, escaped), before any picture is worked on.
void pass_over(const std::string& line) {
    platform::report("%s", platform::listing::escaped(line.c_str()).c_str());
}

// For a pattern that yields no picture: the one that would, a folder deeper.
std::string deeper_hint(const archive_file& a, const std::string& pattern) {
    const std::string deeper = across_folders(pattern);
    if (deeper == pattern) return {};
    std::string ignored;
    for (const formats::member& m : a.directory.members)
        if (m.problem.empty() && formats::matches(deeper, m.name, a.directory.ignore_case) &&
            member_format(m, ignored))
            return " (try '" + a.path + ":" + deeper + "')";
    return {};
}

// Every member the pattern matches that is a picture; the others are passed
// over with a line. A pattern that yields no picture is an input that fails.
void add_matches(const archive_ptr& a, const std::string& argument, const std::string& given,
                 std::vector<input>& all) {
    const formats::archive& d = a->directory;
    if (!d.problem.empty()) return all.push_back(member_input(a, argument, nullptr));
    const std::string pattern = d.names_without_folders ? across_folders(given) : given;
    std::size_t matched = 0, pictures = 0;
    for (const formats::member& m : d.members) {
        if (!formats::matches(pattern, m.name, d.ignore_case)) continue;
        ++matched;
        input in = member_input(a, a->path + ":" + m.name, &m);
        std::string reason;
        if (m.problem.empty() && !member_format(m, reason)) {
            pass_over(in.name + ": " + reason + ": passed over");
            continue;
        }
        ++pictures;
        all.push_back(std::move(in));
    }
    if (pictures > 0) return;
    input none = member_input(a, argument, nullptr);
    none.problem = matched == 0 ? std::string(no_member_matches)
                                : "matches " + std::to_string(matched) + " member" +
                                      (matched == 1 ? "" : "s") + ", none of them a picture";
    none.problem += deeper_hint(*a, pattern);
    all.push_back(std::move(none));
}

// The same, where memory may not hold an input for each member: then the
// pattern is one input that fails, and the arguments before it keep theirs.
void add_matches_within_memory(const archive_ptr& a, const std::string& argument,
                               const std::string& pattern, std::vector<input>& all) {
    const std::size_t before = all.size();
    try {
        add_matches(a, argument, pattern, all);
    } catch (const std::bad_alloc&) {
        all.resize(before);
        input none = member_input(a, argument, nullptr);
        none.problem = "not enough memory for the members it matches";
        all.push_back(std::move(none));
    }
}

} // namespace

std::string folder_problem(const std::string& name) {
    if (!platform::system::is_folder(name.c_str())) return {};
    return folder_problem_of(name);
}

std::string folder_problem_of(const std::string& name) {
    std::string folder = name;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return "is a folder (name its pictures, or use " + (folder == "/" ? "" : folder) + "/*)";
}

bool folder_pictures(const char* folder, std::vector<std::string>& out) {
    std::vector<std::string> files;
    std::string reason;
    if (!platform::folders::files_in(folder, false, files, reason)) {
        say_failure(reason);
        return false;
    }
    std::size_t found = 0;
    for (const std::string& f : files)
        if (formats::picture_by_name(f)) {
            out.push_back(f);
            ++found;
        }
    if (found == 0)
        say_failure(std::string(folder) + ": a folder with no picture in it (" +
                    formats::extensions_read() + ")");
    return found > 0;
}

std::vector<input> inputs_of(const std::vector<const char*>& arguments, int threads) {
    std::vector<input> all;
    all.reserve(arguments.size());
    std::vector<std::size_t> files;
    archives found;
    for (const char* a : arguments) {
        std::string inside;
        const archive_ptr archive = found.split(a, inside);
        if (!archive) {
            files.push_back(all.size());
            all.push_back({a, nullptr, nullptr, {}, {}});
        } else if (formats::has_wildcards(inside))
            add_matches_within_memory(archive, a, inside, all);
        else
            all.push_back(member_input(archive, a, member_named(*archive, inside)));
    }
    look_for_all(all, files, threads);
    return all;
}

input input_named(const char* argument) {
    archives found;
    std::string inside;
    const archive_ptr archive = found.split(argument, inside);
    if (!archive) return {argument, nullptr, nullptr, {}, {}};
    input in = member_input(archive, argument, member_named(*archive, inside));
    if (!in.member && archive->directory.problem.empty() && formats::has_wildcards(inside))
        in.problem = "a pattern, where one member is wanted";
    return in;
}

namespace {

// Why the input can't be had at all (its name, or its member in the archive); empty when it can.
const std::string& problem_of(const input& in) {
    return !in.problem.empty() || !in.member ? in.problem : in.member->problem;
}

} // namespace

// ARCHIVE:NAME as a whole is the member found as for any input, read as an
// archive of its own; an argument that names no member is a file.
bool archive_named(const std::string& argument, archive_file& a, std::string& reason) {
    const input in = input_named(argument.c_str());
    if (in.archive) {
        reason = problem_of(in);
        if (reason.empty())
            if (const archive_ptr inner =
                    member_archive(*in.archive, *in.member, argument, reason)) {
                a = *inner;
                return true;
            }
    }
    return reason.empty() && read_archive_file(argument, a, reason);
}

bool read_archive_file(const std::string& path, archive_file& a, std::string& reason) {
    a.path = a.file = path;
    formats::in_stream s;
    if (!formats::open(s, path.c_str())) {
        reason = folder_problem(path);
        if (reason.empty()) reason = platform::system::why_not_readable(path.c_str());
        return false;
    }
    a.id = s.file.id;
    // A directory of good entries costs memory by their number, which an
    // address-space limit may not allow: that archive fails, not the run.
    try {
        formats::read_archive(s, a.directory, path);
    } catch (const std::bad_alloc&) {
        a.directory = {};
        a.directory.problem = "not enough memory to read its directory";
    }
    formats::close(s);
    return true;
}

namespace {

std::string unknown_format() {
    return "not a picture lumpix knows (" + formats::extensions_read() + ")";
}

// The format of a file's content, its name breaking ties, read from the open
// stream, which is left at its start; null, with why, for no picture.
const formats::format* file_format(const input& in, formats::in_stream& s, std::string& reason,
                                   std::string& note) {
    const formats::recognition r = recognise_file(s, in.name);
    if (!r.format) {
        reason = unknown_format();
        return nullptr;
    }
    if (!r.format->read) {
        reason = std::string(r.format->what) + ", not a picture (name one of its members, " +
                 in.name + ":NAME)";
        return nullptr;
    }
    note = formats::disagreement(r);
    return r.format;
}

} // namespace

formats::recognition recognise_file(formats::in_stream& s, const std::string& name) {
    std::uint8_t bytes[formats::head_size];
    const formats::head h(bytes, formats::read_bytes(s, bytes, sizeof bytes));
    formats::seek(s, 0);
    return formats::recognise(h, s.size, name);
}

const formats::format* picture_format(const input& in, std::string& reason) {
    if (!problem_of(in).empty()) {
        reason = problem_of(in);
        return nullptr;
    }
    if (in.member) return member_format(*in.member, reason);
    formats::in_stream s;
    std::string note;
    if (!formats::open(s, in.name.c_str())) {
        const formats::format* f = formats::format_by_name(in.name);
        if (f && f->read) return f;
        reason = unknown_format();
        return nullptr;
    }
    const formats::format* f = file_format(in, s, reason, note);
    formats::close(s);
    return f;
}

bool any_format(const std::vector<input>& inputs, bool formats::format::*flag) {
    // By the names first, which costs no file opened; then by the content
    // of the files, whose names may not say what they hold.
    for (const input& in : inputs) {
        if (!problem_of(in).empty()) continue;
        const formats::format* f = in.member ? in.member->format : formats::format_by_name(in.name);
        if (f && f->read && f->*flag) return true;
    }
    std::string ignored;
    for (const input& in : inputs)
        if (const formats::format* f = in.archive ? nullptr : picture_format(in, ignored);
            f && f->*flag)
            return true;
    return false;
}

bool open_input(const input& in, formats::in_stream& s, std::string& reason) {
    if (!problem_of(in).empty()) {
        reason = problem_of(in);
        return false;
    }
    if (in.member) {
        const archive_file& a = *in.archive;
        if (!formats::open_member(s, a.file.c_str(), *in.member)) {
            reason = a.file + ": " + platform::system::why_not_readable(a.file.c_str());
            return false;
        }
        if (s.file.id == a.id) return true;
        formats::close(s);
        reason = "the archive changed after its directory was read: not read";
        return false;
    }
    if (formats::open(s, in.name.c_str())) return true;
    reason = platform::system::why_not_readable(in.name.c_str());
    return false;
}

bool open_picture(const input& in, formats::in_stream& s, const formats::format*& f,
                  std::string& reason, std::string& note) {
    if (in.member) {
        f = problem_of(in).empty() ? member_format(*in.member, reason) : nullptr;
        if (!f && reason.empty()) reason = problem_of(in);
        if (!f) return false;
        note = in.member->note;
        return open_input(in, s, reason);
    }
    if (!open_input(in, s, reason)) {
        // A name of no picture's format says so before whether it is there.
        if (problem_of(in).empty() && !formats::picture_by_name(in.name)) reason = unknown_format();
        return false;
    }
    f = file_format(in, s, reason, note);
    if (!f) formats::close(s);
    return f != nullptr;
}

} // namespace cli
