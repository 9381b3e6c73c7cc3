// The list commands over small fixtures: toggling bullets and numbers on and off (with the
// remembered source tags), list styles from styles and type attributes, start numbers, the
// selections every command refuses, and toggles over 100,000 paragraphs.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Lists_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::ExportShape;
using zef::test::html::edit::FindText;

enum TOp { kBullets, kNumbers, kStyle, kStart };

// Node ids of the texts at both ends. 0 stands for a text that was not found.
struct TRange {
  uint64_t Start = 0;
  uint64_t End = 0;
};

// Ids are handed out instead of pointers because the list commands take ids, and the same range
// can then serve several commands as long as the text nodes keep theirs.
TRange Select(THtmlDomDocument& doc, std::string_view from, std::string_view to) {
  THtmlNode* s = FindText(doc, U(from));
  THtmlNode* e = FindText(doc, U(to));
  return {s != nullptr ? s->NodeId : 0, e != nullptr ? e->NodeId : 0};
}

struct TCase {
  const char* Name;
  std::string Html;
  std::string From, To;  // the texts at both ends of the selection
  TOp Op;
  int32_t Arg;  // the list style or the start number
  bool Ok;
  std::string Want;  // the document afterwards (unchanged when refused)
};

// Both ends are at offset 0. The block holding the end still counts as selected although none of
// its text lies before the end, and equal texts give a plain caret.
bool RunOp(THtmlDomDocument& doc, const TRange& r, TOp op, int32_t arg) {
  switch (op) {
    case kBullets: return doc.ToggleListById(r.Start, 0, r.End, 0, helkBullet);
    case kNumbers: return doc.ToggleListById(r.Start, 0, r.End, 0, helkNumbered);
    // The cast lets a row pass a number that is no style, such as 200, to show that the document
    // refuses it.
    case kStyle: return doc.SetListStyleById(r.Start, 0, r.End, 0, THtmlEditorListStyle(arg));
    case kStart: return doc.SetOrderedListStartById(r.Start, 0, r.End, 0, arg);
  }
  // Each operation returns inside the switch; this only gives the function a result for a value
  // outside the enumeration.
  return false;
}

// Ends with the opening quote: a row appends the tag and closes it, as in kSrc + "h2\">b".
const std::string kSrc = " data-zef-editor-list-source-tag=\"";

// A toggle removes lists only when all selected blocks are already items of that kind; an item
// together with a paragraph puts both in lists. Items without a remembered tag become paragraphs,
// or a div when they hold blocks themselves, since a paragraph cannot contain another.
TEST(HtmlEditorLists, Commands) {
  // Splitting a numbered list keeps the numbers visible to the reader. Taking item 3 out of five
  // leaves a second list whose first item carries value 4. With start 3 and the first two items
  // turned into bullets, the rest begins with value 5, that is 3 plus the two items before it,
  // although the new list also keeps the start attribute.
  const std::vector<TCase> cases = {
      {"three blocks become one list", "<p>a</p><h2>b</h2><blockquote>c</blockquote>", "a", "c", kBullets, 0, true,
       "<ul><li" + kSrc + "p\">a</li><li" + kSrc + "h2\">b</li><li" + kSrc + "blockquote\">c</li></ul>"},
      {"source tags come back", "<ul><li" + kSrc + "p\">a</li><li" + kSrc + "H2\">b</li><li" + kSrc + "pre\">c</li></ul>",
       "a", "c", kBullets, 0, true, "<p>a</p><h2>b</h2><pre>c</pre>"},
      {"comments join the list", "<p>a</p><!--k--><div>b</div><p>c</p>", "a", "b", kNumbers, 0, true,
       "<ol><li" + kSrc + "p\">a</li><!--k--><li" + kSrc + "div\">b</li></ol><p>c</p>"},
      {"bullets to numbers", "<ul class=k><li>a</li><li>b</li></ul>", "a", "b", kNumbers, 0, true,
       "<ol class=\"k\"><li>a</li><li>b</li></ol>"},
      {"numbers off", "<ol><li>a</li><li>b</li></ol>", "a", "b", kNumbers, 0, true, "<p>a</p><p>b</p>"},
      {"an item with blocks becomes a div", "<ul><li><p>a</p></li></ul>", "a", "a", kBullets, 0, true,
       "<div><p>a</p></div>"},
      {"middle item of five leaves the list", "<ol><li>1</li><li>2</li><li>3</li><li>4</li><li>5</li></ol>", "3", "3",
       kNumbers, 0, true,
       "<ol><li>1</li><li>2</li></ol><p>3</p><ol><li value=\"4\">4</li><li>5</li></ol>"},
      {"first items to the other kind", "<ol start=3><li>a</li><li>b</li><li>c</li></ol>", "a", "b", kBullets, 0, true,
       "<ul start=\"3\"><li>a</li><li>b</li></ul><ol start=\"3\"><li value=\"5\">c</li></ol>"},
      {"last item off", "<ul><li>a</li><li>b</li> </ul>", "b", "b", kBullets, 0, true,
       "<ul><li>a</li></ul><p>b</p> "},
      {"item and paragraph: both in lists", "<ul><li>a</li></ul><p>b</p>", "a", "b", kBullets, 0, true,
       "<ul><li>a</li></ul><ul><li" + kSrc + "p\">b</li></ul>"},
      {"text in a cell", "<table><tr><td>x</td></tr></table>", "x", "x", kBullets, 0, true,
       "<table><tbody><tr><td><ul><li>x</li></ul></td></tr></tbody></table>"},
      {"paragraph in a cell", "<table><tr><td><p>x</p></td></tr></table>", "x", "x", kBullets, 0, true,
       "<table><tbody><tr><td><ul><li" + kSrc + "p\">x</li></ul></td></tr></tbody></table>"},
      {"cell item off", "<table><tr><td><ul><li>x</li></ul></td></tr></table>", "x", "x", kBullets, 0, true,
       "<table><tbody><tr><td><p>x</p></td></tr></tbody></table>"},
      {"white space between paragraphs", "<p>a</p> <p>b</p>", "a", "b", kBullets, 0, false, ""},
      {"text outside blocks", "<span>a</span>", "a", "a", kBullets, 0, false, ""},
      {"nested blocks", "<ul><li>a<ul><li>b</li></ul></li></ul>", "a", "b", kBullets, 0, false, ""},
      {"paragraph directly in a list", "<ul><p>a</p><li>b</li></ul>", "a", "b", kBullets, 0, false, ""},
      {"item outside a list", "<div><li>a</li></div>", "a", "a", kBullets, 0, false, ""},
      // As an item the block would hold an item: its HTML would parse into two items.
      {"block holding a loose item", "<div>a<li>b</li></div>", "a", "a", kBullets, 0, false, ""},
      {"cell holding a loose item", "<table><tr><td>a<span><li>b</li></span></td></tr></table>", "a", "a", kNumbers,
       0, false, ""},
      {"block holding a list", "<div>a<ul><li>b</li></ul></div>", "a", "a", kBullets, 0, true,
       "<ul><li" + kSrc + "div\">a<ul><li>b</li></ul></li></ul>"},
      {"unselected item inside the run", "<ul><li>a</li><li></li><li>c</li></ul>", "a", "c", kNumbers, 0, false, ""},
      {"square on numbers", "<ol><li>a</li><li type=1>b</li></ol>", "a", "b", kStyle, helsSquare, true,
       "<ul><li style=\"list-style-type:square\">a</li><li type=\"1\" style=\"list-style-type:square\">b</li></ul>"},
      {"decimal on paragraphs", "<p>a</p>", "a", "a", kStyle, helsDecimal, true,
       "<ol><li" + kSrc + "p\" style=\"list-style-type:decimal\">a</li></ol>"},
      {"automatic clears style and type", "<ul><li type=circle style=\"color:red;list-style-type:disc\">a</li></ul>",
       "a", "a", kStyle, helsAutomatic, true, "<ul><li style=\"color:red;\">a</li></ul>"},
      {"automatic without anything to clear", "<ul><li>a</li></ul>", "a", "a", kStyle, helsAutomatic, false, ""},
      {"none needs a list", "<p>a</p>", "a", "a", kStyle, helsNone, false, ""},
      {"mixed is no style", "<ul><li>a</li></ul>", "a", "a", kStyle, helsMixed, false, ""},
      {"beyond the styles", "<ul><li>a</li></ul>", "a", "a", kStyle, 200, false, ""},
      {"start 0", "<ol><li>a</li></ol>", "a", "a", kStart, 0, true, "<ol start=\"0\"><li>a</li></ol>"},
      {"start compared as text", "<ol start=07><li>a</li></ol>", "a", "a", kStart, 7, true,
       "<ol start=\"7\"><li>a</li></ol>"},
      {"same start", "<ol start=7><li>a</li></ol>", "a", "a", kStart, 7, false, ""},
      {"start of the default written", "<ol><li>a</li></ol>", "a", "a", kStart, 1, true,
       "<ol start=\"1\"><li>a</li></ol>"},
      {"lowest start", "<ol><li>a</li></ol>", "a", "a", kStart, -1000000, true,
       "<ol start=\"-1000000\"><li>a</li></ol>"},
      {"start too high", "<ol><li>a</li></ol>", "a", "a", kStart, 1000001, false, ""},
      {"start too low", "<ol><li>a</li></ol>", "a", "a", kStart, INT_MIN, false, ""},
      {"start of a bullet list", "<ul><li>a</li></ul>", "a", "a", kStart, 2, false, ""},
      {"start over two lists", "<ol><li>a</li></ol><ol><li>b</li></ol>", "a", "b", kStart, 2, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    const TRange r = Select(*doc, c.From, c.To);
    // A text that is not found would give id 0, and a row expecting a refusal could then pass for
    // the wrong reason.
    ASSERT_NE(r.Start, 0u);
    ASSERT_NE(r.End, 0u);
    const uint64_t revision = doc->Revision();
    EXPECT_EQ(RunOp(*doc, r, c.Op, c.Arg), c.Ok);
    // Refused rows compare with their own source, so they need no Want. That also proves that no
    // partial work, such as one converted block out of two, stays behind.
    EXPECT_EQ(U8(doc->ToHtml()), c.Ok ? c.Want : c.Html);
    // The revision must move exactly when the command reports success; a refusal that still
    // counted as a change would show here.
    EXPECT_EQ(doc->Revision() != revision, c.Ok);
    EXPECT_EQ(CheckInvariants(*doc), "");
    // The export drops the bookkeeping attribute.
    EXPECT_EQ(U8(doc->ToHtmlForExport()).find("data-zef-editor-list-source-tag"), std::string::npos);
  }
}

// Toggling twice gives back the blocks, and a toggle of either kind then the other converts.
TEST(HtmlEditorLists, RoundTrips) {
  // The second document adds a class and an id, which have to survive on the items while they are
  // in the list and return with the blocks.
  for (const char* html : {"<p>a</p><h2>b</h2><blockquote>c</blockquote>",
                           "<div class=k>a</div><pre>b</pre><h6 id=x>c</h6>"}) {
    SCOPED_TRACE(html);
    auto doc = ParseHtmlDocument(U(html));
    // Looked up once and used for all calls below, so the toggles must keep the text nodes' ids
    // while the blocks around them are replaced.
    const TRange r = Select(*doc, "a", "c");
    // Mixed is expected by none of the queries here, so a query that leaves the output alone
    // fails.
    THtmlEditorListKind kind = helkMixed;
    ASSERT_TRUE(doc->QueryListKindById(r.Start, 0, r.End, 1, kind));
    EXPECT_EQ(kind, helkNone);
    ASSERT_TRUE(doc->ToggleListById(r.Start, 0, r.End, 1, helkBullet));
    ASSERT_TRUE(doc->QueryListKindById(r.Start, 0, r.End, 1, kind));
    EXPECT_EQ(kind, helkBullet);
    // The other kind converts the list and keeps the remembered tags. Only the next call, of the
    // same kind, takes the list away and turns the items back into their blocks.
    ASSERT_TRUE(doc->ToggleListById(r.Start, 0, r.End, 1, helkNumbered));
    ASSERT_TRUE(doc->QueryListKindById(r.Start, 0, r.End, 1, kind));
    EXPECT_EQ(kind, helkNumbered);
    ASSERT_TRUE(doc->ToggleListById(r.Start, 0, r.End, 1, helkNumbered));
    // A second parse of the same source is the reference.
    EXPECT_EQ(ExportShape(*doc->Root()), ExportShape(*ParseHtmlDocument(U(html))->Root()));
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
}

TEST(HtmlEditorLists, Queries) {
  struct TQuery {
    const char* Html;
    std::string From, To;
    bool KindOk;
    // Also checked when the query fails: the kind is then none.
    THtmlEditorListKind Kind;
    bool StyleOk;
    // A selection with a block outside any list has no style; the output is then automatic. Items
    // with different styles give mixed, which is still a successful answer.
    THtmlEditorListStyle Style;
  };
  const TQuery queries[] = {
      {"<ol type=i><li>a</li></ol>", "a", "a", true, helkNumbered, true, helsLowerRoman},
      {"<ol type=I><li>a</li></ol>", "a", "a", true, helkNumbered, true, helsUpperRoman},
      {"<ol type=A><li>a</li></ol>", "a", "a", true, helkNumbered, true, helsUpperAlpha},
      {"<ol type=disc><li>a</li></ol>", "a", "a", true, helkNumbered, true, helsAutomatic},
      {"<ul type=SQUARE><li>a</li></ul>", "a", "a", true, helkBullet, true, helsSquare},
      {"<ul type=1><li>a</li></ul>", "a", "a", true, helkBullet, true, helsAutomatic},
      {"<ul><li style=\"list-style-type: Upper-Latin\">a</li></ul>", "a", "a", true, helkBullet, true, helsUpperAlpha},
      {"<ol style=\"list-style-type:lower-latin\"><li type=I>a</li></ol>", "a", "a", true, helkNumbered, true,
       helsUpperRoman},
      {"<ol style=\"list-style-type:lower-latin\"><li>a</li></ol>", "a", "a", true, helkNumbered, true, helsLowerAlpha},
      {"<ul><li style=\"list-style-type:bogus\">a</li></ul>", "a", "a", true, helkBullet, true, helsAutomatic},
      {"<ul><li>a</li><li style=\"list-style-type:circle\">b</li></ul>", "a", "b", true, helkBullet, true, helsMixed},
      {"<ul><li>a</li></ul><ol><li>b</li></ol>", "a", "b", true, helkMixed, true, helsAutomatic},
      {"<ul><li>a</li></ul><p>b</p>", "a", "b", true, helkMixed, false, helsAutomatic},
      {"<p>a</p>", "a", "a", true, helkNone, false, helsAutomatic},
      {"<p>a</p> <p>b</p>", "a", "b", false, helkNone, false, helsAutomatic},
  };
  for (const TQuery& q : queries) {
    SCOPED_TRACE(q.Html);
    auto doc = ParseHtmlDocument(U(q.Html));
    const TRange r = Select(*doc, q.From, q.To);
    // Both start with values that a refused query must not leave behind.
    THtmlEditorListKind kind = helkMixed;
    THtmlEditorListStyle style = helsMixed;
    EXPECT_EQ(doc->QueryListKindById(r.Start, 0, r.End, 0, kind), q.KindOk);
    EXPECT_EQ(kind, q.Kind);
    EXPECT_EQ(doc->QueryListStyleById(r.Start, 0, r.End, 0, style), q.StyleOk);
    EXPECT_EQ(style, q.Style);
    EXPECT_FALSE(doc->Modified());
  }
}

// Every style's name reads back as that style, set on an item of its kind or through the
// item's style; the aliases and the refusals.
TEST(HtmlEditorLists, StyleNames) {
  // Relies on the named styles being consecutive from disc to none, with automatic and mixed
  // outside that run. A new style outside it would not be tested, and one inside it needs a name.
  for (uint8_t i = helsDisc; i <= helsNone; ++i) {
    const auto style = THtmlEditorListStyle(i);
    const std::u16string name(ListStyleTypeName(style));
    SCOPED_TRACE(U8(name));
    ASSERT_FALSE(name.empty());
    THtmlEditorListStyle read = helsMixed;
    std::u16string upper = name;
    // Subtracting 32 turns ASCII small letters into capitals and leaves the hyphen alone. The
    // parser then has to cope with capitals and with the space and tab around the name.
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    EXPECT_TRUE(ParseListStyleType(u" " + upper + u"\t", read));
    EXPECT_EQ(read, style);
    auto doc = ParseHtmlDocument(u"<ul><li>a</li></ul>");
    const TRange r = Select(*doc, "a", "a");
    // Even disc on a bullet list has to succeed: the item has no style of its own yet, so writing
    // the default explicitly is a change.
    ASSERT_TRUE(doc->SetListStyleById(r.Start, 0, r.End, 0, style));
    // Reset, because the parse above left the expected style here and a query that writes nothing
    // would pass.
    read = helsMixed;
    ASSERT_TRUE(doc->QueryListStyleById(r.Start, 0, r.End, 0, read));
    EXPECT_EQ(read, style);
  }
  EXPECT_TRUE(ListStyleTypeName(helsAutomatic).empty());
  EXPECT_TRUE(ListStyleTypeName(helsMixed).empty());
  // Both aliases read as the alpha styles; the first letter picks which one is expected.
  for (const char16_t* alias : {u"lower-latin", u"upper-latin"}) {
    THtmlEditorListStyle read = helsMixed;
    EXPECT_TRUE(ParseListStyleType(alias, read));
    EXPECT_EQ(read, alias[0] == u'l' ? helsLowerAlpha : helsUpperAlpha);
  }
  // The whole text has to be one known name. Extra words, a trailing semicolon or a similar name
  // are refused, and the output goes to automatic rather than keeping its old value.
  for (const char16_t* bad : {u"", u"disc square", u"lower-greek", u"decimal-leading", u"disc;"}) {
    THtmlEditorListStyle read = helsMixed;
    EXPECT_FALSE(ParseListStyleType(bad, read));
    EXPECT_EQ(read, helsAutomatic);
  }
}

// The query needs a selection within a single numbered list. Without a usable start attribute a
// normal list starts at 1 and a reversed one at its number of items: four items give 4, although
// only b and c are selected. Text that is no number, or one too large for 32 bits such as
// 99999999999, counts as no start at all.
TEST(HtmlEditorLists, OrderedListStart) {
  struct TStart {
    const char* Html;
    std::string From, To;
    bool Ok;
    int32_t Start;
    // Explicit is true only when the attribute could be read, so a caller can tell a written start
    // from the default.
    bool Explicit, Reversed;
  };
  const TStart starts[] = {
      {"<ol reversed><li>a</li><li>b</li><li>c</li><li>d</li></ol>", "b", "c", true, 4, false, true},
      {"<ol start=\" 7 \"><li>a</li></ol>", "a", "a", true, 7, true, false},
      {"<ol start=-3 reversed><li>a</li></ol>", "a", "a", true, -3, true, true},
      {"<ol start=x><li>a</li></ol>", "a", "a", true, 1, false, false},
      {"<ol start=99999999999><li>a</li></ol>", "a", "a", true, 1, false, false},
      {"<ul><li>a</li></ul>", "a", "a", false, 1, false, false},
      {"<ol><li>a</li></ol><ol><li>b</li></ol>", "a", "b", false, 1, false, false},
      {"<ol><li>a</li></ol><p>b</p>", "a", "b", false, 1, false, false},
  };
  for (const TStart& s : starts) {
    SCOPED_TRACE(s.Html);
    auto doc = ParseHtmlDocument(U(s.Html));
    const TRange r = Select(*doc, s.From, s.To);
    // No row expects 55, and the flags start as true, so the refused rows prove that all three
    // outputs are reset to 1, false and false.
    int32_t start = 55;
    bool explicitStart = true, reversed = true;
    EXPECT_EQ(doc->QueryOrderedListStartById(r.Start, 0, r.End, 0, start, explicitStart, reversed), s.Ok);
    EXPECT_EQ(start, s.Start);
    EXPECT_EQ(explicitStart, s.Explicit);
    EXPECT_EQ(reversed, s.Reversed);
  }
}

// 100,000 paragraphs toggled into one list and back, and a list nested 10,000 deep: the work
// grows with the tree, not with its square.
TEST(HtmlEditorLists, HostileSizes) {
  // One clock runs over both parts, the wide tree and the deep one.
  const double start = zef::test::CpuSeconds();
  {
    constexpr size_t kParagraphs = 100000;
    std::u16string html = u"<body>";
    // Even numbers give a paragraph and odd ones a heading followed by an empty comment. The
    // blocks thus have different source tags, and comments between them have to move into the list
    // and out again.
    for (size_t i = 0; i < kParagraphs; ++i) html += i % 2 == 0 ? u"<p>p" + U(std::to_string(i)) + u"</p>" : u"<h3>h</h3><!---->";
    html += u"<p>last</p></body>";
    auto doc = ParseHtmlDocument(html);
    const TRange r = Select(*doc, "p0", "last");
    // The first toggle makes a numbered list, the second converts it to bullets and the third
    // takes it off, so each path runs once at full size and the document ends as it began.
    for (const THtmlEditorListKind kind : {helkNumbered, helkBullet, helkBullet}) {
      // These counters add up over calls; clearing them makes the bounds below hold for each
      // toggle on its own.
      zef::html::detail::TreeWork() = {};
      ASSERT_TRUE(doc->ToggleListById(r.Start, 0, r.End, 0, kind));
      // Copied at once, so that later tree work cannot add to the numbers being checked.
      const auto tree = zef::html::detail::TreeWork();
      EXPECT_LT(zef::html::detail::LastListWork().Visits, 10 * kParagraphs);
      EXPECT_LT(tree.IndexedNodes, 4 * kParagraphs);
      EXPECT_LT(tree.ChildSteps, 10 * kParagraphs);
    }
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both shapes of this huge tree on
    // a failure.
    EXPECT_TRUE(ExportShape(*doc->Root()) == ExportShape(*ParseHtmlDocument(html)->Root()));
    const THtmlNode* body = zef::test::html::edit::FindElement(*doc, u"body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Children.size(), kParagraphs + kParagraphs / 2 + 1);  // blocks and the comments
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
  {
    constexpr int kDepth = 10000;
    auto doc = ParseHtmlDocument(u"<ul><li>top</li></ul>");
    THtmlNode* li = zef::test::html::edit::FindElement(*doc, u"li");
    // Each turn hangs a list with one item into the item before it, and the text is added before
    // the next list. The nesting is built node by node rather than parsed from HTML.
    for (int i = 0; i < kDepth; ++i) {
      THtmlNode* ul = li->AppendChild(zef::html::detail::NewElement(u"ul"));
      li = ul->AppendChild(zef::html::detail::NewElement(u"li"));
      li->AppendChild(zef::html::detail::NewText(u"x"));
    }
    // The new nodes need ids before the calls below can address them.
    doc->AssignNodeIds(doc->Root());
    // The last item got no further list, so its first child is its text.
    const THtmlNode* deepest = li->Children.front().get();
    const uint64_t top = FindText(*doc, u"top")->NodeId;
    THtmlEditorListKind kind = helkNone;
    // The selection runs from an outer item to one nested in it, which is refused; the refusal too
    // must not cost more than work in proportion to the depth.
    EXPECT_FALSE(doc->QueryListKindById(top, 0, deepest->NodeId, 1, kind));
    EXPECT_LT(zef::html::detail::LastListWork().Visits, 10u * kDepth);
    // Only the innermost list is converted. Finding it from the text must not walk the 10,000
    // levels again and again.
    ASSERT_TRUE(doc->ToggleListById(deepest->NodeId, 0, deepest->NodeId, 1, helkNumbered));
    EXPECT_LT(zef::html::detail::LastListWork().Visits, 10u * kDepth);
    EXPECT_EQ(CheckInvariants(*doc, {}, {.ExportShape = false}), "");
  }
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_Lists_test
