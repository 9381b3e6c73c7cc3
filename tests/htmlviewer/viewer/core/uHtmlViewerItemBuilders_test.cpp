// The paint item builders: boxes, next positions and the fields each kind carries.
#include <gtest/gtest.h>

#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace uHtmlViewerItemBuilders_test {

using namespace zef::test::html;

THtmlLayoutBlock Block(THtmlLayoutBlockKind AKind) {
  THtmlLayoutBlock b;
  b.Kind = AKind;
  return b;
}

struct TBuilt {
  bool Ok = false;
  THtmlPaintItem Item;
  float Bottom = 0;
};

TBuilt Build(const THtmlLayoutBlock& B, bool ATopLevel, float ATop, float AWidth, IHtmlViewerSceneHost* AHost = nullptr) {
  TBuilt r;
  r.Ok = TryBuildBlockPaintItem(B, ATopLevel, AHost, nullptr, 0, r.Item, r.Bottom, ATop, 0, AWidth);
  return r;
}

// A default rule is its 2 px border box, at the top level as in a cell, its stroke in the border's
// colour; without a border it is an empty box and draws nothing.
TEST(HtmlViewerItemBuilders, RulesSitOnALineAndAdvance) {
  for (const bool topLevel : {true, false}) {
    THtmlLayoutBlock rule = Block(mlbRule);
    rule.BorderWidth = 1;
    rule.BorderColor = 0xFF808080;
    const TBuilt r = Build(rule, topLevel, 100, 400);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Item.Kind, mpiRule);
    EXPECT_FLOAT_EQ(r.Item.Rect.Top, 100.5f);
    EXPECT_FLOAT_EQ(r.Item.Rect.Bottom, 100.5f);
    EXPECT_FLOAT_EQ(r.Bottom, 102);
    EXPECT_EQ(r.Item.StrokeColor, 0xFF808080);
    EXPECT_FLOAT_EQ(r.Item.StrokeThickness, 1);
    const TBuilt bare = Build(Block(mlbRule), topLevel, 100, 400);
    ASSERT_TRUE(bare.Ok);
    EXPECT_FLOAT_EQ(bare.Bottom, 100);
    EXPECT_EQ(bare.Item.StrokeColor >> 24, 0u);
  }
  THtmlPaintItem item;
  float bottom = 0;
  EXPECT_FALSE(TryBuildBlockPaintItem(Block(mlbParagraph), true, nullptr, nullptr, 0, item, bottom, 0, 0, 400));
}

TEST(HtmlViewerItemBuilders, ClipPathInsets) {
  TRectF clip;
  EXPECT_FALSE(TryResolveClipPathInsetRect(TRectF{0, 0, 100, 50}, true, true, true, true, true, clip, 50, 50, 50, 50));
  EXPECT_FLOAT_EQ(clip.Width(), 0);
  ASSERT_TRUE(TryResolveClipPathInsetRect(TRectF{0, 0, 100, 50}, true, false, false, false, false, clip, 10, 10, 10,
                                          10));
  EXPECT_FLOAT_EQ(clip.Left, 10);
  EXPECT_FLOAT_EQ(clip.Top, 10);
  EXPECT_FLOAT_EQ(clip.Right, 90);
  EXPECT_FLOAT_EQ(clip.Bottom, 40);
  EXPECT_FALSE(TryResolveClipPathInsetRect(TRectF{0, 0, 100, 50}, false, false, false, false, false, clip, 1, 1, 1, 1));
  // The builders apply it to the finished box.
  THtmlLayoutBlock rule = Block(mlbButton);
  rule.Rare.Mut().MetaText = u"Go";
  rule.Effects.Mut().HasClipPathInset = true;
  rule.Effects.Mut().ClipPathInsetLeft = 5;
  const TBuilt r = Build(rule, true, 0, 400);
  EXPECT_TRUE(r.Item.HasLocalClipRect);
  EXPECT_FLOAT_EQ(r.Item.LocalClipRect.Left, r.Item.Rect.Left + 5);
}

TEST(HtmlViewerItemBuilders, ButtonsShrinkToTheirText) {
  THtmlLayoutBlock b = Block(mlbButton);
  b.Rare.Mut().MetaText = u"  OK  ";
  b.FontSize = 10;
  const float textWidth = MeasureViewerTextWidth(u"OK", 10, 0, u"", 0);
  TBuilt r = Build(b, true, 0, 400);
  EXPECT_EQ(r.Item.Text, u"OK");
  EXPECT_FLOAT_EQ(r.Item.Rect.Width(), std::max(72.0f, textWidth + 24));
  EXPECT_FLOAT_EQ(r.Item.Rect.Left, (400 - r.Item.Rect.Width()) / 2);  // auto alignment centres
  EXPECT_FLOAT_EQ(r.Item.Rect.Height(), 32);
  EXPECT_FLOAT_EQ(r.Item.CornerRadius, 0);  // square without a border-radius
  b.PaddingLeft = b.PaddingRight = 40;
  r = Build(b, true, 0, 400);
  EXPECT_FLOAT_EQ(r.Item.Rect.Width(), std::max(72.0f, textWidth + 88));
  b.PaddingLeft = b.PaddingRight = 0;
  b.TextAlign = mtaRight;
  r = Build(b, true, 0, 400);
  EXPECT_FLOAT_EQ(r.Item.Rect.Right, 400);
  // A band too narrow for shrinking keeps its width.
  b.PaddingLeft = b.PaddingRight = 0;
  b.Rare.Mut().MetaText = u"OK OK OK";
  r = Build(b, true, 0, MeasureViewerTextWidth(u"OK OK OK", 10, 0, u"", 0) + 24 + 10);
  EXPECT_FLOAT_EQ(r.Item.Rect.Left, 0);
  b.Table.Mut().TableIsPresentation = true;
  b.Rare.Mut().MetaText = u"OK";
  r = Build(b, true, 0, 400);
  EXPECT_FLOAT_EQ(r.Item.Rect.Height(), 20);
  EXPECT_FLOAT_EQ(r.Bottom, r.Item.Rect.Bottom);
}

TEST(HtmlViewerItemBuilders, ImageBoxHeights) {
  THtmlLayoutBlock tiny = Block(mlbImage);
  tiny.Rare.Mut().MetaWidth = 16;
  tiny.Rare.Mut().MetaHeight = 16;
  tiny.Rare.Mut().MetaUrl = u"tiny.png";
  TBuilt r = Build(tiny, true, 10, 400);
  EXPECT_GE(r.Item.Rect.Width(), 1);
  EXPECT_FLOAT_EQ(r.Item.Rect.Height(), 16);
  EXPECT_FLOAT_EQ(r.Bottom, r.Item.Rect.Bottom + 2);
  EXPECT_FLOAT_EQ(Build(tiny, false, 10, 400).Bottom, 26);

  THtmlLayoutBlock unknown = Block(mlbImage);
  unknown.Rare.Mut().MetaUrl = u"unknown.png";
  THtmlLayoutBlock hero = unknown;
  hero.SectionKind = mlsHero;
  THtmlLayoutBlock tall = unknown;
  tall.Rare.Mut().MetaHeight = 600;
  THtmlLayoutBlock huge = unknown;
  huge.Rare.Mut().MetaWidth = 100;
  huge.Rare.Mut().MetaHeight = 1e9f;
  const struct { const char* Name; const THtmlLayoutBlock& Block; bool TopLevel; float MinHeight, MaxHeight; } cases[] = {
      {"unknown, top level", unknown, true, 80, 80},  {"unknown, nested", unknown, false, 72, 72},
      {"hero", hero, true, 220, 220},                  {"tall", tall, true, 600, 600},
      {"huge meta height", huge, true, 160, 32768},
  };
  for (const auto& c : cases) {
    r = Build(c.Block, c.TopLevel, 0, 400);
    EXPECT_GE(r.Item.Rect.Height(), c.MinHeight) << c.Name;
    EXPECT_LE(r.Item.Rect.Height(), c.MaxHeight) << c.Name;
  }
  // A CSS height beyond the box limit is honoured, within the length bound of outside data.
  THtmlLayoutBlock tallCss = unknown;
  tallCss.HeightPx = 1e9f;
  r = Build(tallCss, true, 0, 400);
  EXPECT_GT(r.Item.Rect.Height(), 32768);
  EXPECT_LE(r.Item.Rect.Height(), 1e6f);
  EXPECT_EQ(r.Item.Image().ImageKey, u"unknown.png");
  EXPECT_EQ(r.Item.Kind, mpiImage);
  // A known aspect ratio narrower than the band: the box is the image, centred for mtaCenter.
  THtmlLayoutBlock sized = unknown;
  sized.Rare.Mut().MetaWidth = 200;
  sized.Rare.Mut().MetaHeight = 100;
  sized.TextAlign = mtaCenter;
  r = Build(sized, true, 0, 400);
  EXPECT_FLOAT_EQ(r.Item.Rect.Width(), 200);
  EXPECT_FLOAT_EQ(r.Item.Rect.Height(), 100);
  EXPECT_FLOAT_EQ(r.Item.Rect.Left, 100);
  // Floats stay at their side of the free band they are given, whatever the alignment.
  sized.FloatKind = mfRight;
  r = Build(sized, true, 0, 400);
  EXPECT_FLOAT_EQ(r.Item.Rect.Right, 400);
  sized.FloatKind = mfLeft;
  r = Build(sized, true, 0, 400);
  EXPECT_FLOAT_EQ(r.Item.Rect.Left, 0);
}

TEST(HtmlViewerItemBuilders, ContainersGetSurfaceHeightsAndGaps) {
  THtmlLayoutBlock bare = Block(mlbContainer);
  TBuilt r = Build(bare, true, 50, 400);
  EXPECT_EQ(r.Item.Kind, mpiContainer);
  EXPECT_FLOAT_EQ(r.Item.Rect.Height(), 0);
  EXPECT_FLOAT_EQ(r.Bottom, 50);

  THtmlLayoutBlock shadow = Block(mlbContainer);
  shadow.HasShadow = true;
  shadow.PaddingTop = shadow.PaddingBottom = 5;
  r = Build(shadow, true, 0, 400);
  // A shadow is paint: the box is its paddings high and the flow goes on at its bottom.
  EXPECT_FLOAT_EQ(r.Item.Rect.Height(), 10);
  EXPECT_FLOAT_EQ(r.Bottom, 10);
  EXPECT_TRUE(r.Item.HasShadow);
  EXPECT_FLOAT_EQ(Build(shadow, false, 0, 400).Bottom, 10);

  THtmlLayoutBlock placeholder = Block(mlbContainer);
  placeholder.BackgroundImageUrl = u"bg.png";
  EXPECT_FLOAT_EQ(Build(placeholder, true, 0, 400).Item.Rect.Height(), 120);
  EXPECT_FLOAT_EQ(Build(placeholder, false, 0, 400).Item.Rect.Height(), 88);

  THtmlLayoutBlock hugeHeight = Block(mlbContainer);
  hugeHeight.HeightPx = 1e9f;
  hugeHeight.BackgroundColor = 0xFFFFEEEE;
  r = Build(hugeHeight, true, 0, 400);
  EXPECT_LE(r.Item.Rect.Height(), 1e6f);
  // A document background colour is no surface: content without meaning then takes no room.
  THtmlSceneCacheEntry nestedEntry;
  nestedEntry.Height = 30;
  TNestedSceneScope nestedScenes(nestedEntry);
  TFakeViewerHost host;
  host.PageBackground = 0xFFFFEEEE;
  THtmlLayoutBlock sameAsPage = Block(mlbContainer);
  sameAsPage.BackgroundColor = 0xFFFFEEEE;
  sameAsPage.NestedHtml = u"<div> </div><div><span></span></div>";
  EXPECT_FLOAT_EQ(Build(sameAsPage, true, 0, 400, &host).Item.Rect.Height(), 0);
  EXPECT_GT(Build(sameAsPage, true, 0, 400).Item.Rect.Height(), 0);
  // Lines of no-break spaces are no content either, but each line keeps its height.
  sameAsPage.NestedHtml = u"<div>&nbsp;</div><div>&nbsp;</div>";
  EXPECT_FLOAT_EQ(Build(sameAsPage, true, 0, 400, &host).Item.Rect.Height(), 30);
}

TEST(HtmlViewerItemBuilders, TableGroupsRunOverOneKey) {
  std::vector<THtmlLayoutBlock> blocks;
  for (const char16_t* key : {u"a", u"a", u"a", u"b", u"", u""}) {
    THtmlLayoutBlock row = Block(mlbTableRow);
    row.TableKey = key;
    row.Effects.Mut().Opacity = 3;
    blocks.push_back(row);
  }
  THtmlPaintItem item;
  float bottom = 0;
  int32_t last = -1;
  ASSERT_TRUE(TryBuildTableGroupPaintItem(blocks, 0, nullptr, nullptr, nullptr, item, bottom, last, 10, 0, 300, 0, 300));
  EXPECT_EQ(item.Kind, mpiTableGroup);
  EXPECT_EQ(last, 2);
  EXPECT_FLOAT_EQ(item.Opacity, 1);
  EXPECT_FLOAT_EQ(bottom, item.Rect.Bottom);
  ASSERT_TRUE(TryBuildTableGroupPaintItem(blocks, 3, nullptr, nullptr, nullptr, item, bottom, last, 10, 0, 300, 0, 300));
  EXPECT_EQ(item.Kind, mpiTableRow);
  EXPECT_EQ(last, 3);
  ASSERT_TRUE(TryBuildTableGroupPaintItem(blocks, 4, nullptr, nullptr, nullptr, item, bottom, last, 10, 0, 300, 0, 300));
  EXPECT_EQ(last, 4);  // an empty key is a group of one
  EXPECT_FALSE(TryBuildTableGroupPaintItem(blocks, 6, nullptr, nullptr, nullptr, item, bottom, last, 0, 0, 300, 0, 300));
  blocks[0].Kind = mlbParagraph;
  EXPECT_FALSE(TryBuildTableGroupPaintItem(blocks, 0, nullptr, nullptr, nullptr, item, bottom, last, 0, 0, 300, 0, 300));
}

TEST(HtmlViewerItemBuilders, TextBlocksCarryTokensAndHeights) {
  THtmlLayoutBlock p = Block(mlbParagraph);
  THtmlLayoutRun run;
  run.Text = u"Hello world";
  p.Runs.push_back(run);
  p.PaddingTop = 4;
  p.PaddingBottom = 6;
  p.BorderWidth = 0;
  p.BorderColor = 0xFF0000FF;
  // Extreme transforms only travel along.
  p.Effects.Mut().HasTransform = true;
  p.Effects.Mut().TransformScaleX = 1e6f;
  p.Effects.Mut().TransformRotationDeg = 1e9f;
  const THtmlPaintItem item = BuildTextBlockPaintItem(p, THtmlTextFlowExclusions{}, 20, 100, 300);
  EXPECT_EQ(item.Kind, mpiText);
  ASSERT_FALSE(item.TextTokens.empty());
  EXPECT_GT(item.Rect.Height(), 10);
  EXPECT_FLOAT_EQ(item.Rect.Left, 20);
  EXPECT_FLOAT_EQ(item.Rect.Right, 320);
  EXPECT_GE(item.TextTokens[0].Rect.Top, 104);
  EXPECT_EQ(item.StrokeColor, 0u);  // no border width, no border copied
  EXPECT_FLOAT_EQ(item.Effects().TransformScaleX, 1e6f);
  // A set height is the content box's; the paddings (4 and 6) lie around it unless the box
  // sizes its border box.
  THtmlLayoutBlock fixed = p;
  fixed.HeightPx = 200;
  EXPECT_FLOAT_EQ(BuildTextBlockPaintItem(fixed, THtmlTextFlowExclusions{}, 0, 0, 300).Rect.Bottom, 210);
  fixed.BoxSizingKind = mbxBorderBox;
  EXPECT_FLOAT_EQ(BuildTextBlockPaintItem(fixed, THtmlTextFlowExclusions{}, 0, 0, 300).Rect.Bottom, 200);
  // A greatest height caps the content box, the paddings around it: lines past it overflow the
  // box, or are dropped when the box clips.
  THtmlLayoutBlock cut = p;
  cut.Runs[0].Text = std::u16string(2000, u'a') + u" " + std::u16string(2000, u'b');
  cut.HasMaxHeightPx = true;
  cut.Rare.Mut().MaxHeightPx = 40;
  const auto lastBottom = [](const THtmlPaintItem& AItem) {
    float bottom = 0;
    for (const THtmlTextLayoutToken& t : AItem.TextTokens) bottom = std::max(bottom, t.Rect.Bottom);
    return bottom;
  };
  const THtmlPaintItem overflowing = BuildTextBlockPaintItem(cut, THtmlTextFlowExclusions{}, 0, 0, 100);
  EXPECT_FLOAT_EQ(overflowing.Rect.Height(), 50);
  EXPECT_GT(lastBottom(overflowing), 50);
  cut.Effects.Mut().OverflowHidden = true;
  const THtmlPaintItem clipped = BuildTextBlockPaintItem(cut, THtmlTextFlowExclusions{}, 0, 0, 100);
  EXPECT_FLOAT_EQ(clipped.Rect.Height(), 50);
  ASSERT_FALSE(clipped.TextTokens.empty());
  EXPECT_LE(lastBottom(clipped), 44 + 0.5f);
}

}  // namespace uHtmlViewerItemBuilders_test

namespace uHtmlViewerItemBuilders_test {

// With the scene's table solver installed a table group gets its cells: one rectangle per cell,
// inside the table's box, and the rows' rectangles stacked inside it.
TEST(HtmlViewerItemBuilders, InstalledSolverGivesTableGroupsTheirCells) {
  InstallViewerSceneBuildServices();
  std::vector<THtmlLayoutBlock> blocks;
  for (int r = 0; r < 2; ++r) {
    THtmlLayoutBlock row = Block(mlbTableRow);
    row.TableKey = u"t";
    row.Table.Mut().TableRowIndex = r;
    row.Table.Mut().TableColumnCount = 2;
    for (int c = 0; c < 2; ++c) {
      THtmlLayoutCell cell;
      cell.ColumnIndex = c;
      cell.Text = u"cell";
      THtmlLayoutRun run;
      run.Text = u"cell";
      cell.Runs.push_back(run);
      row.CellItems.push_back(cell);
      row.Cells.push_back(u"cell");
    }
    blocks.push_back(row);
  }
  THtmlPaintItem item;
  float bottom = 0;
  int32_t last = 0;
  ASSERT_TRUE(TryBuildTableGroupPaintItem(blocks, 0, nullptr, nullptr, nullptr, item, bottom, last, 10, 0, 400, 0, 400));
  EXPECT_EQ(item.Kind, mpiTableGroup);
  EXPECT_EQ(last, 1);
  ASSERT_EQ(item.Table().CellRects.size(), 4u);
  ASSERT_EQ(item.Table().TableRowRects.size(), 2u);
  EXPECT_GE(item.Rect.Top, 10);
  for (const TRectF& r : item.Table().CellRects) {
    EXPECT_GT(r.Width(), 0);
    EXPECT_GE(r.Left, item.Rect.Left - 0.5f);
    EXPECT_LE(r.Right, item.Rect.Right + 0.5f);
  }
  EXPECT_FLOAT_EQ(bottom, item.Rect.Bottom);
}

}  // namespace uHtmlViewerItemBuilders_test
