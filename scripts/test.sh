#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite headless.
# The program's UDP port 5002 is fixed, so the suite runs in a private
# network namespace with only loopback up: it cannot collide with anything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default

export QT_QPA_PLATFORM=offscreen
in_netns=(unshare -n sh -c 'ip link set lo up && exec "$0" "$@"')
"${in_netns[@]}" ctest --preset default
