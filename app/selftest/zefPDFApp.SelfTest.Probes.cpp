// What the case bodies use to play the user and to look at the result: the gesture feeder,
// the document and annotation handlers, and small read-only probes of windows, controls and
// pixels.
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Menus.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.StyleFixups.h"
#include "platform/rtl/zefRtl.StrUtils.h"

namespace {

// Plays the user and measures the outcome for the case bodies. Gesture builds a finished tool
// gesture and hands it straight to the page view's handler, while the document and annotation
// handlers count what comes back and keep the last values for checking. The remaining functions
// only read: they walk open forms and control trees, count annotations, or judge colours in
// screenshots and rendered pages. A missing object gives a neutral result such as null, 0, -1 or
// false, so the failure shows up in the case's own check.
constexpr int64_t kSlowGestureMs = 1000;
// Pixels a brightness probe needs in each direction.
constexpr int32_t kProbeMinSide = 8;

// Searches depth first and tests the root itself before its children, so the result is the first
// match in tree order. A null root gives null.
template <typename T>
T* FindFirst(TFmxObject* ARoot) {
  if (!ARoot) return nullptr;
  if (auto* hit = dynamic_cast<T*>(ARoot)) return hit;
  for (int32_t i = 0; i < ARoot->ChildrenCount(); ++i)
    if (T* hit = FindFirst<T>(ARoot->Children(i))) return hit;
  return nullptr;
}

}  // namespace

// Derives every form a tool may want from one rectangle: the box, a line between two opposite
// corners, and a three-point pen stroke. No mouse events are involved, so hit testing and dragging
// are not covered.
void TzpSelfTest::Gesture(TzpTool ATool, int32_t APageIndex, const TpdfRect& ARect) {
  TzpPageView* view = ActivePageView();
  TzpToolGesture g;
  g.Tool = ATool;
  g.PageIndex = APageIndex;
  g.Rect = ARect;
  g.FromPt = TpdfPoint{ARect.Left, ARect.Top};
  g.ToPt = TpdfPoint{ARect.Right, ARect.Bottom};
  g.Strokes = {{TpdfPoint{ARect.Left, ARect.Bottom}, TpdfPoint{(ARect.Left + ARect.Right) / 2, ARect.Top},
                TpdfPoint{ARect.Right, ARect.Bottom}}};
  // The text markup tools work on selected lines, not on the rectangle. The whole page is
  // therefore selected, its lines and text are copied into the gesture, and the selection is
  // cleared again before the handler runs.
  if (ATool == ztHighlight || ATool == ztUnderline || ATool == ztStrikeOut) {
    view->GoToPage(APageIndex);
    view->SelectAllOnPage();
    g.Lines = view->SelectionLines();
    g.SelectedText = view->SelectedText();
    view->ClearSelection();
  }
  // Cleared first, so that an error found afterwards stems from this gesture.
  FForm->ClearLastError();
  const int64_t start = ZpElapsedMs();
  if (view->OnGesture) view->OnGesture(view, g);
  const int64_t took = ZpElapsedMs() - start;
  // Only the handler's own time counts, not the pumping after it. A gesture over 1000 ms leaves a
  // note in the log but doesn't fail the case.
  if (took > kSlowGestureMs) FLog.push_back(Format("  langsam: Geste %d (%d ms)", {static_cast<int32_t>(ATool), took}));
  Pump(30);
}

void TzpSelfTest::DocChanged(TzpDocument*) { ++FChangedCount; }

// Records the shift and, if a case has set FMoveDoc, applies it to that document too. FMoveCount
// is shared with AnnotResized, so it counts moves and resizes together.
void TzpSelfTest::AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY) {
  ++FMoveCount;
  FMoveDX = ADX;
  FMoveDY = ADY;
  if (FMoveDoc) ZpMoveAnnotation(*FMoveDoc, APage, ANum, ADX, ADY);
}

void TzpSelfTest::AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect) {
  ++FMoveCount;
  FResizeRect = ARect;
  if (FMoveDoc) ZpResizeAnnotation(*FMoveDoc, APage, ANum, ARect);
}

// Returns the first match in the order of the open forms, and null if there is none. Hidden forms
// are passed over.
TCommonCustomForm* FindVisibleForm(const std::string& AClassName) {
  for (TCommonCustomForm* f : FmxOpenForms())
    if (f->Visible() && SameText(f->ClassName(), AClassName)) return f;
  return nullptr;
}

bool HelpFormVisible() {
  for (TCommonCustomForm* f : FmxOpenForms())
    if (f->Visible() && std::string(f->ClassName()) == "TzpHelpForm") return true;
  return false;
}

int32_t VisibleFormCount() {
  int32_t n = 0;
  for (TCommonCustomForm* f : FmxOpenForms()) n += f->Visible() ? 1 : 0;
  return n;
}

// The first cast that fits decides, so the order matters for a control that matches several of
// these types. Other objects yield an empty text.
std::string ControlText(TFmxObject* AControl) {
  if (auto* t = dynamic_cast<TText*>(AControl)) return t->Text();
  if (auto* m = dynamic_cast<TMemo*>(AControl)) return m->Text();
  if (auto* e = dynamic_cast<TEdit*>(AControl)) return e->Text();
  if (auto* p = dynamic_cast<TTextControl*>(AControl)) return p->Text();
  if (auto* c = dynamic_cast<TComboEdit*>(AControl)) return c->Text();
  if (auto* i = dynamic_cast<TMenuItem*>(AControl)) return i->Text;
  return {};
}

// Compares whole texts, not parts of them. An empty search text is refused because ControlText
// returns an empty string for objects without text, which would then count as hits.
bool ContainsControlText(TFmxObject* ARoot, const std::string& AText) {
  if (!ARoot || AText.empty()) return false;
  if (ControlText(ARoot) == AText) return true;
  for (int32_t i = 0; i < ARoot->ChildrenCount(); ++i)
    if (ContainsControlText(ARoot->Children(i), AText)) return true;
  return false;
}

TCheckBox* FindCheckBox(TFmxObject* ARoot) { return FindFirst<TCheckBox>(ARoot); }

TListBox* FindListBox(TFmxObject* ARoot) { return FindFirst<TListBox>(ARoot); }

int32_t CountAnnotations(TzpDocument& ADocument) {
  TpdfDocument* pdf = ADocument.Pdf();
  int32_t n = 0;
  for (int32_t p = 0; pdf && p < pdf->PageCount(); ++p)
    for (const TpdfAnnotation& a : PdfReadAnnotations(pdf, p))
      if (a.Kind != akLink && a.Kind != akWidget && a.Kind != akPopup) ++n;
  return n;
}

// Averages red + green + blue of two points near the left edge, giving 0 for black up to 765 for
// white; one white and one black point give 382. -1 means that there was no usable picture.
int32_t ScreenshotBrightness(TControl* AControl) {
  if (!AControl) return -1;
  const TBitmap shot = AControl->MakeScreenshot();
  if (shot.Width() < kProbeMinSide || shot.Height() < kProbeMinSide) return -1;
  auto sum = [](TAlphaColor c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
  return static_cast<int32_t>((sum(shot.Pixel(3, 3)) + sum(shot.Pixel(3, shot.Height() / 2))) / 2);
}

TzpInkCount CountInkPixels(TControl* AControl, const TRectF& ARect) {
  TzpInkCount out;
  if (!AControl) return out;
  const TBitmap shot = AControl->MakeScreenshot();
  // Converts control units to screenshot pixels: a control 200 wide with a 400-pixel shot gives 2,
  // so a left edge of 10 becomes 20. The lower bound of 1.0 avoids dividing by a zero width.
  const double scale = shot.Width() / std::max(1.0, static_cast<double>(AControl->Width()));
  const int32_t left = std::max(0, static_cast<int32_t>(std::lround(ARect.Left * scale)));
  const int32_t top = std::max(0, static_cast<int32_t>(std::lround(ARect.Top * scale)));
  const int32_t right = std::min(shot.Width(), static_cast<int32_t>(std::lround(ARect.Right * scale)));
  const int32_t bottom = std::min(shot.Height(), static_cast<int32_t>(std::lround(ARect.Bottom * scale)));
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      const TAlphaColor c = shot.Pixel(x, y);
      const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Pixels that are largely transparent are ignored, since their colour values say little
      // about what is visible. The two counts below are independent: (0, 171, 0) is both dark and
      // green.
      if (a <= 199) continue;
      if (r + g + b <= 239) ++out.Dark;
      if (g > 170 && r <= 79 && b <= 149) ++out.Green;
    }
  return out;
}

bool PageCentreIsRed(TzpDocument& ADocument) {
  TpdfRenderOptions opts;
  opts.Scale = 1;
  // Annotations are left out so that none can cover the centre of the page.
  opts.Annotations = false;
  const ISkImage image = PdfRenderPageImage(ADocument.Renderer(), 0, opts);
  if (!image) return false;
  const TBytes rgba = PdfSkImagePixels(image);
  // Four bytes per pixel in RGBA order: for a 200 by 200 image the index is (100 × 200 + 100) × 4
  // = 80400. The limits below allow for slight colour deviations from pure red.
  const size_t at = (static_cast<size_t>(image->Height() / 2) * image->Width() + image->Width() / 2) * 4;
  return at + 3 < rgba.size() && rgba[at] >= 201 && rgba[at + 1] <= 59 && rgba[at + 2] <= 59;
}
