// A viewer in a process that set nothing up itself: the viewport installs the scene build's
// services, so a styled box shows the paragraphs inside it (the box once came out as an empty
// bar). Runs in a process of its own: the services stay installed once a test has them.
#include <gtest/gtest.h>

#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace uHtmlViewerServices_test {

TEST(HtmlViewerServices, AStyledBoxShowsTheParagraphsInsideIt) {
  TFmxClock::SetManual(true);
  TForm form{nullptr};
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto* viewer = new THtmlViewer(&form);
  viewer->SetParent(&form);
  viewer->SetAlign(TAlignLayout::Client);
  viewer->LoadHtml(u"<html><body style=\"margin:0;background:#ffffff\"><div style=\"background:#20a020;padding:4px\">"
                   u"<p style=\"margin:0;font-size:20px;color:#000000\">Erste Zeile</p>"
                   u"<p style=\"margin:0;font-size:20px;color:#000000\">Zweite Zeile</p></div></body></html>");
  for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
  }
  TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::ExactRefine)]);
  ASSERT_TRUE(viewer->Viewport()->LoadingText().empty());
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
  // Two lines of 20 px type and the padding: the box is over 40 px high and holds glyphs.
  EXPECT_GT(greenRows / scale, 40.0f);
  EXPECT_GT(ink, 50);
  TFmxClock::SetManual(false);
}

}  // namespace uHtmlViewerServices_test
