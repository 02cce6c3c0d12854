#!/bin/sh
# zuvezuzctl.exe (the Windows build) under Wine against Linux peers on
# loopback: the board simulator, a socket that holds port 5002, a second copy
# of itself; and on the serial line, COM5 of the prefix as a link to a
# pseudo-terminal that the board simulator or this script holds. Run inside
# a private network namespace, as the whole suite is: Wine's sockets are
# made by its wineserver, which this script starts (and stops) inside the
# namespace with a prefix of its own. Where Wine differs from Windows, the
# case says so ("WINE DIFFERS") instead of passing or failing.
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

here=$(cd "$(dirname "$0")" && pwd)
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
# Its output is kept aside: it lists every object it holds whenever a
# pseudo-terminal it has opened hangs up.
wineserver -p 2>"$work/wineserver.log"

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

# The serial line. COM5 is a link to a pseudo-terminal, as
# $WINEPREFIX/dosdevices/com5; the frame is the window's default settings.
com5="$WINEPREFIX/dosdevices/com5"
settings="--mac 01:33:0A:D0:04:14 --ip 10.208.4.20 --udp-port 8000"

# The board simulator's serial side: the tool's frame decoded and answered.
"$sim" --serial pty --port 8123 >"$work/sim" 2>&1 &
pids="$pids $!"
for _ in $(seq 100); do grep -q "^serial: " "$work/sim" && break; sleep 0.05; done
ln -sfn "$(sed -n 's/^serial: //p' "$work/sim")" "$com5"
runs "set-eeprom against the simulator" 0 "" set-eeprom COM5 $settings --timeout 5
for line in "VERSION 1.0" "MAC 01:33:0A:D0:04:14" "IP 10.208.4.20" "UDP port 8000"; do
    grep -q "$line" "$work/out" || fail "set-eeprom against the simulator: no '$line' in $(cat "$work/out")"
done
export ZUVEZUZ_COM1='\\.\COM5'
runs "set-eeprom COM1 as ZUVEZUZ_COM1 names it" 0 "" set-eeprom COM1 $settings --timeout 5 -f dump
grep -q "V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F N 0x4E " "$work/out" \
    || fail "set-eeprom COM1: the dump lacks VERSION: $(cat "$work/out")"
unset ZUVEZUZ_COM1
stop_background
rm -f "$com5"
runs "set-eeprom, no such port" 66 "COM199: no such device" set-eeprom COM199 $settings
runs "monitor, not a serial device" 66 "NUL: not a serial device" monitor NUL

# The cases that need the line's far end in hand: this script's own
# pseudo-terminals (the Line of the serial port's table of cases).
cat >"$work/line_cases.py" <<'PY'
import os, select, signal, subprocess, sys, time
sys.path.insert(0, sys.argv[1])
from serial_peer import Line
import termios

exe, com5, case = sys.argv[2], sys.argv[3], sys.argv[4]
FRAME = "01330ad004140ad004141f402020202020"
SETTINGS = ["--mac", "01:33:0A:D0:04:14", "--ip", "10.208.4.20", "--udp-port", "8000"]
STREAM = b"0123456789ABCDEF\r\n\0%"
DUMP = (b"0 0x30 1 0x31 2 0x32 3 0x33 4 0x34 5 0x35 6 0x36 7 0x37 "
        b"8 0x38 9 0x39 A 0x41 B 0x42 C 0x43 D 0x44 E 0x45 F 0x46 "
        b"\r\n01 % 0x0D % 0x0A % 0x00 % 0x25 ")


def attach(line):
    if os.path.lexists(com5):
        os.remove(com5)
    os.symlink(line.path, com5)


def pull(line):
    os.remove(com5)
    line.close()


def until(condition, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return False


def configured(line):
    # The tool has set the line raw: its set-up has purged the queues, so
    # bytes written from now on reach its monitor.
    return not termios.tcgetattr(line.keeper)[3] & termios.ICANON


class Tool:
    def __init__(self, *arguments):
        self.process = subprocess.Popen(["wine", exe] + list(arguments),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = self.err = b""
        for stream in (self.process.stdout, self.process.stderr):
            os.set_blocking(stream.fileno(), False)

    def collect(self):
        for name, stream in (("out", self.process.stdout), ("err", self.process.stderr)):
            try:
                got = stream.read()
            except BlockingIOError:
                got = None
            if got:
                setattr(self, name, getattr(self, name) + got)
        return self

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)
        return self.end()

    def end(self, seconds=15):
        try:
            code = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.collect()
        return code


def check(condition, what):
    if not condition:
        print("FAIL: %s: %s" % (case, what))
        sys.exit(1)


if case == "set-eeprom, no answer: the frame sent all the same":
    line = Line()
    attach(line)
    tool = Tool("set-eeprom", "COM5", "--timeout", "1", *SETTINGS)
    code = tool.end()
    check(code == 1, "exit %d: %r" % (code, tool.err))
    check(b"COM5: no answer from the board" in tool.err, repr(tool.err))
    sent = line.read(17, 1000).hex()
    check(sent == FRAME, "the line got " + sent)

elif case == "monitor dumps as the window; Ctrl+C ends it":
    line = Line()
    attach(line)
    tool = Tool("monitor", "COM5")
    check(until(lambda: configured(line)), "the line was never set up")
    line.write(STREAM)
    check(until(lambda: len(tool.collect().out) >= len(DUMP)), "dump %r" % tool.out)
    code = tool.interrupt()
    check(code == 0, "exit %d: %r" % (code, tool.err))
    check(tool.out == DUMP + b"\r\n", "dump %r" % tool.out)

elif case == "monitor: the device vanishes":
    line = Line()
    attach(line)
    tool = Tool("monitor", "COM5")
    check(until(lambda: configured(line)), "the line was never set up")
    pull(line)
    code = tool.end()
    check(code == 74, "exit %d: %r" % (code, tool.err))
    check(b"zuvezuzctl: monitor: COM5: device vanished" in tool.err, repr(tool.err))

elif case == "monitor --follow: COM5 pulled and plugged in again":
    first = Line()
    attach(first)
    tool = Tool("monitor", "COM5", "--follow")
    check(until(lambda: configured(first)), "the line was never set up")
    first.write(b"AB")
    check(until(lambda: tool.collect().out == b"A 0x41 B 0x42 "), "dump %r" % tool.out)
    pull(first)
    check(until(lambda: b"vanished, waiting" in tool.collect().err), "stderr %r" % tool.err)
    second = Line()
    attach(second)
    check(until(lambda: configured(second)), "the line that came back was never set up")
    second.write(b"CD")
    # The numbering goes on where it was, as in the window.
    check(until(lambda: tool.collect().out == b"A 0x41 B 0x42 C 0x43 D 0x44 "), "dump %r" % tool.out)
    check(b"COM5: back" in tool.err, "stderr %r" % tool.err)
    code = tool.interrupt()
    check(code == 0, "exit %d: %r" % (code, tool.err))

elif case == "a second copy finds COM5 in use":
    line = Line()
    attach(line)
    first = Tool("monitor", "COM5")
    check(until(lambda: configured(line)), "the line was never set up")
    second = Tool("monitor", "COM5")
    try:
        code = second.process.wait(5)
    except subprocess.TimeoutExpired:
        second.interrupt()
        first.interrupt()
        print("WINE DIFFERS: %s: the second copy opened COM5 too: Wine does not hold a "
              "COM port exclusively (Windows refuses it with ERROR_ACCESS_DENIED, exit 69)" % case)
        sys.exit(0)
    second.collect()
    first.interrupt()
    check(code == 69, "exit %d: %r" % (code, second.err))
    check(b"COM5: in use by another program" in second.err, repr(second.err))

print("PASS: %s" % case)
PY
for case in "set-eeprom, no answer: the frame sent all the same" \
    "monitor dumps as the window; Ctrl+C ends it" \
    "monitor: the device vanishes" \
    "monitor --follow: COM5 pulled and plugged in again" \
    "a second copy finds COM5 in use"; do
    python3 "$work/line_cases.py" "$here/../serial_platform" "$exe" "$com5" "$case" \
        || failures=$((failures + 1))
done
rm -f "$com5"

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
