/*
 * Imposes the ribbon's title, title-bar style and button visibility on the window that holds a
 * source control, and puts the window's own values back on detaching. The setters store a value
 * and, while active, run Refresh, which a timer also repeats. Refresh finds the form by walking up
 * from the source root, saves the original values once, then applies its own. Detach takes the
 * same walk, so the root must still be set when it runs. The saved-value flags decide whether
 * there is anything to restore.
 */
#include "ui/ribbon/zefRibbon.MacWindow.h"

#include "ui/ribbon/zefRibbon.Ribbon.h"

using namespace zef::ribbon;

namespace {

constexpr uint32_t kRefreshMs = 200;

// The platform's native windows: none here, there is no title bar to merge content into.
IZefRibbonNativeWindow* PlatformNativeWindow(TCommonCustomForm*) { return nullptr; }

}  // namespace

TZefRibbonMacWindow::TZefRibbonMacWindow(TComponent* AOwner) : TComponent(AOwner) {
  FRefreshTimer = new TTimer(this);
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->SetInterval(kRefreshMs);
  FRefreshTimer->OnTimer = [this](TTimer*) { Refresh(); };
}

TZefRibbonMacWindow::~TZefRibbonMacWindow() {
  FRefreshTimer->SetEnabled(false);
  // Freed with the root that owns it (the ribbon's end): the window stays as it is, as when the
  // root goes first.
  if (FSourceRoot && FSourceRoot == Owner()) Notification(FSourceRoot, opRemove);
  // With the root already forgotten above, this only clears flags. With a root that is still
  // alive, it restores that root's window, so it must come before the root is released.
  Detach();
  SetSourceRoot(nullptr);
}

void TZefRibbonMacWindow::SetNativeWindowLookup(TZefRibbonNativeWindowLookup ALookup) { FLookup = std::move(ALookup); }

// An empty lookup falls back to the platform's, which returns null for each form, so Refresh then
// takes its title-only path.
IZefRibbonNativeWindow* TZefRibbonMacWindow::NativeWindow(TCommonCustomForm* AForm) const {
  if (!AForm) return nullptr;
  return FLookup ? FLookup(AForm) : PlatformNativeWindow(AForm);
}

TCommonCustomForm* TZefRibbonMacWindow::HostForm() const {
  for (TFmxObject* o = FSourceRoot; o; o = o->Parent())
    if (auto* f = dynamic_cast<TCommonCustomForm*>(o)) return f;
  return nullptr;
}

// Setting true again is not a no-op: it reapplies the settings at once instead of waiting for the
// next tick.
void TZefRibbonMacWindow::SetActive(bool AValue) {
  if (AValue == FActive) {
    if (AValue) Refresh();
    return;
  }
  FActive = AValue;
  FRefreshTimer->SetEnabled(AValue);
  if (AValue) Refresh();
  else Detach();
}

void TZefRibbonMacWindow::SetResizable(bool AValue) {
  if (AValue == FResizable) return;
  FResizable = AValue;
  if (FActive) Refresh();
}

void TZefRibbonMacWindow::SetShowClose(bool AValue) {
  if (AValue == FShowClose) return;
  FShowClose = AValue;
  if (FActive) Refresh();
}

void TZefRibbonMacWindow::SetShowMinimize(bool AValue) {
  if (AValue == FShowMinimize) return;
  FShowMinimize = AValue;
  if (FActive) Refresh();
}

void TZefRibbonMacWindow::SetShowZoom(bool AValue) {
  if (AValue == FShowZoom) return;
  FShowZoom = AValue;
  if (FActive) Refresh();
}

// Changes all three flags before a single Refresh, so the window never shows a half-updated set of
// buttons.
void TZefRibbonMacWindow::SetNativeButtons(bool AClose, bool AMinimize, bool AZoom) {
  if (AClose == FShowClose && AMinimize == FShowMinimize && AZoom == FShowZoom) return;
  FShowClose = AClose;
  FShowMinimize = AMinimize;
  FShowZoom = AZoom;
  if (FActive) Refresh();
}

void TZefRibbonMacWindow::SetTitle(const std::string& AValue) {
  if (AValue == FTitle) return;
  FTitle = AValue;
  if (FActive) Refresh();
}

void TZefRibbonMacWindow::SetSourceRoot(TControl* AValue) {
  if (AValue == FSourceRoot) return;
  if (FSourceRoot) RemoveFreeNotification(FSourceRoot);
  // Must run before FSourceRoot changes, because Detach reaches the old window through it.
  // Afterwards the saved values are gone, and the next Refresh saves those of the new window.
  Detach();
  FSourceRoot = AValue;
  if (FSourceRoot) FSourceRoot->FreeNotification(this);
  if (FActive) Refresh();
}

void TZefRibbonMacWindow::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove || AComponent != FSourceRoot) return;
  // The root goes away with its window: leave the window as it is and forget what was saved.
  FSourceRoot = nullptr;
  // A root set later is not refreshed until SetActive(true) is called again.
  FActive = false;
  if (FRefreshTimer) FRefreshTimer->SetEnabled(false);
  FHasOriginalStyleMask = false;
  FNativeChromeActive = false;
  FHasOriginalCaption = false;
}

void TZefRibbonMacWindow::Refresh() {
  if (!FActive || !FSourceRoot) {
    Detach();
    return;
  }
  TCommonCustomForm* form = HostForm();
  if (!form || !form->Visible()) {
    // A hidden form keeps its saved originals; only the chrome flag drops until a later tick finds
    // it visible.
    FNativeChromeActive = false;
    return;
  }
  IZefRibbonNativeWindow* w = NativeWindow(form);
  if (!w) {
    // No title bar to merge into: only the title is the ribbon's.
    if (!FHasOriginalCaption) {
      FOriginalCaption = form->Caption();
      FHasOriginalCaption = true;
    }
    if (form->Caption() != FTitle) form->SetCaption(FTitle);
    FNativeChromeActive = false;
    return;
  }
  // Saved only once: on the next tick the window already carries the ribbon's values, and saving
  // again would lose the originals.
  if (!FHasOriginalStyleMask) {
    FOriginalStyleMask = w->StyleMask();
    FOriginalTitle = w->Title();
    FOriginalTitleVisibility = w->TitleVisibility();
    FOriginalTitlebarTransparent = w->TitlebarAppearsTransparent();
    FOriginalMovableByBackground = w->MovableByWindowBackground();
    FOriginalCloseHidden = w->HasButton(zwbClose) && w->ButtonHidden(zwbClose);
    FOriginalMinimizeHidden = w->HasButton(zwbMinimize) && w->ButtonHidden(zwbMinimize);
    FOriginalZoomHidden = w->HasButton(zwbZoom) && w->ButtonHidden(zwbZoom);
    FHasOriginalStyleMask = true;
  }
  const uint64_t current = w->StyleMask();
  uint64_t mask = current | kMaskTitled | kMaskClosable | kMaskMiniaturizable | kMaskFullSizeContent;
  // Example: current 11 (titled, closable, resizable) with FResizable false gives 32783, then
  // 32775 without the resizable bit. The next tick computes 32775 again and skips SetStyleMask.
  mask = FResizable ? mask | kMaskResizable : mask & ~kMaskResizable;
  if (mask != current) w->SetStyleMask(mask);
  w->SetTitlebarAppearsTransparent(true);
  w->SetTitleVisibility(0);
  w->SetMovableByWindowBackground(false);
  w->SetTitle(FTitle);
  const std::pair<TZefRibbonWindowButtonKind, bool> buttons[] = {
      {zwbClose, FShowClose}, {zwbMinimize, FShowMinimize}, {zwbZoom, FShowZoom}};
  for (const auto& [b, shown] : buttons)
    if (w->HasButton(b)) w->SetButtonHidden(b, !shown);
  FNativeChromeActive = true;
}

void TZefRibbonMacWindow::DetachTitleOnly(TCommonCustomForm* AForm) {
  if (FHasOriginalCaption && AForm) AForm->SetCaption(FOriginalCaption);
  FHasOriginalCaption = false;
  FOriginalCaption.clear();
}

// Leaves FActive and the timer alone, so while active the next tick saves and applies everything
// again. A second call restores nothing, as the flags are cleared.
void TZefRibbonMacWindow::Detach() {
  TCommonCustomForm* form = HostForm();
  IZefRibbonNativeWindow* w = NativeWindow(form);
  if (w && FHasOriginalStyleMask) {
    const std::pair<TZefRibbonWindowButtonKind, bool> buttons[] = {
        {zwbClose, FOriginalCloseHidden}, {zwbMinimize, FOriginalMinimizeHidden}, {zwbZoom, FOriginalZoomHidden}};
    for (const auto& [b, hidden] : buttons)
      if (w->HasButton(b)) w->SetButtonHidden(b, hidden);
    w->SetTitleVisibility(FOriginalTitleVisibility);
    w->SetTitlebarAppearsTransparent(FOriginalTitlebarTransparent);
    w->SetMovableByWindowBackground(FOriginalMovableByBackground);
    w->SetTitle(FOriginalTitle);
    w->SetStyleMask(FOriginalStyleMask);
  }
  DetachTitleOnly(form);
  FHasOriginalStyleMask = false;
  FNativeChromeActive = false;
}

IZefRibbonMacWindow* ZefRibbonCreateMacWindow(TZefRibbon* ARibbon) {
  // Owner and root are both the ribbon, the case the destructor singles out. The window stays
  // untouched until SetActive(true).
  auto* w = new TZefRibbonMacWindow(ARibbon);
  w->SetSourceRoot(ARibbon);
  w->SetTitle(ARibbon->Caption());
  return w;
}
