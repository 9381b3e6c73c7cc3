// The prepared documents of a corpus of broken mails, newsletters and Office exports judged by
// html5lib (Debian python3-html5lib): the body text survives preparation (apart from what is
// removed on purpose), and html5lib finds none of the faults the repair mends.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrepare_Html5lib_test {

using zef::test::html::U;
using zef::test::html::U8;

TEST(HtmlPrepareHtml5lib, CorpusKeepsTextAndNests) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  const std::string folder = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/htmlviewer/prepare";
  zef::test::TTempDir dir;
  std::vector<std::string> args{"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/prepare_html5lib_check.py"};
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() != ".html") continue;
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 5u);
  for (const std::string& name : names) {
    THtmlViewerPrepareOptions o;
    THtmlViewerJavaScriptResult js;
    const std::string out = U8(PrepareHtmlForViewer(U(zef::test::ReadText(folder + "/" + name)), o, js));
    zef::test::WriteText(dir.File(name), out);
    args.push_back(folder + "/" + name);
    args.push_back(dir.File(name));
  }
  const auto r = zef::test::RunProgram(args);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::stringstream lines(r.Output);
  size_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    ASSERT_LT(n, names.size()) << line;
    // Each line: {"input": ..., "output": ..., "errors": [...]}; equal texts print the same JSON string.
    const size_t in = line.find("\"input\": "), out = line.find(", \"output\": "), err = line.find(", \"errors\": ");
    ASSERT_TRUE(in != std::string::npos && out != std::string::npos && err != std::string::npos) << line;
    EXPECT_EQ(line.substr(in + 9, out - in - 9), line.substr(out + 12, err - out - 12)) << names[n];
    EXPECT_EQ(line.substr(err + 12), "[]}") << names[n] << "\n" << zef::test::ReadText(dir.File(names[n]));
  }
  EXPECT_EQ(n, names.size());
}

}  // namespace uHtmlViewerPrepare_Html5lib_test
