#include "pdf/tools/zefPdf.EditContent.h"

#include <gtest/gtest.h>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidthlessFont.h"
#include "tests/pdf/PageRaster.h"

namespace zefPdf_EditContent_test {

using namespace zef::test;

namespace {

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An image (red left half, white right half) at 100..200 x 500..600, a blue rectangle and a
// paragraph, under the matrix AOuter.
const char* kContent =
    "q 100 0 0 100 100 500 cm /Im1 Do Q\n"
    "0 0 1 rg 300 100 100 50 re f\n"
    "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET\n";

std::unique_ptr<TpdfDocument> Doc(const std::string& content = kContent) {
  return TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> "
                       "/XObject << /Im1 6 0 R >> >> /Contents 5 0 R >>",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", Stream("", content),
                       Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8",
                              std::string("\xff\x00\x00\xff\xff\xff", 6))})),
      "");
}

// The analysis files a lone image as a figure or as an image block.
int BlockOf(const TpdfPageLayout& L, TpdfLayoutKind k) {
  for (size_t i = 0; i < L.Blocks.size(); ++i)
    if (L.Blocks[i].Kind == k || (k == lkImage && L.Blocks[i].Kind == lkFigure)) return static_cast<int>(i);
  return -1;
}

std::string Content(TpdfDocument& d) { return ToString(d.GetPage(0)->ContentData()); }

TpdfStream* OnlyStream(TpdfDocument& d) {
  TpdfObject* c = d.GetPage(0)->Dict()->Get("Contents");
  return PdfCast<TpdfRef>(c) ? d.ResolveStream(c) : nullptr;
}

}  // namespace

TEST(EditContent, DeleteBlocks) {
  auto doc = Doc();
  auto layout = PdfAnalyzePage(doc.get(), 0);
  const int path = BlockOf(*layout, lkPath);
  ASSERT_GE(path, 0);
  TpdfObject* before = doc->GetPage(0)->Dict()->Get("Contents");
  PdfDeleteBlocks(doc.get(), *layout, {});
  PdfDeleteBlocks(doc.get(), *layout, {-1, 99});
  EXPECT_EQ(doc->GetPage(0)->Dict()->Get("Contents"), before);

  PdfDeleteBlocks(doc.get(), *layout, {path, 99});
  TpdfStream* s = OnlyStream(*doc);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Dict()->Has("Filter"));
  // The path goes with its painting operator; everything else stays byte for byte.
  EXPECT_EQ(Content(*doc),
            "q 100 0 0 100 100 500 cm /Im1 Do Q\n0 0 1 rg\n"
            "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET\n");
}

// An edit made with a layout of older content would write the old bytes back.
TEST(EditContent, StaleLayoutRefused) {
  auto doc = Doc();
  auto layout = PdfAnalyzePage(doc.get(), 0);
  PdfDeleteBlocks(doc.get(), *layout, {BlockOf(*layout, lkPath)});
  const std::string after = Content(*doc);
  EXPECT_THROW(PdfDeleteBlocks(doc.get(), *layout, {BlockOf(*layout, lkImage)}), EpdfError);
  EXPECT_THROW(PdfRotateBlock(doc.get(), *layout, BlockOf(*layout, lkImage), 1), EpdfError);
  EXPECT_EQ(Content(*doc), after);
}

TEST(EditContent, RotateKeepsCentreAndRefusesText) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  auto doc = Doc();
  auto layout = PdfAnalyzePage(doc.get(), 0);
  const int para = BlockOf(*layout, lkParagraph);
  ASSERT_GE(para, 0);
  try {
    PdfRotateBlock(doc.get(), *layout, para, 1);
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_STREQ(e.what(), "Dieser Inhalt kann nur neu gesetzt werden.");
  }
  EXPECT_EQ(Content(*doc), kContent);

  const int image = BlockOf(*layout, lkImage);
  ASSERT_GE(image, 0);
  PdfRotateBlock(doc.get(), *layout, image, 1);
  // In the image's own unit square the quarter turn about the centre is [0 1 -1 0 1 0].
  EXPECT_NE(Content(*doc).find("\nq 0 1 -1 0 1 0 cm\n"), std::string::npos) << Content(*doc);
  EXPECT_NE(Content(*doc).find("Do\nQ\n"), std::string::npos) << Content(*doc);
  auto again = PdfAnalyzePage(doc.get(), 0);
  const TpdfRect box = again->Blocks[BlockOf(*again, lkImage)].Box;
  EXPECT_NEAR((box.Left + box.Right) / 2, 150, 0.01);
  EXPECT_NEAR((box.Bottom + box.Top) / 2, 550, 0.01);
  // A quarter turn counter-clockwise puts the red half at the bottom.
  TTempDir dir;
  doc->SaveToFile(dir.File("r.pdf"));
  const TRaster r = RenderPage(dir.File("r.pdf"), 1, 72);
  ASSERT_EQ(r.H, 800);
  const uint8_t* low = r.At(150, 800 - 520);
  const uint8_t* high = r.At(150, 800 - 580);
  EXPECT_GT(low[0], 200);
  EXPECT_LT(low[1], 60);
  EXPECT_GT(high[1], 200);
}

// The conjugated matrix cancels the block's own matrix: the move is in page space.
TEST(EditContent, TransformUnderScaledMatrix) {
  auto doc = Doc("q 2 0 0 2 0 0 cm 0 0 1 rg 50 50 10 10 re f Q\n");
  auto layout = PdfAnalyzePage(doc.get(), 0);
  const int path = BlockOf(*layout, lkPath);
  ASSERT_GE(path, 0);
  PdfTransformBlock(doc.get(), *layout, path, TpdfMatrix::Translate(30, -10));
  EXPECT_NE(Content(*doc).find("q 1 0 0 1 15 -5 cm\n"), std::string::npos) << Content(*doc);
  auto again = PdfAnalyzePage(doc.get(), 0);
  const TpdfRect box = again->Blocks[BlockOf(*again, lkPath)].Box;
  EXPECT_NEAR(box.Left, 130, 0.01);
  EXPECT_NEAR(box.Bottom, 90, 0.01);
}

TEST(EditContent, ReplaceImageFitsAndCentres) {
  auto doc = Doc();
  auto layout = PdfAnalyzePage(doc.get(), 0);
  const int image = BlockOf(*layout, lkImage);
  ASSERT_GE(image, 0);
  const std::string before = Content(*doc);
  EXPECT_THROW(PdfReplaceBlockImage(doc.get(), *layout, image, ToBytes("not a picture")), EpdfError);
  EXPECT_EQ(Content(*doc), before);
  const TBytes png = PdfPngEncode(200, 100, TBytes(200 * 100 * 4, 0x80), 0);
  PdfReplaceBlockImage(doc.get(), *layout, image, png);
  EXPECT_EQ(Content(*doc).find("/Im1 Do"), std::string::npos);
  auto again = PdfAnalyzePage(doc.get(), 0);
  const TpdfRect box = again->Blocks[BlockOf(*again, lkImage)].Box;
  EXPECT_NEAR(box.Left, 100, 0.01);
  EXPECT_NEAR(box.Right, 200, 0.01);
  EXPECT_NEAR(box.Bottom, 525, 0.01);
  EXPECT_NEAR(box.Top, 575, 0.01);
}

TEST(EditContent, FamilyFromFontNameTable) {
  struct {
    const char* Name;
    const char* Family;
    bool Bold, Italic;
  } cases[] = {
      {"ABCDEF+Arial-BoldMT", "Arial", true, false},
      {"TimesNewRomanPS-ItalicMT", "Times New Roman", false, true},
      {"Helvetica", "Arial", false, false},
      {"Courier,Bold", "Courier New", true, false},
      {"Helvetica-Oblique", "Arial", false, true},
      {"", "Arial", false, false},
      {"-Odd", "-Odd", false, false},
      {"Garamond,I", "Garamond", false, true},
  };
  for (const auto& c : cases) {
    bool bold = false, italic = false;
    EXPECT_EQ(PdfFamilyFromFontName(c.Name, bold, italic), c.Family) << c.Name;
    EXPECT_EQ(bold, c.Bold) << c.Name;
    EXPECT_EQ(italic, c.Italic) << c.Name;
  }
}

TEST(EditContent, TextStyleFromBlock) {
  TpdfPageLayout layout;
  TpdfPageOp op;
  op.Fill = {0.2, 0.4, 0.6};
  layout.Ops = {TpdfPageOp{}, op};
  layout.Ops[1].Text = u"x";
  TpdfLayoutBlock b;
  b.Ops = {0, 1};
  b.FontName = "Times-Bold";
  b.FontSize = 10;
  b.Box = TpdfRect::Create(0, 0, 100, 30);
  layout.Blocks = {b};
  TpdfTextStyle s = TpdfTextStyle::FromBlock(layout, 0);
  EXPECT_EQ(s.Family, "Times New Roman");
  EXPECT_TRUE(s.Bold);
  EXPECT_DOUBLE_EQ(s.LineSpacing, 1.0);  // three lines in 30 points at size 10
  EXPECT_DOUBLE_EQ(s.Color.B, 0.6);
  layout.Blocks[0].Box = TpdfRect::Create(0, 0, 100, 12);
  layout.Blocks[0].FontSize = 0;  // a table cell
  s = TpdfTextStyle::FromBlock(layout, 0);
  EXPECT_DOUBLE_EQ(s.Size, 11);
  EXPECT_DOUBLE_EQ(s.LineSpacing, 1.2);
}

TEST(EditContent, MoveBlocks) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  auto doc = Doc();
  auto layout = PdfAnalyzePage(doc.get(), 0);
  // An image block to a box twice as wide: its horizontal scale doubles.
  PdfMoveBlock(doc.get(), *layout, BlockOf(*layout, lkImage), TpdfRect::Create(50, 400, 250, 500));
  layout = PdfAnalyzePage(doc.get(), 0);
  TpdfRect box = layout->Blocks[BlockOf(*layout, lkImage)].Box;
  EXPECT_NEAR(box.Left, 50, 0.01);
  EXPECT_NEAR(box.Right, 250, 0.01);
  EXPECT_NEAR(box.Top, 500, 0.01);

  // A paragraph whose lines would run below the page bottom: refused, nothing changed.
  const int para = BlockOf(*layout, lkParagraph);
  const std::string before = Content(*doc);
  EXPECT_THROW(PdfMoveBlock(doc.get(), *layout, para, TpdfRect::Create(300, 2, 310, 4)), EpdfError);
  EXPECT_EQ(Content(*doc), before);

  // Moved, it is set anew in an installed font at its new place.
  PdfMoveBlock(doc.get(), *layout, para, TpdfRect::Create(300, 300, 500, 340));
  TTempDir dir;
  doc->SaveToFile(dir.File("m.pdf"));
  const std::string bbox = RunProgram({"pdftotext", "-bbox", dir.File("m.pdf"), "-"}).Output;
  const size_t at = bbox.find(">Hello<");
  ASSERT_NE(at, std::string::npos) << bbox;
  const size_t w = bbox.rfind("<word", at);
  const std::string word = bbox.substr(w, at - w);
  EXPECT_NE(word.find("xMin=\"300."), std::string::npos) << word;
  EXPECT_EQ(bbox.find(">Hello<", at + 1), std::string::npos);
}

// A shown code without a Unicode mapping would vanish when the text is set anew.
TEST(EditContent, MoveRefusesUnmappedText) {
  auto doc = TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> >> "
                       "/Contents 5 0 R >>",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /zzqq] >> >>",
                       Stream("", "BT /F1 12 Tf 72 700 Td (ABCD) Tj ET\n")})),
      "");
  auto layout = PdfAnalyzePage(doc.get(), 0);
  const int para = BlockOf(*layout, lkParagraph);
  ASSERT_GE(para, 0);
  const std::string before = Content(*doc);
  EXPECT_THROW(PdfMoveBlock(doc.get(), *layout, para, TpdfRect::Create(100, 100, 400, 200)), EpdfError);
  EXPECT_EQ(Content(*doc), before);
}

// Text the page font can show is set in it, under its own resource name; other text falls
// back to a similar installed font, embedded as a subset.
TEST(EditContent, ReplaceBlockText) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdffonts", "qpdf");
  TTempDir dir;
  {
    auto doc = Doc();
    auto layout = PdfAnalyzePage(doc.get(), 0);
    const int para = BlockOf(*layout, lkParagraph);
    EXPECT_EQ(PdfBlockFontFamily(doc.get(), *layout, para), "Arial");
    PdfReplaceBlockText(doc.get(), *layout, para, "Guten Tag", TpdfTextStyle::FromBlock(*layout, para));
    const std::string c = Content(*doc);
    EXPECT_EQ(c.find("(Hello world)"), std::string::npos);
    EXPECT_NE(c.find("/F1 12 Tf\n"), std::string::npos) << c;
    EXPECT_EQ(c.find("/NF"), std::string::npos) << c;
    doc->SaveToFile(dir.File("a.pdf"));
    EXPECT_NE(RunProgram({"pdftotext", dir.File("a.pdf"), "-"}).Output.find("Guten Tag"), std::string::npos);
    EXPECT_EQ(RunProgram({"pdffonts", dir.File("a.pdf")}).Output.find("+"), std::string::npos);  // no new font
  }
  {
    auto doc = Doc();
    auto layout = PdfAnalyzePage(doc.get(), 0);
    const int para = BlockOf(*layout, lkParagraph);
    PdfReplaceBlockText(doc.get(), *layout, para, "Preis 5 \xE2\x82\xAC\r\nzweite Zeile",
                        TpdfTextStyle::FromBlock(*layout, para));
    doc->SaveToFile(dir.File("b.pdf"));
    EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("b.pdf")}).ExitCode, 0);
    const std::string text = RunProgram({"pdftotext", dir.File("b.pdf"), "-"}).Output;
    EXPECT_NE(text.find("Preis 5 \xE2\x82\xAC"), std::string::npos) << text;
    EXPECT_NE(text.find("zweite Zeile"), std::string::npos) << text;
    const std::string fonts = RunProgram({"pdffonts", dir.File("b.pdf")}).Output;
    EXPECT_NE(fonts.find("+"), std::string::npos) << fonts;  // an embedded subset
  }
  {
    auto doc = Doc();
    auto layout = PdfAnalyzePage(doc.get(), 0);
    const int para = BlockOf(*layout, lkParagraph);
    PdfReplaceBlockText(doc.get(), *layout, para, " \r\n ", TpdfTextStyle::FromBlock(*layout, para));
    EXPECT_EQ(Content(*doc).find("Hello"), std::string::npos);
    EXPECT_EQ(Content(*doc).find(" Tj"), std::string::npos);
  }
}

// New text in the page's own font without Widths is measured by the program's advances: aligned
// right it ends where it ends in the same font with those advances as Widths (at 500 a glyph it
// would start too far right and overrun the frame).
TEST(EditContent, FontWithoutWidthsMeasuredByItsProgram) {
  ZEF_REQUIRE_FILES(kWidthlessFontFile);
  ZEF_REQUIRE_TOOLS("pdftotext");
  const std::vector<std::string> font = WidthlessCffFont(6);
  ASSERT_EQ(font.size(), 3u);
  std::string widths = "/FirstChar 32 /LastChar 67 /Widths [278";
  for (int c = 33; c < 65; ++c) widths += " 500";
  widths += " 667 667 722] ";
  TTempDir dir;
  double ends[2] = {0, 0};
  for (int withWidths = 0; withWidths < 2; ++withWidths) {
    SCOPED_TRACE(withWidths ? "with Widths" : "without Widths");
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 6 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("", "BT /F1 20 Tf 100 700 Td (ABBA CAB) Tj ET"), "<< >>"};
    objs.insert(objs.end(), font.begin(), font.end());
    if (withWidths) objs[5].insert(3, widths);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
    auto layout = PdfAnalyzePage(doc.get(), 0);
    const int para = BlockOf(*layout, lkParagraph);
    ASSERT_GE(para, 0);
    TpdfTextStyle style = TpdfTextStyle::FromBlock(*layout, para);
    style.Align = taRight;
    PdfReplaceBlockText(doc.get(), *layout, para, "CAB", style);
    EXPECT_EQ(Content(*doc).find("/NF"), std::string::npos) << Content(*doc);  // the page's font
    const std::string file = dir.File(std::to_string(withWidths) + ".pdf");
    doc->SaveToFile(file);
    const std::string box = RunProgram({"pdftotext", "-bbox", file, "-"}).Output;
    const size_t word = box.find(">CAB<");
    ASSERT_NE(word, std::string::npos) << box;
    const size_t xmax = box.rfind("xMax=\"", word);
    ASSERT_NE(xmax, std::string::npos);
    ends[withWidths] = std::atof(box.c_str() + xmax + 6);
  }
  EXPECT_NEAR(ends[0], ends[1], 0.1);
}

// Rendered before and after, a moved path differs by exactly the shift.
TEST(EditContent, MovedPathRendersShifted) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  auto doc = Doc();
  doc->SaveToFile(dir.File("a.pdf"));
  auto layout = PdfAnalyzePage(doc.get(), 0);
  const int path = BlockOf(*layout, lkPath);
  ASSERT_GE(path, 0);
  // The rectangle 300..400 x 100..150 moves by (+40, -60).
  PdfMoveBlock(doc.get(), *layout, path, TpdfRect::Create(340, 40, 440, 90));
  doc->SaveToFile(dir.File("b.pdf"));
  const TRaster a = RenderPage(dir.File("a.pdf"), 1, 36), b = RenderPage(dir.File("b.pdf"), 1, 36);
  ASSERT_EQ(a.W, b.W);
  // At 36 dpi the shift is (+20, +30) pixels (y downwards); compare the region around the rectangle.
  int diff = 0;
  for (int y = 320; y < 360; ++y)
    for (int x = 140; x < 210; ++x)
      for (int ch = 0; ch < 3; ++ch)
        if (std::abs(a.At(x, y)[ch] - b.At(x + 20, y + 30)[ch]) > 40) ++diff;
  EXPECT_LT(diff, 10);
  EXPECT_GT(a.At(175, 340)[2], 200);
  EXPECT_LT(a.At(175, 340)[0], 60);
  EXPECT_GT(b.At(175 - 15, 330)[0], 200);  // the old place is empty now
}

}  // namespace zefPdf_EditContent_test
