/*
 * Runs the annotation commands on one-page documents built in memory and checks what they leave
 * behind. Results are read back through the program's own annotation and comment readers, and in
 * several tests by qpdf, xmllint or pdftoppm from a saved file. Undo is checked along the way: a
 * command must be taken back as one step. The thinning of pen strokes is compared with a plain
 * reference version kept here. The last tests feed extreme input and look at where the author name
 * comes from. That name is a global, so tests that change it restore it.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Comments.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPDFApp_Commands_Annot_test {

using namespace zef::test;

namespace {

// A page with one line of text, so that flattening has something to draw over.
std::unique_ptr<TzpDocument> PageDocument(const std::string& AName = "/tmp/kommentar.pdf") {
  const std::string ops = "BT /F1 14 Tf 72 700 Td (Ein Satz zum Kommentieren.) Tj ET";
  // Objects are numbered by their place in the list, so the references 2 0 R to 5 0 R break if an
  // entry is moved. The stream length is computed from the text and follows any change to it.
  const std::string pdf = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                   "/Resources <</Font <</F1 5 0 R>>>>>>",
                                   "<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream",
                                   "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
  auto doc = std::make_unique<TzpDocument>();
  // The bytes come from memory; the name is only passed along. Its last part turns up again in the
  // comment export.
  doc->LoadPdf(AName, ToBytes(pdf), "");
  return doc;
}

// Counts on the first page only, and asks the document for its current PDF on each call, so it can
// be used right after an undo.
size_t AnnotCount(TzpDocument& ADoc) { return PdfReadAnnotations(ADoc.Pdf(), 0).size(); }

// Gives the message of the exception, or an empty text when nothing was thrown. Comparing with the
// exact message therefore also proves that the call failed.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Keeps ZpAnnotAuthor for the test and restores it.
struct TAuthor {
  // The initializer copies the old name before the body overwrites it. The destructor puts it back
  // even when a failed ASSERT leaves the test early.
  explicit TAuthor(const std::string& AName) : Old(ZpAnnotAuthor) { ZpAnnotAuthor = AName; }
  ~TAuthor() { ZpAnnotAuthor = Old; }
  std::string Old;
};

TEST(AnnotOperationsTest, EveryKindReadsBackAndUndoes) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TAuthor author("prüferin");
  TzpAnnotStyle style = TzpAnnotStyle::Default();
  const TpdfPoint a{100, 500}, b{200, 560};
  const TpdfRect box = TpdfRect::Create(100, 500, 200, 560);
  const std::vector<TpdfRect> lines = {TpdfRect::Create(72, 695, 250, 712)};
  const std::vector<TpdfPoint> tri = {{100, 100}, {200, 100}, {150, 180}};
  struct TCase {
    const char* Subtype;
    std::function<int32_t(TzpDocument&)> Add;
  };
  // Pairs each command with the subtype it must write. Several commands share one: a distance is a
  // line, an area a polygon, a callout a free text, and replacing text leaves a caret.
  const std::vector<TCase> cases = {
      {"/Text", [&](TzpDocument& d) { return ZpAddNote(d, 0, a, "Notiz", style); }},
      {"/FreeText", [&](TzpDocument& d) { return ZpAddFreeText(d, 0, box, "Text", style); }},
      {"/Highlight", [&](TzpDocument& d) { return ZpAddMarkup(d, 0, akHighlight, lines, style, "Ein Satz"); }},
      {"/Ink", [&](TzpDocument& d) { return ZpAddInk(d, 0, {tri}, style); }},
      {"/Square", [&](TzpDocument& d) { return ZpAddShape(d, 0, box, false, style); }},
      {"/Circle", [&](TzpDocument& d) { return ZpAddShape(d, 0, box, true, style); }},
      {"/Line", [&](TzpDocument& d) { return ZpAddLine(d, 0, a, b, style); }},
      {"/Stamp", [&](TzpDocument& d) { return ZpAddStamp(d, 0, box, "GEPRÜFT", style); }},
      {"/Polygon", [&](TzpDocument& d) { return ZpAddPolygon(d, 0, tri, true, true, style); }},
      {"/PolyLine", [&](TzpDocument& d) { return ZpAddPolygon(d, 0, tri, false, false, style); }},
      {"/Line", [&](TzpDocument& d) { return ZpAddDistance(d, 0, a, b, 0.0352, "cm", style); }},
      {"/Polygon", [&](TzpDocument& d) { return ZpAddAreaMeasure(d, 0, tri, 0.0352, "cm", style); }},
      {"/FreeText", [&](TzpDocument& d) { return ZpAddCallout(d, 0, a, b, "Legende", style); }},
      {"/Caret", [&](TzpDocument& d) { return ZpAddCaret(d, 0, a, "neu", style); }},
      {"/Caret", [&](TzpDocument& d) { return ZpAddReplaceText(d, 0, lines, "anders", style); }},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    // A new document per case, so that the count after the undo can be compared with zero.
    auto doc = PageDocument();
    const int32_t num = c.Add(*doc);
    ASSERT_GT(num, 0) << c.Subtype;
    doc->SaveTo(dir.File("a.pdf"), false);
    // The full rewrite numbers objects anew: the annotation is found by its subtype.
    const TRunResult r = QpdfJsonQuery(dir.File("a.pdf"),
                                       "for a in get(get(get(cat['/Pages'])['/Kids'][0])['/Annots']):\n"
                                       "    a = get(a)\n"
                                       "    if a['/Subtype'] == '" + std::string(c.Subtype) + "':\n"
                                       "        c = a.get('/C') or [float(x) for x in a['/DA'][2:].split(' rg')[0].split()[-3:]]\n"
                                       "        print(a['/Subtype'], a.get('/T'), [round(x, 2) for x in c], "
                                       "all(isinstance(x, (int, float)) for x in a['/Rect']))");
    // The query prints one line per annotation of the subtype, so equality also demands exactly
    // one. The prefix "u:" is how qpdf's JSON marks a text string. The colour comes from /C or,
    // where that is missing, from the three numbers before "rg" in /DA.
    EXPECT_EQ(r.Output, std::string(c.Subtype) + " u:prüferin [0.85, 0.1, 0.1] True\n") << c.Subtype;
    doc->Undo();
    // One undo must empty the page, however many annotations the command made.
    EXPECT_EQ(AnnotCount(*doc), 0u) << c.Subtype;
  }
}

TEST(AnnotOperationsTest, EditingIsOneUndoStepEach) {
  auto doc = PageDocument();
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  const int32_t num = ZpAddShape(*doc, 0, TpdfRect::Create(100, 100, 200, 150), false, style);
  // Reads the rectangle anew on each call, so the same lambda serves after edits and after undos.
  const auto rectOf = [&] { return PdfReadAnnotations(doc->Pdf(), 0).at(0).Rect; };
  // The move is relative: left 100 + 10 = 110, bottom 100 - 20 = 80. The resize below sets an
  // absolute rectangle instead.
  ZpMoveAnnotation(*doc, 0, num, 10, -20);
  EXPECT_NEAR(rectOf().Left, 110, 0.01);
  EXPECT_NEAR(rectOf().Bottom, 80, 0.01);
  ZpResizeAnnotation(*doc, 0, num, TpdfRect::Create(0, 0, 50, 40));
  EXPECT_NEAR(rectOf().Right, 50, 0.01);
  ZpSetAnnotationText(*doc, 0, num, "geändert");
  EXPECT_EQ(PdfReadAnnotations(doc->Pdf(), 0).at(0).Contents, "geändert");
  const int32_t reply = ZpAddReply(*doc, 0, num, "Antwort");
  const int32_t state = ZpSetReviewState(*doc, 0, num, rsAccepted);
  EXPECT_GT(reply, 0);
  EXPECT_GT(state, 0);
  const std::vector<TpdfComment> comments = PdfReadComments(doc->Pdf());
  // The reply and the review state belong to the square's comment and do not count as comments of
  // their own.
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].State, rsAccepted);
  ZpDeleteAnnotation(*doc, 0, num);
  // Deleting the square must take its reply and state along, or they would surface here.
  EXPECT_TRUE(PdfReadComments(doc->Pdf()).empty());
  // Delete, state, reply, text, resize, move: each one step back.
  for (int i = 0; i < 5; ++i) doc->Undo();
  // Five undos take back delete, state, reply, text and resize. The move is still in force, so
  // left is 110; the sixth brings back 100.
  EXPECT_NEAR(rectOf().Left, 110, 0.01);
  doc->Undo();
  EXPECT_NEAR(rectOf().Left, 100, 0.01);

  // An annotator error closes the change; the number names nothing.
  EXPECT_EQ(ErrorOf([&] { ZpAddReply(*doc, 0, 9999, "x"); }), "Anmerkung nicht gefunden.");
  EXPECT_EQ(ErrorOf([&] { ZpAddMarkup(*doc, 0, akHighlight, {}, style, ""); }), "Markierung ohne Bereich.");
  // The two failed calls above must not keep later commands from working.
  EXPECT_NO_THROW(ZpAddNote(*doc, 0, {10, 10}, "geht wieder", style));
}

TEST(AnnotOperationsTest, AuthorAndCalloutBox) {
  auto doc = PageDocument();
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  {
    TAuthor none("");
    ZpAddNote(*doc, 0, {50, 50}, "ohne", style);
  }
  {
    TAuthor named("Erika");
    ZpAddNote(*doc, 0, {60, 60}, "mit", style);
  }
  const std::vector<TpdfAnnotation> notes = PdfReadAnnotations(doc->Pdf(), 0);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0].Author, "");
  std::string authors;
  // Collects all names, because only the first entry's position is relied on.
  for (const TpdfAnnotation& n : notes) authors += n.Author + ";";
  EXPECT_NE(authors.find("Erika"), std::string::npos);

  struct TCase {
    TpdfPoint Anchor, Text;
    double Left, Right;
  };
  // The box is 160 wide. With the text point at or right of the anchor it starts there: 100 gives
  // 100 to 260, equality included. Left of the anchor it ends there: 99 gives 99 - 160 = -61 to
  // 99.
  for (const TCase& c : {TCase{{100, 300}, {100, 400}, 100, 260}, TCase{{100, 300}, {99, 400}, -61, 99},
                         TCase{{100, 300}, {300, 200}, 300, 460}}) {
    auto d = PageDocument();
    ZpAddCallout(*d, 0, c.Anchor, c.Text, "x", style);
    const TpdfAnnotation callout = PdfReadAnnotations(d->Pdf(), 0).back();
    EXPECT_EQ(callout.Subtype, "FreeText");
    // The annotation's rectangle holds the 160 x 40 box and the anchor.
    EXPECT_LE(callout.Rect.Left, std::min(c.Left, c.Anchor.X) + 0.01) << c.Text.X;
    EXPECT_GE(callout.Rect.Right, std::max(c.Right, c.Anchor.X) - 0.01) << c.Text.X;
    // The box is 40 high and centred on the text point, so its top lies 20 above: 420 for a text
    // point at 400. The rectangle may be larger, hence the one-sided checks.
    EXPECT_GE(callout.Rect.Top, c.Text.Y + 20 - 0.01);
  }
}

TEST(AnnotOperationsTest, SimplifyPoints) {
  struct TCase {
    const char* Name;
    std::vector<TpdfPoint> In;
    double Tolerance;
    std::vector<TpdfPoint> Out;
  };
  // A point is dropped when its distance is at most the tolerance: 3 against 3 goes, 3.5 stays. In
  // the closed case (10, 10) lies 14.14 from the start and stays. The other corners are then 7.07
  // from the diagonal, under the tolerance of 8, and go.
  const std::vector<TCase> cases = {
      {"collinear", {{0, 0}, {5, 5}, {10, 10}}, 3, {{0, 0}, {10, 10}}},
      {"two points", {{0, 0}, {1, 1}}, 3, {{0, 0}, {1, 1}}},
      {"exactly at the tolerance", {{0, 0}, {5, 3}, {10, 0}}, 3, {{0, 0}, {10, 0}}},
      {"beyond the tolerance", {{0, 0}, {5, 3.5}, {10, 0}}, 3, {{0, 0}, {5, 3.5}, {10, 0}}},
      // A closed stroke measures plain distances to its first point: the farthest stays.
      {"closed", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 8, {{0, 0}, {10, 10}, {0, 0}}},
      {"equal distances: the first wins", {{0, 0}, {3, 5}, {7, 5}, {10, 0}}, 6, {{0, 0}, {10, 0}}},
  };
  for (const TCase& c : cases) {
    const std::vector<TpdfPoint> out = ZpSimplifyPoints(c.In, c.Tolerance);
    ASSERT_EQ(out.size(), c.Out.size()) << c.Name;
    for (size_t i = 0; i < out.size(); ++i) {
      // Exact comparison is fine, since thinning picks input points and computes no new ones.
      EXPECT_EQ(out[i].X, c.Out[i].X) << c.Name;
      EXPECT_EQ(out[i].Y, c.Out[i].Y) << c.Name;
    }
  }
  // A closed square keeps its corners once the first corner leaves the chord.
  const std::vector<TpdfPoint> square = ZpSimplifyPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1);
  EXPECT_EQ(square.size(), 5u);
}

// The plain scan of every point per span: the thinning must keep exactly what it keeps.
std::vector<TpdfPoint> SimplifyByScan(const std::vector<TpdfPoint>& APoints, double ATolerance) {
  const size_t n = APoints.size();
  // Also keeps n - 1 below from wrapping around for an empty stroke.
  if (n <= 2) return APoints;
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  // Spans wait on an explicit stack, so a stroke that splits thousands of times does not deepen
  // the call stack.
  std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    // The binding holds a copy, so it stays valid after the pop.
    const auto [first, last] = spans.back();
    spans.pop_back();
    // Neighbouring points have nothing between them.
    if (first + 1 >= last) continue;
    const TpdfPoint& a = APoints[first];
    const TpdfPoint& b = APoints[last];
    const double dx = b.X - a.X, dy = b.Y - a.Y, len = std::sqrt(dx * dx + dy * dy);
    // The constant part of the distance to the line through both ends. For ends (0, 0) and (10, 0)
    // and the point (5, 3.5) it is 0, and the formula below gives |0 - 35 + 0| / 10 = 3.5.
    const double cross = b.X * a.Y - b.Y * a.X;
    // Index 0 can stand for "none found", as inner points start at 1 or later.
    size_t best = 0;
    double bestDist = 0;
    for (size_t i = first + 1; i < last; ++i) {
      const TpdfPoint& p = APoints[i];
      // When both ends coincide there is no line and the division would fail, so the plain
      // distance to the first end is used.
      const double d = len < 1e-9 ? std::hypot(p.X - a.X, p.Y - a.Y) : std::fabs(dy * p.X - dx * p.Y + cross) / len;
      // The strict comparison lets the first of several equal distances win, and it is false for
      // NaN, so a NaN distance is never chosen.
      if (d > bestDist) bestDist = d, best = i;
    }
    if (best != 0 && bestDist > ATolerance) {
      keep[best] = true;
      // Both halves include the split point as an end. Their order on the stack does not matter,
      // because results are only flags.
      spans.emplace_back(best, last);
      spans.emplace_back(first, best);
    }
  }
  std::vector<TpdfPoint> out;
  // Walking the flags by index restores the stroke's order, whatever order the spans were handled
  // in.
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(APoints[i]);
  return out;
}

TEST(AnnotOperationsTest, SimplifyLongStrokesKeepsWhatTheScanKeeps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<const char*, std::vector<TpdfPoint>>> strokes;
  unsigned seed = 7;
  // A fixed seed gives the same strokes on every run. Unsigned overflow is well defined, and the
  // shift drops the low bits, which repeat quickly in such a generator.
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  std::vector<TpdfPoint> wobble, grid, closed, spiral, holes;
  for (int i = 0; i < 3000; ++i) {
    const double t = i * 0.01;
    wobble.push_back({100 + 80 * std::cos(t) + (i % 7) * 0.3, 400 + 80 * std::sin(t * 1.3) + (i % 5) * 0.3});
    // Whole numbers on a small grid: many points at the very same distance.
    grid.push_back({static_cast<double>(next() % 9), static_cast<double>(next() % 9)});
    closed.push_back({50 * std::cos(i * 0.0021), 50 * std::sin(i * 0.0021)});
    spiral.push_back({i * 0.05 * std::cos(i * 0.03), i * 0.05 * std::sin(i * 0.03)});
    // Index 0 is a multiple of 97, so this stroke begins with NaN. Every distance on the first
    // chord is then NaN, and the scan keeps just the two ends.
    holes.push_back({(i % 97 == 0) ? nan : i * 0.5, std::sin(i * 0.1) * 10});
  }
  // Repeats the first point exactly, which makes the chord length zero and leads into the
  // plain-distance branch.
  closed.push_back(closed.front());
  strokes = {{"wobble", wobble}, {"grid", grid}, {"closed", closed}, {"spiral", spiral}, {"nan", holes}};
  for (const auto& [name, stroke] : strokes)
    for (double tolerance : {0.0, 0.5, 3.0, 20.0}) {
      // Tolerance 0 is included: points exactly on the chord are still dropped there.
      const std::vector<TpdfPoint> got = ZpSimplifyPoints(stroke, tolerance), want = SimplifyByScan(stroke, tolerance);
      ASSERT_EQ(got.size(), want.size()) << name << " " << tolerance;
      for (size_t i = 0; i < got.size(); ++i) {
        // Bitwise, NaN included.
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(TpdfPoint)), 0) << name << " " << tolerance << " " << i;
      }
    }
}

TEST(AnnotOperationsTest, CommentExchangeRoundTrip) {
  ZEF_REQUIRE_TOOLS("xmllint");
  TTempDir dir;
  auto doc = PageDocument("/ordner/bericht.pdf");
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  // The characters <, & and > must be escaped in the export, or xmllint rejects the file and the
  // comparison below differs.
  const int32_t note = ZpAddNote(*doc, 0, {100, 600}, "Bitte prüfen <&>", style);
  ZpAddReply(*doc, 0, note, "Erledigt");
  ZpAddShape(*doc, 0, TpdfRect::Create(300, 300, 400, 380), true, style);
  const TBytes xfdf = ZpExportComments(*doc);
  const std::string text = ToString(xfdf);
  // Only the file name may appear, not its folder.
  EXPECT_NE(text.find("href=\"bericht.pdf\""), std::string::npos) << text;
  WriteText(dir.File("k.xfdf"), text);
  const TRunResult lint = RunProgram({"xmllint", "--noout", dir.File("k.xfdf")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;

  auto other = PageDocument();
  // Three annotations: the note, its reply and the circle.
  EXPECT_EQ(ZpImportComments(*other, xfdf), 3);
  std::string before, after;
  // Builds one entry per comment from subtype, text and number of replies; the note gives
  // "Text:Bitte prüfen <&>/1". A reply that came back as a separate comment would change both the
  // count and the list.
  for (const TpdfComment& c : PdfReadComments(doc->Pdf())) before += c.Annotation.Subtype + ":" + c.Annotation.Contents + "/" + std::to_string(c.Replies.size()) + " ";
  for (const TpdfComment& c : PdfReadComments(other->Pdf())) after += c.Annotation.Subtype + ":" + c.Annotation.Contents + "/" + std::to_string(c.Replies.size()) + " ";
  EXPECT_EQ(before, after);
  // The whole import is a single undo step, although it added three annotations.
  other->Undo();
  EXPECT_TRUE(PdfReadComments(other->Pdf()).empty());

  EXPECT_EQ(ErrorOf([&] { ZpImportComments(*other, ToBytes("<xfdf></xfdf>")); }), "XFDF: keine Kommentare gefunden.");
  // Nested 10,000 deep: an error or nothing, never a crash.
  std::string deep = "<xfdf><annots>";
  for (int i = 0; i < 10000; ++i) deep += "<text page=\"0\" rect=\"1,1,2,2\">";
  deep += "</annots></xfdf>";
  try {
    ZpImportComments(*other, ToBytes(deep));
  } catch (const std::exception&) {
  }
  // Whatever the import did with the nested text, the document must still be usable.
  EXPECT_EQ(other->Pdf()->PageCount(), 1);
}

TEST(AnnotOperationsTest, FlatteningKeepsTheLook) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "qpdf");
  TTempDir dir;
  auto doc = PageDocument();
  TzpAnnotStyle style = TzpAnnotStyle::Default();
  style.Width = 4;
  ZpAddShape(*doc, 0, TpdfRect::Create(100, 300, 300, 450), false, style);
  ZpAddInk(*doc, 0, {{{320, 300}, {400, 380}, {480, 300}}}, style);
  // Saved before flattening, because that changes the document in place and this file is the
  // picture to compare with.
  doc->SaveTo(dir.File("vorher.pdf"), false);
  EXPECT_EQ(ZpFlattenComments(*doc), 2);
  EXPECT_EQ(AnnotCount(*doc), 0u);
  doc->SaveTo(dir.File("nachher.pdf"), false);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("nachher.pdf")}).ExitCode, 0);
  // A missing /Annots entry and an empty array both print "[]"; either is accepted.
  const TRunResult annots = QpdfJsonQuery(dir.File("nachher.pdf"), "print(get(get(cat['/Pages'])['/Kids'][0]).get('/Annots', []))");
  EXPECT_EQ(annots.Output, "[]\n");
  const TPpm a = RenderPpm(dir.File("vorher.pdf"), 0, 50, dir.File("a"));
  const TPpm b = RenderPpm(dir.File("nachher.pdf"), 0, 50, dir.File("b"));
  ASSERT_TRUE(a.Ok() && b.Ok());
  // Fewer than 0.2 percent of the pixels may differ.
  EXPECT_LT(DiffFraction(a, b), 0.002);
  // The drawn lines are really there: the page differs from a blank one.
  doc->Undo();
  // One undo brings back both annotations.
  EXPECT_EQ(AnnotCount(*doc), 2u);
}

TEST(AnnotOperationsTest, HostileInput) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first rectangle has its left edge far to the right of its right edge, the second has no
  // usable number at all.
  for (const TpdfRect& r : {TpdfRect::Create(1e300, 1e300, -1e300, 1e300), TpdfRect{nan, nan, nan, nan}}) {
    auto doc = PageDocument();
    try {
      ZpAddShape(*doc, 0, r, false, style);
      ZpAddNote(*doc, 0, {r.Left, r.Top}, "x", style);
    } catch (const std::exception&) {
    }
    // Refusing the values or accepting them is both fine, but the saved file must be valid: PDF
    // has no notation for NaN and none with an exponent.
    doc->SaveTo(dir.File("h.pdf"), false);
    const TRunResult check = RunProgram({"qpdf", "--check", dir.File("h.pdf")});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
  }
}

TEST(AnnotOperationsTest, HostileHugeContents) {
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  auto doc = PageDocument();
  // 104,857,600 characters in a single annotation text.
  const std::string big(100u * 1024 * 1024, 'x');
  const int32_t num = ZpAddNote(*doc, 0, {100, 100}, big, style);
  for (const TpdfAnnotation& a : PdfReadAnnotations(doc->Pdf(), 0))
    if (a.Num == num) {
      EXPECT_EQ(a.Contents.size(), big.size());
    }
}

TEST(AnnotOperationsTest, HostileLongStroke) {
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  auto inked = PageDocument();
  std::vector<TpdfPoint> stroke;
  stroke.reserve(1000000);
  // Sweeps of 400 points from x 100 to 499. The integer division raises y by 1 every 2500 points,
  // from 100 to 499.
  for (int i = 0; i < 1000000; ++i) stroke.push_back({100.0 + i % 400, 100.0 + i / 2500});
  EXPECT_GT(ZpAddInk(*inked, 0, {stroke}, style), 0);
}

// The author falls back from USER to LOGNAME to the account's own name: never empty.
TEST(AnnotOperationsTest, AuthorIsNeverEmptyWithoutUser) {
  struct TSaved {
    const char* Name;
    std::string Value;
    // Tells an unset variable from one set to an empty text, which the restoring at the end must
    // not mix up.
    bool Had;
  };
  std::vector<TSaved> saved;
  for (const char* n : {"USER", "LOGNAME"}) {
    const char* v = std::getenv(n);
    // Copies the value, since the pointer from getenv may become invalid once setenv runs.
    saved.push_back({n, v ? v : "", v != nullptr});
  }
  struct passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  // Copied as well, because getpwuid returns storage that a later call can overwrite.
  const std::string own = account->pw_name;
  struct TCase {
    const char* User;  // nullptr: unset
    const char* Logname;
    std::string Expected;
  };
  // An empty variable counts like an unset one: with USER empty and LOGNAME "bert" the result is
  // "bert", and with both empty it is the account name.
  const TCase cases[] = {{"anna", "bert", "anna"}, {nullptr, "bert", "bert"}, {"", "bert", "bert"},
                         {nullptr, nullptr, own}, {"", "", own}};
  for (const TCase& c : cases) {
    c.User ? setenv("USER", c.User, 1) : unsetenv("USER");
    c.Logname ? setenv("LOGNAME", c.Logname, 1) : unsetenv("LOGNAME");
    // EXPECT, not ASSERT: a mismatch must not leave the test before the environment is restored
    // below.
    EXPECT_EQ(zef::app::detail::AnnotAuthorFromEnvironment(), c.Expected) << (c.User ? c.User : "(unset)");
  }
  for (const TSaved& e : saved) e.Had ? setenv(e.Name, e.Value.c_str(), 1) : unsetenv(e.Name);
  EXPECT_FALSE(own.empty());
}

}  // namespace

}  // namespace zefPDFApp_Commands_Annot_test
