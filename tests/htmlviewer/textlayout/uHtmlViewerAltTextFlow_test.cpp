#include "htmlviewer/textlayout/uHtmlViewerAltTextFlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every character 7 px wide, a space too.
float Monospace(std::u16string_view AText) { return 7.0f * static_cast<float>(AText.size()); }

struct TLaid {
  std::u16string Text;
  float X, Y;
};

std::vector<TLaid> Lines(std::u16string_view AAlt, float AWidth, bool ABreak, THtmlAltTextFlow* AFlow = nullptr) {
  std::vector<TLaid> out;
  const THtmlAltTextFlow f = FlowHtmlAltTextLines(AAlt, AWidth, 19, 16, Monospace, ABreak,
                                                  [&](std::u16string_view APiece, float AX, float AY) {
                                                    out.push_back({std::u16string(APiece), AX, AY});
                                                  });
  if (AFlow) *AFlow = f;
  return out;
}

TEST(HtmlAltTextFlow, WordsBreakBetweenCharactersOnlyWhereAllowed) {
  struct TCase {
    const char16_t* Alt;
    float Width;
    bool Break;
    std::vector<std::u16string> Expected;
    float Height;
  };
  const std::vector<TCase> cases = {
      // Beside the 16 px icon 10 px are left: one letter, then lines of three below it.
      {u"Facebook", 26, true, {u"F", u"ace", u"boo", u"k"}, 76},
      // Kept whole, the word moves below the icon and overflows there.
      {u"Facebook", 26, false, {u"Facebook"}, 35},
      // A word that fits its line moves down whole; only the one wider than any line breaks.
      {u"ab Facebook", 40, true, {u"ab", u"Faceb", u"ook"}, 57},
      // On one line it needs no breaking at all.
      {u"Logo", 60, true, {u"Logo"}, 19},
  };
  for (const TCase& c : cases) {
    THtmlAltTextFlow flow;
    const std::vector<TLaid> lines = Lines(c.Alt, c.Width, c.Break, &flow);
    std::vector<std::u16string> texts;
    for (const TLaid& l : lines) texts.push_back(l.Text);
    EXPECT_EQ(texts, c.Expected) << std::string(c.Alt, c.Alt + std::char_traits<char16_t>::length(c.Alt));
    EXPECT_FLOAT_EQ(flow.Height, c.Height);
  }
  // The first piece stands beside the icon, the rest at the box's left below it.
  const std::vector<TLaid> lines = Lines(u"Facebook", 26, true);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_FLOAT_EQ(lines[0].X, 16);
  EXPECT_FLOAT_EQ(lines[1].X, 0);
  EXPECT_FLOAT_EQ(lines[1].Y, 19);
}

TEST(HtmlAltTextFlow, BreakingKeepsSurrogatePairsAndEndsOnHugeWords) {
  // Two 7 px halves of one emoji are 14 px wide: in 10 px the pair still stays whole.
  const std::u16string emoji = u"\U0001F600\U0001F600";
  for (const TLaid& l : Lines(emoji, 10, true)) EXPECT_EQ(l.Text.size() % 2, 0u);
  // A word of 100,000 characters in lines of two: every character placed once, and the rest of
  // the word is not measured again on each line (that made the work grow with its square).
  const std::u16string huge(100000, u'x');
  size_t placed = 0, measured = 0;
  const auto counted = [&](std::u16string_view AText) {
    measured += AText.size();
    return Monospace(AText);
  };
  FlowHtmlAltTextLines(huge, 16, 19, 16, counted, true,
                       [&](std::u16string_view APiece, float, float) { placed += APiece.size(); });
  EXPECT_EQ(placed, huge.size());
  EXPECT_LT(measured, 100 * huge.size());
}

}  // namespace
