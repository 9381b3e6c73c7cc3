#!/usr/bin/python3
"""Prints html5lib's tree of each document in the html5lib test format, shaped for comparing with
our parser: html, head and body give way to their children, neighbouring text merges,
white-space-only text goes, attributes sorted by name.
  html5lib_tree.py [--transparent TAG]... IN OUT   (documents and trees separated by U+0001, UTF-8)
A transparent tag gives way to its children too (a tbody that HTML5 implies in a table)."""
import sys

import html5lib


TRANSPARENT = ["html", "head", "body"]


def items(node, out):
    for c in node.childNodes:
        if c.nodeType == c.ELEMENT_NODE and c.tagName in TRANSPARENT:
            items(c, out)
        elif c.nodeType == c.TEXT_NODE:
            if c.data.strip("".join(chr(i) for i in range(33))):
                out.append(("t", c.data))
        elif c.nodeType == c.COMMENT_NODE:
            out.append(("c", c.data))
        elif c.nodeType == c.ELEMENT_NODE:
            out.append(("e", c))


def dump(node, depth, lines):
    kids = []
    items(node, kids)
    pad = "| " + "  " * depth
    i = 0
    while i < len(kids):
        kind, v = kids[i]
        if kind == "t":
            text = v
            while i + 1 < len(kids) and kids[i + 1][0] == "t":
                i += 1
                text += kids[i][1]
            lines.append(f'{pad}"{text}"')
        elif kind == "c":
            lines.append(f"{pad}<!-- {v} -->")
        else:
            lines.append(f"{pad}<{v.tagName}>")
            for name in sorted(v.attributes.keys()):
                lines.append(f'{pad}  {name}="{v.attributes[name].value}"')
            dump(v, depth + 1, lines)
        i += 1


def main(src, dst):
    docs = open(src, encoding="utf-8", newline="").read().split("\x01")
    out = []
    for d in docs:
        tree = html5lib.parse(d, treebuilder="dom", namespaceHTMLElements=False)
        tree.normalize()  # html5lib keeps runs of spaces apart from the other characters
        lines = []
        dump(tree, 0, lines)
        out.append("".join(l + "\n" for l in lines))
    open(dst, "w", encoding="utf-8", newline="").write("\x01".join(out))


if __name__ == "__main__":
    args = sys.argv[1:]
    while args and args[0] == "--transparent":
        TRANSPARENT.append(args[1])
        args = args[2:]
    main(args[0], args[1])
