#!/usr/bin/python3
"""Times pictures read straight out of a PAK against the same files loose, as
whole processes: listing the archive (`lumpix list`) against listing the
loose folder (`ls -l`, names and sizes; `lumpix info`, which reads every
picture for its size), and extracting every picture (`lumpix convert -t lmp`
and `-t pcx` of 'pak0.pak:gfx/pic*') against converting the loose files;
then the peak memory of each, and of the archive's commands as the archive
grows (10, 100 and 300 MB): its directory and the pictures at hand, never a
copy of the archive.

    bench/archives.py [--build build-bench] [--megabytes 100] [--rounds 10] [--jobs 8]

The archive (bench_make_data archive: 320 x 200 pictures, the palette and a
few sounds of a megabyte) is read from the page cache, as a modder's second
and later runs read it. Every command runs once in each round, interleaved,
the outputs removed before each run; figures are medians over the rounds,
ratios the median of the rounds' ratios with the lowest and highest."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from compare import median_ratio, peak_kib


def run(cmd, folder, timed=True):
    shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       env=dict(os.environ, LUMPIX_DISPLAY="none"))
    wall = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"archives.py: {' '.join(cmd[:8])} ... failed: {r.stderr.decode()[:500]}")
    return wall


def peak_without_out(cmd, folder):
    """peak_kib of a run that starts with no output folder."""
    shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)
    return peak_kib(cmd, folder)


def jobs_of(lumpix, folder, loose, jobs):
    """(what, [(tool, command)]): the archive's command first, each against the loose ones."""
    listing = ("list", [("lumpix list pak0.pak", [lumpix, "list", "pak0.pak"]),
                        ("ls -l of the loose folders", ["ls", "-l", "loose/gfx", "loose/sound"]),
                        ("lumpix info of the loose pictures", [lumpix, "info", "-q", "-j", str(jobs)] + loose)])
    out = [listing]
    for fmt in ["lmp", "pcx"]:
        for j in sorted({1, jobs}):
            base = [lumpix, "convert", "-q", "-j", str(j), "-t", fmt, "-d", "out"]
            out.append((f"convert -t {fmt} -j {j}", [("from pak0.pak", base + ["pak0.pak:gfx/pic*"]),
                                                      ("from the loose files", base + loose)]))
    return out


def growth(a, lumpix):
    """Peak memory as the archive grows: its directory and one picture a thread."""
    print("\nPeak memory as the archive grows, KiB:\n")
    print("| archive, MB | pictures | list | convert -t lmp -j 1 | convert -t lmp -j 8 |")
    print("|---|---|---|---|---|")
    for mb in [10, a.megabytes, 3 * a.megabytes]:
        folder = tempfile.mkdtemp(prefix="lumpix-archives-", dir=a.where)
        try:
            subprocess.run([os.path.join(a.build, "bench_make_data"), "archive", folder, str(mb)], check=True)
            count = len([n for n in os.listdir(os.path.join(folder, "loose/gfx")) if n.startswith("pic")])
            shutil.rmtree(os.path.join(folder, "loose"))
            cells = [peak_without_out([lumpix, "list", "pak0.pak"], folder)]
            for j in ["1", "8"]:
                cells.append(peak_without_out([lumpix, "convert", "-q", "-j", j, "-t", "lmp", "-d", "out",
                                       "pak0.pak:gfx/pic*"], folder))
            size = os.path.getsize(os.path.join(folder, "pak0.pak")) / 1e6
            print(f"| {size:,.0f} | {count:,} | " + " | ".join(f"{c:,}" for c in cells) + " |")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                                   "build-bench"))
    p.add_argument("--megabytes", type=int, default=100)
    p.add_argument("--rounds", type=int, default=10)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--where", default=tempfile.gettempdir(), help="the folder to work in")
    a = p.parse_args()
    lumpix = os.path.abspath(os.path.join(a.build, "lumpix"))
    folder = tempfile.mkdtemp(prefix="lumpix-archives-", dir=a.where)
    try:
        subprocess.run([os.path.join(a.build, "bench_make_data"), "archive", folder, str(a.megabytes)],
                       check=True)
        loose = sorted("loose/gfx/" + n for n in os.listdir(os.path.join(folder, "loose/gfx"))
                       if n.startswith("pic"))
        size = os.path.getsize(os.path.join(folder, "pak0.pak"))
        print(f"\npak0.pak: {size / 1e6:,.1f} MB, {len(loose):,} pictures of 320 x 200; "
              f"{a.rounds} rounds, from the page cache.\n")
        print("| command | tool | wall, ms | µs a picture | / the archive's |")
        print("|---|---|---|---|---|")
        for what, tools in jobs_of(lumpix, folder, loose, a.jobs):
            for _, cmd in tools:
                run(cmd, folder)  # the files into the page cache
            rounds = [[run(cmd, folder) for _, cmd in tools] for _ in range(a.rounds)]
            for i, (tool, _) in enumerate(tools):
                wall = statistics.median(r[i] for r in rounds)
                ratio = median_ratio(rounds, i, 0)
                print(f"| {what} | {tool} | {wall * 1e3:,.1f} | {wall / len(loose) * 1e6:,.1f} "
                      f"| {ratio[0]:.2f} ({ratio[1]:.2f}–{ratio[2]:.2f}) |")
        print("\nPeak memory (GNU time's maximum resident set):\n")
        print("| command | tool | KiB |")
        print("|---|---|---|")
        for what, tools in jobs_of(lumpix, folder, loose, a.jobs):
            for tool, cmd in tools:
                if tool.startswith("ls"):
                    continue
                print(f"| {what} | {tool} | {peak_without_out(cmd, folder):,} |")
        growth(a, lumpix)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
