/*
 * Gives each manager callback listed here a body that throws EAbstractError, so a call that
 * reaches the base class fails loudly instead of doing nothing. A concrete manager has to supply
 * its own versions and must not call these from them.
 */
#include "ui/dock/zefDockManager.Base.h"

#include "platform/rtl/zefRtl.SysUtils.h"

namespace {
// The noreturn attribute lets the methods with a result, such as GetTheme, end without a return
// statement.
[[noreturn]] void Abstract() { throw EAbstractError("Abstrakter Fehler"); }
}  // namespace

TzefDockTheme* TzefDockManagerBase::GetTheme() { Abstract(); }
TzefDockPanel* TzefDockManagerBase::FindPanel(const std::string&) { Abstract(); }
bool TzefDockManagerBase::IsActiveGroup(const std::string&) { Abstract(); }
bool TzefDockManagerBase::IsDragging() { Abstract(); }
void TzefDockManagerBase::HandleGroupActivate(const std::string&) { Abstract(); }
void TzefDockManagerBase::HandleTabActivate(const std::string&) { Abstract(); }
void TzefDockManagerBase::HandleTabClose(const std::string&) { Abstract(); }
void TzefDockManagerBase::HandleTabDoubleClick(const std::string&) { Abstract(); }
void TzefDockManagerBase::HandleTabReorder(const std::string&, int32_t) { Abstract(); }
void TzefDockManagerBase::HandleDragBegin(const std::string&, TPointF) { Abstract(); }
void TzefDockManagerBase::HandleDragMove(TPointF) { Abstract(); }
void TzefDockManagerBase::HandleDragEnd(TPointF, bool) { Abstract(); }
std::vector<float> TzefDockManagerBase::HandleSplitterBegin(TzefDockSplitNode*) { Abstract(); }
void TzefDockManagerBase::HandleSplitterMove(TzefDockSplitNode*, int32_t, const std::vector<float>&, float) {
  Abstract();
}
void TzefDockManagerBase::HandleSplitterEnd(TzefDockSplitNode*) { Abstract(); }
void TzefDockManagerBase::HandleSplitterReset(TzefDockSplitNode*, int32_t) { Abstract(); }
void TzefDockManagerBase::HandleSiteResized(const std::string&) { Abstract(); }
void TzefDockManagerBase::HandlePinClick(const std::string&, const std::string&) { Abstract(); }
// TzefDockAutoHideStrip passes an empty id when the pointer is over no tab, so an implementation
// has to accept one.
void TzefDockManagerBase::HandleAutoHideHover(const std::string&) { Abstract(); }
void TzefDockManagerBase::HandleAutoHideClick(const std::string&) { Abstract(); }
// TzefDockFlyout sends the start size plus the pointer's travel, unclamped, so the value can even
// be negative.
void TzefDockManagerBase::HandleFlyoutResize(float) { Abstract(); }
