// The window's signing and protection commands: signing at a place or invisibly, validation
// data and time stamps, password and certificate encryption, and the signed copy that replaces
// the open document as one undo step.
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.SignDialogs.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Files.h"

namespace fs = std::filesystem;

namespace {
// Signing and certificate encryption share one path: answers from a dialog become a signer or a
// list of recipients, these yield new document bytes, and SaveSigned writes the bytes to disk
// before loading them into the open document. EncryptWithPassword stays off that path, as its
// protection is applied at the next save. The signature summary is cached in the tab against the
// document's version, and TrustSigner resets that version so that a new trust decision shows up.
std::string IdFilter() { return ZpTr("Digitale IDs") + " (*.pfx;*.p12)|*.pfx;*.p12"; }

// Splits at line feeds and drops empty lines: "a\n\nb" gives "a" and "b", and an empty text gives
// an empty list. The loop may run with start equal to the size; find then reports nothing, end
// equals start and no entry is added.
std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= AText.size()) {
    size_t end = AText.find('\n', start);
    if (end == std::string::npos) end = AText.size();
    if (end > start) out.push_back(AText.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
}  // namespace

// Cancelling the ID, file or save dialog ends the command before the open document is reloaded.
// The summary at the end is taken from ADoc, which by then holds the signed bytes.
void TzpMainForm::SignAt(TzpDocument* ADoc, int32_t APageIndex, const TpdfRect& ARect, bool ACertify) {
  // The IDs of a loaded file and the store list go with these objects on every path.
  std::vector<TzpStoreId> store = ZpStoreIds();
  TpdfPkcs12 id;
  const std::vector<std::string> ids = ZpSignIdChoices(store);
  TzpSignAnswers a;
  if (!ZpAskSign(ACertify, ids, a)) return;
  const int32_t k = a.IdIndex;
  TpdfSigner signer;
  // The choices are read by position: store entries come first, in the order of the store list,
  // then a remembered file. With two store entries, 0 and 1 pick from the store and 2 is the file
  // kept under "sign.pfx". The entry for another file also lies beyond the store, so it must be
  // tested by its text before the index is compared.
  if (k < 0 || ids[static_cast<size_t>(k)] == ZpOtherIdFile()) {
    std::string file;
    if (!ZpOpenFile(ZpTr("Digitale ID öffnen"), IdFilter(), file)) return;
    signer = ZpFileSigner(file, a.Password, id);
    // Stored after ZpFileSigner has returned, so a file that makes it throw does not replace the
    // remembered one.
    ZpSettings().SetString("sign.pfx", file);
  } else if (k >= static_cast<int32_t>(store.size())) {
    signer = ZpFileSigner(ZpSettings().GetString("sign.pfx", ""), a.Password, id);
  } else {
    signer = ZpStoreSigner(store[static_cast<size_t>(k)]);
  }
  // Only now, with a working signer, do the answers become settings.
  ZpStoreSignAnswers(a);
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.PageIndex = APageIndex;
  o.Rect = ARect;
  o.Reason = a.Reason;
  o.Location = a.Location;
  // The dialog counts from 0 while the enum values used here start at 1, so answer 0 becomes level
  // 1. The certification level is shifted in the same way, but it keeps its default for an
  // ordinary signature.
  o.Level = static_cast<TpdfSigLevel>(a.Format + 1);
  o.TimestampUrl = a.Tsa;
  o.Http = ZpHttp();
  if (ACertify) o.Certify = static_cast<TpdfCertifyLevel>(a.Certify + 1);
  o.AppearanceText = ZpSignAppearanceText(signer.Certificate->DisplayName(), NowLocal(), a.Reason, a.Location);
  TBytes signedBytes;
  ZpBusy(ZpTr("Signieren"), [&] { signedBytes = ZpSignDocument(*ADoc, signer, o); });
  if (!SaveSigned(ADoc, signedBytes, true)) return;
  ZpInfo(ZpTr("Das Dokument wurde signiert und gespeichert.") + "\n" +
         ZpSignatureSummary(ZpVerifySignatures(*ADoc, false)));
}

// The user's own ID is the first recipient and certificates from files are added after it.
// Cancelling the choice of further recipients is allowed and encrypts for the own ID alone.
void TzpMainForm::EncryptForCertificates(TzpDocument* ADoc) {
  std::vector<TzpStoreId> store = ZpStoreIds();
  std::vector<std::string> ids;
  for (const TzpStoreId& s : store)
    if (s.Certificate && s.Certificate->PublicKey().KeyType == pkRsa) ids.push_back(s.Caption());
  ids.push_back(ZpOtherIdFile());
  TzpCertEncryptAnswers a;
  if (!ZpAskCertEncrypt(ids, a)) return;
  const std::string chosen = a.IdIndex >= 0 ? ids[static_cast<size_t>(a.IdIndex)] : ZpOtherIdFile();
  std::vector<std::unique_ptr<TpdfCertificate>> recipients;
  if (chosen != ZpOtherIdFile()) {
    for (const TzpStoreId& s : store)
      if (s.Certificate && s.Caption() == chosen && recipients.empty()) recipients.push_back(s.Certificate->Clone());
    // Registered before SaveSigned runs, because its reload has to open the bytes that have just
    // been encrypted.
    ZpRegisterStoreDecryptors();
  } else {
    std::string file;
    if (!ZpOpenFile(ZpTr("Digitale ID öffnen"), IdFilter(), file)) return;
    TpdfPkcs12 id = PdfReadPkcs12(ReadAllBytes(file), a.Password);
    // The own certificate must be RSA, otherwise the command stops here with an exception. Among
    // the additional files an unsuitable certificate is reported and skipped, and the rest still
    // count.
    if (id.Certificates.empty() || id.Certificates.front()->PublicKey().KeyType != pkRsa)
      throw Exception(ZpTr("Verschlüsseln ist nur mit RSA-Zertifikaten möglich."));
    // The own ID opens the result again while the program runs.
    PdfUsePubSecIdentity(*id.Certificates.front(), id.Key);
    recipients.push_back(id.Certificates.front()->Clone());
  }
  std::string files;
  if (ZpOpenFile(ZpTr("Zertifikate der Empfänger wählen (optional)"),
                 ZpTr("Zertifikate") + " (*.cer;*.crt;*.der;*.pem)|*.cer;*.crt;*.der;*.pem", files, true)) {
    for (const std::string& f : Lines(files))
      for (auto& c : PdfCertificatesFromBytes(ReadAllBytes(f))) {
        if (c->PublicKey().KeyType == pkRsa)
          recipients.push_back(std::move(c));
        else
          ZpError(ZpTrFmt("%s: nur RSA-Zertifikate können Empfänger sein.", {c->DisplayName()}));
      }
  }
  std::vector<const TpdfCertificate*> list;
  // These pointers are borrowed, so recipients must stay alive and unchanged until the encryption
  // is done. The count in the closing message includes the own ID: with two added certificates it
  // reads 3.
  for (const auto& c : recipients) list.push_back(c.get());
  const TBytes bytes = ZpEncryptForRecipients(*ADoc, list, ZpPermissionsOf(a.Rights));
  if (SaveSigned(ADoc, bytes, true))
    ZpInfo(ZpTrFmt("Das Dokument ist für %d Empfänger verschlüsselt.", {static_cast<int32_t>(list.size())}));
}

// Returns false when the file dialog is cancelled, with file and document untouched. An invoice
// XML or a document without a name is asked for a path even if AAsk is false, so the PDF bytes do
// not land in the XML file.
bool TzpMainForm::SaveSigned(TzpDocument* ADoc, const TBytes& ABytes, bool AAsk) {
  std::string path = ADoc->FileName();
  if (AAsk || path.empty() || ADoc->Kind() == dkInvoiceXml) {
    if (!ZpSaveFile(ZpTr("Signiertes Dokument speichern"), ZpFilterPdf(), ZpSignedFileProposal(*ADoc), path))
      return false;
  }
  // Through a temporary file: a failed write never leaves half a signed file.
  ReplaceFileBytes(path, ABytes);
  {
    // The block limits the life of the change object to the reload. File name, title and modified
    // flag are set after it has ended, when the file on disk already holds the same bytes.
    TzpChange change(*ADoc);
    ADoc->ReloadFrom(ABytes, ADoc->Password());
  }
  ADoc->SetFileName(path);
  ADoc->SetTitle(fs::path(path).filename().string());
  ADoc->SetModified(false);
  ZpSettings().AddRecent(path);
  ZpSettings().Save();
  SetRecent();
  UpdateTabCaptions();
  UpdateStatus();
  return true;
}

void TzpMainForm::UpdateSigSummary(TzpDocTab& ATab) {
  TzpDocument& d = *ATab.Doc;
  if (ATab.SigVersion == d.Version()) return;
  // The version is noted before the signatures are verified. If that throws, the empty summary
  // stands until the document changes, and later status refreshes do not repeat the failing work.
  ATab.SigVersion = d.Version();
  ATab.SigSummary.clear();
  // A status refresh must never fail: a document whose signatures cannot be read shows none.
  try {
    if (d.Pdf() && PdfHasSignatures(d.Pdf())) ATab.SigSummary = ZpSignatureSummary(ZpVerifySignatures(d, false));
  } catch (const std::exception&) {
    ATab.SigSummary.clear();
  }
}

void TzpMainForm::TrustSigner(TzpDocument& ADoc) {
  const std::vector<TpdfSignatureInfo> infos = ZpVerifySignatures(ADoc, false);
  std::vector<std::string> labels;
  for (const TpdfSignatureInfo& i : infos)
    if (!i.Certificate.empty()) labels.push_back(i.FieldName + ": " + i.Subject);
  if (labels.empty()) {
    ZpInfo(ZpTr("Das Dokument enthält keine Signaturen."));
    return;
  }
  std::vector<TzpField> f{TzpField::Choice(ZpTr("Signatur"), labels, labels.front())};
  if (!ZpAsk(ZpTr("Zertifikat vertrauen"), f)) return;
  for (const TpdfSignatureInfo& i : infos) {
    // The label must be built exactly as in the list above, as the text is the sole link back to
    // the signature. Signatures sharing field name and subject all match, and each is confirmed
    // separately.
    if (i.Certificate.empty() || i.FieldName + ": " + i.Subject != f[0].Value) continue;
    const TpdfCertificate cert(i.Certificate);
    if (ZpConfirm(ZpTrFmt("Dem Zertifikat \"%s\" (Fingerabdruck %s) künftig vertrauen?",
                          {i.Subject, cert.Fingerprint(haSha256).substr(0, 16)})))
      ZpTrustCertificate(cert);
  }
  // Trusting a certificate does not touch the document, so its version would still match the
  // cached one. With -1 the comparison in UpdateSigSummary fails and the signatures are verified
  // again.
  if (FActive) FActive->SigVersion = -1;
  UpdateStatus();
}

// Nothing is written here. Empty or differing passwords throw before ZpEncrypt is reached, so the
// document keeps its present protection.
void TzpMainForm::EncryptWithPassword(TzpDocument* ADoc) {
  const std::vector<std::string> rights = ZpPermissionChoices();
  std::vector<TzpField> f{TzpField::Password(ZpTr("Kennwort zum Öffnen")),
                          TzpField::Password(ZpTr("Kennwort wiederholen")),
                          TzpField::Password(ZpTr("Besitzerkennwort (Rechte ändern; leer = zufällig)")),
                          TzpField::Choice(ZpTr("Rechte"), rights, rights[1])};
  if (!ZpAsk(ZpTr("Kennwortschutz (AES-256)"), f)) return;
  if (f[0].Value.empty()) throw Exception(ZpTr("Bitte ein Kennwort eingeben."));
  if (f[1].Value != f[0].Value) throw Exception(ZpTr("Die Kennwörter stimmen nicht überein."));
  // An empty owner password becomes a random one (ZpEncrypt), never the open password.
  ZpEncrypt(*ADoc, f[0].Value, f[2].Value, ZpPermissionsOf(f[3].Value));
  ZpInfo(ZpTr("Das Dokument wird beim Speichern mit AES-256 verschlüsselt."));
}
