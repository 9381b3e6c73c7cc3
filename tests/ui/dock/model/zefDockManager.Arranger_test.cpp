// The arranger: rectangles of groups and splitters, minimum sizes, splitter drags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/dock/model/zefDockManager.Layout.h"

namespace {

// Builds a split whose children are groups g1, g2 and so on, each with one panel p1, p2. Size is
// set straight on each group, so a case can hand the arranger zero or negative sizes. The caller
// owns the returned split.
TzefDockSplitNode* Split(TzefDockOrientation AOrientation, std::initializer_list<double> ASizes) {
  auto* s = new TzefDockSplitNode(AOrientation);
  int n = 0;
  for (double size : ASizes) {
    auto* g = new TzefDockTabNode("g" + std::to_string(++n));
    g->Insert(-1, "p" + std::to_string(n));
    g->Size = size;
    s->Add(g);
  }
  return s;
}

// Lists one axis only: the groups first, then the splitters marked with "|", both in the order the
// arrangement holds them. Each entry ends with a space, so expected strings need the trailing one
// too.
std::string Spans(const TzefDockArrangement& A, bool AVertical) {
  std::string s;
  char buf[64];
  for (const auto& g : A.Groups()) {
    std::snprintf(buf, sizeof buf, "%g..%g ", AVertical ? g.Rect.Top : g.Rect.Left,
                  AVertical ? g.Rect.Bottom : g.Rect.Right);
    s += buf;
  }
  for (const auto& sp : A.Splitters()) {
    std::snprintf(buf, sizeof buf, "|%g..%g ", AVertical ? sp.Rect.Top : sp.Rect.Left,
                  AVertical ? sp.Rect.Bottom : sp.Rect.Right);
    s += buf;
  }
  return s;
}

}  // namespace

TEST(DockArranger, ArrangeTable) {
  const struct {
    TzefDockOrientation O;
    std::initializer_list<double> Sizes;
    float Total;
    float Min;
    const char* Spans;
  } cases[] = {
      {doHorizontal, {0.5, 0.5}, 203, 60, "0..100 103..203 |100..103 "},
      {doHorizontal, {0.9, 0.1}, 400, 60, "0..337 340..400 |337..340 "},
      // 33.33 each: the minimums do not fit and are squeezed.
      {doHorizontal, {0.2, 0.3, 0.5}, 106, 60, "0..33 36..70 73..106 |33..36 |70..73 "},
      // Sizes 0 and below count as 0.0001.
      {doVertical, {0, -1, 1}, 600, 0, "0..0 3..3 6..600 |0..3 |3..6 "},
      {doHorizontal, {0, 0}, 203, 0, "0..100 103..203 |100..103 "},
  };
  // The splitters are taken off first, then the rest is shared out. With 0.9/0.1 in 400, 397
  // remain; 39.7 is under the minimum of 60, so the second group gets 60 and the first 337. In the
  // 106 case the edges are rounded, not the widths: 36.33..69.67 becomes 36..70, so one group is a
  // pixel wider than its neighbours.
  for (const auto& c : cases) {
    std::unique_ptr<TzefDockSplitNode> s(Split(c.O, c.Sizes));
    TzefDockArranger a(3, [&](TzefDockTabNode*) { return TSizeF{c.Min, c.Min}; });
    TzefDockArrangement r;
    const TRectF rect = c.O == doVertical ? TRectF{0, 0, 50, c.Total} : TRectF{0, 0, c.Total, 50};
    a.Arrange(s.get(), rect, r);
    EXPECT_EQ(Spans(r, c.O == doVertical), c.Spans);
    TRectF nr;
    // The split has a rectangle of its own in the arrangement, not just its groups.
    EXPECT_TRUE(r.TryGetNodeRect(s.get(), nr));
    EXPECT_EQ(nr.Right, rect.Right);
  }
  {
    // 33.33 exactly: three minimums of 60 in 100 after the splitters.
    std::unique_ptr<TzefDockSplitNode> s(Split(doHorizontal, {1, 1, 1}));
    TzefDockArranger a(3, nullptr);
    const std::vector<float> l = a.ChildLengths(s.get(), 106);
    ASSERT_EQ(l.size(), 3u);
    for (float v : l) EXPECT_NEAR(v, 100.0f / 3, 1e-4);
  }
  {
    // Boundaries at 100.5 and 101.5 (no splitter): 100 and 102.
    std::unique_ptr<TzefDockSplitNode> s(Split(doHorizontal, {100.5, 1, 98.5}));
    // Halves round to the even number: 100.5 gives 100 and 101.5 gives 102, where rounding up
    // would give 101 and 102. A thickness of 0 still yields splitter entries, with no width.
    TzefDockArranger a(0, [](TzefDockTabNode*) { return TSizeF{0, 0}; });
    TzefDockArrangement r;
    a.Arrange(s.get(), TRectF{0, 0, 200, 10}, r);
    EXPECT_EQ(Spans(r, false), "0..100 100..102 102..200 |100..100 |102..102 ");
  }
  TzefDockArranger a(3, nullptr);
  TzefDockArrangement r;
  a.Arrange(nullptr, TRectF{0, 0, 10, 10}, r);
  EXPECT_TRUE(r.Groups().empty());
  TzefDockTabNode single("g1");
  // A lone group as root takes the whole rectangle.
  a.Arrange(&single, TRectF{1, 2, 30, 40}, r);
  ASSERT_EQ(r.Groups().size(), 1u);
  EXPECT_EQ(r.Groups()[0].Rect.Bottom, 40);
  EXPECT_TRUE(r.Splitters().empty());
}

TEST(DockArranger, MinSizesAndNesting) {
  TzefDockArranger a(3, nullptr);
  std::unique_ptr<TzefDockSplitNode> v(Split(doVertical, {0.5, 0.5}));
  // Without a callback a group needs 60 each way. Along the split the minimums add up with the
  // splitter, 60 + 3 + 60 = 123; across it the largest child counts.
  const TSizeF m = a.MinSize(v.get());
  EXPECT_EQ(m.Width, 60);
  EXPECT_EQ(m.Height, 123);
  // A nested split's splitters come before the splitter that follows it.
  auto* outer = new TzefDockSplitNode(doHorizontal);
  // release() gives up ownership, so from here the nested split is held through the outer one
  // alone.
  outer->Add(v.release());
  auto* g = new TzefDockTabNode("g9");
  g->Insert(-1, "x");
  outer->Add(g);
  std::unique_ptr<TzefDockSplitNode> root(outer);
  EXPECT_EQ(a.MinSize(root.get()).Width, 123);
  TzefDockArrangement r;
  a.Arrange(root.get(), TRectF{0, 0, 303, 203}, r);
  ASSERT_EQ(r.Splitters().size(), 2u);
  EXPECT_EQ(r.Splitters()[0].Split->Orientation, doVertical);
  EXPECT_EQ(r.Splitters()[1].Split, root.get());
  EXPECT_EQ(r.Groups().size(), 3u);
}

TEST(DockArranger, ResizeSplit) {
  std::unique_ptr<TzefDockSplitNode> s(Split(doHorizontal, {0.5, 0.25, 0.25}));
  TzefDockArranger a(3, nullptr);
  const std::vector<float> start = a.ChildLengths(s.get(), 406);  // 200, 100, 100
  // Splitter 0 lies between children 0 and 1. Moving it by 20 gives 220 and 80 of 400, so 0.55 and
  // 0.20.
  a.ResizeSplit(s.get(), 0, start, 20);
  EXPECT_NEAR(s->GetChild(0)->Size, 0.55, 1e-6);
  EXPECT_NEAR(s->GetChild(1)->Size, 0.20, 1e-6);
  // Stops where the second child reaches its minimum of 60.
  a.ResizeSplit(s.get(), 0, start, 500);
  // The distance counts from the start lengths, not from the previous call: 100 can shrink by 40
  // at most, which leaves 60 of 400, or 0.15. The third child keeps its share.
  EXPECT_NEAR(s->GetChild(1)->Size, 0.15, 1e-6);
  EXPECT_NEAR(s->GetChild(2)->Size, 0.25, 1e-6);
  // Three children have splitters 0 and 1 only; other indexes change nothing.
  for (int index : {2, -1}) {
    a.ResizeSplit(s.get(), index, start, 10);
    EXPECT_NEAR(s->GetChild(1)->Size, 0.15, 1e-6);
  }
  // Start lengths that do not match the number of children are ignored as well.
  a.ResizeSplit(s.get(), 0, {200, 200}, 10);
  EXPECT_NEAR(s->GetChild(1)->Size, 0.15, 1e-6);
}
