#!/usr/bin/python3
"""Prints the element tree of each XML file as lxml (libxml2) reads it, in the form that
zefEInvoice.Xml_test.cpp writes for our tree: one line per element in document order,
depth|{uri}local|line|attributes|text, the text of an element with child elements being
all its text pieces concatenated and trimmed of characters up to U+0020. libxml2 reports
the line where a start tag ends; expat gives the line where it begins, which is used."""
import sys
import xml.parsers.expat
from lxml import etree

BLANKS = ''.join(chr(i) for i in range(33))


def esc(s):
    return ''.join('\\x%02x' % ord(c) if ord(c) < 0x20 or c == '\\' else c for c in s)


def start_lines(path):
    lines = []
    p = xml.parsers.expat.ParserCreate()
    p.StartElementHandler = lambda name, attrs: lines.append(p.CurrentLineNumber)
    with open(path, 'rb') as f:
        p.ParseFile(f)
    return lines


def dump(el, depth, out, lines):
    q = etree.QName(el)
    attrs = ' '.join('{%s}%s=%s' % (etree.QName(k).namespace or '', etree.QName(k).localname, esc(v))
                     for k, v in el.attrib.items())
    children = [c for c in el if isinstance(c.tag, str)]
    text = (el.text or '') + ''.join(c.tail or '' for c in el)
    if children:
        text = text.strip(BLANKS)
    out.append('%d|{%s}%s|%d|%s|%s' % (depth, q.namespace or '', q.localname, lines.pop(0) if lines else el.sourceline, attrs, esc(text)))
    for c in children:
        dump(c, depth + 1, out, lines)


parser = etree.XMLParser(resolve_entities=False, huge_tree=True, remove_blank_text=False)
for path in sys.argv[1:]:
    out = ['== ' + path]
    dump(etree.parse(path, parser).getroot(), 0, out, start_lines(path))
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
