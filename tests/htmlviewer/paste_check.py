#!/usr/bin/python3
"""Reads documents as a browser would (html5lib building an lxml tree) and reports, per document,
what a pasted fragment must never leave behind: event attributes, elements that run script or
load active content, link and image targets outside the accepted schemes, attributes that load or
submit, and styles that load or run something.
  paste_check.py IN OUT   (documents separated by U+0001, UTF-8; one line per document in OUT)"""
import re
import sys
import warnings

import html5lib

REMOVED = {"applet", "base", "button", "embed", "frame", "frameset", "iframe", "input", "link", "meta",
           "noscript", "object", "script", "select", "style", "template", "textarea", "title",
           "animate", "set", "animatemotion", "animatetransform"}
LOADING = {"action", "background", "formaction", "formmethod", "poster", "srcdoc", "srcset", "xlink:href"}
LINK_SCHEMES = {"http", "https", "mailto", "tel", "ftp", "sms"}
IMAGE_SCHEMES = {"http", "https", "cid"}
IMAGE_DATA = ("data:image/png;base64,", "data:image/jpeg;base64,", "data:image/jpg;base64,",
              "data:image/gif;base64,", "data:image/bmp;base64,", "data:image/webp;base64,",
              "data:image/x-icon;base64,", "data:image/vnd.microsoft.icon;base64,")


def scheme(url):
    # The URL standard: C0 controls and spaces off both ends, tabs and line breaks anywhere.
    url = url.strip("".join(chr(i) for i in range(33)))
    url = re.sub("[\t\n\r]", "", url)
    m = re.match(r"([A-Za-z][A-Za-z0-9+.\-]*):", url)
    return (m.group(1).lower() if m else ""), url.lower()


def css_words(style):
    style = re.sub(r"/\*.*?(\*/|$)", "", style, flags=re.S)
    style = re.sub(r"\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?", lambda m: chr(int(m.group(1), 16)) if 0 < int(m.group(1), 16) < 0x110000 else "", style)
    style = re.sub(r"\\(.)", r"\1", style)
    style = re.sub(r"\s", "", style).lower()
    return [w for w in ("url(", "expression", "javascript:", "vbscript:", "behavior:", "-moz-binding", "image-set(")
            if w in style]


def local(name):
    return name.rsplit("}", 1)[-1].lower()


def check(doc):
    faults = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        tree = html5lib.parse(doc, treebuilder="lxml", namespaceHTMLElements=False)
    for e in tree.getroot().iter():
        if not isinstance(e.tag, str):
            continue
        tag = local(e.tag)
        if tag in REMOVED:
            faults.append("element " + tag)
        for name, value in e.attrib.items():
            n = local(name)
            if name.endswith("}href") and "xlink" in name:
                n = "xlink:href"
            if n.startswith("on"):
                faults.append("attribute " + n)
            elif n in LOADING:
                faults.append("attribute " + n)
            elif n == "href":
                s, _ = scheme(value)
                if s and s not in LINK_SCHEMES:
                    faults.append("href " + value)
            elif n == "src":
                s, url = scheme(value)
                if s and s not in IMAGE_SCHEMES and not (s == "data" and url.startswith(IMAGE_DATA)):
                    faults.append("src " + value)
            elif n == "style" and css_words(value):
                faults.append("style " + value)
    return "; ".join(faults) if faults else "ok"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        docs = f.read().split("\x01")
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        for d in docs:
            out.write(check(d).replace("\n", " ") + "\n")


main()
