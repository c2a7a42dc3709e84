#!/bin/sh
# Runs every benchmark program of a build.
set -eu
build="$1"
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
done
