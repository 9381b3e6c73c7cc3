// The self-test runner: checks, cases and the four reports read back by independent readers,
// the work folder's safety, and the program's mapping and start without --config.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class SelfTestRunner : public ::testing::Test {
 protected:
  void TearDown() override { zef::app::detail::ResetScriptForTests(); }
  // A runner on no window, its work folder and JUnit report in the temporary folder.
  std::unique_ptr<TzpSelfTest> Runner(std::vector<std::string> AExtra = {}) {
    std::vector<std::string> args = {"zefPDF", "--selftest=" + FDir.File("work"), "--junit=\"" + FDir.File("j.xml") + "\""};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    return std::make_unique<TzpSelfTest>(nullptr, args);
  }
  zef::test::TTempDir FDir;
};

// A catalogue of three: a passing case, a case with markup in its name that raises after two
// passed checks and one failed, and a case the clock makes 2.5 s long. The JUnit report is
// judged by xmllint and junitparser, the log by its lines.
TEST_F(SelfTestRunner, ReportsOfARunWithPassesFailuresAnExceptionAndATimedCase) {
  auto t = Runner();
  double now = 1000;
  t->Clock = [&now] { return now; };
  t->AddCase("Eins", {"a.B()"}, [&] { t->Check(true, "gut"); }, "zefPDF-Endtest");
  t->AddCase("A & B <c> \"d\" 'e'", {},
             [&] {
               t->Check(true, "erste");
               t->Check(false, "x < y & \"z\" 'w'");
               t->Check(true, "zweite");
               throw std::runtime_error("kaputt");
             },
             "zefPDF-Endtest");
  t->AddCase("Lang", {"c.D(string)"}, [&] { now += 2.5 / 86400.0; }, "zefPDF-Endtest");
  t->WriteReports();
  EXPECT_EQ(t->Passed(), 3);
  EXPECT_EQ(t->Failed(), 2);
  ASSERT_EQ(t->Cases().size(), 3u);
  EXPECT_EQ(t->Cases()[1].Failures,
            (std::vector<std::string>{"x < y & \"z\" 'w'", "Ausnahme std::runtime_error: kaputt"}));

  const std::string log = zef::test::ReadText(FDir.File("work/selftest.txt"));
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF" "Eins\n  (0.0 s)\nA & B", 0), 0u) << log;
  EXPECT_NE(log.find("\n  FEHLER: Ausnahme std::runtime_error: kaputt\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nLang\n  (2.5 s)\n\n3 Prüfungen bestanden, 2 fehlgeschlagen.\n"), std::string::npos) << log;
  const std::string progress = zef::test::ReadText(FDir.File("work/progress.txt"));
  EXPECT_NE(progress.find(" ms  Eins\n"), std::string::npos) << progress;
  EXPECT_EQ(progress.find(' '), 0u) << "right-aligned in eight columns: " << progress;

  const std::string junit = zef::test::ReadText(FDir.File("j.xml"));
  EXPECT_EQ(junit.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<testsuite name=\"zefPDF-Selbsttest\" tests=\"3\" failures=\"1\">\n",
                        0),
            0u)
      << junit;
  EXPECT_NE(junit.find("name=\"A &amp; B &lt;c&gt; &quot;d&quot; 'e'\""), std::string::npos) << junit;
  EXPECT_NE(junit.find("<failure message=\"x &lt; y &amp; &quot;z&quot; 'w'\"/>"), std::string::npos) << junit;
  EXPECT_NE(junit.find("name=\"Lang\" time=\"2.500\"></testcase>"), std::string::npos) << junit;

  if (zef::test::HaveOracle("xmllint")) {
    const auto lint = zef::test::RunProgram({"xmllint", "--noout", FDir.File("j.xml")});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  }
  ZEF_REQUIRE_PYTHON_MODULE("junitparser");
  const auto py = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys, junitparser\n"
       "x = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
       "s = x if isinstance(x, junitparser.TestSuite) else next(iter(x))\n"
       "for c in s:\n"
       "  print(repr(c.name), c.time, [r.message for r in c.result])\n",
       FDir.File("j.xml")});
  EXPECT_EQ(py.Output,
            "'Eins' 0.0 []\n"
            "'A & B <c> \"d\" \\'e\\'' 0.0 ['x < y & \"z\" \\'w\\'', 'Ausnahme std::runtime_error: kaputt']\n"
            "'Lang' 2.5 []\n");
}

// Without --config the run is one failing case; the dry runner registers the catalogue and the
// language run without running a body and without touching its work folder.
TEST_F(SelfTestRunner, WithoutConfigOneFailingCaseAndTheDryRunOnlyRegisters) {
  auto t = Runner();
  t->Run();
  ASSERT_EQ(t->Cases().size(), 1u);
  EXPECT_EQ(t->Cases()[0].Name, "Testumgebung");
  EXPECT_EQ(t->Cases()[0].Failures,
            (std::vector<std::string>{"Selbsttest nur mit --config=<Testordner> (Einstellungen sonst im Benutzerprofil)"}));

  auto dry = TzpSelfTest::CreateDry();
  ZpRegisterSelfTestBody(7, [](TzpSelfTest&, TzpSelfTestFiles&) { throw std::runtime_error("ran"); });
  dry->Run();
  ZpRegisterSelfTestBody(7, nullptr);
  ASSERT_EQ(dry->Cases().size(), 66u);
  EXPECT_EQ(dry->Failed(), 0);
  EXPECT_EQ(dry->Cases()[0].Name, "Oberfläche: Ribbon, Glyphen, Styles");
  EXPECT_EQ(dry->Cases()[64].Name, "Schließen, Fenster, Layout");
  EXPECT_EQ(dry->Cases()[65].Step, "zefPDF-Sprachtest");
  EXPECT_TRUE(dry->LogLines().empty());
}

// A case without a body is one failed check; a registered body runs with the fixture paths.
TEST_F(SelfTestRunner, CatalogueBodiesRunInOrderWithTheSharedPaths) {
  auto t = Runner({"--config=" + FDir.Path()});
  static std::string seen;
  seen.clear();
  ZpRegisterSelfTestBody(2, [](TzpSelfTest& T, TzpSelfTestFiles& F) {
    seen = F.LPdf + "|" + F.LXml + "|" + F.LPng;
    T.Check(true, "");
  });
  t->RunMain();
  ZpRegisterSelfTestBody(2, nullptr);
  ASSERT_EQ(t->Cases().size(), 65u);
  EXPECT_TRUE(t->Cases()[1].Failures.empty());
  EXPECT_EQ(t->Cases()[0].Failures, std::vector<std::string>{"Fall noch nicht gebaut"});
  EXPECT_EQ(seen, t->FixturePath("test.pdf") + "|" + t->FixturePath("rechnung.xml") + "|" + t->FixturePath("bild.png"));
  EXPECT_EQ(t->Failed(), 64);
}

// The work folder: a missing one is made private, an empty or marked one emptied; a foreign
// folder with content, a link to a folder and a file are refused and keep what they hold.
TEST_F(SelfTestRunner, WorkFolderIsEmptiedOnlyWhenItIsTheSelfTestsOwn) {
  const std::string fresh = FDir.File("neu/tief");
  ZpPrepareSelfTestFolder(fresh);
  struct stat st{};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  zef::test::WriteText(fresh + "/alt.txt", "alt");
  fs::create_directories(fresh + "/unter");
  // A link inside the folder goes, the folder it points to stays whole.
  fs::create_directories(FDir.File("fremd"));
  zef::test::WriteText(FDir.File("fremd/wichtig.txt"), "bleibt");
  fs::create_directory_symlink(FDir.File("fremd"), fresh + "/verweis");
  ZpPrepareSelfTestFolder(fresh);
  EXPECT_FALSE(fs::exists(fresh + "/alt.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fresh + "/verweis")));
  EXPECT_TRUE(fs::exists(fresh + "/" + kSelfTestMarker));
  EXPECT_EQ(zef::test::ReadText(FDir.File("fremd/wichtig.txt")), "bleibt");

  fs::create_directories(FDir.File("leer"));
  EXPECT_NO_THROW(ZpPrepareSelfTestFolder(FDir.File("leer")));

  fs::create_directory_symlink(fresh, FDir.File("link"));
  zef::test::WriteText(FDir.File("datei"), "x");
  for (const std::string& refused : {FDir.File("fremd"), FDir.File("link"), FDir.File("datei")}) {
    EXPECT_THROW(ZpPrepareSelfTestFolder(refused), Exception) << refused;
  }
  EXPECT_EQ(zef::test::ReadText(FDir.File("fremd/wichtig.txt")), "bleibt");
  EXPECT_TRUE(fs::exists(fresh + "/" + kSelfTestMarker));
}

// The program: "--mapping=" alone runs without a display and writes the catalogue's entries;
// "--selftest" on a foreign folder ends with 1 and leaves it; without --config the run ends
// with 1 after one failing case.
TEST(SelfTestProgram, MappingWithoutDisplayAndRunsWithoutConfigOrOnAForeignFolder) {
  ZEF_REQUIRE_TOOLS("env", "jq");
  zef::test::TTempDir dir;
  const auto map = zef::test::RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                          zef::test::ProgramPath(), "--mapping=" + dir.File("m/map.json")});
  ASSERT_EQ(map.ExitCode, 0) << map.Output;
  // The light start: the loader maps no Qt and no window module for it.
  const auto loaded = zef::test::RunProgram({"env", "-u", "DISPLAY", "LD_DEBUG=files", zef::test::ProgramPath(),
                                             "--mapping=" + dir.File("m/again.json")});
  EXPECT_EQ(loaded.ExitCode, 0);
  EXPECT_NE(loaded.Output.find("file="), std::string::npos);
  EXPECT_EQ(loaded.Output.find("libQt6"), std::string::npos);
  EXPECT_EQ(loaded.Output.find("libzefPDFWindow"), std::string::npos);
  size_t withIds = 0;
  for (const TzpCatalogueCase& c : ZpSelfTestCatalogue()) withIds += c.Ids.empty() ? 0 : 1;
  // jq reads the file as written (byte-order mark included).
  const auto jq = zef::test::RunProgram(
      {"jq", "-r", ".schema, (.map|length), .map[0].tests[0], (.map[0].functions|length), (.map[-3:][].tests[0])",
       dir.File("m/map.json")});
  EXPECT_EQ(jq.Output, "zeftest-mapping/1\n" + std::to_string(withIds + 4) +
                           "\nzefPDF-Endtest/Oberfläche: Ribbon, Glyphen, Styles\n7\nKommandozeile\nBildschirmfotos\n"
                           "zefPDF-Endtest\n");
  // Every entry but the three fixed ones is a case of the catalogue, in its order, with its list.
  TJsonValue json;
  ASSERT_TRUE(JsonTryParse(zef::test::ReadText(dir.File("m/map.json")), json));
  const TJsonValue* entries = json.Find("map");
  ASSERT_NE(entries, nullptr);
  size_t at = 0;
  for (const TzpCatalogueCase& c : ZpSelfTestCatalogue()) {
    if (c.Ids.empty()) continue;
    ASSERT_LT(at, entries->Count());
    EXPECT_EQ(entries->Item(at).Find("tests")->Item(0).Text(), std::string("zefPDF-Endtest/") + c.Title);
    EXPECT_EQ(entries->Item(at).Find("functions")->Count(), c.Ids.size()) << c.Title;
    ++at;
  }
  EXPECT_EQ(entries->Item(at).Find("tests")->Item(0).Text(), "zefPDF-Sprachtest/Sprache Englisch: Übersetzung und Oberfläche");
  EXPECT_EQ(entries->Count(), at + 4);

  fs::create_directories(dir.File("fremd"));
  zef::test::WriteText(dir.File("fremd/brief.txt"), "bleibt");
  const auto foreign = zef::test::RunProgram({"env", "QT_QPA_PLATFORM=offscreen", zef::test::ProgramPath(),
                                              "--selftest=" + dir.File("fremd")});
  EXPECT_EQ(foreign.ExitCode, 1) << foreign.Output;
  EXPECT_NE(foreign.Output.find("nicht leer und stammt nicht vom Selbsttest"), std::string::npos) << foreign.Output;
  EXPECT_EQ(zef::test::ReadText(dir.File("fremd/brief.txt")), "bleibt");

  // Under a decimal-comma locale (Qt makes the environment's the C library's) the reports keep
  // their points.
  const std::string missing = zef::test::MakeDecimalCommaLocale(dir.Path());
  ZEF_REQUIRE(missing.empty(), missing);
  const auto run = zef::test::RunProgram({"env", "QT_QPA_PLATFORM=offscreen", "HOME=" + dir.Path(),
                                          "XDG_CONFIG_HOME=" + dir.File("cfg"), "LOCPATH=" + dir.Path(), "LC_ALL=de_XX",
                                          zef::test::ProgramPath(), "--selftest=" + dir.File("work"),
                                          "--junit=" + dir.File("j.xml")});
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  const std::string junit = zef::test::ReadText(dir.File("j.xml"));
  EXPECT_NE(junit.find("name=\"Testumgebung\" time=\"0.0"), std::string::npos) << junit;
  EXPECT_NE(zef::test::ReadText(dir.File("work/selftest.txt")).find("\n  (0.0 s)\n"), std::string::npos);
  EXPECT_NE(junit.find("<testsuite name=\"zefPDF-Selbsttest\" tests=\"1\" failures=\"1\">"), std::string::npos) << junit;
  EXPECT_NE(junit.find("name=\"Testumgebung\""), std::string::npos) << junit;
  const std::string progress = zef::test::ReadText(dir.File("work/progress.txt"));
  EXPECT_NE(progress.find(" ms  Application.Terminate\n"), std::string::npos) << progress;
}

TEST(SelfTestProbes, CountsAndLists) {
  EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
  EXPECT_EQ(CountOccurrences("abc", ""), 0);
  EXPECT_TRUE(TextInList({"Eins", "ZWEI"}, "zwei"));
  EXPECT_FALSE(TextInList({"Eins"}, "Ein"));
  EXPECT_TRUE(SameIntArrays({1, 2}, {1, 2}));
  EXPECT_FALSE(SameIntArrays({1, 2}, {1}));
}

}  // namespace
