#!/usr/bin/python3
"""True colour to the game's palette: a 320 x 200 true-colour PNG (a painted
scene, and the same with a grain that gives nearly every pixel a colour of
its own) to a .lmp, by lumpix and by Pillow's quantize(palette=...,
dither=NONE), as whole processes and in process.

    bench/png.py [--build build-bench] [--rounds 20] [--runs 5]

Whole processes: every command in each round, one hyperfine run a round, as
compare.py does; times are medians over all runs with the quartiles, ratios
the median of the rounds' ratios with their range. Peak memory is GNU time's
%M over 9 runs. In process: bench_lumpix's PNG benchmarks, and Pillow timed
in one Python process, its palette made for each picture (as one
conversion has it) or made once and kept (as a batch of many has it: Pillow
keeps the answers it found on the palette)."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

from compare import benchmark_runs, hyperfine, median_ratio, peak_kib, quartiles, run

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PICTURES = ["painted", "noisy"]

PILLOW = ("from PIL import Image; "
          "im = Image.open('{pic}.png').convert('RGB')"
          ".quantize(palette=Image.open('pal.png'), dither=Image.Dither.{dither}); "
          "open('out.lmp', 'wb').write(im.size[0].to_bytes(4, 'little') + "
          "im.size[1].to_bytes(4, 'little') + im.tobytes())")

IN_PROCESS = r"""
import statistics, sys, timeit
from PIL import Image
def lmp(im):
    with open('out.lmp', 'wb') as f:
        f.write(im.size[0].to_bytes(4, 'little') + im.size[1].to_bytes(4, 'little') + im.tobytes())
kept = Image.open('pal.png')
kept.load()
rows = []
for pic in sys.argv[1:]:
    name = pic + '.png'
    rgb = Image.open(name).convert('RGB')
    kept_quantize = lambda: rgb.quantize(palette=kept, dither=Image.Dither.NONE)
    kept_quantize()  # the kept palette has seen this picture's colours once
    steps = {
        'convert, a palette made for it': lambda: lmp(Image.open(name).convert('RGB').quantize(
            palette=Image.open('pal.png'), dither=Image.Dither.NONE)),
        'convert, the palette kept': lambda: lmp(Image.open(name).convert('RGB').quantize(
            palette=kept, dither=Image.Dither.NONE)),
        'decode': lambda: Image.open(name).convert('RGB'),
        'quantize, a palette made for it': lambda: rgb.quantize(palette=Image.open('pal.png'),
                                                                dither=Image.Dither.NONE),
        'quantize, the palette kept': kept_quantize,
        'open pal.png alone': lambda: Image.open('pal.png').load(),
    }
    for step, f in steps.items():
        times = [t / 20 * 1e6 for t in timeit.repeat(f, number=20, repeat=9)]
        rows.append((pic, step, statistics.median(times), min(times), max(times)))
for r in rows:
    print('%s\t%s\t%.1f\t%.1f\t%.1f' % r)
"""


def make_folder(build):
    folder = tempfile.mkdtemp(prefix="lumpix-png-")
    run([os.path.join(build, "bench_make_data"), "truecolour", folder])
    run(["/usr/bin/convert", os.path.join(folder, "pal.ppm"), os.path.join(folder, "pal.png")])
    return folder


def commands(build, pic):
    lumpix = os.path.join(build, "lumpix")
    python = "/usr/bin/python3"
    return [
        ("lumpix", f"{lumpix} convert {pic}.png out.lmp"),
        ("lumpix, 8-bit palette.lmp", f"{lumpix} convert -p palette.lmp {pic}.png out.lmp"),
        ("Pillow", f'{python} -c "{PILLOW.format(pic=pic, dither="NONE")}"'),
        ("lumpix --dither", f"{lumpix} convert --dither {pic}.png out.lmp"),
        ("Pillow, dithered", f'{python} -c "{PILLOW.format(pic=pic, dither="FLOYDSTEINBERG")}"'),
    ]


def median_peak_kib(cmd, folder, runs=9):
    return statistics.median(peak_kib(["sh", "-c", "rm -f out.lmp; exec " + cmd], folder)
                             for _ in range(runs))


def whole_process(build, folder, rounds, runs):
    print(f"\nWhole processes, {rounds} rounds of {runs} runs, LUMPIX_DISPLAY=none.\n")
    print("| picture | command | time, ms: median (quartiles) | / lumpix | peak memory, KiB |")
    print("|---|---|---|---|---|")
    for pic in PICTURES:
        cmds = commands(build, pic)
        times = [[] for _ in cmds]
        per_round = []
        for _ in range(rounds):
            got = hyperfine(cmds, folder, runs, prepare="rm -f out.lmp")
            for i, t in enumerate(got):
                times[i] += t
            per_round.append([statistics.median(t) for t in got])
        for i, (name, cmd) in enumerate(cmds):
            q1, med, q3 = quartiles(times[i])
            rs = median_ratio(per_round, i, 0)
            print(f"| {pic} | {name} | {med * 1e3:.2f} ({q1 * 1e3:.2f}–{q3 * 1e3:.2f}) "
                  f"| {rs[0]:.2f} ({rs[1]:.2f}–{rs[2]:.2f}) "
                  f"| {median_peak_kib(cmd, folder):,.0f} |")


def in_process(build, folder):
    runs = benchmark_runs(build, folder, "--benchmark_repetitions=9",
                          "--benchmark_filter=convert_png|read_png|match_pixels")
    print("\nIn process, lumpix (bench_lumpix), µs a call: median (lowest–highest of 9).\n")
    print("| benchmark | µs |")
    print("|---|---|")
    for name, t in runs.items():
        print(f"| {name} | {statistics.median(t):,.1f} ({min(t):,.1f}–{max(t):,.1f}) |")
    lines = run(["/usr/bin/python3", "-c", IN_PROCESS, *PICTURES], cwd=folder, capture_output=True,
                text=True).stdout.splitlines()
    print("\nIn process, Pillow, µs a call: median (lowest–highest of 9 repeats of 20).\n")
    print("| picture | step | µs |")
    print("|---|---|---|")
    for line in lines:
        pic, step, med, lo, hi = line.split("\t")
        print(f"| {pic} | {step} | {float(med):,.1f} ({float(lo):,.1f}–{float(hi):,.1f}) |")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    p.add_argument("--rounds", type=int, default=20)
    p.add_argument("--runs", type=int, default=5)
    a = p.parse_args()
    build = os.path.abspath(a.build)
    for tool in ["hyperfine", "/usr/bin/convert", "/usr/bin/time"]:
        if not shutil.which(tool):
            sys.exit(f"png.py: {tool} is missing")
    for exe in ["lumpix", "bench_make_data", "bench_lumpix"]:
        if not os.path.exists(os.path.join(build, exe)):
            sys.exit(f"png.py: no {exe} in {build}; build it with Google Benchmark installed")
    folder = make_folder(build)
    try:
        whole_process(build, folder, a.rounds, a.runs)
        in_process(build, folder)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
