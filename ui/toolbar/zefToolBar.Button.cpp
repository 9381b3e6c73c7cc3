/*
 * Measures, paints and handles the input of one toolbar button. A setter that affects the width
 * calls Changed, which makes the parent realign; a toolbar then asks PreferredWidth again.
 * HasGlyph, HasCaption and HasArrow decide which parts exist, and both measuring and painting rely
 * on them, so the two must use the same paddings. Mouse handlers keep the hover and pressed flags
 * that Paint reads, and MouseDown opens menus itself and holds back the click that follows.
 */
#include "ui/toolbar/zefToolBar.Button.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Menus.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Measuring, hit testing and painting share this width, so the arrow drawn is the area that opens
// the menu.
constexpr float kArrowWidth = 13;
constexpr float kSeparatorWidth = 9;

}  // namespace

TzefToolButton::TzefToolButton(TComponent* AOwner)
    : TControl(AOwner), FTextLayout(std::make_unique<TTextLayout>()) {
  SetSize(26, 26);
  SetHitTest(true);
  SetAutoCapture(true);
}

TzefToolButton::~TzefToolButton() = default;

TzefToolBarTheme& TzefToolButton::Theme() const {
  for (TFmxObject* p = Parent(); p; p = p->Parent())
    if (auto* source = dynamic_cast<IZefToolBarThemeSource*>(p))
      if (TzefToolBarTheme* theme = source->GetToolBarTheme()) return *theme;
  return TzefToolBarTheme::SharedDefault();
}

bool TzefToolButton::HasGlyph() const {
  // An image counts only while its index lies within the list, so a list without a valid index
  // leaves the button without a glyph.
  return FOnPaintGlyph || !FPath.IsEmpty() || (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count());
}

// A caption shows even with ShowCaption off when there is no glyph, since the button would
// otherwise be blank.
bool TzefToolButton::HasCaption() const { return !FCaption.empty() && (FShowCaption || !HasGlyph()); }

bool TzefToolButton::HasArrow() const {
  // A menu button that shows its caption gets no arrow; a split button has one in either case.
  return FStyle == tbsDropDown || (FStyle == tbsMenu && HasGlyph() && !HasCaption());
}

TRectF TzefToolButton::ArrowRect() const { return {Width() - kArrowWidth, 0, Width(), Height()}; }

// One layout object serves both measuring and painting, so each caller sets MaxSize after this
// call. The font starts afresh to drop a family set by an earlier theme.
void TzefToolButton::PrepareCaption(TAlphaColor AColor) const {
  const TzefToolBarTheme& theme = Theme();
  TTextLayout& l = *FTextLayout;
  l.Font = TFont{};
  l.Font.Size = theme.FontSize();
  if (!theme.FontFamily().empty()) l.Font.Family = theme.FontFamily();
  l.Trimming = TTextTrimming::Character;
  l.HorizontalAlign = taLeading;
  l.VerticalAlign = taCenter;
  l.Color = AColor;
  l.Text = FCaption;
}

float TzefToolButton::PreferredWidth() const {
  if (FStyle == tbsSeparator) return kSeparatorWidth;
  float w;
  if (HasCaption()) {
    PrepareCaption(Theme().Text());
    // The wide limit measures the text untrimmed. A text width of 40.2 gives 41 + 16 = 57; Paint
    // takes 8 on the left and 4 on the right, which leaves 4 units to spare before trimming.
    FTextLayout->MaxSize = {10000, 100};
    w = std::ceil(FTextLayout->TextWidth()) + 16;
    if (HasGlyph()) w += Theme().GlyphSize() + 5;
  } else {
    w = Theme().ButtonSize();
  }
  if (HasArrow()) w += kArrowWidth;
  return w;
}

void TzefToolButton::Changed() {
  if (auto* p = ParentControl()) p->Realign();
  Repaint();
}

void TzefToolButton::SetStyle(TzefToolButtonStyle AValue) {
  if (AValue == FStyle) return;
  FStyle = AValue;
  Changed();
}

void TzefToolButton::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  Changed();
}

void TzefToolButton::SetShowCaption(bool AValue) {
  if (AValue == FShowCaption) return;
  FShowCaption = AValue;
  Changed();
}

void TzefToolButton::SetGlyphPath(const std::string& AValue) {
  FGlyphPath = AValue;
  FPath.SetData(AValue);  // unparsable text gives an empty path
  Changed();
}

void TzefToolButton::SetGlyphViewBox(float AValue) {
  // Zero and negative sizes are ignored because PaintGlyph divides by this value.
  if (AValue > 0) FGlyphViewBox = AValue;
  Repaint();
}

void TzefToolButton::SetGlyphStroke(bool AValue) {
  FGlyphStroke = AValue;
  Repaint();
}

void TzefToolButton::SetGlyphStrokeWidth(float AValue) {
  if (AValue > 0) FGlyphStrokeWidth = AValue;
  Repaint();
}

void TzefToolButton::SetImages(TCustomImageList* AValue) {
  // The list is not owned. The old one is unregistered first, so that notifications concern only
  // the list now held.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (FImages) FImages->FreeNotification(this);
  Changed();
}

void TzefToolButton::SetImageIndex(TImageIndex AValue) {
  FImageIndex = AValue;
  Changed();
}

void TzefToolButton::SetDropdownMenu(TPopupMenu* AValue) {
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = AValue;
  if (FDropdownMenu) FDropdownMenu->FreeNotification(this);
}

void TzefToolButton::SetOnPaintGlyph(TzefToolGlyphPaintEvent AValue) {
  FOnPaintGlyph = std::move(AValue);
  Changed();
}

void TzefToolButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // Without this the button would go on using a pointer to a destroyed list or menu.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FDropdownMenu) FDropdownMenu = nullptr;
}

void TzefToolButton::SetDown(bool AValue) {
  if (AValue == FDown) return;
  FDown = AValue;
  // Group 0 means no group. The down siblings under the same parent are released by writing their
  // flag directly, without firing a click. SetDown(false) may leave a group with none down; only
  // Click enforces AllowAllUp.
  if (FDown && FGroupIndex != 0)
    if (TFmxObject* p = Parent())
      for (int32_t i = 0; i < p->ChildrenCount(); ++i) {
        auto* other = dynamic_cast<TzefToolButton*>(p->Children(i));
        if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
          other->FDown = false;
          other->Repaint();
        }
      }
  Repaint();
}

void TzefToolButton::ShowDropdown() {
  // The handler runs before FDropdownMenu is read, so it can still fill or replace the menu.
  if (OnDropDown) OnDropDown(this);
  if (FDropdownMenu) {
    const TPointF p = LocalToScreen({0, Height()});
    FDropdownMenu->Popup(p.X, p.Y);
  }
}

void TzefToolButton::Click() {
  // The flag swallows one click, the one belonging to the press that opened a menu.
  if (FSuppressClick || !Enabled() || FStyle == tbsMenu || FStyle == tbsSeparator) {
    FSuppressClick = false;
    return;
  }
  // The state changes before the base click, so a click handler sees the new Down. In a group
  // without AllowAllUp, clicking the down button leaves it down, yet the click still goes through.
  if (FStyle == tbsCheck) {
    if (!FDown) SetDown(true);
    else if (FGroupIndex == 0 || FAllowAllUp) SetDown(false);
  }
  TControl::Click();
}

void TzefToolButton::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  // An earlier press may have ended without a click; clearing the flag here keeps it from
  // swallowing this one.
  FSuppressClick = false;
  if (AButton != mbLeft || !Enabled() || FStyle == tbsSeparator) return;
  const TRectF arrow = ArrowRect();
  const bool onArrow = X >= arrow.Left && X < arrow.Right && Y >= arrow.Top && Y < arrow.Bottom;
  if (FStyle == tbsMenu || (FStyle == tbsDropDown && onArrow)) {
    FSuppressClick = true;
    FPressed = true;
    Repaint();
    // The menu runs its own loop: the pressed look shows while it is open. A chosen item may
    // free the button (a toolbar rebuilt), so it is touched afterwards only while it lives.
    struct TRelease {
      TzefToolButton* B;
      std::weak_ptr<bool> Alive;
      ~TRelease() {
        if (Alive.expired()) return;
        B->FPressed = false;
        B->FHover = false;
        B->Repaint();
      }
    } release{this, FAlive};
    // Nothing after this call may touch a member directly; the guard's destructor does the
    // resetting, on an exception too.
    ShowDropdown();
    return;
  }
  FPressed = true;
  Repaint();
}

void TzefToolButton::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  // With the mouse captured, moves also arrive from outside the button, so hover is worked out
  // from the position. Paint needs both flags for the pressed look, which thus vanishes when the
  // pointer is dragged off.
  const bool hover = X >= 0 && Y >= 0 && X < Width() && Y < Height();
  const TRectF arrow = ArrowRect();
  const bool hoverArrow = hover && FStyle == tbsDropDown && X >= arrow.Left;
  if (hover == FHover && hoverArrow == FHoverArrow) return;
  FHover = hover;
  FHoverArrow = hoverArrow;
  Repaint();
}

void TzefToolButton::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (FPressed) {
    FPressed = false;
    Repaint();
  }
}

void TzefToolButton::DoMouseEnter() {
  TControl::DoMouseEnter();
  FHover = true;
  Repaint();
}

void TzefToolButton::DoMouseLeave() {
  TControl::DoMouseLeave();
  FHover = false;
  FHoverArrow = false;
  Repaint();
}

void TzefToolButton::EnabledChanged() { Repaint(); }

void TzefToolButton::VisibleChanged() {
  // A bar's layout skips hidden buttons, so the neighbours have to close up or make room.
  if (auto* p = ParentControl()) p->Realign();
  Repaint();
}

void TzefToolButton::PaintGlyph(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AOpacity) {
  // A handler takes precedence over the path, and the path over the image.
  if (FOnPaintGlyph) {
    FOnPaintGlyph(this, ACanvas, ARect, AColor, AOpacity);
    return;
  }
  if (FPath.IsEmpty()) {
    if (FImages && FImageIndex >= 0) {
      // The length of (m11, m12) is the scale even under rotation, where m11 alone may be 0. At
      // scale 1.5 a 16-unit glyph asks for a 24-pixel bitmap, still drawn into the 16-unit
      // rectangle.
      const TMatrix m = ACanvas.Matrix();
      // The canvas scale, for a crisp image at the size it is shown.
      const float scale = std::hypot(m.m11, m.m12);
      if (const TBitmap* bmp = FImages->Bitmap(ARect.Width() * scale, ARect.Height() * scale, FImageIndex))
        ACanvas.DrawBitmap(*bmp, {0, 0, static_cast<float>(bmp->Width()), static_cast<float>(bmp->Height())}, ARect,
                           AOpacity);
    }
    return;
  }
  const float s = ARect.Width() / FGlyphViewBox;
  // A copy is transformed, so FPath stays in view-box units. Scaling comes before moving, or the
  // offset would be scaled as well.
  TPathData path = FPath;
  path.Scale(s, s);
  path.Translate(ARect.Left, ARect.Top);
  if (FGlyphStroke) {
    // View box 24 in a 12-unit rectangle gives s = 0.5; a stroke of 1.7 would shrink to 0.85 and
    // is held at 1.
    ACanvas.Stroke = {bkSolid, AColor, std::max(1.0f, FGlyphStrokeWidth * s), scRound, sjRound};
    ACanvas.DrawPath(path, AOpacity);
  } else {
    ACanvas.Fill = {bkSolid, AColor};
    ACanvas.FillPath(path, AOpacity);
  }
}

void TzefToolButton::Paint(TCanvas& ACanvas) {
  const TzefToolBarTheme& theme = Theme();
  const float w = Width(), h = Height();
  const float absolute = AbsoluteOpacity();
  if (FStyle == tbsSeparator) {
    // Width 9 gives 4.5, which rounds half to even to 4, and the line sits at 4.5, the middle of a
    // one-unit column.
    const float x = static_cast<float>(RoundHalfEven(w / 2)) + 0.5f;
    ACanvas.Stroke = {bkSolid, theme.Line(), 1, scFlat, sjMiter};
    ACanvas.DrawLine({x, 0.2f * h}, {x, 0.8f * h}, absolute);
    return;
  }
  // Disabled buttons draw glyph, caption and arrow at 40 percent and skip the background
  // altogether.
  const float o = Enabled() ? absolute : absolute * 0.4f;

  if (Enabled()) {
    const TAlphaColor sel = theme.Selection(), acc = theme.Accent(), hov = theme.Hover();
    bool back = true;
    TAlphaColor fill = 0, border = 0;
    // The order matters, as the first match wins: a held button with the pointer off it falls
    // through to the plain down look, or to none.
    if (FPressed && FHover) fill = ZefToolBarBlend(sel, acc, 0.28f), border = acc;
    else if (FDown && FHover) fill = ZefToolBarBlend(sel, acc, 0.18f), border = acc;
    else if (FDown) fill = ZefToolBarBlend(sel, acc, 0.10f), border = ZefToolBarBlend(sel, acc, 0.60f);
    else if (FHover) fill = ZefToolBarBlend(hov, acc, 0.16f), border = ZefToolBarBlend(hov, acc, 0.55f);
    else back = false;
    if (back) {
      const float r = theme.CornerRadius();
      ACanvas.Fill = {bkSolid, fill};
      ACanvas.FillRect(LocalRect(), r, r, absolute);
      ACanvas.Stroke = {bkSolid, border, 1, scFlat, sjMiter};
      ACanvas.DrawRectOnEdges({0.5f, 0.5f, w - 0.5f, h - 0.5f}, r, r, AllCorners, absolute);
      if (FStyle == tbsDropDown && FHover) {
        const float x = ArrowRect().Left + 0.5f;
        ACanvas.DrawLine({x, 3}, {x, h - 3}, absolute);
      }
    }
  }

  const bool arrow = HasArrow(), glyph = HasGlyph(), caption = HasCaption();
  TRectF content = LocalRect();
  if (arrow) content.Right -= kArrowWidth;
  const float g = theme.GlyphSize();
  TRectF glyphRect{};
  if (glyph) {
    // Without a caption the glyph is centred in what the arrow leaves: width 39 less 13 is 26, so
    // a 16-unit glyph spans 5 to 21.
    if (caption) glyphRect = {8, (h - g) / 2, 8 + g, (h + g) / 2};
    else glyphRect = {(content.Width() - g) / 2, (h - g) / 2, (content.Width() + g) / 2, (h + g) / 2};
    PaintGlyph(ACanvas, glyphRect, theme.Accent(), o);
  }
  if (caption) {
    TRectF r = content;
    r.Left = glyph ? glyphRect.Right + 5 : 8;
    r.Right -= 4;
    PrepareCaption(theme.Text());
    FTextLayout->TopLeft = {r.Left, r.Top};
    // A button narrower than its paddings would give a negative width, so at least 1 is passed.
    FTextLayout->MaxSize = {std::max(1.0f, r.Width()), r.Height()};
    FTextLayout->Opacity = o;
    FTextLayout->RenderLayout(ACanvas);
  }
  if (arrow) {
    const TRectF a = ArrowRect();
    const float cx = (a.Left + a.Right) / 2, cy = (a.Top + a.Bottom) / 2;
    TSkPathBuilder b;
    b.MoveTo(cx - 3.5f, cy - 1.5f);
    b.LineTo(cx, cy + 2);
    b.LineTo(cx + 3.5f, cy - 1.5f);
    ACanvas.Stroke = {bkSolid, theme.Text(), 1.3f, scRound, sjRound};
    ACanvas.DrawPath(b.Detach(), o);
  }
}
