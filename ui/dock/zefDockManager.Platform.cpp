/*
 * Supplies the default platform services for docking and the switch that replaces them.
 * DockPlatform looks up the installed object on each call, so an exchange takes effect at once.
 */
#include "ui/dock/zefDockManager.Platform.h"

#include <algorithm>

#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {
TzefDockPlatform GBasePlatform;
TzefDockPlatform* GPlatform = nullptr;  // installed by the caller, who keeps it alive
}  // namespace

TzefDockPlatform& DockPlatform() { return GPlatform ? *GPlatform : GBasePlatform; }

// The result is null when the base was in force, so passing it back in restores the earlier state.
TzefDockPlatform* SetDockPlatform(TzefDockPlatform* APlatform) {
  TzefDockPlatform* old = GPlatform;
  GPlatform = APlatform;
  return old;
}

TPointF TzefDockPlatform::MouseScreenPos() { return TScreen::MousePos(); }

void TzefDockPlatform::AttachFloatingWindow(TCommonCustomForm*, TCommonCustomForm*) {}

bool TzefDockPlatform::SupportsGhostWindow() { return false; }

bool TzefDockPlatform::CanPlaceWindows() { return FmxCanPlaceWindows(); }

int32_t TzefDockPlatform::DisplayCount() { return TScreen::DisplayCount(); }

TRectF TzefDockPlatform::DisplayWorkArea(int32_t AIndex) {
  const TRect r = TScreen::Displays(AIndex).WorkArea;
  return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
          static_cast<float>(r.Bottom)};
}

TRectF TzefDockPlatform::ClampToDisplays(const TRectF& ARect) {
  const int32_t n = DisplayCount();
  if (n <= 0) return ARect;
  // Only this strip counts: with Top at -40 it spans -40 to -10 and misses a display starting at
  // 0, even if the rest of the window is visible.
  const TRectF strip{ARect.Left, ARect.Top, ARect.Right, ARect.Top + 30};
  TRectF first;
  for (int32_t i = 0; i < n; ++i) {
    const TRectF w = DisplayWorkArea(i);
    if (i == 0) first = w;
    // Intersection with a positive area: touching edges is not enough.
    if (std::max(w.Left, strip.Left) < std::min(w.Right, strip.Right) &&
        std::max(w.Top, strip.Top) < std::min(w.Bottom, strip.Bottom))
      return ARect;
  }
  // A 400 by 300 window off all displays, with a first work area of 1920 by 1040 at 0,0, lands at
  // 760,370.
  const float w = std::min(ARect.Width(), first.Width()), h = std::min(ARect.Height(), first.Height());
  const float l = first.Left + (first.Width() - w) / 2, t = first.Top + (first.Height() - h) / 2;
  return {l, t, l + w, t + h};
}
