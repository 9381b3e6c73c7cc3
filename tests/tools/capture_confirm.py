#!/usr/bin/python3
"""Capture before and after one confirmation per layout, on invoices-gen or invoices-visual.

  capture_confirm.py TOOL DATA_DIR [--jobs=N] [--show]

TOOL is build/zefpdf_capture_confirm. The files of DATA_DIR/files are grouped by layout (the
generator of invoices-gen, form, line layout and language of invoices-visual); per group the first
file is confirmed with its expected values in a fresh configuration folder, and every other file is
counted right / wrong / missing per field before and after (the rules of the sets' measure.py).
"""
import json, os, re, subprocess, sys, tempfile
from collections import OrderedDict
from concurrent.futures import ThreadPoolExecutor

FIELDS = ["number", "issueDate", "documentType", "currency", "netTotal", "taxTotal", "grossTotal", "payable",
          "sellerName", "buyerName", "lineCount"]
SHOW = "--show" in sys.argv  # wrong values after the confirmation, on stderr
MONEY = {"netTotal", "taxTotal", "grossTotal", "payable"}
NAMES = {"sellerName", "buyerName"}


def norm_name(s):
    return re.sub(r"\s+", " ", str(s)).strip().casefold()


def judge(field, want, draft):
    if draft is None:
        return "missing"
    if field == "lineCount":
        got = len(draft.get("lines") or [])
        return "missing" if got == 0 else ("right" if got == want else "wrong")
    val = ((draft.get("fields") or {}).get(field) or {}).get("value")
    if val is None or str(val).strip() == "":
        return "missing"
    if field in MONEY:
        try:
            ok = abs(float(val) - float(want)) <= 0.005
        except ValueError:
            ok = False
    elif field in NAMES:
        ok = norm_name(val) == norm_name(want)
    elif field == "currency":
        ok = str(val).strip().upper() == str(want).upper()
    else:
        ok = re.sub(r"\s+", " ", str(val)).strip() == str(want)
    return "right" if ok else "wrong"


def expected_of(path):
    with open(path, encoding="utf-8") as f:
        d = json.load(f)
    if "expected" in d:  # invoices-visual
        e = dict(d["expected"])
        for k in d.get("notPrinted") or []:
            e.pop(k, None)
        group = "%s-%s-%s" % (d.get("form"), d.get("layout"), d.get("language"))
        return group, e
    return re.sub(r"-\d+$", "", os.path.basename(path)[:-5]), d


def run_group(tool, group, files, tmp):
    conf, out = os.path.join(tmp, group, "config"), os.path.join(tmp, group, "out")
    os.makedirs(conf)
    os.makedirs(out)
    first_pdf, first_exp = files[0]
    values = os.path.join(tmp, group, "first.json")
    with open(values, "w", encoding="utf-8") as f:
        json.dump({k: v for k, v in first_exp.items() if k != "lineCount"}, f)
    subprocess.run([tool, conf, out, first_pdf, values] + [p for p, _ in files[1:]], stdout=subprocess.DEVNULL,
                   timeout=1200)
    counts = {w: {k: [0, 0, 0] for k in FIELDS} for w in ("before", "after")}
    for pdf, exp in files[1:]:
        for when in ("before", "after"):
            try:
                with open(os.path.join(out, os.path.basename(pdf)[:-4] + "." + when + ".json"), encoding="utf-8") as f:
                    draft = json.load(f)
            except (OSError, ValueError):
                draft = None
            for k in FIELDS:
                if k in exp:
                    verdict = judge(k, exp[k], draft)
                    counts[when][k][["right", "wrong", "missing"].index(verdict)] += 1
                    if SHOW and when == "after" and verdict == "wrong":
                        got = ((draft.get("fields") or {}).get(k) or {}) if k != "lineCount" else {}
                        print("%s %s: want %r, got %r (%s)" % (os.path.basename(pdf), k, exp[k], got.get("value"),
                                                               got.get("rule")), file=sys.stderr)
    return group, counts


def pct(c):
    n = sum(c)
    return "%d/%d/%d %.0f %%" % (c[0], c[1], c[2], 100.0 * c[0] / n if n else 0)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    jobs = next((int(a[7:]) for a in sys.argv[1:] if a.startswith("--jobs=")), 4)
    tool, data = args[0], args[1]
    groups = OrderedDict()
    folder = os.path.join(data, "files")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json") and os.path.exists(os.path.join(folder, name[:-5] + ".pdf")):
            group, exp = expected_of(os.path.join(folder, name))
            groups.setdefault(group, []).append((os.path.join(folder, name[:-5] + ".pdf"), exp))
    with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda g: run_group(tool, g[0], g[1], tmp), groups.items()))
    total = {w: {k: [0, 0, 0] for k in FIELDS} for w in ("before", "after")}
    print("| layout | before (right/wrong/missing) | after |")
    print("| --- | ---: | ---: |")
    for group, counts in results:
        row = []
        for w in ("before", "after"):
            s = [0, 0, 0]
            for k in FIELDS:
                s = [a + b for a, b in zip(s, counts[w][k])]
                total[w][k] = [a + b for a, b in zip(total[w][k], counts[w][k])]
            row.append(pct(s))
        print("| %s | %s | %s |" % (group, row[0], row[1]))
    print("\n| field | before | after |")
    print("| --- | ---: | ---: |")
    alls = {"before": [0, 0, 0], "after": [0, 0, 0]}
    for k in FIELDS:
        for w in alls:
            alls[w] = [a + b for a, b in zip(alls[w], total[w][k])]
        print("| %s | %s | %s |" % (k, pct(total["before"][k]), pct(total["after"][k])))
    print("| all | %s | %s |" % (pct(alls["before"]), pct(alls["after"])))


if __name__ == "__main__":
    main()
