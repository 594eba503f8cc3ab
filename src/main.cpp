#include "cli/cli.h"
#include "menu/menu.h"
#include "platform/console.h"
#include "platform/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef LUMPIX_VERSION
#define LUMPIX_VERSION "0.0"
#endif

namespace {

// The text on standard output; a full disk or a closed pipe is a failure.
int put_out(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    platform::report("cannot write to standard output: %s", std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return put_out(cli::usage);
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
            return put_out("lumpix " LUMPIX_VERSION "\n");
        if (cli::is_command(argv[1])) return cli::run(argc - 1, argv + 1);
        platform::report("unknown argument '%s' (try --help)", argv[1]);
        return 2;
    }
    platform::start_up();
    menu::run_menu();
    platform::quit(0);
}
