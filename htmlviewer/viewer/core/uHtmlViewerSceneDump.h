// The scene as one JSON object, for diagnosis and for automated checks of layout and painting;
// nothing reads it back. One writer per scene record returns a new value the caller owns; the
// viewport fills a THtmlSceneDumpSource from its fields and writes the whole object with
// SceneDumpToJson. Floats are rounded to 2 decimals (3 or 4 where a field says so) with ties to
// even, whole values written without a fraction; colours as "#AARRGGBB".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "platform/rtl/zefRtl.Json.h"

inline constexpr int32_t kSceneDumpVersion = 14;
// Merged text tokens of one item above this count are written as the first and the last half.
inline constexpr size_t kSceneDumpMaxTextTokens = 4096;

// What the dump reads of a viewport. Views into the viewport's arrays: they must outlive the call.
struct THtmlSceneDumpSource {
  int64_t HtmlLength = 0;  // UTF-16 code units
  int64_t BlockCount = 0;
  float AvailableWidth = 0;
  float ContentHeight = 0;
  TAlphaColor DocumentBackgroundColor = 0xFFFFFFFFu;
  bool AllowRemoteImages = false;
  THtmlDocumentLifecyclePhase LifecyclePhase = hdlpIdle;
  THtmlDocumentDirtyFlags DirtyFlags;
  int64_t PreloadHintCount = 0;
  bool PreloadsQueued = false;
  bool PreloadsCompleted = false;
  std::span<const THtmlPaintItem> Items;
  const THtmlLayoutKernel* LayoutKernel = nullptr;  // none: written as an empty kernel
  std::span<const THtmlLayoutFragment> LayoutFragments;
  std::span<const THtmlLayoutObject> LayoutObjects;
  const THtmlFragmentTree* FragmentTreeNodes = nullptr;  // none: no nodes
  std::span<const TRectF> FragmentTreeNodeBounds;  // empty: each node's fragment's
  std::span<const THtmlPaintChunk> PaintChunks;
  std::span<const THtmlStackingContext> StackingContexts;
  std::span<const THtmlClipPropertyNode> ClipNodes;
  std::span<const THtmlEffectPropertyNode> EffectNodes;
  std::span<const THtmlTransformPropertyNode> TransformNodes;
  std::span<const THtmlPaintLayer> PaintLayers;
  std::span<const THtmlDocumentDirtyFlags> DirtyFragmentFlags;
  std::span<const THtmlDocumentDirtyFlags> DirtyLayoutObjectFlags;
  std::span<const THtmlDocumentDirtyFlags> DirtyPaintChunkFlags;
  std::span<const THtmlDocumentDirtyFlags> DirtyContextFlags;
  std::span<const THtmlDocumentDirtyFlags> DirtyPaintLayerFlags;
  // The probes the viewport collects over its items from (0, 0) at depth 0.
  std::span<const THtmlSceneProbe> TextProbes;
  std::span<const THtmlSceneProbe> ImageProbes;
};

// Value encodings.
double RoundSceneDumpFloat(double AValue, int32_t ADecimals);
TJsonValue SceneDumpFloat(double AValue, int32_t ADecimals = 2);
std::string HtmlColorJsonText(TAlphaColor AColor);
TJsonValue SceneRectToJson(const TRectF& ARect);
TJsonValue SceneMatrixToJson(const TMatrix& AMatrix);
TJsonValue IntegerArrayToJson(std::span<const int32_t> AValues);
TJsonValue FloatArrayToJson(std::span<const float> AValues);
TJsonValue RectArrayToJson(std::span<const TRectF> ARects);
TJsonValue FontStylesToJson(THtmlFontStyles AStyles);
std::string DirtyFlagsText(THtmlDocumentDirtyFlags AFlags);

// Enumeration names; a value outside the enumeration gets the fallback word.
std::string PaintItemKindName(THtmlPaintItemKind AKind);
std::string LayoutFragmentKindName(THtmlLayoutFragmentKind AKind);
std::string LayoutObjectKindName(THtmlLayoutObjectKind AKind);
std::string PaintChunkKindName(THtmlPaintChunkKind AKind);
std::string StackingContextPhaseName(THtmlStackingContextPhase APhase);
std::string TextAlignName(THtmlTextAlign AAlign);
std::string FloatKindName(THtmlFloatKind AKind);
std::string BackgroundSizeName(THtmlBackgroundSizeKind AKind);
std::string BackgroundRepeatName(THtmlBackgroundRepeatKind AKind);
std::string BackgroundPositionName(THtmlBackgroundPositionKind AKind);
std::string ObjectFitName(THtmlObjectFitKind AKind);
std::string LayoutSectionKindName(THtmlLayoutSectionKind AKind);
std::string TextDirectionName(THtmlTextDirectionKind AKind);
std::string ConstraintSpaceKindName(THtmlNgConstraintSpaceKind AKind);
std::string KernelFragmentKindName(THtmlNgFragmentKind AKind);
std::string KernelFragmentFlowKindName(THtmlNgFragmentFlowKind AKind);

// One writer per record kind; those whose objects carry "index" take the record's position.
TJsonValue TextBreakTokenToJson(const THtmlTextLayoutBreakToken& AToken);
TJsonValue TextTokenToJson(const THtmlTextLayoutToken& AToken);
TJsonValue TableRowToJson(const THtmlPaintTableRow& ARow);
TJsonValue TableCellMetaToJson(const THtmlPaintTableCellMeta& ACell);
TJsonValue SolverTraceToJson(const THtmlPaintTableSolverTrace& ATrace);
TJsonValue PaintItemToJson(const THtmlPaintItem& AItem, int32_t AIndex);
TJsonValue ConstraintSpaceToJson(const THtmlNgConstraintSpace& ASpace, int32_t AIndex);
TJsonValue KernelFragmentToJson(const THtmlNgFragment& AFragment, int32_t AIndex);
TJsonValue LayoutFragmentToJson(const THtmlLayoutFragment& AFragment, int32_t AIndex);
TJsonValue LayoutObjectToJson(const THtmlLayoutObject& AObject, int32_t AIndex);
TJsonValue FragmentTreeNodeToJson(std::span<const int32_t> AChildNodeIndexes, int32_t AIndex,
                                 std::span<const THtmlLayoutFragment> AFragments,
                                 std::span<const THtmlLayoutObject> AObjects, int32_t ALayoutObjectIndex,
                                 const TRectF& ABounds);
TJsonValue PaintChunkToJson(const THtmlPaintChunk& AChunk, int32_t AIndex);
TJsonValue StackingContextToJson(const THtmlStackingContext& AContext, int32_t AIndex);
TJsonValue ClipNodeToJson(const THtmlClipPropertyNode& ANode, int32_t AIndex);
TJsonValue EffectNodeToJson(const THtmlEffectPropertyNode& ANode, int32_t AIndex);
TJsonValue TransformNodeToJson(const THtmlTransformPropertyNode& ANode, int32_t AIndex);
TJsonValue PaintLayerToJson(const THtmlPaintLayer& ALayer, int32_t AIndex);
// A text probe as "rect", "text", "url"; with AImageForm an image probe as "rect", "imageAlt",
// "imageCaption", "imageKey", "url".
TJsonValue SceneProbeToJson(const THtmlSceneProbe& AProbe, bool AImageForm);

// The array writers: one object per element, in array order.
TJsonValue PaintItemsToJson(std::span<const THtmlPaintItem> AItems);
TJsonValue ConstraintSpacesToJson(std::span<const THtmlNgConstraintSpace> ASpaces);
TJsonValue KernelFragmentsToJson(std::span<const THtmlNgFragment> AFragments);
TJsonValue LayoutFragmentsToJson(std::span<const THtmlLayoutFragment> AFragments);
TJsonValue LayoutObjectsToJson(std::span<const THtmlLayoutObject> AObjects);
// ABounds: the nodes' bounds, or empty when each node's are its fragment's.
TJsonValue FragmentTreeNodesToJson(const THtmlFragmentTree& ANodes,
                                  std::span<const THtmlLayoutFragment> AFragments,
                                  std::span<const THtmlLayoutObject> AObjects, std::span<const TRectF> ABounds = {});
TJsonValue PaintChunksToJson(std::span<const THtmlPaintChunk> AChunks);
TJsonValue StackingContextsToJson(std::span<const THtmlStackingContext> AContexts);
TJsonValue ClipNodesToJson(std::span<const THtmlClipPropertyNode> ANodes);
TJsonValue EffectNodesToJson(std::span<const THtmlEffectPropertyNode> ANodes);
TJsonValue TransformNodesToJson(std::span<const THtmlTransformPropertyNode> ANodes);
TJsonValue PaintLayersToJson(std::span<const THtmlPaintLayer> ALayers);
TJsonValue SceneProbesToJson(std::span<const THtmlSceneProbe> AProbes, bool AImageForm);
// {"fragmentIndex", "flags"} for every non-empty entry, in index order.
TJsonValue DirtyFragmentsToJson(std::span<const THtmlDocumentDirtyFlags> AFlags);

// The whole scene object ("sceneVersion" first), and its text.
TJsonValue SceneDumpToJson(const THtmlSceneDumpSource& ASource);
std::string SceneDumpJsonText(const TJsonValue& ADump, int32_t AIndent = 0);
