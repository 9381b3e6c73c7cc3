#!/usr/bin/python3
"""Capture measured on the hybrid invoices of ../shared/data/invoices-dev.

Each PDF loses its embedded XML, its associated files and its XMP; the stripped copy goes through
"zefPDF --erfassen" into a draft, which is compared with the embedded XML: number (BT-1), issue
date (BT-2), grand total (BT-112), seller and buyer names, net and VAT totals, line count.
The ZUGFeRD 2 / Factur-X files are split in two halves by the first hex digit of md5(file name).

  invoices_dev_measure.py ZEFPDF [--data=DIR] [--set=v2|v1|generated] [--half=a|b] [--verbose] [--jobs=N]
                         [--dump=FILE] [--variants=N] [--scans]

--dump writes the values read per file, so that two builds can be compared on the same files.
--set=generated measures the printed invoices of sender_layouts.py instead (number, issue date,
grand total, document type), per layout; --scans adds a scanned copy of each layout, read through
text recognition. Each report also counts the wrong values apart from the
empty ones: a value the recogniser is not sure of should stay empty rather than be wrong.
"""
import hashlib, json, os, re, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor

import pikepdf

FIELDS = ["number", "date", "total", "seller", "buyer", "net", "vat", "lines"]


def half_of(path):
    return "a" if int(hashlib.md5(os.path.basename(path).encode()).hexdigest()[0], 16) % 2 == 0 else "b"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def find_all(node, *names):
    """Descendants along a path of local names (each step any depth below the previous)."""
    out = [node]
    for n in names:
        nxt = []
        for o in out:
            nxt.extend(e for e in o.iter() if local(e.tag) == n and e is not o)
        out = nxt
    return out


def first_text(node, *names):
    for e in find_all(node, *names):
        if e.text and e.text.strip():
            return e.text.strip()
    return ""


def truth_of(xml):
    root = ET.fromstring(xml)
    doc = next((e for e in root if local(e.tag) in ("ExchangedDocument", "HeaderExchangedDocument")), root)
    t = {"number": first_text(doc, "ID")}
    d = first_text(doc, "IssueDateTime", "DateTimeString")
    t["date"] = d[:4] + "-" + d[4:6] + "-" + d[6:8] if re.fullmatch(r"\d{8}", d) else d
    summ = find_all(root, "SpecifiedTradeSettlementMonetarySummation") or \
        find_all(root, "SpecifiedTradeSettlementHeaderMonetarySummation")
    s = summ[0] if summ else root
    def amount(*names):
        for n in names:
            for e in find_all(s, n):
                if e.text and e.text.strip():
                    return e.text.strip()
        return ""
    t["total"] = amount("GrandTotalAmount")
    t["net"] = amount("TaxBasisTotalAmount")
    t["vat"] = amount("TaxTotalAmount")
    t["seller"] = first_text(root, "SellerTradeParty", "Name")
    t["buyer"] = first_text(root, "BuyerTradeParty", "Name")
    t["lines"] = str(len(find_all(root, "IncludedSupplyChainTradeLineItem")))
    return t


def strip_pdf(src, dst):
    """The embedded XML and XMP removed; returns the XML bytes."""
    pdf = pikepdf.open(src)
    xml = None
    for name in list(pdf.attachments.keys()):
        try:
            if name.lower().endswith(".xml"):
                xml = pdf.attachments[name].get_file().read_bytes()
        except (KeyError, ValueError):
            pass
    if xml is None:
        # Names that the attachment map cannot look up: the streams of the associated files.
        for spec in pdf.Root.get("/AF", []):
            ef = spec.get("/EF")
            if ef is not None and str(spec.get("/F", spec.get("/UF", ""))).lower().endswith(".xml"):
                xml = ef.get("/F", ef.get("/UF")).read_bytes()
    root = pdf.Root
    for key in ("/AF", "/Metadata"):
        if key in root:
            del root[key]
    if "/Names" in root and "/EmbeddedFiles" in root.Names:
        del root.Names["/EmbeddedFiles"]
    for page in pdf.pages:
        if "/Annots" in page:
            page.Annots = pikepdf.Array([a for a in page.Annots if a.get("/Subtype") != "/FileAttachment"])
    pdf.save(dst)
    return xml


def num(s):
    try:
        return round(float(s), 2)
    except (TypeError, ValueError):
        return None


def norm_name(s):
    return re.sub(r"\s+", " ", (s or "")).strip().casefold()


def compare(field, truth, got):
    if field in ("total", "net", "vat"):
        return num(truth) is not None and num(truth) == num(got)
    if field in ("seller", "buyer"):
        # The printed name may be the first of the XML's name lines, or carry a legal form the XML
        # leaves out ("MUSTER-Autovermietung GMBH" for "MUSTER-Autovermietung").
        t, g = norm_name(truth), norm_name(got)
        first = norm_name(truth.split("\n")[0])
        return t != "" and (g == t or g == first or (g.startswith(t + " ") and len(g.split()) <= len(t.split()) + 1))
    if field == "number":
        return truth.strip() != "" and truth.strip() == (got or "").strip()
    return (truth or "") == (got or "")


def draft_values(draft):
    f = draft.get("fields", {})
    def v(k):
        x = f.get(k)
        return x.get("value", "") if isinstance(x, dict) else (x or "")
    lines = draft.get("lines", [])
    return {"number": v("number"), "date": v("issueDate"), "total": v("grossTotal"), "seller": v("sellerName"),
            "buyer": v("buyerName"), "net": v("netTotal"), "vat": v("taxTotal"),
            "lines": str(len(lines)) if isinstance(lines, list) else ""}


def run_one(zef, path, tmp):
    base = hashlib.md5(path.encode()).hexdigest()[:12]
    stripped = os.path.join(tmp, base + ".pdf")
    xml = strip_pdf(path, stripped)
    if not xml:
        return None
    truth = truth_of(xml)
    out = os.path.join(tmp, base + ".json")
    cfg = os.path.join(tmp, base + ".config")
    subprocess.run([zef, "--erfassen", stripped, out, "--config=" + cfg], capture_output=True, timeout=300)
    try:
        with open(out, encoding="utf-8") as fh:
            got = draft_values(json.load(fh))
    except (OSError, ValueError):
        got = {k: "" for k in FIELDS}
    return truth, got


def wrong_counts(pairs, fields):
    """Per field: how many values were set but wrong."""
    out = {k: 0 for k in fields}
    for truth, got in pairs:
        for k in fields:
            if (got.get(k) or "").strip() and not compare(k, truth[k], got[k]):
                out[k] += 1
    return out


def measure_generated(zef, opts):
    fields = ["number", "date", "total", "type"]
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/python3", os.path.join(here, "sender_layouts.py"), tmp,
                        "--variants=" + opts.get("variants", "4")] + (["--scans"] if "scans" in opts else []),
                       check=True)
        cases = [line.rstrip("\n").split("\t") for line in open(os.path.join(tmp, "cases.tsv"), encoding="utf-8")]

        def one(c):
            out = os.path.join(tmp, c[0] + ".json")
            subprocess.run([zef, "--erfassen", os.path.join(tmp, c[0]), out, "--config=" + out + ".config"],
                           capture_output=True, timeout=300)
            try:
                with open(out, encoding="utf-8") as fh:
                    draft = json.load(fh)
                got = draft_values(draft)
                t = draft.get("fields", {}).get("documentType")
                got["type"] = t.get("value", "") if isinstance(t, dict) else (t or "")
            except (OSError, ValueError):
                got = {k: "" for k in fields}
            return {"number": c[2], "date": c[3], "total": c[4], "type": c[5]}, got

        with ThreadPoolExecutor(int(opts.get("jobs", "6"))) as ex:
            results = list(ex.map(one, cases))
    layouts = []
    for c in cases:
        if c[1] not in layouts:
            layouts.append(c[1])
    for name in layouts + ["all"]:
        pairs = [r for c, r in zip(cases, results) if name in ("all", c[1])]
        right = {k: sum(compare(k, t[k], g[k]) for t, g in pairs) for k in fields}
        wrong = wrong_counts(pairs, fields)
        n = max(len(pairs), 1)
        print(f"{name}: {len(pairs)} files; " + ", ".join(f"{k} {100 * right[k] / n:.0f} %" for k in fields) +
              "; wrong " + ", ".join(f"{k} {wrong[k]}" for k in fields))
        if "verbose" in opts and name != "all":
            for (t, g), c in zip(pairs, [c for c in cases if c[1] == name]):
                bad = [f"{k}: {t[k]!r} got {g[k]!r}" for k in fields if not compare(k, t[k], g[k])]
                if bad:
                    print("  ", c[0], "; ".join(bad))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "1") for a in sys.argv[1:] if a.startswith("--"))
    zef = args[0]
    data = opts.get("data", os.path.join(os.path.dirname(__file__), "../../../shared/data/invoices-dev"))
    data = os.path.abspath(data) if os.path.isdir(data) else "/work/shared/data/invoices-dev"
    which = opts.get("set", "v2")
    if which == "generated":
        measure_generated(zef, opts)
        return
    files = []
    folders = ["ZUGFeRDv1/correct"] if which == "v1" else ["ZUGFeRDv2", "XML-Rechnung"]
    for folder in folders:
        for dp, _, fn in os.walk(os.path.join(data, folder)):
            files.extend(os.path.join(dp, f) for f in fn if f.lower().endswith(".pdf"))
    files.sort()
    halves = ["all"] if which == "v1" else ["a", "b"]
    if "half" in opts:
        halves = [opts["half"]]
    with tempfile.TemporaryDirectory() as tmp:
        with ThreadPoolExecutor(int(opts.get("jobs", "6"))) as ex:
            results = dict(zip(files, ex.map(lambda p: run_one(zef, p, tmp), files)))
    if "dump" in opts:
        with open(opts["dump"], "w", encoding="utf-8") as fh:
            json.dump({os.path.relpath(f, data): results[f][1] for f in files if results[f]}, fh, indent=1,
                      ensure_ascii=False, sort_keys=True)
    for h in halves:
        chosen = [f for f in files if (h == "all" or half_of(f) == h) and results[f]]
        right = {k: 0 for k in FIELDS}
        all3 = 0
        for f in chosen:
            truth, got = results[f]
            ok = {k: compare(k, truth[k], got[k]) for k in FIELDS}
            for k in FIELDS:
                right[k] += ok[k]
            all3 += ok["number"] and ok["date"] and ok["total"]
            if "verbose" in opts:
                bad = [f"{k}: {truth[k]!r} got {got[k]!r}" for k in FIELDS if not ok[k]]
                if bad:
                    print(os.path.relpath(f, data), "\n   " + "\n   ".join(bad))
        n = max(len(chosen), 1)
        wrong = wrong_counts([results[f] for f in chosen], ["number", "date", "total"])
        print(f"half {h}: {len(chosen)} files; number+date+total {100 * all3 / n:.0f} %; " +
              ", ".join(f"{k} {100 * right[k] / n:.0f} %" for k in FIELDS) +
              "; wrong " + ", ".join(f"{k} {v}" for k, v in wrong.items()))


if __name__ == "__main__":
    main()
