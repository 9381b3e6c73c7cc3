// The quick-access bar and the separator: widths, icon-only buttons, placement and painting.
#include "ui/ribbon/zefRibbon.QuickAccessBar.h"

#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.ImageList.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Separator.h"

namespace {

TZefRibbonButton* AddButton(TZefRibbonQuickAccessBar& AOwner, const char* ACaption) {
  auto* b = new TZefRibbonButton(&AOwner);
  b->SetCaption(ACaption);
  b->SetParent(&AOwner);
  return b;
}

}  // namespace

TEST(RibbonQuickAccessBar, WidthsAndIconButtons) {
  TZefRibbonQuickAccessBar bar(nullptr);
  bar.UpdateLayout();
  EXPECT_EQ(bar.Width(), 42);
  EXPECT_EQ(bar.Height(), 28);
  TZefRibbonButton* a = AddButton(bar, "Speichern");
  AddButton(bar, "Rückgängig");
  TZefRibbonButton* c = AddButton(bar, "Drucken");
  EXPECT_EQ(bar.PreferredWidth(), 90);
  EXPECT_EQ(bar.Width(), 90);
  // A large captioned button becomes a 24 x 24 icon.
  c->SetLayout(blLarge);
  EXPECT_EQ(c->Layout(), blSmall);
  EXPECT_FALSE(c->ShowCaption());
  EXPECT_EQ(c->Width(), 24);
  EXPECT_EQ(c->Height(), 24);
  EXPECT_EQ(a->Left(), 3);
  EXPECT_EQ(c->Left(), 3 + 56);
  EXPECT_EQ(a->Top(), 2);  // no ribbon: y = 2
  EXPECT_EQ(c->GlyphSize(), 20);
  // Hidden buttons do not count; the bar's image list is handed to buttons without one.
  c->SetVisible(false);
  EXPECT_EQ(bar.Width(), 62);
  TImageList images(nullptr);
  bar.SetImages(&images);
  EXPECT_EQ(a->Images(), &images);
  // Quick-access buttons search the quick-access collections first.
  const auto collections = ZefRibbonGlyphCollections(nullptr, a, false);
  ASSERT_FALSE(collections.empty());
  EXPECT_EQ(collections[0], "QuickAccessColor");
}

TEST(RibbonSeparator, DefaultsAndLine) {
  TZefRibbonSeparator s(nullptr);
  EXPECT_EQ(s.Width(), 10);
  EXPECT_EQ(s.Height(), 70);
  EXPECT_FALSE(s.HitTest());
  EXPECT_FALSE(s.CanFocus());
  const TBitmap shot = s.MakeScreenshot();
  // A 1-pixel line down the middle, 6 short of both ends.
  EXPECT_GT(shot.Pixel(5, 35) >> 24, 0u);
  const TAlphaColor c = shot.Pixel(5, 35);
  EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 0xB7, 2);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 0xCC, 2);
  EXPECT_EQ(shot.Pixel(5, 2) >> 24, 0u);
  EXPECT_EQ(shot.Pixel(1, 35) >> 24, 0u);
}
