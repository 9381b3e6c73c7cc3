// The main window's backstage sections as dialogs of their own, and the about dialog's way back
// to the dispatcher.
#include <gtest/gtest.h>

#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "ui/ribbon/zefRibbon.Backstage.h"

namespace {

using zef::test::FlushQueued;

class MainSections : public ::testing::Test {
 protected:
  void SetUp() override {
    zef::test::AppTestSettings();
    ZpSettings().SetString("fenster.layout", "");
    F = std::make_unique<TzpMainForm>(nullptr);
    FlushQueued();
  }
  void TearDown() override {
    zef::app::detail::SetDialogHook(nullptr);
    F.reset();
    FlushQueued();
  }
  std::unique_ptr<TzpMainForm> F;
};

// Every page of the backstage fits a dialog with its tiles hidden and comes back whole.
TEST_F(MainSections, EverySectionFitsItsDialogAndComesBack) {
  TZefRibbonBackstage* bs = F->BackstageView();
  ASSERT_NE(bs, nullptr);
  int32_t sections = 0;
  for (int32_t i = 0; i < bs->ChildrenCount(); ++i) {
    auto* s = dynamic_cast<TZefRibbonBackstageSection*>(bs->Children(i));
    if (!s) continue;
    ++sections;
    EXPECT_EQ(ZpSectionDialogLayoutProblems(s, true), "") << s->Caption();
    EXPECT_EQ(s->Parent(), bs) << s->Caption();
  }
  EXPECT_GE(sections, 5);
  EXPECT_FALSE(ZpSectionDialogActive());
}

// In the default window the "Info" page is taller than the window: scrolled to the end, its
// last tile is fully in view, and the page starts at the top again when shown again.
TEST_F(MainSections, InfoPageScrollsToItsLastTile) {
  F->SetBounds(0, 0, 1200, 800);
  TZefRibbonBackstage* bs = F->BackstageView();
  TZefRibbonBackstageSection* info = nullptr;
  int32_t index = 0;
  for (int32_t i = 0; bs && (info = bs->SectionAt(i)); ++i)
    if (info->TagString == "datenschutz") {
      index = i;
      break;
    }
  ASSERT_NE(info, nullptr);
  bs->SetVisible(true);
  bs->SetActiveIndex(index);
  ASSERT_TRUE(info->Visible());
  TZefRibbonBackstageAction* last = nullptr;
  for (int32_t i = 0; i < info->ChildrenCount(); ++i)
    if (auto* a = dynamic_cast<TZefRibbonBackstageAction*>(info->Children(i)); a && (!last || a->Top() > last->Top()))
      last = a;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Caption(), "Hilfe (F1)");
  const float top = last->Top();
  ASSERT_GT(top + last->Height(), info->Height());  // cut off without scrolling
  info->ScrollTo(info->MaxScrollY());
  EXPECT_LE(last->Top() + last->Height(), info->Height());
  EXPECT_GE(last->Top(), 0);
  bs->SetVisible(false);
  bs->SetVisible(true);
  EXPECT_FLOAT_EQ(info->ScrollY(), 0);
  EXPECT_FLOAT_EQ(last->Top(), top);
}

// "file.section:optionen" shows the page titled "Einstellungen"; a tile clicked there closes
// the dialog and its command runs afterwards, with the page back in the backstage.
TEST_F(MainSections, TileInTheSectionDialogRunsItsCommandAfterwards) {
  std::string title;
  TZefRibbonBackstageAction* tile = nullptr;
  zef::app::detail::SetDialogHook([&](TForm* AForm) {
    auto* d = dynamic_cast<TzpSectionDialog*>(AForm);
    ASSERT_NE(d, nullptr);
    title = d->Caption();
    for (int32_t i = 0; i < d->Section()->ChildrenCount() && !tile; ++i)
      if (auto* a = dynamic_cast<TZefRibbonBackstageAction*>(d->Section()->Children(i));
          a && a->TagString == "view.resetlayout")
        tile = a;
    ASSERT_NE(tile, nullptr);
    TThread::ForceQueue(nullptr, [&] { tile->Click(); });
  });
  F->ExecuteCommand("file.section:optionen");
  EXPECT_EQ(title, "Einstellungen");
  EXPECT_EQ(F->CommandLog().back(), "view.resetlayout");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->OwningBackstage(), F->BackstageView());
  EXPECT_FALSE(ZpSectionDialogActive());
  EXPECT_THROW(F->ExecuteCommand("file.section:gibtsnicht"), Exception);
}

// The about dialog's link reaches the dispatcher after the dialog is gone (messages of the
// command it runs are collected).
TEST_F(MainSections, AboutLinkRunsThroughTheDispatcher) {
  ZpScriptCancel();
  ZpScriptClear();
  bool aboutShown = false;
  zef::app::detail::SetDialogHook([&](TForm* AForm) {
    auto* about = dynamic_cast<TzpAboutForm*>(AForm);
    if (!about) {
      // What the link opens (the notices, when the resources library is found): closed unseen.
      TThread::ForceQueue(nullptr, [AForm] { AForm->SetModalResult(mrCancel); });
      return;
    }
    EXPECT_FALSE(aboutShown);
    aboutShown = true;
    TThread::ForceQueue(nullptr, [about] { about->Links()[0]->Click(); });
  });
  F->ExecuteCommand("file.about");
  zef::app::detail::ResetScriptForTests();
  EXPECT_TRUE(aboutShown);
  EXPECT_EQ(F->CommandLog().back(), "file.notices");
}

}  // namespace
