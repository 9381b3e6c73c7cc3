/*
 * Runs the form commands on a small PDF form that is built in memory, saved to bytes and loaded
 * again, so each test starts from its own fresh document. A command changes the document, and the
 * test then reads the fields back from its PDF. Refusals arrive as exceptions, whose text is
 * caught and compared. Undo and the version counter show whether a call has touched the document.
 * The last test also carries the data through XFDF and FDF and has outside tools look at the saved
 * files.
 */
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPDFApp_Commands_Forms_test {

using namespace zef::test;

namespace {

// The box is 120 wide and 20 high from the corner (AX, AY): x 10 ends at 130, so a second field at
// x 140 in the same row does not overlap it.
TpdfNewField New(TpdfFieldType AType, const std::string& AName, double AX, double AY) {
  return TpdfNewField::Create(AType, AName, 0, TpdfRect::Create(AX, AY, AX + 120, AY + 20));
}

// One page with a text field "name" whose validation refuses "böse", a check box "ok", a
// radio group "r" (export values 1 and 2), a combo box "c" and a total "sum" of "a" and "b".
std::unique_ptr<TzpDocument> FormDocument() {
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 400, 400));
  PdfAddField(pdf.get(), New(ftText, "name", 10, 350));
  PdfAddField(pdf.get(), New(ftCheckBox, "ok", 10, 320));
  PdfAddField(pdf.get(), New(ftRadio, "r", 10, 290));
  // The repeated name makes the group: this button joins "r" instead of being refused as a
  // duplicate, as a second text field would be.
  PdfAddField(pdf.get(), New(ftRadio, "r", 140, 290));
  TpdfNewField combo = New(ftCombo, "c", 10, 260);
  combo.Options = {"rot", "grün"};
  PdfAddField(pdf.get(), combo);
  PdfAddField(pdf.get(), New(ftText, "a", 10, 230));
  PdfAddField(pdf.get(), New(ftText, "b", 140, 230));
  TpdfNewField sum = New(ftText, "sum", 10, 200);
  sum.Calc = fcSum;
  sum.CalcFields = {"a", "b"};
  PdfAddField(pdf.get(), sum);
  // The validation script is hung in by hand as entry V of the field's additional actions. Each
  // dictionary is moved into its parent, so it must be filled before the move.
  TpdfDict* field = PdfFindFieldDict(pdf.get(), "name");
  auto action = std::make_unique<TpdfDict>();
  action->PutName("S", "JavaScript");
  action->PutText("JS", "if (event.value == 'böse') { app.alert('Nicht erlaubt.'); event.rc = false; }");
  auto aa = std::make_unique<TpdfDict>();
  aa->Put("V", std::move(action));
  field->Put("AA", std::move(aa));
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf("/tmp/formular.pdf", pdf->SaveToBytes(), "");
  return doc;
}

// Reads the fields afresh on each call, so it also sees what a command or an undo has just
// changed. A missing field gives "<fehlt>", which keeps it apart from a field that is there but
// empty.
std::string Value(TzpDocument& ADoc, const std::string& AName) {
  for (const TpdfField& f : PdfReadFields(ADoc.Pdf()))
    if (f.FullName == AName) return f.Value;
  return "<fehlt>";
}

// An empty result means that nothing was thrown, or an exception without text; tests that expect a
// refusal therefore also demand a message.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(FormOperationsTest, CheckBoxesRadiosAndChoices) {
  auto doc = FormDocument();
  ZpSetField(*doc, "ok", "", true);
  EXPECT_EQ(Value(*doc, "ok"), "Ja");
  ZpSetField(*doc, "ok", "", true);
  EXPECT_EQ(Value(*doc, "ok"), "Off");  // twice toggled is as before
  struct TCase {
    const char* Value;
    bool Checked;
  };
  // Without toggling the text decides, in either letter case. The box starts at Off and the rows
  // alternate between on and off, so each row has to change the state left by the one before.
  for (const TCase& c : {TCase{"TRUE", true}, {"yes", false}, {"1", true}, {"0", false}, {"true", true}, {"", false}}) {
    ZpSetField(*doc, "ok", c.Value, false);
    EXPECT_EQ(Value(*doc, "ok") != "Off", c.Checked) << c.Value;
  }
  ZpSetField(*doc, "r", "2", false);
  EXPECT_EQ(Value(*doc, "r"), "2");
  ZpSetField(*doc, "c", "grün", false);
  EXPECT_EQ(Value(*doc, "c"), "grün");
  EXPECT_FALSE(ErrorOf([&] { ZpSetField(*doc, "r", "9", false); }).empty());
}

TEST(FormOperationsTest, TextFieldsGoThroughTheirScripts) {
  auto doc = FormDocument();
  const int32_t version = doc->Version();
  // Names are case-sensitive: "Name" does not find "name". This refusal comes before any change,
  // so version and undo list stay as they were.
  EXPECT_EQ(ErrorOf([&] { ZpSetField(*doc, "Name", "x", false); }), "Formularfeld \"Name\" nicht gefunden.");
  EXPECT_EQ(doc->Version(), version);
  EXPECT_FALSE(doc->CanUndo());

  ZpSetField(*doc, "name", "gut", false);
  EXPECT_EQ(Value(*doc, "name"), "gut");
  // The script's rc = false refuses the value, and its alert text becomes the exception's message.
  // Unlike the unknown name above, this refusal leaves an undo step behind.
  EXPECT_EQ(ErrorOf([&] { ZpSetField(*doc, "name", "böse", false); }), "Nicht erlaubt.");
  EXPECT_EQ(Value(*doc, "name"), "gut");
  // Both calls are undo steps; undoing once brings back the empty field.
  doc->Undo();
  doc->Undo();
  EXPECT_EQ(Value(*doc, "name"), "");

  ZpSetField(*doc, "a", "2", false);
  // The decimal comma counts as a number, and the total follows without a further call: 2 + 3,5
  // gives "5.5", written with a point.
  ZpSetField(*doc, "b", "3,5", false);
  EXPECT_EQ(Value(*doc, "sum"), "5.5");
}

TEST(FormOperationsTest, DesignRenameDeleteAndNames) {
  auto doc = FormDocument();
  EXPECT_EQ(ErrorOf([&] { ZpAddFormField(*doc, New(ftText, "  ", 10, 10)); }), "Bitte einen Feldnamen angeben.");
  ZpAddFormField(*doc, New(ftText, "neu", 10, 10));
  EXPECT_FALSE(ErrorOf([&] { ZpAddFormField(*doc, New(ftText, "neu", 10, 40)); }).empty());
  // An empty name in the change keeps the old one, which is why the second update can still find
  // "neu".
  TpdfNewField change = New(ftText, "", 10, 10);
  change.Tooltip = "Hinweis";
  change.ReadOnly = true;
  ZpUpdateFormField(*doc, "neu", change);
  change.Name = "umbenannt";
  ZpUpdateFormField(*doc, "neu", change);
  const std::vector<std::string> names = ZpFormFieldNames(*doc);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "ok", "r", "c", "a", "b", "sum", "umbenannt"}));
  const TpdfField* f = nullptr;
  // Kept in a variable because f points into it; looping over a temporary list would leave f
  // dangling after the loop.
  const std::vector<TpdfField> fields = PdfReadFields(doc->Pdf());
  for (const TpdfField& x : fields)
    if (x.FullName == "umbenannt") f = &x;
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_EQ(f->Dict->TextValue("TU", ""), "Hinweis");
  ZpDeleteFormField(*doc, "umbenannt");
  EXPECT_EQ(ZpFormFieldNames(*doc).size(), 7u);
  EXPECT_FALSE(ErrorOf([&] { ZpDeleteFormField(*doc, "umbenannt"); }).empty());

  TzpDocument empty;
  empty.NewEmpty();
  EXPECT_TRUE(ZpFormFieldNames(empty).empty());
  EXPECT_EQ(ZpDetectFormFields(empty), 0);
  EXPECT_TRUE(empty.CanUndo());  // the empty search is an undo step too
}

TEST(FormOperationsTest, DataExchangeAndFlattening) {
  ZEF_REQUIRE_TOOLS("qpdf", "xmllint");
  TTempDir dir;
  auto doc = FormDocument();
  ZpSetField(*doc, "name", "Müller & Söhne", false);
  ZpSetField(*doc, "ok", "1", false);
  for (TpdfFormDataFormat format : {fdXfdf, fdFdf}) {
    const TBytes data = ZpExportFormData(*doc, format, "formular.pdf");
    const std::string text = ToString(data);
    if (format == fdXfdf) {
      EXPECT_NE(text.find("href=\"formular.pdf\""), std::string::npos) << text;
      WriteText(dir.File("daten.xfdf"), text);
      const TRunResult lint = RunProgram({"xmllint", "--noout", dir.File("daten.xfdf")});
      EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
    } else {
      EXPECT_EQ(text.rfind("%FDF-", 0), 0u);
    }
    auto other = FormDocument();
    // All seven names count, also those never filled in; the two radio buttons are one field.
    EXPECT_EQ(ZpImportFormData(*other, data), 7);
    EXPECT_EQ(Value(*other, "name"), "Müller & Söhne");
    EXPECT_EQ(Value(*other, "ok"), "Ja");
  }

  doc->SaveTo(dir.File("gefuellt.pdf"), false);
  const TRunResult values = QpdfJsonQuery(
      dir.File("gefuellt.pdf"),
      "for f in get(get(cat['/AcroForm'])['/Fields']):\n"
      "    f = get(f)\n"
      "    print(f['/T'], f.get('/V'))");
  EXPECT_NE(values.Output.find("u:name u:Müller & Söhne"), std::string::npos) << values.Output;
  EXPECT_NE(values.Output.find("u:ok /Ja"), std::string::npos) << values.Output;

  // Flattening is one undo step, and saving in between does not use it up: a single undo brings
  // back the fields with their values.
  ZpFlattenForm(*doc);
  EXPECT_TRUE(ZpFormFieldNames(*doc).empty());
  doc->SaveTo(dir.File("flach.pdf"), false);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("flach.pdf")}).ExitCode, 0);
  doc->Undo();
  EXPECT_EQ(Value(*doc, "name"), "Müller & Söhne");
}

}  // namespace

}  // namespace zefPDFApp_Commands_Forms_test
