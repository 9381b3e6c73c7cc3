// Tool buttons: their widths, glyphs, clicks, radio groups, drop-down menus and the colours of
// their states, probed in the grabbed pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <cmath>

#include "platform/fmx/zefFmx.Menus.h"
#include "tests/ui/toolbar/ToolBarTestSupport.h"

using namespace zef::test;

namespace {

// A menu bar without grip on a shown form: buttons start at x 3.
// The bar stands in a layer the user-interface layer scales.
struct TRig {
  TTestForm Host{400, 100};
  TLayout* Layer;
  TzefToolBar* Bar;
  explicit TRig(TzefToolBarThemeMode AMode = ttmLight, float AScale = 1) {
    Layer = new TLayout(Host.Form.get());
    Layer->SetBounds(0, 0, 400, 60);
    Layer->SetScale({AScale, AScale});
    Layer->SetParent(Host.Form.get());
    Bar = new TzefToolBar(Host.Form.get());
    Bar->Theme().SetMode(AMode);
    Bar->SetBarStyle(tbbMenuBar);
    Bar->SetBounds(0, 0, 400, 28);
    Bar->SetParent(Layer);
  }
};

float CaptionWidth(const std::string& AText) {
  TTextLayout l;
  l.Font.Size = 12;
  l.Text = AText;
  return l.TextWidth();
}

}  // namespace

TEST(ToolButton, PreferredWidths) {
  TzefToolButton b(nullptr);
  b.SetGlyphPath(kPlus);
  EXPECT_EQ(b.PreferredWidth(), 26);
  b.SetStyle(tbsDropDown);
  EXPECT_EQ(b.PreferredWidth(), 39);
  b.SetStyle(tbsMenu);  // a glyph without caption gets the arrow
  EXPECT_EQ(b.PreferredWidth(), 39);
  b.SetCaption("Ansicht");
  b.SetShowCaption(true);
  EXPECT_FALSE(b.HasArrow());
  const float text = std::ceil(CaptionWidth("Ansicht"));
  EXPECT_EQ(b.PreferredWidth(), text + 16 + 16 + 5);
  b.SetGlyphPath("");
  EXPECT_EQ(b.PreferredWidth(), text + 16);
  b.SetStyle(tbsSeparator);
  EXPECT_EQ(b.PreferredWidth(), 9);

  // Without ShowCaption a glyph hides the caption.
  TzefToolButton c(nullptr);
  c.SetCaption("Ansicht");
  c.SetGlyphPath(kPlus);
  EXPECT_FALSE(c.HasCaption());
  EXPECT_EQ(c.PreferredWidth(), 26);
}

TEST(ToolButton, GlyphPropertiesRejectWhatCannotBeDrawn) {
  TzefToolButton b(nullptr);
  EXPECT_NO_THROW(b.SetGlyphPath("M 5 x 7 !!"));
  EXPECT_EQ(b.GlyphPath(), "M 5 x 7 !!");
  EXPECT_FALSE(b.HasGlyph());
  b.SetGlyphViewBox(0);
  b.SetGlyphStrokeWidth(-2);
  EXPECT_EQ(b.GlyphViewBox(), 24);
  EXPECT_FLOAT_EQ(b.GlyphStrokeWidth(), 1.7f);

  // An image counts as a glyph only while its index lies in the list; the list going away
  // clears the reference.
  auto* images = new TImageList(nullptr);
  TBitmap icon(16, 16);
  images->Add(icon);
  b.SetImages(images);
  b.SetImageIndex(1);
  EXPECT_FALSE(b.HasGlyph());
  b.SetImageIndex(0);
  EXPECT_TRUE(b.HasGlyph());
  delete images;
  EXPECT_EQ(b.Images(), nullptr);
  EXPECT_FALSE(b.HasGlyph());
}

TEST(ToolButton, StrokeWidthScalesWithTheGlyphBox) {
  // A horizontal line through the glyph box: its ink summed down one column is the stroke's
  // thickness in pixels, 1.7 × 16 / 24 ≈ 1.13 for the default width, at least 1 for thin ones.
  for (auto [width, expected] : {std::pair{1.7f, 1.133f}, std::pair{3.0f, 2.0f}, std::pair{1.0f, 1.0f}}) {
    TTestForm host(100, 60);
    auto* back = new TRectangle(host.Form.get());
    back->Fill = {bkSolid, TAlphaColors::White};
    back->Stroke.Kind = bkNone;
    back->SetBounds(0, 0, 60, 40);
    back->SetParent(host.Form.get());
    auto* b = new TzefToolButton(back);
    b->SetGlyphPath("M0 12.5H24");
    b->SetGlyphStrokeWidth(width);
    b->SetBounds(0, 0, 26, 26);
    b->SetParent(back);
    const TBitmap shot = back->MakeScreenshot();
    double ink = 0;
    for (int y = 0; y < 26; ++y) {
      const TAlphaColor c = shot.Pixel(13, y);
      ink += (255.0 - ((c >> 16) & 0xFF)) / (255.0 - 0x12);  // red channel against the accent's
    }
    EXPECT_NEAR(ink, expected, 0.08) << width;
  }
}

TEST(ToolButton, RadioGroupsAndAllowAllUp) {
  for (bool allowAllUp : {false, true}) {
    TRig rig;
    TzefToolButton* b[3];
    int clicks = 0;
    for (auto*& x : b) {
      x = rig.Bar->AddButton(kPlus, "", [&](TControl*) { ++clicks; }, tbsCheck);
      x->SetGroupIndex(1);
      x->SetAllowAllUp(allowAllUp);
    }
    b[0]->SetDown(true);
    Press(*b[1], 10, 10);
    Release(*b[1], 10, 10);
    EXPECT_TRUE(b[1]->Down());
    EXPECT_FALSE(b[0]->Down());
    EXPECT_FALSE(b[2]->Down());
    Press(*b[1], 10, 10);
    Release(*b[1], 10, 10);
    EXPECT_EQ(b[1]->Down(), !allowAllUp);
    EXPECT_EQ(clicks, 2);
  }
  // Without a group a check button toggles.
  TRig rig;
  auto* c = rig.Bar->AddButton(kPlus, "", nullptr, tbsCheck);
  c->Click();
  EXPECT_TRUE(c->Down());
  c->Click();
  EXPECT_FALSE(c->Down());
}

TEST(ToolButton, DropDownArrowOpensTheMenuAndSwallowsTheClick) {
  TRig rig;
  std::vector<std::string> events;
  auto* b = rig.Bar->AddButton(kPlus, "Neu", [&](TControl*) { events.push_back("click"); }, tbsDropDown);
  auto* menu = new TPopupMenu(rig.Bar);
  menu->AddItem("Leeres Dokument")->OnClick = [&](TMenuItem*) { events.push_back("item"); };
  b->SetDropdownMenu(menu);
  b->OnDropDown = [&](TControl* s) {
    EXPECT_EQ(s, b);
    events.push_back("dropdown");
  };
  QPoint shownAt;
  TPopupMenu::OnMenuShown = [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(m, nullptr);
    shownAt = m->pos();
    events.push_back("shown");
    m->setActiveAction(m->actions()[0]);
    QTest::keyClick(m, Qt::Key_Return);
  };
  ASSERT_EQ(b->Width(), 39);
  Press(*b, 32, 10);  // the arrow part
  Release(*b, 32, 10);
  EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "shown", "item"}));
  const QPoint corner = b->Widget()->mapToGlobal(QPoint(0, 26));
  EXPECT_EQ(shownAt, corner);
  events.clear();
  Press(*b, 10, 10);  // the main part
  Release(*b, 10, 10);
  EXPECT_EQ(events, std::vector<std::string>{"click"});

  // A menu button opens its menu on any press and never clicks.
  events.clear();
  b->SetStyle(tbsMenu);
  Press(*b, 10, 10);
  Release(*b, 10, 10);
  EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "shown", "item"}));
  TPopupMenu::OnMenuShown = nullptr;

  // The menu going away clears the reference.
  delete menu;
  EXPECT_EQ(b->DropdownMenu(), nullptr);

  // A chosen item may free the button whose menu it is (a toolbar rebuilt while it was open).
  auto* doomed = rig.Bar->AddButton(kPlus, "", nullptr, tbsMenu);
  auto* rebuild = new TPopupMenu(rig.Bar);
  rebuild->AddItem("Leiste neu aufbauen")->OnClick = [&](TMenuItem*) { delete doomed; };
  doomed->SetDropdownMenu(rebuild);
  TPopupMenu::OnMenuShown = [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(m, nullptr);
    m->setActiveAction(m->actions()[0]);
    QTest::keyClick(m, Qt::Key_Return);
  };
  const float x = doomed->Left() + 5;
  Press(*doomed, 5, 10);
  TPopupMenu::OnMenuShown = nullptr;
  EXPECT_EQ(rig.Bar->ChildrenCount(), 1);
  Move(*rig.Bar, x, 10);
}

TEST(ToolButton, DisabledButtonPaintsFadedAndDoesNotClick) {
  TRig rig;
  int clicks = 0;
  float opacity = -1;
  auto* b = rig.Bar->AddButton("", "", [&](TControl*) { ++clicks; });
  b->SetOnPaintGlyph([&](TControl*, TCanvas& c, const TRectF& r, TAlphaColor color, float o) {
    opacity = o;
    c.Fill = {bkSolid, color};
    c.FillRect(r, 0, 0, o);
  });
  b->SetEnabled(false);
  b->Click();
  Press(*b, 10, 10);
  Release(*b, 10, 10);
  EXPECT_EQ(clicks, 0);
  b->SetDown(true);  // no background while disabled, down or not
  const TBitmap shot = rig.Bar->MakeScreenshot();  // the button stands at (3, 1)
  EXPECT_FLOAT_EQ(opacity, 0.4f);
  EXPECT_EQ(shot.Pixel(4, 14), rig.Bar->Theme().Header());  // the bar shows through
  const TAlphaColor glyph = shot.Pixel(16, 14), expected = ZefToolBarBlend(rig.Bar->Theme().Header(), rig.Bar->Theme().Accent(), 0.4f);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>((glyph >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 1) << shift;
}

TEST(ToolButton, StateColoursInBothPalettes) {
  struct TCase {
    bool Dark;
    const char* State;
    TAlphaColor Fill, Border;
  };
  const TCase cases[] = {
      {false, "hovered", 0xFFBCD3E7, 0xFF6D9FC7},       {false, "down", 0xFFBCD4EA, 0xFF5E96C3},
      {false, "down hovered", 0xFFADCAE4, 0xFF1264A3},  {false, "pressed hovered", 0xFF9ABDDC, 0xFF1264A3},
      {true, "hovered", 0xFF586570, 0xFF547FA5},        {true, "down", 0xFF246393, 0xFF3C84BF},
      {true, "down hovered", 0xFF28689A, 0xFF4F9EE3},   {true, "pressed hovered", 0xFF2C6EA3, 0xFF4F9EE3},
  };
  // The look stays in layers scaled from 50 % to 150 %: the border is probed where it covers
  // whole pixels.
  for (float scale : {0.5f, 1.0f, 1.5f})
    for (const TCase& c : cases) {
      TRig rig(c.Dark ? ttmDark : ttmLight, scale);
      auto* b = rig.Bar->AddButton("", "", nullptr, tbsCheck);
      const std::string state = c.State;
      const float p = 10 * scale;
      if (state.find("down") != std::string::npos) b->SetDown(true);
      if (state.find("hovered") != std::string::npos) {
        Enter(*b, p, p);
        Move(*b, p, p);
      }
      if (state.find("pressed") != std::string::npos) Press(*b, p, p);
      const TBitmap shot = b->MakeScreenshot();
      const std::string what = std::string(c.Dark ? "dark " : "light ") + c.State + " at " + Num(scale);
      const int mid = static_cast<int>(13 * scale);
      EXPECT_EQ(shot.Pixel(mid, mid), c.Fill) << what;
      if (scale >= 1) {
        EXPECT_EQ(shot.Pixel(0, mid), c.Border) << what;
        EXPECT_EQ(shot.Pixel(mid, 0), c.Border) << what;
      }
    }
}

TEST(ToolButton, ImageGlyphsAreAskedForAtThePixelSizeTheyAreShownAt) {
  // A list that records the sizes asked for and answers with a red square.
  struct TRecordingList : TCustomImageList {
    using TCustomImageList::TCustomImageList;
    TBitmap Red{8, 8};
    std::vector<std::pair<float, float>> Asked;
    int32_t Count() const override { return 1; }
    const TBitmap* Bitmap(float w, float h, TImageIndex) override {
      Asked.emplace_back(w, h);
      Red.Canvas().Clear(0xFFFF0000);
      return &Red;
    }
  };
  for (float scale : {1.0f, 1.5f}) {
    TTestForm host(200, 100);
    auto* layer = new TLayout(host.Form.get());
    layer->SetBounds(0, 0, 100, 40);
    layer->SetScale({scale, scale});
    layer->SetParent(host.Form.get());
    TRecordingList images(nullptr);
    auto* b = new TzefToolButton(host.Form.get());
    b->SetImages(&images);
    b->SetImageIndex(0);
    b->SetBounds(0, 0, 26, 26);
    b->SetParent(layer);
    const TBitmap shot = b->MakeScreenshot();
    ASSERT_FALSE(images.Asked.empty());
    EXPECT_FLOAT_EQ(images.Asked.back().first, 16 * scale);
    EXPECT_FLOAT_EQ(images.Asked.back().second, 16 * scale);
    EXPECT_EQ(shot.Pixel(static_cast<int>(13 * scale), static_cast<int>(13 * scale)), 0xFFFF0000u);
    EXPECT_EQ(shot.Pixel(static_cast<int>(4 * scale), static_cast<int>(13 * scale)) >> 24, 0u);  // outside the glyph
    delete b;
  }
}
