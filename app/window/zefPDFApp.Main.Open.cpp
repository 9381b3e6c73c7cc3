// Opening documents: every tab's document comes in through OpenBytes, which reads and
// recognises the file in the busy panel's worker and asks for passwords on the main thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "einvoice/sign/zefEInvoice.Sign.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "ui/dock/zefDockManager.Manager.h"

namespace fs = std::filesystem;

namespace {
// Only regular files are read: a FIFO would block and a folder cannot be read; both get a
// clear error instead. O_NONBLOCK keeps the open itself from waiting on a FIFO.
TBytes ReadRegularFile(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw EFOpenError(ZpTrFmt("Die Datei „%s“ kann nicht geöffnet werden.", {APath}));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFOpenError(ZpTrFmt("„%s“ ist keine reguläre Datei.", {APath}));
  }
  TBytes data;
  data.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      throw EReadError(ZpTrFmt("Die Datei „%s“ kann nicht gelesen werden.", {APath}));
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  ::close(fd);
  return data;
}

// Why a file did not open, in the user's language: the reader's own words where the language pack
// has them (always in German), else what they mean for the user.
std::string OpenFailureText(const std::string& AName, const Exception& AError) {
  // The file system's errors already name the file.
  if (dynamic_cast<const EStreamError*>(&AError)) return AError.Message();
  const std::string detail = AError.Message();
  std::string reason = ZpTr(detail);
  // A German text the pack lacks (a text translated where it was raised is one of the pack's),
  // or what another reader made of a file the user took for a PDF.
  const bool namedPdf = LowerCase(fs::path(AName).extension().string()) == ".pdf";
  if ((reason == detail && ZpLanguageCurrent() != "de" && ZpTrSourcesStarting(detail).empty()) ||
      (namedPdf && !dynamic_cast<const EpdfError*>(&AError)))
    reason = ZpTr("Sie ist beschädigt oder kein lesbares PDF.");
  return ZpTrFmt("Die Datei „%s“ kann nicht geöffnet werden.", {fs::path(AName).filename().string()}) + " " + reason;
}

// The same file: device and inode when both exist, else the exact path. Letter case counts.
bool SameFile(const std::string& A, const std::string& B) {
  struct stat a {}, b {};
  if (::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return A == B;
}
}  // namespace

void TzpMainForm::SetRecent() {
  if (FStart) FStart->SetRecent(ZpSettings().Recent());
}

bool TzpMainForm::AskPassword(const std::string& AFileName, std::string& APassword) {
  return zef::app::detail::MainAskPassword(
      ZpTrFmt("„%s“ ist geschützt. Kennwort:", {fs::path(AFileName).filename().string()}), APassword);
}

void TzpMainForm::OpenBytes(const std::string& AName, const TBytes& AData, const std::string& APassword) {
  std::string LName = AName;
  TBytes LData = AData;
  // Bytes from elsewhere (an attachment, a report) carry a name the file chose: only an absolute
  // path of an existing file stays the document's file, so a save never lands on a path the
  // name makes up.
  std::error_code ec;
  const bool keepName = AData.empty() || (fs::path(AName).is_absolute() && fs::is_regular_file(AName, ec));
  std::string LPw = APassword;
  TBytes LConverted;
  int32_t LTries = 0;
  auto D = std::make_unique<TzpDocument>();
  TzpDocument* doc = D.get();
  const auto read = [&] {
    if (LData.empty()) {
      ZpBusyStep(0, 0, ZpTr("Datei wird gelesen …"));
      LData = ReadRegularFile(LName);
    }
    if (LowerCase(fs::path(LName).extension().string()) == ".p7m") {
      TBytes content;
      try {
        content = EiUnwrapP7m(LData);
      } catch (const std::exception&) {
        // Not a CMS wrapper after all: the raw bytes are judged below.
      }
      if (!content.empty()) {
        LName = fs::path(LName).replace_extension().string();
        LData = std::move(content);
      }
    }
    if (ZpLooksLikePdf(LData)) {
      const std::string read = LName;
      doc->LoadPdf(LName, LData, LPw);
      // What was read of the file, so that a save over it sees another program's writing since.
      if (doc->FileName() == read) doc->RememberDiskFile(&LData);
      // The engine reads a broken page tree as far as it can; with nothing left to show the
      // file does not open.
      if (doc->Pdf()->PageCount() == 0) throw EpdfError(ZpTr("Das Dokument hat keine lesbaren Seiten."));
      return;
    }
    ZpBusyStep(0, 0, ZpTr("Wird in PDF umgewandelt …"));
    LConverted = ZpConvertToPdf(LName, LData);
    if (!LConverted.empty())
      doc->LoadConverted(fs::path(LName).filename().string(), LConverted);
    else
      doc->LoadInvoiceXml(LName, LData);
  };
  const auto work = [&] {
    try {
      read();
    } catch (const EpdfPasswordError&) {
      throw;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      throw EzpOpenError(OpenFailureText(LName, e));
    }
  };
  const auto after = [&] {
    if (!keepName && !doc->FileName().empty()) {
      if (doc->Title().empty()) doc->SetTitle(fs::path(LName).filename().string());
      doc->SetFileName("");
    }
    ZpBusyStep(0, 0, ZpTr("Ansicht wird aufgebaut …"));
    AddDocumentTab(std::move(D));
  };
  for (;;) {
    bool needCertificate = false, needPassword = false;
    try {
      ZpBusy(ZpTr("Öffnen"), work, false, after);
    } catch (const EpdfCertificateRequired&) {
      needCertificate = true;
    } catch (const EpdfPasswordError&) {
      needPassword = true;
    }
    if (needCertificate) {
      if (!OpenCertificateEncrypted(LName, LData)) throw EAbort("");
      continue;
    }
    if (!needPassword) break;
    ++LTries;
    // Shown, but not the command's error: the next answer may still open the file.
    if (LTries > 1) zef::app::detail::MainShowError(ZpTr("Das Kennwort ist falsch."));
    LPw.clear();
    if (LTries > 3) throw EAbort("");
    if (!AskPassword(LName, LPw)) throw EAbort("");
  }
  // The tab owns the document from here on; an error of the layout leaves the tab open.
  if (doc->XfaKind() == TpdfXfaKind::xkDynamic &&
      ZpConfirm(ZpTr("Dieses Dokument ist ein dynamisches XFA-Formular. Soll zefPDF es in ein ausfüllbares PDF "
                     "umsetzen? Die Seiten werden aus Formularvorlage und Daten aufgebaut; Skripte des Formulars "
                     "werden nicht ausgeführt."))) {
    int32_t pages = 0;
    ZpBusy(ZpTr("Umwandeln"), [&] { pages = doc->RenderDynamicXfa(); });
    ZpInfo(ZpTrFmt("Das Formular wurde auf %d Seiten aufgebaut und kann jetzt ausgefüllt und gespeichert werden.",
                   {pages}));
  }
  if (keepName && LConverted.empty() && FileExists(LName)) {
    ZpSettings().AddRecent(LName);
    ZpSettings().Save();
    SetRecent();
  }
}

bool TzpMainForm::OpenCertificateEncrypted(const std::string& AName, const TBytes& AData) {
  // Each round registers one more ID; the user ends the loop by cancelling a question.
  while (TpdfDocument::NeedsCertificate(AData)) {
    ZpInfo(ZpTrFmt("„%s“ ist mit Zertifikaten verschlüsselt. Bitte wählen Sie Ihre digitale ID (.pfx/.p12).",
                   {fs::path(AName).filename().string()}));
    std::string path;
    if (!ZpOpenFile(ZpTr("Digitale ID öffnen"), ZpTr("Digitale IDs") + " (*.pfx;*.p12)|*.pfx;*.p12", path, false))
      return false;
    std::vector<TzpField> fields{TzpField::Password(ZpTr("Kennwort der ID-Datei"))};
    if (!ZpAsk(ZpTr("Digitale ID öffnen"), fields)) return false;
    TpdfPkcs12 id = PdfReadPkcs12(ReadRegularFile(path), fields[0].Value);
    if (!id.Certificates.empty()) PdfUsePubSecIdentity(*id.Certificates.front(), id.Key);
    id.FreeCertificates();
  }
  return true;
}

void TzpMainForm::OpenPath(const std::string& APath) {
  for (const auto& t : FTabs) {
    if (!t->Doc->FileName().empty() && SameFile(t->Doc->FileName(), APath)) {
      FDock->ActivatePanel(t->Id);
      return;
    }
  }
  OpenBytes(APath, {}, "");
}

std::string TzpMainForm::CaptureInvoiceAuto(TzpDocument* ADocument, bool AShowDialog) {
  std::unique_ptr<TzpDocument> none;
  return CaptureInvoice(ADocument, none, AShowDialog);
}

std::string TzpMainForm::CaptureInvoiceAuto(std::unique_ptr<TzpDocument>& AOwned, bool AShowDialog) {
  return CaptureInvoice(AOwned.get(), AOwned, AShowDialog);
}

std::string TzpMainForm::CaptureInvoice(TzpDocument* ADocument, std::unique_ptr<TzpDocument>& AOwned,
                                        bool AShowDialog) {
  std::string result;
  if (!ADocument || ADocument->Kind() == dkInvoiceXml) return result;
  const TeiTarget target = ZpCaptureTarget();
  const bool automatic = ZpSettings().GetString("erfassen.drucker.auto", "1") == "1";
  TzpCaptureResult exported;
  {
    std::unique_ptr<TeiDocumentLayout> layout;
    std::string note;
    auto draft = ZpCaptureInvoice(ADocument->Pdf(), ADocument->FileName(), layout, note);
    ZpCaptureRecognizeOcr(ADocument->Pdf(), ADocument->FileName(), layout, draft, note);
    if (automatic && draft && !draft->HasErrors(target)) {
      draft->Confirmed = true;
      exported = ZpExportCapturedInvoice(*draft, target, ADocument->SaveToBytes(), ADocument->Password());
      result = ZpCaptureOutputName(ADocument->FileName(), draft->Get(fkNumber), exported.Ext);
      WriteAllBytes(result, exported.Bytes);
    }
  }
  if (!result.empty()) {
    OpenBytes(result, exported.Bytes, "");
    if (exported.VisualReplaced)
      ZpInfo(ZpTr("Hinweis: Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen. Die sichtbare Rechnung wurde "
                  "aus den bestätigten Daten neu erzeugt.") +
             "\n\n" + exported.Report);
  } else if (AShowDialog) {
    // The user corrects the draft with the document in front of them.
    const bool shown = std::any_of(FTabs.begin(), FTabs.end(), [&](const auto& t) { return t->Doc.get() == ADocument; });
    if (shown)
      ActivateDocument(ADocument);
    else if (AOwned.get() == ADocument)
      AddDocumentTab(std::move(AOwned));
    ZpShowInvoiceCapture(ADocument, ADocument->SaveToBytes(), ADocument->Password(),
                         [this](const std::string& AFile, const TBytes& ABytes) { OpenBytes(AFile, ABytes, ""); },
                         true);
  }
  return result;
}
