#!/usr/bin/python3
"""Scores the validators on the veraPDF corpus in two halves by the parity of each file's test
number (the variants of one test stay in one half), per rule family (variant and clause folder).

  ZEF_CORPUS_DUMP=dump.tsv build/tests/zefpdf_tests_pdf --gtest_filter=PdfACorpus.VeraPdfAgreement
  tests/tools/verapdf_halves.py dump.tsv [BASELINE_DIR] [-v]

The dump gives per file the rules that count for it; the rules found are the dump's, or with
BASELINE_DIR those of earlier runs of zefpdf_pdfa_folder (one PDF_A-*.tsv per variant folder) and
zefpdf_pdfua_rules (ua.tsv over the PDF_UA-1 and PDF_UA-2 files) kept there. "rule": pass files
clean and fail files with a rule that counts, over the files whose rule is checked; "verdict":
pass files clean and fail files with any finding, over all files. -v lists every family, else
only those below 100 %.
"""
import collections
import os
import re
import sys

CORPUS = '/work/shared/data/verapdf-dev/'


def main():
    args = [a for a in sys.argv[1:] if a != '-v']
    verbose = '-v' in sys.argv
    dump = [l.rstrip('\n').split('\t') for l in open(args[0], encoding='utf-8') if l.strip()]
    base = None
    if len(args) > 1:
        base = {}
        for f in os.listdir(args[1]):
            path = os.path.join(args[1], f)
            if f.startswith('PDF_A') and f.endswith('.tsv'):
                for l in open(path, encoding='utf-8'):
                    c = l.rstrip('\n').split('\t')
                    base[c[0][len(CORPUS):]] = c[3] if c[2] == 'findings' else ''
            elif f == 'ua.tsv':
                for l in open(path, encoding='utf-8'):
                    c = l.rstrip('\n').split('\t')
                    base[c[0][len(CORPUS):]] = '' if c[1] == '-' else c[1]
    tally = collections.defaultdict(lambda: [0, 0, 0, 0])  # agree, files, verdict, judged
    for variant, path, kind, expected, found in dump:
        if base is not None:
            found = base.get(path, 'MISSING')
        rules = [r for r in found.split(',') if r]
        number = re.search(r'-t(\d+)-(pass|fail)-', os.path.basename(path))
        half = 'odd' if int(number.group(1)) % 2 else 'even'
        group = 'UA' if variant.startswith('PDF_UA') else 'A'
        family = variant + ' ' + path.split('/')[1].split(' ')[0]
        for key in ((group, half), (group, half, family)):
            t = tally[key]
            t[3] += 1
            if (kind == 'pass') == (not rules):
                t[2] += 1
            if expected == '-':
                continue
            t[1] += 1
            if (kind == 'pass' and not rules) or (kind == 'fail' and set(expected.split('|')) & set(rules)):
                t[0] += 1

    def pct(a, b):
        return 100.0 * a / b if b else 100.0

    for key in sorted(tally, key=lambda k: (k[0], len(k), k[2] if len(k) > 2 else '', k[1])):
        a, f, v, j = tally[key]
        line = f"rule {a}/{f} = {pct(a, f):.1f} %   verdict {v}/{j} = {pct(v, j):.1f} %"
        if len(key) == 2:
            print(f"{' '.join(key):10s} {line}")
        elif verbose or a != f or v != j:
            print(f"  {key[1]:4s} {key[2]:18s} {line}")


if __name__ == '__main__':
    main()
