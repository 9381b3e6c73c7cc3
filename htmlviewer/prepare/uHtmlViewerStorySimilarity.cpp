// Story similarity, pair scores, subtree matches and sibling affinity.
#include "htmlviewer/prepare/uHtmlViewerStorySimilarity.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerStoryLayout.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"

using std::u16string;
using std::u16string_view;
using TLabels = std::vector<u16string>;

namespace zef::html::detail_story_similarity {

using TWords = std::initializer_list<u16string_view>;
// StructuralSimilarity looks these up as plain substrings of both signal texts, so "lead" is also
// found inside "leader". A word present on both sides adds 60 however often it occurs, which caps
// the fourteen at 840.
constexpr std::array<u16string_view, 14> kStructureWords = {
    u"article", u"story", u"headline", u"hero",    u"lead",    u"intro", u"summary",
    u"standfirst", u"deck", u"kicker", u"eyebrow", u"content", u"body",  u"primary"};
// The ancestor grid compares this many ancestors of either node.
constexpr int32_t kAncestorGridLevels = 5;

bool IsEl(const THtmlNode* n) { return n && n->Kind == hnElement; }

u16string TagOf(const THtmlNode* n) { return LowerTagName(n); }
// Trimmed and lower-cased so that it compares directly with the lower-case word lists; a node that
// is no element gives an empty role.
u16string RoleAttr(const THtmlNode* n) { return IsEl(n) ? AsciiLowerText(TrimHtmlView(n->Attr(u"role"))) : u16string(); }
bool In(u16string_view s, TWords words) { return std::find(words.begin(), words.end(), s) != words.end(); }
// Two blocks that both lack a role attribute must not count as having the same role, hence the
// test for empty.
bool EqualNonEmpty(const u16string& a, const u16string& b) { return !a.empty() && a == b; }

// Common prefix length, common suffix length and greedy match count of two label lists.
// MeasureLists fills them by position, so the member order matters.
struct TMeasures {
  int32_t P, Q, G;
};
TMeasures MeasureLists(const TPrimaryContentContext& c, const TLabels& a, const TLabels& b) {
  return {CommonPrefixLength(c, a, b), CommonSuffixLength(c, a, b), GreedyMatchCount(c, a, b)};
}

// The main-like against aside-like rules of the section comparison, in this direction only.
double SectionOppositionPenalty(const THtmlNode* sa, const THtmlNode* sb, double tagPenalty, double rolePenalty) {
  // Tag and role are judged separately and the deductions add up: a main tag with role main
  // against a nav tag with role navigation loses 240 + 260 = 500 in StructuralSimilarity and 220 +
  // 240 = 460 in BlockSimilarity.
  double score = 0;
  if (In(TagOf(sa), {u"main", u"article", u"section"}) && In(TagOf(sb), {u"aside", u"nav", u"footer"}))
    score -= tagPenalty;
  if (In(RoleAttr(sa), {u"main", u"article"}) && In(RoleAttr(sb), {u"complementary", u"navigation", u"contentinfo"}))
    score -= rolePenalty;
  return score;
}

// The uncached computation, without an element check of its own: StoryPairScore makes that check
// first and keeps the result.
double ComputeStoryPairScore(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B);
// Dereferences AContext.Target and ANode unchecked, so it relies on the tests in
// SiblingStoryAffinity.
double ComputeSiblingStoryAffinity(const TPrimaryContentContext& AContext, const THtmlNode* ANode);

}  // namespace zef::html::detail_story_similarity

using namespace zef::html::detail_story_similarity;

double RoleSignatureSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B) {
  if (!IsEl(A) || !IsEl(B)) return 0;
  double score = 0;
  const TLabels& la = AncestorRoleSignatures(AContext, A);
  const TLabels& lb = AncestorRoleSignatures(AContext, B);
  // An empty list on either side is missing evidence and changes nothing; two filled lists without
  // a match are a mismatch and lose 140.
  if (!la.empty() && !lb.empty()) {
    const TMeasures m = MeasureLists(AContext, la, lb);
    if (m.P > 0) score += 95.0 * m.P;
    if (m.Q > 0) score += 40.0 * m.Q;
    // Labels in the common prefix have already earned 95, so this pays just for matches beyond it.
    // With P = 1, Q = 1, G = 2 and equal last labels, the ancestors give 95 + 40 + 65 + 120 = 320.
    if (m.P < m.G) score += 65.0 * (m.G - m.P);
    if (la.back() == lb.back()) score += 120;
    if (m.G == 0) score -= 140;
  }
  const TLabels na = NeighbourRoleSignatures(AContext, A), nb = NeighbourRoleSignatures(AContext, B);
  if (!na.empty() && !nb.empty()) {
    const TMeasures m = MeasureLists(AContext, na, nb);
    score += 80.0 * m.P + 35.0 * m.Q;
    if (m.P < m.G) score += 70.0 * (m.G - m.P);
    // Rewards neighbourhoods of the same size, but not on the strength of a single match, which
    // could be chance.
    if (m.G > 1 && na.size() == nb.size()) score += 90;
    if (m.G == 0) score -= 90;
  }
  return score + 0.82 * NeighbourhoodSimilarity(AContext, A, B);
}

// Mixes shared words and tokens with the section, layout and role comparisons. The result can be
// negative, and swapping A and B can change it through SectionOppositionPenalty.
double BlockSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B) {
  if (!IsEl(A) || !IsEl(B)) return 0;
  double score = 0;
  const int32_t e = CountSharedEditorialWords(AContext, NodeSignalText(AContext, A), NodeSignalText(AContext, B));
  if (e > 0) score += 55.0 * e;
  const int32_t c = CountCommonSignalTokens(AContext, NodeDescriptor(AContext, A), NodeDescriptor(AContext, B));
  score += c > 0 ? 75.0 * c : -45.0;
  score += 0.6 * SectionPathSimilarity(AContext, A, B) + SectionShapeSimilarity(AContext, A, B) +
           0.85 * LayoutRoleSimilarity(AContext, A, B) + 0.7 * RoleSignatureSimilarity(AContext, A, B);
  const THtmlNode* sa = FindSectionAncestor(AContext, A);
  const THtmlNode* sb = FindSectionAncestor(AContext, B);
  // One common section earns a flat 280 in place of the tag and role bonuses, which a section
  // compared with itself would collect without telling anything new. If either block has no
  // section, this part adds nothing.
  if (sa && sb) {
    if (sa == sb) {
      score += 280;
    } else {
      if (EqualNonEmpty(TagOf(sa), TagOf(sb))) score += 130;
      if (EqualNonEmpty(RoleAttr(sa), RoleAttr(sb))) score += 140;
      score += SectionOppositionPenalty(sa, sb, 220, 240);
    }
  }
  return score;
}

// A is the reference and B the candidate, and the order counts: article against div gains 90 from
// the tag rules, div against article gains nothing there.
double StructuralSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B) {
  if (!IsEl(A) || !IsEl(B)) return 0;
  const u16string ta = TagOf(A), tb = TagOf(B);
  double score = 0;
  if (EqualNonEmpty(ta, tb)) score += 140;
  if (EqualNonEmpty(RoleAttr(A), RoleAttr(B))) score += 120;
  if (In(ta, {u"article", u"main", u"section"}) && In(tb, {u"header", u"section", u"div", u"figure"})) score += 90;
  if (ta == u"header" && In(tb, {u"article", u"section", u"div"})) score += 90;
  const u16string sigA = NodeSignalText(AContext, A), sigB = NodeSignalText(AContext, B);
  for (u16string_view w : kStructureWords)
    if (sigA.find(w) != u16string::npos && sigB.find(w) != u16string::npos) score += 60;
  const int32_t c = CountCommonSignalTokens(AContext, NodeDescriptor(AContext, A), NodeDescriptor(AContext, B));
  if (c > 0) score += 45.0 * c;
  score += SectionPathSimilarity(AContext, A, B) + 0.75 * SectionShapeSimilarity(AContext, A, B) +
           0.4 * LayoutRoleSimilarity(AContext, A, B) + 0.5 * RoleSignatureSimilarity(AContext, A, B);
  const THtmlNode* sa = FindSectionAncestor(AContext, A);
  const THtmlNode* sb = FindSectionAncestor(AContext, B);
  if (sa && sb) {
    if (sa == sb) {
      score += 320;
    } else {
      if (EqualNonEmpty(TagOf(sa), TagOf(sb))) score += 150;
      if (EqualNonEmpty(RoleAttr(sa), RoleAttr(sb))) score += 170;
      score += 55.0 * CountSharedEditorialWords(AContext, NodeSignalText(AContext, sa), NodeSignalText(AContext, sb));
      score += 35.0 * CountCommonSignalTokens(AContext, NodeDescriptor(AContext, sa), NodeDescriptor(AContext, sb));
      score += SectionOppositionPenalty(sa, sb, 240, 260);
    }
  }
  // Compares up to five ancestors of A with up to five of B, at most 25 pairs, starting at the
  // parents. Ancestors whose heights differ by more than one level count as far and earn less: two
  // article parents add 85 for the tag, but an article parent against an article three levels up
  // adds 35.
  const THtmlNode* ai = A->Parent;
  for (int32_t i = 0; ai && i < kAncestorGridLevels; ++i, ai = ai->Parent) {
    // Read once per ancestor of A, outside the inner loop, as they serve up to five comparisons.
    const u16string aTag = TagOf(ai), aRole = RoleAttr(ai);
    const u16string aSig = NodeSignalText(AContext, ai), aDesc = NodeDescriptor(AContext, ai);
    const THtmlNode* bj = B->Parent;
    for (int32_t j = 0; bj && j < kAncestorGridLevels; ++j, bj = bj->Parent) {
      const bool far = std::abs(i - j) > 1;
      if (aTag == TagOf(bj)) score += IsSectioningTag(AContext, aTag) && !far ? 85 : 35;
      if (EqualNonEmpty(aRole, RoleAttr(bj))) score += IsLandmarkRole(AContext, aRole) && !far ? 95 : 45;
      const int32_t e = CountSharedEditorialWords(AContext, aSig, NodeSignalText(AContext, bj));
      if (e > 0) score += e * (far ? 18.0 : 35.0);
      const int32_t t = CountCommonSignalTokens(AContext, aDesc, NodeDescriptor(AContext, bj));
      if (t > 0) score += t * (far ? 12.0 : 22.0);
    }
  }
  return score;
}

double StoryPairScore(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B) {
  if (!IsEl(A) || !IsEl(B)) return 0;
  // The key is the ordered pair: (A, B) and (B, A) are scored and stored separately because the
  // score is not symmetric.
  const auto known = AContext.Memo.PairScores.find({A, B});
  if (known != AContext.Memo.PairScores.end()) return known->second;
  const double score = ComputeStoryPairScore(AContext, A, B);
  AContext.Memo.PairScores.emplace(std::make_pair(A, B), score);
  return score;
}

double zef::html::detail_story_similarity::ComputeStoryPairScore(const TPrimaryContentContext& AContext,
                                                                 const THtmlNode* A, const THtmlNode* B) {
  // RoleSignatureSimilarity also sits inside two of the other terms, so its real weight is 1 +
  // 0.18 * 0.7 + 0.22 * 0.5 = 1.236. Changing a factor in BlockSimilarity or StructuralSimilarity
  // therefore shifts this balance too.
  double score = RoleSignatureSimilarity(AContext, A, B) + 0.36 * NeighbourhoodSimilarity(AContext, A, B) +
                 0.18 * BlockSimilarity(AContext, A, B) + 0.22 * StructuralSimilarity(AContext, A, B) +
                 0.12 * SectionPathSimilarity(AContext, A, B);
  // From here on B alone is judged: however similar the two blocks are, B must also look like
  // story content.
  const THtmlContentStats s = ComputeNodeContentStats(AContext, B);
  // Indexed by THtmlLayoutRole, so the entries follow the enum's order: body earns most at 145,
  // meta loses 260. A new role needs an entry here, or the index runs past the end.
  static constexpr std::array<double, 7> kRoleBonus = {0, 70, 110, 95, 145, 45, -260};
  score += kRoleBonus[ClassifyLayoutRole(AContext, B, s)];
  const double p = ContentPlainLength(s), d = ContentLinkDensity(s);
  // The text bonus starts at 26.4 for a length of 120 and reaches its cap of 130 at about 591.
  // Lengths above 35 and below 120 are left neutral.
  if (p >= 120) score += std::min(130.0, 0.22 * p);
  else if (p <= 35) score -= 55;
  if (s.ParagraphCount > 1) score += 90;
  else if (s.ParagraphCount == 0 && s.HeadingCount == 0 && s.ImageCount == 0 && p < 90) score -= 70;
  if (s.HeadingCount > 0) score += std::min(70.0, 24.0 * s.HeadingCount);
  if (s.ImageCount > 0) score += std::min(45.0, 12.0 * s.ImageCount);
  // Short text made up mostly of links looks like a link list. A long block with many links is
  // spared this deduction, and a density between the two limits changes nothing.
  if (d > 0.78 && p < 260) score -= 180;
  else if (d < 0.34 && p >= 120) score += 55;
  return score;
}

bool IsNavigationLikeElement(const THtmlNode* ANode) {
  if (!IsEl(ANode)) return false;
  return In(TagOf(ANode), {u"nav", u"footer", u"menu", u"form", u"dialog"}) ||
         In(RoleAttr(ANode), {u"navigation", u"contentinfo"});
}

namespace zef::html::detail_story_similarity {

// State shared by one recursive search: the fixed inputs, the best element so far and the number
// of elements visited across the whole subtree.
struct TMatchSearch {
  const TPrimaryContentContext& Context;
  const THtmlNode* Root;
  const THtmlNode* Reference;
  const THtmlNode* Best = nullptr;
  double BestScore = -1e30;
  int32_t Visited = 0;
};

void VisitForMatch(TMatchSearch& s, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, int32_t ADepth) {
  if (!IsEl(ANode) || s.Visited >= kStoryMatchMaxVisits) return;
  // Counted before the style test, so hidden elements use up the budget as well.
  ++s.Visited;
  const THtmlResolvedStyle style = ResolvePrimaryContentStyle(ANode, AParentStyle, s.Context.Stylesheet);
  // Ends the whole branch: descendants of a hidden element are neither scored nor counted.
  if (IsHiddenContentStyle(style)) return;
  // Depth costs 18 a level and the root gets 26, so a direct child must outscore the root by more
  // than 44 and a grandchild by more than 62. That keeps a small inner piece from displacing its
  // block on a slight lead.
  const double score =
      StoryPairScore(s.Context, s.Reference, ANode) - 18.0 * ADepth + (ANode == s.Root ? 26.0 : 0.0);
  // The strict comparison lets the earlier element in document order win a tie.
  if (!s.Best || score > s.BestScore) {
    s.Best = ANode;
    s.BestScore = score;
  }
  // Tested after scoring: a navigation-like element can itself be the match, but its content is
  // not searched.
  if (ADepth > kStoryMatchMaxDepth || IsNavigationLikeElement(ANode)) return;
  for (const auto& c : ANode->Children) {
    if (s.Visited >= kStoryMatchMaxVisits) break;
    if (IsEl(c.get())) VisitForMatch(s, c.get(), style, ADepth + 1);
  }
}

}  // namespace zef::html::detail_story_similarity

const THtmlNode* FindBestMatchInSubtree(const TPrimaryContentContext& AContext, const THtmlNode* ARoot,
                                        const THtmlResolvedStyle& ARootParentStyle, const THtmlNode* AReference) {
  if (!IsEl(ARoot) || !IsEl(AReference)) return nullptr;
  TMatchSearch search{AContext, ARoot, AReference};
  VisitForMatch(search, ARoot, ARootParentStyle, 0);
  return search.Best ? search.Best : ARoot;
}

const THtmlNode* FindBestMatchInSubtreeOfContainer(const TPrimaryContentContext& AContext, const THtmlNode* ARoot,
                                                   const THtmlResolvedStyle& AContainerStyle,
                                                   const THtmlNode* AReference) {
  if (!IsEl(ARoot) || !IsEl(AReference)) return nullptr;
  // The key leaves out AContainerStyle, so a given ARoot must come with the same container style
  // for as long as the memo lives.
  const auto known = AContext.Memo.Matches.find({ARoot, AReference});
  if (known != AContext.Memo.Matches.end()) return known->second;
  const THtmlNode* m = FindBestMatchInSubtree(AContext, ARoot, AContainerStyle, AReference);
  AContext.Memo.Matches.emplace(std::make_pair(ARoot, AReference), m);
  return m;
}

double SiblingStoryAffinity(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  const THtmlNode* target = AContext.Target;
  if (!IsEl(target) || !IsEl(ANode) || target == ANode) return 0;
  // Keyed by ANode alone, which holds as long as AContext.Target stays the same for the life of
  // the memo.
  if (const auto known = AContext.Memo.Affinities.find(ANode); known != AContext.Memo.Affinities.end())
    return known->second;
  const double score = ComputeSiblingStoryAffinity(AContext, ANode);
  AContext.Memo.Affinities.emplace(ANode, score);
  return score;
}

double zef::html::detail_story_similarity::ComputeSiblingStoryAffinity(const TPrimaryContentContext& AContext,
                                                                       const THtmlNode* ANode) {
  const THtmlNode* target = AContext.Target;
  // Resolves from a default parent style instead of the real container's. This can change which
  // elements count as hidden, so the result stays out of Memo.Matches, whose key could not tell
  // the two apart.
  const THtmlNode* m = FindBestMatchInSubtree(AContext, ANode, THtmlResolvedStyle{}, target);
  if (!m) m = ANode;
  double score = StoryPairScore(AContext, target, m);
  const THtmlNode* c = target->Parent;
  // Layout fit means something just for blocks laid out side by side in one container, so it is
  // added when both share a parent that is not hidden.
  if (c && c == ANode->Parent && IsEl(c)) {
    const THtmlResolvedStyle cs = ResolvePrimaryContentStyle(c, THtmlResolvedStyle{}, AContext.Stylesheet);
    if (!IsHiddenContentStyle(cs)) {
      const THtmlResolvedStyle ts = ResolvePrimaryContentStyle(target, cs, AContext.Stylesheet);
      const THtmlResolvedStyle ns = ResolvePrimaryContentStyle(ANode, cs, AContext.Stylesheet);
      // Classified once per container and reused for its other children. The style behind it
      // ignores the container's own ancestors, just like the match above.
      auto [axis, fresh] = AContext.Memo.DetachedAxes.try_emplace(c, uint8_t(0));
      if (fresh) axis->second = ClassifyContainerAxis(AContext, c, cs);
      score += 0.44 * SiblingLayoutFit(AContext, target, ts, ANode, ns, THtmlLayoutAxis(axis->second));
    }
  }
  // Counts tokens on the matched element m, not on the whole sibling block.
  if (!AContext.ContextTokens.empty())
    score += 0.35 * SharedTokenBonus(AContext, CountSharedSignalTokens(AContext, m));
  return score;
}
