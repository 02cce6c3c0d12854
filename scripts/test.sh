#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite headless; then the
# same suite under AddressSanitizer with UndefinedBehaviorSanitizer, the
# threaded serial tests under ThreadSanitizer, and a short run of every fuzz
# target. The program's UDP port 5002 is fixed, so the suites run in a private
# network namespace with only loopback up: they cannot collide with anything.
#
# The Windows stage (ZUVEZUZ_TEST_STAGES=windows) is run on request until it
# has passed whole here: Qt for Windows from its per-machine cache (built
# there on a fresh machine), the Windows programs and the tests that run
# under Wine cross-built, the installer and the zip made, and all of it run
# under Wine, headless, against the Linux board simulator.
#
# Stages: default asan tsan fuzz unless ZUVEZUZ_TEST_STAGES names some
# ("default tsan", "windows"); `scripts/test.sh --quick` runs the default
# suite alone. ZUVEZUZ_FUZZ_SECONDS sets the length of each
# fuzz run (20 s).
set -euo pipefail
cd "$(dirname "$0")/.."

stages="${ZUVEZUZ_TEST_STAGES:-default asan tsan fuzz}"
[ "${1:-}" = "--quick" ] && stages=default

scripts/setup.sh test

export QT_QPA_PLATFORM=offscreen
in_netns=(unshare -n sh -c 'ip link set lo up && exec "$0" "$@"')

stage_default() {
    scripts/build.sh default
    "${in_netns[@]}" ctest --preset default
}

stage_asan() {
    scripts/build.sh asan
    # Any report fails the test that caused it: ASan and UBSan abort at the
    # first one, LeakSanitizer fails the exit code.
    ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
        "${in_netns[@]}" ctest --preset asan
}

stage_tsan() {
    cmake --preset tsan >/dev/null
    # Only what the labelled tests need (each test is named after its program;
    # fixtures such as the fresh test homes are commands, not programs).
    local tests
    tests=$(ctest --preset tsan -L serial-threads -N -FA '.*' | sed -n 's/^ *Test *#[0-9]*: *//p')
    cmake --build --preset tsan --target $tests
    # Debian's Qt is not instrumented: accesses made inside it (its own locks
    # included) are not judged, every access made by our code is.
    TSAN_OPTIONS="halt_on_error=1:ignore_noninstrumented_modules=1:second_deadlock_stack=1" \
        "${in_netns[@]}" ctest --preset tsan -L serial-threads
}

stage_fuzz() {
    scripts/build.sh fuzz
    fuzz/run.sh build/fuzz/fuzz "${ZUVEZUZ_FUZZ_SECONDS:-20}"
}

# Only what it runs: the Linux simulator, the suite's Windows programs and
# tests, the packages. The wineserver makes Wine's sockets, so it starts
# inside the namespace (one left outside by an earlier run is ended first).
stage_windows() {
    scripts/setup.sh windows
    local step=$SECONDS
    scripts/build.sh default zuvezuz-board-sim >/dev/null
    ZUVEZUZ_QT_WINDOWS=$(scripts/qt-windows.sh)
    export ZUVEZUZ_QT_WINDOWS
    echo "  Qt for Windows and the Linux simulator: $((SECONDS - step)) s"
    step=$SECONDS
    cmake --preset windows \
        -DZUVEZUZ_BOARD_SIM="$PWD/build/default/tools/board_sim/zuvezuz-board-sim" >/dev/null
    cmake --build --preset windows --target windows_suite
    echo "  cross-build of the programs and the tests: $((SECONDS - step)) s"
    step=$SECONDS
    scripts/package.sh windows
    echo "  installer and zip: $((SECONDS - step)) s"
    step=$SECONDS
    export WINEPREFIX="$HOME/.cache/zuvezuz/wineprefix-window" WINEDEBUG=-all
    export ZUVEZUZ_WINEPREFIX="$WINEPREFIX"
    tests/windows/prepare_wine_prefix.sh
    # One server and Wine's own services for the whole run, started apart
    # from the tests' output (ctest would wait for the pipes they inherit).
    "${in_netns[@]}" sh -c 'wineserver -p </dev/null >/dev/null 2>&1
        wineboot </dev/null >/dev/null 2>&1
        ctest --preset windows
        code=$?
        wineserver -k
        exit $code'
    echo "  tests under Wine: $((SECONDS - step)) s"
}

for name in $stages; do
    started=$SECONDS
    echo "==== stage $name"
    "stage_$name"
    echo "==== stage $name passed in $((SECONDS - started)) s"
done
