/*
 * Builds forms through the design calls (add, update, rename, delete) and compares the result with
 * the PDF structures they should leave behind. Most tests start from an empty page, add fields
 * described by TpdfNewField and read them back with PdfReadFields or straight from the
 * dictionaries. The deletion and rename tests load small hand-written PDFs instead, because nested
 * fields cannot be made by adding. A field has traces in several places, namely Fields or Kids,
 * the page's annotations and the calculation order CO, so the tests check that these stay in step.
 * The last test saves a form and lets other tools read it.
 */
#include "pdf/forms/zefPdf.FormDesign.h"

#include <gtest/gtest.h>

#include <functional>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

namespace zefPdf_FormDesign_test {

using namespace zef::test;

namespace {

std::unique_ptr<TpdfDocument> OnePage() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
  return doc;
}

// The fields lie on page 0 and are 100 by 20. With the default position they cover each other,
// which does not matter to tests that look at dictionaries and not at the drawn page.
TpdfNewField New(TpdfFieldType AType, const std::string& AName, double X = 10, double Y = 10) {
  return TpdfNewField::Create(AType, AName, 0, TpdfRect::Create(X, Y, X + 100, Y + 20));
}

// The pointer leads into AFields, so the list must outlive it and must not be a temporary. A
// missing name gives nullptr.
const TpdfField* Find(const std::vector<TpdfField>& AFields, const std::string& AName) {
  for (const TpdfField& f : AFields)
    if (f.FullName == AName) return &f;
  return nullptr;
}

// Returns the script stored under the given key of the field's AA dictionary. A missing action
// gives an empty string, so the tests can compare with "" to see that it is gone.
std::string Js(TpdfDocument* ADoc, TpdfDict* AField, const char* AKey) {
  TpdfDict* action = ADoc->DictDict(ADoc->DictDict(AField, "AA"), AKey);
  return action ? action->TextValue("JS", "") : "";
}

// Counts the references to an object in an array of the AcroForm. A count shows an entry made
// twice, which a plain search would miss. A missing array counts as 0.
int32_t CountRefs(TpdfDocument* ADoc, const char* AKey, int32_t ANum) {
  TpdfArray* a = ADoc->DictArray(ADoc->DictDict(ADoc->Catalog(), "AcroForm"), AKey);
  int32_t n = 0;
  for (int32_t i = 0; a && i < a->Count(); ++i)
    if (auto* r = PdfCast<TpdfRef>(a->Items(i)); r && r->Num() == ANum) ++n;
  return n;
}

// The message is compared in full, because it reaches the user and names the field or page
// concerned.
void ExpectError(const std::function<void()>& ACall, const std::string& AMessage) {
  try {
    ACall();
    ADD_FAILURE() << "no error, expected " << AMessage;
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), AMessage);
  }
}

}  // namespace

TEST(FormDesignTest, AddErrors) {
  auto doc = OnePage();
  PdfAddField(doc.get(), New(ftText, "taken"));
  TpdfNewField badPage = New(ftText, "p");
  // Page indexes start at 0 but messages count from 1, so index 3 is reported as page 4.
  badPage.PageIndex = 3;
  ExpectError([&] { PdfAddField(doc.get(), New(ftText, " \t ")); }, "Das Feld braucht einen Namen.");
  // The dot separates the levels of a full name such as "a.x", so a single field name cannot
  // contain one.
  ExpectError([&] { PdfAddField(doc.get(), New(ftText, "a.b")); }, "Feldnamen dürfen keinen Punkt enthalten.");
  ExpectError([&] { PdfAddField(doc.get(), New(ftText, "taken")); }, "Ein Feld \"taken\" gibt es schon.");
  ExpectError([&] { PdfAddField(doc.get(), New(ftCheckBox, "taken")); }, "Ein Feld \"taken\" gibt es schon.");
  // A radio button under a text field's name once became a widget of that field.
  ExpectError([&] { PdfAddField(doc.get(), New(ftRadio, "taken")); }, "Ein Feld \"taken\" gibt es schon.");
  ExpectError([&] { PdfAddField(doc.get(), badPage); }, "Seite 4 gibt es nicht (1 Seiten).");
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  ASSERT_EQ(fields.size(), 1u);
  // Still one widget: the refused radio button was not attached to the text field.
  EXPECT_EQ(fields[0].Widgets.size(), 1u);
  // A refused field leaves a document without form as it was.
  auto plain = OnePage();
  ExpectError([&] { PdfAddField(plain.get(), badPage); }, "Seite 4 gibt es nicht (1 Seiten).");
  // The page has to be checked before the AcroForm is created, otherwise a failed call would leave
  // an empty form behind.
  EXPECT_FALSE(plain->Catalog()->Has("AcroForm"));
}

TEST(FormDesignTest, KindsFlagsAndWidgets) {
  auto doc = OnePage();
  TpdfNewField text = New(ftText, "text");
  text.MaxLen = 8;
  text.Comb = true;
  text.Alignment = 2;
  text.Required = true;
  text.Tooltip = "Hilfe";
  TpdfNewField combMulti = New(ftText, "combMulti");
  combMulti.MaxLen = 8;
  // Comb needs a maximum length and a single line. Here the field is multiline, and combNoLen has
  // no length; the comb flag is dropped in both cases without an error.
  combMulti.Comb = true;
  combMulti.Multiline = true;
  TpdfNewField combNoLen = New(ftText, "combNoLen");
  combNoLen.Comb = true;
  TpdfNewField plain = New(ftText, "plain");
  plain.Borderless = true;
  plain.FontSize = 9.5;
  TpdfNewField combo = New(ftCombo, "combo");
  combo.Options = {"a", "b"};
  combo.Editable = true;
  combo.Value = "b";
  TpdfNewField list = New(ftList, "list");
  list.Options = {"x"};
  TpdfNewField push = New(ftPushButton, "push");
  push.Caption = "Drucken";
  push.Button = fbPrint;
  for (const TpdfNewField& f : {text, combMulti, combNoLen, plain, combo, list, push, New(ftSignature, "sig"),
                                New(ftUnknown, "unknown")})
    PdfAddField(doc.get(), f);

  struct TExpect {
    const char* Name;
    TpdfFieldType Type;
    int32_t Flags;
  };
  // The 2 is the flag of a required field. Combo and list box are both choice fields and differ
  // only by the combo flag, so the list has 0.
  const std::vector<TExpect> expect = {
      {"text", ftText, 2 | kPdfFfComb}, {"combMulti", ftText, kPdfFfMultiline}, {"combNoLen", ftText, 0},
      {"plain", ftText, 0},  {"combo", ftCombo, kPdfFfCombo | kPdfFfEdit}, {"list", ftList, 0},
      {"push", ftPushButton, kPdfFfPushbutton}, {"sig", ftSignature, 0}, {"unknown", ftUnknown, 0},
  };
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  // Stops the test if the number differs, because everything below uses fixed indexes into the
  // list.
  ASSERT_EQ(fields.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(fields[i].FullName, expect[i].Name);
    EXPECT_EQ(fields[i].FieldType, expect[i].Type) << expect[i].Name;
    EXPECT_EQ(fields[i].Flags, expect[i].Flags) << expect[i].Name;
    ASSERT_EQ(fields[i].Widgets.size(), 1u);
    EXPECT_EQ(fields[i].Widgets[0].PageIndex, 0);
    EXPECT_EQ(fields[i].Widgets[0].Dict, fields[i].Dict);  // one merged dictionary
  }
  EXPECT_EQ(fields[0].MaxLen, 8);
  EXPECT_EQ(fields[0].Alignment, 2);
  EXPECT_EQ(fields[0].Dict->TextValue("TU", ""), "Hilfe");
  // A font size of 0 lets the viewer choose a size that fits the field; it is used when no size is
  // given.
  EXPECT_EQ(fields[0].DA, "/Helv 0 Tf 0 g");
  EXPECT_EQ(fields[3].DA, "/Helv 9.5 Tf 0 g");
  EXPECT_EQ(fields[4].Value, "b");
  EXPECT_EQ(fields[4].Options, (std::vector<std::string>{"a", "b"}));

  // Border and background: in MK and in the appearance, unless borderless.
  TpdfDict* mk = doc->DictDict(fields[0].Dict, "MK");
  EXPECT_EQ(doc->DictArray(mk, "BC")->ToPdfString(), "[0.45 0.45 0.5]");
  EXPECT_EQ(doc->DictArray(mk, "BG")->ToPdfString(), "[1 1 1]");
  EXPECT_FALSE(doc->DictDict(fields[3].Dict, "MK")->Has("BC"));
  // Returns the decoded content of the normal appearance, so that drawing operators can be
  // searched as text.
  auto ap = [&](const TpdfField& f) {
    return ToString(doc->StreamData(doc->ResolveStream(doc->DictGet(doc->DictDict(f.Dict, "AP"), "N"))));
  };
  // RG sets the stroke colour and rg the fill colour, so these two searches find the border and
  // the background given in MK.
  EXPECT_NE(ap(fields[0]).find("0.45 0.45 0.5 RG"), std::string::npos) << ap(fields[0]);
  EXPECT_NE(ap(fields[0]).find("1 1 1 rg"), std::string::npos);
  // The borderless field must not set a stroke colour at all, hence the search for the bare
  // operator.
  EXPECT_EQ(ap(fields[3]).find("RG"), std::string::npos) << ap(fields[3]);
  EXPECT_EQ(ap(fields[3]).find("1 1 1 rg"), std::string::npos);
  EXPECT_NE(ap(fields[6]).find("0.85 0.88 0.93 rg"), std::string::npos);
  EXPECT_EQ(doc->DictDict(fields[6].Dict, "MK")->TextValue("CA", ""), "Drucken");
  EXPECT_EQ(doc->DictDict(fields[6].Dict, "A")->NameValue("S", ""), "Named");
  EXPECT_EQ(doc->DictDict(fields[6].Dict, "A")->NameValue("N", ""), "Print");

  // The AcroForm: Fields, DA and the Helv font of DR.
  TpdfDict* acro = doc->DictDict(doc->Catalog(), "AcroForm");
  EXPECT_EQ(acro->TextValue("DA", ""), "/Helv 0 Tf 0 g");
  // The DA strings select the font by the name Helv, so DR has to define a font under exactly that
  // name.
  TpdfDict* helv = doc->DictDict(doc->DictDict(doc->DictDict(acro, "DR"), "Font"), "Helv");
  ASSERT_NE(helv, nullptr);
  EXPECT_EQ(helv->NameValue("BaseFont", ""), "Helvetica");
  EXPECT_EQ(helv->NameValue("Encoding", ""), "WinAnsiEncoding");
}

TEST(FormDesignTest, CheckBoxesAndRadioGroups) {
  auto doc = OnePage();
  TpdfNewField on = New(ftCheckBox, "on");
  // The value is compared without regard to case. Without an export value the on state is "Ja", so
  // "oN" switches the box on and is stored as "Ja".
  on.Value = "oN";
  PdfAddField(doc.get(), on);
  PdfAddField(doc.get(), New(ftCheckBox, "off"));
  TpdfNewField own = New(ftCheckBox, "own");
  own.ExportValue = "Yes";
  // Matches the export value "Yes" in another case. The field stores the spelling of the export
  // value, since V and AS must name an existing appearance state.
  own.Value = "yes";
  PdfAddField(doc.get(), own);
  // The number returned for a radio button is that of its widget, not that of the group's field,
  // as the check of Widgets[0].Num shows.
  const int32_t first = PdfAddField(doc.get(), New(ftRadio, "r", 10, 100));
  TpdfNewField second = New(ftRadio, "r", 40, 100);
  // A button without an export value takes its position in the group as its state. This is the
  // second one, so the value "2" selects it.
  second.Value = "2";
  PdfAddField(doc.get(), second);
  TpdfNewField third = New(ftRadio, "r", 70, 100);
  third.ExportValue = "drei";
  PdfAddField(doc.get(), third);

  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  struct TExpect {
    const char* Name;
    const char* Value;
    const char* OnState;
  };
  for (const TExpect& e : std::vector<TExpect>{{"on", "Ja", "Ja"}, {"off", "Off", "Ja"}, {"own", "Yes", "Yes"}}) {
    const TpdfField* f = Find(fields, e.Name);
    ASSERT_NE(f, nullptr) << e.Name;
    EXPECT_EQ(f->Value, e.Value) << e.Name;
    EXPECT_EQ(f->Widgets[0].OnState, e.OnState) << e.Name;
    // V holds the value and AS selects the appearance that is drawn. If they differed, the box
    // would look other than its value says.
    EXPECT_EQ(doc->ResolveName(f->Widgets[0].Dict->Get("AS"), ""), e.Value) << e.Name;
    EXPECT_FALSE(doc->DictDict(f->Widgets[0].Dict, "AP")->Has("D")) << e.Name;
    EXPECT_EQ(doc->DictDict(f->Dict, "MK")->TextValue("CA", ""), "4");
  }
  const TpdfField* r = Find(fields, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FieldType, ftRadio);
  EXPECT_EQ(r->Flags, 49152);
  EXPECT_EQ(r->Value, "2");
  ASSERT_EQ(r->Widgets.size(), 3u);
  EXPECT_EQ(r->Widgets[0].Num, first);
  const char* states[] = {"1", "2", "drei"};
  // Only the selected button shows its on state; the others have to be Off, including those added
  // before or after it.
  const char* as[] = {"Off", "2", "Off"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r->Widgets[i].OnState, states[i]);
    EXPECT_EQ(doc->ResolveName(r->Widgets[i].Dict->Get("AS"), ""), as[i]);
    // The group's value sits in a shared parent, unlike a text field, where field and widget are
    // one dictionary.
    EXPECT_EQ(doc->ResolveDict(r->Widgets[i].Dict->Get("Parent")), r->Dict);
  }
  // Radio appearances: a ring, and a dot for the on state.
  TpdfStream* dot = doc->ResolveStream(doc->DictDict(doc->DictDict(r->Widgets[1].Dict, "AP"), "N")->Get("2"));
  EXPECT_NE(ToString(doc->StreamData(dot)).find("0 0 0 rg"), std::string::npos);
}

TEST(FormDesignTest, AdderWritesWhatSingleAddsWrite) {
  // Fields of every kind, names clashing with earlier ones and with the fields already
  // there, differing only in case, radio buttons joining old and new groups.
  std::vector<TpdfNewField> adds;
  // Types repeat every 7 entries and names every 45, so from i = 45 on names come up again with
  // other types. The rules below overrule each other in order: i = 26 would be a radio button
  // "gruppe", but 26 is a multiple of 13 and it becomes "alt".
  for (int i = 0; i < 120; ++i) {
    const TpdfFieldType types[] = {ftText, ftCheckBox, ftRadio, ftCombo, ftList, ftPushButton, ftSignature};
    TpdfNewField f = New(types[i % 7], "f" + std::to_string(i % 45), 10 + (i % 4) * 60, 10 + (i % 12) * 22);
    f.PageIndex = i % 2;
    // Radio buttons share a few group names: "r0" is already in the document, while "r1" and
    // "gruppe" are new groups, unless an earlier entry took the name.
    if (i % 7 == 2) f.Name = i % 3 ? "gruppe" : "r" + std::to_string(i % 2);
    if (i % 11 == 0) f.Name = "F" + std::to_string(i % 45);
    if (i % 13 == 0) f.Name = "alt";
    f.Value = i % 3 ? "2" : "";
    f.Options = {"1", "2"};
    adds.push_back(f);
  }
  // Runs the same list on a fresh document, either through one adder or through single calls.
  // Refused fields do not stop the run; their messages are collected in order, so both ways must
  // also refuse the same fields for the same reasons.
  auto build = [&adds](bool AAdder, std::vector<std::string>& ARefused) {
    auto doc = OnePage();
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
    PdfAddField(doc.get(), New(ftText, "alt"));
    PdfAddField(doc.get(), New(ftRadio, "r0"));
    // Made after "alt" and "r0" were added, so the adder has to know the fields that were there
    // before it.
    TpdfFieldAdder adder(doc.get());
    for (const TpdfNewField& f : adds) {
      try {
        if (AAdder) adder.Add(f);
        else PdfAddField(doc.get(), f);
      } catch (const EpdfError& e) {
        ARefused.push_back(f.Name + ": " + e.Message());
      }
    }
    const std::string saved = ToString(doc->SaveToBytes());
    return saved.substr(0, saved.find("/ID"));  // the ID is random
  };
  std::vector<std::string> single, batch;
  const std::string expected = build(false, single);
  // Comparing the saved bytes also covers object numbers and the order of entries, not just the
  // field values.
  EXPECT_EQ(build(true, batch), expected);
  EXPECT_EQ(batch, single);
  // Makes sure the list really contains clashes; without them the comparison of the refusals would
  // prove nothing.
  EXPECT_GT(single.size(), 10u);
}

TEST(FormDesignTest, ActionsAndCalculationOrder) {
  auto doc = OnePage();
  PdfAddField(doc.get(), New(ftText, "a"));
  PdfAddField(doc.get(), New(ftText, "b", 10, 40));
  TpdfNewField sum = New(ftText, "sum", 10, 70);
  sum.Decimals = 2;
  sum.Currency = "EUR";
  sum.Calc = fcSum;
  sum.CalcFields = {"a", "b"};
  const int32_t num = PdfAddField(doc.get(), sum);
  // The pointer is used through all updates below, so an update has to change the existing
  // dictionary and not replace it.
  TpdfDict* dict = PdfFindFieldDict(doc.get(), "sum");
  // The number of decimals appears as the first argument, and the currency gets a leading space so
  // that it stands apart from the number.
  EXPECT_EQ(Js(doc.get(), dict, "F"), "AFNumber_Format(2, 2, 0, 0, \" EUR\", false);");
  EXPECT_EQ(Js(doc.get(), dict, "K"), "AFNumber_Keystroke(2, 2, 0, 0, \" EUR\", false);");
  EXPECT_EQ(Js(doc.get(), dict, "C"), "AFSimple_Calculate(\"SUM\", new Array(\"a\", \"b\"));");
  PdfUpdateField(doc.get(), sum);
  PdfUpdateField(doc.get(), sum);
  // The field has been written three times, once by adding and twice by updating, yet CO must hold
  // it once.
  EXPECT_EQ(CountRefs(doc.get(), "CO", num), 1);

  TpdfNewField q = sum;
  q.Calc = fcAverage;
  // A quote inside an operand name has to be escaped, otherwise it would end the script's string
  // early.
  q.CalcFields = {"x\"y"};
  q.Currency = "";
  EXPECT_EQ(zef::pdf::detail::PdfCalculationScript(q), "AFSimple_Calculate(\"AVG\", new Array(\"x\\\"y\"));");
  PdfUpdateField(doc.get(), q);
  EXPECT_EQ(Js(doc.get(), dict, "F"), "AFNumber_Format(2, 2, 0, 0, \" \", false);");

  // No calculation: C goes, the entry in CO stays; no format either: AA goes.
  TpdfNewField none = sum;
  none.Calc = fcNone;
  PdfUpdateField(doc.get(), none);
  EXPECT_EQ(Js(doc.get(), dict, "C"), "");
  EXPECT_EQ(CountRefs(doc.get(), "CO", num), 1);
  // With no decimals set there is no format. The calculation is gone already, so AA would be empty
  // and is removed.
  none.Decimals = -1;
  none.ReadOnly = true;
  none.Tooltip = "Summe";
  none.FontSize = 14;
  none.Button = fbReset;
  PdfUpdateField(doc.get(), none);
  EXPECT_FALSE(dict->Has("AA"));
  // The default of -1 keeps a missing Ff apart from one that is 0, which matters for the second
  // check below.
  EXPECT_EQ(dict->IntValue("Ff", -1), 1);
  EXPECT_EQ(dict->TextValue("TU", ""), "Summe");
  EXPECT_EQ(dict->TextValue("DA", ""), "/Helv 14 Tf 0 g");
  EXPECT_EQ(doc->DictDict(dict, "A")->NameValue("S", ""), "ResetForm");
  // An emptied tooltip removes its key, while cleared flags are written as 0 and the key stays.
  none.Tooltip = "";
  none.ReadOnly = false;
  PdfUpdateField(doc.get(), none);
  EXPECT_FALSE(dict->Has("TU"));
  EXPECT_EQ(dict->IntValue("Ff", -1), 0);
  ExpectError([&] { PdfUpdateField(doc.get(), New(ftText, "nix")); }, "Feld \"nix\" nicht gefunden.");
}

TEST(FormDesignTest, DeleteAndRename) {
  // A parent with two named kids, a top-level y, and a calculated field.
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] /CO [6 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 7 0 R] >>",
      "<< /T (a) /FT /Tx /Kids [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /T (x) /Rect [10 10 60 30] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /T (y) /Rect [10 40 60 60] >>",
      "<< /Type /Annot /Subtype /Widget /T (y) /FT /Tx /Rect [10 70 60 90] >>",
  })));
  // "nix" does not exist either, but the clash is reported: the new name is checked against the
  // top level before the field is looked up.
  ExpectError([&] { PdfRenameField(doc.get(), "nix", "y"); }, "Ein Feld \"y\" gibt es schon.");
  ExpectError([&] { PdfRenameField(doc.get(), "nix", "neu"); }, "Feld \"nix\" nicht gefunden.");
  ExpectError([&] { PdfRenameField(doc.get(), "a.x", "p.q"); }, "Feldnamen dürfen keinen Punkt enthalten.");
  // a.x renamed to y would be a.y, which exists; the top-level y does not clash with a.x.
  ExpectError([&] { PdfRenameField(doc.get(), "a.x", "y"); }, "Ein Feld \"y\" gibt es schon.");
  // Allowed although a.x exists, because only names on the same level can clash. After it "y" is
  // free at the top level, but a.x takes "z" because a.y is still there.
  PdfRenameField(doc.get(), "y", "x");
  PdfRenameField(doc.get(), "a.x", "z");
  std::string names;
  for (const TpdfField& f : PdfReadFields(doc.get())) names += f.FullName + " ";
  EXPECT_EQ(names, "a.z a.y x ");

  // The field is listed in its parent's Kids, the page's annotations and CO. The checks below make
  // sure that it has left all three.
  PdfDeleteField(doc.get(), "a.y");
  names.clear();
  for (const TpdfField& f : PdfReadFields(doc.get())) names += f.FullName + " ";
  EXPECT_EQ(names, "a.z x ");  // out of the parent's Kids too
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 2);
  EXPECT_EQ(CountRefs(doc.get(), "CO", 6), 0);
  PdfDeleteField(doc.get(), "x");
  EXPECT_EQ(CountRefs(doc.get(), "Fields", 7), 0);
  ExpectError([&] { PdfDeleteField(doc.get(), "x"); }, "Feld \"x\" nicht gefunden.");
  EXPECT_EQ(PdfFindFieldDict(doc.get(), "A.Z"), nullptr);  // exact names only
  EXPECT_NE(PdfFindFieldDict(doc.get(), "a.z"), nullptr);
}

// Parents emptied by deleting their last kid go with it, level by level, from the Fields array
// and from their own parent's Kids; a parent with a value of its own or with other kids stays.
TEST(FormDesignTest, DeletingTheLastKidTakesEmptyParents) {
  // Three trees: p.q with the kids a and b, v with a value of its own and the kid c, and r with
  // the kids s.t and u. CO names q, which is a parent and not one of the last fields.
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 8 0 R 10 0 R] /CO [5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R 9 0 R 12 0 R 13 0 R] >>",
      "<< /T (p) /Kids [5 0 R] >>",
      "<< /T (q) /FT /Tx /Parent 4 0 R /Kids [6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /T (a) /Rect [10 10 60 30] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /T (b) /Rect [10 40 60 60] >>",
      "<< /T (v) /FT /Tx /V (bleibt) /Kids [9 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /T (c) /Rect [10 70 60 90] >>",
      "<< /T (r) /FT /Tx /Kids [11 0 R 13 0 R] >>",
      "<< /T (s) /Parent 10 0 R /Kids [12 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /T (t) /Rect [100 10 160 30] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /T (u) /Rect [100 40 160 60] >>",
  })));
  auto names = [&] {
    std::string n;
    for (const TpdfField& f : PdfReadFields(doc.get())) n += f.FullName + " ";
    return n;
  };
  ASSERT_EQ(names(), "p.q.a p.q.b v.c r.s.t r.u ");
  PdfDeleteField(doc.get(), "p.q.a");
  EXPECT_EQ(names(), "p.q.b v.c r.s.t r.u ");
  // Removes the last kid of q. That empties q, and removing q empties p, so the removal has to
  // climb two levels.
  PdfDeleteField(doc.get(), "p.q.b");
  EXPECT_EQ(names(), "v.c r.s.t r.u ");  // neither p.q nor p is left as a field
  EXPECT_EQ(CountRefs(doc.get(), "Fields", 4), 0);
  // CO pointed to q itself. An entry for a parent that goes with its last kid must not stay
  // behind.
  EXPECT_EQ(CountRefs(doc.get(), "CO", 5), 0);
  // v loses its only kid but keeps its value, so it stays and is now listed as a field itself.
  PdfDeleteField(doc.get(), "v.c");
  EXPECT_EQ(names(), "v r.s.t r.u ");  // v holds a value of its own
  // s is emptied and goes, but the climb stops at r, which still has u.
  PdfDeleteField(doc.get(), "r.s.t");
  EXPECT_EQ(names(), "v r.u ");
  EXPECT_EQ(doc->DictArray(doc->ResolveDict(doc->GetObject(10)), "Kids")->Count(), 1);
  EXPECT_EQ(CountRefs(doc.get(), "Fields", 10), 1);
  // Five widgets were on the page and four fields have been deleted, which leaves the one of r.u.
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 1);
}

TEST(FormDesignOracle, QpdfAndPdfinfoReadTheDesign) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdffonts");
  TTempDir dir;
  auto doc = OnePage();
  PdfAddField(doc.get(), New(ftText, "a"));
  PdfAddField(doc.get(), New(ftText, "b", 10, 40));
  TpdfNewField sum = New(ftText, "sum", 10, 70);
  sum.Decimals = 2;
  sum.Currency = "EUR";
  sum.Calc = fcSum;
  sum.CalcFields = {"a", "b"};
  sum.ReadOnly = true;
  PdfAddField(doc.get(), sum);
  TpdfNewField combo = New(ftCombo, "combo", 10, 100);
  combo.Options = {"rot", "grün"};
  PdfAddField(doc.get(), combo);
  PdfAddField(doc.get(), New(ftRadio, "r", 10, 130));
  PdfAddField(doc.get(), New(ftRadio, "r", 40, 130));
  PdfAddField(doc.get(), New(ftCheckBox, "c", 10, 160));
  TpdfNewField push = New(ftPushButton, "push", 10, 190);
  // The umlaut has to come through in a font that is embedded for the caption; the font check at
  // the end looks for it.
  push.Caption = "Zurücksetzen";
  push.Button = fbReset;
  PdfAddField(doc.get(), push);
  const std::string pdf = dir.File("design.pdf");
  doc->SaveToFile(pdf);
  ExpectQpdfClean(pdf);

  // Asks qpdf for version 1 of its JSON, whose key names the script relies on. Each field gives
  // one line with name, type, flags and choices.
  TRunResult q = Python(
      "import json, subprocess, sys\n"
      "js = json.loads(subprocess.run(['qpdf', '--json=1', '--json-key=acroform', sys.argv[1]],"
      " capture_output=True).stdout)\n"
      "for f in js['acroform']['fields']:\n"
      "    print(f['fullname'], f['fieldtype'], f['fieldflags'], ','.join(f['choices']))\n",
      pdf);
  ASSERT_EQ(q.ExitCode, 0) << q.Output;
  // A field without choices leaves a space before the line break. Each line is searched on its
  // own, so the order of the fields does not matter.
  for (const char* line : {"a /Tx 0 \n", "sum /Tx 1 \n", "combo /Ch 131072 rot,grün\n", "r /Btn 49152 \n",
                           "c /Btn 0 \n", "push /Btn 65536 \n"})
    EXPECT_NE(q.Output.find(line), std::string::npos) << line << "\n" << q.Output;

  TRunResult js = RunProgram({"pdfinfo", "-js", pdf});
  // The scripts have to be found as a format and as a calculation, which shows that they hang
  // under the right keys of AA.
  EXPECT_NE(js.Output.find("Format Field:\nAFNumber_Format(2, 2, 0, 0, \" EUR\", false);"), std::string::npos)
      << js.Output;
  EXPECT_NE(js.Output.find("Calculate Field:\nAFSimple_Calculate(\"SUM\", new Array(\"a\", \"b\"));"),
            std::string::npos)
      << js.Output;
  TRunResult fonts = RunProgram({"pdffonts", pdf});
  // The plus sign follows the tag of a font subset, so the match shows that a subset was embedded.
  EXPECT_NE(fonts.Output.find("+LiberationSans"), std::string::npos) << fonts.Output;  // the caption's Arial
}

}  // namespace zefPdf_FormDesign_test
