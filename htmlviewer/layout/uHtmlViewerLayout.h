// The layout module: the builder state of one build and the value routines the builders apply
// to mail HTML (text normalisation, editor tab attributes, lengths, tracking pixels, list
// markers, colour hints, table spans and the table grid). Case folding and comparisons are
// ASCII; numbers are read with a full stop in every locale, and a value that is not finite
// counts as unreadable.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <type_traits>
#include <utility>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

// ---- Builder state ----

// A cell spanning rows, carried from one row of its row group to the next.
struct TPendingRowSpan {
  int32_t ColumnIndex = 0;
  int32_t RemainingRows = 0;
  THtmlLayoutCell Cell;  // the continuation entry to place
};

// The ordinals of every list met in one build, each list counted once when its first item
// asks: a list of n items costs n steps, not n² (ListItemOrdinal counts the whole list per call).
class THtmlListOrdinals {
 public:
  // ListItemOrdinal(AList, AItem), from the list's one count.
  int32_t Ordinal(const THtmlNode* AList, const THtmlNode* AItem);
  // The children visited by the counts so far (for tests bounding the work).
  uint64_t VisitedChildren() const { return FVisited; }

 private:
  uint64_t FVisited = 0;
  std::unordered_set<const THtmlNode*> FLists;
  std::unordered_map<const THtmlNode*, int32_t> FOrdinals;
};

// Shared by every builder routine of one build; never shared between threads.
struct THtmlLayoutBuilderState {
  bool BlockStyled = false;
  // The font size and line height (0: normal) of the element that began the pending paragraph:
  // every line of it holds that strut (size 0: none was begun by an element).
  float PendingStrutSize = 0;
  float PendingStrutLineHeight = 0;
  // The pending block is kept without runs: an empty box that still holds its margins.
  bool PendingKeepEmpty = false;
  // The pending block is the part of a box after a line break that clears.
  bool PendingClearCut = false;
  // In standards mode, the tallest inline box around the text being walked that is taller than
  // the box it stands in (size 0: none): its lines hold that box's strut too.
  float InlineStrutSize = 0;
  float InlineStrutLineHeight = 0;
  // The font size and line height of the box that is not inline around the text being walked
  // (size 0: none): the strut of an anonymous block of text in it, in standards mode.
  float ContainerStrutSize = 0;
  float ContainerStrutLineHeight = 0;
  const std::u16string* ContainerStrutFamily = nullptr;  // that box's style's, alive while it is walked
  // How many inline-blocks laid out as words of their line the walk is inside.
  int32_t InlineWordsDepth = 0;
  THtmlLayoutBlockKind PendingKind = mlbParagraph;
  int32_t PendingLevel = 0;
  THtmlLayoutBlock PendingBlock;
  // The elements given a node path last, each the child of the one before, with their paths:
  // the blocks of an element, its children and its siblings share the texts (or extend them)
  // instead of writing them again from the root.
  struct TPathChain {
    std::vector<std::pair<const THtmlNode*, THtmlSharedPath>> Items;
    std::unordered_map<const THtmlNode*, size_t> Index;  // where each element stands in Items
    void clear() {
      Items.clear();
      Index.clear();
    }
  } PathChain;
  // Inside a list item: the left edge of the item's content, which the blocks made inside it
  // (nested lists, paragraphs, pre blocks, tables) start from, as they would in the item's box.
  float ListIndent = 0;
  // The kernel places a block inside the box of its nearest ancestor that has a block, so the part
  // of ListIndent that box already stands at is taken off: ListIndentAbsorbed, the part the
  // nearest such ancestor took. ListScopeOwner and ListScopeAbsorbed name the element whose
  // children are being visited and what its block takes once it is emitted; PendingListAbsorbed
  // is what was taken off the pending block.
  float ListIndentAbsorbed = 0;
  uint64_t ListScopeOwner = 0;
  float ListScopeAbsorbed = 0, ListScopeOuterAbsorbed = 0;
  bool ListScopeOwnerPlaced = false;
  float PendingListAbsorbed = 0;
  std::vector<THtmlLayoutRun> PendingRuns;
  std::vector<THtmlLayoutBlock> Blocks;
  THtmlCssStylesheet* Stylesheet = nullptr;  // the document's, owned by the build
  float ViewportWidth = 0;
  // The content width of the box the walked element stands in, which percentages of its margins
  // and paddings refer to (0: not known to the walk, as in a cell or a flex item).
  float ContainingWidth = 0;
  float TableContainingWidth = 0;  // the walked table's, for its rows
  // Whether the walked tree holds any right-to-left markup (-1: not looked at yet).
  int8_t RightToLeftMarkup = -1;
  THtmlResolvedStyle BodyStyle;
  bool HasBodyStyle = false;
  THtmlResolvedStyle HtmlStyle;
  bool HasHtmlStyle = false;
  // A quirks-mode document of its own (not a fragment of one): the default top margin of the
  // body's first blocks falls away.
  bool QuirkyBodyTop = false;
  // By row group: the tbody, thead or tfoot of the row, else its table.
  std::unordered_map<const THtmlNode*, std::vector<TPendingRowSpan>> PendingRowSpans;
  THtmlListOrdinals ListOrdinals;
  // Trees written for the walk (tables of elements shown as cells), kept while the state lives
  // as the maps above know their nodes by address, each by its root with the path of the element
  // it stands for: their tables' keys start with it, or the tables of two such trees (each
  // html/body/table) would share one key and be solved as one.
  std::vector<std::unique_ptr<THtmlNode>> WrittenTrees;
  std::unordered_map<const THtmlNode*, std::u16string> WrittenTreePaths;
  // The tree written for ASource from AHtml, kept in the state.
  const THtmlNode* KeepWrittenTree(const THtmlNode* ASource, const std::u16string& AHtml);
  // The key of a table: its path, after its written tree's source path when it lies in one.
  std::u16string TableKeyOf(const THtmlNode* ATable) const;

  // Absolute boxes inside inline elements, visited before the block of the box whose lines hold
  // them: the walk of those lines passes them by.
  std::unordered_set<const THtmlNode*> VisitedOutOfFlow;

  // Back to a fresh state: reset pending block, no runs, blocks, body style or spans.
  void Reset();
};

// What ListIndent counts that the box a block of ANode (its own id ASourceId) stands in is already
// in by: the kernel places a block inside its nearest ancestor with a block, and a block of text
// only inside its parent element's block.
float ListIndentTakenOff(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode, uint64_t ASourceId);

// ---- Text and values ----

// Decodes character references twice, "&nbsp;" in any case to U+00A0, line breaks to LF; then
// keeps everything (APreserveWhitespace), or collapses spaces per line and trims each line
// (APreserveLineBreaks), or turns LF and TAB into spaces and collapses space runs.
std::u16string NormalizeHtmlText(std::u16string_view AText, bool APreserveWhitespace, bool APreserveLineBreaks);
// The same for a text whose references are decoded already: decoding it again would decode text
// that was escaped as text.
std::u16string NormalizeDecodedHtmlText(std::u16string AText, bool APreserveWhitespace, bool APreserveLineBreaks);
// Every run of two or more U+0020 becomes one; other white space stays.
std::u16string CollapseSpaceRuns(std::u16string_view AText);
// Without U+0020 at either end (only that character).
std::u16string TrimSpaceChars(std::u16string_view AText);
// The tab stop of the nearest element (ANode or above) with data-zef-editor-tab="1"; false with
// the defaults (interval 48, position 0, left, no leader) when there is none.
bool ReadEditorTabAttributes(const THtmlNode* ANode, float& AIntervalPx, float& APositionPx,
                             THtmlEditorTabAlignment& AAlignment, THtmlEditorTabLeader& ALeader);
bool IsInEditorPlaceholder(const THtmlNode* ANode);
// An attribute length in px, within 1 to 32768; 0 for keywords and unreadable text, AFallback
// for an empty text or a percentage.
float ParseCssPixelLength(std::u16string_view AText, float AFallback);
// The element's height: 0 when its style attribute declares a keyword height, the resolved
// height when it declares another, else its height attribute.
float ResolveDeclaredHeightPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// A picture run's height at its width AWidth: the declared one, or, left automatic, the shape its
// width and height attributes give.
float ResolveRunImageHeightPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AWidth);
// The height ResolveRunImageHeightPx gives is the size attributes' shape, which a loaded picture's
// own ratio replaces.
bool RunImageHeightIsRatioStandIn(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AWidth);
// A picture of a set width and height laid out as an inline block or a float (its align attribute
// left or right, or a float rule): one that does not load keeps that box with its alternative
// text inside, where a plain inline one becomes the line of that text.
bool ImageKeepsDeclaredBoxWhenBroken(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AWidth,
                                     float AHeight);
bool IsTrackingPixelImage(std::u16string_view AUrl, std::u16string_view AAlt, float AWidth, float AHeight);
// An empty needle matches nothing.
bool ContainsAnyLowerText(std::u16string_view AText, std::initializer_list<std::u16string_view> ANeedles);
bool ContainsAnyLowerText(std::u16string_view AText, const std::vector<std::u16string>& ANeedles);

// ---- List markers ----

// The marker of a list item ("• ", "3. ", "iv. " ...); empty for mlstNone and for a node
// without a parent. With AOrdinals the ordinal comes from the build's one count of the list.
std::u16string BuildListMarkerText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                   THtmlListOrdinals* AOrdinals = nullptr);
// The item's number among the li children of AList, after start, reversed and value; 1 when
// AItem is not an li child of AList. Steps are computed in 64 bits and held within 32.
int32_t ListItemOrdinal(const THtmlNode* AList, const THtmlNode* AItem);
// Bijective base 26 ("a" .. "z", "aa" ...); the decimal text for 0 and below.
std::u16string FormatAlphaListOrdinal(int32_t AN, bool AUpper);
// Roman numerals for 1 to 3999, else the decimal text.
std::u16string FormatRomanListOrdinal(int32_t AN, bool AUpper);

// ---- Colour hints ----

// Six- and three-digit hex colours, rgb(r, g, b) with integer components, and the first colour
// of an opaque linear gradient, all opaque; false with 0 for anything else.
bool ParseHtmlColor(std::u16string_view AText, TAlphaColor& AColor);
// The text of the first colour of a linear gradient without transparent stops; else empty.
std::u16string GradientFirstColorText(std::u16string_view AText);

// ---- Table spans and grid ----

inline constexpr int32_t kHtmlLayoutMaxColumns = 96;
inline constexpr int32_t kHtmlLayoutMaxRowSpan = 128;

int32_t ClampColumnSpan(int32_t AN);
int32_t ClampRowSpan(int32_t AN);
// The cell's "colspan" as an integer (1 when absent or unreadable), clamped to 1 .. 96.
int32_t EffectiveColumnSpan(const THtmlNode* ACell);
// The rows a td or th covers: its rowspan within the rows left in its group, 0 meaning all of
// them; 1 for anything unreadable or negative.
int32_t EffectiveRowSpan(const THtmlNode* ACell);
// The tr siblings from the cell's row to the end of its group, the row included; 1 to 128.
int32_t RemainingRowsInGroup(const THtmlNode* ACell);
// Gives every run of table-row blocks with one non-blank TableKey its row indexes, column count
// (1 to 96) and grid slots, in one pass.
void BuildTableGridMetadata(std::vector<THtmlLayoutBlock>& ABlocks);

// ---- Image sources ----

// The URL of the first source child of the picture that yields one (srcset, data-srcset, then
// the lazy attributes and src); media and type are not consulted.
std::u16string SelectSourceElementUrl(const THtmlNode* APicture, float ATargetWidth);
// The URL to show for an img or picture element; empty when none is found.
std::u16string ResolveImageSourceUrl(const THtmlNode* ANode, float ATargetWidth);
std::u16string ResolveImageSourceUrl(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float ATargetWidth);

// ---- Padding resolvers for the scene and the viewer ----

void ResolveCellPaddingsAtWidth(THtmlLayoutCell& ACell, float AWidth);
void ResolveBlockPaddingsAtWidth(THtmlLayoutBlock& ABlock, float AWidth);

namespace zef::html::layout::detail {
// A whole decimal integer after trimming (optional sign, 32-bit range); false for anything else.
bool TryReadAttributeInteger(std::u16string_view AText, int32_t& AValue);
// A decimal number with a full stop and an optional exponent after trimming; false for anything
// else, also for a value that is not finite.
bool TryReadAttributeNumber(std::u16string_view AText, double& AValue);
}  // namespace zef::html::layout::detail

// ---- Subtree queries of the heuristics ----
// Pure and bounded: every counter stops at its limit; the walks are iterative. Styles resolve
// against the given sheet with the given style as parent.

// Element descendants whose "class id" (lower-cased, trimmed, joined by a space) holds the needle.
int32_t CountClassOrIdContaining(const THtmlNode* ANode, std::u16string_view ANeedle, int32_t ALimit);
int32_t CountElementsWithClassOrId(const THtmlNode* ANode, int32_t ALimit);
int32_t CountElementsWithStyle(const THtmlNode* ANode, int32_t ALimit);
// The least width the elements below a node declare for its content: px widths and min-widths of
// blocks, inline blocks and tables (not pictures) with their paddings, borders and margins, nested boxes
// inside their parents' chrome, the cells of a row side by side with the table's spacing (a
// browser's min-content width beside what text needs; a cell's own width is only a preference).
// 0 when nothing declares a width.
float DeclaredLeastContentWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet);
const THtmlNode* FindFirstDescendantTable(const THtmlNode* ANode);
bool ContainsTable(const THtmlNode* ANode);
bool ContainsImage(const THtmlNode* ANode);
bool HasTableStructureChild(const THtmlNode* ANode);
const THtmlNode* NearestTableCell(const THtmlNode* ANode);
const THtmlNode* NearestTable(const THtmlNode* ANode);
bool IsSoleCellOfRow(const THtmlNode* ANode);
bool FindSoleTableRow(const THtmlNode* ATable, const THtmlNode*& ARow);
bool TryGetSoleCell(const THtmlNode* ATable, const THtmlNode*& ACell);
// A cell's vertical-align: its own, else its row's, else its row group's, else middle.
THtmlVerticalAlign ResolveCellVerticalAlign(const THtmlNode* ACell, THtmlCssStylesheet* ASheet);
// The nearest element (ANode or above) flagged as an inheritance or alignment scope; nil past body or html.
const THtmlNode* FindInheritScope(const THtmlNode* ANode);
// Visible element children (not style, script, meta, link), counting up to 2; INT32_MAX at once
// for a non-blank text child.
int32_t CountVisibleElementChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                    THtmlCssStylesheet* AStylesheet);
bool ContainsUnsizedImage(const THtmlNode* ANode);
namespace zef::html::layout {
// Text decoded twice with U+00A0 as a space; for other nodes the children's texts each after a
// space, trimmed at the end. (The forms module has a NodeTextContent of its own that keeps the
// text as stored, hence the namespace.)
std::u16string NodeTextContent(const THtmlNode* ANode);
}  // namespace zef::html::layout
bool IsCompactTextContainer(const THtmlNode* ANode);
bool HasContentBesideTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool HasVisibleContentBesideTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                   THtmlCssStylesheet* AStylesheet);
bool IsImageOnlyBranch(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool IsSingleImageTable(const THtmlNode* ATable);
bool HasBoxPresence(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);

// ---- Inline style and content probes ----

// The last declaration of the property in a style text, trimmed; false when there is none or it is empty.
bool TryGetInlineStyleValue(std::u16string_view AStyle, std::u16string_view AName, std::u16string& AValue);
// The largest pixel width that the style attribute of one start tag's text declares
// ("width:600px", "!important" allowed; percentages, other units and max-width are not taken);
// 0 when there is none. Shared by the kernel's and the table code's cell width estimates.
float TagStyleAttributeWidthPx(std::u16string_view ATagText);
// The table start tags of a text from "<" to ">", as (?is)<table\b[^>]*> finds them, in one scan.
std::vector<std::u16string_view> HtmlTableStartTags(std::u16string_view AHtml);
// Declared in the style attribute with a value other than initial, inherit, none, transparent ...
bool HasMeaningfulStyleValue(const THtmlNode* ANode, std::u16string_view AName);
bool IsStructuredContent(const THtmlNode* ANode);
bool IsInheritOrScopeFlagged(const THtmlNode* ANode);
// The background the enclosing layout paints behind the node; a rounded ancestor cancels the ones outside it.
TAlphaColor AncestorLayoutBackground(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet);
// Up to ABudget characters of visible text, nested tables skipped.
std::u16string VisibleTextSample(const THtmlNode* ANode, int32_t ADepth, int32_t& ABudget);
// For one layout run of an unchanging tree: the text samples remember, per element, which
// children hold text, so the ancestors of a deep chain do not each walk the same text-free
// subtree, and the nearest table remembers the last parent asked about. A nested memo (a tree
// that lives shorter) remembers on its own and gives the outer one back.
class THtmlLayoutRunMemo {
 public:
  THtmlLayoutRunMemo();
  ~THtmlLayoutRunMemo();
  THtmlLayoutRunMemo(const THtmlLayoutRunMemo&) = delete;
  THtmlLayoutRunMemo& operator=(const THtmlLayoutRunMemo&) = delete;

 private:
  void* FOuter;
  void* FOwn;
  bool FOuterActive;
  const THtmlNode* FOuterHint[2];
};
// The nodes the samples and the nearest-table climbs of this thread have looked at so far (for
// tests bounding the work).
uint64_t NearestTableSteps();
uint64_t VisibleTextSampleVisits();

// ---- Layout-table classifiers ----
// Layout tables told apart from data tables; pure, with bounded counts. Styles resolve from the
// default style against the given sheet.

bool TryGetDeclaredHeightPx(const THtmlNode* ANode, float& AHeight);
bool HasBoxMarkup(const THtmlNode* ANode);
bool IsThinRuleRow(const THtmlNode* ANode);
bool IsCenterAlignValue(std::u16string_view AText);
bool HasLayoutTableMarkup(const THtmlNode* ATable);
bool IsPresentationTable(const THtmlNode* ATable);
bool HasBuilderTableClass(const THtmlNode* ANode);
bool IsLegacyLayoutTable(const THtmlNode* ANode);
// Widest row (2 as soon as a cell spans) and rows holding cells; stops once a row is wider than 1.
void ScanTableRowWidths(int32_t& AWidest, int32_t& ARows, const THtmlNode* ANode);
// Adds the tr, td and th with box markup, stopping once the counter passes 1.
void CountDecoratedRowsOrCells(int32_t& ACounter, const THtmlNode* ANode);
bool IsSingleColumnTable(const THtmlNode* ATable);
// Rows with cells, the widest of them and what the table holds; stops once ARows passes AMaxRows
// (the other answers are then partial).
bool MeasureTableShape(const THtmlNode* ATable, int32_t& ARows, int32_t& AMaxCells, bool& AHasImage,
                       bool& AHasNestedTable, bool& AHasLink, int32_t AMaxRows = INT32_MAX);
bool IsCompactMultiColumnTable(const THtmlNode* ANode);
bool IsDecoratedLayoutTable(const THtmlNode* ANode);
bool IsCenteredArticleTable(const THtmlNode* ATable);
const THtmlNode* FindEnclosingLayoutTable(const THtmlNode* ANode);
bool IsPlainWrapperCell(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet);
bool IsCenteredCardTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet);
bool IsScopedCompactTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet);
bool IsCenteredTableInWrapperCell(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet);

// ---- Table rows, column hints and table attributes ----
// Tag names compare ASCII case-blind; spans are clamped to 1 .. kHtmlLayoutMaxColumns.

// The table a row belongs to; nil when a td or th lies between (a table nested in a cell).
const THtmlNode* RowOwnerTable(const THtmlNode* ARow);
// The first or last tr below the table, nested tables and rows not entered.
const THtmlNode* FindTableRow(const THtmlNode* ATable, bool AFirst);
// The only element child; nil for none or several (text does not count).
const THtmlNode* SoleElementChild(const THtmlNode* ANode);
// The align of the nearest cell above, up to the table; else the cell's own text-align.
THtmlTextAlign AncestorCellAlign(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet);
THtmlFloatKind EnclosingTableFloat(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                   THtmlCssStylesheet* AStylesheet);
int32_t ColumnSpanOf(const THtmlNode* AElement);
bool HasColChild(const THtmlNode* AColgroup);
// One entry per column spanned by the table's col and colgroup children, at most 96; 0 means no hint.
void BuildColumnHints(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* AStylesheet,
                      std::vector<float>& AMinHints, std::vector<float>& AMinPercentHints, std::vector<float>& AHints,
                      std::vector<float>& APercentHints);
// A cellspacing attribute in whole px; -1 where it gives none (blank, signed, a percentage, no digits).
float ParseCellSpacing(std::u16string_view AText);
float ResolveTableCellSpacing(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle);
// The spacing above, between and below the rows; the cell spacing unless the style gave its own.
float ResolveTableRowSpacing(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle);
bool IsFixedTableLayout(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle);

// ---- Section roles and cell shapes ----

// AStyle is the node's own resolved style.
THtmlLayoutSectionKind ClassifyLayoutSection(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
int32_t CountTextBlockChildren(const THtmlNode* ANode);
// Also counts children made blocks by their style (a span of display:block); AStyle is ANode's.
int32_t CountTextBlockChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
bool HasBlockLinkWithSeveralBlocks(const THtmlNode* ANode);
bool IsSimpleParagraphCell(const THtmlNode* ANode);
bool IsSingleImageTextCell(const THtmlNode* ANode);
bool IsImageGroupRow(const THtmlNode* ANode);
bool IsMailBuilderWrapper(const THtmlNode* ANode);
bool IsSingleImageCell(const THtmlNode* ANode);
bool IsImageWrapperTable(const THtmlNode* ANode);
bool TablesAreImageWrappers(const THtmlNode* ANode);
namespace zef::html::layout::detail {
// The img of a table that passes IsImageWrapperTable (it has exactly one).
const THtmlNode* ImageOfWrapperTable(const THtmlNode* ATable);
// IsImageWrapperTable of a table inside a wrapper table whose image is AOuterImage (nil: none).
bool IsImageWrapperTableWithin(const THtmlNode* ATable, const THtmlNode* AOuterImage);
}  // namespace zef::html::layout::detail
bool IsCompactInlineTable(const THtmlNode* ANode);
// AFillsCount: a fill (background, bgcolor) makes a block not plain.
bool HtmlHasPlainBlocks(std::u16string_view AHtml, bool AFillsCount = true);
bool HtmlHasTextFormatting(std::u16string_view AHtml);

// ---- Cell images ----

struct THtmlCellImage {
  std::u16string Url;
  std::u16string Alt;
  uint64_t SourceNodeId = 0;  // the image's DOM id
  float Width = 0;
  float Height = 0;
  float WidthPercent = 0;
  float MaxWidthPercent = 0;
  float MaxWidthPx = 0;
  float MaxHeightPx = 0;
  std::u16string LinkHref;  // the first link met before the image
  THtmlTextAlign Align = mtaAuto;
  float BorderRadius = 0;
  bool Block = false;  // displayed as a block, not inline
  bool HeightAuto = false;  // Height is the size attributes' shape at Width and follows the used width
  bool AltEmpty = false;  // an alt attribute is given and blank
  bool KeepsSetBox = false;  // inline-block of a set width and height: broken, it keeps that box
  bool OnBaseline = false;  // inline, neither floated nor vertically aligned: it stands on the baseline
  float FontSize = 0;  // the image's own, the size of its alternative text
  float LineHeight = 0;  // the image's own, the line of its alternative text
  TAlphaColor FontColor = 0;  // the image's own, the colour of its alternative text
  std::u16string FontFamily;  // the image's own, the face of its alternative text
  float LetterSpacing = 0;  // the image's own, the spacing of its alternative text
  float LinkBoxWidth = 0;  // the set width of its own inline block or one round it (a link's): its alternative text wraps there
  bool AltBreaksAnywhere = false;  // its alternative text may break between any characters (its own word-break)
  float RatioWidth = 0;  // the width its set height gives through its shape (size attributes, aspect-ratio); 0: none
};
// Whether an image (under its parent's style) may be the cell's picture: it stands alone in the
// cell, or it leads the cell before a table. The inline content tests answer it.
using THtmlImageTakenTest = std::function<bool(const THtmlNode* AImage, const THtmlResolvedStyle& AParentStyle)>;
// The first image below the node that yields a URL; tracking pixels are passed over. AImage
// comes in empty, or with a URL when an earlier search found one.
void ExtractCellImage(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                      const THtmlImageTakenTest& ATaken, THtmlCellImage& AImage);
// The margins and paddings of the image and its wrappers inside the cell, and the innermost alignment.
// AHeldHeight and AHeldInsets: the outer height of the outermost block of a set height round the
// picture (0: none) and the part of ATop + ABottom inside that outer box.
bool SingleImageCellInsets(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                           THtmlTextAlign& AAlign, float& ALeft, float& ATop, float& ARight, float& ABottom,
                           float* AHeldHeight = nullptr, float* AHeldInsets = nullptr);

// ---- Block emission, runs and inline tests ----
// Routines of the layout builder: they read and change one builder state. Every walk over the
// tree below stops at kHtmlMaxNesting levels; what lies deeper counts only with its text.

// Blocks: the pending block and the blocks emitted in document order.
void ResetPendingBlock(THtmlLayoutBuilderState& AState);
// Appends the pending block when it holds runs or cells; always resets it.
void FlushPendingBlock(THtmlLayoutBuilderState& AState);
// A block without runs (image, rule, button, form control) from the node's style; MetaWidth
// stands in for a width the style does not give.
void AppendAtomicBlock(THtmlLayoutBuilderState& AState, THtmlLayoutBlockKind AKind, std::u16string_view AMetaText,
                       std::u16string_view AMetaUrl, const THtmlResolvedStyle& AStyle,
                       THtmlLayoutSectionKind ASectionKind, const THtmlNode* ANode, float AMetaWidth,
                       float AMetaHeight);
// Nothing for no control and for a hidden input; heights of a border-box control become content heights.
void AppendFormControlBlock(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// Source id and paths, link, margin-collapse flag, formatting context, flex and grid fields.
// A container that is not positioned, with absolute boxes inside whose containing block lies
// outside it, records that block in its position fields for its nested page.
void RecordEscapingAbsoluteContainingBox(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock,
                                         const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                         std::u16string_view AHtml);
void ApplyBlockIdentity(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock, const THtmlNode* ANode,
                        const THtmlResolvedStyle& AStyle);
std::u16string ParentElementNodePath(const THtmlNode* ANode);
bool NodeEstablishesFormattingContext(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// Centring of an absolute box by left or top 50% and a translation of -50% in its style attribute.
void DetectAbsoluteCentring(THtmlLayoutBlock& ABlock, const THtmlNode* ANode);
// Whether the box of ANode (of direction AOwn, of a pixel width of its own when AOwnFixedWidth)
// stands in a right-to-left flow.
bool FlowsRightToLeft(const THtmlNode* ANode, THtmlTextDirectionKind AOwn, bool AOwnFixedWidth);
// A block whose box (ABoxNode: its element, or the table of a row) stands in a wrapper of a set
// width that may leave no block of its own, on the other side of its flow than the box in it: the
// block learns the wrapper's box (FlowBoxWidthPx) and stands by its own containing block's side.
void JudgeFlowBox(THtmlLayoutBuilderState& AState, THtmlLayoutBlock& ABlock, const THtmlNode* ABlockNode,
                  const THtmlNode* ABoxNode, THtmlTextDirectionKind AOwn);
// Flushes, then starts a pending block of the kind with the element's style.
void BeginLayoutBlock(THtmlLayoutBuilderState& AState, THtmlLayoutBlockKind AKind, int32_t ALevel,
                      const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind, const THtmlNode* ANode);
// The text style of the first inline content, for a pending block that has none yet.
void OpenTextBlock(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle, const THtmlNode* ANode);

// Runs: a text run merges into the last run when style, link and source continue it.
bool CanMergeTextRun(const THtmlLayoutRun& ALast, const THtmlLayoutRun& ARun);
// Merges or appends.
void AppendMergedTextRun(std::vector<THtmlLayoutRun>& ARuns, THtmlLayoutRun ARun);
// ANode: the text node, the br, the element whose attribute gave the text, or nil for made-up text.
void AppendParagraphTextRun(THtmlLayoutBuilderState& AState, std::u16string_view AText,
                            const THtmlResolvedStyle& AStyle, const THtmlNode* ANode);
void AppendParagraphImageRun(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
void AppendParagraphFormControlRun(THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                   const THtmlResolvedStyle& AStyle);
void AppendParagraphLineBreakRun(THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                 const THtmlResolvedStyle& AStyle);
void AppendParagraphSpaceRun(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle);
// EM, THIN and HAIR spaces taking about AWidthPx; never linked or underlined.
void AppendInlineGapSpaces(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle, float AWidthPx);
// The text and style of a gap as wide as AWidthPx in AStyle's font (a no-break space and the
// letter spacing that makes up the rest), kept at a line start (false for no width).
bool BuildInlineGapText(const THtmlResolvedStyle& AStyle, float AWidthPx, std::u16string& AText,
                        THtmlResolvedStyle& AGapStyle);
// Margin, border and padding of an inline box's start (left) or end side.
float InlineBoxSideSpace(const THtmlResolvedStyle& AStyle, bool AEnd);
// The same of its top or bottom side.
float InlineBoxVerticalSpace(const THtmlResolvedStyle& AStyle, bool ABottom);
// Middle aligned, an inline-block of a line of text has its margin box's middle half the parent's
// x-height above the baseline: its runs from AFirst on are raised (lowered) off the baseline to it.
void RaiseMiddleInlineBlockRuns(std::vector<THtmlLayoutRun>& ARuns, size_t AFirst, const THtmlResolvedStyle& AStyle,
                                const THtmlResolvedStyle& AParent);
// The room an inline-block of a set width leaves beside its one line of text, split by its
// text-align into the room before the text and after it; none when the text fills or wraps.
void FixedInlineBlockRoom(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float& AStart, float& AEnd);
// The content width of an empty, unpainted inline-block of a width in pixels and no height (an
// indent before a line's text): it keeps that room on its line. 0 for any other box.
float EmptyInlineBlockWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// An empty inline-block of a set width and a height or a paint: the gaps of its margins and of
// its box, which stands on the baseline (none when it is no such box).
// In a quirks or limited-quirks document, marks the one picture that is all the runs from AFirst
// (an inline block's content) as aligned to the edges of its own line, which has no strut.
void MarkPictureAloneOnInlineBlockLine(std::vector<THtmlLayoutRun>& ARuns, size_t AFirst);
std::vector<std::pair<std::u16string, THtmlResolvedStyle>> EmptyInlineBlockBoxGaps(const THtmlNode* ANode,
                                                                                  const THtmlResolvedStyle& AStyle);
// Whether the text of an inline-block of a set width fits that width on one line (true without one).
bool InlineBlockTextFitsWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// An inline-block laid out as inline text is not broken inside, as a browser never breaks an atomic
// inline: its width on one line with its sides when its text is no wider than half the page, else
// 0 (a wider one may be as wide as its container, where a browser wraps its lines inside it).
float InlineBlockKeepWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AViewportWidth);
// An inline-block of a few words of inline text that shares its line with text of its parent:
// laid out as inline text with its side room, not as a block of its own. AIndex: its index among
// its parent's children (false when that is not known).
// The picture an inline-block without paint of its own holds alone (white space aside), else null.
// AFramed: one that pads, borders or paints its box, of no set size and on the baseline, too.
const THtmlNode* LonePictureOfBareInlineBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                              THtmlCssStylesheet* ASheet, bool AFramed = false);
// That picture as an image run of the current line, when text of the line stands beside the box;
// a framed box's sides are room around the picture on the line.
bool AppendLonePictureOfInlineBlock(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, size_t AIndex,
                                    const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParentStyle);
// A plain inline-block (no paint, no size) of inline text: inside an inline-block laid out as
// words, its words and side room stand on that line too.
bool IsPlainInlineWordsBoxOfText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
bool IsInlineBlockOfLineText(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AStyle,
                             const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet);
// Such an inline-block alone on its line that holds plain inline-blocks of text: their words
// stand on its line, as they would beside text.
bool IsInlineBlockOfNestedWords(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// How far an inline-table reaches below its baseline (its first row's); -1 when it cannot be told.
float InlineTableBelowBaseline(const THtmlNode* ATable, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet);
// The cells of an inline-table of one row of bare cells of a few words that shares its line with
// text of its parent, each with its style as an inline-block's (false for any other table).
bool InlineTableCellsOfLineText(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AStyle,
                                const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                                std::vector<const THtmlNode*>& ACells, std::vector<THtmlResolvedStyle>& ABoxes);
// A block holding one line of inline text around an inline table of two rows or more (or an
// inline-block of block lines) rewritten as one row of cells, the text's baseline on the table's
// first row's (the box's last line's; empty for any other block).
std::u16string InlineTableLineHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                                   float AWidth);
// Whether an inline-block holding block elements (lines of its own) stands among ANode's children.
bool HoldsInlineBlockOfBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
namespace zef::html::detail_walk {
// The part of a line above and below the baseline for a font and line height (0: normal), with
// the face's rounded metrics and the half leading above floored.
void LineHalves(const std::u16string* AFamily, float ASize, float ALineHeight, float& AAbove, float& ABelow);
}  // namespace zef::html::detail_walk
// Room for that side as a gap run of the paragraph (nothing for no width).
// ARoom widens it (the room a set width leaves beside the text).
// A strut's line for telling the taller of two: its line height, a normal one taken as 1.2 em.
float StrutLineOf(float AFontSize, float ALineHeight);
// Whether an inline box of style ABox in one of AParent is taller than the box it stands in, than
// AAroundSize / AAroundLineHeight (size 0: none) and in a standards-mode document.
bool InlineBoxRaisesStrut(const THtmlResolvedStyle& ABox, const THtmlResolvedStyle& AParent, float AAroundSize,
                          float AAroundLineHeight);
// Gives a text run its block's strut (size -1: none), unless it holds a taller one of an inline box.
void GiveBlockStrut(THtmlLayoutRun& ARun, float AFontSize, float ALineHeight);
void AppendInlineBoxSide(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle, bool AEnd,
                         float ARoom = 0);
// The room runs of an inline box's side (margin, border, padding and ARoom): the margin's apart
// and without the box's background when the box paints one.
std::vector<std::pair<std::u16string, THtmlResolvedStyle>> InlineBoxSideGaps(const THtmlResolvedStyle& AStyle,
                                                                             bool AEnd, float ARoom);
// The caption of a button or link: white space per the style, no-break spaces as spaces, word
// joiners dropped, transformed, trimmed of line ends.
std::u16string NormalizeRunText(std::u16string_view AText, const THtmlResolvedStyle& AStyle);
// The same caption of a node's text content, decoded as the node's runs decode it (twice), not more.
std::u16string NormalizeNodeRunText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// The form control run of the node (kind set), no block opened; false for no control or a hidden input.
bool BuildFormControlRun(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlLayoutRun& ARun);
namespace zef::html::layout::detail {
// Character references decoded twice, a "&nbsp;" left over as U+00A0: the one decoding of runs.
std::u16string DecodeHtmlTextTwice(std::u16string_view AText);
// The text style of a run from the style; the bidi kind only with ACopyBidi.
// The box an inline box of that style paints round its text.
THtmlInlineBoxPaint InlineBoxPaintOf(const THtmlResolvedStyle& AStyle);
void FillRunTextStyle(THtmlLayoutRun& ARun, const THtmlResolvedStyle& AStyle, bool ACopyBidi);
// A br as a structural break; a text node when its decoded text is the run's text. APrevious,
// when given, points at the text's previous sibling (nil for a first child).
void SetTextRunSource(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlNode* const* APrevious = nullptr);
// The children of a parent that show something, for the sibling tests of one cell collection
// (the styles are those the collection passes, the same for every child of one parent).
// What the runs a cell collection has built so far hold, read once: while a cell is collected its
// runs only grow (the last text run by more characters, its last character a break turned hard).
struct THtmlCellRunScan {
  size_t Runs = 0;   // the runs before this index hold no content
  size_t Chars = 0;  // leading characters of the run at Runs known blank
  bool Content = false;
  bool NonText = false;  // a run read that is not text (the runs are then not blank)
};
struct THtmlSiblingContentMemo {
  std::unordered_map<const THtmlNode*, int64_t> InlineShowing;  // as ImageSharesLine tests them
  std::unordered_map<const THtmlNode*, int64_t> AnyShowing;     // as SiblingsHaveContent does
  THtmlCellRunScan Runs;                                        // of the collection's own runs
  int32_t InlineWordsDepth = 0;  // inline-blocks of line text the collection is inside
};
// RunsHaveContent and RunsAreBlank of a cell collection's runs, reading only what was added
// since the last call; the count is of the runs and characters read.
bool RunsHaveContentMemo(const std::vector<THtmlLayoutRun>& ARuns, THtmlCellRunScan& AScan);
bool RunsAreBlankMemo(const std::vector<THtmlLayoutRun>& ARuns, THtmlCellRunScan& AScan);
uint64_t& CellRunScanCount();
bool ImageSharesLineMemo(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                         THtmlSiblingContentMemo* AMemo);
bool HasContentBesideInCellMemo(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet, THtmlSiblingContentMemo* AMemo);
// HasFollowingContentInBlock for a node whose index among its parent's children is known.
bool HasFollowingContentInBlockAt(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AStyle,
                                  THtmlCssStylesheet* AStylesheet);
// AppendTextRuns for a text node whose previous sibling is known.
void AppendTextRunsAfter(std::vector<THtmlLayoutRun>& ARuns, std::u16string_view AText,
                         const THtmlResolvedStyle& AStyle, const THtmlNode* ANode, const THtmlNode* const* APrevious);
// The editor tab and placeholder fields of the node, and the text normalised and transformed
// (one TAB in a tab).
std::u16string PrepareTextRun(THtmlLayoutRun& ARun, std::u16string_view AText, const THtmlResolvedStyle& AStyle,
                              const THtmlNode* ANode);
// Kind, text, style and source of a prepared text run.
void CompleteTextRun(THtmlLayoutRun& ARun, std::u16string AText, const THtmlResolvedStyle& AStyle, bool ACopyBidi,
                     const THtmlNode* ANode, const THtmlNode* const* APrevious);
// An image run of the node without URL, alt and sizes.
void FillImageRun(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// An inline-block picture of both size attributes whose CSS height is auto keeps their shape as its box.
void KeepAttributeRatioBox(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
}  // namespace zef::html::layout::detail

// Cell runs: the structure of a cell folded into its text as LF, LINE SEPARATOR and PARAGRAPH SEPARATOR.
inline constexpr char16_t kCellLineSeparator = u'\u2028';
inline constexpr char16_t kCellParagraphSeparator = u'\u2029';
// AStyle: the parent's resolved style (for the cell itself, the cell's own).
void CollectCellRuns(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                     std::vector<THtmlLayoutRun>& ARuns, bool AImageGroupRow);
void AppendTextRuns(std::vector<THtmlLayoutRun>& ARuns, std::u16string_view AText, const THtmlResolvedStyle& AStyle,
                    const THtmlNode* ANode);
void AppendCellImageRun(std::vector<THtmlLayoutRun>& ARuns, const THtmlNode* ANode, std::u16string_view AUrl,
                        std::u16string_view AAlt, const THtmlResolvedStyle& AStyle, float AWidth, float AHeight);
void AppendCellFormControlRun(std::vector<THtmlLayoutRun>& ARuns, const THtmlNode* ANode,
                              const THtmlResolvedStyle& AStyle);
void AppendCellLineBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, bool AFromBreakElement,
                         const THtmlNode* ANode);
void AppendCellParagraphBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle);
// A break at the end unless there is one; a plain LF upgraded to a LINE SEPARATOR for a hard break.
void EnsureCellLineBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, bool AFromBreakElement);
bool RunsEndWithBreak(const std::vector<THtmlLayoutRun>& ARuns);
bool RunsHaveContent(const std::vector<THtmlLayoutRun>& ARuns);
bool RunsHaveImage(const std::vector<THtmlLayoutRun>& ARuns);
bool RunsAreBlank(const std::vector<THtmlLayoutRun>& ARuns);
// Tabs, line feeds, returns and spaces off the two edges of the cell text, sources kept in step.
void TrimCellRuns(std::vector<THtmlLayoutRun>& ARuns);
std::u16string RunsText(const std::vector<THtmlLayoutRun>& ARuns);
// The font of the cell's text runs when they all share one size; of its other properties, those
// they all share.
void AdoptUniformRunFont(THtmlLayoutCell& ACell);

// Inline content tests. AStyle is the resolved style of the node's parent; styles of the nodes
// visited resolve on the fly against the sheet.
bool IsVisuallyEmpty(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet);
bool HasUsableImage(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool ImageSharesLine(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// A float with no line content before it in its block: it leaves the line, and the text after it
// runs beside it.
bool FloatOpensItsLine(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// As FloatOpensItsLine, for a float inside phrase elements (a picture in a link) that open the
// line of the block around them.
bool FloatOpensItsLineInPhrases(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet);
bool SiblingsHaveContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool HasContentBesideInCell(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool HasFollowingContentInBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet);
// Nothing but tracking pixels, and at least one.
bool IsTrackingPixelOnly(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool IsSingleImageSubtree(const THtmlNode* ANode);
bool IsLeadElementAndTableCell(const THtmlNode* ANode);
bool ContainsMediaElement(const THtmlNode* ANode);
// The text of a subtree with a LF for each br.
std::u16string NodePlainText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// One row and one cell, and it is ACell.
bool CountRowsAndCells(const THtmlNode* ATable, const THtmlNode* ACell);
// The test ExtractCellImage takes: the image stands alone in its cell, or leads it before a table.
THtmlImageTakenTest CellImageTakenTest(THtmlCssStylesheet* AStylesheet);

// A JSON text of blocks for tests and the developer tool: kinds, the style fields that matter,
// runs with their texts and sources, and cells.
std::string HtmlLayoutBlocksJson(const std::vector<THtmlLayoutBlock>& ABlocks);

// ---- Table box alignment, block alignment and list insets ----

struct THtmlTableBoxAlignment {
  float Width = 0;  // px
  float WidthPercent = 0;
  float MaxWidth = 0;  // px
  float MaxWidthPercent = 0;
  THtmlTextAlign Align = mtaAuto;
  bool AutoLeft = false;
  bool AutoRight = false;
};
// From the nearest table at or above the node, the tables around it, its wrappers and the
// alignment markers; false with everything zero when nothing applies.
bool ResolveTableBoxAlignment(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                              THtmlCssStylesheet* AStylesheet, THtmlTableBoxAlignment& AAlignment);
// The enclosing tables' width, centring and float onto a just opened block.
void AdoptTableAlignment(THtmlLayoutBlock& ABlock, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                         THtmlCssStylesheet* AStylesheet);
// The list's margins, border and padding onto an item's block; AListStyle is the list's.
void ApplyListItemInset(THtmlLayoutBlock& ABlock, const THtmlNode* AItem, const THtmlResolvedStyle& AListStyle);
const THtmlNode* FindCssTableFallbackTable(const THtmlNode* ARoot);
const THtmlNode* FindHeroSectionChild(const THtmlNode* ACell);
// A flex container that is only a column of blocks, drawing no box of its own.
bool IsBlockFlexRow(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
int32_t CountContentChildren(const THtmlNode* ANode);

// The plain inline-block (no box, size or margins of its own) whose only content is the block
// table: its shrink-to-fit box is the table's, so the table stands on its line as one of display
// inline-block does. Null for any other table.
const THtmlNode* PlainInlineBlockAroundTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
                                             THtmlCssStylesheet* AStylesheet);

// ---- Single-cell wrappers ----

// The child's style completed with the container's look; margins, transforms and filters add up.
// The style ResolveHtmlNodeStyle gives the node, read in place where the active style map holds
// its record (the walk reads most records many times), else resolved into AScratch.
const THtmlResolvedStyle& ResolveHtmlNodeStyleRef(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                                  THtmlCssStylesheet* AStylesheet,
                                                  std::optional<THtmlResolvedStyle>& AScratch);
// The same under the default style, which is made only when the map holds no record.
const THtmlResolvedStyle& ResolveOwnHtmlNodeStyleRef(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet,
                                                     std::optional<THtmlResolvedStyle>& AScratch);
// The width of one side of a style's border: a side list where one is given, else the border's
// width on the sides it names (all when it names none).
float StyleBorderSideWidth(const THtmlResolvedStyle& AStyle, THtmlBorderEdge AEdge);
THtmlResolvedStyle MergeContainerStyle(const THtmlResolvedStyle& AContainer, const THtmlResolvedStyle& AChild);
// The cell's style with the one-pixel frame the table's border attribute gives a cell that styles
// no border of its own.
THtmlResolvedStyle WithTableAttributeFrame(const THtmlNode* ATable, const THtmlNode* ACell,
                                           const THtmlResolvedStyle& ACellStyle);
bool IsSingleCellWrapperTable(const THtmlNode* ANode, const THtmlResolvedStyle& ATableStyle,
                              THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell, THtmlResolvedStyle& ACellStyle);
// A one-cell table that only stretches or centres its content: its cell with the merged style.
bool TryPromoteFullWidthCell(const THtmlNode* ANode, const THtmlResolvedStyle& ATableStyle,
                             THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell, THtmlResolvedStyle& AMergedStyle);
// At most four single-child wrappers between the table and the body.
bool IsTopLevelTableChain(const THtmlNode* ANode);
// Non-blank texts and elements other than script, style, meta and link, counting up to 2.
int32_t CountMeaningfulChildren(const THtmlNode* ANode);
bool HasBuilderColumnClass(const THtmlNode* ANode);
bool SoleVisibleChildIsTable(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);

// ---- Buttons and button cells ----

struct THtmlButton {
  std::u16string Text;
  std::u16string Href;
  THtmlResolvedStyle Style = DefaultHtmlResolvedStyle();
  bool InlineBlock = false;  // the chrome shrinks to its label
  const THtmlNode* Node = nullptr;  // the link or button element
  bool OwnPadding = false;         // the element pads its label itself
};
// The framing cell of a call to action, with the table's own style and the cell's under it.
struct THtmlCtaCell {
  const THtmlNode* Table = nullptr;
  const THtmlNode* Cell = nullptr;
  THtmlResolvedStyle TableStyle;
  THtmlResolvedStyle CellStyle;
};
bool FindButton(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                THtmlButton& AButton);
bool IsButtonLink(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, const THtmlResolvedStyle& AParentStyle,
                  THtmlCssStylesheet* AStylesheet);
bool IsSmallButtonTable(const THtmlNode* ATable);
// A link of a box of its own (an inline-block of a fill or frame) whose table or cell paints
// another box round it: a frame, a shadow, or a fill of another colour that paddings show.
bool OuterBoxShowsRoundLink(const THtmlResolvedStyle& ALink, const THtmlResolvedStyle& ATable,
                            const THtmlResolvedStyle& ACell);
// The cell's first link is a plain inline box of a fill or paddings of its own, straight in a
// cell without a frame, in a table without one (either may paint a fill): no button, its line
// is the cell's.
bool IsPlainCellLink(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet);
THtmlTextAlign InnerButtonTableAlign(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet);
struct THtmlButtonInsets {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// The margins and spacing of the tables and paddings of the cells (with ABorders their borders
// too) between a cell and its button link, the link's own cell aside where it frames the label:
// they stay inside the cell that holds them, room round the button.
THtmlButtonInsets ButtonInnerInsets(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet, bool ABorders);
bool FindCtaCell(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet, THtmlCtaCell& ACta);
bool FindLinkWrappedButtonTable(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet, const THtmlNode*& ATable,
                                const THtmlNode*& ACell);
void ApplyCtaCellStyle(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet, THtmlResolvedStyle& AStyle);
void AdoptCtaWidth(const THtmlResolvedStyle& ATableStyle, const THtmlResolvedStyle& ACellStyle,
                   THtmlResolvedStyle& AStyle);
void AdoptButtonTextStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                          THtmlCssStylesheet* AStylesheet, THtmlResolvedStyle& AStyle);
bool ButtonTableHasNoWidth(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet);
bool ButtonTableHasExplicitWidth(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet);
// The node holds a link and every link goes to AHref (ASCII case-blind).
bool LinksShareHref(const THtmlNode* ANode, std::u16string_view AHref);
bool HasFullBorder(const THtmlResolvedStyle& AStyle);
bool HasBoxHints(const THtmlNode* AElement);
bool IsSoleLinkContent(const THtmlNode* ANode);
bool CountSameHrefLinks(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet, int32_t& ACount,
                        bool& AAnyPercentWidth);
std::u16string TextOutsideLinks(const THtmlNode* ANode);
// The tallest blank line before and after the first link.
void CollectLinkLineHeights(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                            bool& ASeenLink, float& ALineHeightBefore, float& ALineHeightAfter);
bool IsButtonContainer(const THtmlNode* ANode);
bool SpansFullTableWidth(const THtmlNode* ACell);
// A cell holding one call-to-action button and nothing else; gives the blank lines around it.
bool IsButtonCell(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet,
                  float& ALineHeightBefore, float& ALineHeightAfter);
bool HasStyledLinkTo(const THtmlNode* ANode, std::u16string_view AHref, THtmlCssStylesheet* AStylesheet);
// The button of a button cell as the cell's inline chrome; false, the cell unchanged, without one.
bool FillButtonCellChrome(THtmlLayoutCell& ACell, const THtmlNode* ACellNode, const THtmlResolvedStyle& ACellStyle,
                          THtmlCssStylesheet* AStylesheet, float ALineHeightBefore, float ALineHeightAfter);

// ---- Containers, promoted wrappers, flex rows and CSS tables ----
// Recognisers are pure and bounded (capped counts, walks no deeper than kHtmlMaxNesting);
// rewriters leave the DOM alone and return new HTML. Routines that take the builder state read
// its Stylesheet and ViewportWidth; TryAppendContainerBlock also emits into it.

inline constexpr std::u16string_view kPromotedContainerSourceAttribute = u"data-htmlviewer-promoted-container-source";
inline constexpr std::u16string_view kCssTableFallbackAttribute = u"data-htmlviewer-css-table-fallback";
// Longest nested HTML, comments not counted, that a container block takes.
inline constexpr int32_t kContainerMaxHtmlLength = 24576;
inline constexpr int32_t kFlexMaxItems = 6;
inline constexpr int32_t kCssTableMaxCells = 32;

// Container blocks: the acceptance gates, the block and its "MAILHTML" lines.
bool TryAppendContainerBlock(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle,
                             THtmlLayoutSectionKind ASectionKind, std::u16string_view AHtml, const THtmlNode* ANode,
                             bool AForce);
// The element itself (a table, flagged as promoted) or its styled children.
std::u16string PromotedContainerSourceHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                           const THtmlResolvedStyle& AStyle);
// A leading table start tag made to fill its container: width="100%", no width declaration.
std::u16string ForceTableTagFullWidth(std::u16string_view AHtml);
bool IsHeroOrBackgroundNode(const THtmlNode* ANode);
bool HasBalancedAnchors(std::u16string_view AHtml);
bool CreatesStackingContext(const THtmlResolvedStyle& AStyle);
// The highest positive z-index of a positioned descendant that no stacking context holds in.
int32_t MaxEscapingZIndex(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);

// Promoted containers.
bool HasTextBlockContent(const THtmlNode* ANode);
bool HasImageBlockContent(const THtmlNode* ANode);
bool HasInheritScopeAncestor(const THtmlNode* ANode);
bool SubtreeHasTable(const THtmlNode* ANode);
bool IsPromotedContainerCandidate(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet);
bool IsPromotableWrapperTable(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                              THtmlCssStylesheet* AStylesheet);
bool IsBuilderSectionContainer(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
bool IsCentredBadgeTable(const THtmlNode* ANode, const THtmlResolvedStyle& ATableStyle,
                         THtmlCssStylesheet* AStylesheet);

// Nested layout containers and transparent wrappers.
int32_t CountClassOrIdElements(const THtmlNode* ANode, int32_t ALimit);
int32_t CountVisibleChildElements(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                  THtmlCssStylesheet* AStylesheet);
bool HasSingleVisibleTableChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet);
int32_t CountContentElementChildren(const THtmlNode* ANode);
bool IsNestedLayoutContainer(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                             THtmlCssStylesheet* AStylesheet);
bool IsTransparentWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);

// Flex containers as presentation tables.
struct THtmlFlexSpacers {
  std::u16string Leading;
  std::u16string Between;
  std::u16string Trailing;
};
THtmlFlexSpacers AssignJustifySpacers(const THtmlResolvedStyle& AContainerStyle);
// Outer width in px: fixed widths, image widths, else measured text and children.
float MeasureFlexItemWidth(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                           const THtmlResolvedStyle& AStyle);
// The cell style of an item; the alignment part follows the container's direction and align-items.
std::u16string FlexCellStyle(const THtmlResolvedStyle& AItemStyle, const THtmlResolvedStyle& AContainerStyle);
std::u16string MarginSpacerCell(float AMargin);
std::u16string SizeImageMarkup(const THtmlNode* AItem, const THtmlResolvedStyle& AItemStyle, std::u16string_view AHtml);
std::u16string CenteredImageTable(const THtmlNode* AItem, const THtmlResolvedStyle& AItemStyle,
                                  std::u16string_view AHtml);
std::u16string InjectStyleIntoFirstTag(std::u16string_view AHtml, std::u16string_view AStyleText);
std::u16string SetFirstTableAlign(std::u16string_view AHtml, std::u16string_view AAlign);
// Up to kFlexMaxItems items as one table row (or one row per item); empty when not converted.
std::u16string FlexContainerToTableHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                        const THtmlResolvedStyle& AStyle);
// The children with every flex container among them converted; empty when none was.
std::u16string ChildrenHtmlWithFlexTables(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                          const THtmlResolvedStyle& AStyle);
// The inline-block fallback with the builder's sheet, logging on, at the viewport width.
std::u16string BuilderInlineBlockFallbackHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                              const THtmlResolvedStyle& AStyle);

// An element displayed as a table of 2 to kCssTableMaxCells table cells as a one-row table.
std::u16string CssTableFallbackHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                    THtmlCssStylesheet* AStylesheet);
// Two to kCssTableMaxCells table cells that are all the element children of a box that is no
// table as the one-row table a browser puts around them, inside that box; empty otherwise.
std::u16string AnonymousCssTableHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                     THtmlCssStylesheet* AStylesheet);

// ---- Table cells, the builder walk and the layout entry ----

// The background size, repeat and position fields of a style onto a block, cell or style.
template <class TTarget>
void CopyBackgroundLayoutFields(TTarget& ATarget, const THtmlResolvedStyle& S) {
  const auto copy = [&S](auto& A) {
    A.BackgroundSize = S.BackgroundSize;
    A.BackgroundRepeat = S.BackgroundRepeat;
    A.HasBackgroundWidthPercent = S.HasBackgroundWidthPercent;
    A.HasBackgroundHeightPercent = S.HasBackgroundHeightPercent;
    A.BackgroundWidthPercent = S.BackgroundWidthPercent;
    A.BackgroundHeightPercent = S.BackgroundHeightPercent;
    A.BackgroundWidthPx = S.BackgroundWidthPx;
    A.BackgroundHeightPx = S.BackgroundHeightPx;
    A.BackgroundPositionX = S.BackgroundPositionX;
    A.BackgroundPositionY = S.BackgroundPositionY;
    A.HasBackgroundPositionXPercent = S.HasBackgroundPositionXPercent;
    A.HasBackgroundPositionYPercent = S.HasBackgroundPositionYPercent;
    A.HasBackgroundPositionXPx = S.HasBackgroundPositionXPx;
    A.HasBackgroundPositionYPx = S.HasBackgroundPositionYPx;
    A.BackgroundPositionXPercent = S.BackgroundPositionXPercent;
    A.BackgroundPositionYPercent = S.BackgroundPositionYPercent;
    A.BackgroundPositionXPx = S.BackgroundPositionXPx;
    A.BackgroundPositionYPx = S.BackgroundPositionYPx;
  };
  if constexpr (std::is_same_v<TTarget, THtmlLayoutBlock>) {
    // A block holds them in its rare group, given only when the style leaves the defaults.
    THtmlLayoutRareFields fields = *ATarget.Rare;
    copy(fields);
    if (!(fields == *ATarget.Rare)) ATarget.Rare.Mut() = std::move(fields);
  } else {
    copy(ATarget);
  }
}

// Mail-builder column classes on the node or any element below it.
bool HasMailColumnClasses(const THtmlNode* ANode);
// The height of a "rio-spacer" cell without text, image or table: its tallest visible
// descendant's; 0 for any other cell.
float SpacerCellHeight(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool IsSoleCellOfTable(const THtmlNode* ATable, const THtmlNode* ACell);
// One text alignment shared by every aligned content block of the cell (nested tables not entered);
// ALegacy tells whether every such alignment is an align attribute's or center's.
bool UniformContentAlign(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
                         THtmlCssStylesheet* AStylesheet, THtmlTextAlign& AAlign, bool& ALegacy);
// The cell's text into Cells and the record into CellItems of the open row block.
void AppendRowCell(THtmlLayoutBuilderState& AState, const THtmlLayoutCell& ACell);
// Places the carried cells that start at the column (all that remain with AFinal).
void EmitPendingRowSpans(THtmlLayoutBuilderState& AState, std::vector<TPendingRowSpan>& APendingRowSpans,
                         int32_t& AColumnIndex, int32_t ALimit, bool AFinal);
// One td or th of the open row block at its grid column; a rowspan is carried in APendingRowSpans.
void BuildLayoutCell(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& ACellStyle,
                     int32_t AColumnIndex, std::vector<TPendingRowSpan>& APendingRowSpans);

// The walk over the styled tree: every node below the document into the state's blocks.
// Elements deeper than kHtmlMaxNesting below the start add only their text.
void VisitLayoutNode(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                     THtmlTextAlign AAlign);

// Whether the text declares standards mode ("<!doctype html", A-Z folded, anywhere in it).
bool HasStandardsDoctype(std::u16string_view AHtml);

// Tables nested deeper than this lie far below the depth where nested scenes are still built (40
// builds, one per table level) and are shown there as their plain text; each such table of a
// parsed document is replaced by that text, so the levels above do not carry, serialize and
// parse the whole rest of a hostile chain again and again.
inline constexpr int32_t kHtmlLayoutTableNestingLimit = 88;
void FlattenTablesBeyondNestingLimit(THtmlNode* ARoot);

// HTML text to its flat block list at a width. AStyleText holds extra style elements whose rules
// come first; ACssWidth (0 or less: the viewport width) is the width of media queries.
std::vector<THtmlLayoutBlock> BuildHtmlLayout(std::u16string_view AHtml, std::u16string_view AStyleText,
                                              float AViewportWidth, float ACssWidth);
// The same list, shared and immutable, from the process-wide cache when it holds it.
THtmlLayoutBlockList BuildHtmlLayoutCached(std::u16string_view AHtml, std::u16string_view AStyleText,
                                           float AViewportWidth, float ACssWidth);
// The same, with the least width the body's elements declare for its content
// (DeclaredLeastContentWidth), measured on the parsed document and kept beside the list.
THtmlLayoutBlockList BuildHtmlLayoutCached(std::u16string_view AHtml, std::u16string_view AStyleText,
                                           float AViewportWidth, float ACssWidth, float& ADeclaredLeastWidth);
// While one lives on its thread, the layouts built there measure their content's own widths:
// percentages of margins and paddings refer to a width not known yet and count as 0.
class THtmlContentMeasureScope {
 public:
  THtmlContentMeasureScope();
  ~THtmlContentMeasureScope();
  THtmlContentMeasureScope(const THtmlContentMeasureScope&) = delete;
  THtmlContentMeasureScope& operator=(const THtmlContentMeasureScope&) = delete;
  static bool Active();

 private:
  bool FOuter;
};
// The cache key of a call (the CSS width already defaulted by the caller).
std::u16string HtmlLayoutCacheKey(std::u16string_view AHtml, std::u16string_view AStyleText, float AViewportWidth,
                                  float ACssWidth);
inline constexpr size_t kHtmlLayoutCacheMaxEntries = 2048;
// The cache also keeps at most about this many bytes of block lists (one 2 MB mail's list holds
// about 25 MB, and each width is a key of its own).
inline constexpr size_t kHtmlLayoutCacheMaxBytes = size_t{256} << 20;
// Style sources this long or longer (with a blank extra style) are parsed on a worker task.
inline constexpr size_t kHtmlLayoutParallelCssThreshold = 32768;
// For tests: whether the key is cached, the number of keys, and emptying the cache.
bool HtmlLayoutCacheContains(const std::u16string& AKey);
// The estimated bytes of the block lists the cache holds.
// What a block list holds in memory, roughly: its records and the heap texts of their fields.
size_t HtmlLayoutBlockListBytes(const std::vector<THtmlLayoutBlock>& ABlocks);
size_t HtmlLayoutCacheBytes();
namespace zef::html::layout::detail {
// For tests: another byte budget than kHtmlLayoutCacheMaxBytes.
void SetLayoutCacheByteBudget(size_t ABytes);
}  // namespace zef::html::layout::detail
size_t HtmlLayoutCacheCount();
void ClearHtmlLayoutCache();
// For tests: called on the stylesheet task before it builds (a throw there fails the build).
extern std::function<void()> HtmlLayoutStylesheetTaskHook;
// Appends one start-up line to the trace file when ZEFBROWSER_BOOTSTRAP_TRACE is set; never fails.
void HtmlLayoutBootstrapTrace(std::u16string_view AMessage);
// The trace file's path (in the user's private temporary folder); empty when there is none.
std::string HtmlLayoutBootstrapTracePath();
