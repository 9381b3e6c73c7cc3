// Links over a text range: whether it can be linked, which link it carries, making, changing
// and removing links.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"

using namespace zef::html::detail;

namespace {

// Work counter, one per thread. SetLinkById and RemoveLinkById reset it just before they rebuild
// child lists, so a call that returns earlier leaves the previous count in place for LastLinkWork.
thread_local zef::html::detail::TLinkWork tLinkWork;

// One text node with the half-open span [From, To) of its Text that lies in the range.
// SelectedParts keeps From below To, so cutting at these bounds leaves a middle part that is not
// empty.
struct TPart {
  THtmlNode* Node;
  size_t From;
  size_t To;
};

struct TRange {
  THtmlNode* Start = nullptr;
  int32_t StartOffset = 0;
  THtmlNode* End = nullptr;
  int32_t EndOffset = 0;
  bool Collapsed() const { return Start == End && StartOffset == EndOffset; }
};

// Turns ids into nodes and lets OrderTextRange decide whether the pair can be used. The callers go
// on to read r only after a true result, so this test has to come first in their conditions.
bool OrderRange(THtmlDomDocument& doc, uint64_t a, int32_t ao, uint64_t b, int32_t bo, TRange& r) {
  r.Start = doc.FindNodeById(a);
  r.End = doc.FindNodeById(b);
  r.StartOffset = ao;
  r.EndOffset = bo;
  return OrderTextRange(&doc, r.Start, r.StartOffset, r.End, r.EndOffset);
}

// The text nodes from the start to the end node with their non-empty selected parts.
std::vector<TPart> SelectedParts(THtmlDomDocument& doc, const TRange& r) {
  // Walks the text nodes in the order CollectTextNodes gives them. With texts "abc", "def", "ghi",
  // a start at offset 1 of the first and an end at offset 2 of the last, the parts are [1,3),
  // [0,3) and [0,2). A start offset of 3 would give from = to = 3 for "abc", and that node is left
  // out.
  std::vector<TPart> parts;
  std::vector<THtmlNode*> texts;
  CollectTextNodes(doc.Root(), texts);
  const auto s = std::find(texts.begin(), texts.end(), r.Start);
  // A start node that is not among the document's texts gives no parts, which CanLink and
  // QueryLink both answer with false.
  if (s == texts.end()) return parts;
  for (auto it = s; it != texts.end(); ++it) {
    THtmlNode* n = *it;
    const size_t from = n == r.Start ? static_cast<size_t>(r.StartOffset) : 0;
    const size_t to = n == r.End ? static_cast<size_t>(r.EndOffset) : n->Text.size();
    if (from < to) parts.push_back({n, from, to});
    if (n == r.End) break;
  }
  return parts;
}

THtmlNode* LinkOf(THtmlNode* n) { return FindAncestorByTags(n, {u"a"}); }

// What makes two links equal for the editor. HasTitle keeps a missing title attribute apart from
// an empty one, so the two count as different links.
struct TLinkInfo {
  std::u16string Target;
  bool HasTitle = false;
  std::u16string Title;
};

TLinkInfo Describe(const THtmlNode* a) {
  TLinkInfo i;
  i.Target = a->Attr(u"href");
  const int t = a->Attributes.IndexOfName(u"title");
  i.HasTitle = t >= 0;
  if (i.HasTitle) i.Title = a->Attributes.ValueFromIndex(static_cast<size_t>(t));
  return i;
}

bool SameLink(const TLinkInfo& a, const TLinkInfo& b) {
  return a.Target == b.Target && a.HasTitle == b.HasTitle && (!a.HasTitle || a.Title == b.Title);
}

// A range can be linked when it is wholly outside links, or wholly inside links that agree in
// target and title. SetLinkById relies on this: once it has passed, a non-collapsed range for
// which QueryLink fails has no link around any part.
bool CanLink(THtmlDomDocument& doc, const TRange& r) {
  // A caret needs just a parent, because the new link is inserted there as a child.
  if (r.Collapsed()) return r.Start->Parent != nullptr;
  bool linked = false, unlinked = false, any = false;
  TLinkInfo first;
  for (const TPart& p : SelectedParts(doc, r)) {
    any = true;
    THtmlNode* a = LinkOf(p.Node);
    if (a == nullptr) {
      unlinked = true;
    } else {
      const TLinkInfo info = Describe(a);
      if (info.Target.empty()) return false;
      if (!linked) {
        first = info;
        linked = true;
      } else if (!SameLink(first, info)) {
        return false;
      }
    }
    // Tested after each part, so a text inside a link followed by one outside it stops the walk at
    // the second part.
    if (linked && unlinked) return false;
  }
  // Stays false when no character is selected, for example from the end of one text to the start
  // of the next.
  return any;
}

// Succeeds when every selected part lies in a link and all those links are the same by SameLink.
// After a false result out may still hold a link gathered on the way, so read it only after true.
bool QueryLink(THtmlDomDocument& doc, const TRange& r, TLinkInfo& out) {
  out = TLinkInfo();
  if (r.Collapsed()) {
    THtmlNode* a = LinkOf(r.Start);
    if (a == nullptr) return false;
    out = Describe(a);
    return !out.Target.empty();
  }
  bool found = false;
  for (const TPart& p : SelectedParts(doc, r)) {
    THtmlNode* a = LinkOf(p.Node);
    if (a == nullptr) return false;
    const TLinkInfo info = Describe(a);
    if (info.Target.empty()) return false;
    if (!found) {
      out = info;
      found = true;
    } else if (!SameLink(out, info)) {
      return false;
    }
  }
  if (!found) out = TLinkInfo();
  return found;
}

// The links of the range, each once, in the order met.
std::vector<THtmlNode*> CollectLinks(THtmlDomDocument& doc, const TRange& r) {
  std::vector<THtmlNode*> links;
  if (r.Collapsed()) {
    if (THtmlNode* a = LinkOf(r.Start)) links.push_back(a);
    return links;
  }
  std::unordered_set<THtmlNode*> seen;
  // Several parts can share one link, as with bold and plain text inside the same a element; the
  // set keeps that link from being listed twice.
  for (const TPart& p : SelectedParts(doc, r))
    if (THtmlNode* a = LinkOf(p.Node); a != nullptr && seen.insert(a).second) links.push_back(a);
  return links;
}

// Writes an attribute only where its value differs, so setting the same link again leaves the
// element alone. The function never sets changed back to false, which lets one flag collect the
// result over a whole loop of links.
void WriteLinkAttributes(THtmlNode* a, std::u16string_view href, std::u16string_view title, bool useTitle,
                         bool& changed) {
  const int h = a->Attributes.IndexOfName(u"href");
  if (h < 0 || a->Attributes.ValueFromIndex(static_cast<size_t>(h)) != href) {
    a->Attributes.SetValues(u"href", href);
    changed = true;
  }
  const int t = a->Attributes.IndexOfName(u"title");
  if (useTitle) {
    if (!(t >= 0 && a->Attributes.ValueFromIndex(static_cast<size_t>(t)) == title)) {
      a->Attributes.SetValues(u"title", title);
      changed = true;
    }
  } else if (t >= 0) {
    a->Attributes.Delete(static_cast<size_t>(t));
    changed = true;
  }
  if (changed) a->SyntaxModified = true;
}

std::unique_ptr<THtmlNode> NewLink(std::u16string_view href, std::u16string_view title, bool useTitle) {
  auto a = NewElement(u"a");
  bool changed = false;
  WriteLinkAttributes(a.get(), href, title, useTitle, changed);
  return a;
}

}  // namespace

namespace zef::html::detail {
const TLinkWork& LastLinkWork() { return tLinkWork; }
}  // namespace zef::html::detail

bool THtmlDomDocument::CanSetLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                      int32_t AEndOffset) {
  TRange r;
  return OrderRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, r) && CanLink(*this, r);
}

bool THtmlDomDocument::QueryLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                     int32_t AEndOffset, std::u16string& AHref, std::u16string& ATitle,
                                     bool& ATitleExplicit) {
  AHref.clear();
  ATitle.clear();
  ATitleExplicit = false;
  TRange r;
  TLinkInfo info;
  if (!OrderRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, r) || !QueryLink(*this, r, info))
    return false;
  AHref = info.Target;
  ATitleExplicit = info.HasTitle;
  ATitle = info.Title;
  return true;
}

// Works in one of three ways: it rewrites the links already around the range, inserts a new link
// at a caret, or wraps the selected texts. The output nodes and offsets give the range to select
// afterwards and start out as null and zero.
bool THtmlDomDocument::SetLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                   int32_t AEndOffset, std::u16string_view AHref, std::u16string_view ATitle,
                                   bool AUseTitle, THtmlNode*& ALinkedStartNode, int32_t& ALinkedStartOffset,
                                   THtmlNode*& ALinkedEndNode, int32_t& ALinkedEndOffset) {
  ALinkedStartNode = ALinkedEndNode = nullptr;
  ALinkedStartOffset = ALinkedEndOffset = 0;
  // The address is trimmed before it is checked, so the checked text is also the text stored. The
  // title is passed on untrimmed.
  const std::u16string href(TrimmedView(AHref));
  TRange r;
  if (!IsAllowedLinkUrl(href) || !OrderRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, r) ||
      !CanLink(*this, r))
    return false;
  TLinkInfo info;
  if (QueryLink(*this, r, info)) {
    bool changed = false;
    // Whole links are rewritten, even when the range covers a few characters of one. No node is
    // replaced here, so the incoming range can be handed back as it is.
    for (THtmlNode* a : CollectLinks(*this, r)) WriteLinkAttributes(a, href, ATitle, AUseTitle, changed);
    if (!changed) return false;
    ALinkedStartNode = r.Start;
    ALinkedStartOffset = r.StartOffset;
    ALinkedEndNode = r.End;
    ALinkedEndOffset = r.EndOffset;
    AssignNodeIds(Root());
    MarkModified();
    return true;
  }
  if (r.Collapsed()) {
    THtmlNode* node = r.Start;
    THtmlNode* parent = nullptr;
    int32_t at = 0;
    std::u16string after;
    // A caret inside a placeholder has no text worth splitting: the link takes the placeholder's
    // place, and after stays empty.
    if (THtmlNode* placeholder = FindPlaceholderAncestor(node)) {
      if (!TakePlaceholderPlace(placeholder, parent, at)) return false;
    } else {
      parent = node->Parent;
      at = IndexOfChild(node);
      if (parent == nullptr || at < 0) return false;
      // Both halves are copied before the node is removed. For "abcd" at child index 3 with the
      // caret at 2, "ab" goes to 3, the link to 4 and "cd" to 5. With the caret at 0 there is no
      // first half, so the link goes to 3.
      const std::u16string before = node->Text.substr(0, static_cast<size_t>(r.StartOffset));
      after = node->Text.substr(static_cast<size_t>(r.StartOffset));
      DeleteFromParent(node);
      if (!before.empty()) InsertChildAt(parent, at++, NewText(before));
    }
    THtmlNode* link = InsertChildAt(parent, at, NewLink(href, ATitle, AUseTitle));
    THtmlNode* text = link->AppendChild(NewText(href));
    if (!after.empty()) InsertChildAt(parent, at + 1, NewText(after));
    parent->SyntaxModified = true;
    ClearScaffoldMarksUpward(parent);
    AssignNodeIds(Root());
    MarkModified();
    // The address doubles as the visible text, and the caret ends up behind its last character.
    ALinkedStartNode = ALinkedEndNode = text;
    ALinkedStartOffset = ALinkedEndOffset = static_cast<int32_t>(href.size());
    return true;
  }
  // Each parent's child list is rebuilt once: a selection over many siblings stays linear.
  const std::vector<TPart> parts = SelectedParts(*this, r);
  // Holds pointers into parts, so that vector must not grow or move while the map is in use.
  std::unordered_map<const THtmlNode*, const TPart*> partOf;
  std::vector<THtmlNode*> parents;
  for (const TPart& p : parts) {
    if (p.Node->Parent == nullptr) continue;
    partOf.emplace(p.Node, &p);
    // Parents are noted before any wrapping, because a wrapped text has its link as parent
    // afterwards. Duplicates are fine: the rebuilt set skips them.
    parents.push_back(p.Node->Parent);
  }
  std::unordered_set<THtmlNode*> rebuilt;
  bool wrapped = false;
  tLinkWork = {};
  for (THtmlNode* parent : parents) {
    if (!rebuilt.insert(parent).second) continue;
    std::vector<std::unique_ptr<THtmlNode>> kids = std::move(parent->Children);
    parent->Children.clear();
    parent->Children.reserve(kids.size());
    tLinkWork.ChildEntries += kids.size();
    for (auto& k : kids) {
      const auto it = partOf.find(k.get());
      if (it == partOf.end()) {
        parent->Children.push_back(std::move(k));
        continue;
      }
      const TPart& p = *it->second;
      THtmlNode* n = k.get();
      // The original node keeps the selected middle, and the rest goes into new text nodes. For
      // "abcdef" with the part [2,4) the result is "ab", a link around "cd", and "ef". Both outer
      // pieces must be taken before Text is overwritten in the next step.
      const std::u16string before = n->Text.substr(0, p.From), after = n->Text.substr(p.To);
      n->Text = n->Text.substr(p.From, p.To - p.From);
      // The stored source no longer matches the shortened text, so it is dropped.
      n->SourceText.clear();
      n->SyntaxModified = true;
      if (!before.empty()) parent->AppendChild(NewText(before));
      THtmlNode* link = parent->AppendChild(NewLink(href, ATitle, AUseTitle));
      link->AppendChild(std::move(k));
      if (!after.empty()) parent->AppendChild(NewText(after));
      wrapped = true;
    }
    parent->SyntaxModified = true;
  }
  for (const TPart& p : parts)
    if (partOf.count(p.Node) != 0) {
      // Parts are in document order, so the first gives the start and the last one seen gives the
      // end. The start offset stays 0 because each wrapped node now holds just its selected
      // characters.
      if (ALinkedStartNode == nullptr) ALinkedStartNode = p.Node;
      ALinkedEndNode = p.Node;
      ALinkedEndOffset = static_cast<int32_t>(p.Node->Text.size());
    }
  if (!wrapped) return false;
  AssignNodeIds(Root());
  MarkModified();
  return ALinkedStartNode != nullptr && ALinkedEndNode != nullptr;
}

// Dissolves each link of the range as a whole, even if the range covers part of it, and leaves its
// children in its place. It needs the range to pass QueryLink, so a selection that also holds
// unlinked text is refused.
bool THtmlDomDocument::RemoveLinkById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                      int32_t AEndOffset, THtmlNode*& AUnlinkedStartNode,
                                      int32_t& AUnlinkedStartOffset, THtmlNode*& AUnlinkedEndNode,
                                      int32_t& AUnlinkedEndOffset) {
  AUnlinkedStartNode = AUnlinkedEndNode = nullptr;
  AUnlinkedStartOffset = AUnlinkedEndOffset = 0;
  TRange r;
  TLinkInfo info;
  if (!OrderRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, r) || !QueryLink(*this, r, info))
    return false;
  // Deepest parents first, so that a link inside another is dissolved before the outer one
  // moves it; each parent's child list is rebuilt once.
  std::unordered_set<const THtmlNode*> links;
  std::vector<std::pair<size_t, THtmlNode*>> parents;
  for (THtmlNode* a : CollectLinks(*this, r)) {
    if (a->Parent == nullptr) continue;
    links.insert(a);
    // Depth counts the nodes from the link's parent up to the root. If link B sits in link A, B's
    // parent is A and has the greater depth, so A is rebuilt while it still exists. The other
    // order would free A first and leave a dangling pointer in parents.
    size_t depth = 0;
    for (const THtmlNode* n = a->Parent; n != nullptr; n = n->Parent) ++depth;
    parents.push_back({depth, a->Parent});
  }
  std::stable_sort(parents.begin(), parents.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::unordered_set<THtmlNode*> rebuilt;
  tLinkWork = {};
  for (const auto& [depth, parent] : parents) {
    if (!rebuilt.insert(parent).second) continue;
    std::vector<std::unique_ptr<THtmlNode>> kids = std::move(parent->Children);
    parent->Children.clear();
    tLinkWork.ChildEntries += kids.size();
    for (auto& k : kids) {
      if (links.count(k.get()) == 0) {
        parent->Children.push_back(std::move(k));
        continue;
      }
      // The children are moved, not copied, and each must be given its new parent by hand because
      // they are pushed straight into the vector. The emptied link is freed together with kids.
      for (auto& c : k->Children) {
        c->Parent = parent;
        parent->Children.push_back(std::move(c));
      }
      k->Children.clear();
    }
    parent->SyntaxModified = true;
  }
  // The text nodes survived the move with their text untouched, so the ordered range still marks
  // the same characters.
  AUnlinkedStartNode = r.Start;
  AUnlinkedStartOffset = r.StartOffset;
  AUnlinkedEndNode = r.End;
  AUnlinkedEndOffset = r.EndOffset;
  AssignNodeIds(Root());
  MarkModified();
  return true;
}
