#include "app/services/zefPDFApp.About.h"

#include <gtest/gtest.h>

#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18nPseudo.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/ribbon/zefRibbon.Backstage.h"

namespace {

class About : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
};

TEST_F(About, LayoutLinksAndRightsNotice) {
  TzpAboutForm f;
  EXPECT_EQ(f.ClientWidth(), 720);
  ASSERT_EQ(f.Links().size(), 5u);
  EXPECT_EQ(f.Commands().front(), "file.notices");
  EXPECT_EQ(f.Commands().back(), "file.help");
  EXPECT_EQ(f.Commands()[1], ZpMakerUrl("/datenschutz/").insert(0, "file.url:"));
  // The rights notice stands between the version box and the maker's heading.
  bool found = false;
  for (TWrapLabel* t : f.Texts()) found = found || t->Text() == ZpTitleBase();
  EXPECT_TRUE(found);
  EXPECT_EQ(zef::test::CompareWithReference(f.MakeScreenshot(), "about_dialog"), "");
}

// Links flow in rows: one that would pass the column's 500 pixels starts a row 22 lower.
TEST_F(About, LinksFlowIntoRowsWithinTheColumn) {
  for (bool doubled : {false, true}) {
    if (doubled) zef::test::UseDoubledLanguage();
    TzpAboutForm f;
    zef::app::detail::SetPseudoLanguageForTests(nullptr);
    const std::vector<TWrapLabel*>& links = f.Links();
    EXPECT_FLOAT_EQ(links[0]->Left(), 0);
    int rows = 1;
    for (size_t i = 1; i < links.size(); ++i) {
      const TWrapLabel* a = links[i - 1];
      const TWrapLabel* b = links[i];
      if (b->Top() == a->Top()) {
        EXPECT_FLOAT_EQ(b->Left(), a->Left() + a->Width() + 18);
      } else {
        ++rows;
        EXPECT_FLOAT_EQ(b->Top(), a->Top() + 22);
        EXPECT_FLOAT_EQ(b->Left(), 0);
        EXPECT_GT(a->Left() + a->Width() + 18 + b->Width(), 500);
      }
      EXPECT_LE(b->Left() + b->Width(), 500);
    }
    EXPECT_EQ(rows > 1, doubled);
  }
}

TEST_F(About, LinkHandsItsCommandBackAfterTheDialogClosed) {
  struct TCase {
    int Link;  // -1: Escape
    std::vector<std::string> Calls;
  } cases[] = {{4, {"file.help"}}, {0, {"file.notices"}}, {-1, {}}};
  for (const TCase& c : cases) {
    std::vector<std::string> calls;
    TzpAboutForm* shown = nullptr;
    // The dialog acts once it runs modally: click the link or press Escape.
    zef::app::detail::SetDialogHook([&](TForm* form) {
      shown = dynamic_cast<TzpAboutForm*>(form);
      TThread::ForceQueue(nullptr, [&c, shown] {
        if (c.Link >= 0) shown->Links()[static_cast<size_t>(c.Link)]->Click();
        else shown->KeyDown(vk::Escape, 0, 0);
      });
    });
    ZpShowAbout([&](const std::string& cmd) { calls.push_back(cmd); });
    zef::app::detail::SetDialogHook(nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(calls, c.Calls) << c.Link;
  }
}

// A backstage on a window with one section: three tiles (the last hidden before any dialog)
// and a plain control that makes the section ATall pixels high.
struct TBackstageFixture {
  explicit TBackstageFixture(float ATall) {
    Backstage = new TZefRibbonBackstage(&Form);
    Backstage->SetParent(&Form);
    Backstage->SetAlign(TAlignLayout::Client);
    Section = new TZefRibbonBackstageSection(Backstage);
    Section->SetCaption("Optionen");
    Section->SetParent(Backstage);
    for (int i = 0; i < 3; ++i) {
      auto* t = new TZefRibbonBackstageAction(Section);
      t->SetParent(Section);
      t->SetBounds(28, 172 + 92.0f * static_cast<float>(i), 720, 80);
      Tiles.push_back(t);
    }
    Tiles[2]->SetVisible(false);
    auto* filler = new TRectangle(Section);
    filler->SetParent(Section);
    filler->SetBounds(28, ATall - 24, 400, 24);
    Backstage->SetActiveIndex(0);
    Backstage->UpdateLayout();
  }
  std::vector<bool> TilesVisible() const {
    std::vector<bool> v;
    for (auto* t : Tiles) v.push_back(t->Visible());
    return v;
  }
  TForm Form{nullptr};
  TZefRibbonBackstage* Backstage = nullptr;
  TZefRibbonBackstageSection* Section = nullptr;
  std::vector<TZefRibbonBackstageAction*> Tiles;
};

class SectionDialog : public About {
 protected:
  void SetUp() override {
    About::SetUp();
    zef::app::detail::SetWorkAreaHeightForTests(900);
  }
  void TearDown() override {
    zef::app::detail::SetWorkAreaHeightForTests(0);
    zef::app::detail::SetDialogHook(nullptr);
  }
};

// The section moves into the dialog and comes back with parent, alignment, bounds and
// visibility; only the tiles the dialog hid become visible again.
TEST_F(SectionDialog, TallSectionScrollsAndComesBackWhole) {
  TBackstageFixture fx(2000);
  TZefRibbonBackstageSection* s = fx.Section;
  s->SetAlign(TAlignLayout::Contents);
  const TFmxObject* parent = s->Parent();
  const TRectF bounds = s->BoundsRect();
  const bool visible = s->Visible();
  {
    TzpSectionDialog d(s, "Einstellungen", true);
    EXPECT_EQ(d.Caption(), "Einstellungen");
    EXPECT_EQ(s->Parent(), d.Host());
    EXPECT_TRUE(s->Visible());
    EXPECT_EQ(s->Align(), TAlignLayout::None);
    EXPECT_EQ(fx.TilesVisible(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(d.HiddenActions().size(), 2u);
    EXPECT_FLOAT_EQ(d.ContentHeight(), 2024);
    EXPECT_FLOAT_EQ(d.ContentWidth(), 560);  // the tiles no longer count
    EXPECT_FLOAT_EQ(d.ViewportHeight(), 780);
    EXPECT_EQ(d.ClientHeight(), 832);
    EXPECT_EQ(d.ClientWidth(), 560);
    EXPECT_GT(d.Scroll()->ContentHeight(), d.Scroll()->Height());  // it scrolls
    EXPECT_LE(d.CloseButton()->AbsoluteRect().Bottom, 832);
  }
  EXPECT_EQ(s->Parent(), parent);
  EXPECT_EQ(s->Align(), TAlignLayout::Contents);
  const TRectF back = s->BoundsRect();
  EXPECT_TRUE(back.Left == bounds.Left && back.Top == bounds.Top && back.Right == bounds.Right &&
              back.Bottom == bounds.Bottom);
  EXPECT_EQ(s->Visible(), visible);
  EXPECT_EQ(fx.TilesVisible(), (std::vector<bool>{true, true, false}));
}

// A section scrolled in the backstage goes into the dialog and comes back at its top.
TEST_F(SectionDialog, ScrolledSectionIsMeasuredAndGivenBackAtTheTop) {
  TBackstageFixture fx(2000);
  fx.Backstage->SetVisible(true);
  TZefRibbonBackstageSection* s = fx.Section;
  ASSERT_TRUE(s->Visible());
  ASSERT_GT(s->MaxScrollY(), 300);
  s->ScrollTo(300);
  ASSERT_FLOAT_EQ(s->ScrollY(), 300);
  ASSERT_FLOAT_EQ(fx.Tiles[0]->Top(), 172 - 300);
  {
    TzpSectionDialog d(s, "T", false);
    EXPECT_FLOAT_EQ(s->ScrollY(), 0);
    EXPECT_FLOAT_EQ(fx.Tiles[0]->Top(), 172);
    EXPECT_FLOAT_EQ(d.ContentHeight(), 2024);
    EXPECT_FLOAT_EQ(s->MaxScrollY(), 0);  // the dialog's own box scrolls it
  }
  EXPECT_TRUE(s->Visible());
  EXPECT_FLOAT_EQ(s->ScrollY(), 0);
  EXPECT_FLOAT_EQ(fx.Tiles[0]->Top(), 172);
  EXPECT_FLOAT_EQ(fx.Tiles[1]->Top(), 264);
}

TEST_F(SectionDialog, ContentSizeFollowsThePlacedChildren) {
  struct TCase {
    float Tall;
    bool Hide;
    float Width, Height;
    int32_t Client;
  } cases[] = {
      {300, false, 776, 368, 420},   // tiles 28 + 720 wide, the second ends at 344
      {100, true, 560, 240, 292},    // without tiles: the smallest area
      {2000, false, 776, 2024, 832},
  };
  for (const TCase& c : cases) {
    TBackstageFixture fx(c.Tall);
    TzpSectionDialog d(fx.Section, "T", c.Hide);
    EXPECT_FLOAT_EQ(d.ContentWidth(), c.Width) << c.Tall;
    EXPECT_FLOAT_EQ(d.ContentHeight(), c.Height) << c.Tall;
    EXPECT_EQ(d.ClientHeight(), c.Client) << c.Tall;
  }
  // Children aligned to top, client or contents take what they get: the smallest area.
  TBackstageFixture fx(100);
  for (int32_t i = 0; i < fx.Section->ChildrenCount(); ++i)
    static_cast<TControl*>(fx.Section->Children(i))->SetAlign(i % 2 ? TAlignLayout::Top : TAlignLayout::Client);
  TzpSectionDialog d(fx.Section, "T", false);
  EXPECT_FLOAT_EQ(d.ContentWidth(), 560);
  EXPECT_FLOAT_EQ(d.ContentHeight(), 240);
}

// A tile clicked in the dialog (or other code) defers its command: it reaches the callback
// once, after the dialog is freed and the section is back.
TEST_F(SectionDialog, DeferredCommandArrivesAfterTheSectionIsBack) {
  struct TCase {
    const char* Defer;  // null: Escape
    std::vector<std::string> Calls;
  } cases[] = {{"file.keys", {"file.keys"}}, {nullptr, {}}};
  for (const TCase& c : cases) {
    TBackstageFixture fx(400);
    std::vector<std::string> calls;
    bool second = false;
    zef::app::detail::SetDialogHook([&](TForm* form) {
      EXPECT_TRUE(ZpSectionDialogActive());
      // A second request while one is open is ignored.
      ZpShowBackstageSectionDialog(fx.Section, "Zweiter", false, [&](const std::string&) { second = true; });
      TThread::ForceQueue(nullptr, [&c, form] {
        if (c.Defer) ZpSectionDialogDefer(c.Defer);
        else form->KeyDown(vk::Escape, 0, 0);
      });
    });
    ZpShowBackstageSectionDialog(fx.Section, "Optionen", true, [&](const std::string& cmd) {
      EXPECT_FALSE(ZpSectionDialogActive());
      EXPECT_EQ(fx.Section->Parent(), fx.Backstage);
      calls.push_back(cmd);
    });
    EXPECT_EQ(calls, c.Calls);
    EXPECT_FALSE(second);
    EXPECT_FALSE(ZpSectionDialogActive());
    EXPECT_EQ(fx.Section->Parent(), fx.Backstage);
    EXPECT_EQ(fx.TilesVisible(), (std::vector<bool>{true, true, false}));
  }
  ZpSectionDialogDefer("file.help");  // none open: nothing happens
  EXPECT_FALSE(ZpSectionDialogActive());
}

TEST_F(SectionDialog, LayoutCheckReportsAndGivesTheSectionBack) {
  EXPECT_EQ(ZpSectionDialogLayoutProblems(nullptr, true), "kein Abschnitt");
  TBackstageFixture fx(2000);
  for (bool hide : {true, false}) {
    EXPECT_EQ(ZpSectionDialogLayoutProblems(fx.Section, hide), "") << hide;
    EXPECT_EQ(fx.Section->Parent(), fx.Backstage);
    EXPECT_EQ(fx.TilesVisible(), (std::vector<bool>{true, true, false}));
  }
  // A screen lower than the smallest viewport.
  zef::app::detail::SetWorkAreaHeightForTests(300);
  EXPECT_EQ(ZpSectionDialogLayoutProblems(fx.Section, true), "Dialog höher als der Bildschirm; ");
}

}  // namespace
