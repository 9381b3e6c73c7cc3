// Flex formatting of the kernel: one pass per container and content size (items in order,
// greedy lines, grow and shrink, justify and align), kept for the build so that placing every
// item and measuring the container read the same pass.
#include <algorithm>
#include <bit>
#include <cmath>

#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

namespace zef::html::detail_kernel_flex {

// Turns the children of a flex container into boxes measured from the container's top left corner.
// ComputeFlexLayout does the arithmetic in stages that feed each other: base sizes, then lines,
// then target sizes per line, then positions. KernelFlexLayout reaches it through the memo in the
// build state, and LayoutFlexItem reads one item out of that result and shifts it into the
// caller's rectangle. Negative and non-finite margins count as zero throughout, so an item's outer
// size is at least its own size.
double Margin(float m) { return std::isfinite(m) ? std::max(0.0f, m) : 0.0; }

// A run of items, First to Last inclusive, as positions in the sorted order and not block indices.
// Cross is the largest outer cross size in the run and Baseline the lowest first baseline,
// measured from the line's top.
struct TFlexLine {
  int32_t First = 0, Last = -1;
  double Cross = 1, Baseline = 0;
};

// Lays out the container c for a content box of wR by hR. The per-item vectors are indexed by
// sorted position k, while out.Items is indexed by sibling position, so the two must not be mixed.
THtmlKernelContainerLayout ComputeFlexLayout(THtmlKernelBuildState& S, int32_t c, double wR, double hR) {
  const std::vector<THtmlLayoutBlock>& blocks = *S.Blocks;
  const THtmlLayoutBlock& container = blocks[c];
  const std::vector<int32_t>& children = S.ChildBlocks[c];
  THtmlKernelContainerLayout out;
  out.Items.resize(children.size());
  std::vector<int32_t> order(children);
  // Equal order values fall back to the block index, which gives one fixed sequence for every
  // input.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (blocks[a].FlexGrid->FlexOrder != blocks[b].FlexGrid->FlexOrder)
      return blocks[a].FlexGrid->FlexOrder < blocks[b].FlexGrid->FlexOrder;
    return a < b;
  });
  const bool row = container.FlexGrid->FlexDirection != mfdColumn;
  // A main size of zero means there is no room to share: the free space below then stays zero and
  // items keep their base sizes. That is the case for a column whose height is not known yet.
  const double M = row ? wR : std::max(0.0, hR);
  // The main-axis gap separates items of a line, the cross-axis one separates lines: a row's are
  // the column and row gaps, a column's the other way round.
  const float gapPercent = container.FlexGrid->FlexGapPercent;
  // The fixed and percent parts add up: a gap of 8 with 2 percent of a 500 wide container gives 8
  // + 10 = 18.
  const double columnGap = Margin(container.FlexGrid->FlexGap) +
                           (gapPercent > 0 && std::isfinite(gapPercent) ? std::max(0.0, wR) * gapPercent * 0.01 : 0.0);
  const double rowGap = Margin(container.FlexGrid->GridRowGap);
  const double G = row ? columnGap : rowGap, crossG = row ? rowGap : columnGap;
  const size_t n = order.size();
  // A floor of 12 stands for an item without a measured minimum. The freezing loop below skips
  // such items by that value, so the default and the test there have to change together.
  std::vector<double> base(n), outerMain(n), outerCross(n), crossSize(n), target(n), outerTarget(n), floor(n, 12.0);
  const float avail = static_cast<float>(std::max(24.0, wR));
  for (size_t k = 0; k < n; ++k) {
    const int32_t t = order[k];
    const THtmlLayoutBlock& item = blocks[t];
    const double ml = Margin(item.MarginLeft), mr = Margin(item.MarginRight);
    const double mt = Margin(item.MarginTop), mb = Margin(item.MarginBottom);
    const THtmlIntrinsicSizeSpec& F = item.FlexGrid->FlexBasisIntrinsicSize;
    if (row) {
      // The order of these tests is the precedence: an intrinsic basis wins over pixels, pixels
      // over a percentage, and the item's own width comes last. A basis of zero counts as not set.
      if (F.Kind != misNone) base[k] = ResolveIntrinsicWidth(item, F, avail);
      else if (item.FlexGrid->FlexBasisPx > 0 && std::isfinite(item.FlexGrid->FlexBasisPx))
        base[k] = item.FlexGrid->FlexBasisPx;
      else if (item.FlexGrid->FlexBasisPercent > 0 && std::isfinite(item.FlexGrid->FlexBasisPercent))
        base[k] = std::max(1.0, wR * item.FlexGrid->FlexBasisPercent * 0.01);
      // An auto basis of an item without a width of its own is its content's width, held in its
      // min and max widths: a max-width alone does not make it as wide as the line.
      else base[k] = ResolveUsedWidth(item, true, avail);
      // A label of plain text is as wide as its measured line, and shrinks no narrower than its
      // widest word (its automatic minimum), within its min and max widths.
      double lo = 0, hi = 0;
      // Measured text is used only when nothing else sizes the item: no basis, width, intrinsic
      // keyword or percentage limit. Writing the tests as !(x > 0) lets a NaN count as not set
      // too.
      if (F.Kind == misNone && !(item.FlexGrid->FlexBasisPx > 0) && !(item.FlexGrid->FlexBasisPercent > 0) &&
          !(item.WidthPx > 0) && !(item.WidthPercent > 0) && item.Rare->WidthIntrinsicSize.Kind == misNone &&
          item.Rare->MinWidthIntrinsicSize.Kind == misNone && item.Rare->MaxWidthIntrinsicSize.Kind == misNone &&
          !(item.Rare->MaxWidthPercent > 0) && !(item.Rare->MinWidthPercent > 0) &&
          MeasuredTextContentWidths(item, lo, hi)) {
        const double cap = item.MaxWidthPx > 0 && std::isfinite(item.MaxWidthPx) ? item.MaxWidthPx : hi;
        const double least = item.Rare->MinWidthPx > 0 && std::isfinite(item.Rare->MinWidthPx) ? item.Rare->MinWidthPx : 0;
        // The minimum is applied last and so wins over the maximum. A line measuring 180 with a
        // widest word of 60 and a max width of 120 gets a base of 120 and a floor of 60.
        base[k] = std::max(least, std::min(hi, cap));
        floor[k] = std::max(least, std::min(lo, cap));
      }
      // The height is taken at the base width, because the line height that depends on it is fixed
      // before items grow or shrink.
      crossSize[k] = EstimateBlockHeight(S, t, item, static_cast<float>(base[k]));
      outerMain[k] = base[k] + ml + mr;
      outerCross[k] = crossSize[k] + mt + mb;
    } else {
      // In a column the width has to be settled first, since an auto basis further down is the
      // height of the content at that width.
      crossSize[k] = ResolveUsedWidth(item, !HasWidthConstraints(item), avail);
      // A stretched item is as wide as the column, so its lines break there.
      if (FlexItemAlignSelf(container, item) == mfaStretch && !HasWidthConstraints(item) && wR > 0)
        crossSize[k] = std::max(1.0, wR - ml - mr);
      const float colAvail = static_cast<float>(std::max(24.0, std::max(1.0, hR)));
      if (F.Kind != misNone) base[k] = ResolveIntrinsicWidth(item, F, colAvail);
      else if (item.FlexGrid->FlexBasisPx > 0 && std::isfinite(item.FlexGrid->FlexBasisPx))
        base[k] = item.FlexGrid->FlexBasisPx;
      else if (item.FlexGrid->FlexBasisPercent > 0 && std::isfinite(item.FlexGrid->FlexBasisPercent))
        base[k] = std::max(1.0, std::max(1.0, hR) * item.FlexGrid->FlexBasisPercent * 0.01);
      else base[k] = EstimateBlockHeight(S, t, item, static_cast<float>(crossSize[k]));
      outerMain[k] = base[k] + mt + mb;
      outerCross[k] = crossSize[k] + ml + mr;
    }
    // The target starts as the base size, so an item that neither grows nor shrinks keeps it.
    target[k] = base[k];
    outerTarget[k] = outerMain[k];
  }
  // Lines.
  std::vector<TFlexLine> lines;
  {
    TFlexLine line;
    line.First = 0;
    double mainSize = 0;
    int32_t count = 0;
    auto close = [&](int32_t last) {
      line.Last = last;
      line.Cross = std::max(1.0, line.Cross);
      line.Baseline = std::max(0.0, line.Baseline);
      lines.push_back(line);
    };
    // Zero replaces the member default of 1 while measuring, and close puts the lower bound of 1
    // back when the line is finished.
    line.Cross = 0;
    for (size_t k = 0; k < n; ++k) {
      // The count test gives an item wider than the container a line of its own instead of an
      // empty line before it. With a width of 300, a gap of 10 and outer widths of 120, 120 and
      // 100, two items use 250 and the third would reach 360, so it opens the second line.
      if (row && container.FlexGrid->FlexWrap == mfwWrap && count > 0 && wR > 0 && mainSize + G + outerMain[k] > wR) {
        close(static_cast<int32_t>(k) - 1);
        line = TFlexLine{};
        line.First = static_cast<int32_t>(k);
        line.Cross = 0;
        mainSize = 0;
        count = 0;
      }
      if (count > 0) mainSize += G;
      mainSize += outerMain[k];
      line.Cross = std::max(line.Cross, outerCross[k]);
      // Baselines are gathered for rows alone, as the column branch below has no baseline
      // alignment.
      if (row) {
        const THtmlLayoutBlock& item = blocks[order[k]];
        const double mt = Margin(item.MarginTop), mb = Margin(item.MarginBottom);
        line.Baseline = std::max(line.Baseline, mt + BlockFirstBaseline(item, static_cast<float>(std::max(
                                                                                  1.0, outerCross[k] - mt - mb))));
      }
      ++count;
    }
    // The last line is still open after the loop. An empty container closes none and returns no
    // items.
    if (n > 0) close(static_cast<int32_t>(n) - 1);
  }
  double crossOffset = 0;
  for (size_t li = 0; li < lines.size(); ++li) {
    const TFlexLine& line = lines[li];
    if (li > 0) crossOffset += lines[li - 1].Cross + crossG;
    const int32_t count = line.Last - line.First + 1;
    // Gaps lie between items, so a line of three has two of them.
    double used = G * (count - 1), totalGrow = 0, totalShrink = 0;
    for (int32_t k = line.First; k <= line.Last; ++k) {
      const THtmlLayoutBlock& item = blocks[order[k]];
      used += outerMain[k];
      totalGrow += std::isfinite(item.FlexGrid->FlexGrow) ? std::max(0.0f, item.FlexGrid->FlexGrow) : 0.0;
      // Shrinking is weighted by base size, so with equal factors an item of 200 gives up twice as
      // much as one of 100.
      totalShrink += std::isfinite(item.FlexShrink) ? std::max(0.0, item.FlexShrink * base[k]) : 0.0;
    }
    double free = M > 0 ? M - used : 0.0;
    // Items that would shrink below their measured minimum keep it, and the others share what is
    // left (each pass freezes at least one item, so the passes are bounded by the line's items).
    std::vector<char> frozen(static_cast<size_t>(count), 0);
    if (free < 0 && totalShrink > 0) {
      for (int32_t pass = 0; pass < count; ++pass) {
        bool changed = false;
        for (int32_t k = line.First; k <= line.Last; ++k) {
          if (frozen[k - line.First] || floor[k] <= 12.0) continue;
          const double shrink = std::max(0.0, blocks[order[k]].FlexShrink * base[k]);
          // Take two items of base 150 with factor 1 in a width of 200, the first with a floor of
          // 140. The space is -100 and the weights sum to 300, so the first would drop to 100 and
          // is frozen at 140.
          if (base[k] + free * shrink / totalShrink < floor[k]) {
            frozen[k - line.First] = 1;
            // The frozen item still takes up its part of the shortage. In that example the space
            // goes from -100 to -90 and the weight from 300 to 150, so the second item ends at 60
            // and the line fills exactly 200.
            free += base[k] - floor[k];
            totalShrink -= shrink;
            changed = true;
          }
        }
        if (!changed || free >= 0 || totalShrink <= 0) break;
      }
    }
    // The line is summed again from the targets, because floors and growth change what is left for
    // justification.
    double used2 = G * (count - 1);
    for (int32_t k = line.First; k <= line.Last; ++k) {
      const THtmlLayoutBlock& item = blocks[order[k]];
      const double grow = std::isfinite(item.FlexGrid->FlexGrow) ? std::max(0.0f, item.FlexGrid->FlexGrow) : 0.0;
      const double shrink = std::isfinite(item.FlexShrink) ? std::max(0.0, item.FlexShrink * base[k]) : 0.0;
      // Frozen items are tested first, since their share has already been taken out of free and
      // totalShrink. For growth, 60 spare pixels with factors 1 and 2 become 20 and 40.
      if (frozen[k - line.First]) target[k] = floor[k];
      else if (free > 0 && totalGrow > 0) target[k] = base[k] + free * grow / totalGrow;
      else if (free < 0 && totalShrink > 0)
        target[k] = std::max(std::max(12.0, floor[k]), base[k] + free * shrink / totalShrink);
      const double mainMargins = row ? Margin(item.MarginLeft) + Margin(item.MarginRight)
                                     : Margin(item.MarginTop) + Margin(item.MarginBottom);
      outerTarget[k] = target[k] + mainMargins;
      used2 += outerTarget[k];
    }
    // An overfull line has no space to justify, so its items start at the leading edge and run
    // past the end.
    const double free2 = M > 0 ? std::max(0.0, M - used2) : 0.0;
    double leading = 0, spacing = G;
    switch (container.FlexGrid->FlexJustify) {
      case mfjCenter: leading = free2 * 0.5; break;
      case mfjEnd: leading = free2; break;
      // With 90 pixels spare, three items and a gap of 10, the spacing becomes 10 + 45 = 55. A
      // single item keeps the plain gap and stays at the start.
      case mfjSpaceBetween: if (count > 1) spacing = G + free2 / (count - 1); break;
      case mfjSpaceAround: spacing = G + free2 / std::max(count, 1); leading = spacing * 0.5; break;
      case mfjSpaceEvenly: spacing = G + free2 / (count + 1); leading = spacing; break;
      default: break;
    }
    // The running main-axis position of an item's outer edge, which restarts on each line.
    double p = leading;
    for (int32_t k = line.First; k <= line.Last; ++k) {
      const int32_t t = order[k];
      const THtmlLayoutBlock& item = blocks[t];
      const double ml = Margin(item.MarginLeft), mr = Margin(item.MarginRight);
      const double mt = Margin(item.MarginTop), mb = Margin(item.MarginBottom);
      const THtmlFlexAlignItemsKind align = FlexItemAlignSelf(container, item);
      THtmlKernelContainerItem r;
      r.BlockIndex = t;
      r.LineIndex = static_cast<int32_t>(li);
      if (!row) {
        r.Height = target[k];
        r.Width = std::max(1.0, outerCross[k] - ml - mr);
        if (align == mfaStretch && !HasWidthConstraints(item) && wR > 0) r.Width = std::max(1.0, wR - ml - mr);
        r.Y = p + mt;
        if (align == mfaCenter) r.X = std::max(0.0, (wR - outerCross[k]) * 0.5) + ml;
        else if (align == mfaEnd) r.X = wR - outerCross[k] + ml;
        else r.X = ml;
        // A column has one line, and that line covers the whole container box.
        r.LineLeft = 0;
        r.LineTop = 0;
        r.LineRight = wR;
        r.LineBottom = std::max(1.0, hR);
      } else {
        r.Width = target[k];
        r.Height = std::max(1.0, outerCross[k] - mt - mb);
        // Rows align within their own line and never against hR, which KernelFlexLayout relies on
        // when it passes a height of zero.
        const double o = crossOffset, K = line.Cross;
        switch (align) {
          case mfaCenter: r.Y = o + std::max(0.0, (K - outerCross[k]) * 0.5) + mt; break;
          case mfaEnd: r.Y = o + std::max(0.0, K - outerCross[k]) + mt; break;
          case mfaBaseline:
            // Moves the item down until its baseline meets the line's. With a line baseline of 20,
            // a top margin of 4 and an own baseline of 12, the shift is 4, Y is 8 and the text
            // sits at 8 + 12 = 20.
            r.Y = o + std::max(0.0, line.Baseline - (mt + BlockFirstBaseline(item, static_cast<float>(r.Height)))) + mt;
            break;
          case mfaStretch:
            r.Y = o + mt;
            if (!HasExplicitHeight(item)) r.Height = std::max(1.0, K - mt - mb);
            break;
          default: r.Y = o + mt; break;
        }
        r.X = p + ml;
        r.LineLeft = 0;
        r.LineTop = o;
        r.LineRight = std::max(1.0, wR);
        r.LineBottom = o + K;
      }
      // Results go back to sibling positions, so a changed flex order moves the box but not the
      // slot it is read from.
      const int32_t slot = S.SiblingOrdinal[t];
      if (slot >= 0 && slot < static_cast<int32_t>(out.Items.size())) out.Items[slot] = r;
      p += outerTarget[k] + spacing;
    }
  }
  return out;
}

}  // namespace zef::html::detail_kernel_flex

namespace kf = zef::html::detail_kernel_flex;

THtmlFlexAlignItemsKind FlexItemAlignSelf(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem) {
  return AItem.FlexGrid->HasFlexAlignSelf ? AItem.FlexGrid->FlexAlignSelf : AContainer.FlexGrid->FlexAlignItems;
}

// The distance from the top of the box to its first baseline. Images and rules sit on their bottom
// edge. Text uses 0.8 of the line height, so a font size of 16 without a line height gives 0.8 *
// 20.48, about 16.4, held within the box height.
float BlockFirstBaseline(const THtmlLayoutBlock& ABlock, float AHeight) {
  if (ABlock.Kind == mlbImage || ABlock.Kind == mlbRule) return AHeight;
  const double l = ABlock.LineHeight > 0 ? ABlock.LineHeight : std::max(14.0, 1.28 * ABlock.FontSize);
  return static_cast<float>(std::min(static_cast<double>(AHeight), 0.8 * l));
}

const THtmlKernelContainerLayout* KernelFlexLayout(THtmlKernelBuildState& S, int32_t AContainer, double AWidth,
                                                   double AHeight) {
  // A row container's pass does not read the height: one pass serves the estimate (height 0)
  // and the placement in the final box.
  const bool row = S.ValidBlock(AContainer) && (*S.Blocks)[AContainer].FlexGrid->FlexDirection != mfdColumn;
  // A row drops its height from the request, so code that makes the row branch read hR has to pass
  // the real height here as well.
  return MemoKernelContainerLayout(S, S.FlexMemo, AContainer, AWidth, row ? 0.0 : AHeight, kf::ComputeFlexLayout);
}

void LayoutFlexItem(THtmlKernelBuildState& S, int32_t AContainer, int32_t AItem, const TRectF& ARect, float& AWidth,
                    float& AHeight, float& AX, float& AY, int32_t& ALineIndex, TRectF& ALineRect) {
  ALineIndex = 0;
  ALineRect = TRectF{ARect.Left, ARect.Top, ARect.Right, ARect.Top};
  const double wR = static_cast<double>(ARect.Right) - ARect.Left;
  const double hR = static_cast<double>(ARect.Bottom) - ARect.Top;
  const THtmlKernelContainerLayout* layout = KernelFlexLayout(S, AContainer, wR, hR);
  const THtmlKernelContainerItem* item = PlaceKernelContainerItem(S, layout, AItem, ARect, AWidth, AHeight, AX, AY);
  if (!item) return;
  const THtmlKernelContainerItem& r = *item;
  ALineIndex = r.LineIndex;
  // Line edges are relative to the container, so its corner is added here, in double before
  // narrowing to float.
  ALineRect = TRectF{static_cast<float>(ARect.Left + r.LineLeft), static_cast<float>(ARect.Top + r.LineTop),
                     static_cast<float>(ARect.Left + r.LineRight), static_cast<float>(ARect.Top + r.LineBottom)};
}
