// The lenient preparation and the reduction of a page to its primary content: the statistics
// walk, candidate scoring, and the serialization of the winner with the blocks of its story.
// No shared state: every call owns its tree, stylesheet and search state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class THtmlNode;
class THtmlCssStylesheet;
struct THtmlResolvedStyle;

// Counters over one subtree; all zero for an empty or left-out subtree.
struct THtmlContentStats {
  int32_t TextLength = 0;
  int32_t LinkTextLength = 0;
  int32_t ParagraphCount = 0;
  int32_t PunctuationCount = 0;
  int32_t HeadingCount = 0;
  int32_t ImageCount = 0;
  int32_t LinkCount = 0;
  int32_t ChildElementCount = 0;
};

// Display none or visibility hidden: the element and its subtree count for nothing.
bool IsHiddenContentStyle(const THtmlResolvedStyle& AStyle);
// The tag name with A-Z folded.
std::u16string LowerTagName(const THtmlNode* ANode);

// TextLength - LinkTextLength, not below 0.
int32_t ContentPlainLength(const THtmlContentStats& AStats);
// LinkTextLength / TextLength; 1 without text.
double ContentLinkDensity(const THtmlContentStats& AStats);
void AddContentStats(THtmlContentStats& ASum, const THtmlContentStats& APart);
// The ".", "!", "?" and ":" characters.
int32_t CountSentencePunctuation(std::u16string_view AText);

// Statistics of one node's subtree, outside and inside a link, once each is known.
struct THtmlContentStatsEntry {
  THtmlContentStats Stats[2];
  bool Known[2] = {false, false};
};
using THtmlContentStatsCache = std::unordered_map<const THtmlNode*, THtmlContentStatsEntry>;

// Answers of the story rules kept for one extraction: the range rules ask for the same groups,
// signatures and section ancestors for every sibling of every container, which would make a
// container's cost grow with the square of its children.
struct TStoryRuleMemo {
  struct TSignedChildren {
    static constexpr int32_t kWindowReach = 2;  // signatures taken on either side of the branch
    bool Visible = false;
    std::vector<std::pair<const THtmlNode*, std::u16string>> Items;  // visible element children
    // The non-empty signatures in order, and the position of each signed child among them.
    std::vector<std::u16string> Signed;
    std::unordered_map<const THtmlNode*, int32_t> SignedIndex;
    // The signatures from two before the branch child's to two after it (from the first when
    // the branch has none), without repeating the one taken last; empty when not visible.
    std::vector<std::u16string> WindowAround(const THtmlNode* ABranch) const {
      std::vector<std::u16string> out;
      if (!Visible) return out;
      const auto at = SignedIndex.find(ABranch);
      const int32_t k = at == SignedIndex.end() ? 0 : at->second;
      const int32_t count = int32_t(Signed.size());
      for (int32_t i = std::max(0, k - kWindowReach); i <= std::min(count - 1, k + kWindowReach); ++i)
        if (out.empty() || out.back() != Signed[i]) out.push_back(Signed[i]);
      return out;
    }
    void IndexSigned() {
      for (const auto& [child, signature] : Items)
        if (!signature.empty()) {
          SignedIndex.emplace(child, int32_t(Signed.size()));
          Signed.push_back(signature);
        }
    }
  };
  std::unordered_map<const THtmlNode*, std::u16string> SignalTexts;
  std::unordered_map<const THtmlNode*, std::u16string> RoleSignatures;
  std::unordered_map<const THtmlNode*, const THtmlNode*> SiblingGroups;
  std::unordered_map<const THtmlNode*, const THtmlNode*> SectionAncestors;
  std::unordered_map<const THtmlNode*, TSignedChildren> GroupRoleChildren;
  std::unordered_map<const THtmlNode*, TSignedChildren> GroupLayoutChildren;
  std::unordered_map<const THtmlNode*, uint8_t> DetachedAxes;
  // Per node: the lists that run from its section ancestor down to it, and the style of the node
  // resolved down that chain from the all-zero style.
  struct TChainEntry {
    bool HasStyle = false;
    std::shared_ptr<const THtmlResolvedStyle> ChainStyle;
  };
  std::unordered_map<const THtmlNode*, TChainEntry> Chains;
  // Pair scores and subtree matches by (first node, second node); the selectors of one level ask
  // for the same pairs again.
  struct TPairHash {
    size_t operator()(const std::pair<const THtmlNode*, const THtmlNode*>& p) const noexcept {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  std::unordered_map<std::pair<const THtmlNode*, const THtmlNode*>, double, TPairHash> PairScores;
  std::unordered_map<std::pair<const THtmlNode*, const THtmlNode*>, const THtmlNode*, TPairHash> Matches;
  // Per node: the boilerplate decision, the affinity to the target and a container's child
  // table (kept as an opaque pointer: its record belongs to the range rules).
  std::unordered_map<const THtmlNode*, bool> DropDecisions;
  std::unordered_map<const THtmlNode*, double> Affinities;
  std::unordered_map<const THtmlNode*, std::shared_ptr<const void>> ChildTables;
  std::unordered_map<const THtmlNode*, std::vector<std::u16string>> PathLabels, ShapeLabels, AncestorRoles,
      AncestorLayouts;  // axes of containers styled from the all-zero style
};

// What every primary-content and story rule takes first. Borrows the stylesheet and the nodes.
struct TPrimaryContentContext {
  std::vector<std::u16string> ContextTokens;
  std::vector<const THtmlNode*> Path;  // the target up to, not including, the root
  THtmlCssStylesheet* Stylesheet = nullptr;
  const THtmlNode* Target = nullptr;
  // Statistics of subtrees outside links, kept per node for the call: the serialization asks for
  // them again on every level it descends.
  mutable THtmlContentStatsCache StatsCache;
  // The same for walks that start from the all-zero style instead of the real parent's.
  mutable THtmlContentStatsCache DetachedStatsCache;
  mutable TStoryRuleMemo Memo;
};

// The candidate search of one extraction.
struct TPrimaryContentSearchState {
  THtmlCssStylesheet* Stylesheet = nullptr;
  double BestScore = -1e30;
  const THtmlNode* BestNode = nullptr;
  // Filled by the scan for every node, so that the serialization reuses them; may be null.
  THtmlContentStatsCache* StatsCache = nullptr;
};

// The page reduced to its primary content inside the fixed document shell; no script pass and
// no Office stripping.
std::u16string PrepareHtmlForViewerLenient(const std::u16string& AHtml, bool AKeepForms);
// The HTML of the primary content (no document wrapper) or empty.
std::u16string ExtractPrimaryContentHtml(const std::u16string& AHtml);

THtmlContentStats ComputeContentStats(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                      const THtmlResolvedStyle& AParentStyle, bool AInsideLink);
// ComputeContentStats from the all-zero parent style, with its own per-call cache.
THtmlContentStats ComputeDetachedContentStats(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
THtmlContentStats ScanPrimaryContentCandidates(TPrimaryContentSearchState& AState, const THtmlNode* ANode,
                                               const THtmlResolvedStyle& AParentStyle, bool AInsideLink);
double ScorePrimaryContentCandidate(const THtmlNode* ANode, std::u16string_view ATag, const THtmlContentStats& AStats);
bool IsPrimaryContentCandidateTag(std::u16string_view ATag);
int32_t TagRoleBaseScore(std::u16string_view ATag, std::u16string_view ARole);
int32_t ContentTokenBias(const THtmlNode* ANode);
bool IsBoilerplateTag(std::u16string_view ATag);

// ---- Serialization with the story context ----

std::u16string SerializePrimaryContent(const THtmlNode* ARoot, const THtmlNode* ATarget,
                                       const THtmlResolvedStyle& ARootStyle, THtmlCssStylesheet* AStylesheet);
std::u16string SerializePathElement(TPrimaryContentContext& AContext, const THtmlNode* AElement,
                                    const THtmlResolvedStyle& AParentStyle);
std::u16string SerializeContainerFiltered(TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                          const THtmlResolvedStyle& AParentStyle);
// True: leave the node out as boilerplate.
bool ShouldDropSibling(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                       const THtmlResolvedStyle& AParentStyle);
// How much a child looks like the content block of its container; -1,000,000 for a non-element.
// AAxis is the container's layout axis (a THtmlLayoutAxis).
double ScoreContainerChild(const TPrimaryContentContext& AContext, const THtmlNode* AChild,
                           const THtmlResolvedStyle& AParentStyle, const THtmlResolvedStyle& AChildStyle,
                           uint8_t AAxis);
// A found range joins the current one only when they overlap or touch.
void MergeStoryRange(bool& AHaveRange, int32_t& AFirst, int32_t& ALast, bool AFound, int32_t ANewFirst,
                     int32_t ANewLast);

// Every style resolution of the extraction and its story rules goes through here, so that the
// test hook below sees them all.
THtmlResolvedStyle ResolvePrimaryContentStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                              THtmlCssStylesheet* AStylesheet);
// Test hook: style resolutions the extraction made on this thread since the last reset.
int64_t PrimaryContentStyleResolutions();
void ResetPrimaryContentStyleResolutions();
