// The work of one command, in-process, on the benchmark picture: each reader,
// the palette fix and each writer on their own, and the listing of a big folder.
#include "bench_data.h"
#include "colour/fix.h"
#include "formats/lmp.h"
#include "formats/palette.h"
#include "formats/pcx.h"
#include "menu/operations.h"
#include "picture/picture.h"
#include "platform/console.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void picture_folder(int width, int height) {
    bench::enter_folder("picture-" + std::to_string(width) + "x" + std::to_string(height),
                        bench::make_picture_folder, width, height);
}

// The benchmark picture's files in memory, and the picture read from them.
struct loaded {
    fixtures::bytes pcx, lmp;
    picture::image im;
};

loaded load(int width, int height) {
    picture_folder(width, height);
    loaded l{fixtures::read_file("pic.pcx"), fixtures::read_file("pic.lmp"), {}};
    formats::in_stream s;
    formats::open_memory(s, l.pcx.data(), l.pcx.size());
    formats::read_pcx(s, l.im);
    return l;
}

formats::pcx_template game_template() {
    formats::pcx_template t;
    fixtures::bytes h = fixtures::read_file("header.dat"),
                    pal = fixtures::read_file("quakepal.pal");
    std::memcpy(t.header, h.data(), sizeof t.header);
    formats::widen_levels(pal.data(), t.palette);
    return t;
}

void set_pixels(benchmark::State& state, int width, int height) {
    state.counters["pixels"] = width * height;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}

int width_of(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
int height_of(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

// The PCX reader and writer on the picture in memory: the coding loops alone,
// no file work. Without a pcx_code they run the vector code where the
// processor has it; the _plain benchmarks run the plain loops beside them.
void read_pcx_with(benchmark::State& state, formats::pcx_code code) {
    loaded l = load(width_of(state), height_of(state));
    picture::image im;
    for (auto _ : state) {
        formats::in_stream s;
        formats::open_memory(s, l.pcx.data(), l.pcx.size());
        formats::read_pcx(s, im, nullptr, code);
        benchmark::DoNotOptimize(im.pixels.data());
    }
    set_pixels(state, width_of(state), height_of(state));
}

void write_pcx_with(benchmark::State& state, formats::pcx_code code) {
    loaded l = load(width_of(state), height_of(state));
    const formats::pcx_template t = game_template();
    fixtures::bytes out;
    for (auto _ : state) {
        formats::out_stream s;
        formats::create_memory(s, out);
        formats::write_pcx(s, l.im, t, code);
        formats::commit(s);
        benchmark::DoNotOptimize(out.data());
    }
    set_pixels(state, width_of(state), height_of(state));
}

void read_pcx(benchmark::State& state) { read_pcx_with(state, formats::fastest_pcx_code()); }
void write_pcx(benchmark::State& state) { write_pcx_with(state, formats::fastest_pcx_code()); }
void read_pcx_plain(benchmark::State& state) { read_pcx_with(state, formats::pcx_code::plain); }
void write_pcx_plain(benchmark::State& state) { write_pcx_with(state, formats::pcx_code::plain); }

void read_lmp(benchmark::State& state) {
    loaded l = load(width_of(state), height_of(state));
    picture::image im;
    for (auto _ : state) {
        formats::in_stream s;
        formats::open_memory(s, l.lmp.data(), l.lmp.size());
        formats::read_lmp(s, im);
        benchmark::DoNotOptimize(im.pixels.data());
    }
    set_pixels(state, width_of(state), height_of(state));
}

void write_lmp(benchmark::State& state) {
    loaded l = load(width_of(state), height_of(state));
    fixtures::bytes out;
    for (auto _ : state) {
        formats::out_stream s;
        formats::create_memory(s, out);
        formats::write_lmp(s, l.im);
        formats::commit(s);
        benchmark::DoNotOptimize(out.data());
    }
    set_pixels(state, width_of(state), height_of(state));
}

// The menu's steps on its files, as a command meets them: the game's palette
// loaded and the picture read from pic.pcx, drawn on the screen too.
void menu_state() {
    picture_folder(320, 200);
    menu::enter_graphics();
    if (!menu::open_pcx("pic.pcx")) std::abort();
}

void menu_read_pcx(benchmark::State& state) {
    menu_state();
    for (auto _ : state) benchmark::DoNotOptimize(menu::open_pcx("pic.pcx"));
    set_pixels(state, 320, 200);
}

// The fix rewrites the screen and the picture in place; doing it again costs
// the same, as the cost doesn't depend on the pixels' values.
void fix_palette(benchmark::State& state) {
    menu_state();
    menu::match_limit = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        menu::fix_palette();
        benchmark::ClobberMemory();
    }
    menu::match_limit = 256;
}

void build_remap(benchmark::State& state) {
    loaded l = load(320, 200);
    fixtures::bytes game = fixtures::read_file("quakepal.pal");
    std::uint8_t own[768], remap[256];
    for (int k = 0; k < 768; ++k) own[k] = static_cast<std::uint8_t>(l.im.palette[k] >> 2);
    for (auto _ : state) {
        colour::build_remap(own, game.data(), static_cast<int>(state.range(0)),
                            colour::levels::signed_bytes, remap);
        benchmark::DoNotOptimize(remap);
    }
}

// The remap alone, on a 320x200 picture's pixels, in the loop the processor
// runs (vector where it has AVX2) and in the plain one.
template <void (*remap_fn)(const std::uint8_t*, std::uint8_t*, std::size_t)>
void remap(benchmark::State& state) {
    loaded l = load(320, 200);
    std::uint8_t table[256];
    for (int k = 0; k < 256; ++k) table[k] = static_cast<std::uint8_t>(255 - k);
    for (auto _ : state) {
        remap_fn(table, l.im.pixels.data(), l.im.pixels.size());
        benchmark::ClobberMemory();
    }
    set_pixels(state, 320, 200);
}
void remap_pixels(benchmark::State& state) { remap<colour::remap_pixels>(state); }
void remap_plain(benchmark::State& state) { remap<colour::remap_plain>(state); }

// Everything F does between the keys: read, fix, keep the backup, write.
void fix_in_place(benchmark::State& state) {
    menu_state();
    for (auto _ : state) {
        menu::open_pcx("pic.pcx");
        menu::fix_palette();
        menu::save_as_pcx("pic.pcx", "pic.pcx", "backup.pcx");
    }
}

void list_files(benchmark::State& state) {
    int files = static_cast<int>(state.range(0)), matching = static_cast<int>(state.range(1));
    bench::enter_folder("listing-" + std::to_string(files) + "-" + std::to_string(matching),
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

// Picture sizes up to the screen's, and larger ones as modern engines ship.
void picture_sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] :
         {std::pair{40, 25}, {80, 50}, {160, 100}, {320, 200}, {640, 400}, {640, 512}})
        b->Args({w, h});
}

} // namespace

BENCHMARK(read_pcx)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(write_pcx)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_pcx_plain)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(write_pcx_plain)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_lmp)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(write_lmp)->Apply(picture_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(fix_palette)->Arg(256)->Arg(224)->Unit(benchmark::kMicrosecond);
BENCHMARK(build_remap)->Arg(256)->Arg(224)->Unit(benchmark::kMicrosecond);
BENCHMARK(remap_pixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(remap_plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(menu_read_pcx)->Unit(benchmark::kMicrosecond);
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
