#!/bin/sh
# zuvezuz.exe and the window's code (the Windows build) under Wine against
# Linux peers, inside the private network namespace of the test command:
# the board simulator on loopback UDP and on a pseudo-terminal, a recorder of
# the serial bytes on another, each mapped to a COM port (a link in the
# prefix's dosdevices folder). On a private Xvfb, so that zuvezuz.exe runs
# with its Windows platform plugin as on a desktop; the wineserver (which
# makes Wine's sockets) is started and stopped here, inside the namespace.
#   window_under_wine.sh BIN_DIR BOARD_SIM
# Where Wine differs from Windows, the case says so.
set -u
bin=$1
sim=$2
export WINEPREFIX="${ZUVEZUZ_WINEPREFIX:-$HOME/.cache/zuvezuz/wineprefix-window}"
export WINEDEBUG=-all
work=$(mktemp -d)
pids=""
failures=0
xvfb=""

cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    wineserver -k 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -f "$WINEPREFIX/dosdevices/com1" "$WINEPREFIX/dosdevices/com2"
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
wine_differs() { echo "WINE: $*"; }

background() { "$@" & pids="$pids $!"; }

# Waits up to $1 tenths of a second for the command after it to succeed.
within() {
    tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

udp_bound() { grep -q "$(printf ':%04X ' "$1")" /proc/net/udp; }
lines_in() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
window_titled() { xwininfo -root -tree 2>/dev/null | grep -q "\"$1\""; }
gone() { ! kill -0 "$1" 2>/dev/null; }

ip -o link show lo | grep -q UP || { echo "not in a private network namespace with lo up"; exit 1; }

# A display of its own, the first free number from 90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
within 50 xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }

wineserver -k 2>/dev/null
"$(dirname "$0")/prepare_wine_prefix.sh" || { echo "the Wine prefix could not be made"; exit 1; }
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1

# The peers: the simulator (UDP on 127.0.0.1:8000, serial side on a new
# pseudo-terminal), and on COM1 a recorder that keeps the first 17 bytes it
# gets and answers with the board's marker word.
background "$sim" --plc-time 90061 --serial pty >"$work/sim.out" 2>&1
within 50 grep -q '^serial: ' "$work/sim.out" || fail "the simulator printed no serial line"
sim_pty=$(sed -n 's/^serial: //p' "$work/sim.out")
within 50 udp_bound 8000 || fail "the simulator did not bind port 8000"
cat >"$work/recorder.py" <<'PY'
import os, pty, select, sys, time
master, slave = pty.openpty()
open(sys.argv[2] + ".tmp", "w").write(os.ttyname(slave))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
got = b""
deadline = time.monotonic() + 120
while len(got) < 17 and time.monotonic() < deadline:
    if select.select([master], [], [], 0.1)[0]:
        got += os.read(master, 17 - len(got))
open(sys.argv[1], "wb").write(got)
os.write(master, b"ZUVEZUZ VERSION 1.0\r\n")
time.sleep(120)
PY
background python3 "$work/recorder.py" "$work/recorded" "$work/recorder.pty"
within 50 test -s "$work/recorder.pty" || fail "the recorder made no pseudo-terminal"
ln -sfn "$(cat "$work/recorder.pty")" "$WINEPREFIX/dosdevices/com1"
ln -sfn "$sim_pty" "$WINEPREFIX/dosdevices/com2"

# The window's code against the peers, in a test program on the offscreen
# platform (the prefix's own; Wine passes no QT_* variable).
ZUVEZUZ_TEST_BOARD=1 ZUVEZUZ_TEST_COM_SIM=1 ZUVEZUZ_TEST_RECORDED="Z:$work/recorded" \
    wine "$bin/test_window_against_board.exe" >"$work/cases.out" 2>&1
code=$?
grep -E '^(PASS|FAIL|SKIP)' "$work/cases.out" | grep -v -E 'initTestCase|cleanupTestCase'
if [ "$code" -ne 0 ] || grep -q '^SKIP' "$work/cases.out"; then
    fail "test_window_against_board (exit $code): $(grep -A6 -E '^(FAIL|SKIP)' "$work/cases.out")"
fi

# zuvezuz.exe itself. Under Wine a window program started from a Linux
# shell has the shell's standard handles, so --help and --version print
# there without the console it would join on Windows.
wine "$bin/zuvezuz.exe" --version >"$work/out" 2>"$work/err"
code=$?
if [ "$code" -eq 0 ] && grep -q '^zuvezuz [0-9]' "$work/out"; then pass "--version"; else fail "--version: exit $code, '$(cat "$work/out")'"; fi
wine "$bin/zuvezuz.exe" --help >"$work/out" 2>"$work/err"
code=$?
if [ "$code" -eq 0 ] && grep -qF '\\.\COM1 ... \\.\COM4' "$work/out" \
    && grep -qF '%APPDATA%\zuvezuz\zuvezuz.ini' "$work/out"; then
    pass "--help names the COM ports and the settings file"
else
    fail "--help: exit $code: $(cat "$work/out")"
fi
wine "$bin/zuvezuz.exe" --no-such-option >"$work/out" 2>"$work/err"
code=$?
if [ "$code" -eq 64 ] && grep -q "unknown option '--no-such-option'" "$work/err"; then pass "unknown option: 64"; else fail "unknown option: exit $code, '$(cat "$work/err")'"; fi
wine_differs "--help and --version are not shown in a console joined with AttachConsole here"

# The program on the desktop: the status datagrams a board sends unasked
# reach its datagram log and its file log; a second copy finds port 5002
# taken; the session's end closes both as the operator would.
ini="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/zuvezuz/zuvezuz.ini"
rm -f "$ini"
# The copies' locks of earlier runs that the session's end cut short: Wine
# gives a new process the number of one gone before (Windows seldom does),
# so such a lock would look held by a running copy of the same program.
rm -f "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/zuvezuz/"zuvezuz-copy-*.lock
mkdir -p "$work/logs"
background "$sim" --address 127.0.0.1 --port 8001 --rate 50
# On the desktop: the Windows platform, over the prefix's offscreen one.
wine "$bin/zuvezuz.exe" -platform windows --log-dir "Z:$work/logs" >"$work/first.out" 2>&1 &
first=$!
if within 300 udp_bound 5002 && within 300 window_titled "ZUVEZUZ CONTROLLER"; then
    pass "zuvezuz.exe shows its window and holds port 5002"
else
    fail "zuvezuz.exe: no window or no port 5002: $(cat "$work/first.out")"
fi
udp_log=$(ls "$work"/logs/*-udp.log 2>/dev/null | head -n1)
if within 100 lines_in "${udp_log:-none}" 20 && grep -q 'FromIP:127.0.0.1  :Port:8001  :Bytes:80' "$udp_log"; then
    pass "status datagrams reach the file log"
else
    fail "file log: '$(head -n3 "${udp_log:-/dev/null}")'"
fi
wine "$bin/zuvezuz.exe" -platform windows --defaults >"$work/second.out" 2>&1 &
second=$!
if within 300 window_titled "ZUVEZUZ CONTROLLER (2)"; then pass "a second copy is titled (2)"; else fail "no window titled (2)"; fi
if within 100 grep -q "UDP port 5002 is in use by another program" "$work/second.out"; then
    pass "the second copy finds port 5002 taken"
else
    fail "second copy: $(cat "$work/second.out")"
fi

# Logging off: Wine sends both copies WM_QUERYENDSESSION and WM_ENDSESSION,
# then ends them, as Windows may as soon as WM_ENDSESSION returns: what the
# window's close does must be done by then.
before=$(wc -l <"$udp_log")
wineboot --end-session >/dev/null 2>&1
if within 150 gone "$first" && within 50 gone "$second"; then pass "the session's end ends both copies"; else fail "a copy outlived the session's end"; fi
if [ -f "$ini" ] && grep -q 'Edit1' "$ini"; then pass "the settings were saved at the session's end"; else fail "no settings saved at the session's end"; fi
after=$(wc -l <"$udp_log")
if [ "$after" -ge "$before" ] && [ "$(tail -c1 "$udp_log" | od -An -c | tr -d ' ')" = '\n' ]; then
    pass "the file log ends with whole lines ($after)"
else
    fail "the file log: $before lines before, $after after, last byte '$(tail -c1 "$udp_log")'"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
