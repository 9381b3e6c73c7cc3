/*
 * Checks the XML reader's tree, lookups and entity decoding against fixed expectations, and for
 * well-formed input against lxml as well. In that comparison the same text goes through
 * PdfParseXml and through an embedded Python script, and both results become one text line per
 * element that must match exactly. The line format therefore exists twice, in DumpTree with
 * Escaped and in the script, and has to change in both together. Elsewhere tests hold the returned
 * root in a local, since the child pointers they follow belong to its tree.
 */
#include "pdf/core/zefPdf.MiniXml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;

// One line per element in pre-order: name, attributes without namespace declarations,
// inner text; newlines and backslashes escaped.
std::string Escaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    // Backslashes are doubled so that a real newline, written as \n, stays distinct from a
    // backslash followed by the letter n, written as \\n.
    if (c == '\\') r += "\\\\";
    else if (c == '\n') r += "\\n";
    else r += c;
  }
  return r;
}

void DumpTree(const TpdfXmlNode* AElement, std::string& AOut) {
  // An explicit stack replaces recursion, so nesting depth costs heap and not call stack.
  std::vector<const TpdfXmlNode*> stack{AElement};
  while (!stack.empty()) {
    const TpdfXmlNode* e = stack.back();
    stack.pop_back();
    AOut += e->Name + "|";
    // lxml keeps namespace declarations in nsmap, not among the attributes, so both xmlns and
    // xmlns:x are left out here.
    for (size_t i = 0; i < e->AttrCount(); ++i)
      if (!e->AttrName(i).starts_with("xmlns")) AOut += e->AttrName(i) + "=" + Escaped(e->AttrValue(i)) + ";";
    // Text of descendants counts for each ancestor too: for <d>2<e>3</e>4</d> the line of d
    // carries 234 and the line of e carries 3, as itertext gives it.
    AOut += "|" + Escaped(e->InnerText()) + "\n";
    const std::vector<TpdfXmlNode*> kids = e->Elements();
    // Pushed last to first so that the first child is popped next and its whole subtree is printed
    // before its sibling, the order of lxml's iter.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

// lxml reports names as {uri}local, so rev turns the nsmap round to get the prefix back: {urn:x}a
// becomes x:a. With two prefixes for one URI only one survives in rev, so a test case should bind
// one prefix per URI. The Element tag filter leaves out comments and processing instructions.
constexpr const char* kLxmlDump = R"PY(
import sys
from lxml import etree
root = etree.fromstring(sys.argv[1].encode('utf-8'))
def esc(s): return s.replace('\\', '\\\\').replace('\n', '\\n')
out = []
for e in root.iter(tag=etree.Element):
    q = etree.QName(e)
    name = (e.prefix + ':' if e.prefix else '') + q.localname
    rev = {v: k for k, v in e.nsmap.items()}
    attrs = ''
    for k, v in e.attrib.items():
        a = etree.QName(k)
        an = (rev[a.namespace] + ':' if a.namespace else '') + a.localname
        attrs += an + '=' + esc(v) + ';'
    out.append(name + '|' + attrs + '|' + esc(''.join(e.itertext())))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

TEST(MiniXml, ReadsWellFormedXmlAsLxmlDoes) {
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  const std::vector<std::string> cases = {
      "<a/>",
      "<root> <b x=\"1\" y='2'>t&amp;u</b> tail </root>",
      "<?xml version=\"1.0\"?>\n<!-- c --><r><![CDATA[<x>&amp;]]>z<!-- mid -->w</r>",
      "<x:r xmlns:x=\"urn:x\" x:a=\"v&lt;&#65;&#x1F600;\"><x:c>1</x:c><d>2<e>3</e>4</d></x:r>",
      "<r a='q\"uote' b=\"it's &gt; done\">\xC3\xA4\xE2\x82\xAC<s>&quot;&apos;</s></r>",
      "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"f\">"
      "<field name=\"n\"><value><text>Tr\xC3\xA4ger</text></value></field></subform></template>",
      "<r>\n  <a>1</a>\n  <a>2</a>\n  <b><a>3</a></b>\n</r>",
  };
  for (const std::string& xml : cases) {
    const auto lx = RunProgram({"/usr/bin/python3", "-c", kLxmlDump, xml});
    ASSERT_EQ(lx.ExitCode, 0) << xml << "\n" << lx.Output;
    std::string ours;
    // Whitespace runs must be kept, as lxml keeps them: without them the blank before <b> in the
    // second case would be missing from the root's text.
    DumpTree(PdfParseXml(xml, true).get(), ours);
    EXPECT_EQ(ours, lx.Output) << xml;
  }
}

TEST(MiniXml, WhitespaceRunsAndStructure) {
  auto dropped = PdfParseXml("<r> <a/> </r>", false);
  EXPECT_EQ(dropped->ChildCount(), 1u);
  auto kept = PdfParseXml("<r> <a/> </r>", true);
  ASSERT_EQ(kept->ChildCount(), 3u);
  EXPECT_TRUE(kept->ChildAt(0)->IsText);
  EXPECT_EQ(kept->ChildAt(0)->Text, " ");
  EXPECT_EQ(kept->ChildAt(1)->Parent, kept.get());
  EXPECT_EQ(kept->Parent, nullptr);

  for (const char* xml : {"<e/>", "<e></e>"}) {
    auto e = PdfParseXml(xml, true);
    EXPECT_EQ(e->Name, "e");
    EXPECT_EQ(e->AttrCount(), 0u);
    EXPECT_EQ(e->ChildCount(), 0u);
  }

  auto cdata = PdfParseXml("<r><![CDATA[<t>&amp;]]><![CDATA[]]></r>", false);
  ASSERT_EQ(cdata->ChildCount(), 2u);
  EXPECT_EQ(cdata->ChildAt(0)->Text, "<t>&amp;");
  // An empty CDATA section still yields a text node, even with whitespace runs dropped.
  EXPECT_TRUE(cdata->ChildAt(1)->IsText);

  auto comment = PdfParseXml("<r>one<!-- x -->two</r>", false);
  // A comment leaves no node but splits the text around it in two; InnerText joins the pieces.
  EXPECT_EQ(comment->ChildCount(), 2u);
  EXPECT_EQ(comment->InnerText(), "onetwo");
  EXPECT_EQ(PdfParseXml("<r>x&amp;y&#33;</r>", false)->InnerText(), "x&y!");

  // Surplus end tags close nothing; a second top-level element is dropped.
  auto surplus = PdfParseXml("<a></b></c><d/>", false);
  EXPECT_EQ(surplus->Name, "a");
  EXPECT_EQ(surplus->ChildCount(), 0u);

  auto decl = PdfParseXml("<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><!-- c --><r>&e;</r>",
                          false);
  // The internal subset ends at its first ">": "]>" is read as text, and the entity is not expanded.
  EXPECT_EQ(decl->Name, "r");
  EXPECT_EQ(decl->InnerText(), "&e;");
}

TEST(MiniXml, AttributesAndLookups) {
  auto r = PdfParseXml("<p:r xmlns:p='urn:p' p:k='v' flag q=\"a>b\" u=x/><a/></p:r>", false);
  EXPECT_EQ(r->LocalName(), "r");
  EXPECT_EQ(r->Attr("p:k"), "v");
  // Attr compares the full name with its prefix, AttrLocal only the part after the colon, which is
  // why xmlns:p answers to "p" below.
  EXPECT_EQ(r->Attr("k", "none"), "none");
  EXPECT_EQ(r->AttrLocal("k"), "v");
  EXPECT_EQ(r->AttrLocal("p"), "urn:p");
  EXPECT_TRUE(r->HasAttr("flag"));
  // The default stands in for a missing attribute only; one without a value is present and empty.
  EXPECT_EQ(r->Attr("flag", "d"), "");
  EXPECT_EQ(r->Attr("q"), "a>b");
  // The unquoted last value takes the "/", and the element is still empty.
  EXPECT_EQ(r->Attr("u"), "x/");
  // The root is already closed by its own tag, so <a/> is a second top-level element and is
  // dropped.
  EXPECT_EQ(r->ChildCount(), 0u);

  auto apos = PdfParseXml("<r a='1>2'><c/></r>", false);
  EXPECT_EQ(apos->Attr("a"), "1>2");
  EXPECT_NE(apos->Child("c"), nullptr);

  auto stop = PdfParseXml("<r a=1 =2 b=3/>", false);
  // A "=" without a name ends attribute reading, so b is not seen.
  EXPECT_EQ(stop->AttrCount(), 1u);

  auto tree = PdfParseXml("<r><a><b i='1'/></a><x:b i='2'/>text</r>", false);
  // Find descends in document order and meets the nested b first; Child looks at direct children
  // only and matches x:b by its local name.
  EXPECT_EQ(tree->Find("b")->Attr("i"), "1");
  EXPECT_EQ(tree->Child("b")->Attr("i"), "2");
  // The search covers descendants, not the node it starts from.
  EXPECT_EQ(tree->Find("r"), nullptr);
  EXPECT_EQ(tree->ChildrenOf("b").size(), 1u);
  EXPECT_EQ(tree->Elements().size(), 2u);
  EXPECT_TRUE(tree->ChildrenOf("zz").empty());

  auto lead = PdfParseXml("< a>", false);
  EXPECT_EQ(lead->Name, "");
}

TEST(MiniXml, NoRootElementRaises) {
  // The unclosed comment swallows the <r/> behind it, so that input has no root either.
  for (const char* xml : {"", "   ", "just text", "<!-- never closed <r/>", "<?pi?><!DOCTYPE x>"}) {
    try {
      PdfParseXml(xml, true);
      ADD_FAILURE() << xml;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "XML ohne Wurzelelement.") << xml;
    }
  }
}

TEST(MiniXml, DecodesEntities) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  // Malformed digits give "?", a number that is no valid character gives U+FFFD, and an unknown or
  // overlong name stays as written. The reach is 10 characters between "&" and ";", with "#"
  // counted: "#999999999" just fits.
  const TCase cases[] = {
      {"no refs", "no refs"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"a&nbsp;b", "a\xC2\xA0" "b"},
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#xZZ;&#12a;&#;", "???"},
      {"&#0;&#xD800;&#x110000;&#-5;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#999999999;", "\xEF\xBF\xBD"},
      {"&#99999999999;", "&#99999999999;"},  // a name of 12 characters is no reference
      {"&copy;&;&AMP;", "&copy;&;&AMP;"},
      {"&abcdefghij;", "&abcdefghij;"},        // 10 characters: looked up, kept as written
      {"&abcdefghijk;&amp;", "&abcdefghijk;&"},  // 11: the "&" is ordinary
      {"&a&amp; x", "&a&amp; x"},  // the first ";" within reach ends the name
      {"tail &", "tail &"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PdfXmlDecodeEntities(c.In), c.Out) << c.In;
}

TEST(MiniXml, HostileInputStaysBounded) {
  {  // 10 MB of nested elements: built, searched and freed without recursion
    std::string deep;
    deep.reserve(10 << 20);
    while (deep.size() < (10u << 20)) deep += "<a>";
    deep += "x";
    // About 3.5 million elements are open here and none is closed; the end of input closes them
    // all.
    auto root = PdfParseXml(deep, false);
    EXPECT_EQ(root->InnerText(), "x");
    EXPECT_EQ(root->Find("b"), nullptr);
  }
  {  // unterminated constructs
    EXPECT_EQ(PdfParseXml("<r>a<!-- open", true)->InnerText(), "a");
    // An open CDATA section keeps the rest as text, whereas an open comment discards it.
    EXPECT_EQ(PdfParseXml("<r>a<![CDATA[open", true)->InnerText(), "aopen");
    auto tag = PdfParseXml("<r><b c='open>", true);
    EXPECT_NE(tag->Child("b"), nullptr);
  }
  {  // a million attributes on one element
    std::string many = "<r";
    for (int i = 0; i < 1000000; ++i) many += " a" + std::to_string(i) + "='v'";
    many += "/>";
    // Comparing each new attribute with all earlier ones would take some 500 billion steps at this
    // count.
    auto r = PdfParseXml(many, false);
    EXPECT_EQ(r->AttrCount(), 1000000u);
    EXPECT_EQ(r->Attr("a999999"), "v");
  }
}


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(MiniXml, ReferencesDecodeAsBefore) {
  // Decoding is a single pass: "&#38;lt;" yields "&lt;", which is not decoded again. Surrogate
  // halves are judged one by one, never joined into a pair, and leading zeros count towards the
  // name's length.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#999999999999;", "&#999999999999;"},
      {"&#00000000065;", "&#00000000065;"},
      {"AT&T", "AT&T"},
      {"&unknown;", "&unknown;"},
      {"&nbsp;", "\xC2\xA0"},
      {"&AMP;", "&AMP;"},
      {"&euro;", "&euro;"},
      {"&#xG;", "?"},
      {"&x &amp;", "&x &amp;"},
      {"&#38;lt;", "&lt;"},
      {"a & b; c", "a & b; c"},
      {"&#+65;", "A"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PdfXmlDecodeEntities(in), want) << in;
}

}  // namespace
