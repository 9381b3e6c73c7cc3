// A picture that a page's script adds: with remote images off the viewer fetches nothing for it,
// neither through the image loader nor through the document's preloads; with them on the same
// page asks the server for it, so the script did add it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"

namespace uHtmlViewerScriptImages_test {

using zef::test::TTempDir;
using zef::test::html::THtmlResourceServer;

// Serves the main-thread queue until ADone, at most AMs milliseconds.
void Serve(int32_t AMs, const std::function<bool()>& ADone) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (std::chrono::steady_clock::now() < until && !ADone()) {
    TThread::CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(HtmlViewerScriptImages, AScriptedRemotePictureStaysUnfetchedWhileRemoteImagesAreOff) {
  TTempDir dir;
  THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  server.Routes(R"({"/an.png": {"body": "x"}, "/aus.png": {"body": "x"}})");
  // The page's own picture has no source; the script gives it the remote one (a picture of its
  // own for each run, so that the second finds nothing of the first in the image caches).
  auto page = [&](const std::string& APath) {
    const std::string html = "<html><body><p>Text</p><img id=\"bild\" width=\"20\" height=\"20\"><script>"
                             "document.getElementById('bild').setAttribute('src', '" + server.Url(APath) +
                             "');</script></body></html>";
    return std::u16string(html.begin(), html.end());
  };
  THtmlImageLoaderOptions images;
  images.ThreadCount = 1;
  images.RefreshLoadedImages = THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages;
  StartViewerImageLoader(std::move(images));
  // With remote images on first: the time its request takes bounds the wait of the run with them
  // off, which must see no request in twice that time.
  std::chrono::milliseconds took{0};
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote images on" : "remote images off");
    ClearViewerSceneCaches();
    zef::html::SharedHtmlBrowserResourceLoader().ClearCache();
    TForm form{nullptr};
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    auto* viewer = new THtmlViewer(&form);
    viewer->SetParent(&form);
    viewer->SetAlign(TAlignLayout::Client);
    viewer->SetEnableJavaScriptEngine(true);
    viewer->SetAllowRemoteImages(remote);
    form.Show();
    const std::string path = remote ? "/an.png" : "/aus.png";
    viewer->LoadHtml(page(path));
    // The script ran: its picture is in the document the viewer shows.
    EXPECT_NE(viewer->Viewport()->Html().find(std::u16string(path.begin() + 1, path.end())), std::u16string::npos);
    const auto start = std::chrono::steady_clock::now();
    if (remote) {
      Serve(20000, [&] { return server.Count(path) > 0; });
      took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      EXPECT_EQ(server.Count(path), 1);
    } else {
      const int32_t before = static_cast<int32_t>(server.Requests().size());
      Serve(static_cast<int32_t>(std::max<int64_t>(100, 2 * took.count())), [] { return false; });
      EXPECT_EQ(static_cast<int32_t>(server.Requests().size()), before);
      EXPECT_EQ(viewer->GetPendingImageLoadCount(), 0);
    }
  }
  StopViewerImageLoader();
  ClearViewerSceneCaches();
}

}  // namespace uHtmlViewerScriptImages_test
