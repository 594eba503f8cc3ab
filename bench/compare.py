#!/usr/bin/python3
"""Times whole processes, each tool called as its users call it, on data made
here: lumpix's F, P and L through piped keys, ImageMagick, netpbm and Pillow
remapping the same picture to the game's palette, and the floor (bench_floor:
a C program that reads the keys and F's files, keeps the picture as
backup.pcx and writes the new one, and does nothing else). Prints Markdown tables and draws
the bar chart with gnuplot.

    bench/compare.py [--build build-bench] [--rounds 40] [--runs 5] [--chart docs/performance.png]

and then runs the benchmark binary (bench_lumpix) for the in-process table.

Every tool runs in each round, one hyperfine run a round, so each ratio is
taken within one run; many short rounds, interleaved, so that the machine's
drift falls on every tool alike (the spread of a few long rounds is wider
than the margins measured). Figures are medians over all runs, with the
quartiles, and ratios the median of the rounds' ratios, with their range.
F runs as users meet it: a backup.pcx from an earlier F is already there, and
the rename over it is part of F's time."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PILLOW = ("from PIL import Image; "
          "Image.open('pic.pcx').convert('RGB')"
          ".quantize(palette=Image.open('pal.png'), dither=Image.Dither.NONE).save('out.pcx')")


def tools(build):
    lumpix = os.path.join(build, "lumpix")
    floor = os.path.join(build, "bench_floor")
    return [
        # name, shell command (run in the picture folder), keys for the memory run
        ("floor (read, keep backup.pcx, write)", f"printf 'Fpic\\n y' | {floor}", "Fpic\n y"),
        ("lumpix F", f"printf 'Fpic\\n y' | {lumpix}", "Fpic\n y"),
        ("lumpix P", f"printf 'Ppic out\\n y' | {lumpix}", "Ppic out\n y"),
        ("lumpix L", f"printf 'Lpic out\\n y' | {lumpix}", "Lpic out\n y"),
        ("netpbm", "pcxtoppm pic.pcx | pnmremap -nofs -mapfile=pal.ppm 2>/dev/null"
                   " | ppmtopcx -8bit -palette=pal.ppm > out.pcx", None),
        ("ImageMagick", "/usr/bin/convert pic.pcx -dither None -remap pal.png out.pcx", None),
        ("Pillow", f'/usr/bin/python3 -c "{PILLOW}"', None),
    ]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def make_picture_folder(build, path, width=320, height=200):
    run([os.path.join(build, "bench_make_data"), "picture", path, str(width), str(height)])
    run(["/usr/bin/convert", os.path.join(path, "pal.ppm"), os.path.join(path, "pal.png")])
    shutil.copy(os.path.join(path, "pic.pcx"), os.path.join(path, "pic.pcx.orig"))


# F rewrites pic.pcx and keeps a backup: every run starts from the same folder,
# with the backup an earlier F left.
RESTORE = "cp pic.pcx.orig pic.pcx && cp pic.pcx.orig backup.pcx && rm -f out.pcx out.lmp"


def hyperfine(commands, folder, runs, warmup=1, prepare=RESTORE):
    """One hyperfine run over all commands, prepare before each; answers each
    one's times in seconds."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = ["hyperfine", "-w", str(warmup), "-r", str(runs), "--style", "none",
                "--prepare", prepare, "--export-json", out.name]
        for name, cmd in commands:
            args += ["-n", name, cmd]
        # Its warnings about commands under 5 ms are the point here: left out.
        run(args, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, LUMPIX_DISPLAY="none"))
        return [r["times"] for r in json.load(open(out.name))["results"]]


def quartiles(xs):
    q = statistics.quantiles(xs, n=4)
    return q[0], statistics.median(xs), q[2]


def median_ratio(rounds, a, b):
    """The median over the rounds of each one's ratio of a's figure to b's,
    with the lowest and the highest."""
    rs = sorted(r[a] / r[b] for r in rounds)
    return statistics.median(rs), rs[0], rs[-1]


def peak_kib(cmd, folder):
    """GNU time's peak resident size in KiB of one run of cmd (its arguments)
    in folder: of the largest process, where cmd is a pipeline."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, env=dict(os.environ, LUMPIX_DISPLAY="none"),
                       check=True)
    return int(r.stderr.strip().splitlines()[-1])


def peak_memory(cmd, keys, folder, runs=9):
    """Quartiles of the peak resident size in KiB: of lumpix or the floor itself
    with the keys from a file, or of the largest process of another tool's pipeline."""
    sizes = []
    for _ in range(runs):
        run(["sh", "-c", RESTORE], cwd=folder)
        if keys is not None:
            program = cmd.split("| ")[-1]
            with open(os.path.join(folder, "keys"), "w") as k:
                k.write(keys)
            sizes.append(peak_kib(["sh", "-c", f"exec {program} < keys > /dev/null"], folder))
        else:
            sizes.append(peak_kib(["sh", "-c", cmd], folder))
    return quartiles(sizes)


def ms(x):
    return f"{x * 1000:.2f}"


def whole_process(build, rounds, runs, chart):
    folder = tempfile.mkdtemp(prefix="lumpix-compare-")
    make_picture_folder(build, folder)
    size = os.path.getsize(os.path.join(folder, "pic.pcx"))
    cmds = tools(build)
    times = [[] for _ in cmds]
    per_round = []
    for _ in range(rounds):
        got = hyperfine([(n, c) for n, c, _ in cmds], folder, runs)
        for i, t in enumerate(got):
            times[i] += t
        per_round.append([statistics.median(t) for t in got])
    memory = [peak_memory(c, k, folder) for _, c, k in cmds]
    floor, f = 0, 1
    print(f"\nWhole processes on a 320 x 200 picture ({size:,} bytes of PCX), "
          f"{rounds} rounds of {runs} runs, LUMPIX_DISPLAY=none.\n")
    print("| tool | time, ms: median (quartiles) | / floor | / lumpix F | peak memory, KiB: median (quartiles) | / floor |")
    print("|---|---|---|---|---|---|")
    for i, (name, _, _) in enumerate(cmds):
        q1, med, q3 = quartiles(times[i])
        r = median_ratio(per_round, i, floor)
        rf = median_ratio(per_round, i, f)
        m1, mm, m3 = memory[i]
        print(f"| {name} | {ms(med)} ({ms(q1)}–{ms(q3)}) | {r[0]:.2f} ({r[1]:.2f}–{r[2]:.2f}) "
              f"| {rf[0]:.2f} ({rf[1]:.2f}–{rf[2]:.2f}) | {mm:,.0f} ({m1:,.0f}–{m3:,.0f}) "
              f"| {mm / memory[floor][1]:.2f} |")
    if chart:
        draw(chart, [(n, quartiles(t)) for (n, _, _), t in zip(cmds, times)])
    shutil.rmtree(folder)


def draw(path, rows):
    with tempfile.TemporaryDirectory() as d:
        data = os.path.join(d, "data")
        with open(data, "w") as f:
            for i, (name, (q1, med, q3)) in enumerate(rows):
                f.write(f'{i} "{name}" {med * 1000} {q1 * 1000} {q3 * 1000}\n')
        script = f"""
set terminal pngcairo size 900,420 font "sans,10"
set output "{path}"
set title "One command as a whole process, 320 x 200 picture (median and quartiles)"
set xlabel "milliseconds (log scale)"
set logscale x
set xrange [0.3:*]
set yrange [-0.6:{len(rows) - 0.4}]
set ytics nomirror
set grid xtics
unset key
set style fill solid 0.6
plot "{data}" using 3:1:(0.3):3:($1-0.35):($1+0.35):ytic(2) with boxxyerror lc rgb "#4a78b0", \\
     "{data}" using 3:1:4:5 with xerrorbars pt 7 ps 0.6 lc rgb "black", \\
     "{data}" using 5:1:(sprintf("  %.2f ms", $3)) with labels left offset 0.5,0
"""
        run(["gnuplot"], input=script.encode())


def f_by_size(build, runs):
    """F as a whole process as the picture grows, and as the folder it lists grows."""
    print("\nF as a whole process against the picture's size (median ms, quartiles):\n")
    print("| picture | PCX bytes | F, ms | floor, ms |")
    print("|---|---|---|---|")
    floor = os.path.join(build, "bench_floor")
    lumpix = os.path.join(build, "lumpix")
    for w, h in [(40, 25), (80, 50), (160, 100), (320, 200)]:
        folder = tempfile.mkdtemp(prefix="lumpix-compare-")
        make_picture_folder(build, folder, w, h)
        got = hyperfine([("F", f"printf 'Fpic\\n y' | {lumpix}"),
                         ("floor", f"printf 'Fpic\\n y' | {floor}")], folder, runs)
        (a1, a, a3), (b1, b, b3) = quartiles(got[0]), quartiles(got[1])
        size = os.path.getsize(os.path.join(folder, "pic.pcx.orig"))
        print(f"| {w} x {h} | {size:,} | {ms(a)} ({ms(a1)}–{ms(a3)}) | {ms(b)} ({ms(b1)}–{ms(b3)}) |")
        shutil.rmtree(folder)
    print("\nF as a whole process against the folder's size (2% of the files .pcx, all listed first):\n")
    print("| files in the folder | F, ms | floor, ms |")
    print("|---|---|---|")
    for files in [0, 1000, 10000, 30000]:
        folder = tempfile.mkdtemp(prefix="lumpix-compare-")
        make_picture_folder(build, folder)
        if files:
            run([os.path.join(build, "bench_make_data"), "listing", folder, str(files), str(files // 50)])
        got = hyperfine([("F", f"printf 'Fpic\\n y' | {lumpix}"),
                         ("floor", f"printf 'Fpic\\n y' | {floor}")], folder, runs)
        (a1, a, a3), (b1, b, b3) = quartiles(got[0]), quartiles(got[1])
        print(f"| {files:,} | {ms(a)} ({ms(a1)}–{ms(a3)}) | {ms(b)} ({ms(b1)}–{ms(b3)}) |")
        shutil.rmtree(folder)


def benchmark_runs(build, where, *flags):
    """bench_lumpix run with its folders in where: each benchmark's times, µs
    a call, one for each repetition."""
    out = run([os.path.join(build, "bench_lumpix"), "--benchmark_format=json", *flags],
              capture_output=True, text=True, env=dict(os.environ, LUMPIX_BENCH_DIR=where)).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            scale = {"ms": 1e3, "us": 1.0, "ns": 1e-3}[b["time_unit"]]
            runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    return runs


def in_process(build, repetitions):
    """The benchmark binary's figures, with the folders on the disk and in memory."""
    flag = f"--benchmark_repetitions={repetitions}"
    disk, memory = benchmark_runs(build, tempfile.gettempdir(), flag), benchmark_runs(build, "/dev/shm", flag)
    print(f"\nIn-process, microseconds a call: median (lowest–highest of {repetitions} repetitions).\n")
    print("| benchmark | folder on disk (ext4) | folder in memory (tmpfs) |")
    print("|---|---|---|")
    for name, times in disk.items():
        cells = []
        for t in (times, memory.get(name, [])):
            cells.append(f"{statistics.median(t):,.1f} ({min(t):,.1f}–{max(t):,.1f})" if t else "")
        print(f"| {name} | {cells[0]} | {cells[1]} |")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    p.add_argument("--rounds", type=int, default=40)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--chart", default=os.path.join(ROOT, "docs", "performance.png"))
    p.add_argument("--no-scaling", action="store_true", help="skip the tables by picture and folder size")
    p.add_argument("--no-in-process", action="store_true", help="skip the benchmark binary")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    for tool in ["hyperfine", "gnuplot", "pcxtoppm", "pnmremap", "ppmtopcx", "/usr/bin/convert", "/usr/bin/time"]:
        if not shutil.which(tool):
            sys.exit(f"compare.py: {tool} is missing")
    for exe in ["lumpix", "bench_floor", "bench_make_data", "bench_lumpix"]:
        if not os.path.exists(os.path.join(build, exe)):
            sys.exit(f"compare.py: no {exe} in {build}; build it with Google Benchmark installed")
    whole_process(build, a.rounds, a.runs, a.chart)
    if not a.no_scaling:
        f_by_size(build, max(10, a.runs))
    if not a.no_in_process:
        in_process(build, 5)


if __name__ == "__main__":
    main()
