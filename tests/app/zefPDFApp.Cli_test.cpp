/*
 * Checks command line handling at two levels. Direct calls of ZpRunCli test how arguments are
 * sorted into positional values, options and commands; the results are read back through ZpCliArg,
 * ZpCliOption and ZpCliExitCode, which reflect the latest call. Runs of the built program test
 * what a caller sees: output, exit code and the file named by --out.
 */
#include "app/zefPDFApp.Cli.h"

#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;

TEST(Cli, ArgumentsAndOptions) {
  // Only "--name=value" forms are options; "--nothing" and "-" stay positional, counted from 0
  // after the program name. The first --report wins over the later one, quotes around a value are
  // dropped, and names match in any case.
  ZpRunCli({"zefPDF", "--nothing", "--report=\"a b.txt\"", "in.pdf", "-", "--Out=x", "second", "--report=later"});
  EXPECT_EQ(ZpCliArg(0), "--nothing");
  EXPECT_EQ(ZpCliArg(1), "in.pdf");
  EXPECT_EQ(ZpCliArg(2), "-");
  EXPECT_EQ(ZpCliArg(3), "second");
  EXPECT_EQ(ZpCliArg(4), "");
  EXPECT_EQ(ZpCliOption("report"), "a b.txt");
  EXPECT_EQ(ZpCliOption("OUT"), "x");
  EXPECT_EQ(ZpCliOption("password"), "");
}

TEST(Cli, OnlyCommandsStartABatchRun) {
  EXPECT_FALSE(ZpRunCli({"zefPDF"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "file.pdf"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "--selftest"}));
  EXPECT_FALSE(ZpRunCli({"zefPDF", "--screenshots"}));
  // The equals sign makes this an option, not the help command, so no batch run starts.
  EXPECT_FALSE(ZpRunCli({"zefPDF", "--help=1"}));
  EXPECT_TRUE(ZpRunCli({"zefPDF", "--druckerwache"}));
  EXPECT_EQ(ZpCliExitCode(), 0);
  EXPECT_TRUE(ZpRunCli({"zefPDF", "--HELP"}));
  EXPECT_EQ(ZpCliExitCode(), 0);
}

// The program itself: output, exit codes and the result file.
TEST(Cli, ProgramRuns) {
  zef::test::TTempDir dir;
  auto help = RunProgram({zef::test::ProgramPath(), "--help", "--out=" + dir.File("help.txt")});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Output.rfind("zefPDF – Befehle: --validate, --convert,", 0), 0u) << help.Output;
  EXPECT_EQ(std::count(help.Output.begin(), help.Output.end(), '\n'), 1);
  std::string file = zef::test::ReadText(dir.File("help.txt"));
  // The file holds the same text as the console, with a UTF-8 byte order mark in front.
  EXPECT_EQ(file, "\xEF\xBB\xBF" + help.Output);

  auto none = RunProgram({zef::test::ProgramPath()});
  // Without arguments the same list of commands is printed, but the exit code tells it apart from
  // a requested help.
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_EQ(none.Output.rfind("zefPDF – Befehle:", 0), 0u);

  auto watch = RunProgram({zef::test::ProgramPath(), "--druckerwache"});
  EXPECT_EQ(watch.ExitCode, 0);
  EXPECT_EQ(watch.Output, "");

  // "--out=" with an empty value writes no file.
  auto empty = RunProgram({zef::test::ProgramPath(), "--help", "--out="});
  EXPECT_EQ(empty.ExitCode, 0);
}

TEST(Cli, FailingCommandStillWritesResultFile) {
  zef::test::TTempDir dir;
  auto r = RunProgram({zef::test::ProgramPath(), "--text", dir.File("missing.pdf"), "--out=" + dir.File("r.txt")});
  EXPECT_EQ(r.ExitCode, 1);
  std::string file = zef::test::ReadText(dir.File("r.txt"));
  // Ensures that the substr calls below stay within the text even if the file came out empty.
  ASSERT_GE(file.size(), 3u);
  EXPECT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(file.substr(3, 8), "Fehler: ");
  EXPECT_EQ(file.back(), '\n');
}

}  // namespace
