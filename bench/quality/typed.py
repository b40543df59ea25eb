#!/usr/bin/python3
"""Types sentences of a corpus of build_corpus.py into the focused text editor
with XTest, as a person would, word by word in the layout the corpus says
(the wrong one for the words to fix), pausing after each Space long enough for
the automatic correction, and reads the result through AT-SPI. Run by
bench/quality/typed_run inside the private desktop, with Koravel running.

    typed.py CORPUS SENTENCES CONVERTER

Prints the same three figures as measure.py for the sentences typed; a
sentence whose words were lost or joined while typing is counted apart.
"""

import subprocess
import sys
import time

sys.path.insert(0, __file__.rsplit("/", 2)[0] + "/desktop")
import probe  # noqa: E402

PAUSE_AFTER_SPACE = 0.45  # the designed 0.3 s, the settling reads and the write
KEY_SPACING = 0.015
UNSHIFTED = {" ": "space", "`": "grave", "-": "minus", "=": "equal", "[": "bracketleft",
             "]": "bracketright", "\\": "backslash", ";": "semicolon", "'": "apostrophe",
             ",": "comma", ".": "period", "/": "slash"}
SHIFTED = {"~": "grave", "!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7",
           "*": "8", "(": "9", ")": "0", "_": "minus", "+": "equal", "{": "bracketleft",
           "}": "bracketright", "|": "backslash", ":": "semicolon", '"': "apostrophe",
           "<": "comma", ">": "period", "?": "slash"}


def key_of(character):
    """(keysym name, shifted) of a character on the US keyboard, or None."""
    if character.isascii() and character.isalpha():
        return character.lower(), character.isupper()
    if character.isdigit() and character.isascii():
        return character, False
    if character in UNSHIFTED:
        return UNSHIFTED[character], False
    if character in SHIFTED:
        return SHIFTED[character], True
    return None


def press(character):
    name, shifted = key_of(character)
    shift = probe.keycode("Shift_L")
    code = probe.keycode(name)
    if shifted:
        probe.key(shift, True)
    probe.key(code, True)
    probe.key(code, False)
    if shifted:
        probe.key(shift, False)
    time.sleep(KEY_SPACING)


def lock_group(group):
    probe.x11.XkbLockGroup(probe.display, probe.XKB_USE_CORE_KBD, group)
    probe.x11.XSync(probe.display, 0)


def main():
    corpus, count, converter = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rows = []
    with open(corpus, encoding="utf-8") as file:
        for line in file:
            kind, language, sentence, typed, flips = line.rstrip("\n").split("\t")
            rows.append((language, sentence.split(" "), typed.split(" "),
                         [f == "1" for f in flips.split(" ")]))
    # The keys of a word typed on the Russian layout are its conversion.
    cyrillic = sorted({w for _, _, typed, _ in rows for w in typed
                       if any("\u0400" <= c <= "\u04ff" for c in w)})
    converted = subprocess.run([converter], input="\n".join(cyrillic) + "\n", text=True,
                               capture_output=True, check=True).stdout.split("\n")
    keys_of = dict(zip(cyrillic, converted))

    plans = []
    for language, words, typed, flips in rows:
        plan = []
        for word, flipped in zip(typed, flips):
            # The layout the word as typed needs: by its letters, or else by the
            # sentence's language and whether the word is typed wrong.
            if word in keys_of:
                group, keys = 1, keys_of[word]
            elif any(c.isascii() and c.isalpha() for c in word):
                group, keys = 0, word
            else:
                group = 0 if (language == "en") != flipped else 1
                keys = word
            plan.append((group, keys))
        if all(key_of(c) for _, keys in plan for c in keys):
            plans.append((words, flips, plan))
    step = max(1, len(plans) // count)
    chosen = plans[::step][:count]

    field = None
    for _ in range(150):
        field = probe.find_text_field()
        if field:
            break
        time.sleep(0.1)
    if field is None:
        sys.exit("typed.py: no text field in the editor")

    correct = false = wrong = fixed = exact = garbled = 0
    for number, (words, flips, plan) in enumerate(chosen, 1):
        probe.set_text(field, "")
        time.sleep(0.3)
        for group, keys in plan:
            lock_group(group)
            for character in keys + " ":
                press(character)
            time.sleep(PAUSE_AFTER_SPACE)
        time.sleep(0.5)
        got = probe.text_of(field).removesuffix(" ").split(" ")
        if len(got) != len(words):
            # Not a decision of the planner: words were lost or run together
            # while typing went on. Counted apart, and never exact.
            garbled += 1
            print(f"sentence {number}: the word count changed: {' '.join(got)!r}", file=sys.stderr)
            continue
        for word, now, flipped in zip(words, got, flips):
            if flipped:
                wrong += 1
                fixed += now == word
            elif any(c.isalpha() for c in word):
                correct += 1
                false += now != word
        exact += got == words
        if got != words:
            print(f"sentence {number}: wanted {' '.join(words)!r}\n  got {' '.join(got)!r}",
                  file=sys.stderr)
    print(f"typed: {len(chosen)} sentences, {garbled} of them garbled (words lost or joined)")
    print(f"false corrections: {false} in {correct} correct words = "
          f"{10000 * false / max(correct, 1):.1f} per 10,000")
    print(f"wrong-layout words fixed: {fixed} of {wrong} = {100 * fixed / max(wrong, 1):.1f} %")
    print(f"exact sentences: {exact} of {len(chosen)} = {100 * exact / max(len(chosen), 1):.1f} %")


if __name__ == "__main__":
    main()
