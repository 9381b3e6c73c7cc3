// Signal text and tokens of the primary-content rules.
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"

#include <algorithm>
#include <array>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"

using std::u16string;
using std::u16string_view;

namespace zef::html::detail_signals {

// Compared with whole tokens by IsNoiseWord, so "nav" is dropped while "navigation" still counts
// as a signal. Words for page furniture and for mere layout share the list.
constexpr std::array<u16string_view, 32> kNoiseWords = {
    u"nav",    u"menu",       u"footer",  u"aside",     u"share",     u"social",  u"related", u"comment",
    u"recommend", u"promo",   u"advert",  u"banner",    u"cookie",    u"consent", u"toolbar", u"breadcrumb",
    u"sidebar", u"subscribe", u"login",   u"search",    u"container", u"wrapper", u"wrap",    u"inner",
    u"outer",  u"layout",     u"grid",    u"row",       u"col",       u"column",  u"flex",    u"block"};
// One occurrence anywhere in the ancestor chain is enough for these. Their order here is the order
// in which CollectAncestorSignalTokens appends them.
constexpr std::array<u16string_view, 8> kPreferredAncestorWords = {u"article", u"story", u"post", u"entry",
                                                                   u"content", u"main",  u"body", u"primary"};
// Looked up as substrings, not as tokens: "lead" is also found in "leadership", and "body" in
// "somebody".
constexpr std::array<u16string_view, 14> kEditorialWords = {
    u"article", u"story", u"headline", u"hero",   u"lead",    u"intro", u"summary",
    u"standfirst", u"deck", u"kicker", u"eyebrow", u"content", u"body", u"primary"};

// The characters PCRE's \s stands for.
bool IsSignalSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
// Defines what a token is made of. Capitals and non-ASCII letters are not included, so they end a
// token.
bool IsLowerOrDigit(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }


// Every run of \s as one space.
u16string CollapseSignalSpaces(u16string_view s) {
  u16string out;
  out.reserve(s.size());
  bool inSpace = false;
  for (char16_t c : s) {
    if (IsSignalSpace(c)) {
      // Runs at either end leave one space as well; nothing is trimmed here.
      if (!inSpace) out += u' ';
      inSpace = true;
    } else {
      out += c;
      inSpace = false;
    }
  }
  return out;
}

bool IsNoiseWord(u16string_view token) {
  for (u16string_view w : kNoiseWords)
    if (token.size() == w.size() && AsciiMatchText(token, {w})) return true;
  return false;
}

bool Contains(u16string_view text, u16string_view word) { return text.find(word) != u16string_view::npos; }

}  // namespace zef::html::detail_signals

namespace zef::html::detail_signals {
u16string ComputeNodeSignalText(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
}

using namespace zef::html::detail_signals;

u16string ExtractItemTypeNames(const TPrimaryContentContext&, const u16string& AItemType) {
  const u16string_view value = TrimHtmlView(AItemType);
  u16string out;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsSignalSpace(value[i])) ++i;
    size_t end = i;
    while (end < value.size() && !IsSignalSpace(value[end])) ++end;
    if (end == i) break;
    u16string piece(value.substr(i, end - i));
    i = end;
    // A fragment then counts as a path segment: "/types#Story" gives "Story".
    std::replace(piece.begin(), piece.end(), u'#', u'/');
    // The query has to go before the last separator is sought, or "/Story?from=/home" would give
    // "home".
    if (const size_t q = piece.find(u'?'); q != u16string::npos) piece.resize(q);
    if (const size_t cut = piece.find_last_of(u":/"); cut != u16string::npos) piece.erase(0, cut + 1);
    const u16string_view rest = TrimHtmlView(piece);
    // An address that ends in a slash leaves nothing, and skipping it avoids stray spaces in the
    // result.
    if (rest.empty()) continue;
    if (!out.empty()) out += u' ';
    out += rest;
  }
  return out;
}

// Computes the text once per node and keeps it in the context's memo, keyed by the node's address.
// An entry is not renewed here, so the attributes must stay unchanged and the node alive for as
// long as the context is used.
u16string NodeSignalText(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return {};
  const auto known = AContext.Memo.SignalTexts.find(ANode);
  if (known != AContext.Memo.SignalTexts.end()) return known->second;
  u16string text = ComputeNodeSignalText(AContext, ANode);
  AContext.Memo.SignalTexts.emplace(ANode, text);
  return text;
}

// The uncached half of NodeSignalText, which has already ruled out null and non-elements; nothing
// is checked again here. Empty attributes leave runs of spaces in the joined text, which the last
// step folds.
u16string zef::html::detail_signals::ComputeNodeSignalText(const TPrimaryContentContext& AContext,
                                                           const THtmlNode* ANode) {
  const u16string joined = ANode->Attr(u"class") + u' ' + ANode->Attr(u"id") + u' ' + ANode->Attr(u"role") + u' ' +
                           ANode->Attr(u"aria-label") + u' ' + ANode->Attr(u"itemprop") + u' ' +
                           ExtractItemTypeNames(AContext, ANode->Attr(u"itemtype"));
  const u16string_view text = TrimHtmlView(joined);
  // Camel case apart ("mainContent" as "main Content"), then folded, dashes as spaces.
  u16string split;
  split.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Must run before the folding below, which erases the capitals it looks for. The capital is
    // consumed together with the letter before it. Only a step from lower case or digit to capital
    // splits: "h2Title" becomes "h2 Title", while "HTMLPage" stays in one piece.
    if (IsLowerOrDigit(c) && i + 1 < text.size() && text[i + 1] >= u'A' && text[i + 1] <= u'Z') {
      split += c;
      split += u' ';
      split += text[i + 1];
      ++i;
    } else {
      split += c;
    }
  }
  for (char16_t& c : split) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    else if (c == u'-' || c == u'_') c = u' ';
  }
  return CollapseSignalSpaces(split);
}

// The role appears twice, once whole and once inside the signal text, where dashes are gone:
// "doc-chapter" gives "doc-chapter doc chapter". An empty role leaves two spaces in the middle, so
// collapse them before looking for space-delimited words.
u16string NodeDescriptor(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return {};
  const u16string text = AsciiLowerText(ANode->TagName) + u' ' + AsciiLowerText(TrimHtmlView(ANode->Attr(u"role"))) + u' ' +
                         NodeSignalText(AContext, ANode);
  return u16string(TrimHtmlView(text));
}

// Anything under three characters is noise, such as "ad" or "h2".
bool IsNoiseToken(const TPrimaryContentContext&, u16string_view AToken) {
  return AToken.size() < 3 || IsNoiseWord(AToken);
}

bool IsAllDigits(const TPrimaryContentContext&, u16string_view AToken) {
  return !AToken.empty() && std::all_of(AToken.begin(), AToken.end(), IsDigit);
}

// Expects text already folded by NodeSignalText, because a capital acts as a separator: "Main"
// would yield "ain". From "news24 col2 12 story" come "news24", "news", "col2" and "story".
std::vector<u16string> ExtractSignalTokens(const TPrimaryContentContext& AContext, const u16string& AText) {
  std::vector<u16string> out;
  size_t i = 0;
  while (i < AText.size()) {
    if (!IsLowerOrDigit(AText[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < AText.size() && IsLowerOrDigit(AText[end])) ++end;
    const u16string token = AText.substr(i, end - i);
    i = end;
    if (token.size() < 2 || IsAllDigits(AContext, token) || IsNoiseToken(AContext, token)) continue;
    if (!StringArrayContains(out, token)) out.push_back(token);
    // A token with digits also yields its letters alone, so that numbered variants of a name can
    // meet. The digits are removed wherever they stand, and the remainder must pass the noise and
    // duplicate tests itself: "col2" stays, but its "col" is dropped.
    if (std::any_of(token.begin(), token.end(), IsDigit)) {
      u16string stripped;
      for (char16_t c : token)
        if (!IsDigit(c)) stripped += c;
      if (stripped.size() < 3 || IsNoiseWord(stripped) || StringArrayContains(out, stripped)) continue;
      out.push_back(stripped);
    }
  }
  return out;
}

void IncrementTokenCount(THtmlTokenCounts& ACounts, const u16string& AToken) {
  if (AToken.empty()) return;
  ++ACounts[AToken];
}

// Counts tokens up the parent chain, starting with the node itself. Signal tokens are distinct
// within a level, but tag and role are counted on top, so role="main" alone brings "main" to two.
std::vector<u16string> CollectAncestorSignalTokens(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  std::vector<u16string> out;
  if (!ANode) return out;
  THtmlTokenCounts counts;
  std::vector<u16string> order;  // first occurrences, so that the result does not depend on hashing
  const auto count = [&](const u16string& token) {
    if (token.empty()) return;
    if (!counts.contains(token)) order.push_back(token);
    IncrementTokenCount(counts, token);
  };
  const THtmlNode* node = ANode;
  // Nodes that are not elements are skipped but still use up a level.
  for (int32_t level = 0; node && level < kSignalAncestorLevels; ++level, node = node->Parent) {
    if (node->Kind != hnElement) continue;
    for (const u16string& token : ExtractSignalTokens(AContext, NodeSignalText(AContext, node))) count(token);
    const u16string tag = AsciiLowerText(node->TagName);
    if (tag == u"main" || tag == u"article") count(tag);
    const u16string role = AsciiLowerText(TrimHtmlView(node->Attr(u"role")));
    if (role == u"main" || role == u"article") count(role);
  }
  // Repeated tokens come first, in the order they were met going upwards; the preferred words seen
  // just once follow.
  for (const u16string& token : order)
    if (counts[token] >= 2) out.push_back(token);
  for (u16string_view word : kPreferredAncestorWords) {
    const u16string w(word);
    if (counts.contains(w) && !StringArrayContains(out, w)) out.push_back(w);
  }
  return out;
}

// Walks with its own stack instead of recursion. The node itself has depth 0, so a limit of 2
// reaches its grandchildren. The space at both ends of the result lets callers search for " token
// " and hit whole words even at the edges.
u16string DescendantSignalText(const TPrimaryContentContext& AContext, const THtmlNode* ANode, int32_t AMaxDepth) {
  if (!ANode || ANode->Kind != hnElement) return {};
  u16string text;
  int32_t added = 0;
  struct TItem {
    const THtmlNode* Node;
    int32_t Depth;
  };
  std::vector<TItem> stack{{ANode, 0}};
  while (!stack.empty() && added < kSignalTextMaxElements) {
    const TItem item = stack.back();
    stack.pop_back();
    const u16string tag = AsciiLowerText(item.Node->TagName);
    if (!tag.empty()) text += tag + u' ';
    const u16string role = AsciiLowerText(TrimHtmlView(item.Node->Attr(u"role")));
    if (!role.empty()) text += role + u' ';
    text += NodeSignalText(AContext, item.Node) + u' ';
    ++added;
    if (item.Depth < AMaxDepth)
      for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it)
        if ((*it)->Kind == hnElement) stack.push_back({it->get(), item.Depth + 1});
  }
  const u16string_view trimmed = TrimHtmlView(text);
  if (trimmed.empty()) return {};
  return u' ' + CollapseSignalSpaces(trimmed) + u' ';
}

// Counts the context tokens found as whole words in the block's top three levels, each at most
// once however often it occurs. The parent's own words are added when the parent lies on the
// content path.
int32_t CountSharedSignalTokens(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (AContext.ContextTokens.empty()) return 0;
  u16string text = DescendantSignalText(AContext, ANode, 2);
  if (ANode && ANode->Parent && IsOnContentPath(AContext, ANode->Parent)) {
    const u16string descriptor = NodeDescriptor(AContext, ANode->Parent);
    if (!descriptor.empty()) {
      text = text.empty() ? descriptor : text + u' ' + descriptor;
      // The descriptor is trimmed, so the outer spaces must be restored or its last word would not
      // be found.
      text = u' ' + CollapseSignalSpaces(text) + u' ';
    }
  }
  int32_t shared = 0;
  for (const u16string& token : AContext.ContextTokens)
    if (Contains(text, u' ' + token + u' ')) ++shared;
  return shared;
}

// The step from one to two shared tokens weighs most: 1 gives 110, 2 gives 360, 3 gives 470.
double SharedTokenBonus(const TPrimaryContentContext&, int32_t ACount) {
  if (ACount <= 0) return 0;
  if (ACount == 1) return 110;
  return 110.0 * ACount + 140;
}

// An empty word in the list would match any text.
bool TextContainsAny(const TPrimaryContentContext&, u16string_view AText,
                     std::initializer_list<u16string_view> AWords) {
  for (u16string_view w : AWords)
    if (Contains(AText, w)) return true;
  return false;
}

// Compares node addresses, and null is never on the path.
bool IsOnContentPath(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  return ANode && std::find(AContext.Path.begin(), AContext.Path.end(), ANode) != AContext.Path.end();
}

// A listed word counts once if both texts contain it, even inside different longer words.
int32_t CountSharedEditorialWords(const TPrimaryContentContext&, u16string_view ATextA, u16string_view ATextB) {
  int32_t n = 0;
  for (u16string_view w : kEditorialWords)
    if (Contains(ATextA, w) && Contains(ATextB, w)) ++n;
  return n;
}

// The tokens of the first text are distinct, so repetition does not raise the count, and the loop
// stops at the cap.
int32_t CountCommonSignalTokens(const TPrimaryContentContext& AContext, const u16string& ATextA,
                                const u16string& ATextB) {
  const std::vector<u16string> a = ExtractSignalTokens(AContext, ATextA);
  const std::vector<u16string> b = ExtractSignalTokens(AContext, ATextB);
  if (a.empty() || b.empty()) return 0;
  int32_t n = 0;
  for (const u16string& token : a)
    if (StringArrayContains(b, token) && ++n >= kCommonSignalTokenCap) break;
  return n;
}

bool StringArrayContains(const std::vector<u16string>& AItems, u16string_view AValue) {
  return std::find(AItems.begin(), AItems.end(), AValue) != AItems.end();
}
