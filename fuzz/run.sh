#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its seeds in
# fuzz/corpus/<target>. New inputs and any failing input go to
# <targets folder>/runs/<target>, so the committed seeds stay as they are.
# Usage: fuzz/run.sh <folder of the built targets> [seconds for each, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
targets="$1"
seconds="${2:-20}"

for seeds in fuzz/corpus/*/; do
    name="$(basename "$seeds")"
    work="$targets/runs/$name"
    mkdir -p "$work"
    echo "== $name: $seconds s"
    # 65,507 bytes: the largest UDP payload over IPv4, and long enough for
    # serial streams whose dump line numbers wrap.
    if ! "$targets/$name" -max_total_time="$seconds" -max_len=65507 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$work/" "$work" "$seeds" >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "== $name FAILED; the input is in $work/" >&2
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
done
