// Tab order and form data exchange: FDF and XFDF written byte for byte, read back, read
// from other tools' files and from hostile data.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

namespace zefPdf_FormData_test {

using namespace zef::test;

namespace {

std::unique_ptr<TpdfDocument> OnePage() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 400, 800));
  return doc;
}

// ARow counts down from the top in steps of 30. Check boxes and radio buttons shrink to 16 by 16,
// so two buttons of a group fit in one row at AX 10 and 40.
TpdfNewField New(TpdfFieldType AType, const std::string& AName, int32_t ARow, const std::string& AValue = "",
                 double AX = 10) {
  const double y = 760 - 30 * ARow;
  TpdfNewField f = TpdfNewField::Create(AType, AName, 0, TpdfRect::Create(AX, y, AX + 150, y + 20));
  if (AType == ftCheckBox || AType == ftRadio) f.Rect = TpdfRect::Create(AX, y, AX + 16, y + 16);
  f.Value = AValue;
  return f;
}

// A form of every kind; AFilled gives the fields their values.
std::unique_ptr<TpdfDocument> SampleForm(bool AFilled) {
  // Seven fields can be filled, and the import tests count on that number. The push button and the
  // signature carry no form data. Adding a field here changes the expected counts and the expected
  // XFDF text.
  auto doc = OnePage();
  auto v = [&](const char* AText) { return std::string(AFilled ? AText : ""); };
  PdfAddField(doc.get(), New(ftText, "Name", 0, v("Jörg & Söhne <GmbH> \"Zitat\" 'x'")));
  PdfAddField(doc.get(), New(ftText, "a&b", 1, v("x<y")));
  TpdfNewField agree = New(ftCheckBox, "Agree", 2, v("Yes"));
  agree.ExportValue = "Yes";
  PdfAddField(doc.get(), agree);
  // Has no value even in the filled form, so it stands for a box that is exported as Off.
  PdfAddField(doc.get(), New(ftCheckBox, "Newsletter", 3));
  for (const char* option : {"A", "B"}) {
    // Both buttons share one name and so form one field. Only the button "B" is given a value,
    // which makes "B" the value of the whole group.
    TpdfNewField radio = New(ftRadio, "Choice", 4, AFilled && *option == 'B' ? "B" : "", *option == 'A' ? 10 : 40);
    radio.ExportValue = option;
    PdfAddField(doc.get(), radio);
  }
  TpdfNewField land = New(ftCombo, "Land", 5, v("AT"));
  land.Options = {"DE", "AT", "CH"};
  PdfAddField(doc.get(), land);
  PdfAddField(doc.get(), New(ftText, "Größe", 6, v("1,80 m")));
  TpdfNewField go = New(ftPushButton, "Go", 7);
  go.Caption = "Los";
  PdfAddField(doc.get(), go);
  PdfAddField(doc.get(), New(ftSignature, "Sig", 8));
  return doc;
}

// Leaves out push buttons and signatures, which the export skips as well. The map is sorted by
// name, so two forms compare equal whatever the order of their fields.
std::map<std::string, std::string> Values(TpdfDocument* ADoc) {
  std::map<std::string, std::string> out;
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FieldType != ftPushButton && f.FieldType != ftSignature) out[f.FullName] = f.Value;
  return out;
}

// Copies the bytes without decoding, so comparisons with the result are exact to the byte.
std::string Text(const TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// Returns the number of fields filled. The data carries no format argument: the importer tells FDF
// from XFDF by the content.
int32_t Import(TpdfDocument* ADoc, const std::string& AData) { return PdfImportFormData(ADoc, ToBytes(AData)); }

// Compares the whole message. An exception of another type is not caught here and fails the test
// through the framework.
void ExpectError(const std::function<void()>& ACall, const std::string& AMessage) {
  try {
    ACall();
    ADD_FAILURE() << "no error, expected " << AMessage;
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), AMessage);
  }
}

// FieldName -> FieldValue of `pdftk dump_data_fields_utf8`.
std::map<std::string, std::string> PdftkValues(const std::string& APdf) {
  const TRunResult r = RunProgram({"pdftk", APdf, "dump_data_fields_utf8"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::map<std::string, std::string> out;
  std::string name;
  size_t pos = 0;
  while (pos < r.Output.size()) {
    size_t end = r.Output.find('\n', pos);
    // The last line may come without a line break; it then ends with the output.
    if (end == std::string::npos) end = r.Output.size();
    const std::string line = r.Output.substr(pos, end - pos);
    pos = end + 1;
    // A value belongs to the name read last, and "---" starts a new record. The offsets 11 and 12
    // are the lengths of the two prefixes. A field without a value line gets no entry in the map.
    if (line.rfind("FieldName: ", 0) == 0) name = line.substr(11);
    else if (line.rfind("FieldValue: ", 0) == 0) out[name] = line.substr(12);
    else if (line == "---") name.clear();
  }
  return out;
}

// One annotation per rectangle (left, bottom, right, top), as references.
void AddSquares(TpdfDocument* ADoc, int32_t APage, const std::vector<TpdfRect>& ARects) {
  // Annotations are appended in the order of ARects, which is the order the tab order then has to
  // change. Each is added as an indirect object, so the test can check that sorting moves
  // references and does not copy dictionaries.
  TpdfPage* page = ADoc->GetPage(APage);
  for (const TpdfRect& r : ARects) {
    auto a = std::make_unique<TpdfDict>();
    a->PutName("Type", "Annot");
    a->PutName("Subtype", "Square");
    a->Put("Rect", r.ToArray());
    page->Annotations(true)->Add(ADoc->AddRef(std::move(a)));
  }
}

std::vector<std::pair<double, double>> LeftTops(TpdfDocument* ADoc, int32_t APage) {
  std::vector<std::pair<double, double>> out;
  // A page without annotations has no array here, and the result is then empty.
  TpdfArray* annots = ADoc->GetPage(APage)->Annotations(false);
  for (int32_t i = 0; annots && i < annots->Count(); ++i) {
    const TpdfRect r = TpdfRect::FromArray(ADoc->DictArray(ADoc->ResolveDict(annots->Items(i)), "Rect"), {});
    out.emplace_back(r.Left, r.Top);
  }
  return out;
}

}  // namespace

// ---- tab order ----

TEST(FormDataTest, TabOrderRowsColumnsAndStructure) {
  struct TCase {
    TpdfTabOrder Order;
    std::vector<TpdfRect> Rects;
    std::vector<std::pair<double, double>> Expected;  // left, top
    const char* Tabs;
  };
  // Rows: tops 700 and 698 share a band, so left 100 comes before 300, and top 650 follows.
  // Columns: lefts 100 and 102 share a band, so top 600 comes before 500. Structure keeps the
  // array as it is and only sets the Tabs entry.
  const TCase cases[] = {
      {toRows,
       {TpdfRect::Create(300, 680, 350, 700), TpdfRect::Create(100, 680, 150, 698), TpdfRect::Create(50, 630, 90, 650)},
       {{100, 698}, {300, 700}, {50, 650}},
       "R"},
      {toColumns,
       {TpdfRect::Create(100, 480, 150, 500), TpdfRect::Create(102, 580, 150, 600), TpdfRect::Create(300, 680, 350, 700)},
       {{102, 600}, {100, 500}, {300, 700}},
       "C"},
      {toStructure,
       {TpdfRect::Create(300, 680, 350, 700), TpdfRect::Create(100, 680, 150, 698)},
       {{300, 700}, {100, 698}},
       "S"},
  };
  for (const TCase& c : cases) {
    auto doc = OnePage();
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 400, 800));
    AddSquares(doc.get(), 0, c.Rects);
    PdfSetTabOrder(doc.get(), c.Order);
    EXPECT_EQ(LeftTops(doc.get(), 0), c.Expected) << c.Tabs;
    EXPECT_EQ(doc->GetPage(0)->Dict()->NameValue("Tabs", ""), c.Tabs);
    EXPECT_FALSE(doc->GetPage(1)->Dict()->Has("Tabs"));  // no annotations, no tab order
    // Entries stay references.
    TpdfArray* annots = doc->GetPage(0)->Annotations(false);
    for (int32_t i = 0; i < annots->Count(); ++i) EXPECT_TRUE(PdfCast<TpdfRef>(annots->Items(i))) << i;

    // Skips only the check with the other tools; the checks on the document in memory have been
    // made by then.
    if (!HaveOracle("qpdf") || !HavePythonModule("pikepdf")) continue;
    TTempDir dir;
    doc->SaveToFile(dir.File("tabs.pdf"));
    ExpectQpdfClean(dir.File("tabs.pdf"));
    const TRunResult r = Python(
        "import pikepdf, sys\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "p = pdf.pages[0].obj\n"
        "print(str(p.Tabs), ' '.join('%g:%g' % (float(a.Rect[0]), float(a.Rect[3])) for a in p.Annots))\n",
        dir.File("tabs.pdf"));
    // Builds the line the script prints: the Tabs name with its slash, then left and top of each
    // annotation in page order, for rows "/R 100:698 300:700 50:650".
    std::string expected = std::string("/") + c.Tabs;
    for (size_t i = 0; i < c.Expected.size(); ++i)
      expected += " " + FloatToStr(c.Expected[i].first) + ":" + FloatToStr(c.Expected[i].second);
    EXPECT_EQ(r.Output, expected + "\n");
  }
}

TEST(FormDataTest, TabOrderOfManyAnnotationsInBands) {
  // Tops in chains 3 points apart: within 4 of a neighbour but not of the whole chain, the
  // case in which a pairwise comparer is no ordering at all.
  std::vector<TpdfRect> rects;
  // The fixed seed makes the same rectangles in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int32_t i = 0; i < 10000; ++i) {
    // Five groups 100 apart, each with tops near 700, 697, 694 and 691 in the first group. 700 and
    // 697 are close, 697 and 694 too, but 700 and 694 are 6 apart. The random part stays below
    // 0.1.
    const double top = 700 - 100 * (i % 5) - 3 * ((i / 5) % 4) + (random() % 100) / 1000.0;
    const double left = static_cast<double>(random() % 500);
    rects.push_back(TpdfRect::Create(left, top - 10, left + 20, top));
  }
  for (TpdfTabOrder order : {toRows, toColumns}) {
    const std::vector<size_t> perm = zef::pdf::detail::PdfTabOrderPermutation(rects, order);
    // Sorted, a permutation of n entries must read 0, 1, 2 and so on, which rules out lost and
    // doubled entries. The assertion stops the test here because the loops below use the entries
    // as indexes.
    std::vector<size_t> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
    // Bands follow each other from the top (rows) or from the left (columns).
    for (size_t i = 1; i < perm.size(); ++i) {
      const TpdfRect& a = rects[perm[i - 1]];
      const TpdfRect& b = rects[perm[i]];
      // Inside a band the next top may lie higher, but by no more than the tolerance of 4; a
      // larger step upward would mean a return to an earlier band. The 1e-9 absorbs rounding.
      // Columns keep the same rule with the left edges.
      if (order == toRows) ASSERT_LE(b.Top, a.Top + 4 + 1e-9) << i;
      else ASSERT_LE(a.Left, b.Left + 4 + 1e-9) << i;
    }
    // The input order does not change the result.
    std::vector<size_t> shuffled(rects.size());
    for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<TpdfRect> other;
    for (size_t i : shuffled) other.push_back(rects[i]);
    // perm2 holds indexes into the shuffled list and perm indexes into the first one, so the two
    // cannot be compared directly. The loop compares coordinates instead, since rectangles with
    // equal left and top may change places.
    const std::vector<size_t> perm2 = zef::pdf::detail::PdfTabOrderPermutation(other, order);
    for (size_t i = 0; i < perm.size(); ++i) {
      ASSERT_EQ(other[perm2[i]].Left, rects[perm[i]].Left) << i;
      ASSERT_EQ(other[perm2[i]].Top, rects[perm[i]].Top) << i;
    }
  }
}

// ---- export ----

TEST(FormDataTest, XfdfExportByteForByte) {
  auto doc = SampleForm(true);
  // XML parsers turn a raw CR LF into LF, so the carriage return has to be written as &#xD; to
  // survive. The character 1 is not allowed in XML 1.0 and is dropped, while tab and line feed
  // stay as they are.
  PdfAddField(doc.get(), New(ftText, "Steuer", 9, "Zeile 1\r\nZeile\t2\x01"));
  const std::string xfdf = Text(PdfExportFormData(doc.get(), fdXfdf, "C:\\Formulare\\\"a\"&b.pdf"));
  // Fields come in form order, with neither "Go" nor "Sig" among them. Names are escaped like
  // values, the apostrophe stays plain, and the backslashes of the path are kept.
  EXPECT_EQ(xfdf,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
            "<f href=\"C:\\Formulare\\&quot;a&quot;&amp;b.pdf\"/>\n"
            "<fields>\n"
            "<field name=\"Name\"><value>Jörg &amp; Söhne &lt;GmbH&gt; &quot;Zitat&quot; 'x'</value></field>\n"
            "<field name=\"a&amp;b\"><value>x&lt;y</value></field>\n"
            "<field name=\"Agree\"><value>Yes</value></field>\n"
            "<field name=\"Newsletter\"><value>Off</value></field>\n"
            "<field name=\"Choice\"><value>B</value></field>\n"
            "<field name=\"Land\"><value>AT</value></field>\n"
            "<field name=\"Größe\"><value>1,80 m</value></field>\n"
            "<field name=\"Steuer\"><value>Zeile 1&#xD;\nZeile\t2</value></field>\n"
            "</fields>\n"
            "</xfdf>\n");
  // An empty file name leaves out the f element, but the empty fields element is still written.
  EXPECT_EQ(Text(PdfExportFormData(OnePage().get(), fdXfdf, "")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
            "<fields>\n</fields>\n</xfdf>\n");
  if (HaveOracle("xmllint")) {
    TTempDir dir;
    WriteText(dir.File("data.xfdf"), xfdf);
    // With --noout the tool only parses, so its exit code tells whether the escaping gave
    // well-formed XML.
    const TRunResult r = RunProgram({"xmllint", "--noout", dir.File("data.xfdf")});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

TEST(FormDataTest, FdfExportByteForByte) {
  auto doc = OnePage();
  PdfAddField(doc.get(), New(ftText, "Feld 1", 0, "Größe"));
  PdfAddField(doc.get(), New(ftText, "(x)", 1, "a\\b"));
  TpdfNewField yes = New(ftCheckBox, "Agree", 2, "Yes");
  yes.ExportValue = "Yes";
  PdfAddField(doc.get(), yes);
  PdfAddField(doc.get(), New(ftCheckBox, "Nein", 3));
  // The radio button is on because its value equals its own export value. The space in it has to
  // be written as #20, since a PDF name cannot hold one directly.
  TpdfNewField radio = New(ftRadio, "Wahl", 4, "A B");
  radio.ExportValue = "A B";
  PdfAddField(doc.get(), radio);
  PdfAddField(doc.get(), New(ftPushButton, "Go", 5));
  // The file name has no effect on FDF. Simple text stays a literal string, while text with
  // umlauts, parentheses or a backslash becomes UTF-16 in hex with the mark FEFF. Button states
  // are written as names, and the push button is left out.
  EXPECT_EQ(Text(PdfExportFormData(doc.get(), fdFdf, "ignored.pdf")),
            "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields ["
            "<< /T (Feld 1) /V <FEFF0047007200F600DF0065> >> "
            "<< /T <FEFF002800780029> /V <FEFF0061005C0062> >> "
            "<< /T (Agree) /V /Yes >> "
            "<< /T (Nein) /V /Off >> "
            "<< /T (Wahl) /V /A#20B >> "
            "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
}

// ---- import ----

TEST(FormDataTest, RoundTripsFillTheSameValues) {
  auto filled = SampleForm(true);
  const std::map<std::string, std::string> expected = Values(filled.get());
  for (TpdfFormDataFormat format : {fdXfdf, fdFdf}) {
    const TBytes data = PdfExportFormData(filled.get(), format, "form.pdf");
    auto blank = SampleForm(false);
    // The count is of fields filled, not of values changed: "Newsletter" is Off before and after
    // the import and is still one of the seven.
    EXPECT_EQ(PdfImportFormData(blank.get(), data), 7) << format;
    EXPECT_EQ(Values(blank.get()), expected) << format;
    TTempDir dir;
    blank->SaveToFile(dir.File("filled.pdf"));
    if (HaveOracle("qpdf")) ExpectQpdfClean(dir.File("filled.pdf"));
  }
}

TEST(FormDataTest, ImportRules) {
  // Off as a name unchecks; Off clears a radio group; a name differing in case fills nothing.
  auto doc = SampleForm(true);
  // Two fields are filled, "Agree" and "Land". The value of "Land" is a reference to object 3 and
  // has to be resolved first. The push button takes no value and is not counted.
  EXPECT_EQ(Import(doc.get(),
                   "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (Agree) /V /Off >> << /T (name) /V (klein) >> "
                   "<< /T (Go) /V (x) >> << /T (Land) /V 3 0 R >>] >> >>\nendobj\n"
                   "3 0 obj\n(CH)\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"),
            2);
  std::map<std::string, std::string> v = Values(doc.get());
  EXPECT_EQ(v["Agree"], "Off");
  EXPECT_EQ(v["Land"], "CH");
  EXPECT_EQ(v["Name"], "Jörg & Söhne <GmbH> \"Zitat\" 'x'");
  // Off is accepted although no button of the group has that state. The data also shows that
  // neither the XML declaration nor the namespace is required.
  EXPECT_EQ(Import(doc.get(), "<xfdf><fields><field name=\"Choice\"><value>Off</value></field></fields></xfdf>"), 1);
  EXPECT_EQ(Values(doc.get())["Choice"], "Off");

  // Numeric references and &apos; are decoded; nested field elements give dotted names; a
  // field element without value empties its field.
  auto nested = OnePage();
  // PdfAddField refuses names with a dot, so a field below a parent has to be built by hand: the
  // parent holds the name, the kids hold type and value.
  TpdfDict* acro = PdfEnsureAcroForm(nested.get());
  auto parent = std::make_unique<TpdfDict>();
  parent->PutText("T", "Adresse");
  auto kids = std::make_unique<TpdfArray>();
  for (const char* name : {"Straße", "Ort"}) {
    auto kid = std::make_unique<TpdfDict>();
    kid->PutText("T", name);
    kid->PutName("FT", "Tx");
    // The kids start with a value, otherwise the test could not tell an emptied field from one the
    // import never reached.
    kid->PutText("V", "alt");
    kids->Add(nested->AddRef(std::move(kid)));
  }
  parent->Put("Kids", std::move(kids));
  nested->DictArray(acro, "Fields")->Add(nested->AddRef(std::move(parent)));
  PdfAddField(nested.get(), New(ftText, "Flach", 0, "alt"));
  // Three fields are filled: "Flach" is named twice but counts once. In the street name &#246; is
  // "ö" and &#x2d; is the hyphen.
  EXPECT_EQ(Import(nested.get(),
                   "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>"
                   "<field name=\"Adresse\"><field name=\"Straße\"><value>K&#246;nig&#x2d;Allee &apos;1&apos;</value>"
                   "</field><field name=\"Ort\"/></field>"
                   "<field name=\"Flach\"><value>erst</value></field><field name=\"Flach\"><value>dann</value></field>"
                   "</fields></xfdf>"),
            3);
  v = Values(nested.get());
  EXPECT_EQ(v["Adresse.Straße"], "König-Allee '1'");
  EXPECT_EQ(v["Adresse.Ort"], "");
  EXPECT_EQ(v["Flach"], "dann");  // a later entry replaces an earlier one
}

TEST(FormDataTest, FdfOfOtherToolsImports) {
  // As pdftk generate_fdf writes it: PDFDocEncoding literal strings with escapes, a binary
  // comment line and no cross-reference table.
  const std::string fdf =
      "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n1 0 obj \n<<\n/FDF \n<<\n/Fields [\n<<\n/V (J\\366rg \\(GmbH\\))\n/T (Name)\n>> \n"
      "<<\n/V /Yes\n/T (Agree)\n>> \n<<\n/V (1,80\\040m)\n/T <FEFF0047007200F600DF0065>\n>> \n<<\n/V (x)\n/T (Gr\\366\\337e)\n>>]\n"
      ">>\n>>\nendobj \ntrailer\n\n<<\n/Root 1 0 R\n>>\n%%EOF\n";
  auto doc = SampleForm(false);
  // Four entries but three fields: "Größe" comes once in UTF-16 hex and once with octal escapes,
  // and both spellings must lead to the same field. The later entry wins, so its value is "x". The
  // value standing before the name in each entry makes no difference.
  EXPECT_EQ(Import(doc.get(), fdf), 3);
  const std::map<std::string, std::string> v = Values(doc.get());
  EXPECT_EQ(v.at("Name"), "Jörg (GmbH)");
  EXPECT_EQ(v.at("Agree"), "Yes");
  EXPECT_EQ(v.at("Größe"), "x");
}

TEST(FormDataTest, FillingErrorKeepsEarlierFieldsAndTheirFonts) {
  auto doc = SampleForm(false);
  // "Name" is filled before "Choice" fails. The import does not roll back, so the document keeps
  // the first value and must still be complete enough to save.
  ExpectError([&] {
    Import(doc.get(),
           "<xfdf><fields><field name=\"Name\"><value>gesetzt</value></field>"
           "<field name=\"Choice\"><value>Z</value></field></fields></xfdf>");
  },
              "Optionsfeld \"Choice\" hat keine Option \"Z\".");
  EXPECT_EQ(Values(doc.get())["Name"], "gesetzt");
  TTempDir dir;
  doc->SaveToFile(dir.File("partly.pdf"));
  if (HaveOracle("qpdf")) ExpectQpdfClean(dir.File("partly.pdf"));
  if (HaveOracle("pdftotext")) {
    // The appearance drawn before the error shows its text with a written font.
    auto flat = TpdfDocument::LoadFromFile(dir.File("partly.pdf"));
    TpdfFormFiller filler(flat.get(), nullptr);
    // Flattening moves the appearance into the page content, where the text extraction then finds
    // it. A font left unwritten by the broken import would show here.
    filler.Flatten();
    filler.Finish();
    flat->SaveToFile(dir.File("flat.pdf"));
    const TRunResult r = RunProgram({"pdftotext", dir.File("flat.pdf"), "-"});
    EXPECT_NE(r.Output.find("gesetzt"), std::string::npos) << r.Output;
  }
}

TEST(FormDataTest, HostileData) {
  auto doc = SampleForm(true);
  const std::map<std::string, std::string> before = Values(doc.get());
  // "%FDF" and junk: the reader's error, or nothing, and no field changed.
  try {
    // Both outcomes are accepted, an error or a count of 0. What matters is the comparison below,
    // which shows that no value was touched.
    EXPECT_EQ(Import(doc.get(), "%FDF\x01\x02 obj << [[[ (((("), 0);
  } catch (const EpdfError&) {
  }
  EXPECT_EQ(Values(doc.get()), before);
  // A Fields array that holds itself.
  EXPECT_EQ(Import(doc.get(),
                   "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields 2 0 R >> >>\nendobj\n2 0 obj\n[2 0 R << /T (a&b) /V (ok) >>]\n"
                   "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"),
            1);
  EXPECT_EQ(Values(doc.get())["a&b"], "ok");
  // An attribute without its closing quote, then a tag without its ">".
  EXPECT_EQ(Import(doc.get(), "<xfdf><fields><field name=\"Name><value>x</value></field>"
                              "<field name=\"a&amp;b\"><value>y</value></field><field name=\"Größe"),
            2);
  // The name without its closing quote ends at the ">" of its tag, so the field is still found.
  // The last tag has no ">" and fills nothing.
  EXPECT_EQ(Values(doc.get())["Name"], "x");
  EXPECT_EQ(Values(doc.get())["a&b"], "y");
  // A million field elements, flat and then nested.
  std::string many = "<xfdf><fields>";
  // None of these names exists in the form, so only the entry at the very end counts. It also
  // shows that the reader gets to the end of the data.
  for (int32_t i = 0; i < 1000000; ++i) many += "<field name=\"f\"/>";
  many += "<field name=\"Name\"><value>zuletzt</value></field></fields></xfdf>";
  std::string deep;
  // The elements are never closed and hold no value, so nothing is filled. One call level per
  // element could exhaust the stack, and building the full dotted name at every level would take
  // quadratic time.
  for (int32_t i = 0; i < 1000000; ++i) deep += "<field name=\"Name\">";
  const double start = CpuSeconds();
  EXPECT_EQ(Import(doc.get(), many), 1);
  EXPECT_EQ(Import(doc.get(), deep), 0);
  // Measures processor time over both imports together.
  EXPECT_TRUE(NoHang(start));
  // The value from the flat data is still there, so the nested data did not empty the field
  // either.
  EXPECT_EQ(Values(doc.get())["Name"], "zuletzt");
  // Neither format: nothing filled.
  EXPECT_EQ(Import(doc.get(), ""), 0);
  EXPECT_EQ(Import(doc.get(), "irgendwas"), 0);
}

// ---- other tools ----

TEST(FormDataOracle, PdftkFillsOurDataAndWeReadItsFdf) {
  ZEF_REQUIRE_TOOLS("pdftk", "qpdf");
  TTempDir dir;
  SampleForm(false)->SaveToFile(dir.File("blank.pdf"));
  auto filled = SampleForm(true);
  std::map<std::string, std::string> expected = Values(filled.get());
  for (auto [format, file] : {std::pair{fdFdf, "data.fdf"}, std::pair{fdXfdf, "data.xfdf"}}) {
    // The same blank form is filled from both formats, so a difference between the two points to
    // the writer of that format.
    WriteAllBytes(dir.File(file), PdfExportFormData(filled.get(), format, "blank.pdf"));
    const std::string out = dir.File(std::string(file) + ".pdf");
    const TRunResult r = RunProgram({"pdftk", dir.File("blank.pdf"), "fill_form", dir.File(file), "output", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::map<std::string, std::string> got = PdftkValues(out);
    // A field that pdftk lists without a value reads as an empty string here, because the lookup
    // creates the missing entry.
    for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << file << " " << name;
  }
  // pdftk's own FDF of the filled form fills a blank one.
  filled->SaveToFile(dir.File("filled.pdf"));
  const TRunResult r =
      RunProgram({"pdftk", dir.File("filled.pdf"), "generate_fdf", "output", dir.File("pdftk.fdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto blank = SampleForm(false);
  // The other direction: the file comes from pdftk, yet the count and the values match those of
  // our own export.
  EXPECT_EQ(PdfImportFormData(blank.get(), ReadAllBytes(dir.File("pdftk.fdf"))), 7);
  EXPECT_EQ(Values(blank.get()), expected);
}

}  // namespace zefPdf_FormData_test
