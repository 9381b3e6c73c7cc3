#!/usr/bin/python3
"""Checks the language packs in libs/resources/lang against the English pack.

  check_lang_packs.py [--lang-dir DIR] [--codes fr,es,...]

Every pack, English and those still being translated too, must read the placeholders of each
German text as ZpTrFmt does: the same values, each once, of the same kind (an index may reorder
them; a "%" the formatter cannot read is a fault). Every pack of a language that is not listed
in still-to-translate.txt must also hold every text of the English pack and translate it: a value
equal to the German text or to the English one is a fault unless unchanged.tsv allows it for that
language ("*" for every language). Packs still being translated are only checked for placeholders.
English is the fallback: its texts may equal the German ones.
A text of ZpTrCount holds its word forms separated by "|": the translation holds as many forms
as its language has plural categories (PLURAL_FORMS), each with the key's placeholders.
Every finished pack holds every text, so a change adding a German text without its
translations fails. Where present, english-first.txt (one German text a line) lists texts
a named standard publishes in English alone: a finished pack may leave them to its fallback, but
what it has of them is checked as above.
The glossary (glossary.tsv, one German term a row, one column a language) must agree with the
pack's own entry for that term. Prints one line per fault and ends with 1 when there is any.
"""
import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_resources import LANGUAGES, plural_literals  # noqa: E402

# A conversion as the run-time formatter reads it: [index ":"] ["-"] [width] ["." precision] type.
PLACEHOLDER = re.compile(r"%(?:%|(?:\d+:)?-?(?:\d+|\*)?(?:\.(?:\d+|\*)?)?[a-zA-Z])")
KINDS = "duxsfnmegp"
LETTER = re.compile(r"[^\W\d_]")
# How many word forms a count takes in each language (the plural categories of its integers, as
# ZpPluralIndex tells them apart); two where not listed.
PLURAL_FORMS = {"cs": 3, "sk": 3, "pl": 3, "ru": 3, "uk": 3, "be": 3, "hr": 3, "bs": 3, "sr": 3, "cnr": 3,
                "lt": 3, "lv": 3, "ro": 3, "sl": 4, "gd": 4, "mt": 5, "ga": 5, "br": 5, "cy": 6}


def placeholders(text):
    return PLACEHOLDER.findall(text)


def arguments(text):
    """The arguments ZpTrFmt reads for text, as sorted (index, kind) pairs, or None where its
    formatter would raise (a "%" it cannot read). Case does not change a kind; a "*" width reads
    an integer. Sorted, because an index lets a language put the values in its own order."""
    out, index, i, n = [], 0, 0, len(text)

    def digits(j):
        while j < n and text[j].isdigit():
            j += 1
        return j

    while i < n:
        if text[i] != "%":
            i += 1
            continue
        i += 1
        if i < n and text[i] == "%":
            i += 1
            continue
        j = digits(i)
        if i < j < n and text[j] == ":":
            index, i = int(text[i:j]), j + 1
        if i < n and text[i] == "-":
            i += 1
        for lead in ("", "."):
            if lead:
                if i >= n or text[i] != ".":
                    break
                i += 1
            if i < n and text[i] == "*":
                out.append((index, "d"))
                index, i = index + 1, i + 1
            else:
                i = digits(i)
        if i >= n or text[i].lower() not in KINDS:
            return None
        out.append((index, text[i].lower()))
        index, i = index + 1, i + 1
    return sorted(out)


def same_placeholders(key, value):
    """True when value reads the key's arguments, each as often and of the same kind. A key the
    formatter cannot read (a percent sign of its own, "0 %") is shown through ZpTr only: there the
    value must hold the same conversions."""
    want = arguments(key)
    if want is None:
        return placeholders(value) == placeholders(key)
    return arguments(value) == want


def has_words(text):
    """False for texts of placeholders, digits and signs only, which stay as they are."""
    return bool(LETTER.search(PLACEHOLDER.sub("", text)))


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [ln.rstrip("\n") for ln in f if ln.strip() and not ln.startswith("#")]


def plural_fault(code, key, value):
    forms = value.split("|")
    want = PLURAL_FORMS.get(code, 2)
    if len(forms) != want:
        return f"{code}: {len(forms)} word forms instead of {want}: {key!r}"
    first = placeholders(key.split("|")[0])
    for form in forms:
        if not same_placeholders(key.split("|")[0], form):
            if arguments(form) is None:
                return f"{code}: a '%' the formatter cannot read in a word form: {key!r}"
            return f"{code}: placeholders {placeholders(form)} instead of {first} in a word form: {key!r}"
    return None


def check(lang_dir, codes, plurals=()):
    faults = []
    plurals = set(plurals)
    with open(os.path.join(lang_dir, "en.json"), encoding="utf-8") as f:
        english = json.load(f)["messages"]
    pending = set(read_lines(os.path.join(lang_dir, "still-to-translate.txt")))
    english_first = set(read_lines(os.path.join(lang_dir, "english-first.txt")))
    for key in sorted(english_first - set(english)):
        faults.append(f"english-first.txt: text the program no longer has: {key!r}")
    unchanged = {}
    for ln in read_lines(os.path.join(lang_dir, "unchanged.tsv")):
        code, _, key = ln.partition("\t")
        unchanged.setdefault(code, set()).add(key)
    glossary = [ln.split("\t") for ln in read_lines(os.path.join(lang_dir, "glossary.tsv"))]
    packs = {}
    for code in codes:
        path = os.path.join(lang_dir, code + ".json")
        messages = {}
        if os.path.exists(path):
            try:
                with open(path, encoding="utf-8") as f:
                    messages = json.load(f)["messages"]
            except (ValueError, KeyError, TypeError) as e:
                faults.append(f"{code}: not a readable pack ({e})")
                continue
        packs[code] = messages
        complete = code not in pending
        # English is the fallback pack: its placeholders are checked, its texts may equal the German.
        translated = complete and code != "en"
        allowed = unchanged.get("*", set()) | unchanged.get(code, set())
        for key, value in messages.items():
            if key not in english:
                faults.append(f"{code}: text the program no longer has: {key!r}")
            elif not isinstance(value, str) or not value:
                faults.append(f"{code}: empty translation: {key!r}")
            elif key in plurals:
                fault = plural_fault(code, key, value)
                if fault:
                    faults.append(fault)
                elif translated and value == english[key] and key not in allowed:
                    faults.append(f"{code}: not translated: {key!r}")
            elif not same_placeholders(key, value):
                if arguments(key) is not None and arguments(value) is None:
                    faults.append(f"{code}: a '%' the formatter cannot read: {key!r}")
                else:
                    faults.append(f"{code}: placeholders {placeholders(value)} instead of {placeholders(key)}: {key!r}")
            elif translated and (value == key or value == english[key]) and has_words(key) and key not in allowed:
                faults.append(f"{code}: not translated: {key!r}")
        if complete and code != "en":
            missing = [k for k in english if k not in messages and k not in english_first]
            for key in missing:
                faults.append(f"{code}: missing: {key!r}")
            if not missing and code in pending:
                faults.append(f"{code}: complete, remove it from still-to-translate.txt")
        elif code != "en" and all(k in messages for k in english):
            faults.append(f"{code}: complete, remove it from still-to-translate.txt")
    if glossary:
        header = glossary[0]
        for row in glossary[1:]:
            term = row[0]
            for code, word in zip(header[1:], row[1:]):
                if code not in packs or not word:
                    continue
                entry = packs[code].get(term)
                if entry is not None and entry != word:
                    faults.append(f"{code}: glossary says {word!r} for {term!r}, the pack {entry!r}")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--lang-dir", default=os.path.join(here, "..", "..", "libs", "resources", "lang"))
    ap.add_argument("--codes", default="")
    ap.add_argument("--source-root", default=os.path.join(here, "..", ".."))
    a = ap.parse_args()
    codes = a.codes.split(",") if a.codes else [c for c, _, _, _ in LANGUAGES if c != "de"]
    faults = check(a.lang_dir, codes, plural_literals(a.source_root))
    for f in faults:
        print(f)
    pending = read_lines(os.path.join(a.lang_dir, "still-to-translate.txt"))
    print(f"{len(codes) - len([c for c in codes if c in pending])} complete, still to translate: {' '.join(pending)}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
