#!/usr/bin/python3
"""Judges prepared documents with html5lib: for each pair of files (raw input, prepared output)
prints one line of JSON with both body texts (what preparation removes on purpose left out,
white space collapsed) and the parse errors html5lib reports for the output that the repair
claims to mend.
  prepare_html5lib_check.py IN1 OUT1 [IN2 OUT2 ...]"""
import json
import re
import sys

import html5lib

# Removed on purpose: scripts, styles, comments, noscript, heads, image maps, Office markup.
SKIP = {"script", "style", "noscript", "head", "title", "template", "xml", "map"}
OFFICE_PREFIXES = ("o:", "w:", "m:", "st1:")
CLAIMED = {
    "unexpected-end-tag", "adoption-agency-1.1", "adoption-agency-1.2", "adoption-agency-1.3",
    "adoption-agency-4.4", "unexpected-char-implies-table-voodoo", "unexpected-start-tag-implies-table-voodoo",
    "unexpected-end-tag-implies-table-voodoo", "end-tag-too-early", "unexpected-cell-end-tag",
    "unexpected-end-tag-in-table-body", "unexpected-end-tag-in-table-row",
}
QUESTION_RUN = re.compile(r"(?:\?[ \t\n\r\f\v]*){8,}")
# The markers of Office's conditional blocks, which html5lib reads as bogus comments or text.
OFFICE_MARKERS = re.compile(r"<!\[(?:if[^\]]*|endif)\]>")
SPACE = re.compile(r"[ \t\n\r\f\v]+")


def text_of(node, out):
    tag = node.tag if isinstance(node.tag, str) else ""
    skip = tag in SKIP or (tag.startswith(OFFICE_PREFIXES) and tag != "o:p")
    if not skip:
        if node.text:
            out.append(node.text)
        for child in node:
            text_of(child, out)
    if node.tail:
        out.append(node.tail)


def body_text(html):
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    root = parser.parse(html)
    parts = []
    for child in root:
        if child.tag == "body":
            text_of(child, parts)
    text = QUESTION_RUN.sub(" ", "".join(parts))
    return SPACE.sub(" ", text).strip(), parser.errors


def main():
    args = sys.argv[1:]
    for i in range(0, len(args), 2):
        with open(args[i], encoding="utf-8") as f:
            raw = f.read()
        with open(args[i + 1], encoding="utf-8") as f:
            prepared = f.read()
        raw_text, _ = body_text(OFFICE_MARKERS.sub("", raw))
        out_text, errors = body_text(prepared)
        claimed = sorted({e[1] for e in errors if e[1] in CLAIMED})
        print(json.dumps({"input": raw_text, "output": out_text, "errors": claimed}, ensure_ascii=False))


main()
