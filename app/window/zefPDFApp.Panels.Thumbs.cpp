// The thumbnail panel.
#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.PanelsSupport.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/render/zefPdf.Render.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.ScrollBar.h"

namespace {
// The page number is painted from 4 to 19 below its page, so kGap leaves room for it and kCull,
// being larger than 19, keeps a number painted after its page has scrolled off the top.
constexpr float kTop = 10, kGap = 26, kMark = 4, kCull = 30;

// Works on a copy: FRects stays in content coordinates, and callers pass -ScrollPos() as dy to get
// box coordinates.
TRectF Shifted(TRectF r, float dy, float grow = 0) {
  return {r.Left - grow, r.Top + dy - grow, r.Right + grow, r.Bottom + dy + grow};
}
}  // namespace

TzpThumbPanel::TzpThumbPanel(TComponent* AOwner, TzpHost* AHost) : TzpPanel(AOwner, AHost) {
  AddCommandButton("arrow_rotate_counterclockwise", ZpTr("Seiten nach links drehen"), "page.rotateleft");
  AddCommandButton("arrow_rotate_clockwise", ZpTr("Seiten nach rechts drehen"), "page.rotateright");
  AddCommandButton("arrow_up", ZpTr("Seite nach vorn"), "page.moveup");
  AddCommandButton("arrow_down", ZpTr("Seite nach hinten"), "page.movedown");
  AddCommandButton("document_add", ZpTr("Leere Seite einfügen"), "page.insertblank");
  AddCommandButton("dismiss", ZpTr("Seiten löschen"), "page.delete");

  FScroll = new TScrollBar(this);
  FScroll->SetParent(this);
  FScroll->SetOrientation(TOrientation::Vertical);
  FScroll->SetAlign(TAlignLayout::Right);
  FScroll->SetWidth(10);
  FScroll->SetVisible(false);
  // A scroll can bring pages without an image into sight, so it restarts the timer; Tick switches
  // it off again. The handler uses FBox and FTimer, which are created further down, so the bar's
  // value must not change before then.
  FScroll->OnChange = [this](TScrollBar*) {
    Redraw();
    FTimer->SetEnabled(true);
  };

  FBox = new TPaintBox(this);
  FBox->SetParent(this);
  FBox->SetAlign(TAlignLayout::Client);
  FBox->OnPaint = [this](TControl*, TCanvas& ACanvas, const TRectF&) { PaintBox(ACanvas); };
  FBox->OnMouseDown = [this](TControl*, TMouseButton AButton, TShiftState AShift, float X, float Y) {
    if (AButton == mbLeft) ClickAt(X, Y, AShift);
  };
  FBox->OnMouseWheel = [this](TControl*, TShiftState, int32_t ADelta, bool& AHandled) {
    AHandled = true;
    Wheel(ADelta);
  };
  FBox->OnResize = [this](TControl*) {
    LayoutPages();
    Redraw();
  };

  FTimer = new TClockTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(20);
  FTimer->OnTimer = [this](TClockTimer*) { Tick(); };
  ApplyTheme(FPalette);
}

TzpThumbPanel::~TzpThumbPanel() {
  // From here on LayoutPages returns at once, so a resize during teardown no longer rebuilds the
  // layout.
  BeginDestroy();
  FTimer->SetEnabled(false);
}

void TzpThumbPanel::ApplyTheme(const TzpPalette& P) {
  TzpPanel::ApplyTheme(P);
  if (FScroll) zef::app::StyleScrollBar(*FScroll, P);
  if (FBox) Redraw();
}

// A hidden bar means that the pages fit, so a value left over in it must not shift them.
float TzpThumbPanel::ScrollPos() const { return FScroll->Visible() ? static_cast<float>(FScroll->Value()) : 0; }

// With 1000 of content in a box of 400 the largest position is 600. The lower bound of 0 also
// keeps the range valid for std::clamp.
void TzpThumbPanel::SetScrollPos(float AValue) {
  const float limit = std::max(0.0f, static_cast<float>(FScroll->Max() - FScroll->ViewportSize()));
  FScroll->SetValue(std::clamp(AValue, 0.0f, limit));
}

void TzpThumbPanel::Redraw() { FBox->Repaint(); }

// An entry holding a null image marks a page that failed, unlike a page without an entry, which
// Tick has yet to render.
int32_t TzpThumbPanel::CacheState(int32_t APage) const {
  auto it = FImages.find(APage);
  if (it == FImages.end()) return 0;
  return it->second ? 1 : -1;
}

// Rebuilds FRects in content coordinates, one rectangle per page, so the index in the vector is
// the page index. Painting, clicking and rendering all rely on that.
void TzpThumbPanel::LayoutPages() {
  if (Destroying()) return;
  FRects.clear();
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc || !doc->Pdf()) {
    FScroll->SetVisible(false);
    return;
  }
  const float boxWidth = FBox->Width();
  // Leaves 16 free on each side within the limits: a box of 150 gives 118, one of 300 gives 160
  // and one of 50 gives 40.
  const float w = std::max(40.0f, std::min(160.0f, boxWidth - 32));
  TpdfDocument* pdf = doc->Pdf();
  const int32_t count = pdf->PageCount();
  FRects.reserve(static_cast<size_t>(std::max(count, 0)));
  float y = kTop;
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = pdf->Pages(i);
    const double pw = page ? page->ViewWidth() : 0, ph = page ? page->ViewHeight() : 0;
    // A missing page or one without width still gets a portrait frame, so later pages keep their
    // index.
    float h = pw > 0 ? static_cast<float>(w * ph / pw) : 1.41f * w;
    float width = w;
    // Very tall pages are narrowed instead of stretching the column: 100 x 400 at w = 160 would be
    // 640 high, so it becomes 256 high and 64 wide.
    if (h > 1.6f * w) {
      h = 1.6f * w;
      width = static_cast<float>(h * pw / std::max(1.0, ph));
    }
    const float left = (boxWidth - width) / 2;
    FRects.push_back({left, y, left + width, y + h});
    y += h + kGap;
  }
  // Max never falls below the box height, which makes the scroll limit 0 for a short document.
  FScroll->SetMax(std::max(y, FBox->Height()));
  FScroll->SetViewportSize(FBox->Height());
  FScroll->SetVisible(y > FBox->Height());
  // Writes the old value back through the clamp, so a shorter layout pulls the position in. Max
  // and the viewport size must be set before this.
  SetScrollPos(static_cast<float>(FScroll->Value()));
}

void TzpThumbPanel::RefreshContent() {
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  // Has to be taken before FImagesDoc is overwritten below. A forced refresh of the same document
  // and version keeps its images.
  const bool otherDocument = doc != FImagesDoc;
  if (!doc || otherDocument || doc->Version() != FImagesVersion) {
    FImages.clear();
    FImagesDoc = doc;
    FImagesVersion = doc ? doc->Version() : -1;
  }
  // The selection holds bare page indexes, which may mean other pages after a change.
  FSelected.clear();
  LayoutPages();
  // Another tab's document starts at its own current page, not at the last one's scroll position.
  if (otherDocument && doc) {
    // Relies on the rectangles LayoutPages has just built. CurrentPageChanged then scrolls only if
    // the page is not fully in sight from the top.
    SetScrollPos(0);
    if (TzpPageView* view = FHost->ActiveView()) CurrentPageChanged(view->CurrentPage());
  }
  Redraw();
  FTimer->SetEnabled(doc != nullptr);
}

void TzpThumbPanel::Resized() {
  TzpPanel::Resized();
  LayoutPages();
  // The box's own resize may have shown or hidden the scroll bar while the panel was placing its
  // children, which leaves the bar unplaced: place them again now.
  Realign();
  Redraw();
}

std::vector<int32_t> TzpThumbPanel::SelectedPages() const {
  // FSelected is in click order; only the copy is sorted.
  std::vector<int32_t> pages = FSelected;
  std::sort(pages.begin(), pages.end());
  if (pages.empty())
    if (TzpPageView* view = FHost ? FHost->ActiveView() : nullptr) pages.push_back(view->CurrentPage());
  return pages;
}

void TzpThumbPanel::SelectPage(int32_t AIndex, bool AAdd) {
  if (!AAdd) {
    FSelected.assign(1, AIndex);
  } else if (auto it = std::find(FSelected.begin(), FSelected.end(), AIndex); it != FSelected.end()) {
    FSelected.erase(it);
  } else {
    FSelected.push_back(AIndex);
  }
  Redraw();
}

void TzpThumbPanel::CurrentPageChanged(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FRects.size())) return;
  const TRectF& r = FRects[static_cast<size_t>(AIndex)];
  const float pos = ScrollPos();
  // A page that is partly cut off counts as out of sight. In a box of 400 at position 0, a page
  // from 300 to 500 moves the position to 290.
  if (r.Top < pos || r.Bottom > pos + FBox->Height()) SetScrollPos(r.Top - 10);
  Redraw();
}

void TzpThumbPanel::ClickAt(float X, float Y, TShiftState AShift) {
  const float pos = ScrollPos();
  for (size_t i = 0; i < FRects.size(); ++i) {
    // The hit area includes the selection frame. Pages lie 26 apart and each grows by 4, so areas
    // never overlap and the first hit is the only one.
    const TRectF r = Shifted(FRects[i], -pos, kMark);
    if (X < r.Left || X > r.Right || Y < r.Top || Y > r.Bottom) continue;
    const int32_t page = static_cast<int32_t>(i);
    // Ctrl only: the Meta key is no modifier here.
    SelectPage(page, (AShift & ssCtrl) != 0);
    if (TzpPageView* view = FHost ? FHost->ActiveView() : nullptr) view->GoToPage(page);
    return;
  }
}

void TzpThumbPanel::Wheel(int32_t ADelta) {
  if (!FScroll->Visible()) return;
  // A positive delta scrolls up: 120 moves the position back by 60.
  SetScrollPos(ScrollPos() - static_cast<float>(ADelta) / 2);
}

// Draws from the cache and renders nothing itself; a page without an entry only wakes the timer.
void TzpThumbPanel::PaintBox(TCanvas& ACanvas) {
  const float opacity = FBox->AbsoluteOpacity();
  ACanvas.Fill = {bkSolid, FPalette.Sekundaer};
  ACanvas.FillRect(FBox->LocalRect(), 0, 0, opacity);
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc) return;
  TzpPageView* view = FHost->ActiveView();
  const int32_t current = view ? view->CurrentPage() : -1;
  const float pos = ScrollPos(), bottom = FBox->Height();
  ACanvas.Font = TFont{};
  ACanvas.Font.Size = 11;
  for (size_t i = 0; i < FRects.size(); ++i) {
    const TRectF r = Shifted(FRects[i], -pos);
    if (r.Bottom < -kCull || r.Top > bottom + kCull) continue;
    const int32_t page = static_cast<int32_t>(i);
    const bool selected = std::find(FSelected.begin(), FSelected.end(), page) != FSelected.end();
    if (selected || page == current) {
      // The mark is 4 larger than the page on each side, and the white page painted over it leaves
      // just a frame. The current page, when not selected, gets the accent colour at alpha 0x70,
      // about 44 percent.
      const TRectF mark = Shifted(r, 0, kMark);
      ACanvas.Fill = {bkSolid, selected ? FPalette.Akzent : (FPalette.Akzent & 0x00FFFFFF) | 0x70000000};
      ACanvas.FillRect(mark, 0, 0, opacity);
    }
    ACanvas.Fill = {bkSolid, TAlphaColors::White};
    ACanvas.FillRect(r, 0, 0, opacity);
    auto it = FImages.find(page);
    if (it != FImages.end() && it->second) {
      const ISkImage& img = it->second;
      TSkPaint paint;
      paint.SetAlphaF(opacity);
      ACanvas.Sk()->DrawImageRect(img, {0, 0, static_cast<float>(img->Width()), static_cast<float>(img->Height())},
                                  r, TSkSamplingOptions{TSkFilterMode::Linear, TSkMipmapMode::None}, &paint);
    } else if (it == FImages.end() && !FTimer->Enabled()) {
      // Limited to pages without an entry: a failed page has a null one, so repainting it does not
      // start the timer again.
      FTimer->SetEnabled(true);
    }
    ACanvas.Stroke = {bkSolid, FPalette.Rahmen, 1};
    ACanvas.DrawRect(r, 0, 0, opacity);
    ACanvas.Fill = {bkSolid, FPalette.Text};
    // The number's baseline sits 15 below the page; the line box centres on it.
    ACanvas.FillText({r.Left - 40, r.Bottom + 4, r.Right + 40, r.Bottom + 19}, std::to_string(page + 1), taCenter,
                     taCenter, opacity);
  }
}

ISkImage TzpThumbPanel::RenderPage(TzpDocument& ADoc, int32_t APage, double AScale) {
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = AScale;
  return PdfRenderPageImage(ADoc.Renderer(), APage, options);
}

// Renders at most one missing page and returns with the timer still running, so the next page
// waits for the next tick.
void TzpThumbPanel::Tick() {
  // The timer stays on, so rendering resumes by itself once the busy state ends.
  if (ZpBusyActive()) return;
  TzpDocument* doc = FHost ? FHost->ActiveDocument() : nullptr;
  if (!doc || !Visible()) {
    FTimer->SetEnabled(false);
    return;
  }
  // The document may have changed without a refresh of this panel. Images and rectangles must
  // match it before page indexes are used below.
  if (doc != FImagesDoc || doc->Version() != FImagesVersion) {
    FImages.clear();
    FImagesDoc = doc;
    FImagesVersion = doc->Version();
    LayoutPages();
  }
  const float pos = ScrollPos(), height = FBox->Height();
  for (size_t i = 0; i < FRects.size(); ++i) {
    const TRectF& r = FRects[i];
    if (r.Bottom - pos < 0 || r.Top - pos > height) continue;
    const int32_t page = static_cast<int32_t>(i);
    if (FImages.count(page)) continue;
    ISkImage image;
    try {
      TpdfPage* p = doc->Pdf()->Pages(page);
      // Turns the frame width into device pixels per page unit: 160 wide at a screen scale of 1.5
      // on a page 595 wide gives 240 / 595, about 0.4.
      image = p ? RenderPage(*doc, page, r.Width() * FmxScreenScale(*FBox) / std::max(1.0, p->ViewWidth()))
                : nullptr;
    } catch (const std::exception&) {
      // A page that cannot be drawn keeps its white frame; it is not retried until a change.
      image = nullptr;
    }
    // Stored even when null, since the count() check above is what stops a second attempt.
    FImages[page] = image;
    Redraw();
    return;
  }
  // Reached only when each page in sight has an entry. Scrolling, a refresh or painting a page
  // without one starts the timer again.
  FTimer->SetEnabled(false);
}
