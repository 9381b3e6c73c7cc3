// The small tolerant read-only XML tree of the PDF engine: the XFA layout reads its
// packets through it, the office importers their package parts. It never validates and
// never fetches anything; no DTD is processed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An element or a text node (character data or a CDATA section).
class TpdfXmlNode {
 public:
  TpdfXmlNode() = default;
  // Frees the subtree without recursion, so that deeply nested input cannot overflow the stack.
  virtual ~TpdfXmlNode();
  TpdfXmlNode(const TpdfXmlNode&) = delete;
  TpdfXmlNode& operator=(const TpdfXmlNode&) = delete;

  std::string Name;  // qualified name as written; empty for text nodes
  std::string Text;  // character data of a text node
  bool IsText = false;
  TpdfXmlNode* Parent = nullptr;

  // Name after the first colon, or Name itself.
  std::string_view LocalName() const;
  // The first attribute whose name equals AName exactly (prefix included).
  std::string Attr(std::string_view AName, const std::string& ADefault = {}) const;
  // The first attribute whose local name equals ALocal.
  std::string AttrLocal(std::string_view ALocal, const std::string& ADefault = {}) const;
  bool HasAttr(std::string_view AName) const;
  bool HasAttrLocal(std::string_view ALocal) const;
  // The first element child with that local name; nil when none.
  TpdfXmlNode* Child(std::string_view ALocal) const;
  std::vector<TpdfXmlNode*> ChildrenOf(std::string_view ALocal) const;
  std::vector<TpdfXmlNode*> Elements() const;
  // The text of every descendant text node in document order, nothing between the pieces.
  std::string InnerText() const;
  // Depth-first pre-order search among the descendants (not the node itself).
  TpdfXmlNode* Find(std::string_view ALocal) const;

  // Appends a child and makes this node its parent; returns the child.
  TpdfXmlNode* AddChild(std::unique_ptr<TpdfXmlNode> AChild);
  void AddAttr(std::string AName, std::string AValue);
  size_t AttrCount() const { return FAttrNames.size(); }
  const std::string& AttrName(size_t AIndex) const { return FAttrNames.at(AIndex); }
  const std::string& AttrValue(size_t AIndex) const { return FAttrValues.at(AIndex); }
  size_t ChildCount() const { return FChildren.size(); }
  TpdfXmlNode* ChildAt(size_t AIndex) const { return FChildren.at(AIndex).get(); }

 private:
  friend std::unique_ptr<TpdfXmlNode> PdfParseXml(std::string_view, bool);
  std::vector<std::string> FAttrNames;
  std::vector<std::string> FAttrValues;  // entity references decoded
  std::vector<std::unique_ptr<TpdfXmlNode>> FChildren;
};

// The root element of AText, detached; whitespace-only text runs are dropped unless
// AKeepWhitespace. Raises the rtl's Exception "XML ohne Wurzelelement." when the text
// holds no element.
std::unique_ptr<TpdfXmlNode> PdfParseXml(std::string_view AText, bool AKeepWhitespace);
// Named (amp, lt, gt, quot, apos, nbsp) and numeric references decoded; a reference
// name has at most 10 characters.
std::string PdfXmlDecodeEntities(std::string_view AText);

class TZipFile;
// The parsed part of an office package (a UTF-8 byte-order mark dropped, whitespace kept);
// null when the package has no entry of that exact name. Parts larger than 256 MiB when
// unpacked raise the ZIP reader's exception instead of filling memory.
std::unique_ptr<TpdfXmlNode> PdfLoadXmlPart(const TZipFile& AZip, const std::string& APath);

namespace zef::pdf::detail {
// Where a tag whose text starts at APos (after its "<") ends: the first ">" outside a
// quoted stretch, npos when there is none.
size_t PdfXmlTagEnd(std::string_view AText, size_t APos);
}  // namespace zef::pdf::detail
