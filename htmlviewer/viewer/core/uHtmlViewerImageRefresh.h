// What an arrived image means for a shown scene, and the dirty flags that carry a change from the
// layout fragments up to the paint layers: an image whose size is known repaints only the layers
// that show it, one whose size decides a box relayouts. Marks first resize the flag arrays to
// their structure arrays, so marks made while the structure was replaced stay inside them.
// Main thread only; indexes from outside are checked.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"

inline const THtmlDocumentDirtyFlags kRepaintDirtyFlags{hddfPaint, hddfComposite};
inline const THtmlDocumentDirtyFlags kPaintPhaseDirtyFlags{hddfPrePaint, hddfPaint, hddfComposite};
inline const THtmlDocumentDirtyFlags kLayoutDirtyFlags{hddfLayout, hddfPrePaint, hddfPaint, hddfComposite};

// The refresh one item needs now that the image with that key has arrived.
THtmlImageRefreshMode ImageRefreshModeForPaintItem(const THtmlPaintItem& AItem, const std::u16string& AKey);
// The refresh a document needs for an arrived image: the items, then (unless the image is remote
// and remote images are off) the document's own HTML. Nothing without HTML, while the skeleton
// shows, or for a blank URL.
THtmlImageRefreshMode DocumentImageRefreshMode(const std::vector<THtmlPaintItem>& AItems, const std::u16string& AHtml,
                                              const std::u16string& AUrl, bool AAllowRemoteImages,
                                              bool AShowingSkeleton);

bool AnyFragmentDirty(const THtmlSceneStructure& S, THtmlDocumentDirtyFlags AMask);
bool CanUsePartialPaintUpdate(const THtmlSceneStructure& S, THtmlDocumentDirtyFlags ADocumentFlags);
void MarkFragmentSubtreeDirty(THtmlSceneStructure& S, int32_t AFragmentIndex, THtmlDocumentDirtyFlags AFlags);
void MarkLayersDirtyForLoadedImages(THtmlSceneStructure& S, const std::vector<std::u16string>& AKeys);
void MarkTreeNodeChainDirty(THtmlSceneStructure& S, int32_t ANodeIndex, THtmlDocumentDirtyFlags AFlags);
void MarkLayoutObjectChainDirty(THtmlSceneStructure& S, int32_t AObjectIndex, THtmlDocumentDirtyFlags AFlags);
void MarkPaintLayerFlagsDirty(THtmlSceneStructure& S, int32_t ALayerIndex, THtmlDocumentDirtyFlags AFlags);
void MarkPaintChunkDirty(THtmlSceneStructure& S, int32_t AChunkIndex, THtmlDocumentDirtyFlags AFlags);
void PropagateDirtyFragmentFlags(THtmlSceneStructure& S);
// Re-renders the cached bitmaps of dirty top-level layers (frees those that need none now).
void RepaintDirtyRootLayers(THtmlSceneStructure& S, THtmlLayerPainter& APainter);
