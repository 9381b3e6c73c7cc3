// The runner on a real main window: commands with their own check, gestures on the active
// page view, and the errors without an active tab.
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/app/AppTestSupport.h"

namespace {

class SelfTestWindow : public zef::test::TMainWindowTest {};

TEST_F(SelfTestWindow, ExecChecksTheWindowsErrorAndGesturesAct) {
  zef::test::TTempDir dir;
  TzpSelfTest t(F.get(), {"zefPDF", "--selftest=" + dir.File("w"), "--config=" + dir.Path()});
  // A command that raises ends its case like any exception; so does asking for the active tab.
  t.AddCase("ohne Tab", {}, [&] { t.Exec("tool:rect"); }, "zefPDF-Endtest");
  t.AddCase("kein Dokument", {}, [&] { t.ActiveDocument(); }, "zefPDF-Endtest");
  ASSERT_EQ(t.Cases().size(), 2u);
  EXPECT_EQ(t.Cases()[0].Failures, std::vector<std::string>{"Ausnahme Exception: Kein Dokument geöffnet."});
  EXPECT_EQ(t.Cases()[1].Failures, std::vector<std::string>{"Ausnahme Exception: kein aktives Dokument"});

  t.WriteFixturePdf(t.FixturePath("test.pdf"));
  F->OpenPath(t.FixturePath("test.pdf"));
  t.Pump(50);
  ASSERT_NE(F->ActiveTab(), nullptr);
  t.AddCase("mit Tab", {},
            [&] {
              t.Exec("view.zoomin");
              const int32_t before = CountAnnotations(*t.ActiveDocument());
              t.Gesture(ztHighlight, 0, TpdfRect{72, 730, 400, 760});
              t.Check(CountAnnotations(*t.ActiveDocument()) == before + 1, "Markierung angelegt");
            },
            "zefPDF-Endtest");
  ASSERT_EQ(t.Cases().size(), 3u);
  EXPECT_TRUE(t.Cases()[2].Failures.empty()) << t.Cases()[2].Failures.front();
  EXPECT_EQ(t.Passed(), 2);
}

}  // namespace
