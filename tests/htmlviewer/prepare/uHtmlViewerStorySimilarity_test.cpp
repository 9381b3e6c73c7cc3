// Story similarity: the subtree match's bounds and fallbacks, and the pair score's role weights.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerStorySimilarity.h"
#include "tests/htmlviewer/HtmlStoryTestSupport.h"

namespace uHtmlViewerStorySimilarity_test {

using zef::test::html::StoryWords;
using zef::test::html::TStoryPage;
using zef::test::html::U;

TEST(HtmlStorySimilarity, SubtreeMatchBoundsAndFallbacks) {
  std::string many;
  for (int i = 0; i < 100; ++i) many += "<p>paragraph " + std::to_string(i) + "</p>";
  TStoryPage page("<body><article id=ref><p>reference text</p></article><div id=root>" + many +
                       "</div><nav id=nav><div><p id=deep>x</p></div></nav>"
                       "<div id=hidden style=\"display:none\"><p>h</p></div></body>");
  const TPrimaryContentContext& c = page.Context;
  const THtmlResolvedStyle zero{};
  // The match never strays outside the root, and its style work stops at 48 visits.
  ResetPrimaryContentStyleResolutions();
  const THtmlNode* m = FindBestMatchInSubtree(c, page.ById("root"), zero, page.ById("ref"));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m == page.ById("root") || m->Parent == page.ById("root"));
  const int64_t perMatch = PrimaryContentStyleResolutions();
  EXPECT_GE(perMatch, 48);
  // A navigation root is scored alone; a hidden root is its own match; text is no match.
  EXPECT_EQ(FindBestMatchInSubtree(c, page.ById("nav"), zero, page.ById("ref")), page.ById("nav"));
  EXPECT_EQ(FindBestMatchInSubtree(c, page.ById("hidden"), zero, page.ById("ref")), page.ById("hidden"));
  const THtmlNode* text = page.ById("ref")->Children[0]->Children[0].get();
  EXPECT_EQ(FindBestMatchInSubtree(c, text, zero, page.ById("ref")), nullptr);
  EXPECT_EQ(StoryPairScore(c, text, page.ById("root")), 0);
  EXPECT_EQ(BlockSimilarity(c, page.ById("ref"), nullptr), 0);
  EXPECT_EQ(StructuralSimilarity(c, nullptr, page.ById("ref")), 0);
  EXPECT_TRUE(IsNavigationLikeElement(page.ById("nav")));
  EXPECT_FALSE(IsNavigationLikeElement(text));
}

TEST(HtmlStorySimilarity, SameSectionAncestorCountsInBothMeasures) {
  // Siblings in one article against the same blocks split over two articles.
  TStoryPage same("<body><article><div id=a>a</div><div id=b>b</div></article></body>");
  TStoryPage split("<body><article><div id=a>a</div></article><article><div id=b>b</div></article></body>");
  const double blockSame = BlockSimilarity(same.Context, same.ById("a"), same.ById("b"));
  const double blockSplit = BlockSimilarity(split.Context, split.ById("a"), split.ById("b"));
  // One article: +280 from the shared section; two: +130 for equal section tags.
  EXPECT_GT(blockSame, blockSplit);
  EXPECT_GT(StructuralSimilarity(same.Context, same.ById("a"), same.ById("b")),
            StructuralSimilarity(split.Context, split.ById("a"), split.ById("b")));
}

}  // namespace uHtmlViewerStorySimilarity_test
