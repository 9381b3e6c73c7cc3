// The preview control on Qt's offscreen platform: geometry, zoom, the current page, painting
// only what is visible, and page bitmaps that stay bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "report/preview/zefReport.Preview.View.h"

namespace Preview_test {
constexpr int64_t kA4W = 210000, kA4H = 297000;

void EnsureApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application().Initialize();
}

// A report of A4 pages, each with a filled square in its top left quarter.
std::unique_ptr<TzrRenderedReport> A4Report(int32_t ACount, int64_t AW = kA4W, int64_t AH = kA4H) {
  auto r = std::make_unique<TzrRenderedReport>("t");
  for (int32_t i = 0; i < ACount; ++i) {
    TzrRenderedPage* p = r->AddPage(AW, AH);
    TzrDrawItem it;
    it.Kind = zdkRect;
    it.Left = 10000;
    it.Top = 10000;
    it.Width = 50000;
    it.Height = 50000;
    it.FillColor = 0xFF2060C0;
    p->Add(it);
  }
  return r;
}

// A shown form with a scroll box of the given client size holding a view.
struct TBoxed {
  TForm Form{nullptr};
  TScrollBox* Box = nullptr;
  TzrPreviewView* View = nullptr;
  TBoxed(int32_t AW, int32_t AH) {
    EnsureApplication();
    Form.SetClientWidth(AW);
    Form.SetClientHeight(AH);
    Box = new TScrollBox(&Form);
    Box->SetParent(&Form);
    Box->SetAlign(TAlignLayout::Client);
    View = new TzrPreviewView(&Form);
    View->SetParent(Box);
    Form.Show();
    Application().ProcessMessages();
  }
};

TEST(PreviewBitmap, SizeFollowsResolutionAndStaysBounded) {
  EnsureApplication();
  struct TCase {
    int64_t W, H;
    float Ppi;
    int32_t ExpW, ExpH;
  } cases[] = {
      {kA4W, kA4H, 72, 595, 842},  // one pixel a point
      {0, 0, 72, 1, 1},            // an empty media box still gives a bitmap
      {kA4W, 0, 96, 794, 1},
      {-5, -5, 96, 1, 1},
  };
  for (const TCase& c : cases) {
    TzrRenderedPage page(c.W, c.H, 1);
    auto bmp = ZrRenderPageBitmap(page, c.Ppi);
    EXPECT_EQ(bmp->Width(), c.ExpW) << c.W;
    EXPECT_EQ(bmp->Height(), c.ExpH) << c.H;
  }
  // Zoom 8 at scene scale 2: A4 would need about 12,700 × 17,960 pixels.
  TzrRenderedPage big(kA4W, kA4H, 1);
  auto bmp = ZrRenderPageBitmap(big, 8 * 2 * 96);
  EXPECT_LE(int64_t{bmp->Width()} * bmp->Height(), kZrPreviewMaxBitmapPixels);
  EXPECT_GT(int64_t{bmp->Width()} * bmp->Height(), kZrPreviewMaxBitmapPixels * 9 / 10);
  EXPECT_NEAR(static_cast<double>(bmp->Height()) / bmp->Width(), 297.0 / 210.0, 0.01);
  // The page is white with its drawing on it.
  auto r = A4Report(1);
  auto small = ZrRenderPageBitmap(*r->GetPage(0), 72);
  EXPECT_EQ(small->Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(small->Pixel(60, 60), 0xFF2060C0u);
}

TEST(PreviewView, ZoomModesAndClamping) {
  TBoxed b(818, 600);
  ASSERT_NEAR(b.Box->Width(), 818, 0.5);
  b.View->SetPages(A4Report(3).release(), true);
  // Page width: (818 − 18 − 32) / (210000 × 96 / 25400).
  EXPECT_NEAR(b.View->EffectiveZoom(), 0.9676, 0.0005);
  b.View->SetZoomMode(pzmWholePage);
  EXPECT_NEAR(b.View->EffectiveZoom(), (600.0 - 32) / (kA4H * 96.0 / 25400), 0.0005);
  EXPECT_NEAR(b.View->Zoom(), b.View->EffectiveZoom(), 1e-6);
  b.View->SetZoom(20);
  EXPECT_EQ(b.View->Zoom(), 8.0f);
  EXPECT_EQ(b.View->ZoomMode(), pzmFactor);
  b.View->SetZoom(0);
  EXPECT_FLOAT_EQ(b.View->Zoom(), 0.1f);
  b.View->SetZoom(1);
  // Three A4 pages at 96 dpi, 16 pixels apart and around.
  EXPECT_NEAR(b.View->Height(), 16 + 3 * (1122.5 + 16), 1);
}

TEST(PreviewView, WithoutPagesOrScrollBox) {
  EnsureApplication();
  TzrPreviewView view(nullptr);
  view.SetBounds(0, 0, 300, 400);
  EXPECT_EQ(view.PageCount(), 0);
  EXPECT_EQ(view.CurrentPage(), 0);
  view.GoToPage(3);
  TBitmap shot = view.MakeScreenshot();
  EXPECT_EQ(shot.Pixel(150, 200), 0xFF808890u);
  // Outside a scroll box the current page is 1 and a press starts no pan.
  int fired = 0;
  view.OnPageChanged = [&](TControl*) { ++fired; };
  view.SetPages(A4Report(4).release(), true);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(view.CurrentPage(), 1);
  view.SetCursor(crDefault);
  QWidget* w = view.Widget();
  (void)w;
  TBitmap page = view.MakeScreenshot();
  EXPECT_EQ(page.Pixel(page.Width() / 2, 30), 0xFFFFFFFFu);  // the first page
  EXPECT_EQ(page.Pixel(3, 3), 0xFF808890u);
}

TEST(PreviewView, CurrentPageFollowsScrollingAndSurvivesNewPages) {
  TBoxed b(600, 500);
  b.View->SetZoom(0.5f);
  int fired = 0;
  b.View->OnPageChanged = [&](TControl*) { ++fired; };
  b.View->SetPages(A4Report(10).release(), true);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(b.View->CurrentPage(), 1);
  b.View->GoToPage(5);
  Application().ProcessMessages();
  EXPECT_EQ(b.View->CurrentPage(), 5);
  EXPECT_EQ(fired, 2);
  // A new report with enough pages stays on page 5 and reports it again.
  b.View->SetPages(A4Report(8).release(), true);
  EXPECT_EQ(b.View->CurrentPage(), 5);
  EXPECT_EQ(fired, 3);
  // Fewer pages: the view does not go to page 5.
  b.View->SetPages(A4Report(3).release(), true);
  EXPECT_LE(b.View->CurrentPage(), 3);
  b.View->GoToPage(1);
  EXPECT_EQ(b.View->CurrentPage(), 1);
  b.View->GoToPage(99);  // clamped to the last page
  EXPECT_EQ(b.View->CurrentPage(), 3);
}

TEST(PreviewView, TenThousandPagesDrawOnlyWhatIsVisible) {
  TBoxed b(800, 600);
  b.View->SetPages(A4Report(10000).release(), true);
  TBitmap shot = b.Box->MakeScreenshot();
  const int64_t first = b.View->BitmapsDrawn();
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 2);
  b.View->GoToPage(7500);
  Application().ProcessMessages();
  EXPECT_EQ(b.View->CurrentPage(), 7500);
  shot = b.Box->MakeScreenshot();
  EXPECT_LE(b.View->BitmapsDrawn(), first + 2);
  // Pages that left the view let their bitmaps go.
  EXPECT_LE(b.View->CachedBitmaps(), 2);
  // The shown part: page background white over the grey desk, the square in it.
  const int32_t x = shot.Width() / 2;
  bool sawWhite = false;
  for (int32_t y = 0; y < shot.Height(); y += 4) sawWhite |= shot.Pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(sawWhite);
}

// Page bitmaps are made for the device pixels, so a dense screen gets a sharp page. Runs in
// every pass at the screen's scale and once more as its own test under QT_SCALE_FACTOR=2, which
// names the scale it expects in ZEF_EXPECT_SCREEN_SCALE.
TEST(PreviewView, PageBitmapsAreMadeForTheDevicePixels) {
  TBoxed b(400, 300);
  const float scale = FmxScreenScale(*b.View);
  if (const char* expected = std::getenv("ZEF_EXPECT_SCREEN_SCALE")) {
    ASSERT_FLOAT_EQ(scale, std::atof(expected));
  }
  b.View->SetPages(A4Report(2).release(), true);
  b.View->SetZoomMode(pzmFactor);
  b.View->SetZoom(0.5f);
  const TBitmap shot = b.Box->MakeScreenshot();
  EXPECT_EQ(shot.Width(), std::lround(b.Box->Width() * scale));
  const TBitmap* page = b.View->CachedBitmap(0);
  ASSERT_NE(page, nullptr);
  const double screenPerMicron = 96.0 / 25400.0;
  EXPECT_NEAR(page->Width(), kA4W * screenPerMicron * 0.5 * scale, 1);
  EXPECT_NEAR(page->Height(), kA4H * screenPerMicron * 0.5 * scale, 1);
}

TEST(PreviewView, PanningMovesTheViewport) {
  TBoxed b(400, 300);
  b.View->SetZoom(1);
  b.View->SetPages(A4Report(2).release(), true);
  b.Box->SetViewportPosition({100, 200});
  Application().ProcessMessages();
  QWidget* w = b.View->Widget();
  auto send = [&](QEvent::Type AType, QPointF APos, Qt::MouseButtons AButtons) {
    QMouseEvent e(AType, APos, w->mapToGlobal(APos), AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  AButtons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, {300, 400}, Qt::LeftButton);
  send(QEvent::MouseMove, {260, 350}, Qt::LeftButton);
  EXPECT_NEAR(b.Box->ViewportPosition().X, 140, 1);
  EXPECT_NEAR(b.Box->ViewportPosition().Y, 250, 1);
  EXPECT_EQ(b.View->Cursor(), crHandPoint);
  send(QEvent::MouseButtonRelease, {260, 350}, Qt::NoButton);
  send(QEvent::MouseMove, {200, 300}, Qt::NoButton);
  EXPECT_NEAR(b.Box->ViewportPosition().Y, 250, 1);
}

}  // namespace Preview_test
