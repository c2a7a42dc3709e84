#!/bin/sh
# Instructions per evaluation cycle, counted by callgrind, of the benchmarks that compare
# the session library with calling a model directly, and their ratios.
#
#   scripts/bench-instructions.sh <build directory> [iterations]
#
# Each benchmark runs a fixed number of cycles (TAVRE_BENCH_ITERATIONS); callgrind counts
# only inside the functions named OneCycle_* (one call per cycle), so set-up and Google
# Benchmark's own work are left out.
set -eu
build="$1"
iterations="${2:-2000}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count <program>: prints "<cycle function> <instructions per cycle>" for each OneCycle_*.
count() {
    TAVRE_BENCH_ITERATIONS="$iterations" valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
        --toggle-collect='*OneCycle_*' "$build/bench/$1" >"$work/$1.log" 2>&1 ||
        { cat "$work/$1.log" >&2; exit 1; }
    callgrind_annotate --inclusive=yes "$work/$1.out" 2>/dev/null |
        awk -v n="$iterations" '
            match($0, /::OneCycle_[A-Za-z0-9_]+\(/) {
                name = substr($0, RSTART + 2, RLENGTH - 3)
                ir = $1
                gsub(",", "", ir)
                if (!(name in seen)) printf "%s %.1f\n", name, ir / n
                seen[name] = 1
            }'
}

# ratio <file> <measured> <baseline>
ratio() {
    awk -v m="$2" -v b="$3" '$1 == m { x = $2 } $1 == b { y = $2 }
        END { if (x && y) printf "  %-30s / %-30s %6.3f\n", m, b, x / y }' "$1"
}

for program in bench_libtavre_eval bench_kt51; do
    [ -x "$build/bench/$program" ] || continue
    count "$program" >"$work/$program.ir"
    echo "== $program: instructions per cycle ($iterations cycles)"
    sed 's/^/  /' "$work/$program.ir"
done
if [ -s "$work/bench_libtavre_eval.ir" ]; then
    echo "== ratios"
    ratio "$work/bench_libtavre_eval.ir" OneCycle_Library OneCycle_Direct
    ratio "$work/bench_libtavre_eval.ir" OneCycle_LibraryDebug OneCycle_Direct
    ratio "$work/bench_libtavre_eval.ir" OneCycle_Layer OneCycle_Direct
    ratio "$work/bench_libtavre_eval.ir" OneCycle_Library OneCycle_Layer
fi
if [ -s "$work/bench_kt51.ir" ]; then
    [ -s "$work/bench_libtavre_eval.ir" ] || echo "== ratios"
    ratio "$work/bench_kt51.ir" OneCycle_Kt51Library OneCycle_Kt51DirectSharedObject
    ratio "$work/bench_kt51.ir" OneCycle_Kt51Library OneCycle_Kt51Direct
    ratio "$work/bench_kt51.ir" OneCycle_Kt51Layer OneCycle_Kt51DirectSharedObject
    ratio "$work/bench_kt51.ir" OneCycle_Kt51Library OneCycle_Kt51Layer
fi
