#!/usr/bin/env bash
# Installs the Debian packages a task needs; safe to run again (apt-get skips
# what is already there).
#   scripts/setup.sh            what building and running the program need
#   scripts/setup.sh package    and what building the .deb needs
#   scripts/setup.sh test       and what the test suite needs besides (the
#                               sanitizers' compiler, a virtual X server, the
#                               accessibility tools, the package checkers)
#   scripts/setup.sh orca       and the screen reader that tools/check_orca.py
#                               runs the program under (speech to a dummy module,
#                               espeak-ng to time the phrases)
#   scripts/setup.sh windows    and the Windows cross compiler, Wine, NSIS and
#                               the source entries Qt for Windows is built from
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  # Compiles each file once per machine, whichever checkout asks.
  ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # The trends window's "Save image…" as SVG.
  qt6-svg-dev
  # The window's faces, and the control pictures of the datagram log (FreeMono).
  fonts-liberation2 fonts-dejavu-core fonts-freefont-ttf
  # The MQTT client of the broker bridge.
  libmosquitto-dev
)
package_packages=(
  dpkg-dev file
)
test_packages=(
  xvfb xauth at-spi2-core python3-pyatspi dbus-daemon dbus-bin strace
  # Gives the window the keyboard on a virtual X server without a window
  # manager (tools/check_accessibility.py's Tab between fields).
  xdotool
  iproute2 util-linux procps
  clang libclang-rt-14-dev
  lintian desktop-file-utils appstream
  # A real broker for the bridge's tests and benchmark (each starts its own),
  # and openssl for the test's throw-away TLS certificate.
  mosquitto openssl
)
windows_packages=(
  g++-mingw-w64-x86-64-posix wine wine64 nsis zip dpkg-dev xvfb xauth
  fonts-freefont-ttf
  # The icon file (python3), the manual pages as text (groff), and what the
  # Windows stage checks with: the windows on the screen, the zip's files.
  python3 groff-base x11-utils unzip
)
orca_packages=(
  orca speech-dispatcher
  # How long each phrase takes to say, for the script's model of what is heard.
  espeak-ng
)

packages=("${run_packages[@]}")
case "${1:-run}" in
  run) ;;
  package) packages+=("${package_packages[@]}") ;;
  test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
  orca) packages+=("${test_packages[@]}" "${orca_packages[@]}") ;;
  windows) packages+=("${windows_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|package|test|orca|windows]" >&2; exit 64 ;;
esac

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Qt for Windows is built from Debian's source packages: the machine's own
# Debian entries once more, as deb-src, so no host is named here.
if [ "${1:-run}" = windows ] && [ ! -f /etc/apt/sources.list.d/zuvezuz-deb-src.sources ] &&
   [ ! -f /etc/apt/sources.list.d/zuvezuz-deb-src.list ]; then
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -qi debian "$f"; then sed 's/^Types:.*/Types: deb-src/' "$f"; echo; fi
  done | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zuvezuz-deb-src.sources >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    grep -iE '^deb .*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zuvezuz-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
