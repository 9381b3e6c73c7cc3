/*
 * Draws paint items one at a time onto a canvas, picking the drawer by the item's kind. A painter
 * may narrow what text items draw with THtmlTextItemPartScope; DrawViewerPaintItem reads that
 * part, resets it to whole and passes it to the text drawer alone. The drawers get their viewport
 * services, such as culling bounds, cell contexts and nested scenes, from the item draw host,
 * which also works with no viewport. Pictures come from the image cache, and a miss queues a load
 * where the document may show the image, so a later paint can draw it. Within a drawer the order
 * of calls is the stacking order.
 */
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_itemdraw {

// Every code unit up to U+0020 counts as blank, control characters included, while a no-break
// space counts as text. An empty string gives true. The answer matches Trimmed returning an empty
// string, without making a copy.
bool TrimsEmpty(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 32; });
}

// For an all-blank string the first loop runs a up to the end and the second stops at once, so the
// result is a valid zero-length substr at the end.
std::u16string Trimmed(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= 32) ++a;
  while (b > a && s[b - 1] <= 32) --b;
  return s.substr(a, b - a);
}

// Edges are inclusive: spans 0 to 10 and 10 to 20 touch, and a row of zero height inside the
// visible area does too. Culling with this errs towards drawing.
bool Touches(const TRectF& a, const TRectF& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// Neither rectangle is tested for being empty, so an empty one at 0,0 still stretches the result
// to that point.
TRectF Unite(const TRectF& a, const TRectF& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// Keeps a radius between 0 and half the shorter side: 30 on a 100 by 20 box becomes 10. A negative
// radius or an inverted rectangle gives 0.
float ClampedRadius(float ARadius, const TRectF& r) {
  return std::min(std::max(0.0f, ARadius), std::max(0.0f, std::min(r.Width(), r.Height()) * 0.5f));
}

// A cached bitmap the document may show: web documents never show local images.
bool TryCachedImageFor(IHtmlItemDrawHost& host, const std::u16string& url, const TBitmap*& bmp) {
  // Cleared first so that a refusal leaves no pointer from an earlier lookup. A true result means
  // bmp is not null, and the callers dereference it without another test.
  bmp = nullptr;
  if (!IsImageAllowedForDocument(host.DocumentBaseUrl(), ViewerImageKey(url))) return false;
  return TryGetCachedViewerImage(url, bmp) && bmp;
}

// Checks neither the document's permission nor the remote image setting, so callers must do both
// before queueing. A host without a load client queues nothing.
void QueueFor(IHtmlItemDrawHost& host, const std::u16string& url) {
  if (IHtmlImageLoadClient* client = host.ImageLoadClient()) QueueViewerImageLoad(client, url, false);
}

// The background goes down before the outline, which would otherwise be covered. The outline is at
// least 1 thick, so an item framed only for its caption, with thickness 0, still gets one if its
// stroke color is visible.
void DrawImageFrame(TCanvas* canvas, const THtmlPaintItem& item) {
  canvas->Stroke.Color = item.StrokeColor;
  canvas->Stroke.Thickness = std::max(1.0f, item.StrokeThickness);
  FillHtmlBoxBackground(canvas, item.Rect, item.FillColor, item.Background().HasLinearGradient,
                        item.Background().LinearGradientStops, item.Background().LinearGradientAngleDeg,
                        kImageFrameRadius);
  if (IsVisibleHtmlColor(item.StrokeColor))
    canvas->DrawRectOnEdges(item.Rect, kImageFrameRadius, kImageFrameRadius, AllCorners, 1);
}

// The table paint order when the item's own order does not cover every entry.
template <class TSort>
std::vector<int32_t> PaintOrderOf(const std::vector<int32_t>& AGiven, size_t ACount, TSort&& ASort) {
  // Only the length of the given order is checked, not its entries, so the drawing loops must
  // still test each index. Otherwise the order starts as 0, 1, 2 and so on, and the callback
  // rearranges it in place.
  if (AGiven.size() == ACount) return AGiven;
  std::vector<int32_t> order(ACount);
  std::iota(order.begin(), order.end(), 0);
  ASort(order);
  return order;
}

}  // namespace zef::html::detail_itemdraw

using namespace zef::html::detail_itemdraw;

// With no viewport there is nobody to grant remote images, so the answer is no.
bool TViewerItemDrawHost::AllowRemoteImages() { return FViewport && FViewport->AllowRemoteImages(); }
bool TViewerItemDrawHost::PaintingLayerBitmap() { return FViewport && FViewport->PaintingLayerBitmap(); }
TRectF TViewerItemDrawHost::VisiblePaintRect(float AMargin) {
  // Without a viewport nothing is culled.
  return FViewport ? FViewport->VisibleSceneRect(AMargin) : TRectF{-1e9f, -1e9f, 1e9f, 1e9f};
}
std::shared_ptr<IHtmlTextPaintItemDrawContext> TViewerItemDrawHost::CreateTextPaintItemDrawContext() {
  return CreateViewerTextPaintItemDrawContext(FViewport);
}
THtmlTableRowPaintContextRef TViewerItemDrawHost::CreateTableRowPaintContext() {
  return CreateViewerTableRowPaintContext(FViewport);
}
THtmlTableCellRenderContextRef TViewerItemDrawHost::CreateTableCellRenderContext() {
  return CreateViewerTableCellRenderContext(FViewport);
}
// The drawer is an optional callback; while it is unset, form controls leave nothing on the
// canvas.
void TViewerItemDrawHost::DrawFormControlPaintItem(TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  if (FormControlDrawer) FormControlDrawer(ACanvas, AItem);
}
void TViewerItemDrawHost::DrawNestedHtmlScene(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AHtml) {
  // The leading :: reaches the free function. Inside this method the plain name would find the
  // method itself, which hides the free one.
  if (FViewport && ACanvas) ::DrawNestedHtmlScene(*FViewport, *ACanvas, ARect, AHtml);
}

namespace {
// One value per thread, so painting on one thread does not change what another draws. Outside any
// scope it is the whole item.
thread_local THtmlTextItemPart tTextItemPart = htipAll;
}  // namespace

// Remembers the part it replaces, so scopes can nest as long as they end in reverse order, as
// local variables do.
THtmlTextItemPartScope::THtmlTextItemPartScope(THtmlTextItemPart APart) : FOuter(tTextItemPart) {
  tTextItemPart = APart;
}
// Runs during stack unwinding as well, so an exception out of a drawer does not leave the thread
// with a narrowed part.
THtmlTextItemPartScope::~THtmlTextItemPartScope() { tTextItemPart = FOuter; }

// Together with IsDrawnInContentPass this puts every item in at least one pass. A text item that
// is no form control is in both, and the text item part is what can tell its two draws apart. A
// container without nested HTML is in the box pass only; everything else, form controls and
// containers with nested HTML included, is in the content pass only.
bool IsDrawnInBoxPass(const THtmlPaintItem& AItem) {
  return (AItem.Kind == mpiText && AItem.FormControlKind == hfckNone) ||
         (AItem.Kind == mpiContainer && TrimsEmpty(AItem.Nested().NestedHtml));
}
bool IsDrawnInContentPass(const THtmlPaintItem& AItem) {
  return !(AItem.Kind == mpiContainer && TrimsEmpty(AItem.Nested().NestedHtml));
}

void DrawViewerPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  // The part is the painter's, for this item: what the item draws inside it (a nested document,
  // a cell) is drawn whole.
  const THtmlTextItemPart part = tTextItemPart;
  // Must come after the part has been copied, or every text item would see htipAll. The painter's
  // part is back in force when this function returns.
  const THtmlTextItemPartScope whole(htipAll);
  // There is no default case: a kind not listed here draws nothing.
  switch (AItem.Kind) {
    case mpiText: DrawTextPaintItem(AHost, ACanvas, AItem, part); break;
    case mpiRule: DrawRulePaintItem(AHost, ACanvas, AItem); break;
    case mpiImage: DrawImagePaintItem(AHost, ACanvas, AItem); break;
    case mpiTableRow: DrawTableRowPaintItem(AHost, ACanvas, AItem); break;
    case mpiTableGroup: DrawTableGroupPaintItem(AHost, ACanvas, AItem); break;
    case mpiContainer: DrawContainerPaintItem(AHost, ACanvas, AItem); break;
  }
}

void DrawTextPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem,
                       THtmlTextItemPart APart) {
  if (!ACanvas) return;
  // A form control ignores APart and is drawn whole on each call, so it must take part in one pass
  // only; IsDrawnInBoxPass leaves it out for that reason.
  if (AItem.FormControlKind != hfckNone) {
    AHost.DrawFormControlPaintItem(ACanvas, AItem);
    return;
  }
  // Held in a local so that the context outlives the call, which receives only a raw pointer.
  const std::shared_ptr<IHtmlTextPaintItemDrawContext> context = AHost.CreateTextPaintItemDrawContext();
  DrawHtmlTextPaintItem(context.get(), ACanvas, AItem, APart);
}

// The line runs along the top edge of the item's box, and the box height plays no part. Kind and
// dash are set each time because canvas stroke settings carry over from whatever was drawn before.
void DrawRulePaintItem(IHtmlItemDrawHost&, TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  if (!ACanvas) return;
  ACanvas->Stroke.Kind = bkSolid;
  ACanvas->Stroke.Dash = sdSolid;
  ACanvas->Stroke.Color = AItem.StrokeColor;
  ACanvas->Stroke.Thickness = std::max(1.0f, AItem.StrokeThickness);
  ACanvas->DrawLine({AItem.Rect.Left, AItem.Rect.Top}, {AItem.Rect.Right, AItem.Rect.Top}, 1);
}

// Works on one axis. A percentage wins over pixels, and pixels win over the bare keyword. For a
// box starting at 0, 200 wide, and an image 100 wide, 25 percent gives 25, right with 10 px gives
// 90, and center gives 50.
float ResolveObjectPositionOffset(THtmlBackgroundPositionKind AKind, bool AHasPercent, bool AHasPx, float AStart,
                                  float AExtent, float ASize, float APercent, float APx) {
  // Negative when the image is larger than the box, which is intended: at 50 percent, an image of
  // 300 in a box of 200 starts at -50 and overflows equally on both sides.
  const float free = AExtent - ASize;
  if (AHasPercent) return AStart + free * APercent / 100;
  if (AHasPx) {
    if (AKind == mbpCenter) return AStart + free / 2 + APx;
    // From the right or bottom edge, pixels count inwards, so a larger value moves the image
    // towards the start.
    if (AKind == mbpRight || AKind == mbpBottom) return AStart + free - APx;
    return AStart + APx;
  }
  if (AKind == mbpCenter) return AStart + free / 2;
  if (AKind == mbpRight || AKind == mbpBottom) return AStart + free;
  return AStart;
}

// Solves the two axes independently. The result may reach outside the box, so whoever draws into
// it has to clip.
TRectF ObjectPositionRect(const TRectF& ABox, THtmlBackgroundPositionKind APositionX,
                          THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                          bool AHasYPx, float AWidth, float AHeight, float AXPercent, float AYPercent, float AXPx,
                          float AYPx) {
  const float x = ResolveObjectPositionOffset(APositionX, AHasXPercent, AHasXPx, ABox.Left, ABox.Width(), AWidth,
                                              AXPercent, AXPx);
  const float y = ResolveObjectPositionOffset(APositionY, AHasYPercent, AHasYPx, ABox.Top, ABox.Height(), AHeight,
                                              AYPercent, AYPx);
  return {x, y, x + AWidth, y + AHeight};
}

TRectF ObjectFitImageRect(const TRectF& ABox, THtmlObjectFitKind AObjectFit, THtmlBackgroundPositionKind APositionX,
                          THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                          bool AHasYPx, float AImageWidth, float AImageHeight, float AWidthHint, float AHeightHint,
                          float AXPercent, float AYPercent, float AXPx, float AYPx) {
  // Without a known image size there is no ratio to keep, so the whole box is used. This test also
  // protects the divisions below.
  if (!(AImageWidth > 0) || !(AImageHeight > 0)) return ABox;
  float iw = AImageWidth, ih = AImageHeight;
  if (AWidthHint > 0 && AHeightHint > 0) {
    iw = AWidthHint;
    ih = AHeightHint;
  } else if (AWidthHint > 0) {
    // A single hint sets the other side from the image's own ratio: an image of 400 by 200 with a
    // width hint of 100 becomes 100 by 50. Two hints are taken as they are, even if they distort.
    iw = AWidthHint;
    ih = AWidthHint * AImageHeight / AImageWidth;
  } else if (AHeightHint > 0) {
    iw = AHeightHint * AImageWidth / AImageHeight;
    ih = AHeightHint;
  }
  const auto place = [&](float w, float h) {
    return ObjectPositionRect(ABox, APositionX, APositionY, AHasXPercent, AHasYPercent, AHasXPx, AHasYPx, w, h,
                              AXPercent, AYPercent, AXPx, AYPx);
  };
  // Contain and cover scale the image itself (not the hinted size), like a background.
  const auto scaled = [&](bool cover) {
    // For an image of 200 by 100 in a box of 100 by 100 the scales are 0.5 and 1. Contain takes
    // the smaller and gives 100 by 50; cover takes the larger and gives 200 by 100, overflowing
    // sideways.
    const float sx = ABox.Width() / AImageWidth, sy = ABox.Height() / AImageHeight;
    const float s = cover ? std::max(sx, sy) : std::min(sx, sy);
    return place(AImageWidth * s, AImageHeight * s);
  };
  switch (AObjectFit) {
    case mofContain: return scaled(false);
    case mofCover: return scaled(true);
    case mofNone: return place(iw, ih);
    case mofScaleDown:
      // The hinted size is kept if it fits; the 0.01 absorbs rounding, so a size equal to the box
      // is not rescaled. Otherwise the result is that of contain, which ignores the hints.
      if (iw <= ABox.Width() + 0.01f && ih <= ABox.Height() + 0.01f) return place(iw, ih);
      return scaled(false);
    // Any other fit stretches the image over the whole box, and the object position has no effect.
    default: return ABox;
  }
}

TRectF ObjectFitItemImageRect(const TRectF& ABox, const THtmlPaintItem& AItem, float AImageWidth, float AImageHeight) {
  return ObjectFitImageRect(ABox, AItem.Image().ObjectFit, AItem.Image().ObjectPositionX, AItem.Image().ObjectPositionY,
                            AItem.Image().HasObjectPositionXPercent, AItem.Image().HasObjectPositionYPercent,
                            AItem.Image().HasObjectPositionXPx, AItem.Image().HasObjectPositionYPx, AImageWidth,
                            AImageHeight, AItem.Image().ImageWidthHint, AItem.Image().ImageHeightHint,
                            AItem.Image().ObjectPositionXPercent, AItem.Image().ObjectPositionYPercent,
                            AItem.Image().ObjectPositionXPx, AItem.Image().ObjectPositionYPx);
}

// The caption band is 22 high and lies inside the item's bottom edge: for a box ending at 200 it
// runs from 172 to 194, inset by 10 on both sides. It is drawn over whatever stands in the box,
// picture or fallback.
static void DrawImageCaption(TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  ACanvas->Fill.Kind = bkSolid;
  ACanvas->Fill.Color = kImageCaptionColor;
  ACanvas->Font.Size = HtmlCanvasFontSize(12);
  const TRectF band{AItem.Rect.Left + 10, AItem.Rect.Bottom - 28, AItem.Rect.Right - 10, AItem.Rect.Bottom - 6};
  ACanvas->FillText(band, Utf16ToUtf8(AItem.Image().ImageCaption), false, 1, taLeading, taLeading);
}

void DrawImagePaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  if (!ACanvas) return;
  const bool remote = IsRemoteImageUrl(AItem.Image().ImageKey);
  const std::u16string label = Trimmed(AItem.Image().ImageAlt);
  const bool hasCaption = !TrimsEmpty(AItem.Image().ImageCaption);
  // A caption alone is enough to ask for the frame, even with no fill or border.
  const bool framed =
      hasCaption || AItem.FillColor != 0 || AItem.Background().HasLinearGradient || AItem.StrokeThickness > 0;
  // Asked separately because a failed cache lookup does not say whether the image is forbidden or
  // just not loaded yet, and the fallbacks below differ.
  const bool allowedHere = IsImageAllowedForDocument(AHost.DocumentBaseUrl(), ViewerImageKey(AItem.Image().ImageKey));
  const TBitmap* bmp = nullptr;
  if (TryCachedImageFor(AHost, AItem.Image().ImageKey, bmp)) {
    TRectF box = AItem.Rect;
    if (framed) {
      DrawImageFrame(ACanvas, AItem);
      box = {box.Left + kImageFrameInset, box.Top + kImageFrameInset, box.Right - kImageFrameInset,
             box.Bottom - kImageFrameInset};
      // Leaves room for the caption under the picture. In a short frame the minimum height wins
      // over that reserve, so the picture box may then reach into the caption's band.
      if (hasCaption) box.Bottom = std::max(box.Top + kImageCaptionMinBoxHeight, AItem.Rect.Bottom - kImageCaptionReserve);
    }
    const TRectF dest = ObjectFitItemImageRect(box, AItem, float(bmp->Width()), float(bmp->Height()));
    const int32_t saved = ACanvas->Save();
    // Cover, none and pixel positions can put the image outside its box. The clip is undone before
    // the caption is drawn, since the caption lies below that box.
    ACanvas->IntersectClipRect(box);
    ACanvas->DrawBitmap(*bmp, {0, 0, float(bmp->Width()), float(bmp->Height())}, dest, 1, true);
    ACanvas->Restore(saved);
    if (hasCaption) DrawImageCaption(ACanvas, AItem);
    return;
  }
  // One that does not show keeps its box's border, as any box does; what stands for it is drawn
  // inside that border.
  TRectF inner = AItem.Rect;
  if (AItem.StrokeThickness > 0 && IsVisibleHtmlColor(AItem.StrokeColor)) {
    DrawHtmlBoxBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                      AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness, 0);
    // An empty edge set means all four sides. A side's own width counts if it is above 0,
    // otherwise the shared thickness: with thickness 2 and a top width of 5, the inner box moves
    // down by 5 and in by 2 on the other sides.
    const auto side = [&AItem](THtmlBorderEdge AEdge) {
      if (!AItem.StrokeEdges.Empty() && !AItem.StrokeEdges.Contains(AEdge)) return 0.0f;
      const float w = AItem.StrokeSides().Widths[static_cast<size_t>(AEdge)];
      return std::clamp(w > 0 ? w : AItem.StrokeThickness, 0.0f, 1000.0f);
    };
    inner = {AItem.Rect.Left + side(hbeLeft), AItem.Rect.Top + side(hbeTop), AItem.Rect.Right - side(hbeRight),
             AItem.Rect.Bottom - side(hbeBottom)};
    // Borders wider than the box would turn it inside out; it is collapsed to zero size instead.
    if (inner.Right < inner.Left) inner.Right = inner.Left;
    if (inner.Bottom < inner.Top) inner.Bottom = inner.Top;
  }
  if (allowedHere && (!remote || AHost.AllowRemoteImages())) {
    // This runs on each paint that finds no bitmap, so the same image can be requested repeatedly
    // until it is cached.
    QueueFor(AHost, AItem.Image().ImageKey);
    // A local image without alt text gets the icon, while a remote one shows the loading text.
    if (!remote && label.empty())
      DrawMissingImageIcon(ACanvas, inner);
    else
      DrawBrowserImageFallback(ACanvas, inner, label.empty() ? std::u16string(kImageLoadingText) : label,
                               AItem.FontColor, AItem.FontFamily, AItem.FontSize);
  } else if (!allowedHere) {
    // A local image in a web document: shown as missing, never read.
    if (label.empty())
      DrawMissingImageIcon(ACanvas, inner);
    else
      DrawBrowserImageFallback(ACanvas, inner, label, AItem.FontColor, AItem.FontFamily, AItem.FontSize);
  } else {
    // Reached for a remote image that is allowed in this document while remote images are switched
    // off. The inner box starts as a copy of the item's box, so exact equality means no border
    // took any space, and the placeholder brings its own frame.
    if (inner.Left == AItem.Rect.Left && inner.Top == AItem.Rect.Top && inner.Right == AItem.Rect.Right &&
        inner.Bottom == AItem.Rect.Bottom)
      DrawImageFrame(ACanvas, AItem);
    // Alt text the placeholder cannot hold goes to the browser-style fallback instead. With no alt
    // text the placeholder shows the blocked message.
    if (!label.empty() && !ImagePlaceholderHoldsLabel(ACanvas, inner, label))
      DrawBrowserImageFallback(ACanvas, inner, label, AItem.FontColor, AItem.FontFamily, AItem.FontSize);
    else
      DrawImagePlaceholder(ACanvas, inner, label.empty() ? std::u16string(kImageBlockedText) : label);
  }
  if (hasCaption) DrawImageCaption(ACanvas, AItem);
}

void DrawTableGroupPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  if (!ACanvas) return;
  const TRectF visible = AHost.VisiblePaintRect(kTablePaintCullMargin);
  // When a layer bitmap is painted, culling is off and rows and cells outside the visible area are
  // drawn too.
  const bool all = AHost.PaintingLayerBitmap();
  if (AItem.FillColor != 0)
    FillHtmlBoxBackground(ACanvas, AItem.Rect, AItem.FillColor, false, {}, 0,
                          ClampedRadius(AItem.CornerRadius, AItem.Rect));
  // The table's own frame, below its rows and cells as a browser paints it; collapsed, it is the
  // outer cells' shared line, square, painted over the rows' and cells' backgrounds.
  const bool collapsed = AItem.Table().TableBorderCollapse;
  // Shared by both border models and run at most once per table: before the rows when borders are
  // separate, after the cells when they are collapsed.
  const auto frame = [&] {
    if (AItem.StrokeThickness > 0 && (all || Touches(AItem.Rect, visible)))
      DrawHtmlBoxBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                        AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness,
                        collapsed ? 0.0f : ClampedRadius(AItem.CornerRadius, AItem.Rect), AItem.StrokeSides().Styles);
  };
  if (!collapsed) frame();
  const std::vector<int32_t> rowOrder =
      PaintOrderOf(AItem.Table().TableRowPaintOrder, AItem.Table().TableRows.size(),
                   [&](std::vector<int32_t>& o) { SortTablePaintRowOrder(AItem.Table().TableRows, o); });
  const THtmlTableRowPaintContextRef rowContext = AHost.CreateTableRowPaintContext();
  // The loop below reads both arrays with one index, so it stops at the shorter.
  const size_t spanRows = std::min(AItem.Table().TableRows.size(), AItem.Table().TableRowRects.size());
  for (int32_t r : rowOrder) {
    // A row order supplied with the item has not been checked entry by entry, so a bad index is
    // skipped here.
    if (r < 0 || size_t(r) >= AItem.Table().TableRowRects.size() || size_t(r) >= AItem.Table().TableRows.size())
      continue;
    const TRectF& rowRect = AItem.Table().TableRowRects[r];
    if (!all && !Touches(rowRect, visible)) continue;
    const THtmlPaintTableRow& row = AItem.Table().TableRows[r];
    // A background image that spans the table is laid out over the union of all rows sharing its
    // key. Three rows at 0 to 20, 20 to 40 and 40 to 60 each get 0 to 60, so each paints its part
    // of one picture. Rows that are culled still count, or the picture would shift while
    // scrolling.
    TRectF background = rowRect;
    if (row.BackgroundLayerSpansTable && !TrimsEmpty(row.BackgroundImageKey))
      for (size_t i = 0; i < spanRows; ++i)
        if (AItem.Table().TableRows[i].BackgroundLayerSpansTable &&
            AItem.Table().TableRows[i].BackgroundImageKey == row.BackgroundImageKey)
          background = Unite(background, AItem.Table().TableRowRects[i]);
    const int32_t saved = ACanvas->Save();
    DrawTableRowChrome(rowContext.get(), ACanvas, rowRect, row, background);
    ACanvas->Restore(saved);
  }
  const std::vector<int32_t> cellOrder =
      PaintOrderOf(AItem.Table().CellPaintOrder, AItem.Table().CellItems.size(),
                   [&](std::vector<int32_t>& o) { SortTablePaintCellOrder(AItem.Table().CellItems, o); });
  const THtmlTableCellRenderContextRef cellContext = AHost.CreateTableCellRenderContext();
  if (!cellContext) {
    // Without a cell context no cells can be drawn, but the collapsed frame has not been painted
    // yet and is still due.
    if (collapsed) frame();
    return;
  }
  // Texts and cell metadata may be shorter than the list of cell items; a cell beyond their end is
  // drawn with empty text and default metadata. Only the rectangle and the item are required.
  static const THtmlPaintTableCellMeta kNoMeta{};
  static const std::u16string kNoText;
  for (int32_t c : cellOrder) {
    if (c < 0 || size_t(c) >= AItem.Table().CellRects.size() || size_t(c) >= AItem.Table().CellItems.size()) continue;
    const TRectF& cellRect = AItem.Table().CellRects[c];
    if (!all && !Touches(cellRect, visible)) continue;
    DrawTableCell(cellContext, ACanvas, cellRect,
                  size_t(c) < AItem.Table().Cells.size() ? AItem.Table().Cells[c] : kNoText, AItem.Table().CellItems[c],
                  AItem.Table().TableBorderCollapse,
                  size_t(c) < AItem.Table().TableCells.size() ? AItem.Table().TableCells[c] : kNoMeta, c,
                  AItem.Table().CellRects, AItem.Table().TableCells, AItem.Table().CellItems);
  }
  if (collapsed) frame();
}

// Paints from back to front: shadow, background fill, background image, border, then the nested
// document. Without the drawing services the shadow and the image are left out and the rest still
// appears.
void DrawContainerPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  if (!ACanvas) return;
  const float radius = ClampedRadius(AItem.CornerRadius, AItem.Rect);
  const std::shared_ptr<IHtmlTextPaintItemDrawContext> services = AHost.CreateTextPaintItemDrawContext();
  if (AItem.HasShadow && services) services->DrawSoftShadow(ACanvas, AItem.Rect, radius);
  FillHtmlBoxBackground(ACanvas, AItem.Rect, AItem.FillColor, AItem.Background().HasLinearGradient,
                        AItem.Background().LinearGradientStops, AItem.Background().LinearGradientAngleDeg, radius,
                        AItem.CornerRadius, AItem.Background().CornerRadii);
  // While remote images are off, a remote background is neither drawn nor queued, even if its
  // bitmap is cached.
  if (!TrimsEmpty(AItem.Background().BackgroundImageKey) &&
      (!IsRemoteImageUrl(AItem.Background().BackgroundImageKey) || AHost.AllowRemoteImages())) {
    const TBitmap* bmp = nullptr;
    if (TryCachedImageFor(AHost, AItem.Background().BackgroundImageKey, bmp)) {
      if (services) {
        const TRectF tile = services->FitBitmapRect(
            float(bmp->Width()), float(bmp->Height()), AItem.Rect, AItem.BackgroundPlacement().BackgroundSize,
            AItem.BackgroundPlacement().HasBackgroundWidthPercent,
            AItem.BackgroundPlacement().HasBackgroundHeightPercent, AItem.BackgroundPlacement().BackgroundWidthPercent,
            AItem.BackgroundPlacement().BackgroundHeightPercent, AItem.BackgroundPlacement().BackgroundWidthPx,
            AItem.BackgroundPlacement().BackgroundHeightPx, AItem.BackgroundPlacement().BackgroundPositionX,
            AItem.BackgroundPlacement().BackgroundPositionY, AItem.BackgroundPlacement().HasBackgroundPositionXPercent,
            AItem.BackgroundPlacement().HasBackgroundPositionYPercent,
            AItem.BackgroundPlacement().HasBackgroundPositionXPx, AItem.BackgroundPlacement().HasBackgroundPositionYPx,
            AItem.BackgroundPlacement().BackgroundPositionXPercent,
            AItem.BackgroundPlacement().BackgroundPositionYPercent, AItem.BackgroundPlacement().BackgroundPositionXPx,
            AItem.BackgroundPlacement().BackgroundPositionYPx);
        services->DrawBackgroundBitmapClipped(ACanvas, *bmp, AItem.Rect, tile,
                                              AItem.BackgroundPlacement().BackgroundRepeat);
      }
    } else if (IsImageAllowedForDocument(AHost.DocumentBaseUrl(),
                                         ViewerImageKey(AItem.Background().BackgroundImageKey))) {
      // The lookup fails both for a forbidden image and for one not yet cached, so permission is
      // asked again and only the second case is queued.
      QueueFor(AHost, AItem.Background().BackgroundImageKey);
    }
  }
  // The corner-aware border gets the first try with the unclamped radius and the per-corner radii.
  // The ordinary border is drawn only if that returns false.
  if (AItem.StrokeThickness > 0 &&
      !StrokeHtmlBoxCornerBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                                 AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness,
                                 AItem.CornerRadius, AItem.Background().CornerRadii))
    DrawHtmlBoxBorder(ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                      AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness, radius, AItem.StrokeSides().Styles);
  if (TrimsEmpty(AItem.Nested().NestedHtml)) return;
  const TRectF content = PaintItemContentRect(AItem);
  // Written as a negated comparison so that a NaN width is rejected along with zero and negative
  // ones.
  if (!(content.Width() > 0)) return;
  TRectF nested = VerticallyAlignHtmlRect(content, AItem.VerticalAlign, AItem.Nested().NestedVisualHeight);
  // Both edges move by the same amount, which shifts the nested document and keeps its height.
  nested.Top += AItem.Nested().NestedContentOffsetY;
  nested.Bottom += AItem.Nested().NestedContentOffsetY;
  if (!(nested.Height() > 0)) return;
  const int32_t saved = ACanvas->Save();
  try {
    if (AItem.OverflowHidden) {
      // With hidden overflow a content box of no height shows nothing. Without it the nested
      // document is drawn even where it runs past the box.
      if (content.Height() > 0) {
        ACanvas->IntersectClipRect(content);
        AHost.DrawNestedHtmlScene(ACanvas, nested, AItem.Nested().NestedHtml);
      }
    } else {
      AHost.DrawNestedHtmlScene(ACanvas, nested, AItem.Nested().NestedHtml);
    }
  } catch (const std::exception& e) {
    // A failure in the nested document is logged and swallowed here, so the items after this one
    // are still painted. The log identifies the HTML by its size on screen and 12 digits of its
    // digest, not by its text.
    char size[64];
    std::snprintf(size, sizeof size, "%.0fx%.0f", nested.Width(), nested.Height());
    const std::string digest = ViewerMd5Hex(AItem.Nested().NestedHtml).substr(0, 12);
    LogViewerImage(std::string("draw-container nested-html failed rect=") + size + " html=" + digest +
                   " err=" + ViewerExceptionClassName(e) + ": " + e.what());
  }
  // Reached after a caught failure as well, so the clip set above does not carry over to the next
  // item.
  ACanvas->Restore(saved);
}

void DrawNestedContentSkeleton(TCanvas* ACanvas, const TRectF& ARect) {
  if (!ACanvas || !(ARect.Width() > 0) || !(ARect.Height() > 0)) return;
  const float w = ARect.Width(), h = ARect.Height();
  const float inset = std::min(18.0f, std::max(6.0f, w * 0.06f));
  const float topInset = std::min(18.0f, std::max(6.0f, h * 0.12f));
  const float b = std::min(14.0f, std::max(6.0f, h * 0.08f));
  const float gap = std::max(4.0f, b * 0.8f);
  const float span = std::max(24.0f, w - 2 * inset);
  const auto bar = [&](float top, float fraction, TAlphaColor color) {
    ACanvas->Fill.Kind = bkSolid;
    ACanvas->Fill.Color = color;
    ACanvas->FillRect({ARect.Left + inset, top, ARect.Left + inset + span * fraction, top + b}, b * 0.35f, b * 0.35f, 1);
  };
  const float top1 = ARect.Top + topInset;
  bar(top1, 0.88f, 0x1E000000);
  // The first bar has no height test, while the others appear only if they fit with some space
  // below. At a height of 40 the limits come to 30.8 and 43.6, so two bars are drawn.
  if (h >= topInset + 2 * b + gap + 8) bar(top1 + b + gap, 0.72f, 0x16000000);
  if (h >= topInset + 3 * b + 2 * gap + 10) bar(top1 + 2 * (b + gap), 0.58f, 0x12000000);
}
