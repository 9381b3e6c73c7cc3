// A page of boxes with stacking, opacity, a rounded clip, filters and transforms, loaded into a
// viewer on an offscreen form and grabbed, against headless Chromium's screenshot of the same
// page: colours at probe points away from edges (antialiasing and blur kernels differ).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerChromium_test {

// Side of the square page in CSS pixels. The form's client area and Chromium's window both use it,
// so a probe point means the same place in both pictures.
constexpr int kSize = 300;

// Block boxes 40 px high, one effect each, top to bottom.
const char kPage[] =
    "<!DOCTYPE html><html><head><style>body{margin:0;background:#ffffff} div{height:40px}</style></head><body>"
    "<div style=\"background:#0000ff\"></div>"
    "<div style=\"background:#0000ff;opacity:0.5\"></div>"
    "<div style=\"width:200px;background:#ffd000;overflow:hidden;border-radius:20px;isolation:isolate\">"
    "<div style=\"width:300px;background:#000000;margin-left:100px\"></div></div>"
    "<div style=\"width:100px;background:#b478a0;filter:grayscale(1)\"></div>"
    "<div style=\"width:40px;background:#8000ff;transform:translate(20px,5px)\"></div>"
    "<div style=\"width:60px;height:60px;margin-left:100px;background:#a05000;transform:rotate(45deg)\"></div>"
    "</body></html>";

TEST(HtmlViewerChromium, AGrabbedPageLooksLikeTheBrowsers) {
  // Both names are joined into one message. A missing tool fails the test on CI, so the comparison
  // cannot drop out there unnoticed; elsewhere it is skipped.
  const std::string missing = zef::test::MissingPrograms({"chromium"}) + zef::test::MissingPythonModule("PIL");
  if (!missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  InstallViewerSceneBuildServices();
  ClearViewerSceneCaches();
  // Its start installs the nested-scene builder that draws the inner box; no loader threads.
  StartViewerImageLoader({.ThreadCount = 0});
  // Declared before the form, so it is destroyed after the form and its viewer. It also stops the
  // loader when an ASSERT leaves the test early.
  struct TStop {
    ~TStop() { StopViewerImageLoader(); }
  } stop;
  TForm form(nullptr);
  form.SetClientWidth(kSize);
  form.SetClientHeight(kSize);
  auto* viewer = new THtmlViewer(&form);
  viewer->SetParent(&form);
  viewer->SetAlign(TAlignLayout::Client);
  // A scroll bar would put its own pixels over the page or narrow it.
  viewer->Viewport()->SetShowScrollBars(false);
  viewer->Viewport()->SetCaptureSnapshotMode(true);
  viewer->Viewport()->LoadHtml(Utf8ToUtf16(kPage));
  // No queued calls or timers are run between the load and this grab, so the load itself must have
  // finished the scene.
  const TBitmap shot = viewer->MakeScreenshot();
  const float scale = static_cast<float>(shot.Width()) / kSize;
  const auto ours = [&](int x, int y) {
    // The mask drops alpha, because the text file holds six hex digits per pixel.
    return shot.Pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) & 0xFFFFFF;
  };

  zef::test::TTempDir dir;
  ASSERT_TRUE(zef::test::html::ChromiumScreenshot(kPage, kSize, kSize, dir.File("shot.png")));
  const auto read = zef::test::RunProgram({"/usr/bin/python3",
                                           std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                                           dir.File("shot.png"), dir.File("shot.txt")});
  // The rows below can be read only if the script has succeeded; its output explains a failure.
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  std::ifstream in(dir.File("shot.txt"));
  int w = 0, h = 0;
  in >> w >> h;
  ASSERT_EQ(w, kSize);
  std::vector<std::string> rows(static_cast<size_t>(h));
  // A row is one unbroken word, six digits per pixel: x = 150 starts at character 900.
  for (std::string& row : rows) in >> row;
  const auto theirs = [&](int x, int y) {
    return static_cast<uint32_t>(std::stoul(rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x) * 6, 6), nullptr, 16));
  };
  // The points follow from the page's layout. The clip box spans y 80 to 120 and its corner circle
  // is centred at (180, 100): (197, 83) is about 24 away, beyond the radius of 20. The moved box
  // covers x 20 to 60 and y 165 to 205, so (10, 170) lies in its old place only. The rotated box
  // is centred at (130, 230): (102, 202) is about 40 away, across a side that is now 30 away,
  // though it was inside the box before the turn.
  struct TProbe {
    const char* What;
    int X, Y;
  } probes[] = {
      {"opaque box", 150, 20},          {"translucent box", 150, 60},      {"clip box", 50, 100},
      {"child inside the clip", 150, 100}, {"child cut by the clip", 250, 100}, {"rounded corner", 197, 83},
      {"grayscale", 50, 140},           {"beside it", 150, 140},           {"moved box", 50, 190},
      {"where it was", 10, 170},        {"rotated centre", 130, 230},      {"rotated corner gone", 102, 202},
  };
  for (const TProbe& p : probes) {
    const uint32_t a = ours(p.X, p.Y), b = theirs(p.X, p.Y);
    // Blue, green and red are compared separately, so an error in one channel cannot be hidden by
    // the others.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((a >> shift) & 255), static_cast<int>((b >> shift) & 255), 12)
          << p.What << std::hex << " ours " << a << " chromium " << b;
  }
}

}  // namespace uHtmlViewerChromium_test
