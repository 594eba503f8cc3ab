#!/usr/bin/python3
"""Times batch commands as whole processes on many realistic 320 x 200
pictures: lumpix's `convert --keep-indices -t lmp`, `convert --fix -t lmp`
and `fix`, against the floor (bench_floor_batch: the same file work with the
same threads, no decoding), Pillow doing the same in one Python process and
a shell loop of the netpbm pipeline; then how lumpix and the floor scale
with -j, where the time goes (user and system time), and the peak memory as
the batch grows.

    bench/batch.py [--build build-bench] [--count 10000] [--rounds 5] [--netpbm-count 500]

Every tool runs once in each round, interleaved, the inputs restored before
each run; figures are medians over the rounds, ratios the median of the
rounds' ratios with the lowest and highest."""

import argparse
import glob
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from compare import median_ratio, peak_kib

PILLOW = r"""
import os, sys
from PIL import Image
job, pal, names = sys.argv[1], sys.argv[2], sys.argv[3:]
ref = Image.new("P", (1, 1))
with open(pal, "rb") as f:
    ref.putpalette(bytes((v << 2) & 255 for v in f.read()[-768:]))
os.makedirs("out", exist_ok=True)
for name in names:
    im = Image.open(name)
    if job != "lmp":
        im = im.convert("RGB").quantize(palette=ref, dither=Image.Dither.NONE)
    if job == "fix":
        temp = name + ".tmp.pcx"
        im.save(temp)
        os.replace(name, name + ".bak")
        os.replace(temp, name)
        continue
    w, h = im.size
    out = os.path.join("out", os.path.basename(name)[:-4] + ".lmp")
    with open(out, "wb") as f:
        f.write(w.to_bytes(4, "little") + h.to_bytes(4, "little") + im.tobytes())
"""

NETPBM = ("pcxtoppm \"$f\" | pnmremap -nofs -mapfile=pal.ppm 2>/dev/null | "
          "ppmtopcx -8bit -palette=pal.ppm > \"$t\"")
NETPBM_LOOP = {
    "lmp": "mkdir -p out; for f in \"$@\"; do b=${f##*/}; t=out/${b%.pcx}.pcx; " + NETPBM + "; done",
    "fix": "for f in \"$@\"; do t=$f.tmp; " + NETPBM + " && mv \"$f\" \"$f.bak\" && mv \"$t\" \"$f\"; done",
}
LMP_SIZE = 8 + 320 * 200


def timed(cmd, folder):
    """Wall, user and system seconds of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       env=dict(os.environ, LUMPIX_DISPLAY="none"))
    if r.returncode != 0:
        sys.exit(f"batch.py: {' '.join(cmd[:8])} ... failed: {r.stderr.decode()[:500]}")
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def restore(folder):
    """The pictures as made, no outputs, no backups."""
    shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)
    pics = os.path.join(folder, "pics")
    for bak in glob.glob(os.path.join(pics, "*.bak")):
        os.replace(bak, bak[:-4])
    for stray in glob.glob(os.path.join(pics, "*.tmp*")):
        os.remove(stray)


def commands(build, job, jobs, names, netpbm_names):
    lumpix = os.path.join(build, "lumpix")
    floor = os.path.join(build, "bench_floor_batch")
    j = str(jobs)
    if job == "fix":
        mine = [lumpix, "fix", "-q", "-j", j] + names
        least = [floor, "-j", j, "-b"] + names
    else:
        # The pictures are in a foreign palette: the plain job keeps their
        # indices, as Pillow's and the floor's do.
        how = ["--fix"] if job == "fix-lmp" else ["--keep-indices"]
        mine = [lumpix, "convert", "-q", "-j", j, "-t", "lmp", "-d", "out"] + how + names
        least = [floor, "-j", j, "-s", str(LMP_SIZE), "-d", "out", "-e", "lmp"] + names
    pillow = ["/usr/bin/python3", "-c", PILLOW, {"fix": "fix", "lmp": "lmp"}.get(job, "fix-lmp"),
              "quakepal.pal"] + names
    netpbm = ["sh", "-c", NETPBM_LOOP["fix" if job == "fix" else "lmp"], "netpbm"] + netpbm_names
    return [("floor", least), ("lumpix", mine), ("Pillow, one process", pillow),
            ("netpbm, a shell loop", netpbm)]


def compare(build, folder, names, netpbm_count, rounds, jobs):
    print(f"\n{len(names):,} pictures of 320 x 200, -j {jobs}, {rounds} rounds; "
          f"netpbm on the first {netpbm_count:,}, its time scaled to the whole batch.\n")
    print("| command | tool | wall, s | µs a picture | / floor | lumpix is faster by |")
    print("|---|---|---|---|---|---|")
    for job, title in [("lmp", "convert --keep-indices -t lmp"), ("fix-lmp", "convert --fix -t lmp"),
                       ("fix", "fix (a backup each)")]:
        cmds = commands(build, job, jobs, names, names[:netpbm_count])
        per_round = []
        for _ in range(rounds):
            got = []
            for name, cmd in cmds:
                restore(folder)
                wall = timed(cmd, folder)[0]
                got.append(wall * (len(names) / netpbm_count if name.startswith("netpbm") else 1))
            per_round.append(got)
        for i, (name, _) in enumerate(cmds):
            wall = statistics.median(r[i] for r in per_round)
            f = median_ratio(per_round, i, 0)
            faster = median_ratio(per_round, i, 1)
            print(f"| {title} | {name} | {wall:.3f} | {wall / len(names) * 1e6:,.1f} "
                  f"| {f[0]:.2f} ({f[1]:.2f}–{f[2]:.2f}) "
                  f"| {faster[0]:.1f} ({faster[1]:.1f}–{faster[2]:.1f}) |")


def scaling(build, folder, names, rounds):
    print(f"\nBy threads: {len(names):,} pictures, medians of {rounds} runs; user and system "
          "time are CPU seconds summed over the threads.\n")
    print("| command | -j | lumpix wall, s | user | system | floor wall, s | user | system | lumpix / floor |")
    print("|---|---|---|---|---|---|---|---|---|")
    for job, title in [("lmp", "convert --keep-indices -t lmp"), ("fix-lmp", "convert --fix -t lmp"),
                       ("fix", "fix")]:
        for jobs in [1, 2, 4, 8]:
            floor, mine = commands(build, job, jobs, names, [])[:2]
            runs = {"floor": [], "lumpix": []}
            for _ in range(rounds):
                for name, cmd in (floor, mine):
                    restore(folder)
                    runs[name].append(timed(cmd, folder))
            med = {n: [statistics.median(t[k] for t in r) for k in range(3)] for n, r in runs.items()}
            m, f = med["lumpix"], med["floor"]
            print(f"| {title} | {jobs} | {m[0]:.3f} | {m[1]:.3f} | {m[2]:.3f} "
                  f"| {f[0]:.3f} | {f[1]:.3f} | {f[2]:.3f} | {m[0] / f[0]:.2f} |")


def memory(build, folder, names):
    print("\nPeak memory (GNU time's maximum resident set) of `convert --fix -t lmp`:\n")
    print("| pictures | -j 1, KiB | -j 8, KiB |")
    print("|---|---|---|")
    for count in [100, 1000, len(names)]:
        cells = []
        for jobs in [1, 8]:
            restore(folder)
            cells.append(peak_kib(commands(build, "fix-lmp", jobs, names[:count], [])[1][1], folder))
        print(f"| {count:,} | {cells[0]:,} | {cells[1]:,} |")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build-bench"))
    p.add_argument("--count", type=int, default=10000)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--netpbm-count", type=int, default=500)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--where", default=tempfile.gettempdir(), help="the folder to work in")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    for tool in ["pcxtoppm", "pnmremap", "ppmtopcx", "/usr/bin/time"]:
        if not shutil.which(tool):
            sys.exit(f"batch.py: {tool} is missing")
    for exe in ["lumpix", "bench_floor_batch", "bench_make_data"]:
        if not os.path.exists(os.path.join(build, exe)):
            sys.exit(f"batch.py: no {exe} in {build}")
    folder = tempfile.mkdtemp(prefix="lumpix-batch-", dir=a.where)
    try:
        subprocess.run([os.path.join(build, "bench_make_data"), "batch", folder, str(a.count)], check=True)
        names = sorted(os.path.join("pics", n) for n in os.listdir(os.path.join(folder, "pics")))
        compare(build, folder, names, min(a.netpbm_count, len(names)), a.rounds, a.jobs)
        scaling(build, folder, names, a.rounds)
        memory(build, folder, names)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
