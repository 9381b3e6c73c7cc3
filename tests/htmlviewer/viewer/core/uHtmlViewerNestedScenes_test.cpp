// Nested HTML scenes: widths, the alias and scene caches with their limits and eviction, the
// depth limit with its plain-text fallback, the guard against a fragment asking for itself,
// failures, the per-thread context, and drawing a nested scene into a bitmap.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerNestedScenes_test {

using zef::test::html::TScopedComponentLog;

// The viewport as the scene units and the drawers see it.
class THost : public zef::test::html::TFakeViewerHost, public IHtmlItemDrawHost {
 public:
  // While true, the drawing test's container is painted as a skeleton instead of its nested scene.
  bool Deferred = false;
  THost() {
    Width = 600;
    Styles = u"p{margin:0}";
    Generation = 7;
  }
  bool SceneUsesDeferredContentPlaceholders() const override { return Deferred; }
  void DrawDeferredContentPlaceholder(TCanvas& ACanvas, const TRectF& ARect) override {
    DrawNestedContentSkeleton(&ACanvas, ARect);
  }
  // Hands the item to the same drawer the drawing test calls directly, with this host, so an item
  // is drawn alike at either nesting level.
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override { DrawViewerPaintItem(*this, &ACanvas, AItem); }
  // The drawers' side.
  bool AllowRemoteImages() override { return false; }
  bool PaintingLayerBitmap() override { return false; }
  // Larger than the 240 by 100 bitmaps drawn on here, so the visible area leaves out no part of
  // them.
  TRectF VisiblePaintRect(float) override { return {0, 0, 1000, 1000}; }
  using TFakeViewerHost::AllowRemoteImages;
  using TFakeViewerHost::PaintingLayerBitmap;
  IHtmlImageLoadClient* ImageLoadClient() override { return nullptr; }
  std::u16string DocumentBaseUrl() override { return {}; }
  // The scenes drawn here consist of rules and containers, so the text and table contexts can stay
  // null.
  std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext() override { return nullptr; }
  THtmlTableRowPaintContextRef CreateTableRowPaintContext() override { return nullptr; }
  THtmlTableCellRenderContextRef CreateTableCellRenderContext() override { return nullptr; }
  void DrawFormControlPaintItem(TCanvas*, const THtmlPaintItem&) override {}
  // The leading :: is needed: this member hides the free function of the same name, and an
  // unqualified call would find the member, which takes other arguments.
  void DrawNestedHtmlScene(TCanvas* C, const TRectF& R, const std::u16string& H) override {
    ::DrawNestedHtmlScene(*this, *C, R, H);
  }
};

// The arguments of one BuildScene call. Records are added on entry, before any inner fragment is
// built, so an outer fragment stands ahead of the ones inside it.
struct TBuildCall {
  std::u16string Html, Styles;
  float Width = 0, Css = 0;
  int32_t DepthSeen = 0;
};

// A stand-in scene builder: one text item per "<p>", "items:N" for N items, a "<div>...</div>"
// wrapper becomes a container whose nested HTML is built as its own nested scene (as the
// container builder does), and "SELF" asks for its own fragment again.
class ViewerNestedScenes : public ::testing::Test {
 protected:
  // The caches outlive a single test, so they are emptied first; a scene left by an earlier test
  // would answer a request and spoil the call counts.
  void SetUp() override {
    ClearViewerSceneCaches();
    InstallNestedSceneBuilder();
    THtmlNestedSceneServices s;
    // Returns the HTML unchanged and counts the call, which lets a test see whether a repeated
    // request went through preparation again.
    s.PrepareHtml = [this](const std::u16string& h) {
      ++Prepares;
      return h;
    };
    s.BuildScene = [this](const std::u16string& html, const std::u16string& styles, float width, float css,
                          IHtmlViewerSceneHost* host) {
      {
        // Held just for the push. The code below may re-enter this function on the same thread
        // through BuildNestedHtmlScene, and locking a std::mutex twice on one thread is undefined
        // behaviour.
        std::lock_guard lock(Lock);
        Calls.push_back({html, styles, width, css, 0});
      }
      // Thrown after the call is recorded, so a failed build still counts as a call.
      if (Throw) throw std::runtime_error("layout failed");
      THtmlSceneCacheEntry scene;
      // The count is exactly five digits, so text after it does not change it: "items:00001"
      // followed by "17" and spaces still gives one item. Callers use that to make distinct or
      // very long fragments.
      if (html.rfind(u"items:", 0) == 0) {
        scene.Items.resize(std::stoul(Utf16ToUtf8(html.substr(6, 5))));
        return scene;
      }
      // Asks for the same fragment, host and width while its own build is still running, which is
      // the case the re-entrance guard must catch.
      if (html.find(u"SELF") != std::u16string::npos) SelfResult = BuildNestedHtmlScene(html, host, width);
      const std::u16string open = u"<div>", close = u"</div>";
      // Eleven is the length of "<div>" plus "</div>", so the two tags cannot overlap. The length
      // is tested before size() - 6, which would wrap around for shorter text.
      if (html.rfind(open, 0) == 0 && html.size() >= 11 && html.compare(html.size() - 6, 6, close) == 0) {
        const std::u16string inner = html.substr(5, html.size() - 11);
        THtmlPaintItem box;
        box.Kind = mpiContainer;
        box.EditNested().NestedHtml = inner;
        // The inner scene is built here for its height alone; its items are not copied into this
        // scene. For "<div><p>one</p><p>two</p></div>" the inner height is 20, so the box is 20
        // high too.
        box.EditNested().NestedVisualHeight = BuildNestedHtmlScene(inner, host, width).Height;
        box.Rect = {0, 0, width, box.Nested().NestedVisualHeight};
        scene.Items.push_back(box);
        scene.Height = box.Nested().NestedVisualHeight;
        return scene;
      }
      // Each "<p>" adds a rule 50 wide and 10 high under the previous one: "<p>a</p><p>b</p>"
      // gives rules at 0 to 10 and 10 to 20 and a scene height of 20.
      for (size_t at = 0; (at = html.find(u"<p>", at)) != std::u16string::npos; at += 3) {
        THtmlPaintItem rule;
        rule.Kind = mpiRule;
        rule.StrokeColor = 0xFF000000;
        rule.Rect = {0, scene.Height, 50, scene.Height + 10};
        scene.Items.push_back(rule);
        scene.Height += 10;
      }
      // A fragment without "<p>" still gets some height, though it has no items.
      if (scene.Items.empty()) scene.Height = 5;
      return scene;
    };
    SetNestedSceneServices(std::move(s));
  }
  // The installed callbacks capture this fixture, so they must be removed before it is destroyed.
  void TearDown() override {
    SetNestedSceneServices({});
    SetNestedSceneEntryBuilder(nullptr);
    ClearViewerSceneCaches();
  }
  size_t CallsFor(const std::u16string& html) {
    size_t n = 0;
    for (const auto& c : Calls) n += c.Html == html;
    return n;
  }
  // Guards Calls, since ThreadsKeepTheirOwnContextAndGuards may run the builder on two threads at
  // once.
  std::mutex Lock;
  std::vector<TBuildCall> Calls;
  std::atomic<int> Prepares{0};
  bool Throw = false;
  // Without a value, the inner request was never made; that differs from a request answered with
  // an empty scene.
  std::optional<THtmlSceneCacheEntry> SelfResult;
  THost Host;
};

}  // namespace uHtmlViewerNestedScenes_test

using namespace uHtmlViewerNestedScenes_test;

// Narrow requests are raised to a minimum that depends on the fragment: 10 becomes 24 for a short
// one and 40 for the one of 3,007 characters, while 30 and 60 pass unchanged.
TEST_F(ViewerNestedScenes, LayoutWidthsAndTheContext) {
  const std::u16string longHtml = u"<p>" + std::u16string(3000, u'x') + u"</p>";
  const struct {
    std::u16string Html;
    float Width, Expect;
  } cases[] = {{u"<p>a</p>", 30, 30}, {u"<p>b</p>", 10, 24}, {longHtml, 10, 40}, {longHtml, 60, 60}};
  // The long fragment appears twice but resolves to widths 40 and 60, so the second is a new scene
  // and still causes one build.
  for (const auto& c : cases) {
    Calls.clear();
    BuildNestedHtmlScene(c.Html, &Host, c.Width);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Width, c.Expect);
    // The CSS width and style text come from the host through the context.
    EXPECT_EQ(Calls[0].Css, 600);
    EXPECT_EQ(Calls[0].Styles, Host.Styles);
  }
  // The context is set just for the duration of a build; a host left behind would leak into later
  // layouts on this thread.
  EXPECT_EQ(NestedLayoutContext().HostViewport, nullptr);
  EXPECT_TRUE(NestedLayoutContext().EmbeddedStylesText.empty());
  EXPECT_EQ(BuildNestedHtmlScene(u" \n ", &Host, 100).Items.size(), 0u);
}

TEST_F(ViewerNestedScenes, SameFragmentTwiceBuildsOnceAndSkipsPreparation) {
  const THtmlSceneCacheEntry first = BuildNestedHtmlScene(u"<p>a</p><p>b</p>", &Host, 200);
  const int prepares = Prepares;
  const THtmlSceneCacheEntry second = BuildNestedHtmlScene(u"<p>a</p><p>b</p>", &Host, 200);
  EXPECT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Prepares, prepares);  // answered by the alias
  EXPECT_EQ(second.Items.size(), 2u);
  EXPECT_EQ(second.ItemVisualBounds.size(), 2u);
  EXPECT_EQ(second.Height, 20);
  // Another width or style text is another scene.
  BuildNestedHtmlScene(u"<p>a</p><p>b</p>", &Host, 201);
  Host.Styles = u"p{margin:1px}";
  BuildNestedHtmlScene(u"<p>a</p><p>b</p>", &Host, 200);
  // One build for the first request, one for width 201 and one for the changed style text; the
  // repeat at width 200 added none.
  EXPECT_EQ(Calls.size(), 3u);
}

// Each call peels off one wrapper, so without a limit Calls[40] would still hold one "<div>" and a
// 42nd call would follow. With 40 levels open the text is flattened instead, and the chain ends at
// 41 calls.
TEST_F(ViewerNestedScenes, FortyOneLevelsEndInThePlainTextFallback) {
  std::u16string html = u"<p>deep text</p>";
  for (int i = 0; i < 41; ++i) html = u"<div>" + html + u"</div>";
  std::vector<std::string> lines;
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(Utf16ToUtf8(m)); }, TScopedComponentLog::tlThisThread);
  const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(html, &Host, 300);
  ASSERT_EQ(Calls.size(), 41u);
  for (size_t i = 0; i < 40; ++i) EXPECT_NE(Calls[i].Html.find(u"<div>"), std::u16string::npos) << i;
  EXPECT_EQ(Calls[40].Html.find(u"<div"), std::u16string::npos);
  EXPECT_NE(Calls[40].Html.find(u"deep text"), std::u16string::npos);
  bool depthTrace = false;
  for (const std::string& l : lines) depthTrace |= l.rfind("nested-scene depth limit hit depth=40 html=", 0) == 0;
  EXPECT_TRUE(depthTrace);
  EXPECT_EQ(scene.Items.size(), 1u);
}

TEST_F(ViewerNestedScenes, AFragmentThatContainsItselfGetsAnEmptyInnerScene) {
  std::vector<std::string> lines;
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(Utf16ToUtf8(m)); }, TScopedComponentLog::tlThisThread);
  const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(u"<p>SELF</p>", &Host, 300);
  ASSERT_TRUE(SelfResult.has_value());
  EXPECT_TRUE(SelfResult->Items.empty());
  EXPECT_EQ(scene.Items.size(), 1u);
  // The inner request was answered without reaching the builder.
  EXPECT_EQ(Calls.size(), 1u);
  bool guard = false;
  for (const std::string& l : lines) guard |= l.rfind("nested-scene reentrant guard hit depth=1 ", 0) == 0;
  EXPECT_TRUE(guard);
}

TEST_F(ViewerNestedScenes, LeastRecentlyUsedSceneLeavesAfter4096Stores) {
  const auto html = [](int i) { return u"<p>" + Utf8ToUtf16(std::to_string(i)) + u"</p>"; };
  for (int i = 0; i < 4096; ++i) BuildNestedHtmlScene(html(i), &Host, 100);
  EXPECT_EQ(NestedSceneCacheFigures().Entries, 4096u);
  BuildNestedHtmlScene(html(0), &Host, 100);  // a hit protects it
  BuildNestedHtmlScene(html(4096), &Host, 100);
  EXPECT_EQ(NestedSceneCacheFigures().Entries, 4096u);
  // Aliases have a smaller bound of their own, so a scene can stay cached after its alias is gone.
  EXPECT_EQ(NestedSceneCacheFigures().Aliases, 1024u);
  Calls.clear();
  BuildNestedHtmlScene(html(0), &Host, 100);
  EXPECT_TRUE(Calls.empty());
  // The hit on fragment 0 made fragment 1 the oldest, so storing fragment 4096 pushed out 1.
  BuildNestedHtmlScene(html(1), &Host, 100);
  EXPECT_EQ(Calls.size(), 1u);  // evicted, built again
}

TEST_F(ViewerNestedScenes, OversizedScenesAreReturnedButNotCached) {
  // Two separate reasons to refuse storage: very many items in a short fragment, and few items in
  // a text of 3,000,011 characters. The length test below tells which count to expect.
  for (const std::u16string& html : {std::u16string(u"items:05000"), u"items:00003" + std::u16string(3000000, u' ')}) {
    Calls.clear();
    EXPECT_EQ(BuildNestedHtmlScene(html, &Host, 100).Items.size(), html.size() > 100 ? 3u : 5000u);
    BuildNestedHtmlScene(html, &Host, 100);
    EXPECT_EQ(Calls.size(), 2u);
  }
  EXPECT_EQ(NestedSceneCacheFigures().Entries, 0u);
  // A scene that is not stored must leave no alias either, or the alias would lead to nothing.
  EXPECT_EQ(NestedSceneCacheFigures().Aliases, 0u);
}

TEST_F(ViewerNestedScenes, CostBoundsTheCache) {
  THtmlSceneCacheEntry scene;
  scene.Items.resize(2);
  scene.ItemVisualBounds.resize(2);
  // Three characters at 2 bytes, two items at 512 and two bounds at 16; the empty scene below
  // still costs 1.
  EXPECT_EQ(NestedSceneCacheCost(u"abc", scene), 6 + 1024 + 32);
  EXPECT_EQ(NestedSceneCacheCost(u"", {}), 1);
  // Fragments of two million characters cost 4 MB each: the total stays under 96 MiB.
  for (int i = 0; i < 26; ++i)
    BuildNestedHtmlScene(u"items:00001" + Utf8ToUtf16(std::to_string(i)) + std::u16string(2000000, u' '), &Host, 100);
  const THtmlNestedSceneCacheFigures f = NestedSceneCacheFigures();
  EXPECT_LE(f.TotalCost, kNestedSceneCacheCostLimit);
  // 25 scenes come to about 100.01 million, under the limit of 100,663,296; a 26th would bring
  // about 104 million, so one has to leave.
  EXPECT_EQ(f.Entries, 25u);  // 4,000,552 each
}

TEST_F(ViewerNestedScenes, AFailedBuildGivesAnEmptySceneAndRestoresTheThread) {
  std::vector<std::string> lines;
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(Utf16ToUtf8(m)); }, TScopedComponentLog::tlThisThread);
  Throw = true;
  EXPECT_TRUE(BuildNestedHtmlScene(u"<p>x</p>", &Host, 100).Items.empty());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("nested-scene build failed depth=1 width=100 html="), std::string::npos);
  EXPECT_NE(lines.back().find("err=layout failed"), std::string::npos);
  // A key left in the guard, or the empty result left in the cache, would make the next request
  // return no items.
  Throw = false;
  // Keys and depth came back: the same fragment builds now (it was not cached).
  EXPECT_EQ(BuildNestedHtmlScene(u"<p>x</p>", &Host, 100).Items.size(), 1u);
  EXPECT_EQ(NestedLayoutContext().HostViewport, nullptr);
}

TEST_F(ViewerNestedScenes, ThreadsKeepTheirOwnContextAndGuards) {
  // Two threads build the same self-referencing fragment at once: each inner request is guarded
  // on its own thread only, and the cache ends with one copy.
  std::thread t1([&] { BuildNestedHtmlScene(u"<p>SELF</p><p>2</p>", &Host, 300); });
  // With a guard shared between threads, one thread's outer request could look like re-entrance
  // and come back empty.
  std::thread t2([&] { BuildNestedHtmlScene(u"<p>SELF</p><p>2</p>", &Host, 300); });
  t1.join();
  t2.join();
  EXPECT_EQ(NestedSceneCacheFigures().Entries, 1u);
  EXPECT_EQ(BuildNestedHtmlScene(u"<p>SELF</p><p>2</p>", &Host, 300).Items.size(), 2u);
}

TEST_F(ViewerNestedScenes, DrawnIntoTheContainerOrAsASkeleton) {
  THtmlPaintItem box;
  box.Kind = mpiContainer;
  box.Rect = {20, 30.5f, 220, 90};
  box.EditNested().NestedHtml = u"<div><p>one</p><p>two</p></div>";
  box.EditNested().NestedVisualHeight = 20;
  TBitmap bmp(240, 100);
  bmp.Canvas().Clear(0xFFFFFFFF);
  // Two levels are drawn: the box's fragment is itself a "<div>", whose container holds the two
  // rules.
  DrawViewerPaintItem(Host, &bmp.Canvas(), box);
  // The inner container's rules land at the box's top left, 10 px apart.
  EXPECT_EQ(bmp.Pixel(40, 30), 0xFF000000u);
  EXPECT_EQ(bmp.Pixel(40, 40), 0xFF000000u);
  // 60 px from the box's left edge, past the 50 px rule.
  EXPECT_EQ(bmp.Pixel(80, 30), 0xFFFFFFFFu);
  EXPECT_EQ(bmp.Pixel(40, 35), 0xFFFFFFFFu);
  Host.Deferred = true;
  TBitmap skeleton(240, 100);
  skeleton.Canvas().Clear(0xFFFFFFFF);
  DrawViewerPaintItem(Host, &skeleton.Canvas(), box);
  // Black here in the first bitmap; white now, so the rule was not painted.
  EXPECT_EQ(skeleton.Pixel(40, 30), 0xFFFFFFFFu);
  EXPECT_NE(skeleton.Pixel(60, 39), 0xFFFFFFFFu);  // the first bar
}
