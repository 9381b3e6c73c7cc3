// A fake intrinsic-width context for the table tests and benchmarks: every character is 10 px
// wide, images keep their hinted size (16 × 16 without a hinted width), the structured HTML of a cell is
// its nested HTML, else its content HTML, and the nested layout answers fixed widths.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"

namespace zef::test::html {

class TFakeTableIntrinsicContext : public IHtmlTableIntrinsicContext {
 public:
  static constexpr float kCharWidth = 10;
  float NestedMinWidth = 0, NestedPreferredWidth = 0;
  bool CompactAction = false;
  uint64_t Calls = 0;  // every operation counts one

  static bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

  void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float AHintWidth,
                                    float AHintHeight) override {
    ++Calls;
    const bool hinted = AHintWidth > 0;
    AWidth = hinted ? AHintWidth : 16;
    AHeight = hinted && AHintHeight > 0 ? AHintHeight : 16;
  }
  float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles, const std::u16string&, float,
                                 float) override {
    ++Calls;
    size_t best = 0, run = 0;
    for (char16_t c : AText) {
      run = IsSpace(c) ? 0 : run + 1;
      best = std::max(best, run);
    }
    return static_cast<float>(best) * kCharWidth;
  }
  float MeasureTextWidth(const std::u16string& AText, THtmlFontStyles, const std::u16string&, float, float) override {
    ++Calls;
    return static_cast<float>(AText.size()) * kCharWidth;
  }
  std::u16string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override {
    ++Calls;
    return ACell.NestedHtml.empty() ? ACell.ContentHtml : ACell.NestedHtml;
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const std::u16string&) override {
    ++Calls;
    return false;
  }
  std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::u16string& AHtml) override {
    ++Calls;
    return AHtml;
  }
  std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml) override {
    ++Calls;
    return AHtml;
  }
  void ExtractNestedHtmlIntrinsicWidths(const std::u16string&, float& AMin, float& APreferred) override {
    ++Calls;
    AMin = NestedMinWidth;
    APreferred = NestedPreferredWidth;
  }
  bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml) override {
    ++Calls;
    return AHtml.find(u"<table") != std::u16string::npos || AHtml.find(u"<div") != std::u16string::npos;
  }
  void ExtractIntrinsicInlineHtmlMetrics(const std::u16string&, std::u16string& APlain, float& AMin,
                                         float& APreferred) override {
    ++Calls;
    APlain.clear();
    AMin = APreferred = 0;
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override {
    ++Calls;
    return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return !IsSpace(c) && c != u'\u00A0'; });
  }
  std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell) override {
    ++Calls;
    return ACell.Text;
  }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override {
    ++Calls;
    return false;
  }
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell&, const std::u16string&) override {
    ++Calls;
    return false;
  }
  bool IsCompactActionCell(const THtmlLayoutCell&) override {
    ++Calls;
    return CompactAction;
  }
};

}  // namespace zef::test::html
