/*
 * Answers three questions about a laid-out scene: which link lies under a point, where the first
 * link sits, and how far down a fragment target is. Each search walks the paint items, then their
 * table cells and text tokens, and lays out nested HTML as a scene of its own, shifting
 * coordinates at each level until a depth limit stops it. Link activation and fragment lookup also
 * parse the HTML into a DOM. Fragment lookup turns DOM nodes into a set of source ids, which is
 * then matched against the ids the scene items carry.
 */
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"

#include <algorithm>
#include <numeric>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/paint/uHtmlViewerTableCellRender.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.WebText.h"

namespace zef::html::detail_links {

TPointF RectCentre(const TRectF& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

bool IsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

bool HasLink(const std::u16string& AHref) { return !IsBlankViewerText(AHref); }

// The cell's link node: its first run naming exactly that href, else its first run with a node.
uint64_t CellLinkNodeId(const THtmlLayoutCell& ACell) {
  for (const THtmlLayoutRun& run : ACell.Runs)
    if (run.SourceNodeId != 0 && run.LinkHref == ACell.LinkHref) return run.SourceNodeId;
  for (const THtmlLayoutRun& run : ACell.Runs)
    if (run.SourceNodeId != 0) return run.SourceNodeId;
  return 0;
}

// One search's table context, made on the first cell that needs its tokens laid out.
class TCellTokenSource {
 public:
  explicit TCellTokenSource(IHtmlViewerSceneHost* AViewport) : FViewport(AViewport) {}
  std::vector<THtmlTextLayoutToken> Tokens(const THtmlLayoutCell& ACell, const TRectF& ARect) {
    // The context is kept for the later cells of the same search, so a search that meets no such
    // cell never creates one.
    if (!FContext) FContext = CreateViewerTableCellRenderContext(FViewport);
    float height = 0;
    // Without a context the cell yields no tokens, so links inside its text are not found while a
    // link on the cell itself still is.
    return FContext ? FContext->BuildCellParagraphTokens(ACell, ARect, height) : std::vector<THtmlTextLayoutToken>{};
  }
  IHtmlViewerSceneHost* Viewport() const { return FViewport; }

 private:
  IHtmlViewerSceneHost* FViewport;
  THtmlTableCellRenderContextRef FContext;
};

// The stored order is used only when it has one entry per cell. Otherwise the indexes are rebuilt:
// three cells with a two-entry order start as 0, 1, 2 and are then sorted by the paint rule.
std::vector<int32_t> CellPaintOrderOf(const THtmlPaintItem& AItem) {
  if (AItem.Table().CellPaintOrder.size() == AItem.Table().CellItems.size()) return AItem.Table().CellPaintOrder;
  std::vector<int32_t> order(AItem.Table().CellItems.size());
  std::iota(order.begin(), order.end(), 0);
  SortTablePaintCellOrder(AItem.Table().CellItems, order);
  return order;
}

// Declared ahead because items, their nested scenes and the items of those scenes search each
// other recursively.
bool HitTestItems(TCellTokenSource& ACells, TPointF APoint, const std::vector<THtmlPaintItem>& AItems,
                  std::u16string& AHref, uint64_t& ANodeId, int32_t ADepth);

bool HitTestTableItem(TCellTokenSource& ACells, TPointF APoint, const THtmlPaintItem& AItem, std::u16string& AHref,
                      uint64_t& ANodeId) {
  const std::vector<int32_t> order = CellPaintOrderOf(AItem);
  // Walks the paint order backwards, so where cells overlap the one painted last is tried first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int32_t index = *it;
    // The index comes from data and must fit both lists, since cells and rectangles are separate
    // vectors that may differ in length.
    if (index < 0 || static_cast<size_t>(index) >= AItem.Table().CellItems.size() ||
        static_cast<size_t>(index) >= AItem.Table().CellRects.size())
      continue;
    const THtmlLayoutCell& cell = AItem.Table().CellItems[index];
    const TRectF& rect = AItem.Table().CellRects[index];
    if (cell.VisibilityHidden || !ViewerRectContainsPoint(rect, APoint)) continue;
    // A link on the cell covers its whole rectangle, padding included, and wins over links in its
    // text. Testing it first also saves laying out the tokens.
    if (HasLink(cell.LinkHref)) {
      AHref = cell.LinkHref;
      ANodeId = CellLinkNodeId(cell);
      return true;
    }
    // Layout runs just for a visible cell under the point. A miss here moves on to the next cell
    // down in the paint order.
    for (const THtmlTextLayoutToken& token : ACells.Tokens(cell, rect))
      if (HasLink(token.Style().LinkHref) && ViewerRectContainsPoint(token.Rect, APoint)) {
        AHref = token.Style().LinkHref;
        ANodeId = token.SourceNodeId;
        return true;
      }
  }
  return false;
}

// Reports a hit only when the nested scene has a link at the point. A blank nested text or a point
// outside the content area gives false, and the caller then falls back to the item's own link.
bool HitTestNested(TCellTokenSource& ACells, TPointF APoint, const THtmlPaintItem& AItem, std::u16string& AHref,
                   uint64_t& ANodeId, int32_t ADepth) {
  if (ADepth >= kLinkNestedMaxDepth || IsBlankViewerText(AItem.Nested().NestedHtml)) return false;
  const TRectF content = PaintItemContentRect(AItem);
  if (!ViewerRectContainsPoint(content, APoint)) return false;
  // The scene is laid out at the content width so that its rectangles agree with the space it
  // fills. It must stay alive during the search, which reads its items by reference.
  const THtmlSceneCacheEntry scene =
      BuildNestedHtmlScene(AItem.Nested().NestedHtml, ACells.Viewport(), content.Width());
  TCellTokenSource nested(ACells.Viewport());
  // Nested rectangles are relative to the content corner. With content at 20, 100 the point 25,
  // 130 becomes 5, 30.
  return HitTestItems(nested, {APoint.X - content.Left, APoint.Y - content.Top}, scene.Items, AHref, ANodeId,
                      ADepth + 1);
}

bool HitTestItems(TCellTokenSource& ACells, TPointF APoint, const std::vector<THtmlPaintItem>& AItems,
                  std::u16string& AHref, uint64_t& ANodeId, int32_t ADepth) {
  // Later items are tried first, so the later of two overlapping items wins. An item that holds
  // the point but has no link there does not block the ones before it.
  for (auto it = AItems.rbegin(); it != AItems.rend(); ++it) {
    const THtmlPaintItem& item = *it;
    if (item.VisibilityHidden || !ViewerRectContainsPoint(item.Rect, APoint)) continue;
    if (IsTableItem(item) && !item.Table().CellItems.empty() && HitTestTableItem(ACells, APoint, item, AHref, ANodeId))
      return true;
    if (item.Kind == mpiText)
      for (const THtmlTextLayoutToken& token : item.TextTokens)
        if (HasLink(token.Style().LinkHref) && ViewerRectContainsPoint(token.Rect, APoint)) {
          AHref = token.Style().LinkHref;
          ANodeId = token.SourceNodeId;
          return true;
        }
    if (HitTestNested(ACells, APoint, item, AHref, ANodeId, ADepth)) return true;
    // The item's own link comes last, so a more precise link in a cell, a token or nested HTML
    // takes precedence over it.
    if (HasLink(item.Url)) {
      AHref = item.Url;
      ANodeId = item.SourceNodeId;
      return true;
    }
  }
  return false;
}

// Goes forward through the items and takes cells by index, not by paint order, as it wants the
// first link rather than the topmost one. The point returned is the centre of the rectangle that
// carries the link.
bool FirstLinkInItems(TCellTokenSource& ACells, const std::vector<THtmlPaintItem>& AItems, TPointF AOffset,
                      std::u16string& AHref, uint64_t& ANodeId, TPointF& APoint, int32_t ADepth) {
  const auto found = [&](const std::u16string& AFoundHref, uint64_t ANode, TPointF ACentre) {
    AHref = AFoundHref;
    ANodeId = ANode;
    // The offset already sums the levels above, so it is added once, at the level where the link
    // is found. A token centred at 5, 30 in content at 20, 100 gives 25, 130.
    APoint = {ACentre.X + AOffset.X, ACentre.Y + AOffset.Y};
    return true;
  };
  for (const THtmlPaintItem& item : AItems) {
    if (item.VisibilityHidden) continue;
    if (item.Kind == mpiText)
      for (const THtmlTextLayoutToken& token : item.TextTokens)
        if (HasLink(token.Style().LinkHref))
          return found(token.Style().LinkHref, token.SourceNodeId, RectCentre(token.Rect));
    if (IsTableItem(item)) {
      // A cell without a rectangle has no position to report, so the shorter list sets the limit.
      const size_t cells = std::min(item.Table().CellItems.size(), item.Table().CellRects.size());
      for (size_t i = 0; i < cells; ++i) {
        const THtmlLayoutCell& cell = item.Table().CellItems[i];
        if (cell.VisibilityHidden) continue;
        if (HasLink(cell.LinkHref))
          return found(cell.LinkHref, CellLinkNodeId(cell), RectCentre(item.Table().CellRects[i]));
        for (const THtmlTextLayoutToken& token : ACells.Tokens(cell, item.Table().CellRects[i]))
          if (HasLink(token.Style().LinkHref))
            return found(token.Style().LinkHref, token.SourceNodeId, RectCentre(token.Rect));
      }
    }
    if (ADepth < kLinkNestedMaxDepth && !IsBlankViewerText(item.Nested().NestedHtml)) {
      const TRectF content = PaintItemContentRect(item);
      const THtmlSceneCacheEntry scene =
          BuildNestedHtmlScene(item.Nested().NestedHtml, ACells.Viewport(), content.Width());
      TCellTokenSource nested(ACells.Viewport());
      // Nested rectangles start at zero, so the content corner joins the offset handed down.
      if (FirstLinkInItems(nested, scene.Items, {AOffset.X + content.Left, AOffset.Y + content.Top}, AHref, ANodeId,
                           APoint, ADepth + 1))
        return true;
    }
    if (HasLink(item.Url)) return found(item.Url, item.SourceNodeId, RectCentre(item.Rect));
  }
  return false;
}

// The href must be present and match exactly, including letter case.
bool IsAnchorWithHref(const THtmlNode* ANode, const std::u16string& AHref) {
  return ANode->Kind == hnElement && zef::html::detail::IsTag(ANode, u"a") &&
         ANode->Attributes.IndexOfName(u"href") >= 0 && ANode->Attr(u"href") == AHref;
}

// Depth-first over the whole tree with an explicit stack (parsed trees are bounded in depth, but
// edited ones need not be): the "a" elements with that href, and the last of them.
void CountHrefAnchors(const THtmlNode* ARoot, const std::u16string& AHref, int32_t& ACount, const THtmlNode*& ALast) {
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    if (IsAnchorWithHref(node, AHref)) {
      ++ACount;
      ALast = node;
    }
    // Children are pushed in reverse so that they pop in document order, which makes the last
    // match the last one in the document.
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) stack.push_back(it->get());
  }
}

// Blank or non-numeric text gives 0, which callers read as no id.
uint64_t ParseSourceId(std::u16string_view AText) {
  const std::u16string_view trimmed = zef::html::detail::TrimmedView(AText);
  int64_t value = 0;
  if (trimmed.empty() || !TryStrToInt64(Utf16ToUtf8(trimmed), value)) return 0;
  return static_cast<uint64_t>(value);
}

// Folds only A to Z, by adding 32; other characters must match exactly. A text shorter than the
// prefix fails before any indexing.
bool StartsWithAsciiNoCase(std::u16string_view AText, std::u16string_view APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i) {
    char16_t a = AText[i], b = APrefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// A node can be known by its own id, by an id in its attribute or, for a text node, by an id in
// the comment right before it. Zero is never added, so scene items without a source node cannot
// match by accident.
void AddNodeSourceIds(THtmlFragmentIdSet& AIds, const THtmlNode* ANode) {
  if (ANode->NodeId != 0) AIds.insert(ANode->NodeId);
  if (ANode->Kind == hnText && ANode->Parent) {
    const int32_t index = zef::html::detail::IndexOfChild(ANode);
    // The first child has no sibling before it, and the index must be positive before it is
    // reduced by one.
    if (index > 0) {
      const THtmlNode* previous = ANode->Parent->Children[index - 1].get();
      if (previous->Kind == hnComment) {
        const std::u16string_view text = zef::html::detail::TrimmedView(previous->Text);
        const std::u16string_view prefix = kLayoutTextSourceIdPrefix;
        if (StartsWithAsciiNoCase(text, prefix))
          if (const uint64_t id = ParseSourceId(text.substr(prefix.size()))) AIds.insert(id);
      }
    }
  }
  if (ANode->Kind == hnElement)
    if (const uint64_t id = ParseSourceId(ANode->Attr(kLayoutSourceIdAttribute))) AIds.insert(id);
}

// Returns the smallest top among the matches rather than the first, since scene order need not run
// from top to bottom. The result is in the outermost scene's coordinates.
bool FragmentTopInItems(IHtmlViewerSceneHost* AViewport, const THtmlFragmentIdSet& AIds,
                        const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, float& ATop, int32_t ADepth) {
  bool found = false;
  const auto offer = [&](float ATopCandidate) {
    // The found flag is needed because the starting value of the top is no real candidate: an
    // initial 0 would beat a true match at 130.
    if (!found || ATopCandidate < ATop) ATop = ATopCandidate;
    found = true;
  };
  for (const THtmlPaintItem& item : AItems) {
    if (item.VisibilityHidden) continue;
    if (AIds.count(item.SourceNodeId)) offer(AOffset.Y + item.Rect.Top);
    for (const THtmlTextLayoutToken& token : item.TextTokens)
      if (AIds.count(token.SourceNodeId)) offer(AOffset.Y + token.Rect.Top);
    const size_t cells = std::min(item.Table().CellItems.size(), item.Table().CellRects.size());
    for (size_t i = 0; i < cells; ++i) {
      if (item.Table().CellItems[i].VisibilityHidden) continue;
      // A match on a run offers the top of its cell, so one matching run settles the cell.
      for (const THtmlLayoutRun& run : item.Table().CellItems[i].Runs)
        if (AIds.count(run.SourceNodeId)) {
          offer(AOffset.Y + item.Table().CellRects[i].Top);
          break;
        }
    }
    if (ADepth < kLinkNestedMaxDepth && !IsBlankViewerText(item.Nested().NestedHtml)) {
      const TRectF content = PaintItemContentRect(item);
      const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(item.Nested().NestedHtml, AViewport, content.Width());
      // The nested search gets its own variable and returns a top that includes the offset. A
      // match at 30 in content starting at 100 is offered as 130, without adding anything again.
      float nestedTop = 0;
      if (FragmentTopInItems(AViewport, AIds, scene.Items, {AOffset.X + content.Left, AOffset.Y + content.Top},
                             nestedTop, ADepth + 1))
        offer(nestedTop);
    }
  }
  return found;
}

bool IsHtmlOrBody(const THtmlNode* ANode) {
  return zef::html::detail::IsTag(ANode, u"html") || zef::html::detail::IsTag(ANode, u"body");
}

// The node, its parent element (not html or body), then the following siblings of it and of each
// ancestor in turn: the first with scene content gives the top.
bool TargetTopNearNode(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems,
                       const THtmlNode* ATarget, float& ATop) {
  // Scratch storage that each attempt clears and refills, so ids from one candidate do not leak
  // into the next.
  THtmlFragmentIdSet ids;
  if (TryGetFragmentTargetTop(AViewport, AItems, ATarget, ids, ATop)) return true;
  const THtmlNode* parent = ATarget->Parent;
  // The html and body elements are left out because their ids take in the page's content, so the
  // first visible item would match instead of something near the target.
  if (parent && parent->Kind == hnElement && !IsHtmlOrBody(parent) &&
      TryGetFragmentTargetTop(AViewport, AItems, parent, ids, ATop))
    return true;
  // Climbs towards the root, so the nearest following content is tried before content further
  // away. This gives an empty anchor the position of what comes after it.
  for (const THtmlNode* node = ATarget; node && node->Parent; node = node->Parent) {
    const auto& siblings = node->Parent->Children;
    const int32_t index = zef::html::detail::IndexOfChild(node);
    // For a node at index 2 of 5 this tries siblings 3 and 4. A negative index skips the level.
    for (size_t i = static_cast<size_t>(index) + 1; index >= 0 && i < siblings.size(); ++i)
      if (TryGetFragmentTargetTop(AViewport, AItems, siblings[i].get(), ids, ATop)) return true;
  }
  return false;
}

}  // namespace zef::html::detail_links

using namespace zef::html::detail_links;

// The point must be in the same coordinates as the item rectangles. On a miss both outputs are
// cleared, so callers never see a partial result.
bool HitTestSceneLink(IHtmlViewerSceneHost* AViewport, TPointF APoint, const std::vector<THtmlPaintItem>& AItems,
                      std::u16string& AHref, uint64_t& ANodeId) {
  AHref.clear();
  ANodeId = 0;
  TCellTokenSource cells(AViewport);
  if (HitTestItems(cells, APoint, AItems, AHref, ANodeId, 0)) return true;
  AHref.clear();
  ANodeId = 0;
  return false;
}

// The offset is added to the returned point, which lets the caller get it in its own coordinates.
// A miss leaves the outputs empty or zero.
bool FindFirstSceneLink(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOffset,
                        std::u16string& AHref, uint64_t& ANodeId, TPointF& APoint) {
  AHref.clear();
  ANodeId = 0;
  APoint = {0, 0};
  TCellTokenSource cells(AViewport);
  if (FirstLinkInItems(cells, AItems, AOffset, AHref, ANodeId, APoint, 0)) return true;
  AHref.clear();
  ANodeId = 0;
  APoint = {0, 0};
  return false;
}

// Returns false only for a blank href. Blank HTML, a failed parse or an unidentified anchor still
// gives a usable activation, just without download details.
bool BuildLinkActivation(const std::u16string& AHtml, const std::u16string& AHref, uint64_t ANodeId,
                         THtmlViewerLinkActivation& AActivation) {
  AActivation = {};
  AActivation.Href = TrimViewerText(AHref);
  if (AActivation.Href.empty()) return false;
  if (IsBlankViewerText(AHtml)) return true;
  try {
    const std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(AHtml);
    if (!document || !document->Root()) return true;
    const THtmlNode* anchor = nullptr;
    // The id may belong to text or an element inside the link, so the search climbs until an
    // anchor with this href is met.
    if (ANodeId != 0)
      for (const THtmlNode* node = document->FindNodeById(ANodeId); node && !anchor; node = node->Parent)
        if (IsAnchorWithHref(node, AActivation.Href)) anchor = node;
    if (!anchor) {
      int32_t count = 0;
      const THtmlNode* last = nullptr;
      CountHrefAnchors(document->Root(), AActivation.Href, count, last);
      // Without a usable id the href alone must identify the anchor. If two anchors share it,
      // their download attributes could differ, so neither is used.
      if (count == 1) anchor = last;
    }
    if (anchor) {
      const int index = anchor->Attributes.IndexOfName(u"download");
      // Presence alone sets the flag; an attribute with an empty value still counts and leaves the
      // suggested name empty.
      AActivation.HasDownloadAttribute = index >= 0;
      if (index >= 0) AActivation.SuggestedFileName = anchor->Attributes.ValueFromIndex(static_cast<size_t>(index));
    }
  } catch (const std::exception&) {
    // Drops whatever was half filled in before the exception, while the href stays valid.
    AActivation.HasDownloadAttribute = false;
    AActivation.SuggestedFileName.clear();
  }
  return true;
}

// Returns the first match in document order, comparing values exactly. The node belongs to the
// tree passed in, so the pointer is good only as long as that document lives.
THtmlNode* FindFragmentAnchorNode(THtmlNode* ANode, std::u16string_view AAttribute, std::u16string_view AValue,
                                  bool AAnchorsOnly) {
  if (!ANode) return nullptr;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* node = stack.back();
    stack.pop_back();
    if (node->Kind == hnElement && (!AAnchorsOnly || zef::html::detail::IsTag(node, u"a"))) {
      const int index = node->Attributes.IndexOfName(AAttribute);
      if (index >= 0 && node->Attributes.ValueFromIndex(static_cast<size_t>(index)) == AValue) return node;
    }
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

// Takes in the whole subtree, because the scene may carry the id of a descendant text rather than
// of the element itself. Visiting order does not matter for a set.
void CollectFragmentSourceIds(THtmlFragmentIdSet& AIds, const THtmlNode* ANode) {
  if (!ANode) return;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    AddNodeSourceIds(AIds, node);
    for (const auto& child : node->Children) stack.push_back(child.get());
  }
}

bool FindFragmentTargetTop(IHtmlViewerSceneHost* AViewport, const THtmlFragmentIdSet& AIds,
                           const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, float& ATop) {
  ATop = 0;
  // With no ids nothing can match, so nested scenes are not laid out for nothing.
  if (AIds.empty()) return false;
  return FragmentTopInItems(AViewport, AIds, AItems, AOffset, ATop, 0);
}

// The id set is emptied first and afterwards holds the ids of this node's subtree, whether or not
// a top was found.
bool TryGetFragmentTargetTop(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems,
                             const THtmlNode* ANode, THtmlFragmentIdSet& AIds, float& ATop) {
  AIds.clear();
  CollectFragmentSourceIds(AIds, ANode);
  return FindFragmentTargetTop(AViewport, AIds, AItems, {0, 0}, ATop);
}

void CollectTableItemProbes(IHtmlViewerSceneHost* AViewport, const THtmlPaintItem& AItem,
                            std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                            int32_t ADepth) {
  CollectTableCellSceneProbes(CreateViewerTableCellRenderContext(AViewport), AItem, ATextProbes, AImageProbes, ADepth);
}

// Drops one leading hash sign and decodes percent escapes.
std::u16string DecodeHtmlFragment(const std::u16string& AFragment) {
  std::u16string text = AFragment;
  if (!text.empty() && text.front() == u'#') text.erase(0, 1);
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : Utf16ToUtf8(text)) {
    // A plus sign is literal in a fragment. Escaping it first makes it survive decoding: C++
    // becomes C%2B%2B and decodes back to C++.
    if (c == '+') escaped += "%2B";
    else escaped += c;
  }
  const std::string decoded = PercentDecode(escaped);
  // Bytes that are not valid UTF-8 cannot be converted, so the undecoded text is used: %FF stays
  // %FF.
  return IsValidUtf8(decoded) ? Utf8ToUtf16(decoded) : text;
}

// An empty fragment succeeds with 0, the top of the document. False means there is nothing to
// scroll to, and the top is then 0 as well.
bool FindHtmlFragmentScrollTop(THtmlViewerViewportCore& AViewport, const std::u16string& AFragment, float& ATop) {
  ATop = 0;
  const std::u16string fragment = DecodeHtmlFragment(AFragment);
  if (fragment.empty()) return true;
  // The search reads positions from the scene items, so they have to be built before the lookup if
  // the HTML has not been laid out yet.
  if (AViewport.Items().empty() && !AViewport.Html().empty()) AViewport.UpdateDocumentLifecycle(false);
  const std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(AViewport.Html());
  THtmlNode* root = document ? document->Root() : nullptr;
  THtmlNode* target = FindFragmentAnchorNode(root, u"id", fragment, false);
  // An id on any element wins over a name, and names count only on anchors.
  if (!target) target = FindFragmentAnchorNode(root, u"name", fragment, true);
  if (target) {
    float top = 0;
    if (!TargetTopNearNode(&AViewport, AViewport.Items(), target, top)) return false;
    // Content may start above the origin, so a top of -4 becomes 0.
    ATop = std::max(0.0f, top);
    return true;
  }
  // Reached only when no element bears the fragment's name, so a real target called top takes
  // precedence. The length test turns the prefix check into a full match, and the result stays 0.
  return fragment.size() == 3 && StartsWithAsciiNoCase(fragment, u"top");
}
