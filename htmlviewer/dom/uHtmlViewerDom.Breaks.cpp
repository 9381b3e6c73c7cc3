// Paragraph and line breaks, deletion one step at a time, and the structural tab of lists and
// table cells.
#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/text/uEmojiCore.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

namespace {

// ProtectLeadingSpaces writes this character at the start of a new paragraph, and
// IsBlankForDeletion reads it back as an ordinary space.
constexpr char16_t kNoBreakSpace = 0x00A0;

using zef::html::detail::IsTag;

bool IsListElement(const THtmlNode* n) { return IsTag(n, u"ul") || IsTag(n, u"ol"); }

bool IsCellElement(const THtmlNode* n) { return IsTag(n, u"td") || IsTag(n, u"th"); }

// A null node or a text node gives false, so callers can pass any child or ancestor without
// testing it first.
bool IsPlaceholderElement(const THtmlNode* n) {
  return n != nullptr && n->Kind == hnElement && AsciiSameText(n->Attr(u"data-zef-editor-placeholder"), u"1");
}

// Whitespace between tags counts as no content, which lets the searches below pass over the
// indentation of the markup.
bool IsContentText(std::u16string_view s) { return !TrimmedView(s).empty(); }

bool TryReadInteger(std::u16string_view s, int64_t& v) {
  return TryStrToInt64(Utf16ToUtf8(TrimmedView(s)), v);
}

// Compares positions among children, so the answer means something only for two nodes under the
// same parent. DeleteAtById checks that before it asks.
bool IsBefore(const THtmlNode* a, const THtmlNode* b) { return IndexOfChild(a) < IndexOfChild(b); }

// The first (forward) or last content text of the subtree, never inside a placeholder.
THtmlNode* FindContentText(THtmlNode* top, bool forward) {
  // A start node that itself lies in a placeholder is refused here, because the walk below looks
  // downwards and would not notice it.
  if (top == nullptr || FindPlaceholderAncestor(top) != nullptr) return nullptr;
  // An explicit stack replaces recursion, so deeply nested markup cannot exhaust the call stack.
  // Children are pushed in the reverse of the wanted order: forwards, for children A and B, B is
  // pushed first and A is popped first.
  std::vector<THtmlNode*> stack{top};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // Skipping the element before its children are pushed keeps the whole placeholder subtree out
    // of the search.
    if (IsPlaceholderElement(n)) continue;
    if (n->Kind == hnText && IsContentText(n->Text)) return n;
    if (forward)
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    else
      for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return nullptr;
}

void SetCaret(THtmlNode*& ACaretNode, int32_t& ACaretOffset, THtmlNode* node, size_t offset) {
  ACaretNode = node;
  ACaretOffset = static_cast<int32_t>(offset);
}

// A null node is accepted and leaves the caret null at offset 0. Callers rely on this: they pass a
// search result straight in and then test the caret to decide whether a placeholder is needed.
void SetCaretAtEnd(THtmlNode*& ACaretNode, int32_t& ACaretOffset, THtmlNode* node) {
  ACaretNode = node;
  ACaretOffset = node != nullptr ? static_cast<int32_t>(node->Text.size()) : 0;
}

bool InTabElement(THtmlNode* n) { return FindEditorTabElement(n) != nullptr; }

// Compares addresses and does not dereference the wanted pointer, so it can be asked about a node
// that may already have been destroyed.
bool HoldsNode(THtmlNode* top, const THtmlNode* wanted) {
  std::vector<THtmlNode*> all;
  CollectAllNodes(top, all);
  return std::find(all.begin(), all.end(), wanted) != all.end();
}

// A split inside a placeholder can leave the right-hand text in a blank placeholder that the
// clean-up then drops: the caret must not point at the freed node.
void ForgetDroppedRight(THtmlSplitState& state, THtmlNode* clone) {
  if (state.Right != nullptr && !HoldsNode(clone, state.Right)) state.Right = nullptr;
}

// Gives the caret a target in the right-hand half: the text from the split if it survived, else
// the first content text of the clone, else a new placeholder. It has to run after
// ForgetDroppedRight, as a stale pointer would look like a valid target.
void EnsureRight(THtmlSplitState& state, THtmlNode* clone) {
  if (state.Right != nullptr) return;
  state.Right = FindContentText(clone, true);
  if (state.Right == nullptr) state.Right = AppendPlaceholder(clone);
}

}  // namespace

// ---- Supporting routines ----

std::unique_ptr<THtmlNode> SplitSubtreeAt(THtmlSplitState& AState, THtmlNode* AContainer, THtmlNode* ATextNode,
                                          int32_t AOffset) {
  // Right stays null unless a split really happens. Callers test it together with the returned
  // clone, since an empty clone also comes back when the text is not below the container.
  AState.Right = nullptr;
  auto clone = CloneElementShallow(AContainer);
  // The path test also guarantees that the upward loop below meets the container before it runs
  // past the root.
  if (clone == nullptr || ATextNode == nullptr || ATextNode->Kind != hnText || FindChildOnPath(AContainer, ATextNode) == nullptr)
    return clone;
  // Bottom up, without recursion: every element between the text node and the container is
  // copied shallowly, and each copy takes the lower copy and everything after the path.
  const size_t at = std::min(static_cast<size_t>(std::max(AOffset, 0)), ATextNode->Text.size());
  // The tail is copied out before the node is shortened. "Hello" at offset 2 gives "llo" here and
  // leaves "He" in the original node.
  auto right = NewText(std::u16string_view(ATextNode->Text).substr(at));
  AState.Document->SetNodeText(ATextNode, std::u16string(ATextNode->Text.substr(0, at)));
  // The raw pointer stays valid through the moves below, because they hand over ownership and
  // leave the node at its address.
  AState.Right = right.get();
  std::unique_ptr<THtmlNode> lower = std::move(right);
  THtmlNode* pathChild = ATextNode;
  // For a paragraph holding "a", a bold "Hello" and "c", split at offset 2 of "Hello", the first
  // pass builds a bold copy with "llo". The second puts that into the paragraph copy and moves "c"
  // behind it. The original keeps "a" and a bold "He".
  for (THtmlNode* a = ATextNode->Parent;; a = a->Parent) {
    // The clone made at the top serves as the container's copy. It is moved out once, as the loop
    // ends in that same pass.
    std::unique_ptr<THtmlNode> copy = a == AContainer ? std::move(clone) : CloneElementShallow(a);
    copy->AppendChild(std::move(lower));
    // The path child stays in the original as its left half, so its index marks the last child to
    // keep.
    const int32_t i = IndexOfChild(pathChild);
    std::vector<std::unique_ptr<THtmlNode>> after;
    for (size_t k = static_cast<size_t>(i) + 1; k < a->Children.size(); ++k) after.push_back(std::move(a->Children[k]));
    // The moves above leave null pointers in the child list. They are cut off before anything
    // walks the list.
    a->Children.resize(static_cast<size_t>(i) + 1);
    for (auto& c : after) copy->AppendChild(std::move(c));
    lower = std::move(copy);
    if (a == AContainer) break;
    pathChild = a;
  }
  return lower;
}

void ClearScaffoldMarksUpward(THtmlNode* ANode) {
  // The walk goes on to the root after a hit, so marks on several nested ancestors are cleared in
  // one call.
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    const int i = n->Attributes.IndexOfName(u"data-zef-editor-scaffold");
    if (i < 0) continue;
    // The index is looked up again after each deletion, because deleting shifts the later
    // attributes. Repeated attributes of the same name go as well.
    while (n->Attributes.IndexOfName(u"data-zef-editor-scaffold") >= 0)
      n->Attributes.Delete(static_cast<size_t>(n->Attributes.IndexOfName(u"data-zef-editor-scaffold")));
    // Reached only for elements that carried the mark; the other ancestors keep their modified
    // state.
    n->SyntaxModified = true;
  }
}

// Ordinary spaces at the start of a block collapse when HTML is laid out, so the space the caret
// stood before would vanish. The leading run becomes one no-break space: three spaces and "ab"
// turn into one no-break space and "ab", and a text of spaces alone becomes a single no-break
// space.
void ProtectLeadingSpaces(THtmlSplitState& AState) {
  THtmlNode* r = AState.Right;
  if (r == nullptr || r->Text.empty() || r->Text[0] != u' ') return;
  const size_t n = r->Text.find_first_not_of(u' ');
  std::u16string text(1, kNoBreakSpace);
  if (n != std::u16string::npos) text.append(r->Text, n);
  AState.Document->SetNodeText(r, text);
  r->EditorLeadingSpace = true;
}

// A break at the end of a text leaves an empty right-hand text, which this swaps for a placeholder
// the caret can stand in. A Right that is null, has text or has no parent is left as it is.
void ReplaceEmptyTextByPlaceholder(THtmlSplitState& AState) {
  THtmlNode* r = AState.Right;
  if (r == nullptr || r->Kind != hnText || !r->Text.empty() || r->Parent == nullptr) return;
  THtmlNode* parent = r->Parent;
  // The placeholder goes in while the empty text still marks the position. Right is redirected
  // below, since its old node is removed.
  THtmlNode* text = InsertPlaceholder(parent, IndexOfChild(r));
  DeleteFromParent(r);
  parent->SyntaxModified = true;
  AState.Right = text;
}

// The nearest boundary wins. Text directly in a cell, or in inline elements there, yields the
// cell, while text in a paragraph inside the cell yields null, so that paragraph is split in the
// usual way.
THtmlNode* FindEnclosingCell(THtmlNode* ANode) {
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent) {
    if (IsCellElement(n)) return n;
    if (IsParagraphBlock(n)) return nullptr;
  }
  return nullptr;
}

// Looks at the direct children of the cell. The paragraph break asks this before wrapping the two
// halves in paragraphs, which cannot hold block elements such as these.
bool IsInlineOnlyCell(const THtmlNode* ANode) {
  if (!IsCellElement(ANode)) return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement &&
        AsciiMatchText(c->TagName, {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"div",
                                    u"dl", u"dt", u"fieldset", u"figure", u"footer", u"form", u"h1", u"h2", u"h3",
                                    u"h4", u"h5", u"h6", u"header", u"hr", u"main", u"nav", u"ol", u"p", u"pre",
                                    u"section", u"table", u"ul"}))
      return false;
  return true;
}

// Null counts as blank. A subtree with an atom is not blank even without text, so a paragraph
// holding just an object is not deleted as an empty one.
bool IsBlankForDeletion(const THtmlNode* ANode) {
  if (ANode == nullptr) return true;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (IsEditorAtomNode(n)) return false;
    if (n->Kind == hnText) {
      std::u16string t = n->Text;
      // Mapping no-break spaces to plain ones makes a paragraph holding nothing else count as
      // empty, including one whose space came from ProtectLeadingSpaces.
      std::replace(t.begin(), t.end(), kNoBreakSpace, u' ');
      if (IsContentText(t)) return false;
    }
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return true;
}

THtmlNode* FindFirstContentTextNode(THtmlNode* ANode) { return FindContentText(ANode, true); }
THtmlNode* FindLastContentTextNode(THtmlNode* ANode) { return FindContentText(ANode, false); }

// Finds the user-visible character next to an offset, so that a deletion does not cut a surrogate
// pair or a combined sequence in half. The result is the half-open range from AStart to AEnd in
// UTF-16 units, and both are 0 on failure.
bool FindGraphemeCluster(std::u16string_view AText, int32_t AOffset, bool ABackwards, int32_t& AStart, int32_t& AEnd) {
  AStart = 0;
  AEnd = 0;
  const int64_t length = static_cast<int64_t>(AText.size());
  if (ABackwards ? AOffset <= 0 : AOffset >= length) return false;
  if (AOffset < 0 && !ABackwards) return false;
  const size_t offset = static_cast<size_t>(AOffset);
  size_t pos = 0;
  // Clusters are walked from the start of the text, because where one begins depends on the one
  // before.
  while (pos < AText.size()) {
    const size_t s = pos;
    const size_t e = GraphemeClusterEnd(AText, s);
    // With clusters 0 to 1 and 1 to 3, offset 1 gives 0 to 1 backwards and 1 to 3 forwards. Offset
    // 2 lies inside the second cluster and gives 1 to 3 both ways.
    if (ABackwards ? (s < offset && offset <= e) : (s <= offset && offset < e)) {
      AStart = static_cast<int32_t>(s);
      AEnd = static_cast<int32_t>(e);
      return true;
    }
    // A cluster that does not advance would loop forever, so the search gives up instead.
    if (e <= s) break;
    pos = e;
  }
  return false;
}

// Removes placeholders below the node, not the node itself. Pointers into a removed placeholder
// are dead afterwards, so callers that hold a caret node must know beforehand whether it lay in
// one.
void StripPlaceholders(THtmlNode* ANode) {
  if (ANode == nullptr) return;
  std::vector<THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // Erasing comes before the children are pushed, so no destroyed node lands on the stack.
    std::erase_if(n->Children, [](const std::unique_ptr<THtmlNode>& c) { return IsPlaceholderElement(c.get()); });
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
}

// Returns the nearest paragraph block among the siblings. Other siblings, such as whitespace text
// between paragraphs, are stepped over.
THtmlNode* FindSiblingParagraphBlock(THtmlNode* ABlock, bool ABackwards) {
  const int32_t i = IndexOfChild(ABlock);
  // This test comes first because the parent is dereferenced on the next line.
  if (i < 0) return nullptr;
  const auto& kids = ABlock->Parent->Children;
  if (ABackwards) {
    for (int32_t k = i - 1; k >= 0; --k)
      if (IsParagraphBlock(kids[static_cast<size_t>(k)].get())) return kids[static_cast<size_t>(k)].get();
  } else {
    for (size_t k = static_cast<size_t>(i) + 1; k < kids.size(); ++k)
      if (IsParagraphBlock(kids[k].get())) return kids[k].get();
  }
  return nullptr;
}

THtmlNode* FindPreviousListItem(THtmlNode* AList, int32_t AIndex) {
  if (AList == nullptr) return nullptr;
  // The search starts one before AIndex, so the item at that index is not its own predecessor. An
  // index past the end is cut to the child count.
  for (int32_t k = std::min<int32_t>(AIndex, static_cast<int32_t>(AList->Children.size())) - 1; k >= 0; --k)
    if (IsTag(AList->Children[static_cast<size_t>(k)].get(), u"li")) return AList->Children[static_cast<size_t>(k)].get();
  return nullptr;
}

THtmlNode* FindLastChildByTag(THtmlNode* ANode, std::u16string_view ATag) {
  if (ANode == nullptr) return nullptr;
  for (size_t k = ANode->Children.size(); k-- > 0;)
    if (IsTag(ANode->Children[k].get(), ATag)) return ANode->Children[k].get();
  return nullptr;
}

// Replays the numbering from the top of the list, since an item's number depends on those before
// it. With start 3 and a value of 10 on the second item, three items get 3, 10 and 11.
bool GetOrderedListItemNumber(const THtmlNode* AList, const THtmlNode* AItem, int64_t& ANumber) {
  ANumber = 0;
  if (!IsTag(AList, u"ol")) return false;
  int64_t count = 0;
  for (const auto& c : AList->Children) count += IsTag(c.get(), u"li");
  const bool reversed = AList->Attributes.IndexOfName(u"reversed") >= 0;
  int64_t current = 0;
  // A missing or unreadable start falls back to 1, or in a reversed list to the item count, so
  // three reversed items run 3, 2, 1.
  if (!TryReadInteger(AList->Attr(u"start"), current)) current = reversed ? count : 1;
  const int64_t step = reversed ? -1 : 1;
  for (const auto& c : AList->Children) {
    if (!IsTag(c.get(), u"li")) continue;
    int64_t v = 0;
    if (TryReadInteger(c->Attr(u"value"), v)) current = v;
    if (c.get() == AItem) {
      ANumber = current;
      return true;
    }
    // Wraps instead of overflowing on a hostile start or value.
    current = static_cast<int64_t>(static_cast<uint64_t>(current) + static_cast<uint64_t>(step));
  }
  return false;
}

void SetListItemValue(THtmlNode* AItem, int64_t ANumber) {
  if (AItem == nullptr) return;
  const std::u16string text = Utf8ToUtf16(std::to_string(ANumber));
  const int i = AItem->Attributes.IndexOfName(u"value");
  // An equal value is left alone, so the item is not marked as modified for nothing.
  if (i >= 0 && AItem->Attributes.ValueFromIndex(static_cast<size_t>(i)) == text) return;
  AItem->Attributes.SetValues(u"value", text);
  AItem->SyntaxModified = true;
}

// ---- Paragraph and line breaks ----

namespace {

// The break in an empty list item: outdent in a nested list, else the item leaves the list as
// a paragraph and the items after it go on in a list of their own.
bool BreakEmptyListItem(THtmlDomDocument& doc, THtmlNode* item, THtmlNode* caretText, int32_t caretOffset,
                        THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  THtmlNode* list = item->Parent;
  if (!IsListElement(list) || list->Parent == nullptr) return false;
  // A list directly inside a list item is nested, so the break acts as a backwards structural tab.
  // The caret is copied out only once that has succeeded.
  if (IsTag(list->Parent, u"li")) {
    bool changed = false;
    THtmlNode* c = nullptr;
    int32_t co = 0;
    if (!doc.HandleStructuralTabById(caretText->NodeId, caretOffset, true, c, co, changed) || !changed) return false;
    ACaretNode = c;
    ACaretOffset = co;
    return true;
  }
  THtmlNode* g = list->Parent;
  const int32_t i = IndexOfChild(item);
  bool before = false;
  // Decides whether the original list survives: without an earlier item it would be left with no
  // items at all.
  for (int32_t k = 0; k < i; ++k) before = before || IsTag(list->Children[static_cast<size_t>(k)].get(), u"li");
  THtmlNode* next = nullptr;
  for (size_t k = static_cast<size_t>(i) + 1; k < list->Children.size() && next == nullptr; ++k)
    if (IsTag(list->Children[k].get(), u"li")) next = list->Children[k].get();
  int64_t number = 0;
  // The number must be read while the list is whole, as the count and the preceding items feed
  // into it. In a list 1 to 4 with the break in item 3, the following item reports 4, and the
  // second list starts with that value.
  const bool numbered = next != nullptr && GetOrderedListItemNumber(list, next, number);
  // Everything after the item is taken, including nodes that are not list items, so whitespace and
  // comments keep their place.
  std::vector<std::unique_ptr<THtmlNode>> taken;
  for (size_t k = static_cast<size_t>(i) + 1; k < list->Children.size(); ++k) taken.push_back(std::move(list->Children[k]));
  // Drops the emptied slots but keeps the item, which is then detached as the last child.
  list->Children.resize(static_cast<size_t>(i) + 1);
  std::unique_ptr<THtmlNode> li = list->DetachChild(item);
  std::unique_ptr<THtmlNode> rest;
  if (next != nullptr) {
    // The second list is a shallow copy, so it has the same tag as the first. Without a following
    // item no second list is made, and the leftover nodes go straight behind the new paragraph.
    rest = CloneElementShallow(list);
    for (auto& c : taken) rest->AppendChild(std::move(c));
    taken.clear();
    if (numbered) SetListItemValue(next, number);
  }
  int32_t at = IndexOfChild(list);
  if (before) {
    list->SyntaxModified = true;
    // The original list stays, so insertion starts one position behind it.
    ++at;
  } else {
    // With no earlier item the list itself is removed, and what preceded the item moves up into
    // its place. The counter advances with each node, so the paragraph lands after them.
    std::unique_ptr<THtmlNode> old = g->DetachChild(list);
    for (auto& c : old->Children) InsertChildAt(g, at++, std::move(c));
    old->Children.clear();
  }
  // The item is renamed in place rather than rebuilt, which keeps its children, and with them the
  // caret text, alive.
  li->TagName.assign(1, u'p');
  li->SyntaxModified = true;
  while (li->Attributes.IndexOfName(u"data-zef-editor-scaffold") >= 0)
    li->Attributes.Delete(static_cast<size_t>(li->Attributes.IndexOfName(u"data-zef-editor-scaffold")));
  InsertChildAt(g, at++, std::move(li));
  if (rest != nullptr)
    InsertChildAt(g, at, std::move(rest));
  else
    for (auto& c : taken) InsertChildAt(g, at++, std::move(c));
  g->SyntaxModified = true;
  // Ids are assigned from the common parent once every piece is in place, which covers the
  // paragraph and both lists.
  doc.AssignNodeIds(g);
  doc.MarkModified();
  ACaretNode = caretText;
  ACaretOffset = std::min(caretOffset, static_cast<int32_t>(caretText->Text.size()));
  return true;
}

// A break over a selection deletes it first: the text and offset the break then goes at.
bool CollapseToText(THtmlDomDocument* ADoc, THtmlNode* s, int32_t so, THtmlNode* e, int32_t eo, THtmlNode*& AText,
                    int32_t& AOffset) {
  if (!OrderTextRange(ADoc, s, so, e, eo)) return false;
  AText = s;
  AOffset = so;
  // An empty range is already a caret, so nothing is replaced and the document is untouched.
  if (s == e && so == eo) return true;
  THtmlNode* c = nullptr;
  int32_t co = 0;
  // Both breaks split a text node, so a deletion that leaves the caret elsewhere counts as
  // failure.
  if (!ADoc->ReplaceEditorRangeById(s->NodeId, so, e->NodeId, eo, u"", c, co) || c == nullptr || c->Kind != hnText)
    return false;
  AText = c;
  AOffset = std::clamp(co, 0, static_cast<int32_t>(c->Text.size()));
  return true;
}

}  // namespace

bool THtmlDomDocument::InsertParagraphBreakById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                                int32_t AEndOffset, THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  uint64_t si = 0, ei = 0;
  int32_t so = 0, eo = 0;
  // Normalising can answer with other ids than those passed in, so the nodes are looked up from
  // its results.
  if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, si, so, ei, eo)) return false;
  THtmlNode* s = FindNodeById(si);
  THtmlNode* e = FindNodeById(ei);
  THtmlNode* t = nullptr;
  int32_t offset = 0;
  if (!CollapseToText(this, s, so, e, eo, t, offset)) return false;
  return InsertParagraphBreakAtText(*this, t, offset, ACaretNode, ACaretOffset);
}

// Splits the paragraph around the text into two siblings, or turns the bare content of a table
// cell into two paragraphs. On success the caret is at the start of the second half; on the early
// refusals it stays null.
bool InsertParagraphBreakAtText(THtmlDomDocument& ADocument, THtmlNode* AText, int32_t AOffset,
                                THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* t = AText;
  const int32_t offset = AOffset;
  if (!IsNodeInDocument(&ADocument, t) || t->Kind != hnText || offset < 0 ||
      static_cast<size_t>(offset) > t->Text.size())
    return false;
  THtmlSplitState state{&ADocument, nullptr};
  // A cell bounds its paragraphs: a block around the whole table is not split through it.
  THtmlNode* cell = FindEnclosingCell(t);
  THtmlNode* block = cell == nullptr ? FindParagraphBlock(t) : nullptr;
  if (block != nullptr) {
    if (block->Parent == nullptr) return false;
    // An item without content is not split: that would only add another empty item, and the break
    // is how the user leaves the list.
    if (IsTag(block, u"li") && !HasMeaningfulContent(block))
      return BreakEmptyListItem(ADocument, block, t, offset, ACaretNode, ACaretOffset);
    std::unique_ptr<THtmlNode> clone = SplitSubtreeAt(state, block, t, offset);
    if (clone == nullptr || state.Right == nullptr) return false;
    // The copy goes directly behind the original, so the left half keeps its node and position.
    THtmlNode* c = InsertChildAt(block->Parent, IndexOfChild(block) + 1, std::move(clone));
    ClearScaffoldMarksUpward(block);
    ClearScaffoldMarksUpward(c);
    // Cleaning comes before the placeholders are added below. In the other order the new ones
    // would be candidates for removal.
    RemoveBlankPlaceholders(block);
    RemoveBlankPlaceholders(c);
    ForgetDroppedRight(state, c);
    ProtectLeadingSpaces(state);
    ReplaceEmptyTextByPlaceholder(state);
    // Each half without visible text gets a placeholder, so both paragraphs can take a caret. On
    // the right the caret target moves to it as well.
    if (!HasNonBlankText(block)) AppendPlaceholder(block);
    if (!HasNonBlankText(c)) state.Right = AppendPlaceholder(c);
    EnsureRight(state, c);
    // The split creates nodes without ids. They are assigned after the last insertion, because
    // later edits address nodes by id.
    ADocument.AssignNodeIds(c);
    ADocument.AssignNodeIds(block);
    ADocument.MarkModified();
    SetCaret(ACaretNode, ACaretOffset, state.Right, 0);
    return true;
  }
  // Text outside any paragraph can be split only in a cell with inline content. A cell that
  // already mixes in block elements is refused.
  if (cell == nullptr || !IsInlineOnlyCell(cell)) return false;
  // Here the clone is just a carrier for the right-hand nodes. The cell is not doubled: "ab" and
  // "cd" around the caret become two paragraphs inside the same cell.
  std::unique_ptr<THtmlNode> clone = SplitSubtreeAt(state, cell, t, offset);
  if (clone == nullptr || state.Right == nullptr) return false;
  auto left = NewElement(u"p");
  auto right = NewElement(u"p");
  // The cell must be emptied before the paragraphs are appended, otherwise they would be moved
  // along with its content.
  MoveAllChildren(cell, left.get());
  MoveAllChildren(clone.get(), right.get());
  // The shell is empty by now, so dropping it does not touch the text that Right points to.
  clone.reset();
  THtmlNode* p1 = cell->AppendChild(std::move(left));
  THtmlNode* p2 = cell->AppendChild(std::move(right));
  cell->SyntaxModified = true;
  for (THtmlNode* p : {p1, p2}) {
    // The walk upwards also clears a mark on the cell and its ancestors.
    ClearScaffoldMarksUpward(p);
    RemoveBlankPlaceholders(p);
  }
  ForgetDroppedRight(state, p2);
  ReplaceEmptyTextByPlaceholder(state);
  if (!HasNonBlankText(p1)) AppendPlaceholder(p1);
  if (!HasNonBlankText(p2)) state.Right = AppendPlaceholder(p2);
  EnsureRight(state, p2);
  ADocument.AssignNodeIds(cell);
  ADocument.MarkModified();
  SetCaret(ACaretNode, ACaretOffset, state.Right, 0);
  return true;
}

bool THtmlDomDocument::InsertLineBreakById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                           int32_t AEndOffset, THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* s = FindNodeById(AStartNodeId);
  THtmlNode* e = FindNodeById(AEndNodeId);
  int32_t so = AStartOffset, eo = AEndOffset;
  THtmlNode* t = nullptr;
  int32_t offset = 0;
  if (!CollapseToText(this, s, so, e, eo, t, offset)) return false;
  THtmlNode* p = t->Parent;
  const int32_t i = IndexOfChild(t);
  if (p == nullptr || i < 0) return false;
  // The tail is copied before the node is cut. "abcd" at offset 2 becomes "ab", a br and "cd",
  // with the caret before the "c".
  const std::u16string rest = t->Text.substr(static_cast<size_t>(offset));
  SetNodeText(t, std::u16string(t->Text.substr(0, static_cast<size_t>(offset))));
  InsertChildAt(p, i + 1, NewElement(u"br"));
  THtmlNode* after = InsertChildAt(p, i + 2, NewText(rest));
  // At the end of a text nothing follows the br, so a placeholder is added behind the empty text
  // to give the new line something for the caret.
  THtmlNode* caret = after->Text.empty() ? InsertPlaceholder(p, i + 3) : after;
  p->SyntaxModified = true;
  AssignNodeIds(p);
  MarkModified();
  SetCaret(ACaretNode, ACaretOffset, caret, 0);
  return true;
}

// ---- Deletion ----

namespace {

// Deletes the tab element and joins its text neighbours; the fallback caret is for a tab
// without two text neighbours.
bool DeleteTabElement(THtmlDomDocument& doc, THtmlNode* tab, THtmlNode* block, THtmlNode* fallback,
                      int32_t fallbackOffset, THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  THtmlNode* p = tab->Parent;
  const int32_t i = IndexOfChild(tab);
  auto textAt = [&](int32_t k) -> THtmlNode* {
    if (k < 0 || static_cast<size_t>(k) >= p->Children.size()) return nullptr;
    THtmlNode* n = p->Children[static_cast<size_t>(k)].get();
    return n->Kind == hnText ? n : nullptr;
  };
  // Both neighbours are found before the deletion, while the tab's index still points between
  // them.
  THtmlNode* earlier = textAt(i - 1);
  THtmlNode* later = textAt(i + 1);
  // A caret inside the tab element goes with it.
  for (THtmlNode* n = fallback; n != nullptr; n = n->Parent)
    if (n == tab) fallback = nullptr;
  DeleteFromParent(tab);
  // Joining comes before the fallback caret, because the fallback may be the later text, which is
  // removed by the join.
  if (earlier != nullptr && later != nullptr) {
    // The length before joining is where the two texts meet: "ab" and "cd" give "abcd" with the
    // caret at 2.
    const size_t joint = earlier->Text.size();
    doc.SetNodeText(earlier, earlier->Text + later->Text);
    earlier->SyntaxModified = true;
    DeleteFromParent(later);
    SetCaret(ACaretNode, ACaretOffset, earlier, joint);
  } else if (fallback != nullptr) {
    SetCaret(ACaretNode, ACaretOffset, fallback, static_cast<size_t>(fallbackOffset));
  } else if (earlier != nullptr) {
    SetCaretAtEnd(ACaretNode, ACaretOffset, earlier);
  } else if (later != nullptr) {
    SetCaret(ACaretNode, ACaretOffset, later, 0);
  } else {
    // Nothing is left next to the tab to hold the caret, so the block gets a placeholder.
    SetCaret(ACaretNode, ACaretOffset, AppendPlaceholder(block), 0);
  }
  p->SyntaxModified = true;
  doc.AssignNodeIds(block);
  doc.MarkModified();
  return ACaretNode != nullptr;
}

THtmlNode* FindAdjacentBr(THtmlNode* node, THtmlNode* block, bool backwards) {
  // The climb ends at the block, so a br outside the paragraph is not found.
  for (THtmlNode* cur = node; cur != nullptr && cur != block && cur->Parent != nullptr; cur = cur->Parent) {
    const int32_t i = IndexOfChild(cur) + (backwards ? -1 : 1);
    if (i >= 0 && static_cast<size_t>(i) < cur->Parent->Children.size()) {
      THtmlNode* s = cur->Parent->Children[static_cast<size_t>(i)].get();
      if (IsTag(s, u"br")) return s;
    }
  }
  return nullptr;
}

THtmlNode* FindAdjacentAtom(THtmlNode* node, THtmlNode* block, bool backwards) {
  std::vector<THtmlNode*> all;
  // The walk runs over the flattened subtree, so an object is found even when inline elements lie
  // between it and the caret.
  CollectAllNodes(block, all);
  const auto it = std::find(all.begin(), all.end(), node);
  if (it == all.end()) return nullptr;
  const ptrdiff_t at = it - all.begin();
  const ptrdiff_t step = backwards ? -1 : 1;
  for (ptrdiff_t k = at + step; k >= 0 && k < static_cast<ptrdiff_t>(all.size()); k += step) {
    THtmlNode* n = all[static_cast<size_t>(k)];
    if (IsEditorAtomNode(n)) return n;
    // Any text, even an empty one, ends the search: the object is then not directly next to the
    // caret.
    if (n->Kind == hnText) return nullptr;
    // Forwards, the nodes inside an atom come after it in pre-order and were passed over with it.
  }
  return nullptr;
}

// Passes over whitespace-only texts, but stops at texts in placeholders and tab elements. Those
// have to be found even when blank, since they stand for an empty paragraph or a whole tab.
THtmlNode* FindAdjacentContentText(const std::vector<THtmlNode*>& texts, size_t index, bool backwards) {
  if (backwards) {
    for (size_t k = index; k-- > 0;) {
      THtmlNode* n = texts[k];
      if (IsContentText(n->Text) || FindPlaceholderAncestor(n) != nullptr || InTabElement(n)) return n;
    }
  } else {
    for (size_t k = index + 1; k < texts.size(); ++k) {
      THtmlNode* n = texts[k];
      if (IsContentText(n->Text) || FindPlaceholderAncestor(n) != nullptr || InTabElement(n)) return n;
    }
  }
  return nullptr;
}

}  // namespace

// Tries one kind of deletion after another, from the nearest to the farthest: an empty paragraph,
// the tab around the caret, a cluster of the node's own text, a line break, an object, and last
// the text in a neighbouring node or paragraph. The order matters, as each stage assumes that the
// earlier ones found nothing to delete.
bool THtmlDomDocument::DeleteAtById(uint64_t ANodeId, int32_t ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
                                    int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* node = FindNodeById(ANodeId);
  if (!IsNodeInDocument(this, node) || node->Kind != hnText || ATextOffset < 0 ||
      static_cast<size_t>(ATextOffset) > node->Text.size())
    return false;
  THtmlNode* block = FindParagraphBlock(node);
  if (block == nullptr) {
    THtmlNode* cell = node->Parent;
    // Outside a paragraph only blank text directly in a table cell is handled. It is removed and
    // the caret goes to the cell's remaining content, or to a placeholder.
    if (!IsCellElement(cell) || !IsBlankForDeletion(node)) return false;
    DeleteFromParent(node);
    if (ABackwards)
      SetCaretAtEnd(ACaretNode, ACaretOffset, FindLastContentTextNode(cell));
    else
      SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(cell), 0);
    if (ACaretNode == nullptr) SetCaret(ACaretNode, ACaretOffset, AppendPlaceholder(cell), 0);
    cell->SyntaxModified = true;
    AssignNodeIds(cell);
    MarkModified();
    return ACaretNode != nullptr;
  }
  // Recorded now, because later stages strip placeholders and the node may no longer exist when
  // the answer is needed.
  const bool inPlaceholder = FindPlaceholderAncestor(node) != nullptr;

  // An empty paragraph goes as a whole.
  if (IsBlankForDeletion(block) && block->Parent != nullptr) {
    // Without a neighbouring paragraph in that direction the block stays, and the later stages get
    // their turn.
    if (THtmlNode* sibling = FindSiblingParagraphBlock(block, ABackwards)) {
      // The parent is kept in a local because the block is gone after the next line.
      THtmlNode* parent = block->Parent;
      DeleteFromParent(block);
      if (ABackwards)
        SetCaretAtEnd(ACaretNode, ACaretOffset, FindLastContentTextNode(sibling));
      else
        SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(sibling), 0);
      if (ACaretNode == nullptr) SetCaret(ACaretNode, ACaretOffset, AppendPlaceholder(sibling), 0);
      parent->SyntaxModified = true;
      AssignNodeIds(parent);
      MarkModified();
      return ACaretNode != nullptr;
    }
  }

  // Inside a tab element the whole element goes.
  if (THtmlNode* tab = FindEditorTabElement(node); tab != nullptr && tab->Parent != nullptr) {
    // Applies only while there is text between the caret and the edge it deletes towards. At the
    // edge the deletion is aimed at what lies outside the tab and goes on below.
    if (ABackwards ? ATextOffset > 0 : static_cast<size_t>(ATextOffset) < node->Text.size())
      return DeleteTabElement(*this, tab, block, nullptr, 0, ACaretNode, ACaretOffset);
  }

  // One grapheme cluster of the node's own text.
  int32_t cs = 0, ce = 0;
  // The text of a placeholder is not user content, so it is not deleted character by character.
  if (!inPlaceholder && FindGraphemeCluster(node->Text, ATextOffset, ABackwards, cs, ce)) {
    if (!ReplaceTextRange(node, cs, node, ce, u"")) return false;
    // The text may have become empty, in which case another node can come back; the old offset
    // does not apply there and 0 is used. Otherwise "abc" at 2 backwards becomes "ac" with the
    // caret at 1.
    THtmlNode* caret = EnsureEditableTextNode(node);
    SetCaret(ACaretNode, ACaretOffset, caret, caret == node ? static_cast<size_t>(cs) : 0);
    AssignNodeIds(block);
    MarkModified();
    return ACaretNode != nullptr;
  }

  // Shared end of the line break and merge stages: a caret that found no home gets a placeholder,
  // and the ids are assigned after that so that the placeholder has one too.
  auto commonEnding = [&](THtmlNode* b) {
    if (ACaretNode == nullptr) SetCaret(ACaretNode, ACaretOffset, AppendPlaceholder(b), 0);
    AssignNodeIds(b);
    MarkModified();
    return true;
  };

  // A line break next to the caret.
  if (THtmlNode* br = FindAdjacentBr(node, block, ABackwards)) {
    // The br goes before the placeholders: it may lie in one of them.
    br->Parent->SyntaxModified = true;
    DeleteFromParent(br);
    // The node itself goes with the placeholders.
    if (inPlaceholder) StripPlaceholders(block);
    const bool nodeAlive = !inPlaceholder;
    if (ABackwards) {
      if (inPlaceholder || node->Text.empty())
        SetCaretAtEnd(ACaretNode, ACaretOffset, FindLastContentTextNode(block));
      else
        SetCaret(ACaretNode, ACaretOffset, node, 0);
    } else if (inPlaceholder) {
      SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(block), 0);
    } else if (nodeAlive && !node->Text.empty()) {
      // Deleting forwards removes something behind the caret, so the node and its offset still
      // hold.
      SetCaret(ACaretNode, ACaretOffset, node, static_cast<size_t>(ATextOffset));
    } else {
      SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(block), 0);
    }
    return commonEnding(block);
  }

  // An object next to the caret.
  if (THtmlNode* atom = FindAdjacentAtom(node, block, ABackwards)) {
    return ReplaceObjectRangeById(atom->NodeId, 0, 1, u"", ACaretNode, ACaretOffset);
  }

  // Across nodes: the nearest content text in the direction of deletion.
  std::vector<THtmlNode*> texts;
  // Texts are gathered from the whole document rather than the block, so that the search can reach
  // the neighbouring paragraph.
  CollectTextNodes(Root(), texts);
  const auto it = std::find(texts.begin(), texts.end(), node);
  if (it == texts.end()) return false;
  THtmlNode* other = FindAdjacentContentText(texts, static_cast<size_t>(it - texts.begin()), ABackwards);
  if (other == nullptr) return false;
  THtmlNode* otherBlock = FindParagraphBlock(other);
  if (otherBlock == block) {
    // The current node is passed as the fallback caret, because it lies outside the tab that is
    // removed. In a placeholder its offset is replaced by 0.
    if (THtmlNode* tab = FindEditorTabElement(other); tab != nullptr && tab->Parent != nullptr)
      return DeleteTabElement(*this, tab, block, node, inPlaceholder ? 0 : ATextOffset, ACaretNode, ACaretOffset);
    if (ABackwards) {
      // The caret stands at the edge of its own node here, so backwards the last cluster of the
      // other text goes and the caret moves there. Forwards the first cluster goes and the caret
      // stays where it was.
      if (!FindGraphemeCluster(other->Text, static_cast<int32_t>(other->Text.size()), true, cs, ce) ||
          !ReplaceTextRange(other, cs, other, ce, u""))
        return false;
      THtmlNode* caret = EnsureEditableTextNode(other);
      SetCaret(ACaretNode, ACaretOffset, caret, caret == other ? static_cast<size_t>(cs) : 0);
    } else {
      if (!FindGraphemeCluster(other->Text, 0, false, cs, ce) || !ReplaceTextRange(other, cs, other, ce, u""))
        return false;
      THtmlNode* caret = EnsureEditableTextNode(node);
      SetCaret(ACaretNode, ACaretOffset, caret, caret == node ? static_cast<size_t>(ATextOffset) : 0);
    }
    AssignNodeIds(block);
    MarkModified();
    return ACaretNode != nullptr;
  }
  // Paragraphs are merged only when they are siblings. This keeps a deletion from pulling content
  // across a cell or list boundary.
  if (otherBlock == nullptr || otherBlock->Parent != block->Parent || block->Parent == nullptr) return false;
  if (ABackwards) {
    if (!IsBefore(otherBlock, block)) return false;
    // Placeholders leave both paragraphs before the merge, so none ends up beside real content.
    StripPlaceholders(otherBlock);
    StripPlaceholders(block);
    // The caret is fixed before the children move, as it marks the joint. With "ab" followed by
    // "cd" it stands after "ab"; afterwards the last content text would be "cd".
    SetCaretAtEnd(ACaretNode, ACaretOffset, FindLastContentTextNode(otherBlock));
    MoveAllChildren(block, otherBlock);
    if (ACaretNode == nullptr) SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(otherBlock), 0);
    THtmlNode* parent = block->Parent;
    // Its children have already moved, so removing the block loses no content.
    DeleteFromParent(block);
    parent->SyntaxModified = true;
    otherBlock->SyntaxModified = true;
    return commonEnding(otherBlock);
  }
  if (IsBefore(otherBlock, block)) return false;
  StripPlaceholders(block);
  StripPlaceholders(otherBlock);
  // A node from a placeholder was destroyed by the stripping above, so it must not become the
  // caret; the first content text of the merged paragraph is taken instead.
  if (!inPlaceholder && !node->Text.empty()) SetCaret(ACaretNode, ACaretOffset, node, static_cast<size_t>(ATextOffset));
  MoveAllChildren(otherBlock, block);
  if (ACaretNode == nullptr) SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(block), 0);
  THtmlNode* parent = block->Parent;
  DeleteFromParent(otherBlock);
  parent->SyntaxModified = true;
  block->SyntaxModified = true;
  return commonEnding(block);
}

// ---- Structural tab ----

namespace {

// Moving backwards enters a cell at the end of its text, moving forwards at the start.
// ADocumentChanged is set but not cleared here, so a caller that has already added a row keeps its
// own result.
bool PlaceCaretInCell(THtmlDomDocument& doc, THtmlNode* cell, bool backwards, THtmlNode*& ACaretNode,
                      int32_t& ACaretOffset, bool& ADocumentChanged) {
  if (backwards)
    SetCaretAtEnd(ACaretNode, ACaretOffset, FindLastContentTextNode(cell));
  else
    SetCaret(ACaretNode, ACaretOffset, FindFirstContentTextNode(cell), 0);
  // A cell without content text cannot hold the caret until it gets a placeholder, which makes
  // plain navigation a change to the document.
  if (ACaretNode == nullptr) {
    SetCaret(ACaretNode, ACaretOffset, AppendPlaceholder(cell), 0);
    doc.AssignNodeIds(cell);
    cell->SyntaxModified = true;
    doc.MarkModified();
    ADocumentChanged = true;
  }
  return true;
}

}  // namespace

// Moves a list item one level in or out, or moves the caret to the next or previous table cell.
// False means the tab had no structural meaning here, and nothing was changed.
bool THtmlDomDocument::HandleStructuralTabById(uint64_t ANodeId, int32_t ATextOffset, bool ABackwards,
                                               THtmlNode*& ACaretNode, int32_t& ACaretOffset,
                                               bool& ADocumentChanged) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  ADocumentChanged = false;
  THtmlNode* node = FindNodeById(ANodeId);
  if (!IsNodeInDocument(this, node) || node->Kind != hnText || ATextOffset < 0 ||
      static_cast<size_t>(ATextOffset) > node->Text.size())
    return false;
  // List items are looked for before cells, so text that has both as ancestors is treated as part
  // of the list.
  if (THtmlNode* item = FindAncestorByTags(node, {u"li"})) {
    THtmlNode* list = item->Parent;
    const int32_t i = IndexOfChild(item);
    if (!IsListElement(list) || i < 0) return false;
    if (ABackwards) {
      THtmlNode* outer = list->Parent;
      // An item can move out only when its list sits in an item of another list. At the top level
      // the call is refused before anything is detached.
      if (!IsTag(outer, u"li") || !IsListElement(outer->Parent)) return false;
      THtmlNode* outerList = outer->Parent;
      std::unique_ptr<THtmlNode> li = list->DetachChild(item);
      // The item lands right behind the item that held it: B nested under A becomes the next
      // sibling of A.
      InsertChildAt(outerList, IndexOfChild(outer) + 1, std::move(li));
      if (list->Children.empty()) DeleteFromParent(list);
      outer->SyntaxModified = true;
      outerList->SyntaxModified = true;
    } else {
      THtmlNode* previous = FindPreviousListItem(list, i);
      // The first item has nothing to be nested under, so it cannot be indented.
      if (previous == nullptr) return false;
      // An existing sublist of the same tag is reused, so indenting two items in a row puts both
      // in one sublist. The tag is copied from the list, which keeps numbered items numbered.
      THtmlNode* sublist = FindLastChildByTag(previous, list->TagName);
      if (sublist == nullptr) sublist = previous->AppendChild(NewElement(list->TagName));
      sublist->AppendChild(list->DetachChild(item));
      list->SyntaxModified = true;
      previous->SyntaxModified = true;
      sublist->SyntaxModified = true;
      AssignNodeIds(sublist);
    }
    item->SyntaxModified = true;
    MarkModified();
    ADocumentChanged = true;
    // The item was moved and not copied, so the caret's node and offset are still good.
    SetCaret(ACaretNode, ACaretOffset, node, static_cast<size_t>(ATextOffset));
    return true;
  }
  THtmlNode* cell = FindAncestorByTags(node, {u"td", u"th"});
  THtmlNode* table = cell != nullptr ? FindAncestorByTags(cell->Parent, {u"table"}) : nullptr;
  if (table == nullptr) return false;
  std::vector<THtmlNode*> cells;
  CollectTableCells(cells, table, table);
  const auto it = std::find(cells.begin(), cells.end(), cell);
  if (it == cells.end()) return false;
  const size_t k = static_cast<size_t>(it - cells.begin());
  if (ABackwards) {
    // Before the first cell there is nowhere to go, and the caller is told so by false.
    if (k == 0) return false;
    return PlaceCaretInCell(*this, cells[k - 1], true, ACaretNode, ACaretOffset, ADocumentChanged);
  }
  if (k + 1 < cells.size())
    return PlaceCaretInCell(*this, cells[k + 1], false, ACaretNode, ACaretOffset, ADocumentChanged);
  // Forwards from the last cell a new row is added. It is built detached, so a refusal needs no
  // clean-up up to the point of insertion.
  THtmlNode* row = FindAncestorByTags(cell->Parent, {u"tr"});
  if (row == nullptr || row->Parent == nullptr) return false;
  auto copy = CloneElementShallow(row);
  TTableLogicalGrid grid;
  // Remembers whether the table was regular beforehand. One that already had no grid is not held
  // to the check after the insertion.
  const bool hadGrid = BuildTableLogicalGrid(table, grid);
  if (hadGrid && !grid.Rows.empty() && grid.Rows.back() == row) {
    // The row's own cells alone would leave a table with cells spanning into the last row
    // irregular: the new row gets one cell for every cell that covers the last row, except
    // those that run to the end of the row group and so cover the new row already.
    const auto& slots = grid.Slots.back();
    int32_t last = 0;
    // Slot values are cell indexes counted from 1, with 0 for an uncovered slot. A cell spanning
    // columns repeats its index, so slots 1, 1, 2 give two new cells and not three.
    for (int32_t index : slots) {
      if (index == 0 || index == last) continue;
      last = index;
      const TTableLogicalCell& lc = grid.Cells[static_cast<size_t>(index - 1)];
      if (lc.RowSpanToEnd) continue;
      auto clone = CloneElementShallow(lc.Node);
      // A copied rowspan would reach beyond the new row, so the copy is left to cover this row
      // alone.
      const int rs = clone->Attributes.IndexOfName(u"rowspan");
      if (rs >= 0) clone->Attributes.Delete(static_cast<size_t>(rs));
      copy->AppendChild(std::move(clone));
    }
  } else {
    for (const auto& c : row->Children)
      if (IsCellElement(c.get())) copy->AppendChild(CloneElementShallow(c.get()));
  }
  // A row without cells could not take the caret, and the first child is used without a test at
  // the end.
  if (copy->Children.empty()) return false;
  THtmlNode* newRow = InsertChildAt(row->Parent, IndexOfChild(row) + 1, std::move(copy));
  // A copy that breaks a regular table (spans running across it) is taken back: the table
  // operations refuse irregular tables, so the row would cost more than it gives.
  if (hadGrid && !BuildTableLogicalGrid(table, grid)) {
    row->Parent->DetachChild(newRow);
    return false;
  }
  // Assigned only after the grid check, once the row is certain to stay.
  AssignNodeIds(newRow);
  row->Parent->SyntaxModified = true;
  MarkModified();
  ADocumentChanged = true;
  // The cells were copied without their content, so the caret ends up in a fresh placeholder in
  // the first one.
  return PlaceCaretInCell(*this, newRow->Children[0].get(), false, ACaretNode, ACaretOffset, ADocumentChanged);
}
