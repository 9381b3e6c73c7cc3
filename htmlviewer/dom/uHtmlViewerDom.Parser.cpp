// The tokenizer and tree builder: one pass, a stack of open elements and a fixed set of repairs.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace {

// Tags with more attributes than this find repeated names through a hash index.
constexpr size_t kIndexedAttributesFrom = 32;

// The "<" positions of the text being built on this thread, for MakeSourceNodeId.
thread_local const std::vector<uint32_t>* tPositionTable = nullptr;
// MakeSourceNodeId's last answer on this thread: a parse asks in source order, so the count moves
// on from there.
thread_local const std::vector<uint32_t>* tLastTable = nullptr;
thread_local size_t tLastPosition = 0, tLastCount = 0;
thread_local zef::html::detail::TParseWork tWork;

constexpr std::u16string_view kInheritMarker = u"data-htmlviewer-inherit=\"1\"";
constexpr std::u16string_view kLayoutIdComment = u"zefmail-layout-text-source-id=";

bool IsWhite(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

std::u16string_view Trimmed(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 0x20) ++b;
  while (e > b && s[e - 1] <= 0x20) --e;
  return s.substr(b, e - b);
}

// What the tree builder asks of a tag name, as bits: one lookup per tag instead of a list
// compared per question. Names reach the builder lowered, so the table holds them lowered.
enum : uint32_t {
  kTagVoid = 1u << 0,
  kTagTableStructure = 1u << 1,  // table colgroup tbody thead tfoot tr
  kTagTableContent = 1u << 2,    // caption colgroup col tbody thead tfoot tr td th
  kTagTableSection = 1u << 3,    // tbody thead tfoot
  kTagParagraphCloser = 1u << 4,
  kTagWhiteSpaceKeeper = 1u << 5,
  // Inside these, text is shown as written: CSS-looking text there is a code sample, not a leak.
  kTagLiteralText = 1u << 6,
  // Elements that end the scope of every element but the table's own: an end tag or an implied
  // closing inside a cell or a table never reaches what is open around it.
  kTagScopeBoundary = 1u << 7,
  kTagCellBoundary = 1u << 8,  // tr tbody thead tfoot table
  kTagRowBoundary = 1u << 9,   // tbody thead tfoot table
  // The single names and small sets that bound other scopes.
  kTagTable = 1u << 10,
  kTagButton = 1u << 11,
  kTagList = 1u << 12,          // ul ol
  kTagDefinitionList = 1u << 13,  // dl
  kTagSelectOrList = 1u << 14,  // select datalist
  kTagOptgroup = 1u << 15,
};

struct TTagKindEntry {
  std::u16string_view Name;
  uint32_t Kind;
};

constexpr TTagKindEntry kTagKinds[] = {
    {u"p", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"br", kTagVoid},
    {u"dd", 0},
    {u"dl", kTagParagraphCloser | kTagDefinitionList},
    {u"dt", 0},
    {u"h1", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"h2", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"h3", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"h4", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"h5", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"h6", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"hr", kTagVoid | kTagParagraphCloser},
    {u"li", kTagWhiteSpaceKeeper},
    {u"ol", kTagParagraphCloser | kTagWhiteSpaceKeeper | kTagList},
    {u"td", kTagTableContent | kTagScopeBoundary | kTagWhiteSpaceKeeper},
    {u"th", kTagTableContent | kTagScopeBoundary | kTagWhiteSpaceKeeper},
    {u"tr", kTagTableStructure | kTagTableContent | kTagCellBoundary},
    {u"tt", kTagLiteralText},
    {u"ul", kTagParagraphCloser | kTagWhiteSpaceKeeper | kTagList},
    {u"col", kTagVoid | kTagTableContent},
    {u"div", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"img", kTagVoid},
    {u"kbd", kTagLiteralText},
    {u"nav", kTagParagraphCloser},
    {u"pre", kTagParagraphCloser | kTagWhiteSpaceKeeper | kTagLiteralText},
    {u"wbr", kTagVoid},
    {u"area", kTagVoid},
    {u"base", kTagVoid},
    {u"body", kTagWhiteSpaceKeeper},
    {u"code", kTagLiteralText},
    {u"form", kTagParagraphCloser},
    {u"html", kTagScopeBoundary},
    {u"link", kTagVoid},
    {u"main", kTagParagraphCloser},
    {u"menu", kTagParagraphCloser},
    {u"meta", kTagVoid},
    {u"samp", kTagLiteralText},
    {u"aside", kTagParagraphCloser},
    {u"embed", kTagVoid},
    {u"input", kTagVoid},
    {u"param", kTagVoid},
    {u"table", kTagTableStructure | kTagParagraphCloser | kTagScopeBoundary | kTagCellBoundary | kTagRowBoundary |
                   kTagTable},
    {u"tbody", kTagTableStructure | kTagTableContent | kTagTableSection | kTagCellBoundary | kTagRowBoundary},
    {u"tfoot", kTagTableStructure | kTagTableContent | kTagTableSection | kTagCellBoundary | kTagRowBoundary},
    {u"thead", kTagTableStructure | kTagTableContent | kTagTableSection | kTagCellBoundary | kTagRowBoundary},
    {u"track", kTagVoid},
    {u"applet", kTagScopeBoundary},
    {u"button", kTagButton},
    {u"center", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"figure", kTagParagraphCloser},
    {u"footer", kTagParagraphCloser},
    {u"header", kTagParagraphCloser},
    {u"object", kTagScopeBoundary},
    {u"select", kTagSelectOrList},
    {u"source", kTagVoid},
    {u"address", kTagParagraphCloser},
    {u"article", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"caption", kTagTableContent | kTagScopeBoundary},
    {u"details", kTagParagraphCloser},
    {u"listing", kTagLiteralText},
    {u"marquee", kTagScopeBoundary},
    {u"section", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"colgroup", kTagTableStructure | kTagTableContent},
    {u"datalist", kTagSelectOrList},
    {u"fieldset", kTagParagraphCloser},
    {u"option", 0},
    {u"optgroup", kTagOptgroup},
    {u"template", kTagScopeBoundary},
    {u"textarea", kTagLiteralText},
    {u"blockquote", kTagParagraphCloser | kTagWhiteSpaceKeeper},
    {u"figcaption", kTagParagraphCloser},
    {u"xmp", kTagLiteralText},
    // Kind-less names that are open often: their counts need no hashing either.
    {u"a", 0},
    {u"b", 0},
    {u"i", 0},
    {u"u", 0},
    {u"em", 0},
    {u"big", 0},
    {u"sub", 0},
    {u"sup", 0},
    {u"font", 0},
    {u"span", 0},
    {u"small", 0},
    {u"strong", 0},
};

constexpr size_t kLongestKindName = 10;
constexpr size_t kKnownTagCount = std::size(kTagKinds);

// The kind bits of a name and its place in the table plus one (0 for a name it lacks).
struct TTagKind {
  uint32_t Kind = 0;
  uint32_t Id = 0;
};

// The table's places by length and first letter, so that a name is compared with the one or two
// entries that share both.
struct TTagKindIndex {
  std::array<std::array<uint8_t, 27>, kLongestKindName + 1> Start{};
  std::array<uint8_t, kKnownTagCount> Place{};
};

constexpr TTagKindIndex BuildTagKindIndex() {
  TTagKindIndex x;
  size_t n = 0;
  for (size_t len = 0; len <= kLongestKindName; ++len)
    for (size_t c = 0; c < 26; ++c) {
      x.Start[len][c] = static_cast<uint8_t>(n);
      for (size_t i = 0; i < kKnownTagCount; ++i)
        if (kTagKinds[i].Name.size() == len && kTagKinds[i].Name[0] == u'a' + c) x.Place[n++] = static_cast<uint8_t>(i);
      x.Start[len][c + 1] = static_cast<uint8_t>(n);
    }
  return x;
}

constexpr TTagKindIndex kTagKindIndex = BuildTagKindIndex();

TTagKind TagKindAndIdOf(std::u16string_view t) {
  if (t.empty() || t.size() > kLongestKindName || t[0] < u'a' || t[0] > u'z') return {};
  const auto& starts = kTagKindIndex.Start[t.size()];
  const size_t c = t[0] - u'a';
  for (size_t k = starts[c]; k < starts[c + 1]; ++k) {
    const size_t i = kTagKindIndex.Place[k];
    if (kTagKinds[i].Name == t) return {kTagKinds[i].Kind, static_cast<uint32_t>(i + 1)};
  }
  return {};
}

uint32_t TagKindOf(std::u16string_view t) { return TagKindAndIdOf(t).Kind; }

consteval uint32_t IdOf(std::u16string_view AName) {
  for (size_t i = 0; i < kKnownTagCount; ++i)
    if (kTagKinds[i].Name == AName) return static_cast<uint32_t>(i + 1);
  throw "not a name of the kind table";
}

// A tag name with its place in the kind table, found once: by the compiler for the names the
// builder spells out, once per tag for a name read from the page.
struct TTagName {
  std::u16string_view Name;
  uint32_t Id = 0;
  template <size_t N>
  consteval TTagName(const char16_t (&AName)[N]) : Name(AName, N - 1), Id(IdOf(Name)) {}
  TTagName(std::u16string_view AName, uint32_t AId) : Name(AName), Id(AId) {}
  bool Is(const TTagName& AOther) const { return Id != 0 ? Id == AOther.Id : Name == AOther.Name; }
};

bool IsTableSection(std::u16string_view t) { return TagKindOf(t) & kTagTableSection; }
bool IsWhiteSpaceKeeper(std::u16string_view t) { return TagKindOf(t) & kTagWhiteSpaceKeeper; }

// A scope's boundary: element kinds that end it.
using TTags = uint32_t;
constexpr TTags kCellBoundary = kTagCellBoundary;
constexpr TTags kRowBoundary = kTagRowBoundary;

std::u16string DecimalText(size_t v) {
  std::u16string r;
  do {
    r.insert(r.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return r;
}

std::u16string DecodeHtmlText(std::u16string_view s) {
  if (AsciiPosText(u"&nbsp;", s) == kHtmlNoPosition) return HtmlDecodeText(s);
  return HtmlDecodeText(ReplaceNbspReferences(s));
}

constexpr TTagName kTableSectionNames[] = {u"tbody", u"thead", u"tfoot"};

class TTreeBuilder {
 public:
  TTreeBuilder(std::u16string_view input, bool keepSource)
      : FIn(input), FKeep(keepSource), FQuirks(HtmlDocumentModeOf(input) == hdmQuirks) {}
  std::unique_ptr<THtmlNode> Run();

 private:
  struct TTableContext {
    THtmlNode* Innermost = nullptr;
    THtmlNode* FosterParent = nullptr;
    THtmlNode* Table = nullptr;
  };
  // The last search for an end tag of one name: from that position on, the answer holds for
  // every later start up to the position found (or for all of them when none was found).
  struct TEndSearch {
    std::u16string Name;
    size_t From;
    size_t Found;
  };

  std::u16string_view FIn;
  bool FKeep;
  // In quirks mode a table stands inside the open paragraph instead of closing it.
  bool FQuirks;
  bool FInherit = false;
  // Where the content of the pre or listing element opened last begins: a line feed there is
  // not content (an authoring convenience of the HTML syntax).
  size_t FLineFeedDropAt = kHtmlNoPosition;
  std::unique_ptr<THtmlNode> FRoot;
  std::vector<THtmlNode*> FStack;
  size_t FLiteralDepth = 0;
  // Open elements per tag name: the searches down the stack for a tag that is not open at all,
  // the common case, answer at once instead of walking up to the nesting limit.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view AName) const { return std::hash<std::u16string_view>{}(AName); }
  };
  std::unordered_map<std::u16string, uint32_t, TNameHash, std::equal_to<>> FOpenCount;
  // The same for the names of the kind table, by their place in it: no hashing for them.
  std::array<uint32_t, kKnownTagCount + 1> FOpenKnown{};
  // The kind bits and table places of the open elements, beside the stack.
  std::vector<uint32_t> FKinds;
  std::vector<uint32_t> FIds;
  size_t FTextStart = 0;
  std::vector<TEndSearch> FEndSearches;
  TEndSearch FHeadSearch{u"", kHtmlNoPosition, kHtmlNoPosition};

  THtmlNode* Top() const { return FStack.back(); }
  void Push(THtmlNode* n) {
    const TTagKind k = TagKindAndIdOf(n->TagName);
    FStack.push_back(n);
    FKinds.push_back(k.Kind);
    FIds.push_back(k.Id);
    if (k.Id != 0) ++FOpenKnown[k.Id];
    else ++FOpenCount[n->TagName];
    if (k.Kind & kTagLiteralText) ++FLiteralDepth;
  }
  void Pop() {
    if (FKinds.back() & kTagLiteralText) --FLiteralDepth;
    if (FIds.back() != 0) --FOpenKnown[FIds.back()];
    else --FOpenCount[FStack.back()->TagName];
    FStack.pop_back();
    FKinds.pop_back();
    FIds.pop_back();
  }
  bool IsOpen(const TTagName& tag) const {
    if (tag.Id != 0) return FOpenKnown[tag.Id] != 0;
    const auto it = FOpenCount.find(tag.Name);  // no key string built per question
    return it != FOpenCount.end() && it->second != 0;
  }
  bool CanOpen() const { return FStack.size() - 1 < kHtmlMaxNesting; }

  size_t FindTagEnd(size_t from) const;
  size_t FindEndTag(std::u16string_view name, size_t from);
  size_t FindHeadEnd(size_t from);
  bool ComputeInherit() const;

  void PopUntilTag(const TTagName& tag);
  // PopUntilTag only for an element of that tag above the topmost container of tag container.
  void PopUntilTagWithin(const TTagName& tag, std::u16string_view container);
  bool HasTagInScope(const TTagName& tag, TTags boundary) const;
  void CloseTagInScope(const TTagName& tag, TTags boundary);
  // The same within the scope that cells and tables end, besides the boundary given.
  bool HasTagInCellScope(const TTagName& tag, TTags boundary) const;
  void CloseTagInCellScope(const TTagName& tag, TTags boundary);
  bool FindTableContext(TTableContext& ctx) const;
  void PushImpliedElement(std::u16string_view tag);
  THtmlNode* FindOpenElement(const TTagName& tag) const;
  bool EndTagInScope(const TTagName& t) const;

  void TextRun(size_t begin, size_t end);
  bool Meaningful(std::u16string_view text, const THtmlNode* parent) const;
  // Returns where scanning continues.
  size_t StartTag(std::u16string_view t, size_t j, size_t gt, size_t attrFrom);
  void EndTag(std::u16string_view t, size_t j, size_t gt);
  void ParseTagAttributes(THtmlNode& e, size_t from, size_t to) const;
};

size_t TTreeBuilder::FindTagEnd(size_t from) const {
  char16_t quote = 0;
  // A quote opens a value only right after "=" (white space between), as the attributes are read;
  // elsewhere it is a character of a name, so that src="a.jpg border="0" ends at its ">".
  char16_t last = 0;
  for (size_t i = from; i < FIn.size(); ++i) {
    const char16_t c = FIn[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
        last = c;
      }
    } else if ((c == u'"' || c == u'\'') && last == u'=') {
      quote = c;
    } else if (c == u'>') {
      tWork.TagEndUnits += i + 1 - from;
      return i;
    } else if (!IsWhite(c)) {
      last = c;
    }
  }
  tWork.TagEndUnits += FIn.size() - std::min(from, FIn.size());
  return kHtmlNoPosition;
}

size_t TTreeBuilder::FindEndTag(std::u16string_view name, size_t from) {
  TEndSearch* memo = nullptr;
  for (TEndSearch& s : FEndSearches)
    if (s.Name == name) memo = &s;
  if (memo != nullptr && memo->From <= from && (memo->Found == kHtmlNoPosition || from <= memo->Found))
    return memo->Found;
  // "</" and the name with A-Z folded (the names asked for are lowered), from one "<" to the next.
  const size_t n = FIn.size();
  size_t at = from;
  size_t found = kHtmlNoPosition;
  while (at < n) {
    const size_t lt = FindEitherUnit(FIn, at, u'<', u'<');
    tWork.SearchedUnits += (lt == kHtmlNoPosition ? n : lt) - at;
    if (lt == kHtmlNoPosition) break;
    at = lt + 1;
    if (n - lt < name.size() + 2 || FIn[lt + 1] != u'/') continue;
    bool same = true;
    for (size_t i = 0; same && i < name.size(); ++i) same = AsciiLowerChar(FIn[lt + 2 + i]) == name[i];
    if (!same) continue;
    // "</head" must not end a head at "</header>".
    const size_t after = lt + 2 + name.size();
    if (after >= n || IsWhite(FIn[after]) || FIn[after] == u'/' || FIn[after] == u'>') {
      found = lt;
      break;
    }
  }
  if (memo == nullptr) {
    FEndSearches.push_back({std::u16string(name), from, found});
  } else {
    memo->From = from;
    memo->Found = found;
  }
  return found;
}

// The "</head" that ends a skipped head, found as the source-keeping scan would meet it: not
// inside a comment, a script or a style of the head (or its CSS would become page text).
size_t TTreeBuilder::FindHeadEnd(size_t from) {
  TEndSearch& memo = FHeadSearch;
  if (memo.From != kHtmlNoPosition && memo.From <= from && (memo.Found == kHtmlNoPosition || from <= memo.Found))
    return memo.Found;
  const size_t n = FIn.size();
  size_t found = kHtmlNoPosition;
  size_t j = from;
  while (j < n) {
    const size_t lt = FIn.find(u'<', j);
    tWork.SearchedUnits += (lt == std::u16string_view::npos ? n : lt) - j;
    if (lt == std::u16string_view::npos) break;
    j = lt;
    if (FIn.substr(j, 4) == u"<!--") {
      const THtmlCommentSpan c = HtmlCommentSpan(FIn, j);
      tWork.SearchedUnits += (c.Next == kHtmlNoPosition ? n : c.BodyEnd) - std::min(j + 4, n);
      if (c.Next == kHtmlNoPosition) break;
      j = c.Next;
      continue;
    }
    if (j + 6 <= n && FIn[j + 1] == u'/' && AsciiSameText(FIn.substr(j + 2, 4), u"head") &&
        (j + 6 == n || IsWhite(FIn[j + 6]) || FIn[j + 6] == u'/' || FIn[j + 6] == u'>')) {
      found = j;
      break;
    }
    const size_t gt = FindTagEnd(j + 1);
    if (gt == kHtmlNoPosition) break;
    size_t k = j + 1;
    while (k < gt && IsWhite(FIn[k])) ++k;
    const size_t nameStart = k;
    while (k < gt && !IsWhite(FIn[k]) && FIn[k] != u'/' && FIn[k] != u'>') ++k;
    const std::u16string_view name = FIn.substr(nameStart, k - nameStart);
    j = gt + 1;
    for (std::u16string_view raw : {u"script", u"style"}) {
      if (!AsciiSameText(name, raw)) continue;
      const size_t p = FindEndTag(raw, gt + 1);
      const size_t close = p == kHtmlNoPosition ? kHtmlNoPosition : FindTagEnd(p);
      j = close == kHtmlNoPosition ? n : close + 1;
    }
  }
  memo.From = from;
  memo.Found = found;
  return found;
}

bool TTreeBuilder::ComputeInherit() const {
  if (!AsciiContainsText(FIn, kInheritMarker)) return false;
  // The marker counts inside a start tag only: a page that talks about it stays a page.
  size_t j = 0;
  while ((j = FIn.find(u'<', j)) != std::u16string_view::npos) {
    if (FIn.substr(j, 4) == u"<!--") {
      const size_t next = HtmlCommentSpan(FIn, j).Next;
      if (next == kHtmlNoPosition) return false;
      j = next;
      continue;
    }
    const size_t gt = FindTagEnd(j + 1);
    if (gt == kHtmlNoPosition) return false;
    size_t k = j + 1;
    while (k < gt && IsWhite(FIn[k])) ++k;
    if (k < gt && FIn[k] != u'/' && FIn[k] != u'!' && FIn[k] != u'?' &&
        AsciiContainsText(FIn.substr(k, gt - k), kInheritMarker))
      return true;
    j = gt + 1;
  }
  return false;
}

void TTreeBuilder::PopUntilTag(const TTagName& tag) {
  if (!IsOpen(tag)) return;
  for (size_t i = FStack.size(); i-- > 1;) {
    if (FStack[i]->TagName == tag.Name) {
      while (FStack.size() > i) Pop();
      return;
    }
  }
}

void TTreeBuilder::PopUntilTagWithin(const TTagName& tag, std::u16string_view container) {
  if (!IsOpen(tag)) return;
  for (size_t i = FStack.size(); i-- > 1;) {
    if (FStack[i]->TagName == container) return;
    if (FStack[i]->TagName == tag.Name) {
      while (FStack.size() > i) Pop();
      return;
    }
  }
}

bool TTreeBuilder::HasTagInScope(const TTagName& tag, TTags boundary) const {
  if (!IsOpen(tag)) return false;
  for (size_t i = FStack.size(); i-- > 1;) {
    if (FStack[i]->TagName == tag.Name) return true;
    if (FKinds[i] & boundary) return false;
  }
  return false;
}

void TTreeBuilder::CloseTagInScope(const TTagName& tag, TTags boundary) {
  if (HasTagInScope(tag, boundary)) PopUntilTag(tag);
}

bool TTreeBuilder::HasTagInCellScope(const TTagName& tag, TTags boundary) const {
  if (!IsOpen(tag)) return false;
  for (size_t i = FStack.size(); i-- > 1;) {
    if (FStack[i]->TagName == tag.Name) return true;
    if (FKinds[i] & (boundary | kTagScopeBoundary)) return false;
  }
  return false;
}

void TTreeBuilder::CloseTagInCellScope(const TTagName& tag, TTags boundary) {
  if (HasTagInCellScope(tag, boundary)) PopUntilTag(tag);
}

bool TTreeBuilder::FindTableContext(TTableContext& ctx) const {
  if (!IsOpen(u"table")) return false;
  THtmlNode* innermost = nullptr;
  for (size_t i = FStack.size(); i-- > 1;) {
    THtmlNode* n = FStack[i];
    const uint32_t kind = FKinds[i];
    if (n->TagName == u"td" || n->TagName == u"th") return false;
    if (innermost == nullptr && (kind & kTagTableStructure)) innermost = n;
    if (kind & kTagTable) {
      ctx.Innermost = innermost;
      ctx.Table = n;
      ctx.FosterParent = n->Parent != nullptr ? n->Parent : n;
      return true;
    }
  }
  return false;
}

void TTreeBuilder::PushImpliedElement(std::u16string_view tag) {
  auto e = std::make_unique<THtmlNode>(hnElement);
  e->TagName = tag;
  THtmlNode* raw = Top()->AppendChild(std::move(e));
  if (CanOpen()) Push(raw);
}

THtmlNode* TTreeBuilder::FindOpenElement(const TTagName& tag) const {
  if (!IsOpen(tag)) return nullptr;
  for (size_t i = FStack.size(); i-- > 1;)
    if (FStack[i]->TagName == tag.Name) return FStack[i];
  return nullptr;
}

bool TTreeBuilder::EndTagInScope(const TTagName& t) const {
  // Names outside the kind table take the last rule.
  if (t.Id == 0) return HasTagInCellScope(t, 0);
  if (t.Is(u"li")) return HasTagInCellScope(t, kTagList);
  if (t.Is(u"dd") || t.Is(u"dt")) return HasTagInCellScope(t, kTagDefinitionList);
  if (t.Is(u"option")) return HasTagInScope(t, kTagSelectOrList | kTagOptgroup);
  if (t.Is(u"optgroup")) return HasTagInScope(t, kTagSelectOrList);
  if (t.Is(u"td") || t.Is(u"th")) return HasTagInScope(t, kCellBoundary);
  if (t.Is(u"tr")) return HasTagInScope(t, kRowBoundary);
  if ((kTagKinds[t.Id - 1].Kind & kTagTableSection) || t.Is(u"caption") || t.Is(u"colgroup"))
    return HasTagInScope(t, kTagTable);
  if (t.Is(u"table")) return FindOpenElement(t) != nullptr;
  return HasTagInCellScope(t, 0);
}

bool TTreeBuilder::Meaningful(std::u16string_view text, const THtmlNode* parent) const {
  if (!Trimmed(text).empty()) return true;
  if (parent->Kind != hnElement) return false;
  if (parent->Attr(u"data-zef-editor-tab") == u"1" || IsWhiteSpaceKeeper(parent->TagName)) return true;
  // White space inside a phrasing element collapses with the text around it as any other: one
  // that begins a span after a word still parts the two words.
  static constexpr std::u16string_view kPhrasing[] = {u"a",    u"b",    u"big",  u"cite", u"code", u"em",
                                                      u"font", u"i",    u"kbd",  u"label", u"mark", u"q",
                                                      u"s",    u"samp", u"small", u"span", u"strike", u"strong",
                                                      u"sub",  u"sup",  u"tt",   u"u",    u"var"};
  for (const std::u16string_view t : kPhrasing)
    if (parent->TagName == t) return true;
  return false;
}

void TTreeBuilder::TextRun(size_t begin, size_t end) {
  if (begin >= end) return;
  std::u16string_view run = FIn.substr(begin, end - begin);
  if (!FKeep && begin == FLineFeedDropAt && Top()->Children.empty() &&
      (Top()->TagName == u"pre" || Top()->TagName == u"listing")) {
    run.remove_prefix(run.starts_with(u"\r\n") ? 2 : run.front() == u'\n' || run.front() == u'\r' ? 1 : 0);
    if (run.empty()) return;
  }
  THtmlNode* top = Top();
  TTableContext ctx;
  // White space between a table's tags stays in the table, a run with other characters goes before
  // it. The editable tree moves white space too: text typed into it would move on the next load.
  const bool foster = !FInherit && (FKinds.back() & kTagTableStructure) && (FKeep || !Trimmed(run).empty()) &&
                      FindTableContext(ctx) && ctx.FosterParent != top;
  auto node = std::make_unique<THtmlNode>(hnText);
  node->NodeId = MakeSourceNodeId(begin, hnText);
  if (FKeep) {
    node->Text = DecodeHtmlText(run);
    node->SourceText = run;
    if (foster)
      ctx.FosterParent->AppendChild(std::move(node), ctx.Table);
    else
      top->AppendChild(std::move(node));
    return;
  }
  const bool literal = FLiteralDepth > 0;
  node->Text = literal ? std::u16string(run) : StripLeadingCssRules(run);
  const bool blank = Trimmed(node->Text).empty();
  const bool css = !literal && LooksLikeCssText(node->Text);
  if (foster) {
    if ((!blank && css) || !Meaningful(node->Text, ctx.FosterParent)) return;
    ctx.FosterParent->AppendChild(std::move(node), ctx.Table);
  } else {
    if (!((blank || !css) && Meaningful(node->Text, top))) return;
    top->AppendChild(std::move(node));
  }
}

void TTreeBuilder::ParseTagAttributes(THtmlNode& e, size_t i, size_t end) const {
  // Each name is looked for among the ones before it: past a few dozen attributes through a hash
  // index, so that a tag of 200,000 attributes is read in linear time.
  std::unordered_map<std::u16string, size_t> index;
  while (i < end) {
    while (i < end && (IsWhite(FIn[i]) || FIn[i] == u'/')) ++i;
    const size_t nameStart = i;
    while (i < end && !IsWhite(FIn[i]) && FIn[i] != u'=' && FIn[i] != u'/') ++i;
    std::u16string name(Trimmed(FIn.substr(nameStart, i - nameStart)));
    if (name.empty()) return;
    for (char16_t& c : name) c = AsciiLowerChar(c);
    while (i < end && IsWhite(FIn[i])) ++i;
    std::u16string_view value;
    if (i < end && FIn[i] == u'=') {
      ++i;
      while (i < end && IsWhite(FIn[i])) ++i;
      if (i < end && (FIn[i] == u'"' || FIn[i] == u'\'')) {
        const char16_t q = FIn[i++];
        const size_t vs = i;
        while (i < end && FIn[i] != q) ++i;
        value = FIn.substr(vs, i - vs);
        if (i < end) ++i;
      } else {
        const size_t vs = i;
        while (i < end && !IsWhite(FIn[i]) && FIn[i] != u'>') ++i;
        value = FIn.substr(vs, i - vs);
      }
    }
    const std::u16string decoded = HtmlDecodeText(Trimmed(value));
    // The names are lowered above: the index answers as the list's A-Z folded search would.
    if (e.Attributes.Count() >= kIndexedAttributesFrom && index.empty())
      for (size_t k = e.Attributes.Count(); k-- > 0;) index.insert_or_assign(AsciiLowerText(e.Attributes.Names(k)), k);
    tWork.AttributeLookups += index.empty() ? e.Attributes.Count() : 1;
    const int at = index.empty() ? e.Attributes.IndexOfName(name) : [&] {
      const auto it = index.find(name);
      return it == index.end() ? -1 : static_cast<int>(it->second);
    }();
    // A repeated name is dropped, as browsers do: the first value written stands.
    if (at >= 0) continue;
    if (!index.empty()) index.emplace(name, e.Attributes.Count());
    e.Attributes.Add(name, decoded);
  }
}

size_t TTreeBuilder::StartTag(std::u16string_view t, size_t j, size_t gt, size_t attrFrom) {
  // Implied end tags.
  const uint32_t kind = TagKindOf(t);
  if (t != u"col") CloseTagInScope(u"colgroup", kTagTable);
  const bool tableInParagraph = FQuirks && t == u"table";
  if ((kind & kTagParagraphCloser) && !tableInParagraph) CloseTagInCellScope(u"p", kTagButton);
  if (t == u"li") CloseTagInCellScope(u"li", kTagList);
  if (t == u"dd" || t == u"dt") {
    CloseTagInCellScope(u"dd", kTagDefinitionList);
    CloseTagInCellScope(u"dt", kTagDefinitionList);
  }
  if (t == u"option") PopUntilTag(u"option");
  if (t == u"optgroup") {
    PopUntilTag(u"option");
    PopUntilTag(u"optgroup");
  }
  // Table parts close a paragraph open inside the table; one that holds the table stays.
  if (t == u"td" || t == u"th") {
    PopUntilTagWithin(u"p", u"table");
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
  }
  if (t == u"tr") {
    PopUntilTagWithin(u"p", u"table");
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
    CloseTagInScope(u"tr", kRowBoundary);
  }
  // A section, caption or column group closes the open cell, row and section: it belongs to the table.
  if ((kind & kTagTableSection) || t == u"caption" || t == u"colgroup" || (t == u"col" && !IsOpen(u"colgroup"))) {
    PopUntilTagWithin(u"p", u"table");
    CloseTagInScope(u"td", kRowBoundary);
    CloseTagInScope(u"th", kRowBoundary);
    CloseTagInScope(u"tr", kRowBoundary);
    for (const TTagName& s : kTableSectionNames) CloseTagInScope(s, kTagTable);
  }
  if (t == u"table" && !tableInParagraph) PopUntilTag(u"p");

  // Implied table ancestors and rows.
  if (kind & kTagTableContent) {
    TTableContext ctx;
    if (!FindTableContext(ctx)) {
      PushImpliedElement(u"table");
      if (t == u"col") {
        PushImpliedElement(u"colgroup");
      } else if (t == u"tr") {
        PushImpliedElement(u"tbody");
      } else if (t == u"td" || t == u"th") {
        PushImpliedElement(u"tbody");
        PushImpliedElement(u"tr");
      }
    } else {
      const bool ofTable = t == u"caption" || t == u"colgroup" || (t == u"col" && ctx.Innermost->TagName != u"colgroup");
      while (FStack.size() > 1 && Top() != (ofTable ? ctx.Table : ctx.Innermost)) Pop();
      if (t == u"col" && Top()->TagName == u"table") PushImpliedElement(u"colgroup");
      if (t == u"tr" && Top()->TagName == u"table") PushImpliedElement(u"tbody");
      if (t == u"td" || t == u"th") {
        if (Top()->TagName == u"table") PushImpliedElement(u"tbody");
        if (IsTableSection(Top()->TagName)) PushImpliedElement(u"tr");
      }
    }
  }

  auto owned = std::make_unique<THtmlNode>(hnElement);
  THtmlNode& e = *owned;
  e.NodeId = MakeSourceNodeId(j, hnElement);
  e.TagName = t;
  if (FKeep) e.SourceOpenToken = FIn.substr(j, gt - j + 1);
  ParseTagAttributes(e, attrFrom, gt);

  if (FInherit) {
    Top()->AppendChild(std::move(owned));
  } else {
    TTableContext ctx;
    if (t == u"table" && FindTableContext(ctx)) {
      while (FStack.size() > 1 && Top() != ctx.Table) Pop();
      if (FStack.size() > 1) Pop();
    }
    // Scripts, style sheets and hidden fields belong to the table where they stand; all else shows before it.
    const bool staysInTable = t == u"script" || t == u"style" || t == u"template" ||
                              (t == u"input" && AsciiSameText(e.Attr(u"type"), u"hidden"));
    if (!(kind & kTagTableContent) && !staysInTable && (FKinds.back() & kTagCellBoundary) &&
        FindTableContext(ctx) && ctx.FosterParent != Top())
      ctx.FosterParent->AppendChild(std::move(owned), ctx.Table);
    else
      Top()->AppendChild(std::move(owned));
  }

  // A script or style holds raw text up to its end tag even when its start tag ends in "/>", as
  // the lean tree reads it: otherwise the two trees would take different text for markup.
  if (FKeep && (t == u"script" || t == u"style")) {
    auto raw = std::make_unique<THtmlNode>(hnRawText);
    raw->NodeId = MakeSourceNodeId(gt + 1, hnRawText);
    const size_t p = FindEndTag(t, gt + 1);
    if (p == kHtmlNoPosition) {
      raw->Text = FIn.substr(gt + 1);
      raw->SourceText = raw->Text;
      e.AppendChild(std::move(raw));
      return FIn.size();
    }
    raw->Text = FIn.substr(gt + 1, p - gt - 1);
    raw->SourceText = raw->Text;
    e.AppendChild(std::move(raw));
    const size_t close = FindTagEnd(p + 2);
    const size_t next = close == kHtmlNoPosition ? FIn.size() : close + 1;
    e.SourceCloseToken = FIn.substr(p, next - p);
    return next;
  }
  const std::u16string_view inner = Trimmed(FIn.substr(j + 1, gt - j - 1));
  if ((!inner.empty() && inner.back() == u'/') || (kind & kTagVoid)) return gt + 1;
  if (CanOpen()) {
    Push(&e);
    if (t == u"pre" || t == u"listing") FLineFeedDropAt = gt + 1;
  }
  return gt + 1;
}

void TTreeBuilder::EndTag(std::u16string_view t, size_t j, size_t gt) {
  const TTagName name(t, TagKindAndIdOf(t).Id);
  THtmlNode* open = FindOpenElement(name);
  if (!EndTagInScope(name)) return;
  // Implied closings reach only into the element being closed: an item, option or paragraph
  // that holds it (an outer list's item, the option around a nested select) stays open.
  if (t == u"ul" || t == u"ol") PopUntilTagWithin(u"li", t);
  if (t == u"dl") {
    PopUntilTagWithin(u"dd", t);
    PopUntilTagWithin(u"dt", t);
  }
  if (t == u"select" || t == u"datalist") {
    PopUntilTagWithin(u"option", t);
    PopUntilTagWithin(u"optgroup", t);
  }
  if (t == u"optgroup") PopUntilTagWithin(u"option", t);
  if (t == u"td" || t == u"th") PopUntilTagWithin(u"p", t);
  if (t == u"tr") {
    PopUntilTagWithin(u"p", t);
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
  }
  if (IsTableSection(t)) {
    PopUntilTagWithin(u"p", t);
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
    CloseTagInScope(u"tr", kRowBoundary);
  }
  if (t == u"table") {
    // The end of a table closes its open cell, row and section, whose end tags mail often leaves out.
    PopUntilTagWithin(u"p", t);
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
    CloseTagInScope(u"tr", kRowBoundary);
    for (const TTagName& s : kTableSectionNames) CloseTagInScope(s, kTagTable);
  }
  if (!EndTagInScope(name)) return;
  PopUntilTag(name);
  if (FKeep && open != nullptr) open->SourceCloseToken = FIn.substr(j, gt - j + 1);
}

std::unique_ptr<THtmlNode> TTreeBuilder::Run() {
  FRoot = std::make_unique<THtmlNode>(hnDocument);
  FStack.push_back(FRoot.get());
  FKinds.push_back(0);
  FIds.push_back(0);
  FInherit = ComputeInherit();
  const size_t n = FIn.size();
  size_t j = 0;
  while (j < n) {
    j = FindEitherUnit(FIn, j, u'<', u'<');
    if (j == kHtmlNoPosition) break;
    TextRun(FTextStart, j);
    FTextStart = j;
    if (FIn.substr(j, 4) == u"<!--") {
      const THtmlCommentSpan span = HtmlCommentSpan(FIn, j);
      const size_t h = span.Next;
      const size_t bodyEnd = h == kHtmlNoPosition ? n : span.BodyEnd;
      tWork.SearchedUnits += bodyEnd - std::min(j + 4, n);
      const std::u16string_view body = FIn.substr(j + 4, bodyEnd - j - 4);
      // The serializer writes the marker in lower case: the exact comparison answers at once.
      const std::u16string_view marker = Trimmed(body);
      if (FKeep || marker.starts_with(kLayoutIdComment) || AsciiStartsText(kLayoutIdComment, marker)) {
        auto c = std::make_unique<THtmlNode>(hnComment);
        c->NodeId = MakeSourceNodeId(j, hnComment);
        c->Text = body;
        c->SourceText = FIn.substr(j, h == kHtmlNoPosition ? n - j : h - j);
        Top()->AppendChild(std::move(c));
      }
      if (h == kHtmlNoPosition) {
        FTextStart = n;
        break;
      }
      j = FTextStart = h;
      continue;
    }
    const size_t gt = FindTagEnd(j + 1);
    if (gt == kHtmlNoPosition) break;  // the rest from "<" on is text
    size_t k = j + 1;
    while (k < gt && IsWhite(FIn[k])) ++k;
    size_t next = gt + 1;
    if (k < gt && (FIn[k] == u'!' || FIn[k] == u'?')) {
      if (FKeep) {
        auto d = std::make_unique<THtmlNode>(hnDoctype);
        d->NodeId = MakeSourceNodeId(j, hnDoctype);
        d->Text = Trimmed(FIn.substr(j + 1, gt - j - 1));
        d->SourceText = FIn.substr(j, gt - j + 1);
        Top()->AppendChild(std::move(d));
      }
    } else if (k < gt) {
      const bool endTag = FIn[k] == u'/';
      if (endTag) ++k;
      while (k < gt && IsWhite(FIn[k])) ++k;
      const size_t nameStart = k;
      while (k < gt && !IsWhite(FIn[k]) && FIn[k] != u'/' && FIn[k] != u'>') ++k;
      std::u16string name(FIn.substr(nameStart, k - nameStart));
      for (char16_t& c : name) c = AsciiLowerChar(c);
      if (name.empty()) {
        // dropped
      } else if (!endTag && !FKeep && (name == u"script" || name == u"style" || name == u"head")) {
        const size_t p = name == u"head" ? FindHeadEnd(gt + 1) : FindEndTag(name, gt + 1);
        if (p != kHtmlNoPosition) {
          const size_t close = FindTagEnd(p);
          next = close == kHtmlNoPosition ? n : close + 1;
        } else if (name != u"head") {
          next = n;
        }
        // A head without its end tag drops only its start tag, not the page.
      } else if (endTag && name != u"br") {
        // "</br>" is read as a line break, as browsers do.
        EndTag(name, j, gt);
      } else {
        next = StartTag(name, j, gt, k);
      }
    }
    j = FTextStart = next;
  }
  if (FTextStart < n) TextRun(FTextStart, n);
  return std::move(FRoot);
}

}  // namespace

uint64_t MakeSourceNodeId(size_t APosition, THtmlNodeKind AKind) {
  if (APosition == kHtmlNoPosition || tPositionTable == nullptr) return 0;
  const auto& t = *tPositionTable;
  size_t count;
  if (tLastTable == &t && APosition >= tLastPosition && tLastCount <= t.size()) {
    // A few steps on, else a search of the rest: a far jump costs no more than before.
    count = tLastCount;
    for (int steps = 0; steps < 32 && count < t.size() && t[count] <= APosition; ++steps) ++count;
    if (count < t.size() && t[count] <= APosition)
      count = static_cast<size_t>(std::upper_bound(t.begin() + static_cast<ptrdiff_t>(count), t.end(), APosition) -
                                  t.begin());
  } else {
    count = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), APosition) - t.begin());
  }
  tLastTable = &t;
  tLastPosition = APosition;
  tLastCount = count;
  return static_cast<uint64_t>(count) * 8 + AKind + 1;
}

namespace {
std::atomic<uint64_t> GTreeBuilds{0}, GTreeBuildUnits{0};
}  // namespace

uint64_t HtmlTreeBuildCount() { return GTreeBuilds.load(std::memory_order_relaxed); }
uint64_t HtmlTreeBuildUnits() { return GTreeBuildUnits.load(std::memory_order_relaxed); }

std::unique_ptr<THtmlNode> BuildHtmlNodeTree(std::u16string_view AHtml, bool KeepSource) {
  GTreeBuilds.fetch_add(1, std::memory_order_relaxed);
  GTreeBuildUnits.fetch_add(AHtml.size(), std::memory_order_relaxed);
  if (AHtml.size() > kHtmlMaxInputLength) {
    if (ComponentLogEnabled())
      ComponentLog(u"MAILHTML", u"HTML text of " + DecimalText(AHtml.size()) + u" code units exceeds the parser's limit");
    return std::make_unique<THtmlNode>(hnDocument);
  }
  tWork = {};
  std::vector<uint32_t> positions;
  positions.reserve(std::min<size_t>(AHtml.size(), std::max<size_t>(16, AHtml.size() / 8)));
  for (size_t i = FindEitherUnit(AHtml, 0, u'<', u'<'); i != kHtmlNoPosition; i = FindEitherUnit(AHtml, i + 1, u'<', u'<'))
    positions.push_back(static_cast<uint32_t>(i));
  // Saved and restored, so that a build started inside another build on this thread works; the
  // last answer is forgotten either way (a later table may take this one's address).
  struct TSlot {
    const std::vector<uint32_t>* Saved;
    explicit TSlot(const std::vector<uint32_t>* p) : Saved(tPositionTable) {
      tPositionTable = p;
      tLastTable = nullptr;
    }
    ~TSlot() {
      tPositionTable = Saved;
      tLastTable = nullptr;
    }
  } slot(&positions);
  return TTreeBuilder(AHtml, KeepSource).Run();
}

const zef::html::detail::TParseWork& zef::html::detail::LastParseWork() { return tWork; }

std::unique_ptr<THtmlNode> ParseHtmlTree(std::u16string_view AHtml) { return BuildHtmlNodeTree(AHtml, false); }

std::vector<const THtmlNode*> HtmlNodesInPreOrder(const THtmlNode* ANode) {
  std::vector<const THtmlNode*> order;
  std::vector<const THtmlNode*> stack;
  if (ANode) stack.push_back(ANode);
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return order;
}

std::vector<uint32_t> HtmlSubtreeSizes(const std::vector<const THtmlNode*>& AOrder) {
  std::vector<uint32_t> sizes(AOrder.size(), 1);
  for (size_t i = AOrder.size(); i-- > 0;) {
    size_t next = i + 1;
    for (size_t k = 0; k < AOrder[i]->Children.size(); ++k) {
      sizes[i] += sizes[next];
      next += sizes[next];
    }
  }
  return sizes;
}

// A brace that opens a template placeholder ("{{name}}", "{% if %}", "{$name|default:x}") or a
// data object ('{"event":"signup"}') opens no CSS block: such text is the mail's own.
static bool OpensTemplateOrData(std::u16string_view AText, size_t AAt) {
  size_t k = AAt + 1;
  if (k < AText.size() && (AText[k] == u'{' || AText[k] == u'%' || AText[k] == u'$')) return true;
  if (AAt > 0 && AText[AAt - 1] == u'{') return true;
  while (k < AText.size() && AText[k] <= 0x20) ++k;
  return k < AText.size() && (AText[k] == u'"' || AText[k] == u'\'');
}

std::u16string StripLeadingCssRules(std::u16string_view AText) {
  // A rule needs a "{": most texts have none and are kept whole at once.
  if (FindEitherUnit(AText, 0, u'{', u'{') == kHtmlNoPosition) return std::u16string(AText);
  const size_t n = AText.size();
  size_t i = 0;
  while (i < n && AText[i] <= 0x20) ++i;
  size_t consumed = kHtmlNoPosition;
  while (i < n) {
    size_t k = i;
    while (k < n && AText[k] != u'{' && AText[k] != u'\n' && AText[k] != u'\r' && AText[k] != u'<') ++k;
    if (k >= n || AText[k] != u'{' || OpensTemplateOrData(AText, k)) break;
    size_t depth = 0;
    bool colon = false, closed = false;
    for (; k < n; ++k) {
      const char16_t c = AText[k];
      if (c == u'{') {
        ++depth;
      } else if (c == u'}') {
        if (--depth == 0) {
          closed = true;
          break;
        }
      } else if (c == u':' && depth > 0) {
        colon = true;
      }
    }
    if (!closed || !colon) break;
    ++k;
    while (k < n && AText[k] <= 0x20) ++k;
    consumed = i = k;
  }
  return consumed == kHtmlNoPosition ? std::u16string(AText) : std::u16string(AText.substr(consumed));
}

bool LooksLikeCssText(std::u16string_view AText) {
  const std::u16string_view t = Trimmed(AText);
  // One pass for the characters every marker needs; most text runs have none of them. A bit per
  // character kind from a table: no branch per unit.
  static constexpr auto kMarkerBits = [] {
    std::array<uint8_t, 128> bits{};
    bits[u'@'] = 1;
    bits[u':'] = 2;
    bits[u'#'] = 4;
    bits[u'{'] = bits[u'}'] = 8;
    return bits;
  }();
  unsigned seen = 0;
  size_t from = 0;
#if defined(__SSE2__)
  // Eight units at a time: the markers found anywhere in the run, told apart once at its end.
  const __m128i atSign = _mm_set1_epi16(u'@'), colonSign = _mm_set1_epi16(u':'), hashSign = _mm_set1_epi16(u'#'),
                openSign = _mm_set1_epi16(u'{'), closeSign = _mm_set1_epi16(u'}');
  __m128i seenAt = _mm_setzero_si128(), seenColon = seenAt, seenHash = seenAt, seenBrace = seenAt;
  for (; from + 8 <= t.size(); from += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + from));
    seenAt = _mm_or_si128(seenAt, _mm_cmpeq_epi16(v, atSign));
    seenColon = _mm_or_si128(seenColon, _mm_cmpeq_epi16(v, colonSign));
    seenHash = _mm_or_si128(seenHash, _mm_cmpeq_epi16(v, hashSign));
    seenBrace =
        _mm_or_si128(seenBrace, _mm_or_si128(_mm_cmpeq_epi16(v, openSign), _mm_cmpeq_epi16(v, closeSign)));
  }
  if (_mm_movemask_epi8(seenAt)) seen |= 1;
  if (_mm_movemask_epi8(seenColon)) seen |= 2;
  if (_mm_movemask_epi8(seenHash)) seen |= 4;
  if (_mm_movemask_epi8(seenBrace)) seen |= 8;
#endif
  for (const char16_t c : t.substr(from)) seen |= c < 128 ? kMarkerBits[c] : 0;
  const bool at = seen & 1, colon = seen & 2, hash = seen & 4, brace = seen & 8;
  if (at && (AsciiContainsText(t, u"@media") || AsciiContainsText(t, u"@font-face"))) return true;
  if (colon && AsciiContainsText(t, u"font-family:")) return true;
  if (hash && AsciiContainsText(t, u"#outlook")) return true;
  if (!brace) return false;
  // Four braces and a colon, the colon inside a rule's block ("a{color:red}"): placeholders of
  // mail templates ("{{name}} invited you:") and data objects are text.
  size_t braces = 0;
  bool declaration = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c != u'{' && c != u'}') continue;
    ++braces;
    if (c != u'{' || declaration || OpensTemplateOrData(t, i)) continue;
    const size_t close = t.find_first_of(u"{}", i + 1);
    if (close == std::u16string_view::npos || t[close] != u'}') continue;
    const size_t colon = t.find(u':', i + 1);
    declaration = colon != std::u16string_view::npos && colon < close && colon > i + 1;
  }
  return braces >= 4 && declaration;
}
