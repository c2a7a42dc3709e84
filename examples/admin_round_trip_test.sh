#!/bin/sh
# Runs the round trip of the README's "Administering a library" (the shell block after
# the comment "admin round trip"), as it stands, in a scratch directory: a checkout made
# of links to this source tree and build names TAVRE.  Every command must succeed, the
# image must list kt51, and the example host must print on the installed library what
# it prints on the first one, down to kt51's halt with 42 on POUT.
#     examples/admin_round_trip_test.sh <source directory> <build directory> <scratch directory>
set -eu
source_dir="$(cd "$1" && pwd)"
build_dir="$(cd "$2" && pwd)"
work="$3"

rm -rf "$work"
mkdir -p "$work/checkout" "$work/run"
for entry in scripts examples; do
    ln -s "$source_dir/$entry" "$work/checkout/$entry"
done
ln -s "$build_dir" "$work/checkout/build"

awk '/^<!-- admin round trip -->$/ { marked = 1; next }
     marked && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$source_dir/README.md" > "$work/round-trip.sh"
if [ ! -s "$work/round-trip.sh" ]; then
    echo "README.md has no block after <!-- admin round trip -->" >&2
    exit 1
fi

fail() {
    echo "admin round trip: $1 (the commands' output is in $work/output.txt)" >&2
    tail -n 40 "$work/output.txt" >&2
    exit 1
}

cd "$work/run"
env -u KVL_PATH -u KVL_CONFIG -u KVL_COMMAND -u VX_ADMIN_DEBUG -u NO_PURGE TAVRE="$work/checkout" \
    sh -ex "$work/round-trip.sh" > "$work/output.txt" 2>&1 || fail "a command failed"

grep -q "^model: kt51$" "$work/output.txt" || fail "no listing names kt51"
# -check ends with status 0 also when it finds errors: both libraries' reports must be clean.
for line in "0 errors found" "0 non-references found" "1 models referenced" "1 total model/versions found"; do
    [ "$(grep -c "^$line$" "$work/output.txt")" -eq 2 ] || fail "the two checks do not both report \"$line\""
done
[ "$(grep -c " models/kt51/x86_linux/kt5101000.mdl$" "$work/output.txt")" -eq 2 ] ||
    fail "the two CRC reports do not both list kt51's description file"
[ -f image/vx_toc.dat ] || fail "the image has no table of contents"
cmp -s library1/data/vx_toc.dat library2/data/vx_toc.dat || fail "the regenerated caches differ"
# The first line names the session library's path, which differs; the rest may not.
tail -n +2 first.txt > first.rest
tail -n +2 second.txt > second.rest
cmp -s first.rest second.rest || fail "the example host printed something else on the installed library"
grep -q "outputs   POUT=42" second.txt || fail "kt51 did not put 42 on POUT"
grep -q "HALT=1" second.txt || fail "kt51 did not halt"
echo "admin round trip: passed"
