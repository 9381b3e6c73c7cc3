// The story-range selectors over a container's child table.
#include "htmlviewer/prepare/uHtmlViewerStoryRanges.h"

#include <algorithm>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerStoryRoles.h"
#include "htmlviewer/prepare/uHtmlViewerStorySimilarity.h"

using std::u16string;
using std::u16string_view;

namespace zef::html::detail_story_ranges {


// Expects a lower-case tag name; exactly two characters, so hr and header are not headings.
bool IsHeading(u16string_view t) { return t.size() == 2 && t[0] == u'h' && t[1] >= u'1' && t[1] <= u'6'; }

// base += min(C+, f+ × X) for X > 0, base += max(C−, f− × X) for X < 0.
void Adjust(double& ABase, double AX, double ACapPlus, double AFactorPlus, double ACapMinus, double AFactorMinus) {
  // The caps limit how far one measure can move a score, and the negative cap must be passed as a
  // negative number. With 340, 0.55, -220 and 0.35, an X of 1000 adds 340 instead of 550, and an X
  // of -400 takes off 140.
  if (AX > 0) ABase += std::min(ACapPlus, AFactorPlus * AX);
  else if (AX < 0) ABase += std::max(ACapMinus, AFactorMinus * AX);
}

const THtmlNode* MatchOr(const TPrimaryContentContext& c, const THtmlNode* root, const THtmlResolvedStyle& style,
                         const THtmlNode* reference) {
  const THtmlNode* m = FindBestMatchInSubtreeOfContainer(c, root, style, reference);
  // Falls back to the child itself, so callers can measure the result without a null check.
  return m ? m : root;
}

int32_t FirstHighest(const std::vector<double>& values, int32_t from, int32_t to) {
  int32_t best = from;
  // Strictly greater, so the leftmost position wins a tie. Both ends are included.
  for (int32_t i = from + 1; i <= to; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

// Widen [first, last] one position at a time to the left, then to the right, while APass holds.
template <typename F>
void Widen(int32_t n, int32_t& first, int32_t& last, F&& APass) {
  while (first > 0 && APass(first - 1)) --first;
  while (last < n - 1 && APass(last + 1)) ++last;
}

// Covers the run of ExtendStoryRun around the anchor when it grows.
void WidenByRun(const TPrimaryContentContext& c, const TStoryChildTable& t, const std::vector<double>& base,
                const std::vector<double>& fit, int32_t anchor, int32_t& first, int32_t& last) {
  int32_t runFirst = 0, runLast = 0;
  if (ExtendStoryRun(c, t.Styles, base, fit, t.Axis, anchor, runFirst, runLast)) {
    // Only ever widens. The run contains the anchor, which callers keep inside [first, last], so
    // the union has no gap.
    first = std::min(first, runFirst);
    last = std::max(last, runLast);
  }
}

bool Result(const TStoryChildTable& t, bool found, int32_t first, int32_t last, int32_t& AFirst, int32_t& ALast) {
  if (!found) return false;
  // Translates table positions into indexes of the container's Children, where text nodes and
  // hidden elements also take up places.
  AFirst = t.Children[first].Index;
  ALast = t.Children[last].Index;
  return true;
}

// Returns a separate list, so a selector can adjust the scores while the table keeps the original
// ones.
std::vector<double> Bases(const TStoryChildTable& t) {
  std::vector<double> out;
  out.reserve(t.Children.size());
  for (const TStoryChild& c : t.Children) out.push_back(c.Base);
  return out;
}

// Declared ahead because BuildStoryChildTable, which adds the memo around it, comes before the
// definition.
bool FillStoryChildTable(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                         const THtmlResolvedStyle& AParentStyle, TStoryChildTable& ATable);

}  // namespace zef::html::detail_story_ranges

using namespace zef::html::detail_story_ranges;

// Finds the direct child that holds the node. The result is -1 when the node is outside the
// container or when that child was left out of the table, for example as hidden.
int32_t TStoryChildTable::PositionOf(const TPrimaryContentContext& AContext, const THtmlNode* ANode) const {
  const THtmlNode* child = FindChildContaining(AContext, Container, ANode);
  if (!child) return -1;
  for (size_t i = 0; i < Children.size(); ++i)
    if (Children[i].Node == child) return int32_t(i);
  return -1;
}

// Hands out a copy of the stored table, so callers may change theirs. The memo key is the
// container alone, so callers have to use the same parent style for it each time: a later call
// gets the table built with the first one. The contents of ATable mean nothing when false is
// returned.
bool BuildStoryChildTable(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                          const THtmlResolvedStyle& AParentStyle, TStoryChildTable& ATable) {
  if (!AContainer || AContainer->Kind != hnElement) return false;
  // Five selectors ask for the same container's table; a table that could not be built is kept
  // as an empty pointer.
  if (const auto known = AContext.Memo.ChildTables.find(AContainer); known != AContext.Memo.ChildTables.end()) {
    if (!known->second) return false;
    // The memo holds untyped pointers, so this cast relies on ChildTables receiving nothing but
    // TStoryChildTable objects.
    ATable = *static_cast<const TStoryChildTable*>(known->second.get());
    return true;
  }
  const bool built = FillStoryChildTable(AContext, AContainer, AParentStyle, ATable);
  // Failures are stored too, so a hidden or overlarge container is rejected at once the next time.
  AContext.Memo.ChildTables.emplace(
      AContainer, built ? std::shared_ptr<const void>(std::make_shared<TStoryChildTable>(ATable)) : nullptr);
  return built;
}

// Expects an empty table, since rows are appended. Children and Styles grow together, so position
// k means the same child in both.
bool zef::html::detail_story_ranges::FillStoryChildTable(const TPrimaryContentContext& AContext,
                                                         const THtmlNode* AContainer,
                                                         const THtmlResolvedStyle& AParentStyle,
                                                         TStoryChildTable& ATable) {
  ATable.Container = AContainer;
  ATable.ContainerStyle = ResolvePrimaryContentStyle(AContainer, AParentStyle, AContext.Stylesheet);
  if (IsHiddenContentStyle(ATable.ContainerStyle)) return false;
  // Counted before any child is styled or scored, so a huge container costs little. Hidden
  // elements count as well; exactly kStoryRangeMaxChildren elements still pass.
  int32_t elements = 0;
  for (const auto& c : AContainer->Children)
    if (c->Kind == hnElement && ++elements > kStoryRangeMaxChildren) return false;
  // Has to be known before the loop, because the score of each child depends on it.
  ATable.Axis = ClassifyContainerAxis(AContext, AContainer, ATable.ContainerStyle);
  for (size_t i = 0; i < AContainer->Children.size(); ++i) {
    const THtmlNode* child = AContainer->Children[i].get();
    if (child->Kind != hnElement) continue;
    THtmlResolvedStyle style = ResolvePrimaryContentStyle(child, ATable.ContainerStyle, AContext.Stylesheet);
    if (IsHiddenContentStyle(style)) continue;
    const double base = ScoreContainerChild(AContext, child, ATable.ContainerStyle, style, ATable.Axis);
    // Keeps the index among all child nodes: for text, div, text, p the table positions 0 and 1
    // carry the indexes 1 and 3.
    ATable.Children.push_back({int32_t(i), child, base});
    ATable.Styles.push_back(std::move(style));
  }
  // Also true when no child was visible, so callers check the size themselves.
  return true;
}

// Common start of the selectors that are given an anchor node. Success guarantees at least two
// visible children and a valid AAnchor, so they can index the table without further checks.
bool BuildAnchoredStoryTable(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                             const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode,
                             TStoryChildTable& ATable, int32_t& AAnchor) {
  AAnchor = -1;
  if (!AAnchorNode || !BuildStoryChildTable(AContext, AContainer, AParentStyle, ATable)) return false;
  AAnchor = ATable.PositionOf(AContext, AAnchorNode);
  return ATable.Children.size() >= 2 && AAnchor >= 0;
}

// Needs no anchor: it finds the strongest child itself, rescores the others by their likeness to
// it, and then follows one of two paths. Side-by-side containers look for a dominant column,
// stacked ones for the best-scoring run.
bool SelectStoryRange(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                      const THtmlResolvedStyle& AParentStyle, int32_t& AFirst, int32_t& ALast) {
  AFirst = ALast = -1;
  if (!AContainer || AContainer->Kind != hnElement) return false;
  static constexpr std::initializer_list<u16string_view> kTags = {
      u"body", u"main", u"article", u"section", u"div", u"td", u"tr", u"table", u"tbody", u"thead", u"tfoot"};
  const u16string tag = LowerTagName(AContainer);
  if (std::find(kTags.begin(), kTags.end(), tag) == kTags.end()) return false;
  TStoryChildTable t;
  if (!BuildStoryChildTable(AContext, AContainer, AParentStyle, t)) return false;
  const int32_t n = int32_t(t.Children.size());
  if (n < 3) return false;
  // Stacked runs use the first two values and side-by-side containers the third. Table sections
  // get a lower offset and threshold, implicit rows a lower column threshold.
  double runOffset = 220, runThreshold = 420, columnThreshold = 300;
  if (t.Axis == hlaTableSection) runOffset = 140, runThreshold = 260;
  if (t.Axis == hlaImplicitRow) columnThreshold = 240;
  std::vector<double> base = Bases(t);
  // The bonus for shared tokens has to be added before the best child is picked, since it can
  // change which one that is.
  if (!AContext.ContextTokens.empty() && IsOnContentPath(AContext, AContainer))
    for (int32_t k = 0; k < n; ++k)
      base[k] += SharedTokenBonus(AContext, CountSharedSignalTokens(AContext, t.Children[k].Node));
  const int32_t best = FirstHighest(base, 0, n - 1);
  const THtmlNode* bestChild = t.Children[best].Node;
  // With a target, the comparison uses the part of the best child that resembles it most,
  // otherwise the whole child.
  const THtmlNode* reference = AContext.Target ? MatchOr(AContext, bestChild, t.ContainerStyle, AContext.Target)
                                               : bestChild;
  std::vector<double> light(n), pair(n), fit(n);
  for (int32_t k = 0; k < n; ++k) {
    const THtmlNode* m = MatchOr(AContext, t.Children[k].Node, t.ContainerStyle, reference);
    light[k] = BlockSimilarity(AContext, reference, m);
    pair[k] = StoryPairScore(AContext, reference, m);
    fit[k] = SiblingLayoutFit(AContext, bestChild, t.Styles[best], t.Children[k].Node, t.Styles[k], t.Axis);
    // The three adjustments together add at most 820 and take off at most 680, so a strong
    // original score still counts.
    Adjust(base[k], light[k], 340, 0.55, -220, 0.35);
    Adjust(base[k], pair[k], 200, 0.18, -180, 0.12);
    Adjust(base[k], fit[k], 280, 0.7, -280, 0.58);
  }
  int32_t first = 0, last = 0;
  if (IsHorizontalAxis(AContext, t.Axis)) {
    // Picked again because the adjustments may have changed the order. The light, pair and fit
    // values still refer to the first choice.
    const int32_t b = FirstHighest(base, 0, n - 1);
    const double b1 = base[b];
    double b2 = -1e30;
    for (int32_t k = 0; k < n; ++k)
      if (k != b) b2 = std::max(b2, base[k]);
    // The winner must lead clearly. With a runner-up at 400 it needs max(540, 488) = 540; at 1000
    // the factor takes over and asks for 1220.
    if (b1 < columnThreshold || !(b2 <= -1e20 || b1 >= std::max(b2 + 140, 1.22 * b2))) return false;
    first = last = b;
    WidenByRun(AContext, t, base, fit, b, first, last);
    const double tb = std::max(120.0, 0.38 * b1), tl = std::max(170.0, 0.4 * light[b]);
    const double tf = std::max(130.0, 0.46 * fit[b]), tp = std::max(165.0, 0.24 * pair[b]);
    // Each pass starts from the range the previous one reached and stops at the first failing
    // child on either side, so a later pass can get past a child that stopped an earlier one. In
    // this first pass a strong fit or pair score needs no minimum base.
    Widen(n, first, last, [&](int32_t k) { return (base[k] >= tb && fit[k] > -150) || fit[k] >= tf || pair[k] >= tp; });
    Widen(n, first, last, [&](int32_t k) { return light[k] >= tl && base[k] > -220; });
    Widen(n, first, last, [&](int32_t k) { return pair[k] >= tp && base[k] > -230; });
    Widen(n, first, last, [&](int32_t k) { return fit[k] >= tf && base[k] > -240; });
    if (first == 0 && last == n - 1) return false;
    return Result(t, true, first, last, AFirst, ALast);
  }
  // The run with the largest sum of (base − offset), one scan from the left.
  double bestSum = -1e30, sum = 0;
  int32_t start = 0, runFirst = -1, runLast = -1;
  for (int32_t k = 0; k < n; ++k) {
    // A sum that is not positive can only weaken what follows, so the run starts afresh here.
    if (sum <= 0) {
      sum = 0;
      start = k;
    }
    // The offset makes mediocre children count against the run. Scores of 500, 200, 450 and 100
    // with offset 220 give sums of 280, 260, 490 and 370, so the run covers the first three with
    // 490.
    sum += base[k] - runOffset;
    if (sum > bestSum) {
      bestSum = sum;
      runFirst = start;
      runLast = k;
    }
  }
  // The test for the whole container applies to the scanned run; the widening below may still
  // reach both ends.
  if (runFirst < 0 || bestSum < runThreshold || (runFirst == 0 && runLast == n - 1)) return false;
  first = runFirst;
  last = runLast;
  if (first > 0) {
    // Takes in one heading or paragraph just before the run, even with a slightly negative score,
    // as it often introduces the text.
    const u16string before = LowerTagName(t.Children[first - 1].Node);
    if ((IsHeading(before) || before == u"p") && base[first - 1] > -120) --first;
  }
  if (last < n - 1) {
    // After the run a paragraph or figure may join but not a heading, and the score limit is
    // stricter: -60 instead of -120.
    const u16string after = LowerTagName(t.Children[last + 1].Node);
    if ((after == u"p" || after == u"figure") && base[last + 1] > -60) ++last;
  }
  // The thresholds below are shares of this child's values, so it is chosen from the final scores
  // inside the run.
  const int32_t anchor = FirstHighest(base, first, last);
  WidenByRun(AContext, t, base, fit, anchor, first, last);
  const double tl = std::max(185.0, 0.42 * light[anchor]), tf = std::max(125.0, 0.4 * fit[anchor]);
  const double tp = std::max(170.0, 0.26 * pair[anchor]);
  Widen(n, first, last, [&](int32_t k) { return light[k] >= tl && base[k] > -240; });
  Widen(n, first, last, [&](int32_t k) { return pair[k] >= tp && base[k] > -235; });
  Widen(n, first, last, [&](int32_t k) { return fit[k] >= tf && base[k] > -240; });
  return Result(t, true, first, last, AFirst, ALast);
}

bool SelectStoryRangeAroundChild(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                                 const THtmlResolvedStyle& AParentStyle, int32_t AChildIndex, int32_t& AFirst,
                                 int32_t& ALast) {
  // The independent choice is preferred when it contains the wanted child. AChildIndex is an index
  // into the container's Children, the same numbering the outputs use.
  if (SelectStoryRange(AContext, AContainer, AParentStyle, AFirst, ALast) && AFirst <= AChildIndex &&
      AChildIndex <= ALast)
    return true;
  // The first attempt may have left a range that misses the child, so the outputs are cleared
  // before the second method starts.
  AFirst = ALast = -1;
  TStoryChildTable t;
  if (!BuildStoryChildTable(AContext, AContainer, AParentStyle, t) || !IsStackedAxis(AContext, t.Axis)) return false;
  const int32_t n = int32_t(t.Children.size());
  int32_t anchor = -1;
  for (int32_t k = 0; k < n; ++k)
    if (t.Children[k].Index == AChildIndex) anchor = k;
  // A text node, a hidden child or an index out of range has no table position and ends the
  // search.
  if (anchor < 0) return false;
  std::vector<double> base = Bases(t);
  std::vector<int32_t> shared(n, 0);
  std::vector<double> container(n), light(n), path(n), structure(n), pair(n), fit(n);
  const THtmlNode* anchorChild = t.Children[anchor].Node;
  const THtmlNode* reference =
      AContext.Target ? MatchOr(AContext, anchorChild, t.ContainerStyle, AContext.Target) : anchorChild;
  for (int32_t k = 0; k < n; ++k) {
    const THtmlNode* child = t.Children[k].Node;
    if (!AContext.ContextTokens.empty()) {
      shared[k] = CountSharedSignalTokens(AContext, child);
      base[k] += SharedTokenBonus(AContext, shared[k]);
    }
    container[k] = ScoreContentContainer(AContext, child, t.ContainerStyle, t.Styles[k],
                                         ComputeContentStats(AContext, child, t.ContainerStyle, false));
    const THtmlNode* m = MatchOr(AContext, child, t.ContainerStyle, reference);
    light[k] = BlockSimilarity(AContext, reference, m);
    path[k] = SectionPathSimilarity(AContext, reference, m);
    structure[k] = StructuralSimilarity(AContext, reference, m);
    pair[k] = StoryPairScore(AContext, reference, m);
    fit[k] = SiblingLayoutFit(AContext, anchorChild, t.Styles[anchor], child, t.Styles[k], t.Axis);
    // Done for all children before the thresholds are taken, because tb is a share of the anchor's
    // adjusted score.
    Adjust(base[k], pair[k], 180, 0.14, -170, 0.1);
    Adjust(base[k], fit[k], 240, 0.64, -250, 0.55);
  }
  // Floors protect against a weak anchor: an adjusted base of 1000 gives tb 160, and anything up
  // to 250 gives 40.
  const double tb = std::max(40.0, 0.16 * base[anchor]), tc = std::max(120.0, 0.45 * container[anchor]);
  const double ts = std::max(110.0, 0.3 * structure[anchor]), tl = std::max(180.0, 0.35 * light[anchor]);
  const double tf = std::max(130.0, 0.38 * fit[anchor]), tp = std::max(160.0, 0.24 * pair[anchor]);
  // A fixed limit, unlike the others, which scale with the anchor.
  constexpr double kPathThreshold = 185;
  int32_t first = anchor, last = anchor;
  WidenByRun(AContext, t, base, fit, anchor, first, last);
  // The drop test comes first and overrides everything else. After it a single strong measure is
  // enough; weaker evidence, such as shared tokens, a text tag, a headline word or a centred box,
  // also needs a minimum base score.
  const auto keep = [&](int32_t k) {
    const THtmlNode* child = t.Children[k].Node;
    if (IsHiddenContentStyle(t.Styles[k]) || ShouldDropSibling(AContext, child, t.ContainerStyle)) return false;
    if (light[k] >= tl || fit[k] >= tf || path[k] >= kPathThreshold || structure[k] >= ts || pair[k] >= tp ||
        container[k] >= tc || base[k] >= tb)
      return true;
    if (shared[k] > 0 && (container[k] >= 0 || base[k] > -120)) return true;
    const u16string tag = LowerTagName(child);
    if ((IsHeading(tag) || tag == u"p" || tag == u"figure" || tag == u"header" || tag == u"blockquote") &&
        base[k] > -180)
      return true;
    // Headline words are allowed the lowest base of these rules, down to just above -260.
    if (TextContainsAny(AContext, NodeSignalText(AContext, child),
                        {u"headline", u"title", u"hero", u"lead", u"intro", u"summary", u"deck", u"standfirst",
                         u"eyebrow", u"kicker"}) &&
        base[k] > -260)
      return true;
    // Last chance for a child without telling words: a centred box of reasonable width, like the
    // text column of an article.
    const THtmlResolvedStyle& s = t.Styles[k];
    return s.MarginLeftAuto && s.MarginRightAuto &&
           ((s.WidthPercent >= 45 && s.WidthPercent <= 95) || s.MaxWidthPx >= 360 || s.WidthPx >= 260) &&
           base[k] > -220;
  };
  Widen(n, first, last, keep);
  // Only the lone anchor is refused here; a range over all visible children is accepted, unlike in
  // the anchored selectors below.
  if (first == anchor && last == anchor) return false;
  return Result(t, true, first, last, AFirst, ALast);
}

// Measures the best match in each child against the anchor node itself, and works on side-by-side
// axes as well as stacked ones.
bool SelectRangeBySubtreeMatch(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                               const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode, int32_t& AFirst,
                               int32_t& ALast) {
  AFirst = ALast = -1;
  TStoryChildTable t;
  int32_t anchor = -1;
  if (!BuildAnchoredStoryTable(AContext, AContainer, AParentStyle, AAnchorNode, t, anchor)) return false;
  const int32_t n = int32_t(t.Children.size());
  std::vector<double> base = Bases(t), sig(n), nb(n), structure(n), fit(n);
  const THtmlNode* anchorChild = t.Children[anchor].Node;
  for (int32_t k = 0; k < n; ++k) {
    const THtmlNode* m = MatchOr(AContext, t.Children[k].Node, t.ContainerStyle, AAnchorNode);
    sig[k] = RoleSignatureSimilarity(AContext, AAnchorNode, m);
    nb[k] = NeighbourhoodSimilarity(AContext, AAnchorNode, m);
    structure[k] = StructuralSimilarity(AContext, AAnchorNode, m);
    fit[k] = SiblingLayoutFit(AContext, anchorChild, t.Styles[anchor], t.Children[k].Node, t.Styles[k], t.Axis);
    // Neighbourhood and fit shift the base by capped amounts, while sig and structure stay out of
    // it and act only through their own thresholds.
    Adjust(base[k], nb[k], 200, 0.46, -180, 0.34);
    Adjust(base[k], fit[k], 220, 0.62, -220, 0.48);
  }
  // Shares of the anchor's own values again: a signature score of 600 gives tg 252, and below
  // about 381 the floor of 160 holds.
  const double tb = std::max(35.0, 0.12 * base[anchor]), tg = std::max(160.0, 0.42 * sig[anchor]);
  const double tn = std::max(120.0, 0.38 * nb[anchor]), tf = std::max(135.0, 0.44 * fit[anchor]);
  const double ts = std::max(120.0, 0.32 * structure[anchor]);
  int32_t first = anchor, last = anchor;
  WidenByRun(AContext, t, base, fit, anchor, first, last);
  // Signature, neighbourhood and fit each need a base that is not too negative. Structure or base
  // at its threshold is enough alone.
  Widen(n, first, last, [&](int32_t k) {
    return (sig[k] >= tg && base[k] > -260) || (nb[k] >= tn && base[k] > -240) || (fit[k] >= tf && base[k] > -240) ||
           structure[k] >= ts || base[k] >= tb;
  });
  if ((first == anchor && last == anchor) || (first == 0 && last == n - 1)) return false;
  return Result(t, true, first, last, AFirst, ALast);
}

// Leaves the whole choice to ExtendStoryRun, without the threshold passes of the other selectors,
// so width, centring and float differences can end the range here.
bool SelectRangeByStoryRun(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                           const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode, int32_t& AFirst,
                           int32_t& ALast) {
  AFirst = ALast = -1;
  TStoryChildTable t;
  int32_t anchor = -1;
  if (!BuildAnchoredStoryTable(AContext, AContainer, AParentStyle, AAnchorNode, t, anchor)) return false;
  const int32_t n = int32_t(t.Children.size());
  const THtmlNode* anchorChild = t.Children[anchor].Node;
  // Taken from inside the anchor child, so the pair score compares matching parts of the children
  // and not their wrappers.
  const THtmlNode* reference = MatchOr(AContext, anchorChild, t.ContainerStyle, AAnchorNode);
  std::vector<double> base = Bases(t), fit(n);
  for (int32_t k = 0; k < n; ++k) {
    const THtmlNode* m = MatchOr(AContext, t.Children[k].Node, t.ContainerStyle, reference);
    fit[k] = SiblingLayoutFit(AContext, anchorChild, t.Styles[anchor], t.Children[k].Node, t.Styles[k], t.Axis);
    // The pair score affects the run only through the base, by at most 160 up or 140 down, whereas
    // fit is also passed on by itself.
    Adjust(base[k], StoryPairScore(AContext, reference, m), 160, 0.12, -140, 0.08);
    Adjust(base[k], fit[k], 180, 0.55, -180, 0.42);
  }
  int32_t first = 0, last = 0;
  // Fails when the run did not grow, so a range of the anchor alone is not returned.
  if (!ExtendStoryRun(AContext, t.Styles, base, fit, t.Axis, anchor, first, last)) return false;
  if (first == 0 && last == n - 1) return false;
  return Result(t, true, first, last, AFirst, ALast);
}
