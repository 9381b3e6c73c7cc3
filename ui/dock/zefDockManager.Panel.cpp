/*
 * Ties a content control to a dock panel and lets go of it without keeping a dangling pointer. The
 * content comes either straight from the caller or from a form host that holds a form's controls
 * in a rectangle, and the destructor undoes whichever applies. Setters for caption, icon, header,
 * closing and accent report through OnChange; the minimum sizes do not.
 */
#include "ui/dock/zefDockManager.Panel.h"

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/dock/zefDockManager.FormHost.h"

TzefDockPanel::TzefDockPanel(const std::string& AId, TControl* AContent, const std::string& ACaption)
    : TComponent(nullptr), FId(AId), FContent(AContent), FIcon(std::make_unique<TBitmap>(0, 0)) {
  CheckDockId(AId);
  if (!AContent) throw EzefDockError(Format("Panel \"%s\" ohne Inhalt.", {AId}));
  FCaption = ACaption.empty() ? AId : ACaption;
  // Subscribes to the content's destruction; Notification then clears FContent, which Detach and
  // the destructor test before use.
  FContent->FreeNotification(this);
}

std::unique_ptr<TzefDockPanel> TzefDockPanel::CreateForForm(const std::string& AId, TCommonCustomForm* AForm,
                                                            const std::string& ACaption) {
  if (!AForm) throw EzefDockError(Format("Panel \"%s\" ohne Formular.", {AId}));
  CheckDockId(AId);
  auto host = std::make_unique<TzefDockFormHost>(AForm);
  // The local pointer still owns the host here, so it is freed if the panel's constructor throws.
  auto panel = std::make_unique<TzefDockPanel>(AId, host->Host(), ACaption.empty() ? AForm->Caption() : ACaption);
  panel->FFormHost = std::move(host);
  return panel;
}

TzefDockPanel::~TzefDockPanel() {
  TControl* content = FContent;
  // Unsubscribing and clearing the field come first, so deleting the content below cannot call
  // back into a half-destroyed panel. With a form host OwnsContent is not consulted.
  if (content) content->RemoveFreeNotification(this);
  FContent = nullptr;
  if (FFormHost) {
    FFormHost.reset();  // gives the form its controls back and frees the rectangle
  } else if (content) {
    content->SetParent(nullptr);
    if (OwnsContent) delete content;
  }
}

TCommonCustomForm* TzefDockPanel::Form() const { return FFormHost ? FFormHost->Form() : nullptr; }

void TzefDockPanel::Changed() {
  if (OnChange) OnChange(this);
}

void TzefDockPanel::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  Changed();
}

void TzefDockPanel::SetIcon(const TBitmap& AValue) {
  if (AValue.IsEmpty()) *FIcon = TBitmap(0, 0);
  else *FIcon = TBitmap::FromPixels(AValue.Width(), AValue.Height(), AValue.Pixels(), static_cast<size_t>(AValue.Stride()));
  Changed();
}

void TzefDockPanel::SetCanClose(bool AValue) {
  if (AValue == FCanClose) return;
  FCanClose = AValue;
  Changed();
}

void TzefDockPanel::SetShowHeader(bool AValue) {
  if (AValue == FShowHeader) return;
  FShowHeader = AValue;
  Changed();
}

void TzefDockPanel::SetAccentColor(TAlphaColor AValue) {
  if (AValue == FAccentColor) return;
  FAccentColor = AValue;
  Changed();
}

void TzefDockPanel::SetMinWidth(float AValue) {
  // Zero is accepted; NaN fails the comparison like a negative value and leaves the old minimum.
  if (AValue >= 0) FMinWidth = AValue;
}

void TzefDockPanel::SetMinHeight(float AValue) {
  if (AValue >= 0) FMinHeight = AValue;
}

// FContent and its subscription stay, so the same control can be given a parent again later.
void TzefDockPanel::Detach() {
  if (!FContent) return;
  FContent->SetVisible(false);
  FContent->SetParent(nullptr);
}

void TzefDockPanel::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FContent) FContent = nullptr;
}
