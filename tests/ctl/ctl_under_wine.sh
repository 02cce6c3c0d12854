#!/bin/sh
# zuvezuzctl.exe (the Windows build) under Wine against Linux peers on
# loopback: the board simulator, a socket that holds port 5002, a second copy
# of itself. Run inside a private network namespace, as the whole suite is:
# Wine's sockets are made by its wineserver, which this script starts (and
# stops) inside the namespace with a prefix of its own.
#   ctl_under_wine.sh ZUVEZUZCTL_EXE BOARD_SIM
set -u
exe=$1
sim=$2
export WINEPREFIX="${ZUVEZUZ_WINEPREFIX:-$HOME/.cache/zuvezuz/wineprefix-net}"
export WINEDEBUG=-all
work=$(mktemp -d)
pids=""
failures=0

cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
skip() { echo "SKIP: $*"; }

# Starts a Linux program in the background and remembers it for the clean-up.
background() { "$@" & pids="$pids $!"; }
stop_background() {
    for pid in $pids; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    pids=""
}

# Waits until something on this machine has bound UDP port $1.
wait_bound() {
    hex=$(printf ':%04X ' "$1")
    for _ in $(seq 100); do
        grep -q "$hex" /proc/net/udp && return 0
        sleep 0.05
    done
    return 1
}

# runs NAME EXPECTED_CODE STDERR_TEXT ARGS...: one case of the table.
runs() {
    name=$1 expected=$2 text=$3
    shift 3
    wine "$exe" "$@" >"$work/out" 2>"$work/err"
    code=$?
    if [ "$code" -ne "$expected" ]; then
        fail "$name: exit $code, expected $expected; stderr: $(cat "$work/err")"
    elif [ -n "$text" ] && ! grep -q -- "$text" "$work/err"; then
        fail "$name: stderr lacks '$text': $(cat "$work/err")"
    else
        pass "$name"
    fi
}

ip -o link show lo | grep -q UP || { echo "not in a private network namespace with lo up"; exit 1; }
# A server of this prefix left running outside the namespace would make the
# sockets there: this prefix is the test's own, so it is ended first.
wineserver -k 2>/dev/null
wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
# One server for every case, so that no case waits for Wine to start again.
wineserver -p

# Usage and version: no socket involved.
runs "version" 0 "" --version
grep -q "^zuvezuzctl " "$work/out" || fail "version: '$(cat "$work/out")'"
runs "no host" 64 "Try 'zuvezuzctl send --help'" send
runs "bad outputs" 64 "" send 127.0.0.1 --outputs 1,2,3,999

# The board answers: the status datagram comes back to port 5002.
background "$sim" --plc-time 90061
wait_bound 8000 || fail "board simulator did not bind port 8000"
runs "send with answer" 0 "" send 127.0.0.1 --outputs 1,2,3,4 --control 9 --wait 2 --format json
python3 - "$work/out" <<'PY' || fail "send with answer: output $(cat "$work/out")"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
answer = json.loads(lines[0])
assert len(lines) == 1, lines
assert answer["from"] == "127.0.0.1" and answer["port"] == 8000, answer
assert answer["outputs"] == [1, 2, 3, 4] and answer["control"] == 9, answer
assert answer["plc_time"] >= 90061, answer
PY

# Unasked status datagrams, as a board reporting ten times a second would.
background "$sim" --address 127.0.0.1 --port 8001 --rate 20
runs "watch --count 3" 0 "received 3 datagrams, kernel dropped unknown" watch --count 3 --format json
[ "$(wc -l <"$work/out")" -eq 3 ] || fail "watch --count 3: $(wc -l <"$work/out") lines"

# A second copy finds port 5002 taken by the first.
wine "$exe" watch --seconds 4 >/dev/null 2>&1 &
first=$!
wait_bound 5002 || fail "second copy: the first never bound port 5002"
runs "second copy" 69 "UDP port 5002 is in use by another program" watch --count 1
wait "$first"
stop_background

# Nobody answers.
background python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 8000)); time.sleep(60)'
wait_bound 8000
runs "no answer" 1 "no answer from 127.0.0.1" send 127.0.0.1 --wait 0.5

# Port 5002 held by a Linux program.
background python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("0.0.0.0", 5002)); time.sleep(60)'
wait_bound 5002
runs "port held by a Linux socket" 69 "UDP port 5002 is in use by another program" \
    send 127.0.0.1 --wait 0.5
stop_background

# An unknown host: told only when the lookup fails fast, as it does here
# with no name server reachable.
start=$(date +%s)
wine "$exe" send no-such-board.invalid --wait 0.5 >/dev/null 2>"$work/err"
code=$? elapsed=$(($(date +%s) - start))
if [ "$elapsed" -gt 10 ]; then
    skip "unknown host: the lookup took ${elapsed}s"
elif [ "$code" -eq 68 ] && grep -q "not found" "$work/err"; then
    pass "unknown host"
else
    fail "unknown host: exit $code: $(cat "$work/err")"
fi

# Ctrl+C: Wine turns SIGINT into CTRL_C_EVENT for the program. Without the
# program's own handler the system ends it at once (no summary line, exit
# code 0xC000013A); with it, it ends as on Linux.
# interrupted NAME EXPECTED_CODE STDERR_TEXT ARGS...
interrupted() {
    name=$1 expected=$2 text=$3
    shift 3
    wine "$exe" "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    # Interrupted once it holds port 5002: earlier, Wine itself is starting.
    wait_bound 5002 || fail "$name: port 5002 never bound"
    sleep 0.3
    kill -INT "$pid"
    wait "$pid"
    code=$?
    if [ "$code" -ne "$expected" ] || ! grep -q -- "$text" "$work/err"; then
        fail "$name: exit $code, expected $expected; stderr: $(cat "$work/err")"
    else
        pass "$name"
    fi
}
interrupted "Ctrl+C ends watch" 0 "received 0 datagrams" watch
interrupted "Ctrl+C ends a send's wait" 1 "interrupted before 127.0.0.1 answered" \
    send 127.0.0.1:7999 --wait 30

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
