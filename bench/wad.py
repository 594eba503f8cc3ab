#!/usr/bin/python3
"""Times `lumpix wad` building 1,000 textures (sides multiples of 16 from 64
to 256) into one WAD, against `lumpix convert -t lmp` converting the same
pictures one by one into a folder, as whole processes; then the smaller
levels' cost apart, from the benchmark binary (bench_lumpix's make_mips,
miptex_lump and write_wad).

    bench/wad.py [--build build-bench] [--count 1000] [--rounds 5] [--no-rgb]

The textures are made here (bench_make_data textures): half PCX in the
game's palette, half .lmp, all kept index for index; and, unless --no-rgb, a
set of true-colour PNGs of the same sizes, matched to the palette by both
commands. Each round runs every command once, the order turned each round,
the outputs removed before each run; with hyperfine installed, one hyperfine
run a round does the timing. Figures are the medians and the lowest over the
rounds, ratios the median of the rounds' ratios with the lowest and highest.
The default -j (one picture a core) and -j 1 are both timed: at -j 1 the
difference is the cost of a WAD's work per picture, on one core."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from compare import benchmark_runs, median_ratio, peak_kib

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAN = "rm -rf out out.wad"


def commands(build, folder, sets, jobs):
    """(title, argv) pairs, each a wad and its convert, for each set of pictures."""
    lumpix = os.path.join(build, "lumpix")
    j = [] if jobs is None else ["-j", str(jobs)]
    cmds = []
    for s in sets:
        names = sorted(os.path.join(s, n) for n in os.listdir(os.path.join(folder, s)))
        cmds.append((f"wad, {s}/", [lumpix, "wad", "-q", *j, "out.wad", s]))
        cmds.append((f"convert -t lmp, {s}/*", [lumpix, "convert", "-q", *j, "-t", "lmp", "-d", "out", *names]))
    return cmds


def own_loop(cmds, folder):
    got = []
    for _, argv in cmds:
        subprocess.run(["sh", "-c", CLEAN], cwd=folder, check=True)
        start = time.perf_counter()
        r = subprocess.run(argv, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           env=dict(os.environ, LUMPIX_DISPLAY="none"))
        got.append(time.perf_counter() - start)
        if r.returncode != 0:
            sys.exit(f"wad.py: {' '.join(argv[:6])} ... failed: {r.stderr.decode()[:500]}")
    return got


def hyperfine_round(cmds, folder):
    """One hyperfine run of each command, the outputs removed before each."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = ["hyperfine", "-N", "-r", "1", "--style", "none", "--prepare", CLEAN,
                "--export-json", out.name]
        for name, argv in cmds:
            args += ["-n", name, " ".join(argv)]
        subprocess.run(args, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, LUMPIX_DISPLAY="none"))
        return [r["times"][0] for r in json.load(open(out.name))["results"]]


def whole_process(build, folder, sets, count, rounds, jobs):
    cmds = commands(build, folder, sets, jobs)
    use_hyperfine = shutil.which("hyperfine") is not None
    per_round = []
    for r in range(rounds):
        order = list(range(len(cmds)))
        if r % 2:
            order.reverse()
        times = (hyperfine_round if use_hyperfine else own_loop)([cmds[i] for i in order], folder)
        got = [0.0] * len(cmds)
        for i, t in zip(order, times):
            got[i] = t
        per_round.append(got)
    how = "hyperfine, one run a round" if use_hyperfine else "one run a round"
    print(f"\n{count:,} textures, -j {jobs or 'default (one a core)'}, {rounds} rounds ({how}).\n")
    print("| command | wall, s: median (lowest) | µs a texture | wad / convert: median (lowest–highest) |")
    print("|---|---|---|---|")
    for i, (name, _) in enumerate(cmds):
        wall = [r[i] for r in per_round]
        pair = i - i % 2
        ratio = median_ratio(per_round, pair, pair + 1)
        cell = f"{ratio[0]:.2f} ({ratio[1]:.2f}–{ratio[2]:.2f})" if i % 2 == 0 else ""
        print(f"| {name} | {statistics.median(wall):.3f} ({min(wall):.3f}) "
              f"| {statistics.median(wall) / count * 1e6:,.0f} | {cell} |")
    return cmds


def memory(cmds, folder):
    print("\nPeak memory (GNU time's maximum resident set), one run each:\n")
    print("| command | KiB |")
    print("|---|---|")
    for name, argv in cmds:
        subprocess.run(["sh", "-c", CLEAN], cwd=folder, check=True)
        print(f"| {name} | {peak_kib(argv, folder):,} |")


def texture_pixels(count):
    """The level-0 pixels of the benchmark set, as bench_data.cpp sizes it."""
    return sum((64 + 16 * (i % 13)) * (64 + 16 * (i * 7 // 3 % 13)) for i in range(count))


def mips_apart(build, count, repetitions):
    runs = benchmark_runs(build, tempfile.gettempdir(), "--benchmark_filter=make_mips|miptex_lump|write_wad",
                          f"--benchmark_repetitions={repetitions}")
    print(f"\nIn-process, microseconds a call: median (lowest of {repetitions} repetitions); "
          "make_mips's dither_fence: 0 plain, 1 dithered, 2 a fence.\n")
    print("| benchmark | µs | ns a level-0 pixel |")
    print("|---|---|---|")
    for name, times in runs.items():
        side = next((int(p.split(":")[1]) for p in name.split("/") if p.startswith("side:")), None)
        if side is None and name.startswith("miptex_lump/"):
            side = int(name.split("/")[1])
        per = f"{statistics.median(times) * 1e3 / side / side:.2f}" if side else ""
        print(f"| {name} | {statistics.median(times):,.1f} ({min(times):,.1f}) | {per} |")
    pixels = texture_pixels(count)
    for label, key in (("plain", "make_mips/side:256/dither_fence:0"),
                       ("dithered", "make_mips/side:256/dither_fence:1")):
        if key in runs:
            per_pixel = statistics.median(runs[key]) / 65536
            print(f"\nThe {count:,} textures' smaller levels, {label}, at 256 x 256's cost a pixel: "
                  f"{per_pixel * pixels / 1e3:,.0f} ms of one core ({pixels / 1e6:.1f} M level-0 pixels).")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build-bench"))
    p.add_argument("--count", type=int, default=1000)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--repetitions", type=int, default=3, help="of each in-process benchmark")
    p.add_argument("--no-rgb", action="store_true", help="the indexed set alone, no true-colour PNGs")
    p.add_argument("--where", default=tempfile.gettempdir(), help="the folder to work in")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    for exe in ["lumpix", "bench_make_data", "bench_lumpix"]:
        if not os.path.exists(os.path.join(build, exe)):
            sys.exit(f"wad.py: no {exe} in {build}")
    folder = tempfile.mkdtemp(prefix="lumpix-wad-", dir=a.where)
    try:
        subprocess.run([os.path.join(build, "bench_make_data"), "textures", folder, str(a.count),
                        *([] if a.no_rgb else ["rgb"])], check=True)
        sets = ["tex"] + ([] if a.no_rgb else ["rgb"])
        cmds = whole_process(build, folder, sets, a.count, a.rounds, None)
        whole_process(build, folder, sets, a.count, a.rounds, 1)
        if shutil.which("/usr/bin/time"):
            memory(cmds, folder)
        mips_apart(build, a.count, a.repetitions)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
