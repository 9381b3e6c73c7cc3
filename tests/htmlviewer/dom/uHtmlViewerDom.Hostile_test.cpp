// Hostile input: each row bounds the parser's scanning work by the input's length (counted,
// never timed) and checks the tree it gives.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Hostile_test {

using zef::html::detail::LastParseWork;

// Scanning stays within a small multiple of the input: no search runs again over what an
// earlier one passed.
void ExpectLinearWork(size_t inputLength) {
  const auto& w = LastParseWork();
  EXPECT_LE(w.LoweredUnits, inputLength);
  EXPECT_LE(w.SearchedUnits, 2 * uint64_t{inputLength});
  EXPECT_LE(w.TagEndUnits, 2 * uint64_t{inputLength});
}

size_t CountNodes(const THtmlNode& root, size_t& maxDepth) {
  size_t count = 0;
  maxDepth = 0;
  std::vector<std::pair<const THtmlNode*, size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    ++count;
    maxDepth = std::max(maxDepth, d);
    for (const auto& c : n->Children) stack.push_back({c.get(), d + 1});
  }
  return count - 1;
}

TEST(HtmlHostile, HundredThousandUnclosedDivs) {
  std::u16string html;
  for (int i = 0; i < 100000; ++i) html += u"<div>x";
  const double start = zef::test::CpuSeconds();
  for (bool keep : {true, false}) {
    auto root = BuildHtmlNodeTree(html, keep);
    ExpectLinearWork(html.size());
    size_t depth = 0;
    EXPECT_EQ(CountNodes(*root, depth), 200000u);  // every div and text kept
    EXPECT_EQ(depth, kHtmlMaxNesting + 1);
  }
  auto doc = ParseHtmlDocument(html);
  EXPECT_EQ(doc->ToHtmlForExport().size(), html.size() + 100000 * 6);  // each div gets "</div>"
  EXPECT_TRUE(zef::test::NoHang(start));
}

// Every child of a wide list asked for its place, in an order that defeats a scan from either end:
// one scan in all, and the places stay right after the list changes under the hints.
TEST(HtmlHostile, ChildPlacesOfAWideListCostOneScan) {
  constexpr int kWide = 20000;
  std::u16string html = u"<body>";
  for (int i = 0; i < kWide; ++i) html += u"<p>x</p>";
  auto doc = ParseHtmlDocument(html + u"</body>");
  THtmlNode* body = zef::test::html::edit::FindElement(*doc, u"body");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->Children.size(), size_t{kWide});
  zef::html::detail::TreeWork() = {};
  for (int k = 0; k < kWide; ++k) {
    const int i = (k * 7919) % kWide;
    ASSERT_EQ(zef::html::detail::IndexOfChild(body->Children[static_cast<size_t>(i)].get()), i);
  }
  EXPECT_LT(zef::html::detail::TreeWork().ChildSteps, uint64_t{3} * kWide);
  // Stale hints: a child taken out at the front shifts every later one.
  std::unique_ptr<THtmlNode> first = body->DetachChild(body->Children.front().get());
  ASSERT_NE(first, nullptr);
  for (const int i : {0, 1, kWide / 2, kWide - 2})
    EXPECT_EQ(zef::html::detail::IndexOfChild(body->Children[static_cast<size_t>(i)].get()), i);
  EXPECT_EQ(zef::html::detail::IndexOfChild(first.get()), -1);
}

// A repeated name is dropped and the first value stands, as in browsers, in a short tag read by
// the list and in a long one read through the index; the long one costs a lookup per attribute.
TEST(HtmlHostile, RepeatedAttributeNamesAreFoundInLinearWork) {
  for (const int count : {8, 200000}) {
    std::u16string html = u"<div";
    for (int i = 0; i < count; ++i) html += u" a" + Utf8ToUtf16(std::to_string(i)) + u"=\"v\"";
    html += u" A5=\"late\" a7=\"\" a3 b=\"new\">x</div>";
    for (bool keep : {true, false}) {
      auto root = BuildHtmlNodeTree(html, keep);
      ExpectLinearWork(html.size());
      EXPECT_LE(LastParseWork().AttributeLookups, 2 * uint64_t(count) + 32 * 32) << count;
      ASSERT_FALSE(root->Children.empty());
      const THtmlNode& div = *root->Children[0];
      ASSERT_EQ(div.Attributes.Count(), size_t(count) + 1) << count;
      EXPECT_EQ(div.Attributes.Names(5), u"a5");
      EXPECT_EQ(div.Attr(u"a5"), u"v");
      EXPECT_EQ(div.Attr(u"a7"), u"v");
      EXPECT_EQ(div.Attr(u"a3"), u"v");
      EXPECT_EQ(div.Attributes.Names(size_t(count)), u"b");
      EXPECT_EQ(div.Attr(u"b"), u"new");
    }
  }
}

TEST(HtmlHostile, HundredThousandLessThanSignsWithoutGreaterThan) {
  const std::u16string html = u"x" + std::u16string(100000, u'<') + u"\"'";
  for (bool keep : {true, false}) {
    auto root = BuildHtmlNodeTree(html, keep);
    ExpectLinearWork(html.size());
    ASSERT_EQ(root->Children.size(), 2u);
    EXPECT_EQ(root->Children[1]->Text.size(), 100002u);
  }
}

TEST(HtmlHostile, OneMegabyteUnterminatedComment) {
  const std::u16string html = u"a<!--" + std::u16string(1 << 20, u'-') + u"<p>";
  auto doc = ParseHtmlDocument(html);
  ExpectLinearWork(html.size());
  ASSERT_EQ(doc->Root()->Children.size(), 2u);
  EXPECT_EQ(doc->Root()->Children[1]->Text.size(), (1u << 20) + 3);
  EXPECT_EQ(doc->ToHtml(), html);
  auto lean = ParseHtmlTree(html);
  ExpectLinearWork(html.size());
  EXPECT_EQ(lean->Children.size(), 1u);
}

TEST(HtmlHostile, TenThousandEmptyStylesInTheLeanTree) {
  std::u16string html;
  for (int i = 0; i < 10000; ++i) html += u"<style></style><head>";
  html += u"<p>end";
  auto root = ParseHtmlTree(html);
  // Lowered once, and every search starts where the last one for that name ended.
  ExpectLinearWork(html.size());
  ASSERT_EQ(root->Children.size(), 1u);
  EXPECT_EQ(root->Children[0]->TagName, u"p");
  auto doc = ParseHtmlDocument(html);
  ExpectLinearWork(html.size());
}

TEST(HtmlHostile, HugeNumericReference) {
  auto doc = ParseHtmlDocument(u"<p title=\"&#99999999999999999999;\">&#99999999999999999999;&#x10FFFF0000000041;</p>");
  const THtmlNode& p = *doc->Root()->Children[0];
  EXPECT_EQ(p.Attr(u"title"), u"\uFFFD");
  EXPECT_EQ(p.Children[0]->Text, u"\uFFFD\uFFFD");
}

TEST(HtmlHostile, LoneSurrogates) {
  const std::u16string html = u"\xD800<p a=\"\xDC00\">\xDBFF&#xD800;</p>\xDFFF";
  auto doc = ParseHtmlDocument(html);
  EXPECT_EQ(doc->ToHtml(), html);
  const THtmlNode& p = *doc->Root()->Children[1];
  EXPECT_EQ(p.Attr(u"a"), u"\xDC00");
  EXPECT_EQ(p.Children[0]->Text, u"\xDBFF\uFFFD");
  doc->TouchNode(doc->Root()->Children[1].get());
  EXPECT_EQ(doc->ToHtml(), u"\xD800<p a=\"\xDC00\">\xDBFF&#xD800;</p>\xDFFF");
}

TEST(HtmlHostile, HeaderEndTagWithoutHeadEndTag) {
  std::u16string html;
  for (int i = 0; i < 5000; ++i) html += u"<head><header>h</header>";
  auto root = ParseHtmlTree(html);
  ExpectLinearWork(html.size());
  // Every header and its text stay; only the head start tags go.
  ASSERT_EQ(root->Children.size(), 5000u);
  EXPECT_EQ(root->Children[4999]->TagName, u"header");
  EXPECT_EQ(root->Children[4999]->Children[0]->Text, u"h");
}

TEST(HtmlHostile, OneMegabyteAttributeValue) {
  const std::u16string value(1 << 20, u'v');
  auto doc = ParseHtmlDocument(u"<p title=\"" + value + u"\">x</p>");
  ExpectLinearWork(value.size() + 16);
  EXPECT_EQ(doc->Root()->Children[0]->Attr(u"title").size(), value.size());
  // Unterminated, the value takes the tag's ">" with it and the rest is text.
  auto open = ParseHtmlTree(u"<p title=\"" + value + u">x");
  ExpectLinearWork(value.size() + 16);
  ASSERT_EQ(open->Children.size(), 1u);
  EXPECT_EQ(open->Children[0]->Kind, hnText);
}

}  // namespace uHtmlViewerDom_Hostile_test
