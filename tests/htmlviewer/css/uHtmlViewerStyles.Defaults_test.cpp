// What elements imply on their own: inheritance, tag defaults, the style attribute, the
// presentational attributes of older HTML and the form-control sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Defaults_test {

using zef::test::html::U;

// Searches depth first in document order and returns the first element whose id matches exactly,
// or null when there is none. The pointer belongs to the tree, so the tree's owner has to outlive
// it. The search takes one stack frame per tree level, which is why the deep test at the end puts
// its id on the outermost element: the search returns before it goes down into the spans.
const THtmlNode* ById(const THtmlNode* ANode, std::u16string_view AId) {
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == AId) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = ById(c.get(), AId)) return f;
  return nullptr;
}

// The defaults of the element with id "x", its ancestors resolved first.
THtmlResolvedStyle DefaultsOfX(const std::string& AHtml) {
  // This owner has to stay in scope to the end of the function, because x and path only point into
  // its tree.
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(U(AHtml));
  const THtmlNode* x = ById(root.get(), u"x");
  // A fatal ASSERT needs a void function, so a missing x is recorded as a failure here and a
  // value-initialised style goes back to the caller.
  EXPECT_NE(x, nullptr) << AHtml;
  if (!x) return {};
  // Walks up from x through Parent and inserts each element at the front, so the outermost element
  // ends up first and x last. Nodes that are not elements are left out, since there are no tag
  // defaults to resolve for them.
  std::vector<const THtmlNode*> path;
  for (const THtmlNode* n = x; n; n = n->Parent)
    if (n->Kind == hnElement) path.insert(path.begin(), n);
  // The outermost element has no parent style, so the plain defaults take that place.
  THtmlResolvedStyle style = DefaultHtmlResolvedStyle();
  // Each result is the parent style of the next step, so the order of path matters. For a p inside
  // a div of 20px the div's step yields font size 20, and the p then counts its 1em margins from
  // it, which gives 20.
  for (const THtmlNode* n : path) style = ResolveHtmlElementDefaults(n, style);
  return style;
}

TEST(HtmlCssDefaults, TagsAttributesAndFormControls) {
  // One row is a piece of HTML and a condition on the style of its element with id x. A condition
  // names just the fields the row is about, so a change to some other default does not break it.
  struct TCase {
    const char* Html;
    std::function<bool(const THtmlResolvedStyle&)> Holds;
  };
  // Lengths are px and colours are 0xAARRGGBB, so #123456 is expected as 0xFF123456. Rows that
  // differ in one detail belong together: the second shows that the first result really comes from
  // that detail.
  const TCase cases[] = {
      {"<div style='font-size:20px'><p id=x>t</p></div>", [](auto& s) { return s.MarginTop == 20 && s.MarginBottom == 20; }},
      {"<ul><li><ul id=x><li>t</ul></ul>", [](auto& s) { return s.ListStyleType == mlstCircle && s.PaddingLeft == 40; }},
      {"<ul><li><ul><li><ul id=x><li>t</ul></ul></ul>", [](auto& s) { return s.ListStyleType == mlstSquare; }},
      {"<ul><li><ul><li><ol id=x><li>t</ol></ul></ul>", [](auto& s) { return s.ListStyleType == mlstDecimal; }},
      {"<ol id=x type=a><li>t</ol>", [](auto& s) { return s.ListStyleType == mlstLowerAlpha; }},
      {"<ul id=x type=square><li>t</ul>", [](auto& s) { return s.ListStyleType == mlstSquare; }},
      {"<ul><li><ul id=x type=1><li>t</ul></ul>", [](auto& s) { return s.ListStyleType == mlstCircle; }},
      {"<ol><li id=x type=I>t</ol>", [](auto& s) { return s.ListStyleType == mlstUpperRoman && s.Display == mdListItem; }},
      {"<ul><li id=x type=I>t</ul>", [](auto& s) { return s.ListStyleType == mlstDisc; }},
      {"<a id=x href=h><div>d</div></a>", [](auto& s) {
         // Block content turns the link into a block and takes away the underline and the link
         // colour, but the target stays. With plain text inside, as in the next row, it is inline,
         // underlined and 0xFF4169E1.
         return s.Display == mdBlock && !s.Underline && s.FontColor == 0xFF000000 && s.LinkHref == u"h";
       }},
      {"<a id=x href=h>text</a>", [](auto& s) { return s.Display == mdInline && s.Underline && s.FontColor == 0xFF4169E1; }},
      // An anchor without href is no link: the text's look.
      {"<p style='color:#123456'><a id=x>text</a></p>", [](auto& s) { return !s.Underline && s.FontColor == 0xFF123456; }},
      // Lists inside lists have no margin above or below; the outer one keeps a line of each.
      {"<ol><li><ul id=x><li>t</ul></ol>", [](auto& s) { return s.MarginTop == 0 && s.MarginBottom == 0; }},
      {"<ul><li><div><dl id=x><dt>t</dl></div></ul>", [](auto& s) { return s.MarginTop == 0; }},
      {"<div><ul id=x><li>t</ul></div>", [](auto& s) { return s.MarginTop == 16 && s.MarginBottom == 16; }},
      // The marker position is inherited; the shorthand sets it too.
      {"<ul style='list-style:inside square'><li id=x>t</ul>", [](auto& s) {
         // The li has no style of its own, so both values can only come from the list around it.
         return s.ListMarkerInside && s.ListStyleType == mlstSquare;
       }},
      {"<ul style='list-style-position:inside'><li id=x style='list-style-position:outside'>t</ul>", [](auto& s) {
         // The item's own declaration wins over the inherited inside.
         return !s.ListMarkerInside;
       }},
      // The auto margins of a float count as 0.
      {"<div id=x style='float:left;margin:0 auto'>t</div>", [](auto& s) {
         return s.FloatKind == mfLeft && !s.MarginLeftAuto && !s.MarginRightAuto;
       }},
      // Widths in em count the element's font size.
      {"<div id=x style='font-size:20px;max-width:30em;width:10em'>t</div>", [](auto& s) {
         // The em is the 20px set in the same attribute, not the inherited 16: 30 * 20 = 600 and
         // 10 * 20 = 200.
         return s.MaxWidthPx == 600 && s.WidthPx == 200;
       }},
      {"<a id=x class='big-Buttons'>text</a>", [](auto& s) { return s.Display == mdButton; }},
      {"<font size=5><table id=x><tr><td>t</table></font>", [](auto& s) {
         // A table starts again at 16px: neither the size of the font element around it nor the
         // flag that marks such a size gets through.
         return s.FontSize == 16 && !s.FontSizeFromLegacyFontTag && s.Display == mdTable;
       }},
      {"<font id=x size=5 color=red face='Arial, arial'>t</font>", [](auto& s) {
         // Only the first family of the face list is expected. For size=5 the row asks for no more
         // than a size above the default 16.
         return s.FontSizeFromLegacyFontTag && s.FontSize > 16 && s.FontColor == 0xFFFF0000 && s.FontFamily == u"Arial";
       }},
      {"<body id=x marginwidth=0>t</body>", [](auto& s) {
         // marginwidth reaches the two sides only; top and bottom keep the body's 8.
         return s.MarginLeft == 0 && s.MarginRight == 0 && s.MarginTop == 8 && s.MarginBottom == 8;
       }},
      {"<table><tr><td id=x width=50%>t</table>", [](auto& s) { return s.WidthPercent == 50 && s.WidthPx == 0; }},
      {"<table><tr><td id=x width=120 height=30>t</table>", [](auto& s) { return s.WidthPx == 120 && s.HeightPx == 30; }},
      {"<div id=x width=120>t</div>", [](auto& s) { return s.WidthPx == 0 && s.WidthPercent == 0; }},
      {"<div id=x style='min-width:300px; max-width:200px'>t</div>", [](auto& s) { return s.MinWidthPx == 200; }},
      {"<table id=x align=center cellpadding=4 border=1><tr><td>t</table>", [](auto& s) {
         // On a table align=center moves the box, by way of auto side margins, and leaves the
         // alignment of its text alone.
         return s.MarginLeftAuto && s.MarginRightAuto && s.PaddingTop == 0 && s.BorderWidth == 1 &&
                s.TextAlign == mtaAuto;
       }},
      // cellpadding pads each cell of its own table (through a row group too), never the table
      {"<table cellpadding=4><tbody><tr><td id=x>t</table>", [](auto& s) {
         return s.PaddingLeft == 4 && s.PaddingTop == 4 && s.PaddingRight == 4 && s.PaddingBottom == 4;
       }},
      {"<table cellpadding=4><tr><th id=x style='padding-left:9px'>t</table>", [](auto& s) {
         // The style attribute replaces the one side it names, and the top keeps the 4 of
         // cellpadding.
         return s.PaddingLeft == 9 && s.PaddingTop == 4;
       }},
      // A cell of a table without cellpadding has the user agent's 1 px.
      {"<table cellpadding=4><tr><td><table><tr><td id=x>t</table></table>", [](auto& s) { return s.PaddingTop == 1; }},
      {"<table><tr><td id=x>t</table>", [](auto& s) { return s.PaddingLeft == 1 && s.PaddingBottom == 1; }},
      {"<table><tr><td id=x style='padding:0'>t</table>", [](auto& s) { return s.PaddingLeft == 0; }},
      {"<table cellpadding=4><tr><td><div id=x>t</div></table>", [](auto& s) { return s.PaddingTop == 0; }},
      {"<p id=x align=right style='direction:ltr' dir=rtl>t</p>", [](auto& s) {
         return s.TextAlign == mtaRight && s.TextDirection == mtdLtr;  // dir yields to the style
       }},
      {"<bdi id=x>t</bdi>", [](auto& s) { return s.UnicodeBidiKind == mubIsolate && s.TextDirection == mtdAuto; }},
      {"<input id=x>", [](auto& s) { return s.Display == mdButton && s.WidthPx == 169 && s.HeightPx == 15; }},
      {"<input id=x size=10>", [](auto& s) { return s.WidthPx == 99; }},
      {"<input id=x type=search size=10>", [](auto& s) { return s.WidthPx == 107 && s.HeightPx == 21; }},
      {"<input id=x type=HIDDEN>", [](auto& s) { return s.Display == mdHidden; }},
      {"<input id=x type=checkbox>", [](auto& s) { return s.WidthPx == 13 && s.BorderWidth == 0; }},
      {"<button id=x>b</button>", [](auto& s) { return s.TextAlign == mtaCenter && s.PaddingLeft == 6 && s.BackgroundColor == 0xFFE9E9ED; }},
      {"<select id=x><option>12345678901</option><option>b</option></select>", [](auto& s) {
         // The width follows the option text: 90 with these two options, against 30 for the select
         // without options two rows below.
         return s.WidthPx == 90 && s.HeightPx == 19;
       }},
      {"<select id=x multiple><option>12345678901</option></select>", [](auto& s) { return s.HeightPx == 70; }},
      {"<select id=x></select>", [](auto& s) { return s.WidthPx == 30; }},
      {"<textarea id=x cols=40 rows=3></textarea>", [](auto& s) {
         // The height is 15 for each of the 3 rows. In the next row neither number is usable, and
         // the result is the fallback of 162 by 30, the height of two such rows.
         return s.WidthPx == 308 && s.HeightPx == 45 && s.Monospace && s.BorderWidth == 1;
       }},
      {"<textarea id=x cols=x rows=-1></textarea>", [](auto& s) { return s.WidthPx == 162 && s.HeightPx == 30; }},
      {"<div id=x class='x hidden_module'>t</div>", [](auto& s) { return s.Display == mdHidden; }},
      {"<span id=x style='foo: inline-block'>t</span>", [](auto& s) { return s.Display == mdBlock && s.IsInlineBlock; }},
      {"<span id=x style='visibility:hidden; line-height:0'>t</span>", [](auto& s) { return s.Display == mdHidden; }},
      {"<span id=x style='visibility:hidden; line-height:0; background-color:red'>t</span>", [](auto& s) {
         // A background colour is enough to keep the span on the page, although the same two other
         // declarations hide it in the row above. A line height of 0 alone hides nothing either,
         // as the row below shows.
         return s.Display == mdInline;
       }},
      {"<span id=x style='line-height:0'>t</span>", [](auto& s) { return s.Display == mdInline; }},
      {"<img id=x style='display:block'>", [](auto& s) { return s.Display == mdImage && s.ReplacedIsBlock; }},
      // Heading sizes are ems of the inherited size.
      {"<h2 id=x>t</h2>", [](auto& s) { return s.FontSize == 24 && s.Bold && s.HeadingLevel == 2; }},
      {"<div style='font-size:20px'><h1 id=x>t</h1></div>", [](auto& s) { return s.FontSize == 40 && s.MarginTop > 26.7f && s.MarginTop < 26.9f; }},
      {"<div style='font-size:20px'><blockquote id=x>t</blockquote></div>", [](auto& s) {
         // The margins above and below are 1em of the inherited 20, while the sides are 40.
         return s.MarginTop == 20 && s.MarginBottom == 20 && s.MarginLeft == 40 && s.MarginRight == 40;
       }},
      {"<pre id=x>t</pre>", [](auto& s) {
         // Monospace text without a stated size is 13px, and the 1em margins follow that. A size
         // stated by an ancestor switches this off, even when it is 16px, as the next two rows
         // show. Leaving monospace for Arial further down gives 16 again.
         return s.FontSize == 13 && s.MarginTop == 13 && s.MarginBottom == 13 && s.FontFamily == u"monospace" &&
                s.PreserveWhitespace;
       }},
      {"<div style='font-size:20px'><pre id=x>t</pre></div>", [](auto& s) { return s.FontSize == 20 && s.MarginTop == 20; }},
      {"<div style='font-size:16px'><pre id=x>t</pre></div>", [](auto& s) { return s.FontSize == 16 && s.MarginTop == 16; }},
      {"<pre style='font-family:Arial'><span id=x>t</span></pre>", [](auto& s) { return s.FontSize == 16; }},
      {"<div style='font-family:monospace'><b id=x>t</b></div>", [](auto& s) { return s.FontSize == 13; }},
      {"<pre><span id=x style='font-family:Arial'>t</span></pre>", [](auto& s) { return s.FontSize == 16; }},
      {"<h6 id=x style='font-family:Arial'>t</h6>", [](auto& s) { return std::fabs(s.FontSize - 10.72f) < 0.01f; }},
      // A box clipped to a zero height shows nothing; a padding, border or margin keeps it on the page.
      {"<div id=x style='max-height:0;overflow:hidden'>preheader</div>", [](auto& s) { return s.Display == mdHidden; }},
      {"<div id=x style='max-height:0px;overflow:hidden;padding:4px'>t</div>", [](auto& s) { return s.Display == mdBlock; }},
      {"<div id=x style='max-height:0;overflow:hidden;margin-top:8px'>t</div>", [](auto& s) { return s.Display == mdBlock; }},
      {"<div id=x style='max-height:0'>t</div>", [](auto& s) { return s.Display == mdBlock; }},
      {"<span id=x style='max-height:0;overflow:hidden'>t</span>", [](auto& s) { return s.Display == mdInline; }},
      {"<table><tr id=x style='margin:5px; width:40px'><td>t</table>", [](auto& s) {
         // A table row takes neither margin nor width from its style attribute.
         return s.Display == mdTableRow && s.MarginTop == 0 && s.WidthPx == 0;
       }},
  };
  // Each row is parsed and resolved afresh, so the order of the rows does not matter. The check is
  // not fatal, so one run reports all failing rows, each with its HTML.
  for (const TCase& c : cases) EXPECT_TRUE(c.Holds(DefaultsOfX(c.Html))) << c.Html;
}

// A picture's side margins from its align (quirks mode only), hspace and vspace; the style
// attribute's margins stay.
TEST(HtmlCssDefaults, PictureMarginsOfAlignAndSpaceAttributes) {
  // Attrs goes into the img tag as it stands, and the four numbers are the margins expected in px.
  struct TCase {
    const char* Attrs;
    bool Quirks;
    float Left, Right, Top, Bottom;
  };
  // In quirks mode align=left leaves 3px on the right of the picture and align=right 3px on the
  // left. hspace replaces both sides, even when it is 0, and works outside quirks mode too. A
  // margin from the style attribute wins for its own side only: hspace=10 with margin-left:2px
  // gives 2 and 10.
  const TCase cases[] = {
      {"align=left", true, 0, 3, 0, 0},
      {"align=RIGHT", true, 3, 0, 0, 0},
      {"align=left", false, 0, 0, 0, 0},
      {"align=middle", true, 0, 0, 0, 0},
      {"align=left hspace=10", true, 10, 10, 0, 0},
      {"align=right hspace=0", true, 0, 0, 0, 0},
      {"hspace=4 vspace=6", false, 4, 4, 6, 6},
      {"align=left style='margin:1px'", true, 1, 1, 1, 1},
      {"align=left hspace=10 style='margin-left:2px'", false, 2, 10, 0, 0},
  };
  // The mode is state shared with the resolver and reached through a reference, so the value found
  // here has to be put back for other tests. The checks in the loop are EXPECT and not ASSERT,
  // because a fatal one would leave the function before the restore.
  const bool own = HtmlStylesQuirksMode();
  for (const TCase& c : cases) {
    // Has to be set before the style is resolved, and for each row, since the previous row may
    // have left the other mode.
    HtmlStylesQuirksMode() = c.Quirks;
    // The p around the picture has margins of its own above and below. The zeros expected for Top
    // and Bottom therefore also show that margins do not pass to a child.
    const THtmlResolvedStyle s = DefaultsOfX(std::string("<p><img id=x src=a.png ") + c.Attrs + "></p>");
    EXPECT_EQ(s.MarginLeft, c.Left) << c.Attrs << " quirks " << c.Quirks;
    EXPECT_EQ(s.MarginRight, c.Right) << c.Attrs << " quirks " << c.Quirks;
    EXPECT_EQ(s.MarginTop, c.Top) << c.Attrs << " quirks " << c.Quirks;
    EXPECT_EQ(s.MarginBottom, c.Bottom) << c.Attrs << " quirks " << c.Quirks;
  }
  HtmlStylesQuirksMode() = own;
}

// Fills a parent with inherited and non-inherited values, all different from the defaults, and
// compares the child with a record built by hand. A field that should pass on but is lost, or one
// that leaks through, makes the two records differ.
TEST(HtmlCssDefaults, InheritanceKeepsOnlyInheritedFields) {
  THtmlResolvedStyle parent = DefaultHtmlResolvedStyle();
  parent.FontSize = 30;
  parent.Bold = true;
  parent.TextAlign = mtaCenter;
  parent.LinkHref = u"h";
  SetCssCustomProperty(parent, u"--a", u"1");
  // From here on the fields belong to the parent's own box. They are missing from the expected
  // record below, so the child has to show their defaults.
  parent.Display = mdTable;
  parent.MarginTop = 5;
  parent.BackgroundColor = 0xFFFF0000;
  parent.WidthPx = 100;
  const THtmlResolvedStyle child = InheritResolvedStyle(parent);
  THtmlResolvedStyle want = DefaultHtmlResolvedStyle();
  want.FontSize = 30;
  want.Bold = true;
  want.TextAlign = mtaCenter;
  want.LinkHref = u"h";
  // Custom properties are kept as names and values in two separate members, so both have to pass
  // on together.
  want.CustomPropertyNames = parent.CustomPropertyNames;
  want.CustomPropertyValues = parent.CustomPropertyValues;
  EXPECT_TRUE(child == want);
}

// Resolves a font element whose size attribute and style attribute disagree, then applies the old
// attributes a second time as the cascade does. The two steps end in different sizes, so a caller
// of the second one has to apply the style attribute after it.
TEST(HtmlCssDefaults, LegacyAttributesAgainInTheCascade) {
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(u"<font id=x size=1 color=blue style='font-size:30px'>t</font>");
  const THtmlNode* x = ById(root.get(), u"x");
  // The element is resolved directly against the defaults, without its ancestors, so the sizes
  // below come from its own attributes alone.
  THtmlResolvedStyle s = ResolveHtmlElementDefaults(x, DefaultHtmlResolvedStyle());
  EXPECT_EQ(s.FontSize, 30);  // the style attribute wins over size in the defaults
  // Handing over the style text does not stop size=1 from writing its 10 over the 30 that is
  // already there.
  ApplyLegacyColorAndFontAttributes(x, s, u"font-size:30px");
  EXPECT_EQ(s.FontSize, 10);  // the cascade applies the style attribute once more afterwards
  EXPECT_EQ(s.FontColor, 0xFF0000FFu);
}

// An anchor becomes a block when there is block content at any depth inside it. Here the only
// block is the p below 20000 open spans, so the search has to go all the way down, and with one
// stack frame per level it could run out of stack.
TEST(HtmlCssDefaults, DeepLinkContentNeedsNoDeepStack) {
  std::string html = "<a id=x>";
  for (int i = 0; i < 20000; ++i) html += "<span>";
  html += "<p>t";
  // The path to x holds only the anchor and its ancestors, so the depth below it matters to the
  // content search and not to the loop over the path.
  EXPECT_EQ(DefaultsOfX(html).Display, mdBlock);
  // The name is given in capitals, so the lookup has to ignore case, and a table's row group
  // counts as block level.
  EXPECT_TRUE(IsBlockLevelTagName(u"TBODY"));
  EXPECT_FALSE(IsBlockLevelTagName(u"span"));
}

}  // namespace uHtmlViewerStyles_Defaults_test
