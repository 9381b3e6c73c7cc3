// Block emission and opening, and the inline runs of paragraphs, on a builder state over parsed
// fragments.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_Runs_test {

using zef::test::html::U;
using zef::test::html::U8;
using TDoc = zef::test::html::TLayoutDoc;

// Only direct children are looked at, so text inside a nested element is not found, and the result
// is null when there is none. The tree keeps ownership: the pointer holds only while its document
// lives.
const THtmlNode* FirstText(const THtmlNode* ANode) {
  for (const auto& c : ANode->Children)
    if (c->Kind == hnText) return c.get();
  return nullptr;
}

// Blocks come out in the order of the source because opening or adding any block here first closes
// the one still pending; the test never flushes between the text and the image.
TEST(HtmlLayoutBlocks, FlushKeepsDocumentOrderAndDropsEmptyBlocks) {
  TDoc d("<p id=p>Hello</p><img id=i src=\"a.png\">");
  THtmlLayoutBuilderState st;
  // Flushing a fresh state must be harmless, since a flush may come before anything was gathered.
  FlushPendingBlock(st);
  EXPECT_TRUE(st.Blocks.empty());
  // Text gathered before an image ends in a block ahead of the image's.
  AppendParagraphTextRun(st, u"Hello", d.Own("p"), FirstText(d.Id("p")));
  // This call has to flush the gathered "Hello" before it adds the image, or the text would end up
  // behind it. The caption and the address are passed with blanks around them to show that both
  // are stored trimmed.
  AppendAtomicBlock(st, mlbImage, u" alt ", u" a.png ", d.Own("i"), mlsNone, d.Id("i"), 300, 100);
  ASSERT_EQ(st.Blocks.size(), 2u);
  EXPECT_EQ(st.Blocks[0].Kind, mlbParagraph);
  ASSERT_EQ(st.Blocks[0].Runs.size(), 1u);
  // The runs moved into the finished paragraph. Were they still pending, the next flush would emit
  // "Hello" a second time.
  EXPECT_TRUE(st.PendingRuns.empty());
  EXPECT_EQ(st.Blocks[1].Kind, mlbImage);
  EXPECT_EQ(st.Blocks[1].Rare->MetaText, u"alt");
  EXPECT_EQ(st.Blocks[1].Rare->MetaUrl, u"a.png");
  EXPECT_EQ(st.Blocks[1].SourceNodeId, d.Id("i")->NodeId);
  // Two begun blocks without content: neither reaches the output.
  BeginLayoutBlock(st, mlbParagraph, 0, d.Own("p"), mlsNone, d.Id("p"));
  // Beginning the quote closes the paragraph begun just before. That one holds no runs, so it is
  // dropped and the quote takes its place as the pending kind.
  BeginLayoutBlock(st, mlbQuote, 0, d.Own("p"), mlsNone, d.Id("p"));
  EXPECT_EQ(st.PendingKind, mlbQuote);
  FlushPendingBlock(st);
  EXPECT_EQ(st.Blocks.size(), 2u);
  // A flush puts the pending block back to its defaults even when it emits nothing: unstyled,
  // opaque black text and full opacity. Otherwise the next block would inherit the look of the
  // dropped quote.
  EXPECT_FALSE(st.BlockStyled);
  EXPECT_EQ(st.PendingBlock.FontColor, 0xFF000000u);
  EXPECT_EQ(st.PendingBlock.Effects->Opacity, 1.0f);
}

// Two ways lead to a block width: a width passed in by the caller, used when the style has none,
// and the style width, which grows by padding and border unless box-sizing already includes them.
TEST(HtmlLayoutBlocks, WidthsFromMetaAndBoxSizing) {
  // MetaWidth is the width handed to AppendAtomicBlock; Width and MaxWidth are what the block must
  // hold, where 0 stands for none.
  struct TCase {
    const char* Name;
    const char* Style;
    THtmlLayoutBlockKind Kind;
    float MetaWidth;
    float Width, MaxWidth;
  };
  // In the content-box row the width is 200 + 2 x 10 + 2 x 1 = 222. The border-box row has the
  // same edges inside its 200, so nothing is added. The row with 120px shows that 300 from the
  // caller is ignored once the style names a width.
  const TCase cases[] = {
      {"image takes the meta width only", "", mlbImage, 300, 300, 0},
      {"button also as its maximum", "", mlbButton, 300, 300, 300},
      {"a style width wins", "width:120px", mlbImage, 300, 120, 0},
      {"content box gains the edges", "width:200px;padding:0 10px;border:1px solid red", mlbRule, 0, 222, 0},
      {"border box keeps its width", "width:200px;padding:0 10px;border:1px solid red;box-sizing:border-box", mlbRule,
       0, 200, 0},
  };
  for (const TCase& c : cases) {
    // Each case parses its own fragment so that the width, edges and box sizing arrive through
    // real style resolution and not through fields set by hand.
    TDoc d(std::string("<div id=x style=\"") + c.Style + "\">x</div>");
    THtmlLayoutBuilderState st;
    AppendAtomicBlock(st, c.Kind, u"", u"", d.Own("x"), mlsNone, d.Id("x"), c.MetaWidth, 0);
    ASSERT_EQ(st.Blocks.size(), 1u) << c.Name;
    EXPECT_FLOAT_EQ(st.Blocks[0].WidthPx, c.Width) << c.Name;
    EXPECT_FLOAT_EQ(st.Blocks[0].MaxWidthPx, c.MaxWidth) << c.Name;
  }
  // A begun block: 300 + 2 x 10 + 2 x 1; border box 300; no width stays none.
  const struct {
    const char* Style;
    float Width;
  } begun[] = {{"width:300px;padding:0 10px;border:1px solid red", 322},
               {"width:300px;padding:0 10px;border:1px solid red;box-sizing:border-box", 300},
               {"padding:0 10px;border:1px solid red", 0}};
  for (const auto& c : begun) {
    TDoc d(std::string("<div id=x style=\"") + c.Style + "\">x</div>");
    THtmlLayoutBuilderState st;
    // The width is settled when the block begins, so it can be read from the pending block without
    // a flush. In the last case the 22 pixels of edges must not turn a missing width into one of
    // 22.
    BeginLayoutBlock(st, mlbParagraph, 0, d.Own("x"), mlsNone, d.Id("x"));
    EXPECT_FLOAT_EQ(st.PendingBlock.WidthPx, c.Width) << c.Style;
  }
}

// Form controls as blocks of their own: which of them give a block, what caption it carries and
// how a border-box height is turned into a content height.
TEST(HtmlLayoutBlocks, FormControlBlocks) {
  // The select offers "a", "bb" and a group label with blanks around it. Its caption is the
  // longest of these, trimmed, so the group label counts as well as the options.
  TDoc d("<input id=h type=hidden value=x>"
         "<select id=s multiple><option>a</option><optgroup label=\" longer label \"><option>bb</option></optgroup>"
         "</select><input id=t value=v>");
  THtmlLayoutBuilderState st;
  AppendFormControlBlock(st, d.Id("h"), d.Own("h"));
  // A hidden input shows nothing, so it must add no block although it has a value.
  EXPECT_TRUE(st.Blocks.empty());
  AppendFormControlBlock(st, d.Id("s"), d.Own("s"));
  // Border box: 40 - 5 - 5 - 2 x 1; a content-box height is a content height already.
  THtmlResolvedStyle field = d.Own("t");
  // These fields overwrite whatever the parsed input brought along, so the expected heights depend
  // only on the numbers set here.
  field.HeightPx = 40;
  field.MinHeightPx = 30;
  field.PaddingTop = field.PaddingBottom = 5;
  field.BorderWidth = 1;
  // The order matters for the checks below: the border box becomes block 1 and the content box
  // block 2.
  for (THtmlBoxSizingKind sizing : {mbxBorderBox, mbxContentBox}) {
    field.BoxSizingKind = sizing;
    AppendFormControlBlock(st, d.Id("t"), field);
  }
  ASSERT_EQ(st.Blocks.size(), 3u);
  // The select is emitted under the block kind of a button; FormControlKind is what tells the real
  // control.
  EXPECT_EQ(st.Blocks[0].Kind, mlbButton);
  EXPECT_EQ(st.Blocks[0].FormControlKind, hfckSelect);
  EXPECT_EQ(st.Blocks[0].Rare->MetaText, u"longer label");
  EXPECT_EQ(st.Blocks[1].FormControlKind, hfckText);
  EXPECT_EQ(st.Blocks[1].Rare->MetaText, u"v");
  EXPECT_FLOAT_EQ(st.Blocks[1].HeightPx, 28);
  // The minimum height loses the same edges as the height: 30 - 5 - 5 - 2 x 1 = 18.
  EXPECT_FLOAT_EQ(st.Blocks[1].Rare->MinHeightPx, 18);
  EXPECT_FLOAT_EQ(st.Blocks[2].HeightPx, 40);
}

// Identity covers where a block sits in the tree (its own path, its parent's and that of its
// formatting context) and whether its margins may collapse with those of a neighbouring paragraph.
TEST(HtmlLayoutBlocks, IdentityPathsAndFormattingContexts) {
  TDoc d("<div id=d><p id=p>a</p><p id=m class=\" MsoNormal \">b</p><p id=o style=\"mso-margin-top-alt:0\">c</p>"
         "<a id=a href=\"/x\" style=\"display:block\">d</a><span id=s>e</span></div>"
         "<table><tr><td id=c>f</td></tr></table>");
  // Margins may collapse for the plain paragraph and the block link. The class MsoNormal, found
  // despite the blanks around it, and an mso- property in the style attribute both turn that off,
  // as do a div and a cell. The inline span is the one case without a formatting context.
  const struct {
    const char* Id;
    bool Collapse, Context;
  } cases[] = {{"p", true, true},  {"m", false, true}, {"o", false, true}, {"d", false, true},
               {"a", true, true},  {"s", false, false}, {"c", false, true}};
  // One walk's state for all: siblings share their parent's path, which must stay each one's own.
  THtmlLayoutBuilderState state;
  for (const auto& c : cases) {
    THtmlLayoutBlock b;
    ApplyBlockIdentity(state, b, d.Id(c.Id), d.Own(c.Id));
    EXPECT_EQ(b.AllowAdjacentParagraphMarginCollapse, c.Collapse) << c.Id;
    EXPECT_EQ(b.EstablishesFormattingContext, c.Context) << c.Id;
    EXPECT_EQ(b.SourceNodePath, HtmlNodePath(d.Id(c.Id))) << c.Id;
    EXPECT_EQ(b.ParentNodePath, HtmlNodePath(d.Id(c.Id)->Parent)) << c.Id;
    // An element with a context of its own names itself here. The span names its parent instead,
    // so it counts as part of the div's context.
    EXPECT_EQ(b.FormattingContextPath, c.Context ? b.SourceNodePath : b.ParentNodePath) << c.Id;
  }
  THtmlLayoutBlock link;
  // The state has already served the siblings above, so this also checks that the link target is
  // taken from this very element.
  ApplyBlockIdentity(state, link, d.Id("a"), d.Own("a"));
  EXPECT_EQ(link.LinkHref, u"/x");
  // A text node has no path of its own but its element's as parent.
  THtmlLayoutBlock text;
  ApplyBlockIdentity(state, text, FirstText(d.Id("s")), d.Own("s"));
  EXPECT_TRUE(text.SourceNodePath.empty());
  EXPECT_EQ(text.ParentNodePath, HtmlNodePath(d.Id("s")));
}

// Centring on an axis takes three things together: absolute position, an offset of 50% on that
// axis and a translation of -50% along it. The cases vary spelling, letter case and blanks;
// margin-left must not be mistaken for left, and without absolute position the rest has no effect.
TEST(HtmlLayoutBlocks, AbsoluteCentring) {
  const struct {
    const char* Style;
    bool X, Y;
  } cases[] = {
      {"position:absolute;left:50%;transform:translate(-50%, 0)", true, false},
      {"position:absolute;top:50.0%;transform:translateY(-50%)", false, true},
      {"position:absolute;left:50%;top:50%;transform:translate(-50%,-50%)", true, true},
      {"position:absolute; LEFT : 50% ; transform: translateX(-50.00%)", true, false},
      {"position:absolute;margin-left:50%;transform:translate(-50%,0)", false, false},
      {"left:50%;transform:translate(-50%,0)", false, false},
  };
  for (const auto& c : cases) {
    TDoc d(std::string("<div id=x style=\"") + c.Style + "\">x</div>");
    THtmlLayoutBuilderState st;
    BeginLayoutBlock(st, mlbParagraph, 0, d.Own("x"), mlsNone, d.Id("x"));
    // Both axes are checked in each case, so a rule for one of them cannot quietly set the other.
    EXPECT_EQ(st.PendingBlock.Position->PositionCenterX, c.X) << c.Style;
    EXPECT_EQ(st.PendingBlock.Position->PositionCenterY, c.Y) << c.Style;
  }
}

TEST(HtmlLayoutBlocks, OpeningTakesTheElementOrTheFirstInlineStyle) {
  TDoc d("<h2 id=h style=\"text-transform:uppercase;color:#00f;font-size:20px\">t</h2>"
         "<span id=s style=\"text-transform:uppercase;color:#f00;font-size:12px\">u</span>");
  THtmlLayoutBuilderState st;
  const THtmlResolvedStyle h = d.Own("h");
  // The heading level comes from the resolved style of the h2, which gives 2. The uppercase
  // transform of the element is not put on the block here, whereas OpenTextBlock below does take
  // it over from the span.
  BeginLayoutBlock(st, mlbHeading, h.HeadingLevel, h, mlsNone, d.Id("h"));
  EXPECT_EQ(st.PendingBlock.Kind, mlbHeading);
  EXPECT_EQ(st.PendingBlock.Level, 2);
  EXPECT_EQ(st.PendingBlock.TextTransform, mttNone);
  // Inline content joins the styled block and does not restyle it.
  OpenTextBlock(st, d.Own("s"), d.Id("s"));
  // The heading's blue and its 20 pixels are still there although the span asks for red and 12.
  EXPECT_EQ(st.PendingBlock.FontColor, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(st.PendingBlock.FontSize, 20);
  // Resetting clears BlockStyled, so the next inline content finds no open block and has to style
  // a new one itself. Without the reset the call below would again change nothing.
  ResetPendingBlock(st);
  OpenTextBlock(st, d.Own("s"), d.Id("s"));
  EXPECT_TRUE(st.BlockStyled);
  EXPECT_EQ(st.PendingKind, mlbParagraph);
  EXPECT_EQ(st.PendingBlock.TextTransform, mttUppercase);
  EXPECT_EQ(st.PendingBlock.FontColor, 0xFFFF0000u);
  // The block opened by inline content has no element of its own, so it is traced back to the span
  // that opened it.
  EXPECT_EQ(st.PendingBlock.SourceNodeId, d.Id("s")->NodeId);
}

// Neighbouring texts become one run when style, link and source all allow it. Each part below
// changes one of these conditions while the others stay equal.
TEST(HtmlLayoutRuns, MergingFollowsStyleLinkAndSource) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  THtmlLayoutBuilderState st;
  // A null node means text without a source. Two such texts carry no offsets that could disagree,
  // so the style alone decides and they join.
  AppendParagraphTextRun(st, u"one ", s, nullptr);
  AppendParagraphTextRun(st, u"two", s, nullptr);
  ASSERT_EQ(st.PendingRuns.size(), 1u);
  EXPECT_EQ(st.PendingRuns[0].Text, u"one two");
  // Link targets compare case-blind; another colour starts a run.
  s.LinkHref = u"https://X.test/";
  // The link is new compared with "one two", so this starts the second run. The next text differs
  // only in the letter case of the host and joins it.
  AppendParagraphTextRun(st, u" a", s, nullptr);
  s.LinkHref = u"https://x.TEST/";
  AppendParagraphTextRun(st, u" b", s, nullptr);
  ASSERT_EQ(st.PendingRuns.size(), 2u);
  EXPECT_EQ(st.PendingRuns[1].Text, u" a b");
  // The link stays as it was, so the colour alone must be what forces the third run.
  s.FontColor = 0xFF112233;
  AppendParagraphTextRun(st, u" c", s, nullptr);
  EXPECT_EQ(st.PendingRuns.size(), 3u);

  // A text node keeps its source only while normalisation leaves it as it is.
  TDoc d("<p id=a>a b</p><p id=b>a  b</p>");
  // In "a  b" the double blank shrinks to one, so an offset in the run would no longer point at
  // the same character in the node. The run then gives up its source: id 0 and length 0.
  const struct {
    const char* Id;
    bool HasSource;
  } cases[] = {{"a", true}, {"b", false}};
  for (const auto& c : cases) {
    THtmlLayoutBuilderState p;
    const THtmlNode* t = FirstText(d.Id(c.Id));
    AppendParagraphTextRun(p, t->Text, d.Own(c.Id), t);
    ASSERT_EQ(p.PendingRuns.size(), 1u);
    EXPECT_EQ(p.PendingRuns[0].Text, u"a b");
    // The text is "a b" in both cases, so the source fields are the only visible difference
    // between an untouched node and a collapsed one.
    EXPECT_EQ(p.PendingRuns[0].SourceNodeId, c.HasSource ? LayoutSourceNodeId(t) : 0u) << c.Id;
    EXPECT_EQ(p.PendingRuns[0].SourceTextOffset, 0);
    EXPECT_EQ(p.PendingRuns[0].SourceTextLength, c.HasSource ? 3 : 0) << c.Id;
  }
  // Two texts of one node continue each other only when the offsets do.
  THtmlLayoutRun l, r;
  // Both runs are otherwise in their default state, so only source and offsets count. The left one
  // covers units 0 to 2, so a run starting at 3 continues it, while one starting at 4 would leave
  // a gap.
  l.SourceNodeId = r.SourceNodeId = 7;
  l.SourceTextLength = 3;
  r.SourceTextOffset = 3;
  EXPECT_TRUE(CanMergeTextRun(l, r));
  r.SourceTextOffset = 4;
  EXPECT_FALSE(CanMergeTextRun(l, r));
  // An inline-block's edges stay run edges, where a line may break.
  r.SourceTextOffset = 3;
  // The offset is back at 3, where merging was allowed, so the flag alone must prevent it. The
  // flags are tried one at a time because either side is enough.
  l.EndsInlineBlock = true;
  EXPECT_FALSE(CanMergeTextRun(l, r));
  l.EndsInlineBlock = false;
  r.StartsInlineBlock = true;
  EXPECT_FALSE(CanMergeTextRun(l, r));
}

// What white space becomes depends on what stands before it: nothing at the start of a block, a
// part of the run after text, a run of its own after an image. The checks build on one state, so
// the order of the calls matters.
TEST(HtmlLayoutRuns, WhiteSpaceBidiControlsAndTabs) {
  TDoc d("<p id=p>x<img id=i src=\"a.png\" width=20> <span id=e data-zef-editor-tab=\"1\" "
         "data-zef-tab-interval-px=\"36\">  </span></p><img id=n>");
  const THtmlResolvedStyle s = d.Own("p");
  THtmlLayoutBuilderState st;
  AppendParagraphTextRun(st, u"  ", s, nullptr);  // nothing before it
  EXPECT_TRUE(st.PendingRuns.empty());
  // Dropped blanks must not open the block either, or white space between elements would fix the
  // style of a block before its first real content.
  EXPECT_FALSE(st.BlockStyled);
  AppendParagraphTextRun(st, u"x", s, nullptr);
  // The blanks and the line feed shrink to one space that joins the run of "x", so the count stays
  // at one.
  AppendParagraphTextRun(st, u" \n ", s, nullptr);  // between texts
  ASSERT_EQ(st.PendingRuns.size(), 1u);
  // An image is always a run of its own here, so text after it cannot reach back to "x".
  AppendParagraphImageRun(st, d.Id("i"), d.Own("i"));
  AppendParagraphTextRun(st, u" \t", s, nullptr);  // after an image
  ASSERT_EQ(st.PendingRuns.size(), 3u);
  EXPECT_EQ(st.PendingRuns[1].Kind, mlrImage);
  EXPECT_EQ(st.PendingRuns[1].Replaced->ImageUrl, u"a.png");
  EXPECT_FLOAT_EQ(st.PendingRuns[1].Replaced->ImageWidth, 20);
  EXPECT_EQ(st.PendingRuns[2].Text, u" ");
  // The right-to-left mark joins the space that follows the image. When the same mark comes again
  // with a blank behind it, both add nothing, so the run ends as one space and one mark.
  AppendParagraphTextRun(st, u"\u200F", s, nullptr);
  AppendParagraphTextRun(st, u"\u200F ", s, nullptr);
  EXPECT_EQ(st.PendingRuns.back().Text, u" \u200F");
  {
    // White space between two inline elements is one space.
    THtmlLayoutBuilderState sp;
    // A separate state keeps this free of the image and the mark above. The line feed with its
    // blank leaves one space after "Alpha", and the further blank finds that space already there
    // and is dropped.
    AppendParagraphTextRun(sp, u"Alpha", s, nullptr);
    AppendParagraphTextRun(sp, u"\n ", s, nullptr);
    AppendParagraphTextRun(sp, u" ", s, nullptr);
    AppendParagraphTextRun(sp, u"beta", s, nullptr);
    ASSERT_FALSE(sp.PendingRuns.empty());
    EXPECT_EQ(sp.PendingRuns.front().Text, u"Alpha beta");
  }
  // Text in an editor tab is one TAB that never merges.
  const THtmlNode* tab = FirstText(d.Id("e"));
  // The style passed is the paragraph's, so the tab can be recognised only through the node, whose
  // parent element carries the editor attributes. Its two blanks would otherwise shrink to one
  // space.
  AppendParagraphTextRun(st, tab->Text, s, tab);
  AppendParagraphTextRun(st, u"y", s, nullptr);
  // The five runs are "x", the image, the space with the mark, the tab and "y".
  ASSERT_EQ(st.PendingRuns.size(), 5u);
  EXPECT_EQ(st.PendingRuns[3].Text, u"\t");
  EXPECT_TRUE(st.PendingRuns[3].IsTabStop);
  EXPECT_TRUE(st.PendingRuns[3].PreserveWhitespace);
  EXPECT_FLOAT_EQ(st.PendingRuns[3].TabIntervalPx, 36);
  // The interval of 36 belongs to the tab alone; the following text is back at the default of 48.
  EXPECT_FLOAT_EQ(st.PendingRuns[4].TabIntervalPx, 48);
  // An image without a source adds nothing and opens nothing.
  THtmlLayoutBuilderState empty;
  AppendParagraphImageRun(empty, d.Id("n"), d.Own("n"));
  EXPECT_TRUE(empty.PendingRuns.empty());
  EXPECT_FALSE(empty.BlockStyled);
}

// Styles set on the record: inputs bring a width, padding and border of their own.
TEST(HtmlLayoutRuns, FormControlBoxes) {
  // The inputs cover the sources of a size: a text value, a caption, an empty caption, an empty
  // value and a size given by the style. The last one has no id, so it shows the fallback for the
  // key.
  TDoc d("<input id=h type=hidden><input id=t value=\"0123456789\"><input id=b type=submit value=\"Send it\">"
         "<input id=k type=submit value=\"\"><input id=p type=text name=\" q \"><input id=w><input name=\" n \">");
  // Builds the style of one input with every size set by hand. A font size of 16 with LineHeight 0
  // gives the line of 18 that the expected heights below start from, and the content box makes
  // padding and border come on top.
  const auto style = [&d](const char* AId, float AWidth, float AHeight, float APadH, float APadV, float ABorder) {
    THtmlResolvedStyle s = d.Own(AId);
    s.FontSize = 16;
    s.LineHeight = 0;
    s.WidthPx = AWidth;
    s.HeightPx = AHeight;
    s.PaddingLeft = s.PaddingRight = APadH;
    s.PaddingTop = s.PaddingBottom = APadV;
    s.BorderWidth = ABorder;
    s.BoxSizingKind = mbxContentBox;
    return s;
  };
  THtmlLayoutBuilderState st;
  // A hidden input must leave no trace: no run, and no block opened on its behalf.
  AppendParagraphFormControlRun(st, d.Id("h"), d.Own("h"));
  EXPECT_TRUE(st.PendingRuns.empty());
  EXPECT_FALSE(st.BlockStyled);
  AppendParagraphFormControlRun(st, d.Id("t"), style("t", 0, 0, 0, 0, 0));
  AppendParagraphFormControlRun(st, d.Id("b"), style("b", 0, 0, 6, 2, 1));
  AppendParagraphFormControlRun(st, d.Id("k"), style("k", 0, 0, 0, 0, 0));
  AppendParagraphFormControlRun(st, d.Id("p"), style("p", 0, 0, 3, 2, 1));
  AppendParagraphFormControlRun(st, d.Id("w"), style("w", 50, 10, 1, 1, 2));
  // Five controls in a row stay five runs; unlike text, they do not merge with each other.
  ASSERT_EQ(st.PendingRuns.size(), 5u);
  EXPECT_TRUE(st.BlockStyled);
  const THtmlLayoutRun& text = st.PendingRuns[0];
  EXPECT_EQ(text.Kind, mlrFormControl);
  EXPECT_EQ(text.FormControlKind, hfckText);
  // The id is the key when there is one. The fourth input has both an id and a name and is found
  // under "p" as well.
  EXPECT_EQ(text.Replaced->FormControlKey, u"t");
  EXPECT_FLOAT_EQ(text.Replaced->FormControlWidth, 100);  // 10 x 8.8 + 12
  EXPECT_FLOAT_EQ(text.Replaced->FormControlHeight, 21);  // max(21, 18)
  const float caption = MeasureHtmlTextWidth(nullptr, u"Send it", 0, d.Own("b").FontFamily, 16, 0);
  // The width of the button is compared with a sum, so the caption must be wide enough that the
  // minimum of 24 cannot hide an error: 20 + 14 is already above it.
  ASSERT_GT(caption, 20);
  EXPECT_NEAR(st.PendingRuns[1].Replaced->FormControlWidth, caption + 14, 0.01);  // 6 + 6 + 2 x 1
  EXPECT_FLOAT_EQ(st.PendingRuns[1].Replaced->FormControlHeight, 24);             // 18 + 2 + 2 + 2 x 1
  // An empty caption would leave the button without a width, so the minimum applies.
  EXPECT_GE(st.PendingRuns[2].Replaced->FormControlWidth, 24);
  EXPECT_EQ(st.PendingRuns[3].Replaced->FormControlKey, u"p");
  EXPECT_FLOAT_EQ(st.PendingRuns[3].Replaced->FormControlWidth, 24);  // empty value: 0 + 8 + 12, at least 24
  EXPECT_FLOAT_EQ(st.PendingRuns[3].Replaced->FormControlHeight, 24);
  EXPECT_FLOAT_EQ(st.PendingRuns[4].Replaced->FormControlWidth, 56);  // content box: 50 + 2 x 1 + 2 x 2
  // A height from the style is taken as given: 10 + 2 x 1 + 2 x 2 = 16, and it is not raised to
  // the 21 that a control without a height gets.
  EXPECT_FLOAT_EQ(st.PendingRuns[4].Replaced->FormControlHeight, 16);
  // Without an id the name is the key.
  THtmlLayoutRun named;
  // This input has no id to look it up by, so it is reached as the last child of the common
  // parent. The blanks around its name are trimmed for the key.
  ASSERT_TRUE(BuildFormControlRun(d.Id("w")->Parent->Children.back().get(), d.Own("w"), named));
  EXPECT_EQ(named.Replaced->FormControlKey, u"n");
}

// A gap is built from Unicode spaces, wide ones first. For 40 pixels two em spaces of 16 take 32,
// and two thin spaces stand for the remaining 8. One pixel gives a hair space; a tiny or negative
// width gives nothing.
TEST(HtmlLayoutRuns, GapSpacesAndLineBreaks) {
  const struct {
    float Width;
    const char16_t* Text;
  } cases[] = {{40, u"\u2003\u2003\u2009\u2009"}, {16, u"\u2003"}, {1, u"\u200A"}, {0.1f, u""}, {-5, u""}};
  for (const auto& c : cases) {
    THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
    // Link and underline are set only so that the gap can drop them; a margin beside a link must
    // neither be underlined nor belong to the link.
    s.LinkHref = u"/l";
    s.Underline = true;
    THtmlLayoutBuilderState st;
    AppendInlineGapSpaces(st, s, c.Width);
    // No run at all counts as empty text here, which avoids reading the first element of an empty
    // list.
    const std::u16string text = st.PendingRuns.empty() ? u"" : st.PendingRuns[0].Text;
    EXPECT_EQ(text, c.Text) << c.Width;
    if (!st.PendingRuns.empty()) {
      EXPECT_TRUE(st.PendingRuns[0].LinkHref.empty());
      EXPECT_FALSE(st.PendingRuns[0].Underline);
    }
  }
  // An absurd margin is capped, not a hang.
  THtmlLayoutBuilderState huge;
  // At 16 pixels for each em space this width would ask for some 6 x 10^28 characters, so the
  // count has to be limited before the text is built.
  AppendInlineGapSpaces(huge, DefaultHtmlResolvedStyle(), 1e30f);
  ASSERT_EQ(huge.PendingRuns.size(), 1u);
  EXPECT_LE(huge.PendingRuns[0].Text.size(), 2048u);

  TDoc d("<p id=p>a<br id=b>b</p>");
  THtmlLayoutBuilderState st;
  AppendParagraphTextRun(st, u"a", d.Own("p"), nullptr);
  // The break stays apart from the text on both sides, which leaves four runs: "a", the break, "b"
  // and the space.
  AppendParagraphLineBreakRun(st, d.Id("b"), d.Own("p"));
  AppendParagraphTextRun(st, u"b", d.Own("p"), nullptr);
  // This space is wanted as it is, so it becomes a preserved run of its own. A blank passed as
  // ordinary text would have joined "b".
  AppendParagraphSpaceRun(st, d.Own("p"));
  ASSERT_EQ(st.PendingRuns.size(), 4u);
  EXPECT_EQ(st.PendingRuns[1].Text, u"\n");
  EXPECT_TRUE(st.PendingRuns[1].IsStructuralBreak);
  EXPECT_TRUE(st.PendingRuns[1].PreserveLineBreaks);
  // The break is traced to the br element itself and counts as one unit of source.
  EXPECT_EQ(st.PendingRuns[1].SourceNodeId, d.Id("b")->NodeId);
  EXPECT_EQ(st.PendingRuns[1].SourceTextLength, 1);
  EXPECT_EQ(st.PendingRuns[3].Text, u" ");
  EXPECT_TRUE(st.PendingRuns[3].PreserveWhitespace);
}

// The room beside an inline box or inline block: one no-break space whose width and the letter
// spacing a line keeps after it add up to the width; nothing for no width, a cap for a huge one.
TEST(HtmlLayoutRuns, ExactGapsAddUpToTheirWidth) {
  // The link is there to be dropped, and a font size other than the usual 16 shows that the
  // measured space follows the font.
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  s.FontSize = 13;
  s.LinkHref = u"/l";
  for (const float width : {0.5f, 2.0f, 6.0f, 12.0f, 23.5f, 80.0f}) {
    std::u16string text;
    THtmlResolvedStyle gap;
    ASSERT_TRUE(BuildInlineGapText(s, width, text, gap)) << width;
    EXPECT_EQ(text, u"\u00A0");
    // The measured width does not include the spacing behind the last character, so it is added
    // once more for the single space. For a gap narrower than the space itself, such as 0.5, the
    // spacing has to be negative.
    const float w = MeasureHtmlTextWidth(nullptr, text, 0, s.FontFamily, 13, gap.LetterSpacing) + gap.LetterSpacing;
    EXPECT_NEAR(w, width, 0.01f) << width;
    EXPECT_TRUE(gap.PreserveWhitespace);
    EXPECT_TRUE(gap.LinkHref.empty());
  }
  std::u16string text;
  THtmlResolvedStyle gap;
  // Two widths give no gap at all: one too small to see and one that is not finite. A huge but
  // finite width is still built, limited in length and with a spacing that stays finite.
  EXPECT_FALSE(BuildInlineGapText(s, 0.05f, text, gap));
  EXPECT_FALSE(BuildInlineGapText(s, std::numeric_limits<float>::infinity(), text, gap));
  ASSERT_TRUE(BuildInlineGapText(s, 1e30f, text, gap));
  EXPECT_LE(text.size(), 1024u);
  EXPECT_TRUE(std::isfinite(gap.LetterSpacing));
  // Margin, border and padding of one side.
  s.MarginLeft = 3;
  // The left side adds up to 3 + 10 + 2 = 15. The right side is its padding of 4 alone, since the
  // border is drawn on the left edge only; the side widths list the left one last.
  s.PaddingLeft = 10;
  s.BorderWidth = 2;
  s.BorderEdges = THtmlBorderEdges{hbeLeft};
  s.BorderSideWidths = {0, 0, 0, 2};
  s.PaddingRight = 4;
  EXPECT_FLOAT_EQ(InlineBoxSideSpace(s, false), 15);
  EXPECT_FLOAT_EQ(InlineBoxSideSpace(s, true), 4);
}

// In the first text the separator and the line feed at the ends go, and the reference becomes a
// plain space. In the second the word joiner vanishes, the narrow no-break space turns into a
// plain one and the no-break space at the end is trimmed.
TEST(HtmlLayoutRuns, NormalizeRunTextCleansCaptions) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  EXPECT_EQ(NormalizeRunText(u"\u2028 Buy&nbsp;now\n", s), u"Buy now");
  EXPECT_EQ(NormalizeRunText(u"a\u2060b\u202Fc\u00A0", s), u"ab c");
  s.TextTransform = mttUppercase;
  // The caption is decoded twice, first to "&amp;" and then to "&", before it is compared in
  // capitals.
  EXPECT_EQ(NormalizeRunText(u"\r\n sign &amp;amp; up \u2029", s), u"SIGN & UP");
}

// Thrice-escaped text: the tree keeps references as written; the runs decode twice on every path.
TEST(HtmlLayoutRuns, DecodingIsTwiceInParagraphAndCell) {
  for (const char* text : {"&amp;amp;amp;", "&amp;amp;lt;b&amp;amp;gt;", "&amp;amp;nbsp;x"}) {
    // The same text stands in a paragraph and in a cell because the two build their runs by
    // different routes, which must agree on text and source.
    TDoc d(std::string("<p id=p>") + text + "</p><table><tr><td id=c>" + text + "</td></tr></table>");
    const THtmlNode* pt = FirstText(d.Id("p"));
    const THtmlNode* ct = FirstText(d.Id("c"));
    THtmlLayoutBuilderState st;
    AppendParagraphTextRun(st, pt->Text, d.Own("p"), pt);
    std::vector<THtmlLayoutRun> cell;
    CollectCellRuns(d.Id("c"), d.Own("c"), d.Sheet.get(), cell, false);
    ASSERT_EQ(st.PendingRuns.size(), 1u) << text;
    ASSERT_EQ(cell.size(), 1u) << text;
    EXPECT_EQ(st.PendingRuns[0].Text, cell[0].Text) << text;
    EXPECT_EQ(st.PendingRuns[0].SourceNodeId, LayoutSourceNodeId(pt)) << text;
    EXPECT_EQ(cell[0].SourceNodeId, LayoutSourceNodeId(ct)) << text;
    // The length counts decoded units, not written ones: the first text has 13 characters in the
    // source but gives a run of 5. Decoding alone does not cost a run its source, unlike collapsed
    // blanks.
    EXPECT_EQ(st.PendingRuns[0].SourceTextLength, static_cast<int32_t>(cell[0].Text.size())) << text;
  }
  TDoc d("<p id=p>&amp;amp;amp;</p>");
  THtmlLayoutBuilderState st;
  AppendParagraphTextRun(st, FirstText(d.Id("p"))->Text, d.Own("p"), FirstText(d.Id("p")));
  // An exact value pins the number of passes, which the comparison above cannot: one pass would
  // leave "&amp;amp;" and three would leave "&".
  EXPECT_EQ(st.PendingRuns[0].Text, u"&amp;");
}

// The blocks are written as JSON and read back by path, so the test pins the names and formats
// that a reader of the dump relies on.
TEST(HtmlLayoutRuns, JsonOfBlocksReadsBack) {
  TDoc d("<p id=p>Hi &amp; bye</p><table><tr><td id=c>x<br>y</td></tr></table>");
  THtmlLayoutBuilderState st;
  AppendParagraphTextRun(st, FirstText(d.Id("p"))->Text, d.Own("p"), FirstText(d.Id("p")));
  // The text is only pending until now; without the flush the list would start with the table row.
  FlushPendingBlock(st);
  // The row is put together by hand, so no table layout is needed. The runs must be in the cell
  // before it is pushed, because the row stores a copy.
  THtmlLayoutBlock row;
  row.Kind = mlbTableRow;
  THtmlLayoutCell cell;
  CollectCellRuns(d.Id("c"), d.Own("c"), d.Sheet.get(), cell.Runs, false);
  row.CellItems.push_back(cell);
  st.Blocks.push_back(row);
  TJsonValue v;
  // Parsing has to succeed before anything below makes sense, so a failure ends the test here.
  ASSERT_TRUE(JsonTryParse(HtmlLayoutBlocksJson(st.Blocks), v));
  ASSERT_EQ(v.Count(), 2u);
  EXPECT_EQ(ZpJsonStr(v.Item(0), "Kind"), "paragraph");
  EXPECT_EQ(ZpJsonStr(v.Item(0), "Runs[0].Text"), "Hi & bye");
  // Colours are written with the alpha first, so opaque black begins with FF.
  EXPECT_EQ(ZpJsonStr(v.Item(0), "FontColor"), "#FF000000");
  EXPECT_EQ(ZpJsonStr(v.Item(1), "Kind"), "tablerow");
  // Run 1 is the br between "x" and "y". In a cell it is stored as the line separator U+2028,
  // whose UTF-8 bytes stand here, while a paragraph stores a line feed.
  EXPECT_EQ(ZpJsonStr(v.Item(1), "CellItems[0].Runs[1].Text"), "\xE2\x80\xA8");
}

}  // namespace uHtmlViewerLayout_Runs_test
