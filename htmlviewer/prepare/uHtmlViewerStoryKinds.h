// Story block kinds ("story-card", "story-main", "story-flow", "story-group", "story-aux",
// "meta", or none) and the range of compatible siblings around an anchor, stepping over one
// small bridging block (a byline, a date line, a link to more) between two of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "htmlviewer/prepare/uHtmlViewerStoryRanges.h"

class THtmlNode;

// Per position of the child table: what the kind rules compare.
struct TStoryKindRow {
  std::u16string Signal;  // the child's signal text, with the match's appended
  std::u16string Kind;
  const THtmlNode* Match = nullptr;
  double Base = 0, Sim = 0, Struct = 0, Fit = 0;
};

struct TStoryKindTable {
  std::vector<TStoryKindRow> Rows;
  std::u16string AnchorKind;
  double TG = 0, TS = 0, TF = 0, TB = 0;
};

bool SelectRangeByStoryKind(const TPrimaryContentContext& AContext, const THtmlNode* AContainer,
                            const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchorNode, int32_t& AFirst,
                            int32_t& ALast);
std::u16string ClassifyStoryBlock(const TPrimaryContentContext& AContext, const THtmlNode* ABlock,
                                  const THtmlNode* AMatch);
bool AreStoryKindsCompatible(std::u16string_view A, std::u16string_view B);
bool IsSameStoryNeighbour(const TPrimaryContentContext& AContext, const TStoryKindTable& ATable, int32_t APosition);
bool IsStoryBridgeBlock(const TPrimaryContentContext& AContext, const TStoryKindTable& ATable, int32_t APosition);
