/*
 * Checks how pictures and plain text become PDF pages, comparing page count, page size and
 * placement with values worked out by hand. The tests build their input in memory, let the library
 * append pages to a document and read back the media box and content stream. Repeated calls on one
 * document append, so page indices follow call order. Later parts of some tests save a file and
 * let qpdf and the poppler tools judge it, after the geometry has been checked without them.
 */
#include <gtest/gtest.h>

#include <regex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Tiff.h"
#include "pdf/prepress/zefPdf.Export.Pages.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// The casts widen before multiplying, so large sizes do not overflow int32_t. All four channels
// are 200, alpha included.
TBytes Png(int32_t w, int32_t h) {
  TBytes rgba(size_t(w) * size_t(h) * 4, 200);
  return PdfPngEncode(w, h, rgba, 0);
}

// A JPEG header up to its frame: enough for the page geometry, which never decodes it.
TBytes JpegHeader(int32_t w, int32_t h) {
  // The frame segment's length 11 counts itself, the precision, both sizes and one three-byte
  // component. Height comes before width, each high byte first: 4000 becomes 0x0F 0xA0, 3000
  // becomes 0x0B 0xB8.
  return {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0,
          0xFF, 0xD9};
}

std::string Content(TpdfDocument* doc, int32_t page) { return ToString(doc->GetPage(page)->ContentData()); }

// The origin is pinned as well as the size, because the placement offsets are compared as absolute
// page coordinates.
void ExpectBox(TpdfDocument* doc, int32_t page, double w, double h) {
  const TpdfRect r = doc->GetPage(page)->MediaBox();
  EXPECT_NEAR(r.Left, 0, 1e-9);
  EXPECT_NEAR(r.Bottom, 0, 1e-9);
  EXPECT_NEAR(r.Width(), w, 1e-6) << "page " << page;
  EXPECT_NEAR(r.Height(), h, 1e-6) << "page " << page;
}

// The numbers of the first "cm" that places the picture.
std::vector<double> PictureMatrix(const std::string& content) {
  // The pattern wants both shear entries to be 0 and a name right after "cm", so other matrices do
  // not match. The result is width, height, x and y; it is empty without a match, so callers must
  // check the size before indexing.
  std::smatch m;
  static const std::regex kCm(R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm\s*/)");
  if (!std::regex_search(content, m, kCm)) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

}  // namespace

TEST(ImagePages, PageSizesAndPlacement) {
  auto doc = TpdfDocument::Create();
  // 600 x 300 pixels at 96 dpi: 450 x 225 points; on A4 landscape, unscaled and centred.
  PdfAddImagePages(doc.get(), {Png(600, 300)}, ipImage);
  PdfAddImagePages(doc.get(), {Png(600, 300)}, ipA4);
  // 3000 x 4000 at 96 dpi on Letter: scaled by min(576 / 2250, 756 / 3000) = 0.252.
  PdfAddImagePages(doc.get(), {JpegHeader(3000, 4000)}, ipLetter);
  ASSERT_EQ(doc->PageCount(), 3);
  ExpectBox(doc.get(), 0, 450, 225);
  ExpectBox(doc.get(), 1, 841.89, 595.28);
  ExpectBox(doc.get(), 2, 612, 792);
  // One row per page: width, height, x, y. On A4 the offsets are half the free space, (841.89 -
  // 450) / 2 = 195.945 and (595.28 - 225) / 2 = 185.14. On Letter the scaled picture is 567 x 756,
  // which leaves 22.5 and 18.
  const std::vector<std::vector<double>> want = {
      {450, 225, 0, 0}, {450, 225, 195.945, 185.14}, {2250 * 0.252, 3000 * 0.252, (612 - 567) / 2.0, (792 - 756) / 2.0}};
  for (int32_t p = 0; p < 3; ++p) {
    const auto got = PictureMatrix(Content(doc.get(), p));
    ASSERT_EQ(got.size(), 4u) << Content(doc.get(), p);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[size_t(p)][i], 1e-3) << "page " << p << " value " << i;
  }

  // The JPEG above is a bare header; the picture pages proper go to the outside tools.
  ZEF_REQUIRE_TOOLS("pdfimages", "qpdf");
  TTempDir dir;
  auto real = TpdfDocument::Create();
  PdfAddImagePages(real.get(), {Png(600, 300), Png(30, 40)}, ipA4);
  real->SaveToFile(dir.File("img.pdf"));
  const TRunResult check = RunProgram({"qpdf", "--check", dir.File("img.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  const std::string list = RunProgram({"pdfimages", "-list", dir.File("img.pdf")}).Output;
  // The blanks are part of the match: pdfimages right-aligns its columns, so this finds width and
  // height side by side.
  EXPECT_NE(list.find("  600   300"), std::string::npos) << list;
  EXPECT_NE(list.find("   30    40"), std::string::npos) << list;
}

TEST(ImagePages, TiffPagesAtTheirOwnResolutionAndErrors) {
  // At their own resolution the first two pages measure 144 / 144 * 72 = 72 by 36 points and 100 /
  // 300 * 72 = 24 by 12 points. The third would be 34.56 wide at 150 dpi, so the 72 expected below
  // can only come from the fallback.
  TpdfTiffSource a{144, 72, TBytes(144 * 72 * 4, 90), 144};
  TpdfTiffSource b{100, 50, TBytes(100 * 50 * 4, 30), 300};
  TpdfTiffSource c{72, 36, TBytes(72 * 36 * 4, 250), 150};
  TBytes tiff = PdfWriteTiff({a, b, c}, tcRgb, tzDeflate);
  // The third page states no resolution: its two rational values become 0 / 100.
  auto pages = PdfReadTiff(tiff);
  ASSERT_EQ(pages.size(), 3u);
  const size_t resAt = [&] {
    // Follows the little-endian directory chain from the header to the third page. A directory is
    // a two-byte count, its 12-byte entries and the offset of the next one. The walk relies on the
    // writer emitting exactly 12 entries with XResolution at index 9; a change there means
    // changing these numbers too.
    size_t ifd = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (size_t(tiff[7]) << 24);
    for (int p = 0; p < 2; ++p) {
      const size_t next = ifd + 2 + 12 * 12;
      ifd = tiff[next] | (tiff[next + 1] << 8) | (tiff[next + 2] << 16) | (size_t(tiff[next + 3]) << 24);
    }
    const size_t entry = ifd + 2 + 9 * 12 + 8;  // XResolution's value offset
    return size_t(tiff[entry] | (tiff[entry + 1] << 8) | (tiff[entry + 2] << 16) | (size_t(tiff[entry + 3]) << 24));
  }();
  std::fill(tiff.begin() + long(resAt), tiff.begin() + long(resAt) + 4, 0);
  // Proves that the patch hit the intended bytes before any page size is judged by it.
  ASSERT_EQ(PdfReadTiff(tiff)[2].DpiX, 0);

  auto doc = TpdfDocument::Create();
  PdfAddImagePages(doc.get(), {tiff}, ipImage);
  ASSERT_EQ(doc->PageCount(), 3);
  ExpectBox(doc.get(), 0, 72, 36);
  ExpectBox(doc.get(), 1, 24, 12);
  ExpectBox(doc.get(), 2, 72, 36);  // no resolution: 72 dpi

  // Data that is no picture: the reader's message; pages of earlier pictures stay.
  try {
    PdfAddImagePages(doc.get(), {Png(10, 10), ToBytes("# notes")}, ipImage);
    // A non-fatal failure, so the page count after the block is still checked.
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_STREQ(e.what(), "Bildformat nicht unterstützt (JPEG oder PNG erwartet).");
  }
  // Three TIFF pages plus the PNG that preceded the bad data.
  EXPECT_EQ(doc->PageCount(), 4);
}

TEST(TextPages, PagesLinesAndBreaks) {
  struct TCase {
    const char* Name;
    std::string Text;
    double FontSize;
    int32_t Pages;
  };
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += "Zeile " + std::to_string(i) + "\n";
  hundred.pop_back();
  // Empty text adds no page, while a lone form feed separates two empty ones. CRLF, CR and LF each
  // end a line. At 2000 points no line fits the page, and each still gets a page of its own
  // instead of looping for room.
  const std::vector<TCase> cases = {
      {"empty", "", 11, 0},
      {"one form feed", "\f", 11, 2},
      {"short", "eins\r\nzwei\rdrei\nvier", 11, 1},
      {"hundred lines", hundred, 11, 2},
      {"huge font", "a\nb\nc", 2000, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TpdfDocument::Create();
    // Text has no picture size to follow, so ipImage yields A4 portrait here.
    PdfAddTextPages(doc.get(), c.Text, ipImage, c.FontSize);
    ASSERT_EQ(doc->PageCount(), c.Pages);
    for (int32_t p = 0; p < c.Pages; ++p) ExpectBox(doc.get(), p, 595.28, 841.89);
  }

  // 51 lines on the first page (baselines 774.19 down to 59.19), 49 on the second.
  auto doc = TpdfDocument::Create();
  PdfAddTextPages(doc.get(), hundred, ipA4, 11);
  const std::string first = Content(doc.get(), 0), second = Content(doc.get(), 1);
  // The first baseline is 841.89 - 56.7 - 11 = 774.19. Fifty steps of 14.3, which is 1.3 times the
  // font size, lead to 59.19; a 52nd line would sit at 44.89.
  EXPECT_NE(first.find("774.19"), std::string::npos) << first.substr(0, 400);
  EXPECT_NE(first.find("59.19"), std::string::npos);
  auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  // Both show operators are counted, so the test does not depend on which one the writer picks for
  // a line.
  EXPECT_EQ(count(first, " Tj") + count(first, " TJ"), 51u);
  EXPECT_EQ(count(second, " Tj") + count(second, " TJ"), 49u);

  ZEF_REQUIRE_TOOLS("pdftotext", "pdffonts", "qpdf");
  TTempDir dir;
  auto text = TpdfDocument::Create();
  const std::string longLine = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                               "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud";
  PdfAddTextPages(text.get(), "A\tB Straße\r\n" + longLine + "\fSeite zwei", ipLetter, 11);
  ASSERT_EQ(text->PageCount(), 2);
  ExpectBox(text.get(), 0, 612, 792);
  text->SaveToFile(dir.File("t.pdf"));
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("t.pdf")}).ExitCode, 0);
  const std::string got = RunProgram({"pdftotext", "-layout", dir.File("t.pdf"), "-"}).Output;
  EXPECT_NE(got.find("B Straße"), std::string::npos) << got;
  EXPECT_NE(got.find("Seite zwei"), std::string::npos);
  EXPECT_EQ(got.find(longLine), std::string::npos) << "the long line is wrapped";
  EXPECT_NE(got.find("Lorem ipsum"), std::string::npos);
  const std::string fonts = RunProgram({"pdffonts", dir.File("t.pdf")}).Output;
  EXPECT_EQ(count(fonts, "+LiberationSans"), 1u) << fonts;  // one embedded subset for all pages
  // The tab is four spaces: "B" starts after "A" and four space advances of Liberation Sans.
  const std::string bbox = RunProgram({"pdftotext", "-bbox", "-f", "1", "-l", "1", dir.File("t.pdf"), "-"}).Output;
  // The raw string needs the delimiter "re" because the pattern itself contains a parenthesis
  // followed by a quote, which would end a plain raw string.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(bbox, m, std::regex(R"re(xMin="([\d.]+)"[^>]*>B<)re"))) << bbox;
  // 56.7 + 1.779 * 11 gives about 76.27. The tolerance of 0.2 is far below one space advance of
  // 3.06, so three or five spaces would fail.
  EXPECT_NEAR(std::stod(m[1]), 56.7 + (0.667 + 4 * 0.278) * 11, 0.2);
}
