#!/usr/bin/python3
"""Checks the content of the built resource libraries with independent tools, reading the
resources through the libraries' C interface as the program does.

  resource_content_check.py BUILD_DIR SOURCE_DIR help|chat|legal|notices|selftest

Prints "ok" or the problems found (exit code 1)."""
import ctypes
import html.parser
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

CHAT_FORMAT = "zefHelp/chat-pack/1"
SMALLTALK = ("name meinname internet uhrzeit datum danke tschuess boese entschuldigung lachen okay gruss "
             "anrede anleitung anschluss verweis mehr anders").split()
CODES = ("BE BG BR BS CA CNR CS CY DA DE EL EN ES ET EU FI FO FR FY GA GD GL HR HU IS IT LB LT LV MK MT NB NL "
         "PL PT RM RO RU SK SL SQ SR SV TR UK").split()
PLACEHOLDER = {"DE": "Dies ist ein Platzhalter des Inhabers und kein verbindlicher Text."}


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.zplib_read.argtypes = [ctypes.POINTER(ctypes.c_uint16), ctypes.POINTER(ctypes.c_uint8),
                                        ctypes.c_int64]
        self.lib.zplib_read.restype = ctypes.c_int64

    def read(self, name):
        u16 = (ctypes.c_uint16 * (len(name) + 1))(*[ord(c) for c in name], 0)
        size = self.lib.zplib_read(u16, None, 0)
        if size < 0:
            return None
        buf = (ctypes.c_uint8 * max(size, 1))()
        self.lib.zplib_read(u16, buf, size)
        return bytes(buf[:size])


class Problems(list):
    def check(self, cond, what):
        if not cond:
            self.append(what)
        return cond


def run(args, data=None):
    return subprocess.run(args, input=data, capture_output=True)


class BodyText(html.parser.HTMLParser):
    """The text inside body, as a reader sees it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside, self.parts = False, []

    def handle_starttag(self, tag, attrs):
        self.inside |= tag == "body"
        self.parts.append(" ")

    def handle_endtag(self, tag):
        self.inside &= tag != "body"
        self.parts.append(" ")

    def handle_data(self, data):
        if self.inside:
            self.parts.append(data)


def body_text(page):
    p = BodyText()
    p.feed(page)
    p.close()
    return " ".join("".join(p.parts).split())


def help_archive_problems(name, data, assets, tmp):
    """Problems of one help archive; assets is the set of picture names in HELP_ASSETS."""
    out = Problems()
    path = os.path.join(tmp, name + ".zip")
    with open(path, "wb") as f:
        f.write(data)
    r = run(["unzip", "-t", path])
    if not out.check(r.returncode == 0, f"{name}: unzip -t: {r.stdout.decode()[-200:]}"):
        return out
    z = zipfile.ZipFile(io.BytesIO(data))
    names = z.namelist()
    for entry in ("index.json", "suche.json"):
        if entry in names:
            r = run(["jq", "-e", "type == \"array\""], z.read(entry))
            out.check(r.returncode == 0, f"{name}/{entry}: jq: {r.stderr.decode().strip()}")
    out.check("index.json" in names, f"{name}: index.json missing")
    if out:
        return out
    index = json.loads(z.read("index.json"))
    pages = {n[:-5]: z.read(n).decode("utf-8") for n in names if n.lower().endswith(".html")}
    ids = [t.get("id") for t in index]
    out.check(len(ids) == len(set(ids)), f"{name}: repeated ids in index.json")
    for t in index:
        out.check(isinstance(t.get("titel"), str) and t["titel"], f"{name}: {t.get('id')} without titel")
        out.check(isinstance(t.get("reihenfolge"), int), f"{name}: {t.get('id')} without reihenfolge")
    out.check(set(ids) == set(pages), f"{name}: index ids {sorted(set(ids) ^ set(pages))} without page or entry")
    search = {s["id"]: s["text"] for s in json.loads(z.read("suche.json"))} if "suche.json" in names else {}
    out.check(set(search) == set(pages), f"{name}: suche.json does not cover exactly the pages")
    for pid, page in pages.items():
        where = f"{name}/{pid}.html"
        out.check(page.startswith("<!DOCTYPE html>") and page.rstrip().endswith("</html>"),
                  f"{where}: not a complete document")
        head = page.split("</head>")[0]
        out.check("<!--HILFE-CSS-->" in head, f"{where}: no <!--HILFE-CSS--> in the head")
        r = run(["xmllint", "--html", "--noout", "-"], page.encode("utf-8"))
        out.check(r.returncode == 0 and not r.stderr, f"{where}: xmllint: {r.stderr.decode().strip()[:300]}")
        for pic in re.findall(r'src="bild:([^"]*)"', page):
            out.check(pic in assets, f"{where}: picture {pic} not in HELP_ASSETS")
        out.check(not re.search(r'src="(?!bild:)', page), f"{where}: picture outside HELP_ASSETS")
        for link in re.findall(r'href="hilfe:([^"]*)"', page):
            out.check(link in pages, f"{where}: link to unknown topic {link}")
        out.check(search.get(pid) == body_text(page), f"{where}: search text differs from the page text")
    return out


# Where the program names help topics: dialog captions (F1), side panels (the help command without
# an argument), literal ZpShowHelp calls and help commands with a topic.
TOPIC_TABLES = (("app/services/zefPDFApp.Help.cpp", "kCaptionTopics"),
                ("app/window/zefPDFApp.Main.Dispatch.cpp", "kPanelTopics"))
TOPIC_CALLS = (re.compile(r'\bZpShowHelp\(\s*"([^"]+)"'), re.compile(r'"file\.help:([^"]+)"'))


def asked_topics(src):
    """(topics, problems): every help topic the sources ask for, with the file that asks."""
    topics, out = {"start": "--hilfe"}, Problems()
    for path, table in TOPIC_TABLES:
        with open(os.path.join(src, path), encoding="utf-8") as f:
            m = re.search(table + r"\[\]\s*=\s*\{(.*?)\};", f.read(), re.S)
        rows = re.findall(r'\{\s*"[^"]*"\s*,\s*"([^"]+)"\s*\}', m.group(1)) if m else []
        if out.check(rows, f"{path}: table {table} not found"):
            topics.update((t, path) for t in rows)
    for top in ("app", "ui", "help"):
        for dirpath, _, files in os.walk(os.path.join(src, top)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                        text = f.read()
                    for call in TOPIC_CALLS:
                        topics.update((t, name) for t in call.findall(text))
    return topics, out


def topic_problems(topics, pages):
    """Topics asked for that a pack (code to page ids) has no page for."""
    out = Problems()
    for code, ids in sorted(pages.items()):
        for t, where in sorted(topics.items()):
            out.check(t in ids, f"HELP_{code}: no page for topic {t} (asked for in {where})")
    return out


# The languages the help pages are written in; the other packs are empty and fall back to English.
HELP_CODES = ("DE", "EN", "FR", "PL", "ES")


def check_help(langs, res, src, tmp):
    out = Problems()
    assets_zip = res.read("HELP_ASSETS")
    if not out.check(assets_zip is not None, "HELP_ASSETS missing"):
        return out
    az = zipfile.ZipFile(io.BytesIO(assets_zip))
    out.check(az.testzip() is None, "HELP_ASSETS damaged")
    out.check(b"body" in az.read("hilfe.css"), "HELP_ASSETS/hilfe.css empty")
    assets = {n for n in az.namelist() if n.lower().endswith((".png", ".jpg", ".jpeg", ".svg"))}
    topics = {}
    for code in CODES:
        data = langs.read("HELP_" + code)
        if not out.check(data is not None, f"HELP_{code} missing"):
            continue
        out += help_archive_problems("HELP_" + code, data, assets, tmp)
        index = json.loads(zipfile.ZipFile(io.BytesIO(data)).read("index.json"))
        topics[code] = [t["id"] for t in index]
        if code not in HELP_CODES:
            out.check(index == [], f"HELP_{code}: index not empty")
    asked, problems = asked_topics(src)
    out += problems
    out += topic_problems(asked, {c: set(topics[c]) for c in HELP_CODES if c in topics})
    out.check(len(topics.get("DE", [])) >= 8, "the German help has fewer than eight topics")
    for code in HELP_CODES:
        out.check(topics.get(code) == topics.get("DE"), f"HELP_{code}: topics differ from the German help's")
    # The shortcut page shows every preset key of the program's table.
    z = zipfile.ZipFile(io.BytesIO(langs.read("HELP_DE")))
    page = z.read("tastenkuerzel.html").decode("utf-8")
    with open(os.path.join(src, "libs/resources/help/tasten.tsv"), encoding="utf-8") as f:
        rows = [ln.rstrip("\n").split("\t") for ln in f if ln.startswith("befehl\t")]
    out.check(len(rows) == 60, "the shortcut table has not 60 commands")
    for _, _, name, _, key, _, _ in rows:
        out.check(f"<td>{name}</td><td>{key or 'keine'}</td>" in page, f"shortcut page lacks {name} {key}")
    return out


def unanswered_topics(pack, help_ids):
    """Topics that neither example questions of their sections nor a knowledge entry lead to."""
    answered = {t.split("#")[0] for t, q in pack.get("fragen", {}).items() if q}
    answered |= {w.get("hilfe") for w in pack.get("wissen", []) if w.get("fragen")}
    return sorted(set(help_ids) - answered)


def check_chat(langs, res, src, tmp):
    out = Problems()
    for code in CODES:
        data = langs.read("CHAT_" + code)
        try:
            pack = json.loads(data.decode("utf-8"))
        except (AttributeError, ValueError) as e:
            out.append(f"CHAT_{code}: {e}")
            continue
        out.check(pack.get("format") == CHAT_FORMAT, f"CHAT_{code}: format tag")
        words = pack.get("sprachwoerter")
        out.check(words is None or (isinstance(words, str) and words.split()), f"CHAT_{code}: sprachwoerter empty")
        if code not in ("DE", "EN"):
            # Another language may bring the words that tell and read its questions (example questions
            # and compound rewrites among them), not answers of its own.
            vocabulary = {"format", "sprachwoerter", "stoppwoerter", "grundwortschatz", "synonyme", "fachbegriffe",
                          "fragen", "wissensfragen"}
            out.check(set(pack) <= vocabulary, f"CHAT_{code}: more than the vocabulary {sorted(set(pack) - vocabulary)}")
            out.check(all(isinstance(g, str) and len(g.split()) >= 2 for g in pack.get("synonyme", [])),
                      f"CHAT_{code}: a synonym group of fewer than two words")
            continue
        out.check(isinstance(words, str), f"CHAT_{code}: no sprachwoerter")
        index = json.loads(zipfile.ZipFile(io.BytesIO(langs.read("HELP_" + code))).read("index.json"))
        help_ids = {t["id"] for t in index}
        for i, w in enumerate(pack.get("wissen", [])):
            out.check(w.get("titel") and w.get("antwort"), f"CHAT_{code}: wissen {i} without titel or antwort")
            out.check(w.get("hilfe") in help_ids, f"CHAT_{code}: wissen {i} points at unknown topic {w.get('hilfe')}")
            out.check(w.get("fragen"), f"CHAT_{code}: wissen {i} without questions")
        out.check(len(pack.get("wissen", [])) >= 3, f"CHAT_{code}: fewer than three knowledge entries")
        for topic in pack.get("fragen", {}):
            out.check(topic.split("#")[0] in help_ids, f"CHAT_{code}: questions for unknown topic {topic}")
        for w in pack.get("wissen", []):
            for link in re.findall(r'href="hilfe:([^"]*)"', w.get("antwort", "")):
                out.check(link in help_ids, f"CHAT_{code}: {w.get('titel')} links to unknown topic {link}")
        out += [f"CHAT_{code}: no question leads to topic {t}" for t in unanswered_topics(pack, help_ids)]
        talk = pack.get("smalltalk", {})
        out.check(sorted(talk) == sorted(SMALLTALK), f"CHAT_{code}: smalltalk names {sorted(set(talk) ^ set(SMALLTALK))}")
        patterns = list(talk.items()) + [("wissensfragen", pack.get("wissensfragen", ""))]
        patterns += [(f"fachbegriffe {a}", a) for a, _ in pack.get("fachbegriffe", [])]
        for where, p in patterns:
            try:
                re.compile(p)
            except re.error as e:
                out.append(f"CHAT_{code}: {where}: {e}")
        ids = [e.get("id") for e in pack.get("plaudern", [])]
        out.check(ids and len(ids) == len(set(ids)), f"CHAT_{code}: plaudern ids missing or repeated")
        for e in pack.get("plaudern", []):
            out.check(e.get("fragen") and e.get("antworten"), f"CHAT_{code}: plaudern {e.get('id')} incomplete")
            for ref in [e.get("nach")] + e.get("weiter", []):
                out.check(not ref or ref in ids, f"CHAT_{code}: plaudern {e.get('id')} refers to unknown {ref}")
        for key in ("synonyme", "stoppwoerter", "grundwortschatz"):
            out.check(pack.get(key), f"CHAT_{code}: {key} empty")
    return out


def first_paragraph(fragment):
    m = re.search(r"<p>(.*?)</p>", fragment, re.S)
    return m.group(1) if m else ""


def check_legal(langs, res, src, tmp):
    out = Problems()
    with open(os.path.join(src, "libs/resources/legal/platzhalter.json"), encoding="utf-8") as f:
        lines = json.load(f)["sprachen"]
    count = 0
    for doc in ("AGB", "LIZENZBEDINGUNGEN"):
        for code in CODES:
            data = res.read(f"LEGAL_{doc}_{code}")
            if not out.check(data, f"LEGAL_{doc}_{code} missing or empty"):
                continue
            count += 1
            text = data.decode("utf-8")
            out.check(text.startswith("<h1>") and "</h1>" in text, f"LEGAL_{doc}_{code}: no leading h1")
            out.check("<html" not in text and "<body" not in text, f"LEGAL_{doc}_{code}: not a fragment")
            sentence = PLACEHOLDER.get(code, lines.get(code.lower(), lines["en"])[2])
            out.check(first_paragraph(text) == sentence, f"LEGAL_{doc}_{code}: placeholder sentence missing")
            r = run(["xmllint", "--html", "--noout", "-"],
                    ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + text
                     + "</body></html>").encode("utf-8"))
            out.check(r.returncode == 0 and not r.stderr, f"LEGAL_{doc}_{code}: xmllint: {r.stderr.decode()[:200]}")
    out.check(count == 90, f"{count} legal fragments instead of 90")
    info = res.read("LEGAL_INFO")
    r = run(["jq", "-e", "type == \"object\""], info or b"")
    out.check(r.returncode == 0, "LEGAL_INFO is no JSON object")
    return out


# The checked build links the sanitizer runtimes; no shipped program carries them.
SANITIZER_RUNTIMES = re.compile(r"^lib(?:asan|ubsan|lsan|tsan|hwasan)\.so")


def linked_libraries(build):
    files = [os.path.join(build, n) for n in ("zefPDF", "libzefPDFWindow.so", "libzefLearn.so",
                                              "libzefPDFLanguages.so", "libzefPDFResources.so")]
    needed = set()
    for f in files:
        r = run(["readelf", "-d", f])
        if r.returncode != 0:
            raise SystemExit(f"readelf {f}: {r.stderr.decode()}")
        needed |= set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", r.stdout.decode()))
    return {n for n in needed if not SANITIZER_RUNTIMES.match(n)}


def notice_problems(needed, rows, notices):
    """Problems of a notices text for the linked library names; rows are (library, package, name)."""
    out = Problems()
    out.check(notices.startswith(b"\xef\xbb\xbf"), "NOTICES does not start with the BOM")
    text = notices.decode("utf-8", "replace")
    for lib in sorted(needed):
        row = next((r for r in rows if lib == r[0] or lib.startswith(r[0] + ".")), None)
        if out.check(row, f"{lib} is linked but has no notice (add it to libs/resources/notices/bibliotheken.tsv)"):
            out.check(f"\n{row[2]} (Debian: " in text and row[1] in text, f"NOTICES does not name {row[2]} ({lib})")
    out.check("Fluent UI System Icons" in text and "MIT License" in text, "NOTICES lacks the icon licence")
    return out


def read_rows(src):
    with open(os.path.join(src, "libs/resources/notices/bibliotheken.tsv"), encoding="utf-8") as f:
        return [tuple(ln.rstrip("\n").split("\t")) for ln in f if ln.strip() and not ln.startswith("#")]


def check_notices(langs, res, src, tmp, build):
    return notice_problems(linked_libraries(build), read_rows(src), res.read("NOTICES") or b"")


def selftest(langs, res, src, tmp, build):
    """The checks themselves catch the faults they are there for."""
    out = Problems()
    assets = {"a.svg"}
    page = ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>T</title><!--HILFE-CSS--></head>'
            '<body><h1>T</h1><p>Text &amp; <b>mehr</b></p><img src="bild:{pic}" alt="x"></body></html>\n')

    def archive(pic="a.svg", search="T Text & mehr", ids=("s",), pages=("s",), broken=False):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr("index.json", json.dumps([{"id": i, "titel": i, "reihenfolge": 1} for i in ids]))
            z.writestr("suche.json", json.dumps([{"id": p, "text": search} for p in pages]))
            for p in pages:
                z.writestr(p + ".html", page.format(pic=pic).replace("</b>", "" if broken else "</b>"))
        return buf.getvalue()

    out.check(not help_archive_problems("gut", archive(), assets, tmp), "a sound pack is refused")
    for what, data in [("missing picture", archive(pic="b.png")), ("stale search text", archive(search="T Text")),
                       ("page without entry", archive(ids=(), pages=("s",))),
                       ("damaged archive", archive()[:-30]), ("unclosed tag", archive(broken=True))]:
        out.check(help_archive_problems("fehler", data, assets, tmp), f"{what} is not found")
    with tempfile.TemporaryDirectory() as fake:
        for path, table in TOPIC_TABLES:
            os.makedirs(os.path.join(fake, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(fake, path), "w", encoding="utf-8") as f:
                f.write(f'constexpr T {table}[] = {{\n    {{"Stempel", "stempel"}},\n}};\n'
                        'void F() { ZpShowHelp("drucken"); Run("file.help:seiten"); }\n')
        asked, problems = asked_topics(fake)
        out.check(not problems and sorted(asked) == ["drucken", "seiten", "start", "stempel"],
                  f"the sources' topics are not found: {sorted(asked)} {problems}")
        out.check(topic_problems(asked, {"DE": {"start", "stempel", "seiten"}}), "a topic without page is not found")
        out.check(not topic_problems(asked, {"DE": set(asked)}), "a complete pack is refused")
        os.remove(os.path.join(fake, TOPIC_TABLES[0][0]))
        with open(os.path.join(fake, TOPIC_TABLES[0][0]), "w", encoding="utf-8") as f:
            f.write("// the table moved away\n")
        out.check(asked_topics(fake)[1], "a caption table that is no longer found is not reported")
    pack = {"fragen": {"seiten#drehen": ["Wie drehe ich Seiten?"], "leer": []},
            "wissen": [{"hilfe": "pdfa", "fragen": ["Was ist PDF/A?"]}, {"hilfe": "ocr", "fragen": []}]}
    out.check(unanswered_topics(pack, {"seiten", "pdfa", "leer", "ocr"}) == ["leer", "ocr"],
              "topics without questions are not found")
    rows = [("libz.so", "zlib1g", "zlib")]
    good = "\ufeffx\nzlib (Debian: zlib1g)\nFluent UI System Icons\nMIT License\n".encode("utf-8")
    out.check(not notice_problems({"libz.so.1"}, rows, good), "sound notices are refused")
    out.check(notice_problems({"libz.so.1", "libfoo.so.3"}, rows, good), "a library without notice is not found")
    out.check(notice_problems({"libz.so.1"}, rows, good[3:]), "a missing BOM is not found")
    return out


def main():
    build, src, what = sys.argv[1], sys.argv[2], sys.argv[3]
    langs = Library(os.path.join(build, "libzefPDFLanguages.so"))
    res = Library(os.path.join(build, "libzefPDFResources.so"))
    with tempfile.TemporaryDirectory() as tmp:
        if what in ("notices", "selftest"):
            problems = {"notices": check_notices, "selftest": selftest}[what](langs, res, src, tmp, build)
        else:
            problems = {"help": check_help, "chat": check_chat, "legal": check_legal}[what](langs, res, src, tmp)
    if problems:
        print("\n".join(problems))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
