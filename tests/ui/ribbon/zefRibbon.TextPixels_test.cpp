// A card of ribbon texts as a new user sees it: alignments, wrapping, an ellipsis and a
// right-to-left caption, compared with a committed reference.
#include <gtest/gtest.h>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/ribbon/zefRibbon.Types.h"

TEST(RibbonTextPixels, TextCard) {
  TBitmap b(240, 150);
  TCanvas& c = b.Canvas();
  c.Clear(0xFFFFFFFF);
  // A fixed installed family, whatever font the process made the default.
  c.Font.Family = "DejaVu Sans";
  c.Font.Size = 12;
  c.Fill.Color = 0xFF252528;
  c.Stroke.Color = 0xFFD1D1D3;
  auto box = [&](const TRectF& r) { c.DrawRect(r, 0, 0, 1); };
  const TRectF rows[] = {{10, 8, 230, 28}, {10, 32, 230, 52}, {10, 56, 230, 76}};
  const char* texts[] = {"Links", "Mitte", "Rechts"};
  const TTextAlign aligns[] = {taLeading, taCenter, taTrailing};
  for (int i = 0; i < 3; ++i) {
    box(rows[i]);
    ZefRibbonFillText(&c, rows[i], texts[i], false, 1, 0, aligns[i], taCenter);
  }
  // Wrapped in a narrow box, centred.
  const TRectF wrap{10, 82, 110, 142};
  box(wrap);
  ZefRibbonFillText(&c, wrap, "Seite einfügen und drehen", true, 1, 0, taCenter, taLeading);
  // Right to left: leading is the right side.
  const TRectF rtl{120, 82, 230, 102};
  box(rtl);
  ZefRibbonFillText(&c, rtl, "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83", false, 1, ftRightToLeft,
                    taLeading, taCenter);
  // Trimmed with an ellipsis, at 70 % opacity.
  const TRectF trim{120, 112, 230, 132};
  box(trim);
  TTextLayout l;
  l.Text = "Sehr lange Beschriftung";
  l.Font = c.Font;
  l.Color = 0xFF1F4E9A;
  l.Opacity = 0.7f;
  l.Trimming = TTextTrimming::Character;
  l.TopLeft = {trim.Left, trim.Top};
  l.MaxSize = {trim.Width(), trim.Height()};
  l.VerticalAlign = taCenter;
  EXPECT_NE(l.DisplayText(), l.Text);
  l.RenderLayout(c);
  EXPECT_EQ(zef::test::CompareWithReference(b, "ribbon_text_card"), "");
}
