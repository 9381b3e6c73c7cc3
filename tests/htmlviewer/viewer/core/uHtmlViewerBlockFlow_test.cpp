// The scene builder's flow bookkeeping: margin collapsing, clearance, float placement, size
// estimates and the item list with its extra form-control items.
#include <gtest/gtest.h>

#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace uHtmlViewerBlockFlow_test {

// The default text is not blank, so the block does not count as empty. Margins, padding and float
// keep their defaults, and each test sets only what it is about.
THtmlLayoutBlock Paragraph(const char16_t* AText = u"text") {
  THtmlLayoutBlock b;
  b.Kind = mlbParagraph;
  THtmlLayoutRun run;
  run.Text = AText;
  b.Runs.push_back(run);
  return b;
}

using namespace zef::test::html;

// Nested scenes that all open with a 20 px collapsible margin.
THtmlSceneCacheEntry MarginScene() {
  THtmlSceneCacheEntry entry;
  entry.Height = 40;
  entry.HasLeadingCollapsibleMargin = true;
  entry.LeadingCollapsibleMargin = 20;
  return entry;
}

TEST(HtmlViewerBlockFlow, CollapsesMarginsAndTellsCollapsibleBlocks) {
  // Two positive margins give the larger, two negative ones the more negative, and mixed signs
  // give the sum: 10 and -4 make 6.
  const struct { float A, B, Expected; } margins[] = {{10, 20, 20}, {-10, -20, -20}, {10, -4, 6}, {0, -5, -5}, {0, 0, 0}};
  for (const auto& m : margins) EXPECT_FLOAT_EQ(CollapseMargins(m.A, m.B), m.Expected) << m.A << "," << m.B;
  // Sets of adjoining margins: folding these pair by pair gives another answer.
  const struct { std::initializer_list<float> Set; float Expected; } sets[] = {
      {{20, -10, 15}, 10}, {{-10, 20, 15}, 10}, {{15, -10, 20}, 10}, {{-5, 20, -12, 8}, 8},
      {{-4, -9, -2}, -9}, {{3, 7}, 7}, {{}, 0}};
  // For a set the result is the largest positive plus the most negative margin: {20, -10, 15}
  // gives 20 - 10 = 10. Taken pair by pair, 20 and -10 give 10, which then loses to 15.
  for (const auto& m : sets) EXPECT_FLOAT_EQ(CollapseMargins(m.Set), m.Expected) << m.Set.size();

  THtmlLayoutBlock padded = Paragraph();
  padded.PaddingBottom = 1;
  THtmlLayoutBlock coloured;
  coloured.Kind = mlbContainer;
  coloured.BackgroundColor = 0xFFEEEEEE;
  THtmlLayoutBlock floated = Paragraph();
  floated.FloatKind = mfLeft;
  THtmlLayoutBlock plainContainer;
  plainContainer.Kind = mlbContainer;
  THtmlLayoutBlock image;
  image.Kind = mlbImage;
  // Block is a reference, and one row binds it to a temporary Paragraph(). Brace-initialising the
  // array keeps that temporary alive as long as `cases`; the other rows refer to the locals above.
  const struct { const char* Name; const THtmlLayoutBlock& Block; bool Expected; } cases[] = {
      {"paragraph", Paragraph(), true},         {"bottom padding", padded, false},
      {"coloured container", coloured, false},  {"floated", floated, false},
      {"plain container", plainContainer, true}, {"image", image, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMarginCollapsibleBlock(c.Block), c.Expected) << c.Name;

  // Blank text makes a paragraph empty only while its whitespace may collapse. The next two
  // variants show what keeps a block from being empty without visible text: a preserved space and
  // a structural break.
  THtmlLayoutBlock empty = Paragraph(u"  ");
  EXPECT_TRUE(IsEmptyCollapsibleBlock(empty));
  THtmlLayoutBlock preserved = Paragraph(u" ");
  preserved.Runs[0].PreserveWhitespace = true;
  preserved.Runs[0].SourceTextLength = 1;
  EXPECT_FALSE(IsEmptyCollapsibleBlock(preserved));
  EXPECT_FALSE(IsEmptyCollapsibleBlock(Paragraph()));
  THtmlLayoutBlock breakRun = Paragraph(u"");
  breakRun.Runs[0].IsStructuralBreak = true;
  EXPECT_FALSE(IsEmptyCollapsibleBlock(breakRun));
}

TEST(HtmlViewerBlockFlow, HoistsTheFirstNestedMarginThroughAPlainContainer) {
  TNestedSceneScope scenes(MarginScene());
  TFakeViewerHost host;
  THtmlLayoutBlock container;
  container.Kind = mlbContainer;
  container.NestedHtml = u"<p style='margin-top:20px'>x</p>";
  container.MarginTop = 10;
  // Works on a copy, because hoisting changes the block; each variant has to start from a margin
  // of 10 again.
  THtmlLayoutBlock hoisted = container;
  HoistContainerLeadingMargin(hoisted, &host, 600);
  EXPECT_FLOAT_EQ(hoisted.MarginTop, 20);
  // The container's 10 and the nested 20 collapse to 20 outside. The nested content is shifted by
  // -20 in return, so its own margin is not counted a second time.
  EXPECT_FLOAT_EQ(hoisted.Rare->NestedLeadingMarginAdjustment, -20);
  THtmlLayoutBlock bordered = container;
  // With no edges named, the border also lies on top, between the container's margin and the
  // nested one. The margins no longer touch, so both the 10 and the adjustment of 0 stay.
  bordered.BorderWidth = 1;
  HoistContainerLeadingMargin(bordered, &host, 600);
  EXPECT_FLOAT_EQ(bordered.MarginTop, 10);
  EXPECT_FLOAT_EQ(bordered.Rare->NestedLeadingMarginAdjustment, 0);
  // Bottom-only borders leave the top open.
  THtmlLayoutBlock bottomBorder = container;
  bottomBorder.BorderWidth = 1;
  bottomBorder.BorderEdges = THtmlBorderEdges{hbeBottom};
  HoistContainerLeadingMargin(bottomBorder, &host, 600);
  EXPECT_FLOAT_EQ(bottomBorder.MarginTop, 20);
}

// Hoisting 10,000 containers in a row: each collapses once with its own nested margin, nothing
// accumulates from one to the next.
TEST(HtmlViewerBlockFlow, HoistingManyContainersStaysLocal) {
  TNestedSceneScope scenes(MarginScene());
  TFakeViewerHost host;
  std::vector<THtmlLayoutBlock> blocks(10000);
  for (THtmlLayoutBlock& b : blocks) {
    b.Kind = mlbContainer;
    // This markup names no margin. The 20 expected below comes from the entry MarginScene
    // supplies, collapsed with the 5 of the block itself.
    b.NestedHtml = u"<div><div><p>x</p></div></div>";
    b.MarginTop = 5;
    HoistContainerLeadingMargin(b, &host, 300);
  }
  // First and last have to agree: a sum carried along the loop would show up in the last block.
  EXPECT_FLOAT_EQ(blocks.front().MarginTop, 20);
  EXPECT_FLOAT_EQ(blocks.back().MarginTop, 20);
  EXPECT_FLOAT_EQ(blocks.back().Rare->NestedLeadingMarginAdjustment, -20);
}

TEST(HtmlViewerBlockFlow, LeadingAndTrailingMarginsSkipFloatsAndStopAtRows) {
  THtmlLayoutBlock floated = Paragraph();
  floated.FloatKind = mfLeft;
  // A large margin on the float, so that picking it by mistake would give 50 and not 12.
  floated.MarginTop = 50;
  THtmlLayoutBlock first = Paragraph();
  first.MarginTop = 12;
  first.MarginBottom = 3;
  THtmlLayoutBlock row;
  row.Kind = mlbTableRow;
  THtmlSceneCacheEntry entry;
  FindLeadingCollapsibleMargin({floated, first, row}, entry);
  EXPECT_TRUE(entry.HasLeadingCollapsibleMargin);
  EXPECT_FLOAT_EQ(entry.LeadingCollapsibleMargin, 12);
  // Searching from the end meets the table row first. The search stops there and reports no
  // margin, although a paragraph with one stands before it.
  FindTrailingCollapsibleMargin({floated, first, row}, entry);
  EXPECT_FALSE(entry.HasTrailingCollapsibleMargin);
  // In this order the float is last and is skipped, so the paragraph's bottom margin of 3 is found
  // before the row is reached.
  FindTrailingCollapsibleMargin({row, first, floated}, entry);
  EXPECT_FLOAT_EQ(entry.TrailingCollapsibleMargin, 3);
}

TEST(HtmlViewerBlockFlow, ClearsAndPlacesBesideFloats) {
  THtmlBlockFlowContext flow;
  ResetBlockFlowContext(flow);
  // A band top of -1 means that no float is active; clearing the last float below brings this
  // value back.
  EXPECT_FLOAT_EQ(flow.FloatBandTop, -1);
  RegisterFloatRect(mfLeft, TRectF{0, 0, 200, 100}, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                    flow.RightFloatRects);
  EXPECT_FLOAT_EQ(flow.FloatBandTop, 0);
  EXPECT_FLOAT_EQ(flow.FloatBandBottom, 100);
  THtmlTextFlowExclusions exclusions;
  BuildTextFlowExclusions(flow.LeftFloatRects, flow.RightFloatRects, exclusions, flow.FloatBandTop);
  ASSERT_EQ(exclusions.LeftRects.size(), 1u);

  float y = 0, x = 0, w = 0;
  // Beside the 200 px float only 200 of 400 px are free, too few for a box of 300. It moves under
  // the float and starts at 102, which is 2 px past the float's bottom edge at 100.
  FindFloatPlacement(exclusions, y, x, w, 0, 400, 50, 300);
  EXPECT_FLOAT_EQ(y, 102);
  EXPECT_FLOAT_EQ(x, 0);
  FindFloatPlacement(exclusions, y, x, w, 0, 400, 50, 150);  // fits beside
  EXPECT_FLOAT_EQ(y, 0);
  EXPECT_FLOAT_EQ(x, 200);
  EXPECT_FLOAT_EQ(w, 200);
  // Without floats the box stays at the requested top of 33 and gets the full width.
  FindFloatPlacement(THtmlTextFlowExclusions{}, y, x, w, 33, 400, 50, 300);
  EXPECT_FLOAT_EQ(y, 33);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(w, 400);

  flow.TopPos = 40;
  // Only a left float exists, so clearing the right side leaves the top at 40.
  ApplyBlockClear(mcRight, flow.TopPos, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                  flow.RightFloatRects);
  EXPECT_FLOAT_EQ(flow.TopPos, 40);
  // Clearance goes to the float's bottom edge itself, 100, without the 2 px seen in placement. It
  // also drops the float and resets the band.
  ApplyBlockClear(mcLeft, flow.TopPos, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                  flow.RightFloatRects);
  EXPECT_FLOAT_EQ(flow.TopPos, 100);
  EXPECT_TRUE(flow.LeftFloatRects.empty());
  EXPECT_FLOAT_EQ(flow.FloatBandTop, -1);
  // The same exclusions object is filled again, so the rectangle from the first call has to be
  // gone afterwards.
  BuildTextFlowExclusions(flow.LeftFloatRects, flow.RightFloatRects, exclusions, flow.FloatBandTop);
  EXPECT_TRUE(exclusions.LeftRects.empty());
}

TEST(HtmlViewerBlockFlow, ManyFloatsStayBoundedAndPlacementEnds) {
  THtmlBlockFlowContext flow;
  ResetBlockFlowContext(flow);
  // 10,000 narrow left floats, each below the last, and a zero-width one among them.
  for (int i = 0; i < 10000; ++i) {
    // Tops are 5 px apart and each float is 30 px high, so at most six neighbours overlap at one
    // height.
    const float top = static_cast<float>(i) * 5;
    const float width = i == 5000 ? 0 : static_cast<float>(10 + i % 50);
    RegisterFloatRect(i % 2 ? mfLeft : mfRight, TRectF{0, top, width, top + 30}, flow.FloatBandTop,
                      flow.FloatBandBottom, flow.LeftFloatRects, flow.RightFloatRects);
  }
  // Nothing but registration ran in the loop, so the low count shows that registering a float also
  // discards the ones it has passed.
  EXPECT_LT(flow.LeftFloatRects.size() + flow.RightFloatRects.size(), 20u);
  // A box wider than the area never fits: placement steps from boundary to boundary past every
  // float and then takes the full width below them.
  THtmlTextFlowExclusions many;
  // Each strip is 1 px high and leaves 10 of 400 px free. The search has to pass 2000 boundaries,
  // and it has to end although a box of 500 would not fit even without floats.
  for (int i = 0; i < 2000; ++i)
    many.LeftRects.push_back(TRectF{0, static_cast<float>(i), 390, static_cast<float>(i) + 1});
  float y = 0, x = 0, w = 0;
  FindFloatPlacement(many, y, x, w, 0, 400, 20, 500);
  EXPECT_GE(y, 2000);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(w, 400);
}

// Half of 400 is 200. A content box adds its padding of 5 + 5 and needs 210, while a border box
// already includes it and stays at 200.
TEST(HtmlViewerBlockFlow, MinimumWidthsAndEstimates) {
  THtmlLayoutBlock image;
  image.Kind = mlbImage;
  image.Table.Mut().TableIsPresentation = true;
  THtmlLayoutBlock rule;
  rule.Kind = mlbRule;
  THtmlLayoutBlock percent = Paragraph();
  percent.WidthPercent = 50;
  percent.PaddingLeft = 5;
  percent.PaddingRight = 5;
  THtmlLayoutBlock borderBox = percent;
  borderBox.BoxSizingKind = mbxBorderBox;
  const struct { const char* Name; const THtmlLayoutBlock& Block; float Expected; } cases[] = {
      {"presentation image", image, 24}, {"rule", rule, 40}, {"percent content box", percent, 210},
      {"percent border box", borderBox, 200},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(MinimumBlockBoxWidth(c.Block, 400), c.Expected) << c.Name;

  THtmlLayoutBlock capped = Paragraph();
  // The limit comes in two parts, a flag on the block and the value in Rare, and both are set
  // here. The height of 50 is then cut to 10.
  capped.HasMaxHeightPx = true;
  capped.Rare.Mut().MaxHeightPx = 10;
  EXPECT_FLOAT_EQ(ApplyBlockMaxHeight(capped, 50), 10);
  EXPECT_FLOAT_EQ(EstimateFloatBlockHeight(rule, nullptr, nullptr, nullptr, 0, 400), 12);
  THtmlLayoutBlock text = Paragraph();
  text.LineHeight = 20;
  // A single line of 20 px is estimated at 28, so the estimate is more than the bare line height.
  EXPECT_FLOAT_EQ(EstimateFloatBlockHeight(text, nullptr, nullptr, nullptr, 0, 400), 28);
  THtmlLayoutBlock row;
  row.Kind = mlbTableRow;
  row.TableKey = u"t1";
  THtmlTableGroupMetricsIndex metrics;
  // The metrics are found through the row's TableKey, so the key here has to equal the one set on
  // the block.
  metrics[u"t1"].PreferredHeight = 140;
  metrics[u"t1"].SoftPreferredWidth = 260;
  EXPECT_FLOAT_EQ(EstimateFloatBlockHeight(row, nullptr, &metrics, nullptr, 0, 400), 140);
  EXPECT_FLOAT_EQ(EstimateFloatBlockWidth(row, &metrics, nullptr, 0, 400), 260);
  // The preferred 260 px are cut to the available width of 200.
  EXPECT_FLOAT_EQ(EstimateFloatBlockWidth(row, &metrics, nullptr, 0, 200), 200);
}

TEST(HtmlViewerBlockFlow, ItemListSplitsEscapingContainersAndAddsFormControls) {
  std::vector<THtmlPaintItem> items;
  THtmlSceneItemList list;
  list.Items = &items;
  THtmlPaintItem container;
  container.Kind = mpiContainer;
  container.FillColor = 0xFF112233;
  container.EditNested().NestedHtml = u"<p>x</p>";
  container.HasEscapingPositiveZIndex = true;
  container.EscapingPositiveZIndex = 5;
  // One container becomes two items. The first keeps the fill and loses the nested content and the
  // z-index; the second has no fill and carries the z-index of 5. The background thus holds its
  // place in the paint order while the content can rise.
  AppendSceneItem(list, container);
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(items[0].PaintOrder, 0);
  EXPECT_EQ(items[1].PaintOrder, 1);
  EXPECT_TRUE(items[0].Nested().NestedHtml.empty());
  EXPECT_FALSE(items[0].HasEscapingPositiveZIndex);
  EXPECT_EQ(items[1].FillColor, 0u);
  EXPECT_EQ(items[1].EscapingPositiveZIndex, 5);

  // A text item's form-control token becomes an item of its own, shrunk by its margins.
  THtmlPaintItem text;
  text.Kind = mpiText;
  THtmlTextLayoutToken control;
  control.Kind = mlrFormControl;
  control.FormControlKind = hfckText;
  control.SourceNodeId = 42;
  control.Rect = TRectF{10, 10, 110, 40};
  control.EditItem().FormControlMarginLeft = 2;
  control.EditItem().FormControlMarginTop = -5;  // negative margins count as 0
  THtmlTextLayoutToken hidden = control;
  hidden.FormControlKind = hfckHidden;
  THtmlTextLayoutToken anonymous = control;
  anonymous.SourceNodeId = 0;
  // Only the first token yields an item: a hidden control and one without a source node id are
  // left out. The count goes from 2 to 4, one for the text and one for the control.
  text.TextTokens = {control, hidden, anonymous};
  AppendSceneItem(list, text);
  ASSERT_EQ(list.Count, 4);
  EXPECT_EQ(items[3].SourceNodeId, 42u);
  // The margin of 2 moves the left edge from 10 to 12, while the top stays at 10 because -5 counts
  // as 0.
  EXPECT_FLOAT_EQ(items[3].Rect.Left, 12);
  EXPECT_FLOAT_EQ(items[3].Rect.Top, 10);

  // A table row whose cell holds an input control.
  THtmlPaintItem table;
  table.Kind = mpiTableGroup;
  THtmlLayoutCell cell;
  THtmlLayoutRun run;
  run.Kind = mlrFormControl;
  run.FormControlKind = hfckText;
  run.SourceNodeId = 77;
  run.Replaced.Mut().FormControlWidth = 120;
  run.Replaced.Mut().FormControlHeight = 24;
  cell.Runs.push_back(run);
  // The tag is in capitals on purpose of the check: markup is matched without regard to case, as
  // the mixed-case TextArea further down also shows.
  cell.ContentHtml = u"<INPUT type=text>";
  table.EditTable().CellItems.push_back(cell);
  // Rectangles and cells are parallel lists, so each cell added needs its rectangle at the same
  // index.
  table.EditTable().CellRects.push_back(TRectF{0, 100, 300, 160});
  const int32_t before = list.Count;
  AppendSceneItem(list, table);
  EXPECT_EQ(list.Count, before + 2);
  EXPECT_EQ(items[static_cast<size_t>(before) + 1].SourceNodeId, 77u);
  // Moved in, the row still yields its control; a row without one moves in whole.
  const size_t moved = static_cast<size_t>(list.Count);
  THtmlPaintItem again = table;
  // The row itself is moved into the list, yet its cells still have to be read for the control
  // item that follows it.
  AppendSceneItem(list, std::move(again));
  ASSERT_EQ(static_cast<size_t>(list.Count), moved + 2);
  EXPECT_EQ(items[moved + 1].SourceNodeId, 77u);
  THtmlPaintItem plain = table;
  // Both the control run and the form markup have to go; the row then adds a single item and
  // arrives with its cell intact.
  plain.EditTable().CellItems[0].Runs.clear();
  plain.EditTable().CellItems[0].ContentHtml = u"<b>x</b>";
  AppendSceneItem(list, std::move(plain));
  ASSERT_EQ(static_cast<size_t>(list.Count), moved + 3);
  EXPECT_EQ(items[moved + 2].Kind, mpiTableGroup);
  EXPECT_EQ(items[moved + 2].Table().CellItems.size(), 1u);

  EXPECT_TRUE(HtmlHasFormControlMarkup(u"<div><TextArea></textarea></div>"));
  // The word alone is not enough; it has to stand as a tag.
  EXPECT_FALSE(HtmlHasFormControlMarkup(u"<div>input</div>"));
  THtmlLayoutBlock block = Paragraph();
  AppendAbsoluteSceneItem(list, text, block);
  AppendAbsoluteSceneItem(list, text, block);
  // Absolute items have a list, a count and a paint order of their own, starting from 0 whatever
  // `list` already holds. The text's control token adds no further item here.
  EXPECT_EQ(list.AbsoluteCount, 2);
  EXPECT_EQ(list.AbsoluteItems[1].PaintOrder, 1);
}

}  // namespace uHtmlViewerBlockFlow_test

namespace uHtmlViewerBlockFlow_test {

// The scene build calls the viewer's routines once they are installed: a default rule between
// two paragraphs sits its 8 px margin below the first (its stroke in the middle of its 2 px box),
// and the second follows its box and the 8 px below it.
TEST(HtmlViewerBlockFlow, TheSceneBuildRunsThroughTheInstalledServices) {
  InstallViewerSceneBuildServices();
  InstallViewerSceneBuildServices();  // once is enough; a second call changes nothing
  // The middle block is default-made and turned into the rule below. The paragraphs have no
  // margins set, so the distances come from the rule alone.
  std::vector<THtmlLayoutBlock> blocks{Paragraph(u"first"), THtmlLayoutBlock{}, Paragraph(u"second")};
  blocks[1].Kind = mlbRule;
  blocks[1].BorderWidth = 1;
  blocks[1].BorderColor = 0xFF808080;
  blocks[1].MarginTop = blocks[1].MarginBottom = 8;
  const THtmlLayoutKernel kernel;
  std::vector<THtmlPaintItem> items;
  BuildSceneItemsFromBlocks(blocks, kSceneModeDocument, nullptr, kernel, items, 400);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].Kind, mpiRule);
  // The 1 px stroke is centred in the 2 px box, which puts it (2 - 1) / 2 = 0.5 px below the box's
  // top: 8 + 0.5 = 8.5.
  EXPECT_FLOAT_EQ(items[1].Rect.Top, items[0].Rect.Bottom + 8.5f);
  // The margin above, the box and the margin below add up to 8 + 2 + 8 = 18.
  EXPECT_FLOAT_EQ(items[2].Rect.Top, items[0].Rect.Bottom + 18);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].PaintOrder, static_cast<int32_t>(i));
}

}  // namespace uHtmlViewerBlockFlow_test
