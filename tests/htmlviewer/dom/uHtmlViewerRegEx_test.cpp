/*
 * Drives the pattern cache that each thread keeps for itself and the matching calls that run on
 * it. A key joins the option bits with the pattern text, so the same pattern under other options
 * is another entry, and the tests count entries to see when one is added, reused or dropped. The
 * fixture empties the cache before and after each test, and the exact counts depend on that start.
 * Later tests look at the answers: what happens to empty matches, how threads stay apart, and how
 * a search that hits its limit turns into "no match" plus a log line.
 */
#include "htmlviewer/dom/uHtmlViewerRegEx.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerRegEx_test {

// Each test starts from an empty cache on the test thread.
class HtmlCachedRegEx : public ::testing::Test {
 protected:
  void SetUp() override { TCachedRegEx::ClearThreadCache(); }
  void TearDown() override { TCachedRegEx::ClearThreadCache(); }
};

TEST_F(HtmlCachedRegEx, KeysNameTheOptionBits) {
  // The number before the bar is the sum of the option bits. The row of roNotEmpty alone gives 64,
  // so 65 leaves 1 for roIgnoreCase; 14 is 2+4+8 and 48 is 16+32.
  const std::pair<TRegExOptions, const char16_t*> rows[] = {
      {roNone, u"0|p"},
      {roNotEmpty, u"64|p"},
      {roIgnoreCase | roNotEmpty, u"65|p"},
      {roMultiLine | roExplicitCapture | roCompiled, u"14|p"},
      {roSingleLine | roIgnorePatternSpace, u"48|p"},
  };
  for (const auto& [options, key] : rows) EXPECT_EQ(MakeRegExCacheKey(u"p", options), key);
}

TEST_F(HtmlCachedRegEx, RingsRotateAndOptionsMakeNewEntries) {
  EXPECT_TRUE(TCachedRegEx::IsMatch(u"abc", u"b"));
  EXPECT_FALSE(TCachedRegEx::IsMatch(u"ABC", u"b"));
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 1u);
  // The options become part of the key, so the pattern "b" now has two entries, while the two
  // calls before shared one.
  EXPECT_TRUE(TCachedRegEx::IsMatch(u"ABC", u"b", roIgnoreCase | roNotEmpty));
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 2u);

  // Holding the shared pointers keeps the expressions alive, so a repeated address below means a
  // reused object and not recycled memory.
  std::vector<std::shared_ptr<TRegEx16>> handed;
  for (int i = 0; i < 7; ++i) handed.push_back(TCachedRegEx::Get(u"x(y)", roNone));
  for (int i = 1; i < 6; ++i)
    for (int j = 0; j < i; ++j) EXPECT_NE(handed[i], handed[j]) << i << " " << j;
  // One entry hands out six expressions in turn: calls 0 to 5 differ pairwise and call 6 starts
  // over with the first.
  EXPECT_EQ(handed[6], handed[0]);

  // A pattern that does not compile raises on every use, its entry staying.
  EXPECT_THROW(TCachedRegEx::IsMatch(u"a", u"("), ERegularExpressionError);
  EXPECT_THROW(TCachedRegEx::IsMatch(u"a", u"("), ERegularExpressionError);
  // Four keys by now: "b" twice with different options, "x(y)" and the broken "(", which counts
  // once although it raised twice.
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 4u);
}

TEST_F(HtmlCachedRegEx, TheKeyAfterTheLastClearsTheCache) {
  for (size_t i = 0; i < TCachedRegEx::kMaxEntries; ++i) TCachedRegEx::Get(Utf8ToUtf16("k" + std::to_string(i)), roNone);
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 2048u);
  // A known key does not clear.
  TCachedRegEx::Get(u"k0", roNone);
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 2048u);
  // Same pattern, other options: a new key that meets a full cache. The 2048 old entries go and
  // this one alone remains.
  TCachedRegEx::Get(u"k0", roNotEmpty);
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 1u);
}

TEST_F(HtmlCachedRegEx, DefaultsReportNoEmptyMatches) {
  EXPECT_TRUE(TCachedRegEx::Matches(u"abc", u"(x)?").empty());
  EXPECT_FALSE(TCachedRegEx::Match(u"abc", u"(x)?").Success);
  EXPECT_FALSE(TCachedRegEx::IsMatch(u"abc", u"(x)?"));
  EXPECT_EQ(TCachedRegEx::Replace(u"abc", u"(x)?", u"-"), u"abc");
  // With roNone the pattern matches empty text at four places, before a, b and c and at the end,
  // which also gives the five-dash result "-a-b-c-" its shape of one dash per place.
  EXPECT_EQ(TCachedRegEx::Matches(u"abc", u"(x)?", roNone).size(), 4u);
  EXPECT_EQ(TCachedRegEx::Replace(u"abc", u"(x)?", u"-", roNone), u"-a-b-c-");
  // The other operations pass through to the expression.
  EXPECT_EQ(TCachedRegEx::Replace(u"width: 12px", u"(\\d+)px", u"$1"), u"width: 12");
  EXPECT_EQ(TCachedRegEx::Replace(u"a1b2", u"\\d", [](const TMatch& m) { return u"<" + m.Value + u">"; }),
            u"a<1>b<2>");
  EXPECT_EQ(TCachedRegEx::Split(u"a;b", u";"), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(TCachedRegEx::Escape(u"a.b"), u"a\\.b");
}

TEST_F(HtmlCachedRegEx, ThreadsKeepTheirOwnCaches) {
  TCachedRegEx::Get(u"main", roNone);
  // The start value 99 cannot be mistaken for an empty cache, so the 0 checked later must come
  // from the thread.
  size_t seenByOther = 99, otherAfterUse = 0;
  std::thread other([&] {
    seenByOther = TCachedRegEx::ThreadCacheCount();
    TCachedRegEx::Get(u"a", roNone);
    TCachedRegEx::Get(u"b", roNone);
    otherAfterUse = TCachedRegEx::ThreadCacheCount();
    // Clears the other thread's cache only; the entry for "main" has to survive this, as the last
    // check shows.
    TCachedRegEx::ClearThreadCache();
  });
  other.join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(otherAfterUse, 2u);
  EXPECT_EQ(TCachedRegEx::ThreadCacheCount(), 1u);
}

TEST_F(HtmlCachedRegEx, ALimitHitIsNoMatchAndALogLine) {
  std::vector<std::u16string> lines;
  // Each a can be taken by either branch and the final "!" defeats the anchor, so a backtracking
  // search has a huge number of ways to try before it can give up.
  const std::u16string text = std::u16string(100 * 1024, u'a') + u"!";
  const std::u16string pattern = u"^(a|a)+$";
  {
    zef::test::html::TScopedComponentLog log(
        [&](const std::u16string& category, const std::u16string& message) { lines.push_back(category + u": " + message); },
        zef::test::html::TScopedComponentLog::tlThisThread);
    const double start = zef::test::CpuSeconds();
    EXPECT_FALSE(TCachedRegEx::IsMatch(text, pattern));
    EXPECT_FALSE(TCachedRegEx::Match(text, pattern).Success);
    EXPECT_TRUE(TCachedRegEx::Matches(text, pattern, roCompiled | roNotEmpty).empty());
    EXPECT_EQ(TCachedRegEx::Replace(text, pattern, u"x"), text);
    EXPECT_EQ(TCachedRegEx::Split(text, pattern), std::vector<std::u16string>{text});
    EXPECT_TRUE(zef::test::NoHang(start));
  }
  // One line for each of the five calls above. The text really does not match, so the answers
  // alone would not show that the limit was reached; the lines do.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind(u"MAILHTML: ", 0), 0u);
  EXPECT_NE(lines[0].find(pattern), std::u16string::npos);
  // Without a log procedure nothing is formatted and the answer is the same.
  EXPECT_FALSE(TCachedRegEx::IsMatch(text, pattern));
}

// Replacing into the text itself: the same result as Replace where a pattern matches; the text
// (and its buffer) left alone where nothing matches or the search limit is hit.
TEST_F(HtmlCachedRegEx, ReplaceInChangesTheTextOnlyOnAMatch) {
  // The first row matches twice and gives "a[<b>]c[<B>]"; the second never matches; the third
  // could match only empty text, which the defaults do not report.
  const struct {
    const char16_t* Text;
    const char16_t* Pattern;
    const char16_t* By;
  } cases[] = {{u"a<b>c<B>", u"(?i)<b>", u"[$0]"}, {u"no tags", u"<[a-z]+>", u"x"}, {u"", u"x*", u"y"}};
  for (const auto& c : cases) {
    std::u16string text = c.Text;
    const std::u16string want = TCachedRegEx::Replace(text, c.Pattern, c.By);
    // Taken before the call, so an unchanged text can be shown to sit in the very same buffer and
    // not in an equal copy.
    const char16_t* buffer = text.data();
    const bool changed = TCachedRegEx::ReplaceIn(text, c.Pattern, c.By);
    EXPECT_EQ(text, want) << Utf16ToUtf8(c.Pattern);
    // The second half covers a replacement that yields the same text again: a match counts as a
    // change even then.
    EXPECT_EQ(changed, want != c.Text || TCachedRegEx::IsMatch(c.Text, c.Pattern)) << Utf16ToUtf8(c.Pattern);
    if (!changed) EXPECT_EQ(text.data(), buffer);
  }
  std::u16string limit = std::u16string(100 * 1024, u'a') + u"!";
  const std::u16string before = limit;
  EXPECT_FALSE(TCachedRegEx::ReplaceIn(limit, u"^(a|a)+$", u"x"));
  EXPECT_EQ(limit, before);
}

}  // namespace uHtmlViewerRegEx_test
