// The capture window on Qt's offscreen platform: a printed invoice recognised into the field
// panel, states and review frames following each edit, line items merged, split and moved,
// values picked from a page selection, the export checked by outside tools, and the geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"

namespace InvoiceCaptureForm_test {

namespace fs = std::filesystem;
using zef::test::MessageOf;
using zef::test::TTempDir;

class CaptureForm : public ::testing::Test {
 protected:
  void SetUp() override {
    zef::test::AppTestSettings();
    ZpScriptClear();
    ZpScriptMessages().clear();
    ZpSetCaptureTarget(etXRechnungCii);
    Pdf = zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft());
  }
  void TearDown() override {
    Form.reset();
    ZpScriptClear();
  }
  TzpInvoiceCaptureForm& Open(const TBytes& APdf, const std::string& AName = "rechnung.pdf") {
    Form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, APdf, "", Dir.File(AName), nullptr);
    return *Form;
  }
  // Replaces the draft's lines and shows them.
  void SetLines(const std::vector<std::vector<std::pair<TeiLineKey, std::string>>>& ALines) {
    Form->FExtract->ClearLines();
    for (const auto& values : ALines) {
      TeiExtractedLine* l = Form->FExtract->AddLine();
      for (const auto& [k, v] : values) l->Fields[k] = TeiField::Manual(v);
    }
    Form->FillLines();
    Form->RefreshStates();
  }
  TTempDir Dir;
  TBytes Pdf;
  std::unique_ptr<TzpInvoiceCaptureForm> Form;
};

const std::string kSchemas = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/";

bool Framed(TzpInvoiceCaptureForm& F, TeiFieldKey K) { return F.FFrames[K]->Stroke.Kind != bkNone; }

// The printed invoice shows every recognised field with its state, the weak ones framed, the
// totals against the lines; filling the missing addresses empties the issue list, and the
// export writes files that the schema and pdfdetach accept with the recognised totals.
TEST_F(CaptureForm, PrintedInvoiceToExportedFiles) {
  ZEF_REQUIRE_TOOLS("xmllint", "pdfdetach");
  TzpInvoiceCaptureForm& f = Open(Pdf);
  EXPECT_EQ(f.Caption(), "PDF in E-Rechnung umwandeln – rechnung.pdf");
  EXPECT_EQ(f.FStatus->Text(), "2 Positionen erkannt. Bitte alle Angaben prüfen.");
  EXPECT_EQ(f.FEdits[fkNumber]->Text(), "RE-2024-0815");
  EXPECT_EQ(f.TestStateText(fkNumber), "erkannt, 90 %");
  EXPECT_EQ(f.TestStateText(fkOrderReference), "nicht erkannt");
  EXPECT_EQ(f.TestStateText(fkNetTotal), "= 671,00");
  EXPECT_EQ(f.FTypeBox->ItemIndex(), 1);
  EXPECT_FALSE(Framed(f, fkNumber));
  EXPECT_TRUE(Framed(f, fkSellerCountry));  // 65 %
  EXPECT_TRUE(Framed(f, fkSellerEmail));    // 60 %
  EXPECT_EQ(f.TestLineText(0), "1  Beratung   2 HUR × 95,50 = 191,00  19 %");

  EXPECT_EQ(f.TestIssueCount(false), 2);
  EXPECT_EQ(f.TestIssueCount(true), 0);
  EXPECT_NE(f.FIssues->Items()[0].find("⚠ "), std::string::npos);
  f.TestSetField(fkSellerElectronicAddress, "rechnung@muster.de");
  EXPECT_EQ(f.TestIssueCount(false), 1);
  f.TestSetField(fkBuyerElectronicAddress, "einkauf@neudorf.de");
  EXPECT_EQ(f.TestIssueCount(false), 0);
  ASSERT_EQ(f.FIssues->Items().size(), 1u);
  EXPECT_EQ(f.FIssues->Items()[0], "✔ Keine Hinweise. Die Daten können bestätigt und exportiert werden.");

  EXPECT_NE(MessageOf([&] { f.TestExport(etXRechnungCii, Dir.File("x.xml")); }), "");  // not confirmed
  f.TestConfirm(true);
  EXPECT_TRUE(f.FConfirm->IsChecked());
  const std::string report = f.TestExport(etXRechnungCii, Dir.File("cii.xml"));
  EXPECT_NE(report.find("0 Fehler"), std::string::npos) << report;
  EXPECT_EQ(f.FLastExport, Dir.File("cii.xml"));
  const auto lint = zef::test::RunProgram(
      {"xmllint", "--noout", "--schema", kSchemas + "cii-d16b/CrossIndustryInvoice_100pD16B.xsd", Dir.File("cii.xml")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  const std::string xml = zef::test::ToString(ReadAllBytes(Dir.File("cii.xml")));
  EXPECT_NE(xml.find("798.49"), std::string::npos);
  EXPECT_NE(xml.find("RE-2024-0815"), std::string::npos);

  f.TestExport(etZugferd, Dir.File("zugferd.pdf"));
  const auto list = zef::test::RunProgram({"pdfdetach", "-list", Dir.File("zugferd.pdf")});
  EXPECT_NE(list.Output.find("factur-x.xml"), std::string::npos) << list.Output;
  const auto save = zef::test::RunProgram(
      {"pdfdetach", "-save", "1", "-o", Dir.File("back.xml"), Dir.File("zugferd.pdf")});
  ASSERT_EQ(save.ExitCode, 0) << save.Output;
  EXPECT_NE(zef::test::ToString(ReadAllBytes(Dir.File("back.xml"))).find("798.49"), std::string::npos);
}

// What a typed value becomes in the draft, and how state label, frame and confirmation follow.
TEST_F(CaptureForm, FieldEditsReachTheDraft) {
  TzpInvoiceCaptureForm& f = Open(Pdf);
  const struct {
    TeiFieldKey Key;
    const char* Typed;
    const char* Stored;
  } cases[] = {
      {fkPrepaid, " 1.234,50 ", "1234.5"}, {fkPrepaid, "12.5", "12.5"},   {fkPrepaid, "viel", "viel"},
      {fkBuyerCountry, "Deutschland", "DE"}, {fkBuyerCountry, "xx", "XX"}, {fkCurrency, "chf", "CHF"},
      {fkOrderReference, "  B-77 ", "B-77"},
  };
  for (const auto& c : cases) {
    f.TestConfirm(true);
    f.TestSetField(c.Key, c.Typed);
    EXPECT_EQ(f.FExtract->Get(c.Key), c.Stored) << c.Typed;
    EXPECT_EQ(f.FExtract->Fields[c.Key].State, fsManual) << c.Typed;
    EXPECT_EQ(f.TestStateText(c.Key), "manuell") << c.Typed;
    EXPECT_EQ(f.FEdits[c.Key]->Text(), c.Typed);  // the box keeps the text as typed
    EXPECT_FALSE(f.FExtract->Confirmed) << c.Typed;
    EXPECT_FALSE(f.FConfirm->IsChecked()) << c.Typed;
  }
  // A total that disagrees with the lines is framed with the computed value; agreeing again
  // takes the frame away. A required field emptied by hand blocks the export.
  f.TestSetField(fkNetTotal, "700");
  EXPECT_EQ(f.TestStateText(fkNetTotal), "≠ 671,00");
  EXPECT_TRUE(Framed(f, fkNetTotal));
  f.TestSetField(fkNetTotal, "671,00");
  EXPECT_EQ(f.FExtract->Get(fkNetTotal), "671");
  EXPECT_EQ(f.TestStateText(fkNetTotal), "= 671,00");
  EXPECT_FALSE(Framed(f, fkNetTotal));
  f.TestSetField(fkNumber, "");
  EXPECT_GT(f.TestIssueCount(true), 0);
  EXPECT_NE(f.FStatus->Text().find("Fehler – der Export ist gesperrt"), std::string::npos) << f.FStatus->Text();

  // The document type has no edit box: a known code selects its entry, another is added.
  f.TestSetField(fkDocumentType, "381");
  EXPECT_EQ(f.FTypeBox->ItemIndex(), 2);
  f.TestSetField(fkDocumentType, "999");
  EXPECT_EQ(f.FTypeBox->Items().back(), "999");
  EXPECT_EQ(f.FTypeBox->ItemIndex(), 6);
  f.FTypeBox->SetItemIndex(3);
  EXPECT_EQ(f.FExtract->Get(fkDocumentType), "384");

  // A VAT category brings its default exemption reason unless the user wrote their own.
  f.FVatBox->SetItemIndex(1);
  EXPECT_EQ(f.FExtract->VatCategory, "E");
  EXPECT_EQ(f.FVatReason->Text(), "Steuerfreie Leistung gemäß § 19 UStG (Kleinunternehmer)");
  f.FVatBox->SetItemIndex(2);
  EXPECT_EQ(f.FExtract->VatExemptionReason,
            "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG, Reverse Charge)");
  f.FVatReason->SetText("Eigener Grund");
  EXPECT_EQ(f.FExtract->VatExemptionReason, "Eigener Grund");
  f.FVatBox->SetItemIndex(3);
  EXPECT_EQ(f.FExtract->VatExemptionReason, "Eigener Grund");
}

TEST_F(CaptureForm, LineTexts) {
  Open(Pdf);
  SetLines({{{lkDescription, "Schrauben"}, {lkQuantity, "3"}, {lkUnit, "C62"}, {lkUnitPrice, "12.5"}},
            {{lkDescription, "Miete"}, {lkUnitPrice, "1000"}, {lkDiscount, "50"}, {lkCharge, "2.5"},
             {lkNetAmount, "952.5"}, {lkVatRate, "19"}},
            {{lkDescription, "Nur Text"}}});
  EXPECT_EQ(Form->TestLineText(0), "1  Schrauben   3 C62 × 12,50 = (37,50)");
  EXPECT_EQ(Form->TestLineText(1), "2  Miete × 1.000,00 − 50,00 + 2,50 = 952,50  19 %");
  EXPECT_EQ(Form->TestLineText(2), "3  Nur Text");
  Form->FExtract->Lines()[2]->Uncertain = true;
  EXPECT_EQ(Form->TestLineText(2), "? 3  Nur Text");
  EXPECT_NE(MessageOf([&] { Form->TestLineText(3); }), "");
  EXPECT_EQ(Form->FLines->Items()[0], "1  Schrauben   3 C62 × 12,50 = (37,50)");
}

// Merging, splitting, moving and deleting lines; the issue list and totals follow each edit.
TEST_F(CaptureForm, LinesMergeSplitMove) {
  TzpInvoiceCaptureForm& f = Open(Pdf);
  SetLines({{{lkDescription, "Wartung"}, {lkUnitPrice, "100"}, {lkVatRate, "19"}},
            {{lkDescription, "Februar"}, {lkQuantity, "10"}, {lkUnit, "HUR"}}});
  f.FExtract->Lines()[0]->Source = EiSourceOf(0, TeiRect{10, 10, 50, 20});
  f.FExtract->Lines()[1]->Source = EiSourceOf(0, TeiRect{10, 0, 60, 9});
  f.FExtract->Lines()[0]->Uncertain = true;
  f.TestConfirm(true);
  f.FLines->SetItemIndex(0);
  f.MergeLineClick();
  ASSERT_EQ(f.FExtract->Lines().size(), 1u);
  const TeiExtractedLine& m = *f.FExtract->Lines()[0];
  EXPECT_EQ(m.Description(), "Wartung Februar");
  EXPECT_EQ(m.Fields[lkQuantity].Value, "10");
  EXPECT_FALSE(m.Uncertain);
  EXPECT_EQ(m.Source.R.Bottom, 0);
  EXPECT_EQ(m.Source.R.Right, 60);
  EXPECT_FALSE(f.FExtract->Confirmed);
  EXPECT_EQ(f.TestLineText(0), "1  Wartung Februar   10 HUR × 100,00 = (1.000,00)  19 %");
  EXPECT_EQ(f.TestStateText(fkNetTotal), "≠ 1.000,00");
  EXPECT_TRUE(Framed(f, fkNetTotal));

  // Splitting keeps K on the first line and gives Q − K to the new one, both computed anew.
  f.FLines->SetItemIndex(0);
  ZpScriptAnswer({"Wartung März", "4,5"});
  f.SplitLineClick();
  ASSERT_EQ(f.FExtract->Lines().size(), 2u);
  EXPECT_EQ(f.FExtract->Lines()[0]->Fields[lkQuantity].Value, "4.5");
  EXPECT_EQ(f.FExtract->Lines()[1]->Fields[lkQuantity].Value, "5.5");
  EXPECT_EQ(f.TestLineText(1), "? 2  Wartung März   5.5 HUR × 100,00 = (550,00)  19 %");
  EXPECT_EQ(f.FExtract->Lines()[1]->Note, "geteilt");
  EXPECT_EQ(f.TestStateText(fkNetTotal), "≠ 1.000,00");
  // A kept quantity of Q or more, or of none, would leave a line without a positive quantity.
  for (const char* k : {"4.5", "7", "0"}) {
    f.FLines->SetItemIndex(0);
    ZpScriptAnswer({"Zu viel", k});
    EXPECT_NE(MessageOf([&] { f.SplitLineClick(); }).find("muss größer als 0"), std::string::npos) << k;
    EXPECT_EQ(f.FExtract->Lines().size(), 2u) << k;
  }
  // A remainder that does not read still adds the copy, quantities untouched.
  f.FLines->SetItemIndex(0);
  ZpScriptAnswer({"Kopie", "etwas"});
  f.SplitLineClick();
  ASSERT_EQ(f.FExtract->Lines().size(), 3u);
  EXPECT_EQ(f.FExtract->Lines()[1]->Fields[lkQuantity].Value, "4.5");

  // Moving: the first line does not go up nor the last down; the moved line stays selected.
  f.FLines->SetItemIndex(0);
  f.LineUpClick();
  EXPECT_EQ(f.FExtract->Lines()[0]->Description(), "Wartung Februar");
  f.LineDownClick();
  EXPECT_EQ(f.FExtract->Lines()[1]->Description(), "Wartung Februar");
  EXPECT_EQ(f.FLines->ItemIndex(), 1);
  f.FLines->SetItemIndex(2);
  f.LineDownClick();
  EXPECT_EQ(f.FExtract->Lines()[2]->Description(), "Wartung März");
  f.DeleteLineClick();
  EXPECT_EQ(f.FExtract->Lines().size(), 2u);

  // Editing through the question form clears the doubt; an allowance amount is stored absolute.
  f.FLines->SetItemIndex(0);
  f.FExtract->Lines()[0]->Uncertain = true;
  ZpScriptAnswer({"Kopie", "2", "", "1.234,50", "", "", "", "19", ""});
  f.EditLineClick();
  EXPECT_EQ(f.FExtract->Lines()[0]->Fields[lkUnitPrice].Value, "1234.5");
  EXPECT_EQ(f.TestLineText(0).substr(0, 3), "1  ");
  // A double click on a row edits that row, whichever was selected.
  ZpScriptAnswer({"Doppelt", "3", "", "2", "", "", "", "19", ""});
  zef::test::DoubleClickListRow(f.FLines, 1);
  EXPECT_EQ(f.FLines->ItemIndex(), 1);
  EXPECT_EQ(f.FExtract->Lines()[1]->Description(), "Doppelt");
  EXPECT_EQ(f.FExtract->Lines()[0]->Description(), "Kopie");
  ZpScriptAnswer({"Abschlag", "-5,00", "Skonto", "19 %"});
  f.NewAllowanceClick();
  ASSERT_EQ(f.FExtract->Allowances().size(), 1u);
  EXPECT_EQ(f.FExtract->Allowances()[0].Amount.Value, "5");
  EXPECT_EQ(f.FAllowances->Items()[0], "Abschlag: Skonto  5,00  (19 %)");
  ZpScriptAnswer({"Zuschlag", "nichts", "", ""});
  EXPECT_EQ(MessageOf([&] { f.NewAllowanceClick(); }), "Bitte einen gültigen Betrag angeben.");
  EXPECT_EQ(f.FExtract->Allowances().size(), 1u);
}

// A selection on the page goes into the waiting field or line value, with its place as source.
TEST_F(CaptureForm, PickingFromTheSelection) {
  TzpInvoiceCaptureForm& f = Open(Pdf);
  f.PickFieldClick(fkOrderReference);
  EXPECT_NE(f.FStatus->Text().find("er wird beim Loslassen übernommen"), std::string::npos);
  f.FView->SelectAllOnPage();
  ASSERT_TRUE(f.FView->HasSelection() || f.FExtract->Fields[fkOrderReference].IsSet());
  const TeiField& got = f.FExtract->Fields[fkOrderReference];
  EXPECT_EQ(got.State, fsManual);
  EXPECT_NE(got.Value.find("RE-2024-0815"), std::string::npos);
  EXPECT_EQ(got.Value.find('\n'), std::string::npos);
  EXPECT_EQ(got.Source.Page, 0);
  EXPECT_TRUE(got.Source.HasValue());
  EXPECT_EQ(f.FEdits[fkOrderReference]->Text(), got.Value);
  EXPECT_FALSE(f.FView->HasSelection());
  EXPECT_NE(f.FStatus->Text().find("aus dem PDF übernommen."), std::string::npos) << f.FStatus->Text();

  // Without a chosen line the line "PDF" button says so.
  f.FLines->SetItemIndex(-1);
  f.PickLineValueClick();
  EXPECT_EQ(f.FStatus->Text(), "Bitte zuerst eine Position in der Liste wählen.");
  f.FExtract->Lines()[1]->Source = {};
  f.FLines->SetItemIndex(1);
  f.FLineKeyBox->SetItemIndex(lkDescription);
  f.PickLineValueClick();
  f.FView->SelectAllOnPage();
  const TeiExtractedLine& l = *f.FExtract->Lines()[1];
  EXPECT_EQ(l.Fields[lkDescription].State, fsManual);
  EXPECT_TRUE(l.Source.HasValue());  // the line had none: the picked place becomes it
  EXPECT_EQ(f.FStatus->Text().rfind("Position 2: ", 0), 0u) << f.FStatus->Text();
}

TEST_F(CaptureForm, GeometrySurvivesAClose) {
  ZpSettings().SetInt("erfassen.links", -1);
  ZpSettings().SetInt("erfassen.breite", 700);
  ZpSettings().SetInt("erfassen.hoehe", 400);
  Open(Pdf);
  EXPECT_EQ(Form->Width(), 900);
  EXPECT_EQ(Form->Height(), 560);
  Form->SetBounds(40, 30, 1000, 700);
  Form->FormClose();
  Form.reset();
  EXPECT_EQ(ZpSettings().GetInt("erfassen.breite", 0), 1000);
  EXPECT_EQ(ZpSettings().GetInt("erfassen.oben", 0), 30);
  Open(Pdf);
  EXPECT_EQ(Form->Width(), 1000);
  EXPECT_EQ(Form->Height(), 700);
  EXPECT_EQ(Form->Left(), 40);
  // The target box writes the chosen target.
  Form->FTarget->SetItemIndex(etZugferd);
  EXPECT_EQ(ZpCaptureTarget(), etZugferd);
}

// Hostile sizes: a field text of 1 MB and an invoice of 5,000 lines stay usable.
TEST_F(CaptureForm, HugeFieldAndManyLines) {
  TzpInvoiceCaptureForm& f = Open(Pdf);
  const std::string big(1 << 20, 'x');
  f.TestSetField(fkPaymentTerms, big);
  EXPECT_EQ(f.FExtract->Get(fkPaymentTerms).size(), big.size());
  std::vector<std::vector<std::pair<TeiLineKey, std::string>>> lines(
      5000, {{lkDescription, "Teil"}, {lkQuantity, "1"}, {lkUnitPrice, "1"}});
  SetLines(lines);
  ASSERT_EQ(f.FLines->Items().size(), 5000u);
  EXPECT_EQ(f.FLines->Items()[4999], "5000  Teil   1  × 1,00 = (1,00)");
  EXPECT_EQ(f.TestStateText(fkNetTotal), "≠ 5.000,00");
  f.FLines->SetItemIndex(2500);
  f.MergeLineClick();
  EXPECT_EQ(f.FExtract->Lines().size(), 4999u);
  EXPECT_EQ(f.FLines->ItemIndex(), 2500);
}

// An invoice followed by 499 blank pages opens with its fields; the view renders lazily.
TEST_F(CaptureForm, FiveHundredPages) {
  auto pdf = TpdfDocument::LoadFromBytes(Pdf, "");
  for (int32_t i = 0; i < 499; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TzpInvoiceCaptureForm& f = Open(pdf->SaveToBytes());
  EXPECT_EQ(f.FDoc->Pdf()->PageCount(), 500);
  EXPECT_EQ(f.FExtract->Get(fkNumber), "RE-2024-0815");
  EXPECT_EQ(f.FExtract->Lines().size(), 2u);
}

// The line edit dialog: what "OK" writes for typed, emptied and picked values; cancelling
// (destroying without Apply) leaves the line as it was.
TEST_F(CaptureForm, LineEditDialog) {
  TzpInvoiceCaptureForm& f = Open(Pdf);
  TeiExtractedLine line;
  line.Fields[lkDescription] = TeiField::Manual("Schrauben");
  line.Fields[lkNetAmount] = TeiField::Recognized("37.5", EiNoSource(), "37,50", "table", 80);
  {
    TzpLineEditForm d(f.FDoc.get(), f.FExtract.get(), &line, "Position 1 bearbeiten");
    EXPECT_EQ(d.Caption(), "Position 1 bearbeiten");
    EXPECT_EQ(d.FUnitBox->ItemIndex(), 0);
    EXPECT_EQ(d.FUnitBox->Items()[0], "C62 – Stk");
    EXPECT_EQ(d.FEdits[lkDescription]->Text(), "Schrauben");
    EXPECT_EQ(d.FEdits[lkPosition], nullptr);
    d.FEdits[lkUnitPrice]->SetText("1.234,50");
    d.FEdits[lkQuantity]->SetText("12.5");
    d.FEdits[lkNetAmount]->SetText("");
    d.Apply();
  }
  EXPECT_EQ(line.Fields[lkUnit].Value, "C62");  // shown and confirmed by "OK"
  EXPECT_EQ(line.Fields[lkUnit].State, fsManual);
  EXPECT_EQ(line.Fields[lkUnit].Rule, "manual");
  EXPECT_EQ(line.Fields[lkUnitPrice].Value, "1234.5");
  EXPECT_EQ(line.Fields[lkQuantity].Value, "12.5");
  EXPECT_EQ(line.Fields[lkNetAmount].Value, "");
  EXPECT_EQ(line.Fields[lkNetAmount].State, fsManual);
  EXPECT_EQ(line.Fields[lkBaseQuantity].State, fsUnset);

  const TeiExtractedLine before = line;
  {
    TzpLineEditForm d(f.FDoc.get(), f.FExtract.get(), &line, "Abbrechen");
    d.PickClick(lkDescription);
    EXPECT_EQ(d.FStatus->Text(), "Markieren Sie im Ausschnitt den Wert für „Bezeichnung“.");
    d.FView->SelectAllOnPage();
    EXPECT_TRUE(d.FPicked[lkDescription]);
    EXPECT_NE(d.FEdits[lkDescription]->Text().find("RE-2024-0815"), std::string::npos);
  }
  EXPECT_TRUE(line.Fields[lkDescription] == before.Fields[lkDescription]);
  EXPECT_FALSE(line.Source.HasValue());

  {
    TzpLineEditForm d(f.FDoc.get(), f.FExtract.get(), &line, "Übernehmen");
    d.PickClick(lkDescription);
    d.FView->SelectAllOnPage();
    // A picked unit text without unit code becomes an entry of its own.
    const size_t units = d.FUnits.size();
    d.PickClick(lkUnit);
    d.FView->SelectAllOnPage();
    EXPECT_EQ(d.FUnits.size(), units + 1);
    EXPECT_EQ(d.FUnitBox->ItemIndex(), static_cast<int32_t>(units));
    EXPECT_EQ(d.FStatus->Text(), "Einheit aus dem PDF übernommen.");
    d.Apply();
  }
  EXPECT_EQ(line.Fields[lkDescription].State, fsManual);
  EXPECT_EQ(line.Fields[lkDescription].Source.Page, 0);
  EXPECT_FALSE(line.Fields[lkDescription].SourceText.empty());
  EXPECT_TRUE(line.Source.HasValue());  // the line had no place: the picked one
  EXPECT_FALSE(line.Fields[lkUnit].Value.empty());
  EXPECT_NE(line.Fields[lkUnit].Value, "C62");
}

// Drafts go to a file with a byte order mark beside the PDF and come back into the window;
// a broken file leaves the draft. Templates with a blank name are not stored.
TEST_F(CaptureForm, DraftsAndTemplates) {
  TzpInvoiceCaptureForm& f = Open(Pdf, "Beleg_0815.pdf");
  EXPECT_EQ(f.DraftFileProposal(), Dir.File("Beleg_0815.rechnungsentwurf.json"));
  f.TestSetField(fkOrderReference, "B-77");
  f.SaveDraftTo(Dir.File("d.json"));
  EXPECT_EQ(f.FStatus->Text(), "Entwurf gespeichert: d.json");
  const TBytes saved = ReadAllBytes(Dir.File("d.json"));
  ASSERT_GT(saved.size(), 3u);
  EXPECT_EQ(zef::test::ToString(saved).substr(0, 3), "\xEF\xBB\xBF");
  f.TestSetField(fkOrderReference, "anders");
  f.LoadDraftFrom(Dir.File("d.json"));
  EXPECT_EQ(f.FEdits[fkOrderReference]->Text(), "B-77");
  EXPECT_EQ(f.FStatus->Text(), "Entwurf geladen: d.json");
  EXPECT_NE(f.FLayout, nullptr);  // the layout stays
  WriteAllBytes(Dir.File("kaputt.json"), zef::test::ToBytes("{kein json"));
  EXPECT_NE(MessageOf([&] { f.LoadDraftFrom(Dir.File("kaputt.json")); }), "");
  EXPECT_EQ(f.FExtract->Get(fkOrderReference), "B-77");

  const size_t before = ZpTemplateStore()->List().size();
  ZpScriptAnswer({"   "});
  f.SaveTemplateClick();
  EXPECT_EQ(ZpTemplateStore()->List().size(), before);
  ZpScriptAnswer({"Muster GmbH Test"});
  f.SaveTemplateClick();
  EXPECT_EQ(ZpTemplateStore()->List().size(), before + 1);
  // Later recognitions of the same print in this process must not meet the template.
  for (const auto& t : ZpTemplateStore()->List())
    if (t->Name == "Muster GmbH Test") ZpTemplateStore()->Delete(t->Id);
  EXPECT_EQ(ZpTemplateStore()->List().size(), before);
  EXPECT_NE(f.FStatus->Text().find("gespeichert. Sie wird bei künftigen Belegen"), std::string::npos);
}

// The recognition report names the issues and counts, says that the PDF goes along (which the
// user can untick in the feedback form), and leaves a PDF above 10 MB behind.
TEST_F(CaptureForm, RecognitionReport) {
  TzpInvoiceCaptureForm& f = Open(Pdf, "Beleg_0815.pdf");
  std::string subject, text, context, attach;
  EXPECT_TRUE(f.ReportParts(subject, text, context, attach));
  EXPECT_EQ(subject, "Erkennung verbessern: Beleg_0815.pdf");
  EXPECT_EQ(attach, "Beleg_0815.pdf");
  EXPECT_EQ(text.rfind("Rechnung „Beleg_0815.pdf“ wird nicht vollständig erkannt.\n- ", 0), 0u) << text;
  EXPECT_NE(text.find("personenbezogene Daten Dritter"), std::string::npos);
  for (const char* part : {"\"feature\":\"invoice.frompdf\"", "\"pages\":\"1\"", "\"text_layer\":\"yes\"",
                           "\"lines\":\"2\""})
    EXPECT_NE(context.find(part), std::string::npos) << part << " in " << context;
  f.FOriginal.resize(12 << 20);
  EXPECT_FALSE(f.ReportParts(subject, text, context, attach));
  EXPECT_NE(text.find("(Die PDF ist größer als 10 MB und wird nicht angehängt.)\n"), std::string::npos);
  EXPECT_EQ(text.find("personenbezogene"), std::string::npos);
}

// An unreadable PDF fails the construction; a page without text asks for recognition; F1
// opens the help topic; choosing an issue goes to its field; Escape closes the window.
TEST_F(CaptureForm, OpeningKeysAndIssueNavigation) {
  EXPECT_NE(MessageOf([&] { Open(zef::test::ToBytes("kein PDF")); }), "");
  EXPECT_EQ(Form, nullptr);
  auto blank = TpdfDocument::Create();
  blank->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  Open(blank->SaveToBytes());
  EXPECT_EQ(Form->FStatus->Text(), "Keine Textebene: Texterkennung (OCR) ausführen oder Daten manuell erfassen.");
  EXPECT_EQ(Form->FOcrButton->Visible(), ZpOcrAvailable());
  EXPECT_TRUE(Framed(*Form, fkNumber));  // required and not recognised

  TzpInvoiceCaptureForm& f = Open(Pdf);
  f.KeyDown(vk::F1, 0, {});
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "e-rechnung-pruefen");
  ASSERT_FALSE(f.FIssues->Items().empty());
  int32_t entry = -1;
  for (size_t i = 0; i < f.FIssueNumbers.size(); ++i)
    if (f.FIssueNumbers[i] == fkSellerElectronicAddress + 1) entry = static_cast<int32_t>(i);
  ASSERT_GE(entry, 0);
  f.FIssues->SetItemIndex(entry);
  EXPECT_TRUE(f.FHasFocusKey);
  EXPECT_EQ(f.FFocusKey, fkSellerElectronicAddress);
  // Escape closes the window as its close button does; with a modifier it stays.
  f.Show();
  f.KeyDown(vk::Escape, 0, ssShift);
  EXPECT_TRUE(f.Visible());
  f.KeyDown(vk::Escape, 0, {});
  EXPECT_FALSE(f.Visible());
}

// "E-Rechnung erzeugen …" asks for the confirmation the draft lacks: "no" writes nothing, "yes"
// writes the file into the invoice folder, tells the caller and ends the window.
TEST_F(CaptureForm, ExportAsksForTheConfirmation) {
  ZpSettings().SetString("erfassen.ordner", Dir.File("rechnungen"));
  std::vector<std::string> before;
  for (const auto& t : ZpTemplateStore()->List()) before.push_back(t->Id);
  std::string opened;
  Form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, Pdf, "", Dir.File("rechnung.pdf"),
                                                 [&](const std::string& APath, const TBytes& ABytes) {
                                                   opened = APath;
                                                   EXPECT_FALSE(ABytes.empty());
                                                 });
  TzpInvoiceCaptureForm& f = *Form;
  f.TestSetField(fkSellerElectronicAddress, "rechnung@muster.de");
  f.TestSetField(fkBuyerElectronicAddress, "einkauf@neudorf.de");
  ZpScriptCancel();
  f.ExportClick();
  EXPECT_TRUE(f.FLastExport.empty());
  EXPECT_FALSE(fs::exists(Dir.File("rechnungen")) && !fs::is_empty(Dir.File("rechnungen")));
  ZpScriptAnswer({"ja"});
  f.ExportClick();
  // The automatic template of the sender must not meet later recognitions of this process.
  for (const auto& t : ZpTemplateStore()->List())
    if (std::find(before.begin(), before.end(), t->Id) == before.end()) ZpTemplateStore()->Delete(t->Id);
  ASSERT_FALSE(f.FLastExport.empty());
  EXPECT_TRUE(fs::exists(f.FLastExport));
  EXPECT_EQ(fs::path(f.FLastExport).parent_path().string(), Dir.File("rechnungen"));
  EXPECT_EQ(opened, f.FLastExport);
  EXPECT_TRUE(f.FExtract->Confirmed);
  EXPECT_TRUE(f.FConfirm->IsChecked());
  EXPECT_EQ(f.FStatus->Text().rfind("Gespeichert: " + fs::path(f.FLastExport).filename().string(), 0), 0u)
      << f.FStatus->Text();
  EXPECT_EQ(f.ModalResult(), mrOk);
}

// What the user types stays in the window's notation even where the document wrote points; an
// invoice the XRechnung rules refuse is refused before the question, naming and framing the field,
// and nothing is written nor does the error form appear.
TEST_F(CaptureForm, TypedAmountsAndRefusalsBeforeTheExport) {
  ZpSettings().SetString("erfassen.ordner", Dir.File("rechnungen"));
  TzpInvoiceDraft d = zef::test::CompleteEditorDraft();
  d.Note.clear();
  Form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, zef::test::PrintedInvoicePdf(d), "",
                                                 Dir.File("rechnung.pdf"), nullptr);
  TzpInvoiceCaptureForm& f = *Form;
  f.FExtract->DecimalComma = false;
  f.TestSetField(fkPrepaid, "0,79");
  EXPECT_EQ(f.FExtract->Get(fkPrepaid), "0.79");
  f.TestSetField(fkPrepaid, "");
  f.TestSetField(fkSellerElectronicAddress, "rechnung@muster.de");
  f.TestSetField(fkBuyerElectronicAddress, "einkauf@neudorf.de");
  ZpScriptMessages().clear();
  ZpScriptAnswer({"ja"});  // never asked: the refusal comes first
  f.ExportClick();
  EXPECT_TRUE(f.FLastExport.empty());
  ASSERT_EQ(ZpScriptMessages().size(), 1u);
  EXPECT_TRUE(ZpScriptMessages()[0].starts_with("Fehler: Die Rechnung verstößt gegen Geschäftsregeln der EN 16931:"))
      << ZpScriptMessages()[0];
  EXPECT_NE(ZpScriptMessages()[0].find("BR-DE-5"), std::string::npos);
  EXPECT_NE(ZpScriptMessages()[0].find("Der Export ist gesperrt, bis diese Punkte behoben sind:\n– " +
                                       ZpFieldCaption(fkSellerContact) + "\n"),
            std::string::npos)
      << ZpScriptMessages()[0];
  EXPECT_TRUE(Framed(f, fkSellerContact));
  EXPECT_FALSE(f.FExtract->Confirmed);
  EXPECT_NE(f.ModalResult(), mrOk);
}

// The window as the user first sees it, and after the number was emptied (frame, error line),
// against committed offscreen grabs (ZEF_UPDATE_REFERENCES=1 writes them anew).
TEST_F(CaptureForm, GrabsMatchReferences) {
  ZpSettings().SetInt("erfassen.breite", 1200);
  ZpSettings().SetInt("erfassen.hoehe", 740);
  ZpSettings().SetInt("erfassen.links", 0);
  ZpSettings().SetInt("erfassen.oben", 0);
  TzpInvoiceCaptureForm& f = Open(Pdf);
  const auto check = [&](const std::string& AName) {
    f.Realign();
    zef::test::FlushQueued();
    const auto diff = zef::test::CompareGrabWithReference(
        f.MakeScreenshot(), ZEF_SOURCE_DIR "/tests/fixtures/app/capture_" + AName + ".png");
    EXPECT_TRUE(diff.SameSize) << AName << ": " << diff.Message;
    EXPECT_LT(diff.DifferentFraction, 0.01) << AName << ": " << diff.Message;
  };
  check("opened");
  f.TestSetField(fkNumber, "");
  check("number_emptied");
}

// Laid out whole in a longer language on a window of 1000 pixels: every button wide enough for
// its caption, and nothing of the field panel under its scroll bar or past its edge.
// The target format's caption is as wide as its text in the language shown: the Polish
// "Format docelowy" was cut at a fixed 90 pixels.
TEST_F(CaptureForm, TargetCaptionIsWholeInPolish) {
  ZpSetProgramArgs({"zefPDF", "--sprache=pl"});
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  TzpInvoiceCaptureForm& f = Open(Pdf);
  f.Realign();
  zef::test::FlushQueued();
  ASSERT_NE(ZpTr("Zielformat"), "Zielformat");
  int captions = 0;
  std::function<void(TFmxObject*)> walk = [&](TFmxObject* AObject) {
    for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) {
      TFmxObject* child = AObject->Children(i);
      if (auto* l = dynamic_cast<TLabel*>(child); l && l->Text() == ZpTr("Zielformat")) {
        ++captions;
        EXPECT_GE(l->Width(), ZpDialogTextWidth(l->Text(), false, l->Font().Size) + 4) << l->Text();
      }
      walk(child);
    }
  };
  walk(&f);
  EXPECT_EQ(captions, 1);
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLanguageForTests();
}

TEST_F(CaptureForm, FrenchWindowIsLaidOutWhole) {
  ZpSetProgramArgs({"zefPDF", "--sprache=fr"});
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  ZpSettings().SetInt("erfassen.breite", 1000);
  ZpSettings().SetInt("erfassen.hoehe", 740);
  TzpInvoiceCaptureForm& f = Open(Pdf);
  f.Realign();
  zef::test::FlushQueued();
  size_t buttons = 0;
  std::function<void(TFmxObject*)> walk = [&](TFmxObject* AObject) {
    for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) {
      TFmxObject* child = AObject->Children(i);
      if (auto* b = dynamic_cast<TButton*>(child); b && b->Visible() && !b->Text().empty()) {
        ++buttons;
        EXPECT_GE(b->Width(), ZpDialogTextWidth(b->Text(), false, b->Font().Size) + 12) << b->Text();
      }
      walk(child);
    }
  };
  walk(&f);
  EXPECT_GT(buttons, 15u);
  // The rows of the field panel end before its scroll bar: 16 pixels clear of the panel's edge.
  const float inner = f.FScroll->Width();
  for (int32_t i = 0; i < f.FScroll->ChildrenCount(); ++i) {
    auto* row = dynamic_cast<TControl*>(f.FScroll->Children(i));
    if (!row) continue;
    for (int32_t j = 0; j < row->ChildrenCount(); ++j)
      if (auto* c = dynamic_cast<TControl*>(row->Children(j)); c && c->Visible())
        EXPECT_LE(row->Left() + c->Left() + c->Width(), inner - 12) << c->ClassName() << " in row " << i;
  }
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLanguageForTests();
}

// Under a real X server: the page on the screen as the window opens (it used to stay blank while
// the view held rendering for a resize with nothing to stretch), the number emptied, picked again
// from the page with the mouse, and the export answered "Ja" (the probe program does the clicking
// and typing).
TEST(CaptureFormX11, PickTheNumberAndExport) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir shots;
  setenv("ZEF_SHOT_DIR", shots.Path().c_str(), 1);
  const zef::test::TProbeRun r = zef::test::RunProbeUnderOpenbox(std::string(ZEF_BINARY_DIR) +
                                                                 "/tests/zefpdf_capture_probe");
  unsetenv("ZEF_SHOT_DIR");
  ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
  for (const char* line : {"preview-shown 1", "number-placed 1", "focus-key 1", "emptied 1", "picking 1", "taken 1", "manual-with-place 1",
                           "no-errors 1", "exported 1", "rc=0"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << " missing in:\n" << r.Output << r.Run.Output;
  // The window as the user saw it: opened, with the number emptied and the pick under way
  // (red frame, error line), and with the number taken from the page.
  for (const char* shot : {"opened", "picking", "taken"})
    zef::test::ExpectShotLikeReference(r.Output, shots.Path(), shot, std::string("capturex11_") + shot);
}

}  // namespace InvoiceCaptureForm_test
