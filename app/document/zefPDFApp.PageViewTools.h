// The page view's tools and what they report, and the window-free rules of pointer work on
// annotations: hit tests, the eight resize handles, the resize rectangle and default boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

// The order is fixed: the tool names and the ribbon follow it.
enum TzpTool : uint8_t {
  ztSelect = 0,
  ztHand,
  ztNote,
  ztFreeText,
  ztHighlight,
  ztUnderline,
  ztStrikeOut,
  ztInk,
  ztRect,
  ztEllipse,
  ztLine,
  ztStamp,
  ztText,
  ztImage,
  ztRedact,
  ztEdit,
  ztField,
  ztSign,
  ztSigField,
  ztPolygon,
  ztCloud,
  ztPolyline,
  ztArea,
  ztDistance,
  ztCallout,
  ztCaret
};
inline constexpr int32_t kZpToolCount = 26;

// A finished tool gesture in PDF points of its page.
struct TzpToolGesture {
  TzpTool Tool = ztSelect;
  int32_t PageIndex = -1;
  TpdfRect Rect;
  TpdfPoint FromPt, ToPt;
  std::vector<std::vector<TpdfPoint>> Strokes;
  std::vector<TpdfRect> Lines;
  std::string SelectedText;
};

// "select", "hand", "note", ... in tool order.
std::string_view ZpToolName(TzpTool ATool);
// False for a name no tool has (exact comparison).
bool ZpToolFromName(std::string_view AName, TzpTool& ATool);
bool ZpIsMarkupTool(TzpTool ATool);
bool ZpIsStrokeTool(TzpTool ATool);
// Tools that stay selected after their gesture; the others return to the select tool.
bool ZpIsPersistentTool(TzpTool ATool);

// A release is a click when the spanned rectangle is under 4 pixels both ways.
bool ZpIsClick(const TPointF& ADown, const TPointF& AUp);
// The box a click with the tool makes: its top-left corner at the press point, with the
// tool's default size; false for tools whose click makes no box.
bool ZpClickBox(TzpTool ATool, const TpdfPoint& AFrom, TpdfRect& ABox);

// Subtype lists of the pointer rules.
bool ZpIsMediaSubtype(std::string_view ASubtype);
bool ZpIsMovableAnnot(const TpdfAnnotation& AAnnot);
bool ZpIsResizableSubtype(std::string_view ASubtype);

// The last annotation of the list (widgets and pop-ups aside) whose rectangle grown by 2
// points holds P; -1 when none.
int32_t ZpAnnotIndexAt(const std::vector<TpdfAnnotation>& AAnnots, const TpdfPoint& P);

// Handles 0..7 clockwise from the top-left corner: the 8 x 8 pixel square centred there.
TRectF ZpHandleRect(const TRectF& R, int32_t AHandle);
// The first handle of the selection rectangle (content pixels) within 7 pixels of P; -1 when none.
int32_t ZpHandleAt(const TRectF& ASelection, const TPointF& P);
// The rectangle while handle AHandle of AOriginal is dragged by (ADX, ADY) pixels: edges stop
// 8 pixels before the opposite ones; AKeepAspect keeps the ratio at corner handles.
TRectF ZpResizeRect(const TRectF& AOriginal, int32_t AHandle, float ADX, float ADY, bool AKeepAspect);
TRectF ZpNormalizeRect(const TRectF& R);
