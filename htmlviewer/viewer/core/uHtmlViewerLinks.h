// Links and fragment targets of a shown document, found in its scene rather than in the DOM: a
// link is a LinkHref on a text token, table cell or run, or an item's Url, also inside the nested
// scenes of containers and cells. Only an activation parses the document (for the anchor's
// download attribute); hovering never does. The viewer hands what it finds to its host and never
// follows a link itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

class THtmlNode;
class THtmlViewerViewportCore;

struct THtmlViewerLinkActivation {
  std::u16string Href;  // trimmed
  bool HasDownloadAttribute = false;
  std::u16string SuggestedFileName;
};

// Nested scenes searched for links and fragment targets this deep at most.
inline constexpr int32_t kLinkNestedMaxDepth = 40;

using THtmlFragmentIdSet = std::unordered_set<uint64_t>;

// The topmost link under the point (items last to first, cells in reverse paint order). The href
// keeps its untrimmed text; false with href empty and node id 0 when there is none.
bool HitTestSceneLink(IHtmlViewerSceneHost* AViewport, TPointF APoint, const std::vector<THtmlPaintItem>& AItems,
                      std::u16string& AHref, uint64_t& ANodeId);
// The first link in document order, with a point on it (moved by AOffset).
bool FindFirstSceneLink(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOffset,
                        std::u16string& AHref, uint64_t& ANodeId, TPointF& APoint);
// The activation of a found link: the trimmed href, and the download attribute of its anchor
// (the "a" at or above the node with that href, else the only such anchor of the document).
// Answers whether the trimmed href is not empty.
bool BuildLinkActivation(const std::u16string& AHtml, const std::u16string& AHref, uint64_t ANodeId,
                         THtmlViewerLinkActivation& AActivation);
// Depth-first, a node before its children: the first element whose attribute equals the value
// exactly; with AAnchorsOnly only "a" elements count.
THtmlNode* FindFragmentAnchorNode(THtmlNode* ANode, std::u16string_view AAttribute, std::u16string_view AValue,
                                  bool AAnchorsOnly);
// The node ids the node and its descendants stand for in the scene (their own ids, the text
// source-id comments and the layout source-id attributes).
void CollectFragmentSourceIds(THtmlFragmentIdSet& AIds, const THtmlNode* ANode);
// The smallest top of scene content carrying one of the ids, nested scenes included.
bool FindFragmentTargetTop(IHtmlViewerSceneHost* AViewport, const THtmlFragmentIdSet& AIds,
                           const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, float& ATop);
bool TryGetFragmentTargetTop(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems,
                             const THtmlNode* ANode, THtmlFragmentIdSet& AIds, float& ATop);
// The fragment as an id: one leading "#" off, "+" kept literal, percent-decoded UTF-8; the text
// before decoding when that is not valid UTF-8.
std::u16string DecodeHtmlFragment(const std::u16string& AFragment);
// The scene dump's probes of a table item: its cells through a table cell render context of the
// viewport. Installed as the nested drawer's table probe collector by the scene build services.
void CollectTableItemProbes(IHtmlViewerSceneHost* AViewport, const THtmlPaintItem& AItem,
                            std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                            int32_t ADepth);
// Where the view scrolls for a URL fragment (never below 0); false when nothing fits. Runs the
// document lifecycle first when the viewport holds HTML but no scene yet.
bool FindHtmlFragmentScrollTop(THtmlViewerViewportCore& AViewport, const std::u16string& AFragment, float& ATop);
