// The viewport's document side without a toolkit: the lifecycle driver and its dirty flags, the
// shared document scene cache, the heavy-document test, the message / fast / exact first paint
// through the main-thread queue and the exact-refine timer, re-entrant builds, the render failure
// fallback, the resize debounce and the display states.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerLifecycle_test {

// Scene passes make one item per block unless told otherwise.
class TTestViewport : public THtmlViewerViewportCore {
 public:
  TTestViewport() { SetControlSize(824, 600); }
  ~TTestViewport() override { BeginViewportDestroy(); }
  std::function<void(TTestViewport&)> OnBuild;
  int32_t Repaints = 0;

 protected:
  float BuildSceneItems(const THtmlLayoutKernel&, std::vector<THtmlPaintItem>& AItems, float AWidth) override {
    if (OnBuild) OnBuild(*this);
    float y = 0;
    for (size_t i = 0; i < Blocks().size(); ++i) {
      THtmlPaintItem item;
      item.Kind = mpiRule;
      item.Rect = {0, y, AWidth, y + 20};
      item.PaintOrder = static_cast<int32_t>(i);
      AItems.push_back(item);
      y += 20;
    }
    return y;
  }
  void RequestCanvasRepaint() override { ++Repaints; }
};

std::vector<THtmlLayoutBlock> Paragraphs(size_t ACount) { return std::vector<THtmlLayoutBlock>(ACount); }

std::u16string DocumentOfLength(size_t ALength, char16_t AFill = u'a') {
  std::u16string html = u"<p>";
  html.append(ALength > 7 ? ALength - 7 : 0, AFill);
  html += u"</p>";
  return html.substr(0, std::max<size_t>(ALength, 1));
}

void PumpQueue() {
  for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
  }
}

class HtmlViewerLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearViewerSceneCaches();
    PumpQueue();
  }
  void TearDown() override { ClearViewerSceneCaches(); }
};

TEST_F(HtmlViewerLifecycle, UpdateRunsTheRequestedPhasesInOrder) {
  struct TCase {
    const char* Name;
    std::u16string Html;
    THtmlDocumentDirtyFlags Flags;
    THtmlDocumentLifecyclePhase Start;
    THtmlDocumentLifecyclePhase End;
    int64_t Builds;
  };
  const THtmlDocumentDirtyFlags layoutOnly{hddfLayout};
  const TCase cases[] = {
      {"blank html does nothing", u" \t\n", THtmlDocumentDirtyFlags{hddfStyle, hddfLayout}, hdlpDomReady, hdlpDomReady, 0},
      {"layout alone runs all later phases", u"<p>x</p>", layoutOnly, hdlpDomReady, hdlpComplete, 1},
      {"no flags only completes", u"<p>x</p>", {}, hdlpDomReady, hdlpComplete, 0},
      {"idle stays idle without flags", u"<p>x</p>", {}, hdlpIdle, hdlpIdle, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearViewerSceneCaches();
    TTestViewport v;
    v.LoadPreparedHtml(c.Html, Paragraphs(1), u"");
    const int64_t before = v.SceneBuildCount();
    v.SetLifecyclePhase(c.Start);
    v.MarkDocumentDirty({hddfStyle, hddfLayout, hddfPrePaint, hddfPaint, hddfComposite});
    // Replace the flags by the case's set.
    v.ResetDocumentLifecycle();
    v.SetLifecyclePhase(c.Start);
    v.MarkDocumentDirty(c.Flags);
    ClearViewerSceneCaches();
    v.UpdateDocumentLifecycle(false);
    EXPECT_EQ(v.LifecyclePhase(), c.End);
    EXPECT_EQ(v.SceneBuildCount() - before, c.Builds);
    if (c.End == hdlpComplete) {
      EXPECT_TRUE(v.DirtyFlags().Empty());
    }
  }
}

TEST_F(HtmlViewerLifecycle, LoadBuildsOnceAndAReloadSharesTheCachedScene) {
  TTestViewport a, b;
  a.LoadPreparedHtml(u"<p>one</p>", Paragraphs(3), u"");
  ASSERT_EQ(a.SceneBuildCount(), 1);
  ASSERT_EQ(a.Items().size(), 3u);
  EXPECT_EQ(a.LifecyclePhase(), hdlpComplete);
  EXPECT_TRUE(a.LoadingText().empty());
  EXPECT_FLOAT_EQ(a.CanvasHeight(), 60 + kSceneBottomPadding);
  EXPECT_NE(a.LastLoadTrace().find("deferred=False"), std::string::npos);

  b.LoadPreparedHtml(u"<p>one</p>", Paragraphs(3), u"");
  EXPECT_EQ(b.SceneBuildCount(), 0);
  EXPECT_EQ(a.Scene().get(), b.Scene().get());  // one copy, shared

  // Another width is another scene.
  b.SetControlSize(624, 600);
  b.HandleResize();
  EXPECT_TRUE(b.ResizeLayoutPending());
  EXPECT_TRUE(b.TimerEnabled(THtmlViewerTimer::Resize));
  EXPECT_EQ(b.SceneBuildCount(), 0);  // debounced
  b.TimerFired(THtmlViewerTimer::Resize);
  EXPECT_EQ(b.SceneBuildCount(), 1);
  EXPECT_FLOAT_EQ(b.CanvasWidth(), 600);
  EXPECT_NE(b.LastLoadTrace().find("deferred=False phases(layout="), std::string::npos);
}

TEST_F(HtmlViewerLifecycle, SceneCacheKeepsThirtyTwoLeastRecentlyUsedFirst) {
  auto entry = std::make_shared<const THtmlSceneCacheEntry>();
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(StoreDocumentScene("k" + std::to_string(i), entry));
  EXPECT_FALSE(StoreDocumentScene("k5", entry));  // the first store wins
  THtmlSceneCacheEntryRef got;
  ASSERT_TRUE(TryTakeDocumentScene("k0", got));  // k0 becomes the most recent
  EXPECT_EQ(got.get(), entry.get());
  ASSERT_TRUE(StoreDocumentScene("k32", entry));
  EXPECT_TRUE(IsDocumentSceneCached("k0"));
  EXPECT_FALSE(IsDocumentSceneCached("k1"));
  const std::vector<std::string> keys = DocumentSceneCacheKeys();
  ASSERT_EQ(keys.size(), 32u);
  EXPECT_EQ(keys.front(), "k2");
  EXPECT_EQ(keys.back(), "k32");
  EXPECT_FALSE(TryTakeDocumentScene("k1", got));
  EXPECT_EQ(got, nullptr);
}

// Scenes of 40,000 text code units each (about 80 KB) against a bound of 300 KB: three fit.
TEST_F(HtmlViewerLifecycle, SceneCacheBoundsItsBytesLeastRecentlyUsedFirst) {
  const auto sceneOf = [](size_t AChars) {
    auto e = std::make_shared<THtmlSceneCacheEntry>();
    e->Items.resize(1);
    e->Items[0].Text = std::u16string(AChars, u'x');
    return THtmlSceneCacheEntryRef(std::move(e));
  };
  const THtmlSceneCacheEntryRef scene = sceneOf(40000);
  const int64_t bytes = EstimateSceneCacheEntryBytes(*scene);
  ASSERT_GE(bytes, 80000);
  ASSERT_LT(bytes, 90000);
  THtmlDocumentSceneCache& cache = DocumentSceneCache();
  struct TBound {
    int64_t& Max;
    int64_t Saved;
    ~TBound() { Max = Saved; }
  } bound{cache.MaxBytes, cache.MaxBytes};
  cache.MaxBytes = 300000;

  for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(StoreDocumentScene(key, sceneOf(40000)));
  THtmlSceneCacheEntryRef got;
  ASSERT_TRUE(TryTakeDocumentScene("a", got));  // b is now the least recently used
  ASSERT_TRUE(StoreDocumentScene("d", sceneOf(40000)));
  EXPECT_EQ(DocumentSceneCacheKeys(), (std::vector<std::string>{"c", "a", "d"}));
  EXPECT_LE(DocumentSceneCacheBytes(), 300000);
  EXPECT_EQ(DocumentSceneCacheBytes(), 3 * bytes);
  // A scene larger than the whole bound is not cached and evicts nothing.
  EXPECT_FALSE(StoreDocumentScene("huge", sceneOf(200000)));
  EXPECT_FALSE(IsDocumentSceneCached("huge"));
  EXPECT_EQ(DocumentSceneCacheKeys().size(), 3u);
  // A scene that needs two places makes both oldest leave.
  ASSERT_TRUE(StoreDocumentScene("e", sceneOf(100000)));
  EXPECT_EQ(DocumentSceneCacheKeys(), (std::vector<std::string>{"d", "e"}));
  ClearViewerSceneCaches();
  EXPECT_EQ(DocumentSceneCacheBytes(), 0);
}

// A scene stored instead of an old key takes that key's place, bytes included, only where the old
// key holds this very scene.
TEST_F(HtmlViewerLifecycle, SceneStoredInsteadOfAnOldKeyIsHeldOnce) {
  const auto sceneOf = [](size_t AChars) {
    auto e = std::make_shared<THtmlSceneCacheEntry>();
    e->Items.resize(1);
    e->Items[0].Text = std::u16string(AChars, u'x');
    return THtmlSceneCacheEntryRef(std::move(e));
  };
  const THtmlSceneCacheEntryRef a = sceneOf(1000), b = sceneOf(2000);
  ASSERT_TRUE(StoreDocumentScene("fast-a", a));
  ASSERT_TRUE(StoreDocumentScene("fast-b", b));
  ASSERT_TRUE(StoreDocumentScene("other", sceneOf(10)));
  ASSERT_TRUE(StoreDocumentSceneInsteadOf("fast-a", "exact-a", a));
  // fast-b holds another scene: it stays.
  ASSERT_TRUE(StoreDocumentSceneInsteadOf("fast-b", "exact-x", a));
  EXPECT_EQ(DocumentSceneCacheKeys(), (std::vector<std::string>{"fast-b", "other", "exact-a", "exact-x"}));
  THtmlSceneCacheEntryRef got;
  ASSERT_TRUE(TryTakeDocumentScene("exact-a", got));
  EXPECT_EQ(got, a);
  EXPECT_EQ(DocumentSceneCacheBytes(), 2 * EstimateSceneCacheEntryBytes(*a) + EstimateSceneCacheEntryBytes(*b) +
                                           EstimateSceneCacheEntryBytes(*sceneOf(10)));
  // A key already there wins; the old key still leaves.
  EXPECT_FALSE(StoreDocumentSceneInsteadOf("exact-x", "exact-a", a));
  EXPECT_FALSE(IsDocumentSceneCached("exact-x"));
  EXPECT_TRUE(IsDocumentSceneCached("exact-a"));
}

TEST_F(HtmlViewerLifecycle, HeavyDocumentTest) {
  auto block = [](THtmlLayoutBlockKind AKind) {
    THtmlLayoutBlock b;
    b.Kind = AKind;
    return b;
  };
  auto repeat = [&](THtmlLayoutBlockKind AKind, int ACount) {
    return std::vector<THtmlLayoutBlock>(ACount, block(AKind));
  };
  THtmlLayoutBlock nestedBlock;
  nestedBlock.NestedHtml = u"<b>x</b>";
  THtmlLayoutBlock hero;
  hero.SectionKind = mlsHero;
  hero.CellItems.resize(3);  // counts twice
  struct TCase {
    const char* Name;
    size_t Length;
    std::vector<THtmlLayoutBlock> Blocks;
    bool Expected;
  };
  std::vector<THtmlLayoutBlock> atLimits = repeat(mlbTableRow, 7);
  for (int i = 0; i < 3; ++i) atLimits.push_back(block(mlbContainer));
  atLimits.push_back(nestedBlock);
  atLimits.push_back(hero);
  atLimits.push_back(hero);
  THtmlLayoutBlock shadow;
  shadow.HasShadow = true;
  atLimits.push_back(shadow);
  const TCase cases[] = {
      {"4096 characters", 4096, Paragraphs(1), true},
      {"4095 characters at every limit", 4095, atLimits, false},
      {"no blocks", 5000, {}, false},
      {"eight table rows", 100, repeat(mlbTableRow, 8), true},
      {"four containers", 100, repeat(mlbContainer, 4), true},
      {"two nested", 100, {nestedBlock, nestedBlock}, true},
      {"rich six", 100, {hero, hero, shadow, shadow}, true},
  };
  TTestViewport v;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(v.ShouldDeferFirstPaint(DocumentOfLength(c.Length), c.Blocks), c.Expected);
  }
  EXPECT_FALSE(v.ShouldDeferFirstPaint(u"   ", Paragraphs(1)));
  v.SetPreferDeferredFirstPaint(true);
  EXPECT_TRUE(v.ShouldDeferFirstPaint(u"<p>x</p>", Paragraphs(1)));
  v.SetEditable(true);
  EXPECT_FALSE(v.ShouldDeferFirstPaint(DocumentOfLength(9000), Paragraphs(1)));
}

TEST_F(HtmlViewerLifecycle, HeavyDocumentShowsMessageThenFastThenExactScene) {
  TTestViewport v;
  const std::u16string html = DocumentOfLength(4096);
  v.LoadPreparedHtml(html, Paragraphs(2), u"");
  EXPECT_EQ(v.LoadingText(), kViewerLoadingDocumentText);
  EXPECT_EQ(v.SceneBuildCount(), 0);
  EXPECT_TRUE(v.Items().empty());
  EXPECT_GE(v.Repaints, 1);
  EXPECT_TRUE(v.DeferredRefineQueued());
  EXPECT_NE(v.LastLoadTrace().find("deferred=True"), std::string::npos);

  PumpQueue();  // the next main-loop turn: the fast pass
  EXPECT_EQ(v.SceneBuildCount(), 1);
  EXPECT_TRUE(v.LoadingText().empty());
  EXPECT_NE(v.LastSceneKey().find("|fast=1"), std::string::npos);
  EXPECT_TRUE(v.SceneUsesDeferredContentPlaceholders());
  EXPECT_TRUE(v.TimerEnabled(THtmlViewerTimer::ExactRefine));

  v.TimerFired(THtmlViewerTimer::ExactRefine);  // 75 ms later: the exact scene
  EXPECT_EQ(v.SceneBuildCount(), 1);              // paragraphs only: the fast scene is laid out exactly
  EXPECT_NE(v.LastSceneKey().find("|fast=0"), std::string::npos);
  EXPECT_FALSE(v.SceneUsesDeferredContentPlaceholders());
  EXPECT_EQ(v.Items().size(), 2u);

  // With the exact scene cached, a new load shows it at once, also when deferral is preferred.
  TTestViewport w;
  w.SetPreferDeferredFirstPaint(true);
  w.LoadPreparedHtml(html, Paragraphs(2), u"");
  EXPECT_TRUE(w.LoadingText().empty());
  EXPECT_FALSE(w.DeferredRefineQueued());
  EXPECT_EQ(w.Items().size(), 2u);
}

TEST_F(HtmlViewerLifecycle, RefineOfAReplacedDocumentDoesNothing) {
  TTestViewport v;
  v.LoadPreparedHtml(DocumentOfLength(5000), Paragraphs(2), u"");
  ASSERT_TRUE(v.DeferredRefineQueued());
  v.LoadPreparedHtml(u"<p>small</p>", Paragraphs(1), u"");
  ASSERT_EQ(v.SceneBuildCount(), 1);
  PumpQueue();
  EXPECT_EQ(v.SceneBuildCount(), 1);
  EXPECT_EQ(v.Items().size(), 1u);
  EXPECT_FALSE(v.TimerEnabled(THtmlViewerTimer::ExactRefine));

  // A viewport freed with its refine still queued is not reached.
  auto gone = std::make_unique<TTestViewport>();
  gone->LoadPreparedHtml(DocumentOfLength(5000, u'b'), Paragraphs(2), u"");
  ASSERT_TRUE(gone->DeferredRefineQueued());
  gone.reset();
  PumpQueue();
  EXPECT_EQ(TThread::QueuedCount(), 0u);
}

TEST_F(HtmlViewerLifecycle, BuildRequestsDuringABuildGiveExactlyOneMoreBuild) {
  // Workers of earlier tests may still log: only this thread's lines count, and the sink is put
  // back only once the viewport (and what it started) is gone.
  std::vector<std::u16string> lines;
  const zef::test::html::TScopedComponentLog log(
      [&](const std::u16string& ACategory, const std::u16string& AMessage) {
        EXPECT_EQ(ACategory, u"MAILHTML");
        lines.push_back(AMessage);
      },
      zef::test::html::TScopedComponentLog::tlThisThread);
  TTestViewport v;
  int32_t calls = 0;
  v.OnBuild = [&](TTestViewport& AViewport) {
    if (++calls > 1) return;
    AViewport.BuildScene(false);
    AViewport.BuildScene(false);
    EXPECT_TRUE(AViewport.BuildSceneBusy());
  };
  v.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u"");
  // The first pass builds; the one repeat finds its scene in the cache.
  auto count = [&](std::u16string_view APrefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::u16string& L) { return L.starts_with(APrefix); });
  };
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count(u"scene-cache miss key="), 1);
  EXPECT_EQ(count(u"scene-cache hit key="), 1);
  EXPECT_EQ(count(u"scene-build kernel start width=800.00 blocks=1 fast=False"), 1);
  EXPECT_FALSE(v.BuildSceneBusy());
}

TEST_F(HtmlViewerLifecycle, ABuildThatRaisesShowsTheFailureAndTheViewportRecovers) {
  TTestViewport v;
  v.OnBuild = [](TTestViewport&) { throw EArgumentException("broken block"); };
  v.SetDocumentPreloadHints({{u"https://h/a.png", hbpkImage, u"", u""}});
  v.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u"");
  EXPECT_EQ(v.LoadingText(), kViewerRenderFailureText);
  EXPECT_EQ(v.LifecyclePhase(), hdlpIdle);
  EXPECT_TRUE(v.DirtyFlags().Empty());
  EXPECT_TRUE(v.DocumentPreloadsCompleted());
  EXPECT_EQ(v.DocumentPreloadHintCount(), 0u);
  EXPECT_EQ(v.Html(), u"<p>x</p>");  // kept, so that a resize or load tries again
  EXPECT_FALSE(v.BuildSceneBusy());
  EXPECT_TRUE(v.Items().empty());

  v.OnBuild = nullptr;
  v.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u"");
  EXPECT_TRUE(v.LoadingText().empty());
  EXPECT_EQ(v.Items().size(), 1u);
}

TEST_F(HtmlViewerLifecycle, DisplayStatesLeaveNoPreloadsAndResetTheLifecycle) {
  TTestViewport v;
  const std::vector<THtmlBrowserPreloadHint> hints = {{u"https://h/a.png", hbpkImage, u"", u""}};
  struct TCase {
    const char* Name;
    std::function<void(TTestViewport&)> Show;
    std::u16string Text;
    float Height;
  };
  const TCase cases[] = {
      {"loading", [](TTestViewport& A) { A.ShowLoading(u"Bitte warten"); }, u"Bitte warten", 80},
      {"clear", [](TTestViewport& A) { A.Clear(); }, u"", 40},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    v.SetDocumentPreloadHints(hints);
    v.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u"");
    const uint32_t generation = v.DocumentGeneration();
    c.Show(v);
    EXPECT_GT(v.DocumentGeneration(), generation);
    EXPECT_EQ(v.LoadingText(), c.Text);
    EXPECT_TRUE(v.Html().empty());
    EXPECT_TRUE(v.Items().empty());
    EXPECT_EQ(v.DocumentPreloadHintCount(), 0u);
    EXPECT_TRUE(v.DocumentPreloadsCompleted());
    EXPECT_EQ(v.LifecyclePhase(), hdlpIdle);
    EXPECT_FLOAT_EQ(v.CanvasHeight(), c.Height);
  }

  // The skeleton keeps the previous document in memory and clamps its image boxes.
  v.LoadPreparedHtml(u"<p>kept</p>", Paragraphs(1), u"");
  for (auto [count, shown] : {std::pair{9, 4}, {-1, 0}, {2, 2}}) {
    v.ShowDocumentSkeleton(count);
    EXPECT_EQ(v.SkeletonImagePlaceholderCount(), shown);
  }
  EXPECT_TRUE(v.ShowingDocumentSkeleton());
  EXPECT_EQ(v.Html(), u"<p>kept</p>");
  EXPECT_FLOAT_EQ(v.CanvasHeight(), 600);
  v.LoadPreparedHtml(u"<p>next</p>", Paragraphs(1), u"");
  EXPECT_FALSE(v.ShowingDocumentSkeleton());
}

TEST_F(HtmlViewerLifecycle, ResizeDebounceHonoursTheSuppressFlag) {
  TTestViewport v;
  v.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u"");
  v.SetSuppressResizeRebuild(true);
  v.SetControlSize(500, 600);
  v.HandleResize();
  EXPECT_FALSE(v.ResizeLayoutPending());
  v.SetSuppressResizeRebuild(false);
  v.HandleResize();
  ASSERT_TRUE(v.ResizeLayoutPending());
  v.SetSuppressResizeRebuild(true);
  v.TimerFired(THtmlViewerTimer::Resize);
  EXPECT_TRUE(v.TimerEnabled(THtmlViewerTimer::Resize));  // tries again
  EXPECT_EQ(v.SceneBuildCount(), 1);
  v.SetSuppressResizeRebuild(false);
  v.TimerFired(THtmlViewerTimer::Resize);
  EXPECT_FALSE(v.ResizeLayoutPending());
  EXPECT_EQ(v.SceneBuildCount(), 2);
}

TEST_F(HtmlViewerLifecycle, ArrivedImagesRepaintOrRelayoutTheDocumentsThatUseThem) {
  TTestViewport sized, unsized, other;
  sized.LoadPreparedHtml(u"<p><img src=\"https://h/a.png\" width=\"20\" height=\"10\"></p>", Paragraphs(1), u"");
  unsized.LoadPreparedHtml(u"<p><img src=\"https://h/a.png\"></p>", Paragraphs(1), u"");
  other.LoadPreparedHtml(u"<p>no images</p>", Paragraphs(1), u"");
  // A remote image counts only where remote images are allowed.
  EXPECT_EQ(sized.GetImageRefreshMode(u"https://h/a.png"), hirmNone);
  // Switching on relayouts after the 48 ms debounce and the background warm-up.
  auto settle = [](TTestViewport& V) {
    V.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
    for (int32_t i = 0; i < 20000 && V.ImageSceneWarmRunning(); ++i)
      if (!TThread::CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  for (TTestViewport* v : {&sized, &unsized}) {
    v->SetAllowRemoteImages(true);
    EXPECT_TRUE(v->PendingImageLayoutRefresh());
    settle(*v);
  }
  // URLs no document uses change nothing.
  THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages({u"https://h/none.png"});
  for (TTestViewport* v : {&sized, &unsized, &other}) {
    EXPECT_TRUE(v->DirtyFlags().Empty());
    EXPECT_FALSE(v->PendingImageLayoutRefresh());
  }
  const int32_t repaints = sized.Repaints;
  THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages({u"https://h/a.png"});
  EXPECT_EQ(sized.GetImageRefreshMode(u"https://h/a.png"), hirmRepaint);
  EXPECT_EQ(unsized.GetImageRefreshMode(u"https://h/a.png"), hirmLayout);
  EXPECT_GT(sized.Repaints, repaints);  // repainted at once
  EXPECT_EQ(sized.LifecyclePhase(), hdlpComplete);
  EXPECT_TRUE(unsized.PendingImageLayoutRefresh());  // relayout after the 48 ms debounce
  EXPECT_TRUE(unsized.TimerEnabled(THtmlViewerTimer::ImageLayoutRefresh));
  EXPECT_FALSE(unsized.DirtyFlags().Empty());
  settle(unsized);
  EXPECT_FALSE(unsized.PendingImageLayoutRefresh());
  EXPECT_TRUE(unsized.DirtyFlags().Empty());
  EXPECT_EQ(unsized.LifecyclePhase(), hdlpComplete);
  EXPECT_TRUE(other.DirtyFlags().Empty());
}

TEST_F(HtmlViewerLifecycle, EditableMinimumHeightFillsTheVisibleArea) {
  TTestViewport v;
  v.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u"");
  EXPECT_FLOAT_EQ(v.CanvasHeight(), 28);
  v.SetEditable(true);
  EXPECT_FLOAT_EQ(v.CanvasHeight(), 600 - 24);
  EXPECT_FLOAT_EQ(v.EditableMinimumHeight(0), 576);
  v.SetEditable(false);
  EXPECT_FLOAT_EQ(v.EditableMinimumHeight(-5), 1);
}

// The real builders and layout: a document is laid out and its scene holds its text.
TEST_F(HtmlViewerLifecycle, LoadHtmlBuildsTheSceneWithTheViewerServices) {
  InstallViewerSceneBuildServices();
  THtmlViewerViewportCore v;
  v.SetControlSize(640, 480);
  v.LoadHtml(u"<html><body style=\"background:#102030\"><p>Hallo Welt</p></body></html>");
  ASSERT_FALSE(v.Items().empty());
  EXPECT_EQ(v.DocumentBackground(), 0xFF102030u);
  bool found = false;
  for (const THtmlPaintItem& item : v.Items())
    for (const auto& token : item.TextTokens) found = found || token.Text.find(u"Hallo") != std::u16string::npos;
  EXPECT_TRUE(found);

  // The dump tells the same: version, lifecycle and a text probe of the word.
  const std::string dump = JsonToString(v.BuildSceneDumpJson());
  EXPECT_NE(dump.find("\"sceneVersion\":14"), std::string::npos);
  EXPECT_NE(dump.find("Hallo"), std::string::npos);
  EXPECT_NE(dump.find("\"htmlLength\":" + std::to_string(v.Html().size())), std::string::npos);
}

// The form model is rebuilt by each load and emptied by every other content operation; the
// active and reported controls are forgotten with it.
TEST_F(HtmlViewerLifecycle, FormStateFollowsTheDocument) {
  const std::u16string form = u"<form><input name=\"a\"><select name=\"b\"><option>x</select></form>";
  struct TCase {
    const char* Name;
    std::function<void(TTestViewport&)> Show;
  };
  const TCase cases[] = {
      {"loading message", [](TTestViewport& A) { A.ShowLoading(u"..."); }},
      {"skeleton", [](TTestViewport& A) { A.ShowDocumentSkeleton(1); }},
      {"cleared", [](TTestViewport& A) { A.Clear(); }},
      {"a document without forms", [](TTestViewport& A) { A.LoadPreparedHtml(u"<p>x</p>", Paragraphs(1), u""); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestViewport v;
    v.LoadPreparedHtml(form, Paragraphs(1), u"");
    ASSERT_EQ(v.FormState().ControlCount(), 2);
    v.SetActiveFormControlNodeId(7);
    v.SetReportedFormControlNodeId(7);
    c.Show(v);
    EXPECT_EQ(v.FormState().ControlCount(), 0);
    EXPECT_EQ(v.ActiveFormControlNodeId(), 0u);
    EXPECT_EQ(v.ReportedFormControlNodeId(), 0u);
  }
  TTestViewport v;
  v.SetScriptEventsEnabled(true);
  EXPECT_TRUE(v.FormState().ScriptEventsEnabled());
}

// The scene structure follows the shown document: built over its items in the prepaint phase,
// dumped with them, and dropped with the document by every state that shows no scene.
TEST_F(HtmlViewerLifecycle, SceneStructureFollowsTheShownDocument) {
  TTestViewport v;
  v.LoadPreparedHtml(u"<p>a</p><p>b</p><p>c</p>", Paragraphs(3), u"");
  const THtmlSceneStructure& s = v.SceneStructure();
  ASSERT_EQ(s.Items.size(), 3u);
  EXPECT_EQ(s.LayoutKernel.get(), &v.LayoutKernel());
  EXPECT_EQ(s.LayoutObjects.size(), 3u);
  EXPECT_FALSE(s.PaintLayers.empty());
  TJsonValue dump = v.BuildSceneDumpJson();
  EXPECT_EQ(dump.Find("blockCount")->AsNumber(), 3);
  EXPECT_EQ(dump.Find("layoutObjects")->Count(), 3u);
  EXPECT_EQ(dump.Find("paintLayers")->Count(), s.PaintLayers.size());
  // The structure reads the scene's own items; a patch of them edits a copy, which survives a
  // pass over them and leaves the cached scene as built; a reload shares the scene again.
  EXPECT_EQ(s.Items.data(), v.Scene()->Items.data());
  v.SceneStructure().Items.Edit()[1].Rect.Right = 77;
  v.BuildPaintLayers(false);
  EXPECT_FLOAT_EQ(s.Items[1].Rect.Right, 77);
  EXPECT_NE(v.Items()[1].Rect.Right, 77);
  EXPECT_NE(v.Scene()->Items[1].Rect.Right, 77);
  v.LoadPreparedHtml(u"<p>a</p><p>b</p><p>c</p>", Paragraphs(3), u"");
  EXPECT_EQ(s.Items[1].Rect.Right, v.Items()[1].Rect.Right);
  EXPECT_EQ(s.Items.data(), v.Scene()->Items.data());

  struct TCase {
    const char* Name;
    std::function<void(TTestViewport&)> Show;
  };
  const TCase cases[] = {
      {"loading message", [](TTestViewport& A) { A.ShowLoading(u"..."); }},
      {"cleared", [](TTestViewport& A) { A.Clear(); }},
      {"render failure", [](TTestViewport& A) { A.ShowRenderFailure("BuildScene", "Exception", "x"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    v.LoadPreparedHtml(u"<p>a</p><p>b</p>", Paragraphs(2), u"");
    ASSERT_FALSE(s.PaintLayers.empty());
    c.Show(v);
    EXPECT_TRUE(s.Items.empty());
    EXPECT_TRUE(s.PaintLayers.empty());
    EXPECT_TRUE(s.LayoutFragments.empty());
    EXPECT_EQ(v.BuildSceneDumpJson().Find("layoutObjects")->Count(), 0u);
  }
}

}  // namespace uHtmlViewerLifecycle_test

namespace uHtmlViewerLifecycle_test {

// A heavy document paints its message into a snapshot at once, and its exact scene after the
// queue ran and the exact-refine timer fired.
TEST_F(HtmlViewerLifecycle, SnapshotShowsTheMessageFirstAndTheExactSceneLater) {
  InstallViewerSceneBuildServices();
  THtmlViewerViewportCore v;
  v.SetControlSize(424, 300);
  std::u16string html = u"<html><body><p>Hallo Welt</p><p>";
  html.append(4096, u'x');
  html += u"</p></body></html>";
  v.LoadHtml(html);
  ASSERT_EQ(v.LoadingText(), kViewerLoadingDocumentText);
  auto darkPixels = [](const TBitmap& ABitmap) {
    int32_t n = 0;
    for (int32_t y = 0; y < ABitmap.Height(); ++y)
      for (int32_t x = 0; x < ABitmap.Width(); ++x)
        if ((ABitmap.Pixel(x, y) & 0xFF) < 0xC0) ++n;
    return n;
  };
  TBitmap message(300, 40);
  v.PaintSceneToCanvas(&message.Canvas(), {0, 0, 300, 40});
  EXPECT_EQ(message.Pixel(299, 39), 0xFFFFFFFFu);  // the page colour
  EXPECT_GT(darkPixels(message), 20);               // the message's glyphs
  v.PaintSceneToCanvas(nullptr, {0, 0, 300, 40});   // no canvas: nothing happens

  PumpQueue();
  v.TimerFired(THtmlViewerTimer::ExactRefine);
  ASSERT_TRUE(v.LoadingText().empty());
  EXPECT_FALSE(v.SceneUsesDeferredContentPlaceholders());
  bool found = false;
  for (const THtmlPaintItem& item : v.Items())
    for (const auto& token : item.TextTokens) found = found || token.Text.find(u"Hallo") != std::u16string::npos;
  EXPECT_TRUE(found);
}

// Bad input ends in a scene or the failure text, never a crash or a hang: megabytes of unclosed tags.
constexpr size_t kHostileDocumentBytes = size_t{256} << 10;
TEST_F(HtmlViewerLifecycle, AQuarterMegabyteOfUnclosedTagsLoads) {
  InstallViewerSceneBuildServices();
  TTestViewport v;
  std::u16string html;
  html.reserve(kHostileDocumentBytes);
  while (html.size() < (kHostileDocumentBytes)) html += u"<div><span><b>x";
  v.SetCaptureSnapshotMode(true);  // the exact scene at once
  v.LoadHtml(html);
  EXPECT_FALSE(v.BuildSceneBusy());
  EXPECT_TRUE(v.LoadingText().empty() || v.LoadingText() == kViewerRenderFailureText);
  EXPECT_EQ(v.Html().size(), html.size());
}

}  // namespace uHtmlViewerLifecycle_test
