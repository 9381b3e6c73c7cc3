// A bounded sample of the mutation campaign (scripts/mutate-campaign --ours): variants of our own
// small PDFs, each through the readers and every writer, each written file judged by qpdf (and
// its linearisation check), each input checked byte for byte afterwards. The full campaign is
// the script itself.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(CliCampaign, SampleOfOurOwnVariantsEndsCleanly) {
  ZEF_REQUIRE_TOOLS("qpdf", "prlimit");
  const uint64_t seed = TestSeed(226);
  TTempDir dir;
  const TRunResult r =
      RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/scripts/mutate-campaign", "--program", ProgramPath(),
                  "--ours", "--variants", "36", "--seed", std::to_string(seed), "--jobs", "3", "--no-peers", "--timeout",
                  "60", "--findings", dir.File("funde")});
  // Exit 1 names every finding (a crash, a hang, a broken file written, a lost input) in its output.
  EXPECT_EQ(r.ExitCode, 0) << "seed " << seed << "\n" << r.Output;
  EXPECT_NE(r.Output.find("runs     crashes"), std::string::npos) << r.Output;
}
