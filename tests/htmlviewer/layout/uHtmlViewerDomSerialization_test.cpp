// Subtrees written back as HTML: source ids, escaping, the styled serializer, split links, node
// paths, the compact-table tests, table extraction and the inline-block fallback. Every text
// written here is parsed again by html5lib and by our parser, which must agree.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerDomSerialization_test {

using zef::test::html::DumpTree;
using zef::test::html::ElementById;
using zef::test::html::Html5libTrees;
using zef::test::html::U;
using zef::test::html::U8;

// A parsed document with its stylesheet, as the layout has them.
struct TDoc {
  // Owns the tree. Id and the tests hand out raw pointers into it, so a TDoc has to outlive the
  // nodes taken from it; a temporary TDoc lasts to the end of its full expression, long enough for
  // a call that returns a string.
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  // Tree and stylesheet are both parsed from the same text, but the width goes to the stylesheet
  // alone: two documents of different width have the same nodes and may differ in their rules.
  explicit TDoc(std::string_view html, float width = 800)
      : Root(ParseHtmlTree(U(html))), Sheet(ParseDocumentStylesheet(U(html), width)) {}
  const THtmlNode* Id(const char* id) const { return ElementById(Root.get(), U(id)); }
  // Resolves a node's style the way inheritance runs: collect the element chain from the node
  // upwards, then resolve it from the outermost element down, each step taking the style before it
  // as its parent. For a p in a div the order is html, body, div, p.
  THtmlResolvedStyle StyleOf(const THtmlNode* n) const {
    std::vector<const THtmlNode*> chain;
    // The loop ends at the node without a parent, so the document root is not part of the chain;
    // the default style stands in its place.
    for (const THtmlNode* a = n; a && a->Parent; a = a->Parent)
      if (a->Kind == hnElement) chain.push_back(a);
    THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
    // The chain was collected inside out, hence the reverse walk. Walked forwards, a parent's
    // style would be resolved from its child's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s = ResolveHtmlNodeStyle(*it, s, Sheet.get());
    return s;
  }
  // SerializeStyledNodeHtml resolves the node it is given and so takes the style of the parent,
  // while the calls that write a node's children take StyleOf of the node itself. An element
  // straight under the document gets the default style.
  THtmlResolvedStyle ParentStyleOf(const THtmlNode* n) const {
    return n->Parent && n->Parent->Kind == hnElement ? StyleOf(n->Parent) : DefaultHtmlResolvedStyle();
  }
};

// Builds a detached element without the parser, so a test can set a tag, letter case or id that
// parsing would not give. The id is what the serializers write as source id; 0 stands for none.
std::unique_ptr<THtmlNode> Element(std::u16string_view tag, uint64_t id = 0) {
  auto e = zef::html::detail::NewElement(tag);
  e->NodeId = id;
  return e;
}

// The text counterpart of Element. With an id above 0 the serializers put a source id comment
// before the text.
std::unique_ptr<THtmlNode> Text(std::u16string_view text, uint64_t id = 0) {
  auto t = zef::html::detail::NewText(text);
  t->NodeId = id;
  return t;
}

TEST(HtmlDomSerialization, PlainEscapesAndStyledWritesTextAsRead) {
  auto p = Element(u"p", 3);
  p->AppendChild(Text(u" < ", 7));
  EXPECT_EQ(U8(SerializeNodeHtml(p.get())), "<p><!--zefmail-layout-text-source-id=7--> &lt; </p>");
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  // Both serializers agree on this text because its one special character is a "<" before a space,
  // which the styled one escapes too.
  EXPECT_EQ(U8(SerializeStyledNodeHtml(p.get(), base, nullptr, 0)), "<p><!--zefmail-layout-text-source-id=7--> &lt; </p>");
  // Read back, a "<" before white space and a quote or a name is text still, and a second pass
  // writes the same.
  for (const char16_t* html : {u"<i>< \"", u"<p>a < b> c</p>"}) {
    // One pass is a parse followed by a styled write from the document node, without a stylesheet,
    // so that nothing but the escaping can change the text between passes.
    const auto once = [](const std::u16string& h) {
      const std::unique_ptr<THtmlNode> root = ParseHtmlTree(h);
      return SerializeStyledNodeHtml(root.get(), DefaultHtmlResolvedStyle(), nullptr, 0);
    };
    const std::u16string first = once(html);
    EXPECT_EQ(once(first), first) << U8(first);
  }

  // Text as the lean tree holds it: references undecoded.
  TDoc d("<p id=\"x\" title='a\"b&amp;c'>Tom &amp; Jerry</p>");
  const THtmlNode* x = d.Id("x");
  const std::string plain = U8(SerializeNodeHtml(x));
  const std::string styled = U8(SerializeStyledNodeHtml(x, d.ParentStyleOf(x), d.Sheet.get(), 0));
  // The node holds the five characters of "&amp;" as written. The plain serializer escapes that
  // ampersand once more and gives "&amp;amp;"; the styled one below writes the text as it was
  // read.
  EXPECT_NE(plain.find("Tom &amp;amp; Jerry</p>"), std::string::npos) << plain;
  // The attribute value is held decoded, as a"b&c, so one escaping gives "&quot;" and "&amp;" and
  // not a doubled reference.
  EXPECT_NE(plain.find("title=\"a&quot;b&amp;c\""), std::string::npos) << plain;
  EXPECT_NE(styled.find("Tom &amp; Jerry</p>"), std::string::npos) << styled;
  // Attribute values are read decoded; the styled copy escapes only the quote.
  EXPECT_NE(styled.find("title=\"a&quot;b&c\""), std::string::npos) << styled;
  // The full attribute escaping covers the angle brackets, the double quote and the ampersand. The
  // apostrophe stays, which is right because values are written between double quotes.
  EXPECT_EQ(HtmlEscapeAttribute(u"<\"&'>"), u"&lt;&quot;&amp;'&gt;");
}

TEST(HtmlDomSerialization, SourceIdsFromCommentsAttributesAndAtoms) {
  struct TCase {
    std::u16string Comment;
    uint64_t Want;
  };
  // A comment that names a source id overrides the node id 9 of the text after it. Letter case and
  // surrounding spaces do not matter; zero, a non-digit among the digits and a number past 64 bits
  // (twenty nines, where the largest is about 1.8e19) fall back to 9.
  const TCase cases[] = {
      {u"zefmail-layout-text-source-id=42", 42},
      {u"  ZEFMAIL-Layout-Text-Source-Id=  42  ", 42},
      {u"zefmail-layout-text-source-id=0", 9},
      {u"zefmail-layout-text-source-id=4x2", 9},
      {u"zefmail-layout-text-source-id=99999999999999999999", 9},
      {u"other comment", 9},
  };
  for (const TCase& c : cases) {
    auto p = Element(u"p");
    auto comment = std::make_unique<THtmlNode>(hnComment);
    comment->Text = c.Comment;
    p->AppendChild(std::move(comment));
    // The comment has to be appended first, since the id is looked for before the text.
    // AppendChild takes the node over and returns a plain pointer to it, which stays good while p
    // lives.
    const THtmlNode* t = p->AppendChild(Text(u"x", 9));
    EXPECT_EQ(LayoutSourceNodeId(t), c.Want) << U8(c.Comment);
    // The comment in the tree is not copied: a single new one with the id found is written. For
    // "other comment" the result holds the id 9 and no trace of the old words.
    EXPECT_EQ(U8(SerializeNodeHtml(p.get())), "<p><!--zefmail-layout-text-source-id=" + std::to_string(c.Want) + "-->x</p>");
  }
  EXPECT_EQ(LayoutSourceNodeId(nullptr), 0u);
  auto orphan = Text(u"x", 0);
  // Id 0 means that the text has no source, so no comment is made for it.
  EXPECT_EQ(TextSourceIdComment(orphan.get()), u"");

  // Editor atoms carry their id; an img inside a picture is no atom, the picture is; an own
  // attribute wins over the node id and is not written twice.
  auto div = Element(u"div", 1);
  // Ids 12, 13 and 14 show who carries one: the img directly in the div does, the picture does,
  // and the img within the picture does not. The div has id 1 and gets no attribute, as it is no
  // atom.
  div->AppendChild(Element(u"img", 12));
  THtmlNode* pic = div->AppendChild(Element(u"picture", 13));
  pic->AppendChild(Element(u"img", 14));
  // The upper-case tag checks two things at once: it is recognised as an atom and as a void
  // element whatever its case, and it is written with the letters it has.
  THtmlNode* br = div->AppendChild(Element(u"BR", 15));
  br->Attributes.Add(u"data-zef-layout-source-id", u"77");
  EXPECT_EQ(U8(SerializeNodeHtml(div.get())),
            "<div><img data-zef-layout-source-id=\"12\"><picture data-zef-layout-source-id=\"13\"><img></picture>"
            "<BR data-zef-layout-source-id=\"77\"></div>");
  // Reading the id back follows the same precedence as writing it: the attribute's 77 wins over
  // the node id 15.
  EXPECT_EQ(LayoutSourceNodeId(br), 77u);
  EXPECT_EQ(HtmlStartTagText(br), u"<BR data-zef-layout-source-id=\"77\">");
  EXPECT_EQ(HtmlEndTagText(br), u"</BR>");
  EXPECT_EQ(HtmlStartTagText(orphan.get()), u"");
}

TEST(HtmlDomSerialization, StyleElementsVoidsAndHiddenElements) {
  TDoc d("<style>.gone{display:none}</style><div id=\"r\"><style>p{}</style><p class=\"gone\">a<b>b</b></p>"
         "<p style=\"display:none\">c</p><br><hr><span>d</span></div>");
  const THtmlNode* r = d.Id("r");
  const std::string plain = U8(SerializeNodeHtml(r));
  const std::string styled = U8(SerializeStyledNodeHtml(r, d.ParentStyleOf(r), d.Sheet.get(), 0));
  // The plain serializer resolves no styles, so it keeps both hidden paragraphs, the one hidden by
  // a class and the one hidden by its own style attribute.
  EXPECT_NE(plain.find("class=\"gone\""), std::string::npos) << plain;
  EXPECT_NE(plain.find("display:none"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("</br>"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("</hr>"), std::string::npos) << plain;
  // The styled serializer leaves hidden elements out with their content, whichever way they were
  // hidden. The span after them must still be there, which shows that the walk goes on behind a
  // skipped element.
  EXPECT_EQ(styled.find("gone"), std::string::npos) << styled;
  EXPECT_EQ(styled.find("display:none"), std::string::npos) << styled;
  EXPECT_NE(styled.find(">d</span></div>"), std::string::npos) << styled;
  // A null node gives empty text and no failure, even with a null stylesheet.
  EXPECT_EQ(SerializeChildrenHtmlFiltered(nullptr, DefaultHtmlResolvedStyle(), nullptr), u"");

  // The content of style and script is raw text, which neither serializer writes.
  auto div = Element(u"div");
  THtmlNode* style = div->AppendChild(Element(u"style"));
  // The raw text node is made by hand to have the exact kind the parser gives to style content.
  // What is expected is an empty pair of style tags: the element stays, its text goes.
  auto css = std::make_unique<THtmlNode>(hnRawText);
  css->Text = u"p{color:red}";
  style->AppendChild(std::move(css));
  EXPECT_EQ(U8(SerializeNodeHtml(div.get())), "<div><style></style></div>");
}

TEST(HtmlDomSerialization, SplitLinksJoinAroundBlocks) {
  struct TCase {
    const char* Html;
    const char* Want;
  };
  const TCase cases[] = {
      // The twin after the block is consumed.
      {"<a href=\"u\" class=\"k\"> </a> <div>D</div> <a href=\"u\" class=\"k\"></a>",
       "<a href=\"u\" class=\"k\"><div>D</div></a>"},
      // A twin with another attribute order is written apart.
      {"<a href=\"u\" class=\"k\"> </a><div>D</div><a class=\"k\" href=\"u\"></a>",
       "<a href=\"u\" class=\"k\"><div>D</div></a><a class=\"k\" href=\"u\"></a>"},
      // No block after the link: left as it is.
      {"<a href=\"u\"></a><span>S</span>", "<a href=\"u\"></a><span>S</span>"},
      // A link without href is no split link.
      {"<a> </a><div>D</div>", "<a> </a><div>D</div>"},
  };
  for (const TCase& c : cases) {
    TDoc d(std::string("<section id=\"s\">") + c.Html + "</section>");
    const THtmlNode* s = d.Id("s");
    // The children are written from the section's own style, since the section is their parent;
    // its own tag is not part of the result.
    std::string got = U8(SerializeStyledChildrenHtml(s, d.StyleOf(s), d.Sheet.get()));
    // Source comments aside, the structure is what the case says.
    std::string bare;
    // Copies the text character by character and jumps from "<!--" to just behind the matching
    // "-->", whose three characters the + 3 covers. It counts on each comment being closed.
    for (size_t i = 0; i < got.size();) {
      if (got.compare(i, 4, "<!--") == 0) i = got.find("-->", i) + 3;
      else bare += got[i++];
    }
    EXPECT_EQ(bare, c.Want) << c.Html;
  }
}

// A copy of an element's children is laid out without its ancestors: what rules over those
// ancestors gave the text is written on the elements, what defaults and the style attribute give
// is not.
TEST(HtmlDomSerialization, ChildrenCarryTheTextPropertiesOfRulesOverTheirAncestors) {
  // Both rules need the ancestor with class nav, which the copied children no longer have. The a
  // gets three properties from its rule, the b one, and the i none, as no rule matches it.
  TDoc d("<style>.nav a{text-decoration:none;color:#123456;font-size:20px} .nav b{font-family:Georgia}</style>"
         "<div class=\"nav\" id=\"n\"><a href=\"#\">Home</a><b>Bold</b><i style=\"font-size:9px\">own</i></div>");
  const THtmlNode* n = d.Id("n");
  const std::string got = U8(SerializeStyledChildrenHtml(n, d.StyleOf(n), d.Sheet.get()));
  // Properties are written in a fixed order and form, not in that of the rule: the size comes
  // first and with two decimals, so 20px reads 20.00px.
  EXPECT_NE(got.find("<a href=\"#\" style=\"font-size:20.00px;color:#123456;text-decoration:none;\">"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("<b style=\"font-family:Georgia;\">"), std::string::npos) << got;
  EXPECT_NE(got.find("<i style=\"font-size:9px\">"), std::string::npos) << got;  // its own, as written
  // A whole document keeps its style sheet: nothing is carried.
  EXPECT_EQ(U8(SerializeChildrenHtmlFiltered(n, d.StyleOf(n), d.Sheet.get())).find("style=\"font-size:20"),
            std::string::npos);
}

// A link a rule makes a block is written a block once: its own style attribute may say so already.
TEST(HtmlDomSerialization, BlockLinksAreWrittenBlocksOnce) {
  // The wanted text shows where additions go: behind what the style attribute already says. In the
  // last case "display:block" follows "display:inline", and the later declaration wins when the
  // copy is read.
  const struct {
    const char* Link;
    const char* Want;
  } kCases[] = {
      {"<a href=\"#\">A</a>", "style=\"display:block;background-color:#123456;"},
      {"<a style=\"display:block;padding:4px\" href=\"#\">A</a>", "style=\"display:block;padding:4px;background-color:#123456;"},
      {"<a style=\"padding:4px;display: Block !important\" href=\"#\">A</a>",
       "style=\"padding:4px;display: Block !important;background-color:#123456;"},
      // The rule's !important beats the attribute: the copy needs it written.
      {"<a style=\"display:inline\" href=\"#\">A</a>", "style=\"display:inline;display:block;background-color:#123456;"},
  };
  for (const auto& c : kCases) {
    // The background of the rule is there so that something is added in each case. A copy that
    // wrongly repeated the display would put it between the link's own declarations and the
    // background colour, and the search would fail.
    TDoc d(std::string("<style>.nav a{display:block !important;background:#123456}</style><div class=\"nav\" id=\"n\">") +
           c.Link + "</div>");
    const THtmlNode* n = d.Id("n");
    const std::string got = U8(SerializeStyledChildrenHtml(n, d.StyleOf(n), d.Sheet.get()));
    EXPECT_NE(got.find(c.Want), std::string::npos) << got;
  }
}

TEST(HtmlDomSerialization, NodePathsAndCommentFreeLength) {
  auto root = std::make_unique<THtmlNode>(hnDocument);
  // The tag is upper-case here and lower-case in the expected path: paths fold the case of tag
  // names.
  THtmlNode* html = root->AppendChild(Element(u"HTML"));
  html->AppendChild(Element(u"head"));
  THtmlNode* body = html->AppendChild(Element(u"body"));
  body->AppendChild(Text(u" "));
  body->AppendChild(Element(u"p"));
  THtmlNode* div = body->AppendChild(Element(u"div"));
  THtmlNode* t = div->AppendChild(Text(u"x"));
  // The index counts siblings of every kind. In the body the blank text is 0 and the p is 1, so
  // the div is 2, although it is the first div.
  EXPECT_EQ(HtmlNodePath(div), u"html[0]/body[1]/div[2]");
  // A text node has no tag name, so its step is the bare index. The document node adds no step,
  // which makes its own path empty.
  EXPECT_EQ(HtmlNodePath(t), u"html[0]/body[1]/div[2]/[0]");
  EXPECT_EQ(HtmlNodePath(root.get()), u"");

  // The result is the number of characters outside comments: a, b and c remain. A line end within
  // a comment changes nothing.
  EXPECT_EQ(CommentFreeHtmlLength(u"a<!--x-->b<!-- y\n -->c"), 3);
  EXPECT_EQ(CommentFreeHtmlLength(u"a<!--->b"), 2);  // an empty comment, as the tokenizer reads it
  // "<!-->" is a complete empty comment and "--!>" closes one too, so a, b and c are counted and
  // nothing between them is swallowed.
  EXPECT_EQ(CommentFreeHtmlLength(u"a<!-->b<!-- x --!>c"), 3);
  EXPECT_EQ(CommentFreeHtmlLength(u"a<!---->b"), 2);
  // An unclosed comment is not taken out: the whole text counts, 1 for the a, 4 for the opening
  // and 5 for the space and the word.
  EXPECT_EQ(CommentFreeHtmlLength(u"a<!-- open"), 10);
}

TEST(HtmlDomSerialization, CompactTableTests) {
  struct TCase {
    const char* Html;
    // What IsSimpleLayoutTable and IsSimpleStackTable are to answer. The two differ on purpose, so
    // a change to one must not be carried over to the other unseen.
    bool Layout, Stack;
  };
  // The cases turn on one feature at a time. Text of two letters, a border, a picture, a cell
  // background and nested tables rule out both kinds. A width attribute or cell padding rules out
  // the layout kind alone, and two cells side by side rule out the stack alone.
  const TCase cases[] = {
      {"<table id=\"t\"><tr><td>Hello</td></tr></table>", true, true},
      {"<table id=\"t\"><tr><td>Hi</td></tr></table>", false, false},
      {"<table id=\"t\" width=\"600\"><tr><td>Hello</td></tr></table>", false, true},
      {"<table id=\"t\" border=\"1\"><tr><td>Hello</td></tr></table>", false, false},
      {"<table id=\"t\"><tr><td>One</td></tr><tr><td>Two</td></tr><tr><td>Three</td></tr></table>", true, true},
      {"<table id=\"t\"><tr><td>One</td><td>Two</td></tr></table>", true, false},
      {"<table id=\"t\"><tr><td><img src=\"a.png\">Hello</td></tr></table>", false, false},
      {"<table id=\"t\"><tr><td style=\"background:red\">Hello</td></tr></table>", false, false},
      {"<table id=\"t\"><tr><td style=\"padding:4px\">Hello</td></tr></table>", false, true},
      {"<table id=\"t\"><tr><td><table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>Hello</td></tr></table>",
       false, false},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    EXPECT_EQ(IsSimpleLayoutTable(d.Id("t")), c.Layout) << c.Html;
    EXPECT_EQ(IsSimpleStackTable(d.Id("t")), c.Stack) << c.Html;
  }
  // Seven rows of one cell: too many for a stack.
  std::string rows;
  for (int i = 0; i < 7; ++i) rows += "<tr><td>Row text</td></tr>";
  // The temporary TDoc lives until the call has returned, so the pointer from Id is good for as
  // long as it is used.
  EXPECT_FALSE(IsSimpleStackTable(TDoc("<table id=\"t\">" + rows + "</table>").Id("t")));
}

TEST(HtmlDomSerialization, TableExtraction) {
  TDoc d("<div id=\"r\"><p>x</p><div><table id=\"simple\"><tr><td>Hello</td></tr></table>"
         "<table id=\"complex\" bgcolor=\"#fff\"><tr><td><table id=\"inner\"><tr><td>In</td></tr></table></td></tr></table>"
         "</div><div style=\"display:none\"><table id=\"hidden\" border=\"1\"><tr><td>H</td></tr></table></div></div>");
  const THtmlNode* r = d.Id("r");
  // The result must begin with the complex table, so the paragraph, the text and the simple table
  // before it are left out and not merely followed by it.
  const std::string complex = U8(ExtractComplexTablesHtml(r, d.StyleOf(r), d.Sheet.get()));
  EXPECT_EQ(complex.rfind("<table id=\"complex\"", 0), 0u) << complex;
  EXPECT_EQ(complex.find("id=\"simple\""), std::string::npos);
  // Its border would make this table more than a simple one, but the div around it is not
  // displayed. The extraction resolves styles on its way down and does not enter hidden parts.
  EXPECT_EQ(complex.find("id=\"hidden\""), std::string::npos);
  // The inner table comes along as content of the outer one, not as a find of its own.
  EXPECT_NE(complex.find("id=\"inner\""), std::string::npos);
  const std::string top = U8(TopLevelTablesHtml(r));
  // This call gets neither style nor stylesheet, so it takes the tables as they stand in the tree,
  // the simple and the hidden one included.
  EXPECT_EQ(top.rfind("<table id=\"simple\"", 0), 0u) << top;
  EXPECT_NE(top.find("id=\"complex\""), std::string::npos);
  EXPECT_NE(top.find("id=\"hidden\""), std::string::npos);
  // Asked about a table itself, it returns that table and does not look for tables below it.
  EXPECT_EQ(U8(TopLevelTablesHtml(d.Id("inner"))).rfind("<table id=\"inner\"", 0), 0u);
}

// ---- Inline-block fallback ----

std::string Fallback(const TDoc& d, const char* id, float width = 0, bool logging = false) {
  const THtmlNode* n = d.Id(id);
  // An empty result means that the container is not rewritten; the tests below read it so. The
  // width matters for pixel columns, and the percentage tests leave it at 0.
  return U8(InlineBlockFallbackHtml(n, d.StyleOf(n), d.Sheet.get(), logging, width));
}

// Counts matches that do not overlap, since the search goes on behind the match found. The text
// looked for must not be empty, or the search would stay on one spot.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

TEST(HtmlInlineBlockFallback, PercentColumnsWrapPastOneHundred) {
  const std::string col = "<div style=\"display:inline-block;width:33%\">Column text</div>";
  // Three columns of 33% make 99%, which fits in one line, so one table with one row is expected.
  // With the two columns of 60% below, the sum is 120% and the second column starts a new line.
  const std::string three = Fallback(TDoc("<div id=\"c\">" + col + col + col + "</div>"), "c");
  EXPECT_EQ(three.rfind("<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" "
                        "style=\"width:100%;table-layout:fixed;border-collapse:collapse;border-spacing:0;\"><tr>",
                        0),
            0u)
      << three;
  // Columns on the initial baseline alignment meet at the bottom, as their last lines do.
  EXPECT_EQ(Count(three, "<td style=\"vertical-align:bottom;width:33%;"), 3u) << three;
  EXPECT_EQ(Count(three, "</tr></table>"), 1u) << three;
  const std::string sixty = "<div style=\"display:inline-block;width:60%\">Column text</div>";
  const std::string two = Fallback(TDoc("<div id=\"c\">" + sixty + sixty + "</div>"), "c");
  // Each line is a table of its own, so that lines share no columns.
  EXPECT_EQ(Count(two, "</tr></table><table data-htmlviewer-inlineblock-fallback=\"1\""), 1u) << two;
  EXPECT_EQ(Count(two, "<td style=\"vertical-align:bottom;width:60%;"), 2u) << two;
  // Percentages keep three decimals and a full stop, also under a decimal-comma process locale.
  zef::test::TTempDir dir;
  // Makes a locale with a decimal comma in a folder of the test's own, so the check does not
  // depend on the locales of the machine. An empty return means it worked; otherwise the text says
  // what is missing.
  const std::string missing = zef::test::MakeDecimalCommaLocale(dir.Path());
  ZEF_REQUIRE(missing.empty(), missing);
  // LOCPATH has to be set before setlocale, because the C library looks there for the locale's
  // files when it is asked for the name.
  setenv("LOCPATH", dir.Path().c_str(), 1);
  const bool set = std::setlocale(LC_NUMERIC, "de_XX") != nullptr;
  const std::string third = "<div style=\"display:inline-block;width:33.3333%\">Column text</div>";
  const std::string thirds = Fallback(TDoc("<div id=\"c\">" + third + third + third + "</div>"), "c");
  // Locale and variable are put back before the first assertion. ASSERT_TRUE leaves the test at
  // once, and later tests in this process would otherwise run with a decimal comma.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  ASSERT_TRUE(set);
  // 33.3333% is cut to three decimals, and three such columns make 99.999%, still one line of
  // three cells.
  EXPECT_EQ(Count(thirds, "width:33.333%;"), 3u) << thirds;
  EXPECT_EQ(thirds.find("33,3"), std::string::npos);
}

TEST(HtmlInlineBlockFallback, PixelColumnsWrapPastTheContentWidth) {
  const std::string item = "<div style=\"display:inline-block;width:300px\">Column text</div>";
  // Two items of 300px need 600px. At 500 the second one wraps and gives two rows; at 600 they fit
  // exactly, so a sum equal to the width must not wrap.
  for (const auto& [width, rows] : {std::pair{500.0f, 2u}, std::pair{600.0f, 1u}}) {
    const std::string html = Fallback(TDoc("<div id=\"c\">" + item + item + "</div>"), "c", width);
    EXPECT_EQ(Count(html, "<tr>"), rows) << width << ": " << html;
    // However the lines fall, both items keep their cell and their width.
    EXPECT_EQ(Count(html, "<td style=\"vertical-align:bottom;width:300px;"), 2u) << html;
    // The cell holds the width: each item fills it as a block.
    EXPECT_EQ(Count(html, "display:block;width:auto;"), 2u) << html;
    // Every line keeps its widths in a fixed layout: a line of one column is not stretched to the line.
    EXPECT_EQ(Count(html, rows == 1u ? "style=\"width:100%;table-layout:fixed;" : "style=\"width:300px;table-layout:fixed;"),
              rows) << html;
  }
}

TEST(HtmlInlineBlockFallback, TextSeparatorsAndMismatches) {
  const std::string col = "<div style=\"display:inline-block;width:40%\">Column text</div>";
  struct TCase {
    std::string Inner;
    bool Applies;
  };
  // Real words between or beside the columns prevent the rewrite, while white space, no-break
  // spaces and an element that is not displayed do not count. A single column is too few for a
  // row.
  const TCase cases[] = {
      {col + "Loose text" + col, false},
      {col + "\u00A0a" + col, false},
      {col + "\u00A0\u00A0 " + col, true},
      {col + "<div>Block</div>", false},
      // A block box ends a line: two columns before it form their run, one on each side do not.
      {col + col + "<div>Block</div>", true},
      {col + "<div>Block</div>" + col, false},
      {col, false},
      {col + "<span style=\"display:none\">x</span>" + col, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(!Fallback(TDoc("<div id=\"c\">" + c.Inner + "</div>"), "c").empty(), c.Applies) << c.Inner;

  // A separator becomes a cell of its own and AllPercent no longer holds.
  const std::string sep = Fallback(TDoc("<div id=\"c\">" + col + "<span>|</span>" + col + "</div>"), "c");
  // Two columns and the separator make three cells. The separator has no percentage of its own, so
  // the fixed layout, which needs a share for each cell, is not used.
  EXPECT_EQ(Count(sep, "<td "), 3u) << sep;
  EXPECT_EQ(sep.find("table-layout:fixed"), std::string::npos) << sep;
  EXPECT_NE(sep.find("-->|</span></td>"), std::string::npos) << sep;
}

TEST(HtmlInlineBlockFallback, LoggedOnlyForMailColumnsWhenAsked) {
  // Declared before the log object, whose callback writes into it, so that it is destroyed after
  // the callback is gone.
  std::vector<std::u16string> lines;
  // Catches the messages while it lives. The filter on category and words, and the limit to this
  // thread, keep messages of other work out of the count checked below.
  const zef::test::html::TScopedComponentLog log(
      [&](const std::u16string& cat, const std::u16string& msg) {
        if (cat == u"MAILHTML" && msg.find(u"inlineblock") != std::u16string::npos) lines.push_back(msg);
      },
      zef::test::html::TScopedComponentLog::tlThisThread);
  const std::string col = "<div style=\"display:inline-block;width:40%\">Column text</div>";
  // Words beside the columns share their lines: no rewrite (a block box would end them).
  TDoc mismatch("<div id=\"m\" class=\"MJ-Column-Per-100 x\">" + col + col +
                "<span>Loose words</span></div><div id=\"p\">" + col + "<div>Block</div></div>");
  // Three calls of which one may log: the first has a mail column class and logging asked for, the
  // second has logging off, and the third lacks the class. With the built row below that makes two
  // lines.
  Fallback(mismatch, "m", 0, true);
  Fallback(mismatch, "m", 0, false);
  Fallback(mismatch, "p", 0, true);
  TDoc built("<div id=\"b\" class=\"mj-column-per-50\">" + col + col + "</div>");
  const std::string table = Fallback(built, "b", 0, true);
  // An assertion and not an expectation, because the next lines index into the list.
  ASSERT_EQ(lines.size(), 2u);
  // Three children are visible, the two columns and the span, but two of them are inline-block,
  // hence the mismatch. The class is logged in lower case although the markup has capitals.
  EXPECT_EQ(U8(lines[0]), "inlineblock fallback skip mismatch inline=2 visible=3 tag=div class=mj-column-per-100 x");
  // The length in the message counts UTF-16 units, so the UTF-8 text is converted back before it
  // is measured.
  EXPECT_EQ(U8(lines[1]), "inlineblock fallback build inline=2 visible=2 len=" + std::to_string(U(table).size()) +
                              " tag=div class=mj-column-per-50");
}

TEST(HtmlInlineBlockFallback, CellContentAndUnsizedRows) {
  // An undecorated item gives its children; a coloured one is written whole, filling its cell.
  TDoc d("<div id=\"c\"><div style=\"display:inline-block;width:50%\"><p>Plain</p></div>"
         "<div style=\"display:inline-block;width:50%;background-color:#ff0000\"><p>Red</p></div></div>");
  const std::string html = Fallback(d, "c");
  // The cell's tag is followed directly by the p: the item's own div, which has nothing to show,
  // is gone.
  EXPECT_NE(html.find("\"><p>"), std::string::npos) << html;
  // The added declarations stand behind the item's own. A later declaration wins, so the 50% and
  // the inline-block no longer apply within a cell that already has that width.
  EXPECT_NE(html.find("\"><div style=\"display:inline-block;width:50%;background-color:#ff0000;margin:0;"
                      "display:block;width:auto;min-width:0;max-width:none;\"><p>"),
            std::string::npos)
      << html;
  // Unsized items in a centred container: align center, width auto, short items not wrapped,
  // their own padding moved to the cell.
  TDoc u("<div id=\"c\" style=\"text-align:center\"><span style=\"display:inline-block;padding:4px 6px\">One</span>"
         "<span style=\"display:inline-block\">Two</span></div>");
  // The items have no width, so the table gets no fixed layout and no 100%, and the container's
  // centring is expressed by the table's align attribute.
  const std::string unsized = Fallback(u, "c");
  EXPECT_EQ(unsized.rfind("<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" align=\"center\" "
                          "style=\"width:auto;border-collapse:collapse;border-spacing:0;\"><tr>",
                          0),
            0u)
      << unsized;
  EXPECT_EQ(Count(unsized, "white-space:nowrap;"), 2u) << unsized;
  // "4px 6px" is taken apart into four sides: 6 for left and right, 4 for top and bottom. It moves
  // to the cell and would count twice if it stayed on the item too.
  EXPECT_NE(unsized.find("padding-left:6px;padding-right:6px;padding-top:4px;padding-bottom:4px;box-sizing:border-box;"),
            std::string::npos)
      << unsized;
  // Takes the spacing from the first tag and leaves its other declarations. The padding of the b
  // inside is another element's and stays.
  EXPECT_EQ(StripFirstTagSpacing(u"<span style=\"padding:4px 6px;color:red\">a<b style=\"padding:1px\">b</b>"),
            u"<span style=\"color:red\">a<b style=\"padding:1px\">b</b>");
}

TEST(HtmlInlineBlockFallback, WholeDocumentOnlyWhenTheRowIsAlone) {
  const std::string row = "<div><div style=\"display:inline-block;width:50%\">A text</div>"
                          "<div style=\"display:inline-block;width:50%\">B text</div></div>";
  struct TCase {
    std::string Html;
    bool Found;
  };
  // What shows nothing does not count beside the row: head, style elements and a hidden div. A
  // heading or a paragraph would be lost if the row replaced the document, so these answer false,
  // as does blank input.
  const TCase cases[] = {
      {"<html><body>" + row + "</body></html>", true},
      {"<html><head><style>p{}</style><meta charset=\"utf-8\"></head><body><style>x{}</style>" + row + "</body></html>",
       true},
      {"<html><body><h1>Title</h1>" + row + "</body></html>", false},
      {"<html><body><div><p>Text</p>" + row + "</div></body></html>", false},
      {"<html><body><div hidden>x</div>" + row + "</body></html>", true},
      {"   ", false},
  };
  for (const TCase& c : cases) {
    // Starts with a value so that the check below proves that the output is cleared when no row is
    // found, and not just left alone.
    std::u16string out = u"stale";
    EXPECT_EQ(TryInlineBlockFallbackDocument(U(c.Html), out, u"", 0), c.Found) << c.Html;
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the table.
    if (c.Found) EXPECT_EQ(U8(out).rfind("<table data-htmlviewer-inlineblock-fallback=\"1\"", 0), 0u) << U8(out);
    else EXPECT_EQ(out, u"");
  }
  // The style text counts as the document's: a class makes the columns inline-block.
  std::u16string out;
  // The document itself has no style element. Without the rules passed as separate text its two
  // divs would be plain blocks and no row would be found.
  EXPECT_TRUE(TryInlineBlockFallbackDocument(u"<div><div class=\"c\">A text</div><div class=\"c\">B text</div></div>", out,
                                             u"<style>.c{display:inline-block;width:50%}</style>", 600));
}

TEST(HtmlInlineBlockFallback, StyledSerializerRewritesRows) {
  TDoc d("<div id=\"o\"><div id=\"c\"><div style=\"display:inline-block;width:50%\">A text</div>"
         "<div style=\"display:inline-block;width:50%\">B text</div></div></div>");
  const THtmlNode* o = d.Id("o");
  const std::string html = U8(SerializeStyledNodeHtml(o, d.ParentStyleOf(o), d.Sheet.get(), 600));
  // The rewrite replaces the children of the container, not the container: both divs keep their
  // tags and ids around the table.
  EXPECT_EQ(html.rfind("<div id=\"o\"><div id=\"c\"><table data-htmlviewer-inlineblock-fallback=\"1\"", 0), 0u) << html;
  EXPECT_EQ(Count(html, "<td "), 2u);
}

// A body large enough to be split: wrappers over hundreds of small sections with hidden parts,
// inline-block rows, rules that reach across the split, text outside elements and nesting past the
// bound. Split or not, the text is the same.
TEST(HtmlDomSerialization, LargeBodySplitWritesWhatOneAfterTheOtherWrites) {
  std::string html =
      "<html><head><style>.w .s p{color:#c00}.h{display:none}.r>div{display:inline-block;width:50%}"
      "li:nth-child(2){font-weight:bold}</style></head><body>lead text<div class=w><div class=inner>";
  // The parts recur at intervals of 7 and 5, so sections with a hidden part, with a row, with both
  // and with neither all occur; section 0 and then each 35th has both.
  for (int i = 0; i < 600; ++i) {
    html += "<div class=s id=s" + std::to_string(i) + "><p>para " + std::to_string(i) + " <b>bold</b></p>";
    if (i % 7 == 0) html += "<div class=h><p>hidden</p></div>";
    if (i % 5 == 0) html += "<div class=r><div>left</div><div>right</div></div>";
    html += "<ul><li>a</li><li>b</li></ul><table><tr><td>x</td><td>y</td></tr></table>";
    // Text between the sections belongs to no element that could be written on its own. It has to
    // end up in its place between the pieces when these are put together.
    html += "</div>tail " + std::to_string(i);
  }
  // Many cheap nodes, so that even the deep sections are small enough to be tasks.
  html += "</div></div><div class=breaks>";
  for (int i = 0; i < 130000; ++i) html += "<br>";
  html += "</div><p>end</p></body></html>";
  TDoc d(html);
  const THtmlNode* body = FindFirstElementByTag(d.Root.get(), u"body");
  ASSERT_NE(body, nullptr);
  // Chains deeper than the parser builds: where the text-only part starts counts the frames above.
  for (int i = 0; i < 600; i += 50) {
    // Twelve sections, s0 to s550, get a chain. The tree is the test's own, so casting the const
    // away to append to it is allowed.
    THtmlNode* n = const_cast<THtmlNode*>(d.Id(("s" + std::to_string(i)).c_str()));
    ASSERT_NE(n, nullptr);
    // 515 nested elements, span and em in turn, with a text at the bottom. Both ways of writing
    // must give up the tags at the same depth for the results to match.
    for (int k = 0; k < 515; ++k) n = n->AppendChild(Element(k % 2 ? u"span" : u"em"));
    n->AppendChild(Text(u"deep"));
  }
  const THtmlResolvedStyle style = d.StyleOf(body);
  // A reference to a setting shared by the program, not a copy: what is assigned here steers the
  // serializer and has to be put back.
  size_t& splitAt = zef::html::layout::detail::StyledSplitMinNodes;
  const size_t kept = splitAt;
  splitAt = 4096;
  const std::u16string split = SerializeChildrenHtmlFiltered(body, style, d.Sheet.get());
  // The largest value of size_t is more nodes than any tree has, so this run writes everything in
  // one go and serves as the standard for the split one.
  splitAt = static_cast<size_t>(-1);
  const std::u16string whole = SerializeChildrenHtmlFiltered(body, style, d.Sheet.get());
  // Restored before the comparisons, so that the setting is right for later tests whatever these
  // find.
  splitAt = kept;
  EXPECT_EQ(U8(split), U8(whole));
  // Equal texts could both be empty or both be wrong. The last section, the missing hidden part
  // and the rewritten row show that the work was really done.
  EXPECT_NE(whole.find(u"para 599"), std::u16string::npos);
  EXPECT_EQ(whole.find(u"hidden"), std::u16string::npos);
  EXPECT_NE(whole.find(u"data-htmlviewer-inlineblock-fallback"), std::u16string::npos);
}

// A container with several element children weighs the inline-block fallback on their styles;
// writing those children then takes the same styles instead of resolving each a second time.
TEST(HtmlDomSerialization, FilteredChildrenAreResolvedOncePerElement) {
  TDoc d("<html><head><style>td{color:#333}.h{display:none}.r>div{display:inline-block;width:50%}</style></head>"
         "<body><table><tr><td>a</td><td class=h>b</td><td>c</td><td><b>d</b><i>e</i></td></tr></table>"
         "<div class=r><div>left</div><div>right</div></div><div><p>x</p><p>y</p><span>z</span></div></body></html>");
  const THtmlNode* body = FindFirstElementByTag(d.Root.get(), u"body");
  ASSERT_NE(body, nullptr);
  const THtmlResolvedStyle style = d.StyleOf(body);
  auto& work = zef::html::detail::StylesheetWork();
  // Reset after the body's style has been resolved, as that work would otherwise be in the count.
  work = {};
  const std::string got = U8(SerializeChildrenHtmlFiltered(body, style, d.Sheet.get()));
  // table, tbody, tr, four cells, b, i; the inline-block row's container and its two columns,
  // weighed for the rewrite and resolved again by it; the last div and its three children.
  EXPECT_EQ(work.Gathers + work.CacheHits, 18u) << got;
  // The text of the hidden cell would stand between the end of its source comment and the closing
  // tag, which is what this looks for.
  EXPECT_EQ(got.find(">b<"), std::string::npos) << got;
  EXPECT_NE(got.find("data-htmlviewer-inlineblock-fallback"), std::string::npos) << got;
  EXPECT_NE(got.find("d</b><i>"), std::string::npos) << got;
}

// ---- Deep and hostile input ----

TEST(HtmlDomSerializationHostile, HundredThousandNestedDivs) {
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* n = root.get();
  // Leaves n at the innermost div. At this depth a helper that called itself once per level could
  // run out of stack, so getting through the calls below is part of the test.
  for (int i = 0; i < 100000; ++i) n = n->AppendChild(Element(u"div", static_cast<uint64_t>(i + 1)));
  n->AppendChild(Text(u"deep text", 5));
  const THtmlNode* top = root->Children[0].get();
  const std::u16string plain = SerializeNodeHtml(top);
  // A div's two tags take 5 + 6 = 11 characters, the comment with the one-digit id takes 38 and
  // the text 9. The ids of the divs add nothing, since a div is no atom.
  EXPECT_EQ(plain.size(), 100000u * 11 + 38 + 9);
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  const std::u16string styled = SerializeStyledNodeHtml(top, base, nullptr, 0);
  // Elements within the nesting bound are written; below it the text stays with its id.
  EXPECT_EQ(styled.size(), kHtmlMaxNesting * 11 + 38 + 9);
  EXPECT_NE(styled.find(u"<!--zefmail-layout-text-source-id=5-->deep text</div>"), std::u16string::npos);
  EXPECT_EQ(HtmlTextContent(top), u"deep text");
  // The node asked about is not counted among its descendants, which leaves 99999. The next count
  // stops at its limit and gives 40.
  EXPECT_EQ(CountDescendantElements(top, 1000000), 99999);
  EXPECT_EQ(CountDescendantTags(top, u"div", 40), 40);
  EXPECT_EQ(MaxCellsPerRow(top), 0);
  EXPECT_TRUE(HasBlockLikeContent(top));
  EXPECT_FALSE(IsSimpleLayoutTable(top));
  EXPECT_EQ(TopLevelTablesHtml(top), u"");
  EXPECT_EQ(ExtractComplexTablesHtml(top, base, nullptr), u"");
  std::u16string html;
  EXPECT_FALSE(FindInlineBlockFallback(root.get(), base, nullptr, 800, html));
  // Each step "div[0]" has 6 characters, and 99999 slashes stand between the 100000 steps.
  EXPECT_EQ(HtmlNodePath(n).size(), 100000u * 6 + 99999u);
  // The width attribute with its leading space takes 13 characters and the style attribute 20,
  // together 33.
  EXPECT_EQ(SerializeAtFullWidth(root->Children[0].get(), base, nullptr).size(), styled.size() + 33);  // width="100%" and its style
  EXPECT_NE(ScopedResetWrapperHtml(top, base, nullptr).find(u"deep text"), std::u16string::npos);
  EXPECT_EQ(SynthesizeAlignedTablesRow(root->Children[0].get(), base, nullptr), u"");
}

// Past the nesting limit the deeper tags stand as siblings under hundreds of ancestors: each
// ancestor's tag count must give the plain walk's answer without walking all of them again.
int32_t NaiveTagCount(const THtmlNode* ANode, std::u16string_view ATag, int32_t ALimit) {
  // The plain answer to compare with: visit the whole subtree, leave out the node itself, compare
  // names without regard to case, and cap the count at the end.
  int32_t n = 0;
  for (const THtmlNode* d : HtmlNodesInPreOrder(ANode))
    if (d != ANode && d->Kind == hnElement && AsciiSameText(d->TagName, ATag)) ++n;
  return std::min(n, ALimit);
}

TEST(HtmlDomSerializationHostile, TagCountsPastTheNestingLimitStayLinear) {
  std::string html = "<html><body>";
  // The divs are left open on purpose, so the parser has to deal with 40000 levels by itself.
  for (int i = 0; i < 40000; ++i) html += "<div>";
  html += "<table><tr><td>x</td></tr></table><IMG src=a><ul><li>y</li></ul>";
  for (int i = 0; i < 300; ++i) html += "<p>z</p>";
  std::unique_ptr<THtmlNode> root = ParseHtmlTree(U(html));
  std::vector<const THtmlNode*> chain;  // the nested divs, outermost first
  size_t elements = 0;
  for (const THtmlNode* n : HtmlNodesInPreOrder(root.get())) {
    if (n->Kind != hnElement) continue;
    ++elements;
    // A div joins the chain if its parent is the last one in it. Siblings of a chain member have
    // an earlier parent and are passed over, so the chain is one line of descent.
    if (AsciiSameText(n->TagName, u"div") && (chain.empty() || n->Parent == chain.back())) chain.push_back(n);
  }
  // Guards the premise: the chain must be long enough for the cost to show and for chain[200]
  // below to exist.
  ASSERT_GT(chain.size(), 400u);
  ASSERT_GT(elements, 40000u);

  const int32_t tables = NaiveTagCount(chain[0], u"table", 4);
  ASSERT_GE(tables, 1);
  std::vector<int32_t> expected, got;
  for (const THtmlNode* a : chain) expected.push_back(NaiveTagCount(a, u"table", 4));
  // The counter runs on across calls, so the difference of two readings gives the cost of this
  // loop.
  const uint64_t before = zef::html::layout::detail::DescendantTagVisits();
  for (const THtmlNode* a : chain) got.push_back(CountDescendantTags(a, u"table", 4));
  const uint64_t visits = zef::html::layout::detail::DescendantTagVisits() - before;
  EXPECT_EQ(got, expected);
  // With more than 400 ancestors, a fresh walk for each would pass the deep siblings more than 400
  // times. The bound of 128 visits per element lies well below that and still leaves room.
  EXPECT_LT(visits, 128u * elements) << "each ancestor walked the siblings again";

  // The answers are those of a plain walk, for tags counted per node and others, capped or not.
  const struct {
    // Tags and limits are chosen around the real counts: 300 paragraphs are asked for with limits
    // of 8 and 250, which cap, and of 400, which does not. TR tests the letter case, and span and
    // h1 do not occur.
    std::u16string_view Tag;
    int32_t Limit;
  } cases[] = {{u"table", 1}, {u"TR", 3},   {u"td", 20},   {u"img", 8},   {u"li", 4}, {u"p", 8},
               {u"p", 250},   {u"p", 400},  {u"div", 40},  {u"div", 1000000}, {u"span", 5}, {u"h1", 4}};
  for (const auto& c : cases)
    for (const THtmlNode* a : std::vector<const THtmlNode*>{chain[0], chain[200], chain.back(), chain.back()->Parent})
      EXPECT_EQ(CountDescendantTags(a, c.Tag, c.Limit), NaiveTagCount(a, c.Tag, c.Limit))
          << std::string(c.Tag.begin(), c.Tag.end()) << " " << c.Limit;

  // A tree changed after counting is counted anew.
  THtmlNode* deep = const_cast<THtmlNode*>(chain.back());
  auto table = std::make_unique<THtmlNode>(hnElement);
  table->TagName = u"table";
  THtmlNode* added = deep->AppendChild(std::move(table));
  // The new table adds one, unless the count had already reached the limit of 4.
  EXPECT_EQ(CountDescendantTags(chain[0], u"table", 4), std::min(tables + 1, 4));
  deep->DetachChild(added);
  // Taking the table out again must bring back the old answer, so removal has to invalidate
  // remembered counts just as insertion does.
  EXPECT_EQ(CountDescendantTags(chain[0], u"table", 4), tables);
  // A second tree from the same text has nodes of its own; counts remembered for the first must
  // not answer for it.
  std::unique_ptr<THtmlNode> other = ParseHtmlTree(U(html));
  EXPECT_EQ(CountDescendantTags(other.get(), u"img", 4), NaiveTagCount(other.get(), u"img", 4));
}

TEST(HtmlDomSerializationHostile, TenMegabyteAttribute) {
  // 10 << 20 is 10485760 characters. Output longer than that shows that neither serializer cuts
  // the value short.
  const std::string big(10u << 20, 'q');
  TDoc d("<div id=\"r\"><p title=\"" + big + "\">x</p></div>");
  const THtmlNode* r = d.Id("r");
  EXPECT_GT(SerializeNodeHtml(r).size(), big.size());
  EXPECT_GT(SerializeStyledNodeHtml(r, d.ParentStyleOf(r), d.Sheet.get(), 0).size(), big.size());
}

// ---- Round trips ----

std::string OurTree(const std::string& html) { return zef::test::html::OurHtml5Tree(html); }

// Mail fixtures covering what the serializers write: source comments, atoms, escaped and
// unescaped text, attribute quotes, voids, split links, inline-block rows and tables.
const char* const kMails[] = {
    "<div class=\"wrap\" title='say \"hi\" &amp; go'><p>Hello &amp; welcome, 1 &lt; 2<br>friend</p>"
    "<img src=\"a.png\" alt=\"\"><hr></div>",
    "<table role=\"presentation\"><tr><td style=\"padding:8px\">Cell <b>bold</b></td></tr></table>",
    "<div><div style=\"display:inline-block;width:50%\">A text</div><div style=\"display:inline-block;width:50%\">B "
    "text</div></div>",
    "<div style=\"text-align:right\"><span style=\"display:inline-block;padding:2px\">One</span><span>|</span>"
    "<span style=\"display:inline-block\"><p>Two</p></span></div>",
    "<div><a href=\"u\"> </a><div>Block</div><a href=\"u\"></a><picture><source srcset=\"x.jpg\"><img src=\"y.jpg\">"
    "</picture></div>",
    "<div><table bgcolor=\"#eeeeee\"><tr><td><table><tr><th>Head</th></tr></table></td></tr></table>"
    "<p style=\"display:none\">hidden</p><ul><li>one</li><li>two</li></ul></div>",
    "<div style=\"background:#ff0000\"><table align=\"left\" width=\"48%\"><tr><td>L</td></tr></table><br>"
    "<table align=\"right\" width=\"48%\" style=\"width:48%;color:red\"><tr><td>R</td></tr></table></div>"
    "<div><table align=\"left\"><tr><td width=\"120\">A</td></tr></table><table align=\"right\" width=\"200px\">"
    "<tr><td>B</td></tr></table></div>",
};

TEST(HtmlDomSerializationRoundTrip, WrittenTextsParseAlikeInHtml5lib) {
  std::vector<std::string> docs;
  for (const char* mail : kMails) {
    const std::u16string html = u"<html><body>" + U(mail) + u"</body></html>";
    std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
    std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 800);
    // Used as the parent style for the rewrites of every element, whatever its real ancestors.
    // That is enough here, since the test compares how the texts parse and not how they look.
    const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
    docs.push_back(U8(SerializeNodeHtml(root.get())));
    docs.push_back(U8(SerializeStyledNodeHtml(root.get(), base, sheet.get(), 800)));
    // The rewrites of every element, and the children lists and tables of the body.
    std::vector<const THtmlNode*> stack{root.get()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      // The children are pushed before the check for an element, as the document node is none
      // itself and the walk would otherwise end there.
      for (const auto& c : n->Children) stack.push_back(c.get());
      if (n->Kind != hnElement) continue;
      // Most elements hold no inline-block row and give an empty text, which is not collected.
      const std::u16string f = InlineBlockFallbackHtml(n, base, sheet.get(), false, 800);
      if (!f.empty()) docs.push_back(U8(f));
      THtmlNode* m = const_cast<THtmlNode*>(n);  // the test owns the tree
      // Empty as well when the node has no aligned tables; such entries are taken out below.
      docs.push_back(U8(SynthesizeAlignedTablesRow(m, ResolveHtmlNodeStyle(n, base, sheet.get()), sheet.get())));
      if (n->TagName == u"div") docs.push_back(U8(ScopedResetWrapperHtml(n, base, sheet.get())));
      if (n->TagName == u"body") {
        docs.push_back(U8(SerializeStyledChildrenHtml(n, base, sheet.get())));
        docs.push_back(U8(SerializeChildrenHtmlFiltered(n, base, sheet.get())));
        docs.push_back(U8(ExtractComplexTablesHtml(n, base, sheet.get())));
        docs.push_back(U8(TopLevelTablesHtml(n)));
      }
    }
  }
  // Done before the texts are handed over, so that both lists have the same length and the same
  // index means the same text.
  std::erase_if(docs, [](const std::string& d) { return d.empty(); });
  const std::vector<std::string> theirs = Html5libTrees(docs, {"--transparent", "tbody"});
  // Stops the test if an answer is missing, since the loop below reads both lists by one index.
  ASSERT_EQ(theirs.size(), docs.size());
  for (size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(OurTree(docs[i]), theirs[i]) << docs[i];
}

TEST(HtmlDomSerializationRoundTrip, StyledSerializationIsAFixedPoint) {
  for (const char* mail : kMails) {
    const std::u16string html = u"<html><body>" + U(mail) + u"</body></html>";
    std::unique_ptr<THtmlNode> first = ParseHtmlTree(html);
    std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 800);
    const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
    // All three passes use the stylesheet of the first document, so a difference between them
    // comes from the markup and not from the rules.
    const std::u16string once = SerializeStyledNodeHtml(first.get(), base, sheet.get(), 800);
    std::unique_ptr<THtmlNode> second = ParseHtmlTree(once);
    const std::u16string twice = SerializeStyledNodeHtml(second.get(), base, sheet.get(), 800);
    std::unique_ptr<THtmlNode> third = ParseHtmlTree(twice);
    const std::u16string thrice = SerializeStyledNodeHtml(third.get(), base, sheet.get(), 800);
    // The parser adds the tbody that a rewritten table leaves out; the trees agree otherwise,
    // and from the second pass on the text stays.
    EXPECT_EQ(OurTree(U8(twice)), OurTree(U8(once))) << mail;
    EXPECT_EQ(U8(thrice), U8(twice)) << mail;
    // Without an inline-block row nothing is rewritten, so the very first output is already
    // stable; mails with one need the second pass.
    if (std::u16string(U(mail)).find(u"inline-block") == std::u16string::npos) { EXPECT_EQ(U8(twice), U8(once)) << mail; }
  }
}

}  // namespace uHtmlViewerDomSerialization_test

namespace uHtmlViewerDomSerialization_test {

// ---- Scoped wrappers and aligned-table rows ----

struct TMutableDoc {
  // Like TDoc, but it hands out nodes that can be changed, because SynthesizeAlignedTablesRow and
  // SerializeAtFullWidth take such nodes.
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  explicit TMutableDoc(std::string_view html)
      : Root(ParseHtmlTree(U(html))), Sheet(ParseDocumentStylesheet(U(html), 800)) {}
  THtmlNode* Id(const char* id) { return const_cast<THtmlNode*>(ElementById(Root.get(), U(id))); }
  std::string Row(const char* id) {
    THtmlNode* n = Id(id);
    // The container is resolved straight from the default style, without its ancestors. An empty
    // result means that no row is made.
    return U8(SynthesizeAlignedTablesRow(n, ResolveHtmlNodeStyle(n, DefaultHtmlResolvedStyle(), Sheet.get()), Sheet.get()));
  }
};

std::string Table(const std::string& attrs, const std::string& cellAttrs = "") {
  // The cell attributes are joined directly to "<td", so they have to start with a space; the
  // table's attributes get theirs here.
  return "<table " + attrs + "><tr><td" + cellAttrs + ">Column</td></tr></table>";
}

TEST(HtmlAlignedTables, PercentPixelAndGenericRows) {
  // 48% and 48% leave 4% of the line, which becomes an empty cell between the two, so that the
  // tables keep their distance.
  TMutableDoc pct("<div id=\"c\">" + Table("align=\"left\" width=\"48%\"") + Table("align=\"right\" width=\"48%\"") + "</div>");
  const std::string p = pct.Row("c");
  // The width moves from the table to its cell. The table inside then takes 100% of that cell; had
  // it kept its 48%, it would fill less than half of it.
  EXPECT_EQ(p.rfind("<table data-htmlviewer-aligned-sized-row=\"1\" width=\"100%\" role=\"presentation\" "
                    "style=\"width:100%;border-collapse:collapse;\"><tbody><tr><td valign=\"top\" width=\"48%\" "
                    "style=\"width:48%;\"><table align=\"left\" width=\"100%\" style=\"width:100%;\">",
                    0),
            0u)
      << p;
  EXPECT_NE(p.find("<td valign=\"top\" width=\"4%\" style=\"width:4%;\"></td><td valign=\"top\" width=\"48%\""),
            std::string::npos)
      << p;

  // 50% and 50% leave nothing over: no gap cell, and a row without the mark of the sized kind.
  TMutableDoc half("<div id=\"c\">" + Table("align=\"left\" width=\"50%\"") + Table("align=\"right\" width=\"50%\"") + "</div>");
  const std::string h = half.Row("c");
  EXPECT_EQ(h.find("aligned-sized-row"), std::string::npos) << h;
  EXPECT_EQ(Count(h, "<td valign=\"top\" width=\"50%\" style=\"width:50%;\">"), 2u) << h;

  // The widths come from different places, 300 from the table's style and 200 from the attribute
  // of its cell. The cell between them has no width and takes what is left.
  TMutableDoc px("<div id=\"c\" style=\"background-color:#ff0000\">" + Table("align=\"left\" style=\"width:300px\"") +
                 Table("align=\"right\"", " width=\"200\"") + "</div>");
  const std::string x = px.Row("c");
  // The container's background is carried to the row, written as a colour with capital letters.
  EXPECT_NE(x.find("style=\"width:100%;border-collapse:collapse;background-color:#FF0000;\""), std::string::npos) << x;
  EXPECT_NE(x.find("<td valign=\"top\" width=\"300\" style=\"width:300px;\">"), std::string::npos) << x;
  EXPECT_NE(x.find("</td><td valign=\"top\"></td><td valign=\"top\" width=\"200\" style=\"width:200px;\">"),
            std::string::npos)
      << x;

  // A paragraph with nothing but a no-break space and a line break count as empty and do not
  // separate the tables. Without widths the three share the line, 100 / 3 = 33% each.
  TMutableDoc three("<div id=\"c\">" + Table("align=\"left\"") + "<p>&nbsp;</p><br>" + Table("align=\"center\"") +
                    Table("align=\"right\"") + "</div>");
  const std::string t = three.Row("c");
  EXPECT_EQ(Count(t, "<td valign=\"top\" width=\"33%\" style=\"width:33%;\">"), 3u) << t;

  // A width attribute with a quote in it stays inside its attribute values.
  TMutableDoc quoted("<div id=\"c\">" + Table("align=\"left\" width='40\" onclick=\"x'") + Table("align=\"right\"") + "</div>");
  const std::string q = quoted.Row("c");
  EXPECT_NE(q.find("width=\"40&quot; onclick=&quot;x\""), std::string::npos) << q;
}

TEST(HtmlAlignedTables, WhatPreventsTheRow) {
  const std::string left = Table("align=\"left\" width=\"48%\"");
  const std::string right = Table("align=\"right\" width=\"48%\"");
  // In order: words between the tables, a second table of full width, a single table, tables
  // without alignment, and four tables where three are still accepted.
  const std::string cases[] = {
      left + "<p>Text between</p>" + right,
      left + Table("width=\"100%\" align=\"left\""),
      left,
      Table("") + Table("width=\"40%\""),
      left + right + Table("align=\"left\"") + Table("align=\"right\""),
  };
  for (const std::string& c : cases) EXPECT_EQ(TMutableDoc("<div id=\"c\">" + c + "</div>").Row("c"), "") << c;
}

TEST(HtmlAlignedTables, FullWidthRestoresTheAttributes) {
  // One table has a width in its style and no width attribute, the other an empty width attribute
  // and no style, so both adding and replacing are tried for each of the two.
  TMutableDoc d("<table id=\"t\" class=\"k\" style=\"max-width:600px;width:300px\"><tr><td>x</td></tr></table>"
                "<table id=\"u\" width=\"\" border=\"0\"><tr><td>y</td></tr></table>");
  for (const char* id : {"t", "u"}) {
    THtmlNode* t = d.Id(id);
    // A copy taken before the call. The call sets the width on the node itself while it writes and
    // has to undo that.
    const std::vector<THtmlAttributes::TEntry> before = t->Attributes.Items();
    const std::string html = U8(SerializeAtFullWidth(t, DefaultHtmlResolvedStyle(), d.Sheet.get()));
    if (std::string(id) == "t")
      EXPECT_EQ(html.rfind("<table id=\"t\" class=\"k\" style=\"max-width:600px;width:100%;\" width=\"100%\">", 0), 0u)
          << html;
    else
      EXPECT_EQ(html.rfind("<table id=\"u\" width=\"100%\" border=\"0\" style=\"width:100%;\">", 0), 0u) << html;
    const std::vector<THtmlAttributes::TEntry> after = t->Attributes.Items();
    // Number, order, names and values must all be as before: an attribute put back at another
    // position would already fail in the loop.
    ASSERT_EQ(after.size(), before.size()) << id;
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].Name, before[i].Name);
      EXPECT_EQ(after[i].Value, before[i].Value);
    }
  }
  EXPECT_EQ(SerializeAtFullWidth(nullptr, DefaultHtmlResolvedStyle(), nullptr), u"");
}

TEST(HtmlScopedWrapper, ResetStyleAndScopeFlag) {
  TDoc d("<div id=\"d\" class=\"box\" style=\"padding:20px\" data-htmlviewer-scope=\"0\" title='a\"b'><p>Inner</p></div>"
         "<div id=\"e\"><span style=\"display:none\">x</span></div>");
  const THtmlNode* n = d.Id("d");
  // The wrapper writes its own style and scope flag in place of the element's, so the padding of
  // 20px and the flag "0" are gone, while id, class and title are kept.
  const std::string html = U8(ScopedResetWrapperHtml(n, d.StyleOf(n), d.Sheet.get()));
  EXPECT_EQ(html.rfind("<div id=\"d\" class=\"box\" title=\"a&quot;b\" data-htmlviewer-scope=\"1\" "
                       "style=\"display:block;margin:0;padding:0;border:0;",
                       0),
            0u)
      << html;
  EXPECT_NE(html.find("float:none;clear:none;\"><p>"), std::string::npos) << html;
  // The one child is not displayed, so there is nothing to wrap, and the result is empty rather
  // than an empty wrapper.
  EXPECT_EQ(ScopedResetWrapperHtml(d.Id("e"), d.StyleOf(d.Id("e")), d.Sheet.get()), u"");
  // The top byte of the colour is its alpha and is dropped: half transparent red and full red give
  // the same text.
  EXPECT_EQ(HtmlHexColor(0x80FF0000u), u"#FF0000");
  EXPECT_EQ(HtmlHexColor(0xFF0A0B0Cu), u"#0A0B0C");
  float v = 0;
  // Spaces around the number are allowed, the percent sign is required.
  EXPECT_TRUE(ParsePercentValue(u" 33.5% ", v));
  EXPECT_EQ(v, 33.5f);
  EXPECT_FALSE(ParsePercentValue(u"33.5", v));
  // The unit is read without regard to case. A percentage is no pixel width, and neither is zero,
  // so callers can take a true result as a usable width.
  EXPECT_TRUE(ParsePixelWidth(u"300PX", v));
  EXPECT_EQ(v, 300);
  EXPECT_FALSE(ParsePixelWidth(u"50%", v));
  EXPECT_FALSE(ParsePixelWidth(u"0", v));
}

}  // namespace uHtmlViewerDomSerialization_test

namespace uHtmlViewerDomSerialization_test {

// Names and text that would turn into markup when the copy is read back.
TEST(HtmlDomSerialization, NothingTurnsIntoMarkup) {
  auto div = Element(u"div");
  // This name would close the tag and open another if it were written. The attribute is dropped as
  // a whole, and the class beside it is kept.
  div->Attributes.Add(u"><script>", u"");
  div->Attributes.Add(u"class", u"k");
  // An element whose tag name cannot be written loses both tags, but its text still appears in the
  // output.
  THtmlNode* odd = div->AppendChild(Element(u"x\"<y"));
  odd->AppendChild(Text(u"inner"));
  div->AppendChild(Text(u" a < b <c> <!--d--> e<"));
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  EXPECT_EQ(U8(SerializeNodeHtml(div.get())),
            "<div class=\"k\">inner a &lt; b &lt;c&gt; &lt;!--d--&gt; e&lt;</div>");
  // The styled form escapes the "<" and leaves the ">": without an opening "<" before it, a ">" is
  // plain text to a parser. The "<" at the very end is escaped as well, since what is written next
  // could complete a tag.
  EXPECT_EQ(U8(SerializeStyledNodeHtml(div.get(), base, nullptr, 0)), "<div class=\"k\">inner a &lt; b &lt;c> &lt;!--d--> e&lt;</div>");
  EXPECT_EQ(U8(HtmlStartTagText(div.get())), "<div class=\"k\">");
  EXPECT_EQ(HtmlStartTagText(odd), u"");
  EXPECT_EQ(HtmlEndTagText(odd), u"");
  struct TCase {
    const char16_t* Name;
    bool Writable;
  };
  // Letters, hyphen and colon are fine. Empty names and names with a space, "=", "/", a quote or a
  // control character are refused, since a parser would end or split the name there.
  const TCase names[] = {{u"data-x", true}, {u"a:b", true}, {u"", false}, {u"a b", false}, {u"a=b", false},
                         {u"a/b", false},   {u"a'b", false}, {u"a\u0001", false}};
  for (const TCase& c : names) EXPECT_EQ(IsWritableHtmlName(c.Name), c.Writable) << U8(c.Name);
}

}  // namespace uHtmlViewerDomSerialization_test
