// The pictures a command's arguments name, each with the name it is called
// by in what lumpix says, and opened as a stream. An argument is a file, or a
// member of an archive (ARCHIVE:NAME), or every picture in an archive that a
// pattern matches (ARCHIVE:PATTERN); archives are only ever read.
#pragma once
#include "formats/archive.h"
#include "formats/format.h"
#include "formats/stream.h"
#include "platform/files.h"
#include "platform/system.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// An archive the arguments name: its directory, read once for every member
// of it the run reads, and the file as it was then.
struct archive_file {
    std::string path; // as the user gave it: "pak0.pak", "pak0.pak:maps/e1m1.bsp"
    // The file its bytes are in: path, or for one inside another archive the
    // outermost's, its members' offsets being from that file's start.
    std::string file;
    formats::archive directory;
    platform::files::identity id;
};

struct input {
    // As the user gave it, "pak0.pak:gfx/conback.lmp" for a member: the name
    // in every line about it.
    std::string name;
    // The archive it is in and the member, for a member.
    std::shared_ptr<const archive_file> archive;
    const formats::member* member = nullptr;
    // Why it can't be read, known before it is opened: an archive that can't
    // be read, no such member, a pattern that matches no picture.
    std::string problem;
    // For a file, where its name led when the arguments were read (the look
    // for a folder told it): the rules about outputs need not ask again.
    // Empty for a member, or when nothing was there then.
    std::optional<platform::system::place> found;
};

// The name a picture is labelled with: a member's own name, a file's as given.
inline std::string name_of(const input& in) { return in.member ? in.member->name : in.name; }

// The problem of a pattern that matches no member of its archive.
inline constexpr const char* no_member_matches = "no member of the archive matches";

// The inputs the arguments name, in their order. A member a pattern passes
// over (a palette, a member of no picture kind) is said on standard error.
// Up to threads of them look for the files at once (a batch's -j).
std::vector<input> inputs_of(const std::vector<const char*>& arguments, int threads = 1);
// The one file or member an argument names, as for a palette: no pattern.
input input_named(const char* argument);
// The archive an argument names as a whole, as list takes it: a file, or a
// member of an archive that is itself one (pak0.pak:maps/e1m1.bsp), found as
// the archive of ARCHIVE:NAME is; its path is the argument as given. False,
// with why, when it can't be had; a directory that can't be read is
// a.directory.problem.
bool archive_named(const std::string& argument, archive_file& a, std::string& reason);
// Reads the archive's directory. False, with why, when the file can't be
// opened; a directory that can't be read is a.directory.problem.
bool read_archive_file(const std::string& path, archive_file& a, std::string& reason);

// The format the input is read as: a member's from its archive's directory,
// a file's from its first bytes and its name (by its name alone when it
// can't be opened now); null, with why, when it is no picture lumpix reads.
const formats::format* picture_format(const input& in, std::string& reason);
// Whether any input is of a format that has the flag (own_palette, may_be_true_colour).
bool any_format(const std::vector<input>& inputs, bool formats::format::*flag);

// For a name that is a folder, where pictures or archives are wanted, why
// it can't be one: "is a folder (name its pictures, or use gfx/*)"; empty
// for any other name.
std::string folder_problem(const std::string& name);
// The same for a name known to be a folder.
std::string folder_problem_of(const std::string& name);
// The pictures in a folder given where pictures are wanted: its files of a
// picture kind, by name, its folders not looked into, added to out. False,
// said, when it can't be read or holds no picture.
bool folder_pictures(const char* folder, std::vector<std::string>& out);

// What an open file is by its first bytes, its name breaking ties; the
// stream is left at its start.
formats::recognition recognise_file(formats::in_stream& s, const std::string& name);

// Opens the input; false with the reason when it can't be read.
bool open_input(const input& in, formats::in_stream& s, std::string& reason);
// Opens the input as a picture and tells its format, by its content first:
// false, with the reason, when it can't be opened or is no picture lumpix
// reads. note says why its format is not the one its name says, if it isn't.
bool open_picture(const input& in, formats::in_stream& s, const formats::format*& f,
                  std::string& reason, std::string& note);

} // namespace cli
