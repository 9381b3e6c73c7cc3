#!/usr/bin/python3
"""Capture measured on a set laid out as ../shared/data/invoices-fresh.

Each pdf/NAME.pdf (already without its embedded XML) goes through "zefPDF --erfassen" into a
draft, which is mapped to the columns of expected.tsv and counted per field as right, wrong or
missing (the capture left it empty). Names compare after case folding and collapsing white space;
a name that contains the truth or is contained in it is counted apart ("part").

  invoices_fresh_measure.py ZEFPDF [--data=DIR] [--jobs=N] [--verbose] [--dump=FILE]

--dump writes the values read per file, so that two builds can be compared on the same files.
"""
import json, os, re, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor
from decimal import Decimal, InvalidOperation

# column of expected.tsv -> key of the draft
COLUMNS = [("BT1", "number"), ("BT2", "issueDate"), ("BT3", "documentType"), ("BT5", "currency"),
           ("BT109", "netTotal"), ("BT110", "taxTotal"), ("BT112", "grossTotal"), ("BT115", "payable"),
           ("BT27", "sellerName"), ("BT44", "buyerName"), ("lines", "lines")]
AMOUNTS = {"BT109", "BT110", "BT112", "BT115"}
NAMES = {"BT27", "BT44"}


def norm_name(s):
    return re.sub(r"\s+", " ", s or "").strip().casefold()


def dec(s):
    try:
        return Decimal(s.strip())
    except (InvalidOperation, AttributeError):
        return None


def verdict(col, truth, got):
    """'right', 'part' (names only), 'wrong' or 'missing'; None when the truth is empty."""
    if truth.strip() == "":
        return None
    if got.strip() == "":
        return "missing"
    if col in AMOUNTS:
        return "right" if dec(truth) is not None and dec(truth) == dec(got) else "wrong"
    if col in NAMES:
        t, g = norm_name(truth), norm_name(got)
        if t == g:
            return "right"
        return "part" if t in g or g in t else "wrong"
    return "right" if truth.strip() == got.strip() else "wrong"


def draft_values(draft):
    f = draft.get("fields", {})
    out = {}
    for col, key in COLUMNS:
        if key == "lines":
            lines = draft.get("lines")
            out[col] = str(len(lines)) if isinstance(lines, list) and lines else ""
            continue
        x = f.get(key)
        out[col] = (x.get("value", "") if isinstance(x, dict) else (x or "")) or ""
        out[col] = str(out[col])
    return out


def run_one(zef, pdf, tmp):
    name = os.path.splitext(os.path.basename(pdf))[0]
    out = os.path.join(tmp, name + ".json")
    subprocess.run([zef, "--erfassen", pdf, out, "--config=" + out + ".config"], capture_output=True,
                   timeout=300)
    try:
        with open(out, encoding="utf-8") as fh:
            return draft_values(json.load(fh))
    except (OSError, ValueError):
        return {col: "" for col, _ in COLUMNS}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "1") for a in sys.argv[1:] if a.startswith("--"))
    if not args:
        sys.exit(__doc__)
    zef = os.path.abspath(args[0])
    data = opts.get("data", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                         "../../../shared/data/invoices-fresh"))
    if not os.path.isdir(data):
        data = "/work/shared/data/invoices-fresh"
    with open(os.path.join(data, "expected.tsv"), encoding="utf-8") as fh:
        rows = [line.rstrip("\n").split("\t") for line in fh if line.strip()]
    head, rows = rows[0], rows[1:]
    truth = {r[0]: dict(zip(head, r)) for r in rows}
    names = sorted(truth)
    with tempfile.TemporaryDirectory() as tmp:
        with ThreadPoolExecutor(int(opts.get("jobs", "6"))) as ex:
            got = dict(zip(names, ex.map(lambda n: run_one(zef, os.path.join(data, "pdf", n + ".pdf"), tmp),
                                         names)))
    if "dump" in opts:
        with open(opts["dump"], "w", encoding="utf-8") as fh:
            json.dump(got, fh, indent=1, ensure_ascii=False, sort_keys=True)
    print(f"{len(names)} files")
    print(f"{'field':10} {'right':>5} {'part':>5} {'wrong':>5} {'miss':>5}  of")
    for col, key in COLUMNS:
        count = {"right": 0, "part": 0, "wrong": 0, "missing": 0}
        for n in names:
            v = verdict(col, truth[n].get(col, ""), got[n][col])
            if v:
                count[v] += 1
        total = sum(count.values())
        print(f"{col:10} {count['right']:5} {count['part']:5} {count['wrong']:5} {count['missing']:5}  {total}")
    if "verbose" in opts:
        for n in names:
            bad = [f"{col}: {truth[n].get(col, '')!r} got {got[n][col]!r} ({v})" for col, _ in COLUMNS
                   for v in [verdict(col, truth[n].get(col, ""), got[n][col])] if v not in (None, "right")]
            if bad:
                print(n + "\n   " + "\n   ".join(bad))


if __name__ == "__main__":
    main()
