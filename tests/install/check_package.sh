#!/usr/bin/env bash
# Builds the .deb from a build tree, checks what it holds and what it depends
# on, installs it into a scratch root and runs the installed `zuvezuz
# --version` without a display; then the desktop entry, the metainfo, the
# manual pages and lintian's verdict.
#   check_package.sh BUILD_DIR SOURCE_DIR APP_ID WITH_ZUVEZUZCTL(0|1)
# Exits 77 (skipped) when a checker is not installed (scripts/setup.sh test).
set -euo pipefail
build="$1" source="$2" app_id="$3" with_ctl="$4"

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian man; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; run scripts/setup.sh test"; exit 77; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb="$(ls "$scratch"/out/*.deb)"
echo "built $(basename "$deb")"

# Dependencies come from dpkg-shlibdeps: the Qt and C libraries appear
# without anyone having typed them.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libqt6widgets6 libqt6network6 libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/zuvezuz usr/bin/zuvezuz-board-sim
  "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/doc/zuvezuz/copyright
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for page in "$source"/docs/man/*.1; do
  expected+=("usr/share/man/man1/$(basename "$page").gz")
done
[ "$with_ctl" = 1 ] && expected+=(usr/bin/zuvezuzctl)
for path in "${expected[@]}"; do
  [ -e "$root/$path" ] || fail "missing /$path"
done
for program in "$root"/usr/bin/*; do
  [ -e "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "no manual page for $program"
done

# The installed program answers without a display and opens no window.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/zuvezuz" --version)" \
  || fail "installed zuvezuz --version exited $?"
[[ "$version" == "zuvezuz "* ]] || fail "installed zuvezuz --version printed '$version'"
echo "installed program: $version"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >"$scratch/as.log" 2>&1 \
  || { cat "$scratch/as.log"; fail "metainfo"; }
grep -q '<image[^>]*>https\?://[^<]*window.png</image>' "$root/usr/share/metainfo/$app_id.metainfo.xml" \
  || fail "metainfo has no screenshot of the window"

# The manual page says what the window does, the serial port variables and the files.
for page in "$root"/usr/share/man/man1/*.gz; do
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
rendered="$(MANWIDTH=80 man -l "$root/usr/share/man/man1/zuvezuz.1.gz" 2>/dev/null)"
for phrase in "UDP SEND" "SET EEPROM" ZUVEZUZ_COM1 ZUVEZUZ_LOG_DIR FILES "Close port" zuvezuz.conf; do
  grep -q "$phrase" <<<"$rendered" || fail "man zuvezuz does not mention $phrase"
done

# The licence: Apache 2.0 in the copyright file and in the metainfo.
grep -qx 'License: Apache-2.0' "$root/usr/share/doc/zuvezuz/copyright" \
  || fail "copyright does not name the Apache License 2.0"
grep -q '<project_license>Apache-2.0</project_license>' "$root/usr/share/metainfo/$app_id.metainfo.xml" \
  || fail "metainfo does not name the Apache License 2.0"

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

if ((failures)); then
  echo "$failures package checks failed"
  exit 1
fi
echo "package checks passed"
