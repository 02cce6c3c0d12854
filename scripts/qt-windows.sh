#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own source package qt6-base (the
# version of the machine's Linux Qt) with mingw-w64, as shared
# libraries (Qt is LGPL: the DLLs ship beside the programs), and installs it
# into a per-machine cache outside the work tree. A second call with the same
# version and options finds it there and builds nothing. Prints the prefix.
#   scripts/qt-windows.sh
# ZUVEZUZ_CACHE (default ~/.cache/zuvezuz) is where the build lands.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
upstream=${version%%+*}
upstream=${upstream%%-*}

# Only what the programs and their tests use: Core, Gui, Widgets, Network,
# Test and the Windows platform plugin. The SVG writer's source package
# (qt6-svg) is not served beside it, so the Windows build saves images as PNG
# only. Every third-party
# library comes from Qt's own tarball (there are no Windows ones on Debian).
# Debian's tarball lacks the Windows tablet header, so tablet events stay off;
# OpenGL stays at its default (dynamic), since the 6.4 Windows plugin does not
# build without it.
options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_openssl=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_zstd=OFF
)
# The cache key: what the build depends on (not this script's comments).
key=$(printf '%s\n' "$version" "${options[@]}" | cat - scripts/mingw-w64-x86_64.cmake | sha256sum | cut -c1-12)
cache="${ZUVEZUZ_CACHE:-$HOME/.cache/zuvezuz}"
prefix="$cache/qt6-windows-$upstream-$key"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

scripts/setup.sh windows >&2

work="$cache/qt6-windows-build-$key"
mkdir -p "$work"
cd "$work"
# Source packages: the machine's own Debian entries, once more as deb-src.
fetch_source() {
  local package=$1
  if ! ls -d "$package"-*/ >/dev/null 2>&1; then
    apt-get source -qq "$package=$version" >&2
  fi
  ls -d "$package"-*/ | head -n1
}
base_src=$(fetch_source qt6-base)

cores=$(nproc)
build() {
  local src=$1 dir=$2
  shift 2
  cmake -G Ninja -S "$src" -B "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >&2
  cmake --build "$dir" --parallel "$cores" >&2
  cmake --install "$dir" >&2
}
build "$base_src" base "${options[@]}"

touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "$prefix"
