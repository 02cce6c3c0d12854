#!/usr/bin/python3
"""Runs the program under the Orca screen reader and prints what Orca said,
when, and for how long a listener hears it.

Orca speaks to speech-dispatcher's dummy module (no sound) and writes its
debug log, whose speech lines carry the time Orca handed each phrase to
speech. Speech queues (Orca interrupts it only at a key press), so the
script also models what a listener hears: each phrase lasts as long as
espeak-ng takes to say it at its usual rate, starts when the one before it
has ended, and a key press silences what is still queued. On a virtual X
server with its own D-Bus session, it

- walks the window with Tab (each field heard by its name first) and asks
  every text for the word at its end;
- makes "UDP SEND" and "SET EEPROM" fail (their boxes with the reasons),
  types 300 into a field of 255 at most (the box names the field and the
  text), writes the EEPROM of a simulated board on a pseudo-terminal,
  opens the device menu with Ctrl+Shift+P (its heading and item heard at
  once) and closes the port from it, sends to a board that answers (the
  answer heard) and to one that does not (its silence heard), and asks
  Orca for the status bar;
- finds text in the datagram log (the result heard), and reviews the
  window line by line with Orca's flat review (no log line among the
  other components);
- opens the trends window: "Board:" with its board, Tab to the span chosen,
  the chart's news, "Copy values" on a stretch without datagrams, Ctrl+W,
  and nothing from the closed window;
- with the focus in the datagram log, lets the board simulator send 2,000
  datagrams a second for ten seconds, then one a second; a Tab in a flood
  elsewhere; and a second copy of the program, whose held port is heard.

Then it prints every phrase with its times, each check, and the figures:
how late a Tab is spoken with no traffic and in a flood, the notices of the
flood and how long speech went on after it ended (beside a quiet window).

    tools/check_orca.py [path/to/zuvezuz [path/to/zuvezuz-board-sim]]

Needs what `scripts/setup.sh orca` installs (orca, speech-dispatcher,
espeak-ng, xdotool, and the accessibility tools of the test set-up); UDP
port 5002, so run it in a private network namespace as the README shows.
Not part of the test suite: it takes about five minutes, and its timings
depend on the load of the machine. Exits 0 when every check passed, 1
otherwise, and 77 (skipped) when a tool is missing.
"""

import array
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave

from atspi_session import (SKIPPED, enable_accessibility_bus, in_session, program_and_simulator,
                           queried_texts, relaunch_in_session, walk)

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "default", "app", "zuvezuz")
WINDOW_NAME = "ZUVEZUZ CONTROLLER"
MISSING_DEVICE = "/dev/zuvezuz-no-such-port"
# A board that answers on loopback, beside the silent one at 8000 (the
# port field takes at most 8000).
ANSWERING_PORT = 7999
# The goals: a Tab is spoken this soon during a flood; a focused log under a
# flood says one short notice per FLOOD_NOTICE_S or so and is silent this
# soon after it; a flood of FLOOD_DATAGRAMS in a second sends at most
# INSERT_GOAL insertion events.
TAB_GOAL_S = 0.5
FLOOD_DATAGRAMS = 2000
FLOOD_SECONDS = 10
INSERT_GOAL = 60
FLOOD_NOTICE_S = 2.0
SILENT_AFTER_FLOOD_S = 2.0
# espeak-ng's own rate, in words a minute: the rate speech-dispatcher's
# espeak-ng module speaks at when Orca keeps its default.
SPEECH_RATE_WPM = 175

SPEECH_START = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)$")
SPEECH_END = re.compile(r"^(.*?)' ?\[?\{'established'")
INTERRUPT = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - DEFAULT: Interrupting presentation")
INSERT = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - EVENT MANAGER: object:text-changed:insert for "
                    r"\[text \| Datagram log\]")
BAR_VALUE = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - EVENT MANAGER: "
                       r"object:property-change:accessible-value for \[scroll bar")
FAILED_EVENT = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - ERROR: Could not process (\S+)")
# Orca echoes the keys it hears; those phrases are not the answer to a key.
KEY_ECHO = re.compile(r"^(tab|return|space|insert|kp enter|escape|down|up|control|shift|"
                      r"left|right)\s*$", re.IGNORECASE)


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

    def type(self, text):
        at = datetime.datetime.now()
        self.xdotool("type", "--delay", "120", text)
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


def speech(session, lines=None):
    """Every phrase Orca said: (moment, text); a phrase may span lines."""
    out = []
    pending = None
    for line in lines if lines is not None else session.log_lines():
        if pending is None:
            match = SPEECH_START.match(line)
            if not match:
                continue
            pending = (session.when(match.group(1)), [])
            line = match.group(2)
        end = SPEECH_END.match(line)
        pending[1].append((end.group(1) if end else line).strip())
        if end:
            out.append((pending[0], " ".join(part for part in pending[1] if part)))
            pending = None
    return out


def interrupts(session, lines):
    """The moments Orca silenced speech (a key press)."""
    return [session.when(m.group(1)) for m in map(INTERRUPT.match, lines) if m]


class Durations:
    """How long espeak-ng takes to say a phrase (its sound, silence at the
    ends left out), asked once per phrase."""

    def __init__(self, work):
        self.path = os.path.join(work, "phrase.wav")
        self.known = {}

    def __call__(self, text):
        if text not in self.known:
            self.known[text] = self.measure(text)
        return self.known[text]

    def measure(self, text):
        if not text.strip():
            return 0.0
        subprocess.run(["espeak-ng", "-s", str(SPEECH_RATE_WPM), "-w", self.path, text],
                       check=True, capture_output=True)
        with wave.open(self.path) as sound:
            rate = sound.getframerate()
            samples = array.array("h", sound.readframes(sound.getnframes()))
        loud = [i for i, v in enumerate(samples) if abs(v) > 200]
        return (loud[-1] - loud[0]) / rate if loud else 0.0


def heard(phrases, silenced, duration):
    """What a listener hears: (handed to speech, starts, ends, text), each
    phrase after the one before it, the queue emptied at each key press."""
    out = []
    free = None
    cuts = sorted(silenced)
    for sent, text in phrases:
        while cuts and cuts[0] <= sent:
            cut = cuts.pop(0)
            if free is not None and free > cut:
                free = cut
            out = [(s, b, min(e, cut) if b < cut else b, t) if e > cut else (s, b, e, t)
                   for s, b, e, t in out]
            out = [entry for entry in out if entry[1] < cut or entry[0] >= cut]
        begin = sent if free is None or free < sent else free
        end = begin + datetime.timedelta(seconds=duration(text))
        out.append((sent, begin, end, text))
        free = end
    return out


def said_after(phrases, moment, until=None):
    return [(t, text) for t, text in phrases
            if t >= moment and (until is None or t < until) and not KEY_ECHO.match(text)]


def text_after(phrases, moment, until=None):
    return " ".join(text for _, text in said_after(phrases, moment, until))


def find(app, name, role=None):
    for node in walk(app):
        if node is not None and node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click"):
            return action.doAction(i)
    return False


def grab(app, name, role):
    node = find(app, name, role)
    if node is not None:
        node.queryComponent().grabFocus()
        time.sleep(0.4)
    return node


def press_by_key(session, app, name):
    """Presses a button the way the operator does: focus, then space. (Its
    press action would wait on the bus until a box it opens is closed.)"""
    grab(app, name, "push button")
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


def close_box(session, pyatspi):
    press_ok_in_box(pyatspi)
    # No window manager gives the focus back to the window once the box is gone.
    time.sleep(1.5)
    session.focus_window(WINDOW_NAME)
    time.sleep(3)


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


def walk_fields(session, marks):
    """Tab through the first fields with nothing else going on."""
    marks["tabs"] = []
    for _ in range(9):
        marks["tabs"].append(session.key("Tab"))
        time.sleep(2.5)


def ask_end_of_texts(pyatspi, app, marks):
    """The word at the end of every field's and label's text, as a reader
    asks when the caret is there: each answers, and soon."""
    marks["queries"] = []
    for node, text in queried_texts(walk(app)):
        count = text.characterCount
        started = time.perf_counter()
        try:
            text.getTextAtOffset(count, pyatspi.TEXT_BOUNDARY_WORD_START)
            marks["queries"].append((node.name, time.perf_counter() - started, None))
        except Exception as error:  # a query that does not return times out on the bus
            marks["queries"].append((node.name, time.perf_counter() - started, str(error)))


def boxes(session, pyatspi, app, marks):
    """UDP SEND to 0.0.0.0 (nothing is sent), SET EEPROM on a device that is
    not there, 300 typed into a field of 255 at most: each box with its reason."""
    for part in range(1, 5):
        set_field(app, f"UDP IP address, part {part}", "0")
    marks["udp error"] = press_by_key(session, app, "UDP send")
    time.sleep(4)
    close_box(session, pyatspi)
    marks["serial error"] = press_by_key(session, app, "Set EEPROM")
    time.sleep(5)
    close_box(session, pyatspi)
    grab(app, "Board IP address, part 1", "text")
    session.key("ctrl+a")
    marks["field check"] = session.type("300")
    time.sleep(5)
    close_box(session, pyatspi)
    marks["field check end"] = datetime.datetime.now()


def eeprom_and_port_menu(session, pyatspi, app, board_line, marks):
    """SET EEPROM on COM2, where the board answers (Label10's news); then
    the device menu from the keyboard, and its "Close port"."""
    if not board_line:
        return
    port = find(app, "COM2", "radio button")
    if port is None:
        return
    port.queryComponent().grabFocus()
    time.sleep(0.5)
    session.key("space")
    time.sleep(3)
    marks["eeprom"] = press_by_key(session, app, "Set EEPROM")
    # "COM2 Init OK" first; the frame goes once it is closed.
    time.sleep(3)
    close_box(session, pyatspi)
    time.sleep(2)
    # The port is open: "Close port" is the menu's one item that can be chosen.
    grab(app, "UDP send", "push button")
    marks["port menu"] = session.key("ctrl+shift+p")
    time.sleep(3)
    marks["close port"] = session.key("Return")
    time.sleep(4)


def sends(session, app, marks):
    """A send to a board that answers, then to one that does not."""
    for part, value in enumerate(("127", "0", "0", "1"), start=1):
        set_field(app, f"UDP IP address, part {part}", value)
    set_field(app, "UDP port", str(ANSWERING_PORT))
    marks["answer"] = press_by_key(session, app, "UDP send")
    time.sleep(4)
    set_field(app, "UDP port", "8000")
    marks["no answer"] = press_by_key(session, app, "UDP send")
    time.sleep(6)
    # The status bar, on the reader's command (Orca key + KP_Enter twice).
    marks["status bar"] = datetime.datetime.now()
    session.xdotool("keydown", "Insert", "key", "--delay", "150", "KP_Enter", "KP_Enter",
                    "keyup", "Insert")
    time.sleep(4)


def find_in_log(session, app, marks):
    """Ctrl+F in the datagram log: a match, then none."""
    grab(app, "Datagram log", "text")
    session.key("ctrl+f")
    time.sleep(2)
    session.type("FromIP")
    marks["find"] = session.key("Return")
    time.sleep(4)
    session.key("ctrl+a")
    session.type("zzz")
    marks["not found"] = session.key("Return")
    time.sleep(4)
    session.key("Escape", "Escape")
    time.sleep(2)
    marks["find end"] = datetime.datetime.now()


def flat_review(session, app, marks):
    """Orca's flat review of the window, line by line from the top."""
    grab(app, "UDP send", "push button")
    marks["flat review"] = session.key("KP_Home")
    time.sleep(1)
    for _ in range(4):
        session.xdotool("keydown", "Insert", "key", "KP_Home", "keyup", "Insert")
        time.sleep(0.3)
    marks["flat lines"] = []
    for _ in range(45):
        marks["flat lines"].append(session.key("KP_Prior"))
        time.sleep(0.6)
    # Out of flat review (KP_Subtract), back to the focus.
    session.key("KP_Subtract")
    time.sleep(2)
    marks["flat review end"] = datetime.datetime.now()


def trends(session, app, marks):
    """Ctrl+T; the board choice, the spans, the chart's news, "Copy values"
    on a stretch without datagrams, Ctrl+W."""
    if not session.simulator:
        return
    feed = session.start([session.simulator, "--port", "0", "--rate", "2", "--count", "100"])
    time.sleep(2)
    grab(app, "UDP send", "push button")
    marks["trends"] = session.key("ctrl+t")
    time.sleep(4)
    session.focus_window("Trends")
    time.sleep(2)
    window = find(app, "Trends", "frame") or app
    marks["trends board"] = datetime.datetime.now()
    grab(window, "Board", "combo box")
    time.sleep(2)
    marks["trends span"] = session.key("Tab")
    time.sleep(3)
    marks["trends chart"] = datetime.datetime.now()
    grab(window, "Trends chart", None)
    # The description is read first (some seconds), then the news.
    time.sleep(26)
    marks["trends chart end"] = datetime.datetime.now()
    # Paused far back, before the first datagram: an empty stretch.
    grab(window, "Pause", None)
    session.key("space")
    time.sleep(1)
    session.key(*(["Left"] * 40))
    grab(window, "Copy values", "push button")
    marks["copy"] = session.key("space")
    time.sleep(4)
    marks["trends close"] = session.key("ctrl+w")
    time.sleep(1)
    session.focus_window(WINDOW_NAME)
    marks["trends closed"] = datetime.datetime.now()
    session.stop(feed)
    time.sleep(4)


def flood_in_focused_log(session, app, marks):
    """The focus in the datagram log (by Tab, as the operator gets there),
    2,000 datagrams a second for ten seconds; a quiet spell; then one a
    second, the board's own pace."""
    if not session.simulator:
        return
    grab(app, "UDP status", "text")
    session.key("Tab")
    time.sleep(3)
    marks["quiet"] = datetime.datetime.now()
    time.sleep(6)
    marks["quiet end"] = datetime.datetime.now()
    marks["focused flood"] = datetime.datetime.now()
    subprocess.run([session.simulator, "--port", "0", "--rate", str(FLOOD_DATAGRAMS), "--count",
                    str(FLOOD_DATAGRAMS * FLOOD_SECONDS)], env=session.env, capture_output=True,
                   timeout=120)
    marks["focused flood end"] = datetime.datetime.now()
    time.sleep(15)
    marks["slow"] = datetime.datetime.now()
    subprocess.run([session.simulator, "--port", "0", "--rate", "1", "--count", "5"],
                   env=session.env, capture_output=True, timeout=60)
    marks["slow end"] = datetime.datetime.now()
    time.sleep(6)


def tab_in_flood(session, app, marks):
    """A flood with the focus on a button, and a Tab in its middle."""
    if not session.simulator:
        return
    grab(app, "UDP send", "push button")
    time.sleep(2)
    flood = session.start([session.simulator, "--port", "0", "--rate", str(FLOOD_DATAGRAMS),
                           "--count", str(FLOOD_DATAGRAMS)])
    marks["flood"] = datetime.datetime.now()
    time.sleep(0.4)
    marks["flood tab"] = session.key("Tab")
    flood.wait(timeout=60)
    time.sleep(6)


def second_copy(session, pyatspi, marks):
    """A second copy of the program: its title, then its held port."""
    second = session.start([session.program])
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
    time.sleep(6)
    session.stop(second)
    time.sleep(1)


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
        # silent), and a board that answers at ANSWERING_PORT.
        board_line = serial_board(session)
        if simulator:
            session.start([simulator, "--port", str(ANSWERING_PORT)])
        session.start([program], ZUVEZUZ_COM1=MISSING_DEVICE, ZUVEZUZ_COM2=board_line or "")
        app = find_application(pyatspi, "zuvezuz")
        if app is None or not session.focus_window(WINDOW_NAME):
            print("FAIL: the program's window never showed up")
            return 1
        marks["window"] = datetime.datetime.now()
        time.sleep(4)

        walk_fields(session, marks)
        ask_end_of_texts(pyatspi, app, marks)
        # A few status datagrams: the datagram log fills; nothing is due to be said.
        if simulator:
            subprocess.run([simulator, "--port", "0", "--rate", "20", "--count", "40"],
                           env=session.env, capture_output=True, timeout=60)
        time.sleep(1)
        boxes(session, pyatspi, app, marks)
        eeprom_and_port_menu(session, pyatspi, app, board_line, marks)
        sends(session, app, marks)
        find_in_log(session, app, marks)
        flat_review(session, app, marks)
        trends(session, app, marks)
        flood_in_focused_log(session, app, marks)
        tab_in_flood(session, app, marks)
        marks["second copy start"] = datetime.datetime.now()
        second_copy(session, pyatspi, marks)
    finally:
        session.stop_all()
    return report(session, marks)


def first_answer(phrases, moment, until=None):
    later = said_after(phrases, moment, until)
    return later[0] if later else None


def key_segments(phrases, keys, until):
    """What Orca said in answer to each key of `keys`: after the key's echo."""
    segments = []
    for t, text in phrases:
        if t < keys[0] or t >= until:
            continue
        if KEY_ECHO.match(text):
            segments.append([])
        elif segments:
            segments[-1].append((t, text))
    return segments


def report(session, marks):
    lines = session.log_lines()
    phrases = speech(session, lines)
    duration = Durations(session.work)
    listened = heard(phrases, interrupts(session, lines), duration)
    checks = []
    figures = []

    def check(name, ok, detail=""):
        checks.append((name, ok, detail))

    origin = marks["window"]

    def at(moment):
        return (moment - origin).total_seconds()

    print("What Orca said: handed to speech, and heard from .. to (modelled), "
          "in seconds since the window showed:")
    for sent, begin, end, text in listened:
        if sent >= origin:
            print(f"  {at(sent):7.2f}  {at(begin):7.2f} .. {at(end):7.2f}  {text}")

    # Tab: each field heard by its name first, its value whole; the seconds
    # of speech a field stop takes beside a button's.
    tabs = marks["tabs"]
    segments = key_segments(phrases, tabs, marks["udp error"])
    lateness = [(segment[0][0] - pressed).total_seconds()
                for pressed, segment in zip(tabs, segments) if segment]
    expected_values = {"UDP port": "8000", "UDP IP address, part 1": "10",
                       "UDP IP address, part 2": "208", "UDP IP address, part 3": "4",
                       "UDP IP address, part 4": "20"}
    name_after_tab = []
    field_seconds = []
    for name, value in expected_values.items():
        index = next((i for i, segment in enumerate(segments)
                      if any(text.startswith(name + " text") for _, text in segment)), None)
        said = " ".join(text for _, text in segments[index]) if index is not None else ""
        ok = index is not None and said.startswith(name + " text") \
            and f"{value} selected" in said and "unselected" not in said
        check(f"Tab into {name!r} is heard name first, as '{name} text. {value} selected'", ok,
              said or "not heard")
        if index is None:
            continue
        field_seconds.append(sum(duration(text) for _, text in segments[index]))
        named = next((begin for sent, begin, _, text in listened
                      if sent >= tabs[index] and text.startswith(name)), None)
        if named is not None:
            name_after_tab.append((named - tabs[index]).total_seconds())
    button_seconds = [sum(duration(text) for _, text in segment) for segment in segments
                      if segment and "push button" in segment[0][1]]
    check("every Tab is answered", len(lateness) == len(tabs), f"{len(lateness)} of {len(tabs)}")
    if name_after_tab and button_seconds:
        figures.append(f"a field's name is heard {statistics.median(name_after_tab):.2f} s after "
                       f"its Tab (median of {len(name_after_tab)}); a field stop is "
                       f"{statistics.median(field_seconds):.2f} s of speech, a button's "
                       f"{statistics.median(button_seconds):.2f} s")

    slow = [(n, s, e) for n, s, e in marks["queries"] if e or s > 1.0]
    worst = max((s for _, s, _ in marks["queries"]), default=0)
    check("the word at the end of every field and label answers",
          bool(marks["queries"]) and not slow,
          f"{len(marks['queries'])} texts, slowest {worst * 1000:.1f} ms"
          + (f"; failed: {slow}" if slow else ""))

    box = text_after(phrases, marks["udp error"], marks["serial error"])
    check("'SEND UDP ERROR!!' is spoken with its reason",
          "SEND UDP ERROR!!" in box and "cannot send to 0.0.0.0" in box, box[:160])
    box = text_after(phrases, marks["serial error"], marks["field check"])
    check("'INIT SERIAL PORT ERROR!' is spoken with its reason",
          "INIT SERIAL PORT ERROR!" in box and "No such file or directory" in box, box[:200])
    box = text_after(phrases, marks["field check"], marks["field check end"])
    check("'Values not greater then 255!' names the field and the text",
          "Values not greater then 255!" in box
          and "Board IP address, part 1: 300 is more than 255" in box, box[:200])

    next_mark = marks["answer"]
    if "eeprom" in marks:
        news = text_after(phrases, marks["eeprom"], marks["port menu"])
        check("'COM2 Init OK' and then Label10's 'EEPROM LOADED!' are announced",
              "COM2 Init OK" in news and "EEPROM LOADED!" in news, news[:200])
        menu = said_after(phrases, marks["port menu"], marks["close port"])
        said = " ".join(text for _, text in menu)
        check("Ctrl+Shift+P: the menu's heading and its item are heard at once",
              "Close port" in said.split("Device for COM2", 1)[-1] and "Device for COM2" in said
              and bool(menu) and (menu[0][0] - marks["port menu"]).total_seconds() < 2.0,
              f"{(menu[0][0] - marks['port menu']).total_seconds():.2f} s: {said[:160]}"
              if menu else "nothing")
        closed = text_after(phrases, marks["close port"], next_mark)
        check("'Close port' is announced with the focus elsewhere",
              re.search(r"COM2 \(.*\) closed", closed) is not None, closed[:160])
    else:
        check("Label10's news after SET EEPROM, the device menu and Close port", False,
              "no serial board (simulator missing or COM2 not found)")

    answer = text_after(phrases, marks["answer"], marks["no answer"])
    check("the board's answer after UDP SEND is announced",
          re.search(r"Answer from 127\.0\.0\.1: ADC \d+, [\d.,]+ V", answer) is not None,
          answer[:160])

    silence = said_after(phrases, marks["no answer"], marks["status bar"])
    said = [(t, text) for t, text in silence if "No answer from 127.0.0.1:8000 within 2 s" in text]
    check("'No answer from 127.0.0.1:8000 within 2 s' is announced", bool(said),
          f"{(said[0][0] - marks['no answer']).total_seconds():.2f} s after UDP SEND"
          if said else " ".join(t for _, t in silence)[:160])
    bar = text_after(phrases, marks["status bar"], marks["find"])
    check("the status bar command reads its text",
          re.search("status ?bar", bar.lower()) is not None and "No answer from" in bar,
          bar[:200])

    found = text_after(phrases, marks["find"], marks["not found"])
    check("Find's result is heard ('1 of N')", re.search(r"\b1 of \d+", found) is not None,
          found[:160])
    missing = text_after(phrases, marks["not found"], marks["find end"])
    check("Find's 'not found' is heard", "not found" in missing, missing[:160])

    # The log shows a few rows; a review that finds more of its lines has
    # placed hidden ones among the other components.
    review = said_after(phrases, marks["flat review"], marks["flat review end"])
    rows_found = sum(text.count("FromIP") for _, text in review)
    check("flat review finds the log's lines only where the log shows them",
          0 < rows_found <= 8, f"{rows_found} log lines in the review")

    if "trends" in marks:
        board = text_after(phrases, marks["trends"], marks["trends span"])
        check("'Board:' is heard with its board", re.search(r"Board.*127\.0\.0\.1", board)
              is not None, board[:160])
        span = text_after(phrases, marks["trends span"], marks["trends chart"])
        check("Tab from 'Board:' reaches the span chosen",
              re.search(r"Show 1 min.*\bchecked\b", span) is not None
              and "not checked" not in span.split("Show 1 min", 1)[-1][:40], span[:160])
        # Handed to speech, whether or not a later key cut it short.
        chart = said_after(phrases, marks["trends chart"], marks["trends chart end"])
        news = [(t, text) for t, text in chart if re.match(r"(notification )?ADC ", text)]
        gaps = [(b[0] - a[0]).total_seconds() for a, b in zip(news[1:], news[2:])]
        check("the chart's news is heard, short and at most once a second",
              len(news) >= 2 and all(gap >= 0.9 for gap in gaps)
              and all(duration(text) <= FLOOD_NOTICE_S + 0.5 for _, text in news[1:]),
              f"{len(news) - 1} after the description in "
              f"{at(marks['trends chart end']) - at(marks['trends chart']):.0f} s"
              + (f", closest {min(gaps):.2f} s apart" if gaps else "")
              + (f": {news[1][1]}" if len(news) > 1 else ""))
        failed = [m.group(2) for m in map(FAILED_EVENT.match, lines)
                  if m and session.when(m.group(1)) >= marks["trends"]]
        check("the reader processes every event of the trends window", not failed,
              ", ".join(sorted(set(failed))))
        copied = text_after(phrases, marks["copy"], marks["trends close"])
        check("'Copy values' on an empty stretch is heard",
              "Copied the CSV header only" in copied, copied[:160])
        after = [text for _, text in said_after(phrases, marks["trends closed"] +
                                                datetime.timedelta(seconds=1),
                                                marks.get("quiet"))
                 if "ADC" in text or "Copied" in text]
        check("a closed trends window says nothing more", not after, "; ".join(after)[:160])

    if "focused flood" in marks:
        start, end = marks["focused flood"], marks["focused flood end"]
        flood_said = [entry for entry in listened
                      if start <= entry[0] < marks["slow"] and not KEY_ECHO.match(entry[3])]
        notices = [entry for entry in flood_said if re.search(r"new lines?", entry[3])]
        longest = max((entry[2] - entry[1]).total_seconds() for entry in flood_said) \
            if flood_said else 0
        gaps = [(b[0] - a[0]).total_seconds() for a, b in zip(notices, notices[1:])]
        speech_end = max((entry[2] for entry in flood_said), default=start)
        after_flood = max(0.0, (speech_end - end).total_seconds())
        quiet_said = [entry for entry in listened
                      if marks["quiet"] <= entry[0] < marks["quiet end"]
                      and not KEY_ECHO.match(entry[3])]
        quiet_end = max((entry[2] for entry in quiet_said), default=marks["quiet"])
        quiet_after = max(0.0, (quiet_end - marks["quiet end"]).total_seconds())
        check(f"a focused log under a flood says one short notice every {FLOOD_NOTICE_S:.0f} s "
              "or so, never queued",
              bool(notices) and all(gap >= FLOOD_NOTICE_S * 0.9 for gap in gaps)
              and len(flood_said) == len(notices) and longest <= FLOOD_NOTICE_S + 0.5,
              f"{len(notices)} notices of {len(flood_said)} phrases, longest {longest:.2f} s"
              + (f", closest {min(gaps):.2f} s apart" if gaps else ""))
        check(f"silent within {SILENT_AFTER_FLOOD_S:.0f} s after the flood ends",
              after_flood <= SILENT_AFTER_FLOOD_S + 0.5, f"{after_flood:.2f} s")
        figures.append(f"flood of {FLOOD_DATAGRAMS}/s for {FLOOD_SECONDS} s in the focused log: "
                       f"{len(notices)} notices ("
                       + "; ".join(f"{at(e[0]):.1f} s '{e[3]}'" for e in notices[:8])
                       + f"); speech after the flood ended: {after_flood:.2f} s; "
                       f"quiet window, same wait: {quiet_after:.2f} s")
        slow = [(t, text) for t, text in phrases if marks["slow"] <= t < marks["slow end"]
                + datetime.timedelta(seconds=2) and "FromIP" in text]
        check("at the board's pace (a datagram a second) each new line is read",
              len(slow) >= 4, f"{len(slow)} of 5 lines handed to speech")

    baseline = statistics.median(lateness) if lateness else None
    if "flood" in marks:
        after_tab = [(t, text) for t, text in phrases if t >= marks["flood tab"]]
        echo = next((i for i, (_, text) in enumerate(after_tab) if KEY_ECHO.match(text)), None)
        answer = None
        if echo is not None:
            answer = next((p for p in after_tab[echo + 1:] if not KEY_ECHO.match(p[1])), None)
        flood_late = (answer[0] - marks["flood tab"]).total_seconds() if answer else None
        if answer and answer[0] >= marks["second copy start"]:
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
        check(f"a Tab during a flood is spoken within {TAB_GOAL_S} s",
              flood_late is not None and flood_late <= TAB_GOAL_S,
              f"{flood_late:.2f} s" if flood_late is not None else "never")
        check(f"{FLOOD_DATAGRAMS} datagrams in a second send at most {INSERT_GOAL} insertions",
              inserts <= INSERT_GOAL, f"{inserts} insertion events")
        figures.append(f"Tab to speech during a flood of {FLOOD_DATAGRAMS} datagrams/s: "
                       + (f"{flood_late:.3f} s" if flood_late is not None else "never")
                       + (f"; with no traffic (baseline, median of {len(lateness)}): "
                          f"{baseline:.3f} s" if baseline is not None else ""))
        figures.append(f"events of the datagram log during that flood: {inserts} insertions "
                       f"(goal at most {INSERT_GOAL}), {bar_values} scroll bar values")
    elif baseline is not None:
        figures.append(f"Tab to speech with no traffic (median of {len(lateness)}): {baseline:.3f} s")

    if "second copy" in marks:
        second = text_after(phrases, marks["second copy start"])
        check("the second copy is announced as 'ZUVEZUZ CONTROLLER (2)' and its held port is heard",
              f"{WINDOW_NAME} (2)" in second and "UDP port 5002 is in use" in second,
              second[:200])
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
    for tool in ("orca", "xdotool", "speech-dispatcher", "espeak-ng"):
        if not shutil.which(tool):
            print(f"{tool} is missing; run scripts/setup.sh orca first")
            sys.exit(SKIPPED)
    if not in_session():
        relaunch_in_session(__file__, [program] + ([simulator] if simulator else []))
    sys.exit(run(program, simulator))


if __name__ == "__main__":
    main()
