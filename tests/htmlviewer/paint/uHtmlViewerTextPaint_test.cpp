// Text painting judged from the picture, read back through Pillow: emoji boxes, the strike-through
// line, right-to-left runs in visual order, letter-spaced clusters; and the merging of tokens.
#include <gtest/gtest.h>

#include "htmlviewer/paint/uHtmlViewerTextPaint.h"
#include "htmlviewer/text/uEmojiCore.h"
#include "tests/htmlviewer/HtmlTextPaintTestSupport.h"

using namespace zef::test;
using namespace zef::test::html::textpaint;

namespace uHtmlViewerTextPaint_test {

TBitmap WhiteBitmap(int32_t AW, int32_t AH) {
  TBitmap b(AW, AH);
  b.Canvas().Clear(0xFFFFFFFF);
  return b;
}


THtmlTextLayoutToken TextToken(std::u16string AText, TRectF ARect, float ASize = 12) {
  THtmlTextLayoutToken t;
  t.Text = std::move(AText);
  t.Rect = ARect;
  t.EditStyle()->FontSize = ASize;
  t.EditStyle()->FontFamily = kPaintFamily;
  t.EditStyle()->FontColor = 0xFF000000;
  return t;
}

}  // namespace uHtmlViewerTextPaint_test

using namespace uHtmlViewerTextPaint_test;

TEST(HtmlTextPaint, EmojiBetweenLettersDrawsItsImageAcrossItsAdvanceOrFallsBackToText) {
  ZEF_NEEDS_PIL();
  TTempDir dir;
  WriteBytes(dir.File("1f600.png"), SolidPng(0xFFFF0000));
  const std::u16string text = u"A\U0001F600B";
  const TRectF rect{10, 10, 150, 40};
  const float a = MeasureHtmlTextWidth(nullptr, u"A", 0, kPaintFamily, 20, 0);
  {
    const TEmojiSourceScope source(dir.Path());
    TBitmap b = WhiteBitmap(160, 50);
    ASSERT_TRUE(DrawTextWithEmojiRuns(&b.Canvas(), rect, text, 0, kPaintFamily, 0xFF000000, mtdLtr, 20, 0));
    const TPicture p = ReadThroughPil(b);
    const TRect red = InkBox(p, [&](int x, int y) { return p.IsRed(x, y); });
    // A square as wide as the emoji's advance after the "A", centred in the 30 px rectangle.
    const float side = EmojiAdvanceForFontSize(20);
    EXPECT_NEAR(red.Width(), side, 1);
    EXPECT_NEAR(red.Height(), side, 1);
    EXPECT_NEAR(red.Top, 10 + (30 - side) / 2, 1);
    EXPECT_NEAR(red.Left, 10 + a, 1);
    // "B" follows the advance.
    bool inkAfter = false;
    for (int x = red.Right; x < red.Right + 14 && !inkAfter; ++x)
      for (int y = 10; y < 40 && !inkAfter; ++y) inkAfter = p.IsInk(x, y) && !p.IsRed(x, y);
    EXPECT_TRUE(inkAfter);
  }
  {
    TTempDir empty;
    const TEmojiSourceScope source(empty.Path());
    TBitmap b = WhiteBitmap(160, 50);
    ASSERT_TRUE(DrawTextWithEmojiRuns(&b.Canvas(), rect, text, 0, kPaintFamily, 0xFF000000, mtdLtr, 20, 0));
    const TPicture p = ReadThroughPil(b);
    EXPECT_EQ(InkBox(p, [&](int x, int y) { return p.IsRed(x, y); }).Width(), 0);
    // The emoji as text, inside its own box.
    int inkInBox = 0;
    for (int x = int(10 + a); x < int(10 + a + EmojiAdvanceForFontSize(20)); ++x)
      for (int y = 10; y < 40; ++y) inkInBox += p.IsInk(x, y) ? 1 : 0;
    EXPECT_GT(inkInBox, 20);
  }
  TBitmap b = WhiteBitmap(20, 20);
  EXPECT_FALSE(DrawTextWithEmojiRuns(&b.Canvas(), {0, 0, 20, 20}, u"AB", 0, kPaintFamily, 0xFF000000, mtdLtr, 12, 0));
}

TEST(HtmlTextPaint, StrikeThroughSitsAtFiftyFivePercentAndNeedsAnArea) {
  ZEF_NEEDS_PIL();
  TBitmap b = WhiteBitmap(100, 60);
  DrawHtmlStrikeThrough(&b.Canvas(), {0, 0, 100, 40}, 0xFFFF0000, 28);  // 2 px thick at y = 22
  DrawHtmlStrikeThrough(&b.Canvas(), {50, 45, 50, 60}, 0xFFFF0000, 28);
  const TPicture p = ReadThroughPil(b);
  const TRect red = InkBox(p, [&](int x, int y) { return p.IsRed(x, y); });
  EXPECT_EQ(red.Top, 21);
  EXPECT_EQ(red.Bottom, 23);
  EXPECT_EQ(red.Left, 0);
  EXPECT_EQ(red.Right, 100);
}

TEST(HtmlTextPaint, RightToLeftTokenDrawsItsRunsFromTheRightEdgeWithoutDrift) {
  ZEF_NEEDS_PIL();
  // Arabic, a Latin word, Arabic: three runs; visually the first Arabic word is rightmost.
  const std::u16string text = u"\u0645\u0631\u062D\u0628\u0627 abc \u0633\u0644\u0627\u0645";
  const std::vector<THtmlTextShapingRun> runs = BuildHtmlTextShapingRuns(text, kPaintFamily, mtdRtl);
  ASSERT_GE(runs.size(), 3u);
  THtmlTextLayoutToken t = TextToken(text, {10, 10, 290, 40}, 16);
  t.TextDirection = mtdRtl;
  t.NeedsComplexShaping = true;
  t.ShapingRunCount = static_cast<int32_t>(runs.size());
  const TRectF ink = HtmlTextTokenInkRect(t);
  TBitmap drawn = WhiteBitmap(300, 50);
  DrawHtmlTextLayoutToken(&drawn.Canvas(), t);

  // The same runs drawn one by one at the places they must take: from the right edge leftwards,
  // each run's box ending where the previous one's advance ended.
  TBitmap expected = WhiteBitmap(300, 50);
  float x = ink.Right;
  const std::vector<int32_t> order = VisualShapingRunOrder(runs, mtdRtl);
  ASSERT_EQ(order.size(), runs.size());
  std::vector<int32_t> rightToLeft(order.rbegin(), order.rend());
  EXPECT_EQ(rightToLeft.front(), 0);
  for (const int32_t i : rightToLeft) {
    TCanvas& c = expected.Canvas();
    c.Font.Family = Utf16ToUtf8(HtmlCanvasFontFamily(runs[i].FontFamily));
    const THtmlTextDirectionKind dir = ShapingRunDirection(runs[i], mtdRtl);
    const float w = MeasureHtmlTextRunsWidth(nullptr, runs[i].Text, 0, Utf8ToUtf16(c.Font.Family), dir, 16, 0);
    const TRectF box{x - w - 2, ink.Top, x, ink.Bottom};
    c.Font.Size = 16;
    c.Fill.Color = 0xFF000000;
    c.FillText(box, Utf16ToUtf8(runs[i].Text), false, 1, dir == mtdRtl ? taTrailing : taLeading, taLeading);
    x -= w;
  }
  const TPicture a = ReadThroughPil(drawn), e = ReadThroughPil(expected);
  ASSERT_EQ(a.Rgb.size(), e.Rgb.size());
  int differing = 0;
  for (size_t i = 0; i < a.Rgb.size(); ++i) differing += a.Rgb[i] != e.Rgb[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
  // The ink ends at the right edge, not at the left.
  const TRect box = InkBox(a, [&](int px, int py) { return a.IsInk(px, py); });
  EXPECT_GT(box.Right, 280);
}

TEST(HtmlTextPaint, LetterSpacingFillsEachClusterOnItsOwnAdvance) {
  ZEF_NEEDS_PIL();
  const auto columns = [](std::u16string_view AText, float ASpacing) {
    TBitmap b = WhiteBitmap(200, 40);
    DrawHtmlTextRun(&b.Canvas(), {10, 5, 190, 35}, AText, 0, kPaintFamily, 0xFF000000, false, mtdLtr, 20, ASpacing);
    return InkColumnRuns(ReadThroughPil(b));
  };
  const float advance = MeasureHtmlTextWidth(nullptr, u"l", 0, kPaintFamily, 20, 0);
  const auto plain = columns(u"lll", 0);
  const auto spaced = columns(u"lll", 8);
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(spaced.size(), 3u);
  // Each letter moves by the spacing of the clusters before it.
  EXPECT_NEAR(spaced[1].first - spaced[0].first, advance + 8, 1.01);
  EXPECT_NEAR(spaced[2].first - spaced[0].first, 2 * (advance + 8), 1.01);
  EXPECT_NEAR(plain[1].first - plain[0].first, advance, 1.01);
  // One letter is one fill, where spacing changes nothing.
  EXPECT_EQ(columns(u"l", 8), columns(u"l", 0));

  // Right to left the first letter is the rightmost, drawn where it stands alone at the edge.
  const auto rtlPicture = [](std::u16string_view AText, float ASpacing) {
    TBitmap b = WhiteBitmap(200, 40);
    DrawHtmlTextRun(&b.Canvas(), {10, 5, 190, 35}, AText, 0, kPaintFamily, 0xFF000000, false, mtdRtl, 20, ASpacing);
    return ReadThroughPil(b);
  };
  const TPicture spacedRtl = rtlPicture(u"אבג", 8), alef = rtlPicture(u"א", 0);
  const auto rtlRuns = InkColumnRuns(spacedRtl);
  const auto alefRuns = InkColumnRuns(alef);
  ASSERT_EQ(rtlRuns.size(), 3u);
  ASSERT_EQ(alefRuns.size(), 1u);
  EXPECT_EQ(rtlRuns.back(), alefRuns.front());
  for (int y = 0; y < alef.H; ++y)
    for (int x = alefRuns[0].first; x < alefRuns[0].second; ++x) ASSERT_EQ(spacedRtl.At(x, y), alef.At(x, y));
  const float bet = MeasureHtmlTextWidth(nullptr, u"ב", 0, kPaintFamily, 20, 0);
  EXPECT_NEAR(rtlRuns[2].second - rtlRuns[1].second, MeasureHtmlTextWidth(nullptr, u"א", 0, kPaintFamily, 20, 0) + 8,
              1.01);
  EXPECT_NEAR(rtlRuns[1].second - rtlRuns[0].second, bet + 8, 1.01);
}

TEST(HtmlTextPaint, TokensMergeOnlyWithTheSameStyleSourceLineAndAnAllowedGap) {
  THtmlTextLayoutToken a = TextToken(u"Hello", {0, 0, 30, 12}, 8);
  a.SourceNodeId = 7;
  a.SourceTextOffset = 0;
  a.SourceTextLength = 5;
  a.Shaping = THtmlTextShaping({}, {}, HtmlTextDigest(u"s"));
  THtmlTextLayoutToken b = a;
  b.Text = u"World";
  b.SourceTextOffset = 5;
  b.EditStyle()->BackgroundColor = 0xFFFFFF00;
  struct TCase {
    const char* Name;
    float Gap, Size;
    void (*Change)(THtmlTextLayoutToken&);
    bool Merges;
  } cases[] = {
      {"gap 3", 3, 8, nullptr, true},
      {"gap 7 at size 8 (limit 6)", 7, 8, nullptr, false},
      {"gap 7 at size 12 (limit 9)", 7, 12, nullptr, true},
      {"overlap beyond 0.5", -0.6f, 8, nullptr, false},
      {"other signature", 3, 8,
       [](THtmlTextLayoutToken& t) { t.Shaping = THtmlTextShaping({}, {}, HtmlTextDigest(u"t")); }, false},
      {"source not contiguous", 3, 8, [](THtmlTextLayoutToken& t) { t.SourceTextOffset = 6; }, false},
      {"other colour", 3, 8, [](THtmlTextLayoutToken& t) { t.EditStyle()->FontColor = 0xFF0000FF; }, false},
      {"family case", 3, 8, [](THtmlTextLayoutToken& t) { t.EditStyle()->FontFamily = u"dejavu sans"; }, true},
      {"next line", 3, 8, [](THtmlTextLayoutToken& t) { t.Rect.Top += 1, t.Rect.Bottom += 1; }, false},
      {"collapsible space", 3, 8, [](THtmlTextLayoutToken& t) { t.IsCollapsibleWhitespace = true; }, false},
      {"kept tab", 0, 8, [](THtmlTextLayoutToken& t) { t.Text = u"\t"; t.SourceTextLength = 1; }, false},
      {"text after a kept tab", 0, 8, [](THtmlTextLayoutToken& t) { t.Text = u"\tWorld"; t.SourceTextLength = 6; }, false},
  };
  for (const TCase& c : cases) {
    THtmlTextLayoutToken x = a, y = b;
    x.EditStyle()->FontSize = y.EditStyle()->FontSize = c.Size;
    y.Rect = {x.Rect.Right + c.Gap, 0, x.Rect.Right + c.Gap + 30, 12};
    if (c.Change) c.Change(y);
    EXPECT_EQ(CanMergeTextTokens(x, y), c.Merges) << c.Name;
  }
  b.Rect = {33, 0, 60, 12.3f};
  const size_t interned = THtmlSharedText::InternedCount();
  const auto merged = MergeAdjacentTextRuns({a, b});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].Text, u"HelloWorld");
  // Joined texts are made once per paint: they stay out of the process-wide table.
  EXPECT_FALSE(merged[0].Text.IsInterned());
  EXPECT_EQ(THtmlSharedText::InternedCount(), interned);
  EXPECT_EQ(merged[0].SourceTextLength, 10);
  EXPECT_EQ(merged[0].Rect.Right, 60);
  EXPECT_FLOAT_EQ(merged[0].Rect.Bottom, 12.3f);
  EXPECT_EQ(merged[0].Style().BackgroundColor, 0u);
  EXPECT_EQ(merged[0].Shaping.Signature().Hex(), HtmlTextDigest(Utf8ToUtf16(HtmlTextDigest(u"s") + "|" + HtmlTextDigest(u"s"))));
  // A third token with the old signature no longer joins the merged one.
  THtmlTextLayoutToken c = b;
  c.Text = u"!";
  c.SourceTextOffset = 10;
  c.Rect = {61, 0, 65, 12};
  EXPECT_EQ(MergeAdjacentTextRuns({a, b, c}).size(), 2u);
  EXPECT_TRUE(MergeAdjacentTextRuns({}).empty());
}

TEST(HtmlTextPaint, InkRectWidensItalicOnTheWritingSideAndRunOrderFollowsTheBase) {
  THtmlTextLayoutToken t = TextToken(u"x", {0, 0, 10, 20}, 10);
  const TRectF upright = HtmlTextTokenInkRect(t);
  EXPECT_FLOAT_EQ(upright.Right, 10);
  // Brought to the measured height, with its baseline where a browser puts it: the face's rounded
  // ascent and the floored half of the leading below the token's top.
  const std::u16string family = ResolveTextFontFamily(kPaintFamily, u"x");
  THtmlFaceLine line;
  ASSERT_TRUE(InstalledFaceLine(family, 10, line));
  EXPECT_NEAR(upright.Top + MeasureHtmlTextAscent(u"x", 0, family, 10),
              line.Ascent + std::floor((20 - line.Ascent - line.Descent) / 2), 0.01);
  EXPECT_NEAR(upright.Height(), MeasureHtmlTextHeight(nullptr, u"x", 0, kPaintFamily, 10000, 10), 0.01);
  t.EditStyle()->FontStyles = kHtmlFontItalic;
  EXPECT_FLOAT_EQ(HtmlTextTokenInkRect(t).Right, 12);  // 0.18 x 10 is below the minimum 2
  t.TextDirection = mtdRtl;
  EXPECT_FLOAT_EQ(HtmlTextTokenInkRect(t).Left, -2);

  const auto run = [](THtmlTextDirectionKind d) {
    THtmlTextShapingRun r;
    r.TextDirection = d;
    return r;
  };
  const std::vector<THtmlTextShapingRun> runs{run(mtdRtl), run(mtdLtr), run(mtdLtr), run(mtdRtl)};
  EXPECT_EQ(VisualShapingRunOrder(runs, mtdRtl), (std::vector<int32_t>{3, 1, 2, 0}));
  EXPECT_EQ(VisualShapingRunOrder(runs, mtdLtr), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(VisualShapingRunOrder({run(mtdRtl), run(mtdRtl)}, mtdLtr), (std::vector<int32_t>{1, 0}));
}

TEST(HtmlTextPaint, CellTextIsLaidOutInItsRectangleAndStopsAtAHiddenOverflow) {
  THtmlLayoutCell cell;
  THtmlLayoutRun run;
  run.Text = u"one two three four five six seven eight nine ten";
  run.FontFamily = kPaintFamily;
  cell.Runs = {run};
  cell.FontFamily = kPaintFamily;
  struct TMetrics : IHtmlTextLayoutMetrics {
    float MeasureTextWidth(std::u16string_view t, THtmlFontStyles s, std::u16string_view f, float z, float l) override {
      return MeasureHtmlTextWidth(nullptr, t, s, f, z, l);
    }
    float MeasureTextHeight(std::u16string_view t, THtmlFontStyles s, std::u16string_view f, float w, float z) override {
      return MeasureHtmlTextHeight(nullptr, t, s, f, w, z);
    }
    float GetDocumentViewportWidth() override { return 0; }
    void ResolveInlineImageDimensions(const std::u16string&, float& w, float& h, float dw, float dh) override {
      w = dw, h = dh;
    }
  } metrics;
  float open = 0, clipped = 0;
  const auto all = LayoutHtmlCellTextTokens(&metrics, cell, {10, 10, 90, 30}, open);
  cell.OverflowHidden = true;
  const auto cut = LayoutHtmlCellTextTokens(&metrics, cell, {10, 10, 90, 30}, clipped);
  ASSERT_FALSE(all.empty());
  // 13 px text (no size of its own) wraps inside the 80 px box into several lines.
  EXPECT_NEAR(all.front().Rect.Left, 10, 0.01);
  EXPECT_GT(open, 40);
  EXPECT_LE(clipped, 20.5f);
  EXPECT_LT(cut.size(), all.size());
  for (const THtmlTextLayoutToken& t : all) EXPECT_NEAR(t.Style().FontSize, 13, 0.01);
  EXPECT_FLOAT_EQ(HtmlCellClipHeight(cell, 20), 20);
  EXPECT_FLOAT_EQ(HtmlCellClipHeight(cell, 0), 0);
  float none = 1;
  EXPECT_TRUE(LayoutHtmlCellTextTokens(&metrics, THtmlLayoutCell{}, {0, 0, 10, 10}, none).empty());
  EXPECT_EQ(none, 0);
}

TEST(HtmlTextPaint, UnderlinedTextHasARuleBelowItsLettersAcrossTheRun) {
  ZEF_NEEDS_PIL();
  const auto draw = [](THtmlFontStyles AStyles) {
    TBitmap b = WhiteBitmap(120, 40);
    DrawHtmlTextRun(&b.Canvas(), {10, 5, 110, 35}, u"oooo", AStyles, kPaintFamily, 0xFF000000, false, mtdLtr, 20, 0);
    return ReadThroughPil(b);
  };
  // "oooo" has no descender: below the plain run's lowest ink the underlined run has a rule
  // nearly as wide as the run.
  const TPicture plain = draw(0), underlined = draw(kHtmlFontUnderline);
  const TRect letters = InkBox(plain, [&](int x, int y) { return plain.IsInk(x, y); });
  ASSERT_GT(letters.Width(), 0);
  int widest = 0;
  for (int y = letters.Bottom; y < underlined.H; ++y) {
    int ink = 0;
    for (int x = 0; x < underlined.W; ++x) ink += underlined.IsInk(x, y) ? 1 : 0;
    widest = std::max(widest, ink);
  }
  EXPECT_GT(widest, MeasureHtmlTextWidth(nullptr, u"oooo", 0, kPaintFamily, 20, 0) * 0.9f);
  EXPECT_GT(letters.Bottom, 5);
}

// A kept tab's token is as wide as its advance to the next stop and shows nothing: the words on
// either side are drawn where their tokens stand, not run together with a tab glyph between.
TEST(HtmlTextPaint, AKeptTabShowsNothingAndKeepsTheWordsApart) {
  ZEF_NEEDS_PIL();
  TBitmap b = WhiteBitmap(200, 30);
  const float a = MeasureHtmlTextWidth(nullptr, u"A", 0, kPaintFamily, 20, 0);
  THtmlTextLayoutToken first = TextToken(u"A", {10, 2, 10 + a, 26}, 20), tab = first, second = first;
  first.SourceNodeId = tab.SourceNodeId = second.SourceNodeId = 3;
  first.SourceTextLength = tab.SourceTextLength = second.SourceTextLength = 1;
  tab.Text = u"\t";
  tab.PreserveWhitespace = first.PreserveWhitespace = second.PreserveWhitespace = true;
  tab.SourceTextOffset = 1;
  tab.Rect = {10 + a, 2, 100, 26};
  second.SourceTextOffset = 2;
  second.Rect = {100, 2, 100 + a, 26};
  for (const THtmlTextLayoutToken& t : MergeAdjacentTextRuns({first, tab, second})) DrawHtmlTextLayoutToken(&b.Canvas(), t);
  const auto runs = InkColumnRuns(ReadThroughPil(b));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0].first, 10, 2);
  EXPECT_NEAR(runs[1].first, 100, 2);
}
