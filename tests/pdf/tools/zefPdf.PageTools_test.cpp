/*
 * Runs the page tools on small PDFs built in memory and checks both what they write and what other
 * programs make of it. Pages assembles a document, a tool then changes it in place (PdfNUp returns
 * a new document instead), and the result is read back from the content stream and the
 * dictionaries or, after Save, through pdftotext, pdfinfo, qpdf and rendered pixels. Page indices
 * passed to the library count from 0, while the command line programs, RenderPage and the printed
 * "Page n" count from 1. An empty page list stands for the whole document. Removal tests save the
 * untouched document first, so that its picture can be compared with the one after the removal.
 */
#include "pdf/tools/zefPdf.PageTools.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/PageRaster.h"
#include "tests/pdf/ToolOracle.h"

using namespace zef::test;

namespace {

// Length counts the data alone; the line break before endstream is not part of it. Stream("abc")
// therefore says /Length 3.
std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// ACount pages of AW x AH, each showing "Page <n>" in Helvetica; APageExtra goes into
// every page dictionary.
std::unique_ptr<TpdfDocument> Pages(int ACount, const std::string& AW = "595.276", const std::string& AH = "841.89",
                                    const std::string& APageExtra = "") {
  // The object number is the index plus one, so objs[1] is object 2. It stays blank here because
  // Kids is known only after the loop.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < ACount; ++i) {
    // Two objects are added per page, the page and then its content: i = 0 gives 4 and 5, i = 2
    // gives 8 and 9. Changing the number of fixed objects in front or the order of the two
    // push_back calls breaks these references.
    const int page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + AW + " " + AH +
                   "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R " +
                   APageExtra + " >>");
    // The blue rectangle covers 100..300 by 100..250 points. The pixel test for background and
    // watermark relies on that position.
    objs.push_back(Stream("BT /F1 24 Tf 72 600 Td (Page " + std::to_string(i + 1) + ") Tj ET 0 0 1 rg 100 100 200 150 re f"));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ACount) + " >>";
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// Returns the path so that a call can stand directly inside a tool's argument list. Tests that
// compare two states give each save its own name, or the second would replace the first.
std::string Save(TpdfDocument& d, const TTempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  d.SaveToFile(path);
  return path;
}

std::string Content(TpdfDocument& d, int i) { return ToString(d.GetPage(i)->ContentData()); }

// The search resumes one character after a hit, so overlapping hits count: "aa" is found twice in
// "aaa". Hits inside longer words count too.
int CountOf(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// The page counts from 1 and serves as first and last page, so the text of one page comes back.
// The extra options must stand before the path, and "-" sends the text to the output that
// RunProgram collects.
std::string PdfToText(const std::string& path, int page, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(path);
  argv.push_back("-");
  return RunProgram(argv).Output;
}

// The box of the first occurrence of AWord as pdftotext -bbox gives it (y from the top of
// the page as shown); an empty box when the word is missing.
TpdfRect WordBox(const std::string& APath, const std::string& AWord) {
  const std::string bbox = PdfToText(APath, 1, {"-bbox"});
  // With the closing and opening brackets around it the word must match whole: "Page" does not hit
  // "Pages".
  const size_t at = bbox.find(">" + AWord + "<");
  TpdfRect r;
  if (at == std::string::npos) return r;
  // The coordinates stand in the opening tag before the word, so the search runs backwards from
  // the hit to the tag that belongs to it.
  const size_t w = bbox.rfind("<word", at);
  auto attr = [&](const std::string& name) {
    // Skips the name, the equals sign and the quote: for xMin that is 4 + 2 characters. from_chars
    // then stops by itself at the closing quote and ignores the locale.
    const size_t p = bbox.find(name + "=\"", w) + name.size() + 2;
    double v = 0;
    std::from_chars(bbox.data() + p, bbox.data() + bbox.size(), v);
    return v;
  };
  r.Left = attr("xMin");
  // y grows downwards here, so Bottom takes the smaller value, the upper edge as shown. This keeps
  // the height positive; a test for "near the bottom of the page" must ask for a large Bottom.
  r.Bottom = attr("yMin");
  r.Right = attr("xMax");
  r.Top = attr("yMax");
  return r;
}

// An empty string means that the page dictionary has no such key, which lets the tests compare
// absence and value in the same way.
std::string BoxOf(TpdfDocument& d, int page, const char* key) {
  return d.GetPage(page)->Dict()->Get(key) ? d.GetPage(page)->Dict()->Get(key)->ToPdfString() : "";
}

}  // namespace

TEST(PageTools, PlaceholdersTable) {
  // Noon UTC is 5 March in every zone from -11 to +11 hours.
  TDateTime noon = 0;
  // Checked before the clock is set: a failure leaves the test here and must not leave a fixed
  // clock to the tests after it.
  ASSERT_TRUE(TryEncodeDateTime(2026, 3, 5, 12, 0, 0, 0, noon));
  SetClock(noon);
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.BatesPrefix = "ABC";
  s.FileName = "a.pdf";
  s.Title = "T";
  // All rows expand for page 3 of 10. Digits is a minimum width: 42 becomes 000042, while 1234567
  // keeps its seven digits. Names are case-sensitive, and unknown ones stay in the text as
  // written. The last row shows that the closing brackets tell Seite from Seiten: "3" and "10"
  // join to "310".
  struct {
    std::string Template;
    int32_t Bates;
    int32_t Digits;
    std::string Expect;
  } cases[] = {
      {"Seite <<Seite>> von <<Seiten>>", 1, 6, "Seite 3 von 10"},
      {"<<Page>>/<<Pages>>", 1, 6, "3/10"},
      {"<<Bates>>", 42, 6, "ABC000042"},
      {"<<Bates>>", 1234567, 6, "ABC1234567"},
      {"<<seite>> <<PAGE>>", 1, 6, "<<seite>> <<PAGE>>"},
      {"<<Datei>> <<File>> <<Titel>> <<Title>>", 1, 6, "a.pdf a.pdf T T"},
      {"<<Datum>> <<Date>>", 1, 6, "05.03.2026 2026-03-05"},
      {"<<Seite>><<Seiten>>", 1, 6, "310"},
  };
  for (const auto& c : cases) {
    s.BatesDigits = c.Digits;
    EXPECT_EQ(PdfExpandPlaceholders(c.Template, s, 3, 10, c.Bates), c.Expect) << c.Template;
  }
  // The clock is shared beyond this test, so the fixed time has to go again.
  ClearClock();
}

// Page numbers, Bates numbers over a selection, the marking, and removal back to the original.
TEST(PageTools, HeaderFooterAddAndRemove) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "pdftoppm");
  TTempDir dir;
  auto doc = Pages(10);
  const std::string original = Save(*doc, dir, "orig.pdf");
  // The defaults enter an expected number below: the header baseline 808.89 is the page height
  // 841.89 less 33, the sum of default margin and font size.
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.FooterCenter = "Seite <<Seite>> von <<Seiten>>";
  s.HeaderRight = "<<Bates>>";
  s.HeaderLeft = "   ";
  // Indices 2, 4 and 5 are pages 3, 5 and 6. The page number follows the position in the document,
  // the Bates number the position in the selection: page 3 gets 000001 and page 6 gets 000003.
  PdfAddHeaderFooter(doc.get(), s, {2, 4, 5});
  EXPECT_EQ(CountOf(Content(*doc, 2), "/Artifact <</Type /Pagination /Subtype /Footer /ZPTool /HeaderFooter>> BDC\n"), 1);
  EXPECT_EQ(CountOf(Content(*doc, 2), "/ZPTool /HeaderFooter"), 2);  // the blank left header draws nothing
  const std::string path = Save(*doc, dir, "hf.pdf");
  EXPECT_EQ(RunProgram({"qpdf", "--check", path}).ExitCode, 0);
  EXPECT_NE(PdfToText(path, 3).find("Seite 3 von 10"), std::string::npos);
  EXPECT_NE(PdfToText(path, 3).find("000001"), std::string::npos);
  EXPECT_NE(PdfToText(path, 6).find("000003"), std::string::npos);
  EXPECT_EQ(PdfToText(path, 1).find("Seite"), std::string::npos);
  const std::string qdf = dir.File("hf.qdf");
  RunProgram({"qpdf", "--qdf", "--object-streams=disable", path, qdf});
  EXPECT_NE(ReadText(qdf).find("/ZPTool /HeaderFooter"), std::string::npos);

  // The header line sits MarginY + FontSize below the top of the crop box.
  EXPECT_NE(Content(*doc, 2).find(" 808.89 Td"), std::string::npos) << Content(*doc, 2);

  // Removal goes by kind, so asking for watermark and background must leave the header and footer
  // sections alone.
  EXPECT_EQ(PdfRemoveAdditions(doc.get(), {paWatermark, paBackground}), 0);
  // The result counts changed pages, not sections: three pages carried two sections each, and the
  // answer is 3.
  EXPECT_EQ(PdfRemoveAdditions(doc.get(), {paHeaderFooter}), 3);
  EXPECT_EQ(Content(*doc, 2).find("ZPTool"), std::string::npos);
  const std::string removed = Save(*doc, dir, "removed.pdf");
  EXPECT_EQ(PdfToText(removed, 3).find("Seite"), std::string::npos);
  const TRaster a = RenderPage(original, 3, 36), b = RenderPage(removed, 3, 36);
  // Makes sure that there are pixels to compare; two empty pictures would not differ either. The
  // function given to DifferentPixels names pixels to leave out, here none.
  ASSERT_GT(a.W, 0);
  EXPECT_EQ(DifferentPixels(a, b, 0, [](int, int) { return false; }), 0);
}

TEST(PageTools, HeaderFooterErrors) {
  auto doc = Pages(2);
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.FooterCenter = "x";
  // Index 0 is good and index 7 is beyond the two pages. The call works through the list in order,
  // so a caller that catches the error holds a partly changed document.
  EXPECT_THROW(PdfAddHeaderFooter(doc.get(), s, {0, 7}), EpdfError);
  EXPECT_NE(Content(*doc, 0).find("ZPTool"), std::string::npos);  // pages before the bad index keep it
}

// On a page shown turned a quarter the additions stand as on an upright page.
TEST(PageTools, AdditionsFollowRotation) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  // The media box stays upright and only the display turns, so the additions have to be turned
  // against the page to read level.
  auto doc = Pages(1, "595.276", "841.89", "/Rotate 90");
  TpdfHeaderFooter s = TpdfHeaderFooter::Default();
  s.FooterCenter = "Fusszeile";
  s.FontSize = 12;
  PdfAddHeaderFooter(doc.get(), s, {});
  TpdfWatermark w = TpdfWatermark::Default();
  w.Text = "ENTWURF";
  w.Angle = 0;
  PdfAddWatermark(doc.get(), w, {});
  const std::string path = Save(*doc, dir, "rot.pdf");
  // Shown 841.89 wide and 595.276 high: the footer is horizontal, centred, near the bottom.
  const TpdfRect f = WordBox(path, "Fusszeile");
  ASSERT_FALSE(f.IsEmpty());
  // A line that followed the unrotated page would be shown standing, with a box higher than wide.
  EXPECT_GT(f.Width(), f.Height());
  EXPECT_NEAR((f.Left + f.Right) / 2, 841.89 / 2, 2);
  // Bottom is measured from the top edge here: above 551.276 of 595.276 means within the lowest 44
  // points.
  EXPECT_GT(f.Bottom, 595.276 - 24 - 20);
  // The watermark at angle 0 runs level on the page as shown.
  const TpdfRect m = WordBox(path, "ENTWURF");
  ASSERT_FALSE(m.IsEmpty());
  EXPECT_GT(m.Width(), 3 * m.Height());
}

TEST(PageTools, WatermarkSizeAndOpacity) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  auto doc = Pages(2);
  TpdfWatermark w = TpdfWatermark::Default();
  w.Text = "VERTRAULICH";
  w.Angle = 0;
  // Only the first page is marked; the second stays clean for the check with one letter.
  PdfAddWatermark(doc.get(), w, {0});
  EXPECT_NE(Content(*doc, 0).find("/ZPTool /Watermark>> BDC"), std::string::npos);
  EXPECT_NE(Content(*doc, 0).find(" gs"), std::string::npos);
  const TpdfRect box = WordBox(Save(*doc, dir, "wm.pdf"), "VERTRAULICH");
  ASSERT_FALSE(box.IsEmpty());
  // 70 percent of the A4 diagonal (1031.1 points), centred on the page.
  EXPECT_NEAR(box.Width(), 721.8, 4);
  EXPECT_NEAR((box.Left + box.Right) / 2, 595.276 / 2, 2);

  // One letter is capped at 300 points; Opacity 1 writes no graphics state.
  w.Text = "X";
  w.Opacity = 1;
  // Stretching a single letter to 70 percent of the diagonal would need a size far beyond 300, so
  // this row reaches the cap. The content is kept in c afterwards to prove that the blank text
  // adds not one byte.
  PdfAddWatermark(doc.get(), w, {1});
  const std::string c = Content(*doc, 1);
  EXPECT_NE(c.find(" 300 Tf"), std::string::npos) << c;
  EXPECT_EQ(c.find(" gs"), std::string::npos);
  // Blank text does nothing.
  w.Text = "  ";
  PdfAddWatermark(doc.get(), w, {1});
  EXPECT_EQ(Content(*doc, 1), c);
}

// Behind the content and removed again: the page draws exactly what it drew before.
TEST(PageTools, WatermarkBehindAndBackgroundRemoved) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "qpdf");
  TTempDir dir;
  auto doc = Pages(2);
  const std::string original = Save(*doc, dir, "orig.pdf");
  TpdfWatermark w = TpdfWatermark::Default();
  w.Text = "ENTWURF";
  w.Behind = true;
  PdfAddWatermark(doc.get(), w, {});
  // The first page now holds two watermarks and the second page one. The removal below still
  // reports 2, because it counts pages.
  PdfAddWatermark(doc.get(), w, {0});
  PdfAddBackground(doc.get(), {0}, 1, 1, 0.8);
  const std::string c = Content(*doc, 0);
  // The background was added last and still has to come first, or it would cover the watermark.
  // find gives the largest value for a missing text, so these two comparisons together also prove
  // that both sections exist.
  EXPECT_LT(c.find("/ZPTool /Background"), c.find("/ZPTool /Watermark"));
  EXPECT_LT(c.find("/ZPTool /Watermark"), c.find("(Page 1)"));
  // An unmatched q or Q in an addition would carry its colours or matrix over into the page's own
  // content.
  EXPECT_EQ(CountOf(c, "q"), CountOf(c, "Q"));
  const std::string added = Save(*doc, dir, "added.pdf");
  EXPECT_EQ(RunProgram({"qpdf", "--check", added}).ExitCode, 0);
  const TRaster a = RenderPage(original, 1, 36), b = RenderPage(added, 1, 36);
  EXPECT_GT(DifferentPixels(a, b, 0, [](int, int) { return false; }), 0);
  // The blue rectangle of the page stays on top of background and watermark.
  EXPECT_EQ(b.At(200 * 36 / 72, (841 - 170) * 36 / 72)[2], 255);

  // No header or footer was added, so nothing may be touched; the two kinds that follow are taken
  // away one after the other to show that they do not depend on each other.
  EXPECT_EQ(PdfRemoveAdditions(doc.get(), {paHeaderFooter}), 0);
  EXPECT_EQ(PdfRemoveAdditions(doc.get(), {paWatermark}), 2);
  EXPECT_NE(Content(*doc, 0).find("/ZPTool /Background"), std::string::npos);
  EXPECT_EQ(PdfRemoveAdditions(doc.get(), {paBackground}), 1);
  const std::string removed = Save(*doc, dir, "removed.pdf");
  EXPECT_EQ(DifferentPixels(a, RenderPage(removed, 1, 36), 0, [](int, int) { return false; }), 0);
}

TEST(PageTools, RemoveKeepsSectionWithoutEmcAndNested) {
  auto doc = Pages(1);
  TpdfPage* p = doc->GetPage(0);
  // The first section contains a Span with its own EMC, so its end is the second EMC and not the
  // first. The second section has no EMC at all; its end is unknown, and it must stay.
  p->SetContentData(ToBytes("/Artifact <</ZPTool /Watermark>> BDC /Span <</MCID 0>> BDC (a) Tj EMC EMC\n"
                            "/X <</ZPTool /Watermark>> BDC 1 0 0 rg"),
                    false);
  EXPECT_EQ(PdfRemoveAdditions(doc.get(), {paWatermark}), 1);
  // The whole first section has gone, nested Span included, and the line break after it is where
  // the remaining content starts.
  EXPECT_EQ(Content(*doc, 0), "\n/X <</ZPTool /Watermark>> BDC 1 0 0 rg");
}

TEST(PageTools, CropTable) {
  // The margins run left, bottom, right, top: 10 on each side turns 595.276 by 841.89 into 585.276
  // and 831.89 as upper right corner. A negative margin enlarges the box. In the last row 420 +
  // 421.3 leaves 0.59 points of 841.89, which is already refused like a negative rest.
  struct {
    TpdfPageBoxKind Box;
    double L, B, R, T;
    const char* Key;
    std::string Expect;  // empty: the margins are refused
  } cases[] = {
      {pbCrop, 10, 10, 10, 10, "CropBox", "[10 10 585.276 831.89]"},
      {pbTrim, 0, 20, 0, 0, "TrimBox", "[0 20 595.276 841.89]"},
      {pbMedia, 5, 5, 5, 5, "MediaBox", "[5 5 590.276 836.89]"},
      {pbCrop, -10, 0, 0, 0, "CropBox", "[-10 0 595.276 841.89]"},
      {pbCrop, 300, 0, 300, 0, "CropBox", ""},
      {pbCrop, 0, 420, 0, 421.3, "CropBox", ""},
  };
  for (const auto& c : cases) {
    // Built anew for each row, since a box set by one row would change the starting point of the
    // next.
    auto doc = Pages(2);
    if (c.Expect.empty()) {
      try {
        PdfCropPages(doc.get(), {}, c.Box, c.L, c.B, c.R, c.T);
        ADD_FAILURE() << "no error";
      } catch (const EpdfError& e) {
        // The text is compared exactly because it is the message the error carries, umlauts
        // included.
        EXPECT_STREQ(e.what(), "Die Ränder sind größer als die Seite.");
      }
      continue;
    }
    PdfCropPages(doc.get(), {1}, c.Box, c.L, c.B, c.R, c.T);
    EXPECT_EQ(BoxOf(*doc, 1, c.Key), c.Expect) << c.Key;
    if (c.Box != pbMedia) {
      // Only index 1 was asked for, so the first page must not receive the box. For the media box
      // both pages have one from the start; there the check is that no CropBox was written beside
      // it.
      EXPECT_EQ(BoxOf(*doc, 0, c.Key), "");
    } else {
      EXPECT_EQ(BoxOf(*doc, 1, "CropBox"), "");
    }
  }
}

TEST(PageTools, CropShownByPdfinfo) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  TTempDir dir;
  auto doc = Pages(1);
  PdfCropPages(doc.get(), {}, pbCrop, 10, 10, 10, 10);
  const std::string out = RunProgram({"pdfinfo", "-box", Save(*doc, dir, "c.pdf")}).Output;
  // pdfinfo rounds to two places, so 585.276 reads 585.28. The number of blanks is part of the
  // comparison.
  EXPECT_NE(out.find("CropBox:            10.00    10.00   585.28   831.89"), std::string::npos) << out;
}

TEST(PageTools, ResizeLetterToA4) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  auto doc = Pages(2, "612", "792",
                   "/CropBox [0 0 612 792] /TrimBox [0 0 612 792] /Annots [<< /Subtype /Highlight /Rect [100 100 200 120] "
                   "/QuadPoints [100 120 200 120 100 100 200 100] >>]");
  // With scaling on, the smaller ratio wins: 595.276 / 612 = 0.972673 against 841.89 / 792 =
  // 1.063. The height left over, 841.89 - 770.357, is halved to 35.766 and centres the content.
  PdfResizePages(doc.get(), {0}, true, 595.276, 841.89);
  const std::string c = Content(*doc, 0);
  EXPECT_EQ(c.substr(0, c.find('\n')), "0.972673 0 0 0.972673 0 35.766412 cm") << c;
  EXPECT_EQ(BoxOf(*doc, 0, "MediaBox"), "[0 0 595.276 841.89]");
  // The other boxes described the old paper size and are dropped instead of converted.
  for (const char* key : {"CropBox", "TrimBox", "BleedBox", "ArtBox"}) EXPECT_EQ(BoxOf(*doc, 0, key), "") << key;
  // The annotation moved with the content.
  TpdfDict* annot = doc->ResolveDict(doc->GetPage(0)->Annotations(false)->Items(0));
  const TpdfRect r = TpdfRect::FromArray(doc->ResolveArray(annot->Get("Rect")), TpdfRect());
  EXPECT_NEAR(r.Left, 97.2673, 1e-3);
  EXPECT_NEAR(r.Bottom, 100 * 0.972673 + 35.7657, 1e-3);
  // QuadPoints lists x and y in turn, so entry 2 is the x of the second corner, 200 before
  // scaling.
  EXPECT_NEAR(doc->ResolveArray(annot->Get("QuadPoints"))->NumberAt(2, 0), 200 * 0.972673, 1e-3);

  // Without scaling the content stays put and the box is laid against its upper left corner: the
  // top stays 792 and the bottom becomes 792 - 841.89 = -49.89.
  PdfResizePages(doc.get(), {1}, false, 595.276, 841.89);
  EXPECT_EQ(BoxOf(*doc, 1, "MediaBox"), "[0 -49.89 595.276 792]");
  EXPECT_THROW(PdfResizePages(doc.get(), {}, true, 0, 100), EpdfError);

  TTempDir dir;
  const std::string out = RunProgram({"pdfinfo", "-f", "1", "-l", "2", Save(*doc, dir, "r.pdf")}).Output;
  EXPECT_NE(out.find("Page    1 size:  595.276 x 841.89 pts"), std::string::npos) << out;
}

TEST(PageTools, PageLabels) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  auto doc = Pages(6);
  // Given out of order: written ascending, as number trees require.
  PdfSetPageLabels(doc.get(), {{4, plsDecimal, "A-", 1}, {0, plsLowerRoman, "", 1}});
  // Defaults are left out: no St for a start at 1 and no P for an empty prefix. The style none
  // further down writes no S either, while its start at 5 must appear as St.
  EXPECT_EQ(doc->Catalog()->Get("PageLabels")->ToPdfString(),
            "<</Nums [0 <</Type /PageLabel/S /r>> 4 <</Type /PageLabel/S /D/P (A-)>>]>>");
  const std::string path = Save(*doc, dir, "l.pdf");
  const TRunResult r = QpdfJsonQuery(path, "print(','.join(l['label'].get('/P','') + l['label'].get('/S','') for l in js['pagelabels']))");
  EXPECT_EQ(Trim(r.Output), "/r,u:A-/D") << r.Output;
  PdfSetPageLabels(doc.get(), {{0, plsNone, "X", 5}});
  EXPECT_EQ(doc->Catalog()->Get("PageLabels")->ToPdfString(), "<</Nums [0 <</Type /PageLabel/P (X)/St 5>>]>>");
  // An empty list takes the whole entry out of the catalog instead of writing an empty tree.
  PdfSetPageLabels(doc.get(), {});
  EXPECT_FALSE(doc->Catalog()->Has("PageLabels"));
}

TEST(PageTools, NUpSheets) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf", "pdftotext");
  TTempDir dir;
  auto doc = Pages(5);
  // Five pages on sheets of two by two cells need two sheets, and the second has one filled cell.
  // The source document is left as it was.
  auto sheets = PdfNUp(doc.get(), 2, 2, true, 595.276, 841.89, 20);
  ASSERT_EQ(sheets->PageCount(), 2);
  EXPECT_EQ(doc->PageCount(), 5);
  const std::string c1 = Content(*sheets, 1);
  EXPECT_EQ(CountOf(c1, " Do Q"), 1);
  // Names start again on each sheet: the fifth page is P0 on its own sheet.
  EXPECT_NE(c1.find("/P0 Do"), std::string::npos);
  // One stroked frame per cell, switched on by the true in the call.
  EXPECT_EQ(CountOf(Content(*sheets, 0), " re S Q"), 4);
  const std::string path = Save(*sheets, dir, "n.pdf");
  EXPECT_EQ(RunProgram({"qpdf", "--check", path}).ExitCode, 0);
  const std::string info = RunProgram({"pdfinfo", path}).Output;
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89"), std::string::npos) << info;
  // Reading order: top-left, top-right, bottom-left, bottom-right.
  const std::string t = PdfToText(path, 1);
  EXPECT_LT(t.find("Page 1"), t.find("Page 2"));
  EXPECT_LT(t.find("Page 2"), t.find("Page 3"));
  EXPECT_LT(t.find("Page 3"), t.find("Page 4"));
  EXPECT_NE(PdfToText(path, 2).find("Page 5"), std::string::npos);

  // Zero or negative cell counts are refused, and so is a spacing of 400, which leaves no room for
  // cells on a sheet 595 wide. A document without pages is no error and gives no sheets.
  EXPECT_THROW(PdfNUp(doc.get(), 0, 2, false, 595, 842, 10), EpdfError);
  EXPECT_THROW(PdfNUp(doc.get(), 2, -1, false, 595, 842, 10), EpdfError);
  EXPECT_THROW(PdfNUp(doc.get(), 2, 2, false, 595, 842, 400), EpdfError);
  auto empty = TpdfDocument::Create();
  EXPECT_EQ(PdfNUp(empty.get(), 2, 2, false, 595, 842, 10)->PageCount(), 0);
}

// Each cell renders like its page scaled; a turned page is placed as it is shown.
TEST(PageTools, NUpCellsRenderLikeTheirPages) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  // The page is square, so the quarter turn changes the picture but not the size, and the cell of
  // 400 by 400 fits it at scale 1.
  auto doc = Pages(2, "400", "400", "/Rotate 90");
  auto sheets = PdfNUp(doc.get(), 2, 1, false, 800, 400, 0);
  const TRaster page = RenderPage(Save(*doc, dir, "src.pdf"), 1, 36);
  const TRaster sheet = RenderPage(Save(*sheets, dir, "n.pdf"), 1, 36);
  ASSERT_EQ(page.W, 200);
  ASSERT_EQ(sheet.W, 400);
  // The left cell is the first page at scale 1: compare it pixel for pixel.
  int diff = 0;
  // Runs over the size of the page and so reads only the left half of the sheet, which is twice as
  // wide.
  for (int y = 0; y < page.H; ++y)
    for (int x = 0; x < page.W; ++x)
      for (int ch = 0; ch < 3; ++ch)
        if (std::abs(page.At(x, y)[ch] - sheet.At(x, y)[ch]) > 40) ++diff;
  // diff counts colour channels, so one pixel can add three. The allowance is for edges that are
  // smoothed a little differently when drawn through a form.
  EXPECT_LT(diff, 30);
}
