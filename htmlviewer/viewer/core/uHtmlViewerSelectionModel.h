// The viewport's text selection: the flat list of selectable tokens derived from its scene
// (text, images, rules, table cells and nested HTML in paint order), built lazily once per scene,
// and everything the canvas and the host do with it: mouse and keyboard selection, the caret's
// horizontal goal, keeping the caret in view, the text and image to copy, source and logical
// ranges that survive a rebuild, the flat one-line view the input method sees, and the format
// state of the selection. Toolkit-free; the viewport answers through ISelectionModelHost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/paint/uHtmlViewerTableCellRender.h"
#include "htmlviewer/paint/uHtmlViewerSelection.h"

// Items nested deeper than this contribute no tokens.
inline constexpr int32_t kSelectableMaxDepth = 40;
// A structural break without width, and a rule without height, are selectable as this many pixels.
inline constexpr float kSelectableBreakWidth = 8;
inline constexpr float kSelectableRuleGrow = 4;
// Logical node lists this long or longer are cached between calls.
inline constexpr size_t kLogicalNodeIdsCacheMin = 128;
// The largest PNG of a selected image that goes to the clipboard.
inline constexpr size_t kSelectedImagePngMaxBytes = 16777216;
// The caret is kept this far inside the visible band.
inline constexpr float kCaretScrollMargin = 4;
inline constexpr char16_t kObjectReplacementChar = u'\uFFFC';

// What collecting needs beyond the items: the paint items of nested HTML at a width, and the
// tokens of one table cell (both optional: without them nested HTML and cells give nothing).
struct THtmlSelectableCollectHooks {
  THtmlNestedSceneItems NestedItems;
  std::function<void(const THtmlLayoutCell& ACell, const std::u16string& ACellHtml, const TRectF& ACellRect,
                     TPointF AOffset, int32_t ADepth, THtmlSelectableTokens& ATokens)>
      CellSelectables;
};

void AddLayoutTokenAsSelectable(THtmlSelectableTokens& ATokens, const THtmlTextLayoutToken& AToken, TPointF AOffset,
                                bool AStartsBlock);
void AddTextItemAsSelectable(THtmlSelectableTokens& ATokens, const THtmlPaintItem& AItem, TPointF AOffset);
void AddObjectItemAsSelectable(THtmlSelectableTokens& ATokens, const THtmlPaintItem& AItem, TPointF AOffset);
void CollectSelectableTokens(const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, int32_t ADepth,
                             const THtmlSelectableCollectHooks& AHooks, THtmlSelectableTokens& ATokens);
// One table cell's tokens through the table-cell render context: its text segments laid out as
// the cell painter lays them out, its image as an object token, its nested HTML as a nested scene
// (AHooks.NestedItems) one level deeper; the cell's own text when the segments do not fit.
void AddTableCellSelectables(const THtmlTableCellRenderContextRef& AContext, const THtmlLayoutCell& ACell,
                             const std::u16string& ACellHtml, const TRectF& ACellRect, TPointF AOffset, int32_t ADepth,
                             const THtmlSelectableCollectHooks& AHooks, THtmlSelectableTokens& ATokens);
THtmlTextSelectionPoint ClampSelectionPoint(const THtmlSelectableTokens& ATokens, THtmlTextSelectionPoint APoint);
// The table column under a point: nested HTML first (the point moved into it), then the first cell
// of a table item whose rectangle holds the point; -1 and no widths when none (depth above 40).
bool FindTableColumnAtPoint(const std::vector<THtmlPaintItem>& AItems, TPointF APoint, int32_t ADepth,
                            const THtmlNestedSceneItems& ANested, int32_t& AColumnIndex,
                            std::vector<float>& AColumnWidths);

// The viewport as the selection sees it.
class ISelectionModelHost {
 public:
  virtual ~ISelectionModelHost() = default;
  virtual void CollectSelectionTokens(THtmlSelectableTokens& ATokens) = 0;
  virtual bool SelectionEditable() const = 0;
  virtual float SelectionViewportHeight() const = 0;
  virtual float SelectionScrollY() const = 0;
  virtual void SelectionScrollToY(float AY) = 0;
  virtual void SelectionRepaint() = 0;
  // NotifySelectionChanged: the caret blink restarts and OnSelectionChanged is raised.
  virtual void SelectionChanged() = 0;
  virtual void SelectionFocusCanvas() {}
  // An image resize or move gesture is dropped.
  virtual void SelectionCancelObjectGesture() {}
};

// Selection state plus its operations. Every operation degrades to an empty selection or false.
class THtmlViewerSelectionModel {
 public:
  explicit THtmlViewerSelectionModel(ISelectionModelHost& AHost) : FHost(AHost) {}

  // The scene changed: the list and the logical id cache are rebuilt on next use.
  void Invalidate() {
    FTokensValid = false;
    FLogicalIdsValid = false;
  }
  void EnsureTokens();
  bool TokensValid() const { return FTokensValid; }
  const THtmlSelectableTokens& Tokens() const { return FTokens; }
  uint64_t TokenBuildCount() const { return FBuildCount; }
  const THtmlTextSelection& Selection() const { return FSelection; }
  bool SelectionActive() const { return FSelectionActive; }
  void SetSelectionActive(bool AValue) { FSelectionActive = AValue; }
  uint64_t SelectedObjectNodeId() const { return FSelectedObjectNodeId; }
  void SetSelectedObjectNodeId(uint64_t AId) { FSelectedObjectNodeId = AId; }
  bool HasGoalX() const { return FGoalXValid; }
  float GoalX() const { return FGoalX; }
  bool IsValid() const { return IsValidTextSelection(FSelection, static_cast<int32_t>(FTokens.size())); }

  // Mouse.
  void BeginSelectionAt(TPointF APoint, bool AExtend);
  void ExtendSelectionTo(TPointF APoint);
  void EndSelectionDrag(TPointF APoint);
  void ClearSelection();
  void SelectAll();
  // Whether the point lies in the non-collapsed selection's rectangles.
  bool PointInSelection(TPointF APoint);
  // Keys: only an editable viewer moves.
  bool MoveSelectionByKey(THtmlTextSelectionMove AMove, bool AExtend);
  void ScrollCaretIntoView();
  // The scroll position that shows the caret rectangle, for a viewport at AY of height AH.
  static float CaretScrollTarget(const TRectF& ACaret, float AY, float AH);

  // Queries.
  std::u16string GetSelectedText() const { return SelectedTextOfTokens(FTokens, FSelection); }
  // The text plain copy writes: the selection without object replacement characters; empty for
  // nothing to copy.
  std::u16string CopyText();
  bool TryGetCaretBounds(TRectF& ARect);
  bool TryGetCaretLinePosition(float& APosition);
  // The column of the table under the active end's token (its centre).
  bool TryGetSelectedTableColumnLayout(const std::vector<THtmlPaintItem>& AItems, const THtmlNestedSceneItems& ANested,
                                       int32_t& AColumnIndex, std::vector<float>& AColumnWidths);
  bool TryGetSourceRange(THtmlTextSourceRange& ARange) const;
  // SetSelectionSourceRange (AFocus) and RestoreSelectionSourceRange.
  bool ApplySourceRange(const THtmlTextSourceRange& ARange, bool AFocus);
  bool GetLogicalTextNodeIds(std::vector<uint64_t>& AIds);
  bool TryGetLogicalTextRange(int32_t& AStartIndex, int32_t& AStartOffset, int32_t& AEndIndex, int32_t& AEndOffset);
  bool ApplyLogicalTextRange(int32_t AStartIndex, int32_t AStartOffset, int32_t AEndIndex, int32_t AEndOffset,
                             bool AFocus);
  // The one selected image token (rebuilds the list when AEnsure, else only while it is valid).
  bool TryGetSelectedImageToken(uint64_t& ANodeId, TRectF& ABounds, bool AEnsure);
  // The image URL of the first image token of the selected image's node.
  bool TryGetSelectedImageUrl(std::u16string& AUrl);
  bool IsWholeDocumentSelected() const;

  bool TryGetInlineFormatState(THtmlFontStyles AStyle, bool& AAny, bool& AAll);
  bool TryGetFontFamilyState(std::u16string& AFamily, bool& AMixed);
  bool TryGetFontSizeState(float& ASize, bool& AMixed);
  bool TryGetFontColorState(TAlphaColor& AColor, bool& AMixed);
  bool TryGetBackgroundColorState(TAlphaColor& AColor, bool& AMixed);

  // The input method's view: all token texts as one line.
  std::u16string FlatText();
  int32_t FlatTextOffsetOf(const THtmlTextSelectionPoint& APoint) const;
  THtmlTextSelectionPoint SelectionPointAtFlatOffset(int32_t AOffset, bool APreferNext) const;
  // ITextSelection.SetSelection: start and length in flat offsets, clamped.
  void SetFlatSelection(int32_t AStart, int32_t ALength);
  // Left and right flat offsets of the selection ends (both 0 when invalid).
  void FlatSelectionBounds(int32_t& ALeft, int32_t& ARight) const;
  // Caret rectangle, else the union of the selection rectangles; empty when neither.
  TRectF SelectionRect();

  // For edits of the selection by the viewport's own code.
  void SetSelection(const THtmlTextSelection& ASelection) { FSelection = ASelection; }
  // The fields the object gestures write in place.
  THtmlTextSelection& MutableSelection() { return FSelection; }
  bool& MutableSelectionActive() { return FSelectionActive; }
  uint64_t& MutableSelectedObjectNodeId() { return FSelectedObjectNodeId; }
  // A token list patched for the current scene by an edit replaces the list without a new build.
  void AdoptPatchedTokens(THtmlSelectableTokens& ATokens);

 private:
  void ClearGoal() { FGoalXValid = false; }
  void Changed();

  ISelectionModelHost& FHost;
  THtmlSelectableTokens FTokens;
  bool FTokensValid = false;
  uint64_t FBuildCount = 0;
  THtmlTextSelection FSelection{NoTextSelectionPoint(), NoTextSelectionPoint()};
  bool FSelectionActive = false;
  std::vector<uint64_t> FLogicalIds;
  bool FLogicalIdsValid = false;
  uint64_t FSelectedObjectNodeId = 0;
  float FGoalX = 0;
  bool FGoalXValid = false;
};

// "data:image/png;base64," and the standard Base64 of the bytes, CR LF after every 76 characters.
std::u16string PngDataUrl(const std::vector<uint8_t>& APng);
// The PNG of a selected image for the clipboard: false for an empty encoding or one larger than
// kSelectedImagePngMaxBytes.
bool SelectedImagePngWithinLimit(const std::vector<uint8_t>& APng);
