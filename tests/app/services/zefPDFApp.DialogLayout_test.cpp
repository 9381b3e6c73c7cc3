#include <gtest/gtest.h>

#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nPseudo.h"
#include "app/services/zefPDFApp.LayoutCheck.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.WhatsNew.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestPaths.h"

namespace {

class DialogLayout : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
  void TearDown() override { zef::app::detail::SetPseudoLanguageForTests(nullptr); }
};

// A language whose every text is twice as long: the case these checks exist for.
TEST_F(DialogLayout, ReportsAreEmptyInGermanAndWithDoubledTexts) {
  for (bool doubled : {false, true}) {
    if (doubled) zef::test::UseDoubledLanguage();
    EXPECT_EQ(ZpWhatsNewDialogLayoutProblems(), "") << doubled;
    EXPECT_EQ(ZpAboutDialogLayoutProblems(), "") << doubled;
    EXPECT_EQ(ZpFeedbackDialogLayoutProblems(), "") << doubled;
  }
}

// The languages with the longest texts, from the shipped packs.
TEST_F(DialogLayout, ReportsAreEmptyInTheLongestLanguages) {
  for (const char* code : {"fi", "hu", "el", "gd"}) {
    ZpSetProgramArgs({"zefPDF", std::string("--sprache=") + code});
    zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    zef::app::detail::ResetLanguageForTests();
    ZpLanguageInit();
    ASSERT_EQ(ZpLanguageCurrent(), code);
    ASSERT_NE(ZpTr("Schließen"), "Schließen") << code;
    EXPECT_EQ(ZpWhatsNewDialogLayoutProblems(), "") << code;
    EXPECT_EQ(ZpAboutDialogLayoutProblems(), "") << code;
    EXPECT_EQ(ZpFeedbackDialogLayoutProblems(), "") << code;
  }
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLanguageForTests();
}

TEST_F(DialogLayout, BrokenLayoutYieldsTheNotes) {
  TzpWhatsNewForm f("1.1.1.12");
  TWrapLabel* heading = f.Texts()[1];
  TWrapLabel* intro = f.Texts()[2];
  heading->SetHeight(heading->Height() - 10);       // cut off
  intro->SetPosition(intro->Left(), heading->Top());  // lies on the heading
  f.CloseButton()->SetPosition(f.CloseButton()->Left(), static_cast<float>(f.ClientHeight()));
  TWrapLabel* last = f.Texts().back();
  last->SetPosition(700, last->Top());  // beyond the right edge
  const std::string h = heading->Text(), i = intro->Text();
  EXPECT_EQ(ZpDialogTextProblems(f, false) + ZpDialogCloseProblem(f), "abgeschnitten: " + h + "; überlappt: " + h +
                                                                          " / " + i + "; außerhalb: " + last->Text() +
                                                                          "; Schließen außerhalb; ");
}

// The feedback form: a longer prompt or hint grows its label, a longer caption its button;
// a form made too small reports what no longer fits.
TEST_F(DialogLayout, FeedbackFormGrowsWithItsTextsAndReportsWhatDoesNotFit) {
  std::string words;
  for (int i = 0; i < 80; ++i) words += "Wort ";
  TzpFeedbackForm f(fbIdea, "Idee", words, "Betreff", "Beschreibung", "{}", "", {});
  f.Realign();
  EXPECT_GT(f.FIntro->Height(), 54);
  EXPECT_EQ(ZpFormLayoutProblems(f), "");
  f.SetClientHeight(150);
  f.Realign();
  const std::string r = ZpFormLayoutProblems(f);
  EXPECT_NE(r.find("außerhalb: "), std::string::npos) << r;
  EXPECT_NE(r.find("überlappt: "), std::string::npos) << r;
}

}  // namespace
