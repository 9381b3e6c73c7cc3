// Replacing editor ranges: text, objects, paragraph merges, table cells and whole tables.
#include <gtest/gtest.h>

#include <climits>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Replace_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;
using zef::test::html::edit::TablesWithGrid;

const std::string& kPh = zef::test::html::edit::kPlaceholderHtml;

// "<tag>" names the first element of the tag, "<tag>2" the third, anything else a text.
THtmlNode* Sel(const THtmlDomDocument& doc, const std::string& s) {
  if (!s.empty() && s[0] == '<') {
    const size_t close = s.find('>');
    const size_t n = close + 1 < s.size() ? std::stoul(s.substr(close + 1)) : 0;
    return FindElement(doc, U(s.substr(1, close - 1)), n);
  }
  return FindText(doc, U(s));
}

std::string CaretText(const THtmlNode* caret) {
  if (caret == nullptr) return "";
  return caret->Kind == hnText ? U8(caret->Text) : "<" + U8(caret->TagName) + ">";
}

struct TRangeCase {
  const char* Html;
  std::string Start;
  int32_t StartOffset;
  std::string End;
  int32_t EndOffset;
  const char* Replacement;
  std::string Want;  // ToHtml afterwards; empty: refused, the document unchanged
  std::string Caret = "";
  int32_t CaretOffset = 0;
};

void RunRangeCases(const std::vector<TRangeCase>& cases) {
  for (const TRangeCase& c : cases) {
    auto doc = ParseHtmlDocument(U(c.Html));
    const auto grids = TablesWithGrid(*doc);
    THtmlNode* s = Sel(*doc, c.Start);
    THtmlNode* e = Sel(*doc, c.End);
    ASSERT_TRUE(s != nullptr && e != nullptr) << c.Html;
    THtmlNode* caret = reinterpret_cast<THtmlNode*>(1);
    int32_t offset = -9;
    const bool ok =
        doc->ReplaceEditorRangeById(s->NodeId, c.StartOffset, e->NodeId, c.EndOffset, U(c.Replacement), caret, offset);
    const std::string where = std::string(c.Html) + " [" + c.Start + "@" + std::to_string(c.StartOffset) + " .. " +
                              c.End + "@" + std::to_string(c.EndOffset) + "]";
    if (c.Want.empty()) {
      EXPECT_FALSE(ok) << where;
      EXPECT_EQ(caret, nullptr) << where;
      EXPECT_FALSE(doc->Modified()) << where;
      continue;
    }
    ASSERT_TRUE(ok) << where;
    EXPECT_EQ(U8(doc->ToHtml()), c.Want) << where;
    EXPECT_EQ(CheckCaret(*doc, caret, offset), "") << where;
    EXPECT_EQ(CaretText(caret), c.Caret) << where;
    EXPECT_EQ(offset, c.CaretOffset) << where;
    EXPECT_EQ(CheckInvariants(*doc, grids), "") << where;
  }
}

TEST(HtmlEditorReplace, TypingAndDeletingInText) {
  RunRangeCases({
      {"<p>abcd</p>", "abcd", 2, "abcd", 2, "x", "<p>abxcd</p>", "abxcd", 3},
      {"<p>abcd</p>", "abcd", 3, "abcd", 1, "", "<p>ad</p>", "ad", 1},
      {"<p>abcd</p>", "abcd", 2, "abcd", 2, "", ""},
      {"<p>abcd</p>", "abcd", 0, "abcd", 4, "", "<p>" + kPh + "</p>", "\u00A0", 0},
      // An emptied caret text next to an element (not a text) becomes a placeholder.
      {"<p>ab<b>cd</b></p>", "ab", 0, "ab", 2, "", "<p>" + kPh + "<b>cd</b></p>", "\u00A0", 0},
      {"<p>x<b>ab</b>cd</p>", "ab", 0, "ab", 2, "", "<p>x<b>" + kPh + "</b>cd</p>", "\u00A0", 0},
      {"<p>ab<br>cd</p>", "ab", 0, "ab", 2, "", "<p>" + kPh + "<br>cd</p>", "\u00A0", 0},
      {"<p>ab cd</p>", "ab cd", 5, "ab cd", 2, "", "<p>ab</p>", "ab", 2},
      {"<p>abcd</p>", "abcd", 5, "abcd", 5, "x", ""},
      {"<p>abcd</p>", "abcd", INT32_MAX, "abcd", 0, "x", ""},
      {"<p>abcd</p>", "abcd", INT32_MIN, "abcd", INT32_MIN, "x", ""},
      // Container positions resolve first.
      {"<body><p>ab</p><p>cd</p></body>", "<body>", 0, "<body>", 2, "x", "<body><p>x</p></body>", "x", 1},
  });
}

TEST(HtmlEditorReplace, ObjectsAndTheirNeighbours) {
  RunRangeCases({
      {"<p><img src=a></p>", "<img>", 0, "<img>", 1, "", "<p>" + kPh + "</p>", "\u00A0", 0},
      {"<p><img>yz</p>", "<img>", 1, "<img>", 1, "x", "<p><img>xyz</p>", "xyz", 1},
      {"<p><img></p>", "<img>", 1, "<img>", 1, "x", "<p><img>x</p>", "x", 1},
      {"<p>ab<img></p>", "<img>", 0, "<img>", 0, "x", "<p>abx<img></p>", "abx", 3},
      {"<p>ab<img>cd</p>", "<img>", 1, "<img>", 0, "x", "<p>abxcd</p>", "abx", 3},
      {"<p>ab<img>cd</p>", "<img>", 1, "<img>", 0, "", "<p>abcd</p>", "ab", 2},
      {"<p>ab<img></p>", "<img>", 1, "<img>", 1, "", ""},
      {"<p><br>cd</p>", "<br>", 1, "cd", 1, "", "<p><br>d</p>", "d", 0},
      {"<p>ab<br>cd</p>", "ab", 1, "<br>", 0, "", "<p>a<br>cd</p>", "a", 1},
      {"<p>ab<br>cd</p>", "ab", 1, "<br>", 1, "", "<p>acd</p>", "a", 1},
      {"<div>ab<hr>cd<br>ef</div>", "ab", 1, "ef", 1, "-", "<div>a-f</div>", "a-", 2},
      // A text between two objects is made when there is none, and goes again when unused.
      {"<p><b>x</b><br></p>", "x", 0, "<br>", 0, "", "<p><b>" + kPh + "</b><br></p>", "\u00A0", 0},
      // The text made before an object in another inline element than the start gets an id too.
      {"<div><i>ab</i><b><img>c</b></div>", "ab", 1, "<img>", 0, "", "<div><i>a</i><b><img>c</b></div>", "a", 1},
      // A picture is one object: the images and white space inside go with it.
      {"<p>ab<picture> <source> <img></picture>cd</p>", "ab", 1, "cd", 1, "", "<p>ad</p>", "a", 1},
      {"<p>x<picture><source><img></picture></p>", "<img>", 0, "<img>", 0, "y", "<p>x<picture><source><img></picture>y</p>",
       "y", 1},
  });
}

TEST(HtmlEditorReplace, ParagraphMerges) {
  RunRangeCases({
      // Siblings: the left part of the first and the right part of the second, inline elements kept.
      {"<p>a<b>bc</b>d</p><p>e<i>fg</i>h</p>", "bc", 1, "fg", 1, "", "<p>a<b>b</b><i>g</i>h</p>", "b", 1},
      {"<p>ab</p><p>cd</p>", "ab", 2, "cd", 0, "", "<p>abcd</p>", "ab", 2},
      {"<p>ab</p><div>x</div><p>cd</p>", "cd", 1, "ab", 1, "Z", "<p>aZd</p>", "aZ", 2},
      // Joined only through structural containers.
      {"<ul><li>one</li></ul><div><p>two</p></div><p>after</p>", "one", 1, "two", 1, "",
       "<ul><li>owo</li></ul><p>after</p>", "o", 1},
      {"<blockquote><p>ab</p><p>x</p></blockquote><div><div><p>cd</p><p>ef</p></div></div>", "ab", 1, "cd", 1, "",
       "<blockquote><p>ad</p></blockquote><div><div><p>ef</p></div></div>", "a", 1},
      // Refused: joined through an inline element, or from inside a table to outside it.
      {"<p>a</p><span><p>b</p></span>", "a", 0, "b", 1, "", ""},
      {"<p>ab</p><table><tr><td>cd</td></tr></table>", "ab", 1, "cd", 1, "", ""},
      {"<table><tr><td>ab</td></tr></table><table><tr><td>cd</td></tr></table>", "ab", 1, "cd", 1, "", ""},
  });
}

TEST(HtmlEditorReplace, TableCellsAndWholeTables) {
  RunRangeCases({
      {"<table><tr><td>ab</td><td>cd</td></tr></table>", "ab", 1, "cd", 1, "X",
       "<table><tbody><tr><td>aX</td><td>d</td></tr></tbody></table>", "aX", 2},
      {"<table><tr><td><p>ab</p></td><td>x</td></tr><tr><td>y</td><td><p>cd</p></td></tr></table>", "ab", 1, "cd", 1,
       "", "<table><tbody><tr><td><p>a</p></td><td></td></tr><tr><td></td><td><p>d</p></td></tr></tbody></table>",
       "a", 1},
      {"<p>ab</p><table><tr><td>c</td><td>d</td></tr></table><p>e</p>", "c", 0, "d", 1, "", "<p>ab</p><p>e</p>", "ab",
       2},
      {"<table><tr><td>c</td><td>d<br></td></tr></table><p>e</p>", "c", 0, "<br>", 1, "", "<p>e</p>", "e", 0},
      {"<div><table><tr><td>c</td><td>d</td></tr></table></div>", "c", 0, "d", 1, "", "<div>" + kPh + "</div>",
       "\u00A0", 0},
      // Not all of the table: only the text between goes.
      {"<p>ab</p><table><tr><td>c</td><td>d</td></tr></table>", "c", 0, "d", 0, "",
       "<p>ab</p><table><tbody><tr><td>" + kPh + "</td><td>d</td></tr></tbody></table>", "\u00A0", 0},
  });
}

TEST(HtmlEditorReplace, TextRangesOverNodes) {
  auto doc = ParseHtmlDocument(U("<p>ab<img>cd</p><p>ef</p>"));
  THtmlNode* ab = FindText(*doc, u"ab");
  THtmlNode* ef = FindText(*doc, u"ef");
  // Ends in either order; the object between goes, the text between is emptied, nodes stay.
  ASSERT_TRUE(doc->ReplaceTextRangeById(ef->NodeId, 1, ab->NodeId, 1, u"X"));
  EXPECT_EQ(U8(doc->ToHtml()), "<p>aX</p><p>f</p>");
  EXPECT_EQ(doc->EditableTextNodes().size(), 3u);
  EXPECT_EQ(CheckInvariants(*doc), "");
  EXPECT_FALSE(doc->ReplaceTextRange(ab, 0, ef, 9, u""));
  EXPECT_FALSE(doc->ReplaceTextRange(ab, 1, ab, 1, u""));
  EXPECT_FALSE(doc->ReplaceTextRange(ab, 0, FindElement(*doc, u"p"), 0, u""));
  THtmlNode detached(hnText);
  detached.Text = u"d";
  EXPECT_FALSE(doc->ReplaceTextRange(ab, 0, &detached, 0, u""));
}

TEST(HtmlEditorReplace, HostileRangeEndingInsidePicture) {
  // The end lies in the white space inside a picture after the start: removing the picture
  // would free the end node. The range is refused, nothing changes.
  auto doc = ParseHtmlDocument(U("<p>ab</p><p><picture> <source> <img></picture>cd</p>"));
  THtmlNode* ab = FindText(*doc, u"ab");
  THtmlNode* ws = FindText(*doc, u" ");
  ASSERT_NE(FindAncestorByTags(ws, {u"picture"}), nullptr);
  EXPECT_FALSE(doc->ReplaceTextRange(ab, 1, ws, 1, u"x"));
  EXPECT_FALSE(doc->ReplaceTextRange(ws, 1, ab, 1, u"x"));  // given the other way round
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  EXPECT_FALSE(doc->ReplaceEditorRangeById(ab->NodeId, 1, ws->NodeId, 1, u"x", caret, offset));
  EXPECT_FALSE(doc->Modified());
  // From inside the picture onwards the picture stays: it holds the start.
  ASSERT_TRUE(doc->ReplaceTextRange(ws, 0, FindText(*doc, u"cd"), 1, u"y"));
  EXPECT_NE(FindElement(*doc, u"picture"), nullptr);
  EXPECT_EQ(CheckInvariants(*doc), "");
}

}  // namespace uHtmlViewerDom_Replace_test
