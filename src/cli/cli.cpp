/*
 * Turns a command line into one call of a command, and what came of it into an exit status. run
 * parses the arguments into options, answers --help itself and otherwise hands the options to the
 * command's function. The commands come back to the helpers here for their refusals, their batch
 * settings and, at the end, status_of.
 */
#include "cli/cli.h"

#include "cli/batch.h"
#include "cli/commands.h"
#include "formats/format.h"
#include "platform/signals.h"
#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

bool is_command(const char* word) {
    command c;
    return command_named(word, c);
}

int usage_error(const std::string& line) {
    say_failure(line);
    return 2;
}

batch_settings settings_of(const options& o) {
    // A jobs of 0 takes one thread for each core; run_batch lowers that to the number of pictures.
    return {o.jobs ? o.jobs : platform::system::cores(), !o.quiet};
}

std::string not_a_format(const std::string& name) {
    return name + ": not a format lumpix writes (" + formats::extensions_written() + ")";
}

std::string read_only(const std::string& name, const formats::format& f) {
    return name + ": " + f.what + " is read, never written (lumpix writes " +
           formats::extensions_written() + ")";
}

std::string more_than_one(const char* what, std::size_t count) {
    return std::string(what) + " takes one picture, not a pattern of " + std::to_string(count) +
           " (try --help)";
}

int status_of(bool all_ok) {
    // Output is buffered, so a full disk may show only at the flush; ferror catches a write that
    // failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        platform::signals::after_write_error(errno);
        say_failure(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 1;
    }
    return all_ok ? 0 : 1;
}

int put_out(const char* text) {
    // The result can go unread, as a failed write leaves the stream's error flag for status_of.
    std::fputs(text, stdout);
    return status_of(true);
}

int run(int argc, char** argv) {
    // A signal in the middle of a batch waits for the names being given,
    // removes every temporary file and says which outputs were not written
    // and how many pictures were not started; a file size limit is a failed write.
    platform::signals::start_with_a_thread();
    command c;
    // The answer isn't checked, so argv[0] must be a word is_command accepts.
    command_named(argv[0], c);
    options o;
    std::string error;
    if (!parse(c, argc, argv, o, error)) return usage_error(error);
    if (o.help) return put_out(usage_of(c).c_str());
    switch (c) {
    case command::convert:
        return convert(o);
    case command::fix:
        return fix(o);
    case command::view:
        return view(o);
    case command::info:
        return info(o);
    case command::list:
        return list(o);
    case command::palette:
        return palette(o);
    case command::init:
        return init(o);
    case command::wad:
        return wad(o);
    case command::remip:
        return remip(o);
    case command::sheet:
        return sheet(o);
    }
    return 2;
}

} // namespace cli
