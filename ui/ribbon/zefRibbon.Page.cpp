#include "ui/ribbon/zefRibbon.Page.h"

#include <cmath>

#include "ui/ribbon/zefRibbon.Ribbon.h"

TZefRibbonPage::TZefRibbonPage(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 600, 96);
  SetClipChildren(true);
}

TZefRibbonPage::~TZefRibbonPage() { BeginDestroy(); }

TZefRibbon* TZefRibbonPage::Ribbon() const {
  for (TFmxObject* p = Parent(); p; p = p->Parent())
    if (auto* r = dynamic_cast<TZefRibbon*>(p)) return r;
  return nullptr;
}

void TZefRibbonPage::TabChanged() {
  if (TZefRibbon* r = Ribbon()) r->Repaint();
}

void TZefRibbonPage::SetCaption(std::string AValue) {
  if (AValue == FCaption) return;
  FCaption = std::move(AValue);
  TabChanged();
}

void TZefRibbonPage::SetGlyph(std::string AValue) {
  if (AValue == FGlyph) return;
  FGlyph = std::move(AValue);
  TabChanged();
}

void TZefRibbonPage::SetImageIndex(int32_t AValue) {
  if (AValue == FImageIndex) return;
  FImageIndex = AValue;
  TabChanged();
}

void TZefRibbonPage::SetShortCutHint(std::string AValue) {
  if (AValue == FShortCutHint) return;
  FShortCutHint = std::move(AValue);
  TabChanged();
}

void TZefRibbonPage::SetTabEnabled(bool AValue) {
  if (AValue == FTabEnabled) return;
  FTabEnabled = AValue;
  TabChanged();
}

void TZefRibbonPage::SetTabIndex(int32_t AValue) {
  FTabIndex = AValue;
  if (TControl* p = ParentControl()) p->Repaint();
}

void TZefRibbonPage::SetTabVisible(bool AValue) {
  FTabVisible = AValue;
  if (TZefRibbon* r = Ribbon()) r->RefreshPages();
}

void TZefRibbonPage::UpdateLayout() {
  if (Destroying()) return;
  FLastLaidOutWidth = Width();
  FLastLaidOutHeight = Height();
  Repaint();
}

void TZefRibbonPage::EnsureLaidOut() {
  if (Width() > 0 && std::fabs(Width() - FLastLaidOutWidth) > 0.5f) UpdateLayout();
}

void TZefRibbonPage::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const TZefRibbon* r = Ribbon();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = r ? r->EffectiveFaceColor() : 0xFFF5F7FA;
  ACanvas.FillRect(LocalRect(), 0, 0, AbsoluteOpacity());
}
