#!/bin/sh
# Installs the Debian packages that the build, the tests and the demo need, skipping
# those already present.  Run as root, or as a user who may use sudo.
set -eu

# One line per package: the package and what uses it.  A component adds its packages
# here when its build or its tests start to use them, and nothing else.
PACKAGES=$(sed -e 's/#.*//' <<'LIST'
build-essential     # the C and C++ compilers, make, and nm and readelf for the tests of the exports
g++                 # C++17
cmake               # the build
libgtest-dev        # the tests (TAVRE_TESTS)
libgmock-dev        # the tests
libbenchmark-dev    # the benchmarks (TAVRE_BENCH)
libsystemc-dev      # the SystemC adaptor (systemc/), its example, tests and benchmark
clang               # the fuzz targets (TAVRE_FUZZ)
libclang-rt-14-dev  # libFuzzer and the sanitizer runtimes of clang
pkgconf             # the test that builds a host against an installed prefix
libmotif-dev        # the graphical parts and the GUI tests (Motif)
libxt-dev           # the same (X Toolkit Intrinsics)
libx11-dev          # the same (Xlib)
libxpm-dev          # the same (X11::Xpm)
libpng-dev          # the help browser's PNG reader and the GUI test harness's screenshots
libjpeg-dev         # the help browser's JPEG reader
xvfb                # the X server of the GUI tests
xfonts-base         # the fonts the GUI tests' X server needs to start ("fixed")
xfonts-75dpi        # the help window's Times, Courier and Helvetica fonts on the GUI tests' X server
zip                 # the media builder of the installer tests (archives made at test time)
unzip               # the installer's unzip wrapper (vx_unzip05201) and the zip member tests
perl                # the post-install program wrapper (vx_perl5.001)
csh                 # the export image's start script (vx_admin.csh), run by the export's tests
ghostscript         # the help browser's tests print its PostScript
w3m                 # the help browser's benchmark compares with w3m -dump
valgrind            # scripts/bench-instructions.sh counts the evaluation loop's instructions (callgrind)
LIST
)

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "These packages are missing and this user cannot install them:$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
