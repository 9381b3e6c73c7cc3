// Visible-text counts, text transforms, the inline text collector over parsed fragments, its
// width measurement against the viewer's own text widths, the short-link test and the shared
// measure cache's bound.
#include <gtest/gtest.h>

#include <random>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerSceneInlineText_test {

const char16_t* kFamily = u"DejaVu Sans";

TEST(HtmlSceneInlineText, CountsVisibleCharacters) {
  const struct { const char16_t* Html; int32_t Expected; } cases[] = {
      {u"<p> <b>&nbsp;</b>\t&NBSP;&#160;\r\n</p>", 0},
      {u"<style>p { color: red }</style><b>ab</b> c", 3},
      {u"<SCRIPT type=x>var a = 1;</SCRIPT ><i>x</i>", 1},
      {u"x&zwnj;&ZWNJ;&#8204;y", 2},
      {u"__ZEFMAIL_UTF32_1F600__ ok __ZEFMAIL_UTF32_1f4a9__", 2},
      {u"a\u00a0b", 2},
      {u"<img src=\"a>b\">", 3},  // a tag ends at its first ">": b"> stays
      {u"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountVisibleTextChars(c.Html), c.Expected) << std::u16string(c.Html).size();
  EXPECT_TRUE(HasMoreVisibleText(u"<b>0123456789</b>", u"abcdef"));
  EXPECT_FALSE(HasMoreVisibleText(u"<b>0123456789</b>", u"abcdefg"));
}

// The count read by caseless patterns in UTF mode, pass by pass: the oracle of the scan.
int32_t CountByPatterns(const std::u16string& AHtml) {
  std::u16string s = AHtml;
  for (const auto& [pattern, with] : {std::pair<const char16_t*, const char16_t*>{u"(?is)<(style|script)\\b[^>]*>.*?</\\1\\s*>", u" "},
                                      {u"(?s)<[^>]*>", u" "},
                                      {u"(?i)&nbsp;|&#160;", u" "},
                                      {u"(?i)&zwnj;|&#8204;", u""},
                                      {u"__ZEFMAIL_UTF32_[0-9A-Fa-f]+__", u""}})
    s = TCachedRegEx::Replace(s, pattern, with, roNone);
  int32_t n = 0;
  for (char16_t c : s)
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != 0x00A0) ++n;
  return n;
}

TEST(HtmlSceneInlineText, CountsVisibleCharactersAsThePatternsRead) {
  // Pieces whose joins make and break the markup: unclosed and nested elements, names that only
  // start like style, the long s, an unpaired surrogate, entities and placeholders cut apart.
  const char16_t* pieces[] = {u"<style>", u"</style>", u"</STYLE \n>", u"<script a=1>", u"</script>", u"<styles>",
                              u"<\u017Ftyle>", u"</\u017Ftyle>", u"<b>", u"</b", u">", u"<", u"x", u" ",
                              u"\u00a0", u"&nbsp;", u"&NbSp;", u"&#160;", u"&nb", u"sp;", u"&zwnj;", u"&#8204;",
                              u"&zw", u"__ZEFMAIL_UTF32_", u"1f6", u"__", u"_", u"\xD800", u"\xDC00", u"\U0001F600",
                              u"<p", u"\"", u"é"};
  std::mt19937 random(250);
  for (int i = 0; i < 3000; ++i) {
    std::u16string html;
    const int length = 1 + static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) html += pieces[random() % std::size(pieces)];
    // Long enough for the memo and short: both ways in.
    for (const std::u16string& text : {html, html + std::u16string(300, u' ')})
      ASSERT_EQ(CountVisibleTextChars(text), CountByPatterns(text)) << "case " << i << " of " << text.size() << " units";
  }
}

TEST(HtmlSceneInlineText, TransformsTheCaseOfEveryLetter) {
  const struct { THtmlTextTransformKind Kind; const char16_t* In; const char16_t* Out; } cases[] = {
      {mttCapitalize, u"hello WORLD-wide (new)", u"Hello WORLD-Wide (New)"},
      {mttCapitalize, u"o'neil [x]/y 2nd iPhone", u"O'neil [X]/Y 2nd IPhone"},
      {mttUppercase, u"ab\u00e9z", u"AB\u00c9Z"},
      {mttLowercase, u"AB\u00c9Z", u"ab\u00e9z"},
      {mttCapitalize, u"\u00e9t\u00e9 \u00e0 paris", u"\u00c9t\u00e9 \u00c0 Paris"},
      {mttNone, u"MiXed", u"MiXed"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyTextTransform(c.In, c.Kind), c.Out);
}

struct TCollected {
  std::u16string Plain;
  std::vector<THtmlInlineIntrinsicTextSegment> Segments;
};

TCollected Collect(const std::u16string& AHtml) {
  const auto root = ParseHtmlTree(AHtml);
  const auto sheet = ParseDocumentStylesheet(AHtml, 800);
  TCollected out;
  THtmlInlineTextCollector collector;
  collector.PlainText = &out.Plain;
  collector.Stylesheet = sheet.get();
  THtmlResolvedStyle base;
  base.FontSize = 16;
  base.FontFamily = kFamily;
  CollectInlineNodeText(collector, root.get(), base);
  out.Segments = collector.Segments;
  return out;
}

TEST(HtmlSceneInlineText, CollectsTextWithCollapsedSpaces) {
  const struct { const char16_t* Html; const char16_t* Plain; } cases[] = {
      {u"<span>one </span><span>  two</span>", u"one two"},
      {u"  lead\n\t&amp;amp; trail  ", u"lead & trail"},
      {u"a<br>b", u"a b"},
      {u"<br><hr>a", u"a"},
      {u"a&nbsp;&nbsp;b", u"a\u00a0\u00a0b"},
      {u"<span style=\"display:none\">x</span>y<b style=\"visibility:hidden\">z</b>", u"y"},
      {u"<style>p{}</style><p>t</p>", u"t"},
      {u"<span style=\"text-transform:capitalize\">big deal</span>", u"Big Deal"},
  };
  for (const auto& c : cases) EXPECT_EQ(Collect(c.Html).Plain, c.Plain);

  const TCollected mixed = Collect(u"<b>ab</b>cd<span>ef</span>");
  ASSERT_EQ(mixed.Segments.size(), 2u);
  EXPECT_EQ(mixed.Segments[0].Text, u"ab");
  EXPECT_EQ(mixed.Segments[0].FontStyles, kHtmlFontBold);
  EXPECT_EQ(mixed.Segments[1].Text, u"cdef");  // same style joins the last segment

  // Text too small to see adds nothing, and a pending space is not written for it.
  std::u16string plain;
  THtmlInlineTextCollector collector;
  collector.PlainText = &plain;
  THtmlResolvedStyle tiny, normal;
  tiny.FontSize = 0.1f;
  normal.FontSize = 16;
  CollectInlineText(collector, u"a ", normal);
  CollectInlineText(collector, u"hidden", tiny);
  CollectInlineText(collector, u" b ", normal);
  EXPECT_EQ(plain, u"a b");
  ASSERT_EQ(collector.Segments.size(), 1u);
  EXPECT_EQ(collector.Segments[0].Text, u"a b");
}

TEST(HtmlSceneInlineText, DeepTreesCollectWithoutRecursion) {
  // Deeper than any parse gives (edits can build such trees): chained by hand.
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* leaf = root.get();
  for (int i = 0; i < 10000; ++i) {
    auto el = std::make_unique<THtmlNode>(hnElement);
    el->TagName = u"i";
    leaf = leaf->AppendChild(std::move(el));
  }
  auto deep = std::make_unique<THtmlNode>(hnText);
  deep->Text = u"deep ";
  leaf->AppendChild(std::move(deep));
  auto after = std::make_unique<THtmlNode>(hnText);
  after->Text = u" er";
  root->AppendChild(std::move(after));
  std::u16string plain;
  THtmlInlineTextCollector collector;
  collector.PlainText = &plain;
  THtmlResolvedStyle base;
  base.FontSize = 16;
  CollectInlineNodeText(collector, root.get(), base);
  EXPECT_EQ(plain, u"deep er");
}

TEST(HtmlSceneInlineText, MeasuresWordsAcrossSegmentsInTheirOwnFonts) {
  const auto w = [](const char16_t* s, THtmlFontStyles st) { return MeasureViewerTextWidth(s, 16, st, kFamily, 0); };
  float minWidth = 0, preferred = 0;
  MeasureInlineTextSegments(Collect(u"<b>ab</b>cd").Segments, minWidth, preferred);
  EXPECT_NEAR(minWidth, w(u"ab", kHtmlFontBold) + w(u"cd", 0), 0.01f);
  EXPECT_GT(w(u"ab", kHtmlFontBold), w(u"ab", 0));  // the fonts really differ
  EXPECT_NEAR(preferred, minWidth, 0.01f);

  MeasureInlineTextSegments(Collect(u"ab cdefgh i").Segments, minWidth, preferred);
  EXPECT_NEAR(minWidth, w(u"cdefgh", 0), 0.01f);
  EXPECT_NEAR(preferred, w(u"ab cdefgh i", 0), 0.01f);

  MeasureInlineTextSegments({}, minWidth, preferred);
  EXPECT_EQ(minWidth, 0);
  EXPECT_EQ(preferred, 0);
}

TEST(HtmlSceneInlineText, RecognisesShortSingleLinks) {
  const std::u16string label48(48, u'x'), label49(49, u'x');
  const struct { std::u16string Label; const char16_t* Html; bool Expected; } cases[] = {
      {u"Read more", u"<A href=\"x\">Read more</A>", true},
      {label48, u"<a href=x>x</a>", true},
      {label49, u"<a href=x>x</a>", false},
      {u"", u"<a href=x>x</a>", false},
      {u"x", u"   ", false},
      {u"x", u"<a href=1>1</a> <a href=2>2</a>", false},
      {u"x", u"<article><a href=x>x</a></article>", false},
      {u"x", u"<a href=x><pre>x</pre></a>", false},
      {u"x", u"<a href=x><IMG src=y></a>", false},
      {u"x", u"plain text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsShortSingleLinkHtml(c.Label, c.Html), c.Expected) << c.Label.size();
  EXPECT_EQ(CountHtmlMarker(u"<TD><td><Td>", u"<td", 2), 2);
  EXPECT_EQ(CountHtmlMarker(u"aaaa", u"aa", 9), 2);  // non-overlapping
  // A letter starts the marker in either case; the last candidate may lack room for the rest.
  EXPECT_EQ(CountHtmlMarker(u"x MJ-Column-per-50 mj-column-per-100 mj-col", u"mj-column-per-", 8), 2);
  EXPECT_EQ(CountHtmlMarker(u"<tr><TR><t", u"<tr", 8), 2);
  EXPECT_EQ(CountHtmlMarker(u"<TD>", u"<TD", 8), 0);  // the text is lowered before it is compared
}

TEST(HtmlSceneMeasureCache, KeepsFirstValuesAndEvictsOldestKeys) {
  const std::u16string prefix = u"inline-text-test|";
  StoreViewerMeasureCacheValue(prefix + u"first", 1);
  StoreViewerMeasureCacheValue(prefix + u"first", 2);
  float v = 0;
  ASSERT_TRUE(TryGetViewerMeasureCacheValue(prefix + u"first", v));
  EXPECT_EQ(v, 1);
  for (size_t i = 0; i < kViewerMeasureCacheMaxEntries; ++i) StoreViewerMeasureCacheValue(prefix + Utf8ToUtf16(std::to_string(i)), 3);
  EXPECT_FALSE(TryGetViewerMeasureCacheValue(prefix + u"first", v));
  EXPECT_TRUE(TryGetViewerMeasureCacheValue(prefix + u"0", v));
  EXPECT_EQ(ViewerMeasureCacheCount(), kViewerMeasureCacheMaxEntries);
}

TEST(HtmlSceneMeasureCache, LongKeysAreBoundedByTheirBytes) {
  // Keys of long texts: the cache gives up its oldest ones by their size, well before the cap on
  // their number, and keeps the newest.
  const std::u16string body(32768, u'w');
  const size_t keys = kViewerMeasureCacheMaxBytes / (body.size() * sizeof(char16_t)) * 2;
  for (size_t i = 0; i < keys; ++i) StoreViewerMeasureCacheValue(u"long-key|" + Utf8ToUtf16(std::to_string(i)) + body, 5);
  EXPECT_LE(ViewerMeasureCacheBytes(), kViewerMeasureCacheMaxBytes);
  EXPECT_LT(ViewerMeasureCacheCount(), kViewerMeasureCacheMaxEntries);
  float v = 0;
  EXPECT_FALSE(TryGetViewerMeasureCacheValue(u"long-key|0" + body, v));
  EXPECT_TRUE(TryGetViewerMeasureCacheValue(u"long-key|" + Utf8ToUtf16(std::to_string(keys - 1)) + body, v));
  EXPECT_EQ(v, 5);
}

}  // namespace uHtmlViewerSceneInlineText_test
