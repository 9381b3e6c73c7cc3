// The intrinsic widths of table cells: the narrowest width a cell takes without overflowing and
// the width it would like. A cell's runs, text, image and structured HTML become fragments with
// a minimum and a preferred width; these are combined, narrowed in presentation (page-layout)
// tables, widened for compact action cells, padded with the cell's chrome and clamped. Fonts,
// images and nested layouts are asked of the viewer through IHtmlTableIntrinsicContext.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

struct THtmlTableModel;

struct THtmlCellIntrinsicFragment {
  THtmlCellFragmentKind Kind = mcfText;
  std::u16string Text;  // the paragraph text, or the prepared nested HTML; empty for an image
  float MinWidth = 0;
  float PreferredWidth = 0;
  bool Guessed = false;  // defaults stand in for a size nothing measured
};

// Implemented by the viewer (one shared instance); every width is in px. A text measure takes
// the text, the font styles, the family, the size and the letter spacing.
class IHtmlTableIntrinsicContext {
 public:
  virtual ~IHtmlTableIntrinsicContext() = default;
  // Completes an image's size from what is known of it; 16 × 16 is the default of an image
  // without size information.
  virtual void ResolveInlineImageDimensions(const std::u16string& AImageKey, float& AWidth, float& AHeight,
                                            float AHintWidth, float AHintHeight) = 0;
  // The image cannot be shown and its alternative text takes its place (none by default);
  // AWidth and AHeight are its declared size, 0 where none is given.
  virtual bool ShowsImageAltText(const std::u16string& AImageKey, const std::u16string& AAlt, float AWidth,
                                 float AHeight) {
    (void)AImageKey;
    (void)AAlt;
    (void)AWidth;
    (void)AHeight;
    return false;
  }
  // The image cannot load and shows as the broken-image icon (none by default).
  virtual bool ImageCannotLoad(const std::u16string& AImageKey) {
    (void)AImageKey;
    return false;
  }
  // The document is laid out in quirks mode (not by default).
  virtual bool QuirksDocument() { return false; }
  // The image cannot load and keeps a box of its set width as quirks mode gives it (none by default).
  virtual bool ImageKeepsQuirksBox(const std::u16string& AImageKey, float AWidth, float AHeight) {
    (void)AImageKey;
    (void)AWidth;
    (void)AHeight;
    return false;
  }
  virtual float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles AStyles,
                                         const std::u16string& AFamily, float ASize, float ALetterSpacing,
                                         bool AKeepAll) = 0;
  virtual float MeasureTextWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                                 float ASize, float ALetterSpacing) = 0;
  virtual std::u16string GetCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
  virtual bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml) = 0;
  virtual std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell,
                                                      const std::u16string& AStructuredHtml) = 0;
  virtual std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml) = 0;
  virtual void ExtractNestedHtmlIntrinsicWidths(const std::u16string& AHtml, float& AMinWidth,
                                                float& APreferredWidth) = 0;
  virtual bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml) = 0;
  // An empty plain text means that nothing was measured.
  virtual void ExtractIntrinsicInlineHtmlMetrics(const std::u16string& AHtml, std::u16string& APlainText,
                                                 float& AMinWidth, float& APreferredWidth) = 0;
  virtual bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) = 0;
  virtual std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
  virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
  virtual bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell,
                                                   const std::u16string& ATrimmedStructuredHtml) = 0;
  virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
};

// The longest unbreakable width of nested content: a minimum content width never exceeds it.
inline constexpr float kHtmlTableCellMaxMinContentWidth = 960;

std::vector<THtmlCellIntrinsicFragment> BuildCellIntrinsicFragments(IHtmlTableIntrinsicContext& AContext,
                                                                    const THtmlLayoutCell& ACell,
                                                                    float ACellAvailableWidth);
void AggregateCellIntrinsicFragments(const std::vector<THtmlCellIntrinsicFragment>& AFragments, float& AMin,
                                     float& APreferred);
// Content widths without chrome.
void ComputeCellIntrinsicWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float& AMin,
                                float& APreferred, float ACellAvailableWidth);
// Chrome included and clamped: what the column constraints and the scene use.
float ComputeCellMinContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                 float ACellAvailableWidth);
float ComputeCellMaxContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                 float ACellAvailableWidth);
float ComputeCellRawPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                   float ACellAvailableWidth);
// The least width of what the cell's content measures (its longest word, sized images, the
// measured minimum of its nested layout), chrome included; fragments whose widths are defaults
// standing in for an unknown size do not count.
float ComputeCellMeasuredMinContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                         float ACellAvailableWidth);
// The three above from one measurement of the cell's fragments (the auto layout needs all three).
void ComputeCellAutoWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                           float ACellAvailableWidth, float& AMinContent, float& AMaxContent, float& ARawPreferred);
// While it lives, the auto widths of the model's cells without HTML or images are measured once
// per context and available width, on whichever thread asks, and then answered from a memo: a
// table's width passes ask for the same cell many times. The cells must stay unchanged meanwhile.
// Scopes nest.
// The auto widths a memo held for a model's cells, in the model's cell order (empty for a cell
// it does not keep): a copy of that model made later starts from them instead of measuring again.
struct THtmlCellAutoWidthsRecord {
  struct TWidths {
    const IHtmlTableIntrinsicContext* Context;
    uint32_t Available;  // the available width's bits
    float Min, Max, Raw;
  };
  std::vector<std::vector<TWidths>> Cells;
};

class THtmlCellAutoWidthsMemoScope {
 public:
  explicit THtmlCellAutoWidthsMemoScope(const THtmlTableModel& AModel);
  ~THtmlCellAutoWidthsMemoScope();
  THtmlCellAutoWidthsMemoScope(const THtmlCellAutoWidthsMemoScope&) = delete;
  THtmlCellAutoWidthsMemoScope& operator=(const THtmlCellAutoWidthsMemoScope&) = delete;

  // What the memo holds now for the cells of AModel (whose memo must be live).
  static std::shared_ptr<const THtmlCellAutoWidthsRecord> Record(const THtmlTableModel& AModel);
  // The cells of ACopy, an unchanged copy of the model ARecord was taken of, start from its widths;
  // nothing is taken when the cell counts differ, nor for a cell the memo already holds widths of.
  void Seed(const THtmlTableModel& ACopy, const THtmlCellAutoWidthsRecord& ARecord);

 private:
  std::vector<const THtmlLayoutCell*> FOwned;
};
// How many cells' auto widths were measured (not answered by the memo).
int64_t CellAutoWidthsMeasured();
// The largest px width declared on a table start tag (width attribute, or a width declaration
// in its style attribute); 0 when none.
float ExtractMaxHtmlTableWidth(const std::u16string& AHtml);
// The text measured run by run, white space and the rest apart.
float MeasureTextWidthByWhitespaceRuns(IHtmlTableIntrinsicContext& AContext, const std::u16string& AText,
                                       THtmlFontStyles AStyles, const std::u16string& AFamily, float ASize,
                                       float ALetterSpacing,
                                       float AWordSpacing = 0);
// Px paddings and twice the border: percent paddings do not count.
float CellHorizontalChromeWidth(const THtmlLayoutCell& ACell);
THtmlFontStyles CellFontStylesOf(const THtmlLayoutCell& ACell);
