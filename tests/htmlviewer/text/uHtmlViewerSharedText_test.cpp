/*
 * These tests pin down how the viewer stores repeated text, digests, shaping results and token
 * styles: equal values share one stored record, and an edit moves only the edited holder to
 * another. Sharing is checked by comparing addresses, of characters or of style records, while
 * equality is checked separately by content. Long texts are the exception, since they get a node
 * per construction and still compare equal. Digests are held as values and checked through their
 * hex form.
 */
#include "htmlviewer/text/uHtmlViewerSharedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "platform/rtl/zefRtl.Unicode.h"

TEST(HtmlSharedText, EqualValuesShareOneInternedNodeAndCompareAsTheirTexts) {
  const THtmlSharedText a(u"Arial,sans-serif"), b(std::u16string(u"Arial,") + u"sans-serif");
  EXPECT_TRUE(a.IsInterned());
  EXPECT_EQ(a.data(), b.data());  // one node
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, u"Arial,sans-serif");
  EXPECT_EQ(a, std::u16string(u"Arial,sans-serif"));
  EXPECT_FALSE(a == THtmlSharedText(u"arial,sans-serif"));
  // Binding a plain string reference needs the implicit conversion, which lets a shared text go
  // where a std::u16string is expected.
  const std::u16string& s = a;
  EXPECT_EQ(s, u"Arial,sans-serif");
  THtmlSharedText empty, fromEmpty(u"");
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(fromEmpty.empty());
  EXPECT_EQ(empty, fromEmpty);
  EXPECT_EQ(empty.Str(), u"");
  // The copy starts on the same text, so assigning to it must not write through to a.
  THtmlSharedText c = a;
  c = u"x";
  EXPECT_EQ(a, u"Arial,sans-serif");
  c.clear();
  EXPECT_TRUE(c.empty());
}

TEST(HtmlSharedText, LongValuesGetCountedNodesThatLiveAsLongAsTheirHolders) {
  // The prefix adds 20 units to the limit, so the text is certainly too long to intern.
  const std::u16string link = u"https://example.org/" + std::u16string(kHtmlSharedTextMaxInternLength, u'a');
  const size_t interned = THtmlSharedText::InternedCount();
  THtmlSharedText a(link);
  EXPECT_FALSE(a.IsInterned());
  EXPECT_EQ(THtmlSharedText::InternedCount(), interned);
  THtmlSharedText b(link);
  EXPECT_NE(a.data(), b.data());
  EXPECT_EQ(a, b);  // a counted node compares by its text
  std::vector<THtmlSharedText> copies(100, a);
  // Dropping the first holder leaves the copies to keep the node alive.
  a = THtmlSharedText();
  EXPECT_EQ(copies.back(), link);
  THtmlSharedText moved = std::move(copies.front());
  EXPECT_TRUE(copies.front().empty());
  EXPECT_EQ(moved, b);
}

TEST(HtmlSharedText, ThreadsInterningTheSameValuesGetTheSameNodes) {
  // The addresses outlast the temporaries they came from, so they are only compared, never read
  // through.
  std::vector<std::vector<const char16_t*>> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&seen, t] {
      // Only 26 texts occur: i = 26 asks for "family-a" again. Each thread appends to its own
      // inner vector, so no lock is needed.
      for (int i = 0; i < 200; ++i) seen[t].push_back(THtmlSharedText(u"family-" + std::u16string(1, char16_t(u'a' + i % 26))).data());
    });
  for (std::thread& t : threads) t.join();
  for (size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
}

TEST(HtmlTextDigest, HoldsHexDigestsAsBytesAndDigestsOtherText) {
  const std::string hex = HtmlTextDigest(u"word");
  const THtmlTextDigest d(hex);
  EXPECT_EQ(d.Hex(), hex);
  EXPECT_EQ(THtmlTextDigest("0123456789ABCDEF0123456789ABCDEF").Hex(), "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(THtmlTextDigest().empty());
  EXPECT_TRUE(THtmlTextDigest("").empty());
  EXPECT_EQ(THtmlTextDigest().Hex(), "");
  // Text that is no digest (a join of two) becomes the digest of its bytes.
  const THtmlTextDigest joined(hex + "|" + hex);
  EXPECT_EQ(joined.Hex(), HtmlTextDigest(Utf8ToUtf16(hex + "|" + hex)));
  EXPECT_NE(joined, d);
  // The length is right at 32 characters, but the final g is no hex digit, so this is digested as
  // text.
  EXPECT_EQ(THtmlTextDigest("0123456789abcdef0123456789abcdeg").Hex(),
            HtmlTextDigest(u"0123456789abcdef0123456789abcdeg"));
}

TEST(HtmlTextShaping, EqualResultsShareOneRecordAndChangesMakeAnother) {
  const THtmlTextDigest sig(HtmlTextDigest(u"word"));
  const THtmlTextShaping a(u"latin", u"DejaVu Sans", sig), b(std::u16string(u"latin"), u"DejaVu Sans", sig);
  EXPECT_TRUE(a.IsInterned());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Script(), u"latin");
  EXPECT_EQ(a.Family(), u"DejaVu Sans");
  EXPECT_EQ(a.Signature(), sig);
  const THtmlTextShaping other = a.WithSignature(HtmlTextDigest(u"other"));
  EXPECT_FALSE(other == a);
  EXPECT_EQ(other.Script(), u"latin");
  // Putting the first signature back must lead to a value equal to a, not merely a similar one.
  EXPECT_EQ(other.WithSignature(sig), a);
  EXPECT_EQ(a.WithScript(u"arabic").Script(), u"arabic");
  const THtmlTextShaping none;
  EXPECT_TRUE(none.Script().empty());
  EXPECT_TRUE(none.Signature().empty());
  EXPECT_EQ(none, THtmlTextShaping({}, {}, {}));
}

TEST(HtmlTokenStyle, TokensOfOneStyleShareARecordAndEditsChangeOnlyTheirToken) {
  THtmlTextLayoutToken a, b;
  {
    // The braces end the edit object's life before a is copied to b; the one-line edits below end
    // theirs at the semicolon.
    auto style = a.EditStyle();
    style.FontFamily = u"Arial,sans-serif";
    style.FontSize = 13;
    style.FontColor = 0xFF102030;
  }
  b = a;
  EXPECT_EQ(&a.Style(), &b.Style());
  b.EditStyle()->LinkHref = u"https://example.org/";
  EXPECT_NE(&a.Style(), &b.Style());
  EXPECT_TRUE(a.Style().LinkHref.empty());
  EXPECT_EQ(b.Style().FontFamily, u"Arial,sans-serif");
  EXPECT_FLOAT_EQ(b.Style().FontSize, 13);
  b.EditStyle()->LinkHref.clear();
  EXPECT_EQ(&a.Style(), &b.Style());  // the same fields find the same record again
  // Values compare bit for bit: a NaN size finds its record, and -0 is not 0.
  THtmlTextLayoutToken n, m, z;
  // NaN is unequal to itself, so a lookup using == on the floats would never find the record
  // again.
  n.EditStyle()->FontSize = std::numeric_limits<float>::quiet_NaN();
  m.EditStyle()->FontSize = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(&n.Style(), &m.Style());
  z.EditStyle()->FontSize = -0.0f;
  // -0.0f == 0.0f holds, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(z.Style().FontSize));
  EXPECT_EQ(&THtmlTextLayoutToken().Style(), &THtmlTextLayoutToken().Style());
}
