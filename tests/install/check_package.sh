#!/usr/bin/env bash
# Builds the .deb from a build tree, checks what it holds and what it depends
# on, installs it into a scratch root and runs the installed `zuvezuz
# --version` without a display; then the desktop entry, the metainfo, the
# manual pages and lintian's verdict.
#   check_package.sh BUILD_DIR SOURCE_DIR APP_ID WITH_ZUVEZUZCTL(0|1) WITH_BRIDGE(0|1)
# Exits 77 (skipped) when a checker is not installed (scripts/setup.sh test).
set -euo pipefail
build="$1" source="$2" app_id="$3" with_ctl="$4" with_bridge="${5:-0}"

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
[ "$with_bridge" = 1 ] && expected+=(usr/bin/zuvezuz-bridge usr/lib/systemd/system/zuvezuz-bridge.service
  etc/zuvezuz/bridge.conf etc/zuvezuz/boards)
for path in "${expected[@]}"; do
  [ -e "$root/$path" ] || fail "missing /$path"
done
for program in "$root"/usr/bin/*; do
  [ -e "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "no manual page for $program"
done

# The bridge: its library comes from dpkg-shlibdeps; its settings are
# conffiles, the one that may hold a login readable by root alone; the unit is
# valid and not enabled by anything in the package.
if [ "$with_bridge" = 1 ]; then
  grep -q libmosquitto1 <<<"$depends" || fail "Depends lacks libmosquitto1"
  dpkg-deb -e "$deb" "$scratch/control"
  for conffile in /etc/zuvezuz/bridge.conf /etc/zuvezuz/boards; do
    grep -qx "$conffile" "$scratch/control/conffiles" 2>/dev/null || fail "$conffile is no conffile"
  done
  mode="$(dpkg-deb -c "$deb" | awk '$6 == "./etc/zuvezuz/bridge.conf" { print $1 }')"
  [ "$mode" = "-rw-------" ] || fail "/etc/zuvezuz/bridge.conf has mode $mode, not -rw-------"
  [ ! -e "$scratch/control/postinst" ] || fail "a postinst could enable the bridge's unit"
  if command -v systemd-analyze >/dev/null; then
    unit="$root/usr/lib/systemd/system/zuvezuz-bridge.service"
    sed "s|/usr/bin/zuvezuz-bridge|$root/usr/bin/zuvezuz-bridge|; s|/etc/zuvezuz/|$root/etc/zuvezuz/|" \
      "$unit" > "$scratch/zuvezuz-bridge.service"
    systemd-analyze verify --man=no "$scratch/zuvezuz-bridge.service" 2>"$scratch/verify.log" \
      || { cat "$scratch/verify.log"; fail "systemd-analyze verify of the bridge's unit"; }
  fi
  "$root/usr/bin/zuvezuz-bridge" --version >/dev/null || fail "installed zuvezuz-bridge --version"
fi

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
