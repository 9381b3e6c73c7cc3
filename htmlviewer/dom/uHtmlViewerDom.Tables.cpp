// The logical grid of a table and the lookups every table operation shares.
#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

thread_local zef::html::detail::TGridWork tGridWork;

using zef::html::detail::IsCellTag;
using zef::html::detail::IsTag;


// Reads a trimmed decimal integer (ASCII digits, optional sign); false for anything else.
bool TryReadInteger(std::u16string_view s, int32_t& v) {
  std::string ascii;
  for (char16_t c : s) {
    if (c >= 0x80) return false;
    ascii += static_cast<char>(c);
  }
  return TryStrToInt(ascii, v);
}

// Pre-order over the table's subtree that enters neither nested tables nor the elements the
// visitor takes; the visitor answers whether to enter the node.
template <class F>
void WalkTable(THtmlNode* start, THtmlNode* table, F&& take) {
  if (start == nullptr) return;
  std::vector<THtmlNode*> stack{start};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n != start && n != table && IsTag(n, u"table")) continue;
    if (!take(n)) continue;
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

}  // namespace

namespace zef::html::detail {
const TGridWork& LastGridWork() { return tGridWork; }
}  // namespace zef::html::detail

THtmlNode* FindAncestorByTags(THtmlNode* ANode, std::initializer_list<std::u16string_view> ATags) {
  for (THtmlNode* n = ANode; n != nullptr; n = n->Parent)
    if (n->Kind == hnElement && AsciiMatchText(n->TagName, ATags)) return n;
  return nullptr;
}

std::vector<THtmlNode*> CollectTableRows(THtmlNode* ATable) {
  std::vector<THtmlNode*> rows;
  WalkTable(ATable, ATable, [&](THtmlNode* n) {
    if (!IsTag(n, u"tr")) return true;
    rows.push_back(n);
    return false;
  });
  return rows;
}

void CollectTableCells(std::vector<THtmlNode*>& AList, THtmlNode* ANode, THtmlNode* ATable) {
  WalkTable(ANode, ATable, [&](THtmlNode* n) {
    if (!IsCellTag(n)) return true;
    AList.push_back(n);
    return false;
  });
}

std::vector<THtmlNode*> TableRowCells(THtmlNode* ARow) {
  std::vector<THtmlNode*> cells;
  if (ARow == nullptr) return cells;
  for (const auto& c : ARow->Children)
    if (IsCellTag(c.get())) cells.push_back(c.get());
  return cells;
}

bool TryReadTableSpan(const THtmlNode* AElement, std::u16string_view AName, int32_t& ACount) {
  ACount = 1;
  if (AElement == nullptr) return false;
  const std::u16string v = AElement->Attr(AName);
  if (v.empty()) return true;
  int32_t n = 0;
  if (!TryReadInteger(v, n) || n < 1 || n > kHtmlTableMaxSpan) return false;
  ACount = n;
  return true;
}

void SetTableSpanAttribute(THtmlNode* AElement, std::u16string_view AName, int32_t ACount) {
  if (AElement == nullptr || AElement->Kind != hnElement) return;
  if (ACount > 1) {
    std::u16string digits;
    for (char c : std::to_string(ACount)) digits += static_cast<char16_t>(c);
    AElement->Attributes.SetValues(AName, digits);
  } else {
    const int i = AElement->Attributes.IndexOfName(AName);
    if (i >= 0) AElement->Attributes.Delete(static_cast<size_t>(i));
  }
  AElement->SyntaxModified = true;
}

bool BuildTableLogicalGrid(THtmlNode* ATable, TTableLogicalGrid& AGrid) {
  AGrid = TTableLogicalGrid();
  tGridWork = {};
  if (ATable == nullptr) return false;
  AGrid.Rows = CollectTableRows(ATable);
  const int64_t rowCount = static_cast<int64_t>(AGrid.Rows.size());
  if (rowCount > kHtmlTableGridMaxSlots) return false;
  // The last row of each row's group (rows directly following it with the same parent).
  std::vector<int32_t> groupEnd(AGrid.Rows.size());
  for (size_t r = AGrid.Rows.size(); r-- > 0;)
    groupEnd[r] = (r + 1 < AGrid.Rows.size() && AGrid.Rows[r + 1]->Parent == AGrid.Rows[r]->Parent)
                      ? groupEnd[r + 1]
                      : static_cast<int32_t>(r);
  AGrid.Slots.resize(AGrid.Rows.size());
  // Every row counts as lengthened to `width` columns; slots beyond a row's stored length are 0.
  int32_t width = 0;
  auto slot = [&](size_t r, int32_t c) -> int32_t {
    const auto& row = AGrid.Slots[r];
    return static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : 0;
  };
  for (size_t r = 0; r < AGrid.Rows.size(); ++r) {
    int32_t c = 0;
    for (THtmlNode* cell : TableRowCells(AGrid.Rows[r])) {
      while (c < width && slot(r, c) != 0) ++c;
      TTableLogicalCell lc;
      lc.Node = cell;
      const std::u16string rs = cell->Attr(u"rowspan");
      int32_t n = 0;
      if (!rs.empty() && TryReadInteger(rs, n) && n == 0) {
        lc.RowSpanToEnd = true;
        lc.RowSpan = 1 + (groupEnd[r] - static_cast<int32_t>(r));
      } else if (!TryReadTableSpan(cell, u"rowspan", lc.RowSpan)) {
        return false;
      }
      if (lc.RowSpan > kHtmlTableMaxSpan) return false;
      if (!TryReadTableSpan(cell, u"colspan", lc.ColumnSpan)) return false;
      if (static_cast<int64_t>(r) + lc.RowSpan > rowCount) return false;
      if (c + lc.ColumnSpan > kHtmlTableMaxSpan) return false;
      // A span never crosses a row group.
      if (static_cast<int64_t>(r) + lc.RowSpan - 1 > groupEnd[r]) return false;
      const int32_t right = c + lc.ColumnSpan;
      if (right > width) {
        int64_t slots = 0;
        if (!CheckedMul(rowCount, right, slots) || slots > kHtmlTableGridMaxSlots) return false;
        width = right;
      }
      for (size_t rr = r; rr < r + static_cast<size_t>(lc.RowSpan); ++rr)
        for (int32_t cc = c; cc < right; ++cc)
          if (slot(rr, cc) != 0) return false;
      lc.OriginRow = static_cast<int32_t>(r);
      lc.OriginColumn = c;
      AGrid.Cells.push_back(lc);
      const int32_t index = static_cast<int32_t>(AGrid.Cells.size());
      for (size_t rr = r; rr < r + static_cast<size_t>(lc.RowSpan); ++rr) {
        auto& row = AGrid.Slots[rr];
        if (row.size() < static_cast<size_t>(right)) {
          tGridWork.Slots += static_cast<uint64_t>(right) - row.size();
          row.resize(static_cast<size_t>(right), 0);
        }
        std::fill(row.begin() + c, row.begin() + right, index);
      }
      c = right;
    }
  }
  AGrid.ColumnCount = width;
  if (width == 0) return false;
  for (auto& row : AGrid.Slots) {
    if (row.size() < static_cast<size_t>(width)) return false;  // a row narrower than the others
    if (std::find(row.begin(), row.end(), 0) != row.end()) return false;  // a hole
  }
  return true;
}

int32_t IndexOfTableLogicalCell(const TTableLogicalGrid& AGrid, const THtmlNode* AElement) {
  for (size_t i = 0; i < AGrid.Cells.size(); ++i)
    if (AGrid.Cells[i].Node == AElement) return static_cast<int32_t>(i);
  return -1;
}

bool ResolveTableCellGrid(THtmlNode* ANode, THtmlNode*& ATable, TTableLogicalGrid& AGrid, int32_t& ACellIndex) {
  ATable = nullptr;
  AGrid = TTableLogicalGrid();
  ACellIndex = -1;
  THtmlNode* cell = FindAncestorByTags(ANode, {u"td", u"th"});
  if (cell == nullptr) return false;
  ATable = FindAncestorByTags(cell->Parent, {u"table"});
  if (ATable == nullptr || !BuildTableLogicalGrid(ATable, AGrid)) return false;
  ACellIndex = IndexOfTableLogicalCell(AGrid, cell);
  return ACellIndex >= 0;
}
