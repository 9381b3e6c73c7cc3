#!/usr/bin/python3
# The html5lib tokenizer cases that open with a comment, one a line: the input, the comment's text
# and the characters after it, each as hex of UTF-8 ("." for empty; "*" for the rest when tokens
# other than characters follow). Cases of other start states, escaped inputs, carriage returns
# (the input stream rewrites them) and surrogates are left out.
import glob, json, os, sys

def hexed(s):
    return s.encode('utf-8').hex() if s else '.'

root = sys.argv[1]
for path in sorted(glob.glob(os.path.join(root, '*.test'))):
    with open(path, encoding='utf-8') as f:
        tests = json.load(f).get('tests', [])
    for t in tests:
        text = t['input']
        if not text.startswith('<!--') or 'initialStates' in t or t.get('doubleEscaped') or '\r' in text:
            continue
        if any(0xD800 <= ord(c) <= 0xDFFF for c in text):
            continue
        out = t['output']
        if not out or out[0][0] != 'Comment':
            continue
        rest = '*' if any(tok[0] != 'Character' for tok in out[1:]) else ''.join(tok[1] for tok in out[1:])
        print(hexed(text), hexed(out[0][1]), rest if rest == '*' else hexed(rest))
