// Paragraph and line breaks, deletion by grapheme cluster and structural tab, each followed by
// the invariant checker.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/text/uEmojiCore.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Breaks_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindText;

// The cases use this string both as input and as expected output, so a placeholder that was parsed
// and one that an edit has just made must serialise to the same text.
const std::string& kPh = zef::test::html::edit::kPlaceholderHtml;
const std::string& kNbsp = zef::test::html::edit::kNoBreakSpaceUtf8;

// The last four values form two pairs. Each pair shares one call in RunCases, and the first or
// second value of the pair only sets that call's direction flag.
enum TOp { kParagraph, kLine, kBackspace, kDelete, kTab, kBackTab };

// Rows fill this struct by position, so a new field belongs at the end and needs a default. Rows
// with Ok false leave the fields after it empty, because RunCases then compares with Html and
// never looks at the expected caret.
struct TCase {
  const char* Name;
  std::string Html;
  TOp Op;
  std::string Text;  // the caret's text node (the first with this text)
  // Counted in UTF-16 units, although the rows are written in UTF-8. The emoji of the "surrogate
  // pair" row has four bytes, yet the caret behind it stands at 2.
  int32_t Offset;
  bool Ok;
  std::string Want;       // the document afterwards (unchanged when refused)
  std::string CaretText;  // the caret's text node afterwards
  int32_t CaretOffset;
  // Read for the two tab operations alone. A move between filled cells expects false, while an
  // indent, a new row or a placeholder put into an empty cell expects true.
  bool Changed = true;    // the structural tab's ADocumentChanged
};

// Runs each row on a freshly parsed document, so no row sees the edits of another. A failed ASSERT
// leaves this function, and the rows after it are then not run.
void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    // Has to be taken before the switch, because after the edit the tables may already look
    // different. The checker receives it together with the edited document.
    const auto grids = zef::test::html::edit::TablesWithGrid(*doc);
    THtmlNode* t = FindText(*doc, U(c.Text));
    ASSERT_NE(t, nullptr);
    THtmlNode* caret = nullptr;
    // No row expects -1, so an accepted edit that forgets to write the caret's offset fails the
    // comparison further down.
    int32_t offset = -1;
    bool changed = false;
    bool ok = false;
    switch (c.Op) {
      case kParagraph:
        // The same node and offset are passed twice, which makes a collapsed range: the break
        // deletes nothing. The tests with a real selection call the document directly.
        ok = doc->InsertParagraphBreakById(t->NodeId, c.Offset, t->NodeId, c.Offset, caret, offset);
        break;
      case kLine:
        ok = doc->InsertLineBreakById(t->NodeId, c.Offset, t->NodeId, c.Offset, caret, offset);
        break;
      case kBackspace:
      case kDelete:
        ok = doc->DeleteAtById(t->NodeId, c.Offset, c.Op == kBackspace, caret, offset);
        break;
      case kTab:
      case kBackTab:
        ok = doc->HandleStructuralTabById(t->NodeId, c.Offset, c.Op == kBackTab, caret, offset, changed);
        break;
    }
    EXPECT_EQ(ok, c.Ok);
    // A document that was not edited gives back its source as written, while an edited one is
    // written from the tree. That is why "next cell" expects no tbody and "empty next cell" does.
    EXPECT_EQ(U8(doc->ToHtml()), c.Ok ? c.Want : c.Html);
    EXPECT_EQ(CheckInvariants(*doc, grids), "");
    if (!c.Ok) {
      EXPECT_EQ(caret, nullptr);
      EXPECT_FALSE(doc->Modified());
      // After a refusal the caret is null, and the checks below would dereference it.
      continue;
    }
    // This has to be an ASSERT, since the next line reads the caret's text.
    ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
    EXPECT_EQ(U8(caret->Text), c.CaretText);
    EXPECT_EQ(offset, c.CaretOffset);
    if (c.Op == kTab || c.Op == kBackTab) { EXPECT_EQ(changed, c.Changed); }
  }
}

// Covers where a break may happen and what the right half inherits. Splitting copies the block
// with its attributes and the inline elements around the caret. A half without text gets a
// placeholder, and an empty list item leaves its list instead of being split. Refusals are an
// offset past the text, a text outside blocks and cells, and a cell that also holds a table.
TEST(HtmlEditorBreaks, ParagraphBreaks) {
  // In "empty item keeps the numbers" the list starts at 4, so the items are 4, 5 and 6. The empty
  // item 5 becomes a paragraph, the second list copies start 4, and its first item therefore needs
  // value 6 to go on showing the number it had. In "leading spaces" the right half of "a  b"
  // begins with two spaces, which would not show at the start of a block, so one no-break space
  // takes their place.
  RunCases({
      {"middle", "<p>ab</p>", kParagraph, "ab", 1, true, "<p>a</p><p>b</p>", "b", 0},
      {"end", "<p>ab</p>", kParagraph, "ab", 2, true, "<p>ab</p><p>" + kPh + "</p>", kNbsp, 0},
      {"start", "<p>ab</p>", kParagraph, "ab", 0, true, "<p>" + kPh + "</p><p>ab</p>", "ab", 0},
      {"leading spaces", "<p>a  b</p>", kParagraph, "a  b", 1, true, "<p>a</p><p>" + kNbsp + "b</p>", kNbsp + "b", 0},
      {"bold is copied", "<p><b>ab</b>c</p>", kParagraph, "ab", 1, true, "<p><b>a</b></p><p><b>b</b>c</p>", "b", 0},
      {"scaffold marks go", "<div data-zef-editor-scaffold=1><p data-zef-editor-scaffold=1>ab</p></div>", kParagraph,
       "ab", 1, true, "<div><p>a</p><p>b</p></div>", "b", 0},
      {"attributes are copied", "<p class=k id=i>ab</p>", kParagraph, "ab", 1, true,
       "<p class=k id=i>a</p><p class=\"k\" id=\"i\">b</p>", "b", 0},
      {"empty item between items", "<ul><li>a</li><li>" + kPh + "</li><li>b</li></ul>", kParagraph, kNbsp, 0, true,
       "<ul><li>a</li></ul><p>" + kPh + "</p><ul><li>b</li></ul>", kNbsp, 0},
      {"empty item keeps the numbers", "<ol start=4><li>a</li><li>" + kPh + "</li><li>b</li></ol>", kParagraph,
       kNbsp, 1, true, "<ol start=\"4\"><li>a</li></ol><p>" + kPh + "</p><ol start=\"4\"><li value=\"6\">b</li></ol>",
       kNbsp, 1},
      {"only item", "<x-><ul><li>" + kPh + "</li></ul></x->", kParagraph, kNbsp, 0, true,
       "<x-><p>" + kPh + "</p></x->", kNbsp, 0},
      {"empty nested item outdents", "<ul><li>a<ul><li>" + kPh + "</li></ul></li></ul>", kParagraph, kNbsp, 0,
       true, "<ul><li>a</li><li>" + kPh + "</li></ul>", kNbsp, 0},
      {"inline-only cell", "<table><tr><td>ab</td></tr></table>", kParagraph, "ab", 1, true,
       "<table><tbody><tr><td><p>a</p><p>b</p></td></tr></tbody></table>", "b", 0},
      {"cell inside a block", "<div><table><tr><td>ab</td></tr></table></div>", kParagraph, "ab", 1, true,
       "<div><table><tbody><tr><td><p>a</p><p>b</p></td></tr></tbody></table></div>", "b", 0},
      {"cell with a table", "<table><tr><td>ab<table><tr><td>x</td></tr></table></td></tr></table>", kParagraph,
       "ab", 1, false, "", "", 0},
      {"outside blocks and cells", "<span>ab</span>", kParagraph, "ab", 1, false, "", "", 0},
      {"offset out of range", "<p>ab</p>", kParagraph, "ab", 3, false, "", "", 0},
      // The right half of a split placeholder is blank and dropped: the caret must not be it.
      {"inside a placeholder", "<p>" + kPh + "</p>", kParagraph, kNbsp, 1, true,
       "<p>" + kPh + "</p><p>" + kPh + "</p>", kNbsp, 0},
  });
}

TEST(HtmlEditorBreaks, ParagraphBreakOverASelectionAndLeadingSpaceMark) {
  auto doc = ParseHtmlDocument(u"<p>ab  cd</p>");
  THtmlNode* t = FindText(*doc, u"ab  cd");
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  // The range is given back to front, from 2 to 1. It still covers the "b", which is removed
  // first; the break then falls between "a" and the two spaces.
  ASSERT_TRUE(doc->InsertParagraphBreakById(t->NodeId, 2, t->NodeId, 1, caret, offset));
  EXPECT_EQ(U8(doc->ToHtml()), "<p>a</p><p>" + kNbsp + "cd</p>");
  EXPECT_EQ(CheckInvariants(*doc), "");
  ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
  // The caret's node is the one whose text now begins with the no-break space, and it carries a
  // flag for it.
  EXPECT_TRUE(caret->EditorLeadingSpace);
  EXPECT_EQ(offset, 0);
}

TEST(HtmlEditorBreaks, LineBreaks) {
  // At the end of a block a br alone would show no new line to type on, so a placeholder follows
  // it and takes the caret. Unlike the paragraph break, this one also works in a text that has no
  // block around it.
  RunCases({
      {"middle", "<p>ab</p>", kLine, "ab", 1, true, "<p>a<br>b</p>", "b", 0},
      {"end", "<p>ab</p>", kLine, "ab", 2, true, "<p>ab<br>" + kPh + "</p>", kNbsp, 0},
      {"no parent block needed", "<b>ab</b>", kLine, "ab", 0, true, "<b><br>ab</b>", "ab", 0},
      {"offset out of range", "<p>ab</p>", kLine, "ab", -1, false, "", "", 0},
  });
  auto doc = ParseHtmlDocument(u"<p>abc</p>");
  THtmlNode* t = FindText(*doc, u"abc");
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  // Another reversed range: offsets 1 and 2 enclose the "b", and the br takes its place.
  ASSERT_TRUE(doc->InsertLineBreakById(t->NodeId, 2, t->NodeId, 1, caret, offset));
  EXPECT_EQ(U8(doc->ToHtml()), "<p>a<br>c</p>");
  EXPECT_EQ(CheckInvariants(*doc), "");
}

TEST(HtmlEditorBreaks, DeletionSteps) {
  // A tab in the editor is a marked span around a tab character. Deletion takes the span as a
  // whole, whether the caret is inside it or next to it.
  const std::string tab = "<span data-zef-editor-tab=1>\t</span>";
  // The "flag" row has one unit for "a" and two for each of the two regional indicators, so
  // Backspace at 5 must land on 1. With the caret at 1 between "e" and its accent, Delete takes
  // both units and the caret goes back to 0. At a block's edge the neighbouring blocks are merged,
  // but only if they share a parent. A br goes together with the placeholder behind it, as the
  // placeholder existed for that empty line. If the caret's own node is deleted with a tab, the
  // caret moves to the end of the text before it.
  RunCases({
      {"surrogate pair", "<p>\xF0\x9F\x98\x80x</p>", kBackspace, "\xF0\x9F\x98\x80x", 2, true, "<p>x</p>", "x", 0},
      {"flag", "<p>a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA</p>", kBackspace, "a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 5, true,
       "<p>a</p>", "a", 1},
      {"combining accent", "<p>e\xCC\x81x</p>", kBackspace, "e\xCC\x81x", 2, true, "<p>x</p>", "x", 0},
      {"forward from inside a cluster", "<p>e\xCC\x81x</p>", kDelete, "e\xCC\x81x", 1, true, "<p>x</p>", "x", 0},
      {"last character", "<p>a</p><p>b</p>", kBackspace, "b", 1, true, "<p>a</p><p>" + kPh + "</p>", kNbsp, 0},
      {"merge backwards", "<p>ab</p><p>cd</p>", kBackspace, "cd", 0, true, "<p>abcd</p>", "ab", 2},
      {"merge forwards", "<p>ab</p><p>cd</p>", kDelete, "ab", 2, true, "<p>abcd</p>", "ab", 2},
      {"empty paragraph", "<p>ab</p><p>" + kPh + "</p>", kBackspace, kNbsp, 1, true, "<p>ab</p>", "ab", 2},
      {"empty paragraph forwards", "<p>" + kPh + "</p><p>ab</p>", kDelete, kNbsp, 0, true, "<p>ab</p>", "ab", 0},
      {"image", "<p>a<img src=x>b</p>", kBackspace, "b", 0, true, "<p>ab</p>", "a", 1},
      {"line break", "<p>a<br>b</p>", kBackspace, "b", 0, true, "<p>ab</p>", "b", 0},
      {"line break forwards", "<p>a<br>b</p>", kDelete, "a", 1, true, "<p>ab</p>", "a", 1},
      {"line break before a placeholder", "<p>a<br>" + kPh + "</p>", kBackspace, kNbsp, 0, true, "<p>a</p>", "a", 1},
      {"line break inside a placeholder", "<p>a<span data-zef-editor-placeholder=1><br>y</span></p>", kBackspace, "y",
       0, true, "<p>a</p>", "a", 1},
      {"inside a tab", "<p>a" + tab + "b</p>", kBackspace, "\t", 1, true, "<p>ab</p>", "ab", 1},
      {"tab before the caret", "<p>a" + tab + "b</p>", kBackspace, "b", 0, true, "<p>ab</p>", "ab", 1},
      {"caret inside the tab it deletes", "<p>x<span data-zef-editor-tab=1>\t<b></b>y</span></p>", kBackspace, "y", 0,
       true, "<p>x</p>", "x", 1},
      {"across inline elements", "<p><b>ab</b>cd</p>", kBackspace, "cd", 0, true, "<p><b>a</b>cd</p>", "a", 1},
      {"start of the document", "<p>ab</p>", kBackspace, "ab", 0, false, "", "", 0},
      {"end of the document", "<p>ab</p>", kDelete, "ab", 2, false, "", "", 0},
      {"blocks of other parents", "<div><p>ab</p></div><p>cd</p>", kBackspace, "cd", 0, false, "", "", 0},
      {"outside blocks", "<span>ab</span>", kBackspace, "ab", 1, false, "", "", 0},
      {"offset out of range", "<p>ab</p>", kDelete, "ab", 3, false, "", "", 0},
      {"blank text in a cell", "<table><tr><td>a<b>x</b> </td></tr></table>", kBackspace, " ", 1, true,
       "<table><tbody><tr><td>a<b>x</b></td></tr></tbody></table>", "x", 1},
  });
}

// Stepping through a text of emoji sequences, combining marks and flags removes exactly one
// cluster per step in both directions and never leaves half a surrogate pair.
TEST(HtmlEditorBreaks, DeletionRemovesOneClusterPerStep) {
  // Ten entries, each one grapheme cluster of one or more code points. The order matters: the two
  // flags stand side by side, so four regional indicators follow one another and have to be paired
  // from the start of their run.
  const std::vector<std::u16string> clusters = {
      u"a", u"\U0001F469\u200D\U0001F4BB", u"e\u0301\u0302", u"\U0001F1E9\U0001F1EA", u"\U0001F1EB\U0001F1F7",
      u"\U0001F44D\U0001F3FD", u"1\uFE0F\u20E3", u"\r\n", u"\U0001F3F4\U000E0067\U000E0062\U000E007F", u"z"};
  std::u16string all;
  for (const auto& c : clusters) all += c;
  for (bool backwards : {true, false}) {
    SCOPED_TRACE(backwards ? "backwards" : "forwards");
    auto doc = ParseHtmlDocument(u"<p>" + all + u"</p><p>tail</p>");
    // The search compares the whole text, so the parser has to keep the CR LF pair as it is for
    // this node to be found.
    THtmlNode* caret = FindText(*doc, all);
    int32_t offset = backwards ? static_cast<int32_t>(all.size()) : 0;
    for (size_t step = 0; step < clusters.size(); ++step) {
      // The caret and offset that one step returns are the input of the next, so a wrong caret
      // shows up in the following deletion too.
      ASSERT_TRUE(doc->DeleteAtById(caret->NodeId, offset, backwards, caret, offset));
      ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
      std::u16string want;
      // After step 0 nine clusters remain: 0 to 8 when going backwards, 1 to 9 when going
      // forwards.
      for (size_t k = 0; k < clusters.size() - step - 1; ++k)
        want += backwards ? clusters[k] : clusters[step + 1 + k];
      if (want.empty()) break;  // the emptied paragraph holds a placeholder now
      ASSERT_EQ(U8(caret->Text), U8(want));
      // Going backwards the caret stays at the end of what is left; going forwards it stays at the
      // front.
      ASSERT_EQ(offset, backwards ? static_cast<int32_t>(want.size()) : 0);
    }
    EXPECT_EQ(CheckInvariants(*doc), "");
    // The second paragraph must survive: emptying the first one is not a merge.
    EXPECT_EQ(U8(doc->ToHtml()), "<p>" + kPh + "</p><p>tail</p>");
  }
}

TEST(HtmlEditorBreaks, StructuralTab) {
  // The rowspan rows fix how many cells a new row gets. With rowspan=2 the spanning cell ends in
  // the second row, so the new third row needs two cells. With rowspan=0 it reaches to the end of
  // its row group and covers the new row as well, which then gets one cell. A new row copies the
  // attributes of the row and the kind of each cell, and the placeholder goes into the cell that
  // takes the caret. Tab enters a filled cell at its start, Shift+Tab at its end.
  RunCases({
      {"indent", "<ul><li>a</li><li>b</li><li>c</li></ul>", kTab, "b", 1, true,
       "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "b", 1},
      {"indent into the existing sublist", "<ol><li>a<ol><li>x</li></ol><i>i</i></li><li>b</li></ol>", kTab, "b",
       0, true, "<ol><li>a<ol><li>x</li><li>b</li></ol><i>i</i></li></ol>", "b", 0},
      {"outdent", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", kBackTab, "b", 0, true,
       "<ul><li>a</li><li>b</li><li>c</li></ul>", "b", 0},
      {"outdent keeps the sublist", "<ul><li>a<ul><li>b</li><li>c</li></ul></li></ul>", kBackTab, "b", 0, true,
       "<ul><li>a<ul><li>c</li></ul></li><li>b</li></ul>", "b", 0},
      {"indent of a first item", "<ul><li>a</li></ul>", kTab, "a", 0, false, "", "", 0},
      {"outdent of a top-level item", "<ul><li>a</li></ul>", kBackTab, "a", 0, false, "", "", 0},
      {"next cell", "<table><tr><td>a</td><td>b</td></tr></table>", kTab, "a", 1, true,
       "<table><tr><td>a</td><td>b</td></tr></table>", "b", 0, false},
      {"previous cell", "<table><tr><td>a</td><td>b</td></tr></table>", kBackTab, "b", 0, true,
       "<table><tr><td>a</td><td>b</td></tr></table>", "a", 1, false},
      {"empty next cell", "<table><tr><td>a</td><td></td></tr></table>", kTab, "a", 0, true,
       "<table><tbody><tr><td>a</td><td>" + kPh + "</td></tr></tbody></table>", kNbsp, 0, true},
      {"new row", "<table><tr class=r><td>a</td><th>b</th></tr></table>", kTab, "b", 1, true,
       "<table><tbody><tr class=r><td>a</td><th>b</th></tr><tr class=\"r\"><td>" + kPh +
           "</td><th></th></tr></tbody></table>",
       kNbsp, 0, true},
      {"new row under a cell spanning down", "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td>c</td></tr></table>",
       kTab, "c", 1, true,
       "<table><tbody><tr><td>a</td><td rowspan=2>b</td></tr><tr><td>c</td></tr><tr><td>" + kPh +
           "</td><td></td></tr></tbody></table>",
       kNbsp, 0, true},
      {"new row beside a cell spanning to the end", "<table><tr><td>a</td><td rowspan=0>b</td></tr><tr><td>c</td></tr></table>",
       kTab, "c", 1, true,
       "<table><tbody><tr><td>a</td><td rowspan=0>b</td></tr><tr><td>c</td></tr><tr><td>" + kPh +
           "</td></tr></tbody></table>",
       kNbsp, 0, true},
      {"no row that breaks the table", "<table><tr><td rowspan=2>b</td></tr><tr></tr></table>", kTab, "b", 0, false,
       "", "", 0},
      {"first cell backwards", "<table><tr><td>a</td><td>b</td></tr></table>", kBackTab, "a", 0, false, "", "", 0},
      {"neither list nor table", "<p>a</p>", kTab, "a", 0, false, "", "", 0},
  });
}

TEST(HtmlEditorBreaks, OrderedListNumbers) {
  // Item is the zero-based position of the li. A reversed list without a start counts down from
  // its number of items, so the first of three is 3. In the list from 10 the value 4 restarts the
  // count, and the next item is 3. A start that is no number counts as 1.
  const struct {
    const char* Html;
    int Item;
    int64_t Want;
  } kCases[] = {
      {"<ol><li>a<li>b<li>c</ol>", 2, 3},
      {"<ol start=7><li>a<li>b</ol>", 1, 8},
      {"<ol reversed><li>a<li>b<li>c</ol>", 0, 3},
      {"<ol reversed start=10><li>a<li value=4>b<li>c</ol>", 2, 3},
      {"<ol start=x><li>a<li>b</ol>", 1, 2},
      {"<ol start=9223372036854775807><li>a<li>b</ol>", 1, INT64_MIN},  // wraps, never traps
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode* ol = zef::test::html::edit::FindElement(*doc, u"ol");
    THtmlNode* li = zef::test::html::edit::FindElement(*doc, u"li", static_cast<size_t>(c.Item));
    int64_t n = 0;
    EXPECT_TRUE(GetOrderedListItemNumber(ol, li, n)) << c.Html;
    EXPECT_EQ(n, c.Want) << c.Html;
  }
  auto doc = ParseHtmlDocument(u"<ul><li>a</ul><ol><li>b</ol>");
  int64_t n = 0;
  // The first li belongs to the ul, so this pair is a real parent and child; the call fails
  // because the list is not ordered.
  EXPECT_FALSE(GetOrderedListItemNumber(zef::test::html::edit::FindElement(*doc, u"ul"),
                                        zef::test::html::edit::FindElement(*doc, u"li"), n));
  // Here the list is ordered, but the li found is still the one in the ul and so not an item of
  // this list.
  EXPECT_FALSE(GetOrderedListItemNumber(zef::test::html::edit::FindElement(*doc, u"ol"),
                                        zef::test::html::edit::FindElement(*doc, u"li"), n));
}

// Edits build trees deeper than any parse: a tab and a break at the bottom of 10,000 levels
// must neither recurse nor take quadratic work.
TEST(HtmlEditorBreaks, DeepTrees) {
  // One clock covers both trees, and the check at the end judges their sum.
  const double start = zef::test::CpuSeconds();
  constexpr int kDepth = 10000;
  {
    auto doc = ParseHtmlDocument(u"<ul><li>top</li></ul>");
    THtmlNode* li = zef::test::html::edit::FindElement(*doc, u"li");
    // Nests the lists node by node: each new ul goes into the li before it, and its li becomes the
    // next parent.
    for (int i = 0; i < kDepth; ++i) {
      THtmlNode* ul = li->AppendChild(zef::html::detail::NewElement(u"ul"));
      li = ul->AppendChild(zef::html::detail::NewElement(u"li"));
    }
    THtmlNode* text = li->AppendChild(zef::html::detail::NewText(u"deep"));
    // The nodes were made outside the parser, and the calls below look them up by id.
    doc->AssignNodeIds(doc->Root());
    THtmlNode* caret = nullptr;
    int32_t offset = 0;
    bool changed = false;
    // Moves the deepest item up one level.
    ASSERT_TRUE(doc->HandleStructuralTabById(text->NodeId, 0, true, caret, offset, changed));
    EXPECT_TRUE(changed);
    // Splits "deep" into "de" and "ep"; the Backspace below joins the two items again, with the
    // caret in the left half.
    ASSERT_TRUE(doc->InsertParagraphBreakById(text->NodeId, 2, text->NodeId, 2, caret, offset));
    EXPECT_EQ(U8(caret->Text), "ep");
    ASSERT_TRUE(doc->DeleteAtById(caret->NodeId, 0, true, caret, offset));
    EXPECT_EQ(U8(caret->Text), "de");
  }
  {
    auto doc = ParseHtmlDocument(u"<p>x</p>");
    THtmlNode* n = zef::test::html::edit::FindElement(*doc, u"p");
    // The break copies the inline elements around the caret, so here the right half needs its own
    // chain of 10,000 spans.
    for (int i = 0; i < kDepth; ++i) n = n->AppendChild(zef::html::detail::NewElement(u"span"));
    THtmlNode* text = n->AppendChild(zef::html::detail::NewText(u"ab"));
    doc->AssignNodeIds(doc->Root());
    THtmlNode* caret = nullptr;
    int32_t offset = 0;
    ASSERT_TRUE(doc->InsertParagraphBreakById(text->NodeId, 1, text->NodeId, 1, caret, offset));
    EXPECT_EQ(U8(caret->Text), "b");
  }
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_Breaks_test
