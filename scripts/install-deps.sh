#!/bin/sh
# Installs the Debian packages that the build, the tests and the demo need, skipping
# those already present.  Run as root, or as a user who may use sudo.
set -eu

PACKAGES="build-essential cmake g++ clang libclang-rt-14-dev
libgtest-dev libgmock-dev libbenchmark-dev
libmotif-dev libxt-dev libx11-dev libxpm-dev libjpeg-dev libpng-dev zlib1g-dev
libsystemc-dev xvfb xauth xfonts-base x11-utils zip unzip perl"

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
