// Random edit sequences (seeded, replayable) over small fixtures and the html5lib inputs: range
// replacements between any positions, anchors, tabs, character and paragraph formatting, breaks,
// deletion steps, structural tabs, plain-text pastes and list commands, each followed by the
// invariant checker.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditStructureTestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_EditRandom_test {

using zef::test::html::edit::RandomEdit;
using zef::test::html::edit::TRandom;

// Runs the steps; on the first fault, what to replay: the seed, the input and every step so far.
std::string RunSequence(const std::string& html, uint64_t seed, int steps) {
  return zef::test::html::edit::RunEditSequence(html, seed, steps, RandomEdit);
}

const char* const kFixtures[] = {
    "<p>ab<b>cd</b>ef</p><p>gh<i>ij</i></p><ul><li>one</li><li>two<br>three</li></ul>",
    "<h1>Title</h1><p>a<img src=x>b</p><picture> <source> <img></picture><p>c<hr>d</p>",
    "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td>c</td></tr></table><p>after</p>",
    "<div><blockquote><p>q1</p><p>q2</p></blockquote><div><p>n1</p></div></div><p>tail</p>",
    "<table><thead></thead><tbody><tr><td>x</td><td>y</td></tr><tr></tr></tbody></table>",
    "<ul></ul><ol><li></li></ol><dl></dl><table></table><p></p><div> </div>",
    "<p>before</p><div contenteditable=false>locked <b>text</b></div><p>after<br></p>",
    "<html><head><title>t</title><style>p{}</style></head><body><p>a&amp;b</p><p>c&nbsp;d</p></body></html>",
    "<table><tr><td><table><tr><td>in</td></tr></table></td><td>out</td></tr></table>",
    "<p>\xF0\x9F\x98\x80 emoji</p><p>\t tab \n</p><pre>pre\ntext</pre>",
    "<table><tr><td colspan=2>wide</td></tr><tr><td>l</td><td>r</td></tr></table><table><tr><td>2</td></tr></table>",
    "text only <b>bold</b> and <br> more",
    "<ol start=3 reversed><li>one</li><li type=a>two</li></ol><p>x</p><h2>y</h2><ul><li><p>in</p></li></ul>",
};

TEST(HtmlEditRandom, FixtureSequences) {
  const double start = zef::test::CpuSeconds();
  for (const char* html : kFixtures)
    for (uint64_t seed = 1; seed <= 24; ++seed) {
      const std::string r = RunSequence(html, seed, 20);
      ASSERT_EQ(r, "");
    }
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlEditRandom, Html5libInputs) {
  ZEF_REQUIRE_FILES("/work/shared/data/html5lib-tests/tree-construction");
  const double start = zef::test::CpuSeconds();
  const std::vector<std::string> inputs = zef::test::html::Html5libTestInputs();
  ASSERT_GT(inputs.size(), 1000u);
  uint64_t seed = 1000;
  for (const std::string& html : inputs) {
    const std::string r = RunSequence(html, ++seed, 4);
    ASSERT_EQ(r, "");
  }
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_EditRandom_test
