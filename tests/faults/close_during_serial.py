#!/usr/bin/python3
"""The real program stopped by SIGTERM or SIGINT at random moments of a
SET EEPROM exchange with the board simulator's serial side: during the
press's pause, while the "COM1 Init OK" box is open, while the board answers,
during a second press, with status datagrams streaming in or not. The program
is driven over AT-SPI on a virtual X server, as an operator would drive it;
every time it must close its window and end with exit code 0.

    close_during_serial.py PROGRAM BOARD_SIM [ROUNDS]

Exits 0 when every round ended with 0, 1 otherwise, 77 (skipped) when the
virtual X server, D-Bus or pyatspi is missing.
"""

import os
import random
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from atspi_session import SKIPPED, enable_accessibility_bus, in_session, relaunch_in_session, walk  # noqa: E402

MOMENTS = ("pause", "box", "answer", "second press")


def wait_for(find, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.05)
    return None


def button(pyatspi, pid, names):
    """The first push button named one of `names` of the program `pid`;
    programs of earlier rounds may still be listed on the bus."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
            for node in walk(app):
                if node.getRoleName() == "push button" and node.name in names:
                    return node
        except Exception:  # an application that is going away
            continue
    return None


def press(node):
    """Presses on a thread of its own: a press that opens a modal box may
    not answer until the box is closed."""
    def run():
        try:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i).lower() in ("press", "click"):
                    action.doAction(i)
                    return
        except Exception:  # the program may be gone by then
            pass
    threading.Thread(target=run, daemon=True).start()


def one_round(pyatspi, program, board_sim, moment, streaming, stop_signal, rng):
    sim_args = [board_sim, "--serial", "pty", "--port", "0"]
    if streaming:
        sim_args += ["--rate", "500"]
    sim = subprocess.Popen(sim_args, stdout=subprocess.PIPE, text=True)
    try:
        line = sim.stdout.readline().strip()
        if not line.startswith("serial: "):
            return f"the simulator gave no serial line: {line!r}"
        env = dict(os.environ, ZUVEZUZ_COM1=line[len("serial: "):],
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.pop("QT_QPA_PLATFORM", None)
        proc = subprocess.Popen([program], env=env)
        try:
            set_eeprom = wait_for(lambda: button(pyatspi, proc.pid, ("Set EEPROM",)))
            if set_eeprom is None:
                state = "running" if proc.poll() is None else f"ended with {proc.returncode}"
                return f"the program ({state}) never showed its Set EEPROM button"
            press(set_eeprom)
            if moment == "pause":
                time.sleep(rng.uniform(0.0, 0.9))
            else:
                ok = wait_for(lambda: button(pyatspi, proc.pid, ("OK", "&OK")))
                if ok is None:
                    return "no box after the press"
                if moment == "box":
                    time.sleep(rng.uniform(0.0, 0.3))
                else:
                    press(ok)
                    time.sleep(rng.uniform(0.0, 0.5))
                    if moment == "second press":
                        press(set_eeprom)
                        time.sleep(rng.uniform(0.0, 1.3))
            proc.send_signal(stop_signal)
            try:
                code = proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                return "the program did not end"
            return None if code == 0 else f"exit code {code}"
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        sim.terminate()
        sim.wait()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    if not in_session():
        relaunch_in_session(__file__, sys.argv[1:])
    try:
        import pyatspi  # only inside the session
    except ImportError:
        print("python3-pyatspi is missing; run scripts/setup.sh first")
        sys.exit(SKIPPED)
    enable_accessibility_bus()

    program, board_sim = (os.path.abspath(p) for p in sys.argv[1:3])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    seed = random.randrange(1 << 32)
    print(f"seed {seed}")
    rng = random.Random(seed)
    failures = 0
    for number in range(rounds):
        moment = MOMENTS[number % len(MOMENTS)]
        streaming = rng.random() < 0.5
        stop_signal = rng.choice((signal.SIGTERM, signal.SIGINT))
        failure = one_round(pyatspi, program, board_sim, moment, streaming, stop_signal, rng)
        verdict = "ok" if failure is None else f"FAIL: {failure}"
        print(f"round {number}: {moment}, streaming {streaming}, {stop_signal.name}: {verdict}")
        failures += failure is not None
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
