// SVG path text into a path of the graphics layer.
#include "platform/fmx/graphics/zefFmx.Graphics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// Turns SVG path text into path objects and lets path data be moved, scaled and measured. The
// parser makes one pass over the text: its loop picks a command, reads the operands, resolves them
// to absolute coordinates and feeds a path builder. The current point, the subpath start and the
// last control point carry over from one command to the next, so commands must be handled in text
// order. A syntax error or an out-of-range coordinate discards the whole path and yields null. The
// path data methods keep the parsed result and transform it by rebuilding it point by point.
class TPathParser {
 public:
  explicit TPathParser(std::string_view AText) : FText(AText) {}

  ISkPath Parse() {
    SkipSpace();
    if (AtEnd()) return nullptr;  // nothing to draw is no path either
    if (FText[FPos] != 'M' && FText[FPos] != 'm') return nullptr;  // a path starts with a move
    char cmd = 0;
    while (true) {
      SkipSpace();
      if (AtEnd()) break;
      const char c = FText[FPos];
      // The letter may be left out when a command repeats, so cmd survives the pass: in "L1 1 2 2"
      // the second pair is read as another L.
      if (IsCommand(c)) {
        cmd = c;
        ++FPos;
      } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
        return nullptr;  // numbers before the first command or after a close
      }
      // A move's further coordinate pairs are lines.
      if (!Segment(cmd)) return nullptr;
      if (cmd == 'M') cmd = 'L';
      if (cmd == 'm') cmd = 'l';
    }
    return FBuilder.Detach();
  }

 private:
  static bool IsCommand(char c) {
    switch (c) {
      case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': case 'C': case 'c':
      case 'S': case 's': case 'Q': case 'q': case 'T': case 't': case 'A': case 'a': case 'Z': case 'z':
        return true;
      default:
        return false;
    }
  }
  bool AtEnd() const { return FPos >= FText.size(); }
  void SkipSpace() {
    while (!AtEnd() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r' ||
                        FText[FPos] == '\f'))
      ++FPos;
  }
  // Takes one comma at most, so "1,,2" fails. A comma is only accepted before an operand: in "M0
  // 0,L1 1" it starts another line segment, which then finds no number, and the path is refused.
  void SkipSeparator() {
    SkipSpace();
    if (!AtEnd() && FText[FPos] == ',') {
      ++FPos;
      SkipSpace();
    }
  }
  bool Digit() const { return !AtEnd() && FText[FPos] >= '0' && FText[FPos] <= '9'; }

  // sign? (digits ("." digits?)? | "." digits) (("e"|"E") sign? digits)? — scanned here, so
  // that "nan", "inf" and hexadecimal forms, which from_chars would take, are refused.
  bool Number(double& AValue) {
    // Reading stops at the first character that cannot continue the number, so no separator is
    // needed between some numbers: "1-2" gives 1 and -2, and "1.5.5" gives 1.5 and .5.
    SkipSeparator();
    const size_t start = FPos;
    if (!AtEnd() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
    bool digits = false;
    while (Digit()) ++FPos, digits = true;
    if (!AtEnd() && FText[FPos] == '.') {
      ++FPos;
      while (Digit()) ++FPos, digits = true;
    }
    // A lone sign or dot ends here, which also guarantees that the text handed to from_chars below
    // is not empty.
    if (!digits) return false;
    if (!AtEnd() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      // Looks ahead without moving FPos, so an "e" with no digits after it stays outside the
      // number.
      size_t p = FPos + 1;
      if (p < FText.size() && (FText[p] == '+' || FText[p] == '-')) ++p;
      if (p < FText.size() && FText[p] >= '0' && FText[p] <= '9') {
        FPos = p;
        while (Digit()) ++FPos;
      }
    }
    const char* first = FText.data() + start;
    if (*first == '+') ++first;  // from_chars takes no plus sign
    const auto r = std::from_chars(first, FText.data() + FPos, AValue);
    // Beyond float's range nothing sensible can be drawn.
    return r.ec == std::errc() && std::isfinite(AValue) && std::fabs(AValue) <= 3.0e38;
  }

  // An arc flag is a single "0" or "1", so "a1 1 0 00 1 1" reads both flags from "00".
  bool Flag(bool& AValue) {
    SkipSeparator();
    if (AtEnd() || (FText[FPos] != '0' && FText[FPos] != '1')) return false;
    AValue = FText[FPos++] == '1';
    return true;
  }

  // Number checks single operands, but relative offsets and mirrored control points are sums that
  // can still leave the range: two steps of 2e38 make 4e38. The limit lies below the largest
  // float, so the later narrowing in F is defined.
  static bool Finite(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 3.0e38 && std::fabs(y) <= 3.0e38;
  }

  bool Segment(char cmd) {
    const bool rel = cmd >= 'a' && cmd <= 'z';
    // Absolute commands get a zero origin, so one formula serves both forms. H and V take the
    // untouched coordinate straight from FX or FY.
    const double ox = rel ? FX : 0, oy = rel ? FY : 0;
    double v[7];
    auto numbers = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!Number(v[i])) return false;
      return true;
    };
    const char up = static_cast<char>(rel ? cmd - 32 : cmd);
    // The previous kind must be saved before it is overwritten, because S and T depend on it. It
    // is stored in upper case, so "c" and "C" count as the same kind.
    char lastKind = FLastKind;
    FLastKind = up;
    switch (up) {
      case 'Z':
        FBuilder.Close();
        FX = FStartX;
        FY = FStartY;
        FHaveCurrent = true;
        return true;
      case 'M':
        if (!numbers(2)) return false;
        FX = ox + v[0], FY = oy + v[1];
        if (!Finite(FX, FY)) return false;
        FBuilder.MoveTo(F(FX), F(FY));
        FStartX = FX, FStartY = FY;
        FHaveCurrent = true;
        return true;
      case 'L':
        if (!numbers(2)) return false;
        return LineTo(ox + v[0], oy + v[1]);
      case 'H':
        if (!numbers(1)) return false;
        return LineTo(ox + v[0], FY);
      case 'V':
        if (!numbers(1)) return false;
        return LineTo(FX, oy + v[0]);
      case 'C':
        if (!numbers(6)) return false;
        return CubicTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
      case 'S': {
        if (!numbers(4)) return false;
        // The first control point mirrors the previous curve's second one.
        double x1 = FX, y1 = FY;
        // After "C0 10 8 5 10 0" the current point is (10, 0) and the stored control point (8, 5),
        // so the mirrored one is (12, -5). After any other kind the current point itself serves.
        if (lastKind == 'C' || lastKind == 'S') x1 = 2 * FX - FCtrlX, y1 = 2 * FY - FCtrlY;
        return CubicTo(x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
      }
      case 'Q':
        if (!numbers(4)) return false;
        return QuadTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
      case 'T': {
        if (!numbers(2)) return false;
        double x1 = FX, y1 = FY;
        // QuadTo stores the mirrored point in turn, so a chain of T commands keeps alternating:
        // after "M0 0 Q5 10 10 0" the next control point is (15, -10).
        if (lastKind == 'Q' || lastKind == 'T') x1 = 2 * FX - FCtrlX, y1 = 2 * FY - FCtrlY;
        return QuadTo(x1, y1, ox + v[0], oy + v[1]);
      }
      case 'A': {
        bool large = false, sweep = false;
        if (!Number(v[0]) || !Number(v[1]) || !Number(v[2]) || !Flag(large) || !Flag(sweep) || !Number(v[3]) ||
            !Number(v[4]))
          return false;
        return ArcTo(v[0], v[1], v[2], large, sweep, ox + v[3], oy + v[4]);
      }
      default:
        return false;
    }
  }

  static float F(double v) { return static_cast<float>(v); }
  void EnsureCurrent() {
    // Drawing after a close starts a new subpath at the closed one's start.
    if (!FHaveCurrent) FBuilder.MoveTo(F(FX), F(FY));
    FHaveCurrent = true;
  }
  bool LineTo(double x, double y) {
    if (!Finite(x, y)) return false;
    EnsureCurrent();
    FBuilder.LineTo(F(x), F(y));
    FX = x, FY = y;
    return true;
  }
  bool CubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    if (!Finite(x1, y1) || !Finite(x2, y2) || !Finite(x, y)) return false;
    EnsureCurrent();
    FBuilder.CubicTo(F(x1), F(y1), F(x2), F(y2), F(x), F(y));
    FCtrlX = x2, FCtrlY = y2;
    FX = x, FY = y;
    return true;
  }
  bool QuadTo(double x1, double y1, double x, double y) {
    if (!Finite(x1, y1) || !Finite(x, y)) return false;
    EnsureCurrent();
    FBuilder.QuadTo(F(x1), F(y1), F(x), F(y));
    FCtrlX = x1, FCtrlY = y1;
    FX = x, FY = y;
    return true;
  }

  // The endpoint form of the SVG arc turned into its centre form, then at most four cubic
  // pieces of at most a quarter turn each.
  bool ArcTo(double rx, double ry, double angleDeg, bool large, bool sweep, double x, double y) {
    if (!Finite(x, y)) return false;
    const double x0 = FX, y0 = FY;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (x0 == x && y0 == y) return true;  // no arc at all
    // A flat ellipse becomes its chord; this also keeps the divisions by the radii below from
    // dividing by zero.
    if (rx == 0 || ry == 0) return LineTo(x, y);
    const double phi = std::fmod(angleDeg, 360.0) * std::numbers::pi / 180.0;
    const double cp = std::cos(phi), sp = std::sin(phi);
    const double dx2 = (x0 - x) / 2, dy2 = (y0 - y) / 2;
    // Half the chord, rotated into the ellipse's own axes.
    const double x1p = cp * dx2 + sp * dy2, y1p = -sp * dx2 + cp * dy2;
    // Radii too small for the chord grow just enough.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // For a chord from (0, 0) to (10, 0) with both radii 1, lambda is 25, so the radii grow
    // fivefold to 5 and the centre falls on the chord's midpoint.
    if (lambda > 1) {
      const double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // For a radius that only just spans the chord, num is about zero and rounding can push it
    // below; the max keeps the root real.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses pass through both end points; the sign chooses the centre that fits the two
    // flags.
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    const double cx = cp * cxp - sp * cyp + (x0 + x) / 2, cy = sp * cxp + cp * cyp + (y0 + y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // angle returns the shorter signed turn. Adding or removing a full turn makes its sign follow
    // the sweep flag, so a turn of -90 degrees becomes 270 when sweep is set.
    if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
    if (sweep && dt < 0) dt += 2 * std::numbers::pi;
    // Radii so tiny that their squares underflow can leave NaN here. This must come before the
    // cast to int below, which is undefined for such values.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(t1) || !std::isfinite(dt)) return LineTo(x, y);
    // The small allowance stops rounding from adding a piece: a half turn whose quotient comes out
    // just above 2 still gives two pieces.
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
    const double step = dt / pieces;
    // Length of the control arms relative to the derivative, about 0.5523 for a quarter turn. It
    // is negative for a negative step, which points the arms along the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t, double& px, double& py) {
      px = cx + rx * std::cos(t) * cp - ry * std::sin(t) * sp;
      py = cy + rx * std::cos(t) * sp + ry * std::sin(t) * cp;
    };
    auto deriv = [&](double t, double& dx, double& dy) {
      dx = -rx * std::sin(t) * cp - ry * std::cos(t) * sp;
      dy = -rx * std::sin(t) * sp + ry * std::cos(t) * cp;
    };
    double t = t1;
    for (int i = 0; i < pieces; ++i) {
      double ax, ay, bx, by, dax, day, dbx, dby;
      point(t, ax, ay);
      point(t + step, bx, by);
      deriv(t, dax, day);
      deriv(t + step, dbx, dby);
      if (i == pieces - 1) bx = x, by = y;  // end exactly where the text says
      // CubicTo also moves the current point, so the centre and angles had to be fixed before this
      // loop. It overwrites the stored control point too, but the last kind is A, so a following S
      // does not mirror it.
      if (!CubicTo(ax + k * dax, ay + k * day, bx - k * dbx, by - k * dby, bx, by)) return false;
      t += step;
    }
    return true;
  }

  // Only a view: the caller's text must stay alive while parsing runs.
  std::string_view FText;
  size_t FPos = 0;
  TSkPathBuilder FBuilder;
  // Positions are kept as double and narrowed only when passed to the builder, so long runs of
  // relative steps do not pile up float rounding.
  double FX = 0, FY = 0, FStartX = 0, FStartY = 0, FCtrlX = 0, FCtrlY = 0;
  bool FHaveCurrent = false;
  char FLastKind = 0;
};

ISkPath EmptyPath() {
  static const ISkPath empty = TSkPathBuilder().Detach();
  return empty;
}

ISkPath Transformed(const ISkPath& APath, const TMatrix& m) {
  if (!APath || APath->IsEmpty()) return APath;
  TSkPathBuilder b;
  // The new builder knows nothing of the source path, so the fill rule has to be carried over.
  b.SetFillType(APath->FillType());
  const auto& pts = APath->Points();
  size_t i = 0;
  // Takes the next point and advances i. Moves and lines use one point, quads two, cubics three
  // and a close none, so verbs and points stay in step.
  auto at = [&] { const TPointF p = m.Map(pts[i].X, pts[i].Y); ++i; return p; };
  for (TSkPath::TVerb v : APath->Verbs()) {
    switch (v) {
      case TSkPath::vMove: { const TPointF p = at(); b.MoveTo(p.X, p.Y); break; }
      case TSkPath::vLine: { const TPointF p = at(); b.LineTo(p.X, p.Y); break; }
      case TSkPath::vQuad: {
        // Declarators are evaluated from left to right, so the control point is read before the
        // end point. As arguments of one call the order would not be fixed.
        const TPointF c = at(), p = at();
        b.QuadTo(c.X, c.Y, p.X, p.Y);
        break;
      }
      case TSkPath::vCubic: {
        const TPointF c1 = at(), c2 = at(), p = at();
        b.CubicTo(c1.X, c1.Y, c2.X, c2.Y, p.X, p.Y);
        break;
      }
      case TSkPath::vClose: b.Close(); break;
    }
  }
  return b.Detach();
}

}  // namespace

ISkPath ParseSvgPathData(std::string_view AData) { return TPathParser(AData).Parse(); }

void TPathData::SetData(std::string_view AData) {
  // The text is kept even when parsing fails; FPath is then null and the object behaves as an
  // empty path.
  FData.assign(AData);
  FPath = ParseSvgPathData(AData);
}

void TPathData::Clear() {
  FData.clear();
  FPath.reset();
}

ISkPath TPathData::Path() const { return FPath ? FPath : EmptyPath(); }

TRectF TPathData::GetBounds() const { return FPath ? FPath->Bounds() : TRectF{}; }

void TPathData::Scale(float sx, float sy) { ApplyMatrix(TMatrix::CreateScaling(sx, sy)); }

void TPathData::Translate(float dx, float dy) { ApplyMatrix(TMatrix::CreateTranslation(dx, dy)); }

// Replaces FPath only; FData keeps the text as it was set. Calls build on each other, so order
// matters: scaling by 2 and then moving by 10 takes x = 3 to 16, the reverse takes it to 26.
void TPathData::ApplyMatrix(const TMatrix& AMatrix) { FPath = Transformed(FPath, AMatrix); }
