// The tokenizer and tree builder: one pass, a stack of open elements and a fixed set of repairs.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace {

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

bool IsVoid(std::u16string_view t) {
  return AsciiMatchText(t, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link",
                            u"meta", u"param", u"source", u"track", u"wbr"});
}
bool IsTableStructure(std::u16string_view t) {
  return AsciiMatchText(t, {u"table", u"colgroup", u"tbody", u"thead", u"tfoot", u"tr"});
}
bool IsTableContent(std::u16string_view t) {
  return AsciiMatchText(t, {u"caption", u"colgroup", u"col", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"});
}
bool IsTableSection(std::u16string_view t) { return AsciiMatchText(t, {u"tbody", u"thead", u"tfoot"}); }
bool IsParagraphCloser(std::u16string_view t) {
  return AsciiMatchText(t, {u"address", u"article", u"aside", u"blockquote", u"center", u"details", u"div",
                            u"dl", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2",
                            u"h3", u"h4", u"h5", u"h6", u"header", u"hr", u"main", u"menu", u"nav", u"ol",
                            u"p", u"pre", u"section", u"table", u"ul"});
}
bool IsWhiteSpaceKeeper(std::u16string_view t) {
  return AsciiMatchText(t, {u"p", u"div", u"td", u"th", u"li", u"blockquote", u"pre", u"section", u"article",
                            u"center", u"body", u"ul", u"ol", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
}
// Inside these, text is shown as written: CSS-looking text there is a code sample, not a leak.
bool IsLiteralTextElement(std::u16string_view t) {
  return AsciiMatchText(t, {u"pre", u"code", u"samp", u"kbd", u"tt", u"textarea", u"listing", u"xmp"});
}

using TTags = std::initializer_list<std::u16string_view>;
constexpr TTags kCellBoundary = {u"tr", u"tbody", u"thead", u"tfoot", u"table"};
constexpr TTags kRowBoundary = {u"tbody", u"thead", u"tfoot", u"table"};
// Elements that end the scope of every element but the table's own: an end tag or an implied
// closing inside a cell or a table never reaches what is open around it.
bool IsScopeBoundary(std::u16string_view t) {
  return AsciiMatchText(t, {u"td", u"th", u"table", u"caption", u"html", u"marquee", u"object", u"applet",
                            u"template"});
}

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

class TTreeBuilder {
 public:
  TTreeBuilder(std::u16string_view input, bool keepSource) : FIn(input), FKeep(keepSource) {}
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
  bool FInherit = false;
  std::u16string FLowered;
  bool FLoweredReady = false;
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
  size_t FTextStart = 0;
  std::vector<TEndSearch> FEndSearches;
  TEndSearch FHeadSearch{u"", kHtmlNoPosition, kHtmlNoPosition};

  THtmlNode* Top() const { return FStack.back(); }
  void Push(THtmlNode* n) {
    FStack.push_back(n);
    ++FOpenCount[n->TagName];
    if (IsLiteralTextElement(n->TagName)) ++FLiteralDepth;
  }
  void Pop() {
    if (IsLiteralTextElement(FStack.back()->TagName)) --FLiteralDepth;
    --FOpenCount[FStack.back()->TagName];
    FStack.pop_back();
  }
  bool IsOpen(std::u16string_view tag) const {
    const auto it = FOpenCount.find(tag);  // no key string built per question
    return it != FOpenCount.end() && it->second != 0;
  }
  bool CanOpen() const { return FStack.size() - 1 < kHtmlMaxNesting; }

  size_t FindTagEnd(size_t from) const;
  size_t FindEndTag(std::u16string_view name, size_t from);
  size_t FindHeadEnd(size_t from);
  bool ComputeInherit() const;

  void PopUntilTag(std::u16string_view tag);
  // PopUntilTag only for an element of that tag above the topmost container of tag container.
  void PopUntilTagWithin(std::u16string_view tag, std::u16string_view container);
  bool HasTagInScope(std::u16string_view tag, TTags boundary) const;
  void CloseTagInScope(std::u16string_view tag, TTags boundary);
  // The same within the scope that cells and tables end, besides the boundary given.
  bool HasTagInCellScope(std::u16string_view tag, TTags boundary) const;
  void CloseTagInCellScope(std::u16string_view tag, TTags boundary);
  bool FindTableContext(TTableContext& ctx) const;
  void PushImpliedElement(std::u16string_view tag);
  THtmlNode* FindOpenElement(std::u16string_view tag) const;
  bool EndTagInScope(std::u16string_view t) const;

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
  if (!FLoweredReady) {
    // Lowered once per build, and only when a page has something to skip.
    FLowered.assign(FIn);
    for (char16_t& c : FLowered) c = AsciiLowerChar(c);
    FLoweredReady = true;
    tWork.LoweredUnits += FLowered.size();
  }
  TEndSearch* memo = nullptr;
  for (TEndSearch& s : FEndSearches)
    if (s.Name == name) memo = &s;
  if (memo != nullptr && memo->From <= from && (memo->Found == kHtmlNoPosition || from <= memo->Found))
    return memo->Found;
  std::u16string needle = u"</";
  needle += name;
  size_t at = from;
  size_t found = kHtmlNoPosition;
  while (true) {
    const size_t from0 = at;
    at = FLowered.find(needle, at);
    tWork.SearchedUnits += (at == std::u16string::npos ? FLowered.size() : at) - std::min(from0, FLowered.size());
    if (at == std::u16string::npos) break;
    // "</head" must not end a head at "</header>".
    const size_t after = at + needle.size();
    if (after >= FIn.size() || IsWhite(FIn[after]) || FIn[after] == u'/' || FIn[after] == u'>') {
      found = at;
      break;
    }
    ++at;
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
      const size_t h = AsciiPosText(u"-->", FIn, j + 4);
      tWork.SearchedUnits += (h == kHtmlNoPosition ? n : h) - std::min(j + 4, n);
      if (h == kHtmlNoPosition) break;
      j = h + 3;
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
      const size_t h = AsciiPosText(u"-->", FIn, j + 4);
      if (h == kHtmlNoPosition) return false;
      j = h + 3;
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

void TTreeBuilder::PopUntilTag(std::u16string_view tag) {
  if (!IsOpen(tag)) return;
  for (size_t i = FStack.size(); i-- > 1;) {
    if (FStack[i]->TagName == tag) {
      while (FStack.size() > i) Pop();
      return;
    }
  }
}

void TTreeBuilder::PopUntilTagWithin(std::u16string_view tag, std::u16string_view container) {
  if (!IsOpen(tag)) return;
  for (size_t i = FStack.size(); i-- > 1;) {
    if (FStack[i]->TagName == container) return;
    if (FStack[i]->TagName == tag) {
      while (FStack.size() > i) Pop();
      return;
    }
  }
}

bool TTreeBuilder::HasTagInScope(std::u16string_view tag, TTags boundary) const {
  if (!IsOpen(tag)) return false;
  for (size_t i = FStack.size(); i-- > 1;) {
    const std::u16string& t = FStack[i]->TagName;
    if (t == tag) return true;
    if (AsciiMatchText(t, boundary)) return false;
  }
  return false;
}

void TTreeBuilder::CloseTagInScope(std::u16string_view tag, TTags boundary) {
  if (HasTagInScope(tag, boundary)) PopUntilTag(tag);
}

bool TTreeBuilder::HasTagInCellScope(std::u16string_view tag, TTags boundary) const {
  if (!IsOpen(tag)) return false;
  for (size_t i = FStack.size(); i-- > 1;) {
    const std::u16string& t = FStack[i]->TagName;
    if (t == tag) return true;
    if (AsciiMatchText(t, boundary) || IsScopeBoundary(t)) return false;
  }
  return false;
}

void TTreeBuilder::CloseTagInCellScope(std::u16string_view tag, TTags boundary) {
  if (HasTagInCellScope(tag, boundary)) PopUntilTag(tag);
}

bool TTreeBuilder::FindTableContext(TTableContext& ctx) const {
  if (!IsOpen(u"table")) return false;
  THtmlNode* innermost = nullptr;
  for (size_t i = FStack.size(); i-- > 1;) {
    THtmlNode* n = FStack[i];
    if (n->TagName == u"td" || n->TagName == u"th") return false;
    if (innermost == nullptr && IsTableStructure(n->TagName)) innermost = n;
    if (n->TagName == u"table") {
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

THtmlNode* TTreeBuilder::FindOpenElement(std::u16string_view tag) const {
  if (!IsOpen(tag)) return nullptr;
  for (size_t i = FStack.size(); i-- > 1;)
    if (FStack[i]->TagName == tag) return FStack[i];
  return nullptr;
}

bool TTreeBuilder::EndTagInScope(std::u16string_view t) const {
  if (t == u"li") return HasTagInCellScope(t, {u"ul", u"ol"});
  if (t == u"dd" || t == u"dt") return HasTagInCellScope(t, {u"dl"});
  if (t == u"option") return HasTagInScope(t, {u"select", u"datalist", u"optgroup"});
  if (t == u"optgroup") return HasTagInScope(t, {u"select", u"datalist"});
  if (t == u"td" || t == u"th") return HasTagInScope(t, kCellBoundary);
  if (t == u"tr") return HasTagInScope(t, kRowBoundary);
  if (IsTableSection(t) || t == u"caption" || t == u"colgroup") return HasTagInScope(t, {u"table"});
  if (t == u"table") return FindOpenElement(t) != nullptr;
  return HasTagInCellScope(t, {});
}

bool TTreeBuilder::Meaningful(std::u16string_view text, const THtmlNode* parent) const {
  if (!Trimmed(text).empty()) return true;
  if (parent->Kind != hnElement) return false;
  return parent->Attr(u"data-zef-editor-tab") == u"1" || IsWhiteSpaceKeeper(parent->TagName);
}

void TTreeBuilder::TextRun(size_t begin, size_t end) {
  if (begin >= end) return;
  const std::u16string_view run = FIn.substr(begin, end - begin);
  THtmlNode* top = Top();
  TTableContext ctx;
  // White space between a table's tags stays in the table, a run with other characters goes before
  // it. The editable tree moves white space too: text typed into it would move on the next load.
  const bool foster = !FInherit && IsTableStructure(top->TagName) && (FKeep || !Trimmed(run).empty()) &&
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
    if (!decoded.empty())
      e.Attributes.SetValues(name, decoded);
    else if (e.Attributes.IndexOfName(name) < 0)
      e.Attributes.Add(name, u"");
  }
}

size_t TTreeBuilder::StartTag(std::u16string_view t, size_t j, size_t gt, size_t attrFrom) {
  // Implied end tags.
  if (t != u"col") CloseTagInScope(u"colgroup", {u"table"});
  if (IsParagraphCloser(t)) CloseTagInCellScope(u"p", {u"button"});
  if (t == u"li") CloseTagInCellScope(u"li", {u"ul", u"ol"});
  if (t == u"dd" || t == u"dt") {
    CloseTagInCellScope(u"dd", {u"dl"});
    CloseTagInCellScope(u"dt", {u"dl"});
  }
  if (t == u"option") PopUntilTag(u"option");
  if (t == u"optgroup") {
    PopUntilTag(u"option");
    PopUntilTag(u"optgroup");
  }
  if (t == u"td" || t == u"th") {
    PopUntilTag(u"p");
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
  }
  if (t == u"tr") {
    PopUntilTag(u"p");
    CloseTagInScope(u"td", kCellBoundary);
    CloseTagInScope(u"th", kCellBoundary);
    CloseTagInScope(u"tr", kRowBoundary);
  }
  // A section, caption or column group closes the open cell, row and section: it belongs to the table.
  if (IsTableSection(t) || t == u"caption" || t == u"colgroup" || (t == u"col" && !IsOpen(u"colgroup"))) {
    PopUntilTag(u"p");
    CloseTagInScope(u"td", kRowBoundary);
    CloseTagInScope(u"th", kRowBoundary);
    CloseTagInScope(u"tr", kRowBoundary);
    for (std::u16string_view s : {u"tbody", u"thead", u"tfoot"}) CloseTagInScope(s, {u"table"});
  }
  if (t == u"table") PopUntilTag(u"p");

  // Implied table ancestors and rows.
  if (IsTableContent(t)) {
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
    const std::u16string& top = Top()->TagName;
    // Scripts, style sheets and hidden fields belong to the table where they stand; all else shows before it.
    const bool staysInTable = t == u"script" || t == u"style" || t == u"template" ||
                              (t == u"input" && AsciiSameText(e.Attr(u"type"), u"hidden"));
    if (!IsTableContent(t) && !staysInTable && AsciiMatchText(top, {u"table", u"tbody", u"thead", u"tfoot", u"tr"}) &&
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
  if ((!inner.empty() && inner.back() == u'/') || IsVoid(t)) return gt + 1;
  if (CanOpen()) Push(&e);
  return gt + 1;
}

void TTreeBuilder::EndTag(std::u16string_view t, size_t j, size_t gt) {
  THtmlNode* open = FindOpenElement(t);
  if (!EndTagInScope(t)) return;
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
    for (std::u16string_view s : {u"tbody", u"thead", u"tfoot"}) CloseTagInScope(s, {u"table"});
  }
  if (!EndTagInScope(t)) return;
  PopUntilTag(t);
  if (FKeep && open != nullptr) open->SourceCloseToken = FIn.substr(j, gt - j + 1);
}

std::unique_ptr<THtmlNode> TTreeBuilder::Run() {
  FRoot = std::make_unique<THtmlNode>(hnDocument);
  FStack.push_back(FRoot.get());
  FInherit = ComputeInherit();
  const size_t n = FIn.size();
  size_t j = 0;
  while (j < n) {
    if (FIn[j] != u'<') {
      ++j;
      continue;
    }
    TextRun(FTextStart, j);
    FTextStart = j;
    if (FIn.substr(j, 4) == u"<!--") {
      const size_t h = AsciiPosText(u"-->", FIn, j + 4);
      tWork.SearchedUnits += (h == kHtmlNoPosition ? n : h) - std::min(j + 4, n);
      const size_t bodyEnd = h == kHtmlNoPosition ? n : h;
      const std::u16string_view body = FIn.substr(j + 4, bodyEnd - j - 4);
      if (FKeep || AsciiStartsText(kLayoutIdComment, Trimmed(body))) {
        auto c = std::make_unique<THtmlNode>(hnComment);
        c->NodeId = MakeSourceNodeId(j, hnComment);
        c->Text = body;
        c->SourceText = FIn.substr(j, h == kHtmlNoPosition ? n - j : h + 3 - j);
        Top()->AppendChild(std::move(c));
      }
      if (h == kHtmlNoPosition) {
        FTextStart = n;
        break;
      }
      j = FTextStart = h + 3;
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
      } else if (endTag) {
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
    if (k >= n || AText[k] != u'{') break;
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
  for (const char16_t c : t) seen |= c < 128 ? kMarkerBits[c] : 0;
  const bool at = seen & 1, colon = seen & 2, hash = seen & 4, brace = seen & 8;
  if (at && (AsciiContainsText(t, u"@media") || AsciiContainsText(t, u"@font-face"))) return true;
  if (colon && AsciiContainsText(t, u"font-family:")) return true;
  if (hash && AsciiContainsText(t, u"#outlook")) return true;
  if (!brace) return false;
  // Four braces and a colon, the colon inside a rule's block ("a{color:red}"): placeholders of
  // mail templates ("{{name}} invited you:") are text.
  size_t braces = 0;
  bool declaration = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c != u'{' && c != u'}') continue;
    ++braces;
    if (c != u'{' || declaration || (i + 1 < t.size() && t[i + 1] == u'{') || (i > 0 && t[i - 1] == u'{')) continue;
    const size_t close = t.find_first_of(u"{}", i + 1);
    if (close == std::u16string_view::npos || t[close] != u'}') continue;
    const size_t colon = t.find(u':', i + 1);
    declaration = colon != std::u16string_view::npos && colon < close && colon > i + 1;
  }
  return braces >= 4 && declaration;
}
