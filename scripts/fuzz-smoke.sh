#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a few seconds each.
set -eu
build="$1"
seconds="${FUZZ_SECONDS:-10}"
found=0
artifacts=$(cd "$build/fuzz" && pwd)

# The temporary directories of the probe and of the fuzzer running go on every way out:
# a finding, a failed step under set -e, or an interrupt.
scratch=
tmp=
trap 'rm -rf ${scratch:+"$scratch"} ${tmp:+"$tmp"}' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Undefined behaviour must stop a fuzzer as a crash does, or the fuzzer would pass over
# it: the probe meets a signed overflow on any input, in code built as the code under
# test is.
probe="$build/fuzz/ubsan_probe"
if [ ! -x "$probe" ]; then
    echo "no $probe: the fuzz build is incomplete"
    exit 1
fi
scratch=$(mktemp -d)
printf 'x' >"$scratch/input"
if "$probe" -artifact_prefix="$scratch/" "$scratch/input" >"$scratch/log" 2>&1; then
    cat "$scratch/log"
    echo "undefined behaviour does not stop the fuzzers (-fno-sanitize-recover is missing)"
    exit 1
fi
if ! grep -q "runtime error: signed integer overflow" "$scratch/log"; then
    cat "$scratch/log"
    echo "the probe stopped, but not at its undefined behaviour"
    exit 1
fi
rm -rf "$scratch"
scratch=
echo "== undefined behaviour stops a fuzzer"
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
    # Each fuzzer gets a temporary directory of its own, which must be empty again when it
    # ends: what a fuzzer makes there it removes itself.  A fuzzer stopped by a finding
    # cannot, so its directory is checked only after a clean run, and removed either way.
    tmp=$(mktemp -d)
    # Crash inputs go beside the fuzzers, named absolutely: the fuzzers that run sessions
    # change into their library tree while an input runs.
    status=0
    TMPDIR="$tmp" "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-" "$corpus" "$@" ||
        status=$?
    left=$(ls -A "$tmp")
    rm -rf "$tmp"
    tmp=
    if [ "$status" != 0 ]; then
        echo "$name stopped on a finding (status $status); its input is beside it as $artifacts/$name-*"
        exit 1
    fi
    if [ -n "$left" ]; then
        echo "$name left files in its temporary directory: $left"
        exit 1
    fi
done
[ "$found" = 1 ] || echo "no fuzz targets built"
