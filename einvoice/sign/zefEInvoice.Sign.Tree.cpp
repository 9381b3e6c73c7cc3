// The signature XML tree, its parser and its queries.
#include <algorithm>

#include "einvoice/sign/zefEInvoice.Sign.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The xml prefix is bound by the namespaces standard without any declaration, so NsUri answers it
// from here before it looks at the tree.
constexpr std::u16string_view kXmlNs = u"http://www.w3.org/XML/1998/namespace";

// Carriage return needs no test, because the TCParser constructor has turned every one into a line
// feed before parsing starts.
bool IsWs(char16_t c) { return c == u'\t' || c == u'\n' || c == u' '; }
bool IsNameEnd(char16_t c) { return IsWs(c) || c == u'/' || c == u'=' || c == u'>' || c == u'?'; }

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

// The split is at the first colon: "ds:Reference" gives "ds" and "Reference", while "Invoice"
// gives an empty prefix and itself as local name.
void SplitName(const std::u16string& AName, std::u16string& APrefix, std::u16string& ALocal) {
  const size_t colon = AName.find(u':');
  if (colon == std::u16string::npos) {
    APrefix.clear();
    ALocal = AName;
  } else {
    APrefix = AName.substr(0, colon);
    ALocal = AName.substr(colon + 1);
  }
}

// Recursive-descent parser over a normalised UTF-16 copy of the input. P is the one cursor: each
// Parse method expects it on the '<' of its construct and leaves it just behind the closing '>'.
// Malformed input ends in an exception from Fail, so no partial tree gets out.
class TCParser {
 public:
  explicit TCParser(std::string_view ABytes) : S(Utf8ToUtf16(ABytes)) {
    // A leading byte order mark has to go, since Run would otherwise report it as text outside the
    // root element.
    size_t start = (!S.empty() && S[0] == 0xFEFF) ? 1 : 0;
    // CR LF and lone CR to LF, in place.
    size_t w = 0;
    // The write index w never overtakes i, so S can be compacted in place: the four units "a\r\nb"
    // become the three units "a\nb", and resize drops the rest.
    for (size_t i = start; i < S.size(); ++i) {
      char16_t c = S[i];
      if (c == u'\r') {
        if (i + 1 < S.size() && S[i + 1] == u'\n') ++i;
        c = u'\n';
      }
      S[w++] = c;
    }
    S.resize(w);
  }

  // Reads the top level. The root and the comments and processing instructions around it go to Top
  // in document order; the XML declaration and DOCTYPE are skipped without leaving a node. Exactly
  // one root element is required.
  std::unique_ptr<TCDoc> Run() {
    auto doc = std::make_unique<TCDoc>();
    const size_t n = S.size();
    while (P < n) {
      const char16_t c = S[P];
      if (IsWs(c)) {
        ++P;
      } else if (At(u"<?xml") && (P + 5 >= n || IsWs(S[P + 5]) || S[P + 5] == u'?')) {
        const size_t e = S.find(u"?>", P + 5);
        if (e == std::u16string::npos) Fail("Deklaration nicht beendet");
        P = e + 2;
      } else if (At(u"<?")) {
        doc->Top.push_back(ParsePI(nullptr));
      } else if (At(u"<!--")) {
        doc->Top.push_back(ParseComment(nullptr));
      } else if (At(u"<!DOCTYPE")) {
        // Brackets are counted because an internal subset holds '>' characters of its own; only
        // one at depth 0 ends the DOCTYPE. Entities declared in there are not recorded.
        int64_t depth = 0;
        size_t i = P + 9;
        for (; i < n; ++i) {
          if (S[i] == u'[') ++depth;
          else if (S[i] == u']') --depth;
          else if (S[i] == u'>' && depth == 0) break;
        }
        P = i < n ? i + 1 : n;
      } else if (c == u'<') {
        if (doc->Root) Fail("mehr als ein Wurzelelement");
        doc->Top.push_back(ParseElement(nullptr, 1));
        // Root only points into Top, which owns the element. The pointer survives later growth of
        // Top, as the vector moves the unique_ptr and not the node.
        doc->Root = doc->Top.back().get();
      } else {
        Fail("Text außerhalb des Wurzelelements");
      }
    }
    if (!doc->Root) Fail("kein Wurzelelement");
    return doc;
  }

 private:
  // compare shortens its range at the end of S, so a marker cut off by the end of input is simply
  // no match. P may equal the size but not exceed it.
  bool At(std::u16string_view AText) const { return S.compare(P, AText.size(), AText) == 0; }

  // The reported position starts at 1 and counts UTF-16 units after line ends were normalised and
  // the byte order mark removed, so it can differ from the byte offset in the input.
  [[noreturn]] void Fail(const std::string& AText) const {
    throw Exception("XML (Zeichen " + std::to_string(P + 1) + "): " + AText);
  }

  void SkipWs() {
    while (P < S.size() && IsWs(S[P])) ++P;
  }

  // The view points into S and stays valid because S no longer changes after construction.
  std::u16string_view ReadNameView() {
    const size_t start = P;
    while (P < S.size() && !IsNameEnd(S[P])) ++P;
    if (P == start) Fail("Name erwartet");
    return std::u16string_view(S).substr(start, P - start);
  }

  std::u16string ReadName() { return std::u16string(ReadNameView()); }

  std::unique_ptr<TCNode> ParsePI(TCNode* AParent) {
    P += 2;
    auto node = std::make_unique<TCNode>(ckPI);
    node->Parent = AParent;
    node->Local = ReadName();
    const size_t e = S.find(u"?>", P);
    if (e == std::u16string::npos) Fail("?> fehlt");
    size_t b = P;
    while (b < e && IsWs(S[b])) ++b;
    node->Text = S.substr(b, e - b);
    P = e + 2;
    return node;
  }

  std::unique_ptr<TCNode> ParseComment(TCNode* AParent) {
    // The search starts behind "<!--", so the dashes of the opening cannot also serve as the
    // closing, as in "<!-->".
    const size_t e = S.find(u"-->", P + 4);
    if (e == std::u16string::npos) Fail("--> fehlt");
    auto node = std::make_unique<TCNode>(ckComment);
    node->Parent = AParent;
    node->Text = S.substr(P + 4, e - P - 4);
    P = e + 3;
    return node;
  }

  // Called before each child node and at the end tag, so character data and CDATA that touch end
  // up in one text node, and empty text makes no node.
  static void Flush(TCNode* ANode, std::u16string& ABuf) {
    if (ABuf.empty()) return;
    auto t = std::make_unique<TCNode>(ckText);
    t->Text = std::move(ABuf);
    t->Parent = ANode;
    ANode->Children.push_back(std::move(t));
    ABuf.clear();
  }

  // Parses one element up to its end tag, calling itself for child elements. ADepth is 1 for the
  // root, and the kCMaxDepth check keeps the recursion bounded.
  std::unique_ptr<TCNode> ParseElement(TCNode* AParent, int32_t ADepth) {
    if (ADepth > kCMaxDepth) Fail("zu tief verschachtelt");
    const size_t n = S.size();
    ++P;
    auto node = std::make_unique<TCNode>(ckElement);
    node->Parent = AParent;
    node->QName = ReadName();
    SplitName(node->QName, node->Prefix, node->Local);
    for (;;) {
      SkipWs();
      if (P >= n) Fail("Element nicht beendet");
      if (S[P] == u'/' || S[P] == u'>') break;
      std::u16string name = ReadName();
      SkipWs();
      if (P >= n || S[P] != u'=') Fail("= erwartet");
      ++P;
      SkipWs();
      if (P >= n || (S[P] != u'"' && S[P] != u'\'')) Fail("Anführungszeichen erwartet");
      const size_t e = S.find(S[P], P + 1);
      if (e == std::u16string::npos) Fail("Attributwert nicht beendet");
      std::u16string raw = S.substr(P + 1, e - P - 1);
      P = e + 1;
      // Literal tabs and line feeds become spaces before the references are resolved. In the
      // reverse order a written &#10; would lose its line feed, and the canonical form would
      // change.
      for (char16_t& c : raw)
        if (c == u'\t' || c == u'\n') c = u' ';
      std::u16string value = CDecodeEntities(raw);
      // Namespace declarations are kept apart from attributes, because NsUri searches NsDecl only.
      // xmlns="u" is stored under the empty prefix, xmlns:ds="u" under "ds".
      if (name == u"xmlns") {
        node->NsDecl.emplace_back(std::u16string(), std::move(value));
      } else if (name.compare(0, 6, u"xmlns:") == 0) {
        node->NsDecl.emplace_back(name.substr(6), std::move(value));
      } else {
        TCAttr a;
        a.QName = std::move(name);
        SplitName(a.QName, a.Prefix, a.Local);
        a.Value = std::move(value);
        node->Attrs.push_back(std::move(a));
      }
    }
    if (S[P] == u'/') {
      if (P + 1 >= n || S[P + 1] != u'>') Fail("/> erwartet");
      P += 2;
      return node;
    }
    ++P;
    std::u16string buf;
    for (;;) {
      if (P >= n) Fail("</" + U8(node->QName) + "> fehlt");
      if (S[P] != u'<') {
        size_t e = S.find(u'<', P);
        // Text running to the end of input is still consumed; the check at the loop head then
        // reports the missing end tag.
        if (e == std::u16string::npos) e = n;
        const std::u16string_view chunk = std::u16string_view(S).substr(P, e - P);
        if (chunk.find(u'&') == std::u16string_view::npos) buf.append(chunk);
        else buf += CDecodeEntities(chunk);
        P = e;
        continue;
      }
      if (At(u"</")) break;
      if (At(u"<!--")) {
        Flush(node.get(), buf);
        node->Children.push_back(ParseComment(node.get()));
      } else if (At(u"<![CDATA[")) {
        const size_t e = S.find(u"]]>", P + 9);
        if (e == std::u16string::npos) Fail("]]> fehlt");
        // CDATA content is taken as it stands, without decoding: "&amp;" in it remains five
        // characters. It joins the surrounding text, since canonical XML knows no CDATA sections.
        buf.append(S, P + 9, e - P - 9);
        P = e + 3;
      } else if (At(u"<?")) {
        Flush(node.get(), buf);
        node->Children.push_back(ParsePI(node.get()));
      } else {
        Flush(node.get(), buf);
        node->Children.push_back(ParseElement(node.get(), ADepth + 1));
      }
    }
    Flush(node.get(), buf);
    P += 2;
    // The end tag must repeat the qualified name as written, prefix included; an equal namespace
    // under another prefix does not do.
    if (ReadNameView() != node->QName) Fail("</" + U8(node->QName) + "> erwartet");
    SkipWs();
    if (P >= n || S[P] != u'>') Fail("> erwartet");
    ++P;
    return node;
  }

  std::u16string S;
  size_t P = 0;
};

// Returns the first match in document order, ANode itself included, or null when ANode is null or
// no element. The explicit stack avoids recursion.
template <typename TMatch>
TCNode* FindPreOrder(TCNode* ANode, TMatch AMatch) {
  if (!ANode || ANode->Kind != ckElement) return nullptr;
  std::vector<TCNode*> stack{ANode};
  while (!stack.empty()) {
    TCNode* n = stack.back();
    stack.pop_back();
    if (AMatch(n)) return n;
    // Children are pushed last to first so that the first one is popped next: for a with children
    // b and c, the visit order is a, b, c.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
      if ((*it)->Kind == ckElement) stack.push_back(it->get());
  }
  return nullptr;
}

}  // namespace

// Moves all descendants onto a local stack, so each node is destroyed with no children left. Plain
// member destruction would nest one destructor call per tree level.
TCNode::~TCNode() {
  std::vector<std::unique_ptr<TCNode>> stack = std::move(Children);
  while (!stack.empty()) {
    std::unique_ptr<TCNode> n = std::move(stack.back());
    stack.pop_back();
    for (auto& c : n->Children) stack.push_back(std::move(c));
    n->Children.clear();
  }
}

// Walks from the node towards the root, so the nearest declaration of a prefix wins over outer
// ones. An unbound prefix, or no default namespace, gives an empty string.
std::u16string TCNode::NsUri(std::u16string_view APrefix) const {
  if (APrefix == u"xml") return std::u16string(kXmlNs);
  for (const TCNode* n = this; n; n = n->Parent) {
    if (n->Kind != ckElement) continue;
    for (const auto& d : n->NsDecl)
      if (d.first == APrefix) return d.second;
  }
  return {};
}

// Only unprefixed attributes count. A missing attribute and an empty one both give an empty
// string, so callers cannot tell them apart.
std::u16string TCNode::AttrValue(std::u16string_view ALocal) const {
  for (const auto& a : Attrs)
    if (a.Prefix.empty() && a.Local == ALocal) return a.Value;
  return {};
}

// The first non-empty value among the three spellings wins, in this order.
std::u16string TCNode::IdValue() const {
  std::u16string v = AttrValue(u"Id");
  if (v.empty()) v = AttrValue(u"ID");
  if (v.empty()) v = AttrValue(u"id");
  return v;
}

std::unique_ptr<TCDoc> CParse(std::string_view ABytes) { return TCParser(ABytes).Run(); }

std::u16string CDecodeEntities(std::u16string_view AText) {
  // Canonical XML must see every reference resolved, so anything malformed is an error.
  static const TXmlDecodeOptions kOptions{.MaxDigits = 10,
                                          .AmpersandEndsName = false,
                                          .NoSemicolon = {TXmlRefAction::Fail},
                                          .UnknownName = {TXmlRefAction::Fail},
                                          .BadNumber = {TXmlRefAction::Fail},
                                          .BadCodePoint = {TXmlRefAction::Fail}};
  std::u16string out;
  TXmlRefFault fault;
  if (XmlDecodeText(AText, out, kOptions, &fault)) return out;
  switch (fault.Problem) {
    case TXmlRefProblem::NoSemicolon: throw Exception("XML: Entität ohne Semikolon");
    case TXmlRefProblem::UnknownName: throw Exception("XML: unbekannte Entität &" + fault.Name + ";");
    default: throw Exception("XML: ungültige Zeichenreferenz &" + fault.Name + ";");
  }
}

TCNode* CFindById(TCNode* ANode, std::u16string_view AId) {
  return FindPreOrder(ANode, [&](const TCNode* n) { return n->IdValue() == AId; });
}

// Compares the namespace URI and not the prefix, so "ds:Signature" and a "Signature" in the same
// default namespace are both found.
TCNode* CFindElement(TCNode* ANode, std::u16string_view AUri, std::u16string_view ALocal) {
  return FindPreOrder(ANode, [&](const TCNode* n) { return n->Local == ALocal && n->NamespaceUri() == AUri; });
}

// Looks at direct children only. A null ANode gives null, which lets callers nest these calls and
// test just the final result.
TCNode* CFindChild(TCNode* ANode, std::u16string_view AUri, std::u16string_view ALocal) {
  if (!ANode || ANode->Kind != ckElement) return nullptr;
  for (const auto& c : ANode->Children)
    if (c->Kind == ckElement && c->Local == ALocal && c->NamespaceUri() == AUri) return c.get();
  return nullptr;
}

// Joins all text below the node in document order. Comments and processing instructions add
// nothing, so a comment in the middle of a value does not alter it.
std::u16string CTextOf(const TCNode* ANode) {
  if (!ANode) return {};
  if (ANode->Kind == ckText) return ANode->Text;
  if (ANode->Kind != ckElement) return {};
  std::u16string out;
  std::vector<const TCNode*> stack{ANode};
  while (!stack.empty()) {
    const TCNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == ckText) out += n->Text;
    else if (n->Kind == ckElement)
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}
