#!/bin/sh
# Lays out a sample library tree from a build: the product root that KVL_HOME names (bin,
# data, doc, lib, models, lib/x86_linux.lib and lib/bin), its configuration file
# data/x86_linux.kvl, the model kt51 with its description file and library, and the
# session library itself in lib/x86_linux.lib.  The text files come from
# examples/library.
#     scripts/demo-library.sh <build directory> <library tree>
set -eu
build="$(cd "$1" && pwd)"
root="$2"
src="$(cd "$(dirname "$0")/.." && pwd)/examples/library"

for dir in bin data doc lib lib/x86_linux.lib lib/bin models/kt51/x86_linux; do
    mkdir -p "$root/$dir"
done
# install replaces a file rather than writing into it, so a library in use is never changed.
install -m 0644 "$src/data/x86_linux.kvl" "$root/data/x86_linux.kvl"
install -m 0644 "$src/models/kt51/x86_linux/kt5101000.mdl" "$root/models/kt51/x86_linux/kt5101000.mdl"
install -m 0755 "$build/model/kt51.so" "$root/models/kt51/x86_linux/kt51.so"
install -m 0755 "$build/libtavre/libtavre.so" "$root/lib/x86_linux.lib/libtavre.so"
