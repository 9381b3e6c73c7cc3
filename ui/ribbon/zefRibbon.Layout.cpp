/*
 * Paints the bordered surface of a window and keeps eight resize handles along the edges of the
 * form it sits on. PlaceHandles does the placing and runs after construction, resizing, child
 * changes and the setters that affect the handles. The handles are moved onto the form when there
 * is one, yet stay owned by the host, so the destructor and Notification both look after the
 * FHandles slots. The colours come from a style manager, from the linked ribbon or from the host's
 * own fields.
 */
#include "ui/ribbon/zefRibbon.Layout.h"

#include <algorithm>
#include <cmath>

#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

// The order is shared with the bounds table in PlaceHandles. The corners come last, so bringing
// the handles to the front in this order leaves them above the edges.
constexpr TZefRibbonResizeEdge kEdges[TZefRibbonLayout::HandleCount] = {
    zreLeft, zreTop, zreRight, zreBottom, zreTopLeft, zreTopRight, zreBottomLeft, zreBottomRight};

// The initializer runs when the program's static objects are set up and registers the setter by
// class name. A value that is not a ribbon becomes null and so clears the link.
const bool kPublished = [] {
  ZefRibbonPublishRibbonProperty("TZefRibbonLayout", [](TComponent* AInstance, TComponent* AValue) {
    if (auto* host = dynamic_cast<TZefRibbonLayout*>(AInstance)) host->SetRibbon(dynamic_cast<TZefRibbon*>(AValue));
  });
  return true;
}();

}  // namespace

TZefRibbonLayout::TZefRibbonLayout(TComponent* AOwner) : TControl(AOwner) {
  SetAlign(TAlignLayout::Client);
  SetClipChildren(true);
  for (int32_t i = 0; i < HandleCount; ++i) {
    auto* h = new TZefRibbonResizeHandle(this);
    h->SetVisible(false);
    // Setting the parent can already trigger ChildrenChanged; PlaceHandles then returns because
    // slots are still null, which is why it is called again after the loop.
    h->SetParent(this);
    h->SetResizeEdge(kEdges[i]);
    h->FreeNotification(this);  // the form frees it when it holds it
    FHandles[static_cast<size_t>(i)] = h;
  }
  PlaceHandles();
}

TZefRibbonLayout::~TZefRibbonLayout() {
  BeginDestroy();
  FLink.Clear();
  // Handles moved onto the form are not our children: free them here, not with the form.
  for (TZefRibbonResizeHandle*& h : FHandles) {
    delete h;
    h = nullptr;
  }
}

void TZefRibbonLayout::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  FLink.Removed(AComponent);
  // With one slot empty PlaceHandles returns at once, so the remaining handles keep their last
  // bounds.
  for (TZefRibbonResizeHandle*& h : FHandles)
    if (h == AComponent) h = nullptr;
}

void TZefRibbonLayout::SetStyleManager(TComponent* AStyleManager) {
  if (!FLink.SetStyleManager(AStyleManager)) return;
  if (!AStyleManager) Repaint();
  FLink.Connect();
}

void TZefRibbonLayout::SetRibbon(TZefRibbon* ARibbon) {
  if (!FLink.SetRibbon(ARibbon)) return;
  FLink.Connect();
  Repaint();
}

void TZefRibbonLayout::ApplyStyleManagerValues(TZefRibbonStyler* AStyler) {
  if (!AStyler) return;
  // The fields are written directly so that both colours cost one repaint; they keep these values
  // after the manager is gone.
  FSurfaceColor = AStyler->SurfaceColor();
  FBorderColor = AStyler->BorderColor();
  Repaint();
}

void TZefRibbonLayout::SetBorderColor(TAlphaColor v) {
  if (v == FBorderColor) return;
  FBorderColor = v;
  Repaint();
}

void TZefRibbonLayout::SetSurfaceColor(TAlphaColor v) {
  if (v == FSurfaceColor) return;
  FSurfaceColor = v;
  Repaint();
}

void TZefRibbonLayout::SetEnableFormResize(bool v) {
  if (v == FEnableFormResize) return;
  FEnableFormResize = v;
  PlaceHandles();
}

void TZefRibbonLayout::SetResizeBorderThickness(float v) {
  if (std::fabs(v - FResizeBorderThickness) < 0.01f) return;
  // Values below 3 are raised: 1 becomes 3.
  FResizeBorderThickness = std::max(3.0f, v);
  PlaceHandles();
}

void TZefRibbonLayout::ChildrenChanged() {
  TControl::ChildrenChanged();
  if (Destroying() || FPlacing) return;
  // A child of our own that is not a handle: the handles go on top again.
  const int32_t n = ChildrenCount();
  if (n == 0) return;
  const TFmxObject* last = Children(n - 1);
  // The last child is the topmost. Once the handles sit on the form this test succeeds for
  // whatever child is last.
  if (std::find(FHandles.begin(), FHandles.end(), last) == FHandles.end()) PlaceHandles();
}

void TZefRibbonLayout::PlaceHandles() {
  for (TZefRibbonResizeHandle* h : FHandles)
    if (!h) return;
  if (FPlacing || Destroying()) return;
  // Changing parents and z-order below can raise ChildrenChanged or Resized again; the flag stops
  // that recursion.
  FPlacing = true;
  TCommonCustomForm* form = ZefRibbonHandleForm(this);
  const bool active = FEnableFormResize && ZefRibbonCanResizeWindow(form);
  TFmxObject* target = form ? static_cast<TFmxObject*>(form) : this;
  const float W = form ? static_cast<float>(form->Width()) : Width();
  const float H = form ? static_cast<float>(form->Height()) : Height();
  // Corners are larger than the edges are thick: 6 gives max(9, 10) = 10, and 12 gives 15. In a
  // form of 800 by 600 with thickness 6 the right edge starts at x 794 and the bottom-right corner
  // at (790, 590).
  const float t = FResizeBorderThickness, c = std::max(t + 3, 10.0f);
  const TRectF bounds[HandleCount] = {
      {0, 0, t, H},                                           // left
      {0, 0, W, t},                                           // top
      {std::max(0.0f, W - t), 0, t, H},                       // right
      {0, std::max(0.0f, H - t), W, t},                       // bottom
      {0, 0, c, c},                                           // top-left
      {std::max(0.0f, W - c), 0, c, c},                       // top-right
      {0, std::max(0.0f, H - c), c, c},                       // bottom-left
      {std::max(0.0f, W - c), std::max(0.0f, H - c), c, c}};  // bottom-right
  for (int32_t i = 0; i < HandleCount; ++i) {
    TZefRibbonResizeHandle* h = FHandles[static_cast<size_t>(i)];
    if (h->Parent() != target) h->SetParent(target);
    h->SetAlign(TAlignLayout::None);
    h->SetVisible(active);
    // Rectangles here are (x, y, width, height).
    const TRectF& b = bounds[i];
    h->SetBounds(b.Left, b.Top, b.Right, b.Bottom);
  }
  // Corners above edges, all above the form's other children.
  for (TZefRibbonResizeHandle* h : FHandles) h->BringToFront();
  FPlacing = false;
}

void TZefRibbonLayout::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  TAlphaColor s = FSurfaceColor, b = FBorderColor;
  TZefRibbonChromeColors rc{};
  // A style manager has already written its colours into the fields, so the ribbon's colours are
  // taken just when there is none.
  if (!StyleManager() && ZefRibbonChromeColorsOf(FLink.EffectiveRibbon(), rc)) {
    s = rc.SurfaceColor;
    b = rc.BorderColor;
  }
  const float op = AbsoluteOpacity(), w = Width(), h = Height();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = s;
  ACanvas.FillRect(LocalRect(), 0, 0, op);
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Color = b;
  ACanvas.Stroke.Thickness = 1;
  // The half-pixel inset keeps the 1-wide border inside the control; the lower limit keeps the
  // rectangle from inverting at tiny sizes.
  ACanvas.DrawRectOnEdges({0.5f, 0.5f, std::max(0.5f, w - 0.5f), std::max(0.5f, h - 0.5f)}, 0, 0, AllCorners, op);
}
