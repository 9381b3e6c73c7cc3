/*
 * Checks the ink preview, which renders a page plate by plate and composes the visible inks into
 * one picture. Preview, visible inks, ink limit and overprint are settings of the TzpDocument, and
 * the render functions read them from there, so a test changes the document and renders again.
 * While plates are rendered a plate mode is active, and it has to be ended however the call
 * finishes. The amounts are compared with Ghostscript's separations, and the page cache, the page
 * view and single tiles are checked on top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_PreviewRender_test {

namespace {

using zef::test::MakePdf;
using zef::test::RunProgram;
using zef::test::ToBytes;
using zef::test::TRunResult;
using zef::test::TTempDir;
using zef::test::WriteText;

const char* kGold = "/Gold [/Separation /Gold /DeviceCMYK <</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                    "/C1 [0 0.2 0.8 0.2] /N 1>>]";

// One page of 200 × 100 points with the content and extra colour spaces.
std::string PagePdf(const std::string& AContent, const std::string& ASpaces = kGold) {
  // The graphics state OP turns overprint on for strokes and fills. With OPM 1 a CMYK component of
  // zero leaves the ink below as it is.
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources <</ColorSpace "
                  "<<" + ASpaces + ">> /ExtGState <</OP <</OP true /op true /OPM 1>>>>>>>>",
                  "<</Length " + std::to_string(AContent.size()) + ">>stream\n" + AContent + "\nendstream"});
}

struct TPreview {
  TzpDocument Doc;
  explicit TPreview(const std::string& APdf) { Doc.LoadPdf("p.pdf", ToBytes(APdf), ""); }
  // RGBA pixels of the preview at 36 dpi, width in AWidth.
  TBytes Pixels(int32_t& AWidth) {
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = 0.5;
    ISkImage img = ZpRenderPreviewPage(&Doc, 0, o);
    // An empty result means that no image came back; AWidth then keeps the value it had.
    if (!img) return {};
    AWidth = img->Width();
    return PdfSkImagePixels(img);
  }
  // Sets every ink and not just the named one, so an ink hidden by an earlier call is shown again.
  void ShowOnly(const std::string& AInk) {
    for (const TpdfInk& i : PdfCollectInks(Doc.Pdf())) Doc.SetInkVisible(i.Name, i.Name == AInk);
  }
};

// Rows run from the top, four bytes a pixel. With a width of 100 the pixel (15, 25) starts at byte
// (2500 + 15) × 4 = 10,060. The position is not checked against the picture.
std::vector<int> Pixel(const TBytes& APx, int32_t AWidth, int32_t X, int32_t Y) {
  const size_t at = (static_cast<size_t>(Y) * AWidth + X) * 4;
  return {APx[at], APx[at + 1], APx[at + 2], APx[at + 3]};
}

}  // namespace

// Every plate the preview composes, seen alone, carries the amounts Ghostscript separates.
TEST(PreviewRender, EachPlateAgreesWithGhostscriptTiffsep) {
  ZEF_REQUIRE_TOOLS("gs");
  TTempDir dir;
  // Four equal quarters: black, cyan, a mix of 30 % cyan and 60 % magenta, and half Gold. The mean
  // over the page should thus be 32.5 % cyan, 15 % magenta, 0 % yellow, 25 % black and 12.5 %
  // Gold.
  const std::string content =
      "0 0 0 1 k 0 50 100 50 re f 1 0 0 0 k 0 0 100 50 re f 0.3 0.6 0 0 k 100 50 100 50 re f "
      "/Gold cs 0.5 scn 100 0 100 50 re f";
  const std::string pdf = PagePdf(content);
  WriteText(dir.File("p.pdf"), pdf);
  // 36 dpi is the resolution of the preview as well. The output is left uncompressed because the
  // script below reads the strips as plain bytes.
  TRunResult gs = RunProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep", "-r36",
                              "-sCompression=none", "-sOutputFile=" + dir.File("p.tif"), dir.File("p.pdf")});
  ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
  // Mean ink percent of each separation file Ghostscript wrote.
  WriteText(dir.File("plates.py"),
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
            "    return [(255-b) if t[262][0]==1 else b for b in px]\n"
            "for fn in sorted(glob.glob(glob.escape(sys.argv[1])+'(*).tif')):\n"
            "    p=plate(fn); print(re.search(r'\\(([^)]*)\\)\\.tif$',fn).group(1), sum(p)/len(p)/255*100)\n");
  TRunResult planes = RunProgram({"/usr/bin/python3", dir.File("plates.py"), dir.File("p")});
  ASSERT_EQ(planes.ExitCode, 0) << planes.Output;
  std::map<std::string, double> theirs;
  std::istringstream in(planes.Output);
  std::string name;
  // Name and number are split at blanks, so this works only for ink names of a single word, as
  // here.
  double value;
  while (in >> name >> value) theirs[name] = value;

  TPreview p(pdf);
  p.Doc.SetPreview(true);
  const std::vector<TpdfInk> inks = PdfCollectInks(p.Doc.Pdf());
  // The four process inks and Gold.
  ASSERT_EQ(inks.size(), 5u);
  for (const TpdfInk& ink : inks) {
    p.ShowOnly(ink.Name);
    int32_t w = 0;
    const TBytes px = p.Pixels(w);
    ASSERT_FALSE(px.empty());
    // The ink's darkest channel tells its amount back.
    const double lows[3] = {ink.R, ink.G, ink.B};
    const int ch = static_cast<int>(std::min_element(lows, lows + 3) - lows);
    double sum = 0;
    // Full ink takes the channel from 255 down to 255 × low, so dividing by 1 - low gives the
    // amount back. With a low of 0.2 half the ink leaves 153, and (255 - 153) / 0.8 is 127.5, half
    // of 255.
    for (size_t i = 0; i < px.size(); i += 4) sum += (255.0 - px[i + ch]) / (1 - lows[ch]);
    ASSERT_TRUE(theirs.count(ink.Name)) << ink.Name << "\n" << planes.Output;
    EXPECT_NEAR(sum / (px.size() / 4) / 255 * 100, theirs[ink.Name], 1) << ink.Name;
  }
}

// Hidden inks leave the picture but still count towards the limit; unused paper stays white.
TEST(PreviewRender, HiddenInksLimitMarksAndPaper) {
  // Left: cyan alone; middle: 310 % with cyan; right: nothing.
  TPreview p(PagePdf("1 0 0 0 k 0 0 60 100 re f 1 1 1 0.1 k 60 0 60 100 re f"));
  p.Doc.SetPreview(true);
  // A limit of 0 marks nothing. Rich is the colour expected in the middle stripe; left empty it
  // means that the stripe must not show the mark colour 0, 220, 90.
  struct TCase {
    bool CyanVisible;
    double Limit;
    std::vector<int> Cyan, Rich, Paper;
  } cases[] = {
      {true, 0, {0, 173, 240, 255}, {}, {255, 255, 255, 255}},
      {false, 0, {255, 255, 255, 255}, {}, {255, 255, 255, 255}},
      {false, 300, {255, 255, 255, 255}, {0, 220, 90, 255}, {255, 255, 255, 255}},
      {true, 320, {0, 173, 240, 255}, {}, {255, 255, 255, 255}},
  };
  for (const TCase& c : cases) {
    // Both settings stay on the document from one case to the next, so each case sets both.
    p.Doc.SetInkVisible("Cyan", c.CyanVisible);
    p.Doc.SetInkLimit(c.Limit);
    int32_t w = 0;
    const TBytes px = p.Pixels(w);
    ASSERT_EQ(w, 100);
    // At half scale the painted stripes are 30 pixels wide, so 15 and 45 hit their middles and 80
    // hits bare paper. The middle stripe has 310 % ink and would have only 210 % if hidden cyan
    // were not counted.
    const std::vector<int> cyan = Pixel(px, w, 15, 25);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cyan[k], c.Cyan[k], 2) << "cyan visible " << c.CyanVisible;
    const std::vector<int> rich = Pixel(px, w, 45, 25);
    if (c.Rich.empty()) {
      EXPECT_NE(rich, (std::vector<int>{0, 220, 90, 255})) << "limit " << c.Limit;
    } else {
      EXPECT_EQ(rich, c.Rich);
    }
    // Without cyan only magenta, yellow and a little black are left in the middle stripe, so its
    // red stays high.
    if (!c.CyanVisible && c.Rich.empty()) {
      EXPECT_GT(rich[0], 100) << "no cyan in the composite";
    }
    EXPECT_EQ(Pixel(px, w, 80, 25), c.Paper);
  }
}

// Overprinting magenta over cyan keeps cyan only while overprint is simulated; the call leaves
// the thread's plate mode ended and overprinting switched on.
TEST(PreviewRender, OverprintSwitchHoldsForTheCallOnly) {
  // Cyan covers the page, then magenta with a cyan component of zero goes over the left half.
  TPreview p(PagePdf("1 0 0 0 k 0 0 200 100 re f /OP gs 0 1 0 0 k 0 0 100 100 re f"));
  p.Doc.SetPreview(true);
  p.ShowOnly("Cyan");
  for (bool overprint : {true, false}) {
    p.Doc.SetOverprint(overprint);
    int32_t w = 0;
    const TBytes px = p.Pixels(w);
    // In the cyan plate red is 0 where cyan is left and 255 where the magenta has removed it. The
    // right half has no magenta and must be the same in both runs.
    EXPECT_NEAR(Pixel(px, w, 25, 25)[0], overprint ? 0 : 255, 2) << "overprint " << overprint;
    EXPECT_NEAR(Pixel(px, w, 75, 25)[0], 0, 2);
    EXPECT_FALSE(PdfPlateModeActive());
  }
  // The engine's own plates see overprinting again.
  TpdfPlateRaster raster = PdfSkiaPlateRaster(p.Doc.Pdf(), {});
  // The last run above had overprint off. A full cyan value in the left half therefore shows that
  // this setting did not stay behind in the engine. The plate has one byte a pixel, with 255 for
  // full ink.
  int32_t w = 0, h = 0;
  const TBytes plate = raster(0, "Cyan", false, w, h, 36);
  ASSERT_EQ(plate.size(), static_cast<size_t>(w) * h);
  EXPECT_GT(plate[static_cast<size_t>(h / 2) * w + w / 4], 250);
}

// 5,000 spot inks cost a bounded number of renders, not one each; a raising plate ends the
// plate mode and reaches the page cache as its failed entry.
TEST(PreviewRender, ManyInksAreCappedAndFailuresPassOn) {
  std::string spaces, content;
  // Each of these inks goes to black at full tint, as its function runs from gray 1 down to 0.
  for (int i = 0; i < 5000; ++i)
    spaces += "/S" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) +
              " /DeviceGray <</FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1>>] ";
  content = "/S4999 cs 1 scn 0 0 100 100 re f /S0 cs 1 scn 100 0 100 100 re f";
  TPreview p(PagePdf(content, spaces));
  p.Doc.SetPreview(true);
  // The 5,000 spot inks plus the four process inks.
  ASSERT_EQ(PdfCollectInks(p.Doc.Pdf()).size(), 5004u);
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = 0.25;
  int renders = 0;
  // The callback renders one plate each time it is called, so counting the calls counts the
  // renders.
  ISkImage img = ZpRenderPreviewWith(&p.Doc, [&] {
    ++renders;
    return PdfRenderPageImage(p.Doc.Renderer(), 0, o);
  });
  ASSERT_TRUE(img);
  EXPECT_EQ(renders, kZpMaxPreviewPlates);
  // Spot0 is among the composed plates and darkens the right half.
  const TBytes px = PdfSkImagePixels(img);
  EXPECT_LT(px[(static_cast<size_t>(img->Height() / 2) * img->Width() + img->Width() * 3 / 4) * 4], 64);

  renders = 0;
  const auto failing = [&]() -> ISkImage {
    // Fails on the second plate, when one has already been rendered and the plate mode is in use.
    if (++renders == 2) throw std::runtime_error("plate");
    return PdfRenderPageImage(p.Doc.Renderer(), 0, o);
  };
  EXPECT_THROW(ZpRenderPreviewWith(&p.Doc, failing), std::runtime_error);
  EXPECT_FALSE(PdfPlateModeActive());
  TzpPageCache cache;
  // The counter has to start again, or it would already be past 2 and the callback would not
  // throw.
  renders = 0;
  // Both callbacks fail, the one for a whole page and the one for a tile, so the result does not
  // depend on which the cache picks.
  cache.RenderStep(
      0, p.Doc.Version(), 0.25, TRect{0, 0, 50, 25}, 50, 25,
      [&](int32_t, double) { return ZpRenderPreviewWith(&p.Doc, failing); },
      [&](int32_t, double, const TRect&) { return ZpRenderPreviewWith(&p.Doc, failing); });
  ASSERT_TRUE(cache.Find(0));
  EXPECT_TRUE(cache.Find(0)->Failed);
  EXPECT_FALSE(cache.Find(0)->Image);
}

// The page view caches the preview while the document shows it, and the page again after.
TEST(PreviewRender, PageViewRendersThePreviewWhileItIsOn) {
  Application().Initialize();
  TPreview p(PagePdf("1 0 0 0 k 0 0 200 100 re f"));
  auto form = std::make_unique<TForm>(nullptr);
  form->SetClientWidth(400);
  form->SetClientHeight(300);
  auto* view = new TzpPageView(form.get());
  view->SetParent(form.get());
  view->SetAlign(TAlignLayout::Client);
  view->SetDocument(&p.Doc);
  // Renders what is visible and returns the pixel in the middle of the cached image. Without an
  // image it returns an empty list, so the comparison in the caller fails instead of reading
  // through a null pointer.
  const auto centre = [&] {
    view->RenderVisibleNow();
    const TzpCacheEntry* e = view->Cache().Find(0);
    EXPECT_TRUE(e && e->Image);
    if (!e || !e->Image) return std::vector<int>{};
    const TBytes px = PdfSkImagePixels(e->Image);
    return Pixel(px, e->Image->Width(), e->Image->Width() / 2, e->Image->Height() / 2);
  };
  const std::vector<int> plain = centre();
  ASSERT_FALSE(plain.empty());
  EXPECT_LT(plain[0], 100);
  p.Doc.SetPreview(true);
  // Cyan is the only ink on the page, so hiding it has to leave white paper. That tells the
  // preview clearly from the plain page.
  p.Doc.SetInkVisible("Cyan", false);
  view->DocumentChanged();
  EXPECT_EQ(centre(), (std::vector<int>{255, 255, 255, 255}));
  p.Doc.SetPreview(false);
  view->DocumentChanged();
  EXPECT_EQ(centre(), plain);
}

// A tile of a huge page is the same rectangle of the whole preview.
TEST(PreviewRender, TileMatchesTheWholePreview) {
  TPreview p(PagePdf("1 0 0 0 k 0 0 60 100 re f 1 1 1 0.1 k 60 0 60 100 re f /Gold cs 1 scn 120 0 40 50 re f"));
  p.Doc.SetPreview(true);
  p.Doc.SetInkLimit(300);
  p.Doc.SetInkVisible("Magenta", false);
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = 0.5;
  ISkImage whole = ZpRenderPreviewPage(&p.Doc, 0, o);
  // In pixels of the whole picture of 100 × 50. The rectangle touches the cyan stripe, the stripe
  // over the limit, the Gold field and bare paper, so a tile that is shifted would not match.
  const TRect r{20, 10, 90, 45};
  ISkImage tile = ZpRenderPreviewRect(&p.Doc, 0, o, r);
  ASSERT_TRUE(whole && tile);
  ASSERT_EQ(tile->Width(), r.Right - r.Left);
  ASSERT_EQ(tile->Height(), r.Bottom - r.Top);
  const TBytes a = PdfSkImagePixels(whole), b = PdfSkImagePixels(tile);
  // The largest difference in any channel of any pixel, with the tile's own coordinates moved by
  // the rectangle's corner.
  int worst = 0;
  for (int y = 0; y < tile->Height(); ++y)
    for (int x = 0; x < tile->Width(); ++x)
      for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(Pixel(a, whole->Width(), r.Left + x, r.Top + y)[k] - Pixel(b, tile->Width(), x, y)[k]));
  EXPECT_LE(worst, 2);
}

}  // namespace zefPDFApp_PreviewRender_test
