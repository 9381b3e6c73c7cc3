// Canonical XML 1.0 and exclusive canonicalisation over the signature tree.
#include <algorithm>
#include <optional>

#include "einvoice/sign/zefEInvoice.Sign.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Appends UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD. AMode 0: as is,
// 1: text escaping, 2: attribute escaping.
void Put(std::string& AOut, std::u16string_view AText, int AMode = 0) {
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = AText[i];
    if (c < 0x80) {
      // Each continue in the switch goes on with the next character of the loop, as the
      // replacement is already written; a break falls through to the plain output below. Quote,
      // tab and line feed are escaped only in attributes, '>' only in text.
      if (AMode != 0) {
        switch (c) {
          case u'&': AOut += "&amp;"; continue;
          case u'<': AOut += "&lt;"; continue;
          case u'\r': AOut += "&#xD;"; continue;
          case u'>': if (AMode == 1) { AOut += "&gt;"; continue; } break;
          case u'"': if (AMode == 2) { AOut += "&quot;"; continue; } break;
          case u'\t': if (AMode == 2) { AOut += "&#x9;"; continue; } break;
          case u'\n': if (AMode == 2) { AOut += "&#xA;"; continue; } break;
          default: break;
        }
      }
      AOut.push_back(static_cast<char>(c));
      continue;
    }
    char32_t cp = c;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair to one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The low half is then skipped.
      cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(AOut, cp);
  }
}

// Declarations are kept as pointers to strings, so the empty prefix and URI need an object that
// outlives the call.
const std::u16string kEmpty;

}  // namespace

TCanon::TCanon(TeiC14nMethod AMethod)
    : FExclusive(AMethod == ecExclusive || AMethod == ecExclusiveComments),
      FComments(AMethod == ecInclusiveComments || AMethod == ecExclusiveComments) {}

// Nodes before the root are followed by a line feed and nodes after it preceded by one; the root
// itself gets none. r is the position of the root.
std::string TCanon::Document(const TCDoc& ADoc) {
  FOut.clear();
  size_t r = 0;
  while (r < ADoc.Top.size() && ADoc.Top[r].get() != ADoc.Root) ++r;
  const TCNsMap empty;
  for (size_t i = 0; i < ADoc.Top.size(); ++i) {
    const TCNode* n = ADoc.Top[i].get();
    // Has to come before the line feeds, or a dropped comment would leave an empty line behind.
    if (n->Kind == ckComment && !FComments) continue;
    if (i > r) FOut.push_back('\n');
    Node(n, empty, nullptr, true);
    if (i < r) FOut.push_back('\n');
  }
  // The buffer is moved out, which is why both entry points clear it before writing.
  return std::move(FOut);
}

// A null or excluded node gives an empty text.
std::string TCanon::Subtree(const TCNode* ANode) {
  FOut.clear();
  if (ANode && ANode != FExclude) Node(ANode, TCNsMap(), nullptr, true);
  return std::move(FOut);
}

void CInScopeNamespaces(const TCNode* ANode, TCNsMap& AMap) {
  std::vector<const TCNode*> path;
  for (const TCNode* n = ANode; n; n = n->Parent) path.push_back(n);
  // Applied from the outermost ancestor inwards, so that a nearer declaration overwrites an outer
  // one for the same prefix. An undeclared default namespace stays in the map with an empty URI.
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    for (const auto& d : (*it)->NsDecl) AMap[d.first] = d.second;
}

// ARendered holds the declarations already written by output ancestors, AParentScope those in
// force at the parent. The two differ because a namespace can be in force without having been
// written. A null AParentScope marks the start of the output.
void TCanon::Node(const TCNode* ANode, const TCNsMap& ARendered, const TCNsMap* AParentScope, bool AApex) {
  switch (ANode->Kind) {
    case ckText:
      Put(FOut, ANode->Text, 1);
      return;
    case ckComment:
      if (FComments) {
        FOut += "<!--";
        Put(FOut, ANode->Text);
        FOut += "-->";
      }
      return;
    case ckPI:
      FOut += "<?";
      Put(FOut, ANode->Local);
      if (!ANode->Text.empty()) {
        FOut.push_back(' ');
        Put(FOut, ANode->Text);
      }
      FOut += "?>";
      return;
    case ckElement:
      break;
  }
  // Leaves out the element together with its whole subtree.
  if (ANode == FExclude) return;

  // In-scope namespaces: computed from the ancestors at the apex, else the parent's plus
  // this element's declarations.
  std::optional<TCNsMap> ownScope;
  if (!AParentScope) {
    ownScope.emplace();
    CInScopeNamespaces(ANode, *ownScope);
  } else if (!ANode->NsDecl.empty()) {
    ownScope.emplace(*AParentScope);
    for (const auto& d : ANode->NsDecl) (*ownScope)[d.first] = d.second;
  }
  // Without declarations of its own the element shares the parent's map, which saves a copy per
  // element.
  const TCNsMap& scope = ownScope ? *ownScope : *AParentScope;

  std::vector<const TCAttr*> attrs;
  attrs.reserve(ANode->Attrs.size());
  for (const auto& a : ANode->Attrs) attrs.push_back(&a);
  // Inclusive canonicalisation of a subtree carries over xml: attributes such as xml:lang from the
  // ancestors cut off. The walk starts at the parent and skips names already present, so the
  // nearest value wins.
  if (!FExclusive && AApex) {
    for (const TCNode* p = ANode->Parent; p; p = p->Parent)
      for (const auto& a : p->Attrs)
        if (a.Prefix == u"xml" &&
            std::none_of(attrs.begin(), attrs.end(), [&](const TCAttr* b) { return b->QName == a.QName; }))
          attrs.push_back(&a);
  }

  struct TDecl {
    const std::u16string* Prefix;
    const std::u16string* Uri;
  };
  std::vector<TDecl> decls;
  std::optional<TCNsMap> rendered;  // copied on the first change
  // Records a declaration for the children. While nothing differs from ARendered no copy is made,
  // and the children get the same map.
  auto set = [&](const std::u16string& APrefix, const std::u16string& AUri) {
    auto it = ARendered.find(APrefix);
    if (!rendered && it != ARendered.end() && it->second == AUri) return;
    if (!rendered) rendered.emplace(ARendered);
    (*rendered)[APrefix] = AUri;
  };
  // The inclusive form considers every namespace in scope, used or not, and writes those that
  // differ from what an ancestor has written.
  if (!FExclusive) {
    for (const auto& d : scope) {
      if (d.first == u"xml") continue;
      auto it = ARendered.find(d.first);
      if (!d.first.empty() || !d.second.empty()) {
        if (it == ARendered.end() || it->second != d.second) decls.push_back({&d.first, &d.second});
      } else if (it != ARendered.end() && !it->second.empty()) {
        // An empty default namespace is written only to cancel a non-empty one written further up;
        // at the start of the output it is left out.
        decls.push_back({&kEmpty, &kEmpty});
      }
      set(d.first, d.second);
    }
  } else {
    // The exclusive form considers only the prefix of the element, those of its attributes and the
    // listed ones. The element's prefix counts even when empty, since it then uses the default
    // namespace; an attribute without a prefix does not.
    std::vector<const std::u16string*> used{&ANode->Prefix};
    auto use = [&](const std::u16string& APrefix) {
      if (std::none_of(used.begin(), used.end(), [&](const std::u16string* u) { return *u == APrefix; }))
        used.push_back(&APrefix);
    };
    for (const auto& a : ANode->Attrs)
      if (!a.Prefix.empty() && a.Prefix != u"xml") use(a.Prefix);
    for (const auto& p : FInclusivePrefixes) use(p);
    for (const std::u16string* p : used) {
      auto k = scope.find(*p);
      // A prefix without a binding yields the empty URI and, unless it is the default one, no
      // declaration. The reference must point to a lasting string, as decls stores its address.
      const std::u16string& uri = k == scope.end() ? kEmpty : k->second;
      auto it = ARendered.find(*p);
      if (p->empty() && uri.empty()) {
        if (it != ARendered.end() && !it->second.empty()) decls.push_back({&kEmpty, &kEmpty});
        set(kEmpty, kEmpty);
      } else if (!uri.empty()) {
        if (it == ARendered.end() || it->second != uri) {
          decls.push_back({p, &uri});
          set(*p, uri);
        }
      }
    }
  }
  // The empty prefix sorts first, so the default namespace leads.
  std::sort(decls.begin(), decls.end(), [](const TDecl& a, const TDecl& b) { return *a.Prefix < *b.Prefix; });

  // Attributes are ordered by namespace URI, then local name, not by prefix: b:x in "urn:a" comes
  // before a:x in "urn:b". Those without a prefix have an empty URI and come first.
  if (attrs.size() > 1 || (attrs.size() == 1 && !attrs[0]->Prefix.empty())) {
    std::vector<std::pair<std::u16string, const TCAttr*>> keyed;
    keyed.reserve(attrs.size());
    for (const TCAttr* a : attrs) keyed.emplace_back(a->Prefix.empty() ? std::u16string() : ANode->NsUri(a->Prefix), a);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.second->Local < b.second->Local;
    });
    for (size_t i = 0; i < keyed.size(); ++i) attrs[i] = keyed[i].second;
  }

  FOut.push_back('<');
  Put(FOut, ANode->QName);
  for (const TDecl& d : decls) {
    if (d.Prefix->empty()) {
      FOut += " xmlns=\"";
    } else {
      FOut += " xmlns:";
      Put(FOut, *d.Prefix);
      FOut += "=\"";
    }
    Put(FOut, *d.Uri, 2);
    FOut.push_back('"');
  }
  for (const TCAttr* a : attrs) {
    FOut.push_back(' ');
    Put(FOut, a->QName);
    FOut += "=\"";
    Put(FOut, a->Value, 2);
    FOut.push_back('"');
  }
  // An element without children is also written as a start and an end tag, never in the short
  // form.
  FOut.push_back('>');
  // Children see the declarations written here, while siblings of this element do not, because its
  // map is local.
  const TCNsMap& next = rendered ? *rendered : ARendered;
  for (const auto& c : ANode->Children) Node(c.get(), next, &scope, false);
  FOut += "</";
  Put(FOut, ANode->QName);
  FOut.push_back('>');
}

// The URI must match exactly; for any other the result is false and AMethod keeps its value.
bool CMethodOfUri(std::u16string_view AUri, TeiC14nMethod& AMethod) {
  if (AUri == u"http://www.w3.org/TR/2001/REC-xml-c14n-20010315") AMethod = ecInclusive;
  else if (AUri == u"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments") AMethod = ecInclusiveComments;
  else if (AUri == u"http://www.w3.org/2001/10/xml-exc-c14n#") AMethod = ecExclusive;
  else if (AUri == u"http://www.w3.org/2001/10/xml-exc-c14n#WithComments") AMethod = ecExclusiveComments;
  else return false;
  return true;
}

std::vector<std::u16string> CPrefixList(const TCNode* AElement) {
  std::vector<std::u16string> out;
  if (!AElement) return out;
  for (const auto& c : AElement->Children) {
    if (c->Kind != ckElement || c->Local != u"InclusiveNamespaces") continue;
    const std::u16string list = c->AttrValue(u"PrefixList");
    size_t i = 0;
    // Empty pieces between repeated spaces are skipped. "#default" becomes the empty prefix, the
    // key of the default namespace in the maps: "ds  #default" gives "ds" and "".
    while (i <= list.size()) {
      size_t e = list.find(u' ', i);
      if (e == std::u16string::npos) e = list.size();
      if (e > i) {
        std::u16string piece = list.substr(i, e - i);
        out.push_back(piece == u"#default" ? std::u16string() : piece);
      }
      i = e + 1;
    }
  }
  return out;
}

// Without AApex the whole document is written, otherwise only that subtree. A null AExclude leaves
// nothing out.
TBytes CCanonBytes(const TCDoc& ADoc, TeiC14nMethod AMethod, const TCNode* AExclude, const TCNode* AApex,
                   const std::vector<std::u16string>& APrefixes) {
  TCanon c(AMethod);
  c.FExclude = AExclude;
  c.FInclusivePrefixes = APrefixes;
  const std::string s = AApex ? c.Subtree(AApex) : c.Document(ADoc);
  return TBytes(s.begin(), s.end());
}
