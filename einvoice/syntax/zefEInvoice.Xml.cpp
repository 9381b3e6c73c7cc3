#include "einvoice/syntax/zefEInvoice.Xml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

// ---------------------------------------------------------------- tree

namespace {

// Names hash by their length and eight bytes at either end: namespace URIs share long
// beginnings, local names differ mostly towards their ends.
uint64_t NamePartHash(std::string_view A) {
  uint64_t head = 0, tail = 0;
  if (A.size() >= 8) {
    std::memcpy(&head, A.data(), 8);
    std::memcpy(&tail, A.data() + A.size() - 8, 8);
  } else {
    for (const char c : A) head = head << 8 | uint8_t(c);
  }
  return (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ A.size();
}
uint64_t NameHash(std::string_view ANs, std::string_view ALocal) {
  const uint64_t h = NamePartHash(ANs) * 0xD6E8FEB86659FD93ull ^ NamePartHash(ALocal);
  return h ^ (h >> 29);
}

// The store is bounded, so that documents of ever new names cannot grow it without end: past
// its limits an element keeps its name alone.
constexpr size_t kMaxSharedNames = size_t(1) << 16, kMaxSharedNameBytes = size_t(8) << 20,
                 kMaxSharedNameLength = 512;

class TSharedNames {
 public:
  const TeiXmlName* Find(std::string_view ANs, std::string_view ALocal) {
    if (FFull.load(std::memory_order_relaxed)) return nullptr;
    std::string key = std::to_string(ANs.size()) + ':';
    key.append(ANs).append(ALocal);
    const std::lock_guard<std::mutex> lock(FLock);
    if (auto it = FByKey.find(key); it != FByKey.end()) return it->second;
    if (FNames.size() >= kMaxSharedNames || FBytes + key.size() > kMaxSharedNameBytes) {
      FFull.store(true, std::memory_order_relaxed);
      return nullptr;
    }
    FNames.push_back({std::string(ANs), std::string(ALocal), uint32_t(FNames.size() + 1)});
    FBytes += key.size();
    return FByKey.emplace(std::move(key), &FNames.back()).first->second;
  }

 private:
  std::mutex FLock;
  std::atomic<bool> FFull{false};
  std::deque<TeiXmlName> FNames;
  std::unordered_map<std::string, const TeiXmlName*> FByKey;
  size_t FBytes = 0;
};

// Never destroyed: elements of documents still alive at exit point into it.
TSharedNames& SharedNames() {
  static TSharedNames& s = *new TSharedNames;
  return s;
}

// Each thread's view of the store, looked up without a lock: open addressing, at most half full.
class TNameCache {
 public:
  const TeiXmlName* Get(std::string_view ANs, std::string_view ALocal) {
    if (ANs.size() + ALocal.size() > kMaxSharedNameLength) return nullptr;
    const uint64_t h = NameHash(ANs, ALocal);
    if (!FSlots.empty())
      for (size_t mask = FSlots.size() - 1, i = h & mask;; i = (i + 1) & mask) {
        const TSlot& s = FSlots[i];
        if (!s.Name) break;
        if (s.Hash == h && s.Name->LocalName == ALocal && s.Name->NamespaceURI == ANs) return s.Name;
      }
    const TeiXmlName* n = SharedNames().Find(ANs, ALocal);
    if (n) Put(h, n);
    return n;
  }

 private:
  struct TSlot {
    uint64_t Hash = 0;
    const TeiXmlName* Name = nullptr;
  };
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
  void Put(uint64_t AHash, const TeiXmlName* AName) {
    if ((FCount + 1) * 2 > FSlots.size()) {
      std::vector<TSlot> old = std::move(FSlots);
      FSlots.assign(old.empty() ? 256 : old.size() * 2, TSlot());
      for (const TSlot& s : old)
        if (s.Name) Place(s);
    }
    Place({AHash, AName});
    ++FCount;
  }
  void Place(const TSlot& ASlot) {
    const size_t mask = FSlots.size() - 1;
    size_t i = ASlot.Hash & mask;
    while (FSlots[i].Name) i = (i + 1) & mask;
    FSlots[i] = ASlot;
  }
};

const TeiXmlName* SharedName(std::string_view ANs, std::string_view ALocal) {
  thread_local TNameCache tNames;
  return tNames.Get(ANs, ALocal);
}

}  // namespace

TeiXmlNode::TeiXmlNode(std::string ANamespaceURI, std::string ALocalName)
    : FName(SharedName(ANamespaceURI, ALocalName)) {
  if (!FName) {
    FOwnName = std::make_unique<TeiXmlName>(TeiXmlName{std::move(ANamespaceURI), std::move(ALocalName), 0});
    FName = FOwnName.get();
  }
}

TeiXmlNode::~TeiXmlNode() {
  // Trees built in memory may be deeper than any parsed one: free them with a work list.
  std::vector<std::unique_ptr<TeiXmlNode>> pending = std::move(FChildren);
  while (!pending.empty()) {
    std::unique_ptr<TeiXmlNode> n = std::move(pending.back());
    pending.pop_back();
    for (auto& c : n->FChildren) pending.push_back(std::move(c));
    n->FChildren.clear();
  }
}

TeiXmlNode* TeiXmlNode::Find(std::string_view ANamespaceURI, std::string_view ALocalName) const {
  for (const auto& c : FChildren)
    if (c->LocalName() == ALocalName && c->NamespaceURI() == ANamespaceURI) return c.get();
  return nullptr;
}

std::vector<TeiXmlNode*> TeiXmlNode::FindAll(std::string_view ANamespaceURI, std::string_view ALocalName) const {
  std::vector<TeiXmlNode*> r;
  for (const auto& c : FChildren)
    if (c->LocalName() == ALocalName && c->NamespaceURI() == ANamespaceURI) r.push_back(c.get());
  return r;
}

std::string TeiXmlNode::ChildText(std::string_view ANamespaceURI, std::string_view ALocalName) const {
  const TeiXmlNode* n = Find(ANamespaceURI, ALocalName);
  return n ? n->FText : std::string();
}

std::string TeiXmlNode::Attr(std::string_view ALocalName) const { return Attr(std::string_view(), ALocalName); }

std::string TeiXmlNode::Attr(std::string_view ANamespaceURI, std::string_view ALocalName) const {
  for (const auto& a : FAttributes)
    if (a.LocalName == ALocalName && a.NamespaceURI == ANamespaceURI) return a.Value;
  return std::string();
}

TeiXmlNode* TeiXmlNode::Find(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName) {
  return ANode ? ANode->Find(ANamespaceURI, ALocalName) : nullptr;
}

std::vector<TeiXmlNode*> TeiXmlNode::FindAll(const TeiXmlNode* ANode, std::string_view ANamespaceURI,
                                             std::string_view ALocalName) {
  return ANode ? ANode->FindAll(ANamespaceURI, ALocalName) : std::vector<TeiXmlNode*>();
}

std::string TeiXmlNode::ChildText(const TeiXmlNode* ANode, std::string_view ANamespaceURI,
                                  std::string_view ALocalName) {
  return ANode ? ANode->ChildText(ANamespaceURI, ALocalName) : std::string();
}

std::string TeiXmlNode::Attr(const TeiXmlNode* ANode, std::string_view ALocalName) {
  return ANode ? ANode->Attr(ALocalName) : std::string();
}

std::string TeiXmlNode::Attr(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName) {
  return ANode ? ANode->Attr(ANamespaceURI, ALocalName) : std::string();
}

bool TeiXmlNode::HasAttr(std::string_view ALocalName) const {
  for (const auto& a : FAttributes)
    if (a.LocalName == ALocalName && a.NamespaceURI.empty()) return true;
  return false;
}

void TeiXmlNode::SetAttr(std::string_view ALocalName, std::string AValue) {
  SetAttr(std::string_view(), ALocalName, std::move(AValue));
}

void TeiXmlNode::SetAttr(std::string_view ANamespaceURI, std::string_view ALocalName, std::string AValue) {
  for (auto& a : FAttributes)
    if (a.LocalName == ALocalName && a.NamespaceURI == ANamespaceURI) {
      a.Value = std::move(AValue);
      return;
    }
  FAttributes.push_back(TeiXmlAttribute{std::string(ANamespaceURI), std::string(ALocalName), std::string(),
                                        std::move(AValue)});
}

TeiXmlNode* TeiXmlNode::Add(std::string ANamespaceURI, std::string ALocalName) {
  return AddNode(std::make_unique<TeiXmlNode>(std::move(ANamespaceURI), std::move(ALocalName)));
}

TeiXmlNode* TeiXmlNode::AddText(std::string ANamespaceURI, std::string ALocalName, std::string AText) {
  if (AText.empty()) return nullptr;
  TeiXmlNode* n = Add(std::move(ANamespaceURI), std::move(ALocalName));
  n->FText = std::move(AText);
  return n;
}

TeiXmlNode* TeiXmlNode::AddNode(std::unique_ptr<TeiXmlNode> ANode) {
  ANode->FParent = this;
  // Elements with children mostly have several: room for four at once.
  if (FChildren.empty()) FChildren.reserve(4);
  FChildren.push_back(std::move(ANode));
  return FChildren.back().get();
}

TeiXmlNode* TeiXmlNode::InsertNode(int32_t AIndex, std::unique_ptr<TeiXmlNode> ANode) {
  if (AIndex < 0 || AIndex > Count()) RaiseArgumentOutOfRange();
  ANode->FParent = this;
  TeiXmlNode* raw = ANode.get();
  FChildren.insert(FChildren.begin() + AIndex, std::move(ANode));
  return raw;
}

TeiXmlNode* TeiXmlNode::InsertText(int32_t AIndex, std::string ANamespaceURI, std::string ALocalName,
                                   std::string AText) {
  auto n = std::make_unique<TeiXmlNode>(std::move(ANamespaceURI), std::move(ALocalName));
  n->FText = std::move(AText);
  return InsertNode(AIndex, std::move(n));
}

void TeiXmlNode::RemoveChild(TeiXmlNode* ANode) {
  const int32_t i = IndexOfChild(ANode);
  if (i >= 0) FChildren.erase(FChildren.begin() + i);
}

int32_t TeiXmlNode::IndexOfChild(const TeiXmlNode* ANode) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == ANode) return static_cast<int32_t>(i);
  return -1;
}

std::string TeiXmlNode::Path() const {
  std::vector<std::string> segments;
  for (const TeiXmlNode* n = this; n; n = n->FParent) {
    std::string seg = "/" + n->LocalName();
    if (n->FParent) {
      int32_t same = 0, pos = 0;
      for (const auto& s : n->FParent->FChildren)
        if (s->FName == n->FName || (s->LocalName() == n->LocalName() && s->NamespaceURI() == n->NamespaceURI())) {
          ++same;
          if (s.get() == n) pos = same;
        }
      if (same > 1) seg += "[" + std::to_string(pos) + "]";
    }
    segments.push_back(std::move(seg));
  }
  std::string r;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) r += *it;
  return r;
}

TeiXmlDocument::~TeiXmlDocument() = default;

void TeiXmlDocument::SetRoot(std::unique_ptr<TeiXmlNode> ARoot) {
  if (ARoot.get() == FRoot.get()) {
    (void)ARoot.release();
    return;
  }
  FRoot = std::move(ARoot);
}

void TeiXmlDocument::DeclarePrefix(const std::string& APrefix, const std::string& ANamespaceURI) {
  auto [it, added] = FPrefixes.insert_or_assign(ANamespaceURI, APrefix);
  (void)it;
  if (added) FOrder.push_back(ANamespaceURI);
}

TeiXmlNode* TeiXmlDocument::CreateRoot(std::string ANamespaceURI, std::string ALocalName) {
  FRoot = std::make_unique<TeiXmlNode>(std::move(ANamespaceURI), std::move(ALocalName));
  return FRoot.get();
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::LoadFromFile(const std::string& AFileName) {
  const TBytes data = ReadAllBytes(AFileName);
  return Parse(data);
}

TBytes TeiXmlDocument::SaveToBytes(bool AIndent) {
  const std::string s = SaveToString(AIndent);
  return TBytes(s.begin(), s.end());
}

void TeiXmlDocument::SaveToFile(const std::string& AFileName) { WriteAllBytes(AFileName, SaveToBytes(true)); }

// ---------------------------------------------------------------- parser

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names end at white space, quotes, "/", "<", "=" and ">": one table lookup per character,
// since every tag's name is read twice.
bool IsNameChar(char c) {
  static constexpr auto kTable = [] {
    std::array<bool, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = true;
    for (const char e : {' ', '\t', '\n', '\r', '"', '\'', '/', '<', '=', '>'}) t[static_cast<unsigned char>(e)] = false;
    return t;
  }();
  return kTable[static_cast<unsigned char>(c)];
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// CR LF and lone CR both become LF.
void NormaliseLineBreaks(std::string& s) {
  if (s.find('\r') == std::string::npos) return;
  size_t w = 0;
  for (size_t r = 0; r < s.size(); ++r) {
    if (s[r] == '\r') {
      s[w++] = '\n';
      if (r + 1 < s.size() && s[r + 1] == '\n') ++r;
    } else {
      s[w++] = s[r];
    }
  }
  s.resize(w);
}

}  // namespace

class TeiXmlParser {
 public:
  explicit TeiXmlParser(std::string_view AText) : FText(AText) {}

  std::unique_ptr<TeiXmlNode> Run() {
    while (true) {
      SkipWhite();
      if (AtEnd()) break;
      if (LookingAt("<?")) {
        SkipPast("?>");
      } else if (LookingAt("<!--")) {
        SkipPast("-->");
      } else if (LookingAt("<!DOCTYPE")) {
        while (!AtEnd() && FText[FPos] != '>' && FText[FPos] != '[') Step();
        if (!AtEnd() && FText[FPos] == '[') SkipPast("]");
        SkipPast(">");
      } else if (FText[FPos] == '<') {
        if (FRoot) Fail(RtlTr("mehr als ein Wurzelelement"));
        ParseElement(nullptr, 1);
      } else {
        Fail(RtlTr("unerwarteter Text außerhalb des Wurzelelements"));
      }
    }
    if (!FRoot) Fail(RtlTr("kein Wurzelelement"));
    return std::move(FRoot);
  }

 private:
  struct TScopeEntry {
    std::string Prefix, Uri;
  };
  struct TRawAttr {
    std::string Name, Value;
  };

  std::string_view FText;
  size_t FPos = 0;
  int32_t FLine = 1;
  // Namespace declarations of the open elements, innermost last.
  std::vector<TScopeEntry> FScopes;
  // The shared names of recent element names as written ("ram:ID"), valid while the
  // declarations in scope stay as they were (FScopeEpoch): most elements repeat a name.
  struct TNameMemo {
    uint64_t Epoch = 0;
    std::string_view QName;
    const TeiXmlName* Name = nullptr;
  };
  std::array<TNameMemo, 256> FNameMemo;
  uint64_t FScopeEpoch = 1;
  std::vector<TRawAttr> FRaw;  // attributes of the start tag being read
  std::unique_ptr<TeiXmlNode> FRoot;

 public:
  // The first fatal error of XML 1.0 that the reading passed over, and its line.
  std::string FFault;
  int32_t FFaultLine = 0;

 private:
  void NoteFault(int32_t ALine, const std::string& AInner) {
    if (!FFault.empty()) return;
    FFaultLine = ALine;
    FFault = RtlTrFmt("XML-Fehler in Zeile %d: %s", {ALine, AInner});
  }
  // An attribute given twice is a fatal error of XML 1.0, and so are two with one namespace and
  // local name; the reader keeps both, as before, and notes the first such pair. A tag with a
  // handful of attributes is compared pair by pair, a long one through a set.
  void NoteDuplicateAttributes(int32_t ALine, const TeiXmlNode& ANode, size_t ADeclarations) {
    if (!FFault.empty()) return;
    const auto& attrs = ANode.FAttributes;
    const size_t n = FRaw.size();
    auto sameName = [&](size_t i, size_t j) {
      return FRaw[i].Name == FRaw[j].Name ||
             (attrs[i].LocalName == attrs[j].LocalName && attrs[i].NamespaceURI == attrs[j].NamespaceURI);
    };
    constexpr size_t kPairwiseAtMost = 16;
    if (n <= kPairwiseAtMost) {
      for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
          if (sameName(i, j)) return NoteFault(ALine, RtlTrFmt("Attribut %s doppelt", {FRaw[j].Name}));
    } else {
      std::unordered_set<std::string> raw, expanded;
      for (size_t i = 0; i < n; ++i)
        if (!raw.insert(FRaw[i].Name).second ||
            !expanded.insert(attrs[i].NamespaceURI + '\x01' + attrs[i].LocalName).second)
          return NoteFault(ALine, RtlTrFmt("Attribut %s doppelt", {FRaw[i].Name}));
    }
    // A prefix declared twice in one tag.
    const size_t from = FScopes.size() - ADeclarations;
    for (size_t i = from; i < FScopes.size() && ADeclarations <= kPairwiseAtMost; ++i)
      for (size_t j = i + 1; j < FScopes.size(); ++j)
        if (FScopes[i].Prefix == FScopes[j].Prefix)
          return NoteFault(ALine, RtlTrFmt("Attribut %s doppelt",
                                           {FScopes[j].Prefix.empty() ? std::string("xmlns") : "xmlns:" + FScopes[j].Prefix}));
  }

  [[noreturn]] void Fail(const std::string& AInner) const { FailAt(FLine, AInner); }
  [[noreturn]] static void FailAt(int32_t ALine, const std::string& AInner) {
    throw EeiXmlError(RtlTrFmt("XML-Fehler in Zeile %d: %s", {ALine, AInner}));
  }

  bool AtEnd() const { return FPos >= FText.size(); }
  // The markers looked for are a few characters long: compared in place, without a call.
  bool LookingAt(std::string_view s) const {
    if (FPos > FText.size() || FText.size() - FPos < s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (FText[FPos + i] != s[i]) return false;
    return true;
  }
  void Step() {
    if (FText[FPos] == '\n') ++FLine;
    ++FPos;
  }
  // Moves to p, counting the line feeds passed.
  void AdvanceTo(size_t p) {
    FLine += static_cast<int32_t>(std::count(FText.begin() + static_cast<ptrdiff_t>(FPos),
                                             FText.begin() + static_cast<ptrdiff_t>(p), '\n'));
    FPos = p;
  }
  void SkipWhite() {
    while (!AtEnd() && IsWhite(FText[FPos])) Step();
  }
  void SkipPast(std::string_view s) {
    const size_t p = FText.find(s, FPos);
    if (p == std::string_view::npos) Fail(RtlTrFmt("\"%s\" erwartet", {std::string(s)}));
    AdvanceTo(p + s.size());
  }
  std::string_view ReadName() {
    const size_t b = FPos;
    while (!AtEnd() && IsNameChar(FText[FPos])) ++FPos;
    return FText.substr(b, FPos - b);
  }

  void ParseElement(TeiXmlNode* AParent, int32_t ADepth) {
    const int32_t line = FLine;
    if (ADepth > kEiXmlMaxDepth)
      FailAt(line, "Elemente zu tief verschachtelt (mehr als " + std::to_string(kEiXmlMaxDepth) + " Ebenen)");
    ++FPos;
    const std::string_view name = ReadName();
    if (name.empty()) Fail(RtlTr("Name erwartet"));
    const size_t scopeMark = FScopes.size();
    FRaw.clear();
    bool empty = false;
    while (true) {
      SkipWhite();
      if (AtEnd()) Fail(RtlTrFmt("Element <%s> nicht abgeschlossen", {std::string(name)}));
      if (LookingAt("/>")) {
        empty = true;
        FPos += 2;
        break;
      }
      if (FText[FPos] == '>') {
        ++FPos;
        break;
      }
      const std::string_view attrName = ReadName();
      if (attrName.empty()) Fail(RtlTr("Name erwartet"));
      SkipWhite();
      if (AtEnd() || FText[FPos] != '=') Fail(RtlTrFmt("\"=\" nach Attribut %s erwartet", {std::string(attrName)}));
      ++FPos;
      SkipWhite();
      if (AtEnd() || (FText[FPos] != '"' && FText[FPos] != '\'')) Fail(RtlTr("Attributwert erwartet"));
      const char quote = FText[FPos];
      const size_t close = FText.find(quote, FPos + 1);
      if (close == std::string_view::npos) Fail(RtlTr("Attributwert nicht abgeschlossen"));
      const std::string_view raw = FText.substr(FPos + 1, close - FPos - 1);
      AdvanceTo(close);
      std::string value;
      DecodeAppend(raw, value);
      ++FPos;
      if (attrName == "xmlns") {
        FScopes.push_back({std::string(), std::move(value)});
        ++FScopeEpoch;
      } else if (attrName.starts_with("xmlns:")) {
        FScopes.push_back({std::string(attrName.substr(6)), std::move(value)});
        ++FScopeEpoch;
      } else {
        FRaw.push_back({std::string(attrName), std::move(value)});
      }
    }

    std::string_view prefix, local;
    Split(name, prefix, local);
    const size_t slot = name.size() * 31 + uint8_t(name.back()) * 7 + uint8_t(name[name.size() / 2]) * 3 +
                        uint8_t(name[name.size() * 3 / 4]);
    TNameMemo& memo = FNameMemo[slot % FNameMemo.size()];
    const TeiXmlName* shared = nullptr;
    if (memo.Epoch == FScopeEpoch && memo.QName == name) {
      shared = memo.Name;
    } else {
      const std::string& ns = Resolve(prefix, false);
      shared = SharedName(ns, local);
      if (shared) memo = {FScopeEpoch, name, shared};
    }
    std::unique_ptr<TeiXmlNode> node(shared ? new TeiXmlNode(shared)
                                            : new TeiXmlNode(Resolve(prefix, false), std::string(local)));
    node->FPrefix = std::string(prefix);
    node->FLine = line;
    node->FAttributes.reserve(FRaw.size());
    for (auto& a : FRaw) {
      std::string_view ap, al;
      Split(a.Name, ap, al);
      node->FAttributes.push_back({Resolve(ap, true), std::string(al), std::string(ap), std::move(a.Value)});
    }
    if (FRaw.size() > 1 || FScopes.size() - scopeMark > 1) NoteDuplicateAttributes(line, *node, FScopes.size() - scopeMark);
    TeiXmlNode* self;
    if (AParent) {
      self = AParent->AddNode(std::move(node));
    } else {
      FRoot = std::move(node);
      self = FRoot.get();
    }

    if (!empty) {
      std::string text;
      while (true) {
        if (AtEnd()) Fail(RtlTrFmt("Element <%s> nicht abgeschlossen", {std::string(name)}));
        if (FText[FPos] != '<') {
          const size_t lt = FText.find('<', FPos);
          const size_t end = lt == std::string_view::npos ? FText.size() : lt;
          const std::string_view run = FText.substr(FPos, end - FPos);
          AdvanceTo(end);
          // Blanks before the first text of an element that has or gets a child are trimmed
          // off at its end anyway: they are not collected.
          const bool blank = text.empty() && TrimBlanks(run).empty();
          const bool child = end + 1 < FText.size() && FText[end] == '<' && FText[end + 1] != '/' &&
                             FText[end + 1] != '!' && FText[end + 1] != '?';
          const bool closing = end + 1 < FText.size() && FText[end] == '<' && FText[end + 1] == '/';
          if (!(blank && (child || (closing && self->Count() > 0)))) DecodeAppend(run, text);
        } else if (LookingAt("</")) {
          break;
        } else if (LookingAt("<!--")) {
          SkipPast("-->");
        } else if (LookingAt("<![CDATA[")) {
          const size_t b = FPos + 9;
          const size_t e = FText.find("]]>", b);
          if (e == std::string_view::npos) Fail(RtlTrFmt("\"%s\" erwartet", {"]]>"}));
          text.append(FText.substr(b, e - b));
          AdvanceTo(e + 3);
        } else if (LookingAt("<?")) {
          SkipPast("?>");
        } else {
          ParseElement(self, ADepth + 1);
        }
      }
      FPos += 2;
      // The end tag mostly repeats the start tag's name: compared in place, not read again.
      const size_t after = FPos + name.size();
      if (FText.compare(FPos, name.size(), name) == 0 && (after >= FText.size() || !IsNameChar(FText[after]))) {
        FPos = after;
      } else {
        const std::string_view endName = ReadName();
        if (endName.empty()) Fail(RtlTr("Name erwartet"));
        if (endName != name) Fail(RtlTrFmt("</%s> erwartet, </%s> gefunden", {std::string(name), std::string(endName)}));
      }
      SkipWhite();
      if (AtEnd() || FText[FPos] != '>') Fail(RtlTrFmt("\"%s\" erwartet", {">"}));
      ++FPos;
      if (self->Count() > 0) {
        const std::string_view t = TrimBlanks(text);
        if (t.size() != text.size()) text = std::string(t);
      }
      NormaliseLineBreaks(text);
      self->FText = std::move(text);
    }
    if (FScopes.size() != scopeMark) {
      FScopes.resize(scopeMark);
      ++FScopeEpoch;
    }
  }

  static void Split(std::string_view AName, std::string_view& APrefix, std::string_view& ALocal) {
    const size_t colon = AName.find(':');
    if (colon == std::string_view::npos) {
      APrefix = std::string_view();
      ALocal = AName;
    } else {
      APrefix = AName.substr(0, colon);
      ALocal = AName.substr(colon + 1);
    }
  }

  const std::string& Resolve(std::string_view APrefix, bool AAttribute) const {
    static const std::string kNone, kXml(kEiXmlNamespace);
    if (APrefix == "xml") return kXml;
    if (AAttribute && APrefix.empty()) return kNone;
    for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it)
      if (it->Prefix == APrefix) return it->Uri;
    if (APrefix.empty()) return kNone;
    Fail(RtlTrFmt("Präfix \"%s\" nicht deklariert", {std::string(APrefix)}));
  }

  // An invoice must be well-formed: anything malformed is an error. References to the two
  // halves of a surrogate pair, one right after the other, join into one character.
  void DecodeAppend(std::string_view s, std::string& out) const {
    static const TXmlDecodeOptions kOptions{.AmpersandEndsName = false,
                                            .JoinSurrogatePairs = true,
                                            .NoSemicolon = {TXmlRefAction::Fail},
                                            .UnknownName = {TXmlRefAction::Fail},
                                            .BadNumber = {TXmlRefAction::Fail},
                                            .BadCodePoint = {TXmlRefAction::Fail}};
    // Most runs hold no reference at all.
    if (s.find('&') == std::string_view::npos) {
      out.append(s);
      return;
    }
    TXmlRefFault fault;
    if (XmlDecodeText(s, out, kOptions, &fault)) return;
    if (fault.Problem == TXmlRefProblem::NoSemicolon) Fail(RtlTr("Entität ohne \";\""));
    // "&#;" has never been a character reference to this reader, only an unknown name.
    if (fault.Problem == TXmlRefProblem::UnknownName || fault.Name == "#")
      Fail(RtlTrFmt("unbekannte Entität &%s;", {fault.Name}));
    Fail(RtlTrFmt("ungültiger Zeichenverweis &%s;", {fault.Name}));
  }
};

namespace {

bool IsCp1252Name(const std::string& AName) {
  return AName == "iso-8859-1" || AName == "latin1" || AName == "windows-1252" || AName == "cp1252" ||
         AName == "iso-8859-15";
}

// The names of UTF-8 and of its ASCII subset; UTF-16 without its byte order mark is read as
// UTF-8 too, which its 8-bit text is when the declaration is all that says otherwise.
bool IsUtf8Name(const std::string& AName) {
  return AName == "utf-8" || AName == "utf8" || AName == "us-ascii" || AName == "ascii" || AName == "utf-16" ||
         AName == "utf-16le" || AName == "utf-16be";
}

// The offset of the first byte that begins no well-formed UTF-8 sequence; the size when none.
size_t FirstInvalidUtf8(std::string_view AText) {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return i;
    for (size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
    i += len;
  }
  return n;
}

// The offset of the first character XML 1.0 does not allow (a C0 control other than tab, line
// feed and carriage return, U+FFFE, U+FFFF) in UTF-8 text; the size when none.
size_t FirstDisallowedChar(std::string_view AText, std::string& ACode) {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      static const char kHex[] = "0123456789ABCDEF";
      ACode = {'0', '0', kHex[c >> 4], kHex[c & 15]};
      return i;
    }
    if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) {
      ACode = p[i + 2] == 0xBE ? "FFFE" : "FFFF";
      return i;
    }
  }
  return n;
}

// The encoding named by the declaration at the start of the bytes, lower-cased;
// "utf-8" when there is none.
std::string DeclaredEncoding(std::string_view AHead) {
  if (!AHead.starts_with("<?xml")) return "utf-8";
  const size_t i = AHead.find("encoding");
  const size_t e = AHead.find("?>");
  if (i == std::string_view::npos || (e != std::string_view::npos && e < i)) return "utf-8";
  const size_t eq = AHead.find('=', i);
  if (eq == std::string_view::npos) return "utf-8";
  const size_t q = AHead.find_first_of("\"'", eq);
  if (q == std::string_view::npos) return "utf-8";
  const size_t q2 = AHead.find(AHead[q], q + 1);
  if (q2 == std::string_view::npos) return "utf-8";
  return LowerCase(AHead.substr(q + 1, q2 - q - 1));
}

}  // namespace

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::ParseString(std::string_view AText) {
  auto doc = std::make_unique<TeiXmlDocument>();
  // Ill-formed UTF-8 is repaired first, so that the tree holds valid text only; the document
  // keeps the fault, which XML 1.0 makes fatal.
  if (IsValidUtf8(AText)) {
    TeiXmlParser parser(AText);
    doc->FRoot = parser.Run();
    doc->FFault = std::move(parser.FFault);
    doc->FFaultLine = parser.FFaultLine;
  } else {
    const std::string clean = Utf8Sanitized(AText);
    TeiXmlParser parser(clean);
    doc->FRoot = parser.Run();
    const size_t bad = FirstInvalidUtf8(AText);
    const auto line = static_cast<int32_t>(1 + std::count(AText.begin(), AText.begin() + static_cast<ptrdiff_t>(bad), '\n'));
    // The earlier of the two faults is the one a processor stops at.
    if (parser.FFault.empty() || line <= parser.FFaultLine) {
      doc->FFaultLine = line;
      doc->FFault = RtlTrFmt("XML-Fehler in Zeile %d: %s", {line, RtlTr("Bytes, die kein UTF-8 sind")});
    } else {
      doc->FFault = std::move(parser.FFault);
      doc->FFaultLine = parser.FFaultLine;
    }
  }
  std::string code;
  if (const size_t bad = FirstDisallowedChar(AText, code); bad < AText.size()) {
    const auto line = static_cast<int32_t>(1 + std::count(AText.begin(), AText.begin() + static_cast<ptrdiff_t>(bad), '\n'));
    if (doc->FFault.empty() || line < doc->FFaultLine) {
      doc->FFaultLine = line;
      doc->FFault = RtlTrFmt("XML-Fehler in Zeile %d: %s", {line, RtlTrFmt("unerlaubtes Zeichen U+%s", {code})});
    }
  }
  return doc;
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::Parse(std::span<const uint8_t> AData) {
  std::unique_ptr<TeiXmlDocument> doc = ParseBytes(AData);
  doc->FSource = std::make_shared<const TBytes>(AData.begin(), AData.end());
  return doc;
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::ParseBytes(std::span<const uint8_t> AData) {
  if (AData.size() >= 2 && AData[0] == 0xFF && AData[1] == 0xFE) return ParseString(Utf16LEToUtf8(AData.subspan(2)));
  if (AData.size() >= 2 && AData[0] == 0xFE && AData[1] == 0xFF) return ParseString(Utf16BEToUtf8(AData.subspan(2)));
  if (AData.size() >= 3 && AData[0] == 0xEF && AData[1] == 0xBB && AData[2] == 0xBF) AData = AData.subspan(3);
  const std::string_view bytes(reinterpret_cast<const char*>(AData.data()), AData.size());
  const std::string encoding = DeclaredEncoding(bytes.substr(0, 200));
  if (IsCp1252Name(encoding)) return ParseString(Cp1252ToUtf8(bytes));
  std::unique_ptr<TeiXmlDocument> doc = ParseString(bytes);
  // Read as UTF-8 all the same, but a processor that does not know the encoding refuses it.
  if (!IsUtf8Name(encoding)) {
    doc->FFaultLine = 1;
    doc->FFault = RtlTrFmt("XML-Fehler in Zeile %d: %s", {1, RtlTrFmt("unbekannte Kodierung %s", {encoding})});
  } else if (encoding.starts_with("utf-16")) {
    // A declaration readable as 8-bit text, without a byte order mark, is no UTF-16.
    doc->FFaultLine = 1;
    doc->FFault =
        RtlTrFmt("XML-Fehler in Zeile %d: %s", {1, RtlTrFmt("Kodierung %s widerspricht den Bytes", {encoding})});
  }
  return doc;
}

// ---------------------------------------------------------------- serialiser

namespace {

void AppendEscaped(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += c;
        break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;  // other control characters are dropped
    }
  }
}

class TWriter {
 public:
  TWriter(TeiXmlDocument& ADoc, std::map<std::string, std::string>& APrefixes, std::vector<std::string>& AOrder,
          bool AIndent)
      : FDoc(ADoc), FPrefixes(APrefixes), FOrder(AOrder), FIndent(AIndent) {}

  std::string Run(const TeiXmlNode& ARoot) {
    AssignPrefixes(ARoot);
    FOut.reserve(4096);
    FOut += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (FIndent) FOut += '\n';
    WriteElement(ARoot, 0);
    return std::move(FOut);
  }

 private:
  TeiXmlDocument& FDoc;
  std::map<std::string, std::string>& FPrefixes;
  std::vector<std::string>& FOrder;
  bool FIndent;
  std::string FOut;
  std::map<std::string, std::string> FUsed;  // URI -> prefix written for elements
  // Attributes in the default namespace need a prefix of their own, declared on the root.
  // (and so do all elements of it when some element has no namespace).
  std::deque<std::pair<std::string, std::string>> FAttrPrefixes;
  int32_t FCounter = 0;
  bool FHasUnqualified = false;

  std::string Generate(const std::string& AUri, bool ADeclare) {
    std::string p;
    bool taken;
    do {
      p = "ns" + std::to_string(++FCounter);
      taken = false;
      for (const auto& kv : FPrefixes) taken = taken || kv.second == p;
      for (const auto& kv : FAttrPrefixes) taken = taken || kv.second == p;
    } while (taken);
    if (ADeclare) FDoc.DeclarePrefix(p, AUri);
    return p;
  }

  const std::string* ElementPrefix(const std::string& AUri) {
    static const std::string kNone, kXml = "xml";
    if (AUri.empty()) return &kNone;
    if (AUri == kEiXmlNamespace) return &kXml;
    auto it = FPrefixes.find(AUri);
    if (it == FPrefixes.end()) {
      Generate(AUri, true);
      it = FPrefixes.find(AUri);
    }
    // Unprefixed elements without namespace would fall into a default namespace, as no
    // inner element undoes it: such a tree gets no default namespace at all.
    if (it->second.empty() && FHasUnqualified) return SecondPrefix(AUri);
    FUsed[AUri] = it->second;
    return &it->second;
  }

  const std::string* AttributePrefix(const std::string& AUri) {
    const std::string* p = ElementPrefix(AUri);
    if (!p->empty() || AUri.empty()) return p;
    return SecondPrefix(AUri);
  }

  // A generated prefix for a URI whose declared prefix is empty, declared on the root.
  const std::string* SecondPrefix(const std::string& AUri) {
    for (const auto& kv : FAttrPrefixes)
      if (kv.first == AUri) return &kv.second;
    std::string g = Generate(AUri, false);
    FAttrPrefixes.emplace_back(AUri, std::move(g));
    return &FAttrPrefixes.back().second;
  }

  void AssignPrefixes(const TeiXmlNode& ARoot) {
    std::vector<const TeiXmlNode*> stack{&ARoot};
    while (!stack.empty() && !FHasUnqualified) {
      const TeiXmlNode* n = stack.back();
      stack.pop_back();
      FHasUnqualified = n->NamespaceURI().empty();
      for (int32_t i = 0; i < n->Count(); ++i) stack.push_back(n->GetChild(i));
    }
    // Document order with an explicit stack: element, its attributes, then its children.
    stack.assign(1, &ARoot);
    while (!stack.empty()) {
      const TeiXmlNode* n = stack.back();
      stack.pop_back();
      ElementPrefix(n->NamespaceURI());
      for (const auto& a : n->Attributes()) AttributePrefix(a.NamespaceURI);
      for (int32_t i = n->Count() - 1; i >= 0; --i) stack.push_back(n->GetChild(i));
    }
  }

  void QualifiedName(const std::string& APrefix, const std::string& ALocal) {
    if (!APrefix.empty()) {
      FOut += APrefix;
      FOut += ':';
    }
    FOut += ALocal;
  }

  void WriteElement(const TeiXmlNode& ANode, int32_t ALevel) {
    if (FIndent) FOut.append(static_cast<size_t>(ALevel) * 2, ' ');
    FOut += '<';
    const std::string prefix = *ElementPrefix(ANode.NamespaceURI());
    QualifiedName(prefix, ANode.LocalName());
    if (ALevel == 0) {
      for (const auto& uri : FOrder) {
        auto it = FUsed.find(uri);
        if (it == FUsed.end()) continue;
        FOut += it->second.empty() ? " xmlns" : " xmlns:" + it->second;
        FOut += "=\"";
        AppendEscaped(FOut, uri, true);
        FOut += '"';
      }
      for (const auto& [uri, p] : FAttrPrefixes) {
        FOut += " xmlns:" + p + "=\"";
        AppendEscaped(FOut, uri, true);
        FOut += '"';
      }
    }
    for (const auto& a : ANode.Attributes()) {
      FOut += ' ';
      QualifiedName(*AttributePrefix(a.NamespaceURI), a.LocalName);
      FOut += "=\"";
      AppendEscaped(FOut, a.Value, true);
      FOut += '"';
    }
    if (ANode.Count() > 0) {
      FOut += '>';
      if (FIndent) FOut += '\n';
      for (int32_t i = 0; i < ANode.Count(); ++i) WriteElement(*ANode.GetChild(i), ALevel + 1);
      if (FIndent) FOut.append(static_cast<size_t>(ALevel) * 2, ' ');
      FOut += "</";
      QualifiedName(prefix, ANode.LocalName());
      FOut += '>';
    } else if (!ANode.Text().empty()) {
      FOut += '>';
      AppendEscaped(FOut, ANode.Text(), false);
      FOut += "</";
      QualifiedName(prefix, ANode.LocalName());
      FOut += '>';
    } else {
      FOut += "/>";
    }
    if (FIndent) FOut += '\n';
  }
};

}  // namespace

std::string TeiXmlDocument::SaveToString(bool AIndent) {
  if (!FRoot) throw EeiXmlError("XML: kein Wurzelelement");
  TWriter w(*this, FPrefixes, FOrder, AIndent);
  return w.Run(*FRoot);
}

std::string EiXmlEscape(std::string_view AText, bool AAttribute) {
  std::string r;
  r.reserve(AText.size() + 8);
  AppendEscaped(r, AText, AAttribute);
  return r;
}
