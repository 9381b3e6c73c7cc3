// Hostile input for the runs and the inline content tests: trees deeper than any parse, a
// million line breaks, a cell of many images and one huge text node. Each answers in bounded
// work (a time limit here is only a far hang guard).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_RunsHostile_test {

using zef::html::detail::NewElement;
using zef::html::detail::NewText;
using TClock = std::chrono::steady_clock;

constexpr auto kHangGuard = std::chrono::seconds(60);

// Peak resident memory of the process in bytes.
uint64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

TEST(HtmlLayoutRunsHostile, HundredThousandNestedSpansInOneParagraph) {
  constexpr int kDepth = 100000;
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* cell = root->AppendChild(NewElement(u"table"))->AppendChild(NewElement(u"tr"))->AppendChild(NewElement(u"td"));
  THtmlNode* p = cell->AppendChild(NewElement(u"p"));
  THtmlNode* n = p;
  for (int i = 0; i < kDepth; ++i) n = n->AppendChild(NewElement(u"span"));
  THtmlNode* text = n->AppendChild(NewText(u"deep &amp;amp; down"));
  text->NodeId = 41;
  THtmlNode* image = n->AppendChild(NewElement(u"img"));
  image->Attributes.Add(u"src", u"a.png");
  const auto start = TClock::now();
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  // What lies below the depth limit still counts by its text.
  EXPECT_FALSE(IsVisuallyEmpty(p, nullptr));
  EXPECT_NE(NodePlainText(p, base, nullptr).find(u"deep & down"), std::u16string::npos);
  EXPECT_FALSE(IsTrackingPixelOnly(p, base, nullptr));
  EXPECT_FALSE(HasUsableImage(p, base, nullptr));
  EXPECT_TRUE(ContainsMediaElement(p));
  EXPECT_FALSE(IsSingleImageSubtree(p));
  EXPECT_TRUE(ImageSharesLine(image, base, nullptr));
  EXPECT_TRUE(HasFollowingContentInBlock(text, base, nullptr));
  EXPECT_FALSE(HasFollowingContentInBlock(image, base, nullptr));
  std::vector<THtmlLayoutRun> runs;
  CollectCellRuns(cell, base, nullptr, runs, false);
  EXPECT_EQ(RunsText(runs), u"deep & down\u2029");  // the paragraph's bottom margin
  THtmlLayoutBuilderState st;
  AppendParagraphTextRun(st, text->Text, base, text);
  ASSERT_EQ(st.PendingRuns.size(), 1u);
  EXPECT_EQ(st.PendingRuns[0].SourceNodeId, 41u);
  EXPECT_LT(TClock::now() - start, kHangGuard);
}

// A million breaks take some ten seconds here (each is a run and a resolved style): linear, but
// too long for one case, so the case holds a fifth of them.
TEST(HtmlLayoutRunsHostile, ManyLineBreaksInACell) {
  constexpr int kBreaks = 200000;
  std::string html = "<table><tr><td id=c>";
  for (int i = 0; i < kBreaks; ++i) html += "<br>";
  html += "</td></tr></table>";
  const zef::test::html::TLayoutDoc d(html);
  const auto start = TClock::now();
  std::vector<THtmlLayoutRun> runs;
  CollectCellRuns(d.Id("c"), d.Own("c"), d.Sheet.get(), runs, false);
  // One hard break per br: each stands on a line that the one before began, the last too.
  EXPECT_EQ(runs.size(), static_cast<size_t>(kBreaks));
  EXPECT_TRUE(runs.front().IsStructuralBreak);
  EXPECT_LT(TClock::now() - start, kHangGuard);
}

// Every block and break of a cell asks whether the runs so far hold content; in a cell of blank
// blocks and breaks that question reads only what was added since it was last asked: a few runs
// and characters per block, where reading all the runs every time would be some 10^8.
TEST(HtmlLayoutRunsHostile, CellOfBlankBlocksReadsEachRunOnce) {
  constexpr int kBlocks = 20000;
  const struct {
    const char* Unit;
    const char* Tail;
  } cases[] = {{"<div> </div>", ""}, {"<div> </div>", "x"}, {"<p> </p> <br>", "<b>x</b>"}, {" <div>\n</div>", ""}};
  for (const auto& c : cases) {
    std::string html = "<table><tr><td id=c>";
    for (int i = 0; i < kBlocks; ++i) html += c.Unit;
    html += std::string(c.Tail) + "</td></tr></table>";
    const zef::test::html::TLayoutDoc d(html);
    const auto start = TClock::now();
    zef::html::layout::detail::CellRunScanCount() = 0;
    std::vector<THtmlLayoutRun> runs;
    CollectCellRuns(d.Id("c"), d.Own("c"), d.Sheet.get(), runs, false);
    EXPECT_LE(zef::html::layout::detail::CellRunScanCount(), 16u * kBlocks) << c.Unit;
    EXPECT_EQ(RunsHaveContent(runs), *c.Tail != 0) << c.Unit;
    EXPECT_LT(TClock::now() - start, kHangGuard);
  }
}

TEST(HtmlLayoutRunsHostile, CellOfHundredThousandImages) {
  constexpr int kImages = 100000;
  std::string html = "<table><tr><td id=c>";
  for (int i = 0; i < kImages; ++i) html += "<img src=\"i" + std::to_string(i) + ".png\" width=10> ";
  html += "</td></tr></table>";
  const zef::test::html::TLayoutDoc d(html);
  const auto start = TClock::now();
  std::vector<THtmlLayoutRun> runs;
  CollectCellRuns(d.Id("c"), d.Own("c"), d.Sheet.get(), runs, false);
  // Each image with the space after it: the images share their line, so all are runs.
  EXPECT_EQ(runs.size(), static_cast<size_t>(2 * kImages));
  EXPECT_TRUE(RunsHaveImage(runs));
  EXPECT_EQ(runs.back().Text, u" ");
  // Tracking pixels show nothing, so every image would test all its siblings: they are counted
  // once per parent (tested one by one, 20,000 pixels would take hours).
  constexpr int kPixels = 20000;
  std::string pixels = "<table><tr><td id=c>";
  for (int i = 0; i < kPixels; ++i) pixels += "<img src=\"https://t.test/open/" + std::to_string(i) + "\" width=1>";
  pixels += "</td></tr></table>";
  const zef::test::html::TLayoutDoc p(pixels);
  std::vector<THtmlLayoutRun> none;
  CollectCellRuns(p.Id("c"), p.Own("c"), p.Sheet.get(), none, false);
  EXPECT_TRUE(none.empty());
  EXPECT_LT(TClock::now() - start, kHangGuard);
}

TEST(HtmlLayoutRunsHostile, FiftyMegabyteTextNode) {
  constexpr size_t kUnits = size_t{25} << 20;  // 50 MB of UTF-16
  std::u16string big(kUnits, u'a');
  for (size_t i = 7; i < kUnits; i += 8) big[i] = u' ';
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* cell = root->AppendChild(NewElement(u"td"));
  THtmlNode* text = cell->AppendChild(NewText(big));
  text->NodeId = 42;
  big.clear();
  big.shrink_to_fit();
  const uint64_t before = PeakResidentBytes();
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  THtmlLayoutBuilderState st;
  AppendParagraphTextRun(st, text->Text, base, text);
  ASSERT_EQ(st.PendingRuns.size(), 1u);
  EXPECT_EQ(st.PendingRuns[0].Text.size(), kUnits);
  EXPECT_EQ(st.PendingRuns[0].SourceTextLength, static_cast<int32_t>(kUnits));
  std::vector<THtmlLayoutRun> runs;
  CollectCellRuns(cell, base, nullptr, runs, false);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].SourceNodeId, 42u);
  EXPECT_EQ(st.PendingRuns[0].SourceNodeId, 42u);
  // A few copies of the text at most, never a growth with its square.
  EXPECT_LT(PeakResidentBytes() - before, 8 * kUnits * sizeof(char16_t));
}

}  // namespace uHtmlViewerLayout_RunsHostile_test
