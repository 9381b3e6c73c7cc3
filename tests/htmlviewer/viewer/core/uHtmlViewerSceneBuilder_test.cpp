// The scene build's vertical flow (margin collapsing, floats, clearance, deferred absolute
// boxes, cancel) over simple item builders, the document scene warm-up with its cache, the image
// warm-up's threads, and nested drawing's depth limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerSceneBuilder_test {

using zef::test::html::U;

// Paragraphs are text blocks of MetaHeight, containers box blocks of HeightPx; a paragraph
// without height is empty. The last exclusions a text block got are kept.
struct TFakeBuilders {
  THtmlTextFlowExclusions LastExclusions;
  int32_t Builds = 0;
  std::function<void()> OnBuild;

  THtmlSceneBuildServices Services() {
    THtmlSceneBuildServices s;
    s.IsEmptyCollapsibleBlock = [](const THtmlLayoutBlock& b) {
      return b.Kind == mlbParagraph && b.Rare->MetaHeight <= 0 && b.FloatKind == mfNone;
    };
    s.IsBoxSizedBlock = [](const THtmlLayoutBlock& b) { return b.Kind == mlbContainer && b.FloatKind == mfNone; };
    s.BlockAllowsMarginCollapse = [](const THtmlLayoutBlock& b) {
      return b.FloatKind == mfNone && b.ClearKind == mcNone;
    };
    s.EstimateBlockBoxHeight = [](const THtmlLayoutBlock& b, IHtmlViewerSceneHost*, const THtmlTableGroupMetricsMap&,
                                  const THtmlLayoutKernel&, int32_t, float) { return b.HeightPx; };
    s.EstimateBlockBoxWidth = [](const THtmlLayoutBlock& b, const THtmlTableGroupMetricsMap&, const THtmlLayoutKernel&,
                                 int32_t, float AW) { return b.WidthPx > 0 ? b.WidthPx : AW; };
    s.TryBuildBlockPaintItem = [this](const THtmlLayoutBlock& b, int32_t, IHtmlViewerSceneHost*,
                                      const THtmlLayoutKernel&, int32_t, THtmlPaintItem& item, float& consumed,
                                      float top, float left, float width) {
      if (b.Kind != mlbContainer) return false;
      ++Builds;
      if (OnBuild) OnBuild();
      item = {};
      item.Kind = mpiContainer;
      const float w = b.WidthPx > 0 ? b.WidthPx : width;
      item.Rect = {left, top, left + w, top + b.HeightPx};
      consumed = item.Rect.Bottom;
      return true;
    };
    s.BuildTextBlockPaintItem = [this](const THtmlLayoutBlock& b, const THtmlTextFlowExclusions& e, float left,
                                       float top, float width) {
      LastExclusions = e;
      THtmlPaintItem item;
      item.Rect = {left, top, left + width, top + b.Rare->MetaHeight};
      return item;
    };
    return s;
  }
};

THtmlLayoutBlock Para(float AHeight, float ATop, float ABottom) {
  THtmlLayoutBlock b;
  b.Rare.Mut().MetaHeight = AHeight;
  b.MarginTop = ATop;
  b.MarginBottom = ABottom;
  return b;
}

THtmlLayoutBlock Box(float AWidth, float AHeight) {
  THtmlLayoutBlock b;
  b.Kind = mlbContainer;
  b.WidthPx = AWidth;
  b.HeightPx = AHeight;
  return b;
}

float Build(TFakeBuilders& F, const std::vector<THtmlLayoutBlock>& ABlocks, std::vector<THtmlPaintItem>& AItems,
            float AWidth = 600, int32_t AMode = kSceneModeNested) {
  return BuildSceneItemsFromBlocks(F.Services(), ABlocks, AMode, nullptr, THtmlLayoutKernel{}, AItems, AWidth);
}

TEST(HtmlSceneBuild, MarginsCollapseBetweenFlowBlocks) {
  TFakeBuilders f;
  std::vector<THtmlPaintItem> items;
  EXPECT_EQ(Build(f, {}, items), 0);
  EXPECT_TRUE(items.empty());

  const struct {
    std::vector<THtmlLayoutBlock> Blocks;
    float Gap;
  } cases[] = {
      {{Para(10, 0, 20), Para(10, 30, 0)}, 30},
      // Margins of mixed signs add up, as browsers collapse them (the larger alone would be 20).
      {{Para(10, 0, 20), Para(10, -10, 0)}, 10},
      {{Para(10, 0, -5), Para(10, -10, 0)}, -10},  // two negative margins: the more negative one
      {{Para(10, 0, 20), Para(0, -10, 0), Para(10, 0, 0)}, 10},  // mixed signs through an empty block add up
      {{Para(10, 0, 20), Para(0, 5, 40), Para(10, 15, 0)}, 40},
  };
  for (const auto& c : cases) {
    const float height = Build(f, c.Blocks, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[1].Rect.Top - items[0].Rect.Bottom, c.Gap);
    EXPECT_EQ(items[1].SourceBlockIndex, static_cast<int32_t>(c.Blocks.size()) - 1);
    EXPECT_EQ(items[1].PaintOrder, 1);
    EXPECT_FLOAT_EQ(height, items[1].Rect.Bottom);
  }
  // The trailing margin counts in the height.
  EXPECT_FLOAT_EQ(Build(f, {Para(10, 5, 7)}, items), 22);
}

TEST(HtmlSceneBuild, FloatsTakeTextBesideThemAndClearanceMovesBelow) {
  TFakeBuilders f;
  std::vector<THtmlPaintItem> items;
  THtmlLayoutBlock left = Box(100, 50);
  left.FloatKind = mfLeft;
  THtmlLayoutBlock text = Para(10, 30, 20);
  Build(f, {left, text}, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(items[1].Rect.Top, 30);  // a float does not move the flow
  ASSERT_EQ(f.LastExclusions.LeftRects.size(), 1u);
  EXPECT_FLOAT_EQ(f.LastExclusions.LeftRects[0].Right, 100);
  Build(f, {left, text, Para(10, 30, 0)}, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(f.LastExclusions.LeftRects.empty());  // the float ended above
  EXPECT_FLOAT_EQ(items[2].Rect.Top - items[1].Rect.Bottom, 30);  // a float does not part the margins

  THtmlLayoutBlock cleared = Para(10, 0, 0);
  cleared.ClearKind = mcBoth;
  THtmlLayoutBlock right = Box(80, 70);
  right.FloatKind = mfRight;
  Build(f, {left, right, cleared}, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FLOAT_EQ(items[2].Rect.Top, 70);  // the border edge meets the lower float's bottom
  EXPECT_TRUE(f.LastExclusions.LeftRects.empty());

  // A box that does not fit beside a float goes below it (plus 2).
  Build(f, {left, Box(550, 20)}, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(items[1].Rect.Top, 52);

  // Floating text set from its start is laid out in the whole room (it narrows to its lines
  // afterwards); centred text keeps max(180, 48 %). A right float sits at the right edge.
  THtmlLayoutBlock floatText = Para(10, 0, 0);
  floatText.FloatKind = mfRight;
  floatText.MarginRight = 5;
  Build(f, {floatText}, items, 1000);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FLOAT_EQ(items[0].Rect.Width(), 995);
  EXPECT_FLOAT_EQ(items[0].Rect.Right, 995);
  floatText.TextAlign = mtaCenter;
  Build(f, {floatText}, items, 1000);
  EXPECT_FLOAT_EQ(items[0].Rect.Width(), 480);
  EXPECT_FLOAT_EQ(items[0].Rect.Right, 995);
  Build(f, {floatText}, items, 300);
  EXPECT_FLOAT_EQ(items[0].Rect.Width(), 180);
}

TEST(HtmlSceneBuild, AbsoluteBoxesComeLastAndLeaveTheFlow) {
  TFakeBuilders f;
  std::vector<THtmlPaintItem> items;
  THtmlLayoutBlock overlay = Box(40, 20);
  overlay.PositionKind = mpAbsolute;
  overlay.Position.Mut().HasPositionLeft = overlay.Position.Mut().HasPositionTop = true;
  overlay.Position.Mut().PositionLeftPx = 15;
  overlay.Position.Mut().PositionTopPx = 25;
  Build(f, {Para(10, 0, 0), overlay, Para(10, 0, 0)}, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FLOAT_EQ(items[1].Rect.Top, 10);  // the following flow block is not moved
  EXPECT_EQ(items[2].SourceBlockIndex, 1);
  EXPECT_FLOAT_EQ(items[2].Rect.Left, 15);
  EXPECT_FLOAT_EQ(items[2].Rect.Top, 25);
  EXPECT_EQ(items[2].PaintOrder, 2);

  // Centred over the single flow item that is at least twice its size.
  THtmlLayoutBlock centred = Box(40, 20);
  centred.PositionKind = mpAbsolute;
  centred.Position.Mut().PositionCenterX = centred.Position.Mut().PositionCenterY = true;
  Build(f, {Box(200, 100), centred}, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(items[1].Rect.Left, 80);
  EXPECT_FLOAT_EQ(items[1].Rect.Top, 40);
}

TEST(HtmlSceneBuild, CancelStopsTheBuild) {
  TFakeBuilders f;
  std::vector<THtmlPaintItem> items;
  THtmlNestedLayoutScope scope;
  int32_t polls = 0;
  scope.SetCancelQuery([&] { return ++polls > 2; });
  try {
    Build(f, {Para(10, 0, 0), Para(10, 0, 0), Para(10, 0, 0), Para(10, 0, 0)}, items);
    ADD_FAILURE() << "not cancelled";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "HTML scene preparation cancelled.");
  }
  EXPECT_EQ(polls, 3);
}

class HtmlSceneWarmUp : public ::testing::Test {
 protected:
  TFakeBuilders FFake;
  THtmlSceneBuildServices FSaved;
  void SetUp() override {
    FSaved = DefaultSceneBuildServices();
    DefaultSceneBuildServices() = FFake.Services();
    ClearViewerSceneCaches();
    ResetViewerImageState();
  }
  void TearDown() override {
    DefaultSceneBuildServices() = FSaved;
    SetPersistentViewerImageLoader(nullptr);
    ClearViewerSceneCaches();
    ResetViewerImageState();
  }
};

TEST_F(HtmlSceneWarmUp, StoresOnceAndOnlyWhenNoImageSizeArrived) {
  const std::vector<THtmlLayoutBlock> blocks = {Box(100, 30)};
  const std::vector<THtmlBrowserPreloadHint> hints = {{u"https://h/a.png", hbpkImage, u"", u""}};
  EXPECT_FALSE(WarmDocumentSceneCache(u" ", blocks, hints, true, nullptr, 800));
  EXPECT_FALSE(WarmDocumentSceneCache(u"<p>x</p>", {}, hints, true, nullptr, 800));
  EXPECT_FALSE(WarmDocumentSceneCache(u"<p>x</p>", blocks, hints, true, [] { return true; }, 800));

  EXPECT_TRUE(WarmDocumentSceneCache(u"<p>x</p>", blocks, hints, true, nullptr, 800));
  EXPECT_EQ(FFake.Builds, 1);
  EXPECT_TRUE(WarmDocumentSceneCache(u"<p>x</p>", blocks, hints, true, nullptr, 800));
  EXPECT_EQ(FFake.Builds, 1);  // the cached key is not built again
  {
    THtmlDocumentSceneCache& cache = DocumentSceneCache();
    std::lock_guard lock(cache.Lock);
    ASSERT_EQ(cache.Entries.size(), 1u);
    EXPECT_FLOAT_EQ(cache.Entries.begin()->second->Height, 38);  // content height plus the bottom padding 8
  }

  // A natural size that arrives during the build makes the scene stale: nothing is stored.
  FFake.OnBuild = [] {
    std::lock_guard lock(ViewerImageLock());
    bool changed = false;
    StoreImageNaturalSize(u"https://h/a.png", {10, 10}, changed);
  };
  DefaultSceneBuildServices() = FFake.Services();
  EXPECT_FALSE(WarmDocumentSceneCache(u"<p>y</p>", blocks, hints, true, nullptr, 800));
  FFake.OnBuild = nullptr;
  DefaultSceneBuildServices() = FFake.Services();
  {
    THtmlDocumentSceneCache& cache = DocumentSceneCache();
    std::lock_guard lock(cache.Lock);
    EXPECT_EQ(cache.Entries.size(), 1u);
  }

  // The thirty-third key evicts the oldest.
  for (int i = 0; i < 32; ++i)
    ASSERT_TRUE(WarmDocumentSceneCache(u"<p>" + U(std::to_string(i)) + u"</p>", blocks, hints, true, nullptr, 800));
  THtmlDocumentSceneCache& cache = DocumentSceneCache();
  std::lock_guard lock(cache.Lock);
  EXPECT_EQ(cache.Entries.size(), 32u);
  THtmlImageNaturalSizeMap snapshot;
  const int64_t revision = SnapshotPreloadHintImageSizes(hints, true, snapshot);
  EXPECT_FALSE(cache.Entries.contains(BuildDocumentSceneCacheKey(u"<p>x</p>", true, 0, false, 800)));
  EXPECT_TRUE(cache.Entries.contains(BuildDocumentSceneCacheKey(u"<p>31</p>", true, revision, false, 800)));
}

TEST_F(HtmlSceneWarmUp, ImageWarmUpUsesAtMostFourThreads) {
  std::atomic<int32_t> running{0}, most{0}, loads{0};
  SetPersistentViewerImageLoader([&](const std::u16string& AKey) {
    const int32_t now = ++running;
    int32_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    ++loads;
    if (AKey.ends_with(u"5.png")) throw std::runtime_error("unreadable");
    return true;
  });
  std::vector<THtmlBrowserPreloadHint> hints;
  for (int i = 0; i < 6; ++i) hints.push_back({u"https://h/" + U(std::to_string(i)) + u".png", hbpkImage, u"", u""});
  hints.push_back({u"https://h/0.png", hbpkImage, u"", u""});  // seen already
  hints.push_back({u"local.png", hbpkImage, u"", u""});        // not remote
  hints.push_back({u"https://h/s.css", hbpkStylesheet, u"", u""});
  EXPECT_EQ(WarmPersistentHtmlImagesForScene(hints, false), 0);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(WarmPersistentHtmlImagesForScene(hints, true), 5);
  EXPECT_EQ(loads, 6);
  EXPECT_LE(most, 4);
}

// Draws nested HTML that holds itself: each container item draws its nested HTML again.
class TSelfNestingHost : public IHtmlViewerSceneHost {
 public:
  std::map<int32_t, std::u16string> HtmlByDepth;
  std::u16string EmbeddedStylesText() const override { return u"p{}"; }
  float LayoutWidth() const override { return 800; }
  bool BuildSceneBusy() const override { return false; }
  int64_t ActiveBuildImageGeneration() const override { return 0; }
  int64_t LastBuiltImageGeneration() const override { return 0; }
  bool FastLayoutPassActive() const override { return false; }
  bool SceneUsesDeferredContentPlaceholders() const override { return false; }
  bool CaptureSnapshotMode() const override { return false; }
  bool PaintingLayerBitmap() const override { return false; }
  TRectF VisibleSceneRect(float AMargin) const override { return {-AMargin, -AMargin, 800 + AMargin, 600 + AMargin}; }
  void DrawDeferredContentPlaceholder(TCanvas&, const TRectF&) override {}
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override {
    if (AItem.Kind == mpiContainer) DrawNestedHtmlScene(*this, ACanvas, AItem.Rect, AItem.Nested().NestedHtml);
  }
};

TEST(HtmlSceneNestedDraw, SelfNestingStopsAtTheDepthLimits) {
  TSelfNestingHost host;
  SetNestedSceneEntryBuilder([&host](const std::u16string& AHtml, IHtmlViewerSceneHost*, float AWidth) {
    host.HtmlByDepth[NestedLayoutContext().NestedDrawDepth] = AHtml;
    THtmlSceneCacheEntry entry;
    THtmlPaintItem item;
    item.Kind = mpiContainer;
    item.Rect = {0, 0, AWidth, 10};
    item.EditNested().NestedHtml = AHtml;  // the HTML contains itself
    entry.Items.push_back(item);
    entry.Height = 10;
    return entry;
  });
  const std::u16string html = u"<div>self</div>";
  std::mutex logLock;
  std::vector<std::u16string> lines;
  // The draw runs on a worker: lines of every thread count, up to the end of the draw.
  std::optional<zef::test::html::TScopedComponentLog> log(std::in_place, [&](const std::u16string&, const std::u16string& ALine) {
    std::lock_guard lock(logLock);
    lines.push_back(ALine);
  });
  // On a worker thread, whose stack is smaller than the main thread's.
  std::thread([&] {
    TBitmap bitmap(4, 4);
    DrawNestedHtmlScene(host, bitmap.Canvas(), {0, 0, 200, 100}, html);
    EXPECT_EQ(NestedLayoutContext().NestedDrawDepth, 0);
  }).join();
  SetNestedSceneEntryBuilder(nullptr);
  log.reset();
  ASSERT_TRUE(host.HtmlByDepth.contains(45));
  // The level below the fallback holds the fallback document, whose digest the line names.
  const std::u16string limitLine =
      u"nested-scene draw depth limit hit depth=45 html=" + U(HtmlMd5Hex(host.HtmlByDepth.at(45)).substr(0, 12));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), limitLine), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       u"nested-scene draw fallback depth=44 html=" + U(HtmlMd5Hex(html).substr(0, 12))),
            1);
  ASSERT_EQ(host.HtmlByDepth.size(), 45u);  // depths 1..45 built a scene
  EXPECT_EQ(host.HtmlByDepth.at(44), html);
  EXPECT_NE(host.HtmlByDepth.at(45), html);  // the 45th level shows the plain fallback
  EXPECT_EQ(host.HtmlByDepth.count(46), 0u);

  // Blank HTML and an empty rectangle draw nothing.
  TBitmap bitmap(4, 4);
  host.HtmlByDepth.clear();
  DrawNestedHtmlScene(host, bitmap.Canvas(), {0, 0, 200, 100}, u"  ");
  DrawNestedHtmlScene(host, bitmap.Canvas(), {0, 0, 0, 100}, html);
  DrawNestedHtmlScene(host, bitmap.Canvas(), {0, 5000, 100, 5100}, html);  // far outside the visible area
  EXPECT_TRUE(host.HtmlByDepth.empty());
}

// The host fills in only what the thread's context lacks, and only for the build; a fast layout
// pass answers with the quick estimate instead of building.
TEST(HtmlSceneNestedDraw, NestedBuildsTakeTheHostContextUnlessSetAlready) {
  struct TFastHost : TSelfNestingHost {
    bool Fast = false;
    bool FastLayoutPassActive() const override { return Fast; }
  } host;
  std::u16string seenStyles;
  float seenWidth = 0;
  IHtmlViewerSceneHost* seenHost = nullptr;
  SetNestedSceneEntryBuilder([&](const std::u16string&, IHtmlViewerSceneHost*, float) {
    const THtmlNestedLayoutContext& c = NestedLayoutContext();
    seenStyles = c.EmbeddedStylesText;
    seenWidth = c.LayoutWidth;
    seenHost = c.HostViewport;
    THtmlSceneCacheEntry entry;
    entry.Height = 123;
    return entry;
  });
  EXPECT_FLOAT_EQ(BuildNestedHtmlScene(u"<p>x</p>", &host, 300).Height, 123);
  EXPECT_EQ(seenStyles, u"p{}");
  EXPECT_FLOAT_EQ(seenWidth, 800);
  EXPECT_EQ(seenHost, &host);
  EXPECT_TRUE(NestedLayoutContext().EmbeddedStylesText.empty());
  EXPECT_EQ(NestedLayoutContext().HostViewport, nullptr);
  {
    THtmlNestedLayoutScope outer;
    outer.SetEmbeddedStylesText(u"outer{}");
    outer.SetLayoutWidth(640);
    BuildNestedHtmlScene(u"<p>x</p>", &host, 300);
    EXPECT_EQ(seenStyles, u"outer{}");
    EXPECT_FLOAT_EQ(seenWidth, 640);

    outer.SetHostViewport(&host);
    EXPECT_FLOAT_EQ(MeasureNestedHtmlLayoutHeight(u"<p>x</p>", 300), 123);
    EXPECT_EQ(seenStyles, u"p{}");  // measuring takes the host's own styles
    EXPECT_FLOAT_EQ(MeasureNestedHtmlLayoutHeight(u"  ", 300), 0);
    host.Fast = true;
    seenStyles.clear();
    EXPECT_FLOAT_EQ(MeasureNestedHtmlLayoutHeight(u"<p>x</p>", 300), EstimateNestedHtmlHeight(u"<p>x</p>", 300));
    EXPECT_TRUE(seenStyles.empty());
  }
  SetNestedSceneEntryBuilder(nullptr);
}

TEST(HtmlSceneNestedDraw, ProbesStopAtDepth40AndSkipHiddenContainers) {
  int32_t builds = 0;
  SetNestedSceneEntryBuilder([&](const std::u16string& AHtml, IHtmlViewerSceneHost*, float AWidth) {
    ++builds;
    THtmlSceneCacheEntry entry;
    THtmlPaintItem text;
    text.Text = u"level";
    text.Rect = {0, 0, AWidth, 10};
    THtmlPaintItem inner;
    inner.Kind = mpiContainer;
    inner.Rect = {0, 10, AWidth, 20};
    inner.EditNested().NestedHtml = AHtml;
    entry.Items = {text, inner};
    return entry;
  });
  THtmlPaintItem root;
  root.Kind = mpiContainer;
  root.Rect = {0, 0, 300, 50};
  root.EditNested().NestedHtml = u"<p>level</p>";
  std::vector<THtmlSceneProbe> texts, images;
  CollectSceneProbes(nullptr, {root}, {0, 0}, texts, images, 0);
  EXPECT_EQ(builds, 41);
  EXPECT_EQ(texts.size(), 40u);
  root.VisibilityHidden = true;
  builds = 0;
  CollectSceneProbes(nullptr, {root}, {0, 0}, texts, images, 0);
  EXPECT_EQ(builds, 0);
  SetNestedSceneEntryBuilder(nullptr);
}

}  // namespace uHtmlViewerSceneBuilder_test
