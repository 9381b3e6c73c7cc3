/*
 * Tests how form fields are read from a PDF, filled with values and flattened into page content,
 * using fixtures written as raw PDF objects and forms built through field design. Reading tests
 * compare the result of PdfReadFields with fixed expectations or with what qpdf and mutool report
 * for the same bytes. Filler tests set values through TpdfFormFiller, then read the document again
 * and inspect states and appearance streams. Tests that save a filled document call Finish before
 * SaveToFile, then let external tools check, render or extract the file. The hostile cases use
 * broken rectangles, extreme lengths, very many widgets and long mixed-script text.
 */
#include "pdf/forms/zefPdf.Forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.SystemFonts.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

using namespace zef::test;

namespace {

// A blue 14 by 14 square that serves as the appearance for whatever state a button fixture names.
// The tests look at the state names and at the object number of this stream, not at how it looks.
const char* kAp = "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length 22 >>\nstream\n0 0 1 rg 0 0 14 14 re f\nendstream";

// Two pages; every reading case of one form: a field with two widgets on two pages, a
// named parent with named kids (FT, Ff and DA inherited, one own DA), a radio group, a
// combo box with Opt pairs, a check box, the same field twice in Fields, a Kids cycle, a
// field with an integer V on no page, a kid shared by two parents.
std::string ReadingFixture() {
  // Objects are numbered from 1 in list order, so inserting or moving an entry shifts the "n 0 R"
  // references in the strings as well as the numbers checked in the tests, such as 7 for the first
  // widget of "name" and 15 for "pick".
  return MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [7 0 R 10 0 R 11 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [8 0 R 21 0 R 24 0 R] >>",
      "<< /Fields [6 0 R 9 0 R 12 0 R 15 0 R 6 0 R 16 0 R 17 0 R 20 0 R 22 0 R 23 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /FT /Tx /T (name) /V (Anna) /Kids [7 0 R 8 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 250 110 270] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [110 270 10 250] >>",
      "<< /T (address) /FT /Tx /Ff 2 /DA (/Helv 9 Tf 0 g) /Kids [10 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /T (street) /V (Hauptstr) /Rect [10 220 110 240] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /T (city) /V <FEFF0042006F006E006E> /DA (/Helv 11 Tf 1 0 0 rg) "
      "/Rect [10 190 110 210] >>",
      "<< /FT /Btn /Ff 49152 /T (choice) /V /2 /Kids [13 0 R 14 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [10 160 24 174] /AS /Off /AP << /N << /1 19 0 R /Off 19 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [30 160 44 174] /AS /2 /AP << /N << /Off 19 0 R /2 19 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Opt [[(x) (Shown x)] (y)] /V (x) /Rect [10 130 110 150] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Ja /AS /Ja /Rect [10 100 24 114] "
      "/AP << /D << /Off 19 0 R /Ja 19 0 R >> >> >>",
      "<< /T (loop) /FT /Tx /Kids [18 0 R] >>",
      "<< /T (inner) /Parent 17 0 R /Kids [17 0 R 21 0 R] >>",
      kAp,
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (big) /V 42 /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Widget /T (leaf) /Parent 18 0 R /Rect [150 250 250 270] >>",
      "<< /T (p1) /Kids [24 0 R] >>",
      "<< /T (p2) /Kids [24 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /T (shared) /FT /Ch /Parent 22 0 R /V (s) /Rect [150 200 250 220] >>",
  });
}

std::unique_ptr<TpdfDocument> Load(const std::string& APdf) { return TpdfDocument::LoadFromBytes(ToBytes(APdf)); }

// Joins the full names with single spaces in reading order, so comparing the result checks order,
// count and duplicates in one string.
std::string Names(const std::vector<TpdfField>& AFields) {
  std::string s;
  for (const TpdfField& f : AFields) s += (s.empty() ? "" : " ") + f.FullName;
  return s;
}

// Returns a reference into AFields, so callers must keep the vector in a named variable for as
// long as they use the field; a temporary vector would be gone at the end of the statement.
const TpdfField& Field(const std::vector<TpdfField>& AFields, const std::string& AName) {
  for (const TpdfField& f : AFields)
    if (f.FullName == AName) return f;
  // There is no element to return for an unknown name, so the lookup throws, and googletest
  // reports the exception as a failure of the running test.
  throw std::runtime_error("no field " + AName);
}

// Chain of 40 named levels below "d0"; every level also has a terminal text kid "t".
std::string DeepFixture() {
  // The third entry is a placeholder that holds object number 3 for the page, because its Annots
  // list is complete only after the loop over the leaves.
  std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  std::string annots;
  const int levels = 40;
  // Objects 4..43: levels; 44..83: their terminal kids.
  for (int i = 0; i < levels; ++i) {
    // Level 5, for example, is object 9 with parent 8, and its leaf is object 49.
    const int self = 4 + i, leaf = 4 + levels + i;
    std::string kids = std::to_string(leaf) + " 0 R";
    // The leaf stands before the next level in Kids, so a depth-first reader meets the leaves in
    // the order v0, v1, v2 and so on. The last level has no deeper kid to name.
    if (i + 1 < levels) kids += " " + std::to_string(self + 1) + " 0 R";
    const std::string parent = i > 0 ? " /Parent " + std::to_string(self - 1) + " 0 R" : "";
    objs.push_back("<< /T (d" + std::to_string(i) + ") /FT /Tx" + parent + " /Kids [" + kids + "] >>");
  }
  for (int i = 0; i < levels; ++i) {
    const int leaf = 4 + levels + i;
    // Rectangles are 4 points wide in steps of 5, so the last leaf ends at 5 * 39 + 4 = 199 and
    // still lies on the 300-point page.
    objs.push_back("<< /Type /Annot /Subtype /Widget /T (t) /Parent " + std::to_string(4 + i) + " 0 R /V (v" +
                   std::to_string(i) + ") /Rect [" +
                   std::to_string(5 * i) + " 0 " + std::to_string(5 * i + 4) + " 4] >>");
    annots += std::to_string(leaf) + " 0 R ";
  }
  objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + annots + "] >>";
  return MakePdf(objs);
}

// Maps the field type to the FT name without its slash. The table is indexed by the numeric value
// of TpdfFieldType, so it must follow the order of the enumerators: text, check box, radio button,
// push button, combo box, list box, signature, unknown. Three button kinds share Btn and two
// choice kinds share Ch.
std::string TypeName(TpdfFieldType t) {
  static const char* names[] = {"Tx", "Btn", "Btn", "Btn", "Ch", "Ch", "Sig", ""};
  return names[t];
}

// Our widgets on pages as "fullname|FT|Ff|value|choices|page" lines, sorted.
std::set<std::string> OurWidgetLines(TpdfDocument* ADoc) {
  std::set<std::string> lines;
  for (const TpdfField& f : PdfReadFields(ADoc)) {
    // Options and ExportValues run in parallel, and equal entries at the same index mark a plain
    // item. In the reading fixture "Shown x" differs from "x" and is dropped, while "y" equals "y"
    // and gives "y;".
    std::string choices;
    // qpdf lists only the plain items of Opt, not [export display] pairs.
    for (size_t i = 0; i < f.Options.size(); ++i)
      if (f.Options[i] == f.ExportValues[i]) choices += f.Options[i] + ";";
    for (const TpdfWidget& w : f.Widgets)
      if (w.PageIndex >= 0)
        lines.insert(f.FullName + "|" + TypeName(f.FieldType) + "|" + std::to_string(f.Flags) + "|" + f.Value + "|" +
                     choices + "|" + std::to_string(w.PageIndex + 1));
  }
  return lines;
}

// Lets qpdf describe the same file and prints its answer in the line format of OurWidgetLines, so
// the two sets compare directly. The script removes the slash of names and the "u:" prefix of
// strings, so /2 becomes 2, and turns a null or non-string value into an empty one.
std::set<std::string> QpdfWidgetLines(const std::string& APdf) {
  const std::string code =
      "import json, subprocess, sys\n"
      "js = json.loads(subprocess.run(['qpdf', '--json=1', '--json-key=acroform', sys.argv[1]],"
      " capture_output=True).stdout)\n"
      "for f in js['acroform']['fields']:\n"
      "    v = f['value']\n"
      "    v = '' if v is None or not isinstance(v, str) else (v[1:] if v.startswith('/') else v)\n"
      "    v = v[2:] if v.startswith('u:') else v\n"
      "    ch = ''.join(c[2:] + ';' if c.startswith('u:') else c + ';' for c in f['choices'])\n"
      "    print('%s|%s|%d|%s|%s|%d' % (f['fullname'], f['fieldtype'][1:], f['fieldflags'], v, ch, f['pageposfrom1']))\n";
  TRunResult r = Python(code, APdf);
  // If qpdf prints no JSON, json.loads throws and the script ends with a non-zero code, which this
  // check catches. EXPECT is needed instead of ASSERT because a fatal assertion can't be used in a
  // function that returns a value.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::set<std::string> lines;
  std::istringstream in(r.Output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

}  // namespace

// Checks the fixture field by field: identity and order first, then inheritance, button states,
// choice options and page lookup.
TEST(FormReadTest, FieldsOfTheFixture) {
  auto doc = Load(ReadingFixture());
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  // "name" appears once although Fields lists it twice. "loop" and "inner" form a cycle that must
  // end after yielding the one leaf. The kid claimed by both p1 and p2 is reported once, under the
  // parent met first. Kids without a T of their own become widgets of the parent, while those with
  // a T become fields with a dotted name.
  EXPECT_EQ(Names(fields), "name address.street address.city choice pick agree loop.inner.leaf big p1.shared");
  EXPECT_TRUE(PdfHasFormFields(doc.get()));

  const TpdfField& name = Field(fields, "name");
  ASSERT_EQ(name.Widgets.size(), 2u);
  EXPECT_EQ(name.Widgets[0].PageIndex, 0);
  EXPECT_EQ(name.Widgets[1].PageIndex, 1);
  EXPECT_EQ(name.Widgets[0].Num, 7);
  // The second widget's Rect is stored as [110 270 10 250], with its corners swapped.
  EXPECT_EQ(name.Widgets[1].Rect.Left, 10);  // normalised
  EXPECT_EQ(name.Widgets[1].Rect.Top, 270);
  EXPECT_EQ(name.DA, "/Helv 0 Tf 0 g");  // from the AcroForm
  EXPECT_EQ(name.Value, "Anna");

  const TpdfField& street = Field(fields, "address.street");
  EXPECT_EQ(street.FieldType, ftText);
  EXPECT_EQ(street.PartialName, "street");
  // The flag comes from Ff 2 on the parent "address"; the kid has no Ff itself.
  EXPECT_TRUE(street.Required());
  EXPECT_EQ(street.DA, "/Helv 9 Tf 0 g");
  // An own DA on the kid wins over the one on its parent, which in turn wins over the AcroForm
  // default, as "street" and "name" show.
  EXPECT_EQ(Field(fields, "address.city").DA, "/Helv 11 Tf 1 0 0 rg");
  // The value is stored as a hex string in UTF-16 with a byte order mark and must arrive as plain
  // text.
  EXPECT_EQ(Field(fields, "address.city").Value, "Bonn");

  const TpdfField& choice = Field(fields, "choice");
  // "choice" and "agree" are both Btn fields and differ by Ff: 49152 gives a radio group here, and
  // a missing Ff gives a check box below.
  EXPECT_EQ(choice.FieldType, ftRadio);
  EXPECT_EQ(choice.Value, "2");
  ASSERT_EQ(choice.Widgets.size(), 2u);
  EXPECT_EQ(choice.Widgets[0].OnState, "1");
  EXPECT_EQ(choice.Widgets[1].OnState, "2");  // Off is skipped even when first

  const TpdfField& pick = Field(fields, "pick");
  EXPECT_EQ(pick.FieldType, ftCombo);
  // An Opt pair is [export display], so "x" goes to ExportValues and "Shown x" to Options. The
  // plain item "y" fills both lists, which keeps their indexes aligned.
  EXPECT_EQ(pick.Options, (std::vector<std::string>{"Shown x", "y"}));
  EXPECT_EQ(pick.ExportValues, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(pick.Widgets.size(), 1u);
  EXPECT_EQ(pick.Widgets[0].Dict, pick.Dict);  // merged field and widget
  EXPECT_EQ(pick.Widgets[0].Num, 15);

  const TpdfField& agree = Field(fields, "agree");
  EXPECT_EQ(agree.FieldType, ftCheckBox);
  EXPECT_TRUE(agree.Checked());
  EXPECT_EQ(agree.Widgets[0].OnState, "Ja");  // from D when there is no N

  EXPECT_EQ(Field(fields, "loop.inner.leaf").Widgets[0].PageIndex, 1);
  const TpdfField& big = Field(fields, "big");
  EXPECT_EQ(big.Value, "");  // an integer V has no text
  // The widget stands in no page's Annots, so it gets page index -1, but the field itself is still
  // reported.
  EXPECT_EQ(big.Widgets[0].PageIndex, -1);
}

// Runs minimal or malformed AcroForm entries through the reader. Each case must give a defined
// result and not an exception.
TEST(FormReadTest, SmallCases) {
  struct TCase {
    // Attached to the assertions, so that a failure names its case.
    const char* Title;
    std::string AcroForm;  // object 4 onwards follow
    std::vector<std::string> Extra;
    std::string Expect;  // "name:type:flags:widgets" per field
  };
  // In the expectations, 98304 is 65536 + 32768, and with both button bits set the push button
  // (type 3) wins over the radio button. Ff 99999999999 is clamped to 2147483647, and an Ff that
  // is a name counts as 0. A field without Kids counts as its own widget, which gives the 1 at the
  // end, whereas an empty Kids array gives 0 widgets.
  const std::vector<TCase> cases = {
      {"no AcroForm", "", {}, ""},
      {"no Fields", "/AcroForm << >>", {}, ""},
      {"empty Fields", "/AcroForm << /Fields [] >>", {}, ""},
      {"number in Fields", "/AcroForm << /Fields [12 4 0 R] >>", {"<< /T (a) /FT /Tx >>"}, "a:0:0:1"},
      {"radio and push button bits", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (b) /FT /Btn /Ff 98304 >>"}, "b:3:98304:1"},
      {"empty Kids", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (e) /FT /Ch /Kids [] >>"}, "e:5:0:0"},
      {"no FT anywhere", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (u) /Ff 99999999999 >>"}, "u:7:2147483647:1"},
      {"Ff NaN-like and MaxLen -1", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (m) /FT /Tx /Ff /X /MaxLen -1 >>"},
       "m:0:0:1"},
  };
  for (const TCase& c : cases) {
    // Three fixed objects come first, so the entries of Extra start at object 4, the number that
    // the AcroForm strings refer to.
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R " + c.AcroForm + " >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    objs.insert(objs.end(), c.Extra.begin(), c.Extra.end());
    auto doc = Load(MakePdf(objs));
    std::string got;
    for (const TpdfField& f : PdfReadFields(doc.get()))
      got += f.FullName + ":" + std::to_string(f.FieldType) + ":" + std::to_string(f.Flags) + ":" +
             std::to_string(f.Widgets.size());
    EXPECT_EQ(got, c.Expect) << c.Title;
    // The expected answer is taken from the AcroForm text: true when Fields is present and not
    // written as an empty array. It therefore says nothing about whether the entries are usable.
    EXPECT_EQ(PdfHasFormFields(doc.get()), c.AcroForm.find("Fields [") != std::string::npos &&
                                               c.AcroForm.find("Fields []") == std::string::npos)
        << c.Title;
  }
}

// Compares the reader with two independent ones on identical bytes: qpdf for names, flags, values,
// choices and pages, mutool for types, values and rectangles.
TEST(FormReadTest, AgreesWithQpdfAndMutool) {
  ZEF_REQUIRE_TOOLS("qpdf", "mutool");
  TTempDir dir;
  const std::string pdf = dir.File("form.pdf");
  WriteText(pdf, ReadingFixture());
  auto doc = Load(ReadingFixture());
  EXPECT_EQ(OurWidgetLines(doc.get()), QpdfWidgetLines(pdf));

  // mutool: one line per widget with type, value and the rectangle (y down).
  WriteText(dir.File("w.js"),
            "var doc = new Document(scriptArgs[0]);\n"
            "for (var p = 0; p < doc.countPages(); p++) {\n"
            "  var ws = doc.loadPage(p).getWidgets();\n"
            "  for (var i = 0; i < ws.length; i++) {\n"
            "    var r = ws[i].getRect ? ws[i].getRect() : ws[i].bound();\n"
            "    print(p + '|' + ws[i].getFieldType() + '|' + ws[i].getValue() + '|' + r.join(','));\n"
            "  }\n"
            "}\n");
  TRunResult r = RunProgram({"mutool", "run", dir.File("w.js"), pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::set<std::string> theirs, ours;
  std::istringstream in(r.Output);
  // Lines containing "warning" are not widget lines, so they are kept out of the comparison.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find("warning") == std::string::npos) theirs.insert(line);
  // Indexed by the numeric value of TpdfFieldType, like the table in TypeName, but with the words
  // mutool prints.
  static const char* kMuTypes[] = {"text", "checkbox", "radiobutton", "button", "combobox", "listbox", "signature", ""};
  for (const TpdfField& f : PdfReadFields(doc.get()))
    for (const TpdfWidget& w : f.Widgets) {
      // The script walks the pages, so it can't see a widget that is on none of them, such as the
      // one of "big".
      if (w.PageIndex < 0) continue;
      // PDF coordinates grow upwards and mutool's grow downwards, so y is subtracted from the page
      // top and Top comes before Bottom. On the 300-point page the first widget of "name", [10 250
      // 110 270], becomes "0|text|Anna|10,30,110,50".
      const double h = doc->GetPage(w.PageIndex)->MediaBox().Top;
      // std::to_string would print 10.000000, while the script's join prints 10.
      auto num = [](double v) { return PdfFormatReal(v); };
      std::string value = f.FieldType == ftRadio || f.FieldType == ftCheckBox ? f.Value : f.Value;
      ours.insert(std::to_string(w.PageIndex) + "|" + kMuTypes[f.FieldType] + "|" + value + "|" + num(w.Rect.Left) +
                  "," + num(h - w.Rect.Top) + "," + num(w.Rect.Right) + "," + num(h - w.Rect.Bottom));
    }
  EXPECT_EQ(ours, theirs) << r.Output;
}

// The reader goes down to depth 32 and no further. Of the 40 leaves it returns v0 to v31, since
// the leaf of level 31 sits at depth 32 and that of level 32 would sit at 33. The cut must shorten
// the result without disturbing the fields above it.
TEST(FormReadTest, DeepTreeStopsBelowLevel32) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string pdf = dir.File("deep.pdf");
  WriteText(pdf, DeepFixture());
  auto doc = Load(DeepFixture());
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  // d0 is depth 0, its kid t depth 1; the leaf of level i sits at depth i + 1.
  ASSERT_EQ(fields.size(), 32u);
  EXPECT_EQ(fields.back().Value, "v31");
  // Up to there the names, values and pages are what qpdf reads.
  std::set<std::string> ours = OurWidgetLines(doc.get()), theirs = QpdfWidgetLines(pdf);
  for (const std::string& line : ours) EXPECT_TRUE(theirs.contains(line)) << line;
  // qpdf lists all 40 leaves, which shows that the fixture is intact and that the limit is the
  // reader's own.
  EXPECT_EQ(theirs.size(), 40u);
}

// ---------------------------------------------------------------------------------------
// The filler

namespace {

// A form of every kind on one A6-sized page, made by field design.
std::unique_ptr<TpdfDocument> DesignedForm() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 420));
  // Takes the lower left corner with width and height and turns them into the corner form that
  // TpdfRect::Create expects.
  auto add = [&](TpdfFieldType t, const char* name, double x, double y, double w, double h) -> TpdfNewField {
    return TpdfNewField::Create(t, name, 0, TpdfRect::Create(x, y, x + w, y + h));
  };
  PdfAddField(doc.get(), add(ftText, "name", 20, 380, 200, 20));
  TpdfNewField notes = add(ftText, "notes", 20, 300, 200, 60);
  notes.Multiline = true;
  PdfAddField(doc.get(), notes);
  TpdfNewField code = add(ftText, "code", 20, 260, 120, 20);
  code.MaxLen = 4;
  code.Comb = true;
  PdfAddField(doc.get(), code);
  TpdfNewField pin = add(ftText, "pin", 160, 260, 100, 20);
  pin.Password = true;
  PdfAddField(doc.get(), pin);
  PdfAddField(doc.get(), add(ftCheckBox, "agree", 20, 220, 16, 16));
  TpdfNewField red = add(ftRadio, "color", 60, 220, 16, 16);
  red.ExportValue = "red";
  PdfAddField(doc.get(), red);
  // Using the name "color" again adds a second widget to the existing radio group and not a second
  // field. Red becomes Widgets[0] and blue Widgets[1].
  TpdfNewField blue = add(ftRadio, "color", 100, 220, 16, 16);
  blue.ExportValue = "blue";
  PdfAddField(doc.get(), blue);
  TpdfNewField city = add(ftCombo, "city", 20, 170, 150, 20);
  city.Options = {"Bonn", "Köln"};
  PdfAddField(doc.get(), city);
  TpdfNewField pick = add(ftList, "pick", 20, 100, 150, 50);
  pick.Options = {"eins", "zwei"};
  PdfAddField(doc.get(), pick);
  return doc;
}

// The N entry is either a stream, as for text fields, or a dictionary with one stream per state,
// as for buttons. AState picks the state in the second form and is ignored in the first.
TpdfStream* NormalAppearance(TpdfDocument* ADoc, const TpdfWidget& AWidget, const std::string& AState = "") {
  TpdfObject* n = ADoc->Resolve(ADoc->DictGet(ADoc->DictDict(AWidget.Dict, "AP"), "N"));
  if (auto* d = PdfCast<TpdfDict>(n)) return ADoc->ResolveStream(d->Get(AState));
  return PdfCast<TpdfStream>(n);
}

// Reads the fields anew on each call, so it shows the document as it is after the latest change.
// It looks at the first widget only, and a missing appearance gives an empty string.
std::string AppearanceText(TpdfDocument* ADoc, const std::string& AField, const std::string& AState = "") {
  const std::vector<TpdfField> fields = PdfReadFields(ADoc);
  TpdfStream* s = NormalAppearance(ADoc, Field(fields, AField).Widgets.at(0), AState);
  return s ? ToString(ADoc->StreamData(s)) : "";
}

// Returns "?" for a missing name, which matches none of the states the tests expect.
std::string NameOf(TpdfDocument* ADoc, TpdfDict* ADict, const char* AKey) { return ADoc->ResolveName(ADict->Get(AKey), "?"); }

}  // namespace

// Fills valid values, then makes calls that must fail, and only afterwards reads the fields, so
// the checks also prove that a failed call leaves earlier values alone.
TEST(FormFillerTest, ValuesAndErrors) {
  auto doc = DesignedForm();
  TpdfFormFiller filler(doc.get(), nullptr);
  filler.SetText("code", "1234567");
  filler.SetText("city", "Bonn");  // a combo box takes text too
  filler.SetChoice("pick", "zwei");
  filler.SetRadio("color", "blue");
  filler.SetChecked("agree", true);

  // A call that must throw, paired with the exact user-visible message, which is German.
  struct TError {
    std::function<void()> Call;
    std::string Message;
  };
  const std::vector<TError> errors = {
      {[&] { filler.SetText("agree", "x"); }, "Feld \"agree\" ist kein Textfeld."},
      {[&] { filler.SetText("missing", "x"); }, "Formularfeld \"missing\" gibt es nicht."},
      {[&] { filler.SetChecked("name", true); }, "Feld \"name\" ist kein Kontrollkästchen."},
      {[&] { filler.SetRadio("color", "green"); }, "Optionsfeld \"color\" hat keine Option \"green\"."},
  };
  for (const TError& e : errors) {
    try {
      e.Call();
      // Reached only when the call returned normally. ADD_FAILURE records the problem and the loop
      // goes on to the next case.
      ADD_FAILURE() << "no error for " << e.Message;
    } catch (const EpdfError& x) {
      EXPECT_EQ(x.Message(), e.Message);
    }
  }
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  EXPECT_EQ(Field(fields, "code").Value, "1234");  // cut to MaxLen
  EXPECT_EQ(Field(fields, "city").Value, "Bonn");
  EXPECT_EQ(Field(fields, "pick").Value, "zwei");
  const TpdfField& color = Field(fields, "color");
  EXPECT_EQ(color.Value, "blue");  // the failed call changed nothing
  // Choosing one button must switch the others of the group off, since V lives on the field while
  // each widget carries its own AS.
  EXPECT_EQ(NameOf(doc.get(), color.Widgets[0].Dict, "AS"), "Off");
  EXPECT_EQ(NameOf(doc.get(), color.Widgets[1].Dict, "AS"), "blue");
  const TpdfField& agree = Field(fields, "agree");
  // The form was designed without an export value for this box, and its on state is then "Ja".
  EXPECT_EQ(agree.Value, "Ja");
  EXPECT_EQ(NameOf(doc.get(), agree.Widgets[0].Dict, "AS"), "Ja");

  // An empty choice clears the radio group: V and the AS of each button become Off.
  filler.SetRadio("color", "");
  filler.SetChecked("agree", false);
  const std::vector<TpdfField> after = PdfReadFields(doc.get());
  EXPECT_EQ(Field(after, "color").Value, "Off");
  EXPECT_EQ(NameOf(doc.get(), Field(after, "color").Widgets[1].Dict, "AS"), "Off");
  EXPECT_EQ(Field(after, "agree").Value, "Off");
  EXPECT_EQ(Field(after, "agree").Widgets[0].OnState, "Ja");  // the on appearance stays
  EXPECT_FALSE(AppearanceText(doc.get(), "agree", "Ja").empty());
}

TEST(FormFillerTest, LookupTakesTheExactNameFirst) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 200, 200));
  PdfAddField(doc.get(), TpdfNewField::Create(ftText, "feld", 0, TpdfRect::Create(10, 10, 100, 30)));
  // Adding "Feld" once filled "feld" with the new field's empty value.
  TpdfNewField other = TpdfNewField::Create(ftText, "Feld", 0, TpdfRect::Create(10, 50, 100, 70));
  other.Value = "zwei";
  // Filled before the second field is added, so that a lookup ignoring case would overwrite "eins"
  // with "zwei" and be noticed below.
  TpdfFormFiller(doc.get(), nullptr).SetText("feld", "eins");
  PdfAddField(doc.get(), other);
  std::vector<TpdfField> fields = PdfReadFields(doc.get());
  EXPECT_EQ(Field(fields, "feld").Value, "eins");
  EXPECT_EQ(Field(fields, "Feld").Value, "zwei");
  // Without an exact match the first name equal but for ASCII case is taken.
  TpdfFormFiller(doc.get(), nullptr).SetText("FELD", "drei");
  fields = PdfReadFields(doc.get());
  EXPECT_EQ(Field(fields, "feld").Value, "drei");
  EXPECT_EQ(Field(fields, "Feld").Value, "zwei");
  // The same through the index a filler reads for its third and later stores.
  TpdfFormFiller many(doc.get(), nullptr);
  // Three stores bring the filler to the stage where it uses its index, so the fourth, "FELD",
  // goes through the index as well. It must still find "feld", which was added first, and leave
  // the last loop value "vier" in "Feld".
  for (const char* value : {"a", "b", "vier"}) many.SetText("Feld", value);
  many.SetText("FELD", "fünf");
  fields = PdfReadFields(doc.get());
  EXPECT_EQ(Field(fields, "feld").Value, "fünf");
  EXPECT_EQ(Field(fields, "Feld").Value, "vier");
}

TEST(FormFillerTest, CheckBoxStates) {
  // One check box with two widgets of their own on-states A and B, and a third widget
  // without appearances: each keeps its own state; the bare one takes the first one's.
  auto doc = Load(MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 8 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
      "<< /T (cb) /FT /Btn /Kids [5 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [10 10 30 30] /AP << /N << /A 9 0 R /Off 9 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [40 10 60 30] /AP << /N << /B 9 0 R /Off 9 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [70 10 90 30] >>",
      "<< /Type /Annot /Subtype /Widget /T (bare) /FT /Btn /Rect [100 10 120 30] >>",
      kAp,
  }));
  TpdfFormFiller filler(doc.get(), nullptr);
  filler.SetChecked("cb", true);
  filler.SetChecked("bare", true);
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  const TpdfField& cb = Field(fields, "cb");
  // V can hold a single state, so it takes the on-state of the first widget. The widget with state
  // B is on as well, although its AS differs from V.
  EXPECT_EQ(cb.Value, "A");
  const char* expected[] = {"A", "B", "A"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(NameOf(doc.get(), cb.Widgets[i].Dict, "AS"), expected[i]);
    EXPECT_EQ(cb.Widgets[i].OnState, expected[i]);
  }
  // Object 9 is the stream from the fixture, so the number shows that the existing appearance is
  // still in use.
  EXPECT_EQ(doc->ObjectNumber(NormalAppearance(doc.get(), cb.Widgets[1], "B")), 9);  // kept, not rebuilt
  const TpdfField& bare = Field(fields, "bare");
  // With no widget offering an on-state, the filler falls back to "Yes".
  EXPECT_EQ(bare.Value, "Yes");
  EXPECT_EQ(NameOf(doc.get(), bare.Widgets[0].Dict, "AS"), "Yes");
  const std::string on = AppearanceText(doc.get(), "bare", "Yes");
  EXPECT_NE(on.find("0.3 G"), std::string::npos) << on;  // the frame of the off state too
  // 1 J sets round line ends.
  EXPECT_NE(on.find("1 J"), std::string::npos) << on;
}

// Fills one text field of 100 by 20 points with varying DA, flags and length, and searches the
// generated content stream for the operators that must or must not be there.
TEST(FormFillerTest, TextAppearances) {
  struct TCase {
    const char* DA;
    const char* Value;
    int32_t Flags;
    int32_t MaxLen;
    std::vector<std::string> Expect;  // lines the appearance must contain
    std::vector<std::string> Absent;
  };
  // The clip rectangle is inset by 1 point on each side, hence 98 by 18. Gray and CMYK colours
  // from DA come out as rg: 0.5 g as three equal parts and 0 0 0 1 k as black. Size 0 means
  // automatic, starting at 12, and a DA without font and size is treated the same way. In the comb
  // case A is about 6.67 wide at size 10, so it starts at (25 - 6.67) / 2 = 9.165 and B 25 points
  // further on; the baseline is (20 - 0.7 * 10) / 2 = 6.5.
  const std::vector<TCase> cases = {
      {"/Helv 0 Tf 0 g", "Hallo", 0, 0, {"/Tx BMC", "1 1 98 18 re", "W n", "0 0 0 rg", "12 Tf", "EMC"}, {}},
      {"/Helv 9 Tf 1 0 0 rg", "Hallo", 0, 0, {"1 0 0 rg", "9 Tf"}, {}},
      {"/Helv 0 Tf 0.5 g", "x", 0, 0, {"0.5 0.5 0.5 rg"}, {}},
      {"/Helv 10 Tf 0 0 0 1 k", "x", 0, 0, {"0 0 0 rg", "10 Tf"}, {"k\n"}},
      {"Tf", "x", 0, 0, {"12 Tf"}, {}},
      // Shrunk in steps of 0.5 from 12 until the text fits 96 points.
      {"/Helv 0 Tf 0 g", "Ein recht langer Text für das Feld", 0, 0, {"/NF1 6 Tf"}, {"12 Tf"}},
      // Comb: A and B centred in the first two of four 25-point cells.
      {"/Helv 10 Tf 0 g", "AB", 16777216, 4, {"9.165039 6.5 Td", "34.165039 6.5 Td"}, {}},
      {"/Helv 10 Tf 0 g", "abc", 8192, 0, {}, {}},
  };
  for (const TCase& c : cases) {
    // The fixture sets NeedAppearances so that its removal can be seen. MaxLen 0 is written out in
    // most cases and must mean no limit, otherwise "Hallo" would be cut to nothing.
    auto doc = Load(MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /T (f) /FT /Tx /Ff " + std::to_string(c.Flags) + " /MaxLen " +
            std::to_string(c.MaxLen) + " /DA (" + c.DA + ") /Rect [10 10 110 30] >>",
    }));
    TpdfFormFiller filler(doc.get(), nullptr);
    filler.SetText("f", c.Value);
    const std::string ap = AppearanceText(doc.get(), "f");
    for (const std::string& line : c.Expect) EXPECT_NE(ap.find(line), std::string::npos) << c.DA << " " << c.Value << "\n" << ap;
    for (const std::string& line : c.Absent) EXPECT_EQ(ap.find(line), std::string::npos) << c.DA << " " << c.Value << "\n" << ap;
    // Once the filler has drawn the appearance itself, viewers must not be asked to build their
    // own. The flag is gone before Finish is called.
    EXPECT_FALSE(doc->DictDict(doc->Catalog(), "AcroForm")->Has("NeedAppearances"));
    EXPECT_EQ(PdfReadFields(doc.get())[0].Value, c.Value);  // a password is stored as typed
  }
  // The shrunk size is the first step at which the text fits: 6 points, not 6.5.
  TpdfWriterFonts fonts;
  // Measures with the same kind of face that the filler uses, so the expected size of 6 rests on
  // real glyph widths. The limit of 96 is the field width of 100 less 2 points on each side.
  TpdfWriterFont* helv = fonts.System("Helvetica", false, false);
  EXPECT_LE(helv->TextWidth("Ein recht langer Text für das Feld", 6), 96);
  EXPECT_GT(helv->TextWidth("Ein recht langer Text für das Feld", 6.5), 96);
}

namespace {

// Gives each field of DesignedForm a value, including a line break, a masked entry and a full
// comb. Finish comes after the last value, so callers can save the document straight away.
void FillDesignedForm(TpdfDocument* ADoc) {
  TpdfFormFiller filler(ADoc, nullptr);
  filler.SetText("name", "Erika Mustermann");
  filler.SetText("notes", "Erste Zeile\nZweite Zeile mit etwas mehr Text, der umbricht");
  filler.SetText("code", "AB12");
  filler.SetText("pin", "abc");
  filler.SetChecked("agree", true);
  filler.SetRadio("color", "blue");
  filler.SetChoice("city", "Köln");
  filler.SetChoice("pick", "zwei");
  filler.Finish();
}

// Widget rectangles in pixels (y down) at ADpi on a page of height APageHeight.
struct TPixelRect {
  double Left, Top, Right, Bottom;
};

// Scales by ADpi / 72 and turns y over. For "name" at 72 dpi on the 420-point page, Left 20 and
// Top 400 become the pixel corner (20, 20), and the lower right corner becomes (220, 40).
std::vector<TPixelRect> WidgetPixels(TpdfDocument* ADoc, double APageHeight, int ADpi) {
  std::vector<TPixelRect> r;
  const double k = ADpi / 72.0;
  for (const TpdfField& f : PdfReadFields(ADoc))
    for (const TpdfWidget& w : f.Widgets)
      r.push_back({w.Rect.Left * k, (APageHeight - w.Rect.Top) * k, w.Rect.Right * k, (APageHeight - w.Rect.Bottom) * k});
  return r;
}

}  // namespace

// Saves a filled form and asks other programs whether they see it: qpdf for structure, pypdf for
// values, pdftoppm for what is drawn and pdffonts for the embedded font.
TEST(FormFillerOracle, FilledValuesShowInEveryReader) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm", "pdffonts");
  ZEF_REQUIRE_PYTHON_MODULE("pypdf");
  TTempDir dir;
  auto doc = DesignedForm();
  FillDesignedForm(doc.get());
  const std::string pdf = dir.File("filled.pdf");
  doc->SaveToFile(pdf);
  ExpectQpdfClean(pdf);

  TRunResult py = Python(
      "import sys, pypdf\n"
      "f = pypdf.PdfReader(sys.argv[1]).get_fields()\n"
      "for k in sorted(f): print(k, '=', f[k].get('/V'))\n",
      pdf);
  ASSERT_EQ(py.ExitCode, 0) << py.Output;
  for (const char* line : {"name = Erika Mustermann", "code = AB12", "pin = abc", "agree = /Ja", "color = /blue",
                           "city = Köln", "pick = zwei"})
    EXPECT_NE(py.Output.find(line), std::string::npos) << line << "\n" << py.Output;

  // Everything the annotations add to the page lies inside the widgets.
  const TPpm with = RenderPpm(pdf, 0, 72, dir.File("with"));
  // The same page without annotations. What differs between the two images was drawn by the
  // widgets.
  const TPpm without = RenderPpm(pdf, 0, 72, dir.File("without"), {"-hide-annotations"});
  ASSERT_TRUE(with.Ok() && without.Ok());
  const std::vector<TPixelRect> widgets = WidgetPixels(doc.get(), 420, 72);
  int outside = 0, inside = 0;
  for (int y = 0; y < with.Height; ++y)
    for (int x = 0; x < with.Width; ++x) {
      // Three bytes per pixel, row by row. The colour differences are added up, and a sum below 60
      // is passed over, so faint differences don't count.
      const size_t i = (size_t(y) * size_t(with.Width) + size_t(x)) * 3;
      if (std::abs(int(with.Rgb[i]) - int(without.Rgb[i])) + std::abs(int(with.Rgb[i + 1]) - int(without.Rgb[i + 1])) +
              std::abs(int(with.Rgb[i + 2]) - int(without.Rgb[i + 2])) < 60)
        continue;
      // One pixel of slack on each side allows for edges that the renderer rounds or smooths
      // across the widget border.
      const bool in = std::any_of(widgets.begin(), widgets.end(), [&](const TPixelRect& r) {
        return x >= r.Left - 1 && x <= r.Right + 1 && y >= r.Top - 1 && y <= r.Bottom + 1;
      });
      (in ? inside : outside)++;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 500);  // values, borders and states are drawn

  TRunResult fonts = RunProgram({"pdffonts", pdf});
  ASSERT_EQ(fonts.ExitCode, 0) << fonts.Output;
  EXPECT_NE(fonts.Output.find("+LiberationSans"), std::string::npos) << fonts.Output;
  // The subset prefix, the CID TrueType type and the three yes columns must stand in the same
  // line; found in different lines they would prove nothing about this font.
  bool subsetWithToUnicode = false;
  std::istringstream lines(fonts.Output);
  for (std::string line; std::getline(lines, line);)
    subsetWithToUnicode |= line.find("+LiberationSans") != std::string::npos &&
                           line.find("CID TrueType") != std::string::npos && line.find("yes yes yes") != std::string::npos;
  EXPECT_TRUE(subsetWithToUnicode) << fonts.Output;
}

// Flattens a filled form that was saved beforehand, then checks that the form structure is gone,
// that the text can still be extracted, and that the page looks as it did before and as qpdf's
// flattening renders it.
TEST(FormFillerOracle, FlattenPaintsTheValuesIntoThePage) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm", "pdftotext");
  TTempDir dir;
  auto doc = DesignedForm();
  FillDesignedForm(doc.get());
  const std::string filled = dir.File("filled.pdf");
  doc->SaveToFile(filled);
  // A name FlatF1 taken already: the first flattened widget becomes FlatF2.
  doc->GetPage(0)->ResourcesForWrite()->Put("XObject", std::make_unique<TpdfDict>())->Put("FlatF1", std::make_unique<TpdfNull>());
  TpdfFormFiller filler(doc.get(), nullptr);
  filler.Flatten();
  filler.Finish();
  const std::string flat = dir.File("flat.pdf");
  doc->SaveToFile(flat);
  ExpectQpdfClean(flat);

  EXPECT_FALSE(doc->Catalog()->Has("AcroForm"));
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 0);
  TpdfDict* xobjects = doc->DictDict(doc->GetPage(0)->Resources(), "XObject");
  EXPECT_TRUE(xobjects->Has("FlatF2"));
  TRunResult json = RunProgram({"qpdf", "--json=1", "--json-key=acroform", flat});
  EXPECT_NE(json.Output.find("\"hasacroform\": false"), std::string::npos) << json.Output;

  TRunResult text = RunProgram({"pdftotext", "-layout", flat, "-"});
  // The password value shows as three asterisks, one for each character of "abc", and the plain
  // value must not turn up in the page text.
  for (const char* v : {"Erika Mustermann", "Erste Zeile", "***", "Köln", "zwei"})
    EXPECT_NE(text.Output.find(v), std::string::npos) << v << "\n" << text.Output;
  std::string compact = text.Output;
  // pdftotext may put spaces between characters that stand in separate comb cells, so "AB12" is
  // looked for with the spaces removed.
  std::erase(compact, ' ');
  EXPECT_NE(compact.find("AB12"), std::string::npos) << text.Output;  // one character per comb cell
  EXPECT_EQ(text.Output.find("abc"), std::string::npos);

  // Flattened by us, it looks like the filled form; and like qpdf's own flattening of it.
  const TPpm ours = RenderPpm(flat, 0, 72, dir.File("ours"));
  const TPpm before = RenderPpm(filled, 0, 72, dir.File("before"));
  const std::string ref = dir.File("ref.pdf");
  ASSERT_LE(RunProgram({"qpdf", "--generate-appearances", "--flatten-annotations=all", filled, ref}).ExitCode, 3);
  const TPpm theirs = RenderPpm(ref, 0, 72, dir.File("theirs"));
  EXPECT_LT(DiffFraction(ours, before), 0.002);
  EXPECT_LT(DiffFraction(ours, theirs), 0.002);
}

// Four widgets, of which one may reach the page: the hidden one has an appearance but is not
// shown, the empty one has neither value nor appearance, and the last is on no page. All the same,
// the whole form has to disappear.
TEST(FormFillerTest, FlattenSkipsHiddenAndEmptyWidgets) {
  auto doc = Load(MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /T (hidden) /FT /Tx /F 2 /Rect [10 10 60 30] /AP << /N 8 0 R >> >>",
      "<< /Type /Annot /Subtype /Widget /T (empty) /FT /Tx /Rect [10 40 60 60] >>",
      "<< /Type /Annot /Subtype /Widget /T (value) /FT /Tx /V (v) /DA (/Helv 0 Tf 0 g) /Rect [10 70 60 90] >>",
      "<< /Type /Annot /Subtype /Widget /T (nopage) /FT /Tx /V (n) /Rect [10 100 60 120] >>",
      kAp,
  }));
  TpdfFormFiller filler(doc.get(), nullptr);
  filler.Flatten();
  TpdfPage* page = doc->GetPage(0);
  EXPECT_EQ(page->Annotations(false)->Count(), 0);
  TpdfDict* xobjects = doc->DictDict(page->Resources(), "XObject");
  ASSERT_NE(xobjects, nullptr);
  EXPECT_EQ(xobjects->Count(), 1);  // only the field with a value is painted
  const std::string content = ToString(page->ContentData());
  // The offset is the lower left corner of the Rect of "value", [10 70 60 90]. That widget has no
  // AP and no setter was called, so Flatten must have built its appearance from V and DA.
  EXPECT_NE(content.find("1 0 0 1 10 70 cm"), std::string::npos) << content;
  EXPECT_FALSE(doc->Catalog()->Has("AcroForm"));
}

// ---------------------------------------------------------------------------------------
// Hostile forms

TEST(FormHostileTest, BadRectanglesAndLengths) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  struct TCase {
    const char* Title;
    std::vector<double> Rect;
    int64_t MaxLen;
    int32_t Flags;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A comb with MaxLen 2147483647 would have cells of 100 / 2147483647 points, and work or memory
  // in proportion to MaxLen would never be affordable. The same length on a multiline field checks
  // that path without comb cells.
  const std::vector<TCase> cases = {
      {"NaN rectangle", {nan, 0, 100, nan}, 0, 0},
      {"huge rectangle", {0, 0, 1e308, 1e308}, 0, 0},
      {"MaxLen -1", {10, 10, 110, 30}, -1, kPdfFfComb},
      {"MaxLen 2^31-1 comb", {10, 10, 110, 30}, 2147483647, kPdfFfComb},
      {"MaxLen 2^31-1 multiline", {10, 10, 110, 30}, 2147483647, kPdfFfMultiline},
  };
  for (const TCase& c : cases) {
    auto doc = TpdfDocument::Create();
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 200, 200));
    // Must run before add, which looks up the Fields array of the AcroForm.
    PdfEnsureAcroForm(doc.get());
    // Builds the widget dictionary by hand, so the bad numbers go into the document without
    // passing through field design. The object is handed to the document, and its number is then
    // entered both in the page's Annots and in Fields, because the reader needs the first for the
    // page and the second to find the field.
    auto add = [&](const char* AName, const char* AType) {
      auto w = std::make_unique<TpdfDict>();
      w->PutName("Type", "Annot");
      w->PutName("Subtype", "Widget");
      w->PutText("T", AName);
      w->PutName("FT", AType);
      auto rect = std::make_unique<TpdfArray>();
      for (double v : c.Rect) rect->AddReal(v);
      w->Put("Rect", std::move(rect));
      w->PutInt("MaxLen", c.MaxLen);
      w->PutInt("Ff", c.Flags);
      const int32_t num = doc->AddObject(std::move(w));
      page->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
      doc->DictArray(doc->DictDict(doc->Catalog(), "AcroForm"), "Fields")->Add(std::make_unique<TpdfRef>(num, 0));
    };
    add("t", "Tx");
    add("c", "Btn");
    TpdfFormFiller filler(doc.get(), nullptr);
    filler.SetText("t", "Hallo Welt");
    filler.SetChecked("c", true);
    filler.Flatten();
    filler.Finish();
    const std::string pdf = dir.File("hostile.pdf");
    doc->SaveToFile(pdf);
    TRunResult r = RunProgram({"qpdf", "--check", pdf});
    // 1e308 is written out digit by digit, as the input's own Rect is: qpdf warns that
    // it cannot make an integer of it, and still reads the file.
    EXPECT_LE(r.ExitCode, c.Rect[2] > 1e300 ? 3 : 0) << c.Title << "\n" << r.Output;
  }
}

// One field with 100000 widgets on a single page. Searching Annots anew for each widget would take
// up to 100000 * 100000 steps, so reading and flattening have to find pages and remove entries
// without such a search.
TEST(FormHostileTest, HundredThousandWidgetsOnOnePage) {
  auto doc = TpdfDocument::Create();
  TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 600, 800));
  PdfAddField(doc.get(), TpdfNewField::Create(ftText, "small", 0, TpdfRect::Create(10, 10, 100, 30)));
  auto many = std::make_unique<TpdfDict>();
  many->PutText("T", "many");
  many->PutName("FT", "Tx");
  // The raw pointer is taken before the dictionary is moved into the document. Moving the
  // unique_ptr leaves the object where it is, and the loop below depends on the pointer staying
  // valid.
  TpdfArray* kids = many->Put("Kids", std::make_unique<TpdfArray>());
  const int32_t manyNum = doc->AddObject(std::move(many));
  TpdfArray* annots = page->Annotations(true);
  constexpr int32_t kWidgets = 100000;
  kids->Reserve(kWidgets);
  // One more than the new widgets, for the widget of "small" that is already there.
  annots->Reserve(kWidgets + 1);
  for (int32_t i = 0; i < kWidgets; ++i) {
    auto w = std::make_unique<TpdfDict>();
    w->PutName("Subtype", "Widget");
    w->PutRef("Parent", manyNum, 0);
    // One-point squares that start again at the left edge after 600, so i = 601 gives left 1 and
    // right 2. None goes past the page width of 600.
    w->Put("Rect", TpdfRect::Create(i % 600, 100, i % 600 + 1, 101).ToArray());
    const int32_t num = doc->AddObject(std::move(w));
    kids->Add(std::make_unique<TpdfRef>(num, 0));
    annots->Add(std::make_unique<TpdfRef>(num, 0));
  }
  doc->DictArray(doc->DictDict(doc->Catalog(), "AcroForm"), "Fields")->Add(std::make_unique<TpdfRef>(manyNum, 0));
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  ASSERT_EQ(fields.size(), 2u);
  // The kids have no T, so they count as widgets of "many" and not as fields.
  ASSERT_EQ(fields[1].Widgets.size(), size_t(kWidgets));
  EXPECT_EQ(fields[1].Widgets.back().PageIndex, 0);
  TpdfFormFiller filler(doc.get(), nullptr);
  filler.SetText("small", "x");
  filler.Flatten();
  filler.Finish();
  EXPECT_EQ(page->Annotations(false)->Count(), 0);
}

namespace forms_fallback_test {

// Shared by the form and by the reference drawing in the test, so both place the text by the same
// numbers.
constexpr double kSize = 14;
const TpdfRect kRect = TpdfRect::Create(20, 40, 280, 70);

// A fixed font size and no border leave the text as the field's only ink and its position
// predictable, which the pixel comparison needs.
std::unique_ptr<TpdfDocument> OneFieldForm() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 100));
  TpdfNewField f = TpdfNewField::Create(ftText, "name", 0, kRect);
  f.FontSize = kSize;
  f.Borderless = true;
  PdfAddField(doc.get(), f);
  return doc;
}

// Returns nullptr when the system doesn't have the family, so callers must check the result before
// they draw with it.
TpdfWriterFont* Installed(TpdfWriterFonts& AFonts, const char* AFamily) {
  TpdfFontFace face;
  if (!PdfSystemFonts().Find(AFamily, false, false, face)) return nullptr;
  return AFonts.FromFile(face.FileName, face.Index);
}

}  // namespace forms_fallback_test

// Fills a value that one face can't cover and checks that the missing characters come from
// installed faces, by extracting the text, listing the fonts and comparing pixels with the same
// runs set by hand.
TEST(FormFillerOracle, TextOutsideLatin1IsDrawnWithAnInstalledFace) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm", "pdftotext", "pdffonts");
  using namespace forms_fallback_test;
  const std::string value = "中文 ☃ Grüße";
  TTempDir dir;
  auto doc = OneFieldForm();
  const std::string empty = dir.File("empty.pdf");
  // Saved before the value is set, as the blank image from which the ink of the text is measured
  // later.
  doc->SaveToFile(empty);
  {
    TpdfFormFiller filler(doc.get(), nullptr);
    filler.SetText("name", value);
    filler.Finish();
  }
  TpdfFormFiller flattener(doc.get(), nullptr);
  flattener.Flatten();
  flattener.Finish();
  const std::string flat = dir.File("flat.pdf");
  doc->SaveToFile(flat);
  ExpectQpdfClean(flat);

  TRunResult text = RunProgram({"pdftotext", flat, "-"});
  EXPECT_NE(text.Output.find(value), std::string::npos) << text.Output;

  // The base font and one face each for the CJK characters and the snowman, all subsets
  // (emb sub uni).
  TRunResult fonts = RunProgram({"pdffonts", flat});
  ASSERT_EQ(fonts.ExitCode, 0) << fonts.Output;
  int subsets = 0;
  std::istringstream lines(fonts.Output);
  for (std::string line; std::getline(lines, line);)
    if (line.find("CID TrueType") != std::string::npos) {
      EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
      // A subset name begins with a tag of six letters, so the plus sign is at index 6.
      EXPECT_EQ(line[6], '+') << line;
      ++subsets;
    }
  EXPECT_EQ(subsets, 3) << fonts.Output;
  for (const char* face : {"LiberationSans", "WenQuanYiMicroHei", "DejaVuSans"})
    EXPECT_NE(fonts.Output.find(face), std::string::npos) << face << "\n" << fonts.Output;

  // The same runs drawn by hand with the faces that have them; and the base font alone,
  // which draws boxes.
  const auto drawn = [&](const std::string& AName, bool AByHand) {
    auto ref = TpdfDocument::Create();
    ref->InsertPage(-1, TpdfRect::Create(0, 0, 300, 100));
    TpdfWriterFonts wf;
    TpdfWriterFont* latin = wf.System("Helvetica", false, false);
    TpdfWriterFont* cjk = Installed(wf, "WenQuanYi Micro Hei");
    TpdfWriterFont* symbols = Installed(wf, "DejaVu Sans");
    // The lambda returns an image, which rules out ASSERT. Drawing goes on with the base font in
    // place of a missing face, so the test fails here without using a null pointer.
    EXPECT_TRUE(cjk && symbols);
    auto canvas = TpdfCanvas::Create(&wf, ref->GetPage(0));
    double x = kRect.Left + 2;
    // Repeats the filler's placement: 2 points in from the left, and a baseline of 40 + (30 - 0.7
    // * 14) / 2 = 50.1.
    const double y = kRect.Bottom + (kRect.Height() - 0.7 * kSize) / 2;
    const std::vector<std::pair<std::string, TpdfWriterFont*>> runs =
        AByHand ? std::vector<std::pair<std::string, TpdfWriterFont*>>{{"中文", cjk}, {" ", latin}, {"☃", symbols}, {" Grüße", latin}}
                : std::vector<std::pair<std::string, TpdfWriterFont*>>{{value, latin}};
    // TextWidth measures in the font just set, so x moves on by the width of the run as drawn, and
    // the next run starts where this one ends.
    for (const auto& [s, f] : runs) {
      canvas->SetFont(f ? f : latin, kSize);
      canvas->Text(x, y, s);
      x += canvas->TextWidth(s);
    }
    // The canvas is finished before the fonts it draws with, and the document is saved after both.
    canvas->Finish();
    wf.Finish();
    const std::string pdf = dir.File(AName + ".pdf");
    ref->SaveToFile(pdf);
    return RenderPpm(pdf, 0, 144, dir.File(AName));
  };
  const TPpm ours = RenderPpm(flat, 0, 144, dir.File("ours"));
  const TPpm byHand = drawn("byhand", true);
  const TPpm boxes = drawn("boxes", false);
  const TPpm blank = RenderPpm(empty, 0, 144, dir.File("blank"));
  ASSERT_TRUE(ours.Ok() && byHand.Ok() && boxes.Ok() && blank.Ok());
  EXPECT_LT(DiffFraction(ours, byHand), 0.001);
  // The lower bound shows that the comparison can tell the difference: with the base font alone
  // the picture is clearly another one.
  EXPECT_GT(DiffFraction(ours, boxes), 0.005);
  const TDiffBox ink = DiffBox(ours, blank);
  EXPECT_GT(ink.Count, 300);
  // Inside the field, from its left edge to past the CJK and the snowman.
  EXPECT_GE(ink.Left, 40);
  // At 144 dpi a point is 2 pixels, so the field from 20 to 280 points covers pixels 40 to 560.
  EXPECT_LE(ink.Right, 560);
}

TEST(FormHostileTest, LongValueOfMixedScriptsStaysBounded) {
  const double start = CpuSeconds();
  auto doc = forms_fallback_test::OneFieldForm();
  std::string value;
  // Gives 3 * 33334 = 100002 characters in which each one needs another face than the one before
  // it, the worst case for splitting text into runs.
  for (int i = 0; i < 33334; ++i) value += "a中☃";
  TpdfWriterFonts fonts;
  // The font set belongs to the test, so the number of faces it holds can be checked after
  // filling.
  TpdfFormFiller filler(doc.get(), &fonts);
  filler.SetText("name", value);
  filler.Finish();
  // Every character changes the face: one Tf per run at most, three faces in the resources.
  const std::vector<TpdfField> fields = PdfReadFields(doc.get());
  TpdfStream* ap = NormalAppearance(doc.get(), Field(fields, "name").Widgets.at(0));
  ASSERT_NE(ap, nullptr);
  const std::string content = ToString(doc->StreamData(ap));
  size_t tf = 0;
  for (size_t p = content.find(" Tf"); p != std::string::npos; p = content.find(" Tf", p + 1)) ++tf;
  EXPECT_GE(tf, 3u);
  // The limit is one Tf for each of the 100002 characters plus 2, so the stream may grow with the
  // text but no faster.
  EXPECT_LE(tf, 3u * 33334 + 2);
  TpdfDict* res = doc->DictDict(ap->Dict(), "Resources");
  EXPECT_EQ(doc->DictDict(res, "Font")->Count(), 3);
  EXPECT_LE(fonts.Count(), 8);
  EXPECT_TRUE(NoHang(start));
}

// Covers the two other layouts, wrapped lines and comb cells, which must also change face within a
// value.
TEST(FormFillerOracle, WrappedAndCombFieldsFallBackToo) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext");
  TTempDir dir;
  auto doc = DesignedForm();
  {
    TpdfFormFiller filler(doc.get(), nullptr);
    filler.SetText("notes", "Zeile eins 中文中文中文中文中文中文中文中文中文中文中文中文 ☃ Ende");
    // Four characters but eleven bytes in UTF-8. The complete value is expected in the output
    // below, so MaxLen 4 has to count characters.
    filler.SetText("code", "中☃文Ä");
    filler.Finish();
  }
  for (const char* name : {"notes", "code"}) {
    const std::string content = AppearanceText(doc.get(), name);
    // A second font resource in use shows that a face other than the base font was selected.
    EXPECT_NE(content.find("/NF2 "), std::string::npos) << name << "\n" << content;
  }
  TpdfFormFiller flattener(doc.get(), nullptr);
  flattener.Flatten();
  flattener.Finish();
  const std::string flat = dir.File("flat.pdf");
  doc->SaveToFile(flat);
  ExpectQpdfClean(flat);
  std::string text = RunProgram({"pdftotext", flat, "-"}).Output;
  // Line wrapping and comb cells put breaks between characters, so the search runs on the text
  // without spaces and line ends.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  // Wrapped by the widths of the faces drawn, so nothing is cut off at the right edge.
  for (const char* v : {"Zeileeins", "中文中文", "☃Ende", "中☃文Ä"})
    EXPECT_NE(text.find(v), std::string::npos) << v << "\n" << text;
}
