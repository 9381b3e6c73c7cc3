// The editor's tab element inserted at a text position.
#include <gtest/gtest.h>

#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Tabs_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;

// The string has no leading space, so each expected start tag that uses it puts one in front.
const std::string kTabStyle = "style=\"white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1\"";
// Expected after the tab when no text follows it: the caret then stands in this span's no-break
// space.
const std::string kPlaceholder = "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";

TEST(HtmlEditorTabs, InsertAtTextPositions) {
  const std::string tab = "<span data-zef-editor-tab=\"1\" data-zef-tab-interval-px=\"48\" " + kTabStyle + ">\t</span>";
  const struct {
    int32_t Offset;
    std::string Want;
    const char* Caret;  // the caret's text
  } kCases[] = {
      {1, "<p>a" + tab + "b</p>", "b"},
      {2, "<p>ab" + tab + kPlaceholder + "</p>", "\u00A0"},
      {0, "<p>" + tab + "ab</p>", "ab"},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(u"<p>ab</p>");
    // The bogus pointer and the 7 are never used as a position; they make it visible that the call
    // sets both outputs itself.
    THtmlNode* caret = reinterpret_cast<THtmlNode*>(1);
    int32_t offset = 7;
    ASSERT_TRUE(doc->InsertDefaultTabById(FindText(*doc, u"ab")->NodeId, c.Offset, caret, offset)) << c.Offset;
    // An empty text node writes no markup, so this comparison cannot show one. At offset 0 the
    // markup has the tab and "ab", yet the paragraph has three children; the count at the end of
    // the loop covers that.
    EXPECT_EQ(U8(doc->ToHtml()), c.Want);
    EXPECT_EQ(CheckCaret(*doc, caret, offset), "");
    EXPECT_EQ(U8(caret->Text), c.Caret);
    // The caret lands at the start of what follows the tab, whether that is the split-off rest,
    // the whole text or the placeholder.
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(CheckInvariants(*doc), "");
    // The text before the tab stays in place, also when it is left empty.
    EXPECT_EQ(FindElement(*doc, u"p")->Children.size(), c.Offset == 2 ? 4u : 3u);
  }
}

// Settings that equal the default write no attribute: left alignment, no leader, and a position
// that is too small or not a number. 7.9 is left out while 8 is written. Larger positions are
// rounded to three decimals (12.3456 gives 12.346) and capped at 100000, infinity included.
TEST(HtmlEditorTabs, StopSettingsAsAttributes) {
  const struct {
    float Position;
    THtmlEditorTabAlignment Alignment;
    THtmlEditorTabLeader Leader;
    const char* Attributes;  // those between the interval and the style
  } kCases[] = {
      {7.9f, hetaLeft, hetlNone, ""},
      {8, hetaLeft, hetlNone, " data-zef-tab-position-px=\"8\""},
      {96.25f, hetaLeft, hetlNone, " data-zef-tab-position-px=\"96.25\""},
      {12.3456f, hetaLeft, hetlNone, " data-zef-tab-position-px=\"12.346\""},
      {123456, hetaLeft, hetlNone, " data-zef-tab-position-px=\"100000\""},
      {INFINITY, hetaLeft, hetlNone, " data-zef-tab-position-px=\"100000\""},
      {-20, hetaLeft, hetlNone, ""},
      {NAN, hetaLeft, hetlNone, ""},
      {0, hetaDecimal, hetlMiddleDot, " data-zef-tab-alignment=\"decimal\" data-zef-tab-leader=\"middle-dot\""},
      {0, hetaCenter, hetlDots, " data-zef-tab-alignment=\"center\" data-zef-tab-leader=\"dots\""},
      {50, hetaRight, hetlUnderline,
       " data-zef-tab-position-px=\"50\" data-zef-tab-alignment=\"right\" data-zef-tab-leader=\"underline\""},
      {0, hetaLeft, hetlDashes, " data-zef-tab-leader=\"dashes\""},
  };
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(u"<div>ab</div>");
    THtmlNode* caret = nullptr;
    int32_t offset = 0;
    // Offset 1 leaves text on both sides, so no placeholder joins in and the cases differ in their
    // attributes alone.
    ASSERT_TRUE(doc->InsertTabById(FindText(*doc, u"ab")->NodeId, 1, c.Position, c.Alignment, c.Leader, caret, offset));
    EXPECT_EQ(U8(doc->ToHtml()), "<div>a<span data-zef-editor-tab=\"1\" data-zef-tab-interval-px=\"48\"" +
                                     std::string(c.Attributes) + " " + kTabStyle + ">\t</span>b</div>")
        << c.Position;
    // The lookup climbs from the tab character's text node to the span around it; the caret, in
    // the "b" after the tab, has no such ancestor.
    EXPECT_EQ(FindEditorTabElement(FindText(*doc, u"\t")), FindElement(*doc, u"span"));
    EXPECT_EQ(FindEditorTabElement(caret), nullptr);
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
}

TEST(HtmlEditorTabs, PlaceholderIsReplaced) {
  auto doc = ParseHtmlDocument(u"<p></p>");
  // The empty paragraph gets one anchor, whose no-break space is the text the tab is inserted at.
  ASSERT_EQ(doc->EnsureEditorCaretAnchors(), 1);
  THtmlNode* ph = FindText(*doc, u"\u00A0");
  THtmlNode* caret = nullptr;
  int32_t offset = 0;
  ASSERT_TRUE(doc->InsertDefaultTabById(ph->NodeId, 0, caret, offset));
  THtmlNode* p = FindElement(*doc, u"p");
  // Exactly two children: the tab and a placeholder after it. Neither the old placeholder nor an
  // empty text stays in front of the tab.
  ASSERT_EQ(p->Children.size(), 2u);
  EXPECT_NE(FindEditorTabElement(p->Children[0].get()), nullptr);
  EXPECT_EQ(caret->Parent, p->Children[1].get());
  EXPECT_NE(FindPlaceholderAncestor(caret), nullptr);
  EXPECT_EQ(CheckCaret(*doc, caret, offset), "");
  EXPECT_EQ(CheckInvariants(*doc), "");
}

TEST(HtmlEditorTabs, RefusedWithoutChange) {
  // The first paragraph stands in the table cell, so index 1 below means the one with "ab".
  auto doc = ParseHtmlDocument(U("<ul><li><b>l</b></li></ul><table><tr><td><p>c</p></td></tr></table><p>ab</p><!--k-->"));
  const uint64_t ab = FindText(*doc, u"ab")->NodeId;
  // Refused are texts in a list item or a table cell, offsets outside 0 to 2 for "ab", the id 0,
  // an id no node has, and the id of an element instead of a text.
  const struct {
    uint64_t Id;
    int32_t Offset;
  } kCases[] = {
      {FindText(*doc, u"l")->NodeId, 0}, {FindText(*doc, u"c")->NodeId, 1}, {ab, 3},        {ab, -1},
      {ab, INT32_MAX},                   {ab, INT32_MIN},                   {0, 0},          {ab + 100000, 0},
      {FindElement(*doc, u"p", 1)->NodeId, 0},
  };
  for (const auto& c : kCases) {
    THtmlNode* caret = reinterpret_cast<THtmlNode*>(1);
    int32_t offset = 5;
    EXPECT_FALSE(doc->InsertDefaultTabById(c.Id, c.Offset, caret, offset)) << c.Id << ":" << c.Offset;
    // A refusal also overwrites the caller's outputs, so an earlier caret does not survive a
    // failed call.
    EXPECT_EQ(caret, nullptr);
    EXPECT_EQ(offset, 0);
  }
  // All cases share one document, so a change made by any of them would show here.
  EXPECT_FALSE(doc->Modified());
  EXPECT_EQ(doc->Revision(), 0u);
}

}  // namespace uHtmlViewerDom_Tabs_test
