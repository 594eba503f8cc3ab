// The work of one command, in-process, on the benchmark picture: each reader,
// the palette fix and each writer on their own, and the listing of a big folder.
#include "bench_data.h"
#include "colour/fix.h"
#include "formats/lmp.h"
#include "formats/pcx.h"
#include "picture/picture.h"
#include "platform/console.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

std::string root;

void remove_root() {
    if (!root.empty()) std::filesystem::remove_all(root);
}

// A folder made once per set of arguments and kept for the whole run.
void enter_folder(const std::string& key, void (*make)(const std::string&, int, int), int a,
                  int b) {
    static std::map<std::string, std::string> made;
    if (root.empty()) {
        // LUMPIX_BENCH_DIR puts the folders on another file system (/dev/shm: no disk).
        const char* where = std::getenv("LUMPIX_BENCH_DIR");
        std::string tmpl = std::string(where && *where ? where : "/tmp") + "/lumpix-bench-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        std::atexit(remove_root);
    }
    auto it = made.find(key);
    if (it == made.end()) {
        std::string dir = root + "/" + key;
        make(dir, a, b);
        it = made.emplace(key, dir).first;
    }
    if (chdir(it->second.c_str()) != 0) std::abort();
}

void picture_folder(int width, int height) {
    enter_folder("picture-" + std::to_string(width) + "x" + std::to_string(height),
                 bench::make_picture_folder, width, height);
}

// The state a command has when it reaches the step measured: the game's
// palette loaded, the picture read.
void load(int width, int height, bool pcx) {
    picture_folder(width, height);
    picture::enter_graphics();
    bool ok = pcx ? formats::read_pcx("pic.pcx") : formats::read_lmp("pic.lmp");
    if (!ok) std::abort();
}

void set_pixels(benchmark::State& state, int width, int height) {
    state.counters["pixels"] = width * height;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}

void read_pcx(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    load(w, h, true);
    for (auto _ : state) benchmark::DoNotOptimize(formats::read_pcx("pic.pcx"));
    set_pixels(state, w, h);
}

void write_pcx(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    load(w, h, true);
    for (auto _ : state) benchmark::DoNotOptimize(formats::write_pcx("out.pcx"));
    set_pixels(state, w, h);
}

// Decode plus encode, as P, L and F each do one of each.
void read_write_pcx(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    load(w, h, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(formats::read_pcx("pic.pcx"));
        benchmark::DoNotOptimize(formats::write_pcx("out.pcx"));
    }
    set_pixels(state, w, h);
}

void read_lmp(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    load(w, h, false);
    for (auto _ : state) benchmark::DoNotOptimize(formats::read_lmp("pic.lmp"));
    set_pixels(state, w, h);
}

void write_lmp(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    load(w, h, false);
    for (auto _ : state) benchmark::DoNotOptimize(formats::write_lmp("out.lmp"));
    set_pixels(state, w, h);
}

// The fix rewrites the screen in place; doing it again costs the same, as the
// cost doesn't depend on the pixels' values.
void fix_palette(benchmark::State& state) {
    load(320, 200, true);
    colour::match_limit = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        colour::fix_palette();
        benchmark::ClobberMemory();
    }
    colour::match_limit = 256;
}

void build_remap_table(benchmark::State& state) {
    load(320, 200, true);
    colour::match_limit = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        colour::build_remap_table();
        benchmark::ClobberMemory();
    }
    colour::match_limit = 256;
}

// Everything F does between the keys: read, fix, keep the backup, write.
void fix_in_place(benchmark::State& state) {
    load(320, 200, true);
    for (auto _ : state) {
        formats::read_pcx("pic.pcx");
        colour::fix_palette();
        formats::write_pcx("pic.pcx", "backup.pcx");
    }
}

void list_files(benchmark::State& state) {
    int files = static_cast<int>(state.range(0)), matching = static_cast<int>(state.range(1));
    enter_folder("listing-" + std::to_string(files) + "-" + std::to_string(matching),
                 bench::make_listing_folder, files, matching);
    // The listing goes to standard output; here it goes nowhere.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (auto _ : state) platform::list_files("dir *.pcx");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
    state.counters["files"] = files;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * files);
}

// Picture sizes up to the screen's, and one twice as big each way (it wraps
// round the display window, but is still read and written whole).
void picture_sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{40, 25}, {80, 50}, {160, 100}, {320, 200}, {640, 400}})
        b->Args({w, h});
}

} // namespace

BENCHMARK(read_pcx)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(write_pcx)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_write_pcx)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_lmp)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(write_lmp)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(fix_palette)->Arg(256)->Arg(224)->Unit(benchmark::kMicrosecond);
BENCHMARK(build_remap_table)->Arg(256)->Arg(224)->Unit(benchmark::kMicrosecond);
BENCHMARK(fix_in_place)->Unit(benchmark::kMicrosecond);
BENCHMARK(list_files)
    ->Args({1000, 20})
    ->Args({3000, 60})
    ->Args({10000, 200})
    ->Args({30000, 600})
    ->Args({100000, 2000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
