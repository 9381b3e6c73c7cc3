// Screen bitmaps of display-list pages, and a scrolling, zoomable view of a rendered report.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"

enum TzrPreviewZoomMode : uint8_t { pzmFactor = 0, pzmPageWidth, pzmWholePage };

// A new bitmap of the page at the resolution: at least 1 × 1, page area white.
std::unique_ptr<TBitmap> ZrRenderPageBitmap(const TzrRenderedPage& APage, float APixelsPerInch);

// The largest bitmap the view keeps for one page; a page that would need more is drawn at a
// lower resolution and stretched (zoom 8 on a dense screen would ask for about a gigabyte).
inline constexpr int64_t kZrPreviewMaxBitmapPixels = int64_t{16} * 1024 * 1024;

class TScrollBox;

class TzrPreviewView : public TControl {
 public:
  explicit TzrPreviewView(TComponent* AOwner);
  ~TzrPreviewView() override;
  const char* ClassName() const override { return "TzrPreviewView"; }

  TzrRenderedReport* Pages() const { return FPages; }
  int32_t PageCount() const { return FPages ? FPages->Count() : 0; }
  // 1-based; 0 without pages.
  int32_t CurrentPage() const;
  float Zoom() const { return FZoom; }
  void SetZoom(float AZoom);
  TzrPreviewZoomMode ZoomMode() const { return FZoomMode; }
  void SetZoomMode(TzrPreviewZoomMode AMode);
  TAlphaColor Background() const { return FBackground; }
  void SetBackground(TAlphaColor AColor);
  std::function<void(TControl*)> OnPageChanged;

  void SetPages(TzrRenderedReport* AReport, bool AOwns);
  void Clear();
  void UpdateSize();
  void GoToPage(int32_t APage);
  float EffectiveZoom() const;

  // For tests: bitmaps made so far, and those held now.
  int64_t BitmapsDrawn() const { return FBitmapsDrawn; }
  int32_t CachedBitmaps() const { return static_cast<int32_t>(FCache.size()); }
  const TBitmap* CachedBitmap(int32_t AIndex) const {
    const auto it = FCache.find(AIndex);
    return it == FCache.end() ? nullptr : it->second.get();
  }

 protected:
  void ParentChanged() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void Paint(TCanvas& ACanvas) override;

 private:
  TScrollBox* ScrollBox() const;
  TPointF ViewportSize() const;
  float PageScale() const;
  float PageTop(int32_t AIndex, float AScale) const;
  void ViewportChanged();
  void ClearCache();
  const TBitmap& PageBitmap(int32_t AIndex, float AScale);
  bool ContentLargerThanBox() const;

  TzrRenderedReport* FPages = nullptr;
  bool FOwnsPages = false;
  float FZoom = 1.0f;
  TzrPreviewZoomMode FZoomMode = pzmPageWidth;
  std::map<int32_t, std::unique_ptr<TBitmap>> FCache;
  float FCacheScale = 0;
  float FPageGap = 16;
  TAlphaColor FBackground = 0xFF808890;
  int32_t FLastPage = -1;
  bool FUpdatingSize = false;
  bool FPanning = false;
  TPointF FPanStart{0, 0};
  TPointF FPanOrigin{0, 0};
  // Page tops at FTopsScale, so painting and the current page find pages by binary search.
  std::vector<float> FTops;
  float FTopsScale = 0;
  TScrollBox* FAttached = nullptr;
  int64_t FBitmapsDrawn = 0;
};
