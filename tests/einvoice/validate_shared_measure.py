#!/usr/bin/python3
"""The EN 16931 verdict of "zefPDF --validate" beside the official CII artefact (Saxon-HE) on the
invoices the rules were not tuned on: the XML embedded in the ZUGFeRD 2 / Factur-X PDFs of
../shared/data/invoices-dev.

  validate_shared_measure.py ZEFPDF [--data=DIR] [--artefacts=DIR] [--verbose]

Per file: the official verdict (no fatal assertion) against ours (no error of a rule the artefact
has), and the set of failed rules against our errors of those rules. MINIMUM and BASIC WL files are
counted apart: the artefact refuses them, and our report must say that they are no EN 16931
invoice. National rules (BR-DE, PEPPOL, ...) and our profile hint stay aside.
"""
import os, re, subprocess, sys, tempfile

import pikepdf

SAXON = "/usr/share/java/Saxon-HE.jar"


def embedded_xml(path):
    with pikepdf.open(path) as pdf:
        for name in list(pdf.attachments.keys()):
            if not name.lower().endswith(".xml"):
                continue
            try:
                return pdf.attachments[name].get_file().read_bytes()
            except KeyError:
                continue
    return None


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "1") for a in sys.argv[1:] if a.startswith("--"))
    zef = args[0]
    here = os.path.dirname(os.path.abspath(__file__))
    data = opts.get("data", os.path.join(here, "..", "..", "..", "shared", "data", "invoices-dev"))
    artefacts = opts.get("artefacts", os.path.join(data, "..", "einvoice", "en16931-validation"))
    xslt = os.path.join(artefacts, "EN16931-CII-validation.xslt")
    ids = set(re.findall(r'<xsl:attribute name="id">([A-Z0-9-]+)</xsl:attribute>', open(xslt, encoding="utf-8").read()))
    pdfs = sorted(os.path.join(d, f) for d, _, fs in os.walk(data) for f in fs
                  if f.lower().endswith(".pdf") and "ZUGFeRDv1" not in d)
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "in"))
        os.makedirs(os.path.join(tmp, "out"))
        names = {}
        for i, p in enumerate(pdfs):
            x = embedded_xml(p)
            if x is None:
                continue
            n = "f%03d.xml" % i
            open(os.path.join(tmp, "in", n), "wb").write(x)
            names[n] = p
        subprocess.run(["java", "-Xss8m", "-cp", SAXON, "net.sf.saxon.Transform", "-s:" + os.path.join(tmp, "in"),
                        "-o:" + os.path.join(tmp, "out"), "-xsl:" + xslt], capture_output=True)
        full = [0, 0, 0]  # files, verdict agrees, rules agree
        profile = [0, 0]  # files, report says no EN 16931 invoice
        for n, p in sorted(names.items()):
            out = os.path.join(tmp, "out", n)
            if not os.path.exists(out):
                continue
            svrl = open(out, encoding="utf-8").read()
            fatal = set(re.findall(r'<svrl:failed-assert[^>]*?id="([^"]+)"[^>]*?flag="fatal"', svrl)) | \
                set(re.findall(r'<svrl:failed-assert[^>]*?flag="fatal"[^>]*?id="([^"]+)"', svrl))
            rep = subprocess.run([zef, "--validate", os.path.join(tmp, "in", n)], capture_output=True, text=True).stdout
            guideline = re.search(r"Regelwerk \(BT-24\): (.*)", rep)
            g = guideline.group(1).lower() if guideline else ""
            rel = os.path.relpath(p, data)
            if "minimum" in g or "basicwl" in g:
                profile[0] += 1
                said = "Keine Rechnung nach EN 16931" in rep
                profile[1] += said and bool(fatal)
                if "verbose" in opts and not said:
                    print("profile without the plain line:", rel)
                continue
            mine = set(re.findall(r"\[([A-Z0-9-]+)\] Fehler", rep)) & ids
            full[0] += 1
            full[1] += (not fatal) == (not mine)
            full[2] += fatal == mine
            if "verbose" in opts and fatal != mine:
                print(rel, "official only", sorted(fatal - mine), "ours only", sorted(mine - fatal))
        print("EN 16931 files: %d, verdict as the artefact's: %d, same rules: %d" % tuple(full))
        print("MINIMUM / BASIC WL files: %d, report says no EN 16931 invoice: %d" % tuple(profile))


if __name__ == "__main__":
    main()
