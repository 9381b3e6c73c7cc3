/*
 * Lays out, paints and runs a ribbon button, and holds the caption, colour and ribbon lookup
 * helpers that it relies on. Setters that change the wanted size go through RequestLayout to the
 * parent container; setters that change only the look just repaint. Paint resolves the ribbon
 * afresh each time, so colours follow the current style, and it shares its font size and caption
 * measurements with LargeCaptionRect. Mouse and command calls meet in OpenDropDownAt or
 * RunSplitMain, or end in a plain click when there is no drop-down. Application handlers can run
 * in the middle of these paths, so the code checks afterwards that the button or its drop-down is
 * still there.
 */
#include "ui/ribbon/zefRibbon.Button.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Math.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.QuickAccessBar.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

// The text, muted, border and glyph colours serve when no ribbon is found, for example for a
// button on a bare form. The top byte is the alpha.
constexpr TAlphaColor kFallbackText = 0xFF1F2933;
constexpr TAlphaColor kFallbackMuted = 0xFF677482;
constexpr TAlphaColor kFallbackBorder = 0xFFB7C1CC;
constexpr TAlphaColor kFallbackGlyph = 0xFF2F3B46;
// Fills the badge whenever the button has no accent colour of its own, whether or not there is a
// ribbon.
constexpr TAlphaColor kFallbackBadge = 0xFF2D7BD6;
// The large caption font: one point below the canvas font, at least 9.
constexpr float kLargeDelta = -1, kLargeMin = 9;
// Lines longer than this are measured word by word (a hostile caption stays linear).
constexpr size_t kDirectMeasureBytes = 200;
// Opener chains of nested menus are followed this deep at most.
constexpr int kMaxOpenerDepth = 256;

// Looks at the alpha byte alone, so 0x00FFFFFF counts as transparent although it is not 0.
bool IsTransparent(TAlphaColor c) { return (c >> 24) == 0; }

// Splits at any of the separator characters; empty pieces stay.
std::vector<std::string_view> SplitAny(std::string_view s, std::string_view seps) {
  // The pieces are views into s, so the text behind s must outlive the result.
  std::vector<std::string_view> out;
  size_t start = 0;
  // Runs one step past the end so that the last piece is pushed too: "a b" gives "a" and "b", and
  // an empty text gives one empty piece.
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || seps.find(s[i]) != std::string_view::npos) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Drops spaces and control characters at both ends. The unsigned cast matters: as signed values,
// UTF-8 bytes from 0x80 up would compare below a space and be cut off.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The width of the widest piece of the caption between separators, with 4 units of slack, or 0
// when no piece has a width.
float WidestPiece(std::string_view ACaption, std::string_view ASeps, float ASize, float ADelta, float AMin) {
  // Kept in a named variable because the pieces point into it while they are measured.
  const std::string d = ZefRibbonDisplayCaption(ACaption);
  float w = 0;
  for (std::string_view piece : SplitAny(d, ASeps))
    if (!piece.empty()) w = std::max(w, ZefRibbonTextWidth(piece, 0, ASize, ADelta, AMin));
  return w > 0 ? w + 4 : 0;
}

// Greedy word wrap of the display caption; AMeasure gives the width of a text.
template <class TMeasure>
std::vector<std::string> WrapLines(std::string_view ACaption, float AMaxWidth, const TMeasure& AMeasure,
                                   float APadding) {
  std::vector<std::string> lines;
  const std::string d = ZefRibbonDisplayCaption(ACaption);
  // An empty caption gives no lines at all, while one made only of blanks gives a single empty
  // line. "a||b" gives three lines, the middle one empty.
  if (d.empty()) return lines;
  // Paragraphs at CR LF, CR or LF.
  std::vector<std::string_view> paragraphs;
  size_t start = 0;
  // Also runs once at the end of the text to close the last paragraph, so a trailing break leaves
  // an empty paragraph behind it.
  for (size_t i = 0; i <= d.size(); ++i) {
    if (i < d.size() && d[i] != '\r' && d[i] != '\n') continue;
    paragraphs.push_back(std::string_view(d).substr(start, i - start));
    // Skips the LF of a CR LF pair; otherwise each such pair would add an empty paragraph.
    if (i + 1 < d.size() && d[i] == '\r' && d[i + 1] == '\n') ++i;
    start = i + 1;
  }
  for (std::string_view para : paragraphs) {
    std::string line;
    float lineWidth = 0;
    for (std::string_view raw : SplitAny(Trim(para), " ")) {
      const std::string_view word = Trim(raw);
      if (word.empty()) continue;
      // The first word of a line is taken without a width check, so a word wider than the limit
      // gets a line of its own and overflows instead of being lost or looping.
      if (line.empty()) {
        line = word;
        lineWidth = AMeasure(line);
        continue;
      }
      // Both widths in the long form contain the measuring padding, the line so far and the added
      // word, so APadding is taken off once to leave it in the sum a single time.
      std::string candidate = line;
      candidate += ' ';
      candidate += word;
      // Long lines grow by the width of the added word instead of being measured whole.
      const float w = candidate.size() <= kDirectMeasureBytes
                          ? AMeasure(candidate)
                          : lineWidth + AMeasure(std::string(" ") + std::string(word)) - APadding;
      // A limit of 0 or less turns wrapping off and leaves just the explicit breaks. With a limit
      // of 50, a line of 30 that would grow to 58 is closed and the word starts the next line.
      if (AMaxWidth > 0 && w > AMaxWidth) {
        lines.push_back(std::move(line));
        line = word;
        lineWidth = AMeasure(line);
      } else {
        line = std::move(candidate);
        lineWidth = w;
      }
    }
    // Pushed even when empty, which is what keeps a blank paragraph as a blank line.
    lines.push_back(std::move(line));
  }
  return lines;
}

// R must not be null here; callers ask MacPresentation first, which accepts null and answers
// false.
TZefRibbonMacPalette PaletteOf(const TZefRibbon* R) { return ZefRibbonMacPaletteOf(R->MacTheme()); }

bool MacPresentation(const TZefRibbon* R) { return R && R->EffectivePresentationMode() == rpmMacToolbar; }

// Climbs the owner chain and, at each level, searches the components owned there. The nearest
// level wins, and within a level the lowest component index.
TZefRibbon* FirstRibbonOwnedFrom(TComponent* AOwner) {
  for (TComponent* o = AOwner; o; o = o->Owner())
    for (int32_t i = 0; i < o->ComponentCount(); ++i)
      if (auto* r = dynamic_cast<TZefRibbon*>(o->Components(i))) return r;
  return nullptr;
}

// Tries the object and its parents first, then the openers of an enclosing menu, then the owners.
// The opener step is needed because an open menu is parented to the form, so its parent chain no
// longer passes through the ribbon.
TZefRibbon* FindRibbonDepth(TFmxObject* C, int ADepth) {
  if (!C) return nullptr;
  for (TFmxObject* p = C; p; p = p->Parent())
    if (auto* r = dynamic_cast<TZefRibbon*>(p)) return r;
  if (!dynamic_cast<TControl*>(C)) return FirstRibbonOwnedFrom(C->Owner());
  if (TZefRibbonPopupMenu* menu = ZefRibbonFindPopupMenu(C)) {
    // The depth limit ends the recursion if menus name each other as openers; the search then
    // falls back to the owner of the menu.
    if (menu->OpenerControl() && ADepth < kMaxOpenerDepth)
      if (TZefRibbon* r = FindRibbonDepth(menu->OpenerControl(), ADepth + 1)) return r;
    return FirstRibbonOwnedFrom(menu->Owner());
  }
  return FirstRibbonOwnedFrom(C->Owner());
}

// Restores the canvas font size when the scope ends, also on failure.
class TFontSizeScope {
 public:
  // FSaved is initialised before the body changes the size, so it holds the caller's value.
  TFontSizeScope(TCanvas& ACanvas, float ASize) : FCanvas(ACanvas), FSaved(ACanvas.Font.Size) {
    ACanvas.Font.Size = ASize;
  }
  ~TFontSizeScope() { FCanvas.Font.Size = FSaved; }
  // Not copyable, since a copy would restore the size a second time at a moment of its own.
  TFontSizeScope(const TFontSizeScope&) = delete;
  TFontSizeScope& operator=(const TFontSizeScope&) = delete;

 private:
  TCanvas& FCanvas;
  float FSaved;
};

}  // namespace

// ---- Caption routines ---------------------------------------------------------------------

std::string ZefRibbonDisplayCaption(std::string_view ACaption) {
  // The bar character is the caption's own mark for a line break: "Save|As" becomes two lines.
  std::string s(ACaption);
  std::replace(s.begin(), s.end(), '|', '\n');
  return s;
}

// Splits at line breaks only, so the result is the width the caption needs when it is not wrapped
// any further.
float ZefRibbonCaptionWidth(std::string_view ACaption, float ASize, float ASizeDelta, float AMinSize) {
  return WidestPiece(ACaption, "\n\r", ASize, ASizeDelta, AMinSize);
}

// Splits at blanks as well, so "Print Preview" gives the wider of the two words. PreferredWidth
// uses it as a floor to keep words from overflowing their line.
float ZefRibbonLongestWordWidth(std::string_view ACaption, float ASize, float ASizeDelta, float AMinSize) {
  return WidestPiece(ACaption, "\t\n\r ", ASize, ASizeDelta, AMinSize);
}

// Needs no canvas, so layout code can ask for the line count before anything is painted. These
// widths include ZefRibbonTextPadding, which is passed on for the long-line sum.
int32_t ZefRibbonWrapLineCount(std::string_view ACaption, float AMaxWidth, float ASize, float ASizeDelta,
                               float AMinSize) {
  auto measure = [&](const std::string& t) { return ZefRibbonTextWidth(t, 0, ASize, ASizeDelta, AMinSize); };
  return static_cast<int32_t>(WrapLines(ACaption, AMaxWidth, measure, ZefRibbonTextPadding).size());
}

// Measures with the font the canvas has at this moment, so the caller must set the size before the
// call, as LargeCaptionRect and Paint do. These widths are summed with no padding to take off.
std::vector<std::string> ZefRibbonWrapCaption(TCanvas* ACanvas, std::string_view ACaption, float AMaxWidth) {
  auto measure = [&](const std::string& t) { return ZefRibbonCanvasTextWidth(ACanvas, t); };
  return WrapLines(ACaption, AMaxWidth, measure, 0);
}

// The narrowest whole width from ALow to AHigh at which the caption fits in AMaxLines. Both ends
// are rounded up and are at least 1; when even the upper end needs more lines, the upper end is
// returned.
float ZefRibbonMinWrapWidth(std::string_view ACaption, int32_t AMaxLines, float ALow, float AHigh, float ASize,
                            float ASizeDelta, float AMinSize) {
  const int64_t lo = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(ALow)));
  const int64_t hi = std::max<int64_t>(lo, static_cast<int64_t>(std::ceil(AHigh)));
  auto fits = [&](int64_t w) {
    return ZefRibbonWrapLineCount(ACaption, static_cast<float>(w), ASize, ASizeDelta, AMinSize) <= AMaxLines;
  };
  // Greedy wrapping never needs more lines at a wider width, so the first fitting width is
  // found by halving the range.
  if (!fits(hi)) return static_cast<float>(hi);
  int64_t a = lo, b = hi;
  // Keeps b at a width that fits and everything below a at widths that do not. For 41 to 60 with
  // 47 as the first fit, it tries 50, 45, 48, 47 and 46, and ends with 47.
  while (a < b) {
    const int64_t m = a + (b - a) / 2;
    if (fits(m)) b = m;
    else a = m + 1;
  }
  return static_cast<float>(a);
}

bool ZefRibbonCaptionHasBreakPoint(std::string_view ACaption) {
  return ZefRibbonDisplayCaption(ACaption).find_first_of("\n\r ") != std::string::npos;
}

bool ZefRibbonCaptionHasLineBreak(std::string_view ACaption) {
  return ZefRibbonDisplayCaption(ACaption).find_first_of("\n\r") != std::string::npos;
}

void ZefRibbonDrawWrappedCaption(TCanvas* ACanvas, const TRectF& ARect, std::string_view ACaption,
                                 TTextAlign AHorzAlign, TTextAlign AVertAlign, float AOpacity, float ALineFactor) {
  // An empty rectangle has to stop here: a width of 0 would reach the wrapping code as no limit.
  if (!ACanvas || ARect.Width() <= 0 || ARect.Height() <= 0) return;
  const std::vector<std::string> lines = ZefRibbonWrapCaption(ACanvas, ACaption, ARect.Width());
  if (lines.empty()) return;
  // "Ag" has both an ascender and a descender, so the line height does not depend on the letters
  // in the caption.
  const float lineH = std::max(1.0f, ZefRibbonCanvasTextHeight(ACanvas, "Ag"));
  const float step = std::max(1.0f, lineH * ALineFactor);
  const size_t n = lines.size();
  // The last line counts with its full height, the ones before it with the step. Two lines of
  // height 20 at a factor of 0.9 take 20 + 18 = 38, so in a height of 50 centred text starts 6
  // below the top.
  const float total = n == 1 ? lineH : lineH + static_cast<float>(n - 1) * step;
  // Centred text that is too tall starts at the top edge. Trailing text is not held there: its
  // last line stays at the bottom and the first ones may rise above the rectangle.
  float top = ARect.Top + std::max(0.0f, (ARect.Height() - total) / 2);
  if (AVertAlign == taLeading) top = ARect.Top;
  else if (AVertAlign == taTrailing) top = ARect.Bottom - total;
  for (size_t i = 0; i < n; ++i) {
    const float y = top + static_cast<float>(i) * step;
    if (y > ARect.Bottom + lineH) break;  // the rest lies below the control
    ZefRibbonFillText(ACanvas, {ARect.Left, y, ARect.Right, y + lineH}, lines[i], false, AOpacity, 0, AHorzAlign,
                      taLeading);
  }
}

TZefRibbon* ZefRibbonFindRibbon(TFmxObject* AControl) { return FindRibbonDepth(AControl, 0); }

// Unlike ZefRibbonFindRibbon, looks strictly above the control and follows neither openers nor
// owners, so a button in a menu parented to the form gets null.
TZefRibbon* ZefRibbonParentRibbon(const TFmxObject* AControl) {
  for (TFmxObject* p = AControl ? AControl->Parent() : nullptr; p; p = p->Parent())
    if (auto* r = dynamic_cast<TZefRibbon*>(p)) return r;
  return nullptr;
}

// The search includes the control itself, so a menu passed in comes back as its own result.
TZefRibbonPopupMenu* ZefRibbonFindPopupMenu(TFmxObject* AControl) {
  for (TFmxObject* p = AControl; p; p = p->Parent())
    if (auto* m = dynamic_cast<TZefRibbonPopupMenu*>(p)) return m;
  return nullptr;
}

// Checks the direct parent only; a control nested deeper inside a compact group does not count.
bool ZefRibbonInCompactGroup(const TControl* AControl) {
  auto* g = AControl ? dynamic_cast<TZefRibbonGroup*>(AControl->Parent()) : nullptr;
  return g && g->Compact();
}

TCommonCustomForm* ZefRibbonOwningForm(TControl* AControl) { return AControl ? AControl->ParentForm() : nullptr; }

// The nearest ancestor that does not clip its children, because a clipping one would cut the
// drop-down off at its own edges. Null when all ancestors clip.
TControl* ZefRibbonDropDownHost(TControl* AControl) {
  for (TControl* p = AControl ? AControl->ParentControl() : nullptr; p; p = p->ParentControl())
    if (!p->ClipChildren()) return p;
  return nullptr;
}

// ---- Colours and images -------------------------------------------------------------------

TAlphaColor ZefRibbonTextColor(const TZefRibbon* R) { return R ? R->TextColor() : kFallbackText; }
TAlphaColor ZefRibbonMutedTextColor(const TZefRibbon* R) { return R ? R->MutedTextColor() : kFallbackMuted; }
TAlphaColor ZefRibbonBorderColor(const TZefRibbon* R) { return R ? R->BorderColor() : kFallbackBorder; }

// The button's own colour wins, then the Mac palette, then the ribbon, then the fallback. A colour
// of 0 on the button means that none was set.
TAlphaColor ZefRibbonResolveGlyphColor(const TZefRibbon* R, const TZefRibbonButton* B) {
  if (B && B->GlyphColor() != 0) return B->GlyphColor();
  if (MacPresentation(R)) return PaletteOf(R).TextColor;
  return R ? R->GlyphBaseColor() : kFallbackGlyph;
}

// Same order as the glyph colour, but 0 is a valid answer here: it means no accent, when there is
// no ribbon or the ribbon does not use style glyph colours.
TAlphaColor ZefRibbonResolveAccentColor(const TZefRibbon* R, const TZefRibbonButton* B) {
  if (B && B->GlyphAccentColor() != 0) return B->GlyphAccentColor();
  if (MacPresentation(R)) return PaletteOf(R).AccentColor;
  if (!R || !R->UseStyleGlyphColors()) return 0;
  return B && B->InQuickAccessBar() ? R->QATButtonAccentColor() : R->ButtonAccentColor();
}

// Names the glyph collections with the preferred one first. The black style puts the white sets
// first, as does an opaque white accent on the quick access bar; the lists for large buttons name
// the small sets after the large ones.
std::vector<std::string> ZefRibbonGlyphCollections(const TZefRibbon* R, const TZefRibbonButton* B, bool ALarge) {
  const bool black = R && R->Style() == zrsStyle2026Black;
  if (B && B->InQuickAccessBar()) {
    if (!R || (!black && R->QATButtonAccentColor() != 0xFFFFFFFF))
      return {"QuickAccessColor", "QuickAccessWhite", "RibbonIconsColor", "RibbonIconsWhite"};
    return {"QuickAccessWhite", "QuickAccessColor", "RibbonIconsWhite", "RibbonIconsColor"};
  }
  if (ALarge) {
    if (black) return {"RibbonLargeIconsWhite", "RibbonLargeIconsColor", "RibbonIconsWhite", "RibbonIconsColor"};
    return {"RibbonLargeIconsColor", "RibbonLargeIconsWhite", "RibbonIconsColor", "RibbonIconsWhite"};
  }
  if (black) return {"RibbonIconsWhite", "RibbonIconsColor"};
  return {"RibbonIconsColor", "RibbonIconsWhite"};
}

// PreferredWidth, Paint and DrawBadge all take the width from here, so the room kept free matches
// the badge drawn. A text 5.3 wide gives 6 + 8 = 14. The 8 passed as the size must match the font
// size in DrawBadge.
float ZefRibbonBadgeWidth(std::string_view ABadge) {
  return std::ceil(ZefRibbonTextWidth(ABadge, 0, 8, 0, 0)) + 8;
}

// The smallest rectangle around the pixels with any alpha at all. Paint fits image-list pictures
// by it, so transparent margins do not make them look small.
TRectF ZefRibbonOpaqueBounds(const TBitmap& ABitmap) {
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  if (w <= 0 || h <= 0) return {};
  const TRectF whole{0, 0, static_cast<float>(w), static_cast<float>(h)};
  const uint8_t* px = ABitmap.Pixels();
  if (!px) return whole;
  const size_t stride = static_cast<size_t>(ABitmap.Stride());
  // Starts with inverted bounds, so the first visible pixel sets all four sides and r stays -1 if
  // there is none.
  int32_t l = w, t = h, r = -1, b = -1;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are found through the stride, since a row in memory may be longer than its pixels. Each
    // pixel takes 4 bytes with the alpha last.
    const uint8_t* row = px + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x)
      if (row[static_cast<size_t>(x) * 4 + 3] != 0) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  }
  // A fully transparent picture gives its whole area, so the caller still gets a source rectangle
  // with a size.
  if (r < 0) return whole;
  // The right and bottom edges are exclusive: visible columns 2 to 13 give 2 and 14, a width of
  // 12.
  return {static_cast<float>(l), static_cast<float>(t), static_cast<float>(r + 1), static_cast<float>(b + 1)};
}

// Scales ASrc evenly, up or down, to fit the zone and the two limits, and centres it. A limit of 0
// or less is ignored. A 32 by 16 picture in a zone 20 wide and 24 high with limits of 16 is scaled
// by 0.5 to 16 by 8, with margins of 2 and 8.
TRectF ZefRibbonFitRect(const TRectF& AZone, const TRectF& ASrc, float AMaxW, float AMaxH) {
  if (AZone.Width() <= 0 || AZone.Height() <= 0) return {};
  const float w = std::max(1.0f, ASrc.Width()), h = std::max(1.0f, ASrc.Height());
  float s = std::min(AZone.Width() / w, AZone.Height() / h);
  if (AMaxW > 0) s = std::min(s, AMaxW / w);
  if (AMaxH > 0) s = std::min(s, AMaxH / h);
  if (s <= 0) s = 1;
  const float dw = w * s, dh = h * s;
  const float l = AZone.Left + (AZone.Width() - dw) / 2, t = AZone.Top + (AZone.Height() - dh) / 2;
  return {l, t, l + dw, t + dh};
}

// ---- TZefRibbonButton ---------------------------------------------------------------------

TZefRibbonButton::TZefRibbonButton(TComponent* AOwner) : TControl(AOwner) {
  SetSize(34, 24);
  SetShowHint(true);
}

// Free notifications go both ways and a drop-down menu also watches its opener, so the button
// never removes one: a stale one only reaches a Notification that finds nothing to clear.
TZefRibbonButton::~TZefRibbonButton() { BeginDestroy(); }

void TZefRibbonButton::SwapNotification(TComponent*, TComponent* ANew) {
  // Asks the new component to report its removal; without that, a freed image list or menu would
  // leave a dangling pointer in the fields.
  if (ANew) ANew->FreeNotification(this);
}

void TZefRibbonButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // Each field is tested on its own, because one image list may serve as both the small and the
  // large one.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  if (AComponent == FDropDownControl) FDropDownControl = nullptr;
}

// Passes the request to the container that places the button. A group on a page is laid out
// through the page; a parent that is none of the ribbon containers is just repainted, and without
// a parent nothing happens.
void TZefRibbonButton::RequestLayout() {
  // During destruction the container must not be made to lay out a button that is going away.
  if (Destroying()) return;
  TFmxObject* p = Parent();
  if (auto* g = dynamic_cast<TZefRibbonGroup*>(p)) {
    if (auto* page = dynamic_cast<TZefRibbonPage*>(g->Parent())) page->UpdateLayout();
    else g->UpdateLayout();
  } else if (auto* bar = dynamic_cast<TZefRibbonQuickAccessBar*>(p)) {
    bar->UpdateLayout();
  } else if (auto* menu = dynamic_cast<TZefRibbonPopupMenu*>(p)) {
    menu->UpdateLayout();
  } else if (auto* pc = dynamic_cast<TControl*>(p)) {
    pc->Repaint();
  }
}

void TZefRibbonButton::VisibleChanged() { RequestLayout(); }

void TZefRibbonButton::SetBadge(const std::string& AValue) {
  if (AValue == FBadge) return;
  FBadge = AValue;
  Repaint();
}

void TZefRibbonButton::SetButtonColor(TAlphaColor AValue) {
  if (AValue == FButtonColor) return;
  FButtonColor = AValue;
  Repaint();
}

void TZefRibbonButton::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  auto plain = [](std::string_view c) {
    std::string s = ZefRibbonDisplayCaption(c);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
  };
  // Has to be taken before FCaption changes, since it shows whether the tooltip still matches the
  // old caption. If the caption "Save|As" becomes "Open", the hint "Save As" becomes "Open", while
  // a hint such as "Saves a copy" stays.
  const std::string oldPlain = plain(FCaption);
  FCaption = AValue;
  // The tooltip follows the caption unless it was set to something else.
  if (Hint().empty() || Hint() == oldPlain) SetHint(plain(FCaption));
  // Every caption change decides this anew from the hint, so a ShowHint value set earlier by the
  // caller does not last.
  SetShowHint(!Hint().empty());
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetChecked(bool AValue) {
  if (AValue == FChecked) return;
  FChecked = AValue;
  Repaint();
}

void TZefRibbonButton::SetDropDownControl(TControl* AValue) {
  if (AValue == FDropDownControl) return;
  TControl* old = FDropDownControl;
  FDropDownControl = AValue;
  SwapNotification(old, AValue);
}

void TZefRibbonButton::SetDropDownWidth(float AValue) { FDropDownWidth = std::max(80.0f, AValue); }

void TZefRibbonButton::SetGlyph(const std::string& AValue) {
  if (AValue == FGlyph) return;
  FGlyph = AValue;
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetGlyphAccentColor(TAlphaColor AValue) {
  if (AValue == FGlyphAccentColor) return;
  FGlyphAccentColor = AValue;
  Repaint();
}

void TZefRibbonButton::SetGlyphColor(TAlphaColor AValue) {
  if (AValue == FGlyphColor) return;
  FGlyphColor = AValue;
  Repaint();
}

void TZefRibbonButton::SetImageIndex(TImageIndex AValue) {
  if (AValue == FImageIndex) return;
  FImageIndex = AValue;
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetImages(TCustomImageList* AValue) {
  if (AValue == FImages) return;
  TCustomImageList* old = FImages;
  FImages = AValue;
  SwapNotification(old, AValue);
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetLargeImageIndex(TImageIndex AValue) {
  if (AValue == FLargeImageIndex) return;
  FLargeImageIndex = AValue;
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetLargeImages(TCustomImageList* AValue) {
  if (AValue == FLargeImages) return;
  TCustomImageList* old = FLargeImages;
  FLargeImages = AValue;
  SwapNotification(old, AValue);
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetLargeWidth(float AValue) {
  // 0 or less is stored as 0, meaning no manual width; anything else is at least 28, so 20 becomes
  // 28. PreferredWidth reads the value only in manual mode.
  const float v = AValue <= 0 ? 0 : std::max(28.0f, AValue);
  if (std::fabs(v - FLargeWidth) < 0.01f) return;
  FLargeWidth = v;
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetLargeWidthMode(TZefRibbonButtonWidthMode AValue) {
  if (AValue == FLargeWidthMode) return;
  FLargeWidthMode = AValue;
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetLayout(TZefRibbonButtonLayout AValue) {
  if (AValue == FLayout) return;
  FLayout = AValue;
  // Replaces any height set before, and comes ahead of the layout request so that the container
  // sees the new height.
  SetHeight(AValue == blLarge ? 84 : 24);
  RequestLayout();
  Repaint();
}

void TZefRibbonButton::SetShowCaption(bool AValue) {
  if (AValue == FShowCaption) return;
  FShowCaption = AValue;
  RequestLayout();
  Repaint();
}

// Turns a single number into mode and width: 40 gives manual 40, 10 gives manual 28, and 0 or less
// gives automatic. Writing the fields directly needs one layout request instead of two.
void TZefRibbonButton::ReadLargePreferredWidth(float AValue) {
  if (AValue > 0) {
    FLargeWidthMode = bwmManual;
    FLargeWidth = std::max(28.0f, AValue);
  } else {
    FLargeWidthMode = bwmAuto;
    FLargeWidth = 0;
  }
  RequestLayout();
  Repaint();
}

bool TZefRibbonButton::InCompactGroup() const { return ZefRibbonInCompactGroup(this); }

bool TZefRibbonButton::InQuickAccessBar() const { return dynamic_cast<TZefRibbonQuickAccessBar*>(Parent()) != nullptr; }

float TZefRibbonButton::LargeCaptionGap() const { return InCompactGroup() ? 9 : 10; }
float TZefRibbonButton::LargeLeftPadding() const { return InCompactGroup() ? 3 : 4; }
float TZefRibbonButton::LargeRightPadding() const { return InCompactGroup() ? 3 : 4; }
float TZefRibbonButton::LargeBottomPadding() const { return InCompactGroup() ? 2 : 3; }
float TZefRibbonButton::SmallRightPadding() const { return InCompactGroup() ? 2 : 3; }

// The side of the square the picture is fitted into, before scaling. The quick access bar is
// tested first, so its size holds whatever the layout is.
float TZefRibbonButton::GlyphSize() const {
  if (InQuickAccessBar()) return 20;
  const bool compact = InCompactGroup();
  if (FLayout == blLarge) return compact ? 34 : 36;
  if (FShowCaption) return compact ? 14 : 16;
  return 18;
}

float TZefRibbonButton::GlyphScale() const { return ZefRibbonGlyphScale(const_cast<TZefRibbonButton*>(this)); }

// Looks at the indices and the glyph name alone; whether a list can supply the picture is settled
// later in FindImage.
bool TZefRibbonButton::HasImage() const { return FImageIndex >= 0 || FLargeImageIndex >= 0 || !FGlyph.empty(); }

float TZefRibbonButton::PreferredWidth() const {
  const bool compact = InCompactGroup();
  const bool large = FLayout == blLarge;
  const float captionW = large ? ZefRibbonCaptionWidth(FCaption, 0, kLargeDelta, kLargeMin) : ZefRibbonCaptionWidth(FCaption);
  if (!large) {
    if (!FShowCaption) return 24;
    // Mirrors the small layout in Paint. With a picture and a caption 40 wide the sum is 3 + 6 +
    // 13 + 40 + 4 = 66; Paint starts the text at 22 and stops 3 before the edge, which leaves 41.
    // Change both together.
    float w = SmallRightPadding() + 6;
    if (HasImage()) w += 13;
    w += captionW + 4;
    if (!FBadge.empty()) w += ZefRibbonBadgeWidth(FBadge) + 3;
    return std::max(std::ceil(w), compact ? 26.0f : 34.0f);
  }
  // The upper bound limits only the first guess for a caption that can wrap; a long word, a
  // caption without blanks or the two-line rule may still go past it.
  const float minW = compact ? 44 : 52, maxW = compact ? 52 : 64;
  const float pad = std::max(compact ? 6.0f : 8.0f, LargeLeftPadding() + LargeRightPadding());
  // A manual width skips the automatic bounds and only keeps the floor of 28. Manual mode with a
  // width of 0 falls through to the automatic calculation.
  if (FLargeWidthMode == bwmManual && FLargeWidth > 0) return std::max(28.0f, std::ceil(FLargeWidth));
  float w = captionW + pad;
  if (HasImage()) w = std::max(w, 28.0f);
  // Only captions that can break at a blank and have no explicit break are narrowed here; explicit
  // breaks keep the lines as written.
  if (!ZefRibbonCaptionHasLineBreak(FCaption) && ZefRibbonCaptionHasBreakPoint(FCaption)) {
    float t = ZefRibbonEnsureRange(std::ceil(w), minW, maxW);
    t = std::max(t, ZefRibbonLongestWordWidth(FCaption, 0, kLargeDelta, kLargeMin) + pad);
    // Widens the button until two lines are enough. With a padding of 8 and a caption 90 wide, w
    // is 98 and t is held to 64; if 56 gives three lines, the search runs from 56 to 90, and a
    // first fit at 61 makes the button 69 wide.
    if (ZefRibbonWrapLineCount(FCaption, std::max(1.0f, t - pad), 0, kLargeDelta, kLargeMin) > 2)
      t = ZefRibbonMinWrapWidth(FCaption, 2, t - pad, std::max(1.0f, w - pad), 0, kLargeDelta, kLargeMin) + pad;
    w = t;
  }
  return std::max(minW, std::ceil(w));
}

// Places the caption of a large button below its picture by wrapping it with the real canvas font.
// AGlyphZone must be the zone Paint draws the picture in, or the two would not line up.
void TZefRibbonButton::LargeCaptionRect(TCanvas* ACanvas, bool AHasImage, const TRectF& AGlyphZone,
                                        TRectF& ACaptionRect) const {
  ACaptionRect = {};
  if (!FShowCaption) return;
  const float bottom = Height() - LargeBottomPadding();
  const float avail = std::max(0.0f, Width() - LargeLeftPadding() - LargeRightPadding());
  // Nothing can be measured without a canvas or a width, so the caption gets the whole area from 5
  // down.
  if (!ACanvas || avail <= 0) {
    ACaptionRect = {LargeLeftPadding(), 5, Width() - LargeRightPadding(), bottom};
    return;
  }
  // The same size Paint uses for drawing, so the line count agrees. Paint must call this before it
  // opens its own scope, or the font would shrink twice, from 12 to 10 instead of 11.
  TFontSizeScope font(*ACanvas, std::max(9.0f, ACanvas->Font.Size - 1));
  const size_t n = std::max<size_t>(1, ZefRibbonWrapCaption(ACanvas, FCaption, avail).size());
  const float lineH = std::max(1.0f, ZefRibbonCanvasTextHeight(ACanvas, "Ag"));
  const float step = std::max(1.0f, lineH * CaptionLineFactor());
  const float total = n == 1 ? lineH : lineH + static_cast<float>(n - 1) * step;
  float top = 5;
  if (AHasImage) {
    const float g = std::min(GlyphSize(), std::max(0.0f, AGlyphZone.Height()));
    // The glyph is centred in the zone: a zone of 44 and a glyph of 36 put its bottom at 40, and a
    // gap of 10 starts the caption at 50.
    const float glyphBottom = g <= 0 ? AGlyphZone.Bottom : AGlyphZone.Top + (AGlyphZone.Height() - g) / 2 + g;
    const float top0 = glyphBottom + LargeCaptionGap();
    // Several lines move up when they would not fit above the bottom edge: with the bottom at 81
    // and a text 35 high, the top becomes 46 instead of 50. A single line keeps its place, so
    // neighbouring captions stay level.
    top = n == 1 ? std::max(5.0f, top0) : std::max(5.0f, std::min(top0, bottom - total));
  }
  ACaptionRect = {LargeLeftPadding(), top, Width() - LargeRightPadding(), bottom};
  if (ACaptionRect.Bottom - ACaptionRect.Top <= 6) ACaptionRect.Bottom = Height() - 2;
}

// Picks the first list that is set, the button's own before those of its group or quick access
// bar, and the list of the matching size before the other. It returns false and leaves both
// arguments untouched when no list or no index is set.
bool TZefRibbonButton::FindImage(TCustomImageList*& AList, TImageIndex& AIndex) const {
  struct TCandidate {
    TCustomImageList* List;
    TImageIndex Pref, Fallback;
  };
  std::vector<TCandidate> c;
  const bool large = FLayout == blLarge;
  // The index for the current layout is preferred and the other one stands in. A large button with
  // only FImageIndex set to 5, in a group with only small images, gets number 5 from that small
  // list.
  const TImageIndex a = large ? FLargeImageIndex : FImageIndex, b = large ? FImageIndex : FLargeImageIndex;
  TCustomImageList* first = large ? FLargeImages : FImages;
  TCustomImageList* second = large ? FImages : FLargeImages;
  c.push_back({first, a, b});
  c.push_back({second, a, b});
  if (auto* g = dynamic_cast<TZefRibbonGroup*>(Parent())) {
    c.push_back({large ? g->LargeImages() : g->Images(), a, b});
    c.push_back({large ? g->Images() : g->LargeImages(), a, b});
  } else if (auto* bar = dynamic_cast<TZefRibbonQuickAccessBar*>(Parent())) {
    // The quick access bar prefers the small list and the small index whatever the layout.
    c.push_back({bar->Images(), FImageIndex, FLargeImageIndex});
    c.push_back({bar->LargeImages(), FImageIndex, FLargeImageIndex});
  }
  for (const TCandidate& t : c)
    if (t.List && (t.Pref >= 0 || t.Fallback >= 0)) {
      AList = t.List;
      AIndex = t.Pref >= 0 ? t.Pref : t.Fallback;
      return true;
    }
  return false;
}

// Renders the named glyph at device size: the logical size times the scale, rounded up and at
// least 1 pixel, so 20 at a scale of 1.5 asks for 30. Null without a glyph name.
TBitmap* TZefRibbonButton::GlyphBitmap(float AWidth, float AHeight) const {
  if (FGlyph.empty()) return nullptr;
  const float s = GlyphScale();
  const auto pw = static_cast<int32_t>(std::max(1.0f, std::ceil(std::max(1.0f, AWidth) * s)));
  const auto ph = static_cast<int32_t>(std::max(1.0f, std::ceil(std::max(1.0f, AHeight) * s)));
  const TZefRibbon* R = ZefRibbonFindRibbon(const_cast<TZefRibbonButton*>(this));
  return ZefRibbonGlyphBitmapSized(FGlyph, ZefRibbonGlyphCollections(R, this, FLayout == blLarge), pw, ph,
                                   ZefRibbonResolveAccentColor(R, this), ZefRibbonResolveGlyphColor(R, this));
}

// The picture of this command for use outside the button itself. An image-list picture comes first
// and ignores both colours; for a glyph, a colour of 0 means the one the ribbon would choose. Null
// when there is neither.
const TBitmap* TZefRibbonButton::CommandBitmap(float ASize, TAlphaColor ABaseColor, TAlphaColor ACurrentColor) const {
  const float s = std::max(1.0f, ASize);
  TCustomImageList* list = nullptr;
  TImageIndex index = -1;
  if (FindImage(list, index)) return list->Bitmap(s, s, index);
  if (FGlyph.empty()) return nullptr;
  const auto px = static_cast<int32_t>(std::max(1.0f, std::ceil(s * GlyphScale())));
  const TZefRibbon* R = ZefRibbonFindRibbon(const_cast<TZefRibbonButton*>(this));
  const TAlphaColor accent = ACurrentColor ? ACurrentColor : ZefRibbonResolveAccentColor(R, this);
  const TAlphaColor base = ABaseColor ? ABaseColor : ZefRibbonResolveGlyphColor(R, this);
  return ZefRibbonGlyphBitmapSized(FGlyph, ZefRibbonGlyphCollections(R, this, FLayout == blLarge), px, px, accent,
                                   base);
}

// Splits the button into its command half and its arrow half. A large button is cut across at 62
// percent of its height, rounded to a whole unit, so 84 is cut at 52; a small one gives its last
// 18 units to the arrow.
TRectF TZefRibbonButton::ArrowZoneRect(bool AArrow) const {
  const float w = Width(), h = Height();
  if (FLayout == blLarge) {
    const auto line = static_cast<float>(RoundHalfEven(h * 0.62));
    return AArrow ? TRectF{0, line, w, h} : TRectF{0, 0, w, line};
  }
  return AArrow ? TRectF{w - 18, 0, w, h} : TRectF{0, 0, w - 18, h};
}

// Uses the same proportions as ArrowZoneRect, so the half that lights up is the half that reacts;
// keep the 0.62 and the 18 equal in both.
bool TZefRibbonButton::IsInArrowZone(float X, float Y) const {
  if (FLayout == blLarge) return Y >= Height() * 0.62f;
  return X >= Width() - 18;
}

void TZefRibbonButton::DrawBadge(TCanvas& ACanvas, float ARight, float ATop, bool ACentred, float AOpacity) const {
  if (FBadge.empty()) return;
  const float w = ZefRibbonBadgeWidth(FBadge);
  // A centred badge ignores ATop. The badge is 13 high with a radius of 6.5, which makes its ends
  // round, and it grows leftwards from ARight.
  const float t = ACentred ? (Height() - 13) / 2 : ATop;
  const TRectF r{ARight - w, t, ARight, t + 13};
  ACanvas.Fill = {bkSolid, FGlyphAccentColor ? FGlyphAccentColor : kFallbackBadge};
  ACanvas.FillRect(r, 6.5f, 6.5f, AOpacity);
  TFontSizeScope font(ACanvas, 8);
  // The text takes its colour from the fill, so the background has to be drawn before this change.
  ACanvas.Fill = {bkSolid, TAlphaColors::White};
  ZefRibbonFillText(&ACanvas, r, FBadge, false, AOpacity, 0, taCenter, taCenter);
}

// Settles the state colours first, then draws from back to front: background, border, check mark
// strip, picture, caption and badge.
void TZefRibbonButton::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const float opacity = AbsoluteOpacity();
  const TZefRibbon* R = ZefRibbonFindRibbon(this);
  const bool inPopup = ZefRibbonFindPopupMenu(this) != nullptr;
  const bool inQAT = InQuickAccessBar();
  const bool dropOpen = FDropDownControl && FDropDownControl->Visible();
  const bool arrowLit = dropOpen || FHotArrowZone;
  const bool macLook = inPopup && MacPresentation(R);
  const bool splitDrop = FSplitButton && FDropDownControl;

  // State colours: the first matching row wins.
  TAlphaColor bg = 0, text = ZefRibbonTextColor(R);
  bool border = false, split = false;
  // The Mac look has its own order of states and sets the text colour as well, so none of the
  // ribbon's button colours apply to it.
  if (macLook) {
    const TZefRibbonMacPalette p = PaletteOf(R);
    text = p.TextColor;
    if (!Enabled()) text = p.MutedTextColor;
    else if (dropOpen || FMouseDown) bg = p.PressedColor;
    else if (FChecked) bg = p.CheckedColor;
    else if (IsMouseOver()) bg = p.HotColor;
    border = bg != 0 && !IsTransparent(bg);
  } else if (!Enabled()) {
    text = ZefRibbonMutedTextColor(R);
  } else if (dropOpen && R) {
    bg = inQAT ? R->QATButtonPressedColor() : R->ButtonPressedColor();
    border = true;
    // An open drop-down already proves that there is a control, so the split flag alone is enough
    // here.
    split = FSplitButton;
  } else if (inQAT && R && FChecked) {
    // Checked comes before pressed and hot, so a checked button does not change its fill under the
    // mouse.
    bg = R->QATButtonCheckedColor();
  } else if (inQAT && R && FMouseDown) {
    bg = R->QATButtonPressedColor();
    split = splitDrop;
  } else if (inQAT && R && IsMouseOver()) {
    bg = R->QATButtonHotColor();
    split = splitDrop;
  } else if (R && FChecked) {
    bg = R->ButtonCheckedColor();
    border = inPopup;
  } else if (R && FMouseDown) {
    bg = R->ButtonPressedColor();
    border = inPopup;
    split = splitDrop;
  } else if (R && IsMouseOver()) {
    bg = R->ButtonHotColor();
    border = inPopup;
    split = splitDrop;
  } else {
    // The button's own colour shows only when no state above applies; a disabled button does not
    // show it. Without a ribbon there are no state colours, so this row also serves for hover and
    // press.
    bg = FButtonColor;
    border = FButtonColor != 0 && !IsTransparent(FButtonColor);
  }

  if (bg != 0 && !IsTransparent(bg)) {
    ACanvas.Fill = {bkSolid, bg};
    if (!split) {
      ACanvas.FillRect(LocalRect(), 1, 1, opacity);
    } else {
      // Fills only the half under the mouse, or the arrow half while the drop-down is open, and
      // outlines the whole button in the same colour to keep the halves together.
      ACanvas.FillRect(ArrowZoneRect(arrowLit), 1, 1, opacity);
      ACanvas.Stroke = {bkSolid, bg, 1};
      // Inset by half the line width so that the line of 1 lies fully inside the button.
      ACanvas.DrawRectOnEdges({0.5f, 0.5f, Width() - 0.5f, Height() - 0.5f}, 1, 1, AllCorners, opacity);
    }
  }
  if (border) {
    TAlphaColor bc = ZefRibbonBorderColor(R);
    if (macLook) bc = PaletteOf(R).BorderColor;
    else if (inQAT && R) bc = R->QATBorderColor();
    ACanvas.Stroke = {bkSolid, bc, 1};
    ACanvas.DrawRect(LocalRect(), 1, 1, opacity);
  }
  if (inPopup && FChecked && Enabled()) {
    ACanvas.Fill = {bkSolid, ZefRibbonTextColor(R)};
    ACanvas.FillRect({1, 4, 4, Height() - 4}, 0, 0, opacity);
  }

  // Image-list image or glyph.
  const bool large = FLayout == blLarge;
  const float scale = GlyphScale();
  const TBitmap* listBitmap = nullptr;
  TCustomImageList* list = nullptr;
  TImageIndex index = -1;
  if (FindImage(list, index)) {
    // Asks for a picture in device pixels: 16 at a scale of 2 requests 32, which stays sharp when
    // drawn at the logical size.
    const float size = (large ? 32.0f : 16.0f) * scale;
    listBitmap = list->Bitmap(size, size, index);
  }
  TRectF zone;
  TRectF captionRect;
  if (large && FShowCaption) {
    // The caption rectangle is worked out from this same zone, so a change of height here moves
    // the caption along with the picture.
    zone = {1, 0, Width() - 1, InCompactGroup() ? 41.0f : 44.0f};
    LargeCaptionRect(&ACanvas, listBitmap || !FGlyph.empty(), zone, captionRect);
  } else if (large) {
    zone = {2, 2, Width() - 2, Height() - 2};
  } else if (FShowCaption) {
    // Ends at 21, just before the caption, which starts at 22 when there is a picture.
    zone = {1, 0, 21, Height()};
  } else {
    zone = {1, 1, Width() - 1, Height() - 1};
  }
  const TBitmap* bmp = listBitmap;
  // The glyph also steps in when a list was found but gave no bitmap.
  if (!bmp && !FGlyph.empty()) bmp = GlyphBitmap(GlyphSize(), GlyphSize());
  if (bmp) {
    const bool fromGlyph = bmp != listBitmap;
    // A glyph was rendered for its size and is used whole; an image-list picture is cropped to its
    // visible part first.
    const TRectF src = fromGlyph ? TRectF{0, 0, static_cast<float>(bmp->Width()), static_cast<float>(bmp->Height())}
                                 : ZefRibbonOpaqueBounds(*bmp);
    TRectF dst = ZefRibbonFitRect(zone, src, GlyphSize(), GlyphSize());
    // Moves the top and bottom by the same amount, so the picture is shifted and not stretched.
    if (large) dst = {dst.Left, dst.Top + LargeGlyphOffset(), dst.Right, dst.Bottom + LargeGlyphOffset()};
    if (fromGlyph) dst = ZefRibbonSnapRect(dst, scale);
    ACanvas.DrawBitmap(*bmp, src, dst, opacity, fromGlyph);
  }

  if (large && FShowCaption) {
    TFontSizeScope font(ACanvas, std::max(9.0f, ACanvas.Font.Size - 1));
    ACanvas.Fill = {bkSolid, text};
    ZefRibbonDrawWrappedCaption(&ACanvas, captionRect, FCaption, taCenter, LargeCaptionVertAlign(), opacity,
                                CaptionLineFactor());
  } else if (!large && FShowCaption) {
    TRectF r{bmp ? 22.0f : 3.0f, 0, Width() - SmallRightPadding(), Height()};
    // Keeps the caption clear of the badge: in a button 100 wide, a badge of 14 and a gap of 3 end
    // the text at 80 instead of 97.
    if (!FBadge.empty()) r.Right -= ZefRibbonBadgeWidth(FBadge) + 3;
    ACanvas.Fill = {bkSolid, text};
    ZefRibbonFillText(&ACanvas, r, ZefRibbonDisplayCaption(FCaption), false, opacity, 0, taLeading, taCenter);
  }
  // The badge comes last because on large and picture-only buttons it sits in the top right
  // corner, over the picture. Beside a small caption it is centred vertically.
  if (!large && FShowCaption) DrawBadge(ACanvas, Width() - SmallRightPadding(), 0, true, opacity);
  else if (!large) DrawBadge(ACanvas, Width() - 1, 1, false, opacity);
  else DrawBadge(ACanvas, Width() - 2, 2, false, opacity);
}

// ---- Mouse and commands -------------------------------------------------------------------

void TZefRibbonButton::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  FMouseDown = true;
  Repaint();
}

void TZefRibbonButton::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  // Only a split button with a drop-down has two halves to tell apart. A repaint follows only when
  // the pointer crosses from one half to the other.
  if (!FSplitButton || !FDropDownControl) return;
  const bool hot = IsInArrowZone(X, Y);
  if (hot == FHotArrowZone) return;
  FHotArrowZone = hot;
  Repaint();
}

void TZefRibbonButton::DoMouseEnter() {
  TControl::DoMouseEnter();
  Repaint();
}

void TZefRibbonButton::DoMouseLeave() {
  TControl::DoMouseLeave();
  // Clears the pressed state here, since a button left with the mouse down should not go on
  // looking pressed.
  FMouseDown = false;
  FHotArrowZone = false;
  Repaint();
}

void TZefRibbonButton::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  // The click handler may free the button (a rebuilt ribbon): watch for that.
  auto alive = std::make_shared<bool>(true);
  // Lives on the stack and is told when the button is removed. The flag is shared, so it can still
  // be read after the button itself has gone.
  struct TWatch : TComponent {
    std::shared_ptr<bool> Flag;
    TWatch(std::shared_ptr<bool> f) : TComponent(nullptr), Flag(std::move(f)) {}
    void Notification(TComponent*, TOperation op) override {
      if (op == opRemove) *Flag = false;
    }
  } watch(alive);
  FreeNotification(&watch);
  TControl::MouseUp(AButton, AShift, X, Y);
  // From here on no member may be touched if the button was freed, so this test must directly
  // follow the inherited call.
  if (!*alive) return;
  // The watcher ends with this method; left registered, the button would later notify an object
  // that no longer exists.
  RemoveFreeNotification(&watch);
  if (AButton != mbLeft) return;
  FMouseDown = false;
  Repaint();
  if (!FDropDownControl) {
    TZefRibbonPopupMenu* menu = ZefRibbonFindPopupMenu(this);
    // A plain command inside a menu closes that menu, but only if both the menu and the button
    // agree to it.
    if (menu && menu->CloseOnExecute() && ClosesMenuOnExecute()) menu->CloseMenu(true);
  } else if (!FSplitButton || IsInArrowZone(X, Y)) {
    OpenDropDown();
  } else {
    ExecuteSplitMain();
  }
}

void TZefRibbonButton::OpenDropDown() { OpenDropDownFrom(this); }

// A null opener is ignored here, whereas ExecuteCommandFrom replaces it with the button itself.
void TZefRibbonButton::OpenDropDownFrom(TControl* AOpener) {
  if (AOpener) OpenDropDownAt(AOpener, AOpener->LocalRect());
}

void TZefRibbonButton::ExecuteSplitMain() { RunSplitMain(this, LocalRect()); }

void TZefRibbonButton::ExecuteCommand(bool AShowDropDown) { ExecuteCommandFrom(this, AShowDropDown); }

void TZefRibbonButton::ExecuteCommandFrom(TControl* AOpener, bool AShowDropDown) {
  TControl* opener = AOpener ? AOpener : this;
  ExecuteCommandAt(opener, opener->LocalRect(), AShowDropDown);
}

// Runs the command as a click would, but for any opener and anchor, so another control can stand
// in for the button. Does nothing when disabled; AShowDropDown makes a split button open its
// drop-down instead of running its main command.
void TZefRibbonButton::ExecuteCommandAt(TControl* AOpener, const TRectF& AAnchor, bool AShowDropDown) {
  if (!Enabled()) return;
  if (!FDropDownControl) {
    Click();
    return;
  }
  TControl* opener = AOpener ? AOpener : this;
  if (!FSplitButton || AShowDropDown) OpenDropDownAt(opener, AAnchor);
  else RunSplitMain(opener, AAnchor);
}

// The main half of a split button runs the first visible and enabled button in its menu. A
// drop-down that is not a menu, or a menu without such a button, is opened instead.
void TZefRibbonButton::RunSplitMain(TControl* AOpener, const TRectF& AAnchor) {
  auto* menu = dynamic_cast<TZefRibbonPopupMenu*>(FDropDownControl);
  if (!menu) {
    OpenDropDownAt(AOpener, AAnchor);
    return;
  }
  for (int32_t i = 0; i < menu->ChildrenCount(); ++i) {
    auto* item = dynamic_cast<TZefRibbonButton*>(menu->Children(i));
    if (!item || !item->Visible() || !item->Enabled()) continue;
    // The first usable item decides: if it has no handler, the menu opens and later items are not
    // tried.
    if (!item->OnClick) break;
    // Closed before the click, so that nothing here touches the menu after the item's handler has
    // run.
    if (menu->Visible()) menu->CloseMenu(true);
    item->Click();
    return;
  }
  OpenDropDownAt(AOpener, AAnchor);
}

// Opens the drop-down at the anchor, given in AOpener's coordinates, or closes it if it is already
// open. The handler runs before the host, size and position are worked out, so changes it makes to
// the drop-down are taken into account.
void TZefRibbonButton::OpenDropDownAt(TControl* AOpener, const TRectF& AAnchor) {
  TControl* drop = FDropDownControl;
  if (!drop || !AOpener) return;
  auto* menu = dynamic_cast<TZefRibbonPopupMenu*>(drop);
  if (menu && menu->Visible()) {
    menu->CloseMenu(false);  // a second click closes the menu
    return;
  }
  if (!AOpener->Parent()) return;
  if (OnDropDownOpening) OnDropDownOpening(this);
  // Works for a freed control as well, because Notification has then set the field to null.
  if (FDropDownControl != drop) return;  // the handler swapped or freed it
  TCommonCustomForm* form = ZefRibbonOwningForm(AOpener);
  // Prefers the form, where the drop-down has the whole window to itself, then the parent it
  // already has, then the nearest ancestor of the opener that does not clip.
  TFmxObject* host = form;
  if (!host) host = drop->ParentControl();
  if (!host) host = ZefRibbonDropDownHost(AOpener);
  if (!host) return;
  if (drop->Parent() != host) drop->SetParent(host);
  const float w = std::max(80.0f, FDropDownWidth), h = std::max(24.0f, drop->Height());
  const TPointF bl = AOpener->LocalToAbsolute({AAnchor.Left, AAnchor.Bottom});
  float x, y;
  if (form) {
    const auto fw = static_cast<float>(form->ClientWidth()), fh = static_cast<float>(form->ClientHeight());
    // Keeps 4 units from the window's edges: in a window 800 wide, a drop-down of 220 that should
    // start at 700 starts at 576.
    x = ZefRibbonEnsureRange(bl.X, 4, fw - w - 4);
    y = bl.Y + 2;
    // Too low for the window, so it goes above the anchor. With a window height of 600, an anchor
    // from 536 to 560 and a height of 200, 562 would end at 762, so y becomes 334. If there is no
    // room above either, it is pushed up from the window's bottom edge, to 4 at the least.
    if (y + h > fh - 4) {
      const TPointF tl = AOpener->LocalToAbsolute({AAnchor.Left, AAnchor.Top});
      y = tl.Y - h - 2;
      if (y < 4) y = std::max(4.0f, fh - h - 4);
    }
  } else {
    // Without a form the host came from one of the two control lookups, so the cast holds.
    // Positions are then relative to that host and are not kept within its bounds.
    const TPointF p = static_cast<TControl*>(host)->AbsoluteToLocal(bl);
    x = p.X;
    y = p.Y + 2;
  }
  if (menu) {
    menu->OpenFromControl(AOpener, x, y);
    return;
  }
  drop->SetBounds(x, y, w, h);
  // A drop-down that is not a menu is toggled here, so a second click hides it.
  drop->SetVisible(!drop->Visible());
  if (drop->Visible()) drop->BringToFront();
  // The open state is part of the button's look, so it has to be redrawn after the toggle.
  Repaint();
}
