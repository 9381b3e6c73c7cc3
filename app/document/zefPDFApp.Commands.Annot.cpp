// Annotation operations: every annotation is created or edited through one annotator bracket
// that is one undo step; comments travel as XFDF and can be flattened into the pages.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Comments.h"

using zef::app::detail::PdfOf;

// Without USER (a service, a desktop started without a login shell) the account's own name, so
// that no annotation goes out without an author.
std::string zef::app::detail::AnnotAuthorFromEnvironment() {
  for (const char* name : {"USER", "LOGNAME"})
    if (const char* value = std::getenv(name); value && *value) return value;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "";
}

std::string ZpAnnotAuthor = zef::app::detail::AnnotAuthorFromEnvironment();

int32_t ZpWithAnnotator(TzpDocument& ADoc, const TzpAnnotRoutine& ARoutine) {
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

TBytes ZpExportComments(TzpDocument& ADoc) {
  const std::string& path = ADoc.FileName();
  const size_t slash = path.find_last_of('/');
  return PdfExportXfdf(&PdfOf(ADoc), slash == std::string::npos ? path : path.substr(slash + 1));
}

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

namespace {

// Bounding boxes of the points over a binary split of the index range, so a span's
// farthest point is searched only where a box could still beat the best distance so far:
// one long stroke then costs about n log n instead of n per kept point.
class TPointBoxes {
 public:
  explicit TPointBoxes(const std::vector<TpdfPoint>& APoints) : FPoints(APoints) {
    if (!APoints.empty()) Build(1, 0, APoints.size() - 1);
  }

  // The first index in AFirst + 1 .. ALast - 1 of the largest distance above zero, 0 when
  // none; distances not above AFloor may be skipped, as they could never be split at.
  size_t Farthest(size_t AFirst, size_t ALast, double AFloor, double& ADist) const {
    const TpdfPoint& a = FPoints[AFirst];
    const TpdfPoint& b = FPoints[ALast];
    TSpan s;
    s.A = a;
    s.Dx = b.X - a.X;
    s.Dy = b.Y - a.Y;
    s.Len = std::sqrt(s.Dx * s.Dx + s.Dy * s.Dy);
    s.Cross = b.X * a.Y - b.Y * a.X;
    s.Lo = AFirst + 1;
    s.Hi = ALast - 1;
    s.Floor = AFloor;
    // A short span costs less scanned than searched.
    if (ALast - AFirst <= kDirect) Scan(s, s.Lo, s.Hi);
    else Visit(s, 1, 0, FPoints.size() - 1, Bound(s, FBoxes[1]));
    ADist = s.BestDist;
    return s.Best;
  }

 private:
  struct TBox {
    double MinX, MinY, MaxX, MaxY;
    bool Finite;  // a NaN or infinite coordinate: the box bounds nothing and is never skipped
  };
  struct TSpan {
    TpdfPoint A;
    double Dx, Dy, Len, Cross;
    size_t Lo, Hi;
    double Floor;
    size_t Best = 0;
    double BestDist = 0;
  };
  static constexpr size_t kScan = 16;     // boxes this short are scanned, not split
  static constexpr size_t kDirect = 1024;  // spans this short are scanned whole

  double Distance(const TSpan& S, const TpdfPoint& P) const {
    return S.Len < 1e-9 ? std::hypot(P.X - S.A.X, P.Y - S.A.Y) : std::fabs(S.Dy * P.X - S.Dx * P.Y + S.Cross) / S.Len;
  }

  void Build(size_t ANode, size_t ALo, size_t AHi) {
    if (FBoxes.size() <= ANode) FBoxes.resize(ANode + 1);
    TBox& box = FBoxes[ANode];
    box = {FPoints[ALo].X, FPoints[ALo].Y, FPoints[ALo].X, FPoints[ALo].Y, true};
    Extend(box, FPoints[ALo]);
    if (AHi - ALo < kScan) {
      for (size_t i = ALo + 1; i <= AHi; ++i) Extend(box, FPoints[i]);
      return;
    }
    const size_t mid = ALo + (AHi - ALo) / 2;
    Build(2 * ANode, ALo, mid);
    Build(2 * ANode + 1, mid + 1, AHi);
    const TBox& l = FBoxes[2 * ANode];
    const TBox& r = FBoxes[2 * ANode + 1];
    FBoxes[ANode] = {std::min(l.MinX, r.MinX), std::min(l.MinY, r.MinY), std::max(l.MaxX, r.MaxX),
                     std::max(l.MaxY, r.MaxY), l.Finite && r.Finite};
  }

  static void Extend(TBox& ABox, const TpdfPoint& P) {
    ABox.MinX = std::min(ABox.MinX, P.X);
    ABox.MinY = std::min(ABox.MinY, P.Y);
    ABox.MaxX = std::max(ABox.MaxX, P.X);
    ABox.MaxY = std::max(ABox.MaxY, P.Y);
    ABox.Finite = ABox.Finite && std::isfinite(P.X) && std::isfinite(P.Y);
  }

  // Above every distance a point of the box can come out at, NaN when unknown: the farthest
  // point of a box from a line or a point is one of its corners, and the margin covers
  // rounding in the distances computed point by point.
  double Bound(const TSpan& S, const TBox& B) const {
    if (!B.Finite) return std::numeric_limits<double>::quiet_NaN();
    const double xs[2] = {B.MinX, B.MaxX}, ys[2] = {B.MinY, B.MaxY};
    double bound = 0;
    for (double x : xs)
      for (double y : ys) bound = std::max(bound, Distance(S, {x, y}));
    const double ax = std::max(std::fabs(B.MinX), std::fabs(B.MaxX));
    const double ay = std::max(std::fabs(B.MinY), std::fabs(B.MaxY));
    const double scale = S.Len < 1e-9 ? ax + ay + std::fabs(S.A.X) + std::fabs(S.A.Y)
                                      : (std::fabs(S.Dy) * ax + std::fabs(S.Dx) * ay + std::fabs(S.Cross)) / S.Len;
    return bound + 1e-9 * (scale + bound) + 1e-300;
  }

  // True when no point of a box from index ALo on can replace the best so far, or could
  // ever be split at. False for a NaN bound.
  static bool Beaten(const TSpan& S, double ABound, size_t ALo) {
    if (ABound <= S.Floor || ABound < S.BestDist) return true;
    return ABound <= S.BestDist && S.Best != 0 && ALo > S.Best;
  }

  void Scan(TSpan& S, size_t AFrom, size_t ATo) const {
    for (size_t i = AFrom; i <= ATo; ++i) {
      const double d = Distance(S, FPoints[i]);
      if (d > S.BestDist || (d == S.BestDist && S.Best != 0 && i < S.Best)) {
        S.BestDist = d;
        S.Best = i;
      }
    }
  }

  // Depth first, the child with the larger bound first, so a far point is found early and
  // prunes the rest. The order does not matter for the result: of equal distances the
  // lowest index wins, as in a scan from the front.
  void Visit(TSpan& S, size_t ANode, size_t ALo, size_t AHi, double ABound) const {
    if (AHi < S.Lo || ALo > S.Hi) return;
    if (Beaten(S, ABound, ALo)) return;  // a box over more than the span bounds it too
    if (AHi - ALo < kScan) {
      Scan(S, std::max(ALo, S.Lo), std::min(AHi, S.Hi));
      return;
    }
    const size_t mid = ALo + (AHi - ALo) / 2;
    const double left = Bound(S, FBoxes[2 * ANode]), right = Bound(S, FBoxes[2 * ANode + 1]);
    if (right > left) {
      Visit(S, 2 * ANode + 1, mid + 1, AHi, right);
      Visit(S, 2 * ANode, ALo, mid, left);
    } else {
      Visit(S, 2 * ANode, ALo, mid, left);
      Visit(S, 2 * ANode + 1, mid + 1, AHi, right);
    }
  }

  const std::vector<TpdfPoint>& FPoints;  // the caller's, outlives the boxes
  std::vector<TBox> FBoxes;
};

}  // namespace

std::vector<TpdfPoint> ZpSimplifyPoints(const std::vector<TpdfPoint>& APoints, double ATolerance) {
  const size_t n = APoints.size();
  if (n <= 2) return APoints;
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  const TPointBoxes boxes(APoints);
  // An explicit stack: a million-point stroke would recurse as deep as it is long.
  std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    if (first + 1 >= last) continue;
    double bestDist = 0;
    const size_t best = boxes.Farthest(first, last, ATolerance, bestDist);
    if (best != 0 && bestDist > ATolerance) {
      keep[best] = true;
      spans.emplace_back(best, last);
      spans.emplace_back(first, best);
    }
  }
  std::vector<TpdfPoint> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(APoints[i]);
  return out;
}
