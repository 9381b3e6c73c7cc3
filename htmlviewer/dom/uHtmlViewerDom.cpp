/*
 * Serializes a node tree back to HTML and keeps the ids and change state of the document that owns
 * it. Edits are recorded in two places: SyntaxModified makes the serializer generate a node
 * instead of copying its source tokens, and FModified makes ToHtml walk the tree instead of
 * returning the original text. Serialization runs through one explicit-stack loop in which
 * WriteOpening decides whether a node's children are visited. Code that changes the structure
 * directly has to call MarkModified afterwards, because the id index holds raw node pointers and
 * is rebuilt lazily.
 */
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerDomEpoch.h"
#include <atomic>

#include <algorithm>

namespace {

// Covers the controls and the space but not U+00A0, so a no-break space survives trimming.
bool IsTrimmed(char16_t c) { return c <= 0x20; }

std::u16string_view TrimView(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::u16string LowerName(std::u16string_view s) {
  std::u16string r(TrimView(s));
  for (char16_t& c : r) c = AsciiLowerChar(c);
  return r;
}

bool IsVoidTag(std::u16string_view t) {
  return AsciiMatchText(t, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link",
                            u"meta", u"param", u"source", u"track", u"wbr"});
}

void Append(std::u16string& out, std::u16string_view s) { out.append(s.data(), s.size()); }

void WriteStartTag(const THtmlNode& n, const THtmlSerializeOptions& o, std::u16string& out) {
  // The copied token keeps the source's spelling and quoting. On export an element with the list
  // mark is generated even when untouched, since the copied token would bring the mark along.
  if (!n.SyntaxModified && !n.SourceOpenToken.empty() &&
      !(o.ForExport && n.Attributes.IndexOfName(u"data-zef-editor-list-source-tag") >= 0)) {
    Append(out, n.SourceOpenToken);
    return;
  }
  out += u'<';
  Append(out, n.TagName);
  for (const auto& a : n.Attributes.Items()) {
    if (a.Name.empty()) continue;
    if (o.ForExport && AsciiSameText(a.Name, u"data-zef-editor-list-source-tag")) continue;
    if (o.ForExport && !o.KeepObjectAttributes && AsciiStartsText(u"data-zef-object-", a.Name)) continue;
    out += u' ';
    Append(out, a.Name);
    // An empty value is written as the bare name, as the attribute list does not tell it from a
    // missing one.
    if (!a.Value.empty()) {
      out += u"=\"";
      Append(out, EscapeHtmlAttribute(a.Value));
      out += u'"';
    }
  }
  out += u'>';
}

void WriteEndTag(const THtmlNode& n, std::u16string& out) {
  if (!n.SyntaxModified && !n.SourceCloseToken.empty()) {
    Append(out, n.SourceCloseToken);
    return;
  }
  out += u"</";
  Append(out, n.TagName);
  out += u'>';
}

// Writes everything of a node that comes before its children; false when its children and end
// tag are to be left out.
bool WriteOpening(const THtmlNode& n, THtmlSerializeOptions& o, std::u16string& out) {
  const bool generated = n.SyntaxModified;
  switch (n.Kind) {
    case hnDocument:
      return true;
    case hnElement:
      // On export a placeholder or scaffold disappears with its whole subtree, because false also
      // leaves out the children and the end tag.
      if (o.ForExport && (AsciiSameText(n.Attr(u"data-zef-editor-placeholder"), u"1") ||
                          AsciiSameText(n.Attr(u"data-zef-editor-scaffold"), u"1")))
        return false;
      WriteStartTag(n, o, out);
      if (IsVoidTag(n.TagName)) return false;
      // A copied "<div/>" was never opened: an end tag after it would close an outer div.
      return !(n.Children.empty() && out.size() >= 2 && out.compare(out.size() - 2, 2, u"/>") == 0 &&
               !n.SyntaxModified && !n.SourceOpenToken.empty());
    case hnText: {
      // The span is measured on the output, so it counts written units, not those of Text: a
      // modified "a<b" goes out as "a&lt;b" with length 6, not 3.
      const size_t before = out.size();
      // A "<" that never found its ">" is text only because the input ended: the export form
      // escapes it, so that what follows it does not turn it into a tag.
      if (generated || n.SourceText.empty() || (o.ForExport && n.SourceText.find(u'<') != std::u16string::npos))
        Append(out, EscapeHtmlText(n.Text));
      else
        Append(out, n.SourceText);
      if (o.TargetNodeId != 0 && n.NodeId == o.TargetNodeId) {
        o.TargetStart = before;
        o.TargetLength = out.size() - before;
      }
      return false;
    }
    case hnComment:
      // An unterminated comment would swallow the end tags written after it.
      if (generated || n.SourceText.empty() || (o.ForExport && !AsciiEndsText(u"-->", n.SourceText))) {
        out += u"<!--";
        Append(out, n.Text);
        out += u"-->";
      } else {
        Append(out, n.SourceText);
      }
      return false;
    case hnDoctype:
      if (generated || n.SourceText.empty()) {
        out += u'<';
        Append(out, n.Text);
        out += u'>';
      } else {
        Append(out, n.SourceText);
      }
      return false;
    case hnRawText:
      // Raw text is not escaped even when generated: HTML does not decode references inside script
      // and style, so an "&amp;" there would change the content.
      Append(out, (generated || n.SourceText.empty()) ? n.Text : n.SourceText);
      return false;
  }
  return false;
}

}  // namespace

int THtmlAttributes::IndexOfName(std::u16string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AsciiSameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::u16string THtmlAttributes::Values(std::u16string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::u16string() : FItems[static_cast<size_t>(i)].Value;
}

void THtmlAttributes::SetValues(std::u16string_view name, std::u16string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(static_cast<size_t>(i));
  } else if (i >= 0) {
    FItems[static_cast<size_t>(i)].Value = value;
  } else {
    Add(name, value);
  }
}

void THtmlAttributes::Add(std::u16string_view name, std::u16string_view value) {
  FItems.push_back({std::u16string(name), std::u16string(value)});
}

namespace {
std::atomic<uint64_t> GTreeChangeEpoch{1};
}

uint64_t HtmlTreeChangeEpoch() { return GTreeChangeEpoch.load(std::memory_order_acquire); }
// The node destructor, AppendChild and DetachChild advance the epoch; SetNodeText, SetAttribute
// and RemoveAttribute do not, so an equal epoch says nothing about texts or attributes.
void BumpHtmlTreeChangeEpoch() { GTreeChangeEpoch.fetch_add(1, std::memory_order_acq_rel); }

THtmlNode::~THtmlNode() {
  BumpHtmlTreeChangeEpoch();
  // Each node taken from this list hands over its children before it is freed, so its own
  // destructor finds none and the call depth does not grow with the tree.
  std::vector<std::unique_ptr<THtmlNode>> pending = std::move(Children);
  while (!pending.empty()) {
    std::unique_ptr<THtmlNode> n = std::move(pending.back());
    pending.pop_back();
    for (auto& c : n->Children) pending.push_back(std::move(c));
    // The moved-from entries are null pointers still in the vector; without this the node's own
    // destructor would take them over and dereference them.
    n->Children.clear();
  }
}

std::u16string THtmlNode::Attr(std::u16string_view AName) const {
  if (AName.empty()) return {};
  const int i = Attributes.IndexOfName(AName);
  if (i < 0) return {};
  return std::u16string(TrimView(Attributes.ValueFromIndex(static_cast<size_t>(i))));
}

// The child must not be null. The document is not told: a node without an id stays so until
// AssignNodeIds runs, and ToHtml may return the original text until the document is marked
// modified.
THtmlNode* THtmlNode::AppendChild(std::unique_ptr<THtmlNode> child, const THtmlNode* before) {
  BumpHtmlTreeChangeEpoch();
  child->Parent = this;
  THtmlNode* raw = child.get();
  if (before != nullptr) {
    // Fostered content goes just before the table, which is nearly always among the last children.
    for (size_t i = Children.size(); i-- > 0;) {
      if (Children[i].get() == before) {
        Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
        return raw;
      }
    }
  }
  Children.push_back(std::move(child));
  return raw;
}

// Mark the document modified before the next FindNodeById: a built index still maps the detached
// node's id to it, and that pointer dangles once the caller frees the node.
std::unique_ptr<THtmlNode> THtmlNode::DetachChild(const THtmlNode* child) {
  BumpHtmlTreeChangeEpoch();
  for (size_t i = Children.size(); i-- > 0;) {
    if (Children[i].get() == child) {
      std::unique_ptr<THtmlNode> r = std::move(Children[i]);
      Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(i));
      r->Parent = nullptr;
      return r;
    }
  }
  return nullptr;
}

// One pass over the input, so the ampersands written here are not escaped again. References
// already in the input are: "&lt;" becomes "&amp;lt;", so callers pass decoded text.
std::u16string EscapeHtmlText(std::u16string_view s) {
  std::u16string r;
  r.reserve(s.size());
  for (char16_t c : s) {
    if (c == u'&')
      r += u"&amp;";
    else if (c == u'<')
      r += u"&lt;";
    else if (c == u'>')
      r += u"&gt;";
    else
      r += c;
  }
  return r;
}

std::u16string EscapeHtmlAttribute(std::u16string_view s) {
  std::u16string r;
  r.reserve(s.size());
  // Quotes are replaced after the text escape; the other way round the ampersand of "&quot;" would
  // be escaped too.
  for (char16_t c : EscapeHtmlText(s)) {
    if (c == u'"')
      r += u"&quot;";
    else
      r += c;
  }
  return r;
}

std::u16string SerializeHtmlNode(const THtmlNode* ANode, bool ForExport, bool KeepObjectAttributes) {
  THtmlSerializeOptions o;
  o.ForExport = ForExport;
  o.KeepObjectAttributes = KeepObjectAttributes;
  return SerializeHtmlNode(ANode, o);
}

std::u16string SerializeHtmlNode(const THtmlNode* ANode, THtmlSerializeOptions& AOptions) {
  AOptions.TargetStart = kHtmlNoPosition;
  AOptions.TargetLength = 0;
  std::u16string out;
  if (ANode == nullptr) return out;
  // An explicit stack: trees built by edits may be deeper than the parser's nesting limit.
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
  };
  std::vector<TFrame> stack;
  if (WriteOpening(*ANode, AOptions, out)) stack.push_back({ANode, 0});
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next < f.Node->Children.size()) {
      // The child is fetched and Next advanced before the push, as push_back may move the frames
      // and leave f dangling.
      const THtmlNode* c = f.Node->Children[f.Next++].get();
      if (WriteOpening(*c, AOptions, out)) stack.push_back({c, 0});
      continue;
    }
    if (f.Node->Kind == hnElement) WriteEndTag(*f.Node, out);
    stack.pop_back();
  }
  return out;
}

namespace zef::html::detail {
TTreeWork& TreeWork() {
  thread_local TTreeWork work;
  return work;
}
}  // namespace zef::html::detail

THtmlDomDocument::THtmlDomDocument(std::u16string AOriginalHtml, std::unique_ptr<THtmlNode> ARoot)
    : FOriginalHtml(std::move(AOriginalHtml)), FRoot(std::move(ARoot)) {
  // Starts above the source ids, which by the formula at MakeSourceNodeId stay below (size + 1) ×
  // 8. For a text of 10 units the counter is 11 × 8 + 7 = 95, so the first node without an id gets
  // 96. The member is read because the parameter has been moved from.
  FNextNodeId = (static_cast<uint64_t>(FOriginalHtml.size()) + 1) * 8 + 7;
  AssignNodeIds(FRoot.get());
}

THtmlDomDocument::~THtmlDomDocument() = default;

std::unique_ptr<THtmlDomDocument> THtmlDomDocument::Parse(std::u16string_view AHtml) {
  auto root = BuildHtmlNodeTree(AHtml, true);
  return std::make_unique<THtmlDomDocument>(std::u16string(AHtml), std::move(root));
}

std::unique_ptr<THtmlDomDocument> ParseHtmlDocument(std::u16string_view AHtml) { return THtmlDomDocument::Parse(AHtml); }

void THtmlDomDocument::AssignNodeIds(THtmlNode* ANode) {
  if (ANode == nullptr) return;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->NodeId == 0)
      n->NodeId = ++FNextNodeId;
    else if (n->NodeId > FNextNodeId)
      FNextNodeId = n->NodeId;
    // Pushed last to first, so that the first child is popped first and ids follow pre-order.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  FNodeIndexDirty = true;
}

THtmlNode* THtmlDomDocument::FindNodeById(uint64_t ANodeId) {
  if (ANodeId == 0) return nullptr;
  // A rebuild walks the whole tree; later lookups are hash reads until the index is marked dirty,
  // so alternating structural edits and lookups costs a walk each time.
  if (FNodeIndexDirty) {
    FNodeIndex.clear();
    std::vector<THtmlNode*> stack;
    if (FRoot) stack.push_back(FRoot.get());
    while (!stack.empty()) {
      THtmlNode* n = stack.back();
      stack.pop_back();
      ++zef::html::detail::TreeWork().IndexedNodes;
      if (n->NodeId != 0) FNodeIndex[n->NodeId] = n;
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    }
    FNodeIndexDirty = false;
  }
  const auto it = FNodeIndex.find(ANodeId);
  return it == FNodeIndex.end() ? nullptr : it->second;
}

void THtmlDomDocument::MarkModified() {
  FModified = true;
  FNodeIndexDirty = true;
  ++FRevision;
}

// Without SyntaxModified the serializer would copy the old tag from its source token and the edit
// would not show. A null node still marks the document.
void THtmlDomDocument::TouchNode(THtmlNode* ANode) {
  if (ANode != nullptr) ANode->SyntaxModified = true;
  MarkModified();
}

// Does the work of MarkModified except for the index: ids and node addresses stay the same, so a
// text change forces no rebuild.
void THtmlDomDocument::SetNodeText(THtmlNode* ANode, std::u16string_view AText) {
  if (ANode == nullptr) return;
  if (ANode->Kind != hnText && ANode->Kind != hnComment && ANode->Kind != hnDoctype && ANode->Kind != hnRawText) return;
  // Equal text must not set FModified, or ToHtml would stop returning the original text for an
  // edit that changed nothing.
  if (ANode->Text == AText) return;
  ANode->Text = AText;
  ANode->SyntaxModified = true;
  FModified = true;
  ++FRevision;
}

// Only the name is normalised, " HREF " becoming "href"; the value is stored as given. An empty
// value removes a non-empty attribute by way of SetValues.
void THtmlDomDocument::SetAttribute(THtmlNode* ANode, std::u16string_view AName, std::u16string_view AValue) {
  if (ANode == nullptr || ANode->Kind != hnElement) return;
  const std::u16string name = LowerName(AName);
  if (name.empty()) return;
  const int i = ANode->Attributes.IndexOfName(name);
  if (i >= 0 && ANode->Attributes.ValueFromIndex(static_cast<size_t>(i)) == AValue) return;
  ANode->Attributes.SetValues(name, AValue);
  TouchNode(ANode);
}

void THtmlDomDocument::RemoveAttribute(THtmlNode* ANode, std::u16string_view AName) {
  if (ANode == nullptr || ANode->Kind != hnElement) return;
  const int i = ANode->Attributes.IndexOfName(LowerName(AName));
  if (i < 0) return;
  ANode->Attributes.Delete(static_cast<size_t>(i));
  TouchNode(ANode);
}

std::u16string THtmlDomDocument::ToHtml() const {
  // Until an edit is recorded the input comes back unit for unit; after that, unmodified nodes are
  // still written from their stored source tokens.
  if (!FModified) return FOriginalHtml;
  return SerializeHtmlNode(FRoot.get(), false, false);
}

// Walks the tree even for an unmodified document, because the original text may still hold
// placeholders and editor marks.
std::u16string THtmlDomDocument::ToHtmlForExport() const { return SerializeHtmlNode(FRoot.get(), true, false); }

std::u16string THtmlDomDocument::ToHtmlForDocumentExport() const { return SerializeHtmlNode(FRoot.get(), true, true); }

bool THtmlDomDocument::TryGetSerializedTextNodeSpan(uint64_t ANodeId, std::u16string& AHtml, size_t& AStart,
                                                    size_t& ALength) {
  AHtml.clear();
  AStart = kHtmlNoPosition;
  ALength = 0;
  const THtmlNode* n = FindNodeById(ANodeId);
  if (n == nullptr || n->Kind != hnText) return false;
  THtmlSerializeOptions o;
  o.TargetNodeId = ANodeId;
  // The offsets belong to this tree output, which can differ from what ToHtml returns for an
  // unmodified document. For "<p>ab</p>" the text node gives start 3 and length 2.
  AHtml = SerializeHtmlNode(FRoot.get(), o);
  AStart = o.TargetStart;
  ALength = o.TargetLength;
  // The start stays unset when the walk does not reach the node, for instance below a void
  // element; the result is then false although AHtml is filled.
  return AStart != kHtmlNoPosition && AStart + ALength <= AHtml.size();
}
