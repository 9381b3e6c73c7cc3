#!/usr/bin/python3
"""Matches selectors with cssselect (python3-cssselect over html5lib's lxml tree) for comparing
with our selector matching.
  cssselect_match.py IN OUT
IN: blocks separated by U+0001, each the body's HTML on its first line and one selector a line.
OUT: per block the tags of the elements inside body in document order, then per selector
"ERR" (cssselect refuses it) or its specificity a*10000+b*100+c and the indexes it matches."""
import sys

import cssselect
import html5lib
from lxml import etree
from lxml.cssselect import CSSSelector


def main():
    blocks = open(sys.argv[1], encoding="utf-8").read().split("\x01")
    out = []
    for block in blocks:
        lines = block.split("\n")
        doc = html5lib.parse("<!DOCTYPE html><html><head></head><body>" + lines[0] + "</body></html>",
                             treebuilder="lxml", namespaceHTMLElements=False)
        html = doc.getroot()
        body = html.find("body")
        # Our ancestor walks go up to the html element and the document node above it: an
        # element stands in for that node, and the search starts there, so cssselect sees the
        # same ancestors.
        top = etree.Element("x-document")
        top.append(html)
        elements = [e for e in body.iter() if e is not body and isinstance(e.tag, str)]
        index = {id(e): i for i, e in enumerate(elements)}
        res = [" ".join(e.tag for e in elements)]
        for sel in lines[1:]:
            try:
                found = CSSSelector(sel, translator="html")(top)
                a, b, c = cssselect.parse(sel)[0].specificity()
            except Exception:
                res.append("ERR")
                continue
            hits = sorted(index[id(e)] for e in found if id(e) in index)
            res.append(" ".join([str(a * 10000 + b * 100 + c)] + [str(h) for h in hits]))
        out.append("\n".join(res))
    open(sys.argv[2], "w", encoding="utf-8").write("\x01".join(out))


main()
