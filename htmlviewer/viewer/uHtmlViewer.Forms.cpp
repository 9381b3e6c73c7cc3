// The viewport's links, fragments and forms: the toolkit side of the form controller (scroll,
// clipboard, clock, popup window, the host's events) and its drawing hooks.
#include <chrono>

#include "htmlviewer/script/uHtmlViewerJavaScriptFormEvents.h"
#include "htmlviewer/viewer/uHtmlViewer.SelectPopup.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerFormPaint.h"
#include "platform/fmx/zefFmx.Clipboard.h"
#include "platform/fmx/zefFmx.Popup.h"
#include "platform/rtl/zefRtl.Unicode.h"


// The viewport as the form controller's host.
class TViewportFormHost : public IHtmlViewerFormHost {
 public:
  TViewportFormHost(THtmlViewerViewport& AViewport, TPopup*& APopup, THtmlViewerSelectPopupSurface*& ASurface)
      : V(AViewport), FPopup(APopup), FSurface(ASurface) {}
  const std::vector<THtmlPaintItem>& FormPaintItems() const override { return V.Items(); }
  void RepaintForms() override { V.RequestFormRepaint(); }
  float FormScrollPosition() const override { return V.ViewportPositionY(); }
  void ScrollFormViewTo(float ATop) override { V.ScrollTo(ATop); }
  float FormViewportHeight() const override { return V.Height(); }
  float FormLayoutWidth() const override { return V.LayoutWidth(); }
  bool TryGetFormCanvasHeight(float& AHeight) const override {
    AHeight = V.CanvasHeight();
    return V.Canvas() != nullptr;
  }
  bool FormViewerEditable() const override { return V.Editable(); }
  bool FormCanvasFocused() const override { return V.Canvas() && V.Canvas()->IsFocused(); }
  void FocusFormCanvas() override {
    if (V.Canvas() && V.Scene()) V.Canvas()->SetFocus();
  }
  // The caret blink is the canvas input's; it repaints too.
  void RestartFormCaretBlink() override { V.RestartCaretBlink(); }
  bool TryGetClipboardText(std::u16string& AText) override {
    AText.clear();
    if (!FmxClipboardAvailable()) return false;
    AText = Utf8ToUtf16(FmxClipboardText());
    return !AText.empty();
  }
  void SetClipboardText(const std::u16string& AText) override {
    if (FmxClipboardAvailable()) FmxSetClipboardText(Utf16ToUtf8(AText));
  }
  int64_t FormClockMs() const override {
    if (V.FormClock) return V.FormClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool CanShowSelectPopup() const override {
    return FPopup && FSurface && V.Canvas() && V.Scene() && V.ParentForm();
  }
  void ShowSelectPopup(const TRectF& AControlBox, float AWidth, float AHeight) override {
    if (!FPopup) return;
    FPopup->SetPlacementTarget(V.Canvas());
    FPopup->SetPlacementRectangle(AControlBox);
    FPopup->SetPopupFormSize(AWidth, AHeight);
    if (!FPopup->IsOpen()) {
      FPopup->Popup();
      if (FSurface) FSurface->SetFocus();
    }
    if (FSurface) FSurface->Repaint();
  }
  void CloseSelectPopupWindow() override {
    if (FPopup) FPopup->ClosePopup();
  }
  bool SelectPopupWindowShown() const override { return FPopup && FPopup->IsOpen(); }
  void FormSubmitted(const THtmlViewerFormSubmission& ASubmission) override {
    if (V.Handlers.OnFormSubmit) V.Handlers.OnFormSubmit(&V, ASubmission);
  }
  void FormFileRequested(const THtmlViewerFormControlSnapshot& AControl) override {
    if (V.Handlers.OnFormFileRequest) V.Handlers.OnFormFileRequest(&V, AControl);
  }
  void FormInvalid(const THtmlViewerFormControlSnapshot& AControl, bool& APreventDefault) override {
    if (V.Handlers.OnFormInvalid) V.Handlers.OnFormInvalid(&V, AControl, APreventDefault);
  }
  void FormControlIdsChanged(uint64_t AActive, uint64_t AReported) override {
    V.SetActiveFormControlNodeId(AActive);
    V.SetReportedFormControlNodeId(AReported);
  }

 private:
  THtmlViewerViewport& V;
  TPopup*& FPopup;
  THtmlViewerSelectPopupSurface*& FSurface;
};

void THtmlViewerViewport::CreateFormSide() {
  FFormHost = std::make_unique<TViewportFormHost>(*this, FSelectPopup, FSelectPopupSurface);
  FForms = std::make_unique<THtmlViewerFormController>(*FFormHost, FormState());
  FormState().SetScriptEventRuntime(std::make_unique<THtmlViewerFormScriptEventRuntime>());
  FSelectPopup = new TPopup(this);
  FSelectPopupSurface = new THtmlViewerSelectPopupSurface(FSelectPopup, this);
  FSelectPopup->SetContent(FSelectPopupSurface);
  // The popup closing by itself resets the list without moving the focus.
  FSelectPopup->OnClosePopup = [this](TPopup*) { FForms->SelectPopupClosed(); };
  ItemDrawHost().FormControlDrawer = [this](TCanvas* ACanvas, const THtmlPaintItem& AItem) {
    if (ACanvas) DrawFormControlPaintItem(*FForms, *ACanvas, AItem);
  };
  CanvasOverlayHooks().ValidationBubble = [this](TCanvas& ACanvas) { DrawFormValidationBubble(*FForms, ACanvas); };
  // The field caret shows in the visible phase of the canvas input's blink.
  CanvasOverlayHooks().FieldCaret = [this](TCanvas& ACanvas) {
    if (Input().CaretVisible()) DrawFormFieldCaret(*FForms, ACanvas);
  };

}

void THtmlViewerViewport::CloseSelectPopup() {
  if (FForms) FForms->ResetForDocument();
}

void THtmlViewerViewport::RequestFormRepaint() { RequestCanvasRepaint(); }

bool THtmlViewerViewport::TryGetLinkActivationAt(TPointF APoint, THtmlViewerLinkActivation& ALink) {
  ALink = {};
  std::u16string href;
  uint64_t node = 0;
  if (!HitTestSceneLink(this, APoint, Items(), href, node)) return false;
  return BuildLinkActivation(Html(), href, node, ALink);
}

bool THtmlViewerViewport::TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, TPointF& APoint) {
  ALink = {};
  APoint = {0, 0};
  std::u16string href;
  uint64_t node = 0;
  TPointF point;
  if (!FindFirstSceneLink(this, Items(), {0, 0}, href, node, point)) return false;
  APoint = point;
  return BuildLinkActivation(Html(), href, node, ALink);
}

bool THtmlViewerViewport::ScrollToHtmlFragment(const std::u16string& AFragment) {
  float top = 0;
  if (!FindHtmlFragmentScrollTop(*this, AFragment, top)) return false;
  ScrollTo(top);
  return true;
}
