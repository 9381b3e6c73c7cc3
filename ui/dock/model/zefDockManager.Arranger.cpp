// Geometry of a dock tree: rectangles of tab groups and splitters, and splitter drags.
#include <algorithm>
#include <cmath>

#include "platform/rtl/zefRtl.Math.h"
#include "ui/dock/model/zefDockManager.Layout.h"

void TzefDockArrangement::Clear() {
  FGroups.clear();
  FSplitters.clear();
  FRects.clear();
}

// Finds splits as well as tab groups, keyed by node address, so a result is valid only for the
// tree it was arranged from. ARect stays untouched when the node is unknown.
bool TzefDockArrangement::TryGetNodeRect(const TzefDockNode* ANode, TRectF& ARect) const {
  const auto it = FRects.find(ANode);
  if (it == FRects.end()) return false;
  ARect = it->second;
  return true;
}

// Works bottom-up: lengths add along the split's axis and the largest child decides across it. Two
// default groups stacked vertically need a width of 60 and a height of 120 plus one splitter.
// ANode must not be null.
TSizeF TzefDockArranger::MinSize(TzefDockNode* ANode) const {
  if (!ANode->IsSplit()) {
    if (FMinSizeFunc) return FMinSizeFunc(static_cast<TzefDockTabNode*>(ANode));
    return TSizeF{60, 60};
  }
  auto* split = static_cast<TzefDockSplitNode*>(ANode);
  TSizeF r;
  for (int i = 0; i < split->Count(); ++i) {
    const TSizeF m = MinSize(split->GetChild(i));
    if (split->Orientation == doVertical) {
      r.Height += m.Height;
      r.Width = std::max(r.Width, m.Width);
    } else {
      r.Width += m.Width;
      r.Height = std::max(r.Height, m.Height);
    }
  }
  if (split->Count() > 1) {
    const float gaps = SplitterSize * static_cast<float>(split->Count() - 1);
    (split->Orientation == doVertical ? r.Height : r.Width) += gaps;
  }
  return r;
}

// Shares the length left after the splitters by the children's Size weights, which need not add up
// to 1, while holding each child at its minimum where the room allows.
std::vector<float> TzefDockArranger::ChildLengths(TzefDockSplitNode* ASplit, float ATotal) const {
  const int n = ASplit->Count();
  std::vector<float> lengths(static_cast<size_t>(n));
  if (n == 0) return lengths;
  const double available = std::max(0.0, static_cast<double>(ATotal) - static_cast<double>(SplitterSize) * (n - 1));
  std::vector<double> mins(static_cast<size_t>(n));
  double s = 0;
  for (int i = 0; i < n; ++i) {
    mins[i] = AxisLength(MinSize(ASplit->GetChild(i)), ASplit->Orientation);
    s += mins[i];
  }
  // Too little room for all minimums: each shrinks in proportion, so minimums of 60 and 120 in 90
  // become 30 and 60. The check on s avoids dividing by zero when every minimum is 0.
  if (s >= available) {
    for (int i = 0; i < n; ++i) lengths[i] = static_cast<float>(s > 0 ? mins[i] * available / s : available / n);
    return lengths;
  }
  std::vector<bool> fixed(static_cast<size_t>(n), false);
  // Each pass fixes at least one more child or ends: at most n passes.
  for (int pass = 0; pass <= n; ++pass) {
    // The rest and the weights are taken anew over the children not yet fixed. With 300 available,
    // weights 0.1, 0.45, 0.45 and minimums of 60, the first pass gives the first child 30 and
    // fixes it at 60; the second splits 240 into 120 and 120.
    double rest = available, w = 0;
    for (int i = 0; i < n; ++i) {
      if (fixed[i])
        rest -= mins[i];
      else
        w += std::max(ASplit->GetChild(i)->Size, 0.0001);
    }
    bool more = false;
    for (int i = 0; i < n; ++i) {
      if (fixed[i]) {
        lengths[i] = static_cast<float>(mins[i]);
        continue;
      }
      lengths[i] = static_cast<float>(rest * std::max(ASplit->GetChild(i)->Size, 0.0001) / w);
      if (lengths[i] < mins[i]) more = true;
    }
    if (!more) break;
    for (int i = 0; i < n; ++i)
      if (!fixed[i] && lengths[i] < mins[i]) fixed[i] = true;
  }
  return lengths;
}

void TzefDockArranger::Arrange(TzefDockNode* ARoot, const TRectF& ARect, TzefDockArrangement& AResult) const {
  AResult.Clear();
  // A null root leaves the result empty rather than keeping the previous arrangement.
  if (ARoot) ArrangeNode(ARoot, ARect, AResult);
}

void TzefDockArranger::ArrangeNode(TzefDockNode* ANode, const TRectF& ARect, TzefDockArrangement& AResult) const {
  AResult.FRects[ANode] = ARect;
  if (!ANode->IsSplit()) {
    AResult.FGroups.push_back({static_cast<TzefDockTabNode*>(ANode), ARect});
    return;
  }
  auto* split = static_cast<TzefDockSplitNode*>(ANode);
  const bool vertical = split->Orientation == doVertical;
  const float total = vertical ? ARect.Height() : ARect.Width();
  // The position runs on unrounded and only the edges are rounded, so rounding errors do not add
  // up from child to child.
  double p = vertical ? ARect.Top : ARect.Left;
  const std::vector<float> lengths = ChildLengths(split, total);
  const int n = split->Count();
  for (int i = 0; i < n; ++i) {
    const auto start = static_cast<float>(RoundHalfEven(p));
    p += lengths[i];
    // The last child ends exactly on the parent's edge, whatever rounding did before it.
    const float end = i == n - 1 ? (vertical ? ARect.Bottom : ARect.Right) : static_cast<float>(RoundHalfEven(p));
    TRectF r = ARect;
    (vertical ? r.Top : r.Left) = start;
    (vertical ? r.Bottom : r.Right) = end;
    ArrangeNode(split->GetChild(i), r, AResult);
    if (i < n - 1) {
      TRectF sr = ARect;
      (vertical ? sr.Top : sr.Left) = end;
      (vertical ? sr.Bottom : sr.Right) = end + SplitterSize;
      // Index i names the splitter between children i and i + 1, the same meaning AIndex has in
      // ResizeSplit.
      AResult.FSplitters.push_back({split, i, sr});
      p += SplitterSize;
    }
  }
}

// ADelta counts from AStartLengths, not from the previous call, so a drag must pass the lengths it
// began with each time.
void TzefDockArranger::ResizeSplit(TzefDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
                                   float ADelta) const {
  const int n = ASplit->Count();
  if (AIndex < 0 || AIndex >= n - 1 || static_cast<int>(AStartLengths.size()) != n) return;
  std::vector<double> lengths(AStartLengths.begin(), AStartLengths.end());
  double a = lengths[AIndex];
  const double pair = a + lengths[AIndex + 1];
  const double minA = AxisLength(MinSize(ASplit->GetChild(AIndex)), ASplit->Orientation);
  const double minB = AxisLength(MinSize(ASplit->GetChild(AIndex + 1)), ASplit->Orientation);
  // When the pair cannot hold both minimums the splitter stays put, which also keeps clamp's lower
  // bound from exceeding its upper one. Lengths 100 and 200 with minimums of 60 and a delta of -70
  // give 60 and 240.
  if (pair >= minA + minB) a = std::clamp(a + ADelta, minA, pair - minB);
  lengths[AIndex] = a;
  lengths[AIndex + 1] = pair - a;
  double t = 0;
  for (double l : lengths) t += l;
  // All children get new weights as fractions of the total, here 0.2 and 0.8 for 60 and 240. A
  // total of 0 leaves the old weights in place.
  if (t > 0)
    for (int i = 0; i < n; ++i) ASplit->GetChild(i)->Size = lengths[i] / t;
}
