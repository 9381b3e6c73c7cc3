// Whether two blocks belong to the same story: similarity of their role signatures, tokens and
// structure, how well one continues the other, the best-matching descendant inside a sibling
// block, and a sibling's affinity to the primary content.
#pragma once

#include <cstdint>

#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"

class THtmlNode;

// FindBestMatchInSubtree scores at most this many elements ...
inline constexpr int32_t kStoryMatchMaxVisits = 48;
// ... and descends below depth 3 no further.
inline constexpr int32_t kStoryMatchMaxDepth = 3;

double RoleSignatureSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B);
double BlockSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B);
double StructuralSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B);
// How well B continues the story of A.
double StoryPairScore(const TPrimaryContentContext& AContext, const THtmlNode* A, const THtmlNode* B);
bool IsNavigationLikeElement(const THtmlNode* ANode);
// The descendant of ARoot (ARoot included) that best continues AReference; ARoot when none
// scored, null without two elements.
const THtmlNode* FindBestMatchInSubtree(const TPrimaryContentContext& AContext, const THtmlNode* ARoot,
                                        const THtmlResolvedStyle& ARootParentStyle, const THtmlNode* AReference);
// The same for a child of a container, with the container's resolved style, kept per pair for the
// call (a child's style from its real container does not change within one extraction).
const THtmlNode* FindBestMatchInSubtreeOfContainer(const TPrimaryContentContext& AContext, const THtmlNode* ARoot,
                                                   const THtmlResolvedStyle& AContainerStyle,
                                                   const THtmlNode* AReference);
double SiblingStoryAffinity(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
