// "--signieren" and "--signaturen". Each command has a file of its own, so that the program links only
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


namespace {

// The signature a signing run added: of the signatures (not document time stamps), the one of
// the longest revision.
const TpdfSignatureInfo* NewestSignature(const std::vector<TpdfSignatureInfo>& AInfos) {
  const TpdfSignatureInfo* newest = nullptr;
  for (const TpdfSignatureInfo& i : AInfos)
    if (!i.IsDocTimestamp && (!newest || i.RevisionLength > newest->RevisionLength)) newest = &i;
  return newest;
}

}  // namespace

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
  // The signed revision keeps the encryption of the file it was added to. It is read apart, so
  // that the opened document closes with the warnings of what was read.
  TzpDocument written;
  written.ReloadFrom(std::move(signedBytes), doc->Password());
  const std::vector<TpdfSignatureInfo> infos = ZpVerifySignatures(written, false);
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
