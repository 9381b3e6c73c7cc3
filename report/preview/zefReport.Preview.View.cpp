/*
 * Shows the pages of a rendered report one below the other inside a scroll box, with zoom, panning
 * and tracking of the current page. UpdateSize lays the pages out for the current scale, stores
 * their tops and sizes the control; painting and page lookup then search those tops. Page sizes
 * are in microns and become pixels through PageScale. Bitmaps are rendered on demand while
 * painting and dropped once their page leaves the view or the scale changes.
 */
#include "report/preview/zefReport.Preview.View.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Math.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

namespace {
constexpr float kMicronsPerInch = 25400.0f;
// Zoom 1 means 96 pixels per inch, so a page 210,000 microns wide takes about 794 pixels.
constexpr float kScreenPerMicron = 96.0f / kMicronsPerInch;
constexpr float kScrollBarRoom = 18;
constexpr TAlphaColor kShadow = 0x50000000;

float ClampZoom(float AZoom) { return std::clamp(AZoom, 0.1f, 8.0f); }
}  // namespace

std::unique_ptr<TBitmap> ZrRenderPageBitmap(const TzrRenderedPage& APage, float APixelsPerInch) {
  double k = APixelsPerInch / kMicronsPerInch;
  auto sizeAt = [&](double AScale, int64_t& AW, int64_t& AH) {
    // A negative size counts as zero, and each side gets at least one pixel so that a bitmap can
    // be made.
    AW = std::max<int64_t>(1, RoundHalfEven(static_cast<double>(std::max<int64_t>(0, APage.Width())) * AScale));
    AH = std::max<int64_t>(1, RoundHalfEven(static_cast<double>(std::max<int64_t>(0, APage.Height())) * AScale));
  };
  int64_t w = 0, h = 0;
  sizeAt(k, w, h);
  // A page far larger than any screen needs gets fewer pixels, not gigabytes.
  if (static_cast<double>(w) * static_cast<double>(h) > static_cast<double>(kZrPreviewMaxBitmapPixels)) {
    // Both sides shrink with k, so the pixel count falls with its square: four times too many
    // pixels halve k.
    k *= std::sqrt(static_cast<double>(kZrPreviewMaxBitmapPixels) / (static_cast<double>(w) * static_cast<double>(h)));
    sizeAt(k, w, h);
    int64_t pixels = 0;
    // Rounding and the one-pixel minimum can leave the product above the limit, so k goes down in
    // steps of one percent. A product that overflows counts as too large.
    while (!CheckedMul(w, h, pixels) || pixels > kZrPreviewMaxBitmapPixels) {
      k *= 0.99;
      sizeAt(k, w, h);
    }
  }
  auto bmp = std::make_unique<TBitmap>(static_cast<int32_t>(w), static_cast<int32_t>(h));
  // An empty bitmap is returned undrawn, before its canvas is asked for.
  if (bmp->IsEmpty()) return bmp;
  TCanvas& c = bmp->Canvas();
  c.Clear(0x00000000);
  ZrSkiaDrawPage(*c.Sk(), APage, true, static_cast<float>(k));
  return bmp;
}

TzrPreviewView::TzrPreviewView(TComponent* AOwner) : TControl(AOwner) { SetHitTest(true); }

TzrPreviewView::~TzrPreviewView() {
  // The handler captures this view and would otherwise be called after its end.
  if (FAttached) FAttached->OnViewportPositionChange = nullptr;
  FAttached = nullptr;
  ClearCache();
  if (FOwnsPages) delete FPages;
  FPages = nullptr;
}

// Finds the nearest scroll box among the ancestors, or null when there is none; the view then
// draws itself whole and cannot scroll.
TScrollBox* TzrPreviewView::ScrollBox() const {
  for (TControl* p = ParentControl(); p; p = p->ParentControl())
    if (auto* box = dynamic_cast<TScrollBox*>(p)) return box;
  return nullptr;
}

TPointF TzrPreviewView::ViewportSize() const {
  const TScrollBox* box = ScrollBox();
  // The box's whole size: the zoom leaves room for a scroll bar by itself, and a zoom that
  // shrank whenever the bar appeared would lay the pages out again under the user's hand.
  const float w = box ? box->Width() : Width();
  const float h = box ? box->Height() : Height();
  return {std::max(50.0f, w), std::max(50.0f, h)};
}

// The fitting modes measure the widest and the tallest page of the report, so all pages share one
// zoom. For a width of 800 and a widest page of 210,000 microns that is (800 - 18 - 2 gaps) / 794.
// The whole-page mode also computes the height and takes the smaller result.
float TzrPreviewView::EffectiveZoom() const {
  if (FZoomMode == pzmFactor || PageCount() == 0) return FZoom;
  double maxW = 1, maxH = 1;
  for (int32_t i = 0; i < FPages->Count(); ++i) {
    const TzrRenderedPage* p = FPages->GetPage(i);
    maxW = std::max<double>(maxW, static_cast<double>(p->Width()));
    maxH = std::max<double>(maxH, static_cast<double>(p->Height()));
  }
  const TPointF vp = ViewportSize();
  const double c = kScreenPerMicron;
  double z = (vp.X - kScrollBarRoom - 2 * FPageGap) / (maxW * c);
  if (FZoomMode == pzmWholePage) z = std::min(z, (vp.Y - 2 * FPageGap) / (maxH * c));
  return ClampZoom(static_cast<float>(z));
}

float TzrPreviewView::PageScale() const { return EffectiveZoom() * kScreenPerMicron; }

float TzrPreviewView::PageTop(int32_t AIndex, float AScale) const {
  // Tops are kept by UpdateSize for its scale; another scale is computed afresh.
  if (AIndex < static_cast<int32_t>(FTops.size()) && FTopsScale == AScale) return FTops[static_cast<size_t>(AIndex)];
  double top = FPageGap;
  for (int32_t j = 0; j < AIndex; ++j) top += static_cast<double>(FPages->GetPage(j)->Height()) * AScale + FPageGap;
  return static_cast<float>(top);
}

void TzrPreviewView::ClearCache() { FCache.clear(); }

// Has to run after each change of pages or zoom, since painting relies on the stored tops. The
// flag stops a nested call, should resizing lead back here.
void TzrPreviewView::UpdateSize() {
  if (FUpdatingSize) return;
  FUpdatingSize = true;
  ClearCache();
  const float k = PageScale();
  FTops.clear();
  FTopsScale = k;
  // Summed in double so that rounding errors do not build up over many pages.
  double total = FPageGap, widest = 0;
  for (int32_t i = 0; i < PageCount(); ++i) {
    const TzrRenderedPage* p = FPages->GetPage(i);
    FTops.push_back(static_cast<float>(total));
    total += static_cast<double>(p->Height()) * k + FPageGap;
    widest = std::max<double>(widest, static_cast<double>(p->Width()) * k);
  }
  const TPointF vp = ViewportSize();
  // When the pages are taller than the view, the vertical bar takes its room from the width, so
  // the bar alone does not cause a horizontal one.
  const float vw = total > vp.Y ? vp.X - kScrollBarRoom : vp.X;
  const float width = std::max(vw, static_cast<float>(widest) + 2 * FPageGap);
  const float height = std::max(vp.Y, static_cast<float>(total));
  SetBounds(0, 0, width, height);
  if (TScrollBox* box = ScrollBox()) box->ContentChanged();
  FUpdatingSize = false;
  Repaint();
}

// Counts from 1, and 0 means no pages. The page lying a third of the way down the view is current:
// with tops at 10 and 1140, a height of 900 and a scroll position of 850, the line is at 1150 and
// page 2 is current.
int32_t TzrPreviewView::CurrentPage() const {
  if (PageCount() == 0) return 0;
  const TScrollBox* box = ScrollBox();
  if (!box) return 1;
  const float line = box->ViewportPosition().Y + box->Height() / 3;
  const float k = PageScale();
  if (FTopsScale == k && static_cast<int32_t>(FTops.size()) == PageCount()) {
    // Highest page whose top is at or above the line.
    const auto it = std::upper_bound(FTops.begin(), FTops.end(), line);
    // The number of tops at or above the line is already the page number counted from 1; the
    // minimum covers a line above the first page.
    return std::max<int32_t>(1, static_cast<int32_t>(it - FTops.begin()));
  }
  int32_t result = 1;
  double top = FPageGap;
  for (int32_t i = 0; i < PageCount(); ++i) {
    if (top <= line) result = i + 1;
    else break;
    top += static_cast<double>(FPages->GetPage(i)->Height()) * k + FPageGap;
  }
  return result;
}

void TzrPreviewView::GoToPage(int32_t APage) {
  TScrollBox* box = ScrollBox();
  if (PageCount() == 0 || !box) return;
  const int32_t page = std::clamp(APage, 1, PageCount());
  const float top = PageTop(page - 1, PageScale());
  // Stops one gap above the page so that its upper edge stays visible.
  box->SetViewportPosition({box->ViewportPosition().X, std::max(0.0f, top - FPageGap)});
}

void TzrPreviewView::SetZoom(float AZoom) {
  // Read before the zoom changes, because the same scroll position points to another page in the
  // new layout.
  const int32_t page = CurrentPage();
  FZoom = ClampZoom(AZoom);
  FZoomMode = pzmFactor;
  UpdateSize();
  GoToPage(page);
}

void TzrPreviewView::SetZoomMode(TzrPreviewZoomMode AMode) {
  const int32_t page = CurrentPage();
  FZoomMode = AMode;
  // Stores the fitted zoom, so that a later switch to the fixed factor goes on from the size last
  // shown.
  if (AMode != pzmFactor) FZoom = EffectiveZoom();
  UpdateSize();
  GoToPage(page);
}

void TzrPreviewView::SetBackground(TAlphaColor AColor) {
  FBackground = AColor;
  Repaint();
}

// Neither lays out nor repaints; SetPages does both after setting the new report.
void TzrPreviewView::Clear() {
  ClearCache();
  if (FOwnsPages) delete FPages;
  FPages = nullptr;
  FOwnsPages = false;
  FTops.clear();
}

void TzrPreviewView::SetPages(TzrRenderedReport* AReport, bool AOwns) {
  const int32_t page = CurrentPage();
  Clear();
  FPages = AReport;
  FOwnsPages = AOwns && AReport;
  UpdateSize();
  // Returns to the page shown before if the new report is long enough.
  if (page > 1 && PageCount() >= page) GoToPage(page);
  // No page has this number, so the call below always reports the page, even if its number is
  // unchanged.
  FLastPage = -1;
  ViewportChanged();
}

void TzrPreviewView::ViewportChanged() {
  const int32_t page = CurrentPage();
  if (page != FLastPage) {
    FLastPage = page;
    if (OnPageChanged) OnPageChanged(this);
  }
  Repaint();
}

void TzrPreviewView::ParentChanged() {
  TControl::ParentChanged();
  // The old box is released before the new one is looked up, so a box the view has left no longer
  // calls it.
  if (FAttached) FAttached->OnViewportPositionChange = nullptr;
  FAttached = ScrollBox();
  if (FAttached) FAttached->OnViewportPositionChange = [this](TControl*, TPointF, TPointF) { ViewportChanged(); };
}

bool TzrPreviewView::ContentLargerThanBox() const {
  const TScrollBox* box = ScrollBox();
  // One pixel of slack keeps rounding from making content that fits look scrollable.
  return box && (Width() > box->Width() + 1 || Height() > box->Height() + 1);
}

void TzrPreviewView::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !ContentLargerThanBox()) return;
  FPanning = true;
  FPanStart = LocalToScreen({X, Y});
  FPanOrigin = ScrollBox()->ViewportPosition();
  // Keeps the moves coming when the pointer leaves the view during the drag.
  SetAutoCapture(true);
}

void TzrPreviewView::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  SetCursor(ContentLargerThanBox() ? crHandPoint : crDefault);
  if (!FPanning) return;
  TScrollBox* box = ScrollBox();
  if (!box) return;
  // The content moves under the pointer, so the travel is measured on the screen.
  const TPointF now = LocalToScreen({X, Y});
  const float dx = now.X - FPanStart.X, dy = now.Y - FPanStart.Y;
  // Computed from the start of the drag instead of the last move, so errors do not add up.
  box->SetViewportPosition({std::max(0.0f, FPanOrigin.X - dx), std::max(0.0f, FPanOrigin.Y - dy)});
}

void TzrPreviewView::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  FPanning = false;
  SetAutoCapture(false);
}

// The cache holds bitmaps for one device scale at a time, keyed by page index. The returned
// reference is valid only until that entry is erased or the cache cleared.
const TBitmap& TzrPreviewView::PageBitmap(int32_t AIndex, float AScale) {
  const float device = AScale * FmxScreenScale(*this);
  if (std::fabs(device - FCacheScale) > 1e-9f) {
    ClearCache();
    FCacheScale = device;
  }
  auto it = FCache.find(AIndex);
  if (it != FCache.end()) return *it->second;
  // Turns the scale back into pixels per inch: zoom 1 on a screen scaled by 2 gives 192, so the
  // page stays sharp there.
  auto bmp = ZrRenderPageBitmap(*FPages->GetPage(AIndex), device * kMicronsPerInch);
  ++FBitmapsDrawn;
  return *FCache.emplace(AIndex, std::move(bmp)).first->second;
}

void TzrPreviewView::Paint(TCanvas& ACanvas) {
  ACanvas.Fill.Color = FBackground;
  ACanvas.FillRect(LocalRect(), 0, 0, 1);
  if (PageCount() == 0) return;
  TRectF visible = LocalRect();
  if (const TScrollBox* box = ScrollBox()) {
    const TPointF vp = box->ViewportPosition();
    visible = {vp.X, vp.Y, vp.X + box->ClientWidth(), vp.Y + box->ClientHeight()};
  }
  const float k = PageScale();
  // The code below indexes the tops by page, so they must match both the scale and the page count.
  if (FTopsScale != k || static_cast<int32_t>(FTops.size()) != PageCount()) UpdateSize();
  // Pages stand one below the other: the visible ones are found by their tops, and only
  // bitmaps of pages outside the visible rectangle are let go (no walk over every page).
  const auto first = std::upper_bound(FTops.begin(), FTops.end(), visible.Top);
  // Steps back from the first page that starts below the upper edge to the one before it, which
  // may still reach into the view. If it ends above the edge, the loop skips it.
  int32_t i = std::max<int32_t>(0, static_cast<int32_t>(first - FTops.begin()) - 1);
  for (auto it = FCache.begin(); it != FCache.end();) {
    const TzrRenderedPage* p = FPages->GetPage(it->first);
    const float top = FTops[static_cast<size_t>(it->first)];
    const float bottom = top + static_cast<float>(p->Height()) * k;
    if (bottom <= visible.Top || top >= visible.Bottom) it = FCache.erase(it);
    else ++it;
  }
  for (; i < PageCount(); ++i) {
    const float top = FTops[static_cast<size_t>(i)];
    // The tops only grow, so all later pages lie below the view too.
    if (top >= visible.Bottom) break;
    const TzrRenderedPage* p = FPages->GetPage(i);
    const float w = static_cast<float>(p->Width()) * k, h = static_cast<float>(p->Height()) * k;
    // Centres the page but never lets it come closer to the left edge than the gap.
    const float left = std::max(FPageGap, (Width() - w) / 2);
    const TRectF r{left, top, left + w, top + h};
    if (r.Bottom <= visible.Top || r.Right <= visible.Left || r.Left >= visible.Right) {
      FCache.erase(i);
      continue;
    }
    ACanvas.Fill.Color = kShadow;
    ACanvas.FillRect({r.Left + 3, r.Top + 3, r.Right + 3, r.Bottom + 3}, 0, 0, 1);
    const TBitmap& bmp = PageBitmap(i, k);
    // Scales the bitmap into the page's rectangle, as its pixel size differs through the screen
    // scale, rounding or the pixel limit.
    ACanvas.DrawBitmap(bmp, {0, 0, static_cast<float>(bmp.Width()), static_cast<float>(bmp.Height())}, r, 1);
  }
}
