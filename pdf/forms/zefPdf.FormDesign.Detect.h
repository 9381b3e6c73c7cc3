// Automatic field detection on flat pages: the page's drawing and text become ranked
// field candidates (rules, boxes, tables, rows of squares, circles, fill runs, box glyphs).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDict;
class TpdfDocument;
class TpdfStream;

// An axis-parallel line segment; Pos is y of a horizontal and x of a vertical one, A <= B.
struct TDetSeg {
  bool Horz = false;
  double Pos = 0;
  double A = 0;
  double B = 0;
};

// One character of the page. Ch is UTF-8 and only compared whole. The box is cut from
// the baseline and the font size; an inserted space has Base NaN and Size 0.
struct TDetChar {
  std::string Ch;
  TpdfRect R;
  double Base = 0;
  double Size = 0;
  int32_t Line = 0;
  bool Marked = false;  // a box glyph or part of a fill run
};

// A run of characters on one line.
struct TDetPhrase {
  std::string Text;
  TpdfRect R;
  double Base = 0;
  double Size = 0;
  int32_t Line = 0;
};

struct TDetCand {
  TpdfNewField Field;
  int32_t Prio = 0;  // 5 check boxes, combs, radios; 4 boxes; 3 lines and fill runs
  std::string Label_;
  std::string Group;  // radio buttons: the group label
};

class TFieldDetector {
 public:
  // Raises the EpdfError of GetPage for a bad index.
  TFieldDetector(TpdfDocument* ADoc, int32_t APageIndex);
  ~TFieldDetector();
  TFieldDetector(const TFieldDetector&) = delete;
  TFieldDetector& operator=(const TFieldDetector&) = delete;

  // Appends the page drawing's segments, circles and image areas.
  void CollectPaths();
  // Replaces the characters and phrases with the page's.
  void CollectText();
  // Appends a segment of at least 2 pt.
  void AddSeg(bool Horz, double Pos, double A, double B);

  // Ascending indices of the non-space characters whose box centre lies in R.
  std::vector<int32_t> CharsIn(const TpdfRect& R) const;
  // The nearest phrase in that direction within MaxDist; -1 when none.
  int32_t PhraseLeft(const TpdfRect& R, double MaxDist) const;
  int32_t PhraseRight(const TpdfRect& R, double MaxDist) const;
  int32_t PhraseAbove(const TpdfRect& R, double MaxDist) const;
  int32_t PhraseBelow(const TpdfRect& R, double MaxDist) const;

  // The page's candidates: ranked, filtered, in reading order, labelled.
  std::vector<TDetCand> Run();

  const std::vector<TDetSeg>& Segs() const { return FSegs; }
  const std::vector<TpdfRect>& Circles() const { return FCircles; }
  const std::vector<TpdfRect>& Images() const { return FImages; }
  const std::vector<TDetChar>& Chars() const { return FChars; }
  const std::vector<TDetPhrase>& Phrases() const { return FPhrases; }

 private:
  // A sorted (key, index) list for range look-ups; results come back in index order.
  struct TKeyIndex {
    std::vector<std::pair<double, int32_t>> Items;
    void Sort();
    void Range(double ALo, double AHi, std::vector<int32_t>& AOut) const;
  };
  struct TWalk;

  void WalkContent(const TBytes& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth,
                   int64_t& ABudget);
  void AnalysePath(const std::vector<TpdfPoint>& APoints, bool ACurved, bool AClosed, bool AIsRect, bool AFill,
                   bool AStroke);
  void IndexText();
  template <class Accept>
  int32_t NearestPhrase(const TKeyIndex& AIndex, double ALo, double AHi, Accept AAccept) const;
  void AddCand(TpdfFieldType AType, const TpdfRect& R, int32_t APrio, const std::string& ALabel);
  void MergeSegs();
  void FindRegions();
  void FindLines();
  void FindCharFields();
  void FindCircles();
  std::string CandLabel(const TDetCand& ACand) const;

  TpdfDocument* FDoc;
  int32_t FPageIndex;
  TpdfRect FPage;
  std::vector<TDetSeg> FSegs;
  std::vector<TpdfRect> FCircles;
  std::vector<TpdfRect> FSquares;
  std::vector<TpdfRect> FImages;
  std::vector<TDetChar> FChars;
  std::vector<TDetPhrase> FPhrases;
  std::vector<TDetCand> FCands;
  TKeyIndex FCharByCy, FCharByBase, FCharByBottom;
  TKeyIndex FPhraseByCy, FPhraseByBottom, FPhraseByTop;
  std::unordered_map<const TpdfStream*, TBytes> FFormData;  // decoded forms of one CollectPaths
};

// The area two rectangles share; 0 when they do not overlap.
double OverlapArea(const TpdfRect& A, const TpdfRect& B);
// A label without trailing punctuation, long labels cut to their end.
std::string CleanLabel(const std::string& S);
// Letters and digits of S with single underscores between, at most 40 characters.
std::string PdfSafeFieldName(const std::string& S);
// Named field proposals for a flat page, ready for PdfAddField; reads only.
std::vector<TpdfNewField> PdfDetectFields(TpdfDocument* ADoc, int32_t APageIndex);

namespace zef::pdf::detail {
// A stable merge sort that stays in range for any comparer, also one that is not a strict
// weak ordering (tolerance comparisons); ties keep their input order.
template <class T, class Less>
void DetSort(std::vector<T>& AItems, Less ALess) {
  const size_t n = AItems.size();
  if (n < 2) return;
  std::vector<T> buf(n);
  std::vector<T>* src = &AItems;
  std::vector<T>* dst = &buf;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (ALess((*src)[j], (*src)[i]))
          (*dst)[k++] = std::move((*src)[j++]);
        else
          (*dst)[k++] = std::move((*src)[i++]);
      }
      while (i < mid) (*dst)[k++] = std::move((*src)[i++]);
      while (j < hi) (*dst)[k++] = std::move((*src)[j++]);
    }
    std::swap(src, dst);
  }
  if (src != &AItems) AItems = std::move(*src);
}
}  // namespace zef::pdf::detail
