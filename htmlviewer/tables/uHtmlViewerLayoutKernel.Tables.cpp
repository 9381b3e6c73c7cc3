// Fragments without a block of their own: line boxes of text blocks, and for tables the wrapper,
// the sections and the cells, with the kernel's own column estimate from the row's hints, the
// cells' minimums and the widths of tables nested in a cell.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace zef::html::detail_kernel_tables {

// NaN and infinities become 0 like negative values do, so the position sums built on this stay
// finite.
double TPos(float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0; }

TRectF TRect(double l, double t, double r, double b) {
  return TRectF{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
}

// The whole text must be a number: "12.5" gives 12.5, while an empty text, a leading plus or a
// trailing unit fails. AValue may already be written when the result is false, as for "12px", so
// callers must test the result first. The parse does not depend on the locale.
bool ParseInvariantNumber(u16string_view AText, double& AValue) {
  std::string narrow;
  for (const char16_t c : AText) {
    // Rejected before the cast, which would keep only the low byte: U+0131 would otherwise pass as
    // the digit 1 (0x31).
    if (c >= 0x80) return false;
    narrow += static_cast<char>(c);
  }
  const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), AValue);
  return ec == std::errc() && end == narrow.data() + narrow.size() && std::isfinite(AValue);
}

double CellSpacingOf(const THtmlLayoutBlock& ARow) {
  return ARow.Table->TableBorderCollapse ? 0.0 : TPos(ARow.Rare->TableCellSpacing);
}

double RowSpacingOf(const THtmlLayoutBlock& ARow) {
  return ARow.Table->TableBorderCollapse ? 0.0 : TPos(TableRowSpacingOf(ARow));
}

// The border the first row's block gives the table's box: none when the borders collapse, where a
// row's border joins its cells' lines instead.
double RowFrameWidthOf(const THtmlLayoutBlock& ARow) {
  return ARow.Table->TableBorderCollapse ? 0.0 : TPos(ARow.BorderWidth);
}

// The cells of row ARow against its fragment's content box and the table's columns.
void BuildCells(THtmlKernelBuildState& S, int32_t ARow, int32_t AFragment, const std::vector<float>& AWidths,
                const std::vector<float>& AOffsets, double ASpacing) {
  THtmlLayoutKernel& k = *S.Kernel;
  const THtmlLayoutBlock& row = (*S.Blocks)[ARow];
  const int32_t count = static_cast<int32_t>(AWidths.size());
  // With no columns the upper bound of the clamp below would be -1, under its lower bound of 0.
  if (count == 0) return;
  for (size_t n = 0; n < row.CellItems.size(); ++n) {
    const THtmlLayoutCell& cell = row.CellItems[n];
    // The slot is already covered by the cell that spans into it. It still counts in n, so the
    // number in a cell's path is its place in CellItems, not among the cells drawn.
    if (cell.IsSpanContinuation) continue;
    // Copied, and fetched again for each cell, because the appends below may move the fragment
    // list and leave a reference dangling.
    const TRectF B = k.Fragments[AFragment].ContentBox;
    // A column index outside the table lands in the nearest column instead of reading past
    // AOffsets.
    const int32_t c = std::clamp(cell.ColumnIndex, 0, count - 1);
    const int32_t span = ClampKernelColumnSpan(cell.ColSpan);
    double w = 0;
    // The gaps between spanned columns belong to the cell: with widths 50, 60, 70 and a spacing of
    // 2, a span of 2 from column 0 is 50 + 2 + 60 = 112. A span that runs past the last column is
    // cut there.
    for (int32_t j = c; j < c + span && j < count; ++j) w += (j > c ? ASpacing : 0.0) + AWidths[j];
    double h = std::max(1.0f, B.Height());
    // The rows below are taken to be as high as this one: a height of 20 with a row span of 3 and
    // a row spacing of 2 gives 20 * 3 + 2 * 2 = 64.
    if (cell.RowSpan > 1) h = h * cell.RowSpan + RowSpacingOf(row) * (cell.RowSpan - 1.0);
    const double left = static_cast<double>(B.Left) + AOffsets[c];
    const TRectF R = TRect(left, B.Top, left + std::max(1.0, w), static_cast<double>(B.Top) + h);
    const THtmlSharedPath path = row.SourceNodePath + u"/cell[" + [&] {
      const std::string s = std::to_string(n);
      return u16string(s.begin(), s.end());
    }() + u"]";
    // The space comes first because the cell's fragment stores its index. It hangs under the row's
    // own space.
    const int32_t space = AppendKernelSpace(S, k.Fragments[AFragment].ConstraintSpaceIndex, ARow,
                                            mncsTableCellFormattingContext, path, row.FormattingContextPath, R.Width(),
                                            R.Left, R.Top, true);
    const int32_t f = AppendKernelFragment(S, AFragment, space, -1, path, row.FormattingContextPath, mnfTableCell,
                                           R.Width(), R.Height(), R, true);
    // The paddings as ResolveCellPercentPaddings gives them at this width, without a copy of the cell.
    const float width = R.Width();
    const double bw = TPos(cell.BorderWidth);
    const float padLeft = ResolvePxPlusPercent(cell.PaddingLeft, cell.PaddingLeftPercent, width);
    const float padTop = ResolvePxPlusPercent(cell.PaddingTop, cell.PaddingTopPercent, width);
    const float padRight = ResolvePxPlusPercent(cell.PaddingRight, cell.PaddingRightPercent, width);
    const float padBottom = ResolvePxPlusPercent(cell.PaddingBottom, cell.PaddingBottomPercent, width);
    // Replaces the content box after the append, reached by index and not by a reference taken
    // earlier. Padding and border are joined into one inset per side, with the border the same on
    // all four.
    k.Fragments[f].ContentBox =
        InsetKernelRect(R, static_cast<float>(padLeft + bw), static_cast<float>(padTop + bw),
                        static_cast<float>(padRight + bw), static_cast<float>(padBottom + bw));
  }
}

int32_t AppendSectionSpace(THtmlKernelBuildState& S, int32_t ATableSpace, int32_t AOwnerRow, const u16string& AName,
                           const u16string& AKey, float AWidth, float AX, float AY) {
  return AppendKernelSpace(S, ATableSpace, AOwnerRow, mncsTableSectionFormattingContext, AName, AKey, AWidth, AX, AY, true);
}

// Table space and wrapper at R under AParent; returns the wrapper. R by value: callers pass a
// fragment's rectangle, and appending the wrapper may move the fragment list.
int32_t AppendTableWrapper(THtmlKernelBuildState& S, int32_t AParent, int32_t AOwnerRow, const THtmlLayoutBlock& ARow,
                           const u16string& AKey, const TRectF R, int32_t& ASpace) {
  THtmlLayoutKernel& k = *S.Kernel;
  // The table's space lies under the parent's space, and the caller gets it back in ASpace so that
  // the sections can be hung under it.
  ASpace = AppendKernelSpace(S, k.Fragments[AParent].ConstraintSpaceIndex, AOwnerRow, mncsTableFormattingContext, AKey,
                             ARow.FormattingContextPath, R.Width(), R.Left, R.Top, true);
  const int32_t wrapper = AppendKernelFragment(S, AParent, ASpace, -1, AKey, ARow.FormattingContextPath, mnfTableWrapper,
                                               R.Width(), R.Height(), R, true);
  const double bw = RowFrameWidthOf(ARow);
  // The row stands for the table here: its paddings and frame become the table's inset. With R
  // from 0 to 200, a padding of 5 and a border of 1, the content runs from 6 to 194.
  k.Fragments[wrapper].ContentBox =
      InsetKernelRect(R, static_cast<float>(ARow.PaddingLeft + bw), static_cast<float>(ARow.PaddingTop + bw),
                      static_cast<float>(ARow.PaddingRight + bw), static_cast<float>(ARow.PaddingBottom + bw));
  return wrapper;
}

}  // namespace zef::html::detail_kernel_tables

namespace kt2 = zef::html::detail_kernel_tables;

// Takes 64 bits so that a list size is clamped before it is narrowed. The result is at least 1, so
// column vectors sized by it are not empty and n - 1 is a valid index.
int32_t ClampKernelColumnCount(int64_t ACount) {
  return static_cast<int32_t>(std::clamp<int64_t>(ACount, 1, kKernelMaxTableColumns));
}
// A span of zero or less counts as one column.
int32_t ClampKernelColumnSpan(int64_t ASpan) {
  return static_cast<int32_t>(std::clamp<int64_t>(ASpan, 1, kKernelMaxTableColumns));
}

u16string TableSectionTagName(THtmlLayoutTableSectionKind AKind) {
  if (AKind == mtsHead) return u"thead";
  if (AKind == mtsFoot) return u"tfoot";
  return u"tbody";
}

// A child counts only while its own ParentIndex still points here: BuildMissingTableFragments
// moves a row by setting ParentIndex alone, so a ChildIndexes list can still name a row that has
// left.
bool HasChildFragmentOfKind(const THtmlKernelBuildState& S, int32_t AFragment, THtmlNgFragmentKind AKind) {
  if (!S.ValidFragment(AFragment)) return false;
  const std::vector<THtmlNgFragment>& fr = S.Kernel->Fragments;
  for (const int32_t c : fr[AFragment].ChildIndexes)
    if (S.ValidFragment(c) && fr[c].ParentIndex == AFragment && fr[c].Kind == AKind) return true;
  return false;
}

// Clears the whole running table at once: wrapper, section, offsets and the cached column widths,
// so nothing of one table is carried into the next.
void ResetKernelTableState(THtmlKernelBuildState& S) { S.Table = THtmlKernelTableState{}; }

// Returns the section fragment that row AIndex belongs in, opening a wrapper or a section when
// needed. Rows must come in document order, with AccountKernelTableRow called after each one,
// because a new section or table starts at the offsets and cursors that call moves on. AParent
// must be a valid fragment; it is used as an index without a test.
int32_t KernelTableStep(THtmlKernelBuildState& S, int32_t AIndex, const THtmlLayoutBlock& ARow, int32_t AParent) {
  THtmlLayoutKernel& k = *S.Kernel;
  THtmlKernelTableState& t = S.Table;
  const u16string key(TrimmedView(ARow.TableKey));
  // A row continues the current table only under the same trimmed key and the same parent. Equal
  // keys under two parents make two wrappers.
  if (!S.ValidFragment(t.Wrapper) || key != t.Key || AParent != t.Parent) {
    const TRectF C = k.Fragments[AParent].ContentBox;
    const double A0 = static_cast<double>(C.Width()) - kt2::TPos(ARow.MarginLeft) - kt2::TPos(ARow.MarginRight);
    // A percentage is of the containing block, not of what its side margins leave: a table of
    // 100 % with a margin is as wide as its container and overflows by the margin.
    const bool percent = ARow.WidthPercent > 0 && !ARow.MarginLeftAuto && !ARow.MarginRightAuto;
    // The insets come off the percentage base, the margins do not: in a container 800 wide with
    // insets of 8 and 8, a table of 100 % resolves against 784. Other tables resolve against the
    // width left by the margins.
    const double body = static_cast<double>(ARow.Rare->BodyInsetLeft) + ARow.Rare->BodyInsetRight;
    const float TW = ResolveUsedWidth(ARow, false, static_cast<float>(percent ? C.Width() - body : A0));
    // An estimate made before the rows are placed. AccountKernelTableRow later stretches the
    // wrapper where rows reach lower, but does not shrink it.
    const float TH = EstimateBlockHeight(S, AIndex, ARow, TW);
    // The cursor is a distance from the parent's content top, not an absolute position.
    const double y = static_cast<double>(C.Top) + S.Flow[AParent].Cursor + kt2::TPos(ARow.MarginTop);
    double x;
    // A block of a wrapper that left no block stands in that wrapper's box, auto margins too.
    double boxLeft = C.Left, boxRight = C.Right;
    KernelFlowBoxOfBlock(S, AParent, ARow, C, boxLeft, boxRight);
    // For a centred table in a box from 0 to 600 with a left margin of 20 and a width of 400, the
    // room is 580 and x is 20 + 90 = 110. A table wider than the room starts at the left margin
    // and spills over on the right only.
    const double boxRoom = boxRight - boxLeft - kt2::TPos(ARow.MarginLeft) - kt2::TPos(ARow.MarginRight);
    // Centred by an align attribute, a side margin of its own stays: the table is centred in what it leaves.
    if (ARow.MarginLeftAuto && ARow.MarginRightAuto)
      x = boxLeft + kt2::TPos(ARow.MarginLeft) + std::max(0.0, (boxRoom - TW) * 0.5);
    else if (ARow.MarginLeftAuto) x = boxRight - kt2::TPos(ARow.MarginRight) - TW;
    else {
      if (ARow.FlowRightToLeft) x = boxRight - kt2::TPos(ARow.MarginRight) - TW;
      else x = boxLeft + kt2::TPos(ARow.MarginLeft);
    }
    const TRectF R = kt2::TRect(x, y, x + TW, y + TH);
    int32_t space = -1;
    const int32_t wrapper = kt2::AppendTableWrapper(S, AParent, AIndex, ARow, key, R, space);
    // Reset before the new values go in, so that the previous table's section, section offset and
    // cached columns are not reused for this one.
    t = THtmlKernelTableState{};
    t.Key = key;
    t.Parent = AParent;
    t.Wrapper = wrapper;
    t.TableSpace = space;
    // A copy from before the rows are accounted. Its bottom is not kept up to date, so only its
    // top, sides and width may be relied on.
    t.Content = k.Fragments[wrapper].ContentBox;
    // This row's hints, cells and spacing decide the columns for every row of the table.
    t.FirstRow = AIndex;
  }
  // A change of kind opens a new section, even when that kind occurred earlier: body, foot, body
  // makes three sections, the first and last with the same path.
  if (!S.ValidFragment(t.Section) || t.SectionKind != ARow.Table->TableSectionKind) {
    const TRectF T = t.Content;
    // SectionOffset is how far down the rows so far reach: with a content top of 100 and rows
    // ending at 160 it is 60, and the new section starts at 160.
    const double top = static_cast<double>(T.Top) + t.SectionOffset;
    t.SectionKind = ARow.Table->TableSectionKind;
    const u16string name = t.Key + u"/" + TableSectionTagName(t.SectionKind);
    t.SectionSpace = kt2::AppendSectionSpace(S, t.TableSpace, AIndex, name, t.Key, T.Width(), T.Left, static_cast<float>(top));
    // Starts with no height; AccountKernelTableRow pulls its bottom down as rows are added.
    t.Section = AppendKernelFragment(S, t.Wrapper, t.SectionSpace, -1, name, t.Key, mnfTableSection, T.Width(), 0,
                                     kt2::TRect(T.Left, top, T.Right, top), true);
  }
  return t.Section;
}

// Carries the row's bottom edge outwards: section cursor, section box, wrapper, then the parent's
// cursor. The row's bounds must be final by then. Each value only grows, so a row ending higher
// than an earlier one pulls nothing back.
void AccountKernelTableRow(THtmlKernelBuildState& S, const THtmlLayoutBlock& ARow, int32_t ARowFragment,
                           float ASectionContentTop, float AParentContentTop) {
  THtmlLayoutKernel& k = *S.Kernel;
  THtmlKernelTableState& t = S.Table;
  if (!S.ValidFragment(ARowFragment)) return;
  const float b = k.Fragments[ARowFragment].Bounds.Bottom;
  if (S.ValidFragment(t.Section))
    S.Flow[t.Section].Cursor = static_cast<float>(std::max<double>(S.Flow[t.Section].Cursor, static_cast<double>(b) - ASectionContentTop));
  if (!S.ValidFragment(t.Wrapper)) return;
  t.SectionOffset = static_cast<float>(std::max<double>(t.SectionOffset, static_cast<double>(b) - t.Content.Top));
  if (S.ValidFragment(t.Section)) {
    THtmlNgFragment& sec = k.Fragments[t.Section];
    if (sec.Bounds.Bottom < b) {
      // Both boxes share one bottom edge, as the section has neither padding nor border.
      sec.Bounds.Bottom = sec.ContentBox.Bottom = b;
      sec.BlockSize = sec.Bounds.Height();
    }
  }
  THtmlNgFragment& w = k.Fragments[t.Wrapper];
  // Rows that stay within the estimated height leave the wrapper as it is.
  if (w.ContentBox.Bottom < b) {
    w.ContentBox.Bottom = b;
    // The padding and frame under the rows are added again: a row ending at 180 with a bottom
    // padding of 4 and a border of 1 puts the wrapper's edge at 185.
    w.Bounds.Bottom =
        static_cast<float>(b + std::max(0.0, static_cast<double>(ARow.PaddingBottom) + kt2::RowFrameWidthOf(ARow)));
    w.BorderBox = w.Bounds;
    w.BlockSize = w.Bounds.Height();
  }
  // Must follow the wrapper's update, whose bottom it reads. A wrapper ending at 185 in a parent
  // whose content starts at 50, with a bottom margin of 10, moves the cursor to 145, where the
  // next block begins.
  if (S.ValidFragment(t.Parent))
    S.Flow[t.Parent].Cursor = static_cast<float>(std::max<double>(
        S.Flow[t.Parent].Cursor, static_cast<double>(w.Bounds.Bottom) - AParentContentTop + kt2::TPos(ARow.MarginBottom)));
}

// Reads the running table state, so it has to be called while the row's own table is still the
// current one. A row that already has cells is left alone.
void BuildTableRowCellFragments(THtmlKernelBuildState& S, int32_t ARow, int32_t AFragment) {
  THtmlKernelTableState& t = S.Table;
  if (!S.ValidFragment(AFragment) || !S.ValidBlock(ARow) || HasChildFragmentOfKind(S, AFragment, mnfTableCell)) return;
  if (!S.ValidBlock(t.FirstRow) || !(t.Content.Width() > 0)) return;
  // BuildMissingTableFragments has no such height test, so it can still give these rows cells, at
  // least 1 high.
  if (!(S.Kernel->Fragments[AFragment].ContentBox.Height() > 0)) return;
  const THtmlLayoutBlock& first = (*S.Blocks)[t.FirstRow];
  const float width = std::max(1.0f, t.Content.Width());
  // The estimate scans the markup of the cells, so it is made once per table and width, and the
  // following rows reuse it. That also keeps their columns aligned.
  if (t.ColumnsWidth != width) {
    EstimateKernelTableColumns(first, width, t.ColumnWidths, t.ColumnOffsets);
    t.ColumnsWidth = width;
    ++S.ColumnEstimateCount;
  }
  kt2::BuildCells(S, ARow, AFragment, t.ColumnWidths, t.ColumnOffsets, kt2::CellSpacingOf(first));
}

// Completes rows that have no cells yet. Adjacent rows with the same key form one table; a wrapper
// or section that exists is reused, otherwise one is added and the row moved under it. Relies on
// BlockToFragmentIndexes having an entry for each block.
void BuildMissingTableFragments(THtmlKernelBuildState& S) {
  THtmlLayoutKernel& k = *S.Kernel;
  const std::vector<THtmlLayoutBlock>& blocks = *S.Blocks;
  const int32_t n = S.BlockCount();
  int32_t a = 0;
  while (a < n) {
    const THtmlLayoutBlock& first = blocks[a];
    const u16string_view key = TrimmedView(first.TableKey);
    if (first.Kind != mlbTableRow || key.empty()) {
      ++a;
      continue;
    }
    int32_t end = a + 1;
    while (end < n && blocks[end].Kind == mlbTableRow && TrimmedView(blocks[end].TableKey) == key) ++end;
    const int32_t groupStart = a;
    // Moved on before the exits below, so that a group which is skipped does not stop the loop.
    a = end;
    // The first row's fragment decides for the whole group: without it no row of the group is
    // completed.
    const int32_t f0 = k.BlockToFragmentIndexes[groupStart];
    if (!S.ValidFragment(f0)) continue;
    const int32_t P0 = k.Fragments[f0].ParentIndex;
    int32_t section = -1, wrapper = -1, tableSpace = -1;
    const u16string keyText(key);
    if (S.ValidFragment(P0) && k.Fragments[P0].Kind == mnfTableSection &&
        S.ValidFragment(k.Fragments[P0].ParentIndex) && k.Fragments[k.Fragments[P0].ParentIndex].Kind == mnfTableWrapper) {
      // The row already sits in a section inside a wrapper, so both are taken over along with the
      // table's space.
      section = P0;
      wrapper = k.Fragments[P0].ParentIndex;
      tableSpace = k.Fragments[wrapper].ConstraintSpaceIndex;
    } else if (S.ValidFragment(P0)) {
      wrapper = zef::html::detail_kernel_tables::AppendTableWrapper(S, P0, groupStart, first, keyText,
                                                                    k.Fragments[f0].Bounds, tableSpace);
    } else {
      continue;
    }
    std::vector<float> widths, offsets;
    bool haveColumns = false;  // estimated when the first row without cells needs them
    const double spacing = kt2::CellSpacingOf(first);
    THtmlLayoutTableSectionKind kind = mtsBody;
    for (int32_t r = groupStart; r < end; ++r) {
      const int32_t fr = k.BlockToFragmentIndexes[r];
      // Rows with cells keep their place, so a second pass adds nothing to them.
      if (!S.ValidFragment(fr) || HasChildFragmentOfKind(S, fr, mnfTableCell)) continue;
      const int32_t parent = k.Fragments[fr].ParentIndex;
      if (S.ValidFragment(parent) && k.Fragments[parent].Kind == mnfTableSection) {
        // Later rows of the same kind that have no section of their own join this one.
        section = parent;
        kind = blocks[r].Table->TableSectionKind;
      } else if (!S.ValidFragment(section) || kind != blocks[r].Table->TableSectionKind) {
        kind = blocks[r].Table->TableSectionKind;
        const u16string name = keyText + u"/" + TableSectionTagName(kind);
        const TRectF wc = k.Fragments[wrapper].ContentBox;
        const TRectF rb = k.Fragments[fr].Bounds;
        // The section takes the full content width of the wrapper but starts at the top of the row
        // that needed it.
        const int32_t sp = kt2::AppendSectionSpace(S, tableSpace, r, name, keyText, wc.Width(), wc.Left, rb.Top);
        section = AppendKernelFragment(S, wrapper, sp, -1, name, keyText, mnfTableSection, wc.Width(), rb.Height(), rb, true);
        k.Fragments[fr].ParentIndex = section;
      } else {
        k.Fragments[fr].ParentIndex = section;
      }
      if (!haveColumns) {
        EstimateKernelTableColumns(first, std::max(1.0f, k.Fragments[wrapper].ContentBox.Width()), widths, offsets);
        ++S.ColumnEstimateCount;
        haveColumns = true;
      }
      kt2::BuildCells(S, r, fr, widths, offsets, spacing);
    }
  }
}

// A cache of a single entry. The reference points into S, and the next call for another block or
// width overwrites what it shows, so callers must finish with it first. A hit assumes that the
// block's content has not changed since.
const THtmlKernelBuildState::TInlineLines& KernelInlineLines(THtmlKernelBuildState& S, int32_t ABlockIndex,
                                                              const THtmlLayoutBlock& ABlock, float AWidth) {
  THtmlKernelBuildState::TInlineLines& last = S.LastInlineLines;
  // Compared as bits, so that a NaN width matches itself; with a float comparison it would be laid
  // out again on each call.
  const uint32_t bits = std::bit_cast<uint32_t>(AWidth);
  // A negative index identifies no block, so it is laid out afresh each time.
  if (ABlockIndex < 0 || last.Block != ABlockIndex || last.WidthBits != bits) {
    LayoutInlineLines(ABlock, AWidth, last.Widths, last.Heights);
    last.Block = ABlockIndex;
    last.WidthBits = bits;
  }
  return last;
}

void BuildBlockLineBoxFragments(THtmlKernelBuildState& S, int32_t ABlock, int32_t AFragment) {
  if (!S.ValidBlock(ABlock) || !S.ValidFragment(AFragment)) return;
  const THtmlLayoutBlock& block = (*S.Blocks)[ABlock];
  if (HasChildFragmentOfKind(S, AFragment, mnfLineBox) || !IsInlineTextBlock(block)) return;
  // A copy, since the appends in the loop may move the fragment list.
  const TRectF B = S.Kernel->Fragments[AFragment].ContentBox;
  // Written as negations so that a NaN size also ends here.
  if (!(B.Width() > 0) || !(B.Height() > 0)) return;
  const THtmlKernelBuildState::TInlineLines& lines = KernelInlineLines(S, ABlock, block, B.Width());
  const std::vector<float>& widths = lines.Widths;
  const std::vector<float>& heights = lines.Heights;
  const int32_t space = S.Kernel->Fragments[AFragment].ConstraintSpaceIndex;
  double y = B.Top;
  for (size_t n = 0; n < widths.size(); ++n) {
    // Lines past a capped height are clamped into the content box: empty, never inverted.
    const double top = std::min(y, static_cast<double>(B.Bottom));
    // In a box from 0 to 50 with three lines of 20, the third runs from 40 to 50, and a fourth
    // would be an empty line at 50.
    const double bottom = std::max(top, std::min(static_cast<double>(B.Bottom), y + heights[n]));
    // An empty line still gets a width of 1, and no line is wider than the content box.
    const double right = static_cast<double>(B.Left) + std::min<double>(B.Width(), std::max(1.0f, widths[n]));
    const TRectF R = kt2::TRect(B.Left, top, right, bottom);
    const std::string num = std::to_string(n);
    AppendKernelFragment(S, AFragment, space, -1, block.SourceNodePath + u"/line[" + u16string(num.begin(), num.end()) + u"]",
                         block.FormattingContextPath, mnfLineBox, R.Width(), R.Height(), R, false);
    // Moves on by the full height even when the line was cut, so later lines do not slide back
    // into the box.
    y += heights[n];
  }
}

void BuildMissingLineBoxFragments(THtmlKernelBuildState& S) {
  const int32_t n = S.BlockCount();
  for (int32_t i = 0; i < n; ++i) BuildBlockLineBoxFragments(S, i, S.Kernel->BlockToFragmentIndexes[i]);
}

// The result is the largest of several candidates: the declared minimum, pixel width and image
// width, the widths named in the cell's markup, and the longest word. Padding and border are added
// to the markup and word candidates only.
float EstimateKernelCellMinWidth(float ATableWidth, const THtmlLayoutCell& ACell) {
  const THtmlLayoutCell& c = ACell;
  double e = kt2::TPos(c.MinWidthPx);
  if (c.WidthPx > 0) e = std::max(e, static_cast<double>(c.WidthPx));
  if (c.ImageWidth > 0) e = std::max(e, static_cast<double>(c.ImageWidth));
  const double edges = static_cast<double>(c.PaddingLeft) + c.PaddingRight + 2.0 * c.BorderWidth;
  u16string html(TrimmedView(c.NestedHtml));
  if (html.empty()) html = u16string(TrimmedView(c.ContentHtml));
  if (!html.empty()) {
    double best = 0;
    for (const u16string_view tagText : HtmlTableStartTags(html)) {
      if (AsciiPosText(u"width", tagText) == kHtmlNoPosition) continue;  // both widths name it
      const u16string tag(tagText);
      // Percentages are skipped. The lookahead also refuses a digit or point after the number,
      // because for "50%" the pattern could otherwise step back and accept the 5.
      for (const TMatch& m : TCachedRegEx::Matches(
               tag, u"(?is)\\bwidth\\s*=\\s*[\"']?\\s*([0-9]+(?:\\.[0-9]+)?)(?![0-9.]|\\s*%)")) {
        double v = 0;
        if (m.Groups.size() > 1 && kt2::ParseInvariantNumber(m.Groups[1].Value, v)) best = std::max(best, v);
      }
      best = std::max(best, static_cast<double>(TagStyleAttributeWidthPx(tag)));
    }
    // Widths found in markup are capped at the table's width: a nested table of 600 in a table of
    // 300 asks for 300. The declared widths above are not capped.
    if (best > 0) e = std::max(e, std::min<double>(ATableWidth, best + edges));
  }
  u16string_view text = TrimmedView(c.Text);
  if (text.empty()) text = TrimmedView(c.ContentHtml);
  if (text.empty()) text = TrimmedView(c.NestedHtml);
  if (!text.empty()) {
    // A character is taken as 0.54 of the font size: at size 16 without letter spacing that is
    // 8.64, so a word of ten needs 86.4 plus the edges. Negative letter spacing counts as 0.
    const double advance = std::max(4.0, c.FontSize * 0.54 + kt2::TPos(c.LetterSpacing));
    size_t longest = 0, i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
      // Only these four characters end a word, so words joined by a no-break space count as one.
      // Length is in UTF-16 units.
      size_t j = i;
      while (j < text.size() && !(text[j] == u' ' || text[j] == u'\t' || text[j] == u'\n' || text[j] == u'\r')) ++j;
      if (j > i) longest = std::max(longest, TrimmedView(text.substr(i, j - i)).size());
      i = j;
    }
    if (longest == 0) longest = text.size();
    e = std::max(e, longest * advance + edges);
  }
  return static_cast<float>(e);
}

// Keeps two values per column: m, the minimum, and w, the wanted width, which stays at or above m.
// Both start from the hints and are raised by this one row's cells; then spare width is handed
// out, or the columns are shrunk towards m when they do not fit.
void EstimateKernelTableColumns(const THtmlLayoutBlock& ARow, float ATableWidth, std::vector<float>& AWidths,
                                std::vector<float>& AOffsets) {
  const THtmlLayoutBlock& r = ARow;
  const int32_t n = ClampKernelColumnCount(std::max<int64_t>(
      {static_cast<int64_t>(r.Table->TableColumnMinPercentHints.size()),
       static_cast<int64_t>(r.Table->TableColumnMinHints.size()),
       static_cast<int64_t>(r.Table->TableColumnPercentHints.size()),
       static_cast<int64_t>(r.Table->TableColumnHints.size()), static_cast<int64_t>(r.Table->TableColumnCount)}));
  const double s = kt2::CellSpacingOf(r);
  const double W = std::isfinite(ATableWidth) ? ATableWidth : 1.0;
  // Spacing counts only between columns: 300 wide with 3 columns and a spacing of 2 leaves 296.
  // Percentage hints are taken of this value, so 25 % is 74.
  const double a = std::max(24.0, W - s * std::max(0, n - 1));
  std::vector<double> m(n, 0), w(n, 0);
  for (int32_t j = 0; j < n; ++j) {
    if (j < static_cast<int32_t>(r.Table->TableColumnMinHints.size()))
      m[j] = kt2::TPos(r.Table->TableColumnMinHints[j]);
    if (j < static_cast<int32_t>(r.Table->TableColumnMinPercentHints.size()))
      m[j] = std::max(m[j], a * r.Table->TableColumnMinPercentHints[j] * 0.01);
    w[j] = m[j];
    if (j < static_cast<int32_t>(r.Table->TableColumnHints.size()))
      w[j] = std::max<double>(w[j], r.Table->TableColumnHints[j]);
    if (j < static_cast<int32_t>(r.Table->TableColumnPercentHints.size()))
      w[j] = std::max(w[j], a * r.Table->TableColumnPercentHints[j] * 0.01);
  }
  for (const THtmlLayoutCell& cell : r.CellItems) {
    if (cell.IsSpanContinuation) continue;
    const int32_t k = ClampKernelColumnSpan(cell.ColSpan);
    double e = EstimateKernelCellMinWidth(static_cast<float>(W), cell);
    if (!(e > 0)) continue;
    const int32_t c = std::clamp(cell.ColumnIndex, 0, n - 1);
    // The gaps inside a span already supply part of the need: 100 over 2 columns with a spacing of
    // 2 leaves 98 for the columns themselves.
    e = std::max(0.0, e - s * std::max(0, k - 1));
    if (k == 1) {
      m[c] = std::max(m[c], e);
      w[c] = std::max(w[c], m[c]);
      continue;
    }
    const int32_t last = std::min(n, c + k);
    double sum = 0;
    int32_t open = 0;
    for (int32_t j = c; j < last; ++j) {
      sum += m[j];
      if (w[j] <= 0) ++open;
    }
    if (e > sum) {
      // Columns without a width take the whole shortfall if the span has any. With minimums 30 and
      // 0 and a need of 98, the second column gets 68 and the first stays at 30.
      const double share = (e - sum) / (open > 0 ? open : k);
      for (int32_t j = c; j < last; ++j)
        if (open == 0 || w[j] <= 0) {
          m[j] += share;
          w[j] = std::max(w[j], m[j]);
        }
    }
  }
  int32_t open = 0;
  double fixed = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (w[j] <= 0) ++open;
    else fixed += w[j];
  }
  const double rest = a - fixed;
  if (open > 0) {
    for (int32_t j = 0; j < n; ++j)
      if (w[j] <= 0) w[j] = std::max(m[j], std::max(24.0, rest / open));
  } else if (rest > 0) {
    // The spare width goes out in equal parts, not in proportion: 100 and 150 in 296 become 123
    // and 173.
    for (int32_t j = 0; j < n; ++j) w[j] += rest / n;
  }
  double total = 0;
  for (const double v : w) total += v;
  if (total > a && total > 0) {
    const double scale = a / total;
    total = 0;
    for (int32_t j = 0; j < n; ++j) {
      w[j] = std::max(m[j], w[j] * scale);
      total += w[j];
    }
    // Minimums can keep the sum above the width: the excess comes out of the columns in order.
    double excess = total - a;
    // With 200 available, widths 100 and 300 and minimums 0 and 180, scaling gives 50 and 180. The
    // excess of 30 comes out of the first column, leaving 20. If the minimums alone are too wide,
    // the rest of the excess stays and the columns overflow.
    for (int32_t j = 0; j < n && excess > 0; ++j) {
      const double give = std::min(excess, std::max(0.0, w[j] - m[j]));
      w[j] -= give;
      excess -= give;
    }
  }
  AWidths.assign(n, 0);
  AOffsets.assign(n, 0);
  for (int32_t j = 0; j < n; ++j) {
    AWidths[j] = static_cast<float>(w[j]);
    // Offsets count from the content's left edge with no spacing before the first column: a first
    // column of 50 with a spacing of 2 puts the second at 52.
    if (j > 0) AOffsets[j] = static_cast<float>(static_cast<double>(AOffsets[j - 1]) + w[j - 1] + s);
  }
}
