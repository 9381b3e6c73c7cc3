// The HTML node tree with stable node ids, its parser in two modes, the document that wraps a
// parsed tree, and serialization. Text is UTF-16; positions are 0-based code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"

// The ordinal enters node ids: the order is fixed.
enum THtmlNodeKind : uint8_t { hnDocument = 0, hnElement, hnText, hnComment, hnDoctype, hnRawText };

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
};
const TParseWork& LastParseWork();
}  // namespace zef::html::detail
