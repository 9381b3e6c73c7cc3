// The selection model of the viewer and its editable mode, over a flat array of selectable
// tokens in reading order: hit tests, highlight and caret rectangles, the text to copy, the
// format state, source positions that survive a new layout, keyboard moves, the resize handles
// of a selected image and the joining of UTF-16 input units. Positions inside a token are UTF-16
// offsets into its text; horizontal positions are proportional to them (nothing is measured).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

struct THtmlTextSelectionPoint {
  int32_t TokenIndex = -1;
  int32_t TextOffset = 0;
  bool operator==(const THtmlTextSelectionPoint&) const = default;
};

struct THtmlTextSelection {
  THtmlTextSelectionPoint Anchor;
  THtmlTextSelectionPoint Active;
  bool operator==(const THtmlTextSelection&) const = default;
};

struct THtmlTextSourceRange {
  uint64_t StartNodeId = 0;
  int32_t StartTextOffset = 0;
  uint64_t EndNodeId = 0;
  int32_t EndTextOffset = 0;
  bool operator==(const THtmlTextSourceRange&) const = default;
};

struct THtmlSelectableTextToken {
  TRectF Rect;
  std::u16string Text;
  THtmlTextDirectionKind Direction = mtdAuto;
  uint64_t SourceNodeId = 0;
  int32_t SourceTextOffset = 0;
  int32_t SourceTextLength = 0;
  float CollapsedTrailingWidth = 0;
  float LineOriginX = 0;
  float LineAvailableWidth = 0;
  float FontSize = 0;
  std::u16string FontFamily;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  THtmlFontStyles FontStyles = 0;
  bool StrikeThrough = false;
  bool IsObject = false;
  bool IsImage = false;
  std::u16string ImageUrl;
  bool IsLineBreak = false;
  bool IsEditorPlaceholder = false;
  bool StartsTextBlock = false;
};

enum THtmlTextSelectionMove : uint8_t {
  htmVisualLeft, htmVisualRight, htmWordLeft, htmWordRight, htmLineStart, htmLineEnd, htmLineUp, htmLineDown,
  htmPageUp, htmPageDown, htmDocumentStart, htmDocumentEnd
};

enum THtmlImageResizeHandle : uint8_t {
  hirhNone, hirhTopLeft, hirhTop, hirhTopRight, hirhRight, hirhBottomRight, hirhBottom, hirhBottomLeft, hirhLeft
};

// The strike-out bit of the style queries (read from StrikeThrough, not from FontStyles).
constexpr THtmlFontStyles kHtmlFontStrikeOut = 8;

using THtmlSelectableTokens = std::vector<THtmlSelectableTextToken>;

THtmlTextSelectionPoint NoTextSelectionPoint();
bool IsValidTextSelection(const THtmlTextSelection& ASelection, int32_t ATokenCount);
bool IsCollapsedTextSelection(const THtmlTextSelection& ASelection);
int32_t CompareTextSelectionPoints(const THtmlTextSelectionPoint& A, const THtmlTextSelectionPoint& B);

bool HitTestTextSelectionPoint(const THtmlSelectableTokens& ATokens, TPointF APoint,
                               THtmlTextSelectionPoint& ASelectionPoint);
bool HitTestTextLinePoint(const THtmlSelectableTokens& ATokens, TPointF APoint,
                          THtmlTextSelectionPoint& ASelectionPoint);
int32_t TextOffsetAtX(const THtmlSelectableTextToken& AToken, float AX);
bool IsPointInTextSelection(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                            TPointF APoint);

std::vector<TRectF> SelectionRectangles(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection);
bool TryGetCaretRect(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection, TRectF& ARect);
std::u16string SelectedTextOfTokens(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection);
bool TryGetSelectedImageToken(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                              uint64_t& ASourceNodeId, TRectF& ARect);

// AStyle is one bit: kHtmlFontBold, kHtmlFontItalic, kHtmlFontUnderline or kHtmlFontStrikeOut.
bool TryGetSelectionStyleState(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                               THtmlFontStyles AStyle, bool& AAnyOn, bool& AAllOn);
bool TryGetSelectionFontFamily(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                               std::u16string& AFamily, bool& AMixed);
bool TryGetSelectionFontSize(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection, float& ASize,
                             bool& AMixed);
bool TryGetSelectionFontColor(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                              TAlphaColor& AColor, bool& AMixed);
bool TryGetSelectionBackgroundColor(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                                    TAlphaColor& AColor, bool& AMixed);

bool TokenSourceOffset(const THtmlSelectableTextToken& AToken, int32_t AOffset, int32_t& ASourceOffset);
bool TryGetTextSelectionSourceRange(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                                    THtmlTextSourceRange& ARange);
bool TryFindTextSelectionPoint(const THtmlSelectableTokens& ATokens, uint64_t ANodeId, int32_t ASourceOffset,
                               bool APreferFollowing, THtmlTextSelectionPoint& APoint);
bool TextSelectionFromSourceRange(const THtmlSelectableTokens& ATokens, const THtmlTextSourceRange& ARange,
                                  THtmlTextSelection& ASelection);

// False when nothing changed (ANewSelection is then the old selection).
bool MoveTextSelection(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                       THtmlTextSelectionMove AMove, bool AExtend, THtmlTextSelection& ANewSelection,
                       float APreferredX, float APageHeight);

TPointF ObjectHandlePoint(const TRectF& ARect, THtmlImageResizeHandle AHandle);
bool HitTestObjectHandle(const TRectF& ARect, TPointF APoint, THtmlImageResizeHandle& AHandle);
// Keeps the aspect ratio and the side or corner opposite the handle; sides stay in 16..32767.
bool ResizeObjectRectByHandle(const TRectF& ARect, THtmlImageResizeHandle AHandle, TPointF APoint, TRectF& ANewRect);

// False while a high surrogate waits for its partner; a broken pair gives U+FFFD.
bool ComposeUtf16InputUnit(char16_t AUnit, char16_t& APendingHighSurrogate, std::u16string& AText);
