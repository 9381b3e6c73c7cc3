// The namespace-aware XML tree in which every invoice syntax reads and writes: elements
// with namespace, local name, attributes, one text and child elements.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EeiXmlError, Exception)

// The namespace of the prefix "xml", never declared.
inline constexpr std::string_view kEiXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// Elements nest at most this deep in a parsed document; invoices stay below 20 levels.
inline constexpr int32_t kEiXmlMaxDepth = 256;

struct TeiXmlAttribute {
  std::string NamespaceURI, LocalName, Prefix, Value;
};

// An element's namespace and local name. Names are kept once per process and shared by all
// elements that bear them, so that a document of thousands of elements holds a few dozen
// names and a reader can tell names apart by their Id.
struct TeiXmlName {
  std::string NamespaceURI, LocalName;
  // 1 and up for a shared name, the same for every element of this name; 0 for a name an
  // element keeps alone (past the limits of the shared store).
  uint32_t Id = 0;
};

class TeiXmlNode {
 public:
  TeiXmlNode(std::string ANamespaceURI, std::string ALocalName);
  // Frees the subtree without recursion.
  ~TeiXmlNode();
  TeiXmlNode(const TeiXmlNode&) = delete;
  TeiXmlNode& operator=(const TeiXmlNode&) = delete;

  TeiXmlNode* Parent() const { return FParent; }
  const std::string& NamespaceURI() const { return FName->NamespaceURI; }
  const std::string& LocalName() const { return FName->LocalName; }
  // Equal for two elements of the same namespace and local name; 0: compare the names.
  uint32_t NameId() const { return FName->Id; }
  const std::string& Prefix() const { return FPrefix; }
  void SetPrefix(std::string AValue) { FPrefix = std::move(AValue); }
  const std::string& Text() const { return FText; }
  void SetText(std::string AValue) { FText = std::move(AValue); }
  const std::vector<TeiXmlAttribute>& Attributes() const { return FAttributes; }
  int32_t Count() const { return static_cast<int32_t>(FChildren.size()); }
  int32_t Line() const { return FLine; }
  // Raises EArgumentOutOfRangeException outside 0..Count-1.
  // Inline: the readers and rule judges step through children in their innermost loops.
  TeiXmlNode* GetChild(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) RaiseArgumentOutOfRange();
    return FChildren[static_cast<size_t>(AIndex)].get();
  }
  TeiXmlNode* Children(int32_t AIndex) const { return GetChild(AIndex); }

  // Navigation. The static forms take the node as a pointer and accept nullptr (a
  // missing node): nullptr, no nodes or the empty string come back, so lookups chain
  // without checks: TeiXmlNode::ChildText(TeiXmlNode::Find(root, ns, "A"), ns, "B").
  TeiXmlNode* Find(std::string_view ANamespaceURI, std::string_view ALocalName) const;
  std::vector<TeiXmlNode*> FindAll(std::string_view ANamespaceURI, std::string_view ALocalName) const;
  std::string ChildText(std::string_view ANamespaceURI, std::string_view ALocalName) const;
  std::string Attr(std::string_view ALocalName) const;
  std::string Attr(std::string_view ANamespaceURI, std::string_view ALocalName) const;
  static TeiXmlNode* Find(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName);
  static std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, std::string_view ANamespaceURI,
                                          std::string_view ALocalName);
  static std::string ChildText(const TeiXmlNode* ANode, std::string_view ANamespaceURI,
                               std::string_view ALocalName);
  static std::string Attr(const TeiXmlNode* ANode, std::string_view ALocalName);
  static std::string Attr(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName);

  bool HasAttr(std::string_view ALocalName) const;
  void SetAttr(std::string_view ALocalName, std::string AValue);
  void SetAttr(std::string_view ANamespaceURI, std::string_view ALocalName, std::string AValue);
  // Appends a new child and returns it (owned by this node).
  TeiXmlNode* Add(std::string ANamespaceURI, std::string ALocalName);
  // nullptr and nothing added for an empty text.
  TeiXmlNode* AddText(std::string ANamespaceURI, std::string ALocalName, std::string AText);
  // Takes ownership of a free node (one without parent).
  TeiXmlNode* AddNode(std::unique_ptr<TeiXmlNode> ANode);
  TeiXmlNode* InsertNode(int32_t AIndex, std::unique_ptr<TeiXmlNode> ANode);
  TeiXmlNode* InsertText(int32_t AIndex, std::string ANamespaceURI, std::string ALocalName, std::string AText);
  // Frees the child with its subtree; nothing happens for a node that is no child.
  void RemoveChild(TeiXmlNode* ANode);
  int32_t IndexOfChild(const TeiXmlNode* ANode) const;
  // "/Invoice/InvoiceLine[2]/Item": an index only where same-named siblings exist.
  std::string Path() const;

 private:
  friend class TeiXmlDocument;
  friend class TeiXmlParser;
  explicit TeiXmlNode(const TeiXmlName* AName) : FName(AName) {}
  TeiXmlNode* FParent = nullptr;  // not owning
  const TeiXmlName* FName;        // shared, or FOwnName
  std::unique_ptr<TeiXmlName> FOwnName;
  std::string FPrefix;
  std::string FText;
  std::vector<TeiXmlAttribute> FAttributes;
  std::vector<std::unique_ptr<TeiXmlNode>> FChildren;
  int32_t FLine = 0;
};

class TeiXmlDocument {
 public:
  TeiXmlDocument() = default;
  ~TeiXmlDocument();
  TeiXmlDocument(const TeiXmlDocument&) = delete;
  TeiXmlDocument& operator=(const TeiXmlDocument&) = delete;

  TeiXmlNode* Root() const { return FRoot.get(); }
  // Frees the old root and takes the new one.
  void SetRoot(std::unique_ptr<TeiXmlNode> ARoot);

  // Decodes UTF-16 (by BOM), code page 1252 (by declaration) or UTF-8 and parses.
  // Raises EeiXmlError "XML-Fehler in Zeile %d: %s"; no document is left on failure.
  static std::unique_ptr<TeiXmlDocument> Parse(std::span<const uint8_t> AData);
  // Parses UTF-8 text; ill-formed bytes read as U+FFFD.
  static std::unique_ptr<TeiXmlDocument> ParseString(std::string_view AText);
  static std::unique_ptr<TeiXmlDocument> LoadFromFile(const std::string& AFileName);

  // An empty prefix makes the URI the default namespace; a redeclared URI keeps its place.
  void DeclarePrefix(const std::string& APrefix, const std::string& ANamespaceURI);
  TeiXmlNode* CreateRoot(std::string ANamespaceURI, std::string ALocalName);
  // Raise EeiXmlError "XML: kein Wurzelelement" without root. Prefixes generated while
  // writing are declared in the document and reused by the next call.
  std::string SaveToString(bool AIndent);
  TBytes SaveToBytes(bool AIndent);
  void SaveToFile(const std::string& AFileName);

  // The first fatal error of XML 1.0 that the lenient reading passed over, as "XML-Fehler in
  // Zeile %d: %s" (an attribute given twice, bytes that are no UTF-8, an encoding this reader
  // does not know), with its line; empty for a well-formed document. The tree is read all the
  // same, for showing and converting; a validation reports the fault.
  const std::string& Fault() const { return FFault; }
  int32_t FaultLine() const { return FFaultLine; }
  // The bytes Parse read the document from, shared with whoever keeps them (an invoice read
  // from it, for its schema check); nullptr for a document built or parsed from text.
  const std::shared_ptr<const TBytes>& Source() const { return FSource; }

  const std::map<std::string, std::string>& Prefixes() const { return FPrefixes; }
  const std::vector<std::string>& DeclarationOrder() const { return FOrder; }

 private:
  std::unique_ptr<TeiXmlNode> FRoot;
  std::map<std::string, std::string> FPrefixes;  // namespace URI -> prefix
  std::vector<std::string> FOrder;
  std::string FFault;
  int32_t FFaultLine = 0;
  std::shared_ptr<const TBytes> FSource;
  static std::unique_ptr<TeiXmlDocument> ParseBytes(std::span<const uint8_t> AData);
};

// Escapes for element content (AAttribute false) or a double-quoted attribute value.
std::string EiXmlEscape(std::string_view AText, bool AAttribute);
