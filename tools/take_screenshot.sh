#!/usr/bin/env bash
# Takes docs/window.png: the real program on a virtual X server (no window
# manager, so no frame), cut to the window's designed place and size.
#   tools/take_screenshot.sh [path/to/zuvezuz]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/default/app/zuvezuz}"
[ -x "$program" ] || { echo "$program is not built; run scripts/build.sh first" >&2; exit 1; }
command -v xvfb-run >/dev/null && command -v import >/dev/null \
  || { echo "needs xvfb-run and ImageMagick's import" >&2; exit 1; }

shot="$(mktemp --suffix=.png)"
trap 'rm -f "$shot"' EXIT
unset QT_QPA_PLATFORM
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$1" & pid=$!
  sleep 3
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' sh "$program" "$shot"
mkdir -p docs
# The window's designed place (308, 142) and client size 748 x 741.
convert "$shot" -crop 748x741+308+142 +repage docs/window.png
echo "wrote docs/window.png"
