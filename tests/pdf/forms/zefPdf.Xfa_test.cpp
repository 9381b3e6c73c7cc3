/*
 * Exercises the XFA code at three levels: parsing and writing XML trees, reading and replacing
 * packets inside a PDF, and copying values between datasets XML and AcroForm fields. The tree
 * tests work on plain strings, while the packet and sync tests build a small form in memory and
 * attach packets to it. Some of those save the result and let external programs read it, so writer
 * and reader can't agree on the same mistake. Expected texts are compared byte for byte, so
 * whitespace in the shared fixtures matters. In the sync tests a filler must be finished before
 * the fields are read or synchronised.
 */
#include "pdf/forms/zefPdf.Xfa.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

namespace {

using namespace zef::pdf::xfa;
using zef::test::RunProgram;
using zef::test::TTempDir;

// The parsed tree is a temporary that lives until the end of this statement, which is long enough
// because the text comes back as a string of its own.
std::string RoundTrip(const std::string& AText) { return XfaToXml(XfaParse(AText).get()); }

TEST(XfaTree, WritesPacketsBackByteForByte) {
  const std::vector<std::string> packets = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->"
      "<form1 xmlns:x=\"urn:x\" a='1'>Text <b x:c=\"2\">mixed</b> more<![CDATA[<raw> & ]]><e/></form1>",
      "<a   ><b  /><c x='1'\n  y=\"2\" /></a>",                    // blanks before ">" and "/>"
      "<a q=\"x>y\" r='>'>v</a>",                                   // ">" inside quoted values
      "<a>text<!-- never closed </a>",                              // unterminated comment
      "<a><![CDATA[open",                                           // unterminated CDATA, element left open
      "<a><b attr='unterminated>\n</b></a>",                        // unterminated quote: a raw tail
      "<a>x</a><b",                                                 // a tag never closed
      "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n",        // preamble packet
      "\n</xdp:xdp>\n",                                             // postamble packet
      "<a>\xC3\xA4\xE2\x82\xAC &lt;&amp;&gt;</a>",
      "<\"\n\"></>\"<>t",                                            // a quote in the name, no name: raw tags
      "<a'b'>x</a>",
  };
  // The packet is also the failure message, since the loop gives no other hint which entry broke.
  for (const std::string& p : packets) EXPECT_EQ(RoundTrip(p), p) << p;
  // A name with a quote in it is no element: the tree around it keeps its shape.
  auto doc = XfaParse("<a><b\"c\">t</a>");
  // The raw tag is not an element, so "a" has no element children, and its characters stay out of
  // the text: only "t" is left.
  EXPECT_EQ(doc->ElementChildren()[0]->ElementChildren().size(), 0u);
  EXPECT_EQ(doc->ElementChildren()[0]->InnerText(), "t");
}

// The counterpart to the byte-exact cases: blanks inside a closing tag are dropped, and references
// in text are stored decoded. On writing, &, < and > are escaped again, so &quot; and &#x41; come
// back as plain characters.
TEST(XfaTree, NormalisesWhereTheTreeHoldsNoRawForm) {
  EXPECT_EQ(RoundTrip("<a>1</a \n>"), "<a>1</a>");
  EXPECT_EQ(RoundTrip("<a>&#8364;&quot;&#x41;</a>"), "<a>\xE2\x82\xAC\"A</a>");
  auto doc = XfaParse("<a>&#8364;</a>");
  EXPECT_EQ(doc->ElementChildren()[0]->Children[0]->Text, "\xE2\x82\xAC");

  // The tree owns its nodes, so e must outlive r and the pointers taken from it.
  auto e = XfaParse("<r><e/><f/></r>");
  TXNode* r = e->ElementChildren()[0];
  // Setting an empty text still changes the form: <e/> is written as <e></e> afterwards. The sync
  // code's empty values show the same pair of tags.
  r->ElementChildren()[0]->SetInnerText("");
  r->ElementChildren()[1]->SetInnerText("a<b & c");
  const std::string xml = XfaToXml(e.get());
  EXPECT_EQ(xml, "<r><e></e><f>a&lt;b &amp; c</f></r>");
  // Parsing the output again proves that escaping and decoding cancel out, so a value with markup
  // characters survives a save.
  EXPECT_EQ(XfaParse(xml)->ElementChildren()[0]->ElementChildren()[1]->InnerText(), "a<b & c");

  auto mixed = XfaParse("<r><!-- c -->text<![CDATA[<x>]]><s>sub</s></r>");
  // The text is gathered in document order from text, CDATA and nested elements. The comment adds
  // nothing, and <x> is literal because it stood in CDATA.
  EXPECT_EQ(mixed->ElementChildren()[0]->InnerText(), "text<x>sub");
  EXPECT_EQ(mixed->ElementChildren()[0]->ElementChildren()[0]->Parent, mixed->ElementChildren()[0]);
}

TEST(XfaTree, DecodesEntities) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  // A numeric reference without usable digits gives "?", while a number that is no valid character
  // (zero, a surrogate, too large) gives U+FFFD, the bytes EF BF BD. In "&&&amp;" the first
  // ampersand claims everything up to the semicolon as an unknown name, so the inner &amp; is not
  // decoded.
  const TCase cases[] = {
      {"plain", "plain"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&nbsp;", "&nbsp;"},                         // not known here
      {"&#000000000065;", "A"},                     // no length limit
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#xZZ;&#;", "??"},
      {"&#0;&#xDFFF;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a & b; c", "a & b; c"},                      // the far ";" ends an unknown name
      {"a & b", "a & b"},
      {"&&&amp;", "&&&amp;"},
  };
  for (const TCase& c : cases) EXPECT_EQ(XfaDecodeEntities(c.In), c.Out) << c.In;
  // Quotes stay as they are, so this escaping fits element text but not attribute values.
  EXPECT_EQ(XfaEscapeText("\"a\" & <b>"), "\"a\" &amp; &lt;b&gt;");
}

TEST(XfaTree, SomPathsLeadToDataNodes) {
  // Segments starting with "#" are dropped because the data XML has no level for them. Three parts
  // therefore give two segments, and name keeps its own index 1.
  const std::vector<TSeg> segs = XfaSplitSom("form1[0].#subform[2].name[1]");
  // ASSERT rather than EXPECT, because the lines below index into the vector.
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].Name, "form1");
  EXPECT_EQ(segs[1].Name, "name");
  EXPECT_EQ(segs[1].Index, 1);
  // Malformed paths are tolerated: the empty part between the two dots is skipped, leaving a, b, c
  // and d, and both "[*]" and the unclosed "[3" fall back to index 0.
  const std::vector<TSeg> odd = XfaSplitSom("a[*].b[3.c..d");
  ASSERT_EQ(odd.size(), 4u);
  EXPECT_EQ(odd[0].Index, 0);
  EXPECT_EQ(odd[1].Name, "b");
  EXPECT_EQ(odd[1].Index, 0);

  auto doc = XfaParse(
      "<xfa:datasets xmlns:xfa='x'><xfa:data><form1><name>A</name><name>B</name></form1></xfa:data>"
      "<dd:dataDescription xmlns:dd='d'><data><other/></data></dd:dataDescription></xfa:datasets>");
  // Later siblings are searched first: the description's own "data" wins here.
  EXPECT_EQ(XfaDataRoot(doc.get())->Name, "other");
  // Without the description sibling, the root is the first element inside xfa:data, here form1.
  auto plain = XfaParse("<xfa:datasets><xfa:data><form1><name>A</name><name>B</name></form1></xfa:data></xfa:datasets>");
  TXNode* root = XfaDataRoot(plain.get());
  ASSERT_NE(root, nullptr);
  // The first segment has to match the root itself, not one of its children. Indexes count from
  // zero among siblings of the same name, so name[1] is "B" and name[2] finds nothing.
  EXPECT_EQ(XfaFindBySom(root, XfaSplitSom("form1[0].name[1]"))->InnerText(), "B");
  EXPECT_EQ(XfaFindBySom(root, XfaSplitSom("form1[0].name[2]")), nullptr);
  EXPECT_EQ(XfaFindBySom(root, XfaSplitSom("other[0].name[0]")), nullptr);
  // An empty path finds nothing, rather than the root.
  EXPECT_EQ(XfaFindBySom(root, {}), nullptr);
  // No element below data means no root, so callers have to check for null.
  EXPECT_EQ(XfaDataRoot(XfaParse("<a><data/></a>").get()), nullptr);
}

// Each input here is harmless in small sizes but would exhaust the stack or take quadratic time if
// handled naively.
TEST(XfaTree, HostileInputStaysBounded) {
  std::string deep;
  deep.reserve(10 << 20);
  while (deep.size() < (10u << 20)) deep += "<a>";
  {
    // About 3.5 million nested elements. Parsing, writing, collecting text and destroying the tree
    // at the end of this block must all manage without one stack frame per level.
    auto doc = XfaParse(deep);
    EXPECT_EQ(XfaToXml(doc.get()), deep);  // left open, written as read
    EXPECT_EQ(doc->ElementChildren()[0]->InnerText(), "");
  }
  // One element with a million differently named attributes. Rescanning the earlier ones for each
  // new attribute would make this test run far too long.
  std::string many = "<r";
  for (int i = 0; i < 1000000; ++i) many += " a" + std::to_string(i) + "='v'";
  many += "/>";
  EXPECT_EQ(RoundTrip(many), many);
  // No semicolon ever follows, so a decoder that searched to the end of the text from each
  // ampersand would need time quadratic in the length. Nothing is decoded and the size stays at 1
  // MiB.
  EXPECT_EQ(XfaDecodeEntities(std::string(1 << 20, '&')).size(), size_t(1) << 20);
}

// ---- packets in documents -------------------------------------------------------------

const char* const kPreamble = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n";
// Names the same form1 and name as the data and the PDF fields do.
const char* const kTemplate =
    "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">\n"
    "  <subform name=\"form1\"><field name=\"name\"/></subform>\n</template>\n";
// Closes the element that kPreamble opens. Neither is well-formed alone; only the packets joined
// in array order make a complete document.
const char* const kPostamble = "</xdp:xdp>\n";

// The values go in unescaped, so a caller has to pass markup characters already escaped, such as
// "&amp;". The city is fixed, group holds an element instead of text, and notes is self-closing.
// Tests compare against this exact text and one searches it for "<notes/>".
std::string Datasets(const std::string& AName, const std::string& AAgree) {
  return "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n"
         "<xfa:data>\n<form1>\n  <name>" + AName + "</name>\n  <agree>" + AAgree +
         "</agree>\n  <city>Bonn</city>\n  <group><x>1</x></group>\n  <notes/>\n</form1>\n</xfa:data>\n</xfa:datasets>\n";
}

// The bytes go in as they stand, so UTF-8 text and line breaks reach the stream unchanged.
std::unique_ptr<TpdfStream> PacketStream(const std::string& AText) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(s.get(), TBytes(AText.begin(), AText.end()), true);
  return s;
}

// A page with the fields form1[0].#subform[0].name[0] (text), agree[0] (check box with
// on-state "Yes"), city[0] (combo), group[0] (text), notes[0] (text) and pick[0] (radio).
std::unique_ptr<TpdfDocument> FormDocument() {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TpdfDict* acro = PdfEnsureAcroForm(doc.get());
  // Fields are created flat at the top level with their partial names, then moved down the
  // hierarchy below.
  auto add = [&](TpdfFieldType AType, const std::string& AName, double AY) {
    TpdfNewField f = TpdfNewField::Create(AType, AName, 0, TpdfRect::Create(50, AY, 250, AY + 20));
    if (AType == ftCheckBox) f.ExportValue = "Yes";
    if (AType == ftCombo) f.Options = {"Bonn", "Köln"};
    if (AType == ftRadio) f.ExportValue = "A";
    PdfAddField(doc.get(), f);
  };
  add(ftText, "name[0]", 700);
  add(ftCheckBox, "agree[0]", 660);
  add(ftCombo, "city[0]", 620);
  add(ftText, "group[0]", 580);
  add(ftText, "notes[0]", 540);
  add(ftRadio, "pick[0]", 500);
  // Everything moves below form1[0].#subform[0].
  TpdfArray* fields = doc->DictArray(acro, "Fields");
  // form1 is added before its Kids exist, because the subform's Parent entry needs its object
  // number.
  auto form1 = std::make_unique<TpdfDict>();
  form1->PutText("T", "form1[0]");
  const int32_t form1Num = doc->AddObject(std::move(form1));
  auto sub = std::make_unique<TpdfDict>();
  sub->PutText("T", "#subform[0]");
  sub->PutRef("Parent", form1Num, 0);
  auto kids = std::make_unique<TpdfArray>();
  for (int32_t i = 0; i < fields->Count(); ++i) {
    const int32_t num = static_cast<TpdfRef*>(fields->Items(i))->Num();
    // The subform has no number yet, so its Parent entry is written on the assumption that it gets
    // the next one. No object may be added between here and the call that adds sub.
    doc->ResolveDict(doc->GetObject(num))->PutRef("Parent", form1Num + 1, 0);
    kids->Add(std::make_unique<TpdfRef>(num, 0));
  }
  sub->Put("Kids", std::move(kids));
  const int32_t subNum = doc->AddObject(std::move(sub));
  // Checks that assumption. If it failed, each field would point to a wrong parent and full names
  // such as form1[0].#subform[0].name[0] would not come together.
  EXPECT_EQ(subNum, form1Num + 1);
  doc->ResolveDict(doc->GetObject(form1Num))->Put("Kids", std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(subNum, 0));
  auto top = std::make_unique<TpdfArray>();
  top->Add(std::make_unique<TpdfRef>(form1Num, 0));
  // Replaces the flat list only now, since the loop above still reads its references. From here on
  // form1 is the single top-level field.
  acro->Put("Fields", std::move(top));
  return doc;
}

// The form with its XFA entry in array form.
std::unique_ptr<TpdfDocument> StaticXfaDocument(const std::string& ADatasets) {
  auto doc = FormDocument();
  TpdfDict* acro = PdfEnsureAcroForm(doc.get());
  auto xfa = std::make_unique<TpdfArray>();
  // The array alternates a packet name with a reference to its stream. The order matters, because
  // the streams joined in sequence form one XML document.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"preamble", kPreamble}, {"template", kTemplate}, {"datasets", ADatasets}, {"postamble", kPostamble}}) {
    xfa->Add(TpdfString::CreateText(name));
    xfa->Add(doc->AddRef(PacketStream(text)));
  }
  acro->Put("XFA", std::move(xfa));
  return doc;
}

// Object numbers of the XFA packets by name, as qpdf reads the file.
std::vector<std::pair<std::string, std::string>> QpdfXfaPackets(const std::string& APdf) {
  // The script follows references in qpdf's JSON from the trailer through Root to AcroForm. A
  // string under /XFA counts as a reference to a single stream and is printed as "xdp" with its
  // number; otherwise the entry is read in pairs. Cutting two characters off each name removes
  // qpdf's "u:" prefix.
  const char* code = R"PY(
import json, subprocess, sys
j = json.loads(subprocess.check_output(['qpdf', '--json', '--json-key=qpdf', sys.argv[1]]))
objs = j['qpdf'][1]
def val(x):
    if isinstance(x, str) and x.endswith(' R'):
        o = objs['obj:' + x]
        return o['value'] if 'value' in o else o['stream']['dict']
    return x
acro = val(val(val(objs['trailer']['value'])['/Root'])['/AcroForm'])
x = acro['/XFA']
if isinstance(x, str):
    print('xdp', x.split()[0])
else:
    for i in range(0, len(x) - 1, 2):
        print(x[i][2:], x[i + 1].split()[0])
)PY";
  const auto r = zef::test::Python(code, APdf);
  // EXPECT, since googletest's ASSERT macros need a function that returns void.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::pair<std::string, std::string>> result;
  // Names and numbers are split at whitespace, which works as long as no packet name contains a
  // blank.
  std::istringstream in(r.Output);
  std::string name, num;
  while (in >> name >> num) result.emplace_back(name, num);
  return result;
}

// Lets qpdf decode the stream, so the text compared doesn't depend on this library's own filters.
std::string QpdfStreamText(const std::string& APdf, const std::string& ANum) {
  const auto r = RunProgram({"qpdf", "--show-object=" + ANum, "--filtered-stream-data", APdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return r.Output;
}

TEST(XfaPackets, ArrayFormReadWrittenAndRoundTripped) {
  ZEF_REQUIRE_TOOLS("qpdf");
  ZEF_REQUIRE_PYTHON_MODULE("pypdf");
  auto doc = StaticXfaDocument(Datasets("Anna", "1"));
  EXPECT_EQ(PdfXfaPacket(doc.get(), "datasets"), Datasets("Anna", "1"));
  EXPECT_EQ(PdfXfaPacket(doc.get(), "template"), kTemplate);
  EXPECT_EQ(PdfXfaPacket(doc.get(), "config"), "");
  // Setting a packet that isn't in the array adds nothing: it still reads as empty, and the saved
  // file has four packets.
  PdfSetXfaPacket(doc.get(), "config", "<config/>");
  EXPECT_EQ(PdfXfaPacket(doc.get(), "config"), "");
  EXPECT_EQ(PdfXfaPacket(doc.get(), "datasets"), Datasets("Anna", "1"));
  const TBytes before = doc->SaveToBytes();

  TTempDir dir;
  const std::string pdf = dir.File("array.pdf");
  zef::test::WriteText(pdf, zef::test::ToString(before));
  zef::test::ExpectQpdfClean(pdf);
  const auto packets = QpdfXfaPackets(pdf);
  ASSERT_EQ(packets.size(), 4u);
  const char* names[] = {"preamble", "template", "datasets", "postamble"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(packets[i].first, names[i]);
    const std::string text = QpdfStreamText(pdf, packets[i].second);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(RoundTrip(text), text) << names[i];
  }
  // The same access has to work on packets read back from a file, and replacing one must leave its
  // neighbours alone.
  auto loaded = TpdfDocument::LoadFromBytes(before);
  PdfSetXfaPacket(loaded.get(), "template", "<template/>");
  EXPECT_EQ(PdfXfaPacket(loaded.get(), "template"), "<template/>");
  EXPECT_EQ(PdfXfaPacket(loaded.get(), "datasets"), Datasets("Anna", "1"));
}

TEST(XfaPackets, SingleStreamFindsOnlyTheRootsChildren) {
  ZEF_REQUIRE_TOOLS("qpdf");
  ZEF_REQUIRE_PYTHON_MODULE("pypdf");
  // Sets two traps: a template nested inside config with the same text as the real one, and an
  // element whose name merely begins with "template".
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n"
      "<config xmlns=\"http://www.xfa.org/schema/xci/3.1/\"><present>"
      "<template><subform name=\"f\"/></template></present></config>\n<templateX>no</templateX>\n";
  const std::string tmpl = "<template><subform name=\"f\"/></template>";
  const std::string mid = "\n";
  const std::string data = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><f>1</f></xfa:data></xfa:datasets>";
  const std::string tail = "\n</xdp:xdp>\n";
  const std::string xdp = head + tmpl + mid + data + tail;

  auto doc = FormDocument();
  PdfEnsureAcroForm(doc.get())->Put("XFA", doc->AddRef(PacketStream(xdp)));
  // This alone can't tell the two equal templates apart; the comparison after the replacement
  // does.
  EXPECT_EQ(PdfXfaPacket(doc.get(), "template"), tmpl);
  EXPECT_EQ(PdfXfaPacket(doc.get(), "datasets"), data);
  // present sits one level too deep, and "templat" is only the beginning of a name, so both read
  // as empty.
  EXPECT_EQ(PdfXfaPacket(doc.get(), "present"), "");
  EXPECT_EQ(PdfXfaPacket(doc.get(), "templat"), "");
  EXPECT_EQ(PdfXfaKind(doc.get()), TpdfXfaKind::xkStatic);

  // The config packet's own template element holds the very same text, and stays.
  PdfSetXfaPacket(doc.get(), "template", "<template>new</template>");
  const auto stream = PdfCast<TpdfStream>(XfaObject(doc.get()));
  ASSERT_NE(stream, nullptr);
  // Only the bytes of the root's own template child change. The head with config's copy, the gap
  // and the tail must come through untouched.
  EXPECT_EQ(XfaStreamText(doc.get(), stream), head + "<template>new</template>" + mid + data + tail);

  TTempDir dir;
  const std::string pdf = dir.File("xdp.pdf");
  doc->SaveToFile(pdf);
  zef::test::ExpectQpdfClean(pdf);
  const auto packets = QpdfXfaPackets(pdf);
  // The single-stream form is reported as one "xdp" entry.
  ASSERT_EQ(packets.size(), 1u);
  const std::string text = QpdfStreamText(pdf, packets[0].second);
  EXPECT_EQ(RoundTrip(text), text);
}

TEST(XfaPackets, KindFollowsEntryFlagAndFields) {
  auto none = FormDocument();
  EXPECT_EQ(PdfXfaKind(none.get()), TpdfXfaKind::xkNone);
  EXPECT_EQ(PdfXfaPacket(none.get(), "datasets"), "");
  // Without an XFA entry the sync changes nothing and reports 0 instead of failing.
  EXPECT_EQ(PdfXfaDataToFields(none.get()), 0);

  auto statik = StaticXfaDocument(Datasets("A", "0"));
  EXPECT_EQ(PdfXfaKind(statik.get()), TpdfXfaKind::xkStatic);

  auto flagged = StaticXfaDocument(Datasets("A", "0"));
  // The catalog flag alone makes the form dynamic, although its fields are all still there.
  flagged->Catalog()->PutBool("NeedsRendering", true);
  EXPECT_EQ(PdfXfaKind(flagged.get()), TpdfXfaKind::xkDynamic);
  // Removing XFA also takes the flag out of the catalog, so no form is left marked as needing
  // rendering.
  PdfRemoveXfa(flagged.get());
  EXPECT_EQ(PdfXfaKind(flagged.get()), TpdfXfaKind::xkNone);
  EXPECT_FALSE(flagged->Catalog()->Has("NeedsRendering"));

  auto empty = StaticXfaDocument(Datasets("A", "0"));
  // The reverse case: no flag, but an empty field list is enough to count as dynamic.
  PdfEnsureAcroForm(empty.get())->Put("Fields", std::make_unique<TpdfArray>());
  EXPECT_EQ(PdfXfaKind(empty.get()), TpdfXfaKind::xkDynamic);
}

// ---- data synchronisation ---------------------------------------------------------------

TEST(XfaSync, CheckBoxFollowsItsDataValue) {
  struct TCase {
    const char* Data;
    bool Initially;
    bool Expected;
    int Count;  // name and city differ from the fields too
  };
  // "true" matches in any case, and "1" matches too, but the on-state name has to match exactly:
  // "Yes" checks the box while "yes" doesn't. Other values, the empty one included, clear it. The
  // count is 3 if the box changes and 2 if it already agrees, as with "1" on a checked box.
  const TCase cases[] = {
      {"true", false, true, 3}, {"TrUe", false, true, 3}, {"1", false, true, 3},  {"Yes", false, true, 3},
      {"1", true, true, 2},     {"0", true, false, 3},    {"false", true, false, 3}, {"", true, false, 3},
      {"0", false, false, 2},   {"yes", false, false, 2},
  };
  for (const TCase& c : cases) {
    // A fresh document for each case, since the sync changes the fields and would alter the next
    // count.
    auto doc = StaticXfaDocument(Datasets("Anna", c.Data));
    if (c.Initially) {
      TpdfFormFiller filler(doc.get(), nullptr);
      filler.SetChecked("form1[0].#subform[0].agree[0]", true);
      filler.Finish();
    }
    EXPECT_EQ(PdfXfaDataToFields(doc.get()), c.Count) << c.Data;
    for (const TpdfField& f : PdfReadFields(doc.get()))
      if (f.PartialName == "agree[0]") {
        EXPECT_EQ(f.Checked(), c.Expected) << c.Data;
      }
  }
}

TEST(XfaSync, StaticFormOpensWithItsDataAndSavesOneChangedValue) {
  ZEF_REQUIRE_TOOLS("qpdf", "xmllint");
  ZEF_REQUIRE_PYTHON_MODULE("pypdf");
  TTempDir dir;
  const std::string opened = dir.File("opened.pdf");
  {
    auto doc = StaticXfaDocument(Datasets("Anna M\xC3\xBCller", "1"));
    // notes is empty in both places and pick has no element in the data, so neither adds to the
    // count.
    EXPECT_EQ(PdfXfaDataToFields(doc.get()), 3);  // name, agree, city; group is a data group
    // A second run finds nothing left to change, so the count reports real differences rather than
    // fields visited.
    EXPECT_EQ(PdfXfaDataToFields(doc.get()), 0);
    doc->SaveToFile(opened);
  }
  zef::test::ExpectQpdfClean(opened);
  const auto py = zef::test::Python(
      "import sys, pypdf\n"
      "f = pypdf.PdfReader(sys.argv[1]).get_fields()\n"
      "p = 'form1[0].#subform[0].'\n"
      "print(f[p + 'name[0]'].get('/V')); print(f[p + 'agree[0]'].get('/V')); print(f[p + 'city[0]'].get('/V'))\n",
      opened);
  EXPECT_EQ(py.Output, "Anna M\xC3\xBCller\n/Yes\nBonn\n");
  const auto json = RunProgram({"qpdf", "--json", "--json-key=acroform", opened});
  EXPECT_NE(json.Output.find("\"value\": \"u:Anna M\xC3\xBCller\""), std::string::npos) << json.Output;

  auto doc = TpdfDocument::LoadFromFile(opened);
  const std::string packet = PdfXfaPacket(doc.get(), "datasets");
  // Data and fields already agree, so nothing is written and the packet keeps its exact bytes.
  EXPECT_EQ(PdfFieldsToXfaData(doc.get()), 0);
  EXPECT_EQ(PdfXfaPacket(doc.get(), "datasets"), packet);
  {
    TpdfFormFiller filler(doc.get(), nullptr);
    // The field takes the plain characters; escaping happens only when the value goes into the
    // XML.
    filler.SetText("form1[0].#subform[0].name[0]", "Bernd & <Co>");
    filler.Finish();
  }
  EXPECT_EQ(PdfFieldsToXfaData(doc.get()), 1);
  // One value differs and everything around it stays, including line breaks and the self-closing
  // notes.
  std::string expected = Datasets("Bernd &amp; &lt;Co&gt;", "1");
  EXPECT_EQ(PdfXfaPacket(doc.get(), "datasets"), expected);
  const std::string saved = dir.File("saved.pdf");
  doc->SaveToFile(saved);
  zef::test::ExpectQpdfClean(saved);
  std::string written;
  for (const auto& [name, num] : QpdfXfaPackets(saved))
    if (name == "datasets") written = QpdfStreamText(saved, num);
  EXPECT_EQ(written, expected);
  const std::string xml = dir.File("datasets.xml");
  zef::test::WriteText(xml, written);
  // An independent parser confirms that the escaped packet is well-formed on its own.
  const auto lint = RunProgram({"xmllint", "--noout", xml});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;

  // "Off" is written as an empty value.
  {
    TpdfFormFiller filler(doc.get(), nullptr);
    filler.SetText("form1[0].#subform[0].name[0]", "Off");
    filler.Finish();
  }
  EXPECT_EQ(PdfFieldsToXfaData(doc.get()), 1);
  // The emptied element is written as an open and close pair, not as <name/>.
  EXPECT_NE(PdfXfaPacket(doc.get(), "datasets").find("<name></name>"), std::string::npos);
}

TEST(XfaSync, FillerErrorPassesOnWithFontsWritten) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts");
  std::string data = Datasets("Anna", "0");
  // The 8 is the length of "<notes/>". The radio button's only option is "A", so the value "Z"
  // can't be applied.
  data.replace(data.find("<notes/>"), 8, "<pick>Z</pick>");
  auto doc = StaticXfaDocument(data);
  try {
    PdfXfaDataToFields(doc.get());
    // Reached only if the sync returns normally, which would mean the bad value was swallowed.
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_NE(std::string(e.what()).find("hat keine Option \"Z\""), std::string::npos) << e.what();
  }
  bool named = false;
  // && binds tighter than |=, so the flag is set only by a field with both the right name and the
  // right value. It shows that work done before the error is kept.
  for (const TpdfField& f : PdfReadFields(doc.get())) named |= f.PartialName == "name[0]" && f.Value == "Anna";
  EXPECT_TRUE(named);
  TTempDir dir;
  const std::string pdf = dir.File("partial.pdf");
  doc->SaveToFile(pdf);
  zef::test::ExpectQpdfClean(pdf);
  // The name's text needs its font in the file even though the sync ended in an exception, or the
  // saved page would refer to a font that was not written.
  const auto fonts = RunProgram({"pdffonts", pdf});
  EXPECT_NE(fonts.Output.find("yes yes"), std::string::npos) << fonts.Output;  // embedded subset
}

TEST(XfaSync, LargePacketStream) {
  std::string big = "<xfa:datasets><xfa:data><form1><name>Anna</name><blob>";
  // 50 MiB of text in an element that has no matching field, so it has to be carried along but not
  // copied.
  big.append(50u << 20, 'x');
  big += "</blob></form1></xfa:data></xfa:datasets>";
  auto doc = StaticXfaDocument(big);
  EXPECT_EQ(PdfXfaPacket(doc.get(), "datasets").size(), big.size());
  // Only name counts: agree and city have no element in this data, and a missing element leaves
  // its field alone.
  EXPECT_EQ(PdfXfaDataToFields(doc.get()), 1);
  EXPECT_EQ(PdfFieldsToXfaData(doc.get()), 0);
}


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(XfaTree, ReferencesDecodeAsBefore) {
  // Names are case-sensitive, and unknown ones are copied through. Each half of a surrogate pair
  // is judged alone, so D83D and DE00 give two U+FFFD instead of one emoji. Decoding is a single
  // pass: "&#38;lt;" becomes "&lt;" and stops there. A plus sign before the digits is accepted, so
  // "&#+65;" gives "A".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#999999999999;", "\xEF\xBF\xBD"},
      {"&#00000000065;", "A"},
      {"AT&T", "AT&T"},
      {"&unknown;", "&unknown;"},
      {"&nbsp;", "&nbsp;"},
      {"&AMP;", "&AMP;"},
      {"&euro;", "&euro;"},
      {"&#xG;", "?"},
      {"&x &amp;", "&x &amp;"},
      {"&#38;lt;", "&lt;"},
      {"a & b; c", "a & b; c"},
      {"&#+65;", "A"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(XfaDecodeEntities(in), want) << in;
}

}  // namespace
