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
#
# kt51 is then measured as a simulator drives it, with 1, 2 and 8 instances, round-robin
# and in phase order: the instruction and time ratios of the library to the direct shared
# object, and the instructions run inside libtavre.so per instance and cycle.  With
# TAVRE_BENCH_SHOW_OWN set, the library's busiest functions are listed under each row.
# Time ratios depend on what else the machine runs; the instruction counts do not.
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

# count <program> [name]: prints "<side> <instructions per cycle>" for each OneCycle_<side>;
# the callgrind output is kept as <name>.out (name defaults to the program's).
count() {
    out="$work/${2:-$1}"
    TAVRE_BENCH_ITERATIONS="$iterations" valgrind --tool=callgrind --callgrind-out-file="$out.out" \
        --toggle-collect='*OneCycle_*' "$build/bench/$1" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; exit 1; }
    callgrind_annotate --inclusive=yes "$out.out" 2>/dev/null |
        awk -v n="$iterations" '
            match($0, /::OneCycle_[A-Za-z0-9_]+\(/) {
                name = substr($0, RSTART + 11, RLENGTH - 12)
                ir = $1
                gsub(",", "", ir)
                if (!(name in seen)) printf "%s %.1f\n", name, ir / n
                seen[name] = 1
            }'
}

# own <program> <side> [name]: the instructions run inside libtavre.so itself per cycle of
# that side alone (its own functions, not the model's it calls), and the callgrind
# annotation of that side kept as <name>.own.
own() {
    out="$work/${3:-$1}.own"
    TAVRE_BENCH_ITERATIONS="$iterations" valgrind --tool=callgrind --callgrind-out-file="$out.out" \
        --toggle-collect="*OneCycle_$2(*" "$build/bench/$1" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; exit 1; }
    callgrind_annotate "$out.out" 2>/dev/null >"$out"
    awk -v n="$iterations" '/\[.*libtavre\.so[^]]*\]$/ { ir = $1; gsub(",", "", ir); sum += ir }
        END { printf "%.1f\n", sum / n }' "$out"
}

# time_ratios <program> [name]: the program's time ratio lines, as "<measured> <baseline> <ratio>".
time_ratios() {
    out="$work/${2:-$1}"
    "$build/bench/$1" >"$out.time" 2>&1 || { cat "$out.time" >&2; exit 1; }
    awk '$2 == "/" && NF == 4 { print $1, $3, $4 }' "$out.time"
}

# ratio <name> <measured> <baseline>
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

# figure <name> <side>: the side's instructions per cycle.
figure() { awk -v s="$2" '$1 == s { print $2 }' "$work/$1.ir"; }

if [ -x "$build/bench/bench_libtavre_eval" ]; then
    count bench_libtavre_eval >"$work/bench_libtavre_eval.ir"
    echo "== bench_libtavre_eval (a light model): instructions per cycle ($iterations cycles per side after as many warm-up cycles)"
    sed 's/^/  /' "$work/bench_libtavre_eval.ir"
    time_ratios bench_libtavre_eval >"$work/bench_libtavre_eval.ratios"
    own bench_libtavre_eval Library >"$work/bench_libtavre_eval.self"
fi
if [ -x "$build/bench/bench_kt51" ]; then
    count bench_kt51 >"$work/bench_kt51.ir"
    echo "== bench_kt51: instructions per cycle, 1 instance ($iterations cycles per side after as many warm-up cycles)"
    sed 's/^/  /' "$work/bench_kt51.ir"
    time_ratios bench_kt51 >"$work/bench_kt51.ratios"
fi
echo "== ratios                                                    instructions     time"
if [ -s "$work/bench_libtavre_eval.ir" ]; then
    ratio bench_libtavre_eval Library Direct
    ratio bench_libtavre_eval Forwarder Direct
    ratio bench_libtavre_eval LibraryDebug Library
    # The light model's entries do almost nothing, so the ratio is mostly the library's
    # fixed cost; what the library adds to each step says more.
    awk -v lib="$(figure bench_libtavre_eval Library)" -v dir="$(figure bench_libtavre_eval Direct)" \
        -v fwd="$(figure bench_libtavre_eval Forwarder)" -v self="$(cat "$work/bench_libtavre_eval.self")" 'BEGIN {
        printf "  light model, per evaluation step: the library adds %.1f instructions to the direct loop" \
               " (the forwarder %.1f); %.1f of them run inside libtavre.so\n", lib - dir, fwd - dir, self }'
fi
if [ -s "$work/bench_kt51.ir" ]; then
    ratio bench_kt51 Kt51Library Kt51DirectSharedObject
    ratio bench_kt51 Kt51Forwarder Kt51DirectSharedObject
    ratio bench_kt51 Kt51Library Kt51Direct
    ratio bench_kt51 Kt51LibraryDebug Kt51Library
fi

# kt51 as a simulator drives it: 1, 2 and 8 instances, model after model (round-robin) and
# in phases (the inputs of all, then the evaluations of all, then the reads of all).
if [ -x "$build/bench/bench_kt51" ]; then
    echo "== kt51 with several instances: libtavre against the direct shared object"
    echo "  instances, order   instr. ratio   time ratio   libtavre's own instructions per instance-cycle"
    for shape in "1 round-robin" "2 round-robin" "8 round-robin" "2 phase" "8 phase"; do
        set -- $shape
        name="kt51_$1_$2"
        if [ "$1" = 1 ] && [ "$2" = round-robin ]; then
            cp "$work/bench_kt51.ir" "$work/$name.ir"
            cp "$work/bench_kt51.ratios" "$work/$name.ratios"
        else
            export TAVRE_BENCH_INSTANCES="$1" TAVRE_BENCH_ORDER="$2"
            count bench_kt51 "$name" >"$work/$name.ir"
            time_ratios bench_kt51 "$name" >"$work/$name.ratios"
        fi
        export TAVRE_BENCH_INSTANCES="$1" TAVRE_BENCH_ORDER="$2"
        self=$(own bench_kt51 Kt51Library "$name")
        unset TAVRE_BENCH_INSTANCES TAVRE_BENCH_ORDER
        awk -v label="$1, $2" -v n="$1" -v self="$self" -v tf="$work/$name.ratios" '
            $1 == "Kt51Library" { x = $2 } $1 == "Kt51DirectSharedObject" { y = $2 }
            END {
                t = "-"
                while ((getline line < tf) > 0) {
                    split(line, f, " ")
                    if (f[1] == "Kt51Library" && f[2] == "Kt51DirectSharedObject") t = f[3]
                }
                printf "  %-18s %12.3f %12s %12.1f\n", label, x / y, t, self / n
            }' "$work/$name.ir"
        if [ -n "${TAVRE_BENCH_SHOW_OWN:-}" ]; then
            echo "  where libtavre's instructions go ($1, $2; Ir over $iterations cycles):"
            grep 'libtavre\.so' "$work/$name.own" | head -n 12 | sed 's/ \[.*\]$//; s/^/    /'
        fi
    done
fi
