// Colour hints: hex, rgb() and the first colour of an opaque linear gradient; nothing else.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Colors_test {

using zef::test::html::U8;

// Runs colour strings through ParseHtmlColor and GradientFirstColorText and compares the results
// with fixed tables. Colours come back with alpha in the top byte, then red, green and blue, so
// #1a2b3c gives 0xFF1A2B3C. Refused text must give false and a colour of 0.
TEST(HtmlColorHints, AcceptedFormsAndTheRest) {
  struct TCase {
    const char16_t* Text;
    bool Ok;
    TAlphaColor Color;
  };
  // A component above 255 is clamped, so rgb(300, 0, 12) gives FF 00 0C, but the four digits of
  // 1000 are refused. A fully transparent rgba() stop refuses the whole gradient, even with #000
  // after it.
  const TCase cases[] = {
      {u"#FFF", true, 0xFFFFFFFF},
      {u"  #1a2b3c ", true, 0xFF1A2B3C},
      {u"#1a2b3c80", false, 0},
      {u"#abcd", false, 0},
      {u"#", false, 0},
      {u"#ggg", true, 0xFF000000},  // unreadable hex reads as 0: opaque black
      {u"rgb(300, 0, 12)", true, 0xFFFF000C},
      {u"rgb( 10 ,20,30 )", true, 0xFF0A141E},
      {u"RGB(1,2,3) none", true, 0xFF010203},
      {u"rgba(10,20,30,0.5)", false, 0},
      {u"rgb(10%, 0, 0)", false, 0},
      {u"rgb(1000, 0, 0)", false, 0},
      {u"linear-gradient(180deg, #ff0000 0%, #0000ff 100%)", true, 0xFFFF0000},
      {u"Linear-Gradient(#fff, transparent)", false, 0},
      {u"linear-gradient(to right, rgba(0,0,0,0) , #000)", false, 0},
      {u"linear-gradient(to right, rgba(0,0,0,0.00), #000)", false, 0},
      {u"linear-gradient(to right, rgba(0,0,0,0.5), #000)", true, 0xFF000000},
      {u"linear-gradient(to right, rgb(1,2,3), red)", true, 0xFF010203},
      {u"linear-gradient(to right, rgba(1,2,3,0.4), red)", false, 0},
      {u"linear-gradient(red, blue)", false, 0},
      {u"linear-gradient(#12345678, red)", false, 0},
      {u"white", false, 0},
      {u"hsl(0, 100%, 50%)", false, 0},
      {u"", false, 0},
      {u"   ", false, 0},
  };
  for (const TCase& c : cases) {
    // Starts at a value that no case expects, so a call that left its output untouched would be
    // noticed.
    TAlphaColor color = 0x12345678;
    EXPECT_EQ(ParseHtmlColor(c.Text, color), c.Ok) << U8(c.Text);
    EXPECT_EQ(color, c.Color) << U8(c.Text);
  }
}

TEST(HtmlColorHints, GradientFirstColorText) {
  // The result is lower-cased and has no stop position. In the first case the hex colour is
  // returned although an RGB() stands before it.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u" LINEAR-GRADIENT(90deg, RGB(1, 2, 3) 10%, #ABC)", u"#abc"},
      {u"linear-gradient(90deg, rgba(1,2,3,.5), red)", u"rgba(1,2,3,.5)"},
      {u"linear-gradient(90deg, red, blue)", u""},
      {u"radial-gradient(#fff, #000)", u""},
      {u"#fff", u""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(U8(GradientFirstColorText(in)), U8(want)) << U8(in);
}

}  // namespace uHtmlViewerLayout_Colors_test
