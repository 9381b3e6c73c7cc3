// The HTML viewer controls the application places on its forms. THtmlViewer is a thin layout that
// owns one THtmlViewerViewport, prepares HTML through the preparation pipeline and forwards the
// rest; the viewport is the scrolling view of one document. Its document state, lifecycle, scene
// cache, scene structure and layer bitmaps live in the toolkit-free THtmlViewerViewportCore; the
// controls add the scroll box, the THtmlViewerCanvas child that paints through the core, the
// timers on the program clock and the events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/paint/uHtmlViewerSelection.h"
#include "htmlviewer/viewer/uHtmlViewer.Input.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "htmlviewer/viewer/uHtmlViewer.Canvas.h"

// Declares the two controls of the HTML view and the event types they raise. Calls enter at
// THtmlViewer, which passes most of them to its current viewport; the viewport answers from its
// core base, its form controller or its input object. Events travel the other way, from the
// viewport to the handlers stored in it, or to the viewer's virtual hooks. Document settings such
// as Editable and AllowRemoteImages are kept by the viewport, while padding and script settings
// are kept by the viewer. The inline forwarders use their pointers untested, so the viewport, its
// form controller and its input have to exist before they are called.
class THtmlViewer;
class THtmlViewerViewport;
class THtmlViewerSelectPopupSurface;
class TPopup;

// Names the kind of edit passed to the host through RaiseEditCommand. Plain replacement is value
// 0, the one ReplaceTextRange sends; the rest count up from it in declaration order, so inserting
// a name in the middle renumbers those after it.
enum THtmlViewerEditAction : uint8_t {
  heaReplaceText = 0, heaInsertParagraph, heaInsertLineBreak, heaDeleteBackward, heaDeleteForward, heaUndo, heaRedo,
  heaTabForward, heaTabBackward, heaToggleBold, heaToggleItalic, heaToggleUnderline, heaToggleStrikeThrough,
  heaDeleteSelectionFallback
};

// Events carry their sender first (the viewport, or the viewer for edit commands).
using THtmlViewerLinkClickEvent = std::function<void(TComponent*, const std::u16string&)>;
using THtmlViewerLinkActivateEvent = std::function<void(TComponent*, const THtmlViewerLinkActivation&)>;
using THtmlViewerFormSubmitEvent = std::function<void(TComponent*, const THtmlViewerFormSubmission&)>;
using THtmlViewerFormFileRequestEvent = std::function<void(TComponent*, const THtmlViewerFormControlSnapshot&)>;
using THtmlViewerFormInvalidEvent =
    std::function<void(TComponent*, const THtmlViewerFormControlSnapshot&, bool& APreventDefault)>;
using THtmlViewerEditCommandEvent = std::function<void(TComponent*, THtmlViewerEditAction,
                                                       const THtmlTextSourceRange&, const std::u16string&, bool&)>;
using THtmlViewerTextEditEvent =
    std::function<void(TComponent*, const THtmlTextSourceRange&, const std::u16string&, bool& AAccepted)>;
using THtmlViewerImageResizeEvent = std::function<void(TComponent*, uint64_t, int32_t, int32_t)>;
using THtmlViewerImageMoveEvent =
    std::function<void(TComponent*, uint64_t, const THtmlTextSourceRange&, float, float, bool)>;
using THtmlViewerResolveEditableObjectEvent = std::function<void(TComponent*, uint64_t, uint64_t&)>;
using THtmlViewerRemoteImagesLoadCompleteEvent = std::function<void(TComponent*, bool)>;
using TNotifyEvent = std::function<void(TComponent*)>;

// The nine handlers a viewer keeps across ExchangeViewportWith.
struct THtmlViewerHandlers {
  // Each member is an empty std::function until assigned. Calling an empty one throws
  // std::bad_function_call, so it has to be tested before it is raised, as
  // RemoteImagesLoadComplete does for its own event.
  THtmlViewerLinkClickEvent OnLinkClick;
  THtmlViewerLinkActivateEvent OnLinkActivate;
  THtmlViewerFormSubmitEvent OnFormSubmit;
  THtmlViewerFormFileRequestEvent OnFormFileRequest;
  THtmlViewerFormInvalidEvent OnFormInvalid;
  THtmlViewerLinkClickEvent OnLinkHover;
  THtmlViewerEditCommandEvent OnEditCommand;
  TNotifyEvent OnSelectionChanged;
  THtmlViewerTextEditEvent OnTextEdit;
};

// The control and every parent up the chain are visible, and so is its form when it has one.
bool IsViewportShowing(TControl* AControl);

// Joins two bases: the scroll box gives the control its place on the form, and the core keeps the
// document. The core reaches the control through virtual methods overridden here (repaint, timers,
// scroll position, selection changes), so a change to one of those overrides alters what the core
// sees.
class THtmlViewerViewport : public TVertScrollBox, public THtmlViewerViewportCore {
 public:
  explicit THtmlViewerViewport(TComponent* AOwner);
  ~THtmlViewerViewport() override;
  const char* ClassName() const override { return "THtmlViewerViewport"; }

  // THtmlViewer::Handlers() returns a reference to this member of whichever viewport is current.
  // Fetch it again after the viewport is exchanged, because an older reference still points into
  // the earlier viewport.
  THtmlViewerHandlers Handlers;
  // This event and the three after it stand outside THtmlViewerHandlers, so code that copies or
  // swaps that struct does not carry them along.
  THtmlViewerImageResizeEvent OnImageResize;
  THtmlViewerImageMoveEvent OnImageMove;
  THtmlViewerResolveEditableObjectEvent OnResolveEditableObject;
  THtmlViewerRemoteImagesLoadCompleteEvent OnRemoteImagesLoadComplete;

  // Drags go on to the owning viewer, the point in its coordinates.
  void DragOver(const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation) override;
  void DragDrop(const TDragObject& AData, const TPointF& APoint) override;
  // Padding on all four sides, for the control and the layout width.
  void SetUniformPadding(float AValue);
  THtmlViewerCanvas* Canvas() const { return FCanvas; }
  // The enum value is used directly as an index, without a range check, so the values of
  // THtmlViewerTimer must stay within 0 to 3 to match the four slots of FTimers. The result is
  // null for a slot not yet filled.
  TClockTimer* Timer(THtmlViewerTimer ATimer) const { return FTimers[static_cast<size_t>(ATimer)]; }

  // ---- links, fragments and forms (uHtmlViewer.Forms.cpp, uHtmlViewer.SelectPopup.cpp) ----
  bool TryGetLinkActivationAt(TPointF APoint, THtmlViewerLinkActivation& ALink);
  // Returns two results: the link itself and, in APoint, a point that goes with it. Use them only
  // when the result is true.
  bool TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, TPointF& APoint);
  bool ScrollToHtmlFragment(const std::u16string& AFragment);
  // The form side: focus, keys, submission, text fields and the drop-down list. The canvas input
  // calls its key handler, pointer entries and popup operations.
  THtmlViewerFormController& Forms() { return *FForms; }
  // This and the wrappers below add no logic of their own; the form controller decides the result.
  // They can be const although the controller may change, because a const unique_ptr still gives
  // access to a non-const object.
  bool TryGetFormControlAt(TPointF APoint, THtmlViewerFormControlSnapshot& AControl) const {
    return FForms->TryGetFormControlAt(APoint, AControl);
  }
  bool TryGetFirstFormControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& AControl,
                              TPointF& APoint) const {
    return FForms->TryGetFirstFormControl(AKinds, AControl, APoint);
  }
  // Controls are addressed by node id here, not by position. TryGetFormControlAt and
  // TryGetFirstFormControl give the snapshot of a control when the caller starts from a point or a
  // kind.
  bool SetFormControlValue(uint64_t ANodeId, const std::u16string& AValue) {
    return FForms->SetFormControlValue(ANodeId, AValue);
  }
  bool SetFormControlCustomValidity(uint64_t ANodeId, const std::u16string& AMessage) {
    return FForms->SetFormControlCustomValidity(ANodeId, AMessage);
  }
  // AToggle, AExtend and AAdditive are three neighbouring bools, so swapped arguments still
  // compile; keep their order the same here, in the controller and in THtmlViewer's forwarder.
  bool SelectFormControlOption(uint64_t ANodeId, int32_t AIndex, bool AToggle, bool AExtend, bool AAdditive) {
    return FForms->SelectFormControlOption(ANodeId, AIndex, AToggle, AExtend, AAdditive);
  }
  bool SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles) {
    return FForms->SetFormControlFiles(ANodeId, AFiles);
  }
  bool SetFormControlFile(uint64_t ANodeId, const std::u16string& AFileName, const std::u16string& AContentType,
                          const TBytes& AData) {
    return FForms->SetFormControlFile(ANodeId, AFileName, AContentType, AData);
  }
  // Drops to the controller's point-based entry with a fixed second argument of 0, so callers of
  // this shorter form cannot choose another value.
  bool ActivateFormControlAt(TPointF APoint) { return FForms->ActivateFormControlAtPoint(APoint, 0); }
  // Startup dispatches are read from the core's form state and not from the form controller,
  // unlike the calls around them.
  int32_t ScriptStartupDispatchCount() const { return FormState().ScriptStartupDispatchCount(); }
  bool TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const {
    return FormState().TryGetScriptStartupDispatch(AIndex, AResult);
  }
  bool TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds) const {
    return FForms->TryGetFormValidationMessage(AControl, ABounds);
  }
  // The key and the character go by reference through every layer, so whatever the controller
  // writes to them reaches the caller. Passing copies at one of the layers would lose that.
  bool DispatchFormControlKeyInput(uint16_t& AKey, char16_t& AKeyChar, TShiftState AShift) {
    return FForms->DispatchFormControlKeyInput(AKey, AKeyChar, AShift);
  }
  bool IsFormSelectPopupOpen(uint64_t ANodeId) const { return FForms->IsFormSelectPopupOpen(ANodeId); }
  bool ActivateOpenFormSelectOption(int32_t AIndex) { return FForms->ActivateOpenFormSelectOption(AIndex); }
  // Null until a popup has been created, as is the surface below; test both before use.
  TPopup* SelectPopup() const { return FSelectPopup; }
  THtmlViewerSelectPopupSurface* SelectPopupSurface() const { return FSelectPopupSurface; }
  // The open list onto the surface's canvas.
  void PaintSelectPopup(TCanvas& ACanvas, float AWidth, float AHeight);
  // The clock of the type-ahead (milliseconds); tests set their own.
  std::function<int64_t()> FormClock;
  // A form change repaints the canvas (which repaints the layers of a page with controls).
  void RequestFormRepaint();

 protected:
  void Resized() override;
  // The overrides from here to VerticalScrollPosition are how the core asks for things only the
  // control has: its canvas, clock timers, visibility and scroll offset. They are protected
  // because outside code has no need to call them on the viewport.
  void RequestCanvasRepaint() override;
  void CanvasGeometryChanged() override;
  void SetTimerEnabled(THtmlViewerTimer ATimer, bool AEnabled) override;
  // Position 0 is the top of the scroll range, on the same axis that VerticalScrollPosition
  // reports.
  void ScrollToTop() override { ScrollTo(0); }
  bool IsShowing() const override;
  // Passes the core's result to the event with this viewport as the sender. The test is needed
  // because a viewport used without a handler would otherwise throw here.
  void RemoteImagesLoadComplete(bool ASucceeded) override {
    if (OnRemoteImagesLoadComplete) OnRemoteImagesLoadComplete(this, ASucceeded);
  }
  float VerticalScrollPosition() const override { return ViewportPositionY(); }

 private:
  // A plain pointer with no delete implied by its type, unlike the unique_ptr members below. It is
  // null until the canvas is created.
  THtmlViewerCanvas* FCanvas = nullptr;
  // The braces set all four pointers to null. The size is tied to THtmlViewerTimer, which indexes
  // the array in Timer(); a fifth timer needs a larger array.
  std::array<TClockTimer*, 4> FTimers{};

  // ---- forms ----
  void CreateFormSide();
  // A new document or content: the open list closes, nothing stays focused or reported.
  void CloseSelectPopup() override;
  // Declared ahead of FForms because members are destroyed in reverse order: the controller goes
  // first and the host is still there while it does. Swapping the two lines would reverse that.
  std::unique_ptr<IHtmlViewerFormHost> FFormHost;
  std::unique_ptr<THtmlViewerFormController> FForms;
  TPopup* FSelectPopup = nullptr;
  THtmlViewerSelectPopupSurface* FSelectPopupSurface = nullptr;

  // ---- input, selection, caret and clipboard (uHtmlViewer.Input.cpp, uHtmlViewer.Selection.cpp) ----
 public:
  // Methods that need the input object go through this accessor. The core's token and gesture
  // hooks further down test FInput themselves instead, so they do nothing while there is no input
  // object.
  THtmlViewerInput& Input();
  // Object gestures are cancelled before the selection is cleared, so that no gesture is still
  // running on something that is no longer selected. SelectAll leaves gestures alone.
  void ClearSelection() {
    Input().CancelObjectGestures();
    Input().Selection().ClearSelection();
  }
  void SelectAll() { Input().Selection().SelectAll(); }
  std::u16string GetSelectedText() { return Input().Selection().GetSelectedText(); }
  // The whole document's text as a selection of all of it would copy it; empty without text.
  std::u16string GetDocumentText();
  std::u16string DocumentText() { return GetDocumentText(); }
  void CopySelectionToClipboard() { Input().CopySelectionToClipboard(); }
  bool TryGetCaretBounds(TRectF& ARect) { return Input().Selection().TryGetCaretBounds(ARect); }
  bool TryGetCaretLinePosition(float& APosition) { return Input().Selection().TryGetCaretLinePosition(APosition); }
  // The getters named TryGet report through their reference parameters and return whether there
  // was something to report. Read the parameters only after true.
  bool TryGetSelectionSourceRange(THtmlTextSourceRange& ARange);
  bool TryGetSelectedTableColumnLayout(int32_t& AColumnIndex, std::vector<float>& AColumnWidths);
  bool TryGetSelectedImage(uint64_t& ANodeId, TRectF& ABounds);
  bool TryGetSelectedImageClipboardData(std::u16string& ADataUrl, std::vector<uint8_t>& APng) {
    return Input().TryGetSelectedImageClipboardData(ADataUrl, APng);
  }
  bool IsWholeDocumentSelected() { return Input().Selection().IsWholeDocumentSelected(); }
  // Set and Restore apply the same range but differ in two ways: Set first cancels object gestures
  // and passes true to ApplySourceRange, while Restore leaves gestures running and passes false.
  // Choose between them on purpose, since they are not interchangeable.
  bool SetSelectionSourceRange(const THtmlTextSourceRange& ARange) {
    Input().CancelObjectGestures();
    return Input().Selection().ApplySourceRange(ARange, true);
  }
  bool RestoreSelectionSourceRange(const THtmlTextSourceRange& ARange) {
    return Input().Selection().ApplySourceRange(ARange, false);
  }
  bool TryGetSelectionLogicalTextRange(int32_t& AStartIndex, int32_t& AStartOffset, int32_t& AEndIndex,
                                       int32_t& AEndOffset) {
    return Input().Selection().TryGetLogicalTextRange(AStartIndex, AStartOffset, AEndIndex, AEndOffset);
  }
  // For logical text positions, Set and Restore differ only in the last argument, true or false;
  // neither cancels object gestures, unlike SetSelectionSourceRange.
  bool SetSelectionLogicalTextRange(int32_t AStartIndex, int32_t AStartOffset, int32_t AEndIndex, int32_t AEndOffset) {
    return Input().Selection().ApplyLogicalTextRange(AStartIndex, AStartOffset, AEndIndex, AEndOffset, true);
  }
  bool RestoreSelectionLogicalTextRange(int32_t AStartIndex, int32_t AStartOffset, int32_t AEndIndex,
                                        int32_t AEndOffset) {
    return Input().Selection().ApplyLogicalTextRange(AStartIndex, AStartOffset, AEndIndex, AEndOffset, false);
  }
  // The selection is asked about one style at a time and answers with two flags. The font queries
  // below instead return one value with a flag for a mixed selection, so check AMixed before
  // relying on the value.
  bool TryGetSelectionInlineFormatState(THtmlFontStyles AStyle, bool& AAny, bool& AAll) {
    return Input().Selection().TryGetInlineFormatState(AStyle, AAny, AAll);
  }
  bool TryGetSelectionFontFamilyState(std::u16string& AFamily, bool& AMixed) {
    return Input().Selection().TryGetFontFamilyState(AFamily, AMixed);
  }
  bool TryGetSelectionFontSizeState(float& ASize, bool& AMixed) { return Input().Selection().TryGetFontSizeState(ASize, AMixed); }
  bool TryGetSelectionFontColorState(TAlphaColor& AColor, bool& AMixed) {
    return Input().Selection().TryGetFontColorState(AColor, AMixed);
  }
  bool TryGetSelectionBackgroundColorState(TAlphaColor& AColor, bool& AMixed) {
    return Input().Selection().TryGetBackgroundColorState(AColor, AMixed);
  }
  // Host-driven text input: focus the canvas of an editable viewer; hand it one key; its
  // input-method view.
  bool ActivateTextInput();
  // As with form keys, AKey and AKeyChar are references, so the caller has to look at them again
  // after the call.
  bool DispatchTextInput(uint16_t& AKey, char16_t& AKeyChar, THtmlShiftState AShift);
  bool TryGetTextInput(IHtmlViewerTextInput*& AInput);
  bool InsertTypedText(const std::u16string& AText) { return Input().InsertTypedText(AText); }
  void RestartCaretBlink() { Input().RestartCaretBlink(); }
  void StopCaretBlink() { Input().StopCaretBlink(); }

 protected:
  // Carries the core's notice to the input object, which handles what follows from a changed
  // selection. This goes through Input(), without the null test of the hooks below.
  void NotifySelectionChanged() override { Input().SelectionChanged(); }

 public:
  // Tokens are held in two places, the core and the input object, and both must be dropped
  // together, or one side would go on using positions of an outdated scene. The base call is
  // qualified by class name because an unqualified one would call this override again without end.
  void InvalidateSelectionTokens() override {
    THtmlViewerViewportCore::InvalidateSelectionTokens();
    if (FInput) FInput->InvalidateTokens();
  }
  // Without an input object the result is false and ATokens is left as it was; the short-circuit
  // keeps LendTokens from being called on null.
  bool LendSelectionTokens(THtmlSelectableTokens& ATokens) override { return FInput && FInput->LendTokens(ATokens); }
  // The counterpart of LendSelectionTokens: tokens lent out and then patched come back here.
  // Without an input object they simply stay with the caller.
  void AdoptPatchedSelectionTokens(THtmlSelectableTokens& ATokens) override {
    if (FInput) FInput->AdoptPatchedTokens(ATokens);
  }
  // Uses the Set form and not the Restore form, so placing the caret after an edit also cancels
  // object gestures.
  bool RestoreCaretAfterEdit(const THtmlTextSourceRange& ARange) override { return SetSelectionSourceRange(ARange); }
  void CancelEditGestures() override {
    if (FInput) FInput->CancelObjectGestures();
  }

 private:
  // Lets the input object use the private and protected parts of the viewport, such as the canvas
  // pointer and SetTimerEnabled. Renaming or changing those can therefore break code outside this
  // class.
  friend class THtmlViewerInput;
  // Declared after the form members, so it is destroyed before them.
  std::unique_ptr<THtmlViewerInput> FInput;

  // ---- edit commands (uHtmlViewer.Edit.cpp) ----
 public:
  // The hand-off of one edit to the host: through the owning viewer's hook, else OnEditCommand,
  // else (typing only) OnTextEdit; true when the host accepted. A read-only viewer hands nothing.
  bool RaiseEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                        const std::u16string& AReplacement);
  // Shorthand for the replace action. It does not touch the text itself: true means that the host
  // accepted the edit, and the updated HTML then comes back through calls such as
  // TryApplyEditableTextReplacement.
  bool ReplaceTextRange(const THtmlTextSourceRange& ARange, const std::u16string& AReplacement) {
    return RaiseEditCommand(heaReplaceText, ARange, AReplacement);
  }
  // OnResolveEditableObject for a paint item's node; false without a handler or an object.
  bool ResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId);
};

// Holds what belongs to the control as a whole and reaches everything else through FViewport,
// which can be swapped for another viewer's. Look the viewport up through Viewport() each time
// instead of keeping the pointer across an exchange.
class THtmlViewer : public TLayout {
 public:
  explicit THtmlViewer(TComponent* AOwner);
  const char* ClassName() const override { return "THtmlViewer"; }

  THtmlViewerViewport* Viewport() const { return FViewport; }
  void LoadHtml(const std::u16string& AHtml);
  void LoadPreparedHtml(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks);
  // The longer form adds preload hints and a separate source for scripts, so the HTML shown and
  // the HTML the scripts are read from need not be the same string.
  void LoadPreparedHtml(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                        const std::vector<THtmlBrowserPreloadHint>& APreloadHints,
                        const std::u16string& AScriptSourceHtml);
  void ExchangeViewportWith(THtmlViewer* AOther);
  void SetContentPadding(float AValue);
  // Reads the viewer's own copy and not the viewport's padding. ApplyContentPadding carries that
  // copy to the current viewport.
  float ContentPadding() const { return FContentPadding; }

  // Forwarders to the viewport.
  void ShowLoading(const std::u16string& AText) { FViewport->ShowLoading(AText); }
  void ShowDocumentSkeleton(int32_t ACount) { FViewport->ShowDocumentSkeleton(ACount); }
  void Clear() { FViewport->Clear(); }
  void SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints) {
    FViewport->SetDocumentPreloadHints(AHints);
  }
  void SetAllowRemoteImages(bool AValue) { FViewport->SetAllowRemoteImages(AValue); }
  void LoadRemoteImages() { FViewport->LoadRemoteImages(); }
  void CancelRemoteImagesLoad() { FViewport->CancelRemoteImagesLoad(); }
  void PreloadImagesFromHtml(const std::u16string& AHtml) { FViewport->PreloadImagesFromHtml(AHtml); }
  int32_t GetPendingImageLoadCount() const;
  TJsonValue BuildSceneDumpJson() { return FViewport->BuildSceneDumpJson(); }
  bool TryGetLinkActivationAt(TPointF APoint, THtmlViewerLinkActivation& ALink) {
    return FViewport->TryGetLinkActivationAt(APoint, ALink);
  }
  bool TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, TPointF& APoint) {
    return FViewport->TryGetFirstLinkActivation(ALink, APoint);
  }
  bool ScrollToHtmlFragment(const std::u16string& AFragment) { return FViewport->ScrollToHtmlFragment(AFragment); }
  // Form calls pass through two layers, from viewer to viewport to form controller. A changed
  // signature has to be changed in all three.
  bool SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles) {
    return FViewport->SetFormControlFiles(ANodeId, AFiles);
  }
  bool SetFormControlFile(uint64_t ANodeId, const std::u16string& AFileName, const std::u16string& AContentType,
                          const TBytes& AData) {
    return FViewport->SetFormControlFile(ANodeId, AFileName, AContentType, AData);
  }
  bool SetFormControlValue(uint64_t ANodeId, const std::u16string& AValue) {
    return FViewport->SetFormControlValue(ANodeId, AValue);
  }
  bool SetFormControlCustomValidity(uint64_t ANodeId, const std::u16string& AMessage) {
    return FViewport->SetFormControlCustomValidity(ANodeId, AMessage);
  }
  bool SelectFormControlOption(uint64_t ANodeId, int32_t AIndex, bool AToggle, bool AExtend, bool AAdditive) {
    return FViewport->SelectFormControlOption(ANodeId, AIndex, AToggle, AExtend, AAdditive);
  }
  bool TryGetFormControlAt(TPointF APoint, THtmlViewerFormControlSnapshot& AControl) const {
    return FViewport->TryGetFormControlAt(APoint, AControl);
  }
  bool TryGetFirstFormControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& AControl,
                              TPointF& APoint) const {
    return FViewport->TryGetFirstFormControl(AKinds, AControl, APoint);
  }
  bool ActivateFormControlAt(TPointF APoint) { return FViewport->ActivateFormControlAt(APoint); }
  bool TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds) const {
    return FViewport->TryGetFormValidationMessage(AControl, ABounds);
  }
  bool DispatchFormControlKeyInput(uint16_t& AKey, char16_t& AKeyChar, TShiftState AShift) {
    return FViewport->DispatchFormControlKeyInput(AKey, AKeyChar, AShift);
  }
  bool IsFormSelectPopupOpen(uint64_t ANodeId) const { return FViewport->IsFormSelectPopupOpen(ANodeId); }
  bool ActivateOpenFormSelectOption(int32_t AIndex) { return FViewport->ActivateOpenFormSelectOption(AIndex); }
  // The host's answers to edit commands (applied without a full rebuild when they fit).
  bool TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange, const std::u16string& AReplacement,
                                       const std::u16string& AUpdatedHtml, bool ANormalizeLeadingSplitSpace) {
    return FViewport->TryApplyEditableTextReplacement(ARange, AReplacement, AUpdatedHtml, ANormalizeLeadingSplitSpace);
  }
  bool TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                        const std::u16string& AUpdatedHtml) {
    return FViewport->TryApplyEditableStructuralUpdate(ARange, ACaretRange, AUpdatedHtml);
  }
  bool TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                          const std::u16string& AUpdatedHtml, const std::u16string& AFragmentHtml) {
    return FViewport->TryApplyEditableStructuralFragment(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml);
  }
  // Returns a reference to a string that the viewport side owns. Copy it if it has to outlast the
  // next edit or an exchange of viewports.
  const std::string& LastPartialLayoutRejectReason() const { return FViewport->LastPartialLayoutRejectReason(); }
  int32_t ScriptStartupDispatchCount() const { return FViewport->ScriptStartupDispatchCount(); }
  bool TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const {
    return FViewport->TryGetScriptStartupDispatch(AIndex, AResult);
  }

  // Properties.
  const std::u16string& Html() const { return FViewport->Html(); }
  bool AllowRemoteImages() const { return FViewport->AllowRemoteImages(); }
  bool EnableJavaScriptEngine() const { return FEnableJavaScriptEngine; }
  // Only stores the flag; it neither reloads the document nor updates ScriptEventsEnabled. The two
  // can therefore differ: after a change here, ScriptEventsEnabled still tells of the last load.
  // The engine, delay and base URL setters below are plain stores too.
  void SetEnableJavaScriptEngine(bool AValue) { FEnableJavaScriptEngine = AValue; }
  bool Editable() const { return FViewport->Editable(); }
  // Goes straight to the viewport, with no copy in the viewer, so the value read back is that of
  // the viewport currently shown.
  void SetEditable(bool AValue) { FViewport->SetEditable(AValue); }
  THtmlViewerJavaScriptEngine JavaScriptEngine() const { return FJavaScriptEngine; }
  void SetJavaScriptEngine(THtmlViewerJavaScriptEngine AValue) { FJavaScriptEngine = AValue; }
  int32_t JavaScriptDelayMs() const { return FJavaScriptDelayMs; }
  void SetJavaScriptDelayMs(int32_t AValue) { FJavaScriptDelayMs = AValue; }
  const std::u16string& JavaScriptBaseUrl() const { return FJavaScriptBaseUrl; }
  // Takes the string by value and moves it into the field, so a temporary is not copied again.
  void SetJavaScriptBaseUrl(std::u16string AValue) { FJavaScriptBaseUrl = std::move(AValue); }
  bool PreferDeferredFirstPaint() const { return FViewport->PreferDeferredFirstPaint(); }
  void SetPreferDeferredFirstPaint(bool AValue) { FViewport->SetPreferDeferredFirstPaint(AValue); }
  // The event properties live in the current viewport, which raises them with itself as sender.
  THtmlViewerHandlers& Handlers() { return FViewport->Handlers; }
  THtmlViewerRemoteImagesLoadCompleteEvent OnRemoteImagesLoadComplete;
  // Whether the last load asked the form state to send events to the script runtime.
  bool ScriptEventsEnabled() const { return FScriptEventsEnabled; }

  // The hooks a subclass may override.
  virtual void DoCopySelectionToClipboard(const THtmlTextSourceRange& ARange, const std::u16string& ASelectedText,
                                          bool& AHandled);
  virtual void DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                             const std::u16string& AReplacement, bool& AAccepted);
  // The default reports the paste as not handled. An override that does the paste itself has to
  // set AHandled to true.
  virtual void DoPasteFromClipboard(bool& AHandled) { AHandled = false; }
  virtual void DoTextEdit(const THtmlTextSourceRange& ARange, const std::u16string& AReplacement, bool& AAccepted);
  // Empty by default, as is DoImageMove, so a viewer that does not override them ignores these
  // gestures.
  virtual void DoImageResize(TComponent*, uint64_t, int32_t, int32_t) {}
  virtual void DoImageMove(TComponent*, uint64_t, const THtmlTextSourceRange&, float, float, bool) {}
  // Writes 0 by default, so the output is defined even when no subclass resolves the node.
  virtual void DoResolveEditableObject(TComponent*, uint64_t, uint64_t& AObjectNodeId) { AObjectNodeId = 0; }
  virtual void DoRemoteImagesLoadComplete(TComponent*, bool ASucceeded);

 private:
  // Sends the stored padding to whichever viewport is current. A viewport that has just become
  // current keeps its own padding until this runs.
  void ApplyContentPadding() { FViewport->SetUniformPadding(FContentPadding); }
  void BindViewportHooks(THtmlViewerViewport* AViewport);
  void UpdateScriptEventsFlag();
  float FContentPadding = 0;
  // Null only until it is first set. The forwarders above do not test it, so no code path may
  // leave it null once the viewer is in use.
  THtmlViewerViewport* FViewport = nullptr;
  bool FEnableJavaScriptEngine = false;
  std::u16string FJavaScriptBaseUrl;
  // Milliseconds, as the accessor's name says; 1200 applies until a caller sets another value.
  int32_t FJavaScriptDelayMs = 1200;
  THtmlViewerJavaScriptEngine FJavaScriptEngine = hjseInternal;
  bool FScriptEventsEnabled = false;
};

// The class table forms stream by name: each class with its published properties in order.
struct THtmlViewerClassInfo {
  // A borrowed pointer, like the entries of PublishedProperties; string literals suit both because
  // they live as long as the program.
  const char* Name;
  std::vector<const char*> PublishedProperties;
  // Builds an instance for the given owner and returns it as a TControl, so the code that streams
  // forms needs no knowledge of the concrete class.
  std::function<TControl*(TComponent*)> Create;
};
// Looks up by the same text that ClassName() returns, so a class name and its table entry have to
// change together. The entry is returned as a pointer to const and is not the caller's to free.
const THtmlViewerClassInfo* FindHtmlViewerClass(const std::string& AName);
