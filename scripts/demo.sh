#!/bin/sh
# The main job.  Lays out a sample library tree from the build: the product root that
# KVL_HOME names (bin, data, doc, lib, models, lib/x86_linux.lib and lib/bin), its
# configuration file data/x86_linux.kvl, the model kt51 with its description file and
# library, and the session library itself in lib/x86_linux.lib.  Then runs the example
# host, which loads libtavre from that tree and simulates kt51.
#     scripts/demo.sh <build directory> [nanoseconds to run]
# The tree is demo-library/ at the top of the checkout, or the directory DEMO_LIBRARY names.
set -eu
build="$(cd "$1" && pwd)"
shift
cd "$(dirname "$0")/.."
root="${DEMO_LIBRARY:-$(pwd)/demo-library}"

for dir in bin data doc lib lib/x86_linux.lib lib/bin models/kt51/x86_linux; do
    mkdir -p "$root/$dir"
done
printf '%%MOD kt51 01000\n' >"$root/data/x86_linux.kvl"
printf '%%MOD kt51 01000 kt51\n%%MLB LFGT kt51.so vx_kt5101000 0\n' >"$root/models/kt51/x86_linux/kt5101000.mdl"
# install replaces a file rather than writing into it, so a library in use is never changed.
install -m 0755 "$build/model/kt51.so" "$root/models/kt51/x86_linux/kt51.so"
install -m 0755 "$build/libtavre/libtavre.so" "$root/lib/x86_linux.lib/libtavre.so"

echo "Library tree: $root"
# The session library writes its files (kvl_trace.out) into the working directory.
cd "$root"
KVL_HOME="$root" exec "$build/examples/tavre_example_host" "$@"
