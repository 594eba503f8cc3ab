// True colour to the game's palette, in-process: the whole `convert PNG LMP`
// command, and its steps on their own (reading the PNG, matching its colours
// with a matcher made for the picture, as one command does, or one already
// used, as the later pictures of a batch find it), on a painted scene and a
// noisy one.
#include "bench_data.h"
#include "cli/cli.h"
#include "colour/match.h"
#include "formats/png.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const char* const names[] = {"painted.png", "noisy.png"};

// The folder of the true-colour pictures, made once for the whole run.
const std::string& folder() {
    return bench::enter_folder("truecolour", bench::make_true_colour_folder, 320, 200);
}

fixtures::bytes file_of(const benchmark::State& state) {
    return fixtures::read_file(folder() + "/" + names[state.range(0)]);
}

void set_pixels(benchmark::State& state) {
    state.SetLabel(names[state.range(0)]);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 320 * 200);
}

// lumpix convert -f NAME out.lmp, as the command line runs it.
void convert_png(benchmark::State& state) {
    folder(); // entered: the command names the pictures by their names in it
    std::string words[] = {"convert", "-f", names[state.range(0)], "out.lmp"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    for (auto _ : state)
        if (cli::run(4, argv) != 0) std::abort();
    set_pixels(state);
}

void read_png(benchmark::State& state) {
    const fixtures::bytes file = file_of(state);
    for (auto _ : state) {
        formats::in_stream s;
        formats::open_memory(s, file.data(), file.size());
        picture::any_image im;
        formats::png_failure failure;
        if (!formats::read_png(s, im, failure)) std::abort();
        benchmark::DoNotOptimize(im.rgba.rgba.data());
    }
    set_pixels(state);
}

picture::rgba_image decoded(const benchmark::State& state) {
    const fixtures::bytes file = file_of(state);
    formats::in_stream s;
    formats::open_memory(s, file.data(), file.size());
    picture::any_image im;
    formats::png_failure failure;
    if (!formats::read_png(s, im, failure)) std::abort();
    return im.rgba;
}

// range(1): 0 a matcher made for each picture, 1 one made once; range(2):
// dithered; range(3): the game's palette in 6-bit levels (quakepal.pal) or
// 8-bit ones (a mod's palette.lmp).
void match_pixels(benchmark::State& state) {
    const picture::rgba_image in = decoded(state);
    const bool six = state.range(3) == 6;
    const fixtures::bytes palette = six ? fixtures::game_palette() : fixtures::game_palette_8bit();
    const bool fresh = state.range(1) == 0, dither = state.range(2) != 0;
    colour::matcher kept;
    colour::build_matcher(kept, palette.data(), six, 256);
    picture::image out;
    for (auto _ : state) {
        if (fresh) {
            colour::matcher m;
            colour::build_matcher(m, palette.data(), six, 256);
            colour::match_pixels(m, in, out, dither);
        } else {
            colour::match_pixels(kept, in, out, dither);
        }
        benchmark::DoNotOptimize(out.pixels.data());
    }
    set_pixels(state);
}

} // namespace

BENCHMARK(convert_png)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_png)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(match_pixels)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {6, 8}})
    ->ArgNames({"picture", "reused", "dither", "levels"})
    ->Unit(benchmark::kMicrosecond);
