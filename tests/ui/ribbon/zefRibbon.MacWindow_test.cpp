// The Mac window integration: inert here (no native title bar), it only carries the title; with
// a stand-in native window the style mask, title bar and buttons are applied and put back.
#include "ui/ribbon/zefRibbon.MacWindow.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A native window as the integration sees it, with every write recorded.
class TStandInWindow : public IZefRibbonNativeWindow {
 public:
  uint64_t Mask = zef::ribbon::kMaskTitled | zef::ribbon::kMaskClosable | zef::ribbon::kMaskResizable;
  std::string WindowTitle = "Eigener Titel";
  int64_t Visibility = 1;
  bool Transparent = false, Movable = true;
  std::map<TZefRibbonWindowButtonKind, bool> Hidden{{zwbClose, false}, {zwbMinimize, true}, {zwbZoom, false}};
  int MaskWrites = 0;

  uint64_t StyleMask() override { return Mask; }
  void SetStyleMask(uint64_t AMask) override {
    Mask = AMask;
    ++MaskWrites;
  }
  std::string Title() override { return WindowTitle; }
  void SetTitle(const std::string& ATitle) override { WindowTitle = ATitle; }
  int64_t TitleVisibility() override { return Visibility; }
  void SetTitleVisibility(int64_t AValue) override { Visibility = AValue; }
  bool TitlebarAppearsTransparent() override { return Transparent; }
  void SetTitlebarAppearsTransparent(bool AValue) override { Transparent = AValue; }
  bool MovableByWindowBackground() override { return Movable; }
  void SetMovableByWindowBackground(bool AValue) override { Movable = AValue; }
  bool HasButton(TZefRibbonWindowButtonKind AButton) override { return Hidden.count(AButton) > 0; }
  bool ButtonHidden(TZefRibbonWindowButtonKind AButton) override { return Hidden[AButton]; }
  void SetButtonHidden(TZefRibbonWindowButtonKind AButton, bool AHidden) override { Hidden[AButton] = AHidden; }
};

class RibbonMacWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption("Formular");
    Root = new TControl(Form.get());
    Root->SetParent(Form.get());
    Mac = std::make_unique<TZefRibbonMacWindow>(nullptr);
    Mac->SetSourceRoot(Root);
    Mac->SetTitle("zefPDF – Rechnung.pdf");
  }
  std::unique_ptr<TForm> Form;
  TControl* Root = nullptr;
  std::unique_ptr<TZefRibbonMacWindow> Mac;
};

}  // namespace

TEST_F(RibbonMacWindow, InertWithoutNativeTitleBar) {
  EXPECT_TRUE(Mac->Resizable() && Mac->ShowClose() && Mac->ShowMinimize() && Mac->ShowZoom());
  EXPECT_EQ(Mac->RefreshTimer()->Interval(), 200u);
  EXPECT_FALSE(Mac->RefreshTimer()->Enabled());
  Form->Show();
  for (int bits = 0; bits < 32; ++bits) {
    Mac->SetResizable(bits & 1);
    Mac->SetShowClose(bits & 2);
    Mac->SetShowMinimize(bits & 4);
    Mac->SetShowZoom(bits & 8);
    Mac->SetActive(bits & 16);
    Mac->Refresh();
    EXPECT_FALSE(Mac->NativeChromeActive()) << bits;
    EXPECT_EQ(Form->Caption(), bits & 16 ? "zefPDF – Rechnung.pdf" : "Formular") << bits;
  }
  // The timer runs only while active.
  Mac->SetActive(true);
  EXPECT_TRUE(Mac->RefreshTimer()->Enabled());
  Mac->SetTitle("Neu");
  EXPECT_EQ(Form->Caption(), "Neu");
  Mac->RefreshTimer()->Fire();
  EXPECT_EQ(Form->Caption(), "Neu");
  Mac->SetActive(false);
  EXPECT_FALSE(Mac->RefreshTimer()->Enabled());
  EXPECT_EQ(Form->Caption(), "Formular");
  // An invisible form is left alone.
  Form->Hide();
  Mac->SetActive(true);
  EXPECT_EQ(Form->Caption(), "Formular");
  Form->Show();
  Mac->RefreshTimer()->Fire();
  EXPECT_EQ(Form->Caption(), "Neu");
  // The root goes away with the window still open: the window stays as it is.
  delete Root;
  EXPECT_EQ(Mac->SourceRoot(), nullptr);
  EXPECT_FALSE(Mac->Active());
  EXPECT_FALSE(Mac->RefreshTimer()->Enabled());
  EXPECT_EQ(Form->Caption(), "Neu");
  Mac.reset();
  EXPECT_EQ(Form->Caption(), "Neu");
}

TEST_F(RibbonMacWindow, StandInNativeWindowAppliedAndRestored) {
  using namespace zef::ribbon;
  TStandInWindow w;
  const TStandInWindow before = w;
  Mac->SetNativeWindowLookup([&](TCommonCustomForm* f) { return f == Form.get() ? &w : nullptr; });
  Mac->SetActive(true);
  EXPECT_FALSE(Mac->NativeChromeActive());  // not shown yet
  EXPECT_EQ(w.WindowTitle, "Eigener Titel");
  Form->Show();
  Mac->RefreshTimer()->Fire();
  EXPECT_TRUE(Mac->NativeChromeActive());
  EXPECT_EQ(w.Mask, kMaskTitled | kMaskClosable | kMaskMiniaturizable | kMaskResizable | kMaskFullSizeContent);
  EXPECT_TRUE(w.Transparent);
  EXPECT_FALSE(w.Movable);
  EXPECT_EQ(w.Visibility, 0);
  EXPECT_EQ(w.WindowTitle, "zefPDF – Rechnung.pdf");
  EXPECT_FALSE(w.Hidden[zwbMinimize]);
  // The mask is written only when it changes.
  const int writes = w.MaskWrites;
  Mac->Refresh();
  EXPECT_EQ(w.MaskWrites, writes);
  Mac->SetResizable(false);
  EXPECT_EQ(w.Mask, kMaskTitled | kMaskClosable | kMaskMiniaturizable | kMaskFullSizeContent);
  Mac->SetShowZoom(false);
  EXPECT_TRUE(w.Hidden[zwbZoom]);
  EXPECT_FALSE(w.Hidden[zwbClose]);
  Mac->SetTitle("Anderer Titel");
  EXPECT_EQ(w.WindowTitle, "Anderer Titel");
  // Switched off: everything as the window had it before the first application.
  Mac->SetActive(false);
  EXPECT_FALSE(Mac->NativeChromeActive());
  EXPECT_EQ(w.Mask, before.Mask);
  EXPECT_EQ(w.WindowTitle, before.WindowTitle);
  EXPECT_EQ(w.Visibility, before.Visibility);
  EXPECT_EQ(w.Transparent, before.Transparent);
  EXPECT_EQ(w.Movable, before.Movable);
  EXPECT_EQ(w.Hidden, before.Hidden);
  // Destroying the root while active leaves the window as it is.
  Mac->SetActive(true);
  EXPECT_TRUE(Mac->NativeChromeActive());
  delete Root;
  EXPECT_FALSE(Mac->NativeChromeActive());
  EXPECT_EQ(w.WindowTitle, "Anderer Titel");
  Mac.reset();
  EXPECT_EQ(w.WindowTitle, "Anderer Titel");
}
