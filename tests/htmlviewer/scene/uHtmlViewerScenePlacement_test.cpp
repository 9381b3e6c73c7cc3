// Horizontal placement of blocks with and without kernel boxes, the intrinsic widths of blocks
// and nested HTML, and the nested-layout context's scopes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerScenePlacement_test {

using zef::test::html::U;

struct TPlaced {
  float Left = 0, Width = 0, Content = 0;
};

TPlaced Place(const THtmlLayoutBlock& B, float AX, float AW, const THtmlLayoutKernel& K = {}) {
  TPlaced p;
  ResolveBlockHorizontalPlacement(B, K, 0, p.Left, p.Width, p.Content, AX, AW);
  return p;
}

// A kernel with one fragment for block 0.
THtmlLayoutKernel KernelWithBox(const TRectF& ABorder, const TRectF& AContent) {
  THtmlLayoutKernel k;
  THtmlNgFragment f;
  f.BorderBox = ABorder;
  f.Bounds = ABorder;
  f.ContentBox = AContent;
  k.Fragments.push_back(f);
  k.BlockToFragmentIndexes.push_back(0);
  return k;
}

TEST(HtmlScenePlacement, WithoutKernelBoxes) {
  THtmlLayoutBlock list;
  list.Kind = mlbListItem;
  list.Level = 3;
  list.MarginLeft = 5;
  EXPECT_FLOAT_EQ(Place(list, 10, 600).Left, 10 + 28 + 5);
  list.ListContentInset = 20;  // no marker text: the whole inset is the gap
  EXPECT_FLOAT_EQ(Place(list, 10, 600).Left, 10 + 28 + 5 + 20);

  THtmlLayoutBlock row;
  row.Kind = mlbTableRow;
  row.Level = 3;
  row.Table.Mut().TableIsPresentation = true;
  EXPECT_FLOAT_EQ(Place(row, 10, 600).Left, 10);

  THtmlLayoutBlock half;
  half.WidthPercent = 50;
  half.PaddingLeft = half.PaddingRight = 10;
  half.BorderWidth = 1;
  EXPECT_FLOAT_EQ(Place(half, 0, 600).Width, 322);
  EXPECT_FLOAT_EQ(Place(half, 0, 600).Content, 300);
  half.BoxSizingKind = mbxBorderBox;
  EXPECT_FLOAT_EQ(Place(half, 0, 600).Width, 300);

  THtmlLayoutBlock image;
  image.Kind = mlbImage;
  image.Level = 1;
  image.WidthPx = 100;
  image.TextAlign = mtaCenter;
  EXPECT_FLOAT_EQ(Place(image, 20, 400).Left, 20 + 150);
  image.TextAlign = mtaRight;
  EXPECT_FLOAT_EQ(Place(image, 20, 400).Left, 20 + 300);
  image.MarginLeftAuto = image.MarginRightAuto = true;
  EXPECT_FLOAT_EQ(Place(image, 20, 400).Left, 20 + 150);

  // A container with both margins auto and little room starts at its edge instead of centring.
  THtmlLayoutBlock box;
  box.Kind = mlbContainer;
  box.WidthPx = 390;
  box.MarginLeftAuto = box.MarginRightAuto = true;
  EXPECT_FLOAT_EQ(Place(box, 0, 400).Left, 0);
  box.WidthPx = 300;
  EXPECT_FLOAT_EQ(Place(box, 0, 400).Left, 50);

  THtmlLayoutBlock narrow;
  EXPECT_FLOAT_EQ(Place(narrow, 0, 60).Width, 60);
  narrow.MaxWidthPx = 200;
  narrow.Rare.Mut().MinWidthPx = 250;  // the minimum wins over the maximum
  EXPECT_FLOAT_EQ(Place(narrow, 0, 600).Width, 250);
}

TEST(HtmlScenePlacement, KernelBoxesOverrideTheComputedPlacement) {
  THtmlLayoutBlock p;
  const THtmlLayoutKernel k = KernelWithBox({30, 0, 330, 20}, {35, 0, 999, 20});
  TPlaced placed = Place(p, 0, 600, k);
  EXPECT_FLOAT_EQ(placed.Left, 30);
  EXPECT_FLOAT_EQ(placed.Width, 300);
  EXPECT_FLOAT_EQ(placed.Content, 295);  // the content box clamped into the border box

  // In an area narrower than 80 a block without pixel widths is never wider than the area.
  placed = Place(p, 0, 60, KernelWithBox({0, 0, 100, 20}, {0, 0, 100, 20}));
  EXPECT_FLOAT_EQ(placed.Width, 60);
  EXPECT_FLOAT_EQ(placed.Content, 60);

  THtmlLayoutBlock capped;
  capped.MaxWidthPx = 120;
  placed = Place(capped, 0, 600, k);
  EXPECT_FLOAT_EQ(placed.Width, 120);
  EXPECT_FLOAT_EQ(placed.Content, 120);

  // A narrow image with auto margins is centred again inside the area.
  THtmlLayoutBlock image;
  image.Kind = mlbImage;
  image.MarginLeftAuto = image.MarginRightAuto = true;
  placed = Place(image, 0, 600, KernelWithBox({0, 0, 100, 50}, {0, 0, 100, 50}));
  EXPECT_FLOAT_EQ(placed.Left, 250);
  image.Rare.Mut().MinWidthPx = 200;
  placed = Place(image, 0, 600, KernelWithBox({0, 0, 100, 50}, {0, 0, 100, 50}));
  EXPECT_FLOAT_EQ(placed.Width, 200);
  EXPECT_FLOAT_EQ(placed.Left, 200);

  THtmlLayoutBlock list;
  list.Kind = mlbListItem;
  list.ListContentInset = 30;
  placed = Place(list, 0, 600, KernelWithBox({10, 0, 410, 20}, {10, 0, 410, 20}));
  EXPECT_FLOAT_EQ(placed.Left, 40);
  EXPECT_FLOAT_EQ(placed.Width, 370);
  EXPECT_FLOAT_EQ(placed.Content, 370);

  // Out-of-range and missing fragments give no boxes.
  TRectF border, content;
  EXPECT_FALSE(TryGetKernelBlockBoxes(k, 1, border, content));
  EXPECT_FALSE(TryGetKernelBlockBoxes(k, -1, border, content));
  THtmlLayoutKernel broken = k;
  broken.BlockToFragmentIndexes[0] = 5;
  EXPECT_FALSE(TryGetKernelBlockBoxes(broken, 0, border, content));
  THtmlLayoutKernel empty = KernelWithBox({0, 0, 0, 0}, {0, 0, 0, 0});
  empty.Fragments[0].Bounds = {5, 5, 50, 50};
  ASSERT_TRUE(TryGetKernelBlockBoxes(empty, 0, border, content));
  EXPECT_FLOAT_EQ(border.Width(), 45);
}

TEST(HtmlScenePlacement, IntrinsicWidthsOfBlocks) {
  // A one-word label: minimum = word + chrome + 20 (or 6 with chrome 16), maximum word + 24; no
  // floor beyond the content.
  THtmlLayoutBlock button;
  button.Kind = mlbButton;
  button.Rare.Mut().MetaText = u" OK ";
  button.FontSize = 14;
  const float word = MeasureViewerTextWidth(u"OK", 14, 0, u"", 0);
  ASSERT_GT(word, 0);
  float minW = 0, maxW = 0;
  MeasureBlockIntrinsicWidths(button, minW, maxW);
  EXPECT_FLOAT_EQ(minW, word + 20);
  EXPECT_FLOAT_EQ(maxW, std::max(minW, word + 24));
  button.PaddingLeft = button.PaddingRight = 8;
  MeasureBlockIntrinsicWidths(button, minW, maxW);
  EXPECT_FLOAT_EQ(minW, word + 16 + 6);

  THtmlLayoutBlock text;
  text.Runs.push_back({});
  text.Runs[0].Text = std::u16string(400, u'w');
  MeasureBlockIntrinsicWidths(text, minW, maxW);
  EXPECT_FLOAT_EQ(minW, 1200);
  EXPECT_FLOAT_EQ(maxW, 1200);
  text.MaxWidthPx = 300;
  MeasureBlockIntrinsicWidths(text, minW, maxW);
  EXPECT_FLOAT_EQ(minW, 300);
  EXPECT_FLOAT_EQ(maxW, 300);

  THtmlLayoutBlock rule;
  rule.Kind = mlbRule;
  MeasureBlockIntrinsicWidths(rule, minW, maxW);
  EXPECT_EQ(minW, 0);
  EXPECT_EQ(maxW, 0);
  rule.Rare.Mut().MinWidthPx = 10;
  MeasureBlockIntrinsicWidths(rule, minW, maxW);
  EXPECT_FLOAT_EQ(minW, 10);
  EXPECT_FLOAT_EQ(maxW, 10);

  // Shrink-to-fit: the available width for constrained blocks and rows, else the content.
  THtmlLayoutBlock label;
  label.Runs.push_back({});
  label.Runs[0].Text = u"Hi";
  MeasureBlockIntrinsicWidths(label, minW, maxW);
  ASSERT_GT(maxW, 0);
  ASSERT_LT(maxW, 50);  // as wide as the word, not a floor's 80
  EXPECT_FLOAT_EQ(ShrinkToFitBlockWidth(label, 500), maxW);
  EXPECT_FLOAT_EQ(ShrinkToFitBlockWidth(label, maxW / 2), maxW / 2);
  label.Position.Mut().HasPositionLeft = label.Position.Mut().HasPositionRight = true;
  EXPECT_FLOAT_EQ(ShrinkToFitBlockWidth(label, 500), 500);
}

TEST(HtmlScenePlacement, ImageWidthsOfNestedHtml) {
  ResetViewerImageState();
  {
    std::lock_guard lock(ViewerImageLock());
    bool changed = false;
    StoreImageNaturalSize(u"https://h/wide.png", {640, 320}, changed);
  }
  float cap = 0;
  EXPECT_FLOAT_EQ(MeasureNestedHtmlImageWidths(u"<img src=\"//h/wide.png\">", cap), 640);
  EXPECT_FLOAT_EQ(MeasureNestedHtmlImageWidths(u"<img src=\"//h/wide.png\" style=\"max-height:160px\">", cap), 320);
  EXPECT_FLOAT_EQ(MeasureNestedHtmlImageWidths(u"<img src=\"//h/wide.png\" height=\"100\">", cap), 200);
  EXPECT_FLOAT_EQ(MeasureNestedHtmlImageWidths(u"<img src=\"unknown.png\">", cap), 0);  // 16 x 16 guess skipped
  EXPECT_FLOAT_EQ(MeasureNestedHtmlImageWidths(u"<img src=\"//h/wide.png\" width=\"50\">", cap), 0);
  EXPECT_FLOAT_EQ(MeasureNestedHtmlImageWidths(u"<img style=\"width:50%\" width=\"400\">"
                                               u"<img style=\"width:10%;max-width:250px\" width=\"300\">",
                                               cap),
                  0);
  EXPECT_FLOAT_EQ(cap, 400);
  ResetViewerImageState();
}

class HtmlSceneNestedIntrinsic : public ::testing::Test {
 protected:
  zef::test::html::TFakeTableIntrinsicContext FContext;
  void SetUp() override { SetSharedTableIntrinsicContext(&FContext); }
  void TearDown() override { SetSharedTableIntrinsicContext(nullptr); }
};

TEST_F(HtmlSceneNestedIntrinsic, WidthsAreClampedCachedAndGuarded) {
  float minW = 0, prefW = 0;
  // One letter is as narrow as the letter.
  ExtractNestedHtmlIntrinsicWidths(u"<p>a</p>", minW, prefW);
  EXPECT_GT(minW, 0);
  EXPECT_GE(prefW, minW);
  EXPECT_LT(prefW, 48);
  const std::u16string wide = u"<table><tr><td>" + std::u16string(250, u'x') + u"</td></tr></table>";
  ExtractNestedHtmlIntrinsicWidths(wide, minW, prefW);
  EXPECT_GT(minW, 700);
  EXPECT_LE(minW, 1200);
  EXPECT_LE(prefW, 1200);
  // A second call is answered from the measure cache: the context measures nothing new.
  const uint64_t calls = FContext.Calls;
  float again = 0, againPref = 0;
  ExtractNestedHtmlIntrinsicWidths(wide, again, againPref);
  EXPECT_EQ(FContext.Calls, calls);
  EXPECT_FLOAT_EQ(again, minW);
  ExtractNestedHtmlIntrinsicWidths(u"  ", minW, prefW);
  EXPECT_EQ(minW, 0);

  // A container whose nested table needs more than its area of 500 keeps that width when both
  // margins are auto (the table's cell, padded by 1 px, is measured with the page's fonts).
  THtmlLayoutBlock box;
  box.Kind = mlbContainer;
  box.NestedHtml = u"<table><tr><td>" + std::u16string(70, u'y') + u"</td></tr></table>";
  box.MarginLeftAuto = box.MarginRightAuto = true;
  float nestedMin = 0, nestedPref = 0;
  ExtractNestedHtmlIntrinsicWidths(box.NestedHtml, nestedMin, nestedPref);
  EXPECT_GT(nestedMin, 500);
  float left = 0, width = 0, content = 0;
  ResolveBlockHorizontalPlacement(box, {}, 0, left, width, content, 0, 500);
  EXPECT_GE(width, nestedMin);
}

TEST_F(HtmlSceneNestedIntrinsic, StructureAndInlineMetrics) {
  const struct {
    const char* Html;
    bool Complex;
  } cases[] = {{"<span>short</span>", false}, {"<P>x</P>", true},       {"<div data-htmlviewer-inherit=\"1\">x</div>", false},
               {"<div data-htmlviewer-inherit=\"1\"><div>x</div></div>", true},  {"<h3>t</h3>", true},
               {"<hr>", true}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(HtmlHasComplexIntrinsicLayoutStructure(U(c.Html)), c.Complex) << c.Html;
  EXPECT_TRUE(HtmlHasComplexIntrinsicLayoutStructure(u"<span>" + std::u16string(760, u'a') + u"</span>"));

  std::u16string text;
  float minW = 0, prefW = 0;
  ExtractIntrinsicInlineHtmlMetrics(u"<span>alpha <b>beta</b> </span>", text, minW, prefW);
  EXPECT_EQ(text, u"alpha beta");
  EXPECT_GT(minW, 0);
  EXPECT_GT(prefW, minW);

  // Marked style blocks are dropped only while the host's styles are in effect.
  const std::u16string marked = u"<style data-htmlviewer-embedded-styles=\"1\">p{}</style><p>x</p>";
  EXPECT_EQ(PrepareNestedHtmlWithEmbeddedStyles(marked), marked);
  THtmlNestedLayoutScope scope;
  scope.SetEmbeddedStylesText(u"p{color:red}");
  EXPECT_EQ(PrepareNestedHtmlWithEmbeddedStyles(u" " + marked), u"<p>x</p>");
}

// A request for a key already under way on the thread gets 48 and 80 and caches nothing; fifty
// levels of boxes inside boxes measure on a worker thread and leave no key behind.
TEST_F(HtmlSceneNestedIntrinsic, ReentryGuardAndDeepNesting) {
  const std::u16string self = u"<p>guarded words here</p>";
  const std::string key = HtmlMd5Hex(self) + "|style=" + HtmlMd5Hex(u"") + "|css=12000|img=" +
                          std::to_string(CurrentImageGeneration());
  float guardMin = 0, guardPref = 0;
  PushNestedIntrinsicKey(key);
  ExtractNestedHtmlIntrinsicWidths(self, guardMin, guardPref);
  PopNestedIntrinsicKey(key);
  EXPECT_FLOAT_EQ(guardMin, 48);
  EXPECT_FLOAT_EQ(guardPref, 80);
  float cached = 0;
  EXPECT_FALSE(TryGetViewerMeasureCacheValue(u"nested-intrinsic-width|" + U(key), cached));
  ExtractNestedHtmlIntrinsicWidths(self, guardMin, guardPref);
  EXPECT_TRUE(TryGetViewerMeasureCacheValue(u"nested-intrinsic-width|" + U(key), cached));

  std::u16string html = u"<p>core</p>";
  for (int i = 0; i < 50; ++i)
    html = u"<div style=\"border:1px solid #123456;padding:3px;background:#eee\">" + html + u"</div>";
  float minW = 0, prefW = 0;
  std::thread([&] { ExtractNestedHtmlIntrinsicWidths(html, minW, prefW); }).join();
  EXPECT_GE(minW, 48);
  EXPECT_GE(prefW, minW);
  EXPECT_LE(prefW, 1200);
  EXPECT_TRUE(NestedLayoutContext().ActiveNestedIntrinsicKeys.empty());
}

TEST(HtmlSceneNestedContext, ScopesRestoreEveryPartEvenOnExceptions) {
  THtmlNestedLayoutContext& c = NestedLayoutContext();
  ASSERT_TRUE(c.EmbeddedStylesText.empty());
  try {
    THtmlNestedLayoutScope outer;
    outer.SetEmbeddedStylesText(u"a");
    outer.SetLayoutWidth(300);
    outer.SetCancelQuery([] { return true; });
    outer.EnterNestedDraw();
    {
      THtmlNestedLayoutScope inner;
      inner.SetEmbeddedStylesText(u"b");
      inner.SetEmbeddedStylesText(u"c");
      inner.EnterNestedDraw();
      inner.EnterNestedBuild();
      EXPECT_EQ(c.NestedDrawDepth, 2);
      EXPECT_EQ(c.NestedBuildDepth, 1);
    }
    EXPECT_EQ(c.EmbeddedStylesText, u"a");
    EXPECT_EQ(c.NestedDrawDepth, 1);
    CheckSceneCancelled();
    ADD_FAILURE() << "no cancel";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "HTML scene preparation cancelled.");
  }
  EXPECT_TRUE(c.EmbeddedStylesText.empty());
  EXPECT_EQ(c.LayoutWidth, 0);
  EXPECT_EQ(c.NestedDrawDepth, 0);
  EXPECT_EQ(c.NestedBuildDepth, 0);
  EXPECT_FALSE(c.CancelQuery);
  CheckSceneCancelled();

  // Another thread starts with an empty context of its own.
  THtmlNestedLayoutScope scope;
  scope.SetEmbeddedStylesText(u"mine");
  std::u16string seen = u"unset";
  std::thread([&] { seen = NestedLayoutContext().EmbeddedStylesText; }).join();
  EXPECT_TRUE(seen.empty());

  EXPECT_EQ(HashTextMd5Hex(), HtmlMd5Hex(u"mine"));
  scope.SetEmbeddedStylesText(u"other");
  EXPECT_EQ(HashTextMd5Hex(), HtmlMd5Hex(u"other"));
}

}  // namespace uHtmlViewerScenePlacement_test
