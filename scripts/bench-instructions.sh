#!/bin/sh
# The cost of the session library on the evaluation loop, against calling a model
# directly and against a minimal forwarder (the floor of any layer): instructions per
# cycle counted by callgrind, and time ratios of the sides interleaved in one process.
#
#   scripts/bench-instructions.sh <build directory> [iterations]
#
# The build must be a Release build with the benchmarks (cmake -DCMAKE_BUILD_TYPE=Release
# -DTAVRE_BENCH=ON; `make bench` makes one).  Each program runs every side the same fixed
# number of cycles (TAVRE_BENCH_ITERATIONS) after as many warm-up cycles; callgrind counts
# only inside the functions named OneCycle_* (one call per cycle), so set-up, warm-up and
# the program's own work are left out.  Then each program runs natively for the time
# ratios: the median of per-round ratios of blocks run in rotating order (bench/interleave.h).
set -eu
build="$1"
iterations="${2:-2000}"
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ "$type" != Release ]; then
    echo "$build is a '${type:-unknown}' build; measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release -DTAVRE_BENCH=ON)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count <program>: prints "<side> <instructions per cycle>" for each OneCycle_<side>.
count() {
    TAVRE_BENCH_ITERATIONS="$iterations" valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
        --toggle-collect='*OneCycle_*' "$build/bench/$1" >"$work/$1.log" 2>&1 ||
        { cat "$work/$1.log" >&2; exit 1; }
    callgrind_annotate --inclusive=yes "$work/$1.out" 2>/dev/null |
        awk -v n="$iterations" '
            match($0, /::OneCycle_[A-Za-z0-9_]+\(/) {
                name = substr($0, RSTART + 11, RLENGTH - 12)
                ir = $1
                gsub(",", "", ir)
                if (!(name in seen)) printf "%s %.1f\n", name, ir / n
                seen[name] = 1
            }'
}

# time_ratios <program>: the program's time ratio lines, as "<measured> <baseline> <ratio>".
time_ratios() {
    "$build/bench/$1" >"$work/$1.time" 2>&1 || { cat "$work/$1.time" >&2; exit 1; }
    awk '$2 == "/" && NF == 4 { print $1, $3, $4 }' "$work/$1.time"
}

# ratio <program> <measured> <baseline>
ratio() {
    awk -v m="$2" -v b="$3" -v tf="$work/$1.ratios" '
        $1 == m { x = $2 } $1 == b { y = $2 }
        END {
            t = "-"
            while ((getline line < tf) > 0) {
                split(line, f, " ")
                if (f[1] == m && f[2] == b) t = f[3]
            }
            if (x && y) printf "  %-24s / %-24s %8.3f %8s\n", m, b, x / y, t
        }' "$work/$1.ir"
}

for program in bench_libtavre_eval bench_kt51; do
    [ -x "$build/bench/$program" ] || continue
    count "$program" >"$work/$program.ir"
    echo "== $program: instructions per cycle ($iterations cycles per side after as many warm-up cycles)"
    sed 's/^/  /' "$work/$program.ir"
    time_ratios "$program" >"$work/$program.ratios"
done
echo "== ratios                                                    instructions     time"
if [ -s "$work/bench_libtavre_eval.ir" ]; then
    ratio bench_libtavre_eval Library Direct
    ratio bench_libtavre_eval Forwarder Direct
    ratio bench_libtavre_eval LibraryDebug Library
fi
if [ -s "$work/bench_kt51.ir" ]; then
    ratio bench_kt51 Kt51Library Kt51DirectSharedObject
    ratio bench_kt51 Kt51Forwarder Kt51DirectSharedObject
    ratio bench_kt51 Kt51Library Kt51Direct
    ratio bench_kt51 Kt51LibraryDebug Kt51Library
fi
