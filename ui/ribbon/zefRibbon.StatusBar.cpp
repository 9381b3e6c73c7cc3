/*
 * Implements a window's bottom bar and the link that ties such a client to a styler and a ribbon.
 * The link keeps non-owning pointers and clears them on free notifications; connecting a styler
 * registers the client, and ApplyStyleManagerValues copies the styler's values into the bar's
 * fields. Property setters change fields, then repaint or update the two resize handles. Paint
 * picks its colours, has ComputeLayout place the texts and progress track from the right edge
 * inwards, and draws from back to front. Nothing of the layout is kept between paints, while the
 * handles are real children that must stay last in the child order.
 */
#include "ui/ribbon/zefRibbon.StatusBar.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/rtl/zefRtl.Math.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

bool Same(float a, float b, float AEps) { return std::fabs(a - b) < AEps; }

// Runs during static initialisation, so the setter is published without an explicit call. A value
// that is not a ribbon casts to null and clears the link.
const bool kPublished = [] {
  ZefRibbonPublishRibbonProperty("TZefRibbonStatusBar", [](TComponent* AInstance, TComponent* AValue) {
    if (auto* bar = dynamic_cast<TZefRibbonStatusBar*>(AInstance)) bar->SetRibbon(dynamic_cast<TZefRibbon*>(AValue));
  });
  return true;
}();

}  // namespace

// ---- ribbon lookups -----------------------------------------------------------------------

TZefRibbon* ZefRibbonFirstRibbonOf(TComponent* AOwner) {
  if (!AOwner) return nullptr;
  for (int32_t i = 0; i < AOwner->ComponentCount(); ++i)
    if (auto* r = dynamic_cast<TZefRibbon*>(AOwner->Components(i))) return r;
  return nullptr;
}

bool ZefRibbonChromeColorsOf(TZefRibbon* ARibbon, TZefRibbonChromeColors& AOut) {
  if (!ARibbon) return false;
  AOut = {ARibbon->HeaderColor(),        ARibbon->BorderColor(),       ARibbon->TextColor(),
          ARibbon->MutedTextColor(),     ARibbon->ButtonCheckedColor(), ARibbon->ButtonAccentColor(),
          ARibbon->SurfaceColor()};
  return true;
}

// ---- style link ---------------------------------------------------------------------------

bool TZefRibbonStyleLink::SetStyleManager(TComponent* AValue) {
  // The old styler must be unregistered while FStyleManager still points to it, since Styler()
  // reads that field. This only swaps the pointer and its notification; registering with the new
  // styler is left to Connect.
  if (AValue == FStyleManager) return false;
  if (FStyleManager) {
    if (auto* s = Styler()) s->UnregisterClient(FClient);
    FClient->RemoveFreeNotification(FStyleManager);
  }
  FStyleManager = AValue;
  if (FStyleManager) FStyleManager->FreeNotification(FClient);
  return true;
}

TZefRibbonStyleLink::TZefRibbonStyleLink(TComponent* AClient)
    : FClient(AClient), FRibbonWatch(std::make_unique<TRibbonWatch>(this)) {}

TZefRibbonStyleLink::~TZefRibbonStyleLink() = default;

void TZefRibbonStyleLink::TRibbonWatch::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove) FLink->Removed(AComponent);
}

// The notification goes to the watch object, not the client, so the old ribbon has to be released
// from the same watch before the pointer changes.
bool TZefRibbonStyleLink::SetRibbon(TZefRibbon* AValue) {
  if (AValue == FRibbon) return false;
  if (FRibbon) FRibbonWatch->RemoveFreeNotification(FRibbon);
  FRibbon = AValue;
  if (FRibbon) FRibbon->FreeNotification(FRibbonWatch.get());
  // A styler of the new ribbon becomes the style source unless one is set.
  if (FRibbon && !FStyleManager) AdoptRibbonStyler();
  return true;
}

// Looked up afresh on each call, so a ribbon found through the owner needs no notification of its
// own.
TZefRibbon* TZefRibbonStyleLink::EffectiveRibbon() const {
  return FRibbon ? FRibbon : ZefRibbonFirstRibbonOf(FClient->Owner());
}

// Does not register the client, so the caller must follow with Connect, as the bar's SetRibbon
// does.
void TZefRibbonStyleLink::AdoptRibbonStyler() {
  if (FStyleManager) return;
  TZefRibbon* r = EffectiveRibbon();
  if (auto* s = r ? dynamic_cast<TZefRibbonStyler*>(r->StyleManager()) : nullptr) SetStyleManager(s);
}

void TZefRibbonStyleLink::Connect() {
  if (auto* s = Styler()) s->RegisterClient(FClient);
}

// Only drops the pointers and calls nothing on the component, which is being removed. The tests
// are independent, so a component serving in both roles is forgotten in both.
void TZefRibbonStyleLink::Removed(TComponent* AComponent) {
  if (AComponent == FRibbon) FRibbon = nullptr;
  if (AComponent == FStyleManager) FStyleManager = nullptr;
}

void TZefRibbonStyleLink::Clear() {
  SetStyleManager(nullptr);
  if (FRibbon) FRibbonWatch->RemoveFreeNotification(FRibbon);
  FRibbon = nullptr;
}

// ---- status bar ---------------------------------------------------------------------------

TZefRibbonStatusBar::TZefRibbonStatusBar(TComponent* AOwner) : TControl(AOwner) {
  // The size is set before the handles exist; UpdateHandles returns early until both pointers are
  // filled, and the last call here then places them.
  SetAlign(TAlignLayout::Bottom);
  SetHeight(28);
  FBottomResizeHandle = new TZefRibbonResizeHandle(this);
  FBottomResizeHandle->SetParent(this);
  FBottomResizeHandle->SetResizeEdge(zreBottom);
  FBottomResizeHandle->SetAlign(TAlignLayout::Bottom);
  FSizeGripHandle = new TZefRibbonSizeGripHandle(this);
  FSizeGripHandle->SetParent(this);
  UpdateHandles();
}

TZefRibbonStatusBar::~TZefRibbonStatusBar() {
  // The link is cleared in the destructor body, while the bar is still a complete client that the
  // styler can unregister.
  BeginDestroy();
  FLink.Clear();
}

void TZefRibbonStatusBar::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove) FLink.Removed(AComponent);
}

void TZefRibbonStatusBar::SetStyleManager(TComponent* AStyleManager) {
  if (!FLink.SetStyleManager(AStyleManager)) return;
  // Without a styler, Connect does nothing, so the bar has to repaint itself. With one,
  // ApplyStyleManagerValues does the repainting.
  if (!AStyleManager) Repaint();
  FLink.Connect();
}

void TZefRibbonStatusBar::SetRibbon(TZefRibbon* ARibbon) {
  if (!FLink.SetRibbon(ARibbon)) return;
  FLink.Connect();
  Repaint();
}

void TZefRibbonStatusBar::ApplyStyleManagerValues(TZefRibbonStyler* AStyler) {
  if (!AStyler) return;
  // Giving these three the same value also makes the grip and the progress fill follow later calls
  // to SetAccentColor.
  FAccentColor = FProgressFillColor = FGripColor = AStyler->StatusBarAccentColor();
  FBarColor = AStyler->StatusBarColor();
  FBorderColor = AStyler->StatusBarBorderColor();
  FTextColor = AStyler->TextColor();
  FMutedTextColor = AStyler->MutedTextColor();
  FProgressBackColor = AStyler->ButtonCheckedColor();
  FTopBorderColor = AStyler->StatusBarTopBorderColor();
  FTopBorderThickness = AStyler->StatusBarTopBorderThickness();
  UpdateHandles();
  Repaint();
}

void TZefRibbonStatusBar::SetColorField(TAlphaColor& AField, TAlphaColor v) {
  if (AField == v) return;
  AField = v;
  Repaint();
}

void TZefRibbonStatusBar::SetTextField(std::string& AField, const std::string& v) {
  if (AField == v) return;
  AField = v;
  Repaint();
}

void TZefRibbonStatusBar::SetAccentColor(TAlphaColor v) {
  if (v == FAccentColor) return;
  // Colours that follow the accent move with it; those set apart keep their value.
  for (TAlphaColor* c : {&FGripColor, &FProgressFillColor, &FTopBorderColor})
    if (*c == FAccentColor) *c = v;
  FAccentColor = v;
  FSizeGripHandle->SetGripColor(FGripColor);
  Repaint();
}

void TZefRibbonStatusBar::SetGripColor(TAlphaColor v) {
  if (v == FGripColor) return;
  FGripColor = v;
  FSizeGripHandle->SetGripColor(v);
  Repaint();
}

void TZefRibbonStatusBar::SetLeftTextUsesMutedColor(bool v) {
  if (v == FLeftTextUsesMutedColor) return;
  FLeftTextUsesMutedColor = v;
  Repaint();
}

void TZefRibbonStatusBar::SetProgressVisible(bool v) {
  if (v == FProgressVisible) return;
  FProgressVisible = v;
  Repaint();
}

void TZefRibbonStatusBar::SetEnableFormResize(bool v) {
  if (v == FEnableFormResize) return;
  FEnableFormResize = v;
  UpdateHandles();
}

void TZefRibbonStatusBar::SetShowSizeGrip(bool v) {
  if (v == FShowSizeGrip) return;
  FShowSizeGrip = v;
  UpdateHandles();
}

void TZefRibbonStatusBar::SetProgressHeight(float v) {
  if (Same(v, FProgressHeight, 0.001f)) return;
  FProgressHeight = std::max(4.0f, v);
  Repaint();
}

void TZefRibbonStatusBar::SetProgressMax(float v) {
  if (Same(v, FProgressMax, 0.001f)) return;
  FProgressMax = std::max(1.0f, v);
  // Lowering the maximum pulls the value down with it: value 80 with a new maximum of 50 becomes
  // 50. Raising the maximum again does not bring the old value back.
  if (FProgressValue > FProgressMax) FProgressValue = FProgressMax;
  Repaint();
}

void TZefRibbonStatusBar::SetProgressValue(float v) {
  if (Same(v, FProgressValue, 0.001f)) return;
  // Clamped to the current maximum, so set a larger maximum first: 150 against a maximum of 100 is
  // stored as 100.
  FProgressValue = std::clamp(v, 0.0f, std::max(1.0f, FProgressMax));
  Repaint();
}

void TZefRibbonStatusBar::SetResizeBorderThickness(float v) {
  if (Same(v, FResizeBorderThickness, 0.01f)) return;
  FResizeBorderThickness = std::max(3.0f, v);
  UpdateHandles();
}

void TZefRibbonStatusBar::SetTopBorderThickness(float v) {
  if (Same(v, FTopBorderThickness, 0.01f)) return;
  FTopBorderThickness = std::max(0.0f, v);
  Repaint();
}

void TZefRibbonStatusBar::RefreshWindowState() {
  UpdateHandles();
  Repaint();
}

void TZefRibbonStatusBar::Resized() { UpdateHandles(); }

void TZefRibbonStatusBar::UpdateHandles() {
  // Can be reached from Resized while the constructor is still creating the handles.
  if (!FBottomResizeHandle || !FSizeGripHandle) return;
  const bool active = FEnableFormResize && ZefRibbonCanResizeWindow(ZefRibbonHandleForm(this));
  FBottomResizeHandle->SetHeight(FResizeBorderThickness);
  FBottomResizeHandle->SetVisible(active);
  const float W = Width(), H = Height();
  // The grip is as wide and high as the bar, but at least 24 x 18, and sits in the right corner. A
  // bar of 800 x 28 gets a 28 x 28 grip at x = 772; a bar 20 high gets one 24 wide.
  const float w = std::max(24.0f, H), h = std::max(18.0f, H);
  FSizeGripHandle->SetBounds(W - w, std::max(0.0f, H - h), w, h);
  FSizeGripHandle->SetVisible(active && FShowSizeGrip);
  FSizeGripHandle->SetGripColor(FGripColor);
  RaiseHandles();
}

void TZefRibbonStatusBar::RaiseHandles() {
  // Reordering runs ChildrenChanged again.
  const int32_t n = ChildrenCount();
  // The size grip must be the last child and the bottom handle the one before it. Leaving when
  // that order already holds avoids needless reordering, and FRaising stops the nested call that
  // BringToFront causes.
  if (FRaising || (n >= 2 && Children(n - 2) == FBottomResizeHandle && Children(n - 1) == FSizeGripHandle)) return;
  FRaising = true;
  FBottomResizeHandle->BringToFront();
  FSizeGripHandle->BringToFront();
  FRaising = false;
}

// The constructor parents the handles one after the other, so this can run with only one in place.
// RaiseHandles dereferences both and relies on these checks.
void TZefRibbonStatusBar::ChildrenChanged() {
  TControl::ChildrenChanged();
  // Controls added later never cover the window edge.
  if (!Destroying() && FBottomResizeHandle && FSizeGripHandle && FBottomResizeHandle->Parent() == this &&
      FSizeGripHandle->Parent() == this)
    RaiseHandles();
}

TZefRibbonStatusBar::TLayoutInfo TZefRibbonStatusBar::ComputeLayout() const { return ComputeLayout(TFont{}.Size); }

// Works back from the right edge E: first the zone Z for progress and right text, then the centre
// text, and the left text gets the rest. With an 800 x 28 bar, a 28 wide grip, no side children,
// no centre or right text and no progress, g is 30, E is 760 and Z is 60, so the left area runs
// from 10 to 690.
TZefRibbonStatusBar::TLayoutInfo TZefRibbonStatusBar::ComputeLayout(float AFontSize) const {
  TLayoutInfo r;
  const float W = Width(), H = Height(), T = FTopBorderThickness;
  const float fontSize = AFontSize > 0 ? AFontSize : TFont{}.Size;
  auto measure = [&](const std::string& s) { return std::ceil(ZefRibbonTextWidth(s, 0, fontSize, 0, 0)); };
  // Children other than the handles take room at the sides.
  float L = 10, R = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(Children(i));
    // Hidden children take no room, and the handles are counted through the grip reserve instead.
    // A left-aligned child ending at 100 moves the text start to 108; of several, the furthest one
    // counts.
    if (!c || !c->Visible() || c == FBottomResizeHandle || c == FSizeGripHandle) continue;
    if (c->Align() == TAlignLayout::Left) L = std::max(L, c->Left() + c->Width() + 8);
    if (c->Align() == TAlignLayout::Right) R = std::max(R, W - c->Left() + 8);
  }
  r.LeftStart = L;
  r.RightReserve = R;
  // The handle's own visibility counts too, because UpdateHandles hides the grip when the window
  // cannot be resized, and its room then goes to the texts.
  const float g = FShowSizeGrip && FSizeGripHandle->Visible() ? FSizeGripHandle->Width() + 2 : 0;
  const float rw = FRightText.empty() ? 0 : std::max(40.0f, measure(FRightText) + 12);
  const float cw = FCenterText.empty() ? 0 : std::max(120.0f, measure(FCenterText) + 20);
  float tw = 0, bw = 0, B = 0, Z;
  if (FProgressVisible) {
    r.Fraction = FProgressMax > 0 ? std::clamp(FProgressValue / FProgressMax, 0.0f, 1.0f) : 0;
    r.ProgressLabel = !FProgressText.empty()
                          ? FProgressText
                          : std::to_string(RoundHalfEven(static_cast<double>(r.Fraction) * 100)) + "%";
    tw = std::max(36.0f, measure(r.ProgressLabel) + 8);
    // A fifth of the width, held between 120 and 150: a bar 700 wide gives 140, one 500 wide gives
    // 120.
    bw = std::max(120.0f, std::min(150.0f, W * 0.2f));
    B = bw + 8 + tw;
    // The right text stands to the left of the track, so its width and a gap of 8 are added.
    // Without it a typical indicator of 150 + 8 + 36 = 194 still gets the minimum of 260.
    Z = std::max(260.0f, B + (rw > 0 ? rw + 8 : 0));
  } else {
    Z = std::max(60.0f, rw);
  }
  float E = W - 10 - g;
  if (R > 0) E = std::min(E, W - R);
  E = std::max(0.0f, E);
  r.GripReserve = g;
  r.RightEdge = E;
  r.ZoneWidth = Z;
  // The left area can shrink to zero width but never turns negative, and the centre area starts
  // where it ends.
  r.LeftArea = {L, 0, std::max(L, E - Z - cw - 10), H};
  const float C0 = r.LeftArea.Right, C1 = std::max(C0, E - Z);
  r.CenterArea = {C0, 0, C1, H};
  if (FProgressVisible) {
    r.ProgressTextArea = {E - tw, 0, E, H};
    const float ph = std::min(std::max(4.0f, FProgressHeight), std::max(4.0f, H - 4));
    // Centred vertically, but below the top border: a track 8 high in a bar of 28 starts at 10.
    // The next line moves it up if it would come within 2 of the bottom.
    float y = std::max(T + 2, (H - ph) * 0.5f);
    if (y + ph > H - 2) y = std::max(T + 1, H - 2 - ph);
    // Ends 8 before the label. With E at 760, a label 36 wide and a track of 150, it runs from 566
    // to 716; in a narrow bar the left end gives way first.
    r.Track = {std::max(C1 + 8, E - tw - 8 - bw), y, E - tw - 8, y + ph};
    if (!FRightText.empty()) r.RightArea = {std::max(E - B - 8 - rw, C1), 0, std::max(E - B - 8, C1), H};
  } else if (!FRightText.empty()) {
    r.RightArea = {std::max(E - rw, C1), 0, E, H};
  }
  // What fits: the whole text, or its longest start with "…".
  auto fit = [&](const std::string& AText, const TRectF& AArea, bool* ACut) {
    // Text that fits is returned untouched and leaves the cut flag false; Paint uses that flag to
    // switch to leading alignment.
    if (AText.empty() || measure(AText) <= AArea.Width()) return AText;
    if (ACut) *ACut = true;
    TTextLayout layout;
    layout.Text = AText;
    // The family the widths above were measured in.
    if (TCanvas* c = FmxMeasureCanvas()) layout.Font.Family = c->Font.Family;
    layout.Font.Size = fontSize;
    layout.Font.Style = 0;
    layout.Trimming = TTextTrimming::Character;
    layout.MaxSize = {std::max(0.0f, AArea.Width()), std::max(1.0f, AArea.Height())};
    return layout.DisplayText();
  };
  // No cut flag is needed here, as the left text is drawn with leading alignment in either case.
  r.LeftShown = fit(FLeftText, r.LeftArea, nullptr);
  r.CenterShown = fit(FCenterText, r.CenterArea, &r.CenterCut);
  r.RightShown = fit(FRightText, r.RightArea, &r.RightCut);
  return r;
}

void TZefRibbonStatusBar::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const float W = Width(), H = Height(), T = FTopBorderThickness, op = AbsoluteOpacity();
  TAlphaColor back = FBarColor, border = FBorderColor, text = FTextColor, muted = FMutedTextColor,
              track = FProgressBackColor, fill = FProgressFillColor, top = FTopBorderColor;
  const TAlphaColor separator = ZefRibbonColorWithAlpha(FBorderColor, 0x55);
  TZefRibbonChromeColors rc{};
  // The ribbon's colours replace local copies only, so the bar's own properties keep their values
  // and apply again once no ribbon is found.
  if (!StyleManager() && ZefRibbonChromeColorsOf(FLink.EffectiveRibbon(), rc)) {
    back = rc.HeaderColor;
    border = rc.BorderColor;
    text = rc.TextColor;
    muted = rc.MutedTextColor;
    track = rc.ButtonCheckedColor;
    fill = top = rc.ButtonAccentColor;
  }
  // A bar in a style's strong colour keeps its texts readable on it.
  text = ZefRibbonReadableOn(text, back);
  muted = ZefRibbonReadableOn(muted, back);
  // Measured at the size the texts are drawn in, so that a larger font is not cut.
  const TLayoutInfo l = ComputeLayout(ACanvas.Font.Size);
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = back;
  ACanvas.FillRect(LocalRect(), 0, 0, op);
  if (T > 0) {
    ACanvas.Fill.Color = top;
    ACanvas.FillRect({0, 0, W, std::min(T, H)}, 0, 0, op);
  }
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Color = separator;
  ACanvas.Stroke.Thickness = 1;
  // The half pixel centres the one-unit stroke on a row: with a top border of 1 the line lies at
  // 1.5 and covers 1 to 2, just below the border.
  const float ly = std::max(T, 0.0f) + 0.5f;
  ACanvas.DrawLine({0, ly}, {W, ly}, op);
  ACanvas.Font.Style = 0;
  const TAlphaColor leftColor = FLeftTextUsesMutedColor ? muted : text;
  ACanvas.Fill.Color = leftColor;
  ZefRibbonFillText(&ACanvas, l.LeftArea, l.LeftShown, false, op, 0, taLeading, taCenter);
  if (!FCenterText.empty())
    ZefRibbonFillText(&ACanvas, l.CenterArea, l.CenterShown, false, op, 0, l.CenterCut ? taLeading : taCenter, taCenter);
  if (!FRightText.empty() && l.RightArea.Width() > 0) {
    ACanvas.Fill.Color = muted;
    ZefRibbonFillText(&ACanvas, l.RightArea, l.RightShown, false, op, 0, l.RightCut ? taLeading : taTrailing, taCenter);
  }
  if (FProgressVisible) {
    ACanvas.Fill.Color = track;
    ACanvas.FillRect(l.Track, 5, 5, op);
    // The fill is a share of the track's width: 0.25 of 150 is 37.5. At zero nothing is drawn, and
    // the outline follows later so that it stays on top of the fill.
    const float fw = l.Track.Width() * l.Fraction;
    if (fw > 0) {
      ACanvas.Fill.Color = fill;
      ACanvas.FillRect({l.Track.Left, l.Track.Top, l.Track.Left + fw, l.Track.Bottom}, 5, 5, op);
    }
    ACanvas.Stroke.Color = border;
    ACanvas.DrawRect(l.Track, 5, 5, op);
    ACanvas.Fill.Color = text;
    ZefRibbonFillText(&ACanvas, l.ProgressTextArea, l.ProgressLabel, false, op, 0, taTrailing, taCenter);
  }
  // Drawn last, over the top border above the grip. With a reserve of 30 in a bar 800 wide it
  // covers 766 to 800.
  if (T > 0 && l.GripReserve > 0) {
    ACanvas.Fill.Color = ZefRibbonColorWithAlpha(top, 0xD0);
    ACanvas.FillRect({std::max(0.0f, W - l.GripReserve - 4), 0, W, std::min(H, T)}, 0, 0, op);
  }
}

// Makes the same choice of background as Paint, so the two conditions must change together.
TAlphaColor TZefRibbonStatusBar::PaintedBarColor() {
  TZefRibbonChromeColors rc{};
  if (!StyleManager() && ZefRibbonChromeColorsOf(FLink.EffectiveRibbon(), rc)) return rc.HeaderColor;
  return FBarColor;
}
