// The ribbon with stand-ins for its companions (quick-access bar, Mac menu mirror, toolbar
// presentation and window integration): what it hands them, where it places them, and how they
// change its geometry.
#include <gtest/gtest.h>

#include <memory>

#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

class TFakeQat : public TControl, public IZefRibbonQuickAccessBar {
 public:
  explicit TFakeQat(TComponent* AOwner) : TControl(AOwner) { SetSize(60, 22); }
  float PreferredWidth() override { return 120; }
  void UpdateLayout() override { ++Layouts; }
  int Layouts = 0;
};

class TFakeMenu : public TComponent, public IZefRibbonMacMenu {
 public:
  using TComponent::TComponent;
  void SetAppButtonCaption(const std::string& ACaption) override { Caption = ACaption; }
  void SetAppButtonVisible(bool) override {}
  void SetBackstage(TControl* ABackstage) override { Backstage = ABackstage; }
  void SetHelpButtonVisible(bool) override {}
  void SetMacTheme(TZefRibbonMacTheme ATheme) override { Theme = ATheme; }
  void SetActive(bool AActive) override { Active = AActive; }
  void Refresh() override { ++Refreshes; }
  void SetOnAboutClick(TZefRibbonNotifyEvent AEvent) override { About = std::move(AEvent); }
  void SetOnMacSectionClick(TZefRibbonMacSectionClickEvent) override {}
  void SetOnAppButtonClick(std::function<void()> AHandler) override { App = std::move(AHandler); }
  void SetOnHelpButtonClick(std::function<void()> AHandler) override { Help = std::move(AHandler); }
  std::string Caption;
  TControl* Backstage = nullptr;
  TZefRibbonMacTheme Theme = rmtSystem;
  bool Active = false;
  int Refreshes = 0;
  TZefRibbonNotifyEvent About;
  std::function<void()> App, Help;
};

class TFakeToolbar : public TControl, public IZefRibbonMacToolbar {
 public:
  using TControl::TControl;
  TControl* Control() override { return this; }
  void SetMacTheme(TZefRibbonMacTheme) override {}
  void SetSourcePage(TZefRibbonPage* APage) override { Source = APage; }
  TZefRibbonPage* Source = nullptr;
};

class TFakeWindow : public TComponent, public IZefRibbonMacWindow {
 public:
  using TComponent::TComponent;
  void SetTitle(const std::string& ATitle) override { Title = ATitle; }
  void SetResizable(bool) override {}
  void SetNativeButtons(bool AClose, bool AMinimize, bool AZoom) override { Buttons = AClose + 2 * AMinimize + 4 * AZoom; }
  void SetActive(bool AActive) override { Active = AActive; }
  bool NativeTitleBarActive() override { return Active && NativeBar; }
  std::string Title;
  int Buttons = 0;
  bool Active = false, NativeBar = true;
};

// Installs the stand-in factories for one test.
class RibbonSeams : public ::testing::Test {
 protected:
  void SetUp() override {
    TZefRibbonCompanionFactories& f = ZefRibbonCompanionFactories();
    Saved = f;
    f.MacMenu = [this](TZefRibbon* r) { return Menu = new TFakeMenu(r); };
    f.MacToolbar = [this](TZefRibbon* r) {
      Toolbar = new TFakeToolbar(r);
      Toolbar->SetParent(r);
      return Toolbar;
    };
    f.MacWindow = [this](TZefRibbon* r) { return Window = new TFakeWindow(r); };
    Ribbon = std::make_unique<TZefRibbon>(nullptr);
    Ribbon->SetAlign(TAlignLayout::None);
    Ribbon->SetWidth(800);
  }
  void TearDown() override {
    Ribbon.reset();
    // The real companions' factories, registered once at start, serve the other tests.
    ZefRibbonCompanionFactories() = Saved;
  }
  TZefRibbonCompanionFactories Saved;
  std::unique_ptr<TZefRibbon> Ribbon;
  TFakeMenu* Menu = nullptr;
  TFakeToolbar* Toolbar = nullptr;
  TFakeWindow* Window = nullptr;
};

}  // namespace

TEST_F(RibbonSeams, CompanionsFollowThePresentation) {
  ASSERT_EQ(Ribbon->MacMenu(), Menu);
  ASSERT_EQ(Ribbon->MacWindow(), Window);
  EXPECT_EQ(Window->Title, "zefRibbon");
  EXPECT_FALSE(Menu->Active);
  EXPECT_FALSE(Window->Active);
  EXPECT_FALSE(Toolbar->Visible());
  auto* page = new TZefRibbonPage(Ribbon.get());
  page->SetParent(Ribbon.get());
  Ribbon->SetCaption("Bericht.pdf");
  Ribbon->SetAppButtonCaption("Datei");
  EXPECT_EQ(Window->Title, "Bericht.pdf");
  EXPECT_EQ(Menu->Caption, "Datei");
  EXPECT_EQ(Menu->Refreshes, 1);
  Ribbon->SetShowWindowButtons(true);
  EXPECT_EQ(Window->Buttons, 7);
  Ribbon->SetWindowButtons(ZefRibbonWindowButtonBit(rwbClose));
  EXPECT_EQ(Window->Buttons, 1);
  Ribbon->SetPresentationMode(rpmMacToolbar);
  EXPECT_TRUE(Menu->Active);
  EXPECT_TRUE(Window->Active);
  EXPECT_TRUE(Toolbar->Visible());
  EXPECT_EQ(Toolbar->Source, page);
  EXPECT_EQ(Toolbar->BoundsRect().Top, 30);
  EXPECT_EQ(Toolbar->Height(), 52);
  EXPECT_EQ(Toolbar->Width(), 800 - 38 - 8);
  // The native title bar paints title and buttons: the ribbon has none of its own.
  EXPECT_TRUE(Ribbon->NativeTitleBarActive());
  EXPECT_TRUE(Ribbon->WindowButtonRect(rwbClose).IsEmpty());
  EXPECT_EQ(Ribbon->WindowButtonAt({18, 15}), rwbNone);
  Ribbon->Collapse();
  EXPECT_FALSE(Toolbar->Visible());
  Ribbon->SetMacTheme(rmtDark);
  EXPECT_EQ(Menu->Theme, rmtDark);
  // The menu's app entry shows a hidden backstage and raises the ribbon's event.
  auto backstage = std::make_unique<TControl>(nullptr);
  backstage->SetVisible(false);
  Ribbon->SetBackstage(backstage.get());
  EXPECT_EQ(Menu->Backstage, backstage.get());
  int apps = 0, helps = 0, abouts = 0;
  Ribbon->OnAppButtonClick = [&](TComponent*) { ++apps; };
  Ribbon->OnHelpButtonClick = [&](TComponent*) { ++helps; };
  Ribbon->SetOnAboutClick([&](TComponent*) { ++abouts; });
  Menu->App();
  EXPECT_TRUE(backstage->Visible());
  Menu->App();
  EXPECT_TRUE(backstage->Visible()) << "the menu entry only shows";
  EXPECT_EQ(apps, 2);
  Menu->Help();
  Menu->About(nullptr);
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(abouts, 1);
  backstage.reset();
  EXPECT_EQ(Menu->Backstage, nullptr);
  // Back to classic: companions off, the ribbon's own window buttons again.
  Ribbon->SetPresentationMode(rpmClassic);
  EXPECT_FALSE(Menu->Active);
  EXPECT_FALSE(Ribbon->NativeTitleBarActive());
  EXPECT_FALSE(Ribbon->WindowButtonRect(rwbClose).IsEmpty());
}

TEST_F(RibbonSeams, CompanionsFreedEarlyLeaveNoReference) {
  delete Menu;
  delete Window;
  delete Toolbar;
  EXPECT_EQ(Ribbon->MacMenu(), nullptr);
  EXPECT_EQ(Ribbon->MacWindow(), nullptr);
  EXPECT_EQ(Ribbon->MacToolbar(), nullptr);
  Ribbon->SetPresentationMode(rpmMacToolbar);
  Ribbon->SetCaption("x");
}

// A quick-access bar in the caption row, below the tabs, and in the Mac band.
TEST_F(RibbonSeams, QuickAccessBarPlacement) {
  auto* qat = new TFakeQat(Ribbon.get());
  qat->SetParent(Ribbon.get());
  ASSERT_EQ(Ribbon->QuickAccessBar(), qat);
  EXPECT_GT(qat->Layouts, 0);
  // Caption row: the tabs move down one pixel and the title starts after the bar.
  EXPECT_EQ(Ribbon->QuickAccessRowOffset(), 1);
  EXPECT_EQ(qat->BoundsRect().Left, 8);
  EXPECT_EQ(qat->BoundsRect().Top, 2);
  EXPECT_EQ(qat->Width(), 120);
  EXPECT_EQ(Ribbon->AppButtonRect().Top, 33);
  EXPECT_EQ(Ribbon->CaptionTextRect().Left, 136);
  Ribbon->SetUseAsFormCaption(true);
  EXPECT_FALSE(Ribbon->IsHeaderDragArea({50, 15}));
  EXPECT_TRUE(Ribbon->IsHeaderDragArea({200, 15}));
  // Below the tabs: the header grows by the bar's height and the page area moves down.
  Ribbon->SetShowQATBelow(true);
  EXPECT_EQ(Ribbon->QuickAccessRowOffset(), 0);
  EXPECT_EQ(qat->BoundsRect().Top, 60);
  EXPECT_EQ(qat->Width(), 784);
  EXPECT_EQ(Ribbon->PageAreaRect().Top, 30 + 28 + 22 + 6);
  EXPECT_EQ(Ribbon->HeaderHeight(), 30 + 28 + 2 + 22 + 4);
  EXPECT_TRUE(Ribbon->IsHeaderDragArea({50, 15}));
  // Mac band: vertically centred at the left, the toolbar right of it.
  Ribbon->SetPresentationMode(rpmMacToolbar);
  EXPECT_EQ(qat->BoundsRect().Top, 30 + 15);
  EXPECT_EQ(Toolbar->BoundsRect().Left, 8 + 120 + 6);
  EXPECT_TRUE(Ribbon->IsHeaderDragArea({50, 15}));  // the bar sits in the band, not in the caption row
  EXPECT_FALSE(Ribbon->IsHeaderDragArea({50, 50}));
  // Removing the bar clears the reference.
  delete qat;
  EXPECT_EQ(Ribbon->QuickAccessBar(), nullptr);
}
