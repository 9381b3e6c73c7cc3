/*
 * Shows a ribbon's backstage: a menu column on the left and, beside it, the child section that
 * belongs to the active item. FindPresenter decides between the classic and the Mac look, and the
 * rectangle methods follow it, so painting and mouse handling agree on positions. Menu entries
 * come from the section children or, without sections, from a plain list of strings. UpdateLayout
 * places the sections and shows the active one; a section scrolls its own content, and action
 * tiles inside it ask their backstage for the look to paint.
 */
#include "ui/ribbon/zefRibbon.Backstage.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/ribbon/zefRibbon.Types.h"

namespace {

// Mac rows are 30 high and repeat every 32, leaving a gap of 2; classic rows touch.
constexpr float kClassicRow = 48, kMacRow = 30, kMacPitch = 32;
const char* const kBrandFont = "Zefwerk Sans";

// Right and bottom edges are excluded, so a point on the border of two touching rows belongs to
// one row, and an empty rectangle contains nothing.
bool Contains(const TRectF& r, float x, float y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// A cached glyph bitmap drawn from its full source, snapped to device pixels.
void DrawGlyph(TControl* AControl, TCanvas& ACanvas, TBitmap* ABitmap, const TRectF& ADst) {
  if (!ABitmap || ABitmap->IsEmpty()) return;
  ACanvas.DrawBitmap(*ABitmap, {0, 0, static_cast<float>(ABitmap->Width()), static_cast<float>(ABitmap->Height())},
                     ZefRibbonSnapRect(ADst, ZefRibbonGlyphScale(AControl)), AControl->AbsoluteOpacity());
}

}  // namespace

// ---- backstage ----------------------------------------------------------------------------

TZefRibbonBackstage::TZefRibbonBackstage(TComponent* AOwner) : TControl(AOwner) {
  // Hidden until the ribbon shows it.
  SetVisible(false);
  SetBounds(32, 96, 920, 560);
  SetAlign(TAlignLayout::Contents);
  SetClipChildren(true);
  SetHitTest(true);
}

TZefRibbonBackstage::~TZefRibbonBackstage() { BeginDestroy(); }

// Sections take precedence: as soon as one exists, the strings in FItems are ignored. Other
// children do not count.
int32_t TZefRibbonBackstage::ItemCount() const {
  int32_t sections = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (dynamic_cast<TZefRibbonBackstageSection*>(Children(i))) ++sections;
  return sections > 0 ? sections : static_cast<int32_t>(FItems.size());
}

// AIndex counts sections in child order, skipping children of other types; UpdateLayout numbers
// them the same way.
TZefRibbonBackstageSection* TZefRibbonBackstage::SectionAt(int32_t AIndex) const {
  if (AIndex < 0) return nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* s = dynamic_cast<TZefRibbonBackstageSection*>(Children(i)))
      if (n++ == AIndex) return s;
  return nullptr;
}

// A section without a caption is named by its position, so index 2 becomes "Seite 3". While
// sections exist, an index beyond them gives an empty string and not an entry of FItems.
std::string TZefRibbonBackstage::ItemCaption(int32_t AIndex) const {
  if (SectionAt(0)) {
    TZefRibbonBackstageSection* s = SectionAt(AIndex);
    if (!s) return {};
    if (!s->Caption().empty()) return s->Caption();
    return "Seite " + std::to_string(AIndex + 1);
  }
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FItems.size())) return {};
  return FItems[static_cast<size_t>(AIndex)];
}

// Entries of the plain list have no glyph, so this returns an empty string for them.
std::string TZefRibbonBackstage::ItemGlyph(int32_t AIndex) const {
  TZefRibbonBackstageSection* s = SectionAt(AIndex);
  return s ? s->Glyph() : std::string();
}

std::string TZefRibbonBackstage::BottomButtonCaption() const {
  return RtlTr(FBottomButtonMode == bbmExit ? "Beenden" : "Schließen");
}

// With three items, 7 becomes 2 and -1 becomes 0. Without items the index is -1, and the first one
// added is selected by the next call.
void TZefRibbonBackstage::ClampActiveIndex() {
  const int32_t n = ItemCount();
  FActiveIndex = n == 0 ? -1 : std::clamp(FActiveIndex, 0, n - 1);
}

void TZefRibbonBackstage::SetActiveIndex(int32_t AValue) {
  FActiveIndex = AValue;
  ClampActiveIndex();
  UpdateLayout();
}

void TZefRibbonBackstage::SetBottomButtonMode(TZefRibbonBackstageBottomButtonMode AValue) {
  if (AValue == FBottomButtonMode) return;
  FBottomButtonMode = AValue;
  Repaint();
}

// Row rectangles are computed on demand, so a repaint is enough to move the rows. A count larger
// than the number of items is kept, but ItemRect then places all rows at the top.
void TZefRibbonBackstage::SetBottomMenuItemCount(int32_t AValue) {
  AValue = std::max(0, AValue);
  if (AValue == FBottomMenuItemCount) return;
  FBottomMenuItemCount = AValue;
  Repaint();
}

void TZefRibbonBackstage::SetBottomMenuReverseOrder(bool AValue) {
  if (AValue == FBottomMenuReverseOrder) return;
  FBottomMenuReverseOrder = AValue;
  Repaint();
}

void TZefRibbonBackstage::SetBottomButtonSeparator(bool AValue) {
  if (AValue == FBottomButtonSeparator) return;
  FBottomButtonSeparator = AValue;
  Repaint();
}

void TZefRibbonBackstage::SetBottomButtonVisible(bool AValue) {
  if (AValue == FBottomButtonVisible) return;
  FBottomButtonVisible = AValue;
  Repaint();
}

void TZefRibbonBackstage::SetItems(std::vector<std::string> AItems) {
  FItems = std::move(AItems);
  ItemsChanged();
}

void TZefRibbonBackstage::AddItem(const std::string& AItem) {
  FItems.push_back(AItem);
  ItemsChanged();
}

void TZefRibbonBackstage::ItemsChanged() {
  ClampActiveIndex();
  UpdateLayout();
}

void TZefRibbonBackstage::SetMenuWidth(float AValue) {
  // Below 160 the column stops shrinking. The sections start at its right edge, so they are laid
  // out again.
  FMenuWidth = std::max(160.0f, AValue);
  UpdateLayout();
}

// Returns false without touching AOut when no ribbon is found or the ribbon is not in the Mac
// presentation, which callers take as the classic look.
bool TZefRibbonBackstage::FindPresenter(TZefRibbonBackstagePresenter& AOut) const {
  // The ribbon that names this backstage, else the first ribbon of the owner; it presents only
  // in the Mac presentation.
  TZefRibbon* ribbon = nullptr;
  if (TComponent* o = Owner())
    for (int32_t i = 0; i < o->ComponentCount() && !ribbon; ++i)
      if (auto* r = dynamic_cast<TZefRibbon*>(o->Components(i)); r && r->Backstage() == this) ribbon = r;
  if (!ribbon) ribbon = ZefRibbonFirstRibbonOf(Owner());
  if (!ribbon || ribbon->EffectivePresentationMode() != rpmMacToolbar) return false;
  AOut.Ribbon = ribbon;
  AOut.MacTheme = ribbon->MacTheme();
  // With a native title bar the ribbon's caption height is kept free at the top; otherwise the
  // page starts at 0.
  AOut.TitleInset = ribbon->MacWindow() && ribbon->MacWindow()->NativeTitleBarActive() ? ribbon->CaptionHeight() : 0;
  return true;
}

bool TZefRibbonBackstage::MacStyleActive() const {
  TZefRibbonBackstagePresenter p;
  return FindPresenter(p);
}

float TZefRibbonBackstage::MacTitleInset() const {
  TZefRibbonBackstagePresenter p;
  return FindPresenter(p) ? p.TitleInset : 0;
}

// The Mac look has no bottom button, whatever the property says.
bool TZefRibbonBackstage::BottomButtonShown() const { return FBottomButtonVisible && !MacStyleActive(); }

TRectF TZefRibbonBackstage::BackButtonRect() const {
  if (MacStyleActive()) {
    const float T = MacTitleInset();
    return {10, T + 10, 40, T + 40};
  }
  // Ends at 88, where the first classic row begins, and is as wide as the menu column.
  return {0, 34, FMenuWidth, 88};
}

// Rows fill from the top, except that the last FBottomMenuItemCount items stack up from the
// bottom. MouseMove, MouseUp and both paint methods use this result, so a change here moves the
// drawing and the click area together.
TRectF TZefRibbonBackstage::ItemRect(int32_t AIndex) const {
  const int32_t n = ItemCount(), d = FBottomMenuItemCount;
  const float M = FMenuWidth, H = Height();
  const bool mac = MacStyleActive();
  const float T = mac ? MacTitleInset() : 0;
  const bool top = d < 1 || d > n || AIndex < n - d;
  if (top) {
    if (mac) return {10, T + 52 + kMacPitch * AIndex, M - 10, T + 52 + kMacPitch * AIndex + kMacRow};
    return {0, 88 + kClassicRow * AIndex, M, 88 + kClassicRow * (AIndex + 1)};
  }
  // Reversing mirrors the bottom group within its own slots: with 6 items and 2 at the bottom,
  // item 4 gets slot 5 and item 5 gets slot 4.
  const int32_t k = FBottomMenuReverseOrder ? 2 * n - d - 1 - AIndex : AIndex;
  const float fromBottom = static_cast<float>(n - k);
  // With a height of 600 the lowest row spans 558 to 588, the one above it 526 to 556.
  if (mac) return {10, H - 10 - kMacPitch * fromBottom, M - 10, H + 20 - kMacPitch * fromBottom};
  // With a height of 600 and the separator on, the lowest row spans 480 to 528. The 24 units below
  // it hold the separator line, and the button's row starts at 552.
  const float g = FBottomButtonVisible && FBottomButtonSeparator ? 24 : 0;
  return {0, H - kClassicRow - g - kClassicRow * fromBottom, M, H - g - kClassicRow * fromBottom};
}

TRectF TZefRibbonBackstage::BottomButtonRect() const {
  if (MacStyleActive()) return {};
  return {0, Height() - kClassicRow, FMenuWidth, Height()};
}

TRectF TZefRibbonBackstage::ContentRect() const { return {FMenuWidth, MacTitleInset(), Width(), Height()}; }

void TZefRibbonBackstage::UpdateLayout() {
  // Placing or showing a section calls back into this method through VisibleChanged. The counter
  // turns those nested calls away, so the loop finishes with one consistent index.
  if (Destroying() || FUpdatingLayout > 0) return;
  ++FUpdatingLayout;
  // Lowers the counter on every way out, including an exception; a counter left raised would block
  // later layouts for good.
  struct TGuard {
    int32_t& Counter;
    ~TGuard() { --Counter; }
  } guard{FUpdatingLayout};
  const TRectF r = ContentRect();
  int32_t i = 0;
  for (int32_t c = 0; c < ChildrenCount(); ++c) {
    auto* s = dynamic_cast<TZefRibbonBackstageSection*>(Children(c));
    if (!s) continue;
    s->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    // A section is visible only while the backstage itself is, so hiding the backstage and laying
    // out again hides the active page too.
    s->SetVisible(Visible() && i == FActiveIndex);
    s->SetHitTest(i == FActiveIndex);
    ++i;
  }
  Repaint();
}

void TZefRibbonBackstage::ChildrenChanged() {
  TControl::ChildrenChanged();
  if (Destroying()) return;
  UpdateLayout();
}

void TZefRibbonBackstage::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  const bool back = Contains(BackButtonRect(), X, Y);
  const bool bottom = BottomButtonShown() && Contains(BottomButtonRect(), X, Y);
  // The loop ends at the first hit, and the page repaints only when one of the three hover values
  // differs from the last move.
  int32_t hot = -1;
  for (int32_t i = 0, n = ItemCount(); i < n && hot < 0; ++i)
    if (Contains(ItemRect(i), X, Y)) hot = i;
  if (back == FBackButtonHot && bottom == FBottomButtonHot && hot == FHotIndex) return;
  FBackButtonHot = back;
  FBottomButtonHot = bottom;
  FHotIndex = hot;
  Repaint();
}

void TZefRibbonBackstage::DoMouseLeave() {
  TControl::DoMouseLeave();
  if (FHotIndex < 0 && !FBackButtonHot && !FBottomButtonHot) return;
  FHotIndex = -1;
  FBackButtonHot = false;
  FBottomButtonHot = false;
  Repaint();
}

void TZefRibbonBackstage::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  // Acts on release, testing the back button, then the bottom button, then the rows; the first hit
  // ends the method.
  if (Contains(BackButtonRect(), X, Y)) {
    SetVisible(false);
    return;
  }
  if (BottomButtonShown() && Contains(BottomButtonRect(), X, Y)) {
    // Ending asks the main window's close query first: unsaved work may refuse.
    if (FBottomButtonMode == bbmExit) Application().Terminate();
    else SetVisible(false);
    return;
  }
  for (int32_t i = 0, n = ItemCount(); i < n; ++i) {
    if (!Contains(ItemRect(i), X, Y)) continue;
    // The page switches before the handler runs, so the handler already finds the new active
    // index. It is called again for a click on the item that is already active.
    SetActiveIndex(i);
    if (OnItemClick) OnItemClick(this, i, ItemCaption(i));
    return;
  }
}

void TZefRibbonBackstage::DrawItemGlyph(TCanvas& ACanvas, int32_t AIndex, const TRectF& ADst, int32_t APixels,
                                        const std::vector<std::string>& ACollections, TAlphaColor AAccent,
                                        TAlphaColor ABase) {
  // A glyph name made of blanks counts as none and draws nothing.
  const std::string glyph = Trim(ItemGlyph(AIndex));
  if (glyph.empty()) return;
  DrawGlyph(this, ACanvas, ZefRibbonGlyphBitmap(glyph, ACollections, APixels, AAccent, ABase), ADst);
}

void TZefRibbonBackstage::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  TZefRibbonBackstagePresenter p;
  if (FindPresenter(p)) PaintMac(ACanvas, p);
  else PaintClassic(ACanvas);
}

void TZefRibbonBackstage::PaintClassic(TCanvas& ACanvas) {
  const float H = Height(), M = FMenuWidth, op = AbsoluteOpacity();
  // Fallback colours for when the owner has no ribbon that supplies its own.
  TAlphaColor surface = 0xFFF4F6F9, accent = 0xFF2D4B73;
  TZefRibbonChromeColors rc{};
  if (ZefRibbonChromeColorsOf(ZefRibbonFirstRibbonOf(Owner()), rc)) {
    surface = rc.SurfaceColor;
    accent = rc.ButtonAccentColor;
  }
  auto fill = [&](const TRectF& r, TAlphaColor c) {
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Fill.Color = c;
    ACanvas.FillRect(r, 0, 0, op);
  };
  auto line = [&](float x1, float y1, float x2, float y2) { ACanvas.DrawLine({x1, y1}, {x2, y2}, op); };
  auto whiteStroke = [&](bool AHot) {
    ACanvas.Stroke.Kind = bkSolid;
    ACanvas.Stroke.Color = 0xFFFFFFFF;
    ACanvas.Stroke.Thickness = AHot ? 1.8f : 1.5f;
  };
  fill(LocalRect(), surface);
  fill({0, 0, M, H}, accent);
  // Back button: a left arrow in a ring.
  const TRectF back = BackButtonRect();
  // White at an alpha of 50 of 255 when hovered, otherwise 20, laid over the accent so it suits
  // whatever colour the ribbon supplies.
  fill(back, FBackButtonHot ? 0x32FFFFFF : 0x14FFFFFF);
  whiteStroke(FBackButtonHot);
  const float by = (back.Top + back.Bottom) / 2;
  ACanvas.DrawEllipse({23, by - 10, 43, by + 10}, op);
  line(38, by, 28, by);
  line(33, by - 5, 28, by);
  line(33, by + 5, 28, by);
  // The line lies in the middle of the 24 unit gap that ItemRect leaves between the lowest row and
  // the button, which runs from H - 72 to H - 48.
  if (FBottomButtonVisible && FBottomButtonSeparator) fill({14, H - 60, M - 14, H - 59}, 0x3CFFFFFF);
  if (FBottomButtonVisible) {
    const TRectF b = BottomButtonRect();
    fill(b, FBottomButtonHot ? 0x32FFFFFF : 0x14FFFFFF);
    whiteStroke(FBottomButtonHot);
    const float x = b.Left, cy = (b.Top + b.Bottom) / 2;
    if (FBottomButtonMode == bbmExit) {
      ACanvas.DrawEllipse({x + 22, cy - 8, x + 38, cy + 8}, op);
      line(x + 30, cy - 12, x + 30, cy - 2);
    } else {
      line(x + 11, cy - 7, x + 25, cy + 7);
      line(x + 25, cy - 7, x + 11, cy + 7);
    }
    // The text call takes no colour, so the fill colour set just before it is the one for the
    // caption.
    ACanvas.Fill.Color = 0xFFFFFFFF;
    ZefRibbonFillText(&ACanvas, {x + 48, b.Top, b.Right - 8, b.Bottom}, BottomButtonCaption(), false, op, 0,
                      taLeading, taCenter);
  }
  const int32_t glyphPx = ZefRibbonGlyphPixels(this, 18);
  for (int32_t i = 0, n = ItemCount(); i < n; ++i) {
    const TRectF r = ItemRect(i);
    // The active row is darkened and does not lighten on hover; the bar at its left edge is what
    // shows the pointer there.
    if (i == FActiveIndex) fill(r, 0x38000000);
    else if (i == FHotIndex) fill(r, 0x30FFFFFF);
    if (i == FHotIndex) fill({r.Left, r.Top, r.Left + 3, r.Bottom}, 0xAAFFFFFF);
    if (i == FActiveIndex) {
      ACanvas.Stroke.Kind = bkSolid;
      ACanvas.Stroke.Color = 0xFFFFFFFF;
      ACanvas.Stroke.Thickness = 1;
      ACanvas.DrawRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, 0, 0, op);
    }
    const float cy = (r.Top + r.Bottom) / 2;
    DrawItemGlyph(ACanvas, i, {r.Left + 17, cy - 9, r.Left + 35, cy + 9}, glyphPx,
                  {"RibbonIconsWhite", "RibbonIconsColor"}, 0xFFFFFFFF, 0);
    ACanvas.Fill.Color = 0xFFFFFFFF;
    ZefRibbonFillText(&ACanvas, {r.Left + 42, r.Top, r.Right - 8, r.Bottom}, ItemCaption(i), false, op, 0, taLeading,
                      taCenter);
  }
  // Covers the surface colour beside the menu; the visible section paints over it as a child.
  fill(ContentRect(), 0xFFF3F3F3);
  // Leaves the canvas without a stroke, so the thickness and white colour used here do not carry
  // over into later drawing.
  ACanvas.Stroke.Kind = bkNone;
  ACanvas.Stroke.Thickness = 1;
}

void TZefRibbonBackstage::PaintMac(TCanvas& ACanvas, const TZefRibbonBackstagePresenter& APresenter) {
  const TZefRibbonMacPalette P = ZefRibbonMacPaletteOf(APresenter.MacTheme);
  const bool dark = ZefRibbonEffectiveMacTheme(APresenter.MacTheme) == rmtDark;
  const float W = Width(), H = Height(), M = FMenuWidth, T = MacTitleInset(), op = AbsoluteOpacity();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Thickness = 1;
  auto fill = [&](const TRectF& r, TAlphaColor c, float radius) {
    ACanvas.Fill.Color = c;
    ACanvas.FillRect(r, radius, radius, op);
  };
  fill(LocalRect(), dark ? 0xFF1E1E1F : 0xFFFFFFFF, 0);
  fill({0, 0, M, H}, dark ? 0xFF2B2B2E : 0xFFE9E9EC, 0);
  ACanvas.Stroke.Color = P.BorderColor;
  ACanvas.DrawLine({M - 0.5f, T}, {M - 0.5f, H}, op);
  // The title strip goes over the menu column across the full width, which is why the column's
  // edge line above starts at T. The line below it reuses the border colour set for that edge.
  if (T > 0) {
    fill({0, 0, W, T}, P.SurfaceColor, 0);
    ACanvas.DrawLine({0, T - 0.5f}, {W, T - 0.5f}, op);
  }
  const TRectF back = BackButtonRect();
  // A radius of 15 on the 30 unit square makes the hover mark a circle.
  if (FBackButtonHot) fill(back, P.HotColor, 15);
  ACanvas.Stroke.Color = P.TextColor;
  ACanvas.Stroke.Thickness = 1.6f;
  const float bx = back.Left, by = (back.Top + back.Bottom) / 2;
  ACanvas.DrawLine({bx + 18, by - 6}, {bx + 12, by}, op);
  ACanvas.DrawLine({bx + 12, by}, {bx + 18, by + 6}, op);
  ACanvas.Stroke.Thickness = 1;
  ACanvas.Font.Style = 0;
  ACanvas.Font.Size = 13;
  const int32_t glyphPx = ZefRibbonGlyphPixels(this, 16);
  for (int32_t i = 0, n = ItemCount(); i < n; ++i) {
    const TRectF r = ItemRect(i);
    const bool selected = i == FActiveIndex;
    if (selected) fill(r, P.AccentColor, 6);
    else if (i == FHotIndex) fill(r, P.HotColor, 6);
    const float cy = (r.Top + r.Bottom) / 2;
    const TRectF g{r.Left + 10, cy - 8, r.Left + 26, cy + 8};
    // On the accent fill of the selected row the white icon set is tried first and tinted white;
    // other rows prefer the coloured set with the palette's colours.
    if (selected)
      DrawItemGlyph(ACanvas, i, g, glyphPx, {"RibbonIconsWhite", "RibbonIconsColor"}, 0xFFFFFFFF, 0);
    else
      DrawItemGlyph(ACanvas, i, g, glyphPx, {"RibbonIconsColor", "RibbonIconsWhite"}, P.AccentColor, P.TextColor);
    ACanvas.Fill.Color = selected ? 0xFFFFFFFF : P.TextColor;
    ZefRibbonFillText(&ACanvas, {r.Left + 34, r.Top, r.Right - 6, r.Bottom}, ItemCaption(i), false, op, 0, taLeading,
                      taCenter);
  }
}

// ---- section ------------------------------------------------------------------------------

TZefRibbonBackstageSection::TZefRibbonBackstageSection(TComponent* AOwner) : TControl(AOwner) {
  SetClipChildren(true);
}

TZefRibbonBackstage* TZefRibbonBackstageSection::ParentBackstage() const {
  return dynamic_cast<TZefRibbonBackstage*>(Parent());
}

void TZefRibbonBackstageSection::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  // A section can also sit in a parent that is not a backstage; then there is no menu to refresh.
  if (auto* b = ParentBackstage()) b->UpdateLayout();
}

void TZefRibbonBackstageSection::SetGlyph(const std::string& AValue) {
  if (AValue == FGlyph) return;
  FGlyph = AValue;
  if (auto* b = ParentBackstage()) b->Repaint();
}

void TZefRibbonBackstageSection::VisibleChanged() {
  TControl::VisibleChanged();
  // Shown again (or borrowed by a dialog): start at the top.
  ScrollTo(0);
  // When the change comes from the backstage's own layout, its counter makes this call return at
  // once; it matters when a section is shown or hidden from elsewhere.
  if (auto* b = ParentBackstage()) b->UpdateLayout();
}

namespace {
// The margin is the free space below the lowest child at the end of the scroll range; the step is
// the distance for one wheel notch.
constexpr float kScrollMargin = 16, kScrollStep = 48;

// Children placed by position and those stacked from the top move with the scroll; the
// others (ground, client, bottom) keep their place.
bool Scrolls(const TControl* AChild) {
  const TAlignLayout a = AChild->Align();
  return a == TAlignLayout::None || a == TAlignLayout::Top || a == TAlignLayout::MostTop;
}
}  // namespace

// Returns how far the content can scroll, or 0 if it fits. With a height of 400 and the lowest
// child ending at 600, the range is 600 + 16 - 400 = 216.
float TZefRibbonBackstageSection::MaxScrollY() const {
  float bottom = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    const auto* c = dynamic_cast<const TControl*>(Children(i));
    // The indicator is itself a child and must not count as content, or it would influence the
    // range it displays.
    if (!c || c == FScrollIndicator || !c->Visible() || !Scrolls(c)) continue;
    // Children have already moved up by FScrollY, so adding it back gives the same range at
    // whatever offset the section stands.
    bottom = std::max(bottom, c->Top() + c->Height() * c->Scale().Y + c->Margins().Bottom + FScrollY);
  }
  return bottom > Height() ? bottom + kScrollMargin - Height() : 0;
}

// Moves the content to AY, limited to the valid range, and then refreshes the indicator. The
// second part also runs when the offset stays the same, because a resize changes the bar's size
// and place.
void TZefRibbonBackstageSection::ScrollTo(float AY) {
  if (Destroying()) return;
  const float y = std::clamp(AY, 0.0f, std::max(MaxScrollY(), 0.0f));
  const float delta = y - FScrollY;
  if (std::fabs(delta) >= 0.01f) {
    FScrollY = y;
    // Stacked children follow the top padding; placed ones move themselves.
    const TBounds p = Padding();
    // Changing the padding moves the stacked children; moving them by hand as well would shift
    // them twice. Scrolling from 0 to 100 turns a top padding of 16 into -84, and a placed child
    // at 50 goes to -50.
    SetPadding({p.Left, p.Top - delta, p.Right, p.Bottom});
    for (int32_t i = 0; i < ChildrenCount(); ++i) {
      auto* c = dynamic_cast<TControl*>(Children(i));
      if (c && c != FScrollIndicator && c->Align() == TAlignLayout::None) c->SetPosition(c->Left(), c->Top() - delta);
    }
  }
  const float max = MaxScrollY();
  // Created at the first real scroll, so a page that fits never gets one. The section owns it, and
  // it takes no mouse input, so it does not block what lies beneath.
  if (FScrollY > 0 && !FScrollIndicator) {
    FScrollIndicator = new TRectangle(this);
    FScrollIndicator->SetParent(this);
    FScrollIndicator->SetHitTest(false);
    FScrollIndicator->Fill.Color = 0x60000000;
    FScrollIndicator->Stroke.Kind = bkNone;
    FScrollIndicator->XRadius = FScrollIndicator->YRadius = 2;
  }
  if (!FScrollIndicator) return;
  // Shown only while scrolled, so the page at the top looks as it always did.
  FScrollIndicator->SetVisible(FScrollY > 0 && max > 0);
  // Past this point max is above 0, which the division below relies on.
  if (!FScrollIndicator->Visible()) return;
  const float H = Height(), total = H + max;
  // The bar's share of the height equals the visible share of the content, but at least 24. With H
  // = 400 and max = 216 it is about 260 high, and at the full offset its top is at 140, so it ends
  // at the lower edge.
  const float h = std::max(24.0f, H * H / total), top = (H - h) * FScrollY / max;
  FScrollIndicator->SetBounds(Width() - 6, top, 4, h);
  FScrollIndicator->BringToFront();
}

void TZefRibbonBackstageSection::MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) {
  TControl::MouseWheel(AShift, AWheelDelta, AHandled);
  // When there is nothing to scroll the event stays unhandled, so a parent can still use it. At
  // either end of a scrollable page it counts as handled.
  if (AHandled || MaxScrollY() <= 0) return;
  // 120 is one notch of the wheel.
  ScrollTo(FScrollY - kScrollStep * static_cast<float>(AWheelDelta) / 120.0f);
  AHandled = true;
}

void TZefRibbonBackstageSection::Resized() {
  TControl::Resized();
  // A taller window may show everything: keep the offset within the new range.
  ScrollTo(FScrollY);
}

// ---- action tile --------------------------------------------------------------------------

TZefRibbonBackstageAction::TZefRibbonBackstageAction(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 650, 86);
  SetCursor(crHandPoint);
}

// Searches through the parents, since a tile may sit in nested containers inside a section.
// Returns null outside a backstage, and Paint then uses the classic look.
TZefRibbonBackstage* TZefRibbonBackstageAction::OwningBackstage() const {
  for (TFmxObject* o = Parent(); o; o = o->Parent())
    if (auto* b = dynamic_cast<TZefRibbonBackstage*>(o)) return b;
  return nullptr;
}

// AField refers to the text field to change, so one compare and repaint serves several texts.
void TZefRibbonBackstageAction::SetText(std::string& AField, const std::string& AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Repaint();
}

// Affects the heading and description of an enabled tile in the classic look; the Mac look takes
// its colours from the palette.
void TZefRibbonBackstageAction::SetTextColor(TAlphaColor AValue) {
  if (AValue == FTextColor) return;
  FTextColor = AValue;
  Repaint();
}

void TZefRibbonBackstageAction::SetTileWidth(float AValue) {
  if (std::fabs(AValue - FTileWidth) < 0.01f) return;
  // The tile is the framed part with glyph and caption; the control's own width also holds the
  // heading and description to its right.
  FTileWidth = std::max(80.0f, AValue);
  Repaint();
}

void TZefRibbonBackstageAction::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  // A disabled tile does not take on the pressed look, while MouseUp clears it even if the tile
  // was disabled in between.
  if (AButton != mbLeft || !Enabled()) return;
  FMouseDown = true;
  Repaint();
}

void TZefRibbonBackstageAction::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  FMouseDown = false;
  Repaint();
}

void TZefRibbonBackstageAction::DoMouseEnter() {
  TControl::DoMouseEnter();
  Repaint();
}

void TZefRibbonBackstageAction::DoMouseLeave() {
  TControl::DoMouseLeave();
  // Leaving drops the pressed look, and coming back with the button still down does not restore
  // it.
  FMouseDown = false;
  Repaint();
}

void TZefRibbonBackstageAction::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const float op = AbsoluteOpacity(), W = Width(), H = Height();
  const bool enabled = Enabled(), hot = IsMouseOver();
  // In a control narrower than the tile width, the tile shrinks to the control.
  const TRectF tile{0, 0, std::min(FTileWidth, W), H};
  TZefRibbonBackstagePresenter p;
  TZefRibbonBackstage* owner = OwningBackstage();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Thickness = 1;
  auto text = [&](const TRectF& r, const std::string& s, bool wrap, TTextAlign h, TTextAlign v) {
    ZefRibbonFillText(&ACanvas, r, s, wrap, op, 0, h, v);
  };
  if (owner && owner->FindPresenter(p)) {
    const TZefRibbonMacPalette P = ZefRibbonMacPaletteOf(p.MacTheme);
    // Half a unit in on each side, so the one unit border lies inside the tile and is not cut at
    // its edges.
    const TRectF t{tile.Left + 0.5f, tile.Top + 0.5f, tile.Right - 0.5f, tile.Bottom - 0.5f};
    // Disabled wins over pressed, and pressed over hovered; the classic branch below follows the
    // same order.
    ACanvas.Fill.Color = !enabled ? P.SurfaceColor : FMouseDown ? P.PressedColor : hot ? P.HotColor : P.SurfaceColor;
    ACanvas.FillRect(t, 10, 10, op);
    ACanvas.Stroke.Color = P.BorderColor;
    ACanvas.DrawRectOnEdges(t, 10, 10, AllCorners, op);
    if (!FGlyph.empty()) {
      // Centres the 28 unit glyph: in a tile 100 wide it starts at 36 and ends at 64.
      const float gx = (t.Left + t.Right - 28) / 2;
      DrawGlyph(this, ACanvas,
                ZefRibbonGlyphBitmap(FGlyph, {"RibbonIconsColor", "RibbonIconsWhite"}, ZefRibbonGlyphPixels(this, 28),
                                     P.AccentColor, P.TextColor),
                {gx, t.Top + 14, gx + 28, t.Top + 42});
    }
    const TAlphaColor main = enabled ? P.TextColor : P.MutedTextColor;
    // Heading and description start 18 right of the tile and run to the control's edge. The
    // heading stays on one line, the description wraps.
    const float tx = t.Right + 18;
    ACanvas.Font.Style = 0;
    ACanvas.Font.Size = 11;
    ACanvas.Fill.Color = main;
    text({t.Left + 8, t.Top + 46, t.Right - 8, t.Bottom - 6}, FCaption, true, taCenter, taCenter);
    ACanvas.Font.Size = 15;
    ACanvas.Font.Style = fsBold;
    text({tx, 4, W, 30}, FHeading, false, taLeading, taCenter);
    ACanvas.Font.Size = 12;
    ACanvas.Font.Style = 0;
    ACanvas.Fill.Color = P.MutedTextColor;
    text({tx, 32, W, H}, FDescription, true, taLeading, taLeading);
    return;
  }
  ACanvas.Fill.Color = !enabled ? 0xFFF0F0F0 : FMouseDown ? 0xFFD4E8F6 : hot ? 0xFFE5F1FB : 0xFFFFFFFF;
  ACanvas.FillRect(tile, 0, 0, op);
  ACanvas.Stroke.Color = 0xFF8F8F8F;
  ACanvas.DrawRect(tile, 0, 0, op);
  if (!FGlyph.empty()) {
    // Asks for a bitmap at the pixel size that matches 34 units on this control, so the glyph is
    // not blurred by scaling.
    const int32_t px = ZefRibbonGlyphPixels(this, 34);
    const float gx = (tile.Left + tile.Right - 34) / 2;
    DrawGlyph(this, ACanvas,
              ZefRibbonGlyphBitmapSized(FGlyph, {"RibbonLargeIconsColor", "RibbonIconsColor", "RibbonLargeIconsWhite"},
                                        px, px, 0xFF2A6FD6, 0xFF4B5966),
              {gx, tile.Top + 11, gx + 34, tile.Top + 45});
  }
  const float tx = tile.Right + 18;
  ACanvas.Font.Family = kBrandFont;
  ACanvas.Font.Style = 0;
  ACanvas.Font.Size = 11;
  ACanvas.Fill.Color = enabled ? 0xFF202020 : 0xFF8A8A8A;
  text({tile.Left + 8, tile.Top + 47, tile.Right - 8, tile.Bottom - 5}, FCaption, true, taCenter, taCenter);
  // The tile's own text colour applies to heading and description; a disabled tile greys them
  // together with its caption.
  const TAlphaColor own = enabled ? FTextColor : 0xFF8A8A8A;
  ACanvas.Font.Size = 18;
  ACanvas.Fill.Color = own;
  text({tx, 2, W, 31}, FHeading, false, taLeading, taCenter);
  ACanvas.Font.Size = 11;
  text({tx, 32, W, H}, FDescription, true, taLeading, taLeading);
}
