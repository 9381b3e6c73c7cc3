// Printing of PDF documents: page ranges, N-up grids, sheet planning (one per sheet, N-up,
// booklet, poster) and the direct print through a private CUPS server.
#include "app/print/zefPDFApp.Print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "platform/skia/zefSkia.h"
#include "report/printing/zefReport.Printing.Cups.h"
#include "tests/common/CupsTestServer.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;
using zef::test::ToBytes;

// Width and height in PDF points; ColouredPdf writes them straight into the MediaBox.
struct TPageSpec {
  double W, H;
};

// Page k is filled with red k × 15 + 10 (green 128, blue 0): its number shows in any pixel.
std::string ColouredPdf(const std::vector<TPageSpec>& APages) {
  // An object's number is its place in this list plus one, so the catalog is object 1 and the page
  // tree object 2. The page tree stays empty until the loop has collected the kids.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (size_t k = 0; k < APages.size(); ++k) {
    // Taken before the page is pushed, so it is the page's own number, and its content stream
    // follows as page + 1. The first page gets objects 3 and 4, the second 5 and 6.
    const size_t page = objs.size() + 1;
    char content[160];
    // PDF colours run from 0 to 1, hence the division: page 1 gives 25 / 255 = 0.0980. Red stays
    // in range up to k = 16 (250); a longer document would need a smaller step.
    std::snprintf(content, sizeof content, "%.4f 0.502 0 rg 0 0 %.2f %.2f re f", (static_cast<double>(k) * 15 + 10) / 255.0,
                  APages[k].W, APages[k].H);
    char body[200];
    std::snprintf(body, sizeof body, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents %zu 0 R >>",
                  APages[k].W, APages[k].H, page + 1);
    objs.push_back(body);
    // Length counts the drawing commands alone, not the line breaks that set them off from the
    // stream keywords.
    objs.push_back("<< /Length " + std::to_string(std::strlen(content)) + " >>\nstream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) + " >>";
  return zef::test::MakePdf(objs);
}

// AName matters although the bytes come from memory: the poster labels and the CUPS job name are
// checked against it.
std::unique_ptr<TzpDocument> Doc(const std::vector<TPageSpec>& APages, const std::string& AName = "/tmp/Plan.pdf") {
  auto d = std::make_unique<TzpDocument>();
  d->LoadPdf(AName, ToBytes(ColouredPdf(APages)), "");
  return d;
}

std::vector<TPageSpec> A4Pages(int n) { return std::vector<TPageSpec>(static_cast<size_t>(n), {595, 842}); }

// The page number (0-based) an image item shows, from its centre pixel; -1 when unclear.
int ShownPage(const TzrDrawItem& AItem) {
  ISkImage img = TSkImage::MakeFromEncoded(AItem.ImageData);
  if (!img) return -1;
  uint8_t px[4] = {};
  img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px, 4, img->Width() / 2, img->Height() / 2, 1, 1);
  // Rounds to the nearest page, then accepts a deviation of at most 2. Red 41 gives k = 2,
  // expected 40, so page 2; red 33 also rounds to 2 but is 7 off and gives -1. A buffer left at
  // zero gives -1 too.
  const int k = static_cast<int>(std::lround((px[0] - 10) / 15.0));
  return std::abs(px[0] - (k * 15 + 10)) <= 2 ? k : -1;
}

// Keeps the item order and skips frame lines and labels. The pointers lead into the page's own
// items, so they must be fetched again once the report is replaced.
std::vector<const TzrDrawItem*> Images(const TzrRenderedPage* APage) {
  std::vector<const TzrDrawItem*> v;
  for (const auto& it : APage->Items())
    if (it.Kind == zdkImage) v.push_back(&it);
  return v;
}

// The red value of the centre pixel of a binary PPM ("P6 w h 255" and the pixels).
int CentreRed(const std::string& APpm) {
  int w = 0, h = 0, max = 0, used = 0;
  // %n stores how many characters were read and does not count in the result, so a full header
  // gives 3.
  if (std::sscanf(APpm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || w < 1 || h < 1) return -1;
  // One whitespace byte separates the header from the pixels. With "P6 2 2 255" used is 10, the
  // pixels start at 11, and the centre pixel (1, 1) lies at 11 + 3 × 3 = 20.
  const size_t at = static_cast<size_t>(used) + 1 + (static_cast<size_t>(h / 2) * static_cast<size_t>(w) + static_cast<size_t>(w / 2)) * 3;
  return at < APpm.size() ? static_cast<uint8_t>(APpm[at]) : -1;
}

std::vector<int32_t> AllPages(int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

TEST(PrintLayout, PageRanges) {
  struct Case {
    const char* Text;
    bool Ok;
    std::vector<int32_t> Pages;
  };
  // Text counts pages from 1, results from 0. Falling ranges and duplicates are kept and empty
  // parts skipped, but a text that names no page fails. A range past the last page is refused, not
  // cut off.
  const Case cases[] = {
      {"1-3, 5", true, {0, 1, 2, 4}}, {"8-", true, {7, 8, 9}},      {"-2", true, {0, 1}},
      {"5-3", true, {4, 3, 2}},       {"1;2", true, {0, 1}},         {"2 \xE2\x80\x93 4", true, {1, 2, 3}},
      {",,3,,", true, {2}},           {"2,2", true, {1, 1}},         {"0", false, {}},
      {"11", false, {}},              {"a-b", false, {}},            {"", false, {}},
      {"1-11", false, {}},            {",,", false, {}},             {"99999999999", false, {}},
  };
  for (const Case& c : cases) {
    // The 42 shows that a failed parse empties the vector instead of leaving old contents behind.
    std::vector<int32_t> pages = {42};
    EXPECT_EQ(ZpParsePageRanges(c.Text, 10, pages), c.Ok) << c.Text;
    EXPECT_EQ(pages, c.Pages) << c.Text;
  }
  // Odd and even go by the printed number, so odd pages have even indexes. Reversing keeps the
  // same choice and only turns the order round.
  EXPECT_EQ(ZpPrintPages(10, prAll, "", 0, psOddPages, false), (std::vector<int32_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(ZpPrintPages(10, prAll, "", 0, psEvenPages, true), (std::vector<int32_t>{9, 7, 5, 3, 1}));
  EXPECT_EQ(ZpPrintPages(10, prCurrent, "", 6, psAllPages, false), (std::vector<int32_t>{6}));
  // A current page past the end is held to the last one, index 9.
  EXPECT_EQ(ZpPrintPages(10, prCurrent, "", 60, psAllPages, false), (std::vector<int32_t>{9}));
  EXPECT_TRUE(ZpPrintPages(10, prPages, "x", 0, psAllPages, false).empty());
}

TEST(PrintLayout, Grids) {
  struct Case {
    int32_t Pages;
    int32_t Cols, Rows;
    bool Landscape;
  };
  // With AllOnOne the page count sets the grid, and cells may stay empty: three pages get 2 × 2.
  // Four columns by two rows of A4 measure 2380 × 1684 points, wider than high, hence landscape.
  TzpPrintLayout all = TzpPrintLayout::Default();
  all.AllOnOne = true;
  for (const Case& c : {Case{1, 1, 1, false}, Case{3, 2, 2, false}, Case{4, 2, 2, false}, Case{8, 4, 2, true},
                        Case{10, 5, 2, true}}) {
    int32_t cols = 0, rows = 0;
    bool land = false;
    ZpPrintGrid(all, c.Pages, 595, 842, cols, rows, land);
    EXPECT_EQ(std::make_tuple(cols, rows, land), std::make_tuple(c.Cols, c.Rows, c.Landscape)) << c.Pages;
  }
  struct Fixed {
    int32_t PerSheet, Cols, Rows;
    int32_t Cols2, Rows2;
    bool Landscape;
  };
  // Columns and rows of 0 leave the grid to PerSheet. A count of 5 gets the grid of 2, and an
  // explicit 3 × 1 wins over PerSheet 4.
  for (const Fixed& f : {Fixed{2, 0, 0, 2, 1, true}, Fixed{4, 0, 0, 2, 2, false}, Fixed{6, 0, 0, 3, 2, true},
                         Fixed{16, 0, 0, 4, 4, false}, Fixed{5, 0, 0, 2, 1, true}, Fixed{4, 3, 1, 3, 1, true}}) {
    TzpPrintLayout l = TzpPrintLayout::Default();
    l.PerSheet = f.PerSheet;
    l.Cols = f.Cols;
    l.Rows = f.Rows;
    int32_t cols = 0, rows = 0;
    bool land = false;
    ZpPrintGrid(l, 7, 595, 842, cols, rows, land);
    EXPECT_EQ(std::make_tuple(cols, rows, land), std::make_tuple(f.Cols2, f.Rows2, f.Landscape)) << f.PerSheet;
  }
}

TEST(PrintSheets, OnePagePerSheetOfItsSize) {
  auto doc = Doc({{595, 842}, {283.46, 425.2}, {842, 595}});
  auto r = ZpBuildPrintSheets(doc.get(), AllPages(3), 36, TzpPrintLayout::Default(), -1);
  ASSERT_EQ(r->Count(), 3);
  EXPECT_EQ(r->Title(), doc->Title());
  for (int i = 0; i < 3; ++i) {
    const auto imgs = Images(r->GetPage(i));
    ASSERT_EQ(imgs.size(), 1u);
    // The image spans the whole sheet width, so no margin is added.
    EXPECT_EQ(imgs[0]->Width, r->GetPage(i)->Width());
    EXPECT_EQ(ShownPage(*imgs[0]), i);
  }
  EXPECT_EQ(r->GetPage(1)->Width(), ZrPtToLength(283.46));
  EXPECT_GT(r->GetPage(2)->Width(), r->GetPage(2)->Height());

  // Sheet index 1: all sheets exist, only the second is filled.
  r = ZpBuildPrintSheets(doc.get(), AllPages(3), 36, TzpPrintLayout::Default(), 1);
  ASSERT_EQ(r->Count(), 3);
  EXPECT_TRUE(r->GetPage(0)->Items().empty());
  EXPECT_EQ(r->GetPage(1)->Items().size(), 1u);
  EXPECT_TRUE(r->GetPage(2)->Items().empty());
  // An empty page list gives an empty report, while an index outside the document throws.
  EXPECT_EQ(ZpBuildPrintSheets(doc.get(), {}, 36, TzpPrintLayout::Default(), -1)->Count(), 0);
  EXPECT_THROW(ZpBuildPrintSheets(doc.get(), {7}, 36, TzpPrintLayout::Default(), -1), Exception);
}

TEST(PrintSheets, NUpOrders) {
  auto doc = Doc(A4Pages(5));
  TzpPrintLayout l = TzpPrintLayout::Default();
  l.Arrange = paMultiple;
  l.PerSheet = 4;
  l.Frames = true;
  auto r = ZpBuildPrintSheets(doc.get(), AllPages(5), 24, l, -1);
  ASSERT_EQ(r->Count(), 2);
  auto imgs = Images(r->GetPage(0));
  ASSERT_EQ(imgs.size(), 4u);
  EXPECT_EQ(r->GetPage(0)->Items().size(), 4u * 5);  // each with its four frame lines
  EXPECT_LT(imgs[0]->Left, imgs[1]->Left);
  EXPECT_EQ(imgs[0]->Top, imgs[1]->Top);
  EXPECT_LT(imgs[1]->Top, imgs[2]->Top);

  // The layout carries over from the block above, so paMultiple and the frames still apply here.
  l.Order = ooHorizontalReversed;
  l.PerSheet = 2;
  r = ZpBuildPrintSheets(doc.get(), AllPages(2), 24, l, -1);
  imgs = Images(r->GetPage(0));
  EXPECT_GT(r->GetPage(0)->Width(), r->GetPage(0)->Height());
  EXPECT_GT(imgs[0]->Left, imgs[1]->Left);

  l.Order = ooVertical;
  l.PerSheet = 4;
  // Two pages on a 2 × 2 grid are enough to tell the orders apart: vertically the second lands
  // below the first, not beside it.
  r = ZpBuildPrintSheets(doc.get(), AllPages(2), 24, l, -1);
  imgs = Images(r->GetPage(0));
  EXPECT_EQ(imgs[0]->Left, imgs[1]->Left);
  EXPECT_LT(imgs[0]->Top, imgs[1]->Top);
}

TEST(PrintSheets, BookletOrder) {
  auto doc = Doc(A4Pages(5));
  TzpPrintLayout l = TzpPrintLayout::Default();
  l.Arrange = paBooklet;
  auto r = ZpBuildPrintSheets(doc.get(), AllPages(5), 18, l, -1);
  // Five pages are filled up to eight places, four to a folded sheet. Two sheets with two sides
  // each make four report pages, and places 6 to 8 stay blank.
  ASSERT_EQ(r->Count(), 4);
  // Front 1: blank | 1, back 1: 2 | blank, front 2: blank | 3, back 2: 4 | 5.
  const std::vector<std::vector<int>> expected = {{0}, {1}, {2}, {3, 4}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_GT(r->GetPage(s)->Width(), r->GetPage(s)->Height());
    std::vector<int> shown;
    // A blank half adds no image, so a side with one page yields one entry.
    for (const TzrDrawItem* it : Images(r->GetPage(s))) shown.push_back(ShownPage(*it));
    EXPECT_EQ(shown, expected[static_cast<size_t>(s)]) << s;
  }
  // The first front side shows position 0 on the right half.
  EXPECT_GT(Images(r->GetPage(0))[0]->Left, r->GetPage(0)->Width() / 2);
  l.BookletSides = bsFront;
  // Fronts alone leave one side for each of the two sheets.
  EXPECT_EQ(ZpBuildPrintSheets(doc.get(), AllPages(5), 18, l, -1)->Count(), 2);
}

TEST(PrintSheets, Poster) {
  auto doc = Doc(A4Pages(1));
  TzpPrintLayout l = TzpPrintLayout::Default();
  l.Arrange = paPoster;
  auto r = ZpBuildPrintSheets(doc.get(), {0}, 24, l, -1);
  ASSERT_EQ(r->Count(), 9);
  for (int s = 0; s < 9; ++s) {
    const TzrRenderedPage* p = r->GetPage(s);
    EXPECT_LT(p->Width(), p->Height());
    ASSERT_EQ(Images(p).size(), 1u);
    EXPECT_EQ(std::count_if(p->Items().begin(), p->Items().end(), [](const TzrDrawItem& i) { return i.Kind == zdkLine; }), 8);
    // The label has to be the last item on the tile, after the image and lines.
    const std::string label = p->Items().back().Text;
    EXPECT_NE(label.find("– " + std::to_string(s + 1) + "/9 ("), std::string::npos) << label;
  }
  // Tiles are numbered row by row in a 3 × 3 grid: index 5 is row 5 / 3 + 1 = 2, column 5 % 3 + 1
  // = 3.
  EXPECT_NE(r->GetPage(5)->Items().back().Text.find("Plan.pdf – S. 1 – 6/9 (Zeile 2, Spalte 3)"), std::string::npos)
      << r->GetPage(5)->Items().back().Text;

  // An A4 page does not count as large here, so it stays on one sheet at its own size.
  l.PosterLargeOnly = true;
  r = ZpBuildPrintSheets(doc.get(), {0}, 24, l, -1);
  ASSERT_EQ(r->Count(), 1);
  EXPECT_EQ(Images(r->GetPage(0))[0]->Width, ZrPtToLength(595));

  // An overlap beyond the tile size is held to half a tile and ends.
  l.PosterLargeOnly = false;
  l.Overlap = 1000;
  r = ZpBuildPrintSheets(doc.get(), {0}, 24, l, -1);
  EXPECT_GT(r->Count(), 9);
  EXPECT_LE(r->Count(), kZpMaxPosterTiles);

  // The overlap goes back to a small value so that the scale alone causes the failure below.
  l.Overlap = 18;
  l.PosterScale = 100000;
  // Caught by hand because the message is checked as well; ADD_FAILURE covers the case that
  // nothing is thrown.
  try {
    ZpBuildPrintSheets(doc.get(), {0}, 24, l, -1);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Das Poster von Seite 1 bräuchte"), std::string::npos) << e.Message();
  }
}

TEST(PrintSheets, HugePageKeepsToThePixelBudget) {
  auto doc = Doc({{14400, 14400}});
  TzpPrintLayout l = TzpPrintLayout::Default();
  auto r = ZpBuildPrintSheets(doc.get(), {0}, 200, l, -1);
  ASSERT_EQ(r->Count(), 1);
  // The sheet keeps its full size; the budget limits only the pixels of the image.
  EXPECT_EQ(r->GetPage(0)->Width(), ZrPtToLength(14400));
  ISkImage img = TSkImage::MakeFromEncoded(Images(r->GetPage(0))[0]->ImageData);
  ASSERT_TRUE(img);
  // The product is formed as double, since two large int sides could overflow.
  EXPECT_LE(static_cast<double>(img->Width()) * img->Height(), kZpPrintPixelBudget);
  // The lower bound keeps a uselessly small image from passing the budget check.
  EXPECT_GT(img->Width(), 1000);
}

TEST(PrintSheets, Grayscale) {
  auto doc = Doc(A4Pages(1));
  TzpPrintLayout l = TzpPrintLayout::Default();
  l.Grayscale = true;
  auto r = ZpBuildPrintSheets(doc.get(), {0}, 18, l, -1);
  ISkImage img = TSkImage::MakeFromEncoded(Images(r->GetPage(0))[0]->ImageData);
  ASSERT_TRUE(img);
  uint8_t px[4] = {};
  img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px, 4, img->Width() / 2, img->Height() / 2, 1, 1);
  // (299 × 10 + 587 × 128 + 114 × 0) div 1000 = 78
  EXPECT_EQ(px[0], 78);
  // Equal channels make a neutral grey; the page itself was filled with 10, 128, 0.
  EXPECT_EQ(px[1], 78);
  EXPECT_EQ(px[2], 78);
}

TEST(PrintDirect, MixedSizesOnTheDefaultPrinter) {
  ZEF_REQUIRE_TOOLS("cupsd", "lpadmin", "lp", "lpstat", "lpoptions", "ipptool", "pdfinfo", "pdftoppm");
  ZEF_REQUIRE_FILES("/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  ZEF_REQUIRE(::geteuid() == 0, "root (cupsd with the cups-pdf backend)");
  zef::test::TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Direct", false);
  // ZpPrintDirect is given no printer name, so the default queue decides where the jobs go.
  cups.SetDefault(q);
  ZrRegisterCupsPrintBackend();
  auto doc = Doc({{595.28, 841.89}, {283.46, 425.2}, {841.89, 595.28}}, "/tmp/Gemischt.pdf");
  // The start value tells a callback that never ran from one that reports success with an empty
  // text. It is checked right after the call, so the callback must have run by then.
  std::string done = "not called";
  ZpPrintDirect(doc.get(), TzpPrintLayout::Default(), [&](const std::string& s) { done = s; });
  EXPECT_EQ(done, "");
  ASSERT_TRUE(cups.WaitJobsDone());
  // One job per sheet size: A4, 100 × 150 mm, A4 again.
  const auto files = cups.OutFiles(q);
  ASSERT_EQ(files.size(), 3u);
  // The third page is A4 landscape but arrives on portrait A4. It still has a job of its own,
  // because the small page lies between it and the first.
  const char* sizes[] = {"595 x 842 pts (A4)", "283 x 425 pts", "595 x 842 pts (A4)"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string info = RunProgram({"pdfinfo", files[i]}).Output;
    EXPECT_NE(info.find(sizes[i]), std::string::npos) << info;
    // The page's own colour arrives: red 15 × i + 10 at the centre.
    EXPECT_NEAR(CentreRed(RunProgram({"pdftoppm", "-scale-to", "16", files[i]}).Output), static_cast<int>(i) * 15 + 10, 3)
        << i;
  }
  const std::string jobs = cups.Jobs();
  EXPECT_NE(jobs.find("job-name (nameWithoutLanguage) = Gemischt"), std::string::npos) << jobs;
  // The custom size is named in millimetres: 283.46 / 72 × 25.4 = 100 and 425.2 / 72 × 25.4 = 150.
  EXPECT_NE(jobs.find("custom_100x150mm_100x150mm"), std::string::npos) << jobs;
}

}  // namespace
