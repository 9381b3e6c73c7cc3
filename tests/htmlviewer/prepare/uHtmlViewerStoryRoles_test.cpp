// Section paths, section shapes and layout roles: labels and scores as numbers over small trees.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"
#include "tests/htmlviewer/HtmlStoryTestSupport.h"

namespace uHtmlViewerStoryRoles_test {

using zef::test::html::StoryWords;
using zef::test::html::TStoryPage;
using zef::test::html::U;
using zef::test::html::U8;

// The total is split by whole-number division, so it should be a multiple of the count or the text
// comes out shorter: 600 over 3 gives 200 each. A count of 0 gives an empty string, as the
// division happens only inside the loop.
std::string Paragraphs(int count, size_t total) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "<p>" + StoryWords(total / count) + "</p>";
  return s;
}

std::string Joined(const std::vector<std::u16string>& list) {
  std::string s;
  for (const auto& e : list) s += (s.empty() ? "" : " / ") + U8(e);
  return s;
}

TEST(HtmlStorySections, LabelsAndSectionAncestors) {
  TStoryPage page("<body><article><div class=story-body id=d><p id=p>x</p></div></article>"
             "<div class=content><nav class=main-nav><p id=n>x</p></nav></div>"
             "<div class=related-stories><section class=related><p id=r>x</p></section></div></body>");
  const TPrimaryContentContext& c = page.Context;
  EXPECT_EQ(FindSectionAncestor(c, page.ById("p")), page.ById("d"));
  // The path starts at the section and ends at the node itself, so the article above the div is
  // absent. The words after the second bar come from the class story-body.
  EXPECT_EQ(Joined(SectionPathLabels(c, page.ById("p"))), "div||story,body / p|");
  // The nav carries the chrome word nav; the walk goes on to the content div.
  EXPECT_EQ(U8(FindSectionAncestor(c, page.ById("n"))->Attr(u"class")), "content");
  // Sections that carry chrome words are passed over up to the body.
  EXPECT_EQ(U8(FindSectionAncestor(c, page.ById("r"))->TagName), "body");
  EXPECT_EQ(U8(SectionShapeLabel(c, page.ById("d"))), "div||story,body");
  // The paragraph has a path label but no shape label, which is why shape lists can be shorter
  // than path lists.
  EXPECT_EQ(U8(SectionShapeLabel(c, page.ById("p"))), "");
}

TEST(HtmlStorySections, ListComparisonsAndScores) {
  const TPrimaryContentContext c;
  using L = std::vector<std::u16string>;
  // The extra x in front costs nothing here: the match passes over it, and the suffix below
  // compares from the end. A prefix count of these two lists would be 0.
  EXPECT_EQ(GreedyMatchCount(c, L{u"a", u"b", u"c"}, L{u"x", u"a", u"b", u"c"}), 3);
  EXPECT_EQ(CommonSuffixLength(c, L{u"a", u"b", u"c"}, L{u"x", u"a", u"b", u"c"}), 3);
  EXPECT_EQ(CommonPrefixLength(c, L{u"a", u"b"}, L{u"a", u"c"}), 1);

  // Equal lists of three: 225 + 135 + 90. Same first entry only: 75 − 40.
  TStoryPage page("<body><section class=story><div><p id=a>x</p><p id=b>y</p></div>"
             "<ul><li id=c>z</li></ul></section></body>");
  EXPECT_DOUBLE_EQ(SectionPathSimilarity(page.Context, page.ById("a"), page.ById("b")), 450);
  // The paths are section, div, p and section, ul, li, which agree in the section alone.
  EXPECT_DOUBLE_EQ(SectionPathSimilarity(page.Context, page.ById("a"), page.ById("c")), 35);
  // Here the body carries the word related as well, so the walk cannot end there as it did for the
  // related stories above. Without a section both scores are 0, even for two sibling paragraphs.
  TStoryPage none("<body class=related><div class=related-stories><p id=a>x</p><p id=b>y</p></div></body>");
  EXPECT_DOUBLE_EQ(SectionPathSimilarity(none.Context, none.ById("a"), none.ById("b")), 0);
  EXPECT_DOUBLE_EQ(SectionShapeSimilarity(none.Context, none.ById("a"), none.ById("b")), 0);
  // Only the section has a shape label: 90 + 35, and no bonus for a list of one.
  EXPECT_DOUBLE_EQ(SectionShapeSimilarity(page.Context, page.ById("a"), page.ById("b")), 125);
}

TEST(HtmlStoryRoles, ClassificationAndSignatures) {
  std::string links;
  // Forty links of eight characters make 320 characters with forty full stops. The block is long
  // and punctuated like running text, but all of it is link text, and that makes it meta.
  for (int i = 0; i < 40; ++i) links += "<a href=x>" + StoryWords(7) + ".</a>";
  struct {
    const char* Name;
    std::string Block;
    const char* Role;
    const char* Signature;
  } rows[] = {
      {"heading and picture", "<div id=t><h2>" + StoryWords(30) + "</h2><img src=a></div>", "hero", "hero|div|hero"},
      {"all links", "<div id=t>" + links + "</div>", "meta", "meta|div"},
      {"continuation word first", "<div id=t class=readmore-teaser><p>" + StoryWords(100) + "</p></div>", "lead",
       "lead|div"},
      {"running text", "<section id=t>" + Paragraphs(3, 600) + "</section>", "body", "body|section|rich"},
      {"figure", "<figure id=t><img src=a></figure>", "media", "media|figure|visual"},
      {"plain text", "<div id=t>" + StoryWords(50) + "</div>", "unknown", ""},
      {"story word without a role", "<div id=t class=main role=Region>" + StoryWords(50) + "</div>", "unknown",
       "unknown|div|region"},
  };
  for (const auto& r : rows) {
    TStoryPage page("<body>" + r.Block + "</body>");
    const THtmlNode* n = page.ById("t");
    EXPECT_EQ(U8(LayoutRoleName(page.Context,
                                ClassifyLayoutRole(page.Context, n, ComputeNodeContentStats(page.Context, n)))),
              r.Role)
        << r.Name;
    // An unknown role alone gives an empty signature. The last row has one because it carries
    // more: the class main and a role attribute, which appears in lower case as region.
    EXPECT_EQ(U8(LayoutRoleSignature(page.Context, n)), r.Signature) << r.Name;
  }
}

TEST(HtmlStoryRoles, SimilarityAndContainerScores) {
  TStoryPage page("<body><div id=a>" + Paragraphs(4, 400) + "</div><div id=b>" + Paragraphs(2, 250) + "</div><div id=c>" +
             Paragraphs(2, 200) + "</div><div id=d class=share>" + StoryWords(100) + "</div></body>");
  const TPrimaryContentContext& c = page.Context;
  EXPECT_DOUBLE_EQ(LayoutRoleSimilarity(c, page.ById("a"), page.ById("b")), 493.75);
  // Blocks b and c differ only in text length, 250 against 200 characters. The text share explains
  // just 90 × 50 / 400 = 11.25 of the 346.25 points between the two scores; the other 335 show
  // that the shorter text also falls on the other side of a limit.
  EXPECT_DOUBLE_EQ(LayoutRoleSimilarity(c, page.ById("a"), page.ById("c")), 147.5);
  // Meta against body: −260, 90 × 100 / 400 for the texts, 60 for equal densities.
  EXPECT_DOUBLE_EQ(LayoutRoleSimilarity(c, page.ById("d"), page.ById("a")), -260 + 22.5 + 60);

  TStoryPage plain("<body><div id=t>" + Paragraphs(3, 600) + "</div></body>");
  const THtmlNode* t = plain.ById("t");
  const THtmlResolvedStyle style{};
  EXPECT_DOUBLE_EQ(ScoreContentContainer(plain.Context, t, style, style, ComputeNodeContentStats(plain.Context, t)),
                   550);
  // Only the second style argument changes from the call above. Auto margins on both sides
  // together with a maximum width of 360 px raise the score by 80, from 550 to 630.
  THtmlResolvedStyle centred{};
  centred.MarginLeftAuto = centred.MarginRightAuto = true;
  centred.MaxWidthPx = 360;
  EXPECT_DOUBLE_EQ(ScoreContentContainer(plain.Context, t, style, centred, ComputeNodeContentStats(plain.Context, t)),
                   630);
}

TEST(HtmlStoryRoles, SiblingGroupsAndNeighbours) {
  std::string cards;
  for (int i = 0; i < 5; ++i)
    cards += "<div id=c" + std::to_string(i) + "><h3>" + StoryWords(20 + i) + "</h3><img src=i" + std::to_string(i) +
             "></div>";
  TStoryPage page("<body><section id=s><div id=g>" + cards + "</div><div id=one><div><p id=p>" + StoryWords(30) +
             "</p></div></div></section></body>");
  const TPrimaryContentContext& c = page.Context;
  // The cards around c2 share one signature and it is listed once, unlike the layout signatures of
  // neighbours, which keep an entry per card.
  EXPECT_EQ(Joined(NeighbourRoleSignatures(c, page.ById("c2"))), "hero|div|hero");
  EXPECT_EQ(FindSiblingGroup(c, page.ById("c0")), page.ById("g"));
  // The paragraph lies three levels below the section, and the answer is the section's direct
  // child on the way down to it. With the arguments swapped no child of the paragraph can hold the
  // section, hence the null in the next check.
  EXPECT_EQ(FindChildContaining(c, page.ById("s"), page.ById("p")), page.ById("one"));
  EXPECT_EQ(FindChildContaining(c, page.ById("p"), page.ById("s")), nullptr);
}

}  // namespace uHtmlViewerStoryRoles_test
