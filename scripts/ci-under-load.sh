#!/bin/sh
# Runs CI (.ci/run) on a clean checkout of this repository's HEAD while the machine is as
# busy as a shared build machine gets: two clean builds of the project, each at twice as
# many jobs as there are processors, in temporary build directories of their own (each
# starts again from nothing when it ends), and stress-ng with two CPU workers per
# processor.  CI runs RUNS times in a row (2 by default), each time on a fresh clone; the
# script reports each run's wall time and the load average during it, and fails with the
# first run that fails (its log is kept).  The load stops when the script ends, however it
# ends.
#
#   scripts/ci-under-load.sh [RUNS]
#
# Environment:
#   LOAD_JOBS    jobs of each load build (default 2 x nproc)
#   STRESS_CPUS  stress-ng CPU workers (default 2 x nproc)
#   WORK_DIR     where the clones, build directories and logs go (default: a new
#                temporary directory, removed at the end unless KEEP=1 or a run failed)
# What make reads (JOBS, CMAKE_ARGS) reaches .ci/run as it is.
set -eu

runs=${1:-2}
src=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$src" rev-parse HEAD)
cpus=$(nproc)
load_jobs=${LOAD_JOBS:-$((2 * cpus))}
stress_cpus=${STRESS_CPUS:-$((2 * cpus))}
if [ -n "${WORK_DIR:-}" ]; then
    work=$WORK_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/tavre-ci-load.XXXXXX")
fi
keep=${KEEP:-0}

if ! command -v stress-ng >/dev/null 2>&1; then
    echo "Installing stress-ng"
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q || true
    $SUDO apt-get install -y -q --no-install-recommends stress-ng
fi

load_pids=""
sampler_pid=""
ci_pid=""
stop_load() {
    for pid in $ci_pid $sampler_pid $load_pids; do
        # Each runs in a process group of its own: end it whole.
        kill -TERM "-$pid" 2>/dev/null || true
    done
    for pid in $ci_pid $sampler_pid $load_pids; do
        wait "$pid" 2>/dev/null || true
    done
    load_pids=""
    sampler_pid=""
    ci_pid=""
}
finish() {
    status=$?
    trap - EXIT INT TERM
    stop_load
    if [ "$status" -eq 0 ] && [ "$keep" != 1 ] && [ -z "${WORK_DIR:-}" ]; then
        rm -rf "$work"
    else
        echo "Logs and trees kept in $work"
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

clone() {
    rm -rf "$1"
    git clone -q --no-checkout "$src" "$1"
    git -C "$1" checkout -q "$commit"
}

# The load: its own checkout, so that nothing is built in the tree under test.
clone "$work/load-source"
for n in 1 2; do
    dir="$work/load-build-$n"
    # A build that ends starts again from nothing while this script lives; no compiler
    # cache, so that every build compiles.
    # shellcheck disable=SC2016 # the loop's own arguments, expanded by its shell
    setsid sh -c '
        script=$1 source=$2 dir=$3 jobs=$4
        while kill -0 "$script" 2>/dev/null; do
            rm -rf "$dir"
            CCACHE_DISABLE=1 cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$dir.log" 2>&1 &&
                CCACHE_DISABLE=1 cmake --build "$dir" -j"$jobs" >>"$dir.log" 2>&1 || sleep 5
        done' load-build "$$" "$work/load-source" "$dir" "$load_jobs" &
    load_pids="$load_pids $!"
done
setsid stress-ng --cpu "$stress_cpus" --timeout 6h --quiet &
load_pids="$load_pids $!"
echo "Load: 2 clean builds at -j$load_jobs and stress-ng --cpu $stress_cpus on $cpus processors"
echo "CI: .ci/run on clean checkouts of $commit, $runs times"
# Let the load builds get past configuring before CI starts.
sleep 30

run=1
while [ "$run" -le "$runs" ]; do
    checkout="$work/checkout"
    log="$work/run-$run.log"
    samples="$work/load-$run.txt"
    clone "$checkout"
    : >"$samples"
    # shellcheck disable=SC2016
    setsid sh -c 'while :; do cut -d" " -f1 /proc/loadavg >>"$1"; sleep 10; done' sampler "$samples" &
    sampler_pid=$!
    start=$(date +%s)
    # In the background and waited for, so that a signal to this script ends it at once.
    (cd "$checkout" && CI=true exec setsid bash .ci/run) </dev/null >"$log" 2>&1 &
    ci_pid=$!
    rc=0
    wait "$ci_pid" || rc=$?
    ci_pid=""
    seconds=$(($(date +%s) - start))
    kill -TERM "-$sampler_pid" 2>/dev/null || true
    wait "$sampler_pid" 2>/dev/null || true
    sampler_pid=""
    load=$(awk 'NR == 1 { min = max = $1 } { sum += $1; if ($1 < min) min = $1; if ($1 > max) max = $1 }
                END { if (NR) printf "mean %.1f, min %.1f, max %.1f (%d samples)", sum / NR, min, max, NR }' "$samples")
    if [ "$rc" -eq 0 ]; then
        result=passed
    else
        result="FAILED (status $rc)"
    fi
    printf 'Run %d: %s in %dm%02ds; 1-minute load average during the run: %s\n' \
        "$run" "$result" $((seconds / 60)) $((seconds % 60)) "$load"
    if [ "$rc" -ne 0 ]; then
        echo "Its log: $log; the end of it:"
        tail -n 60 "$log"
        exit 1
    fi
    rm -rf "$checkout"
    run=$((run + 1))
done
echo "All $runs runs passed under load."
