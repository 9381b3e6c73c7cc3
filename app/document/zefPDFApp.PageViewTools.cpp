/*
 * Turns pointer positions and tool choices into decisions for the page view, through free
 * functions that keep no state between calls. Tool names and gesture rules depend only on the
 * TzpTool value, while the annotation rules read the kind and subtype. Clicks, handles and
 * resizing work in pixels with Y growing downwards; default boxes and annotation hits work in PDF
 * points with Y growing upwards. ZpHandleAt and ZpResizeRect share one handle numbering, so the
 * index from the first can be passed to the second.
 */
#include "app/document/zefPDFApp.PageViewTools.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Indexed by the TzpTool value, so the order must match the enum. A missing entry would still
// compile and leave an empty name at the end.
constexpr std::array<std::string_view, kZpToolCount> kToolNames = {
    "select", "hand",  "note",     "freetext", "highlight", "underline", "strikeout", "ink",      "rect",
    "ellipse", "line", "stamp",    "text",     "image",     "redact",    "edit",      "field",    "sign",
    "sigfield", "polygon", "cloud", "polyline", "area",     "distance",  "callout",   "caret"};

bool OneOf(std::string_view AName, std::initializer_list<std::string_view> AList) {
  return std::find(AList.begin(), AList.end(), AName) != AList.end();
}

}  // namespace

std::string_view ZpToolName(TzpTool ATool) {
  return ATool < kZpToolCount ? kToolNames[ATool] : std::string_view();
}

// ATool keeps its old value when no name matches.
bool ZpToolFromName(std::string_view AName, TzpTool& ATool) {
  for (int32_t i = 0; i < kZpToolCount; ++i)
    if (kToolNames[static_cast<size_t>(i)] == AName) {
      ATool = static_cast<TzpTool>(i);
      return true;
    }
  return false;
}

bool ZpIsMarkupTool(TzpTool ATool) { return ATool == ztHighlight || ATool == ztUnderline || ATool == ztStrikeOut; }

bool ZpIsStrokeTool(TzpTool ATool) {
  return ATool == ztInk || ATool == ztPolygon || ATool == ztCloud || ATool == ztPolyline || ATool == ztArea;
}

bool ZpIsPersistentTool(TzpTool ATool) {
  switch (ATool) {
    case ztHighlight: case ztUnderline: case ztStrikeOut: case ztInk: case ztRect: case ztEllipse: case ztLine:
    case ztEdit: case ztField: case ztPolygon: case ztCloud: case ztPolyline: case ztArea: case ztDistance:
      return true;
    default:
      return false;
  }
}

// Each axis is tested alone: a move of (3, 3) is a click, one of (4, 0) is not.
bool ZpIsClick(const TPointF& ADown, const TPointF& AUp) {
  return std::fabs(AUp.X - ADown.X) < 4 && std::fabs(AUp.Y - ADown.Y) < 4;
}

bool ZpClickBox(TzpTool ATool, const TpdfPoint& AFrom, TpdfRect& ABox) {
  double w = 0, h = 0;
  switch (ATool) {
    case ztFreeText: case ztText: w = 220; h = 30; break;
    case ztStamp: w = 180; h = 50; break;
    case ztImage: w = 200; h = 150; break;
    case ztField: w = 160; h = 20; break;
    case ztSign: case ztSigField: w = 200; h = 60; break;
    default: return false;
  }
  // PDF Y grows upwards, so the height is subtracted to hang the box below the press point: a
  // stamp at (100, 700) spans (100, 650) to (280, 700).
  ABox = TpdfRect::Create(AFrom.X, AFrom.Y - h, AFrom.X + w, AFrom.Y);
  return true;
}

bool ZpIsMediaSubtype(std::string_view ASubtype) {
  return OneOf(ASubtype, {"Screen", "RichMedia", "3D", "Movie", "Sound"});
}

bool ZpIsMovableAnnot(const TpdfAnnotation& AAnnot) {
  return AAnnot.Kind != akLink && !ZpIsMediaSubtype(AAnnot.Subtype) && AAnnot.Subtype != "Widget";
}

// An exclusion list: a subtype not named here counts as resizable.
bool ZpIsResizableSubtype(std::string_view ASubtype) {
  return !OneOf(ASubtype, {"Text", "Popup", "Highlight", "Underline", "StrikeOut", "Squiggly", "Caret",
                           "FileAttachment", "Sound", "Link", "Widget", "Screen", "RichMedia", "3D", "Movie"});
}

int32_t ZpAnnotIndexAt(const std::vector<TpdfAnnotation>& AAnnots, const TpdfPoint& P) {
  // Runs backwards because later annotations are painted over earlier ones, so the topmost wins.
  for (size_t i = AAnnots.size(); i-- > 0;) {
    const TpdfAnnotation& a = AAnnots[i];
    if (a.Kind == akWidget || a.Kind == akPopup) continue;
    if (a.Rect.Inflate(2).Contains(P)) return static_cast<int32_t>(i);
  }
  return -1;
}

TRectF ZpHandleRect(const TRectF& R, int32_t AHandle) {
  const float cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  float x = R.Left, y = R.Top;
  switch (AHandle) {
    case 0: break;
    case 1: x = cx; break;
    case 2: x = R.Right; break;
    case 3: x = R.Right; y = cy; break;
    case 4: x = R.Right; y = R.Bottom; break;
    case 5: x = cx; y = R.Bottom; break;
    case 6: y = R.Bottom; break;
    default: y = cy; break;
  }
  return {x - 4, y - 4, x + 4, y + 4};
}

int32_t ZpHandleAt(const TRectF& ASelection, const TPointF& P) {
  // Handles sit on a frame 3 pixels outside the selection. With its corner at (100, 100), handle 0
  // is centred at (97, 97) and reacts from 90 to 104 on both axes.
  const TRectF r{ASelection.Left - 3, ASelection.Top - 3, ASelection.Right + 3, ASelection.Bottom + 3};
  for (int32_t k = 0; k < 8; ++k) {
    const TRectF h = ZpHandleRect(r, k);
    if (P.X >= h.Left - 3 && P.X <= h.Right + 3 && P.Y >= h.Top - 3 && P.Y <= h.Bottom + 3) return k;
  }
  return -1;
}

TRectF ZpResizeRect(const TRectF& AOriginal, int32_t AHandle, float ADX, float ADY, bool AKeepAspect) {
  const TRectF& o = AOriginal;
  TRectF r = o;
  const int32_t h = AHandle;
  if (h == 0 || h == 6 || h == 7) r.Left = std::min(o.Left + ADX, o.Right - 8);
  if (h == 2 || h == 3 || h == 4) r.Right = std::max(o.Right + ADX, o.Left + 8);
  if (h == 0 || h == 1 || h == 2) r.Top = std::min(o.Top + ADY, o.Bottom - 8);
  if (h == 4 || h == 5 || h == 6) r.Bottom = std::max(o.Bottom + ADY, o.Top + 8);
  // Shrinks the side that is too long for the ratio, keeping the opposite corner fixed. A 200 x
  // 100 box dragged by (50, 50) at handle 4 becomes 250 x 150, then 250 x 125.
  if (AKeepAspect && (h == 0 || h == 2 || h == 4 || h == 6) && o.Height() > 0) {
    const float ratio = o.Width() / o.Height();
    if (r.Width() / std::max(1.0f, r.Height()) > ratio) {
      if (h == 0 || h == 6) r.Left = r.Right - r.Height() * ratio;
      else r.Right = r.Left + r.Height() * ratio;
    } else if (ratio > 0) {
      if (h == 0 || h == 2) r.Top = r.Bottom - r.Width() / ratio;
      else r.Bottom = r.Top + r.Width() / ratio;
    }
  }
  return r;
}

TRectF ZpNormalizeRect(const TRectF& R) {
  return {std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
          std::max(R.Top, R.Bottom)};
}
