// Lenient preparation, the statistics walk and candidate search, and the serialization of the
// primary content with the blocks of its story.
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"

#include <algorithm>
#include <array>
#include <exception>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerStoryKinds.h"
#include "htmlviewer/prepare/uHtmlViewerStoryLayout.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRanges.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"
#include "htmlviewer/prepare/uHtmlViewerStorySimilarity.h"
#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"
#include "platform/rtl/zefRtl.Unicode.h"

using std::u16string;
using std::u16string_view;

namespace zef::html::detail_primary {

// Deeper subtrees than the document model builds count for nothing (a guard for hand-made trees).
constexpr int32_t kPrimaryContentMaxDepth = int32_t(kHtmlMaxNesting) + 16;
// A candidate is admitted when it reaches either this length, link text included, or
// kCandidateMinParagraphs; main and article elements are admitted without reaching either.
constexpr int32_t kCandidateMinText = 160;
constexpr int32_t kCandidateMinParagraphs = 2;
// Measured after white space is normalized and with link text included, so a paragraph of 70
// linked characters counts as well.
constexpr int32_t kParagraphMinText = 70;

// Counted per thread, so a reader sees just the resolutions made on its own thread since the last
// reset there.
thread_local int64_t StyleResolutions = 0;

// Style resolution in this code goes through here rather than straight to ResolveHtmlNodeStyle; a
// direct call would be missing from the count.
THtmlResolvedStyle ResolveCounted(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                  THtmlCssStylesheet* ASheet) {
  ++StyleResolutions;
  return ResolveHtmlNodeStyle(ANode, AParent, ASheet);
}


bool IsOneOf(u16string_view s, std::initializer_list<u16string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The settings that stay the same for one whole walk. With Search set the walk also scores
// candidates and fills the cache, but does not read from it; with Search null it reads and fills
// the cache.
struct TStatsWalk {
  THtmlCssStylesheet* Sheet = nullptr;
  THtmlContentStatsCache* Cache = nullptr;
  TPrimaryContentSearchState* Search = nullptr;  // null: statistics only
};

// Declared ahead because the walk is mutually recursive: Walk calls WalkElement or WalkChildren,
// WalkElement calls WalkChildren, and WalkChildren calls Walk again one level deeper.
THtmlContentStats Walk(TStatsWalk& w, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, bool AInsideLink,
                       int32_t ADepth);

THtmlContentStats WalkChildren(TStatsWalk& w, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, bool ALink,
                               int32_t ADepth, bool ACountElements) {
  THtmlContentStats sum;
  for (const auto& c : ANode->Children) {
    // AddContentStats also adds the child's own count, so the sum covers descendants and not just
    // direct children: a div with two p elements that hold one b each gets 2 + 1 + 1 = 4. A script
    // or hidden child still counts as one, but nothing below it does.
    if (ACountElements && c->Kind == hnElement) ++sum.ChildElementCount;
    AddContentStats(sum, Walk(w, c.get(), AStyle, ALink, ADepth + 1));
  }
  return sum;
}

THtmlContentStats WalkElement(TStatsWalk& w, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                              bool AInsideLink, int32_t ADepth) {
  THtmlContentStats s;
  const u16string tag = LowerTagName(ANode);
  // These return zeros before a style is resolved, so their source text cannot pass for content
  // and they cost no resolution.
  if (IsOneOf(tag, {u"script", u"style", u"noscript", u"template", u"svg"})) return s;
  const THtmlResolvedStyle style = ResolveCounted(ANode, AParentStyle, w.Sheet);
  if (IsHiddenContentStyle(style)) return s;
  const bool link = AInsideLink || tag == u"a";
  // A linked image counts as a link here, and the enclosing a element counts itself again below
  // because it holds an image: a link around one img ends with LinkCount 2.
  if (tag == u"img") {
    s.ImageCount = 1;
    if (link) s.LinkCount = 1;
    return s;
  }
  s = WalkChildren(w, ANode, style, link, ADepth, true);
  // Containers count on top of the paragraphs inside them. A section with a single p of 100
  // characters has ParagraphCount 2, one for the p and one for itself, and so reaches
  // kCandidateMinParagraphs with less than 160 characters.
  if (IsOneOf(tag, {u"p", u"article", u"section", u"blockquote"}) && s.TextLength >= kParagraphMinText)
    ++s.ParagraphCount;
  if (IsStoryHeadingTag(tag) && s.TextLength >= 1) ++s.HeadingCount;
  // An a element without text or image, such as a bare jump target, is not a link for the scores.
  if (tag == u"a" && (s.LinkTextLength > 0 || s.ImageCount >= 1)) ++s.LinkCount;
  // Runs after the children were walked, so the statistics are complete and inner candidates have
  // been scored before the ones around them. The strict comparison below keeps the earlier, inner
  // node when an outer one merely equals its score.
  if (w.Search && IsPrimaryContentCandidateTag(tag)) {
    const double score = ScorePrimaryContentCandidate(ANode, tag, s);
    const bool admitted = s.TextLength >= kCandidateMinText || s.ParagraphCount >= kCandidateMinParagraphs ||
                          tag == u"main" || tag == u"article";
    if (admitted && score > w.Search->BestScore) {
      w.Search->BestScore = score;
      w.Search->BestNode = ANode;
    }
  }
  return s;
}

THtmlContentStats Walk(TStatsWalk& w, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, bool AInsideLink,
                       int32_t ADepth) {
  // The zeros for a node that is too deep are returned before the cache is touched, so they are
  // not stored as that node's own result.
  if (!ANode || ADepth > kPrimaryContentMaxDepth) return {};
  // The same node has different link figures inside and outside a link: 50 characters of text give
  // LinkTextLength 50 in one case and 0 in the other. The cache entry therefore keeps two results.
  // The parent style is not part of the key, so callers must pass the same one for a node each
  // time.
  const int slot = AInsideLink ? 1 : 0;
  // The search must see every candidate, so it never answers from the cache.
  if (w.Cache && !w.Search) {
    const auto it = w.Cache->find(ANode);
    if (it != w.Cache->end() && it->second.Known[slot]) return it->second.Stats[slot];
  }
  THtmlContentStats s;
  if (ANode->Kind == hnText) {
    // Lengths are those of the normalized text, so indentation and line breaks in the source add
    // nothing and a node of white space counts as empty.
    const u16string text = NormalizeWhitespaceText(ANode->Text);
    if (!text.empty()) {
      s.TextLength = int32_t(std::min<size_t>(text.size(), INT32_MAX));
      s.PunctuationCount = CountSentencePunctuation(text);
      if (AInsideLink) s.LinkTextLength = s.TextLength;
    }
    return s;  // text nodes are cheap; the cache holds elements and containers
  }
  if (ANode->Kind == hnElement) s = WalkElement(w, ANode, AParentStyle, AInsideLink, ADepth);
  else s = WalkChildren(w, ANode, AParentStyle, AInsideLink, ADepth, false);
  // A search stores its results too, which lets the serialization after it reuse the statistics of
  // the whole scanned tree.
  if (w.Cache) {
    THtmlContentStatsEntry& e = (*w.Cache)[ANode];
    e.Stats[slot] = s;
    e.Known[slot] = true;
  }
  return s;
}

// Matches substrings, not whole words, and counts a list word once however often it occurs: "nav"
// is found in "navigation", and "text" in "context". The count is reset first, so it does not add
// up over calls.
bool CandidateTokenListHit(u16string_view text, std::initializer_list<u16string_view> words, int32_t& count) {
  count = 0;
  for (u16string_view word : words)
    if (text.find(word) != u16string_view::npos) ++count;
  return count > 0;
}

// A pattern that does not match and a first group that is blank both give an empty string, so the
// caller can go on to its next pattern in either case.
u16string RegexGroupTrimmed(const u16string& ABody, const u16string& APattern) {
  const TMatch m = PrepMatch(ABody, APattern);
  if (!m.Success || m.Groups.size() < 2) return {};
  return TrimHtmlText(m.Groups[1].Value);
}

// Text as the tree holds it; only a "<" that could open a tag is written as a reference.
u16string StoredTextHtml(u16string_view AText) {
  u16string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    // The end of the text reads as a zero unit and makes a final "<" a reference too, since
    // whatever is written next could complete a tag. "a < b" stays as it is, while "a<b" becomes
    // "a&lt;b".
    const char16_t next = i + 1 < AText.size() ? AText[i + 1] : u'\0';
    if (AText[i] == u'<' && (next == u'\0' || next > u' ')) out += u"&lt;";
    else out += AText[i];
  }
  return out;
}

// The head is left open on purpose: users append the style blocks and then close it themselves.
const char16_t* const kDocumentHead = u"<html><head><meta charset=\"utf-8\">";

}  // namespace zef::html::detail_primary

using namespace zef::html::detail_primary;

THtmlResolvedStyle ResolvePrimaryContentStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                              THtmlCssStylesheet* AStylesheet) {
  return ResolveCounted(ANode, AParent, AStylesheet);
}

int64_t PrimaryContentStyleResolutions() { return StyleResolutions; }
void ResetPrimaryContentStyleResolutions() { StyleResolutions = 0; }

// The walk and the serializers stop at such a node without looking at its children, so a hidden
// element takes its whole subtree with it.
bool IsHiddenContentStyle(const THtmlResolvedStyle& AStyle) {
  return AStyle.Display == mdHidden || AStyle.VisibilityHidden;
}

u16string LowerTagName(const THtmlNode* ANode) { return ANode ? AsciiLowerText(ANode->TagName) : u16string(); }

int32_t ContentPlainLength(const THtmlContentStats& AStats) {
  return std::max(0, AStats.TextLength - AStats.LinkTextLength);
}

// A block without text counts as nothing but links. This avoids the division by zero and also
// makes an empty or image-only block take the full density penalty when it is scored.
double ContentLinkDensity(const THtmlContentStats& AStats) {
  if (AStats.TextLength < 1) return 1.0;
  return double(AStats.LinkTextLength) / double(AStats.TextLength);
}

void AddContentStats(THtmlContentStats& ASum, const THtmlContentStats& APart) {
  // Saturating: a hostile page must not wrap a counter into a negative score.
  const auto add = [](int32_t& a, int32_t b) { a = int32_t(std::min<int64_t>(int64_t(a) + b, INT32_MAX)); };
  add(ASum.TextLength, APart.TextLength);
  add(ASum.LinkTextLength, APart.LinkTextLength);
  add(ASum.ParagraphCount, APart.ParagraphCount);
  add(ASum.PunctuationCount, APart.PunctuationCount);
  add(ASum.HeadingCount, APart.HeadingCount);
  add(ASum.ImageCount, APart.ImageCount);
  add(ASum.LinkCount, APart.LinkCount);
  add(ASum.ChildElementCount, APart.ChildElementCount);
}

int32_t CountSentencePunctuation(u16string_view AText) {
  int32_t n = 0;
  for (char16_t c : AText)
    if (c == u'.' || c == u'!' || c == u'?' || c == u':') ++n;
  return n;
}

// The context is const, yet its cache is filled by this call. AParentStyle must be the resolved
// style of the node's real parent, because the result is stored under the node alone.
THtmlContentStats ComputeContentStats(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                      const THtmlResolvedStyle& AParentStyle, bool AInsideLink) {
  TStatsWalk w{AContext.Stylesheet, &AContext.StatsCache, nullptr};
  return Walk(w, ANode, AParentStyle, AInsideLink, 0);
}

// Walks the node as if it had no parent: default style and outside a link. The figures can differ
// from those in its place in the tree, so they go into a cache of their own and do not mix with
// StatsCache.
THtmlContentStats ComputeDetachedContentStats(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  TStatsWalk w{AContext.Stylesheet, &AContext.DetachedStatsCache, nullptr};
  return Walk(w, ANode, THtmlResolvedStyle{}, false, 0);
}

// The best node and its score are left in AState, while the return value is the statistics of
// ANode. AState.StatsCache may be null, in which case nothing is stored.
THtmlContentStats ScanPrimaryContentCandidates(TPrimaryContentSearchState& AState, const THtmlNode* ANode,
                                               const THtmlResolvedStyle& AParentStyle, bool AInsideLink) {
  TStatsWalk w{AState.Stylesheet, AState.StatsCache, &AState};
  return Walk(w, ANode, AParentStyle, AInsideLink, 0);
}

bool IsPrimaryContentCandidateTag(u16string_view ATag) {
  return IsOneOf(ATag, {u"main", u"article", u"section", u"div", u"blockquote", u"pre", u"table", u"td"});
}

bool IsBoilerplateTag(u16string_view ATag) {
  return IsOneOf(ATag, {u"nav", u"header", u"footer", u"aside", u"form", u"menu", u"dialog", u"button"});
}

// Tag and role add up, so a div with role main gets 450 + 1400 = 1850 and passes a plain article
// at 1800. An unknown tag or role adds nothing.
int32_t TagRoleBaseScore(u16string_view ATag, u16string_view ARole) {
  static constexpr std::array<std::pair<u16string_view, int32_t>, 8> kTags = {{{u"main", 2200},
                                                                              {u"article", 1800},
                                                                              {u"section", 900},
                                                                              {u"div", 450},
                                                                              {u"blockquote", 300},
                                                                              {u"pre", 220},
                                                                              {u"td", 180},
                                                                              {u"table", 120}}};
  int32_t score = 0;
  for (const auto& [tag, value] : kTags)
    if (ATag == tag) score = value;
  if (ARole == u"main") score += 1400;
  else if (ARole == u"article") score += 900;
  else if (ARole == u"navigation") score -= 2200;
  else if (ARole == u"complementary") score -= 1400;
  return score;
}

// Hyphens and underscores become spaces before the search. Class "article-body" hits two positive
// words for 360, while "main-nav" hits one of each list for 180 - 260 = -80. The role is part of
// the text, so a role such as navigation weighs here as well as in TagRoleBaseScore.
int32_t ContentTokenBias(const THtmlNode* ANode) {
  if (!ANode) return 0;
  const u16string joined = ANode->Attr(u"class") + u' ' + ANode->Attr(u"id") + u' ' + ANode->Attr(u"role") + u' ' +
                           ANode->Attr(u"aria-label");
  u16string text(TrimHtmlView(joined));
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    else if (c == u'-' || c == u'_') c = u' ';
  }
  text = NormalizeWhitespaceText(text);
  int32_t positive = 0, negative = 0;
  CandidateTokenListHit(text,
                        {u"content", u"article", u"story", u"main", u"post", u"entry", u"body", u"text", u"lead",
                         u"detail", u"primary", u"headline", u"editorial", u"report"},
                        positive);
  CandidateTokenListHit(text,
                        {u"nav", u"menu", u"footer", u"header", u"aside", u"share", u"social", u"related",
                         u"recommend", u"promo", u"advert", u"banner", u"cookie", u"consent", u"toolbar",
                         u"breadcrumb", u"sidebar", u"comment", u"subscribe"},
                        negative);
  return 180 * positive - 260 * negative;
}

// Plain text counts one point per character, and the caps keep long lists of small things from
// outweighing it: punctuation adds at most 672, images 180 and child elements 240. An article
// without attributes around one p of 400 unlinked characters with three full stops gets 400 + 360
// + 84 + 6 + 1800 = 2650.
double ScorePrimaryContentCandidate(const THtmlNode* ANode, u16string_view ATag, const THtmlContentStats& AStats) {
  const double p = ContentPlainLength(AStats);
  const double d = ContentLinkDensity(AStats);
  double score = p + 180.0 * AStats.ParagraphCount + 28.0 * std::min(AStats.PunctuationCount, 24) +
                 95.0 * AStats.HeadingCount + 18.0 * std::min(AStats.ImageCount, 10) +
                 6.0 * std::min(AStats.ChildElementCount, 40);
  score += TagRoleBaseScore(ATag, ANode ? u16string_view(ANode->Attr(u"role")) : u16string_view());
  score += ContentTokenBias(ANode);
  // The penalty jumps at both limits: a density of 0.4 costs nothing, 0.5 costs 450 and 0.7 costs
  // 1260.
  if (d > 0.65) score -= 1800.0 * d;
  else if (d > 0.4) score -= 900.0 * d;
  // Subtracting 360 makes the penalty start from zero at 20 links: 21 links cost 18 points and 30
  // cost 180.
  if (AStats.LinkCount > 20) score -= 18.0 * AStats.LinkCount - 360.0;
  if (IsBoilerplateTag(ATag)) score -= 2600;
  if (p <= 139 && AStats.ParagraphCount == 0 && AStats.ImageCount <= 1) score -= 850;
  if (AStats.TextLength <= 79 && AStats.LinkCount > 5) score -= 950;
  if (ATag == u"table" && AStats.LinkCount > 12) score -= 450;
  return score;
}

// ---- Serialization ----

namespace zef::html::detail_primary {
bool DecideDropSibling(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                       const THtmlResolvedStyle& AParentStyle);
}

// Keeps one unbroken range. A new range is joined when it overlaps or directly touches the current
// one and is ignored otherwise: [3,5] with [6,8] becomes [3,8], while [7,9] leaves it at [3,5].
// The first range found is taken as it is.
void MergeStoryRange(bool& AHaveRange, int32_t& AFirst, int32_t& ALast, bool AFound, int32_t ANewFirst,
                     int32_t ANewLast) {
  if (!AFound) return;
  if (!AHaveRange) {
    AHaveRange = true;
    AFirst = ANewFirst;
    ALast = ANewLast;
    return;
  }
  if (ANewLast >= AFirst - 1 && ANewFirst <= ALast + 1) {
    AFirst = std::min(AFirst, ANewFirst);
    ALast = std::max(ALast, ANewLast);
  }
}

bool ShouldDropSibling(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                       const THtmlResolvedStyle& AParentStyle) {
  // Text nodes and the nodes from the root down to the target are never dropped, whatever their
  // names or link counts say.
  if (!ANode || ANode->Kind != hnElement || IsOnContentPath(AContext, ANode)) return false;
  // Asked again by every range table of the level; the parent style is always the node's own
  // parent's, and the path does not change while a call serializes.
  if (const auto known = AContext.Memo.DropDecisions.find(ANode); known != AContext.Memo.DropDecisions.end())
    return known->second;
  const bool drop = DecideDropSibling(AContext, ANode, AParentStyle);
  AContext.Memo.DropDecisions.emplace(ANode, drop);
  return drop;
}

// The rules run in order and the first that applies decides: scripts and the like go, then two
// rules keep a node that belongs to the story, then the rules for navigation and link lists drop.
// A node that none of them matches is kept.
bool zef::html::detail_primary::DecideDropSibling(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                                  const THtmlResolvedStyle& AParentStyle) {
  const u16string tag = LowerTagName(ANode);
  if (IsOneOf(tag, {u"script", u"style", u"noscript", u"template"})) return true;
  u16string role(TrimHtmlView(ANode->Attr(u"role")));
  for (char16_t& c : role)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  const u16string signal = NodeSignalText(AContext, ANode);
  const bool positive = TextContainsAny(AContext, signal,
                                        {u"content", u"article", u"story", u"main", u"post", u"entry", u"body",
                                         u"headline", u"detail", u"editorial", u"primary"});
  const bool negative = TextContainsAny(
      AContext, signal,
      {u"nav", u"menu", u"footer", u"header", u"aside", u"share", u"social", u"related", u"recommend", u"promo",
       u"advert", u"banner", u"cookie", u"consent", u"toolbar", u"breadcrumb", u"sidebar", u"comment", u"subscribe"});
  // Taken as outside a link, which matches how ScoreContainerChild asks for the same node and lets
  // both share one cache slot.
  const THtmlContentStats s = ComputeContentStats(AContext, ANode, AParentStyle, false);
  const int32_t p = ContentPlainLength(s);
  const double d = ContentLinkDensity(s);
  const bool navTag = IsOneOf(tag, {u"nav", u"aside", u"footer", u"form", u"menu", u"dialog"});
  const bool navRole = IsOneOf(role, {u"navigation", u"complementary", u"contentinfo"});
  const bool navigationLike = navTag || navRole;
  const int32_t shared = AContext.ContextTokens.empty() ? 0 : CountSharedSignalTokens(AContext, ANode);
  // Zero affinity shuts navigation-like nodes out of the first keep rule, and the second excludes
  // them by name, so they go on to the drop rules below.
  const double affinity = navigationLike ? 0 : SiblingStoryAffinity(AContext, ANode);
  const bool hasSubstance = s.HeadingCount > 0 || s.ImageCount > 0;
  // Strong affinity wins over a negative signal, which is not tested here: a block at 240 with 45
  // plain characters and half of its text linked stays even when its names sound like page
  // furniture.
  if (affinity >= 240 && d <= 0.78 && (p >= 40 || hasSubstance)) return false;
  if (!navigationLike && !negative && (shared > 0 || affinity >= 180) && d <= 0.6 && s.LinkCount <= 11 &&
      (p >= 60 || hasSubstance))
    return false;
  // A long aside or form may be real content, so from 900 plain characters on the tag alone no
  // longer drops it; the role rule below works the same way from 1000.
  if (navTag && p < 900) return true;
  if (navRole && p < 1000) return true;
  // One word of the positive list is enough to switch this rule off, so a block with mixed names
  // is judged by the remaining two.
  if (negative && !positive && ((d > 0.35 && p < 1200) || (s.LinkCount >= 8 && p < 260))) return true;
  // Catches short link rows. ChildElementCount includes descendants, so a ul of four li elements
  // with one link each already has eight.
  if (s.TextLength < 90 && s.ImageCount == 0 && s.LinkCount >= 4 && s.ChildElementCount >= 4) return true;
  if (d > 0.72 && p < 220 && s.LinkCount >= 6) return true;
  return false;
}

// Rates a child as the anchor of its container's range. AAxis carries a THtmlLayoutAxis value,
// AParentStyle is the style of the container and AChildStyle the child's own resolved style.
double ScoreContainerChild(const TPrimaryContentContext& AContext, const THtmlNode* AChild,
                           const THtmlResolvedStyle& AParentStyle, const THtmlResolvedStyle& AChildStyle,
                           uint8_t AAxis) {
  if (!AChild || AChild->Kind != hnElement) return -1000000;
  const THtmlLayoutAxis axis = THtmlLayoutAxis(AAxis);
  const THtmlContentStats s = ComputeContentStats(AContext, AChild, AParentStyle, false);
  const u16string tag = LowerTagName(AChild);
  const double p = ContentPlainLength(s), d = ContentLinkDensity(s);
  double base;
  if (IsPrimaryContentCandidateTag(tag)) {
    base = ScorePrimaryContentCandidate(AChild, tag, s);
  } else {
    // Other tags get a milder formula, but links cost from the first one on and the density counts
    // without a threshold; an element without text has density 1.0 and starts at -700.
    base = p + 160.0 * s.ParagraphCount + 24.0 * std::min(s.PunctuationCount, 16) + 80.0 * s.HeadingCount +
           15.0 * std::min(s.ImageCount, 8) - 10.0 * s.LinkCount - 700.0 * d;
  }
  if (IsStoryHeadingTag(tag)) base += 520;
  else if (tag == u"p" || tag == u"figure") base += 180;
  else if (tag == u"ul" || tag == u"ol") base -= 120;
  const u16string signal = NodeSignalText(AContext, AChild);
  if (TextContainsAny(AContext, signal, {u"content", u"article", u"story", u"main", u"detail", u"headline"}))
    base += 260;
  base += ScoreContentContainer(AContext, AChild, AParentStyle, AChildStyle, s);
  const THtmlResolvedStyle& cs = AChildStyle;
  const bool centred = cs.MarginLeftAuto && cs.MarginRightAuto;
  if (IsHorizontalAxis(AContext, axis)) {
    // A width of 0 percent gets neither bonus nor penalty, as do widths between 24 and 45.
    if (cs.WidthPercent >= 45) base += 320;
    else if (cs.WidthPercent > 0 && cs.WidthPercent <= 24) base -= 220;
    if (cs.FlexGrow >= 1) base += 180;
    if (cs.GridColumnSpan > 1) base += 160;
    if (cs.Display == mdTableCell || tag == u"td" || tag == u"th") base += 220;
    if (cs.FloatKind == mfLeft || cs.FloatKind == mfRight) base += 140;
    if (centred) base += 90;
    if (tag == u"aside" || tag == u"nav") base -= 650;
    if (TextContainsAny(AContext, signal, {u"sidebar", u"rail", u"meta", u"related", u"share"})) base -= 320;
  }
  if (axis == hlaTableSection) {
    if (cs.Display == mdTableRow || tag == u"tr") base += 160;
    if (tag == u"thead" || tag == u"tfoot") base -= 90;
    if (tag == u"tbody" || tag == u"section") base += 80;
  }
  if (axis == hlaColumn) {
    if (cs.WidthPercent >= 60) base += 120;
    if (cs.FlexGrow >= 1) base += 80;
  }
  // At most one of the two width bonuses is given; the pixel limits are consulted when the
  // percentage is outside 45 to 92.
  if (centred) {
    if (cs.WidthPercent >= 45 && cs.WidthPercent <= 92) base += 220;
    else if (cs.MaxWidthPx >= 420 || cs.WidthPx >= 320) base += 220;
  }
  if (cs.PositionKind == mpAbsolute) base -= 120;
  // A penalty and not an exclusion: a droppable child can still become the anchor when its
  // siblings score even lower, but the serialization drops it all the same.
  if (ShouldDropSibling(AContext, AChild, AParentStyle)) base -= 2600;
  return base;
}

namespace zef::html::detail_primary {

// The ranges of the three anchored selectors merged into the current one, in this order.
void MergeAnchoredRanges(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                         const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor, bool& AHave,
                         int32_t& AFirst, int32_t& ALast) {
  // The order matters because a range that does not touch the current one is lost for good. With
  // [2,2] current, [5,6] followed by [3,4] ends as [2,4], while the reverse order would give
  // [2,6].
  int32_t first = -1, last = -1;
  bool found = SelectRangeBySubtreeMatch(AContext, AContainer, AParentStyle, AAnchor, first, last);
  MergeStoryRange(AHave, AFirst, ALast, found, first, last);
  found = SelectRangeByStoryRun(AContext, AContainer, AParentStyle, AAnchor, first, last);
  MergeStoryRange(AHave, AFirst, ALast, found, first, last);
  found = SelectRangeByStoryKind(AContext, AContainer, AParentStyle, AAnchor, first, last);
  MergeStoryRange(AHave, AFirst, ALast, found, first, last);
}

}  // namespace zef::html::detail_primary

// Writes a node and recurses into the children that its range keeps. Nodes that are neither text
// nor element write nothing of their own and pass the same parent style down to their children.
u16string SerializeContainerFiltered(TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                     const THtmlResolvedStyle& AParentStyle) {
  if (!ANode) return {};
  if (ANode->Kind == hnText) return StoredTextHtml(ANode->Text);
  if (ANode->Kind != hnElement) {
    u16string out;
    for (const auto& c : ANode->Children) out += SerializeContainerFiltered(AContext, c.get(), AParentStyle);
    return out;
  }
  // Asked for nested nodes as well, so boilerplate deep inside a kept block disappears too. The
  // target itself passes because it lies on the content path.
  if (ShouldDropSibling(AContext, ANode, AParentStyle)) return {};
  const THtmlResolvedStyle style = ResolveCounted(ANode, AParentStyle, AContext.Stylesheet);
  if (IsHiddenContentStyle(style)) return {};
  int32_t first = -1, last = -1;
  bool haveRange = SelectStoryRange(AContext, ANode, AParentStyle, first, last);
  const THtmlLayoutAxis axis = ClassifyContainerAxis(AContext, ANode, style);
  const THtmlNode* best = nullptr;
  // Lower than any score the children can reach, so the first visible element child is taken as
  // anchor until a better one comes.
  double bestScore = -1e30;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle childStyle = ResolveCounted(c.get(), style, AContext.Stylesheet);
    if (IsHiddenContentStyle(childStyle)) continue;
    const double score = ScoreContainerChild(AContext, c.get(), style, childStyle, axis);
    if (score > bestScore) {
      bestScore = score;
      best = c.get();
    }
  }
  // Without a visible element child there is no anchor, and the range from SelectStoryRange, if it
  // found one, stands alone.
  if (best) MergeAnchoredRanges(AContext, ANode, AParentStyle, best, haveRange, first, last);
  u16string children;
  // The range holds indices into Children with text nodes included, so text between two kept
  // elements survives. Without a range all children are tried, unlike in SerializePathElement.
  for (size_t i = 0; i < ANode->Children.size(); ++i)
    if (!haveRange || (int32_t(i) >= first && int32_t(i) <= last))
      children += SerializeContainerFiltered(AContext, ANode->Children[i].get(), style);
  // A name that cannot be written as a tag loses its tags but not its content.
  if (!IsWritableHtmlName(ANode->TagName)) return children;
  // End tags for every element, void ones included, as the shape of this output has it.
  return HtmlStartTagText(ANode) + children + u"</" + ANode->TagName + u">";
}

// Follows the content path down and writes each ancestor's tags around what is left of its level.
// At the target it hands over to SerializeContainerFiltered, which filters the inside.
u16string SerializePathElement(TPrimaryContentContext& AContext, const THtmlNode* AElement,
                               const THtmlResolvedStyle& AParentStyle) {
  if (!AElement) return {};
  if (AElement == AContext.Target)
    return TrimHtmlText(SerializeContainerFiltered(AContext, AElement, AParentStyle));
  const THtmlResolvedStyle style = ResolveCounted(AElement, AParentStyle, AContext.Stylesheet);
  if (IsHiddenContentStyle(style)) return {};
  int32_t pathIndex = -1;
  // Stops at the first child on the path; as the path is a chain of parents, no level has a second
  // one.
  for (size_t i = 0; i < AElement->Children.size() && pathIndex < 0; ++i)
    if (AElement->Children[i]->Kind == hnElement && IsOnContentPath(AContext, AElement->Children[i].get()))
      pathIndex = int32_t(i);
  bool haveRange = false;
  int32_t first = -1, last = -1;
  if (pathIndex >= 0) {
    haveRange = SelectStoryRangeAroundChild(AContext, AElement, AParentStyle, pathIndex, first, last);
    MergeAnchoredRanges(AContext, AElement, AParentStyle, AElement->Children[pathIndex].get(), haveRange, first,
                        last);
  }
  // Without a range only the path child survives on this level; with one, its neighbours too.
  u16string text;
  for (size_t i = 0; i < AElement->Children.size(); ++i) {
    if (haveRange && (int32_t(i) < first || int32_t(i) > last)) continue;
    const THtmlNode* c = AElement->Children[i].get();
    u16string part;
    // The path child recurses here, so its own neighbours are chosen level by level; the other
    // children in the range pass through the drop filter.
    if (c->Kind == hnElement && IsOnContentPath(AContext, c)) part = SerializePathElement(AContext, c, style);
    else if (haveRange) part = SerializeContainerFiltered(AContext, c, style);
    // Blank parts are left out, which also removes white-space text between the blocks of this
    // level.
    if (!TrimHtmlView(part).empty()) text += part;
  }
  // An ancestor with nothing left inside writes no empty shell.
  if (TrimHtmlView(text).empty()) return {};
  if (!IsWritableHtmlName(AElement->TagName)) return text;
  return HtmlStartTagText(AElement) + text + u"</" + AElement->TagName + u">";
}

namespace zef::html::detail_primary {

// Takes over the statistics of a scan. They are keyed by node address, so they must come from this
// same tree, resolved with the same stylesheet.
u16string SerializeWithStats(const THtmlNode* ARoot, const THtmlNode* ATarget, const THtmlResolvedStyle& ARootStyle,
                             THtmlCssStylesheet* AStylesheet, THtmlContentStatsCache&& AStats) {
  if (!ARoot || !ATarget) return {};
  TPrimaryContentContext context;
  context.Stylesheet = AStylesheet;
  context.Target = ATarget;
  context.StatsCache = std::move(AStats);
  // Tokens and path must both be in place before the first sibling is judged, because drop
  // decisions read them and are then kept for the rest of the call.
  context.ContextTokens = CollectAncestorSignalTokens(context, ATarget);
  if (ATarget == ARoot) return SerializeChildrenHtmlFiltered(ARoot, ARootStyle, AStylesheet);
  const THtmlNode* node = ATarget;
  // Collects the target first and its ancestors after it; the root itself stays out, so its tags
  // are not written.
  while (node && node != ARoot) {
    context.Path.push_back(node);
    node = node->Parent;
  }
  // The climb ran past the top, so the target does not lie below ARoot; it is then written alone,
  // without neighbours or ancestors.
  if (!node) return TrimHtmlText(SerializeStyledNodeHtml(ATarget, ARootStyle, AStylesheet, 0));
  u16string out;
  // Directly below the root just the child on the path is written; ranges of neighbours start one
  // level further down.
  for (const auto& c : ARoot->Children)
    if (c->Kind == hnElement && IsOnContentPath(context, c.get()))
      out += SerializePathElement(context, c.get(), ARootStyle);
  return TrimHtmlText(out);
}

}  // namespace zef::html::detail_primary

u16string SerializePrimaryContent(const THtmlNode* ARoot, const THtmlNode* ATarget,
                                  const THtmlResolvedStyle& ARootStyle, THtmlCssStylesheet* AStylesheet) {
  return SerializeWithStats(ARoot, ATarget, ARootStyle, AStylesheet, {});
}

// ---- Extraction and the lenient preparation ----

u16string ExtractPrimaryContentHtml(const u16string& AHtml) {
  u16string body = SanitizeUtf16(ExtractBodyInnerHtml(AHtml));
  // Without usable body content the whole input stands in for it.
  if (TrimHtmlView(body).empty()) body = SanitizeUtf16(AHtml);
  try {
    const u16string clean =
        kDocumentHead + CollectStyleBlocks(AHtml) + u"</head><body>" + body + u"</body></html>";
    std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(AHtml, 0);
    std::unique_ptr<THtmlNode> tree = ParseHtmlTree(clean);
    const THtmlNode* bodyNode = FindFirstElementByTag(tree.get(), u"body");
    if (bodyNode) {
      const THtmlResolvedStyle defaults = DefaultHtmlResolvedStyle();
      const THtmlResolvedStyle bodyStyle = ResolveCounted(bodyNode, defaults, sheet.get());
      THtmlContentStatsCache stats;
      TPrimaryContentSearchState state;
      state.Stylesheet = sheet.get();
      state.StatsCache = &stats;
      // The scan gets the defaults and not bodyStyle, because the walk resolves the style of the
      // body itself. The body is no candidate tag, so the best node always lies below it.
      ScanPrimaryContentCandidates(state, bodyNode, defaults, false);
      if (state.BestNode)
        return SerializeWithStats(bodyNode, state.BestNode, bodyStyle, sheet.get(), std::move(stats));
    }
  } catch (const std::exception& e) {
    if (ComponentLogEnabled())
      ComponentLog(u"MAILHTML", u"lenient DOM primary-content extraction skipped: " + Utf8ToUtf16(e.what()));
  }
  // Reached when the tree gave no candidate or threw. The lazy group ends at the first end tag,
  // and article is tried when main is missing or blank.
  u16string result = RegexGroupTrimmed(body, u"(?is)<main\\b[^>]*>(.*?)</main>");
  if (result.empty()) result = RegexGroupTrimmed(body, u"(?is)<article\\b[^>]*>(.*?)</article>");
  return result;
}

u16string PrepareHtmlForViewerLenient(const u16string& AHtml, bool AKeepForms) {
  u16string repaired;
  // The repaired copy, if one is needed, lives in the local above; the trim then makes a string of
  // its own that can be changed freely.
  u16string working = TrimHtmlText(SanitizedUtf16(AHtml, repaired));
  if (working.empty()) return WrapPlainTextDocument(u16string(), false);
  // Decided before the markup steps, so text without real tags does not go through tag repair or
  // content search.
  if (LooksLikePlainText(working)) return PlainTextToHtmlDocument(working);
  // The repair removes style elements and the body tag, so both are read before it; the
  // extraction sees the repaired markup inside the page's own styles.
  const u16string styleText = CollectStyleBlocks(working);
  u16string attributes;
  const TMatch bodyTag = PrepMatch(working, u"(?is)<body\\b([^>]*)>");
  if (bodyTag.Success && bodyTag.Groups.size() > 1) attributes = TrimHtmlText(bodyTag.Groups[1].Value);
  // The space separates the attributes from the tag name; without attributes the result stays a
  // plain body tag.
  if (!attributes.empty()) attributes.insert(attributes.begin(), u' ');
  working = RepairHtmlTagSoup(working, AKeepForms);
  u16string body = SanitizeUtf16(ExtractBodyInnerHtml(working));
  u16string primary = SanitizeUtf16(
      ExtractPrimaryContentHtml(kDocumentHead + styleText + u"</head><body>" + working + u"</body></html>"));
  // Primary content comes first, then the repaired body, and below that the whole repaired markup,
  // so a search that finds nothing does not leave the page blank.
  if (!TrimHtmlView(primary).empty()) body = std::move(primary);
  if (TrimHtmlView(body).empty()) body = working;
  return kDocumentHead + styleText + u"</head><body" + attributes + u">" + body + u"</body></html>";
}
