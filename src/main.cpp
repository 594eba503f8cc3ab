#include "cli/cli.h"
#include "cli/version.h"
#include "menu/menu.h"
#include "platform/lifetime.h"
#include "platform/report.h"
#include "platform/system.h"

#include <cstring>

int main(int argc, char** argv) {
    // First of all: a file opened while 2 is closed would take the lines meant for standard error.
    platform::system::open_closed_standard_descriptors();
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        if (argc == 2 && help) return cli::put_out(cli::usage);
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
            return cli::put_out(("lumpix " LUMPIX_VERSION "\n" + cli::built_in()).c_str());
        if (cli::is_command(argv[1])) return cli::run(argc - 1, argv + 1);
        platform::report("unknown argument '%s' (try --help)", argv[1]);
        return 2;
    }
    platform::start_up();
    menu::run_menu();
    platform::quit(0);
}
