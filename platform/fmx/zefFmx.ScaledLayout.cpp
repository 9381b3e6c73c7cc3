/*
 * Applies a scale factor to a layout, counts nested update brackets per control, and scales the
 * fonts of Qt widgets. The bracket counts live in one map keyed by control address, so a freed
 * control has to be taken out through ForgetUpdating.
 */
#include "platform/fmx/zefFmx.ScaledLayout.h"

#include <QFont>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/fmx/zefFmx.Forms.h"

namespace {
// Controls inside an update bracket and their depth; main thread only.
std::unordered_map<const TControl*, int>& Updating() {
  static std::unordered_map<const TControl*, int> map;
  return map;
}

constexpr const char* kBaseFont = "zefBaseFont";
}  // namespace

void TScaledLayout::SetFactor(float AFactor) {
  // Written as a negation so that NaN is refused too.
  if (!(AFactor > 0) || AFactor == Factor()) return;
  SetScale({AFactor, AFactor});
  // The logical size follows the new factor: the parent places the layout again.
  if (TControl* p = ParentControl())
    p->Realign();
  else if (auto* f = dynamic_cast<TCommonCustomForm*>(Parent()))
    f->Realign();
  Repaint();
}

void FmxBeginUpdate(TControl& AControl) { ++Updating()[&AControl]; }

void FmxEndUpdate(TControl& AControl) {
  auto& map = Updating();
  auto it = map.find(&AControl);
  if (it == map.end()) return;
  if (--it->second > 0) return;
  // Taken out before Realign, so the control no longer counts as updating while it places its
  // children.
  map.erase(it);
  AControl.Realign();
}

bool FmxIsUpdating(const TControl& AControl) {
  const auto& map = Updating();
  return !map.empty() && map.count(&AControl) != 0;
}

void zef::fmx::detail::ForgetUpdating(const TControl* AControl) {
  auto& map = Updating();
  if (!map.empty()) map.erase(AControl);
}

void zef::fmx::detail::ScaleNativeFont(QWidget& AWidget, float AScale) {
  QVariant base = AWidget.property(kBaseFont);
  if (!base.isValid()) {
    // Until a widget is first scaled no base is stored. Once one is, a scale of 1 must go on below
    // to bring the base size back.
    if (std::abs(AScale - 1) < 0.001f) return;
    base = QVariant::fromValue(AWidget.font());
    AWidget.setProperty(kBaseFont, base);
  }
  // Scaling starts from the base, so factors do not add up: 12 pixels at 1.5 give 18, and then at
  // 2 give 24, not 36.
  QFont f = base.value<QFont>();
  if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelSize() * AScale))));
  else if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * AScale);
  if (AWidget.font() != f) AWidget.setFont(f);
}

void zef::fmx::detail::SetNativeBaseFont(QWidget& AWidget, float AScale) {
  // An invalid value removes the property, so the widget's present font becomes the base. Call
  // this only while that font is unscaled.
  AWidget.setProperty(kBaseFont, QVariant());
  ScaleNativeFont(AWidget, AScale);
}
