// Layout axes, width classes, layout signatures, sibling fit and story runs.
#include "htmlviewer/prepare/uHtmlViewerStoryLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"

using std::u16string;
using std::u16string_view;
using TLabels = std::vector<u16string>;

namespace zef::html::detail_story_layout {

using TWords = std::initializer_list<u16string_view>;
constexpr TWords kSideWords = {u"sidebar", u"rail", u"meta", u"related", u"share", u"promo", u"advert", u"recommend"};
constexpr TWords kRowStoryWords = {u"content", u"article", u"story", u"main", u"headline"};
constexpr TWords kColumnReferenceWords = {u"content", u"article", u"story", u"body"};
constexpr TWords kColumnSiblingWords = {u"content", u"article", u"story", u"body", u"lead", u"hero"};


bool IsElementNode(const THtmlNode* n) { return n && n->Kind == hnElement; }
bool IsCentred(const THtmlResolvedStyle& s) { return s.MarginLeftAuto && s.MarginRightAuto; }
// Either the display or the tag is enough, so a td styled with another display still counts as a
// cell.
bool IsCellBox(const THtmlNode* n, const THtmlResolvedStyle& s) {
  const u16string tag = LowerTagName(n);
  return s.Display == mdTableCell || tag == u"td" || tag == u"th";
}
bool InList(u16string_view s, TWords words) { return std::find(words.begin(), words.end(), s) != words.end(); }

// Visible element children with their styles resolved from the container's style.
std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> VisibleChildren(const TPrimaryContentContext& AContext,
                                                                               const THtmlNode* ANode,
                                                                               const THtmlResolvedStyle& AStyle) {
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> out;
  // Text nodes and hidden elements are left out, so the counts made from this list cover visible
  // elements only.
  for (const auto& c : ANode->Children) {
    if (!IsElementNode(c.get())) continue;
    THtmlResolvedStyle s = ResolvePrimaryContentStyle(c.get(), AStyle, AContext.Stylesheet);
    if (!IsHiddenContentStyle(s)) out.emplace_back(c.get(), std::move(s));
  }
  return out;
}

// P is the common prefix length, Q the common suffix length and G the greedy match count. Measure
// fills them by position, so the order of the fields matters.
struct TListMeasures {
  int32_t P = 0, Q = 0, G = 0;
};

TListMeasures Measure(const TPrimaryContentContext& c, const TLabels& a, const TLabels& b) {
  return {CommonPrefixLength(c, a, b), CommonSuffixLength(c, a, b), GreedyMatchCount(c, a, b)};
}

}  // namespace zef::html::detail_story_layout

using namespace zef::html::detail_story_layout;

// The first rule that applies wins: flex and grid styles, then table displays and tags, then the
// guess from child widths and floats. A table element styled as a flex container is therefore a
// row or column, not a table section.
THtmlLayoutAxis ClassifyContainerAxis(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                      const THtmlResolvedStyle& AStyle) {
  if (!IsElementNode(ANode)) return hlaFlow;
  const u16string tag = LowerTagName(ANode);
  if (AStyle.IsFlexContainer) return AStyle.FlexDirection == mfdColumn ? hlaColumn : hlaRow;
  if (AStyle.IsGridContainer) return hlaGrid;
  if (AStyle.Display == mdTableRow || tag == u"tr") return hlaTableRow;
  if (AStyle.Display == mdTable || InList(tag, {u"table", u"tbody", u"thead", u"tfoot"})) {
    int32_t v = 0, rows = 0, cells = 0;
    for (const auto& [child, style] : VisibleChildren(AContext, ANode, AStyle)) {
      ++v;
      if (style.Display == mdTableRow || child->TagName == u"tr") ++rows;
      const u16string t = LowerTagName(child);
      if (style.Display == mdTableCell || t == u"td" || t == u"th") ++cells;
    }
    // One visible child may be something other than a row: 3 rows among 4 children still make a
    // section.
    if (rows > 0 && rows >= std::max(1, v - 1)) return hlaTableSection;
    // Without enough rows, cells placed directly in the table make it a row. At least 2 are
    // needed, and at least half of the children by whole division: 3 out of 6 or 7.
    if (cells >= 2 && cells >= std::max(2, v / 2)) return hlaTableRow;
    return hlaTableSection;
  }
  // Only these general containers are examined for side-by-side children; other tags count as
  // flow.
  if (!InList(tag, {u"body", u"main", u"article", u"section", u"div"})) return hlaFlow;
  int32_t v = 0, side = 0, counted = 0, narrow = 0, wide = 0, centred = 0;
  double sum = 0;
  for (const auto& [child, s] : VisibleChildren(AContext, ANode, AStyle)) {
    ++v;
    const u16string t = LowerTagName(child);
    if (s.Display == mdTableCell || s.FloatKind == mfLeft || s.FloatKind == mfRight || t == u"aside" || t == u"nav")
      ++side;
    const double w = s.WidthPercent;
    // Widths above 32 and below 44 percent enter the sum but are neither narrow nor wide. Children
    // of 70 and 30 percent make an implicit row; two of 35 reach the sum of 70 and still give flow
    // by this test.
    if (w > 0) {
      ++counted;
      sum += w;
      if (w <= 32) ++narrow;
      if (w >= 44) ++wide;
    }
    // One auto margin is enough here, unlike IsCentred, but the child must also have a substantial
    // width.
    if ((s.MarginLeftAuto || s.MarginRightAuto) && ((w >= 45 && w <= 92) || s.MaxWidthPx >= 420 || s.WidthPx >= 320))
      ++centred;
  }
  // Needs at least two visible children and one of three signs: two side boxes, percentage widths
  // that fill a row, or a centred column beside a narrow one.
  if (v > 1 && (side > 1 || (counted > 1 && sum >= 70 && (narrow > 0 || wide > 0)) || (centred > 0 && narrow > 0)))
    return hlaImplicitRow;
  return hlaFlow;
}

bool IsHorizontalAxis(const TPrimaryContentContext&, THtmlLayoutAxis AAxis) {
  return AAxis == hlaRow || AAxis == hlaGrid || AAxis == hlaTableRow || AAxis == hlaImplicitRow;
}

// The exact complement of IsHorizontalAxis, so flow, column and table section are stacked, and a
// new axis value counts as stacked until it is added there.
bool IsStackedAxis(const TPrimaryContentContext& AContext, THtmlLayoutAxis AAxis) {
  return !IsHorizontalAxis(AContext, AAxis);
}

u16string LayoutAxisName(const TPrimaryContentContext&, THtmlLayoutAxis AAxis) {
  // Indexed by the value of THtmlLayoutAxis, so both lists must keep the same order. A value
  // beyond the table reads as flow.
  static constexpr std::array<u16string_view, 7> kNames = {u"flow",     u"row",          u"column",     u"grid",
                                                           u"tablerow", u"tablesection", u"implicitrow"};
  return u16string(AAxis < kNames.size() ? kNames[AAxis] : kNames[0]);
}

// The widest class is tested first and any one measure can grant it: 30 percent with a maximum of
// 700 pixels is wide, not narrow. A width of 35 percent without pixel limits falls between main
// and narrow and has no class.
u16string WidthClassName(const TPrimaryContentContext&, const THtmlResolvedStyle& AStyle) {
  const double w = AStyle.WidthPercent, mw = AStyle.MaxWidthPx, px = AStyle.WidthPx;
  if (w >= 85 || AStyle.MaxWidthPercent >= 85) return u"full";
  if (w >= 60 || mw >= 680 || px >= 520) return u"wide";
  if ((w >= 38 && w < 60) || mw >= 360 || px >= 300) return u"main";
  // The lower bounds keep a measure of zero from counting as narrow.
  if ((w > 0 && w <= 32) || (mw > 0 && mw <= 280) || (px > 0 && px <= 240)) return u"narrow";
  return {};
}

// The parts have a fixed order and empty ones are skipped, so equal layouts give equal strings
// that can be compared directly. A div at 50 percent with both side margins auto and no other part
// set gives "div|flow|main|center".
u16string NodeLayoutSignature(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                              const THtmlResolvedStyle& AStyle) {
  if (!IsElementNode(ANode)) return {};
  const u16string axis = LayoutAxisName(AContext, ClassifyContainerAxis(AContext, ANode, AStyle));
  std::array<u16string_view, 6> parts{};
  // Kept in a named variable because parts holds only views; a view of a temporary string would
  // dangle.
  const u16string width = WidthClassName(AContext, AStyle);
  parts[0] = width;
  if (IsCentred(AStyle)) parts[1] = u"center";
  else if (AStyle.MarginLeftAuto) parts[1] = u"push-right";
  if (AStyle.FloatKind == mfLeft) parts[2] = u"float-left";
  else if (AStyle.FloatKind == mfRight) parts[2] = u"float-right";
  if (IsCellBox(ANode, AStyle)) parts[3] = u"cell";
  if (AStyle.GridColumnSpan > 1) parts[4] = u"span";
  if (AStyle.FlexGrow >= 1) parts[5] = u"grow";
  const bool none = std::all_of(parts.begin(), parts.end(), [](u16string_view p) { return p.empty(); });
  // Plain flow blocks give no signature, so wrappers without layout of their own do not lengthen
  // the ancestor lists.
  if (axis == u"flow" && none) return {};
  u16string out = LowerTagName(ANode);
  for (u16string_view part : std::initializer_list<u16string_view>{axis, parts[0], parts[1], parts[2], parts[3],
                                                                    parts[4], parts[5]}) {
    if (part.empty()) continue;
    if (!out.empty()) out += u'|';
    out += part;
  }
  std::erase(out, u'"');
  return out;
}

namespace zef::html::detail_story_layout {

// The node's style resolved from the all-zero style down the chain from its section ancestor.
// A node that is not its own section shares its parent's chain, so each style is resolved once
// per call however deep the page.
std::shared_ptr<const THtmlResolvedStyle> ChainStyle(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                                     const THtmlNode* ASection) {
  // Climbs from the node to the nearest ancestor with a stored style or to the section, collecting
  // the elements still to resolve.
  std::vector<const THtmlNode*> pending;
  std::shared_ptr<const THtmlResolvedStyle> parent;
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (!IsElementNode(n)) continue;
    // The key is the node alone, without the section, so the memo relies on a node being asked for
    // with the same section ancestor each time.
    const auto known = AContext.Memo.Chains.find(n);
    if (known != AContext.Memo.Chains.end() && known->second.HasStyle) {
      parent = known->second.ChainStyle;
      break;
    }
    pending.push_back(n);
    if (n == ASection) break;
  }
  // Nothing is pending when the node itself was already stored, and its style is returned as it
  // is.
  if (pending.empty() && parent) return parent;
  if (!parent) parent = std::make_shared<THtmlResolvedStyle>();
  // Runs from the outermost element down, because each style is resolved from its parent's. The
  // section starts from the default style even when it has ancestors, and each result is stored
  // for later nodes below it.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    parent = std::make_shared<const THtmlResolvedStyle>(
        ResolvePrimaryContentStyle(*it, *it == ASection ? THtmlResolvedStyle{} : *parent, AContext.Stylesheet));
    auto& entry = AContext.Memo.Chains[*it];
    entry.HasStyle = true;
    entry.ChainStyle = parent;
  }
  return parent;
}

}  // namespace zef::html::detail_story_layout

// Builds the list recursively from the parent's and stores it, so siblings share the work done
// above them. A node without a section ancestor gets a stored empty list. The returned reference
// points into the memo and must survive later insertions: NeighbourhoodSimilarity holds the first
// list while the second is being built.
const TLabels& AncestorLayoutSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  static const TLabels kNone;
  if (!ANode) return kNone;
  const auto known = AContext.Memo.AncestorLayouts.find(ANode);
  if (known != AContext.Memo.AncestorLayouts.end()) return known->second;
  TLabels out;
  const THtmlNode* section = FindSectionAncestor(AContext, ANode);
  if (section) {
    // The parent's list when it runs from the same section, then this node's own signature.
    const THtmlNode* parent = ANode->Parent;
    while (parent && !IsElementNode(parent)) parent = parent->Parent;
    // This is a copy, since the parent's stored list must not change when the node's own signature
    // is added or the oldest entry removed.
    if (IsElementNode(ANode) && ANode != section && parent) out = AncestorLayoutSignatures(AContext, parent);
    if (IsElementNode(ANode)) {
      u16string signature = NodeLayoutSignature(AContext, ANode, *ChainStyle(AContext, ANode, section));
      // A signature equal to the last one is not repeated, so nested wrappers with the same layout
      // count once.
      if (!signature.empty() && (out.empty() || out.back() != signature)) out.push_back(std::move(signature));
      // Drops the outermost entry and keeps those nearest the node. One removal is enough, because
      // the list grows by at most one entry per level.
      if (out.size() > kStoryChainMaxEntries) out.erase(out.begin());
    }
  }
  // Inserted after the recursion, which adds the ancestors' entries to the same map first.
  return AContext.Memo.AncestorLayouts.emplace(ANode, std::move(out)).first->second;
}

// Signs the visible children of the sibling group once and then returns the part of that list
// around the branch holding the node. An empty list means that no group was found or that nothing
// was available around the branch.
TLabels NeighbourLayoutSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode) {
  TLabels out;
  const THtmlNode* group = FindSiblingGroup(AContext, ANode);
  if (!group) return out;
  const THtmlNode* branch = FindChildContaining(AContext, group, ANode);
  if (!branch) branch = ANode;
  // Only the call that creates the entry fills it. A hidden group stays stored without items, so
  // its children are not examined again.
  auto [entry, fresh] = AContext.Memo.GroupLayoutChildren.try_emplace(group);
  if (fresh) {
    // The group's style is resolved from the default style, not from its ancestors as in
    // ChainStyle.
    const THtmlResolvedStyle groupStyle = ResolvePrimaryContentStyle(group, THtmlResolvedStyle{}, AContext.Stylesheet);
    entry->second.Visible = !IsHiddenContentStyle(groupStyle);
    if (entry->second.Visible)
      for (const auto& [child, style] : VisibleChildren(AContext, group, groupStyle))
        entry->second.Items.emplace_back(child, NodeLayoutSignature(AContext, child, style));
    // Runs once the items are complete and before the first window is taken from them.
    entry->second.IndexSigned();
  }
  return entry->second.WindowAround(branch);
}

// Adds an ancestor part and a neighbour part, each counted only when both nodes have a list, so
// missing information neither helps nor hurts. The sum can be negative.
double NeighbourhoodSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA,
                               const THtmlNode* ANodeB) {
  if (!IsElementNode(ANodeA) || !IsElementNode(ANodeB)) return 0;
  double score = 0;
  const TLabels& la = AncestorLayoutSignatures(AContext, ANodeA);
  const TLabels& lb = AncestorLayoutSignatures(AContext, ANodeB);
  if (!la.empty() && !lb.empty()) {
    const TListMeasures m = Measure(AContext, la, lb);
    // The same entries may count in both prefix and suffix, and matches beyond the prefix earn a
    // smaller bonus. P 2, Q 1 and G 3 give 170 + 32 + 55 = 257.
    if (m.P > 0) score += 85.0 * m.P;
    if (m.Q > 0) score += 32.0 * m.Q;
    if (m.P < m.G) score += 55.0 * (m.G - m.P);
    if (m.G == 0) score -= 120;
  }
  const TLabels na = NeighbourLayoutSignatures(AContext, ANodeA), nb = NeighbourLayoutSignatures(AContext, ANodeB);
  if (!na.empty() && !nb.empty()) {
    const TListMeasures m = Measure(AContext, na, nb);
    if (m.P > 0) score += 70.0 * m.P;
    if (m.Q > 0) score += 28.0 * m.Q;
    if (m.P < m.G) score += 60.0 * (m.G - m.P);
    // The bonus for equally long lists needs at least two matches, so a single chance match does
    // not earn it.
    if (m.G > 1 && na.size() == nb.size()) score += 70;
    if (m.G == 0) score -= 80;
  }
  return score;
}

// ---- Sibling fit and story runs ----

double SiblingLayoutFit(const TPrimaryContentContext& AContext, const THtmlNode* ARefNode,
                        const THtmlResolvedStyle& ARefStyle, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                        THtmlLayoutAxis AAxis) {
  // From here the score is a plain sum of independent terms without a clamp, so it may be
  // negative. Callers cap its influence themselves or compare it with a share of the anchor's fit.
  if (!IsElementNode(ARefNode) || !IsElementNode(ANode)) return 0;
  const u16string wr = WidthClassName(AContext, ARefStyle), wn = WidthClassName(AContext, AStyle);
  const u16string tr = NodeSignalText(AContext, ARefNode), tn = NodeSignalText(AContext, ANode);
  double score = 0;
  // The order of reference and node matters: a full reference with a wide node earns 135, while a
  // wide reference with a full node earns nothing.
  if (!wr.empty() && !wn.empty()) {
    if (wr == wn) score += 240;
    else if (InList(wr, {u"wide", u"full"}) && InList(wn, {u"wide", u"main"})) score += 135;
    else if (wr == u"main" && InList(wn, {u"wide", u"full"})) score += 80;
    else if (InList(wr, {u"wide", u"full", u"main"}) && wn == u"narrow") score -= 320;
    else if (wr == u"narrow" && InList(wn, {u"wide", u"full", u"main"})) score -= 260;
  } else if (wr.empty() != wn.empty()) {
    // Reached when just one of the two has a width class; two boxes without a class leave the
    // score as it is.
    score -= 90;
  }
  // Adds the first amount when both have the property and the second, a penalty, when only one has
  // it. When neither has it, nothing changes.
  const auto both = [&](bool a, bool b, double same, double one) {
    if (a && b) score += same;
    else if (a != b) score += one;
  };
  both(IsCentred(ARefStyle), IsCentred(AStyle), 130, -120);
  both(IsCellBox(ARefNode, ARefStyle), IsCellBox(ANode, AStyle), 90, -90);
  // Floats are compared only when both boxes float, so one floating box beside a plain one costs
  // nothing here.
  if (ARefStyle.FloatKind != mfNone && AStyle.FloatKind != mfNone)
    score += ARefStyle.FloatKind == AStyle.FloatKind ? 110 : -140;
  both(ARefStyle.FlexGrow >= 1, AStyle.FlexGrow >= 1, 100, -70);
  both(ARefStyle.GridColumnSpan > 1, AStyle.GridColumnSpan > 1, 90, -80);
  // Percentage widths and side words count only where children stand next to each other. For 65
  // against 25 percent the gap of 40 costs 120 and the wide-narrow pair another 260, on top of the
  // 320 already taken for the classes.
  if (IsHorizontalAxis(AContext, AAxis)) {
    const double a = ARefStyle.WidthPercent, b = AStyle.WidthPercent;
    if (a > 0 && b > 0) {
      const double d = std::fabs(a - b);
      if (d <= 14) score += 140;
      else if (d <= 24) score += 50;
      else if (d >= 38) score -= 120;
      if (a >= 45 && b <= 28) score -= 260;
      else if (a <= 28 && b >= 45) score -= 220;
    }
    // Large enough to outweigh a matching box: equal class and equal width earn 240 + 140 = 380,
    // which still leaves -200.
    if (InList(LowerTagName(ANode), {u"aside", u"nav"})) score -= 580;
    if (TextContainsAny(AContext, tn, kSideWords)) score -= 260;
    if (TextContainsAny(AContext, tr, kRowStoryWords) && TextContainsAny(AContext, tn, kRowStoryWords)) score += 190;
  } else if (TextContainsAny(AContext, tr, kColumnReferenceWords) &&
             TextContainsAny(AContext, tn, kColumnSiblingWords)) {
    // The only extra term for stacked axes. The sibling list also accepts lead and hero words,
    // which the reference list does not.
    score += 120;
  }
  return score;
}

// The seed comes first and the relation is not symmetric: a narrow seed accepts main, but a main
// seed refuses narrow. An unknown class on either side is compatible with anything.
bool WidthClassesCompatible(const TPrimaryContentContext&, u16string_view ASeedWidth, u16string_view AWidth) {
  if (ASeedWidth.empty() || AWidth.empty() || ASeedWidth == AWidth) return true;
  if (InList(ASeedWidth, {u"wide", u"full"})) return InList(AWidth, {u"wide", u"main"});
  if (ASeedWidth == u"main") return AWidth == u"wide";
  if (ASeedWidth == u"narrow") return AWidth == u"main";
  return false;
}

// The three vectors are parallel and indexed by table position, not by index in the container. Bad
// input leaves both outputs at -1; a run that did not grow also returns false but leaves them at
// the seed.
bool ExtendStoryRun(const TPrimaryContentContext& AContext, const std::vector<THtmlResolvedStyle>& AStyles,
                    const std::vector<double>& AScores, const std::vector<double>& AFits, THtmlLayoutAxis AAxis,
                    int32_t ASeed, int32_t& AFirst, int32_t& ALast) {
  AFirst = ALast = -1;
  const int32_t n = int32_t(AStyles.size());
  if (ASeed < 0 || ASeed >= n || int32_t(AScores.size()) != n || int32_t(AFits.size()) != n) return false;
  const THtmlResolvedStyle& seed = AStyles[ASeed];
  const u16string seedWidth = WidthClassName(AContext, seed);
  // Cells are recognised by display alone here, because only styles are passed in.
  const bool seedCentred = IsCentred(seed), seedCell = seed.Display == mdTableCell;
  // Limits follow the seed with floors under them: a fit of 500 and a score of 600 give f 210 and
  // m 60.
  const double f = std::max(120.0, AFits[ASeed] * 0.42);
  const double m = std::max(25.0, AScores[ASeed] * 0.1);
  const bool horizontal = IsHorizontalAxis(AContext, AAxis);
  const auto passes = [&](int32_t i) {
    const THtmlResolvedStyle& s = AStyles[i];
    // A good fit skips the width, centring, cell and float checks and needs only a score that is
    // not deeply negative. A weaker fit has to reach m and then pass each check below.
    if (AFits[i] >= f) return AScores[i] > -280;
    if (AScores[i] < m) return false;
    if (!WidthClassesCompatible(AContext, seedWidth, WidthClassName(AContext, s))) return false;
    // A sibling that is not centred may still join a centred seed if its fit comes close to f:
    // with f at 210, from 157.5.
    if (seedCentred && !IsCentred(s) && AFits[i] < 0.75 * f) return false;
    if (seedCell && s.Display != mdTableCell && AFits[i] < 0.8 * f) return false;
    if (seed.FloatKind != mfNone && s.FloatKind != mfNone && seed.FloatKind != s.FloatKind) return false;
    if (horizontal && seed.WidthPercent > 0 && s.WidthPercent > 0 && std::fabs(seed.WidthPercent - s.WidthPercent) > 28)
      return false;
    return true;
  };
  AFirst = ALast = ASeed;
  // Each side stops at the first sibling that fails, so the run has no gaps. The comparison is
  // with the seed throughout, not with the sibling last accepted.
  for (int32_t i = ASeed - 1; i >= 0 && passes(i); --i) AFirst = i;
  for (int32_t i = ASeed + 1; i < n && passes(i); ++i) ALast = i;
  return AFirst != ASeed || ALast != ASeed;
}
