// Typing and pasting plain text with line breaks: placeholders that dissolve, line ends of
// every kind, the character style of the first line, the leading-space mark, and a long paste
// whose work must grow with its lines only.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_PlainPaste_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindText;

const std::string& kPh = zef::test::html::edit::kPlaceholderHtml;
const std::string& kNbsp = zef::test::html::edit::kNoBreakSpaceUtf8;

THtmlEditorCharacterStyle Bold() {
  THtmlEditorCharacterStyle s;
  s.DefinedFormats = {heifBold};
  s.EnabledFormats = {heifBold};
  return s;
}

struct TCase {
  const char* Name;
  std::string Html;
  std::string Start;  // the text node of the range's start (the first with this text)
  int32_t StartOffset;
  std::string End;  // empty: the start node
  int32_t EndOffset;
  std::u16string Text;
  bool Bold;
  bool Ok;
  std::string Want;  // the document afterwards
  std::string CaretText;
  int32_t CaretOffset;
};

TEST(HtmlEditorPlainPaste, Cases) {
  const std::vector<TCase> cases = {
      {"one line", "<p>ab</p>", "ab", 1, "", 1, u"xy", false, true, "<p>axyb</p>", "axyb", 3},
      {"two lines into a placeholder", "<p>" + kPh + "</p>", kNbsp, 0, "", 0, u"a\nb", false, true,
       "<p>a</p><p>b</p>", "b", 1},
      {"ends with CR LF", "<p>ab</p>", "ab", 2, "", 2, u"x\r\n", false, true, "<p>abx</p><p>" + kPh + "</p>", kNbsp,
       0},
      {"every line end", "<p>ab</p>", "ab", 1, "", 1, u"1\r2\u20283\u20294\n", false, true,
       "<p>a1</p><p>2</p><p>3</p><p>4</p><p>b</p>", "b", 0},
      {"leading LF", "<p>ab</p>", "ab", 2, "", 2, u"\nz", false, true, "<p>ab</p><p>z</p>", "z", 1},
      {"over two paragraphs", "<p>abc</p><p>def</p>", "abc", 1, "def", 2, u"x\ny", false, true,
       "<p>ax</p><p>yf</p>", "y", 1},
      {"selection, empty text", "<p>abc</p>", "abc", 1, "", 2, u"", false, true, "<p>ac</p>", "ac", 1},
      {"the tail moves along", "<p>a<b>bc</b>d</p>", "bc", 1, "", 1, u"1\n2\n3", false, true,
       "<p>a<b>b1</b></p><p><b>2</b></p><p><b>3c</b>d</p>", "3c", 1},
      // The empty line's paragraph loses its placeholder once the next line moves on.
      {"empty line between", "<p>x</p>", "x", 1, "", 1, u"a\n\nb", false, true, "<p>xa</p><p></p><p>b</p>", "b", 1},
      {"bold first line, second inside the copy", "<p>ab</p>", "ab", 1, "", 1, u"one\ntwo", true, true,
       "<p>a<span style=\"font-weight:bold\">one</span></p><p><span style=\"font-weight:bold\">two</span>b</p>",
       "two", 3},
      {"bold into a placeholder", "<p>" + kPh + "</p>", kNbsp, 0, "", 0, u"q", true, true,
       "<p><span style=\"font-weight:bold\">q</span></p>", "q", 1},
      {"inline-only cell", "<table><tr><td>ab</td></tr></table>", "ab", 1, "", 1, u"1\n2", false, true,
       "<table><tbody><tr><td><p>a1</p><p>2b</p></td></tr></tbody></table>", "2b", 1},
      {"offset beyond the text", "<p>ab</p>", "ab", 3, "", 3, u"x\ny", false, false, "", "", 0},
      {"no block for the second line", "<span>ab</span>", "ab", 1, "", 1, u"x\ny", false, false,
       "<span>axb</span>", "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode* s = FindText(*doc, U(c.Start));
    THtmlNode* e = c.End.empty() ? s : FindText(*doc, U(c.End));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(e, nullptr);
    THtmlNode* caret = s;
    int32_t offset = -1;
    const bool ok = doc->ReplaceEditorRangeWithPlainTextById(s->NodeId, c.StartOffset, e->NodeId, c.EndOffset, c.Text,
                                                             c.Bold ? Bold() : THtmlEditorCharacterStyle{}, caret,
                                                             offset);
    EXPECT_EQ(ok, c.Ok);
    EXPECT_EQ(U8(doc->ToHtml()), c.Want.empty() ? c.Html : c.Want);
    EXPECT_EQ(CheckInvariants(*doc), "");
    if (!ok) {
      EXPECT_EQ(caret, nullptr);
      EXPECT_EQ(offset, 0);
      if (c.Want.empty()) { EXPECT_FALSE(doc->Modified()); }
      continue;
    }
    ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
    EXPECT_EQ(U8(caret->Text), c.CaretText);
    EXPECT_EQ(offset, c.CaretOffset);
  }
}

TEST(HtmlEditorPlainPaste, RangeThatDoesNotResolve) {
  auto doc = ParseHtmlDocument(u"<p>ab</p>");
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  EXPECT_FALSE(doc->ReplaceEditorRangeWithPlainTextById(987654321, 0, 987654321, 0, u"x\ny", Bold(), caret, offset));
  EXPECT_FALSE(doc->Modified());
  EXPECT_EQ(caret, nullptr);
}

// The paragraph break protects a leading space as a no-break space and marks the node; typing
// at its start gives the space back. The range replacement alone leaves both.
TEST(HtmlEditorPlainPaste, LeadingSpaceMark) {
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain-text paste" : "range replacement");
    auto doc = ParseHtmlDocument(u"<p>a b</p>");
    THtmlNode* t = FindText(*doc, u"a b");
    THtmlNode* caret = nullptr;
    int32_t offset = 0;
    ASSERT_TRUE(doc->InsertParagraphBreakById(t->NodeId, 1, t->NodeId, 1, caret, offset));
    ASSERT_TRUE(caret->EditorLeadingSpace);
    THtmlNode* marked = caret;
    const bool ok = plain ? doc->ReplaceEditorRangeWithPlainTextById(marked->NodeId, 0, marked->NodeId, 0, u"z", {},
                                                                     caret, offset)
                          : doc->ReplaceEditorRangeById(marked->NodeId, 0, marked->NodeId, 0, u"z", caret, offset);
    ASSERT_TRUE(ok);
    EXPECT_EQ(caret, marked);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(U8(marked->Text), plain ? "z b" : "z" + kNbsp + "b");
    EXPECT_EQ(marked->EditorLeadingSpace, !plain);
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
}

// Empty lines into an empty list item: the first break turns the item into a paragraph and
// leaves the caret in its placeholder, which the clean-up of that block must not free; the
// second makes a new paragraph.
TEST(HtmlEditorPlainPaste, EmptyLinesInAnEmptyListItem) {
  auto doc = ParseHtmlDocument(U("<ul><li>a</li><li>" + kPh + "</li></ul>"));
  THtmlNode* t = FindText(*doc, U(kNbsp));
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  ASSERT_TRUE(doc->ReplaceEditorRangeWithPlainTextById(t->NodeId, 0, t->NodeId, 0, u"\n\nz", {}, caret, offset));
  EXPECT_EQ(CheckInvariants(*doc), "");
  ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
  EXPECT_EQ(U8(caret->Text), "z");
  EXPECT_EQ(U8(doc->ToHtmlForExport()), "<ul><li>a</li></ul><p></p><p>z</p>");
}

// A megabyte in 100,000 lines pasted into the middle of a paragraph: every line is a break and
// a typing step at the caret, none of which may walk the whole document again.
TEST(HtmlEditorPlainPaste, HundredThousandLines) {
  const double start = zef::test::CpuSeconds();
  constexpr size_t kLines = 100000;
  std::u16string text;
  for (size_t i = 0; i < kLines; ++i) text += u"line " + U(std::to_string(i % 10000)) + (i + 1 < kLines ? u"\r\n" : u"");
  while (text.size() < (size_t{1} << 20)) text.insert(0, u"-");
  auto doc = ParseHtmlDocument(u"<body><p>head<b>tail</b></p><p>after</p></body>");
  THtmlNode* t = FindText(*doc, u"head");
  zef::html::detail::TreeWork() = {};
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  ASSERT_TRUE(doc->ReplaceEditorRangeWithPlainTextById(t->NodeId, 2, t->NodeId, 2, text, Bold(), caret, offset));
  const auto work = zef::html::detail::TreeWork();
  // A few id lookups over the small document before the paste; a quadratic paste would walk
  // the growing document once per line (about 10^10 steps).
  EXPECT_LT(work.IndexedNodes, 100u);
  EXPECT_LT(work.ChildSteps, 20 * kLines);
  ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
  EXPECT_EQ(U8(caret->Text), "line 9999");
  const THtmlNode* body = zef::test::html::edit::FindElement(*doc, u"body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Children.size(), kLines + 1);
  EXPECT_EQ(CheckInvariants(*doc), "");
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_PlainPaste_test
