// Paragraphs of styled fragments from the runs of a block.
#include <gtest/gtest.h>

#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextModel_test {

using zef::test::html::U8;

// Builds layout runs by hand, passes them to BuildHtmlParagraphs and checks the paragraphs and
// fragments that come back. TextRun makes a plain text run whose source length equals its text
// length, so a test varies only the fields it is about, and Shape turns the result into one short
// string for table comparisons. The remaining tests read fragment fields directly, and the last
// one checks direction detection on fragments made without any runs.
THtmlLayoutRun TextRun(std::u16string AText, uint64_t ANode = 0, int32_t AOffset = 0, bool APreserveBreaks = false) {
  THtmlLayoutRun r;
  r.Kind = mlrText;
  r.Text = std::move(AText);
  r.SourceNodeId = ANode;
  r.SourceTextOffset = AOffset;
  r.SourceTextLength = static_cast<int32_t>(r.Text.size());
  r.PreserveLineBreaks = APreserveBreaks;
  r.FontColor = 0xFF000000;
  return r;
}

// Each paragraph as "kind:frag|frag" with texts, e.g. "L:a" for a line break paragraph.
std::string Shape(const std::vector<THtmlParagraph>& AParagraphs) {
  std::string out;
  for (const THtmlParagraph& p : AParagraphs) {
    if (!out.empty()) out += " / ";
    out += p.BreakKind == mpbLineBreak ? "L:" : "P:";
    for (size_t i = 0; i < p.Fragments.size(); ++i) {
      if (i) out += "|";
      const THtmlParagraphFragment& f = p.Fragments[i];
      out += f.Kind == mlrImage ? "<img>" : f.Kind == mlrFormControl ? "<ctl>" : U8(f.Text);
    }
  }
  return out;
}

TEST(HtmlParagraphs, SeparatorsSplitOrBecomeSpaces) {
  struct Case {
    const char16_t* Text;
    bool Preserve;
    const char* Expected;
  } cases[] = {
      {u"a\r\nb", true, "L:a / P:b"},
      {u"a\r\nb", false, "P:a b"},
      {u"a\rb\nc", true, "L:a / L:b / P:c"},
      {u"a\u2028b", false, "L:a / P:b"},
      {u"a\u2029b", false, "P:a b"},
      {u"a\u2029b", true, "P:a / P:b"},
      {u"a\n", true, "L:a"},
      {u"a\n\nb", true, "L:a / L: / P:b"},
      {u"\r\n\r", true, "L: / L:"},
  };
  // A paragraph records the break that ended it, so a final break adds no empty paragraph after
  // itself: CR LF CR gives two L entries and nothing more. U+2028 splits even when breaks are not
  // preserved, while U+2029 then becomes a space.
  for (const Case& c : cases)
    EXPECT_EQ(Shape(BuildHtmlParagraphs({TextRun(c.Text, 7, 0, c.Preserve)})), c.Expected) << U8(c.Text);
  EXPECT_TRUE(BuildHtmlParagraphs({}).empty());
}

TEST(HtmlParagraphs, SourceOffsetsFollowSeparatorsAndVanishWhenTextIsRewritten) {
  const auto kept = BuildHtmlParagraphs({TextRun(u"a\r\nb", 7, 10, true)});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].Fragments[0].SourceTextOffset, 13);  // 10 + "a" + CR LF
  EXPECT_EQ(kept[1].Fragments[0].SourceNodeId, 7u);
  const auto rewritten = BuildHtmlParagraphs({TextRun(u"a\r\nb", 7, 10, false)});
  // Turning CR LF into one space makes the text shorter than its source, so offsets into the node
  // would no longer match. The fragment drops its node, offset and length together.
  ASSERT_EQ(rewritten.size(), 1u);
  const THtmlParagraphFragment& f = rewritten[0].Fragments[0];
  EXPECT_EQ(f.SourceNodeId, 0u);
  EXPECT_EQ(f.SourceTextOffset, 0);
  EXPECT_EQ(f.SourceTextLength, 0);
}

TEST(HtmlParagraphs, AdjacentRunsMergeOnlyWhenStyleAndSourceContinue) {
  // Run a covers offsets 0 to 2 of node 5 and b starts at 2, so the source continues without a
  // hole. The differing links do not prevent the merge, and the first link is kept.
  THtmlLayoutRun a = TextRun(u"ab", 5, 0), b = TextRun(u"cd", 5, 2);
  a.LinkHref = u"x";
  b.LinkHref = u"y";
  auto merged = BuildHtmlParagraphs({a, b});
  ASSERT_EQ(merged[0].Fragments.size(), 1u);
  EXPECT_EQ(U8(merged[0].Fragments[0].Text), "abcd");
  EXPECT_EQ(merged[0].Fragments[0].SourceTextLength, 4);
  EXPECT_EQ(U8(merged[0].Fragments[0].LinkHref), "x");
  // An unstyled fragment takes the styles of a run with the same look.
  THtmlLayoutRun bold = b;
  bold.Bold = true;
  merged = BuildHtmlParagraphs({a, bold});
  ASSERT_EQ(merged[0].Fragments.size(), 1u);
  EXPECT_EQ(merged[0].Fragments[0].FontStyles, kHtmlFontBold);

  // Each of these breaks one condition: gap starts at offset 3 where a ends at 2, and the other
  // two continue the source but differ in colour or tab stop.
  THtmlLayoutRun gap = TextRun(u"cd", 5, 3), otherColor = b, tab = b;
  otherColor.FontColor = 0xFFFF0000;
  tab.IsTabStop = true;
  for (const THtmlLayoutRun& second : {gap, otherColor, tab})
    EXPECT_EQ(BuildHtmlParagraphs({a, second})[0].Fragments.size(), 2u);
}

TEST(HtmlParagraphs, ImagesAndControlsJoinTheParagraphUnlessTheyShowNothing) {
  THtmlLayoutRun image;
  image.Kind = mlrImage;
  image.Replaced.Mut().ImageUrl = u" pic.png";
  image.SourceNodeId = 3;
  THtmlLayoutRun noSource = image;
  // Changing the copy must not reach image, or both would lose their source and Shape would show
  // no image. A source of blanks counts as none, yet the leading blank of a usable one stays in
  // ImageKey.
  noSource.Replaced.Mut().ImageUrl = u"  ";
  THtmlLayoutRun hidden;
  hidden.Kind = mlrFormControl;
  hidden.FormControlKind = hfckHidden;
  THtmlLayoutRun button = hidden;
  button.FormControlKind = hfckButton;
  const auto ps = BuildHtmlParagraphs({image, noSource, hidden, button});
  EXPECT_EQ(Shape(ps), "P:<img>|<ctl>");
  EXPECT_EQ(U8(ps[0].Fragments[0].ImageKey), " pic.png");
  // An image has no text but still takes up one source position.
  EXPECT_EQ(ps[0].Fragments[0].SourceTextLength, 1);
  EXPECT_TRUE(ps[0].Fragments[0].NoWrapText);
}

TEST(HtmlParagraphs, StructuralBreakCarriesItsNodeAndStyle) {
  THtmlLayoutRun br = TextRun(u"\n", 9, 0, true);
  br.IsStructuralBreak = true;
  br.FontSize = 20;
  // The break ends the paragraph of x instead of opening an empty one, so its node and style are
  // stored on that paragraph.
  const auto ps = BuildHtmlParagraphs({TextRun(u"x", 1), br});
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0].BreakSourceNodeId, 9u);
  EXPECT_EQ(ps[0].BreakStyle.FontSize, 20);
  EXPECT_TRUE(ps[0].BreakStyle.PreserveLineBreaks);
}

TEST(HtmlParagraphs, DirectionComesFromTheFirstDecidingFragment) {
  auto dir = [](std::vector<THtmlParagraphFragment> AFragments) { return DetectParagraphDirection(AFragments); };
  THtmlParagraphFragment digitsLatin, digits, rtlImage, hebrew;
  digitsLatin.Text = u"123 abc";
  digits.Text = u"123";
  rtlImage.Kind = mlrImage;
  rtlImage.TextDirection = mtdRtl;
  hebrew.Text = u"\u05E9\u05DC\u05D5\u05DD";
  EXPECT_EQ(dir({digitsLatin}), mtdLtr);
  EXPECT_EQ(dir({digits}), mtdAuto);
  // Digits decide nothing, so the search moves on to the image, whose explicit direction settles
  // the paragraph before the Latin text is looked at.
  EXPECT_EQ(dir({digits, rtlImage, digitsLatin}), mtdRtl);
  EXPECT_EQ(dir({digits, hebrew}), mtdRtl);
  EXPECT_EQ(FirstStrongTextDirection(u"\u202A\u0627"), mtdRtl);  // embedding controls decide nothing
}

}  // namespace uHtmlViewerTextModel_test
