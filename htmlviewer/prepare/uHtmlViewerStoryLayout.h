// The layout side of the story rules: the axis along which a container places its children,
// width classes and layout signatures of blocks, how well a sibling's box fits the story's box,
// and the run of fitting siblings around a seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"

class THtmlNode;

enum THtmlLayoutAxis : uint8_t {
  hlaFlow = 0, hlaRow, hlaColumn, hlaGrid, hlaTableRow, hlaTableSection, hlaImplicitRow
};

THtmlLayoutAxis ClassifyContainerAxis(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                      const THtmlResolvedStyle& AStyle);
bool IsHorizontalAxis(const TPrimaryContentContext& AContext, THtmlLayoutAxis AAxis);
bool IsStackedAxis(const TPrimaryContentContext& AContext, THtmlLayoutAxis AAxis);
std::u16string LayoutAxisName(const TPrimaryContentContext& AContext, THtmlLayoutAxis AAxis);
// "full", "wide", "main", "narrow" or empty.
std::u16string WidthClassName(const TPrimaryContentContext& AContext, const THtmlResolvedStyle& AStyle);
// "tag|axis|width|alignment|float|cell|span|grow" of the parts that are set; empty for a plain flow block.
std::u16string NodeLayoutSignature(const TPrimaryContentContext& AContext, const THtmlNode* ANode,
                                   const THtmlResolvedStyle& AStyle);
const std::vector<std::u16string>& AncestorLayoutSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
std::vector<std::u16string> NeighbourLayoutSignatures(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
double NeighbourhoodSimilarity(const TPrimaryContentContext& AContext, const THtmlNode* ANodeA,
                               const THtmlNode* ANodeB);

// How well ANode's box matches the reference box in a container of the axis; not symmetric.
double SiblingLayoutFit(const TPrimaryContentContext& AContext, const THtmlNode* ARefNode,
                        const THtmlResolvedStyle& ARefStyle, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                        THtmlLayoutAxis AAxis);
bool WidthClassesCompatible(const TPrimaryContentContext& AContext, std::u16string_view ASeedWidth,
                            std::u16string_view AWidth);
// The contiguous run of fitting positions around ASeed; true when it grew beyond the seed.
bool ExtendStoryRun(const TPrimaryContentContext& AContext, const std::vector<THtmlResolvedStyle>& AStyles,
                    const std::vector<double>& AScores, const std::vector<double>& AFits, THtmlLayoutAxis AAxis,
                    int32_t ASeed, int32_t& AFirst, int32_t& ALast);
