// Makes the comparison script's folders:
//   bench_make_data picture DIR [WIDTH HEIGHT]
//   bench_make_data batch DIR COUNT
//   bench_make_data archive DIR MEGABYTES
//   bench_make_data listing DIR FILES MATCHING
//   bench_make_data truecolour DIR
//   bench_make_data textures DIR COUNT [rgb]
#include "bench_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Hands the work to one folder maker, chosen by the first argument together with the exact
// argument count. A known word with the wrong number of arguments therefore matches no branch and
// ends at the usage text with status 2.
int main(int argc, char** argv) {
    // The count is tested first because argv[1] is null when no argument is given, and strcmp must
    // not get that. WIDTH and HEIGHT come together or not at all: argc 3 takes 320 by 200, argc 5
    // takes both numbers, argc 4 is refused.
    if (argc >= 3 && std::strcmp(argv[1], "picture") == 0 && (argc == 3 || argc == 5)) {
        int w = argc == 5 ? std::atoi(argv[3]) : 320, h = argc == 5 ? std::atoi(argv[4]) : 200;
        bench::make_picture_folder(argv[2], w, h);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "batch") == 0) {
        bench::make_batch_folder(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "archive") == 0) {
        bench::make_archive_folder(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "listing") == 0) {
        bench::make_listing_folder(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "truecolour") == 0) {
        bench::make_true_colour_folder(argv[2]);
        return 0;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "textures") == 0) {
        // With argc 4, argv[4] is the null that ends argv, so the count guards strcmp here too. A
        // last word other than "rgb" is accepted and passes false.
        bench::make_texture_folder(argv[2], std::atoi(argv[3]),
                                   argc == 5 && std::strcmp(argv[4], "rgb") == 0);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_make_data picture DIR [WIDTH HEIGHT]\n"
                         "       bench_make_data batch DIR COUNT\n"
                         "       bench_make_data archive DIR MEGABYTES\n"
                         "       bench_make_data listing DIR FILES MATCHING\n"
                         "       bench_make_data truecolour DIR\n"
                         "       bench_make_data textures DIR COUNT [rgb]\n");
    return 2;
}
