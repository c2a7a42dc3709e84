#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a few seconds each.
set -eu
build="$1"
seconds="${FUZZ_SECONDS:-10}"
found=0
for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    found=1
    name=$(basename "$f")
    corpus="$build/fuzz/corpus-$name"
    mkdir -p "$corpus"
    seeds="fuzz/seeds/${name#fuzz_}"
    if [ -d "$seeds" ]; then
        echo "== $name ($seconds s, seeds $seeds)"
        "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" "$seeds"
    else
        echo "== $name ($seconds s)"
        "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus"
    fi
done
[ "$found" = 1 ] || echo "no fuzz targets built"
