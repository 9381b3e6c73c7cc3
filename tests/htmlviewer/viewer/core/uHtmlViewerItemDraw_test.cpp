// The paint-item drawers rendered headless into bitmaps: object-fit geometry as a table and
// against Chromium's screenshot of the same CSS, the image placeholders against small committed
// reference pictures, rules, the skeleton, table rows in paint order and a failing nested scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

using namespace zef::test;

namespace uHtmlViewerItemDraw_test {

using zef::test::html::TScopedComponentLog;

// Serves the drawers as their host and the image loader as its client, so a load queued while
// drawing belongs to the same object whose settings steered that drawing. The public fields are
// the tests' switches. Left alone, they refuse remote images, ignore nested scenes and hand out no
// row, cell or text context.
class TDrawHost : public IHtmlItemDrawHost, public IHtmlImageLoadClient {
 public:
  bool Remote = false, LayerBitmap = false;
  // The default area is far larger than the test bitmaps, so nothing is culled unless a test
  // narrows it.
  TRectF Visible{0, 0, 10000, 10000};
  std::u16string Base;
  THtmlTableRowPaintContextRef RowContext;
  std::function<void(TCanvas*, const TRectF&, const std::u16string&)> Nested;
  bool AllowRemoteImages() override { return Remote; }
  bool PaintingLayerBitmap() override { return LayerBitmap; }
  // The margin widens the area on all four sides: 0 to 100 with a margin of 8 becomes -8 to 108.
  TRectF VisiblePaintRect(float AMargin) override {
    return {Visible.Left - AMargin, Visible.Top - AMargin, Visible.Right + AMargin, Visible.Bottom + AMargin};
  }
  IHtmlImageLoadClient* ImageLoadClient() override { return this; }
  std::u16string DocumentBaseUrl() override { return Base; }
  // Null is the default answer, so a test that needs the viewer's background drawing must set
  // ViewerServices before it draws.
  std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext() override {
    return ViewerServices ? CreateViewerTextPaintItemDrawContext(nullptr) : nullptr;
  }
  bool ViewerServices = false;  // the viewer's own drawing services (backgrounds, shadows)
  THtmlTableRowPaintContextRef CreateTableRowPaintContext() override { return RowContext; }
  THtmlTableCellRenderContextRef CreateTableCellRenderContext() override { return nullptr; }
  void DrawFormControlPaintItem(TCanvas*, const THtmlPaintItem&) override {}
  // Exceptions from the callback pass through unchanged, which lets a test make the nested scene
  // fail in the middle of an item.
  void DrawNestedHtmlScene(TCanvas* C, const TRectF& R, const std::u16string& H) override {
    if (Nested) Nested(C, R, H);
  }
  bool ImageCaptureSnapshotMode() const override { return false; }
  bool ImageAsyncRefreshSuspended() const override { return false; }
  // Gives the same base as DocumentBaseUrl, so drawing and loading judge an image against the same
  // document.
  std::u16string ImageDocumentBaseUrl() const override { return Base; }
  void RemoteImageLoadOutcome(const std::u16string&, bool) override {}
};

// The loader without workers: the tests load what they queue themselves.
class ViewerItemDraw : public ::testing::Test {
 protected:
  // With no worker threads a queued load stays pending until a test runs it, which makes the
  // pending counts exact and the pictures independent of timing.
  void SetUp() override {
    THtmlImageLoaderOptions o;
    o.ThreadCount = 0;
    StartViewerImageLoader(std::move(o));
  }
  // The loader stops first so that it adds nothing more. Then the main-thread queue is emptied
  // while Host still exists, because calls left in it would otherwise run during a later test.
  void TearDown() override {
    StopViewerImageLoader();
    while (TThread::CheckSynchronize()) {
    }
  }
  // Caches the image under its data: URL through the real load step.
  std::u16string CacheImage(const TBitmap& ABitmap) {
    const std::u16string url = u"data:image/png;base64," + Utf8ToUtf16(Base64Encode(ABitmap.EncodePng()));
    QueueViewerImageLoad(&Host, url, false);
    // Runs the queued load on this thread. The queue is addressed by the image key, not by the URL
    // itself, hence the conversion. After this step the image is cached and a draw can show it at
    // once.
    ProcessQueuedHtmlImageLoad(ViewerImageKey(url));
    const TBitmap* b = nullptr;
    // A failed load is reported here but the URL is still returned, so the calling test goes on
    // and its pixel checks fail too.
    EXPECT_TRUE(TryGetCachedViewerImage(url, b));
    return url;
  }
  TDrawHost Host;
};

// 40 x 20: the left half red, the right half blue.
TBitmap TwoColourImage() {
  // The whole bitmap is cleared to blue first and the left 20 columns are then painted red. The
  // uneven colours and the 2:1 shape make a wrong scale, offset or crop visible.
  TBitmap b(40, 20);
  b.Canvas().Clear(0xFF0000FF);
  b.Canvas().Fill.Color = 0xFFFF0000;
  b.Canvas().FillRect({0, 0, 20, 20}, 0, 0, 1);
  return b;
}

// White matches the page background used in the browser pages and hides transparency, so colours
// can be compared without alpha.
TBitmap WhiteCanvas(int w, int h) {
  TBitmap b(w, h);
  b.Canvas().Clear(0xFFFFFFFF);
  return b;
}

// Pixels lie row by row as 0xRRGGBB without alpha; the pixel at x, y is Rgb[y * W + x].
struct TPixels {
  int W = 0, H = 0;
  std::vector<uint32_t> Rgb;
};

// Decodes a PNG through the Python script, which writes the width, the height and then one word of
// hex digits for each row. If the script fails the result is empty with W = 0, so callers check
// the width before they index Rgb.
TPixels ReadPng(const std::string& path) {
  TTempDir dir;
  const TRunResult r = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                                   path, dir.File("p.txt")});
  TPixels p;
  if (r.ExitCode != 0) return p;
  std::ifstream in(dir.File("p.txt"));
  in >> p.W >> p.H;
  std::string row;
  // Each pixel takes six digits, so pixel 2 of a row is read from characters 12 to 17.
  for (int y = 0; y < p.H && in >> row; ++y)
    for (int x = 0; x < p.W; ++x) p.Rgb.push_back(std::stoul(row.substr(size_t(x) * 6, 6), nullptr, 16));
  return p;
}

// Returns the largest difference among the three colour channels, not their sum; bits above 23 are
// ignored. 0x102030 against 0x152040 differs by 5, 0 and 16, which gives 16.
int ChannelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s <= 16; s += 8) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return d;
}

// Pixels of the bitmap (on white) that differ from the picture by more than 64 in a channel.
int CountDifferent(const TBitmap& AOurs, const TPixels& ATheirs) {
  // The loops run over the picture's size, so the bitmap must be at least that large. An empty
  // picture counts 0 differences, which is why a low count proves something only after the
  // picture's size was checked.
  int n = 0;
  for (int y = 0; y < ATheirs.H; ++y)
    for (int x = 0; x < ATheirs.W; ++x)
      if (ChannelDistance(AOurs.Pixel(x, y) & 0xFFFFFF, ATheirs.Rgb[size_t(y) * ATheirs.W + x]) > 64) ++n;
  return n;
}

// Leaves fit, position, alternative text and caption at their defaults for the test to set. The
// font fields are filled because placeholders and captions draw text.
THtmlPaintItem ImageItem(const TRectF& ARect, const std::u16string& AKey) {
  THtmlPaintItem item;
  item.Kind = mpiImage;
  item.Rect = ARect;
  item.EditImage().ImageKey = AKey;
  item.FontColor = 0xFF202020;
  item.FontSize = 12;
  return item;
}

}  // namespace uHtmlViewerItemDraw_test

using namespace uHtmlViewerItemDraw_test;

// Checks the pure geometry, without any bitmap. Contain takes the smaller scale: 200 x 100 in a
// 100 x 100 box is scaled by 0.5 to 100 x 50 and centred from 25 to 75. Cover takes the larger
// scale, 1, so the image keeps its 200 px and runs from -50 to 150.
TEST(ViewerObjectFit, GeometryOfEveryFit) {
  const TRectF box{0, 0, 100, 100};
  const struct {
    const char* Name;
    THtmlObjectFitKind Fit;
    THtmlBackgroundPositionKind X, Y;
    // Percentages and pixels act on the free space. A 30 px wide image in the 100 px box leaves
    // 70: 100% puts its left edge at 70, right 10px at 70 - 10 = 60, and center +5px at 35 + 5 =
    // 40.
    bool HasXPct, HasXPx;
    float XPct, XPx;
    // The image's own size and the width and height hints, where 0 means no hint. One hint scales
    // the other side along: 30 x 40 with a width of 60 becomes 60 x 80. An image without a width
    // yields the whole box.
    float IW, IH, WHint, HHint;
    TRectF Expect;
  } cases[] = {
      {"fill", mofFill, mbpCenter, mbpCenter, false, false, 0, 0, 50, 20, 0, 0, {0, 0, 100, 100}},
      {"scale-down small", mofScaleDown, mbpCenter, mbpCenter, false, false, 0, 0, 50, 50, 0, 0, {25, 25, 75, 75}},
      {"scale-down large", mofScaleDown, mbpCenter, mbpCenter, false, false, 0, 0, 200, 200, 0, 0, {0, 0, 100, 100}},
      {"contain wide", mofContain, mbpCenter, mbpCenter, false, false, 0, 0, 200, 100, 0, 0, {0, 25, 100, 75}},
      {"cover wide", mofCover, mbpCenter, mbpCenter, false, false, 0, 0, 200, 100, 0, 0, {-50, 0, 150, 100}},
      {"none at the start", mofNone, mbpAuto, mbpAuto, false, false, 0, 0, 30, 40, 0, 0, {0, 0, 30, 40}},
      {"none, width hint keeps aspect", mofNone, mbpAuto, mbpAuto, false, false, 0, 0, 30, 40, 60, 0, {0, 0, 60, 80}},
      {"none, both hints", mofNone, mbpLeft, mbpTop, false, false, 0, 0, 30, 40, 10, 20, {0, 0, 10, 20}},
      {"x 100%", mofNone, mbpLeft, mbpTop, true, false, 100, 0, 30, 40, 0, 0, {70, 0, 100, 40}},
      {"right 10px", mofNone, mbpRight, mbpTop, false, true, 0, 10, 30, 40, 0, 0, {60, 0, 90, 40}},
      {"center +5px", mofNone, mbpCenter, mbpTop, false, true, 0, 5, 30, 40, 0, 0, {40, 0, 70, 40}},
      {"no image", mofContain, mbpCenter, mbpCenter, false, false, 0, 0, 0, 10, 0, 0, {0, 0, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The vertical percentage and pixel offset are switched off for each case, so the table
    // exercises offsets on the horizontal axis alone.
    const TRectF r = ObjectFitImageRect(box, c.Fit, c.X, c.Y, c.HasXPct, false, c.HasXPx, false, c.IW, c.IH, c.WHint,
                                        c.HHint, c.XPct, 0, c.XPx, 0);
    EXPECT_NEAR(r.Left, c.Expect.Left, 0.01);
    EXPECT_NEAR(r.Top, c.Expect.Top, 0.01);
    EXPECT_NEAR(r.Right, c.Expect.Right, 0.01);
    EXPECT_NEAR(r.Bottom, c.Expect.Bottom, 0.01);
  }
}

TEST_F(ViewerItemDraw, ObjectFitLooksLikeChromium) {
  // The string collects the names of absent tools and is empty when both are installed. On the
  // build server an absent tool is a failure, so the comparison cannot silently drop out there;
  // elsewhere the test is skipped.
  const std::string missing = MissingPrograms({"chromium"}) + MissingPythonModule("PIL");
  if (!missing.empty()) {
    if (OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const TBitmap image = TwoColourImage();
  const std::u16string url = CacheImage(image);
  const struct {
    const char* Css;
    THtmlObjectFitKind Fit;
    THtmlBackgroundPositionKind X, Y;
    bool HasXPct;
    float XPct;
  } cases[] = {
      {"object-fit:fill", mofFill, mbpCenter, mbpCenter, false, 0},
      {"object-fit:contain;object-position:center center", mofContain, mbpCenter, mbpCenter, false, 0},
      {"object-fit:cover;object-position:center center", mofCover, mbpCenter, mbpCenter, false, 0},
      {"object-fit:none;object-position:right bottom", mofNone, mbpRight, mbpBottom, false, 0},
      {"object-fit:scale-down;object-position:25% top", mofScaleDown, mbpLeft, mbpTop, true, 25},
      {"object-fit:contain;object-position:left top", mofContain, mbpLeft, mbpTop, false, 0},
  };
  // Six boxes of 100 px at a pitch of 110 end at 10 + 5 * 110 + 100 = 660, within the 680 px. A
  // further case needs a wider canvas.
  constexpr int kW = 680, kH = 120;
  std::string page = "<!DOCTYPE html><html><head><style>body{margin:0;background:#fff}"
                     "img{position:absolute;top:10px;width:100px;height:80px}</style></head><body>";
  TBitmap ours = WhiteCanvas(kW, kH);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Box edges fall on whole pixels, so the integer written into the CSS and the float in the
    // item name the same edge.
    const float left = 10 + 110.0f * i;
    page += "<img style=\"left:" + std::to_string(int(left)) + "px;" + cases[i].Css + "\" src=\"" + Utf16ToUtf8(url) +
            "\">";
    // The item's key is the data URL the page uses as src. CacheImage has already loaded it, so
    // both sides draw the same picture and no placeholder appears.
    THtmlPaintItem item = ImageItem({left, 10, left + 100, 90}, url);
    item.EditImage().ObjectFit = cases[i].Fit;
    item.EditImage().ObjectPositionX = cases[i].X;
    item.EditImage().ObjectPositionY = cases[i].Y;
    item.EditImage().HasObjectPositionXPercent = cases[i].HasXPct;
    item.EditImage().ObjectPositionXPercent = cases[i].XPct;
    DrawViewerPaintItem(Host, &ours.Canvas(), item);
  }
  page += "</body></html>";
  TTempDir dir;
  ASSERT_TRUE(zef::test::html::ChromiumScreenshot(page, kW, kH, dir.File("shot.png")));
  const TPixels theirs = ReadPng(dir.File("shot.png"));
  // Must stop the test here: the loops below index Rgb with kW as the row length.
  ASSERT_EQ(theirs.W, kW);
  // Per box: only the smoothed seams between red, blue and white may differ.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Css);
    int n = 0;
    for (int y = 10; y < 90; ++y)
      for (int x = 10 + 110 * int(i); x < 110 + 110 * int(i); ++x)
        if (ChannelDistance(ours.Pixel(x, y) & 0xFFFFFF, theirs.Rgb[size_t(y) * kW + x]) > 64) ++n;
    // The limit is 2.5% of the 100 x 80 box. It is applied to each box separately, so one badly
    // placed image cannot hide among boxes that match.
    EXPECT_LE(n, 200) << "of 8000";
  }
}

// Container backgrounds: size, position and repeat as Chromium draws them for the same boxes.
TEST_F(ViewerItemDraw, BackgroundsLookLikeChromium) {
  const std::string missing = MissingPrograms({"chromium"}) + MissingPythonModule("PIL");
  if (!missing.empty()) {
    if (OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  // Has to be set before the first draw, since the host otherwise gives no drawing context for
  // container backgrounds.
  Host.ViewerServices = true;
  const std::u16string url = CacheImage(TwoColourImage());
  struct TCase {
    const char* Css;
    THtmlPaintBackgroundPlacement Placement;
  };
  // Sets just the four keyword fields. Lengths in pixels keep their defaults and are filled in
  // afterwards by the two cases that use them.
  const auto placement = [](THtmlBackgroundRepeatKind ARepeat, THtmlBackgroundSizeKind ASize,
                            THtmlBackgroundPositionKind AX, THtmlBackgroundPositionKind AY) {
    THtmlPaintBackgroundPlacement p;
    p.BackgroundRepeat = ARepeat;
    p.BackgroundSize = ASize;
    p.BackgroundPositionX = AX;
    p.BackgroundPositionY = AY;
    return p;
  };
  std::vector<TCase> cases = {
      {"background-repeat:no-repeat", placement(mbrNoRepeat, mbsAuto, mbpAuto, mbpAuto)},
      {"background-repeat:no-repeat;background-position:center center",
       placement(mbrNoRepeat, mbsAuto, mbpCenter, mbpCenter)},
      {"background-repeat:no-repeat;background-position:right bottom",
       placement(mbrNoRepeat, mbsAuto, mbpRight, mbpBottom)},
      {"background-repeat:repeat-x", placement(mbrRepeatX, mbsAuto, mbpAuto, mbpAuto)},
      {"background-repeat:repeat-y", placement(mbrRepeatY, mbsAuto, mbpAuto, mbpAuto)},
      {"background-repeat:no-repeat;background-size:contain;background-position:center center",
       placement(mbrNoRepeat, mbsContain, mbpCenter, mbpCenter)},
      {"background-repeat:no-repeat;background-size:cover;background-position:center center",
       placement(mbrNoRepeat, mbsCover, mbpCenter, mbpCenter)},
      {"background-repeat:repeat", placement(mbrRepeat, mbsAuto, mbpAuto, mbpAuto)},
  };
  TCase px{"background-repeat:no-repeat;background-position:30px 50px",
           placement(mbrNoRepeat, mbsAuto, mbpAuto, mbpAuto)};
  // An offset in pixels is announced by its flag. The 40 x 20 image then covers 30 to 70 across
  // and 50 to 70 down inside its 100 x 90 box.
  px.Placement.HasBackgroundPositionXPx = px.Placement.HasBackgroundPositionYPx = true;
  px.Placement.BackgroundPositionXPx = 30;
  px.Placement.BackgroundPositionYPx = 50;
  cases.push_back(px);
  TCase sized{"background-size:50px 30px;background-repeat:repeat", placement(mbrRepeat, mbsAuto, mbpAuto, mbpAuto)};
  // Tiles of 50 x 30 fill the 100 x 90 box exactly, two across and three down, so a wrong tile
  // size shows up as shifted seams.
  sized.Placement.BackgroundWidthPx = 50;
  sized.Placement.BackgroundHeightPx = 30;
  cases.push_back(sized);
  // Ten boxes at a pitch of 110 end at 10 + 9 * 110 + 100 = 1100. The loops that draw and compare
  // depend on this width, so it has to grow with the list of cases.
  constexpr int kW = 1110, kH = 120;
  std::string page = "<!DOCTYPE html><html><head><style>body{margin:0;background:#fff}"
                     "div{position:absolute;top:10px;width:100px;height:90px;background-image:url(" +
                     Utf16ToUtf8(url) + ")}</style></head><body>";
  TBitmap ours = WhiteCanvas(kW, kH);
  for (size_t i = 0; i < cases.size(); ++i) {
    const float left = 10 + 110.0f * i;
    page += "<div style=\"left:" + std::to_string(int(left)) + "px;" + cases[i].Css + "\"></div>";
    THtmlPaintItem item;
    item.Kind = mpiContainer;
    // The box is 90 px high from y = 10, the same as the height in the page's style; the
    // comparison below therefore covers rows 10 to 99.
    item.Rect = {left, 10, left + 100, 100};
    item.EditBackground().BackgroundImageKey = url;
    item.SetBackgroundPlacement(cases[i].Placement);
    DrawViewerPaintItem(Host, &ours.Canvas(), item);
  }
  page += "</body></html>";
  TTempDir dir;
  ASSERT_TRUE(zef::test::html::ChromiumScreenshot(page, kW, kH, dir.File("shot.png")));
  const TPixels theirs = ReadPng(dir.File("shot.png"));
  ASSERT_EQ(theirs.W, kW);
  // Per box: only the smoothed seams of scaled tiles may differ.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Css);
    int n = 0;
    for (int y = 10; y < 100; ++y)
      for (int x = 10 + 110 * int(i); x < 110 + 110 * int(i); ++x)
        if (ChannelDistance(ours.Pixel(x, y) & 0xFFFFFF, theirs.Rgb[size_t(y) * kW + x]) > 64) ++n;
    EXPECT_LE(n, 200) << "of 9000";
  }
}

// Covers three states: a remote image that may load and is queued, a remote one that is refused
// and must not be queued, and a relative key that is queued although remote images are off.
TEST_F(ViewerItemDraw, PlaceholdersMatchTheirReferencePictures) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  const struct {
    const char* Reference;
    std::u16string Key, Alt;
    bool Remote;
    int Queued;  // pending loads after the draw
  } cases[] = {
      {"placeholder_loading.png", u"https://img.example/a.png", u"", true, 1},
      {"placeholder_blocked.png", u"https://img.example/b.png", u"", false, 0},
      {"placeholder_blocked_alt.png", u"https://img.example/c.png", u"Logo", false, 0},
      {"placeholder_missing.png", u"img/none.png", u"", false, 1},
  };
  const std::string folder = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/htmlviewer/viewer/";
  // With the variable set, each drawing is written over its reference picture and then compared
  // with itself, so such a run renews the references and proves nothing about the drawing.
  const bool update = std::getenv("ZEF_UPDATE_REFERENCES") != nullptr;
  // No worker takes loads away, so the pending count grows over the cases: 1, 1, 1, 2. Each case
  // is judged by its increase, not by the total.
  int pendingBefore = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reference);
    Host.Remote = c.Remote;
    TBitmap bmp = WhiteCanvas(180, 60);
    THtmlPaintItem item = ImageItem({5, 5, 175, 55}, c.Key);
    item.EditImage().ImageAlt = c.Alt;
    DrawViewerPaintItem(Host, &bmp.Canvas(), item);
    EXPECT_EQ(GetPendingImageLoadCount() - pendingBefore, c.Queued);
    pendingBefore = GetPendingImageLoadCount();
    TTempDir dir;
    const std::string path = update ? folder + c.Reference : dir.File("ours.png");
    const TBytes png = bmp.EncodePng();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // Read after the write above, so an updating run already sees the new picture. In a normal run
    // the drawing went to a temporary folder and the committed picture is untouched.
    const TPixels ref = ReadPng(folder + c.Reference);
    ASSERT_EQ(ref.W, 180);
    // Allows 30 of the 180 x 60 = 10800 pixels to differ strongly.
    EXPECT_LE(CountDifferent(bmp, ref), 30);
  }
  // The loading and blocked pictures differ (the texts), so the references tell them apart.
  EXPECT_GT(CountDifferent(WhiteCanvas(180, 60), ReadPng(folder + "placeholder_blocked.png")), 100);
}

TEST_F(ViewerItemDraw, FramedImageWithCaptionAndLocalImagesInWebDocuments) {
  TBitmap red(10, 10);
  red.Canvas().Clear(0xFFFF0000);
  const std::u16string url = CacheImage(red);
  TBitmap bmp = WhiteCanvas(120, 120);
  THtmlPaintItem item = ImageItem({0, 0, 120, 120}, url);
  item.FillColor = 0xFFE0E0E0;
  item.EditImage().ImageCaption = u"Bildunterschrift";
  DrawViewerPaintItem(Host, &bmp.Canvas(), item);
  // The image fills the box inset by 8 and ending 34 above the bottom; the frame shows around.
  EXPECT_EQ(bmp.Pixel(60, 50), 0xFFFF0000u);
  // The image covers 8 to 112 across and 8 to 86 down. So x = 4 lies in the frame on its left, and
  // y = 88 lies just below it, in the strip kept for the caption.
  EXPECT_EQ(bmp.Pixel(4, 60), 0xFFE0E0E0u);
  EXPECT_EQ(bmp.Pixel(60, 88), 0xFFE0E0E0u);
  // Where glyphs fall depends on the font, so a whole row of the caption strip is searched for any
  // pixel that is not the frame's colour.
  bool captionInk = false;
  for (int x = 10; x < 110; ++x) captionInk |= (bmp.Pixel(x, 100) & 0xFFFFFF) != 0xE0E0E0;
  EXPECT_TRUE(captionInk);

  // A web document never shows or loads a local image, even one another document cached.
  const std::string file = "/tmp/zef-viewer-draw-local.png";
  WriteText(file, ToString(red.EncodePng()));
  ASSERT_TRUE(RegisterLocalImage(u"local.png", file));
  // A web base alone turns the document into a web document; the image stays registered, so a
  // refusal can come only from this base.
  Host.Base = u"https://shop.example/";
  TBitmap web = WhiteCanvas(60, 60);
  DrawViewerPaintItem(Host, &web.Canvas(), ImageItem({0, 0, 60, 60}, u"local.png"));
  EXPECT_NE(web.Pixel(30, 30), 0xFFFF0000u);
  // The load made by CacheImage was already processed, so any pending load here would come from
  // the drawing just done.
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  // With the base empty again the same key draws the red image. That proves the registration
  // worked and that the web document's refusal was no mere failed lookup.
  Host.Base.clear();
  TBitmap mail = WhiteCanvas(60, 60);
  DrawViewerPaintItem(Host, &mail.Canvas(), ImageItem({0, 0, 60, 60}, u"local.png"));
  EXPECT_EQ(mail.Pixel(30, 30), 0xFFFF0000u);
  std::remove(file.c_str());
}

TEST_F(ViewerItemDraw, RuleAndSkeleton) {
  TBitmap bmp = WhiteCanvas(100, 20);
  THtmlPaintItem rule;
  rule.Kind = mpiRule;
  // The line follows the top edge: 10.5 is the middle of pixel row 10, so a thin stroke centred
  // there fills that row. The rectangle reaches down to 14, yet row 12 must stay white because a
  // rule does not fill its box.
  rule.Rect = {10, 10.5f, 90, 14};
  rule.StrokeColor = 0xFF000000;
  DrawViewerPaintItem(Host, &bmp.Canvas(), rule);
  EXPECT_EQ(bmp.Pixel(50, 10), 0xFF000000u);
  EXPECT_EQ(bmp.Pixel(50, 12), 0xFFFFFFFFu);
  EXPECT_EQ(bmp.Pixel(5, 10), 0xFFFFFFFFu);

  // Bars by height: 20 px holds one (6 + 12 + 4.8 + 8 > 20), 100 px all three.
  const auto bars = [](float h) {
    TBitmap b = WhiteCanvas(200, int(h));
    DrawNestedContentSkeleton(&b.Canvas(), {0, 0, 200, h});
    // Walks down column 30 and counts changes from white to any other colour, so a bar counts once
    // whatever its height.
    int runs = 0;
    bool inBar = false;
    for (int y = 0; y < int(h); ++y) {
      const bool dark = b.Pixel(30, y) != 0xFFFFFFFFu;
      if (dark && !inBar) ++runs;
      inBar = dark;
    }
    return runs;
  };
  EXPECT_EQ(bars(20), 1);
  // The second bar ends at 6 + 12 + 4.8 + 8 = 30.8, which fits into 40 but not into 20.
  EXPECT_EQ(bars(40), 2);
  EXPECT_EQ(bars(100), 3);
}

namespace uHtmlViewerItemDraw_test {

// Records where the row chrome asked for its background image.
class TRecordingRowContext : public IHtmlTableRowPaintContext {
 public:
  std::vector<std::pair<std::u16string, TRectF>> Areas;
  TBitmap Tile{1, 1};
  std::u16string Last;
  bool AllowRemoteImages() override { return true; }
  bool IsRemoteUrl(const std::u16string&) override { return false; }
  // Remembers the URL because ResolveBackgroundImageRect is not told it; the pairs in Areas rely
  // on the lookup coming before that call. Answering with a bitmap each time keeps the row drawing
  // from waiting for a load.
  bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) override {
    Last = AUrl;
    ABitmap = &Tile;
    return true;
  }
  void QueueImageLoad(const std::u16string&) override {}
  TRectF ResolveBackgroundImageRect(const TRectF& AArea, float, float, THtmlBackgroundSizeKind, bool, bool,
                                    THtmlBackgroundPositionKind, THtmlBackgroundPositionKind, bool, bool, bool, bool,
                                    float, float, float, float, float, float, float, float) override {
    // One entry is made for each background that gets placed, in drawing order, so Areas shows
    // both the paint order and which rows were left out.
    Areas.emplace_back(Last, AArea);
    return AArea;
  }
  void DrawBackgroundBitmapClipped(TCanvas*, const TBitmap&, const TRectF&, const TRectF&,
                                   THtmlBackgroundRepeatKind) override {}
  void DrawSoftShadow(TCanvas*, const TRectF&, float) override {}
};

}  // namespace uHtmlViewerItemDraw_test

TEST_F(ViewerItemDraw, TableRowsInPaintOrderWithSpanningBackgroundsAndCulling) {
  auto rows = std::make_shared<TRecordingRowContext>();
  Host.RowContext = rows;
  THtmlPaintItem table;
  table.Kind = mpiTableGroup;
  table.Rect = {0, 0, 100, 1030};
  // The key doubles as the row's name in the recorded order. Both rows that span the table use the
  // key s, since they belong to one background.
  const auto row = [](const char16_t* key, THtmlPositionKind pos, int32_t z, bool spans) {
    THtmlPaintTableRow r;
    r.BackgroundImageKey = key;
    r.PositionKind = pos;
    r.ZIndex = z;
    r.BackgroundLayerSpansTable = spans;
    return r;
  };
  table.EditTable().TableRows = {row(u"a", mpRelative, 1, false), row(u"s", mpStatic, 0, true),
                                 row(u"s", mpStatic, 0, true), row(u"n", mpRelative, -1, false),
                                 row(u"far", mpStatic, 0, false)};
  table.EditTable().TableRowRects = {
      {0, 0, 100, 10}, {0, 10, 100, 20}, {0, 20, 100, 30}, {0, 30, 100, 40}, {0, 1020, 100, 1030}};
  table.EditTable().TableRowPaintOrder = {0, 1};  // not one per row: the table paint order applies
  // The row at 1020 to 1030 lies 920 px below this area, so it is culled unless the drawer's
  // margin is that large.
  Host.Visible = {0, 0, 100, 100};
  TBitmap bmp = WhiteCanvas(100, 100);
  DrawViewerPaintItem(Host, &bmp.Canvas(), table);
  std::vector<std::u16string> order;
  for (const auto& [key, area] : rows->Areas) order.push_back(key);
  // Negative z first, then the static rows, then the positioned one; the far row is culled.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"n", u"s", u"s", u"a"}));
  ASSERT_EQ(rows->Areas.size(), 4u);
  EXPECT_EQ(rows->Areas[1].second.Top, 10);
  // The first spanning row alone ends at 20; the recorded area reaches to 30 because it joins the
  // neighbouring rows 10 to 20 and 20 to 30.
  EXPECT_EQ(rows->Areas[1].second.Bottom, 30);  // the two spanning rows share one background
  // Rendering a whole layer paints every row.
  rows->Areas.clear();
  // The visible area stays at 0 to 100, so the fifth entry, the far row, can come only from this
  // switch. A layer bitmap may be shown at another scroll position later and therefore needs its
  // rows complete.
  Host.LayerBitmap = true;
  DrawViewerPaintItem(Host, &bmp.Canvas(), table);
  EXPECT_EQ(rows->Areas.size(), 5u);
}

TEST_F(ViewerItemDraw, ContainerKeepsItsBoxWhenTheNestedSceneFails) {
  std::vector<std::string> lines;
  // Collects the messages logged on this thread while the object lives, so logging from other
  // threads cannot disturb the count of lines.
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(Utf16ToUtf8(m)); }, TScopedComponentLog::tlThisThread);
  std::vector<TRectF> drawnInto;
  // The rectangle is recorded before the exception is thrown, so the placement can be checked
  // although the scene fails. The exception must be caught within the drawing; if it escaped, the
  // test would end there.
  Host.Nested = [&](TCanvas*, const TRectF& r, const std::u16string& html) {
    drawnInto.push_back(r);
    if (html == u"<p>boom</p>") throw std::runtime_error("scene failed");
  };
  THtmlPaintItem box;
  box.Kind = mpiContainer;
  box.Rect = {10, 10, 90, 90};
  box.FillColor = 0xFF00FF00;
  box.StrokeColor = 0xFF0000FF;
  box.StrokeThickness = 2;
  box.PaddingTop = 4;
  box.EditNested().NestedHtml = u"<p>boom</p>";
  box.EditNested().NestedVisualHeight = 20;
  box.VerticalAlign = mvaMiddle;
  TBitmap bmp = WhiteCanvas(100, 100);
  DrawViewerPaintItem(Host, &bmp.Canvas(), box);
  // This point lies inside the nested rectangle, 42 to 62 down, so the container's fill must
  // survive the failed scene; the next check does the same for the border.
  EXPECT_EQ(bmp.Pixel(50, 50), 0xFF00FF00u);
  EXPECT_EQ(bmp.Pixel(10, 50), 0xFF0000FFu);
  ASSERT_EQ(lines.size(), 1u);
  // The message gives the nested rectangle's size, 88 - 12 = 76 by the visual height 20, and names
  // the HTML by the first 12 digits of its MD5 instead of quoting the content.
  EXPECT_EQ(lines[0], "draw-container nested-html failed rect=76x20 html=" + ViewerMd5Hex(u"<p>boom</p>").substr(0, 12) +
                          " err=std::runtime_error: scene failed");
  // The nested rectangle: the content (inset by stroke and padding) with 20 px centred in it.
  ASSERT_EQ(drawnInto.size(), 1u);
  EXPECT_FLOAT_EQ(drawnInto[0].Left, 12);
  // The stroke of 2 and the top padding of 4 move the content's top from 10 to 16, and its bottom
  // is 88, leaving 72. Centring 20 px in that adds 26, so the scene starts at 42.
  EXPECT_FLOAT_EQ(drawnInto[0].Top, 16 + (72 - 20) / 2.0f);
}
