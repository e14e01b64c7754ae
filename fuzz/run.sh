#!/bin/sh
# Builds the fuzz configuration (clang, AddressSanitizer and UBSan) and runs every fuzz target
# for the given number of seconds each (default 60), one after the other.
#
#   fuzz/run.sh [seconds]
#
# Each target starts from its committed seeds in fuzz/corpus/<target>/ and works in
# fuzz/out/<target>/ (not committed), where any crash, hang or sanitizer report is left as a file.
# FUZZ_WORKERS=n runs n processes per target (default 1). FUZZ_MERGE=1 afterwards adds to the
# committed seed folders the fewest inputs that reach the code the run newly reached. The exit
# status is non-zero when any target failed.
set -eu

seconds=${1:-60}
workers=${FUZZ_WORKERS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

CXX=clang++ CC=clang cmake -S "$root" -B "$build" -DAEROCALC_FUZZ=ON -DAEROCALC_TESTS=OFF \
    -DAEROCALC_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-4}" >/dev/null

status=0
for source in "$root"/fuzz/*_fuzz.cpp; do
    target=$(basename "$source" .cpp)
    name=${target%_fuzz}
    seeds="$root/fuzz/corpus/$name"
    work="$root/fuzz/out/$name"
    mkdir -p "$seeds" "$work/corpus"
    if [ "$workers" -gt 1 ]; then parallel="-fork=$workers"; else parallel=""; fi
    echo "== $target: $seconds s"
    # shellcheck disable=SC2086 # $parallel is one option or none
    if ! "$build/$target" $parallel -max_total_time="$seconds" -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds" \
        >"$work/log.txt" 2>&1; then
        echo "   FAILED: see $work/log.txt and the crash-*, timeout-* or leak-* file there"
        status=1
    fi
    grep -E '^(#[0-9]+|stat::number_of_executed_units)' "$work/log.txt" | grep -E 'cov:|executed' | tail -2
    if [ "${FUZZ_MERGE:-0}" = 1 ]; then
        "$build/$target" -set_cover_merge=1 -use_counters=0 -max_len=4096 "$seeds" "$work/corpus" >"$work/merge.txt" 2>&1
    fi
done
exit $status
