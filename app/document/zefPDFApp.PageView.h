// The page view: the pages of one application document in a scrolling column, zoomed, fitted,
// turned, one or two per row; page images rendered on a 10 ms timer into a per-page cache (tiled
// for huge pages); search hits and the text selection painted on top. The view never changes
// the document.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.PageViewCore.h"
#include "app/document/zefPDFApp.PageViewTools.h"
#include "app/services/zefPDFApp.Theme.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "platform/fmx/zefFmx.Controls.h"

class TzpDocument;
class TPaintBox;
class TEdit;
class TScrollBar;
class TTextMemo;
class TRectangle;
class TTimer;
struct TpdfDestination;


class TzpPageView : public TControl {
 public:
  using TNotify = std::function<void(TzpPageView* Sender)>;
  // Milliseconds of a steady clock; tests put a fake one in.
  using TTickSource = std::function<uint64_t()>;

  explicit TzpPageView(TComponent* AOwner);
  ~TzpPageView() override;
  const char* ClassName() const override { return "TzpPageView"; }

  void ApplyTheme(const TzpPalette& P);
  void DocumentChanged();
  TzpDocument* Document() const { return FDoc; }
  void SetDocument(TzpDocument* ADoc);

  // Layout, zoom and navigation.
  double Zoom() const { return FZoom; }
  void SetZoom(double AValue);
  TzpZoomMode ZoomMode() const { return FZoomMode; }
  void SetZoomMode(TzpZoomMode AValue);
  int32_t Rotation() const { return FRotation; }
  void SetRotation(int32_t AValue);
  bool TwoPage() const { return FTwoPage; }
  bool CoverPage() const { return FCover; }
  void SetTwoPage(bool ATwoPage, bool ACover);
  int32_t CurrentPage() const { return FCurrentPage; }
  void GoToPage(int32_t AIndex, double ATop = std::nan(""));
  void GoToDestination(const TpdfDestination& ADest);
  void ZoomIn();
  void ZoomOut();
  void ScrollBy(float DX, float DY);
  // On: a notch of the wheel turns one page (the presentation) instead of scrolling.
  void SetWheelTurnsPages(bool AValue) { FWheelTurnsPages = AValue; }
  bool WheelTurnsPages() const { return FWheelTurnsPages; }
  TpdfPoint VisibleCenter(int32_t& APage);
  TRectF PageRect(int32_t AIndex);
  TPointF PdfToView(int32_t APage, const TpdfPoint& P);
  TPointF TestScrollOffset() const { return ScrollOffset(); }
  TPointF ContentSize() const { return {FContentWidth, FContentHeight}; }
  bool HorzBarVisible() const;
  bool VertBarVisible() const;
  int32_t LaidOutPageCount() const { return static_cast<int32_t>(FPages.size()); }

  // Rendering.
  void RenderVisibleNow();
  int32_t RenderedCount();
  const TzpPageCache& Cache() const { return FCache; }
  TzpPageCache& Cache() { return FCache; }
  TTimer* RenderTimer() const { return FTimer; }
  // A hold taken on another clock is dropped with it.
  void SetTickSource(TTickSource ASource) {
    FTicks = std::move(ASource);
    FHold = {};
  }
  // The screen scale used when set above 0 (tests of high-density screens).
  void SetTestScreenScale(float AScale) { FTestScreenScale = AScale; }
  double RenderScale();

  // Text selection and search hits.
  int32_t Search(const std::string& AText, bool ACaseSensitive);
  void SearchNext(bool ABack);
  void ClearSearch();
  void ShowHit(int32_t APageIndex, const std::vector<TpdfQuad>& AQuads);
  int32_t HitCount() const { return static_cast<int32_t>(FHits.size()); }
  int32_t HitIndex() const { return FHitIndex; }
  std::string SelectedText();
  void SelectAllOnPage();
  void ClearSelection();
  bool HasSelection() const { return FSel.PageIndex >= 0; }
  std::vector<TpdfRect> SelectionLines();
  int32_t SelectionPage() const { return FSel.PageIndex; }
  // Self-test pointer input in view pixels: 0 press, 1 move, 2 release, 3 press and 4 move
  // with Ctrl held; 5 and 6 move and release with Shift held.
  void TestPointer(int32_t AAction, float X, float Y);
  // The double click of the primary button, as the paint box reports it.
  void TestDoubleClick() { BoxDblClick(); }
  TPaintBox* Box() const { return FBox; }
  TAlphaColor Background() const { return FBackground; }
  // The area around the pages in another colour until the next theme (the presentation's black).
  void SetBackground(TAlphaColor AColor);

  // Tools and annotations.
  TzpTool Tool() const { return FTool; }
  void SetTool(TzpTool AValue);
  // Ctrl (Cmd) with the primary button pans with every tool.
  bool CtrlPans() const { return FCtrlPans; }
  void SetCtrlPans(bool AValue) { FCtrlPans = AValue; }
  void ClearAnnotSelection();
  int32_t SelectedAnnotPage() const { return FSelAnnotPage; }
  int32_t SelectedAnnotNum() const { return FSelAnnotNum; }
  const TpdfRect& SelectedAnnotRect() const { return FSelAnnotRect; }
  // The cut-out of the selected annotation follows the pointer, or waits at its new place
  // until the page is rendered again.
  bool DragImageActive();
  // The one-line field editor, null until a field was first edited; FieldEditorKey hands it
  // Return, Escape or Tab (Shift+Tab backwards) as its key handler would get them.
  TEdit* FieldEditor() const { return FEditor; }
  const std::string& EditedField() const { return FEditField; }
  void FieldEditorKey(uint16_t AKey, TShiftState AShift = 0);
  // Commits an open field edit; ANotify reports it through OnField.
  void CommitFieldEdit(bool ANotify);

  // The in-place editor over a text block of the page: ABox in PDF points, AAt where the edit
  // started (the caret goes to the character there). Alignments are TpdfTextAlign values
  // (0 left, 1 centred, 2 right, 3 justified): the engine's names clash with the UI layer's.
  void BeginTextEdit(int32_t APage, const TpdfRect& ABox, const TpdfPoint& AAt, const std::string& AText,
                     const std::string& AFamily, float ASize, TAlphaColor AColor, bool ABold, bool AItalic);
  void EndTextEdit(bool ACommit);
  bool TextEditActive() const;
  // The action of edit bar button AButton: 0 smaller, 1 larger, 2 to 5 the alignments.
  void TestTextBar(int32_t AButton);
  bool TestTextBarVisible() const;
  TTextMemo* TestTextEditor() const { return FTextEdit; }
  TRectangle* TestTextBarControl() const { return FTextBar; }
  float TextEditSize() const { return FTextSize; }
  int32_t TextEditAlign() const { return FTextAlign; }

  TNotify OnPageChange;
  TNotify OnZoomChange;
  TNotify OnSelectionChange;
  std::function<void(TzpPageView* Sender, const TzpToolGesture& AGesture)> OnGesture;
  std::function<void(TzpPageView* Sender, int32_t APage, int32_t ANum)> OnAnnotEdit;
  std::function<void(TzpPageView* Sender, int32_t APage, int32_t ANum, double ADX, double ADY)> OnAnnotMove;
  std::function<void(TzpPageView* Sender, int32_t APage, int32_t ANum, const TpdfRect& ARect)> OnAnnotResize;
  std::function<void(TzpPageView* Sender, const TpdfDestination& ADest, const std::string& AUri)> OnLink;
  std::function<void(TzpPageView* Sender, int32_t APage, int32_t ANum)> OnMedia;
  std::function<void(TzpPageView* Sender, const std::string& AName, const std::string& AValue, bool AToggle)>
      OnField;
  std::function<void(TzpPageView* Sender, int32_t APage, const TpdfPoint& AAt, const std::string& AText,
                     float ASize, int32_t AAlign)>
      OnTextEdit;
  TNotify OnTextEditEnd;

 protected:
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;
  void Resized() override;

 private:
  void UpdateLayout();
  void UpdateScrollBars();
  void ScrollChanged();
  void UpdateCurrentPage();
  TPointF ScrollOffset() const;
  double ViewScale() const { return FZoom * kZpPixelsPerPoint; }
  float ScreenScale();
  std::vector<int32_t> VisiblePages() const;
  TRect VisibleDeviceRect(int32_t APage);
  bool NeedsRender(int32_t APage);
  void RenderPage(int32_t APage);
  void HoldRender();
  void TimerTick();
  void EnableTimer();
  uint64_t Now() const;
  void BoxDraw(TCanvas& ACanvas);
  void BoxMouseDown(TShiftState AShift, float X, float Y);
  void BoxMouseMove(TShiftState AShift, float X, float Y);
  void BoxMouseUp();
  void BoxDblClick();
  void UpdateHoverCursor(TShiftState AShift, const TPointF& P);
  void ReleaseTool();
  void Report(const TzpToolGesture& AGesture);
  TpdfPoint ContentToPdf(int32_t APage, const TPointF& P) const;
  const std::vector<TpdfAnnotation>& PageAnnotations(int32_t APage);
  bool AnnotAt(int32_t APage, const TpdfPoint& P, TpdfAnnotation& AAnnot);
  bool MovableAnnotAt(int32_t APage, const TpdfPoint& P, TpdfAnnotation& AAnnot);
  const std::vector<TpdfField>& FormFields();
  bool FieldAt(int32_t APage, const TpdfPoint& P, TpdfField& AField, TpdfWidget& AWidget);
  bool SelectPress(int32_t APage, const TpdfPoint& P);
  void SelectAnnot(int32_t APage, const TpdfAnnotation& AAnnot);
  TRectF SelAnnotContentRect() const;
  int32_t HandleAt(const TPointF& P) const;
  // AClick: where the pressing click landed, in content pixels; the caret goes there. Without
  // it (Tab) the value is selected whole.
  void OpenFieldEditor(const TpdfField& AField, const TpdfWidget& AWidget, const TPointF* AClick);
  void MoveFieldEdit(bool AForward);
  void PaintTools(TCanvas& ACanvas);
  void PlaceTextEditor();
  void SetTextAlign(int32_t A);
  void BuildTextBar();
  void TextBarClick(TControl* ASender);
  void TextEditKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  void PaintTextEditBacking(TCanvas& ACanvas);
  void BoxMouseWheel(TShiftState AShift, int32_t ADelta, bool& AHandled);
  void SetScrollValues(double AHorz, double AVert);
  // Scrolls so that the content rectangle is in sight (a third down when it was not).
  void ScrollIntoView(const TRectF& R);
  void ShowCurrentHit();
  void Invalidate();
  TpdfPageText* PageTextOf(int32_t APage);

  TPaintBox* FBox = nullptr;
  TScrollBar* FVScroll = nullptr;
  TScrollBar* FHScroll = nullptr;
  TzpDocument* FDoc = nullptr;  // borrowed; the owner keeps it alive while shown
  std::vector<TzpPageInfo> FPages;
  float FContentWidth = 0, FContentHeight = 0;
  int32_t FLayoutVersion = -1;
  std::string FLayoutKey;
  double FZoom = 1;
  TzpZoomMode FZoomMode = zmFitWidth;
  bool FTwoPage = false;
  bool FCover = false;
  int32_t FRotation = 0;
  TzpPageCache FCache;
  TTimer* FTimer = nullptr;
  TzpRenderHold FHold;
  TPointF FLastSize;
  TzpPalette FPalette{};
  TAlphaColor FBackground = 0;
  bool FDown = false;
  int32_t FDownPage = -1;
  TzpTextSel FSel;
  int32_t FSelAnchor = -1;
  std::vector<TzpSearchHit> FHits;
  int32_t FHitIndex = -1;
  int32_t FCurrentPage = 0;
  bool FUpdating = false;
  bool FRelayout = false;
  TTickSource FTicks;
  float FTestScreenScale = 0;

  TzpTool FTool = ztSelect;
  bool FCtrlPans = true;
  bool FPanning = false;
  TPointF FDownPos, FCurPos;  // content pixels
  TPointF FPanStart;          // view pixels
  std::vector<TPointF> FInk;  // content pixels of the stroke being drawn
  int32_t FInkPage = -1;
  int32_t FSelAnnotPage = -1;
  int32_t FSelAnnotNum = -1;
  TpdfRect FSelAnnotRect;
  bool FSelAnnotSizable = false;
  bool FAnnotDrag = false;
  TPointF FAnnotDragDelta;
  ISkImage FDragImage;
  TRectF FDragRect;
  int32_t FDragPage = -1;
  TPointF FDropDelta;
  bool FDropPending = false;
  bool FAnnotResize = false;
  int32_t FResizeHandle = -1;
  TRectF FResizeRect;
  std::map<int32_t, std::vector<TpdfAnnotation>> FAnnotCache;
  std::vector<TpdfField> FFields;
  int32_t FFieldsVersion = -1;
  TEdit* FEditor = nullptr;  // owned by the paint box
  std::string FEditField;
  std::string FEditValue;  // the value the editor opened with: an unchanged one is not reported
  int32_t FEditPage = -1;  // the edited widget, for Tab to find its place among the fields
  TpdfRect FEditRect;
  TTextMemo* FTextEdit = nullptr;   // owned by the paint box
  TRectangle* FTextBar = nullptr;   // owned by the paint box
  int32_t FTextPage = -1;
  TpdfRect FTextBox;
  TpdfPoint FTextAt;
  std::string FTextOriginal;
  float FTextSize = 0, FTextSize0 = 0;
  int32_t FTextAlign = 0;
  bool FTextClosing = false;
  bool FWheelTurnsPages = false;
  // Wheel movement short of a notch (a touchpad sends small steps), kept for the next one.
  int32_t FWheelRest = 0;
};

// Guards of a shared measuring font while an editor lays out text. Qt measures with the font
// of each layout and has no shared measuring canvas, so nothing can be left changed: the first
// two do nothing and the font is always the default.
void ZpRememberMeasureFont();
void ZpResetMeasureFont();
bool ZpMeasureFontIsDefault();

struct TpdfRenderOptions;

// The most plates one output preview renders and composes: a document naming thousands of spot
// inks would otherwise cost thousands of page renders. Further inks are neither shown nor counted.
inline constexpr int32_t kZpMaxPreviewPlates = 32;

// The page as the output preview shows it: one plate per ink (the first kZpMaxPreviewPlates),
// the visible ones composed, pixels above the document's ink limit marked green. nullptr when no
// plate produced pixels; a failing plate passes its error on.
ISkImage ZpRenderPreviewPage(TzpDocument* ADoc, int32_t APage, const TpdfRenderOptions& AOptions);
// The same for the device rectangle ARect of that image (tiles of huge pages).
ISkImage ZpRenderPreviewRect(TzpDocument* ADoc, int32_t APage, const TpdfRenderOptions& AOptions, const TRect& ARect);
// Both through ARender, which renders the current plate of the calling thread's plate mode.
ISkImage ZpRenderPreviewWith(TzpDocument* ADoc, const std::function<ISkImage()>& ARender);
