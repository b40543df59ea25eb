#!/usr/bin/python3
"""Keystrokes typed while a correction runs, for bench/keystrokes/run.

  probe.py EDITOR TRIGGER TRIALS SEED   trials of one trigger in one editor
  probe.py EDITOR frozen PID LOG         a correction against a stopped editor

EDITOR is mousepad, qt (the Qt fixture) or chromium; TRIGGER is double-shift,
ctrl-alt-space, ctrl-alt-z, ctrl-alt-period or automatic.

Every key goes through the server's own keyboard device (XTest on the
"Xvfb keyboard" slave), as a physical keyboard's keys do; the field is read
back through AT-SPI. Each trial types a mistyped word, gives the trigger, and
after a random delay of 0-400 ms types more keys. Once the field is quiet it
must hold one of two texts: the correction with the keys after it, or the
text as typed without the correction. Anything else is damage.

Prints one JSON object.
"""

import json
import os
import random
import re
import signal
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WORD = "ghbdtn"
MAX_DELAY = 0.4
QUIET = 0.6  # the field is settled once it has not changed for this long
SETTLE_LIMIT = 4.0
# The text before and after each trigger's correction, and the keys typed after
# it: the Space of the automatic trigger is part of its text.
TRIGGERS = {
    "double-shift": ("ghbdtn", "привет", ["space", "d"]),
    "ctrl-alt-space": ("ghbdtn", "привет", ["space", "d"]),
    "ctrl-alt-z": ("привет", "ghbdtn", ["space", "d"]),
    "ctrl-alt-period": ("ghbdtn", "ghbdtт", ["space", "d"]),
    "automatic": ("ghbdtn ", "привет ", ["d", "d"]),
}
# What each key types in either layout.
CHARACTERS = {"space": (" ", " "), "d": ("d", "в")}

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
sys.dont_write_bytecode = True  # nothing written into the source tree
import x11_input  # noqa: E402

keyboard = x11_input.open_device("Xvfb keyboard")
if not keyboard:
    sys.exit("probe: no \"Xvfb keyboard\" device (the bench runs on Xvfb)")
english_layout = x11_input.english_layout


def key(name, down):
    x11_input.key(x11_input.keycode(name), down, keyboard)


def tap(name, hold=0.01):
    x11_input.tap(x11_input.keycode(name), hold, keyboard)


def walk(node):
    stack = [node]
    while stack:
        node = stack.pop()
        try:
            yield node
            stack.extend(node.get_child_at_index(j) for j in range(node.get_child_count()))
        except gi.repository.GLib.Error:
            continue


def is_field(editor, node):
    try:
        states = node.get_state_set()
        if not states.contains(Atspi.StateType.EDITABLE):
            return False
        if editor == "qt":
            return node.get_name() == "plain"
        if editor == "mousepad":
            return node.get_role() == Atspi.Role.TEXT and states.contains(
                Atspi.StateType.MULTI_LINE)
        return node.get_role() in (Atspi.Role.ENTRY, Atspi.Role.TEXT) and states.contains(
            Atspi.StateType.MULTI_LINE)
    except gi.repository.GLib.Error:
        return False


APPLICATIONS = {"mousepad": ("mousepad", "Mousepad"), "qt": ("koravel_qt_fixture",),
                "chromium": ("Chromium", "chromium")}


def find_field(editor):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() not in APPLICATIONS[editor]:
                continue
            for node in walk(app):
                if is_field(editor, node):
                    return node
        time.sleep(0.2)
    sys.exit(f"probe: the {editor} field is not on the accessibility bus")


def text_of(field):
    try:
        return Atspi.Text.get_text(field, 0, -1)
    except gi.repository.GLib.Error:
        return None


def wait_for(field, expected, limit=2.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if text_of(field) == expected:
            return True
        time.sleep(0.01)
    return False


def settled(field):
    """The field's text once it has not changed for QUIET seconds."""
    last, since = text_of(field), time.monotonic()
    deadline = since + SETTLE_LIMIT
    while time.monotonic() < deadline:
        time.sleep(0.02)
        now = text_of(field)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= QUIET:
            break
    return last


def type_text(keys, gap=0.02):
    for name in keys:
        tap(name)
        time.sleep(gap)


def double_shift():
    for _ in range(2):
        key("Shift_L", True)
        time.sleep(0.04)
        key("Shift_L", False)
        time.sleep(0.06)


def chord(name):
    key("Control_L", True)
    key("Alt_L", True)
    time.sleep(0.02)
    key(name, True)
    time.sleep(0.04)
    key(name, False)
    released = time.perf_counter()
    time.sleep(0.002)
    key("Alt_L", False)
    key("Control_L", False)
    return released


def clear(editor, field):
    if editor == "chromium":
        # Its fields take no text through the accessibility interface.
        key("Control_L", True)
        tap("a")
        key("Control_L", False)
        tap("BackSpace")
    else:
        Atspi.EditableText.set_text_contents(field, "")


def prepare(editor, field, trigger):
    english_layout()
    clear(editor, field)
    if not wait_for(field, ""):
        return False
    time.sleep(0.05)
    type_text(list(WORD), gap=0.015)
    if not wait_for(field, WORD):
        return False
    if trigger == "ctrl-alt-z":
        time.sleep(0.2)
        double_shift()
        if not wait_for(field, "привет"):
            return False
    time.sleep(0.45)  # past the double-Shift window
    return True


def give(trigger):
    """Gives the trigger; the time it counts from."""
    if trigger == "double-shift":
        double_shift()
        return time.perf_counter() - 0.06
    if trigger == "automatic":
        tap("space")
        return time.perf_counter()
    return chord({"ctrl-alt-space": "space", "ctrl-alt-z": "z", "ctrl-alt-period": "period"}[trigger])


def outcome(text, trigger):
    before, after, keys = TRIGGERS[trigger]
    typed = "".join("[" + "".join(re.escape(c) for c in set(CHARACTERS[k])) + "]" for k in keys)
    if text is not None and re.fullmatch(re.escape(after) + typed, text):
        return "applied"
    if text is not None and re.fullmatch(re.escape(before) + typed, text):
        return "refused"
    return "damaged"


def trials(editor, trigger, count, seed):
    field = find_field(editor)
    rng = random.Random(seed)
    result = {"editor": editor, "trigger": trigger, "total": 0, "applied": 0, "refused": 0,
              "damaged": 0, "unprepared": 0, "refusal_delays": [], "damage": []}
    for _ in range(count):
        if not prepare(editor, field, trigger):
            result["unprepared"] += 1
            if result["unprepared"] >= 5 and result["total"] == 0:
                break
            continue
        delay = rng.uniform(0, MAX_DELAY)
        start = give(trigger)
        pause = start + delay - time.perf_counter()
        if pause > 0:
            time.sleep(pause)
        type_text(TRIGGERS[trigger][2], gap=0.03)
        text = settled(field)
        kind = outcome(text, trigger)
        result["total"] += 1
        result[kind] += 1
        if kind == "refused":
            result["refusal_delays"].append(round(delay, 4))
        elif kind == "damaged":
            result["damage"].append({"delay": round(delay, 4), "text": text})
    return result


def frozen(editor, pid, log):
    """Double Shift while the editor is stopped: how long until Koravel reports, and
    whether the field is left alone."""
    field = find_field(editor)
    if not prepare(editor, field, "double-shift"):
        return {"editor": editor, "prepared": False}
    lines = len(open(log, encoding="utf-8", errors="replace").read().splitlines())
    os.kill(pid, signal.SIGSTOP)
    try:
        time.sleep(0.1)
        double_shift()
        released = time.perf_counter() - 0.06
        report, elapsed = None, None
        while time.perf_counter() - released < 5:
            new = open(log, encoding="utf-8", errors="replace").read().splitlines()[lines:]
            reported = [line for line in new if line.startswith("[Koravel] ")]
            if reported:
                elapsed, report = time.perf_counter() - released, reported[-1]
                break
            time.sleep(0.005)
        # Responsive meanwhile: the character hot key is answered as quickly.
        lines += len(new)
        time.sleep(float(os.environ.get("PROBE_GAP", "0.1")))
        chord("period")
        second = None
        started = time.perf_counter()
        while time.perf_counter() - started < 5:
            new = open(log, encoding="utf-8", errors="replace").read().splitlines()[lines:]
            if any(line.startswith("[Koravel] ") for line in new):
                second = time.perf_counter() - started
                break
            time.sleep(0.005)
    finally:
        os.kill(pid, signal.SIGCONT)
    text = settled(field)
    tail = open(log, encoding="utf-8", errors="replace").read().splitlines()[-40:]
    return {"editor": editor, "prepared": True, "report": report, "report_seconds": elapsed,
            "log": tail,
            "second_report_seconds": second, "text_after": text, "left_alone": text == WORD}


def main():
    editor, mode = sys.argv[1], sys.argv[2]
    if mode == "frozen":
        result = frozen(editor, int(sys.argv[3]), sys.argv[4])
    else:
        result = trials(editor, mode, int(sys.argv[3]), int(sys.argv[4]))
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main()
