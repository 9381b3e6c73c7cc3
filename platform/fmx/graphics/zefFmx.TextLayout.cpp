/*
 * Lays out one text in a box, keeping the shaped paragraphs between calls so that repeated
 * measuring and painting need not rebuild them. The measuring methods use the full text,
 * RenderLayout the text that DisplayText trimmed; each has its own cache slot in Shaped. The
 * public fields can be changed freely, since Shaped compares them with the cached values on each
 * call.
 */
#include "platform/fmx/graphics/zefFmx.TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/skia/zefSkia.Text.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Byte offsets where code points start (lead bytes), and the end.
std::vector<size_t> CharStarts(std::string_view s) {
  // "a" followed by a two-byte character gives {0, 1, 3}; cutting at these offsets cannot split a
  // character.
  std::vector<size_t> r;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
  r.push_back(s.size());
  return r;
}

float SingleLineWidth(const TFont& AFont, std::string_view AText, bool ARtl) {
  TFmxTextLine line;
  line.RightToLeft = ARtl;
  return FmxBuildText(AFont, AText, 0, line)->MaxIntrinsicWidth();
}

}  // namespace

// The paragraph together with the inputs it was built from. A new input that affects shaping must
// be stored here and also compared in Shaped, or a stale paragraph would be returned.
struct TTextLayout::TShaped {
  std::string Text, Family;
  float Size = 0, MaxWidth = 0;
  uint8_t Style = 0;
  TAlphaColor Color = 0;
  bool WordWrap = false, Rtl = false;
  TTextAlign Align = taLeading;
  std::unique_ptr<TSkParagraph> Para;
};

// The returned reference lasts until a later call with the same ADisplay rebuilds that slot.
const TTextLayout::TShaped& TTextLayout::Shaped(bool ADisplay) const {
  const std::string text = ADisplay ? DisplayText() : Text;
  const float a = static_cast<float>(Color >> 24) * std::clamp(Opacity, 0.0f, 1.0f);
  const TAlphaColor color = (Color & 0x00FFFFFF) | (static_cast<TAlphaColor>(std::lround(a)) << 24);
  std::shared_ptr<TShaped>& slot = ADisplay ? FShapedDisplay : FShaped;
  const TShaped* s = slot.get();
  // Width and alignment count only when wrapping, as an unwrapped line does not depend on them.
  // Trimming does depend on the width, but shows up as a different text.
  if (s && s->Text == text && s->Family == Font.Family && s->Size == Font.Size && s->Style == Font.Style &&
      s->Color == color && s->WordWrap == WordWrap && s->Rtl == RightToLeft &&
      (!WordWrap || (s->MaxWidth == MaxSize.X && s->Align == HorizontalAlign)))
    return *s;
  auto n = std::make_shared<TShaped>();
  n->Text = text;
  n->Family = Font.Family;
  n->Size = Font.Size;
  n->Style = Font.Style;
  n->Color = color;
  n->WordWrap = WordWrap;
  n->Rtl = RightToLeft;
  n->MaxWidth = MaxSize.X;
  n->Align = HorizontalAlign;
  // Filled by position, so the order must match the fields of TFmxTextLine.
  TFmxTextLine line{RightToLeft, WordWrap, HorizontalAlign, MaxSize.X};
  n->Para = FmxBuildText(Font, text.empty() ? std::string_view("Ag") : std::string_view(text), color, line);
  // The slot is replaced and the old entry left untouched, because copies of a layout share it.
  slot = std::move(n);
  return *slot;
}

float TTextLayout::TextWidth() const {
  if (Text.empty()) return 0;
  const TShaped& s = Shaped(false);
  // For wrapped text MaxIntrinsicWidth would be the width without breaks, hence the longest line.
  return WordWrap ? s.Para->LongestLine() : s.Para->MaxIntrinsicWidth();
}

float TTextLayout::TextHeight() const { return Shaped(false).Para->Height(); }

std::vector<float> TTextLayout::PrefixWidths(const std::vector<size_t>& AUtf16Ends) const {
  std::vector<float> r(AUtf16Ends.size(), 0);
  if (Text.empty()) return r;
  const TShaped& s = Shaped(false);
  for (size_t i = 0; i < AUtf16Ends.size(); ++i) r[i] = s.Para->PrefixWidth(AUtf16Ends[i]);
  return r;
}

std::string TTextLayout::DisplayText() const {
  if (Trimming == TTextTrimming::None || WordWrap) return Text;
  if (SingleLineWidth(Font, Text, RightToLeft) <= MaxSize.X) return Text;
  const std::vector<size_t> starts = CharStarts(Text);
  // Widths grow with the prefix: binary search for the longest that fits with the ellipsis.
  size_t lo = 0, hi = starts.size() - 1;
  // lo and hi count kept characters. mid rounds up so that lo = mid makes progress: with lo 3 and
  // hi 4, rounding down would give 3 again and never end.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    std::string t = Text.substr(0, starts[mid]);
    t += kEllipsis;
    if (SingleLineWidth(Font, t, RightToLeft) <= MaxSize.X) lo = mid;
    else hi = mid - 1;
  }
  std::string t = Text.substr(0, starts[lo]);
  // Trailing spaces before the ellipsis only look like a gap.
  while (!t.empty() && t.back() == ' ') t.pop_back();
  t += kEllipsis;
  // The search never tests zero characters, so this check decides whether the ellipsis alone fits.
  if (SingleLineWidth(Font, t, RightToLeft) <= MaxSize.X) return t;
  return {};
}

void TTextLayout::RenderLayout(TCanvas& ACanvas) const {
  if (Text.empty()) return;
  const TShaped& s = Shaped(true);
  // Trimming may leave nothing, and the paragraph then holds "Ag", which must not be painted.
  if (s.Text.empty()) return;
  const float h = s.Para->Height();
  float x = TopLeft.X;
  if (!WordWrap) {
    // Leading is the right side of a right-to-left line.
    const float w = s.Para->MaxIntrinsicWidth();
    const TTextAlign a = !RightToLeft || HorizontalAlign == taCenter ? HorizontalAlign
                         : HorizontalAlign == taLeading              ? taTrailing
                                                                     : taLeading;
    if (a == taCenter) x += (MaxSize.X - w) / 2;
    else if (a == taTrailing) x += MaxSize.X - w;
  }
  float y = TopLeft.Y;
  // Text taller than the box overflows evenly when centred: height 30 in 20 starts 5 above
  // TopLeft.Y.
  if (VerticalAlign == taCenter) y += (MaxSize.Y - h) / 2;
  else if (VerticalAlign == taTrailing) y += MaxSize.Y - h;
  s.Para->Paint(*ACanvas.Sk(), x, y);
}
