/*
 * Reads and replaces the packets of a form's XFA entry and carries values between its datasets
 * packet and the AcroForm fields, in either direction. ScanPacket cuts packet text into pieces;
 * XfaParse builds a TXNode tree from them and XfaWriteNode turns the tree back into text, while
 * XdpPacketSpan uses the same scanner to locate one packet without building a tree. A transfer
 * fetches the packet, parses it, takes the top data element from XfaDataRoot and follows the steps
 * of each field's full name down to a leaf. Values going to the fields pass through a
 * TpdfFormFiller, which must be finished even after an error; values going to the data change the
 * tree, which is then written back through PdfSetXfaPacket.
 */
#include "pdf/forms/zefPdf.Xfa.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::pdf::xfa {

namespace {

// Both SplitStartTag and XdpPacketSpan end a tag name at the first of these characters, so the two
// agree on where a name stops.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class TTok : uint8_t { Text, Raw, Start, End };

// The packet text cut into text runs, raw constructs and tags; ABegin..AEnd covers the
// whole piece. A tag without a closing ">" is raw. AOn returns false to stop.
template <typename F>
void ScanPacket(std::string_view AText, F&& AOn) {
  // The pieces follow each other without gaps or overlap: each begins where the one before ended.
  // Joined again they give the input, which lets callers keep what they don't understand and use
  // the offsets for cutting.
  const size_t n = AText.size();
  size_t pos = 0;
  while (pos < n) {
    const size_t lt = AText.find('<', pos);
    if (lt == std::string_view::npos) {
      AOn(TTok::Text, pos, n);
      return;
    }
    if (lt > pos && !AOn(TTok::Text, pos, lt)) return;
    const std::string_view rest = AText.substr(lt);
    size_t close = std::string_view::npos;
    size_t closeLen = 0;
    // Comments and CDATA sections are tested before the general "<!" case, which they also match.
    // In that case the first ">" would end the piece, even one inside the comment or section.
    if (rest.starts_with("<!--")) {
      // The search begins after the four characters of the opener, so that its own two dashes
      // can't serve as part of the closing mark.
      close = AText.find("-->", lt + 4);
      closeLen = 3;
    } else if (rest.starts_with("<![CDATA[")) {
      close = AText.find("]]>", lt + 9);
      closeLen = 3;
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      close = AText.find('>', lt + 2);
      closeLen = 1;
    } else {
      close = zef::pdf::detail::PdfXmlTagEnd(AText, lt + 1);
      if (close != std::string_view::npos) {
        // A slash right after the opening bracket makes an end tag. A slash before the closing
        // bracket is left in the piece for the callers to detect.
        const bool end = lt + 1 < n && AText[lt + 1] == '/';
        if (!AOn(end ? TTok::End : TTok::Start, lt, close + 1)) return;
        pos = close + 1;
        continue;
      }
    }
    // A construct that is never closed takes the rest of the text as one raw piece, so nothing
    // after it is read as a tag.
    if (close == std::string_view::npos) {
      AOn(TTok::Raw, lt, n);
      return;
    }
    if (!AOn(TTok::Raw, lt, close + closeLen)) return;
    pos = close + closeLen;
  }
}

// Name and attribute text of a start tag's text (between "<" and ">").
void SplitStartTag(std::string_view ATag, TXNode& ANode) {
  // For the tag text a b="1"/ this sets SelfClosing, Name becomes a and Attrs becomes b="1" with
  // its leading blank. The attributes are not parsed: the writer puts Name and Attrs side by side,
  // so the blank must stay in Attrs.
  if (!ATag.empty() && ATag.back() == '/') {
    ANode.SelfClosing = true;
    ATag.remove_suffix(1);
  }
  size_t nameEnd = 0;
  while (nameEnd < ATag.size() && !IsBlank(ATag[nameEnd])) ++nameEnd;
  ANode.Name = std::string(ATag.substr(0, nameEnd));
  ANode.Attrs = std::string(ATag.substr(nameEnd));
}

}  // namespace

// Takes the tree apart with a list instead of recursion, so that deeply nested packets can't
// exhaust the call stack. Each node has lost its children by the time it is destroyed, so its own
// destructor finds nothing left to do.
TXNode::~TXNode() {
  std::vector<std::unique_ptr<TXNode>> pending = std::move(Children);
  while (!pending.empty()) {
    std::unique_ptr<TXNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

// For xfa:data this gives data; a name without a colon is returned whole. The view points into
// Name and is valid only while the node lives and Name is unchanged.
std::string_view TXNode::LocalName() const {
  const std::string_view name = Name;
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The pointers are borrowed: the children still belong to this node.
std::vector<TXNode*> TXNode::ElementChildren() const {
  std::vector<TXNode*> result;
  for (const auto& c : Children)
    if (c->Kind == xnElement) result.push_back(c.get());
  return result;
}

// Joins the text of all levels in document order, walking with a stack of nodes and next-child
// positions. Comments, processing instructions and other raw pieces add nothing; a CDATA section
// adds its content as it stands, without decoding entities.
std::string TXNode::InnerText() const {
  std::string result;
  std::vector<std::pair<const TXNode*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->Children.size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced before anything is pushed: emplace_back below may move the stack's
    // storage, after which the references node and next must not be used.
    const TXNode* child = node->Children[next++].get();
    if (child->Kind == xnText) {
      result += child->Text;
    } else if (child->Kind == xnRaw) {
      std::string_view t = child->Text;
      if (!t.starts_with("<![CDATA[")) continue;
      t.remove_prefix(9);
      // A section left open at the end of the packet has no "]]>" to drop.
      if (t.ends_with("]]>")) t.remove_suffix(3);
      result += t;
    } else if (!child->Children.empty()) {
      stack.emplace_back(child, 0);
    }
  }
  return result;
}

// Replaces everything inside the element, including nested elements and comments, but keeps its
// name and attributes. The old children are destroyed before AValue is read, so AValue must not
// refer to text held by one of them.
void TXNode::SetInnerText(const std::string& AValue) {
  { std::vector<std::unique_ptr<TXNode>> old = std::move(Children); }
  Children.clear();
  // Without this, an element that was self-closing would be written in the short form again when
  // the new value is empty; now it gets a start and an end tag.
  SelfClosing = false;
  if (AValue.empty()) return;
  auto text = std::make_unique<TXNode>(xnText);
  text->Text = AValue;
  AddChild(std::move(text));
}

// Parent is set here, and both the parser and the writer depend on it. The returned pointer stays
// valid when Children grows, since the vector holds only the owning pointers and the nodes stay
// where they are.
TXNode* TXNode::AddChild(std::unique_ptr<TXNode> AChild) {
  AChild->Parent = this;
  Children.push_back(std::move(AChild));
  return Children.back().get();
}

std::unique_ptr<TXNode> XfaParse(std::string_view AText) {
  // The document node is marked by being xnRaw without a Parent; XfaWriteNode recognises it by
  // exactly that. The variable current is the innermost element still open.
  auto document = std::make_unique<TXNode>(xnRaw);
  TXNode* current = document.get();
  ScanPacket(AText, [&](TTok AKind, size_t ABegin, size_t AEnd) {
    const std::string_view piece = AText.substr(ABegin, AEnd - ABegin);
    switch (AKind) {
      case TTok::Text: {
        auto text = std::make_unique<TXNode>(xnText);
        // Text is held decoded, so that values compare directly with field values; the writer
        // escapes it again. Raw pieces are held undecoded because they are written back unchanged.
        text->Text = XfaDecodeEntities(piece);
        current->AddChild(std::move(text));
        break;
      }
      case TTok::Raw: {
        auto raw = std::make_unique<TXNode>(xnRaw);
        raw->Text = std::string(piece);
        current->AddChild(std::move(raw));
        break;
      }
      case TTok::End:
        if (current->Parent) {
          // An end tag closes the innermost open element; its name is not compared with that
          // element's name.
          current = current->Parent;
        } else {  // a surplus end tag at the top (a postamble) is kept as written
          auto raw = std::make_unique<TXNode>(xnRaw);
          raw->Text = std::string(piece);
          current->AddChild(std::move(raw));
        }
        break;
      case TTok::Start: {
        auto element = std::make_unique<TXNode>(xnElement);
        // The piece includes both angle brackets, which are cut off here, leaving the slash of a
        // self-closing tag for SplitStartTag.
        SplitStartTag(piece.substr(1, piece.size() - 2), *element);
        // No element without a name, nor one with a quote in it: its end tag would be read
        // back as the start of a quoted value. Such a tag stays as written.
        if (element->Name.empty() || element->Name.find_first_of("\"'") != std::string::npos) {
          auto raw = std::make_unique<TXNode>(xnRaw);
          raw->Text = std::string(piece);
          current->AddChild(std::move(raw));
          break;
        }
        // Read before the move below, after which element is null. A self-closing element doesn't
        // become current, as no end tag will follow to leave it.
        const bool open = !element->SelfClosing;
        TXNode* added = current->AddChild(std::move(element));
        if (open) current = added;
        break;
      }
    }
    return true;
  });
  // Whatever is still open at the end of the text had no end tag. The mark keeps the writer from
  // adding one, so the text after the packet's last piece stays as it was.
  for (TXNode* open = current; open->Parent; open = open->Parent) open->Unclosed = true;
  return document;
}

// Appends to ABuilder without clearing it. Nesting is handled by the stack, so depth costs heap
// memory and not call stack.
void XfaWriteNode(const TXNode* ANode, std::string& ABuilder) {
  // Each entry: a node and the index of its next child; the end tag follows the last.
  std::vector<std::pair<const TXNode*, size_t>> stack;
  auto open = [&](const TXNode* node) {
    switch (node->Kind) {
      case xnText: ABuilder += XfaEscapeText(node->Text); return;
      case xnRaw:
        if (node->Parent)
          ABuilder += node->Text;
        else  // the document node: its children
          stack.emplace_back(node, 0);
        return;
      case xnElement:
        ABuilder += '<';
        ABuilder += node->Name;
        ABuilder += node->Attrs;
        // Both conditions are needed: an element read as self-closing may have been given children
        // since, and must then be written with separate start and end tags.
        if (node->SelfClosing && node->Children.empty()) {
          ABuilder += "/>";
          return;
        }
        ABuilder += '>';
        stack.emplace_back(node, 0);
        return;
    }
  };
  open(ANode);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < node->Children.size()) {
      // The child position moves on before open runs, because open may push to the stack and
      // invalidate the references node and next.
      open(node->Children[next++].get());
      continue;
    }
    if (node->Kind == xnElement && !node->Unclosed) {
      ABuilder += "</";
      ABuilder += node->Name;
      ABuilder += '>';
    }
    stack.pop_back();
  }
}

std::string XfaToXml(const TXNode* ANode) {
  std::string result;
  XfaWriteNode(ANode, result);
  return result;
}

std::string XfaDecodeEntities(std::string_view AText) {
  // Tolerant like the package reader, but with no limit on a name's length and no "nbsp".
  static const TXmlDecodeOptions kOptions{.AmpersandEndsName = false,
                                          .DecimalSign = true,
                                          .BadNumber = {TXmlRefAction::Replace, U'?'},
                                          .BadCodePoint = {TXmlRefAction::Replace, 0xFFFD}};
  if (AText.find('&') == std::string_view::npos) return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  XmlDecodeText(AText, out, kOptions);
  return out;
}

// Meant for text between tags: quotes are left alone, so the result doesn't suit attribute values.
// The ampersand must be escaped too, or a decoded value that happens to look like an entity would
// be decoded a second time on the next read.
std::string XfaEscapeText(std::string_view AText) {
  if (AText.find_first_of("&<>") == std::string_view::npos) return std::string(AText);
  std::string out;
  out.reserve(AText.size() + 16);
  for (const char c : AText) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Text that is no number, such as an empty string or "*", gives 0, the first element of that name.
// A number too large for int32_t, such as 99999999999, gives -1, which matches nothing, instead of
// falling back to the first element.
int32_t XfaStepIndex(std::string_view AText) {
  int32_t v = 0;
  if (TryStrToInt(AText, v)) return v;
  const std::string_view digits = AText.substr(!AText.empty() && AText[0] == '-' ? 1 : 0);
  const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? -1 : 0;
}

// For form1[0].#subform[0].Name[2] the result is form1 with index 0 and Name with index 2. Steps
// that are empty or start with "#" are dropped, as they have no counterpart by name in the data.
std::vector<TSeg> XfaSplitSom(std::string_view AName) {
  std::vector<TSeg> result;
  size_t start = 0;
  for (;;) {
    const size_t dot = AName.find('.', start);
    const std::string_view piece = AName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    TSeg seg;
    const size_t open = piece.find('[');
    if (open != std::string_view::npos) {
      const size_t close = piece.find(']');
      // A bracket that is not closed after it opens counts as index 0; the name still ends at the
      // opening bracket.
      seg.Index = close != std::string_view::npos && close > open ? XfaStepIndex(piece.substr(open + 1, close - open - 1)) : 0;
      seg.Name = std::string(piece.substr(0, open));
    } else {
      seg.Name = std::string(piece);
    }
    if (!seg.Name.empty() && seg.Name[0] != '#') result.push_back(std::move(seg));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return result;
}

TXNode* XfaDataRoot(TXNode* ARoot) {
  if (!ARoot) return nullptr;
  std::vector<TXNode*> stack{ARoot};
  while (!stack.empty()) {
    TXNode* node = stack.back();
    stack.pop_back();
    if (node->Kind == xnElement && node->LocalName() == "data") {
      // Text such as line breaks between the tags is passed over to reach the first element. A
      // data element without any element child ends the search with nil.
      for (const auto& c : node->Children)
        if (c->Kind == xnElement) return c.get();
      return nullptr;
    }
    for (const auto& c : node->Children) stack.push_back(c.get());
  }
  return nullptr;
}

// The first step must name ARoot itself, and its index is not looked at; the remaining steps each
// go down one level.
TXNode* XfaFindBySom(TXNode* ARoot, const std::vector<TSeg>& ASegs) {
  if (!ARoot || ASegs.empty() || ARoot->LocalName() != ASegs[0].Name) return nullptr;
  TXNode* current = ARoot;
  for (size_t s = 1; s < ASegs.size(); ++s) {
    TXNode* next = nullptr;
    int32_t count = 0;
    for (const auto& c : current->Children) {
      if (c->Kind != xnElement || c->LocalName() != ASegs[s].Name) continue;
      // Only elements with the same local name are counted, from 0. Among the children a, b, a,
      // index 1 picks the second a, since b doesn't count. A negative index never matches, so the
      // path then leads nowhere.
      if (count++ == ASegs[s].Index) {
        next = c.get();
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return current;
}

}  // namespace zef::pdf::xfa

using namespace zef::pdf::xfa;

namespace {

// The stream of the named pair in the array form; nil when absent.
TpdfStream* ArrayPacketStream(TpdfDocument* ADocument, const TpdfArray* AArray, std::string_view AName) {
  // Names stand at even positions, each followed by its stream. The bound i + 1 leaves out a last
  // name that has no partner.
  for (int32_t i = 0; i + 1 < AArray->Count(); i += 2) {
    const TpdfString* name = PdfCast<TpdfString>(ADocument->Resolve(AArray->Items(i)));
    if (!name || name->AsText() != AName) continue;
    if (TpdfStream* stream = ADocument->ResolveStream(AArray->Items(i + 1))) return stream;
  }
  return nullptr;
}

// Byte offsets, with End one past the last byte. Begin may be set while Found is false, when the
// packet starts but never ends, so Found has to be checked first.
struct TSpan {
  size_t Begin = 0, End = 0;
  bool Found = false;
};

// In a whole XDP text: the element among the children of the root whose name is exactly
// the packet name, with or without "xfa:", from its start tag through its end tag.
TSpan XdpPacketSpan(std::string_view AText, std::string_view AName) {
  TSpan span;
  // Counts the open elements: 0 outside the root, 1 directly inside it. The root's start tag makes
  // it 1, the packet's start tag 2, and the end tag that brings it back to 1 closes the packet.
  size_t depth = 0;
  bool rootSeen = false;
  bool inPacket = false;
  ScanPacket(AText, [&](TTok AKind, size_t ABegin, size_t AEnd) {
    if (AKind == TTok::End) {
      if (depth > 0) --depth;
      if (depth == 0 && rootSeen) return false;  // the root ended without the packet
      if (inPacket && depth == 1) {
        span.End = AEnd;
        span.Found = true;
        return false;
      }
      return true;
    }
    if (AKind != TTok::Start) return true;
    const std::string_view tag = AText.substr(ABegin + 1, AEnd - ABegin - 2);
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    if (depth == 0) rootSeen = true;
    // An element of the same name deeper in the tree is no packet, so names are compared only at
    // depth 1.
    if (depth == 1 && !inPacket) {
      std::string_view name = tag.substr(0, selfClosing ? tag.size() - 1 : tag.size());
      size_t k = 0;
      while (k < name.size() && !IsBlank(name[k])) ++k;
      name = name.substr(0, k);
      if (name.starts_with("xfa:")) name.remove_prefix(4);
      if (name == AName) {
        span.Begin = ABegin;
        if (selfClosing) {
          span.End = AEnd;
          span.Found = true;
          return false;
        }
        inPacket = true;
      }
    }
    if (!selfClosing) ++depth;
    return true;
  });
  return span;
}

TBytes Utf8Bytes(std::string_view AText) { return TBytes(AText.begin(), AText.end()); }

// Setting bit 0x20 turns an ASCII capital into its small letter, so "True" and "TRUE" match as
// well.
bool IsTrueText(const std::string& s) {
  return s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' && (s[3] | 0x20) == 'e';
}

// The leaf data node of a field: nil for a group or a path leading nowhere.
zef::pdf::xfa::TXNode* FieldDataNode(zef::pdf::xfa::TXNode* ADataRoot, const TpdfField& AField) {
  // An element that contains other elements is a group and has no value of its own; writing text
  // to it would wipe out its content.
  zef::pdf::xfa::TXNode* node = XfaFindBySom(ADataRoot, XfaSplitSom(AField.FullName));
  if (!node) return nullptr;
  for (const auto& c : node->Children)
    if (c->Kind == xnElement) return nullptr;
  return node;
}

}  // namespace

TpdfObject* XfaObject(TpdfDocument* ADocument) {
  TpdfDict* catalog = ADocument->Catalog();
  TpdfDict* acro = catalog ? ADocument->DictDict(catalog, "AcroForm") : nullptr;
  return acro ? ADocument->Resolve(acro->Get("XFA")) : nullptr;
}

// The bytes are taken over one for one, with no conversion of the character encoding.
std::string XfaStreamText(TpdfDocument* ADocument, const TpdfStream* AStream) {
  const TBytes data = ADocument->StreamData(AStream);
  return std::string(data.begin(), data.end());
}

// In the array form the packet is the whole stream; in the single-stream form it is cut out of the
// text, its own tags included. A packet that is missing and one that is empty both give an empty
// string.
std::string PdfXfaPacket(TpdfDocument* ADocument, std::string_view AName) {
  TpdfObject* xfa = XfaObject(ADocument);
  if (const TpdfArray* array = PdfCast<TpdfArray>(xfa)) {
    const TpdfStream* stream = ArrayPacketStream(ADocument, array, AName);
    return stream ? XfaStreamText(ADocument, stream) : std::string();
  }
  if (const TpdfStream* stream = PdfCast<TpdfStream>(xfa)) {
    const std::string text = XfaStreamText(ADocument, stream);
    const TSpan span = XdpPacketSpan(text, AName);
    return span.Found ? text.substr(span.Begin, span.End - span.Begin) : std::string();
  }
  return {};
}

// Replaces an existing packet and does nothing when there is none. In the single-stream form AText
// takes the place of the whole element, so it must bring its own start and end tags, as the result
// of PdfXfaPacket does.
void PdfSetXfaPacket(TpdfDocument* ADocument, std::string_view AName, std::string_view AText) {
  TpdfObject* xfa = XfaObject(ADocument);
  if (const TpdfArray* array = PdfCast<TpdfArray>(xfa)) {
    if (TpdfStream* stream = ArrayPacketStream(ADocument, array, AName)) PdfSetStreamData(stream, Utf8Bytes(AText), true);
    return;
  }
  if (TpdfStream* stream = PdfCast<TpdfStream>(xfa)) {
    const std::string text = XfaStreamText(ADocument, stream);
    const TSpan span = XdpPacketSpan(text, AName);
    if (!span.Found || span.End == span.Begin) return;
    // Only the span is exchanged. With a span from 100 to 250, bytes 0 to 99 and those from 250 on
    // are copied unchanged around the new text.
    std::string updated = text.substr(0, span.Begin);
    updated += AText;
    updated.append(text, span.End, std::string::npos);
    PdfSetStreamData(stream, Utf8Bytes(updated), true);
  }
}

// A true NeedsRendering decides for dynamic, whatever the fields are. Otherwise the form is static
// if the AcroForm lists at least one field, and dynamic if it lists none.
TpdfXfaKind PdfXfaKind(TpdfDocument* ADocument) {
  if (!XfaObject(ADocument)) return TpdfXfaKind::xkNone;
  // Needs no null check: XfaObject returns an object only when it went through the catalog and its
  // AcroForm.
  TpdfDict* catalog = ADocument->Catalog();
  const TpdfBool* needs = PdfCast<TpdfBool>(ADocument->Resolve(catalog->Get("NeedsRendering")));
  if (needs && needs->Value()) return TpdfXfaKind::xkDynamic;
  const TpdfArray* fields = ADocument->DictArray(ADocument->DictDict(catalog, "AcroForm"), "Fields");
  return fields && fields->Count() > 0 ? TpdfXfaKind::xkStatic : TpdfXfaKind::xkDynamic;
}

// The AcroForm and its fields stay. NeedsRendering goes even when there is no AcroForm, since
// PdfXfaKind reads it together with the XFA entry.
void PdfRemoveXfa(TpdfDocument* ADocument) {
  TpdfDict* catalog = ADocument->Catalog();
  if (!catalog) return;
  if (TpdfDict* acro = ADocument->DictDict(catalog, "AcroForm")) acro->Remove("XFA");
  catalog->Remove("NeedsRendering");
}

// Returns the number of fields stored. Fields whose value already agrees, or that have no leaf in
// the data, are left untouched and keep their appearances.
int32_t PdfXfaDataToFields(TpdfDocument* ADocument) {
  const std::string packet = PdfXfaPacket(ADocument, "datasets");
  if (packet.empty()) return 0;
  const std::unique_ptr<zef::pdf::xfa::TXNode> tree = XfaParse(packet);
  zef::pdf::xfa::TXNode* root = XfaDataRoot(tree.get());
  if (!root) return 0;
  TpdfFormFiller filler(ADocument, nullptr);
  int32_t count = 0;
  try {
    for (const TpdfField& field : PdfReadFields(ADocument)) {
      const zef::pdf::xfa::TXNode* node = FieldDataNode(root, field);
      if (!node) continue;
      const std::string v = node->InnerText();
      switch (field.FieldType) {
        case ftText:
          if (v == field.Value) break;
          filler.SetText(field.FullName, v);
          ++count;
          break;
        case ftCheckBox: {
          // A box is on for "1", for "true" in any case, or for the on-state of one of its
          // widgets: with the on-state Yes, the data value Yes checks it. The test for an empty
          // OnState keeps an empty data value from counting as on.
          bool on = v == "1" || IsTrueText(v);
          for (const TpdfWidget& w : field.Widgets) on = on || (!w.OnState.empty() && w.OnState == v);
          // Compares the states and not the texts, so "true" in the data and Yes in the field
          // count as equal.
          if (on == field.Checked()) break;
          filler.SetChecked(field.FullName, on);
          ++count;
          break;
        }
        case ftRadio:
          if (v == field.Value) break;
          filler.SetRadio(field.FullName, v);
          ++count;
          break;
        case ftCombo:
        case ftList:
          if (v == field.Value) break;
          filler.SetChoice(field.FullName, v);
          ++count;
          break;
        default: break;
      }
    }
  } catch (...) {
    // The appearances made before the error still need their fonts.
    try {
      filler.Finish();
    } catch (...) {
    }
    // Passes on the first error; one raised by Finish in the handler above is dropped so that it
    // can't hide the cause.
    throw;
  }
  filler.Finish();
  return count;
}

// The reverse of PdfXfaDataToFields. Only leaves already present in the data are changed, none are
// created, and the result is the number of changed leaves.
int32_t PdfFieldsToXfaData(TpdfDocument* ADocument) {
  const std::string packet = PdfXfaPacket(ADocument, "datasets");
  if (packet.empty()) return 0;
  const std::unique_ptr<zef::pdf::xfa::TXNode> tree = XfaParse(packet);
  zef::pdf::xfa::TXNode* root = XfaDataRoot(tree.get());
  if (!root) return 0;
  int32_t count = 0;
  for (const TpdfField& field : PdfReadFields(ADocument)) {
    zef::pdf::xfa::TXNode* node = FieldDataNode(root, field);
    if (!node) continue;
    // A check box is written as 1 or 0, whatever its on-state is called. For other fields the
    // value Off becomes empty text, and the rest is written as it stands.
    const std::string value = field.FieldType == ftCheckBox ? std::string(1, field.Checked() ? '1' : '0')
                              : field.Value == "Off"       ? std::string()
                                                           : field.Value;
    // Skipping equal values also preserves comments and CDATA sections inside the leaf, which
    // SetInnerText would replace.
    if (node->InnerText() == value) continue;
    node->SetInnerText(value);
    ++count;
  }
  // Written once after the loop, and only after a change, so a packet that already agrees keeps
  // its exact bytes.
  if (count > 0) PdfSetXfaPacket(ADocument, "datasets", XfaToXml(tree.get()));
  return count;
}
