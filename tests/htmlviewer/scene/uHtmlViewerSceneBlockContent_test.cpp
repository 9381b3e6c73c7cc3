// Content tests of nested HTML, the height estimate, block paragraphs and the viewer's layout
// metrics.
#include <gtest/gtest.h>

#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerSceneBlockContent_test {

// Each row is judged on its own, then the test looks into the measure cache that the function
// shares with the viewer's other measures. The rows about borders and padding matter because an
// element without text still counts as content when its style makes it visible or gives it room,
// so `border-top:1px solid;border:0` must lose to its own later declaration.
TEST(HtmlSceneBlockContent, TellsMeaningfulHtmlAndCachesTheAnswer) {
  const struct { const char16_t* Html; bool Expected; } cases[] = {
      {u"<div>&amp;nbsp;</div>", false},
      {u"<div> <span>&#160;</span></div>", false},
      {u"<div><img src=a.png></div>", true},
      {u"<hr>", true},
      {u"<SVG></SVG>", true},
      {u"<style>p{}</style><script>x()</script><!-- note -->", false},
      {u"<p><b>x</b></p>", true},
      {u"  ", false},
      // Border sides, by shorthand or longhand, in their order.
      {u"<table style=\"border-top:1px solid #ccc\"></table>", true},
      {u"<table style=\"border-top-width:1px;border-top-style:solid\"></table>", true},
      {u"<table style=\"border-bottom-style:dashed\"></table>", true},  // medium width
      {u"<table style=\"border-style:none none solid;border-width:1px\"></table>", true},
      {u"<table style=\"border-top:1px solid;border:0\"></table>", false},
      {u"<table style=\"border-top-style:solid;border-top-width:0\"></table>", false},
      {u"<table style=\"border-style:solid;border-width:0 0 0 0\"></table>", false},
      {u"<table style=\"border:1px #ccc\"></table>", false},  // no style, none drawn
      {u"<table style=\"border-color:#ccc;border-width:1px\"></table>", false},
      // Empty boxes that take room: cells and blocks by vertical padding, spans by any side.
      {u"<td style=\"padding:14px 30px\"></td>", true},
      {u"<div style=\"padding:0 20px 4px\"></div>", true},
      {u"<div style=\"padding:0 20px\"></div>", false},
      {u"<div style=\"display:none;padding:12px\"></div>", false},
      {u"<span style=\"padding-left:5px\"></span>", true},
      {u"<span style=\"margin:0 auto\"></span>", false},
      {u"<span style=\"display:block;margin-left:5px\"></span>", false},
  };
  // The length of the markup identifies the failing row, since a UTF-16 string cannot be streamed
  // into gtest's narrow message.
  for (const auto& c : cases) EXPECT_EQ(HasMeaningfulHtml(c.Html), c.Expected) << std::u16string(c.Html).size();
  // A text used by no row above, so the cache entry looked up below can only come from this call.
  const std::u16string html = u"<div>cached-meaningful-probe</div>";
  EXPECT_TRUE(HasMeaningfulHtml(html));
  float v = 0;
  // The key is the kind, a bar and the digest of the markup, and the yes is stored as the number
  // 1. ASSERT stops here on a miss, because `v` would then hold no answer.
  ASSERT_TRUE(TryGetViewerMeasureCacheValue(u"meaningful-html|" + Utf8ToUtf16(HtmlTextDigest(html)), v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(NodeHasMeaningfulContent(nullptr));
}

// A height counts only when it is above zero, so `0` in a style and `0.0` in an attribute both
// give false. `line-height` must not be taken for `height`, and the attribute is found in any
// letter case, with blanks round the equals sign and with or without quotes.
TEST(HtmlSceneBlockContent, FindsExplicitHeights) {
  const struct { const char16_t* Html; bool Expected; } cases[] = {
      {u"<p style=\"line-height:20px\">x</p>", false},
      {u"<td height=\"40\">x</td>", true},
      {u"<td style=\"height: .5em\">x</td>", true},
      {u"<td style=\"height:0\">x</td>", false},
      {u"<td height='0.0'>x</td>", false},
      {u"<td HEIGHT = 7>x</td>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasExplicitHeightHtml(c.Html), c.Expected) << std::u16string(c.Html).size();
}

// The estimate grows with the markup but is limited by the width. The same table gives 130 at
// width 600 and 96 at width 10, where four times the width would be just 40, so the limit does not
// shrink that far. A declared 300px height adds no more than the expected 120.
TEST(HtmlSceneBlockContent, EstimatesNestedHeights) {
  std::u16string fiveRows = u"<table>";
  for (int i = 0; i < 5; ++i) fiveRows += u"<tr><td>x</td></tr>";
  fiveRows += u"</table>";
  const struct { std::u16string Html; float Width; float Expected; } cases[] = {
      {u"<p>one</p>", 600, 48},
      {fiveRows, 600, 130},
      {u"<p>a</p><img src=x><img src=y><img src=z><img src=w>", 600, 22 * 5 + 54 * 3},  // three images counted
      {u"<div style=\"height:300px\">x</div>", 600, 120},
      {fiveRows, 10, 96},
      {u"", 600, 0},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(EstimateNestedHtmlHeight(c.Html, c.Width), c.Expected) << c.Html.size();
  // A hundred blocks push the estimate past 4 * 50 = 200, so the width and not the content decides
  // the result.
  std::u16string many;
  for (int i = 0; i < 100; ++i) many += u"<div>x</div>";
  EXPECT_FLOAT_EQ(EstimateNestedHtmlHeight(many, 50), 200);  // capped at four times the width
}

// Answers differently with and without a viewport, so one stub shows both that the width arrives
// and that the pointer is passed on: at width 300 it gives 600 or 300.
float MeasureTwiceTheWidth(const std::u16string&, THtmlViewerViewport* AViewport, float AWidth) {
  return AViewport ? 2 * AWidth : AWidth;
}

// The measure is a function pointer shared by the whole process. The first check needs none to be
// installed yet, and the test has to leave it that way.
TEST(HtmlSceneBlockContent, NestedHeightsComeFromTheInstalledMeasure) {
  EXPECT_EQ(MeasureNestedHtmlHeight(u"<p>one</p>", nullptr, 600), 48);  // the estimate without a measure
  SetNestedHtmlHeightMeasure(&MeasureTwiceTheWidth);
  EXPECT_EQ(MeasureNestedHtmlHeight(u"<p>one</p>", nullptr, 300), 300);
  char host = 0;  // stands for a viewport, which is only handed on
  EXPECT_EQ(MeasureNestedHtmlHeight(u"<p>one</p>", reinterpret_cast<THtmlViewerViewport*>(&host), 300), 600);
  // Blank markup is answered with 0 before the measure is asked, as the stub would have returned
  // 300.
  EXPECT_EQ(MeasureNestedHtmlHeight(u" \n", nullptr, 300), 0);
  // Without this reset, later tests in the same process would get the stub's heights instead of
  // the estimate.
  SetNestedHtmlHeightMeasure(nullptr);
}

// Sets the source length to the number of UTF-16 units, so offset plus length is the place where
// the next run of the same node must start to count as consecutive.
THtmlLayoutRun TextRun(const char16_t* AText, uint64_t ANode, int32_t AOffset) {
  THtmlLayoutRun r;
  r.Text = AText;
  r.SourceNodeId = ANode;
  r.SourceTextOffset = AOffset;
  r.SourceTextLength = static_cast<int32_t>(std::u16string(AText).size());
  r.FontSize = 12;
  r.FontFamily = u"Arial";
  return r;
}

TEST(HtmlSceneBlockContent, BuildsParagraphsAtLineFeeds) {
  THtmlLayoutBlock block;
  block.FontColor = 0xFF112233;
  // The feed takes offset 1 of the source, which is why `b` is expected at offset 2 below.
  block.Runs = {TextRun(u"a\nb", 7, 0)};
  block.Runs[0].FontColor = 0x00FFFFFF;
  auto ps = BuildBlockParagraphs(block);
  ASSERT_EQ(ps.size(), 2u);
  // The break kind tells how a paragraph ends: the feed closes the first as a line break, and the
  // end of the block closes the last as a paragraph. A feed inside text is no structural break, so
  // its source node stays 0.
  EXPECT_EQ(ps[0].BreakKind, mpbLineBreak);
  ASSERT_EQ(ps[0].Fragments.size(), 1u);
  EXPECT_EQ(ps[0].Fragments[0].Text, u"a");
  EXPECT_EQ(ps[0].BreakSourceNodeId, 0u);
  EXPECT_EQ(ps[1].BreakKind, mpbParagraph);
  ASSERT_EQ(ps[1].Fragments.size(), 1u);
  EXPECT_EQ(ps[1].Fragments[0].Text, u"b");
  EXPECT_EQ(ps[1].Fragments[0].SourceTextOffset, 2);
  EXPECT_EQ(ps[1].Fragments[0].FontColor, 0xFF112233u);  // run colour has no alpha: the block's

  // Consecutive offsets of one node merge; a gap or another node does not.
  block.Runs = {TextRun(u"ab", 7, 0), TextRun(u"cd", 7, 2), TextRun(u"ef", 7, 5), TextRun(u"gh", 8, 7)};
  // `ab` ends at 0 + 2 = 2, where `cd` starts, so they merge. `cd` ends at 4 but `ef` starts at 5,
  // and `gh` starts at 5 + 2 = 7 but belongs to node 8, which leaves three fragments.
  ps = BuildBlockParagraphs(block);
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].Fragments.size(), 3u);
  EXPECT_EQ(ps[0].Fragments[0].Text, u"abcd");
  EXPECT_EQ(ps[0].Fragments[0].SourceTextLength, 4);

  // A structural break carries its node and the resolved style.
  block.Kind = mlbHeading;
  THtmlLayoutRun br = TextRun(u"\n", 9, 0);
  br.IsStructuralBreak = true;
  br.SourceTextLength = 1;
  block.Runs = {TextRun(u"x", 7, 0), br};
  ps = BuildBlockParagraphs(block);
  // The break closes the paragraph of `x` and opens no empty one after it.
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0].BreakSourceNodeId, 9u);
  EXPECT_EQ(ps[0].BreakStyle.FontSize, 12);  // a heading's run keeps its size, also below the medium one
  EXPECT_EQ(ps[0].Fragments[0].FontSize, 12);
}

// Separates a block without runs, which gives no paragraph at all, from one whose runs draw
// nothing, which still gives one empty paragraph.
TEST(HtmlSceneBlockContent, EmptyBlocksImagesAndControls) {
  THtmlLayoutBlock block;
  EXPECT_TRUE(BuildBlockParagraphs(block).empty());
  block.Runs = {TextRun(u"", 0, 0)};
  auto ps = BuildBlockParagraphs(block);
  ASSERT_EQ(ps.size(), 1u);  // an empty text run still makes one empty paragraph
  EXPECT_TRUE(ps[0].Fragments.empty());

  THtmlLayoutRun image;
  image.Kind = mlrImage;
  image.Replaced.Mut().ImageUrl = u"logo.png";
  image.Replaced.Mut().ImageWidth = 40;
  image.SourceNodeId = 3;
  // Changing the copy's URL must leave `image` as it was, since its `logo.png` is checked further
  // down.
  THtmlLayoutRun blankImage = image;
  blankImage.Replaced.Mut().ImageUrl = u"  ";
  THtmlLayoutRun hidden;
  hidden.Kind = mlrFormControl;
  hidden.FormControlKind = hfckHidden;
  block.Runs = {blankImage, hidden};
  ps = BuildBlockParagraphs(block);
  ASSERT_EQ(ps.size(), 1u);  // content was seen, nothing drawable: one empty paragraph
  EXPECT_TRUE(ps[0].Fragments.empty());

  block.Kind = mlbPreformatted;
  block.Runs = {image, TextRun(u"t", 0, 0)};
  // A blank family counts as unset, and in a preformatted block the fallback is then Courier New.
  block.Runs[1].FontFamily = u" ";
  ps = BuildBlockParagraphs(block);
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].Fragments.size(), 2u);
  EXPECT_EQ(ps[0].Fragments[0].Kind, mlrImage);
  EXPECT_EQ(ps[0].Fragments[0].ImageKey, u"logo.png");
  // An image takes one position in the source text, although the run set no length.
  EXPECT_EQ(ps[0].Fragments[0].SourceTextLength, 1);
  EXPECT_TRUE(ps[0].Fragments[0].NoWrapText);
  EXPECT_EQ(ps[0].Fragments[1].FontFamily, u"Courier New");
}

// A missing side takes the other side's size, and 16 stands in when both are missing. Each side is
// then held between 1 and 32768 by itself, without keeping the proportions: 100000 x 10 becomes
// 32768 x 10.
TEST(HtmlSceneBlockContent, ViewerMetricsFillImageSizesAndLayOutParagraphs) {
  const struct { float W, H, EW, EH; } cases[] = {
      {0, 0, 16, 16}, {50, 0, 50, 50}, {0, 40, 40, 40}, {100000, 10, 32768, 10}, {0.2f, 3, 1, 3}};
  for (const auto& c : cases) {
    float w = 0, h = 0;
    ResolveViewerInlineImageDimensions(c.W, c.H, w, h);
    EXPECT_EQ(w, c.EW);
    EXPECT_EQ(h, c.EH);
  }
  THtmlLayoutBlock block;
  block.Runs = {TextRun(u"one two three four five six seven", 0, 0)};
  const auto ps = BuildBlockParagraphs(block);
  // Exact heights depend on the font metrics, so the two widths are compared with each other and
  // not with fixed figures.
  const float wide = MeasureViewerParagraphHeight(ps, 2000, u"Arial", 12, 0, 0);
  const float narrow = MeasureViewerParagraphHeight(ps, 60, u"Arial", 12, 0, 0);
  EXPECT_GT(wide, 0);
  EXPECT_GT(narrow, 2 * wide);  // wrapped onto several lines
}

}  // namespace uHtmlViewerSceneBlockContent_test
