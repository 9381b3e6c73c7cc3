// Where a block sits (its section path and shape) and what part it plays on the page (its
// layout role and role signature): the comparisons the story rules weight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"

class THtmlNode;

// ---- Section paths and shapes ----

// The lists that run from a section ancestor down to a node keep at most this many entries, the
// innermost ones: on pages nested deeper below their section the outermost entries drop out.
inline constexpr size_t kStoryChainMaxEntries = 32;

// h1 to h6 (tag names in lower case).
bool IsStoryHeadingTag(std::u16string_view ATag);
bool IsSectioningTag(const TPrimaryContentContext& AContext, std::u16string_view ATag);
bool IsLandmarkRole(const TPrimaryContentContext& AContext, std::u16string_view ARole);
// The node or nearest ancestor that is a section (tag, landmark role or story word) without a
// chrome word; null when none.
const THtmlNode* FindSectionAncestor(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
// "tag|role" and "|" + the editorial words found, comma-separated.
std::u16string SectionPathLabel(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
const std::vector<std::u16string>& SectionPathLabels(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
std::u16string SectionShapeLabel(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
const std::vector<std::u16string>& SectionShapeLabels(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
int32_t CommonPrefixLength(const TPrimaryContentContext& AContext, const std::vector<std::u16string>& A,
                           const std::vector<std::u16string>& B);
int32_t CommonSuffixLength(const TPrimaryContentContext& AContext, const std::vector<std::u16string>& A,
                           const std::vector<std::u16string>& B);
int32_t GreedyMatchCount(const TPrimaryContentContext& AContext, const std::vector<std::u16string>& A,
                         const std::vector<std::u16string>& B);
double SectionPathSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA, const THtmlNode* ANodeB);
double SectionShapeSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA,
                              const THtmlNode* ANodeB);

// ---- Layout roles ----

enum THtmlLayoutRole : uint8_t { hlrUnknown = 0, hlrHeading, hlrHero, hlrLead, hlrBody, hlrMedia, hlrMeta };

// FindSiblingGroup looks at most this many levels up.
inline constexpr int32_t kSiblingGroupMaxLevels = 6;

// The statistics from an all-zero parent style, outside links.
THtmlContentStats ComputeNodeContentStats(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
THtmlLayoutRole ClassifyLayoutRole(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                   const THtmlContentStats& AStats);
std::u16string LayoutRoleName(const TPrimaryContentContext& AContext, THtmlLayoutRole ARole);
double LayoutRoleSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA, const THtmlNode* ANodeB);
// "role|tag|role attribute|kind"; empty for an unknown block without a story word.
std::u16string LayoutRoleSignature(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
const std::vector<std::u16string>& AncestorRoleSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
// The child of AAncestor on the way up from ANode; null unless AAncestor is a proper ancestor.
const THtmlNode* FindChildContaining(const TPrimaryContentContext& AContext, const THtmlNode* AAncestor,
                                     const THtmlNode* ANode);
const THtmlNode* FindSiblingGroup(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
std::vector<std::u16string> NeighbourRoleSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
// How much a block looks like a content container. AParentStyle is not read.
double ScoreContentContainer(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                             const THtmlResolvedStyle& AParentStyle, const THtmlResolvedStyle& AStyle,
                             const THtmlContentStats& AStats);
