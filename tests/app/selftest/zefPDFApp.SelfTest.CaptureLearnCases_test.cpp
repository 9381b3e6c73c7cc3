// The window-free parts of the print, update and document-command cases of the self-test, run by a runner without a
// window: they pass on our own routines, and the update case leaves the built-in release key as
// the only trusted one.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/selftest/zefPDFApp.SelfTest.CaptureLearnCases.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Update.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace zef::app::detail_capture_learn_cases;

class SelfTestCaptureLearnCases : public ::testing::Test {
 protected:
  std::unique_ptr<TzpSelfTest> Runner() {
    return std::make_unique<TzpSelfTest>(
        nullptr, std::vector<std::string>{"zefPDF", "--selftest=" + FDir.File("work"), "--junit=" + FDir.File("j.xml")});
  }
  static std::string Failures(const TzpSelfTest& AT) {
    std::string out;
    for (const TzpCase& c : AT.Cases())
      for (const std::string& f : c.Failures) out += c.Name + ": " + f + "\n";
    return out;
  }
  zef::test::TTempDir FDir;
};

// The three-page fixture and a one-page document (whose order checks are skipped and whose
// "all pages on one sheet" still means one sheet of one item).
TEST_F(SelfTestCaptureLearnCases, PrintPlanningPassesOnThreePagesAndOnOne) {
  // The one-page run skips the two order checks.
  for (const auto& [onePage, checks] : {std::pair{false, 31}, std::pair{true, 29}}) {
    SCOPED_TRACE(onePage ? "one page" : "three pages");
    auto t = Runner();
    std::unique_ptr<TzpDocument> doc = t->OpenFixture("druck.pdf");
    if (onePage)
      while (doc->Pdf()->PageCount() > 1) doc->Pdf()->DeletePage(doc->Pdf()->PageCount() - 1);
    t->AddCase("Drucken", {}, [&] { PrintPlanningChecks(*t, doc.get()); }, "zefPDF-Endtest");
    EXPECT_EQ(t->Failed(), 0) << Failures(*t);
    EXPECT_EQ(t->Passed(), checks);
  }
}

// The case signs with a key of its own for its duration only: afterwards the built-in values are
// back. Its own checks fail when the verifier takes a changed manifest or a foreign host passes.
TEST_F(SelfTestCaptureLearnCases, UpdateChecksPassAndLeaveTheBuiltInKeyAlone) {
  const TzpUpdateReleaseValues before = ZpUpdateReleaseValues();
  auto t = Runner();
  t->AddCase("Update", {}, [&] {
    UpdateSignatureChecks(*t);
    UpdateOfferChecks(*t);
  }, "zefPDF-Endtest");
  EXPECT_EQ(t->Failed(), 0) << Failures(*t);
  EXPECT_EQ(t->Passed(), 10);
  const TzpUpdateReleaseValues& after = ZpUpdateReleaseValues();
  EXPECT_EQ(after.PublicKeyXY, before.PublicKeyXY);
  EXPECT_EQ(after.KeyId, before.KeyId);
  EXPECT_EQ(after.UpdateHost, before.UpdateHost);
}

// Values installed before the case (a configured release key) are the ones put back.
TEST_F(SelfTestCaptureLearnCases, UpdateCasePutsBackTheValuesItFound) {
  TzpUpdateReleaseValues foreign = ZpUpdateReleaseValues();
  foreign.PublicKeyXY.assign(64, 0);
  ZpSetUpdateReleaseValues(&foreign);
  auto t = Runner();
  t->AddCase("Update", {}, [&] { UpdateSignatureChecks(*t); }, "zefPDF-Endtest");
  EXPECT_EQ(t->Failed(), 0) << Failures(*t);
  EXPECT_EQ(ZpUpdateReleaseValues().PublicKeyXY, foreign.PublicKeyXY);
  ZpSetUpdateReleaseValues(nullptr);
}

// The document commands on documents of the case's own: every check passes on our routines, the
// files the later step judges are there, and the temporary invoice folder and the saved action
// are gone again.
TEST_F(SelfTestCaptureLearnCases, DocumentCommandsPassAndCleanUp) {
  auto t = Runner();
  t->AddCase("Dokumentbefehle", {}, [&] { DocumentCommandChecks(*t, false); }, "zefPDF-Endtest");
  EXPECT_EQ(t->Failed(), 0) << Failures(*t);
  EXPECT_GT(t->Passed(), 60);
  for (const char* name : {"selbsttest-id.pfx", "export.docx", "export.png", "aktion-aus/aktion-ein_aus.pdf"})
    EXPECT_TRUE(FileExists(t->FixturePath(name))) << name;
  EXPECT_FALSE(std::filesystem::exists(t->FixturePath("zefpdf-selftest-rechnungen")));
  EXPECT_FALSE(TextInList(ZpActionNames(), "Selbsttest-Aktion"));
}

}  // namespace
