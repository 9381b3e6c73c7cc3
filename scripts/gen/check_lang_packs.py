#!/usr/bin/python3
"""Checks the language packs in libs/resources/lang against the English pack.

  check_lang_packs.py [--lang-dir DIR] [--codes fr,es,...]

Every pack of a language that is not listed in still-to-translate.txt must hold every text of
the English pack, keep its placeholders in number and order, and translate it: a value equal to
the German text or to the English one is a fault unless unchanged.tsv allows it for that language
("*" for every language). Packs still being translated are only checked for placeholders.
A text of ZpTrCount holds its word forms separated by "|": the translation holds as many forms
as its language has plural categories (PLURAL_FORMS), each with the key's placeholders.
Texts listed in english-first.txt (one German text a line) are translated into English first: a
finished pack may still leave them to its fallback, but what it has of them is checked as above.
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

PLACEHOLDER = re.compile(r"%(?:%|[-+ 0#]*\d*(?:\.\d+)?[a-zA-Z])")
LETTER = re.compile(r"[^\W\d_]")
# How many word forms a count takes in each language (the plural categories of its integers, as
# ZpPluralIndex tells them apart); two where not listed.
PLURAL_FORMS = {"cs": 3, "sk": 3, "pl": 3, "ru": 3, "uk": 3, "be": 3, "hr": 3, "bs": 3, "sr": 3, "cnr": 3,
                "lt": 3, "lv": 3, "ro": 3, "sl": 4, "gd": 4, "mt": 5, "ga": 5, "br": 5, "cy": 6}


def placeholders(text):
    return PLACEHOLDER.findall(text)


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
        if placeholders(form) != first:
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
                elif complete and value == english[key] and code != "en" and key not in allowed:
                    faults.append(f"{code}: not translated: {key!r}")
            elif placeholders(value) != placeholders(key):
                faults.append(f"{code}: placeholders {placeholders(value)} instead of {placeholders(key)}: {key!r}")
            elif complete and (value == key or value == english[key]) and has_words(key) and key not in allowed:
                faults.append(f"{code}: not translated: {key!r}")
        if complete:
            missing = [k for k in english if k not in messages and k not in english_first]
            for key in missing:
                faults.append(f"{code}: missing: {key!r}")
            if not missing and code in pending:
                faults.append(f"{code}: complete, remove it from still-to-translate.txt")
        elif all(k in messages for k in english):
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
    codes = a.codes.split(",") if a.codes else [c for c, _, _, _ in LANGUAGES if c not in ("de", "en")]
    faults = check(a.lang_dir, codes, plural_literals(a.source_root))
    for f in faults:
        print(f)
    pending = read_lines(os.path.join(a.lang_dir, "still-to-translate.txt"))
    print(f"{len(codes) - len([c for c in codes if c in pending])} complete, still to translate: {' '.join(pending)}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
