// The overlay a site shows while a panel is dragged: drop buttons at the site's edges and over
// the group under the pointer, the preview of where the panel would land and the insert mark of
// a tab strip. It never takes the mouse; the manager asks HitTestAt and pushes SetFeedback.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/dock/model/zefDockManager.Types.h"

class TzefDockManagerBase;

enum TzefDockIndicatorKind : uint8_t { ikNone, ikSite, ikGroup };

struct TzefDockIndicatorHit {
  TzefDockIndicatorKind Kind = ikNone;
  TzefDockPosition Position = dkFloat;
  static TzefDockIndicatorHit None() { return {ikNone, dkFloat}; }
  static TzefDockIndicatorHit Make(TzefDockIndicatorKind AKind, TzefDockPosition APosition) {
    return {AKind, APosition};
  }
  // Two hits of kind ikNone are equal whatever their positions.
  bool Equals(const TzefDockIndicatorHit& AOther) const {
    return Kind == AOther.Kind && (Kind == ikNone || Position == AOther.Position);
  }
};

class TzefDockIndicatorOverlay : public TControl {
 public:
  TzefDockIndicatorOverlay(TComponent* AOwner, TzefDockManagerBase* AManager);
  const char* ClassName() const override { return "TzefDockIndicatorOverlay"; }
  void Configure(bool AHasGroup, const TRectF& AGroupRect, bool AGroupSides, bool AShowSite);
  // The 34 × 34 button of a kind and position, empty for combinations that have none.
  TRectF ButtonRect(TzefDockIndicatorKind AKind, TzefDockPosition APosition) const;
  TzefDockIndicatorHit HitTestAt(TPointF APoint) const;
  void SetFeedback(const TzefDockIndicatorHit& AHot, bool AHasPreview, const TRectF& APreview, bool AHasInsertMark,
                   const TRectF& AInsertMark);
  // How often the overlay asked for a repaint (the feedback changed).
  int32_t RepaintCount() const { return FRepaints; }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  void Changed();
  void PaintButton(TCanvas& ACanvas, TzefDockIndicatorKind AKind, TzefDockPosition APosition);
  TzefDockManagerBase* FManager;  // outlives every docking control
  bool FHasGroup = false;
  TRectF FGroupRect;
  bool FGroupSides = false;
  bool FShowSite = false;
  TzefDockIndicatorHit FHot;
  TRectF FPreview;
  bool FHasPreview = false;
  TRectF FInsertMark;
  bool FHasInsertMark = false;
  int32_t FRepaints = 0;
};
