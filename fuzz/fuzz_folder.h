// What every fuzz target shares: a private folder to work in (the readers and
// writers take names in the current folder), and the work budget of a read.
#pragma once
#include "fixtures.h"
#include "picture/picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

// Makes a fresh folder under TMPDIR, goes there and removes it at exit.
inline void enter_private_folder() {
    static std::string folder;
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumpix-fuzz-XXXXXX";
    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) {
        std::perror("lumpix fuzz: private folder");
        std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(folder); });
}

inline void put_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(name);
        std::abort();
    }
}

// A fresh screen, as a command starts with.
inline void clear_screen() {
    std::memset(picture::frame_buffer, 0, sizeof picture::frame_buffer);
    picture::picture_width = 0;
    picture::picture_height = 0;
    picture::bytes_stored = 0;
}

// The whole window is 64 KiB, so a read never needs to store more than a few
// passes of it beyond what the file's own bytes expand to; a reader that walks
// the pixels a hostile header declares goes far past this.
constexpr std::uint64_t window_passes = 8;

inline void check_budget(const char* what, std::uint64_t limit) {
    if (picture::bytes_stored <= limit) return;
    std::fprintf(stderr, "%s stored %llu bytes, over its budget of %llu\n", what,
                 static_cast<unsigned long long>(picture::bytes_stored),
                 static_cast<unsigned long long>(limit));
    std::abort();
}

} // namespace fuzz
