/*
 * Builds the about dialog directly to check its size, link commands, texts and link layout, then
 * opens it modally through ZpShowAbout to check what a click or Escape hands back. The fixture
 * initializes the application before each test, ahead of the first form. The modal test works
 * through a dialog hook, which queues the user action so that it runs once the dialog is up, and
 * collects the commands in a callback.
 */
#include "app/zefPDFApp.About.h"

#include <gtest/gtest.h>

#include "app/zefPDFApp.Branding.h"
#include "app/zefPDFApp.Dialogs.h"
#include "app/zefPDFApp.I18nPseudo.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fmx/FmxTestSupport.h"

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
  // Commands are prefixed strings: a web link is its address with "file.url:" put in front, while
  // the first and last links are plain menu commands.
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
    // The doubled texts must be active while the form is constructed; they are switched off right
    // after it, so a failed check cannot carry them into another test.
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
        // A new row is justified only if the label would have ended beyond 500 in the old one:
        // left edge, width, gap of 18 and its own width.
        EXPECT_GT(a->Left() + a->Width() + 18 + b->Width(), 500);
      }
      EXPECT_LE(b->Left() + b->Width(), 500);
    }
    // Both directions count: normal texts must fit one row, doubled texts must need at least two.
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
      // Queued rather than called here, because the hook runs before the modal loop and a click
      // now would come too early.
      TThread::ForceQueue(nullptr, [&c, shown] {
        if (c.Link >= 0) shown->Links()[static_cast<size_t>(c.Link)]->Click();
        else shown->KeyDown(vk::Escape, 0, 0);
      });
    });
    ZpShowAbout([&](const std::string& cmd) { calls.push_back(cmd); });
    zef::app::detail::SetDialogHook(nullptr);
    // After ZpShowAbout the pointer is only compared with null, never followed, as the dialog has
    // closed; null would mean that the hook saw no about form.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(calls, c.Calls) << c.Link;
  }
}

}  // namespace
