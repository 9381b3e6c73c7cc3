// The builder's text and value routines: white-space normalisation, editor tab attributes,
// attribute lengths and heights, tracking pixels and the needle test.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Text_test {

using zef::test::html::ElementById;
using zef::test::html::U;
using zef::test::html::U8;

TEST(HtmlLayoutText, NormalizeByWhiteSpaceMode) {
  struct TCase {
    std::u16string Text;
    // Whitespace keeps blanks as written and LineBreaks keeps line feeds. With Whitespace on, the
    // breaks stay in either case, so the second flag matters only while blanks collapse.
    bool Whitespace, LineBreaks;
    std::u16string Want;
  };
  // With LineBreaks alone, blanks beside a break and at both ends vanish; with neither flag, one
  // space stays at each end. The order of the break steps shows in CR LF CR: CR LF becomes LF
  // first, then the LF CR this leaves becomes one LF. References are decoded before collapsing, so
  // &#10; and &#9; end up as spaces. Two decoding passes turn &amp;amp;amp; into &amp; and stop
  // there.
  const TCase cases[] = {
      {u"a  \t\nb", false, false, u"a b"},
      {u"a  \t\nb", false, true, u"a\nb"},
      {u"a  \t\nb", true, false, u"a  \t\nb"},
      {u"a  \t\nb", true, true, u"a  \t\nb"},
      {u"  lead and trail  ", false, false, u" lead and trail "},
      {u"  x  y \n  z  ", false, true, u"x y\nz"},
      {u"\n\n", false, true, u"\n\n"},
      // Line breaks: CR LF, then LF CR, then every other CR become one LF each.
      {u"a\r\r\nb", true, false, u"a\n\nb"},
      {u"a\n\rb\r\nc\rd", true, false, u"a\nb\nc\nd"},
      {u"a\r\n\rb", true, false, u"a\nb"},
      // References: decoded twice, no-break spaces in any case, never collapsed.
      {u"&amp;nbsp; x", false, false, u"\u00A0 x"},
      {u"&NBSP;&Nbsp;", false, false, u"\u00A0\u00A0"},
      {u"\u00A0\u00A0  \u00A0", false, false, u"\u00A0\u00A0 \u00A0"},
      {u"&amp;lt;b&amp;gt; &amp;amp;amp;", false, false, u"<b> &amp;"},
      {u"&eacute;&#x1F600;&#233;&hellip;", false, false, u"\u00E9\U0001F600\u00E9\u2026"},
      {u"AT&T &unknown; &", false, false, u"AT&T &unknown; &"},
      {u"&#10;x&#9;y", false, false, u" x y"},
      {u"", false, false, u""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(U8(NormalizeHtmlText(c.Text, c.Whitespace, c.LineBreaks)), U8(c.Want))
        << U8(c.Text) << " ws=" << c.Whitespace << " lb=" << c.LineBreaks;
  // Only U+0020 is collapsed by this routine: the two tabs in the middle stay.
  EXPECT_EQ(CollapseSpaceRuns(u"  a\t\t b   "), u" a\t\t b ");
  // Trimming stops at the first character that is not a plain space, so the tab and the no-break
  // space remain with the blanks inside them.
  EXPECT_EQ(TrimSpaceChars(u" \t a \u00A0 "), u"\t a \u00A0");
}

TEST(HtmlLayoutText, EditorTabAttributes) {
  struct TCase {
    const char* Html;
    bool Found;
    float Interval, Position;
    THtmlEditorTabAlignment Alignment;
    THtmlEditorTabLeader Leader;
  };
  // An interval that is too small or unreadable comes back as 48, so 4 and 12,5 give the same
  // result, while 12.5 is kept. A position below 8 falls to 0, so 8 stays and 7.9 does not, and
  // 250000 is cut to 100000. Unknown words for alignment and leader mean left and none.
  const TCase cases[] = {
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=4 data-zef-tab-position-px=250000"
       " data-zef-tab-alignment=CENTER><b id=x>t</b></span>",
       true, 48, 100000, hetaCenter, hetlNone},
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=' 12.5 ' data-zef-tab-position-px=8"
       " data-zef-tab-alignment=decimal data-zef-tab-leader=Middle-Dot id=x>t</span>",
       true, 12.5f, 8, hetaDecimal, hetlMiddleDot},
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=12,5 data-zef-tab-position-px=7.9"
       " data-zef-tab-alignment=justify data-zef-tab-leader=stars id=x>t</span>",
       true, 48, 0, hetaLeft, hetlNone},
      // "true" is no editor tab: the walk goes on to the outer element.
      {"<p data-zef-editor-tab=1 data-zef-tab-leader=dots><span data-zef-editor-tab=true"
       " data-zef-tab-leader=dashes id=x>t</span></p>",
       true, 48, 0, hetaLeft, hetlDots},
      {"<p data-zef-editor-tab=01><span id=x>t</span></p>", false, 48, 0, hetaLeft, hetlNone},
      // Numbers a float cannot hold count as unreadable.
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=1e309 data-zef-tab-position-px=1e309 id=x>t</span>", true,
       48, 0, hetaLeft, hetlNone},
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=inf data-zef-tab-position-px=nan id=x>t</span>", true, 48,
       0, hetaLeft, hetlNone},
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=1e3 data-zef-tab-leader=underline id=x>t</span>", true,
       1000, 0, hetaLeft, hetlUnderline},
      // A double beyond the float range stays a finite float.
      {"<span data-zef-editor-tab=1 data-zef-tab-interval-px=1e300 id=x>t</span>", true, 1e30f, 0, hetaLeft, hetlNone},
  };
  for (const TCase& c : cases) {
    // The tree owns x, so root has to stay in scope for the whole round.
    const auto root = ParseHtmlTree(U(c.Html));
    const THtmlNode* x = ElementById(root.get(), u"x");
    ASSERT_NE(x, nullptr) << c.Html;
    // No case expects these four starting values, so an output the call fails to write is noticed.
    // That holds for the case without a tab too, where the defaults must still be written.
    float interval = -1, position = -1;
    THtmlEditorTabAlignment alignment = hetaRight;
    THtmlEditorTabLeader leader = hetlDashes;
    // Started from the text node: non-elements are passed over.
    EXPECT_EQ(ReadEditorTabAttributes(x->Children[0].get(), interval, position, alignment, leader), c.Found) << c.Html;
    EXPECT_EQ(interval, c.Interval) << c.Html;
    EXPECT_EQ(position, c.Position) << c.Html;
    EXPECT_EQ(alignment, c.Alignment) << c.Html;
    EXPECT_EQ(leader, c.Leader) << c.Html;
  }
}

TEST(HtmlLayoutText, EditorPlaceholdersAndExactMarkers) {
  const auto root = ParseHtmlTree(
      u"<p data-zef-editor-placeholder=1><span id=a>x</span></p><p data-zef-editor-placeholder=yes>"
      u"<span id=b>y</span></p><span id=c>z</span>");
  // The walk starts at the text node and finds the marker on the p two levels up.
  EXPECT_TRUE(IsInEditorPlaceholder(ElementById(root.get(), u"a")->Children[0].get()));
  // Any value other than 1 is no marker, even one that reads like a yes.
  EXPECT_FALSE(IsInEditorPlaceholder(ElementById(root.get(), u"b")));
  EXPECT_FALSE(IsInEditorPlaceholder(ElementById(root.get(), u"c")));
  EXPECT_FALSE(IsInEditorPlaceholder(nullptr));
  // Exactly "1": a value with blanks (as an edit may write it) is neither marker.
  THtmlNode n(hnElement);
  n.TagName = u"span";
  // One value has its blank in front and the other behind, so between them the two calls cover
  // both ends.
  n.Attributes.Add(u"data-zef-editor-placeholder", u" 1");
  n.Attributes.Add(u"data-zef-editor-tab", u"1 ");
  float interval = 0, position = 0;
  THtmlEditorTabAlignment alignment;
  THtmlEditorTabLeader leader;
  EXPECT_FALSE(IsInEditorPlaceholder(&n));
  EXPECT_FALSE(ReadEditorTabAttributes(&n, interval, position, alignment, leader));
}

TEST(HtmlLayoutText, AttributePixelLengths) {
  struct TCase {
    const char16_t* Text;
    float Want;
  };
  // Three outcomes are kept apart. Readable numbers are held between 1 and 32768, so 0 and -5 give
  // 1 and 99999 gives 32768. Blank text and percentages return the caller's fallback. Everything
  // else, keywords included, gives 0. One px suffix is taken off and the rest must be a whole
  // number or decimal, so 12px px fails.
  const TCase cases[] = {
      {u"120px", 120}, {u" 120PX ", 120}, {u"120", 120},     {u"0", 1},          {u"0px", 1},
      {u"99999", 32768}, {u"-5", 1},    {u"50%", -7},     {u"auto", 0},       {u"NONE", 0},
      {u"revert", 0},  {u"tenpx", 0},   {u"", -7},         {u"   ", -7},       {u"12.5px", 12.5f},
      {u"1e309", 0},   {u"nan", 0},     {u"NaNpx", 0},     {u"inf", 0},        {u"1e3", 1000},
      {u"12px px", 0}, {u"１２", 0},    {u"0x10", 0},      {u"+7", 7},
  };
  // The fallback of -7 lies outside anything the routine computes itself, which tells it from a
  // parsed length and from 0.
  for (const TCase& c : cases) EXPECT_EQ(ParseCssPixelLength(c.Text, -7), c.Want) << U8(c.Text);
}

TEST(HtmlLayoutText, DeclaredHeights) {
  struct TCase {
    const char* Html;
    float StyleHeight;
    float Want;
  };
  // A height in the style attribute decides before the height attribute, and the last declaration
  // wins: inherit after 30px gives 0, the other way round 30. Keywords such as auto also give 0
  // and do not fall back to the attribute's 40. The name must match whole, so line-height does not
  // count as a height.
  const TCase cases[] = {
      {"<img id=x height=40 style='height:auto !important'>", 55, 0},
      {"<img id=x height=40 style='HEIGHT : Revert-Layer'>", 55, 0},
      {"<img id=x height=40 style='height:30px'>", 30, 30},
      {"<img id=x height=40 style='height:30px;height:inherit'>", 30, 0},
      {"<img id=x height=40 style='height:inherit;height:30px'>", 30, 30},
      {"<img id=x height=40 style='width:10px;line-height:3'>", 55, 40},
      {"<img id=x height=40px>", 55, 40},
      {"<img id=x height=50%>", 55, 0},
      {"<img id=x>", 55, 0},
      {"<img id=x style='height:1e40px'>", -3, 0},
  };
  for (const TCase& c : cases) {
    const auto root = ParseHtmlTree(U(c.Html));
    THtmlResolvedStyle style;
    // The resolved height is set by hand and is used only if the element's style text declares a
    // height. The image without any declaration therefore gives 0 and not 55, and a negative value
    // such as -3 gives 0 as well.
    style.HeightPx = c.StyleHeight;
    EXPECT_EQ(ResolveDeclaredHeightPx(ElementById(root.get(), u"x"), style), c.Want) << c.Html;
  }
}

TEST(HtmlLayoutText, TrackingPixelsAndNeedles) {
  struct TCase {
    const char16_t* Url;
    const char16_t* Alt;
    float Width, Height;
    bool Want;
  };
  // Size, alt text and address must all agree. One side of 1 px is enough, as 600 by 1 shows, but
  // 2 by 2 is too large. An alt of blanks counts as empty, and a real one rules the image out. A 1
  // by 1 image with an ordinary address is not taken either.
  const TCase cases[] = {
      {u"https://m.example/q/abc.gif", u"", 1, 1, true},
      {u"https://m.example/q/abc.gif", u"Logo", 1, 1, false},
      {u"https://m.example/OPEN?id=3", u"  ", 600, 1, true},
      {u"https://m.example/Track.png", u"", 1, 300, true},
      {u"https://m.example/logo.png", u"", 1, 1, false},
      {u"https://m.example/open.png", u"", 2, 2, false},
      {u"   ", u"", 1, 1, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsTrackingPixelImage(c.Url, c.Alt, c.Width, c.Height), c.Want) << U8(c.Url) << " " << c.Width;
  // Needles are lowered as well as the text, so one in capitals still matches.
  EXPECT_TRUE(ContainsAnyLowerText(u"Footer-Links", {u"nav", u"FOOTER"}));
  // Lowering works character by character: ß is not spelled out as ss. An empty needle matches
  // nothing, though it would be found in any string by a plain search.
  EXPECT_FALSE(ContainsAnyLowerText(u"Fußzeile", {u"FUSS", u""}));
  // A needle may run across a blank: "o b" is found where hero ends and banner begins.
  EXPECT_TRUE(ContainsAnyLowerText(u"HERO banner", std::vector<std::u16string>{u"x", u"o b"}));
}

}  // namespace uHtmlViewerLayout_Text_test
