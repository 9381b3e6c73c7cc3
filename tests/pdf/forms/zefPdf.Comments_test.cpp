/*
 * Exercises the PDF comment functions: reading threads, XFDF export and import, flattening into
 * page content and the printable summary. Most tests build a small document in memory, add
 * annotations through TpdfAnnotator, patch the raw dictionaries for values the annotator does not
 * set, call Finish and then run the function under test. Import tests feed the exported text into
 * a second blank document and compare the two by annotation name, since object numbers need not
 * match. Where exact values are not enough, saved files go through qpdf, poppler, lxml or pikepdf,
 * so the result is also judged by independent readers.
 */
#include "pdf/forms/zefPdf.Comments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

namespace zefPdf_Comments_test {

using namespace zef::test;
using namespace zef::pdf::comments;

namespace {

// The 300 by 300 point page size is relied on further down: at 72 dpi one point becomes one pixel,
// and the pixel loop over the flattened page uses 300 as its width and height. A count of 0 gives
// a document without pages.
std::unique_ptr<TpdfDocument> Pages(int32_t ACount) {
  auto doc = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
  return doc;
}

// With ASource left empty the export carries no f element, so only tests that pass a file name see
// one.
std::string Xfdf(TpdfDocument* ADoc, const std::string& ASource = "") {
  return ToString(PdfExportXfdf(ADoc, ASource));
}

// Supplies the xfdf root around the annots element. The importer insists on that root: a bare
// annots element is rejected with an error in the fallback test.
TBytes Wrap(const std::string& AAnnots) {
  return ToBytes("<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + AAnnots +
                 "</annots></xfdf>");
}

// The pointer refers to the dictionary inside ADoc, so a Put through it changes what later
// exports, reads and saves see. It must not outlive the document.
TpdfDict* Dict(TpdfDocument* ADoc, int32_t ANum) { return ADoc->ResolveDict(ADoc->GetObject(ANum)); }

// Threads as "contents[reply,reply]state/author" per comment.
constexpr const char* kThreadFixture = R"PY(
import pikepdf, sys
from pikepdf import Name, Array, Dictionary, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 300))
pdf.add_blank_page(page_size=(300, 300))
def A(sub, text, **kw):
    return Dictionary(Type=Name.Annot, Subtype=Name(sub), Rect=[0, 0, 9, 9], Contents=String(text), **kw)
p0, p1 = [], []
root = pdf.make_indirect(A("/Text", "root"))
p0.append(root)
p0.append(A("/Square", "direct"))  # direct root: listed, no replies possible
r1 = pdf.make_indirect(A("/Text", "r1", IRT=root))
p0.append(r1)
p0.append(pdf.make_indirect(A("/Text", "acc", IRT=root, State=String("Accepted"), StateModel=String("Review"), T=String("Ann"))))
p0.append(pdf.make_indirect(A("/Text", "rej", IRT=r1, State=String("Rejected"), StateModel=String("Review"), T=String("Bo"))))
p0.append(pdf.make_indirect(A("/StrikeOut", "grp", IRT=root, RT=Name.Group)))
p0.append(pdf.make_indirect(A("/Text", "marked", IRT=root, State=String("Marked"), StateModel=String("Marked"))))
p0.append(pdf.make_indirect(A("/Text", "emptystate", IRT=root, State=String(""), StateModel=String("Review"))))
# 20-hop cycle: two replies pointing at each other
c1 = pdf.make_indirect(A("/Text", "c1"))
c2 = pdf.make_indirect(A("/Text", "c2", IRT=c1))
c1.IRT = c2
p0.append(c1); p0.append(c2)
link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=[0, 0, 9, 9]))
popup = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Popup, Rect=[0, 0, 9, 9]))
p0.append(link); p0.append(popup)
p0.append(pdf.make_indirect(A("/Text", "onlink", IRT=link)))
p0.append(pdf.make_indirect(A("/Text", "onpopup", IRT=popup)))
p0.append(pdf.make_indirect(A("/Watermark", "wm")))
p0.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Rect=[0, 0, 9, 9], Contents=String("nosub"))))
# h21 reaches root in 20 links, h22 would need 21
prev = root
chain = []
for i in range(22):
    prev = pdf.make_indirect(A("/Text", "h%d" % (i + 1), IRT=prev))
    chain.append(prev)
p1.append(pdf.make_indirect(A("/Text", "otherpage", IRT=r1)))
p1.extend(chain)
pdf.pages[0].Annots = Array(p0)
pdf.pages[1].Annots = Array(p1)
pdf.save(sys.argv[1])
)PY";

}  // namespace

// Checks which annotations count as comments and how replies of replies collapse into one flat
// list under their root. Left out are the link, popup, watermark and the entry without subtype,
// replies to a link or popup, the group member grp, and c1 and c2, whose /IRT entries point at
// each other and so reach no root.
TEST(CommentsTest, ThreadsOverPikepdfChains) {
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  TTempDir dir;
  const std::string pdf = dir.File("t.pdf");
  TRunResult made = Python(kThreadFixture, pdf);
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  auto doc = TpdfDocument::LoadFromFile(pdf);
  std::vector<std::string> got;
  for (const TpdfComment& c : PdfReadComments(doc.get())) {
    // One string per comment keeps the comparison compact, and a failure prints the whole thread.
    // Each reply ends in a comma, so the wanted text has one before the closing bracket too.
    std::string line = c.Annotation.Contents + "[";
    for (const TpdfAnnotation& r : c.Replies) line += r.Contents + ",";
    line += "]" + PdfReviewStateName(c.State) + "/" + c.StateAuthor;
    got.push_back(line);
  }
  std::string chain;
  // Stops at 21 although the fixture builds 22 links. Counting its own /IRT, h21 takes 21 steps to
  // reach root and is still listed; h22 takes one more and is dropped. This pins the limit on the
  // walk from both sides.
  for (int i = 1; i <= 21; ++i) chain += "h" + std::to_string(i) + ",";
  // acc and rej appear as state, not as replies. rej comes after acc and answers r1 rather than
  // root, yet it sets the state of the whole thread, hence Rejected and Bo. marked uses another
  // state model and emptystate has an empty state, so both stay ordinary replies. otherpage shows
  // that a thread may span pages.
  const std::vector<std::string> want = {
      "root[r1,marked,emptystate,otherpage," + chain + "]" + PdfReviewStateName(rsRejected) + "/Bo",
      "direct[]" + PdfReviewStateName(rsNone) + "/",
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(PdfReadComments(Pages(0).get()).empty());
}

// Compares the export byte by byte, then lets xmllint and lxml confirm that a real XML parser gets
// the original strings back.
TEST(CommentsTest, ExportIsExactAndWellFormed) {
  auto doc = Pages(2);
  TpdfAnnotator an(doc.get(), nullptr);
  // The green part 0.5 is exported as 80 hex: 0.5 * 255 = 127.5, rounded up to 128. Together with
  // 1 and 0 that gives #FF8000.
  const int32_t shape = an.AddShape(1, TpdfRect::Create(10, 20, 30, 40), false, {1, 0.5, 0}, 1);
  TpdfDict* d = Dict(doc.get(), shape);
  // An empty name must not be exported as such, because replies refer to their parent by name. The
  // export then forms one from the object number, here zefpdf- plus shape.
  d->PutText("NM", "");
  // The explicit length 14 takes in the literal's closing NUL after 13 text bytes. Neither that
  // NUL nor the 0x01 may occur in XML 1.0, and both are absent from the expected title.
  d->PutText("T", std::string("A\x01u&<>\"'\t\r\n\xC3\xA4", 14));
  // Element text and attributes need different escaping. An XML parser turns raw tabs and line
  // breaks in an attribute into spaces, so the title has all three as references. In element text
  // only the carriage return needs one, since a raw CR LF would be read back as a single LF.
  d->PutText("Contents", "x\r\ny\tz\x02 \xC3\xBC");
  d->PutReal("CA", 0.5);
  d->Put("M", TpdfString::FromAscii("D:20240102030405Z"));
  an.Finish();
  const std::string x = Xfdf(doc.get(), "a&b.pdf");
  const std::string n = std::to_string(shape);
  EXPECT_EQ(x,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
            "<f href=\"a&amp;b.pdf\"/>\n<annots>\n"
            "<square page=\"1\" rect=\"10,20,30,40\" color=\"#FF8000\" flags=\"4\" name=\"zefpdf-" + n +
                "\" title=\"Au&amp;&lt;&gt;&quot;'&#x9;&#xD;&#xA;\xC3\xA4\" date=\"D:20240102030405Z\" "
                "opacity=\"0.5\"><contents>x&#xD;\ny\tz \xC3\xBC</contents></square>\n"
                "</annots>\n</xfdf>\n");
  EXPECT_EQ(Xfdf(Pages(1).get()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n<annots>\n</annots>\n</xfdf>\n");

  ZEF_REQUIRE_TOOLS("xmllint");
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  TTempDir dir;
  WriteText(dir.File("c.xfdf"), x);
  TRunResult lint = RunProgram({"xmllint", "--noout", dir.File("c.xfdf")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  // The root's child 0 is the f element and child 1 is annots, so [1][0] is the square and its
  // first child the contents. Writing UTF-8 bytes to the buffer keeps the result independent of
  // the console encoding.
  TRunResult py = Python(
      "import sys\nfrom lxml import etree\n"
      "e = etree.parse(sys.argv[1]).getroot()[1][0]\n"
      "sys.stdout.buffer.write((repr(e.get('title')) + '|' + repr(e[0].text)).encode('utf-8'))\n",
      dir.File("c.xfdf"));
  EXPECT_EQ(py.Output, "'Au&<>\"\\'\\t\\r\\n\xC3\xA4'|'x\\r\\ny\\tz \xC3\xBC'");
}

// Sends a review state and a replace edit through export and import. Both depend on links between
// annotations, which must end up pointing at the new object numbers of the copy.
TEST(CommentsTest, RoundTripKeepsThreadsAndAttributes) {
  auto doc = Pages(2);
  TpdfAnnotator an(doc.get(), nullptr);
  an.SetAuthor("Eva");
  const int32_t hl = an.AddMarkup(0, akHighlight, {TpdfRect::Create(10, 10, 60, 20)}, {1, 0.5, 0}, "Hl");
  // The flags 6 and opacity 0.25 differ from the import fallbacks of 4 and 1, so a lost attribute
  // cannot pass unnoticed.
  Dict(doc.get(), hl)->PutInt("F", 6);
  Dict(doc.get(), hl)->PutReal("CA", 0.25);
  Dict(doc.get(), hl)->Put("M", TpdfString::FromAscii("D:20230405060708Z"));
  an.SetReviewState(0, hl, rsAccepted);
  const int32_t caret = an.AddReplaceText(1, {TpdfRect::Create(20, 20, 80, 30)}, "neu", {0, 0, 1});
  an.Finish();
  // The reply comes before its parent in the file.
  std::string x = Xfdf(doc.get());
  // Cutting up to and including the line feed removes exactly one annotation, as the export writes
  // each on a line of its own. Putting it back just before the closing annots tag forces the
  // importer to resolve a reply whose parent it has not yet met.
  const size_t first = x.find("<highlight");
  const size_t end = x.find('\n', first) + 1;
  std::string moved = x.substr(first, end - first);
  x.erase(first, end - first);
  x.insert(x.find("</annots>"), moved);

  auto copy = Pages(2);
  // Four annotations: the highlight, its review state, the caret and the strike-out that belongs
  // to the caret.
  EXPECT_EQ(PdfImportXfdf(copy.get(), ToBytes(x)), 4);
  std::map<std::string, TpdfAnnotation> byName;
  for (int32_t p = 0; p < 2; ++p)
    for (const TpdfAnnotation& a : PdfReadAnnotations(copy.get(), p)) byName[a.Name] = a;
  // The annotations of page 0 come back in the order they were added: index 0 is the highlight,
  // index 1 the review state.
  const auto& orig = PdfReadAnnotations(doc.get(), 0);
  const TpdfAnnotation& h = byName.at(orig[0].Name);
  EXPECT_EQ(h.Flags, 6);
  EXPECT_DOUBLE_EQ(h.Opacity, 0.25);
  EXPECT_EQ(PdfDateString(h.ModDate), "D:20230405060708Z");
  EXPECT_EQ(h.Author, "Eva");
  EXPECT_EQ(Dict(copy.get(), h.Num)->Get("QuadPoints")->ToPdfString(),
            Dict(doc.get(), hl)->Get("QuadPoints")->ToPdfString());
  ASSERT_EQ(h.Color.size(), 3u);
  // Colours pass through two hex digits per channel, so 0.5 comes back as 128/255, about 0.502,
  // and not as 0.5.
  EXPECT_DOUBLE_EQ(h.Color[1], 128 / 255.0);
  const TpdfAnnotation& state = byName.at(orig[1].Name);
  EXPECT_EQ(state.InReplyTo, h.Num);
  EXPECT_EQ(state.State, "Accepted");
  EXPECT_EQ(state.StateModel, "Review");
  // The strike-out half of the replace edit points at its caret as a group member.
  const std::vector<TpdfAnnotation> p1 = PdfReadAnnotations(copy.get(), 1);
  ASSERT_EQ(p1.size(), 2u);
  // Tells caret and strike-out apart by kind, so the test does not depend on their order on the
  // page.
  const TpdfAnnotation& c = p1[0].Kind == akCaret ? p1[0] : p1[1];
  const TpdfAnnotation& s = p1[0].Kind == akCaret ? p1[1] : p1[0];
  EXPECT_EQ(s.InReplyTo, c.Num);
  EXPECT_EQ(s.ReplyType, "Group");
  EXPECT_EQ(c.Name, byName.at(Dict(doc.get(), caret)->TextValue("NM", "")).Name);
  const std::vector<TpdfComment> comments = PdfReadComments(copy.get());
  // Only two threads remain from four annotations: the state is folded into the highlight's thread
  // and the grouped strike-out is not listed on its own.
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].State, rsAccepted);

  // The qpdf check is an optional last step; without the tool, all assertions above have still
  // run.
  if (!HaveOracle("qpdf")) return;
  TTempDir dir;
  copy->SaveToFile(dir.File("r.pdf"));
  ExpectQpdfClean(dir.File("r.pdf"));
}

// Separates three outcomes of an import: an error for a missing root, silent skipping of unusable
// elements, and default values for unreadable attributes.
TEST(CommentsTest, ImportFallbacksAndErrors) {
  auto doc = Pages(1);
  try {
    PdfImportXfdf(doc.get(), ToBytes("<annots><text page=\"0\" rect=\"0,0,1,1\"/></annots>"));
    // Reached only if the call did not throw, which would otherwise let the test pass unnoticed.
    ADD_FAILURE();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "XFDF: keine Kommentare gefunden.");
  }
  // Skipped: page out of range, too few rect numbers, unknown tag, ink without inklist.
  EXPECT_EQ(PdfImportXfdf(doc.get(), Wrap("<text page=\"1\" rect=\"0,0,1,1\"/><text rect=\"0,0,1\"/>"
                                          "<popup rect=\"0,0,1,1\"/><ink rect=\"0,0,1,1\"/>"
                                          "<x:SQUARE PAGE=\"3\" rect=\"1e400,0,10,10\" flags=\"z\" "
                                          "opacity=\"q\" color=\"red\"><contents>no</contents></x:SQUARE>")),
            1);
  // The one imported element shows the fallbacks. Element names match without prefix and
  // regardless of case, but attribute names are case sensitive, so PAGE="3" is ignored and the
  // square lands on page 0. The overflowing 1e400 becomes 0, flags "z" becomes 4, opacity "q"
  // becomes 1, and the colour name "red" gives the default yellow with green 0.92.
  const TpdfAnnotation sq = PdfReadAnnotations(doc.get(), 0).at(0);
  EXPECT_EQ(sq.Kind, akSquare);
  EXPECT_EQ(sq.Flags, 4);
  EXPECT_EQ(sq.Opacity, 1);
  EXPECT_EQ(sq.Rect.Left, 0);
  EXPECT_TRUE(sq.Contents.empty());
  EXPECT_NEAR(sq.Color.at(1), 0.92, 1e-9);

  // A writer error ends the import; what was made before keeps its font.
  try {
    // An ink element without an inklist is skipped, but one whose gestures hold no points reaches
    // the annotation writer, which throws.
    PdfImportXfdf(doc.get(), Wrap("<freetext rect=\"10,10,200,50\"><contents>Text</contents></freetext>"
                                  "<ink rect=\"0,0,1,1\"><inklist><gesture/><gesture/></inklist></ink>"));
    ADD_FAILURE();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Freihand ohne Punkte.");
  }
  // The square from the earlier import plus the free text: an import that fails midway is not
  // rolled back.
  EXPECT_EQ(PdfReadAnnotations(doc.get(), 0).size(), 2u);
  if (!HaveOracle("qpdf")) return;
  TTempDir dir;
  doc->SaveToFile(dir.File("f.pdf"));
  ExpectQpdfClean(dir.File("f.pdf"));
}

// Pins the lenient parts of the reader one by one: references, number lists, points, colours and
// the element parser.
TEST(CommentsTest, ReaderDecodingAndNumbers) {
  const struct {
    const char* In;
    const char* Out;
  } kCases[] = {
      {"&#x20AC;&#8364;", "\xE2\x82\xAC\xE2\x82\xAC"},
      {"a&nbsp;b", "ab"},
      {"&#xZZ;", " "},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x110000;|&#xD800;|&#0;", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {"a & b", "a & b"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&amp;&", "&&"},
  };
  // Three kinds of bad reference have different results: an unknown name vanishes, an unreadable
  // number becomes a space, and a readable number that is no valid character becomes U+FFFD. An
  // ampersand with no semicolon after it stays as it is.
  for (const auto& c : kCases) EXPECT_EQ(PdfXfdfDecodeEntities(c.In), c.Out) << c.In;

  // A line feed does not separate numbers. The middle token is "2\n3", which is not a number and
  // counts as 0, so three values result instead of four.
  EXPECT_EQ(PdfXfdfNumbers("1,2\n3,4"), (std::vector<double>{1, 0, 4}));
  // Semicolons, commas and blanks separate, and a run of them counts as one, so ",," adds no
  // value. Tokens that overflow or are not numbers still yield a 0, which keeps the later values
  // in position.
  EXPECT_EQ(PdfXfdfNumbers("1e400; -2.5  x,,3"), (std::vector<double>{0, -2.5, 0, 3}));
  // Points need two numbers; the unpaired 3 is dropped.
  EXPECT_EQ(PdfXfdfPoints("1,2;3").size(), 1u);
  const TpdfColor c = PdfXfdfColor("#ff8000");
  EXPECT_EQ(c.R, 1);
  EXPECT_DOUBLE_EQ(c.G, 128 / 255.0);
  EXPECT_EQ(PdfXfdfColor("red").G, TpdfColor::Yellow().G);

  // The outer element is never closed and the text starts with a byte order mark, yet the tree is
  // still built. A tag ends at the first > wherever it stands. The CDATA section therefore ends
  // after "q", leaving "w]]>" as text, and the attribute v="x>y" is cut to "x".
  auto root = PdfXfdfParse(
      "\xEF\xBB\xBF<x:XFDF xml:space=\"preserve\" a='1' PAGE=\"2\"><![CDATA[q>w]]><c>  a\n b </c><e v=\"x>y\"/>");
  ASSERT_EQ(root->Children.size(), 1u);
  const TXNode* x = root->Child("xfdf");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Attr("xml:space"), "preserve");
  EXPECT_EQ(x->Attr("a"), "1");
  // Attribute names keep their case, unlike element names, so PAGE is not found as page.
  EXPECT_EQ(x->Attr("page"), "");
  EXPECT_EQ(x->Text.substr(0, 4), "w]]>");
  EXPECT_EQ(x->Child("C")->Text, "  a\n b ");
  EXPECT_EQ(x->Child("e")->Attr("v"), "x");
}

TEST(CommentsTest, HostileReaderInput) {
  // Deep nesting neither overflows the stack when built or freed.
  std::string deep;
  // A million open tags take 3,000,000 bytes; the resize below then pads the input with blanks to
  // 10 MiB.
  for (int i = 0; i < 1'000'000; ++i) deep += "<a>";
  deep.resize(10 * 1024 * 1024, ' ');
  auto root = PdfXfdfParse(deep);
  size_t depth = 0;
  // Walks down in a loop because a recursive count would itself exhaust the stack at this depth.
  // The returned root is a container and is not counted, so the result equals the number of tags.
  for (const TXNode* n = root.get(); !n->Children.empty(); n = n->Children[0].get()) ++depth;
  EXPECT_EQ(depth, 1'000'000u);
  // Frees the tree here so that releasing a million nested nodes is plainly part of what is
  // tested.
  root.reset();

  std::string many = "<xfdf><annots>";
  for (int i = 0; i < 100'000; ++i) many += "<unknown rect=\"0,0,1,1\"/>";
  many += "</annots></xfdf>";
  auto doc = Pages(1);
  // Elements that are all unknown give 0 and no error, because the annots element itself was
  // found.
  EXPECT_EQ(PdfImportXfdf(doc.get(), ToBytes(many)), 0);
  // No semicolon follows any of these ampersands. A decoder that searched to the end of the text
  // from each one would need about 20 billion steps, so a slow run here points to such a search.
  std::string amps(200'000, '&');
  EXPECT_EQ(PdfXfdfDecodeEntities(amps), amps);
}

// Compares flattened page content with the annotations as rendered before and with qpdf's own
// flattening. Page 0 mixes ordinary annotations with cases that need special treatment: a link, a
// hidden square, a popup and an appearance held directly in its dictionary.
TEST(CommentsTest, FlattenDrawsWhatTheViewerShowed) {
  EXPECT_EQ(PdfAnnotKindLabel(akCaret), "Einf\xC3\xBCgemarke");
  auto doc = Pages(2);
  TpdfAnnotator an(doc.get(), nullptr);
  an.AddMarkup(0, akHighlight, {TpdfRect::Create(20, 200, 200, 220)}, TpdfColor::Yellow(), "h");
  const int32_t note = an.AddNote(0, {30, 150}, "n", TpdfColor::Red());
  an.AddFreeText(0, TpdfRect::Create(100, 40, 280, 90), "Freitext", 14, TpdfColor::Blue(), true);
  an.AddShape(0, TpdfRect::Create(150, 100, 250, 160), true, TpdfColor::Red(), 3);
  an.AddLink(0, TpdfRect::Create(0, 0, 10, 10), "https://example.org");
  const int32_t hidden = an.AddShape(0, TpdfRect::Create(10, 10, 290, 290), false, TpdfColor::Black(), 5);
  // Sets the hidden bit. The square spans nearly the whole page with a thick border, so drawing it
  // by mistake would clearly change the picture.
  Dict(doc.get(), hidden)->PutInt("F", 2);
  // A popup of the note, and a square whose appearance is a direct stream.
  auto popup = std::make_unique<TpdfDict>();
  popup->PutName("Subtype", "Popup");
  popup->Put("Rect", TpdfRect::Create(0, 0, 50, 50).ToArray());
  doc->GetPage(0)->Annotations(false)->Add(std::make_unique<TpdfRef>(doc->AddObject(std::move(popup)), 0));
  const int32_t direct = an.AddShape(0, TpdfRect::Create(20, 240, 120, 290), false, TpdfColor::Blue(), 4);
  an.AddNote(1, {30, 150}, "p2", TpdfColor::Yellow());
  an.Finish();
  (void)note;
  TTempDir dir;
  // Must be saved before the flattening changes the document, as this file is the source for both
  // the viewer's picture and the qpdf reference.
  doc->SaveToFile(dir.File("before.pdf"));
  // Only in memory can an appearance be a direct stream; it must still be drawn.
  TpdfDict* ap = doc->DictDict(Dict(doc.get(), direct), "AP");
  // The clone is complete before Put replaces the entry it was resolved from.
  ap->Put("N", doc->Resolve(ap->Get("N"))->Clone());

  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm");
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  EXPECT_EQ(PdfFlattenAnnotations(doc.get()), 7);
  // When no annotation is left, the page loses the Annots key altogether instead of keeping an
  // empty array.
  EXPECT_EQ(doc->GetPage(1)->Dict()->Get("Annots"), nullptr);
  doc->SaveToFile(dir.File("after.pdf"));
  ExpectQpdfClean(dir.File("after.pdf"));
  TRunResult ref = RunProgram({"qpdf", "--flatten-annotations=all", dir.File("before.pdf"), dir.File("ref.pdf")});
  ASSERT_EQ(ref.ExitCode, 0) << ref.Output;

  // The hidden square must not show; everything else as the viewer drew it.
  const TPpm before = RenderPpm(dir.File("before.pdf"), 0, 72, dir.File("b"));
  // Hiding annotations here means that whatever is visible must come from the page content itself.
  const TPpm after = RenderPpm(dir.File("after.pdf"), 0, 72, dir.File("a"), {"-hide-annotations"});
  const TPpm theirs = RenderPpm(dir.File("ref.pdf"), 0, 72, dir.File("r"), {"-hide-annotations"});
  ASSERT_TRUE(before.Ok() && after.Ok() && theirs.Ok());
  EXPECT_LT(DiffFraction(after, before), 0.002);
  EXPECT_LT(DiffFraction(after, theirs), 0.002);
  // A control picture of the page without its annotations. If flattening had drawn nothing, this
  // comparison would fail.
  const TPpm blank = RenderPpm(dir.File("before.pdf"), 0, 72, dir.File("e"), {"-hide-annotations"});
  EXPECT_GT(DiffFraction(after, blank), 0.01);

  TRunResult py = Python(
      "import pikepdf, sys\npdf = pikepdf.open(sys.argv[1])\n"
      "print([[str(a.Subtype) for a in p.obj.get('/Annots', [])] for p in pdf.pages])\n",
      dir.File("after.pdf"));
  // Only the link survives, so the hidden square and the popup are removed from the page as well.
  EXPECT_EQ(py.Output, "[['/Link'], []]\n") << py.Output;
}

// Lines, ink, polylines, text markup, shapes, free text and notes written without an
// appearance (as many producers do) are drawn by the annotation writer before they are burnt
// in: pdftoppm finds ink inside every annotation's rectangle of the flattened page.
TEST(CommentsTest, FlattenDrawsAnnotationsWithoutAppearance) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "qpdf");
  auto doc = Pages(1);
  struct TBare {
    const char* Entries;
    TpdfRect Rect;
  } bare[] = {
      {"/Subtype /Line /L [20 270 120 270] /C [1 0 0] /BS << /W 2 >>", TpdfRect::Create(15, 262, 125, 278)},
      {"/Subtype /Ink /InkList [[150 250 200 280 250 250]] /C [0 0 1]", TpdfRect::Create(145, 245, 255, 285)},
      {"/Subtype /PolyLine /Vertices [20 200 60 230 100 200] /C [0 0.5 0]", TpdfRect::Create(15, 195, 105, 235)},
      {"/Subtype /Highlight /QuadPoints [150 230 250 230 150 210 250 210] /C [1 1 0]",
       TpdfRect::Create(150, 210, 250, 230)},
      {"/Subtype /StrikeOut /QuadPoints [20 170 120 170 20 150 120 150] /C [1 0 0]",
       TpdfRect::Create(20, 150, 120, 170)},
      {"/Subtype /Square /C [0 0 0]", TpdfRect::Create(150, 140, 250, 180)},
      {"/Subtype /FreeText /Contents (Hallo Welt) /DA (0 0 1 rg /Helv 12 Tf)", TpdfRect::Create(20, 60, 140, 100)},
      {"/Subtype /Text /Contents (Notiz)", TpdfRect::Create(200, 60, 220, 80)},
  };
  TpdfArray* annots = doc->GetPage(0)->Annotations(true);
  for (const TBare& b : bare) {
    // Wrapping the entries in a one-object PDF lets the real parser build the dictionary from
    // plain PDF syntax, just as it would arrive from a foreign file.
    auto parsed = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({"<< /Type /Annot " + std::string(b.Entries) + " >>"})));
    // The parsed document is gone at the end of each round, so the dictionary has to be a copy.
    // Clone hands out the base type; release passes ownership to d, and the cast holds because
    // object 1 is written as a dictionary.
    auto d = std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(parsed->GetObject(1)->Clone().release()));
    d->Put("Rect", b.Rect.ToArray());
    annots->Add(std::make_unique<TpdfRef>(doc->AddObject(std::move(d)), 0));
  }
  TpdfAnnotator an(doc.get(), nullptr);
  an.AddLink(0, TpdfRect::Create(0, 0, 10, 10), "https://example.org");
  an.Finish();

  // One for each entry of bare; the link is not counted.
  EXPECT_EQ(PdfFlattenAnnotations(doc.get()), 8);
  TTempDir dir;
  doc->SaveToFile(dir.File("flat.pdf"));
  ExpectQpdfClean(dir.File("flat.pdf"));
  const TPpm img = RenderPpm(dir.File("flat.pdf"), 0, 72, dir.File("f"), {"-hide-annotations"});
  ASSERT_TRUE(img.Ok());
  // The pixel index below multiplies rows by a fixed 300, so another width would read the wrong
  // pixels.
  ASSERT_EQ(img.Width, 300);
  for (const TBare& b : bare) {
    int32_t inked = 0;
    // PDF counts y upwards from the bottom, the picture counts rows from the top. For the line
    // annotation, top 278 and bottom 262 become rows 22 up to but not including 38.
    for (int y = 300 - static_cast<int>(b.Rect.Top); y < 300 - static_cast<int>(b.Rect.Bottom); ++y)
      for (int x = static_cast<int>(b.Rect.Left); x < static_cast<int>(b.Rect.Right); ++x) {
        const uint8_t* px = &img.Rgb[(static_cast<size_t>(y) * 300 + static_cast<size_t>(x)) * 3];
        // One dark channel is enough, so that the yellow highlight counts: its red and green stay
        // bright and only blue drops. Very pale pixels are ignored.
        if (px[0] < 200 || px[1] < 200 || px[2] < 200) ++inked;
      }
    EXPECT_GT(inked, 0) << b.Entries;
  }
  // The link stays an annotation.
  EXPECT_EQ(doc->ResolveArray(doc->GetPage(0)->Dict()->Get("Annots"))->Count(), 1);
}

// Checks the heading of a single comment first, then the text and fonts of the generated summary
// document.
TEST(CommentsTest, SummaryListsThreads) {
  auto doc = Pages(3);
  TpdfAnnotator an(doc.get(), nullptr);
  an.SetAuthor("Lektorat");
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the "fe" of "fen" would become part of \xBC. The same split is needed in the list of
  // wanted texts.
  const int32_t note = an.AddNote(0, {30, 150}, "Bitte pr\xC3\xBC" "fen", TpdfColor::Yellow());
  Dict(doc.get(), note)->Put("M", TpdfString::FromAscii("D:20240301123000Z"));
  an.AddReply(0, note, "Erledigt");
  an.SetReviewState(0, note, rsAccepted);
  an.AddShape(2, TpdfRect::Create(10, 10, 50, 50), false, TpdfColor::Red(), 1);
  an.Finish();
  const TpdfAnnotation a = PdfReadAnnotations(doc.get(), 0).at(0);
  // The heading shows local time, so the expected text applies the offset valid at that very
  // moment. With an offset of one hour, 12:30 UTC reads "01.03.2024 13:30". This keeps the test
  // independent of the machine's time zone.
  const int64_t unix = DateTimeToUnix(a.ModDate);
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(UnixToDateTime(unix + LocalOffsetAt(unix)), y, mo, d, h, mi, s, ms);
  char when[40];
  std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d", d, mo, y, h, mi);
  EXPECT_EQ(PdfCommentHeading(a), std::string("Notiz \xE2\x80\x93 Lektorat \xE2\x80\x93 ") + when);
  // Without author and date the heading is the kind label alone, with no dangling dashes.
  TpdfAnnotation bare;
  bare.Kind = akText;
  EXPECT_EQ(PdfCommentHeading(bare), "Notiz");

  auto summary = PdfCommentSummary(doc.get(), "Bericht.pdf");
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "pdffonts");
  TTempDir dir;
  summary->SaveToFile(dir.File("s.pdf"));
  ExpectQpdfClean(dir.File("s.pdf"));
  const std::string text = RunProgram({"pdftotext", dir.File("s.pdf"), "-"}).Output;
  for (const std::string& want :
       {std::string("Kommentare: Bericht.pdf"), std::string("Seite 1"), std::string("Seite 3"),
        PdfCommentHeading(a) + " [Accepted]", std::string("Bitte pr\xC3\xBC" "fen"),
        std::string("Antwort: Notiz \xE2\x80\x93 Lektorat"), std::string("Erledigt"), std::string("Rechteck")})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The second page has no comments and must get no heading of its own.
  EXPECT_EQ(text.find("Seite 2"), std::string::npos);
  const std::string fonts = RunProgram({"pdffonts", dir.File("s.pdf")}).Output;
  EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
  // The trailing blank tells the regular face from LiberationSans-Bold, which the plain name would
  // also match.
  EXPECT_NE(fonts.find("LiberationSans "), std::string::npos) << fonts;
  // pdffonts prints yes or no for embedded, subset and Unicode map, so a single "no" in the table
  // means that a font lacks one of them.
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;

  // The source document is destroyed at the end of this statement, before the summary is saved.
  // The summary must therefore hold no pointers into it. The empty title also drops the colon
  // after "Kommentare".
  auto empty = PdfCommentSummary(Pages(1).get(), "");
  empty->SaveToFile(dir.File("e.pdf"));
  const std::string etext = RunProgram({"pdftotext", dir.File("e.pdf"), "-"}).Output;
  EXPECT_NE(etext.find("Kommentare\n"), std::string::npos) << etext;
  EXPECT_NE(etext.find("Das Dokument enth\xC3\xA4lt keine Kommentare."), std::string::npos) << etext;
}

// Covers the kinds whose shape lies in point lists or end points and not in the rectangle alone.
TEST(CommentsTest, GeometryElementsRoundTrip) {
  auto doc = Pages(1);
  TpdfAnnotator an(doc.get(), nullptr);
  // The second stroke has a single point and must survive as a gesture of its own. Whole numbers
  // are exported without decimals, 3.5 as it stands.
  an.AddInk(0, {{{1, 2}, {3.5, 4}}, {{5, 6}}}, TpdfColor::Red(), 2);
  an.AddLine(0, {10, 20}, {30.25, 40}, TpdfColor::Blue(), 1.5, false);
  // An open polygon is written as a polyline, which is what the export text and the kind after
  // import both confirm.
  an.AddPolygon(0, {{1, 1}, {50, 1}, {25, 40}}, false, TpdfColor::Black(), 1.5, false);
  an.Finish();
  const std::string x = Xfdf(doc.get());
  for (const char* want : {"<inklist><gesture>1,2;3.5,4</gesture><gesture>5,6</gesture></inklist></ink>",
                           " start=\"10,20\" end=\"30.25,40\">", "<vertices>1,1;50,1;25,40</vertices></polyline>"})
    EXPECT_NE(x.find(want), std::string::npos) << want << "\n" << x;
  auto copy = Pages(1);
  EXPECT_EQ(PdfImportXfdf(copy.get(), ToBytes(x)), 3);
  const std::vector<TpdfAnnotation> a = PdfReadAnnotations(copy.get(), 0);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].InkList.size(), 2u);
  EXPECT_EQ(a[1].LineEnd.X, 30.25);
  EXPECT_EQ(a[2].Kind, akPolyLine);
  EXPECT_EQ(a[2].Vertices.size(), 3u);
  // Exporting the imported copy again must give the same vertices, so repeated exchange does not
  // shift them.
  EXPECT_EQ(Xfdf(copy.get()).find("<vertices>1,1;50,1;25,40</vertices>") != std::string::npos, true);
}


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(CommentsTest, ReferencesDecodeAsBefore) {
  // A reference runs from the ampersand to the next semicolon, whatever lies between: "&x &amp;"
  // is one unknown name and vanishes, and "a & b; c" loses " & b;" down to two blanks. Names are
  // case sensitive. Surrogate halves are not joined but replaced one by one. Decoded text is not
  // read again, so "&#38;lt;" stops at "&lt;". Overlong digit strings give a space even when, as
  // with 00000000065, the value itself would be valid.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#999999999999;", " "},
      {"&#00000000065;", " "},
      {"AT&T", "AT&T"},
      {"&unknown;", ""},
      {"&nbsp;", ""},
      {"&AMP;", ""},
      {"&euro;", ""},
      {"&#xG;", " "},
      {"&x &amp;", ""},
      {"&#38;lt;", "&lt;"},
      {"a & b; c", "a  c"},
      {"&#+65;", " "},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PdfXfdfDecodeEntities(in), want) << in;
}

}  // namespace zefPdf_Comments_test
