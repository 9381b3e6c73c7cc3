// Annotation operations: every annotation is created or edited through one annotator bracket
// that is one undo step; comments travel as XFDF and can be flattened into the pages.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/zefPDFApp.Commands.h"
#include "app/zefPDFApp.Document.h"
#include "app/zefPDFApp.I18n.h"
#include "pdf/zefPdf.Comments.h"
#include "pdf/zefPdf.Document.h"

using zef::app::detail::PdfOf;

namespace {

// getenv returns null when USER is unset, and a std::string must not be built from null, so an
// empty author stands in for it.
std::string AuthorFromEnvironment() {
  const char* user = std::getenv("USER");
  return user ? user : "";
}

}  // namespace

// Filled once during static initialisation, so a later change of the environment does not reach
// it. ZpWithAnnotator reads it on each call, so a new value applies from the next bracket on.
std::string ZpAnnotAuthor = AuthorFromEnvironment();

// Runs one routine between opening the change and finishing the annotator, and hands the routine's
// number back unchanged. If the routine throws, Finish is skipped and the locals unwind in reverse
// order: the annotator goes first, then the change that encloses it.
int32_t ZpWithAnnotator(TzpDocument& ADoc, const TzpAnnotRoutine& ARoutine) {
  // Resolved before the change opens, so a failure in PdfOf leaves without a TzpChange having been
  // constructed.
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  TpdfAnnotator annotator(pdf, nullptr);
  annotator.SetAuthor(ZpAnnotAuthor);
  const int32_t result = ARoutine(annotator);
  annotator.Finish();
  return result;
}

int32_t ZpAddNote(TzpDocument& ADoc, int32_t APage, const TpdfPoint& APos, const std::string& AText,
                  const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) { return A.AddNote(APage, APos, AText, AStyle.Color); });
}

int32_t ZpAddFreeText(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const std::string& AText,
                      const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddFreeText(APage, ARect, AText, AStyle.FontSize, AStyle.Color, true); });
}

int32_t ZpAddMarkup(TzpDocument& ADoc, int32_t APage, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                    const TzpAnnotStyle& AStyle, const std::string& ASelectedText) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddMarkup(APage, AKind, ALines, AStyle.Color, ASelectedText); });
}

int32_t ZpAddInk(TzpDocument& ADoc, int32_t APage, const std::vector<std::vector<TpdfPoint>>& AStrokes,
                 const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(ADoc,
                         [&](TpdfAnnotator& A) { return A.AddInk(APage, AStrokes, AStyle.Color, AStyle.Width); });
}

int32_t ZpAddShape(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, bool AEllipse,
                   const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddShape(APage, ARect, AEllipse, AStyle.Color, AStyle.Width); });
}

int32_t ZpAddLine(TzpDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                  const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddLine(APage, AFrom, ATo, AStyle.Color, AStyle.Width, false); });
}

int32_t ZpAddStamp(TzpDocument& ADoc, int32_t APage, const TpdfRect& ARect, const std::string& AText,
                   const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) { return A.AddStamp(APage, ARect, AText, AStyle.Color); });
}

int32_t ZpAddPolygon(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, bool AClosed,
                     bool ACloud, const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) {
    return A.AddPolygon(APage, APoints, AClosed, AStyle.Color, AStyle.Width, ACloud);
  });
}

int32_t ZpAddDistance(TzpDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo, double AFactor,
                      const std::string& AUnit, const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddDistance(APage, AFrom, ATo, AFactor, AUnit, AStyle.Color); });
}

int32_t ZpAddAreaMeasure(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, double AFactor,
                         const std::string& AUnit, const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddAreaMeasure(APage, APoints, true, AFactor, AUnit, AStyle.Color); });
}

int32_t ZpAddCallout(TzpDocument& ADoc, int32_t APage, const TpdfPoint& AAnchor, const TpdfPoint& ATextPos,
                     const std::string& AText, const TzpAnnotStyle& AStyle) {
  // The box is 160 wide and 40 high and extends away from the anchor, with ATextPos in the middle
  // of its near edge. With the anchor at X 300, a text position of 320 gives a box from 320 to
  // 480, and one of 280 gives 120 to 280. Equal X values count as right of the anchor.
  const double left = ATextPos.X >= AAnchor.X ? ATextPos.X : ATextPos.X - 160;
  const TpdfRect box = TpdfRect::Create(left, ATextPos.Y - 20, left + 160, ATextPos.Y + 20);
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) {
    return A.AddCallout(APage, box, AAnchor, AText, AStyle.FontSize, AStyle.Color);
  });
}

int32_t ZpAddCaret(TzpDocument& ADoc, int32_t APage, const TpdfPoint& APos, const std::string& AText,
                   const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) { return A.AddCaret(APage, APos, 12, AText, AStyle.Color); });
}

int32_t ZpAddReplaceText(TzpDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ALines,
                         const std::string& ANewText, const TzpAnnotStyle& AStyle) {
  return ZpWithAnnotator(
      ADoc, [&](TpdfAnnotator& A) { return A.AddReplaceText(APage, ALines, ANewText, AStyle.Color); });
}

int32_t ZpAddReply(TzpDocument& ADoc, int32_t APage, int32_t ANum, const std::string& AText) {
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) { return A.AddReply(APage, ANum, AText); });
}

int32_t ZpSetReviewState(TzpDocument& ADoc, int32_t APage, int32_t ANum, TpdfReviewState AState) {
  return ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) { return A.SetReviewState(APage, ANum, AState); });
}

void ZpDeleteAnnotation(TzpDocument& ADoc, int32_t APage, int32_t ANum) {
  // ZpWithAnnotator needs a number from its routine, so the lambda returns a 0 that is dropped
  // here; the text, move and resize operations below do the same.
  ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) {
    A.Delete(APage, ANum);
    return 0;
  });
}

void ZpSetAnnotationText(TzpDocument& ADoc, int32_t APage, int32_t ANum, const std::string& AText) {
  ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) {
    A.SetContents(APage, ANum, AText);
    return 0;
  });
}

void ZpMoveAnnotation(TzpDocument& ADoc, int32_t APage, int32_t ANum, double ADX, double ADY) {
  ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) {
    A.Move(APage, ANum, ADX, ADY);
    return 0;
  });
}

void ZpResizeAnnotation(TzpDocument& ADoc, int32_t APage, int32_t ANum, const TpdfRect& ARect) {
  ZpWithAnnotator(ADoc, [&](TpdfAnnotator& A) {
    A.Resize(APage, ANum, ARect);
    return 0;
  });
}

// Opens no TzpChange, unlike the import and flatten operations below. Only the part after the last
// slash goes into the export, so the folder stays out of it: "/docs/plan.pdf" becomes "plan.pdf",
// and a name without a slash is passed whole.
TBytes ZpExportComments(TzpDocument& ADoc) {
  const std::string& path = ADoc.FileName();
  const size_t slash = path.find_last_of('/');
  return PdfExportXfdf(&PdfOf(ADoc), slash == std::string::npos ? path : path.substr(slash + 1));
}

// Calls the engine directly instead of going through ZpWithAnnotator, so ZpAnnotAuthor is not
// applied here. The whole import runs inside one TzpChange, and the engine's number is returned as
// it is.
int32_t ZpImportComments(TzpDocument& ADoc, const TBytes& AData) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  return PdfImportXfdf(pdf, AData);
}

int32_t ZpFlattenComments(TzpDocument& ADoc) {
  TpdfDocument* pdf = &PdfOf(ADoc);
  TzpChange change(ADoc);
  return PdfFlattenAnnotations(pdf);
}

// Thins a stroke by the Douglas-Peucker method: the point farthest from the line between two kept
// points is kept as well if it lies beyond the tolerance, and both halves are then treated alike.
// For (0,0), (5,3), (10,0) the middle point is 3 away, so it stays at tolerance 2 and goes at
// tolerance 4. The result is a subset of the input points in their old order.
std::vector<TpdfPoint> ZpSimplifyPoints(const std::vector<TpdfPoint>& APoints, double ATolerance) {
  const size_t n = APoints.size();
  // Both ends are kept in any case, so two points or fewer have nothing to drop; this also keeps n
  // - 1 below from wrapping around on an empty list.
  if (n <= 2) return APoints;
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  // An explicit stack: a million-point stroke would recurse as deep as it is long.
  std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    // Neighbouring points have nothing between them, which is where the splitting ends.
    if (first + 1 >= last) continue;
    const TpdfPoint& a = APoints[first];
    const TpdfPoint& b = APoints[last];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // The constant term of the line through a and b; it does not depend on p, so it is computed
    // once per span.
    const double cross = b.X * a.Y - b.Y * a.X;
    size_t best = 0;
    double bestDist = 0;
    for (size_t i = first + 1; i < last; ++i) {
      const TpdfPoint& p = APoints[i];
      // In a closed stroke the ends coincide, the line has no direction and dividing by len would
      // fail, so the distance to the first point counts instead. For a square from (0,0) back to
      // (0,0) with side 10, the opposite corner wins with about 14.14. Otherwise this is the
      // perpendicular distance to the line through both ends.
      const double d = len < 1e-9 ? std::hypot(p.X - a.X, p.Y - a.Y) : std::fabs(dy * p.X - dx * p.Y + cross) / len;
      // The strict comparison keeps the first of several equally distant points.
      if (d > bestDist) {
        bestDist = d;
        best = i;
      }
    }
    // Index 0 is an end point and never an inner one, so best == 0 can mean that no point lies off
    // the line. A point exactly at the tolerance is dropped.
    if (best != 0 && bestDist > ATolerance) {
      keep[best] = true;
      // Both halves share the kept point and are shorter than the span, so the loop ends. The
      // first half is pushed last and handled next, but the order does not affect the result
      // because only flags are set.
      spans.emplace_back(best, last);
      spans.emplace_back(first, best);
    }
  }
  // Collecting by index restores the drawing order, whatever order the spans were handled in.
  std::vector<TpdfPoint> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(APoints[i]);
  return out;
}
