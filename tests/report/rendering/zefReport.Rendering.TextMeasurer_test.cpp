/*
 * Checks how tall wrapped text becomes and where it may be cut when only part of it fits a given
 * height. Expected values are mostly derived from the measured height of a single line, so the
 * tests depend little on exact font metrics. The last test compares heights measured on several
 * threads with those measured beforehand on one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

namespace {

// Left, Top and Height are not set, since these tests work from the text, its font and the width
// in micrometres alone.
TzrDrawItem Wrapped(std::string text, int64_t width) {
  TzrDrawItem it;
  it.Kind = zdkText;
  it.Text = std::move(text);
  it.Width = width;
  it.FontFamily = "Roboto";
  it.FontSize = 12;
  it.WordWrap = true;
  return it;
}

TEST(TextMeasurer, BaseClassIsAbstractAndSplitsNothing) {
  TzrTextMeasurer base;
  EXPECT_THROW(base.MeasureHeight(Wrapped("x", 1000)), EAbstractError);
  // first starts with old content to show that a refused split clears it and hands the whole text
  // back in rest.
  std::string first = "alt", rest;
  EXPECT_FALSE(base.SplitText(Wrapped("a b", 1000), 5000, first, rest));
  EXPECT_EQ(first, "");
  EXPECT_EQ(rest, "a b");
}

TEST(TextMeasurer, HeightsGrowWithLinesAndIgnoreWidthWithoutWrapping) {
  TzrSkiaTextMeasurer m;
  EXPECT_EQ(m.MeasureHeight(Wrapped("", 50000)), 0);
  const int64_t one = m.MeasureHeight(Wrapped("Alpha", 50000));
  // Roboto's line is ascent + descent = 1.171875 em: 12 pt ≈ 4.96 mm.
  EXPECT_NEAR(one, 4961, 60);
  // At 20 mm each of the three words needs its own line, so wrapping must give the same height as
  // explicit line feeds.
  EXPECT_EQ(m.MeasureHeight(Wrapped("Alpha Bravo Charlie", 20000)), m.MeasureHeight(Wrapped("A\nB\nC", 50000)));
  EXPECT_NEAR(m.MeasureHeight(Wrapped("Alpha Bravo Charlie", 20000)), 3 * one, 3);
  TzrDrawItem single = Wrapped("Alpha Bravo Charlie", 20000);
  single.WordWrap = false;
  const int64_t h = m.MeasureHeight(single);
  // A width of one micrometre would force a break almost everywhere; without wrapping it must
  // change nothing.
  single.Width = 1;
  EXPECT_EQ(m.MeasureHeight(single), h);
  EXPECT_EQ(h, one);
  // Rich text measures its tags away: a br is a line.
  TzrDrawItem rich = Wrapped("<b>Alpha</b><br>Bravo", 50000);
  rich.RichText = true;
  EXPECT_NEAR(m.MeasureHeight(rich), 2 * one, 3);
}

TEST(TextMeasurer, SplitsAfterTheLinesThatFit) {
  TzrSkiaTextMeasurer m;
  const int64_t one = m.MeasureHeight(Wrapped("Alpha", 50000));
  std::string first, rest;
  // Three lines (each word its own), room for two.
  ASSERT_TRUE(m.SplitText(Wrapped("Alpha Bravo Charlie", 20000), 2 * one + one / 4, first, rest));
  EXPECT_EQ(first, "Alpha Bravo");
  EXPECT_EQ(rest, "Charlie");
  struct TCase {
    TzrDrawItem Item;
    int64_t Max;
  };
  TzrDrawItem rich = Wrapped("Alpha Bravo Charlie", 20000);
  rich.RichText = true;
  TzrDrawItem noWrap = Wrapped("Alpha Bravo Charlie", 20000);
  noWrap.WordWrap = false;
  // In each of these cases SplitText refuses: rich text and unwrapped text are not split, and
  // otherwise there is nothing to gain because everything or nothing fits.
  const TCase none[] = {
      {rich, 2 * one},
      {noWrap, 2 * one},
      {Wrapped("Alpha Bravo Charlie", 20000), 10 * one},  // everything fits
      {Wrapped("Alpha Bravo Charlie", 20000), one / 2},   // not even the first line
      {Wrapped("", 20000), one},
  };
  for (const auto& c : none) {
    first = "x";
    EXPECT_FALSE(m.SplitText(c.Item, c.Max, first, rest)) << c.Item.Text;
    EXPECT_EQ(first, "");
    EXPECT_EQ(rest, c.Item.Text);
  }
}

TEST(TextMeasurer, FirstPartNeverTallerAndIndexesStayWholeCharacters) {
  TzrSkiaTextMeasurer m;
  const std::string text =
      "Grüße aus Köln 😀 und Düsseldorf 👍🏽 über Straßen, 🇩🇪 Fähren und Brücken 😀😀😀 bis Übach-Palenberg.";
  for (int64_t width : {8000, 15000, 30000}) {
    const TzrDrawItem it = Wrapped(text, width);
    const int64_t total = m.MeasureHeight(it);
    // Stays below the full height, where a split is really needed, and moves the limit in steps of
    // 2.5 mm so that cuts fall at many places in the text.
    for (int64_t max = 3000; max < total; max += 2500) {
      std::string first, rest;
      // A limit below the first line's height is a legitimate refusal, not a failure.
      if (!m.SplitText(it, max, first, rest)) continue;
      EXPECT_LE(m.MeasureHeight(Wrapped(first, width)), max) << first;
      // No half of a surrogate pair (which would come back as U+FFFD) on either side.
      EXPECT_EQ(first.find("\uFFFD"), std::string::npos) << first;
      EXPECT_EQ(rest.find("\uFFFD"), std::string::npos) << rest;
      EXPECT_TRUE(IsValidUtf8(first) && IsValidUtf8(rest));
      // Together with the check of the end this shows that both parts are taken unchanged from the
      // text; only characters at the break may be missing.
      EXPECT_TRUE(text.starts_with(first)) << first;
      EXPECT_TRUE(text.ends_with(rest)) << rest;
    }
  }
}

TEST(TextMeasurer, ThreadsShareTheFontsSafely) {
  const std::vector<std::string> families = {"Roboto", "Arial", "Times New Roman", "DejaVu Sans", "Unbekannt"};
  std::vector<int64_t> expected;
  TzrSkiaTextMeasurer m;
  // The reference heights come from a single thread first. The test therefore does not depend on
  // which of the families are installed, only on equal results.
  for (const auto& f : families) {
    TzrDrawItem it = Wrapped("Grüße aus Köln, שלום und 😀 über viele Zeilen hinweg", 30000);
    it.FontFamily = f;
    expected.push_back(m.MeasureHeight(it));
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      TzrSkiaTextMeasurer local;
      for (int i = 0; i < 40; ++i) {
        // The offset t makes the threads ask for different families at the same step, and 40 steps
        // take each thread through all five families eight times.
        const size_t k = static_cast<size_t>(i + t) % families.size();
        TzrDrawItem it = Wrapped("Grüße aus Köln, שלום und 😀 über viele Zeilen hinweg", 30000);
        it.FontFamily = families[k];
        if (local.MeasureHeight(it) != expected[k]) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
