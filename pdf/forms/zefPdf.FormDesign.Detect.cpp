/*
 * Looks for places on a page that seem meant to be filled in and turns them into proposed form
 * fields. Painted paths are reduced to line segments, circles and image boxes, the text to
 * characters and phrases; searches over closed regions, free lines, fill characters and circles
 * then turn these into candidates with a priority. Overlapping candidates are thinned out, the
 * rest get labels from nearby phrases, and PdfDetectFields gives them unique names and leaves out
 * those lying on existing widgets. The stages pass data through the detector's own lists, so their
 * order counts: segments are merged before regions and lines are sought, and circles come last
 * because circle glyphs in the text add to them.
 */
#include "pdf/forms/zefPdf.FormDesign.Detect.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.ContentBudget.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Text.h"

using zef::pdf::detail::DetSort;

namespace {

// Stands for "no baseline". Comparisons with it are false, and TKeyIndex::Sort drops entries that
// have it as key.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Widens range look-ups so that rounding never loses an element the exact test accepts.
constexpr double kSlack = 1e-6;
// Operators one CollectPaths may run, forms included: a quarter of the renderer's share is
// plenty for a form page and stops a form that fans out through itself early.
constexpr int64_t kMaxWalkOps = TpdfContentBudget::kMaxOps / 4;

// Numbers in the sort comparisons are equal within a relative 1e-12.
bool SameNum(double a, double b) {
  // The tolerance grows with the smaller magnitude but has a floor of 1e-12, so values around zero
  // can still be equal. At 500 it is 5e-10.
  return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
}
// Values within the tolerance are not less than each other either way, so rounding noise alone
// does not decide an order.
bool NumLess(double a, double b) { return !SameNum(a, b) && a < b; }

double Area(const TpdfRect& r) { return r.IsEmpty() ? 0.0 : r.Width() * r.Height(); }
double CentreX(const TpdfRect& r) { return (r.Left + r.Right) / 2; }
double CentreY(const TpdfRect& r) { return (r.Bottom + r.Top) / 2; }
// The sides may cross: a rectangle narrower or lower than 2 * d comes out inside out.
TpdfRect Shrunk(const TpdfRect& r, double d) { return TpdfRect{r.Left + d, r.Bottom + d, r.Right - d, r.Top - d}; }

// The text has to be exactly one such character; a character entry holding ".." does not match.
bool IsFillChar(const std::string& s) { return s == "_" || s == "." || s == "\u2026"; }

// Holds empty and ticked boxes as well as circles. A glyph that IsCircleGlyph knows must be listed
// here too, because FindCharFields looks only at characters that CollectText marked through this
// test.
bool IsBoxGlyph(const std::string& s) {
  static const char* const kBoxes[] = {"\u2610", "\u25A1", "\u274F", "\u25A2", "\u2B1C",
                                       "\u2611", "\u2612", "\u25CB", "\u25EF", "\u274D"};
  for (const char* b : kBoxes)
    if (s == b) return true;
  return false;
}

bool IsCircleGlyph(const std::string& s) { return s == "\u25CB" || s == "\u25EF" || s == "\u274D"; }

// Code points of a UTF-8 text; invalid bytes count as one each.
std::vector<UChar32> CodePoints(const std::string& s) {
  std::vector<UChar32> out;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT gives a negative value for malformed bytes. The replacement character put in its
    // place is no letter or digit, so PdfSafeFieldName treats it as a separator.
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

std::string FromCodePoints(const std::vector<UChar32>& cps, size_t first, size_t count) {
  std::string out;
  for (size_t i = first; i < first + count && i < cps.size(); ++i) {
    char buf[4];
    int32_t len = 0;
    UBool err = false;
    // Four bytes hold the longest UTF-8 form. A value that cannot be encoded sets err and is left
    // out of the result.
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, cps[i], err);
    if (!err) out.append(buf, static_cast<size_t>(len));
  }
  return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "Größe" has 7 bytes and gives
// 5.
size_t CodePointCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// ---- Free routines -----------------------------------------------------------------------

double OverlapArea(const TpdfRect& A, const TpdfRect& B) {
  // Both extents are negative when the rectangles are apart on both axes, so each is tested by
  // itself; their product alone would be a positive area.
  const double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const double h = std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom);
  return w > 0 && h > 0 ? w * h : 0.0;
}

// Cuts a long phrase down to the part most likely to name the field, which tends to stand at its
// end. Up to 30 code points it is only stripped of trailing punctuation. "Please write your full
// name here:" still has 32 after stripping, contains no other colon and has six words, so it
// becomes "full name here".
std::string CleanLabel(const std::string& S) {
  std::string s = Trim(S);
  while (!s.empty() && std::string_view(" (*.:[_").find(s.back()) != std::string_view::npos) s.pop_back();
  if (CodePointCount(s) <= 30) return s;
  // Trailing colons are already gone, so a colon found here has text after it.
  const size_t colon = s.rfind(':');
  if (colon != std::string::npos) s = Trim(s.substr(colon + 1));
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    // Without a further space find gives npos, which min turns into the end of the text. Several
    // spaces in a row give j == i and add no empty word.
    const size_t j = std::min(s.find(' ', i), s.size());
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  if (words.size() >= 5) s = words[words.size() - 3] + " " + words[words.size() - 2] + " " + words.back();
  return s;
}

// Keeps letters and digits of any script and turns each run of other characters into one
// underscore: "Name, Vorname (PLZ)" gives "Name_Vorname_PLZ". A period is replaced as well, which
// matters because it separates the levels of a full field name. The result is empty when the text
// has no letter or digit, so callers need a fallback.
std::string PdfSafeFieldName(const std::string& S) {
  const std::vector<UChar32> in = CodePoints(Trim(S));
  std::vector<UChar32> out;
  for (UChar32 c : in) {
    if (u_isalnum(c))
      out.push_back(c);
    else if (!out.empty() && out.back() != '_')
      out.push_back('_');
  }
  size_t first = 0, last = out.size();
  while (first < last && out[first] == '_') ++first;
  while (last > first && out[last - 1] == '_') --last;
  // The limit of 40 counts code points, not bytes, so no multi-byte character is split.
  return FromCodePoints(out, first, std::min<size_t>(last - first, 40));
}

// ---- Position indexes ----------------------------------------------------------------------

void TFieldDetector::TKeyIndex::Sort() {
  // NaN keys have no place in an order: they would break what std::sort and the binary search in
  // Range rely on.
  std::erase_if(Items, [](const auto& it) { return std::isnan(it.first); });
  std::sort(Items.begin(), Items.end());
}

// Needs Sort to have run. The bounds are inclusive and widened by the slack, so the result can
// hold entries just outside them; callers that need exact bounds test again.
void TFieldDetector::TKeyIndex::Range(double ALo, double AHi, std::vector<int32_t>& AOut) const {
  AOut.clear();
  auto it = std::lower_bound(Items.begin(), Items.end(), ALo - kSlack,
                             [](const std::pair<double, int32_t>& a, double v) { return a.first < v; });
  for (; it != Items.end() && it->first <= AHi + kSlack; ++it) AOut.push_back(it->second);
  // Back from key order to list order: callers join phrase texts in this order, and NearestPhrase
  // settles ties by it.
  std::sort(AOut.begin(), AOut.end());
}

// ---- Collection ----------------------------------------------------------------------------

TFieldDetector::TFieldDetector(TpdfDocument* ADoc, int32_t APageIndex)
    : FDoc(ADoc), FPageIndex(APageIndex), FPage(ADoc->GetPage(APageIndex)->CropBox()) {}

TFieldDetector::~TFieldDetector() = default;

// Accepts the ends in either order and stores them so that A <= B. Pos is the y of a horizontal
// and the x of a vertical segment. Pieces shorter than 2 are dropped.
void TFieldDetector::AddSeg(bool Horz, double Pos, double A, double B) {
  const double a = std::min(A, B), b = std::max(A, B);
  if (b - a >= 2) FSegs.push_back({Horz, Pos, a, b});
}

void TFieldDetector::CollectPaths() {
  TpdfPage* page = FDoc->GetPage(FPageIndex);
  // One counter for the whole walk, passed by reference through nested forms, so that they draw on
  // the same budget.
  int64_t budget = 0;
  FFormData.clear();
  WalkContent(page->ContentData(), page->Resources(), TpdfMatrix::Identity(), 0, budget);
  FFormData.clear();
}

namespace {
// Points are in page space, already transformed. Of a curve only the end point is kept, with
// Curved set. Rect marks a rectangle operator whose sides stay parallel to the page axes.
struct TSubpath {
  std::vector<TpdfPoint> Points;
  bool Curved = false, Closed = false, Rect = false;
};

// True when the operands give a nearly white colour: grey or RGB components of at least 0.97, or
// CMYK inks of at most 0.03. The comparisons are negated so that NaN counts as not white, and
// having no operands does too.
bool WhiteTest(const TpdfContentParser& p, bool cmyk) {
  const size_t n = p.Operands().size();
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const double v = p.Number(static_cast<int32_t>(i), 0);
    if (cmyk ? !(v <= 0.03) : !(v >= 0.97)) return false;
  }
  return true;
}
}  // namespace

// Follows just enough of the content stream to know where shapes end up: the matrix, whether the
// fill is white, path construction and painting, images and forms. Painted subpaths go to
// AnalysePath, image boxes to FImages. Once the budget is used up the walk returns early and what
// was found until then stays.
void TFieldDetector::WalkContent(const TBytes& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix,
                                 int32_t ADepth, int64_t& ABudget) {
  TpdfContentParser parser(AData);
  TpdfMatrix ctm = AMatrix;
  bool whiteFill = false;
  std::vector<std::pair<TpdfMatrix, bool>> stack;
  std::vector<TSubpath> path;
  TSubpath cur;
  auto finish = [&] {
    if (!cur.Points.empty()) path.push_back(std::move(cur));
    // A moved-from subpath has no defined content, so the flags and points are reset by assigning
    // a new one.
    cur = TSubpath();
  };
  // Points are transformed as they are added, because a later change of the matrix does not move
  // the part of a path already built.
  auto add = [&](double x, double y) { cur.Points.push_back(ctm.Apply(x, y)); };
  auto paint = [&](bool fill, bool stroke) {
    finish();
    // A fill in white without a stroke shows nothing on white paper and would only add lines
    // nobody sees.
    if (!(fill && !stroke && whiteFill))
      for (const TSubpath& s : path) AnalysePath(s.Points, s.Curved, s.Closed, s.Rect, fill, stroke);
    path.clear();
  };
  auto num = [&](int32_t i) { return parser.Number(i, 0); };
  // Belongs to this content stream alone: the same name can mean another object under the
  // resources of a nested form.
  std::unordered_map<std::string, std::pair<TpdfStream*, int>> xobjectCache;

  std::string op;
  while (parser.Next(op)) {
    // Forms drawn many times over stop at the shared budget instead of fanning out.
    if (++ABudget > kMaxWalkOps) return;
    if (op.empty()) continue;
    switch (op.size()) {
      case 1:
        switch (op[0]) {
          case 'q':
            if (stack.size() < TpdfContentBudget::kMaxSaveDepth) stack.emplace_back(ctm, whiteFill);
            break;
          case 'Q':
            // A restore without a matching save is ignored.
            if (!stack.empty()) {
              ctm = stack.back().first;
              whiteFill = stack.back().second;
              stack.pop_back();
            }
            break;
          case 'g': whiteFill = WhiteTest(parser, false); break;
          case 'k': whiteFill = WhiteTest(parser, true); break;
          case 'm':
            // A move starts a new subpath; the one before it still belongs to the same path and
            // waits for the paint operator.
            finish();
            add(num(0), num(1));
            break;
          case 'l': add(num(0), num(1)); break;
          case 'c':
            // The control points are dropped, so the bounding box spans the end points only. For a
            // circle of four quarter arcs that is enough: (10,5), (5,10), (0,5) and (5,0) give the
            // full box from 0 to 10.
            add(num(4), num(5));
            cur.Curved = true;
            break;
          case 'v':
          case 'y':
            // Both short curve forms have four operands and end at the last two.
            add(num(2), num(3));
            cur.Curved = true;
            break;
          // No point is added for the closing line; AnalysePath wraps round from the last point to
          // the first.
          case 'h': cur.Closed = true; break;
          case 'S': paint(false, true); break;
          case 's':
            cur.Closed = true;
            paint(false, true);
            break;
          case 'f':
          case 'F': paint(true, false); break;
          case 'B': paint(true, true); break;
          case 'b':
            cur.Closed = true;
            paint(true, true);
            break;
          case 'n':
            // The path ends unpainted, as it does after setting a clip, so its shapes are
            // discarded.
            finish();
            path.clear();
            break;
          default: break;
        }
        break;
      case 2: {
        const int code = (static_cast<unsigned char>(op[0]) << 8) | static_cast<unsigned char>(op[1]);
        constexpr auto C2 = [](char a, char b) { return (static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b); };
        if (code == C2('c', 'm')) {
          // The operand matrix applies first and the current one after it, hence this order of the
          // product.
          ctm = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(ctm);
        } else if (code == C2('r', 'g')) {
          whiteFill = WhiteTest(parser, false);
        } else if (code == C2('s', 'c')) {
          const size_t n = parser.Operands().size();
          // The colour space is not tracked: one operand is read as grey and three as RGB, while
          // any other count is taken as not white.
          whiteFill = (n == 1 || n == 3) && WhiteTest(parser, false);
        } else if (code == C2('r', 'e')) {
          finish();
          const double x = num(0), y = num(1), w = num(2), h = num(3);
          add(x, y);
          add(x + w, y);
          add(x + w, y + h);
          add(x, y + h);
          // Under a matrix that turns or skews, the flag stays off and AnalysePath judges the four
          // corners itself. A quarter turn still passes there as a box.
          cur.Rect = std::fabs(ctm.B) + std::fabs(ctm.C) < 1e-6;
          cur.Closed = true;
          finish();
        } else if (code == C2('f', '*')) {
          paint(true, false);
        } else if (code == C2('B', '*')) {
          paint(true, true);
        } else if (code == C2('b', '*')) {
          cur.Closed = true;
          paint(true, true);
        } else if (code == C2('B', 'I')) {
          // An image fills the unit square of the current matrix, so that square's bounds on the
          // page are the image's.
          FImages.push_back(ctm.ApplyRect(TpdfRect{0, 0, 1, 1}));
        } else if (code == C2('D', 'o')) {
          // Looked up once per name and content stream: a form may draw one XObject often.
          const std::string name = parser.Name(0);
          auto found = xobjectCache.find(name);
          if (found == xobjectCache.end()) {
            TpdfStream* xo = FDoc->ResolveStream(FDoc->DictGet(FDoc->DictDict(AResources, "XObject"), name));
            const std::string subtype = xo ? FDoc->ResolveName(FDoc->DictGet(xo->Dict(), "Subtype"), "") : "";
            // Names that lead to no stream, or to another subtype, are cached as kind 0, so the
            // failed look-up is not repeated.
            found = xobjectCache.emplace(name, std::make_pair(xo, subtype == "Image" ? 1 : subtype == "Form" ? 2 : 0)).first;
          }
          TpdfStream* xo = found->second.first;
          const int kind = found->second.second;
          if (kind == 1) {
            FImages.push_back(ctm.ApplyRect(TpdfRect{0, 0, 1, 1}));
          } else if (kind == 2 && ADepth <= 3) {
            // Entering a form has a price of its own besides its operators, so many draws of a
            // tiny form add up too. The page has depth 0, so forms nest at most four deep, which
            // also ends a form that draws itself.
            if ((ABudget += TpdfContentBudget::kContentCost) > kMaxWalkOps) return;
            const TpdfMatrix m = TpdfMatrix::FromArray(FDoc->DictArray(xo->Dict(), "Matrix"));
            TpdfDict* res = FDoc->DictDict(xo->Dict(), "Resources");
            // A form drawn many times is decoded once per pass.
            auto cached = FFormData.find(xo);
            if (cached == FFormData.end()) cached = FFormData.emplace(xo, FDoc->StreamData(xo)).first;
            // A form without resources uses those of the stream that draws it. Nested forms add
            // entries to FFormData while this one's data is being read, so the container must keep
            // references to its elements valid as it grows.
            WalkContent(cached->second, res ? res : AResources, m.Multiply(ctm), ADepth + 1, ABudget);
          }
        }
        break;
      }
      case 3:
        if (op == "scn") {
          const size_t n = parser.Operands().size();
          whiteFill = (n == 1 || n == 3) && WhiteTest(parser, false);
        }
        break;
      default: break;
    }
  }
}

// Sorts one painted subpath into a circle, a box giving four edges, a thin bar counted as one
// line, or separate level and upright lines. Sizes are compared in page units.
void TFieldDetector::AnalysePath(const std::vector<TpdfPoint>& APoints, bool ACurved, bool AClosed, bool AIsRect,
                                 bool AFill, bool AStroke) {
  const size_t n = APoints.size();
  if (n == 0) return;
  const double pageArea = std::max(1.0, Area(FPage));
  TpdfRect bb{APoints[0].X, APoints[0].Y, APoints[0].X, APoints[0].Y};
  for (const TpdfPoint& p : APoints) {
    bb.Left = std::min(bb.Left, p.X);
    bb.Right = std::max(bb.Right, p.X);
    bb.Bottom = std::min(bb.Bottom, p.Y);
    bb.Top = std::max(bb.Top, p.Y);
  }
  const double w = bb.Width(), h = bb.Height();
  if (ACurved) {
    bool circle = false;
    // Takes a curved shape 5 to 20 wide whose sides differ by at most 2, if it is closed or its
    // ends meet within 0.5. Other curved shapes are ignored altogether.
    if (w >= 5 && w <= 20 && std::fabs(w - h) <= 2) {
      if (AClosed)
        circle = true;
      else
        circle = n >= 3 && std::fabs(APoints[0].X - APoints[n - 1].X) < 0.5 &&
                 std::fabs(APoints[0].Y - APoints[n - 1].Y) < 0.5;
    }
    if (circle) FCircles.push_back(bb);
    return;
  }
  bool box = AIsRect;
  // Four points need a close to be a box; with five the last one is not looked at.
  if (!box && (n == 4 || n == 5) && (AClosed || n == 5)) {
    box = true;
    for (size_t i = 0; i < 4; ++i) {
      const TpdfPoint& a = APoints[i];
      const TpdfPoint& b = APoints[(i + 1) % 4];
      // A side fails only when it moves by more than 0.5 on both axes, being then neither level
      // nor upright.
      if (std::fabs(b.X - a.X) > 0.5 && std::fabs(b.Y - a.Y) > 0.5) box = false;
    }
  }
  auto edges = [&] {
    AddSeg(true, bb.Bottom, bb.Left, bb.Right);
    AddSeg(true, bb.Top, bb.Left, bb.Right);
    AddSeg(false, bb.Left, bb.Bottom, bb.Top);
    AddSeg(false, bb.Right, bb.Bottom, bb.Top);
  };
  if (box) {
    if (AStroke || !AFill) {
      // An outline of 90% of the page or more is a frame round the page, not a cell.
      if (w * h < 0.9 * pageArea) edges();
    } else if (h <= 2.5 && w > 2) {
      // A filled bar this thin is a line drawn as a rectangle: one from y 100 to 101 becomes a
      // line at 100.5.
      AddSeg(true, (bb.Bottom + bb.Top) / 2, bb.Left, bb.Right);
    } else if (w <= 2.5 && h > 2) {
      AddSeg(false, (bb.Left + bb.Right) / 2, bb.Bottom, bb.Top);
    } else if (w * h < 0.5 * pageArea) {
      // A shaded cell counts by its edges; a fill of half the page or more is taken for
      // background.
      edges();
    }
    return;
  }
  // A closed path has one more edge, from the last point to the first, which the modulo below
  // reaches.
  const size_t edgeCount = AClosed ? n : n - 1;
  for (size_t i = 0; i < edgeCount; ++i) {
    const TpdfPoint& a = APoints[i];
    const TpdfPoint& b = APoints[(i + 1) % n];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    // Lines may drift by 0.6 across their direction and are then placed at the middle. Slanting
    // ones give no segment.
    if (std::fabs(dy) <= 0.6 && std::fabs(dx) > 1.5)
      AddSeg(true, (a.Y + b.Y) / 2, a.X, b.X);
    else if (std::fabs(dx) <= 0.6 && std::fabs(dy) > 1.5)
      AddSeg(false, (a.X + b.X) / 2, a.Y, b.Y);
  }
}

// Works in three passes: characters with evened-out boxes and line numbers, then the marks on box
// glyphs and fill runs, then phrases from the unmarked characters. The marks must be set before
// the phrases are built, since a marked character ends a phrase.
void TFieldDetector::CollectText() {
  FChars.clear();
  FPhrases.clear();
  {
    TpdfTextExtractor extractor(FDoc);
    std::unique_ptr<TpdfPageText> text = extractor.Extract(FDoc->GetPage(FPageIndex));
    int32_t line = 0;
    double prevBase = kNaN;
    for (const TpdfTextChar& c : text->Chars()) {
      // Characters the extractor inserted have no usable place: breaks only advance the line
      // number, and spaces are stored without position to separate words and fill runs.
      if (c.Synthetic) {
        if (c.Text == "\n" || c.Text == "\r" || c.Text == "\r\n")
          ++line;
        else if (c.Text == " ")
          FChars.push_back({" ", TpdfRect{}, kNaN, 0, line, false});
        continue;
      }
      if (c.Artifact && Trim(c.Text).empty()) continue;
      const double size = std::max(1.0, c.FontSize);
      const double base = c.Origin.Y;
      // A baseline shift of more than half the font size starts a new line: at size 10 a shift of
      // 6 does, a superscript raised by 3 does not. A break may be counted twice, but line numbers
      // are only tested for equality, so gaps do no harm.
      if (!std::isnan(prevBase) && std::fabs(base - prevBase) > 0.5 * size) ++line;
      prevBase = base;
      const TpdfRect b = c.Quad.Bounds();
      // The height comes from the baseline and font size, not from the glyph: size 10 on baseline
      // 100 spans 98.5 to 107.2, for an underscore as for a capital. A minimum width of 0.1 keeps
      // the box from collapsing.
      FChars.push_back(
          {c.Text, TpdfRect{b.Left, base - 0.15 * size, std::max(b.Right, b.Left + 0.1), base + 0.72 * size}, base,
           size, line, false});
    }
  }

  // Flags: box glyphs, and runs of fill characters long enough to be a blank.
  for (size_t i = 0; i < FChars.size();) {
    TDetChar& c = FChars[i];
    if (c.Ch == " " || !IsFillChar(c.Ch)) {
      if (IsBoxGlyph(c.Ch)) c.Marked = true;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < FChars.size() && FChars[j].Ch == c.Ch && FChars[j].Line == c.Line) ++j;
    const size_t count = j - i;
    // Three underscores, five periods or two ellipses make a blank, so an ordinary "..." stays
    // text. Since a stored space breaks a run, "_ _ _" is none.
    const bool run = (c.Ch == "_" && count >= 3) || (c.Ch == "." && count >= 5) || (c.Ch != "_" && c.Ch != "." && count >= 2);
    if (run)
      for (size_t k = i; k < j; ++k) FChars[k].Marked = true;
    i = j;
  }

  // Phrases.
  bool open = false;
  TDetPhrase ph;
  // Closes the phrase being built, if there is one, and drops it when only blanks are left.
  auto end = [&] {
    if (!open) return;
    open = false;
    ph.Text = Trim(ph.Text);
    if (!ph.Text.empty()) FPhrases.push_back(ph);
  };
  for (const TDetChar& c : FChars) {
    if (c.Marked) {
      // Blanks and boxes split the text round them: "Name: ____ Ort" gives the phrases "Name:" and
      // "Ort".
      end();
      continue;
    }
    if (c.Ch == " ") {
      // A space can only extend a phrase, not start one.
      if (open) ph.Text += " ";
      continue;
    }
    // A phrase also ends at a gap wider than 1.5 font sizes, which separates table columns, and
    // where the text jumps back to the left of its start.
    if (open && (c.Line != ph.Line || c.R.Left > ph.R.Right + 1.5 * c.Size || c.R.Right < ph.R.Left - 1)) end();
    if (!open) {
      open = true;
      ph = TDetPhrase{"", c.R, c.Base, c.Size, c.Line};
    }
    ph.Text += c.Ch;
    ph.R = TpdfRect{std::min(ph.R.Left, c.R.Left), std::min(ph.R.Bottom, c.R.Bottom), std::max(ph.R.Right, c.R.Right),
                    std::max(ph.R.Top, c.R.Top)};
    ph.Size = std::max(ph.Size, c.Size);
  }
  end();
  // Has to come last, as the indexes hold positions in the two finished lists.
  IndexText();
}

// Builds the look-up tables from a coordinate to positions in FChars and FPhrases. They go stale
// when either list changes. Marked characters are included, so users of the tables check the mark
// themselves where it matters.
void TFieldDetector::IndexText() {
  FCharByCy.Items.clear();
  FCharByBase.Items.clear();
  FCharByBottom.Items.clear();
  for (size_t i = 0; i < FChars.size(); ++i) {
    const TDetChar& c = FChars[i];
    // Stored spaces have no real rectangle and would be found where nothing stands.
    if (c.Ch == " ") continue;
    const auto k = static_cast<int32_t>(i);
    FCharByCy.Items.emplace_back(CentreY(c.R), k);
    FCharByBase.Items.emplace_back(c.Base, k);
    FCharByBottom.Items.emplace_back(c.R.Bottom, k);
  }
  FPhraseByCy.Items.clear();
  FPhraseByBottom.Items.clear();
  FPhraseByTop.Items.clear();
  for (size_t i = 0; i < FPhrases.size(); ++i) {
    const TDetPhrase& p = FPhrases[i];
    const auto k = static_cast<int32_t>(i);
    FPhraseByCy.Items.emplace_back(CentreY(p.R), k);
    FPhraseByBottom.Items.emplace_back(p.R.Bottom, k);
    FPhraseByTop.Items.emplace_back(p.R.Top, k);
  }
  for (TKeyIndex* x : {&FCharByCy, &FCharByBase, &FCharByBottom, &FPhraseByCy, &FPhraseByBottom, &FPhraseByTop})
    x->Sort();
}

// ---- Queries -------------------------------------------------------------------------------

std::vector<int32_t> TFieldDetector::CharsIn(const TpdfRect& R) const {
  std::vector<int32_t> near, out;
  FCharByCy.Range(R.Bottom, R.Top, near);
  for (int32_t i : near) {
    const TpdfRect& b = FChars[static_cast<size_t>(i)].R;
    // The centre decides, so a character that reaches slightly over the edge still belongs to the
    // rectangle.
    if (R.Contains(TpdfPoint{CentreX(b), CentreY(b)})) out.push_back(i);
  }
  return out;
}

// AAccept judges a phrase's rectangle and sets its distance; the smallest distance wins, the later
// phrase on a tie, and -1 means none. ALo to AHi must cover the keys AAccept can accept, or
// matches are missed. A distance may be negative, so a phrase that slightly overlaps beats one
// standing apart.
template <class Accept>
int32_t TFieldDetector::NearestPhrase(const TKeyIndex& AIndex, double ALo, double AHi, Accept AAccept) const {
  std::vector<int32_t> near;
  AIndex.Range(ALo, AHi, near);
  int32_t best = -1;
  double bestD = 0;
  for (int32_t i : near) {
    double d = 0;
    if (!AAccept(FPhrases[static_cast<size_t>(i)].R, d)) continue;
    if (best < 0 || d <= bestD) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

int32_t TFieldDetector::PhraseLeft(const TpdfRect& R, double MaxDist) const {
  // Looks at least 14 above the bottom edge, so that a low rectangle still finds the text on its
  // line: for 100 to 109 the limit is 114, not 109.
  const double hi = std::max(R.Top, R.Bottom + 14);
  return NearestPhrase(FPhraseByCy, R.Bottom - 3, hi, [&](const TpdfRect& q, double& d) {
    const double cy = CentreY(q);
    d = R.Left - q.Right;
    return d <= MaxDist && q.Right <= R.Left + 2 && q.Top >= R.Bottom - 2 && q.Bottom <= R.Top + 2 &&
           cy >= R.Bottom - 3 && cy <= hi;
  });
}

int32_t TFieldDetector::PhraseRight(const TpdfRect& R, double MaxDist) const {
  // The phrase may begin up to 2 inside the right edge, and its centre must lie within 3 of the
  // rectangle's height.
  return NearestPhrase(FPhraseByCy, R.Bottom - 3, R.Top + 3, [&](const TpdfRect& q, double& d) {
    const double cy = CentreY(q);
    d = q.Left - R.Right;
    return d <= MaxDist && q.Left >= R.Right - 2 && R.Bottom - 3 <= cy && cy <= R.Top + 3;
  });
}

int32_t TFieldDetector::PhraseAbove(const TpdfRect& R, double MaxDist) const {
  // Indexed by the phrase's bottom, the edge facing the rectangle. Its centre must lie within the
  // rectangle's width, so a heading that merely reaches over it is not taken.
  return NearestPhrase(FPhraseByBottom, R.Top - 3, R.Top + MaxDist, [&](const TpdfRect& q, double& d) {
    const double cx = CentreX(q);
    d = q.Bottom - R.Top;
    return d <= MaxDist && q.Bottom >= R.Top - 3 && R.Left <= cx && cx <= R.Right;
  });
}

int32_t TFieldDetector::PhraseBelow(const TpdfRect& R, double MaxDist) const {
  // Indexed by the phrase's top. Unlike above, any horizontal overlap is enough, which suits a
  // caption printed under a line.
  return NearestPhrase(FPhraseByTop, R.Bottom - MaxDist, R.Bottom + 2, [&](const TpdfRect& q, double& d) {
    d = R.Bottom - q.Top;
    return d <= MaxDist && q.Top <= R.Bottom + 2 && q.Right > R.Left && q.Left < R.Right;
  });
}

// ---- Searches ------------------------------------------------------------------------------

void TFieldDetector::AddCand(TpdfFieldType AType, const TpdfRect& R, int32_t APrio, const std::string& ALabel) {
  TDetCand c;
  // The name stays empty until PdfDetectFields assigns one. An empty label tells CandLabel to look
  // for a phrase nearby.
  c.Field = TpdfNewField::Create(AType, "", FPageIndex, R);
  c.Prio = APrio;
  c.Label_ = ALabel;
  FCands.push_back(std::move(c));
}

// Joins pieces of one drawn line, such as dashes or the sides of adjoining cells. Sorting by
// direction and position brings the pieces together; each group is then swept along its length.
void TFieldDetector::MergeSegs() {
  DetSort(FSegs, [](const TDetSeg& a, const TDetSeg& b) {
    if (a.Horz != b.Horz) return !a.Horz;
    if (!SameNum(a.Pos, b.Pos)) return a.Pos < b.Pos;
    return NumLess(a.A, b.A);
  });
  std::vector<TDetSeg> out;
  out.reserve(FSegs.size());
  std::vector<TDetSeg> group;
  for (size_t i = 0; i < FSegs.size();) {
    group.assign(1, FSegs[i]);
    // Each segment is compared with its predecessor, not with the first of the group, so positions
    // 100, 101 and 102 form one group.
    size_t j = i + 1;
    while (j < FSegs.size() && FSegs[j].Horz == FSegs[j - 1].Horz && FSegs[j].Pos - FSegs[j - 1].Pos <= 1.2)
      group.push_back(FSegs[j++]);
    DetSort(group, [](const TDetSeg& a, const TDetSeg& b) { return NumLess(a.A, b.A); });
    TDetSeg cur = group[0];
    for (size_t k = 1; k < group.size(); ++k) {
      const TDetSeg& next = group[k];
      // Bridges gaps up to 1.5: 10 to 50 and 51 to 90 become 10 to 90, while a piece starting at
      // 52 stays separate.
      if (next.A <= cur.B + 1.5) {
        // The next piece may lie wholly inside the current one, hence the maximum.
        cur.B = std::max(cur.B, next.B);
        cur.Pos = (cur.Pos + next.Pos) / 2;
      } else {
        out.push_back(cur);
        cur = next;
      }
    }
    out.push_back(cur);
    i = j;
  }
  FSegs = std::move(out);
}

namespace {
// Distinct line positions, ascending, more than 1.5 apart.
std::vector<double> LinePositions(const std::vector<TDetSeg>& segs, bool horz) {
  std::vector<double> all;
  for (const TDetSeg& s : segs)
    if (s.Horz == horz && s.B - s.A >= 4) all.push_back(s.Pos);
  std::sort(all.begin(), all.end());
  // Compared with the last position kept: of 10, 11 and 12 it keeps 10 and 12. The ascending order
  // is what PositionIndex searches by.
  std::vector<double> kept;
  for (double v : all)
    if (kept.empty() || v > kept.back() + 1.5) kept.push_back(v);
  return kept;
}

// The first position within 1.5 of v, -1 when none.
int32_t PositionIndex(const std::vector<double>& xs, double v) {
  // The search starts slightly early because of rounding; the exact test in the loop decides.
  auto it = std::lower_bound(xs.begin(), xs.end(), v - 1.5 - kSlack);
  for (; it != xs.end() && *it <= v + 1.5 + kSlack; ++it)
    if (std::fabs(*it - v) <= 1.5) return static_cast<int32_t>(it - xs.begin());
  return -1;
}
}  // namespace

// Lays a grid through all line positions, notes which cell sides are really drawn, and floods from
// cell to cell where no wall stands. A flooded area that is closed and rectangular is a box on the
// page; its size and the text in it decide what field it offers, if any.
void TFieldDetector::FindRegions() {
  const std::vector<double> xs = LinePositions(FSegs, false), ys = LinePositions(FSegs, true);
  const int32_t nx = static_cast<int32_t>(xs.size()) - 1, ny = static_cast<int32_t>(ys.size()) - 1;
  // A cell needs two lines in each direction. The upper limits keep the grid to 160,000 cells on a
  // page crowded with lines.
  if (nx < 1 || nx > 400 || ny < 1 || ny > 400) return;
  // hwall[j * nx + i]: the line at ys[j] covers column i; vwall[i * ny + j]: xs[i] covers row j.
  std::vector<uint8_t> hwall(static_cast<size_t>((ny + 1) * nx)), vwall(static_cast<size_t>((nx + 1) * ny));
  for (const TDetSeg& s : FSegs) {
    if (s.Horz) {
      const int32_t j = PositionIndex(ys, s.Pos);
      if (j < 0) continue;
      // A line is a wall of a column only if it spans the whole column, give or take 1.5 at each
      // end.
      for (int32_t i = 0; i < nx; ++i)
        if (s.A <= xs[i] + 1.5 && s.B >= xs[i + 1] - 1.5) hwall[j * nx + i] = 1;
    } else {
      const int32_t i = PositionIndex(xs, s.Pos);
      if (i < 0) continue;
      for (int32_t j = 0; j < ny; ++j)
        if (s.A <= ys[j] + 1.5 && s.B >= ys[j + 1] - 1.5) vwall[i * ny + j] = 1;
    }
  }
  const double pageArea = Area(FPage), pageH = FPage.Height();
  // Cells are numbered i + j * nx, with rows counted from the bottom; -1 means not visited.
  std::vector<int32_t> label(static_cast<size_t>(nx * ny), -1);
  std::vector<int32_t> stack;
  int32_t region = 0;
  for (int32_t start = 0; start < nx * ny; ++start) {
    if (label[start] >= 0) continue;
    label[start] = region;
    stack.assign(1, start);
    bool open = false;
    int32_t count = 0, c0 = nx, c1 = -1, r0 = ny, r1 = -1;
    while (!stack.empty()) {
      const int32_t cell = stack.back();
      stack.pop_back();
      ++count;
      const int32_t i = cell % nx, j = cell / nx;
      c0 = std::min(c0, i), c1 = std::max(c1, i), r0 = std::min(r0, j), r1 = std::max(r1, j);
      auto reach = [&](int32_t ni, int32_t nj) {
        if (ni < 0 || ni >= nx || nj < 0 || nj >= ny) {
          // The area runs off the grid and is not closed. The flood goes on all the same, so that
          // its other cells are labelled and not started from again.
          open = true;
          return;
        }
        const int32_t k = ni + nj * nx;
        if (label[k] < 0) {
          // Labelled when pushed, not when popped, so a cell enters the stack once.
          label[k] = region;
          stack.push_back(k);
        }
      };
      if (!vwall[i * ny + j]) reach(i - 1, j);
      if (!vwall[(i + 1) * ny + j]) reach(i + 1, j);
      if (!hwall[j * nx + i]) reach(i, j - 1);
      if (!hwall[(j + 1) * nx + i]) reach(i, j + 1);
    }
    ++region;
    // The cell count equals that of the bounding box only for a rectangle: an L of three cells in
    // a box of two by two is rejected.
    if (open || count != (c1 - c0 + 1) * (r1 - r0 + 1)) continue;
    // Cell i reaches from xs[i] to xs[i + 1], hence the + 1 on the far sides.
    const TpdfRect R{xs[c0], ys[r0], xs[c1 + 1], ys[r1 + 1]};
    const double W = R.Width(), H = R.Height();
    if (W < 4 || H < 4 || H > 0.6 * pageH || W * H > 0.35 * pageArea) continue;
    bool underImage = false;
    // A box covered by an image for more than half its area is taken as part of the picture.
    for (const TpdfRect& img : FImages)
      if (OverlapArea(img, R) > 0.5 * W * H) underImage = true;
    if (underImage) continue;

    // Shrunk a little so that characters centred on the border line do not count as content.
    const std::vector<int32_t> inside = CharsIn(Shrunk(R, 0.5));
    if (!inside.empty()) {
      TpdfRect T = FChars[static_cast<size_t>(inside[0])].R;
      double S = 0;
      bool allMarked = true;
      for (int32_t k : inside) {
        const TDetChar& c = FChars[static_cast<size_t>(k)];
        T = TpdfRect{std::min(T.Left, c.R.Left), std::min(T.Bottom, c.R.Bottom), std::max(T.Right, c.R.Right),
                     std::max(T.Top, c.R.Top)};
        S = std::max(S, c.Size);
        allMarked = allMarked && c.Marked;
      }
      // A cell with nothing but fill characters or box glyphs is left to FindCharFields.
      if (allMarked) continue;
      std::string lbl;
      std::vector<int32_t> near;
      FPhraseByCy.Range(R.Bottom, R.Top, near);
      for (int32_t k : near) {
        const TpdfRect& q = FPhrases[static_cast<size_t>(k)].R;
        if (!R.Contains(TpdfPoint{CentreX(q), CentreY(q)})) continue;
        if (!lbl.empty()) lbl += " ";
        lbl += FPhrases[static_cast<size_t>(k)].Text;
      }
      const double below = T.Bottom - R.Bottom;
      // Caption at the top with room below it. In a cell 40 high, text of size 8 starting 3 under
      // the top leaves about 30 below, more than the 12 and 18 asked for, so the field takes the
      // space from the bottom up to 1.5 under the text.
      if (R.Top - T.Top <= std::max(8.0, 0.3 * H) && below >= std::max(12.0, 1.3 * S) && below >= 0.45 * H) {
        AddCand(ftText, TpdfRect{R.Left + 1, R.Bottom + 1, R.Right - 1, T.Bottom - 1.5}, 4, lbl);
      } else {
        const std::string t = TrimRight(lbl);
        // Otherwise a caption ending in a colon near the left side, with at least 40 free after
        // it, gets a field to its right.
        if (!t.empty() && t.back() == ':' && R.Right - T.Right >= 40 && T.Left - R.Left <= 0.3 * W)
          AddCand(ftText, TpdfRect{T.Right + 3, R.Bottom + 1, R.Right - 1, R.Top - 1}, 4, lbl);
      }
    } else if (W >= 5 && W <= 20 && H >= 5 && H <= 20 && std::fabs(W - H) <= 3) {
      // Not a candidate yet: whether it is a check box or part of a comb depends on its
      // neighbours.
      FSquares.push_back(R);
    } else if (H >= 8 && W >= 16 && H <= 400) {
      AddCand(ftText, Shrunk(R, 1), 4, "");
    }
  }

  // Rows of squares: touching ones form a comb, one or two stay check boxes.
  DetSort(FSquares, [](const TpdfRect& a, const TpdfRect& b) {
    // Rows from the top down, each from left to right, because the grouping below only looks at
    // the next square in the list.
    if (std::fabs(a.Bottom - b.Bottom) > 1.5) return a.Bottom > b.Bottom;
    return NumLess(a.Left, b.Left);
  });
  for (size_t s = 0; s < FSquares.size();) {
    const TpdfRect& first = FSquares[s];
    size_t e = s + 1;
    while (e < FSquares.size() && std::fabs(FSquares[e].Bottom - first.Bottom) <= 1.5 &&
           std::fabs(FSquares[e].Top - first.Top) <= 1.5 && FSquares[e].Left <= FSquares[e - 1].Right + 1.5)
      ++e;
    if (e - s <= 2) {
      for (size_t k = s; k < e; ++k) AddCand(ftCheckBox, FSquares[k], 5, "");
    } else {
      // Three or more touching squares become one text field with a character per square: eight
      // squares give MaxLen 8, and the comb divides the width evenly.
      AddCand(ftText, TpdfRect{first.Left, first.Bottom, FSquares[e - 1].Right, first.Top}, 5, "");
      FCands.back().Field.MaxLen = static_cast<int32_t>(e - s);
      FCands.back().Field.Comb = true;
    }
    s = e;
  }
}

// Turns free-standing horizontal lines into text fields. The field sits on the widest stretch of
// the line that no text occupies, as high as the space above it allows.
void TFieldDetector::FindLines() {
  TKeyIndex verticals, horizontals;
  for (size_t i = 0; i < FSegs.size(); ++i)
    (FSegs[i].Horz ? horizontals : verticals).Items.emplace_back(FSegs[i].Pos, static_cast<int32_t>(i));
  verticals.Sort();
  horizontals.Sort();
  const double pageW = FPage.Width();
  std::vector<int32_t> near;
  std::vector<std::pair<double, double>> blocks;
  for (const TDetSeg& s : FSegs) {
    const double L = s.B - s.A;
    if (!s.Horz || !(L >= 20)) continue;
    // A line that meets a vertical one belongs to a table or box, which is the business of
    // FindRegions.
    verticals.Range(s.A - 2, s.B + 2, near);
    bool touched = false;
    for (int32_t k : near) {
      const TDetSeg& v = FSegs[static_cast<size_t>(k)];
      if (v.Pos >= s.A - 2 && v.Pos <= s.B + 2 && v.A <= s.Pos + 2 && v.B >= s.Pos - 2) {
        touched = true;
        break;
      }
    }
    if (touched) continue;

    double covered = 0;
    bool textLeft = false;
    blocks.clear();
    // Text counts as standing on the line when its baseline is between 2 below and 6 above it.
    FCharByBase.Range(s.Pos - 2, s.Pos + 6, near);
    for (int32_t k : near) {
      const TDetChar& c = FChars[static_cast<size_t>(k)];
      if (c.Marked || !(c.Base >= s.Pos - 2 && c.Base <= s.Pos + 6)) continue;
      if (c.R.Right > s.A && c.R.Left < s.B) {
        covered += std::min(c.R.Right, s.B) - std::max(c.R.Left, s.A);
        // Leaves a margin of 2 on each side of the character, so the field does not start right
        // against it.
        blocks.emplace_back(c.R.Left - 2, c.R.Right + 2);
      } else if (c.R.Right <= s.A + 1 && s.A - c.R.Right < 150) {
        textLeft = true;
      }
    }
    // With half its length under text the line is an underline, not a blank.
    if (covered >= 0.5 * L) continue;
    // A line across three quarters of the page, with no text on it or before it, is a divider.
    if (!textLeft && L >= 0.75 * pageW && covered == 0) continue;

    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // cur is the end of the occupied part so far, b0 to b1 the widest gap. On a line from 100 to
    // 300 with blocks 98 to 150 and 200 to 230, the gap 150 to 200 is replaced by 230 to 300.
    double cur = s.A, b0 = s.A, b1 = s.A;
    for (const auto& [k1, k2] : blocks) {
      if (k1 - cur > b1 - b0) {
        b0 = cur;
        b1 = std::min(k1, s.B);
      }
      // Blocks can overlap, so the end must not move back.
      cur = std::max(cur, k2);
    }
    if (s.B - cur > b1 - b0) {
      b0 = cur;
      b1 = s.B;
    }
    if (b1 - b0 < 20) continue;
    const double x0 = b0, x1 = b1;

    // Free height above the line, looked at up to 18. Characters and other lines over the chosen
    // stretch reduce it.
    double h = 18;
    FCharByBottom.Range(s.Pos - 0.5, s.Pos + 18, near);
    for (int32_t k : near) {
      const TDetChar& c = FChars[static_cast<size_t>(k)];
      if (c.R.Right > x0 && c.R.Left < x1 && c.R.Bottom >= s.Pos - 0.5) h = std::min(h, c.R.Bottom - s.Pos);
    }
    horizontals.Range(s.Pos + 0.5, s.Pos + 18, near);
    for (int32_t k : near) {
      const TDetSeg& t = FSegs[static_cast<size_t>(k)];
      if (t.Pos > s.Pos + 0.5 && t.B > x0 && t.A < x1) h = std::min(h, t.Pos - s.Pos);
    }
    h = std::min(16.0, h - 1);
    if (h < 9) continue;
    AddCand(ftText, TpdfRect{x0, s.Pos, x1, s.Pos + h}, 3, "");
  }
}

// Handles the characters CollectText marked: a box glyph becomes a check box or a circle, a run of
// fill characters a text field over its whole length.
void TFieldDetector::FindCharFields() {
  for (size_t i = 0; i < FChars.size();) {
    const TDetChar& c = FChars[i];
    if (!c.Marked) {
      ++i;
      continue;
    }
    if (!IsFillChar(c.Ch)) {
      const double S = c.Size;
      // The side follows the glyph's width but is held between 0.6 and 0.85 of the font size: at
      // size 10 a width of 5 gives 6 and a width of 9 gives 8.5.
      const double d = std::min(std::max(c.R.Width(), 0.6 * S), 0.85 * S);
      const double cx = CentreX(c.R), y0 = c.Base - 0.1 * S;
      const TpdfRect box{cx - d / 2, y0, cx + d / 2, y0 + d};
      if (IsCircleGlyph(c.Ch)) {
        // Joins the circles drawn as paths, so FindCircles has to run after this.
        FCircles.push_back(box);
      } else {
        AddCand(ftCheckBox, box, 5, "");
        // The two ticked glyphs start the field as checked.
        if (c.Ch == "\u2611" || c.Ch == "\u2612") FCands.back().Field.Value = "On";
      }
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < FChars.size() && FChars[j].Marked && FChars[j].Ch == c.Ch && FChars[j].Line == c.Line) ++j;
    // Starts below the baseline, where underscores are drawn. At size 10 on baseline 100 the field
    // spans 98 to 113.
    const double y0 = c.Base - 0.2 * c.Size;
    const TpdfRect r{c.R.Left, y0, FChars[j - 1].R.Right, y0 + std::max(14.0, 1.5 * c.Size)};
    if (r.Width() >= 12) AddCand(ftText, r, 3, "");
    i = j;
  }
}

// Makes each row of circles one group of radio buttons, named by the phrase left of its first
// circle; the phrase right of each circle names the option.
void TFieldDetector::FindCircles() {
  DetSort(FCircles, [](const TpdfRect& a, const TpdfRect& b) {
    const double ya = CentreY(a), yb = CentreY(b);
    if (std::fabs(ya - yb) > 3) return ya > yb;
    return NumLess(a.Left, b.Left);
  });
  for (size_t s = 0; s < FCircles.size();) {
    // Rows are measured against their first circle, so a slowly rising series cannot stretch one
    // row without limit.
    const double y = CentreY(FCircles[s]);
    size_t e = s + 1;
    while (e < FCircles.size() && std::fabs(CentreY(FCircles[e]) - y) <= 3) ++e;
    const int32_t left = PhraseLeft(FCircles[s], 200);
    std::string group = left >= 0 ? CleanLabel(FPhrases[static_cast<size_t>(left)].Text) : "";
    if (group.empty()) group = "Auswahl";
    for (size_t k = s; k < e; ++k) {
      const int32_t right = PhraseRight(FCircles[k], 120);
      std::string option = right >= 0 ? PdfSafeFieldName(CleanLabel(FPhrases[static_cast<size_t>(right)].Text)) : "";
      // Without usable text the option is its place in the row, counted from 1.
      if (option.empty()) option = IntToStr(static_cast<int64_t>(k - s + 1));
      TDetCand c;
      c.Field = TpdfNewField::Create(ftRadio, "", FPageIndex, FCircles[k]);
      c.Field.ExportValue = option;
      c.Prio = 5;
      c.Label_ = group;
      // Only the group's text; PdfDetectFields adds the height to tell apart rows that carry the
      // same text.
      c.Group = group;
      FCands.push_back(std::move(c));
    }
    s = e;
  }
}

// A label found during the search takes precedence. Otherwise a check box looks to its right
// first, where its text normally stands, and other fields look left, then just below, then above.
// The result may be empty.
std::string TFieldDetector::CandLabel(const TDetCand& ACand) const {
  if (!ACand.Label_.empty()) return CleanLabel(ACand.Label_);
  const TpdfRect& R = ACand.Field.Rect;
  int32_t k;
  if (ACand.Field.FieldType == ftCheckBox) {
    k = PhraseRight(R, 120);
    if (k < 0) k = PhraseLeft(R, 250);
  } else {
    k = PhraseLeft(R, 150);
    if (k < 0) k = PhraseBelow(R, 14);
    if (k < 0) k = PhraseAbove(R, 200);
  }
  return k >= 0 ? CleanLabel(FPhrases[static_cast<size_t>(k)].Text) : "";
}

namespace {
// Kept candidates by area of the page, so that the overlap test looks only at neighbours:
// two rectangles that overlap share a bucket.
class TRectBuckets {
 public:
  // Needs all candidates in advance, because their common bounds fix the size of the buckets.
  explicit TRectBuckets(const std::vector<TDetCand>& ACands) {
    bool any = false;
    for (const TDetCand& c : ACands) {
      const TpdfRect& r = c.Field.Rect;
      if (!Finite(r)) continue;
      // The first finite rectangle starts the bounds, so the initial value of FBox has no part in
      // them.
      if (!any) FBox = r;
      any = true;
      FBox = TpdfRect{std::min(FBox.Left, r.Left), std::min(FBox.Bottom, r.Bottom), std::max(FBox.Right, r.Right),
                      std::max(FBox.Top, r.Top)};
    }
    FCells.resize(static_cast<size_t>(kN * kN));
  }
  void Add(const TpdfRect& R, int32_t AIndex) {
    if (!Finite(R)) {
      // Without finite coordinates there is no bucket to choose, so the entry is kept aside and
      // tested by every query.
      FLoose.push_back(AIndex);
      return;
    }
    int32_t i0, i1, j0, j1;
    Span(R, i0, i1, j0, j1);
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i) FCells[static_cast<size_t>(j * kN + i)].push_back(AIndex);
  }
  template <class Test>
  bool Any(const TpdfRect& R, Test ATest) const {
    // Stops at the first hit. An index stored in several buckets can be tested more than once, so
    // ATest must not depend on being called once per candidate.
    for (int32_t k : FLoose)
      if (ATest(k)) return true;
    if (!Finite(R)) {
      for (const auto& cell : FCells)
        for (int32_t k : cell)
          if (ATest(k)) return true;
      return false;
    }
    int32_t i0, i1, j0, j1;
    Span(R, i0, i1, j0, j1);
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i)
        for (int32_t k : FCells[static_cast<size_t>(j * kN + i)])
          if (ATest(k)) return true;
    return false;
  }

 private:
  static constexpr int32_t kN = 64;
  static bool Finite(const TpdfRect& r) {
    return std::isfinite(r.Left) && std::isfinite(r.Bottom) && std::isfinite(r.Right) && std::isfinite(r.Top);
  }
  // Maps lo to hi onto 0 to 63: with bounds 0 and 640, 325 falls into bucket 32. The upper bound
  // itself would give 64 and is clamped to 63; bounds without extent put everything into bucket 0.
  static int32_t Cell(double v, double lo, double hi) {
    if (!(hi > lo)) return 0;
    const double t = (v - lo) / (hi - lo) * kN;
    return static_cast<int32_t>(std::clamp(std::floor(t), 0.0, double(kN - 1)));
  }
  void Span(const TpdfRect& R, int32_t& i0, int32_t& i1, int32_t& j0, int32_t& j1) const {
    // Minimum and maximum give an ascending span even for a rectangle whose sides are crossed.
    i0 = Cell(std::min(R.Left, R.Right), FBox.Left, FBox.Right);
    i1 = Cell(std::max(R.Left, R.Right), FBox.Left, FBox.Right);
    j0 = Cell(std::min(R.Bottom, R.Top), FBox.Bottom, FBox.Top);
    j1 = Cell(std::max(R.Bottom, R.Top), FBox.Bottom, FBox.Top);
  }
  TpdfRect FBox;
  std::vector<std::vector<int32_t>> FCells;
  std::vector<int32_t> FLoose;
};
}  // namespace

// Meant to be called once per detector, as the stages add to lists that are not emptied first.
std::vector<TDetCand> TFieldDetector::Run() {
  CollectPaths();
  CollectText();
  MergeSegs();
  FindRegions();
  FindLines();
  FindCharFields();
  FindCircles();

  DetSort(FCands, [](const TDetCand& a, const TDetCand& b) {
    // Earlier candidates win the overlap test below, so the order is the ranking: check boxes,
    // circles and combs (5) before cells (4) before lines and fill runs (3), and among equals the
    // smaller area first.
    if (a.Prio != b.Prio) return a.Prio > b.Prio;
    return NumLess(Area(a.Field.Rect), Area(b.Field.Rect));
  });
  std::vector<TDetCand> kept;
  TRectBuckets buckets(FCands);
  for (TDetCand& c : FCands) {
    const TpdfRect& r = c.Field.Rect;
    bool drop = buckets.Any(r, [&](int32_t k) {
      const TpdfRect& o = kept[static_cast<size_t>(k)].Field.Rect;
      // Measured against the smaller of the two: a field of 100 by 16 lying wholly inside a kept
      // cell overlaps by 1600, far over the limit of 480, and is dropped.
      return OverlapArea(r, o) > 0.3 * std::min(Area(r), Area(o));
    });
    // A text field must not cover printed text. Fill characters are what it is meant to cover, so
    // marked ones do not count.
    if (!drop && c.Field.FieldType == ftText)
      for (int32_t i : CharsIn(Shrunk(r, 1)))
        if (!FChars[static_cast<size_t>(i)].Marked) {
          drop = true;
          break;
        }
    if (!drop) {
      // The index is the place the candidate takes in kept on the next line, so the two steps
      // belong together.
      buckets.Add(r, static_cast<int32_t>(kept.size()));
      kept.push_back(c);
    }
  }
  DetSort(kept, [](const TDetCand& a, const TDetCand& b) {
    // Reading order for the result: tops within 4 count as one row, read from left to right. The
    // indexes in buckets no longer fit after this sort.
    if (std::fabs(a.Field.Rect.Top - b.Field.Rect.Top) > 4) return a.Field.Rect.Top > b.Field.Rect.Top;
    return NumLess(a.Field.Rect.Left, b.Field.Rect.Left);
  });
  for (TDetCand& c : kept)
    if (c.Field.FieldType != ftRadio) c.Label_ = CandLabel(c);
  return kept;
}

// ---- Page detection ------------------------------------------------------------------------

std::vector<TpdfNewField> PdfDetectFields(TpdfDocument* ADoc, int32_t APageIndex) {
  // Names are gathered from the whole document, since a new field must not share one with a field
  // on another page, but widgets only from this page.
  const std::vector<TpdfField> existing = PdfReadFields(ADoc);
  std::unordered_set<std::string> used;
  std::vector<TpdfRect> widgets;
  for (const TpdfField& f : existing) {
    used.insert(f.FullName);
    for (const TpdfWidget& w : f.Widgets)
      if (w.PageIndex == APageIndex) widgets.push_back(w.Rect);
  }
  // Adds a number from 2 on until the name is free, "Name", "Name_2", "Name_3", and reserves it at
  // once for the fields that follow.
  auto uniqueName = [&](const std::string& base) {
    std::string name = base;
    for (int64_t k = 2; used.contains(name); ++k) name = base + "_" + IntToStr(k);
    used.insert(name);
    return name;
  };
  std::unordered_map<std::string, std::string> radioGroups;
  TFieldDetector detector(ADoc, APageIndex);
  std::vector<TpdfNewField> out;
  for (TDetCand& c : detector.Run()) {
    bool onWidget = false;
    for (const TpdfRect& w : widgets) {
      const TpdfRect x = w.Intersect(c.Field.Rect);
      // An overlap of up to 1 in either direction is tolerated, so a field may touch an existing
      // widget's edge.
      if (x.Width() > 1 && x.Height() > 1) onWidget = true;
    }
    if (onWidget) continue;
    TpdfNewField f = std::move(c.Field);
    if (f.FieldType == ftRadio) {
      // The height is part of the key because rows with the same text, or with the fallback text,
      // are separate choices and must not end up as one group.
      const double centre = std::nearbyint((f.Rect.Bottom + f.Rect.Top) / 2);
      const std::string key =
          c.Group + "|" + (std::fabs(centre) < 9e18 ? IntToStr(static_cast<int64_t>(centre)) : PdfFormatReal(centre));
      auto it = radioGroups.find(key);
      if (it != radioGroups.end()) {
        // Buttons of one group share the name, so they become one field.
        f.Name = it->second;
      } else {
        std::string base = PdfSafeFieldName(c.Group);
        if (base.empty()) base = "Auswahl";
        f.Name = uniqueName(base);
        radioGroups.emplace(key, f.Name);
      }
    } else {
      std::string base = PdfSafeFieldName(c.Label_);
      if (base.empty()) base = f.FieldType == ftCheckBox ? "Kontrollkaestchen" : "Feld";
      f.Name = uniqueName(base);
      f.Tooltip = CleanLabel(c.Label_);
      // Higher than a single line of writing needs, so the text may wrap.
      if (f.FieldType == ftText && f.Rect.Height() > 34) f.Multiline = true;
    }
    out.push_back(std::move(f));
  }
  return out;
}
