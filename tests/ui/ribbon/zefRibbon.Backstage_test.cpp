// The backstage on Qt's offscreen platform: the geometry of its menu column, the items from
// sections or lines, clicks on the back button, the bottom button and the items, and how it
// looks.
#include "ui/ribbon/zefRibbon.Backstage.h"

#include <gtest/gtest.h>

#include <array>

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

#include "platform/fmx/zefFmx.AppFonts.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/ribbon/zefRibbon.MacWindow.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "tests/common/TestPaths.h"

namespace {

using TQuad = std::array<float, 4>;
TQuad Q(const TRectF& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// Exposes the pointer handlers as the framework calls them.
class TTestBackstage : public TZefRibbonBackstage {
 public:
  using TZefRibbonBackstage::TZefRibbonBackstage;
  void ClickAt(float X, float Y) {
    MouseMove(0, X, Y);
    MouseUp(mbLeft, 0, X, Y);
  }
  using TZefRibbonBackstage::DoMouseLeave;
  using TZefRibbonBackstage::MouseMove;
};

class RibbonBackstage : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 900, 800);
    Stage = new TTestBackstage(Form.get());
    Stage->SetParent(Form.get());
  }
  void TearDown() override {
    if (Application().MainForm() == Form.get()) Application().SetMainForm(nullptr);
  }
  TZefRibbonBackstageSection* AddSection(const std::string& ACaption, const std::string& AGlyph = {}) {
    auto* s = new TZefRibbonBackstageSection(Form.get());
    s->SetCaption(ACaption);
    s->SetGlyph(AGlyph);
    s->SetParent(Stage);
    return s;
  }
  std::unique_ptr<TForm> Form;
  TTestBackstage* Stage = nullptr;
};

std::vector<std::string> Lines(int n) {
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.push_back("Eintrag " + std::to_string(i));
  return r;
}

}  // namespace

TEST_F(RibbonBackstage, ClassicGeometry) {
  // Hidden until the ribbon shows it; then it covers the form.
  EXPECT_FALSE(Stage->Visible());
  EXPECT_EQ(Stage->Align(), TAlignLayout::Contents);
  Stage->SetVisible(true);
  EXPECT_EQ(Q(Stage->BoundsRect()), (TQuad{0, 0, 900, 800}));
  EXPECT_EQ(Stage->MenuWidth(), 220);
  EXPECT_EQ(Stage->BottomMenuItemCount(), 2);
  EXPECT_FALSE(Stage->MacStyleActive());
  EXPECT_EQ(Stage->MacTitleInset(), 0);
  Stage->SetItems(Lines(10));
  EXPECT_EQ(Q(Stage->BackButtonRect()), (TQuad{0, 34, 220, 88}));
  EXPECT_EQ(Q(Stage->BottomButtonRect()), (TQuad{0, 752, 220, 800}));
  EXPECT_EQ(Q(Stage->ContentRect()), (TQuad{220, 0, 900, 800}));
  struct TCase {
    const char* Name;
    int32_t Bottom;
    bool Reverse, Separator;
    std::vector<std::pair<int32_t, TQuad>> Rects;
  };
  const TCase cases[] = {
      {"three at the bottom", 3, false, false,
       {{0, {0, 88, 220, 136}}, {6, {0, 376, 220, 424}}, {7, {0, 608, 220, 656}}, {9, {0, 704, 220, 752}}}},
      {"three reversed: 7 lowest, 9 highest", 3, true, false, {{7, {0, 704, 220, 752}}, {9, {0, 608, 220, 656}}}},
      {"separator: rows end at H - 72", 3, false, true, {{9, {0, 680, 220, 728}}, {7, {0, 584, 220, 632}}}},
      {"separator reversed", 3, true, true, {{7, {0, 680, 220, 728}}}},
      {"none at the bottom", 0, false, false, {{9, {0, 520, 220, 568}}}},
      {"more than the items", 11, true, false, {{9, {0, 520, 220, 568}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage->SetBottomMenuItemCount(c.Bottom);
    Stage->SetBottomMenuReverseOrder(c.Reverse);
    Stage->SetBottomButtonVisible(c.Separator);
    Stage->SetBottomButtonSeparator(c.Separator);
    for (const auto& [i, r] : c.Rects) EXPECT_EQ(Q(Stage->ItemRect(i)), r) << i;
  }
  Stage->SetBottomMenuItemCount(-4);
  EXPECT_EQ(Stage->BottomMenuItemCount(), 0);
  Stage->SetMenuWidth(100);
  EXPECT_EQ(Stage->MenuWidth(), 160);
  EXPECT_EQ(Q(Stage->ContentRect()), (TQuad{160, 0, 900, 800}));
  TZefRibbonBackstageAction tile(nullptr);
  EXPECT_EQ(tile.TileWidth(), 184);
  EXPECT_EQ(Q(tile.BoundsRect()), (TQuad{0, 0, 650, 86}));
  EXPECT_EQ(tile.Cursor(), crHandPoint);
  EXPECT_EQ(tile.TextColor(), 0xFF333333u);
  tile.SetTileWidth(20);
  EXPECT_EQ(tile.TileWidth(), 80);
}

TEST_F(RibbonBackstage, ItemsAndSections) {
  // No items at all: nothing to select, clicks in the column do nothing.
  Stage->SetItems({});
  EXPECT_EQ(Stage->ActiveIndex(), -1);
  int clicks = 0;
  Stage->OnItemClick = [&](TComponent*, int32_t, const std::string&) { ++clicks; };
  Stage->SetVisible(true);
  Stage->ClickAt(100, 120);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(Stage->Visible());

  Stage->SetItems({"Öffnen", "Speichern"});
  EXPECT_EQ(Stage->ActiveIndex(), 0);
  Stage->SetActiveIndex(7);
  EXPECT_EQ(Stage->ActiveIndex(), 1);
  EXPECT_EQ(Stage->ItemCaption(1), "Speichern");

  // Sections replace the lines; an untitled third one is "Seite 3".
  auto* info = AddSection("Informationen", "Info");
  auto* open = AddSection("Öffnen");
  auto* third = AddSection("");
  auto* other = new TControl(Form.get());
  other->SetParent(Stage);  // not a section: no item
  EXPECT_EQ(Stage->ItemCount(), 3);
  EXPECT_EQ(Stage->ItemCaption(2), "Seite 3");
  EXPECT_EQ(Stage->ItemGlyph(0), "Info");
  EXPECT_EQ(Stage->SectionAt(2), third);
  // The active section fills the content area, the others are hidden and take no hits.
  EXPECT_EQ(Q(info->BoundsRect()), Q(Stage->ContentRect()));
  EXPECT_FALSE(info->Visible());
  EXPECT_TRUE(open->Visible());
  EXPECT_TRUE(open->HitTest());
  EXPECT_FALSE(third->HitTest());
  // Hiding the backstage hides every section.
  Stage->SetVisible(false);
  EXPECT_FALSE(open->Visible());
  Stage->SetVisible(true);
  EXPECT_TRUE(open->Visible());

  // OnItemClick also for the item that is already active.
  std::vector<std::pair<int32_t, std::string>> got;
  Stage->OnItemClick = [&](TComponent* s, int32_t i, const std::string& t) {
    EXPECT_EQ(s, Stage);
    got.push_back({i, t});
  };
  const TRectF r1 = Stage->ItemRect(1);
  Stage->ClickAt(r1.Left + 50, r1.Top + 10);
  Stage->ClickAt(r1.Left + 50, r1.Top + 10);
  const TRectF r2 = Stage->ItemRect(2);
  Stage->ClickAt(r2.Left + 50, r2.Top + 10);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(1, std::string("Öffnen")));
  EXPECT_EQ(got[1], got[0]);
  EXPECT_EQ(got[2], std::make_pair(2, std::string("Seite 3")));
  EXPECT_TRUE(third->Visible());
  EXPECT_FALSE(open->Visible());
  // Hover: the item under the pointer, cleared when the pointer leaves.
  Stage->MouseMove(0, r1.Left + 5, r1.Top + 5);
  EXPECT_EQ(Stage->HotIndex(), 1);
  Stage->DoMouseLeave();
  EXPECT_EQ(Stage->HotIndex(), -1);

  // A dialog borrows the active section: the item goes, and the borrower's bounds and
  // visibility are left alone.
  auto* dialog = new TControl(Form.get());
  dialog->SetParent(Form.get());
  third->SetParent(dialog);
  third->SetBounds(5, 6, 300, 200);
  third->SetVisible(true);
  EXPECT_EQ(Stage->ItemCount(), 2);
  Stage->SetActiveIndex(0);
  EXPECT_EQ(Q(third->BoundsRect()), (TQuad{5, 6, 305, 206}));
  EXPECT_TRUE(third->Visible());
  // Put back: laid out as a section again.
  third->SetParent(Stage);
  EXPECT_EQ(Stage->ItemCount(), 3);
  EXPECT_EQ(Q(third->BoundsRect()), Q(Stage->ContentRect()));
  EXPECT_FALSE(third->Visible());
  EXPECT_TRUE(info->Visible());
}

// A wheel event sent to the control's widget; true when it took it (Qt passes a refused one
// on to the parent widget).
bool Wheel(TControl* AControl, int ADelta) {
  const QPointF at(10, 10);
  QWheelEvent e(at, at, QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(AControl->Widget(), &e);
  return e.isAccepted();
}

// A section taller than its page scrolls by the wheel, as far as the
// last child plus a margin; the ground stays, the page starts at the top whenever it is
// shown, and nothing scrolls once everything fits.
TEST_F(RibbonBackstage, TallSectionScrollsByTheWheel) {
  Stage->SetVisible(true);
  auto* s = AddSection("Info");
  auto* ground = new TControl(s);
  ground->SetParent(s);
  ground->SetAlign(TAlignLayout::Contents);
  auto* heading = new TControl(s);
  heading->SetParent(s);
  heading->SetAlign(TAlignLayout::Top);
  heading->SetMargins({28, 20, 28, 0});
  heading->SetHeight(40);
  auto* first = new TZefRibbonBackstageAction(s);
  first->SetParent(s);
  first->SetBounds(44, 100, 600, 64);
  auto* last = new TZefRibbonBackstageAction(s);
  last->SetParent(s);
  last->SetBounds(44, 900, 600, 64);
  ASSERT_TRUE(s->Visible());
  ASSERT_FLOAT_EQ(s->Height(), 800);
  EXPECT_FLOAT_EQ(s->MaxScrollY(), 964 + 16 - 800);
  auto indicatorShown = [&] {
    for (int32_t i = 0; i < s->ChildrenCount(); ++i)
      if (auto* r = dynamic_cast<TRectangle*>(s->Children(i)); r && r->Visible()) return true;
    return false;
  };
  EXPECT_FALSE(indicatorShown());

  EXPECT_FALSE(Wheel(last, -120));  // a tile leaves the wheel to the section
  EXPECT_FALSE(Wheel(ground, -120));
  EXPECT_FLOAT_EQ(s->ScrollY(), 0);
  EXPECT_TRUE(Wheel(s, -120));  // one notch down
  EXPECT_FLOAT_EQ(s->ScrollY(), 48);
  EXPECT_FLOAT_EQ(first->Top(), 52);
  EXPECT_FLOAT_EQ(last->Top(), 852);
  EXPECT_FLOAT_EQ(heading->Top(), 20 - 48);
  EXPECT_FLOAT_EQ(ground->Top(), 0);
  EXPECT_TRUE(indicatorShown());
  for (int i = 0; i < 10; ++i) Wheel(s, -120);
  EXPECT_FLOAT_EQ(s->ScrollY(), 180);
  EXPECT_FLOAT_EQ(last->Top() + last->Height() + 16, s->Height());  // the last tile in reach
  for (int i = 0; i < 10; ++i) Wheel(s, 120);
  EXPECT_FLOAT_EQ(s->ScrollY(), 0);
  EXPECT_FLOAT_EQ(first->Top(), 100);
  EXPECT_FLOAT_EQ(heading->Top(), 20);
  EXPECT_FALSE(indicatorShown());

  // Shown again: back at the top.
  Wheel(s, -240);
  ASSERT_FLOAT_EQ(s->ScrollY(), 96);
  Stage->SetVisible(false);
  Stage->SetVisible(true);
  EXPECT_FLOAT_EQ(s->ScrollY(), 0);
  EXPECT_FLOAT_EQ(last->Top(), 900);

  // A window tall enough for everything: the offset goes, and the wheel is left to others.
  Wheel(s, -240);
  Form->SetBounds(40, 40, 900, 1000);
  ASSERT_FLOAT_EQ(s->Height(), 1000);
  EXPECT_FLOAT_EQ(s->ScrollY(), 0);
  EXPECT_FLOAT_EQ(last->Top(), 900);
  EXPECT_FALSE(Wheel(s, -120));
  s->ScrollTo(50);
  EXPECT_FLOAT_EQ(s->ScrollY(), 0);
  EXPECT_FLOAT_EQ(last->Top(), 900);
}

TEST_F(RibbonBackstage, BackAndBottomButtons) {
  Stage->SetItems(Lines(3));
  struct TCase {
    const char* Name;
    bool BottomVisible;
    TZefRibbonBackstageBottomButtonMode Mode;
    float X, Y;
    bool StaysVisible;
  };
  const TCase cases[] = {
      {"back button hides", false, bbmClose, 100, 60, false},
      {"bottom button closes", true, bbmClose, 100, 780, false},
      {"hidden bottom button does nothing", false, bbmClose, 100, 780, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage->SetVisible(true);
    Stage->SetBottomButtonVisible(c.BottomVisible);
    Stage->SetBottomButtonMode(c.Mode);
    Stage->ClickAt(c.X, c.Y);
    EXPECT_EQ(Stage->Visible(), c.StaysVisible);
  }
  EXPECT_EQ(Stage->BottomButtonCaption(), "Schließen");

  // Exit ends the program, but the main window's close query may refuse (unsaved work).
  bool allow = false;
  int asked = 0;
  Form->OnCloseQuery = [&](TCommonCustomForm*, bool& can) {
    ++asked;
    can = allow;
  };
  Application().SetMainForm(Form.get());
  Form->Show();
  Stage->SetVisible(true);
  Stage->SetBottomButtonVisible(true);
  Stage->SetBottomButtonMode(bbmExit);
  EXPECT_EQ(Stage->BottomButtonCaption(), "Beenden");
  Stage->ClickAt(100, 780);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Form->Visible());
  EXPECT_FALSE(Application().Terminated());
  allow = true;
  Stage->ClickAt(100, 780);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(Application().Terminated());
}

namespace {

// The file page as the application builds it: four sections with glyphs, two of them at the
// bottom, a page of action tiles and the exit button below a separator.
void BuildFilePage(TZefRibbonBackstage* AStage, TComponent* AOwner) {
  AStage->SetBottomButtonVisible(true);
  AStage->SetBottomButtonSeparator(true);
  AStage->SetBottomButtonMode(bbmExit);
  AStage->SetBottomMenuItemCount(2);
  AStage->SetMenuWidth(200);
  TZefRibbonBackstageSection* first = nullptr;
  for (const auto& [caption, glyph] : {std::pair{"Neu", "document_add"}, std::pair{"Öffnen", "folder_open"},
                                       std::pair{"Drucken", "print"}, std::pair{"Einstellungen", "settings"}}) {
    auto* s = new TZefRibbonBackstageSection(AOwner);
    s->SetCaption(caption);
    s->SetGlyph(glyph);
    s->SetParent(AStage);
    if (!first) first = s;
  }
  struct TTile {
    const char* Caption;
    const char* Glyph;
    const char* Heading;
    const char* Description;
  };
  const TTile tiles[] = {
      {"Leeres Dokument", "document_pdf", "Neues PDF", "Legt ein leeres Dokument im Format A4 an."},
      {"Aus Dateien", "arrow_download", "Zusammenführen", "Fügt mehrere Dateien zu einem Dokument zusammen."},
  };
  float y = 24;
  for (const TTile& t : tiles) {
    auto* a = new TZefRibbonBackstageAction(AOwner);
    a->SetParent(first);
    a->SetBounds(24, y, 420, 86);
    a->SetTileWidth(120);
    a->SetCaption(t.Caption);
    a->SetGlyph(t.Glyph);
    a->SetHeading(t.Heading);
    a->SetDescription(t.Description);
    y += 102;
  }
  AStage->SetActiveIndex(0);
}

}  // namespace

// The classic file page as a new user sees it: the accent column with the selected "Neu", the
// tiles and the exit button.
TEST_F(RibbonBackstage, ClassicPicture) {
  // The tiles' brand face, without making it the default of the process.
  for (const char* f : {"ZefwerkSans-Regular.ttf", "ZefwerkSans-Bold.ttf"})
    ASSERT_TRUE(FmxRegisterFontFile(std::string(ZEF_BRAND_FONT_DIR) + "/" + f));
  const zef::test::TScopedDefaultFont font("Zefwerk Sans", 12);
  ZefRibbonClearTextCaches();
  Form->SetBounds(40, 40, 720, 440);
  BuildFilePage(Stage, Form.get());
  Stage->SetVisible(true);
  const TRectF hot = Stage->ItemRect(2);
  Stage->MouseMove(0, hot.Left + 20, hot.Top + 10);
  EXPECT_EQ(Stage->HotIndex(), 2);
  EXPECT_EQ(zef::test::CompareWithReference(Stage->MakeScreenshot(), "ribbon_backstage_classic"), "");
}

namespace {

// A native title bar that exists: what the integration would merge the content into on a
// platform that has one.
class TStandInTitleBar : public IZefRibbonNativeWindow {
 public:
  uint64_t StyleMask() override { return FMask; }
  void SetStyleMask(uint64_t AMask) override { FMask = AMask; }
  std::string Title() override { return FTitle; }
  void SetTitle(const std::string& ATitle) override { FTitle = ATitle; }
  int64_t TitleVisibility() override { return 0; }
  void SetTitleVisibility(int64_t) override {}
  bool TitlebarAppearsTransparent() override { return false; }
  void SetTitlebarAppearsTransparent(bool) override {}
  bool MovableByWindowBackground() override { return false; }
  void SetMovableByWindowBackground(bool) override {}
  bool HasButton(TZefRibbonWindowButtonKind) override { return false; }
  bool ButtonHidden(TZefRibbonWindowButtonKind) override { return false; }
  void SetButtonHidden(TZefRibbonWindowButtonKind, bool) override {}

 private:
  uint64_t FMask = 1;
  std::string FTitle;
};

class RibbonBackstageMac : public RibbonBackstage {
 protected:
  void SetUp() override {
    RibbonBackstage::SetUp();
    Ribbon = new TZefRibbon(Form.get());
    Ribbon->SetParent(Form.get());
    Ribbon->SetBackstage(Stage);
    Ribbon->SetCaptionHeight(38);
    Ribbon->SetMacTheme(rmtLight);
  }
  // The ribbon's window integration with a native title bar behind the form.
  void WithNativeTitleBar() {
    auto* w = dynamic_cast<TZefRibbonMacWindow*>(Ribbon->MacWindow());
    ASSERT_NE(w, nullptr);
    w->SetNativeWindowLookup([this](TCommonCustomForm* f) { return f == Form.get() ? &TitleBar : nullptr; });
    Form->Show();
    Ribbon->UpdateLayout();
    ASSERT_TRUE(w->NativeChromeActive());
  }
  TZefRibbon* Ribbon = nullptr;
  TStandInTitleBar TitleBar;
};

}  // namespace

TEST_F(RibbonBackstageMac, GeometryFollowsThePresentationAndTheTitleBar) {
  Stage->SetItems(Lines(10));
  Stage->SetBottomMenuItemCount(3);
  Stage->SetBottomButtonVisible(true);
  Stage->SetVisible(true);
  EXPECT_FALSE(Stage->MacStyleActive());  // the classic ribbon
  Ribbon->SetPresentationMode(rpmMacToolbar);
  Form->Show();
  Ribbon->UpdateLayout();
  ASSERT_TRUE(Stage->MacStyleActive());
  // Inert window integration here: no title bar to leave room for.
  EXPECT_FALSE(Ribbon->NativeTitleBarActive());
  EXPECT_EQ(Stage->MacTitleInset(), 0);
  EXPECT_EQ(Q(Stage->BackButtonRect()), (TQuad{10, 10, 40, 40}));
  EXPECT_EQ(Q(Stage->ItemRect(0)), (TQuad{10, 52, 210, 82}));
  EXPECT_EQ(Q(Stage->ContentRect()), (TQuad{220, 0, 900, 800}));

  WithNativeTitleBar();
  EXPECT_EQ(Stage->MacTitleInset(), 38);
  EXPECT_EQ(Q(Stage->BackButtonRect()), (TQuad{10, 48, 40, 78}));
  EXPECT_EQ(Q(Stage->ItemRect(0)), (TQuad{10, 90, 210, 120}));
  EXPECT_EQ(Q(Stage->ItemRect(6)), (TQuad{10, 282, 210, 312}));
  // Bottom rows from the lower edge, 30 high on a 32 pitch; reversed, 7 lowest.
  EXPECT_EQ(Q(Stage->ItemRect(9)), (TQuad{10, 758, 210, 788}));
  EXPECT_EQ(Q(Stage->ItemRect(7)), (TQuad{10, 694, 210, 724}));
  Stage->SetBottomMenuReverseOrder(true);
  EXPECT_EQ(Q(Stage->ItemRect(7)), (TQuad{10, 758, 210, 788}));
  EXPECT_EQ(Q(Stage->ContentRect()), (TQuad{220, 38, 900, 800}));
  // No bottom button: a release where it would be does nothing.
  Stage->ClickAt(100, 795);
  EXPECT_TRUE(Stage->Visible());
  EXPECT_FALSE(Stage->BottomButtonHot());
  // The back button hides the page.
  Stage->ClickAt(25, 63);
  EXPECT_FALSE(Stage->Visible());
  // Another ribbon that does not name the backstage is not the presenter.
  Ribbon->SetBackstage(nullptr);
  auto* other = new TZefRibbon(Form.get());
  other->SetBackstage(Stage);
  EXPECT_FALSE(Stage->MacStyleActive());
}

// The classic column in the colours of a ribbon of the same owner, whichever backstage it names.
TEST_F(RibbonBackstageMac, ClassicColoursFromTheRibbon) {
  Ribbon->SetBackstage(nullptr);
  Ribbon->SetButtonAccentColor(0xFF112244);
  Ribbon->SetSurfaceColor(0xFF445566);
  Stage->SetVisible(true);
  const TBitmap b = Stage->MakeScreenshot();
  EXPECT_EQ(b.Pixel(100, 10), 0xFF112244u);
  EXPECT_EQ(b.Pixel(500, 400), 0xFFF3F3F3u);  // the content area has its own fill
}

// The ribbon's end while its window integration is active leaves the window as it is.
TEST_F(RibbonBackstageMac, RibbonFreedWhileActiveLeavesTheWindow) {
  Form->SetCaption("Formular");
  Ribbon->SetCaption("zefPDF");
  Ribbon->SetPresentationMode(rpmMacToolbar);
  WithNativeTitleBar();
  EXPECT_EQ(TitleBar.Title(), "zefPDF");
  Form->Show();
  delete Ribbon;
  EXPECT_EQ(TitleBar.Title(), "zefPDF");
  EXPECT_FALSE(Stage->MacStyleActive());
  // Inert here: the form's caption carries the title and keeps it as well.
  Ribbon = new TZefRibbon(Form.get());
  Ribbon->SetParent(Form.get());
  Ribbon->SetCaption("zefPDF");
  Ribbon->SetPresentationMode(rpmMacToolbar);
  Ribbon->UpdateLayout();
  EXPECT_EQ(Form->Caption(), "zefPDF");
  Ribbon->SetPresentationMode(rpmClassic);
  EXPECT_EQ(Form->Caption(), "Formular");
  Ribbon->SetPresentationMode(rpmMacToolbar);
  EXPECT_EQ(Form->Caption(), "zefPDF");
  delete Ribbon;
  EXPECT_EQ(Form->Caption(), "zefPDF");
}

// The Mac file page as a new user sees it, light and dark, under the window's title bar.
TEST_F(RibbonBackstageMac, Pictures) {
  const zef::test::TScopedDefaultFont font("DejaVu Sans", 12);
  ZefRibbonClearTextCaches();
  Form->SetBounds(40, 40, 720, 440);
  Ribbon->SetPresentationMode(rpmMacToolbar);
  BuildFilePage(Stage, Form.get());
  WithNativeTitleBar();
  // The application button's way in: the ribbon shows the page and has it laid out.
  Ribbon->ToggleBackstage();
  ASSERT_TRUE(Stage->Visible());
  const TRectF hot = Stage->ItemRect(1);
  Stage->MouseMove(0, hot.Left + 20, hot.Top + 10);
  for (const auto& [theme, name] :
       {std::pair{rmtLight, "ribbon_backstage_mac_light"}, std::pair{rmtDark, "ribbon_backstage_mac_dark"}}) {
    SCOPED_TRACE(name);
    Ribbon->SetMacTheme(theme);
    EXPECT_EQ(zef::test::CompareWithReference(Stage->MakeScreenshot(), name), "");
  }
}
