#!/usr/bin/env bash
# Builds the .deb (dependencies computed by dpkg-shlibdeps) into build/package/
# and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
scripts/build.sh default
mkdir -p build/package
cpack -G DEB --config build/default/CPackConfig.cmake -B build/package >/dev/null
rm -rf build/package/_CPack_Packages
ls "$PWD"/build/package/*.deb
