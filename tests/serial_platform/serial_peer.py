#!/usr/bin/env python3
"""The far end of the serial line for test_serial_port_cases.

Runs the test program and answers its requests ("PEER ..." lines on its
standard output; the answer goes to its standard input): new lines as
pseudo-terminal pairs, bytes written to and read from their master side, the
line's settings as the pseudo-terminal has them, the cable pulled. With
--wine the program is a Windows build run under Wine, and each line is the
COM port COM5, a link in the Wine prefix's dosdevices folder to the
pseudo-terminal.

    serial_peer.py [--wine] -- PROGRAM [ARGUMENTS...]
"""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time

COM_NUMBER = 5
OVERALL_SECONDS = 240

SPEEDS = {getattr(termios, "B%d" % s): s for s in (300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


class Line:
    """One pseudo-terminal pair; the slave side stays open (a keeper that never
    reads) so that the line lives between the program's opens."""

    def __init__(self):
        self.master, self.keeper = pty.openpty()
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.keeper)

    def close(self):
        for fd in (self.master, self.keeper):
            try:
                os.close(fd)
            except OSError:
                pass
        self.master = self.keeper = -1

    def write(self, data):
        deadline = time.monotonic() + 5
        while data and time.monotonic() < deadline:
            select.select([], [self.master], [], 0.05)
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                pass

    def read(self, count, timeout_ms):
        got = b""
        deadline = time.monotonic() + timeout_ms / 1000
        while len(got) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if ready:
                try:
                    got += os.read(self.master, count - len(got))
                except (BlockingIOError, OSError):
                    pass
        return got

    def settings(self):
        iflag, oflag, cflag, lflag, _, ospeed, _ = termios.tcgetattr(self.keeper)
        bits = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
        parity = "none" if not cflag & termios.PARENB else ("odd" if cflag & termios.PARODD else "even")
        raw = not (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) and not (
            iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.ISTRIP)
        ) and not (oflag & termios.OPOST)
        return "speed=%s bits=%d parity=%s stop=%d raw=%d ixon=%d ixoff=%d" % (
            SPEEDS.get(ospeed, "?"), bits, parity, 2 if cflag & termios.CSTOPB else 1, raw,
            bool(iflag & termios.IXON), bool(iflag & termios.IXOFF))


class Peer:
    def __init__(self, wine):
        self.wine = wine
        self.lines = []
        self.tree = tempfile.mkdtemp(prefix="zuvezuz-serial-peer-")

    def link(self):
        return os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % COM_NUMBER)

    def unlink(self):
        if os.path.lexists(self.link()):
            os.remove(self.link())

    def close(self):
        for line in self.lines:
            line.close()
        if self.wine:
            self.unlink()
        shutil.rmtree(self.tree, ignore_errors=True)

    def answer(self, request):
        words = request.split()
        line = self.lines[-1] if self.lines else None
        if words[0] == "open":
            # The line before is pulled: each case has a line of its own.
            if line:
                line.close()
            line = Line()
            self.lines.append(line)
            if not self.wine:
                return "device %s %s" % (line.path, line.path)
            self.unlink()
            os.symlink(line.path, self.link())
            return "device \\\\.\\COM%d COM%d" % (COM_NUMBER, COM_NUMBER)
        if words[0] == "write":
            line.write(bytes.fromhex(words[1] if len(words) > 1 else ""))
            return "ok"
        if words[0] == "read":
            return "data " + line.read(int(words[1]), int(words[2])).hex()
        if words[0] == "line":
            return "line " + line.settings()
        if words[0] == "hangup":
            if self.wine:
                self.unlink()
            line.close()
            return "ok"
        if words[0] == "names":
            if self.wine:
                return "names \\\\.\\COM199 \\\\.\\NUL"
            return "names /dev/zuvezuz-no-such-port /dev/null"
        if words[0] == "devices":
            if self.wine:
                return "devices - - - \\\\.\\COM%d" % COM_NUMBER
            # A tree of the system's kind with one adapter's stable name.
            dev, by_id, sys_class = (os.path.join(self.tree, d) for d in ("dev", "by-id", "sys"))
            for folder in (dev, by_id, sys_class):
                os.makedirs(folder, exist_ok=True)
            stable = os.path.join(by_id, "usb-Zuvezuz_Test_Adapter-if00-port0")
            if os.path.lexists(stable):
                os.remove(stable)
            os.symlink(line.path, stable)
            return "devices %s %s %s %s" % (dev, by_id, sys_class, stable)
        return "unknown request"


def start_wine():
    os.environ.setdefault("WINEPREFIX", os.path.expanduser("~/.cache/zuvezuz/wineprefix-serial"))
    os.environ["WINEDEBUG"] = "-all"
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-k"], **quiet)
    if subprocess.run(["wineboot", "-i"], **quiet).returncode != 0:
        sys.exit("wineboot failed")
    # One server for the whole run. Its output is left out: it lists every
    # object it holds whenever a pseudo-terminal it has opened hangs up.
    subprocess.run(["wineserver", "-p"], **quiet)
    # The registry's list of serial ports names COM5, as a driver would.
    subprocess.run(["wine", "reg", "add", "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", "/v",
                    "\\Device\\ZuvezuzTestLine", "/t", "REG_SZ", "/d", "COM%d" % COM_NUMBER, "/f"],
                   **quiet)


def main():
    arguments = sys.argv[1:]
    wine = arguments[:1] == ["--wine"]
    if wine:
        arguments = arguments[1:]
    if arguments[:1] == ["--"]:
        arguments = arguments[1:]
    if not arguments:
        sys.exit(__doc__)
    environment = dict(os.environ)
    if wine:
        start_wine()
        environment = dict(os.environ, ZUVEZUZ_UNDER_WINE="1")
        arguments = ["wine"] + arguments
    peer = Peer(wine)
    program = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               env=environment)
    timer = threading.Timer(OVERALL_SECONDS, program.kill)
    timer.start()
    try:
        for raw in program.stdout:
            text = raw.decode("utf-8", "replace").rstrip("\r\n")
            if text.startswith("PEER "):
                program.stdin.write((peer.answer(text[5:]) + "\n").encode())
                program.stdin.flush()
            else:
                print(text, flush=True)
        code = program.wait()
    finally:
        timer.cancel()
        peer.close()
        if wine:
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    if code != 0:
        print("exit code %d" % code)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
