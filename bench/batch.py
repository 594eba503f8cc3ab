#!/usr/bin/python3
"""Times batch commands as whole processes on many realistic 320 x 200
pictures: lumpix's `convert --keep-indices -t lmp`, `convert --fix -t lmp`
and `fix`, against the floor (bench_floor_batch: the same file work with the
same threads, no decoding), Pillow doing the same in one Python process and
a shell loop of the netpbm pipeline; then how lumpix and the floor scale
with -j, where the time goes (user and system time), and the peak memory as
the batch grows.

    bench/batch.py [--build build-bench] [--count 10000] [--rounds 5] [--netpbm-count 500]
    bench/batch.py --floors [--build build-bench] [--count 2000] [--rounds 10] [--f-rounds 100] [--also-lumpix OTHER]

--floors times lumpix against its floors alone, pinned to 8 cores: the
menu's F against bench_floor (one picture, backup.pcx there) and the three
batches at -j 1, 4 and 8 against bench_floor_batch. Each round runs every
command and its floor back to back (which goes first alternates), each run
on inputs freshly copied and flushed to the disk; it reports the median and
the lowest of the rounds' ratios, and how the batches scale from -j 1 to 8.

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


def spawn(argv, stdin=os.devnull):
    """Wall seconds of one run of argv in the current folder, started as
    directly as the C library can (no shell, no copy of this process's memory)."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    env = dict(os.environ, LUMPIX_DISPLAY="none")
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"batch.py: {' '.join(argv[:8])} ... failed ({status})")
    return wall


def fresh_copy(master, target):
    """target as a user's folder has it: written anew from master and on the
    disk, not half-written in the page cache."""
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(master, target)
    os.sync()


def pin_to_eight_cores():
    cores = sorted(os.sched_getaffinity(0))[:8]
    os.sched_setaffinity(0, cores)
    return len(cores)


def ratio_cells(per_round, a, b):
    rs = sorted(r[a] / r[b] for r in per_round)
    return f"{statistics.median(rs):.2f} (min {rs[0]:.2f})"


def floor_of_f(build, where, rounds, also=None):
    """The menu's F on one 320 x 200 picture, backup.pcx already there, against
    bench_floor (and another build's lumpix, also); two runs of each a round."""
    base = tempfile.mkdtemp(prefix="lumpix-f-", dir=where)
    master, folder = os.path.join(base, "master"), os.path.join(base, "work")
    subprocess.run([os.path.join(build, "bench_make_data"), "picture", master, "320", "200"],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(master, "pic.pcx"), os.path.join(master, "backup.pcx"))
    keys = os.path.join(base, "keys")
    with open(keys, "w") as k:
        k.write("Fpic\n y")
    tools = [("floor", [os.path.join(build, "bench_floor")]), ("lumpix F", [os.path.join(build, "lumpix")])]
    if also:
        tools.append((f"lumpix F ({also})", [os.path.abspath(also)]))
    order = list(range(len(tools)))
    times, per_round = [[] for _ in tools], []
    here = os.getcwd()
    try:
        for r in range(rounds):
            got = [[] for _ in tools]
            for run_ in range(2):
                for i in order if (r + run_) % 2 == 0 else order[::-1]:
                    fresh_copy(master, folder)
                    os.chdir(folder)
                    got[i].append(spawn(tools[i][1], keys))
                    os.chdir(here)
            for i in order:
                times[i] += got[i]
            per_round.append([statistics.median(g) for g in got])
        # GNU time's peak resident set (through sh, alike for both), 9 runs each
        memory = [[] for _ in tools]
        for _ in range(9):
            for i in order:
                fresh_copy(master, folder)
                memory[i].append(peak_kib(["sh", "-c", f"exec {tools[i][1][0]} < {keys} > /dev/null"],
                                          folder))
    finally:
        os.chdir(here)
        shutil.rmtree(base, ignore_errors=True)
    print(f"\nF on a 320 x 200 picture, backup.pcx there: {rounds} rounds of 2 runs each.\n")
    print("| tool | ms: median (lowest) | / floor: median (min) | peak memory, KiB: median |")
    print("|---|---|---|---|")
    for i, (name, _) in enumerate(tools):
        print(f"| {name} | {statistics.median(times[i]) * 1e3:.2f} ({min(times[i]) * 1e3:.2f}) "
              f"| {ratio_cells(per_round, i, 0)} | {statistics.median(memory[i]):,.0f} |")


def floor_of_batches(build, where, count, rounds, also=None):
    """The three batches at -j 1, 4 and 8 against bench_floor_batch, each run
    on freshly copied pictures (and another build's lumpix, also, in the same
    rounds)."""
    base = tempfile.mkdtemp(prefix="lumpix-floors-", dir=where)
    made, folder = os.path.join(base, "made"), os.path.join(base, "work")
    subprocess.run([os.path.join(build, "bench_make_data"), "batch", made, str(count)], check=True)
    names = sorted(os.path.join("pics", n) for n in os.listdir(os.path.join(made, "pics")))
    jobs_list = [1, 4, 8]
    jobs_titles = [("lmp", "convert --keep-indices -t lmp"), ("fix-lmp", "convert --fix -t lmp"),
                   ("fix", "fix (a backup each)")]
    # per job and -j: each round's [floor, lumpix] seconds
    walls = {(job, j): [] for job, _ in jobs_titles for j in jobs_list}
    here = os.getcwd()
    try:
        for r in range(rounds):
            for job, _ in jobs_titles:
                for j in jobs_list:
                    pair = commands(build, job, j, names, [])[:2]
                    if also:
                        other = list(pair[1][1])
                        other[0] = os.path.abspath(also)
                        pair.append(("other", other))
                    got = [0.0] * len(pair)
                    order = list(range(len(pair)))
                    for i in order if r % 2 == 0 else order[::-1]:
                        fresh_copy(made, folder)
                        os.chdir(folder)
                        got[i] = spawn(pair[i][1])
                        os.chdir(here)
                    walls[(job, j)].append(got)
    finally:
        os.chdir(here)
        shutil.rmtree(base, ignore_errors=True)
    print(f"\n{count:,} different pictures of 320 x 200, pinned to 8 cores, {rounds} rounds.\n")
    extra = f" {also}, s: median | / floor: median (min) |" if also else ""
    print("| command | -j | floor, s: median | lumpix, s: median | lumpix / floor: median (min) |"
          + extra)
    print("|---|---|---|---|---|" + ("---|---|" if also else ""))
    for job, title in jobs_titles:
        for j in jobs_list:
            w = walls[(job, j)]
            more = (f" {statistics.median(x[2] for x in w):.3f} | {ratio_cells(w, 2, 0)} |"
                    if also else "")
            print(f"| {title} | {j} | {statistics.median(x[0] for x in w):.3f} "
                  f"| {statistics.median(x[1] for x in w):.3f} | {ratio_cells(w, 1, 0)} |" + more)
    print("\nScaling, -j 1 to -j 8 (the gain: time at -j 1 over time at -j 8), by round:\n")
    print("| command | floor's gain | lumpix's gain | lumpix's over the floor's: median (min) |")
    print("|---|---|---|---|")
    for job, title in jobs_titles:
        one, eight = walls[(job, 1)], walls[(job, 8)]
        gains = [[a[0] / b[0], a[1] / b[1]] + ([a[2] / b[2]] if also else [])
                 for a, b in zip(one, eight)]
        more = f" ({also}: {ratio_cells(gains, 2, 0)})" if also else ""
        print(f"| {title} | {statistics.median(g[0] for g in gains):.2f} "
              f"| {statistics.median(g[1] for g in gains):.2f} | {ratio_cells(gains, 1, 0)}{more} |")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build-bench"))
    p.add_argument("--count", type=int, default=10000)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--netpbm-count", type=int, default=500)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--where", default=tempfile.gettempdir(), help="the folder to work in")
    p.add_argument("--floors", action="store_true", help="lumpix against its floors alone")
    p.add_argument("--f-rounds", type=int, default=100)
    p.add_argument("--f-only", action="store_true", help="with --floors: F alone, no batches")
    p.add_argument("--also-lumpix",
                   help="another build's lumpix to time beside F and the batches (before and after)")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    if a.floors:
        for exe in ["lumpix", "bench_floor", "bench_floor_batch", "bench_make_data"]:
            if not os.path.exists(os.path.join(build, exe)):
                sys.exit(f"batch.py: no {exe} in {build}")
        print(f"Pinned to {pin_to_eight_cores()} cores; working in {a.where}.")
        floor_of_f(build, a.where, a.f_rounds, a.also_lumpix)
        if not a.f_only:
            floor_of_batches(build, a.where, a.count, a.rounds, a.also_lumpix)
        return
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
