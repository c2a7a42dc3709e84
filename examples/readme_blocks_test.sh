#!/bin/sh
# The README's command blocks run as pasted.  First, no command line of a shell block
# (an indented block, or a fenced one marked sh or unmarked) holds usage notation outside
# a comment: a placeholder such as <prefix> or an option in brackets such as [-model
# name], which a shell would take for redirections or run as given.  Then the SystemC
# block after the comment "systemc install" runs, as it stands, in a scratch checkout
# made of links to this source tree and build, and both programs it builds must run kt51
# to its halt on the library tree installed in the prefix.
#     examples/readme_blocks_test.sh <source directory> <build directory> <scratch directory>
set -eu
source_dir="$(cd "$1" && pwd)"
build_dir="$(cd "$2" && pwd)"
work="$3"
readme="$source_dir/README.md"

usage=$(awk '
    /^```/ { if (fenced) { fenced = 0 } else { fenced = 1; shell = ($0 == "```" || $0 == "```sh") } next }
    fenced && !shell { next }
    fenced || (/^    / && (indented || blank)) {
        line = $0
        sub(/(^|[ \t])#.*/, "", line)
        if (line ~ /<[A-Za-z][A-Za-z _-]*>/ || line ~ /\[-/)
            printf "README.md:%d: %s\n", NR, $0
    }
    { indented = !fenced && /^    /; blank = /^[ \t]*$/ }' "$readme")
if [ -n "$usage" ]; then
    echo "usage notation in a command block of the README (put it in the text or in a comment):" >&2
    echo "$usage" >&2
    exit 1
fi

rm -rf "$work"
mkdir -p "$work/checkout"
for entry in scripts examples; do
    ln -s "$source_dir/$entry" "$work/checkout/$entry"
done
ln -s "$build_dir" "$work/checkout/build"
awk '/^<!-- systemc install -->$/ { marked = 1; next }
     marked && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" > "$work/systemc.sh"
if [ ! -s "$work/systemc.sh" ]; then
    echo "README.md has no block after <!-- systemc install -->" >&2
    exit 1
fi
cd "$work/checkout"
if ! env -u KVL_HOME -u KVL_PATH -u KVL_CONFIG -u KVL_COMMAND -u DESTDIR SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1 \
        sh -ex "$work/systemc.sh" > "$work/output.txt" 2>&1; then
    echo "a command of the README's SystemC block failed:" >&2
    tail -n 40 "$work/output.txt" >&2
    exit 1
fi
if [ "$(grep -c "HALT=1" "$work/output.txt")" -ne 2 ]; then
    echo "the two programs of the README's SystemC block did not both run kt51 to its halt:" >&2
    tail -n 40 "$work/output.txt" >&2
    exit 1
fi
echo "README command blocks: passed"
