// A loaded viewer on an offscreen form paints its document through its canvas, the scene
// structure and the layer bitmaps it owns: grabbed pixels show the text and the boxes, scrolling
// shows the lower part, and a second paint reuses the cached layer bitmaps.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace uHtmlViewerDisplay_test {

constexpr TAlphaColor kTopBox = 0xFFD02020, kBottomBox = 0xFF2040C0;

class HtmlViewerDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerSceneBuildServices();
    ClearViewerSceneCaches();
    TFmxClock::SetManual(true);
    FForm.SetClientWidth(400);
    FForm.SetClientHeight(300);
    FViewer = new THtmlViewer(&FForm);
    FViewer->SetParent(&FForm);
    FViewer->SetAlign(TAlignLayout::Client);
  }
  void TearDown() override {
    TFmxClock::SetManual(false);
    ClearViewerSceneCaches();
  }
  // Loads and runs a deferred first paint to its exact scene.
  void Load(const std::u16string& AHtml) {
    FViewer->LoadHtml(AHtml);
    for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
    }
    TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::ExactRefine)]);
    ASSERT_TRUE(FViewer->Viewport()->LoadingText().empty());
  }
  struct TShot {
    TBitmap Bitmap;
    float Scale;
    TAlphaColor At(float AX, float AY) const {
      return Bitmap.Pixel(static_cast<int32_t>(AX * Scale), static_cast<int32_t>(AY * Scale));
    }
    // Pixels within the tolerance of the colour on every channel.
    int32_t Count(TAlphaColor AColor, int ATolerance = 24) const {
      int32_t n = 0;
      for (int32_t y = 0; y < Bitmap.Height(); ++y)
        for (int32_t x = 0; x < Bitmap.Width(); ++x) {
          const TAlphaColor p = Bitmap.Pixel(x, y);
          bool near = true;
          for (int shift : {0, 8, 16})
            near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((AColor >> shift) & 0xFF)) <= ATolerance;
          n += near;
        }
      return n;
    }
    // Dark pixels: glyphs.
    int32_t Ink() const {
      int32_t n = 0;
      for (int32_t y = 0; y < Bitmap.Height(); ++y)
        for (int32_t x = 0; x < Bitmap.Width(); ++x) n += (Bitmap.Pixel(x, y) & 0xFF) < 0x60 && ((Bitmap.Pixel(x, y) >> 16) & 0xFF) < 0x60;
      return n;
    }
  };
  TShot Grab() {
    TBitmap b = FViewer->MakeScreenshot();
    const float scale = static_cast<float>(b.Width()) / FViewer->Width();
    return {std::move(b), scale};
  }
  TForm FForm{nullptr};
  THtmlViewer* FViewer = nullptr;
};

bool Near(TAlphaColor A, TAlphaColor B) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > 8) return false;
  return true;
}

std::u16string TallPage() {
  return u"<html><body style=\"margin:0;background:#ffffff\">"
         u"<div style=\"background:#d02020;height:60px\">&nbsp;</div>"
         u"<p style=\"font-size:24px;color:#000000\">Hallo Welt</p>"
         u"<div style=\"height:1400px\">&nbsp;</div>"
         u"<div style=\"background:#2040c0;height:60px\">&nbsp;</div>"
         u"</body></html>";
}

TEST_F(HtmlViewerDisplay, GrabShowsTextAndBoxesAndScrollingShowsTheLowerPart) {
  Load(TallPage());
  THtmlViewerViewport& vp = *FViewer->Viewport();
  ASSERT_FALSE(vp.SceneStructure().PaintLayers.empty());
  EXPECT_EQ(vp.SceneStructure().Items.size(), vp.Items().size());
  EXPECT_GT(vp.CanvasHeight(), 1400);

  const TShot top = Grab();
  EXPECT_GT(top.Count(kTopBox), 1000);
  EXPECT_EQ(top.Count(kBottomBox), 0);
  EXPECT_GT(top.Ink(), 40);
  const int32_t paints = vp.LivePaintMetrics().Count;
  EXPECT_GE(paints, 1);

  vp.ScrollTo(vp.CanvasHeight() - vp.Height());
  const TShot bottom = Grab();
  EXPECT_EQ(bottom.Count(kTopBox), 0);
  EXPECT_GT(bottom.Count(kBottomBox), 1000);
  EXPECT_GT(vp.LivePaintMetrics().Count, paints);
}

TEST_F(HtmlViewerDisplay, TranslucentBoxIsCompositedFromACachedLayerBitmap) {
  Load(u"<html><body style=\"margin:0\"><div style=\"opacity:0.5;background:#2040c0;height:80px\">&nbsp;</div>"
       u"<p>Text</p></body></html>");
  THtmlViewerViewport& vp = *FViewer->Viewport();
  const TShot first = Grab();
  // Half of 2040C0 over white.
  const TAlphaColor mixed = first.At(100, 40);
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), (0x20 + 0xFF) / 2, 6);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), (0xC0 + 0xFF) / 2, 6);
  const int64_t created = vp.LayerBitmapCache().BitmapsCreated;
  EXPECT_GE(created, 1);
  Grab();
  EXPECT_EQ(vp.LayerBitmapCache().BitmapsCreated, created);
  // A new document drops the old layers and their bitmaps.
  Load(u"<p>Neu</p>");
  for (const THtmlPaintLayer& layer : vp.SceneStructure().PaintLayers) EXPECT_FALSE(layer.Bitmap);
}

// Form controls paint from their live state: with a form in the document every repaint request
// invalidates the cached layers; the script-events choice of the viewer reaches the form state.
TEST_F(HtmlViewerDisplay, RepaintsOfAFormDocumentInvalidateTheLayers) {
  FViewer->SetEnableJavaScriptEngine(true);
  Load(u"<p>x</p>");
  THtmlViewerViewport& vp = *FViewer->Viewport();
  EXPECT_TRUE(vp.FormState().ScriptEventsEnabled());
  // The viewer's preparation drops forms; the viewport's own load keeps them.
  vp.LoadHtml(u"<html><body><div style=\"opacity:0.5;background:#2040c0;height:80px\">&nbsp;</div>"
              u"<form><input name=\"q\"></form></body></html>");
  ASSERT_EQ(vp.FormState().ControlCount(), 1);
  Grab();
  ASSERT_FALSE(vp.SceneStructure().PaintLayers.empty());
  for (const THtmlPaintLayer& layer : vp.SceneStructure().PaintLayers) {
    if (layer.Bitmap) {
      EXPECT_FALSE(layer.Dirty);
    }
  }
  vp.RequestLiveCanvasRepaint();
  for (const THtmlPaintLayer& layer : vp.SceneStructure().PaintLayers) EXPECT_TRUE(layer.Dirty);
}

// A deferred first paint: the message, then the fast scene with grey bars where nested content
// waits, then the exact scene with that content.
TEST_F(HtmlViewerDisplay, TheFastSceneShowsPlaceholdersForNestedContent) {
  StartViewerImageLoader({.ThreadCount = 0});  // its nested-scene builder draws the inner box
  struct TStop {
    ~TStop() { StopViewerImageLoader(); }
  } stop;
  constexpr TAlphaColor kInner = 0xFF00A000;
  THtmlViewerViewport& vp = *FViewer->Viewport();
  vp.SetPreferDeferredFirstPaint(true);
  vp.LoadHtml(u"<html><body style=\"margin:0\"><div style=\"width:300px;height:120px;border:1px solid #000000\">"
              u"<div style=\"background:#00a000;height:100px\">&nbsp;</div></div></body></html>");
  ASSERT_EQ(vp.LoadingText(), kViewerLoadingDocumentText);
  for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
  }
  ASSERT_TRUE(vp.SceneUsesDeferredContentPlaceholders());
  const TShot fast = Grab();
  EXPECT_EQ(fast.Count(kInner), 0);
  EXPECT_GT(fast.Count(0xFFE1E1E1, 4), 200);  // the first bar: 1E000000 over white
  TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::ExactRefine)]);
  ASSERT_FALSE(vp.SceneUsesDeferredContentPlaceholders());
  const TShot exact = Grab();
  EXPECT_GT(exact.Count(kInner), 5000);
  EXPECT_EQ(exact.Count(0xFFE1E1E1, 4), 0);
}

TEST_F(HtmlViewerDisplay, MessagesAndEmptyStatesPaintWithoutAScene) {
  Load(TallPage());
  THtmlViewerViewport& vp = *FViewer->Viewport();
  FViewer->ShowLoading(u"Bitte warten");
  EXPECT_TRUE(vp.SceneStructure().PaintLayers.empty());
  const TShot loading = Grab();
  EXPECT_EQ(loading.Count(kTopBox), 0);
  EXPECT_GT(loading.Ink() + loading.Count(kViewerMessageColor), 20);
  FViewer->ShowDocumentSkeleton(1);
  EXPECT_GT(Grab().Count(kSkeletonBarColor, 2), 500);
  FViewer->Clear();
  const TShot cleared = Grab();
  EXPECT_EQ(cleared.Count(kTopBox), 0);
  EXPECT_EQ(cleared.Count(kSkeletonBarColor, 2), 0);
}

// A short page fills the view: its background reaches the bottom of the viewer, below the content
// (a help page), and the view does not scroll for it.
TEST_F(HtmlViewerDisplay, AShortPageFillsTheView) {
  constexpr TAlphaColor kPage = 0xFFFFEECC;
  Load(u"<html><body style=\"margin:0;background:#ffeecc\"><p>Kurz</p></body></html>");
  FForm.SetClientHeight(300);
  const TShot shot = Grab();
  EXPECT_TRUE(Near(shot.At(200, 290), kPage)) << std::hex << shot.At(200, 290);
  EXPECT_TRUE(Near(shot.At(200, 150), kPage)) << std::hex << shot.At(200, 150);
  EXPECT_LE(FViewer->Viewport()->ContentHeight(), FViewer->Viewport()->Height() + 0.5f);
}

// A border is painted inside its border box, as a browser paints it, whatever its style, radius or
// width: the pixel just outside keeps the page's colour, the border's first and last pixels across
// are the border's, the next one in is the box's background; a box all border is all border.
TEST_F(HtmlViewerDisplay, BordersLieInsideTheirBorderBoxes) {
  constexpr TAlphaColor kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  FForm.SetClientHeight(400);
  Load(u"<!DOCTYPE html><html><head><style>body{margin:0;background:#ffffff}"
       u"div{margin:20px 0 0 20px;width:60px;height:40px;background:#0000ff}</style></head><body>"
       u"<div style=\"border:10px solid #ff0000\"></div>"
       u"<div style=\"border:10px dashed #ff0000\"></div>"
       u"<div style=\"border:10px solid #ff0000;border-radius:20px\"></div>"
       u"<div style=\"border:1px solid #ff0000\"></div>"
       u"<div style=\"border:10px solid #ff0000;height:0\"></div></body></html>");
  const TShot shot = Grab();
  struct TBox {
    const char* What;
    float Top, Border, Width, Height;  // the border box starts at x 20 and Top
    bool Dashed;
  } boxes[] = {
      {"solid", 20, 10, 60, 40, false}, {"dashed", 100, 10, 60, 40, true}, {"rounded", 180, 10, 60, 40, false},
      {"thin", 260, 1, 60, 40, false},  {"all border", 322, 10, 60, 0, false},
  };
  for (const TBox& b : boxes) {
    SCOPED_TRACE(b.What);
    const float left = 20, right = left + b.Width + 2 * b.Border, top = b.Top, bottom = top + b.Height + 2 * b.Border;
    if (b.Dashed) {
      // Whether dash or gap lies at a spot is the dash pattern's choice; no dash lies outside.
      for (float y = top - 3; y < bottom + 3; ++y)
        for (float x : {left - 3, left - 1, right, right + 2}) EXPECT_TRUE(Near(shot.At(x, y), kWhite)) << x << "," << y;
      for (float x = left; x < right; ++x)
        for (float y : {top - 3, top - 1, bottom, bottom + 2}) EXPECT_TRUE(Near(shot.At(x, y), kWhite)) << x << "," << y;
      continue;
    }
    const float midY = (top + bottom) / 2, midX = (left + right) / 2, w = b.Border;
    const TAlphaColor in = b.Width > 0 && b.Height > 0 ? kBlue : kRed;
    const struct {
      float X, Y;
      TAlphaColor Colour;
    } probes[] = {
        {left - 1, midY, kWhite}, {left, midY, kRed},       {left + w - 1, midY, kRed},   {left + w, midY, in},
        {right, midY, kWhite},    {right - 1, midY, kRed},  {right - w, midY, kRed},      {right - w - 1, midY, in},
        {midX, top - 1, kWhite},  {midX, top, kRed},        {midX, top + w - 1, kRed},    {midX, top + w, in},
        {midX, bottom, kWhite},   {midX, bottom - 1, kRed}, {midX, bottom - w, kRed},     {midX, bottom - w - 1, in},
    };
    for (const auto& p : probes)
      EXPECT_TRUE(Near(shot.At(p.X, p.Y), p.Colour)) << p.X << "," << p.Y << std::hex << " " << shot.At(p.X, p.Y);
  }
}

// A link's padding reaches above and below its line, out of its paragraph's box (CSS paints it
// there): the fill shows below the paragraph, down to the padding's end.
TEST_F(HtmlViewerDisplay, AnInlineBoxPaintsItsPaddingOutOfItsBlock) {
  constexpr TAlphaColor kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;
  Load(u"<!DOCTYPE html><html><head><style>body{margin:0;background:#ffffff;font:16px/20px sans-serif}"
       u"p{margin:0}</style></head><body><p style=\"padding-top:40px\">Text "
       u"<a style=\"padding:20px 10px;background:#ff0000;color:#000000\">LINK</a></p>"
       u"<p style=\"padding-left:200px\">next</p></body></html>");
  const TShot shot = Grab();
  // The fill's columns on the line (the paragraph's box ends at 60).
  float left = -1, right = -1;
  for (float x = 0; x < 200; ++x)
    if (Near(shot.At(x, 42), kRed)) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GT(right - left, 30) << left;
  const float x = left + 3;  // in the left padding, clear of the glyphs
  EXPECT_TRUE(Near(shot.At(x, 50), kRed));
  EXPECT_TRUE(Near(shot.At(x, 66), kRed)) << std::hex << shot.At(x, 66);
  EXPECT_TRUE(Near(shot.At(x, 74), kRed)) << std::hex << shot.At(x, 74);
  EXPECT_TRUE(Near(shot.At(x, 84), kWhite)) << std::hex << shot.At(x, 84);
}

}  // namespace uHtmlViewerDisplay_test
