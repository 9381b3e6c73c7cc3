#!/usr/bin/python3
"""Runs scripts/check-includes on small trees: the rules between the engine's and the
application's folders hold, and an include that goes the wrong way fails the check."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write("".join(f'#include "{i}"\n' for i in includes))
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return r.returncode, r.stdout


# (what, tree, exit code, text the report must hold)
CASES = [
    ("upwards along the rules",
     {"pdf/core/zefPdf.A.h": [],
      "pdf/text/zefPdf.B.h": ["pdf/core/zefPdf.A.h"],
      "pdf/render/zefPdf.C.cpp": ["pdf/text/zefPdf.B.h", "pdf/core/zefPdf.A.h"],
      "pdf/forms/zefPdf.D.cpp": ["pdf/render/zefPdf.C.h"],
      "pdf/script/zefPdf.E.cpp": ["pdf/forms/zefPdf.D.h"],
      "pdf/prepress/zefPdf.F.cpp": ["pdf/pdfa/zefPdf.G.h", "pdf/access/zefPdf.H.h"],
      "einvoice/sign/zefEInvoice.I.cpp": ["pdf/pki/zefPdf.J.h"],
      "einvoice/validate/zefEInvoice.V.cpp": ["einvoice/syntax/zefEInvoice.S.h", "einvoice/model/zefEInvoice.M.h"],
      "app/window/zefPDFApp.K.cpp": ["app/document/zefPDFApp.L.h", "app/services/zefPDFApp.M.h",
                                     "pdf/office/zefPdf.N.h"],
      "app/main.cpp": ["app/window/zefPDFApp.K.h", "app/cli/zefPDFApp.O.h"],
      "tests/pdf/core/zefPdf.A_test.cpp": ["app/window/zefPDFApp.K.h", "pdf/office/zefPdf.N.h"]},
     0, "0 forbidden includes"),
    ("core includes text",
     {"pdf/core/zefPdf.A.cpp": ["pdf/text/zefPdf.B.h"]},
     1, "pdf/core/zefPdf.A.cpp:1: #include \"pdf/text/zefPdf.B.h\": pdf/core/ may include only"),
    ("text includes render",
     {"pdf/text/zefPdf.B.h": ["pdf/core/zefPdf.A.h", "pdf/render/zefPdf.C.h"]},
     1, "pdf/text/zefPdf.B.h:2:"),
    ("render includes write",
     {"pdf/render/zefPdf.C.cpp": ["pdf/write/zefPdf.W.h"]},
     1, "pdf/render/zefPdf.C.cpp:1:"),
    ("two feature groups without a pair",
     {"pdf/office/zefPdf.N.cpp": ["pdf/pki/zefPdf.J.h"]},
     1, "pdf/office/zefPdf.N.cpp:1:"),
    ("a pair in one direction only",
     {"pdf/pdfa/zefPdf.G.cpp": ["pdf/access/zefPdf.H.h"]},
     1, "pdf/pdfa/zefPdf.G.cpp:1:"),
    ("the engine includes the application",
     {"pdf/tools/zefPdf.T.cpp": ["app/services/zefPDFApp.M.h"]},
     1, "pdf/tools/zefPdf.T.cpp:1:"),
    ("services include the window",
     {"app/services/zefPDFApp.M.cpp": ["app/window/zefPDFApp.K.h"]},
     1, "app/services/zefPDFApp.M.cpp:1: #include \"app/window/zefPDFApp.K.h\": app/services/ may include only"),
    ("a relative include reaches the application",
     {"pdf/tools/zefPdf.T.cpp": ["../../app/services/zefPDFApp.M.h"]},
     1, "pdf/tools/zefPdf.T.cpp:1: #include \"app/services/zefPDFApp.M.h\": pdf/tools/ may include only"),
    ("a relative include within the folder",
     {"pdf/text/zefPdf.B.cpp": ["./zefPdf.B.h", "../core/zefPdf.A.h"]},
     0, "0 forbidden includes"),
    ("form fields include the script host",
     {"pdf/forms/zefPdf.D.cpp": ["pdf/script/zefPdf.E.h"]},
     1, "pdf/forms/zefPdf.D.cpp:1: #include \"pdf/script/zefPdf.E.h\": pdf/forms/ may include only"),
    ("the dock model includes a docking control",
     {"ui/dock/model/zefDockManager.Layout.cpp": ["ui/dock/zefDockManager.Panel.h"]},
     1, "ui/dock/model/zefDockManager.Layout.cpp:1: #include \"ui/dock/zefDockManager.Panel.h\": ui/dock/model/ may include only"),
    ("the scene includes the text painter",
     {"htmlviewer/scene/uHtmlViewerSceneModel.cpp": ["htmlviewer/paint/uHtmlViewerTextDraw.h"]},
     1, "htmlviewer/scene/uHtmlViewerSceneModel.cpp:1:"),
    ("an invoice reader includes the validation",
     {"einvoice/syntax/zefEInvoice.S.cpp": ["einvoice/validate/zefEInvoice.V.h"]},
     1, "einvoice/syntax/zefEInvoice.S.cpp:1: #include \"einvoice/validate/zefEInvoice.V.h\": einvoice/syntax/ may include only"),
    ("an invoice reader includes the recogniser",
     {"einvoice/syntax/zefEInvoice.S.cpp": ["einvoice/recognize/zefEInvoice.R.h"]},
     1, "einvoice/syntax/zefEInvoice.S.cpp:1:"),
    ("the invoice model includes a syntax",
     {"einvoice/model/zefEInvoice.M.h": ["einvoice/syntax/zefEInvoice.S.h"]},
     1, "einvoice/model/zefEInvoice.M.h:1:"),
    ("the validation includes the recogniser",
     {"einvoice/validate/zefEInvoice.V.cpp": ["einvoice/recognize/zefEInvoice.R.h"]},
     1, "einvoice/validate/zefEInvoice.V.cpp:1:"),
    ("the document includes capture",
     {"app/document/zefPDFApp.L.cpp": ["app/capture/zefPDFApp.P.h"]},
     1, "app/document/zefPDFApp.L.cpp:1:"),
]

failed = 0
for what, tree, code, text in CASES:
    got_code, out = run(tree)
    if got_code != code or text not in out:
        failed += 1
        print(f"FAIL {what}: exit {got_code}, wanted {code} with {text!r}\n{out}")
print(f"{len(CASES) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
