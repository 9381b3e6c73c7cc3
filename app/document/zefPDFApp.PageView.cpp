/*
 * Shows a document's pages in a scrolling view and handles zoom, rotation, keys, wheel, text
 * selection and search. UpdateLayout turns the document and view settings into page rectangles in
 * content coordinates, and returns early while its key is unchanged, so methods call it before
 * they index FPages. Subtracting the scroll offset gives view coordinates. Changes repaint through
 * Invalidate and start a timer, which renders stale visible pages into the cache one step at a
 * time, while BoxDraw paints from that cache. Free functions beside the class build the ink
 * preview and guard the shared measuring font.
 */
#include "app/document/zefPDFApp.PageView.h"

#include <algorithm>
#include <chrono>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Busy.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.ScrollBar.h"
#include "platform/fmx/zefFmx.TextMemo.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {
constexpr float kBarSize = 10;
constexpr float kLineStep = 40;

}  // namespace

// Calls ARender once per ink in plate mode, turns each result into ink amounts, and composites the
// plates of the visible inks into one picture. Returns null if no plate gave pixels.
ISkImage ZpRenderPreviewWith(TzpDocument* ADoc, const std::function<ISkImage()>& ARender) {
  std::vector<TpdfInk> inks = PdfCollectInks(ADoc->Pdf());
  // Inks beyond the limit are left out of the picture and out of the coverage sum as well.
  if (inks.size() > static_cast<size_t>(kZpMaxPreviewPlates)) inks.resize(kZpMaxPreviewPlates);
  int32_t width = 0, height = 0;
  std::vector<uint32_t> coverage;
  std::vector<TBytes> plates;
  std::vector<TpdfInk> plateInks;
  for (const TpdfInk& ink : inks) {
    ISkImage image;
    {
      // Ends the mode and restores overprinting also when the render raises.
      struct TPlateMode {
        TPlateMode(const std::string& AInk, bool AOverprint) {
          PdfBeginPlateMode(AInk, false, nullptr);
          PdfSetPlateOverprint(AOverprint);
        }
        ~TPlateMode() {
          PdfSetPlateOverprint(true);
          PdfEndPlateMode();
        }
      } mode(ink.Name, ADoc->Overprint());
      image = ARender();
    }
    const TBytes px = PdfSkImagePixels(image);
    // A failed plate ends the loop, but those already collected are still composited.
    if (px.empty()) break;
    if (width == 0) {
      width = image->Width();
      height = image->Height();
      // Sums need more than a byte, since two full plates already make 510.
      coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    // Every plate of one page has the same size; a stray one is not mixed in.
    if (image->Width() != width || image->Height() != height) break;
    TBytes plate(coverage.size());
    for (size_t p = 0; p < plate.size(); ++p) {
      // Plates come as light on paper, where 255 is no ink. A first channel of 55 becomes 200,
      // about 78 per cent ink.
      plate[p] = static_cast<uint8_t>(255 - px[p * 4]);
      // Hidden inks are summed too, so switching a plate off does not change which pixels exceed
      // the ink limit.
      coverage[p] += plate[p];
    }
    if (ADoc->InkVisible(ink.Name)) {
      plates.push_back(std::move(plate));
      plateInks.push_back(ink);
    }
  }
  if (width == 0) return nullptr;
  TBytes rgba = PdfCompositePlates(plates, plateInks, width, height);
  if (ADoc->InkLimit() > 0) {
    // Per cent of one full plate, in byte units: a limit of 300 becomes 765, so a pixel with four
    // plates at 200, sum 800, is marked.
    const auto limit = static_cast<uint32_t>(std::lround(ADoc->InkLimit() * 255 / 100));
    for (size_t p = 0; p < coverage.size(); ++p)
      if (coverage[p] > limit) {
        rgba[p * 4] = 0;
        rgba[p * 4 + 1] = 220;
        rgba[p * 4 + 2] = 90;
      }
  }
  // The engine's pixels are unpremultiplied; the copy converts them for the view once.
  return TSkImage::MakeRasterCopy(width, height, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(),
                                  static_cast<size_t>(width) * 4);
}

ISkImage ZpRenderPreviewPage(TzpDocument* ADoc, int32_t APage, const TpdfRenderOptions& AOptions) {
  // The callback runs before this call returns, so capturing the parameters by reference is
  // enough.
  return ZpRenderPreviewWith(ADoc, [&] { return PdfRenderPageImage(ADoc->Renderer(), APage, AOptions); });
}

ISkImage ZpRenderPreviewRect(TzpDocument* ADoc, int32_t APage, const TpdfRenderOptions& AOptions, const TRect& ARect) {
  return ZpRenderPreviewWith(ADoc, [&] { return PdfRenderPageRect(ADoc->Renderer(), APage, AOptions, ARect); });
}

TzpPageView::TzpPageView(TComponent* AOwner) : TControl(AOwner) {
  SetCanFocus(true);
  SetClipChildren(true);
  FVScroll = new TScrollBar(this);
  FVScroll->SetParent(this);
  FVScroll->SetOrientation(TOrientation::Vertical);
  FVScroll->SetAlign(TAlignLayout::Right);
  FVScroll->SetWidth(kBarSize);
  FVScroll->SetSmallChange(kLineStep);
  FVScroll->OnChange = [this](TScrollBar*) { ScrollChanged(); };
  FHScroll = new TScrollBar(this);
  FHScroll->SetParent(this);
  FHScroll->SetOrientation(TOrientation::Horizontal);
  FHScroll->SetAlign(TAlignLayout::Bottom);
  FHScroll->SetHeight(kBarSize);
  FHScroll->SetSmallChange(kLineStep);
  FHScroll->OnChange = [this](TScrollBar*) { ScrollChanged(); };
  // The box takes what the visible scroll bars leave, so showing or hiding a bar resizes it.
  // UpdateLayout has to allow for that.
  FBox = new TPaintBox(this);
  FBox->SetParent(this);
  FBox->SetAlign(TAlignLayout::Client);
  FBox->SetHitTest(true);
  FBox->SetCanFocus(true);
  FBox->OnPaint = [this](TControl*, TCanvas& C, const TRectF&) { BoxDraw(C); };
  // A double click first runs the ordinary press and then BoxDblClick, which is handed no position
  // of its own.
  FBox->OnMouseDown = [this](TControl*, TMouseButton B, TShiftState S, float X, float Y) {
    if (B != mbLeft) return;
    BoxMouseDown(S, X, Y);
    if (S & ssDouble) BoxDblClick();
  };
  FBox->OnMouseMove = [this](TControl*, TShiftState S, float X, float Y) { BoxMouseMove(S, X, Y); };
  FBox->OnMouseUp = [this](TControl*, TMouseButton B, TShiftState, float, float) {
    if (B == mbLeft) BoxMouseUp();
  };
  FBox->OnMouseWheel = [this](TControl*, TShiftState S, int32_t D, bool& H) { BoxMouseWheel(S, D, H); };
  FBox->SetCursor(crIBeam);
  FTimer = new TTimer(this);
  // Starts idle: EnableTimer switches it on after a change, and TimerTick switches it off when
  // nothing is left to render.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(10);
  FTimer->OnTimer = [this](TTimer*) { TimerTick(); };
  ApplyTheme(ZpPalette());
}

TzpPageView::~TzpPageView() {
  BeginDestroy();
  // An editor losing the focus while it is freed reports nothing: the base class frees it after
  // this view has stopped being one, so its handlers must not call back into the view.
  FTextClosing = true;
  if (FTextEdit) {
    FTextEdit->OnExit = nullptr;
    FTextEdit->OnChange = nullptr;
    FTextEdit->OnKeyDown = nullptr;
    FTextEdit->OnPainted = nullptr;
  }
  if (FEditor) FEditor->OnExit = nullptr;
  if (FTimer) FTimer->SetEnabled(false);
  FCache.Clear();
}

void TzpPageView::ApplyTheme(const TzpPalette& P) {
  FPalette = P;
  // Replaces a colour given through SetBackground, so a caller that wants its own must set it
  // again after a theme change.
  FBackground = ZpBlend(P.Navigation, P.Text, 0.08f);
  Invalidate();
}

void TzpPageView::SetBackground(TAlphaColor AColor) {
  FBackground = AColor;
  Invalidate();
}

void TzpPageView::SetDocument(TzpDocument* ADoc) {
  // The same document with new content does not get past this test; such a change is announced
  // through DocumentChanged.
  if (ADoc == FDoc) return;
  FDoc = ADoc;
  DocumentChanged();
}

// Drops what was derived from the old content: images, layout, annotations and open editors. The
// editors close without a commit, because their positions belong to the content that was replaced.
void TzpPageView::DocumentChanged() {
  FCache.Clear();
  // Gets the next UpdateLayout past its early return even if a new document yields the same key as
  // the old one.
  FLayoutVersion = -1;
  FAnnotCache.clear();
  CommitFieldEdit(false);
  EndTextEdit(false);
  // The selection stays on an annotation the change kept (a move or resize of its own).
  if (FSelAnnotNum >= 0) {
    bool kept = false;
    // The page count is checked first, since the change may have removed the page the annotation
    // was on.
    if (FDoc && FDoc->Pdf() && FSelAnnotPage < FDoc->Pdf()->PageCount())
      for (const TpdfAnnotation& a : PageAnnotations(FSelAnnotPage))
        if (a.Num == FSelAnnotNum) {
          FSelAnnotRect = a.Rect;
          kept = true;
        }
    if (!kept) {
      FSelAnnotPage = FSelAnnotNum = -1;
      FDragImage = nullptr;
      FDropPending = false;
    }
  }
  // A selection is dropped once its page no longer exists, so that later reads do not ask for that
  // page.
  if (FSel.PageIndex >= 0 && (!FDoc || !FDoc->Pdf() || FSel.PageIndex >= FDoc->Pdf()->PageCount()))
    FSel.PageIndex = -1;
  UpdateLayout();
  Invalidate();
  EnableTimer();
}

// ---- layout

float TzpPageView::ScreenScale() {
  if (FTestScreenScale > 0) return FTestScreenScale;
  // Pages are rendered for the device pixels they cover, the display size included.
  return FmxScreenScale(*this) * AbsoluteScale().X;
}

double TzpPageView::RenderScale() { return ViewScale() * ScreenScale(); }

TPointF TzpPageView::ScrollOffset() const {
  return {static_cast<float>(FHScroll->Value()), static_cast<float>(FVScroll->Value())};
}

bool TzpPageView::HorzBarVisible() const { return FHScroll->Visible(); }
bool TzpPageView::VertBarVisible() const { return FVScroll->Visible(); }

// Rebuilds FPages, the content size and the fitted zoom, then sets the scroll bars. With an
// unchanged key it returns before touching anything, which makes it cheap enough to call from
// painting and hit testing.
void TzpPageView::UpdateLayout() {
  if (!FDoc || !FDoc->Pdf()) {
    FPages.clear();
    FContentWidth = FContentHeight = 0;
    FLayoutKey.clear();
    UpdateScrollBars();
    return;
  }
  TzpLayoutParams p;
  TpdfDocument* pdf = FDoc->Pdf();
  p.PageCount = pdf->PageCount();
  p.BoxWidth = FBox->Width();
  p.BoxHeight = FBox->Height();
  p.Mode = FZoomMode;
  p.Zoom = FZoom;
  p.Rotation = FRotation;
  p.TwoPage = FTwoPage;
  p.Cover = FCover;
  p.CurrentPage = FCurrentPage;
  const std::string key = ZpLayoutKey(FDoc->Version(), p);
  if (key == FLayoutKey && FLayoutVersion == FDoc->Version()) return;
  TpdfRenderer* renderer = FDoc->Renderer();
  // The layout code asks for page sizes and matrices through these two callbacks and needs no
  // document itself.
  TzpLayout l = ZpLayoutPages(
      p,
      [&](int32_t i, double& w, double& h) {
        TpdfPage* page = pdf->GetPage(i);
        w = page->ViewWidth();
        h = page->ViewHeight();
      },
      [&](int32_t i, double scale, TpdfMatrix& m, TpdfRect& crop) {
        TpdfPage* page = pdf->GetPage(i);
        TpdfRenderOptions o = TpdfRenderOptions::Default();
        o.Scale = scale;
        o.Rotation = FRotation;
        // The matrix comes from the renderer with the view's rotation, so that page points map to
        // where the rendered image shows them.
        m = renderer->PageMatrix(page, o);
        crop = page->CropBox();
      });
  FPages = std::move(l.Pages);
  FContentWidth = l.ContentWidth;
  FContentHeight = l.ContentHeight;
  FZoom = l.Zoom;
  // The key is taken after fitting, so that the fitted zoom does not force the next layout.
  p.Zoom = FZoom;
  FLayoutKey = ZpLayoutKey(FDoc->Version(), p);
  FLayoutVersion = FDoc->Version();
  UpdateScrollBars();
  // A bar that came or went changed the paint box: lay out once more for its new size.
  if ((FBox->Width() != p.BoxWidth || FBox->Height() != p.BoxHeight) && !FRelayout) {
    // Limits this to one extra pass. A bar that is needed at one size but not at the other would
    // otherwise make the passes call each other without end.
    FRelayout = true;
    UpdateLayout();
    FRelayout = false;
    return;
  }
  if (OnZoomChange) OnZoomChange(this);
}

void TzpPageView::UpdateScrollBars() {
  // Setting range and size can make the bars report a change. ScrollChanged ignores those reports
  // while this is set, as it would otherwise act on half-set bars and come back here through the
  // layout.
  FUpdating = true;
  try {
    // The bars take their room from the paint box: a hidden bar leaves it all to the pages.
    FVScroll->SetVisible(FContentHeight > FBox->Height() + 1);
    FHScroll->SetVisible(FContentWidth > FBox->Width() + 1);
    // Read after the bars are shown or hidden, because that changes the size of the box.
    const float bw = FBox->Width(), bh = FBox->Height();
    FVScroll->SetMax(std::max(FContentHeight, bh));
    FVScroll->SetViewportSize(bh);
    FHScroll->SetMax(std::max(FContentWidth, bw));
    FHScroll->SetViewportSize(bw);
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// Moves both bars with their reports held back, then reacts once, so nothing is placed or drawn
// for a position with just one of the values new.
void TzpPageView::SetScrollValues(double AHorz, double AVert) {
  FUpdating = true;
  FHScroll->SetValue(AHorz);
  FVScroll->SetValue(AVert);
  FUpdating = false;
  ScrollChanged();
}

void TzpPageView::ScrollBy(float DX, float DY) {
  FHScroll->SetValue(FHScroll->Value() + DX);
  FVScroll->SetValue(FVScroll->Value() + DY);
}

void TzpPageView::ScrollChanged() {
  if (FUpdating) return;
  // The two editors differ on scrolling: a form field's editor is committed, while the text editor
  // moves along with its page.
  CommitFieldEdit(true);
  PlaceTextEditor();
  UpdateCurrentPage();
  Invalidate();
  EnableTimer();
}

void TzpPageView::UpdateCurrentPage() {
  if (FPages.empty()) return;
  // The current page is the last one that starts no lower than a third of the way down. Scrolled
  // to 1000 in a box of 900 the mark is 1300, so of pages starting at 10, 900 and 1790 the second
  // is current. The loop's early end relies on tops that do not decrease.
  const float y = static_cast<float>(FVScroll->Value()) + FBox->Height() / 3;
  int32_t cur = 0;
  for (size_t i = 0; i < FPages.size(); ++i) {
    if (FPages[i].Rect.Top > y) break;
    cur = static_cast<int32_t>(i);
  }
  if (cur != FCurrentPage) {
    FCurrentPage = cur;
    if (OnPageChange) OnPageChange(this);
  }
}

// Scrolls to a page, or to the height ATop on it in page coordinates; NaN stands for the top of
// the page. An index outside the layout does nothing.
void TzpPageView::GoToPage(int32_t AIndex, double ATop) {
  UpdateLayout();
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FPages.size())) return;
  const TzpPageInfo& info = FPages[static_cast<size_t>(AIndex)];
  double target = info.Rect.Top - kZpGap;
  if (!std::isnan(ATop)) target = ZpPdfToContent(info, {0, ATop}).Y - 8;
  FVScroll->SetValue(target);
  // Set after scrolling, because the scroll itself may have chosen another page: a short last page
  // may be unable to rise to the mark UpdateCurrentPage uses.
  FCurrentPage = AIndex;
  if (OnPageChange) OnPageChange(this);
  // Repeated here for the case where the bar already had the target value and so had no change to
  // report.
  PlaceTextEditor();
  Invalidate();
  EnableTimer();
}

void TzpPageView::GoToDestination(const TpdfDestination& ADest) {
  if (ADest.PageIndex >= 0) GoToPage(ADest.PageIndex, ADest.Top);
}

// Gives the page point in the middle of the view and its page through APage, which is negative if
// there is none. SetZoom uses it as the point to hold still.
TpdfPoint TzpPageView::VisibleCenter(int32_t& APage) {
  UpdateLayout();
  const TPointF s = ScrollOffset();
  const TPointF c{FBox->Width() / 2 + s.X, FBox->Height() / 2 + s.Y};
  APage = ZpPageAt(FPages, c, true);
  if (APage < 0) return {0, 0};
  return ZpContentToPdf(FPages[static_cast<size_t>(APage)], c);
}

TRectF TzpPageView::PageRect(int32_t AIndex) {
  UpdateLayout();
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FPages.size())) return {};
  return FPages[static_cast<size_t>(AIndex)].Rect;
}

TPointF TzpPageView::PdfToView(int32_t APage, const TpdfPoint& P) {
  UpdateLayout();
  if (APage < 0 || APage >= static_cast<int32_t>(FPages.size())) return {};
  const TPointF c = ZpPdfToContent(FPages[static_cast<size_t>(APage)], P);
  const TPointF s = ScrollOffset();
  return {c.X - s.X, c.Y - s.Y};
}

void TzpPageView::SetZoom(double AValue) {
  const double z = std::clamp(AValue, kZpMinZoom, kZpMaxZoom);
  // An equal value is ignored only in custom mode. Leaving a fitted mode at the same zoom is a
  // real change, as the zoom then stops following the view's size.
  if (FZoomMode == zmCustom && std::fabs(z - FZoom) <= 0.0001) return;
  HoldRender();
  int32_t page = -1;
  // Taken before the zoom changes. After the new layout the same page point is scrolled back to
  // the middle of the box.
  const TpdfPoint pt = VisibleCenter(page);
  FZoomMode = zmCustom;
  FZoom = z;
  UpdateLayout();
  if (page >= 0) {
    const TPointF c = ZpPdfToContent(FPages[static_cast<size_t>(page)], pt);
    SetScrollValues(c.X - FBox->Width() / 2, c.Y - FBox->Height() / 2);
  }
  PlaceTextEditor();
  Invalidate();
  EnableTimer();
}

void TzpPageView::ZoomIn() { SetZoom(FZoom * 1.25); }
void TzpPageView::ZoomOut() { SetZoom(FZoom / 1.25); }

void TzpPageView::SetZoomMode(TzpZoomMode AValue) {
  // Remembered up front, since scroll changes during the new layout can move FCurrentPage.
  const int32_t page = FCurrentPage;
  FZoomMode = AValue;
  FLayoutKey.clear();
  UpdateLayout();
  GoToPage(page, std::nan(""));
}

void TzpPageView::SetRotation(int32_t AValue) {
  // Brings the angle into 0 to 359, as the remainder of a negative number is negative: -90 becomes
  // 270, and 450 becomes 90.
  const int32_t r = ((AValue % 360) + 360) % 360;
  if (r == FRotation) return;
  const int32_t page = FCurrentPage;
  FRotation = r;
  // NeedsRender passes version, scale and visible part but no rotation, so images of the old
  // orientation could pass as current if they stayed.
  FCache.Clear();
  FLayoutKey.clear();
  UpdateLayout();
  GoToPage(page, std::nan(""));
}

void TzpPageView::SetTwoPage(bool ATwoPage, bool ACover) {
  FTwoPage = ATwoPage;
  FCover = ACover;
  FLayoutKey.clear();
  UpdateLayout();
  PlaceTextEditor();
  Invalidate();
}

void TzpPageView::Resized() {
  TControl::Resized();
  // Sizing can happen during construction, before the paint box exists.
  if (!FBox) return;
  const bool changed = std::fabs(Width() - FLastSize.X) > 0.5f || std::fabs(Height() - FLastSize.Y) > 0.5f;
  FLastSize = {Width(), Height()};
  // A fitted zoom scales every page with the view: the place the reader had is kept in page terms
  // (a view fitted to the page stays on its page), not in pixels, which would now point elsewhere.
  int32_t page = -1;
  double within = 0;
  if (changed && FZoomMode != zmCustom && !FPages.empty() && FCurrentPage >= 0 &&
      FCurrentPage < static_cast<int32_t>(FPages.size())) {
    const TRectF& r = FPages[static_cast<size_t>(FCurrentPage)].Rect;
    page = FCurrentPage;
    // The reader's place as a fraction of the page, read before the layout changes. With a gap of
    // 10, a page at 1000 that is 800 high and a scroll of 1390 give 0.5. If the page then lies at
    // 1500 and is 1200 high, the scroll becomes 2090.
    within = r.Height() > 0 ? (FVScroll->Value() + kZpGap - r.Top) / r.Height() : 0;
  }
  UpdateLayout();
  if (page >= 0 && page < static_cast<int32_t>(FPages.size())) {
    if (FZoomMode == zmFitPage) {
      GoToPage(page);
    } else {
      const TRectF& r = FPages[static_cast<size_t>(page)].Rect;
      FVScroll->SetValue(r.Top - kZpGap + within * r.Height());
      UpdateCurrentPage();
    }
  }
  // The hold lets a resize drag stretch the old images; a view that shows no image yet (its first
  // sizing as the window opens) would only stay blank, so it renders at once.
  if (changed && !FPages.empty()) {
    for (int32_t k : VisiblePages())
      if (FCache.Find(k)) {
        HoldRender();
        break;
      }
  }
  PlaceTextEditor();
  Invalidate();
  EnableTimer();
}

// Keys used here are cleared at the end so that nobody else acts on them. Escape is used and still
// passed on, and Home or End without Ctrl is left as it came.
void TzpPageView::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  const bool ctrl = (AShift & ssCtrl) != 0;
  switch (AKey) {
    case vk::Escape:
      FInk.clear();
      ClearAnnotSelection();
      ClearSelection();
      // The window sees Escape too (it leaves reading mode and full screen with it).
      TControl::KeyDown(AKey, AKeyChar, AShift);
      return;
    case vk::PageUp:
      // A tenth of the view stays visible as overlap: a box of 800 moves by 720.
      ScrollBy(0, -0.9f * FBox->Height());
      break;
    case vk::PageDown:
      ScrollBy(0, 0.9f * FBox->Height());
      break;
    case vk::Home:
    case vk::End:
      if (!ctrl) return;
      UpdateLayout();
      // With no pages End yields -1, which GoToPage rejects, as it does 0 for Home.
      GoToPage(AKey == vk::Home ? 0 : static_cast<int32_t>(FPages.size()) - 1, std::nan(""));
      break;
    case vk::Left:
      ScrollBy(-kLineStep, 0);
      break;
    case vk::Right:
      ScrollBy(kLineStep, 0);
      break;
    case vk::Up:
      ScrollBy(0, -kLineStep);
      break;
    case vk::Down:
      ScrollBy(0, kLineStep);
      break;
    default:
      TControl::KeyDown(AKey, AKeyChar, AShift);
      return;
  }
  AKey = 0;
  AKeyChar = 0;
}

void TzpPageView::BoxMouseWheel(TShiftState AShift, int32_t ADelta, bool& AHandled) {
  AHandled = true;
  CommitFieldEdit(true);
  if (AShift & ssCtrl) {
    if (ADelta >= 1) ZoomIn();
    else ZoomOut();
    return;
  }
  if (FWheelTurnsPages) {
    constexpr int32_t kNotch = 120;
    // A change of direction starts over, so that one notch back is one page back.
    if ((FWheelRest > 0) != (ADelta > 0)) FWheelRest = 0;
    // Small movements add up until they fill a notch, and the remainder is kept. Steps of 50 and
    // 80 make 130: one page back, with 10 left over. A positive delta turns back.
    FWheelRest += ADelta;
    const int32_t count = FDoc && FDoc->Pdf() ? FDoc->Pdf()->PageCount() : 0;
    while (FWheelRest >= kNotch || FWheelRest <= -kNotch) {
      const int32_t step = FWheelRest > 0 ? -1 : 1;
      FWheelRest += step * kNotch;
      if (count > 0) GoToPage(std::clamp(FCurrentPage + step, 0, count - 1));
    }
    return;
  }
  // One notch of 120 scrolls by 60, upwards for a positive delta.
  const float d = -static_cast<float>(ADelta) / 2;
  if (AShift & ssShift) ScrollBy(d, 0);
  else ScrollBy(0, d);
}

// ---- rendering

uint64_t TzpPageView::Now() const {
  // FTicks, if set, replaces the clock, which lets a caller control the hold time. The steady
  // clock used otherwise does not jump when the system time is changed.
  if (FTicks) return FTicks();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void TzpPageView::EnableTimer() {
  if (!FTimer->Enabled()) FTimer->SetEnabled(true);
}

void TzpPageView::HoldRender() {
  FHold.Hold(Now());
  // The timer has to run during the hold, since it is TimerTick that notices the hold is over.
  EnableTimer();
}

std::vector<int32_t> TzpPageView::VisiblePages() const {
  const TPointF s = ScrollOffset();
  return ZpVisiblePages(FPages, {s.X, s.Y, s.X + FBox->Width(), s.Y + FBox->Height()});
}

TRect TzpPageView::VisibleDeviceRect(int32_t APage) {
  const TRectF& r = FPages[static_cast<size_t>(APage)].Rect;
  const TPointF s = ScrollOffset();
  const float l = std::max(r.Left, s.X), t = std::max(r.Top, s.Y);
  const float rr = std::min(r.Right, s.X + FBox->Width()), b = std::min(r.Bottom, s.Y + FBox->Height());
  if (rr <= l || b <= t) return {};
  const float k = ScreenScale();
  return {static_cast<int32_t>(std::floor((l - r.Left) * k)), static_cast<int32_t>(std::floor((t - r.Top) * k)),
          static_cast<int32_t>(std::ceil((rr - r.Left) * k)), static_cast<int32_t>(std::ceil((b - r.Top) * k))};
}

bool TzpPageView::NeedsRender(int32_t APage) {
  return FCache.NeedsRender(APage, FDoc->Version(), RenderScale(), VisibleDeviceRect(APage));
}

// Performs one step of rendering, which need not finish the page, so callers ask NeedsRender
// again. The cache decides between a whole image and a part, and calls the matching callback with
// the scale it wants.
void TzpPageView::RenderPage(int32_t APage) {
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = RenderScale();
  o.Rotation = FRotation;
  o.Annotations = true;
  TpdfRenderer* renderer = FDoc->Renderer();
  TpdfPage* page = FDoc->Pdf()->GetPage(APage);
  int32_t w = 0, h = 0;
  renderer->PageSize(page, o, w, h);
  FCache.RenderStep(
      APage, FDoc->Version(), o.Scale, VisibleDeviceRect(APage), w, h,
      [&](int32_t p, double scale) {
        TpdfRenderOptions wo = o;
        wo.Scale = scale;
        // The preview goes through the same two routes, so switching it on changes how pixels are
        // made but not how the cache divides the work.
        if (FDoc->Preview()) return ZpRenderPreviewPage(FDoc, p, wo);
        return PdfRenderPageImage(renderer, p, wo);
      },
      [&](int32_t p, double scale, const TRect& r) {
        TpdfRenderOptions ro = o;
        ro.Scale = scale;
        if (FDoc->Preview()) return ZpRenderPreviewRect(FDoc, p, ro, r);
        return PdfRenderPageRect(renderer, p, ro, r);
      });
  std::map<int32_t, TRect> rects;
  const std::vector<int32_t> vis = VisiblePages();
  // The visible parts are passed along so that the budget can take into account what is on screen.
  for (int32_t k : vis) rects[k] = VisibleDeviceRect(k);
  FCache.EnforceBudget(vis, rects);
}

// Renders synchronously what the timer would otherwise spread over many ticks. The step limit ends
// the loop for a page that keeps asking for rendering.
void TzpPageView::RenderVisibleNow() {
  UpdateLayout();
  if (!FDoc) return;
  for (int32_t k : VisiblePages()) {
    // A tiled page needs one step for its backdrop and one per visible tile.
    for (int32_t guard = 0; guard < 10000 && NeedsRender(k); ++guard) RenderPage(k);
  }
  Invalidate();
}

int32_t TzpPageView::RenderedCount() {
  if (!FDoc) return 0;
  int32_t n = 0;
  for (int32_t k : VisiblePages())
    if (!NeedsRender(k)) ++n;
  return n;
}

// Does at most one rendering step and then returns, so that input and painting get their turn
// between steps.
void TzpPageView::TimerTick() {
  // The timer stays on here and during the hold below, so the work is taken up again by a later
  // tick.
  if (ZpBusyActive()) return;
  if (!FDoc || FPages.empty()) {
    FTimer->SetEnabled(false);
    return;
  }
  if (FHold.Holding(Now())) return;
  const std::vector<int32_t> vis = VisiblePages();
  std::vector<int32_t> stale;
  for (int32_t k : vis)
    if (NeedsRender(k)) stale.push_back(k);
  // Of the stale pages the one nearest the middle of the view comes first; a negative result means
  // that none is left.
  const int32_t page =
      ZpNearestToCentre(FPages, stale, static_cast<float>(FVScroll->Value()) + FBox->Height() / 2);
  if (page >= 0) {
    RenderPage(page);
    Invalidate();
    return;
  }
  // Everything visible is up to date, so the timer stops and the cache is trimmed with the current
  // view as its guide.
  FTimer->SetEnabled(false);
  std::map<int32_t, TRect> rects;
  for (int32_t k : vis) rects[k] = VisibleDeviceRect(k);
  FCache.Evict(vis, rects);
}

// ---- painting

void TzpPageView::Invalidate() {
  if (FBox) FBox->Repaint();
}

void TzpPageView::BoxDraw(TCanvas& ACanvas) {
  // The state borrows pointers to the view's own members and is used just for this one paint.
  TzpPaintState s;
  s.Background = FBackground;
  s.Accent = FPalette.Akzent;
  s.Width = FBox->Width();
  s.Height = FBox->Height();
  if (FDoc) {
    UpdateLayout();
    s.Scroll = ScrollOffset();
    s.ScreenScale = ScreenScale();
    s.RenderScale = RenderScale();
    s.Pages = &FPages;
    s.Visible = VisiblePages();
    s.Cache = &FCache;
    s.Hits = &FHits;
    s.HitIndex = FHitIndex;
    s.SelPage = FSel.PageIndex;
    if (FSel.PageIndex >= 0) s.SelRects = SelectionLines();
  }
  // The order matters: tools go over the pages, and the text editor's white ground covers both.
  ZpPaintPageView(ACanvas, s);
  if (FDoc) PaintTools(ACanvas);
  PaintTextEditBacking(ACanvas);
}

// ---- text selection and search

TpdfPageText* TzpPageView::PageTextOf(int32_t APage) {
  // Checked against the layout, so the layout has to be current before a page's text is asked for.
  if (!FDoc || APage < 0 || APage >= static_cast<int32_t>(FPages.size())) return nullptr;
  return FDoc->PageText(APage);
}

std::vector<TpdfRect> TzpPageView::SelectionLines() {
  TpdfPageText* t = FSel.PageIndex >= 0 ? PageTextOf(FSel.PageIndex) : nullptr;
  if (!t) return {};
  return ZpSelectionRects(t->Chars(), FSel.A, FSel.B);
}

std::string TzpPageView::SelectedText() {
  TpdfPageText* t = FSel.PageIndex >= 0 ? PageTextOf(FSel.PageIndex) : nullptr;
  if (!t) return {};
  return ZpSelectedText(t->Chars(), FSel.A, FSel.B);
}

void TzpPageView::SelectAllOnPage() {
  UpdateLayout();
  TpdfPageText* t = PageTextOf(FCurrentPage);
  if (!t || t->Chars().empty()) return;
  // Both ends are inclusive: 500 characters select 0 to 499. A page without characters was refused
  // above, as its end would be -1.
  FSel = {FCurrentPage, 0, static_cast<int32_t>(t->Chars().size()) - 1};
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TzpPageView::ClearSelection() {
  FSel.PageIndex = -1;
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

// Feeds the same handlers as the mouse, with modifiers chosen by the action: 3 and 4 hold Ctrl, 5
// holds Shift, and the rest hold neither.
void TzpPageView::TestPointer(int32_t AAction, float X, float Y) {
  switch (AAction) {
    case 0: BoxMouseDown(ssLeft, X, Y); break;
    case 1: BoxMouseMove(ssLeft, X, Y); break;
    case 2: BoxMouseUp(); break;
    case 3: BoxMouseDown(ssLeft | ssCtrl, X, Y); break;
    case 4: BoxMouseMove(ssLeft | ssCtrl, X, Y); break;
    case 5: BoxMouseMove(ssLeft | ssShift, X, Y); break;
    case 6: BoxMouseUp(); break;
    default: break;
  }
}

// Collects the matches of the whole document in page order, shows one near the current page and
// returns their number. An empty text just clears the old matches.
int32_t TzpPageView::Search(const std::string& AText, bool ACaseSensitive) {
  FHits.clear();
  FHitIndex = -1;
  if (FDoc && !AText.empty()) {
    UpdateLayout();
    const int32_t n = static_cast<int32_t>(FPages.size());
    for (int32_t p = 0; p < n; ++p) {
      TpdfPageText* t = FDoc->PageText(p);
      if (!t) continue;
      for (TpdfTextMatch& m : t->Find(std::string_view(AText), ACaseSensitive))
        FHits.push_back({p, std::move(m.Quads)});
    }
  }
  const int32_t count = static_cast<int32_t>(FHits.size());
  if (count > 0) {
    // Sets a starting point relative to the current page; SearchNext then steps forward from it,
    // so the first match is shown by the same path as later ones.
    FHitIndex = ZpHitBefore(FHits, FCurrentPage);
    SearchNext(false);
  }
  Invalidate();
  return count;
}

void TzpPageView::SearchNext(bool ABack) {
  if (FHits.empty()) return;
  UpdateLayout();
  // The page count lets the step pass over matches whose page is gone, as the hits are not renewed
  // when the document changes.
  const int32_t next = ZpStepHit(FHits, FHitIndex, ABack, static_cast<int32_t>(FPages.size()));
  // Every hit lies on a page deleted since the search: nothing to show.
  if (next < 0) return;
  FHitIndex = next;
  ShowCurrentHit();
  Invalidate();
}

// Needs a valid FHitIndex on a page in the layout, which SearchNext establishes just before the
// call.
void TzpPageView::ShowCurrentHit() {
  const TzpSearchHit& hit = FHits[static_cast<size_t>(FHitIndex)];
  if (hit.Quads.empty()) return;
  const TRectF r = ZpPdfRectToContent(FPages[static_cast<size_t>(hit.PageIndex)], hit.Quads.front().Bounds());
  double v = FVScroll->Value(), h = FHScroll->Value();
  const float bw = FBox->Width(), bh = FBox->Height();
  // Scrolls just when the match is not fully in view, and then puts it a third of the way down: at
  // 2000 in a box of 900 the scroll becomes 1700.
  if (r.Top < v || r.Bottom > v + bh) v = r.Top - bh / 3;
  if (r.Left < h || r.Right > h + bw) h = r.Left - bw / 3;
  FHScroll->SetValue(h);
  FVScroll->SetValue(v);
}

void TzpPageView::ScrollIntoView(const TRectF& R) {
  double v = FVScroll->Value(), h = FHScroll->Value();
  const float bw = FBox->Width(), bh = FBox->Height();
  if (R.Top < v || R.Bottom > v + bh) v = R.Top - bh / 3;
  // Sideways the target goes 8 from the left edge instead of a third in, and not below zero.
  if (R.Left < h || R.Right > h + bw) h = std::max(0.0f, R.Left - 8);
  if (v != FVScroll->Value() || h != FHScroll->Value()) SetScrollValues(h, v);
}

void TzpPageView::ClearSearch() {
  FHits.clear();
  FHitIndex = -1;
  Invalidate();
}

// Replaces the search results by a single hit. Starting at -1, SearchNext steps onto it and
// scrolls there; without quads the view just goes to the page.
void TzpPageView::ShowHit(int32_t APageIndex, const std::vector<TpdfQuad>& AQuads) {
  FHits.clear();
  UpdateLayout();
  // Quads for a page outside the layout are not shown: no page outside it is read.
  if (!AQuads.empty() && APageIndex >= 0 && APageIndex < static_cast<int32_t>(FPages.size())) {
    FHits.push_back({APageIndex, AQuads});
    FHitIndex = -1;
    SearchNext(false);
    return;
  }
  FHitIndex = -1;
  GoToPage(APageIndex, std::nan(""));
  Invalidate();
}

namespace {

// The measuring canvas's font as it was at start-up; laying out an inline editor's text may leave
// the shared canvas with the editor's font, which later measurements would then use.
std::unique_ptr<TFont>& MeasureFontCopy() {
  static std::unique_ptr<TFont> copy;
  return copy;
}

bool SameFont(const TFont& A, const TFont& B) {
  return A.Family == B.Family && A.Size == B.Size && A.Style == B.Style;
}

}  // namespace

void ZpRememberMeasureFont() {
  std::unique_ptr<TFont>& copy = MeasureFontCopy();
  // The first copy is kept. By a later call the canvas may already carry an editor's font, so the
  // first call must come before an editor is laid out, as in BeginTextEdit.
  if (copy) return;
  if (TCanvas* c = FmxMeasureCanvas()) copy = std::make_unique<TFont>(c->Font);
}

void ZpResetMeasureFont() {
  const std::unique_ptr<TFont>& copy = MeasureFontCopy();
  TCanvas* c = FmxMeasureCanvas();
  // Does nothing before a font was remembered, and assigns only on a difference, so it can be
  // called after each paint of the editor.
  if (copy && c && !SameFont(c->Font, *copy)) c->Font = *copy;
}

bool ZpMeasureFontIsDefault() {
  const std::unique_ptr<TFont>& copy = MeasureFontCopy();
  TCanvas* c = FmxMeasureCanvas();
  // Without a remembered font or a canvas there is nothing to compare, and that counts as default.
  return !copy || !c || SameFont(c->Font, *copy);
}
