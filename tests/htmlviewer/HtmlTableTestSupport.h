// A fake intrinsic-width context for the table tests and benchmarks: every character is 10 px
// wide, images keep their hinted size (16 × 16 without a hinted width), the structured HTML of a cell is
// its nested HTML, else its content HTML, and the nested layout answers fixed widths.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"

namespace zef::test::html {

// Answers width and cell-flow questions with simple arithmetic and preset fields, so that a test
// can work out the expected layout by hand. The first class serves intrinsic widths: it derives
// them from text length and image hints and counts its calls in a plain integer, so it belongs to
// one thread. The second serves cell heights: callers build a key, look it up, measure on a miss
// and store the result. Its counters are atomic and its cache is locked. The two classes share no
// state, and they differ on purpose-relevant details such as which characters count as space.
class TFakeTableIntrinsicContext : public IHtmlTableIntrinsicContext {
 public:
  static constexpr float kCharWidth = 10;
  // Returned as they are for any nested HTML; nothing here keeps the minimum at or below the
  // preferred width, so the test must set a sensible pair.
  float NestedMinWidth = 0, NestedPreferredWidth = 0;
  bool CompactAction = false;
  uint64_t Calls = 0;  // every operation counts one

  // The no-break space is left out, so it holds a token together: "a", no-break space, "b"
  // measures as one token of 30 px.
  static bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

  // The height hint counts only beside a positive width hint: hints 80 and 50 give 80 × 50, 80 and
  // 0 give 80 × 16, but 0 and 50 give 16 × 16.
  void ResolveInlineImageDimensions(const std::u16string&, float& AWidth, float& AHeight, float AHintWidth,
                                    float AHintHeight) override {
    ++Calls;
    const bool hinted = AHintWidth > 0;
    AWidth = hinted ? AHintWidth : 16;
    AHeight = hinted && AHintHeight > 0 ? AHintHeight : 16;
  }
  float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles, const std::u16string&, float,
                                 float, bool) override {
    ++Calls;
    // The run length drops to 0 at each space while best keeps the maximum: "ab cdef g" has runs
    // of 2, 4 and 1, hence 40 px. Empty or blank text gives 0.
    size_t best = 0, run = 0;
    for (char16_t c : AText) {
      run = IsSpace(c) ? 0 : run + 1;
      best = std::max(best, run);
    }
    return static_cast<float>(best) * kCharWidth;
  }
  // Spaces count as well, so "ab cd" is 50 px wide here while its longest token is 20 px.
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
  // A case-sensitive substring search, so upper-case tags are not noticed.
  bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml) override {
    ++Calls;
    return AHtml.find(u"<table") != std::u16string::npos || AHtml.find(u"<div") != std::u16string::npos;
  }
  // Overwrites all three outputs, so inline HTML adds no text and no width, whatever the caller
  // had in them.
  void ExtractIntrinsicInlineHtmlMetrics(const std::u16string&, std::u16string& APlain, float& AMin,
                                         float& APreferred) override {
    ++Calls;
    APlain.clear();
    AMin = APreferred = 0;
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override {
    ++Calls;
    // The no-break space is tested separately because this class's IsSpace does not include it.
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

// A fake cell flow context: paragraphs are TextHeight high, nested HTML NestedHeight, an image its
// ImageHeight (else DefaultImageHeight); the structured HTML is the nested HTML, else the content
// HTML; markers are counted ASCII case-insensitively. Each instance keys its own cache entries,
// so tests never meet each other's flows in the shared cell flow cache. Safe from several threads.
class TFakeCellFlowContext : public IHtmlTableCellFlowContext {
 public:
  // These settings are not atomic; set them before other threads start using the instance.
  float TextHeight = 16, NestedHeight = 40, DefaultImageHeight = 100;
  bool PreferStructured = false;
  std::atomic<uint64_t> ParagraphMeasures{0}, NestedMeasures{0}, KeyBuilds{0}, CacheStores{0};
  // Written by both paragraph and nested measuring; with several threads it holds whichever width
  // was stored last.
  std::atomic<float> LastFlowWidth{0};

  static bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\u00A0'; }
  static bool Meaningful(const std::u16string& AText) {
    return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return !IsSpace(c); });
  }
  // Differs from Meaningful: a lone no-break space is neither blank nor meaningful. Empty text is
  // blank.
  static bool Blank(const std::u16string& AText) {
    return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c <= u' '; });
  }

  // The factors 3, 7 and 11 keep the same string in different fields from hashing alike. The width
  // is rounded to hundredths of a pixel, so 120.004 becomes 12000 and 120.006 becomes 12001. Cells
  // that differ just in other fields, such as Runs, get the same key.
  std::u16string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override {
    ++KeyBuilds;
    const std::hash<std::u16string> h;
    return FPrefix + Number(static_cast<long long>(h(ACell.Text) ^ h(ACell.ContentHtml) * 3 ^ h(ACell.NestedHtml) * 7 ^
                                                   h(ACell.ImageUrl) * 11)) +
           u"|w=" + Number(std::lround(AWidth * 100));
  }
  std::u16string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, const TBitmap* ABitmap,
                                             float AWidth) override {
    return MakeCellHeightKey(ACell, AWidth) + (ABitmap ? u"|bmp" : u"");
  }
  // On a miss AValue keeps what the caller had in it.
  bool TryGetMeasureCacheValue(const std::u16string& AKey, float& AValue) override {
    std::lock_guard<std::mutex> g(FLock);
    const auto it = FMeasures.find(AKey);
    if (it == FMeasures.end()) return false;
    AValue = it->second;
    return true;
  }
  void StoreMeasureCacheValue(const std::u16string& AKey, float AValue) override {
    std::lock_guard<std::mutex> g(FLock);
    // Counts each store, also one that replaces the value of an existing key.
    ++CacheStores;
    FMeasures[AKey] = AValue;
  }
  // Needs a positive height and nothing to show. Markup and URLs are tested with Blank but text
  // with Meaningful, so a no-break space in Text still leaves a spacer, while one in ContentHtml
  // does not.
  bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override {
    return ACell.HeightPx > 0 && Blank(ACell.ImageUrl) && Blank(ACell.ContentHtml) && Blank(ACell.NestedHtml) &&
           Blank(ACell.BackgroundImageUrl) && !HasMeaningfulCellRuns(ACell.Runs) && !Meaningful(ACell.Text);
  }
  std::u16string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override {
    return ACell.NestedHtml.empty() ? ACell.ContentHtml : ACell.NestedHtml;
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const std::u16string&) override { return PreferStructured; }
  int32_t CountHtmlMarker(const std::u16string& AHtml, const std::u16string& AMarker, int32_t ALimit) override {
    // An empty marker must leave here: the search below moves on by the marker's length and would
    // stand still.
    if (AHtml.empty() || AMarker.empty() || ALimit < 1) return 0;
    const std::u16string marker = AsciiLowerText(AMarker);
    int32_t n = 0;
    // Resumes after each whole match, so matches do not overlap: "aa" is found twice in "aaaa".
    // The loop ends early once ALimit is reached.
    for (size_t at = AsciiPosText(marker, AHtml); at != kHtmlNoPosition && n < ALimit;
         at = AsciiPosText(marker, AHtml, at + marker.size()))
      ++n;
    return n;
  }
  float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float) override { return ACell.ImageWidth; }
  float ResolveCellImageContentWidth(const THtmlLayoutCell&, float AWidth) override { return AWidth; }
  float ComputeRenderedImageHeight(const std::u16string&, const TBitmap*, bool, float, float AImageHeight,
                                   float) override {
    return AImageHeight > 0 ? AImageHeight : DefaultImageHeight;
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override { return Meaningful(AText); }
  // Placeholders and form controls count without text. An image needs a URL that is not blank, or
  // else text of its own. An empty list gives false.
  bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override {
    return std::any_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& r) {
      return r.IsEditorPlaceholder || (r.Kind == mlrImage && !Blank(r.Replaced->ImageUrl)) || r.Kind == mlrFormControl ||
             Meaningful(r.Text);
    });
  }
  // The height does not depend on the width or the amount of text; without meaningful runs it is
  // 0, yet the call is still counted.
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    ++ParagraphMeasures;
    LastFlowWidth = AWidth;
    return HasMeaningfulCellRuns(ACell.Runs) ? TextHeight : 0;
  }
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::u16string& AText) override {
    THtmlLayoutRun r;
    r.Text = AText;
    r.FontSize = ACell.FontSize;
    return r;
  }
  std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::u16string& AHtml) override {
    return u"<div class=\"inherit\">" + AHtml + u"</div>";
  }
  float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth) override {
    ++NestedMeasures;
    LastFlowWidth = AWidth;
    return Blank(AHtml) ? 0 : NestedHeight;
  }

 private:
  // Copying char by char is enough, as the digits and the minus sign are ASCII. Negative values do
  // occur, since a hash is cast to a signed type.
  static std::u16string Number(long long AValue) {
    const std::string s = std::to_string(AValue);
    return std::u16string(s.begin(), s.end());
  }
  // The counter is shared by all instances and atomic, so instances created on different threads
  // still get different prefixes: "fake1|", "fake2|" and so on.
  static std::u16string NextPrefix() {
    static std::atomic<long long> next{0};
    return u"fake" + Number(++next) + u"|";
  }
  std::u16string FPrefix = NextPrefix();
  // Guards FMeasures. As a mutex cannot be copied, neither can the context, so no two instances
  // end up with the same prefix.
  std::mutex FLock;
  std::map<std::u16string, float> FMeasures;
};

}  // namespace zef::test::html
