/*
 * Turns chart data into drawing items that are appended to the caller's list. ZrDrawChart divides
 * the box into title, axis labels, plot and legend, keeps the result in a TLayout and passes it
 * with a TBuilder to the routine for the chart type. Charts with axes first get their scale from
 * ZrNiceScale, because the positions of their values depend on it; pies use neither scale nor
 * axes. Items are appended in painting order, from the grid up to the legend.
 */
#include "report/rendering/zefReport.Rendering.Chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/rtl/zefRtl.Math.h"

namespace {

// Colours are 0xAARRGGBB. ZrChartPaletteColor wraps with a literal 8, so the number of entries and
// that divisor must change together.
constexpr uint32_t kPalette[] = {0xFF1F6FB2u, 0xFFE07B24u, 0xFF3A9E4Fu, 0xFFC62828u,
                                 0xFF7B52ABu, 0xFF00897Bu, 0xFFD4A017u, 0xFF6D6D6Du};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// More ticks than any axis of about five steps needs; guards against a step too small to move.
constexpr int kMaxTicks = 1000;

int64_t Mm(double AMm) { return ZrMmToLength(AMm); }

double Finite(double AValue) { return std::isfinite(AValue) ? AValue : 0; }

// (v − min) / (max − min) without overflowing when the axis spans nearly the whole double range.
double Fraction(double AValue, double AMin, double AMax) {
  // Halving first keeps the difference finite: for −1e308 … 1e308 the plain span would be 2e308,
  // which overflows, while the halves give 1e308.
  const double span = AMax * 0.5 - AMin * 0.5;
  return span > 0 ? (AValue * 0.5 - AMin * 0.5) / span : 0;
}

// Holds a reference to the item list, which must outlive the builder, and stamps the same Source
// on the items it makes.
struct TBuilder {
  std::vector<TzrDrawItem>& Items;
  std::string Source;
  TzrChartStyle Style;

  TzrDrawItem Make(TzrDrawKind AKind, int64_t L, int64_t T, int64_t W, int64_t H) const {
    TzrDrawItem it;
    it.Kind = AKind;
    it.Left = L;
    it.Top = T;
    it.Width = W;
    it.Height = H;
    it.Source = Source;
    return it;
  }
  void Rect(int64_t L, int64_t T, int64_t W, int64_t H, uint32_t AFill, uint32_t AStroke, int64_t AStrokeWidth) {
    TzrDrawItem it = Make(zdkRect, L, T, W, H);
    it.FillColor = AFill;
    it.StrokeColor = AStroke;
    it.StrokeWidth = AStrokeWidth;
    Items.push_back(std::move(it));
  }
  void Line(int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, uint32_t AColor, int64_t AWidth) {
    // A line uses Width and Height as the signed offset from its start to its end, so they may be
    // negative or 0.
    TzrDrawItem it = Make(zdkLine, X1, Y1, X2 - X1, Y2 - Y1);
    it.StrokeColor = AColor;
    it.StrokeWidth = AWidth;
    Items.push_back(std::move(it));
  }
  void Text(const std::string& S, int64_t L, int64_t T, int64_t W, int64_t H, TzrHAlign AAlign, TzrVAlign AVAlign,
            bool ABold, double AScale) {
    // Labels without text or without room are dropped here, so callers may pass computed widths
    // that have shrunk to 0 or below.
    if (S.empty() || W <= 0 || H <= 0) return;
    TzrDrawItem it = Make(zdkText, L, T, W, H);
    it.Text = S;
    it.FontFamily = Style.FontFamily;
    it.FontSize = Style.FontSize * AScale;
    it.Bold = ABold;
    it.TextColor = 0xFF333333u;
    it.Align = AAlign;
    it.VAlign = AVAlign;
    Items.push_back(std::move(it));
  }
  // The points are relative to L and T, not to the page; Width and Height stay 0, so the extent
  // follows from the points alone.
  void Polygon(int64_t L, int64_t T, std::vector<TzrLengthPoint> APoints, bool AClosed, uint32_t AFill, uint32_t AStroke,
               int64_t AStrokeWidth) {
    TzrDrawItem it = Make(zdkPolygon, L, T, 0, 0);
    it.Points = std::move(APoints);
    it.Closed = AClosed;
    it.FillColor = AFill;
    it.StrokeColor = AStroke;
    it.StrokeWidth = AStrokeWidth;
    Items.push_back(std::move(it));
  }
  void Ellipse(int64_t CX, int64_t CY, int64_t R, uint32_t AFill) {
    TzrDrawItem it = Make(zdkEllipse, CX - R, CY - R, 2 * R, 2 * R);
    it.FillColor = AFill;
    Items.push_back(std::move(it));
  }
};

// The layout values that ZrDrawChart computes for the kinds.
struct TLayout {
  // L to H are the whole box, PL to PH the plot inside it. LH is the height of a text line, LR the
  // row for category names, AW the strip for labels left of the plot and LW the legend width. C
  // and S count categories and series.
  int64_t L, T, W, H, LH, LR, AW, LW, PL, PT, PW, PH;
  size_t C, S;
  bool Bar;
  TzrChartScale Scale;
  // Subtracted from the bottom edge because Y grows downwards. On an axis of 0 … 100 with PH =
  // 50000, the value 25 lies 12500 above the bottom, at PT + 37500. Scale must be set before this
  // is called.
  int64_t Y(double v) const { return PT + PH - Round(Fraction(v, Scale.Min, Scale.Max) * static_cast<double>(PH)); }
  int64_t X(double v) const { return PL + Round(Fraction(v, Scale.Min, Scale.Max) * static_cast<double>(PW)); }
};

// Series may be shorter than the category list; a missing or non-finite value becomes 0, so the
// drawing loops can run over the categories without checking.
double ValueAt(const TzrChartSeries& ASeries, size_t AIndex) {
  return AIndex < ASeries.Values.size() ? Finite(ASeries.Values[AIndex]) : 0;
}

void DrawAxes(TBuilder& B, const TLayout& A) {
  const double step = A.Scale.Step;
  double v = A.Scale.Min;
  // The tolerance of a millionth of a step keeps the last tick when rounding puts it slightly
  // above Max.
  for (int tick = 0; tick < kMaxTicks && v <= A.Scale.Max + step * 1e-6; ++tick) {
    const std::string label = ZrFormatChartNumber(v);
    if (A.Bar) {
      const int64_t x = A.X(v);
      if (B.Style.ShowGrid) B.Line(x, A.PT, x, A.PT + A.PH, 0xFFDDDDDDu, Mm(0.15));
      B.Text(label, x - Mm(10), A.PT + A.PH + Mm(0.5), Mm(20), A.LH, haCenter, vaTop, false, 1);
    } else {
      const int64_t y = A.Y(v);
      if (B.Style.ShowGrid) B.Line(A.PL, y, A.PL + A.PW, y, 0xFFDDDDDDu, Mm(0.15));
      B.Text(label, A.L, y - A.LH / 2, A.AW - Mm(1), A.LH, haRight, vaCenter, false, 1);
    }
    // Computed from Min each time instead of adding to v, so rounding errors do not pile up. If
    // the step is too small to change the value, the loop ends here.
    const double next = A.Scale.Min + (tick + 1) * step;
    if (next <= v) break;
    v = next;
  }
  // The zero line comes after the grid and so covers the grid line at the same place. It falls
  // inside the plot because ZrNiceScale includes 0.
  if (A.Bar)
    B.Line(A.X(0), A.PT, A.X(0), A.PT + A.PH, 0xFF808080u, Mm(0.25));
  else
    B.Line(A.PL, A.Y(0), A.PL + A.PW, A.Y(0), 0xFF808080u, Mm(0.25));
}

// Each category gets a slot of GW, of which 70 % is shared by the series and 15 % stays free in
// front. With PW = 100000, four categories and two series, GW is 25000, BW is 8750 and the first
// column starts 3750 into its slot.
void DrawColumns(TBuilder& B, const TLayout& A, const TzrChartData& D) {
  const int64_t GW = A.PW / static_cast<int64_t>(std::max<size_t>(1, A.C));
  const int64_t BW = Round(static_cast<double>(GW) * 0.7) / static_cast<int64_t>(std::max<size_t>(1, A.S));
  for (size_t i = 0; i < A.C; ++i) {
    for (size_t j = 0; j < A.S; ++j) {
      const double v = ValueAt(D.Series[j], i);
      const int64_t x = A.PL + static_cast<int64_t>(i) * GW + Round(static_cast<double>(GW) * 0.15) + static_cast<int64_t>(j) * BW;
      const int64_t y0 = A.Y(0), y1 = A.Y(v);
      // Negative values hang below the zero line; minimum and absolute difference keep the
      // rectangle's height from becoming negative.
      B.Rect(x, std::min(y0, y1), BW, std::abs(y1 - y0), D.Series[j].Color, 0, 0);
      if (B.Style.ShowValues)
        B.Text(ZrFormatChartNumber(v), x - Mm(5), std::min(y0, y1) - A.LH, BW + Mm(10), A.LH, haCenter, vaBottom, false, 0.9);
    }
    B.Text(D.Categories[i], A.PL + static_cast<int64_t>(i) * GW, A.PT + A.PH + Mm(0.5), GW, A.LR, haCenter, vaTop, false, 1);
  }
}

// The layout of DrawColumns turned by 90 degrees: slots divide the plot height, and values run
// along X from the zero line.
void DrawBars(TBuilder& B, const TLayout& A, const TzrChartData& D) {
  const int64_t GH = A.PH / static_cast<int64_t>(std::max<size_t>(1, A.C));
  const int64_t BH = Round(static_cast<double>(GH) * 0.7) / static_cast<int64_t>(std::max<size_t>(1, A.S));
  for (size_t i = 0; i < A.C; ++i) {
    for (size_t j = 0; j < A.S; ++j) {
      const double v = ValueAt(D.Series[j], i);
      const int64_t y = A.PT + static_cast<int64_t>(i) * GH + Round(static_cast<double>(GH) * 0.15) + static_cast<int64_t>(j) * BH;
      const int64_t x0 = A.X(0), x1 = A.X(v);
      B.Rect(std::min(x0, x1), y, std::abs(x1 - x0), BH, D.Series[j].Color, 0, 0);
      // The label stands right of the larger end, so for a negative value it is beside the zero
      // line and not at the tip of the bar.
      if (B.Style.ShowValues)
        B.Text(ZrFormatChartNumber(v), std::max(x0, x1) + Mm(1), y, Mm(20), BH, haLeft, vaCenter, false, 0.9);
    }
    B.Text(D.Categories[i], A.L, A.PT + static_cast<int64_t>(i) * GH, A.AW - Mm(1), GH, haRight, vaCenter, false, 1);
  }
}

// Points sit in the middle of their category slots. They are relative to the plot corner, hence
// the subtraction of PT from the result of Y, while markers and labels use page positions.
void DrawLines(TBuilder& B, const TLayout& A, const TzrChartData& D, bool AArea) {
  const int64_t SX = A.PW / static_cast<int64_t>(std::max<size_t>(1, A.C));
  for (size_t j = 0; j < A.S; ++j) {
    const TzrChartSeries& s = D.Series[j];
    std::vector<TzrLengthPoint> pts;
    pts.reserve(A.C + 2);
    // An area starts and ends on the zero line, so the closed outline encloses the space between
    // curve and zero, also for negative values.
    if (AArea) pts.push_back(TzrLengthPoint::Create(SX / 2, A.Y(0) - A.PT));
    for (size_t i = 0; i < A.C; ++i)
      pts.push_back(TzrLengthPoint::Create(SX / 2 + static_cast<int64_t>(i) * SX, A.Y(ValueAt(s, i)) - A.PT));
    if (AArea) {
      // C − 1 needs at least one category; ZrDrawChart returns earlier when there is none.
      pts.push_back(TzrLengthPoint::Create(SX / 2 + static_cast<int64_t>(A.C - 1) * SX, A.Y(0) - A.PT));
      B.Polygon(A.PL, A.PT, std::move(pts), true, ZrColorWithAlpha(s.Color, 0x90), s.Color, Mm(0.4));
    } else {
      B.Polygon(A.PL, A.PT, std::move(pts), false, 0, s.Color, Mm(0.6));
      for (size_t i = 0; i < A.C; ++i)
        B.Ellipse(A.PL + static_cast<int64_t>(i) * SX + SX / 2, A.Y(ValueAt(s, i)), Mm(0.9), s.Color);
    }
    if (B.Style.ShowValues)
      for (size_t i = 0; i < A.C; ++i)
        B.Text(ZrFormatChartNumber(ValueAt(s, i)), A.PL + static_cast<int64_t>(i) * SX, A.Y(ValueAt(s, i)) - A.LH - Mm(1),
               SX, A.LH, haCenter, vaBottom, false, 0.9);
  }
  for (size_t i = 0; i < A.C; ++i)
    B.Text(D.Categories[i], A.PL + static_cast<int64_t>(i) * SX, A.PT + A.PH + Mm(0.5), SX, A.LR, haCenter, vaTop, false, 1);
}

// Uses the first series only, with negative values counted as 0. Slices start at twelve o'clock
// and run clockwise, since Y grows downwards.
void DrawPie(TBuilder& B, const TLayout& A, const TzrChartData& D, bool ADoughnut) {
  const TzrChartSeries& s = D.Series[0];
  double total = 0;
  for (size_t i = 0; i < A.C; ++i) total += std::max(0.0, ValueAt(s, i));
  const int64_t R = std::min(A.PW, A.PH) / 2;
  const int64_t CX = A.PL + A.PW / 2, CY = A.PT + A.PH / 2;
  const double r = static_cast<double>(R);
  // Without this check a total of 0 would be a divisor, and a sum that overflows to infinity would
  // make the angles meaningless. In both cases no slice is drawn.
  if (total > 0 && std::isfinite(total)) {
    double start = -std::numbers::pi / 2;
    for (size_t i = 0; i < A.C; ++i) {
      const double sweep = std::max(0.0, ValueAt(s, i)) / total * 2 * std::numbers::pi;
      // Skipped categories keep their index, so the colours of the remaining slices still match
      // the legend.
      if (!(sweep > 0)) continue;
      // The arc is approximated with one chord per 3 degrees at most; a quarter circle takes about
      // 30. The minimum of two keeps very thin slices from being reduced to a single chord.
      const int n = std::max(2, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 60))));
      std::vector<TzrLengthPoint> pts{TzrLengthPoint::Create(R, R)};
      for (int k = 0; k <= n; ++k) {
        const double a = start + sweep * k / n;
        pts.push_back(TzrLengthPoint::Create(R + Round(r * std::cos(a)), R + Round(r * std::sin(a))));
      }
      B.Polygon(CX - R, CY - R, std::move(pts), true, ZrChartPaletteColor(i), kWhite, Mm(0.3));
      // 0.25 radians is about 4 % of the circle; narrower slices get no label. Percentages are
      // rounded one by one, so three equal values show 33 % each and do not add up to 100.
      if (sweep > 0.25) {
        const double mid = start + sweep / 2;
        const double pct = std::round(ValueAt(s, i) / total * 100);
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(pct));
        B.Text(std::string(buf, res.ptr) + " %", CX + Round(r * 0.68 * std::cos(mid)) - Mm(8),
               CY + Round(r * 0.68 * std::sin(mid)) - A.LH / 2, Mm(16), A.LH, haCenter, vaCenter, true, 1);
      }
      start += sweep;
    }
  }
  // The hole is a white disc over the slices, so it has to be appended after them.
  if (ADoughnut) B.Ellipse(CX, CY, Round(r * 0.5), kWhite);
}

// Pies list categories with palette colours, the other charts list series with their own colours.
// The two cases must use the same colours as the drawing routines.
void DrawLegend(TBuilder& B, const TLayout& A, const TzrChartData& D, bool APie) {
  const int64_t SW = Round(static_cast<double>(A.LH) * 0.8);
  const int64_t stepY = Round(static_cast<double>(A.LH) * 1.4);
  const size_t count = APie ? A.C : A.S;
  int64_t top = A.PT;
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = APie ? D.Categories[i] : D.Series[i].Name;
    const uint32_t color = APie ? ZrChartPaletteColor(i) : D.Series[i].Color;
    const int64_t x = A.L + A.W - A.LW + Mm(2);
    B.Rect(x, top + (A.LH - SW) / 2, SW, SW, color, 0, 0);
    // The 4 mm taken off are the 2 mm before the swatch, the 1.5 mm after it and 0.5 mm left free
    // at the right edge.
    B.Text(name, x + SW + Mm(1.5), top, A.LW - SW - Mm(4), A.LH, haLeft, vaCenter, false, 1);
    top += stepY;
  }
}

}  // namespace

uint32_t ZrChartPaletteColor(size_t AIndex) { return kPalette[AIndex % 8]; }

uint32_t ZrColorWithAlpha(uint32_t AColor, uint8_t AAlpha) {
  return (AColor & 0x00FFFFFFu) | (static_cast<uint32_t>(AAlpha) << 24);
}

// Takes a fifth of the range and rounds it up to 1, 2, 5 or 10 times a power of ten. For 0 … 137
// the fifth is 27.4, the power 10 and the ratio 2.74, so the step is 50 and the axis runs from 0
// to 150.
TzrChartScale ZrNiceScale(double ADataMin, double ADataMax) {
  double vmin = std::min(0.0, Finite(ADataMin));
  double vmax = std::max(0.0, Finite(ADataMax));
  // Data that is all 0 would give an empty range and a logarithm of 0; the axis then runs from 0
  // to 1.
  if (vmax - vmin < 1e-12) vmax = vmin + 1;
  // Divided before subtracting: the range of −1e308 … 1e308 does not fit a double.
  const double raw = vmax / 5 - vmin / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  double step = f <= 1 ? magnitude : f <= 2 ? 2 * magnitude : f <= 5 ? 5 * magnitude : 10 * magnitude;
  if (!std::isfinite(step) || step <= 0) step = magnitude > 0 && std::isfinite(magnitude) ? magnitude : 1;
  TzrChartScale s;
  s.Step = step;
  // The 1e-9 keeps a limit that misses a tick only by rounding from adding another whole step.
  s.Min = std::floor(vmin / step + 1e-9) * step;
  s.Max = std::ceil(vmax / step - 1e-9) * step;
  // Rounding outward may pass the largest double; the data limit is then the axis limit.
  if (!std::isfinite(s.Min)) s.Min = vmin;
  if (!std::isfinite(s.Max)) s.Max = vmax;
  return s;
}

std::string ZrFormatChartNumber(double AValue) {
  const double v = Finite(AValue);
  const bool whole = std::abs(v - std::round(v)) <= 1e-9;
  // Fixed notation of the largest double takes 309 digits, so with sign and decimals it still
  // fits.
  char buf[400];
  // Values within 1e-9 of a whole number lose their decimals; others are rounded to two places,
  // and trailing zeros are removed below.
  const auto res = std::to_chars(buf, buf + sizeof buf, whole ? std::round(v) : v, std::chars_format::fixed, whole ? 0 : 2);
  std::string digits(buf, res.ptr);
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  std::string frac;
  if (const size_t dot = digits.find('.'); dot != std::string::npos) {
    frac = digits.substr(dot + 1);
    digits.resize(dot);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  }
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: for "12345" three remain at index 2, which gives "12.345".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  if (!frac.empty()) out += "," + frac;
  // The sign returns only if a digit other than 0 is left, so −0.001 is shown as "0" and not as
  // "-0".
  if (negative && out.find_first_not_of("0.,") != std::string::npos) out.insert(0, "-");
  return out;
}

TzrChartData ZrSampleChartData(int32_t ASeriesCount, const std::vector<std::string>& ANames,
                               const std::vector<uint32_t>& AColors) {
  static const double kValues[3][4] = {{40, 65, 30, 80}, {25, 35, 55, 45}, {15, 20, 25, 35}};
  TzrChartData d;
  d.Categories = {"A", "B", "C", "D"};
  // kValues has three rows, so the count is limited to 1 … 3 before it is used as an index.
  const int32_t n = std::clamp(ASeriesCount, 1, 3);
  for (int32_t i = 0; i < n; ++i) {
    TzrChartSeries s;
    const size_t k = static_cast<size_t>(i);
    s.Name = k < ANames.size() && !ANames[k].empty() ? ANames[k] : "Reihe " + std::to_string(i + 1);
    s.Color = k < AColors.size() ? AColors[k] : ZrChartPaletteColor(k);
    s.Values.assign(std::begin(kValues[i]), std::end(kValues[i]));
    d.Series.push_back(std::move(s));
  }
  return d;
}

void ZrDrawChart(const TzrChartData& AData, const TzrChartStyle& AStyle, int64_t ALeft, int64_t ATop, int64_t AWidth,
                 int64_t AHeight, const std::string& ASource, std::vector<TzrDrawItem>& AItems) {
  TBuilder B{AItems, ASource, AStyle};
  TLayout A{};
  A.L = ALeft;
  A.T = ATop;
  A.W = AWidth;
  A.H = AHeight;
  // Points to micrometres (25400 per inch, 72 points per inch) with 35 % line spacing: 8 points
  // give 3810.
  A.LH = Round(AStyle.FontSize * 25400 / 72 * 1.35);
  A.C = AData.Categories.size();
  A.S = AData.Series.size();
  const bool pie = AStyle.ChartType == ctPie || AStyle.ChartType == ctDoughnut;
  A.Bar = AStyle.ChartType == ctBar;
  // A single series without a name gets no legend, since there would be nothing to write beside
  // its colour.
  const bool legend = AStyle.ShowLegend && (pie || A.S > 1 || (A.S == 1 && !AData.Series[0].Name.empty()));
  int64_t TH = 0;
  if (!AStyle.Title.empty()) {
    TH = Round(static_cast<double>(A.LH) * 1.6);
    B.Text(AStyle.Title, A.L, A.T, A.W, TH, haCenter, vaCenter, true, 1.2);
  }
  // The legend takes 45 mm or 30 % of the width, whichever is less: 30 mm in a box 100 mm wide.
  A.LW = legend ? std::min(Mm(45), A.W * 3 / 10) : 0;
  A.LR = Round(static_cast<double>(A.LH) * 1.3);
  A.AW = pie ? 0 : A.Bar ? std::min(Mm(30), A.W / 4) : Mm(12);
  A.PL = A.L + A.AW;
  A.PT = A.T + TH + A.LH / 2;
  // The lower limit of 5 mm keeps the plot size positive when title, labels and legend use up the
  // box.
  A.PW = std::max(Mm(5), A.W - A.AW - A.LW - Mm(2));
  A.PH = std::max(Mm(5), A.H - TH - A.LH / 2 - (pie ? 0 : A.LR + Mm(1)));
  // Must come before the drawing routines, which rely on at least one category and one series. A
  // title has already been added and stays.
  if (A.C == 0 || A.S == 0) {
    B.Text("Keine Daten", A.L, A.T, A.W, A.H, haCenter, vaCenter, false, 1);
    return;
  }
  if (pie) {
    DrawPie(B, A, AData, AStyle.ChartType == ctDoughnut);
    if (legend) DrawLegend(B, A, AData, true);
    return;
  }
  double lo = 0, hi = 0;
  for (const TzrChartSeries& s : AData.Series)
    for (size_t i = 0; i < A.C; ++i) {
      lo = std::min(lo, ValueAt(s, i));
      hi = std::max(hi, ValueAt(s, i));
    }
  A.Scale = ZrNiceScale(lo, hi);
  DrawAxes(B, A);
  switch (AStyle.ChartType) {
    case ctBar: DrawBars(B, A, AData); break;
    case ctLine: DrawLines(B, A, AData, false); break;
    case ctArea: DrawLines(B, A, AData, true); break;
    default: DrawColumns(B, A, AData); break;
  }
  if (legend) DrawLegend(B, A, AData, false);
}
