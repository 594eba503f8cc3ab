#!/bin/sh
# Runs fuzz targets of a build tree (configured with CC=clang CXX=clang++
# -DLUMPIX_FUZZ=ON) from their seed corpora, each for SECONDS, all at once.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# A TARGET is named without its fuzz_ (read_pcx for fuzz_read_pcx); none
# named, every fuzz target built in BUILD_DIR runs.
# New inputs go to $FUZZ_WORK/TARGET (BUILD_DIR/fuzz-work unless set), never
# into tests/fuzz/corpus; a finding is saved there as crash-* (or timeout-*,
# oom-*, slow-unit-*) and the run fails. FUZZ_FRESH=1 starts from the seeds
# alone; otherwise a run goes on from what earlier runs found.
# FUZZ_JOBS=N runs N worker processes for each target (libFuzzer's -fork).
set -u
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
seeds="$(cd "$(dirname "$0")/../tests/fuzz/corpus" && pwd)" || exit 2
if [ $# -eq 0 ]; then
    # fuzz_seeds writes the seed corpora; every other fuzz_* there is a target.
    for binary in "$build"/fuzz_*; do
        t="${binary##*/fuzz_}"
        [ -x "$binary" ] && [ -f "$binary" ] && [ "$t" != seeds ] && set -- "$@" "$t"
    done
    [ $# -gt 0 ] || { echo "no fuzz targets built in $build" >&2; exit 2; }
fi
jobs="${FUZZ_JOBS:-1}"
top="${FUZZ_WORK:-$build/fuzz-work}"
pids=""
for t in "$@"; do
    work="$top/$t"
    [ "${FUZZ_FRESH:-0}" = 1 ] && rm -rf "$work"
    mkdir -p "$work/corpus"
    fork=""
    [ "$jobs" -gt 1 ] && fork="-fork=$jobs -ignore_crashes=0"
    # Files up to 64 KiB reach every header and length the readers care about.
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" $fork \
        "$work/corpus" "$seeds/$t" >"$work/log" 2>&1 &
    pids="$pids $!:$t"
done
status=0
for p in $pids; do
    pid="${p%%:*}"
    t="${p#*:}"
    if wait "$pid"; then result=ok; else result=FAILED; status=1; fi
    log="$top/$t/log"
    runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')"
    [ -n "$runs" ] || runs="$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')"
    echo "fuzz_$t: $result, ${runs:-?} runs in ${seconds} s (log: $log)"
    [ "$result" = ok ] || grep -E 'ERROR|SUMMARY|Test unit written|stored .* budget|plain reader|expected' "$log" | head -20
done
exit $status
