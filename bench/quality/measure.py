#!/usr/bin/env python3
"""Measures the automatic correction on a corpus of build_corpus.py through
`koravel-convert --auto`, with an empty settings folder (no user words).

    bench/quality/measure.py [--converter PATH] [--misses N] corpus/heldout.tsv

Prints the false corrections per 10,000 correctly typed words, the share of
wrong-layout words fixed and the share of exact sentences (of all sentences,
and of those with a word to fix). --misses lists up to N words left wrong and
every false correction, for looking at the development half only.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpus")
    parser.add_argument("--converter", default=str(
        here.parent.parent / "build/release/tools/convert/koravel-convert"))
    parser.add_argument("--misses", type=int, default=0)
    arguments = parser.parse_args()

    rows = []
    with open(arguments.corpus, encoding="utf-8") as file:
        for line in file:
            kind, language, sentence, typed, flips = line.rstrip("\n").split("\t")
            rows.append((kind, language, sentence.split(" "), typed.split(" "),
                         [f == "1" for f in flips.split(" ")]))

    # Each sentence ends with a space, as typed, so that its last word is done.
    text = "".join(" ".join(typed) + " \n" for _, _, _, typed, _ in rows)
    with tempfile.TemporaryDirectory() as home:
        result = subprocess.run([arguments.converter, "--auto"], input=text, text=True,
                                capture_output=True, env={**os.environ, "XDG_CONFIG_HOME": home})
    if result.returncode != 0:
        sys.exit(f"koravel-convert --auto failed: {result.stderr}")
    outputs = result.stdout.split("\n")

    correct_words = false_corrections = wrong_words = fixed = 0
    exact = exact_to_fix = to_fix = 0
    misses, falses = [], []
    for (kind, language, words, typed, flips), output in zip(rows, outputs):
        got = output.removesuffix(" ").split(" ")
        if len(got) != len(words):
            sys.exit(f"word count changed: {' '.join(typed)!r} -> {output!r}")
        for word, was, now, flipped in zip(words, typed, got, flips):
            if flipped:
                wrong_words += 1
                if now == word:
                    fixed += 1
                else:
                    misses.append((was, now, word))
            elif any(c.isalpha() for c in word):
                correct_words += 1
                if now != word:
                    false_corrections += 1
                    falses.append((" ".join(typed), word, now))
        same = got == words
        exact += same
        if any(flips):
            to_fix += 1
            exact_to_fix += same

    print(f"corpus: {arguments.corpus} ({len(rows)} sentences)")
    print(f"false corrections: {false_corrections} in {correct_words} correct words = "
          f"{10000 * false_corrections / max(correct_words, 1):.1f} per 10,000 (target 0)")
    print(f"wrong-layout words fixed: {fixed} of {wrong_words} = "
          f"{100 * fixed / max(wrong_words, 1):.1f} % (target >= 90 %)")
    print(f"exact sentences: {exact} of {len(rows)} = {100 * exact / max(len(rows), 1):.1f} % "
          f"(target >= 80 %); of those with a word to fix: {exact_to_fix} of {to_fix} = "
          f"{100 * exact_to_fix / max(to_fix, 1):.1f} %")
    if arguments.misses:
        for sentence, word, now in falses:
            print(f"FALSE\t{word}\t->\t{now}\t|\t{sentence}")
        for was, now, word in misses[: arguments.misses]:
            print(f"MISS\t{was}\t->\t{now}\t(wanted {word})")


if __name__ == "__main__":
    main()
