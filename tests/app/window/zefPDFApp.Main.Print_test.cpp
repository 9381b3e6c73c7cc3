// Print jobs that fail at the system's print service, through a real CUPS server: the window
// shows the service's reason through the job's result and stays usable; nothing reaches the
// handler of unexpected errors.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "app/print/zefPDFApp.PrintForm.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "report/printing/zefReport.Printing.Cups.h"
#include "report/printing/zefReport.Printing.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/CupsTestServer.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Main_Print_test {

using zef::test::FlushQueued;
using zef::test::MakePdf;
using zef::test::RunProgram;
using zef::test::TCupsTestServer;
using zef::test::TTempDir;

std::string TwoPagePdf() {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"});
}

class MainPrint : public zef::test::TMainWindowTest {
 protected:
  void PrepareSettings() override {
    ZpSettings().SetString("app.beenden.fragen", "0");
    ZpSettings().SetString("druck.drucker", "");
  }
  void TearDown() override {
    if (ZpPrintDialog()) ZpPrintDialog()->Close();
    FlushQueued();
    zef::test::TMainWindowTest::TearDown();
    ZrRegisterPrintBackend(nullptr);
  }
  TTempDir Dir;
};

TEST_F(MainPrint, FailedJobsShowTheReasonAndTheWindowStaysUsable) {
  ZEF_REQUIRE_TOOLS("cupsd", "lpadmin", "cupsreject", "lp", "lpstat", "lpoptions", "ipptool");
  ZEF_REQUIRE_FILES("/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  ZEF_REQUIRE(::geteuid() == 0, "root (cupsd with the cups-pdf backend)");
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  ZrRegisterPrintBackend(nullptr);
  ZrRegisterCupsPrintBackend();
  OpenFile(Dir.File("Zwei.pdf"), TwoPagePdf());
  ASSERT_NE(F->ActiveTab(), nullptr);

  struct TCase {
    const char* Name;
    // Breaks the queue after the dialog listed it.
    void (*Break)(TCupsTestServer&, const std::string&);
    const char* Reason;  // part of lp's answer
  } cases[] = {
      {"rejecting", [](TCupsTestServer& C, const std::string& Q) { C.Reject(Q); }, "not accepting jobs"},
      {"removed", [](TCupsTestServer&, const std::string& Q) { RunProgram({"lpadmin", "-x", Q}); }, "not exist"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string q = cups.AddPdfQueue(c.Name, false);
    cups.SetDefault(q);
    F->ClearLastError();
    ZpScriptMessages().clear();
    // The dialog offers the printer it printed on last; here the new default.
    ZpSettings().SetString("druck.drucker", "");
    F->ExecuteCommand("file.printadv");
    TzpPrintForm* dialog = ZpPrintDialog();
    ASSERT_NE(dialog, nullptr);
    c.Break(cups, q);
    dialog->PrintClick();
    FlushQueued();
    const std::string prefix = "Fehler: Drucken fehlgeschlagen: Druck auf \"" + q + "\" fehlgeschlagen: ";
    ASSERT_FALSE(ZpScriptMessages().empty());
    const std::string shown = ZpScriptMessages().back();
    EXPECT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    EXPECT_NE(shown.find(c.Reason), std::string::npos) << shown;
    EXPECT_EQ("Fehler: Drucken fehlgeschlagen: " + F->LastError(), shown);
    EXPECT_TRUE(F->Exceptions().empty());
    EXPECT_TRUE(cups.OutFiles(q).empty());
  }

  // Still usable: a dialog closed without printing reports "-", which shows nothing and keeps
  // the last error.
  const std::string last = F->LastError();
  ZpScriptMessages().clear();
  F->ExecuteCommand("file.printlayout");
  ASSERT_NE(ZpPrintDialog(), nullptr);
  ZpPrintDialog()->CancelClick();
  FlushQueued();
  EXPECT_EQ(ZpPrintDialog(), nullptr);
  EXPECT_TRUE(ZpScriptMessages().empty());
  EXPECT_EQ(F->LastError(), last);

  // A healthy queue prints from the same window afterwards.
  const std::string good = cups.AddPdfQueue("gesund", false);
  cups.SetDefault(good);
  ZpSettings().SetString("druck.drucker", "");
  F->ExecuteCommand("file.printadv");
  ASSERT_NE(ZpPrintDialog(), nullptr);
  ZpPrintDialog()->PrintClick();
  FlushQueued();
  EXPECT_TRUE(ZpScriptMessages().empty()) << ZpScriptMessages().back();
  ASSERT_TRUE(cups.WaitJobsDone());
  EXPECT_EQ(cups.OutFiles(good).size(), 1u);

  // Printing at once raises the backend's failure, which the command shows as its error.
  cups.Reject(good);
  ZpScriptMessages().clear();
  F->Host()->Execute("file.print");
  ASSERT_FALSE(ZpScriptMessages().empty());
  EXPECT_NE(ZpScriptMessages().back().find("not accepting jobs"), std::string::npos) << ZpScriptMessages().back();
  EXPECT_TRUE(F->Exceptions().empty());
}

}  // namespace zefPDFApp_Main_Print_test
