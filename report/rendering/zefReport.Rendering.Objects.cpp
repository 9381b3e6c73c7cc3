/*
 * Draws the report objects that go beyond plain text and lines by turning each into display-list
 * items. ZrDrawExtObject picks the drawing function by the object's dynamic type; tables and cross
 * tables first become a TzrGrid, and charts a style plus sample data. Items are appended to the
 * caller's list, later ones lying over earlier ones. Lengths are whole micrometres, and the caller
 * supplies top and height, so an object can be drawn at another place or height than its own.
 */
#include "report/rendering/zefReport.Rendering.Objects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/rtl/zefRtl.Math.h"
#include "report/rendering/zefReport.Rendering.Barcode.h"

namespace {

constexpr uint32_t kErrorColor = 0xFFD03030u;
constexpr const char* kTooNarrow = "Strichcode zu schmal für den Inhalt.";

using TFraction = std::pair<double, double>;

// Points are relative to the item's top-left corner, so the object's position is not added here.
// The fraction 0.3 of a 20000 wide box becomes 6000.
std::vector<TzrLengthPoint> FractionPoints(const std::vector<TFraction>& AFractions, int64_t AWidth, int64_t AHeight) {
  std::vector<TzrLengthPoint> r;
  r.reserve(AFractions.size());
  for (const auto& [fx, fy] : AFractions)
    r.push_back(TzrLengthPoint::Create(Round(static_cast<double>(AWidth) * fx), Round(static_cast<double>(AHeight) * fy)));
  return r;
}

// Outlines in a unit box, with y pointing down, which FractionPoints stretches to the object; a
// regular polygon is therefore distorted unless width and height are equal. The ellipse has no
// outline and gives an empty list.
std::vector<TFraction> ShapeFractions(TzrShapeKind AKind) {
  constexpr double pi = std::numbers::pi;
  auto regular = [&](int n, double offset) {
    std::vector<TFraction> r;
    for (int i = 0; i < n; ++i) {
      // Angle -pi/2 puts the first corner at the top centre: cos is 0 and sin is -1, giving (0.5,
      // 0). The offset pi/8 turns the octagon by half a step of pi/4, so that it lies on a flat
      // edge.
      const double a = i * 2 * pi / n - pi / 2 + offset;
      r.emplace_back(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
    }
    return r;
  };
  switch (AKind) {
    case skTriangle: return {{0.5, 0}, {1, 1}, {0, 1}};
    case skRightTriangle: return {{0, 0}, {1, 1}, {0, 1}};
    case skDiamond: return {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
    case skPentagon: return regular(5, 0);
    case skHexagon: return regular(6, 0);
    case skOctagon: return regular(8, pi / 8);
    case skStar: {
      std::vector<TFraction> r;
      for (int i = 0; i < 10; ++i) {
        const double a = i * pi / 5 - pi / 2;
        // Outer and inner corners alternate; 0.191 is about 0.382 times 0.5, the ratio at which
        // the edges of a five-pointed star line up.
        const double radius = i % 2 == 0 ? 0.5 : 0.191;
        r.emplace_back(0.5 + radius * std::cos(a), 0.5 + radius * std::sin(a));
      }
      return r;
    }
    case skArrowRight: return {{0, 0.3}, {0.6, 0.3}, {0.6, 0}, {1, 0.5}, {0.6, 1}, {0.6, 0.7}, {0, 0.7}};
    case skArrowLeft: return {{1, 0.3}, {0.4, 0.3}, {0.4, 0}, {0, 0.5}, {0.4, 1}, {0.4, 0.7}, {1, 0.7}};
    case skArrowUp: return {{0.3, 1}, {0.3, 0.4}, {0, 0.4}, {0.5, 0}, {1, 0.4}, {0.7, 0.4}, {0.7, 1}};
    case skArrowDown: return {{0.3, 0}, {0.3, 0.6}, {0, 0.6}, {0.5, 1}, {1, 0.6}, {0.7, 0.6}, {0.7, 0}};
    case skEllipse: break;
  }
  return {};
}

int64_t RoundScaled(int64_t AValue, double AFactor) { return Round(static_cast<double>(AValue) * AFactor); }

TzrDrawItem BarText(const TzrBarcodeObject& AObject, int64_t ALeft, int64_t ATop, int64_t AWidth, int64_t AHeight,
                    std::string AText, TzrHAlign AAlign) {
  TzrDrawItem it = ZrMakeDrawItem(zdkText, AObject, ALeft, ATop, AWidth, AHeight);
  it.Text = std::move(AText);
  it.FontFamily = AObject.FFontFamily;
  it.FontSize = AObject.FFontSize;
  it.TextColor = AObject.FBarColor;
  it.Align = AAlign;
  it.VAlign = vaTop;
  return it;
}

// Modules are square and a whole number of units wide, so rounding cannot make them uneven; the
// remainder is split to centre the symbol. 21 modules with the quiet zone make 29: a box of 30000
// by 30000 gives m = 1034, leaves 14 units over and puts x0 at Left + 7 + 4136.
void DrawQr(const TzrBarcodeObject& AObject, int64_t ATop, int64_t AHeight, std::string_view AText,
            std::vector<TzrDrawItem>& AItems) {
  const TzrQrMatrix matrix = ZrEncodeQr(AText, AObject.FQrLevel);
  const int64_t n = static_cast<int64_t>(matrix.size());
  const int64_t quiet = AObject.FQuietZone ? 4 : 0;
  const int64_t total = n + 2 * quiet;
  if (total <= 0) return;
  const int64_t m = std::min(AObject.Width(), AHeight) / total;
  if (m <= 0) return;
  const int64_t x0 = AObject.Left() + (AObject.Width() - m * total) / 2 + quiet * m;
  const int64_t y0 = ATop + (AHeight - m * total) / 2 + quiet * m;
  for (int64_t r = 0; r < n; ++r) {
    const auto& row = matrix[static_cast<size_t>(r)];
    const int64_t cols = static_cast<int64_t>(row.size());
    for (int64_t c = 0; c < cols;) {
      if (row[static_cast<size_t>(c)] == 0) {
        ++c;
        continue;
      }
      // Neighbouring dark modules of a row become one rectangle, which saves items and avoids
      // seams between them.
      int64_t k = 1;
      while (c + k < cols && row[static_cast<size_t>(c + k)] != 0) ++k;
      TzrDrawItem it = ZrMakeDrawItem(zdkRect, AObject, x0 + c * m, y0 + r * m, k * m, m);
      it.FillColor = AObject.FBarColor;
      AItems.push_back(std::move(it));
      c += k;
    }
  }
}

// Adds the bars first, then the captions. Throws EzrBarcodeError if a module would be narrower
// than one unit; ZrDrawBarcode catches it.
void DrawLinear(const TzrBarcodeObject& AObject, int64_t ATop, int64_t AHeight, std::string_view AText,
                std::vector<TzrDrawItem>& AItems) {
  const TzrBarcode1D code = ZrBarcode1D(AObject.FBarcodeType, AText);
  const int64_t count = static_cast<int64_t>(code.Modules.size());
  const int64_t quiet = AObject.FQuietZone ? 10 : 0;
  const int64_t L = AObject.Left(), W = AObject.Width();
  // 95 modules with the quiet zone divide the width by 115: 40000 gives m = 347, bw = 32965 and x0
  // = L + 3517. The test for 0 matters when Modules is empty and the quiet zone is off.
  const int64_t m = count + 2 * quiet > 0 ? W / (count + 2 * quiet) : 0;
  if (m <= 0) throw EzrBarcodeError(kTooNarrow);
  const int64_t bw = m * count;
  const int64_t x0 = L + (W - bw) / 2;
  // Caption line height: 25400 units per inch over 72 points, times 1.25 for line spacing. 9 pt
  // gives 3175 * 1.25 = 3968.75, rounded to 3969.
  const int64_t th = AObject.FShowText ? Round(AObject.FFontSize * 25400 / 72 * 1.25) : 0;
  const int64_t bh = std::max<int64_t>(ZrMmToLength(1), AHeight - th);
  // Guard bars reach down to the middle of the caption line: with AHeight 20000 and th 3969, bh is
  // 16031 and gh is 18016.
  const int64_t gh = std::max(bh, AHeight - th / 2);
  // Guards may be shorter than Modules or empty; positions past its end count as plain.
  auto guardAt = [&](int64_t i) { return i < static_cast<int64_t>(code.Guards.size()) && code.Guards[static_cast<size_t>(i)] == '1'; };

  for (int64_t i = 0; i < count;) {
    if (code.Modules[static_cast<size_t>(i)] != '1') {
      ++i;
      continue;
    }
    // A run also ends where the guard flag changes, because the two parts can differ in height.
    const bool guard = guardAt(i);
    int64_t k = 1;
    while (i + k < count && code.Modules[static_cast<size_t>(i + k)] == '1' && guardAt(i + k) == guard) ++k;
    TzrDrawItem it = ZrMakeDrawItem(zdkRect, AObject, x0 + m * i, ATop, m * k, guard && AObject.FShowText ? gh : bh);
    it.FillColor = AObject.FBarColor;
    AItems.push_back(std::move(it));
    i += k;
  }
  if (!AObject.FShowText || th <= 0) return;

  const int64_t textTop = ATop + bh;
  auto add = [&](int64_t ALeft, int64_t AWidth, std::string AText, TzrHAlign AAlign) {
    if (AWidth > 0) AItems.push_back(BarText(AObject, ALeft, textTop, AWidth, th, std::move(AText), AAlign));
  };
  // Segments: runs of plain modules that a guard run follows.
  std::vector<std::pair<int64_t, int64_t>> segments;
  const int64_t guardLen = static_cast<int64_t>(code.Guards.size());
  for (int64_t i = 0; i < guardLen;) {
    if (guardAt(i)) {
      ++i;
      continue;
    }
    int64_t j = i;
    while (j + 1 < guardLen && !guardAt(j + 1)) ++j;
    // Guards 110001100011 gives the segments (2, 4) and (7, 9). A plain run that reaches the end
    // is dropped, so a code without guards has no segments and its text is centred below the full
    // bar width.
    if (j + 1 < guardLen) segments.emplace_back(i, j);
    i = j + 1;
  }
  const int64_t textLen = static_cast<int64_t>(code.Human.size());
  // Eight characters over two segments give four each, while seven fall back to one centred line.
  // The empty test has to come first, as it keeps the modulo from dividing by zero.
  if (segments.empty() || textLen % static_cast<int64_t>(segments.size()) != 0) {
    add(x0, bw, code.Human, haCenter);
  } else {
    const int64_t share = textLen / static_cast<int64_t>(segments.size());
    for (size_t s = 0; s < segments.size(); ++s)
      add(x0 + segments[s].first * m, (segments[s].second - segments[s].first + 1) * m,
          code.Human.substr(s * static_cast<size_t>(share), static_cast<size_t>(share)), haCenter);
  }
  // The text box ends one module before the first bar and is at most 8 modules wide. Clamping to L
  // shortens it when the margin is narrower, and add drops it when no width remains.
  if (!code.HumanLeft.empty()) {
    const int64_t left = std::max(L, x0 - 9 * m);
    add(left, std::min(8 * m, x0 - m - left), code.HumanLeft, haRight);
  }
  if (!code.HumanRight.empty()) add(x0 + bw + m, std::min(8 * m, L + W - x0 - bw - m), code.HumanRight, haLeft);
}

}  // namespace

// Sets kind, source and box; colours, text and strokes are left to the caller.
TzrDrawItem ZrMakeDrawItem(TzrDrawKind AKind, const TzrObject& AObject, int64_t ALeft, int64_t ATop, int64_t AWidth,
                           int64_t AHeight) {
  TzrDrawItem it;
  it.Kind = AKind;
  it.Source = AObject.Name();
  it.Left = ALeft;
  it.Top = ATop;
  it.Width = AWidth;
  it.Height = AHeight;
  return it;
}

void ZrDrawShape(const TzrShapeObject& AObject, int64_t ATop, int64_t AHeight, std::vector<TzrDrawItem>& AItems) {
  TzrDrawItem it = ZrMakeDrawItem(AObject.FKind == skEllipse ? zdkEllipse : zdkPolygon, AObject, AObject.Left(), ATop,
                                  AObject.Width(), AHeight);
  it.FillColor = AObject.FFillColor;
  it.StrokeColor = AObject.FStrokeColor;
  it.StrokeWidth = AObject.FStrokeWidth;
  it.LineStyle = AObject.FStrokeStyle;
  it.Closed = true;
  // For an ellipse the box alone describes the shape, so Points gets no entries.
  if (AObject.FKind != skEllipse) it.Points = FractionPoints(ShapeFractions(AObject.FKind), AObject.Width(), AHeight);
  AItems.push_back(std::move(it));
}

void ZrDrawCheckBox(const TzrCheckBoxObject& AObject, int64_t ATop, int64_t AHeight, bool AChecked,
                    std::vector<TzrDrawItem>& AItems) {
  const int64_t L = AObject.Left(), w = AObject.Width(), h = AHeight;
  TzrDrawItem box = ZrMakeDrawItem(zdkRect, AObject, L, ATop, w, h);
  box.FillColor = AObject.FFillColor;
  box.StrokeColor = AObject.FBorderColor;
  box.StrokeWidth = AObject.FBorderWidth;
  AItems.push_back(std::move(box));
  if (!AChecked) return;
  // The mark's line width follows the shorter side: a 5000 by 5000 box gives 600. Below about 1667
  // units the minimum of 0.2 mm applies.
  const int64_t lw = std::max(ZrMmToLength(0.2), Round(static_cast<double>(std::min(w, h)) * 0.12));
  switch (AObject.FCheckStyle) {
    case cksCheck: {
      TzrDrawItem mark = ZrMakeDrawItem(zdkPolygon, AObject, L, ATop, w, h);
      mark.Points = FractionPoints({{0.2, 0.55}, {0.42, 0.76}, {0.8, 0.26}}, w, h);
      mark.StrokeColor = AObject.FMarkColor;
      mark.StrokeWidth = lw;
      AItems.push_back(std::move(mark));
      break;
    }
    case cksCross: {
      // A line's Width and Height are signed offsets from its start. Since 0.22 + 0.56 = 0.78, a
      // runs down to the right, while b starts at 0.78 and runs down to the left with -dx.
      const int64_t dx = RoundScaled(w, 0.56), dy = RoundScaled(h, 0.56);
      TzrDrawItem a = ZrMakeDrawItem(zdkLine, AObject, L + RoundScaled(w, 0.22), ATop + RoundScaled(h, 0.22), dx, dy);
      TzrDrawItem b = ZrMakeDrawItem(zdkLine, AObject, L + RoundScaled(w, 0.78), ATop + RoundScaled(h, 0.22), -dx, dy);
      for (TzrDrawItem* line : {&a, &b}) {
        line->StrokeColor = AObject.FMarkColor;
        line->StrokeWidth = lw;
        AItems.push_back(std::move(*line));
      }
      break;
    }
    case cksFilled: {
      TzrDrawItem fill = ZrMakeDrawItem(zdkRect, AObject, L + RoundScaled(w, 0.22), ATop + RoundScaled(h, 0.22),
                                        RoundScaled(w, 0.56), RoundScaled(h, 0.56));
      fill.FillColor = AObject.FMarkColor;
      AItems.push_back(std::move(fill));
      break;
    }
  }
}

// The text is inset by 0.5 mm on both sides, hence 1 mm off the width, which stops at 0 for
// narrower objects.
void ZrDrawBarcodeError(const TzrObject& AObject, int64_t ATop, int64_t AHeight, const std::string& AMessage,
                        std::vector<TzrDrawItem>& AItems) {
  const int64_t L = AObject.Left(), W = AObject.Width();
  TzrDrawItem box = ZrMakeDrawItem(zdkRect, AObject, L, ATop, W, AHeight);
  box.StrokeColor = kErrorColor;
  box.StrokeWidth = ZrMmToLength(0.3);
  box.LineStyle = lsDash;
  AItems.push_back(std::move(box));
  TzrDrawItem text =
      ZrMakeDrawItem(zdkText, AObject, L + ZrMmToLength(0.5), ATop, std::max<int64_t>(0, W - ZrMmToLength(1)), AHeight);
  text.Text = AMessage;
  text.FontFamily = "Roboto";
  text.FontSize = 6;
  text.TextColor = kErrorColor;
  text.Align = haCenter;
  text.VAlign = vaCenter;
  text.WordWrap = true;
  AItems.push_back(std::move(text));
}

// The background goes straight to AItems and so stays under the error frame too. AWarnings may be
// null; the message then shows in the drawing alone. Exceptions of other types pass through to the
// caller.
void ZrDrawBarcode(const TzrBarcodeObject& AObject, int64_t ATop, int64_t AHeight, std::string_view AText,
                   std::vector<TzrDrawItem>& AItems, std::vector<std::string>* AWarnings) {
  if ((AObject.FFillColor >> 24) != 0) {
    TzrDrawItem bg = ZrMakeDrawItem(zdkRect, AObject, AObject.Left(), ATop, AObject.Width(), AHeight);
    bg.FillColor = AObject.FFillColor;
    AItems.push_back(std::move(bg));
  }
  // Bars go to a side list first so that a failure halfway leaves none of them behind.
  std::vector<TzrDrawItem> bars;
  try {
    if (AObject.FBarcodeType == btQr)
      DrawQr(AObject, ATop, AHeight, AText, bars);
    else
      DrawLinear(AObject, ATop, AHeight, AText, bars);
  } catch (const EzrBarcodeError& e) {
    if (AWarnings != nullptr) AWarnings->push_back(AObject.Name() + ": " + e.Message());
    ZrDrawBarcodeError(AObject, ATop, AHeight, e.Message(), AItems);
    return;
  }
  AItems.insert(AItems.end(), std::make_move_iterator(bars.begin()), std::make_move_iterator(bars.end()));
}

void ZrDrawSubreport(const TzrSubreportObject& AObject, int64_t ATop, int64_t AHeight, std::vector<TzrDrawItem>& AItems) {
  const int64_t L = AObject.Left(), W = AObject.Width();
  TzrDrawItem box = ZrMakeDrawItem(zdkRect, AObject, L, ATop, W, AHeight);
  box.FillColor = 0xFFF4F7FBu;
  box.StrokeColor = 0xFF7A93B3u;
  box.StrokeWidth = ZrMmToLength(0.3);
  box.LineStyle = lsDash;
  AItems.push_back(std::move(box));
  TzrDrawItem text =
      ZrMakeDrawItem(zdkText, AObject, L + ZrMmToLength(1), ATop, std::max<int64_t>(0, W - ZrMmToLength(2)), AHeight);
  text.Text = AObject.FPageName.empty() ? "Unterbericht (Seite wählen)" : "Unterbericht: " + AObject.FPageName;
  text.FontFamily = "Roboto";
  text.FontSize = 8;
  text.TextColor = 0xFF3B5B80u;
  text.Align = haCenter;
  text.VAlign = vaCenter;
  text.WordWrap = true;
  AItems.push_back(std::move(text));
}

TzrGridStyle ZrTableGridStyle(const TzrTableObject& AObject) {
  TzrGridStyle style;
  style.FontFamily = AObject.FFontFamily;
  style.FontSize = AObject.FFontSize;
  style.TextColor = AObject.FTextColor;
  style.BorderColor = AObject.FBorderColor;
  style.BorderWidth = AObject.FBorderWidth;
  style.Padding = AObject.FPadding;
  return style;
}

// Stored column widths and row heights act as proportions of the object's width and AHeight.
// Columns under a span get their entry too, since ZrDrawGrid skips them by position. heights is
// indexed by row, so FRowHeights needs at least RowCount entries.
TzrGrid ZrTableGrid(const TzrTableObject& AObject, int64_t AHeight) {
  TzrGrid grid;
  grid.Style = ZrTableGridStyle(AObject);
  grid.ColWidths = ZrDistributeSizes(AObject.FColWidths, AObject.Width());
  const std::vector<int64_t> heights = ZrDistributeSizes(AObject.FRowHeights, AHeight);
  for (int32_t r = 0; r < AObject.RowCount(); ++r) {
    std::vector<TzrGridCell> row;
    row.reserve(static_cast<size_t>(AObject.ColCount()));
    for (int32_t c = 0; c < AObject.ColCount(); ++c) {
      const TzrTableCell cell = AObject.GetCell(r, c);
      TzrGridCell g = TzrGridCell::Create(cell.Text, cell.Align, cell.Bold, cell.FillColor);
      g.ColSpan = std::max(1, cell.ColSpan);
      row.push_back(std::move(g));
    }
    grid.AddRow(std::move(row), heights[static_cast<size_t>(r)]);
  }
  return grid;
}

// Columns are the row header, one per column key and, with FRowTotals, the row total. Header, body
// and totals rows must add their cells in that order, as cells match ColWidths by index; two keys
// with row totals make four columns. Texts missing from a short list become empty cells.
TzrGrid ZrCrossTabGrid(const TzrCrossTabObject& AObject, const std::vector<std::string>& ARowKeys,
                       const std::vector<std::string>& AColKeys, const std::vector<std::vector<std::string>>& ACells,
                       const std::vector<std::string>& ARowTotals, const std::vector<std::string>& AColTotals,
                       const std::string& AGrandTotal) {
  // Alpha 0, which ZrDrawGrid takes as no background.
  constexpr uint32_t kNone = 0x00FFFFFFu;
  const uint32_t head = AObject.FHeaderFill;
  auto at = [](const std::vector<std::string>& AList, size_t AIndex) {
    return AIndex < AList.size() ? AList[AIndex] : std::string();
  };
  TzrGrid grid;
  grid.Style.FontFamily = AObject.FFontFamily;
  grid.Style.FontSize = AObject.FFontSize;
  grid.Style.TextColor = 0xFF000000u;
  grid.Style.BorderColor = AObject.FBorderColor;
  grid.Style.BorderWidth = ZrMmToLength(0.2);
  grid.Style.Padding = ZrMmToLength(1);
  grid.ColWidths.push_back(AObject.FHeaderWidth);
  grid.ColWidths.insert(grid.ColWidths.end(), AColKeys.size(), AObject.FCellWidth);
  if (AObject.FRowTotals) grid.ColWidths.push_back(std::max(ZrMmToLength(16), AObject.FCellWidth));

  std::vector<TzrGridCell> header{TzrGridCell::Create(AObject.FCorner, haLeft, true, head)};
  for (const std::string& key : AColKeys) header.push_back(TzrGridCell::Create(key, haCenter, true, head));
  if (AObject.FRowTotals) header.push_back(TzrGridCell::Create("Summe", haCenter, true, head));
  grid.AddRow(std::move(header), AObject.FRowHeight);
  for (size_t r = 0; r < ARowKeys.size(); ++r) {
    std::vector<TzrGridCell> row{TzrGridCell::Create(ARowKeys[r], haLeft, true, head)};
    const std::vector<std::string> none;
    const std::vector<std::string>& texts = r < ACells.size() ? ACells[r] : none;
    for (size_t c = 0; c < AColKeys.size(); ++c) row.push_back(TzrGridCell::Create(at(texts, c), haRight, false, kNone));
    if (AObject.FRowTotals) row.push_back(TzrGridCell::Create(at(ARowTotals, r), haRight, true, kNone));
    grid.AddRow(std::move(row), AObject.FRowHeight);
  }
  if (AObject.FColumnTotals) {
    std::vector<TzrGridCell> totals{TzrGridCell::Create("Summe", haLeft, true, head)};
    for (size_t c = 0; c < AColKeys.size(); ++c) totals.push_back(TzrGridCell::Create(at(AColTotals, c), haRight, true, head));
    // The grand total needs both flags: FColumnTotals for the row and FRowTotals for its last
    // cell.
    if (AObject.FRowTotals) totals.push_back(TzrGridCell::Create(AGrandTotal, haRight, true, head));
    grid.AddRow(std::move(totals), AObject.FRowHeight);
  }
  return grid;
}

TzrChartStyle ZrChartStyle(const TzrChartObject& AObject) {
  TzrChartStyle style;
  style.ChartType = AObject.FChartType;
  style.Title = AObject.FTitle;
  style.ShowLegend = AObject.FShowLegend;
  style.ShowValues = AObject.FShowValues;
  style.ShowGrid = AObject.FShowGrid;
  style.FontFamily = AObject.FFontFamily;
  style.FontSize = AObject.FFontSize;
  return style;
}

// Samples have to be valid for their type: the EAN, UPC-A and ITF-14 numbers end in a matching
// check digit, and the ITF one has an even length because digits are coded in pairs. For
// 4006381333931 the weighted sum of the first twelve digits is 89, so the last is 1.
std::string ZrBarcodeSampleText(TzrBarcodeType AType) {
  switch (AType) {
    case btGs1_128: return "(01)09501101530003(10)ABC";
    case btCode39: return "CODE39";
    case btEan13: return "4006381333931";
    case btEan8: return "96385074";
    case btUpcA: return "036000291452";
    case btItf: return "12345678";
    case btItf14: return "15400141288763";
    case btQr: return "https://zefpdf.example/";
    case btCode128: break;
  }
  return "Code 128";
}

// Returns false, with nothing added, for an object of another type, so the caller can tell that it
// was not drawn. AExpand may be empty and is used for check boxes and barcodes; table cells keep
// their stored text, and cross tables and charts show sample values.
bool ZrDrawExtObject(const TzrObject& AObject, int64_t ATop, int64_t AHeight, const TzrExpandFunc& AExpand, bool ADesign,
                     std::vector<TzrDrawItem>& AItems, std::vector<std::string>* AWarnings) {
  if (const auto* table = dynamic_cast<const TzrTableObject*>(&AObject)) {
    ZrDrawGrid(ZrTableGrid(*table, AHeight), table->Left(), ATop, table->Name(), AItems);
    return true;
  }
  if (const auto* cross = dynamic_cast<const TzrCrossTabObject*>(&AObject)) {
    // The totals fit the sample cells: rows give 3 and 7, columns 4 and 6, and both add up to 10.
    // AHeight plays no part, as the grid's height follows from FRowHeight.
    const TzrGrid grid = ZrCrossTabGrid(*cross, {"[Zeile 1]", "[Zeile 2]"}, {"[Spalte 1]", "[Spalte 2]"},
                                        {{"1", "2"}, {"3", "4"}}, {"3", "7"}, {"4", "6"}, "10");
    ZrDrawGrid(grid, cross->Left(), ATop, cross->Name(), AItems);
    return true;
  }
  if (const auto* chart = dynamic_cast<const TzrChartObject*>(&AObject)) {
    // Slot 0 always, slots 1 and 2 only with an expression; each keeps its own name and colour.
    std::vector<std::string> names;
    std::vector<uint32_t> colors;
    for (int32_t i = 0; i < TzrChartObject::kSeriesSlots; ++i) {
      if (i > 0 && chart->GetSeriesExpr(i).empty()) continue;
      names.push_back(chart->GetSeriesName(i));
      colors.push_back(chart->GetSeriesColor(i));
    }
    ZrDrawChart(ZrSampleChartData(static_cast<int32_t>(names.size()), names, colors), ZrChartStyle(*chart),
                chart->Left(), ATop, chart->Width(), AHeight, chart->Name(), AItems);
    return true;
  }
  if (const auto* sub = dynamic_cast<const TzrSubreportObject*>(&AObject)) {
    ZrDrawSubreport(*sub, ATop, AHeight, AItems);
    return true;
  }
  if (const auto* shape = dynamic_cast<const TzrShapeObject*>(&AObject)) {
    ZrDrawShape(*shape, ATop, AHeight, AItems);
    return true;
  }
  if (const auto* check = dynamic_cast<const TzrCheckBoxObject*>(&AObject)) {
    bool checked;
    // In design mode a text with a bracket is not evaluated and the mark is shown. Otherwise the
    // text is expanded if AExpand is set and tested as it stands if not.
    if (ADesign && check->FValue.find('[') != std::string::npos)
      checked = true;
    else
      checked = ZrTextIsChecked(AExpand ? AExpand(check->FValue) : check->FValue);
    ZrDrawCheckBox(*check, ATop, AHeight, checked, AItems);
    return true;
  }
  if (const auto* barcode = dynamic_cast<const TzrBarcodeObject*>(&AObject)) {
    std::string text = barcode->FText;
    // An unexpanded expression can be invalid for the code type, EAN-13 for example taking digits
    // alone, so design mode encodes a sample instead of drawing an error frame.
    if (ADesign && text.find('[') != std::string::npos)
      text = ZrBarcodeSampleText(barcode->FBarcodeType);
    else if (AExpand)
      text = AExpand(text);
    ZrDrawBarcode(*barcode, ATop, AHeight, text, AItems, AWarnings);
    return true;
  }
  return false;
}
