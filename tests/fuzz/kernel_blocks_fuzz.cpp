// Block lists generated from the bytes through the layout kernel: every eight bytes make one
// block (kind, where it hangs, flex, grid, float or absolute, sizes including ones that are not
// finite, grid lines and track lists, a table row with cells), and the kernel's invariants are
// checked: one fragment per block, finite boxes, ascending children that name their parent.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool Finite(const TRectF& r) {
  return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

// Turns one byte into a size: 255 is not a number, 254 is infinite, and the rest give steps of 8
// from -64 to 440. So 0 gives -64, 8 gives 0 and 63 gives 440.
float Length(uint8_t b) {
  if (b == 255) return std::numeric_limits<float>::quiet_NaN();
  if (b == 254) return std::numeric_limits<float>::infinity();
  return static_cast<float>(b % 64) * 8 - 64;
}

std::u16string Digits(size_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The index is taken modulo 8 below, so the list and that number must change together. The last
// entry asks for far more tracks than a page needs.
const char16_t* const kTracks[] = {u"",          u"1fr 1fr",       u"repeat(3, 100px)", u"repeat(auto-fill, 80px)",
                                   u"auto 1fr",  u"minmax(50px, 1fr) 20%", u"fit-content(40%)", u"repeat(99999, 1px)"};

}  // namespace

// Byte 0 sets the width and the blocks start at byte 1, so the size cap allows 1999 blocks. The
// eight bytes are reused for several properties, so changing one byte can alter a size, a track
// list and a table cell together.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8 * 2000) return 0;
  std::vector<THtmlLayoutBlock> blocks;
  std::vector<std::u16string> paths;
  for (size_t at = 1; at + 8 <= size; at += 8) {
    const uint8_t* b = data + at;
    THtmlLayoutBlock x;
    x.Kind = static_cast<THtmlLayoutBlockKind>(b[0] % 10);
    // A parent is picked only among earlier blocks, which keeps the paths a tree without cycles.
    // For the third block, b[1] = 5 with two paths picks index 1; if that is "n[1]", the new path
    // is "n[1]/n[2]".
    const std::u16string parent = paths.empty() || b[1] % 4 == 0 ? u"" : paths[b[1] % paths.size()] + u"/";
    x.SourceNodePath = parent + u"n[" + Digits(blocks.size()) + u"]";
    x.FormattingContextPath = x.SourceNodePath;
    // The bits are independent, so a block can be flex and grid container at once, or floated and
    // absolute.
    x.FlexGrid.Mut().IsFlexContainer = b[2] & 1;
    x.FlexGrid.Mut().IsGridContainer = b[2] & 2;
    x.FlexGrid.Mut().FlexDirection = b[2] & 4 ? mfdColumn : mfdRow;
    x.FlexGrid.Mut().FlexWrap = b[2] & 8 ? mfwWrap : mfwNoWrap;
    x.FloatKind = b[2] & 16 ? mfRight : mfNone;
    x.PositionKind = b[2] & 32 ? mpAbsolute : mpStatic;
    x.Position.Mut().PositionCenterX = x.Position.Mut().PositionCenterY = b[2] & 64;
    x.FlexGrid.Mut().GridAutoFlow = b[2] & 128 ? mgafColumn : mgafRow;
    x.FlexGrid.Mut().GridAutoFlowDense = b[1] & 16;
    x.WidthPx = Length(b[3]);
    x.HeightPx = Length(b[4]);
    x.MarginTop = x.MarginBottom = Length(b[5]);
    x.PaddingLeft = Length(b[6]);
    x.FontSize = static_cast<float>(b[6] % 20);
    x.FlexGrid.Mut().FlexGrow = static_cast<float>(b[7] % 3);
    x.FlexShrink = static_cast<float>(b[7] % 2);
    x.FlexGrid.Mut().FlexGap = static_cast<float>(b[5] % 7);
    x.FlexGrid.Mut().GridTemplateColumnsText = kTracks[b[7] % 8];
    x.FlexGrid.Mut().GridTemplateRowsText = kTracks[(b[7] / 8) % 8];
    x.FlexGrid.Mut().GridColumnStart = b[7] & 64 ? b[3] % 5 : 0;
    // With a start of 1 or more, adding this largest span without a bound would overflow 32 bits.
    x.GridColumnSpan = b[7] & 128 ? INT32_MAX : b[4] % 3;
    x.Rare.Mut().MetaText = u"word another longer word";
    x.HasMaxHeightPx = b[1] & 32;
    x.Rare.Mut().MaxHeightPx = static_cast<float>(b[4] % 40);
    x.AllowAdjacentParagraphMarginCollapse = b[1] & 64;
    if (x.Kind == mlbTableRow) {
      // Only three keys exist, so rows from different places in the list share a table.
      x.TableKey = u"t" + Digits(b[1] % 3);
      x.Table.Mut().TableSectionKind = static_cast<THtmlLayoutTableSectionKind>(b[3] % 3);
      x.Table.Mut().TableColumnCount = b[4] % 5;
      x.Rare.Mut().TableCellSpacing = static_cast<float>(b[5] % 4);
      for (int c = 0; c < b[6] % 4; ++c) {
        THtmlLayoutCell cell;
        // With b[7] % 3 at 0 all cells claim column 0; at 2 they take columns 0, 2 and 4 and leave
        // gaps.
        cell.ColumnIndex = c * (b[7] % 3);
        // A span of 200 goes far beyond the column count above, which is at most 4.
        cell.ColSpan = b[7] & 32 ? 200 : 1;
        cell.RowSpan = 1 + (b[3] % 3);
        cell.Text = u"cell";
        cell.NestedHtml = b[7] & 16 ? u"<table style=\"width:300px\">" : u"";
        x.CellItems.push_back(cell);
      }
    }
    // The path has to be copied before the block is moved from on the next line.
    paths.push_back(x.SourceNodePath.Text());
    blocks.push_back(std::move(x));
  }
  // The width runs from 0 to 1020, so a layout without any room is covered too.
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, static_cast<float>(data[0]) * 4);
  Check(k.BlockToFragmentIndexes.size() == blocks.size());
  const int32_t n = static_cast<int32_t>(k.Fragments.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int32_t f = k.BlockToFragmentIndexes[i];
    // Fragment 0 belongs to no block. Because the fragment must point back to its block, two
    // blocks cannot share one.
    Check(f > 0 && f < n && k.Fragments[f].BlockIndex == static_cast<int32_t>(i));
  }
  for (int32_t f = 0; f < n; ++f) {
    const THtmlNgFragment& fr = k.Fragments[f];
    // This must hold even where Length gave a block a size that is not finite.
    Check(Finite(fr.Bounds) && Finite(fr.ContentBox) && Finite(fr.BorderBox));
    int32_t previous = -1;
    for (const int32_t c : fr.ChildIndexes) {
      // Strictly rising indexes rule out a child listed twice, and the parent test rules out one
      // listed under two fragments.
      Check(c > previous && c < n && k.Fragments[c].ParentIndex == f);
      previous = c;
    }
  }
  Check(std::isfinite(k.EstimatedContentHeight));
  return 0;
}
