#!/usr/bin/env bash
# Configures and builds one preset (default: "default") into build/<preset>:
# every target, or only the targets named after the preset. The `windows`
# preset takes Qt for Windows from its per-machine cache (built there by
# scripts/qt-windows.sh on the first call) and gives build/windows/bin/
# zuvezuz.exe and zuvezuzctl.exe with everything they load beside them.
#   scripts/build.sh [PRESET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
targets=()
for target in "$@"; do targets+=(--target "$target"); done
if [ "$preset" = windows ]; then
    ZUVEZUZ_QT_WINDOWS=$(scripts/qt-windows.sh)
    export ZUVEZUZ_QT_WINDOWS
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${targets[@]}"
