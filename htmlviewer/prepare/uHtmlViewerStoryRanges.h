// Story ranges: on each level of the primary-content serialization, the contiguous run of a
// container's children that belongs to the story around an anchor child. Each selector gives
// child indices of the container (text nodes between the numbered children fall inside).
#pragma once

#include <cstdint>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "htmlviewer/prepare/uHtmlViewerStoryLayout.h"

class THtmlNode;

// Containers with more visible element children get no range: the per-child style records
// would not stay small, and the page keeps its filtered content instead.
inline constexpr int32_t kStoryRangeMaxChildren = 4096;

// One visible element child of the container.
struct TStoryChild {
  int32_t Index = 0;  // among all children of the container
  const THtmlNode* Node = nullptr;
  double Base = 0;
};

struct TStoryChildTable {
  const THtmlNode* Container = nullptr;
  THtmlResolvedStyle ContainerStyle;
  THtmlLayoutAxis Axis = hlaFlow;
  std::vector<TStoryChild> Children;
  std::vector<THtmlResolvedStyle> Styles;  // parallel to Children
  // The position of the child whose subtree holds ANode; -1 when none.
  int32_t PositionOf(const TPrimaryContentContext& AContext, const THtmlNode* ANode) const;
};

// False for a missing, hidden or oversized container.
bool BuildStoryChildTable(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                          const THtmlResolvedStyle& AParentStyle, TStoryChildTable& ATable);

// The table with the position of the child that holds AAnchorNode; false without two children
// or without that child.
bool BuildAnchoredStoryTable(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                             const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode,
                             TStoryChildTable& ATable, int32_t& AAnchor);
bool SelectStoryRange(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                      const THtmlResolvedStyle& AParentStyle, int32_t& AFirst, int32_t& ALast);
bool SelectStoryRangeAroundChild(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                                 const THtmlResolvedStyle& AParentStyle, int32_t AChildIndex, int32_t& AFirst,
                                 int32_t& ALast);
bool SelectRangeBySubtreeMatch(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                               const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode, int32_t& AFirst,
                               int32_t& ALast);
bool SelectRangeByStoryRun(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                           const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode, int32_t& AFirst,
                           int32_t& ALast);
