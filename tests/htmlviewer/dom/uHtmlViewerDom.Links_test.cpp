// Links over text ranges: the queries, making, changing and removing them, each change
// followed by the invariant checker.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Links_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;

const std::string kPh = "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";

enum TOp { kSet, kRemove };

struct TCase {
  const char* Name;
  std::string Html;
  std::string StartText;  // the first text node with this text
  int32_t StartOffset;
  std::string EndText;
  int32_t EndOffset;
  TOp Op;
  std::string Href = "";
  std::string Title = "";
  // Tells an empty title from no title. Setting an empty one on a link that had none counts as a
  // change, although the HTML written afterwards shows no title attribute.
  bool UseTitle = false;
  bool Ok = true;
  std::string Want = "";
  // The output range as text:offset-text:offset.
  std::string Range = "";
};

// Runs each case on a document of its own. The result, the HTML, the Modified flag and the output
// range must agree: a refusal leaves the document unmodified and clears the range, a success
// returns a range that can be used as a selection at once.
void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode* s = FindText(*doc, U(c.StartText));
    THtmlNode* e = FindText(*doc, U(c.EndText));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(e, nullptr);
    const uint64_t sid = s->NodeId;
    // A value that is neither null nor a node: only a call that writes the outputs itself can pass
    // the null checks for a refusal.
    THtmlNode* a = reinterpret_cast<THtmlNode*>(1);
    THtmlNode* b = reinterpret_cast<THtmlNode*>(1);
    // Starting at -1 makes the sum test for a refusal fail when one or both offsets are left
    // alone.
    int32_t ao = -1, bo = -1;
    const bool ok = c.Op == kSet ? doc->SetLinkById(s->NodeId, c.StartOffset, e->NodeId, c.EndOffset, U(c.Href),
                                                    U(c.Title), c.UseTitle, a, ao, b, bo)
                                 : doc->RemoveLinkById(s->NodeId, c.StartOffset, e->NodeId, c.EndOffset, a, ao, b, bo);
    EXPECT_EQ(ok, c.Ok);
    // A refused call must give back the source as it was written, unquoted attributes included.
    // After a change the expected text has quoted attributes, as in title=T becoming title="T".
    EXPECT_EQ(U8(doc->ToHtml()), c.Ok ? c.Want : c.Html);
    EXPECT_EQ(doc->Modified(), c.Ok);
    EXPECT_EQ(CheckInvariants(*doc), "");
    if (!ok) {
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(ao + bo, 0);
      continue;
    }
    // Both carets have to be valid before their nodes are read below, so this stops the test
    // instead of going on.
    ASSERT_EQ(CheckCaret(*doc, a, ao) + CheckCaret(*doc, b, bo), "");
    // Offsets count within the node as it is after the change. Selecting 2 to 4 of "abcdef" leaves
    // a node "cd", and the range reads "cd:0-cd:2", not 2 to 4.
    EXPECT_EQ(U8(a->Text) + ":" + std::to_string(ao) + "-" + U8(b->Text) + ":" + std::to_string(bo), c.Range);
    // Over a selection the text nodes stay the same objects with their ids: a wrapped node moves
    // into its link.
    if (c.StartText != c.EndText || c.StartOffset != c.EndOffset) {
      // With the same text at both ends s and e are one node. When "abcdef" is split, that node
      // keeps the selected middle "cd", so the pieces "ab" and "ef" are the ones that become other
      // nodes.
      EXPECT_EQ(a, c.StartOffset <= c.EndOffset || c.StartText != c.EndText ? s : e);
      EXPECT_EQ(a->NodeId, sid);
    }
  }
}

TEST(HtmlEditorLinks, SetAndChange) {
  // The title is there so that the cases can replace it, drop it, or set the same target and title
  // again, which must be refused as no change.
  const std::string linked = "<p>x <a href=\"a.html\" title=T>word</a> y</p>";
  RunCases({
      {"a caret in plain text", "<p>abcdef</p>", "abcdef", 3, "abcdef", 3, kSet, " https://x.org/ ", "", false, true,
       "<p>abc<a href=\"https://x.org/\">https://x.org/</a>def</p>", "https://x.org/:14-https://x.org/:14"},
      {"a caret in a placeholder", "<p>" + kPh + "</p>", "\u00A0", 0, "\u00A0", 0, kSet, "b.html", "Titel", true, true,
       "<p><a href=\"b.html\" title=\"Titel\">b.html</a></p>", "b.html:6-b.html:6"},
      {"a selection inside one text node", "<p>abcdef</p>", "abcdef", 2, "abcdef", 4, kSet, "mailto:a@b.org", "", false,
       true, "<p>ab<a href=\"mailto:a@b.org\">cd</a>ef</p>", "cd:0-cd:2"},
      {"the selection in either order", "<p>abcdef</p>", "abcdef", 4, "abcdef", 2, kSet, "f.html#top", "", false, true,
       "<p>ab<a href=\"f.html#top\">cd</a>ef</p>", "cd:0-cd:2"},
      {"across formatting, one link per text node", "<p><b>ab</b>cd</p>", "ab", 1, "cd", 1, kSet, "t.html", "", false,
       true, "<p><b>a<a href=\"t.html\">b</a></b><a href=\"t.html\">c</a>d</p>", "b:0-c:1"},
      {"the caret in a link changes its target", linked, "word", 2, "word", 2, kSet, "n.html", "T", true, true, "<p>x <a href=\"n.html\" title=\"T\">word</a> y</p>",
       "word:2-word:2"},
      {"without a title the title goes", linked, "word", 0, "word", 4, kSet, "a.html", "", false, true, "<p>x <a href=\"a.html\">word</a> y</p>",
       "word:0-word:4"},
      {"an empty title where there was none counts", "<p><a href=a.html>w</a></p>", "w", 0, "w", 1, kSet, "a.html", "",
       true, true, "<p><a href=\"a.html\">w</a></p>", "w:0-w:1"},
      {"the same target and title again", linked, "word", 1, "word", 3, kSet, "a.html", "T", true, false},
      {"two links of one target change together", "<p><a href=a>b</a><a href=a>c</a></p>", "b", 0, "c", 1, kSet,
       "z.html", "", false, true, "<p><a href=\"z.html\">b</a><a href=\"z.html\">c</a></p>", "b:0-c:1"},
      {"a link and plain text", "<p><a href=a>b</a>c</p>", "b", 0, "c", 1, kSet, "z.html", "", false, false},
      {"links to different targets", "<p><a href=a>b</a><a href=x>c</a></p>", "b", 0, "c", 1, kSet, "z.html", "", false,
       false},
      {"a link without target", "<p><a>b</a></p>", "b", 0, "b", 1, kSet, "z.html", "", false, false},
      {"a script target", "<p>abc</p>", "abc", 0, "abc", 2, kSet, "javascript:alert(1)", "", false, false},
      {"a data target", "<p>abc</p>", "abc", 0, "abc", 2, kSet, "data:text/html,x", "", false, false},
      {"a target with a space", "<p>abc</p>", "abc", 0, "abc", 2, kSet, "a b.html", "", false, false},
      {"an empty target", "<p>abc</p>", "abc", 0, "abc", 2, kSet, "  ", "", false, false},
      {"an offset beyond the text", "<p>abc</p>", "abc", 0, "abc", 4, kSet, "a.html", "", false, false},
  });
}

// Removing works on one whole link, however little of it is selected, and keeps its content and
// inner formatting. Two links with the same target are refused here, although SetLinkById changes
// such a pair together.
TEST(HtmlEditorLinks, Remove) {
  RunCases({
      {"the caret removes the whole link", "<p>x <a href=a.html>word</a> y</p>", "word", 2, "word", 2, kRemove, "", "",
       false, true, "<p>x word y</p>", "word:2-word:2"},
      {"a part of a link removes all of it", "<p><a href=a><b>bo</b>ld</a>!</p>", "ld", 0, "ld", 1, kRemove, "", "",
       false, true, "<p><b>bo</b>ld!</p>", "ld:0-ld:1"},
      {"two links of one target", "<p><a href=a>b</a>-<a href=a>c</a></p>", "b", 0, "c", 1, kRemove, "", "", false,
       false},
      {"plain text", "<p>abc</p>", "abc", 0, "abc", 2, kRemove, "", "", false, false},
  });
}

// Links count as equal when trimmed target, title and the presence of a title all agree. The first
// two links match because the spaces around the first target do not count; the third differs only
// by having no title.
TEST(HtmlEditorLinks, Queries) {
  auto doc = ParseHtmlDocument(
      u"<p>x<a href=' a.html ' title=''>one</a><a href=a.html title=''><i>two</i></a><a href=a.html>three</a></p>");
  const uint64_t x = FindText(*doc, u"x")->NodeId, one = FindText(*doc, u"one")->NodeId,
                 two = FindText(*doc, u"two")->NodeId, three = FindText(*doc, u"three")->NodeId;
  // Stale values show that a refused query resets all three outputs instead of leaving what the
  // caller had.
  std::u16string href = u"stale", title = u"stale";
  bool explicitTitle = true;
  ASSERT_TRUE(doc->QueryLinkById(one, 1, two, 2, href, title, explicitTitle));
  EXPECT_EQ(U8(href), "a.html");
  EXPECT_EQ(U8(title), "");
  EXPECT_TRUE(explicitTitle);
  // The ends are given in reverse document order, which must not matter.
  EXPECT_TRUE(doc->CanSetLinkById(two, 2, one, 1));
  // An empty title and none are different links.
  EXPECT_FALSE(doc->QueryLinkById(two, 0, three, 2, href, title, explicitTitle));
  EXPECT_EQ(U8(href), "");
  EXPECT_FALSE(explicitTitle);
  EXPECT_FALSE(doc->CanSetLinkById(two, 0, three, 2));
  // The end of x selects nothing of it: the selection lies wholly in the link.
  EXPECT_TRUE(doc->QueryLinkById(x, 1, one, 2, href, title, explicitTitle));
  // From offset 0 the letter x itself is selected, so the range is no longer wholly inside the
  // link.
  EXPECT_FALSE(doc->QueryLinkById(x, 0, one, 2, href, title, explicitTitle));
  // Plain text can take a link but has none to report, so the two queries answer differently for
  // the same caret.
  EXPECT_TRUE(doc->CanSetLinkById(x, 0, x, 0));
  EXPECT_FALSE(doc->QueryLinkById(x, 0, x, 0, href, title, explicitTitle));
  // The text x has length 1, so offset 2 lies outside it.
  EXPECT_FALSE(doc->CanSetLinkById(x, 0, x, 2));
  // The id belongs to the paragraph element; the ends of a range have to be text nodes.
  EXPECT_FALSE(doc->CanSetLinkById(FindText(*doc, u"x")->Parent->NodeId, 0, x, 1));
  EXPECT_FALSE(doc->Modified());
}

TEST(HtmlEditorLinks, ManySiblingsStayLinear) {
  // 50,000 words between line breaks in one paragraph, all selected: one link per word.
  constexpr size_t kWords = 50000;
  std::string html = "<p>";
  for (size_t i = 0; i < kWords; ++i) html += "w" + std::to_string(i) + "<br>";
  html += "</p>";
  auto doc = ParseHtmlDocument(U(html));
  THtmlNode *a = nullptr, *b = nullptr;
  int32_t ao = 0, bo = 0;
  // For the last word, "w49999", the end offset below is 6, so the selection reaches the end of
  // the text.
  const std::u16string lastWord = U("w" + std::to_string(kWords - 1));
  const uint64_t first = FindText(*doc, u"w0")->NodeId, last = FindText(*doc, lastWord)->NodeId;
  const int32_t end = static_cast<int32_t>(lastWord.size());
  // Taken after the parse and the lookups, so that their time does not count against the link
  // commands.
  const double start = zef::test::CpuSeconds();
  ASSERT_TRUE(doc->SetLinkById(first, 0, last, end, u"a.html", u"", false, a, ao, b, bo));
  // The paragraph has 100,000 children, a word and a break for each of 50,000 words. The bound
  // allows about one pass over them; handling the child list anew for each word would exceed it by
  // far.
  EXPECT_LE(zef::html::detail::LastLinkWork().ChildEntries, 2 * kWords);
  // Each word is replaced by its link in the same place, so the number of children does not
  // change.
  EXPECT_EQ(FindElement(*doc, u"p")->Children.size(), 2 * kWords);
  ASSERT_TRUE(doc->RemoveLinkById(first, 0, last, end, a, ao, b, bo));
  EXPECT_LE(zef::html::detail::LastLinkWork().ChildEntries, 2 * kWords);
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(U8(doc->ToHtml()).find("<a"), std::string::npos);
  EXPECT_EQ(CheckInvariants(*doc), "");
}

}  // namespace uHtmlViewerDom_Links_test
