// Random structural edit sequences (seeded, replayable): tables, images, links, copy and paste
// mixed with the other edits, each step followed by the invariant checker; every table that had
// a grid keeps one.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditStructureTestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_StructureRandom_test {

using zef::test::html::edit::RandomEdit;
using zef::test::html::edit::RandomStructureEdit;
using zef::test::html::edit::TRandom;

// The markup, the seed and the step count together name a sequence, so a failure is replayed by
// passing the same three values. Both tests take an empty result as success and print whatever
// text comes back otherwise.
std::string RunSequence(const std::string& html, uint64_t seed, int steps) {
  return zef::test::html::edit::RunEditSequence(html, seed, steps, [](THtmlDomDocument& doc, TRandom& rnd) {
    // The edits draw from the same generator as this choice, so one draw more or less inside an
    // edit shifts the later steps of that seed.
    return rnd.Pick(3) != 0 ? RandomStructureEdit(doc, rnd) : RandomEdit(doc, rnd);
  });
}

// Small shapes that strain the table grid and the block structure: spanning cells, rowspan=0, a
// col with a span, a table inside a cell and one inside a list item.
const char* const kFixtures[] = {
    "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></table><p>after</p>",
    "<table><colgroup><col span=2 style='width:40px'><col></colgroup><thead><tr><th colspan=2>h</th><th>i</th></tr>"
    "</thead><tbody><tr><td rowspan=0>z</td><td>a</td><td>b</td></tr><tr><td colspan=2>c</td></tr></tbody></table>",
    "<table><tr><td rowspan=2 colspan=2>big</td><td>x</td></tr><tr><td>y</td></tr><tr><td>p</td><td>q</td><td>r</td>"
    "</tr></table>",
    "<p>x <a href=a.html title=t>link <b>bold</b></a> y</p><ul><li>one</li><li>two</li></ul>",
    "<p>a<img src=x.png style='float:left;margin-left:3px'>b</p><picture><img src=y.png></picture>"
    "<div data-zef-object-kind=textbox data-zef-object-x=2><p>box</p></div>",
    "<h1>Title</h1><div><p>p1</p><p>p2</p></div><blockquote>q</blockquote>text",
    "<table><tr><td><table><tr><td>in</td><td>in2</td></tr></table></td><td>out</td></tr></table>",
    "<ol><li><p>a</p><table><tr><td>t</td></tr></table></li></ol><p><br></p>",
};

TEST(HtmlStructureRandom, FixtureSequences) {
  const double start = zef::test::CpuSeconds();
  // 8 fixtures with 24 seeds each make 192 sequences; ASSERT_EQ ends the test at the first one
  // that reports something.
  for (const char* html : kFixtures)
    for (uint64_t seed = 1; seed <= 24; ++seed) ASSERT_EQ(RunSequence(html, seed, 24), "");
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlStructureRandom, Html5libInputs) {
  ZEF_REQUIRE_FILES("/work/shared/data/html5lib-tests/tree-construction");
  const double start = zef::test::CpuSeconds();
  const std::vector<std::string> inputs = zef::test::html::Html5libTestInputs();
  // Without this bound an empty list would let the loop below pass with nothing tested.
  ASSERT_GT(inputs.size(), 1000u);
  uint64_t seed = 5000;
  // The first input runs with seed 5001, the next with 5002, so an input's seed depends on its
  // place in the list.
  for (const std::string& html : inputs) ASSERT_EQ(RunSequence(html, ++seed, 4), "");
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_StructureRandom_test
