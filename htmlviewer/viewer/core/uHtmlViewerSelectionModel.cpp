/*
 * Flattens paint items into an ordered list of selectable tokens and keeps the selection as two
 * points, each a token index and a text offset, into that list. Collection walks items, table
 * cells and nested HTML, adding up offsets so that all tokens share one coordinate space. The
 * model fetches the list through EnsureTokens when it is needed, and hit tests, key moves,
 * copying, format queries and flat offsets read it. Since points are indexes, a new list means
 * clamping them. The const methods read the list as it stands and rely on an earlier build.
 * Changes made through pointer, key or range calls end in Changed.
 */
#include "htmlviewer/viewer/core/uHtmlViewerSelectionModel.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/tables/uHtmlViewerTableCellContentLayout.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "platform/rtl/zefRtl.Base64.h"

namespace {

TRectF MovedSelectableRect(const TRectF& ARect, TPointF AOffset) {
  return {ARect.Left + AOffset.X, ARect.Top + AOffset.Y, ARect.Right + AOffset.X, ARect.Bottom + AOffset.Y};
}

// Written so that a NaN extent counts as no area too.
bool HasPositiveArea(const TRectF& ARect) { return ARect.Width() > 0 && ARect.Height() > 0; }

// An image or rule as one U+FFFC token of its source node.
THtmlSelectableTextToken ObjectSelectable(const TRectF& ARect, uint64_t ANodeId, bool AIsImage,
                                          const std::u16string& AImageUrl) {
  THtmlSelectableTextToken t;
  t.Rect = ARect;
  // One character of text gives an object two caret positions, offset 0 before it and offset 1
  // after it.
  t.Text = std::u16string(1, kObjectReplacementChar);
  t.Direction = mtdLtr;
  t.SourceNodeId = ANodeId;
  t.SourceTextOffset = 0;
  t.SourceTextLength = 1;
  t.IsObject = true;
  t.IsImage = AIsImage;
  if (AIsImage) t.ImageUrl = AImageUrl;
  return t;
}

}  // namespace

// Turns one laid-out token into a selectable one, or adds nothing when it has no area, no text or
// no source to point to.
void AddLayoutTokenAsSelectable(THtmlSelectableTokens& ATokens, const THtmlTextLayoutToken& AToken, TPointF AOffset,
                                bool AStartsBlock) {
  TRectF box = AToken.Rect;
  // A break without width gets a small box at the side where its line starts, growing left from
  // the right edge in right-to-left text. This must come before the area test, which would drop
  // the break.
  if (AToken.IsStructuralBreak && !(box.Width() > 0)) {
    if (AToken.TextDirection == mtdRtl)
      box.Left = box.Right - kSelectableBreakWidth;
    else
      box.Right = box.Left + kSelectableBreakWidth;
  }
  if (!HasPositiveArea(box)) return;
  // Empty text offers no place for a caret; a structural break may be empty because it becomes an
  // object below.
  if (AToken.Kind == mlrText && AToken.Text.empty() && !AToken.IsStructuralBreak) return;
  // Without a source node a selected image or control could not be traced back to the document.
  if ((AToken.Kind == mlrImage || AToken.Kind == mlrFormControl) && AToken.SourceNodeId == 0) return;
  THtmlSelectableTextToken t;
  t.Rect = MovedSelectableRect(box, AOffset);
  // Form controls and breaks are objects like images, so they are selected whole, but IsImage
  // stays false for them.
  t.IsObject = AToken.Kind == mlrImage || AToken.Kind == mlrFormControl || AToken.IsStructuralBreak;
  t.IsImage = AToken.Kind == mlrImage;
  if (t.IsImage) t.ImageUrl = AToken.Item().ImageKey;
  t.IsLineBreak = AToken.IsStructuralBreak;
  t.IsEditorPlaceholder = AToken.IsEditorPlaceholder;
  t.StartsTextBlock = AStartsBlock;
  t.Text = t.IsObject ? std::u16string(1, kObjectReplacementChar) : AToken.Text.Str();
  // A hyphen shown where the line wrapped is the soft hyphen of the source.
  if (AToken.ShowsSoftHyphen && !t.IsObject && !t.Text.empty()) t.Text.back() = u'\u00AD';
  t.Direction = AToken.TextDirection;
  t.SourceNodeId = AToken.SourceNodeId;
  // An object covers 0 to 1 of its node. Text keeps its own offset in the node, because one text
  // node may be split over several tokens.
  if (t.IsObject) {
    t.SourceTextOffset = 0;
    t.SourceTextLength = 1;
  } else {
    t.SourceTextOffset = AToken.SourceTextOffset;
    t.SourceTextLength = AToken.SourceTextLength;
    t.CollapsedTrailingWidth = AToken.CollapsedTrailingWidth;
  }
  // The line's origin moves with the token, as TryGetCaretLinePosition subtracts it from caret
  // positions; the available width is a length and stays.
  t.LineOriginX = AToken.LineOriginX + AOffset.X;
  t.LineAvailableWidth = AToken.LineAvailableWidth;
  t.FontSize = AToken.Style().FontSize;
  t.FontFamily = AToken.Style().FontFamily;
  t.FontColor = AToken.Style().FontColor;
  t.BackgroundColor = AToken.Style().BackgroundColor;
  t.FontStyles = AToken.Style().FontStyles;
  t.StrikeThrough = AToken.Style().StrikeThrough;
  ATokens.push_back(std::move(t));
}

// For a text item that has no layout tokens: the whole text becomes one left-to-right token, with
// its source fields left at their defaults.
void AddTextItemAsSelectable(THtmlSelectableTokens& ATokens, const THtmlPaintItem& AItem, TPointF AOffset) {
  if (!HasPositiveArea(AItem.Rect)) return;
  THtmlSelectableTextToken t;
  t.Rect = MovedSelectableRect(AItem.Rect, AOffset);
  t.Text = AItem.Text;
  t.Direction = mtdLtr;
  t.StartsTextBlock = true;
  ATokens.push_back(std::move(t));
}

void AddObjectItemAsSelectable(THtmlSelectableTokens& ATokens, const THtmlPaintItem& AItem, TPointF AOffset) {
  TRectF box = AItem.Rect;
  // A rule without height grows both up and down, so that it passes the area test and can be hit
  // with the pointer.
  if (AItem.Kind == mpiRule && !(box.Height() > 0)) {
    box.Top -= kSelectableRuleGrow;
    box.Bottom += kSelectableRuleGrow;
  }
  if (AItem.SourceNodeId == 0 || !HasPositiveArea(box)) return;
  ATokens.push_back(ObjectSelectable(MovedSelectableRect(box, AOffset), AItem.SourceNodeId, AItem.Kind == mpiImage,
                                     AItem.Image().ImageKey));
}

void CollectSelectableTokens(const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, int32_t ADepth,
                             const THtmlSelectableCollectHooks& AHooks, THtmlSelectableTokens& ATokens) {
  // Bounds the recursion through nested HTML and the cells' nested HTML.
  if (ADepth > kSelectableMaxDepth) return;
  for (const THtmlPaintItem& item : AItems) {
    // Skips the item whole, with its cells and nested content.
    if (item.VisibilityHidden) continue;
    if (item.Kind == mpiRule || item.Kind == mpiImage) {
      AddObjectItemAsSelectable(ATokens, item, AOffset);
    } else if (!item.TextTokens.empty()) {
      // Marks the first token of a text item as the start of a block; tokens of other item kinds
      // are passed as not starting one.
      bool first = item.Kind == mpiText;
      for (const THtmlTextLayoutToken& token : item.TextTokens) {
        AddLayoutTokenAsSelectable(ATokens, token, AOffset, first);
        first = false;
      }
    } else if (item.Kind == mpiText && !item.Text.empty()) {
      AddTextItemAsSelectable(ATokens, item, AOffset);
    }
    if ((item.Kind == mpiTableRow || item.Kind == mpiTableGroup) && AHooks.CellSelectables) {
      // Cells pair up by index, so the shorter list sets the count. The text list may be shorter
      // still, and such a cell gets an empty text.
      const size_t cells = std::min(item.Table().CellItems.size(), item.Table().CellRects.size());
      for (size_t c = 0; c < cells; ++c) {
        if (item.Table().CellItems[c].VisibilityHidden) continue;
        AHooks.CellSelectables(item.Table().CellItems[c],
                               c < item.Table().Cells.size() ? item.Table().Cells[c] : std::u16string(),
                               item.Table().CellRects[c], AOffset, ADepth, ATokens);
      }
    }
    // Testing the next depth here avoids laying out nested items that the recursive call would
    // refuse.
    if (!item.Nested().NestedHtml.empty() && AHooks.NestedItems && ADepth + 1 <= kSelectableMaxDepth) {
      const TRectF content = PaintItemContentRect(item);
      if (content.Width() > 0) {
        const std::vector<THtmlPaintItem> nested = AHooks.NestedItems(item.Nested().NestedHtml, content.Width());
        // Nested items are laid out from their own origin, so the content corner is added: offset
        // (10, 100) with content at (20, 5) gives (30, 105).
        CollectSelectableTokens(nested, {AOffset.X + content.Left, AOffset.Y + content.Top}, ADepth + 1, AHooks,
                                ATokens);
      }
    }
  }
}

namespace zef::html::detail_selcells {

// The cell with its runs, or with its fragment's text as one plain run; false for blank text.
bool SelectableParagraphCell(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                             const std::u16string& AText, THtmlLayoutCell& AOut) {
  // A cell's own runs win over AText: whatever text a fragment passes, such a cell yields all its
  // runs.
  if (AContext.HasMeaningfulCellRuns(ACell.Runs)) {
    AOut = ACell;
    return true;
  }
  if (IsBlankViewerText(AText)) return false;
  AOut = ACell;
  AOut.Runs = {AContext.BuildPlainCellTextRun(ACell, AText)};
  return true;
}

void AddCellParagraphTokens(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                            const std::u16string& AText, const TRectF& ARect, TPointF AOffset,
                            THtmlSelectableTokens& ATokens) {
  THtmlLayoutCell paragraphs;
  if (!SelectableParagraphCell(AContext, ACell, AText, paragraphs)) return;
  float height = 0;
  // Just AOffset is added to these tokens, so they have to be laid out in the space of ARect
  // already. The height is an output the call requires and is not used here.
  for (const THtmlTextLayoutToken& token : AContext.BuildCellParagraphTokens(paragraphs, ARect, height))
    AddLayoutTokenAsSelectable(ATokens, token, AOffset, false);
}

}  // namespace zef::html::detail_selcells

void AddTableCellSelectables(const THtmlTableCellRenderContextRef& AContext, const THtmlLayoutCell& ACell,
                             const std::u16string& ACellHtml, const TRectF& ACellRect, TPointF AOffset, int32_t ADepth,
                             const THtmlSelectableCollectHooks& AHooks, THtmlSelectableTokens& ATokens) {
  using namespace zef::html::detail_selcells;
  if (!AContext) return;
  IHtmlTableCellRenderContext& context = *AContext;
  // The cell's HTML is preferred; its plain text serves when there is none.
  const std::u16string text = ACellHtml.empty() ? ACell.Text : ACellHtml;
  const TBitmap* bitmap = nullptr;
  // Ends with either a cached bitmap or null, whatever a failed lookup left in the variable.
  // Nothing is loaded here.
  if (!IsBlankViewerText(ACell.ImageUrl) && !context.TryGetCachedBitmap(TrimViewerText(ACell.ImageUrl), bitmap))
    bitmap = nullptr;
  THtmlPreparedTableCellContent prepared;
  // A cell that cannot be split into fragments is treated as one paragraph of its plain text over
  // the whole cell, not of its HTML.
  if (!PrepareTableCellContent(AContext, ACell, text, ACellRect, bitmap, prepared)) {
    AddCellParagraphTokens(context, ACell, ACell.Text, ACellRect, AOffset, ATokens);
    return;
  }
  for (const THtmlCellContentFragment& fragment : prepared.Fragments) {
    if (!HasPositiveArea(fragment.Rect)) continue;
    switch (fragment.Kind) {
      case mcfText:
        AddCellParagraphTokens(context, ACell, fragment.Text, fragment.Rect, AOffset, ATokens);
        break;
      case mcfImage: {
        // The image's box is worked out from the cell's width limits and the bitmap, rather than
        // taken from the fragment, so that the selection covers the picture and not the space
        // around it.
        const float hint = context.ResolveCellImageWidthHint(ACell, fragment.Rect.Width());
        const float content = context.ResolveCellImageContentWidth(ACell, fragment.Rect.Width());
        const bool constrained =
            ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
        float w = 0, h = 0;
        context.ComputeRenderedImageDimensions(bitmap, constrained, hint, CellImageHeightHintIn(context, ACell, hint, bitmap), content, w, h);
        // The height limit comes before the alignment, which places the box by its final width and
        // height.
        ClampImageBoxHeight(w, h, ACell.ImageMaxHeightPx);
        const TRectF box = AlignTableCellBox(ACell.Align, fragment.Rect, w, h);
        if (HasPositiveArea(box))
          ATokens.push_back(ObjectSelectable(MovedSelectableRect(box, AOffset), ACell.ImageSourceNodeId, true,
                                             ACell.ImageUrl));
        break;
      }
      case mcfNestedHtml:
        if (!IsBlankViewerText(fragment.Text) && AHooks.NestedItems && ADepth + 1 <= kSelectableMaxDepth) {
          // The fragment's width is already known to be positive from the area test above the
          // switch.
          const std::vector<THtmlPaintItem> nested = AHooks.NestedItems(fragment.Text, fragment.Rect.Width());
          CollectSelectableTokens(nested, {AOffset.X + fragment.Rect.Left, AOffset.Y + fragment.Rect.Top},
                                  ADepth + 1, AHooks, ATokens);
        }
        break;
    }
  }
}

// The token index is clamped first because it decides the limit of the offset: {7, 12} in five
// tokens, the last of four characters, becomes {4, 4}. An index of -1 would become 0, so callers
// test for "no selection" beforehand.
THtmlTextSelectionPoint ClampSelectionPoint(const THtmlSelectableTokens& ATokens, THtmlTextSelectionPoint APoint) {
  if (ATokens.empty()) return NoTextSelectionPoint();
  APoint.TokenIndex = std::clamp(APoint.TokenIndex, 0, static_cast<int32_t>(ATokens.size()) - 1);
  APoint.TextOffset =
      std::clamp(APoint.TextOffset, 0, static_cast<int32_t>(ATokens[static_cast<size_t>(APoint.TokenIndex)].Text.size()));
  return APoint;
}

bool FindTableColumnAtPoint(const std::vector<THtmlPaintItem>& AItems, TPointF APoint, int32_t ADepth,
                            const THtmlNestedSceneItems& ANested, int32_t& AColumnIndex,
                            std::vector<float>& AColumnWidths) {
  AColumnIndex = -1;
  AColumnWidths.clear();
  if (ADepth > kSelectableMaxDepth) return false;
  // All four edges count as inside, so a point on the border between two cells belongs to the one
  // listed first.
  auto contains = [](const TRectF& r, TPointF p) { return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom; };
  // Goes backwards because later items paint over earlier ones: the topmost table at the point
  // answers.
  for (size_t i = AItems.size(); i-- > 0;) {
    const THtmlPaintItem& item = AItems[i];
    if (item.VisibilityHidden) continue;
    // Nested content is searched before the item's own columns, so an inner table wins over the
    // one around it.
    if (!item.Nested().NestedHtml.empty() && ANested) {
      const TRectF content = PaintItemContentRect(item);
      if (content.Width() > 0 && contains(content, APoint) &&
          FindTableColumnAtPoint(ANested(item.Nested().NestedHtml, content.Width()),
                                 {APoint.X - content.Left, APoint.Y - content.Top}, ADepth + 1, ANested, AColumnIndex,
                                 AColumnWidths))
        return true;
    }
    if (item.Table().TableColumnWidths.empty() || item.Table().CellRects.empty() || item.Table().TableCells.empty())
      continue;
    const size_t cells = std::min(item.Table().CellRects.size(), item.Table().TableCells.size());
    for (size_t c = 0; c < cells; ++c) {
      const int32_t column = item.Table().TableCells[c].ColumnIndex;
      // Skipping columns outside the widths guarantees that a returned index is valid in
      // AColumnWidths.
      if (!contains(item.Table().CellRects[c], APoint) || column < 0 ||
          static_cast<size_t>(column) >= item.Table().TableColumnWidths.size())
        continue;
      AColumnIndex = column;
      AColumnWidths = item.Table().TableColumnWidths;
      return true;
    }
  }
  return false;
}

// ---- the model ----

void THtmlViewerSelectionModel::EnsureTokens() {
  if (FTokensValid) return;
  THtmlSelectableTokens tokens;
  // Collected into a local list, so FTokens stays whole while the host works.
  FHost.CollectSelectionTokens(tokens);
  FTokens = std::move(tokens);
  FTokensValid = true;
  ++FBuildCount;
  // The points index the old list and may lie past the end of the new one. An absent selection,
  // -1, must be left out, or the clamp would turn it into a caret at the start.
  if (FSelection.Anchor.TokenIndex >= 0 && FSelection.Active.TokenIndex >= 0) {
    FSelection.Anchor = ClampSelectionPoint(FTokens, FSelection.Anchor);
    FSelection.Active = ClampSelectionPoint(FTokens, FSelection.Active);
  }
}

// Takes over a list the host has patched, leaving ATokens empty. It is no build, so FBuildCount
// stays as it is.
void THtmlViewerSelectionModel::AdoptPatchedTokens(THtmlSelectableTokens& ATokens) {
  FTokens = std::move(ATokens);
  ATokens.clear();
  FTokensValid = true;
  // The patch may have added or removed source nodes, so the cached ids no longer hold.
  FLogicalIdsValid = false;
  if (FSelection.Anchor.TokenIndex >= 0 && FSelection.Active.TokenIndex >= 0) {
    FSelection.Anchor = ClampSelectionPoint(FTokens, FSelection.Anchor);
    FSelection.Active = ClampSelectionPoint(FTokens, FSelection.Active);
  }
}

void THtmlViewerSelectionModel::Changed() {
  FHost.SelectionRepaint();
  FHost.SelectionChanged();
}

// Starts a drag at a press, or with AExtend moves the active end of the standing selection and
// keeps its anchor.
void THtmlViewerSelectionModel::BeginSelectionAt(TPointF APoint, bool AExtend) {
  FSelectedObjectNodeId = 0;
  ClearGoal();
  EnsureTokens();
  THtmlTextSelectionPoint hit;
  FSelectionActive = HitTestTextSelectionPoint(FTokens, APoint, hit);
  // A press that hits nothing clears the selection, even when extending.
  if (!FSelectionActive) {
    ClearSelection();
    return;
  }
  // Extending without a valid selection falls through to the last branch and starts a new one at
  // the hit.
  if (AExtend && IsValid()) {
    FSelection.Active = hit;
  } else if (!AExtend && FTokens[static_cast<size_t>(hit.TokenIndex)].IsImage) {
    // A press on an image selects all of it, offset 0 to 1, and ends the drag at once so that
    // small pointer moves do not change it.
    FSelection.Anchor = {hit.TokenIndex, 0};
    FSelection.Active = {hit.TokenIndex, 1};
    FSelectionActive = false;
  } else {
    FSelection.Anchor = hit;
    FSelection.Active = hit;
  }
  Changed();
}

void THtmlViewerSelectionModel::ExtendSelectionTo(TPointF APoint) {
  if (!FSelectionActive) return;
  THtmlTextSelectionPoint hit;
  // A point that hits no token keeps the last active end.
  if (!HitTestTextSelectionPoint(FTokens, APoint, hit)) return;
  FSelection.Active = hit;
  Changed();
}

void THtmlViewerSelectionModel::EndSelectionDrag(TPointF APoint) {
  // The final point must be applied while the drag is still on, since ExtendSelectionTo ignores
  // points after it.
  if (FSelectionActive) ExtendSelectionTo(APoint);
  FSelectionActive = false;
}

// Sets both ends to "no point" rather than to a caret, and notifies the host even when nothing was
// selected.
void THtmlViewerSelectionModel::ClearSelection() {
  ClearGoal();
  FSelectedObjectNodeId = 0;
  FHost.SelectionCancelObjectGesture();
  FSelection = {NoTextSelectionPoint(), NoTextSelectionPoint()};
  FSelectionActive = false;
  Changed();
}

void THtmlViewerSelectionModel::SelectAll() {
  ClearGoal();
  EnsureTokens();
  if (FTokens.empty()) {
    ClearSelection();
    return;
  }
  int32_t first = 0, last = static_cast<int32_t>(FTokens.size()) - 1;
  // In an editor, tokens without a source node are left off both ends, because the ends must map
  // to places in the source. Nodes 0, 5, 5, 0 select tokens 1 to 2; such tokens between the ends
  // stay in.
  if (FHost.SelectionEditable()) {
    while (first <= last && FTokens[static_cast<size_t>(first)].SourceNodeId == 0) ++first;
    while (last >= first && FTokens[static_cast<size_t>(last)].SourceNodeId == 0) --last;
    // Not one token has a source node, so there is nothing to edit.
    if (first > last) {
      ClearSelection();
      return;
    }
  }
  FSelection.Anchor = {first, 0};
  // The active end is the last one, which puts the caret after the selected text.
  FSelection.Active = {last, static_cast<int32_t>(FTokens[static_cast<size_t>(last)].Text.size())};
  FSelectionActive = false;
  Changed();
}

bool THtmlViewerSelectionModel::PointInSelection(TPointF APoint) {
  EnsureTokens();
  // A bare caret contains no point, so a press on it is not taken as a press inside the selection.
  return !IsCollapsedTextSelection(FSelection) && IsPointInTextSelection(FTokens, FSelection, APoint);
}

// False leaves the key to the caller: the document is not editable or has no selection. True means
// handled, even when the caret is at the edge and does not move.
bool THtmlViewerSelectionModel::MoveSelectionByKey(THtmlTextSelectionMove AMove, bool AExtend) {
  if (!FHost.SelectionEditable()) return false;
  EnsureTokens();
  if (!IsValid()) return false;
  const bool vertical = AMove == htmLineUp || AMove == htmLineDown || AMove == htmPageUp || AMove == htmPageDown;
  float goal = -1;
  if (vertical) {
    TRectF caret;
    // The first vertical move remembers the caret's centre and later ones reuse it. From x 120,
    // moving down through a line that ends at 40 still returns to 120 on the next long line.
    if (!FGoalXValid && TryGetCaretRect(FTokens, FSelection, caret)) {
      FGoalX = (caret.Left + caret.Right) / 2;
      FGoalXValid = true;
    }
    if (FGoalXValid) goal = FGoalX;
  } else {
    // A horizontal move gives the caret a new column, so the remembered one is dropped.
    ClearGoal();
  }
  THtmlTextSelection next;
  // The viewport's height tells how far a page move goes; the selection is replaced just when the
  // move succeeds.
  if (MoveTextSelection(FTokens, FSelection, AMove, AExtend, next, goal, FHost.SelectionViewportHeight())) {
    FSelection = next;
    FSelectionActive = false;
    ScrollCaretIntoView();
    Changed();
  }
  return true;
}

// Scrolls the least distance that leaves the margin around the caret. With a view 500 high at 0
// and a caret bottom at 600, the target is 100 plus the margin. The top is tested first, so a
// caret too tall for the view shows its upper end.
float THtmlViewerSelectionModel::CaretScrollTarget(const TRectF& ACaret, float AY, float AH) {
  if (ACaret.Top < AY + kCaretScrollMargin) return std::max(0.0f, ACaret.Top - kCaretScrollMargin);
  if (ACaret.Bottom > AY + AH - kCaretScrollMargin) return std::max(0.0f, ACaret.Bottom - AH + kCaretScrollMargin);
  return AY;
}

void THtmlViewerSelectionModel::ScrollCaretIntoView() {
  const float h = FHost.SelectionViewportHeight();
  TRectF caret;
  if (!(h > 0) || !TryGetCaretRect(FTokens, FSelection, caret)) return;
  const float y = FHost.SelectionScrollY();
  const float target = CaretScrollTarget(caret, y, h);
  // Ignores differences up to half a unit, which includes a caret already in view, where the
  // target is the current position.
  if (std::fabs(target - y) <= 0.5f) return;
  FHost.SelectionScrollToY(target);
}

std::u16string THtmlViewerSelectionModel::CopyText() {
  EnsureTokens();
  if (!IsValid() || IsCollapsedTextSelection(FSelection)) return {};
  std::u16string text = GetSelectedText();
  // Objects stand as U+FFFC in the token texts and would show up as stray characters where the
  // text is pasted; a selection holding nothing else copies as empty.
  std::erase(text, kObjectReplacementChar);
  return text;
}

bool THtmlViewerSelectionModel::TryGetCaretBounds(TRectF& ARect) {
  ARect = {};
  EnsureTokens();
  return TryGetCaretRect(FTokens, FSelection, ARect);
}

bool THtmlViewerSelectionModel::TryGetCaretLinePosition(float& APosition) {
  APosition = 0;
  EnsureTokens();
  TRectF caret;
  if (!IsValid() || !TryGetCaretRect(FTokens, FSelection, caret)) return false;
  const THtmlSelectableTextToken& t = FTokens[static_cast<size_t>(FSelection.Active.TokenIndex)];
  // Without the width of the line, the start side of right-to-left text cannot be found.
  if (!(t.LineAvailableWidth > 0)) return false;
  const float centre = (caret.Left + caret.Right) / 2;
  // Measures from the side where the line starts. With origin 10, width 200 and the caret's centre
  // at 150, the result is 140 left to right and 60 right to left.
  APosition = t.Direction == mtdRtl ? std::max(0.0f, t.LineOriginX + t.LineAvailableWidth - centre)
                                    : std::max(0.0f, centre - t.LineOriginX);
  return true;
}

bool THtmlViewerSelectionModel::TryGetSelectedTableColumnLayout(const std::vector<THtmlPaintItem>& AItems,
                                                                const THtmlNestedSceneItems& ANested,
                                                                int32_t& AColumnIndex,
                                                                std::vector<float>& AColumnWidths) {
  AColumnIndex = -1;
  AColumnWidths.clear();
  EnsureTokens();
  if (!IsValid()) return false;
  // Takes the middle of the active token rather than the caret, which may sit on the edge of a
  // neighbouring cell. AItems must be in the same coordinates as the tokens.
  const TRectF& r = FTokens[static_cast<size_t>(FSelection.Active.TokenIndex)].Rect;
  return FindTableColumnAtPoint(AItems, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, 0, ANested, AColumnIndex,
                                AColumnWidths);
}

bool THtmlViewerSelectionModel::TryGetSourceRange(THtmlTextSourceRange& ARange) const {
  // Does not build the tokens, so the caller makes sure they are current.
  return TryGetTextSelectionSourceRange(FTokens, FSelection, ARange);
}

bool THtmlViewerSelectionModel::ApplySourceRange(const THtmlTextSourceRange& ARange, bool AFocus) {
  ClearGoal();
  FHost.SelectionCancelObjectGesture();
  EnsureTokens();
  THtmlTextSelection next;
  // A range that cannot be found leaves the old selection in place, but a running drag still ends
  // and the host is still notified.
  const bool ok = TextSelectionFromSourceRange(FTokens, ARange, next);
  if (ok) FSelection = next;
  FSelectionActive = false;
  if (ok) {
    if (AFocus) FHost.SelectionFocusCanvas();
    ScrollCaretIntoView();
  }
  Changed();
  return ok;
}

// Lists each source text node once, in the order it first appears: tokens of nodes 9, 9, 4, 9 give
// 9, 4. The positions in this list are the logical indexes of the two range methods below.
bool THtmlViewerSelectionModel::GetLogicalTextNodeIds(std::vector<uint64_t>& AIds) {
  // The ids are derived from the tokens, so the cache counts just while the tokens are valid as
  // well.
  if (FLogicalIdsValid && FTokensValid) {
    AIds = FLogicalIds;
    return !AIds.empty();
  }
  EnsureTokens();
  AIds.clear();
  std::vector<uint64_t> seen;
  for (const THtmlSelectableTextToken& t : FTokens) {
    // Objects hold no text to address and are left out; an editor placeholder is the exception.
    if (t.SourceNodeId == 0 || (t.IsObject && !t.IsEditorPlaceholder)) continue;
    // Ids of one node are adjacent in the usual case; the sorted set keeps the check logarithmic.
    if (!AIds.empty() && AIds.back() == t.SourceNodeId) continue;
    // The sorted copy serves the search alone; AIds keeps the document order that callers index
    // by.
    const auto at = std::lower_bound(seen.begin(), seen.end(), t.SourceNodeId);
    if (at != seen.end() && *at == t.SourceNodeId) continue;
    seen.insert(at, t.SourceNodeId);
    AIds.push_back(t.SourceNodeId);
  }
  // Short lists are cheap to collect again and are not cached.
  if (AIds.size() >= kLogicalNodeIdsCacheMin) {
    FLogicalIds = AIds;
    FLogicalIdsValid = true;
  }
  return !AIds.empty();
}

bool THtmlViewerSelectionModel::TryGetLogicalTextRange(int32_t& AStartIndex, int32_t& AStartOffset,
                                                       int32_t& AEndIndex, int32_t& AEndOffset) {
  AStartIndex = -1;
  AStartOffset = 0;
  AEndIndex = -1;
  AEndOffset = 0;
  std::vector<uint64_t> ids;
  THtmlTextSourceRange range;
  // The ids must be asked for first, because that call makes the tokens current and
  // TryGetSourceRange reads them without building.
  if (!GetLogicalTextNodeIds(ids) || !TryGetSourceRange(range)) return false;
  const auto s = std::find(ids.begin(), ids.end(), range.StartNodeId);
  const auto e = std::find(ids.begin(), ids.end(), range.EndNodeId);
  // Fails when an end lies in a node outside the list, such as an image; both indexes then stay
  // -1.
  if (s == ids.end() || e == ids.end()) return false;
  AStartIndex = static_cast<int32_t>(s - ids.begin());
  AEndIndex = static_cast<int32_t>(e - ids.begin());
  AStartOffset = range.StartTextOffset;
  AEndOffset = range.EndTextOffset;
  return true;
}

bool THtmlViewerSelectionModel::ApplyLogicalTextRange(int32_t AStartIndex, int32_t AStartOffset, int32_t AEndIndex,
                                                      int32_t AEndOffset, bool AFocus) {
  std::vector<uint64_t> ids;
  if (!GetLogicalTextNodeIds(ids)) return false;
  const int32_t n = static_cast<int32_t>(ids.size());
  if (AStartIndex < 0 || AStartIndex >= n || AEndIndex < 0 || AEndIndex >= n) return false;
  // The reverse of TryGetLogicalTextRange. Negative offsets become 0, while the upper side is left
  // to the conversion in ApplySourceRange.
  return ApplySourceRange({ids[static_cast<size_t>(AStartIndex)], std::max(0, AStartOffset),
                           ids[static_cast<size_t>(AEndIndex)], std::max(0, AEndOffset)},
                          AFocus);
}

bool THtmlViewerSelectionModel::TryGetSelectedImageToken(uint64_t& ANodeId, TRectF& ABounds, bool AEnsure) {
  ANodeId = 0;
  ABounds = {};
  // With AEnsure false a caller can ask without setting off a build; stale tokens then give no
  // image.
  if (AEnsure) EnsureTokens();
  if (!FTokensValid) return false;
  // The leading :: picks the free function; without it the name would find this method.
  return ::TryGetSelectedImageToken(FTokens, FSelection, ANodeId, ABounds);
}

bool THtmlViewerSelectionModel::TryGetSelectedImageUrl(std::u16string& AUrl) {
  AUrl.clear();
  uint64_t node = 0;
  TRectF bounds;
  if (!TryGetSelectedImageToken(node, bounds, true)) return false;
  // The selected image is known by node, so the first image token of that node supplies the
  // address. An empty address counts as failure.
  for (const THtmlSelectableTextToken& t : FTokens)
    if (t.IsImage && t.SourceNodeId == node) {
      AUrl = t.ImageUrl;
      return !AUrl.empty();
    }
  return false;
}

bool THtmlViewerSelectionModel::IsWholeDocumentSelected() const {
  if (FTokens.empty() || !IsValid() || IsCollapsedTextSelection(FSelection)) return false;
  // The anchor may lie after the active end when the selection was made backwards, so the two are
  // put in order first.
  const bool forward = CompareTextSelectionPoints(FSelection.Anchor, FSelection.Active) <= 0;
  const THtmlTextSelectionPoint& lo = forward ? FSelection.Anchor : FSelection.Active;
  const THtmlTextSelectionPoint& hi = forward ? FSelection.Active : FSelection.Anchor;
  const int32_t last = static_cast<int32_t>(FTokens.size()) - 1;
  // Compares with the outermost tokens, so a selection from which SelectAll has trimmed unsourced
  // tokens does not count as the whole document.
  return lo.TokenIndex == 0 && lo.TextOffset == 0 && hi.TokenIndex == last &&
         hi.TextOffset == static_cast<int32_t>(FTokens.back().Text.size());
}

bool THtmlViewerSelectionModel::TryGetInlineFormatState(THtmlFontStyles AStyle, bool& AAny, bool& AAll) {
  // The format queries build the tokens first, because the selection's indexes are meaningful
  // against the current list.
  EnsureTokens();
  return TryGetSelectionStyleState(FTokens, FSelection, AStyle, AAny, AAll);
}
bool THtmlViewerSelectionModel::TryGetFontFamilyState(std::u16string& AFamily, bool& AMixed) {
  EnsureTokens();
  return TryGetSelectionFontFamily(FTokens, FSelection, AFamily, AMixed);
}
bool THtmlViewerSelectionModel::TryGetFontSizeState(float& ASize, bool& AMixed) {
  EnsureTokens();
  return TryGetSelectionFontSize(FTokens, FSelection, ASize, AMixed);
}
bool THtmlViewerSelectionModel::TryGetFontColorState(TAlphaColor& AColor, bool& AMixed) {
  EnsureTokens();
  return TryGetSelectionFontColor(FTokens, FSelection, AColor, AMixed);
}
bool THtmlViewerSelectionModel::TryGetBackgroundColorState(TAlphaColor& AColor, bool& AMixed) {
  EnsureTokens();
  return TryGetSelectionBackgroundColor(FTokens, FSelection, AColor, AMixed);
}

// ---- flat view ----

std::u16string THtmlViewerSelectionModel::FlatText() {
  // Joins the token texts without separators and keeps the object characters, unlike CopyText, so
  // that flat offsets match it. "ab", an object and "cd" make 5 units, with "cd" at offset 3.
  EnsureTokens();
  size_t total = 0;
  for (const THtmlSelectableTextToken& t : FTokens) total += t.Text.size();
  std::u16string text;
  text.reserve(total);
  for (const THtmlSelectableTextToken& t : FTokens) text += t.Text;
  return text;
}

int32_t THtmlViewerSelectionModel::FlatTextOffsetOf(const THtmlTextSelectionPoint& APoint) const {
  if (APoint.TokenIndex < 0) return 0;
  int64_t sum = 0;
  // An index past the end counts all the text. In the example of "ab", object, "cd", the point {2,
  // 1} gives 2 + 1 + 1 = 4.
  const size_t end = std::min(static_cast<size_t>(APoint.TokenIndex), FTokens.size());
  for (size_t i = 0; i < end; ++i) sum += static_cast<int64_t>(FTokens[i].Text.size());
  if (static_cast<size_t>(APoint.TokenIndex) < FTokens.size())
    sum += std::clamp<int64_t>(APoint.TextOffset, 0,
                               static_cast<int64_t>(FTokens[static_cast<size_t>(APoint.TokenIndex)].Text.size()));
  // Summed in 64 bits and capped, so a huge document cannot wrap to a negative offset.
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// An offset between two tokens fits two points, the end of one and the start of the next, and
// APreferNext decides. For "ab", object, "cd", offset 2 is {1, 0} with it and {0, 2} without.
// Offsets past the end give the end of the last token.
THtmlTextSelectionPoint THtmlViewerSelectionModel::SelectionPointAtFlatOffset(int32_t AOffset,
                                                                              bool APreferNext) const {
  if (FTokens.empty()) return NoTextSelectionPoint();
  int64_t rest = std::max(0, AOffset);
  for (size_t i = 0; i < FTokens.size(); ++i) {
    const int64_t len = static_cast<int64_t>(FTokens[i].Text.size());
    if (rest > len) {
      rest -= len;
      continue;
    }
    if (rest == len && APreferNext && i + 1 < FTokens.size()) return {static_cast<int32_t>(i + 1), 0};
    return {static_cast<int32_t>(i), static_cast<int32_t>(rest)};
  }
  return {static_cast<int32_t>(FTokens.size() - 1), static_cast<int32_t>(FTokens.back().Text.size())};
}

void THtmlViewerSelectionModel::SetFlatSelection(int32_t AStart, int32_t ALength) {
  EnsureTokens();
  if (FTokens.empty()) {
    ClearSelection();
    return;
  }
  int64_t total = 0;
  for (const THtmlSelectableTextToken& t : FTokens) total += static_cast<int64_t>(t.Text.size());
  int64_t b = std::clamp<int64_t>(AStart, 0, total);
  // b is 64 bits wide, so adding the length cannot overflow.
  int64_t e = std::clamp<int64_t>(b + ALength, 0, total);
  // A negative length selects backwards from the start: 5 with -3 covers 2 to 5. The anchor is
  // still the lower end.
  if (e < b) std::swap(b, e);
  // The start leans to the next token and the end to the previous one, so a range hugs its text: 2
  // to 3 selects exactly the object, {1, 0} to {1, 1}.
  FSelection.Anchor = SelectionPointAtFlatOffset(static_cast<int32_t>(b), true);
  // An empty range reuses the anchor; asking twice with different preferences could put the ends
  // in two tokens.
  FSelection.Active = e == b ? FSelection.Anchor : SelectionPointAtFlatOffset(static_cast<int32_t>(e), false);
  FSelectionActive = false;
  ClearGoal();
  Changed();
}

// Both bounds are 0 without a selection, the same as for a caret at the very start.
void THtmlViewerSelectionModel::FlatSelectionBounds(int32_t& ALeft, int32_t& ARight) const {
  ALeft = ARight = 0;
  if (!IsValid()) return;
  const int32_t a = FlatTextOffsetOf(FSelection.Anchor), b = FlatTextOffsetOf(FSelection.Active);
  ALeft = std::min(a, b);
  ARight = std::max(a, b);
}

TRectF THtmlViewerSelectionModel::SelectionRect() {
  EnsureTokens();
  TRectF caret;
  // A caret rectangle is used when there is one; otherwise the result encloses the selection's
  // rectangles.
  if (TryGetCaretRect(FTokens, FSelection, caret)) return caret;
  TRectF all;
  bool any = false;
  for (const TRectF& r : SelectionRectangles(FTokens, FSelection)) {
    // The first rectangle is taken as it is, because joining it with the empty one could stretch
    // the result to the origin.
    all = any ? UnionSceneRects(all, r) : r;
    any = true;
  }
  return any ? all : TRectF{};
}

// ---- clipboard image ----

std::u16string PngDataUrl(const std::vector<uint8_t>& APng) {
  const std::string b64 = Base64Encode(APng);
  std::u16string url = u"data:image/png;base64,";
  // Two characters for every 76 make size / 38, so the string grows without another allocation.
  url.reserve(url.size() + b64.size() + b64.size() / 38 + 2);
  for (size_t i = 0; i < b64.size(); ++i) {
    // Breaks the line before every 76th character after the first, with none at the end: 200
    // characters get breaks at 76 and 152 and come to 204, while exactly 76 get none.
    if (i > 0 && i % 76 == 0) url += u"\r\n";
    url += static_cast<char16_t>(b64[i]);
  }
  return url;
}

bool SelectedImagePngWithinLimit(const std::vector<uint8_t>& APng) {
  // Empty data is refused as well, so true means there is an image to use; a size equal to the
  // limit passes.
  return !APng.empty() && APng.size() <= kSelectedImagePngMaxBytes;
}
