/*
 * Builds small reports in memory, writes them to PDF in a temporary directory and judges the files
 * from outside with qpdf, the poppler tools and, where present, mutool. Drawing is checked by
 * rendering a page at 72 dpi and probing pixels at positions given in millimetres. The rich text
 * tests skip the PDF for the most part and feed markup to sinks that record the styles and text
 * they receive. Item and page geometry is in micrometres, font sizes are in points and colours are
 * ARGB with alpha in the top byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "tests/common/TestSupport.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Image.h"
#include "platform/skia/zefSkia.Pdf.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

using namespace zef::test;

namespace {

// Geometry is in micrometres and the size in points, so 20000 is 20 mm while FontSize 12 is 12 pt.
// Tests change single fields of the returned item afterwards.
TzrDrawItem TextItem(std::string text, int64_t left, int64_t top, int64_t w, int64_t h) {
  TzrDrawItem it;
  it.Kind = zdkText;
  it.Text = std::move(text);
  it.Left = left;
  it.Top = top;
  it.Width = w;
  it.Height = h;
  it.FontFamily = "Roboto";
  it.FontSize = 12;
  it.TextColor = 0xFF000000;
  it.WordWrap = true;
  return it;
}

TzrDrawItem RectItem(int64_t left, int64_t top, int64_t w, int64_t h, uint32_t fill) {
  TzrDrawItem it;
  it.Kind = zdkRect;
  it.Left = left;
  it.Top = top;
  it.Width = w;
  it.Height = h;
  it.FillColor = fill;
  return it;
}

// Page entries are zero-based indexes into the report, and a negative entry asks for an empty
// page. The returned bytes equal those in the file, so a test can search the raw PDF and still
// hand the path to a tool.
std::string WritePdf(const TzrRenderedReport& r, const std::vector<int32_t>& pages, const std::string& path) {
  TMemoryStream s;
  ZrSkiaWritePdf(r, pages, s);
  const std::string bytes(s.Bytes().begin(), s.Bytes().end());
  WriteText(path, bytes);
  return bytes;
}

// One pixel (R, G, B) of a PPM that pdftoppm wrote.
struct TPpm {
  int W = 0, H = 0;
  std::string Data;
  // The header is read as text and the pixels as raw bytes, hence the binary mode. The result is
  // false for another format or when fewer than three bytes per pixel follow.
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxv;
    in >> magic >> W >> H >> maxv;
    // Exactly one whitespace byte separates the header from the pixels. Left in place it would
    // shift the data by one byte and mix up the channels.
    in.get();
    Data.assign(std::istreambuf_iterator<char>(in), {});
    return magic == "P6" && Data.size() >= static_cast<size_t>(W) * H * 3;
  }
  // Rows follow each other without padding: with W = 284, pixel (1, 2) starts at byte (2 * 284 +
  // 1) * 3 = 1707. The caller keeps x and y inside the picture.
  uint32_t At(int x, int y) const {
    const size_t o = (static_cast<size_t>(y) * W + x) * 3;
    // The casts to uint8_t come before the shifts because char may be signed; a byte of 0xFF would
    // otherwise extend its sign over the other channels.
    return (static_cast<uint8_t>(Data[o]) << 16) | (static_cast<uint8_t>(Data[o + 1]) << 8) |
           static_cast<uint8_t>(Data[o + 2]);
  }
};

// Page numbers count from 1 here, unlike the indexes given to WritePdf. At 72 dpi a pixel is one
// point, and -singlefile makes the output name exactly the prefix plus ".ppm". Failures are
// recorded without ending the test, so a caller that reads pixels should first assert the size.
TPpm RenderPage(const std::string& pdf, int page, const std::string& prefix) {
  TPpm p;
  auto r = RunProgram({"pdftoppm", "-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
                       pdf, prefix});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(p.Load(prefix + ".ppm"));
  return p;
}

// The exit code, the success sentence and the absence of warnings are tested separately, so a file
// that qpdf can read only with complaints fails too.
void ExpectQpdfCheck(const std::string& path) {
  auto r = RunProgram({"qpdf", "--check", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("No syntax or stream encoding errors found"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("WARNING"), std::string::npos) << r.Output;
}

TEST(SkiaOutput, PdfCarriesSizesMetadataTextDestinationsAndLinks) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftotext");
  TTempDir dir;
  TzrRenderedReport r("Rechnung März");
  TzrRenderedPage* p1 = r.AddPage(210000, 297000);
  TzrDrawItem t = TextItem("Grüße aus Köln: 5 € für Straße", 20000, 20000, 170000, 10000);
  // An anchor becomes a named destination in the PDF, which pdfinfo -dests lists further down.
  t.Anchor = "oben";
  p1->Add(t);
  TzrDrawItem link = TextItem("Zum Ende", 20000, 40000, 50000, 10000);
  // The leading # marks a target inside the document. The anchor it names is added later, on the
  // second page, so links may point forward; in the PDF the name appears without the #.
  link.Hyperlink = "#ende";
  p1->Add(link);
  TzrDrawItem web = TextItem("Web", 20000, 60000, 50000, 10000);
  web.Hyperlink = "https://example.org/a?b=1";
  p1->Add(web);
  TzrDrawItem js = TextItem("Skript", 20000, 80000, 50000, 10000);
  // This target must not reach the file at all: the search of the JSON dump below expects no trace
  // of the scheme.
  js.Hyperlink = "javascript:alert(1)";
  p1->Add(js);
  TzrRenderedPage* p2 = r.AddPage(297000, 210000);
  TzrDrawItem end = TextItem("Ende", 10000, 10000, 50000, 10000);
  end.Anchor = "ende";
  p2->Add(end);
  const std::string path = dir.File("a.pdf");
  // Three entries give three pages from a report of two: the first page, an empty one and the
  // second page.
  WritePdf(r, {0, -1, 1}, path);
  ExpectQpdfCheck(path);
  auto info = RunProgram({"pdfinfo", "-f", "1", "-l", "3", path});
  EXPECT_NE(info.Output.find("Title:           Rechnung März"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Creator:         zefReport"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Producer:        zefReport (Skia/PDF)"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Pages:           3"), std::string::npos) << info.Output;
  // 210 mm * 72 / 25.4 = 595.276 points and 297 mm gives 841.89. The empty second page has the
  // same size, while the third is the landscape page.
  EXPECT_NE(info.Output.find("Page    1 size:  595.276 x 841.89 pts"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Page    2 size:  595.276 x 841.89 pts"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Page    3 size:  841.89 x 595.276 pts"), std::string::npos) << info.Output;
  // A negative entry alone: one empty page of the first page's size.
  WritePdf(r, {-1}, dir.File("empty.pdf"));
  ExpectQpdfCheck(dir.File("empty.pdf"));
  auto empty = RunProgram({"pdfinfo", dir.File("empty.pdf")});
  EXPECT_NE(empty.Output.find("Pages:           1\n"), std::string::npos) << empty.Output;
  EXPECT_NE(empty.Output.find("595.276 x 841.89 pts"), std::string::npos) << empty.Output;
  EXPECT_EQ(RunProgram({"pdftotext", dir.File("empty.pdf"), "-"}).Output.find("Grüße"), std::string::npos);
  TMemoryStream unused;
  // The report has pages 0 and 1, so index 5 is refused with an exception instead of being treated
  // like a negative entry.
  EXPECT_THROW(ZrSkiaWritePdf(r, {5}, unused), EArgumentOutOfRangeException);
  auto dests = RunProgram({"pdfinfo", "-dests", path});
  EXPECT_NE(dests.Output.find("\"oben\""), std::string::npos) << dests.Output;
  EXPECT_NE(dests.Output.find("\"ende\""), std::string::npos) << dests.Output;
  auto text = RunProgram({"pdftotext", "-layout", path, "-"});
  EXPECT_NE(text.Output.find("Grüße aus Köln: 5 € für Straße"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("Ende"), std::string::npos);
  // The JSON form shows link dictionaries as plain text even when the PDF stores them in
  // compressed object streams. The "u:" before a value is qpdf's mark for a Unicode string.
  auto json = RunProgram({"qpdf", "--json", "--json-key=qpdf", path});
  EXPECT_NE(json.Output.find("\"/URI\": \"u:https://example.org/a?b=1\""), std::string::npos) << json.Output;
  EXPECT_EQ(json.Output.find("javascript"), std::string::npos);
  EXPECT_NE(json.Output.find("\"/Dest\": \"u:ende\""), std::string::npos);
}


// A page of 100 mm square with probes of every kind of item (1 pt = 1 pixel at 72 dpi).
TzrRenderedReport ProbeReport() {
  TzrRenderedReport r("Proben");
  TzrRenderedPage* p = r.AddPage(100000, 100000);
  p->Add(RectItem(10000, 10000, 20000, 20000, 0xFFFF0000));
  // The ellipse fills the box from 40 to 60 mm across and 10 to 30 mm down. Its corner near (41,
  // 11) must stay white, which tells it from a rectangle.
  TzrDrawItem ell = RectItem(40000, 10000, 20000, 20000, 0xFF0000FF);
  ell.Kind = zdkEllipse;
  p->Add(ell);
  // A filled square on the right half of a 40 x 20 mm rectangle centred at (50, 60) mm, turned 90 degrees.
  TzrDrawItem poly;
  poly.Kind = zdkPolygon;
  poly.Left = 30000;
  poly.Top = 50000;
  poly.Width = 40000;
  poly.Height = 20000;
  // Points are relative to Left and Top. Unturned, the square covers 50 to 70 mm in both
  // directions; turned about the item's centre it covers 40 to 60 mm in both.
  poly.Points = {{20000, 0}, {40000, 0}, {40000, 20000}, {20000, 20000}};
  poly.Closed = true;
  poly.FillColor = 0xFF00A000;
  poly.Rotation = 90;
  p->Add(poly);
  // A rising line: negative height.
  TzrDrawItem line;
  line.Kind = zdkLine;
  line.Left = 5000;
  line.Top = 95000;
  line.Width = 20000;
  // The line runs from (5, 95) to (25, 75) mm, so its middle is at (15, 85), where a probe expects
  // black.
  line.Height = -20000;
  line.StrokeColor = 0xFF000000;
  line.StrokeWidth = 1500;
  p->Add(line);
  // A thick dashed line: dashes 4w, gaps 2w with w = 2 mm.
  TzrDrawItem dash = line;
  // The line covers x = 70 to 94 mm at y = 40 mm. Dashes of 8 mm and gaps of 4 mm put colour at 70
  // to 78, white at 78 to 82 and colour again at 82 to 90.
  dash.Left = 70000;
  dash.Top = 40000;
  dash.Width = 24000;
  dash.Height = 0;
  dash.StrokeWidth = 2000;
  dash.LineStyle = lsDash;
  dash.StrokeColor = 0xFF800080;
  p->Add(dash);
  // Transparent fills paint nothing; a fill with an outline below 1 micrometre has no outline.
  TzrDrawItem ghost = RectItem(60000, 80000, 30000, 15000, 0x00FF0000);
  ghost.StrokeColor = 0xFF000000;
  ghost.StrokeWidth = 0;
  p->Add(ghost);
  // Centred text, vertically centred in its box.
  TzrDrawItem text = TextItem("Prüfung", 2000, 66000, 30000, 12000);
  text.Bold = true;
  text.FontSize = 16;
  text.Align = haCenter;
  text.VAlign = vaCenter;
  p->Add(text);
  return r;
}

// Converts millimetres to a pixel index at 72 dpi and cuts the fraction off: 20 mm is 56.69, so
// pixel 56.
int Px(double mm) { return static_cast<int>(mm * 72 / 25.4); }

// Takes the pixel source as a function so that one table of expectations serves pdftoppm, mutool
// and the raster canvas. The string names the source in failure messages.
void ExpectProbes(const std::function<uint32_t(int, int)>& at, const std::string& who) {
  struct TProbe {
    double X, Y;
    uint32_t Rgb;
  };
  const TProbe probes[] = {
      {20, 20, 0xFF0000},  // rectangle
      {50, 20, 0x0000FF},  // ellipse centre
      {41, 11, 0xFFFFFF},  // ellipse's rectangle corner stays white
      {50, 44, 0x00A000},  // turned counter-clockwise: the right half went up
      {50, 66, 0xFFFFFF},  // clockwise would have put it here
      {65, 60, 0xFFFFFF},  // where it stood unturned
      {15, 85, 0x000000},  // the rising line's middle
      {15, 95, 0xFFFFFF},  // a falling line would pass here
      {72, 40, 0x800080},  // first dash (0..8 mm)
      {80, 40, 0xFFFFFF},  // first gap (8..12 mm)
      {85, 40, 0x800080},  // second dash (12..20 mm)
      {75, 87, 0xFFFFFF},  // transparent fill
      {3, 72, 0xFFFFFF},   // centred text leaves the box's left end free
  };
  for (const auto& pr : probes) {
    const uint32_t c = at(Px(pr.X), Px(pr.Y));
    // Each channel is compared on its own with a tolerance of 40, since a smoothed edge or a
    // colour conversion may shift a value slightly without the item being misplaced.
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), static_cast<int>((pr.Rgb >> shift) & 0xFF), 40)
          << who << " at " << pr.X << "," << pr.Y << " mm: " << std::hex << c;
  }
}

TEST(SkiaOutput, DrawnItemsLandWhereTheyShouldInPdfAndOnRasterCanvases) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm");
  TTempDir dir;
  TzrRenderedReport r = ProbeReport();
  const std::string path = dir.File("p.pdf");
  WritePdf(r, {0}, path);
  ExpectQpdfCheck(path);
  TPpm poppler = RenderPage(path, 1, dir.File("p"));
  // 100 mm is 283.46 points, which pdftoppm rounds up to 284 pixels. The assertion also stops the
  // test before pixels are read from a picture that failed to load.
  ASSERT_EQ(poppler.W, 284);
  ExpectProbes([&](int x, int y) { return poppler.At(x, y); }, "pdftoppm");
  // A second renderer is consulted only where it is installed. It helps to tell a mistake in the
  // PDF from a peculiarity of poppler.
  if (HaveOracle("mutool")) {
    // The rgb colour space makes mutool write a P6 file, the only format TPpm::Load accepts.
    auto m = RunProgram({"mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-o", dir.File("m.pnm"), path, "1"});
    ASSERT_EQ(m.ExitCode, 0) << m.Output;
    TPpm mu;
    ASSERT_TRUE(mu.Load(dir.File("m.pnm")));
    ExpectProbes([&](int x, int y) { return mu.At(x, y); }, "mutool");
  }
  // The same page drawn straight onto a raster canvas agrees with poppler's picture.
  auto surface = TSkSurface::MakeRaster(poppler.W, poppler.H);
  surface->Canvas()->Clear(0xFFFFFFFF);  // the bitmap is a little wider than the page
  ZrSkiaDrawPage(*surface->Canvas(), *r.GetPage(0), true, kZrPdfScale);
  auto raster = [&](int x, int y) {
    // Pixels take four bytes in the order R, G, B, A. Rows are Stride() bytes apart, which need
    // not equal four times the width.
    const uint8_t* px = surface->Pixels() + static_cast<size_t>(y) * surface->Stride() + x * 4;
    return (static_cast<uint32_t>(px[2]) << 16) | (px[1] << 8) | px[0];
  };
  ExpectProbes(raster, "raster");
  // Renderers snap and smooth edges differently: a pixel agrees when each channel lies within
  // the range of poppler's 3 x 3 neighbourhood (widened by 48).
  int off = 0;
  for (int y = 0; y < poppler.H; ++y)
    for (int x = 0; x < poppler.W; ++x) {
      bool ok = true;
      for (int shift : {16, 8, 0}) {
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // At the border the neighbourhood is clamped to the picture, so edge pixels are
            // counted several times rather than read from outside.
            const int xx = std::clamp(x + dx, 0, poppler.W - 1), yy = std::clamp(y + dy, 0, poppler.H - 1);
            const int v = (poppler.At(xx, yy) >> shift) & 0xFF;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        const int v = (raster(x, y) >> shift) & 0xFF;
        // In a plain white area lo and hi are both 255, so values from 207 up agree. Across a
        // black and white edge the range is 0 to 255 and any value agrees, which leaves room for
        // different smoothing.
        if (v < lo - 48 || v > hi + 48) ok = false;
      }
      // A pixel counts once, however many of its channels differ.
      off += !ok;
    }
  // For 284 x 284 = 80656 pixels the limit is 80, so at most 79 may differ. A misplaced item of
  // the sizes used here would exceed that by far.
  EXPECT_LT(off, poppler.W * poppler.H / 1000) << "pixels that differ from pdftoppm";
}

// 18 micrometres are about 0.05 points, and the stroke is raised to 0.1. The dash pattern follows
// the raised width: 4 * 0.1 = 0.4 for a dash and 2 * 0.1 = 0.2 for a gap.
TEST(SkiaOutput, ThinDashedStrokesWidenToATenthWithScaledDashes) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  TzrRenderedReport r("Striche");
  TzrDrawItem line;
  line.Kind = zdkLine;
  line.Left = 10000;
  line.Top = 10000;
  line.Width = 50000;
  line.StrokeColor = 0xFF000000;
  line.StrokeWidth = 18;  // 0.05 points
  line.LineStyle = lsDash;
  r.AddPage(100000, 100000)->Add(line);
  const std::string path = dir.File("d.pdf");
  WritePdf(r, {0}, path);
  ExpectQpdfCheck(path);
  // Page content is normally compressed. The QDF form writes it out as plain text, so the width
  // and dash operators can be found by a string search.
  auto qdf = RunProgram({"qpdf", "--qdf", "--object-streams=disable", path, dir.File("q.pdf")});
  ASSERT_EQ(qdf.ExitCode, 0) << qdf.Output;
  const std::string content = ReadText(dir.File("q.pdf"));
  EXPECT_NE(content.find("0.1 w"), std::string::npos);
  EXPECT_NE(content.find("[ 0.4 0.2] 0 d"), std::string::npos) << content.substr(0, 2000);
}

TEST(SkiaOutput, RichTextReachesThePdfInOrderWithBreaksAndEmbeddedSubsets) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "pdffonts");
  TTempDir dir;
  TzrRenderedReport r("Reich");
  // The expected text shows where breaks come from: a later <p> starts a new line, the first one
  // adds none, and text after </p> continues on the same line, hence "€Ende". A <br/> always
  // breaks.
  TzrDrawItem t = TextItem("<p>Erste <b>fette</b> Zeile</p><p>Zweite <span style=\"color:#c00000; font-style:italic\">"
                           "Straße</span> für 3&nbsp;&euro;</p>Ende<br/>danach &amp; mehr",
                           10000, 10000, 180000, 60000);
  t.RichText = true;
  r.AddPage(210000, 297000)->Add(t);
  const std::string path = dir.File("r.pdf");
  WritePdf(r, {0}, path);
  ExpectQpdfCheck(path);
  const std::string text = RunProgram({"pdftotext", path, "-"}).Output;
  EXPECT_NE(text.find("Erste fette Zeile\nZweite Straße für 3 €Ende\ndanach & mehr"), std::string::npos) << text;
  const std::string fonts = RunProgram({"pdffonts", path}).Output;
  // Regular, bold and italic Roboto, each an embedded subset ("ABCDEF+Roboto-...").
  for (const char* face : {"+Roboto-Regular", "+Roboto-Bold", "+Roboto-Italic"})
    EXPECT_NE(fonts.find(face), std::string::npos) << fonts;
  // pdffonts answers yes or no in its columns for embedding, subsetting and Unicode mapping. A
  // "no" in any of them means a font that is not carried along completely.
  EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;
}

// Records what rich text does to a paragraph.
struct TRecorder : TzrRichTextSink {
  // The bottom entry stands for the style around the whole text, so AddText can read back() even
  // when no tag is open.
  std::vector<TRichStyle> Stack{TRichStyle{}};
  std::string Out;
  void PushStyle(const TRichStyle& s) override { Stack.push_back(s); }
  void Pop() override { Stack.pop_back(); }
  // Writes the current style in brackets before each run, with b, i, u and s in that fixed order:
  // bold italic "c" becomes "[bi]c". Adjacent runs stay visible even when their styles are equal.
  void AddText(std::string_view t) override {
    const TRichStyle& s = Stack.back();
    Out += "[";
    if (s.Bold) Out += "b";
    if (s.Italic) Out += "i";
    if (s.Underline) Out += "u";
    if (s.Strike) Out += "s";
    Out += "]";
    Out += t;
  }
};

// Runs one text through the parser and returns the recorded runs. The last argument, 2, scales
// sizes given in the markup; the size in init is taken as already scaled.
std::string Rich(std::string_view text, TRecorder* rec = nullptr) {
  TRecorder local;
  TRecorder& r = rec ? *rec : local;
  TRichStyle init;
  init.Size = 10;
  init.Color = 0xFF000000;
  r.Stack = {init};
  ZrAddRichText(r, text, init, 2);
  // Only the initial style may remain. Tags left open in the text must therefore be popped at its
  // end, and stray closing tags must not pop anything.
  EXPECT_EQ(r.Stack.size(), 1u) << "every pushed style is popped: " << text;
  return r.Out;
}

TEST(RichText, TagsNestAndCloseAsTheStackSays) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  // A closing tag also closes what was opened inside it: in the first case </b> ends the italics
  // as well, and the later </i> finds nothing to close. Unknown tags vanish, a "<" without ">" is
  // text, </br> breaks like <br>, and CRLF or LF becomes a space while a lone CR stays. Weight 600
  // is bold and 500 is not.
  const TCase cases[] = {
      {"a<b>b<i>c</b>d</i>e", "[]a[b]b[bi]c[]d[]e"},
      {"<p>A</p><p>B</p>", "[]A[]\n[]B"},
      {"x<br/>y<br />z<BR>w</br>", "[]x[]\n[]y[]\n[]z[]\n[]w[]\n"},
      {"<strong>s</STRONG><em>e</em><del>d</strike>", "[b]s[i]e[s]d"},
      {"<u>u<x>still</x></u>", "[u]u[u]still"},
      {"a\r\nb\nc\rd", "[]a b c\rd"},
      {"a < b", "[]a []< b"},
      {"x &lt;b&gt; <unclosed", "[]x <b> []<unclosed"},
      {"<span style=\"text-decoration: underline line-through\">t</span>"
       "<span style=\"font-weight:600\">6</span><span style=\"font-weight:500\">5</span>"
       "<span style=\"font-weight:bolder\">x</span><u><span style=\"text-decoration:none\">n</span></u>",
       "[us]t[b]6[]5[]x[]n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rich(c.In), c.Out) << c.In;
}

TEST(RichText, FontAndSpanAttributes) {
  // Keeps each pushed style and ignores text and pops, so the index in Pushed is the position of
  // the opening tag in the markup.
  struct TStyleRec : TzrRichTextSink {
    std::vector<TRichStyle> Pushed;
    void PushStyle(const TRichStyle& s) override { Pushed.push_back(s); }
    void Pop() override {}
    void AddText(std::string_view) override {}
  } rec;
  TRichStyle init;
  init.Size = 10;
  init.Family = "Roboto";
  // Sizes in the markup are multiplied by the scale of 2: 12 gives 24, "9,5pt" with a decimal
  // comma gives 19 and "7PT" gives 14. Attribute values may be bare or in either kind of quotes.
  ZrAddRichText(rec,
                "<font size=12 color='#abc' face=\"DejaVu Serif\">a</font>"
                "<font size=\"9,5pt\" color=rgb(1,2,3)>b</font>"
                "<span style=\"font-family: 'Liberation Sans' ; color : Navy ; font-size:7PT\">c</span>"
                "<sup>d</sup><big>e</big><font size=-3>f</font>",
                init, 2);
  // Each of the six tags pushes a style, even the last one, whose size is rejected. Closing tags
  // can thus be matched without regard to whether an attribute was understood.
  ASSERT_EQ(rec.Pushed.size(), 6u);
  EXPECT_FLOAT_EQ(rec.Pushed[0].Size, 24);
  EXPECT_EQ(rec.Pushed[0].Color, 0xFFAABBCCu);
  EXPECT_EQ(rec.Pushed[0].Family, "DejaVu Serif");
  EXPECT_FLOAT_EQ(rec.Pushed[1].Size, 19);
  EXPECT_EQ(rec.Pushed[1].Color, 0u);  // rgb() is not understood: unchanged
  EXPECT_EQ(rec.Pushed[2].Family, "Liberation Sans");
  EXPECT_EQ(rec.Pushed[2].Color, 0xFF000080u);
  EXPECT_FLOAT_EQ(rec.Pushed[2].Size, 14);
  // sup and big work on the surrounding size of 10, giving 10 * 0.7 = 7 and 10 * 1.25 = 12.5. The
  // negative size is ignored and leaves 10.
  EXPECT_FLOAT_EQ(rec.Pushed[3].Size, 7);
  EXPECT_FLOAT_EQ(rec.Pushed[4].Size, 12.5);
  EXPECT_FLOAT_EQ(rec.Pushed[5].Size, 10);
  // Attribute names match in any letter case while the value keeps its own. An unclosed quote runs
  // to the end of the tag, and a missing attribute gives an empty string.
  EXPECT_EQ(ZrHtmlAttribute("font COLOR=Red size=3", "color"), "Red");
  EXPECT_EQ(ZrHtmlAttribute("font face='A B", "face"), "A B");
  EXPECT_EQ(ZrHtmlAttribute("font", "face"), "");
}

TEST(RichText, EntitiesAndColours) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  // Decoding is a single pass, so "&amp;lt;" ends as "&lt;" and not as "<". Names match in any
  // letter case. Whatever is not a valid reference, such as a surrogate or a number above
  // 0x10FFFF, stays exactly as written.
  const TCase cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&copy; &AMP; &Euro;", "&copy; & €"},
      {"a & b; c", "a & b; c"},
      {"fish &chips and more;", "fish &chips and more;"},
      {"&#169;&#xa9;&#XA9;", "©©©"},
      {"&#128512;&#x1F600;", "\U0001F600\U0001F600"},
      {"&#x110000;&#xD800;&#12a;&#;", "&#x110000;&#xD800;&#12a;&#;"},
      {"&nbsp;&quot;&apos;&gt;", "\u00A0\"'>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZrDecodeHtmlEntities(c.In), c.Out) << c.In;
  uint32_t col = 7;
  // Each digit of the short form is doubled, so #abc becomes AABBCC, and alpha is set to FF. Names
  // are accepted in any letter case with spaces around them.
  EXPECT_TRUE(ZrParseHtmlColor("#abc", col));
  EXPECT_EQ(col, 0xFFAABBCCu);
  EXPECT_TRUE(ZrParseHtmlColor("  FUCHSIA  ", col));
  EXPECT_EQ(col, 0xFFFF00FFu);
  EXPECT_TRUE(ZrParseHtmlColor("#C00000", col));
  EXPECT_EQ(col, 0xFFC00000u);
  for (const char* bad : {"rgb(1,2,3)", "#abcd", "#ggg", "", "darkred"}) {
    // The odd start value shows that a failed parse leaves the output alone, so callers can keep
    // their previous colour.
    col = 7;
    EXPECT_FALSE(ZrParseHtmlColor(bad, col)) << bad;
    EXPECT_EQ(col, 7u);
  }
}

// 100000 open tags are followed by 100000 closing tags that match none of them. Searching the
// whole stack for each would take about 10 billion steps, so the parser has to know without a
// search that no <i> is open.
TEST(RichText, HostileTagsStayLinear) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "<b>";
  many += "x";
  for (int i = 0; i < 100000; ++i) many += "</i>";
  const double t0 = CpuSeconds();
  EXPECT_EQ(Rich(many), "[b]x");
  TzrDrawItem it = TextItem(many, 0, 0, 50000, 10000);
  it.RichText = true;
  // The same text also goes through the measurer, which builds a real paragraph from it; the time
  // limit covers both runs.
  TzrSkiaTextMeasurer m;
  EXPECT_GT(m.MeasureHeight(it), 0);
  EXPECT_TRUE(NoHang(t0));
}

// rgb is a Python tuple written as text and pasted into the script, and format serves both as
// PIL's format name and as the file extension. A second call with the same format overwrites the
// first file, but its bytes have been returned by then.
TBytes MakeImage(const TTempDir& dir, const std::string& format, int w, int h, const char* rgb) {
  const std::string path = dir.File("img." + format);
  auto r = RunProgram({"/usr/bin/python3", "-c",
                       "from PIL import Image\nImage.new('RGB', (" + std::to_string(w) + ", " + std::to_string(h) +
                           "), " + rgb + ").save('" + path + "', '" + format + "', quality=95)\n"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return ToBytes(ReadText(path));
}

TEST(SkiaOutput, ImagesKeepJpegBytesFitCentreAndSvg) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm");
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  TzrRenderedReport r("Bilder");
  TzrRenderedPage* p = r.AddPage(100000, 100000);
  TzrDrawItem jpg;
  jpg.Kind = zdkImage;
  jpg.Left = jpg.Top = 10000;
  jpg.Width = 40000;
  jpg.Height = 20000;
  jpg.ImageMode = imFit;  // a square image: 20 x 20 mm in the middle
  jpg.ImageData = MakeImage(dir, "JPEG", 16, 16, "(0, 0, 255)");
  p->Add(jpg);
  // Starts as a copy of the JPEG item, so the box stays 40 x 20 mm and begins 10 mm from the left.
  // Its middle is at 30 mm and the picture reaches 12.7 mm to either side.
  TzrDrawItem png = jpg;
  png.Top = 50000;
  png.ImageMode = imCenter;  // 96 pixels = 1 inch = 25.4 mm wide, clipped to the item
  png.ImageData = MakeImage(dir, "PNG", 96, 20, "(255, 0, 0)");
  p->Add(png);
  TzrDrawItem svg = jpg;
  svg.Top = 75000;
  svg.ImageMode = imStretch;
  const std::string svgText =
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#008000'/></svg>";
  svg.ImageData = TBytes(svgText.begin(), svgText.end());
  p->Add(svg);
  TzrDrawItem broken = jpg;
  broken.Left = 60000;
  // Forty bytes keep the start of a JPEG but not the whole picture. Such an item must be left out
  // without disturbing the rest of the page.
  broken.ImageData = TBytes(jpg.ImageData.begin(), jpg.ImageData.begin() + 40);
  p->Add(broken);
  const std::string path = dir.File("i.pdf");
  const std::string bytes = WritePdf(r, {0}, path);
  ExpectQpdfCheck(path);
  // Finding the input bytes unchanged proves that the JPEG was copied into the PDF and not decoded
  // and compressed again, which would cost quality.
  EXPECT_NE(bytes.find(ToString(jpg.ImageData)), std::string::npos) << "the JPEG's own bytes";
  EXPECT_NE(bytes.find("/DCTDecode"), std::string::npos);
  // A picture repeated on many pages is embedded once.
  const std::string twice = WritePdf(r, {0, 0, 0}, dir.File("i3.pdf"));
  ExpectQpdfCheck(dir.File("i3.pdf"));
  // The first and the last occurrence are the same, so there is exactly one JPEG stream for three
  // pages.
  EXPECT_EQ(twice.find("/DCTDecode"), twice.rfind("/DCTDecode"));
  TPpm pic = RenderPage(path, 1, dir.File("i"));
  struct TProbe {
    double X, Y;
    uint32_t Rgb;
  } probes[] = {
      {30, 20, 0x0000FF}, {15, 20, 0xFFFFFF},  // fitted: 20..40 mm wide
      {30, 60, 0xFF0000}, {15, 60, 0xFFFFFF},  // centred: 17.3..42.7 mm
      {12, 80, 0x008000}, {48, 92, 0x008000},  // the SVG stretched over the item
      {70, 20, 0xFFFFFF},                      // the broken image draws nothing
  };
  for (const auto& pr : probes)
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((pic.At(Px(pr.X), Px(pr.Y)) >> shift) & 0xFF),
                  static_cast<int>((pr.Rgb >> shift) & 0xFF), 40)
          << pr.X << "," << pr.Y;
}

TEST(SkiaOutput, ExtremeItemsNeitherCrashNorSpoilTheFile) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  TzrRenderedReport r("Grenzen");
  TzrRenderedPage* p = r.AddPage(210000, 297000);
  // Left, Width and StrokeWidth add up to 7/8 of INT64_MAX, so their sum still fits in 64 bits,
  // but multiplying such values as integers would overflow.
  TzrDrawItem far = RectItem(INT64_MAX / 2, -INT64_MAX / 2, INT64_MAX / 4, INT64_MAX / 4, 0xFF00FF00);
  far.StrokeWidth = INT64_MAX / 8;
  far.StrokeColor = 0xFF000000;
  far.CornerRadius = INT64_MAX / 8;
  p->Add(far);
  TzrDrawItem big = TextItem("Riesig", 10000, 10000, 50000, 10000);
  big.FontSize = 1e30;
  p->Add(big);
  TzrDrawItem nan = TextItem("NaN", 10000, 30000, 50000, 10000);
  // NaN compares false with everything, so a range check written as "too small or too large" lets
  // it pass.
  nan.FontSize = std::nan("");
  nan.Rotation = std::nanf("");
  p->Add(nan);
  TzrDrawItem poly;
  poly.Kind = zdkPolygon;
  poly.StrokeColor = 0xFF000000;
  poly.StrokeWidth = 100;
  // A polygon of one point has no segment to draw. The same item is added again below with 100000
  // more points.
  poly.Points = {{1, 1}};
  p->Add(poly);
  for (int i = 0; i < 100000; ++i) poly.Points.push_back({i % 1000 * 100, i / 1000 * 100});
  p->Add(poly);
  // This ordinary item comes last on purpose: it is readable only if the items before it left the
  // canvas and the page content in order.
  p->Add(TextItem("Danach noch lesbar", 10000, 60000, 100000, 10000));
  const std::string path = dir.File("x.pdf");
  WritePdf(r, {0}, path);
  ExpectQpdfCheck(path);
  if (HaveOracle("pdftotext")) {
    EXPECT_NE(RunProgram({"pdftotext", path, "-"}).Output.find("Danach noch lesbar"), std::string::npos);
  }
  TzrSkiaTextMeasurer m;
  // The measurer must give a height that layout can use for these sizes as well, so neither a
  // negative number nor an exception is accepted.
  EXPECT_GE(m.MeasureHeight(big), 0);
  EXPECT_GE(m.MeasureHeight(nan), 0);
}

// Targets are allowed by scheme, in any letter case. Everything else is refused, including
// relative names and the empty string, so a new scheme has to be permitted explicitly.
TEST(SkiaOutput, LinksOnlyForWebAndMailTargets) {
  for (const char* ok : {"http://a.de", "HTTPS://a.de/x", "mailto:a@b.de"}) EXPECT_TRUE(ZrIsAllowedLinkTarget(ok)) << ok;
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "seite2.html", "", "ftp://x"})
    EXPECT_FALSE(ZrIsAllowedLinkTarget(bad)) << bad;
}


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(RichText, ReferencesDecodeAsBefore) {
  // Rejected references are kept literally: surrogates even when two form a pair, zero, signs, and
  // numbers with too many digits, although "&#00000000065;" would amount to 65. A failed "&x "
  // does not swallow the reference after it, and "&#38;lt;" is decoded once only.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "&#xD83D;&#xDE00;"},
      {"&#0;", "&#0;"},
      {"&#x110000;", "&#x110000;"},
      {"&#999999999999;", "&#999999999999;"},
      {"&#00000000065;", "&#00000000065;"},
      {"AT&T", "AT&T"},
      {"&unknown;", "&unknown;"},
      {"&nbsp;", "\xC2\xA0"},
      {"&AMP;", "&"},
      {"&euro;", "\xE2\x82\xAC"},
      {"&#xG;", "&#xG;"},
      {"&x &amp;", "&x &amp;"},
      {"&#38;lt;", "&lt;"},
      {"a & b; c", "a & b; c"},
      {"&#+65;", "&#+65;"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ZrDecodeHtmlEntities(in), want) << in;
}

}  // namespace
