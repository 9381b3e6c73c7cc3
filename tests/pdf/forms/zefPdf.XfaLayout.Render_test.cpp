// Dynamic XFA forms end to end: the laid-out PDF judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/forms/zefPdf.XfaLayout.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

namespace {

using zef::test::RunProgram;
using zef::test::TTempDir;

// The bytes of the XML text go into the stream unchanged. The stream starts with no owner, and
// DynamicForm passes it on to the document through AddRef.
std::unique_ptr<TpdfStream> Packet(const std::string& AText) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(s.get(), TBytes(AText.begin(), AText.end()), true);
  return s;
}

// A saved dynamic XFA form: one placeholder page, the template and datasets packets.
TBytes DynamicForm(const std::string& ATemplate, const std::string& AData) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TpdfDict* acro = PdfEnsureAcroForm(doc.get());
  auto xfa = std::make_unique<TpdfArray>();
  const std::string datasets = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" +
                               AData + "</xfa:data></xfa:datasets>";
  // An XFA array alternates packet names and streams, so each round adds a text string and then a
  // reference: template, its stream, datasets, its stream.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"template", "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">" + ATemplate + "</template>"},
           {"datasets", datasets}}) {
    xfa->Add(TpdfString::CreateText(name));
    xfa->Add(doc->AddRef(Packet(text)));
  }
  acro->Put("XFA", std::move(xfa));
  // This catalog flag marks the form as one whose pages must be rendered from the template. The
  // end-to-end test checks that it is gone after the layout.
  doc->Catalog()->PutBool("NeedsRendering", true);
  // Callers get bytes, not the live document, so the tests read the packets back through the
  // parser as from a real file.
  return doc->SaveToBytes();
}

// A 4 by 4 RGBA picture of 64 bytes. The loop sets red to 200 and alpha to 255 in each pixel,
// which gives an opaque dark red.
std::string PngBase64() {
  TBytes rgba(4 * 4 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 3] = 255;
  }
  return Base64Encode(PdfPngEncode(4, 4, rgba, 0));
}

// 8 by 8 pixels with three samples each, 192 bytes all holding 90: a plain grey.
std::string JpegBase64() {
  TBytes rgb(8 * 8 * 3, 90);
  return Base64Encode(PdfJpegEncode(rgb, 8, 8, 3, 90));
}

// Three records for the repeating subform "item". Its breakBefore puts each on a page of its own,
// so they add three pages to the first one.
const char* const kItems = "<item><desc>Apfel</desc><qty>3</qty></item><item><desc>Birne</desc><qty>1</qty></item>"
                           "<item><desc>Kiwi</desc><qty>7</qty></item>";

// One template with many element kinds in it. The medium is 612 by 792 points and the content area
// starts at (36, 36), 540 wide and 720 high. The heights given before the items add up to well
// under 720, so all of that stays on page 1. The positions expected in the test below follow from
// the order and sizes here, so a change to an element moves those below it.
std::string OrderTemplate() {
  return "<subform name='form1' layout='tb'>"
         "<pageSet><pageArea name='p1'><medium short='8.5in' long='11in'/>"
         "<contentArea x='0.5in' y='0.5in' w='7.5in' h='10in'/>"
         "<draw name='hdr' x='0.5in' y='0.2in' w='3in' h='12pt'><value><text>Kopfzeile</text></value></draw>"
         "</pageArea></pageSet>"
         "<draw name='title' w='7.5in'><value><text>Bestellung</text></value>"
         "<font typeface='Arial' size='14pt' weight='bold'/></draw>"
         "<subform layout='lr-tb' w='7.5in'>"
         "<field name='name' w='3in' h='20pt'><ui><textEdit/></ui>"
         "<caption reserve='1in'><value><text>Name</text></value></caption>"
         "<border><edge thickness='1pt'/></border></field>"
         "<field name='agree' w='2in' h='20pt'><ui><checkButton/></ui>"
         "<caption><value><text>Einverstanden</text></value></caption></field>"
         "</subform>"
         "<subform layout='table' columnWidths='2in 1in'><subform layout='row'>"
         "<draw><value><text>Artikel</text></value></draw><draw><value><text>Menge</text></value></draw>"
         "</subform></subform>"
         "<exclGroup name='pick' h='20pt'>"
         "<field w='1in' h='20pt'><ui><checkButton/></ui><items><text>a</text></items></field>"
         "<field x='1.5in' w='1in' h='20pt'><ui><checkButton/></ui><items><text>b</text></items></field></exclGroup>"
         "<field name='country' w='3in' h='20pt'><ui><choiceList/></ui>"
         "<items><text>Deutschland</text><text>Frankreich</text></items>"
         "<items save='1'><text>DE</text><text>FR</text></items></field>"
         "<draw w='7.5in' h='2pt'><value><line/></value></draw>"
         "<draw w='1in' h='1in'><value><image contentType='image/png'>" + PngBase64() + "</image></value></draw>"
         "<draw w='1in' h='1in'><value><image contentType='image/jpeg'>" + JpegBase64() + "</image></value></draw>"
         "<draw w='1in' h='1in'><value><image>aGVsbG8=</image></value></draw>"
         "<subform name='item' w='7.5in'><occur min='0' max='-1'/><breakBefore targetType='pageArea'/>"
         "<field name='desc' w='3in' h='20pt'/><field name='qty' x='3.5in' w='1in' h='20pt'/></subform>"
         "</subform>";
}

// "name|type|page|x1 y1 x2 y2|value" per widget, from qpdf's JSON.
const char* const kFieldsPy = R"(
import json, subprocess, sys
j = json.loads(subprocess.run(["qpdf", "--json", sys.argv[1]], capture_output=True, check=True).stdout)
objs = j["qpdf"][1]
for f in j["acroform"]["fields"]:
    ref = f["annotation"]["object"]
    d = objs["obj:" + ref]["value"]
    r = " ".join("%.2f" % v for v in d["/Rect"])
    print("%s|%s|%d|%s|%s" % (f["fullname"], f["fieldtype"], f["pageposfrom1"], r, f.get("value")))
)";

// The form is laid out in place, saved and loaded again, so the checks see what a reader of the
// file would see. The data fills each field type by name: a text, a check mark, a radio choice,
// and a country given by its saved code.
TEST(XfaLayoutRender, DynamicFormBecomesAnOrdinaryForm) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "pdffonts", "pdftoppm");
  auto doc = TpdfDocument::LoadFromBytes(
      DynamicForm(OrderTemplate(), std::string("<form1><name>Anna</name><agree>1</agree><pick>b</pick>"
                                               "<country>FR</country>") + kItems + "</form1>"));
  EXPECT_EQ(PdfXfaKind(doc.get()), TpdfXfaKind::xkDynamic);
  // One page for the head of the form plus one for each of the three items. The call returns the
  // number of pages made, and the later checks rely on it, hence ASSERT.
  ASSERT_EQ(PdfRenderDynamicXfa(doc.get()), 4);
  TTempDir dir;
  const std::string out = dir.File("out.pdf");
  doc->SaveToFile(out);
  zef::test::ExpectQpdfClean(out);

  auto again = TpdfDocument::LoadFromFile(out);
  // Four and not five: the placeholder page has been replaced, not kept in front.
  EXPECT_EQ(again->PageCount(), 4);
  EXPECT_EQ(PdfXfaKind(again.get()), TpdfXfaKind::xkNone);
  EXPECT_FALSE(again->Catalog()->Has("NeedsRendering"));
  // 11in times 72 is 792, the medium of the template, and not the 842 of the placeholder.
  EXPECT_DOUBLE_EQ(again->GetPage(0)->MediaBox().Height(), 792);

  const zef::test::TRunResult fields = zef::test::Python(kFieldsPy, out);
  ASSERT_EQ(fields.ExitCode, 0) << fields.Output;
  std::map<std::string, std::vector<std::string>> byName;
  std::istringstream lines(fields.Output);
  // The text before the first bar is the field name. Widgets that share a name, like the two of
  // "pick", gather under one key in the order of the output.
  for (std::string line; std::getline(lines, line);) byName[line.substr(0, line.find('|'))].push_back(line);
  // Layout: content area at (36, 36); the 14pt title takes 16.8; the name field sits after
  // its 1in caption; PDF y = 792 - layout y.
  const auto expect = [&](const std::string& AName, const std::vector<std::string>& ALines) {
    // A name that is absent yields an empty list here, so the comparison fails and prints the
    // whole output.
    EXPECT_EQ(byName[AName], ALines) << fields.Output;
  };
  // Left is 36 + 72 = 108 and right is 36 + 216 = 252. The top is 792 - (36 + 16.8) = 739.20, and
  // 20 less is the bottom. The "u:" is the mark qpdf puts before text strings.
  expect("name", {"name|/Tx|1|108.00 719.20 252.00 739.20|u:Anna"});
  // Below the title, the row of name and agree (20), the table row (12) and the group (20).
  expect("country", {"country|/Ch|1|36.00 667.20 252.00 687.20|u:Frankreich"});
  // Both radio buttons are widgets of a single field, so two lines carry the name "pick". The size
  // is asserted first because the next lines index the list.
  ASSERT_EQ(byName["pick"].size(), 2u);
  EXPECT_NE(byName["pick"][0].find("|/Btn|1|"), std::string::npos);
  EXPECT_NE(byName["pick"][0].find("|/b"), std::string::npos) << byName["pick"][0];
  ASSERT_EQ(byName["agree"].size(), 1u);
  // The data says 1, and the template gives no items for this box, so the on state has the default
  // name "Ja".
  EXPECT_NE(byName["agree"][0].find("|/Ja"), std::string::npos) << byName["agree"][0];
  // The first item opens page 2 at the top of the content area: 792 - 36 = 756. Its height of 20
  // puts the bottom at 736.
  expect("desc", {"desc|/Tx|2|36.00 736.00 252.00 756.00|u:Apfel"});
  // Repeated fields get a numbered name, so the third quantity is "qty_3" on page 4. Its left edge
  // is 36 + 3.5 * 72 = 288.
  expect("qty_3", {"qty_3|/Tx|4|288.00 736.00 360.00 756.00|u:7"});

  // Texts where the layout put them: baseline one font size below the line top.
  const zef::test::TRunResult bbox = RunProgram({"pdftotext", "-bbox", "-f", "1", "-l", "1", out, "-"});
  ASSERT_EQ(bbox.ExitCode, 0) << bbox.Output;
  struct TWord {
    const char* Text;
    double X, Top, Size;  // layout position of the line top
  };
  // The title starts at the corner of the content area. The header belongs to the page area and is
  // placed from the page corner: 0.2in is 14.4, with the default size of 10.
  for (const TWord& w : {TWord{"Bestellung", 36, 36, 14}, TWord{"Kopfzeile", 36, 14.4, 10}}) {
    // The brackets make the search match the full text of a word element, not a part of a longer
    // word.
    const std::string key = std::string(">") + w.Text + "<";
    const size_t at = bbox.Output.find(key);
    ASSERT_NE(at, std::string::npos) << bbox.Output;
    // The coordinates stand in the opening tag, so the search goes back from the text to the
    // nearest "<word".
    const size_t open = bbox.Output.rfind("<word", at);
    const std::string tag = bbox.Output.substr(open, at - open);
    const auto attr = [&](const std::string& AName) {
      // Skips the name and the two characters =" to land on the first digit.
      const size_t p = tag.find(AName + "=\"") + AName.size() + 2;
      return std::stod(tag.substr(p, tag.find('"', p) - p));
    };
    // For the title 36 + 14 = 50, for the header 14.4 + 10 = 24.4.
    const double baseline = w.Top + w.Size;  // top-down, as pdftotext measures
    EXPECT_NEAR(attr("xMin"), w.X, 0.5) << tag;
    EXPECT_LT(attr("yMin"), baseline) << tag;
    EXPECT_GT(attr("yMax"), baseline) << tag;
    // The box must reach below the baseline, but by less than 0.35 of the font size, which is 4.9
    // points for the title. A text set one line too low or too high fails one of these three
    // checks.
    EXPECT_LT(attr("yMax") - baseline, 0.35 * w.Size) << tag;
  }

  const zef::test::TRunResult fonts = RunProgram({"pdffonts", out});
  EXPECT_EQ(fonts.ExitCode, 0);
  // The plus sign follows the tag of a subset font, so this shows that Arial was replaced by an
  // embedded part of Liberation Sans.
  EXPECT_NE(fonts.Output.find("+LiberationSans"), std::string::npos) << fonts.Output;
  // pdffonts prints yes or no in its columns for embedding, subsetting and Unicode maps. A "no" in
  // one of them would match this padded pattern.
  EXPECT_EQ(fonts.Output.find(" no  "), std::string::npos) << fonts.Output;
  for (int p = 0; p < 4; ++p) EXPECT_TRUE(zef::test::RenderPpm(out, p, 20, dir.File("p" + std::to_string(p))).Ok());
}

// A return of 0 means that nothing was laid out. The document must then keep its page and its XFA
// packets.
TEST(XfaLayoutRender, NothingToDoLeavesTheDocumentAlone) {
  auto plain = TpdfDocument::Create();
  plain->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  EXPECT_EQ(PdfRenderDynamicXfa(plain.get()), 0);

  // The template holds a draw but no root subform, so there is nothing to start the layout from.
  auto noRoot = TpdfDocument::LoadFromBytes(DynamicForm("<draw/>", "<form1/>"));
  EXPECT_EQ(PdfRenderDynamicXfa(noRoot.get()), 0);
  EXPECT_EQ(noRoot->PageCount(), 1);
  EXPECT_EQ(PdfXfaKind(noRoot.get()), TpdfXfaKind::xkDynamic);

  // An empty root still gives its first page.
  auto empty = TpdfDocument::LoadFromBytes(DynamicForm("<subform name='form1'/>", "<form1/>"));
  EXPECT_EQ(PdfRenderDynamicXfa(empty.get()), 1);
  EXPECT_EQ(empty->PageCount(), 1);
  // Without a page set the page falls back to 612 by 792, so the width also proves that the 595
  // wide placeholder is gone.
  EXPECT_DOUBLE_EQ(empty->GetPage(0)->MediaBox().Width(), 612);
  EXPECT_EQ(PdfXfaKind(empty.get()), TpdfXfaKind::xkNone);

  // Template names that collide with generated ones still give distinct fields.
  auto clash = TpdfDocument::LoadFromBytes(DynamicForm(
      "<subform name='form1' layout='tb'><field name='Name'/><field name='Name'/><field name='Name_2'/></subform>",
      "<form1/>"));
  EXPECT_EQ(PdfRenderDynamicXfa(clash.get()), 1);
  // The second "Name" becomes "Name_2", which takes the name the third field asks for, so that one
  // ends as "Name_2_2".
  EXPECT_NE(PdfFindFieldDict(clash.get(), "Name_2_2"), nullptr);
}

}  // namespace
