// The parts of a texture WAD apart from the files: the smaller levels of one
// texture (plain and dithered, a wall and a fence), one texture's lump, and
// the WAD of a thousand lumps written to memory.
#include "bench_data.h"
#include "colour/mip.h"
#include "formats/wad_write.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The game's palette as the levels are made against it: built once, as
// `wad` builds it once for all its textures.
const colour::mip_palette& game_mip_palette() {
    static const colour::mip_palette* p = [] {
        auto* m = new colour::mip_palette;
        colour::build_mip_palette(*m, fixtures::game_palette().data(), true);
        return m;
    }();
    return *p;
}

picture::image texture(int width, int height, int turn = 0) {
    fixtures::image f = bench::picture(width, height);
    picture::image im;
    im.width = static_cast<std::int16_t>(width);
    im.height = static_cast<std::int16_t>(height);
    im.pixels = std::move(f.pixels);
    std::rotate(im.pixels.begin(), im.pixels.begin() + turn % width, im.pixels.end());
    return im;
}

// A fence: a grid of holes (255) over the texture, a quarter of it.
picture::image fence(int side) {
    picture::image im = texture(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((x / 4 + y / 4) % 2 == 0 && (x / 4) % 2 == 0)
                im.pixels[static_cast<std::size_t>(y) * side + x] = 255;
    return im;
}

// range(0): the side; range(1): 1 dithered, 2 a fence, 0 plain.
void make_mips(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const picture::image im = state.range(1) == 2 ? fence(side) : texture(side, side);
    colour::mip_options o;
    o.dither = state.range(1) == 1;
    o.fence = state.range(1) == 2;
    const colour::mip_palette& p = game_mip_palette();
    picture::image levels[3];
    for (auto _ : state) {
        colour::make_mips(p, im, o, levels);
        benchmark::DoNotOptimize(levels[0].pixels.data());
    }
    state.counters["pixels"] = side * side;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side);
}

// The four levels of each of count textures of the benchmark folder's sizes.
std::vector<formats::wad_lump> texture_lumps(int count) {
    std::vector<formats::wad_lump> lumps;
    for (int i = 0; i < count; ++i) {
        picture::image levels[4];
        levels[0] = texture(bench::texture_width(i), bench::texture_height(i), i);
        picture::image smaller[3];
        colour::make_mips(game_mip_palette(), levels[0], {}, smaller);
        for (int l = 0; l < 3; ++l) levels[l + 1] = std::move(smaller[l]);
        const std::string name = "tex" + std::to_string(i);
        lumps.push_back({name, formats::lump_miptex, formats::miptex_lump(name, levels)});
    }
    return lumps;
}

void miptex_lump(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    picture::image levels[4];
    levels[0] = texture(side, side);
    picture::image smaller[3];
    colour::make_mips(game_mip_palette(), levels[0], {}, smaller);
    for (int l = 0; l < 3; ++l) levels[l + 1] = std::move(smaller[l]);
    for (auto _ : state) benchmark::DoNotOptimize(formats::miptex_lump("tex", levels).data());
}

// The WAD of count lumps, sorted and written to memory: no file work.
void write_wad(benchmark::State& state) {
    const std::vector<formats::wad_lump> lumps = texture_lumps(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (const auto& l : lumps) bytes += l.data.size();
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        formats::out_stream s;
        formats::create_memory(s, out);
        if (!formats::write_wad(s, lumps)) std::abort();
        formats::commit(s);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lumps"] = static_cast<double>(lumps.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK(make_mips)
    ->ArgsProduct({{64, 128, 256}, {0, 1, 2}})
    ->ArgNames({"side", "dither_fence"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(miptex_lump)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(write_wad)->Arg(1000)->Unit(benchmark::kMillisecond);
