#include "cli/cli.h"
#include "menu/menu.h"
#include "platform/console.h"

#include <cstdio>
#include <cstring>

#ifndef LUMPIX_VERSION
#define LUMPIX_VERSION "0.0"
#endif

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(cli::usage, stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::puts("lumpix " LUMPIX_VERSION);
            return 0;
        }
        if (cli::is_command(argv[1])) return cli::run(argc - 1, argv + 1);
        std::fprintf(stderr, "lumpix: unknown argument '%s' (try --help)\n", argv[1]);
        return 2;
    }
    platform::start_up();
    menu::run_menu();
    platform::quit(0);
}
