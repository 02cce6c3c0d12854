#!/usr/bin/env bash
# Sets everything up, builds the programs (not the tests or benchmarks:
# scripts/test.sh builds those) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default programs
exec build/default/app/zuvezuz "$@"
