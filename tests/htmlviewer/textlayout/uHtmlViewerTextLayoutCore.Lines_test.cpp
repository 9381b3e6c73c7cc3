// Line boxes beside floats, tab stops, line commit and the layout of paragraphs into lines,
// with a measurement interface of fixed heights over the real widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextLayoutCore_Lines_test {

using zef::test::html::U8;

// A face without a line of its own in the viewer: its normal line is 1.2 em, which the cases count in.
constexpr const char16_t* kFamily = u"URW Bookman";

class TFixedMetrics : public IHtmlTextLayoutMetrics {
 public:
  float Height = 10, Viewport = 0, NaturalWidth = 100, NaturalHeight = 50;
  int HeightCalls = 0;
  float MeasureTextWidth(std::u16string_view, THtmlFontStyles, std::u16string_view, float, float) override { return 0; }
  float MeasureTextHeight(std::u16string_view, THtmlFontStyles, std::u16string_view, float, float) override {
    ++HeightCalls;
    return Height;
  }
  float GetDocumentViewportWidth() override { return Viewport; }
  void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float ADeclaredWidth,
                                    float ADeclaredHeight) override {
    AWidth = ADeclaredWidth > 0 ? ADeclaredWidth : NaturalWidth;
    AHeight = ADeclaredHeight > 0 ? ADeclaredHeight : NaturalHeight;
  }
};

float Width(std::u16string_view AText, float ASize = 13, THtmlTextDirectionKind ADirection = mtdLtr) {
  return MeasureHtmlTextRunsWidth(nullptr, AText, 0, kFamily, ADirection, ASize, 0);
}

THtmlParagraphFragment Text(std::u16string AText) {
  THtmlParagraphFragment f;
  f.Text = std::move(AText);
  f.FontFamily = kFamily;
  f.FontColor = 0xFF000000;
  return f;
}

THtmlParagraph Para(std::vector<THtmlParagraphFragment> AFragments) {
  std::vector<THtmlParagraph> ps;
  AppendHtmlParagraph(ps, AFragments, mpbParagraph, 0, 0);
  return ps[0];
}

struct TLayout {
  TFixedMetrics Metrics;
  TRectF Content{0, 0, 300, 1000};
  THtmlTextAlign Align = mtaAuto;
  THtmlTextFlowExclusions Exclusions;
  float Indent = 0, MaxHeight = 0, Height = -1;
  bool HasBreak = false, Resume = false;
  THtmlTextLayoutBreakToken Break, ResumeAt;
  std::vector<THtmlTextLayoutToken> Run(const std::vector<THtmlParagraph>& AParagraphs) {
    return LayoutHtmlParagraphs(&Metrics, AParagraphs, Content, kFamily, 0xFF000000, Align, Exclusions, Height, 13,
                                Indent, 0, MaxHeight, HasBreak, Break, Resume, ResumeAt);
  }
};

THtmlTextLayoutToken Tok(std::u16string AText, float AWidth, bool ACollapsible = false) {
  THtmlTextLayoutToken t;
  t.Text = std::move(AText);
  t.Rect = {0, 0, AWidth, 15.6f};
  t.IsCollapsibleWhitespace = ACollapsible;
  t.BaselineOffset = 10.4f;
  t.EditStyle()->FontFamily = kFamily;
  t.EditStyle()->FontSize = 13;
  return t;
}

// ---- geometry and tabs --------------------------------------------------------------------

TEST(HtmlLineBoxes, FloatsAndIndentNarrowTheLine) {
  THtmlTextFlowExclusions none, left, touching;
  left.LeftRects = {{0, 0, 100, 50}};
  touching.LeftRects = {{0, 0, 100, 20}};
  struct Case {
    TRectF Content;
    bool First;
    const THtmlTextFlowExclusions& Ex;
    float Indent, Left, Right;
  } cases[] = {
      {{0, 0, 300, 500}, false, none, 0, 0, 300},
      {{0, 0, 300, 500}, false, left, 0, 100, 300},
      {{0, 0, 300, 500}, false, touching, 0, 0, 300},  // ends exactly at the band's top
      {{0, 0, 300, 500}, true, none, 30, 30, 300},
      {{0, 0, 300, 500}, false, none, 30, 0, 300},
      {{10, 0, 30, 500}, true, none, 30, 18, 30},     // Min(Max(0, 8), 30)
      {{10, 0, 30, 500}, true, none, -5, 5, 30},
  };
  for (const Case& c : cases) {
    const TRectF r = ResolveLineBounds(c.Content, c.First, c.Ex, 20, 15.6f, c.Indent);
    EXPECT_FLOAT_EQ(r.Left, c.Left);
    EXPECT_FLOAT_EQ(r.Right, c.Right);
    EXPECT_FLOAT_EQ(r.Top, 20);
    EXPECT_FLOAT_EQ(r.Bottom, 35.6f);
  }
  THtmlTextFlowExclusions two;
  two.LeftRects = {{0, 0, 100, 80}};
  two.RightRects = {{200, 10, 300, 40}};
  EXPECT_FLOAT_EQ(NextExclusionBottom(two, 20, 10), 40);
  EXPECT_FLOAT_EQ(NextExclusionBottom(two, 100, 10), 100);
  EXPECT_TRUE(HasExclusionInBand(two, 79, 5));
  EXPECT_FALSE(HasExclusionInBand(two, 80, 5));
}

TEST(HtmlTabStops, StopsAndAlignment) {
  EXPECT_FLOAT_EQ(DefaultTabAdvance(47.8f, 48), 48);
  EXPECT_FLOAT_EQ(DefaultTabAdvance(10, 48), 38);
  EXPECT_FLOAT_EQ(DefaultTabAdvance(10, 2), 6);  // the interval is at least 8
  EXPECT_FLOAT_EQ(NextTabStopX(10, 100, 48), 100);
  EXPECT_FLOAT_EQ(NextTabStopX(99.7f, 100, 48), 144);
  struct Case {
    const char16_t* Text;
    int32_t Pos;
  } seps[] = {{u"12.50", 3}, {u"1,5.0", 2}, {u"100", 0}, {u".5", 1}};
  for (const Case& c : seps) EXPECT_EQ(DecimalSeparatorPos(c.Text), c.Pos) << U8(c.Text);
  EXPECT_FLOAT_EQ(TabAlignedStartX(hetaRight, mtdLtr, 200, 30, 30), 170);
  EXPECT_FLOAT_EQ(TabAlignedStartX(hetaCenter, mtdLtr, 200, 30, 30), 185);
  EXPECT_FLOAT_EQ(TabAlignedStartX(hetaDecimal, mtdLtr, 200, 30, 10), 190);
  EXPECT_FLOAT_EQ(TabAlignedStartX(hetaDecimal, mtdRtl, 200, 30, 10), 180);
}

THtmlTextLayoutToken Tab(float APosition, THtmlEditorTabAlignment AAlignment) {
  THtmlTextLayoutToken t = Tok(u"\t", 0);
  t.IsTabStop = true;
  t.SetTabStops(0, APosition);
  t.TabAlignment = AAlignment;
  return t;
}

TEST(HtmlTabStops, LineTabsTakeTheirWidthFromTheSegmentAfterThem) {
  THtmlLineState line;
  line.Tokens = {Tab(200, hetaRight), Tok(u"x", 30)};
  line.Width = 30;
  ApplyLineTabStops(line, mtdLtr);
  EXPECT_FLOAT_EQ(line.Tokens[0].Rect.Width(), 170);
  EXPECT_FLOAT_EQ(line.Width, 200);
  // Already beyond 170: the tab gets no width.
  line.Tokens = {Tok(u"w", 180), Tab(200, hetaRight), Tok(u"x", 30)};
  line.Width = 210;
  ApplyLineTabStops(line, mtdLtr);
  EXPECT_FLOAT_EQ(line.Tokens[1].Rect.Width(), 0);
  // Decimal tabs align the first separator on the stop.
  for (const std::u16string text : {u"12.50", u"1,5.0"}) {
    THtmlTextLayoutToken number = Tok(text, Width(text));
    line.Tokens = {Tab(100, hetaDecimal), number};
    line.Width = number.Rect.Width();
    ApplyLineTabStops(line, mtdLtr);
    const std::u16string before = text.substr(0, static_cast<size_t>(DecimalSeparatorPos(text) - 1));
    EXPECT_NEAR(line.Tokens[0].Rect.Width(), 100 - Width(before), 0.01) << U8(text);
  }
}

// A browser breaks an italic line by its advances: the slant past the last one needs no room (an
// italic heading 3 px narrower than its box keeps one line in chromium).
TEST(HtmlTabStops, ItalicPieceNeedsNoRoomForItsSlant) {
  THtmlLineState line;
  line.Tokens = {Tok(u"a", 50)};
  line.Width = 50;
  EXPECT_FLOAT_EQ(MeasureLineWidthWith(line, true, u"b", kHtmlFontItalic, kFamily, mtdLtr, 30, 20, 0), 80);
  EXPECT_FLOAT_EQ(MeasureLineWidthWith(line, true, u"b", kHtmlFontItalic, kFamily, mtdLtr, 30, 5, 0), 80);
  EXPECT_FLOAT_EQ(MeasureLineWidthWith(line, true, u" ", kHtmlFontItalic, kFamily, mtdLtr, 30, 20, 0), 80);
  EXPECT_FLOAT_EQ(MeasureLineWidthWith(line, false, {}, 0, {}, mtdLtr, 30, 0, 0), 80);
}

// ---- commit -------------------------------------------------------------------------------

THtmlLineFlow Flow(float AWidth, THtmlTextAlign AAlign) {
  THtmlLineFlow f;
  f.ContentRect = {0, 0, AWidth, 500};
  f.TextAlign = AAlign;
  return f;
}

void Fill(THtmlLineFlow& AFlow, std::vector<THtmlTextLayoutToken> ATokens) {
  AFlow.Line.Tokens = std::move(ATokens);
  AFlow.Line.Width = 0;
  for (const auto& t : AFlow.Line.Tokens) AFlow.Line.Width += t.Rect.Width();
  AFlow.Line.Height = 15.6f;
  AFlow.Line.Ascent = 10.4f;
  AFlow.Line.Descent = 5.2f;
}

TEST(HtmlLineCommit, AlignmentJustificationAndTrimming) {
  THtmlLineFlow right = Flow(100, mtaRight);
  Fill(right, {Tok(u"a", 10), Tok(u" ", 4, true), Tok(u"b", 12), Tok(u" ", 4, true)});
  ASSERT_TRUE(CommitHtmlLine(right, false));
  ASSERT_EQ(right.Output.size(), 3u);
  EXPECT_FLOAT_EQ(right.Output[0].Rect.Left, 100 - 26);
  EXPECT_FLOAT_EQ(right.Y, 15.6f);
  EXPECT_FALSE(right.FirstLine);

  THtmlLineFlow justify = Flow(100, mtaJustify);
  const std::vector<THtmlTextLayoutToken> words = {Tok(u"aa", 20), Tok(u" ", 5, true), Tok(u"bb", 20),
                                                    Tok(u" ", 5, true), Tok(u"cc", 20)};
  Fill(justify, words);
  ASSERT_TRUE(CommitHtmlLine(justify, false));
  EXPECT_FLOAT_EQ(justify.Output[2].Rect.Left, 40);  // 20 + 5 + 15
  EXPECT_FLOAT_EQ(justify.Output[4].Rect.Left, 80);
  EXPECT_FLOAT_EQ(justify.Output[1].Rect.Width(), 5);  // the space itself does not widen
  Fill(justify, words);
  ASSERT_TRUE(CommitHtmlLine(justify, true));
  EXPECT_FLOAT_EQ(justify.Output[9].Rect.Left, 50);  // the last line stays left-aligned

  THtmlLineFlow center = Flow(100, mtaCenter);
  Fill(center, {Tok(u"a", 40)});
  ASSERT_TRUE(CommitHtmlLine(center, true));
  EXPECT_FLOAT_EQ(center.Output[0].Rect.Left, 30);
  THtmlLineFlow wide = Flow(100, mtaRight);
  Fill(wide, {Tok(u"a", 140)});
  ASSERT_TRUE(CommitHtmlLine(wide, true));
  EXPECT_FLOAT_EQ(wide.Output[0].Rect.Left, 0);  // wider than the line: starts at the left edge
}

TEST(HtmlLineCommit, CollapsedSpaceStandingForThreeCountsThreeTimes) {
  THtmlLineState line;
  THtmlTextLayoutToken a = Tok(u"a", 10), space = Tok(u" ", 4, true);
  a.SourceNodeId = space.SourceNodeId = 1;
  a.SourceTextOffset = 0;
  a.SourceTextLength = 1;
  space.SourceTextOffset = 1;
  space.SourceTextLength = 3;
  line.Tokens = {a, space};
  line.Width = 14;
  TrimTrailingCollapsibleTokens(line);
  ASSERT_EQ(line.Tokens.size(), 1u);
  EXPECT_FLOAT_EQ(line.Tokens[0].CollapsedTrailingWidth, 12);
  EXPECT_EQ(line.Tokens[0].SourceTextLength, 4);
  EXPECT_FLOAT_EQ(line.Width, 10);
  // A lone space stays, carrying what it stood for beyond itself.
  line.Tokens = {space};
  line.Width = 4;
  TrimTrailingCollapsibleTokens(line);
  ASSERT_EQ(line.Tokens.size(), 1u);
  EXPECT_FLOAT_EQ(line.Tokens[0].CollapsedTrailingWidth, 8);
}

TEST(HtmlLineCommit, BaselineAndImageOffset) {
  THtmlLineFlow tall = Flow(200, mtaLeft);
  Fill(tall, {Tok(u"a", 10)});
  tall.Line.Height = 30;  // the band of ascent + descent sits in the middle
  ASSERT_TRUE(CommitHtmlLine(tall, true));
  EXPECT_FLOAT_EQ(tall.Output[0].Rect.Top, (30 - 15.6f) * 0.5f);
  EXPECT_FLOAT_EQ(tall.Y, 30);
  THtmlLineFlow grow = Flow(200, mtaLeft);
  Fill(grow, {Tok(u"a", 10)});
  grow.Line.Ascent = 20;
  ASSERT_TRUE(CommitHtmlLine(grow, true));
  EXPECT_FLOAT_EQ(grow.Y, 25.2f);

  THtmlLineFlow image = Flow(200, mtaLeft);
  THtmlTextLayoutToken img = Tok(u"", 20);
  img.Kind = mlrImage;
  img.EditItem().ImageOffsetX = 10;
  Fill(image, {img, Tok(u"b", 5)});
  ASSERT_TRUE(CommitHtmlLine(image, true));
  EXPECT_FLOAT_EQ(image.Output[0].Rect.Left, 10);
  EXPECT_FLOAT_EQ(image.Output[0].Rect.Width(), 20);
  EXPECT_FLOAT_EQ(image.Output[1].Rect.Left, 30);
}

// ---- layout -------------------------------------------------------------------------------

TEST(HtmlLineLayout, ParagraphsGapsAndEmptyParagraphs) {
  TLayout l;
  auto tokens = l.Run({Para({Text(u"one")}), Para({Text(u"two")})});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_NEAR(tokens[0].Rect.Top, 0, 1e-4);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top - tokens[0].Rect.Top, 23.4f);
  EXPECT_FLOAT_EQ(l.Height, 39);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Width(), Width(u"one"));
  EXPECT_FLOAT_EQ(tokens[0].Rect.Height(), 15.6f);

  THtmlParagraph empty;
  THtmlParagraph emptyBreak = empty;
  emptyBreak.BreakKind = mpbLineBreak;
  tokens = l.Run({empty, Para({Text(u"x")})});
  EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 23.4f);
  tokens = l.Run({emptyBreak, Para({Text(u"x")})});
  EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 15.6f);
  tokens = l.Run({Para({Text(u"x")}), empty});
  EXPECT_FLOAT_EQ(l.Height, 15.6f + 7.8f + 15.6f);
  // Leading spaces alone produce nothing.
  tokens = l.Run({Para({Text(u"    ")})});
  EXPECT_TRUE(tokens.empty());
}

TEST(HtmlLineLayout, WrapsAtTheWidthAndTrimsTheLineEnd) {
  TLayout l;
  const float word = Width(u"word"), space = Width(u" ");
  l.Content = {0, 0, 2 * word + space + 1, 1000};
  const auto tokens = l.Run({Para({Text(u"word word word")})});
  ASSERT_EQ(tokens.size(), 4u);  // word, space, word | word
  EXPECT_FLOAT_EQ(tokens[2].Rect.Left, word + space);
  EXPECT_FLOAT_EQ(tokens[3].Rect.Left, 0);
  EXPECT_FLOAT_EQ(tokens[3].Rect.Top, 15.6f);
  EXPECT_EQ(tokens[3].SourceTextOffset, 10);
  EXPECT_FLOAT_EQ(l.Height, 31.2f);
}

// A line ends only at a break opportunity: the edge between two fragments is none unless white
// space, a hyphen after a letter or an inline-block's edge lies there; a run that cannot break
// moves to the next line whole from the last opportunity, or overflows a line without one.
TEST(HtmlLineLayout, LinesBreakOnlyAtOpportunities) {
  TLayout l;
  THtmlParagraphFragment bold = Text(u"bb");
  bold.FontStyles = kHtmlFontBold;
  const float aaa = Width(u"aaa"), space = Width(u" ");
  l.Content = {0, 0, aaa + space + Width(u"bb") + 1, 1000};
  auto tokens = l.Run({Para({Text(u"aaa "), bold, Text(u"cc")})});
  ASSERT_EQ(tokens.size(), 3u);  // aaa | bb cc
  EXPECT_FLOAT_EQ(tokens[1].Rect.Left, 0);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 15.6f);
  EXPECT_FLOAT_EQ(tokens[2].Rect.Top, 15.6f);
  EXPECT_FLOAT_EQ(tokens[2].Rect.Left, tokens[1].Rect.Right);
  EXPECT_FLOAT_EQ(l.Height, 31.2f);
  // Stopped by a height limit, the next area starts at the moved run.
  l.MaxHeight = 20;
  l.Run({Para({Text(u"aaa "), bold, Text(u"cc")})});
  EXPECT_TRUE(l.HasBreak);
  EXPECT_EQ(l.Break.FragmentIndex, 1);
  EXPECT_EQ(l.Break.FragmentTextOffset, 0);
  l.MaxHeight = 0;

  // No opportunity on the whole line: it overflows.
  l.Content = {0, 0, aaa, 1000};
  tokens = l.Run({Para({Text(u"aaa"), bold})});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 0);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Left, aaa);

  // A hyphen after a letter before a letter, and an inline-block's start, are opportunities.
  l.Content = {0, 0, Width(u"co-") + 1, 1000};
  tokens = l.Run({Para({Text(u"co-"), Text(u"op")})});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 15.6f);
  THtmlParagraphFragment box = bold;
  box.StartsInlineBlock = true;
  tokens = l.Run({Para({Text(u"aaa"), box})});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 15.6f);

  // The rest of a word cut where digits follow letters stays with the word.
  l.Content = {0, 0, aaa + space + Width(u"ab") + 1, 1000};
  tokens = l.Run({Para({Text(u"aaa ab12")})});
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_FLOAT_EQ(tokens.back().Rect.Top, 15.6f);
  EXPECT_FLOAT_EQ(tokens[tokens.size() - 2].Rect.Top, tokens.back().Rect.Top);
}

TEST(HtmlLineLayout, RightToLeftParagraphAlignsRight) {
  TLayout l;
  const auto tokens = l.Run({Para({Text(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD")})});
  ASSERT_EQ(tokens.size(), 3u);
  // Visual order: the second word first; the last piece ends at the right edge.
  EXPECT_EQ(tokens[0].SourceTextOffset, 5);
  EXPECT_NEAR(tokens[2].Rect.Right, 300, 0.01);
  EXPECT_EQ(tokens[0].BidiLevel, 1);
}

TEST(HtmlLineLayout, ImageScalesToTheLine) {
  TLayout l;
  l.Content = {0, 0, 150, 1000};
  l.Metrics.Viewport = 1000;
  THtmlParagraphFragment img;
  img.Kind = mlrImage;
  img.ImageKey = u"a.png";
  img.ImageWidth = 200;
  img.ImageHeight = 100;
  img.ImageMaxWidthPercent = 100;
  auto tokens = l.Run({Para({img})});
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Width(), 150);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Height(), 75);
  // A narrower viewport is the basis of percentages.
  l.Metrics.Viewport = 100;
  tokens = l.Run({Para({img})});
  EXPECT_FLOAT_EQ(tokens[0].Rect.Width(), 100);
  // Sizes the metrics cannot give count as one pixel.
  class TBadImages : public TFixedMetrics {
    void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float, float) override {
      AWidth = std::numeric_limits<float>::quiet_NaN();
      AHeight = -5;
    }
  } bad;
  float height = 0;
  img.ImageMaxWidthPercent = 0;
  tokens = LayoutHtmlParagraphs(&bad, {Para({img})}, {0, 0, 150, 100}, kFamily, 0, mtaLeft, {}, height, 13, 0, 0);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Width(), 1);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Height(), 1);
}

TEST(HtmlLineLayout, HeightLimitStopsAndResumes) {
  TLayout l;
  const float word = Width(u"aaa");
  l.Content = {0, 0, word + 14, 1000};  // one word per line
  l.Indent = 12;
  l.MaxHeight = 30;
  const THtmlParagraph p = Para({Text(u"aaa bbb ccc")});
  auto tokens = l.Run({p});
  EXPECT_TRUE(l.HasBreak);
  EXPECT_FLOAT_EQ(l.Height, 15.6f);
  EXPECT_EQ(l.Break.FragmentTextOffset, 4);
  // The lines committed before the stop are returned.
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(U8(tokens[0].Text), "aaa");
  EXPECT_FLOAT_EQ(tokens[0].Rect.Left, 12);

  l.Resume = true;
  l.ResumeAt = l.Break;
  l.MaxHeight = 0;
  tokens = l.Run({p});
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_EQ(U8(tokens[0].Text), "bbb");
  EXPECT_FLOAT_EQ(tokens[0].Rect.Left, 12);  // a first line again: the indent applies
  EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 0);
  EXPECT_EQ(tokens[0].SourceTextOffset, 4);

  TLayout small;
  small.MaxHeight = 5;
  tokens = small.Run({p});
  EXPECT_TRUE(tokens.empty());
  EXPECT_TRUE(small.HasBreak);
  EXPECT_EQ(small.Break.ParagraphIndex, 0);
  EXPECT_EQ(small.Break.FragmentIndex, 0);
  EXPECT_EQ(small.Break.FragmentTextOffset, 0);
  EXPECT_FLOAT_EQ(small.Height, 0);
}

TEST(HtmlLineLayout, FloatDodgeCarriesTheTokensAlreadyOnTheLine) {
  TLayout l;
  l.Content = {0, 0, 100, 1000};
  l.Exclusions.LeftRects = {{0, 10, 90, 40}};
  THtmlParagraphFragment img;
  img.Kind = mlrImage;
  img.ImageKey = u"dot.png";
  img.ImageWidth = 4;
  img.ImageHeight = 4;
  const auto tokens = l.Run({Para({img, Text(u"word")})});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].Kind, mlrImage);
  EXPECT_GE(tokens[0].Rect.Top, 40);
  // The line starts where the float ends, not a gap below it.
  EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 40);
}

TEST(HtmlLineLayout, StructuralBreakGivesAZeroWidthToken) {
  TLayout l;
  THtmlParagraph p = Para({Text(u"x")});
  p.BreakSourceNodeId = 44;
  p.BreakSourceTextLength = 0;
  const auto tokens = l.Run({p});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_TRUE(tokens[1].IsStructuralBreak);
  EXPECT_EQ(tokens[1].SourceFragmentIndex, 1);
  EXPECT_EQ(tokens[1].SourceTextLength, 1);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Width(), 0);
}

TEST(HtmlLineLayout, ControlsAndTabsTakeTheirPlaces) {
  TLayout l;
  THtmlParagraphFragment control;
  control.Kind = mlrFormControl;
  control.FormControlKind = hfckButton;
  control.FormControlWidth = 50;
  control.FormControlHeight = 20;
  control.FormControlMarginLeft = control.FormControlMarginTop = 2;
  control.FormControlMarginRight = control.FormControlMarginBottom = 2;
  control.FontSize = 13;
  THtmlParagraphFragment tab = Text(u"\t");
  tab.IsTabStop = true;
  tab.TabPositionPx = 100;
  const auto tokens = l.Run({Para({control, Text(u"a"), tab, Text(u"b")})});
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Width(), 54);
  EXPECT_FLOAT_EQ(tokens[0].Rect.Height(), 24);
  // The baseline sits 12.1 px above the control's bottom edge: max(0, (20 - 1) / 2) + 13 * 0.2.
  EXPECT_NEAR(tokens[0].BaselineOffset, 2 + 20 - 12.1f, 1e-4);
  EXPECT_FLOAT_EQ(tokens[1].Rect.Left, 54);
  EXPECT_FLOAT_EQ(tokens[3].Rect.Left, 100);  // the tab reaches its stop
  EXPECT_FLOAT_EQ(tokens[2].Rect.Width(), 100 - 54 - Width(u"a"));
  // The tab keeps its stop in the record text tokens go without.
  EXPECT_FLOAT_EQ(tokens[2].TabPositionPx(), 100);
  EXPECT_TRUE(tokens[2].ItemRecord.Has());
  EXPECT_FALSE(tokens[1].ItemRecord.Has());
}

// Text tokens, nearly all of a page, hold no record of image or control fields; a copy of one that
// does has a record of its own; the output keeps little spare room.
TEST(HtmlLineLayout, OnlyImagesAndControlsCarryTheirItemRecord) {
  TLayout l;
  THtmlParagraphFragment control;
  control.Kind = mlrFormControl;
  control.FormControlKind = hfckButton;
  control.FormControlKey = u"ok";
  control.FormControlWidth = 50;
  control.FormControlHeight = 20;
  control.FormControlMarginLeft = 3;
  THtmlParagraphFragment img;
  img.Kind = mlrImage;
  img.ImageKey = u"a.png";
  img.ImageAlt = u"logo";
  img.ImageWidth = img.ImageHeight = 10;
  img.ImageOffsetX = 4;
  auto tokens = l.Run({Para({Text(u"one two"), control, Text(u"three"), img, Text(u"four five six")})});
  ASSERT_EQ(tokens.size(), 11u);
  size_t records = 0;
  for (const THtmlTextLayoutToken& t : tokens) {
    EXPECT_EQ(t.ItemRecord.Has(), t.Kind != mlrText) << U8(t.Text);
    if (t.ItemRecord.Has()) ++records;
  }
  EXPECT_EQ(records, 2u);
  EXPECT_LE(tokens.capacity(), tokens.size() + tokens.size() / 8 + 4);
  const auto button = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.Kind == mlrFormControl; });
  const auto image = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.Kind == mlrImage; });
  ASSERT_NE(button, tokens.end());
  ASSERT_NE(image, tokens.end());
  EXPECT_EQ(button->Item().FormControlKey, u"ok");
  EXPECT_FLOAT_EQ(button->Item().FormControlMarginLeft, 3);
  EXPECT_EQ(image->Item().ImageKey, u"a.png");
  EXPECT_EQ(image->Item().ImageAlt, u"logo");
  EXPECT_FLOAT_EQ(image->Rect.Left, (image - 1)->Rect.Right + 4);  // the offset moved it
  THtmlTextLayoutToken copy = *image;
  copy.EditItem().ImageKey = u"b.png";
  EXPECT_EQ(image->Item().ImageKey, u"a.png");
  EXPECT_EQ(copy.Item().ImageAlt, u"logo");
  EXPECT_EQ(tokens[0].Item().ImageKey, u"");  // a text token reads the defaults
}

// ---- hostile input ------------------------------------------------------------------------

TEST(HtmlLineLayoutHostile, LongWordsUnderBreakAllAndAnywhereStayLinear) {
  const double start = zef::test::CpuSeconds();
  // Digits have no strong direction: each piece would ask the whole fragment text for one.
  for (const bool breakAll : {true, false}) {
    THtmlParagraphFragment f = Text(std::u16string(1 << 16, u'7'));
    if (breakAll) f.WordBreakKind = mwbBreakAll;
    else f.OverflowWrapKind = mowAnywhere;
    TLayout l;
    l.Content = {0, 0, 200, 0};
    html_layout_core::MeasuredUnitCount() = 0;
    const auto tokens = l.Run({Para({f})});
    size_t chars = 0;
    for (const auto& t : tokens) chars += t.Text.size();
    EXPECT_EQ(chars, f.Text.size());
    EXPECT_GT(l.Height, 15.6f * 100);
    EXPECT_LE(html_layout_core::MeasuredUnitCount(), 8u * f.Text.size());
  }
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlLineLayoutHostile, WordsCutAtEveryDirectionChange) {
  const double start = zef::test::CpuSeconds();
  // "a1a1..." is one word that splits into a segment per character, all on one line;
  // "a(((...(\u05D0" makes every bracket look ahead for the next strong character.
  std::u16string mixed;
  for (int i = 0; i < 1 << 15; ++i) mixed += u"a1";
  const std::u16string brackets = u"a" + std::u16string(1 << 16, u'(') + u"\u05D0";
  TLayout l;
  l.Content = {0, 0, 1e7f, 0};
  html_layout_core::MeasuredUnitCount() = 0;
  auto tokens = l.Run({Para({Text(mixed)})});
  EXPECT_EQ(tokens.size(), mixed.size());
  EXPECT_LE(html_layout_core::MeasuredUnitCount(), 4u * mixed.size());
  std::u16string rest = brackets;
  EXPECT_EQ(SplitDirectionalSegment(rest, true).size(), 1u);  // ends before the first bracket
  rest = brackets.substr(0, brackets.size() - 1) + u"b";
  EXPECT_EQ(SplitDirectionalSegment(rest, true).size(), brackets.size());
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlLineLayoutHostile, LongRunsWithoutBreakOpportunityStayLinear) {
  const double start = zef::test::CpuSeconds();
  // One word cut into a piece per character, and as many one-letter fragments side by side: a
  // line that cannot break overflows, and every later piece must not search it again.
  std::u16string mixed;
  for (int i = 0; i < 1 << 15; ++i) mixed += u"a1";
  std::vector<THtmlParagraphFragment> glued;
  for (int i = 0; i < 1 << 14; ++i) {
    glued.push_back(Text(u"b"));
    glued.back().FontStyles = i % 2 ? kHtmlFontBold : 0;
  }
  glued.push_back(Text(u" c"));
  TLayout l;
  l.Content = {0, 0, 200, 0};
  auto tokens = l.Run({Para({Text(mixed)})});
  EXPECT_EQ(tokens.size(), mixed.size());
  EXPECT_FLOAT_EQ(l.Height, 15.6f);
  tokens = l.Run({Para(glued)});
  ASSERT_EQ(tokens.size(), glued.size());  // the b's, then c on the next line
  EXPECT_FLOAT_EQ(tokens[glued.size() - 2].Rect.Top, 0);
  EXPECT_FLOAT_EQ(tokens.back().Rect.Top, 15.6f);
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlLineLayoutHostile, MillionSpacesCollapseToNothing) {
  const double start = zef::test::CpuSeconds();
  TLayout l;
  html_layout_core::MeasuredUnitCount() = 0;
  const auto tokens = l.Run({Para({Text(u"a" + std::u16string(1000000, u' ') + u"b")})});
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].SourceTextLength, 1000000);
  EXPECT_LE(html_layout_core::MeasuredUnitCount(), 10u);
  EXPECT_LE(l.Metrics.HeightCalls, 3);
  EXPECT_TRUE(zef::test::NoHang(start));
}

// A space between words takes its fragment's line metrics and width once, not a measurement per
// space; each fragment's spaces still stand in its own line height.
TEST(HtmlLineLayout, SpacesTakeTheirFragmentsMetricsOnce) {
  TLayout l;
  l.Content = {0, 0, 1e7f, 0};
  std::u16string words;
  for (int i = 0; i < 20; ++i) words += u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" ";
  THtmlParagraphFragment first = Text(words), second = Text(words);
  second.LineHeight = 30;
  html_layout_core::MeasuredUnitCount() = 0;
  const auto tokens = l.Run({Para({first, second})});
  EXPECT_LE(l.Metrics.HeightCalls, 2 * 20 + 4);
  EXPECT_LE(html_layout_core::MeasuredUnitCount(), 2u * (40 + 2));  // the words, and a space per fragment
  int spaces = 0;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i].Text.Str() != u" " || tokens[i - 1].Text.Str() == u" ") continue;
    ++spaces;
    EXPECT_FLOAT_EQ(tokens[i].Rect.Height(), tokens[i - 1].Rect.Height()) << i;
    EXPECT_EQ(tokens[i].Style().LineHeight, tokens[i - 1].Style().LineHeight) << i;
  }
  EXPECT_GE(spaces, 30);
}

// A fragment in another font than its block holds the block's strut: measured once for the
// fragment, not once more for every word; the strut still lifts every line of it.
TEST(HtmlLineLayout, BlockStrutIsMeasuredOncePerFragment) {
  TLayout l;
  l.Content = {0, 0, 120, 0};
  l.Metrics.Height = 8;
  std::u16string words;
  for (int i = 0; i < 30; ++i) words += u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" ";
  THtmlParagraphFragment f = Text(words);
  f.FontSize = 10;
  f.BlockFontSize = 20;
  f.BlockLineHeight = 30;
  const auto tokens = l.Run({Para({f})});
  EXPECT_LE(l.Metrics.HeightCalls, 30 + 4);  // a measurement per word, the space's and the strut's
  ASSERT_GT(l.Height, 2 * 30.0f);             // several lines
  EXPECT_FLOAT_EQ(std::fmod(l.Height, 30.0f), 0);
}

// A block without a strut (a quirks-mode document's): a line is as high as the text on it. White
// space of the block's larger font counts between words, not at the line's end, and a break
// counts only on a line of its own; with the strut every line is the block's.
TEST(HtmlLineLayout, LinesWithoutAStrutTakeTheirTextsHeight) {
  const auto small = [](std::u16string AText, float AStrut) {
    THtmlParagraphFragment f = Text(std::move(AText));
    f.FontSize = 10;
    f.BlockFontSize = AStrut;
    return f;
  };
  const auto root = [](std::u16string AText, float AStrut) {
    THtmlParagraphFragment f = Text(std::move(AText));
    f.FontSize = 20;
    f.BlockFontSize = AStrut;
    return f;
  };
  // Lines ended by a break of the block's font.
  const auto broken = [&](std::vector<THtmlParagraphFragment> AFragments, float AStrut) {
    std::vector<THtmlParagraph> ps;
    AppendHtmlParagraph(ps, AFragments, mpbLineBreak, 7, 1);
    ps.back().BreakStyle = root(u"", AStrut);
    return ps.back();
  };
  const struct {
    const char* Name;
    std::vector<THtmlParagraph> Paragraphs;
    float Height;
  } cases[] = {
      {"small text", {Para({small(u"small", -1)})}, 12},
      {"white space at the end", {Para({small(u"small", -1), root(u" ", -1)})}, 12},
      {"white space between words", {Para({small(u"a", -1), root(u" ", -1), small(u"b", -1)})}, 24},
      {"break after text", {broken({small(u"small", -1), root(u" ", -1)}, -1)}, 12},
      {"break alone", {broken({small(u"small", -1)}, -1), broken({}, -1)}, 12 + 24},
      {"with the strut", {Para({small(u"small", 20), root(u" ", 20)})}, 24},
      {"break after text with the strut", {broken({small(u"small", 20)}, 20)}, 24},
  };
  for (const auto& c : cases) {
    TLayout l;
    l.Metrics.Height = 8;  // below every normal line: the lines are 1.2 em
    l.Run(c.Paragraphs);
    EXPECT_FLOAT_EQ(l.Height, c.Height) << c.Name;
  }
}

TEST(HtmlLineLayoutHostile, UnclosedIsolatesAndAlternatingFragments) {
  const double start = zef::test::CpuSeconds();
  TLayout l;
  auto tokens = l.Run({Para({Text(std::u16string(100000, u'\u2067') + u"\u05D0 b")})});
  ASSERT_EQ(tokens.size(), 3u);
  // A right-to-left paragraph: each isolate opens two levels above base 1; visual order puts
  // the Latin letter, one level higher, leftmost.
  EXPECT_EQ(U8(tokens[0].Text), "b");
  EXPECT_EQ(tokens[0].BidiLevel, 200002);
  EXPECT_EQ(tokens[2].BidiLevel, 200001);
  EXPECT_EQ(tokens[2].BidiContextDepth, 100000);

  // First-strong isolates each look for the strong text up to their closer.
  const std::u16string firstStrong = std::u16string(100000, u'\u2068') + u"1 \u05D0";
  tokens = l.Run({Para({Text(firstStrong)})});
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].BidiContextDepth, 100000);
  EXPECT_EQ(tokens[0].TextDirection, mtdRtl);
  // Nothing strong before its closer (the Hebrew letter lies beyond): the paragraph's direction.
  tokens = l.Run({Para({Text(u"a \u2068\u2066\u2069 1 \u2069 \u05D0")})});
  const auto one = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.Text == u"1"; });
  ASSERT_NE(one, tokens.end());
  EXPECT_EQ(one->TextDirection, mtdLtr);
  EXPECT_EQ(one->BidiContextDepth, 1);

  std::vector<THtmlParagraphFragment> fragments;
  for (int i = 0; i < 10000; ++i) {
    THtmlParagraphFragment f = Text(i % 2 ? u"\u05D0\u05D1 " : u"ab ");
    f.TextDirection = i % 2 ? mtdRtl : mtdLtr;
    fragments.push_back(f);
  }
  l.Content = {0, 0, 1e6f, 0};
  html_layout_core::MeasuredUnitCount() = 0;
  tokens = l.Run({Para(fragments)});
  EXPECT_EQ(tokens.size(), 19999u);  // the last space is trimmed
  EXPECT_LE(html_layout_core::MeasuredUnitCount(), 40000u);
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlLineLayoutHostile, DegenerateGeometryAndResumeIndices) {
  TLayout tiny;
  tiny.MaxHeight = 1e-30f;
  EXPECT_TRUE(tiny.Run({Para({Text(u"x y")})}).empty());
  EXPECT_TRUE(tiny.HasBreak);

  TLayout nan;
  const float q = std::numeric_limits<float>::quiet_NaN();
  nan.Content = {q, q, q, q};
  for (const auto& t : nan.Run({Para({Text(u"x y z")})})) {
    EXPECT_TRUE(std::isfinite(t.Rect.Left) && std::isfinite(t.Rect.Top)) << U8(t.Text);
  }
  EXPECT_TRUE(std::isfinite(nan.Height));

  TLayout resume;
  resume.Resume = true;
  for (const THtmlTextLayoutBreakToken at :
       {THtmlTextLayoutBreakToken{0x7FFFFFFF, 0, 0}, THtmlTextLayoutBreakToken{0, 0x7FFFFFFF, 0},
        THtmlTextLayoutBreakToken{0, 0, 0x7FFFFFFF}, THtmlTextLayoutBreakToken{-5, -5, -5}}) {
    resume.ResumeAt = at;
    const auto tokens = resume.Run({Para({Text(u"x y")})});
    EXPECT_LE(tokens.size(), 3u);
    EXPECT_GE(resume.Height, 0);
  }
}

}  // namespace uHtmlViewerTextLayoutCore_Lines_test

namespace uHtmlViewerTextLayoutCore_Lines_test {

// Heights and widths as the viewer's text metrics give them.
class TRealMetrics : public IHtmlTextLayoutMetrics {
 public:
  float MeasureTextWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily, float ASize,
                         float ALetterSpacing) override {
    return MeasureHtmlTextWidth(nullptr, AText, AStyles, AFamily, ASize, ALetterSpacing);
  }
  float MeasureTextHeight(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                          float AMaxWidth, float ASize) override {
    return MeasureHtmlTextHeight(nullptr, AText, AStyles, AFamily, AMaxWidth, ASize);
  }
  float GetDocumentViewportWidth() override { return 0; }
  void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float ADeclaredWidth,
                                    float ADeclaredHeight) override {
    AWidth = ADeclaredWidth;
    AHeight = ADeclaredHeight;
  }
};

TEST(HtmlLineLayout, RealMetricsWrapArialText) {
  TRealMetrics metrics;
  THtmlParagraphFragment f = Text(u"The quick brown fox jumps over the lazy dog again and again.");
  f.FontFamily = u"Arial";
  f.FontSize = 16;
  float height = 0;
  const auto tokens = LayoutHtmlParagraphs(&metrics, {Para({f})}, {0, 0, 120, 0}, u"Arial", 0, mtaLeft, {}, height,
                                           13, 0, 0);
  // Arial without a line height: Ceil(16 * 1.125) = 18 per line; every line ends within 120 px.
  ASSERT_FALSE(tokens.empty());
  EXPECT_FLOAT_EQ(std::fmod(height, 18), 0);
  EXPECT_GE(height, 3 * 18);
  for (const auto& t : tokens) EXPECT_LE(t.Rect.Right, 120.01f) << U8(t.Text);
}

// The real metrics, declared to answer by their inputs alone: the layout keeps a record per word.
class TSharingRealMetrics : public TRealMetrics {
 public:
  bool SharesResults() const override { return true; }
};

std::string TokenFacts(const THtmlTextLayoutToken& t) {
  const THtmlTokenStyleFields& s = t.Style();
  char numbers[320];
  std::snprintf(numbers, sizeof numbers,
                "%a %a %a %a %a|%d %d %d %d %d %d %d|%d %d %d %d %d|%a %a %a %u %u %d", t.Rect.Left, t.Rect.Top,
                t.Rect.Right, t.Rect.Bottom, t.BaselineOffset, t.SourceParagraphIndex, t.SourceFragmentIndex,
                t.SourceTextOffset, t.SourceTextLength, t.ClusterCount, t.ShapingRunCount, t.BidiLevel,
                static_cast<int>(t.TextDirection), static_cast<int>(t.HasComplexClusters),
                static_cast<int>(t.NeedsComplexShaping), static_cast<int>(t.HasBidiControls),
                static_cast<int>(t.IsCollapsibleWhitespace), s.FontSize, s.LineHeight, s.LetterSpacing, s.FontColor,
                static_cast<unsigned>(s.FontStyles), static_cast<int>(s.StrikeThrough));
  return U8(t.Text) + "|" + numbers + "|" + U8(s.FontFamily) + "|" + U8(s.LinkHref) + "|" +
         U8(t.Shaping.Script()) + "|" + U8(t.Shaping.Family()) + "|" + t.Shaping.Signature().Hex();
}

// A word's line metrics, width, clusters and shaping come from one record found by one hash of
// its text and font: the tokens are those of the path that takes each fact by itself, on words
// that differ only in one input, cut, controlled, mixed in direction, tabbed and under a strut.
TEST(HtmlLineLayout, WordRecordsGiveTheTokensOfTheFactByFactPath) {
  std::vector<THtmlParagraphFragment> fragments;
  auto add = [&](std::u16string AText, auto AChange) {
    THtmlParagraphFragment f = Text(std::move(AText));
    AChange(f);
    fragments.push_back(f);
  };
  const auto same = [](THtmlParagraphFragment&) {};
  const std::u16string words = u"Rechnung Summe Rechnung total Summe ";
  add(words, same);
  add(words, [](auto& f) { f.FontStyles = kHtmlFontBold; });
  add(words, [](auto& f) { f.FontStyles = kHtmlFontItalic; });
  add(words, [](auto& f) { f.FontSize = 18; });
  add(words, [](auto& f) { f.LineHeight = 25; });
  add(words, [](auto& f) { f.LetterSpacing = 1.5f; });
  add(words, [](auto& f) { f.LetterSpacing = std::numeric_limits<float>::quiet_NaN(); });
  add(words, [](auto& f) { f.FontFamily = u"Arial"; });
  add(words, [](auto& f) { f.FontFamily = u" "; });  // the fallback's
  add(words, [](auto& f) { f.BlockFontSize = 24, f.BlockLineHeight = 30; });
  add(words, [](auto& f) { f.TextDirection = mtdRtl; });
  add(u"\u05E9\u05DC\u05D5\u05DD Rechnung \u0645\u0631\u062D\u0628\u0627 Summe ", same);
  add(u"abc\u05D0\u05D1\u05D2def Rechnung\u202BSumme\u202C total \u2067Summe\u2069 ", same);
  add(u"Cafe\u0301 \U0001F600 e\u0301\u0301 \u0928\u092E\u0938\u094D\u0924\u0947 ", same);
  add(u"Rechnung", [](auto& f) { f.IsTabStop = true; });
  add(u"Summe " + std::u16string(60, u'x') + u" Rechnung ", [](auto& f) { f.OverflowWrapKind = mowAnywhere; });
  add(u"Summe " + std::u16string(60, u'y') + u" total", [](auto& f) { f.WordBreakKind = mwbBreakAll; });
  const std::vector<THtmlParagraph> paragraphs = {Para(fragments), Para({fragments[0], fragments[3]})};
  auto layOut = [&](IHtmlTextLayoutMetrics& AMetrics) {
    float height = 0;
    std::vector<std::string> facts;
    for (const auto& t : LayoutHtmlParagraphs(&AMetrics, paragraphs, {0, 0, 230, 0}, kFamily, 0xFF000000, mtaLeft,
                                              {}, height, 13, 0, 0))
      facts.push_back(TokenFacts(t));
    facts.push_back(std::to_string(height));
    return facts;
  };
  TRealMetrics each;
  TSharingRealMetrics sharing;
  ForgetHtmlTextMeasureMemo();
  const std::vector<std::string> expected = layOut(each);
  ASSERT_GT(expected.size(), 100u);
  const uint64_t before = html_layout_core::UnitRecordsBuilt();
  EXPECT_EQ(layOut(each), expected);
  EXPECT_EQ(html_layout_core::UnitRecordsBuilt(), before);  // metrics that share nothing keep none

  for (const bool forget : {false, true}) {
    ForgetHtmlTextMeasureMemo();
    const uint64_t start = html_layout_core::UnitRecordsBuilt();
    EXPECT_EQ(layOut(sharing), expected);
    const uint64_t built = html_layout_core::UnitRecordsBuilt() - start;
    EXPECT_GT(built, 30u);
    EXPECT_LT(built, 110u);  // a record per distinct word and font, not per token
    // Again: every word is found, nothing is taken afresh; after a forget, all are.
    if (forget) ForgetHtmlTextMeasureMemo();
    const uint64_t again = html_layout_core::UnitRecordsBuilt();
    EXPECT_EQ(layOut(sharing), expected);
    EXPECT_EQ(html_layout_core::UnitRecordsBuilt() - again, forget ? built : 0u);
  }
}

// Line counts for the side-by-side script (scripts/compare-html-lines): each input line is a
// width, a tab and a paragraph; each output line the number of lines at that width in Arial
// 16 px with a 20 px line height.
TEST(HtmlLineLayoutSideBySide, DISABLED_LineCounts) {
  const char* in = std::getenv("ZEF_LINE_COUNTS_IN");
  const char* out = std::getenv("ZEF_LINE_COUNTS_OUT");
  if (!in || !out) GTEST_SKIP() << "ZEF_LINE_COUNTS_IN and ZEF_LINE_COUNTS_OUT name the files";
  TRealMetrics metrics;
  std::ifstream input(in);
  std::ofstream output(out);
  for (std::string line; std::getline(input, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    THtmlParagraphFragment f = Text(zef::test::html::U(line.substr(tab + 1)));
    f.FontFamily = u"Arial";
    f.FontSize = 16;
    f.LineHeight = 20;
    float height = 0;
    const float width = std::stof(line.substr(0, tab));
    LayoutHtmlParagraphs(&metrics, {Para({f})}, {0, 0, width, 0}, u"Arial", 0, mtaLeft, {}, height, 16, 0, 0);
    output << std::lround(height / 20) << "\n";
  }
}

}  // namespace uHtmlViewerTextLayoutCore_Lines_test
