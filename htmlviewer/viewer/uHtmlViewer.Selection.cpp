/*
 * Creates the viewport's input object on demand and answers questions about selection, text and
 * images through it. The first call to Input also connects the canvas, the overlay painting and
 * the caret timer, so the later methods can rely on that wiring. Text entry is refused unless the
 * viewer is editable and has a canvas.
 */
#include "htmlviewer/viewer/uHtmlViewer.h"

#include "htmlviewer/scene/uHtmlViewerSceneNested.h"

THtmlViewerInput& THtmlViewerViewport::Input() {
  // The wiring below runs once, so a canvas created after this call would not get the input
  // object.
  if (!FInput) {
    FInput = std::make_unique<THtmlViewerInput>(*this);
    if (FCanvas) FCanvas->SetInput(FInput.get());
    CanvasOverlayHooks().SelectionOverlay = [this](TCanvas& ACanvas) {
      if (FInput) FInput->DrawSelectionOverlay(ACanvas);
    };
    CanvasOverlayHooks().CompositionText = [this](TCanvas& ACanvas) {
      if (FInput) FInput->DrawCompositionText(ACanvas);
    };
    if (TClockTimer* blink = Timer(THtmlViewerTimer::CaretBlink))
      blink->OnTimer = [this](TClockTimer*) {
        // Makes each tick a single shot: the blink goes on only if the handler switches the timer
        // on again.
        SetTimerEnabled(THtmlViewerTimer::CaretBlink, false);
        if (FInput && !ViewportDestroying()) FInput->CaretBlinkTimerFired();
      };
  }
  return *FInput;
}

bool THtmlViewerViewport::TryGetSelectionSourceRange(THtmlTextSourceRange& ARange) {
  ARange = {};
  return Input().Selection().TryGetSourceRange(ARange);
}

std::u16string THtmlViewerViewport::GetDocumentText() {
  THtmlViewerSelectionModel& selection = Input().Selection();
  selection.EnsureTokens();
  const THtmlSelectableTokens& tokens = selection.Tokens();
  // Guards the last-token index and back() below, which need at least one token.
  if (tokens.empty()) return {};
  THtmlTextSelection all;
  all.Anchor = {0, 0};
  // The end is the last token and the length of its text: for "Hello" and "you" it is token 1,
  // offset 3.
  all.Active = {static_cast<int32_t>(tokens.size()) - 1, static_cast<int32_t>(tokens.back().Text.size())};
  return SelectedTextOfTokens(tokens, all);
}

bool THtmlViewerViewport::TryGetSelectedImage(uint64_t& ANodeId, TRectF& ABounds) {
  return Input().Selection().TryGetSelectedImageToken(ANodeId, ABounds, false);
}

bool THtmlViewerViewport::ActivateTextInput() {
  if (!Editable() || !FCanvas) return false;
  FCanvas->SetFocus();
  return true;
}

// True only when both the key and the character came back cleared, which is how KeyDown reports
// that it consumed them.
bool THtmlViewerViewport::DispatchTextInput(uint16_t& AKey, char16_t& AKeyChar, THtmlShiftState AShift) {
  if (!Editable() || !FCanvas) return false;
  Input().KeyDown(AKey, AKeyChar, AShift);
  return AKey == 0 && AKeyChar == 0;
}

bool THtmlViewerViewport::TryGetTextInput(IHtmlViewerTextInput*& AInput) {
  AInput = FCanvas ? &Input() : nullptr;
  return AInput != nullptr;
}

bool THtmlViewerViewport::TryGetSelectedTableColumnLayout(int32_t& AColumnIndex, std::vector<float>& AColumnWidths) {
  return Input().Selection().TryGetSelectedTableColumnLayout(
      Items(),
      [this](const std::u16string& AHtml, float AWidth) { return BuildNestedHtmlScene(AHtml, this, AWidth).Items; },
      AColumnIndex, AColumnWidths);
}
