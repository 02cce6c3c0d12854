#!/usr/bin/python3
"""Checks what a screen reader gets from the running program over AT-SPI.

Starts the program on a virtual X server with its own D-Bus session and
accessibility bus, then reads its accessible tree: the window's name, the
names of the entry fields, up-downs, buttons, memos and the radio group, the
texts and descriptions of the data labels, the press action of the
buttons (pressing an up arrow must move its up-down), the up-downs' focus
and their increase and decrease actions, the status bar's label (there and
showing from the start), the word at the end of every field's and label's
text (a query that must answer), and the logs' text interface: their text
read by range and line by line, also in a datagram log of 100,000 lines that
the board simulator fills (the time to read one line of it is printed beside
that of a one-line log), the insertion notices of an append, and how few of
them a flood of 2,000 datagrams in a second sends. Then it starts the program
again with --trends: both windows are frames named by their titles.

    tools/check_accessibility.py [path/to/zuvezuz [path/to/zuvezuz-board-sim]]

Needs xvfb, at-spi2-core and python3-pyatspi (scripts/setup.sh installs them).
Exits 0 when everything came through, 1 otherwise, and 77 (skipped) when
the tools it needs are not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from atspi_session import (SKIPPED, enable_accessibility_bus, in_session, program_and_simulator,
                           queried_texts, relaunch_in_session, walk)

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "default", "app", "zuvezuz")

WINDOW_NAME = "ZUVEZUZ CONTROLLER"
TRENDS_NAME = "Trends"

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


def do_named_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() == name:
            return action.doAction(i)
    return False


def wait_for_value(value, expected):
    deadline = time.monotonic() + 5
    while value.currentValue != expected and time.monotonic() < deadline:
        time.sleep(0.1)
    return value.currentValue == expected


def check_spin_buttons(pyatspi, by_name, failures):
    """Every up-down is a focusable spin button with increase and decrease
    actions; on the first, they move the value (after the up arrow's 1)."""
    for name, role in NAMED.items():
        if role != "spin button":
            continue
        for node in by_name.get(name, []):
            if node.getRoleName() != "spin button":
                continue
            if not node.getState().contains(pyatspi.STATE_FOCUSABLE):
                failures.append(f"{name!r}: not focusable")
            names = [a.lower() for a in action_names(node)]
            if "increase" not in names or "decrease" not in names:
                failures.append(f"{name!r}: actions {names}")
    spin = [n for n in by_name.get("Output byte 1", []) if n.getRoleName() == "spin button"]
    if not spin:
        return
    value = spin[0].queryValue()
    for action, expected in (("increase", 2), ("decrease", 1)):
        if not do_named_action(spin[0], action) or not wait_for_value(value, expected):
            failures.append(f"'Output byte 1' after {action}: {value.currentValue}")


LONG_LOG_LINES = 100_000
LINE_COUNT_SLICE = 100_000


def read_line(text, offset):
    """The line at `offset` through the text interface, and the seconds it took."""
    import pyatspi
    started = time.perf_counter()
    line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
    return line, start, end, time.perf_counter() - started


def check_log_text(pyatspi, by_name, failures):
    """The serial monitor's text as a screen reader reads it: by range and by line."""
    logs = [n for n in by_name.get("Serial monitor", []) if n.getRoleName() == "text"]
    if not logs:
        return None
    try:
        text = logs[0].queryText()
    except NotImplementedError:
        failures.append("'Serial monitor': no text interface")
        return None
    whole = text.getText(0, text.characterCount)
    if not whole.startswith("Memo1"):
        failures.append(f"'Serial monitor' text: {whole[:40]!r}")
    line, start, end, seconds = read_line(text, 2)
    if line.rstrip("\n") != "Memo1" or start != 0:
        failures.append(f"'Serial monitor' line at 2: {line!r} {start}..{end}")
    return seconds


def check_append_events(pyatspi, by_name, failures):
    """Presses UDP SEND and listens for what the link's reports add to the
    "UDP status" log: the appends arrive as text insertions after the old end
    of the log, in order, each carrying the log's text at its place (appends
    that come fast are told together, by their newest line), the last one
    reaching the new end."""
    from gi.repository import GLib
    logs = [n for n in by_name.get("UDP status", []) if n.getRoleName() == "text"]
    buttons = by_name.get("UDP send", [])
    if not logs or not buttons:
        return
    text = logs[0].queryText()
    # To loopback: the window's stored board address is not on this machine.
    for part, value in enumerate(("127", "0", "0", "1"), start=1):
        for field in by_name.get(f"UDP IP address, part {part}", []):
            field.queryEditableText().setTextContents(value)
    before = text.characterCount
    events = []

    def on_insert(event):
        if event.source is not None and event.source.name == "UDP status":
            events.append((event.detail1, event.detail2, event.any_data))

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    try:
        press(buttons[0])
        context = GLib.MainContext.default()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and text.characterCount == before:
            context.iteration(False)
            time.sleep(0.01)
        settle = time.monotonic() + 1
        while time.monotonic() < settle:
            context.iteration(False)
            time.sleep(0.01)
    finally:
        pyatspi.Registry.deregisterEventListener(on_insert, "object:text-changed:insert")
    if not events:
        failures.append("'UDP status': no text insertion events after UDP SEND")
        return
    offset = before
    for start, length, added in events:
        if start < offset or len(added) != length or not added \
                or text.getText(start, start + length) != added:
            failures.append(f"'UDP status' insertion {start}+{length} {added!r}, end was {offset}")
            return
        offset = start + length
    if offset != text.characterCount:
        failures.append(f"'UDP status': the last insertion ends at {offset}, "
                        f"the log at {text.characterCount}")


def check_flood_events(pyatspi, by_name, simulator, failures):
    """2,000 status datagrams in a second, with a listener for insertions:
    the datagram log sends at most 60 of them (it tells its newest line a
    few times a second), yet holds every line."""
    from gi.repository import GLib
    logs = [n for n in by_name.get("Datagram log", []) if n.getRoleName() == "text"]
    if not logs:
        return None
    text = logs[0].queryText()
    events = []

    def on_insert(event):
        if event.source is not None and event.source.name == "Datagram log":
            events.append(event.detail2)

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    try:
        sent = subprocess.run([simulator, "--rate", "2000", "--count", "2000"],
                              capture_output=True, text=True, timeout=120)
        if sent.returncode != 0:
            failures.append(f"board simulator: {sent.stderr.strip()}")
            return None
        context = GLib.MainContext.default()
        settle = time.monotonic() + 3
        while time.monotonic() < settle:
            context.iteration(False)
            time.sleep(0.01)
    finally:
        pyatspi.Registry.deregisterEventListener(on_insert, "object:text-changed:insert")
    if not 1 <= len(events) <= 60:
        failures.append(f"'Datagram log': {len(events)} insertion events for a flood of 2000")
    return len(events)


def pump(seconds):
    """Lets the bus's events in for a while."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    settle = time.monotonic() + seconds
    while time.monotonic() < settle:
        context.iteration(False)
        time.sleep(0.01)


def check_focus_order(pyatspi, by_name, failures):
    """Tab from one field to the next, as the operator goes: the reader is
    told of the focus before the new field's selection and caret (it then
    says the field's name first), and not of the selection the field left
    behind drops."""
    start = [n for n in by_name.get("UDP port", []) if n.getRoleName() == "text"]
    if not start:
        return
    if not shutil.which("xdotool"):
        print("xdotool is missing (scripts/setup.sh test installs it): no Tab between fields")
        return
    # No window manager gives the window the keyboard.
    found = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(WINDOW_NAME)}$"],
                           capture_output=True, text=True, timeout=30).stdout.split()
    if not found:
        failures.append("Tab into a field: the window was not found to give it the keyboard")
        return
    for _ in range(20):
        subprocess.run(["xdotool", "windowfocus", found[0]], capture_output=True, timeout=30)
        focused = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                                 timeout=30).stdout.strip()
        if focused == found[0]:
            break
        time.sleep(0.5)
    else:
        failures.append("Tab into a field: the window never took the keyboard")
        return
    events = []

    def on_event(event):
        if event.source is None or event.source.name not in ("UDP IP address, part 1",
                                                             "UDP IP address, part 2"):
            return
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        events.append((event.type.split(":")[1], event.source.name))

    kinds = ["object:state-changed:focused", "object:text-selection-changed",
             "object:text-caret-moved"]
    for kind in kinds:
        pyatspi.Registry.registerEventListener(on_event, kind)
    try:
        start[0].queryComponent().grabFocus()
        pump(1.0)
        # A Tab into part 1 selects its text; the next Tab leaves it for
        # part 2, whose text it selects.
        subprocess.run(["xdotool", "key", "Tab"], capture_output=True, timeout=30)
        pump(1.0)
        events.clear()
        subprocess.run(["xdotool", "key", "Tab"], capture_output=True, timeout=30)
        pump(1.5)
    finally:
        for kind in kinds:
            pyatspi.Registry.deregisterEventListener(on_event, kind)
    ours = [e for e in events if e[1] == "UDP IP address, part 2"]
    if not ours or ours[0][0] != "state-changed":
        failures.append(f"Tab into a field: its events came in the order {events[:6]}")
    left = [e for e in events if e == ("text-selection-changed", "UDP IP address, part 1")]
    if left:
        failures.append("Tab out of a field: its dropped selection was told")


def check_hidden_lines(pyatspi, by_name, frames, failures):
    """Lines scrolled out of the datagram log (it shows its end) lie outside
    the window; the last line lies in the log."""
    logs = [n for n in by_name.get("Datagram log", []) if n.getRoleName() == "text"]
    if not logs or not frames:
        return
    text = logs[0].queryText()
    count = text.characterCount
    if count < 1000:
        return
    frame = frames[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    box = logs[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def place(offset):
        return text.getRangeExtents(offset, offset + 1, pyatspi.DESKTOP_COORDS)

    def inside(rect, area):
        x, y, w, h = rect
        return area.x <= x and x + w <= area.x + area.width \
            and area.y <= y and y + h <= area.y + area.height

    def apart(rect, area):
        x, y, w, h = rect
        return y + h <= area.y or y >= area.y + area.height \
            or x + w <= area.x or x >= area.x + area.width

    oldest, middle, newest = place(0), place(count // 2), place(count - 2)
    if not (apart(oldest, frame) and apart(middle, frame)):
        failures.append(f"'Datagram log': hidden lines at {oldest} and {middle}, "
                        f"the window at {frame}")
    if not inside(newest, box):
        failures.append(f"'Datagram log': its last line at {newest}, the log at {box}")
    if not oldest[1] < middle[1] < newest[1]:
        failures.append(f"'Datagram log': lines out of order: {oldest}, {middle}, {newest}")


def check_end_of_text_queries(pyatspi, nodes, failures):
    """The word at the end of every field's and label's text, as a screen
    reader asks with the caret there: each answers."""
    for node, text in queried_texts(nodes):
        count = text.characterCount
        try:
            text.getTextAtOffset(count, pyatspi.TEXT_BOUNDARY_WORD_START)
            text.getTextBeforeOffset(count, pyatspi.TEXT_BOUNDARY_WORD_START)
        except Exception as error:  # an answer that never comes times out on the bus
            failures.append(f"{node.name!r}: the word at its end: {error}")
            return


def check_status_bar(pyatspi, nodes, failures):
    """The status bar's label is there and showing before it has anything to say."""
    bars = [n for n in nodes if n.getRoleName() == "status bar"]
    labels = [c for bar in bars for c in walk(bar) if c.getRoleName() == "label"]
    if not labels or not labels[0].getState().contains(pyatspi.STATE_SHOWING):
        failures.append("status bar: no label showing")


def count_lines(text, count):
    """Line ends in the first `count` characters, read in slices: one reply
    with the whole log can outlast the bus's reply timeout on a slow build."""
    lines = 0
    for start in range(0, count, LINE_COUNT_SLICE):
        lines += text.getText(start, min(start + LINE_COUNT_SLICE, count)).count("\n")
    return lines


def check_long_log(pyatspi, by_name, simulator, failures):
    """Fills the datagram log with LONG_LOG_LINES lines from the simulator and
    reads one line from its middle; returns the seconds the read took."""
    logs = [n for n in by_name.get("Datagram log", []) if n.getRoleName() == "text"]
    if not logs:
        return None
    text = logs[0].queryText()
    # A slow build (the sanitizers) or a loaded machine may make the kernel
    # drop datagrams of the burst; the missing lines are sent again until the
    # log holds them all.
    deadline = time.monotonic() + 240
    count = 0
    lines = 0
    while lines < LONG_LOG_LINES and time.monotonic() < deadline:
        sent = subprocess.run([simulator, "--rate", "20000",
                               "--count", str(LONG_LOG_LINES - lines)],
                              capture_output=True, text=True, timeout=120)
        if sent.returncode != 0:
            failures.append(f"board simulator: {sent.stderr.strip()}")
            return None
        # This round is in once the log stops growing.
        count = -1
        steady_since = None
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = text.characterCount
            if now != count:
                count, steady_since = now, time.monotonic()
            elif now > 0 and time.monotonic() - steady_since >= 1.0:
                break
        lines = count_lines(text, count)
    line, start, end, seconds = read_line(text, count // 2)
    if lines < LONG_LOG_LINES:
        failures.append(f"'Datagram log' holds {lines} lines, not {LONG_LOG_LINES}")
    if not (start <= count // 2 < end) or line != text.getText(start, end) \
            or line.count("\n") != 1 or not line.endswith("\n"):
        failures.append(f"'Datagram log' line at {count // 2}: {line!r} {start}..{end}")
    return seconds


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def frame_names(app):
    """The names of the application's windows that are frames, sorted; None
    while the application cannot be asked (it is going or not there yet)."""
    try:
        return sorted(child.name for child in (app.getChildAtIndex(i)
                                                for i in range(app.childCount))
                      if child is not None and child.getRoleName() == "frame")
    except Exception:  # a proxy of a program that has gone
        return None


def check_trends_frame(pyatspi, program, env, failures):
    """Started with --trends, the program has two frames, the main window and
    "Trends": a screen reader announces the trends as a window of its own."""
    runtime = tempfile.mkdtemp(prefix="zuvezuz-a11y-")
    proc = subprocess.Popen([program, "--trends"], env=dict(env, XDG_RUNTIME_DIR=runtime))
    names = None
    expected = sorted([WINDOW_NAME, TRENDS_NAME])
    try:
        deadline = time.monotonic() + 30
        while names != expected and time.monotonic() < deadline:
            time.sleep(0.5)
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == os.path.basename(program):
                    found = frame_names(app)
                    if found:
                        names = found
                    if names == expected:
                        break
    finally:
        stop(proc)
        shutil.rmtree(runtime, ignore_errors=True)
    if names != expected:
        failures.append(f"with --trends, frames: {names!r}")


def check(program, simulator):
    try:
        import pyatspi  # only inside the session
    except ImportError:
        print("python3-pyatspi is missing; run scripts/setup.sh first")
        return SKIPPED

    # A runtime folder of its own: a copy of the program running elsewhere
    # must not make this one the second copy (and its title "... (2)").
    runtime = tempfile.mkdtemp(prefix="zuvezuz-a11y-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               XDG_RUNTIME_DIR=runtime)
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

        check_spin_buttons(pyatspi, by_name, failures)
        check_status_bar(pyatspi, nodes, failures)
        check_end_of_text_queries(pyatspi, nodes, failures)
        check_focus_order(pyatspi, by_name, failures)

        short_read = check_log_text(pyatspi, by_name, failures)
        long_read = None
        flood_inserts = None
        if simulator:
            long_read = check_long_log(pyatspi, by_name, simulator, failures)
            check_hidden_lines(pyatspi, by_name, frames, failures)
        # Last: once a listener has asked for insertions, appends send them.
        check_append_events(pyatspi, by_name, failures)
        if simulator:
            flood_inserts = check_flood_events(pyatspi, by_name, simulator, failures)
        if short_read is not None and long_read is not None:
            print(f"reading one line: {long_read * 1000:.2f} ms in a {LONG_LOG_LINES}-line log, "
                  f"{short_read * 1000:.2f} ms in a one-line log (baseline)")
        if flood_inserts is not None:
            print(f"insertion events of the datagram log for 2000 datagrams in a second: "
                  f"{flood_inserts} (at most 60)")
    finally:
        stop(proc)
        shutil.rmtree(runtime, ignore_errors=True)

    check_trends_frame(pyatspi, program, env, failures)
    checked = len(NAMED) + len(DATA_LABELS) + 1 + 5 + (3 if simulator else 0) + 1
    for failure in failures:
        print("FAIL:", failure)
    print(f"{checked - len(failures)} of {checked} accessibility checks passed")
    return 1 if failures else 0


def main():
    program, simulator = program_and_simulator(sys.argv, DEFAULT_PROGRAM,
                                               "the long log is not checked")
    if not in_session():
        relaunch_in_session(__file__, [program] + ([simulator] if simulator else []))
    sys.exit(check(program, simulator))


if __name__ == "__main__":
    main()
