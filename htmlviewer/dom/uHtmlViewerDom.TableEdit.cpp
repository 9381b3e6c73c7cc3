// Table insertion at the caret and the row, column, cell and column-width operations. Every
// operation starts from the logical grid and leaves a table whose grid still builds.
#include <algorithm>
#include <tuple>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

using zef::html::detail::IsCellTag;
using zef::html::detail::IsTag;

namespace {



// A placeholder is recognised by its marker attribute holding 1, whatever its tag is.
bool IsPlaceholderElement(const THtmlNode* n) {
  return n != nullptr && n->Kind == hnElement && AsciiSameText(n->Attr(u"data-zef-editor-placeholder"), u"1");
}

void RemoveAttr(THtmlNode* e, std::u16string_view name) {
  // The name is looked up again after each deletion, since indexes shift and the attribute may
  // occur more than once. The element is marked as modified even if nothing was found.
  for (int i = e->Attributes.IndexOfName(name); i >= 0; i = e->Attributes.IndexOfName(name))
    e->Attributes.Delete(static_cast<size_t>(i));
  e->SyntaxModified = true;
}

std::u16string Decimal(int64_t v) { return Utf8ToUtf16(std::to_string(v)); }

// Slots hold a cell's index plus one, hence the subtraction. Nothing is checked here, so the row
// and column must lie inside a built grid.
const TTableLogicalCell& CellAt(const TTableLogicalGrid& g, int32_t r, int32_t c) {
  return g.Cells[static_cast<size_t>(g.Slots[static_cast<size_t>(r)][static_cast<size_t>(c)] - 1)];
}

// Where TableCellInsertIndex puts a new cell, as the child to insert before (nullptr: at the
// end). Several cells placed into one row against the grid as it was keep their column order
// this way, where fixed indexes would shift with each insertion.
THtmlNode* TableCellInsertBefore(const TTableLogicalGrid& g, int32_t row, int32_t column) {
  // The row must be a valid grid row. TableCellInsertIndex checks this itself, and the other
  // callers take the row from the grid.
  THtmlNode* tr = g.Rows[static_cast<size_t>(row)];
  // The cells come in row order and, within a row, in column order: two binary searches find
  // the first cell of the row right of the column, so that placing a cell into every row of a
  // long table stays linear.
  const auto first = std::lower_bound(g.Cells.begin(), g.Cells.end(), row,
                                      [](const TTableLogicalCell& c, int32_t r) { return c.OriginRow < r; });
  // Finds the first cell of the row that starts right of the column. With cells starting at
  // columns 0 and 2, column 1 yields the second cell, while column 2 finds none and falls through
  // to the end of the row.
  const auto best = std::lower_bound(first, g.Cells.end(), column, [&](const TTableLogicalCell& c, int32_t col) {
    return c.OriginRow == row && c.OriginColumn <= col;
  });
  if (best != g.Cells.end() && best->OriginRow == row && best->Node->Parent == tr) return best->Node;
  // With no cell to the right, the place is straight after the row's last cell, ahead of any text
  // or comment that follows it. A row without cells takes the new one at its front.
  THtmlNode* last = nullptr;
  for (const auto& k : tr->Children)
    if (IsCellTag(k.get())) last = k.get();
  if (last != nullptr) {
    const int32_t i = IndexOfChild(last);
    return static_cast<size_t>(i + 1) < tr->Children.size() ? tr->Children[static_cast<size_t>(i + 1)].get() : nullptr;
  }
  return tr->Children.empty() ? nullptr : tr->Children.front().get();
}

// A copy of the cell's element without id, spans set by the caller, a placeholder inside.
std::unique_ptr<THtmlNode> NewCellCopy(const THtmlNode* cell) {
  auto copy = CloneElementWithoutId(cell);
  // The source's spans would make the copy cover more slots than the caller has free, so they are
  // dropped and set anew where needed.
  RemoveAttr(copy.get(), u"rowspan");
  RemoveAttr(copy.get(), u"colspan");
  AppendPlaceholder(copy.get());
  return copy;
}

// The grid's slot budget after adding rows or columns: a table beyond it has no grid.
bool FitsSlotBudget(int64_t rows, int64_t columns) {
  // The checked product refuses an overflow as well as a count beyond the limit.
  int64_t slots = 0;
  return CheckedMul(rows, columns, slots) && slots <= kHtmlTableGridMaxSlots;
}

// Node is the text holding the caret, and Anchor is the nearest paragraph block or cell around it.
struct TTableInsertPlace {
  THtmlNode* Node = nullptr;
  THtmlNode* Anchor = nullptr;
};

bool ResolveTableInsertPlace(THtmlDomDocument& doc, uint64_t id, int32_t offset, int32_t columns, int32_t rows,
                             TTableInsertPlace& place) {
  place = {};
  int32_t cells = 0;
  // Each side is checked before the product, and the product has a limit of its own, so two
  // allowed sides can still be refused together.
  if (columns < 1 || columns > kHtmlNewTableMaxSide || rows < 1 || rows > kHtmlNewTableMaxSide ||
      !CheckedMul(columns, rows, cells) || cells > kHtmlNewTableMaxCells)
    return false;
  THtmlNode* node = doc.FindNodeById(id);
  if (!IsNodeInDocument(&doc, node) || node->Kind != hnText || offset < 0 ||
      static_cast<size_t>(offset) > node->Text.size())
    return false;
  THtmlNode* anchor = FindTableAnchorBlock(node);
  if (anchor == nullptr) return false;
  // A list item or cell takes the table inside itself. Any other paragraph block is split around
  // it, so its parent has to be an element that may hold a table.
  if (!AsciiMatchText(anchor->TagName, {u"li", u"td", u"th"}) && !IsTableContainer(anchor->Parent)) return false;
  place.Node = node;
  place.Anchor = anchor;
  return true;
}

// The end of a changing table operation: the caret's text node is resolved before the ids are
// given, so that a placeholder made for it gets one too.
bool FinishTableEdit(THtmlDomDocument& doc, THtmlNode* table, THtmlNode* caretCell, THtmlNode*& caret) {
  caret = ResolveTableCellCaretNode(&doc, caretCell);
  doc.AssignNodeIds(table);
  doc.MarkModified();
  // A false result here does not mean that the table was left unchanged, since the callers have
  // done their edits by now.
  return caret != nullptr;
}

// The first half of a paragraph split at its start: a placeholder, and beside it at most the
// emptied text node that the break leaves.
bool IsOnlyPlaceholder(const THtmlNode* block) {
  bool placeholder = false;
  for (const auto& c : block->Children) {
    if (IsPlaceholderElement(c.get()))
      placeholder = true;
    else if (c->Kind != hnText || !c->Text.empty())
      return false;
  }
  // A block with no children at all gives false, as a placeholder must have been seen.
  return placeholder;
}

// The cells of a merge and the rectangle they fill.
struct TMergeRange {
  // The grid's cells point into the live tree, so this plan is valid only until covered cells are
  // deleted.
  THtmlNode* Table = nullptr;
  TTableLogicalGrid Grid;
  std::vector<int32_t> Covered;  // indexes into Grid.Cells, in grid order
  // Index of the top-left cell, the one that stays and takes in the others' content.
  int32_t Origin = -1;
  // Bounds in logical rows and columns, with Bottom and Right included.
  int32_t Top = 0, Bottom = 0, Left = 0, Right = 0;
};

// Takes the smallest rectangle around the two cells and accepts it only if it cuts through no
// cell. If A is at column 0, and the cell beside it spans columns 1 to 2, a range limited to
// columns 0 and 1 is refused because that neighbour reaches beyond it.
bool ResolveTableMergeRange(THtmlNode* start, THtmlNode* end, TMergeRange& m) {
  THtmlNode* a = FindAncestorByTags(start, {u"td", u"th"});
  THtmlNode* b = FindAncestorByTags(end, {u"td", u"th"});
  if (a == nullptr || b == nullptr) return false;
  THtmlNode* table = FindAncestorByTags(a->Parent, {u"table"});
  if (table == nullptr || table != FindAncestorByTags(b->Parent, {u"table"})) return false;
  if (!BuildTableLogicalGrid(table, m.Grid)) return false;
  const int32_t ia = IndexOfTableLogicalCell(m.Grid, a), ib = IndexOfTableLogicalCell(m.Grid, b);
  if (ia < 0 || ib < 0) return false;
  const TTableLogicalCell& ca = m.Grid.Cells[static_cast<size_t>(ia)];
  const TTableLogicalCell& cb = m.Grid.Cells[static_cast<size_t>(ib)];
  m.Table = table;
  m.Top = std::min(ca.OriginRow, cb.OriginRow);
  // A cell from row 1 with a rowspan of 2 ends at row 1 + 2 - 1 = 2, which is the included bottom.
  m.Bottom = std::max(ca.OriginRow + ca.RowSpan, cb.OriginRow + cb.RowSpan) - 1;
  m.Left = std::min(ca.OriginColumn, cb.OriginColumn);
  m.Right = std::max(ca.OriginColumn + ca.ColumnSpan, cb.OriginColumn + cb.ColumnSpan) - 1;
  // All rows must share one parent, because a cell cannot span from one table section into
  // another.
  for (int32_t r = m.Top + 1; r <= m.Bottom; ++r)
    if (m.Grid.Rows[static_cast<size_t>(r)]->Parent != m.Grid.Rows[static_cast<size_t>(m.Top)]->Parent) return false;
  std::vector<uint8_t> seen(m.Grid.Cells.size(), 0);
  for (int32_t r = m.Top; r <= m.Bottom; ++r)
    for (int32_t c = m.Left; c <= m.Right; ++c) {
      const int32_t i = m.Grid.Slots[static_cast<size_t>(r)][static_cast<size_t>(c)] - 1;
      const TTableLogicalCell& cell = m.Grid.Cells[static_cast<size_t>(i)];
      if (cell.OriginRow < m.Top || cell.OriginRow + cell.RowSpan - 1 > m.Bottom || cell.OriginColumn < m.Left ||
          cell.OriginColumn + cell.ColumnSpan - 1 > m.Right)
        return false;
      // A spanning cell fills several slots and is met once for each, but may be listed only once,
      // or its content would be merged twice.
      if (seen[static_cast<size_t>(i)] == 0) {
        seen[static_cast<size_t>(i)] = 1;
        m.Covered.push_back(i);
      }
    }
  // Both ends in the same cell leave one covered cell, so there is nothing to merge.
  if (m.Covered.size() < 2) return false;
  std::sort(m.Covered.begin(), m.Covered.end());
  // No cell sticks out of the rectangle, so the cell in the top-left slot also starts there.
  m.Origin = m.Grid.Slots[static_cast<size_t>(m.Top)][static_cast<size_t>(m.Left)] - 1;
  return true;
}

// These elements begin and end their own lines, so no line break is needed next to them when cell
// contents are joined.
bool IsMergeBlock(const THtmlNode* n) {
  return n != nullptr && n->Kind == hnElement &&
         AsciiMatchText(n->TagName, {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"details",
                                     u"dialog", u"div", u"dl", u"dt", u"fieldset", u"figcaption", u"figure",
                                     u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"hr",
                                     u"li", u"main", u"nav", u"ol", u"p", u"pre", u"section", u"table", u"ul"});
}

// Tells whether a child shows something for the line break decision. Placeholders, comments and
// text of white space alone do not count.
bool IsMeaningfulChild(const THtmlNode* n) {
  if (IsPlaceholderElement(n) || n->Kind == hnComment || n->Kind == hnDoctype) return false;
  return n->Kind != hnText || !TrimmedView(n->Text).empty();
}

void MergeTableCellContent(THtmlNode* target, THtmlNode* source) {
  // Placeholders go from both cells first. One left behind would sit in the middle of real content
  // after the move.
  for (THtmlNode* cell : {target, source})
    std::erase_if(cell->Children, [](const std::unique_ptr<THtmlNode>& c) { return IsPlaceholderElement(c.get()); });
  THtmlNode* last = nullptr;
  for (size_t i = target->Children.size(); i-- > 0 && last == nullptr;)
    if (IsMeaningfulChild(target->Children[i].get())) last = target->Children[i].get();
  THtmlNode* first = nullptr;
  for (size_t i = 0; i < source->Children.size() && first == nullptr; ++i)
    if (IsMeaningfulChild(source->Children[i].get())) first = source->Children[i].get();
  // A br is added only where inline content meets inline content. "a" and "b" become two lines,
  // while "a" followed by a p element needs no break, and an empty cell on either side adds none.
  if (last != nullptr && first != nullptr && !IsTag(last, u"br") && !IsTag(first, u"br") && !IsMergeBlock(last) &&
      !IsMergeBlock(first))
    target->AppendChild(NewElement(u"br"));
  MoveAllChildren(source, target);
  target->SyntaxModified = true;
}

// The definitions of the table in order: a col, each col of a colgroup, or a colgroup without
// cols.
std::vector<THtmlNode*> ColumnDefinitionElements(THtmlNode* table) {
  std::vector<THtmlNode*> defs;
  for (const auto& k : table->Children) {
    if (IsTag(k.get(), u"col")) {
      defs.push_back(k.get());
    } else if (IsTag(k.get(), u"colgroup")) {
      bool any = false;
      for (const auto& g : k->Children)
        if (IsTag(g.get(), u"col")) {
          defs.push_back(g.get());
          any = true;
        }
      // A colgroup without cols counts as a definition itself. One with cols is represented by
      // them, so its own span is not read.
      if (!any) defs.push_back(k.get());
    }
  }
  return defs;
}

}  // namespace

// ---- Shared routines ----

THtmlNode* FindTableAnchorBlock(THtmlNode* ANode) {
  // The walk starts at the node itself, and the nearer of paragraph and cell wins: text in a p
  // inside a td gives the p.
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (IsParagraphBlock(n) || IsCellTag(n)) return n;
  return nullptr;
}

// Tells whether a table may be a direct child. Lists and table rows are not among the tags, so no
// table ends up directly under a ul or tr.
bool IsTableContainer(const THtmlNode* ANode) {
  if (ANode == nullptr) return false;
  if (ANode->Kind == hnDocument) return true;
  return ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName, {u"body", u"article", u"aside", u"blockquote", u"center", u"dd", u"details",
                                         u"dialog", u"div", u"fieldset", u"figcaption", u"figure", u"footer", u"form",
                                         u"header", u"li", u"main", u"nav", u"section", u"td", u"th"});
}

// Content means a non-empty text or an atom outside placeholders. White space counts here, unlike
// in IsMeaningfulChild.
bool HasEditorContent(const THtmlNode* ANode) {
  if (ANode == nullptr) return false;
  // A node that lies inside a placeholder has no content, whatever text it holds.
  for (const THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (IsPlaceholderElement(n)) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      if (!n->Text.empty()) return true;
      continue;
    }
    if (IsEditorAtomNode(n)) return true;
    for (const auto& c : n->Children)
      if (!IsPlaceholderElement(c.get())) stack.push_back(c.get());
  }
  return false;
}

// Leaves the left half in place and returns the right half detached, or null when that half has no
// content. Splitting p > b > "hello" at 2 keeps a p with "he" in b and returns a p with "llo" in
// b.
std::unique_ptr<THtmlNode> SplitElementAtTextOffset(THtmlDomDocument& ADocument, THtmlNode* AElement,
                                                    THtmlNode* ATextNode, int32_t AOffset) {
  // The path from the element down to the text node, split from the bottom up: each level's
  // copy takes the copy below as its first child and the level's children right of the path.
  std::vector<THtmlNode*> path;
  for (THtmlNode* n = ATextNode; n != nullptr && n != AElement; n = n->Parent) path.push_back(n);
  // The text must lie below the element. If the two are the same node, or unrelated, the split is
  // refused before any change.
  if (path.empty() || path.back()->Parent != AElement || ATextNode->Kind != hnText) return nullptr;
  path.push_back(AElement);
  std::reverse(path.begin(), path.end());  // AElement .. ATextNode
  // Clamps the offset to the text, so a negative one splits at the start and one past the end
  // splits at the end.
  const size_t offset = std::min(static_cast<size_t>(std::max(AOffset, 0)), ATextNode->Text.size());
  std::unique_ptr<THtmlNode> below;
  bool belowContent = false;
  for (size_t j = path.size() - 1; j-- > 0;) {
    THtmlNode* level = path[j];
    THtmlNode* onPath = path[j + 1];
    auto copy = CloneElementShallow(level);
    bool content = false;
    if (onPath == ATextNode) {
      const std::u16string after = ATextNode->Text.substr(offset);
      ADocument.SetNodeText(ATextNode, std::u16string_view(ATextNode->Text).substr(0, offset));
      content = !after.empty();
      copy->AppendChild(NewText(after));
    } else if (below != nullptr) {
      content = belowContent;
      copy->AppendChild(std::move(below));
    }
    const int32_t at = IndexOfChild(onPath);
    // The index stays put, because each erase brings the next sibling to the same position. The
    // children therefore move over in their order.
    while (static_cast<size_t>(at + 1) < level->Children.size()) {
      auto moved = std::move(level->Children[static_cast<size_t>(at + 1)]);
      level->Children.erase(level->Children.begin() + at + 1);
      THtmlNode* m = copy->AppendChild(std::move(moved));
      content = content || HasEditorContent(m);
    }
    level->SyntaxModified = true;
    if (IsPlaceholderElement(copy.get())) content = false;
    // A half without content is dropped together with the empty nodes moved into it, so no hollow
    // wrapper elements reach the tree.
    below = content ? std::move(copy) : nullptr;
    belowContent = content;
  }
  return below;
}

int32_t TableCellInsertIndex(const TTableLogicalGrid& AGrid, int32_t ARow, int32_t AColumn) {
  // A row outside the grid gives index 0, which spares the lookup below an invalid row.
  if (ARow < 0 || static_cast<size_t>(ARow) >= AGrid.Rows.size()) return 0;
  THtmlNode* tr = AGrid.Rows[static_cast<size_t>(ARow)];
  THtmlNode* before = TableCellInsertBefore(AGrid, ARow, AColumn);
  if (before == nullptr) return static_cast<int32_t>(tr->Children.size());
  return IndexOfChild(before);
}

// Prefers a text with content, then a text within a placeholder or tab element. Failing both it
// adds a placeholder, so this lookup can change the tree and new nodes may need ids afterwards.
THtmlNode* ResolveTableCellCaretNode(const THtmlDomDocument* ADocument, THtmlNode* ACell) {
  if (!IsNodeInDocument(ADocument, ACell)) return nullptr;
  if (THtmlNode* t = FindFirstContentTextNode(ACell)) return t;
  std::vector<THtmlNode*> texts;
  CollectTextNodes(ACell, texts);
  for (THtmlNode* t : texts)
    if (FindPlaceholderAncestor(t) != nullptr || FindEditorTabElement(t) != nullptr) return t;
  return AppendPlaceholder(ACell);
}

std::unique_ptr<THtmlNode> CloneElementWithoutId(const THtmlNode* AElement) {
  auto e = CloneElementShallow(AElement);
  // A copied id would occur twice in the document.
  if (e != nullptr) RemoveAttr(e.get(), u"id");
  return e;
}

// False means that the table's definitions cannot be relied on: a span is unreadable, or together
// they exceed the grid's columns. A column without a definition is no failure and comes back as
// true with kind tcdNone.
bool ResolveTableColumnDefinition(THtmlNode* ATable, int32_t AColumn, int32_t AColumnCount,
                                  TTableColumnDefinition& ADefinition) {
  ADefinition = TTableColumnDefinition();
  if (ATable == nullptr || AColumn < 0 || AColumn >= AColumnCount) return false;
  int32_t start = 0;
  for (THtmlNode* e : ColumnDefinitionElements(ATable)) {
    int32_t span = 1;
    if (!TryReadTableSpan(e, u"span", span)) return false;
    if (start + span > AColumnCount) return false;
    // The scan goes on after the match, because later definitions must be validated and counted
    // too. For a col with span 2 followed by a plain col, column 2 matches the second with start 2
    // and span 1, and DefinedColumns becomes 3.
    if (ADefinition.Kind == tcdNone && AColumn >= start && AColumn < start + span) {
      ADefinition.Kind = IsTag(e, u"col") ? tcdCol : tcdColGroup;
      ADefinition.Element = e;
      ADefinition.Span = span;
      ADefinition.StartColumn = start;
    }
    start += span;
  }
  ADefinition.DefinedColumns = start;
  return true;
}

void GrowTableColumnDefinition(const TTableColumnDefinition& ADefinition, bool ABefore) {
  if (ADefinition.Kind == tcdNone || ADefinition.Element == nullptr) return;
  THtmlNode* e = ADefinition.Element;
  // A colgroup or a spanning col covers the new column by a larger span. A single col is cloned
  // beside itself instead, so the new column starts with the same attributes apart from the id.
  if (ADefinition.Kind == tcdColGroup || ADefinition.Span > 1) {
    e->Attributes.SetValues(u"span", Decimal(ADefinition.Span + 1));
    e->SyntaxModified = true;
    return;
  }
  THtmlNode* parent = e->Parent;
  if (parent == nullptr) return;
  const int32_t i = IndexOfChild(e);
  InsertChildAt(parent, ABefore ? i : i + 1, CloneElementWithoutId(e));
  parent->SyntaxModified = true;
}

void ShrinkTableColumnDefinition(const TTableColumnDefinition& ADefinition) {
  if (ADefinition.Kind == tcdNone || ADefinition.Element == nullptr) return;
  THtmlNode* e = ADefinition.Element;
  // A definition shared by several columns just loses one of them and stays.
  if (ADefinition.Span >= 2) {
    SetTableSpanAttribute(e, u"span", ADefinition.Span - 1);
    return;
  }
  THtmlNode* parent = e->Parent;
  // Read now, because the element is gone after the deletion below.
  const bool wasCol = IsTag(e, u"col");
  if (parent == nullptr || !DeleteFromParent(e)) return;
  parent->SyntaxModified = true;
  // A colgroup that lost its last col must go as well. Left empty, it would be read by
  // ColumnDefinitionElements as defining a column of its own.
  if (wasCol && IsTag(parent, u"colgroup") && parent->Parent != nullptr &&
      std::none_of(parent->Children.begin(), parent->Children.end(),
                   [](const std::unique_ptr<THtmlNode>& c) { return IsTag(c.get(), u"col"); })) {
    parent->Parent->SyntaxModified = true;
    DeleteFromParent(parent);
  }
}

// Returns a col that stands for this one column, splitting a shared definition if needed, so that
// styling it affects no other column. The definition must come from ResolveTableColumnDefinition
// for the same column and an unchanged table.
THtmlNode* EnsureTableColumnElement(THtmlNode* ATable, const TTableColumnDefinition& ADefinition, int32_t AColumn) {
  if (ATable == nullptr) return nullptr;
  switch (ADefinition.Kind) {
    case tcdNone: {
      if (AColumn < ADefinition.DefinedColumns) return nullptr;
      auto group = NewElement(u"colgroup");
      THtmlNode* last = nullptr;
      // Cols are added for the undefined columns up to the wanted one, since definitions count
      // from the left. With 1 column defined and column 3 wanted, cols for 1, 2 and 3 are made and
      // the last is returned.
      for (int32_t c = ADefinition.DefinedColumns; c <= AColumn; ++c) last = group->AppendChild(NewElement(u"col"));
      // The new group goes before the first section or row, behind a caption or earlier
      // definitions. Without such a child it is added at the end.
      THtmlNode* before = nullptr;
      for (const auto& k : ATable->Children)
        if (k->Kind == hnElement && AsciiMatchText(k->TagName, {u"thead", u"tbody", u"tfoot", u"tr"})) {
          before = k.get();
          break;
        }
      ATable->AppendChild(std::move(group), before);
      ATable->SyntaxModified = true;
      return last;
    }
    case tcdCol: {
      THtmlNode* col = ADefinition.Element;
      if (ADefinition.Span <= 1) return col;
      THtmlNode* parent = col->Parent;
      if (parent == nullptr) return nullptr;
      // The span must go before cloning, or each clone would carry it and the definitions would
      // cover too many columns.
      RemoveAttr(col, u"span");
      const int32_t at = IndexOfChild(col);
      std::vector<THtmlNode*> cols{col};
      for (int32_t k = 1; k < ADefinition.Span; ++k)
        cols.push_back(InsertChildAt(parent, at + k, CloneElementWithoutId(col)));
      parent->SyntaxModified = true;
      // For a span of 3 starting at column 1, column 2 is entry 2 - 1 = 1, the second of the
      // three.
      return cols[static_cast<size_t>(AColumn - ADefinition.StartColumn)];
    }
    case tcdColGroup: {
      THtmlNode* group = ADefinition.Element;
      // In HTML a colgroup that has cols takes its columns from them, so the span is replaced by
      // as many cols as it covered.
      RemoveAttr(group, u"span");
      std::vector<THtmlNode*> cols;
      for (int32_t k = 0; k < ADefinition.Span; ++k) cols.push_back(group->AppendChild(NewElement(u"col")));
      return cols[static_cast<size_t>(AColumn - ADefinition.StartColumn)];
    }
  }
  return nullptr;
}

// ---- Table insertion ----

bool THtmlDomDocument::CanInsertTableById(uint64_t AReferenceNodeId, int32_t ATextOffset, int32_t AColumns,
                                          int32_t ARows) {
  // Uses the same checks as the insertion and changes nothing.
  TTableInsertPlace place;
  return ResolveTableInsertPlace(*this, AReferenceNodeId, ATextOffset, AColumns, ARows, place);
}

// Inside a list item or cell the content is split in place around the table. In any other
// paragraph a paragraph break is made first, and the table goes between the two halves.
bool THtmlDomDocument::InsertTableById(uint64_t AReferenceNodeId, int32_t ATextOffset, int32_t AColumns,
                                       int32_t ARows, THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TTableInsertPlace place;
  if (!ResolveTableInsertPlace(*this, AReferenceNodeId, ATextOffset, AColumns, ARows, place)) return false;
  THtmlNode* anchor = place.Anchor;
  THtmlNode* node = place.Node;
  THtmlNode* container = nullptr;
  THtmlNode* table = nullptr;
  const bool inside = AsciiMatchText(anchor->TagName, {u"li", u"td", u"th"});
  if (inside) {
    THtmlNode* child = FindChildOnPath(anchor, node);
    int32_t index = IndexOfChild(child);
    if (child == nullptr || index < 0) return false;
    std::unique_ptr<THtmlNode> right;
    if (child == node) {
      // Text directly inside the anchor has no wrapper to split, so it is cut by hand. The right
      // part is copied before the node is shortened, because it comes from the same string.
      right = NewText(std::u16string_view(node->Text).substr(static_cast<size_t>(ATextOffset)));
      SetNodeText(node, std::u16string_view(node->Text).substr(0, static_cast<size_t>(ATextOffset)));
      if (node->Text.empty())
        DeleteFromParent(node);
      else
        ++index;
      if (right->Text.empty()) right.reset();
    } else {
      right = SplitElementAtTextOffset(*this, child, node, ATextOffset);
      // An emptied left half is removed and index then names the place it left. Otherwise index
      // moves past the half that stays.
      if (!HasEditorContent(child))
        DeleteFromParent(child);
      else
        ++index;
    }
    // The right half goes in first and the table then takes the same index, which pushes that half
    // behind the table.
    if (right != nullptr) InsertChildAt(anchor, index, std::move(right));
    // The table takes its place now, so that the clean-up below cannot move it.
    table = InsertChildAt(anchor, index, NewElement(u"table"));
    RemoveBlankPlaceholders(anchor);
    // The marker is taken off the anchor and whichever ancestors carry it, now that the content
    // has changed.
    for (THtmlNode* n = anchor; n != nullptr; n = n->Parent)
      if (n->Kind == hnElement && n->Attributes.IndexOfName(u"data-zef-editor-scaffold") >= 0)
        RemoveAttr(n, u"data-zef-editor-scaffold");
    container = anchor;
  } else {
    // The break reports its caret through these locals. ACaretNode has to stay null, because the
    // cell loop below uses that to recognise the first cell.
    THtmlNode* caret = nullptr;
    int32_t caretOffset = 0;
    container = anchor->Parent;
    if (!InsertParagraphBreakById(AReferenceNodeId, ATextOffset, AReferenceNodeId, ATextOffset, caret, caretOffset))
      return false;
    THtmlNode* second = FindParagraphBlock(caret);
    // The table is placed before the second half, which works only if that half is a direct child
    // of the same container.
    if (second == nullptr || second->Parent != container) return false;
    table = container->AppendChild(NewElement(u"table"), second);
  }
  table->Attributes.Add(u"style", u"border-collapse:collapse;width:100%");
  THtmlNode* body = table->AppendChild(NewElement(u"tbody"));
  for (int32_t r = 0; r < ARows; ++r) {
    THtmlNode* tr = body->AppendChild(NewElement(u"tr"));
    for (int32_t c = 0; c < AColumns; ++c) {
      THtmlNode* td = tr->AppendChild(NewElement(u"td"));
      td->Attributes.Add(u"style", u"border:1px solid #b7b7b7;padding:4px");
      THtmlNode* text = AppendPlaceholder(td);
      if (ACaretNode == nullptr) ACaretNode = text;
    }
  }
  if (inside) {
    bool after = false;
    // If nothing with content follows the table in the cell or list item, a paragraph with a
    // placeholder is added, so that the caret can be put behind the table.
    for (size_t i = static_cast<size_t>(IndexOfChild(table)) + 1; i < anchor->Children.size() && !after; ++i)
      after = HasEditorContent(anchor->Children[i].get());
    if (!after) AppendPlaceholder(anchor->AppendChild(NewElement(u"p")));
  } else if (IsOnlyPlaceholder(anchor)) {
    // With the caret at the start of a paragraph, the break leaves a first half with only a
    // placeholder. It is removed, so no blank line stays above the table.
    DeleteFromParent(anchor);
  }
  container->SyntaxModified = true;
  AssignNodeIds(container);
  MarkModified();
  return true;
}

// ---- Rows ----

namespace {

struct TRowInsertPlan {
  THtmlNode* Table = nullptr;
  TTableLogicalGrid Grid;
  int32_t Reference = -1;
  // Boundary is the grid row the new row will occupy, Template is the existing row whose elements
  // are copied, and Group is the parent of that row.
  int32_t Boundary = 0;
  int32_t Template = 0;
  THtmlNode* Group = nullptr;
  // Marks the cells that run through the boundary. They grow by a row and are not copied.
  std::vector<uint8_t> Crossing;  // per cell
};

bool PlanRowInsertion(THtmlDomDocument& doc, uint64_t id, bool before, TRowInsertPlan& p) {
  THtmlNode* node = doc.FindNodeById(id);
  if (!IsNodeInDocument(&doc, node) || !ResolveTableCellGrid(node, p.Table, p.Grid, p.Reference)) return false;
  const TTableLogicalCell& ref = p.Grid.Cells[static_cast<size_t>(p.Reference)];
  // Inserting after a spanning cell goes below its last row. For origin row 1 and rowspan 2 the
  // boundary is 3 and the template row is 2.
  p.Boundary = before ? ref.OriginRow : ref.OriginRow + ref.RowSpan;
  p.Template = before ? p.Boundary : p.Boundary - 1;
  if (p.Template < 0 || static_cast<size_t>(p.Template) >= p.Grid.Rows.size()) return false;
  THtmlNode* row = p.Grid.Rows[static_cast<size_t>(p.Template)];
  p.Group = row->Parent;
  if (p.Group == nullptr || IndexOfChild(row) < 0) return false;
  if (!FitsSlotBudget(static_cast<int64_t>(p.Grid.Rows.size()) + 1, p.Grid.ColumnCount)) return false;
  p.Crossing.assign(p.Grid.Cells.size(), 0);
  for (size_t i = 0; i < p.Grid.Cells.size(); ++i) {
    const TTableLogicalCell& c = p.Grid.Cells[i];
    const int32_t end = c.OriginRow + c.RowSpan;
    // Cells from the boundary row downwards simply move down, and cells of another section cannot
    // reach into this one.
    if (c.OriginRow >= p.Boundary || p.Grid.Rows[static_cast<size_t>(c.OriginRow)]->Parent != p.Group) continue;
    // A cell crosses if it ends below the boundary. A cell with rowspan 0 crosses also when it
    // ends right at it, since it runs to the end of its section and so takes in a row added there.
    if (!(p.Boundary < end || (c.RowSpanToEnd && end == p.Boundary))) continue;
    // A rowspan "0" cell grows by counting: past 1000 rows the table would lose its grid too.
    if (c.RowSpan >= kHtmlTableMaxSpan) return false;
    p.Crossing[i] = 1;
  }
  return true;
}

}  // namespace

bool THtmlDomDocument::CanInsertTableRowById(uint64_t AReferenceNodeId, bool ABefore) {
  TRowInsertPlan p;
  return PlanRowInsertion(*this, AReferenceNodeId, ABefore, p);
}

bool THtmlDomDocument::InsertTableRowById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
                                          int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TRowInsertPlan p;
  if (!PlanRowInsertion(*this, AReferenceNodeId, ABefore, p)) return false;
  const TTableLogicalGrid& g = p.Grid;
  const int32_t refColumn = g.Cells[static_cast<size_t>(p.Reference)].OriginColumn;
  THtmlNode* templateRow = g.Rows[static_cast<size_t>(p.Template)];
  auto row = CloneElementWithoutId(templateRow);
  THtmlNode* caretCell = nullptr;
  // Walks the template row cell by cell: c jumps to the end of each cell, so a colspan of 3 is
  // handled once. A cell that does not cross is copied with its colspan but no rowspan, as the
  // copy belongs to the new row alone.
  for (int32_t c = 0; c < g.ColumnCount;) {
    const int32_t i = g.Slots[static_cast<size_t>(p.Template)][static_cast<size_t>(c)] - 1;
    const TTableLogicalCell& cell = g.Cells[static_cast<size_t>(i)];
    THtmlNode* covering = nullptr;
    if (p.Crossing[static_cast<size_t>(i)] != 0) {
      covering = cell.Node;
    } else {
      auto copy = NewCellCopy(cell.Node);
      SetTableSpanAttribute(copy.get(), u"colspan", cell.ColumnSpan);
      covering = row->AppendChild(std::move(copy));
    }
    // The caret goes to the cell covering the reference's first column. This may be an existing
    // cell that grows across the new row.
    if (refColumn >= cell.OriginColumn && refColumn < cell.OriginColumn + cell.ColumnSpan) caretCell = covering;
    c = cell.OriginColumn + cell.ColumnSpan;
  }
  // Nothing in the tree has changed up to here, so giving up only drops the detached row.
  if (caretCell == nullptr) return false;
  // Crossing cells with rowspan 0 are left out, because they cover the new row without a new
  // number.
  for (size_t i = 0; i < g.Cells.size(); ++i)
    if (p.Crossing[i] != 0 && !g.Cells[i].RowSpanToEnd)
      SetTableSpanAttribute(g.Cells[i].Node, u"rowspan", g.Cells[i].RowSpan + 1);
  const int32_t at = IndexOfChild(templateRow);
  InsertChildAt(p.Group, ABefore ? at : at + 1, std::move(row));
  p.Group->SyntaxModified = true;
  return FinishTableEdit(*this, p.Table, caretCell, ACaretNode);
}

namespace {

struct TRowDeletePlan {
  THtmlNode* Table = nullptr;
  TTableLogicalGrid Grid;
  int32_t Reference = -1;
  int32_t Row = 0;
  THtmlNode* CaretCell = nullptr;
};

bool PlanRowDeletion(THtmlDomDocument& doc, uint64_t id, TRowDeletePlan& p) {
  THtmlNode* node = doc.FindNodeById(id);
  if (!IsNodeInDocument(&doc, node) || !ResolveTableCellGrid(node, p.Table, p.Grid, p.Reference)) return false;
  const TTableLogicalGrid& g = p.Grid;
  const TTableLogicalCell& ref = g.Cells[static_cast<size_t>(p.Reference)];
  // Only the first row of the reference is deleted, even if the cell spans several.
  p.Row = ref.OriginRow;
  const int32_t rows = static_cast<int32_t>(g.Rows.size());
  // The last remaining row cannot be deleted.
  if (rows < 2 || g.Rows[static_cast<size_t>(p.Row)]->Parent == nullptr) return false;
  // The caret moves to the row below, or above if the last row goes. If the reference spans
  // downwards, the slot below is the reference itself, which survives the deletion by moving.
  const int32_t neighbour = p.Row + 1 < rows ? p.Row + 1 : p.Row - 1;
  p.CaretCell = CellAt(g, neighbour, ref.OriginColumn).Node;
  // A cell that starts in this row and spans further must move to the next row. Without a next row
  // in the same section it has nowhere to go, so the deletion is refused.
  for (const TTableLogicalCell& c : g.Cells)
    if (c.OriginRow == p.Row && c.RowSpan > 1 &&
        (p.Row + 1 >= rows || g.Rows[static_cast<size_t>(p.Row + 1)]->Parent != g.Rows[static_cast<size_t>(p.Row)]->Parent))
      return false;
  return true;
}

}  // namespace

bool THtmlDomDocument::CanDeleteTableRowById(uint64_t AReferenceNodeId) {
  TRowDeletePlan p;
  return PlanRowDeletion(*this, AReferenceNodeId, p);
}

bool THtmlDomDocument::DeleteTableRowById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TRowDeletePlan p;
  if (!PlanRowDeletion(*this, AReferenceNodeId, p)) return false;
  const TTableLogicalGrid& g = p.Grid;
  const int32_t d = p.Row;
  std::vector<std::pair<const TTableLogicalCell*, THtmlNode*>> moves;
  for (const TTableLogicalCell& c : g.Cells) {
    // Cells that start higher up and pass through the row lose one from their span. Those with
    // rowspan 0 adapt by themselves.
    if (c.OriginRow < d && d < c.OriginRow + c.RowSpan && !c.RowSpanToEnd)
      SetTableSpanAttribute(c.Node, u"rowspan", c.RowSpan - 1);
    // The insertion places are taken from the unchanged grid before any cell is moved. If A spans
    // rows 0 and 1 and C stands beside it in row 1, deleting row 0 puts A before C with a span of
    // 1.
    if (c.OriginRow == d && c.RowSpan > 1) moves.push_back({&c, TableCellInsertBefore(g, d + 1, c.OriginColumn)});
  }
  // The row exists whenever there are moves, because PlanRowDeletion refused the other cases.
  THtmlNode* next = moves.empty() ? nullptr : g.Rows[static_cast<size_t>(d + 1)];
  for (auto& [c, before] : moves) {
    if (!c->RowSpanToEnd) SetTableSpanAttribute(c->Node, u"rowspan", c->RowSpan - 1);
    next->AppendChild(c->Node->Parent->DetachChild(c->Node), before);
    next->SyntaxModified = true;
  }
  THtmlNode* row = g.Rows[static_cast<size_t>(d)];
  THtmlNode* group = row->Parent;
  // The row goes last. Deleted earlier, it would have taken the spanning cells with it.
  DeleteFromParent(row);
  group->SyntaxModified = true;
  return FinishTableEdit(*this, p.Table, p.CaretCell, ACaretNode);
}

// ---- Columns ----

namespace {

struct TColumnPlan {
  THtmlNode* Table = nullptr;
  TTableLogicalGrid Grid;
  int32_t Reference = -1;
  int32_t Column = 0;
  // Boundary is set for insertion only, as the column where the new one will stand. Column is the
  // existing column that is copied or deleted.
  int32_t Boundary = 0;
  TTableColumnDefinition Definition;
};

// Shared by insertion and deletion, and by their checks. The before flag has no effect on a
// deletion.
bool PlanColumn(THtmlDomDocument& doc, uint64_t id, bool insert, bool before, TColumnPlan& p) {
  THtmlNode* node = doc.FindNodeById(id);
  if (!IsNodeInDocument(&doc, node) || !ResolveTableCellGrid(node, p.Table, p.Grid, p.Reference)) return false;
  const TTableLogicalCell& ref = p.Grid.Cells[static_cast<size_t>(p.Reference)];
  if (insert) {
    if (p.Grid.ColumnCount >= kHtmlTableMaxSpan) return false;
    if (!FitsSlotBudget(static_cast<int64_t>(p.Grid.Rows.size()), int64_t{p.Grid.ColumnCount} + 1)) return false;
    // For a reference at column 1 with colspan 2, inserting before gives boundary 1 and column 1,
    // and inserting after gives boundary 3 and column 2.
    p.Boundary = before ? ref.OriginColumn : ref.OriginColumn + ref.ColumnSpan;
    p.Column = before ? p.Boundary : p.Boundary - 1;
  } else {
    // The last remaining column cannot be deleted, and of a wide cell only the first column goes.
    if (p.Grid.ColumnCount <= 1) return false;
    p.Column = ref.OriginColumn;
  }
  // Definitions that do not fit the grid stop the edit here, so that growing or shrinking them
  // later starts from a consistent state.
  return ResolveTableColumnDefinition(p.Table, p.Column, p.Grid.ColumnCount, p.Definition);
}

}  // namespace

bool THtmlDomDocument::CanInsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore) {
  TColumnPlan p;
  return PlanColumn(*this, AReferenceNodeId, true, ABefore, p);
}

bool THtmlDomDocument::InsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
                                             int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TColumnPlan p;
  if (!PlanColumn(*this, AReferenceNodeId, true, ABefore, p)) return false;
  const TTableLogicalGrid& g = p.Grid;
  const int32_t k = p.Column, boundary = p.Boundary;
  // A cell that starts left of the boundary and ends right of it is widened by one column. The
  // others touching the column get a copied cell beside them.
  auto straddles = [&](const TTableLogicalCell& c) {
    return c.OriginColumn < boundary && boundary < c.OriginColumn + c.ColumnSpan;
  };
  struct TCopy {
    int32_t Source;
    std::unique_ptr<THtmlNode> Node;
    THtmlNode* Before;
  };
  std::vector<TCopy> copies;
  std::vector<uint8_t> copied(g.Cells.size(), 0);
  THtmlNode* caretCell = nullptr;
  for (size_t r = 0; r < g.Rows.size(); ++r) {
    const int32_t i = g.Slots[r][static_cast<size_t>(k)] - 1;
    const TTableLogicalCell& c = g.Cells[static_cast<size_t>(i)];
    // A cell with a rowspan shows up in the column once per row, but one copy is enough, since
    // that copy gets the same rowspan.
    if (straddles(c) || copied[static_cast<size_t>(i)] != 0) continue;
    copied[static_cast<size_t>(i)] = 1;
    auto copy = NewCellCopy(c.Node);
    if (c.RowSpanToEnd)
      copy->Attributes.SetValues(u"rowspan", u"0");
    else
      SetTableSpanAttribute(copy.get(), u"rowspan", c.RowSpan);
    // The reference never straddles, because the boundary lies on one of its edges. Its copy is
    // therefore made and becomes the caret's cell.
    if (i == p.Reference) caretCell = copy.get();
    // Searching right of boundary - 1 finds the first cell that starts at the boundary or later.
    // All places are found before the first insertion, while the grid still matches the tree.
    copies.push_back({i, std::move(copy), TableCellInsertBefore(g, c.OriginRow, boundary - 1)});
  }
  for (const TTableLogicalCell& c : g.Cells)
    if (straddles(c)) SetTableSpanAttribute(c.Node, u"colspan", c.ColumnSpan + 1);
  std::sort(copies.begin(), copies.end(), [](const TCopy& a, const TCopy& b) { return a.Source < b.Source; });
  // The copies enter the tree only now, after the spans were changed and the grid was read for
  // every place.
  for (TCopy& c : copies) {
    THtmlNode* row = g.Rows[static_cast<size_t>(g.Cells[static_cast<size_t>(c.Source)].OriginRow)];
    row->AppendChild(std::move(c.Node), c.Before);
    row->SyntaxModified = true;
  }
  GrowTableColumnDefinition(p.Definition, ABefore);
  return FinishTableEdit(*this, p.Table, caretCell, ACaretNode);
}

bool THtmlDomDocument::CanDeleteTableColumnById(uint64_t AReferenceNodeId) {
  TColumnPlan p;
  return PlanColumn(*this, AReferenceNodeId, false, false, p);
}

bool THtmlDomDocument::DeleteTableColumnById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode,
                                             int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TColumnPlan p;
  if (!PlanColumn(*this, AReferenceNodeId, false, false, p)) return false;
  const TTableLogicalGrid& g = p.Grid;
  const int32_t k = p.Column;
  const TTableLogicalCell& ref = g.Cells[static_cast<size_t>(p.Reference)];
  // Prefers the column to the right, or the left one if the last column goes. The chosen cell
  // survives, because it covers another column and so is at most narrowed.
  THtmlNode* caretCell = CellAt(g, ref.OriginRow, k + 1 < g.ColumnCount ? k + 1 : k - 1).Node;
  for (const TTableLogicalCell& c : g.Cells) {
    if (c.OriginColumn > k || k >= c.OriginColumn + c.ColumnSpan) continue;
    // A wider cell gives up one column and keeps its content. A cell of a single column is deleted
    // along with its content, in all rows it spans.
    if (c.ColumnSpan > 1) {
      SetTableSpanAttribute(c.Node, u"colspan", c.ColumnSpan - 1);
    } else {
      // The parent has to be marked first, as the cell's pointer is no longer usable after the
      // deletion.
      c.Node->Parent->SyntaxModified = true;
      DeleteFromParent(c.Node);
    }
  }
  ShrinkTableColumnDefinition(p.Definition);
  return FinishTableEdit(*this, p.Table, caretCell, ACaretNode);
}

// ---- Merging and splitting ----

bool THtmlDomDocument::CanMergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId) {
  THtmlNode* a = FindNodeById(AStartNodeId);
  THtmlNode* b = FindNodeById(AEndNodeId);
  if (!IsNodeInDocument(this, a) || !IsNodeInDocument(this, b)) return false;
  TMergeRange m;
  return ResolveTableMergeRange(a, b, m);
}

// The top-left cell stays, takes the spans of the whole rectangle and receives the other cells'
// content in grid order. The rows stay even if they lose their cells, since the rowspan counts
// them.
bool THtmlDomDocument::MergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId, THtmlNode*& ACaretNode,
                                           int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* a = FindNodeById(AStartNodeId);
  THtmlNode* b = FindNodeById(AEndNodeId);
  if (!IsNodeInDocument(this, a) || !IsNodeInDocument(this, b)) return false;
  TMergeRange m;
  if (!ResolveTableMergeRange(a, b, m)) return false;
  const TTableLogicalCell& origin = m.Grid.Cells[static_cast<size_t>(m.Origin)];
  if (FindAncestorByTags(origin.Node->Parent, {u"table"}) == nullptr) return false;
  // A rowspan of 0 that already covers exactly these rows is kept, so the cell goes on following
  // the end of its section.
  if (!(origin.RowSpanToEnd && origin.OriginRow == m.Top && origin.OriginRow + origin.RowSpan - 1 == m.Bottom))
    SetTableSpanAttribute(origin.Node, u"rowspan", m.Bottom - m.Top + 1);
  // The included bounds need the + 1: columns 1 to 3 make a colspan of 3.
  SetTableSpanAttribute(origin.Node, u"colspan", m.Right - m.Left + 1);
  for (int32_t i : m.Covered) {
    if (i == m.Origin) continue;
    THtmlNode* cell = m.Grid.Cells[static_cast<size_t>(i)].Node;
    // The content must move out before the cell is deleted below, or it would be lost with it.
    MergeTableCellContent(origin.Node, cell);
    cell->Parent->SyntaxModified = true;
    DeleteFromParent(cell);
  }
  return FinishTableEdit(*this, m.Table, origin.Node, ACaretNode);
}

namespace {

bool PlanSplit(THtmlDomDocument& doc, uint64_t id, THtmlNode*& table, TTableLogicalGrid& g, int32_t& index) {
  THtmlNode* node = doc.FindNodeById(id);
  if (!IsNodeInDocument(&doc, node)) return false;
  THtmlNode* cell = FindAncestorByTags(node, {u"td", u"th"});
  if (cell == nullptr) return false;
  table = FindAncestorByTags(cell->Parent, {u"table"});
  if (table == nullptr || !BuildTableLogicalGrid(table, g)) return false;
  index = IndexOfTableLogicalCell(g, cell);
  if (index < 0) return false;
  const TTableLogicalCell& c = g.Cells[static_cast<size_t>(index)];
  // A cell of a single slot has nothing to split.
  return c.RowSpan > 1 || c.ColumnSpan > 1;
}

}  // namespace

bool THtmlDomDocument::CanSplitTableCellById(uint64_t AReferenceNodeId) {
  THtmlNode* table = nullptr;
  TTableLogicalGrid g;
  int32_t index = -1;
  return PlanSplit(*this, AReferenceNodeId, table, g, index);
}

// The original cell keeps its content and its first slot. Each other slot of its rectangle gets an
// empty copy, so 2 rows by 3 columns need 5 new cells.
bool THtmlDomDocument::SplitTableCellById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* table = nullptr;
  TTableLogicalGrid g;
  int32_t index = -1;
  if (!PlanSplit(*this, AReferenceNodeId, table, g, index)) return false;
  const TTableLogicalCell& cell = g.Cells[static_cast<size_t>(index)];
  std::vector<std::tuple<THtmlNode*, THtmlNode*, std::unique_ptr<THtmlNode>>> copies;
  for (int32_t r = cell.OriginRow; r < cell.OriginRow + cell.RowSpan; ++r)
    for (int32_t c = cell.OriginColumn; c < cell.OriginColumn + cell.ColumnSpan; ++c) {
      if (r == cell.OriginRow && c == cell.OriginColumn) continue;
      // All places come from the unchanged grid. Copies for one row share the same following cell
      // and are inserted before it one after another, so they end up in column order.
      copies.emplace_back(g.Rows[static_cast<size_t>(r)], TableCellInsertBefore(g, r, c), NewCellCopy(cell.Node));
    }
  for (auto& [row, before, copy] : copies) {
    row->AppendChild(std::move(copy), before);
    row->SyntaxModified = true;
  }
  // The spans go after the copies are made and placed, because cell still describes the old extent
  // that the loop above reads.
  RemoveAttr(cell.Node, u"rowspan");
  RemoveAttr(cell.Node, u"colspan");
  return FinishTableEdit(*this, table, cell.Node, ACaretNode);
}

// ---- Column width ----

namespace {

bool PlanColumnWidth(THtmlDomDocument& doc, uint64_t id, THtmlNode*& table, TTableColumnDefinition& def,
                     int32_t& column) {
  THtmlNode* node = doc.FindNodeById(id);
  TTableLogicalGrid g;
  int32_t index = -1;
  if (!IsNodeInDocument(&doc, node) || !ResolveTableCellGrid(node, table, g, index)) return false;
  // For a cell over several columns, the width applies to its first column.
  column = g.Cells[static_cast<size_t>(index)].OriginColumn;
  if (!ResolveTableColumnDefinition(table, column, g.ColumnCount, def)) return false;
  // A definition found must still have a parent, because splitting a spanning col inserts siblings
  // next to it.
  return def.Kind == tcdNone || def.Element->Parent != nullptr;
}

}  // namespace

bool THtmlDomDocument::CanSetTableColumnWidthById(uint64_t AReferenceNodeId) {
  THtmlNode* table = nullptr;
  TTableColumnDefinition def;
  int32_t column = 0;
  return PlanColumnWidth(*this, AReferenceNodeId, table, def, column);
}

bool THtmlDomDocument::SetTableColumnWidthById(uint64_t AReferenceNodeId, int32_t AWidthPx) {
  // Widths outside 24 to 4096 pixels are refused, not clamped.
  if (AWidthPx < 24 || AWidthPx > 4096) return false;
  THtmlNode* table = nullptr;
  TTableColumnDefinition def;
  int32_t column = 0;
  if (!PlanColumnWidth(*this, AReferenceNodeId, table, def, column)) return false;
  const std::u16string width = Decimal(AWidthPx) + u"px";
  if (def.Kind != tcdNone) {
    const std::u16string style = def.Element->Attributes.Values(u"style");
    // If the width is already set, the call ends before EnsureTableColumnElement could split a
    // shared definition for nothing.
    if (SetInlineStyleProperty(style, u"width", width) == style) return false;
  }
  // May create or split definitions, so the style is read again from the col it returns and not
  // taken from the definition checked above.
  THtmlNode* col = EnsureTableColumnElement(table, def, column);
  if (col == nullptr) return false;
  const std::u16string style = SetInlineStyleProperty(col->Attributes.Values(u"style"), u"width", width);
  col->Attributes.SetValues(u"style", style);
  col->SyntaxModified = true;
  // Cols made for the width are new nodes and need ids.
  AssignNodeIds(table);
  MarkModified();
  return true;
}
