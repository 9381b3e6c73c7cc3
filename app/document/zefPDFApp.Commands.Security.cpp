// Encryption, certificate encryption, signing, validation data, document time stamps and the
// verification of the open document.
#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Random.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "pdf/write/zefPdf.Metadata.h"

using zef::app::detail::PdfOf;

namespace {

// A PDF/A file must stay unencrypted. The password guard looks only at files with associated
// files (hybrid invoices); the recipient guard at every file that claims a PDF/A part.
void GuardPdfA(TpdfDocument& APdf, bool AOnlyWithAf) {
  TpdfDict* cat = APdf.Catalog();
  if (!cat) return;
  if (AOnlyWithAf && !cat->Has("AF")) return;
  if (TpdfMetadata::XmpValue(TpdfMetadata::XmpOf(&APdf), "pdfaid:part").empty()) return;
  throw Exception(ZpTr("PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden."));
}

// Random bytes as hexadecimal: an owner password nobody knows.
std::string RandomPassword() {
  const TBytes b = PdfRandomBytes(24);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

// The separate document the copy-based operations work on: the current state appended to the
// loaded bytes (signatures in them stay valid), or a full file for a document made here. A file
// read through the repair scan is written whole: appended to its damaged bytes, what is signed
// would read otherwise in other readers than here. The signatures such a file holds would not
// survive that, so it is refused.
std::unique_ptr<TpdfDocument> SigningCopy(TzpDocument& ADoc) {
  TpdfDocument& pdf = PdfOf(ADoc);
  // Damage that reading has not met yet counts too: every object is read once, as reading would.
  if (!pdf.Repaired()) {
    try {
      pdf.CheckObjects();
    } catch (const EpdfError&) {
    }
  }
  if (pdf.Repaired() && PdfHasSignatures(&pdf))
    throw Exception("Die Datei ist beschädigt und enthält schon Signaturen: sie kann nicht signiert werden, ohne "
                    "diese ungültig zu machen. Eine neu gespeicherte Kopie lässt sich signieren.");
  // A tree that other readers count otherwise (a root /Count that lies): what is signed must
  // hold the pages every reader sees, so the tree is written whole and right before the
  // signature revision.
  if (const std::vector<std::string> faults = pdf.PageTreeFaults(); !faults.empty()) {
    pdf.RebuildPageTree(true);
    // Said as the document's own warnings are: German, as the fault line is.
    pdf.AddWarning(faults.front() + " Der Seitenbaum wird vor der Signatur neu geschrieben.");
  }
  // Contents that names no stream: readers refuse such a page in what is signed, so it goes, as
  // every writer drops it.
  if (pdf.Repaired())
    for (const std::string& w : PdfRequireReadableContent(&pdf)) pdf.AddWarning(w);
  const TpdfSaveOptions o = pdf.OriginalData().empty() || pdf.Repaired() ? TpdfSaveOptions::Default()
                                                                         : TpdfSaveOptions::Incremental();
  return TpdfDocument::LoadFromBytes(pdf.SaveToBytes(o), ADoc.Password());
}

void GuardTsaUrl(const std::string& AUrl) {
  // Other schemes would reach local files or other services instead of a time-stamp server.
  if (!AUrl.empty() && !PdfIsWebAddress(AUrl))
    throw Exception(ZpTrFmt("Zeitstempeldienst \"%s\": nur http- und https-Adressen sind erlaubt.", {AUrl}));
}

}  // namespace

std::string ZpDefaultTsaUrl() { return "http://zeitstempel.dfn.de"; }

void ZpEncrypt(TzpDocument& ADoc, const std::string& AUserPassword, const std::string& AOwnerPassword,
               TpdfPermissions APermissions) {
  TpdfDocument& pdf = PdfOf(ADoc);
  GuardPdfA(pdf, true);
  // Without an owner password of its own every reader could change the rights.
  const std::string owner = AOwnerPassword.empty() ? RandomPassword() : AOwnerPassword;
  TzpChange change(ADoc);
  pdf.SetEncryption(AUserPassword, owner, APermissions);
  ADoc.ReloadFrom(pdf.SaveToBytes(), AUserPassword);
}

void ZpDecrypt(TzpDocument& ADoc) {
  TpdfDocument& pdf = PdfOf(ADoc);
  TzpChange change(ADoc);
  pdf.RemoveEncryption();
  ADoc.ReloadFrom(pdf.SaveToBytes(), "");
}

TBytes ZpEncryptForRecipients(TzpDocument& ADoc, const std::vector<const TpdfCertificate*>& ACertificates,
                              TpdfPermissions APermissions) {
  TpdfDocument& pdf = PdfOf(ADoc);
  GuardPdfA(pdf, false);
  auto copy = TpdfDocument::LoadFromBytes(pdf.SaveToBytes(), ADoc.Password());
  PdfEncryptForRecipients(copy.get(), ACertificates, APermissions);
  return copy->SaveToBytes();
}

TBytes ZpSignDocument(TzpDocument& ADoc, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions) {
  if (AOptions.Level >= slBT) GuardTsaUrl(AOptions.TimestampUrl);
  auto copy = SigningCopy(ADoc);
  return PdfSignDocument(copy.get(), ASigner, AOptions);
}

TBytes ZpAddLtv(TzpDocument& ADoc) {
  auto copy = SigningCopy(ADoc);
  const auto extra = ZpIntermediateCertificates();
  return PdfAddLtv(copy.get(), ZpHttp(), extra.get());
}

TBytes ZpAddDocTimestamp(TzpDocument& ADoc, const std::string& AUrl) {
  GuardTsaUrl(AUrl);
  auto copy = SigningCopy(ADoc);
  return PdfAddDocTimestamp(copy.get(), AUrl, ZpHttp(), haSha256);
}

std::vector<TpdfSignatureInfo> ZpVerifySignatures(TzpDocument& ADoc, bool AOnline) {
  // Held for the whole call: a reload of the trust store meanwhile keeps these lists alive.
  const auto trust = ZpTrust();
  TpdfVerifyOptions o;
  o.Trusted = &trust->Trusted;
  o.Extra = &trust->Intermediate;
  if (AOnline) o.Http = ZpHttp();
  return PdfVerifySignatures(&PdfOf(ADoc), o);
}

std::string ZpAddSigField(TzpDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect) {
  TpdfDocument& pdf = PdfOf(ADoc);
  TzpChange change(ADoc);
  return PdfAddSignatureField(&pdf, APageIndex, ARect, "");
}

std::string ZpSignatureSummary(const std::vector<TpdfSignatureInfo>& AInfos) {
  if (AInfos.empty()) return {};
  int32_t valid = 0, invalid = 0, unknown = 0;
  for (const TpdfSignatureInfo& i : AInfos) {
    if (i.Validity == svValid)
      ++valid;
    else if (i.Validity == svInvalid)
      ++invalid;
    else
      ++unknown;
  }
  const int32_t total = static_cast<int32_t>(AInfos.size());
  // One signature is no count of signatures.
  if (total == 1)
    return invalid > 0   ? ZpTr("Signiert: Signatur ungültig")
           : unknown > 0 ? ZpTr("Signiert: Identität des Unterzeichners nicht bestätigt")
                         : ZpTr("Signiert: Signatur gültig");
  if (invalid > 0) return ZpTrFmt("Signiert: %d von %d Signaturen ungültig", {invalid, total});
  if (unknown > 0) return ZpTrFmt("Signiert: %d Signaturen, Identität nicht bei allen bestätigt", {total});
  return ZpTrFmt("Signiert: alle %d Signaturen gültig", {valid});
}
