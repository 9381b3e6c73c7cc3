#include "pdf/tools/zefPdf.Ocr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// A white raster with ten dashed text-like lines at the angle (positive: falling to the right).
TBytes SkewedRaster(int32_t W, int32_t H, double AAngle) {
  TBytes px(static_cast<size_t>(W) * H * 4, 255);
  const double t = std::tan(AAngle * M_PI / 180);
  for (int32_t line = 0; line < 10; ++line)
    for (int32_t x = 40; x < W - 40; ++x) {
      if ((x / 9) % 4 == 0) continue;
      for (int32_t dy = 0; dy < 6; ++dy) {
        const auto y = static_cast<int32_t>(std::lround(50 + line * (H - 100) / 10.0 + x * t + dy));
        if (y < 0 || y >= H) continue;
        uint8_t* p = px.data() + (static_cast<size_t>(y) * W + x) * 4;
        p[0] = p[1] = p[2] = 0;
      }
    }
  return px;
}

// The red channel of an RGBA raster as a grey one (the generated rasters are black and white).
TBytes RedAsGrey(const TBytes& ARgba) {
  TBytes grey(ARgba.size() / 4);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = ARgba[i * 4];
  return grey;
}

// Pages with a black bar and no text.
std::unique_ptr<TpdfDocument> BarDocument(int32_t APages, const std::string& AMediaBox = "0 0 612 792") {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const std::string content = "0 0 0 rg 72 650 300 40 re f";
  for (int32_t i = 0; i < APages; ++i) {
    const size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + AMediaBox + "] /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>";
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objects)));
}

// An engine that answers the same words for every raster, with the result size it is given.
TpdfOcrEngine FixedEngine(std::vector<TpdfOcrWord> AWords, int32_t AWidth = 0, int32_t AHeight = 0) {
  return [=](const TBytes&, int32_t W, int32_t H, const std::string&) {
    TpdfOcrResult r;
    r.Width = AWidth ? AWidth : W;
    r.Height = AHeight ? AHeight : H;
    r.Words = AWords;
    return r;
  };
}

// A rasteriser that always returns the given raster.
TpdfPageRgbaRaster FixedRaster(TBytes APixels, int32_t AW, int32_t AH) {
  return [=](int32_t, double, int32_t& W, int32_t& H) {
    W = AW;
    H = AH;
    return APixels;
  };
}

std::string Content(TpdfDocument* D, int32_t P) { return ToString(D->GetPage(P)->ContentData()); }

// The bounding boxes pdftotext gives for a word: xMin yMin xMax yMax, top-left origin.
std::vector<std::array<double, 4>> PopplerBoxes(const std::string& APdf, const std::string& AWord,
                                                const TTempDir& ADir) {
  const std::string html = ADir.File("words.html");
  RunProgram({"pdftotext", "-bbox", APdf, html});
  const std::string text = ReadText(html);
  std::vector<std::array<double, 4>> r;
  const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" + AWord +
                      "</word>");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
    r.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return r;
}

}  // namespace

TEST(PdfOcrEstimateSkew, AnglesOfGeneratedRasters) {
  struct TCase {
    double Angle;
    double Expected;
  };
  for (const TCase& c : std::vector<TCase>{{2, 2}, {-3, -3}, {0, 0}, {0.7, 0.7}, {-11.5, -11.5}}) {
    const TBytes rgba = SkewedRaster(900, 700, c.Angle);
    const double got = PdfOcrEstimateSkew(rgba, 900, 700);
    EXPECT_NEAR(got, c.Expected, 0.05) << c.Angle;
    EXPECT_EQ(PdfOcrEstimateSkew(RedAsGrey(rgba), 900, 700), got) << c.Angle;
  }
  // Too small, too short, too empty to tell.
  EXPECT_EQ(PdfOcrEstimateSkew(SkewedRaster(15, 100, 2), 15, 100), 0);
  EXPECT_EQ(PdfOcrEstimateSkew(TBytes(100), 900, 700), 0);
  TBytes sparse(900 * 700 * 4, 255);
  for (size_t i = 0; i < 150; ++i) std::fill_n(sparse.begin() + static_cast<std::ptrdiff_t>((i * 3 * 900 + i * 5) * 4), 3, 0);
  EXPECT_EQ(PdfOcrEstimateSkew(sparse, 900, 700), 0);
}

// The grey raster is the colour raster by Leptonica's weights, pixel for pixel, a byte each: the
// recogniser reads the same page either way. A capped raster stays grey.
TEST(PdfOcrRenderRaster, GreyIsTheColourPageByteForByte) {
  const std::string content =
      "0.98 0.95 0.75 rg 0 0 200 100 re f 0.55 0.05 0.05 rg 20 20 60 30 re f 0.1 0.15 0.55 rg 100 40 80 50 re f "
      "0 0 0 rg 30 70 m 170 85 l 3 w S";
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"})));
  int32_t w = 0, h = 0, gw = 0, gh = 0;
  const TBytes rgba = PdfOcrRenderRaster(doc.get())(0, 150, w, h);
  const TBytes grey = PdfOcrRenderRaster(doc.get(), kPdfOcrMaxPixels, true)(0, 150, gw, gh);
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  ASSERT_EQ(grey.size(), static_cast<size_t>(w) * h);
  ASSERT_EQ(rgba.size(), grey.size() * 4);
  size_t differ = 0;
  std::set<int> levels;
  for (size_t i = 0; i < grey.size(); ++i) {
    const uint8_t* p = rgba.data() + i * 4;
    differ += grey[i] != ((307u * p[0] + 512u * p[1] + 205u * p[2] + 512u) >> 10);
    levels.insert(grey[i]);
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GE(levels.size(), 4u);
  const TBytes capped = PdfOcrRenderRaster(doc.get(), 10'000, true)(0, 300, gw, gh);
  // The cap sets the scale; whole pixels round the size up a little.
  EXPECT_LE(static_cast<int64_t>(gw) * gh, 10'300);
  EXPECT_EQ(capped.size(), static_cast<size_t>(gw) * gh);
}

// Estimates come in steps of 0.05 degrees: 0.15 stays below the threshold, ±0.2 turns the page.
TEST(PdfOcrPages, DeskewThreshold) {
  for (const double angle : {0.15, 0.2, -0.2}) {
    auto doc = BarDocument(1);
    const std::string before = Content(doc.get(), 0);
    const int32_t n = PdfOcrPages(doc.get(), FixedEngine({{"Wort", 100, 100, 300, 140}}),
                                  FixedRaster(SkewedRaster(900, 700, angle), 900, 700), "de", false, {}, nullptr, true, 300);
    EXPECT_EQ(n, 1);
    const std::string after = Content(doc.get(), 0);
    if (std::fabs(angle) < 0.2) {
      EXPECT_FALSE(std::regex_search(after, std::regex("q( -?[0-9.]+){6} cm\n"))) << angle;
    } else {
      // The writer keeps the old content in a q/Q of its own before the text layer.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(after, m, std::regex("q( -?[0-9.]+){6} cm\n"))) << after.substr(0, 80);
      EXPECT_LE(m.position(0), 3);
      const size_t body = after.find(before), end = after.find("\nQ\n");
      ASSERT_NE(body, std::string::npos);
      EXPECT_EQ(end, body + before.size());
      EXPECT_NE(after.find("3 Tr", end), std::string::npos) << "the text layer follows the turned content";
    }
  }
  auto doc = BarDocument(1);
  EXPECT_EQ(PdfOcrPages(doc.get(), FixedEngine({{"Wort", 1, 1, 9, 9}}), FixedRaster(TBytes(), 0, 0), "de", false, {},
                        nullptr, true, 300),
            0);
}

// The invisible layer: pdftotext finds the words where the engine saw them, the page renders as
// before, each page has its own embedded subset; with only pages without text a second pass
// does nothing, with all pages it adds a second layer.
TEST(PdfOcrPages, InvisibleTextLayer) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdftoppm", "pdffonts");
  TTempDir dir;
  auto doc = BarDocument(2);
  doc->SaveToFile(dir.File("before.pdf"));
  // 300 dpi: 72 pt = 300 px. "Rechnung" over the bar (x 72..372 pt, top 102 pt from the top).
  std::vector<std::pair<int32_t, int32_t>> progress;
  const int32_t n = PdfOcrPages(doc.get(),
                                FixedEngine({{"Rechnung", 300, 425, 800, 575}, {"Straße", 900, 425, 1400, 575},
                                             {"\x01\x02", 10, 10, 50, 50}, {"   ", 10, 10, 50, 50}}),
                                PdfOcrRenderRaster(doc.get()), "de", true, {}, [&](int32_t a, int32_t b) {
                                  progress.push_back({a, b});
                                }, false, 300);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}}));
  doc->SaveToFile(dir.File("after.pdf"));
  const auto boxes = PopplerBoxes(dir.File("after.pdf"), "Rechnung", dir);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[0][0], 72, 2);
  EXPECT_NEAR(boxes[0][2], 192, 3);
  EXPECT_EQ(PopplerBoxes(dir.File("after.pdf"), "Straße", dir).size(), 2u);
  const std::string text = RunProgram({"pdftotext", dir.File("after.pdf"), "-"}).Output;
  EXPECT_EQ(text.find('\x01'), std::string::npos);

  RunProgram({"pdftoppm", "-r", "50", "-png", dir.File("before.pdf"), dir.File("b")});
  RunProgram({"pdftoppm", "-r", "50", "-png", dir.File("after.pdf"), dir.File("a")});
  EXPECT_EQ(ReadText(dir.File("b-1.png")), ReadText(dir.File("a-1.png")));
  EXPECT_EQ(ReadText(dir.File("b-2.png")), ReadText(dir.File("a-2.png")));

  const std::string fonts = RunProgram({"pdffonts", dir.File("after.pdf")}).Output;
  const std::regex subset("[A-Z]{6}\\+\\S+.* yes +yes");
  const auto subsets = std::distance(std::sregex_iterator(fonts.begin(), fonts.end(), subset), std::sregex_iterator());
  EXPECT_EQ(subsets, 2) << fonts;

  EXPECT_FALSE(PdfOcrPageHasNoText(doc.get(), 0));
  EXPECT_EQ(PdfOcrPages(doc.get(), FixedEngine({{"Noch", 300, 425, 800, 575}}), PdfOcrRenderRaster(doc.get()), "de",
                        true, {}, nullptr, false, 300),
            0);
  EXPECT_EQ(PdfOcrPages(doc.get(), FixedEngine({{"Noch", 300, 425, 800, 575}}), PdfOcrRenderRaster(doc.get()), "de",
                        false, {1}, nullptr, false, 300),
            1);
}

// Engine results at another size, boxes outside the raster, a page too large for the pixel cap
// and a page without area: the words stay in place or are dropped, nothing breaks.
TEST(PdfOcrPages, HostileSizesAndBoxes) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  struct TCase {
    std::string MediaBox;
    int64_t Cap;
    TpdfOcrEngine Engine;
    int32_t Recognised;
    double Left;  // expected xMin of "Rechnung" in points, < 0 for no word
  };
  // A 14,400-point page at 300 dpi would be 60,000 pixels wide: the capped raster is smaller,
  // the word reported at a quarter of the raster's width still lands a quarter into the page.
  TpdfOcrEngine quarter = [](const TBytes&, int32_t W, int32_t H, const std::string&) {
    TpdfOcrResult r{W, H, {{"Rechnung", W / 4.0, H / 2.0, W / 2.0, H / 2.0 + H / 50.0}}};
    return r;
  };
  const std::vector<TCase> cases = {
      // Reported at half the raster size: boxes doubled.
      {"0 0 612 792", kPdfOcrMaxPixels, FixedEngine({{"Rechnung", 150, 200, 400, 280}}, 1275, 1650), 1, 72},
      // Partly outside the raster: cut at the right edge; wholly outside: dropped.
      {"0 0 612 792", kPdfOcrMaxPixels,
       FixedEngine({{"Rechnung", 2400, 200, 9000, 280}, {"Weg", -500, -90, -100, -10}}), 1, 576},
      {"0 0 612 792", kPdfOcrMaxPixels, FixedEngine({{"Weg", NAN, 0, 10, 10}, {"Weg", 5, 5, 5, 9}}), 1, -1},
      {"0 0 14400 14400", 1'000'000, quarter, 1, 3600},
      // A page without width is rasterised at the default size (poppler shows no text on it).
      {"0 0 0 792", kPdfOcrMaxPixels, FixedEngine({{"Rechnung", 0, 0, 300, 50}}), 1, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    auto doc = BarDocument(1, c.MediaBox);
    EXPECT_EQ(PdfOcrPages(doc.get(), c.Engine, PdfOcrRenderRaster(doc.get(), c.Cap), "de", false, {}, nullptr, false, 300),
              c.Recognised)
        << i;
    const std::string path = dir.File("h" + std::to_string(i) + ".pdf");
    doc->SaveToFile(path);
    const auto boxes = PopplerBoxes(path, "Rechnung", dir);
    if (c.Left < 0) {
      EXPECT_TRUE(boxes.empty()) << i;
      EXPECT_TRUE(PopplerBoxes(path, "Weg", dir).empty()) << i;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << i;
      EXPECT_NEAR(boxes[0][0], c.Left, c.Left / 100 + 1.5) << i;
    }
  }
}

// Pages are recognised beside each other when the machine has processors to spare: each page
// still gets its own words (the raster's width tells the engine which page it sees), every page
// is recognised once, the document is only touched on the caller's thread, and an engine error
// on one page stops the pass with that error.
TEST(PdfOcrPages, PagesRecognisedBesideEachOtherKeepTheirOwnWords) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  constexpr int32_t kPages = 9;
  const auto raster = [](int32_t APage, double, int32_t& W, int32_t& H) {
    W = 1000 + APage;
    H = 1294;
    return TBytes(static_cast<size_t>(W) * H * 4, 255);
  };
  std::atomic<int32_t> calls{0};
  std::mutex lock;
  std::set<std::thread::id> threads;
  const TpdfOcrEngine engine = [&](const TBytes&, int32_t W, int32_t H, const std::string&) {
    ++calls;
    {
      std::lock_guard<std::mutex> guard(lock);
      threads.insert(std::this_thread::get_id());
    }
    if (W - 1000 == 99) throw Exception("Texterkennung: Ungültiges Bild.");
    TpdfOcrResult r{W, H, {{"Seite" + std::to_string(W - 1000), 100, 100, 500, 160}}};
    return r;
  };
  auto doc = BarDocument(kPages);
  EXPECT_EQ(PdfOcrPages(doc.get(), engine, raster, "de", false, {}, nullptr, false, 300), kPages);
  EXPECT_EQ(calls.load(), kPages);
  if (TThread::ProcessorCount() > 1) EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  doc->SaveToFile(dir.File("ocr.pdf"));
  for (int32_t p = 0; p < kPages; ++p) {
    const std::string page = std::to_string(p + 1);
    const std::string text = RunProgram({"pdftotext", "-f", page, "-l", page, dir.File("ocr.pdf"), "-"}).Output;
    EXPECT_EQ(Trim(text), "Seite" + std::to_string(p)) << p;
  }
  // Page 99 of 120 fails: the error reaches the caller, the pages after it are not waited for.
  auto big = BarDocument(120);
  std::string error;
  try {
    PdfOcrPages(big.get(), engine, raster, "de", false, {}, nullptr, false, 300);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Texterkennung: Ungültiges Bild.");
}
