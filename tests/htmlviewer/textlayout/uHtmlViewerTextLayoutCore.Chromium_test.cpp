// Line widths of the line layout where they mean the browser's text measure: headless Chromium
// shapes each text whole (kerning across the spaces between words, letter spacing or not; the
// hyphen's glyph for a non-breaking hyphen the face lacks) and reports its width; our line of the
// same text must be as wide within a LayoutUnit or two, and fit on one line in exactly that width.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextLayoutCore_Chromium_test {

using zef::test::html::U;
using zef::test::html::U8;

class TLineMetrics : public IHtmlTextLayoutMetrics {
 public:
  float MeasureTextWidth(std::u16string_view, THtmlFontStyles, std::u16string_view, float, float) override { return 0; }
  float MeasureTextHeight(std::u16string_view, THtmlFontStyles, std::u16string_view, float, float) override {
    return 18;
  }
  float GetDocumentViewportWidth() override { return 0; }
  void ResolveInlineImageDimensions(const std::u16string&, float&, float&, float, float) override {}
};

struct TCase {
  const char* Name;
  const char* Family;
  float Size;
  std::u16string Text;
  float Spacing = 0;  // letter-spacing in px
};

// The lines of AText in AWidth.
std::vector<THtmlTextLayoutToken> Lay(const TCase& c, float AWidth) {
  THtmlParagraphFragment f;
  f.Text = c.Text;
  f.FontFamily = U(c.Family);
  f.FontSize = c.Size;
  f.FontColor = 0xFF000000;
  f.LetterSpacing = c.Spacing;
  std::vector<THtmlParagraph> ps;
  AppendHtmlParagraph(ps, {f}, mpbParagraph, 0, 0);
  TLineMetrics metrics;
  THtmlTextFlowExclusions exclusions;
  float height = -1;
  bool hasBreak = false, resume = false;
  THtmlTextLayoutBreakToken brk, resumeAt;
  return LayoutHtmlParagraphs(&metrics, ps, TRectF{0, 0, AWidth, 1000}, U(c.Family), 0xFF000000, mtaAuto, exclusions,
                              height, c.Size, 0, 0, 0, hasBreak, brk, resume, resumeAt);
}

TEST(HtmlTextWidthChromium, LineWidthsMatchChromium) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<TCase> cases = {
      // a space kerns with a following T, Y or A in Arial's metric twin
      {"spacekern", "Arial", 16, u"Your workspace is ready. Three small steps and your team can start sharing"},
      {"spacekern2", "Arial", 15, u"A Year Tour. Yes, Today Venue Wall"},
      {"plain", "Arial", 14, u"mail address or share a join link"},
      // letter spacing keeps the kerning
      {"spacedkern", "Arial", 16, u"A Year Tour. Yes, Today", 1},
      {"nbhyphen", "Arial", 16, u"buildkite\u2011ish non\u2011breaking"},
  };
  std::string page = "<!DOCTYPE html><html><body>";
  for (const TCase& c : cases)
    page += std::string("<div><span id=\"") + c.Name + "\" style=\"white-space:pre;font-family:" + c.Family +
            ";font-size:" + std::to_string(static_cast<int>(c.Size)) +
            "px;letter-spacing:" + std::to_string(static_cast<int>(c.Spacing)) + "px\">" + U8(c.Text) + "</span></div>";
  page += "<script>for (const e of document.querySelectorAll('span'))"
          " e.setAttribute('data-w', e.getBoundingClientRect().width);</script></body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(page);
  ASSERT_FALSE(dom.empty());
  const auto theirs = ParseHtmlTree(U(dom));
  for (const TCase& c : cases) {
    const THtmlNode* node = zef::test::html::ElementById(theirs.get(), U(c.Name));
    ASSERT_TRUE(node) << c.Name;
    float chromium = 0;
    ASSERT_EQ(std::sscanf(U8(node->Attr(u"data-w")).c_str(), "%f", &chromium), 1) << c.Name;
    const auto wide = Lay(c, 2000);
    ASSERT_FALSE(wide.empty()) << c.Name;
    const float ours = wide.back().Rect.Right - wide.front().Rect.Left;
    // Chromium's box width is the text's advance rounded up to a 64th of a pixel.
    EXPECT_NEAR(ours, chromium, 0.05) << c.Name;
    // What chromium holds in its own width stays on one line.
    const auto tight = Lay(c, chromium);
    EXPECT_FLOAT_EQ(tight.back().Rect.Top, tight.front().Rect.Top) << c.Name;
  }
}

}  // namespace uHtmlViewerTextLayoutCore_Chromium_test
