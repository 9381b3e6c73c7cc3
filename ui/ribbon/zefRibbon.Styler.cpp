/*
 * Keeps the live colours of a ribbon and hands them to the components that draw with them. A
 * colour setter changes the live palette, copies it into the slot of the current style and then
 * tells the ribbon and the clients, passing the styler itself. Switching style saves the outgoing
 * palette first, so a preset comes back with its edits. Ribbon and clients are raw pointers that
 * stay valid only through free notifications.
 */
#include "ui/ribbon/zefRibbon.Styler.h"

#include <algorithm>
#include <cmath>

namespace {

// Columns: White, Gray, Black, Pink.
constexpr TZefRibbonStylePalette kStylePresets[4] = {
    {0xFF2A6FD6, 0xFFD5DDE7, 0xFFF2E1D5, 0xFFFFFFFF, 0xFFF2E1D5, 0xFFE3BDA3, 0xFF2F3B46, 0xFFFFFFFF, 0xFF6A7078,
     0xFFFFFFFF, 0xFF2A6FD6, 0xFFFFFFFF, 0xFFD5E3F5, 0xFFEAF2FC, 0xFFDDEAFB, 0xFFD5DDE7, 0xFF2A6FD6, 0xFFD5DDE7,
     0xFFF6F8FB, 0xFF2A6FD6, 1.0f, 0xFFFFFFFF, 0xFF444648},
    {0xFF6B8AA1, 0xFFD5D5D5, 0xFFE6E6E6, 0xFFF3F3F3, 0xFFC7CCD2, 0xFFD4D4D4, 0xFF4A4D52, 0xFFF2F2F2, 0xFF666B73,
     0xFFE7E7E7, 0xFF6B8AA1, 0xFFF3F3F3, 0xFFD6DDE3, 0xFFDDE3E8, 0xFFC7D0D8, 0xFFD5D5D5, 0xFF6B8AA1, 0xFFC9D0D8,
     0xFFE9EDF1, 0xFF6B8AA1, 1.0f, 0xFFF2F2F2, 0xFF444648},
    {0xFFF0B84B, 0xFF52565B, 0xFF4A4D52, 0xFF303236, 0xFF43474C, 0xFF5A5F66, 0xFFF2F5F8, 0xFF2F3337, 0xFFB4BBC5,
     0xFF2F3337, 0xFFF0B84B, 0xFF303236, 0xFF4A4D52, 0xFF43474C, 0xFF5A5F66, 0xFF6A7078, 0xFFF0B84B, 0xFF52565B,
     0xFF25282C, 0xFFF0B84B, 1.0f, 0xFF2B2D30, 0xFFF2F5F8},
    {0xFFE25598, 0xFFE8C7D6, 0xFFF9DCE8, 0xFFFFF8FB, 0xFFF6E3EC, 0xFFEEC4D6, 0xFF5C4650, 0xFFFFF7FA, 0xFF8D6A79,
     0xFFFFF7FA, 0xFFE25598, 0xFFFFF8FB, 0xFFF9DCE8, 0xFFF6E3EC, 0xFFEEC4D6, 0xFFE8C7D6, 0xFFE25598, 0xFFE8C7D6,
     0xFFFFF4F8, 0xFFE25598, 1.0f, 0xFFFFFBFD, 0xFF5C4650},
};

}  // namespace

TZefRibbonStylePalette ZefRibbonDefaultPalette(TZefRibbonStyle AStyle) {
  // zrsCustom holds value 0, so presets sit one row below their enum value: zrsStyle2026Gray is 2
  // and reads row 1.
  return AStyle == zrsCustom ? kStylePresets[0] : kStylePresets[AStyle - 1];
}

TZefRibbonStyler::TZefRibbonStyler(TComponent* AOwner) : TComponent(AOwner) { ApplyPreset(zrsStyle2026White); }

TZefRibbonStyler::~TZefRibbonStyler() {
  // Free notifications are removed by the component itself.
  FClients.clear();
}

void TZefRibbonStyler::ApplyPreset(TZefRibbonStyle AStyle) {
  // Neither FStyle nor the clients are touched here; SetStyle takes care of both around this call.
  FValues = AStyle != zrsCustom && FStoredPaletteValid[AStyle] ? FStoredPalettes[AStyle] : ZefRibbonDefaultPalette(AStyle);
  FFaceColor = 0;
}

void TZefRibbonStyler::StorePalette() {
  // Custom colours have no slot: they live in FValues alone, and loading a preset overwrites them.
  if (FStyle == zrsCustom) return;
  FStoredPalettes[FStyle] = FValues;
  FStoredPaletteValid[FStyle] = true;
}

void TZefRibbonStyler::Tell(TComponent* AClient) {
  if (auto* c = dynamic_cast<IZefRibbonStyleClient*>(AClient)) c->ApplyStyleManagerValues(this);
}

void TZefRibbonStyler::NotifyClients() {
  if (FRibbon) Tell(FRibbon);
  // Walking backwards lets an entry be erased without shifting those still to come.
  for (size_t i = FClients.size(); i-- > 0;) {
    if (i >= FClients.size()) continue;  // a client may unregister others while being told
    if (!FClients[i]) {
      FClients.erase(FClients.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A ribbon that is also registered was told above already.
    if (FClients[i] != FRibbon) Tell(FClients[i]);
  }
}

void TZefRibbonStyler::SetStyle(TZefRibbonStyle AStyle) {
  if (AStyle == FStyle) return;
  // Must run before FStyle changes, because the slot is chosen by FStyle.
  StorePalette();
  FStyle = AStyle;
  // Custom starts from the colours of the style just left.
  if (AStyle != zrsCustom) ApplyPreset(AStyle);
  NotifyClients();
}

void TZefRibbonStyler::SetColor(TAlphaColor TZefRibbonStylePalette::*AField, TAlphaColor c) {
  if (FValues.*AField == c) return;
  FValues.*AField = c;
  StorePalette();
  NotifyClients();
}

void TZefRibbonStyler::SetFaceColor(TAlphaColor c) {
  if (c == FFaceColor) return;
  FFaceColor = c;
  NotifyClients();
}

void TZefRibbonStyler::SetStatusBarTopBorderThickness(float v) {
  // Differences up to 0.01 count as no change.
  if (std::fabs(v - FValues.StatusBarTopBorderThickness) <= 0.01f) return;
  FValues.StatusBarTopBorderThickness = std::max(0.0f, v);
  StorePalette();
  NotifyClients();
}

void TZefRibbonStyler::RegisterClient(TComponent* AClient) {
  if (!AClient || std::find(FClients.begin(), FClients.end(), AClient) != FClients.end()) return;
  FClients.push_back(AClient);
  AClient->FreeNotification(this);
  Tell(AClient);
}

void TZefRibbonStyler::UnregisterClient(TComponent* AClient) {
  if (!AClient) return;
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
  // A component that is still the ribbon keeps its notification; without it FRibbon would dangle
  // once that component is destroyed.
  if (AClient != FRibbon) RemoveFreeNotification(AClient);
}

void TZefRibbonStyler::SetRibbon(TComponent* ARibbon) {
  if (ARibbon == FRibbon) return;
  // The same rule from the other side: an old ribbon still listed as a client keeps its
  // notification.
  if (FRibbon && std::find(FClients.begin(), FClients.end(), FRibbon) == FClients.end())
    RemoveFreeNotification(FRibbon);
  FRibbon = ARibbon;
  if (FRibbon) {
    FRibbon->FreeNotification(this);
    Tell(FRibbon);
  }
}

void TZefRibbonStyler::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FRibbon) FRibbon = nullptr;
  // One component may hold both roles, so both are cleared.
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AComponent), FClients.end());
}
