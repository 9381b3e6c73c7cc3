// "--erfassen": recognising an invoice. Each command has a file of its own, so that the program links only
// what the commands it runs reach.
#include "app/cli/zefPDFApp.Cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Printer.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.Classes.h"


// "--erfassen": recognises an ordinary PDF invoice; a .json output gets the draft with the
// number of open errors, any other output the exported e-invoice when nothing blocks it.
int ZpCliCapture() {
  const std::string input = ZpCliArg(1), output = ZpCliArg(2);
  if (input.empty() || output.empty()) {
    ZpCliOut("Aufruf: --erfassen <rechnung.pdf> <ausgabe.json|.xml|.pdf> [--ziel=ubl|cii|zugferd]");
    return 2;
  }
  const std::string wanted = LowerCase(ZpCliOption("ziel"));
  const size_t dot = output.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : output.substr(dot);
  TeiTarget target = SameText(ext, ".pdf") ? etZugferd : etXRechnungUbl;
  if (wanted == "cii")
    target = etXRechnungCii;
  else if (wanted == "zugferd")
    target = etZugferd;

  const TBytes data = ReadAllBytes(input);
  const TzpCliPdf pdf = ZpCliWatched(TpdfDocument::LoadFromBytes(data, ""));
  std::unique_ptr<TeiDocumentLayout> layout;
  std::string note;
  std::unique_ptr<TeiExtractedInvoice> draft = ZpCaptureInvoice(pdf.get(), input, layout, note);
  // A scan without a text layer is read by text recognition where it is installed.
  ZpCaptureRecognizeOcr(pdf.get(), input, layout, draft, note);
  if (!note.empty()) ZpCliOut(note);
  static const char* const kSeverity[] = {"Fehler", "Warnung", "Hinweis"};
  int32_t errors = 0;
  for (const TeiIssue& issue : draft->Issues(target)) {
    ZpCliOut(std::string(kSeverity[issue.Severity]) + ": " + ZpIssueText(issue));
    errors += issue.Severity == isError;
  }
  if (SameText(ext, ".json")) {
    const std::string json = draft->SaveToString();
    WriteAllBytes(output, TBytes(json.begin(), json.end()));
    ZpCliOut(Format("geschrieben: %s (%d Fehler offen)", {output, errors}));
    return 0;
  }
  draft->Confirmed = true;
  const TzpCaptureResult result = ZpExportCapturedInvoice(*draft, target, data, "");
  WriteAllBytes(output, result.Bytes);
  ZpCliOut("geschrieben: " + output);
  ZpCliOut(Trim(result.Report));
  return 0;
}
