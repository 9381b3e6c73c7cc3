#!/usr/bin/python3
"""Writes the resources of one resource library into the build folder: every resource as a
file, the index "ZPLIB_INDEX" and an assembler file that embeds them with .incbin.

  gen_resources.py --kind languages|resources --source-root DIR --out-dir DIR
  gen_resources.py --literals --source-root DIR    (prints the German texts of ZpTr/ZpTrFmt)

The German language pack is made from the ZpTr/ZpTrFmt literals of the sources; the other
packs take their messages from libs/resources/lang/<code>.json where one exists. Resources
whose content later issues provide stand here as small placeholders valid in their format.
"""
import argparse
import hashlib
import io
import json
import os
import re
import struct
import sys
import zipfile
import zlib

# code, English name, native name, fallback (index order)
LANGUAGES = [
    ("be", "Belarusian", "Беларуская", "en"), ("bg", "Bulgarian", "Български", "en"),
    ("br", "Breton", "Brezhoneg", "fr"), ("bs", "Bosnian", "Bosanski", "en"),
    ("ca", "Catalan", "Català", "es"), ("cnr", "Montenegrin", "Crnogorski (lateinische Schrift)", "en"),
    ("cs", "Czech", "Čeština", "en"), ("cy", "Welsh", "Cymraeg", "en"), ("da", "Danish", "Dansk", "en"),
    ("de", "German", "Deutsch", ""), ("el", "Greek", "Ελληνικά", "en"), ("en", "English", "English", ""),
    ("es", "Spanish", "Español", "en"), ("et", "Estonian", "Eesti", "en"), ("eu", "Basque", "Euskara", "es"),
    ("fi", "Finnish", "Suomi", "en"), ("fo", "Faroese", "Føroyskt", "da"), ("fr", "French", "Français", "en"),
    ("fy", "West Frisian", "Frysk", "nl"), ("ga", "Irish", "Gaeilge", "en"),
    ("gd", "Scottish Gaelic", "Gàidhlig", "en"), ("gl", "Galician", "Galego", "es"),
    ("hr", "Croatian", "Hrvatski", "en"), ("hu", "Hungarian", "Magyar", "en"),
    ("is", "Icelandic", "Íslenska", "en"), ("it", "Italian", "Italiano", "en"),
    ("lb", "Luxembourgish", "Lëtzebuergesch", "de"), ("lt", "Lithuanian", "Lietuvių", "en"),
    ("lv", "Latvian", "Latviešu", "en"), ("mk", "Macedonian", "Македонски", "en"),
    ("mt", "Maltese", "Malti", "en"), ("nb", "Norwegian Bokmål", "Norsk bokmål", "en"),
    ("nl", "Dutch", "Nederlands", "en"), ("pl", "Polish", "Polski", "en"), ("pt", "Portuguese", "Português", "en"),
    ("rm", "Romansh", "Rumantsch", "de"), ("ro", "Romanian", "Română", "en"), ("ru", "Russian", "Русский", "en"),
    ("sk", "Slovak", "Slovenčina", "en"), ("sl", "Slovenian", "Slovenščina", "en"),
    ("sq", "Albanian", "Shqip", "en"), ("sr", "Serbian", "Српски", "en"), ("sv", "Swedish", "Svenska", "en"),
    ("tr", "Turkish", "Türkçe", "en"), ("uk", "Ukrainian", "Українська", "en"),
]

SOURCE_DIRS = ("app", "ui", "help", "htmlviewer", "report", "platform/fmx", "einvoice", "learn", "pdf",
               "pascalscript")
CALL = re.compile(r'\bZpTr(?:Fmt)?\(\s*"')
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "'": "'", "0": "\0"}
FIXED_TIME = (2026, 1, 1, 0, 0, 0)


def read_literal(text, pos):
    """Reads adjacent C++ string literals from the opening quote at pos; returns the text."""
    out = []
    while pos < len(text) and text[pos] == '"':
        pos += 1
        while pos < len(text) and text[pos] != '"':
            c = text[pos]
            if c == "\\" and pos + 1 < len(text):
                out.append(ESCAPES.get(text[pos + 1], text[pos + 1]))
                pos += 2
            else:
                out.append(c)
                pos += 1
        pos += 1
        while pos < len(text) and text[pos] in " \t\r\n":
            pos += 1
    return "".join(out)


def literals(root):
    found = set()
    for d in SOURCE_DIRS:
        top = os.path.join(root, d)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    text = f.read()
                for m in CALL.finditer(text):
                    lit = read_literal(text, m.end() - 1)
                    if lit:
                        found.add(lit)
    return sorted(found)


def pack(code, name, native, fallback, messages):
    doc = {"schema": 1, "locale": code, "name": name, "nativeName": native, "fallback": fallback,
           "direction": "ltr", "messages": messages}
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def zip_bytes(files):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            z.writestr(zipfile.ZipInfo(name, FIXED_TIME), data)
    return buf.getvalue()


def png_bytes(width, height, rgb):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    row = b"\0" + bytes(rgb) * width
    raw = zlib.compress(row * height, 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def language_resources(root):
    lits = literals(root)
    res = []
    for code, name, native, fallback in LANGUAGES:
        if code == "de":
            messages = {t: t for t in lits}
        else:
            messages = {}
            path = os.path.join(root, "libs/resources/lang", code + ".json")
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    messages = json.load(f)["messages"]
        res.append(("LANG_" + code.upper(), pack(code, name, native, fallback, messages)))
    for code, _, _, _ in LANGUAGES:
        chat = {"schema": 1, "locale": code, "answers": []}
        res.append(("CHAT_" + code.upper(), json.dumps(chat, separators=(",", ":")).encode()))
    for code, name, native, _ in LANGUAGES:
        page = f'<!DOCTYPE html><html lang="{code}"><head><meta charset="utf-8"><title>zefPDF</title></head>' \
               f"<body><h1>zefPDF</h1><p>{native}</p></body></html>"
        res.append(("HELP_" + code.upper(), zip_bytes([("index.html", page.encode("utf-8"))])))
    return res


def legal_codes():
    rest = [c for c, _, _, _ in LANGUAGES if c not in ("de", "en")]
    return ["de", "en"] + rest


def resource_resources(root):
    res = [
        ("STYLE_HELL", b"object TStyleBook\n  StyleName = 'hell'\nend\n"),
        ("STYLE_DUNKEL", b"object TStyleBook\n  StyleName = 'dunkel'\nend\n"),
        ("LOGO_SVG", b'<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">'
                     b'<rect width="512" height="512" rx="96" fill="#1264A3"/>'
                     b'<path d="M128 144h256v48L200 368h184v48H128v-48l184-176H128z" fill="#FFFFFF"/></svg>\n'),
        ("LOGO_PNG", png_bytes(512, 512, (0x12, 0x64, 0xA3))),
        ("LERN_PARTEIEN", b'{"schema":1,"items":[]}'),
        ("LERN_FELDER", b'{"schema":1,"items":[]}'),
        ("LERN_SPALTEN", b'{"schema":1,"items":[]}'),
        ("LERN_KALIBRIERUNG", b'{"schema":1,"items":[]}'),
        ("NOTICES", "\ufeffzefPDF – Hinweise zu verwendeten Komponenten\n".encode("utf-8")),
        ("HELP_ASSETS", zip_bytes([("help.css", b"body{font-family:sans-serif}\n")])),
    ]
    for c in legal_codes():
        res.append(("LEGAL_AGB_" + c.upper(), "<p>Allgemeine Geschäftsbedingungen (Platzhalter des Inhabers)</p>\n"
                    .encode("utf-8")))
    for c in legal_codes():
        res.append(("LEGAL_LIZENZBEDINGUNGEN_" + c.upper(), "<p>Lizenzbedingungen (Platzhalter des Inhabers)</p>\n"
                    .encode("utf-8")))
    res.append(("LEGAL_INFO", b'{"agb":{"version":"1","datum":"2026-01-01"},'
                              b'"lizenzbedingungen":{"version":"1","datum":"2026-01-01"}}'))
    return res


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def generate(kind, root, out_dir):
    res = language_resources(root) if kind == "languages" else resource_resources(root)
    data_dir = os.path.join(out_dir, kind)
    os.makedirs(data_dir, exist_ok=True)
    index = "".join(name + "\n" for name, _ in res).encode("ascii")
    entries = res + [("ZPLIB_INDEX", index)]
    # The assembler does not report .incbin files as dependencies: a digest of the data makes
    # this file change whenever a resource does, so that it is assembled again.
    digest = hashlib.sha256(b"".join(hashlib.sha256(d).digest() for _, d in entries)).hexdigest()
    asm = [f"# resources {digest}", '\t.section .rodata.zplib,"a"']
    for i, (name, data) in enumerate(entries):
        path = os.path.join(data_dir, name.lower())
        write_if_changed(path, data)
        asm += ["\t.balign 8", f".Lr{i}:", f'\t.incbin "{path}"', f".Lr{i}_end:"]
    asm.append('\t.section .rodata.zplib_names,"a"')
    for i, (name, _) in enumerate(entries):
        asm.append(f'.Ln{i}:\t.asciz "{name.lower()}"')
    asm += ['\t.section .data.rel.ro.zplib,"aw"', "\t.balign 8", "\t.globl zplib_table", "\t.hidden zplib_table",
            "zplib_table:"]
    for i in range(len(entries)):
        asm.append(f"\t.quad .Ln{i}, .Lr{i}, .Lr{i}_end - .Lr{i}")
    asm += ["\t.globl zplib_table_count", "\t.hidden zplib_table_count", "\t.balign 8",
            "zplib_table_count:", f"\t.quad {len(entries)}", '\t.section .note.GNU-stack,"",@progbits', ""]
    write_if_changed(os.path.join(out_dir, kind + ".S"), "\n".join(asm).encode("utf-8"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kind", choices=["languages", "resources"])
    ap.add_argument("--source-root", required=True)
    ap.add_argument("--out-dir")
    ap.add_argument("--literals", action="store_true")
    a = ap.parse_args()
    if a.literals:
        sys.stdout.write(json.dumps(literals(a.source_root), ensure_ascii=False, indent=0))
        return 0
    generate(a.kind, a.source_root, a.out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
