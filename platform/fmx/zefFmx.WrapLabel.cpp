#include "platform/fmx/zefFmx.WrapLabel.h"

#include "platform/skia/zefSkia.Text.h"

namespace {
std::unique_ptr<TSkParagraph> MakeParagraph(TWrapLabel& ALabel, float AWidth) {
  TSkParagraphStyle style;
  style.TextStyle.FontFamilies = {ALabel.Font().Family};
  style.TextStyle.FontSize = ALabel.Font().Size;
  style.TextStyle.FontStyle.Weight = (ALabel.Font().Style & fsBold) ? 700 : 400;
  style.TextStyle.FontStyle.Italic = (ALabel.Font().Style & fsItalic) != 0;
  style.TextStyle.Color = ALabel.FontColor();
  style.TextAlign = ALabel.HorzTextAlign() == taCenter     ? TSkTextAlign::Center
                    : ALabel.HorzTextAlign() == taTrailing ? TSkTextAlign::End
                                                           : TSkTextAlign::Start;
  TSkParagraphBuilder builder(style, nullptr);
  builder.AddText(ALabel.Text());
  auto p = builder.Build();
  p->Layout(std::max(AWidth, 1.0f));
  return p;
}
}  // namespace

float TWrapLabel::WrappedHeight(float AWidth) {
  return MakeParagraph(*this, AWidth < 0 ? Width() : AWidth)->Height();
}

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
