#!/usr/bin/python3
"""Writes the resources of one resource library into the build folder: every resource as a
file, the index "ZPLIB_INDEX" and an assembler file that embeds them with .incbin.

  gen_resources.py --kind languages|resources --source-root DIR --out-dir DIR
  gen_resources.py --literals --source-root DIR    (prints the German texts of ZpTr/ZpTrFmt/ZpTrMark/ZpTrCount
                                                    and the same of RtlTr)

The German language pack is made from the ZpTr/ZpTrFmt and RtlTr/RtlTrFmt literals of the sources; the other
packs take their messages from libs/resources/lang/<code>.json where one exists. Help, chat and
legal texts come from libs/resources/help, chat and legal; the notices from the Debian copyright
files of the libraries in libs/resources/notices/bibliotheken.tsv. Archives carry fixed time
stamps, so two runs give the same bytes.
"""
import argparse
import html
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import zipfile

# code, English name, native name, fallback (index order)
LANGUAGES = [
    ("be", "Belarusian", "Беларуская", "en"), ("bg", "Bulgarian", "Български", "en"),
    ("br", "Breton", "Brezhoneg", "fr"), ("bs", "Bosnian", "Bosanski", "en"),
    ("ca", "Catalan", "Català", "es"), ("cnr", "Montenegrin", "Crnogorski (latinica)", "en"),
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

SOURCE_DIRS = ("app", "ui", "help", "htmlviewer", "report", "platform/fmx", "platform/rtl", "einvoice", "learn",
               "pdf", "pascalscript")
# ZpTr in the application, RtlTr below it (the run-time layer, the engines, the ribbon); the
# Mark forms name texts of tables and helpers that are translated where they are shown, the Count
# form texts with one word form a plural category ("%d Seite|%d Seiten").
CALL = re.compile(r'\b(?:Zp|Rtl)Tr(?:Fmt|Mark|Count)?\(\s*"')
COUNT_CALL = re.compile(r'\b(?:Zp|Rtl)TrCount\(\s*"')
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


def literals(root, call=CALL):
    found = set()
    for d in SOURCE_DIRS:
        top = os.path.join(root, d)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    text = f.read()
                for m in call.finditer(text):
                    lit = read_literal(text, m.end() - 1)
                    if lit:
                        found.add(lit)
    return sorted(found)


def plural_literals(root):
    """The texts of ZpTrCount/RtlTrCount: their forms are separated by "|"."""
    return literals(root, COUNT_CALL)


def pack(code, name, native, fallback, messages):
    doc = {"schema": 1, "locale": code, "name": name, "nativeName": native, "fallback": fallback,
           "direction": "ltr", "messages": messages}
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def zip_bytes(files):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return buf.getvalue()


CHAT_FORMAT = "zefHelp/chat-pack/1"
CONTENT = "libs/resources"
# English key words of the shortcut page.
KEY_WORDS_EN = {"Strg": "Ctrl", "Umschalt": "Shift", "Entf": "Del", "BildAuf": "PgUp", "BildAb": "PgDn",
                "Pos1": "Home", "Ende": "End"}
SHORTCUT_TEXT = {
    "de": {"titel": "Tastenkürzel", "spalten": ("Befehl", "Taste"),
           "einleitung": "Diese Tastenkürzel gelten im Programmfenster. Befehle ohne Taste lassen sich unter "
                         "„Tastenbelegung“ (Gruppe Datei) mit einer eigenen Taste belegen; dort lassen sich auch "
                         "die voreingestellten Tasten ändern.",
           "ohne": "keine",
           "alternativ": "Diese Tasten wirken immer zusätzlich:", "f1": "F1 öffnet den Hilfe-Chat, Umschalt+F1 "
           "dieses Handbuch. Esc beendet Vollbild und Lesemodus."},
    "en": {"titel": "Keyboard shortcuts", "spalten": ("Command", "Key"),
           "einleitung": "These shortcuts work in the program window. Commands without a key can be given one "
                         "under “Keyboard shortcuts” (group File), where the preset keys can be changed too.",
           "ohne": "none",
           "alternativ": "These keys always work as well:", "f1": "F1 opens the help chat, Shift+F1 this "
           "manual. Esc leaves full screen and reading mode."},
    "fr": {"titel": "Raccourcis clavier", "spalten": ("Commande", "Touche"),
           "einleitung": "Ces raccourcis valent dans la fenêtre du programme. Une commande sans touche peut en "
                         "recevoir une sous « Raccourcis clavier » (groupe Fichier), où les touches prédéfinies se "
                         "modifient aussi.",
           "ohne": "aucune",
           "alternativ": "Ces touches fonctionnent toujours en plus :", "f1": "F1 ouvre le chat d'aide, Maj+F1 ce "
           "manuel. Échap quitte le plein écran et le mode lecture."},
    "pl": {"titel": "Skróty klawiaturowe", "spalten": ("Polecenie", "Klawisz"),
           "einleitung": "Te skróty działają w oknie programu. Poleceniom bez klawisza można przypisać własny "
                         "w „Skróty klawiaturowe” (grupa Plik); tam można też zmienić klawisze domyślne.",
           "ohne": "brak",
           "alternativ": "Te klawisze działają zawsze dodatkowo:", "f1": "F1 otwiera czat pomocy, Shift+F1 ten "
           "podręcznik. Esc kończy pełny ekran i tryb czytania."},
    "es": {"titel": "Métodos abreviados de teclado", "spalten": ("Comando", "Tecla"),
           "einleitung": "Estos métodos abreviados funcionan en la ventana del programa. A un comando sin tecla se "
                         "le puede asignar una en “Métodos abreviados de teclado” (grupo Archivo), donde también "
                         "se pueden cambiar las teclas predefinidas.",
           "ohne": "ninguna",
           "alternativ": "Estas teclas funcionan siempre además:", "f1": "F1 abre el chat de ayuda, Mayús+F1 este "
           "manual. Esc sale de la pantalla completa y del modo de lectura."},
}


def content(root, *parts):
    return os.path.join(root, CONTENT, *parts)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def shortcut_table(root):
    commands, alternates = [], []
    with open(content(root, "help", "tasten.tsv"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.rstrip("\n").split("\t")
            if cols[0] == "befehl":
                commands.append(cols[1:])
            else:
                alternates.append(cols[1:])
    return commands, alternates


def pack_messages(root, lang):
    """The language pack's texts (German -> translation); empty for German and English."""
    path = content(root, "lang", lang + ".json")
    if lang in ("de", "en") or not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)["messages"]


def key_text(key, lang, messages=None):
    if lang == "de" or not key:
        return key
    words = messages or {}
    return "+".join(words.get(part, KEY_WORDS_EN.get(part, part)) for part in key.split("+"))


def shortcut_page(root, lang):
    t = SHORTCUT_TEXT[lang]
    commands, alternates = shortcut_table(root)
    messages = pack_messages(root, lang)
    # Other languages name commands and groups as their language pack does, else in English.
    local = lambda german, english: german if lang == "de" else messages.get(german, english)
    e = html.escape
    out = [f'<!DOCTYPE html>\n<html lang="{lang}">\n<head>\n<meta charset="utf-8">\n<title>{e(t["titel"])}</title>\n'
           f'<!--HILFE-CSS-->\n</head>\n<body>\n<h1>{e(t["titel"])}</h1>\n<p>{e(t["einleitung"])}</p>\n']
    groups = {}  # in table order
    for _, name, group, default, name_en, group_en in commands:
        rows = groups.setdefault(local(group, group_en), [])
        rows.append((local(name, name_en), key_text(default, lang, messages) or t["ohne"]))
    names = {c[0]: local(c[1], c[4]) for c in commands}
    for g, rows in groups.items():
        out.append(f"<h2>{e(g)}</h2>\n<table>\n<tr><th>{e(t['spalten'][0])}</th><th>{e(t['spalten'][1])}</th></tr>\n")
        out += [f"<tr><td>{e(n)}</td><td>{e(k)}</td></tr>\n" for n, k in rows]
        out.append("</table>\n")
    out.append(f"<p>{e(t['alternativ'])}</p>\n<ul>\n")
    out += [f"<li>{e(key_text(k, lang, messages))}: {e(names[c])}</li>\n" for c, k in alternates]
    out.append(f"</ul>\n<p>{e(t['f1'])}</p>\n</body>\n</html>\n")
    return "".join(out)


def page_text(page):
    """The text a reader sees: the body without tags, entities decoded, white space folded."""
    body = re.sub(r"(?s)^.*?<body[^>]*>", "", page)
    body = re.sub(r"(?s)</body>.*$", "", body)
    body = re.sub(r"(?s)<[^>]*>", " ", body)
    return " ".join(html.unescape(body).split())


def help_pack(root, code):
    folder = content(root, "help", code)
    if not os.path.isdir(folder):
        return zip_bytes([("index.json", b"[]")])
    with open(os.path.join(folder, "index.json"), encoding="utf-8") as f:
        index = json.load(f)
    pages = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                pages[name[:-5]] = f.read()
    pages["tastenkuerzel"] = shortcut_page(root, code)
    for topic in index:
        if topic["id"] not in pages:
            raise SystemExit(f"help {code}: topic {topic['id']} has no page")
    search = [{"id": t["id"], "text": page_text(pages[t["id"]])} for t in index]
    dump = lambda v: json.dumps(v, ensure_ascii=False, indent=1).encode("utf-8")
    files = [("index.json", dump(index)), ("suche.json", dump(search))]
    files += [(pid + ".html", pages[pid].encode("utf-8")) for pid in sorted(pages)]
    return zip_bytes(files)


def chat_pack(root, code):
    path = content(root, "chat", code + ".json")
    if not os.path.exists(path):
        return json.dumps({"format": CHAT_FORMAT}).encode("utf-8")
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    if doc.get("format") != CHAT_FORMAT:
        raise SystemExit(f"chat {code}: format must be {CHAT_FORMAT}")
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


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
        res.append(("CHAT_" + code.upper(), chat_pack(root, code)))
    for code, _, _, _ in LANGUAGES:
        res.append(("HELP_" + code.upper(), help_pack(root, code)))
    return res


def legal_codes():
    rest = [c for c, _, _, _ in LANGUAGES if c not in ("de", "en")]
    return ["de", "en"] + rest


def help_assets(root):
    folder = content(root, "help", "assets")
    return zip_bytes([(n, read_bytes(os.path.join(folder, n))) for n in sorted(os.listdir(folder))])


def notice_libraries(root):
    """(library, package, name) rows of the link set."""
    rows = []
    with open(content(root, "notices", "bibliotheken.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append(tuple(line.rstrip("\n").split("\t")))
    return rows


def notices(root, doc_root):
    # One section per distinct copyright text, in list order; packages sharing a text share it.
    sections = []
    for _, package, name in notice_libraries(root):
        path = os.path.join(doc_root, package, "copyright")
        if not os.path.exists(path):
            raise SystemExit(f"NOTICES: {path} fehlt (Paket {package} installieren)")
        text = read_bytes(path).decode("utf-8", "replace").replace("\r\n", "\n")
        for sec in sections:
            if sec[2] == text:
                if package not in sec[1]:
                    sec[1].append(package)
                break
        else:
            sections.append([name, [package], text])
    out = ["\ufeffzefPDF – Hinweise zu verwendeten Komponenten / Notices on components used\n\n",
           "zefPDF verwendet die folgenden Komponenten Dritter. Ihre Urheberrechts- und Lizenzhinweise "
           "stehen unverändert darunter.\n",
           "zefPDF uses the following third-party components. Their copyright and licence notices follow "
           "unchanged.\n\n"]
    out += [f"- {name} (Debian: {', '.join(pkgs)})\n" for name, pkgs, _ in sections]
    out.append("- Fluent UI System Icons (@fluentui/svg-icons)\n")
    out.append("- E-invoice XML schemas (OASIS UBL 2.5, UN/CEFACT CII D16B, Factur-X 1.09, ZUGFeRD 1.0)\n\n")
    bar = "=" * 78 + "\n"
    for name, pkgs, text in sections:
        out += [bar, f"{name} (Debian: {', '.join(pkgs)})\n", bar, text.rstrip("\n") + "\n\n"]
    out += [bar, "Fluent UI System Icons\n", bar,
            read_bytes(content(root, "notices", "fluentui-svg-icons.txt")).decode("utf-8").rstrip("\n") + "\n\n"]
    out += [bar, "E-invoice XML schemas\n", bar,
            read_bytes(content(root, "notices", "e-invoice-schemas.txt")).decode("utf-8")]
    return "".join(out).encode("utf-8")


def legal_fragments(root):
    """(resource name, HTML) of both documents in every language."""
    with open(content(root, "legal", "platzhalter.json"), encoding="utf-8") as f:
        lines = json.load(f)["sprachen"]
    out = []
    for doc, title_index in (("agb", 0), ("lizenzbedingungen", 1)):
        for c in legal_codes():
            path = content(root, "legal", f"{doc}_{c}.html")
            if os.path.exists(path):
                text = read_bytes(path)
            else:
                t = lines.get(c, lines["en"])
                text = f"<h1>{html.escape(t[title_index])}</h1>\n<p>{html.escape(t[2])}</p>\n".encode("utf-8")
            out.append((f"LEGAL_{doc.upper()}_{c.upper()}", text))
    return out


def logo_svg(root):
    """The logo's SVG text, taken from the branding unit that draws it in the program."""
    src = read_bytes(os.path.join(root, "app", "services", "zefPDFApp.Branding.cpp")).decode("utf-8")
    m = re.search(r'R"svg\((.*?)\)svg"', src, re.S)
    if not m:
        sys.exit("gen_resources: no logo SVG in app/services/zefPDFApp.Branding.cpp")
    return m.group(1).encode("utf-8")


def logo_png(svg):
    """The logo rasterised at 512 x 512 by rsvg-convert (librsvg2-bin)."""
    try:
        return subprocess.run(["rsvg-convert", "--width", "512", "--height", "512", "--format", "png"],
                              input=svg, capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"gen_resources: rsvg-convert could not draw the logo: {e}")


LEARN_SEEDS = (("LERN_PARTEIEN", "zefLearn/"), ("LERN_FELDER", "zefLearn/"), ("LERN_SPALTEN", "zefLearn/"),
               ("LERN_KALIBRIERUNG", "zefEInvoice-calibration/1"))


def learn_seeds(root):
    """The trained seeds of libs/resources/learn/ (scripts/gen/learn-seeds); a file that is missing
    or not of its format stops the build rather than shipping a learner that cannot start."""
    out = []
    for name, fmt in LEARN_SEEDS:
        path = content(root, "learn", name + ".json")
        try:
            data = read_bytes(path)
            doc = json.loads(data.decode("utf-8"))
        except (OSError, ValueError) as e:
            sys.exit(f"gen_resources: {path}: {e}")
        key = "schema" if name == "LERN_KALIBRIERUNG" else "format"
        if not isinstance(doc, dict) or not str(doc.get(key, "")).startswith(fmt):
            sys.exit(f"gen_resources: {path} is no {fmt} text")
        out.append((name, data))
    return out


def resource_resources(root, doc_root):
    with open(content(root, "legal", "info.json"), encoding="utf-8") as f:
        info = json.load(f)
    svg = logo_svg(root)
    res = [
        ("STYLE_HELL", b"object TStyleBook\n  StyleName = 'hell'\nend\n"),
        ("STYLE_DUNKEL", b"object TStyleBook\n  StyleName = 'dunkel'\nend\n"),
        ("LOGO_SVG", svg),
        ("LOGO_PNG", logo_png(svg)),
        *learn_seeds(root),
        ("NOTICES", notices(root, doc_root)),
        ("HELP_ASSETS", help_assets(root)),
    ]
    res += legal_fragments(root)
    res.append(("LEGAL_INFO", json.dumps(info, ensure_ascii=False, separators=(",", ":")).encode("utf-8")))
    return res


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def generate(kind, root, out_dir, doc_root):
    res = language_resources(root) if kind == "languages" else resource_resources(root, doc_root)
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
    ap.add_argument("--doc-root", default="/usr/share/doc", help="where the Debian copyright files are")
    a = ap.parse_args()
    if a.literals:
        sys.stdout.write(json.dumps(literals(a.source_root), ensure_ascii=False, indent=0))
        return 0
    generate(a.kind, a.source_root, a.out_dir, a.doc_root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
