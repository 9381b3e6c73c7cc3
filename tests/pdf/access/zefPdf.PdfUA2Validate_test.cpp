/*
 * Tests the PDF/UA-2 validation at three levels: the rule tables, whole documents and single steps
 * of TUA2. The table tests count the rows the text data file implies and compare them with the
 * compiled arrays. The fixture tests run an embedded Python script once, which writes one PDF per
 * case into a shared temporary directory, then validate those files and compare rule ids, messages
 * and counts. The other tests assemble small PDFs from object strings with known object numbers,
 * and either drive TUA2 directly, setting the root before building the tree, or validate the
 * bytes. A fixture test has to ask for pikepdf before it calls FixtureDir, and the case names in
 * the script have to match those in the C++ lists.
 */
#include "pdf/access/zefPdf.PdfUA2Validate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "pdf/access/zefPdf.PdfUA2Validate.Detail.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/access/zefPdf.UA2Table.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

namespace {

// Joins the rule ids with commas in the order of the findings, so a comparison covers order as
// well as content. A document without findings gives an empty string, which is how the case lists
// write "nothing to report".
std::string RuleList(const std::vector<TpdfAIssue>& AIssues) {
  std::string out;
  for (const TpdfAIssue& i : AIssues) out += (out.empty() ? "" : ",") + i.Rule();
  return out;
}

// Returns the first finding with this rule id, or null. The pointer leads into the vector passed
// in, so the caller has to keep that vector alive while it reads the result; a temporary vector
// will do only for a null check within the same expression.
const TpdfAIssue* Find(const std::vector<TpdfAIssue>& AIssues, const std::string& ARule) {
  for (const TpdfAIssue& i : AIssues)
    if (i.Rule() == ARule) return &i;
  return nullptr;
}

// The document lives until the validation has returned. The findings are returned by value, so the
// tests can read them after the document is gone.
std::vector<TpdfAIssue> ValidateFile(const std::string& APath) {
  auto doc = TpdfDocument::LoadFromFile(APath);
  return PdfValidateUA2(doc.get());
}

std::vector<TpdfAIssue> ValidateBytes(const std::string& APdf) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(APdf));
  return PdfValidateUA2(doc.get());
}

// Splits at runs of whitespace, so repeated blanks or a trailing one give no empty words and a
// blank text gives an empty list. The counts taken from the data file depend on this.
std::vector<std::string> Split(const std::string& AText) {
  std::vector<std::string> out;
  std::istringstream in(AText);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ---- the containment table against its data file

TEST(UA2Table, RowsFollowTheDataFile) {
  // The data file is read from the source tree, so the test follows the checked-in text and not a
  // copy in the build directory.
  std::ifstream in(std::string(ZEF_SOURCE_DIR) + "/pdf/access/zefPdf.UA2Table.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> names;
  std::map<std::string, std::set<std::string>> contain;
  size_t notGrouping = 0, atMost = 0, groupAtMost = 0, noContent = 0, root = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The part before the colon holds a keyword and, for some keywords, one or more parent types;
    // the part after it holds the child types.
    const size_t colon = line.find(':');
    const std::vector<std::string> head = Split(line.substr(0, colon));
    const std::vector<std::string> items = Split(line.substr(colon + 1));
    // The keyword itself is not a parent. A line of the form "atmost A B: X Y Z" has three words
    // in front, so two parents, and stands for 2 * 3 = 6 rows.
    const size_t parents = head.size() - 1;
    if (head[0] == "names") names = items;
    // A contain line names a single parent, head[1], and lists what it may hold. The set drops
    // repeated children, which would otherwise distort the subtraction that counts the forbidden
    // pairs below.
    if (head[0] == "contain") contain[head[1]] = std::set<std::string>(items.begin(), items.end());
    if (head[0] == "nongroup") notGrouping += parents * items.size();
    if (head[0] == "atmost") atMost += parents * items.size();
    if (head[0] == "groupatmost") groupAtMost += parents * items.size();
    // The nocontent and root lines have no parents in front of the colon, so each item stands for
    // one row.
    if (head[0] == "nocontent") noContent += items.size();
    if (head[0] == "root") root += items.size();
  }
  // An assertion and not an expectation, since the arithmetic below starts from the number of
  // names and would only produce follow-up failures with a wrong one.
  ASSERT_EQ(names.size(), 50u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(contain.size(), 47u);
  size_t mayNot = 0;
  // The data file lists what is allowed while the table lists what is forbidden, so each parent
  // contributes the names missing from its list. With 47 parents and 50 names there are 2350
  // pairs; 1483 forbidden ones leave 867 allowed. The subtraction relies on each allowed child
  // being one of the names.
  for (const auto& [parent, allowed] : contain) mayNot += names.size() - allowed.size();
  // The arrays counts, sizes and want run in parallel, so their entries have to stay in the same
  // order. The index printed on failure tells which table is off.
  const size_t counts[] = {mayNot, notGrouping, atMost, groupAtMost, noContent, root};
  const size_t sizes[] = {kUA2MayNotContain.size(), kUA2NotGrouping.size(), kUA2AtMostOne.size(),
                          kUA2AtMostOneGrouping.size(), kUA2NoContent.size(), kUA2NotUnderRoot.size()};
  // Fixed numbers stand beside the two computed ones so that a change made to both the data file
  // and the table still shows up here. Whoever changes the rules on purpose has to adjust them.
  const size_t want[] = {1483, 51, 32, 4, 14, 52};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(counts[i], want[i]) << i;
    EXPECT_EQ(sizes[i], want[i]) << i;
  }
  // Every may-not-contain row is the complement of its parent's list, in ordinal order.
  std::string previous;
  for (std::string_view row : kUA2MayNotContain) {
    // A row reads parent, child and rule id with bars in between. For "Annot|Document|..." a is 5
    // and b is 14, so the child starts at 6 and is 14 - 5 - 1 = 8 characters long.
    const size_t a = row.find('|'), b = row.find('|', a + 1);
    const std::string parent(row.substr(0, a)), child(row.substr(a + 1, b - a - 1));
    EXPECT_EQ(row.substr(b + 1), "Table 5. " + parent + "-" + child + "-1");
    // Has to stop the test, because contain[parent] on the next line would insert an empty set for
    // an unknown parent, and the check for the child would then pass without having compared
    // anything.
    ASSERT_TRUE(contain.contains(parent)) << row;
    EXPECT_FALSE(contain[parent].contains(child)) << row;
    // The separator sorts below every letter and digit, so a type comes before the longer types
    // that begin with it: H with any child precedes Hn with any child. The bar of the row would
    // not do, as it sorts after the letters and would put H behind Hn.
    const std::string key = parent + std::string(1, '\x01') + child;
    // The comparison is strict, so it rejects a repeated row as well as a misplaced one, and the
    // expected row count cannot be reached with duplicates. The empty start value lets the first
    // row pass.
    EXPECT_LT(previous, key);
    previous = key;
  }
  // Spot checks on the literal text, including the ends of some tables. They also show the two row
  // shapes: parent, child and rule for pairs, but only type and rule in the tables for direct
  // content and for the root. The number at the end of a rule id is not always 1, as
  // Annot-Caption-2 shows.
  EXPECT_EQ(kUA2MayNotContain.front(), "Annot|Document|Table 5. Annot-Document-1");
  EXPECT_EQ(kUA2NotGrouping[2], "Annot|Caption|Table 5. Annot-Caption-2");
  EXPECT_EQ(kUA2AtMostOne.back(), "Table|THead|Table 5. Table-THead-1");
  EXPECT_EQ(kUA2NoContent[0], "Art|Table 5. Art-content-1");
  EXPECT_EQ(kUA2NotUnderRoot.back(), "Document|Table 5. StructTreeRoot-Document-1");
}

// Checks that a numbered heading is looked up under the common name Hn, on the parent's side, on
// the child's side and on both at once. An empty document is enough, as the lookups work on the
// types and the table passed in.
TEST(UA2Table, LookupFallsBackToHn) {
  auto doc = TpdfDocument::Create();
  TUA2 v(doc.get());
  TUA2RuleTable table;
  // Both loads go into the same table object, and the lookups below run against the two sets of
  // rows together.
  LoadRuleTable(table, kUA2MayNotContain, true);
  LoadRuleTable(table, kUA2AtMostOne, true);
  std::string rule;
  // A miss is the normal answer for an allowed pair: a Sect may hold any number of numbered
  // headings, unlike H, of which the Sect-H rule allows one.
  EXPECT_FALSE(v.LookupRule(table, "Sect", "H1", rule));
  // There is no need for a row per heading level: H2 as parent finds the Hn row, and the rule id
  // that comes back names Hn and not H2.
  EXPECT_TRUE(v.LookupRule(table, "H2", "Sect", rule));
  EXPECT_EQ(rule, "Table 5. Hn-Sect-1");
  EXPECT_TRUE(v.LookupRule(table, "P", "H12", rule));
  EXPECT_EQ(rule, "Table 5. P-Hn-1");
  EXPECT_TRUE(v.LookupRule(table, "H3", "H4", rule));
  EXPECT_EQ(rule, "Table 5. Hn-Hn-1");
  // H01 is not a numbered heading, so it gets no fallback although H1 would have matched. The
  // string still holds the id from the previous lookup, so the check after this one proves that a
  // miss clears it.
  EXPECT_FALSE(v.LookupRule(table, "H01", "Sect", rule));
  EXPECT_TRUE(rule.empty());
  // A numbered heading is an H followed by a number without a leading zero. There is no upper
  // limit, so H12 counts, while a bare H, H0, H01 and H1a do not.
  for (const auto& [type, numbered] : std::vector<std::pair<std::string, bool>>{
           {"H1", true}, {"H7", true}, {"H12", true}, {"H0", false}, {"H01", false}, {"H", false}, {"H1a", false}})
    EXPECT_EQ(IsNumberedHeading(type), numbered) << type;
  // The same name can be standard in one namespace and unknown in another: headings beyond H6
  // exist only in the PDF 2.0 namespace. In the MathML namespace any name is accepted, and in a
  // foreign namespace not even P is.
  EXPECT_TRUE(IsStandardInNamespace("H7", "http://iso.org/pdf2/ssn"));
  EXPECT_FALSE(IsStandardInNamespace("H7", "http://iso.org/pdf/ssn"));
  EXPECT_TRUE(IsStandardInNamespace("anything", "http://www.w3.org/1998/Math/MathML"));
  EXPECT_FALSE(IsStandardInNamespace("P", "http://example.com/own"));
}

// Walks along the edges of the private use areas in UTF-16, where the areas beyond the basic plane
// show up only as surrogate pairs.
TEST(PdfUA2Validate, PrivateUseOverUtf16Units) {
  // U+F8FF is the last private character of the basic plane and U+F900 the first one after it. The
  // pair DB80 DC00 is U+F0000, where plane 15 begins, and DB7F DFFF is U+EFFFF, just below it. A
  // high surrogate without its partner does not count, whether it ends the text or stands before a
  // letter. The literal with the letter a is split in two because a is a hex digit and would
  // otherwise be read as part of the escape.
  const std::pair<std::u16string, bool> cases[] = {
      {u"abc", false},          {u"a\uE000", true},      {u"\uF8FF", true},         {u"\uF900", false},
      {u"\xDB80\xDC00", true},  {u"\xDB7F\xDFFF", false}, {u"x\xDBC0", false},       {u"\xDBFF\xDFFF", true},
      {u"\xDB80" u"a", false},  {u"", false},
  };
  for (const auto& [text, pua] : cases) EXPECT_EQ(HasPrivateUse(text), pua) << Utf16ToUtf8(text);
}

// ---- the checks over fixtures written by pikepdf

constexpr const char* kFixtures = R"PY(
import os, sys
import pikepdf
from pikepdf import Array, Dictionary, Name, String

OUT = sys.argv[1]
NS2 = "http://iso.org/pdf2/ssn"
NS17 = "http://iso.org/pdf/ssn"
MATHML = "http://www.w3.org/1998/Math/MathML"
UA = "http://www.aiim.org/pdfua/ns/id/"
TITLE = '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li></rdf:Alt></dc:title>'


def xmp(body, title=True, ns='xmlns:pdfuaid="%s"' % UA):
    return ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" %s>%s%s</rdf:Description>'
            '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>') % (ns, TITLE if title else '', body)


GOOD_XMP = xmp('<pdfuaid:part>2</pdfuaid:part><pdfuaid:rev>2024</pdfuaid:rev>')


class Doc:
    def __init__(self, meta=GOOD_XMP, pages=1):
        self.pdf = pdf = pikepdf.new()
        for _ in range(pages):
            pdf.add_blank_page(page_size=(200, 200))
        r = pdf.Root
        r.MarkInfo = Dictionary(Marked=True)
        r.ViewerPreferences = Dictionary(DisplayDocTitle=True)
        r.Lang = String("de-DE")
        if meta is not None:
            r.Metadata = pdf.make_stream(meta.encode(), Type=Name.Metadata, Subtype=Name.XML)
        self.st = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot, K=Array()))
        r.StructTreeRoot = self.st
        self.ns2 = self.ns(NS2)
        self.st.Namespaces = Array([self.ns2])
        self.version = '2.0'

    def ns(self, uri, **kw):
        return self.pdf.make_indirect(Dictionary(Type=Name.Namespace, NS=String(uri), **kw))

    def E(self, s, *kids, ns=True, **kw):
        d = Dictionary(Type=Name.StructElem, S=Name('/' + s), K=Array(), **kw)
        if ns is True:
            d.NS = self.ns2
        elif ns is not None:
            d.NS = ns
        e = self.pdf.make_indirect(d)
        for k in kids:
            if isinstance(k, int):
                e.K.append(k)
            else:
                e.K.append(k)
                k.P = e
        return e

    def root(self, *kids):
        for k in kids:
            self.st.K.append(k)
            if not isinstance(k, int):
                k.P = self.st
        return self

    def body(self, *kids):
        return self.root(self.E('Document', *kids))

    def annot(self, elem, page=0, key=None, **kw):
        a = self.pdf.make_indirect(Dictionary(Type=Name.Annot, Rect=Array([0, 0, 10, 10]), **kw))
        if elem is not None:
            key = len(self.nums) // 2 + 100 if key is None else key
            a.StructParent = key
            self.nums.extend([key, elem])
            elem.K.append(Dictionary(Type=Name.OBJR, Obj=a))
        pg = self.pdf.pages[page].obj
        if '/Annots' not in pg:
            pg.Annots = Array()
        pg.Annots.append(a)
        return a

    @property
    def nums(self):
        if '/ParentTree' not in self.st:
            self.st.ParentTree = self.pdf.make_indirect(Dictionary(Nums=Array()))
        return self.st.ParentTree.Nums

    def save(self, name):
        self.pdf.save(os.path.join(OUT, name + '.pdf'), force_version=self.version)


def case(name, doc):
    doc.save(name)


# --- document checks
d = Doc(); d.body(d.E('P', 0)); case('clean', d)
d = Doc(meta=None); d.body(); case('no_metadata', d)
d = Doc(meta=xmp('<ua:part>2</ua:part><ua:rev>2024</ua:rev>', ns='xmlns:ua="%s"' % UA)); d.body(); case('xmp_ua_prefix', d)
d = Doc(meta=xmp('<ua:part>1</ua:part><ua:rev>2024</ua:rev>', ns='xmlns:ua="%s"' % UA)); d.body(); case('xmp_ua_part1', d)
d = Doc(meta=xmp('<ua:part>2</ua:part>', ns='xmlns:pdfuaid="%s" xmlns:ua = "%s"' % (UA, UA))); d.body(); case('xmp_bound_twice', d)
d = Doc(meta=xmp('<pdfuaid:part>2</pdfuaid:part><pdfuaid:rev>2023</pdfuaid:rev>', title=False)); d.body(); case('xmp_rev_title', d)
d = Doc(meta=xmp('', ns='')); d.body(); case('xmp_no_id', d)
d = Doc(); d.body(); d.pdf.Root.Version = Name('/2.0'); d.version = '1.7'; case('version_catalog', d)
d = Doc(); d.body(); d.pdf.Root.Version = Name('/1.7'); case('version_header', d)
d = Doc(); d.body(); d.pdf.Root.Lang = String(''); case('lang_empty', d)
d = Doc(); d.body(); del d.pdf.Root['/Lang']; case('lang_missing', d)
d = Doc(); d.body(d.E('P', 0, Lang=String(''))); case('element_lang_empty', d)
d = Doc(); d.body(); d.pdf.Root.Lang = String('de\n'); case('lang_final_newline', d)
d = Doc(); d.body(); d.pdf.Root.MarkInfo = Dictionary(Marked=False); d.pdf.Root.ViewerPreferences = Dictionary()
d.pdf.Root.AcroForm = Dictionary(Fields=Array(), XFA=Array()); case('catalog_flags', d)
d = Doc(); del d.pdf.Root['/StructTreeRoot']; case('no_struct_root', d)
d = Doc(); d.body(); d.pdf.Root.OCProperties = Dictionary(OCGs=Array(), D=Dictionary(), Configs=Array()); case('oc_empty_configs', d)
d = Doc(); d.body(); d.pdf.Root.OCProperties = Dictionary(OCGs=Array(), D=Dictionary(AS=Array()), Configs=Array([Dictionary(Name=String('Druck'))])); case('oc_alternate', d)
d = Doc(); d.body(); d.pdf.trailer.Info = d.pdf.make_indirect(Dictionary(Title=String('a\ue000'), Author=String('\U000f0001b'), Subject=String('ok'))); case('info_pua', d)
# Private-use characters in texts a reader is shown: an outline title, an annotation's Contents,
# an element's E and a layer's name; the page's text strings without them.
d = Doc(); d.body(d.E('P', 0, E=String('x\ue001')))
d.pdf.pages[0].obj.Tabs = Name.S
o = d.pdf.make_indirect(Dictionary(Type=Name.Outlines))
o.First = d.pdf.make_indirect(Dictionary(Title=String('b\uf8ff'), Parent=o))
d.pdf.Root.Outlines = o
d.pdf.pages[0].obj.Annots = Array([d.pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([0, 0, 0, 0]),
    F=4, Contents=String('c\ue002')))])
ocg = d.pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String('\ue003')))
d.pdf.Root.OCProperties = Dictionary(OCGs=Array([ocg]), D=Dictionary(Name=String('ok'), Order=Array([ocg])))
case('text_pua', d)
# embedded files: one without Desc, Kids leading back to the root node
d = Doc(); d.body()
ef = d.pdf.make_indirect(Dictionary())
leaf = d.pdf.make_indirect(Dictionary(Names=Array([String('a.txt'), Dictionary(Type=Name.Filespec, F=String('a.txt'))]), Kids=Array([ef])))
ef.Kids = Array([leaf, ef])
d.pdf.Root.Names = Dictionary(EmbeddedFiles=ef); case('embedded_loop', d)
# Lang in marked content: inline on the page, and named in a form drawn twice (read once)
d = Doc(); d.body()
d.pdf.pages[0].obj.Contents = d.pdf.make_stream(b'/Span <</Lang (1-pt)>> BDC EMC /Span <</Lang (de-DE)>> BDC EMC')
case('marked_lang_inline', d)
d = Doc(); d.body()
fm = d.pdf.make_stream(b'/Span /L1 BDC EMC /Span /L2 BDC EMC', Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 10, 10]),
                       Resources=Dictionary(Properties=Dictionary(L1=Dictionary(Lang=String('')), L2=Dictionary(Lang=String('en')))))
d.pdf.pages[0].obj.Resources = Dictionary(XObject=Dictionary(Fm=fm))
d.pdf.pages[0].obj.Contents = d.pdf.make_stream(b'/Fm Do /Fm Do')
case('marked_lang_form', d)
d = Doc(); art = d.E('Artifact'); d.body(art); d.pdf.pages[0].obj.Tabs = Name.S
ap = d.pdf.make_stream(b'/Span <</Lang (portugues-pt)>> BDC EMC', Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 10, 10]))
d.annot(art, Subtype=Name.Square, F=4, AP=Dictionary(N=ap))
case('marked_lang_appearance', d)
# Lang in marked content of a tiling pattern and of a Type 3 glyph named in the font's resources
d = Doc(); d.body()
pat = d.pdf.make_stream(b'/Span <</Lang (1-pt)>> BDC EMC', PatternType=1, PaintType=1, TilingType=1, BBox=Array([0, 0, 1, 1]), XStep=1, YStep=1)
d.pdf.pages[0].obj.Resources = Dictionary(Pattern=Dictionary(P1=pat))
case('marked_lang_pattern', d)
d = Doc(); d.body()
glyph = d.pdf.make_stream(b'1 0 d0 /Span /L BDC EMC')
t3 = Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 1, 1]), FontMatrix=Array([1, 0, 0, 1, 0, 0]),
                CharProcs=Dictionary(a=glyph), Encoding=Dictionary(Differences=Array([97, Name.a])), FirstChar=97, LastChar=97,
                Widths=Array([1]), Resources=Dictionary(Properties=Dictionary(L=Dictionary(Lang=String('-pt')))))
d.pdf.pages[0].obj.Resources = Dictionary(Font=Dictionary(T3=t3))
case('marked_lang_type3', d)
# WMode of an embedded CMap: the dictionary says 0 (by default), the program 1; the second font agrees
d = Doc(); d.body()
prog = b'/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /V def /WMode 1 def ' \
       b'1 begincodespacerange <00> <ff> endcodespacerange endcmap CMapName currentdict /CMap defineresource pop end end'
def type0(**kw):
    return Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name.X, DescendantFonts=Array(),
                      Encoding=d.pdf.make_stream(prog, Type=Name.CMap, CMapName=Name.V, **kw))
d.pdf.pages[0].obj.Resources = Dictionary(Font=Dictionary(F1=type0(), F2=type0(WMode=1)))
case('cmap_wmode', d)

# --- structure model and role mapping
d = Doc(); d.st.RoleMap = Dictionary(MyPara=Name.P)
d.root(d.E('Document', d.E('MyPara', 0, ns=None), ns=None)); case('rolemap_17', d)
d = Doc(); own = d.ns('http://example.com/own'); own.RoleMapNS = Dictionary(Chapter=Array([Name.Sect, d.ns2])); d.st.Namespaces.append(own)
d.body(d.E('Chapter', d.E('P', 0), ns=own)); case('rolemapns_chapter', d)
d = Doc(); d.st.RoleMap = Dictionary(A=Name.B, B=Name.A); d.body(d.E('A', 0, ns=None)); case('circular_17', d)
d = Doc(); d.st.RoleMap = Dictionary(P=Name.MyP); d.body(d.E('P', 0, ns=None)); case('remapped', d)
d = Doc(); own = d.ns('http://example.com/own'); own.RoleMapNS = Dictionary(X=Name.Y, Y=Array([Name.P, d.ns2])); d.st.Namespaces.append(own)
d.body(d.E('X', 0, ns=own)); case('same_namespace', d)
d = Doc(); n1 = d.ns('http://example.com/one'); n2 = d.ns('http://example.com/two')
n1.RoleMapNS = Dictionary(X=Array([Name.Y, n2])); n2.RoleMapNS = Dictionary(Y=Array([Name.X, n1]))
d.body(d.E('X', 0, ns=n1)); case('circular_namespaces', d)
# a detour: own:X to other:T and back to own:Z, which leads to the standard P
d = Doc(); own = d.ns('http://example.com/own'); other = d.ns('http://example.com/other')
own.RoleMapNS = Dictionary(X=Array([Name.T, other]), Z=Array([Name.P, d.ns2])); other.RoleMapNS = Dictionary(T=Array([Name.Z, own]))
d.st.Namespaces.extend([own, other]); d.body(d.E('X', 0, ns=own)); case('namespace_detour', d)
d = Doc(); d.body(d.E('H7', 0), d.E('H12', 1), d.E('H0', 2)); case('numbered_headings_20', d)
d = Doc(); d.body(d.E('H7', 0, ns=None)); case('h7_in_17', d)
d = Doc(); mml = d.ns(MATHML, RoleMapNS=Dictionary(math=Name.Figure)); d.st.Namespaces.append(mml)
d.body(d.E('Formula', d.E('math', d.E('mi', 0, ns=mml), ns=mml), Alt=String('x')), d.E('math', 1, ns=mml)); case('mathml', d)

# --- containment
d = Doc(); d.body(d.E('P', d.E('Div', d.E('Sect', 0)))); case('p_div_sect', d)
d = Doc(); d.body(d.E('Sect', d.E('H1', 0), d.E('H2', 1))); case('sect_h1_h2', d)
d = Doc(); d.body(d.E('Sect', d.E('H', 0), d.E('H', 1)), d.E('Sect', d.E('H', 2), d.E('H', 3))); case('sect_two_h', d)
d = Doc(); d.body(d.E('H2', d.E('Sect', 0), d.E('Sect', 1))); case('h2_two_sect', d)
d = Doc(); d.body(d.E('Link', 0, d.E('P', 1))); case('link_content_p', d)
d = Doc(); d.body(d.E('Link', d.E('Aside', 0), d.E('Caption', 1), d.E('Caption', 2))); case('link_grouping_captions', d)
d = Doc(); d.body(d.E('Table', d.E('TR', 0))); case('tr_content', d)
d = Doc(); d.root(d.E('Document'), d.E('Figure', Alt=String('x'))); case('root_figure', d)
d = Doc(); d.root(d.E('Document'), d.E('Document')); case('root_two_documents', d)
d = Doc(); d.root(d.E('Document', ns=None)); case('root_document_17', d)
d = Doc(); d.root(7, d.E('Document')); case('root_content', d)
d = Doc(); d.body(d.E('NonStruct', d.E('Div', d.E('P', 0)))); case('nonstruct_div', d)

# --- element checks
d = Doc(); d.body(d.E('P', d.E('Ruby', d.E('RB', 0), d.E('RT', 1)), d.E('Ruby', d.E('RB', 2), d.E('RP', 3), d.E('RT', 4), d.E('RP', 5)),
                  d.E('Ruby', d.E('Div', d.E('RB', 6), d.E('RT', 7))))); case('ruby_good', d)
d = Doc(); d.body(d.E('P', d.E('Ruby', d.E('RB', 0), d.E('RT', 1), d.E('RP', 2)))); case('ruby_bad', d)
d = Doc(); d.body(d.E('Sect', d.E('Caption', 0), d.E('P', 1), d.E('Caption', 2))); case('caption_first', d)
d = Doc(); d.body(d.E('Sect', d.E('P', 0), d.E('Caption', 1), d.E('P', 2))); case('caption_middle', d)
d = Doc(); d.body(d.E('Figure', 0, Alt=String('')), d.E('Figure', 1, Alt=String('\ue000'))); case('figure_alt', d)
d = Doc(); d.body(d.E('Figure', 0)); case('figure_no_alt', d)
d = Doc(); d.body(d.E('FENote', 0), d.E('FENote', 1, A=Dictionary(O=Name.NSO, NoteType=Name.Sidenote))); case('fenote', d)
d = Doc(); d.body(d.E('L', d.E('LI', d.E('Lbl', 0), d.E('LBody', 1)), A=Dictionary(O=Name.List))); case('list_no_numbering', d)
d = Doc(); d.st.ClassMap = Dictionary(num=Dictionary(O=Name.List, ListNumbering=Name.Decimal))
d.body(d.E('L', d.E('LI', d.E('Lbl', 0), d.E('LBody', 1)), C=Name.num)); case('list_numbering_classmap', d)
d = Doc(); d.body(d.E('L', d.E('LI', 0, d.E('LBody', 1)))); case('li_content', d)
d = Doc(); d.body(d.E('Table', d.E('TR', d.E('TH', 0), d.E('TH', 1)), d.E('TR', d.E('TD', 2), d.E('TD', 3), d.E('TD', 4)))); case('table_long_row', d)
d = Doc(); d.body(d.E('Table', d.E('TR', d.E('TD', 0), d.E('TH', 1, ID=String('h1'))),
                      d.E('TR', d.E('TD', 2), d.E('TD', 3)),
                      d.E('TR', d.E('TD', 4), A=Dictionary(O=Name.Table)),
                      d.E('TBody', d.E('TR', d.E('TD', 5, A=Dictionary(O=Name.Table, Headers=Array([String('h1'), String('x9')]))))))); case('table_headers', d)
d = Doc(); d.body(d.E('Table', d.E('TR', d.E('TD', 0)), d.E('TR', d.E('TD', 1)))); case('table_no_th', d)
# Scope: the corner heads both ways, Column and Row one way each, an unknown direction none: only cell (2, 2) is headless
sc = lambda v: Dictionary(O=Name.Table, Scope=Name('/' + v))
d = Doc(); d.body(d.E('Table', d.E('TR', d.E('TH', 0), d.E('TH', 1, A=sc('Column')), d.E('TH', 2, A=sc('None'))),
                      d.E('TR', d.E('TH', 3, A=sc('Row')), d.E('TD', 4), d.E('TD', 5)),
                      d.E('TR', d.E('TH', 6, A=sc('None')), d.E('TD', 7), d.E('TD', 8)))); case('table_scope', d)
d = Doc(); d.body(d.E('TOCI', 0, ns=None), d.E('Note', 1, ns=None), d.E('P', 2, Lang=String('de_DE'), ActualText=String('\uf8ff')), d.E('P', 3, Lang=String('x-12345678-a'))); case('misc_elements', d)

# --- annotations, links, bookmarks
d = Doc(pages=2)
ann = d.E('Annot'); span = d.E('Span'); art = d.E('Artifact')
d.body(d.E('P', ann, span), art)
d.annot(ann, Subtype=Name.Highlight, F=36)
d.annot(span, Subtype=Name.Highlight)
d.annot(None, Subtype=Name.Highlight, RC=String('<p>Wort</p>'), Contents=String('Wort '))
d.annot(ann, Subtype=Name.Text, F=292, RC=String('<p>a</p>'), Contents=String('b'))
d.annot(art, Subtype=Name.Stamp, F=1, Name=Name.Draft)
d.annot(None, page=1, Subtype=Name.Square, F=2)
d.pdf.pages[1].obj.Tabs = Name.S
case('annotations', d)
d = Doc()
form = d.E('Form', d.E('Lbl', 0)); p = d.E('P', 1)
d.body(form, p)
d.pdf.pages[0].obj.Tabs = Name.S
d.annot(form, Subtype=Name.Widget, FT=Name.Tx)
case('widget_in_form', d)
d = Doc(); p = d.E('P', 1); d.body(p); d.pdf.pages[0].obj.Tabs = Name.S
d.annot(p, Subtype=Name.Widget, FT=Name.Tx); case('widget_in_p', d)
d = Doc(); form = d.E('Form'); d.body(form); d.pdf.pages[0].obj.Tabs = Name.S
d.annot(form, Subtype=Name.Widget, FT=Name.Tx, Contents=String('a')); d.annot(form, Subtype=Name.Widget, FT=Name.Tx, Contents=String('b'))
case('form_two_widgets', d)
d = Doc(); lnk = d.E('Link'); tgt = d.E('P', 0); d.body(lnk, tgt); d.pdf.pages[0].obj.Tabs = Name.S
page = d.pdf.pages[0].obj
d.annot(lnk, Subtype=Name.Link, Dest=Array([page, Name.XYZ, 0, 0, 0]))
d.annot(lnk, Subtype=Name.Link, Dest=Name.kapitel)
d.annot(lnk, Subtype=Name.Link, Dest=Array([tgt, Name.XYZ, 0, 0, 0]))
d.annot(lnk, Subtype=Name.Link, A=Dictionary(S=Name.GoTo, D=Name.kapitel))
d.annot(lnk, Subtype=Name.Link, A=Dictionary(S=Name.URI, URI=String('https://example.com')))
case('links', d)
d = Doc(); lnk = d.E('Link'); d.body(lnk); d.pdf.pages[0].obj.Tabs = Name.S
d.annot(lnk, Subtype=Name.Link, A=Dictionary(S=Name.URI, URI=String('https://example.com')))
d.annot(lnk, Subtype=Name.Link, A=Dictionary(S=Name.URI, URI=String('https://example.com')))
case('link_one_target_twice', d)
d = Doc(); ref = d.E('Reference', ns=None); d.body(d.E('P', ref)); d.pdf.pages[0].obj.Tabs = Name.S
d.annot(ref, Subtype=Name.Link, A=Dictionary(S=Name.URI, URI=String('https://example.com')))
d.annot(ref, Subtype=Name.Link, A=Dictionary(S=Name.URI, URI=String('https://example.org')))
case('reference_two_targets', d)
d = Doc(); tgt = d.E('P', 0); d.body(tgt)
o = d.pdf.make_indirect(Dictionary(Type=Name.Outlines))
b1 = d.pdf.make_indirect(Dictionary(Title=String('a'), Parent=o, Dest=Array([tgt, Name.Fit])))
b2 = d.pdf.make_indirect(Dictionary(Title=String('b'), Parent=o, Dest=Array([d.pdf.pages[0].obj, Name.Fit])))
b1.Next = b2; b2.Next = b1; b2.First = b1
o.First = b1; d.pdf.Root.Outlines = o
case('bookmark_loop', d)
)PY";

// Returns the directory with the fixture PDFs and creates them on the first call. Both statics
// live until the program ends, so the tests of one process share the files and the returned
// reference stays valid.
const std::string& FixtureDir() {
  // Has to be declared before the flag below, whose initialiser already uses the path. Being
  // static, it can be read in the lambda without a capture.
  static TTempDir dir;
  // The static flag makes the script run once, whichever test comes first. The result of a failed
  // run is kept too: nothing is retried, the expectation reports the script's output in the first
  // test, and later tests find their files missing.
  static const bool made = [] {
    // With the -c option Python takes the program text from the argument itself, and the directory
    // after it arrives as sys.argv[1], which the script uses as its output path.
    const TRunResult r = RunProgram({"/usr/bin/python3", "-c", kFixtures, dir.Path()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.ExitCode == 0;
  }();
  (void)made;
  return dir.Path();
}

// Compares the complete list of rule ids per fixture. An additional finding fails the test just
// like a missing one, so a new check in the validator may need changes here even for fixtures
// built for another rule.
TEST(PdfUA2Validate, FindingsPerFixture) {
  // Comes before FixtureDir, as the script imports pikepdf and could not write any file without
  // it.
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  const std::string dir = FixtureDir();
  // The rule ids in order of first occurrence.
  const std::pair<const char*, const char*> cases[] = {
      {"clean", ""},
      {"no_metadata", "8.11.1-2"},
      {"xmp_ua_prefix", "5-3,5-4"},
      {"xmp_ua_part1", "5-2,5-3,5-4"},
      {"xmp_bound_twice", "5-3,5-5"},
      {"xmp_rev_title", "5-5,8.11.1-1"},
      {"xmp_no_id", "5-1"},
      {"version_catalog", ""},
      {"version_header", ""},  // a catalog Version older than the header's does not lower it
      {"lang_empty", "8.4.4-2"},
      {"lang_missing", "8.4.4-1"},
      {"element_lang_empty", "8.4.4-2"},
      {"lang_final_newline", ""},
      {"catalog_flags", "6.2-1,8.11.2-1,8.10.1-3"},
      {"no_struct_root", "8.2.1-1"},
      {"oc_empty_configs", ""},
      {"oc_alternate", "8.7-1,8.7-2"},
      {"info_pua", "8.6-1"},
      {"text_pua", "8.6-1"},
      {"embedded_loop", "8.14.1-1"},
      {"marked_lang_inline", "8.4.4-2"},
      {"marked_lang_form", "8.4.4-2"},
      {"marked_lang_appearance", "8.4.4-2"},
      {"marked_lang_pattern", "8.4.4-2"},
      {"marked_lang_type3", "8.4.4-2"},
      {"cmap_wmode", "8.4.5.4-2"},
      {"rolemap_17", "8.2.5.2-2"},
      {"rolemapns_chapter", ""},
      {"circular_17", "8.2.4-2"},
      {"remapped", "8.2.4-4"},
      {"same_namespace", "8.2.4-3"},
      // A cycle through namespaces is a cycle as much as one in the RoleMap.
      {"circular_namespaces", "8.2.4-2"},
      {"namespace_detour", "8.2.4-3"},
      {"numbered_headings_20", "8.2.4-1"},
      {"h7_in_17", "8.2.4-1"},
      {"mathml", "8.2.5.29-1"},
      {"p_div_sect", "Table 5. P-Sect-1,Table 5. Sect-content-1"},
      {"sect_h1_h2", ""},
      {"sect_two_h", "Table 5. Sect-H-1,8.2.5.12-1"},
      {"h2_two_sect", "Table 5. Hn-Sect-1,Table 5. Sect-content-1"},
      {"link_content_p", "Table 5. Link-P-1"},
      {"link_grouping_captions", "Table 5. Link-Caption-1,8.2.5.27-1"},
      {"tr_content", "Table 5. TR-content-1"},
      {"root_figure", "8.2.5.2-1,Table 5. StructTreeRoot-Figure-1"},
      {"root_two_documents", "8.2.5.2-1,Table 5. StructTreeRoot-Document-1"},
      {"root_document_17", "8.2.5.2-2"},
      {"root_content", "Table 5. StructTreeRoot-content-1"},
      {"nonstruct_div", ""},
      {"ruby_good", ""},
      {"ruby_bad", "8.2.5.23-1"},
      {"caption_first", ""},
      {"caption_middle", "8.2.5.27-1"},
      {"figure_alt", "8.4.3-3"},
      {"figure_no_alt", "8.2.5.28.2-1"},
      {"fenote", "8.2.5.14-4"},
      {"list_no_numbering", "8.2.5.25-1"},
      {"list_numbering_classmap", ""},
      {"li_content", "8.2.5.25-2"},
      {"table_long_row", "8.2.5.26-5,8.2.5.26-3"},
      {"table_headers", "8.2.5.26-5,8.2.5.26-6,8.2.5.26-4"},
      {"table_no_th", ""},
      {"table_scope", "8.2.5.26-5"},
      {"misc_elements", "Table 5. Document-TOCI-1,Table 5. TOCI-content-1,8.2.5.8-1,8.2.5.14-1,8.4.3-2,8.4.4-2"},
      {"annotations", "8.9.3.3-1,8.9.2.2-2,8.9.2.3-1,8.9.2.3-2"},
      {"widget_in_form", ""},
      {"widget_in_p", "8.10.1-1,8.10.2.3-1"},
      {"form_two_widgets", "8.10.1-2"},
      // One Link element for links to five different places.
      {"links", "8.2.5.20-2,8.8-1,8.8-2"},
      {"link_one_target_twice", ""},
      {"reference_two_targets", "8.2.5.20-2"},
      {"bookmark_loop", "8.8-1"},
  };
  // Some lists need the script beside them. In p_div_sect the Div is looked through, so the Sect
  // inside it counts as held by the P, and the Sect is also reported for its direct content. In
  // version_catalog the header says 1.7 and the catalog 2.0, which is enough for no finding. In
  // sect_h1_h2 two numbered headings share a Sect without a finding, while two H elements in
  // sect_two_h break a rule. In both table fixtures with a rule taken over from PDF/UA-1, that
  // rule comes last.
  for (const auto& [name, want] : cases)
    EXPECT_EQ(RuleList(ValidateFile(dir + "/" + name + ".pdf")), want) << name;
}

// Checks the exact German text and the count for selected rules. Messages of the same rule are
// merged into one finding: text_pua has private characters in an outline title, an annotation, an
// element and a layer name, which gives one finding with count 4 and the message for the title.
TEST(PdfUA2Validate, MessagesAndCountsPerFixture) {
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  const std::string dir = FixtureDir();
  struct {
    // Name of the fixture without directory and extension, as given to case() in the script. A
    // file may appear in several rows, one for each rule looked at.
    const char* File;
    const char* Rule;
    const char* Message;
    // Number of occurrences merged into the finding, not the number of findings with this rule.
    int32_t Count;
  } cases[] = {
      {"xmp_ua_part1", "5-2", "pdfuaid:part ist 1, nicht 2.", 1},
      {"lang_empty", "8.4.4-2", "Ungültige Sprachangabe: ", 1},
      {"marked_lang_inline", "8.4.4-2", "Ungültige Sprachangabe: 1-pt", 1},
      {"marked_lang_form", "8.4.4-2", "Ungültige Sprachangabe: ", 1},
      {"cmap_wmode", "8.4.5.4-2", "WMode im CMap-Wörterbuch und im eingebetteten CMap verschieden.", 1},
      {"info_pua", "8.6-1", "Text im Dokumentinfo enthält Zeichen aus dem privaten Bereich (PUA).", 2},
      {"text_pua", "8.6-1", "Text (/Title) enthält Zeichen aus dem privaten Bereich (PUA).", 4},
      {"circular_17", "8.2.4-2", "Zirkuläre Rollenzuordnung: A", 1},
      {"remapped", "8.2.4-4", "Ein Standardtyp wird auf einen nicht standardisierten Typ umgeleitet: P", 1},
      {"numbered_headings_20", "8.2.4-1", "Strukturtyp ohne Zuordnung zu einem Standardtyp: H0", 1},
      {"mathml", "8.2.5.29-1", "MathML-Element außerhalb von Formula.", 1},
      {"p_div_sect", "Table 5. P-Sect-1", "<P> darf <Sect> nicht enthalten.", 1},
      {"sect_two_h", "Table 5. Sect-H-1", "<Sect> darf höchstens ein <H> enthalten.", 2},
      {"link_content_p", "Table 5. Link-P-1", "<Link> (nicht gruppierend) darf <P> nicht enthalten.", 1},
      {"link_grouping_captions", "Table 5. Link-Caption-1", "<Link> (gruppierend) darf höchstens ein <Caption> enthalten.", 1},
      {"tr_content", "Table 5. TR-content-1", "<TR> darf keinen Inhalt direkt enthalten.", 1},
      {"root_figure", "Table 5. StructTreeRoot-Figure-1", "Der Strukturbaum darf <Figure> nicht direkt enthalten.", 1},
      {"fenote", "8.2.5.14-4", "Ungültiger NoteType: Sidenote", 1},
      {"table_long_row", "8.2.5.26-5", "Tabellenzelle ohne zugeordnete Kopfzelle.", 1},
      {"table_headers", "8.2.5.26-6", "Tabellenzelle verweist auf unbekannte Kopfzellen: x9", 1},
      {"table_headers", "8.2.5.26-5", "Tabellenzelle ohne zugeordnete Kopfzelle.", 2},
      {"table_scope", "8.2.5.26-5", "Tabellenzelle ohne zugeordnete Kopfzelle.", 1},
      {"annotations", "8.9.3.3-1", "Seite 1 mit Anmerkungen ohne Tabs A, W oder S.", 1},
      {"annotations", "8.9.2.3-1", "Highlight-Anmerkung nicht in Annot.", 1},
      {"links", "8.2.5.20-2", "Link-Element mit Verknüpfungen zu verschiedenen Zielen.", 1},
      {"links", "8.8-1", "Ziel einer Verknüpfung ist kein Strukturziel.", 1},
      {"links", "8.8-2", "GoTo-Aktion ohne Strukturziel (SD).", 1},
      {"bookmark_loop", "8.8-1", "Ziel eines Lesezeichens ist kein Strukturziel.", 1},
  };
  // The counts follow from the fixtures. In sect_two_h two Sects each hold one H too many, which
  // makes 2. In info_pua the title and the author have a private character and the subject has
  // none, so 2 again. In marked_lang_form the form is drawn twice but counted once. In
  // table_long_row only the third cell of the second row has no heading above it. In bookmark_loop
  // the bookmarks point at each other, yet the one with a page as its target is counted once.
  for (const auto& c : cases) {
    // The findings need a named variable, because the pointer from Find leads into this vector and
    // is read in the lines that follow.
    const auto issues = ValidateFile(dir + "/" + c.File + ".pdf");
    const TpdfAIssue* i = Find(issues, c.Rule);
    // Stops the whole test at the first missing finding, since the next lines read through the
    // pointer. Rows after it are then not checked in that run.
    ASSERT_NE(i, nullptr) << c.File << " " << c.Rule;
    EXPECT_EQ(i->Message, c.Message) << c.File;
    EXPECT_EQ(i->Count, c.Count) << c.File << " " << c.Rule;
  }
}

// ---- the structure model, shared checks and hostile files, over hand-written objects

// Catalog, pages, page; the structure tree root is object 4 and the case's objects follow.
std::string Tagged(const std::vector<std::string>& AObjects, const std::string& APageExtra = "") {
  // The first three objects are fixed and refer to each other and to the root by number, so
  // nothing may be inserted among them. The catalog has no metadata, which is itself a finding;
  // tests that validate such a document therefore look up single rules instead of comparing the
  // whole list.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> "
      "/Lang (de) /StructTreeRoot 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + APageExtra + " >>"};
  // The case's objects are numbered on from the fixed ones: AObjects[0] becomes object 4, the
  // structure tree root, AObjects[1] object 5, and so on. The references written into the strings
  // depend on this order.
  objs.insert(objs.end(), AObjects.begin(), AObjects.end());
  return MakePdf(objs);
}

// Writes an indirect reference with generation 0, so Ref(5) gives "5 0 R".
std::string Ref(size_t ANum) { return std::to_string(ANum) + " 0 R"; }

// Covers two ways in which a tree could fail to end or grow out of hand: a dictionary reached by
// more than one path, including a cycle, and plain depth.
TEST(PdfUA2Validate, ElementTreeBuildsEachDictionaryOnceAndStopsAt200) {
  // Root 4 -> Document 5 -> a chain of Divs 6.. ; object 7 is referenced twice and 8 points back at 5.
  std::vector<std::string> objs = {"<< /Type /StructTreeRoot /K [" + Ref(5) + " 3] >>",
                                   "<< /S /Document /P 4 0 R /K [" + Ref(6) + " " + Ref(7) + "] >>"};
  // Three more Divs than get built. They are objects 6 to 208, and a Div's depth is its object
  // number minus 5, so object 205 at depth 200 is the last one kept and 206 to 208 are cut off.
  const size_t chain = 203;
  for (size_t i = 0; i < chain; ++i) {
    const size_t num = 6 + i;
    // Each Div refers to the next one. The last has the number 0 instead, a marked-content id, so
    // that it is not an element without any kids.
    std::string kids = i + 1 < chain ? Ref(num + 1) : "0";
    // Object 7, the second Div, also refers back to the Document, which closes a cycle. The
    // Document has been built by then, so the reference must not add it again.
    if (num == 7) kids += " " + Ref(5);
    objs.push_back("<< /S /Div /P " + Ref(num - 1) + " /K [" + kids + "] >>");
  }
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(Tagged(objs)));
  TUA2 v(doc.get());
  // The root has to be set before the tree is built from it. Object 4 is the root in each document
  // that Tagged makes.
  v.SetRoot(doc->ResolveDict(doc->GetObject(4)));
  v.BuildTree();
  // The bare 3 in the root's K is content placed directly under the root. It only sets this flag
  // and does not show up among the root's kids, which hold the Document alone.
  EXPECT_TRUE(v.RootHasContent());
  ASSERT_EQ(v.RootKids().size(), 1u);
  // Depth 0 is the Document, so Divs at depths 1 to 200 are built and the rest is not.
  EXPECT_EQ(v.Elems().size(), 201u);
  // The elements are stored depth first: the Document, then object 6, then object 7. Object 7 is
  // listed by the Document as well, but it is reached first through object 6 and keeps that
  // parent.
  EXPECT_EQ(v.Elems()[2]->Parent, v.Elems()[1].get());
  // The Document lists objects 6 and 7, yet only 6 remains as its kid, because 7 was already built
  // below 6 when the second reference came up.
  EXPECT_EQ(v.RootKids()[0]->Kids.size(), 1u);
}

// Follows three ways to a standard type: through the RoleMapNS of an own namespace, directly in
// MathML, and through the RoleMap for an element without a namespace.
TEST(PdfUA2Validate, StandardTypeThroughNamespaces) {
  // 5: the PDF 2.0 namespace; 6: own namespace mapping Chapter to Sect in 5; 7: MathML mapping math.
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(Tagged({
      "<< /Type /StructTreeRoot /K [8 0 R 9 0 R] /RoleMap << /MyPara /P >> >>",
      "<< /Type /Namespace /NS (http://iso.org/pdf2/ssn) >>",
      "<< /Type /Namespace /NS (http://example.com/own) /RoleMapNS << /Chapter [/Sect 5 0 R] >> >>",
      "<< /Type /Namespace /NS (http://www.w3.org/1998/Math/MathML) /RoleMapNS << /math /Figure >> >>",
      "<< /S /Chapter /NS 6 0 R /P 4 0 R >>",
      "<< /S /math /NS 7 0 R /P 4 0 R /K 10 0 R >>",
      "<< /S /MyPara /P 9 0 R >>",
  })));
  TUA2 v(doc.get());
  v.SetRoot(doc->ResolveDict(doc->GetObject(4)));
  v.BuildTree();
  // The objects 8, 9 and 10 in this order. The MyPara element is the kid of math and so comes
  // after it, which gives the indices used below.
  ASSERT_EQ(v.Elems().size(), 3u);
  // Puts the resolved type and its namespace into one string, so that each comparison covers both.
  // The local name hides the namespace only where std stands alone; a std:: prefix still finds the
  // library.
  const auto std = [&](size_t i) { return v.Elems()[i]->Std + " " + v.Elems()[i]->StdNs; };
  EXPECT_EQ(std(0), "Sect http://iso.org/pdf2/ssn");
  // The type stays math although its namespace maps it to Figure. MathML types are standard as
  // they are, so the mapping is not followed.
  EXPECT_EQ(std(1), "math http://www.w3.org/1998/Math/MathML");
  // Without an NS entry the RoleMap of the root applies, and the P it leads to belongs to the PDF
  // 1.7 namespace.
  EXPECT_EQ(std(2), "P http://iso.org/pdf/ssn");
  // None of the three elements may be marked as a mapping error. For math this matters most, as it
  // is a standard type that still has a mapping entry.
  for (const auto& e : v.Elems()) EXPECT_FALSE(e->Circular || e->Remapped || e->SameNsMap) << e->Typ;
}

// Feeds CheckShared with made-up runs in place of real validations, so that the translation of
// rule ids and the handling of an error can be tested without a fitting document.
TEST(PdfUA2Validate, SharedRunsMapRulesAndStopAtTheFirstError) {
  auto doc = TpdfDocument::Create();
  TUA2 v(doc.get());
  // Each pair leads from a PDF/UA-1 rule id to its PDF/UA-2 counterpart. Only findings whose id is
  // on the left are taken over.
  const std::pair<std::string_view, std::string_view> fromUA1[] = {{"7.2-43", "8.2.5.26-4"}};
  // Set by the third run when it is called, which is the only direct proof that the runs after a
  // failure are skipped.
  bool thirdRan = false;
  const TUA2SharedRun runs[] = {
      {[](TpdfDocument*) {
         // The rule id is put together from clause and test number, so the first finding is 7.2-43
         // and has a mapping, while 7.2-44 has none and has to disappear. Returning the unmapped
         // one first shows that it does not end the loop over the findings.
         TpdfAIssue a{"7.2", "Zeile ohne Kopf", 43, 2}, other{"7.2", "anders", 44, 1};
         return std::vector<TpdfAIssue>{other, a};
       },
       fromUA1},
      {[](TpdfDocument*) -> std::vector<TpdfAIssue> { throw EpdfError("kaputt"); }, fromUA1},
      {[&](TpdfDocument*) {
         thirdRan = true;
         return std::vector<TpdfAIssue>{{"7.2", "x", 43, 1}};
       },
       fromUA1},
  };
  // The exception from the second run must not leave this call. It is turned into a finding, and
  // what the first run delivered is kept.
  v.CheckShared(runs);
  EXPECT_FALSE(thirdRan);
  const std::vector<TpdfAIssue>& issues = v.Issues();
  // A finding with clause 0 and test 0 prints as plain "0" and not as "0-0". It marks that the
  // shared checks did not finish. The assertion also protects the two index accesses below.
  ASSERT_EQ(RuleList(issues), "8.2.5.26-4,0");
  // Only the rule id is translated; count and message are taken over unchanged.
  EXPECT_EQ(issues[0].Count, 2);
  EXPECT_EQ(issues[0].Message, "Zeile ohne Kopf");
  EXPECT_EQ(issues[1].Clause, "0");
  EXPECT_EQ(issues[1].Test, 0);
  // The text of the exception is appended to the message, so the report names the cause.
  EXPECT_EQ(issues[1].Message, "Gemeinsame Prüfungen nicht vollständig: kaputt");
}

// Runs both validators over the same document and checks that each table finding of PDF/UA-1
// appears in PDF/UA-2 under its own id, with the same message and count.
TEST(PdfUA2Validate, TakesOverThePdfUA1TableFindings) {
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  const std::string dir = FixtureDir();
  for (const char* name : {"table_headers", "table_long_row"}) {
    auto doc = TpdfDocument::LoadFromFile(dir + "/" + name + ".pdf");
    const auto ua1 = PdfValidateUA1(doc.get());
    const auto ua2 = PdfValidateUA2(doc.get());
    int32_t taken = 0;
    // For table_headers the second pair applies, for table_long_row the first, which matches the
    // lists in FindingsPerFixture.
    for (const auto& [from, to] : {std::pair{"7.2-42", "8.2.5.26-3"}, std::pair{"7.2-43", "8.2.5.26-4"}}) {
      const TpdfAIssue* source = Find(ua1, from);
      const TpdfAIssue* target = Find(ua2, to);
      // Either both validators report the problem or neither does. With one pointer null and the
      // other set, the comparisons below would read through null, so the test stops here.
      ASSERT_EQ(source != nullptr, target != nullptr) << name << " " << from;
      if (!source) continue;
      ++taken;
      EXPECT_EQ(target->Message, source->Message) << name;
      EXPECT_EQ(target->Count, source->Count) << name;
    }
    // Each fixture triggers exactly one of the two rules. Without this count the loop would also
    // pass if both validators reported nothing.
    EXPECT_EQ(taken, 1) << name;
  }
}

// Runs the built command-line tool as a separate process, so the build has to have produced it in
// the tests directory beneath the binary directory.
TEST(PdfUA2Validate, RuleListingToolPrintsPart2Rules) {
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  const std::string dir = FixtureDir();
  const TRunResult r = RunProgram({std::string(ZEF_BINARY_DIR) + "/tests/zefpdf_pdfua_rules", dir + "/sect_two_h.pdf"});
  // The exit code is 0 although the file has findings, so a caller has to read the output to learn
  // about them.
  EXPECT_EQ(r.ExitCode, 0);
  // One line per file: the path as it was passed in, a tab, and the rule ids in the same form as
  // RuleList. The ids are those expected for sect_two_h above.
  EXPECT_EQ(r.Output, dir + "/sect_two_h.pdf\tTable 5. Sect-H-1,8.2.5.12-1\n");
}

// Validates two documents whose structure would exhaust the stack or the time if it were followed
// blindly. Only the single findings that show a correct end are checked.
TEST(PdfUA2Validate, HostileStructureEnds) {
  // 10,000 nested elements, the deepest pointing back at the top.
  const size_t depth = 10000;
  std::vector<std::string> deep = {"<< /Type /StructTreeRoot /K 5 0 R >>"};
  for (size_t i = 0; i < depth; ++i) {
    const size_t num = 5 + i;
    // The first element is the Document with the root, object 4, as its parent; each later one
    // names the element before it. The deepest, object 10004, refers back to object 5 instead of a
    // next one and so closes the cycle.
    deep.push_back("<< /S /" + std::string(i == 0 ? "Document" : "Div") + " /P " + Ref(i == 0 ? 4 : num - 1) +
                   " /K [" + Ref(i + 1 < depth ? num + 1 : 5) + "] >>");
  }
  // Taken after the strings are built, so that their construction does not count towards the time
  // allowed for the validation.
  const double cpu = CpuSeconds();
  // This rule stands for a missing structure tree, as in no_struct_root. The root has to be
  // recognised here however deep the tree below it is.
  EXPECT_EQ(Find(ValidateBytes(Tagged(deep)), "8.2.1-1"), nullptr);
  EXPECT_TRUE(NoHang(cpu));

  // A ParentTree whose every node lists the next one twice, 40 levels deep: the annotation
  // at the bottom is out of reach, the one at level 10 is found.
  std::vector<std::string> tree = {"<< /Type /StructTreeRoot /K 5 0 R /ParentTree 7 0 R >>",
                                   "<< /S /Document /P 4 0 R /K [6 0 R] >>",
                                   "<< /S /Link /P 5 0 R /K [<< /Type /OBJR /Obj 48 0 R >>] >>"};
  // The nodes are objects 7 to 47, one per level. As each lists its successor twice, a walk along
  // every path would reach the bottom 2^40 times.
  const size_t levels = 41;
  for (size_t i = 0; i < levels; ++i) {
    const size_t num = 7 + i;
    std::string node = "<< /Kids [" + Ref(num + 1) + " " + Ref(num + 1) + "]";
    // The node at level 10, object 17, gets an entry of its own besides its kids. Its key 10
    // belongs to the first annotation and leads to the Link element, object 6.
    if (i == 10) node += " /Nums [10 6 0 R]";
    // Replaces the whole node, including the kids, because the number after object 47 already
    // belongs to an annotation.
    if (i + 1 == levels) node = "<< /Nums [40 6 0 R]";
    tree.push_back(node + " >>");
  }
  // The annotations follow the nodes as objects 48 and 49, and their keys 10 and 40 match the two
  // entries of the tree. They differ in the depth at which the key is stored.
  tree.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /StructParent 10 >>");
  tree.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /StructParent 40 >>");
  // Secures the numbers written out in the strings: 3 + 41 + 2 objects here and the 3 fixed ones
  // in front make 49 the last number. Anyone who changes the number of levels is stopped here
  // instead of testing the wrong objects.
  ASSERT_EQ(tree.size() + 3, 49u);
  const auto found = ValidateBytes(Tagged(tree, "/Tabs /S /Annots [48 0 R 49 0 R]"));
  const TpdfAIssue* lost = Find(found, "8.2.5.20-1");
  ASSERT_NE(lost, nullptr) << RuleList(found);
  // Only the annotation with key 40 is reported as lacking its Link element. A count of 2 would
  // mean that the entry at level 10 was missed as well, and no finding at all would mean that the
  // walk went down to the last level.
  EXPECT_EQ(lost->Count, 1);
}

}  // namespace
