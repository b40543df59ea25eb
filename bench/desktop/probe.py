#!/usr/bin/python3
"""Latency probe for bench/desktop/run: types into the focused text editor
with XTest, as a person would, and polls the editor's text through AT-SPI.

  probe.py check              types a word into the editor and reads it back
  probe.py manual TRIALS      double Shift after a mistyped word: seconds from
                              the second Shift release to the converted text
  probe.py automatic TRIALS   Space after a mistyped word: seconds from the
                              Space press to the corrected text

Prints one JSON object: {"mode": ..., "samples": [...], "misses": N}. A trial
whose text never arrives within the time limit counts as a miss.
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WORD, CONVERTED = "ghbdtn", "привет"
TIME_LIMIT = 3.0  # seconds a trial waits for the text

sys.dont_write_bytecode = True  # nothing written into the source tree
from x11_input import english_layout, key, keycode, tap  # noqa: E402


def find_text_field():
    """The editable text of the editor's focused window (mousepad's view)."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() not in ("mousepad", "Mousepad"):
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                states = node.get_state_set()
                if (node.get_role() == Atspi.Role.TEXT and states.contains(Atspi.StateType.EDITABLE)
                        and states.contains(Atspi.StateType.MULTI_LINE)):
                    return node
                stack.extend(node.get_child_at_index(j) for j in range(node.get_child_count()))
            except gi.repository.GLib.Error:
                continue
    return None


def text_of(field):
    return Atspi.Text.get_text(field, 0, -1)


def set_text(field, text):
    Atspi.EditableText.set_text_contents(field, text)
    Atspi.Text.set_caret_offset(field, len(text))


polls = {"count": 0, "seconds": 0.0}  # the cost of one read bounds the resolution


def wait_for(field, expected, limit=TIME_LIMIT):
    """Polls the field until it reads `expected`; the time it did, or None."""
    deadline = time.perf_counter() + limit
    while True:
        now = time.perf_counter()
        text = text_of(field)
        polls["count"] += 1
        polls["seconds"] += time.perf_counter() - now
        if text == expected:
            return now
        if now > deadline:
            return None


def type_word(field, word):
    for letter in word:
        tap(keycode(letter))
        time.sleep(0.01)
    return wait_for(field, word) is not None


def prepare(field):
    english_layout()
    set_text(field, "")
    if wait_for(field, "", 1) is None:
        return False
    time.sleep(0.05)
    return type_word(field, WORD)


def manual_trial(field, shift):
    # The same Shift timing as the built-in acceptance run.
    time.sleep(0.2)
    key(shift, True)
    time.sleep(0.04)
    key(shift, False)
    time.sleep(0.06)
    key(shift, True)
    time.sleep(0.04)
    key(shift, False)
    released = time.perf_counter()
    seen = wait_for(field, CONVERTED)
    return None if seen is None else seen - released


def automatic_trial(field, space):
    time.sleep(0.2)
    key(space, True)
    pressed = time.perf_counter()
    time.sleep(0.03)
    key(space, False)
    seen = wait_for(field, CONVERTED + " ")
    return None if seen is None else seen - pressed


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "check"
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    field = None
    deadline = time.monotonic() + 15
    while field is None and time.monotonic() < deadline:
        field = find_text_field()
        if field is None:
            time.sleep(0.2)
    if field is None:
        sys.exit("probe: the editor's text field is not on the accessibility bus")
    if mode == "check":
        ok = prepare(field)
        print(json.dumps({"mode": mode, "typed": ok, "text": text_of(field)}, ensure_ascii=False))
        sys.exit(0 if ok else 1)
    trial = {"manual": lambda: manual_trial(field, keycode("Shift_L")),
             "automatic": lambda: automatic_trial(field, keycode("space"))}[mode]
    samples, misses, unprepared = [], 0, 0
    for _ in range(trials):
        if not prepare(field):
            unprepared += 1
            continue
        result = trial()
        if result is None:
            misses += 1
            if not samples and misses >= 3:
                break  # nothing corrects at all: no use waiting out every trial
        else:
            samples.append(result)
        time.sleep(0.4)  # past the double-Shift window before the next word
    print(json.dumps({"mode": mode, "samples": samples, "misses": misses,
                      "unprepared": unprepared, "last": text_of(field),
                      "read_seconds": polls["seconds"] / max(1, polls["count"])},
                     ensure_ascii=False))


if __name__ == "__main__":
    main()
