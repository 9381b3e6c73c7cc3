/*
 * Turns XML text into a tree of nodes that own their children, and answers queries on that tree.
 * PdfLoadXmlPart takes a part from a zip and hands it to PdfParseXml, which makes one forward
 * pass, keeps a pointer to the open element and lets PdfXmlTagEnd find where each tag stops. Text
 * runs and attribute values pass through PdfXmlDecodeEntities before they are stored, so the
 * queries see decoded strings. Parsing is lenient: constructs cut off by the end of the input are
 * closed there, and the one error the parser raises itself is for a text without any element.
 * Walks over the tree use explicit stacks, so nesting depth costs heap and not call stack.
 */
#include "pdf/core/zefPdf.MiniXml.h"

#include <utility>

#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

constexpr bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Cuts at the first colon: "w:p" gives "p", and a name without a colon comes back whole. The
// result is a view into AName and lives no longer than it.
std::string_view LocalPart(std::string_view AName) {
  const size_t colon = AName.find(':');
  return colon == std::string_view::npos ? AName : AName.substr(colon + 1);
}

}  // namespace

namespace zef::pdf::detail {

// APos lies just behind the "<". A ">" inside quotes does not end the tag: for <a t="x>y"> and
// APos 1 the first ">" is at 7, but the quote opened at 5 closes at 9, so the result is 10.
// Returns npos when the tag or a quote in it never closes.
size_t PdfXmlTagEnd(std::string_view AText, size_t APos) {
  const size_t gt = AText.find('>', APos);
  // Only the stretch before the first ">" is searched for quotes, so many tags stay linear.
  const std::string_view head = AText.substr(APos, gt == std::string_view::npos ? std::string_view::npos : gt - APos);
  const size_t quote = head.find_first_of("\"'");
  if (quote == std::string_view::npos) return gt;
  size_t i = APos + quote;
  while (i < AText.size()) {
    const char c = AText[i];
    if (c == '>') return i;
    if (c == '"' || c == '\'') {
      const size_t close = AText.find(c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 1;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace zef::pdf::detail

// Frees the subtree in a loop, since nested destructors would recurse once per level and a deeply
// nested document could exhaust the stack.
TpdfXmlNode::~TpdfXmlNode() {
  std::vector<std::unique_ptr<TpdfXmlNode>> pending = std::move(FChildren);
  while (!pending.empty()) {
    std::unique_ptr<TpdfXmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->FChildren) pending.push_back(std::move(child));
    // The moved-from pointers left here are null. Without the clear, the node's own destructor
    // would collect them and dereference one.
    node->FChildren.clear();
  }
}

std::string_view TpdfXmlNode::LocalName() const { return LocalPart(Name); }

// Compares the full name, prefix included. Names and values share an index, and of duplicate
// attributes the first one written wins.
std::string TpdfXmlNode::Attr(std::string_view AName, const std::string& ADefault) const {
  for (size_t i = 0; i < FAttrNames.size(); ++i)
    if (FAttrNames[i] == AName) return FAttrValues[i];
  return ADefault;
}

// Ignores prefixes on the stored names, so "a:id" and "b:id" both match "id" and the earlier one
// is returned. ALocal itself must come without a prefix.
std::string TpdfXmlNode::AttrLocal(std::string_view ALocal, const std::string& ADefault) const {
  for (size_t i = 0; i < FAttrNames.size(); ++i)
    if (LocalPart(FAttrNames[i]) == ALocal) return FAttrValues[i];
  return ADefault;
}

bool TpdfXmlNode::HasAttrLocal(std::string_view ALocal) const {
  for (const std::string& n : FAttrNames)
    if (LocalPart(n) == ALocal) return true;
  return false;
}

bool TpdfXmlNode::HasAttr(std::string_view AName) const {
  for (const std::string& n : FAttrNames)
    if (n == AName) return true;
  return false;
}

// Looks at direct children only; Find searches the whole subtree. The node returned stays owned by
// this one.
TpdfXmlNode* TpdfXmlNode::Child(std::string_view ALocal) const {
  for (const auto& c : FChildren)
    if (!c->IsText && c->LocalName() == ALocal) return c.get();
  return nullptr;
}

std::vector<TpdfXmlNode*> TpdfXmlNode::ChildrenOf(std::string_view ALocal) const {
  std::vector<TpdfXmlNode*> result;
  for (const auto& c : FChildren)
    if (!c->IsText && c->LocalName() == ALocal) result.push_back(c.get());
  return result;
}

std::vector<TpdfXmlNode*> TpdfXmlNode::Elements() const {
  std::vector<TpdfXmlNode*> result;
  for (const auto& c : FChildren)
    if (!c->IsText) result.push_back(c.get());
  return result;
}

// Joins the text nodes of the subtree in document order: <a>x<b>y</b>z</a> gives "xyz". Each stack
// entry holds a node and the index of its next child to visit.
std::string TpdfXmlNode::InnerText() const {
  std::string result;
  std::vector<std::pair<const TpdfXmlNode*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->FChildren.size()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before the push below: emplace_back may reallocate the stack, which
    // invalidates the references node and next.
    const TpdfXmlNode* child = node->FChildren[next++].get();
    if (child->IsText)
      result += child->Text;
    else if (!child->FChildren.empty())
      stack.emplace_back(child, 0);
  }
  return result;
}

// Depth first in document order, testing an element before its descendants. The starting node
// itself is not tested.
TpdfXmlNode* TpdfXmlNode::Find(std::string_view ALocal) const {
  std::vector<std::pair<const TpdfXmlNode*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->FChildren.size()) {
      stack.pop_back();
      continue;
    }
    TpdfXmlNode* child = node->FChildren[next++].get();
    if (child->IsText) continue;
    if (child->LocalName() == ALocal) return child;
    if (!child->FChildren.empty()) stack.emplace_back(child, 0);
  }
  return nullptr;
}

// Takes ownership and sets the back link that the parser follows at an end tag. The returned
// pointer survives later additions, because the vector moves the owning pointers and not the
// nodes.
TpdfXmlNode* TpdfXmlNode::AddChild(std::unique_ptr<TpdfXmlNode> AChild) {
  AChild->Parent = this;
  FChildren.push_back(std::move(AChild));
  return FChildren.back().get();
}

void TpdfXmlNode::AddAttr(std::string AName, std::string AValue) {
  FAttrNames.push_back(std::move(AName));
  FAttrValues.push_back(std::move(AValue));
}

namespace {

// APos is the position behind the element name. Each round consumes at least one character of a
// name, so the loop ends; an attribute without "=" is stored with an empty value.
void ReadAttributes(TpdfXmlNode& ANode, std::string_view ATag, size_t APos) {
  const size_t n = ATag.size();
  size_t i = APos;
  for (;;) {
    while (i < n && (IsXmlBlank(ATag[i]) || ATag[i] == '/')) ++i;
    if (i >= n) return;
    const size_t nameStart = i;
    while (i < n && !IsXmlBlank(ATag[i]) && ATag[i] != '/' && ATag[i] != '=') ++i;
    if (i == nameStart) return;  // "=" without a name: the rest is ignored
    std::string name(ATag.substr(nameStart, i - nameStart));
    while (i < n && IsXmlBlank(ATag[i])) ++i;
    std::string_view value;
    if (i < n && ATag[i] == '=') {
      ++i;
      while (i < n && IsXmlBlank(ATag[i])) ++i;
      if (i < n && (ATag[i] == '"' || ATag[i] == '\'')) {
        const char quote = ATag[i++];
        size_t close = ATag.find(quote, i);
        // A quote that never closes gives the value the rest of the tag.
        if (close == std::string_view::npos) close = n;
        value = ATag.substr(i, close - i);
        i = close < n ? close + 1 : n;
      } else {
        const size_t start = i;
        while (i < n && !IsXmlBlank(ATag[i])) ++i;
        value = ATag.substr(start, i - start);
      }
    }
    ANode.AddAttr(std::move(name), PdfXmlDecodeEntities(value));
  }
}

}  // namespace

std::unique_ptr<TpdfXmlNode> PdfParseXml(std::string_view AText, bool AKeepWhitespace) {
  // A temporary parent for whatever stands at top level. Its own Parent is null, which keeps
  // surplus end tags from climbing above it.
  TpdfXmlNode document;
  TpdfXmlNode* current = &document;
  const size_t n = AText.size();
  size_t pos = 0;
  while (pos <= n) {
    size_t lt = AText.find('<', pos);
    const size_t runEnd = lt == std::string_view::npos ? n : lt;
    if (runEnd > pos) {
      const std::string_view run = AText.substr(pos, runEnd - pos);
      bool keep = AKeepWhitespace;
      // Bytes above 0x20 make a run worth keeping. The cast matters where char is signed: UTF-8
      // bytes from 0x80 up would otherwise compare as negative and count as blank. The test sees
      // the raw text, so a run of just "&#32;" is kept.
      for (size_t k = 0; !keep && k < run.size(); ++k) keep = static_cast<unsigned char>(run[k]) > 0x20;
      if (keep) {
        auto text = std::make_unique<TpdfXmlNode>();
        text->IsText = true;
        text->Text = PdfXmlDecodeEntities(run);
        current->AddChild(std::move(text));
      }
    }
    if (lt == std::string_view::npos) break;
    const std::string_view rest = AText.substr(lt);
    if (rest.starts_with("<!--")) {
      const size_t close = AText.find("-->", lt);
      if (close == std::string_view::npos) break;
      pos = close + 3;
    } else if (rest.starts_with("<![CDATA[")) {
      const size_t start = lt + 9;
      const size_t close = AText.find("]]>", start);
      auto text = std::make_unique<TpdfXmlNode>();
      text->IsText = true;
      // CDATA is stored as written, without entity decoding, and is kept even when blank. This
      // branch has to precede the "<!" test, which would match it too.
      text->Text = std::string(AText.substr(start, (close == std::string_view::npos ? n : close) - start));
      current->AddChild(std::move(text));
      if (close == std::string_view::npos) break;
      pos = close + 3;
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      const size_t close = AText.find('>', lt);
      if (close == std::string_view::npos) break;
      pos = close + 1;
    } else {
      const size_t close = zef::pdf::detail::PdfXmlTagEnd(AText, lt + 1);
      const size_t tagEnd = close == std::string_view::npos ? n : close;
      const std::string_view tag = AText.substr(lt + 1, tagEnd - lt - 1);
      // An unclosed tag reaches to the end of the text; n + 1 then ends the loop after its element
      // has been added.
      pos = close == std::string_view::npos ? n + 1 : close + 1;
      if (!tag.empty() && tag[0] == '/') {
        // The name in the end tag is not compared: any end tag closes the innermost open element.
        if (current->Parent) current = current->Parent;
        continue;
      }
      size_t nameEnd = 0;
      while (nameEnd < tag.size() && !IsXmlBlank(tag[nameEnd]) && tag[nameEnd] != '/') ++nameEnd;
      auto element = std::make_unique<TpdfXmlNode>();
      element->Name = std::string(tag.substr(0, nameEnd));
      ReadAttributes(*element, tag, nameEnd);
      TpdfXmlNode* added = current->AddChild(std::move(element));
      // A trailing "/" leaves current unchanged, so what follows becomes a sibling and not a
      // child.
      if (tag.empty() || tag.back() != '/') current = added;
    }
  }
  // The first top-level element becomes the root; text before it and nodes after it are destroyed
  // with document.
  for (size_t i = 0; i < document.FChildren.size(); ++i) {
    if (document.FChildren[i]->IsText) continue;
    std::unique_ptr<TpdfXmlNode> root = std::move(document.FChildren[i]);
    document.FChildren.erase(document.FChildren.begin() + static_cast<std::ptrdiff_t>(i));
    // The old parent is a local about to be destroyed, so the link would dangle.
    root->Parent = nullptr;
    return root;
  }
  throw Exception("XML ohne Wurzelelement.");
}

std::string PdfXmlDecodeEntities(std::string_view AText) {
  // Tolerant: what does not decode stays as written; unreadable digits give "?".
  static constexpr TXmlNamedReference kNames[] = {{"amp", U'&'},  {"lt", U'<'},   {"gt", U'>'},
                                                  {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0}};
  static const TXmlDecodeOptions kOptions{.Names = kNames,
                                          .MaxNameLength = 10,
                                          .AmpersandEndsName = false,
                                          .DecimalSign = true,
                                          .BadNumber = {TXmlRefAction::Replace, U'?'},
                                          .BadCodePoint = {TXmlRefAction::Replace, 0xFFFD}};
  // Without an ampersand there is nothing to decode, and the text is copied unchanged.
  if (AText.find('&') == std::string_view::npos) return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  XmlDecodeText(AText, out, kOptions);
  return out;
}

// Returns nullptr when the archive has no such part, whereas a part without any element raises the
// parser's exception. Blank runs are kept as text nodes here.
std::unique_ptr<TpdfXmlNode> PdfLoadXmlPart(const TZipFile& AZip, const std::string& APath) {
  constexpr uint64_t kMaxPartSize = 256ull * 1024 * 1024;
  if (AZip.IndexOf(APath) < 0) return nullptr;
  const TBytes bytes = AZip.Read(APath, kMaxPartSize);
  // A view into bytes, without a copy. The nodes hold strings of their own, so the tree may
  // outlive the buffer.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return PdfParseXml(text, true);
}
