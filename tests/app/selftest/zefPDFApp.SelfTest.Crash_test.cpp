// The crash stack of "--abort-on-av": a faulting program, its stack file and addr2line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "tests/common/TestSupport.h"

namespace {

TEST(SelfTestCrashHook, FaultWritesTheStackAndAddr2LineNamesTheFunction) {
  ZEF_REQUIRE_TOOLS("env", "addr2line");
  zef::test::TTempDir dir;
  const std::string probe = (std::filesystem::path(zef::test::ProgramPath()).parent_path() / "tests/zefpdf_av_probe").string();
  ZEF_REQUIRE_FILES(probe);
  const auto run = zef::test::RunProgram({"env", "-C", dir.Path(), probe});
  EXPECT_NE(run.ExitCode, 0);
  const std::string stack = zef::test::ReadText(dir.File("ausgabe/av-stack.txt"));
  ASSERT_EQ(stack.rfind("\xEF\xBB\xBFZugriffsverletzung (SIGSEGV) bei Adresse 0000000000000000\nExceptionAddress ", 0), 0u)
      << stack;
  // addr2line reads a position-independent program by offset, a fixed-address one (the checked
  // build links so) by the address itself; the ELF type tells which.
  const std::string elf = zef::test::ReadText(probe);
  const bool fixedAddress = elf.size() > 16 && elf[16] == 2;
  std::istringstream lines(stack);
  std::string line, functions;
  int frames = 0;
  while (std::getline(lines, line)) {
    const size_t image = line.find(' ' + probe + " base ");
    if (line.size() < 16 || image != 16) continue;
    ++frames;
    EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), 16u) << line;
    const std::string offset = line.substr(line.rfind(" offset ") + 8);
    const std::string where = fixedAddress ? line.substr(0, 16) : offset;
    functions += zef::test::RunProgram({"addr2line", "-f", "-e", probe, "0x" + where}).Output;
  }
  EXPECT_GE(frames, 2) << stack;
  EXPECT_NE(functions.find("ZefProbeFaultHere"), std::string::npos) << functions << stack;
  EXPECT_NE(functions.find("main"), std::string::npos) << functions;
}

}  // namespace
