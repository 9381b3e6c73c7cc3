// Tag-soup repair on text: clean-up rewrites and three token passes with a stack of open
// elements, so that the document parser gets properly nested elements. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One entry of a pass's open-element stack.
struct TOpenRepairTag {
  std::u16string TagName;     // lower case (A-Z folded)
  // The start tag as written (a view of the pass's input) or the synthetic "<tr>" / "<td>".
  std::u16string_view StartToken;
  std::u16string SyntheticSuffix;
  int32_t SyntheticWrapperCount = 0;
};

// The formatting elements closed at the start tag of a table, list or select.
struct TSuspendedFormattingBoundary {
  std::u16string BoundaryTag;
  std::vector<TOpenRepairTag> Tags;  // outermost first
};

// The passes keep at most this many open elements (as the document parser nests); deeper start
// tags are written but not tracked.
inline constexpr size_t kMaxRepairStackDepth = 512;
// Reopened start tags may add this many code units beyond the input's length per pass; past it
// misnested elements are closed without being reopened, so the output stays linear.
inline constexpr size_t kRepairReopenSlack = 65536;

// KeepForms keeps form elements and controls; an empty or blank input gives "".
std::u16string RepairHtmlTagSoup(const std::u16string& AHtml, bool AKeepForms);

// The token passes.
std::u16string RepairAnchorAcrossTables(const std::u16string& AHtml);
std::u16string RepairTableNesting(const std::u16string& AHtml);
// AQuirks: the document is in quirks mode, where a paragraph holds a table.
std::u16string RepairFormattingNesting(const std::u16string& AHtml, bool AQuirks = false);
// The lower-case name of a tag token; "" when it has none.
std::u16string ExtractRepairTagName(const std::u16string& AToken);

// The clean-up rewrites, in the order the repair runs them.
std::u16string RepairQuotedTagNames(const std::u16string& AHtml);
std::u16string RepairStyleTagAttributeText(const std::u16string& AHtml);
std::u16string StripXmlScriptAndOfficeMarkup(const std::u16string& AHtml);
std::u16string StripDocumentShellAndForms(const std::u16string& AHtml, bool AKeepForms);
std::u16string RemoveEmptyContainerWrappers(const std::u16string& AHtml);
std::u16string RemoveTrackingPixelImages(const std::u16string& AHtml);
std::u16string RepairAnchorEndTags(const std::u16string& AHtml);
std::u16string RepairZeroLineHeightParagraphs(const std::u16string& AHtml);
std::u16string RemoveImageMaps(const std::u16string& AHtml);
std::u16string CenterAlignTemplateTables(const std::u16string& AHtml);
std::u16string CollapseStrayCellEndInEmptyRows(const std::u16string& AHtml);
// Repeats its rewrite until the text stops changing, at most once per "<tbody" plus once.
std::u16string WrapStrayTableBodyContent(const std::u16string& AHtml);
std::u16string CenterAlignElementsById(const std::u16string& AHtml, const std::u16string& ATagName,
                                       const std::vector<std::u16string>& AIds);

// Name=value pairs in order, one per name; an empty value counts as absent.
using THtmlStartTagAttributes = std::vector<std::pair<std::u16string, std::u16string>>;
bool ParseHtmlStartTag(const std::u16string& ATagText, std::u16string& ATagName, THtmlStartTagAttributes& AAttributes,
                       bool& ASelfClosing);
