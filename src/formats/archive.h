// Archives of the game's files: a directory of named members, each a run of
// the archive's bytes. The directory is read once; a member is read through a
// part of the archive's stream, so a large archive costs its directory and the
// member at hand, never a copy of itself.
//
// A directory that can't be trusted as a whole refuses the archive; a member
// that can't be trusted (its bytes outside the file or over another member's,
// a name that would lead out of an output folder, a compressed lump, too few
// bytes for its own header) carries the reason, and the other members still
// work. An archive most of whose entries are bad is refused as a whole, so a
// directory costs memory only for the members that can be used, and about as
// many that can't; never what its header's count alone would claim.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

enum class member_kind : std::uint8_t {
    picture,
    palette,
    texture,
    other,
    skin,      // a model's skin
    frame,     // a sprite's frame
    missing,   // a map's texture slot with no texture in it
    no_pixels, // a map's texture whose pixels are kept elsewhere (all four offsets 0)
};

struct format;

struct member {
    // As stored, up to its end; a byte below 32 shows as '?'.
    std::string name;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    member_kind kind = member_kind::other;
    // Its format, by its content first (formats/format.h); null for none the
    // table knows. A member of a format with no reader is no picture.
    const formats::format* format = nullptr;
    // The size a picture or texture declares; -1 when not known without reading it.
    std::int64_t width = -1;
    std::int64_t height = -1;
    // Why the member can't be used; empty when it can.
    std::string problem;
    // What a reading of it makes up for (pixels or colours the file doesn't
    // hold), or why its format is not the one its name says: for a note;
    // empty when nothing.
    std::string note;
};

struct archive {
    // Lump names in a WAD are matched without regard to case, as the game does.
    bool ignore_case = false;
    // Its names' '/' are no folders of it (a .wal's one name is its texture's
    // path in the game): a pattern's '*' crosses them, as '**' does.
    bool names_without_folders = false;
    std::vector<member> members;
    // Why the archive can't be used at all; empty when its directory was read.
    std::string problem;
    // What its directory lacks that the header promised; empty when nothing.
    std::string note;
};

const char* kind_name(member_kind k);

// The first member of that name (by the archive's rule of case), or null.
const member* find_member(const archive& a, std::string_view name);
bool has_wildcards(std::string_view pattern);
// '*' any run of characters and '?' any one, neither crossing '/', as the
// shell's; '**' any run at all, folders and all ("gfx/**", "**.lmp").
bool matches(std::string_view pattern, std::string_view name, bool ignore_case);

// The member's bytes: a part of the archive's stream, which must stay open.
void open_member(in_stream& part, const in_stream& whole, const member& m);
// The member's bytes as a stream of its own, which keeps the archive's file
// open and closes it; false when the archive can't be opened.
bool open_member(in_stream& s, const char* archive_name, const member& m);
// The name an extracted member takes under an output folder: its folders kept,
// its extension replaced by ext ("gfx/conback.lmp", "png" -> "gfx/conback.png").
std::string output_name(std::string_view name, std::string_view ext);

// ---- for the directory readers ---------------------------------------------

// Both kinds of archive start with four letters and two 32-bit numbers.
constexpr std::int64_t header_size = 12;

// Names alike, letters of either case alike when ignore_case.
bool same_name(std::string_view a, std::string_view b, bool ignore_case);
// The name of a fixed-size field up to its NUL; false when there is none.
bool field_name(const std::uint8_t* field, std::size_t size, std::string& name);
std::int32_t long_at(const std::uint8_t* b);
// The size bytes of the header into h, which begins with the 4 bytes of magic;
// a.problem says what is wrong: "not WHAT (it doesn't start with MAGIC)", or
// that it is cut short.
bool read_header(in_stream& s, const char* magic, const char* what, std::size_t size, archive& a,
                 std::uint8_t* h);
// Whether a directory of length bytes at offset lies in the file after the
// header; a.problem says why not.
bool directory_fits(archive& a, std::int64_t file_size, std::int64_t offset, std::int64_t length);
// Up to n of the member's first bytes; answers how many it has.
std::size_t peek(const in_stream& whole, const member& m, std::uint8_t* buf, std::size_t n);
// The checks every directory shares, once the members are read: names that
// can't be an output under a folder, bytes outside the file or over the
// directory's or another member's, two members of one name, a member that is
// a folder of another. reserved is the archive's own header and directory.
struct byte_range {
    std::int64_t offset, size;
};
void check_members(archive& a, std::int64_t file_size, const std::vector<byte_range>& reserved);

// An archive is refused when more than half its entries are bad, or when its
// first this many hold none that is good.
constexpr std::int64_t first_entries = 4096;
// Each of the count entries of entry_size bytes at offset, in order, read
// through the stream a chunk at a time; stops when each answers false.
using entry_visit = std::function<bool(const std::uint8_t* entry)>;
void for_each_entry(in_stream& s, std::int64_t offset, std::int64_t count, std::size_t entry_size,
                    const entry_visit& each);
// Whether a member can be used as far as its own entry tells: no problem yet,
// a name that can be an output under a folder, its bytes inside the file.
bool good_alone(const member& m, std::int64_t file_size);
// The whole directory judged an entry at a time (good_entry answers whether
// one is good alone) before any is kept: false, with a.problem, when it is
// refused by the rule above, as soon as that is known. A directory kept
// after it holds at least as many good entries as bad ones.
bool worth_keeping(in_stream& s, archive& a, std::int64_t offset, std::int64_t count,
                   std::size_t entry_size, const entry_visit& good_entry);
// The same rule over the members once read and checked; false, with
// a.problem and no members left, when they fail it.
bool trusted(archive& a);

} // namespace formats
