#include "platform/fmx/zefFmx.WrapLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/skia/zefSkia.Text.h"

namespace {
std::unique_ptr<TSkParagraph> MakeParagraph(TWrapLabel& ALabel, float AWidth) {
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
  builder.AddText(ALabel.Text());
  auto p = builder.Build();
  p->Layout(ALabel.WordWrap() ? std::max(AWidth, 1.0f) : 1e6f);
  // One line: lay out again at the wider of the label and the line, so alignment keeps its box.
  if (!ALabel.WordWrap()) p->Layout(std::max(AWidth, std::ceil(p->LongestLine())));
  return p;
}
}  // namespace

float TWrapLabel::WrappedHeight(float AWidth) {
  return MakeParagraph(*this, AWidth < 0 ? Width() : AWidth)->Height();
}

float TWrapLabel::NaturalWidth() { return MakeParagraph(*this, 1e6f)->LongestLine(); }

void TWrapLabel::Paint(TCanvas& ACanvas) {
  if (Text().empty() || Width() <= 0) return;
  auto p = MakeParagraph(*this, Width());
  float y = 0;
  if (VertTextAlign() == taCenter) y = (Height() - p->Height()) / 2;
  else if (VertTextAlign() == taTrailing) y = Height() - p->Height();
  const float opacity = AbsoluteOpacity();
  if (opacity < 1) {
    TSkPaint layer;
    layer.SetAlphaF(opacity);
    ACanvas.Sk()->SaveLayer(&layer);
    p->Paint(*ACanvas.Sk(), 0, y);
    ACanvas.Sk()->Restore();
  } else {
    p->Paint(*ACanvas.Sk(), 0, y);
  }
}
