// The commands of digital signatures ("sign.") and of the document's protection by password or
// certificate ("doc.encrypt", "doc.decrypt", "doc.certencrypt").
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Types.h"

void TzpMainCommands::Sign(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto sign = [](TzpMainForm& F, P C) { F.CmdSign(C.Name); };
  T.Add("sign.invisible", "Unsichtbar signieren",
        [](TzpMainForm& F, P) { F.SignAt(F.CurrentDocument(), 0, TpdfRect(), false); });
  T.Add("sign.certify", "Zertifizieren", [](TzpMainForm& F, P) { F.SignAt(F.CurrentDocument(), 0, TpdfRect(), true); });
  T.Add("sign.trust", "Zertifikat vertrauen", [](TzpMainForm& F, P) { F.TrustSigner(*F.CurrentDocument()); });
  static const std::pair<const char*, const char*> kSign[] = {
      {"verify", "Signaturen prüfen"},
      {"eutl", "EU-Vertrauensliste laden"},
      {"ltv", "Validierungsdaten hinzufügen"},
      {"timestamp", "Zeitstempel hinzufügen"},
      {"newid", "Digitale ID erstellen"}};
  for (const auto& [name, caption] : kSign) T.Add(std::string("sign.") + name, caption, sign);
  T.AddGroup("sign", sign);

  T.Add("doc.encrypt", "Kennwort festlegen",
        [](TzpMainForm& F, P) { F.EncryptWithPassword(F.CurrentDocument()); });
  T.Add("doc.decrypt", "Kennwort entfernen", [](TzpMainForm& F, P) {
    ZpDecrypt(*F.CurrentDocument());
    ZpInfo(ZpTr("Der Kennwortschutz wird beim Speichern entfernt."));
  }, [](const TzpDocument* D) { return D && D->Pdf() && D->Pdf()->IsEncrypted(); });
  T.Add("doc.certencrypt", "Mit Zertifikat verschlüsseln",
        [](TzpMainForm& F, P) { F.EncryptForCertificates(F.CurrentDocument()); });
}
