// The list commands: bullet and numbered lists toggled on and off over the selected blocks,
// their marker styles and the first number of an ordered list. Paragraphs that become items
// keep their element and change only their tag; the former tag is remembered so that toggling
// off gives back the same kind of paragraph.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

using zef::html::detail::IsTag;

namespace {

// Counts the nodes visited by list commands on this thread. CollectListBlocks resets it, and the
// toggle that follows adds to the same count.
thread_local TListWork tListWork;

// Wrap writes the former tag here, RestoredListItemTag reads it, and RestoreBlockFromListItem
// deletes it. As an attribute it stays with the element when the item is moved to another list.
constexpr std::u16string_view kSourceTag = u"data-zef-editor-list-source-tag";


bool IsList(const THtmlNode* n) { return IsTag(n, u"ul") || IsTag(n, u"ol"); }

// Blocks whose tag is bound to their table or description list. They cannot turn into an li, so
// Wrap puts a list inside them instead.
bool IsCellBlock(const THtmlNode* n) {
  return n != nullptr && n->Kind == hnElement && AsciiMatchText(n->TagName, {u"td", u"th", u"dd", u"dt"});
}

// The list block of every text node: its nearest li, else its nearest paragraph block or cell.
// Both are remembered per node climbed, so deep nesting climbs each chain once.
class TBlockFinder {
 public:
  // Climbs until it meets a node already known or runs out of parents, then goes back down the
  // chain and records the nearest li and block for each node. An li wins even over a block closer
  // to the text: for li > p > text the result is the li. The cache holds as long as the tree is
  // not changed, so a finder must not outlive an edit.
  THtmlNode* Find(THtmlNode* node) {
    std::vector<THtmlNode*> chain;
    TNearest above;
    for (THtmlNode* n = node; n != nullptr; n = n->Parent) {
      ++tListWork.Visits;
      const auto it = FKnown.find(n);
      if (it != FKnown.end()) {
        above = it->second;
        break;
      }
      chain.push_back(n);
    }
    // Runs from the topmost new node down, so that a nearer li or block overwrites the one taken
    // over from above.
    for (size_t i = chain.size(); i-- > 0;) {
      THtmlNode* n = chain[i];
      if (IsTag(n, u"li")) above.Item = n;
      if (FindParagraphFormatBlock(n) == n) above.Block = n;
      FKnown.emplace(n, above);
    }
    return above.Item != nullptr ? above.Item : above.Block;
  }

 private:
  struct TNearest {
    THtmlNode* Item = nullptr;
    THtmlNode* Block = nullptr;
  };
  std::unordered_map<const THtmlNode*, TNearest> FKnown;
};

// Puts the nodes into the parent's list at the index in one pass, however long both are.
void InsertChildrenAt(THtmlNode* parent, int32_t index, std::vector<std::unique_ptr<THtmlNode>> nodes) {
  auto& kids = parent->Children;
  // The index is clamped to the list: -1 becomes 0, and 5 in a list of three children becomes 3.
  const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), kids.size());
  // The nodes bypass AppendChild, so their parent is set here.
  for (auto& n : nodes) n->Parent = parent;
  tListWork.Visits += nodes.size() + (kids.size() - at);
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(nodes.begin()),
              std::make_move_iterator(nodes.end()));
  parent->SyntaxModified = true;
}

// Whether an li lies below the block outside any list of its own: as an item the block would
// hold an item directly, and its HTML would parse back with the inner item closing the outer.
bool HoldsLooseItem(const THtmlNode* block) {
  std::vector<const THtmlNode*> stack;
  for (const auto& c : block->Children) stack.push_back(c.get());
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    ++tListWork.Visits;
    // A nested list is not entered, since its items belong to it. A div with a ul inside passes; a
    // div with an li directly inside does not.
    if (n->Kind != hnElement || IsList(n)) continue;
    if (IsTag(n, u"li")) return true;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return false;
}

// The tag has to be worked out first, because RestoredListItemTag reads the attribute that the
// loop then deletes. The loop runs until no copy of the attribute is left.
void RestoreBlockFromListItem(THtmlNode* item) {
  item->TagName = RestoredListItemTag(item);
  while (item->Attributes.IndexOfName(kSourceTag) >= 0)
    item->Attributes.Delete(static_cast<size_t>(item->Attributes.IndexOfName(kSourceTag)));
  item->SyntaxModified = true;
}

// One toggle's state: the blocks, the tag of the requested list, the blocks not in a list yet.
class TListToggle {
 public:
  // Members are initialised in the order they are declared, so FBlocks is filled before FSelected
  // copies from it. Declaring FSelected ahead of FBlocks would break this.
  TListToggle(std::vector<THtmlNode*> blocks, std::u16string_view listTag)
      : FBlocks(std::move(blocks)), FListTag(listTag), FSelected(FBlocks.begin(), FBlocks.end()) {}

  // False when any block cannot take part; nothing is changed before.
  bool Check() {
    std::unordered_set<const THtmlNode*> known;
    for (THtmlNode* b : FBlocks) {
      if (!IsTag(b, u"li")) {
        if (!IsListBlockCandidate(b) || b->Parent == nullptr) return false;
        // Wrapping such a block would place a new list directly inside another list. A cell is
        // exempt because its list goes inside the cell.
        if (!IsCellBlock(b) && IsList(b->Parent)) return false;
        if (HoldsLooseItem(b)) return false;
        FPending.push_back(b);
        FAllInTarget = false;
        continue;
      }
      THtmlNode* list = b->Parent;
      if (!IsList(list)) return false;
      if (known.insert(list).second) FLists.push_back(list);
      // Once one item lies in a list of the other kind the flag stays false, and the toggle
      // switches lists on instead of off.
      if (FAllInTarget) FAllInTarget = AsciiSameText(list->TagName, FListTag);
    }
    // The selected items of each list are one run.
    for (THtmlNode* list : FLists) {
      int state = 0;  // 0 before the run, 1 in it, 2 after it
      for (const auto& c : list->Children) {
        ++tListWork.Visits;
        if (!IsTag(c.get(), u"li")) continue;
        const bool selected = FSelected.count(c.get()) != 0;
        if (selected && state == 2) return false;
        if (selected) state = 1;
        if (!selected && state == 1) state = 2;
      }
      if (state == 0) return false;
    }
    return true;
  }

  // When every block is already an item of the requested kind, the toggle turns the items back
  // into paragraphs. Otherwise lists of the other kind are converted, lists of the requested kind
  // stay as they are, and loose blocks are wrapped. For a ul item and a p with ol requested, the
  // item moves to an ol and the p gets a new ol of its own.
  bool Apply() {
    bool changed = false;
    // Convert stands to the left of the || so that it runs for each such list, even after an
    // earlier one reported a change.
    for (THtmlNode* list : FLists)
      if (FAllInTarget || !AsciiSameText(list->TagName, FListTag)) changed = Convert(list, FAllInTarget) || changed;
    if (!FAllInTarget) changed = Wrap() || changed;
    return changed;
  }

 private:
  std::vector<THtmlNode*> FBlocks;
  std::u16string FListTag;
  std::unordered_set<const THtmlNode*> FSelected;
  std::vector<THtmlNode*> FPending;
  std::vector<THtmlNode*> FLists;
  bool FAllInTarget = true;

  bool IsSelectedItem(const THtmlNode* n) const { return IsTag(n, u"li") && FSelected.count(n) != 0; }

  // The selected items of the list become paragraphs, or items of a list of the other kind;
  // a partly selected list is split around them.
  bool Convert(THtmlNode* list, bool toParagraphs) {
    THtmlNode* parent = list->Parent;
    if (parent == nullptr) return false;
    auto& kids = list->Children;
    // first and last are child indexes and so count white space too. before and after are the
    // nearest proof that unselected items exist on that side; after is also the item that opens
    // the remaining list.
    int32_t first = -1, last = -1;
    THtmlNode *before = nullptr, *after = nullptr;
    for (size_t i = 0; i < kids.size(); ++i) {
      ++tListWork.Visits;
      THtmlNode* c = kids[i].get();
      if (!IsTag(c, u"li")) continue;
      if (FSelected.count(c) != 0) {
        if (first < 0) first = static_cast<int32_t>(i);
        last = static_cast<int32_t>(i);
      } else if (first < 0) {
        if (before == nullptr) before = c;
      } else if (after == nullptr) {
        after = c;
      }
    }
    if (first < 0) return false;
    if (before == nullptr && after == nullptr) {
      // With every item selected, a change of kind needs no new element: renaming the tag keeps
      // the list's attributes and items in place.
      if (!toParagraphs) {
        if (AsciiSameText(list->TagName, FListTag)) return false;
        list->TagName = FListTag;
        list->SyntaxModified = true;
        return true;
      }
      // The index is taken while the list is still a child. The detached list is held in old until
      // its children have been moved out; white space between the items moves along unchanged.
      const int32_t at = IndexOfChild(list);
      std::unique_ptr<THtmlNode> old = parent->DetachChild(list);
      std::vector<std::unique_ptr<THtmlNode>> moved;
      for (auto& c : old->Children) {
        if (IsSelectedItem(c.get())) RestoreBlockFromListItem(c.get());
        moved.push_back(std::move(c));
      }
      old->Children.clear();
      InsertChildrenAt(parent, at, std::move(moved));
      return true;
    }
    // The number of the first item after the run has to be read before the list is cut, as it
    // depends on the items in front of it. In a list numbered 1 to 5 with items 2 and 3 selected,
    // after is item 4, and writing 4 on it lets the remaining list go on from there.
    int64_t number = 0;
    const bool numbered = after != nullptr && IsTag(list, u"ol") && GetOrderedListItemNumber(list, after, number);
    // Without an item before the run, the old list will go away, so leading white space must leave
    // with the selected part. With children blank, li, blank, li, blank, li and the middle li
    // selected, from and last are 3, the list keeps 0 to 2 and the tail is 4 and 5. With the first
    // li selected, from is 0.
    const size_t from = before != nullptr ? static_cast<size_t>(first) : 0;
    std::vector<std::unique_ptr<THtmlNode>> tail, selected;
    for (size_t i = static_cast<size_t>(last) + 1; i < kids.size(); ++i) tail.push_back(std::move(kids[i]));
    for (size_t i = from; i <= static_cast<size_t>(last); ++i) selected.push_back(std::move(kids[i]));
    // Everything from this index on has been moved out and is a null pointer, so it is removed
    // before the list is used again.
    kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(from), kids.end());
    std::vector<std::unique_ptr<THtmlNode>> parts;
    if (!toParagraphs) {
      auto other = CloneElementShallow(list);
      other->TagName = FListTag;
      for (auto& c : selected) other->AppendChild(std::move(c));
      parts.push_back(std::move(other));
    } else {
      for (auto& c : selected) {
        if (IsSelectedItem(c.get())) RestoreBlockFromListItem(c.get());
        parts.push_back(std::move(c));
      }
    }
    if (after != nullptr) {
      auto rest = CloneElementShallow(list);
      for (auto& c : tail) rest->AppendChild(std::move(c));
      if (numbered) SetListItemValue(after, number);
      parts.push_back(std::move(rest));
    } else {
      for (auto& c : tail) parts.push_back(std::move(c));
    }
    // If items remain in front, the old list stays and the parts go behind it: for a list at index
    // 2 they start at 3. Otherwise the list is freed and the parts take over index 2. The clones
    // above had to be made before this, since they copy from the list.
    int32_t at = IndexOfChild(list);
    if (before != nullptr) {
      list->SyntaxModified = true;
      ++at;
    } else {
      parent->DetachChild(list).reset();
    }
    InsertChildrenAt(parent, at, std::move(parts));
    return true;
  }

  // The pending blocks become items: a cell gets a list inside it, sibling blocks (with the
  // white space and comments between them) share one new list. Each parent's children are
  // rebuilt in one pass, so many groups in one parent cost no search per group.
  bool Wrap() {
    if (FPending.empty()) return false;
    // Blocks are erased from this set as they are handled, so what is left in it is still to be
    // wrapped.
    std::unordered_set<const THtmlNode*> pending(FPending.begin(), FPending.end());
    std::vector<THtmlNode*> parents;
    std::unordered_set<const THtmlNode*> seen;
    // The parents are collected up front because a block's Parent changes once it is put into a
    // list.
    for (THtmlNode* b : FPending)
      if (seen.insert(b->Parent).second) parents.push_back(b->Parent);
    for (THtmlNode* parent : parents) {
      auto& kids = parent->Children;
      std::vector<std::unique_ptr<THtmlNode>> out;
      out.reserve(kids.size());
      // The loop has no step of its own: each branch moves i on, by one child or past a whole
      // group.
      for (size_t i = 0; i < kids.size();) {
        ++tListWork.Visits;
        THtmlNode* b = kids[i].get();
        if (pending.count(b) == 0) {
          out.push_back(std::move(kids[i++]));
          continue;
        }
        // The cell keeps its tag, and all its content becomes a single item of a new list inside
        // it.
        if (IsCellBlock(b)) {
          auto list = NewElement(FListTag);
          THtmlNode* item = list->AppendChild(NewElement(u"li"));
          MoveAllChildren(b, item);
          b->AppendChild(std::move(list));
          pending.erase(b);
          out.push_back(std::move(kids[i++]));
          continue;
        }
        // end moves on just when another pending block is found, so white space behind the last
        // block stays outside the list. For p, blank, p, blank, h1 with both p pending, end is 2,
        // the list takes children 0 to 2 and the loop goes on at 3.
        size_t end = i;
        for (size_t j = i + 1; j < kids.size(); ++j) {
          ++tListWork.Visits;
          const THtmlNode* n = kids[j].get();
          if (pending.count(n) != 0) {
            end = j;
          } else if (!((n->Kind == hnText && TrimmedView(n->Text).empty()) || n->Kind == hnComment)) {
            break;
          }
        }
        auto list = NewElement(FListTag);
        // The list is pushed into out directly, so nothing else sets its parent.
        list->Parent = parent;
        for (size_t j = i; j <= end; ++j) {
          THtmlNode* n = kids[j].get();
          // erase doubles as the test: it returns 1 for a pending block and 0 for the white space
          // and comments between them, which move into the list unchanged. The old tag must be
          // saved before TagName is overwritten.
          if (pending.erase(n) != 0) {
            n->Attributes.Add(kSourceTag, AsciiLowerText(n->TagName));
            n->TagName = u"li";
            n->SyntaxModified = true;
          }
          list->AppendChild(std::move(kids[j]));
        }
        out.push_back(std::move(list));
        i = end + 1;
      }
      kids = std::move(out);
      parent->SyntaxModified = true;
    }
    return true;
  }
};

// Relies on the bullet styles and the numbered styles each being consecutive in the enum. For
// styles outside both ranges, such as automatic and none, it returns helkNone, meaning that no
// particular kind of list is required.
THtmlEditorListKind NeededKind(THtmlEditorListStyle s) {
  if (s >= helsDisc && s <= helsSquare) return helkBullet;
  if (s >= helsDecimal && s <= helsUpperRoman) return helkNumbered;
  return helkNone;
}

// Whether every block is an item of one and the same ol; that list.
THtmlNode* CommonOrderedList(const std::vector<THtmlNode*>& blocks) {
  THtmlNode* list = nullptr;
  for (THtmlNode* b : blocks) {
    if (ListKindOfBlock(b) != helkNumbered) return nullptr;
    if (list != nullptr && b->Parent != list) return nullptr;
    list = b->Parent;
  }
  return list;
}

}  // namespace

namespace zef::html::detail {
const TListWork& LastListWork() { return tListWork; }
}  // namespace zef::html::detail

// The table is indexed by the enum value, so its order must follow THtmlEditorListStyle. Values
// past its end give an empty name.
std::u16string_view ListStyleTypeName(THtmlEditorListStyle AStyle) {
  static constexpr std::u16string_view kNames[] = {u"",
                                                   u"disc",
                                                   u"circle",
                                                   u"square",
                                                   u"decimal",
                                                   u"decimal-leading-zero",
                                                   u"lower-alpha",
                                                   u"upper-alpha",
                                                   u"lower-roman",
                                                   u"upper-roman",
                                                   u"none"};
  return AStyle < std::size(kNames) ? kNames[AStyle] : std::u16string_view();
}

// Sets AStyle to helsAutomatic on failure, so the output is defined either way. The two latin
// names are aliases of the alpha styles and are missing from the name table, so they are matched
// by hand.
bool ParseListStyleType(std::u16string_view AText, THtmlEditorListStyle& AStyle) {
  AStyle = helsAutomatic;
  const std::u16string v = AsciiLowerText(TrimmedView(AText));
  if (v.empty()) return false;
  if (v == u"lower-latin") {
    AStyle = helsLowerAlpha;
    return true;
  }
  if (v == u"upper-latin") {
    AStyle = helsUpperAlpha;
    return true;
  }
  for (uint8_t s = helsDisc; s <= helsNone; ++s)
    if (v == ListStyleTypeName(THtmlEditorListStyle(s))) {
      AStyle = THtmlEditorListStyle(s);
      return true;
    }
  return false;
}

// Reads the old type attribute. In a ul the words match in any case, and their position is added
// to helsDisc, so "square" at index 2 gives helsSquare. In other lists the first character decides
// and its case matters: "a" and "A" are different styles.
bool ListStyleFromTypeAttribute(const THtmlNode* AList, std::u16string_view AValue, THtmlEditorListStyle& AStyle) {
  AStyle = helsAutomatic;
  const std::u16string_view v = TrimmedView(AValue);
  if (v.empty()) return false;
  if (IsTag(AList, u"ul")) {
    const int i = AsciiIndexText(v, {u"disc", u"circle", u"square"});
    if (i < 0) return false;
    AStyle = THtmlEditorListStyle(helsDisc + i);
    return true;
  }
  switch (v[0]) {
    case u'1': AStyle = helsDecimal; return true;
    case u'a': AStyle = helsLowerAlpha; return true;
    case u'A': AStyle = helsUpperAlpha; return true;
    case u'i': AStyle = helsLowerRoman; return true;
    case u'I': AStyle = helsUpperRoman; return true;
    default: return false;
  }
}

bool IsListBlockCandidate(const THtmlNode* ANode) {
  return ANode != nullptr && ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName, {u"p", u"div", u"blockquote", u"pre", u"h1", u"h2", u"h3", u"h4", u"h5",
                                         u"h6", u"li", u"td", u"th", u"dd", u"dt"});
}

// An li whose parent is neither ul nor ol counts as no list, and Check refuses to toggle it.
THtmlEditorListKind ListKindOfBlock(const THtmlNode* ABlock) {
  if (!IsTag(ABlock, u"li")) return helkNone;
  if (IsTag(ABlock->Parent, u"ul")) return helkBullet;
  if (IsTag(ABlock->Parent, u"ol")) return helkNumbered;
  return helkNone;
}

// The first source that yields a known style wins: the item's inline style, the item's type, the
// list's inline style, the list's type. A value that cannot be parsed does not end the search but
// falls through to the next source.
THtmlEditorListStyle ListStyleOfItem(const THtmlNode* AItem) {
  THtmlEditorListStyle s = helsAutomatic;
  if (AItem == nullptr) return s;
  const THtmlNode* list = AItem->Parent;
  std::u16string v;
  if (TryGetInlineStyleProperty(AItem->Attributes.Values(u"style"), u"list-style-type", v) && ParseListStyleType(v, s))
    return s;
  if (ListStyleFromTypeAttribute(list, AItem->Attr(u"type"), s)) return s;
  if (list == nullptr || list->Kind != hnElement) return helsAutomatic;
  if (TryGetInlineStyleProperty(list->Attributes.Values(u"style"), u"list-style-type", v) && ParseListStyleType(v, s))
    return s;
  if (ListStyleFromTypeAttribute(list, list->Attr(u"type"), s)) return s;
  return helsAutomatic;
}

// The remembered tag is accepted just when it is one of the listed block tags, because the
// attribute can come from the document itself. Without it, an item holding a block element, such
// as a nested ul, becomes a div, as a p cannot contain blocks in HTML. An item with plain text
// becomes a p.
std::u16string RestoredListItemTag(const THtmlNode* AItem) {
  const std::u16string source = AsciiLowerText(AItem->Attr(kSourceTag));
  if (AsciiMatchText(source, {u"p", u"div", u"blockquote", u"pre", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}))
    return source;
  for (const auto& c : AItem->Children)
    if (c->Kind == hnElement &&
        AsciiMatchText(c->TagName, {u"address", u"article", u"aside", u"blockquote", u"div", u"dl", u"fieldset",
                                    u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
                                    u"header", u"main", u"nav", u"ol", u"p", u"pre", u"section", u"table", u"ul"}))
      return u"div";
  return u"p";
}

// Every text in the range must have a list block; a single one without it fails the call and
// empties ABlocks. Blocks are listed once each, in the order their first text is met. A true
// result means at least one block, so callers may use front() unchecked.
bool THtmlDomDocument::CollectListBlocks(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                         int32_t AEndOffset, std::vector<THtmlNode*>& ABlocks) {
  ABlocks.clear();
  tListWork = {};
  THtmlNode *s = nullptr, *e = nullptr;
  int32_t so = 0, eo = 0;
  std::vector<THtmlNode*> texts;
  if (!ResolveNormalizedRange(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, s, so, e, eo) ||
      s->Kind != hnText || e->Kind != hnText || !TextNodesBetween(*this, s, e, texts))
    return false;
  TBlockFinder finder;
  std::unordered_set<const THtmlNode*> listed;
  for (THtmlNode* t : texts) {
    THtmlNode* b = finder.Find(t);
    if (b == nullptr || !IsListBlockCandidate(b)) {
      ABlocks.clear();
      return false;
    }
    if (listed.insert(b).second) ABlocks.push_back(b);
  }
  // Blocks inside one another are refused. This happens when the range runs from the text of an
  // item into a list nested in that item: both the outer and the inner li would be collected.
  if (ABlocks.empty() || AnyNodeInsideAnother(ABlocks, tListWork.Visits)) {
    ABlocks.clear();
    return false;
  }
  return true;
}

// Plain paragraphs also return true, with helkNone; false means that the range gave no blocks. The
// first differing block settles the answer as helkMixed.
bool THtmlDomDocument::QueryListKindById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                         int32_t AEndOffset, THtmlEditorListKind& AListKind) {
  AListKind = helkNone;
  std::vector<THtmlNode*> blocks;
  if (!CollectListBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  AListKind = ListKindOfBlock(blocks.front());
  for (size_t i = 1; i < blocks.size(); ++i)
    if (ListKindOfBlock(blocks[i]) != AListKind) {
      AListKind = helkMixed;
      break;
    }
  return true;
}

bool THtmlDomDocument::ToggleListById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                      int32_t AEndOffset, THtmlEditorListKind AListKind) {
  if (AListKind != helkBullet && AListKind != helkNumbered) return false;
  std::vector<THtmlNode*> blocks;
  if (!CollectListBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  // Check comes first so that a refused toggle leaves the document untouched. New lists and items
  // may have been created by Apply, so node ids are assigned before the change is announced.
  TListToggle toggle(std::move(blocks), AListKind == helkBullet ? u"ul" : u"ol");
  if (!toggle.Check() || !toggle.Apply()) return false;
  AssignNodeIds(Root());
  MarkModified();
  return true;
}

// Needs list items: a paragraph at the front makes it fail. Items that differ in style give
// helsMixed with a true result.
bool THtmlDomDocument::QueryListStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                          int32_t AEndOffset, THtmlEditorListStyle& AListStyle) {
  AListStyle = helsAutomatic;
  std::vector<THtmlNode*> blocks;
  if (!CollectListBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks) ||
      ListKindOfBlock(blocks.front()) == helkNone)
    return false;
  const THtmlEditorListStyle first = ListStyleOfItem(blocks.front());
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (ListKindOfBlock(blocks[i]) == helkNone) return false;
    if (ListStyleOfItem(blocks[i]) != first) {
      AListStyle = helsMixed;
      return true;
    }
  }
  AListStyle = first;
  return true;
}

bool THtmlDomDocument::SetListStyleById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                        int32_t AEndOffset, THtmlEditorListStyle AListStyle) {
  if (AListStyle > helsNone) return false;
  const THtmlEditorListKind needed = NeededKind(AListStyle);
  // Remembered to find out later whether the toggle below has already marked the document as
  // modified.
  const uint64_t revision = Revision();
  THtmlEditorListKind current = helkNone;
  if (!QueryListKindById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, current)) return false;
  if (needed != helkNone) {
    // The toggle is skipped when the kind already fits, since it would then switch the list off. A
    // mixed selection is brought to the needed kind, because not all of its blocks are in the
    // target list.
    if (current != needed && !ToggleListById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, needed)) return false;
  } else if (current != helkBullet && current != helkNumbered) {
    return false;
  }
  std::vector<THtmlNode*> blocks;
  // Collected again because the toggle may have changed the tree: a table cell that was a block
  // before now holds an li, and that li is the block to style.
  if (!CollectListBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  for (const THtmlNode* b : blocks)
    if (ListKindOfBlock(b) == helkNone) return false;
  const std::u16string_view name = ListStyleTypeName(AListStyle);
  bool changed = false;
  for (THtmlNode* b : blocks) {
    bool itemChanged = false;
    const std::u16string old = b->Attributes.Values(u"style");
    const std::u16string style = SetInlineStyleProperty(old, u"list-style-type", name);
    // The automatic style must also clear the type attribute, or ListStyleOfItem would go on
    // reading a style from it. For the other styles the inline property takes precedence over
    // type, so the attribute may stay.
    if (AListStyle == helsAutomatic) {
      const int t = b->Attributes.IndexOfName(u"type");
      if (t >= 0) {
        b->Attributes.Delete(static_cast<size_t>(t));
        itemChanged = true;
      }
    }
    if (style != old) {
      b->Attributes.SetValues(u"style", style);
      itemChanged = true;
    }
    if (itemChanged) b->SyntaxModified = true;
    changed = changed || itemChanged;
  }
  // Marks the document just when the toggle has not done so, so the command counts as one
  // modification. A toggle alone still makes the result true, even if no style attribute had to
  // change.
  if (changed && Revision() == revision) MarkModified();
  return changed || Revision() != revision;
}

bool THtmlDomDocument::QueryOrderedListStartById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                 int32_t AEndOffset, int32_t& AStart, bool& AExplicit,
                                                 bool& AReversed) {
  AStart = 1;
  AExplicit = false;
  AReversed = false;
  std::vector<THtmlNode*> blocks;
  if (!CollectListBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  const THtmlNode* list = CommonOrderedList(blocks);
  if (list == nullptr) return false;
  AReversed = list->Attributes.IndexOfName(u"reversed") >= 0;
  int32_t start = 0;
  // Parsed into a local, so a missing or unreadable start leaves AStart at its default of 1.
  // AExplicit tells a written start of 1 from that default.
  if (TryStrToInt(Utf16ToUtf8(list->Attr(u"start")), start)) {
    AExplicit = true;
    AStart = start;
  } else if (AReversed) {
    // A reversed list counts down to 1, so without a start its first number is the number of its
    // own items: 5 for five li children. Items of nested lists are not counted.
    int32_t count = 0;
    for (const auto& c : list->Children) count += IsTag(c.get(), u"li") ? 1 : 0;
    AStart = count;
  }
  return true;
}

bool THtmlDomDocument::SetOrderedListStartById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                               int32_t AEndOffset, int32_t AStart) {
  // Both limits are allowed values; anything beyond them is refused before the document is looked
  // at.
  if (AStart < -1000000 || AStart > 1000000) return false;
  std::vector<THtmlNode*> blocks;
  if (!CollectListBlocks(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, blocks)) return false;
  THtmlNode* list = CommonOrderedList(blocks);
  if (list == nullptr) return false;
  const std::u16string text = Utf8ToUtf16(std::to_string(AStart));
  // The text is compared, not the number, so a start written as "05" is rewritten to "5" and
  // counts as a change.
  if (list->Attributes.IndexOfName(u"start") >= 0 && AsciiSameText(list->Attributes.Values(u"start"), text))
    return false;
  list->Attributes.SetValues(u"start", text);
  list->SyntaxModified = true;
  // No node is added or moved here, so ids need no new assignment, unlike after a toggle.
  MarkModified();
  return true;
}
