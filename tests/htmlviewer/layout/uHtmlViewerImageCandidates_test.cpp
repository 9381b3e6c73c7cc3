// Image candidates: srcset descriptors and scores, sizes widths, picture sources and the lazy
// attributes that win over a placeholder src.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerImageCandidates.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerImageCandidates_test {

using zef::test::html::ElementById;
using zef::test::html::U;
using zef::test::html::U8;

// The target is a width in pixels. The smallest width that reaches it wins, so 700 and 800 both
// pick 800w; if none reaches it, as with 1300, the largest is taken. With target 0 the smallest
// width wins, and among the densities here the one nearest 1x.
TEST(HtmlImageCandidates, SrcsetChoice) {
  struct TCase {
    const char16_t* Srcset;
    float Target;
    const char* Want;
  };
  // Named so that it outlives the table: the rows keep only its c_str() pointer.
  const std::u16string widths = u"a.jpg 480w, b.jpg 800w, c.jpg 1200w";
  const TCase cases[] = {
      {widths.c_str(), 700, "b.jpg"},
      {widths.c_str(), 1300, "c.jpg"},
      {widths.c_str(), 0, "a.jpg"},
      {widths.c_str(), 800, "b.jpg"},
      {u"a.jpg 1x, b.jpg 2x", 0, "a.jpg"},
      {u"b.jpg 2x, c.jpg 1.5x", 0, "c.jpg"},
      {u"plain.jpg, one.jpg 1x", 0, "plain.jpg"},
      // 1,5x splits at the comma: "b.jpg 1" scores like 1x and wins over the later 2x.
      {u"a.jpg 2x, b.jpg 1,5x", 0, "b.jpg"},
      {u"'q.jpg' 2x, \"d.jpg\" 1x", 0, "d.jpg"},
      {u"line\r\n.jpg 1x", 0, "line.jpg"},
      {u"   , x.jpg 3x", 0, "x.jpg"},
      {u"a.jpg 10q, b.jpg w", 500, "a.jpg"},
      {u"a.jpg 0.01x, b.jpg 1.2x", 0, "b.jpg"},  // densities floor at 0.1
      {u"", 0, ""},
      {u" ,, ", 0, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(U8(SelectSrcsetCandidate(c.Srcset, c.Target)), c.Want) << U8(c.Srcset);
  EXPECT_EQ(U8(LeadingNumberText(u"1.5x")), "1.5");
  // The number has to open the text; digits after a letter do not count.
  EXPECT_EQ(U8(LeadingNumberText(u"x1")), "");
  EXPECT_EQ(U8(CleanSrcsetToken(u" \"a\tb\" ")), "ab");
  // Quotes go as a pair, so a single quote character stays.
  EXPECT_EQ(U8(CleanSrcsetToken(u"\"")), "\"");
}

TEST(HtmlImageCandidates, SizesWidth) {
  struct TCase {
    const char16_t* Sizes;
    float Viewport, Want;
  };
  // The entry after the last comma decides, whatever its media condition: "100vw, " ends in an
  // empty entry and gives 0. At viewport 200 the expected 160 is neither 100vw (200) nor 50vw
  // (100) of it but 50vw of 320, so a narrow viewport is not used as it stands.
  const TCase cases[] = {
      {u"(max-width: 600px) 100vw, 50vw", 1000, 500},
      {u"(max-width: 600px) 100vw, 50vw", 200, 160},
      {u"300px", 1000, 300},
      {u"auto", 1000, 0},
      {u"(min-width: 1px) 40%", 1000, 400},
      {u"20em", 1000, 20},          // no space: the number counts as pixels
      {u"(x) 20 em", 1000, 0},      // another unit with a space gives nothing
      {u"100vw, ", 1000, 0},
      {u"  ", 1000, 0},
      {u"0px", 1000, 1},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseSizesWidth(c.Sizes, c.Viewport), c.Want) << U8(c.Sizes);
}

TEST(HtmlImageCandidates, ResolvedImageSources) {
  struct TCase {
    // The node with id "i" is the one resolved, either an img or a whole picture.
    const char* Html;
    float Target;
    const char* Want;
  };
  // With target 0 the sizes attribute supplies the width: 500px picks 800w over 480w. A blank
  // data-src is passed over for the next attribute. In a picture, a source with a candidate wins
  // over the image's own srcset, and the first such source wins over later ones.
  const TCase cases[] = {
      {"<img id=\"i\" src=\"placeholder.gif\" data-src=\"real.jpg\">", 0, "real.jpg"},
      {"<img id=\"i\" src=\"s.jpg\" srcset=\"a.jpg 480w, b.jpg 800w\" sizes=\"500px\">", 0, "b.jpg"},
      {"<img id=\"i\" src=\"s.jpg\" srcset=\"a.jpg 480w, b.jpg 800w\">", 470, "a.jpg"},
      {"<img id=\"i\" src=\"s.jpg\" data-srcset=\"d.jpg 1x\">", 0, "d.jpg"},
      {"<img id=\"i\" src=\"s.jpg\" data-src=\" \" original=\"o.jpg\">", 0, "o.jpg"},
      {"<img id=\"i\" src=\" 's.jpg' \">", 0, "s.jpg"},
      {"<img id=\"i\">", 0, ""},
      {"<picture><source data-srcset=\"p.jpg 1x\"><img id=\"i\" src=\"s.jpg\" srcset=\"own.jpg\"></picture>", 0, "p.jpg"},
      {"<picture><source media=\"x\"><img id=\"i\" src=\"s.jpg\" srcset=\"own.jpg\"></picture>", 0, "own.jpg"},
      {"<picture><source><img id=\"i\" src=\"s.jpg\"></picture>", 0, "s.jpg"},
      {"<picture id=\"i\"><source srcset=\"a.jpg 480w, b.jpg 800w\"><img width=\"700\"></picture>", 0, "b.jpg"},
      // A width with a unit reads as no number; the image's sizes decide then.
      {"<picture id=\"i\"><source srcset=\"a.jpg 480w, b.jpg 800w\"><img width=\"700px\" sizes=\"400px\"></picture>", 0,
       "a.jpg"},
      {"<picture id=\"i\"><source data-lazy-src=\"l.jpg\"><source srcset=\"x.jpg\"></picture>", 0, "l.jpg"},
  };
  for (const TCase& c : cases) {
    const auto root = ParseHtmlTree(U(c.Html));
    EXPECT_EQ(U8(ResolveImageSourceUrl(ElementById(root.get(), u"i"), c.Target)), c.Want) << c.Html;
  }
  EXPECT_EQ(ResolveImageSourceUrl(nullptr, 0), u"");
}

TEST(HtmlImageCandidates, NumbersIgnoreTheCLocale) {
  zef::test::TTempDir dir;
  const std::string missing = zef::test::MakeDecimalCommaLocale(dir.Path());
  ZEF_REQUIRE(missing.empty(), missing);
  setenv("LOCPATH", dir.Path().c_str(), 1);
  const bool set = std::setlocale(LC_NUMERIC, "de_XX") != nullptr;
  // "1,5x" splits at the comma, which leaves d.jpg with 1x as the best density. If the locale cut
  // "1.5x" to 1, c.jpg would draw level with it.
  const std::u16string dense = SelectSrcsetCandidate(u"b.jpg 2x, c.jpg 1.5x, d.jpg 1,5x", 0);
  const float sizes = ParseSizesWidth(u"12.5vw", 1000);
  // The locale and the variable are restored before the first assertion, because a failing ASSERT
  // returns at once and would leave the comma locale to later tests.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  // Without the locale in force the two results would prove nothing.
  ASSERT_TRUE(set);
  EXPECT_EQ(U8(dense), "d.jpg");
  EXPECT_EQ(sizes, 125);
}

TEST(HtmlImageCandidatesHostile, HundredThousandCandidates) {
  std::u16string srcset;
  // Widths count down from 100000w for img0 to 1w for img99999.
  for (int i = 0; i < 100000; ++i) srcset += u"img" + U(std::to_string(i)) + u".jpg " + U(std::to_string(100000 - i)) + u"w, ";
  EXPECT_EQ(U8(SelectSrcsetCandidate(srcset, 0)), "img99999.jpg");
  // img49999 has 50001w, the smallest width that reaches 50000.5.
  EXPECT_EQ(U8(SelectSrcsetCandidate(srcset, 50000.5f)), "img49999.jpg");
  // No comma or blank in ten million units makes one huge candidate.
  const std::u16string big(10u << 20, u'q');
  EXPECT_EQ(SelectSrcsetCandidate(big, 0).size(), big.size());
  EXPECT_EQ(ParseSizesWidth(big, 0), 0);
}

}  // namespace uHtmlViewerImageCandidates_test
