#!/bin/sh
# The main job: runs the example host against the built session library.
set -eu
build="$1"
exec "$build/examples/tavre_example_host" "$build/libtavre/libtavre.so"
