/*
 * Exercises ink lists and ink coverage, colour classification, the preflight rules per PDF/X
 * version, print boxes and printer marks. Documents are assembled as text by DocBytes and loaded
 * by Doc; findings are flattened by Lines into one text each, so a whole result can be compared in
 * order. Plates come either from small lambdas with chosen bytes, which make the percentages
 * computable by hand, or from the real renderer, whose results are held against Ghostscript. Page
 * numbers in the API start at 0, with -1 for the document, while texts and external tools count
 * from 1.
 */
#include "pdf/prepress/zefPdf.Prepress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/text/zefPdf.Content.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Prepress_test {

namespace {

using namespace zef::test;

// The stream length comes from the data, so the large generated contents further down need no
// counting by hand.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<<" + dict + "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// Describes one page for DocBytes. Extra is written behind the standard entries of the page
// dictionary and has to begin with a blank of its own.
struct TPageSpec {
  std::string Content;
  std::string Resources = "<<>>";
  std::string Extra;  // more page entries
};

// Object 1 catalog, 2 page tree, then page i as object 3 + 2i with its content as 4 + 2i;
// the extra objects follow from 3 + 2 × pages on.
std::string DocBytes(const std::vector<TPageSpec>& pages, const std::vector<std::string>& extra = {},
                     const std::string& catalogExtra = "", const std::string& trailerExtra = "") {
  std::string kids;
  // Page i is object 3 + 2i: with two pages the tree lists 3 and 5, their contents are 4 and 6,
  // and the extra objects start at 7. Tests write these numbers into their reference strings, so
  // adding a page shifts the references to extra objects.
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R" + catalogExtra + ">>",
                                   "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + ">>"};
  for (size_t i = 0; i < pages.size(); ++i) {
    objs.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(4 + 2 * i) +
                   " 0 R /Resources " + pages[i].Resources + pages[i].Extra + ">>");
    objs.push_back(Stream("", pages[i].Content));
  }
  objs.insert(objs.end(), extra.begin(), extra.end());
  return MakePdf(objs, trailerExtra);
}

std::unique_ptr<TpdfDocument> Doc(const std::vector<TPageSpec>& pages, const std::vector<std::string>& extra = {},
                                  const std::string& catalogExtra = "", const std::string& trailerExtra = "") {
  return TpdfDocument::LoadFromBytes(ToBytes(DocBytes(pages, extra, catalogExtra, trailerExtra)), "");
}

// Parses a single object outside a document. References in it stay unresolved until a function
// such as PdfColorClass looks them up in the document it is given.
TpdfObjectPtr PdfParseObject(const std::string& text) {
  const TBytes b = ToBytes(text);
  TpdfParser p(b, 0);
  return p.ParseObject();
}

// Reduces the inks to their names in the order found, which is itself part of what the tests
// compare.
std::vector<std::string> InkNames(const std::vector<TpdfInk>& inks) {
  std::vector<std::string> names;
  for (const TpdfInk& i : inks) names.push_back(i.Name);
  return names;
}

// Findings as "CODE page count S text" lines, S being E, W or I, "!" after fixable ones.
std::vector<std::string> Lines(const std::vector<TpdfPreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const TpdfPreflightIssue& i : issues)
    out.push_back(i.Code + " " + std::to_string(i.Page) + " " + std::to_string(i.Count) + " " +
                  "EWI"[i.Severity] + (i.Fixable ? "!" : "") + " " + i.Text);
  return out;
}

// Keeps the order of the findings, so the tests can still compare sequences after the selection.
std::vector<TpdfPreflightIssue> Only(const std::vector<TpdfPreflightIssue>& issues, const std::string& code) {
  std::vector<TpdfPreflightIssue> out;
  for (const TpdfPreflightIssue& i : issues)
    if (i.Code == code) out.push_back(i);
  return out;
}

// The page checks only, under a version.
std::vector<TpdfPreflightIssue> PageIssues(TpdfDocument* doc, TpdfXVersion v, int32_t page = 0) {
  // Runs the checks of one page directly, without the document rules and without ink plates. The
  // results therefore hold no entries for page -1 that a test would have to filter out.
  TPreflight p(doc, TpdfPreflightOptions::Create(v));
  p.CheckPage(page);
  return p.Issues();
}

// A spot colour whose tint t gives the CMYK values t × (0, 0.2, 0.8, 0.2), so a full tint stands
// for 20 % magenta, 80 % yellow and 20 % black. Several tests compute with these numbers.
const char* kGoldSpace = "[/Separation /Gold /DeviceCMYK <</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                         "/C1 [0 0.2 0.8 0.2] /N 1>>]";

// Reads one uncompressed 8-bit plate that Ghostscript's tiffsep wrote: (width, ink amounts
// 0..255 per pixel, rows from the top).
const char* kPlateReader =
    "import struct,sys,glob,re\n"
    "def plate(fn):\n"
    "    d=open(fn,'rb').read(); e='<' if d[:2]==b'II' else '>'\n"
    "    off=struct.unpack(e+'I',d[4:8])[0]; n=struct.unpack(e+'H',d[off:off+2])[0]; t={}\n"
    "    for i in range(n):\n"
    "        tag,ty,cnt,v=struct.unpack(e+'HHI4s',d[off+2+i*12:off+14+i*12])\n"
    "        f=e+('H' if ty==3 else 'I')*cnt; size=struct.calcsize(f)\n"
    "        t[tag]=struct.unpack(f,v[:size] if size<=4 else d[struct.unpack(e+'I',v)[0]:][:size])\n"
    "    w,h=t[256][0],t[257][0]\n"
    "    px=b''.join(d[o:o+c] for o,c in zip(t[273],t[279]))[:w*h]\n"
    "    return w,[(255-b) if t[262][0]==1 else b for b in px]\n";

// ---- inks -----------------------------------------------------------------------------

TEST(PrepressInks, ProcessInksFirstThenEachSpotOnce) {
  // A document without spot colours still lists the four process inks, in fixed order and with
  // fixed display colours.
  auto plain = Doc({{"0 0 0 1 k 0 0 10 10 re f"}});
  const std::vector<TpdfInk> four = PdfCollectInks(plain.get());
  ASSERT_EQ(InkNames(four), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
  EXPECT_TRUE(four[0].Process);
  EXPECT_DOUBLE_EQ(four[0].G, 0.68);
  EXPECT_DOUBLE_EQ(four[3].B, 0.13);

  // Three pages share one resources dictionary (object 9); a form repeats Gold; process
  // separations, All and None add nothing; a DeviceN adds only its spot colorant, grey
  // without Colorants; a spot only in a rollover appearance is not listed.
  const std::string res = "9 0 R";
  // Three pages take objects 3 to 8, so the shared resources are object 9, the tint function 10,
  // the form 11, the normal appearance 12, the rollover appearance 13 and the annotation 14.
  auto doc = Doc({{"", res, " /Annots [14 0 R]"}, {"", res}, {"", res}},
                 {"<</ColorSpace <</G " + std::string(kGoldSpace) +
                      " /C [/Separation /Cyan /DeviceCMYK 10 0 R] /A [/Separation /All /DeviceCMYK 10 0 R]"
                      " /N [/Separation /None /DeviceCMYK 10 0 R] /D [/DeviceN [/Cyan /Spot1] /DeviceCMYK 10 0 R]>>"
                      " /XObject <</Fm 11 0 R>>>>",
                  "<</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1>>",
                  Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources <</ColorSpace <</G2 " +
                             std::string(kGoldSpace) + ">>>>",
                         ""),
                  Stream("/Subtype /Form /BBox [0 0 1 1] /Resources <</ColorSpace <</S [/Separation /Silver "
                         "/DeviceGray 10 0 R]>>>>",
                         ""),
                  Stream("/Subtype /Form /BBox [0 0 1 1] /Resources <</ColorSpace <</S [/Separation /Bronze "
                         "/DeviceGray 10 0 R]>>>>",
                         ""),
                  "<</Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP <</N 12 0 R /R 13 0 R>>>>"});
  const std::vector<TpdfInk> inks = PdfCollectInks(doc.get());
  // The spots follow in the order they are met: the page resources give Gold and Spot1, the
  // annotation's normal appearance gives Silver. Gold in the form is recognised by its ink name,
  // although its resource name there is G2 and not G.
  ASSERT_EQ(InkNames(inks),
            (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Gold", "Spot1", "Silver"}));
  EXPECT_FALSE(inks[4].Process);
  // Gold at full tint is its alternate CMYK 0/20/80/20: a warm yellow, not the grey default.
  EXPECT_GT(inks[4].R, 0.6);
  EXPECT_LT(inks[4].B, 0.4);
  // Spot1 comes from a DeviceN without a Colorants entry, so no colour can be computed for it
  // alone and medium grey stands in.
  EXPECT_DOUBLE_EQ(inks[5].R, 0.5);
  EXPECT_DOUBLE_EQ(inks[5].B, 0.5);
}

// A raster of fixed plates per ink name.
TpdfPlateRaster FixedPlates(std::map<std::string, TBytes> plates, int32_t w, int32_t h, double* dpiSeen = nullptr) {
  // The plates are copied into the raster, so the map may be a temporary; the dpi target must
  // outlive it. An ink without an entry gets an empty plate of the same size. The coverage has to
  // ask for plates without spots folded in, which the expectation on the flag enforces at each
  // call.
  return [plates, w, h, dpiSeen](int32_t, const std::string& ink, bool spots, int32_t& W, int32_t& H, double dpi) {
    EXPECT_FALSE(spots);
    if (dpiSeen) *dpiSeen = dpi;
    W = w;
    H = h;
    auto it = plates.find(ink);
    return it == plates.end() ? TBytes(static_cast<size_t>(w) * h, 0) : it->second;
  };
}

TEST(PrepressInks, CoverageSumsUsablePlates) {
  auto doc = Doc({{""}});
  // Without a raster there is nothing to measure: the result is empty rather than a list of inks
  // at 0 %.
  const TpdfInkCoverage none = PdfInkCoverage(doc.get(), 0, nullptr, 50, 300);
  EXPECT_TRUE(none.Inks.empty());
  EXPECT_EQ(none.Width, 0);

  const TpdfInkCoverage cyan = PdfInkCoverage(doc.get(), 0, FixedPlates({{"Cyan", TBytes(4, 255)}}, 2, 2), 50, 300);
  EXPECT_EQ(cyan.Inks, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
  // Plate bytes run from 0 to 255 and the results are percentages: four bytes of 255 average to
  // 100, and since the other plates are empty the total per pixel is 100 as well.
  EXPECT_EQ(cyan.Average, (std::vector<double>{100, 0, 0, 0}));
  EXPECT_EQ(cyan.Total, (std::vector<uint16_t>{100, 100, 100, 100}));
  EXPECT_EQ(cyan.MaxTotal, 100);
  EXPECT_EQ(cyan.OverLimit, 0);

  // All four inks on one pixel of four: 400 there, a quarter above 300.
  const TBytes one = {255, 0, 0, 0};
  // Only the first pixel carries ink, in all four plates: its total is 400 %, one pixel of four
  // above 300 gives 25 % over the limit, and each ink averages 100 / 4 = 25.
  const TpdfInkCoverage rich = PdfInkCoverage(
      doc.get(), 0, FixedPlates({{"Cyan", one}, {"Magenta", one}, {"Yellow", one}, {"Black", one}}, 2, 2), 50, 300);
  EXPECT_EQ(rich.Total[0], 400);
  EXPECT_EQ(rich.MaxTotal, 400);
  EXPECT_EQ(rich.OverLimit, 25);
  EXPECT_EQ(rich.Average[2], 25);

  // A plate of another size or too short is left out; the first usable one fixes the size.
  TpdfPlateRaster odd = [](int32_t, const std::string& ink, bool, int32_t& W, int32_t& H, double) {
    W = 2;
    H = 2;
    if (ink == "Cyan") return TBytes(3, 255);  // too short
    if (ink == "Yellow") {
      W = H = 1;
      return TBytes(1, 255);  // another size
    }
    return TBytes(4, 255);
  };
  const TpdfInkCoverage mixed = PdfInkCoverage(doc.get(), 0, odd, 50, 300);
  // A plate left out keeps its place in the list with an average of 0, so indices still match the
  // ink names. Magenta and Black alone give the total of 200.
  EXPECT_EQ(mixed.Average, (std::vector<double>{0, 100, 0, 100}));
  EXPECT_EQ(mixed.MaxTotal, 200);
  EXPECT_EQ(mixed.Width, 2);
}

// Hostile: a 14,400-unit square page at 50 dpi would be 100 million pixels per plate.
TEST(PrepressInks, HugePageStaysWithinThePlateBudget) {
  auto doc = TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R>>",
                       Stream("", "0 0 0 1 k 0 0 7200 14400 re f")})),
      "");
  double dpi = 0;
  // The fake raster only records the resolution asked for. At 50 dpi a side would have 14,400 × 50
  // / 72 = 10,000 pixels, so the coverage has to ask for less.
  PdfInkCoverage(doc.get(), 0, FixedPlates({}, 1, 1, &dpi), 50, 300);
  EXPECT_LT(dpi, 50);
  EXPECT_LE(std::pow(14400 * dpi / 72, 2), static_cast<double>(kPdfInkMaxPlatePixels));
  const double before = CpuSeconds();
  const TpdfInkCoverage c = PdfInkCoverage(doc.get(), 0, PdfSkiaPlateRaster(doc.get(), {}), 50, 300);
  // The renderer works in whole pixels, so each side may come out slightly larger than computed;
  // the extra terms allow for about two pixels per side.
  EXPECT_LE(static_cast<int64_t>(c.Width) * c.Height, kPdfInkMaxPlatePixels + 2 * c.Width + 2 * c.Height);
  // The content fills the left half of the page with black, and this average must survive the
  // reduced resolution.
  EXPECT_NEAR(c.Average[3], 50, 0.5);
  // The limit is on CPU time measured since the start value, so waiting for other processes does
  // not count against the test.
  EXPECT_TRUE(NoHang(before));
}

TEST(PrepressInks, CompositeDarkensWhiteTowardsTheInks) {
  // Without plates the result is white paper: four bytes per pixel, the last one being the
  // opacity, which stays 255.
  EXPECT_EQ(PdfCompositePlates({}, {}, 2, 1), (TBytes{255, 255, 255, 255, 255, 255, 255, 255}));
  const std::vector<TpdfInk> cyan = {{"Cyan", true, 0, 0.68, 0.94}};
  // Each channel is multiplied by 1 - a × (1 - c), with a the ink amount and c the ink's own
  // channel. For a = 128 / 255 = 0.502 red becomes 0.498 × 255 = 127, green (1 - 0.502 × 0.32) ×
  // 255 = 214 and blue 247.
  EXPECT_EQ(PdfCompositePlates({TBytes{128}}, cyan, 1, 1), (TBytes{127, 214, 247, 255}));
  // Overlapping inks multiply; a plane shorter than the pixel index is skipped.
  const std::vector<TpdfInk> two = {{"Cyan", true, 0, 0.68, 0.94}, {"Black", true, 0.14, 0.12, 0.13}};
  // The second plane holds only one byte for two pixels. The first pixel gets both inks; the
  // second gets cyan alone and shows green at 0.68 × 255 = 173.
  const TBytes px = PdfCompositePlates({TBytes{255, 255}, TBytes{255}}, two, 2, 1);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 21);  // 0.68 × 0.12 × 255
  EXPECT_EQ(px[4], 0);
  EXPECT_EQ(px[5], 173);  // cyan alone
}

// Ghostscript's tiffsep separates the same page: our plates must agree with its planes.
TEST(PrepressInks, CoverageAgreesWithGhostscriptTiffsep) {
  ZEF_REQUIRE_TOOLS("gs");
  TTempDir dir;
  // The shared plate reader is put in front of a short program that prints one line per ink with
  // its mean amount in percent, taking the ink name from the brackets in the file name. It also
  // adds the plates pixel by pixel for the highest total and the share above 300 %.
  const std::string script = std::string(kPlateReader) +
      "tot=None\n"
      "for fn in sorted(glob.glob(glob.escape(sys.argv[1])+'(*).tif')):\n"
      "    p=plate(fn)[1]; print(re.search(r'\\(([^)]*)\\)\\.tif$',fn).group(1), sum(p)/len(p)/255*100)\n"
      "    tot=p[:] if tot is None else [a+b for a,b in zip(tot,p)]\n"
      "t=[round(x/255*100) for x in tot]\n"
      "print('MaxTotal', max(t)); print('OverLimit', sum(1 for x in t if x>300)/len(t)*100)\n";
  WriteText(dir.File("plates.py"), script);
  const std::string gold = std::string(" /ColorSpace <</Gold ") + kGoldSpace + ">>";
  // In the second case the rich black quarter reaches 400 % and the grey next to it 240 %. The
  // half-tint Gold strip replaces the grey below it, so only that first quarter lies above the
  // limit.
  struct TCase {
    std::string Content;
    std::map<std::string, double> Expected;  // a few known values beside the comparison
  } cases[] = {
      // K 50 %, cyan 25 %, Gold 25 % of the page.
      {"0 0 0 1 k 0 50 200 50 re f 1 0 0 0 k 0 0 100 50 re f /Gold cs 1 scn 100 0 100 50 re f",
       {{"Cyan", 25}, {"Magenta", 0}, {"Yellow", 0}, {"Black", 50}, {"Gold", 25}, {"MaxTotal", 100}}},
      // Rich black on a quarter, 80 % grey tints elsewhere.
      {"1 1 1 1 k 0 0 50 100 re f 0.8 0.8 0.8 0 k 50 0 150 100 re f /Gold cs 0.5 scn 150 0 50 100 re f",
       {{"MaxTotal", 400}, {"OverLimit", 25}}},
  };
  for (const TCase& c : cases) {
    const std::string pdf = dir.File("ink.pdf");
    // The page goes to disk because Ghostscript and our own reader must work on the same bytes.
    WriteAllBytes(pdf, ToBytes(DocBytes({{c.Content, "<<" + gold + ">>"}})));
    // 36 dpi turns the 200 × 100 page into 100 × 50 pixels, and the edges of the fills fall on
    // whole pixels. Compression has to be off, since the plate reader takes the strips as they
    // are.
    TRunResult gs = RunProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep", "-r36",
                                "-sCompression=none", "-sOutputFile=" + dir.File("ink.tif"), pdf});
    ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
    TRunResult planes = RunProgram({"/usr/bin/python3", dir.File("plates.py"), dir.File("ink")});
    ASSERT_EQ(planes.ExitCode, 0) << planes.Output;
    std::map<std::string, double> theirs;
    std::istringstream in(planes.Output);
    std::string name;
    double value;
    while (in >> name >> value) theirs[name] = value;

    auto doc = TpdfDocument::LoadFromFile(pdf);
    // The same 36 dpi as above, so both sides average over the same grid.
    const TpdfInkCoverage ours = PdfInkCoverage(doc.get(), 0, PdfSkiaPlateRaster(doc.get(), {}), 36, 300);
    ASSERT_EQ(ours.Inks.size(), 5u) << c.Content;
    for (size_t k = 0; k < ours.Inks.size(); ++k) {
      // Looking the name up first keeps the map access below from quietly adding a missing ink
      // with the value 0.
      ASSERT_TRUE(theirs.count(ours.Inks[k])) << ours.Inks[k] << "\n" << planes.Output;
      EXPECT_NEAR(ours.Average[k], theirs[ours.Inks[k]], 0.5) << ours.Inks[k] << " in " << c.Content;
    }
    EXPECT_NEAR(ours.MaxTotal, theirs["MaxTotal"], 1) << c.Content;
    EXPECT_NEAR(ours.OverLimit, theirs["OverLimit"], 1) << c.Content;
    // The known values are checked against Ghostscript's numbers, not ours. This shows that the
    // plates were read correctly before agreement with them is taken as proof.
    for (const auto& [key, v] : c.Expected) EXPECT_NEAR(theirs[key], v, 0.5) << key << " by Ghostscript";

    // With spots folded into process through their alternate space, Ghostscript judges the
    // four process plates: ink_cov reports the mean amounts (inkcov only the share of pixels
    // that carry an ink at all).
    TRunResult inkcov = RunProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ink_cov", "-r36",
                                    "-o", "-", pdf});
    std::istringstream cov(inkcov.Output);
    // The start values lie outside the range of a coverage, so a run that printed nothing fails
    // the comparison instead of looking like an empty page.
    double expected[4] = {-1, -1, -1, -1};
    cov >> expected[0] >> expected[1] >> expected[2] >> expected[3];
    TpdfPlateRaster raster = PdfSkiaPlateRaster(doc.get(), {});
    const char* process[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int k = 0; k < 4; ++k) {
      int32_t w = 0, h = 0;
      // The flag true asks for spots folded into the process plates. In the first case the Gold
      // quarter then adds 0.2 × 25 = 5 % to the 50 % of Black.
      const TBytes plate = raster(0, process[k], true, w, h, 36);
      // The size has to match before the mean is formed, because the sum is divided by the number
      // of bytes.
      ASSERT_EQ(plate.size(), static_cast<size_t>(w) * h);
      double sum = 0;
      for (uint8_t b : plate) sum += b;
      EXPECT_NEAR(sum / plate.size() / 255 * 100, expected[k], 0.5) << process[k] << " in " << c.Content << "\n"
                                                                << inkcov.Output;
    }
  }
}

// Hostile: a thousand spot colours are each listed once, and the ink check still ends.
TEST(PrepressInks, ThousandSeparationsStayLinear) {
  // All thousand spaces are declared in the resources, but only every hundredth is used, so the
  // content paints with ten of them.
  std::string spaces, content;
  for (int i = 0; i < 1000; ++i) {
    spaces += "/S" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) + " /DeviceGray 5 0 R] ";
    if (i % 100 == 0) content += "/S" + std::to_string(i) + " cs 1 scn 0 0 10 10 re f ";
  }
  auto doc = Doc({{content, "<</ColorSpace <<" + spaces + ">>>>"}},
                 {"<</FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1>>"});
  const double before = CpuSeconds();
  const std::vector<TpdfInk> inks = PdfCollectInks(doc.get());
  // Four process inks plus one entry for each of the thousand names; the last one shows that the
  // order of the resources is kept.
  ASSERT_EQ(inks.size(), 1004u);
  EXPECT_EQ(inks[1003].Name, "Spot999");
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(pxNone);
  // Ten dots per inch keep each plate tiny, so the time measured comes from the number of inks and
  // not from the pixels.
  o.InkDpi = 10;
  const auto issues = PdfPreflight(doc.get(), o, PdfSkiaPlateRaster(doc.get(), {}));
  // The ten full-tint fills share one 10 × 10 square, and their total still has to stay within the
  // limit.
  EXPECT_TRUE(Only(issues, "INK.TOTAL").empty());
  EXPECT_TRUE(NoHang(before));
}

TEST(PrepressColorClass, ClassifiesSpacesWithTheirBases) {
  // The extra streams are objects 5 to 7 and stand for ICC profiles with four components, one
  // component and no N entry. The last counts as RGB, as does an ICCBased array without any
  // profile.
  auto doc = Doc({{"", "<</ColorSpace <</CS0 [/CalRGB <<>>] /Self /Self>>>>"}},
                 {Stream("/N 4", ""), Stream("/N 1", ""), Stream("", "")});
  TpdfDict* res = doc->GetPage(0)->Resources();
  // The classes are flags that add up: an indexed space carries its own flag and that of its base,
  // a spot that of its alternate space. A Separation named Cyan is a process ink and yields only
  // ccCmyk, while a DeviceN keeps the spot flag even with Cyan alone.
  struct TCase {
    std::string Space;
    bool WithResources;
    TpdfColorClasses Expected;
  } cases[] = {
      {"/DeviceGray", false, ccGray},
      {"/G", false, ccGray},
      {"/CMYK", false, ccCmyk},
      {"/RGB", false, ccRgb},
      {"/Pattern", false, ccPattern},
      {"[/Indexed /DeviceRGB 255 <00>]", false, ccIndexed | ccRgb},
      {"[/I /DeviceCMYK 1 <00>]", false, ccIndexed | ccCmyk},
      {"[/Indexed]", false, ccOther},
      {"[/Separation /Gold /DeviceCMYK 9 0 R]", false, ccSpot | ccCmyk},
      {"[/Separation /Cyan /DeviceCMYK 9 0 R]", false, ccCmyk},
      {"[/DeviceN [/Cyan] /DeviceCMYK 9 0 R]", false, ccSpot | ccCmyk},
      {"[/Separation]", false, ccSpot},
      {"[/ICCBased 5 0 R]", false, ccIccCmyk},
      {"[/ICCBased 6 0 R]", false, ccIccGray},
      {"[/ICCBased 7 0 R]", false, ccIccRgb},
      {"[/ICCBased]", false, ccIccRgb},
      {"[/CalGray <<>>]", false, ccGray},
      {"[/Lab <<>>]", false, ccLab},
      {"[/Pattern /DeviceRGB]", false, ccPattern | ccRgb},
      {"[/Indexed /CS0 1 <00>]", true, ccIndexed | ccOther},  // nested names are not looked up
      {"/CS0", true, ccCalRgb},
      {"/CS0", false, ccOther},
      {"/Self", true, ccOther},
      {"[/Foo]", false, ccOther},
      {"[]", false, ccOther},
      {"7", false, ccOther},
  };
  for (const TCase& c : cases) {
    auto obj = PdfParseObject(c.Space);
    // A bare name is looked up only when resources are passed, which is why /CS0 appears with both
    // outcomes. The name Self leads back to itself and must end as ccOther instead of recursing.
    EXPECT_EQ(PdfColorClass(doc.get(), obj.get(), c.WithResources ? res : nullptr, 0), c.Expected) << c.Space;
  }
  // Depth: a chain of Indexed spaces ends.
  std::string deep = "/DeviceRGB";
  // Ten nested Indexed arrays go deeper than the lookup follows. The RGB base at the bottom is
  // never reached, so only the Indexed flag remains.
  for (int i = 0; i < 10; ++i) deep = "[/Indexed " + deep + " 1 <00>]";
  auto obj = PdfParseObject(deep);
  EXPECT_EQ(PdfColorClass(doc.get(), obj.get(), nullptr, 0), ccIndexed);
}

TEST(PrepressHelpers, VersionNumberNumberTextAndPages) {
  // The number is ten times the version, halves rounded to the even neighbour: 1.45 gives 14.5 and
  // so 14, 1.75 gives 17.5 and so 18. Unreadable text falls back to 14.
  const std::pair<std::string, int32_t> versions[] = {{"1.4", 14}, {"1.7", 17}, {"2.0", 20}, {"", 14},
                                                      {"x", 14},   {"1.45", 14}, {"1.75", 18}};
  for (const auto& [text, n] : versions) EXPECT_EQ(PdfVersionNumber(text), n) << text;
  // Numbers keep at most four decimals and lose trailing zeros. A tiny negative value becomes "0"
  // without a sign, and NaN also becomes "0", because a PDF content stream has no way to write it.
  const std::pair<double, std::string> nums[] = {{0.125, "0.125"}, {2, "2"},   {1.23456, "1.2346"}, {-0.00001, "0"},
                                                 {-3.5, "-3.5"},   {1e6, "1000000"}, {NAN, "0"}};
  for (const auto& [v, text] : nums) EXPECT_EQ(PdfFormatNum(v), text) << v;
  auto doc = Doc({{""}, {""}, {""}});
  // An empty selection means the whole document; a given one is taken in its own order, so {2, 0}
  // is not sorted.
  EXPECT_EQ(PdfPageSelection(doc.get(), {}), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(PdfPageSelection(doc.get(), {2, 0}), (std::vector<int32_t>{2, 0}));
}

// ---- preflight -----------------------------------------------------------------------

TEST(Preflight, EqualFindingsAreCountedOncePerPage) {
  const std::string img = Stream("/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8", std::string(100, '\0'));
  // Page 1: the same image twice at 72 dpi, a state with TR and TR2, two unembedded font
  // dictionaries of one name. Page 2: the image again. Page 3: the first font under
  // another resource name.
  const std::string res = "<</XObject <</Im 9 0 R>> /ExtGState <</T 10 0 R>> /Font <</F1 11 0 R /F2 12 0 R>>>>";
  // Three pages take objects 3 to 8, so the image is object 9, the state 10 and the two fonts 11
  // and 12.
  auto doc = Doc({{"q 10 0 0 10 0 0 cm /Im Do Q q 10 0 0 10 50 0 cm /Im Do Q /T gs /F1 9 Tf /F2 9 Tf", res},
                  {"q 10 0 0 10 0 0 cm /Im Do Q", res},
                  {"/F9 9 Tf", "<</Font <</F9 11 0 R>>>>"}},
                 {img, "<</TR /Foo /TR2 /Bar>>", "<</Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial>>",
                  "<</Type /Font /Subtype /TrueType /BaseFont /Arial>>"});
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(pxNone);
  // A limit of 0 switches the ink check off, and no raster is passed either, so the findings come
  // from the structure alone.
  o.MaxInk = 0;
  const auto issues = PdfPreflight(doc.get(), o, nullptr);
  const auto dpi = Only(issues, "IMG.DPI");
  // Ten pixels on ten units are 10 × 72 / 10 = 72 dpi. The two placements on the first page become
  // one line with count 2, while the second page gets a line of its own.
  ASSERT_EQ(Lines(dpi), (std::vector<std::string>{"IMG.DPI 0 2 W Bild mit nur 72 dpi (empfohlen ab 150 dpi).",
                                                  "IMG.DPI 1 1 W Bild mit nur 72 dpi (empfohlen ab 150 dpi)."}));
  // One state with both TR and TR2 counts as two, though it yields a single line.
  EXPECT_EQ(Lines(Only(issues, "GS.TR")), (std::vector<std::string>{"GS.TR 0 2 W! Transferfunktion im Grafikzustand."}));
  // The subset prefix "ABCDEF+" is dropped, so both dictionaries give the same text and are
  // counted together. The third page uses object 11 again under another name and adds nothing,
  // since that font has already been reported.
  EXPECT_EQ(Lines(Only(issues, "FONT.EMBED")),
            (std::vector<std::string>{"FONT.EMBED 0 2 W! Schrift „Arial“ ist nicht eingebettet."}));
  // Document findings first, then the pages in order.
  EXPECT_EQ(issues.front().Code, "OI.MISSING");
  EXPECT_EQ(issues.front().Page, -1);
}

TEST(Preflight, ImageResolutionAndHairlines) {
  // One row of 100 one-bit pixels takes 13 bytes, so 100 rows need 1300.
  const std::string bitmap = Stream("/Subtype /Image /Width 100 /Height 100 /ImageMask true", std::string(1300, '\0'));
  // One-bit images are held to 600 dpi: 100 pixels on 24 units are 300 dpi, and the inline image
  // with the same measures must give the same text. Line widths are judged after scaling: 0.2
  // under the factor 0.5 is 0.1 and lies below 0.125, while 0.25 unscaled passes.
  struct TCase {
    std::string Content;
    std::vector<std::string> Expected;
  } cases[] = {
      {"q 24 0 0 24 0 0 cm /B Do Q", {"IMG.DPI 0 1 W Strichbild mit nur 300 dpi (empfohlen ab 600 dpi)."}},
      {"q 1 0 0 24 0 0 cm /B Do Q", {}},
      {"q 24 0 0 24 0 0 cm BI /W 100 /H 100 /BPC 1 /CS /G ID " + std::string(1300, 'x') + " EI Q",
       {"IMG.DPI 0 1 W Strichbild mit nur 300 dpi (empfohlen ab 600 dpi)."}},
      {"0 w 0 0 m 10 0 l S", {"LINE.HAIR 0 1 W Haarlinie (dünner als 0.125 pt)."}},
      {"q 0.5 0 0 0.5 0 0 cm 0.2 w 0 0 m 10 0 l S Q", {"LINE.HAIR 0 1 W Haarlinie (dünner als 0.125 pt)."}},
      {"0.25 w 0 0 m 10 0 l S", {}},
      {"0 w 0 0 m 10 0 l f", {}},  // only strokes
      // Nested forms do not inherit the caller's width.
      {"0 w /Fm Do", {}},
  };
  for (const TCase& c : cases) {
    auto doc = Doc({{c.Content, "<</XObject <</B 5 0 R /Fm 6 0 R>>>>"}},
                   {bitmap, Stream("/Subtype /Form /BBox [0 0 9 9]", "0 0 m 1 1 l S")});
    std::vector<std::string> got;
    // Only the image and line findings are kept, because a bare page without a trim box also
    // brings box findings.
    for (const std::string& l : Lines(PageIssues(doc.get(), pxNone)))
      if (l.starts_with("IMG") || l.starts_with("LINE")) got.push_back(l);
    EXPECT_EQ(got, c.Expected) << c.Content;
  }
}

TEST(Preflight, BoxesAndAnnotationsInTheTrim) {
  // Boxes may differ by rounding: 0.005 units beyond the media box pass, 0.02 do not. A missing
  // trim box is an error under PDF/X but only an information without a target version, and an art
  // box may take its place. The Widget at x 0 to 5 lies outside the trim box, which starts at 10,
  // and the Link is accepted even inside it.
  struct TCase {
    std::string Extra;
    TpdfXVersion Version;
    std::vector<std::string> Expected;  // the BOX and ANNOT findings
  } cases[] = {
      {" /TrimBox [0 0 200.005 100] /BleedBox [0 0 200 100]", pxNone, {}},
      {" /TrimBox [0 0 200.02 100] /BleedBox [0 0 201 100]", pxNone,
       {"BOX.MEDIA 0 1 E! Endformat liegt außerhalb des Medienrahmens."}},
      {" /TrimBox [10 10 190 90] /BleedBox [20 10 190 90]", pxX4,
       {"BOX.BLEED 0 1 E! Endformat liegt außerhalb des Anschnittrahmens."}},
      {"", pxX4, {"BOX.TRIM 0 1 E! Endformatrahmen (TrimBox) fehlt."}},
      {" /ArtBox [0 0 10 10]", pxX4, {}},
      {" /TrimBox [0 0 10 10] /ArtBox [0 0 10 10]", pxX1a,
       {"BOX.TRIMART 0 1 E! TrimBox und ArtBox dürfen nicht beide vorhanden sein."}},
      {"", pxNone,
       {"BOX.TRIM 0 1 I! Kein Endformatrahmen (TrimBox); es gilt der Seitenrahmen.",
        "BOX.NOBLEED 0 1 I! Kein Anschnitt (BleedBox) angegeben."}},
      {" /TrimBox [10 10 190 90] /Annots [<</Subtype /Link /Rect [20 20 30 30]>> "
       "<</Subtype /Widget /Rect [0 0 5 100]>>]",
       pxX4, {}},
      {" /TrimBox [10 10 190 90] /Annots [<</Subtype /Text /Rect [20 20 30 30]>> <</Subtype /Text /Rect [40 20 50 "
       "30]>>]",
       pxX4, {"ANNOT 0 2 E! Kommentare oder Formularfelder im Endformat sind in PDF/X nicht erlaubt."}},
  };
  for (const TCase& c : cases) {
    // The boxes come in through Extra, behind the page's media box of 200 × 100, against which the
    // cases are measured.
    auto doc = Doc({{"", "<<>>", c.Extra}});
    std::vector<std::string> got;
    for (const std::string& l : Lines(PageIssues(doc.get(), c.Version)))
      if (l.starts_with("BOX") || l.starts_with("ANNOT")) got.push_back(l);
    EXPECT_EQ(got, c.Expected) << c.Extra;
  }
}

// The flattening asks the page check alone: every transparency gives a TRANSP code.
TEST(Preflight, PageCheckFindsEveryTransparency) {
  // The mask it refers to as object 8 has to be the fourth extra object of the one-page document
  // below, after the form, this image and the pattern.
  const std::string smaskImage = Stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /SMask 8 0 R", std::string(1, '\0'));
  const std::string mask = Stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  std::string(1, '\0'));
  struct TCase {
    std::string Content, Extra;
    std::string Code;  // expected TRANSP code, empty for none
  } cases[] = {
      {"/A gs", "", "TRANSP"},
      {"/M gs", "", "TRANSP"},
      {"/N gs", "", ""},
      {"/Fm Do", "", "TRANSP.GROUP"},
      {"/Im Do", "", "TRANSP.SMASK"},
      {"", " /Group <</S /Transparency /CS /DeviceRGB>>", "TRANSP.GROUP"},
      {"/P scn", "", "TRANSP"},  // a shading pattern's ExtGState
  };
  for (const TCase& c : cases) {
    // State N holds only neutral values, a mask of None and the blend mode Compatible, and must
    // not be reported. The group, the soft mask and the pattern are reached only through the
    // operators Do and scn, so the check has to follow what the content uses.
    auto doc = Doc({{c.Content,
                     "<</ExtGState <</A <</ca 0.5>> /M <</BM [/Multiply]>> /N <</SMask /None /BM /Compatible>>>> "
                     "/XObject <</Fm 5 0 R /Im 6 0 R>> /Pattern <</P 7 0 R>>>>",
                     c.Extra}},
                   {Stream("/Subtype /Form /BBox [0 0 1 1] /Group <</S /Transparency>>", ""), smaskImage,
                    "<</PatternType 2 /Shading <</ShadingType 2 /ColorSpace /DeviceCMYK>> /ExtGState <</CA 0.2>>>>",
                    mask});
    std::vector<std::string> codes;
    for (const TpdfPreflightIssue& i : PageIssues(doc.get(), pxX1a))
      if (i.Code.starts_with("TRANSP")) codes.push_back(i.Code);
    // Exactly one code is expected per case, so a source of transparency that was reported twice
    // under different codes would fail as well.
    EXPECT_EQ(codes, c.Code.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Code}) << c.Content;
  }
}

TEST(Preflight, ColoursByVersion) {
  // The content touches five colour sources: DeviceRGB through rg, CalRGB for fills, Lab for
  // strokes, a CMYK profile, and a shading in DeviceRGB. CalRGB and Lab share one text and are
  // counted together, while the two RGB findings stay apart because one names text and graphics
  // and the other the shading.
  auto doc = Doc({{"1 0 0 rg /C cs /L CS /I cs /P sh", "<</ColorSpace <</C [/CalRGB <<>>] /L [/Lab <<>>] /I "
                                                        "[/ICCBased 5 0 R]>> /Shading <</P <</ColorSpace /DeviceRGB>>>>>>"}},
                 {Stream("/N 4", "")});
  auto colours = [&](TpdfXVersion v) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(PageIssues(doc.get(), v)))
      if (l.starts_with("COLOR")) out.push_back(l);
    return out;
  };
  EXPECT_EQ(colours(pxX1a),
            (std::vector<std::string>{
                "COLOR.RGB 0 1 E! Text/Grafik: geräteabhängiges RGB (DeviceRGB) ist in PDF/X-1a:2003 nicht erlaubt.",
                "COLOR.CAL 0 2 E! Text/Grafik: RGB-/Lab-Farben sind in PDF/X-1a nicht erlaubt (nur CMYK, Grau, "
                "Sonderfarben).",
                "COLOR.ICC 0 1 E! Text/Grafik: ICC-basierte Farbräume sind in PDF/X-1a nicht erlaubt.",
                "COLOR.RGB 0 1 E! Verlauf: geräteabhängiges RGB (DeviceRGB) ist in PDF/X-1a:2003 nicht erlaubt."}));
  // X-4 accepts calibrated and ICC-based colours, so of the five sources only the two in device
  // RGB remain.
  EXPECT_EQ(colours(pxX4),
            (std::vector<std::string>{
                "COLOR.RGB 0 1 E! Text/Grafik: geräteabhängiges RGB (DeviceRGB) ist in PDF/X-4 nicht erlaubt.",
                "COLOR.RGB 0 1 E! Verlauf: geräteabhängiges RGB (DeviceRGB) ist in PDF/X-4 nicht erlaubt."}));
  // For PDF/E the same sources are no errors but notes for printing, with the severities W and I.
  EXPECT_EQ(colours(pxE1),
            (std::vector<std::string>{
                "COLOR.RGB 0 1 W! Text/Grafik: RGB-Farben (werden beim Druck umgerechnet).",
                "COLOR.CAL 0 2 I! Text/Grafik: kalibrierte RGB-/Lab-Farben (Umrechnung über die Ausgabebedingung).",
                "COLOR.RGB 0 1 W! Verlauf: RGB-Farben (werden beim Druck umgerechnet)."}));
}

TEST(Preflight, DocumentRulesByVersion) {
  const std::string xmpX6 =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:pdfxid='http://www.npes.org/pdfx/ns/id/' pdfxid:GTS_PDFXVersion='PDF/X-6'"
      " xmlns:pdf='http://ns.adobe.com/pdf/1.3/' pdf:Trapped='False' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
      " xmp:CreateDate='2024-01-01T00:00:00Z' xmp:ModifyDate='2024-01-01T00:00:00Z'"
      " xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li>"
      "</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
  auto docFindings = [](const std::string& bytes, TpdfXVersion v) {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(bytes), "");
    TpdfPreflightOptions o = TpdfPreflightOptions::Create(v);
    std::vector<std::string> out;
    // The page field " -1 " selects the document findings. Those on the output intent are left
    // out, since they have a test of their own and would otherwise appear in nearly every list.
    for (const std::string& l : Lines(PdfPreflight(doc.get(), o, nullptr)))
      if (l.find(" -1 ") != std::string::npos && !l.starts_with("OI.")) out.push_back(l);
    return out;
  };
  // Overwrites the three characters after "%PDF-" by three others. The length stays the same, so
  // the byte offsets in the cross-reference table remain valid.
  auto withVersion = [](std::string bytes, const std::string& v) { return bytes.replace(5, 3, v); };
  const std::string meta = Stream("/Type /Metadata /Subtype /XML", xmpX6);
  const std::string x6 = DocBytes({{"", "<<>>", " /TrimBox [0 0 9 9]"}}, {meta}, " /Metadata 5 0 R");
  // This file meets every X-6 rule, so the next call, which differs only in its header, can blame
  // the version alone.
  EXPECT_EQ(docFindings(withVersion(x6, "2.0"), pxX6), std::vector<std::string>{});
  EXPECT_EQ(docFindings(withVersion(x6, "1.7"), pxX6),
            (std::vector<std::string>{"X.PDFVERSION -1 1 E! PDF-Version 1.7; PDF/X-6 verlangt PDF 2.0."}));

  // VT-1: one finding for the first page without DPart, numbered from 1.
  std::vector<TPageSpec> five(5, TPageSpec{"", "<<>>", " /DPart 20 0 R"});
  // The third and the fifth page lose the key, but only the first of them is named, with the
  // number counted from 1.
  five[2].Extra = five[4].Extra = "";
  const auto vt = docFindings(DocBytes(five, {}, " /DPartRoot <<>>"), pxVT1);
  std::vector<std::string> dpart;
  for (const std::string& l : vt)
    if (l.starts_with("VT.DPART")) dpart.push_back(l);
  EXPECT_EQ(dpart, (std::vector<std::string>{"VT.DPART -1 1 E! Seite 3 gehört zu keinem Dokumentteil (DPart)."}));

  // X-1a on a bare 1.7 file: every identification rule in order.
  const std::string bare =
      DocBytes({{""}}, {}, " /OCProperties <<>> /AcroForm <</Fields [<<>>]>> /Names <</JavaScript <<>>>>");
  // The list is compared as a whole, so the order of the rules is fixed too. The form field is
  // only a warning, because fields can be flattened for print, while layers and JavaScript are
  // errors.
  EXPECT_EQ(docFindings(bare, pxX1a),
            (std::vector<std::string>{"X.VERSION -1 1 E! Kennzeichnung GTS_PDFXVersion fehlt im Dokumentinfo.",
                                      "X.TITLE -1 1 E! Dokumenttitel fehlt.",
                                      "X.TRAPPED -1 1 E! Überfüllungsschlüssel (Trapped) muss True oder False sein.",
                                      "X.DATES -1 1 E! Erstellungs- oder Änderungsdatum fehlt.",
                                      "X.PDFVERSION -1 1 E! PDF-Version 1.7; PDF/X-1a:2003 erlaubt höchstens 1.4.",
                                      "X.OC -1 1 E! Ebenen (optionale Inhalte) sind in PDF/X-1a:2003 nicht erlaubt.",
                                      "X.FORMS -1 1 W! Formularfelder werden im Druck fixiert.",
                                      "X.JS -1 1 E! JavaScript ist in PDF/X nicht erlaubt."}));
  // The same file under PDF/E follows a different set of rules: the layers and the form are
  // accepted, the XMP data become mandatory, and a missing title is only a warning.
  EXPECT_EQ(docFindings(bare, pxE1),
            (std::vector<std::string>{
                "E.XMP -1 1 E! PDF/E verlangt XMP-Metadaten.",
                "E.VERSION -1 1 E! Kennzeichnung pdfe:ISO_PDFEVersion (PDF/E-1) fehlt in den XMP-Metadaten.",
                "E.PDFVERSION -1 1 E! PDF-Version 1.7; PDF/E-1 erlaubt höchstens 1.6.",
                "E.TITLE -1 1 W! Dokumenttitel fehlt.", "E.JS -1 1 E! JavaScript ist in PDF/E-1 nicht erlaubt."}));
  // Without a target version none of these rules applies.
  EXPECT_EQ(docFindings(bare, pxNone), std::vector<std::string>{});
}

TEST(Preflight, OutputIntentProfiles) {
  // A prtr CMYK header that our profile reader accepts is not needed: an unreadable profile,
  // a missing one and a missing identifier are findings, never exceptions.
  auto run = [](const std::string& intent, TpdfXVersion v) {
    // The intent is object 5 and the unreadable profile object 6, so each case decides by its own
    // dictionary whether the profile is referred to.
    auto doc = Doc({{""}}, {intent, Stream("", "not a profile")}, " /OutputIntents [5 0 R]");
    std::vector<std::string> out;
    for (const std::string& l : Lines(PdfPreflight(doc.get(), TpdfPreflightOptions::Create(v), nullptr)))
      if (l.starts_with("OI.")) out.push_back(l);
    return out;
  };
  EXPECT_EQ(run("<</S /GTS_PDFX /DestOutputProfile 6 0 R /OutputConditionIdentifier (FOGRA39)>>", pxX3),
            (std::vector<std::string>{"OI.PROFILE -1 1 E! Das Profil der Ausgabebedingung ist nicht lesbar."}));
  EXPECT_EQ(run("<</S /GTS_PDFX>>", pxX4),
            (std::vector<std::string>{"OI.PROFILE -1 1 E! PDF/X-4 verlangt ein eingebettetes Ausgabeprofil.",
                                      "OI.ID -1 1 E! Ausgabebedingung ohne Kennung (OutputConditionIdentifier)."}));
  // X-1a does without an embedded profile if the condition is named in a registry: with
  // RegistryName and an identifier there is no finding, and without them both entries are missed.
  EXPECT_EQ(run("<</S /GTS_PDFX /RegistryName (http://www.color.org) /OutputConditionIdentifier (X)>>", pxX1a),
            std::vector<std::string>{});
  EXPECT_EQ(run("<</S /GTS_PDFX>>", pxX1a),
            (std::vector<std::string>{"OI.PROFILE -1 1 E! Ausgabebedingung ohne Profil und ohne registrierte Kennung.",
                                      "OI.ID -1 1 E! Ausgabebedingung ohne Kennung (OutputConditionIdentifier)."}));
  // An intent for PDF/A is no PDF/X intent; it is passed over, and its missing identifier is not
  // reported either.
  EXPECT_EQ(run("<</S /GTS_PDFA1>>", pxX4),
            (std::vector<std::string>{"OI.MISSING -1 1 E! Keine PDF/X-Ausgabebedingung (OutputIntent)."}));
  EXPECT_EQ(run("<</S /GTS_PDFX>>", pxNone),
            (std::vector<std::string>{"OI.ID -1 1 W! Ausgabebedingung ohne Kennung (OutputConditionIdentifier)."}));
}

// A raster whose plates give chosen per-pixel totals on a 4 × 4 page.
TpdfPlateRaster TotalsRaster(uint8_t fourth, int overPixels) {
  return [fourth, overPixels](int32_t, const std::string& ink, bool, int32_t& W, int32_t& H, double) {
    W = H = 4;
    TBytes plate(16, 0);
    // Each of the first overPixels pixels gets 300 % from cyan, magenta and yellow plus the given
    // amount of black: 1 adds 0.39 %, 3 adds 1.18 %, 255 adds 100 %. Two pixels of 16 are 12.5 %
    // of the page.
    for (int i = 0; i < overPixels; ++i) plate[i] = ink == "Black" ? fourth : 255;
    return plate;
  };
}

TEST(Preflight, InkLimitWithHalfAPercentGrace) {
  auto doc = Doc({{""}});
  auto ink = [&](uint8_t fourth) {
    return Lines(Only(PdfPreflight(doc.get(), TpdfPreflightOptions::Create(pxNone), TotalsRaster(fourth, 2)),
                      "INK.TOTAL"));
  };
  EXPECT_EQ(ink(1), std::vector<std::string>{});  // 300.39 % rounds to 300
  // 300 + 3 / 255 × 100 = 301.18 %, which rounds to 301 and so lies above the limit of 300.
  EXPECT_EQ(ink(3), (std::vector<std::string>{
                        "INK.TOTAL 0 1 W Gesamtfarbauftrag bis 301 % (Grenze 300 %, 12.5 % der Fläche darüber)."}));
  // MaxInk 0 switches the check off.
  TpdfPreflightOptions off = TpdfPreflightOptions::Create(pxNone);
  off.MaxInk = 0;
  // Even with 400 % on the page nothing is reported once the check is off.
  EXPECT_TRUE(Only(PdfPreflight(doc.get(), off, TotalsRaster(255, 2)), "INK.TOTAL").empty());
}

// The share above the limit is shown in the user's number format.
TEST(Preflight, InkShareFollowsTheUsersDecimalComma) {
  TTempDir dir;
  const std::string missing = MakeDecimalCommaLocale(dir.Path());
  // The locale is built in the temporary directory; a text in "missing" says why it could not be
  // made and goes into the requirement's message.
  ZEF_REQUIRE(missing.empty(), missing);
  auto doc = Doc({{""}});
  // The library looks for locales in LOCPATH, so the path has to be set before the check runs and
  // reads the user's number format.
  setenv("LOCPATH", dir.Path().c_str(), 1);
  setenv("LC_ALL", "de_XX", 1);
  const auto issues = PdfPreflight(doc.get(), TpdfPreflightOptions::Create(pxNone), TotalsRaster(255, 2));
  // The environment is set back before the checks, because a failing ASSERT leaves the function at
  // once and would pass the German format on to later tests.
  setenv("LC_ALL", "C", 1);
  unsetenv("LOCPATH");
  ASSERT_EQ(Only(issues, "INK.TOTAL").size(), 1u);
  EXPECT_EQ(Only(issues, "INK.TOTAL")[0].Text,
            "Gesamtfarbauftrag bis 400 % (Grenze 300 %, 12,5 % der Fläche darüber).");
}

TEST(Preflight, ClaimedVersion) {
  auto claimed = [](const std::string& info, const std::string& xmpAttrs) {
    // The Info dictionary is object 5 and the metadata stream, if there is one, object 6. The
    // trailer refers to Info explicitly, as the loader finds it only there.
    std::vector<std::string> extra = {"<<" + info + ">>"};
    std::string catalog;
    if (!xmpAttrs.empty()) {
      extra.push_back(Stream("/Type /Metadata /Subtype /XML",
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/"
                             "22-rdf-syntax-ns#'><rdf:Description rdf:about='' " +
                                 xmpAttrs + "/></rdf:RDF></x:xmpmeta>"));
      catalog = " /Metadata 6 0 R";
    }
    auto doc = Doc({{""}}, extra, catalog, "/Info 5 0 R");
    return PdfClaimedX(doc.get());
  };
  // The more specific claim wins: the Info entry says X-4, but the VT entry in the XMP data makes
  // it PDF/VT-1.
  EXPECT_EQ(claimed("/GTS_PDFXVersion (PDF/X-4)", "pdfvtid:GTS_PDFVTVersion='PDF/VT-1'"), pxVT1);
  // Versions are recognised by the start of their name, so older years and variants such as
  // "PDF/X-6p" count as the member of the family we know.
  EXPECT_EQ(claimed("/GTS_PDFXVersion (PDF/X-1:2001)", ""), pxX1a);
  EXPECT_EQ(claimed("/GTS_PDFXVersion (PDF/X-3:2002)", ""), pxX3);
  EXPECT_EQ(claimed("", "pdfxid:GTS_PDFXVersion='PDF/X-6p'"), pxX6);
  EXPECT_EQ(claimed("", "pdfx:GTS_PDFXVersion='PDF/X-4'"), pxX4);
  EXPECT_EQ(claimed("", "pdfe:ISO_PDFEVersion='PDF/E-1'"), pxE1);
  EXPECT_EQ(claimed("", ""), pxNone);
  EXPECT_FALSE(PdfXSaveOptions(pxX1a).ObjectStreams);
  EXPECT_TRUE(PdfXSaveOptions(pxVT1).ObjectStreams);
  EXPECT_TRUE(PdfXSaveOptions(pxE1).ObjectStreams);
  EXPECT_EQ(PdfXIdValue(pxX6), "PDF/X-6");
  // PDF/VT-1 builds on PDF/X-4 and has no PDF/X identification of its own.
  EXPECT_EQ(PdfXIdValue(pxVT1), "PDF/X-4");
}

// Hostile: a form that draws itself, a DeviceN with a calculator tint on every object, and a
// Type 0 font whose descendant is the font itself.
TEST(Preflight, HostileStructuresEnd) {
  // The form strokes its hairline before it draws itself again, so each level entered adds one to
  // the count and the count shows where the nesting stops.
  auto selfForm = Doc({{"/Fm Do", "<</XObject <</Fm 5 0 R>>>>"}},
                      {Stream("/Subtype /Form /BBox [0 0 9 9] /Resources <</XObject <</Fm 5 0 R>>>>", "0 w 0 0 m 1 1 l S /Fm Do")});
  const auto hair = Only(PdfPreflight(selfForm.get(), TpdfPreflightOptions::Create(pxNone), nullptr), "LINE.HAIR");
  ASSERT_EQ(hair.size(), 1u);
  EXPECT_EQ(hair[0].Count, 10);  // depths 1 to 10

  std::string content;
  // 2000 small fills cycle through 200 positions, each setting the space and its tint anew, so the
  // calculator function is used very often on a small area.
  for (int i = 0; i < 2000; ++i) content += "/D cs 0.5 0.3 scn " + std::to_string(i % 200) + " 0 1 1 re f\n";
  auto deviceN = Doc({{content, "<</ColorSpace <</D [/DeviceN [/Gold /Silver] /DeviceCMYK 5 0 R]>>>>"}},
                     {Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                             "{ 2 copy add 3 1 roll mul exch 0 0 }")});
  const double before = CpuSeconds();
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(pxX4);
  const auto issues = PdfPreflight(deviceN.get(), o, PdfSkiaPlateRaster(deviceN.get(), {}));
  EXPECT_TRUE(Only(issues, "CONTENT").empty());
  // The four process inks, Gold and Silver.
  EXPECT_EQ(PdfCollectInks(deviceN.get()).size(), 6u);
  EXPECT_TRUE(NoHang(before));

  auto cycle = Doc({{"BT /F 9 Tf (a) Tj ET", "<</Font <</F 5 0 R>>>>"}},
                   {"<</Type /Font /Subtype /Type0 /BaseFont /Loop /Encoding /Identity-H /DescendantFonts [5 0 R]>>"});
  const auto fonts = PdfPreflight(cycle.get(), TpdfPreflightOptions::Create(pxX4), PdfSkiaPlateRaster(cycle.get(), {}));
  // The font names itself as its descendant. The check has to stop there and report it as not
  // embedded, once.
  EXPECT_EQ(Lines(Only(fonts, "FONT.EMBED")),
            (std::vector<std::string>{"FONT.EMBED 0 1 E! Schrift „Loop“ ist nicht eingebettet."}));
}

// Fixtures made by independent tools: Ghostscript writes a PDF/X-3 file with its own
// PDFX_def.ps and CMYK profile; pikepdf then puts exactly one fault into each copy.
const char* kFixtureScript = R"PY(import os, subprocess, sys
import pikepdf
from pikepdf import Name, Dictionary, Array, Stream

out, pdfx_def, icc = sys.argv[1], sys.argv[2], sys.argv[3]
ps = os.path.join(out, 'page.ps')
with open(ps, 'w') as f:
    f.write('%!PS\n<< /PageSize [200 100] >> setpagedevice\n0 0 0 1 setcmykcolor\n'
            '10 10 moveto 100 10 lineto 100 50 lineto closepath fill\n'
            '/Helvetica findfont 12 scalefont setfont 20 70 moveto (Hallo) show\nshowpage\n')
with open(pdfx_def) as f:
    definition = f.read().replace('(ISO Coated sb.icc)', '(' + icc + ')')
defs = os.path.join(out, 'PDFX_def.ps')
with open(defs, 'w') as f:
    f.write(definition)
good = os.path.join(out, 'good.pdf')
subprocess.run(['gs', '-q', '-dPDFX', '-dBATCH', '-dNOPAUSE', '-dNOSAFER', '-sDEVICE=pdfwrite',
                '-sColorConversionStrategy=CMYK', '-sOutputFile=' + good, defs, ps], check=True)

def image(pdf, w, h, cs, bpc=8):
    comps = 3 if cs == '/DeviceRGB' else 1
    return Stream(pdf, bytes(w * h * comps), Type=Name.XObject, Subtype=Name.Image, Width=w, Height=h,
                  ColorSpace=Name(cs), BitsPerComponent=bpc)

def draw(pdf, page, kind, name, obj, ops):
    res = page.obj.Resources
    if kind not in res:
        res[kind] = Dictionary()
    res[kind][name] = obj
    page.contents_add(Stream(pdf, ops.encode()), prepend=False)

def rgb_image(pdf):
    draw(pdf, pdf.pages[0], Name.XObject, Name.ZRgb, image(pdf, 10, 10, '/DeviceRGB'), 'q 4 0 0 4 10 10 cm /ZRgb Do Q')

def low_dpi(pdf):
    draw(pdf, pdf.pages[0], Name.XObject, Name.ZLow, image(pdf, 100, 100, '/DeviceGray'),
         'q 100 0 0 100 50 0 cm /ZLow Do Q')

def no_intent(pdf):
    del pdf.Root.OutputIntents

def font_unembedded(pdf):
    for key_ in list(pdf.pages[0].obj.Resources.Font.keys()):
        font = pdf.pages[0].obj.Resources.Font[key_]
        desc = font.get('/FontDescriptor')
        for key in ('/FontFile', '/FontFile2', '/FontFile3'):
            if desc is not None and key in desc:
                del desc[key]

def transparency(pdf):
    draw(pdf, pdf.pages[0], Name.ExtGState, Name.ZGs, pdf.make_indirect(Dictionary(ca=0.5)), '/ZGs gs')

def no_trim(pdf):
    for key in ('/TrimBox', '/ArtBox'):
        if key in pdf.pages[0].obj:
            del pdf.pages[0].obj[key]

faults = {'rgb_image': rgb_image, 'low_dpi': low_dpi, 'no_intent': no_intent, 'font_unembedded': font_unembedded,
          'transparency': transparency, 'no_trim': no_trim, 'encrypted': None}
for name, change in faults.items():
    with pikepdf.open(good) as pdf:
        if change:
            change(pdf)
            pdf.save(os.path.join(out, name + '.pdf'))
        else:
            pdf.save(os.path.join(out, name + '.pdf'),
                     encryption=pikepdf.Encryption(owner='eigner', user='', R=3, metadata=False, aes=False))
)PY";

// Checks a file as a user would, with real plates, so ink findings can show up as well.
std::vector<std::string> FileFindings(const std::string& path, TpdfXVersion v) {
  auto doc = TpdfDocument::LoadFromFile(path);
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(v);
  return Lines(PdfPreflight(doc.get(), o, PdfSkiaPlateRaster(doc.get(), {})));
}

TEST(Preflight, GhostscriptAndPikepdfFixtures) {
  const std::string defs = "/usr/share/ghostscript/10.00.0/lib/PDFX_def.ps";
  const std::string icc = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  ZEF_REQUIRE_TOOLS("gs", "pdfimages");
  ZEF_REQUIRE_FILES(defs, icc);
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  TTempDir dir;
  WriteText(dir.File("fixtures.py"), kFixtureScript);
  // The script expects the output directory, Ghostscript's definition file and the profile in this
  // order, and writes good.pdf together with the faulty copies.
  TRunResult made = RunProgram({"/usr/bin/python3", dir.File("fixtures.py"), dir.Path(), defs, icc});
  ASSERT_EQ(made.ExitCode, 0) << made.Output;

  // Ghostscript's file claims "PDF/X-3:2002" and passes the X-3 and X-1a checks.
  auto good = TpdfDocument::LoadFromFile(dir.File("good.pdf"));
  EXPECT_EQ(PdfClaimedX(good.get()), pxX3);
  // The findings of the good file are taken once per version and subtracted from those of each
  // copy, so that only what the inserted fault causes is left.
  const std::vector<std::string> baseX3 = FileFindings(dir.File("good.pdf"), pxX3);
  const std::vector<std::string> baseX1a = FileFindings(dir.File("good.pdf"), pxX1a);
  EXPECT_EQ(baseX3, std::vector<std::string>{});
  EXPECT_EQ(baseX1a, std::vector<std::string>{});

  // Each fault has to stay alone. The RGB image, for instance, puts 10 pixels on 4 units, which is
  // 180 dpi and above the recommended 150, so it is reported for its colour and not for its
  // resolution. The grey image puts 100 pixels on 100 units and falls to 72 dpi.
  struct TCase {
    const char* Fixture;
    TpdfXVersion Version;
    std::string Finding;  // code, page, count, severity, fixable and text
  } cases[] = {
      {"rgb_image", pxX1a, "COLOR.RGB 0 1 E! Bild: geräteabhängiges RGB (DeviceRGB) ist in PDF/X-1a:2003 nicht erlaubt."},
      {"no_intent", pxX3, "OI.MISSING -1 1 E! Keine PDF/X-Ausgabebedingung (OutputIntent)."},
      {"font_unembedded", pxX3, "FONT.EMBED 0 1 E! Schrift „Helvetica“ ist nicht eingebettet."},
      {"low_dpi", pxX3, "IMG.DPI 0 1 W Bild mit nur 72 dpi (empfohlen ab 150 dpi)."},
      {"transparency", pxX1a,
       "TRANSP 0 1 E! Transparenz (Deckkraft, Füllmethode oder weiche Maske) ist in PDF/X-1a:2003 nicht erlaubt."},
      {"no_trim", pxX3, "BOX.TRIM 0 1 E! Endformatrahmen (TrimBox) fehlt."},
      {"encrypted", pxX3, "DOC.ENCRYPT -1 1 E! Dokument ist verschlüsselt."},
  };
  for (const TCase& c : cases) {
    const std::vector<std::string>& base = c.Version == pxX1a ? baseX1a : baseX3;
    std::vector<std::string> extra;
    // Whole lines are compared, so a finding whose count or severity has changed also shows up as
    // new.
    for (const std::string& l : FileFindings(dir.File(std::string(c.Fixture) + ".pdf"), c.Version))
      if (std::find(base.begin(), base.end(), l) == base.end()) extra.push_back(l);
    EXPECT_EQ(extra, std::vector<std::string>{c.Finding}) << c.Fixture;
  }

  // The effective resolution agrees with poppler's x-ppi.
  TRunResult list = RunProgram({"pdfimages", "-list", dir.File("low_dpi.pdf")});
  std::istringstream rows(list.Output);
  std::string row;
  std::vector<std::string> cols;
  // Only the rows of images are split into columns; the table's heading and its ruler are skipped.
  while (std::getline(rows, row))
    if (row.find(" image ") != std::string::npos) {
      std::istringstream r(row);
      for (std::string col; r >> col;) cols.push_back(col);
    }
  ASSERT_GE(cols.size(), 13u) << list.Output;
  // Counted from 0, column 12 is the horizontal resolution, and column 13 would be the vertical
  // one.
  EXPECT_EQ(cols[12], "72") << list.Output;
}

// ---- print boxes and printer marks ----------------------------------------------------

TpdfRect Box(TpdfDocument* doc, int32_t page, const char* key) {
  // Reads the entry of the page's own dictionary, so neither an inherited box nor a default is
  // mistaken for a written one. A missing box comes back as four times -1.
  return TpdfRect::FromArray(doc->ResolveArray(doc->GetPage(page)->Dict()->Get(key)), TpdfRect{-1, -1, -1, -1});
}

// The order is left, bottom, right, top, as in a PDF box array; the text tells which of several
// boxes failed.
void ExpectBox(const TpdfRect& r, double l, double b, double rr, double t, const std::string& what) {
  EXPECT_NEAR(r.Left, l, 1e-6) << what;
  EXPECT_NEAR(r.Bottom, b, 1e-6) << what;
  EXPECT_NEAR(r.Right, rr, 1e-6) << what;
  EXPECT_NEAR(r.Top, t, 1e-6) << what;
}

TEST(PrintBoxes, TrimFromCropAndBleedWithinTheMedia) {
  // The second page has a crop box smaller than its media box and an old bleed box, which has to
  // be replaced and not kept.
  auto doc = Doc({{""}, {"", "<<>>", " /CropBox [20 20 195 80] /BleedBox [0 0 9 9]"}});
  PdfSetPrintBoxes(doc.get(), {}, 3);
  ExpectBox(Box(doc.get(), 0, "TrimBox"), 0, 0, 200, 100, "trim = crop = media");
  ExpectBox(Box(doc.get(), 0, "BleedBox"), 0, 0, 200, 100, "bleed clipped to the media");
  const double mm3 = 3 * 72 / 25.4;
  ExpectBox(Box(doc.get(), 1, "TrimBox"), 20, 20, 195, 80, "trim from the crop box");
  // 3 mm are 8.504 units: the left edge moves from 20 to 11.496, while the right edge would reach
  // 203.504 and is cut at the media box's 200.
  ExpectBox(Box(doc.get(), 1, "BleedBox"), 20 - mm3, 20 - mm3, 200, 80 + mm3, "bleed grown, then clipped");
  // A bleed of 0 removes the box instead of writing one equal to the trim box, and only on the
  // page selected.
  PdfSetPrintBoxes(doc.get(), {1}, 0);
  EXPECT_FALSE(doc->GetPage(1)->Dict()->Has("BleedBox"));
  EXPECT_TRUE(doc->GetPage(0)->Dict()->Has("BleedBox"));
  // The document has the pages 0 and 1, so page 2 is refused with an error and not skipped.
  EXPECT_THROW(PdfSetPrintBoxes(doc.get(), {2}, 3), EpdfError);
}

// The operations of the marks content (the page's content after the old one).
std::vector<std::pair<std::string, std::vector<double>>> MarkOps(TpdfDocument* doc) {
  // The pages used here start with empty content, so every operation read belongs to the marks.
  TpdfContentParser p(doc->GetPage(0)->ContentData());
  std::vector<std::pair<std::string, std::vector<double>>> ops;
  std::string op;
  while (p.Next(op)) {
    std::vector<double> nums;
    // An operand that is not a number becomes NAN, so the positions of the others stay right and
    // no comparison matches it by chance.
    for (size_t i = 0; i < p.Operands().size(); ++i) nums.push_back(p.Number(static_cast<int32_t>(i), NAN));
    ops.emplace_back(op, nums);
  }
  return ops;
}

TEST(PrinterMarks, PatchesOffsetAndBleedMarks) {
  // The information line prints the current time, so the clock is replaced by a constant one. It
  // is a shared variable and stays replaced after this test.
  PdfPrinterMarksClock = [] {
    TDateTime t = 0;
    TryEncodeDateTime(2026, 12, 17, 9, 30, 0, 0, t);
    return t;
  };
  auto lines = [](const TpdfPrinterMarks& m, const std::string& media) {
    // The page dictionary now holds two media boxes, the standard one and this one behind it. The
    // expected patch width shows that the later one applies.
    auto doc = Doc({{"", "<<>>", " /MediaBox " + media}});
    PdfAddPrinterMarks(doc.get(), m, {});
    return MarkOps(doc.get());
  };
  // Trim 190 wide: patches of 10 units; eight colours, a gap, ten tints.
  std::vector<double> patchX;
  // The bar divides the trim width of 190 into 19 places of 10 units: eight colours at 0 to 70,
  // one empty place at 80 and ten tints from 90 on.
  for (const auto& [op, n] : lines(TpdfPrinterMarks::Default(), "[0 0 190 100]"))
    if (op == "re" && n.size() == 4 && std::abs(n[2] - 10) < 1e-6 && std::abs(n[3] - 10) < 1e-6) patchX.push_back(n[0]);
  ASSERT_EQ(patchX.size(), 18u);
  EXPECT_NEAR(patchX[7], 70, 1e-6);
  EXPECT_NEAR(patchX[8], 90, 1e-6);

  // An offset below the bleed puts the crop marks at the bleed distance.
  TpdfPrinterMarks m = TpdfPrinterMarks::Default();
  // Marks 1 mm away from the trim would lie inside the 3 mm bleed, so the larger distance has to
  // win.
  m.OffsetMm = 1;
  m.BleedMm = 3;
  // With everything else off, line operators come only from the crop marks and, later, the bleed
  // marks.
  m.RegistrationMarks = m.ColorBars = m.PageInfo = false;
  auto ops = lines(m, "[0 0 200 100]");
  auto firstMove = std::find_if(ops.begin(), ops.end(), [](const auto& o) { return o.first == "m"; });
  ASSERT_NE(firstMove, ops.end());
  // The first line starts 3 mm, or 8.504 units, left of the trim box, whose corner is at 0.
  EXPECT_NEAR(firstMove->second[0], -3 * 72 / 25.4, 1e-4);
  auto count = [](const auto& all, const char* name) {
    return std::count_if(all.begin(), all.end(), [&](const auto& o) { return o.first == name; });
  };
  // Two lines at each of the four corners make eight; bleed marks double them to 16, and with a
  // bleed of 0 they are left out again.
  EXPECT_EQ(count(ops, "l"), 8);
  m.BleedMarks = true;
  EXPECT_EQ(count(lines(m, "[0 0 200 100]"), "l"), 16);
  m.BleedMm = 0;
  EXPECT_EQ(count(lines(m, "[0 0 200 100]"), "l"), 8);
}

// On A4 with the defaults the media box grows by 21 mm on every side; readers agree on the
// boxes, the embedded font, the information line and the registration colour.
TEST(PrinterMarks, A4MarksPassIndependentReaders) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdffonts", "pdftotext", "gs");
  // The time is fixed because the words of the information line are compared below as they stand.
  PdfPrinterMarksClock = [] {
    TDateTime t = 0;
    TryEncodeDateTime(2026, 12, 17, 9, 30, 0, 0, t);
    return t;
  };
  TTempDir dir;
  // The second page's old content ends inside a scaled state that it never restores.
  auto doc = TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 5 0 R] /Count 2>>",
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R>>", Stream("", ""),
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R>>",
                       Stream("", "q 2 0 0 2 0 0 cm 0 0 0 0.2 k 0 0 100 100 re f")})),
      "");
  TpdfPrinterMarks marks = TpdfPrinterMarks::Default();
  marks.Info = "Auftrag";
  PdfAddPrinterMarks(doc.get(), marks, {});
  // 21 mm × 72 / 25.4 = 59.53 units on each side. The trim box keeps the page's old size, so the
  // content stays where it was and only the sheet grows around it into negative coordinates.
  const double grow = 21 * 72 / 25.4;
  EXPECT_NEAR(grow, 59.527559, 1e-6);
  ExpectBox(Box(doc.get(), 0, "MediaBox"), -grow, -grow, 595 + grow, 842 + grow, "media");
  ExpectBox(Box(doc.get(), 0, "CropBox"), -grow, -grow, 595 + grow, 842 + grow, "crop");
  ExpectBox(Box(doc.get(), 0, "TrimBox"), 0, 0, 595, 842, "trim");
  const std::string pdf = dir.File("marks.pdf");
  WriteAllBytes(pdf, doc->SaveToBytes());

  TRunResult check = RunProgram({"qpdf", "--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  TRunResult info = RunProgram({"pdfinfo", "-box", pdf});
  EXPECT_NE(info.Output.find("MediaBox:          -59.53   -59.53   654.53   901.53"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("BleedBox:           -8.50    -8.50   603.50   850.50"), std::string::npos) << info.Output;
  TRunResult fonts = RunProgram({"pdffonts", pdf});
  // Two neighbouring columns of pdffonts, embedded and subset, both have to say yes.
  EXPECT_NE(fonts.Output.find(" yes yes "), std::string::npos) << fonts.Output;

  TRunResult text = RunProgram({"pdftotext", "-bbox", "-f", "2", "-l", "2", pdf, "-"});
  // Words in reading order with their left edge and baseline box, from the crop box's top left.
  std::vector<std::string> words;
  double left = -1, bottom = -1;
  // Walks through the word elements of the markup; moving on by one character after each hit finds
  // the next one. Only the first word's box is kept, as the line starts there.
  for (size_t pos = 0; (pos = text.Output.find("<word ", pos)) != std::string::npos; ++pos) {
    const size_t close = text.Output.find('>', pos), end = text.Output.find("</word>", pos);
    words.push_back(text.Output.substr(close + 1, end - close - 1));
    if (words.size() == 1) {
      left = std::stod(text.Output.substr(text.Output.find("xMin=\"", pos) + 6));
      bottom = std::stod(text.Output.substr(text.Output.find("yMax=\"", pos) + 6));
    }
  }
  // The page number is 2, since only the second page was extracted. That page left a doubled scale
  // behind, so correct words at the correct place show that the marks are shielded from the old
  // content.
  EXPECT_EQ(words, (std::vector<std::string>{"Auftrag", "2", "2026-12-17", "09:30"})) << text.Output;
  EXPECT_NEAR(left, grow, 0.5);
  // Baseline 46.685 below the trim, i.e. 901.53 + 46.685 from the top; the box reaches a
  // little below the baseline.
  EXPECT_GT(bottom, 842 + grow + 46.685 - 0.5);
  EXPECT_LT(bottom, 842 + grow + 46.685 + 3);

  // Ghostscript's separations: the crop mark left of the bottom-left trim corner is on all four
  // plates at 100 %, on both pages; the first colour patch is cyan alone.
  const std::string script = std::string(kPlateReader) +
      "x0,y0,x1,y1=map(int,sys.argv[2:6])\n"
      "for ink in ('Cyan','Magenta','Yellow','Black'):\n"
      "    w,p=plate(sys.argv[1]+'('+ink+').tif')\n"
      "    print(ink, max(p[y*w+x] for y in range(y0,y1) for x in range(x0,x1)))\n";
  WriteText(dir.File("region.py"), script);
  // The second page has to look like the first; if its open scaling reached the marks, the windows
  // read below would miss them.
  for (int page = 1; page <= 2; ++page) {
    TRunResult gs = RunProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep", "-r72",
                                "-sCompression=none", "-dFirstPage=" + std::to_string(page),
                                "-dLastPage=" + std::to_string(page), "-sOutputFile=" + dir.File("m.tif"), pdf});
    ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
    // Crop mark from 8.5 to 36.9 units left of the trim on its bottom edge (row 901.5).
    TRunResult mark = RunProgram({"/usr/bin/python3", dir.File("region.py"), dir.File("m"), "30", "900", "45", "904"});
    // The sheet starts 59.5 units left of the trim box, so the mark covers columns 22.6 to 51, and
    // the window from 30 to 45 lies inside. The maximum is taken because the line is thin; 255 on
    // all four plates is the registration colour.
    EXPECT_EQ(mark.Output, "Cyan 255\nMagenta 255\nYellow 255\nBlack 255\n") << "page " << page;
    // The cyan patch: x 0..14.2 and y 881.7..895.9 above the trim's origin.
    TRunResult patch = RunProgram({"/usr/bin/python3", dir.File("region.py"), dir.File("m"), "62", "8", "72", "17"});
    // The patch covers columns 59.5 to 73.7 and rows 5.6 to 19.8. The window stays inside these
    // edges, so neither smoothed borders nor the neighbouring patch can add ink to the other
    // plates.
    EXPECT_EQ(patch.Output, "Cyan 255\nMagenta 0\nYellow 0\nBlack 0\n") << "page " << page;
  }
}

}  // namespace

}  // namespace zefPdf_Prepress_test
