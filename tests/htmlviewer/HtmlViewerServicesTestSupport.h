// A viewport for the viewer's service tests: fixed answers for the scene host's questions and the
// services side, images queued into a list, and a scope that installs a nested scene builder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

namespace zef::test::html {

class TFakeViewerHost : public IHtmlViewerServicesHost {
 public:
  float Width = 800;  // the layout width it answers
  std::u16string Styles;
  bool FastPass = false;
  bool PaintingLayer = false;
  TRectF Visible{0, 0, 800, 600};
  bool RemoteImages = false;
  TAlphaColor PageBackground = 0;
  int64_t Generation = 0;
  std::vector<std::u16string> Queued;

  std::u16string EmbeddedStylesText() const override { return Styles; }
  float LayoutWidth() const override { return Width; }
  bool BuildSceneBusy() const override { return false; }
  int64_t ActiveBuildImageGeneration() const override { return Generation; }
  int64_t LastBuiltImageGeneration() const override { return Generation; }
  bool FastLayoutPassActive() const override { return FastPass; }
  bool SceneUsesDeferredContentPlaceholders() const override { return false; }
  bool CaptureSnapshotMode() const override { return false; }
  bool PaintingLayerBitmap() const override { return PaintingLayer; }
  TRectF VisibleSceneRect(float AMargin) const override {
    return {Visible.Left - AMargin, Visible.Top - AMargin, Visible.Right + AMargin, Visible.Bottom + AMargin};
  }
  void DrawDeferredContentPlaceholder(TCanvas&, const TRectF&) override {}
  void DrawPaintItem(TCanvas&, const THtmlPaintItem&) override {}
  bool AllowRemoteImages() const override { return RemoteImages; }
  TAlphaColor DocumentBackgroundColor() const override { return PageBackground; }
  void QueueImageLoad(const std::u16string& AUrl) override { Queued.push_back(AUrl); }
};

// Every nested scene built while the scope lives is the given entry.
class TNestedSceneScope {
 public:
  explicit TNestedSceneScope(THtmlSceneCacheEntry AEntry) {
    SetNestedSceneEntryBuilder([AEntry = std::move(AEntry)](const std::u16string&, IHtmlViewerSceneHost*, float) {
      return AEntry;
    });
  }
  ~TNestedSceneScope() { SetNestedSceneEntryBuilder(nullptr); }
  TNestedSceneScope(const TNestedSceneScope&) = delete;
  TNestedSceneScope& operator=(const TNestedSceneScope&) = delete;
};

}  // namespace zef::test::html
