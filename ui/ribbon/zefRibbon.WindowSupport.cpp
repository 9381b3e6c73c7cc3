/*
 * Sizes, moves, maximises and restores windows without a system frame. A press on a resize handle
 * is first offered to the window manager; if that declines, the handle notes the starting pointer
 * and bounds, opens the program's single resize record and computes each step from that start.
 * Beginning a resize may relax the form's constraints and ending it puts them back, so the two
 * calls belong together. Bounds from before maximising are kept in a component of the form. The
 * colour helpers at the end work on plain values and share no state with the rest.
 */
#include "ui/ribbon/zefRibbon.WindowSupport.h"
#include <cmath>

#include <algorithm>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Floors for any resize; a larger minimum in the form's constraints takes precedence.
constexpr float kMinWidth = 160, kMinHeight = 120;
// Allows about 66 steps a second.
constexpr uint64_t kResizeThrottleMs = 15;

// The one resize in progress, for the whole program.
struct TResizeRecord {
  TCommonCustomForm* Form = nullptr;  // the form being resized; cleared when the resize ends
  TZefRibbonResizeEdge Edge = zreNone;
  TSizeConstraints Saved;
  // Saved means something only while this is true.
  bool HasSaved = false;
};

TResizeRecord& Record() {
  static TResizeRecord r;
  return r;
}

bool WidthChanging(TZefRibbonResizeEdge e) {
  return e == zreLeft || e == zreRight || e == zreTopLeft || e == zreTopRight || e == zreBottomLeft ||
         e == zreBottomRight;
}
// Dragging one of these edges changes position as well as size, because the opposite edge has to
// stay put.
bool MovesLeft(TZefRibbonResizeEdge e) { return e == zreLeft || e == zreTopLeft || e == zreBottomLeft; }
bool MovesTop(TZefRibbonResizeEdge e) { return e == zreTop || e == zreTopLeft || e == zreTopRight; }

uint8_t EdgesOf(TZefRibbonResizeEdge e) {
  switch (e) {
    case zreLeft: return weLeft;
    case zreTop: return weTop;
    case zreRight: return weRight;
    case zreBottom: return weBottom;
    case zreTopLeft: return weTop | weLeft;
    case zreTopRight: return weTop | weRight;
    case zreBottomLeft: return weBottom | weLeft;
    case zreBottomRight: return weBottom | weRight;
    default: return 0;
  }
}

// Ties go to the even number: 2.5 gives 2 and 3.5 gives 4. Casting alone would cut -0.6 to 0
// instead of giving -1.
int32_t R(float v) { return static_cast<int32_t>(RoundHalfEven(static_cast<double>(v))); }

bool HasArea(const TRectF& r) { return r.Width() >= 1 && r.Height() >= 1; }

// The form's bounds while it is neither maximised nor minimised.
bool NormalBounds(TCommonCustomForm* AForm, TRectF& AOut) {
  // Both tests are needed: the first also covers full screen, the second rules out minimised
  // windows.
  if (ZefRibbonIsWindowMaximized(AForm) || FmxWindowState(*AForm) != TWindowState::wsNormal) return false;
  AOut = FmxFormBounds(*AForm);
  return HasArea(AOut);
}

// In any other state the bounds remembered earlier stay as they are.
void RememberNormalBounds(TCommonCustomForm* AForm) {
  TRectF b;
  if (!NormalBounds(AForm, b)) return;
  TZefRibbonWindowRestoreState* s = ZefRibbonRestoreStateOf(AForm, true);
  s->Bounds = b;
  s->HasBounds = true;
}

// Live bounds win while the window is normal, and refresh an existing record. Otherwise the stored
// ones are used; false means there is nothing usable.
bool LookupRestoreBounds(TCommonCustomForm* AForm, TRectF& AOut) {
  TZefRibbonWindowRestoreState* s = ZefRibbonRestoreStateOf(AForm, false);
  if (NormalBounds(AForm, AOut)) {
    if (s) {
      s->Bounds = AOut;
      s->HasBounds = true;
    }
    return true;
  }
  if (s && s->HasBounds && HasArea(s->Bounds)) {
    AOut = s->Bounds;
    return true;
  }
  return false;
}

void SetRememberedBounds(TCommonCustomForm* AForm, const TRectF& ABounds) {
  if (!HasArea(ABounds)) return;
  AForm->SetBounds(R(ABounds.Left), R(ABounds.Top), R(ABounds.Width()), R(ABounds.Height()));
  TZefRibbonWindowRestoreState* s = ZefRibbonRestoreStateOf(AForm, true);
  // Read back from the form rather than copied from ABounds, so the record holds what the form
  // really took.
  s->Bounds = FmxFormBounds(*AForm);
  s->HasBounds = HasArea(s->Bounds);
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------

TZefRibbonResizeHandle::TZefRibbonResizeHandle(TComponent* AOwner) : TControl(AOwner) { SetHitTest(true); }

TZefRibbonResizeHandle::~TZefRibbonResizeHandle() {
  FmxReleaseCapture(this);
  // A handle destroyed in mid-drag would otherwise leave the minimum width relaxed and the record
  // pointing at the form.
  if (FActiveEdge != zreNone) ZefRibbonEndWindowResize(ZefRibbonHandleForm(this));
}

void TZefRibbonResizeHandle::SetResizeEdge(TZefRibbonResizeEdge AEdge) {
  if (AEdge == FResizeEdge) return;
  FResizeEdge = AEdge;
  SetCursor(ZefRibbonResizeCursor(AEdge));
}

bool TZefRibbonResizeHandle::CanResize() { return ZefRibbonCanResizeWindow(ZefRibbonHandleForm(this)); }

void TZefRibbonResizeHandle::RefreshCursor() {
  // A maximised window cannot be sized, so its handles show the plain cursor.
  SetCursor(CanResize() ? ZefRibbonResizeCursor(FResizeEdge) : crDefault);
}

void TZefRibbonResizeHandle::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || FResizeEdge == zreNone || !CanResize()) return;
  TCommonCustomForm* form = ZefRibbonHandleForm(this);
  if (!form) return;
  // The window manager sizes the window itself where it can; it owns the pointer until release.
  const TSizeConstraints c = FmxConstraints(*form);
  // When the window manager takes over, FActiveEdge stays zreNone, and later mouse events here do
  // no sizing.
  if (FmxStartSystemResize(*form, EdgesOf(FResizeEdge), std::max(kMinWidth, c.MinWidth),
                           std::max(kMinHeight, c.MinHeight)))
    return;
  FActiveEdge = FResizeEdge;
  // Zero stands for no step yet, so the first move is not throttled.
  FLastResizeTick = 0;
  // Taken on the screen because the handle travels with the window, which makes its local X and Y
  // useless as a fixed reference.
  FStartScreenPos = TScreen::MousePos();
  FStartBounds = FmxFormBounds(*form);
  ZefRibbonBeginWindowResize(form, FActiveEdge);
  FmxSetCaptured(this);
}

void TZefRibbonResizeHandle::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (FActiveEdge == zreNone) {
    RefreshCursor();
    return;
  }
  const uint64_t now = TFmxClock::TickCount();
  // Skipped moves lose nothing: each step starts from the original bounds, and MouseUp makes a
  // last one without this limit.
  if (FLastResizeTick != 0 && now - FLastResizeTick < kResizeThrottleMs) return;
  FLastResizeTick = now;
  ZefRibbonResizeWindow(ZefRibbonHandleForm(this), FActiveEdge, FStartScreenPos, TScreen::MousePos(), FStartBounds);
}

void TZefRibbonResizeHandle::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (FActiveEdge == zreNone) return;
  TCommonCustomForm* form = ZefRibbonHandleForm(this);
  // Runs before the resize ends, so the last step works with the same relaxed minimum width as
  // those before it.
  ZefRibbonResizeWindow(form, FActiveEdge, FStartScreenPos, TScreen::MousePos(), FStartBounds);
  FmxReleaseCapture(this);
  ZefRibbonEndWindowResize(form);
  FActiveEdge = zreNone;
  FLastResizeTick = 0;
  // The record is closed by now, so ZefRibbonIsResizing returns false to anything that asks during
  // this layout.
  ZefRibbonRelayoutRibbons(form);
  RefreshCursor();
}

TZefRibbonSizeGripHandle::TZefRibbonSizeGripHandle(TComponent* AOwner) : TZefRibbonResizeHandle(AOwner) {
  SetResizeEdge(zreBottomRight);
}

void TZefRibbonSizeGripHandle::SetGripColor(TAlphaColor AColor) {
  if (AColor == FGripColor) return;
  FGripColor = AColor;
  Repaint();
}

void TZefRibbonSizeGripHandle::Paint(TCanvas& ACanvas) {
  TZefRibbonResizeHandle::Paint(ACanvas);
  const float w = Width(), h = Height();
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Color = ZefRibbonColorWithAlpha(FGripColor, 0xF0);
  ACanvas.Stroke.Thickness = 1.6f;
  // Four parallel diagonals, each starting 4 further left and ending 4 further up. On a 24 by 24
  // handle the first runs from (15, 23) to (23, 15) and the last from (3, 23) to (23, 3).
  for (int i = 0; i < 4; ++i)
    ACanvas.DrawLine({w - 9 - 4.0f * i, h - 1}, {w - 1, h - 9 - 4.0f * i}, 1);
  ACanvas.Stroke.Thickness = 1;
}

// ---- routines -----------------------------------------------------------------------------

TCommonCustomForm* ZefRibbonHandleForm(TControl* AControl) { return AControl ? AControl->ParentForm() : nullptr; }

// Full screen counts as maximised throughout this code.
bool ZefRibbonIsWindowMaximized(TCommonCustomForm* AForm) {
  return AForm && (FmxIsMaximized(*AForm) || FmxIsFullScreen(*AForm));
}

bool ZefRibbonCanResizeWindow(TCommonCustomForm* AForm) {
  return AForm && AForm->BorderStyle == TFmxFormBorderStyle::None && !ZefRibbonIsWindowMaximized(AForm);
}

// Unlike the test for resizing, this one lets a maximised window pass; ZefRibbonMoveWindow itself
// insists on the normal state.
bool ZefRibbonCanMoveWindow(TCommonCustomForm* AForm) {
  return AForm && AForm->BorderStyle == TFmxFormBorderStyle::None &&
         FmxWindowState(*AForm) != TWindowState::wsMinimized;
}

TCursor ZefRibbonResizeCursor(TZefRibbonResizeEdge AEdge) {
  switch (AEdge) {
    case zreLeft:
    case zreRight: return crSizeWE;
    case zreTop:
    case zreBottom: return crSizeNS;
    case zreTopLeft:
    case zreBottomRight: return crSizeNWSE;
    case zreTopRight:
    case zreBottomLeft: return crSizeNESW;
    default: return crDefault;
  }
}

void ZefRibbonBeginWindowResize(TCommonCustomForm* AForm, TZefRibbonResizeEdge AEdge) {
  if (!ZefRibbonCanResizeWindow(AForm) || AEdge == zreNone) return;
  TResizeRecord& r = Record();
  r.Form = AForm;
  r.Edge = AEdge;
  // A repeated begin must not save the already relaxed minimum as if it were the form's own.
  if (WidthChanging(AEdge) && !r.HasSaved) {
    r.Saved = FmxConstraints(*AForm);
    r.HasSaved = true;
    // The form's own minimum width would stop the left edge early; the step's minimum holds.
    TSizeConstraints c = r.Saved;
    // A form with a minimum width of 400 can be dragged down to the floor of 160 until the end of
    // the resize puts 400 back.
    c.MinWidth = 0;
    FmxSetConstraints(*AForm, c);
  }
}

void ZefRibbonEndWindowResize(TCommonCustomForm* AForm) {
  TResizeRecord& r = Record();
  // Only the form in the record can end its resize, so a second call or one for another form does
  // nothing.
  if (!AForm || AForm != r.Form) return;
  if (r.HasSaved) {
    FmxSetConstraints(*AForm, r.Saved);
    r.HasSaved = false;
  }
  r.Form = nullptr;
  r.Edge = zreNone;
}

bool ZefRibbonIsResizing(TCommonCustomForm* AForm) {
  // An idle record holds a null form, which a null AForm would otherwise match.
  return AForm && Record().Form == AForm && Record().Edge != zreNone;
}

bool ZefRibbonIsResizingWidth(TCommonCustomForm* AForm) {
  return ZefRibbonIsResizing(AForm) && WidthChanging(Record().Edge);
}

// S holds the bounds at the start of the drag, not the current ones, so rounding and skipped steps
// do not add up.
void ZefRibbonResizeWindow(TCommonCustomForm* AForm, TZefRibbonResizeEdge AEdge, TPointF AStartScreen,
                           TPointF ACurrentScreen, const TRectF& S) {
  if (!ZefRibbonCanResizeWindow(AForm) || AEdge == zreNone) return;
  const float dx = ACurrentScreen.X - AStartScreen.X, dy = ACurrentScreen.Y - AStartScreen.Y;
  float L = S.Left, T = S.Top, W = S.Width(), H = S.Height();
  if (MovesLeft(AEdge)) L += dx, W -= dx;
  else if (AEdge == zreRight || AEdge == zreTopRight || AEdge == zreBottomRight) W += dx;
  if (MovesTop(AEdge)) T += dy, H -= dy;
  else if (AEdge == zreBottom || AEdge == zreBottomLeft || AEdge == zreBottomRight) H += dy;
  const TSizeConstraints c = FmxConstraints(*AForm);
  const float minW = std::max(kMinWidth, c.MinWidth), minH = std::max(kMinHeight, c.MinHeight);
  if (W < minW) {
    W = minW;
    // Anchors the right edge. With a start from 100 to 500 and the left edge pulled 300 to the
    // right, the width of 100 is raised to 160 and the left edge becomes 340 instead of 400.
    if (MovesLeft(AEdge)) L = S.Right - minW;
  }
  if (H < minH) {
    H = minH;
    if (MovesTop(AEdge)) T = S.Bottom - minH;
  }
  const int32_t l = R(L), t = R(T), w = R(W), h = R(H);
  // Small pointer moves often round to the same bounds; setting them again is avoided.
  if (AForm->Left() == l && AForm->Top() == t && AForm->Width() == w && AForm->Height() == h) return;
  AForm->SetBounds(l, t, w, h);
}

void ZefRibbonMoveWindow(TCommonCustomForm* AForm, TPointF AStartScreen, TPointF ACurrentScreen,
                         const TRectF& S) {
  if (!ZefRibbonCanMoveWindow(AForm) || FmxWindowState(*AForm) != TWindowState::wsNormal) return;
  const int32_t l = R(S.Left + ACurrentScreen.X - AStartScreen.X), t = R(S.Top + ACurrentScreen.Y - AStartScreen.Y);
  if (AForm->Left() == l && AForm->Top() == t) return;
  AForm->SetBounds(l, t, R(S.Width()), R(S.Height()));
}

bool ZefRibbonStartWindowDrag(TCommonCustomForm* AForm) { return AForm && FmxStartSystemMove(*AForm); }

void ZefRibbonSetWindowState(TCommonCustomForm* AForm, TWindowState AState) {
  if (!AForm) return;
  TRectF restore;
  bool haveRestore = false;
  // A window in the system's frame is put back by the window manager, which knows where its
  // frame was; our bounds are the client's and would place the title bar above them, off the
  // screen for a window that was maximised before the manager had placed it.
  const bool frameless = AForm->BorderStyle == TFmxFormBorderStyle::None;
  // Has to happen before the state changes, since afterwards the form no longer has its normal
  // bounds.
  if (frameless && AState == TWindowState::wsMaximized && !ZefRibbonIsWindowMaximized(AForm))
    RememberNormalBounds(AForm);
  if (frameless && AState == TWindowState::wsNormal && ZefRibbonIsWindowMaximized(AForm))
    haveRestore = LookupRestoreBounds(AForm, restore);
  switch (AState) {
    case TWindowState::wsMinimized:
      if (!FmxIsMinimized(*AForm)) FmxSetWindowState(*AForm, AState);
      break;
    case TWindowState::wsMaximized:
      if (!ZefRibbonIsWindowMaximized(AForm)) FmxSetWindowState(*AForm, AState);
      break;
    case TWindowState::wsNormal:
      // Leaves minimised, full-screen and maximised states alike.
      FmxSetWindowState(*AForm, AState);
      break;
  }
  // Follows the state change, so the remembered bounds are given to a window that has been asked
  // to leave the maximised state.
  if (AState == TWindowState::wsNormal && haveRestore) SetRememberedBounds(AForm, restore);
}

void ZefRibbonToggleMaximized(TCommonCustomForm* AForm) {
  if (!AForm || FmxWindowState(*AForm) == TWindowState::wsMinimized) return;
  // A full-screen window goes back to normal here too.
  ZefRibbonSetWindowState(AForm, ZefRibbonIsWindowMaximized(AForm) ? TWindowState::wsNormal : TWindowState::wsMaximized);
}

// The record is found by its type among the form's components and is created with the form as
// owner, so callers do not delete it. With ACreate and a form the result is never null, which the
// callers above rely on.
TZefRibbonWindowRestoreState* ZefRibbonRestoreStateOf(TCommonCustomForm* AForm, bool ACreate) {
  if (!AForm) return nullptr;
  for (int32_t i = 0; i < AForm->ComponentCount(); ++i)
    if (auto* s = dynamic_cast<TZefRibbonWindowRestoreState*>(AForm->Components(i))) return s;
  return ACreate ? new TZefRibbonWindowRestoreState(AForm) : nullptr;
}

void ZefRibbonRelayoutRibbons(TCommonCustomForm* AForm) {
  if (!AForm) return;
  // Looks only at components listed directly by the form.
  for (int32_t i = 0; i < AForm->ComponentCount(); ++i)
    if (auto* r = dynamic_cast<IZefRibbonRelayout*>(AForm->Components(i))) r->UpdateLayout();
}

TAlphaColor ZefRibbonColorWithAlpha(TAlphaColor AColor, uint8_t AAlpha) {
  // Replaces the old alpha rather than blending it: 0xFF2A6FD6 with 0xF0 gives 0xF02A6FD6.
  return (AColor & 0x00FFFFFF) | (static_cast<TAlphaColor>(AAlpha) << 24);
}

TPointF ZefRibbonDoubleClickSize() { return {4, 4}; }
uint32_t ZefRibbonDoubleClickTime() { return 500; }

namespace {

// Computes the relative luminance that WCAG defines for sRGB, from 0 for black to 1 for white.
// Each channel is made linear before weighting; alpha plays no part.
double RelativeLuminance(TAlphaColor C) {
  const auto channel = [](uint32_t v) {
    const double c = static_cast<double>(v & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(C >> 16) + 0.7152 * channel(C >> 8) + 0.0722 * channel(C);
}

double Contrast(TAlphaColor A, TAlphaColor B) {
  const double a = RelativeLuminance(A), b = RelativeLuminance(B);
  // The lighter colour goes on top, so the order of the arguments does not matter. The result runs
  // from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

// Keeps a colour that reaches 4.5 to 1 and otherwise takes white or black, whichever contrasts
// more, with white winning a tie. 0xFF777777 on white reaches only about 4.48 and becomes
// 0xFF000000. The alpha of AColor is carried over.
TAlphaColor ZefRibbonReadableOn(TAlphaColor AColor, TAlphaColor ABack) {
  if (Contrast(AColor, ABack) >= 4.5) return AColor;
  const TAlphaColor alpha = AColor & 0xFF000000u;
  return alpha | (Contrast(0xFFFFFFFFu, ABack) >= Contrast(0xFF000000u, ABack) ? 0x00FFFFFFu : 0u);
}
