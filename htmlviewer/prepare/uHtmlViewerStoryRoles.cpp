// Section paths and shapes, layout roles and role signatures.
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"

using std::u16string;
using std::u16string_view;
using TLabels = std::vector<u16string>;

namespace zef::html::detail_story_roles {

using TWords = std::initializer_list<u16string_view>;

constexpr TWords kSectioningTags = {u"body",   u"main",       u"article", u"header", u"section",
                                    u"figure", u"blockquote", u"aside",   u"nav",    u"footer"};
constexpr TWords kLandmarkRoles = {u"main",          u"article",    u"banner",     u"region",
                                   u"complementary", u"navigation", u"contentinfo"};
constexpr TWords kSectionStoryWords = {u"article", u"story",   u"headline", u"hero",   u"lead",
                                       u"summary", u"content", u"body",     u"primary"};
constexpr TWords kSectionChromeWords = {u"nav",     u"menu",  u"footer", u"share",  u"related",
                                        u"sidebar", u"promo", u"advert", u"comment"};
// Order matters here: JoinedHits lists hits in this order, so it is part of every label text. The
// list differs from kShapeLabelWords, which has main where this one has eyebrow, so path and shape
// labels of one node can differ.
constexpr std::array<u16string_view, 14> kPathLabelWords = {
    u"article", u"story", u"headline", u"hero",    u"lead",    u"intro", u"summary",
    u"standfirst", u"deck", u"kicker", u"eyebrow", u"content", u"body",  u"primary"};
constexpr std::array<u16string_view, 14> kShapeLabelWords = {
    u"article", u"story", u"headline", u"hero",    u"lead", u"intro", u"summary",
    u"standfirst", u"deck", u"kicker", u"content", u"body", u"primary", u"main"};

constexpr TWords kContinuationWords = {u"next",   u"continue", u"readmore", u"pagination", u"page",     u"series",
                                       u"chapter", u"followup", u"coverage", u"latest",     u"previous", u"prev"};
constexpr TWords kMetaWords = {u"nav",       u"menu",   u"footer",  u"aside",   u"share",   u"social",    u"related",
                               u"recommend", u"promo",  u"advert",  u"sidebar", u"comment", u"breadcrumb"};
constexpr TWords kHeroWords = {u"hero",       u"headline", u"head",   u"lead",    u"intro",
                               u"standfirst", u"deck",     u"kicker", u"eyebrow", u"summary"};
constexpr TWords kBodyWords = {u"content", u"body", u"article", u"story", u"copy", u"detail", u"editorial", u"post"};
constexpr TWords kLeadWords = {u"lead", u"intro",   u"summary",  u"standfirst", u"deck",
                               u"kicker", u"eyebrow", u"headline", u"teaser"};
// Decides whether a node of unknown role still gets a signature. ComputeLayoutRoleSignature
// returns an empty string for such a node when none of these words occur.
constexpr TWords kSignatureStoryWords = {u"article", u"story", u"headline", u"hero",   u"lead",
                                         u"content", u"body",  u"main",     u"primary"};
constexpr TWords kContainerPlusWords = {u"article", u"story",      u"headline", u"hero",   u"lead",
                                        u"intro",   u"summary",    u"standfirst", u"deck", u"kicker",
                                        u"eyebrow", u"body",       u"content",  u"primary"};
constexpr TWords kContainerMinorWords = {u"text", u"copy", u"detail", u"editorial", u"post", u"entry", u"main", u"byline"};
constexpr TWords kContainerMinusWords = {u"nav",    u"menu",      u"footer", u"share",   u"social",  u"related",
                                         u"comment", u"recommend", u"promo",  u"advert", u"sidebar", u"breadcrumb"};


// Accepts null, so the callers' element test doubles as their null check.
bool IsElement(const THtmlNode* n) { return n && n->Kind == hnElement; }
// Trimmed and lowered so that it can be compared with the lower-case lists. The attribute stays
// one string: "main region" is not equal to "main" in ScoreContentContainer.
u16string RoleOf(const THtmlNode* n) { return AsciiLowerText(TrimHtmlView(n->Attr(u"role"))); }

template <size_t N>
u16string JoinedHits(u16string_view text, const std::array<u16string_view, N>& words) {
  // Hits come in list order, not text order, and each word at most once. "hero story" and "story
  // hero" both give "story,hero", so labels built from them compare equal.
  u16string hits;
  for (u16string_view w : words)
    if (text.find(w) != u16string_view::npos) {
      if (!hits.empty()) hits += u',';
      hits += w;
    }
  return hits;
}


// Compares whole strings with regard to case, so callers pass lowered text.
bool IsAnyOf(u16string_view s, TWords words) { return std::find(words.begin(), words.end(), s) != words.end(); }

// Smaller over larger, so 1 means equal and the argument order is irrelevant. Both values must not
// be zero together, since that would divide zero by zero; callers test for positive counts or a
// minimum length first.
double Ratio(double a, double b) { return std::min(a, b) / std::max(a, b); }

// Non-empty entries, each different from the one appended last.
void AppendDistinct(TLabels& AList, u16string&& AEntry) {
  // Only neighbours are compared: A, A, B becomes A, B, while A, B, A keeps all three. An empty
  // label is dropped, so it does not separate two equal ones.
  if (AEntry.empty() || (!AList.empty() && AList.back() == AEntry)) return;
  AList.push_back(std::move(AEntry));
}

}  // namespace zef::html::detail_story_roles

using namespace zef::html::detail_story_roles;

// Expects a lowered tag: h1 to h6 pass, while H1, h7 and hr do not.
bool IsStoryHeadingTag(std::u16string_view ATag) {
  return ATag.size() == 2 && ATag[0] == u'h' && ATag[1] >= u'1' && ATag[1] <= u'6';
}

// ---- Section paths and shapes ----

bool IsSectioningTag(const TPrimaryContentContext&, u16string_view ATag) { return AsciiMatchText(ATag, kSectioningTags); }
bool IsLandmarkRole(const TPrimaryContentContext&, u16string_view ARole) { return AsciiMatchText(ARole, kLandmarkRoles); }

// Nearest section at or above the node; the node itself is tested first and can be its own
// section. Null means that no ancestor qualified.
const THtmlNode* FindSectionAncestor(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!ANode) return nullptr;
  const auto known = AContext.Memo.SectionAncestors.find(ANode);
  // A stored null is a valid answer, no section above, so the test is on the iterator and not on
  // the pointer.
  if (known != AContext.Memo.SectionAncestors.end()) return known->second;
  // Up to the nearest node already answered, then down again: each node is looked at once.
  std::vector<const THtmlNode*> pending;
  const THtmlNode* found = nullptr;
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    const auto memo = AContext.Memo.SectionAncestors.find(n);
    if (memo != AContext.Memo.SectionAncestors.end()) {
      found = memo->second;
      break;
    }
    if (IsElement(n)) {
      const u16string signal = NodeSignalText(AContext, n);
      const bool section = IsSectioningTag(AContext, AsciiLowerText(n->TagName)) || IsLandmarkRole(AContext, RoleOf(n)) ||
                           TextContainsAny(AContext, signal, kSectionStoryWords);
      // A chrome word overrules even a matching tag or role. The node is then treated like any
      // other and the climb goes on, so its contents belong to a section further out.
      if (section && !TextContainsAny(AContext, signal, kSectionChromeWords)) {
        found = n;
        AContext.Memo.SectionAncestors.emplace(n, n);
        break;
      }
    }
    pending.push_back(n);
  }
  // Nodes passed on the way share the answer, including null when the root was reached. Text nodes
  // are stored as well, which lets later climbs stop at them.
  for (const THtmlNode* n : pending) AContext.Memo.SectionAncestors.emplace(n, found);
  return found;
}

u16string SectionPathLabel(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!IsElement(ANode)) return {};
  // The role field is kept even when empty, so positions stay fixed: a div without a role whose
  // signal text hits only hero gives "div||hero".
  u16string label = AsciiLowerText(ANode->TagName) + u'|' + RoleOf(ANode);
  const u16string hits = JoinedHits(NodeSignalText(AContext, ANode), kPathLabelWords);
  if (!hits.empty()) label += u'|' + hits;
  return label;
}

u16string SectionShapeLabel(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!IsElement(ANode)) return {};
  const u16string tag = AsciiLowerText(ANode->TagName);
  const u16string role = RoleOf(ANode);
  const u16string hits = JoinedHits(NodeSignalText(AContext, ANode), kShapeLabelWords);
  // Plain wrappers give an empty label, which AppendDistinct drops. Two chains that differ only in
  // the number of neutral divs therefore get the same shape list, though their path lists differ.
  if (!IsSectioningTag(AContext, tag) && !IsLandmarkRole(AContext, role) && hits.empty()) return {};
  u16string label = tag + u'|' + role;
  if (!hits.empty()) label += u'|' + hits;
  return label;
}

namespace zef::html::detail_story_roles {

// The list from the node's section ancestor down to the node: its parent's list (which runs from
// the same section unless the node is its own section) and the node's label. Kept per node for
// the call and bounded to the innermost entries.
template <typename F>
const TLabels& ChainList(const TPrimaryContentContext& AContext, std::unordered_map<const THtmlNode*, TLabels>& AMap,
                         const THtmlNode* ANode, bool ADistinct, F&& ALabel) {
  static const TLabels kNone;
  // Returned by reference, hence the static empty list; it must never be changed.
  if (!ANode) return kNone;
  if (const auto known = AMap.find(ANode); known != AMap.end()) return known->second;
  const THtmlNode* section = FindSectionAncestor(AContext, ANode);
  std::vector<const THtmlNode*> pending;  // from the node up to the nearest answered one
  const TLabels* base = &kNone;
  // Without a section the loop does not run, and the final lookup stores an empty list for the
  // node, so the question is not worked out again.
  for (const THtmlNode* n = ANode; n && section; n = n->Parent) {
    if (const auto known = AMap.find(n); known != AMap.end()) {
      // The pointer into the map is only used for the copy into list below, before anything is
      // inserted.
      base = &known->second;
      break;
    }
    pending.push_back(n);
    if (n == section) break;
  }
  TLabels list = section ? *base : TLabels();
  // Outermost first, because each list extends that of its parent. Nodes that are not elements add
  // no label and take over the parent's list unchanged.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (IsElement(*it)) {
      u16string label = ALabel(*it);
      if (ADistinct) AppendDistinct(list, std::move(label));
      else list.push_back(std::move(label));
      // Dropping the front keeps the entries nearest the node. In a chain deeper than the bound
      // the first entry is then no longer the section, so prefix comparisons start at the cut.
      if (list.size() > kStoryChainMaxEntries) list.erase(list.begin());
    }
    // Each node on the way gets its own copy, so a later query for a sibling starts at the shared
    // parent.
    AMap[*it] = list;
  }
  return AMap[ANode];
}

}  // namespace zef::html::detail_story_roles

const TLabels& SectionPathLabels(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  // Repeats are kept here, so depth counts: three nested divs with equal labels give three
  // entries.
  return ChainList(AContext, AContext.Memo.PathLabels, ANode, false,
                   [&](const THtmlNode* n) { return SectionPathLabel(AContext, n); });
}

const TLabels& SectionShapeLabels(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  return ChainList(AContext, AContext.Memo.ShapeLabels, ANode, true,
                   [&](const THtmlNode* n) { return SectionShapeLabel(AContext, n); });
}

int32_t CommonPrefixLength(const TPrimaryContentContext&, const TLabels& A, const TLabels& B) {
  const size_t m = std::min(A.size(), B.size());
  size_t i = 0;
  while (i < m && A[i] == B[i]) ++i;
  return int32_t(i);
}

// Counts from each list's own end, so chains of different length are aligned at the node and not
// at the section.
int32_t CommonSuffixLength(const TPrimaryContentContext&, const TLabels& A, const TLabels& B) {
  const size_t m = std::min(A.size(), B.size());
  size_t i = 0;
  while (i < m && A[A.size() - 1 - i] == B[B.size() - 1 - i]) ++i;
  return int32_t(i);
}

// One pass over both lists that counts matches in order. A common prefix is consumed first, so the
// count is never below CommonPrefixLength. It can stay below the longest common subsequence,
// because a skipped entry is not tried again.
int32_t GreedyMatchCount(const TPrimaryContentContext&, const TLabels& A, const TLabels& B) {
  size_t i = 0, j = 0;
  int32_t count = 0;
  while (i < A.size() && j < B.size()) {
    if (A[i] == B[j]) {
      ++i;
      ++j;
      ++count;
    } else if (B.size() - j < A.size() - i) {
      ++i;
    } else {
      ++j;
    }
  }
  return count;
}

double SectionPathSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA, const THtmlNode* ANodeB) {
  const TLabels& a = SectionPathLabels(AContext, ANodeA);
  // The second call may insert into the same map while a is still in use. That is allowed because
  // std::unordered_map keeps references to its elements valid when it grows; another container
  // might not.
  const TLabels& b = SectionPathLabels(AContext, ANodeB);
  // No chain means no evidence and scores 0, which ranks above two known chains with nothing in
  // common at -120.
  if (a.empty() || b.empty()) return 0;
  const int32_t p = CommonPrefixLength(AContext, a, b);
  const int32_t q = CommonSuffixLength(AContext, a, b);
  const size_t m = std::min(a.size(), b.size());
  double score = 0;
  // Prefix and suffix may count the same entries twice. Two equal lists of three score 225 + 135 +
  // 90 = 450.
  if (p > 0) score += 75.0 * p;
  if (q > 0) score += 45.0 * q;
  if (p > 1 && m > 2) score += 90;
  else if (p == 1 && q == 0) score -= 40;
  if (p == 0 && q == 0) score -= 120;
  return score;
}

double SectionShapeSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA,
                              const THtmlNode* ANodeB) {
  const TLabels& a = SectionShapeLabels(AContext, ANodeA);
  const TLabels& b = SectionShapeLabels(AContext, ANodeB);
  if (a.empty() || b.empty()) return 0;
  const int32_t p = CommonPrefixLength(AContext, a, b);
  const int32_t q = CommonSuffixLength(AContext, a, b);
  const int32_t g = GreedyMatchCount(AContext, a, b);
  const size_t m = std::min(a.size(), b.size());
  double score = 0;
  if (p > 0) score += 90.0 * p;
  if (q > 0) score += 35.0 * q;
  // Pays for matches beyond the common prefix, at a lower rate than the prefix itself. With p = 1
  // and g = 3 this adds 110 to the 90 for the prefix.
  if (p < g) score += 55.0 * (g - p);
  if (p > 1 && g > 2 && m > 2) score += 120;
  else if (g > 1 && p == 0) score += 60;
  // When nothing matches there is no common prefix or suffix either, so the result is exactly
  // -160.
  if (g == 0) score -= 160;
  return score;
}

// ---- Layout roles ----

namespace zef::html::detail_story_roles {
u16string ComputeLayoutRoleSignature(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
}

THtmlContentStats ComputeNodeContentStats(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  return ComputeDetachedContentStats(AContext, ANode);
}

// The tests run in order and the first match wins, so moving one changes the roles of nodes that
// fit several. Word hits in the signal text mostly decide alone; the counts serve nodes without
// telling names.
THtmlLayoutRole ClassifyLayoutRole(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                   const THtmlContentStats& S) {
  if (!IsElement(ANode)) return hlrUnknown;
  const u16string t = NodeSignalText(AContext, ANode);
  const u16string tag = AsciiLowerText(ANode->TagName);
  const int32_t p = ContentPlainLength(S);
  const double d = ContentLinkDensity(S);
  // Comes before the meta test, so a block that names both a continuation word and a meta word,
  // such as next and related, becomes lead. It needs a heading or 12 characters of text, at most
  // 24 links and a link density up to 0.95.
  if (TextContainsAny(AContext, t, kContinuationWords) && (S.HeadingCount > 0 || p >= 12) && S.LinkCount <= 24 &&
      d <= 0.95)
    return hlrLead;
  // Without a meta word, a short block is meta only if it is mostly links and has at least four; a
  // single linked line does not qualify.
  if (TextContainsAny(AContext, t, kMetaWords) || (d > 0.64 && p <= 259 && S.LinkCount >= 4)) return hlrMeta;
  if (TextContainsAny(AContext, t, kHeroWords) ||
      (S.HeadingCount >= 1 && S.ImageCount >= 1 && p <= 520 && S.LinkCount <= 9))
    return hlrHero;
  if (TextContainsAny(AContext, t, kBodyWords) || (S.ParagraphCount >= 2 && p >= 220 && d < 0.48)) return hlrBody;
  // Of kLeadWords only teaser can still decide here, since the others are in kHeroWords and were
  // caught above. Other nodes arrive at lead through their heading and text.
  if (TextContainsAny(AContext, t, kLeadWords) ||
      (S.HeadingCount >= 1 && (S.ParagraphCount >= 1 || p >= 80) && d < 0.56))
    return hlrLead;
  if (IsStoryHeadingTag(tag) || (S.HeadingCount > 0 && p <= 159)) return hlrHeading;
  if (tag == u"figure" || tag == u"picture" || (S.ImageCount > 0 && p <= 219 && S.HeadingCount == 0)) return hlrMedia;
  return hlrUnknown;
}

u16string LayoutRoleName(const TPrimaryContentContext&, THtmlLayoutRole ARole) {
  // Indexed by the enum value, so the order must follow THtmlLayoutRole. Values past the end read
  // as unknown.
  static constexpr std::array<u16string_view, 7> kNames = {u"unknown", u"heading", u"hero", u"lead",
                                                           u"body",    u"media",   u"meta"};
  return u16string(ARole < kNames.size() ? kNames[ARole] : kNames[0]);
}

double LayoutRoleSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA, const THtmlNode* ANodeB) {
  if (!IsElement(ANodeA) || !IsElement(ANodeB)) return 0;
  const THtmlContentStats sa = ComputeNodeContentStats(AContext, ANodeA);
  const THtmlContentStats sb = ComputeNodeContentStats(AContext, ANodeB);
  const THtmlLayoutRole ra = ClassifyLayoutRole(AContext, ANodeA, sa);
  const THtmlLayoutRole rb = ClassifyLayoutRole(AContext, ANodeB, sb);
  const double pa = ContentPlainLength(sa), pb = ContentPlainLength(sb);
  const double da = ContentLinkDensity(sa), db = ContentLinkDensity(sb);
  // True when one node has the first role and the other node any of the listed ones, whichever way
  // round.
  const auto pairOf = [&](THtmlLayoutRole one, std::initializer_list<THtmlLayoutRole> others) {
    const auto in = [&](THtmlLayoutRole r) { return std::find(others.begin(), others.end(), r) != others.end(); };
    return (ra == one && in(rb)) || (rb == one && in(ra));
  };
  double score = 0;
  if (ra == rb) {
    // Indexed by the enum value in the same order as kNames. Two unknown nodes gain nothing, and
    // two meta nodes lose 60.
    static constexpr std::array<double, 7> kSame = {0, 120, 220, 180, 240, 110, -60};
    score += kSame[ra];
  }
  if (pairOf(hlrHero, {hlrHeading, hlrLead, hlrMedia})) score += 120;
  // The pair rules add up. Hero with lead meets this rule and the one above for 255; lead with
  // body meets this one and the next for 230.
  if (pairOf(hlrLead, {hlrHeading, hlrHero, hlrBody})) score += 135;
  // Body lists itself as a partner, so two body nodes get 240 + 95 = 335.
  if (pairOf(hlrBody, {hlrLead, hlrBody, hlrMedia})) score += 95;
  if ((ra == hlrMeta) != (rb == hlrMeta)) score -= 260;
  // Very short texts are left out, as their length ratio says little. Lengths of 100 and 200 add
  // 45.
  if (pa >= 60 && pb >= 60) score += 90.0 * Ratio(pa, pb);
  if (sa.ParagraphCount > 0 && sb.ParagraphCount > 0) score += 85.0 * Ratio(sa.ParagraphCount, sb.ParagraphCount);
  if (sa.HeadingCount > 0 && sb.HeadingCount > 0) score += 60.0 * Ratio(sa.HeadingCount, sb.HeadingCount);
  if (sa.ImageCount > 0 && sb.ImageCount > 0) score += 45.0 * Ratio(sa.ImageCount, sb.ImageCount);
  // Link densities between 0.18 and 0.45 apart change nothing.
  const double dd = std::fabs(da - db);
  if (dd <= 0.18) score += 60;
  else if (dd >= 0.45) score -= 70;
  return score;
}

u16string LayoutRoleSignature(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!IsElement(ANode)) return {};
  const auto known = AContext.Memo.RoleSignatures.find(ANode);
  if (known != AContext.Memo.RoleSignatures.end()) return known->second;
  u16string out = ComputeLayoutRoleSignature(AContext, ANode);
  // Empty signatures are stored too, so nodes without a role are not measured again.
  AContext.Memo.RoleSignatures.emplace(ANode, out);
  return out;
}

u16string zef::html::detail_story_roles::ComputeLayoutRoleSignature(const TPrimaryContentContext& AContext,
                                                                    const THtmlNode* ANode) {
  const THtmlContentStats s = ComputeNodeContentStats(AContext, ANode);
  const THtmlLayoutRole r = ClassifyLayoutRole(AContext, ANode, s);
  if (r == hlrUnknown && !TextContainsAny(AContext, NodeSignalText(AContext, ANode), kSignatureStoryWords)) return {};
  const int32_t p = ContentPlainLength(s);
  u16string_view kind;
  // The first fitting kind wins, and a heading with an image outranks long text. The kind stays
  // empty when none fits.
  if (s.HeadingCount >= 1 && s.ImageCount >= 1) kind = u"hero";
  else if (s.ParagraphCount >= 2 && p >= 220) kind = u"rich";
  else if (s.HeadingCount > 0 && p > 79) kind = u"lead";
  else if (s.ImageCount > 0) kind = u"visual";
  u16string out = LayoutRoleName(AContext, r);
  const u16string tag = AsciiLowerText(ANode->TagName);
  // Unlike the path label, empty fields are left out. A section with role body, no role attribute,
  // no images, two paragraphs and 300 characters gives "body|section|rich".
  if (!tag.empty()) out += u'|' + tag;
  const u16string role = RoleOf(ANode);
  if (!role.empty()) out += u'|' + role;
  if (!kind.empty()) out += u'|' + u16string(kind);
  return out;
}

const TLabels& AncestorRoleSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  return ChainList(AContext, AContext.Memo.AncestorRoles, ANode, true,
                   [&](const THtmlNode* n) { return LayoutRoleSignature(AContext, n); });
}

// Returns ANode itself when it is a direct child, and null when ANode is the ancestor or lies
// outside it.
const THtmlNode* FindChildContaining(const TPrimaryContentContext&, const THtmlNode* AAncestor, const THtmlNode* ANode) {
  if (!AAncestor || !ANode) return nullptr;
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n->Parent == AAncestor) return n;
  return nullptr;
}

namespace zef::html::detail_story_roles {

// The visible element children of AGroup with their role signatures (empty ones kept); not
// visible when the group itself is hidden. Kept per group for the call.
const TStoryRuleMemo::TSignedChildren& SignedChildren(const TPrimaryContentContext& AContext, const THtmlNode* AGroup) {
  // The reference returned on a hit is to the stored entry; a fresh one is filled in a local first
  // and moved in at the end.
  auto [it, fresh] = AContext.Memo.GroupRoleChildren.try_emplace(AGroup);
  if (!fresh) return it->second;
  TStoryRuleMemo::TSignedChildren entry;
  // The group is resolved against a blank parent style, so styles of its own ancestors do not
  // enter; only the children inherit from the group.
  const THtmlResolvedStyle groupStyle = ResolvePrimaryContentStyle(AGroup, THtmlResolvedStyle{}, AContext.Stylesheet);
  entry.Visible = !IsHiddenContentStyle(groupStyle);
  if (entry.Visible)
    for (const auto& c : AGroup->Children) {
      if (!IsElement(c.get())) continue;
      if (IsHiddenContentStyle(ResolvePrimaryContentStyle(c.get(), groupStyle, AContext.Stylesheet))) continue;
      entry.Items.emplace_back(c.get(), LayoutRoleSignature(AContext, c.get()));
    }
  entry.IndexSigned();
  // The map may have grown while the signatures were computed.
  auto& slot = AContext.Memo.GroupRoleChildren[AGroup];
  slot = std::move(entry);
  return slot;
}

}  // namespace zef::html::detail_story_roles

// Nearest ancestor, within kSiblingGroupMaxLevels, that has at least two visible children with a
// signature. Otherwise the section ancestor is the answer, which can be the node itself or null.
const THtmlNode* FindSiblingGroup(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  if (!ANode) return nullptr;
  const auto known = AContext.Memo.SiblingGroups.find(ANode);
  if (known != AContext.Memo.SiblingGroups.end()) return known->second;
  const THtmlNode* section = FindSectionAncestor(AContext, ANode);
  const THtmlNode* found = section;
  const THtmlNode* a = ANode->Parent;
  for (int32_t level = 0; a && level < kSiblingGroupMaxLevels; ++level, a = a->Parent) {
    if (IsElement(a)) {
      const auto& children = SignedChildren(AContext, a);
      if (children.Visible && std::count_if(children.Items.begin(), children.Items.end(),
                                            [](const auto& c) { return !c.second.empty(); }) > 1) {
        found = a;
        break;
      }
    }
    // Tested after the section's own children, so the section can still be chosen as group. If the
    // node is its own section, the climb starts above it and only the level limit or the root ends
    // it.
    if (a == section) break;
  }
  AContext.Memo.SiblingGroups.emplace(ANode, found);
  return found;
}

TLabels NeighbourRoleSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  TLabels out;
  const THtmlNode* group = FindSiblingGroup(AContext, ANode);
  if (!group) return out;
  const THtmlNode* branch = FindChildContaining(AContext, group, ANode);
  // Happens when the group is the node itself, the fallback of FindSiblingGroup.
  if (!branch) branch = ANode;
  return SignedChildren(AContext, group).WindowAround(branch);
}

// Adds independent evidence; the result has no fixed range and can be negative. An article with no
// role or word hits, few links, one heading, three paragraphs and 600 characters scores 520 + 110
// + 210 + 260 + 120 = 1220.
double ScoreContentContainer(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                             const THtmlResolvedStyle&, const THtmlResolvedStyle& AStyle, const THtmlContentStats& S) {
  if (!IsElement(ANode)) return 0;
  const u16string tag = AsciiLowerText(ANode->TagName);
  const u16string role = RoleOf(ANode);
  const u16string t = NodeSignalText(AContext, ANode);
  const int32_t p = ContentPlainLength(S);
  const double d = ContentLinkDensity(S);
  double score = 0;
  if (tag == u"main" || tag == u"article") score += 520;
  else if (tag == u"header") score += 340;
  else if (IsAnyOf(tag, {u"section", u"figure", u"blockquote"})) score += 220;
  else if (tag == u"div") score += 80;
  if (role == u"main") score += 380;
  else if (role == u"article") score += 260;
  else if (role == u"banner") score += 140;
  else if (IsAnyOf(role, {u"complementary", u"navigation", u"contentinfo"})) score -= 420;
  // Each list counts once however many of its words occur, and the lists do not exclude each
  // other: a plus word with a minus word nets -140.
  if (TextContainsAny(AContext, t, kContainerPlusWords)) score += 280;
  if (TextContainsAny(AContext, t, kContainerMinorWords)) score += 120;
  if (TextContainsAny(AContext, t, kContainerMinusWords)) score -= 420;
  score += 110.0 * S.HeadingCount + 70.0 * S.ParagraphCount;
  if (S.ImageCount > 0 && IsAnyOf(tag, {u"figure", u"header", u"section", u"div"})) score += 90;
  // The text bonus is capped at 260, reached at 520 characters, so sheer length cannot outweigh
  // structure.
  if (p >= 120) score += std::min(260.0, p * 0.5);
  if (p >= 40 && S.HeadingCount > 0) score += 120;
  // Automatic margins on both sides mark a centred column. The bonus is given once, by percentage
  // or by pixel width; a full-width box needs a fitting pixel limit to get it.
  if (AStyle.MarginLeftAuto && AStyle.MarginRightAuto) {
    if (AStyle.WidthPercent >= 45 && AStyle.WidthPercent <= 95) score += 80;
    else if (AStyle.MaxWidthPx >= 360 || AStyle.WidthPx >= 260) score += 80;
  }
  if (d > 0.72) score -= 260;
  else if (d > 0.45) score -= 140;
  // Adds to the density penalty: ten links in under 240 characters at a density above 0.72 cost
  // 440 together.
  if (S.LinkCount > 9 && p < 240) score -= 180;
  return score;
}
