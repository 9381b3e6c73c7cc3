/*
 * Reads a page's annotations into value records, and creates, edits and draws annotations through
 * TpdfAnnotator. A typical creating method checks its coordinates, fills a dictionary from
 * NewAnnotDict, draws a form XObject and hands both to AddToPage, which returns the new object
 * number. Text edits, resizing and BuildAppearance reuse those methods: they create a temporary
 * annotation, and AdoptRebuilt copies the wanted entries into the existing dictionary and deletes
 * the temporary one. A static initialiser installs BuildDisplayAppearance, which draws missing
 * appearances in a scratch document and leaves the shown one untouched.
 */
#include "pdf/forms/zefPdf.Annotations.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <regex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Random.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Indexed by TpdfAnnotKind, so the order must follow the enum up to akOther; a name out of place
// would change the kind of annotations both when reading and when writing.
constexpr std::array<std::string_view, akOther> kSubtypeNames = {
    "Text",  "FreeText", "Highlight", "Underline", "StrikeOut", "Squiggly", "Ink",     "Square", "Circle",
    "Line",  "Stamp",    "Link",      "Widget",    "Popup",     "Polygon",  "PolyLine", "Caret"};

// Indexed by TpdfReviewState in the same way; SetReviewState writes these spellings into the State
// entry.
constexpr std::array<std::string_view, 5> kReviewStateNames = {"None", "Accepted", "Rejected", "Cancelled",
                                                               "Completed"};

// Resolves before the cast, so direct and indirect strings read alike; a missing entry or one of
// another type gives an empty string.
std::string TextOf(TpdfDocument* ADocument, const TpdfDict* ADict, std::string_view AKey) {
  if (auto* s = PdfCast<TpdfString>(ADocument->Resolve(ADict->Get(AKey)))) return s->AsText();
  return {};
}

// Casting a double beyond the int32_t range is undefined in C++, so NaN and both bounds are
// handled before the cast: 3e9 becomes 2147483647.
int32_t ClampedRound(double AValue) {
  if (std::isnan(AValue)) return 0;
  if (AValue >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (AValue <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(RoundHalfEven(AValue));
}

// Pairs of numbers from the start; an odd last number is ignored.
std::vector<TpdfPoint> PointsOf(const TpdfArray* AArray) {
  std::vector<TpdfPoint> pts;
  if (!AArray) return pts;
  pts.reserve(static_cast<size_t>(AArray->Count() / 2));
  for (int32_t i = 0; i + 1 < AArray->Count(); i += 2) pts.push_back({AArray->NumberAt(i, 0), AArray->NumberAt(i + 1, 0)});
  return pts;
}

// Three components mean RGB in a PDF colour array, for C and IC alike.
std::unique_ptr<TpdfArray> ColorArray(const TpdfColor& AColor) {
  return TpdfArray::FromNumbers({AColor.R, AColor.G, AColor.B});
}

// Whole widths are written as integers, so 2.0 becomes W 2 while 1.5 stays a real. The 1e15 bound
// keeps the cast to int64_t in range and sends huge values to the real branch.
std::unique_ptr<TpdfDict> BorderStyle(double AWidth) {
  auto bs = std::make_unique<TpdfDict>();
  if (std::trunc(AWidth) == AWidth && std::fabs(AWidth) < 1e15)
    bs->PutInt("W", static_cast<int64_t>(AWidth));
  else
    bs->PutReal("W", AWidth);
  return bs;
}

// Coordinates that are not finite would loop or write unreadable numbers.
// Beyond this a whole number written as an integer no longer fits the 64-bit integers of
// other readers (qpdf refuses the object).
constexpr double kMaxCoordinate = 1e18;

// The creating methods run this before they build a dictionary, so a rejected coordinate raises
// while no half-made annotation exists.
void CheckFinite(std::initializer_list<double> AValues) {
  for (double v : AValues) {
    if (!std::isfinite(v)) throw EpdfError("Anmerkung: Koordinaten müssen endliche Zahlen sein.");
    if (std::fabs(v) > kMaxCoordinate) throw EpdfError("Anmerkung: Koordinaten liegen weit außerhalb der Seite.");
  }
}
void CheckFinite(const TpdfRect& R) { CheckFinite({R.Left, R.Bottom, R.Right, R.Top}); }
// An empty list passes; AddInk and AddPolygon test the number of points themselves.
void CheckFinite(const std::vector<TpdfPoint>& APoints) {
  for (const TpdfPoint& p : APoints) CheckFinite({p.X, p.Y});
}

// One clock, in UTC, for both the creation and the modification date.
TDateTime Now() { return NowUTC(); }
std::unique_ptr<TpdfString> NowString() { return TpdfString::FromAscii(PdfDateString(Now())); }

// Fixed decimals in the user's number format; ATrim drops trailing zeros ("0.####").
std::string LocaleNumber(double AValue, int32_t ADecimals, bool ATrim) {
  // The largest double has 309 digits before the point, so 400 bytes hold any finite value with
  // the two or four decimals asked for here.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof(buf), AValue, std::chars_format::fixed, ADecimals);
  std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
  // 1.5000 becomes 1.5 and 2.0000 becomes 2. The test for a point protects the zeros of a whole
  // number such as 100.
  if (ATrim && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // Rounding can leave a negative zero: -0.001 with two decimals gives -0.00, which loses its sign
  // here.
  if (s == "-0" || (s.starts_with("-") && s.find_first_not_of("-0.") == std::string::npos)) s.erase(0, 1);
  // The separator is exchanged last because the trimming and the sign test look for a plain point.
  const size_t dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, OsDecimalSeparator());
  return s;
}

// C or IC when editing: three numbers as RGB, one as gray, otherwise black.
TpdfColor EditColor(TpdfDocument* ADocument, const TpdfDict* ADict, std::string_view AKey) {
  TpdfArray* a = ADocument->ResolveArray(ADict->Get(AKey));
  if (!a) return TpdfColor::Black();
  if (a->Count() == 3) return {a->NumberAt(0, 0), a->NumberAt(1, 0), a->NumberAt(2, 0)};
  if (a->Count() == 1) return {a->NumberAt(0, 0), a->NumberAt(0, 0), a->NumberAt(0, 0)};
  return TpdfColor::Black();
}

// Takes the text only when it is a number to its last character. The patterns below also match
// 1.2.3, where parsing stops at the second point and the default is returned.
double DaNumber(const std::string& AText, double ADefault) {
  double v = 0;
  auto res = std::from_chars(AText.data(), AText.data() + AText.size(), v);
  return (res.ec == std::errc() && res.ptr == AText.data() + AText.size()) ? v : ADefault;
}

// What it takes to draw a free text again. Size and Color keep their defaults when DA has no
// matching operator, while Border is always set from the width.
struct TFreeTextStyle {
  double Size = 10;
  TpdfColor Color;
  bool Border = true;
};

// Size and colour of a free text from its DA, the border from its BS.
TFreeTextStyle ReadFreeTextStyle(TpdfDocument* ADocument, const TpdfDict* ADict) {
  TFreeTextStyle st;
  const std::string da = TextOf(ADocument, ADict, "DA");
  // Operands stand before their operator: 1 0 0 rg /Helv 12 Tf gives size 12 and red. The patterns
  // are static, so they are compiled once.
  static const std::regex kSize(R"(([0-9.]+)\s+Tf)");
  static const std::regex kColor(R"(([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+rg)");
  std::smatch m;
  if (std::regex_search(da, m, kSize)) st.Size = DaNumber(m[1].str(), 10);
  if (std::regex_search(da, m, kColor))
    st.Color = {DaNumber(m[1].str(), 0), DaNumber(m[2].str(), 0), DaNumber(m[3].str(), 0)};
  // Without a W entry the text counts as bordered; W 0, which AddFreeText writes for a text
  // without a border, turns it off.
  double w = 1.5;
  if (TpdfDict* bs = ADocument->ResolveDict(ADict->Get("BS")))
    if (bs->Has("W")) w = ADocument->ResolveNumber(bs->Get("W"), 0);
  st.Border = w > 0;
  return st;
}

// The border width as the PDF standard reads it: BS W, else the third number of Border, else 1.
double BorderWidthOf(TpdfDocument* ADocument, const TpdfDict* ADict) {
  if (TpdfDict* bs = ADocument->ResolveDict(ADict->Get("BS")))
    if (bs->Has("W")) return ADocument->ResolveNumber(bs->Get("W"), 1);
  if (TpdfArray* border = ADocument->ResolveArray(ADict->Get("Border")); border && border->Count() >= 3)
    return border->NumberAt(2, 1);
  return 1;
}

// The width Resize redraws with. Unlike BorderWidthOf it does not look at the Border array, and
// its default is 1.5, not 1.
double LineWidthOf(TpdfDocument* ADocument, const TpdfDict* ADict) {
  if (TpdfDict* bs = ADocument->ResolveDict(ADict->Get("BS")))
    if (bs->Has("W")) return ADocument->ResolveNumber(bs->Get("W"), 0);
  return 1.5;
}

// Walks backwards because Delete moves the later items down. Duplicates go as well, so no second
// reference to a deleted object stays behind; direct dictionaries in the array have no number and
// are passed over.
void RemoveRefs(TpdfArray* AAnnots, int32_t ANum) {
  if (!AAnnots) return;
  for (int32_t i = AAnnots->Count() - 1; i >= 0; --i)
    if (auto* r = PdfCast<TpdfRef>(AAnnots->Items(i)); r && r->Num() == ANum) AAnnots->Delete(i);
}

// A copy of the numbers with even items mapped by AX and odd items by AY.
template <typename FX, typename FY>
std::unique_ptr<TpdfArray> MapPairs(const TpdfArray* AArray, FX AX, FY AY) {
  std::vector<double> v(static_cast<size_t>(AArray->Count()));
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    const double n = AArray->NumberAt(i, 0);
    v[static_cast<size_t>(i)] = (i % 2 == 0) ? AX(n) : AY(n);
  }
  return TpdfArray::FromNumbers(std::span<const double>(v));
}

// Rect, QuadPoints, Vertices, L, CL and the direct InkList strokes, mapped point by point.
template <typename FX, typename FY>
void MapGeometry(TpdfDocument* ADocument, TpdfDict* ADict, FX AX, FY AY) {
  // Each mapped array is a new direct one put into this dictionary, so an array shared with
  // another annotation by reference keeps its numbers. Arrays of one item or none hold no point
  // and stay as they are.
  for (std::string_view key : {"Rect", "QuadPoints", "Vertices", "L", "CL"}) {
    TpdfArray* a = ADocument->ResolveArray(ADict->Get(key));
    if (a && a->Count() > 1) ADict->Put(key, MapPairs(a, AX, AY));
  }
  if (TpdfArray* ink = ADocument->ResolveArray(ADict->Get("InkList")))
    for (int32_t i = 0; i < ink->Count(); ++i)
      if (auto* stroke = PdfCast<TpdfArray>(ink->Items(i))) ink->Put(i, MapPairs(stroke, AX, AY));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names and reading

std::string_view PdfAnnotSubtypeName(TpdfAnnotKind AKind) {
  // akOther has no subtype name and gives an empty view; the test also keeps the index inside the
  // table.
  return AKind < akOther ? kSubtypeNames[AKind] : std::string_view();
}

// The match is exact and case-sensitive. An unknown or empty subtype becomes akOther, so such
// annotations are still read.
TpdfAnnotKind PdfAnnotKindFromSubtype(std::string_view ASubtype) {
  for (size_t i = 0; i < kSubtypeNames.size(); ++i)
    if (kSubtypeNames[i] == ASubtype) return static_cast<TpdfAnnotKind>(i);
  return akOther;
}

// A value past the end of the table is written as None instead of indexing beyond it.
std::string PdfReviewStateName(TpdfReviewState AState) {
  return AState <= rsCompleted ? std::string(kReviewStateNames[AState]) : std::string("None");
}

// ASCII case is ignored, so accepted is read as Accepted, and an unknown name counts as None. The
// sizes are compared first because std::equal reads AName for the full length of the table's name.
TpdfReviewState PdfReviewStateFromName(std::string_view AName) {
  for (size_t i = 0; i < kReviewStateNames.size(); ++i) {
    const std::string_view n = kReviewStateNames[i];
    if (n.size() == AName.size() &&
        std::equal(n.begin(), n.end(), AName.begin(), [](char a, char b) {
          auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
          return low(a) == low(b);
        }))
      return static_cast<TpdfReviewState>(i);
  }
  return rsNone;
}

// Gives one record for each array item that resolves to a dictionary; entries that are missing or
// of the wrong type leave defaults. Dict points to the document's own dictionary and is no copy,
// so writing through it edits the annotation.
std::vector<TpdfAnnotation> PdfReadAnnotations(TpdfDocument* ADocument, int32_t APageIndex) {
  std::vector<TpdfAnnotation> result;
  TpdfPage* page = ADocument->GetPage(APageIndex);
  // With false a page without annotations may give null, which is tested; AddToPage passes true
  // and uses the array at once.
  TpdfArray* annots = page->Annotations(false);
  if (!annots) return result;
  result.reserve(static_cast<size_t>(annots->Count()));
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfObject* item = annots->Items(i);
    TpdfDict* d = ADocument->ResolveDict(item);
    if (!d) continue;
    TpdfAnnotation a;
    a.Dict = d;
    a.PageIndex = APageIndex;
    // A dictionary placed directly in the array has no object number. Its Num keeps the default,
    // and the editing methods, which work by number, cannot address it.
    if (auto* r = PdfCast<TpdfRef>(item)) a.Num = r->Num();
    if (auto* st = PdfCast<TpdfName>(d->Get("Subtype"))) a.Subtype = st->Value();
    a.Kind = PdfAnnotKindFromSubtype(a.Subtype);
    a.Rect = TpdfRect::FromArray(ADocument->ResolveArray(d->Get("Rect")), TpdfRect());
    a.Contents = TextOf(ADocument, d, "Contents");
    a.Author = TextOf(ADocument, d, "T");
    a.Subject = TextOf(ADocument, d, "Subj");
    // The date is parsed into a local first, so text that is no date leaves ModDate at its
    // default.
    if (auto* m = PdfCast<TpdfString>(ADocument->Resolve(d->Get("M")))) {
      TDateTime t = 0;
      if (PdfParseDate(m->AsText(), t)) a.ModDate = t;
    }
    if (TpdfArray* c = ADocument->ResolveArray(d->Get("C")))
      for (int32_t k = 0; k < c->Count(); ++k) a.Color.push_back(ADocument->ResolveNumber(c->Items(k), 0));
    a.Opacity = ADocument->ResolveNumber(d->Get("CA"), 1);
    // A file may hold a real or a huge number here, so the flags are rounded and clamped: 4.0
    // gives 4.
    a.Flags = ClampedRound(ADocument->ResolveNumber(d->Get("F"), 0));
    a.HasAppearance = ADocument->ResolveDict(d->Get("AP")) != nullptr;
    a.Name = TextOf(ADocument, d, "NM");
    // IRT is read unresolved because the parent's object number, not its dictionary, ties a reply
    // to it.
    if (auto* irt = PdfCast<TpdfRef>(d->Get("IRT"))) a.InReplyTo = irt->Num();
    // R, a plain reply, is the PDF default for a missing RT; AddReplaceText writes Group instead.
    a.ReplyType = ADocument->ResolveName(d->Get("RT"), "R");
    a.State = TextOf(ADocument, d, "State");
    a.StateModel = TextOf(ADocument, d, "StateModel");
    a.Intent = ADocument->ResolveName(d->Get("IT"), "");
    a.Vertices = PointsOf(ADocument->ResolveArray(d->Get("Vertices")));
    // Eight numbers make one quad and an incomplete rest is dropped, so 20 numbers give two quads.
    // Each becomes the bounding box of its four corners, which makes the corner order irrelevant
    // but also turns a slanted quad into an upright box.
    if (TpdfArray* q = ADocument->ResolveArray(d->Get("QuadPoints"))) {
      for (int32_t k = 0; k + 7 < q->Count(); k += 8) {
        double x0 = q->NumberAt(k, 0), y0 = q->NumberAt(k + 1, 0), x1 = x0, y1 = y0;
        for (int32_t p = 1; p < 4; ++p) {
          const double x = q->NumberAt(k + 2 * p, 0), y = q->NumberAt(k + 2 * p + 1, 0);
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        a.Quads.push_back({x0, y0, x1, y1});
      }
    }
    if (TpdfArray* ink = ADocument->ResolveArray(d->Get("InkList")))
      for (int32_t k = 0; k < ink->Count(); ++k)
        if (TpdfArray* stroke = ADocument->ResolveArray(ink->Items(k))) a.InkList.push_back(PointsOf(stroke));
    if (TpdfArray* l = ADocument->ResolveArray(d->Get("L")); l && l->Count() > 3) {
      a.LineStart = {l->NumberAt(0, 0), l->NumberAt(1, 0)};
      a.LineEnd = {l->NumberAt(2, 0), l->NumberAt(3, 0)};
    }
    // Dest is looked at before the action A. An action that PdfReadLinkTarget does not accept
    // leaves Destination and Uri at their defaults.
    if (a.Kind == akLink) {
      if (d->Has("Dest")) {
        a.Destination = PdfReadDestination(ADocument, d->Get("Dest"));
      } else if (TpdfDict* action = ADocument->ResolveDict(d->Get("A"))) {
        TpdfDestination dest;
        std::string uri;
        if (PdfReadLinkTarget(ADocument, action, dest, uri)) {
          a.Destination = dest;
          a.Uri = uri;
        }
      }
    }
    result.push_back(std::move(a));
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Shared routines of the writer

std::string PdfNewAnnotName() {
  // Writes 16 random bytes as 32 lower-case digits, high half first: 0xA7 becomes a7. Random names
  // do not clash in practice, so the existing ones need not be searched.
  static constexpr char kHex[] = "0123456789abcdef";
  const TBytes bytes = PdfRandomBytes(16);
  std::string s;
  s.reserve(32);
  for (uint8_t b : bytes) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

// No points give the zero rectangle, without the margin. The box grows from the first point, so a
// single point works too: (5, 5) with margin 2 gives 3..7 both ways.
TpdfRect PdfPointsBounds(const std::vector<TpdfPoint>& APoints, double AMargin) {
  if (APoints.empty()) return {};
  TpdfRect r{APoints[0].X, APoints[0].Y, APoints[0].X, APoints[0].Y};
  for (const TpdfPoint& p : APoints) {
    r.Left = std::min(r.Left, p.X), r.Right = std::max(r.Right, p.X);
    r.Bottom = std::min(r.Bottom, p.Y), r.Top = std::max(r.Top, p.Y);
  }
  return r.Inflate(AMargin);
}

// Writes x and y in turn, the layout that PointsOf reads back.
std::unique_ptr<TpdfArray> PdfPointsArray(const std::vector<TpdfPoint>& APoints) {
  auto a = std::make_unique<TpdfArray>();
  a->Reserve(APoints.size() * 2);
  for (const TpdfPoint& p : APoints) {
    a->AddReal(p.X);
    a->AddReal(p.Y);
  }
  return a;
}

// Draws the closed outline as a row of arcs. Each edge is cut into equal pieces, and each piece
// becomes one Bézier curve whose control points stand at right angles to the edge above the ends
// of the piece.
void PdfCloudPath(TpdfContentBuilder& ABuilder, const std::vector<TpdfPoint>& APoints) {
  const size_t n = APoints.size();
  if (n == 0) return;
  // Shoelace sum, twice the signed area and positive for counter-clockwise points: the square
  // (0,0), (10,0), (10,10), (0,10) gives 200.
  double area = 0;
  for (size_t i = 0; i < n; ++i) {
    const TpdfPoint& p = APoints[i];
    const TpdfPoint& q = APoints[(i + 1) % n];
    area += p.X * q.Y - q.X * p.Y;
  }
  const double s = area < 0 ? -1 : 1;
  ABuilder.MoveTo(APoints[0].X, APoints[0].Y);
  for (size_t i = 0; i < n; ++i) {
    const TpdfPoint& p = APoints[i];
    const TpdfPoint& q = APoints[(i + 1) % n];
    const double dx = q.X - p.X, dy = q.Y - p.Y;
    const double len = std::hypot(dx, dy);
    // Skips very short edges, as between two equal points, where sl would be 0 and the normal a
    // division by zero. The negated form skips NaN as well.
    if (!(len >= 0.1)) continue;
    // Long edges get longer arcs rather than an unbounded number of them.
    const int64_t k = std::clamp<int64_t>(RoundHalfEven(std::min(len / 10, 1e9)), 1, kPdfMaxAnnotWaves);
    // k is at least 1, so the division holds. An edge of length 34 gives k = 3 and pieces of
    // 11.33.
    const double sx = dx / static_cast<double>(k), sy = dy / static_cast<double>(k);
    const double sl = std::hypot(sx, sy);
    // The normal points outward whichever way the points run, because s flips it: on the bottom
    // edge of a counter-clockwise square, which runs to the right, it is (0, -1).
    const double nx = s * sy / sl, ny = -s * sx / sl;
    // A curve with both control points at height b rises to 0.75 of b, so an arc is about half as
    // high as its piece is long: a piece of 10 has b = 6.65 and rises 4.99.
    const double b = sl / 2 * 1.33;
    for (int64_t j = 0; j < k; ++j) {
      const double ax = p.X + static_cast<double>(j) * sx, ay = p.Y + static_cast<double>(j) * sy;
      const double ex = p.X + static_cast<double>(j + 1) * sx, ey = p.Y + static_cast<double>(j + 1) * sy;
      ABuilder.CurveTo(ax + b * nx, ay + b * ny, ex + b * nx, ey + b * ny, ex, ey);
    }
  }
  ABuilder.ClosePath();
}

std::unique_ptr<TpdfDict> PdfMeasureDict(std::string_view AUnit, double AFactor) {
  auto numberFormat = [](std::string_view AU, double AC, bool AReal) {
    auto nf = std::make_unique<TpdfDict>();
    nf->PutName("Type", "NumberFormat");
    nf->PutText("U", AU);
    if (AReal)
      nf->PutReal("C", AC);
    else
      nf->PutInt("C", static_cast<int64_t>(AC));
    // A D of 100 with the decimal format D asks readers for hundredths, the same precision as
    // PdfMeasureLabel.
    nf->PutInt("D", 100);
    nf->PutName("F", "D");
    // The standard wants an array here, since a value can be split over several units such as feet
    // and inches; one format is enough for this use.
    auto arr = std::make_unique<TpdfArray>();
    arr->Add(std::move(nf));
    return arr;
  };
  auto m = std::make_unique<TpdfDict>();
  m->PutName("Type", "Measure");
  m->PutName("Subtype", "RL");
  m->PutText("R", "1 pt = " + LocaleNumber(AFactor, 4, true) + " " + std::string(AUnit));
  m->Put("X", numberFormat(AUnit, AFactor, true));
  m->Put("D", numberFormat(AUnit, 1, false));
  // The two bytes are a superscript two in UTF-8, so mm becomes mm².
  m->Put("A", numberFormat(std::string(AUnit) + "\xC2\xB2", 1, false));
  return m;
}

// The two decimals are fixed and not trimmed: 12.5 with mm reads 12.50 mm where the decimal
// separator is a point.
std::string PdfMeasureLabel(std::string_view AUnit, double AValue) {
  return LocaleNumber(AValue, 2, false) + " " + std::string(AUnit);
}

// Wraps the drawn content in a form XObject and returns its number for AddToPage. The callers pass
// the annotation's Rect as BBox and no Matrix is set, so they draw in page coordinates and the
// result lands on the page unscaled.
int32_t PdfAddAppearance(TpdfDocument* ADocument, const TpdfRect& ARect, const TpdfContentBuilder& ABuilder,
                         std::unique_ptr<TpdfDict> AResources) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  TpdfDict* d = s->Dict();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Form");
  d->Put("BBox", ARect.ToArray());
  // Resources are written even when empty, so the form states that it needs none.
  d->Put("Resources", AResources ? std::move(AResources) : std::make_unique<TpdfDict>());
  PdfSetStreamData(s.get(), ABuilder.Bytes(), true);
  return ADocument->AddObject(std::move(s));
}

// ---------------------------------------------------------------------------------------
// The annotator: common entries

TpdfAnnotator::TpdfAnnotator(TpdfDocument* ADocument, TpdfWriterFonts* AFonts)
    : FDocument(ADocument), FFonts(AFonts), FOwnsFonts(AFonts == nullptr) {
  // Without a font set from outside the annotator makes its own, and FOwnsFonts tells the
  // destructor to delete it. A set passed in stays with the caller.
  if (FOwnsFonts) FFonts = new TpdfWriterFonts();
}

TpdfAnnotator::~TpdfAnnotator() {
  if (FOwnsFonts) delete FFonts;
}

// Belongs after the last drawing that uses text, as BuildDisplayAppearance shows. It also finishes
// a font set that was passed in, so a caller who shares one must be done with it.
void TpdfAnnotator::Finish() { FFonts->Finish(); }

// The font is fetched at the first need and kept, so annotations drawn as plain paths never ask
// for one.
TpdfWriterFont* TpdfAnnotator::AnnotFont() {
  if (!FFont) FFont = FFonts->System("Helvetica", false, false);
  return FFont;
}

// Sets the entries new annotations have in common; callers then add to them or overwrite them, as
// AddFreeText drops C and AddReply replaces F. An empty text or author gives no entry at all.
std::unique_ptr<TpdfDict> TpdfAnnotator::NewAnnotDict(TpdfPage* APage, std::string_view ASubtype,
                                                      const TpdfRect& ARect, const std::string& AContents,
                                                      const TpdfColor& AColor) {
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "Annot");
  d->PutName("Subtype", std::string(ASubtype));
  d->Put("Rect", ARect.ToArray());
  if (!AContents.empty()) d->PutText("Contents", AContents);
  if (!FAuthor.empty()) d->PutText("T", FAuthor);
  // One string serves both dates, so a new annotation cannot look modified a second after it was
  // made.
  const std::string now = PdfDateString(Now());
  d->Put("M", TpdfString::FromAscii(now));
  d->Put("CreationDate", TpdfString::FromAscii(now));
  d->PutText("NM", PdfNewAnnotName());
  d->PutInt("F", 4);
  d->Put("C", ColorArray(AColor));
  // A page without an object number cannot be referred to, so P is left out.
  if (APage->Num() >= 1) d->PutRef("P", APage->Num(), APage->Gen());
  return d;
}

// Makes the dictionary an object of its own and adds a reference to the page's array, so the
// number returned works with the editing methods. An appearance number of 0 means there is none,
// as for links and replies.
int32_t TpdfAnnotator::AddToPage(TpdfPage* APage, std::unique_ptr<TpdfDict> ADict, int32_t AAppearanceNum) {
  if (AAppearanceNum > 0) {
    auto ap = std::make_unique<TpdfDict>();
    ap->PutRef("N", AAppearanceNum, 0);
    ADict->Put("AP", std::move(ap));
  }
  const int32_t num = FDocument->AddObject(std::move(ADict));
  APage->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  return num;
}

// Gives null when the number leads to no dictionary. The pointer belongs to the document and must
// not be kept past a deletion of the object.
TpdfDict* TpdfAnnotator::FindAnnot(int32_t ANum) { return FDocument->ResolveDict(FDocument->GetObject(ANum)); }

// Last step of a rebuild. Clones the listed entries into the target; a key the temporary
// annotation lacks keeps its old value there. The new appearance outlives the deletion because AP
// holds a reference to a separate object.
void TpdfAnnotator::AdoptRebuilt(int32_t APageIndex, TpdfDict* ATarget, int32_t ANewNum,
                                 std::initializer_list<std::string_view> AKeys) {
  if (TpdfDict* fresh = FindAnnot(ANewNum))
    for (std::string_view key : AKeys)
      if (TpdfObject* v = fresh->Get(key)) ATarget->Put(key, v->Clone());
  // The reference leaves the page before the object is deleted, so the page does not list an
  // object that is gone.
  RemoveRefs(FDocument->GetPage(APageIndex)->Annotations(false), ANewNum);
  FDocument->DeleteObject(ANewNum);
}

// ---------------------------------------------------------------------------------------
// Creating annotations

int32_t TpdfAnnotator::AddNote(int32_t APageIndex, const TpdfPoint& APos, const std::string& AText,
                               const TpdfColor& AColor) {
  CheckFinite({APos.X, APos.Y});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // APos is the top left corner of an icon of 20 by 20: (100, 700) gives 100..120 by 680..700.
  const TpdfRect r = TpdfRect::Create(APos.X, APos.Y - 20, APos.X + 20, APos.Y);
  auto d = NewAnnotDict(page, "Text", r, AText, AColor);
  d->PutName("Name", "Comment");
  d->PutBool("Open", false);
  TpdfContentBuilder b;
  const double L = r.Left, B = r.Bottom, R = r.Right, T = r.Top;
  b.FillRGB(AColor.R, AColor.G, AColor.B);
  b.StrokeRGB(AColor.R * 0.6, AColor.G * 0.6, AColor.B * 0.6);
  b.LineWidth(0.8);
  // The outline is a speech bubble: it runs round the box and dips to (L + 5, B + 2) for the tip.
  // Everything stays inside r, which becomes the BBox and would clip the rest.
  b.MoveTo(L + 2, B + 6);
  b.LineTo(L + 2, T - 2);
  b.LineTo(R - 2, T - 2);
  b.LineTo(R - 2, B + 6);
  b.LineTo(L + 9, B + 6);
  b.LineTo(L + 5, B + 2);
  b.LineTo(L + 5, B + 6);
  b.ClosePath();
  b.FillStroke();
  b.StrokeGray(0.25);
  b.LineWidth(0.6);
  b.MoveTo(L + 5, T - 6);
  b.LineTo(R - 5, T - 6);
  b.MoveTo(L + 5, T - 9);
  b.LineTo(R - 5, T - 9);
  b.MoveTo(L + 5, T - 12);
  b.LineTo(R - 8, T - 12);
  b.Stroke();
  const int32_t ap = PdfAddAppearance(FDocument, r, b, nullptr);
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddFreeText(int32_t APageIndex, const TpdfRect& ARect, const std::string& AText,
                                   double AFontSize, const TpdfColor& AColor, bool ABorder) {
  CheckFinite(ARect);
  CheckFinite({AFontSize});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = NewAnnotDict(page, "FreeText", ARect, AText, AColor);
  // ReadFreeTextStyle parses this text back when the annotation is edited, for example 1 0 0 rg
  // /Helv 12 Tf. Another order of operands and operators would lose size or colour on the next
  // change.
  d->Put("DA", TpdfString::FromAscii(PdfFormatReal(AColor.R) + " " + PdfFormatReal(AColor.G) + " " +
                                     PdfFormatReal(AColor.B) + " rg /Helv " + PdfFormatReal(AFontSize) + " Tf"));
  // The colour is kept in DA alone, and ReadFreeTextStyle takes it from there.
  d->Remove("C");
  TpdfWriterFont* font = AnnotFont();
  auto canvas = TpdfCanvas::CreateForm(FFonts, FDocument, ARect);
  if (ABorder) {
    canvas->SetStrokeColor(AColor.R, AColor.G, AColor.B);
    canvas->SetLineWidth(1);
    // A stroke spreads to both sides of its path, so moving in by 0.5 keeps the line of width 1
    // inside the rectangle.
    canvas->Rectangle(ARect.Inflate(-0.5), false, true);
  }
  canvas->SetFont(font, AFontSize);
  canvas->SetFillColor(AColor.R, AColor.G, AColor.B);
  canvas->TextBox(ARect.Inflate(-3), AText, taLeft, 1.2);
  const int32_t ap = canvas->FinishForm();
  // W 0 records that there is no border, so a later rebuild leaves it out again.
  d->Put("BS", BorderStyle(ABorder ? 1 : 0));
  return AddToPage(page, std::move(d), ap);
}

// Makes one annotation for all lines: a quad for each in the dictionary and one appearance over
// their common rectangle. Reviewers thus see one comment even when the marked text runs over
// several lines.
int32_t TpdfAnnotator::AddMarkup(int32_t APageIndex, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                                 const TpdfColor& AColor, const std::string& AContents) {
  if (ALines.empty()) throw EpdfError("Markierung ohne Bereich.");
  // The range test relies on akHighlight to akSquiggly standing next to each other in the enum, as
  // their names do in kSubtypeNames.
  if (AKind < akHighlight || AKind > akSquiggly)
    throw EpdfError("Markierung: Art muss Hervorheben, Unterstreichen, Durchstreichen oder Wellenlinie sein.");
  for (const TpdfRect& r : ALines) CheckFinite(r);
  TpdfPage* page = FDocument->GetPage(APageIndex);
  TpdfRect all = ALines[0];
  for (const TpdfRect& r : ALines) all = all.Union(r);
  // The extra unit gives room to strokes that run along the edge, such as the troughs of a wavy
  // line, which the BBox would otherwise cut.
  const TpdfRect rect = all.Inflate(1);
  auto d = NewAnnotDict(page, PdfAnnotSubtypeName(AKind), rect, AContents, AColor);
  auto quads = std::make_unique<TpdfArray>();
  quads->Reserve(ALines.size() * 8);
  // The corners go top left, top right, bottom left, bottom right. Reading a quad takes its
  // bounds, so the order does not matter there.
  for (const TpdfRect& r : ALines)
    for (double v : {r.Left, r.Top, r.Right, r.Top, r.Left, r.Bottom, r.Right, r.Bottom}) quads->AddReal(v);
  d->Put("QuadPoints", std::move(quads));

  TpdfContentBuilder b;
  std::unique_ptr<TpdfDict> res;
  if (AKind == akHighlight) {
    res = std::make_unique<TpdfDict>();
    // Multiply lets the text under the colour show through; a normal fill would cover it, since
    // annotations are painted over the page. The name GSm must be the same in Resources and in the
    // content.
    auto gs = std::make_unique<TpdfDict>();
    gs->PutName("Type", "ExtGState");
    gs->PutName("BM", "Multiply");
    res->Put("ExtGState", std::make_unique<TpdfDict>())->Put("GSm", std::move(gs));
    b.GState("GSm");
    b.FillRGB(AColor.R, AColor.G, AColor.B);
    // The rectangles form one path with a single fill, so lines that overlap are not darkened
    // twice.
    for (const TpdfRect& r : ALines) b.Rect(r.Left, r.Bottom, r.Width(), r.Height());
    b.Fill();
  } else {
    b.StrokeRGB(AColor.R, AColor.G, AColor.B);
    for (const TpdfRect& r : ALines) {
      const double h = r.Height();
      if (AKind == akSquiggly) {
        // Line width and wave follow the line's height but have lower limits. A height of 24 gives
        // a line width of 1.33, steps of 4 and waves 2 high.
        b.LineWidth(std::max(0.5, h / 18));
        const double base = std::max(2.0, h / 6);
        const double a = base / 2;
        // The wave count is capped: a very wide line gets longer waves, not more of them.
        const double step = std::max(base, r.Width() / kPdfMaxAnnotWaves);
        b.MoveTo(r.Left, r.Bottom + a);
        // step is at least the width divided by the cap, so the quotient is bounded before the
        // cast, and min removes a wave that rounding may add. A line without width gets no waves.
        const int64_t waves =
            r.Width() > 0 ? std::min<int64_t>(kPdfMaxAnnotWaves, static_cast<int64_t>(std::ceil(r.Width() / step))) : 0;
        bool down = true;
        for (int64_t i = 1; i <= waves; ++i) {
          // The last wave ends exactly at the right edge: a width of 10 with steps of 4 gives 4, 8
          // and 10.
          const double x = i == waves ? r.Right : std::min(r.Right, r.Left + static_cast<double>(i) * step);
          b.LineTo(x, down ? r.Bottom : r.Bottom + a);
          down = !down;
        }
        b.Stroke();
      } else {
        b.LineWidth(std::max(0.5, h / 14));
        // The position is a share of the height: on a line from 100 to 120 an underline lies at
        // 101.6 and a strike-out at 109.
        const double y = r.Bottom + h * (AKind == akUnderline ? 0.08 : 0.45);
        b.MoveTo(r.Left, y);
        b.LineTo(r.Right, y);
        b.Stroke();
      }
    }
  }
  const int32_t ap = PdfAddAppearance(FDocument, rect, b, std::move(res));
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddInk(int32_t APageIndex, const std::vector<std::vector<TpdfPoint>>& AStrokes,
                              const TpdfColor& AColor, double AWidth) {
  TpdfPage* page = FDocument->GetPage(APageIndex);
  std::vector<TpdfPoint> all;
  // The joined list serves the test for an ink without points, the coordinate check and the
  // bounds.
  for (const auto& s : AStrokes) all.insert(all.end(), s.begin(), s.end());
  if (all.empty()) throw EpdfError("Freihand ohne Punkte.");
  CheckFinite(all);
  CheckFinite({AWidth});
  // Half the width would hold the stroke itself; the full width plus 1 leaves some slack for the
  // round caps and joins.
  const TpdfRect rect = PdfPointsBounds(all, AWidth + 1);
  auto d = NewAnnotDict(page, "Ink", rect, "", AColor);
  auto ink = std::make_unique<TpdfArray>();
  for (const auto& s : AStrokes) ink->Add(PdfPointsArray(s));
  d->Put("InkList", std::move(ink));
  d->Put("BS", BorderStyle(AWidth));
  TpdfContentBuilder b;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  b.LineCap(1);
  b.LineJoin(1);
  for (const auto& s : AStrokes) {
    // An empty stroke has no start point. It stays in InkList but draws nothing.
    if (s.empty()) continue;
    b.MoveTo(s[0].X, s[0].Y);
    for (size_t i = 1; i < s.size(); ++i) b.LineTo(s[i].X, s[i].Y);
    // A single point has no length to stroke, so it gets a segment of 0.01, which the round caps
    // turn into a dot about AWidth across.
    if (s.size() == 1) b.LineTo(s[0].X + 0.01, s[0].Y);
  }
  b.Stroke();
  const int32_t ap = PdfAddAppearance(FDocument, rect, b, nullptr);
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor,
                                double AWidth) {
  // White is just a filler here: with AFill false the fill colour is not read.
  return AddShape(APageIndex, ARect, AEllipse, AColor, AWidth, false, TpdfColor::Create(1, 1, 1));
}

int32_t TpdfAnnotator::AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor,
                                double AWidth, bool AFill, const TpdfColor& AFillColor) {
  CheckFinite(ARect);
  CheckFinite({AWidth});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = NewAnnotDict(page, AEllipse ? "Circle" : "Square", ARect, "", AColor);
  if (AFill) d->Put("IC", ColorArray(AFillColor));
  d->Put("BS", BorderStyle(AWidth));
  // Moves the path in by half the line width so that the outer edge of the stroke meets ARect:
  // width 4 in 0..100 gives a path from 2 to 98.
  const TpdfRect in = ARect.Inflate(-AWidth / 2);
  TpdfContentBuilder b;
  // A border of width 0 is no border (stroking it would draw a hairline).
  const bool stroke = AWidth > 0;
  if (stroke) {
    b.StrokeRGB(AColor.R, AColor.G, AColor.B);
    b.LineWidth(AWidth);
  }
  if (AFill) b.FillRGB(AFillColor.R, AFillColor.G, AFillColor.B);
  if (AEllipse)
    b.Ellipse(in.Left, in.Bottom, in.Width(), in.Height());
  else
    b.Rect(in.Left, in.Bottom, in.Width(), in.Height());
  // A PDF path has to end in a painting operator. With neither fill nor border, EndPath ends it
  // without leaving a mark.
  if (AFill && stroke)
    b.FillStroke();
  else if (AFill)
    b.Fill();
  else if (stroke)
    b.Stroke();
  else
    b.EndPath();
  const int32_t ap = PdfAddAppearance(FDocument, ARect, b, nullptr);
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddLine(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                               const TpdfColor& AColor, double AWidth, bool AArrow) {
  CheckFinite({AFrom.X, AFrom.Y, ATo.X, ATo.Y, AWidth});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // The barbs are four line widths long, but at least 6. The rectangle is widened by the same
  // head, so the barbs stay inside the BBox in any direction of the line.
  const double head = std::max(6.0, 4 * AWidth);
  const TpdfRect rect = TpdfRect::Create(AFrom.X, AFrom.Y, ATo.X, ATo.Y).Inflate(head + AWidth);
  auto d = NewAnnotDict(page, "Line", rect, "", AColor);
  d->Put("L", TpdfArray::FromNumbers({AFrom.X, AFrom.Y, ATo.X, ATo.Y}));
  d->Put("BS", BorderStyle(AWidth));
  if (AArrow) {
    // The second name stands for the end of the line. Resize and BuildAppearance look for Arrow in
    // it to decide whether to draw the head again.
    auto le = std::make_unique<TpdfArray>();
    le->AddName("None");
    le->AddName("OpenArrow");
    d->Put("LE", std::move(le));
  }
  TpdfContentBuilder b;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  b.LineCap(1);
  b.MoveTo(AFrom.X, AFrom.Y);
  b.LineTo(ATo.X, ATo.Y);
  if (AArrow) {
    // Both barbs run back from the tip at pi/7, about 25.7 degrees, on either side of the line.
    // For a level line to the right with a head of 6 they end 5.41 behind the tip and 2.60 above
    // and below it.
    const double a = std::atan2(ATo.Y - AFrom.Y, ATo.X - AFrom.X);
    const double spread = std::numbers::pi / 7;
    b.MoveTo(ATo.X - head * std::cos(a - spread), ATo.Y - head * std::sin(a - spread));
    b.LineTo(ATo.X, ATo.Y);
    b.LineTo(ATo.X - head * std::cos(a + spread), ATo.Y - head * std::sin(a + spread));
  }
  b.Stroke();
  const int32_t ap = PdfAddAppearance(FDocument, rect, b, nullptr);
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddStamp(int32_t APageIndex, const TpdfRect& ARect, const std::string& AText,
                                const TpdfColor& AColor) {
  CheckFinite(ARect);
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = NewAnnotDict(page, "Stamp", ARect, AText, AColor);
  d->PutName("Name", "Draft");
  TpdfWriterFont* font = AnnotFont();
  auto canvas = TpdfCanvas::CreateForm(FFonts, FDocument, ARect);
  canvas->SetStrokeColor(AColor.R, AColor.G, AColor.B);
  canvas->SetLineWidth(2.5);
  canvas->Rectangle(ARect.Inflate(-2), false, true);
  // The text starts at half the stamp's height and shrinks in proportion if it is too wide: 200
  // measured at size 20 with 100 available gives size 10.
  double s = ARect.Height() * 0.5;
  canvas->SetFont(font, s);
  double w = canvas->TextWidth(AText);
  const double available = ARect.Width() - 12;
  if (w > available && available > 0) {
    s = s * available / w;
    canvas->SetFont(font, s);
    // Measured again because the centring below needs the width at the new size.
    w = canvas->TextWidth(AText);
  }
  // A stamp narrower than its margins has no room for text.
  if (available > 0 && s > 0) {
    canvas->SetFillColor(AColor.R, AColor.G, AColor.B);
    // Counts 0.7 of the size as the height of the letters to centre them: a height of 40 with size
    // 20 puts the baseline 13 above the bottom.
    canvas->Text(ARect.Left + (ARect.Width() - w) / 2, ARect.Bottom + (ARect.Height() - 0.7 * s) / 2, AText);
  }
  const int32_t ap = canvas->FinishForm();
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddLink(int32_t APageIndex, const TpdfRect& ARect, const std::string& AUri) {
  CheckFinite(ARect);
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = NewAnnotDict(page, "Link", ARect, "", TpdfColor::Blue());
  // A missing Border means a visible frame of width 1 by the PDF default, so the zero width is
  // written out.
  d->Put("Border", TpdfArray::FromNumbers({0, 0, 0}));
  auto a = std::make_unique<TpdfDict>();
  a->PutName("S", "URI");
  // Characters beyond ASCII travel as percent-encoded UTF-8, as in outline items.
  a->Put("URI", TpdfString::FromAscii(PdfUriAscii(AUri)));
  d->Put("A", std::move(a));
  // A link is an active area and gets no appearance, hence the 0.
  return AddToPage(page, std::move(d), 0);
}

int32_t TpdfAnnotator::AddLink(int32_t APageIndex, const TpdfRect& ARect, const TpdfDestination& ADest) {
  CheckFinite(ARect);
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = NewAnnotDict(page, "Link", ARect, "", TpdfColor::Blue());
  d->Put("Border", TpdfArray::FromNumbers({0, 0, 0}));
  // The target goes directly into Dest without an action, the entry that PdfReadAnnotations tries
  // first.
  d->Put("Dest", PdfDestinationArray(FDocument, ADest));
  return AddToPage(page, std::move(d), 0);
}

// ---------------------------------------------------------------------------------------
// Polygons, callouts, carets and measurements

int32_t TpdfAnnotator::AddPolygon(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AClosed,
                                  const TpdfColor& AColor, double AWidth, bool ACloud) {
  // As in AddShape, the white is not used while AFill is false.
  return AddPolygon(APageIndex, APoints, AClosed, AColor, AWidth, ACloud, false, TpdfColor::Create(1, 1, 1));
}

int32_t TpdfAnnotator::AddPolygon(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AClosed,
                                  const TpdfColor& AColor, double AWidth, bool ACloud, bool AFill,
                                  const TpdfColor& AFillColor) {
  if (APoints.size() < 2) throw EpdfError("Polygon: mindestens zwei Punkte.");
  CheckFinite(APoints);
  CheckFinite({AWidth});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // Cloud arcs swell beyond the points, so they get 8 units on top of the line width where
  // straight edges get 2. Pieces of up to 15 units rise less than 7.5.
  const TpdfRect rect = PdfPointsBounds(APoints, ACloud ? AWidth + 8 : AWidth + 2);
  auto d = NewAnnotDict(page, AClosed ? "Polygon" : "PolyLine", rect, "", AColor);
  d->Put("Vertices", PdfPointsArray(APoints));
  d->Put("BS", BorderStyle(AWidth));
  // Fill and cloud need a closed shape. For an open PolyLine both flags are ignored, in the
  // dictionary as well as in the drawing.
  const bool fill = AFill && AClosed;
  if (fill) d->Put("IC", ColorArray(AFillColor));
  const bool cloud = ACloud && AClosed;
  if (cloud) {
    // Tells readers that the border is a cloud. Resize and BuildAppearance test the S entry to
    // draw the arcs again, since Vertices holds just the plain corners.
    auto be = std::make_unique<TpdfDict>();
    be->PutName("S", "C");
    be->PutInt("I", 1);
    d->Put("BE", std::move(be));
  }
  TpdfContentBuilder b;
  const bool stroke = AWidth > 0;
  b.StrokeRGB(AColor.R, AColor.G, AColor.B);
  b.LineWidth(AWidth);
  b.LineJoin(1);
  b.LineCap(1);
  if (fill) b.FillRGB(AFillColor.R, AFillColor.G, AFillColor.B);
  if (cloud) {
    PdfCloudPath(b, APoints);
  } else {
    b.MoveTo(APoints[0].X, APoints[0].Y);
    for (size_t i = 1; i < APoints.size(); ++i) b.LineTo(APoints[i].X, APoints[i].Y);
    if (AClosed) b.ClosePath();
  }
  // The same choice as in AddShape: width 0 must not be stroked, as PDF draws that as the thinnest
  // possible line.
  if (fill && stroke)
    b.FillStroke();
  else if (fill)
    b.Fill();
  else if (stroke)
    b.Stroke();
  else
    b.EndPath();
  const int32_t ap = PdfAddAppearance(FDocument, rect, b, nullptr);
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddCallout(int32_t APageIndex, const TpdfRect& ATextRect, const TpdfPoint& AAnchor,
                                  const std::string& AText, double AFontSize, const TpdfColor& AColor) {
  CheckFinite(ATextRect);
  CheckFinite({AAnchor.X, AAnchor.Y, AFontSize});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  const double L = ATextRect.Left, B = ATextRect.Bottom, R = ATextRect.Right, T = ATextRect.Top;
  // The leader line meets the box in the middle of the side facing the anchor, and left or right
  // goes before top or bottom. For a box 100..200 by 100..140 an anchor at (50, 300) gives (100,
  // 120). An anchor within the box's width and not above it takes the bottom.
  TpdfPoint knee;
  if (AAnchor.X < L)
    knee = {L, (B + T) / 2};
  else if (AAnchor.X > R)
    knee = {R, (B + T) / 2};
  else
    knee = AAnchor.Y > T ? TpdfPoint{(L + R) / 2, T} : TpdfPoint{(L + R) / 2, B};
  const TpdfRect rect = PdfPointsBounds({{L, B}, {R, T}, AAnchor}, 4);
  auto d = NewAnnotDict(page, "FreeText", rect, AText, AColor);
  d->PutName("IT", "FreeTextCallout");
  d->Put("CL", TpdfArray::FromNumbers({AAnchor.X, AAnchor.Y, knee.X, knee.Y}));
  d->PutText("DA", "0 g /Helv " + PdfFormatReal(AFontSize) + " Tf");
  // Rect covers box and anchor together, so RD tells where the text box lies in it, as distances
  // from left, top, right and bottom. The box 100..200 by 100..140 with its anchor at (50, 300)
  // has the Rect 46..204 by 96..304 and RD 54, 164, 4, 4.
  d->Put("RD", TpdfArray::FromNumbers({L - rect.Left, rect.Top - T, rect.Right - R, B - rect.Bottom}));
  TpdfWriterFont* font = AnnotFont();
  auto canvas = TpdfCanvas::CreateForm(FFonts, FDocument, rect);
  canvas->SetFillColor(1, 1, 1);
  canvas->SetStrokeColor(AColor.R, AColor.G, AColor.B);
  canvas->SetLineWidth(1);
  // Later painting covers earlier, so the order is the white box, the leader line with its dot,
  // and the text last.
  canvas->Rectangle(ATextRect, true, true);
  canvas->Line(AAnchor.X, AAnchor.Y, knee.X, knee.Y);
  canvas->SetFillColor(AColor.R, AColor.G, AColor.B);
  canvas->Ellipse(TpdfRect::Create(AAnchor.X - 2, AAnchor.Y - 2, AAnchor.X + 2, AAnchor.Y + 2), true, false);
  canvas->SetFillColor(0, 0, 0);
  canvas->SetFont(font, AFontSize);
  canvas->TextBox(ATextRect.Inflate(-3), AText, taLeft, 1.15);
  const int32_t ap = canvas->FinishForm();
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddCaret(int32_t APageIndex, const TpdfPoint& APos, double AHeight, const std::string& AText,
                                const TpdfColor& AColor) {
  CheckFinite({APos.X, APos.Y, AHeight});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  const double w = std::max(4.0, AHeight * 0.5);
  // The sign reaches a quarter of AHeight below APos and half of it above: height 12 at (100, 200)
  // gives 97..103 by 197..206. BuildAppearance relies on these shares to work back to position and
  // height.
  const TpdfRect rect =
      TpdfRect::Create(APos.X - w / 2, APos.Y - 0.25 * AHeight, APos.X + w / 2, APos.Y + 0.5 * AHeight);
  auto d = NewAnnotDict(page, "Caret", rect, AText, AColor);
  d->PutName("Sy", "None");
  const double L = rect.Left, B = rect.Bottom, R = rect.Right, T = rect.Top;
  TpdfContentBuilder b;
  b.FillRGB(AColor.R, AColor.G, AColor.B);
  // A triangle whose base is notched by 30 percent of its height.
  b.MoveTo(L, B);
  b.LineTo((L + R) / 2, T);
  b.LineTo(R, B);
  b.LineTo((L + R) / 2, B + 0.3 * (T - B));
  b.ClosePath();
  b.Fill();
  const int32_t ap = PdfAddAppearance(FDocument, rect, b, nullptr);
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddReplaceText(int32_t APageIndex, const std::vector<TpdfRect>& ALines,
                                      const std::string& ANewText, const TpdfColor& AColor) {
  if (ALines.empty()) throw EpdfError("Text ersetzen: keine Zeilen.");
  const TpdfRect& last = ALines.back();
  // The caret carries the new text and is the main annotation. It is made first because the
  // strike-out needs its number for IRT; RT Group then makes readers treat the two as one. Its
  // number is also the one returned.
  const int32_t caret = AddCaret(APageIndex, {last.Right, last.Bottom}, last.Top - last.Bottom, ANewText, AColor);
  const int32_t strike = AddMarkup(APageIndex, akStrikeOut, ALines, AColor, "");
  if (TpdfDict* s = FindAnnot(strike)) {
    s->PutRef("IRT", caret, 0);
    s->PutName("RT", "Group");
    s->PutName("IT", "StrikeOutTextEdit");
  }
  if (TpdfDict* c = FindAnnot(caret)) c->PutName("IT", "Replace");
  return caret;
}

int32_t TpdfAnnotator::AddDistance(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                                   double AFactor, const std::string& AUnit, const TpdfColor& AColor) {
  CheckFinite({AFrom.X, AFrom.Y, ATo.X, ATo.Y, AFactor});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  const double dist = std::hypot(ATo.X - AFrom.X, ATo.Y - AFrom.Y);
  // AFactor is the size of one page unit in AUnit: 300 units with 0.5 give 150.00.
  const std::string label = PdfMeasureLabel(AUnit, dist * AFactor);
  constexpr double kSize = 9;
  const TpdfRect rect = TpdfRect::Create(AFrom.X, AFrom.Y, ATo.X, ATo.Y).Inflate(2 * kSize);
  auto d = NewAnnotDict(page, "Line", rect, label, AColor);
  d->PutName("IT", "LineDimension");
  d->Put("L", TpdfArray::FromNumbers({AFrom.X, AFrom.Y, ATo.X, ATo.Y}));
  d->Put("Measure", PdfMeasureDict(AUnit, AFactor));
  d->PutBool("Cap", true);
  d->Put("BS", BorderStyle(1));
  auto le = std::make_unique<TpdfArray>();
  le->AddName("Butt");
  le->AddName("Butt");
  d->Put("LE", std::move(le));

  TpdfWriterFont* font = AnnotFont();
  auto canvas = TpdfCanvas::CreateForm(FFonts, FDocument, rect);
  const double a = std::atan2(ATo.Y - AFrom.Y, ATo.X - AFrom.X);
  // (tx, ty) stands at right angles to the line and is 4 long. A level line gives (0, 4), so the
  // ticks at its ends are 8 long.
  const double tx = -4 * std::sin(a), ty = 4 * std::cos(a);
  canvas->SetStrokeColor(AColor.R, AColor.G, AColor.B);
  canvas->SetLineWidth(1);
  canvas->Line(AFrom.X, AFrom.Y, ATo.X, ATo.Y);
  for (const TpdfPoint& p : {AFrom, ATo}) canvas->Line(p.X - tx, p.Y - ty, p.X + tx, p.Y + ty);
  canvas->SetFont(font, kSize);
  const double tw = canvas->TextWidth(label);
  const TpdfPoint mid{(AFrom.X + ATo.X) / 2, (AFrom.Y + ATo.Y) / 2};
  // The white patch keeps a sloping line from running through the label. It has to come after the
  // line and before the text.
  canvas->SetFillColor(1, 1, 1);
  canvas->Rectangle(TpdfRect::Create(mid.X - tw / 2 - 1, mid.Y + 2, mid.X + tw / 2 + 1, mid.Y + 12), true, false);
  canvas->SetFillColor(AColor.R, AColor.G, AColor.B);
  canvas->Text(mid.X - tw / 2, mid.Y + 4, label);
  const int32_t ap = canvas->FinishForm();
  return AddToPage(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddAreaMeasure(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AArea,
                                      double AFactor, const std::string& AUnit, const TpdfColor& AColor) {
  std::string label;
  const size_t n = APoints.size();
  if (AArea) {
    // Shoelace formula again; the absolute value makes the direction of the points irrelevant. The
    // factor counts twice because an area scales both ways: a square of 10 by 10 with 0.5 gives
    // 25.00.
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      const TpdfPoint& p = APoints[i];
      const TpdfPoint& q = APoints[(i + 1) % n];
      sum += p.X * q.Y - q.X * p.Y;
    }
    label = PdfMeasureLabel(AUnit + "\xC2\xB2", std::fabs(sum) / 2 * AFactor * AFactor);
  } else {
    // An open path: the way from the last point back to the first is not counted.
    double len = 0;
    for (size_t i = 1; i < n; ++i) len += std::hypot(APoints[i].X - APoints[i - 1].X, APoints[i].Y - APoints[i - 1].Y);
    label = PdfMeasureLabel(AUnit, len * AFactor);
  }
  // Too few points or bad coordinates are caught here, as AddPolygon raises before it adds
  // anything. The sums above accept an empty list because their loops then do not run.
  const int32_t num = AddPolygon(APageIndex, APoints, AArea, AColor, 1, false);
  if (TpdfDict* d = FindAnnot(num)) {
    d->PutText("Contents", label);
    d->PutName("IT", AArea ? "PolygonDimension" : "PolyLineDimension");
    d->Put("Measure", PdfMeasureDict(AUnit, AFactor));
  }
  return num;
}

// ---------------------------------------------------------------------------------------
// Editing

int32_t TpdfAnnotator::AddReply(int32_t APageIndex, int32_t AParentNum, const std::string& AText) {
  TpdfPage* page = FDocument->GetPage(APageIndex);
  TpdfDict* parent = FindAnnot(AParentNum);
  if (!parent) throw EpdfError("Anmerkung nicht gefunden.");
  // A parent without a usable Rect counts as a square of 20 at the origin, so the reply still gets
  // a place.
  const TpdfRect pr =
      TpdfRect::FromArray(FDocument->ResolveArray(parent->Get("Rect")), TpdfRect::Create(0, 0, 20, 20));
  // The reply covers a square of 20 at the parent's top left corner, whatever the parent's size.
  const TpdfRect rect = TpdfRect::Create(pr.Left, pr.Top - 20, pr.Left + 20, pr.Top);
  auto d = NewAnnotDict(page, "Text", rect, AText, TpdfColor::Yellow());
  // IRT and RT make this a reply in the parent's thread; PdfReadAnnotations returns them as
  // InReplyTo and ReplyType.
  d->PutRef("IRT", AParentNum, 0);
  d->PutName("RT", "R");
  d->PutName("Name", "Comment");
  d->PutInt("F", 60);
  return AddToPage(page, std::move(d), 0);
}

// As the PDF state model has it, a state is a reply of its own and leaves the parent unchanged. A
// second call adds another reply, so earlier states stay as history.
int32_t TpdfAnnotator::SetReviewState(int32_t APageIndex, int32_t AParentNum, TpdfReviewState AState) {
  const int32_t num = AddReply(APageIndex, AParentNum, "");
  if (TpdfDict* d = FindAnnot(num)) {
    const std::string state = PdfReviewStateName(AState);
    d->PutText("State", state);
    d->PutText("StateModel", "Review");
    // Repeats the state in words, with an en dash before the author, for readers that show just
    // the text of a reply.
    d->PutText("Contents", FAuthor.empty() ? state : state + " \xE2\x80\x93 " + FAuthor);
  }
  return num;
}

// Acts only on a number that this page lists: the reference is searched first, and an annotation
// of another page is left alone.
void TpdfAnnotator::Delete(int32_t APageIndex, int32_t ANum) {
  TpdfArray* annots = FDocument->GetPage(APageIndex)->Annotations(false);
  if (!annots) return;
  int32_t found = -1;
  for (int32_t i = annots->Count() - 1; i >= 0 && found < 0; --i)
    if (auto* r = PdfCast<TpdfRef>(annots->Items(i)); r && r->Num() == ANum) found = i;
  if (found < 0) return;
  if (TpdfDict* d = FDocument->ResolveDict(annots->Items(found))) {
    // Only a Popup annotation that belongs to this one goes with it; a Popup entry that
    // leads elsewhere (the catalog, a page, another annotation) is left alone.
    if (auto* popupRef = PdfCast<TpdfRef>(d->Get("Popup")); popupRef && popupRef->Num() != ANum) {
      TpdfDict* popup = FDocument->ResolveDict(FDocument->GetObject(popupRef->Num()));
      // A popup without Parent counts as belonging to this annotation; one with Parent must refer
      // back to it.
      bool own = popup && popup->NameValue("Subtype", "") == "Popup";
      if (own && popup->Has("Parent")) {
        auto* parent = PdfCast<TpdfRef>(popup->Get("Parent"));
        own = parent && parent->Num() == ANum;
      }
      if (own) {
        RemoveRefs(annots, popupRef->Num());
        FDocument->DeleteObject(popupRef->Num());
      }
    }
  }
  // Goes by number and not by the index found, because removing the popup may have moved the
  // items.
  RemoveRefs(annots, ANum);
  FDocument->DeleteObject(ANum);
}

// An unknown number is ignored. Most kinds show their text in a popup, so changing Contents and
// the date is enough. Free texts and stamps have it drawn into the appearance, which is therefore
// built anew through the matching Add method.
void TpdfAnnotator::SetContents(int32_t APageIndex, int32_t ANum, const std::string& AText) {
  TpdfDict* d = FindAnnot(ANum);
  if (!d) return;
  const std::string subtype = d->NameValue("Subtype", "");
  if (subtype != "FreeText" && subtype != "Stamp") {
    d->PutText("Contents", AText);
    d->Put("M", NowString());
    return;
  }
  const TpdfRect rect =
      TpdfRect::FromArray(FDocument->ResolveArray(d->Get("Rect")), TpdfRect::Create(0, 0, 100, 30));
  int32_t fresh;
  if (subtype == "Stamp") {
    // A stamp keeps its colour in C. A colour that is not three numbers is redrawn in black.
    TpdfColor c = TpdfColor::Black();
    if (TpdfArray* ca = FDocument->ResolveArray(d->Get("C")); ca && ca->Count() == 3)
      c = {ca->NumberAt(0, 0), ca->NumberAt(1, 0), ca->NumberAt(2, 0)};
    fresh = AddStamp(APageIndex, rect, AText, c);
  } else if (FDocument->ResolveName(d->Get("IT"), "") == "FreeTextCallout") {
    // A callout keeps its leader line: the box comes back from RD, the anchor from CL.
    TpdfRect box = rect;
    // Undoes what AddCallout wrote: the Rect 46..204 by 96..304 with RD 54, 164, 4, 4 gives back
    // the box 100..200 by 100..140. Without RD the whole Rect serves as the box.
    if (TpdfArray* rd = FDocument->ResolveArray(d->Get("RD")); rd && rd->Count() >= 4)
      box = TpdfRect::Create(rect.Left + rd->NumberAt(0, 0), rect.Bottom + rd->NumberAt(3, 0),
                             rect.Right - rd->NumberAt(2, 0), rect.Top - rd->NumberAt(1, 0));
    TpdfPoint anchor{box.Left, box.Top};
    if (TpdfArray* cl = FDocument->ResolveArray(d->Get("CL")); cl && cl->Count() >= 2)
      anchor = {cl->NumberAt(0, 0), cl->NumberAt(1, 0)};
    const TFreeTextStyle st = ReadFreeTextStyle(FDocument, d);
    fresh = AddCallout(APageIndex, box, anchor, AText, st.Size, EditColor(FDocument, d, "C"));
  } else {
    const TFreeTextStyle st = ReadFreeTextStyle(FDocument, d);
    fresh = AddFreeText(APageIndex, rect, AText, st.Size, st.Color, st.Border);
  }
  // Only the appearance entries change; name, author, dates, reply links and callout
  // geometry stay with the annotation.
  if (AText.empty()) d->Remove("Contents");
  // A rebuilt annotation with empty text has no Contents to copy, and AdoptRebuilt would leave the
  // old text in place; hence the removal before it.
  AdoptRebuilt(APageIndex, d, fresh, {"AP", "Rect", "DA", "BS", "Contents", "M"});
}

// Shifts the geometry entries and leaves the appearance as it is: readers fit its BBox to Rect, so
// the drawing moves along with it.
void TpdfAnnotator::Move(int32_t APageIndex, int32_t ANum, double ADX, double ADY) {
  (void)APageIndex;
  TpdfDict* d = FindAnnot(ANum);
  if (!d) return;
  CheckFinite({ADX, ADY});
  auto dx = [ADX](double v) { return v + ADX; };
  auto dy = [ADY](double v) { return v + ADY; };
  MapGeometry(FDocument, d, dx, dy);
  // A Popup entry that leads back to the annotation itself would shift Rect a second time, hence
  // the comparison with d.
  if (TpdfDict* popup = FDocument->ResolveDict(d->Get("Popup")); popup && popup != d)
    if (TpdfArray* r = FDocument->ResolveArray(popup->Get("Rect")); r && r->Count() > 1)
      popup->Put("Rect", MapPairs(r, dx, dy));
  d->Put("M", NowString());
}

// Annotations whose drawing depends on line width or text size are built anew, so that these do
// not stretch with the rectangle. The others have their geometry scaled and their appearance
// stretched by the reader.
void TpdfAnnotator::Resize(int32_t APageIndex, int32_t ANum, const TpdfRect& ARect) {
  TpdfDict* d = FindAnnot(ANum);
  if (!d) return;
  const TpdfRect old = TpdfRect::FromArray(FDocument->ResolveArray(d->Get("Rect")), TpdfRect());
  // The old width and height are divisors below. The negated tests turn away NaN along with zero
  // and negative sizes.
  if (!(old.Width() > 0) || !(old.Height() > 0) || !(ARect.Width() > 0) || !(ARect.Height() > 0)) return;
  CheckFinite(ARect);
  const double sx = ARect.Width() / old.Width(), sy = ARect.Height() / old.Height();
  // Linear mapping from the old rectangle to the new one: with 0..100 becoming 50..250, x = 25
  // goes to 100.
  auto mx = [&](double x) { return ARect.Left + (x - old.Left) * sx; };
  auto my = [&](double y) { return ARect.Bottom + (y - old.Bottom) * sy; };
  // Maps a copy, so the stored arrays stay as they were until the rebuilt ones are adopted.
  auto mapPoints = [&](TpdfArray* AArray) {
    std::vector<TpdfPoint> pts = PointsOf(AArray);
    for (TpdfPoint& p : pts) p = {mx(p.X), my(p.Y)};
    return pts;
  };
  const double w = LineWidthOf(FDocument, d);
  const std::string subtype = d->NameValue("Subtype", "");
  int32_t fresh = 0;
  // An annotation with a Measure or an intent, such as a dimension line or a callout, skips the
  // rebuild: the plain Add methods know nothing of its label or leader line. It takes the mapping
  // branch below.
  if (!d->Has("Measure") && FDocument->ResolveName(d->Get("IT"), "").empty()) {
    if (subtype == "Square" || subtype == "Circle") {
      fresh = AddShape(APageIndex, ARect, subtype == "Circle", EditColor(FDocument, d, "C"), w, d->Has("IC"),
                       EditColor(FDocument, d, "IC"));
    } else if (subtype == "Ink") {
      std::vector<std::vector<TpdfPoint>> strokes;
      if (TpdfArray* ink = FDocument->ResolveArray(d->Get("InkList")))
        for (int32_t i = 0; i < ink->Count(); ++i)
          if (TpdfArray* s = FDocument->ResolveArray(ink->Items(i)))
            if (auto pts = mapPoints(s); !pts.empty()) strokes.push_back(std::move(pts));
      // An ink without any points is not rebuilt; fresh stays 0 and the mapping branch handles it.
      if (!strokes.empty()) fresh = AddInk(APageIndex, strokes, EditColor(FDocument, d, "C"), w);
    } else if (subtype == "Line") {
      const std::vector<TpdfPoint> pts = mapPoints(FDocument->ResolveArray(d->Get("L")));
      // L must hold exactly two points; otherwise the line is mapped like the kinds that are not
      // rebuilt.
      if (pts.size() == 2) {
        bool arrow = false;
        if (TpdfArray* le = FDocument->ResolveArray(d->Get("LE")); le && le->Count() == 2)
          if (auto* n = PdfCast<TpdfName>(le->Items(1))) arrow = n->Value().find("Arrow") != std::string::npos;
        fresh = AddLine(APageIndex, pts[0], pts[1], EditColor(FDocument, d, "C"), w, arrow);
      }
    } else if (subtype == "Polygon" || subtype == "PolyLine") {
      const std::vector<TpdfPoint> pts = mapPoints(FDocument->ResolveArray(d->Get("Vertices")));
      if (pts.size() > 1) {
        const TpdfDict* be = FDocument->ResolveDict(d->Get("BE"));
        const bool cloud = be && FDocument->ResolveName(be->Get("S"), "") == "C";
        fresh = AddPolygon(APageIndex, pts, subtype == "Polygon", EditColor(FDocument, d, "C"), w, cloud);
      }
    } else if (subtype == "FreeText") {
      const TFreeTextStyle st = ReadFreeTextStyle(FDocument, d);
      fresh = AddFreeText(APageIndex, ARect, TextOf(FDocument, d, "Contents"), st.Size, st.Color, w > 0);
    }
  }
  if (fresh > 0) {
    // Rect comes from the rebuilt annotation and can differ from ARect: for lines, inks and
    // polygons it is worked out from the points and the line width. It has to match the BBox of
    // the new appearance.
    AdoptRebuilt(APageIndex, d, fresh, {"AP", "Rect", "InkList", "L", "Vertices", "BS", "BE", "RD"});
  } else {
    // The mapping already scales Rect, but ARect is then written over it so that the stored
    // numbers are free of rounding.
    MapGeometry(FDocument, d, mx, my);
    d->Put("Rect", ARect.ToArray());
  }
  d->Put("M", NowString());
}

// Draws an annotation by creating a temporary one of the same kind from its entries. AAnnot need
// not be an object of the document; BuildDisplayAppearance passes a free dictionary. With false
// AAnnot is unchanged: the kind is not drawn here, its geometry is missing or an EpdfError came
// up.
bool TpdfAnnotator::BuildAppearance(int32_t APageIndex, TpdfDict* AAnnot) {
  TpdfDict* d = AAnnot;
  const TpdfAnnotKind kind = PdfAnnotKindFromSubtype(d->NameValue("Subtype", ""));
  const TpdfRect rect = TpdfRect::FromArray(FDocument->ResolveArray(d->Get("Rect")), TpdfRect());
  // EditColor gives black for a missing C as well as for a black one. This flag tells them apart
  // for the kinds with a default colour of their own.
  const bool hasColor = FDocument->ResolveArray(d->Get("C")) != nullptr;
  const TpdfColor c = EditColor(FDocument, d, "C");
  // Widths from a file can be negative or enormous: -2 becomes 0 and 5000 becomes 1000.
  const double w = std::clamp(BorderWidthOf(FDocument, d), 0.0, 1000.0);
  const bool box = rect.Width() > 0 && rect.Height() > 0;
  int32_t fresh = 0;
  try {
    switch (kind) {
      case akHighlight:
      case akUnderline:
      case akStrikeOut:
      case akSquiggly: {
        std::vector<TpdfRect> lines;
        if (TpdfArray* q = FDocument->ResolveArray(d->Get("QuadPoints")))
          for (int32_t k = 0; k + 7 < q->Count(); k += 8) {
            std::vector<TpdfPoint> corners;
            for (int32_t i = 0; i < 4; ++i) corners.push_back({q->NumberAt(k + 2 * i, 0), q->NumberAt(k + 2 * i + 1, 0)});
            lines.push_back(PdfPointsBounds(corners, 0));
          }
        // Without usable quads the whole rectangle stands in as a single line.
        if (lines.empty() && box) lines.push_back(rect);
        if (lines.empty()) return false;
        // Only a highlight without a colour turns yellow; the three line kinds are drawn in black
        // then.
        fresh = AddMarkup(APageIndex, kind, lines, hasColor || kind != akHighlight ? c : TpdfColor::Yellow(), "");
        break;
      }
      case akInk: {
        std::vector<std::vector<TpdfPoint>> strokes;
        if (TpdfArray* ink = FDocument->ResolveArray(d->Get("InkList")))
          for (int32_t i = 0; i < ink->Count(); ++i)
            if (auto pts = PointsOf(FDocument->ResolveArray(ink->Items(i))); !pts.empty()) strokes.push_back(std::move(pts));
        if (strokes.empty()) return false;
        fresh = AddInk(APageIndex, strokes, c, w);
        break;
      }
      case akLine: {
        const std::vector<TpdfPoint> pts = PointsOf(FDocument->ResolveArray(d->Get("L")));
        // Points beyond the second are ignored, but fewer than two make no line.
        if (pts.size() < 2) return false;
        bool arrow = false;
        if (TpdfArray* le = FDocument->ResolveArray(d->Get("LE")); le && le->Count() == 2)
          if (auto* n = PdfCast<TpdfName>(le->Items(1))) arrow = n->Value().find("Arrow") != std::string::npos;
        fresh = AddLine(APageIndex, pts[0], pts[1], c, w, arrow);
        break;
      }
      case akPolygon:
      case akPolyLine: {
        const std::vector<TpdfPoint> pts = PointsOf(FDocument->ResolveArray(d->Get("Vertices")));
        if (pts.size() < 2) return false;
        const TpdfDict* be = FDocument->ResolveDict(d->Get("BE"));
        const bool cloud = be && FDocument->ResolveName(be->Get("S"), "") == "C";
        fresh = AddPolygon(APageIndex, pts, kind == akPolygon, c, w, cloud, d->Has("IC"), EditColor(FDocument, d, "IC"));
        break;
      }
      case akSquare:
      case akCircle:
        if (!box) return false;
        fresh = AddShape(APageIndex, rect, kind == akCircle, c, w, d->Has("IC"), EditColor(FDocument, d, "IC"));
        break;
      case akFreeText: {
        if (!box) return false;
        const TFreeTextStyle st = ReadFreeTextStyle(FDocument, d);
        const std::string text = TextOf(FDocument, d, "Contents");
        if (FDocument->ResolveName(d->Get("IT"), "") == "FreeTextCallout") {
          // The text box is worked out as in SetContents. Without CL the anchor falls on the top
          // left corner of the box.
          TpdfRect inner = rect;
          if (TpdfArray* rd = FDocument->ResolveArray(d->Get("RD")); rd && rd->Count() >= 4)
            inner = TpdfRect::Create(rect.Left + rd->NumberAt(0, 0), rect.Bottom + rd->NumberAt(3, 0),
                                     rect.Right - rd->NumberAt(2, 0), rect.Top - rd->NumberAt(1, 0));
          TpdfPoint anchor{inner.Left, inner.Top};
          if (TpdfArray* cl = FDocument->ResolveArray(d->Get("CL")); cl && cl->Count() >= 2)
            anchor = {cl->NumberAt(0, 0), cl->NumberAt(1, 0)};
          fresh = AddCallout(APageIndex, inner, anchor, text, st.Size, c);
        } else {
          fresh = AddFreeText(APageIndex, rect, text, st.Size, st.Color, st.Border);
        }
        break;
      }
      case akText:
        // A note's icon hangs from the top left of its rectangle, also of an empty one.
        fresh = AddNote(APageIndex, {rect.Left, rect.Top}, "", hasColor ? c : TpdfColor::Yellow());
        break;
      case akCaret: {
        if (!box) return false;
        // Works AddCaret backwards: its rectangle is 0.75 of the height and starts 0.25 below the
        // position. A rectangle 9 high from 197 gives h = 12 and y = 200.
        const double h = rect.Height() / 0.75;
        fresh = AddCaret(APageIndex, {(rect.Left + rect.Right) / 2, rect.Bottom + 0.25 * h}, h, "", c);
        break;
      }
      case akStamp: {
        if (!box) return false;
        // The Name entry of a stamp goes before its Contents, so a stamp named Approved shows that
        // word and not the comment attached to it.
        std::string label = FDocument->ResolveName(d->Get("Name"), "");
        if (label.empty()) label = TextOf(FDocument, d, "Contents");
        if (label.empty()) label = "Draft";
        fresh = AddStamp(APageIndex, rect, label, hasColor ? c : TpdfColor::Red());
        break;
      }
      default:
        return false;
    }
  } catch (const EpdfError&) {
    // Coordinates out of range or no font: the annotation stays without an appearance.
    return false;
  }
  if (fresh <= 0) return false;
  // Rect is taken over with AP because the new BBox equals the rebuilt rectangle; with the old
  // Rect readers would scale the drawing.
  AdoptRebuilt(APageIndex, d, fresh, {"AP", "Rect"});
  return true;
}

// ---------------------------------------------------------------------------------------
// Appearances for display

namespace {

// A copy of AObject with every reference replaced by a copy of what it names; bounded in depth
// and size, so that a loop or a huge graph ends as null entries.
TpdfObjectPtr DirectCopy(TpdfDocument* ADocument, TpdfObject* AObject, int32_t ADepth, int64_t& ABudget) {
  // The budget is passed by reference and shared by the whole copy. The depth limit alone would
  // not do, since an object named from many places is copied again for each of them.
  TpdfObject* o = ADocument->Resolve(AObject);
  if (!o || ADepth > 32 || --ABudget < 0) return std::make_unique<TpdfNull>();
  if (auto* d = PdfCast<TpdfDict>(o)) {
    auto copy = std::make_unique<TpdfDict>();
    for (int32_t i = 0; i < d->Count(); ++i)
      copy->Put(d->Keys(i), DirectCopy(ADocument, d->Values(i), ADepth + 1, ABudget));
    return copy;
  }
  if (auto* a = PdfCast<TpdfArray>(o)) {
    auto copy = std::make_unique<TpdfArray>();
    for (int32_t i = 0; i < a->Count(); ++i) copy->Add(DirectCopy(ADocument, a->Items(i), ADepth + 1, ABudget));
    return copy;
  }
  if (auto* s = PdfCast<TpdfStream>(o)) {
    TpdfObjectPtr dict = DirectCopy(ADocument, s->Dict(), ADepth + 1, ABudget);
    // The cast moves ownership from the general pointer to a dictionary pointer. When the limits
    // are reached the copy is a null object, and the stream is made without a dictionary of its
    // own.
    std::unique_ptr<TpdfDict> d(PdfCast<TpdfDict>(dict.get()) ? static_cast<TpdfDict*>(dict.release()) : nullptr);
    return std::make_unique<TpdfStream>(std::move(d), s->Data());
  }
  return o->Clone();
}

// The colour operator of an MK colour array (gray, RGB or CMYK), "" for any other.
std::string MkColour(TpdfDocument* ADocument, TpdfArray* AColour, bool AStroke) {
  if (!AColour) return {};
  const int32_t n = AColour->Count();
  if (n != 1 && n != 3 && n != 4) return {};
  std::string op;
  for (int32_t i = 0; i < n; ++i) op += PdfFormatReal(ADocument->ResolveNumber(AColour->Items(i), 0)) + " ";
  static const char* const fill[] = {"g", "rg", "k"};
  static const char* const stroke[] = {"G", "RG", "K"};
  // One, three and four numbers pick the entries 0, 1 and 2: the stroke colour 1 0 0 becomes 1 0 0
  // RG.
  const int kind = n == 1 ? 0 : n == 3 ? 1 : 2;
  return op + (AStroke ? stroke[kind] : fill[kind]);
}

// A widget without appearance shows the background and border its MK entry gives, as the other
// readers draw such a field for display; nullptr when MK gives neither.
std::unique_ptr<TpdfStream> WidgetBoxAppearance(TpdfDocument* ADocument, TpdfDict* AAnnot, const TpdfRect& ARect) {
  TpdfDict* mk = ADocument->ResolveDict(AAnnot->Get("MK"));
  if (!mk || !(ARect.Width() > 0) || !(ARect.Height() > 0)) return nullptr;
  const std::string bg = MkColour(ADocument, ADocument->ResolveArray(mk->Get("BG")), false);
  const std::string bc = MkColour(ADocument, ADocument->ResolveArray(mk->Get("BC")), true);
  // Half the shorter side is the limit, so the inset rectangle below keeps a positive size: a
  // field of 10 by 40 gets a border of 5 at most.
  const double w = std::clamp(BorderWidthOf(ADocument, AAnnot), 0.0, std::min(ARect.Width(), ARect.Height()) / 2);
  // A border colour with width 0 shows nothing, so it does not count as content.
  if (bg.empty() && (bc.empty() || !(w > 0))) return nullptr;
  const std::string W = PdfFormatReal(ARect.Width()), H = PdfFormatReal(ARect.Height());
  std::string c;
  // The content starts at 0, 0 like the BBox below; fitting it into Rect moves it to its place on
  // the page.
  if (!bg.empty()) c += bg + " 0 0 " + W + " " + H + " re f\n";
  if (!bc.empty() && w > 0) {
    TpdfDict* bs = ADocument->ResolveDict(AAnnot->Get("BS"));
    // Style D is a dashed border. Without a dash array the PDF default of 3 applies, and at most
    // eight numbers of a given array are used.
    if (bs && ADocument->ResolveName(bs->Get("S"), "") == "D") {
      std::string dash = "[";
      if (TpdfArray* d = ADocument->ResolveArray(bs->Get("D")); d && d->Count() > 0)
        for (int32_t i = 0; i < d->Count() && i < 8; ++i) dash += PdfFormatReal(ADocument->ResolveNumber(d->Items(i), 3)) + " ";
      else
        dash += "3";
      c += dash + "] 0 d\n";
    }
    // Painted after the background and moved in by half its width so that the BBox does not cut
    // it: a field of 100 by 20 with width 2 gives 1 1 98 18 re.
    c += bc + " " + PdfFormatReal(w) + " w " + PdfFormatReal(w / 2) + " " + PdfFormatReal(w / 2) + " " +
         PdfFormatReal(ARect.Width() - w) + " " + PdfFormatReal(ARect.Height() - w) + " re S\n";
  }
  auto dict = std::make_unique<TpdfDict>();
  dict->PutName("Type", "XObject");
  dict->PutName("Subtype", "Form");
  dict->Put("BBox", TpdfArray::FromNumbers({0, 0, ARect.Width(), ARect.Height()}));
  return std::make_unique<TpdfStream>(std::move(dict), TBytes(c.begin(), c.end()));
}

// The appearance BuildAppearance would give the annotation, made in a scratch document from a
// copy of the annotation: the document itself is not touched.
std::unique_ptr<TpdfStream> BuildDisplayAppearance(TpdfDocument* ADocument, TpdfPage* APage, TpdfDict* AAnnot,
                                                   TpdfRect& ARect) {
  try {
    // Links, widgets, popups and the like are drawn from nothing of their own: no scratch work
    // for them (a document may hold thousands of links without appearance).
    const std::string subtype = ADocument->ResolveName(AAnnot->Get("Subtype"), "");
    const TpdfAnnotKind kind = PdfAnnotKindFromSubtype(subtype);
    if (kind == akWidget) return WidgetBoxAppearance(ADocument, AAnnot, ARect);
    if (kind == akLink || kind == akPopup || kind == akOther) return nullptr;
    // A border of width 0 is no border: a shape drawn by its outline alone shows nothing.
    const bool outlineOnly = subtype == "Line" || subtype == "PolyLine" || subtype == "Ink" ||
                             ((subtype == "Square" || subtype == "Circle" || subtype == "Polygon") && !AAnnot->Has("IC"));
    if (outlineOnly && !(BorderWidthOf(ADocument, AAnnot) > 0)) return nullptr;
    auto scratch = TpdfDocument::Create();
    // The temporary annotation needs a page to be added to; this one is page 0 in the call below.
    scratch->InsertPage(-1, APage->MediaBox());
    int64_t budget = 100000;
    auto annot = std::make_unique<TpdfDict>();
    for (int32_t i = 0; i < AAnnot->Count(); ++i) {
      const std::string& key = AAnnot->Keys(i);
      // Links into the page tree and to other annotations play no part in the drawing.
      if (key == "P" || key == "Popup" || key == "IRT" || key == "Parent" || key == "AP") continue;
      // The copy must be direct, because the object numbers of ADocument mean nothing in the
      // scratch document. One budget covers the entries of the annotation together.
      annot->Put(key, DirectCopy(ADocument, AAnnot->Values(i), 1, budget));
    }
    // A highlight without colour is drawn black by the other readers, not in the default yellow
    // of a new highlight.
    if (subtype == "Highlight" && !annot->Has("C")) annot->Put("C", TpdfArray::FromNumbers({0}));
    TpdfAnnotator annotator(scratch.get(), nullptr);
    if (!annotator.BuildAppearance(0, annot.get())) return nullptr;
    // Runs before the copy below, which takes the fonts as they stand at that moment.
    annotator.Finish();
    TpdfStream* n = scratch->ResolveStream(scratch->DictGet(scratch->DictDict(annot.get(), "AP"), "N"));
    if (!n) return nullptr;
    // The scratch document is destroyed on return, so the stream and all it refers to are copied
    // out of it, with a fresh budget.
    budget = 100000;
    TpdfObjectPtr copy = DirectCopy(scratch.get(), n, 0, budget);
    if (!PdfCast<TpdfStream>(copy.get())) return nullptr;
    // Hands back the rectangle that fits the BBox, since the Rect in the shown document stays
    // unchanged. ARect keeps its value when Rect is not a direct array of four.
    ARect = TpdfRect::FromArray(PdfCast<TpdfArray>(annot->Get("Rect")), ARect);
    return std::unique_ptr<TpdfStream>(static_cast<TpdfStream*>(copy.release()));
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is a std::exception and has to be caught first to get through. Other
    // exceptions just leave this one annotation without a drawing.
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The constant exists for its initialiser, which installs the builder when the program's static
// objects are set up, so no explicit call is needed.
const bool kDisplayAppearancesInstalled = [] {
  PdfMissingAppearanceBuilder() = BuildDisplayAppearance;
  return true;
}();

}  // namespace
