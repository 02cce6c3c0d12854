#!/bin/sh
# The Windows build under Wine, each figure beside its baseline measured in
# the same run, on a private Xvfb:
#  - start-up: from starting the program to its window viewable on the
#    screen, zuvezuz.exe beside bare_qt_window.exe (the same Qt, the same
#    Wine, a running wineserver), the median of 7 rounds each, in turns;
#  - processor: 1,000 status datagrams a second for 10 s from the board
#    simulator to zuvezuz.exe (its process and Wine's server, which carries
#    Wine's sockets), beside the Linux zuvezuz on the same display.
# Port 5002 is fixed: run it inside a private network namespace, as root:
#   unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' bench/windows/windows_bench.sh \
#       build/windows/bin build/default/app/zuvezuz build/default/tools/board_sim/zuvezuz-board-sim
set -u
bin=$1
linux_zuvezuz=$2
sim=$3
export WINEPREFIX="${ZUVEZUZ_WINEPREFIX:-$HOME/.cache/zuvezuz/wineprefix-window}"
export WINEDEBUG=-all
work=$(mktemp -d)
xvfb=""
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    wineserver -k 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ip -o link show lo | grep -q UP || { echo "run it in a private network namespace with lo up"; exit 1; }
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
wineserver -k 2>/dev/null
"$(dirname "$0")/../../tests/windows/prepare_wine_prefix.sh"
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1

now_ms() { echo $(($(date +%s%N) / 1000000)); }
viewable() { xwininfo -name "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# start_ms TITLE PROGRAM ARGS...: milliseconds from start to viewable.
start_ms() {
    title=$1
    shift
    started=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until viewable "$title"; do
        sleep 0.01
        kill -0 "$pid" 2>/dev/null || { echo "failed"; return; }
    done
    echo $(($(now_ms) - started))
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sleep 0.3
}

# Once each first: Wine's first window start pays for its desktop process.
start_ms "bare Qt window" wine "$bin/bare_qt_window.exe" -platform windows >/dev/null
: >"$work/bare"
: >"$work/window"
for _ in $(seq 7); do
    start_ms "bare Qt window" wine "$bin/bare_qt_window.exe" -platform windows >>"$work/bare"
    start_ms "ZUVEZUZ CONTROLLER" wine "$bin/zuvezuz.exe" -platform windows --defaults >>"$work/window"
done
bare=$(median <"$work/bare")
window=$(median <"$work/window")
echo "start-up to the window on screen under Wine (median of 7):"
echo "  bare Qt window   $bare ms"
echo "  zuvezuz.exe      $window ms   ($(awk -v a="$window" -v b="$bare" 'BEGIN { printf "%.2f", a / b }') x the bare window; goal <= 1.3)"

ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
wineserver_pid() {
    for pid in $(pidof wineserver); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return; }
    done
}
hz=$(getconf CLK_TCK)

# shares PID...: the percent of one core each process used in the same 10 s.
shares() {
    before=""
    for pid in "$@"; do before="$before $(ticks_of "$pid")"; done
    sleep 10
    set -- $(for pid in "$@"; do ticks_of "$pid"; done) $before
    half=$(($# / 2))
    i=1
    while [ "$i" -le "$half" ]; do
        eval "a=\${$i} b=\${$((i + half))}"
        awk -v t=$((a - b)) -v hz="$hz" 'BEGIN { printf "%.1f ", 100 * t / hz / 10 }'
        i=$((i + 1))
    done
}

"$sim" --address 127.0.0.1 --port 8001 --rate 1000 >/dev/null 2>&1 &
pids="$pids $!"
mkdir -p "$work/home"
XDG_CONFIG_HOME="$work/home" XDG_CACHE_HOME="$work/home" QT_QPA_PLATFORM=xcb \
    "$linux_zuvezuz" --defaults >/dev/null 2>&1 &
linux=$!
sleep 3
linux_share=$(shares "$linux")
kill "$linux"
wait "$linux" 2>/dev/null
sleep 1
wine "$bin/zuvezuz.exe" -platform windows --defaults >/dev/null 2>&1 &
windows=$!
sleep 5
server=$(wineserver_pid)
set -- $(shares "$windows" "${server:-0}")
program_share=$1 server_share=${2:-?}
kill "$windows"
echo "processor at 1,000 status datagrams a second (10 s, % of one core):"
echo "  Linux zuvezuz            $linux_share %"
echo "  zuvezuz.exe under Wine   $program_share %   (and Wine's server meanwhile: $server_share %)"
