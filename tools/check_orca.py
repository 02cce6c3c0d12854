#!/usr/bin/python3
"""Runs the program under the Orca screen reader and prints what Orca said
and how late.

Orca speaks to speech-dispatcher's dummy module (no sound) and writes its
debug log, whose speech lines carry the time they were said. On a virtual X
server with its own D-Bus session, the script walks the window with Tab,
lets status datagrams arrive, makes "UDP SEND" and "SET EEPROM" fail (their
boxes and the status bar's reasons), writes the EEPROM of a simulated board
on a pseudo-terminal (Label10's news), waits for the board's silence to be
said, asks Orca for the status bar, floods the datagram log with 2,000
datagrams in a second while pressing Tab, and starts a second copy. Then it
prints every phrase Orca said with its time, each check, and the figures:
how late the focus was spoken after Tab with no traffic (the baseline) and
during the flood, and how many insertion events the flood sent.

    tools/check_orca.py [path/to/zuvezuz [path/to/zuvezuz-board-sim]]

Needs what `scripts/setup.sh orca` installs (orca, speech-dispatcher,
xdotool, and the accessibility tools of the test set-up). Not part of the
test suite: it takes about two minutes, and its figures depend on the load
of the machine. Exits 0 when every check passed, 1 otherwise, and 77
(skipped) when a tool is missing.
"""

import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from atspi_session import (SKIPPED, enable_accessibility_bus, in_session, program_and_simulator,
                           queried_texts, relaunch_in_session, walk)

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "default", "app", "zuvezuz")
WINDOW_NAME = "ZUVEZUZ CONTROLLER"
MISSING_DEVICE = "/dev/zuvezuz-no-such-port"
# The goals: a Tab is spoken this soon during a flood, and a flood of
# FLOOD_DATAGRAMS in a second sends at most this many insertion events.
TAB_GOAL_S = 0.5
FLOOD_DATAGRAMS = 2000
INSERT_GOAL = 60

SPEECH = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)' ?\{")
INSERT = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - EVENT MANAGER: object:text-changed:insert for "
                    r"\[text \| Datagram log\]")
BAR_VALUE = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - EVENT MANAGER: "
                       r"object:property-change:accessible-value for \[scroll bar")
# Orca echoes the keys it hears; those phrases are not the answer to a key.
KEY_ECHO = re.compile(r"^(tab|return|space|insert|kp enter)\s*$", re.IGNORECASE)


class Session:
    """Orca, the program and the helpers, and what happened when."""

    def __init__(self, program, simulator):
        self.program = program
        self.simulator = simulator
        self.work = tempfile.mkdtemp(prefix="zuvezuz-orca-")
        self.debug_file = os.path.join(self.work, "orca-debug.out")
        self.runtime = os.path.join(self.work, "run")
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(self.work, "config")
        os.makedirs(os.path.join(config, "speech-dispatcher"))
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')
        # The program's settings and logs' store stay in the work folder too.
        self.env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=self.runtime,
                        XDG_CACHE_HOME=os.path.join(self.work, "cache"))
        self.env.pop("QT_QPA_PLATFORM", None)
        self.processes = []
        self.started = datetime.datetime.now()

    def start(self, command, **extra_env):
        proc = subprocess.Popen(command, env=dict(self.env, **extra_env),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def stop_all(self):
        for proc in reversed(self.processes):
            self.stop(proc)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True, timeout=30).stdout.strip()

    def key(self, *keys):
        at = datetime.datetime.now()
        self.xdotool("key", "--delay", "80", *keys)
        return at

    def focus_window(self, name):
        ids = self.xdotool("search", "--sync", "--name", f"^{re.escape(name)}$").split()
        if ids:
            self.xdotool("windowfocus", "--sync", ids[0])
        return bool(ids)

    def log_lines(self):
        with open(self.debug_file, errors="replace") as log:
            return log.read().splitlines()

    def when(self, clock):
        """A time of day from Orca's log as a moment of this run."""
        parsed = datetime.datetime.strptime(clock, "%H:%M:%S.%f")
        return datetime.datetime.combine(self.started.date(), parsed.time())


def speech(session):
    """Every phrase Orca said: (moment, text)."""
    out = []
    for line in session.log_lines():
        match = SPEECH.match(line)
        if match:
            out.append((session.when(match.group(1)), match.group(2)))
    return out


def said_after(phrases, moment, until=None):
    return [(t, text) for t, text in phrases
            if t >= moment and (until is None or t < until) and not KEY_ECHO.match(text)]


def find(app, name, role=None):
    for node in walk(app):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click"):
            return action.doAction(i)
    return False


def press_by_key(session, app, name):
    """Presses a button the way the operator does: focus, then space. (Its
    press action would wait on the bus until a box it opens is closed.)"""
    find(app, name, "push button").queryComponent().grabFocus()
    time.sleep(0.3)
    return session.key("space")


def set_field(app, name, text):
    field = find(app, name, "text")
    field.queryEditableText().setTextContents(text)


def press_ok_in_box(pyatspi, timeout=10.0):
    """Presses OK in the message box that is open (the program's boxes have one)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "zuvezuz":
                continue
            for top in app:
                if top is not None and top.getRoleName() in ("alert", "dialog"):
                    ok = find(top, "OK", "push button")
                    if ok is not None:
                        press(ok)
                        return True
        time.sleep(0.2)
    return False


def serial_board(session):
    """Starts the simulator as a board's serial side on a new pseudo-terminal;
    returns the terminal's path (None without a simulator)."""
    if not session.simulator:
        return None
    proc = subprocess.Popen([session.simulator, "--port", "0", "--serial", "pty"],
                            env=session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    session.processes.append(proc)
    line = proc.stdout.readline().strip()
    return line[len("serial: "):] if line.startswith("serial: ") else None


def find_application(pyatspi, name, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.5)
    return None


def run(program, simulator):
    try:
        import pyatspi  # only inside the session
    except ImportError:
        print("python3-pyatspi is missing; run scripts/setup.sh orca first")
        return SKIPPED

    session = Session(program, simulator)
    marks = {}
    enable_accessibility_bus()
    try:
        # No braille display here: without one Orca would try to reach it
        # at every presentation.
        orca = session.start(["orca", "--replace", "--debug", "--debug-file", session.debug_file,
                              "-u", os.path.join(session.work, "prefs"), "-d", "braille"])
        time.sleep(8)
        if orca.poll() is not None:
            print("FAIL: Orca did not start")
            return 1
        # A board's serial side on a pseudo-terminal behind COM2 (it listens
        # for datagrams on a port of its own, so the board at 8000 stays
        # silent).
        board_line = serial_board(session)
        session.start([program], ZUVEZUZ_COM1=MISSING_DEVICE, ZUVEZUZ_COM2=board_line or "")
        app = find_application(pyatspi, "zuvezuz")
        if app is None or not session.focus_window(WINDOW_NAME):
            print("FAIL: the program's window never showed up")
            return 1
        marks["window"] = datetime.datetime.now()
        time.sleep(4)

        # Tab through the first fields with nothing else going on.
        marks["tabs"] = []
        for _ in range(9):
            marks["tabs"].append(session.key("Tab"))
            time.sleep(2.5)

        # The word at the end of every field's and label's text, as a reader
        # asks when the caret is there: each answers, and soon.
        marks["queries"] = []
        for node, text in queried_texts(walk(app)):
            count = text.characterCount
            started = time.perf_counter()
            try:
                text.getTextAtOffset(count, pyatspi.TEXT_BOUNDARY_WORD_START)
                marks["queries"].append((node.name, time.perf_counter() - started, None))
            except Exception as error:  # a query that does not return times out on the bus
                marks["queries"].append((node.name, time.perf_counter() - started, str(error)))

        # A few status datagrams: the datagram log fills; nothing is due to be said.
        if simulator:
            subprocess.run([simulator, "--rate", "20", "--count", "5"], env=session.env,
                           capture_output=True, timeout=60)
        time.sleep(1)

        # UDP SEND to 0.0.0.0 (nothing is sent): the box with its reason.
        for part in range(1, 5):
            set_field(app, f"UDP IP address, part {part}", "0")
        marks["udp error"] = press_by_key(session, app, "UDP send")
        time.sleep(4)
        press_ok_in_box(pyatspi)
        # No window manager gives the focus back to the window once the box
        # is gone.
        time.sleep(1.5)
        session.focus_window(WINDOW_NAME)
        time.sleep(4)

        # SET EEPROM on a device that is not there: the box with its reason.
        marks["serial error"] = press_by_key(session, app, "Set EEPROM")
        time.sleep(5)
        press_ok_in_box(pyatspi)
        time.sleep(1.5)
        session.focus_window(WINDOW_NAME)
        time.sleep(4)

        # SET EEPROM on COM2, where the board answers: Label10's news.
        if board_line:
            port = find(app, "COM2", "radio button")
            if port is not None:
                port.queryComponent().grabFocus()
                time.sleep(0.5)
                session.key("space")
                time.sleep(3)
                marks["eeprom"] = press_by_key(session, app, "Set EEPROM")
                # "COM2 Init OK" first; the frame goes once it is closed.
                time.sleep(3)
                press_ok_in_box(pyatspi)
                time.sleep(1.5)
                session.focus_window(WINDOW_NAME)
                time.sleep(5)

        # A send to a board that does not answer: its silence is said.
        set_field(app, "UDP IP address, part 1", "127")
        set_field(app, "UDP IP address, part 2", "0")
        set_field(app, "UDP IP address, part 3", "0")
        set_field(app, "UDP IP address, part 4", "1")
        marks["no answer"] = press_by_key(session, app, "UDP send")
        time.sleep(7)

        # The status bar, on the reader's command (Orca key + KP_Enter twice).
        marks["status bar"] = datetime.datetime.now()
        session.xdotool("keydown", "Insert", "key", "--delay", "150", "KP_Enter", "KP_Enter",
                        "keyup", "Insert")
        time.sleep(4)

        # The flood, and a Tab in its middle.
        if simulator:
            flood = session.start([simulator, "--rate", str(FLOOD_DATAGRAMS),
                                   "--count", str(FLOOD_DATAGRAMS)])
            marks["flood"] = datetime.datetime.now()
            time.sleep(0.4)
            marks["flood tab"] = session.key("Tab")
            flood.wait(timeout=60)
            time.sleep(6)

        # A second copy of the program.
        second = session.start([program])
        # Focused once it is on the accessibility bus, so that the reader
        # hears its activation.
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not any(
                top is not None and top.name == WINDOW_NAME + " (2)"
                for each in pyatspi.Registry.getDesktop(0) if each is not None
                and each.name == "zuvezuz" for top in each):
            # The list of applications follows the bus's news.
            while context.iteration(False):
                pass
            time.sleep(0.5)
        time.sleep(1)
        if session.focus_window(WINDOW_NAME + " (2)"):
            marks["second copy"] = datetime.datetime.now()
        time.sleep(5)
        session.stop(second)
        time.sleep(1)
    finally:
        session.stop_all()
    return report(session, marks)


def first_answer(phrases, moment, until=None):
    later = said_after(phrases, moment, until)
    return later[0] if later else None


def report(session, marks):
    phrases = speech(session)
    lines = session.log_lines()
    checks = []

    def check(name, ok, detail=""):
        checks.append((name, ok, detail))

    print("What Orca said (seconds since the window showed):")
    origin = marks["window"]
    for t, text in phrases:
        if t >= origin:
            print(f"  {(t - origin).total_seconds():7.2f}  {text}")

    # Tab: the focus spoken, each field's value whole. Orca echoes each key
    # as it takes it: what it says after the n-th echo answers the n-th Tab.
    tabs = marks["tabs"]
    walk_phrases = [(t, text) for t, text in phrases if tabs[0] <= t < marks["udp error"]]
    segments = []
    for t, text in walk_phrases:
        if KEY_ECHO.match(text):
            segments.append([])
        elif segments:
            segments[-1].append((t, text))
    lateness = []
    for pressed, segment in zip(tabs, segments):
        if segment:
            lateness.append((segment[0][0] - pressed).total_seconds())
    expected_values = {"UDP port": "8000", "UDP IP address, part 1": "10",
                       "UDP IP address, part 2": "208", "UDP IP address, part 3": "4",
                       "UDP IP address, part 4": "20"}
    for name, value in expected_values.items():
        heard = [" ".join(text for _, text in segment) for segment in segments
                 if any(text.startswith(name + " text") for _, text in segment)]
        short = re.compile(rf"(?<![\d.]){re.escape(value[:-1])} selected") if len(value) > 1 \
            else None
        ok = bool(heard) and f"{value} selected" in heard[0] \
            and not (short and short.search(heard[0]))
        check(f"Tab into {name!r} is heard as '{value} selected'", ok,
              heard[0] if heard else "not heard")
    check("every Tab is answered", len(lateness) == len(tabs), f"{len(lateness)} of {len(tabs)}")

    # Queries at the end of every text.
    slow = [(n, s, e) for n, s, e in marks["queries"] if e or s > 1.0]
    worst = max((s for _, s, _ in marks["queries"]), default=0)
    check("the word at the end of every field and label answers",
          bool(marks["queries"]) and not slow,
          f"{len(marks['queries'])} texts, slowest {worst * 1000:.1f} ms"
          + (f"; failed: {slow}" if slow else ""))

    # The boxes: their text and their reason.
    box = " ".join(text for _, text in said_after(phrases, marks["udp error"],
                                                  marks["serial error"]))
    check("'SEND UDP ERROR!!' is spoken with its reason",
          "SEND UDP ERROR!!" in box and "cannot send to 0.0.0.0" in box, box[:160])
    box = " ".join(text for _, text in said_after(phrases, marks["serial error"],
                                                  marks.get("eeprom", marks["no answer"])))
    check("'INIT SERIAL PORT ERROR!' is spoken with its reason",
          "INIT SERIAL PORT ERROR!" in box and "No such file or directory" in box, box[:200])

    # Label10's news after a SET EEPROM that the board answers.
    if "eeprom" in marks:
        news = " ".join(text for _, text in said_after(phrases, marks["eeprom"],
                                                       marks["no answer"]))
        # "Data send." may be overtaken by the board's answer before the
        # reader's turn: the newest news of a label is what is said.
        check("'COM2 Init OK' and then Label10's 'EEPROM LOADED!' are announced",
              "COM2 Init OK" in news and "EEPROM LOADED!" in news, news[:200])
    else:
        check("Label10's news after SET EEPROM", False,
              "no serial board (simulator missing or COM2 not found)")

    # The silence, announced as a status.
    silence = said_after(phrases, marks["no answer"], marks["status bar"])
    said = [(t, text) for t, text in silence if "No answer from 127.0.0.1:8000 within 2 s" in text]
    check("'No answer from 127.0.0.1:8000 within 2 s' is announced", bool(said),
          f"{(said[0][0] - marks['no answer']).total_seconds():.2f} s after UDP SEND"
          if said else " ".join(t for _, t in silence)[:160])

    # The status bar command reads the bar's text.
    bar = " ".join(text for _, text in said_after(phrases, marks["status bar"],
                                                  marks.get("flood")))
    check("the status bar command reads its text",
          re.search("status ?bar", bar.lower()) is not None and "No answer from" in bar,
          bar[:200])

    figures = []
    baseline = statistics.median(lateness) if lateness else None
    if "flood" in marks:
        # The first phrase after the Tab's echo.
        after_tab = [(t, text) for t, text in phrases if t >= marks["flood tab"]]
        echo = next((i for i, (_, text) in enumerate(after_tab) if KEY_ECHO.match(text)), None)
        answer = None
        if echo is not None:
            answer = next((p for p in after_tab[echo + 1:] if not KEY_ECHO.match(p[1])), None)
        flood_late = (answer[0] - marks["flood tab"]).total_seconds() if answer else None
        if answer and "second copy" in marks and answer[0] >= marks["second copy"]:
            flood_late = None
        inserts = 0
        bar_values = 0
        flood_end = marks["flood"] + datetime.timedelta(seconds=8)
        for line in lines:
            match = INSERT.match(line) or BAR_VALUE.match(line)
            if match and marks["flood"] <= session.when(match.group(1)) <= flood_end:
                if line.find("insert") >= 0:
                    inserts += 1
                else:
                    bar_values += 1
        check(f"a Tab during the flood is spoken within {TAB_GOAL_S} s",
              flood_late is not None and flood_late <= TAB_GOAL_S,
              f"{flood_late:.2f} s" if flood_late is not None else "never")
        check(f"{FLOOD_DATAGRAMS} datagrams in a second send at most {INSERT_GOAL} insertions",
              inserts <= INSERT_GOAL, f"{inserts} insertion events")
        figures.append(f"Tab to speech during a flood of {FLOOD_DATAGRAMS} datagrams/s: "
                       + (f"{flood_late:.3f} s" if flood_late is not None else "never")
                       + (f"; with no traffic (baseline, median of {len(lateness)}): "
                          f"{baseline:.3f} s" if baseline is not None else ""))
        figures.append(f"events of the datagram log during the flood: {inserts} insertions "
                       f"(goal at most {INSERT_GOAL}), {bar_values} scroll bar values")
    elif baseline is not None:
        figures.append(f"Tab to speech with no traffic (median of {len(lateness)}): {baseline:.3f} s")

    if "second copy" in marks:
        second = " ".join(text for _, text in said_after(phrases, marks["second copy"]))
        check("the second copy is announced as 'ZUVEZUZ CONTROLLER (2)'",
              f"{WINDOW_NAME} (2)" in second, second[:120])
    else:
        check("the second copy's window is titled 'ZUVEZUZ CONTROLLER (2)'", False, "not found")

    print()
    for name, ok, detail in checks:
        print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" ({detail})" if detail else ""))
    for figure in figures:
        print(figure)
    passed = sum(1 for _, ok, _ in checks if ok)
    print(f"{passed} of {len(checks)} screen reader checks passed; Orca's log: {session.debug_file}")
    return 0 if passed == len(checks) else 1


def main():
    program, simulator = program_and_simulator(sys.argv, DEFAULT_PROGRAM,
                                               "no datagrams and no flood")
    for tool in ("orca", "xdotool", "speech-dispatcher"):
        if not shutil.which(tool):
            print(f"{tool} is missing; run scripts/setup.sh orca first")
            sys.exit(SKIPPED)
    if not in_session():
        relaunch_in_session(__file__, [program] + ([simulator] if simulator else []))
    sys.exit(run(program, simulator))


if __name__ == "__main__":
    main()
