// The drawers of the viewer's paint items: text, rules, images with object-fit and their
// placeholders, table rows and groups, and containers with their nested HTML scene. An item
// arrives moved into canvas coordinates and is never changed; images come from the shared
// cache or are queued for loading. Everything the viewport decides reaches the drawers through
// IHtmlItemDrawHost.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/paint/uHtmlViewerTableCellRender.h"
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"

class IHtmlImageLoadClient;

inline constexpr float kTablePaintCullMargin = 200;
inline constexpr float kImageFrameRadius = 6;
inline constexpr float kImageFrameInset = 8;
inline constexpr float kImageCaptionReserve = 34, kImageCaptionMinBoxHeight = 16;
inline constexpr TAlphaColor kImageCaptionColor = 0xFF39424E;
inline constexpr char16_t kImageLoadingText[] = u"[Bild wird geladen]";
inline constexpr char16_t kImageBlockedText[] = u"[Externes Bild blockiert]";

// The viewport as the drawers see it (the thread that paints).
class IHtmlItemDrawHost {
 public:
  virtual ~IHtmlItemDrawHost() = default;
  virtual bool AllowRemoteImages() = 0;
  // A whole layer is rendered into a bitmap: no culling of rows and cells.
  virtual bool PaintingLayerBitmap() = 0;
  // The visible rectangle grown by the margin on every side (or the paint override).
  virtual TRectF VisiblePaintRect(float AMargin) = 0;
  // Whom image loads are queued for; null queues nothing.
  virtual IHtmlImageLoadClient* ImageLoadClient() = 0;
  // The base URL of the document (web documents get no local images).
  virtual std::u16string DocumentBaseUrl() = 0;
  // Per-item contexts of the measurement services; null draws that part without them.
  virtual std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext() = 0;
  virtual THtmlTableRowPaintContextRef CreateTableRowPaintContext() = 0;
  virtual THtmlTableCellRenderContextRef CreateTableCellRenderContext() = 0;
  virtual void DrawFormControlPaintItem(TCanvas* ACanvas, const THtmlPaintItem& AItem) = 0;
  // Nested HTML drawn into the rectangle (the nested-scene drawer).
  virtual void DrawNestedHtmlScene(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AHtml) = 0;
};

class IHtmlViewerServicesHost;

// The drawers' host over a viewport's services: contexts of the measurement services, the
// shared nested-scene drawer, and image loads queued for the viewport's loader client.
class TViewerItemDrawHost : public IHtmlItemDrawHost {
 public:
  TViewerItemDrawHost(IHtmlViewerServicesHost* AViewport, IHtmlImageLoadClient* AClient, std::u16string ABaseUrl)
      : FViewport(AViewport), FClient(AClient), FBaseUrl(std::move(ABaseUrl)) {}
  // Form controls are drawn from their live state by the forms painter.
  std::function<void(TCanvas*, const THtmlPaintItem&)> FormControlDrawer;
  bool AllowRemoteImages() override;
  bool PaintingLayerBitmap() override;
  TRectF VisiblePaintRect(float AMargin) override;
  IHtmlImageLoadClient* ImageLoadClient() override { return FClient; }
  std::u16string DocumentBaseUrl() override { return FBaseUrl; }
  std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext() override;
  THtmlTableRowPaintContextRef CreateTableRowPaintContext() override;
  THtmlTableCellRenderContextRef CreateTableCellRenderContext() override;
  void DrawFormControlPaintItem(TCanvas* ACanvas, const THtmlPaintItem& AItem) override;
  void DrawNestedHtmlScene(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AHtml) override;

 private:
  IHtmlViewerServicesHost* FViewport;
  IHtmlImageLoadClient* FClient;
  std::u16string FBaseUrl;
};

// One item through the drawer of its kind; other kinds draw nothing.
void DrawViewerPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem);

// While a scope lives, DrawViewerPaintItem draws only the given part of the text items that the
// painter draws on this thread (some layers paint every block's box first, then the content).
class THtmlTextItemPartScope {
 public:
  explicit THtmlTextItemPartScope(THtmlTextItemPart APart);
  ~THtmlTextItemPartScope();
  THtmlTextItemPartScope(const THtmlTextItemPartScope&) = delete;
  THtmlTextItemPartScope& operator=(const THtmlTextItemPartScope&) = delete;

 private:
  THtmlTextItemPart FOuter;
};

// The pass of the two that draws AItem: a text block draws its box in the first and its
// content in the second, a bare box (no nested document) all of it in the first, anything else
// (tables, pictures, rules, form controls, nested documents) all of it in the second.
bool IsDrawnInBoxPass(const THtmlPaintItem& AItem);
bool IsDrawnInContentPass(const THtmlPaintItem& AItem);

void DrawTextPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem,
                       THtmlTextItemPart APart = htipAll);
void DrawRulePaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem);
void DrawImagePaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem);
void DrawTableGroupPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem);
inline void DrawTableRowPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem) {
  DrawTableGroupPaintItem(AHost, ACanvas, AItem);
}
void DrawContainerPaintItem(IHtmlItemDrawHost& AHost, TCanvas* ACanvas, const THtmlPaintItem& AItem);

// The start of a Size-long span inside [AStart, AStart + AExtent) by object-position.
float ResolveObjectPositionOffset(THtmlBackgroundPositionKind AKind, bool AHasPercent, bool AHasPx, float AStart,
                                  float AExtent, float ASize, float APercent, float APx);
TRectF ObjectPositionRect(const TRectF& ABox, THtmlBackgroundPositionKind APositionX,
                          THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                          bool AHasYPx, float AWidth, float AHeight, float AXPercent, float AYPercent, float AXPx,
                          float AYPx);
// Where an image of that size is drawn in the box by object-fit and object-position.
TRectF ObjectFitImageRect(const TRectF& ABox, THtmlObjectFitKind AObjectFit, THtmlBackgroundPositionKind APositionX,
                          THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                          bool AHasYPx, float AImageWidth, float AImageHeight, float AWidthHint, float AHeightHint,
                          float AXPercent, float AYPercent, float AXPx, float AYPx);
// The same with the fields of an image item.
TRectF ObjectFitItemImageRect(const TRectF& ABox, const THtmlPaintItem& AItem, float AImageWidth, float AImageHeight);

// Up to three grey bars standing in for nested content whose scene is deferred.
void DrawNestedContentSkeleton(TCanvas* ACanvas, const TRectF& ARect);
