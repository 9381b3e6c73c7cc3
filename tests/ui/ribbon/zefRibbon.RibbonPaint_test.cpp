// The ribbon's painting: grabbed pictures of both presentations in White, Black, collapsed,
// Mac light and dark, at 100 % and 150 %, against committed references, plus pixel probes of
// the colours that matter (white caption on Black, grey disabled tab text, the close button).
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.ImageList.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

// A ribbon of four tabs (active with a glyph, hovered, with a badge, disabled) in a host scaled
// by AScale.
struct TScene {
  explicit TScene(float AScale, float AWidth = 640) {
    Application().Initialize();
    Host = std::make_unique<TLayout>(nullptr);
    Host->SetScale({AScale, AScale});
    Host->SetBounds(0, 0, AWidth, 200);
    Ribbon = new TZefRibbon(Host.get());
    Ribbon->SetAlign(TAlignLayout::None);
    Ribbon->SetParent(Host.get());
    Ribbon->SetBounds(0, 0, AWidth, 166);
    Ribbon->SetCaption("Bericht.pdf - zefPDF");
    Ribbon->SetAppButtonCaption("Datei");
    Ribbon->SetShowWindowButtons(true);
    const char* captions[] = {"Start", "Einfügen", "Ansicht", "Extras"};
    for (const char* c : captions) {
      auto* p = new TZefRibbonPage(Ribbon);
      p->SetCaption(c);
      p->SetParent(Ribbon);
      Pages.push_back(p);
    }
    Pages[0]->SetGlyph("Open");
    Pages[2]->SetShortCutHint("A");
    Pages[3]->SetTabEnabled(false);
  }
  void Hover(float X, float Y) {
    const TPointF s = Ribbon->AbsoluteScale();
    const QPointF at(X * s.X, Y * s.Y);
    QMouseEvent e(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Ribbon->Widget(), &e);
  }
  void HoverTab(int32_t i) {
    const TRectF r = Ribbon->TabRect(i);
    Hover((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  TBitmap Grab() { return Ribbon->MakeScreenshot(); }
  std::unique_ptr<TLayout> Host;
  TZefRibbon* Ribbon;
  std::vector<TZefRibbonPage*> Pages;
};

// Distance of two colours (largest channel difference, alpha included).
int Distance(TAlphaColor a, TAlphaColor b) {
  int d = 0;
  for (int shift : {0, 8, 16, 24}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

// ATop painted over the opaque ABottom.
TAlphaColor Over(TAlphaColor ATop, TAlphaColor ABottom) {
  const float a = static_cast<float>(ATop >> 24) / 255.0f;
  TAlphaColor r = 0xFF000000;
  for (int shift : {0, 8, 16}) {
    const float t = static_cast<float>((ATop >> shift) & 0xFF), b = static_cast<float>((ABottom >> shift) & 0xFF);
    r |= static_cast<TAlphaColor>(std::lround(t * a + b * (1 - a))) << shift;
  }
  return r;
}

// Whether some pixel of the rectangle is within ATolerance of AColor.
bool HasPixel(const TBitmap& ABitmap, const TRectF& ARect, TAlphaColor AColor, int ATolerance = 6) {
  for (int y = static_cast<int>(ARect.Top); y < static_cast<int>(ARect.Bottom) && y < ABitmap.Height(); ++y)
    for (int x = static_cast<int>(ARect.Left); x < static_cast<int>(ARect.Right) && x < ABitmap.Width(); ++x)
      if (Distance(ABitmap.Pixel(x, y), AColor) <= ATolerance) return true;
  return false;
}

}  // namespace

// Each picture shows what a new user sees: the title, the coloured window buttons, the app
// button, the tabs (glyph, hover, badge, grey disabled one), help and chevron.
TEST(RibbonPaint, PicturesMatchTheReferences) {
  struct TCase {
    const char* Name;
    TZefRibbonStyle Style;
    TZefRibbonPresentationMode Mode;
    TZefRibbonMacTheme Mac;
    bool Collapsed;
  } cases[] = {
      {"classic_white", zrsStyle2026White, rpmClassic, rmtLight, false},
      {"classic_black", zrsStyle2026Black, rpmClassic, rmtLight, false},
      {"classic_collapsed", zrsStyle2026White, rpmClassic, rmtLight, true},
      {"mac_light", zrsStyle2026White, rpmMacToolbar, rmtLight, false},
      {"mac_dark", zrsStyle2026White, rpmMacToolbar, rmtDark, false},
  };
  for (float scale : {1.0f, 1.5f})
    for (const TCase& c : cases) {
      TScene s(scale);
      s.Ribbon->SetStyle(c.Style);
      s.Ribbon->SetPresentationMode(c.Mode);
      s.Ribbon->SetMacTheme(c.Mac);
      if (c.Collapsed) s.Ribbon->Collapse();
      if (c.Mode == rpmClassic) s.HoverTab(1);
      const TBitmap b = s.Grab();
      const std::string name = std::string("ribbon_") + c.Name + (scale > 1 ? "_150" : "_100");
      EXPECT_EQ(zef::test::CompareWithReference(b, name), "") << name;
    }
}

TEST(RibbonPaint, ColourProbes) {
  TScene s(1);
  s.Ribbon->SetStyle(zrsStyle2026Black);
  TBitmap b = s.Grab();
  // The caption on the Black header is white (HeaderTextColor 0).
  EXPECT_TRUE(HasPixel(b, s.Ribbon->CaptionTextRect(), 0xFFFFFFFF, 10));
  // Close, minimise, maximise in their colours.
  for (TZefRibbonWindowButton w : {rwbClose, rwbMinimize, rwbMaximize}) {
    const TRectF r = s.Ribbon->WindowButtonRect(w);
    EXPECT_EQ(b.Pixel(static_cast<int>((r.Left + r.Right) / 2), static_cast<int>((r.Top + r.Bottom) / 2)),
              TZefRibbon::WindowButtonColor(w));
  }
  EXPECT_EQ(TZefRibbon::WindowButtonColor(rwbClose), 0xFFFF5F57u);
  // The disabled tab's text is 88939EAA over the header.
  const TRectF dis = s.Ribbon->TabRect(3);
  EXPECT_TRUE(HasPixel(b, dis, Over(0x88939EAA, s.Ribbon->HeaderColor()), 4));
  EXPECT_FALSE(HasPixel(b, dis, 0xFFFFFFFF, 30)) << "no white text on the disabled tab";
  // A set header text colour wins over the derived white.
  s.Ribbon->SetHeaderTextColor(0xFF00FF00);
  b = s.Grab();
  EXPECT_TRUE(HasPixel(b, s.Ribbon->CaptionTextRect(), 0xFF00FF00, 10));
  EXPECT_FALSE(HasPixel(b, s.Ribbon->CaptionTextRect(), 0xFFFFFFFF, 10));
  // Hovering the close button draws its cross; a disabled tab never gets the hover colour.
  const TRectF close = s.Ribbon->WindowButtonRect(rwbClose);
  s.Hover(close.Left + 3, close.Top + 3);
  b = s.Grab();
  EXPECT_TRUE(HasPixel(b, close, Over(0xAA000000, 0xFFFF5F57), 20));
  s.HoverTab(3);
  b = s.Grab();
  EXPECT_FALSE(HasPixel(b, {dis.Left, dis.Top + 1, dis.Left + 8, dis.Bottom - 1}, s.Ribbon->ButtonAccentColor(), 4));
}

TEST(RibbonPaint, WithoutPagesAndWithImageList) {
  TScene s(1);
  for (TZefRibbonPage* p : s.Pages) delete p;
  TBitmap b = s.Grab();
  // Header, app button and chevron, but no tab.
  EXPECT_EQ(b.Pixel(30, 34), s.Ribbon->ButtonAccentColor());
  EXPECT_EQ(b.Pixel(200, 45), s.Ribbon->HeaderColor());
  // An image list's image on a tab, 16 × 16 at left + 10.
  TImageList images(nullptr);
  TBitmap red(16, 16);
  red.Canvas().Clear(0xFFFF0000);
  images.Add(red);
  auto* p = new TZefRibbonPage(s.Ribbon);
  p->SetCaption("Bilder und Grafiken");
  p->SetImageIndex(0);
  p->SetParent(s.Ribbon);
  const float without = s.Ribbon->TabWidth(p);
  s.Ribbon->SetImages(&images);
  EXPECT_FLOAT_EQ(s.Ribbon->TabWidth(p), without + 22);
  b = s.Grab();
  const TRectF r = s.Ribbon->TabRect(0);
  EXPECT_EQ(b.Pixel(static_cast<int>(r.Left + 18), static_cast<int>((r.Top + r.Bottom) / 2)), 0xFFFF0000u);
  s.Ribbon->SetShowTabImages(false);
  b = s.Grab();
  EXPECT_NE(b.Pixel(static_cast<int>(r.Left + 18), static_cast<int>((r.Top + r.Bottom) / 2)), 0xFFFF0000u);
}

// Scaled subtrees: glyphs at the scaled pixel size, and clicks find the right tab.
TEST(RibbonPaint, ScaledSubtreesFetchGlyphsAtDevicePixelsAndHitTabs) {
  for (float scale : {0.5f, 1.0f, 1.5f}) {
    TScene s(scale, 900);
    const int32_t px = ZefRibbonGlyphPixels(s.Ribbon, 16);
    EXPECT_EQ(px, std::max(16, static_cast<int32_t>(std::lround(16 * std::max(1.0f, scale))))) << scale;
    (void)s.Grab();
    const int64_t rendered = zef::ribbon::detail::GlyphRenderCount();
    // The paint cached the bitmap at that size: asking again renders nothing.
    ASSERT_NE(ZefRibbonGlyphBitmap("Open", s.Ribbon->TabGlyphCollections(), px, 0, s.Ribbon->GlyphBaseColor()),
              nullptr);
    EXPECT_EQ(zef::ribbon::detail::GlyphRenderCount(), rendered) << scale;
    const TRectF r = s.Ribbon->TabRect(2);
    const QPointF at((r.Left + r.Right) / 2 * scale, (r.Top + r.Bottom) / 2 * scale);
    QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.Ribbon->Widget(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.Ribbon->Widget(), &up);
    EXPECT_EQ(s.Ribbon->ActivePageIndex(), 2) << scale;
  }
}

// After the first paint a repaint measures no text, builds no text layout and renders no glyph.
TEST(RibbonPaint, RepaintUsesTheCaches) {
  TScene s(1, 1600);
  for (int i = 0; i < 8; ++i) {
    auto* p = new TZefRibbonPage(s.Ribbon);
    p->SetCaption("Register " + std::to_string(i + 1));
    p->SetGlyph(i % 2 ? "Save" : "");
    p->SetParent(s.Ribbon);
  }
  (void)s.Grab();
  const zef::ribbon::TTextCacheStats first = zef::ribbon::TextCacheStats();
  const int64_t rendered = zef::ribbon::detail::GlyphRenderCount();
  (void)s.Grab();
  (void)s.Grab();
  const zef::ribbon::TTextCacheStats after = zef::ribbon::TextCacheStats();
  EXPECT_EQ(after.TextsMeasured, first.TextsMeasured);
  EXPECT_EQ(after.LayoutsBuilt, first.LayoutsBuilt);
  EXPECT_GT(after.DrawCalls, first.DrawCalls);
  EXPECT_EQ(zef::ribbon::detail::GlyphRenderCount(), rendered);
}
