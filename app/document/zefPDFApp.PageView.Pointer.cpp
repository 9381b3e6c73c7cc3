// The page view's pointer work: the press-drag-release machine of the tools, annotation
// selection, moving and resizing, links, media and form fields. Every change leaves the
// view as an event; the owner changes the document.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

// Handles four apart lie opposite each other and share a cursor: 1 and 5 both give the vertical
// arrow. This holds only while the eight handles are numbered round the rectangle with the corners
// on even numbers, so ZpHandleAt and ZpHandleRect must keep that order.
TCursor HandleCursor(int32_t AHandle) {
  switch (AHandle % 4) {
    case 0: return crSizeNWSE;
    case 1: return crSizeNS;
    case 2: return crSizeNESW;
    default: return crSizeWE;
  }
}

TRectF Shifted(const TRectF& R, float DX, float DY) { return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }

}  // namespace

void TzpPageView::SetTool(TzpTool AValue) {
  FTool = AValue;
  // A stroke begun with the previous tool is dropped without a gesture.
  FInk.clear();
  // The platform has no cross cursor: the drawing tools keep the arrow.
  FBox->SetCursor(AValue == ztSelect ? crIBeam : AValue == ztHand ? crHandPoint : crArrow);
  Invalidate();
}

// Ends a running move or resize as well and drops the cut-out, so nothing of the old selection is
// painted again. OnSelectionChange is not raised here.
void TzpPageView::ClearAnnotSelection() {
  FSelAnnotPage = FSelAnnotNum = -1;
  FAnnotDrag = FAnnotResize = false;
  FDragImage = nullptr;
  FDropPending = false;
  Invalidate();
}

// The cut-out counts as active during the drag and, after the drop, for as long as its page still
// waits for a new rendering. The page index is checked against the present pages before
// NeedsRender sees it.
bool TzpPageView::DragImageActive() {
  if (!FDragImage) return false;
  return FAnnotDrag || (FDropPending && FDragPage >= 0 && FDragPage < static_cast<int32_t>(FPages.size()) &&
                        NeedsRender(FDragPage));
}

// APage is not checked here: callers must pass an index that is valid in FPages.
TpdfPoint TzpPageView::ContentToPdf(int32_t APage, const TPointF& P) const {
  return ZpContentToPdf(FPages[static_cast<size_t>(APage)], P);
}

const std::vector<TpdfAnnotation>& TzpPageView::PageAnnotations(int32_t APage) {
  // A page is read once and then served from the cache, an empty list included, so that hovering
  // does not read the PDF at every mouse move.
  auto it = FAnnotCache.find(APage);
  if (it != FAnnotCache.end()) return it->second;
  std::vector<TpdfAnnotation> list;
  try {
    if (FDoc && FDoc->Pdf()) list = PdfReadAnnotations(FDoc->Pdf(), APage);
  } catch (const std::exception&) {
    // An unreadable page has no annotations to hit until the next change.
    list.clear();
  }
  return FAnnotCache.emplace(APage, std::move(list)).first->second;
}

bool TzpPageView::AnnotAt(int32_t APage, const TpdfPoint& P, TpdfAnnotation& AAnnot) {
  const std::vector<TpdfAnnotation>& list = PageAnnotations(APage);
  const int32_t i = ZpAnnotIndexAt(list, P);
  if (i < 0) return false;
  // Copied out, so the caller's annotation does not depend on the life of the cached list.
  AAnnot = list[static_cast<size_t>(i)];
  return true;
}

bool TzpPageView::MovableAnnotAt(int32_t APage, const TpdfPoint& P, TpdfAnnotation& AAnnot) {
  // AAnnot is also filled when an annotation was hit that cannot be moved; callers must go by the
  // result.
  return AnnotAt(APage, P, AAnnot) && ZpIsMovableAnnot(AAnnot);
}

const std::vector<TpdfField>& TzpPageView::FormFields() {
  if (FDoc && FFieldsVersion != FDoc->Version()) {
    // The version is noted before the reading, so fields that cannot be read are not tried again
    // until the document changes. The reference returned is to FFields, whose contents are
    // replaced by the first call after a change.
    FFieldsVersion = FDoc->Version();
    try {
      FFields = FDoc->Pdf() ? PdfReadFields(FDoc->Pdf()) : std::vector<TpdfField>();
    } catch (const std::exception&) {
      FFields.clear();
    }
  }
  return FFields;
}

bool TzpPageView::FieldAt(int32_t APage, const TpdfPoint& P, TpdfField& AField, TpdfWidget& AWidget) {
  // Where widgets overlap, the first one in field order wins.
  for (const TpdfField& f : FormFields())
    for (const TpdfWidget& w : f.Widgets)
      if (w.PageIndex == APage && w.Rect.Contains(P)) {
        AField = f;
        AWidget = w;
        return true;
      }
  return false;
}

// ---- pointer

void TzpPageView::BoxMouseDown(TShiftState AShift, float X, float Y) {
  // Focus and open edits are settled before anything is hit-tested, because committing a field
  // raises OnField and the owner may then change the document. The checks of FDoc and the layout
  // below therefore see the state after it.
  SetFocus();
  CommitFieldEdit(true);
  // Taking the focus commits an open text edit; without a focus change (offscreen) the press does.
  EndTextEdit(true);
  if (!FDoc || !FDoc->Pdf()) return;
  UpdateLayout();
  const TPointF s = ScrollOffset();
  // Gestures are kept in content coordinates, view position plus scroll offset: a press at Y 40
  // with the view scrolled by 500 is stored as 540. FPanStart stays in view coordinates, since
  // panning itself changes the offset.
  const TPointF p{X + s.X, Y + s.Y};
  FDownPos = FCurPos = p;
  FPanStart = {X, Y};
  FDown = true;
  FDownPage = ZpPageAt(FPages, p, false);
  FSelAnchor = -1;
  // Panning with Ctrl goes before every tool. With FDownPage at -1 no page takes part in the
  // gesture.
  FPanning = FCtrlPans && (AShift & ssCtrl) != 0;
  if (FPanning) {
    FDownPage = -1;
    FBox->SetCursor(crSizeAll);
    return;
  }
  if (FTool == ztSelect || FTool == ztHand) {
    // Handles are tested before pages and annotations, since a handle may reach beyond the page
    // edge. FDownPage is then taken from the selection and not from the point pressed.
    if (const int32_t h = HandleAt(p); h >= 0) {
      FResizeHandle = h;
      FAnnotResize = true;
      FResizeRect = SelAnnotContentRect();
      FDownPage = FSelAnnotPage;
      // The cut-out of an earlier drop would show the annotation at its old size during the
      // resize.
      FDragImage = nullptr;
      FDropPending = false;
      return;
    }
  }
  TpdfAnnotation annot;
  if (FTool == ztHand && FDownPage >= 0 && MovableAnnotAt(FDownPage, ContentToPdf(FDownPage, p), annot)) {
    SelectAnnot(FDownPage, annot);
    return;
  }
  // FDown stays set while FDownPage is -1: this pair makes BoxMouseMove scroll the view with the
  // pointer. For the other tools a press beside the pages ends the gesture just below.
  if (FTool == ztHand || (FTool == ztSelect && FDownPage < 0)) {
    FDownPage = -1;
    return;
  }
  if (FDownPage < 0) {
    FDown = false;
    return;
  }
  const TpdfPoint pdf = ContentToPdf(FDownPage, p);
  if (FTool == ztSelect) {
    if (SelectPress(FDownPage, pdf)) return;
    if (TpdfPageText* t = PageTextOf(FDownPage)) {
      // Shift keeps the lower end of the present selection as anchor: with 10 to 20 selected,
      // dragging to 30 gives 10 to 30 and dragging to 5 gives 5 to 10.
      if ((AShift & ssShift) && FSel.PageIndex == FDownPage) {
        FSelAnchor = FSel.A;
      } else {
        // A negative index, no character found, leaves the anchor unset, and the drag then selects
        // nothing.
        FSelAnchor = ZpCharIndexAt(*t, pdf);
        FSel.PageIndex = -1;
      }
    }
  } else if (ZpIsMarkupTool(FTool)) {
    if (TpdfPageText* t = PageTextOf(FDownPage)) FSelAnchor = ZpCharIndexAt(*t, pdf);
    // An old selection must go, or ReleaseTool would mark text that this press did not choose.
    FSel.PageIndex = -1;
  } else if (ZpIsStrokeTool(FTool)) {
    // The stroke remembers its own page, which later converts its points to PDF coordinates.
    FInkPage = FDownPage;
    FInk.assign(1, p);
  }
  Invalidate();
}

// The select tool's press on a page: fields, links and media end the press at once, an
// annotation starts its drag; false leaves the press to the text selection.
bool TzpPageView::SelectPress(int32_t APage, const TpdfPoint& P) {
  TpdfField field;
  TpdfWidget widget;
  // A read-only field does not take the press; it goes on to the annotations and the text.
  if (FieldAt(APage, P, field, widget) && !field.ReadOnly()) {
    // FDown is cleared before the editor opens or an event goes out, so the mouse-up that follows
    // finds no gesture to finish.
    FDown = false;
    if (field.FieldType == ftText || field.FieldType == ftCombo) OpenFieldEditor(field, widget, &FDownPos);
    else if (field.FieldType == ftCheckBox && OnField) OnField(this, field.FullName, "", true);
    else if (field.FieldType == ftRadio && OnField) OnField(this, field.FullName, widget.OnState, true);
    // Field kinds without a branch above also end the press, without an event.
    return true;
  }
  TpdfAnnotation annot;
  if (AnnotAt(APage, P, annot)) {
    if (annot.Kind == akLink) {
      FDown = false;
      if (OnLink) OnLink(this, annot.Destination, annot.Uri);
      return true;
    }
    // Without an OnMedia handler a media annotation is selected like the others.
    if (ZpIsMediaSubtype(annot.Subtype) && OnMedia) {
      FDown = false;
      OnMedia(this, APage, annot.Num);
      return true;
    }
    SelectAnnot(APage, annot);
    return true;
  }
  if (FSelAnnotNum >= 0) ClearAnnotSelection();
  return false;
}

// Selecting also starts the drag at once. If the pointer hardly moves before the release,
// BoxMouseUp reports no move and just the selection remains.
void TzpPageView::SelectAnnot(int32_t APage, const TpdfAnnotation& AAnnot) {
  FSelAnnotPage = APage;
  FSelAnnotNum = AAnnot.Num;
  // Kept in PDF coordinates and converted at each use, so the frame follows zoom and layout.
  FSelAnnotRect = AAnnot.Rect;
  FSelAnnotSizable = ZpIsResizableSubtype(AAnnot.Subtype);
  FSel.PageIndex = -1;
  FSelAnchor = -1;
  FAnnotDrag = true;
  FAnnotDragDelta = {0, 0};
  FDropPending = false;
  FDragImage = nullptr;
  FDragPage = APage;
  // The cut-out of the page image that follows the pointer while the annotation moves.
  const TzpCacheEntry* e = FCache.Find(APage);
  // Without a single page image there is no cut-out, and the selection frame alone follows the
  // pointer.
  if (e && e->Image && !e->Tiled) {
    const TRectF pr = FPages[static_cast<size_t>(APage)].Rect;
    TRectF ar = ZpNormalizeRect(ZpPdfRectToContent(FPages[static_cast<size_t>(APage)], AAnnot.Rect));
    ar = {ar.Left - 2, ar.Top - 2, ar.Right + 2, ar.Bottom + 2};
    if (pr.Width() > 0 && pr.Height() > 0) {
      const float iw = static_cast<float>(e->Image->Width()), ih = static_cast<float>(e->Image->Height());
      // Image pixels per content unit: an image 1200 wide on a page 600 wide gives 2. An edge 50.3
      // from the page's left is at pixel 100.6, which is rounded outwards to 100 and limited to
      // the image.
      const float sx = iw / pr.Width(), sy = ih / pr.Height();
      const float left = std::max(0.0f, std::floor((ar.Left - pr.Left) * sx));
      const float top = std::max(0.0f, std::floor((ar.Top - pr.Top) * sy));
      const float right = std::min(iw, std::ceil((ar.Right - pr.Left) * sx));
      const float bottom = std::min(ih, std::ceil((ar.Bottom - pr.Top) * sy));
      // An annotation that lies wholly outside the page image leaves nothing to cut.
      if (right > left && bottom > top) {
        FDragImage = e->Image->MakeSubset({static_cast<int32_t>(left), static_cast<int32_t>(top),
                                           static_cast<int32_t>(right), static_cast<int32_t>(bottom)});
        // Calculated back from the rounded pixels and not taken from the annotation's rectangle,
        // so the cut-out is drawn exactly over its origin, without stretching: pixel 100 at scale
        // 2 gives 50.
        FDragRect = {pr.Left + left / sx, pr.Top + top / sy, pr.Left + right / sx, pr.Top + bottom / sy};
      }
    }
  }
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

TRectF TzpPageView::SelAnnotContentRect() const {
  return ZpNormalizeRect(ZpPdfRectToContent(FPages[static_cast<size_t>(FSelAnnotPage)], FSelAnnotRect));
}

int32_t TzpPageView::HandleAt(const TPointF& P) const {
  if (FSelAnnotNum < 0 || !FSelAnnotSizable || FAnnotDrag) return -1;
  // SelAnnotContentRect indexes FPages unchecked, so a selection whose page no longer exists must
  // be stopped here.
  if (FSelAnnotPage < 0 || FSelAnnotPage >= static_cast<int32_t>(FPages.size())) return -1;
  return ZpHandleAt(SelAnnotContentRect(), P);
}

void TzpPageView::BoxMouseMove(TShiftState AShift, float X, float Y) {
  if (!FDoc || !FDoc->Pdf()) return;
  const TPointF s = ScrollOffset();
  TPointF p{X + s.X, Y + s.Y};
  if (!FDown) {
    UpdateHoverCursor(AShift, p);
    return;
  }
  if (FAnnotResize) {
    FCurPos = p;
    // The rectangle is worked out anew from the untouched selection and the whole way since the
    // press, so rounding does not add up over many moves.
    FResizeRect = ZpResizeRect(SelAnnotContentRect(), FResizeHandle, p.X - FDownPos.X, p.Y - FDownPos.Y,
                               (AShift & ssShift) != 0);
    Invalidate();
    return;
  }
  // The hand tool can also drag an annotation, hence the test of FAnnotDrag before the view is
  // scrolled.
  if (FPanning || (!FAnnotDrag && (FTool == ztHand || (FTool == ztSelect && FDownPage < 0)))) {
    // Scrolls by the step since the last event: a pointer going from X 100 to 90 scrolls by 10,
    // and the content stays under it.
    ScrollBy(FPanStart.X - X, FPanStart.Y - Y);
    FPanStart = {X, Y};
    return;
  }
  if (FDownPage < 0 || FDownPage >= static_cast<int32_t>(FPages.size())) return;
  if (FAnnotDrag) {
    FCurPos = p;
    FAnnotDragDelta = {p.X - FDownPos.X, p.Y - FDownPos.Y};
    Invalidate();
    return;
  }
  const TRectF& page = FPages[static_cast<size_t>(FDownPage)].Rect;
  // Tool gestures stay within the page where they began, even if the pointer leaves it. Moving an
  // annotation has returned above and is not limited.
  p = {std::clamp(p.X, page.Left, page.Right), std::clamp(p.Y, page.Top, page.Bottom)};
  FCurPos = p;
  if ((FTool == ztSelect || ZpIsMarkupTool(FTool)) && FSelAnchor >= 0) {
    if (TpdfPageText* t = PageTextOf(FDownPage)) {
      const int32_t i = ZpCharIndexAt(*t, ContentToPdf(FDownPage, p));
      // Both ends are inclusive and stored in rising order while the anchor stays put: anchor 20
      // with the pointer at 12 gives 12 to 20.
      if (i >= 0) FSel = {FDownPage, std::min(FSelAnchor, i), std::max(FSelAnchor, i)};
    }
  } else if (ZpIsStrokeTool(FTool)) {
    FInk.push_back(p);
  }
  // Beyond the upper or lower edge the view scrolls by 20 per mouse event, so a gesture can go on
  // into the hidden part of the page.
  if (Y < 0) ScrollBy(0, -20);
  else if (Y > FBox->Height()) ScrollBy(0, 20);
  Invalidate();
}

// Tests in the same order as BoxMouseDown and SelectPress, so the cursor announces what a press
// would do. A change of order there has to be made here as well.
void TzpPageView::UpdateHoverCursor(TShiftState AShift, const TPointF& P) {
  if (FCtrlPans && (AShift & ssCtrl)) {
    FBox->SetCursor(crHandPoint);
    return;
  }
  // The remaining tools keep the cursor that SetTool gave them.
  if (FTool != ztSelect && FTool != ztHand) return;
  UpdateLayout();
  if (const int32_t h = HandleAt(P); h >= 0) {
    FBox->SetCursor(HandleCursor(h));
    return;
  }
  const int32_t page = ZpPageAt(FPages, P, false);
  if (page < 0) {
    FBox->SetCursor(FTool == ztSelect ? crArrow : crHandPoint);
    return;
  }
  const TpdfPoint pdf = ContentToPdf(page, P);
  TpdfAnnotation annot;
  if (FTool == ztHand) {
    FBox->SetCursor(MovableAnnotAt(page, pdf, annot) ? crSizeAll : crHandPoint);
    return;
  }
  TpdfField field;
  TpdfWidget widget;
  if (FieldAt(page, pdf, field, widget) && !field.ReadOnly()) FBox->SetCursor(crHandPoint);
  else if (AnnotAt(page, pdf, annot) && annot.Kind == akLink) FBox->SetCursor(crHandPoint);
  else if (AnnotAt(page, pdf, annot) && ZpIsMovableAnnot(annot)) FBox->SetCursor(crSizeAll);
  else FBox->SetCursor(crIBeam);
}

void TzpPageView::BoxMouseUp() {
  // A release without an open gesture is normal: presses on fields, links and media have already
  // ended theirs.
  if (!FDown) return;
  FDown = false;
  if (FPanning) {
    FPanning = false;
    // The arrow is what SetTool gives the drawing tools; for select and hand the next mouse move
    // sets the fitting cursor.
    FBox->SetCursor(crArrow);
    return;
  }
  if (FAnnotResize) {
    FAnnotResize = false;
    const TRectF r = ZpNormalizeRect(FResizeRect);
    if (FSelAnnotNum >= 0 && FSelAnnotPage < static_cast<int32_t>(FPages.size())) {
      const TRectF o = SelAnnotContentRect();
      // Changes under 2 content units on all sides count as an unsteady click: growing from 100 to
      // 101.5 is not reported, to 103 it is.
      if (std::fabs(r.Width() - o.Width()) >= 2 || std::fabs(r.Height() - o.Height()) >= 2 ||
          std::fabs(r.Left - o.Left) >= 2 || std::fabs(r.Top - o.Top) >= 2) {
        const TpdfRect fresh = ZpPdfRectOf(ContentToPdf(FSelAnnotPage, {r.Left, r.Top}),
                                           ContentToPdf(FSelAnnotPage, {r.Right, r.Bottom}));
        // Updated before the event, so that a repaint from within the handler already shows the
        // new frame.
        FSelAnnotRect = fresh;
        if (OnAnnotResize) OnAnnotResize(this, FSelAnnotPage, FSelAnnotNum, fresh);
      }
    }
    Invalidate();
    return;
  }
  if (FAnnotDrag) {
    // Ended before the event goes out: PaintTools would otherwise add the drag distance to a
    // rectangle that has already been moved.
    FAnnotDrag = false;
    const TPointF d = FAnnotDragDelta;
    FAnnotDragDelta = {0, 0};
    if (FSelAnnotNum >= 0 && (std::fabs(d.X) >= 3 || std::fabs(d.Y) >= 3)) {
      // Both ends of the drag are converted and subtracted, which turns the distance into PDF
      // units and cancels the position on the page. With two content units to one PDF unit, 20 to
      // the right become 10.
      const TpdfPoint p0 = ContentToPdf(FSelAnnotPage, FDownPos);
      const TpdfPoint p1 = ContentToPdf(FSelAnnotPage, {FDownPos.X + d.X, FDownPos.Y + d.Y});
      const double dx = p1.X - p0.X, dy = p1.Y - p0.Y;
      const TpdfRect& r = FSelAnnotRect;
      // r refers to the rectangle being assigned; this works because Create builds the new one
      // completely first.
      FSelAnnotRect = TpdfRect::Create(r.Left + dx, r.Bottom + dy, r.Right + dx, r.Top + dy);
      // Set before OnAnnotMove, since a repaint caused by the handler needs them to hold the
      // cut-out at its new place. Without a cut-out nothing is pending.
      FDropDelta = d;
      FDropPending = FDragImage != nullptr;
      if (OnAnnotMove) OnAnnotMove(this, FSelAnnotPage, FSelAnnotNum, dx, dy);
    } else {
      FDragImage = nullptr;
    }
    if (OnSelectionChange) OnSelectionChange(this);
    Invalidate();
    return;
  }
  if (FDownPage >= 0 && FDownPage < static_cast<int32_t>(FPages.size())) ReleaseTool();
}

void TzpPageView::Report(const TzpToolGesture& AGesture) {
  Invalidate();
  if (OnGesture) OnGesture(this, AGesture);
}

// FDownPage must be a valid page, which BoxMouseUp checks before the call. Tools not settled in
// the switch are told apart below it: markup, strokes, then boxes.
void TzpPageView::ReleaseTool() {
  TzpToolGesture g;
  g.Tool = FTool;
  g.PageIndex = FDownPage;
  g.FromPt = ContentToPdf(FDownPage, FDownPos);
  g.ToPt = ContentToPdf(FDownPage, FCurPos);
  g.Rect = ZpPdfRectOf(g.FromPt, g.ToPt);
  const bool click = ZpIsClick(FDownPos, FCurPos);
  switch (FTool) {
    case ztSelect:
      // A click that caught a single character is not meant as a selection, while a real drag
      // across one character is kept.
      if (click && FSel.PageIndex >= 0 && FSel.A == FSel.B) FSel.PageIndex = -1;
      if (OnSelectionChange) OnSelectionChange(this);
      Invalidate();
      return;
    case ztHand:
      return;
    // These tools need just a point, so a plain click is reported too.
    case ztNote: case ztEdit: case ztCaret:
      Report(g);
      return;
    case ztRect: case ztEllipse: case ztRedact: case ztLine: case ztDistance: case ztCallout:
      // A shape without extent is dropped.
      if (click) Invalidate();
      else Report(g);
      return;
    default:
      break;
  }
  if (ZpIsMarkupTool(FTool)) {
    if (FSel.PageIndex < 0) {
      Invalidate();
      return;
    }
    // Lines and text are read from FSel and must be fetched before it is cleared.
    g.PageIndex = FSel.PageIndex;
    g.Lines = SelectionLines();
    g.SelectedText = SelectedText();
    FSel.PageIndex = -1;
    Report(g);
    return;
  }
  if (ZpIsStrokeTool(FTool)) {
    std::vector<TPointF> points = std::move(FInk);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next
    // stroke.
    FInk.clear();
    // A lone point makes no line and is dropped.
    if (points.size() <= 1 || FInkPage < 0 || FInkPage >= static_cast<int32_t>(FPages.size())) {
      Invalidate();
      return;
    }
    g.PageIndex = FInkPage;
    std::vector<TpdfPoint> stroke;
    stroke.reserve(points.size());
    for (const TPointF& q : points) stroke.push_back(ContentToPdf(FInkPage, q));
    g.Strokes.push_back(std::move(stroke));
    Report(g);
    return;
  }
  // Tools that place a box: a click gives the tool's default size.
  if (click) ZpClickBox(FTool, g.FromPt, g.Rect);
  Report(g);
}

void TzpPageView::BoxDblClick() {
  if (FTool == ztSelect && FSelAnnotNum >= 0 && OnAnnotEdit) OnAnnotEdit(this, FSelAnnotPage, FSelAnnotNum);
}

// ---- field editor

void TzpPageView::OpenFieldEditor(const TpdfField& AField, const TpdfWidget& AWidget, const TPointF* AClick) {
  // One editor is created on first use and serves every field after that. Its handlers therefore
  // capture the view alone and find the current field through FEditField.
  if (!FEditor) {
    FEditor = new TEdit(FBox);
    FEditor->SetParent(FBox);
    // Focusable, so that the keys typed after the click that opened it go into it.
    FEditor->SetCanFocus(true);
    // A click elsewhere in the program keeps what was typed, as Return does.
    FEditor->OnExit = [this](TControl*) { CommitFieldEdit(true); };
    FEditor->OnKeyDown = [this](TControl*, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
      if (AKey != vk::Return && AKey != vk::Escape && AKey != vk::Tab) return;
      // Tab with Ctrl or Alt is left to the rest of the program.
      if (AKey == vk::Tab && (AShift & (ssCtrl | ssAlt))) return;
      const uint16_t key = AKey;
      // Zeroed before the key is acted on, so that nobody handles it a second time.
      AKey = 0;
      AKeyChar = 0;
      FieldEditorKey(key, AShift);
    };
  }
  const TPointF s = ScrollOffset();
  const TRectF r = ZpNormalizeRect(ZpPdfRectToContent(FPages[static_cast<size_t>(AWidget.PageIndex)], AWidget.Rect));
  // Small fields get a usable minimum: one shown 12 high is edited in a box 20 high.
  FEditor->SetBounds(r.Left - s.X, r.Top - s.Y, std::max(40.0f, r.Width()), std::max(20.0f, r.Height()));
  // The value is edited at the size the page shows it: the field's size times the view's scale.
  const double height = std::fabs(AWidget.Rect.Top - AWidget.Rect.Bottom);
  // Content units per PDF unit: a field 20 high shown at 30 gives 1.5, so text of size 10 is
  // edited at 15. A field without height takes 1 to avoid the division by zero.
  const float k = height > 0 ? r.Height() / static_cast<float>(height) : 1.0f;
  FEditor->SetTextSize(std::max(6.0f, static_cast<float>(PdfFieldTextSize(AField, height)) * k));
  FEditor->SetText(AField.Value);
  FEditField = AField.FullName;
  // Read back from the editor, so a change the control itself makes to the text does not pass for
  // typing.
  FEditValue = FEditor->Text();
  FEditPage = AWidget.PageIndex;
  FEditRect = AWidget.Rect;
  FEditor->SetVisible(true);
  FEditor->SetFocus();
  // A click corrects the value where it landed (a selection would let the first key replace
  // it all); coming by Tab the whole value is ready to be typed over, as in a dialog.
  if (AClick) FEditor->SetCaretAt(AClick->X - r.Left, AClick->Y - r.Top);
  else FEditor->SelectAll();
}

void TzpPageView::CommitFieldEdit(bool ANotify) {
  // An empty FEditField means that no edit is open, which turns repeated calls into no-ops.
  if (!FEditor || !FEditor->Visible() || FEditField.empty()) return;
  const std::string name = FEditField;
  const std::string text = FEditor->Text();
  // Cleared before the editor hides: hiding takes its focus, and that focus-out must not
  // commit a second time (nor an Escape's discarded text).
  FEditField.clear();
  FEditor->SetVisible(false);
  // The value it opened with changes nothing: reporting it would mark the document changed.
  if (ANotify && !name.empty() && text != FEditValue && OnField) OnField(this, name, text, false);
}

void TzpPageView::FieldEditorKey(uint16_t AKey, TShiftState AShift) {
  // Returns without the SetFocus below, which would take the focus from the editor just opened on
  // the next field.
  if (AKey == vk::Tab) return MoveFieldEdit(!(AShift & ssShift));
  if (AKey == vk::Return) CommitFieldEdit(true);
  else if (AKey == vk::Escape) CommitFieldEdit(false);
  else return;
  SetFocus();
}

namespace {

// A widget the field editor can take, in the order Tab walks them.
struct TFieldStop {
  // Indexes into the list of FormFields; they are valid while that list is not read again.
  size_t Field, Widget;
  int32_t Page;
  size_t Order;  // within its page
};

}  // namespace

// Commits the open edit and opens the next editable field (AForward) or the one before, page by
// page; on a page in the order of its Tabs entry (rows or columns of the widgets), else in the
// order its annotations list them. From the last field Tab goes round to the first.
void TzpPageView::MoveFieldEdit(bool AForward) {
  // Saved first, because the commit clears FEditField and may make the owner change the document.
  const std::string name = FEditField;
  const int32_t page = FEditPage;
  const TpdfRect rect = FEditRect;
  CommitFieldEdit(true);
  TpdfDocument* pdf = FDoc ? FDoc->Pdf() : nullptr;
  if (!pdf || name.empty()) return SetFocus();
  // The fields as the commit left them.
  const std::vector<TpdfField>& fields = FormFields();
  std::vector<TFieldStop> stops;
  for (size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].ReadOnly() || (fields[f].FieldType != ftText && fields[f].FieldType != ftCombo)) continue;
    for (size_t w = 0; w < fields[f].Widgets.size(); ++w) {
      const int32_t p = fields[f].Widgets[w].PageIndex;
      if (p >= 0 && p < static_cast<int32_t>(FPages.size())) stops.push_back({f, w, p, 0});
    }
  }
  if (stops.empty()) return SetFocus();
  // Stable, so widgets of one page stay in field order where nothing below ranks them.
  std::stable_sort(stops.begin(), stops.end(), [](const TFieldStop& A, const TFieldStop& B) { return A.Page < B.Page; });
  // Each round handles the run of stops from first up to last that share a page.
  for (size_t first = 0; first < stops.size();) {
    size_t last = first;
    while (last < stops.size() && stops[last].Page == stops[first].Page) ++last;
    const auto widgetOf = [&](size_t I) -> const TpdfWidget& { return fields[stops[I].Field].Widgets[stops[I].Widget]; };
    TpdfPage* p = pdf->GetPage(stops[first].Page);
    const std::string tabs = p ? pdf->ResolveName(p->Dict()->Get("Tabs"), "") : "";
    if (tabs == "R" || tabs == "C") {
      std::vector<TpdfRect> rects;
      for (size_t i = first; i < last; ++i) rects.push_back(widgetOf(i).Rect);
      const std::vector<size_t> order =
          zef::pdf::detail::PdfTabOrderPermutation(rects, tabs == "R" ? toRows : toColumns);
      // order[k] names the widget visited as number k, so the ranks are stored the other way
      // round: with the order 2, 0, 1 the third widget gets rank 0.
      for (size_t k = 0; k < order.size(); ++k) stops[first + order[k]].Order = k;
    } else if (TpdfArray* annots = p ? p->Annotations(false) : nullptr) {
      std::unordered_map<const TpdfDict*, size_t> at;
      // Widgets are matched by the identity of their dictionary; a dictionary listed twice keeps
      // its first place.
      for (int32_t k = 0; k < annots->Count(); ++k) at.emplace(pdf->ResolveDict(annots->Items(k)), static_cast<size_t>(k));
      for (size_t i = first; i < last; ++i) {
        const auto it = at.find(widgetOf(i).Dict);
        // A widget missing from the page's annotations goes behind those listed.
        stops[i].Order = it == at.end() ? static_cast<size_t>(annots->Count()) : it->second;
      }
    }
    std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(first), stops.begin() + static_cast<std::ptrdiff_t>(last),
                     [](const TFieldStop& A, const TFieldStop& B) { return A.Order < B.Order; });
    first = last;
  }
  // The edited widget's place: by name, page and rectangle (a field may have several widgets).
  size_t here = stops.size();
  // here equal to stops.size() means not found yet. If the commit moved the widget, the second
  // loop settles for the first stop of the same name.
  for (size_t i = 0; i < stops.size() && here == stops.size(); ++i) {
    const TpdfWidget& w = fields[stops[i].Field].Widgets[stops[i].Widget];
    if (fields[stops[i].Field].FullName == name && w.PageIndex == page && w.Rect.Left == rect.Left &&
        w.Rect.Bottom == rect.Bottom)
      here = i;
  }
  for (size_t i = 0; i < stops.size() && here == stops.size(); ++i)
    if (fields[stops[i].Field].FullName == name) here = i;
  const size_t n = stops.size();
  // With three stops, forward from 2 gives 0 and backward from 0 gives 2. Adding n - 1 rather than
  // subtracting 1 keeps the unsigned index from wrapping below zero. If the edited field is gone,
  // the walk starts at the first or last stop.
  const size_t next = here == n ? (AForward ? 0 : n - 1) : (AForward ? (here + 1) % n : (here + n - 1) % n);
  // Copies: scrolling or opening may read the fields anew.
  const TpdfField field = fields[stops[next].Field];
  const TpdfWidget widget = field.Widgets[stops[next].Widget];
  // The layout must be current before the rectangle is calculated, and the scrolling must come
  // before the editor opens, since its bounds depend on the scroll offset.
  UpdateLayout();
  const TRectF r = ZpNormalizeRect(ZpPdfRectToContent(FPages[static_cast<size_t>(widget.PageIndex)], widget.Rect));
  ScrollIntoView(r);
  OpenFieldEditor(field, widget, nullptr);
}

// ---- painting

void TzpPageView::PaintTools(TCanvas& C) {
  // Stored positions are content coordinates; the offset is subtracted from them to paint in the
  // view.
  const TPointF s = ScrollOffset();
  const int32_t count = static_cast<int32_t>(FPages.size());
  C.Stroke.Kind = bkSolid;
  C.Stroke.Color = FPalette.Akzent;
  C.Stroke.Thickness = 1;
  // The moved annotation's cut-out stays at its new place until its page is rendered again.
  if (FDragImage && FDropPending && !FAnnotDrag && !DragImageActive()) {
    // Released here, at the first painting that no longer needs it, so no other place has to watch
    // for the finished rendering.
    FDragImage = nullptr;
    FDropPending = false;
  }
  if (FDragImage && (FAnnotDrag || FDropPending)) {
    const TPointF d = FAnnotDrag ? FAnnotDragDelta : FDropDelta;
    const TRectF dst = Shifted(FDragRect, d.X - s.X, d.Y - s.Y);
    C.Sk()->DrawImageRect(FDragImage,
                          {0, 0, static_cast<float>(FDragImage->Width()), static_cast<float>(FDragImage->Height())}, dst,
                          {TSkFilterMode::Linear, TSkMipmapMode::None}, nullptr);
  }
  if (FSelAnnotNum >= 0 && FSelAnnotPage >= 0 && FSelAnnotPage < count) {
    // During a resize the frame shows the rectangle under the pointer, while the selection itself
    // changes at the release.
    TRectF r = FAnnotResize ? ZpNormalizeRect(FResizeRect) : SelAnnotContentRect();
    if (FAnnotDrag) r = Shifted(r, FAnnotDragDelta.X, FAnnotDragDelta.Y);
    r = {r.Left - s.X - 3, r.Top - s.Y - 3, r.Right - s.X + 3, r.Bottom - s.Y + 3};
    C.DrawRectOnEdges(r, 0, 0, AllCorners, 1);
    // Hidden during a move, when HandleAt finds none either.
    if (FSelAnnotSizable && !FAnnotDrag) {
      C.Fill.Kind = bkSolid;
      for (int32_t k = 0; k < 8; ++k) {
        const TRectF h = ZpHandleRect(r, k);
        C.Fill.Color = 0xFFFFFFFF;
        C.FillRect(h, 0, 0, 1);
        C.DrawRectOnEdges(h, 0, 0, AllCorners, 1);
      }
    }
  }
  // What follows previews a tool's open gesture, so it needs a pressed button and a page.
  if (!FDown || FPanning || FAnnotDrag || FAnnotResize || FDownPage < 0) return;
  C.Stroke.Thickness = 1.5f;
  if (ZpIsStrokeTool(FTool) && FInk.size() > 1) {
    for (size_t i = 1; i < FInk.size(); ++i)
      C.DrawLine({FInk[i - 1].X - s.X, FInk[i - 1].Y - s.Y}, {FInk[i].X - s.X, FInk[i].Y - s.Y}, 1);
    return;
  }
  const TPointF a{FDownPos.X - s.X, FDownPos.Y - s.Y}, b{FCurPos.X - s.X, FCurPos.Y - s.Y};
  if (FTool == ztLine || FTool == ztDistance || FTool == ztCallout) {
    C.DrawLine(a, b, 1);
  } else if (FTool != ztSelect && !ZpIsMarkupTool(FTool) && !ZpIsStrokeTool(FTool)) {
    // Normalised because the drag may run upwards or to the left.
    const TRectF r = ZpNormalizeRect({a.X, a.Y, b.X, b.Y});
    if (FTool == ztEllipse) C.DrawEllipse(r, 1);
    else C.DrawRectOnEdges(r, 0, 0, AllCorners, 1);
  }
}
