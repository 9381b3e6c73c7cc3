// The commands of digital signatures ("sign.") and of the document's protection by password or
// certificate ("doc.encrypt", "doc.decrypt", "doc.certencrypt").
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// Registers signing, checking and extending signatures, creating a digital ID, and protecting a
// document. Long work runs inside ZpBusy, with its result written to a local variable captured by
// reference and shown after the busy state has ended. Commands that extend a signed document get
// the new file as bytes and hand them to SaveSigned, which reports whether they were saved. The
// time stamp service and the digital ID's path are kept in the settings under "sign.".
void TzpMainCommands::Sign(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  // An invisible signature still needs a place, so it gets page 0 and an empty rectangle. The last
  // argument is what sets certifying apart from plain signing.
  T.Add("sign.invisible", "Unsichtbar signieren",
        [](TzpMainForm& F, P) { F.SignAt(F.CurrentDocument(), 0, TpdfRect(), false); });
  T.Add("sign.certify", "Zertifizieren", [](TzpMainForm& F, P) { F.SignAt(F.CurrentDocument(), 0, TpdfRect(), true); });
  T.Add("sign.trust", "Zertifikat vertrauen", [](TzpMainForm& F, P) { F.TrustSigner(*F.CurrentDocument()); });
  T.Add("sign.verify", "Signaturen prüfen", [](TzpMainForm& F, P) {
    TzpDocument* d = F.CurrentDocument();
    std::vector<TpdfSignatureInfo> infos;
    // The check fetches what the document's certificates point to: the user sees that it goes online.
    ZpBusy(ZpTr("Signaturen prüfen"), [&] {
      ZpBusyStep(0, 0,
                 ZpTr("Online-Prüfung: Sperrinformationen der Zertifikate werden aus dem Internet abgerufen …"));
      infos = ZpVerifySignatures(*d, true);
    });
    F.ShowTextPanel(ZpTr("Signaturen"), PdfSignatureReport(infos));
  });
  // The trust list needs no document; the signature lines are verified anew afterwards.
  T.Add("sign.eutl", "EU-Vertrauensliste laden", [](TzpMainForm& F, P) {
    if (!ZpConfirm(ZpTr("Die EU-Vertrauensliste (qualifizierte Vertrauensdiensteanbieter aller Mitgliedstaaten) "
                        "jetzt laden? Das kann eine Minute dauern.")))
      return;
    int32_t count = 0;
    ZpBusy(ZpTr("EU-Vertrauensliste laden"), [&] { count = ZpUpdateEuTrustList(""); });
    ZpInfo(ZpTrFmt("EU-Vertrauensliste geladen: %d Zertifikate qualifizierter Aussteller und Zeitstempeldienste.",
                   {count}));
    // Resetting the version to -1 makes the remembered check count as outdated, so it has to
    // happen before UpdateStatus. If the loading throws, neither line runs and the old state
    // stays.
    if (F.FActive) F.FActive->SigVersion = -1;
    F.UpdateStatus();
  });
  T.Add("sign.ltv", "Validierungsdaten hinzufügen", [](TzpMainForm& F, P) {
    TzpDocument* d = F.CurrentDocument();
    // The test for a missing PDF comes first, since PdfHasSignatures is given the pointer.
    if (!d->Pdf() || !PdfHasSignatures(d->Pdf())) {
      ZpInfo(ZpTr("Das Dokument enthält keine Signaturen."));
      return;
    }
    TBytes b;
    ZpBusy(ZpTr("Validierungsdaten hinzufügen"), [&] { b = ZpAddLtv(*d); });
    // A document that has no file name yet passes true as the last argument. The success message
    // depends on SaveSigned, so a save that did not take place is not announced as done.
    if (F.SaveSigned(d, b, d->FileName().empty()))
      ZpInfo(ZpTr("Validierungsdaten (Zertifikate und Sperrinformationen) wurden hinzugefügt."));
  });
  T.Add("sign.timestamp", "Zeitstempel hinzufügen", [](TzpMainForm& F, P) {
    TzpDocument* d = F.CurrentDocument();
    // The address used last is offered again; the default serves until one has been stored.
    std::string url = ZpSettings().GetString("sign.tsa", ZpDefaultTsaUrl());
    if (!ZpAskText(ZpTr("Zeitstempel hinzufügen"), ZpTr("Zeitstempeldienst"), url)) return;
    url = Trim(url);
    // Stored before the request is made, so the address is offered again even if the service
    // fails.
    ZpSettings().SetString("sign.tsa", url);
    ZpSettings().Save();
    TBytes b;
    ZpBusy(ZpTr("Zeitstempel hinzufügen"), [&] { b = ZpAddDocTimestamp(*d, url); });
    if (F.SaveSigned(d, b, d->FileName().empty())) ZpInfo(ZpTr("Der Dokument-Zeitstempel wurde hinzugefügt."));
  });
  // A self-signed digital ID in a file of the user's choice, kept as the one to sign with.
  T.Add("sign.newid", "Digitale ID erstellen", [](TzpMainForm&, P) {
    // The order of the fields is fixed by the indexes used below: 0 name, 1 organisation, 2
    // e-mail, 3 password, 4 its repetition. A field inserted in between shifts them all.
    std::vector<TzpField> f{TzpField::Text(ZpTr("Name"), ""), TzpField::Text(ZpTr("Organisation"), ""),
                            TzpField::Text(ZpTr("E-Mail"), ""), TzpField::Password(ZpTr("Kennwort")),
                            TzpField::Password(ZpTr("Kennwort wiederholen"))};
    if (!ZpAsk(ZpTr("Digitale ID erstellen"), f)) return;
    const std::string name = Trim(f[0].Value);
    if (name.empty()) throw Exception(ZpTr("Bitte einen Namen angeben."));
    // Comparing the two entries alone would accept two empty ones, hence the separate test.
    if (f[3].Value.empty() || f[3].Value != f[4].Value)
      throw Exception(ZpTr("Die Kennwörter stimmen nicht überein oder sind leer."));
    std::string file;
    if (!ZpSaveFile(ZpTr("Digitale ID speichern"), ZpTr("Digitale IDs") + " (*.pfx)|*.pfx", name + ".pfx", file))
      return;
    // The texts are trimmed, but the password is passed on exactly as typed, spaces included.
    ZpBusy(ZpTr("Digitale ID erstellen"),
           [&] { ZpCreateDigitalId(name, Trim(f[1].Value), Trim(f[2].Value), file, f[3].Value); });
    // Set only after the file has been created: if that throws, the digital ID chosen earlier
    // stays in place. The path is stored, not the password.
    ZpSettings().SetString("sign.pfx", file);
    ZpSettings().Save();
    ZpInfo(ZpTr("Die digitale ID wurde erstellt. Sie ist selbst signiert: Empfänger müssen ihr ausdrücklich "
                "vertrauen."));
  });
  // Other names only need the open document.
  T.AddGroup("sign", [](TzpMainForm& F, P) { F.CurrentDocument(); });

  T.Add("doc.encrypt", "Kennwort festlegen",
        [](TzpMainForm& F, P) { F.EncryptWithPassword(F.CurrentDocument()); });
  // Enabled only for an open document whose PDF is encrypted. The tests run from left to right, so
  // a missing document or PDF gives false before it is dereferenced.
  T.Add("doc.decrypt", "Kennwort entfernen", [](TzpMainForm& F, P) {
    ZpDecrypt(*F.CurrentDocument());
    ZpInfo(ZpTr("Der Kennwortschutz wird beim Speichern entfernt."));
  }, [](const TzpDocument* D) { return D && D->Pdf() && D->Pdf()->IsEncrypted(); });
  T.Add("doc.certencrypt", "Mit Zertifikat verschlüsseln",
        [](TzpMainForm& F, P) { F.EncryptForCertificates(F.CurrentDocument()); });
}
