// Work of laying out tables and paragraphs, counted in toolkit text layouts: a table's cells are
// measured a bounded number of times each (linear in the cells), and laying out the same
// document again at the same width shapes nothing, its measurements being kept. Documents of
// many nested containers are parsed and measured in proportion to their size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"

namespace uHtmlViewerMeasureCount_test {

constexpr float kWidth = 800;

// Every cell holds words of its own (a tag per table and cell), so nothing is measured before.
std::u16string TableDocument(const std::u16string& ATag, int ARows, int AColumns) {
  std::u16string html = u"<html><body><p>Kopf " + ATag + u"</p><table border=1 cellpadding=2>";
  for (int r = 0; r < ARows; ++r) {
    html += u"<tr>";
    for (int c = 0; c < AColumns; ++c) {
      const std::u16string id = ATag + u"x" + std::u16string(1, static_cast<char16_t>(u'a' + r % 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + r / 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + c));
      html += u"<td>Posten " + id + u" Menge " + id + u"q</td>";
    }
    html += u"</tr>";
  }
  return html + u"</table><p>Ende " + ATag + u"</p></body></html>";
}

uint64_t LayoutCount(const std::u16string& AHtml) {
  const uint64_t before = HtmlTextToolkitMeasureCount();
  const std::vector<THtmlLayoutBlock> blocks = BuildHtmlLayout(AHtml, u"", kWidth, 0);
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(blocks, kWidth);
  std::vector<THtmlPaintItem> items;
  BuildSceneItemsFromBlocks(blocks, kSceneModeDocument, nullptr, kernel, items, kWidth);
  EXPECT_FALSE(items.empty());
  return HtmlTextToolkitMeasureCount() - before;
}

class HtmlMeasureCount : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallViewerSceneBuildServices(); }
};

TEST_F(HtmlMeasureCount, TableCellsAreMeasuredABoundedNumberOfTimesEach) {
  struct TCase {
    const char16_t* Tag;
    int Rows, Columns;
  };
  // Per cell: its words and the cell once per width and font, whatever the table's size.
  constexpr uint64_t kMaxLayoutsPerCell = 40;
  uint64_t small = 0;
  for (const TCase& c : {TCase{u"ka", 5, 4}, TCase{u"kb", 40, 4}, TCase{u"kc", 30, 6}}) {
    SCOPED_TRACE(std::to_string(c.Rows) + " x " + std::to_string(c.Columns));
    const uint64_t cells = static_cast<uint64_t>(c.Rows) * c.Columns;
    const uint64_t count = LayoutCount(TableDocument(c.Tag, c.Rows, c.Columns));
    EXPECT_GT(count, 0u);
    EXPECT_LE(count, kMaxLayoutsPerCell * cells + 200) << count << " layouts for " << cells;
    if (small == 0) {
      small = count;
    } else {
      // Linear: eight or nine times the cells take at most about that many times the work.
      EXPECT_LE(count, small * cells / 20 * 3 / 2);
    }
  }
}

// Mail messages side by side, each a decorated container (a background) holding a heading, a
// header table and paragraphs, as archives of mail are: each is laid out as a nested document.
std::u16string ContainerDocument(const std::u16string& ATag, int AContainers) {
  std::u16string html = u"<html><body>";
  for (int i = 0; i < AContainers; ++i) {
    const std::u16string id = ATag + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
    html += u"<div style=\"background:#f4f4f4;padding:8px\"><h3>Nachricht " + id +
            u"</h3><table><tr><td>Von:</td><td>Absender " + id + u"</td></tr><tr><td>Betreff:</td><td>Thema " + id +
            u"</td></tr></table><p>Text " + id + u" der Nachricht " + id + u"q mit Wörtern.</p><p>Gruß " + id +
            u"</p></div>";
  }
  return html + u"</body></html>";
}

struct TLayoutWork {
  uint64_t ParsedUnits = 0, Parses = 0, Layouts = 0;
};

TLayoutWork ContainerLayoutWork(const std::u16string& AHtml) {
  const uint64_t units = HtmlTreeBuildUnits(), parses = HtmlTreeBuildCount();
  TLayoutWork w;
  w.Layouts = LayoutCount(AHtml);
  w.ParsedUnits = HtmlTreeBuildUnits() - units;
  w.Parses = HtmlTreeBuildCount() - parses;
  return w;
}

TEST_F(HtmlMeasureCount, NestedContainersAreParsedAndMeasuredInProportionToTheDocument) {
  const std::u16string few = ContainerDocument(u"na", 4), many = ContainerDocument(u"nb", 48);
  const TLayoutWork a = ContainerLayoutWork(few), b = ContainerLayoutWork(many);
  // Each container's HTML is parsed a bounded number of times (with the source marks and the box
  // reset its nested document carries): the text parsed stays a fixed multiple of the document,
  // however many containers it holds.
  constexpr uint64_t kMaxParsedPerUnit = 16;
  EXPECT_GT(a.ParsedUnits, few.size());
  EXPECT_LE(a.ParsedUnits, kMaxParsedPerUnit * few.size());
  EXPECT_LE(b.ParsedUnits, kMaxParsedPerUnit * many.size());
  // Twelve times the containers: at most about twelve times the parses and the text layouts.
  EXPECT_LE(b.Parses, a.Parses * 12 * 3 / 2) << a.Parses << " parses for 4, " << b.Parses << " for 48";
  EXPECT_LE(b.Layouts, a.Layouts * 12 * 3 / 2) << a.Layouts << " layouts for 4, " << b.Layouts << " for 48";
}

// One-cell tables nested as deep as hostile mail nests them; the innermost cell holds a word.
std::u16string NestedTablesDocument(const std::u16string& AWord, int ALevels) {
  std::u16string html = u"<html><body>";
  for (int i = 0; i < ALevels; ++i) html += u"<table><tr><td>";
  html += AWord;
  for (int i = 0; i < ALevels; ++i) html += u"</td></tr></table>";
  return html + u"</body></html>";
}

TEST_F(HtmlMeasureCount, NestedTablesAreParsedInProportionToTheirDepth) {
  // Past the nesting limit of nested documents a deeper chain adds no parses, and the text parsed
  // grows with the document, not with its square: four times the levels, about four times the text.
  const std::u16string shallow = NestedTablesDocument(u"Flach", 150), deep = NestedTablesDocument(u"Tief", 600);
  const TLayoutWork a = ContainerLayoutWork(shallow), b = ContainerLayoutWork(deep);
  EXPECT_GT(a.Parses, 0u);
  EXPECT_LE(b.Parses, a.Parses + 8) << a.Parses << " parses for 150 levels, " << b.Parses << " for 600";
  EXPECT_LE(b.ParsedUnits, a.ParsedUnits * 4 * 3 / 2) << a.ParsedUnits << " units for 150, " << b.ParsedUnits;
  // A bounded number of passes over the document, each level's cell parsed a few times at most.
  constexpr uint64_t kMaxParsedPerUnit = 300;
  EXPECT_LE(b.ParsedUnits, kMaxParsedPerUnit * deep.size());
}

TEST_F(HtmlMeasureCount, LevelsBeyondTheNestedSceneLimitAreParsedAFewTimesEach) {
  // Past the depth where nested scenes fall back to text, each further level of the chain is
  // parsed by the page's own passes only, not again by each of the nested levels above it.
  const std::u16string shallow = NestedTablesDocument(u"Kurz", 200), deep = NestedTablesDocument(u"Lang", 1600);
  const TLayoutWork a = ContainerLayoutWork(shallow), b = ContainerLayoutWork(deep);
  constexpr uint64_t kMaxParsesPerExtraUnit = 4;
  EXPECT_LE(b.ParsedUnits - std::min(b.ParsedUnits, a.ParsedUnits), kMaxParsesPerExtraUnit * (deep.size() - shallow.size()))
      << a.ParsedUnits << " units for 200 levels, " << b.ParsedUnits << " for 1600";
}

// Cells of their own words, each holding paragraphs, so that each is a nested document of its own;
// as many as a large mail holds, their measure keys outnumber what a few thousand cells need.
std::u16string StructuredCellsDocument(const std::u16string& ATag, int ACells) {
  std::u16string html = u"<html><body>";
  for (int i = 0; i < ACells; ++i) {
    std::u16string id = ATag;
    for (int k = i; k > 0 || id.size() == ATag.size(); k /= 26) id += static_cast<char16_t>(u'a' + k % 26);
    html += u"<table><tr><td><p>Zelle " + id + u"</p><p>Wort " + id + u"q</p></td><td>Rand " + id +
            u"</td></tr></table>";
  }
  return html + u"</body></html>";
}

TEST_F(HtmlMeasureCount, ManyStructuredCellsAreParsedAsOftenAsAFewAre) {
  // The measurements of a cell are kept for its next width however many cells the page holds:
  // thirty times the cells, at most about thirty times the parses and the text parsed.
  const std::u16string few = StructuredCellsDocument(u"sa", 200), many = StructuredCellsDocument(u"sb", 6000);
  const TLayoutWork a = ContainerLayoutWork(few), b = ContainerLayoutWork(many);
  EXPECT_GT(a.Parses, 200u);
  EXPECT_LE(b.Parses, a.Parses * 30 * 6 / 5) << a.Parses << " parses for 200 cells, " << b.Parses << " for 6000";
  EXPECT_LE(b.ParsedUnits, a.ParsedUnits * 30 * 6 / 5) << a.ParsedUnits << " units for 200, " << b.ParsedUnits;
}

TEST_F(HtmlMeasureCount, TheSameDocumentAgainShapesNothing) {
  const std::u16string html = TableDocument(u"kr", 12, 3) +
                              u"<p>Ein Absatz mit Wörtern, die auch in den Zeilen stehen: Posten Menge.</p>";
  ForgetHtmlTextMeasureMemo();  // far from its bound, whatever ran before
  EXPECT_GT(LayoutCount(html), 0u);
  EXPECT_EQ(LayoutCount(html), 0u);
  EXPECT_GT(HtmlTextMeasureMemoCount(), 0u);
}

TEST(HtmlMeasureMemo, KeptResultsEqualFreshOnesAndOwnCachesSeeEveryLookup) {
  // Through the shared cache twice (the second from the kept results) and with no cache at all.
  const std::u16string texts[] = {u"Rechnung 2024-11", u"\u05e9\u05dc\u05d5\u05dd abc", u"a\u0301b\U0001F600c",
                                  u"Zeile\neins"};
  for (const std::u16string& t : texts)
    for (float ls : {0.0f, 1.5f}) {
      const float fresh = MeasureHtmlTextRunsWidth(nullptr, t, 1, u"Arial", mtdAuto, 13, ls);
      const float first = MeasureHtmlTextRunsWidth(ViewerTextMeasureCache(), t, 1, u"Arial", mtdAuto, 13, ls);
      const uint64_t layouts = HtmlTextToolkitMeasureCount();
      const float again = MeasureHtmlTextRunsWidth(ViewerTextMeasureCache(), t, 1, u"Arial", mtdAuto, 13, ls);
      EXPECT_EQ(HtmlTextToolkitMeasureCount(), layouts);
      EXPECT_FLOAT_EQ(first, fresh);
      EXPECT_FLOAT_EQ(again, fresh);
      // Another font size or style is another measurement.
      EXPECT_NE(MeasureHtmlTextRunsWidth(ViewerTextMeasureCache(), t, 1, u"Arial", mtdAuto, 26, ls), again);
      const float height = MeasureHtmlTextHeight(ViewerTextMeasureCache(), t, 0, u"Arial", 50, 13);
      EXPECT_FLOAT_EQ(height, MeasureHtmlTextHeight(nullptr, t, 0, u"Arial", 50, 13));
      EXPECT_FLOAT_EQ(MeasureHtmlTextHeight(ViewerTextMeasureCache(), t, 0, u"Arial", 50, 13), height);
    }

  // A cache of the caller's own is asked on every measurement: it may change its values.
  struct TCountingCache : IHtmlTextMeasureCache {
    int Gets = 0;
    bool TryGetValue(const std::u16string&, float& AValue) override {
      ++Gets;
      AValue = 7;
      return true;
    }
    void StoreValue(const std::u16string&, float) override {}
  } own;
  EXPECT_EQ(MeasureHtmlTextWidth(&own, u"Rechnung", 0, u"Arial", 13, 0), 7);
  EXPECT_EQ(MeasureHtmlTextWidth(&own, u"Rechnung", 0, u"Arial", 13, 0), 7);
  EXPECT_EQ(own.Gets, 2);
}

TEST(HtmlMeasureMemo, ShapingSummaryIsTheRunSplitsAndIsKept) {
  const std::u16string mixed = u"abc\u05e9\u05dc\u05d5\u05dd";
  const std::vector<THtmlTextShapingRun> runs = BuildHtmlTextShapingRuns(mixed, u"Arial", mtdLtr);
  const THtmlTextShapingSummary s = HtmlTextShapingSummaryOf(mixed, u"Arial", mtdLtr);
  EXPECT_EQ(s.RunCount, static_cast<int32_t>(runs.size()));
  EXPECT_EQ(s.Signature, HtmlShapingRunSignature(runs, mtdLtr));
  EXPECT_EQ(s.NeedsComplexShaping, runs.size() > 1);
  const THtmlTextShapingSummary again = HtmlTextShapingSummaryOf(mixed, u"Arial", mtdLtr);
  EXPECT_EQ(again.Signature, s.Signature);
  EXPECT_EQ(again.PrimaryScript, s.PrimaryScript);
  // The direction and the family are part of what is kept.
  EXPECT_NE(HtmlTextShapingSummaryOf(mixed, u"Arial", mtdRtl).Signature, s.Signature);
  EXPECT_NE(HtmlTextShapingSummaryOf(mixed, u"Courier", mtdLtr).Signature, s.Signature);
  ForgetHtmlTextMeasureMemo();
  EXPECT_EQ(HtmlTextMeasureMemoCount(), 0u);
  EXPECT_EQ(HtmlTextShapingSummaryOf(mixed, u"Arial", mtdLtr).Signature, s.Signature);
}

}  // namespace uHtmlViewerMeasureCount_test
