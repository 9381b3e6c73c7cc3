// Which images and sub-resources a viewport asks for: the walk over blocks, cells and nested HTML,
// the remote switch and the origin rule for every resource kind, and the preload body against a
// loopback server that logs every request.
#include "htmlviewer/viewer/core/uHtmlViewerRemoteImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"

namespace uHtmlViewerRemoteImagePolicy_test {

using zef::test::TTempDir;
using zef::test::html::THtmlResourceServer;

TEST(HtmlRemoteImagePolicy, RemoteSwitchAndOrigin) {
  const THtmlResourcePolicy off{false, u""}, on{true, u""}, web{true, u"https://mail.test/inbox/1"};
  struct TCase {
    const THtmlResourcePolicy* Policy;
    const char16_t* Url;
    bool Allowed;
  } cases[] = {
      {&off, u"http://img.test/a.png", false}, {&off, u" //img.test/a.png", false},
      {&on, u"https://img.test/a.png", true},  {&off, u"data:image/png;base64,AA==", true},
      {&off, u"file:///tmp/a.png", true},      {&off, u"/tmp/a.png", true},
      {&web, u"file:///etc/passwd", false},    {&web, u"/etc/passwd", false},
      {&web, u"data:image/png;base64,AA==", true}, {&web, u"https://img.test/a.png", true},
      {&on, u"   ", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsResourceAllowedByPolicy(*c.Policy, c.Url), c.Allowed) << std::string(c.Url, c.Url + 10).size();
  EXPECT_TRUE(IsWebDocumentBase(u" HTTP://x.test/"));
  EXPECT_FALSE(IsWebDocumentBase(u"file:///x"));
}

TEST(HtmlRemoteImagePolicy, DocumentImageWalk) {
  THtmlLayoutBlock image;
  image.Rare.Mut().MetaUrl = u" a.png ";
  image.BackgroundImageUrl = u"bg.png";
  THtmlLayoutRun run;
  run.Kind = mlrImage;
  run.Replaced.Mut().ImageUrl = u"run.png";
  THtmlLayoutRun text;
  text.Replaced.Mut().ImageUrl = u"not-an-image-run.png";
  image.Runs = {run, text};
  const std::u16string shared = u"<p><img src=\"nested.png\"><span style=\"x\">t</span></p>";
  THtmlLayoutBlock table;
  for (int32_t i = 0; i < 50; ++i) {
    THtmlLayoutCell cell;
    cell.NestedHtml = shared;
    table.CellItems.push_back(cell);
  }
  table.CellItems[3].ImageUrl = u"cell.png";
  THtmlLayoutBlock nested;
  nested.NestedHtml = shared;
  THtmlBrowserPreloadHint hint{u"hint.png", hbpkImage, u"", u""};
  THtmlBrowserPreloadHint script{u"x.js", hbpkScript, u"", u""};
  const std::vector<std::u16string> urls = CollectDocumentImageUrls({image, table, nested}, {hint, script});
  // The same nested HTML in fifty cells and a block is scanned once.
  const std::vector<std::u16string> want = {u"a.png", u"bg.png", u"run.png", u"nested.png", u"cell.png", u"hint.png"};
  EXPECT_EQ(urls, want);

  const std::u16string html =
      u"<img src=\"http://r.test/1.png\"><img src=\"http://r.test/1.png\"><img src=\"file:///tmp/l.png\">"
      u"<img src=\"data:image/png;base64,AA==\">";
  EXPECT_EQ(PreloadImageUrlsFromHtml(html, {false, u""}).size(), 2u);
  EXPECT_EQ(PreloadImageUrlsFromHtml(html, {true, u""}).size(), 3u);
  EXPECT_EQ(PreloadImageUrlsFromHtml(html, {true, u"https://m.test/"}).size(), 2u);
  EXPECT_TRUE(PreloadImageUrlsFromHtml(u"  ", {true, u""}).empty());
}

// Every kind of hint: nothing leaves while remote images are off; with them on, each hint once
// (inline images never).
TEST(HtmlRemotePreloads, LoopbackServerSeesOnlyAllowedRequests) {
  TTempDir dir;
  THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  server.Routes(R"({"/s.css": {"body": "p{}"}, "/i.png": {"body": "x"}, "/f.woff2": {"body": "x"},
                    "/j.js": {"body": "1"}, "/u.bin": {"body": "x"}, "/set.png": {"body": "x"}})");
  auto url = [&](const char* APath) {
    const std::string u = server.Url(APath);
    return std::u16string(u.begin(), u.end());
  };
  const std::string page = "<link rel=stylesheet href=\"" + server.Url("/s.css") + "\"><link rel=preload as=font href=\"" +
                           server.Url("/f.woff2") + "\"><script src=\"" + server.Url("/j.js") + "\"></script><img src=\"" +
                           server.Url("/i.png") + "\" srcset=\"" + server.Url("/set.png") +
                           " 2x\"><div style=\"background:url(" + server.Url("/u.bin") + ")\"></div>";
  std::vector<THtmlBrowserPreloadHint> hints =
      CollectDocumentPreloadHints(std::u16string(page.begin(), page.end()), u"");
  hints.push_back({u"data:image/png;base64,AA==", hbpkImage, u"", u""});
  hints.push_back({url("/u.bin"), hbpkUnknown, u"", u""});
  ASSERT_GE(hints.size(), 6u);

  THtmlSharedLoaderPreloadFetcher fetcher;
  EXPECT_EQ(RunDocumentPreloads(hints, {false, u""}, fetcher), 0);
  EXPECT_TRUE(server.Requests().empty());
  // Also a remote image hint of a web document stays home while remote images are off.
  EXPECT_EQ(RunDocumentPreloads(hints, {false, u"https://mail.test/"}, fetcher), 0);
  EXPECT_TRUE(server.Requests().empty());

  zef::html::SharedHtmlBrowserResourceLoader().ClearCache();
  int32_t images = 0;
  for (const THtmlBrowserPreloadHint& h : hints) images += h.Kind == hbpkImage;
  EXPECT_EQ(RunDocumentPreloads(hints, {true, u""}, fetcher), static_cast<int32_t>(hints.size()) - images);
  for (const char* path : {"/s.css", "/f.woff2", "/j.js"}) EXPECT_EQ(server.Count(path), 1) << path;
  // Image hints are the image loader's.
  EXPECT_EQ(server.Count("/i.png"), 0);
  EXPECT_GE(server.Count("/u.bin"), 1);
}

class TPreloadViewport : public THtmlViewerViewportCore {
 public:
  TPreloadViewport() { SetControlSize(600, 400); }
  ~TPreloadViewport() override { BeginViewportDestroy(); }
  void QueueDocumentImageLoadsForTest() { QueueDocumentImageLoads(); }

 protected:
  float BuildSceneItems(const THtmlLayoutKernel&, std::vector<THtmlPaintItem>& AItems, float AWidth) override {
    THtmlPaintItem item;
    item.Kind = mpiRule;
    item.Rect = {0, 0, AWidth, 20};
    AItems.push_back(item);
    return 20;
  }
};

// Serves the main-thread queue until ADone says so, at most AMs milliseconds (a hang guard).
void PumpUntil(const std::function<bool()>& ADone, int32_t AMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (!ADone() && std::chrono::steady_clock::now() < until) {
    TThread::CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The preload thread of each document: nothing reaches the server while remote images are off;
// with them on, each hint once; the completion marks the document's preloads done.
TEST(HtmlRemotePreloads, ViewportPreloadThreadFollowsTheRemoteSwitch) {
  TTempDir dir;
  THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  server.Routes(R"({"/s.css": {"body": "p{}"}, "/i.png": {"body": "x"}, "/j.js": {"body": "1"}})");
  auto url = [&](const char* APath) {
    const std::string u = server.Url(APath);
    return std::u16string(u.begin(), u.end());
  };
  const std::vector<THtmlBrowserPreloadHint> hints = {
      {url("/s.css"), hbpkStylesheet, u"", u""}, {url("/i.png"), hbpkImage, u"", u""}, {url("/j.js"), hbpkScript, u"", u""}};
  auto load = [&](TPreloadViewport& AView) {
    AView.SetDocumentPreloadHints(hints);
    AView.LoadPreparedHtml(u"<p>x</p>", std::vector<THtmlLayoutBlock>(1), u"");
    PumpUntil([&] { return AView.DocumentPreloadsCompleted(); }, 20000);
    EXPECT_TRUE(AView.DocumentPreloadsCompleted());
  };
  zef::html::SharedHtmlBrowserResourceLoader().ClearCache();
  TPreloadViewport off;
  load(off);
  EXPECT_TRUE(server.Requests().empty());

  TPreloadViewport on;
  on.SetAllowRemoteImages(true);
  load(on);
  for (const char* path : {"/s.css", "/j.js"}) EXPECT_EQ(server.Count(path), 1) << path;

  // Switching remote images on later warms the hints the first pass had to skip.
  zef::html::SharedHtmlBrowserResourceLoader().ClearCache();
  off.SetAllowRemoteImages(true);
  PumpUntil([&] { return off.DocumentPreloadsCompleted(); }, 20000);
  EXPECT_EQ(server.Count("/s.css"), 2);
}

// Switching remote images on and off a thousand times relayouts from the scene cache: two scenes
// are built (with and without remote images), and the last switch wins.
TEST(HtmlRemotePreloads, ThousandSwitchesReuseTwoScenes) {
  ClearViewerSceneCaches();
  TPreloadViewport v;
  THtmlLayoutBlock image;
  image.Rare.Mut().MetaUrl = u"https://img.test/a.png";
  v.LoadPreparedHtml(u"<p><img src=\"https://img.test/a.png\"></p>", {image}, u"");
  const int64_t before = v.SceneBuildCount();
  for (int32_t i = 0; i < 1000; ++i) v.SetAllowRemoteImages(i % 2 == 0);
  EXPECT_FALSE(v.AllowRemoteImages());
  EXPECT_LE(v.SceneBuildCount() - before, 2);
  EXPECT_TRUE(v.DirtyFlags().Empty());
}

class TBatchViewport : public TPreloadViewport {
 public:
  std::vector<bool> Completions;

 protected:
  void RemoteImagesLoadComplete(bool ASucceeded) override { Completions.push_back(ASucceeded); }
};

// A real page through the loader threads and a loopback server that logs every request: with
// remote images off nothing is asked for; one tracked batch asks for each image once and ends
// with one completion; switching off while an image is on its way ends the batch without one.
TEST(HtmlRemotePreloads, OneBatchOneRequestPerImageOneCompletion) {
  TTempDir dir;
  THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  const std::string png = "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                          "1f15c4890000000d49444154789c63f8cfc0f01f0005000201a3f5b1"
                          "c40000000049454e44ae426082";
  server.Routes(R"({"/i.png": {"hex": ")" + png + R"(", "headers": [["Content-Type", "image/png"]]},
                    "/set.png": {"hex": ")" + png + R"(", "headers": [["Content-Type", "image/png"]]},
                    "/bg.png": {"hex": ")" + png + R"(", "headers": [["Content-Type", "image/png"]]},
                    "/slow.png": {"hex": ")" + png + R"(", "delay": 1},
                    "/s.css": {"body": "p{}"}, "/f.woff2": {"body": "x"}, "/j.js": {"body": "1"}})");
  const std::string page = "<html><head><link rel=stylesheet href=\"" + server.Url("/s.css") +
                           "\"><link rel=preload as=font href=\"" + server.Url("/f.woff2") + "\"><script src=\"" +
                           server.Url("/j.js") + "\"></script></head><body><p><img src=\"" + server.Url("/i.png") +
                           "\" srcset=\"" + server.Url("/set.png") + " 2x\" width=\"10\" height=\"10\"></p>"
                           "<div style=\"background:url(" + server.Url("/bg.png") + ");height:20px\">x</div></body></html>";
  THtmlImageLoaderOptions options;
  options.ThreadCount = 2;
  StartViewerImageLoader(std::move(options));
  ClearViewerSceneCaches();
  zef::html::SharedHtmlBrowserResourceLoader().ClearCache();
  {
    const THtmlPreparedDocument doc =
        PrepareHtmlDocument(std::u16string(page.begin(), page.end()), DefaultPipelineOptions(600));
    TBatchViewport v;
    v.SetDocumentPreloadHints(doc.PreloadHints);
    v.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
    PumpUntil([&] { return v.DocumentPreloadsCompleted(); }, 20000);
    v.QueueDocumentImageLoadsForTest();
    PumpUntil([] { return GetPendingImageLoadCount() == 0; }, 20000);
    EXPECT_TRUE(server.Requests().empty());

    v.LoadRemoteImages();
    PumpUntil([&] { return !v.Completions.empty(); }, 20000);
    PumpUntil([] { return GetPendingImageLoadCount() == 0; }, 20000);
    EXPECT_EQ(v.Completions.size(), 1u);
    EXPECT_EQ(server.Count("/i.png"), 1);
    EXPECT_LE(server.Count("/set.png"), 1);
    EXPECT_LE(server.Count("/bg.png"), 1);
  }
  {
    const std::string slow = "<p><img src=\"" + server.Url("/slow.png") + "\"></p>";
    const THtmlPreparedDocument doc =
        PrepareHtmlDocument(std::u16string(slow.begin(), slow.end()), DefaultPipelineOptions(600));
    TBatchViewport v;
    v.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
    v.LoadRemoteImages();
    v.SetAllowRemoteImages(false);
    PumpUntil([] { return GetPendingImageLoadCount() == 0; }, 20000);
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(v.Completions.empty());
  }
  StopViewerImageLoader();
  TThread::CheckSynchronize();
}

// A local hint of a document from the web is never read, whatever the switch says.
TEST(HtmlRemotePreloads, WebDocumentsReadNoLocalFiles) {
  struct TRecorder : IHtmlPreloadFetcher {
    std::vector<std::u16string> Urls;
    void FetchText(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind) override { Urls.push_back(AUrl); }
    void FetchBytes(const std::u16string& AUrl, zef::html::THtmlBrowserResourceKind) override {
      if (AUrl.find(u"boom") != std::u16string::npos) throw std::runtime_error("boom");
      Urls.push_back(AUrl);
    }
  } rec;
  const std::vector<THtmlBrowserPreloadHint> hints = {{u"file:///etc/passwd", hbpkStylesheet, u"", u""},
                                                      {u"/etc/hosts", hbpkImage, u"", u""},
                                                      {u"https://r.test/boom.js", hbpkScript, u"", u""},
                                                      {u"https://r.test/a.css", hbpkStylesheet, u"", u""}};
  EXPECT_EQ(RunDocumentPreloads(hints, {true, u"https://mail.test/"}, rec), 1);
  EXPECT_EQ(rec.Urls, std::vector<std::u16string>{u"https://r.test/a.css"});
  rec.Urls.clear();
  EXPECT_EQ(RunDocumentPreloads(hints, {true, u""}, rec), 2);
  EXPECT_EQ(rec.Urls, (std::vector<std::u16string>{u"file:///etc/passwd", u"https://r.test/a.css"}));
}

}  // namespace uHtmlViewerRemoteImagePolicy_test
