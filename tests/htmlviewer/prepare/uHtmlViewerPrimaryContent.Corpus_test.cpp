// Golden extractions over self-written news, blog, newsletter and shop pages: each keeps its
// expected fragment and loses its navigation, share bars and teasers. python3-readability gives
// a loose second opinion: the share of its main text that ours holds too is printed per page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrimaryContent_Corpus_test {

using zef::test::html::U;
using zef::test::html::U8;

const std::string kStoryFolder = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/htmlviewer/story";

std::string ExtractPage(const std::string& name) {
  return U8(ExtractPrimaryContentHtml(U(zef::test::ReadText(kStoryFolder + "/" + name + ".html"))));
}

TEST(HtmlPrimaryContentCorpus, GoldenExtractions) {
  struct {
    const char* Name;
    std::vector<const char*> Gone;  // boilerplate that must not survive
  } pages[] = {
      {"news", {"main-nav", "share-bar", "Most read", "Imprint"}},
      {"blog", {"My kitchen", "Comments", "sidebar-widget"}},
      {"newsletter", {"View in browser", "Instagram"}},
      {"shop", {"breadcrumb", "You may also like", "cookies"}},
  };
  for (const auto& p : pages) {
    const std::string out = ExtractPage(p.Name);
    const std::string expected =
        U8(TrimHtmlText(U(zef::test::ReadText(kStoryFolder + "/" + std::string(p.Name) + ".expected.html"))));
    EXPECT_NE(out.find(expected), std::string::npos) << p.Name << ": " << out;
    for (const char* gone : p.Gone) EXPECT_EQ(out.find(gone), std::string::npos) << p.Name << " keeps " << gone;
  }
}

TEST(HtmlPrimaryContentCorpus, ReadabilitySecondOpinion) {
  ZEF_REQUIRE_PYTHON_MODULE("readability");
  zef::test::TTempDir dir;
  std::vector<std::string> args{"/usr/bin/python3",
                                std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/story_readability_share.py"};
  for (const char* name : {"news", "blog", "newsletter", "shop"}) {
    zef::test::WriteText(dir.File(std::string(name) + ".out"), ExtractPage(name));
    args.push_back(kStoryFolder + "/" + name + ".html");
    args.push_back(dir.File(std::string(name) + ".out"));
  }
  const auto r = zef::test::RunProgram(args);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Reported, not matched: the two extractors follow different rules.
  std::cout << r.Output;
  std::stringstream lines(r.Output);
  int pages = 0;
  for (std::string line; std::getline(lines, line);) ++pages;
  EXPECT_EQ(pages, 4);
}

}  // namespace uHtmlViewerPrimaryContent_Corpus_test
