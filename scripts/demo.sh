#!/bin/sh
# The main job.  Lays out a sample library tree from the build (scripts/demo-library.sh)
# and runs the example host, which loads libtavre from that tree and simulates kt51.
#     scripts/demo.sh <build directory> [arguments of the example host]
# The tree is demo-library/ at the top of the checkout, or the directory DEMO_LIBRARY names.
set -eu
build="$(cd "$1" && pwd)"
shift
cd "$(dirname "$0")/.."
root="${DEMO_LIBRARY:-$(pwd)/demo-library}"
./scripts/demo-library.sh "$build" "$root"

echo "Library tree: $root"
# The session library writes its files (kvl_trace.out) into the working directory.
cd "$root"
KVL_HOME="$root" exec "$build/examples/tavre_example_host" "$@"
