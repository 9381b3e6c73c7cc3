// The HTML node tree with stable node ids, its parser in two modes, the document that wraps a
// parsed tree, and serialization. Text is UTF-16; positions are 0-based code units.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "platform/rtl/zefRtl.Sets.h"

// The ordinal enters node ids: the order is fixed.
enum THtmlNodeKind : uint8_t { hnDocument = 0, hnElement, hnText, hnComment, hnDoctype, hnRawText };

// The editor's tab element: its stop alignment and leader.
enum THtmlEditorTabAlignment : uint8_t { hetaLeft = 0, hetaCenter, hetaRight, hetaDecimal };
enum THtmlEditorTabLeader : uint8_t { hetlNone = 0, hetlDots, hetlDashes, hetlUnderline, hetlMiddleDot };

// Deeper start tags are appended to the element at this depth without being opened themselves,
// so their content stays; deeper nesting is an attack or a generator fault, not a page.
inline constexpr size_t kHtmlMaxNesting = 512;
// Longer texts build an empty tree (a "MAILHTML" log line says so); a document keeps the text.
inline constexpr size_t kHtmlMaxInputLength = size_t{64} << 20;

// A node's attributes: name=value entries in source order, names looked up with A-Z folded,
// unsorted. An attribute without a value is an entry with an empty value.
class THtmlAttributes {
 public:
  struct TEntry {
    std::u16string Name;
    std::u16string Value;
  };
  size_t Count() const { return FItems.size(); }
  const std::u16string& Names(size_t i) const { return FItems[i].Name; }
  const std::u16string& ValueFromIndex(size_t i) const { return FItems[i].Value; }
  // The index of the first entry of that name (A-Z folded), or -1.
  int IndexOfName(std::u16string_view name) const;
  // The value of the first entry of that name, untrimmed; empty when there is none.
  std::u16string Values(std::u16string_view name) const;
  // The list's name=value assignment: a non-empty value replaces the first entry's value or
  // appends an entry; an empty value deletes the first entry of that name.
  void SetValues(std::u16string_view name, std::u16string_view value);
  void Add(std::u16string_view name, std::u16string_view value);
  void SetValueAt(size_t i, std::u16string_view value) { FItems[i].Value = value; }
  void Delete(size_t i) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i)); }
  void Clear() { FItems.clear(); }
  const std::vector<TEntry>& Items() const { return FItems; }

 private:
  std::vector<TEntry> FItems;
};

class THtmlNode {
 public:
  explicit THtmlNode(THtmlNodeKind AKind) : Kind(AKind) {}
  // Frees the subtree without recursion: edits can build trees deeper than any parse.
  ~THtmlNode();
  THtmlNode(const THtmlNode&) = delete;
  THtmlNode& operator=(const THtmlNode&) = delete;

  const THtmlNodeKind Kind;
  std::u16string TagName;
  std::u16string Text;
  std::u16string SourceCloseToken;
  std::u16string SourceOpenToken;
  std::u16string SourceText;
  bool SyntaxModified = false;
  bool EditorLeadingSpace = false;
  uint64_t NodeId = 0;
  THtmlNode* Parent = nullptr;  // the node whose Children hold this one
  // Where this node last stood among its parent's children: a hint that IndexOfChild checks
  // first, so read-only passes over wide child lists stay linear. Edits leave it stale, which the
  // check notices. Atomic because layouts of one tree may run on several threads.
  mutable std::atomic<uint32_t> IndexHint{0};
  THtmlAttributes Attributes;
  std::vector<std::unique_ptr<THtmlNode>> Children;

  // The first attribute of that name (A-Z folded), trimmed of code points up to U+0020.
  std::u16string Attr(std::u16string_view AName) const;
  // Takes the child, sets its parent and appends it (or inserts it before `before` when that
  // is one of the children). Returns the child.
  THtmlNode* AppendChild(std::unique_ptr<THtmlNode> child, const THtmlNode* before = nullptr);
  // Takes the child out of the list without freeing it; nullptr when it is not a child.
  std::unique_ptr<THtmlNode> DetachChild(const THtmlNode* child);
};

// Builds the tree of a text, however malformed. KeepSource keeps every token's source text,
// decodes text, and keeps comments, declarations, head, script and style; without it the tree
// is lean for layout. The caller owns the root.
std::unique_ptr<THtmlNode> BuildHtmlNodeTree(std::u16string_view AHtml, bool KeepSource);
// The lean tree (KeepSource off).
std::unique_ptr<THtmlNode> ParseHtmlTree(std::u16string_view AHtml);
// The node and all below it, each before its children, without recursion (trees run deep).
std::vector<const THtmlNode*> HtmlNodesInPreOrder(const THtmlNode* ANode);
// For each node of that list the nodes of its subtree, itself included. The list holds a node's
// children after it, the last child first, each after the subtree of the one before, so the
// children's places follow from these sizes.
std::vector<uint32_t> HtmlSubtreeSizes(const std::vector<const THtmlNode*>& AOrder);
// Trees built and the code units they were built from since the process started: the parsing
// work of a layout, counted.
uint64_t HtmlTreeBuildCount();
uint64_t HtmlTreeBuildUnits();
// The source id of a node starting at a 0-based position of the text being built on this
// thread: ("<" at or before it) × 8 + kind + 1; 0 outside a build or for kHtmlNoPosition.
uint64_t MakeSourceNodeId(size_t APosition, THtmlNodeKind AKind);

// Ampersand, less-than and greater-than as references, in that order.
std::u16string EscapeHtmlText(std::u16string_view s);
// EscapeHtmlText, then double quotes as "&quot;"; apostrophes stay.
std::u16string EscapeHtmlAttribute(std::u16string_view s);

struct THtmlSerializeOptions {
  bool ForExport = false;
  bool KeepObjectAttributes = false;
  uint64_t TargetNodeId = 0;
  // Written by the serializer: the 0-based start and the length of the target text node's
  // output; kHtmlNoPosition and 0 when it was not met.
  size_t TargetStart = kHtmlNoPosition;
  size_t TargetLength = 0;
};
// The HTML of the node and its subtree (for the root: the whole document).
std::u16string SerializeHtmlNode(const THtmlNode* ANode, bool ForExport, bool KeepObjectAttributes);
std::u16string SerializeHtmlNode(const THtmlNode* ANode, THtmlSerializeOptions& AOptions);

// ---- Character and paragraph formatting: types and routines ----

enum THtmlEditorInlineFormat : uint8_t { heifBold = 0, heifItalic, heifUnderline, heifStrikeThrough };
using THtmlEditorInlineFormats = TSet<THtmlEditorInlineFormat, uint8_t>;

struct THtmlEditorCharacterStyle {
  THtmlEditorInlineFormats DefinedFormats;
  THtmlEditorInlineFormats EnabledFormats;  // of the defined ones, those switched on
  bool FontFamilyDefined = false;
  std::u16string FontFamilyCss;  // CSS values, written unchanged
  bool FontSizeDefined = false;
  std::u16string FontSizeCss;
  bool FontColorDefined = false;
  std::u16string FontColorCss;
  bool BackgroundColorDefined = false;
  std::u16string BackgroundColorCss;
};

enum THtmlEditorParagraphAlignment : uint8_t { hepaLeft = 0, hepaCenter, hepaRight, hepaJustify };
enum THtmlEditorParagraphStyle : uint8_t {
  hepsNormal = 0,
  hepsHeading1,
  hepsHeading2,
  hepsHeading3,
  hepsHeading4,
  hepsHeading5,
  hepsHeading6,
  hepsQuote,
  hepsPreformatted,
  hepsMixed
};

// No format and none of the four values defined; the enabled set and the texts do not count.
bool IsCharacterStyleEmpty(const THtmlEditorCharacterStyle& AStyle);
// Whether the format applies to the node: its element ancestors from the outermost in, a tag
// switching the format on, a style declaration deciding either way; the nearest opinion wins.
bool HasInlineFormat(const THtmlNode* ATextNode, THtmlEditorInlineFormat AFormat);
// The last declaration of that name, split at every ";" (quotes and parentheses not regarded),
// trimmed, its first "!important" removed.
bool GetInlineStyleValue(std::u16string_view AStyle, std::u16string_view AName, std::u16string& AValue);
// The same for text-decoration and text-decoration-line together.
bool GetTextDecorationValue(std::u16string_view AStyle, std::u16string& AValue);
// The style text of the span that gives the style to the text node; decorations the style
// leaves open are read from the node's ancestors.
std::u16string BuildCharacterStyleCss(const THtmlEditorCharacterStyle& AStyle, const THtmlNode* ATextNode);
// Wraps the characters from..to of the text node in a new span with the style (the node itself
// moves into it, the rest stays beside it as new text nodes without ids); the node, or nullptr
// when the piece is empty or the node has no place in a parent.
THtmlNode* ApplyCharacterStyleToText(const THtmlEditorCharacterStyle& AStyle, THtmlNode* ATextNode, int32_t AFrom,
                                     int32_t ATo);

// The nearest ancestor-or-self that is a paragraph block or a td, th, dd or dt.
THtmlNode* FindParagraphFormatBlock(THtmlNode* ANode);
// "0" within 0.001 of zero, else "0.###" and "px".
std::u16string FormatSpacingPx(double AValue);
// A plain length in px, pt, pc, in, cm or mm (or without unit) as pixels; false for anything
// else, also for a value that is not finite.
bool ParseEditorLengthPx(std::u16string_view AText, double& APixels);
bool ParagraphStyleOfBlock(const THtmlNode* ABlock, THtmlEditorParagraphStyle& AStyle);
// The tag that carries the style; empty for hepsMixed.
std::u16string_view ParagraphStyleTag(THtmlEditorParagraphStyle AStyle);
bool HasBlockLevelChild(const THtmlNode* AElement);

// ---- Plain-text paste and lists: types ----

enum THtmlEditorListKind : uint8_t { helkNone = 0, helkBullet, helkNumbered, helkMixed };
enum THtmlEditorListStyle : uint8_t {
  helsAutomatic = 0,
  helsDisc,
  helsCircle,
  helsSquare,
  helsDecimal,
  helsDecimalLeadingZero,
  helsLowerAlpha,
  helsUpperAlpha,
  helsLowerRoman,
  helsUpperRoman,
  helsNone,
  helsMixed
};

namespace zef::html::detail {
// The work of the last character-formatting operation on this thread: ancestor steps taken
// while reading formats, child entries written while wrapping.
struct TFormatWork {
  uint64_t AncestorSteps = 0;
  uint64_t ChildEntries = 0;
};
const TFormatWork& LastFormatWork();
// The work of the last paragraph operation on this thread: nodes visited while collecting
// blocks, their inline elements and their ancestors.
struct TParagraphWork {
  uint64_t Visits = 0;
};
const TParagraphWork& LastParagraphWork();
}  // namespace zef::html::detail

// ---- Images and objects: types ----

enum THtmlEditorObjectAnchor : uint8_t { heoaInline = 0, heoaCharacter, heoaParagraph, heoaPage };
enum THtmlEditorTextWrap : uint8_t { hetwInline = 0, hetwSquareLeft, hetwSquareRight, hetwTopBottom, hetwInFront };

struct THtmlEditorObjectLayout {
  std::u16string ObjectId;  // a GUID in lower case without braces
  THtmlEditorObjectAnchor Anchor = heoaInline;
  THtmlEditorTextWrap Wrap = hetwInline;
  float OffsetX = 0;
  float OffsetY = 0;
  float DistanceLeft = 0;
  float DistanceTop = 0;
  float DistanceRight = 0;
  float DistanceBottom = 0;
  int32_t ZOrder = 0;
};

class THtmlDomDocument {
 public:
  // Takes the root; gives every node without an id one above all source ids of the text.
  THtmlDomDocument(std::u16string AOriginalHtml, std::unique_ptr<THtmlNode> ARoot);
  ~THtmlDomDocument();
  // Parses with source tracking; the caller owns the result.
  static std::unique_ptr<THtmlDomDocument> Parse(std::u16string_view AHtml);

  THtmlNode* Root() const { return FRoot.get(); }
  bool Modified() const { return FModified; }
  uint64_t Revision() const { return FRevision; }
  uint64_t NextNodeId() const { return FNextNodeId; }
  const std::u16string& OriginalHtml() const { return FOriginalHtml; }

  // Gives every node of the subtree without an id the next id, in pre-order.
  void AssignNodeIds(THtmlNode* ANode);
  THtmlNode* FindNodeById(uint64_t ANodeId);
  void MarkModified();
  void TouchNode(THtmlNode* ANode);
  void SetNodeText(THtmlNode* ANode, std::u16string_view AText);
  void SetAttribute(THtmlNode* ANode, std::u16string_view AName, std::u16string_view AValue);
  void RemoveAttribute(THtmlNode* ANode, std::u16string_view AName);

  std::u16string ToHtml() const;
  std::u16string ToHtmlForExport() const;
  std::u16string ToHtmlForDocumentExport() const;
  // Where the text node's output lies in the serialised document (0-based start, length).
  bool TryGetSerializedTextNodeSpan(uint64_t ANodeId, std::u16string& AHtml, size_t& AStart, size_t& ALength);

  // Editor positions: a node id and an offset in UTF-16 code units (text), 0 or 1 (atoms), or
  // a child gap (containers, normalised to one of the others).
  std::vector<THtmlNode*> EditableTextNodes();
  int32_t EditableTextNodeLogicalIndex(uint64_t ANodeId);
  int32_t EnsureEditorCaretAnchors();
  bool NormalizeEditorRangeById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                                uint64_t& ANormalizedStartNodeId, int32_t& ANormalizedStartOffset,
                                uint64_t& ANormalizedEndNodeId, int32_t& ANormalizedEndOffset);
  THtmlNode* EnsureEditableTextNode(THtmlNode* AReferenceNode);

  bool InsertDefaultTabById(uint64_t ANodeId, int32_t ATextOffset, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool InsertTabById(uint64_t ANodeId, int32_t ATextOffset, float APositionPx, THtmlEditorTabAlignment AAlignment,
                     THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool InsertTabById(uint64_t ANodeId, int32_t ATextOffset, float APositionPx, THtmlEditorTabAlignment AAlignment,
                     THtmlEditorTabLeader ALeader, THtmlNode*& ACaretNode, int32_t& ACaretOffset);

  bool ReplaceTextRange(THtmlNode* AStartNode, int32_t AStartOffset, THtmlNode* AEndNode, int32_t AEndOffset,
                        std::u16string_view AReplacement);
  bool ReplaceTextRangeById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                            std::u16string_view AReplacement);
  bool ReplaceObjectRangeById(uint64_t ANodeId, int32_t AStartOffset, int32_t AEndOffset,
                              std::u16string_view AReplacement, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool ReplaceEditorRangeById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                              std::u16string_view AReplacement, THtmlNode*& ACaretNode, int32_t& ACaretOffset);

  // Character formatting of the text between two text positions (either order); text inside
  // excluded elements and textareas takes no part.
  bool QueryInlineFormatById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                             THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted);
  bool ApplyInlineFormatById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                             THtmlEditorInlineFormat AFormat, bool AEnabled, THtmlNode*& AFormattedStartNode,
                             int32_t& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                             int32_t& AFormattedEndOffset);
  bool ApplyInlineFormatById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                             THtmlEditorInlineFormat AFormat, bool AEnabled, bool AForce,
                             THtmlNode*& AFormattedStartNode, int32_t& AFormattedStartOffset,
                             THtmlNode*& AFormattedEndNode, int32_t& AFormattedEndOffset);
  bool ApplyCharacterStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                               const THtmlEditorCharacterStyle& AStyle, THtmlNode*& AFormattedStartNode,
                               int32_t& AFormattedStartOffset, THtmlNode*& AFormattedEndNode,
                               int32_t& AFormattedEndOffset);

  // Paragraph formatting of the blocks that hold a selection (either order).
  bool CollectParagraphFormatBlocks(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                    int32_t AEndOffset, std::vector<THtmlNode*>& ABlocks);
  bool ApplyBlockStyleProperty(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                               std::u16string_view AProperty, std::u16string_view AValue);
  bool ApplyParagraphAlignmentById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                   int32_t AEndOffset, THtmlEditorParagraphAlignment AAlignment);
  bool ApplyParagraphLineHeightById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                    int32_t AEndOffset, float ALineHeight);
  bool ApplyParagraphSpacingById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                                 float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx);
  bool ApplyParagraphLayoutById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                                float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx, float ALeftIndentPx,
                                float ARightIndentPx, float AFirstLineIndentPx);
  bool AdjustParagraphLineHeightById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                     int32_t AEndOffset, float ADelta);
  bool AdjustParagraphIndentById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                                 int32_t ADeltaPx);
  bool QueryParagraphStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                               THtmlEditorParagraphStyle& AStyle);
  bool ApplyParagraphStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                               THtmlEditorParagraphStyle AStyle);

  // Breaks, deletion and the structural tab.
  bool InsertParagraphBreakById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                                THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool InsertLineBreakById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                           THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  // One step before (ABackwards) or after the caret: a grapheme cluster, an object, a line
  // break, a tab element, a paragraph boundary or an empty paragraph.
  bool DeleteAtById(uint64_t ANodeId, int32_t ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
                    int32_t& ACaretOffset);
  // Indents and outdents list items, moves between table cells (a new row after the last).
  // True when the key was handled; ADocumentChanged tells whether the tree changed.
  bool HandleStructuralTabById(uint64_t ANodeId, int32_t ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
                               int32_t& ACaretOffset, bool& ADocumentChanged);

  // Plain-text paste and lists.
  // Types or pastes text: the range takes the first line, every further line a new paragraph;
  // the style (when not empty) goes to the first non-empty line, later lines inherit it.
  bool ReplaceEditorRangeWithPlainTextById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                           int32_t AEndOffset, std::u16string_view AReplacement,
                                           const THtmlEditorCharacterStyle& AStyle, THtmlNode*& ACaretNode,
                                           int32_t& ACaretOffset);
  bool QueryListKindById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                         THtmlEditorListKind& AListKind);
  bool ToggleListById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                      THtmlEditorListKind AListKind);
  bool QueryListStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                          THtmlEditorListStyle& AListStyle);
  bool SetListStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                        THtmlEditorListStyle AListStyle);
  bool QueryOrderedListStartById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                 int32_t AEndOffset, int32_t& AStart, bool& AExplicit, bool& AReversed);
  bool SetOrderedListStartById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                               int32_t AStart);
  // The list blocks of a range: li elements or blocks that can become one, none inside another.
  bool CollectListBlocks(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                         std::vector<THtmlNode*>& ABlocks);

  // ---- Tables, images and objects, links, clipboard fragments ----
  // Table insertion at a text position: 1 to 63 columns and rows, at most 1000 cells.
  bool CanInsertTableById(uint64_t AReferenceNodeId, int32_t ATextOffset, int32_t AColumns, int32_t ARows);
  bool InsertTableById(uint64_t AReferenceNodeId, int32_t ATextOffset, int32_t AColumns, int32_t ARows,
                       THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  // Rows, columns and cells of the table around the node; every table keeps a grid that builds.
  bool CanInsertTableRowById(uint64_t AReferenceNodeId, bool ABefore);
  bool InsertTableRowById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool CanDeleteTableRowById(uint64_t AReferenceNodeId);
  bool DeleteTableRowById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool CanInsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore);
  bool InsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool CanDeleteTableColumnById(uint64_t AReferenceNodeId);
  bool DeleteTableColumnById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool CanMergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId);
  bool MergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool CanSplitTableCellById(uint64_t AReferenceNodeId);
  bool SplitTableCellById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int32_t& ACaretOffset);
  bool CanSetTableColumnWidthById(uint64_t AReferenceNodeId);
  bool SetTableColumnWidthById(uint64_t AReferenceNodeId, int32_t AWidthPx);

  // Images as objects: inserted at a text position, described, sized and placed.
  bool CanInsertImageById(uint64_t AReferenceNodeId, int32_t ATextOffset);
  bool InsertImageById(uint64_t AReferenceNodeId, int32_t ATextOffset, std::u16string_view ASource,
                       std::u16string_view AAltText, int32_t AWidthPx, int32_t AHeightPx, THtmlNode*& ACaretNode,
                       int32_t& ACaretOffset);
  bool QueryImageById(uint64_t ANodeId, std::u16string& ASource, std::u16string& AAltText, int32_t& AWidthPx,
                      int32_t& AHeightPx, bool& AWidthExplicit, bool& AHeightExplicit);
  bool SetImagePropertiesById(uint64_t ANodeId, std::u16string_view AAltText, int32_t AWidthPx, int32_t AHeightPx,
                              bool AUseExplicitSize);
  bool QueryImageObjectLayoutById(uint64_t ANodeId, THtmlEditorObjectLayout& ALayout);
  bool ImageIsInsideTableCellById(uint64_t ANodeId);
  bool SetImageObjectLayoutById(uint64_t ANodeId, const THtmlEditorObjectLayout& ALayout);
  bool OffsetImageById(uint64_t ANodeId, float ADeltaX, float ADeltaY);
  uint64_t ResolveEditableObjectNodeId(uint64_t ANodeId);
  bool SetEditableObjectGeometryById(uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx, float ADeltaX,
                                     float ADeltaY, bool ASetSize);

  // Links over a text range (either order).
  bool CanSetLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset);
  bool QueryLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                     std::u16string& AHref, std::u16string& ATitle, bool& ATitleExplicit);
  bool SetLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                   std::u16string_view AHref, std::u16string_view ATitle, bool AUseTitle,
                   THtmlNode*& ALinkedStartNode, int32_t& ALinkedStartOffset, THtmlNode*& ALinkedEndNode,
                   int32_t& ALinkedEndOffset);
  bool RemoveLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId, int32_t AEndOffset,
                      THtmlNode*& AUnlinkedStartNode, int32_t& AUnlinkedStartOffset, THtmlNode*& AUnlinkedEndNode,
                      int32_t& AUnlinkedEndOffset);

  // Copy of a range as an HTML fragment (the document does not change) and the sanitised paste.
  bool SerializeEditorRangeFragmentById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                        int32_t AEndOffset, std::u16string& AHtmlFragment, bool APreserveContainer);
  bool ReplaceEditorRangeWithHtmlFragmentById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                              int32_t AEndOffset, std::u16string_view AHtmlFragment,
                                              THtmlNode*& ACaretNode, int32_t& ACaretOffset);

 private:
  bool FModified = false;
  uint64_t FNextNodeId = 0;
  std::unordered_map<uint64_t, THtmlNode*> FNodeIndex;  // nodes owned by FRoot's tree
  bool FNodeIndexDirty = true;
  std::u16string FOriginalHtml;
  uint64_t FRevision = 0;
  std::unique_ptr<THtmlNode> FRoot;
};

std::unique_ptr<THtmlDomDocument> ParseHtmlDocument(std::u16string_view AHtml);

// ---- Tables: the logical grid every table operation works on ----

// A grid holds at most this many slots (rows × columns); a larger table has none and is not
// edited, like an irregular one.
inline constexpr int64_t kHtmlTableGridMaxSlots = 1000000;
// The largest rowspan or colspan, and the largest column a span may reach.
inline constexpr int32_t kHtmlTableMaxSpan = 1000;

struct TTableLogicalCell {
  THtmlNode* Node = nullptr;  // the td or th (not owned)
  int32_t OriginRow = 0;
  int32_t OriginColumn = 0;
  int32_t RowSpan = 1;
  bool RowSpanToEnd = false;  // rowspan "0": to the last row of the row group
  int32_t ColumnSpan = 1;
};

struct TTableLogicalGrid {
  std::vector<THtmlNode*> Rows;
  std::vector<TTableLogicalCell> Cells;
  // Slots[r][c]: 1-based index into Cells of the cell covering the slot, 0 when none.
  std::vector<std::vector<int32_t>> Slots;
  int32_t ColumnCount = 0;
};

// The node itself or its nearest ancestor element whose tag is one of the names (A-Z folded).
THtmlNode* FindAncestorByTags(THtmlNode* ANode, std::initializer_list<std::u16string_view> ATags);
// The table's tr elements in document order; rows of nested tables are not its rows.
std::vector<THtmlNode*> CollectTableRows(THtmlNode* ATable);
// Appends the td and th elements below the node, skipping tables other than ATable.
void CollectTableCells(std::vector<THtmlNode*>& AList, THtmlNode* ANode, THtmlNode* ATable);
// The row's direct td and th children.
std::vector<THtmlNode*> TableRowCells(THtmlNode* ARow);
// False for an irregular table (bad or oversized spans, spans leaving the table or their row
// group, overlaps, rows of unequal width) or one above the slot budget.
bool BuildTableLogicalGrid(THtmlNode* ATable, TTableLogicalGrid& AGrid);
int32_t IndexOfTableLogicalCell(const TTableLogicalGrid& AGrid, const THtmlNode* AElement);
bool ResolveTableCellGrid(THtmlNode* ANode, THtmlNode*& ATable, TTableLogicalGrid& AGrid, int32_t& ACellIndex);
// An empty value counts 1; otherwise only an integer from 1 to 1000.
bool TryReadTableSpan(const THtmlNode* AElement, std::u16string_view AName, int32_t& ACount);
void SetTableSpanAttribute(THtmlNode* AElement, std::u16string_view AName, int32_t ACount);

// ---- Editor positions ----

bool IsEditorAtomNode(const THtmlNode* ANode);
bool IsEditorExcludedElement(const THtmlNode* ANode);
bool IsNodeInDocument(const THtmlDomDocument* ADocument, const THtmlNode* ANode);
void CollectTextNodes(THtmlNode* ANode, std::vector<THtmlNode*>& AList);
void CollectAllNodes(THtmlNode* ANode, std::vector<THtmlNode*>& AList);
THtmlNode* FirstEditorPositionNode(THtmlNode* ANode);
THtmlNode* LastEditorPositionNode(THtmlNode* ANode);
bool IsParagraphBlock(const THtmlNode* ANode);
THtmlNode* FindParagraphBlock(THtmlNode* ANode);
bool IsCaretBlockElement(const THtmlNode* ANode);
// The placeholder span with its one no-break space at the child index (clamped); returns the
// text node. No ids are given.
THtmlNode* InsertPlaceholder(THtmlNode* AParent, int32_t AIndex);
THtmlNode* AppendPlaceholder(THtmlNode* AParent);
THtmlNode* FindPlaceholderAncestor(THtmlNode* ANode);
void RemoveBlankPlaceholders(THtmlNode* ANode);
bool HasNonBlankText(const THtmlNode* ANode);
bool HasCaretContent(const THtmlNode* ANode);
bool HasMeaningfulContent(const THtmlNode* ANode);
bool OrderTextRange(const THtmlDomDocument* ADocument, THtmlNode*& AStartNode, int32_t& AStartOffset,
                    THtmlNode*& AEndNode, int32_t& AEndOffset);
std::unique_ptr<THtmlNode> CloneElementShallow(const THtmlNode* AElement);
THtmlNode* FindChildOnPath(THtmlNode* AAncestor, THtmlNode* ANode);
void MoveAllChildren(THtmlNode* ASource, THtmlNode* ATarget);

// ---- Inline style declarations ----

// The value of the last declaration of that name, trimmed ("!important" stays part of it).
bool TryGetInlineStyleProperty(std::u16string_view AStyle, std::u16string_view AName, std::u16string& AValue);
// The style with the first declaration of that name set (an empty value removes it) and its
// duplicates dropped; every other declaration stays as written.
std::u16string SetInlineStyleProperty(std::u16string_view AStyle, std::u16string_view AName,
                                      std::u16string_view AValue);

// ---- Tabs ----


THtmlNode* FindEditorTabElement(THtmlNode* ANode);

// ---- Breaks, deletion and structural tab ----

// What one split carries: the document for SetNodeText, and the new right-hand text node that
// the split reports and the fix-ups replace.
struct THtmlSplitState {
  THtmlDomDocument* Document = nullptr;
  THtmlNode* Right = nullptr;
};
// Splits the container at the text position: the returned shallow clone (not yet in the tree)
// holds everything to the right. Without a path to the text node the clone is empty.
std::unique_ptr<THtmlNode> SplitSubtreeAt(THtmlSplitState& AState, THtmlNode* AContainer, THtmlNode* ATextNode,
                                          int32_t AOffset);
void ClearScaffoldMarksUpward(THtmlNode* ANode);
void ProtectLeadingSpaces(THtmlSplitState& AState);
void ReplaceEmptyTextByPlaceholder(THtmlSplitState& AState);
THtmlNode* FindEnclosingCell(THtmlNode* ANode);
bool IsInlineOnlyCell(const THtmlNode* ANode);
bool IsBlankForDeletion(const THtmlNode* ANode);
// The first or last text node with non-blank text outside placeholders, in document order.
THtmlNode* FindFirstContentTextNode(THtmlNode* ANode);
THtmlNode* FindLastContentTextNode(THtmlNode* ANode);
// The cluster before (ABackwards) or after the 0-based offset: [AStart, AEnd) in code units.
bool FindGraphemeCluster(std::u16string_view AText, int32_t AOffset, bool ABackwards, int32_t& AStart, int32_t& AEnd);
void StripPlaceholders(THtmlNode* ANode);
THtmlNode* FindSiblingParagraphBlock(THtmlNode* ABlock, bool ABackwards);
THtmlNode* FindPreviousListItem(THtmlNode* AList, int32_t AIndex);
THtmlNode* FindLastChildByTag(THtmlNode* ANode, std::u16string_view ATag);
bool GetOrderedListItemNumber(const THtmlNode* AList, const THtmlNode* AItem, int64_t& ANumber);
void SetListItemValue(THtmlNode* AItem, int64_t ANumber);

// ---- Plain-text paste and lists ----

// The paragraph break at a text position, without resolving ids: a paste breaks line after
// line at the caret the last break left.
bool InsertParagraphBreakAtText(THtmlDomDocument& ADocument, THtmlNode* AText, int32_t AOffset,
                                THtmlNode*& ACaretNode, int32_t& ACaretOffset);
// The CSS name of a list style; empty for helsAutomatic and helsMixed.
std::u16string_view ListStyleTypeName(THtmlEditorListStyle AStyle);
// A list-style-type value (trimmed, A-Z folded; "lower-latin" and "upper-latin" too).
bool ParseListStyleType(std::u16string_view AText, THtmlEditorListStyle& AStyle);
// A "type" attribute of an item or its list: ul knows disc, circle and square, ol the
// case-sensitive first character of 1, a, A, i, I.
bool ListStyleFromTypeAttribute(const THtmlNode* AList, std::u16string_view AValue, THtmlEditorListStyle& AStyle);
bool IsListBlockCandidate(const THtmlNode* ANode);
THtmlEditorListKind ListKindOfBlock(const THtmlNode* ABlock);
THtmlEditorListStyle ListStyleOfItem(const THtmlNode* AItem);
// The tag a list item turns back into: its remembered source tag, else div or p.
std::u16string RestoredListItemTag(const THtmlNode* AItem);

// The parser's text filters of the lean tree, open for their tests.
std::u16string StripLeadingCssRules(std::u16string_view AText);
bool LooksLikeCssText(std::u16string_view AText);

namespace zef::html::detail {
// The scanning work of the last build on this thread, in code units: tests of hostile input
// bound it by the input's length.
struct TParseWork {
  uint64_t LoweredUnits = 0;   // lowered for end-tag searches
  uint64_t SearchedUnits = 0;  // passed over by end-tag and comment searches
  uint64_t TagEndUnits = 0;    // passed over while looking for the ">" of a tag
  uint64_t AttributeLookups = 0;  // entries of a tag's earlier attributes read to find a repeated name
};
const TParseWork& LastParseWork();

// Shared by the editing sources.
std::u16string_view TrimmedView(std::u16string_view s);  // code points up to U+0020 off both ends
// Whether the node is an element of that tag name, in any ASCII case.
bool IsTag(const THtmlNode* ANode, std::u16string_view ATag);
// A td or th element.
bool IsCellTag(const THtmlNode* ANode);
// The child's index in its parent's list, -1 when it has no parent or is not in it.
int32_t IndexOfChild(const THtmlNode* AChild);
// Deletes (frees) the child from its parent's list; false when it is not there.
bool DeleteFromParent(THtmlNode* AChild);
std::unique_ptr<THtmlNode> NewElement(std::u16string_view ATag);
std::unique_ptr<THtmlNode> NewText(std::u16string_view AText);
// Inserts at the index, clamped to 0 .. the number of children; returns the child.
THtmlNode* InsertChildAt(THtmlNode* AParent, int32_t AIndex, std::unique_ptr<THtmlNode> AChild);

// The work of the last grid build on this thread: slots allocated.
struct TGridWork {
  uint64_t Slots = 0;
};
const TGridWork& LastGridWork();
// The work of the last EnsureEditorCaretAnchors on this thread: nodes visited, grids built.
struct TAnchorWork {
  uint64_t Visits = 0;
  uint64_t Grids = 0;
};
const TAnchorWork& LastAnchorWork();

// Tree work on this thread since the caller last reset it: nodes walked to rebuild a
// document's id index, siblings compared to find a child's index. Tests of long pastes and
// toggles bound them by the size of the input.
struct TTreeWork {
  uint64_t IndexedNodes = 0;
  uint64_t ChildSteps = 0;
};
TTreeWork& TreeWork();
// The normalised ends of an editor range as nodes; false when it does not normalise.
bool ResolveNormalizedRange(THtmlDomDocument& ADocument, uint64_t AStartNodeId, int32_t AStartOffset,
                            uint64_t AEndNodeId, int32_t AEndOffset, THtmlNode*& AStart, int32_t& AStartOut,
                            THtmlNode*& AEnd, int32_t& AEndOut);
// The document's text nodes from one of the two to the other, in document order; false when
// either is none of them.
bool TextNodesBetween(THtmlDomDocument& ADocument, const THtmlNode* AFirst, const THtmlNode* ASecond,
                      std::vector<THtmlNode*>& ATexts);
// Whether one of the nodes lies inside another; ancestor steps are added to AVisits.
bool AnyNodeInsideAnother(const std::vector<THtmlNode*>& ANodes, uint64_t& AVisits);
// The work of the last list command on this thread: nodes visited while finding blocks and
// moving items.
struct TListWork {
  uint64_t Visits = 0;
};
const TListWork& LastListWork();
}  // namespace zef::html::detail

// ---- Tables, images and objects, links, clipboard fragments ----

// A new table holds at most this many rows and columns, and cells.
inline constexpr int32_t kHtmlNewTableMaxSide = 63;
inline constexpr int32_t kHtmlNewTableMaxCells = 1000;

enum TTableColumnDefinitionKind : uint8_t { tcdNone = 0, tcdCol, tcdColGroup };
struct TTableColumnDefinition {
  TTableColumnDefinitionKind Kind = tcdNone;
  THtmlNode* Element = nullptr;  // the covering col or colgroup (not owned)
  int32_t Span = 0;
  int32_t StartColumn = 0;
  int32_t DefinedColumns = 0;  // the columns all col and colgroup definitions cover together
};

// The nearest ancestor-or-self that is a paragraph block, a td or a th.
THtmlNode* FindTableAnchorBlock(THtmlNode* ANode);
bool IsTableContainer(const THtmlNode* ANode);
// Non-empty text or an atom outside placeholders.
bool HasEditorContent(const THtmlNode* ANode);
// Splits the element at the text position: the returned copy (without parent) holds what lies
// right of it; nullptr when that has no editor content.
std::unique_ptr<THtmlNode> SplitElementAtTextOffset(THtmlDomDocument& ADocument, THtmlNode* AElement,
                                                    THtmlNode* ATextNode, int32_t AOffset);
// The child index a new cell of the row takes so that it stands left of the cells that start
// right of the column.
int32_t TableCellInsertIndex(const TTableLogicalGrid& AGrid, int32_t ARow, int32_t AColumn);
// The text node of the cell where the caret goes (a placeholder is appended when it has none).
THtmlNode* ResolveTableCellCaretNode(const THtmlDomDocument* ADocument, THtmlNode* ACell);
std::unique_ptr<THtmlNode> CloneElementWithoutId(const THtmlNode* AElement);
bool ResolveTableColumnDefinition(THtmlNode* ATable, int32_t AColumn, int32_t AColumnCount,
                                  TTableColumnDefinition& ADefinition);
void GrowTableColumnDefinition(const TTableColumnDefinition& ADefinition, bool ABefore);
void ShrinkTableColumnDefinition(const TTableColumnDefinition& ADefinition);
THtmlNode* EnsureTableColumnElement(THtmlNode* ATable, const TTableColumnDefinition& ADefinition, int32_t AColumn);

// False for text holding a code point up to U+0020; True with the empty scheme for a relative
// reference; otherwise the scheme before the first ":" in lower case, True when not empty.
bool TryGetUrlScheme(std::u16string_view AUrl, std::u16string& AScheme);
bool IsAllowedLinkUrl(std::u16string_view AUrl);
bool IsAllowedImageSource(std::u16string_view AUrl);
// The img itself, or the first img of a picture (nested pictures searched alike).
THtmlNode* FindImageElement(THtmlNode* ANode);
// "120", "120px", "120.4 PX !important": a positive length up to 32767, rounded.
bool ParsePixelLength(std::u16string_view AText, int32_t& AValue);
// Empty within 0.001 of zero, else "0.###" and "px".
std::u16string FormatPixelValue(float AValue);
// A new object id: a version-4 GUID in lower case without braces.
std::u16string NewEditorObjectId();

bool IsFragmentBlockElement(const THtmlNode* ANode);
// Cleans the subtree in place of everything that could run script, load active content or
// break out of the editor.
void SanitizeClipboardNode(THtmlNode* ANode);
// The style text without comments, escapes and white space, lower-cased, for the word test.
std::u16string NormalizeStyleForCheck(std::u16string_view AStyle);
THtmlNode* FindClipboardFragmentRoot(THtmlNode* ANode);
THtmlNode* FindFirstNonEmptyTextNode(THtmlNode* ANode);

namespace zef::html::detail {
// Deletes the placeholder that holds a caret; its parent and index are where the object
// inserted at the caret goes. False (nothing deleted) when it has no place in a parent.
bool TakePlaceholderPlace(THtmlNode* APlaceholder, THtmlNode*& AParent, int32_t& AIndex);
// The work of the last link change on this thread: child entries written while wrapping or
// dissolving links.
struct TLinkWork {
  uint64_t ChildEntries = 0;
};
const TLinkWork& LastLinkWork();
}  // namespace zef::html::detail
