/*
 * Drives the startup check that decides whether the what's-new dialog appears, then builds the
 * dialog itself and compares its layout with a reference picture. The fixture replaces real time
 * with a manual clock and has a hook close each dialog, so a modal dialog can open and end inside
 * a test. A test sets the stored version and program arguments, runs the check, then calls Settle
 * and compares the change in a running count of shown dialogs.
 */
#include "app/services/zefPDFApp.WhatsNew.h"

#include <gtest/gtest.h>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/ribbon/zefRibbon.SVGImage.h"

namespace {

using zef::app::detail::WhatsNewShownCount;

// The settings file as jq reads it.
std::string StoredVersion(TzpSettings& ASettings) {
  // The jq fallback prints "-" for a missing key, so a missing version can be told from an empty
  // one.
  const zef::test::TRunResult r =
      zef::test::RunProgram({"jq", "-r", ".\"whatsnew.version\" // \"-\"", ASettings.SettingsFile()});
  std::string out = r.Output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class WhatsNew : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    // Time now moves only through Advance, so the delay can be tested to the millisecond.
    TFmxClock::SetManual(true);
    FArgs = ZpProgramArgs();
    zef::app::detail::ResetScriptForTests();
    // Every dialog closes itself once it is modal.
    zef::app::detail::SetDialogHook([](TForm* f) { TThread::ForceQueue(nullptr, [f] { f->SetModalResult(mrOk); }); });
    Application().SetMainForm(&FMain);
  }
  void TearDown() override {
    Application().SetMainForm(nullptr);
    zef::app::detail::SetDialogHook(nullptr);
    zef::app::detail::ResetScriptForTests();
    ZpSetProgramArgs(FArgs);
    TFmxClock::SetManual(false);
  }
  // Lets the 800 ms pass and runs what was queued.
  void Settle() {
    // Stops one millisecond short of the delay and records the count, which exposes a dialog that
    // opens too early. The last millisecond then makes it due.
    TFmxClock::Advance(799);
    Application().ProcessMessages();
    FShownEarly = WhatsNewShownCount();
    TFmxClock::Advance(1);
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
  }
  std::vector<std::string> FArgs;
  TForm FMain{nullptr};
  int32_t FShownEarly = 0;
};

TEST_F(WhatsNew, StartupRuleStoresTheVersionAndShowsOncePerUpdate) {
  ZEF_REQUIRE_TOOLS("jq");
  TzpSettings& s = zef::test::AppTestSettings();
  // One start of the program. Where After equals Stored although the version is old, as with
  // "switch", the check must leave the file alone.
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    bool Existed;
    const char* Stored;    // before the check; null: missing
    bool Scripted;
    const char* After;     // in the file after the check
    int32_t Shown;
  } cases[] = {
      {"first start", {"zefPDF"}, false, nullptr, false, "1.1.1.12", 0},
      {"after an update", {"zefPDF"}, true, "1.1.1.11", false, "1.1.1.12", 1},
      {"same version", {"zefPDF"}, true, "1.1.1.12", false, "1.1.1.12", 0},
      {"switch", {"zefPDF", "--NEUERUNGEN"}, true, "1.1.1.11", false, "1.1.1.11", 1},
      {"self-test", {"zefPDF", "--selftest"}, true, "1.1.1.11", false, "1.1.1.11", 0},
      {"scripted", {"zefPDF"}, true, "1.1.1.11", true, "1.1.1.11", 0},
  };
  for (const TCase& c : cases) {
    s.SetString("whatsnew.version", c.Stored ? c.Stored : "");
    // Written to disk because StoredVersion reads the file; otherwise a case that stores nothing
    // would see the previous case's version.
    s.Save();
    s.FExisted = c.Existed;
    ZpSetProgramArgs(c.Args);
    if (c.Scripted) ZpScriptAnswer({"ok"});
    // The count runs on across cases, so only the difference counts: "after an update" must end at
    // shown + 1.
    const int32_t shown = WhatsNewShownCount();
    ZpWhatsNewStartupCheck(&FMain);
    // The version is in the file before the dialog opens.
    EXPECT_EQ(StoredVersion(s), c.After) << c.Name;
    Settle();
    EXPECT_EQ(FShownEarly, shown) << c.Name;
    EXPECT_EQ(WhatsNewShownCount(), shown + c.Shown) << c.Name;
    EXPECT_EQ(StoredVersion(s), c.After) << c.Name;
    // Clears the scripted answer so that it cannot affect a following case.
    zef::app::detail::ResetScriptForTests();
  }
}

TEST_F(WhatsNew, NothingShowsWhenTheMainWindowWasReplaced) {
  TzpSettings& s = zef::test::AppTestSettings();
  s.SetString("whatsnew.version", "1.1.1.11");
  s.FExisted = true;
  ZpSetProgramArgs({"zefPDF"});
  const int32_t shown = WhatsNewShownCount();
  ZpWhatsNewStartupCheck(&FMain);
  // The swap falls between the check and the end of the delay: the dialog is dropped, yet the new
  // version stays stored.
  TForm other(nullptr);
  Application().SetMainForm(&other);
  Settle();
  EXPECT_EQ(WhatsNewShownCount(), shown);
  EXPECT_EQ(s.GetString("whatsnew.version", ""), "1.1.1.12");
  ZpWhatsNewStartupCheck(nullptr);  // no main form: nothing at all
}

TEST_F(WhatsNew, DialogHoldsTheEntriesAsCardsAndMatchesItsReference) {
  const std::vector<TzpWhatsNewItem> items = ZpWhatsNewItems();
  ASSERT_EQ(items.size(), 2u);
  for (const TzpWhatsNewItem& i : items) EXPECT_FALSE(i.Title.empty() || i.Description.empty());
  TzpWhatsNewForm f("1.1.1.12");
  EXPECT_EQ(f.ClientWidth(), 720);
  // Two entries give 3 + 2 * 3 = 9 texts, so index 3 is the first entry's badge and index 8 the
  // last text of the second card.
  ASSERT_EQ(f.Texts().size(), 9u);  // version, heading, intro and three per entry
  EXPECT_EQ(f.Texts()[0]->Text(), "Version 1.1.1.12");
  ASSERT_EQ(f.Icons().size(), 2u);
  EXPECT_EQ(f.Icons()[0]->Glyph(), "sparkle");
  EXPECT_EQ(f.Icons()[0]->FixedColor(), 0xFF2E8B57u);
  // The badge fits its label; the close button sits under the last card.
  TWrapLabel* badgeLabel = f.Texts()[3];
  EXPECT_FLOAT_EQ(badgeLabel->ParentControl()->Width(), badgeLabel->Width() + 16);
  TControl* lastCard = f.Texts()[8]->ParentControl();
  EXPECT_FLOAT_EQ(f.CloseButton()->Top(), lastCard->Top() + lastCard->Height() + 16);
  EXPECT_TRUE(f.CloseButton()->Default && f.CloseButton()->Cancel);
  EXPECT_EQ(zef::test::CompareWithReference(f.MakeScreenshot(), "whatsnew_dialog"), "");
}

}  // namespace
