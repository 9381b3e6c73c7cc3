// Invoice capture without a window: settings, texts, the three export gates, the targets'
// files, output and suggested names, templates and the calibration's precedence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

namespace fs = std::filesystem;
using zef::test::TTempDir;

// Restores the setting when the test ends.
class TSettingScope {
 public:
  explicit TSettingScope(std::string AKey) : FKey(std::move(AKey)) {
    // Reads through FKey, as AKey has already been moved from. A key that was not set is
    // remembered as "".
    FOld = zef::test::AppTestSettings().GetString(FKey, "");
  }
  // Runs on an early return from a failed ASSERT too. A key that was absent before ends up stored
  // as an empty string, not removed.
  ~TSettingScope() { ZpSettings().SetString(FKey, FOld); }

 private:
  std::string FKey, FOld;
};

TEST(ZpCaptureSettings, OwnNamesAndTarget) {
  TSettingScope own("erfassen.eigene_firma");
  // Cut at the semicolons this gives " Muster GmbH ", a lone line break and "Beispiel AG".
  // Trimming empties the middle piece, which must then drop out of the list.
  ZpSettings().SetString("erfassen.eigene_firma", " Muster GmbH ;\n;Beispiel AG");
  EXPECT_EQ(ZpOwnPartyNames(), (std::vector<std::string>{"Muster GmbH", "Beispiel AG"}));
  ZpSettings().SetString("erfassen.eigene_firma", "  ");
  EXPECT_TRUE(ZpOwnPartyNames().empty());

  // Stored numbers outside the range go to the nearest target: 7 becomes the last one, -3 the
  // first.
  const struct {
    int32_t Stored;
    TeiTarget Target;
  } cases[] = {{7, etZugferd}, {-3, etXRechnungUbl}, {1, etXRechnungCii}, {0, etXRechnungUbl}};
  for (const auto& c : cases) {
    ZpSettings().SetInt("erfassen.ziel", c.Stored);
    EXPECT_EQ(ZpCaptureTarget(), c.Target) << c.Stored;
  }
  ZpSetCaptureTarget(etZugferd);
  // The setting holds the enumeration's number, so reordering TeiTarget would change the meaning
  // of settings already saved.
  EXPECT_EQ(ZpSettings().GetInt("erfassen.ziel", -1), 2);
  EXPECT_EQ(ZpTargetName(etXRechnungCii), "XRechnung (CII)");
  EXPECT_EQ(ZpTargetName(etZugferd), "ZUGFeRD / Factur-X EN 16931 (PDF/A-3)");
}

TEST(ZpCaptureTexts, StatesUnitsAndCaptions) {
  EXPECT_EQ(ZpStateText(TeiField::Unset()), "nicht erkannt");
  EXPECT_EQ(ZpStateText(TeiField::Manual("x")), "manuell");
  // The rule name picks the word: "template" gives "Vorlage", while "heading" below gives
  // "erkannt".
  EXPECT_EQ(ZpStateText(TeiField::Recognized("x", EiNoSource(), "x", "template", 90)), "Vorlage, 90 %");
  EXPECT_EQ(ZpStateText(TeiField::Recognized("x", EiNoSource(), "x", "heading", 45)), "erkannt, 45 %");
  // A value that the sums of the invoice decided shows the check.
  EXPECT_EQ(ZpStateText(TeiField::Recognized("x", EiNoSource(), "x", "total:MwSt+check", 80)),
            "erkannt, 80 % ✓");
  // The check mark appears for a rule that begins with "consistency:" as well as for one that ends
  // in "+check".
  EXPECT_EQ(ZpStateText(TeiField::Recognized("x", EiNoSource(), "x", "consistency:Summe", 85)),
            "erkannt, 85 % ✓");
  EXPECT_EQ(ZpLineCaption(lkVatRate), "USt-%");
  const std::vector<std::string> units = ZpUnitChoices();
  ASSERT_EQ(units.size(), 18u);
  EXPECT_EQ(units.front(), "C62 – Stk");
  // A unit without a short name of its own repeats its code, so the entry still has the form "code
  // – name".
  EXPECT_EQ(units[4], "WEE – WEE");
  EXPECT_EQ(units.back(), "LS – LS");
  // The way back from entry to code tolerates a leading blank and small letters.
  EXPECT_EQ(ZpUnitCodeOfChoice(" c62 – Stk"), "C62");
  EXPECT_EQ(ZpUnitChoiceOfCode(""), "");
  EXPECT_EQ(ZpUnitChoiceOfCode("MTK"), "MTK – m²");
}

// Builds an issue by hand. ALine counts from 0 while the texts count from 1, so 0 reads "Position
// 1"; a negative ALine means the issue concerns the invoice as a whole.
TeiIssue Issue(const char* ACode, const char* ADetail, int32_t ALine, std::vector<std::string> AArgs = {},
               TeiFieldKey AField = fkDocumentType) {
  TeiIssue I;
  I.Code = ACode;
  I.Detail = ADetail;
  I.Line = ALine;
  I.Args = std::move(AArgs);
  I.Field = AField;
  // Every issue without a line gets a field, fkDocumentType unless the row names another, even
  // where the text does not use it.
  I.HasField = ALine < 0;
  // A marker for the fallback: a row that expects "Originaltext" shows that ZpIssueText had no
  // wording for that code, detail or argument and returned the raw text.
  I.Text = "Originaltext";
  return I;
}

// The order of the arguments matters: for "mismatch" the recognised amount comes first and the
// computed one second. An unknown line key such as "colour" must give the raw text, not a sentence
// with a gap.
TEST(ZpCaptureTexts, IssueTextTableRowByRow) {
  const struct {
    TeiIssue I;
    const char* Text;
  } rows[] = {
      {Issue("ocr", "", -1), "Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig."},
      {Issue("unsupported", "", -1, {"326"}),
       "Dokumentart 326 wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, Schluss- und "
       "Korrekturrechnungen bitte manuell behandeln."},
      {Issue("missing", "field", -1, {}, fkDocumentType), "Dokumentart fehlt."},
      {Issue("missing", "sellerTaxOrVat", -1), "Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26)."},
      {Issue("missing", "sellerAddress", -1), "Verkäufer: Anschrift unvollständig (PLZ, Ort)."},
      {Issue("missing", "buyerAddress", -1), "Käufer: Anschrift unvollständig (PLZ, Ort)."},
      {Issue("missing", "xrBuyerRef", -1), "XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15)."},
      {Issue("missing", "xrSellerEmail", -1), "XRechnung: E-Mail des Verkäufers fehlt (BR-DE-6 Kontakt)."},
      {Issue("missing", "xrSellerContact", -1), "XRechnung: Ansprechpartner des Verkäufers fehlt (BR-DE-2)."},
      {Issue("missing", "xrSellerPhone", -1), "XRechnung: Telefon des Verkäufers fehlt (BR-DE-5)."},
      {Issue("missing", "xrSellerElectronic", -1), "XRechnung: elektronische Adresse des Verkäufers fehlt."},
      {Issue("missing", "xrBuyerElectronic", -1), "XRechnung: elektronische Adresse des Käufers fehlt."},
      {Issue("missing", "xrPayment", -1), "XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1)."},
      {Issue("missing", "noLines", -1), "Keine Rechnungspositionen."},
      {Issue("uncertain", "field", -1, {"RE 4711", "45"}, fkNumber),
       "Rechnungsnummer: unsicher erkannt („RE 4711“, 45 %)."},
      {Issue("mismatch", "total", -1, {"10,00", "11,00"}, fkNetTotal), "Nettobetrag: erkannt 10,00, berechnet 11,00."},
      {Issue("format", "amount", -1, {}, fkGrossTotal), "Bruttobetrag: kein gültiger Betrag."},
      {Issue("format", "date", -1, {}, fkDueDate), "Fällig am: kein gültiges Datum (JJJJ-MM-TT)."},
      {Issue("format", "vatShort", -1), "Verkäufer: USt-IdNr. ist zu kurz."},
      {Issue("uncertain", "line", 0, {"Spalten geraten"}), "Position 1: Zuordnung unsicher – Spalten geraten."},
      {Issue("uncertain", "line", 1, {""}), "Position 2: Zuordnung unsicher."},
      {Issue("mismatch", "line", 2, {"5,00", "6,00"}), "Position 3: Netto erkannt 5,00, berechnet 6,00 (Menge × Preis)."},
      {Issue("format", "notNumber", 0, {"unitPrice"}), "Position 1: Einzelpreis ist keine Zahl."},
      {Issue("format", "notNumber", 0, {"colour"}), "Originaltext"},
      {Issue("missing", "description", 3), "Position 4: Bezeichnung fehlt."},
      {Issue("missing", "quantity", 0), "Position 1: Menge fehlt."},
      {Issue("missing", "unit", 0), "Position 1: Einheit fehlt (z. B. C62 Stück, HUR Stunde)."},
      {Issue("missing", "price", 0), "Position 1: Einzelpreis oder Nettobetrag fehlt."},
      {Issue("missing", "vatRate", 0), "Position 1: Steuersatz fehlt."},
      {Issue("missing", "vatExemptionReason", -1), "Originaltext"},
      {Issue("new", "", -1), "Originaltext"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ZpIssueText(row.I), row.Text) << row.I.Code << "/" << row.I.Detail << "/" << row.I.Line;

  // Every issue a real draft gives has a text of its own (none falls through to the raw text).
  TeiExtractedInvoice empty;
  // One line with a word as its quantity adds a line issue to the header issues of an otherwise
  // empty invoice.
  empty.AddLine()->Fields[lkQuantity] = TeiField::Manual("zwei");
  for (const TeiIssue& issue : empty.Issues(etXRechnungUbl)) EXPECT_NE(ZpIssueText(issue), "") << issue.Code;
  const auto issues = empty.Issues(etXRechnungUbl);
  EXPECT_TRUE(std::any_of(issues.begin(), issues.end(),
                          [](const TeiIssue& I) { return ZpIssueText(I) == "Position 1: Menge ist keine Zahl."; }));
}

// Each step repairs what the previous gate refused, so the next refusal can come only from the
// following gate. The steps share one draft and must keep their order.
TEST(ZpCaptureExport, ThreeGatesInOrder) {
  // Issue gate before the confirmation gate: a draft with an error and without confirmation.
  auto draft = zef::test::CompleteCapture();
  draft->Confirmed = false;
  // The sample seller has no other tax number, so emptying the VAT number is enough to raise
  // BR-CO-26.
  draft->SetManual(fkSellerVatId, "");
  try {
    ZpExportCapturedInvoice(*draft, etXRechnungUbl, {}, "");
    // FAIL() records the failure and returns from the test; it is reached only if the export did
    // not throw.
    FAIL() << "no refusal";
  } catch (const std::exception& e) {
    // The whole message is compared, which also shows that the missing confirmation is not
    // mentioned while draft errors remain.
    EXPECT_EQ(std::string(e.what()), "Der Export ist gesperrt, bis diese Punkte behoben sind:\n"
                                     "– Verkäufer: USt-IdNr. oder Steuernummer fehlt (BR-CO-26).\n");
  }
  // Without errors, the missing confirmation.
  draft->SetManual(fkSellerVatId, "DE136695976");
  try {
    ZpExportCapturedInvoice(*draft, etXRechnungUbl, {}, "");
    FAIL() << "no refusal";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Bitte die Daten prüfen und die Bestätigung setzen, bevor die E-Rechnung erzeugt wird.");
  }
  // Confirmed, no draft errors, but a business rule broken: a currency that is no ISO 4217 code.
  draft->Confirmed = true;
  // SetManual on the draft leaves Confirmed as it is; otherwise the confirmation gate would refuse
  // this export and the last one below. In the capture window an edit does take the confirmation
  // away.
  draft->SetManual(fkCurrency, "ABC");
  int32_t errors = 0;
  // Made outside the export so that the refusal can be compared with it word for word.
  const std::string report = ZpCaptureValidationReport(*draft, etXRechnungUbl, errors);
  // Without errors the export would not refuse. Skipping it then lets the check after this block
  // fail with the report in its output.
  if (errors > 0) {
    try {
      ZpExportCapturedInvoice(*draft, etXRechnungUbl, {}, "");
      FAIL() << "no refusal";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Die Rechnung verstößt gegen Geschäftsregeln der EN 16931:\n" + report);
    }
  }
  EXPECT_GT(errors, 0) << report;
  // Warnings do not block.
  draft->SetManual(fkCurrency, "EUR");
  // An empty post code of the buyer is a warning for this target, so the export must still go
  // through.
  draft->SetManual(fkBuyerPostCode, "");
  EXPECT_NO_THROW(ZpExportCapturedInvoice(*draft, etZugferd, {}, ""));
}

TEST(ZpCaptureExport, TargetsAndTheirFiles) {
  auto draft = zef::test::CompleteCapture("RE.2024.7");
  const TzpCaptureResult ubl = ZpExportCapturedInvoice(*draft, etXRechnungUbl, {}, "");
  EXPECT_EQ(ubl.Ext, ".xml");
  EXPECT_EQ(ubl.SuggestedName, "RE.2024.7.xml");  // the whole number: RE.2024.8 gets a name of its own
  // An XML file has no visible page, so nothing can have been replaced.
  EXPECT_FALSE(ubl.VisualReplaced);
  EXPECT_NE(zef::test::ToString(ubl.Bytes).find("<Invoice"), std::string::npos);
  const TzpCaptureResult cii = ZpExportCapturedInvoice(*draft, etXRechnungCii, {}, "");
  // Looked up without a namespace prefix, so the check does not depend on which prefix the writer
  // chose.
  EXPECT_NE(zef::test::ToString(cii.Bytes).find("CrossIndustryInvoice"), std::string::npos);

  // No original: the rendered invoice, and the report ends with the note saying so.
  const TzpCaptureResult fresh = ZpExportCapturedInvoice(*draft, etZugferd, {}, "");
  EXPECT_EQ(fresh.Ext, ".pdf");
  EXPECT_TRUE(fresh.VisualReplaced);
  EXPECT_TRUE(EndsStr("Hinweis: Die sichtbare Rechnung wurde aus den bestätigten Daten neu erzeugt; das Original-PDF "
                      "ist nicht enthalten.\n",
                      fresh.Report))
      << fresh.Report;
  std::string message;
  EXPECT_TRUE(ZpCheckHybridPdf(fresh.Bytes, message)) << message;

  // The printed original carries the invoice.
  const TBytes original = zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft());
  // The visible page is printed from the editor's sample draft, while the embedded data comes from
  // the capture draft. Reading back the number RE.2024.7 below therefore proves that the confirmed
  // data was embedded.
  const TzpCaptureResult onOriginal = ZpExportCapturedInvoice(*draft, etZugferd, original, "");
  EXPECT_FALSE(onOriginal.VisualReplaced) << onOriginal.Report;
  EXPECT_TRUE(ZpCheckHybridPdf(onOriginal.Bytes, message)) << message;
  auto doc = TpdfDocument::LoadFromBytes(onOriginal.Bytes, "");
  TeiHybridInfo info;
  auto back = EiReadHybridInvoice(doc.get(), info);
  // Must stop the test here, as the next lines dereference the result.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Id, "RE.2024.7");
  // Amounts read back are written with a point, unlike the comma notation the window shows.
  EXPECT_EQ(back->PayableAmount.ToString(2), "119.00");

  // A PDF without embedded XML fails the check with its reason.
  EXPECT_FALSE(ZpCheckHybridPdf(original, message));
  EXPECT_FALSE(message.empty());
}

// Slash, backslash and colon each become a hyphen while dots stay. "../../x" turns into "..-..-x",
// a single file name that cannot lead into another folder. An empty number gives the plain word
// "Rechnung".
TEST(ZpCaptureExport, SuggestedNames) {
  const struct {
    const char* Number;
    const char* Ext;
    const char* Name;
  } cases[] = {{"A/1:2", ".xml", "A-1-2.xml"},
               {"", ".xml", "Rechnung.xml"},
               {"RE.2024.7", ".pdf", "RE.2024.7.pdf"},
               {"../../x", ".xml", "..-..-x.xml"},
               {"a\\b", ".xml", "a-b.xml"}};
  for (const auto& c : cases) EXPECT_EQ(ZpSuggestedName(c.Number, c.Ext), c.Name) << c.Number;
}

TEST(ZpCaptureOutput, NamesFoldersAndCounters) {
  TSettingScope folderSetting("erfassen.ordner");
  TTempDir dir;
  ZpSettings().SetString("erfassen.ordner", "");
  const std::string source = dir.File("scan 7.pdf");
  zef::test::WriteText(source, "%PDF-1.7");
  // With a source file, its name and folder decide the result; the number "RE-1" does not appear.
  EXPECT_EQ(ZpCaptureOutputName(source, "RE-1", ".xml"), dir.File("scan 7_XRechnung.xml"));
  zef::test::WriteText(dir.File("scan 7_XRechnung.xml"), "x");
  // The counter starts at 2 and takes the first free name. The call only proposes a name, so the
  // test has to write each file itself to make the next call count on.
  EXPECT_EQ(ZpCaptureOutputName(source, "RE-1", ".xml"), dir.File("scan 7_XRechnung_2.xml"));
  zef::test::WriteText(dir.File("scan 7_XRechnung_2.xml"), "x");
  EXPECT_EQ(ZpCaptureOutputName(source, "RE-1", ".xml"), dir.File("scan 7_XRechnung_3.xml"));
  // The extension is compared without regard to case when choosing the "ZUGFeRD" part, but is kept
  // as it was given.
  EXPECT_EQ(ZpCaptureOutputName(source, "RE-1", ".PDF"), dir.File("scan 7_ZUGFeRD.PDF"));

  // The folder of the settings, created with its parents; the name from the number.
  const std::string out = dir.File("a/b/ausgabe");
  // The blanks around the path must be trimmed, or the folder would get another name.
  ZpSettings().SetString("erfassen.ordner", " " + out + " ");
  // Stricter than the suggested names: dots, blanks, tildes and tabs become hyphens too. In
  // "../../x" the six characters before the x give six hyphens, and the one after "Rechnung" makes
  // seven. A blank number leaves out the hyphen as well.
  const struct {
    const char* Number;
    const char* Ext;
    const char* Name;
  } cases[] = {{"RE 2024/07.1", ".pdf", "Rechnung-RE-2024-07-1_ZUGFeRD.pdf"},
               {"  ", ".xml", "Rechnung_XRechnung.xml"},
               {"../../x", ".xml", "Rechnung-------x_XRechnung.xml"},
               {"a~b\tc", ".xml", "Rechnung-a-b-c_XRechnung.xml"}};
  for (const auto& c : cases) {
    // No source is passed, so the name has to come from the number.
    const std::string path = ZpCaptureOutputName("", c.Number, c.Ext);
    EXPECT_EQ(path, out + "/" + c.Name) << c.Number;
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(out)) << c.Number;  // "../../x" stays inside
  }
  EXPECT_TRUE(fs::is_directory(out));

  // A folder that cannot be created (a file stands in its way) gives the source's folder.
  zef::test::WriteText(dir.File("datei"), "x");
  ZpSettings().SetString("erfassen.ordner", dir.File("datei/unter"));
  // No counter in the name: the earlier ".PDF" name was only proposed and never written.
  EXPECT_EQ(ZpCaptureOutputName(source, "", ".pdf"), dir.File("scan 7_ZUGFeRD.pdf"));

  // Neither setting nor source: the documents folder.
  ZpSettings().SetString("erfassen.ordner", "");
  zef::app::detail::SetDocumentsFolderForTests(dir.File("Dokumente"));
  EXPECT_EQ(ZpCaptureOutputName("", "", ".xml"), dir.File("Dokumente/zefPDF/E-Rechnungen/Rechnung_XRechnung.xml"));
  // The override applies beyond this test, so it is taken back before the next one runs.
  zef::app::detail::SetDocumentsFolderForTests("");
}

TEST(ZpCaptureCalibration, DownloadedBeforeShippedAndReloadedOnANewVersion) {
  // Both tables are flat, so the result tells which document is in force whatever confidence goes
  // in: 10 for the shipped one, 90 for the downloaded one, and an unchanged 50 for none.
  const std::string shipped =
      R"({"schema":"zefEInvoice-calibration/1","fields":{"number":[0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1]}})";
  const std::string downloaded =
      R"({"schema":"zefEInvoice-calibration/1","fields":{"number":[0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9]}})";
  std::string version, document;
  // Counts how often the version is asked for, which must happen on each call even when nothing is
  // loaded anew.
  int32_t versionReads = 0;
  // The callbacks hold references to the locals above, so the loop can change version and document
  // between calls without setting them again.
  zef::app::detail::SetCaptureCalibrationSourcesForTests(
      [&] {
        ++versionReads;
        return version;
      },
      [&] { return document; }, [&] { return shipped; });
  const struct {
    const char* Version;
    std::string Document;
    int32_t Calibrated;  // the calibrated confidence of a number found at 50
  } steps[] = {
      {"", "", 10},                    // nothing downloaded: the shipped calibration
      {"", "", 10},                    // same version: not loaded again
      {"7", "", 10},                   // a version without document: the shipped one again
      {"8", "{kaputt", -1},            // broken: no calibration, confidences unchanged
      {"9", "", 10},
      {"9", "", 10},
  };
  // The order of the steps is part of the test, since each result depends on the version seen
  // before. Version 8 with its broken document drops the calibration, and 9 without a document
  // brings the shipped one back.
  for (const auto& s : steps) {
    version = s.Version;
    document = s.Document;
    ZpCaptureCalibrate();
    const int32_t got = EiCalibratedConfidence(fkNumber, 50);
    // A negative entry stands for "not calibrated" and expects the input 50. The clamp repeats the
    // limits for calibrated values; 10 lies inside them.
    EXPECT_EQ(got, s.Calibrated < 0 ? 50 : std::clamp(s.Calibrated, 5, 99)) << s.Version;
  }
  version = "10";
  document = downloaded;
  ZpCaptureCalibrate();
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 50), 90);
  // Unchanged version: a changed document is not read.
  document = shipped;
  ZpCaptureCalibrate();
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 50), 90);
  // Six steps in the loop and two calls after it.
  EXPECT_EQ(versionReads, 8);
  // Must happen before the test ends, because the callbacks refer to its local variables. The
  // calibration is cleared as well, so that later tests do not start with these tables.
  zef::app::detail::SetCaptureCalibrationSourcesForTests(nullptr, nullptr, nullptr);
  EiLoadCalibration("");
}

TEST(ZpCaptureTemplates, SavedByNameAndAutomaticOnlyWhenConfirmed) {
  zef::test::AppTestSettings();
  const TBytes pdf = zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft());
  auto doc = TpdfDocument::LoadFromBytes(pdf, "");
  std::unique_ptr<TeiDocumentLayout> layout;
  std::string note;
  // The content comes from doc; the test never creates a file at this path, which serves as the
  // draft's source name. The layout comes back through the reference and is needed to save a
  // template.
  auto draft = ZpCaptureInvoice(doc.get(), "/tmp/x.pdf", layout, note);
  ASSERT_TRUE(layout);
  EXPECT_EQ(draft->SourceFile, "/tmp/x.pdf");

  // Unconfirmed: nothing stored, the last error stays as it was.
  EXPECT_EQ(ZpAutoTemplate(draft.get(), layout.get()), "");
  // A missing draft is answered like an unconfirmed one, with an empty name and no exception.
  EXPECT_EQ(ZpAutoTemplate(nullptr, layout.get()), "");
  draft->Confirmed = true;
  const std::string name = ZpAutoTemplate(draft.get(), layout.get());
  // The automatic template is named after the seller, which is how later documents of the same
  // supplier share it.
  EXPECT_EQ(name, draft->Get(fkSellerName)) << ZpTemplateLastError();
  EXPECT_EQ(ZpTemplateLastError(), "");
  // Kept to show below that the second save hits the same entry and does not add another.
  const std::string id = draft->TemplateId;
  ASSERT_FALSE(id.empty());

  // The same name in other letters replaces the stored template.
  draft->TemplateName.clear();
  // Saving under the upper-case name keeps the id, raises the version from 1 to 2 and takes over
  // the new spelling, which the note of the next capture shows.
  ZpSaveTemplate(*draft, *layout, UpperCase(name));
  EXPECT_EQ(draft->TemplateId, id);
  auto store = ZpTemplateStore();
  auto tpl = store->Load(id);
  ASSERT_TRUE(tpl);
  EXPECT_EQ(tpl->Version, 2);

  // The next capture of this supplier applies it.
  auto again = ZpCaptureInvoice(doc.get(), "/tmp/x.pdf", layout, note);
  EXPECT_EQ(note, "Belegvorlage „" + UpperCase(name) + "“ (Version 2) angewandt.");
  // The template store outlives this test, and a later capture of the same print would otherwise
  // apply this template.
  store->Delete(id);
}

// A layout of 100,000 text lines (1,250 pages of item-like rows) is recognised in bounded time.
TEST(ZpCaptureHostile, HundredThousandTextLines) {
  zef::test::AppTestSettings();
  zef::test::TLayoutBuilder b;
  b.Items.reserve(100000);
  for (int32_t i = 0; i < 100000; ++i) {
    const int32_t page = i / 80, row = i % 80;
    b.Add("Teil " + std::to_string(i) + " 1 Stk 0,10 0,10", 50, 800 - row * 9.5, 8, false, page);
  }
  auto layout = b.Build();
  // Taken after the layout is built, so that only recognition counts. Processor time is used
  // because waiting on a busy machine should not fail the test.
  const double start = zef::test::CpuSeconds();
  std::string note;
  auto draft = ZpRecognizeLayout(*layout, "gross.pdf", note);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->PageCount, 1250);
  EXPECT_TRUE(zef::test::NoHang(start, 360));
}

}  // namespace
