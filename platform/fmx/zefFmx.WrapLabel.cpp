/*
 * Measures, trims and paints a label's text as a paragraph. MakeParagraph turns the label's
 * current font, colour, alignment and wrapping into a new layout on each call, so measuring and
 * painting agree and no layout has to be kept up to date. With character trimming, Paint lays out
 * what DisplayText returns.
 */
#include "platform/fmx/zefFmx.WrapLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/skia/zefSkia.Text.h"

namespace {
std::unique_ptr<TSkParagraph> MakeParagraph(TWrapLabel& ALabel, float AWidth, const std::string& AText) {
  TSkParagraphStyle style;
  style.TextStyle.FontFamilies = {ALabel.Font().Family};
  style.TextStyle.FontSize = ALabel.Font().Size;
  style.TextStyle.FontStyle.Weight = (ALabel.Font().Style & fsBold) ? 700 : 400;
  style.TextStyle.FontStyle.Italic = (ALabel.Font().Style & fsItalic) != 0;
  style.TextStyle.Color = ALabel.FontColor();
  if (ALabel.Underline) style.TextStyle.Decorations = tdUnderline;
  style.TextAlign = ALabel.HorzTextAlign() == taCenter     ? TSkTextAlign::Center
                    : ALabel.HorzTextAlign() == taTrailing ? TSkTextAlign::End
                                                           : TSkTextAlign::Start;
  TSkParagraphBuilder builder(style, nullptr);
  builder.AddText(AText);
  auto p = builder.Build();
  // Without wrapping, the huge width serves only to measure the line. Painted from this layout,
  // centred text would sit around x = 500000, hence the second layout.
  p->Layout(ALabel.WordWrap() ? std::max(AWidth, 1.0f) : 1e6f);
  // One line: lay out again at the wider of the label and the line, so alignment keeps its box.
  if (!ALabel.WordWrap()) p->Layout(std::max(AWidth, std::ceil(p->LongestLine())));
  return p;
}

std::unique_ptr<TSkParagraph> MakeParagraph(TWrapLabel& ALabel, float AWidth) {
  return MakeParagraph(ALabel, AWidth, ALabel.Text());
}

// The end of the UTF-8 character that starts at or before AAt.
size_t CharBoundary(const std::string& AText, size_t AAt) {
  while (AAt > 0 && AAt < AText.size() && (static_cast<unsigned char>(AText[AAt]) & 0xC0) == 0x80) --AAt;
  // Steps back over continuation bytes: in "aé", three bytes long, 2 lies inside the é and becomes
  // 1, while 0 and 3 stay.
  return AAt;
}
}  // namespace

float TWrapLabel::WrappedHeight(float AWidth) {
  return MakeParagraph(*this, AWidth < 0 ? Width() : AWidth)->Height();
}

// For text with line breaks of its own this is the width of its longest line.
float TWrapLabel::NaturalWidth() { return MakeParagraph(*this, 1e6f)->LongestLine(); }

std::string TWrapLabel::DisplayText() {
  if (Trimming != TTextTrimming::Character || Text().empty() || Width() <= 0) return Text();
  if (!WordWrap()) {
    TTextLayout layout;
    layout.Text = Text();
    layout.Font = Font();
    layout.Trimming = TTextTrimming::Character;
    layout.MaxSize = {Width(), std::max(Height(), 1.0f)};
    return layout.DisplayText();
  }
  // Wrapped: the longest start whose wrapped lines, with "…", fit the label's height
  // (a bisection over the text, a few layouts whatever its length).
  const float room = Height() + 0.5f;
  // The half pixel lets a text of 40.3 fit a label 40 high.
  if (MakeParagraph(*this, Width())->Height() <= room) return Text();
  size_t lo = 0, hi = Text().size();
  while (lo < hi) {
    // Rounds up, so that lo = 4 and hi = 5 try 5; rounding down would try 4 forever. If ten ASCII
    // characters have room for six, the tries are 5, 8, 6 and 7, ending with lo = 6.
    const size_t mid = CharBoundary(Text(), lo + (hi - lo + 1) / 2);
    // Moving back to a character's start can land on lo itself, and testing that again would never
    // end.
    if (mid <= lo) break;
    const std::string candidate = TrimRight(Text().substr(0, mid)) + "\u2026";
    if (MakeParagraph(*this, Width(), candidate)->Height() <= room) lo = mid;
    else hi = mid - 1;
  }
  lo = CharBoundary(Text(), lo);
  // When no start was found to fit, the "…" stands alone, even in a label too low for one line.
  return lo == 0 ? std::string("\u2026") : TrimRight(Text().substr(0, lo)) + "\u2026";
}

void TWrapLabel::Paint(TCanvas& ACanvas) {
  if (Text().empty() || Width() <= 0) return;
  auto p = Trimming == TTextTrimming::Character ? MakeParagraph(*this, Width(), DisplayText()) : MakeParagraph(*this, Width());
  float y = 0;
  // Text taller than the label gets a negative y: 30 in a height of 20 starts at -5 and sticks out
  // equally above and below.
  if (VertTextAlign() == taCenter) y = (Height() - p->Height()) / 2;
  else if (VertTextAlign() == taTrailing) y = Height() - p->Height();
  const float opacity = AbsoluteOpacity();
  if (opacity < 1) {
    TSkPaint layer;
    layer.SetAlphaF(opacity);
    // The paragraph is painted with its own colour into a layer, and Restore blends that layer in
    // at the label's opacity, so text and underline fade as one.
    ACanvas.Sk()->SaveLayer(&layer);
    p->Paint(*ACanvas.Sk(), 0, y);
    ACanvas.Sk()->Restore();
  } else {
    p->Paint(*ACanvas.Sk(), 0, y);
  }
}
