/*
 * Turns settings and ID lists into dialog rows, lets ZpAsk show them, and maps the chosen texts
 * back to positions or permissions. The translated captions double as keys, so a choice must be
 * compared in the language it was offered in. ZpAskSign takes its presets from the "sign.*"
 * settings but writes nothing back; that happens only when ZpStoreSignAnswers is called with the
 * answers.
 */
#include "app/window/zefPDFApp.SignDialogs.h"

#include <algorithm>
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "platform/rtl/zefRtl.DateUtils.h"

namespace fs = std::filesystem;

namespace {

// The position of the value among the choices; -1 when it is none of them.
int32_t ChoiceIndex(const TzpField& AField) {
  const auto it = std::find(AField.Choices.begin(), AField.Choices.end(), AField.Value);
  return it == AField.Choices.end() ? -1 : static_cast<int32_t>(it - AField.Choices.begin());
}

// Keeps a stored position usable when the list has changed: position 7 in a list of four gives the
// last entry, -1 the first, and an empty list an empty text.
std::string At(const std::vector<std::string>& AList, int32_t AIndex) {
  if (AList.empty()) return {};
  return AList[static_cast<size_t>(std::clamp<int32_t>(AIndex, 0, static_cast<int32_t>(AList.size()) - 1))];
}

}  // namespace

std::string ZpOtherIdFile() { return ZpTr("Andere Datei (.pfx/.p12) …"); }

// The order carries meaning because callers get back only a position. With two store IDs and an
// existing "sign.pfx", 0 and 1 are the store's, 2 is that file and 3, always the last, asks for
// another file.
std::vector<std::string> ZpSignIdChoices(const std::vector<TzpStoreId>& AStore) {
  std::vector<std::string> ids;
  for (const TzpStoreId& s : AStore) ids.push_back(s.Caption());
  const std::string pfx = ZpSettings().GetString("sign.pfx", "");
  std::error_code ec;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  if (!pfx.empty() && fs::is_regular_file(pfx, ec)) ids.push_back(fs::path(pfx).filename().string());
  ids.push_back(ZpOtherIdFile());
  return ids;
}

std::vector<std::string> ZpSignFormats() {
  return {ZpTr("PAdES B-B (Standard)"), ZpTr("PAdES B-T (mit Zeitstempel)"),
          ZpTr("PAdES B-LT (Langzeit, mit Sperrinformationen)"), ZpTr("PAdES B-LTA (Langzeit mit Archiv-Zeitstempel)")};
}

std::vector<std::string> ZpCertifyChoices() {
  return {ZpTr("Keine Änderungen erlaubt"), ZpTr("Formulare ausfüllen und signieren erlaubt"),
          ZpTr("Ausfüllen, signieren und kommentieren erlaubt")};
}

std::vector<std::string> ZpPermissionChoices() {
  return {ZpTr("Alle Rechte"), ZpTr("Lesen und drucken"), ZpTr("Nur lesen")};
}

// Compares with the captions in the current language. "Nur lesen" has no branch of its own: it
// ends in the empty set like any unknown text.
TpdfPermissions ZpPermissionsOf(const std::string& AChoice) {
  if (AChoice == ZpTr("Alle Rechte"))
    return {ppPrint, ppModify, ppCopy, ppAnnotate, ppFillForms, ppExtract, ppAssemble, ppPrintHigh};
  if (AChoice == ZpTr("Lesen und drucken")) return {ppPrint, ppCopy, ppExtract, ppPrintHigh};
  return {};
}

bool ZpAskSign(bool ACertify, const std::vector<std::string>& AIds, TzpSignAnswers& AAnswers) {
  const TzpSettings& s = ZpSettings();
  const std::vector<std::string> formats = ZpSignFormats();
  const std::vector<std::string> certify = ZpCertifyChoices();
  std::vector<TzpField> f{
      TzpField::Choice(ZpTr("Digitale ID"), AIds, At(AIds, s.GetInt("sign.idindex", 0))),
      TzpField::Password(ZpTr("Kennwort der ID-Datei")),
      TzpField::Text(ZpTr("Grund"), s.GetString("sign.reason", "")),
      TzpField::Text(ZpTr("Ort der Signatur"), s.GetString("sign.location", "")),
      TzpField::Choice(ZpTr("Signaturformat"), formats, At(formats, s.GetInt("sign.level", 0))),
      TzpField::Text(ZpTr("Zeitstempeldienst"), s.GetString("sign.tsa", ZpDefaultTsaUrl()))};
  // This row must stay last: it exists only when certifying, and the reads below go by fixed
  // position. Its preset is always the second choice, not a stored one.
  if (ACertify) f.push_back(TzpField::Choice(ZpTr("Erlaubte Änderungen"), certify, certify[1]));
  if (!ZpAsk(ACertify ? ZpTr("Zertifizieren") : ZpTr("Signieren"), f)) return false;
  // May be -1 when the value is none of the offered IDs, while format and certification fall back
  // to 0. After a cancel AAnswers is left untouched.
  AAnswers.IdIndex = ChoiceIndex(f[0]);
  AAnswers.Password = f[1].Value;
  AAnswers.Reason = f[2].Value;
  AAnswers.Location = f[3].Value;
  AAnswers.Format = std::max(ChoiceIndex(f[4]), 0);
  AAnswers.Tsa = Trim(f[5].Value);
  AAnswers.Certify = ACertify ? std::max(ChoiceIndex(f[6]), 0) : 0;
  return true;
}

void ZpStoreSignAnswers(const TzpSignAnswers& AAnswers) {
  TzpSettings& s = ZpSettings();
  // An ID position of -1 is stored as 0, so the next dialog presets the first entry. The
  // certification choice is not stored.
  s.SetInt("sign.idindex", std::max(AAnswers.IdIndex, 0));
  s.SetString("sign.reason", AAnswers.Reason);
  s.SetString("sign.location", AAnswers.Location);
  s.SetInt("sign.level", AAnswers.Format);
  s.SetString("sign.tsa", AAnswers.Tsa);
  s.Save();
}

std::string ZpSignAppearanceText(const std::string& ASigner, TDateTime ALocalTime, const std::string& AReason,
                                 const std::string& ALocation) {
  // In this format "nn" means minutes, as "mm" is the month.
  std::string t = ZpTr("Digital signiert von") + " " + ASigner + "\n" + ZpTr("Datum") + ": " +
                  FormatDateTime("dd.mm.yyyy hh:nn", ALocalTime);
  if (!AReason.empty()) t += "\n" + ZpTr("Grund") + ": " + AReason;
  if (!ALocation.empty()) t += "\n" + ZpTr("Ort") + ": " + ALocation;
  return t;
}

std::string ZpSignedFileProposal(const TzpDocument& ADoc) {
  // Only a name is proposed, without the folder: "/tmp/Vertrag.pdf" gives "Vertrag_signiert.pdf"
  // in German.
  if (!ADoc.FileName().empty()) return fs::path(ADoc.FileName()).stem().string() + "_" + ZpTr("signiert") + ".pdf";
  return fs::path(ADoc.Title()).replace_extension(".pdf").string();
}

bool ZpAskCertEncrypt(const std::vector<std::string>& AIds, TzpCertEncryptAnswers& AAnswers) {
  const std::vector<std::string> rights = ZpPermissionChoices();
  std::vector<TzpField> f{TzpField::Choice(ZpTr("Eigene digitale ID"), AIds, At(AIds, 0)),
                          TzpField::Password(ZpTr("Kennwort der ID-Datei")),
                          TzpField::Choice(ZpTr("Rechte der Empfänger"), rights, rights[1])};
  if (!ZpAsk(ZpTr("Mit Zertifikat verschlüsseln"), f)) return false;
  AAnswers.IdIndex = ChoiceIndex(f[0]);
  AAnswers.Password = f[1].Value;
  // Kept as the translated text, ready for ZpPermissionsOf.
  AAnswers.Rights = f[2].Value;
  return true;
}
