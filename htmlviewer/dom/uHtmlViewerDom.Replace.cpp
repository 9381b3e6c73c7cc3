// Replacing what lies between two editor positions by a text: text between the ends cleared,
// objects between them removed, joined paragraphs merged, an exactly covered table deleted,
// and always a caret left behind.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"

using namespace zef::html::detail;

namespace {

// Gives the largest offset a node can hold: the text length for a text node, 1 for an atom (0 is
// before it, 1 after it) and -1 for null or anything else. Because -1 is below any valid offset,
// one comparison rejects nodes that are no caret position.
int32_t PositionLength(const THtmlNode* n) {
  if (n == nullptr) return -1;
  if (n->Kind == hnText) return static_cast<int32_t>(n->Text.size());
  return IsEditorAtomNode(n) ? 1 : -1;
}

// Every node in pre-order, atoms listed but not entered.
std::vector<THtmlNode*> CollectEditorNodes(THtmlNode* root) {
  std::vector<THtmlNode*> list;
  if (root == nullptr) return list;
  std::vector<THtmlNode*> stack{root};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    list.push_back(n);
    if (IsEditorAtomNode(n)) continue;
    // Children are pushed last to first, so the first child is popped first and the list comes out
    // in document order. Callers compare list indexes to tell which of two nodes comes earlier.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return list;
}

// The tags a nested paragraph merge may pass through. table, tbody and tr are absent, so a merge
// that would have to climb out of a cell is refused.
bool IsStructuralContainer(const THtmlNode* n) {
  if (n == nullptr) return false;
  if (n->Kind == hnDocument) return true;
  return n->Kind == hnElement &&
         AsciiMatchText(n->TagName, {u"html", u"body", u"address", u"article", u"aside", u"blockquote", u"center",
                                     u"details", u"div", u"fieldset", u"figcaption", u"figure", u"footer", u"form",
                                     u"header", u"main", u"nav", u"section", u"summary", u"ul", u"ol", u"li",
                                     u"dl", u"dt", u"dd", u"td", u"th"});
}

// A node counts as its own ancestor here, since the walk starts at the node itself.
bool IsAncestorOf(const THtmlNode* ancestor, const THtmlNode* n) {
  for (const THtmlNode* p = n; p != nullptr; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

// The lowest node that is a proper ancestor of both.
THtmlNode* FindLowestCommonAncestor(THtmlNode* a, THtmlNode* b) {
  std::unordered_set<const THtmlNode*> above;
  for (THtmlNode* p = a->Parent; p != nullptr; p = p->Parent) above.insert(p);
  for (THtmlNode* p = b->Parent; p != nullptr; p = p->Parent)
    if (above.count(p) != 0) return p;
  return nullptr;
}

// Checks the block's ancestors up to and including top: the container test comes before the
// comparison, so top has to be a container too. Returns false if top is not above the block.
bool ContainersUpTo(const THtmlNode* block, const THtmlNode* top) {
  for (const THtmlNode* p = block->Parent; p != nullptr; p = p->Parent) {
    if (!IsStructuralContainer(p)) return false;
    if (p == top) return true;
  }
  return false;
}

int32_t IndexIn(const std::vector<THtmlNode*>& list, const THtmlNode* n) {
  const auto it = std::find(list.begin(), list.end(), n);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// Deletes the siblings after (or before) the node and each ancestor below stop.
void TrimPath(THtmlNode* node, THtmlNode* stop, bool after) {
  // The climb ends at stop without touching the siblings of stop. For p > b > text with stop = p
  // and after set, whatever follows the text in b goes, then whatever follows b in p, while the
  // neighbours of p stay. The erased nodes are destroyed, so no pointer to them may be used later.
  for (THtmlNode* n = node; n != nullptr && n != stop; n = n->Parent) {
    THtmlNode* parent = n->Parent;
    const int32_t i = IndexOfChild(n);
    if (parent == nullptr || i < 0) return;
    auto& kids = parent->Children;
    if (after && static_cast<size_t>(i) + 1 < kids.size()) {
      kids.erase(kids.begin() + i + 1, kids.end());
      parent->SyntaxModified = true;
    } else if (!after && i > 0) {
      kids.erase(kids.begin(), kids.begin() + i);
      parent->SyntaxModified = true;
    }
  }
}

// Marks both ends of the path as well as what lies between. If upTo is null or not above the node,
// the marking runs to the root.
void MarkPathModified(THtmlNode* from, const THtmlNode* upTo) {
  for (THtmlNode* n = from; n != nullptr; n = n->Parent) {
    n->SyntaxModified = true;
    if (n == upTo) return;
  }
}

// Describes how two different paragraph blocks are to be joined. At most one of Sibling and Nested
// is set; with both false no blocks are joined. StartTop and EndTop are the children of Common
// that lead to the two blocks, and are filled in for blocks with different parents.
struct TMerge {
  THtmlNode* StartBlock = nullptr;
  THtmlNode* EndBlock = nullptr;
  THtmlNode* Common = nullptr;  // the sibling merge's parent, or the nested merge's ancestor
  THtmlNode* StartTop = nullptr;
  THtmlNode* EndTop = nullptr;
  bool Sibling = false;
  bool Nested = false;
};

}  // namespace

// Returns true only when some text changed or an object was removed, so a false result also covers
// a valid range whose replacement equals what was there. The ends may come in either order.
bool THtmlDomDocument::ReplaceTextRange(THtmlNode* AStartNode, int32_t AStartOffset, THtmlNode* AEndNode,
                                        int32_t AEndOffset, std::u16string_view AReplacement) {
  auto valid = [&](const THtmlNode* n, int32_t off) {
    return IsNodeInDocument(this, n) && n->Kind == hnText && off >= 0 && static_cast<size_t>(off) <= n->Text.size();
  };
  if (!valid(AStartNode, AStartOffset) || !valid(AEndNode, AEndOffset)) return false;
  // Within one node the text is rebuilt as head, replacement and tail. With "hello", offsets 1 and
  // 3 and replacement "XY", the result is "hXYlo".
  if (AStartNode == AEndNode) {
    const size_t lo = static_cast<size_t>(std::min(AStartOffset, AEndOffset));
    const size_t hi = static_cast<size_t>(std::max(AStartOffset, AEndOffset));
    const std::u16string& old = AStartNode->Text;
    std::u16string text = old.substr(0, lo);
    text.append(AReplacement);
    text.append(old, hi);
    if (text == old) return false;
    SetNodeText(AStartNode, text);
    return true;
  }
  std::vector<THtmlNode*> texts;
  CollectTextNodes(FRoot.get(), texts);
  int32_t si = IndexIn(texts, AStartNode), ei = IndexIn(texts, AEndNode);
  if (si < 0 || ei < 0) return false;
  // Puts the ends into document order. The two indexes are left as they were, because they are
  // looked up afresh after the objects are removed.
  if (ei < si) {
    std::swap(AStartNode, AEndNode);
    std::swap(AStartOffset, AEndOffset);
  }
  // An end inside an object that lies after the start would go with that object.
  for (THtmlNode* p = AEndNode->Parent; p != nullptr; p = p->Parent)
    if (IsEditorAtomNode(p) && !IsAncestorOf(p, AStartNode)) return false;
  bool changed = false;
  // The objects strictly between the ends, outermost only (inner ones go with them).
  std::vector<THtmlNode*> atoms;
  {
    // Unlike CollectEditorNodes, this walk enters an object met before the start node, because the
    // start itself may lie inside it. An object met after the start is recorded and not entered,
    // which gives the outermost ones only.
    std::vector<THtmlNode*> stack{FRoot.get()};
    bool between = false;
    while (!stack.empty()) {
      THtmlNode* n = stack.back();
      stack.pop_back();
      if (n == AEndNode) break;
      if (between && IsEditorAtomNode(n)) {
        atoms.push_back(n);
        continue;
      }
      if (n == AStartNode) between = true;
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    }
  }
  if (!atoms.empty()) {
    // Grouped by parent, so that many objects in one parent are removed in one pass.
    std::unordered_set<const THtmlNode*> doomed(atoms.begin(), atoms.end());
    std::vector<THtmlNode*> parents;
    // This test merely skips repeats that follow each other. The sort and unique below remove the
    // rest, so each parent's child list is filtered once.
    for (THtmlNode* a : atoms)
      if (parents.empty() || parents.back() != a->Parent) parents.push_back(a->Parent);
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (THtmlNode* p : parents)
      std::erase_if(p->Children, [&](const std::unique_ptr<THtmlNode>& c) { return doomed.count(c.get()) != 0; });
    changed = true;
    MarkModified();
    // Removing objects may have destroyed text nodes inside them, so the old list could hold
    // dangling pointers and its indexes no longer fit. It has to be collected again before
    // anything reads it.
    texts.clear();
    CollectTextNodes(FRoot.get(), texts);
  }
  si = IndexIn(texts, AStartNode);
  ei = IndexIn(texts, AEndNode);
  {
    // The replacement joins the start node, so it takes on the formatting around the start. For
    // "hello" cut at 2 and "world" cut at 3 with replacement "X", the start becomes "heX" and the
    // end becomes "ld".
    std::u16string text = AStartNode->Text.substr(0, static_cast<size_t>(AStartOffset));
    text.append(AReplacement);
    if (text != AStartNode->Text) {
      SetNodeText(AStartNode, text);
      changed = true;
    }
  }
  // Texts strictly between the ends are emptied, not removed. The nodes stay in the tree, so the
  // merge steps in ReplaceEditorRangeById can still walk from the end nodes.
  for (int32_t i = si + 1; i < ei; ++i) {
    if (texts[static_cast<size_t>(i)]->Text.empty()) continue;
    SetNodeText(texts[static_cast<size_t>(i)], u"");
    changed = true;
  }
  {
    const std::u16string text = AEndNode->Text.substr(static_cast<size_t>(AEndOffset));
    if (text != AEndNode->Text) {
      SetNodeText(AEndNode, text);
      changed = true;
    }
  }
  return changed;
}

bool THtmlDomDocument::ReplaceTextRangeById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                            int32_t AEndOffset, std::u16string_view AReplacement) {
  return ReplaceTextRange(FindNodeById(AStartNodeId), AStartOffset, FindNodeById(AEndNodeId), AEndOffset,
                          AReplacement);
}

// Handles a range on one object, whose offsets are 0 and 1. Equal offsets insert the text before
// or after the object, and 0 to 1 replaces it. The text goes into a neighbouring non-empty text
// node where there is one, so that no needless extra node is made.
bool THtmlDomDocument::ReplaceObjectRangeById(uint64_t ANodeId, int32_t AStartOffset, int32_t AEndOffset,
                                              std::u16string_view AReplacement, THtmlNode*& ACaretNode,
                                              int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* atom = FindNodeById(ANodeId);
  if (!IsNodeInDocument(this, atom) || !IsEditorAtomNode(atom)) return false;
  const int32_t lo = std::min(AStartOffset, AEndOffset), hi = std::max(AStartOffset, AEndOffset);
  if (lo < 0 || hi > 1) return false;
  if (AReplacement.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const bool covers = lo == 0 && hi == 1;
  if (lo == hi && AReplacement.empty()) return false;
  THtmlNode* parent = atom->Parent;
  const int32_t i = IndexOfChild(atom);
  if (parent == nullptr || i < 0) return false;
  // The block is looked up before the object is deleted, because afterwards the atom pointer can
  // no longer be followed to its ancestors.
  THtmlNode* block = FindParagraphBlock(atom);
  if (covers) DeleteFromParent(atom);
  auto textAt = [&](int32_t k) -> THtmlNode* {
    if (k < 0 || static_cast<size_t>(k) >= parent->Children.size()) return nullptr;
    THtmlNode* c = parent->Children[static_cast<size_t>(k)].get();
    return c->Kind == hnText && !c->Text.empty() ? c : nullptr;
  };
  const int32_t length = static_cast<int32_t>(AReplacement.size());
  if (!AReplacement.empty()) {
    // When the object was covered, lo is 0 and the text before it is tried. Index i - 1 is still
    // right after the deletion, since only later siblings moved down by one.
    THtmlNode* neighbour = textAt(lo == 1 ? i + 1 : i - 1);
    if (neighbour != nullptr) {
      if (lo == 0) {
        neighbour->Text.append(AReplacement);
        ACaretOffset = static_cast<int32_t>(neighbour->Text.size());
      } else {
        neighbour->Text.insert(0, AReplacement);
        ACaretOffset = length;
      }
      neighbour->SyntaxModified = true;
      ACaretNode = neighbour;
    } else {
      // After a deletion index i is the slot the object left. With the object still present, i
      // puts the text before it and i + 1 after it.
      ACaretNode = InsertChildAt(parent, (lo == 1 && !covers) ? i + 1 : i, NewText(AReplacement));
      ACaretOffset = length;
    }
  } else if (THtmlNode* before = textAt(i - 1)) {
    ACaretNode = before;
    ACaretOffset = static_cast<int32_t>(before->Text.size());
  } else if (THtmlNode* after = textAt(i)) {
    // Once the object is deleted, index i names its former next sibling. The caret goes to the
    // start of that text, and the offset is still 0 from the top of the method.
    ACaretNode = after;
  } else if (block != nullptr) {
    ACaretNode = AppendPlaceholder(block);
  }
  // The object may already be deleted at this point, so the document is marked as modified
  // although the result is false for want of a caret.
  if (ACaretNode == nullptr) {
    MarkModified();
    return false;
  }
  AssignNodeIds(parent);
  // A placeholder appended to the block can lie outside parent, so the block is numbered as well.
  if (block != nullptr && block != parent) AssignNodeIds(block);
  MarkModified();
  return true;
}

// Works in stages: normalise the ends, handle a range within one node, delete an exactly covered
// table, decide how the blocks may be joined, turn object ends into text positions, replace the
// text, then merge. The refusals for blocks and cells come before the first change to the tree.
bool THtmlDomDocument::ReplaceEditorRangeById(uint64_t AStartNodeId, int32_t AStartOffset, uint64_t AEndNodeId,
                                              int32_t AEndOffset, std::u16string_view AReplacement,
                                              THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  // Half the int32 range leaves room for adding an offset to the length when the caret is
  // computed.
  if (AReplacement.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) return false;
  const int32_t length = static_cast<int32_t>(AReplacement.size());
  uint64_t sid = 0, eid = 0;
  int32_t so = 0, eo = 0;
  if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sid, so, eid, eo)) return false;
  THtmlNode* s = FindNodeById(sid);
  THtmlNode* e = FindNodeById(eid);
  if (PositionLength(s) < so || PositionLength(e) < eo) return false;

  // A caret in an empty text node moves to a neighbouring text, or into a placeholder.
  auto fixEmptyCaret = [&]() {
    THtmlNode* c = ACaretNode;
    // Leaves the caret alone unless it stands in an empty text node that has a parent.
    if (c == nullptr || c->Kind != hnText || !c->Text.empty() || c->Parent == nullptr) return;
    THtmlNode* parent = c->Parent;
    const int32_t i = IndexOfChild(c);
    if (i < 0) return;
    auto text = [&](int32_t k) -> THtmlNode* {
      if (k < 0 || static_cast<size_t>(k) >= parent->Children.size()) return nullptr;
      THtmlNode* n = parent->Children[static_cast<size_t>(k)].get();
      return n->Kind == hnText && !n->Text.empty() ? n : nullptr;
    };
    if (THtmlNode* before = text(i - 1)) {
      DeleteFromParent(c);
      ACaretNode = before;
      ACaretOffset = static_cast<int32_t>(before->Text.size());
    } else if (THtmlNode* after = text(i + 1)) {
      DeleteFromParent(c);
      ACaretNode = after;
      ACaretOffset = 0;
    } else {
      // The placeholder takes the empty node's own index before that node is deleted, so the caret
      // keeps its place among the siblings.
      THtmlNode* placeholder = InsertPlaceholder(parent, i);
      DeleteFromParent(c);
      ACaretNode = placeholder;
      ACaretOffset = 0;
    }
    parent->SyntaxModified = true;
    AssignNodeIds(parent);
  };

  if (s == e) {
    if (s->Kind == hnText) {
      const int32_t lo = std::min(so, eo), hi = std::max(so, eo);
      if (!ReplaceTextRange(s, lo, s, hi, AReplacement)) return false;
      ACaretNode = s;
      // The caret lands behind the inserted text: replacing 2 to 5 by three characters leaves it
      // at 2 + 3 = 5.
      ACaretOffset = lo + length;
      fixEmptyCaret();
      return ACaretNode != nullptr;
    }
    return ReplaceObjectRangeById(s->NodeId, so, eo, AReplacement, ACaretNode, ACaretOffset);
  }

  std::vector<THtmlNode*> nodes = CollectEditorNodes(FRoot.get());
  int32_t si = IndexIn(nodes, s), ei = IndexIn(nodes, e);
  // Nodes inside an atom are not in the list, so an end that lies within an object is refused
  // here.
  if (si < 0 || ei < 0) return false;
  if (ei < si) {
    std::swap(s, e);
    std::swap(so, eo);
    std::swap(si, ei);
  }

  // A range over exactly all positions of one table deletes the table.
  if (AReplacement.empty()) {
    THtmlNode* table = FindAncestorByTags(s, {u"table"});
    if (table != nullptr && table == FindAncestorByTags(e, {u"table"}) && table->Parent != nullptr) {
      const int32_t ti = IndexIn(nodes, table);
      // One past the table's subtree in the list.
      const int32_t tend = ti + static_cast<int32_t>(CollectEditorNodes(table).size());
      int32_t first = -1, last = -1;
      // Finds the first and last caret positions in the table. An empty text node counts too,
      // since its length is 0 and not -1.
      for (int32_t k = ti + 1; k < tend; ++k) {
        if (PositionLength(nodes[static_cast<size_t>(k)]) < 0) continue;
        if (first < 0) first = k;
        last = k;
      }
      // Both ends must sit on the outer edges: offset 0 of the first position and the full length
      // of the last. Anything less goes on to the ordinary path, which keeps the table.
      if (first >= 0 && first == si && so == 0 && last == ei && eo == PositionLength(e)) {
        THtmlNode* before = nullptr;
        THtmlNode* after = nullptr;
        // The new caret place is sought before the deletion and outside the table's index span, so
        // it survives. The nearest position before the table is preferred, then the nearest after
        // it.
        for (int32_t k = ti; k-- > 0;)
          if (PositionLength(nodes[static_cast<size_t>(k)]) >= 0) {
            before = nodes[static_cast<size_t>(k)];
            break;
          }
        if (before == nullptr)
          for (size_t k = static_cast<size_t>(tend); k < nodes.size(); ++k)
            if (PositionLength(nodes[k]) >= 0) {
              after = nodes[k];
              break;
            }
        THtmlNode* parent = table->Parent;
        const int32_t at = IndexOfChild(table);
        DeleteFromParent(table);
        parent->SyntaxModified = true;
        if (before != nullptr) {
          ACaretNode = before;
          ACaretOffset = PositionLength(before);
        } else if (after != nullptr) {
          ACaretNode = after;
        } else {
          ACaretNode = InsertPlaceholder(parent, at);
        }
        AssignNodeIds(FRoot.get());
        MarkModified();
        return true;
      }
    }
  }

  TMerge m;
  m.StartBlock = FindParagraphBlock(s);
  m.EndBlock = FindParagraphBlock(e);
  if (m.StartBlock != nullptr && m.EndBlock != nullptr && m.StartBlock != m.EndBlock) {
    THtmlNode* sp = m.StartBlock->Parent;
    THtmlNode* ep = m.EndBlock->Parent;
    if (sp != nullptr && sp == ep) {
      // A sibling merge needs the start block to come first, because the later erase runs from the
      // start index up to the end index.
      m.Sibling = IndexOfChild(m.StartBlock) < IndexOfChild(m.EndBlock);
      m.Common = sp;
    } else if (sp != nullptr && ep != nullptr) {
      THtmlNode* a = FindLowestCommonAncestor(m.StartBlock, m.EndBlock);
      // Both paths must consist of structural containers only. Two paragraphs in list items of one
      // list qualify, whereas paragraphs in two cells meet a tr on the way and do not.
      if (a != nullptr && ContainersUpTo(m.StartBlock, a) && ContainersUpTo(m.EndBlock, a)) {
        m.StartTop = FindChildOnPath(a, m.StartBlock);
        m.EndTop = FindChildOnPath(a, m.EndBlock);
        if (m.StartTop != nullptr && m.EndTop != nullptr && m.StartTop != m.EndTop &&
            IndexOfChild(m.StartTop) < IndexOfChild(m.EndTop)) {
          m.Nested = true;
          m.Common = a;
        }
      }
    }
  }
  THtmlNode* startCell = FindAncestorByTags(s, {u"td", u"th"});
  THtmlNode* endCell = FindAncestorByTags(e, {u"td", u"th"});
  THtmlNode* cellTable = nullptr;
  bool cellRange = false;
  // Ends in different cells of one table form a cell range. Its texts and objects are cleared, but
  // paragraphs in separate cells are not joined, so the table keeps its shape.
  if (startCell != nullptr && endCell != nullptr && startCell != endCell) {
    cellTable = FindAncestorByTags(startCell->Parent, {u"table"});
    cellRange = cellTable != nullptr && cellTable == FindAncestorByTags(endCell->Parent, {u"table"});
  }
  // Refuses a range with one end in a cell and the other outside, or with its ends in cells of
  // different tables.
  if (!(startCell == endCell || cellRange)) return false;
  if (!(m.StartBlock == nullptr || m.EndBlock == nullptr || m.StartBlock == m.EndBlock || m.Sibling || m.Nested ||
        cellRange))
    return false;

  // Object ends become text positions next to their objects.
  std::vector<THtmlNode*> created;
  // The side chosen decides whether the object is deleted. A range starting at offset 0 gets the
  // text before the object, which puts the object between the ends, so ReplaceTextRange removes
  // it. Starting at offset 1 gives the text after it, and the object stays.
  auto materialize = [&](THtmlNode* atom, int32_t offset, int32_t& textOffset) -> THtmlNode* {
    if (!IsEditorAtomNode(atom)) {
      textOffset = offset;
      return atom;
    }
    THtmlNode* parent = atom->Parent;
    const int32_t i = IndexOfChild(atom);
    if (parent == nullptr || i < 0) return nullptr;
    const int32_t k = offset == 1 ? i + 1 : i - 1;
    // An adjoining text is reused even when empty. For a range between two neighbouring objects,
    // the text made for the first end is found again for the second, and both ends then share one
    // node.
    if (k >= 0 && static_cast<size_t>(k) < parent->Children.size() &&
        parent->Children[static_cast<size_t>(k)]->Kind == hnText) {
      THtmlNode* t = parent->Children[static_cast<size_t>(k)].get();
      textOffset = offset == 1 ? 0 : static_cast<int32_t>(t->Text.size());
      return t;
    }
    THtmlNode* t = InsertChildAt(parent, offset == 1 ? i + 1 : i, NewText(u""));
    parent->SyntaxModified = true;
    created.push_back(t);
    textOffset = 0;
    return t;
  };
  // Takes back the helper texts when the operation gives up, so a refused edit leaves no stray
  // empty nodes.
  auto dropCreated = [&]() {
    for (THtmlNode* t : created)
      if (t->Text.empty() && t->Parent != nullptr) DeleteFromParent(t);
  };
  int32_t sto = 0, eto = 0;
  THtmlNode* st = materialize(s, so, sto);
  THtmlNode* et = st != nullptr ? materialize(e, eo, eto) : nullptr;
  if (st == nullptr || et == nullptr) {
    dropCreated();
    return false;
  }
  const bool replaced = ReplaceTextRange(st, sto, et, eto, AReplacement);
  // An unchanged text is no reason to stop when blocks are to be joined: a range from the end of
  // one paragraph to the start of the next deletes no characters and still merges them.
  if (!replaced && !m.Sibling && !m.Nested) {
    dropCreated();
    return false;
  }
  if (m.Sibling) {
    // Clears the leftovers between the ends inside both blocks first. Otherwise the emptied nodes
    // would end up in the middle of the joined paragraph.
    TrimPath(st, m.StartBlock, true);
    TrimPath(et, m.EndBlock, false);
    MoveAllChildren(m.EndBlock, m.StartBlock);
    auto& kids = m.Common->Children;
    const int32_t a = IndexOfChild(m.StartBlock), b = IndexOfChild(m.EndBlock);
    // Erases from just after the start block up to and including the end block. The end block is
    // empty by now, because its children were moved before.
    kids.erase(kids.begin() + a + 1, kids.begin() + b + 1);
    m.StartBlock->SyntaxModified = true;
    m.Common->SyntaxModified = true;
    AssignNodeIds(m.StartBlock);
    MarkModified();
  } else if (m.Nested) {
    // Trimming up to StartTop also removes blocks that follow the start block within its
    // containers, and the next call does the same before the end block.
    TrimPath(st, m.StartTop, true);
    TrimPath(et, m.EndTop, false);
    MoveAllChildren(m.EndBlock, m.StartBlock);
    MarkPathModified(m.StartBlock, m.Common);
    MarkPathModified(m.EndBlock, m.Common);
    auto& kids = m.Common->Children;
    const int32_t a = IndexOfChild(m.StartTop), b = IndexOfChild(m.EndTop);
    // EndTop itself is kept, unlike in the sibling case, since it may hold content after the end
    // block.
    kids.erase(kids.begin() + a + 1, kids.begin() + b);
    // The emptied end block goes, and each ancestor it leaves empty, never the common one.
    THtmlNode* n = m.EndBlock;
    // For an end block li that was the sole child of its ul, the li goes first and then the ul.
    // The loop stops at the first ancestor that still has children.
    while (n != m.Common && n->Children.empty()) {
      THtmlNode* parent = n->Parent;
      if (parent == nullptr || !DeleteFromParent(n)) break;
      n = parent;
    }
    m.Common->SyntaxModified = true;
    AssignNodeIds(FRoot.get());
    MarkModified();
  }
  if (cellRange) {
    MarkPathModified(startCell, cellTable);
    MarkPathModified(endCell, cellTable);
    AssignNodeIds(cellTable);
    MarkModified();
  }
  // The start text outlives the merges, because trimming on its side removes only what comes after
  // it.
  ACaretNode = st;
  ACaretOffset = sto + length;
  fixEmptyCaret();
  if (ACaretNode != nullptr && ACaretNode->Parent != nullptr) AssignNodeIds(ACaretNode->Parent);
  // A text node made next to an object may lie outside every subtree numbered above (the merges
  // may also have freed it): numbering the tree gives ids only to nodes without one.
  if (!created.empty()) AssignNodeIds(FRoot.get());
  return ACaretNode != nullptr;
}
