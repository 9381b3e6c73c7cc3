#include "app/zefPDFApp.About.h"

#include <gtest/gtest.h>

#include "app/zefPDFApp.Branding.h"
#include "app/zefPDFApp.Dialogs.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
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
  EXPECT_EQ(f.Commands()[1], ZpMakerUrl("/datenschutz/").insert(0, "file.url:"));
  // The rights notice stands between the version box and the maker's heading.
  bool found = false;
  for (TWrapLabel* t : f.Texts()) found = found || t->Text() == ZpTitleBase();
  EXPECT_TRUE(found);
  // Links flow in a row from the left; texts fit the column.
  EXPECT_FLOAT_EQ(f.Links()[0]->Left(), 0);
  for (size_t i = 1; i < f.Links().size(); ++i) {
    const TWrapLabel* a = f.Links()[i - 1];
    const TWrapLabel* b = f.Links()[i];
    if (b->Top() == a->Top()) EXPECT_FLOAT_EQ(b->Left(), a->Left() + a->Width() + 18);
    else EXPECT_FLOAT_EQ(b->Top(), a->Top() + 22);
    EXPECT_LE(b->Left() + b->Width(), 500);
  }
  EXPECT_EQ(zef::test::CompareWithReference(f.MakeScreenshot(), "about_dialog"), "");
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

}  // namespace
