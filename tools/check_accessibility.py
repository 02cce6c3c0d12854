#!/usr/bin/python3
"""Checks what a screen reader gets from the running program over AT-SPI.

Starts the program on a virtual X server with its own D-Bus session and
accessibility bus, then reads its accessible tree: the window's name, the
names of the entry fields, up-downs, buttons, memos and the radio group, the
texts and descriptions of the data labels, and the press action of the
buttons (pressing an up arrow must move its up-down).

    tools/check_accessibility.py [path/to/zuvezuz]

Needs xvfb, at-spi2-core and python3-pyatspi (scripts/setup.sh installs them).
Exits 0 when everything came through, 1 otherwise, and 77 (skipped) when
the tools it needs are not installed.
"""

import os
import subprocess
import sys
import time

from atspi_session import SKIPPED, enable_accessibility_bus, in_session, relaunch_in_session, walk

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "default", "app", "zuvezuz")

WINDOW_NAME = "ZUVEZUZ CONTROLLER"

# Accessible names of the operable components, and the role each should have.
NAMED = {
    "UDP port": "text",
    "UDP IP address, part 1": "text",
    "UDP IP address, part 2": "text",
    "UDP IP address, part 3": "text",
    "UDP IP address, part 4": "text",
    "Board IP address, part 1": "text",
    "Board IP address, part 2": "text",
    "Board IP address, part 3": "text",
    "Board IP address, part 4": "text",
    "Board UDP port number": "text",
    "Board MAC address, byte 1": "text",
    "Board MAC address, byte 2": "text",
    "Board MAC address, byte 3": "text",
    "Board MAC address, byte 4": "text",
    "Board MAC address, byte 5": "text",
    "Board MAC address, byte 6": "text",
    "Output byte 1": "spin button",
    "Output byte 2": "spin button",
    "Output byte 3": "spin button",
    "Output byte 4": "spin button",
    "PWM analog output value": "spin button",
    "Control byte to send": "spin button",
    "UDP send": "push button",
    "Clear the UDP logs": "push button",
    "Set EEPROM": "push button",
    "Serial monitor": "text",
    "UDP status": "text",
    "Datagram log": "text",
    "Serial port": "panel",
}

# Data labels: their initial text (what is read) and their description.
DATA_LABELS = {
    "Output byte 1": "0X",
    "Input byte 1": "0X",
    "ADC analog input value": "0X",
    "ADC analog input, volts": "00",
    "PWM analog output value": "0x",
    "PWM analog output, volts": "00",
    "Error byte 1": "0X",
    "Control byte to send": "0",
    "Control byte received": "xxxx",
    "PLC time, days": "xxx",
    "PLC time, hours": "xxx",
    "PLC time, minutes": "xxx",
    "PLC time, seconds": "xxx",
    "Serial status": "xxxx",
}


def find_application(pyatspi, name, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.5)
    return None


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click"):
            return action.doAction(i)
    return False


def check(program):
    try:
        import pyatspi  # only inside the session
    except ImportError:
        print("python3-pyatspi is missing; run scripts/setup.sh first")
        return SKIPPED

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    enable_accessibility_bus()
    proc = subprocess.Popen([program], env=env)
    failures = []
    try:
        app = find_application(pyatspi, os.path.basename(program))
        if app is None:
            print("FAIL: the program never showed up on the accessibility bus")
            return 1
        nodes = list(walk(app))
        by_name = {}
        for node in nodes:
            by_name.setdefault(node.name, []).append(node)

        frames = [n for n in nodes if n.getRoleName() == "frame"]
        if [f.name for f in frames] != [WINDOW_NAME]:
            failures.append(f"window name: {[f.name for f in frames]!r}")

        for name, role in NAMED.items():
            roles = [n.getRoleName() for n in by_name.get(name, [])]
            if role not in roles:
                failures.append(f"{name!r}: no {role} (found {roles})")

        for description, text in DATA_LABELS.items():
            labels = [n for n in nodes
                      if n.getRoleName() == "label" and n.description == description]
            if [n.name for n in labels] != [text]:
                failures.append(f"label described {description!r}: {[n.name for n in labels]}")

        for name, role in NAMED.items():
            if role == "push button":
                for node in by_name.get(name, []):
                    if not any(a.lower() in ("press", "click") for a in action_names(node)):
                        failures.append(f"{name!r}: no press action")

        # Pressing the first up-down's up arrow moves it, as a click does.
        spin = [n for n in by_name.get("Output byte 1", []) if n.getRoleName() == "spin button"]
        if spin:
            value = spin[0].queryValue()
            up = [c for c in walk(spin[0]) if c.name == "Up"]
            if not up or not press(up[0]):
                failures.append("up arrow of 'Output byte 1' cannot be pressed")
            else:
                deadline = time.monotonic() + 5
                while value.currentValue != 1 and time.monotonic() < deadline:
                    time.sleep(0.1)
                if value.currentValue != 1:
                    failures.append(f"'Output byte 1' after a press: {value.currentValue}")

        checked = len(NAMED) + len(DATA_LABELS) + 1
        for failure in failures:
            print("FAIL:", failure)
        print(f"{checked - len(failures)} of {checked} accessibility checks passed")
        return 1 if failures else 0
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_PROGRAM)
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is not built; run scripts/build.sh first")
    if not in_session():
        relaunch_in_session(__file__, [program])
    sys.exit(check(program))


if __name__ == "__main__":
    main()
