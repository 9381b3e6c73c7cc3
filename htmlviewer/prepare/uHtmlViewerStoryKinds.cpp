// Story block kinds and the kind-based story range.
#include "htmlviewer/prepare/uHtmlViewerStoryKinds.h"

#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"
#include "htmlviewer/prepare/uHtmlViewerStorySimilarity.h"

using std::u16string;
using std::u16string_view;

namespace zef::html::detail_story_kinds {

using TWords = std::initializer_list<u16string_view>;
// A hit here is tested first in ClassifyStoryBlock, so it outranks the card and main words when
// the size and link limits also hold.
constexpr TWords kContinuation = {u"next",    u"continue", u"readmore", u"pagination", u"page",     u"series",
                                  u"chapter", u"followup", u"coverage", u"latest",     u"previous", u"prev"};
constexpr TWords kCardWords = {u"card",   u"teaser", u"tile",   u"item",       u"entry", u"post",
                               u"listing", u"result", u"module", u"collection", u"stream"};
constexpr TWords kMainWords = {u"article", u"story",     u"content", u"body", u"detail",  u"editorial",
                               u"headline", u"hero",     u"lead",    u"main", u"primary", u"feature"};
constexpr TWords kBridgeWords = {u"headline",   u"title", u"header", u"summary", u"deck",      u"kicker", u"eyebrow",
                                 u"subhead",    u"standfirst", u"intro", u"byline", u"date", u"timestamp", u"meta"};

bool KindHas(const TPrimaryContentContext& c, u16string_view text, TWords words) { return TextContainsAny(c, text, words); }

// Compares whole strings, unlike KindHas, which looks for the words inside a longer signal text.
bool KindIn(u16string_view s, TWords words) { return std::find(words.begin(), words.end(), s) != words.end(); }

}  // namespace zef::html::detail_story_kinds

using namespace zef::html::detail_story_kinds;

// The words come from the signal text of the block and its match together, the statistics and role
// from the match alone, and the tag from the block alone. The order of the tests decides between
// kinds: flow, then meta, then card, then the role. An empty result means no kind; it is
// compatible with nothing, so such a block cannot anchor a range or join one as a neighbour.
u16string ClassifyStoryBlock(const TPrimaryContentContext& AContext, const THtmlNode* ABlock, const THtmlNode* AMatch) {
  if (!ABlock || ABlock->Kind != hnElement || !AMatch || AMatch->Kind != hnElement) return {};
  const THtmlContentStats s = ComputeNodeContentStats(AContext, AMatch);
  const THtmlLayoutRole role = ClassifyLayoutRole(AContext, AMatch, s);
  const u16string text = NodeSignalText(AContext, ABlock) + u' ' + NodeSignalText(AContext, AMatch);
  u16string tag = ABlock->TagName;
  for (char16_t& ch : tag)
    if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
  const int32_t p = ContentPlainLength(s);
  const double d = ContentLinkDensity(s);
  // Links may dominate here but not without limit: a heading or at least 8 characters of plain
  // length is needed. With 18 links and a density of 0.9 the block is flow; with 19 links it falls
  // through to the tests below.
  if (KindHas(AContext, text, kContinuation) && (s.HeadingCount > 0 || p > 7) && s.LinkCount <= 18 && d <= 0.94)
    return u"story-flow";
  if (role == hlrMeta) return u"meta";
  // A card word is enough by itself. Without one, an article or li needs a heading or paragraph
  // and a plain length of at least 40.
  if (KindHas(AContext, text, kCardWords) ||
      ((tag == u"article" || tag == u"li") && (s.HeadingCount > 0 || s.ParagraphCount > 0) && p > 39))
    return u"story-card";
  switch (role) {
    case hlrHeading:
    case hlrMedia:
      // Headings and media are weak evidence on their own, so a short one without a main word gets
      // no kind.
      return KindHas(AContext, text, kMainWords) || p > 39 ? u"story-aux" : u"";
    case hlrHero:
    case hlrLead:
    case hlrBody:
      return u"story-main";
    default:
      return KindHas(AContext, text, kMainWords) ? u"story-main" : u"";
  }
}

// Equality is tested before the meta exclusion, so two meta blocks match each other while meta
// against any story kind does not.
bool AreStoryKindsCompatible(u16string_view A, u16string_view B) {
  if (A.empty() || B.empty()) return false;
  if (A == B) return true;
  if (A == u"meta" || B == u"meta") return false;
  const TWords kStory = {u"story-main", u"story-card", u"story-group", u"story-flow", u"story-aux"};
  return KindIn(A, kStory) && KindIn(B, kStory);
}

// Compares row k with the anchor's kind and thresholds, not with the row next to it, so a range
// cannot drift away from the anchor step by step. The thresholds in T must be set before the call.
bool IsSameStoryNeighbour(const TPrimaryContentContext& AContext, const TStoryKindTable& T, int32_t k) {
  const TStoryKindRow& r = T.Rows[k];
  if (!AreStoryKindsCompatible(T.AnchorKind, r.Kind)) return false;
  const bool flow = r.Kind == u"story-flow";
  if (r.Base <= (flow ? -360 : -280)) return false;
  // A flow block with a continuation word gets the loosest limits. With TG at 170 and TS at 120 it
  // needs Sim of 81.6 and Struct of 52.8.
  if (flow && KindHas(AContext, r.Signal, kContinuation) && r.Sim >= 0.48 * T.TG && r.Struct >= 0.44 * T.TS) return true;
  // Sim or Struct at its full threshold suffices alone, while Fit also needs Base at TB. A flow
  // block without a continuation word may fall short of the thresholds, but then all three
  // measures must reach their reduced limits.
  return (flow && r.Sim >= 0.62 * T.TG && r.Struct >= 0.56 * T.TS && r.Fit >= 0.46 * T.TF) || r.Sim >= T.TG ||
         r.Struct >= T.TS || (r.Fit >= T.TF && r.Base >= T.TB);
}

// Decides whether row k may be stepped over, not whether it belongs to the story. Kind
// compatibility is not tested, so a meta row can qualify, and the caller must check the row beyond
// it.
bool IsStoryBridgeBlock(const TPrimaryContentContext& AContext, const TStoryKindTable& T, int32_t k) {
  const TStoryKindRow& r = T.Rows[k];
  if (r.Base <= -320) return false;
  const THtmlContentStats s = ComputeNodeContentStats(AContext, r.Match);
  const int32_t p = ContentPlainLength(s);
  const double d = ContentLinkDensity(s);
  const u16string text = r.Signal + u' ' + NodeSignalText(AContext, r.Match);
  const bool heading = s.HeadingCount > 0;
  if (r.Kind == u"story-aux" && d <= 0.7 && p <= 360 && (heading || p >= 20)) return true;
  if (r.Kind == u"story-flow" && d <= 0.84 && s.LinkCount <= 27 && r.Sim >= 0.52 * T.TG && r.Struct >= 0.5 * T.TS &&
      r.Fit >= 0.38 * T.TF && (p > 11 || heading))
    return true;
  if (r.Kind == u"story-flow" && KindHas(AContext, text, kContinuation) && d <= 0.94 && s.LinkCount <= 23 &&
      r.Sim >= 0.46 * T.TG && r.Struct >= 0.42 * T.TS && (p > 3 || heading))
    return true;
  if (KindHas(AContext, text, kBridgeWords) && d <= 0.74 && s.LinkCount <= 13 && p <= 420 && (p > 11 || heading))
    return true;
  if (heading && d <= 0.68 && p <= 220) return true;
  // Last resort for a row without helpful words or a short heading: structure and role similarity
  // close to the anchor's, with few links. Length plays no part here.
  return r.Struct >= 0.7 * T.TS && r.Sim >= 0.55 * T.TG && d <= 0.66 && s.LinkCount <= 9;
}

// Classifies the anchor child, measures each visible child against it, then widens a range of
// table positions. The outputs are indexes into the container's Children, and both stay -1 when
// false is returned.
bool SelectRangeByStoryKind(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                            const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode, int32_t& AFirst,
                            int32_t& ALast) {
  AFirst = ALast = -1;
  TStoryChildTable t;
  int32_t anchor = -1;
  if (!BuildAnchoredStoryTable(AContext, AContainer, AParentStyle, AAnchorNode, t, anchor) ||
      !IsStackedAxis(AContext, t.Axis))
    return false;
  const int32_t n = int32_t(t.Children.size());
  const THtmlNode* anchorChild = t.Children[anchor].Node;
  const THtmlNode* found = FindBestMatchInSubtreeOfContainer(AContext, anchorChild, t.ContainerStyle, AAnchorNode);
  // The other children are matched against this node, so like is compared with like even when the
  // story sits deep inside the anchor child.
  const THtmlNode* reference = found ? found : anchorChild;
  TStoryKindTable kt;
  kt.AnchorKind = ClassifyStoryBlock(AContext, anchorChild, reference);
  if (kt.AnchorKind.empty() || kt.AnchorKind == u"meta") return false;
  kt.Rows.resize(n);
  for (int32_t k = 0; k < n; ++k) {
    TStoryKindRow& r = kt.Rows[k];
    const THtmlNode* child = t.Children[k].Node;
    const THtmlNode* m = FindBestMatchInSubtreeOfContainer(AContext, child, t.ContainerStyle, reference);
    r.Match = m ? m : child;
    r.Signal = NodeSignalText(AContext, child);
    if (r.Match != child) r.Signal += u' ' + NodeSignalText(AContext, r.Match);
    r.Kind = ClassifyStoryBlock(AContext, child, r.Match);
    r.Sim = RoleSignatureSimilarity(AContext, reference, r.Match);
    r.Struct = StructuralSimilarity(AContext, reference, r.Match);
    // Fit compares the direct children, since those are the boxes the container lays out; Sim and
    // Struct compare the matches inside them.
    r.Fit = SiblingLayoutFit(AContext, anchorChild, t.Styles[anchor], child, t.Styles[k], t.Axis);
    r.Base = t.Children[k].Base;
  }
  const TStoryKindRow& a = kt.Rows[anchor];
  // Each threshold is a share of the anchor's own score with a floor under it, so the loop must
  // have filled the anchor row. An anchor Sim of 1000 gives TG 340; at 500 or less the floor of
  // 170 holds.
  kt.TG = std::max(170.0, 0.34 * a.Sim);
  kt.TS = std::max(120.0, 0.28 * a.Struct);
  kt.TF = std::max(120.0, 0.34 * a.Fit);
  kt.TB = std::max(-80.0, 0.06 * a.Base);
  int32_t first = anchor, last = anchor;
  const auto neighbour = [&](int32_t k) { return IsSameStoryNeighbour(AContext, kt, k); };
  const auto single = [&] {
    while (first > 0 && neighbour(first - 1)) --first;
    while (last < n - 1 && neighbour(last + 1)) ++last;
  };
  // Direct neighbours are taken first, then the hops move two positions at a time. If row 4 is a
  // bridge and row 3 a neighbour, a range starting at 5 moves to 3 and takes row 4 with it.
  single();
  while (first >= 2 && IsStoryBridgeBlock(AContext, kt, first - 1) && neighbour(first - 2)) first -= 2;
  while (last + 2 <= n - 1 && IsStoryBridgeBlock(AContext, kt, last + 1) && neighbour(last + 2)) last += 2;
  // A hop lands on one neighbour without looking for more directly behind it, so the plain
  // widening runs again.
  single();
  // A range that is just the anchor or covers all visible children selects nothing useful and is
  // refused.
  if ((first == anchor && last == anchor) || (first == 0 && last == n - 1)) return false;
  AFirst = t.Children[first].Index;
  ALast = t.Children[last].Index;
  return true;
}
