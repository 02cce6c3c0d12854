"""What the scripts that drive the real program over AT-SPI share: running
again inside a D-Bus session on a virtual X server, switching the
accessibility bus on, and walking an accessible tree."""

import os
import shutil
import subprocess
import sys

# ctest's code for a skipped test.
SKIPPED = 77


def relaunch_in_session(script, args):
    """Runs `script` again with `args` inside a D-Bus session on a virtual X
    server, and exits with its code; exits SKIPPED when a tool is missing."""
    for tool in ("dbus-run-session", "xvfb-run", "dbus-send"):
        if not shutil.which(tool):
            print(f"{tool} is missing; run scripts/setup.sh first")
            sys.exit(SKIPPED)
    env = dict(os.environ, ZUVEZUZ_A11Y_SESSION="1")
    # pyatspi comes as a Debian package for the system's Python.
    python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
    command = ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
               python, os.path.abspath(script)] + list(args)
    sys.exit(subprocess.call(command, env=env))


def in_session():
    return os.environ.get("ZUVEZUZ_A11Y_SESSION") == "1"


def enable_accessibility_bus():
    subprocess.call(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                     "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                     "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def walk(node, depth=0):
    """Every node of an accessible tree, depth first (bounded against cycles)."""
    yield node
    if depth > 40:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def queried_texts(nodes, most=10_000):
    """The fields and labels among `nodes` with their text interface, those of
    at most `most` characters (a long log is not asked word by word)."""
    for node in nodes:
        if node.getRoleName() not in ("text", "label"):
            continue
        try:
            text = node.queryText()
        except NotImplementedError:
            continue
        if text.characterCount <= most:
            yield node, text


def program_and_simulator(argv, default_program, without_simulator):
    """The program and the board simulator named on the command line, else the
    build's; the simulator is None (after `without_simulator` is said) when
    it is not built."""
    program = os.path.abspath(argv[1] if len(argv) > 1 else default_program)
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is not built; run scripts/build.sh first")
    default_simulator = os.path.join(os.path.dirname(program), "..", "tools", "board_sim",
                                     "zuvezuz-board-sim")
    simulator = os.path.abspath(argv[2] if len(argv) > 2 else default_simulator)
    if not os.access(simulator, os.X_OK):
        print(f"{simulator} is not built: {without_simulator}")
        simulator = None
    return program, simulator
