/*
 * Turns a document layout into an invoice draft, and a confirmed draft into XRechnung XML or a
 * ZUGFeRD PDF. Both the text layer and OCR end in ZpRecognizeLayout, which picks a template, hands
 * own names, calibration and supplier storage to the recogniser and then runs it. Export passes
 * its gates first and returns bytes; the caller asks ZpCaptureOutputName for a path and writes the
 * file. One static state keeps the loaded calibration version, the migration flag and the last
 * template error between calls.
 */
#include "app/capture/zefPDFApp.InvoiceCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/capture/zefPDFApp.Learn.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Supplier.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Main thread only, as the capture itself.
struct TCaptureState {
  // Kept beside the version because an empty version is a possible value: without this flag,
  // "nothing loaded yet" and "loaded without a version" would look the same to ZpCaptureCalibrate.
  bool CalibrationLoaded = false;
  std::string CalibrationVersion;
  // Set before the migration is tried, so a folder that fails to migrate is not gone through again
  // with each new store.
  bool TemplatesMigrated = false;
  // Written by ZpAutoTemplate, which reports failure through this text instead of an exception,
  // and emptied by it after a template was stored.
  std::string TemplateError;
  // An empty function here means the regular source; each one is tested before it is called.
  std::function<std::string()> CalibrationVersionSource, CalibrationDocumentSource, CalibrationResourceSource;
  std::string DocumentsFolder;
};

// The state is built on the first call, so it does not depend on the order in which static objects
// of different files are initialised.
TCaptureState& State() {
  static TCaptureState state;
  return state;
}

}  // namespace

// ---- Preparation and recognition ----

namespace {

std::string CalibrationVersion() {
  const auto& source = State().CalibrationVersionSource;
  return source ? source() : ZpLearnZefAiVersion("kalibrierung");
}

// The text is tested after trimming: a download that holds nothing but white space counts as
// absent and must not hide the shipped calibration.
std::string CalibrationText() {
  const TCaptureState& S = State();
  std::string text = S.CalibrationDocumentSource ? S.CalibrationDocumentSource() : ZpLearnZefAiDocument("kalibrierung");
  if (Trim(text).empty())
    text = S.CalibrationResourceSource ? S.CalibrationResourceSource() : ZpResourceText("LERN_KALIBRIERUNG");
  return text;
}

// Tries the override, the environment, the xdg tool and the home folder in this order. The first
// usable answer ends the search, so the process is started only if the two cheaper sources give
// nothing.
std::string DocumentsFolder() {
  if (!State().DocumentsFolder.empty()) return State().DocumentsFolder;
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && env[0]) return env;
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv ? homeEnv : "";
  // A fixed command without user input; its first line is the folder.
  if (FILE* p = popen("xdg-user-dir DOCUMENTS 2>/dev/null", "r")) {
    char buf[4096];
    std::string out;
    if (std::fgets(buf, sizeof buf, p)) out = Trim(buf);
    // Closed before the answer is judged, so that the return below cannot leave the pipe open.
    pclose(p);
    // Without a configured folder the tool answers with the home folder itself.
    if (!out.empty() && out != home && fs::path(out) != fs::path(home)) return out;
  }
  // Without HOME the path becomes "./Documents", relative to the working directory.
  return (fs::path(home.empty() ? "." : home) / "Documents").string();
}

// The file name without folder and without the text from its last point on.
std::string BaseNameOf(const std::string& AFile) {
  std::string name = fs::path(AFile).filename().string();
  const size_t dot = name.rfind('.');
  // A name whose only point stands first becomes empty: ".pdf" gives "". ZpCaptureOutputName then
  // builds the name from the invoice number instead.
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The overload with an error code answers false for a path that cannot be read, where the other
// overload would throw.
bool IsDirectory(const fs::path& APath) {
  std::error_code ec;
  return fs::is_directory(APath, ec);
}

}  // namespace

std::vector<std::string> ZpOwnPartyNames() {
  std::vector<std::string> names;
  const std::string text = ZpSettings().GetString("erfassen.eigene_firma", "");
  size_t start = 0;
  // The loop runs one step past the last character, so the end of the text closes a part just as a
  // separator does. With "A; B" the step i = 1 yields "A", and i = 4 yields " B", trimmed to "B".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ';' && text[i] != '\n') continue;
    std::string part = Trim(std::string_view(text).substr(start, i - start));
    if (!part.empty()) names.push_back(std::move(part));
    start = i + 1;
  }
  return names;
}

// Called ahead of each recognition in the capture code, so a change of the setting takes effect
// with the next invoice and needs no restart.
void ZpApplyOwnParty() { EiSetOwnCompanyNames(ZpOwnPartyNames()); }

void ZpCaptureCalibrate() {
  TCaptureState& S = State();
  std::string version;
  try {
    version = CalibrationVersion();
  } catch (const std::exception&) {
    // A version that cannot be read counts as the empty one. The comparison below still works, and
    // a calibration text is still looked for.
    version.clear();
  }
  // Both conditions are needed. On the first call the flag is false and loading goes ahead even if
  // the version is empty; on the second call the same empty version ends here.
  if (S.CalibrationLoaded && version == S.CalibrationVersion) return;
  // Remembered before loading, so that a failing version is not tried on every recognition.
  S.CalibrationLoaded = true;
  S.CalibrationVersion = version;
  try {
    // Fetching the text and parsing it lie in the same try block, so a failure of either ends in
    // the handler and recognition can go on.
    EiLoadCalibration(CalibrationText());
  } catch (const std::exception&) {
    EiLoadCalibration("");
  }
}

std::string ZpTemplateDir() { return (fs::path(ZpSettings().FDataDir) / "rechnungsvorlagen").string(); }

std::unique_ptr<TeiTemplateStore> ZpTemplateStore() {
  std::shared_ptr<IeiTemplateStorage> storage = ZpTemplateStorage();
  auto store = std::make_unique<TeiTemplateStore>(ZpTemplateDir(), storage);
  // Without a storage the flag stays false, so the move of the files is still made by a later call
  // that does get one.
  if (storage && !State().TemplatesMigrated) {
    State().TemplatesMigrated = true;
    try {
      store->MigrateFiles();
    } catch (const std::exception&) {
      // The files stay in the folder, where the store reads them as well.
    }
  }
  return store;
}

std::unique_ptr<TeiExtractedInvoice> ZpRecognizeLayout(TeiDocumentLayout& ALayout, const std::string& AFileName,
                                                       std::string& ANote) {
  ANote.clear();
  std::unique_ptr<TeiTemplate> tpl;
  {
    // The store lives only in this block. The template found is owned by tpl on its own, so it
    // outlasts the store and can be used for the recognition below.
    auto store = ZpTemplateStore();
    TeiTemplateMatch match;
    tpl = store->FindBest(ALayout, match);
    // FindBest can return a template that does not fit well enough; match tells the two cases
    // apart. A note is written just for a changed layout, and other misfits leave it empty.
    if (tpl && !match.Applicable) {
      if (match.LayoutChanged)
        ANote = ZpTrFmt("Vorlage „%s“ erkannt, aber das Layout hat sich geändert – sie wurde nicht angewandt.",
                        {tpl->Name});
      // From here on a non-null tpl means that the template is applied. The recognition and the
      // closing note both rely on that.
      tpl.reset();
    }
  }
  // These steps set what the recogniser reads besides its parameters, so they have to come before
  // EiRecognize. They hold beyond this call and are therefore set anew each time.
  ZpApplyOwnParty();
  ZpCaptureCalibrate();
  ALayout.SetFileName(AFileName);
  // With learning switched off nullptr is passed on purpose: it replaces a storage that an earlier
  // recognition may have set.
  EiSetSupplierStorage(ZpLearnEnabled() ? ZpSupplierStorage() : nullptr);
  auto draft = EiRecognize(ALayout, tpl.get(), ZpLearner("parteien"), ZpLearner("felder"), ZpLearner("spalten"));
  if (tpl) ANote = ZpTrFmt("Belegvorlage „%s“ (Version %d) angewandt.", {tpl->Name, tpl->Version});
  draft->SourceFile = AFileName;
  return draft;
}

std::unique_ptr<TeiExtractedInvoice> ZpCaptureInvoice(TpdfDocument* ADoc, const std::string& AFileName,
                                                      std::unique_ptr<TeiDocumentLayout>& ALayout,
                                                      std::string& ANote) {
  ALayout.reset();
  auto layout = EiPdfLayout(ADoc);
  auto draft = ZpRecognizeLayout(*layout, AFileName, ANote);
  // Handed over last, after recognition has succeeded, so the caller cannot end up with a layout
  // that has no draft belonging to it.
  ALayout = std::move(layout);
  return draft;
}

std::unique_ptr<TeiDocumentLayout> ZpCaptureOcrLayout(TpdfDocument* ADoc, const std::string& ALanguage) {
  // nullptr means that there is no text recognition at all, which callers tell apart from a layout
  // that was made but holds no text.
  if (!ZpOcrAvailable()) return nullptr;
  return EiOcrLayout(ADoc, ZpOcrEngine(), ZpOcrGreyRaster(ADoc), ALanguage, true, TpdfOcrProgress(), 300);
}

bool ZpCaptureRecognizeOcr(TpdfDocument* ADoc, const std::string& AFileName,
                           std::unique_ptr<TeiDocumentLayout>& ALayout, std::unique_ptr<TeiExtractedInvoice>& ADraft,
                           std::string& ANote) {
  if (!ADoc || !ADraft || !ADraft->NeedsOcr) return false;
  // Invoices from abroad come in too: German and English read them (a Spanish scan lost its
  // number and date to German alone).
  auto layout = ZpCaptureOcrLayout(ADoc, "de+en");
  if (!layout || !layout->HasText()) return false;
  std::string note;
  // The second attempt works on local objects. Draft, layout and note are replaced together
  // further down, so each early return leaves the caller's first result untouched.
  auto draft = ZpRecognizeLayout(*layout, AFileName, note);
  // A draft that still asks for text recognition is no gain over the first one, so it is dropped.
  if (draft->NeedsOcr) return false;
  ADraft = std::move(draft);
  ALayout = std::move(layout);
  ANote = note;
  return true;
}

// ---- Texts ----

std::string ZpLineCaption(TeiLineKey AKey) { return ZpTr(EiLineCaptions[AKey]); }

std::string ZpTargetName(TeiTarget ATarget) {
  switch (ATarget) {
    case etXRechnungUbl:
      return "XRechnung (UBL)";
    case etXRechnungCii:
      return "XRechnung (CII)";
    // The default covers etZugferd and also a value outside the enumeration, so some name is
    // returned in each case.
    default:
      return ZpTr("ZUGFeRD / Factur-X EN 16931 (PDF/A-3)");
  }
}

std::string ZpStateText(const TeiField& AField) {
  switch (AField.State) {
    case fsUnset:
      return ZpTr("nicht erkannt");
    case fsManual:
      return ZpTr("manuell");
    // The template rule is tested first and is shown without a check mark. A rule with "+check" in
    // it at 80 gives "erkannt, 80 % ✓"; "%%" in the patterns prints one percent sign.
    default:
      if (AField.Rule == "template") return ZpTrFmt("Vorlage, %d %%", {AField.Confidence});
      // A value that the invoice's own sums decided (net + VAT = gross, quantity × price) says so.
      if (AField.Rule.find("+check") != std::string::npos || AField.Rule.starts_with("consistency:"))
        return ZpTrFmt("erkannt, %d %%", {AField.Confidence}) + " ✓";
      return ZpTrFmt("erkannt, %d %%", {AField.Confidence});
  }
}

// Chooses the text by code, then by place and detail. A combination without a text of its own
// drops through the branches to the issue's own text at the end.
std::string ZpIssueText(const TeiIssue& AIssue) {
  // An issue may carry fewer arguments than its text uses; the missing ones are shown as empty
  // instead of being read past the end of the list.
  const std::string a0 = AIssue.Args.size() > 0 ? AIssue.Args[0] : std::string();
  const std::string a1 = AIssue.Args.size() > 1 ? AIssue.Args[1] : std::string();
  const std::string& code = AIssue.Code;
  const std::string& detail = AIssue.Detail;
  if (code == "ocr")
    return ZpTr("Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig.");
  if (code == "unsupported")
    return ZpTrFmt("Dokumentart %s wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, "
                   "Schluss- und Korrekturrechnungen bitte manuell behandeln.",
                   {a0});
  // Line -1 stands for the invoice as a whole, and 0 or more is the index of a line. The two codes
  // above are answered earlier because their texts name neither a field nor a line.
  if (AIssue.Line == -1) {
    const std::string caption = ZpFieldCaption(AIssue.Field);
    if (code == "missing") {
      static const std::pair<const char*, const char*> kMissing[] = {
          {"sellerTaxOrVat", "Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26)."},
          {"sellerAddress", "Verkäufer: Anschrift unvollständig (PLZ, Ort)."},
          {"buyerAddress", "Käufer: Anschrift unvollständig (PLZ, Ort)."},
          {"xrBuyerRef", "XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15)."},
          {"xrSellerEmail", "XRechnung: E-Mail des Verkäufers fehlt (BR-DE-6 Kontakt)."},
          {"xrSellerContact", "XRechnung: Ansprechpartner des Verkäufers fehlt (BR-DE-2)."},
          {"xrSellerPhone", "XRechnung: Telefon des Verkäufers fehlt (BR-DE-5)."},
          {"xrSellerElectronic", "XRechnung: elektronische Adresse des Verkäufers fehlt."},
          {"xrBuyerElectronic", "XRechnung: elektronische Adresse des Käufers fehlt."},
          {"xrPayment", "XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1)."},
          {"noLines", "Keine Rechnungspositionen."},
      };
      if (detail == "field") return ZpTrFmt("%s fehlt.", {caption});
      // An unknown detail ends this loop without a return and so reaches the fallback at the end.
      for (const auto& [d, text] : kMissing)
        if (detail == d) return ZpTr(text);
    } else if (code == "uncertain") {
      return ZpTrFmt("%s: unsicher erkannt („%s“, %s %%).", {caption, a0, a1});
    } else if (code == "mismatch") {
      return ZpTrFmt("%s: erkannt %s, berechnet %s.", {caption, a0, a1});
    } else if (code == "format") {
      if (detail == "amount") return ZpTrFmt("%s: kein gültiger Betrag.", {caption});
      if (detail == "date") return ZpTrFmt("%s: kein gültiges Datum (JJJJ-MM-TT).", {caption});
      if (detail == "vatShort") return ZpTr("Verkäufer: USt-IdNr. ist zu kurz.");
    }
  } else if (AIssue.Line >= 0) {
    const int32_t n = AIssue.Line + 1;
    if (code == "uncertain")
      return ZpTrFmt("Position %d: Zuordnung unsicher%s.", {n, a0.empty() ? std::string() : " – " + a0});
    if (code == "mismatch") return ZpTrFmt("Position %d: Netto erkannt %s, berechnet %s (Menge × Preis).", {n, a0, a1});
    if (code == "format") {
      // The first argument holds the internal name of the column. It is looked up here so that the
      // user reads the translated caption.
      for (int32_t k = 0; k < kEiLineKeyCount; ++k)
        if (a0 == EiLineKeyNames[k])
          return ZpTrFmt("Position %d: %s ist keine Zahl.", {n, ZpLineCaption(static_cast<TeiLineKey>(k))});
    } else if (code == "missing") {
      static const std::pair<const char*, const char*> kLineMissing[] = {
          {"description", "Position %d: Bezeichnung fehlt."},
          {"quantity", "Position %d: Menge fehlt."},
          {"unit", "Position %d: Einheit fehlt (z. B. C62 Stück, HUR Stunde)."},
          {"price", "Position %d: Einzelpreis oder Nettobetrag fehlt."},
          {"vatRate", "Position %d: Steuersatz fehlt."},
      };
      for (const auto& [d, text] : kLineMissing)
        if (detail == d) return ZpTrFmt(text, {n});
    }
  }
  return AIssue.Text;
}

// ---- Validation and export ----

std::string ZpCaptureValidationReport(const TeiExtractedInvoice& ADraft, TeiTarget ATarget, int32_t& AErrors) {
  // Zeroed before the conversion, so a caller that catches the exception below does not read an
  // old count.
  AErrors = 0;
  std::unique_ptr<TeiInvoice> inv = ADraft.ToInvoice(ATarget);
  if (!inv) throw Exception(ZpTr("Der Rechnungsentwurf lässt sich nicht in eine Rechnung umsetzen."));
  std::unique_ptr<TeiValidationResult> result = EiValidate(*inv);
  AErrors = result->ErrorCount();
  return result->Report();
}

bool ZpCheckHybridPdf(const TBytes& ABytes, std::string& AMessage) {
  AMessage.clear();
  // The finished bytes are parsed again, so the check covers the file as it will be written and
  // not the document object it came from.
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(ABytes, "");
  const std::vector<TpdfAIssue> issues = PdfValidateAPart(doc.get(), 3);
  const TeiHybridInfo info = EiFindHybridXml(doc.get());
  if (!issues.empty())
    AMessage = issues.front().Rule() + " " + issues.front().Message;
  else if (!info.Found)
    AMessage = ZpTr("XML nicht eingebettet");
  // Three things must hold together: no finding, the XML found, and part 3 reported. A finding
  // takes precedence over the missing XML in the message.
  return issues.empty() && info.Found && info.PdfAPart == 3;
}

std::string ZpSuggestedName(const std::string& ANumber, const std::string& AExt) {
  std::string name = ANumber.empty() ? std::string("Rechnung") : ANumber;
  // Path separators and the colon would split or spoil the file name: "RE/2024/7" with ".xml"
  // becomes "RE-2024-7.xml".
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':') c = '-';
  // The whole number stays: "RE.2024.7" and "RE.2024.8" must not share a name.
  return name + AExt;
}

TzpCaptureResult ZpExportCapturedInvoice(const TeiExtractedInvoice& ADraft, TeiTarget ATarget,
                                         const TBytes& AOriginal, const std::string& APassword) {
  TzpCaptureResult result;
  std::string blocking;
  // The errors are collected before the exception is raised, so the user reads the whole list and
  // not just the first item. Warnings and hints do not block.
  for (const TeiIssue& issue : ADraft.Issues(ATarget))
    if (issue.Severity == isError) blocking += "– " + ZpIssueText(issue) + "\n";
  if (!blocking.empty())
    throw Exception(ZpTr("Der Export ist gesperrt, bis diese Punkte behoben sind:") + "\n" + blocking);
  if (!ADraft.Confirmed)
    throw Exception(
        ZpTr("Bitte die Daten prüfen und die Bestätigung setzen, bevor die E-Rechnung erzeugt wird."));

  std::unique_ptr<TeiInvoice> inv = ADraft.ToInvoice(ATarget);
  if (!inv) throw Exception(ZpTr("Der Rechnungsentwurf lässt sich nicht in eine Rechnung umsetzen."));
  {
    // The rules are checked on the converted invoice, the same object that the writers below
    // receive, so what was checked is what gets written.
    std::unique_ptr<TeiValidationResult> validation = EiValidate(*inv);
    if (validation->ErrorCount() > 0)
      throw Exception(ZpTr("Die Rechnung verstößt gegen Geschäftsregeln der EN 16931:") + "\n" + validation->Report());
    result.Report = validation->Report();
  }
  std::vector<std::string> notes;
  switch (ATarget) {
    case etXRechnungUbl:
      result.Bytes = EiInvoiceToXml(*inv, epXRechnungUbl, &notes);
      result.Ext = ".xml";
      break;
    case etXRechnungCii:
      result.Bytes = EiInvoiceToXml(*inv, epXRechnungCii, &notes);
      result.Ext = ".xml";
      break;
    default: {
      result.Ext = ".pdf";
      // Turns true only when the original pages were used and the result passed the check.
      // Otherwise the block below renders a new invoice, which also serves a draft without
      // original bytes.
      bool taken = false;
      if (!AOriginal.empty()) {
        std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(AOriginal, APassword);
        if (doc->IsEncrypted()) {
          notes.push_back(ZpTr("Das Original-PDF ist verschlüsselt und kann nicht als ZUGFeRD-Träger dienen."));
        } else {
          EiMakeHybrid(doc.get(), *inv, hvFacturX, &notes);
          // These bytes are provisional: if the check fails, they are overwritten by the newly
          // rendered file and just the note about the reason remains.
          result.Bytes = doc->SaveToBytes();
          std::string message;
          if (ZpCheckHybridPdf(result.Bytes, message))
            taken = true;
          else
            notes.push_back(ZpTrFmt("Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen (%s).", {message}));
        }
      }
      if (!taken) {
        result.Bytes = EiCreateHybridPdf(*inv, hvFacturX, &notes);
        result.VisualReplaced = true;
        std::string message;
        // The rendered file is the last resort. If it fails the check as well, nothing is left to
        // fall back on and the export ends with an exception.
        if (!ZpCheckHybridPdf(result.Bytes, message))
          throw Exception(ZpTrFmt("Die ZUGFeRD-Datei besteht die PDF/A-3-Prüfung nicht: %s", {message}));
        notes.push_back(ZpTr("Hinweis: Die sichtbare Rechnung wurde aus den bestätigten Daten neu erzeugt; das "
                             "Original-PDF ist nicht enthalten."));
      }
      break;
    }
  }
  if (!notes.empty()) {
    result.Report += "\n";
    for (const std::string& note : notes) result.Report += note + "\n";
  }
  result.SuggestedName = ZpSuggestedName(inv->Id, result.Ext);
  return result;
}

std::string ZpCaptureOutputName(const std::string& ASourceFile, const std::string& ANumber, const std::string& AExt) {
  fs::path folder = Trim(ZpSettings().GetString("erfassen.ordner", ""));
  // A configured folder is created when missing. If that fails it is cleared, and the choice moves
  // on to the folder of the source file and then to the documents folder.
  if (!folder.empty() && !IsDirectory(folder)) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !IsDirectory(folder)) folder.clear();
  }
  if (folder.empty() && !ASourceFile.empty()) {
    // A source given without a folder has an empty parent path; it is passed over so that the file
    // does not land in the working directory.
    const fs::path dir = fs::path(ASourceFile).parent_path();
    if (!dir.empty() && IsDirectory(dir)) folder = dir;
  }
  if (folder.empty()) {
    folder = fs::path(DocumentsFolder()) / "zefPDF" / "E-Rechnungen";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a folder that cannot be made fails with the write
  }
  std::string base = BaseNameOf(ASourceFile);
  if (base.empty()) {
    std::string number = Trim(ANumber);
    // The number becomes part of a file name here, so control characters, slashes, tildes, spaces
    // and points are replaced: "RE 2024.7" gives "Rechnung-RE-2024-7".
    for (char& c : number)
      if (static_cast<unsigned char>(c) < 32 || c == '/' || c == '~' || c == ' ' || c == '.') c = '-';
    base = number.empty() ? std::string("Rechnung") : "Rechnung-" + number;
  }
  const std::string suffix = SameText(AExt, ".pdf") ? "_ZUGFeRD" : "_XRechnung";
  fs::path path = folder / (base + suffix + AExt);
  std::error_code ec;
  // Counts up from 2 until a name is free: after "Beleg_ZUGFeRD.pdf" comes "Beleg_ZUGFeRD_2.pdf".
  // The name is looked up and not reserved, so the caller should write the file soon afterwards.
  for (int32_t n = 2; fs::exists(path, ec); ++n) path = folder / (base + suffix + "_" + IntToStr(n) + AExt);
  return path.string();
}

TeiTarget ZpCaptureTarget() {
  const int32_t v = ZpSettings().GetInt("erfassen.ziel", etZugferd);
  // The clamp relies on etXRechnungUbl being the lowest and etZugferd the highest value. A stored
  // number above the range turns into ZUGFeRD, one below it into UBL.
  return static_cast<TeiTarget>(std::clamp<int32_t>(v, etXRechnungUbl, etZugferd));
}

void ZpSetCaptureTarget(TeiTarget ATarget) { ZpSettings().SetInt("erfassen.ziel", ATarget); }

// ---- Templates ----

std::string ZpSaveTemplate(TeiExtractedInvoice& ADraft, const TeiDocumentLayout& ALayout, const std::string& AName) {
  std::unique_ptr<TeiTemplate> tpl = EiTemplateFromExtraction(ADraft, ALayout, AName);
  auto store = ZpTemplateStore();
  const std::string key = UnicodeLowerCase(AName);
  for (const auto& stored : store->List())
    if (UnicodeLowerCase(stored->Name) == key) {
      // Taking over id, version and creation date makes the new template a successor of the stored
      // one, so that Save replaces it instead of adding a second of the same name.
      tpl->Id = stored->Id;
      tpl->Version = stored->Version;
      tpl->Created = stored->Created;
    }
  store->Save(*tpl);
  // The draft remembers its template; ZpAutoTemplate looks at this name first, so a later
  // automatic save goes to the same template.
  ADraft.TemplateId = tpl->Id;
  ADraft.TemplateName = tpl->Name;
  return tpl->Name;
}

std::string ZpAutoTemplate(TeiExtractedInvoice* ADraft, const TeiDocumentLayout* ALayout) {
  if (!ADraft || !ALayout || !ADraft->Confirmed) return {};
  // The name comes from the template used, then from the seller's name, then from the VAT id.
  // Without one of them there is nothing to file the template under, so none is stored.
  std::string name = ADraft->TemplateName;
  if (name.empty()) name = Trim(ADraft->Get(fkSellerName));
  if (name.empty()) name = Trim(ADraft->Get(fkSellerVatId));
  if (name.empty()) return {};
  try {
    // Runs before saving, because the template is built from the draft together with the layout
    // and the places found here belong to that draft.
    EiLocateFieldSources(ALayout, ADraft);
    std::string stored = ZpSaveTemplate(*ADraft, *ALayout, name);
    State().TemplateError.clear();
    return stored;
  } catch (const std::exception& e) {
    State().TemplateError = e.what();
  } catch (...) {
    State().TemplateError = ZpTr("Unbekannter Fehler");
  }
  return {};
}

std::string ZpTemplateLastError() { return State().TemplateError; }

// ---- Geometry and units ----

TpdfQuad ZpQuadOf(TpdfDocument* ADoc, const TeiFieldSource& ASource) {
  const TpdfRect r = EiLayoutToPdfRect(ADoc, ASource.Page, ASource.R);
  TpdfQuad q;
  // The corners run from bottom left over bottom right and top right to top left, in PDF
  // coordinates where the y axis points upwards.
  q.P1 = {r.Left, r.Bottom};
  q.P2 = {r.Right, r.Bottom};
  q.P3 = {r.Right, r.Top};
  q.P4 = {r.Left, r.Top};
  return q;
}

// The way back from ZpQuadOf: a rectangle in PDF coordinates becomes a source in layout
// coordinates, the form in which drafts keep their places.
TeiFieldSource ZpSourceOf(TpdfDocument* ADoc, int32_t APage, const TpdfRect& ARect) {
  return EiSourceOf(APage, EiPdfToLayoutRect(ADoc, APage, ARect));
}

std::vector<std::string> ZpUnitChoices() {
  static const char* const kCodes[] = {"C62", "HUR", "DAY", "MON", "WEE", "ANN", "MIN", "KGM", "GRM",
                                       "TNE", "LTR", "MTR", "MTK", "MTQ", "KMT", "XPK", "SET", "LS"};
  std::vector<std::string> out;
  for (const char* code : kCodes) out.push_back(ZpUnitChoiceOfCode(code));
  return out;
}

std::string ZpUnitChoiceOfCode(const std::string& ACode) {
  if (ACode.empty()) return {};
  return ACode + " – " + ZpTr(EiUnitName(ACode));
}

// Reads back what ZpUnitChoiceOfCode wrote by taking the text up to the first space: "C62 – ..."
// gives "C62". The code must therefore stay in front and be followed by a space.
std::string ZpUnitCodeOfChoice(const std::string& AChoice) {
  std::string code = Trim(AChoice);
  if (const size_t space = code.find(' '); space != std::string::npos) code.erase(space);
  return UpperCase(code);
}

namespace zef::app::detail {

void SetCaptureCalibrationSourcesForTests(std::function<std::string()> AVersion,
                                          std::function<std::string()> ADocument,
                                          std::function<std::string()> AResource) {
  TCaptureState& S = State();
  S.CalibrationVersionSource = std::move(AVersion);
  S.CalibrationDocumentSource = std::move(ADocument);
  S.CalibrationResourceSource = std::move(AResource);
  S.CalibrationLoaded = false;
  S.CalibrationVersion.clear();
}

void SetDocumentsFolderForTests(std::string AFolder) { State().DocumentsFolder = std::move(AFolder); }
std::string CaptureDocumentsFolder() { return DocumentsFolder(); }

}  // namespace zef::app::detail
