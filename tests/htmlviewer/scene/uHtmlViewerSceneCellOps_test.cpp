// The cell routines behind the table contexts: image hints and rendered sizes, plain text and
// runs, paragraph heights through the measure cache, the inherited nested HTML and the compact
// call-to-action tests, judged by the rules' own figures.
#include <gtest/gtest.h>

#include <functional>

#include "htmlviewer/scene/uHtmlViewerSceneCellOps.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerSceneCellOps_test {

// Records what it was asked; fits by scaling the natural size to the width hint, else keeps it.
struct TFakeCellOpsHost : IHtmlCellOpsHost {
  // Handed out for whichever cell is asked about. It is empty by default, so a cell is judged by
  // its runs unless a case fills it.
  std::u16string StructuredHtml;
  // Overwritten on each call, so it shows the style of the latest one.
  THtmlNestedInheritedStyle LastStyle;
  bool HasBitmapNatural = false;
  float BitmapNaturalW = 0, BitmapNaturalH = 0;
  bool HasUrlNatural = false;
  float UrlNaturalW = 0, UrlNaturalH = 0;
  // Starts at -1 so that a fit asked for with 0 x 0 can be told from no fit at all.
  float FitNaturalW = -1, FitNaturalH = -1;

  std::u16string ResolveCellStructuredHtml(const THtmlLayoutCell&) override { return StructuredHtml; }
  // The added `div` shows in the result that the markup really went through the host.
  std::u16string BuildInheritedNestedHtml(const std::u16string& AHtml,
                                          const THtmlNestedInheritedStyle& AStyle) override {
    LastStyle = AStyle;
    return u"<div>" + AHtml + u"</div>";
  }
  // Writes the sizes even when it returns false, so a caller has to go by the return value. The
  // URL lookup below does the same.
  bool TryGetBitmapNaturalSize(const TBitmap*, float& AW, float& AH) override {
    AW = BitmapNaturalW;
    AH = BitmapNaturalH;
    return HasBitmapNatural;
  }
  bool TryGetImageNaturalSize(const std::u16string&, float& AW, float& AH) override {
    AW = UrlNaturalW;
    AH = UrlNaturalH;
    return HasUrlNatural;
  }
  // Records the natural size it is given and ignores the maxima, which keeps the expected heights
  // simple: 400 x 100 with a width hint of 200 gives 100 * 200 / 400 = 50. A natural width of 0
  // gives height 0 instead of a division by zero.
  void ComputeFittedImageSize(float ANW, float ANH, bool, float AWidthHint, float, float, float& AW,
                              float& AH) override {
    FitNaturalW = ANW;
    FitNaturalH = ANH;
    AW = AWidthHint > 0 ? AWidthHint : ANW;
    AH = ANW > 0 ? ANH * AW / ANW : 0;
  }
};

// Leaves the font fields at their defaults, so size and family have to come from the cell or from
// the measure's own fallback.
THtmlLayoutRun TextRun(const char16_t* AText, const char16_t* AHref = u"") {
  THtmlLayoutRun r;
  r.Kind = mlrText;
  r.Text = AText;
  r.LinkHref = AHref;
  return r;
}

// The percentage is taken of the content width and wins over the pixel width, then the maxima
// limit it. In the first row 50% of 300 is 150, the 40% maximum is 120 and the pixel maximum 100,
// so 100 remains. A maximum alone makes no hint.
TEST(HtmlSceneCellOps, ImageWidthHintsAndRoom) {
  const struct {
    const char* Name;
    float Width, Percent, MaxPx, MaxPercent, Content, Hint;
  } hints[] = {
      {"percent capped by both maxima", 0, 50, 100, 40, 300, 100},
      {"percent capped by the percent maximum", 0, 50, 0, 40, 300, 120},
      {"pixel width", 80, 0, 0, 0, 300, 80},
      {"no hint ignores maxima", 0, 0, 100, 40, 300, 0},
      {"zero percent falls back to the pixel width", 70, 0, 60, 0, 300, 60},
  };
  for (const auto& h : hints) {
    THtmlLayoutCell c;
    c.ImageWidth = h.Width;
    c.ImageWidthPercent = h.Percent;
    c.ImageMaxWidthPx = h.MaxPx;
    c.ImageMaxWidthPercent = h.MaxPercent;
    EXPECT_FLOAT_EQ(ResolveCellImageWidthHint(c, h.Content), h.Hint) << h.Name;
  }
  THtmlLayoutCell c;
  // A content width of 10 is raised to a minimum, which is 40 in an ordinary cell and 24 in a
  // presentation table.
  EXPECT_EQ(ResolveCellImageContentWidth(c, 10), 40);
  c.TableIsPresentation = true;
  EXPECT_EQ(ResolveCellImageContentWidth(c, 10), 24);
  // The smaller maximum decides: at 600 the 50% allows 300, so the 200 pixels win, while at 300
  // the 50% gives 150.
  c.ImageMaxWidthPx = 200;
  c.ImageMaxWidthPercent = 50;
  EXPECT_EQ(ResolveCellImageContentWidth(c, 600), 200);
  EXPECT_EQ(ResolveCellImageContentWidth(c, 300), 150);
}

// The size known from before scaling is preferred to the bitmap's own, so the fit starts from the
// picture's real proportions. The checks read what the host was asked as well as what came back.
TEST(HtmlSceneCellOps, RenderedImagesPreferTheSizeBeforeScaling) {
  TFakeCellOpsHost host;
  TBitmap bitmap(40, 20);
  float w = 0, h = 0;
  // The host knows no earlier size yet, so the bitmap's own 40 x 20 is fitted, and a hint of 0
  // keeps it.
  ComputeRenderedImageDimensions(host, &bitmap, false, 0, 0, 600, w, h);
  EXPECT_EQ(host.FitNaturalW, 40);
  EXPECT_EQ(h, 20);
  host.HasBitmapNatural = true;
  host.BitmapNaturalW = 400;
  host.BitmapNaturalH = 100;
  EXPECT_EQ(ComputeRenderedImageHeight(host, u"a.png", &bitmap, false, 200, 0, 600), 50);
  EXPECT_EQ(host.FitNaturalW, 400);
  host.BitmapNaturalH = 0;  // half a size does not count
  ComputeRenderedImageDimensions(host, &bitmap, false, 0, 0, 600, w, h);
  // With a height of 0 the host's answer is dropped as a whole. Mixing its width of 400 with the
  // bitmap's height of 20 would distort the picture.
  EXPECT_EQ(host.FitNaturalW, 40);

  // Without a bitmap the URL's recorded size is fitted, 0 x 0 when none is known.
  EXPECT_EQ(ComputeRenderedImageHeight(host, u"b.png", nullptr, false, 100, 0, 600), 0);
  // The value was 40 before, so 0 proves that the fit was still asked for without any known size.
  EXPECT_EQ(host.FitNaturalW, 0);
  host.HasUrlNatural = true;
  host.UrlNaturalW = 300;
  host.UrlNaturalH = 150;
  // 300 x 150 scaled to a width of 100 gives 50.
  EXPECT_EQ(ComputeRenderedImageHeight(host, u"b.png", nullptr, false, 100, 0, 600), 50);
}

// The cell's own text wins over its runs as long as it is not blank. Otherwise the runs are
// joined, blank ones leave no extra space, and the outer blanks are dropped.
TEST(HtmlSceneCellOps, PlainTextAndPlainRuns) {
  THtmlLayoutCell c;
  c.Text = u"  Total \t";
  c.Runs = {TextRun(u"ignored")};
  EXPECT_EQ(BuildCellPlainText(c), u"Total");
  c.Text = u" \n";
  c.Runs = {TextRun(u" Buy "), TextRun(u"  "), TextRun(u"now\t")};
  EXPECT_EQ(BuildCellPlainText(c), u"Buy now");
  c.Runs.clear();
  EXPECT_EQ(BuildCellPlainText(c), u"");

  c.FontSize = 15;
  c.Bold = true;
  c.BackgroundColor = 0xFF112233;
  c.LinkHref = u"https://x";
  c.WordBreakKind = static_cast<THtmlWordBreakKind>(1);
  c.ImageUrl = u"i.png";  // not a text-style field
  // Copies the cell's text style, link and background into a run around the given label. The
  // picture's URL must stay behind, because the run is plain text.
  const THtmlLayoutRun run = BuildPlainCellTextRun(c, u"label");
  EXPECT_EQ(run.Kind, mlrText);
  EXPECT_EQ(run.Text, u"label");
  EXPECT_EQ(run.FontSize, 15);
  EXPECT_TRUE(run.Bold);
  EXPECT_EQ(run.BackgroundColor, 0xFF112233u);
  EXPECT_EQ(run.LinkHref, u"https://x");
  EXPECT_EQ(run.WordBreakKind, c.WordBreakKind);
  EXPECT_TRUE(run.Replaced->ImageUrl.empty());
}

// A cell that holds nothing but no-break spaces, tabs and line breaks counts as empty, and so does
// a picture whose URL is blank.
TEST(HtmlSceneCellOps, MeaningfulTextIgnoresNoBreakSpacesAndTabs) {
  EXPECT_FALSE(HasMeaningfulWhitespaceNormalizedText(u"\u00A0\t\u00A0\r\n"));
  EXPECT_TRUE(HasMeaningfulWhitespaceNormalizedText(u"\u00A0x"));
  THtmlLayoutRun image;
  image.Kind = mlrImage;
  image.Replaced.Mut().ImageUrl = u"  ";
  EXPECT_FALSE(HasMeaningfulCellRuns({image, TextRun(u"\u00A0")}));
  image.Replaced.Mut().ImageUrl = u"a.png";
  EXPECT_TRUE(HasMeaningfulCellRuns({image}));
}

TEST(HtmlSceneCellOps, ParagraphHeightsAreCachedUnderTheirKey) {
  THtmlLayoutCell empty;
  empty.Text = u"measure-test-empty";
  // The cache is shared with the other tests, so the count is compared with this starting value
  // and not with a fixed number.
  const size_t before = ViewerMeasureCacheCount();
  // The measure works from the runs, so a cell with text but no runs has height 0.
  EXPECT_EQ(MeasureCellParagraphsHeight(empty, 200), 0);
  EXPECT_EQ(ViewerMeasureCacheCount(), before);  // nothing stored for a cell without runs

  THtmlLayoutCell c;
  c.Runs = {TextRun(u"measure-test one two three four five six seven eight nine ten")};
  const float wide = MeasureCellParagraphsHeight(c, 2000);
  const float narrow = MeasureCellParagraphsHeight(c, 60);
  EXPECT_GT(wide, 0);
  EXPECT_GT(narrow, wide);
  float stored = 0;
  // The entry has to lie under the key built from the same cell and the same width. The wide
  // measure above has its own entry, and mixing the two up would return the wrong height here.
  ASSERT_TRUE(TryGetViewerMeasureCacheValue(Utf8ToUtf16(BuildCellParagraphsCacheKey(c, 60)), stored));
  EXPECT_EQ(stored, narrow);
  EXPECT_EQ(MeasureCellParagraphsHeight(c, 60), narrow);

  THtmlLayoutCell sized = c;
  sized.FontSize = 13;
  THtmlLayoutCell unsized = c;
  unsized.FontSize = 0;
  unsized.Runs[0].Text += u" ";  // a key of its own
  sized.Runs[0].Text += u" ";
  sized.Runs[0].FontSize = unsized.Runs[0].FontSize = 0;
  // With neither the run nor the cell giving a size, the text must come out as high as in a cell
  // set to 13.
  EXPECT_EQ(MeasureCellParagraphsHeight(unsized, 60), MeasureCellParagraphsHeight(sized, 60));

  // A hidden-overflow cell stops at its height less its paddings.
  THtmlLayoutCell clipped = c;
  clipped.OverflowHidden = true;
  clipped.HeightPx = 24;
  clipped.PaddingTop = clipped.PaddingBottom = 2;
  // 24 less the paddings of 2 and 2 leaves 20, and half a unit is allowed for rounding. The last
  // check shows that the text really was cut, since unclipped it is higher.
  const float clippedHeight = MeasureCellParagraphsHeight(clipped, 60);
  EXPECT_GT(clippedHeight, 0);
  EXPECT_LE(clippedHeight, 20.5f);
  EXPECT_LT(clippedHeight, narrow);
}

// Two cells that differ only in where a picture stands or in the inline box round a text lay out
// to different heights: the second must not be answered with the first one's cached height.
TEST(HtmlSceneCellOps, CellsDifferingInPictureRoomOrInlineBoxesShareNoCachedHeight) {
  // The picture has a fixed size of 50 x 40, so a difference in height can only come from the one
  // field that a case changes.
  THtmlLayoutRun picture;
  picture.Kind = mlrImage;
  picture.Replaced.Mut().ImageUrl = u"cache-share-test.png";
  picture.Replaced.Mut().ImageWidth = 50;
  picture.Replaced.Mut().ImageHeight = 40;
  // `Change` is applied to the first run, and `Picture` tells whether that run is the picture or a
  // text.
  const struct { const char* Name; std::function<void(THtmlLayoutRun&)> Change; bool Picture; } cases[] = {
      {"bottom margin", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageMarginBottom = 10; }, true},
      {"offset down", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageOffsetY = 7; }, true},
      {"block picture", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageIsBlock = true; }, true},
      {"inline box below", [](THtmlLayoutRun& r) { r.Rare.Mut().InlineBoxBelow = 12; }, false},
      {"inline box above", [](THtmlLayoutRun& r) { r.Rare.Mut().InlineBoxAbove = 12; }, false},
  };
  for (const auto& c : cases) {
    THtmlLayoutCell base;
    base.Runs = {c.Picture ? picture : TextRun(u"cache-share-test words")};
    // Gives the picture something to share its line with, so that turning it into a block can
    // change the height.
    if (c.Picture) base.Runs.push_back(TextRun(u" beside"));
    base.Text = Utf8ToUtf16(c.Name);  // a key of its own per case
    THtmlLayoutCell changed = base;
    c.Change(changed.Runs[0]);
    // The unchanged cell has to be measured first, so its height is already cached when the
    // changed one asks. If the key left out the changed field, the second call would return that
    // stored height and the check would fail.
    const float first = MeasureCellParagraphsHeight(base, 300);
    EXPECT_NE(MeasureCellParagraphsHeight(changed, 300), first) << c.Name;
  }
}

// A nested table gets the cell's alignment as a box, next to the alignment of the text. The
// upper-case tag shows that the table is found in any letter case.
TEST(HtmlSceneCellOps, NestedTablesOfCentredCellsAreCentredAsAWhole) {
  TFakeCellOpsHost host;
  THtmlLayoutCell c;
  c.Align = mtaCenter;
  c.Bold = true;
  c.Underline = true;
  c.FontFamily = u"Arial";
  c.FontSize = 14;
  EXPECT_EQ(BuildCellInheritedNestedHtml(host, c, u"<TABLE><tr><td>x</td></tr></TABLE>"),
            u"<div><TABLE><tr><td>x</td></tr></TABLE></div>");
  // The table goes to the middle as a whole; the cell's own text beside it stays centred.
  EXPECT_EQ(host.LastStyle.TextAlign, mtaCenter);
  EXPECT_EQ(host.LastStyle.BoxAlign, mtaCenter);
  // Bold and underline are the two flags set on this cell, and together they make 5.
  EXPECT_EQ(host.LastStyle.Flags, 5);
  EXPECT_EQ(host.LastStyle.FontFamily, u"Arial");
  EXPECT_EQ(host.LastStyle.FontSize, 14);

  // The box follows the cell only when the markup has a table and the cell is centred or set
  // right. Justify has no meaning for a box, so it stays automatic, as it does for a mere
  // paragraph.
  const struct {
    THtmlTextAlign Align;
    const char16_t* Html;
    THtmlTextAlign Text, Box;
  } cases[] = {
      {mtaRight, u"<table>", mtaRight, mtaRight},
      {mtaCenter, u"<p>x</p>", mtaCenter, mtaAuto},
      {mtaJustify, u"<table>", mtaJustify, mtaAuto},
  };
  for (const auto& k : cases) {
    c.Align = k.Align;
    const THtmlNestedInheritedStyle s = BuildCellNestedInheritedStyle(c, k.Html);
    EXPECT_EQ(s.TextAlign, k.Text);
    EXPECT_EQ(s.BoxAlign, k.Box);
  }
}

// Starts from a cell that passes and then breaks one condition at a time, which shows that each
// one is needed by itself. The border radius is the only chrome set here, so clearing it is enough
// to fail the test.
TEST(HtmlSceneCellOps, CompactActionCells) {
  THtmlLayoutCell c;
  c.SectionKind = mlsCta;
  c.LinkHref = u"https://x";
  c.Text = u"Buy";
  c.BorderRadius = 4;
  EXPECT_TRUE(IsCompactActionCell(c));
  const struct {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
  } breakers[] = {
      {"no section", [](auto& x) { x.SectionKind = mlsNone; }},
      {"blank link", [](auto& x) { x.LinkHref = u" "; }},
      {"image", [](auto& x) { x.ImageUrl = u"a.png"; }},
      {"nested html", [](auto& x) { x.NestedHtml = u"<b>x</b>"; }},
      {"no content", [](auto& x) { x.Text = u" "; }},
      {"no chrome", [](auto& x) { x.BorderRadius = 0; }},
  };
  for (const auto& b : breakers) {
    // A fresh copy per row keeps the changes from adding up, otherwise a later row could pass
    // because of an earlier one.
    THtmlLayoutCell x = c;
    b.Change(x);
    EXPECT_FALSE(IsCompactActionCell(x)) << b.Name;
  }
}

// The base cell is a coloured presentation cell with one short linked run. Each case changes it in
// one respect, so the rows mark the limits: 48 characters still pass and 49 do not, and all
// visible text must lead to a single target.
TEST(HtmlSceneCellOps, CompactActionLinkChrome) {
  TFakeCellOpsHost host;
  THtmlLayoutCell c;
  c.TableIsPresentation = true;
  c.BackgroundColor = 0xFF0066CC;
  c.Runs = {TextRun(u"Open", u"https://a")};
  EXPECT_TRUE(HasCompactActionLinkChrome(host, c));

  const struct {
    const char* Name;
    // The host is passed in too, because the last two rows change the structured HTML and leave
    // the cell alone.
    std::function<void(THtmlLayoutCell&, TFakeCellOpsHost&)> Change;
    bool Expected;
  } cases[] = {
      {"49-character label",
       [](auto& x, auto&) { x.Runs = {TextRun(u"0123456789012345678901234567890123456789012345678", u"https://a")}; },
       false},
      {"48-character label",
       [](auto& x, auto&) { x.Runs = {TextRun(u"012345678901234567890123456789012345678901234567", u"https://a")}; },
       true},
      {"two targets",
       [](auto& x, auto&) {
         x.Runs = {TextRun(u"Open", u"https://a"), TextRun(u"now", u"https://b")};
       },
       false},
      {"one padded target",
       [](auto& x, auto&) {
         // Targets are compared without their outer blanks, so these two count as one.
         x.Runs = {TextRun(u"Open", u"https://a"), TextRun(u"now", u" https://a ")};
       },
       true},
      {"unlinked text run",
       [](auto& x, auto&) {
         x.Runs = {TextRun(u"Open", u"https://a"), TextRun(u"now")};
       },
       false},
      {"blank runs only carry no link",
       [](auto& x, auto&) {
         x.Runs = {TextRun(u"Open", u"https://a"), TextRun(u" ")};
       },
       true},
      {"line feed in a run", [](auto& x, auto&) { x.Runs = {TextRun(u"Open\nnow", u"https://a")}; }, false},
      {"cell link",
       [](auto& x, auto&) {
         // The run has no link of its own, so the cell's link has to serve as the target.
         x.Runs = {TextRun(u"Open")};
         x.LinkHref = u"https://c";
       },
       true},
      {"not presentation", [](auto& x, auto&) { x.TableIsPresentation = false; }, false},
      {"image", [](auto& x, auto&) { x.ImageUrl = u"a.png"; }, false},
      {"no background", [](auto& x, auto&) { x.BackgroundColor = 0; }, false},
      {"border on three edges",
       [](auto& x, auto&) {
         // The background is removed first, as it would be accepted as chrome by itself. A border
         // then counts only when it closes all four sides.
         x.BackgroundColor = 0;
         x.BorderWidth = 1;
         x.BorderEdges = {hbeTop, hbeRight, hbeBottom};
       },
       false},
      {"border on four edges",
       [](auto& x, auto&) {
         x.BackgroundColor = 0;
         x.BorderWidth = 1;
         x.BorderEdges = {hbeTop, hbeRight, hbeBottom, hbeLeft};
       },
       true},
      {"single-link HTML", [](auto&, auto& h) { h.StructuredHtml = u"<a href=\"https://a\">Open</a>"; }, true},
      {"HTML with an image", [](auto&, auto& h) { h.StructuredHtml = u"<a href=\"https://a\"><img src=x>Open</a>"; },
       false},
  };
  for (const auto& k : cases) {
    THtmlLayoutCell x = c;
    // A new host per row, so structured HTML set by one case does not reach the next.
    TFakeCellOpsHost h;
    k.Change(x, h);
    EXPECT_EQ(HasCompactActionLinkChrome(h, x), k.Expected) << k.Name;
  }
}

// A label keeps its preferred width while it is short and can stand on one line. The limits are
// eight words and three text runs, and 65 characters are already too many. Line feeds, break
// markup and pictures rule it out.
TEST(HtmlSceneCellOps, CompactPreferredWidthKeepsShortLabels) {
  THtmlLayoutCell c;
  c.TableIsPresentation = true;
  c.Runs = {TextRun(u"Read the full story")};
  EXPECT_TRUE(ShouldPreserveCompactPreferredWidth(c, u""));
  EXPECT_TRUE(ShouldPreserveCompactPreferredWidth(c, u"<span><a href=x>Read</a></span>"));

  const struct {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
    const char16_t* Html;
    bool Expected;
  } cases[] = {
      {"eight words", [](auto& x) { x.Runs = {TextRun(u"one two three four five six seven eight")}; }, u"", true},
      {"nine words", [](auto& x) { x.Runs = {TextRun(u"one two three four five six seven eight nine")}; }, u"", false},
      {"three text runs",
       [](auto& x) {
         // The run with the no-break space is not counted, so these four runs still stand for
         // three.
         x.Runs = {TextRun(u"a"), TextRun(u"b"), TextRun(u"\u00A0"), TextRun(u"c")};
       },
       u"", true},
      {"four text runs",
       [](auto& x) {
         x.Runs = {TextRun(u"a"), TextRun(u"b"), TextRun(u"c"), TextRun(u"d")};
       },
       u"", false},
      {"break markup", [](auto&) {}, u"Read<BR>more", false},
      {"image run",
       [](auto& x) {
         // The picture run has no URL and is still enough to refuse, so the kind of the run
         // decides here.
         THtmlLayoutRun r;
         r.Kind = mlrImage;
         x.Runs.push_back(r);
       },
       u"", false},
      {"line feed", [](auto& x) { x.Runs = {TextRun(u"Read\nmore")}; }, u"", false},
      {"65 characters",
       [](auto& x) {
         // With the runs gone the cell's text is judged. It is a single word, so only its length
         // can be the reason for the refusal.
         x.Runs.clear();
         x.Text = std::u16string(65, u'x');
       },
       u"", false},
      {"empty", [](auto& x) { x.Runs.clear(); }, u"", false},
      {"image cell", [](auto& x) { x.ImageUrl = u"a.png"; }, u"", false},
  };
  for (const auto& k : cases) {
    THtmlLayoutCell x = c;
    k.Change(x);
    EXPECT_EQ(ShouldPreserveCompactPreferredWidth(x, k.Html), k.Expected) << k.Name;
  }
}

TEST(HtmlSceneCellOps, LongestTokenIsTheWidestWord) {
  // Blanks, tabs and line feeds all separate tokens, and the double space adds no token of its
  // own. The result must equal the width of `WWWWWW` measured alone with the same font values, so
  // no separator is measured along with it.
  const float wide = MeasureLongestTokenWidth(u"a  WWWWWW\tbb\nccc", 0, u"", 13, 0);
  EXPECT_FLOAT_EQ(wide, MeasureViewerTextWidth(u"WWWWWW", 13, 0, u"", 0));
  // A no-break space joins its neighbours into one token.
  EXPECT_GT(MeasureLongestTokenWidth(u"ab\u00A0cd ef", 0, u"", 13, 0), MeasureViewerTextWidth(u"ab", 13, 0, u"", 0));
  // Text made up of separators has no token, which gives 0.
  EXPECT_EQ(MeasureLongestTokenWidth(u" \t ", 0, u"", 13, 0), 0);
}

}  // namespace uHtmlViewerSceneCellOps_test
