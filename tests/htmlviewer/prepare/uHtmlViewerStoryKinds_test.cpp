// Story block kinds, their compatibility, and the story ranges they and the other selectors give.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerStoryKinds.h"
#include "tests/htmlviewer/HtmlStoryTestSupport.h"

namespace uHtmlViewerStoryKinds_test {

using zef::test::html::StoryWords;
using zef::test::html::TStoryPage;
using zef::test::html::U;
using zef::test::html::U8;

// Compatibility is more than equality: meta goes with itself, yet two empty kinds do not go
// together. An empty kind is refused beside story-flow too, while story-card with story-aux and
// story-group with story-main show that different kinds can match.
TEST(HtmlStoryKinds, CompatibilityTable) {
  struct {
    const char *A, *B;
    bool Compatible;
  } rows[] = {{"story-card", "story-aux", true}, {"meta", "meta", true},        {"meta", "story-main", false},
              {"", "", false},                   {"story-flow", "", false},     {"story-group", "story-main", true},
              {"story-main", "other", false}};
  for (const auto& r : rows) EXPECT_EQ(AreStoryKindsCompatible(U(r.A), U(r.B)), r.Compatible) << r.A << "/" << r.B;
}

TEST(HtmlStoryKinds, Classification) {
  std::string links;
  // Ten links of eleven characters give 110 characters of link text. The same links serve two
  // rows: alone in a share block they make it meta, but under the readmore class the block stays
  // story-flow.
  for (int i = 0; i < 10; ++i) links += "<a href=x>link text " + std::to_string(i) + "</a>";
  struct {
    const char* Name;
    std::string Block;
    const char* Kind;
  } rows[] = {
      // The continuation word decides before any layout role.
      {"readmore", "<div id=t class=readmore><h3>More</h3><p>" + StoryWords(200) + "</p>" + links + "</div>", "story-flow"},
      {"share bar", "<div id=t class=share>" + links + "</div>", "meta"},
      {"card word", "<div id=t class=teaser><p>" + StoryWords(30) + "</p></div>", "story-card"},
      {"list item", "<ul><li id=t><h3>Title</h3><p>" + StoryWords(60) + "</p></li></ul>", "story-card"},
      {"body text", "<div id=t><p>" + StoryWords(300) + "</p><p>" + StoryWords(300) + "</p></div>", "story-main"},
      {"short heading", "<h2 id=t>Short</h2>", ""},
      {"plain", "<div id=t>" + StoryWords(30) + "</div>", ""},
  };
  for (const auto& r : rows) {
    TStoryPage page("<body>" + r.Block + "</body>");
    const THtmlNode* t = page.ById("t");
    EXPECT_EQ(U8(ClassifyStoryBlock(page.Context, t, t)), r.Kind) << r.Name;
  }
}

TEST(HtmlStoryKinds, RangesOverSiblings) {
  const THtmlResolvedStyle defaults = DefaultHtmlResolvedStyle();
  // Two cards separated by a date line, the anchor the first card: the bridge joins the second.
  std::string cards = "<body><div id=c>";
  // Child 0 of the container holds four links and no story text. It must stay outside the range,
  // which has to begin at the card behind it, child 1.
  cards += "<div class=nav-links id=n>" + std::string("<a href=a>A</a><a href=b>B</a><a href=c>C</a><a href=d>D</a>") +
           "</div>";
  cards += "<article class=card id=a><h2>First story</h2><p>" + StoryWords(200) + "</p></article>";
  // The date line is child 2, between the cards at 1 and 3. If it ended the run, the last index
  // would stay at 1 and the second card would be lost.
  cards += "<p class=date id=d>Published 3 May 2026</p>";
  cards += "<article class=card id=b><h2>Second story</h2><p>" + StoryWords(200) + "</p></article>";
  // Child 4 closes the container and has two uses: the range around the first card must end before
  // it, and further down it is the meta anchor itself.
  cards += "<div class=share id=s><a href=s>Share</a><a href=t>Post</a><a href=u>Mail</a><a href=v>Save</a></div>";
  cards += "</div></body>";
  TStoryPage page(cards);
  const THtmlNode* container = page.ById("c");
  int32_t first = -1, last = -1;
  // The assertion must hold before the next lines run, because they use first and last as indexes
  // into the container's children. The expected range is 1 to 3.
  ASSERT_TRUE(SelectRangeByStoryKind(page.Context, container, defaults, page.ById("a"), first, last));
  EXPECT_EQ(container->Children[first].get(), page.ById("a"));
  EXPECT_EQ(container->Children[last].get(), page.ById("b"));
  // A meta anchor yields no kind range.
  EXPECT_FALSE(SelectRangeByStoryKind(page.Context, container, defaults, page.ById("s"), first, last));
  // The call before this left first at 1, so reading −1 shows that a refused selection overwrites
  // the old range instead of leaving it in place.
  EXPECT_EQ(first, -1);

  // The container's own range needs three visible children.
  TStoryPage two("<body><div id=c><p>" + StoryWords(300) + "</p><p>" + StoryWords(300) + "</p></div></body>");
  // The two paragraphs hold plenty of story text, so it is their number that makes the call
  // refuse.
  EXPECT_FALSE(SelectStoryRange(two.Context, two.ById("c"), defaults, first, last));
}

}  // namespace uHtmlViewerStoryKinds_test
