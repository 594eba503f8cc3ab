// File services. Readers get regular files only; every write goes to a
// temporary file beside its target and takes the target's place only once it
// is complete, so a failed write never leaves a damaged file.
//
// Several files may be written at once, from several threads: nothing here is
// global but the table of live temporary files that a fatal signal removes.
// Nothing here prints: a failure says why in the out_file, for the caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::files {

// What a file was when it was opened: if any of it differs later, the name
// stands for another file, or the file was changed meanwhile.
struct identity {
    bool known = false;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0;
    std::int64_t mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const identity&) const = default;
};

struct in_file {
    int fd = -1;
    identity id; // its size too
};

// An in_file kept open past its reading, closed when this goes: a fix in
// place locks the very file it read at the commit (write_options::read_fd).
class kept_in_file {
  public:
    kept_in_file() = default;
    kept_in_file(const kept_in_file&) = delete;
    kept_in_file& operator=(const kept_in_file&) = delete;
    ~kept_in_file();
    void keep(in_file& f); // takes f's descriptor over; f is left closed
    int fd() const { return file_.fd; }

  private:
    in_file file_;
};

// Opens a regular file for reading: never blocks, never becomes a controlling
// terminal, and anything but a regular file is refused before a byte is read.
bool open_in(const char* name, in_file& f);
// Reads up to n bytes at pos; answers how many there were (0 past the end).
std::size_t read_at(in_file& f, std::int64_t pos, void* buf, std::size_t n);
void close_in(in_file& f);

struct write_options {
    // At the commit the old target becomes this file (replacing an earlier
    // one) and the new file takes its place, under a lock on the folder.
    const char* backup = nullptr;
    // The file the target must still be (the one the picture was read from,
    // kept by the caller until the commit); if it is another file by the time
    // of the commit, nothing changes.
    const identity* must_be = nullptr;
    // False: an existing target is a failure, and the commit never replaces a
    // file that appeared meanwhile.
    bool may_replace = true;
    // False: an existing backup is a failure (EEXIST, at the commit).
    bool backup_may_replace = true;
    // The backup's name is shared by several targets (the menu's backup.pcx):
    // swaps of different targets must not interleave, so the commit takes a
    // lock on the whole folder. A backup of its own target's name (NAME.bak)
    // is only ever swapped for that target: a lock on the target is enough.
    bool backup_shared = true;
    // The file must_be describes, still open (the caller's, left open): the
    // swap locks it as it is instead of opening the target's name again, and
    // a name that has moved on to another file is a file changed since it
    // was read. -1: the name is opened to be locked.
    int read_fd = -1;
};

enum class failed_step {
    none,
    write,      // making, writing or putting the new file in place
    backing_up, // the old target could not become the backup; it is unchanged
};

// Names are kept whole, however long: one the system refuses is a failure
// ("File name too long"), never a shorter name that might be another file.
struct out_file {
    int fd = -1;
    int error = 0;            // the first write error, 0 while all is well
    int code = 0;             // the errno of the failure, 0 when the reason is none
    int slot = -1;            // in the table of live temporary files
    unsigned new_mode = 0644; // the mode a new file gets here (the umask applied)
    bool mode_final = false;  // made with the mode it keeps as a new file
    write_options options;    // its backup, if any, is `backup` below
    bool with_backup = false;
    failed_step failed = failed_step::none;
    std::string target;
    std::string temp; // empty for a file of no name yet, named by the commit
    std::string backup;
    std::string reason; // why it failed, as "No space left on device"
};

// Starts writing target. False when it can't be written; an existing target
// without write permission is refused, whoever runs us. A new file has no
// name until the commit gives it its own, where the file system allows: no
// other name of it can ever be left behind. Whether the target is there is
// then learnt at the commit, from the link that names it (a target that is a
// folder fails with code EISDIR, one that may not be replaced with EEXIST).
bool create_out(const char* target, out_file& f, const write_options& options = {});
void write_out(out_file& f, const void* data, std::size_t n);
// Puts the finished file in place of its target (and the old one as the
// backup, when asked). False on failure, with every file as it was.
bool commit_out(out_file& f);
// Drops the temporary file: the target stays as it was.
void abandon_out(out_file& f);

// The line that tells the user what failed, without "lumpix: ":
// "cannot write NAME: REASON" or "cannot move NAME to BACKUP: REASON; NAME is unchanged".
void describe_failure(const out_file& f, char* line, std::size_t size);

bool same_file(const char* a, const char* b);

// When name doesn't exist and exactly one entry of its folder has the same
// name but for the case of its letters, that entry's name into out (of size
// bytes, at least as long as name). False otherwise.
bool find_ignoring_case(const char* name, char* out, std::size_t size);

} // namespace platform::files
