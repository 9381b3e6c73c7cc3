// Image keys and the shared image state, image refresh modes, the inheritance wrapper of nested
// HTML, and the document and nested scene cache keys with their active-key guards.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneKeys_test {

using zef::test::html::U;
using zef::test::html::U8;

// Resets the shared image state around each test that touches it.
class HtmlSceneImageState : public ::testing::Test {
 protected:
  // Tests here count from zero: the size-limit test expects a generation of exactly 1 after one
  // store, and the generation test expects 1 after one increment. State left by an earlier test
  // would shift both.
  void SetUp() override { ResetViewerImageState(); }
  void TearDown() override { ResetViewerImageState(); }
};

// Outer blanks and one matching pair of quotes go, tabs and line breaks inside go, and a URL
// starting with two slashes gets https. The slashes after http: or https: become exactly two,
// however many there were and whichever way they leaned, while a later backslash stays. Letter
// case is kept, so two spellings of a host give two keys. An unmatched quote is part of the key.
TEST(HtmlSceneImageKeys, UrlsNormaliseToOneKey) {
  const struct {
    const char* Url;
    const char* Key;
  } cases[] = {
      {"//cdn.example/a.png", "https://cdn.example/a.png"},
      {"  'HTTP:/Example.com/A.png'  ", "HTTP://Example.com/A.png"},
      {"https:\\\\host\\x.png", "https://host\\x.png"},
      {"http:///host/x", "http://host/x"},
      {"ht\ttp://ho\r\nst/x", "http://host/x"},
      {"\"https://a/b\"", "https://a/b"},
      {" data:image/png;base64,AA\nBB ", "data:image/png;base64,AABB"},
      {"images/a b.png", "images/a b.png"},
      {"file:///tmp/x.png", "file:///tmp/x.png"},
      {"'", "'"},
      {"'a\"", "'a\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ViewerImageKey(U(c.Url))), c.Key) << c.Url;
  EXPECT_TRUE(IsRemoteImageUrl(u" HTTPS://x"));
  EXPECT_TRUE(IsRemoteImageUrl(u"//x"));
  EXPECT_FALSE(IsRemoteImageUrl(u"data:x"));
}

TEST_F(HtmlSceneImageState, NaturalSizesKeepTheirRevisionUntilTheyChange) {
  // The size store is called under this lock. The snapshot call runs with the lock held here and
  // without it in the next test, so it has to work both ways.
  std::lock_guard lock(ViewerImageLock());
  bool changed = false;
  StoreImageNaturalSize(u"//h/a.png", {100, 50}, changed);
  EXPECT_TRUE(changed);
  // Both sides differ from the stored size by 0.005, which counts as the same size. Without that
  // tolerance rounding noise would report a change and move the revision.
  StoreImageNaturalSize(u"https://h/a.png", {100.005f, 49.995f}, changed);
  EXPECT_FALSE(changed);
  // A size with a zero side is not recorded, so the valid size stored next for the same URL still
  // counts as a change.
  StoreImageNaturalSize(u"https://h/b.png", {0, 50}, changed);
  EXPECT_FALSE(changed);
  StoreImageNaturalSize(u"https://h/b.png", {20, 10}, changed);
  EXPECT_TRUE(changed);
  TSizeF size;
  // Quotes, blanks and the single slash normalise to the key stored above. The width is still 100,
  // not 100.005: a store within the tolerance leaves the old value in place.
  ASSERT_TRUE(TryGetImageNaturalSize(u" 'https:/h/a.png' ", size));
  EXPECT_FLOAT_EQ(size.Width, 100);

  THtmlImageNaturalSizeMap snapshot;
  // The result is a revision, not the number of sizes found. Here the two happen to agree, since
  // two changes were stored; in the next test it grows while the snapshot stays empty. The local
  // picture has no size and gets no entry.
  EXPECT_EQ(SnapshotImageNaturalSizes({u"https://h/a.png", u"//h/b.png", u"local.png"}, true, snapshot), 2);
  EXPECT_EQ(snapshot.size(), 2u);
  // The map still holds two entries from the call before, so this also checks that the call
  // empties its output.
  EXPECT_EQ(SnapshotImageNaturalSizes({u"https://h/a.png", u"//h/b.png"}, false, snapshot), 0);
  EXPECT_TRUE(snapshot.empty());
  EXPECT_EQ(SnapshotImageNaturalSizes({}, true, snapshot), 0);

  // While a snapshot is active the shared table is not read.
  THtmlNestedLayoutScope scope;
  // The snapshot is empty on purpose: falling back to the shared table would find the 100 x 50
  // stored above and return true.
  scope.SetNaturalSizeSnapshot(std::make_shared<THtmlImageNaturalSizeMap>());
  EXPECT_FALSE(TryGetImageNaturalSize(u"https://h/a.png", size));
}

// A layout made while a local picture was pending is keyed by the snapshot's revision; its
// failure must move that revision, or the pending picture's box stands for the broken one.
TEST_F(HtmlSceneImageState, AFailedLocalLoadMovesTheSnapshotRevision) {
  THtmlImageNaturalSizeMap snapshot;
  const std::vector<std::u16string> hints = {u"images/a.png", u"images/b.png"};
  // No hint has a size or a failure yet, so this is the baseline that the failure below has to
  // exceed.
  const int64_t pending = SnapshotImageNaturalSizes(hints, true, snapshot);
  ASSERT_TRUE(MarkLocalImageLoadFailed(u"images/a.png"));
  EXPECT_TRUE(ImageCannotLoad(u"images/a.png"));
  const int64_t failed = SnapshotImageNaturalSizes(hints, true, snapshot);
  EXPECT_GT(failed, pending);
  EXPECT_TRUE(snapshot.empty());  // a broken picture has no size
  // Failing again changes nothing; a picture not among the hints leaves their revision.
  EXPECT_FALSE(MarkLocalImageLoadFailed(u"images/a.png"));
  // This failure is a new one and returns true, yet the hints' revision must equal the earlier
  // value. The revision therefore follows the pictures asked for, not every change in the shared
  // state.
  ASSERT_TRUE(MarkLocalImageLoadFailed(u"images/other.png"));
  EXPECT_EQ(SnapshotImageNaturalSizes(hints, true, snapshot), failed);
  // A later arrival of the other hint moves it again.
  bool changed = false;
  {
    // The inner block releases the lock before the snapshot is taken again.
    std::lock_guard lock(ViewerImageLock());
    StoreImageNaturalSize(u"images/b.png", {10, 10}, changed);
  }
  EXPECT_GT(SnapshotImageNaturalSizes(hints, true, snapshot), failed);
}

TEST_F(HtmlSceneImageState, BitmapsAreLimitedTo2048PixelsASide) {
  const struct {
    int32_t W, H, LimitedW, LimitedH;
  } cases[] = {{4096, 1024, 2048, 512}, {2048, 2048, 2048, 2048}, {3000, 1, 2048, 1}, {1, 5000, 1, 2048}};
  // Both sides shrink by 2048 / longer side, and neither may fall below 1. For 4096 x 1024 the
  // factor is 0.5, giving 2048 x 512. For 1 x 5000 it is about 0.41, which would round the width
  // to 0, so it is held at 1. A bitmap of exactly 2048 x 2048 is left at its size.
  for (const auto& c : cases) {
    auto bitmap = std::make_unique<TBitmap>(c.W, c.H);
    LimitBitmapSize(bitmap);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), c.LimitedW) << c.W << "x" << c.H;
    EXPECT_EQ(bitmap->Height(), c.LimitedH) << c.W << "x" << c.H;
  }
  // The store keeps the size before limiting as the natural size.
  ASSERT_TRUE(StoreDecodedViewerImage(u"//h/wide.png", std::make_unique<TBitmap>(4096, 1024)));
  // The pointer is borrowed: the store keeps ownership, and the caller must not delete it.
  const TBitmap* stored = nullptr;
  ASSERT_TRUE(TryGetDecodedViewerImage(u"https://h/wide.png", stored));
  TSizeF natural;
  // The bitmap itself is now 2048 wide, so layout has to get the 4096 from the recorded size. It
  // can be asked for by bitmap or by URL.
  ASSERT_TRUE(TryGetBitmapNaturalSize(stored, natural));
  EXPECT_FLOAT_EQ(natural.Width, 4096);
  EXPECT_TRUE(TryGetImageNaturalSize(u"https://h/wide.png", natural));
  EXPECT_FLOAT_EQ(natural.Height, 1024);
  // One store records a bitmap and its natural size but moves the generation once.
  EXPECT_EQ(CurrentGlobalImageGeneration(), 1);
}

TEST_F(HtmlSceneImageState, TrimKeepsAtMost256KeysAnd192MiB) {
  // Bitmaps of one pixel stay far below the byte limit, so the 257th key exceeds the key limit
  // alone and pushes out the oldest, k0.
  for (int i = 0; i < 257; ++i)
    ASSERT_TRUE(StoreDecodedViewerImage(u"k" + U(std::to_string(i)), std::make_unique<TBitmap>(1, 1)));
  const TBitmap* bitmap = nullptr;
  EXPECT_FALSE(TryGetDecodedViewerImage(u"k0", bitmap));
  EXPECT_TRUE(TryGetDecodedViewerImage(u"k1", bitmap));
  EXPECT_EQ(ViewerImageState().Recency.size(), 256u);

  // 19 bitmaps of 16 MiB each (304 MiB) entered without trimming, then trimmed oldest first.
  ResetViewerImageState();
  // The code below works on the shared tables directly, so it has to hold the lock itself.
  std::lock_guard lock(ViewerImageLock());
  for (int i = 0; i < 19; ++i) {
    const std::u16string key = u"big" + U(std::to_string(i));
    ViewerImageState().DecodedImages[key] = std::make_unique<TBitmap>(2048, 2048);
    // Inserting into the table directly leaves no trace in the recency list, which decides what is
    // trimmed first, so each key is entered there by hand.
    TouchViewerImageCacheKey(key);
  }
  // The order is now big1 to big18, then big0. At 2048 * 2048 * 4 bytes = 16 MiB each, 192 MiB
  // holds 12 bitmaps, so the seven oldest, big1 to big7, go and big0 survives.
  TouchViewerImageCacheKey(u"big0");  // used again: now the newest
  TrimViewerImageCache();
  int64_t total = 0;
  for (const auto& [key, b] : ViewerImageState().DecodedImages) total += ViewerBitmapByteSize(b.get());
  EXPECT_EQ(total, 12 * int64_t{16} * 1024 * 1024);
  EXPECT_TRUE(ViewerImageState().DecodedImages.contains(u"big0"));
  EXPECT_FALSE(ViewerImageState().DecodedImages.contains(u"big1"));
  EXPECT_TRUE(ViewerImageState().DecodedImages.contains(u"big18"));
}

// A bitmap the main thread borrowed stays alive when a loader thread replaces or trims it; the
// main thread frees it when it serves its queue (the sanitizer build catches a use after free).
TEST_F(HtmlSceneImageState, BorrowedBitmapsOutliveAnotherThreadsChange) {
  ASSERT_TRUE(StoreDecodedViewerImage(u"https://h/a.png", std::make_unique<TBitmap>(3, 2)));
  const TBitmap* borrowed = nullptr;
  ASSERT_TRUE(TryGetDecodedViewerImage(u"https://h/a.png", borrowed));
  // The thread first replaces the borrowed bitmap under its own key, then stores 300 more keys.
  // That is over the limit of 256, so the replacement is trimmed as well and the lookup further
  // down finds nothing.
  std::thread loader([] {
    StoreDecodedViewerImage(u"https://h/a.png", std::make_unique<TBitmap>(5, 4));
    for (int i = 0; i < 300; ++i) StoreDecodedViewerImage(u"t" + U(std::to_string(i)), std::make_unique<TBitmap>(1, 1));
  });
  // Joining first makes the check certain: by the time the borrowed bitmap is read, the other
  // thread has finished replacing and trimming.
  loader.join();
  EXPECT_EQ(borrowed->Width(), 3);
  const TBitmap* now = nullptr;
  EXPECT_FALSE(TryGetDecodedViewerImage(u"https://h/a.png", now));
  // Runs the main thread's queue until nothing is left in it, so that the release of the bitmap
  // happens inside this test and not in a later one.
  while (TThread::CheckSynchronize()) {
  }
}

TEST_F(HtmlSceneImageState, FailedLoadsWaitOutTheirHoldOff) {
  std::lock_guard lock(ViewerImageLock());
  // The failure is stored under the scheme-relative URL and looked up under the https one, so both
  // must pass through the same key.
  StoreViewerImageLoadFailure(u"//h/x.png", 60000);
  // A hold-off of 0 defers nothing and must not leave an entry in the retry table either.
  StoreViewerImageLoadFailure(u"//h/y.png", 0);
  EXPECT_TRUE(IsViewerImageLoadDeferred(u"https://h/x.png"));
  EXPECT_FALSE(IsViewerImageLoadDeferred(u"https://h/y.png"));
  EXPECT_FALSE(ViewerImageState().RetryUntil.contains(u"https://h/y.png"));
  EXPECT_FALSE(IsViewerImageLoadDeferred(u"https://h/z.png"));
  // A successful load leaves the retry table.
  ASSERT_TRUE(StoreDecodedViewerImage(u"https://h/x.png", std::make_unique<TBitmap>(2, 2)));
  EXPECT_FALSE(IsViewerImageLoadDeferred(u"https://h/x.png"));
}

TEST_F(HtmlSceneImageState, GenerationsFollowViewportThenOverrideThenGlobal) {
  // Each source of a generation has its own number, so the result tells which one answered: 5 for
  // the last build, 7 for the running build, 42 for the override and 1 for the global counter.
  class THost : public IHtmlViewerSceneHost {
   public:
    bool Busy = false;
    std::u16string EmbeddedStylesText() const override { return {}; }
    float LayoutWidth() const override { return 800; }
    bool BuildSceneBusy() const override { return Busy; }
    int64_t ActiveBuildImageGeneration() const override { return 7; }
    int64_t LastBuiltImageGeneration() const override { return 5; }
    bool FastLayoutPassActive() const override { return false; }
    bool SceneUsesDeferredContentPlaceholders() const override { return false; }
    bool CaptureSnapshotMode() const override { return false; }
    bool PaintingLayerBitmap() const override { return false; }
    TRectF VisibleSceneRect(float) const override { return {}; }
    void DrawDeferredContentPlaceholder(TCanvas&, const TRectF&) override {}
    void DrawPaintItem(TCanvas&, const THtmlPaintItem&) override {}
  } host;
  EXPECT_EQ(ViewportImageGeneration(&host), 5);
  host.Busy = true;
  EXPECT_EQ(ViewportImageGeneration(&host), 7);
  IncrementGlobalImageGeneration();
  EXPECT_EQ(CurrentImageGeneration(), 1);
  {
    THtmlNestedLayoutScope scope;
    scope.SetImageGenerationOverride(42);
    EXPECT_EQ(CurrentImageGeneration(), 42);
    // The override of 42 is still set, so the viewport is shown to take precedence. The host is
    // still busy, hence 7 and not 5.
    scope.SetHostViewport(&host);
    EXPECT_EQ(CurrentImageGeneration(), 7);
  }
  // Leaving the block must undo both settings. A host pointer left in the context would outlive
  // the local host object.
  EXPECT_EQ(CurrentImageGeneration(), 1);
  EXPECT_EQ(NestedLayoutContext().HostViewport, nullptr);
}

// The document mode as an HTML parser decides it from what leads the source.
TEST(HtmlSceneImageKeys, QuirksModeComesFromTheDoctype) {
  constexpr THtmlDocumentMode Q = hdmQuirks, L = hdmLimitedQuirks, N = hdmNoQuirks;
  const struct {
    const char* Html;
    THtmlDocumentMode Mode;
  } cases[] = {
      {"<html><body>x</body></html>", Q},
      {"", Q},
      {"<!DOCTYPE html><html>", N},
      {"\xEF\xBB\xBF  <!-- built by hand -->\n<!doctype HTML>", N},
      {"<p>lead</p><!DOCTYPE html>", Q},
      {"<!DOCTYPE svg>", Q},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">", L},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", Q},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
       L},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" \"http://www.w3.org/TR/REC-html40/loose.dtd\">",
       Q},
      {"<!DOCTYPE html PUBLIC 'html'>", Q},
      {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">", N},
      {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">", Q},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN>", Q},
      {"<!DOCTYPE html bogus>", Q},
      // Limited quirks: the transitional and frameset doctypes of XHTML 1.0, and those of HTML 4.01
      // with their system identifier; the strict ones are in no-quirks mode.
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\">", L},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"http://www.w3.org/TR/html4/frameset.dtd\">",
       L},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">", N},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", N},
      {"<!DOCTYPE html", Q},
      {"<!doctypehtml>", N},
      // Text after the public identifier that is no system identifier makes the doctype bogus;
      // after a system identifier it is passed over.
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" junk>", Q},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"  >", N},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\"x.dtd\">", N},
      {"<!DOCTYPE html SYSTEM \"about:legacy-compat\" junk>", N},
      // Comments of every closing form, and bogus ones, before the doctype.
      {"<!--><!DOCTYPE html>", N},
      {"<!---><!DOCTYPE html>", N},
      {"<!-- a -- b --!><!DOCTYPE html>", N},
      {"<!-- a ---><!DOCTYPE html>", N},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE html>", N},
      {"<!x><!DOCTYPE html>", N},
      {"<!-- open <!DOCTYPE html>", Q},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlDocumentModeOf(Utf8ToUtf16(c.Html)), c.Mode) << c.Html;
    // The yes-or-no form is true for full quirks mode alone; limited quirks counts as false.
    EXPECT_EQ(IsQuirksModeHtml(Utf8ToUtf16(c.Html)), c.Mode == Q) << c.Html;
  }
}

// Only in quirks mode does a picture of both declared sizes keep its box instead of its
// alternative text's line; a lone size never does. A nested scene with pictures is cached apart
// per mode, one without them is shared.
TEST(HtmlSceneImageKeys, DeclaredBoxesKeptInQuirksModeOnly) {
  EXPECT_FALSE(ImageKeepsDeclaredBox(160, 120));
  // Names under .invalid are reserved and never resolve, so this picture cannot load and its
  // declared box or its alternative text has to stand for it.
  const std::u16string pictures = u"<img src=\"https://img.invalid/a.png\" width=\"160\" height=\"120\" alt=\"A\">";
  // Both comparison keys are built before the scope below exists, that is, without quirks mode.
  // Building them later would make the comparisons meaningless.
  const std::string standardsKey = BuildNestedSceneCacheKey(pictures, u"", nullptr, 300, 300);
  const std::string textKey = BuildNestedSceneCacheKey(u"<p>Words</p>", u"", nullptr, 300, 300);
  THtmlNestedLayoutScope scope;
  scope.SetQuirksMode(true);
  EXPECT_NE(BuildNestedSceneCacheKey(pictures, u"", nullptr, 300, 300), standardsKey);
  // Text alone lays out otherwise too: its lines hold no strut there.
  EXPECT_NE(BuildNestedSceneCacheKey(u"<p>Words</p>", u"", nullptr, 300, 300), textKey);
  EXPECT_TRUE(ImageKeepsDeclaredBox(160, 120));
  EXPECT_FALSE(ImageKeepsDeclaredBox(160, 0));
  EXPECT_FALSE(ImageKeepsDeclaredBox(0, 120));
  // The picture has alternative text, but with both sizes declared in quirks mode the box is kept
  // and the text is not shown.
  EXPECT_FALSE(ImageShowsAltText(u"https://img.invalid/a.png", u"A picture", 160, 120));
}

TEST(HtmlSceneImageRefs, TagAttributesAndLengths) {
  // The name has to match as a whole: the src at the end of data-src is not the src attribute,
  // even when it comes first.
  EXPECT_EQ(GetHtmlTagAttribute(u"<img data-src=\"a.png\" src='b.png'>", u"src"), u"b.png");
  EXPECT_EQ(GetHtmlTagAttribute(u"<img data-src=\"a.png\">", u"src"), u"");
  EXPECT_EQ(GetHtmlTagAttribute(u"<IMG SRC= \t x.png width=3>", u"src"), u"x.png");
  // A value whose quote never closes runs to the end of the tag.
  EXPECT_EQ(GetHtmlTagAttribute(u"<img alt=\"open", u"alt"), u"open");
  // "src=" inside another attribute's value is no attribute.
  EXPECT_EQ(GetHtmlTagAttribute(u"<img alt=\"x src=a.png\" src=\"b.png\">", u"src"), u"b.png");
  // The last declaration of a property wins, as in CSS. Names match in any letter case and with
  // blanks before the colon, and a trailing name without a colon is passed over.
  EXPECT_EQ(GetInlineStyleProperty(u"Width: 3px; width : 10% ;height", u"width"), u"10%");
  EXPECT_EQ(GetInlineStyleProperty(u"width3px", u"width"), u"");
  const struct {
    const char* Text;
    float Value;
  } lengths[] = {{"12px", 12}, {" 50% ", 50}, {"1,5em", 1.5f}, {"auto", 0}, {"-3px", 0}, {"", 0}, {"1.2.3", 0},
                 {"px", 0}, {"0", 0}, {"7pt", 7}};
  // The unit is dropped, not converted: 50% gives 50 and 7pt gives 7. A comma counts as a decimal
  // point, so 1,5em gives 1.5. Negative, malformed and keyword values give 0, the same result as a
  // length of 0.
  for (const auto& c : lengths) EXPECT_FLOAT_EQ(ParseCssPixelLength(U(c.Text)), c.Value) << c.Text;
}

TEST(HtmlSceneImageRefs, RefreshModesOfHtml) {
  const std::u16string url = u"https://h/a.png";
  const struct {
    const char* Html;
    THtmlImageRefreshMode Mode;
  } cases[] = {
      {"<p>none</p>", hirmNone},
      {"<img src=\"//h/a.png\">", hirmLayout},
      {"<img src=\"https://h/a.png\" width=\"40\" height=\"30\">", hirmRepaint},
      {"<img src=\"https://h/a.png\" style=\"width:auto\" width=\"40\" height=\"30\">", hirmLayout},
      {"<img src=\"https://h/a.png\" width=\"50%\" height=\"30px\">", hirmRepaint},
      {"<img src=\"https://h/a.png\" style=\"width:10px;height:5px\">", hirmRepaint},
      {"<img data-src=\"https://h/a.png\" src=\"other.png\">", hirmLayout},  // the URL occurs in the tag
      {"<img src=\"other.png\">", hirmNone},
      {"<p>see https://h/a.png</p>", hirmNone},
      {"<div style=\"background-image: url('https://h/a.png')\">x</div>", hirmRepaint},
      {"<td background=\"https://h/a.png\">x</td>", hirmRepaint},
      {"<img src=\"https://h/a.png&amp;\" width=1 height=1><img src=\"https://h/a.png\">", hirmLayout},
  };
  // A picture whose two sizes are declared cannot move anything when it arrives, so a repaint is
  // enough; with a size missing or auto in the style, layout has to run. Backgrounds never need
  // layout. With several matches the stronger mode wins: in the last case the unsized second
  // picture decides. A URL in plain text outside a tag does not count.
  for (const auto& c : cases) EXPECT_EQ(HtmlImageRefreshMode(U(c.Html), url), c.Mode) << c.Html;
  // data-src no longer stands in for src: only the src image is this tag's picture.
  EXPECT_EQ(HtmlImgTagsImageRefreshMode(u"<img data-src=\"x.png\" src=\"y.png\">", u"x.png"), hirmLayout);
  EXPECT_EQ(HtmlImgTagsImageRefreshMode(u"<img data-src=\"x.png\" src=\"y.png\">", u"z.png"), hirmNone);
  // A blank URL names no picture, so it must not match the tag.
  EXPECT_EQ(HtmlImageRefreshMode(u"<img src=a.png>", u"  "), hirmNone);
}

TEST(HtmlSceneImageRefs, RefreshModesOfRunsAndCells) {
  const std::u16string url = u"//h/a.png";
  THtmlLayoutRun run;
  run.Kind = mlrImage;
  run.Replaced.Mut().ImageUrl = u"https://h/a.png";
  EXPECT_EQ(LayoutRunImageRefreshMode(run, url), hirmLayout);
  run.Replaced.Mut().ImageWidth = run.Replaced.Mut().ImageHeight = 10;
  EXPECT_EQ(LayoutRunImageRefreshMode(run, url), hirmRepaint);

  THtmlLayoutCell cell;
  EXPECT_EQ(LayoutCellImageRefreshMode(cell, url), hirmNone);
  // Neither side has a URL here, and two empty URLs must not count as a match.
  EXPECT_EQ(LayoutCellImageRefreshMode(cell, u""), hirmNone);
  cell.BackgroundImageUrl = url;
  EXPECT_EQ(LayoutCellImageRefreshMode(cell, url), hirmRepaint);
  cell.NestedHtml = u"<img src=\"https://h/a.png\">";
  // The cell now matches twice: its background asks for a repaint, the unsized nested picture for
  // layout. Layout wins.
  EXPECT_EQ(LayoutCellImageRefreshMode(cell, url), hirmLayout);
  // With the overflow hidden the nested picture no longer forces a layout, and the result drops to
  // a repaint.
  cell.OverflowHidden = true;
  EXPECT_EQ(LayoutCellImageRefreshMode(cell, url), hirmRepaint);
  THtmlLayoutCell sized;
  sized.ImageUrl = url;
  EXPECT_EQ(LayoutCellImageRefreshMode(sized, url), hirmLayout);
  sized.ImageWidth = sized.ImageHeight = 5;
  EXPECT_EQ(LayoutCellImageRefreshMode(sized, url), hirmRepaint);
  EXPECT_EQ(RelaxClippedImageRefreshMode(hirmLayout, true), hirmRepaint);
  EXPECT_EQ(RelaxClippedImageRefreshMode(hirmLayout, false), hirmLayout);
  EXPECT_EQ(PosLowerText(u"img", u"<p><IMG", 1), 5);
  EXPECT_EQ(PosLowerText(u"img", u"<p><IMG", 6), 0);
  EXPECT_EQ(PosLowerText(u"", u"x", 1), 0);
}

// The first check compares the whole string, so the order of the declarations and the number
// formats are fixed too, and adding a property to the wrapper means changing the text here.
TEST(HtmlSceneNestedWrapper, WrapsWithTheInheritedStyle) {
  THtmlLayoutBlock b;
  b.NestedHtml = u"  <b>x</b> ";
  // The double quotes must come out as single ones, since the style attribute is itself enclosed
  // in double quotes and would end at the font name.
  b.FontFamily = u" \"Segoe UI\", Arial ";
  b.FontSize = 12;
  // Alpha comes first: 0x80 is 128, and 128 / 255 = 0.502. A colour that is not opaque is written
  // as rgba; the opaque one further down is written as hex.
  b.FontColor = 0x80102030;
  b.Rare.Mut().LetterSpacing = -0.5f;
  b.TextAlign = mtaCenter;
  b.PreserveLineBreaks = true;
  b.Bold = true;
  b.Underline = true;
  b.StrikeThrough = true;
  b.TextTransform = mttCapitalize;
  b.WordBreakKind = mwbBreakAll;
  EXPECT_EQ(U8(BuildBlockInheritedNestedHtml(b)),
            "<div data-htmlviewer-inherit=\"1\" style=\"display:block;margin:0;padding:0;width:100%;height:auto;"
            "min-width:0;min-height:0;max-width:100%;max-height:none;box-sizing:border-box;position:relative;left:0;"
            "top:0;vertical-align:top;background:transparent;overflow:visible;font-family:'Segoe UI', Arial;"
            "font-size:12.00px;color:rgba(16,32,48,0.502);line-height:normal;letter-spacing:-0.50px;"
            "text-align:center;white-space:pre-line;word-break:break-all;overflow-wrap:normal;font-weight:bold;"
            "text-decoration:underline line-through;text-transform:capitalize;\"><b>x</b></div>");
  const std::u16string once = BuildInheritedNestedHtml(u"<i>y</i>", u"", 0xFF0A0B0C, mtaAuto, 0, true, true, false,
                                                       0, 18.25f, 0, mwbNormal, mowAnywhere, true, mttNone, mtaRight);
  // The box alignment goes into an attribute of its own, next to the marker. The block above sets
  // none, and its output has no such attribute.
  EXPECT_NE(once.find(u"<div data-htmlviewer-inherit=\"1\" data-htmlviewer-box-align=\"right\" style=\""),
            std::u16string::npos);
  for (const char* part : {"color:#0a0b0c;", "line-height:18.25px;", "white-space:pre;", "overflow-wrap:anywhere;",
                           "text-decoration:line-through;"})
    EXPECT_NE(U8(once).find(part), std::string::npos) << part;
  // Wrapped once, never twice, whatever the marker's letter case.
  EXPECT_EQ(BuildInheritedNestedHtml(u"<DIV DATA-HTMLVIEWER-INHERIT=\"1\">z</DIV>", u"", 0, mtaAuto, 0, false,
                                     false, false, 0, 0, 0, mwbNormal, mowNormal, false, mttNone, mtaAuto),
            u"<DIV DATA-HTMLVIEWER-INHERIT=\"1\">z</DIV>");
  // Blank content gives an empty string and no wrapper, even though a font is passed.
  EXPECT_EQ(BuildInheritedNestedHtml(u"  ", u"Arial", 0, mtaAuto, 0, false, false, false, 0, 0, 0, mwbNormal,
                                     mowNormal, false, mttNone, mtaAuto),
            u"");
  const struct {
    bool Ws, Lb, NoWrap;
    const char* Name;
  } spaces[] = {{true, true, true, "pre"}, {true, true, false, "pre-wrap"}, {false, true, false, "pre-line"},
                {false, false, true, "nowrap"}, {true, false, false, "normal"}, {false, false, false, "normal"}};
  // Keeping spaces without keeping line breaks has no name in this mapping and falls back to
  // normal. The result is a C string, so the text is compared and not the pointer.
  for (const auto& c : spaces) EXPECT_STREQ(CssWhiteSpaceName(c.Ws, c.Lb, c.NoWrap), c.Name);
  EXPECT_EQ(CssPixelNumber(12), "12.00");
  // 0.125 is exact in binary, a true tie, and it goes to the even digit: 0.12, not 0.13.
  EXPECT_EQ(CssPixelNumber(0.125f), "0.12");
}

// The MD5 digest of the text by an independent implementation.
std::string PythonMd5(const std::string& AText) {
  // mkstemp writes the generated name over the six X, so this has to be a writable array.
  char path[] = "/tmp/h172md5XXXXXX";
  const int fd = mkstemp(path);
  // An empty result stands for failure. It can never equal a real digest, so a comparison against
  // it fails instead of passing by accident.
  if (fd < 0) return {};
  // The stream takes over the descriptor, so closing the stream closes both.
  FILE* f = fdopen(fd, "wb");
  std::fwrite(AText.data(), 1, AText.size(), f);
  // Closing flushes the buffer; the command below would otherwise read an empty or partial file.
  std::fclose(f);
  const std::string cmd = std::string("/usr/bin/python3 -c \"import hashlib,sys;print(hashlib.md5(open(sys.argv[1],"
                                      "'rb').read()).hexdigest())\" ") + path;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  // The file is no longer needed once pclose has waited for the command. The output still ends in
  // a line break, which is stripped so that the 32 hex digits can be compared directly.
  std::remove(path);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class HtmlSceneCacheKeys : public ::testing::Test {
 protected:
  // The screen size is part of the keys, so it is fixed here; the expected dev=1920x1080 would
  // otherwise depend on the machine.
  void SetUp() override { SetScreenFacts({1920, 1080, 1}); }
  void TearDown() override {
    ClearScreenFacts();
    ClearViewerSceneCaches();
  }
};

TEST_F(HtmlSceneCacheKeys, DocumentKeysRoundWidthsHalfToEven) {
  // The text is not ASCII, so the digest matches only if the key hashes the UTF-8 bytes and not
  // the UTF-16 units. The literal is split after \x9f because the following e would be read as
  // another hex digit.
  const std::string html = "<p>Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac</p>";
  const std::string md5 = PythonMd5(html);
  // Stops here if the digest could not be computed, so that a missing Python is not mistaken for a
  // wrong key.
  ASSERT_EQ(md5.size(), 32u);
  const struct {
    float Width;
    const char* Rounded;
  } cases[] = {{799.5f, "800"}, {800.4f, "800"}, {800.5f, "800"}, {801.5f, "802"}};
  // Halves go to the even neighbour: 799.5 and 800.5 both give 800, and 801.5 gives 802. Rounding
  // halves up would give 801 for 800.5 and so a different key.
  for (const auto& c : cases)
    EXPECT_EQ(BuildDocumentSceneCacheKey(U(html), true, 3, false, c.Width),
              md5 + "|" + c.Rounded + "|1|img=3|dev=1920x1080|fast=0")
        << c.Width;
  const std::string base = BuildDocumentSceneCacheKey(U(html), true, 3, false, 800);
  EXPECT_NE(BuildDocumentSceneCacheKey(U(html), false, 3, false, 800), base);
  EXPECT_NE(BuildDocumentSceneCacheKey(U(html), true, 3, true, 800), base);
  EXPECT_NE(BuildDocumentSceneCacheKey(U(html + " "), true, 3, false, 800), base);
  // Without screen facts the device part falls back to the rounded layout width and a height of 0:
  // 640.5 rounds to 640, giving dev=640x0.
  ClearScreenFacts();
  EXPECT_EQ(BuildDocumentSceneCacheKey(U(html), true, 0, false, 640.5f), md5 + "|640|1|img=0|dev=640x0|fast=0");
}

TEST_F(HtmlSceneCacheKeys, NestedKeysCarryImagesOnlyForReplacedElements) {
  // Moves the generation above 0, so that img=0 in the plain key means that pictures are left out,
  // not that none has arrived yet.
  IncrementGlobalImageGeneration();
  const int64_t generation = CurrentGlobalImageGeneration();
  ASSERT_GT(generation, 0);
  const std::u16string styles = u"p{color:red}";
  const std::string plain = BuildNestedSceneCacheKey(u"<p>x</p>", styles, nullptr, 300.5f, 1200);
  EXPECT_EQ(plain, "nested|" + PythonMd5("<p>x</p>") + "|style=" + PythonMd5("p{color:red}") +
                       "|300|css=1200|img=0|dev=1920x1080");
  // The names match in any letter case, with attributes, self-closed or bare. Missing one would
  // let a cached scene outlive the arrival of its picture.
  for (const char* tag : {"<img src=a>", "<PICTURE>", "<svg/>", "<video>", "<canvas>", "<object>", "<embed>"})
    EXPECT_NE(BuildNestedSceneCacheKey(U(tag), u"", nullptr, 10, 10).find("|img=" + std::to_string(generation)),
              std::string::npos)
        << tag;
  // The tag name has to end after img; a longer name that merely starts with it does not count.
  EXPECT_FALSE(HtmlHasIntrinsicImageElements(u"<imgx>"));
  EXPECT_EQ(BuildNestedSceneSourceKey(u"<p>x</p>", styles, nullptr, 300.5f, 1200), "source|" + plain);
  EXPECT_EQ(BuildHtmlHashKey(u"abc"), "html:900150983cd24fb0d6963f7d28e17f72");
  // The limit is inclusive: exactly the maximum is cached, one character more is not. Blank
  // content is not cached at any length.
  EXPECT_TRUE(IsCacheableNestedHtml(std::u16string(kCacheableNestedHtmlMaxChars, u'x')));
  EXPECT_FALSE(IsCacheableNestedHtml(std::u16string(kCacheableNestedHtmlMaxChars + 1, u'x')));
  EXPECT_FALSE(IsCacheableNestedHtml(u" \n "));
}

TEST_F(HtmlSceneCacheKeys, AliasTableKeepsTheNewest1024SourceKeys) {
  THtmlNestedSceneCache& cache = NestedSceneCache();
  std::lock_guard lock(cache.Lock);
  // The loop runs to 1024 inclusive and so stores 1025 keys, one more than fits, which evicts s0.
  for (int i = 0; i <= 1024; ++i) StoreNestedSceneSourceAlias("s" + std::to_string(i), "n" + std::to_string(i));
  EXPECT_EQ(cache.SourceAliases.size(), 1024u);
  EXPECT_FALSE(cache.SourceAliases.contains("s0"));
  // Storing again refreshes a key, so the next eviction takes the one after it.
  StoreNestedSceneSourceAlias("s1", "n1b");
  StoreNestedSceneSourceAlias("s2000", "n");
  EXPECT_EQ(cache.SourceAliases.at("s1"), "n1b");
  EXPECT_FALSE(cache.SourceAliases.contains("s2"));
  // An empty source key is ignored: the table is full, yet its size stays at 1024.
  StoreNestedSceneSourceAlias("", "n");
  EXPECT_EQ(cache.SourceAliases.size(), 1024u);
  ClearViewerSceneCaches();
  EXPECT_TRUE(cache.SourceAliases.empty());
  // The recency list has to be emptied with the table, or later evictions would work through keys
  // that are gone.
  EXPECT_TRUE(cache.AliasRecency.empty());
}

TEST(HtmlSceneActiveKeys, PushPopAndGuards) {
  PushNestedSceneKey("a");
  PushNestedSceneKey("b");
  // The same key may be active more than once. The string is now |a||b||a|, and each push needs
  // its own pop.
  PushNestedSceneKey("a");
  EXPECT_TRUE(IsNestedSceneKeyActive("b"));
  // Scene keys and intrinsic keys are tracked apart, so a key active as one is not active as the
  // other.
  EXPECT_FALSE(IsNestedIntrinsicKeyActive("b"));
  PopNestedSceneKey("a");  // the last token
  EXPECT_EQ(NestedLayoutContext().ActiveNestedSceneKeys, "|a||b|");
  PopNestedSceneKey("a");  // not at the end: the first occurrence
  EXPECT_EQ(NestedLayoutContext().ActiveNestedSceneKeys, "|b|");
  // Popping a key that is not active changes nothing: b is still there for the next pop.
  PopNestedSceneKey("zz");
  PopNestedSceneKey("b");
  EXPECT_EQ(NestedLayoutContext().ActiveNestedSceneKeys, "");
  PushNestedIntrinsicKey("k");
  EXPECT_TRUE(IsNestedIntrinsicKeyActive("k"));
  PopNestedIntrinsicKey("k");
  EXPECT_FALSE(IsNestedIntrinsicKeyActive("k"));
}

}  // namespace uHtmlViewerSceneKeys_test
