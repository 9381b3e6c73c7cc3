// Table rows and their table: owner and first or last row, column width hints from col and
// colgroup, cell spacing, fixed layout, the table's float and the alignment of an enclosing cell.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_TableRows {

struct THintFill {
  std::vector<float>& Min;
  std::vector<float>& MinPercent;
  std::vector<float>& Hints;
  std::vector<float>& Percent;
  size_t Index = 0;
};

// One col or colgroup under its parent style: its width hints on each column it spans.
void FillColumn(const THtmlNode* AElement, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet,
                THintFill& AFill) {
  if (AFill.Index >= AFill.Hints.size()) return;
  const THtmlResolvedStyle s = ResolveHtmlNodeStyle(AElement, AParent, ASheet);
  float px = s.WidthPx > 0 ? s.WidthPx : (s.MaxWidthPx > 0 ? s.MaxWidthPx : 0);
  const float pct = s.WidthPercent > 0 ? s.WidthPercent : (s.MaxWidthPercent > 0 ? s.MaxWidthPercent : 0);
  if (px <= 0 && !TrimmedView(AElement->Attr(u"width")).empty()) px = ParseCssPixelLength(AElement->Attr(u"width"), 0);
  const int32_t span = ColumnSpanOf(AElement);
  for (int32_t i = 0; i < span && AFill.Index < AFill.Hints.size(); ++i, ++AFill.Index) {
    if (s.MinWidthPx > 0) AFill.Min[AFill.Index] = s.MinWidthPx;
    if (s.MinWidthPercent > 0) AFill.MinPercent[AFill.Index] = s.MinWidthPercent;
    AFill.Hints[AFill.Index] = std::max(0.0f, px);
    AFill.Percent[AFill.Index] = std::max(0.0f, pct);
  }
}

}  // namespace uHtmlViewerLayout_TableRows

const THtmlNode* RowOwnerTable(const THtmlNode* ARow) {
  if (!ARow) return nullptr;
  for (const THtmlNode* n = ARow->Parent; n; n = n->Parent) {
    if (IsTag(n, u"table")) return n;
    if (zef::html::detail::IsCellTag(n)) return nullptr;
  }
  return nullptr;
}

const THtmlNode* FindTableRow(const THtmlNode* ATable, bool AFirst) {
  if (!ATable) return nullptr;
  const THtmlNode* hit = nullptr;
  // Children pushed in reverse so that they pop in document order; nested tables and rows are not entered.
  std::vector<const THtmlNode*> stack;
  for (auto it = ATable->Children.rbegin(); it != ATable->Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsTag(n, u"tr")) {
      hit = n;
      if (AFirst) return hit;
      continue;
    }
    if (IsTag(n, u"table")) continue;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return hit;
}

const THtmlNode* SoleElementChild(const THtmlNode* ANode) {
  if (!ANode) return nullptr;
  const THtmlNode* found = nullptr;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    if (found) return nullptr;
    found = c.get();
  }
  return found;
}

THtmlTextAlign AncestorCellAlign(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return mtaAuto;
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent) {
    if (IsTag(n, u"table")) return mtaAuto;
    if (!zef::html::detail::IsCellTag(n)) continue;
    const u16string a = AsciiLowerText(n->Attr(u"align"));
    if (a == u"center" || a == u"middle") return mtaCenter;
    if (a == u"right") return mtaRight;
    if (a == u"left") return mtaLeft;
    return ResolveHtmlNodeStyle(n, DefaultHtmlResolvedStyle(), AStylesheet).TextAlign;
  }
  return mtaAuto;
}

THtmlFloatKind EnclosingTableFloat(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                   THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* t = NearestTable(ANode);
  if (!t) return mfNone;
  // The table a container was made of floats as that container: its blocks do not float again.
  if (TrimmedView(t->Attr(kPromotedContainerSourceAttribute)) == u"1") return mfNone;
  const THtmlFloatKind f = ResolveHtmlNodeStyle(t, AParentStyle, AStylesheet).FloatKind;
  if (f != mfNone) return f;
  const u16string a = AsciiLowerText(t->Attr(u"align"));
  if (a == u"left") return mfLeft;
  if (a == u"right") return mfRight;
  return mfNone;
}

int32_t ColumnSpanOf(const THtmlNode* AElement) {
  int32_t v = 1;
  if (!AElement || !zef::html::layout::detail::TryReadAttributeInteger(AElement->Attr(u"span"), v)) v = 1;
  return ClampColumnSpan(v);
}

bool HasColChild(const THtmlNode* AColgroup) {
  if (!AColgroup) return false;
  for (const auto& c : AColgroup->Children)
    if (IsTag(c.get(), u"col")) return true;
  return false;
}

void BuildColumnHints(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* AStylesheet,
                      std::vector<float>& AMinHints, std::vector<float>& AMinPercentHints, std::vector<float>& AHints,
                      std::vector<float>& APercentHints) {
  AMinHints.clear();
  AMinPercentHints.clear();
  AHints.clear();
  APercentHints.clear();
  if (!ATable) return;
  int32_t count = 0;
  const auto add = [&](const THtmlNode* e) {
    if (count < kHtmlLayoutMaxColumns) count = std::min(kHtmlLayoutMaxColumns, count + ColumnSpanOf(e));
  };
  for (const auto& c : ATable->Children) {
    if (count >= kHtmlLayoutMaxColumns) break;  // 10,000 col elements cost one pass up to the cap
    if (IsTag(c.get(), u"col")) {
      add(c.get());
    } else if (IsTag(c.get(), u"colgroup")) {
      if (!HasColChild(c.get())) {
        add(c.get());
        continue;
      }
      for (const auto& g : c->Children) {
        if (count >= kHtmlLayoutMaxColumns) break;
        if (IsTag(g.get(), u"col")) add(g.get());
      }
    }
  }
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  AMinHints.assign(n, 0);
  AMinPercentHints.assign(n, 0);
  AHints.assign(n, 0);
  APercentHints.assign(n, 0);
  uHtmlViewerLayout_TableRows::THintFill fill{AMinHints, AMinPercentHints, AHints, APercentHints};
  for (const auto& c : ATable->Children) {
    if (fill.Index >= n) break;
    if (IsTag(c.get(), u"col")) {
      uHtmlViewerLayout_TableRows::FillColumn(c.get(), ATableStyle, AStylesheet, fill);
    } else if (IsTag(c.get(), u"colgroup")) {
      if (!HasColChild(c.get())) {
        uHtmlViewerLayout_TableRows::FillColumn(c.get(), ATableStyle, AStylesheet, fill);
        continue;
      }
      const THtmlResolvedStyle gs = ResolveHtmlNodeStyle(c.get(), ATableStyle, AStylesheet);
      for (const auto& g : c->Children) {
        if (fill.Index >= n) break;
        if (IsTag(g.get(), u"col")) uHtmlViewerLayout_TableRows::FillColumn(g.get(), gs, AStylesheet, fill);
      }
    }
  }
}

float ParseCellSpacing(u16string_view AText) {
  // Browsers read the leading digits (a fraction and a unit after them are dropped); a sign, a
  // percentage or no digits give no spacing of the attribute's.
  size_t i = 0;
  while (i < AText.size() && (AText[i] == u' ' || (AText[i] >= 9 && AText[i] <= 13))) ++i;
  if (i >= AText.size() || AText[i] < u'0' || AText[i] > u'9') return -1;
  double v = 0;
  for (; i < AText.size() && AText[i] >= u'0' && AText[i] <= u'9'; ++i) v = std::min(v * 10 + (AText[i] - u'0'), 1e7);
  if (i < AText.size() && AText[i] == u'.')
    for (++i; i < AText.size() && AText[i] >= u'0' && AText[i] <= u'9';) ++i;
  if (i < AText.size() && AText[i] == u'%') return -1;
  return static_cast<float>(v);
}

float ResolveTableCellSpacing(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle) {
  if (!ATable) return 0;
  if (ATableStyle.BorderCollapse) return 0;
  // A declaration's spacing, 0 too, comes before the attribute's.
  if (ATableStyle.BorderSpacing >= 0) return ATableStyle.BorderSpacing;
  const u16string a = ATable->Attr(u"cellspacing");
  if (const float v = ParseCellSpacing(a); v >= 0) return v;
  return 2;
}

float ResolveTableRowSpacing(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle) {
  if (ATable && !ATableStyle.BorderCollapse && ATableStyle.BorderSpacing >= 0 && ATableStyle.BorderSpacingVertical >= 0)
    return ATableStyle.BorderSpacingVertical;
  return ResolveTableCellSpacing(ATable, ATableStyle);
}

bool IsFixedTableLayout(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle) {
  if (!ATable) return false;
  const u16string s = AsciiLowerText(ATable->Attr(u"style"));
  const bool fixed = ATableStyle.TableLayoutFixed || s.find(u"table-layout:fixed") != u16string::npos ||
                     s.find(u"table-layout: fixed") != u16string::npos;
  // Fixed layout shares out a width the table was given: one of automatic width (a row of
  // buttons under a sheet that fixes every table) is laid out automatically.
  return fixed && (ATableStyle.WidthPx > 0 || ATableStyle.WidthPercent > 0 || !TrimmedView(ATable->Attr(u"width")).empty());
}
