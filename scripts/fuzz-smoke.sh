#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a few seconds each.
set -eu
build="$1"
seconds="${FUZZ_SECONDS:-10}"
found=0
artifacts=$(cd "$build/fuzz" && pwd)
for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    found=1
    name=$(basename "$f")
    corpus="$build/fuzz/corpus-$name"
    mkdir -p "$corpus"
    # Seeds kept in the source tree, and seeds the build made for formats it defines.
    set --
    for seeds in "fuzz/seeds/${name#fuzz_}" "$build/fuzz/seeds/${name#fuzz_}"; do
        [ -d "$seeds" ] && set -- "$@" "$seeds"
    done
    echo "== $name ($seconds s, seeds: ${*:-none})"
    # Crash inputs go beside the fuzzers, named absolutely: the fuzzers that run sessions
    # change into their library tree while an input runs.
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-" "$corpus" "$@"
done
[ "$found" = 1 ] || echo "no fuzz targets built"
