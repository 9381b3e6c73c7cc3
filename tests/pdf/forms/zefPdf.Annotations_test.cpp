/*
 * Tests annotations from end to end: reading them from a page, creating them with TpdfAnnotator,
 * editing them, and drawing those that carry no appearance. Files written by pikepdf are read
 * here, and files written here are judged by qpdf, poppler, mupdf and pikepdf, so that a mistake
 * shared by reader and writer would still show. Tests of single entries go through TFixture, which
 * keeps a document and its annotator together and addresses annotations by object number. Where a
 * file is needed, Finish runs before the document is first saved.
 */
#include "pdf/forms/zefPdf.Annotations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

using namespace zef::test;

namespace {

// At 72 dpi these 300 by 300 pages render one pixel per point, which the pixel checks count on
// when they turn y around with 300 - y.
std::unique_ptr<TpdfDocument> Pages(int32_t ACount) {
  auto doc = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
  return doc;
}

// The whole message has to match, so changing its wording breaks these tests. Another type of
// exception is not caught here and ends the test.
void ExpectError(const std::function<void()>& ACall, const std::string& AMessage) {
  try {
    ACall();
    ADD_FAILURE() << "no error, expected " << AMessage;
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), AMessage);
  }
}

// Gives the decoded drawing operators of the normal appearance. Without AP, or without a stream
// under N, the result is empty.
std::string Content(TpdfDocument* ADoc, TpdfDict* AAnnot) {
  TpdfDict* ap = ADoc->DictDict(AAnnot, "AP");
  TpdfStream* s = ap ? ADoc->ResolveStream(ap->Get("N")) : nullptr;
  if (!s) return {};
  return ToString(ADoc->DecodeStream(s).Data);
}

// "type|contents|author" per annotation of page 0, as mutool sees them.
std::vector<std::string> MutoolAnnots(const std::string& APdf, const TTempDir& ADir) {
  // The @ marks the script's own lines, so that warnings mupdf prints in between are left out
  // below. Asking for the author can raise an error for some types, hence the try around it.
  WriteText(ADir.File("a.js"),
            "var doc = new Document(scriptArgs[0]);\n"
            "var as = doc.loadPage(0).getAnnotations();\n"
            "for (var i = 0; i < as.length; i++) {\n"
            "  var au = ''; try { au = as[i].getAuthor(); } catch (e) {}\n"
            "  print('@' + as[i].getType() + '|' + as[i].getContents() + '|' + au);\n"
            "}\n");
  TRunResult r = RunProgram({"mutool", "run", ADir.File("a.js"), APdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> lines;
  std::istringstream in(r.Output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("@")) lines.push_back(line.substr(1));
  return lines;
}

// Positions in this list matter to the reading test. Of the 16 entries, the number 42 and the name
// Foo stand at index 13 and 14 and yield no record, so the Caret behind them becomes record 13.
// The other entries mix proper values with odd ones: crossed corners, strings among colour
// numbers, point lists of odd length.
constexpr const char* kReadFixture = R"PY(
import pikepdf, sys
from pikepdf import Name, Array, Dictionary, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 300))
pdf.add_blank_page(page_size=(300, 300))
page = pdf.pages[0]
def A(**kw):
    d = Dictionary(Type=Name.Annot, **kw)
    return d
annots = Array()
note = pdf.make_indirect(A(Subtype=Name.Text, Rect=[10, 20, 30, 40], Contents=String("Notiz \u00e4"), T=String("Anna"), Subj=String("S"), M=String("D:20240102030405+01'00'"), C=[1, 0, String("x")], CA=0.5, F=4.6, NM=String("n1")))
annots.append(note)
annots.append(A(Subtype=Name.FreeText, Rect=[50, 60, 10, 5], Contents=String("direct"), F=2.5, C=[0.5]))
annots.append(pdf.make_indirect(A(Subtype=Name.Highlight, Rect=[0, 0, 100, 100], QuadPoints=[10, 30, 40, 30, 10, 20, 40, 20, 90, 80, 70, 60, 90, 60, 70, 80, 1, 2, 3, 4], C=[])))
annots.append(pdf.make_indirect(A(Subtype=Name.Ink, Rect=[0, 0, 9, 9], InkList=[[1, 2, 3, 4, 5], [], 7, [6, 7]])))
annots.append(pdf.make_indirect(A(Subtype=Name.Polygon, Rect=[0, 0, 9, 9], Vertices=[1, 2, 3, 4, 5])))
annots.append(pdf.make_indirect(A(Subtype=Name.Line, Rect=[0, 0, 9, 9], L=[1, 2, 3, 4])))
annots.append(pdf.make_indirect(A(Subtype=Name.Text, Rect=[0, 0, 9, 9], IRT=note, State=String("Accepted"), StateModel=String("Review"), RT=Name.Group)))
annots.append(pdf.make_indirect(A(Subtype=Name.Text, Rect=[0, 0, 9, 9], IRT=Dictionary(Type=Name.Annot), State=Name.Accepted)))
annots.append(pdf.make_indirect(A(Subtype=Name.Link, Rect=[0, 0, 9, 9], Dest=[pdf.pages[1].obj, Name.XYZ, 0, 100, 0], A=Dictionary(S=Name.URI, URI=String("http://x")))))
annots.append(pdf.make_indirect(A(Subtype=Name.Link, Rect=[0, 0, 9, 9], A=Dictionary(S=Name.URI, URI=String("http://example.org/a")))))
annots.append(pdf.make_indirect(A(Subtype=Name.Link, Rect=[0, 0, 9, 9], A=Dictionary(S=Name.Launch, F=String("x")))))
annots.append(pdf.make_indirect(A(Subtype=Name("/text"), Rect=[0, 0, 9, 9])))
annots.append(pdf.make_indirect(A(Subtype=Name.Screen, Rect=[0, 0, 9, 9])))
annots.append(pikepdf.Object.parse(b"42"))
annots.append(Name.Foo)
annots.append(pdf.make_indirect(A(Subtype=Name.Caret, Rect=[0, 0, 9, 9], IT=Name.Replace, AP=Dictionary(N=pdf.make_stream(b"")))))
page.Annots = annots
pdf.save(sys.argv[1])
)PY";

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading

TEST(AnnotationsTest, KindAndStateNames) {
  EXPECT_EQ(PdfAnnotKindFromSubtype("Squiggly"), akSquiggly);
  EXPECT_EQ(PdfAnnotKindFromSubtype("Caret"), akCaret);
  // Subtypes are matched with their exact case, while review states below are not. Neither accepts
  // a mere beginning: Accept is not Accepted.
  EXPECT_EQ(PdfAnnotKindFromSubtype("text"), akOther);
  EXPECT_EQ(PdfAnnotKindFromSubtype(""), akOther);
  // Relies on the kinds being numbered without gaps from akText up to akOther, which has to stay
  // last. A new kind without a subtype name of its own would fail here.
  for (int k = akText; k < akOther; ++k)
    EXPECT_EQ(PdfAnnotKindFromSubtype(PdfAnnotSubtypeName(TpdfAnnotKind(k))), k);
  EXPECT_EQ(PdfReviewStateFromName("COMPLETED"), rsCompleted);
  EXPECT_EQ(PdfReviewStateFromName("accepted"), rsAccepted);
  EXPECT_EQ(PdfReviewStateFromName("Accept"), rsNone);
  EXPECT_EQ(PdfReviewStateName(rsCancelled), "Cancelled");
}

TEST(AnnotationsTest, ReadsWhatPikepdfWrote) {
  ZEF_REQUIRE_TOOLS("mutool");
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  TTempDir dir;
  const std::string pdf = dir.File("fx.pdf");
  TRunResult made = Python(kReadFixture, pdf);
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  auto doc = TpdfDocument::LoadFromFile(pdf);
  const std::vector<TpdfAnnotation> as = PdfReadAnnotations(doc.get(), 0);
  ASSERT_EQ(as.size(), 14u);  // the number and the name in Annots give no record

  const TpdfAnnotation& note = as[0];
  EXPECT_EQ(note.Kind, akText);
  EXPECT_GT(note.Num, 0);
  EXPECT_EQ(note.Contents, "Notiz \xC3\xA4");
  EXPECT_EQ(note.Author, "Anna");
  EXPECT_EQ(note.Subject, "S");
  // The time was written as 03:04:05 with an offset of one hour, so it comes out as 02:04:05 in
  // UTC.
  EXPECT_EQ(PdfDateString(note.ModDate), "D:20240102020405Z");
  // The string in third place counts as 0 and does not void the colour.
  EXPECT_EQ(note.Color, (std::vector<double>{1, 0, 0}));
  EXPECT_DOUBLE_EQ(note.Opacity, 0.5);
  // 4.6 is rounded to 5. The next record has 2.5 and gives 2, so halves go to the even number.
  EXPECT_EQ(note.Flags, 5);
  EXPECT_EQ(note.Name, "n1");
  // The file has no RT here, so R is the default.
  EXPECT_EQ(note.ReplyType, "R");

  const TpdfAnnotation& direct = as[1];
  // An annotation written straight into Annots has no object number, which is reported as -1.
  // Operations of the annotator that take a number can't address it.
  EXPECT_EQ(direct.Num, -1);
  EXPECT_EQ(direct.Kind, akFreeText);
  EXPECT_EQ(direct.Contents, "direct");
  EXPECT_EQ(direct.Rect.Left, 10);
  EXPECT_EQ(direct.Rect.Top, 60);
  EXPECT_EQ(direct.Flags, 2);
  EXPECT_EQ(direct.Color, (std::vector<double>{0.5}));

  // Corners in any order give the same rectangle; a short rest is ignored.
  const TpdfAnnotation& hl = as[2];
  // 20 numbers hold two groups of eight and a rest of four. The second group names its corners in
  // an unusual order and still gives 70, 60, 90, 80.
  ASSERT_EQ(hl.Quads.size(), 2u);
  EXPECT_EQ(hl.Quads[0].Left, 10);
  EXPECT_EQ(hl.Quads[0].Top, 30);
  EXPECT_EQ(hl.Quads[1].Left, 70);
  EXPECT_EQ(hl.Quads[1].Bottom, 60);
  EXPECT_EQ(hl.Quads[1].Right, 90);
  EXPECT_EQ(hl.Quads[1].Top, 80);
  EXPECT_TRUE(hl.Color.empty());

  const TpdfAnnotation& ink = as[3];
  // The 7 between the strokes is no array and is dropped, so [6 7] moves up to index 2, while the
  // empty stroke stays. The fifth number of the first stroke has no partner and gives no point.
  ASSERT_EQ(ink.InkList.size(), 3u);
  EXPECT_EQ(ink.InkList[0].size(), 2u);
  EXPECT_TRUE(ink.InkList[1].empty());
  EXPECT_EQ(ink.InkList[2][0].Y, 7);
  ASSERT_EQ(as[4].Vertices.size(), 2u);
  EXPECT_EQ(as[4].Vertices[1].X, 3);
  EXPECT_EQ(as[5].LineEnd.X, 3);
  EXPECT_EQ(as[5].LineEnd.Y, 4);

  EXPECT_EQ(as[6].InReplyTo, note.Num);
  EXPECT_EQ(as[6].State, "Accepted");
  EXPECT_EQ(as[6].StateModel, "Review");
  EXPECT_EQ(as[6].ReplyType, "Group");
  // The parent is a direct dictionary without a number, so there is nothing to point to. The state
  // is a name where a string is expected and is not taken over.
  EXPECT_EQ(as[7].InReplyTo, -1);
  EXPECT_EQ(as[7].State, "");

  // The link has both Dest and a URI action; the destination wins and the URI stays empty.
  EXPECT_EQ(as[8].Destination.PageIndex, 1);
  EXPECT_EQ(as[8].Uri, "");
  EXPECT_EQ(as[9].Uri, "http://example.org/a");
  EXPECT_EQ(as[9].Destination.PageIndex, -1);
  EXPECT_EQ(as[10].Uri, "");
  EXPECT_EQ(as[11].Kind, akOther);
  EXPECT_EQ(as[11].Subtype, "text");
  EXPECT_EQ(as[12].Subtype, "Screen");
  EXPECT_EQ(as[13].Kind, akCaret);
  EXPECT_EQ(as[13].Intent, "Replace");
  // An appearance stream counts even when it has no content.
  EXPECT_TRUE(as[13].HasAppearance);
  EXPECT_FALSE(as[12].HasAppearance);
  EXPECT_TRUE(PdfReadAnnotations(doc.get(), 1).empty());

  // mutool agrees on type, contents and author of the note.
  std::vector<std::string> mu = MutoolAnnots(pdf, dir);
  std::vector<std::string> ours;
  // mupdf does not list links among a page's annotations, so they are left out here too, along
  // with kinds that are unknown to this reader. The matching entries are removed from mupdf's list
  // below before both are compared, order included.
  for (const TpdfAnnotation& a : as)
    if (a.Kind != akLink && a.Kind != akOther) ours.push_back(a.Subtype + "|" + a.Contents + "|" + a.Author);
  mu.erase(std::remove_if(mu.begin(), mu.end(), [](const std::string& l) { return l.starts_with("UNKNOWN") || l.starts_with("Screen"); }), mu.end());
  EXPECT_EQ(ours, mu);
}

TEST(AnnotationsTest, ReadingErrorsAndHostileEntries) {
  auto doc = Pages(1);
  ExpectError([&] { PdfReadAnnotations(doc.get(), 1); }, "Seite 2 gibt es nicht (1 Seiten).");
  // A reply whose IRT points at itself reads without following the loop.
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Subtype", "Text");
  const int32_t num = doc->AddObject(std::move(d));
  // The reference can be entered only now, as the number is not known until the object has been
  // added.
  PdfCast<TpdfDict>(doc->GetObject(num))->PutRef("IRT", num, 0);
  doc->GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  const auto as = PdfReadAnnotations(doc.get(), 0);
  ASSERT_EQ(as.size(), 1u);
  EXPECT_EQ(as[0].InReplyTo, num);
  TpdfAnnotator an(doc.get(), nullptr);
  const int32_t reply = an.AddReply(0, num, "x");
  EXPECT_EQ(PdfReadAnnotations(doc.get(), 0)[1].InReplyTo, num);
  // Deleting the parent takes away just that one annotation; the reply stays on the page as its
  // single entry.
  an.Delete(0, num);
  EXPECT_EQ(PdfReadAnnotations(doc.get(), 0).size(), 1u);
  EXPECT_EQ(PdfReadAnnotations(doc.get(), 0)[0].Num, reply);
}

// ---------------------------------------------------------------------------------------
// Writer: every operation judged by qpdf, poppler, mupdf and pikepdf

namespace {

// One operation with what mupdf has to report for it. Make gets the page index as its second
// argument and returns the new object number.
struct TOp {
  const char* Subtype;
  std::string Contents;
  std::function<int32_t(TpdfAnnotator&, int32_t)> Make;
};

// The lambdas run after this function has returned, so they capture colours and rectangles by
// value; references would dangle.
std::vector<TOp> WriterOps() {
  const TpdfColor red = TpdfColor::Red(), blue = TpdfColor::Blue();
  const std::vector<TpdfRect> lines{TpdfRect::Create(40, 200, 200, 214), TpdfRect::Create(40, 180, 160, 194)};
  // The measured texts follow from the geometry. The distance is 100 points long at 0.5 cm each,
  // hence 50.00 cm. The triangle covers 100 * 100 / 2 = 5000 square points, and with 0.04 * 0.04
  // cm² each that makes 8.00 cm².
  return {
      {"Text", "Notiz", [=](TpdfAnnotator& A, int32_t P) { return A.AddNote(P, {100, 200}, "Notiz", TpdfColor::Yellow()); }},
      {"FreeText", "Freitext \xC3\x84rger",
       [=](TpdfAnnotator& A, int32_t P) {
         return A.AddFreeText(P, TpdfRect::Create(50, 50, 250, 120), "Freitext \xC3\x84rger", 12, red, true);
       }},
      {"Highlight", "hl", [=](TpdfAnnotator& A, int32_t P) { return A.AddMarkup(P, akHighlight, lines, TpdfColor::Yellow(), "hl"); }},
      {"Underline", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddMarkup(P, akUnderline, lines, blue, ""); }},
      {"StrikeOut", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddMarkup(P, akStrikeOut, lines, red, ""); }},
      {"Squiggly", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddMarkup(P, akSquiggly, lines, red, ""); }},
      {"Ink", "",
       [=](TpdfAnnotator& A, int32_t P) {
         return A.AddInk(P, {{{20, 20}, {80, 90}, {140, 30}}, {{200, 200}}}, blue, 3);
       }},
      {"Square", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddShape(P, TpdfRect::Create(30, 40, 130, 90), false, red, 2, true, TpdfColor::Yellow()); }},
      {"Circle", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddShape(P, TpdfRect::Create(150, 150, 250, 220), true, blue, 3); }},
      {"Line", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddLine(P, {30, 30}, {200, 150}, red, 2, true); }},
      {"Stamp", "ENTWURF", [=](TpdfAnnotator& A, int32_t P) { return A.AddStamp(P, TpdfRect::Create(40, 200, 260, 260), "ENTWURF", red); }},
      {"Polygon", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddPolygon(P, {{50, 50}, {150, 50}, {150, 150}, {50, 150}}, true, red, 1, true); }},
      {"PolyLine", "", [=](TpdfAnnotator& A, int32_t P) { return A.AddPolygon(P, {{50, 50}, {150, 80}, {100, 200}}, false, blue, 2, false); }},
      {"FreeText", "Hinweis",
       [=](TpdfAnnotator& A, int32_t P) { return A.AddCallout(P, TpdfRect::Create(120, 150, 260, 200), {40, 60}, "Hinweis", 10, red); }},
      {"Caret", "neu", [=](TpdfAnnotator& A, int32_t P) { return A.AddCaret(P, {150, 150}, 20, "neu", blue); }},
      {"Line", "50.00 cm", [=](TpdfAnnotator& A, int32_t P) { return A.AddDistance(P, {50, 100}, {150, 100}, 0.5, "cm", red); }},
      {"Polygon", "8.00 cm\xC2\xB2",
       [=](TpdfAnnotator& A, int32_t P) { return A.AddAreaMeasure(P, {{50, 50}, {150, 50}, {150, 150}}, true, 0.04, "cm", red); }},
  };
}

}  // namespace

TEST(AnnotationsTest, WriterOperationsPassTheOracles) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm", "mutool", "pdffonts");
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  // Measurement labels use the locale's decimal separator, so it is fixed to the point that the
  // expected texts contain.
  setenv("LC_ALL", "C", 1);
  const std::vector<TOp> ops = WriterOps();
  auto doc = Pages(static_cast<int32_t>(ops.size()) + 1);
  TpdfAnnotator an(doc.get(), nullptr);
  an.SetAuthor("Tester \xC3\xBC");
  std::vector<int32_t> nums;
  // Operation i goes to page i, so that each page shows a single annotation and rendering
  // differences can be pinned to it. The extra last page takes the link.
  for (size_t i = 0; i < ops.size(); ++i) nums.push_back(ops[i].Make(an, static_cast<int32_t>(i)));
  const int32_t link = an.AddLink(static_cast<int32_t>(ops.size()), TpdfRect::Create(10, 10, 60, 30),
                                  "https://example.org/gr\xC3\xBC\xC3\x9F" "e");
  an.Finish();
  TTempDir dir;
  const std::string pdf = dir.File("w.pdf");
  doc->SaveToFile(pdf);
  ExpectQpdfClean(pdf);

  for (size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + ops[i].Subtype);
    const TpdfRect r = PdfReadAnnotations(doc.get(), static_cast<int32_t>(i))[0].Rect;
    TPpm on = RenderPpm(pdf, static_cast<int>(i), 72, dir.File("on"));
    // The second rendering hides annotations, so what differs between both is exactly what the
    // annotation paints. That area has to lie within its Rect, give or take one pixel for
    // smoothing, and more than 20 pixels make sure that something was painted at all.
    TPpm off = RenderPpm(pdf, static_cast<int>(i), 72, dir.File("off"), {"-hide-annotations"});
    ASSERT_TRUE(on.Ok() && off.Ok());
    const TDiffBox box = DiffBox(on, off);
    EXPECT_GT(box.Count, 20);
    EXPECT_GE(box.Left, std::floor(r.Left) - 1);
    EXPECT_LE(box.Right, std::ceil(r.Right) + 1);
    EXPECT_GE(box.Top, 300 - std::ceil(r.Top) - 1);
    EXPECT_LE(box.Bottom, 300 - std::floor(r.Bottom) + 1);
  }

  // mupdf: type, contents and author of every page's annotation.
  WriteText(dir.File("m.js"),
            "var doc = new Document(scriptArgs[0]);\n"
            "for (var p = 0; p < doc.countPages(); p++) {\n"
            "  var as = doc.loadPage(p).getAnnotations();\n"
            "  for (var i = 0; i < as.length; i++)\n"
            "    print('@' + as[i].getType() + '|' + as[i].getContents() + '|' + as[i].getAuthor());\n"
            "}\n");
  TRunResult mu = RunProgram({"mutool", "run", dir.File("m.js"), pdf});
  ASSERT_EQ(mu.ExitCode, 0) << mu.Output;
  std::string expected;
  // One line per operation in page order. The link's page adds none, since mupdf keeps links apart
  // from annotations.
  for (const TOp& op : ops) expected += std::string("@") + op.Subtype + "|" + op.Contents + "|Tester \xC3\xBC\n";
  std::string got;
  std::istringstream in(mu.Output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("@")) got += line + "\n";
  EXPECT_EQ(got, expected);

  // pikepdf: NM, AP BBox against Rect, the common entries, the link's URI.
  TRunResult py = Python(
      "import pikepdf, sys, re\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "names = set()\n"
      "for p, page in enumerate(pdf.pages):\n"
      "  for a in page.Annots:\n"
      "    nm = str(a.NM); assert re.fullmatch('[0-9a-f]{32}', nm), nm; names.add(nm)\n"
      "    assert str(a.M) == str(a.CreationDate) and re.fullmatch(r'D:\\d{14}Z', str(a.M))\n"
      "    assert int(a.F) == 4 and a.P.objgen == page.objgen\n"
      "    if a.Subtype == '/Link':\n"
      "      print('link', str(a.A.URI), list(a.C), list(a.Border), '/AP' in a)\n"
      "      continue\n"
      "    bbox = [float(v) for v in a.AP.N.BBox]; rect = [float(v) for v in a.Rect]\n"
      "    assert bbox == rect, (p, bbox, rect)\n"
      "    if '/Measure' in a:\n"
      "      m = a.Measure; print('measure', str(a.IT), str(m.R), float(m.X[0].C), str(m.A[0].U))\n"
      "    if '/BE' in a:\n"
      "      print('cloud', a.AP.N.read_bytes().count(b' c\\n'))\n"
      "print(len(names))\n",
      pdf);
  // The asserts inside the script end it with an error, so the exit code carries their verdict: NM
  // is made of 32 hex digits, creation and modification date agree, P points to the page, and BBox
  // equals Rect.
  EXPECT_EQ(py.ExitCode, 0) << py.Output;
  // Characters outside ASCII are percent-encoded from their UTF-8 bytes, ü as C3 BC and ß as C3
  // 9F. The link has no border width and no appearance.
  EXPECT_NE(py.Output.find("link https://example.org/gr%C3%BC%C3%9Fe [Decimal('0.15'), Decimal('0.35'), Decimal('0.85')] [0, 0, 0] False"),
            std::string::npos)
      << py.Output;
  // The script collects the names in a set, so a total of one per operation plus the link proves
  // that none occurs twice.
  EXPECT_NE(py.Output.find(std::to_string(ops.size() + 1) + "\n"), std::string::npos) << py.Output;
  EXPECT_GT(link, 0);
  // A 100 x 100 cloud has ten arcs per edge; the measures carry their scale.
  EXPECT_NE(py.Output.find("cloud 40\n"), std::string::npos) << py.Output;
  EXPECT_NE(py.Output.find("measure /LineDimension 1 pt = 0.5 cm 0.5 cm\xC2\xB2\n"), std::string::npos) << py.Output;
  EXPECT_NE(py.Output.find("measure /PolygonDimension 1 pt = 0.04 cm 0.04 cm\xC2\xB2\n"), std::string::npos)
      << py.Output;

  // Text appearances carry an embedded subset of the Helvetica stand-in.
  TRunResult fonts = RunProgram({"pdffonts", "-f", "2", "-l", "2", pdf});
  // Page 2 holds the FreeText. The plus sign belongs to the tag in front of a subset font's name,
  // and the two yes stand in the columns for embedded and subset.
  EXPECT_NE(fonts.Output.find("+LiberationSans"), std::string::npos) << fonts.Output;
  EXPECT_NE(fonts.Output.find("yes yes"), std::string::npos) << fonts.Output;
}

// ---------------------------------------------------------------------------------------
// Writer: entries and geometry

namespace {

// Doc has to be declared before An: members are set up in this order, and the annotator takes its
// pointer from Doc. They are torn down in reverse, so the document outlives the annotator.
struct TFixture {
  std::unique_ptr<TpdfDocument> Doc = Pages(2);
  TpdfAnnotator An{Doc.get(), nullptr};
  TpdfDict* Dict(int32_t ANum) { return Doc->ResolveDict(Doc->GetObject(ANum)); }
  std::string Ap(int32_t ANum) { return Content(Doc.get(), Dict(ANum)); }
  // A missing key gives an empty string, so comparing with expected syntax fails cleanly instead
  // of following a null pointer.
  std::string Pdf(int32_t ANum, const char* AKey) {
    TpdfObject* o = Dict(ANum)->Get(AKey);
    return o ? o->ToPdfString() : "";
  }
  // Reads page 0 afresh with every call, so the record is a snapshot and has to be fetched again
  // after an edit. Annotations on page 1, or an unknown number, give an empty record.
  TpdfAnnotation Read(int32_t ANum) {
    for (const TpdfAnnotation& a : PdfReadAnnotations(Doc.get(), 0))
      if (a.Num == ANum) return a;
    return {};
  }
};

// After edits the file must still be sound for qpdf.
void ExpectSavedClean(TFixture& F) {
  // Without qpdf this check is passed over silently; the rest of the calling test still counts.
  if (!HaveOracle("qpdf")) return;
  TTempDir dir;
  F.An.Finish();
  F.Doc->SaveToFile(dir.File("e.pdf"));
  ExpectQpdfClean(dir.File("e.pdf"));
}

int32_t Count(const std::string& AText, const std::string& AWord) {
  int32_t n = 0;
  // The search moves on by one character after a hit, so overlapping matches would be counted as
  // well.
  for (size_t p = AText.find(AWord); p != std::string::npos; p = AText.find(AWord, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(AnnotationsTest, NoteFreeTextAndCommonEntries) {
  TFixture f;
  const int32_t note = f.An.AddNote(0, {100, 700}, "", TpdfColor::Yellow());
  // The given point is the top-left corner of the 20 by 20 icon: 700 is the top and 680 the
  // bottom.
  EXPECT_EQ(f.Pdf(note, "Rect"), "[100 680 120 700]");
  EXPECT_NE(f.Ap(note).find("102 686 m"), std::string::npos);
  // Empty contents and an unset author leave their keys out altogether rather than storing empty
  // strings.
  EXPECT_FALSE(f.Dict(note)->Has("Contents"));
  EXPECT_FALSE(f.Dict(note)->Has("T"));
  const int32_t note2 = f.An.AddNote(0, {0, 0}, "x", TpdfColor::Yellow());
  EXPECT_NE(f.Dict(note)->TextValue("NM", ""), f.Dict(note2)->TextValue("NM", ""));
  // Entry order of a new annotation.
  TpdfDict* d = f.Dict(note2);
  std::string keys;
  for (int32_t i = 0; i < d->Count(); ++i) keys += d->Keys(i) + " ";
  // No author is set, so there is no T in the list. The order is checked because it ends up in the
  // file as it stands here.
  EXPECT_EQ(keys, "Type Subtype Rect Contents M CreationDate NM F C P Name Open AP ");

  const int32_t ft = f.An.AddFreeText(0, TpdfRect::Create(10, 10, 110, 40), "abc", 12, {1, 0, 0}, false);
  EXPECT_EQ(f.Dict(ft)->TextValue("DA", ""), "1 0 0 rg /Helv 12 Tf");
  EXPECT_FALSE(f.Dict(ft)->Has("C"));
  // Without a border the width is stored as an explicit 0, since viewers draw a border of width 1
  // if none is given. The appearance then has no rectangle to stroke.
  EXPECT_EQ(f.Pdf(ft, "BS"), "<</W 0>>");
  EXPECT_EQ(f.Ap(ft).find(" re"), std::string::npos);
}

TEST(AnnotationsTest, MarkupGeometry) {
  TFixture f;
  ExpectError([&] { f.An.AddMarkup(0, akInk, {TpdfRect::Create(0, 0, 1, 1)}, {}, ""); },
              "Markierung: Art muss Hervorheben, Unterstreichen, Durchstreichen oder Wellenlinie sein.");
  // Page 9 does not exist either, but the complaint is about the missing areas: arguments are
  // checked before the page is looked up.
  ExpectError([&] { f.An.AddMarkup(9, akHighlight, {}, {}, ""); }, "Markierung ohne Bereich.");
  const int32_t hl = f.An.AddMarkup(
      0, akHighlight, {TpdfRect::Create(10, 20, 50, 30), TpdfRect::Create(10, 5, 40, 15)}, TpdfColor::Yellow(), "");
  // Each rectangle gives its corners as top left, top right, bottom left, bottom right. Rect is
  // the union of both, 10 5 50 30, widened by 1 on every side.
  EXPECT_EQ(f.Pdf(hl, "QuadPoints"), "[10 30 50 30 10 20 50 20 10 15 40 15 10 5 40 5]");
  EXPECT_EQ(f.Pdf(hl, "Rect"), "[9 4 51 31]");
  EXPECT_NE(f.Ap(hl).find("/GSm gs"), std::string::npos);

  const int32_t u14 = f.An.AddMarkup(0, akUnderline, {TpdfRect::Create(0, 100, 50, 114)}, {}, "");
  EXPECT_NE(f.Ap(u14).find("1 w"), std::string::npos);
  // The line lies 1.12 above the bottom edge, which is 0.08 of the height 14.
  EXPECT_NE(f.Ap(u14).find("0 101.12 m"), std::string::npos);
  const int32_t u5 = f.An.AddMarkup(0, akUnderline, {TpdfRect::Create(0, 100, 50, 105)}, {}, "");
  // A height of 5 still gives 0.5; shrunk in proportion from the 1 at height 14 it would be about
  // 0.36.
  EXPECT_NE(f.Ap(u5).find("0.5 w"), std::string::npos);

  // Width 10, height 12: step 2, amplitude 1, five segments ending at the right edge.
  const std::string sq = f.Ap(f.An.AddMarkup(0, akSquiggly, {TpdfRect::Create(0, 0, 10, 12)}, {}, ""));
  EXPECT_NE(sq.find("0 1 m\n2 0 l\n4 1 l\n6 0 l\n8 1 l\n10 0 l\nS"), std::string::npos) << sq;
}

TEST(AnnotationsTest, InkShapeLineStamp) {
  TFixture f;
  // Strokes without a single point are refused, but an empty stroke next to a real one is kept in
  // InkList as it is.
  ExpectError([&] { f.An.AddInk(0, {{}, {}}, {}, 1); }, "Freihand ohne Punkte.");
  const int32_t ink = f.An.AddInk(0, {{{10, 10}}, {}}, {}, 2);
  EXPECT_EQ(f.Pdf(ink, "InkList"), "[[10 10] []]");
  EXPECT_EQ(f.Pdf(ink, "Rect"), "[7 7 13 13]");
  // A single point would paint nothing as a path, so it is drawn as a line of length 0.01. The box
  // around it reaches 3 to each side, which is the width 2 plus 1.
  EXPECT_NE(f.Ap(ink).find("10 10 m\n10.01 10 l"), std::string::npos) << f.Ap(ink);

  const int32_t plain = f.An.AddShape(0, TpdfRect::Create(0, 0, 50, 50), false, {}, 2);
  EXPECT_FALSE(f.Dict(plain)->Has("IC"));
  // The outline is moved inwards by half the line width, so that a stroke of 2 stays within the 50
  // by 50 box.
  EXPECT_NE(f.Ap(plain).find("1 1 48 48 re\nS"), std::string::npos) << f.Ap(plain);
  const int32_t filled = f.An.AddShape(0, TpdfRect::Create(0, 0, 50, 50), true, {}, 2, true, {0, 1, 0});
  EXPECT_EQ(f.Pdf(filled, "IC"), "[0 1 0]");
  // B fills and strokes in one go, where the plain shape above ends with S and is stroked only.
  EXPECT_NE(f.Ap(filled).find("\nB"), std::string::npos);

  // Pairs of line width and arrow head length: the head grows from 6 to 12 between width 1 and 3.
  // Rect has to leave room for head and width on every side, even though the line itself has no
  // height.
  for (auto [width, head] : {std::pair{1.0, 6.0}, std::pair{3.0, 12.0}}) {
    const int32_t line = f.An.AddLine(0, {0, 0}, {100, 0}, {}, width, true);
    EXPECT_EQ(f.Dict(line)->Get("Rect")->ToPdfString(),
              TpdfRect::Create(0, 0, 100, 0).Inflate(head + width).ToArray()->ToPdfString());
    EXPECT_EQ(f.Pdf(line, "LE"), "[/None /OpenArrow]");
    // The first barb starts head away from the tip, π/7 off the line.
    const std::string x = PdfFormatReal(100 - head * std::cos(-M_PI / 7));
    EXPECT_NE(f.Ap(line).find(x + " "), std::string::npos) << f.Ap(line);
  }

  const int32_t stamp = f.An.AddStamp(0, TpdfRect::Create(0, 0, 60, 40), "SEHR LANGER STEMPELTEXT", {});
  const std::string ap = f.Ap(stamp);
  const size_t tf = ap.find(" Tf");
  ASSERT_NE(tf, std::string::npos);
  // Cuts the number in front of the first Tf out of the appearance: the search goes back from
  // there to the blank before the size.
  const double size = std::stod(ap.substr(ap.rfind(' ', tf - 1) + 1));
  EXPECT_LT(size, 20);
  TpdfWriterFonts fonts;
  // Measured in the same font, the text at that size is 48 wide in a stamp of 60, so the size was
  // reduced until the long text fitted.
  EXPECT_NEAR(fonts.System("Helvetica", false, false)->TextWidth("SEHR LANGER STEMPELTEXT", size), 48, 0.05);
}

TEST(AnnotationsTest, CloudsCalloutsCaretsAndReplaceText) {
  TFixture f;
  ExpectError([&] { f.An.AddPolygon(9, {{0, 0}}, true, {}, 1, false); }, "Polygon: mindestens zwei Punkte.");
  auto square = [](double s) { return std::vector<TpdfPoint>{{0, 0}, {s, 0}, {s, s}, {0, s}}; };
  // Arcs per edge are the side divided by 10 and rounded, with halves going to the even number: 20
  // gives 2, 25 gives 2.5 and thus 2, 35 gives 3.5 and thus 4. Four edges make 8, 8 and 16.
  for (auto [side, arcs] : {std::pair{20.0, 8}, std::pair{25.0, 8}, std::pair{35.0, 16}}) {
    const int32_t n = f.An.AddPolygon(0, square(side), true, {}, 1, true);
    EXPECT_EQ(Count(f.Ap(n), " c\n"), arcs) << side;
    EXPECT_EQ(f.Pdf(n, "BE"), "<</S /C/I 1>>");
  }
  // Side 20: bulge 10 / 2 * 1.33 = 6.65 below the bottom edge, either orientation.
  EXPECT_NE(f.Ap(f.An.AddPolygon(0, square(20), true, {}, 1, true)).find("0 -6.65 10 -6.65 10 0 c"), std::string::npos);
  // Reversed, the bottom edge runs from 20 to 0, so its first arc goes from 20 to 10. It still has
  // to bulge to -6.65, outside the square; a bulge that depended on the direction of travel would
  // turn inwards here.
  std::vector<TpdfPoint> cw = square(20);
  std::reverse(cw.begin(), cw.end());
  cw.insert(cw.begin() + 1, cw[0]);  // a zero-length edge adds no arc
  const std::string cwAp = f.Ap(f.An.AddPolygon(0, cw, true, {}, 1, true));
  EXPECT_EQ(Count(cwAp, " c\n"), 8);
  EXPECT_NE(cwAp.find("20 -6.65 10 -6.65 10 0 c"), std::string::npos) << cwAp;
  // The cloud is asked for but applies to closed shapes only, so an open line ignores it and has
  // neither BE nor arcs.
  const int32_t pl = f.An.AddPolygon(0, square(20), false, {}, 2, true);
  EXPECT_FALSE(f.Dict(pl)->Has("BE"));
  EXPECT_EQ(f.Pdf(pl, "Rect"), "[-10 -10 30 30]");
  EXPECT_EQ(Count(f.Ap(pl), " c\n"), 0);

  const int32_t left = f.An.AddCallout(0, TpdfRect::Create(100, 100, 200, 150), {20, 30}, "t", 10, {});
  // The leader ends in the middle of the box edge that faces the tip: the left edge at (100, 125)
  // here, the top edge at (150, 150) in the next case.
  EXPECT_EQ(f.Pdf(left, "CL"), "[20 30 100 125]");
  // The insets are left, top, right, bottom, from Rect to the text box. Rect starts 4 before the
  // tip at 16 and 26, so the box lies 100 - 16 = 84 from the left and 100 - 26 = 74 from the
  // bottom, with 4 on the other sides.
  EXPECT_EQ(f.Pdf(left, "RD"), "[84 4 4 74]");
  EXPECT_EQ(f.Dict(left)->TextValue("DA", ""), "0 g /Helv 10 Tf");
  const int32_t above = f.An.AddCallout(0, TpdfRect::Create(100, 100, 200, 150), {150, 190}, "t", 10, {});
  EXPECT_EQ(f.Pdf(above, "CL"), "[150 190 150 150]");

  EXPECT_EQ(f.Pdf(f.An.AddCaret(0, {10, 10}, 4, "", {}), "Rect"), "[8 9 12 12]");
  // At size 20 the caret is 10 wide and reaches from 5 below the point to 10 above it. At size 4
  // the height follows in proportion, 1 below and 2 above, but the width stays at 4 instead of
  // falling to 2.
  EXPECT_EQ(f.Pdf(f.An.AddCaret(0, {10, 10}, 20, "", {}), "Rect"), "[5 5 15 20]");

  ExpectError([&] { f.An.AddReplaceText(9, {}, "x", {}); }, "Text ersetzen: keine Zeilen.");
  const int32_t caret =
      f.An.AddReplaceText(0, {TpdfRect::Create(10, 50, 90, 60), TpdfRect::Create(10, 38, 70, 48)}, "neu", {});
  // The strike-out is picked up two object numbers after the caret, so this line depends on the
  // order in which AddReplaceText creates its objects.
  const TpdfAnnotation c = f.Read(caret), s = f.Read(caret + 2);
  EXPECT_EQ(c.Kind, akCaret);
  EXPECT_EQ(c.Intent, "Replace");
  // The caret is centred on the end of the last line: 70 is its right edge, and a line height of
  // 10 gives a width of 5, hence 70 - 2.5.
  EXPECT_EQ(c.Rect.Left, 67.5);
  EXPECT_EQ(s.Kind, akStrikeOut);
  // The strike-out hangs on the caret as a group, which lets a viewer treat both as one
  // replacement. The number returned is that of the caret.
  EXPECT_EQ(s.InReplyTo, caret);
  EXPECT_EQ(s.ReplyType, "Group");
  EXPECT_EQ(s.Intent, "StrikeOutTextEdit");
}

TEST(AnnotationsTest, Measurements) {
  setenv("LC_ALL", "C", 1);
  TFixture f;
  const int32_t d = f.An.AddDistance(0, {0, 0}, {100, 0}, 0.5, "cm", {});
  // 100 points at 0.5 cm each.
  EXPECT_EQ(f.Dict(d)->TextValue("Contents", ""), "50.00 cm");
  // Only the X entry carries the scale; D and A work on values already converted and have a factor
  // of 1. The area unit is written in hex because the ² is one non-ASCII byte out of three.
  EXPECT_EQ(f.Pdf(d, "Measure"),
            "<</Type /Measure/Subtype /RL/R (1 pt = 0.5 cm)/X [<</Type /NumberFormat/U (cm)/C 0.5/D 100/F /D>>]"
            "/D [<</Type /NumberFormat/U (cm)/C 1/D 100/F /D>>]/A [<</Type /NumberFormat/U <636DB2>/C 1/D 100/F /D>>]>>");
  EXPECT_EQ(f.Pdf(d, "Rect"), "[-18 -18 118 18]");
  EXPECT_EQ(f.Read(d).Intent, "LineDimension");
  EXPECT_EQ(f.Pdf(d, "LE"), "[/Butt /Butt]");

  const int32_t area = f.An.AddAreaMeasure(0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 2, "m", {});
  // The factor enters an area squared: one square point at 2 m per point is 4 m².
  EXPECT_EQ(f.Read(area).Contents, "4.00 m\xC2\xB2");
  EXPECT_EQ(f.Read(area).Intent, "PolygonDimension");
  const int32_t len = f.An.AddAreaMeasure(0, {{0, 0}, {0, 10}, {5, 10}}, false, 1, "mm", {});
  // An open path adds up its edges, 10 + 5 = 15, without a closing one, and becomes a PolyLine.
  EXPECT_EQ(f.Read(len).Contents, "15.00 mm");
  EXPECT_EQ(f.Read(len).Kind, akPolyLine);
  ExpectError([&] { f.An.AddAreaMeasure(0, {{0, 0}}, true, 1, "m", {}); }, "Polygon: mindestens zwei Punkte.");
}

// Labels follow the user's decimal separator; numbers inside the PDF keep the point.
TEST(AnnotationsTest, MeasureTextsUseTheLocaleSeparator) {
  TTempDir dir;
  const std::string missing = MakeDecimalCommaLocale(dir.Path());
  ZEF_REQUIRE(missing.empty(), missing);
  // The C library looks for the generated locale in LOCPATH, so this has to be set along with
  // LC_ALL before any label is made.
  setenv("LOCPATH", dir.Path().c_str(), 1);
  setenv("LC_ALL", "de_XX", 1);
  TFixture f;
  const int32_t d = f.An.AddDistance(0, {0, 0}, {100, 0}, 0.5, "cm", {});
  const std::string contents = f.Dict(d)->TextValue("Contents", "");
  const std::string r = f.Doc->DictDict(f.Dict(d), "Measure")->TextValue("R", "");
  // Environment variables hold for the whole process. They are put back before the checks, after
  // both texts have been fetched, so that later tests see the plain C locale.
  setenv("LC_ALL", "C", 1);
  unsetenv("LOCPATH");
  EXPECT_EQ(contents, "50,00 cm");
  EXPECT_EQ(r, "1 pt = 0,5 cm");
  // A comma inside the number itself would be a syntax error in the PDF, so the factor keeps its
  // point.
  EXPECT_NE(f.Pdf(d, "Measure").find("/C 0.5/"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Hostile input: bounded, refused before anything changes

TEST(AnnotationsTest, HostileGeometryIsBoundedOrRefused) {
  TFixture f;
  const double nan = std::nan("");
  const int32_t before = f.Doc->MaxObjectNumber();
  const std::string msg = "Anmerkung: Koordinaten müssen endliche Zahlen sein.";
  ExpectError([&] { f.An.AddMarkup(0, akSquiggly, {TpdfRect{0, 0, INFINITY, 10}}, {}, ""); }, msg);
  ExpectError([&] { f.An.AddPolygon(0, {{0, 0}, {nan, 5}}, true, {}, 1, true); }, msg);
  ExpectError([&] { f.An.AddNote(0, {nan, 0}, "", {}); }, msg);
  // The refusals must come before anything is created: no object number has been used, and the
  // page has not even been given an Annots array. Passing false asks for the array without
  // creating it.
  EXPECT_EQ(f.Doc->MaxObjectNumber(), before);
  EXPECT_EQ(f.Doc->GetPage(0)->Annotations(false), nullptr);

  // Far out, the step no longer moves x; the wave count still ends.
  EXPECT_FALSE(f.Ap(f.An.AddMarkup(0, akSquiggly, {TpdfRect::Create(1e17, 0, 1e17 + 10, 12)}, {}, "")).empty());
  // With the step of 2 for height 12, this width would need 5e11 segments. The limit caps the
  // count per line, and for the cloud below per edge, hence three times the limit for a triangle.
  const std::string wide = f.Ap(f.An.AddMarkup(0, akSquiggly, {TpdfRect::Create(0, 0, 1e12, 12)}, {}, ""));
  EXPECT_LE(Count(wide, " l\n"), kPdfMaxAnnotWaves);
  const std::string cloud = f.Ap(f.An.AddPolygon(0, {{0, 0}, {1e12, 0}, {0, 1e12}}, true, {}, 1, true));
  EXPECT_LE(Count(cloud, " c\n"), 3 * kPdfMaxAnnotWaves);

  // A million points in one stroke have to be stored without loss. They go to page 1, away from
  // the shapes above.
  std::vector<TpdfPoint> many(1000000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = {double(i % 500), double(i % 300)};
  const int32_t ink = f.An.AddInk(1, {many}, {}, 1);
  EXPECT_EQ(PdfReadAnnotations(f.Doc.get(), 1)[0].InkList[0].size(), many.size());
  EXPECT_GT(ink, 0);
}

// ---------------------------------------------------------------------------------------
// Editing

TEST(AnnotationsTest, RepliesStatesAndDelete) {
  TFixture f;
  ExpectError([&] { f.An.AddReply(0, 999, "x"); }, "Anmerkung nicht gefunden.");
  const int32_t sq = f.An.AddShape(0, TpdfRect::Create(100, 100, 200, 150), false, {}, 1);
  const int32_t reply = f.An.AddReply(0, sq, "Antwort");
  const TpdfAnnotation r = f.Read(reply);
  // The reply gets a 20 by 20 place in the top-left corner of its parent, whose top is 150. It has
  // no appearance of its own.
  EXPECT_EQ(f.Pdf(reply, "Rect"), "[100 130 120 150]");
  EXPECT_EQ(r.Flags, 60);
  EXPECT_EQ(r.InReplyTo, sq);
  EXPECT_EQ(f.Pdf(reply, "RT"), "/R");
  EXPECT_FALSE(r.HasAppearance);
  // A review state is an annotation of its own, and its number is returned. Its text names the
  // state and, once an author is set, the author after a dash.
  EXPECT_EQ(f.Read(f.An.SetReviewState(0, sq, rsAccepted)).Contents, "Accepted");
  f.An.SetAuthor("Bea");
  const TpdfAnnotation st = f.Read(f.An.SetReviewState(0, sq, rsRejected));
  EXPECT_EQ(st.Contents, "Rejected \xE2\x80\x93 Bea");
  EXPECT_EQ(st.State, "Rejected");
  EXPECT_EQ(st.StateModel, "Review");

  // A note with its Popup: both leave Annots and both numbers are freed.
  const int32_t note = f.An.AddNote(0, {10, 290}, "n", {});
  auto popup = std::make_unique<TpdfDict>();
  popup->PutName("Subtype", "Popup");
  // Note and Popup point at each other, Parent in one direction and Popup in the other, and both
  // are listed on the page. Deleting the note has to clear up all of this, or references to freed
  // objects would remain.
  popup->PutRef("Parent", note, 0);
  const int32_t pop = f.Doc->AddObject(std::move(popup));
  f.Dict(note)->PutRef("Popup", pop, 0);
  f.Doc->GetPage(0)->Annotations(false)->Add(std::make_unique<TpdfRef>(pop, 0));
  const size_t count = PdfReadAnnotations(f.Doc.get(), 0).size();
  // Deleting an unknown number is no error and changes nothing.
  f.An.Delete(0, 12345);
  EXPECT_EQ(PdfReadAnnotations(f.Doc.get(), 0).size(), count);
  f.An.Delete(0, note);
  EXPECT_EQ(PdfReadAnnotations(f.Doc.get(), 0).size(), count - 2);
  EXPECT_EQ(f.Doc->GetObject(note), nullptr);
  EXPECT_EQ(f.Doc->GetObject(pop), nullptr);
  // Replies of the deleted annotation stay.
  f.An.Delete(0, sq);
  EXPECT_NE(f.Doc->GetObject(reply), nullptr);
  ExpectSavedClean(f);
}

TEST(AnnotationsTest, DeleteLeavesAForeignPopupAlone) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TFixture f;
  const int32_t catalog = PdfCast<TpdfRef>(f.Doc->Trailer()->Get("Root"))->Num();
  const int32_t other = f.An.AddNote(0, {50, 50}, "other", {});
  const int32_t a = f.An.AddNote(0, {10, 10}, "a", {});
  const int32_t b = f.An.AddNote(0, {20, 20}, "b", {});
  // The Popup entry leads to the catalog, so following it blindly would free the root of the
  // document. The target has to be a Popup that belongs to the deleted annotation before it may go
  // too.
  f.Dict(a)->PutRef("Popup", catalog, 0);
  f.Dict(b)->PutRef("Popup", other, 0);  // an annotation, but no Popup of b
  f.An.Delete(0, a);
  f.An.Delete(0, b);
  EXPECT_NE(f.Doc->GetObject(catalog), nullptr);
  EXPECT_NE(f.Doc->GetObject(other), nullptr);
  // Left over is the note called other, which the second deletion must not have taken along.
  ASSERT_EQ(PdfReadAnnotations(f.Doc.get(), 0).size(), 1u);
  TTempDir dir;
  f.An.Finish();
  f.Doc->SaveToFile(dir.File("p.pdf"));
  ExpectQpdfClean(dir.File("p.pdf"));
}

TEST(AnnotationsTest, SetContentsKeepsIdentity) {
  TFixture f;
  const int32_t ink = f.An.AddInk(0, {{{10, 10}, {20, 20}}}, {}, 1);
  const std::string inkAp = f.Pdf(ink, "AP");
  f.An.SetContents(0, ink, "Tinte");
  EXPECT_EQ(f.Read(ink).Contents, "Tinte");
  // The text of an ink annotation is not painted, so its appearance stays the same object.
  // FreeText and stamps show their contents and have to be drawn anew.
  EXPECT_EQ(f.Pdf(ink, "AP"), inkAp);

  const int32_t parent = f.An.AddNote(0, {0, 300}, "p", {});
  f.An.SetAuthor("Ada");
  const int32_t ft = f.An.AddFreeText(0, TpdfRect::Create(10, 10, 150, 60), "alt", 14, TpdfColor::Red(), true);
  // IRT and Popup are entered by hand, pointing at a plain note, just to see whether they survive
  // the change of text.
  f.Dict(ft)->PutRef("IRT", parent, 0);
  f.Dict(ft)->PutRef("Popup", parent, 0);
  const std::string nm = f.Dict(ft)->TextValue("NM", ""), created = f.Pdf(ft, "CreationDate");
  const std::string oldAp = f.Pdf(ft, "AP");
  const int32_t objects = f.Doc->MaxObjectNumber();
  // A different author is active during the edit. The annotation must still belong to Ada
  // afterwards, since changing its text does not make it a new one.
  f.An.SetAuthor("Bob");
  f.An.SetContents(0, ft, "neu");
  const TpdfAnnotation a = f.Read(ft);
  EXPECT_EQ(a.Contents, "neu");
  EXPECT_EQ(a.Name, nm);
  EXPECT_EQ(a.Author, "Ada");
  EXPECT_EQ(a.InReplyTo, parent);
  EXPECT_EQ(f.Pdf(ft, "CreationDate"), created);
  EXPECT_TRUE(f.Dict(ft)->Has("Popup"));
  // Size 14 and the red are kept although SetContents was given neither, so they have to come from
  // the annotation itself.
  EXPECT_EQ(f.Dict(ft)->TextValue("DA", ""), "0.86 0.15 0.15 rg /Helv 14 Tf");
  EXPECT_NE(f.Pdf(ft, "AP"), oldAp);
  // The temporary annotation is gone again: the page lists what it listed before.
  EXPECT_EQ(PdfReadAnnotations(f.Doc.get(), 0).size(), 3u);
  EXPECT_EQ(f.Doc->GetObject(objects + 2), nullptr);

  const int32_t stamp = f.An.AddStamp(0, TpdfRect::Create(10, 100, 150, 140), "ALT", TpdfColor::Blue());
  f.An.SetContents(0, stamp, "NEU");
  EXPECT_EQ(f.Read(stamp).Contents, "NEU");
  EXPECT_EQ(f.Read(stamp).Kind, akStamp);

  // A callout keeps its leader line, intent and insets.
  const int32_t co = f.An.AddCallout(0, TpdfRect::Create(100, 100, 200, 150), {20, 30}, "alt", 10, TpdfColor::Red());
  // The old syntax is kept as text for comparison, because the dictionary is changed in place by
  // the call below.
  const std::string cl = f.Pdf(co, "CL"), rd = f.Pdf(co, "RD"), rect = f.Pdf(co, "Rect");
  f.An.SetContents(0, co, "neuer Text");
  EXPECT_EQ(f.Read(co).Intent, "FreeTextCallout");
  EXPECT_EQ(f.Pdf(co, "CL"), cl);
  EXPECT_EQ(f.Pdf(co, "RD"), rd);
  EXPECT_EQ(f.Pdf(co, "Rect"), rect);
  EXPECT_NE(f.Ap(co).find("20 30 m"), std::string::npos) << f.Ap(co);
  ExpectSavedClean(f);
}

TEST(AnnotationsTest, MoveShiftsGeometryAndRendering) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TFixture f;
  const int32_t hl = f.An.AddMarkup(0, akHighlight, {TpdfRect::Create(1, 1, 19, 19)}, {}, "");
  f.An.Move(0, hl, 10, -5);
  // Markup of 1 to 19 has a Rect of 0 to 20, as it is widened by 1. Moving adds 10 to every x and
  // -5 to every y, in the quads as well: 1 becomes 11, 19 becomes 14 in y.
  EXPECT_EQ(f.Pdf(hl, "Rect"), "[10 -5 30 15]");
  EXPECT_EQ(f.Pdf(hl, "QuadPoints"), "[11 14 29 14 11 -4 29 -4]");
  const int32_t half = f.An.AddShape(0, TpdfRect::Create(0.5, 0, 20, 20), false, {}, 1);
  f.An.Move(0, half, 0.5, 0);
  // 0.5 + 0.5 is written as 1, without a fraction left behind.
  EXPECT_EQ(f.Pdf(half, "Rect"), "[1 0 20.5 20]");
  f.An.Move(0, 4242, 1, 1);  // unknown: nothing
  ExpectError([&] { f.An.Move(0, half, std::nan(""), 0); }, "Anmerkung: Koordinaten müssen endliche Zahlen sein.");
  // The refused move must not have changed half of the entries: Rect is still what the valid move
  // left.
  EXPECT_EQ(f.Pdf(half, "Rect"), "[1 0 20.5 20]");

  TTempDir dir;
  const int32_t sq = f.An.AddShape(1, TpdfRect::Create(100, 100, 160, 140), false, {0, 0, 0}, 4);
  f.An.Finish();
  f.Doc->SaveToFile(dir.File("a.pdf"));
  f.An.Move(1, sq, 10, -5);
  f.Doc->SaveToFile(dir.File("b.pdf"));
  // Each box is the difference between the page with and without annotations. At one pixel per
  // point, the shift has to appear in whole pixels and with the same number of them, so the
  // drawing itself is unchanged.
  const TDiffBox before = DiffBox(RenderPpm(dir.File("a.pdf"), 1, 72, dir.File("a")),
                                  RenderPpm(dir.File("a.pdf"), 1, 72, dir.File("a0"), {"-hide-annotations"}));
  const TDiffBox after = DiffBox(RenderPpm(dir.File("b.pdf"), 1, 72, dir.File("b")),
                                 RenderPpm(dir.File("b.pdf"), 1, 72, dir.File("b0"), {"-hide-annotations"}));
  ASSERT_GT(before.Count, 0);
  EXPECT_EQ(after.Left - before.Left, 10);
  EXPECT_EQ(after.Top - before.Top, 5);  // y grows downwards in pixels
  EXPECT_EQ(after.Count, before.Count);
}

TEST(AnnotationsTest, ResizeRebuildsOrStretches) {
  TFixture f;
  const int32_t sq = f.An.AddShape(0, TpdfRect::Create(0, 0, 100, 100), false, {}, 2);
  f.An.SetContents(0, sq, "Kasten");
  const std::string nm = f.Dict(sq)->TextValue("NM", "");
  f.An.Resize(0, sq, TpdfRect::Create(0, 0, 200, 50));
  EXPECT_EQ(f.Pdf(sq, "Rect"), "[0 0 200 50]");
  EXPECT_EQ(f.Read(sq).Name, nm);
  EXPECT_EQ(f.Read(sq).Contents, "Kasten");
  // A BBox equal to the new Rect shows that the square was drawn again for its new size and not
  // just stretched, which would have distorted the line width.
  EXPECT_EQ(f.Doc->ResolveStream(f.Doc->DictDict(f.Dict(sq), "AP")->Get("N"))->Dict()->Get("BBox")->ToPdfString(),
            "[0 0 200 50]");
  EXPECT_EQ(PdfReadAnnotations(f.Doc.get(), 0).size(), 1u);

  // Ink: the distances from the old bottom-left corner double with the rectangle.
  const int32_t ink = f.An.AddInk(0, {{{10, 10}, {20, 30}}}, {}, 1);
  const TpdfRect r = f.Read(ink).Rect;
  // Doubles width and height with the bottom-left corner held fixed. If that corner is at x = 8, a
  // point at 20 goes to 8 + 2 * 12 = 32.
  f.An.Resize(0, ink, TpdfRect::Create(r.Left, r.Bottom, r.Left + 2 * r.Width(), r.Bottom + 2 * r.Height()));
  const auto stroke = f.Read(ink).InkList[0];
  EXPECT_DOUBLE_EQ(stroke[1].X - r.Left, 2 * (20 - r.Left));
  EXPECT_DOUBLE_EQ(stroke[1].Y - r.Bottom, 2 * (30 - r.Bottom));

  // A distance measure only gets Rect and L (and M).
  const int32_t d = f.An.AddDistance(0, {0, 0}, {100, 0}, 1, "pt", {});
  std::vector<std::string> before;
  for (int32_t i = 0; i < f.Dict(d)->Count(); ++i) before.push_back(f.Dict(d)->Keys(i) + "=" + f.Dict(d)->Values(i)->ToPdfString());
  f.An.Resize(0, d, TpdfRect::Create(-18, -18, 254, 18));
  // Rect was -18 to 118, so 136 wide, and is now 272 wide. The ends lie 18 and 118 from its left
  // side and move to -18 + 36 = 18 and -18 + 236 = 218; the height is unchanged, so y stays 0.
  EXPECT_EQ(f.Pdf(d, "L"), "[18 0 218 0]");
  // Entries are compared by position, so besides their values their order has to be the same as
  // before.
  for (int32_t i = 0; i < f.Dict(d)->Count(); ++i) {
    const std::string key = f.Dict(d)->Keys(i);
    if (key == "Rect" || key == "L" || key == "M") continue;
    EXPECT_EQ(key + "=" + f.Dict(d)->Values(i)->ToPdfString(), before[size_t(i)]);
  }

  // Zero width: nothing at all changes.
  const std::string m = f.Pdf(sq, "M");
  // The rectangle is filled in directly, not by Create, with equal left and right edges. Not even
  // the modification date may move.
  f.An.Resize(0, sq, TpdfRect{10, 10, 10, 50});
  EXPECT_EQ(f.Pdf(sq, "Rect"), "[0 0 200 50]");
  EXPECT_EQ(f.Pdf(sq, "M"), m);

  // Lines: a closed arrow is drawn again as an open one (LE itself is not taken over); butt
  // ends without an intent give none.
  const int32_t arrow = f.An.AddLine(0, {0, 0}, {50, 50}, {}, 1, false);
  auto le = std::make_unique<TpdfArray>();
  le->AddName("None");
  le->AddName("ClosedArrow");
  f.Dict(arrow)->Put("LE", std::move(le));
  f.An.Resize(0, arrow, TpdfRect::Create(0, 0, 100, 100));
  // Three lines are the shaft and the two barbs of the head. The butt-ended line below has just
  // its shaft.
  EXPECT_EQ(Count(f.Ap(arrow), " l\n"), 3) << f.Ap(arrow);
  const int32_t butt = f.An.AddLine(0, {0, 0}, {50, 50}, {}, 1, false);
  f.An.Resize(0, butt, TpdfRect::Create(0, 0, 100, 100));
  EXPECT_EQ(Count(f.Ap(butt), " l\n"), 1) << f.Ap(butt);
  ExpectSavedClean(f);
}

// Comments without an appearance stream are drawn for display with the appearance the annotator
// would build, as poppler and MuPDF draw them; hidden and NoView ones are not, nor shapes drawn
// by a border of width 0; the document keeps no trace of the drawing. A polygon with an interior
// colour is filled, a square with a border of width 0 is filled without a border, a field's
// widget shows the background and border of its MK entry, a highlight without colour is black,
// as both peers draw them.
TEST(AnnotationsTest, CommentsWithoutAppearanceAreDrawnForDisplayOnly) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  // Entries go into the annotation dictionary as they are, and Shown says whether anything may
  // appear on the page. The rectangles do not overlap, so each can be inspected on its own.
  struct {
    const char* Entries;
    bool Shown;
  } cases[] = {
      {"/Subtype /Line /Rect [10 340 110 390] /L [15 345 105 385] /C [1 0 0] /BS << /W 3 >>", true},
      {"/Subtype /PolyLine /Rect [130 340 230 390] /Vertices [135 345 180 385 225 345] /C [0 0 1] /BS << /W 2 >>", true},
      {"/Subtype /Polygon /Rect [250 340 350 390] /Vertices [255 345 300 385 345 345] /C [0 0.6 0] /BS << /W 2 >>", true},
      {"/Subtype /Ink /Rect [10 270 110 320] /InkList [[15 275 40 315 70 280 105 315]] /C [0.5 0 0.5] /BS << /W 3 >>", true},
      {"/Subtype /Highlight /Rect [130 270 230 290] /QuadPoints [130 290 230 290 130 270 230 270] /C [1 1 0]", true},
      {"/Subtype /Underline /Rect [250 270 350 290] /QuadPoints [250 290 350 290 250 270 350 270] /C [1 0 0]", true},
      {"/Subtype /StrikeOut /Rect [10 200 110 220] /QuadPoints [10 220 110 220 10 200 110 200] /C [0 0 1]", true},
      {"/Subtype /Squiggly /Rect [130 200 230 220] /QuadPoints [130 220 230 220 130 200 230 200] /C [0 0.5 0]", true},
      {"/Subtype /Square /Rect [250 180 350 240] /C [1 0 0] /BS << /W 3 >>", true},
      {"/Subtype /Circle /Rect [10 100 110 160] /C [0 0 1] /IC [0.8 0.8 1] /BS << /W 2 >>", true},
      {"/Subtype /Text /Rect [150 130 170 150] /C [1 0.8 0]", true},
      {"/Subtype /FreeText /Rect [200 100 350 160] /Contents (Hallo Welt) /DA (0 0 0 rg /Helv 14 Tf)", true},
      {"/Subtype /Square /Rect [10 20 110 80] /C [1 0 0] /BS << /W 3 >> /F 2", false},
      {"/Subtype /Circle /Rect [130 20 230 80] /C [1 0 0] /BS << /W 3 >> /F 32", false},
      {"/Subtype /Square /Rect [250 20 350 80] /C [1 0 0] /Border [0 0 0]", false},  // no border, no fill
      {"/Subtype /Polygon /Rect [10 410 110 470] /Vertices [15 415 60 465 105 415] /C [0 0 1] /IC [1 0.7 0] "
       "/BS << /W 2 >>", true},
      {"/Subtype /Square /Rect [130 410 230 470] /C [1 0 0] /IC [0.5 0.8 0.5] /BS << /W 0 >>", true},
      {"/Subtype /Widget /FT /Tx /T (a) /Rect [250 410 350 425] /MK << /BG [1 1 0.6] /BC [0 0 0.5] >> "
       "/BS << /W 2 >>", true},
      {"/Subtype /Highlight /Rect [250 430 350 450] /QuadPoints [250 450 350 450 250 430 350 430]", true},
  };
  std::string annots;
  // Objects 1 to 4 are fixed, with the page at index 2 left empty until the list of annotations is
  // known. Case i then becomes object 5 + i, which the checks below use to find it.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "", "<< /Length 0 >>\nstream\n\nendstream"};
  for (const auto& c : cases) {
    // The number has to be taken before the push, when the list's size plus one is the number of
    // the object about to be added.
    annots += std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back(std::string("<< /Type /Annot ") + c.Entries + " >>");
  }
  objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 480] /Contents 4 0 R /Annots [" + annots + "] >>";
  TTempDir dir;
  const std::string pdf = dir.File("comments.pdf");
  WriteText(pdf, MakePdf(objs));
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  // Taken before rendering: equal counts afterwards, and no AP in any annotation, show that the
  // appearances made for display were not left in the document.
  const int32_t objects = doc->ObjectCount();
  std::vector<std::string> warnings;
  ISkImage img = PdfRenderPageToImage(doc.get(), 0, &warnings, 1);
  ASSERT_TRUE(img);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(doc->ObjectCount(), objects);
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
    EXPECT_FALSE(doc->ResolveDict(doc->GetObject(5 + i))->Has("AP")) << cases[i].Entries;

  // Share of coloured pixels inside an annotation's rectangle (y grows downwards in pixels).
  auto ink = [](const TBytes& APixels, int AWidth, const TpdfRect& ARect) {
    // A pixel counts as inked if its weakest colour channel is below 200. Yellow, with full red
    // and green, counts through its blue, while the white page does not. Pixels have four bytes,
    // of which the first three are looked at.
    int n = 0, inked = 0;
    for (int y = static_cast<int>(480 - ARect.Top); y < static_cast<int>(480 - ARect.Bottom); ++y)
      for (int x = static_cast<int>(ARect.Left); x < static_cast<int>(ARect.Right); ++x, ++n) {
        const size_t at = (static_cast<size_t>(y) * AWidth + x) * 4;
        inked += std::min({APixels[at], APixels[at + 1], APixels[at + 2]}) < 200;
      }
    return n ? static_cast<double>(inked) / n : 0.0;
  };
  const TBytes ours = PdfSkImagePixels(img);
  for (const std::string judge : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(judge);
    const std::string ref = judge == "mutool" ? RenderWithMutool(pdf, 0, 72, dir.File("mu"))
                                              : RenderWithPdftoppm(pdf, 0, 72, dir.File("pop"));
    ASSERT_FALSE(ref.empty());
    const std::string png = ReadText(ref);
    ISkImage refImg = TSkImage::MakeFromEncoded(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    ASSERT_TRUE(refImg);
    const TBytes theirs = PdfSkImagePixels(refImg);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
      const TpdfRect r = TpdfRect::FromArray(doc->ResolveArray(doc->ResolveDict(doc->GetObject(5 + i))->Get("Rect")),
                                             TpdfRect());
      EXPECT_EQ(ink(ours, img->Width(), r) > 0.01, cases[i].Shown) << cases[i].Entries;
      // The peers have to agree with the table too, so a wrong expectation in Shown is noticed and
      // not just a wrong drawing.
      EXPECT_EQ(ink(theirs, refImg->Width(), r) > 0.01, cases[i].Shown) << cases[i].Entries;
    }
    // Beyond the yes or no for each rectangle, the whole page may differ from the peer in less
    // than 3 percent of its pixels.
    TImageDiff d = CompareWithPng(ours, img->Width(), img->Height(), ref, 32, true);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, 0.03);
  }
  // Shape by shape: the new cases, each on its own, judged by what both peers draw alike.
  for (size_t i = std::size(cases) - 4; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Entries);
    // Index 4 + i in the list is the text of case i. In the small file it becomes object 5, the
    // single entry in Annots.
    std::vector<std::string> one = {objs[0], objs[1],
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 480] /Contents 4 0 R /Annots [5 0 R] >>",
                                    objs[3], objs[4 + i]};
    const std::string single = dir.File("one.pdf");
    WriteText(single, MakePdf(one));
    auto d1 = TpdfDocument::LoadFromFile(single, "");
    ISkImage im1 = PdfRenderPageToImage(d1.get(), 0, nullptr, 1);
    ASSERT_TRUE(im1);
    const std::string pop = RenderWithPdftoppm(single, 0, 72, dir.File("pop1"));
    const std::string mu = RenderWithMutool(single, 0, 72, dir.File("mu1"));
    ASSERT_FALSE(pop.empty());
    ASSERT_FALSE(mu.empty());
    const double share = PeerContentShare(PdfSkImagePixels(im1), im1->Width(), im1->Height(), pop, mu);
    // A negative share would mean there is no valid result to judge.
    EXPECT_GE(share, 0);
    // The peers round a highlight's ends; ours are square.
    EXPECT_LT(share, i + 1 == std::size(cases) ? 0.1 : 0.03);
  }
}
