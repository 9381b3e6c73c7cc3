/*
 * Checks the scene's plain data types by value: copies of a paint item, the defaults of root nodes
 * and references, and the vertical placement of content in a box. The tests share no state, so
 * each runs alone and in any order.
 */
#include <gtest/gtest.h>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

TEST(HtmlSceneModel, PaintItemCopiesAreIndependent) {
  THtmlPaintItem a;
  a.Text = u"eins";
  a.EditTable().CellRects = {{0, 0, 10, 10}};
  a.TextTokens.resize(1);
  a.TextTokens[0].Text = u"t";
  a.EditTable().TableRows.resize(1);
  a.EditTable().TableRows[0].BackgroundImageKey = u"k";
  THtmlPaintItem b = a;
  // Every write goes through the copy, nested table rows included; a table still shared after
  // EditTable() would show up as a changed value in the source item.
  b.Text += u"!";
  b.EditTable().CellRects[0].Left = 5;
  b.TextTokens[0].Text = u"u";
  b.EditTable().TableRows[0].BackgroundImageKey = u"m";
  EXPECT_EQ(a.Text, u"eins");
  EXPECT_EQ(a.Table().CellRects[0].Left, 0);
  EXPECT_EQ(a.TextTokens[0].Text, u"t");
  EXPECT_EQ(a.Table().TableRows[0].BackgroundImageKey, u"k");
}

TEST(HtmlSceneModel, RootsAndReferencesDefaultToNone) {
  const THtmlTransformPropertyNode t = RootTransformPropertyNode();
  EXPECT_TRUE(t.IsRoot && t.IsIdentity && t.OriginXIsPercent && t.OriginYIsPercent);
  EXPECT_EQ(t.OriginX, 50);
  EXPECT_EQ(t.ParentIndex, -1);
  EXPECT_EQ(t.CombinedMatrix, TMatrix::Identity());
  const THtmlEffectPropertyNode e = RootEffectPropertyNode();
  EXPECT_TRUE(e.IsRoot);
  EXPECT_EQ(e.CombinedOpacity, 1);
  EXPECT_EQ(e.CombinedBrightness, 1);
  EXPECT_EQ(e.FragmentIndex, -1);
  EXPECT_TRUE(RootClipPropertyNode().IsRoot);
  EXPECT_FALSE(RootClipPropertyNode().HasClipRect);
  const THtmlStackingContext c = RootStackingContext();
  EXPECT_TRUE(c.IsRoot);
  EXPECT_EQ(c.Phase, mscpInFlow);
  EXPECT_EQ(c.ChunkIndex, -1);
  EXPECT_EQ(c.OwnerFragmentTreeNodeIndex, -1);
  // Unlike the -1 references above, the clip reference of the root context starts at index 0.
  EXPECT_EQ(c.ClipNodeIndex, 0);
  EXPECT_EQ(THtmlLayoutFragment().ParentIndex, -1);
  EXPECT_EQ(THtmlPaintChunk().ContextIndex, -1);
}

TEST(HtmlSceneModel, VerticallyAlignHtmlRect) {
  const TRectF box{10, 100, 60, 200};  // 100 high
  struct TCase {
    THtmlVerticalAlign Align;
    float Height;
    TRectF Expected;
  };
  // Spare height is 100 - 40 = 60, so middle moves the top by 30 to 130 and bottom by 60 to 160. A
  // height of zero or less returns the box unchanged, and 150 keeps the top at 100 and overflows
  // downwards to 250.
  const TCase cases[] = {
      {mvaTop, 40, {10, 100, 60, 140}},    {mvaMiddle, 40, {10, 130, 60, 170}},
      {mvaBottom, 40, {10, 160, 60, 200}}, {mvaMiddle, 100, {10, 100, 60, 200}},
      {mvaBottom, 0, {10, 100, 60, 200}},  {mvaMiddle, -5, {10, 100, 60, 200}},
      {mvaBottom, 150, {10, 100, 60, 250}},
  };
  for (const TCase& c : cases) {
    const TRectF r = VerticallyAlignHtmlRect(box, c.Align, c.Height);
    EXPECT_EQ(r.Left, c.Expected.Left);
    EXPECT_EQ(r.Top, c.Expected.Top) << int(c.Align) << " " << c.Height;
    EXPECT_EQ(r.Right, c.Expected.Right);
    EXPECT_EQ(r.Bottom, c.Expected.Bottom) << int(c.Align) << " " << c.Height;
  }
}
