#!/bin/sh
# Runs every benchmark program of a build briefly with a temporary directory of its own
# (TMPDIR) and fails if any program leaves something in it: a benchmark removes what it
# made.  Usage: scripts/bench-leftovers.sh <build> [benchmark min time, default 0.001]
set -eu
build=$(cd "$1" && pwd)
min_time="${2:-0.001}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavre-bench-leftovers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
found=0
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    found=1
    name=$(basename "$b")
    tmp="$scratch/$name"
    mkdir "$tmp"
    if ! (cd "$tmp" && TMPDIR="$tmp" "$b" --benchmark_min_time="$min_time" >"$scratch/$name.log" 2>&1); then
        echo "$name failed:"
        cat "$scratch/$name.log"
        status=1
    fi
    left=$(find "$tmp" -mindepth 1 | wc -l)
    if [ "$left" -ne 0 ]; then
        echo "$name left $left entries in its temporary directory, among them:"
        find "$tmp" -mindepth 1 -maxdepth 2 | head -n 5
        status=1
    else
        echo "$name: nothing left"
    fi
done
[ "$found" = 1 ] || { echo "no benchmark programs in $build/bench"; exit 1; }
exit "$status"
