// The commands that need the window module (invoice capture, signatures, actions, the
// learning service, the printer watch); the light ones are in
// zefPDFApp.Cli.Light.cpp.
#include "app/cli/zefPDFApp.Cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceReport.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Printer.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/zefEInvoice.Formats.h"
#include "einvoice/zefEInvoice.Model.h"
#include "einvoice/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace {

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
  std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromBytes(data, "");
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

// "--lerndaten-teilen" and "--lerndaten-abholen": the report of the run; failures of the
// service are report lines, so both always end with 0.
int ZpCliLearnShare() {
  ZpCliOut(Trim(ZpLearnShareRun()));
  return 0;
}

int ZpCliLearnFetch() {
  ZpCliOut(Trim(ZpLearnFetchShared()));
  return 0;
}

// The signature a signing run added: of the signatures (not document time stamps), the one of
// the longest revision.
const TpdfSignatureInfo* NewestSignature(const std::vector<TpdfSignatureInfo>& AInfos) {
  const TpdfSignatureInfo* newest = nullptr;
  for (const TpdfSignatureInfo& i : AInfos)
    if (!i.IsDocTimestamp && (!newest || i.RevisionLength > newest->RevisionLength)) newest = &i;
  return newest;
}

// "--signieren": signs with the digital ID of a PKCS#12 file (level "bt", "blt" or "blta",
// else B-B), writes the signed file and reports the offline verification of what it wrote;
// exit 1 when the new signature does not verify. An ID password given as "-" comes from
// ZEFPDF_ID_PASSWORD, which does not show in the process list.
int ZpCliSign() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  TpdfPkcs12 id;
  std::string idPassword = ZpCliArg(4);
  if (idPassword == "-") {
    const char* env = std::getenv("ZEFPDF_ID_PASSWORD");
    idPassword = env ? env : "";
  }
  const TpdfSigner signer = ZpFileSigner(ZpCliArg(3), idPassword, id);
  TpdfSignOptions options = TpdfSignOptions::Default();
  const std::string level = LowerCase(ZpCliArg(5));
  if (level == "bt")
    options.Level = slBT;
  else if (level == "blt")
    options.Level = slBLT;
  else if (level == "blta")
    options.Level = slBLTA;
  options.TimestampUrl = ZpCliArg(6).empty() ? ZpSettings().GetString("sign.tsa", ZpDefaultTsaUrl()) : ZpCliArg(6);
  options.Http = ZpHttp();
  TBytes signedBytes = ZpSignDocument(*doc, signer, options);
  id.FreeCertificates();
  const std::string out = ZpCliArg(2);
  WriteAllBytes(out, signedBytes);
  ZpCliOut("geschrieben: " + out);
  // The signed revision keeps the encryption of the file it was added to.
  const std::string password = doc->Password();
  doc->ReloadFrom(std::move(signedBytes), password);
  const std::vector<TpdfSignatureInfo> infos = ZpVerifySignatures(*doc, false);
  ZpCliOut(PdfSignatureReport(infos));
  const TpdfSignatureInfo* added = NewestSignature(infos);
  const bool verifies = added && added->Validity != svInvalid && added->ByteRangeOk && added->DigestValid &&
                        added->SignatureValid;
  return verifies ? 0 : 1;
}

// "--signaturen": the report of an online verification; exit 1 when a signature is invalid.
int ZpCliSignatures() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  const std::vector<TpdfSignatureInfo> infos = ZpVerifySignatures(*doc, true);
  ZpCliOut(PdfSignatureReport(infos));
  for (const TpdfSignatureInfo& i : infos)
    if (i.Validity == svInvalid) return 1;
  return 0;
}

// "--aktion": a saved action (by name or file) over a file or a folder tree; exit 1 when a
// file failed.
int ZpCliAction() {
  const TzpAction action = ZpLoadAction(ZpCliArg(1));
  // A run over nothing would report "0 Dateien verarbeitet, 0 Fehler." as success.
  const std::string input = ZpCliArg(2), output = ZpCliArg(3);
  std::error_code ec;
  if (input.empty() || !std::filesystem::exists(input, ec))
    throw Exception(ZpTrFmt("Datei oder Ordner nicht gefunden: %s", {input}));
  if (output.empty()) throw Exception(ZpTr("Kein Ausgabeordner angegeben."));
  int32_t errors = 0;
  const std::string report = ZpRunAction(action, ZpActionInputs({input}), output, nullptr, &errors);
  ZpCliOut(report);
  // By the count, not by the report's words: a file name may hold them too.
  return errors > 0 ? 1 : 0;
}

// "--eu-vertrauensliste": the certificates of the EU trusted lists into the PEM file (or the
// program's trust file); a list of lists that fails its signature check ends with "Fehler: "
// and leaves the file as it was.
int ZpCliEuTrustList() {
  ZpCliOut(std::to_string(ZpUpdateEuTrustList(ZpCliArg(1))) + " Zertifikate");
  return 0;
}

const std::vector<TzpCliCommand>& Commands() {
  static const std::vector<TzpCliCommand> kCommands = {
      {"--signieren", ZpCliSign},
      {"--signaturen", ZpCliSignatures},
      {"--aktion", ZpCliAction},
      {"--eu-vertrauensliste", ZpCliEuTrustList},
      {"--erfassen", ZpCliCapture},
      {"--lerndaten-teilen", ZpCliLearnShare},
      {"--lerndaten-abholen", ZpCliLearnFetch},
  };
  return kCommands;
}

}  // namespace

bool ZpRunCli(const std::vector<std::string>& argv) {
  if (argv.size() >= 2 && LowerCase(argv[1]) == "--druckerwache") {
    ZpCliSetArgs(argv);
    ZpPrinterWatch();
    ZpCliSetExitCode(0);
    return true;
  }
  return ZpRunCliCommands(argv, Commands());
}

bool ZpRunCli() { return ZpRunCli(ZpCliArgs()); }
