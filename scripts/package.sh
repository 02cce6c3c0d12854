#!/usr/bin/env bash
# Builds the packages into build/package/ and prints their paths:
#   scripts/package.sh           the .deb (dependencies computed by dpkg-shlibdeps)
#   scripts/package.sh windows   the Windows installer (NSIS, per user) and a
#                                portable zip of the same files
set -euo pipefail
cd "$(dirname "$0")/.."

package_deb() {
    scripts/setup.sh package
    scripts/build.sh default
    mkdir -p build/package
    cpack -G DEB --config build/default/CPackConfig.cmake -B build/package >/dev/null
    rm -rf build/package/_CPack_Packages
    ls "$PWD"/build/package/*.deb
}

package_windows() {
    scripts/setup.sh windows
    scripts/build.sh windows
    local version out tree files quad
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
    out=$PWD/build/package
    tree=$out/windows/zuvezuz-$version
    rm -rf "$out/windows"
    mkdir -p "$tree"
    cmake --install build/windows --prefix "$tree" --strip >/dev/null
    # The DLLs beside them too (the C++ runtime comes with its symbols: 24 MB).
    find "$tree" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
    # The uninstaller removes what the installer put there and nothing else:
    # each file, then each folder deepest first.
    files=$out/windows/files.nsh
    (cd "$tree" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
     cd "$tree" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') >"$files"
    quad=$version
    while [ "$(tr -cd . <<<"$quad" | wc -c)" -lt 3 ]; do quad=$quad.0; done
    makensis -V2 -DVERSION="$version" -DVERSION_QUAD="$quad" -DSTAGE="$tree" -DFILES="$files" \
        -DOUTFILE="$out/zuvezuz-$version-windows-x64-setup.exe" app/windows/zuvezuz.nsi >/dev/null
    rm -f "$out/zuvezuz-$version-windows-x64.zip"
    (cd "$out/windows" && zip -qr9X "$out/zuvezuz-$version-windows-x64.zip" "zuvezuz-$version")
    ls "$out/zuvezuz-$version-windows-x64-setup.exe" "$out/zuvezuz-$version-windows-x64.zip"
}

case "${1:-deb}" in
  deb) package_deb ;;
  windows) package_windows ;;
  *) echo "usage: scripts/package.sh [windows]" >&2; exit 64 ;;
esac
