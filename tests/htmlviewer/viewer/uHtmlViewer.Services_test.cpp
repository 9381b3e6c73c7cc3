// A viewer in a process that set nothing up itself: the viewport installs the scene build's
// services, so a styled box shows the paragraphs inside it (the box once came out as an empty
// bar). Runs in a process of its own: the services stay installed once a test has them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace uHtmlViewerServices_test {

struct TBoxShot {
  float GreenHeight = 0;  // CSS pixels of rows that show the box's green
  int32_t Ink = 0;        // near-black pixels: glyphs
};

TBoxShot ShowInViewer(const std::u16string& ABody) {
  TFmxClock::SetManual(true);
  TForm form{nullptr};
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto* viewer = new THtmlViewer(&form);
  viewer->SetParent(&form);
  viewer->SetAlign(TAlignLayout::Client);
  viewer->LoadHtml(u"<html><body style=\"margin:0;background:#ffffff\">" + ABody + u"</body></html>");
  for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
  }
  TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::ExactRefine)]);
  EXPECT_TRUE(viewer->Viewport()->LoadingText().empty());
  const TBitmap shot = viewer->MakeScreenshot();
  const float scale = static_cast<float>(shot.Width()) / viewer->Width();
  int32_t greenRows = 0, ink = 0;
  for (int32_t y = 0; y < shot.Height(); ++y) {
    bool green = false;
    for (int32_t x = 0; x < shot.Width(); ++x) {
      const TAlphaColor p = shot.Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      green = green || (std::abs(r - 0x20) < 24 && std::abs(g - 0xA0) < 24 && std::abs(b - 0x20) < 24);
      ink += r < 0x40 && g < 0x40 && b < 0x40;
    }
    greenRows += green;
  }
  TFmxClock::SetManual(false);
  return {greenRows / scale, ink};
}

TEST(HtmlViewerServices, AStyledBoxShowsTheParagraphsInsideIt) {
  const TBoxShot shot =
      ShowInViewer(u"<div style=\"background:#20a020;padding:4px\">"
                   u"<p style=\"margin:0;font-size:20px;color:#000000\">Erste Zeile</p>"
                   u"<p style=\"margin:0;font-size:20px;color:#000000\">Zweite Zeile</p></div>");
  // Two lines of 20 px type and the padding: the box is over 40 px high and holds glyphs.
  EXPECT_GT(shot.GreenHeight, 40.0f);
  EXPECT_GT(shot.Ink, 50);
}

TEST(HtmlViewerServices, APaddedBoxShowsTheInlineTextItStartsWith) {
  const TBoxShot shot = ShowInViewer(
      u"<div style=\"background:#20a020;padding:8px\"><span style=\"font-size:20px;color:#000000\">Gut</span></div>");
  EXPECT_GT(shot.GreenHeight, 30.0f);
  EXPECT_GT(shot.Ink, 30);
}

// The program's set-up of the image loader: a picture given as a data URI arrives on the loader's
// thread and the view that shows it repaints with it.
TEST(HtmlViewerServices, APictureArrivesThroughTheLoaderAndIsShown) {
  THtmlImageLoaderOptions images;
  images.ThreadCount = 1;
  images.RefreshLoadedImages = THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages;
  StartViewerImageLoader(std::move(images));
  TForm form{nullptr};
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* viewer = new THtmlViewer(&form);
  viewer->SetParent(&form);
  viewer->SetAlign(TAlignLayout::Client);
  viewer->LoadHtml(
      u"<html><body style=\"margin:0;background:#ffffff\"><p>Bild:</p><img width=\"64\" height=\"64\" src=\""
      u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAGUlEQVR4nGO8IyLCQApgIkn1qIZRDUNKAwBPPQEk9Gy6"
      u"AQAAAABJRU5ErkJggg==\"></body></html>");
  const auto red = [&] {
    const TBitmap shot = viewer->MakeScreenshot();
    int32_t n = 0;
    for (int32_t y = 0; y < shot.Height(); ++y)
      for (int32_t x = 0; x < shot.Width(); ++x) {
        const TAlphaColor p = shot.Pixel(x, y);
        n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50;
      }
    return n;
  };
  int32_t shown = 0;
  // Waits for the picture itself: the clock is a hang guard only (the loader's thread may get
  // little of a busy machine).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (shown < 64 * 64 / 2 && std::chrono::steady_clock::now() < end) {
    TThread::CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = red();
  }
  EXPECT_GE(shown, 64 * 64 / 2);
  StopViewerImageLoader();
}

}  // namespace uHtmlViewerServices_test
