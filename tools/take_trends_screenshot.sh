#!/usr/bin/env bash
# Takes docs/trends.png: the real program started with --trends on a virtual X
# server (no window manager, so no frame), fed by the board simulator, cut to
# the trends window. Xvfb keeps its screen in a file (XWD); a few lines of
# Python turn the window's part into a PNG, so no image tools are needed.
# Runs in a private network namespace (the program's UDP port 5002 is fixed).
#   tools/take_trends_screenshot.sh [build folder, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
program="$build/app/zuvezuz"
sim="$build/tools/board_sim/zuvezuz-board-sim"
[ -x "$program" ] && [ -x "$sim" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"
printf '[trends]\n' > "$work/config/zuvezuz.conf"
unset QT_QPA_PLATFORM
# shellcheck disable=SC2016
XDG_CONFIG_HOME="$work/config" unshare -n sh -c '
  ip link set lo up
  Xvfb :77 -screen 0 1100x800x24 -fbdir "$1" -nolisten tcp & x=$!
  sleep 1
  export DISPLAY=:77
  "$3" --rate 50 >/dev/null & s=$!
  "$2" --trends & p=$!
  sleep 25
  cp "$1/Xvfb_screen0" "$1/screen.xwd"
  kill "$p" "$s"; wait "$p" "$s" 2>/dev/null || true
  kill "$x"; wait "$x" 2>/dev/null || true
' sh "$work" "$program" "$sim"
mkdir -p docs
python3 - "$work/screen.xwd" docs/trends.png <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height, bpp, bytes_per_line, ncolors = h[0], h[4], h[5], h[11], h[12], h[19]
assert bpp == 32, bpp
pixels = data[header_size + 12 * ncolors:]
# The trends window: with no window manager it opens at the top left, at
# its default size (widened to fit its buttons).
x0, y0, w, h = 0, 0, min(1022, width), min(720, height)
rows = []
for y in range(y0, y0 + h):
    line = pixels[y * bytes_per_line + 4 * x0: y * bytes_per_line + 4 * (x0 + w)]
    rgb = bytearray(3 * w)
    rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
    rows.append(b'\0' + bytes(rgb))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
echo "wrote docs/trends.png"
