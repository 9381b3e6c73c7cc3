// XFA forms: the packet tree that rewrites packets faithfully, SOM paths to data nodes,
// the packets of the AcroForm's XFA entry, the kind of XFA form, and the data
// synchronisation of static XFA forms with the AcroForm fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TpdfDocument;
class TpdfObject;
class TpdfStream;

namespace zef::pdf::xfa {

enum TXKind : uint8_t { xnElement = 0, xnText = 1, xnRaw = 2 };

// One node of a packet. Comments, CDATA sections, processing instructions, declarations
// and the attribute text of start tags are kept as written.
class TXNode {
 public:
  explicit TXNode(TXKind AKind) : Kind(AKind) {}
  // Frees the subtree without recursion.
  virtual ~TXNode();
  TXNode(const TXNode&) = delete;
  TXNode& operator=(const TXNode&) = delete;

  const TXKind Kind;
  std::string Name;   // element: qualified name as written
  std::string Attrs;  // element: rest of the start tag after the name, without a final "/"
  std::string Text;   // text: decoded character data; raw: the construct verbatim
  bool SelfClosing = false;
  // Element: still open when the packet text ended; written without an end tag, as read.
  bool Unclosed = false;
  std::vector<std::unique_ptr<TXNode>> Children;
  TXNode* Parent = nullptr;

  std::string_view LocalName() const;
  std::vector<TXNode*> ElementChildren() const;
  // Text children, CDATA content and the text of element children, in order.
  std::string InnerText() const;
  // Replaces all children by one text child (none for an empty value).
  void SetInnerText(const std::string& AValue);
  TXNode* AddChild(std::unique_ptr<TXNode> AChild);
};

// One step of a SOM path: element local name and zero-based occurrence index.
struct TSeg {
  std::string Name;
  int32_t Index = 0;
};

// The document node (raw, no parent) of a packet; never fails.
std::unique_ptr<TXNode> XfaParse(std::string_view AText);
void XfaWriteNode(const TXNode* ANode, std::string& ABuilder);
std::string XfaToXml(const TXNode* ANode);
// amp, lt, gt, quot, apos and numeric references; no "nbsp" and no length limit.
std::string XfaDecodeEntities(std::string_view AText);
// "&", "<" and ">" escaped for a text node.
std::string XfaEscapeText(std::string_view AText);
// Steps of a dotted field name; unnamed steps ("#subform[0]") are dropped.
std::vector<TSeg> XfaSplitSom(std::string_view AName);
// The index of a step ("name[3]"): 0 for text that is no number; -1, which names no node, for
// a number past 32 bits, so that [4294967296] never wraps round to the first node.
int32_t XfaStepIndex(std::string_view AText);
// The first element below a "data" element (later siblings searched first); nil when none.
TXNode* XfaDataRoot(TXNode* ARoot);
// The node the path names from ARoot (the first step names ARoot itself); nil when none.
TXNode* XfaFindBySom(TXNode* ARoot, const std::vector<TSeg>& ASegs);

}  // namespace zef::pdf::xfa

// Scoped: the cross-reference table has an xkNone of its own.
enum class TpdfXfaKind : uint8_t { xkNone = 0, xkStatic = 1, xkDynamic = 2 };

// The AcroForm's XFA entry resolved; nil without AcroForm or XFA.
TpdfObject* XfaObject(TpdfDocument* ADocument);
// The stream's data after its non-image filters, as UTF-8 text.
std::string XfaStreamText(TpdfDocument* ADocument, const TpdfStream* AStream);
// The text of one packet; empty when it is not there.
std::string PdfXfaPacket(TpdfDocument* ADocument, std::string_view AName);
// Replaces the text of one packet (compressed); nothing when it is not there.
void PdfSetXfaPacket(TpdfDocument* ADocument, std::string_view AName, std::string_view AText);
TpdfXfaKind PdfXfaKind(TpdfDocument* ADocument);
// Removes the XFA entry and the catalog's NeedsRendering flag.
void PdfRemoveXfa(TpdfDocument* ADocument);
// XFA data values into the AcroForm fields of a static form; the number of fields changed.
// An error of the filler passes on after the appearances made so far got their fonts.
int32_t PdfXfaDataToFields(TpdfDocument* ADocument);
// AcroForm field values into the XFA data; the number of data values changed.
int32_t PdfFieldsToXfaData(TpdfDocument* ADocument);
