#!/usr/bin/env python3
"""Builds the correction-quality corpora from Russian and English prose shipped
in Debian packages: dev.tsv and heldout.tsv from the Debian FAQ, the aptitude
manual, the Developer's Reference and the New Maintainers' Guide, each in both
languages; dev2.tsv, a larger development corpus, from the GIMP and Double
Commander manuals, the KiCad documentation and the Short History of Debian;
dev3.tsv from two books, the Debian Administrator's Handbook and the
installation guide; dev4.tsv from the LibreOffice help and the Ubuntu
Packaging Guide; dev5.tsv and dev6.tsv from the development half of dev.tsv's
packages; dev7.tsv from the GNOME desktop help.

    bench/quality/build_corpus.py [--converter PATH] [--out FOLDER] [--only NAME ...]

needs apt-get and dpkg (the packages are downloaded, not installed) and the
built koravel-convert, whose plain conversion types each word on the other
layout's keys. Sentences are split by a hash of their text into a development
half, for tuning, and a held-out half that only measures; dev2.tsv takes only
the development half of its packages, so that no sentence of heldout.tsv can
be in it (nor in dev3.tsv and dev4.tsv, made the same way). The development
corpora leave out Russian sentences with an error of the source text (a Latin
c for the preposition с, a word of Latin and Cyrillic letters); the held-out
corpus is made as it always was. --only builds
just the corpora named (dev3), leaving the others as they are. From each half the same number of Russian and English sentences is
taken for each kind:

    correct  typed in the right layout
    wrong    every word of the sentence's script typed in the wrong layout
    mixed    one contiguous stretch of words (not all) typed in the wrong layout

The files are tab-separated: kind, language, the sentence, the sentence as
typed, and for each word (space-separated) 1 if it was typed in the wrong
layout, else 0. Rebuilding gives the same files.
"""

import argparse
import gzip
import hashlib
import html.parser
import pathlib
import random
import re
import subprocess
import sys
import tempfile

DOCUMENTATION_PACKAGES = [
    "debian-faq",
    "debian-faq-ru",
    "aptitude-doc-en",
    "aptitude-doc-ru",
    "developers-reference",
    "developers-reference-ru",
    "maint-guide",
    "maint-guide-ru",
]
PROSE_PACKAGES = [
    "gimp-help-en",
    "gimp-help-ru",
    "doublecmd-help-en",
    "doublecmd-help-ru",
    "kicad-doc-en",
    "kicad-doc-ru",
    "debian-history",
]
BOOK_PACKAGES = [
    "debian-handbook",
    "installation-guide-amd64",
]
HELP_PACKAGES = [
    "libreoffice-help-en-us",
    "libreoffice-help-ru",
    "ubuntu-packaging-guide-html",
    "ubuntu-packaging-guide-html-ru",
]
# The GNOME desktop help (Mallard pages, whose paragraphs are <p> as in HTML).
DESKTOP_HELP_PACKAGES = [
    "gnome-user-docs",
]
# Each corpus: its packages, and for each half kept the number of sentences
# per language and kind.
CORPORA = [
    # dev5.tsv and dev6.tsv: nearly the whole development half of dev.tsv's
    # packages, each sentence again of another kind, with other stretches
    # typed wrong.
    (DOCUMENTATION_PACKAGES, {"dev": 300, "heldout": 300, "dev5": 370, "dev6": 370}),
    (PROSE_PACKAGES, {"dev2": 1500}),
    (BOOK_PACKAGES, {"dev3": 400}),
    (HELP_PACKAGES, {"dev4": 1000}),
    (DESKTOP_HELP_PACKAGES, {"dev7": 450}),
]
KINDS = ["correct", "wrong", "mixed"]

CYRILLIC = re.compile(r"[А-Яа-яЁё]")
LATIN = re.compile(r"[A-Za-z]")
# Technical sentences (paths, versions, addresses, options) are not prose.
TECHNICAL = re.compile(r"[0-9@#/\\=_:<>\[\]{}|$%^&*+~`]|--|\.[a-z]")
# A page of another language, by the tag in its name (intro.de.html): its
# Latin text would pass for English.
OTHER_LANGUAGE_PAGE = re.compile(r"\.(?!en\b|ru\b)[a-z]{2}(_[A-Z]{2})?\.html")
# The same by the folder (html/de-DE/, help/pt-BR/, fr/).
OTHER_LANGUAGE_FOLDER = re.compile(r"(?!en\b|ru\b)[a-z]{2}([-_][A-Za-z]{2,4})?")
# The desktop help has a folder per language, C for the English original.
DESKTOP_HELP = ("usr", "share", "help")
# An error of the source text in a Russian sentence: a word that mixes Latin
# and Cyrillic letters (not a compound such as USB-накопитель), or a small
# Latin c for the preposition с, on the same key (a capital C is the
# language). The development corpora leave such sentences out: they are not
# typed right.
MIXED_SCRIPTS = re.compile(r"(?=.*[A-Za-z])(?=.*[А-Яа-яЁё])")
LATIN_C = re.compile(r"c")
SENTENCE_END = re.compile(r"(?<=[.!?])\s+(?=[«\"(]?[A-ZА-ЯЁ])")


class Paragraphs(html.parser.HTMLParser):
    """The text of each paragraph (<p>, or <div class="para"> as DocBook's
    Publican writes them), without preformatted blocks."""

    def __init__(self):
        super().__init__()
        self.paragraphs = []
        self._depth = 0
        self._skip = 0
        self._text = []
        self._divs = []  # for each open <div>, whether it is a paragraph

    def handle_starttag(self, tag, attrs):
        if tag == "div":
            para = "para" in (dict(attrs).get("class") or "").split()
            self._divs.append(para)
            if para:
                self._depth += 1
        elif tag == "p":
            self._depth += 1
        elif tag in ("pre", "script", "style"):
            self._skip += 1

    def handle_endtag(self, tag):
        closes = tag == "p" or (tag == "div" and self._divs and self._divs.pop())
        if closes and self._depth:
            self._depth -= 1
            if not self._depth:
                self.paragraphs.append(" ".join("".join(self._text).split()))
                self._text = []
        elif tag in ("pre", "script", "style") and self._skip:
            self._skip -= 1

    def handle_data(self, data):
        if self._depth and not self._skip:
            self._text.append(data)


def download(folder, packages):
    subprocess.run(["apt-get", "download", *packages], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    for deb in sorted(folder.glob("*.deb")):
        subprocess.run(["dpkg", "-x", str(deb), str(folder / "tree")], check=True)
    return folder / "tree"


def read_html(path):
    raw = path.read_bytes()
    if path.suffix == ".gz":
        raw = gzip.decompress(raw)
    parser = Paragraphs()
    parser.feed(raw.decode("utf-8", errors="replace"))
    return parser.paragraphs


def language_of(sentence):
    cyrillic = len(CYRILLIC.findall(sentence))
    latin = len(LATIN.findall(sentence))
    if cyrillic and cyrillic >= 4 * latin:
        return "ru"
    if latin and not cyrillic:
        return "en"
    return None


def pages(tree):
    """The English and Russian pages of the tree, in order."""
    for path in sorted([*tree.rglob("*.html*"), *tree.rglob("*.page")]):
        folders = path.relative_to(tree).parts[:-1]
        if OTHER_LANGUAGE_PAGE.search(path.name) or not path.is_file():
            continue  # another language's page, or a dangling link
        if any(OTHER_LANGUAGE_FOLDER.fullmatch(folder) for folder in folders):
            continue
        if folders[:3] == DESKTOP_HELP and folders[3:4] not in (("C",), ("ru",)):
            continue
        yield path


def sentences(tree):
    seen = set()
    for path in pages(tree):
        for paragraph in read_html(path):
            for sentence in SENTENCE_END.split(paragraph):
                words = sentence.split()
                if not 3 <= len(words) <= 25 or TECHNICAL.search(sentence):
                    continue
                if not sentence[-1] in ".!?" or "\ufffd" in sentence:
                    continue
                language = language_of(sentence)
                if language and sentence not in seen:
                    seen.add(sentence)
                    yield language, sentence


def has_source_error(language, sentence):
    if language != "ru":
        return False
    words = [word.strip("\"'«»“”„()[]{}.,;:!?…") for word in sentence.split()]
    return any(LATIN_C.fullmatch(word) or any(MIXED_SCRIPTS.match(part) for part in word.split("-"))
               for word in words)


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()


def typed_words(converter, words):
    """Each word as typed on the other layout's keys (koravel-convert's
    plain conversion of the word alone)."""
    result = subprocess.run([converter], input="\n".join(words) + "\n", capture_output=True,
                            text=True, check=True)
    converted = result.stdout.split("\n")[: len(words)]
    if len(converted) != len(words):
        sys.exit("koravel-convert gave fewer lines than it was given")
    return dict(zip(words, converted))


def in_other_script(word, language):
    return bool((CYRILLIC if language == "ru" else LATIN).search(word))


def build_half(pool, per_kind, rng):
    rows = []
    for language in ("ru", "en"):
        chosen = [s for lang, s in pool if lang == language]
        rng.shuffle(chosen)
        needed = per_kind * len(KINDS)
        if len(chosen) < needed:
            sys.exit(f"only {len(chosen)} {language} sentences, {needed} needed")
        for index, kind in enumerate(KINDS):
            for sentence in chosen[index * per_kind:(index + 1) * per_kind]:
                words = sentence.split()
                flips = [0] * len(words)
                if kind == "wrong":
                    flips = [1] * len(words)
                elif kind == "mixed":
                    length = rng.randint(1, len(words) - 1)
                    start = rng.randint(0, len(words) - length)
                    flips[start:start + length] = [1] * length
                flips = [f if in_other_script(w, language) else 0 for w, f in zip(words, flips)]
                rows.append((kind, language, words, flips))
    return rows


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--converter", default=str(
        here.parent.parent / "build/release/tools/convert/koravel-convert"))
    parser.add_argument("--out", default=str(here / "corpus"))
    parser.add_argument("--only", nargs="+", metavar="NAME")
    arguments = parser.parse_args()

    out = pathlib.Path(arguments.out)
    out.mkdir(parents=True, exist_ok=True)
    for packages, sizes in CORPORA:
        if arguments.only:
            sizes = {name: n for name, n in sizes.items() if name in arguments.only}
            if not sizes:
                continue
        with tempfile.TemporaryDirectory() as temporary:
            pool = list(sentences(download(pathlib.Path(temporary), packages)))
        halves = {"dev": [], "heldout": []}
        for language, sentence in pool:
            halves["heldout" if int(digest(sentence), 16) % 2 else "dev"].append(
                (language, sentence))
        for name, per_kind in sizes.items():
            if name == "heldout":
                half = halves["heldout"]
            else:
                half = [entry for entry in halves["dev"] if not has_source_error(*entry)]
            half.sort(key=lambda entry: digest(entry[1]))
            write_half(out / f"{name}.tsv", build_half(half, per_kind, random.Random(name)),
                       arguments.converter)


def write_half(path, rows, converter):
    typed = typed_words(converter, sorted({w for _, _, words, _ in rows for w in words}))
    with open(path, "w", encoding="utf-8") as file:
        for kind, language, words, flips in rows:
            as_typed = [typed[w] if f else w for w, f in zip(words, flips)]
            file.write("\t".join([kind, language, " ".join(words), " ".join(as_typed),
                                  " ".join(map(str, flips))]) + "\n")
    print(f"{path}: {len(rows)} sentences")

if __name__ == "__main__":
    main()
