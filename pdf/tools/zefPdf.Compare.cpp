/*
 * Compares two versions of a document by page, by text and by rendered image, and turns the result
 * into a summary or an annotated copy of the new version. PdfCompare first collects the words of
 * both documents, pairs their pages by shared vocabulary, and diffs the text by lines and then by
 * words within changed runs. The text diff runs over the whole documents and does not use the page
 * pairs; the raster comparison does. Lines and words are interned as numbers, so one edit-script
 * search serves both levels. Page and word indices are zero-based, word ranges are inclusive, and
 * last < first means an empty range.
 */
#include "pdf/tools/zefPdf.Compare.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::pdf::compare;

namespace {

// When a limit is passed the result gets coarser instead of the search longer: past the line limit
// the whole text becomes one change, past the word limit the run in question does.
constexpr int32_t kMaxLineEdits = 20000;
constexpr int32_t kMaxWordEdits = 4000;
// Shared words divided by all distinct words of the two pages. SimilarPages prefilters with 0.39,
// which must stay below this value or it would miss pairs.
constexpr double kMatchSimilarity = 0.4;
constexpr int32_t kRasterDpi = 50;
constexpr int32_t kCell = 6;          // pixels per cell side
constexpr int32_t kCellThreshold = 90;  // |dR| + |dG| + |dB| above this marks the cell
// One pixel is 1.44 points at 50 dpi, so a cell of 6 pixels covers 8.64 points.
constexpr double kPointsPerPixel = 72.0 / kRasterDpi;

// Tab to carriage return, space, NEL, no-break space, and Zs, Zl, Zp above Latin-1.
bool IsWordSpace(char32_t c) {
  if (c <= 0xFF) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
  return UnicodeIsWhiteSpace(c);
}

// The code point at APos of UTF-16 text and its length in units (a lone surrogate is one).
char32_t CodePointAt(const std::u16string& S, size_t APos, int32_t& AUnits) {
  const char16_t c = S[APos];
  if (c >= 0xD800 && c <= 0xDBFF && APos + 1 < S.size() && S[APos + 1] >= 0xDC00 && S[APos + 1] <= 0xDFFF) {
    AUnits = 2;
    // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(S[APos + 1]) - 0xDC00);
  }
  AUnits = 1;
  return c;
}

// ---------------------------------------------------------------------------------------
// Linear-space pass: divide and conquer on the middle snake, in O(N + M) memory.

class TLinearDiff {
 public:
  TLinearDiff(const std::vector<int32_t>& A, const std::vector<int32_t>& B, std::vector<TOp>& AOps)
      : FA(A), FB(B), FOps(AOps) {}

  // False when the shortest script needs more than AMaxEdits edits. Elements that do not
  // occur on the other side are edits in every script: they are set aside first, so two
  // unrelated versions cost no search at all.
  bool Run(int32_t AMaxEdits) {
    // Old 1 2 3 against new 2 9 3: the 1 and the 9 have no partner and cost 2 edits at once, and
    // the search sees just 2 3 against 2 3. The sets test mere occurrence, so a repeated element
    // is kept even if the other side has it once.
    const std::unordered_set<int32_t> inA(FA.begin(), FA.end()), inB(FB.begin(), FB.end());
    std::vector<int32_t> keptA, keptB;  // positions of the elements the other side has
    for (int32_t i = 0; i < static_cast<int32_t>(FA.size()); ++i)
      if (inB.count(FA[i])) keptA.push_back(i);
    for (int32_t j = 0; j < static_cast<int32_t>(FB.size()); ++j)
      if (inA.count(FB[j])) keptB.push_back(j);
    const int64_t unique = static_cast<int64_t>(FA.size() - keptA.size()) + (FB.size() - keptB.size());
    if (unique > AMaxEdits) return false;
    std::vector<int32_t> a, b;
    for (int32_t i : keptA) a.push_back(FA[i]);
    for (int32_t j : keptB) b.push_back(FB[j]);
    std::vector<TOp> ops;
    TLinearDiff inner(a, b, ops);
    // The inner search gets what the set-aside elements leave of the budget; the check above keeps
    // this from being negative.
    inner.FLimit = AMaxEdits - static_cast<int32_t>(unique);
    if (!inner.Diff(0, static_cast<int32_t>(a.size()), 0, static_cast<int32_t>(b.size()), true)) return false;
    // Back to the full sequences: the set-aside elements go in before the next kept one.
    int32_t i = 0, j = 0, ka = 0, kb = 0;
    auto flushA = [&](int32_t AUpTo) {
      for (; i < AUpTo; ++i) FOps.push_back(opDelete);
    };
    auto flushB = [&](int32_t AUpTo) {
      for (; j < AUpTo; ++j) FOps.push_back(opInsert);
    };
    // ka and kb count the kept elements used so far, i and j the positions in the full sequences.
    // Before an operation consumes a kept element, the set-aside ones in front of it are written.
    // In the example above this gives delete, equal, insert, equal.
    for (TOp op : ops) {
      if (op != opInsert) flushA(keptA[ka]);
      if (op != opDelete) flushB(keptB[kb]);
      FOps.push_back(op);
      if (op != opInsert) ++i, ++ka;
      if (op != opDelete) ++j, ++kb;
    }
    // Elements set aside after the last kept one have not been written yet.
    flushA(static_cast<int32_t>(FA.size()));
    flushB(static_cast<int32_t>(FB.size()));
    return true;
  }

 private:
  void Emit(TOp AOp, int32_t ACount) { FOps.insert(FOps.end(), ACount, AOp); }

  // Appends the script for A[a0, a1) against B[b0, b1) in sequence order: common prefix, left
  // part, right part, common suffix. ATop is true for the outermost call alone, which is the one
  // place where the edit limit is enforced; the parts below it belong to a path already found to
  // be within the limit.
  bool Diff(int32_t a0, int32_t a1, int32_t b0, int32_t b1, bool ATop) {
    int32_t prefix = 0;
    while (a0 + prefix < a1 && b0 + prefix < b1 && FA[a0 + prefix] == FB[b0 + prefix]) ++prefix;
    a0 += prefix;
    b0 += prefix;
    int32_t suffix = 0;
    while (a1 - suffix > a0 && b1 - suffix > b0 && FA[a1 - suffix - 1] == FB[b1 - suffix - 1]) ++suffix;
    a1 -= suffix;
    b1 -= suffix;
    if (ATop && (a1 - a0) + (b1 - b0) <= FLimit) ATop = false;  // the bound cannot be passed
    // With one side empty the rest is all edits: past the bound there is no script.
    if (ATop && (a0 == a1 || b0 == b1)) return false;
    // On failure the output is cut back to this mark, so a caller that gets false sees no
    // half-written script.
    const size_t mark = FOps.size();
    Emit(opEqual, prefix);
    if (a0 == a1) {
      Emit(opInsert, b1 - b0);
    } else if (b0 == b1) {
      Emit(opDelete, a1 - a0);
    } else {
      int32_t x = 0, y = 0;
      if (!Bisect(a0, a1, b0, b1, ATop ? FLimit : -1, x, y)) {
        FOps.resize(mark);
        return false;
      }
      // The results can be ignored: without a limit neither Diff nor Bisect returns false. Both
      // calls come after Bisect has handed out x and y, since they overwrite FV1 and FV2.
      Diff(a0, a0 + x, b0, b0 + y, false);
      Diff(a0 + x, a1, b0 + y, b1, false);
    }
    Emit(opEqual, suffix);
    return true;
  }

  // The point where a shortest path crosses the middle; ALimit >= 0 bounds its length.
  bool Bisect(int32_t a0, int32_t a1, int32_t b0, int32_t b1, int32_t ALimit, int32_t& AX, int32_t& AY) {
    const int32_t n = a1 - a0, m = b1 - b0;
    // Paths meet by step ceil(D / 2); one step more keeps the odd totals in reach.
    int32_t maxD = (n + m + 1) / 2 + 1;
    // A limit of 5 allows 4 rounds, d = 0 to 3: the forward search of round 3 can still report a
    // path of 2 * 3 - 1 = 5 edits.
    if (ALimit >= 0) maxD = std::min(maxD, (ALimit + 1) / 2 + 1);
    // Shifts diagonals to array indices. Round d reads the neighbours k - 1 and k + 1, so there is
    // one spare slot beyond each outermost diagonal.
    const int32_t off = maxD + 1;
    FV1.assign(static_cast<size_t>(2 * maxD + 3), -1);
    FV2.assign(static_cast<size_t>(2 * maxD + 3), -1);
    // Seeds round 0: diagonal 0 takes its x from diagonal 1 and so starts at 0.
    FV1[off + 1] = 0;
    FV2[off + 1] = 0;
    const int32_t delta = n - m;
    // The number of edits has the same parity as n - m. If it is odd, the paths can first meet
    // during a forward step, otherwise during a backward one, so each loop tests for a meeting in
    // its own case.
    const bool front = (delta & 1) != 0;
    int32_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    for (int32_t d = 0; d < maxD; ++d) {
      for (int32_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        // Takes the neighbour that got further: from k + 1 with x unchanged, which inserts an
        // element of B, or from k - 1 with x one higher, which deletes an element of A. The
        // outermost diagonals have one neighbour only.
        int32_t x1 = (k1 == -d || (k1 != d && FV1[off + k1 - 1] < FV1[off + k1 + 1])) ? FV1[off + k1 + 1]
                                                                                      : FV1[off + k1 - 1] + 1;
        int32_t y1 = x1 - k1;
        while (x1 < n && y1 < m && FA[a0 + x1] == FB[b0 + y1]) ++x1, ++y1;
        FV1[off + k1] = x1;
        // This diagonal has left the grid on the right; later rounds skip it and those beyond it.
        // The case below does the same for the bottom edge.
        if (x1 > n) {
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          // Backward diagonals count from the other corner, so forward diagonal k1 is backward
          // diagonal delta - k1.
          const int32_t k2 = delta - k1;
          if (k2 >= -maxD && k2 <= maxD && FV2[off + k2] != -1 && x1 >= n - FV2[off + k2]) {
            // A meeting in a forward step of round d means 2d - 1 edits, since the backward side
            // has done one round less. In a backward step both sides have done d, hence 2d below.
            if (ALimit >= 0 && 2 * d - 1 > ALimit) return false;
            AX = x1, AY = y1;
            return true;
          }
        }
      }
      for (int32_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        int32_t x2 = (k2 == -d || (k2 != d && FV2[off + k2 - 1] < FV2[off + k2 + 1])) ? FV2[off + k2 + 1]
                                                                                      : FV2[off + k2 - 1] + 1;
        int32_t y2 = x2 - k2;
        while (x2 < n && y2 < m && FA[a1 - 1 - x2] == FB[b1 - 1 - y2]) ++x2, ++y2;
        FV2[off + k2] = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          const int32_t k1 = delta - k2;
          if (k1 >= -maxD && k1 <= maxD && FV1[off + k1] != -1) {
            const int32_t x1 = FV1[off + k1];
            if (x1 >= n - x2) {
              if (ALimit >= 0 && 2 * d > ALimit) return false;
              // The split is given as the forward coordinates in both loops, so the callers need
              // not know which search found it.
              AX = x1, AY = x1 - k1;
              return true;
            }
          }
        }
      }
    }
    if (ALimit >= 0) return false;
    // No common element at all: deleting everything, then inserting, is the shortest way.
    AX = n, AY = 0;
    return true;
  }

  const std::vector<int32_t>& FA;
  const std::vector<int32_t>& FB;
  std::vector<TOp>& FOps;
  std::vector<int32_t> FV1, FV2;  // reused: only one bisection runs at a time
  int32_t FLimit = 0;
};

// ---------------------------------------------------------------------------------------
// Raster cells

// Maps a point of the rendered page (points from its top-left corner, after the page's
// rotation) back to user space of the page.
TpdfPoint RasterToUser(const TpdfRect& ACrop, int32_t ARotate, double U, double V) {
  // U runs right and V down on the rendered page, while user space has y upwards. On an unrotated
  // 600 by 800 page at the origin, (10, 20) becomes (10, 780). At 90 degrees the rendered top-left
  // corner is the bottom-left corner of the crop box, so V moves along x and U along y.
  const double w = ACrop.Width(), h = ACrop.Height();
  switch (ARotate) {
    case 90: return {ACrop.Left + V, ACrop.Bottom + U};
    case 180: return {ACrop.Left + w - U, ACrop.Bottom + V};
    case 270: return {ACrop.Left + w - V, ACrop.Bottom + h - U};
    default: return {ACrop.Left + U, ACrop.Bottom + h - V};
  }
}

// Marks each cell with at least one clearly different pixel, then joins touching cells and returns
// one bounding box per group in user space. Both buffers must hold AWidth * AHeight pixels of 4
// bytes; PdfCompareRasters checks that before the call.
std::vector<TpdfRect> DifferingRegions(const TBytes& AOld, const TBytes& ANew, int32_t AWidth, int32_t AHeight,
                                       const TpdfRect& ACrop, int32_t ARotate) {
  // Rounded up, so a partial cell at the right or bottom edge counts: 413 pixels make 69 columns.
  const int32_t cols = (AWidth + kCell - 1) / kCell, rows = (AHeight + kCell - 1) / kCell;
  std::vector<uint8_t> differs(static_cast<size_t>(cols) * rows, 0);
  for (int32_t y = 0; y < AHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * AWidth * 4;
    uint8_t* cellRow = differs.data() + static_cast<size_t>(y / kCell) * cols;
    for (int32_t x = 0; x < AWidth; ++x) {
      uint8_t& cell = cellRow[x / kCell];
      // One pixel is enough to mark a cell, so the rest of its pixels need no comparison.
      if (cell) continue;
      const size_t p = row + static_cast<size_t>(x) * 4;
      // The fourth byte of the pixel is not compared. Differences of 30 in each of the three
      // channels sum to 90 and are still tolerated; 91 marks the cell.
      const int32_t sum = std::abs(AOld[p] - ANew[p]) + std::abs(AOld[p + 1] - ANew[p + 1]) +
                          std::abs(AOld[p + 2] - ANew[p + 2]);
      if (sum > kCellThreshold) cell = 1;
    }
  }
  std::vector<TpdfRect> rects;
  std::vector<uint8_t> visited(differs.size(), 0);
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < cols * rows; ++start) {
    if (!differs[start] || visited[start]) continue;
    // A cell is marked as visited when pushed, not when popped; otherwise several neighbours could
    // push the same cell.
    visited[start] = 1;
    stack.push_back(start);
    int32_t minC = cols, maxC = -1, minR = rows, maxR = -1;
    while (!stack.empty()) {
      const int32_t c = stack.back();
      stack.pop_back();
      const int32_t cx = c % cols, cy = c / cols;
      minC = std::min(minC, cx), maxC = std::max(maxC, cx);
      minR = std::min(minR, cy), maxR = std::max(maxR, cy);
      // All eight neighbours count, so cells that touch only at a corner belong to the same
      // region.
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = cx + dx, ny = cy + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
          const int32_t n = ny * cols + nx;
          if (!differs[n] || visited[n]) continue;
          visited[n] = 1;
          stack.push_back(n);
        }
    }
    // Columns 2 to 4 run from 2 * 6 * 1.44 = 17.28 to (24 + 6) * 1.44 = 43.2 points: the end is
    // the far edge of the last cell, not its start.
    const double u0 = minC * kCell * kPointsPerPixel, u1 = (maxC * kCell + kCell) * kPointsPerPixel;
    const double v0 = minR * kCell * kPointsPerPixel, v1 = (maxR * kCell + kCell) * kPointsPerPixel;
    // Opposite corners of the box; which of them is the lower left one depends on the rotation.
    const TpdfPoint p = RasterToUser(ACrop, ARotate, u0, v0), q = RasterToUser(ACrop, ARotate, u1, v1);
    rects.push_back(TpdfRect::Create(p.X, p.Y, q.X, q.Y));
  }
  return rects;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Result

int32_t TpdfCompareResult::Inserted() const {
  return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), [](auto& c) { return c.Kind == ckInserted; }));
}
int32_t TpdfCompareResult::Deleted() const {
  return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), [](auto& c) { return c.Kind == ckDeleted; }));
}
int32_t TpdfCompareResult::Changed() const {
  return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), [](auto& c) { return c.Kind == ckChanged; }));
}
// A page pair carries -1 on the side where the page does not exist, so a missing old page means an
// inserted one.
int32_t TpdfCompareResult::PagesInserted() const {
  return static_cast<int32_t>(std::count_if(Pages.begin(), Pages.end(), [](auto& p) { return p.OldPage < 0; }));
}
int32_t TpdfCompareResult::PagesDeleted() const {
  return static_cast<int32_t>(std::count_if(Pages.begin(), Pages.end(), [](auto& p) { return p.NewPage < 0; }));
}
// Without a raster callable Visual is empty, and the answer then rests on text and pages alone.
bool TpdfCompareResult::Identical() const {
  return Text.empty() && Visual.empty() && PagesInserted() == 0 && PagesDeleted() == 0;
}

// ---------------------------------------------------------------------------------------
// Word model

std::unique_ptr<TDocWords> PdfCollectWords(TpdfDocument* ADocument) {
  auto words = std::make_unique<TDocWords>();
  TpdfTextExtractor extractor(ADocument);
  const int32_t count = ADocument->PageCount();
  for (int32_t p = 0; p < count; ++p) {
    PdfProgress(p, count);
    TpdfPage* page = ADocument->GetPage(p);
    words->Texts.push_back(extractor.Extract(page));
    extractor.ReleasePage(page);
    const std::u16string& text = words->Texts.back()->Text();
    // Reset for each page, so a line does not continue across a page break.
    bool newLine = true;
    size_t i = 0;
    while (i < text.size()) {
      int32_t units = 1;
      char32_t c = CodePointAt(text, i, units);
      if (c == 0x0A || c == 0x0D) {
        newLine = true;
        i += units;
        continue;
      }
      if (IsWordSpace(c)) {
        i += units;
        continue;
      }
      const size_t start = i;
      while (i < text.size()) {
        c = CodePointAt(text, i, units);
        // Leaves i on the space, so that a line break ending the word is still seen by the outer
        // loop.
        if (IsWordSpace(c)) break;
        i += units;
      }
      // A line is opened by its first word and not by the break itself. Blank lines therefore
      // leave no entry, and each entry of LineTexts has a first word at the same index in
      // LineFirst.
      if (newLine) {
        words->LineTexts.emplace_back();
        words->LineFirst.push_back(static_cast<int32_t>(words->Words.size()));
        newLine = false;
      }
      TWord w;
      w.Text = Utf16ToUtf8(std::u16string_view(text).substr(start, i - start));
      w.Page = p;
      w.Start = static_cast<int32_t>(start);
      w.Len = static_cast<int32_t>(i - start);
      w.Line = static_cast<int32_t>(words->LineTexts.size()) - 1;
      std::string& line = words->LineTexts.back();
      // Words are joined with one space whatever separated them in the text, so differences in
      // spacing alone do not make two lines differ.
      if (!line.empty()) line += ' ';
      line += w.Text;
      words->Words.push_back(std::move(w));
    }
  }
  return words;
}

std::vector<int32_t> PdfInternTexts(const std::vector<std::string>& ATexts,
                                    std::unordered_map<std::string, int32_t>& AIds) {
  std::vector<int32_t> out;
  out.reserve(ATexts.size());
  for (const std::string& s : ATexts) {
    // Passing the same AIds for both versions is what makes the numbers comparable: old "a", "b",
    // "a" gives 0, 1, 0, and new "b", "c" then gives 1, 2. The numbers are dense because the size
    // is taken before the insertion.
    auto [it, added] = AIds.try_emplace(s, static_cast<int32_t>(AIds.size()));
    out.push_back(it->second);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Shortest edit script

bool PdfDiffSequences(const std::vector<int32_t>& A, const std::vector<int32_t>& B, int32_t AMaxEdits,
                      std::vector<TOp>& AOps, int64_t ATraceBudget) {
  AOps.clear();
  const int32_t n = static_cast<int32_t>(A.size()), m = static_cast<int32_t>(B.size());
  // The sum is formed in 64 bits, and a negative AMaxEdits counts as 0, which accepts equal
  // sequences only.
  const int32_t maxD = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(int64_t(n) + m, AMaxEdits)));
  const int32_t off = maxD + 1;
  std::vector<int32_t> v(static_cast<size_t>(2 * maxD + 3), 0);
  // Step d reads only the diagonals -(d-1)..d-1 of step d-1, so its trace is that band of d
  // values (the state before the step); the band of step d starts at d(d-1)/2.
  std::vector<int32_t> trace;
  int32_t last = -1;
  for (int32_t d = 0; d <= maxD && last < 0; ++d) {
    if (d > 0) {
      // The trace grows with the square of the edits: 20000 of them would take about 200 million
      // entries, or 800 MB. Once the next band would exceed the budget in bytes, the search starts
      // over with the method that needs no trace.
      if ((static_cast<int64_t>(trace.size()) + d) * int64_t(sizeof(int32_t)) > ATraceBudget) {
        trace = {};
        v = {};
        return TLinearDiff(A, B, AOps).Run(maxD);
      }
      for (int32_t k = -(d - 1); k <= d - 1; k += 2) trace.push_back(v[off + k]);
    }
    // Step d writes diagonals of its own parity and reads those of the other, so v can be updated
    // in place without losing values of the previous step.
    for (int32_t k = -d; k <= d; k += 2) {
      int32_t x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      int32_t y = x - k;
      while (x < n && y < m && A[x] == B[y]) ++x, ++y;
      v[off + k] = x;
      if (x >= n && y >= m) {
        last = d;
        break;
      }
    }
  }
  if (last < 0) return false;
  auto traced = [&](int32_t d, int32_t k) {
    if (d == 0) return 0;  // the initial V: 0 everywhere
    // Bands hold every second diagonal. For d = 4 the band starts at index 6 with k = -3, -1, 1,
    // 3, so k = 1 is found at 6 + (1 + 3) / 2 = 8.
    return trace[static_cast<size_t>(d) * (d - 1) / 2 + (k + d - 1) / 2];
  };
  int32_t x = n, y = m;
  for (int32_t d = last; d >= 0; --d) {
    const int32_t k = x - y;
    // Must make the same choice as the forward loop, including the case of equal values, or the
    // walk would follow a path that was not taken.
    const int32_t prev = (k == -d || (k != d && traced(d, k - 1) < traced(d, k + 1))) ? k + 1 : k - 1;
    const int32_t prevX = traced(d, prev), prevY = prevX - prev;
    // Undoes the run of equal elements first, because it came after the edit in this step. For d =
    // 0 the previous point is (0, -1), so the loop runs back to the start.
    while (x > prevX && y > prevY) {
      AOps.push_back(opEqual);
      --x, --y;
    }
    // If x is unchanged, the step consumed an element of B alone, which is an insertion.
    if (d > 0) AOps.push_back(x == prevX ? opInsert : opDelete);
    x = prevX, y = prevY;
  }
  std::reverse(AOps.begin(), AOps.end());
  return true;
}

// ---------------------------------------------------------------------------------------
// Page matching

namespace {

// The similar pages of each old page, ascending. Similar pages share at least 0.39 of the
// smaller page's words, so with the words of every page ordered rarest first, two similar
// pages share a word within the first part of each (all but 0.39 of it, plus one): only
// pages that do are compared, which keeps words found on every page from making this
// quadratic.
std::vector<std::vector<int32_t>> SimilarPages(const std::vector<std::vector<int32_t>>& AOld,
                                               const std::vector<std::vector<int32_t>>& ANew, size_t AWordCount) {
  std::vector<int32_t> frequency(AWordCount, 0);
  for (const auto* sets : {&AOld, &ANew})
    for (const auto& set : *sets)
      for (int32_t w : set) ++frequency[w];
  auto rarestFirst = [&frequency](const std::vector<int32_t>& ASet) {
    std::vector<int32_t> r = ASet;
    // Ties are broken by number so that every page uses the same total order. The argument that
    // two similar pages share a word in their first parts holds only then.
    std::sort(r.begin(), r.end(), [&frequency](int32_t A, int32_t B) {
      return frequency[A] != frequency[B] ? frequency[A] < frequency[B] : A < B;
    });
    return r;
  };
  auto prefix = [](size_t ASize) {
    // A page of 10 words has an overlap of 3 and a first part of 8. Rounding down and using 0.39
    // instead of 0.4 both make the first part longer, so rounding errors cannot lose a pair; the
    // exact test follows below.
    const size_t overlap = std::max<size_t>(1, static_cast<size_t>(0.39 * static_cast<double>(ASize)));
    return ASize - std::min(overlap, ASize) + 1;
  };
  const int32_t nn = static_cast<int32_t>(ANew.size());
  std::vector<std::vector<int32_t>> postings(AWordCount);
  std::vector<int32_t> emptyNew;
  for (int32_t j = 0; j < nn; ++j) {
    if (ANew[j].empty()) emptyNew.push_back(j);
    const std::vector<int32_t> ordered = rarestFirst(ANew[j]);
    for (size_t k = 0; k < ordered.size() && k < prefix(ordered.size()); ++k) postings[ordered[k]].push_back(j);
  }
  std::vector<std::vector<int32_t>> out(AOld.size());
  // seen[j] stores the last old page that listed j, which removes duplicate candidates without
  // clearing the array for each page.
  std::vector<int32_t> seen(static_cast<size_t>(nn), -1), candidates;
  for (size_t i = 0; i < AOld.size(); ++i) {
    const std::vector<int32_t>& a = AOld[i];
    // Both empty: similarity 1; one empty: 0.
    if (a.empty()) {
      out[i] = emptyNew;
      continue;
    }
    candidates.clear();
    const std::vector<int32_t> ordered = rarestFirst(a);
    for (size_t k = 0; k < ordered.size() && k < prefix(ordered.size()); ++k)
      for (int32_t j : postings[ordered[k]])
        if (seen[j] != static_cast<int32_t>(i)) {
          seen[j] = static_cast<int32_t>(i);
          candidates.push_back(j);
        }
    std::sort(candidates.begin(), candidates.end());
    for (int32_t j : candidates) {
      const std::vector<int32_t>& b = ANew[j];
      size_t shared = 0;
      for (size_t x = 0, y = 0; x < a.size() && y < b.size();) {
        if (a[x] < b[y]) ++x;
        else if (b[y] < a[x]) ++y;
        else ++shared, ++x, ++y;
      }
      const double sa = static_cast<double>(a.size()), sb = static_cast<double>(b.size()), inter = static_cast<double>(shared);
      // Pages of 10 and 8 words that share 6 reach 6 / 12 = 0.5 and match; with 5 shared it is 5 /
      // 13 = 0.38 and they do not.
      if (inter / (sa + sb - inter) >= kMatchSimilarity) out[i].push_back(j);
    }
  }
  return out;
}

}  // namespace

// Returns both page sequences merged in order, with paired pages in one entry and -1 for the
// missing side. Pairs never cross, so a page that moved can show up as removed in one place and
// new in another. If old 0 matches new 0 and old 1 matches new 2, the result is (0, 0), (-1, 1),
// (1, 2).
std::vector<TpdfPageMatch> PdfMatchPages(const TDocWords& AOld, const TDocWords& ANew, int32_t AOldCount,
                                         int32_t ANewCount) {
  const int32_t no = std::max(0, AOldCount), nn = std::max(0, ANewCount);
  // The distinct words of each page as interned numbers (one dictionary for both versions).
  std::unordered_map<std::string, int32_t> ids;
  auto pageSets = [&ids](const TDocWords& AWords, int32_t ACount) {
    std::vector<std::vector<int32_t>> sets(static_cast<size_t>(ACount));
    for (const TWord& w : AWords.Words) {
      if (w.Page < 0 || w.Page >= ACount) continue;
      auto [it, added] = ids.try_emplace(w.Text, static_cast<int32_t>(ids.size()));
      sets[w.Page].push_back(it->second);
    }
    for (auto& s : sets) {
      std::sort(s.begin(), s.end());
      // Only which words occur matters, not how often; unique needs the sorted order made in the
      // line above.
      s.erase(std::unique(s.begin(), s.end()), s.end());
    }
    return sets;
  };
  const auto oldSets = pageSets(AOld, no), newSets = pageSets(ANew, nn);
  const std::vector<std::vector<int32_t>> similar = SimilarPages(oldSets, newSets, ids.size());

  // The longest common subsequence over the similar pairs, from the last old page up: L(i, j)
  // is the number of entries of D not below j, where D[k] is the last new page from which
  // k + 1 pairs can still be made. Row i differs from row i + 1 in one entry per similar
  // pair at most; the changes are logged so the walk below can step back through the rows
  // without a table of old count times new count.
  std::vector<int32_t> D;
  struct TChange {
    int32_t K, Old, New;  // Old -1: the entry was appended
  };
  std::vector<TChange> log;
  std::vector<size_t> rowStart(static_cast<size_t>(no) + 1, 0);
  // D is strictly falling, so the number of entries not below AJ can be found by bisection.
  auto countFrom = [&D](int32_t AJ) {
    return static_cast<int32_t>(std::partition_point(D.begin(), D.end(), [AJ](int32_t v) { return v >= AJ; }) - D.begin());
  };
  for (int32_t i = no - 1; i >= 0; --i) {
    rowStart[i + 1] = log.size();
    // Ascending: a change made for one pair lies below every later pair's look-up.
    for (int32_t j : similar[i]) {
      // Pairing old page i with new page j can be followed by k further pairs on later pages. With
      // D = 5, 2 and j = 3, k is 1 and the 2 becomes 3, as two pairs can now start from page 3.
      // With j = 1 instead, k is 2 and 1 is appended.
      const int32_t k = countFrom(j + 1);
      if (k == static_cast<int32_t>(D.size())) {
        log.push_back({k, -1, j});
        D.push_back(j);
      } else {
        log.push_back({k, D[k], j});
        D[k] = j;
      }
    }
  }
  rowStart[0] = log.size();
  // The changes of row i are log[rowStart[i + 1], rowStart[i]), their K never rising.
  auto undoRow = [&](int32_t AI) {
    // Backwards, because an entry can change more than once within a row, and its oldest logged
    // value has to be the last one restored.
    for (size_t c = rowStart[AI]; c-- > rowStart[AI + 1];) {
      if (log[c].Old < 0) D.pop_back();
      else D[log[c].K] = log[c].Old;
    }
  };
  // L(i, j) while D holds row i + 1.
  auto rowAbove = [&](int32_t AI, int32_t AJ) {
    const int32_t c = countFrom(AJ);
    const auto first = log.begin() + static_cast<std::ptrdiff_t>(rowStart[AI + 1]);
    const auto last = log.begin() + static_cast<std::ptrdiff_t>(rowStart[AI]);
    // The last change of entry c holds the entry's value in row i.
    auto it = std::partition_point(first, last, [c](const TChange& x) { return x.K >= c; });
    // A row exceeds the one after it by at most one pair, so only entry c needs to be looked at:
    // if it was raised to AJ or more in this row, the count is c + 1.
    return (it != first && (it - 1)->K == c && (it - 1)->New >= AJ) ? c + 1 : c;
  };
  auto isSimilar = [&similar](int32_t AI, int32_t AJ) {
    return std::binary_search(similar[AI].begin(), similar[AI].end(), AJ);
  };

  std::vector<TpdfPageMatch> out;
  out.reserve(static_cast<size_t>(no) + nn);
  int32_t i = 0, j = 0;
  // The build ends with D holding row 0. The walk needs row i + 1, so one row is undone here and
  // another each time i advances.
  if (no > 0) undoRow(0);
  while (i < no || j < nn) {
    // A similar pair always lies on a longest chain: L(i, j) = L(i + 1, j + 1) + 1.
    if (i < no && j < nn && isSimilar(i, j)) {
      out.push_back({i++, j++});
      if (i < no) undoRow(i);
    } else if (j >= nn) {
      out.push_back({i++, -1});
    } else if (i >= no) {
      out.push_back({-1, j++});
    } else if (rowAbove(i, j + 1) < countFrom(j)) {
      out.push_back({i++, -1});
      if (i < no) undoRow(i);
    } else {
      out.push_back({-1, j++});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Text comparison

std::string PdfWordRangeText(const TDocWords& AWords, int32_t AFirst, int32_t ALast) {
  std::string out;
  // Both ends are limited to the existing words, so an oversized range yields the words that are
  // there.
  for (int32_t i = std::max(AFirst, 0); i <= ALast && i < static_cast<int32_t>(AWords.Words.size()); ++i) {
    if (!out.empty()) out += ' ';
    out += AWords.Words[i].Text;
  }
  return out;
}

// Covers the part of the range on the page of its first word. For a range from page 3 to page 4,
// APage is 3 and the quads end with the last word on that page, although the change's text holds
// all the words.
std::vector<TpdfQuad> PdfWordQuads(const TDocWords& AWords, int32_t AFirst, int32_t ALast, int32_t& APage) {
  APage = -1;
  const int32_t count = static_cast<int32_t>(AWords.Words.size());
  if (!(AFirst >= 0 && ALast >= AFirst && AFirst < count)) return {};
  const TWord& first = AWords.Words[AFirst];
  int32_t end = first.Start + first.Len;
  for (int32_t i = AFirst + 1; i <= ALast && i < count && AWords.Words[i].Page == first.Page; ++i)
    end = AWords.Words[i].Start + AWords.Words[i].Len;
  APage = first.Page;
  if (first.Page < 0 || first.Page >= static_cast<int32_t>(AWords.Texts.size()) || !AWords.Texts[first.Page]) return {};
  return AWords.Texts[first.Page]->QuadsFor(first.Start, end - first.Start);
}

void PdfAddTextChange(std::vector<TpdfTextChange>& AChanges, const TDocWords& AOld, const TDocWords& ANew,
                      int32_t AOldFirst, int32_t AOldLast, int32_t ANewFirst, int32_t ANewLast) {
  TpdfTextChange c;
  const bool oldEmpty = AOldLast < AOldFirst, newEmpty = ANewLast < ANewFirst;
  // Both ranges empty would count as an insertion, so the callers pass at least one that is not.
  c.Kind = oldEmpty ? ckInserted : newEmpty ? ckDeleted : ckChanged;
  c.OldText = oldEmpty ? std::string() : PdfWordRangeText(AOld, AOldFirst, AOldLast);
  c.NewText = newEmpty ? std::string() : PdfWordRangeText(ANew, ANewFirst, ANewLast);
  // Runs that differ only in how their words were cut (a tagged copy splits text anew) read
  // the same: no change to report.
  if (c.Kind == ckChanged && c.OldText == c.NewText) return;
  if (!oldEmpty) c.OldQuads = PdfWordQuads(AOld, AOldFirst, AOldLast, c.OldPage);
  if (!newEmpty) c.NewQuads = PdfWordQuads(ANew, ANewFirst, ANewLast, c.NewPage);
  const int32_t newCount = static_cast<int32_t>(ANew.Words.size());
  if (c.Kind == ckDeleted && newCount > 0) {
    // Anchored at the first new word after the deleted text, or the last word of all.
    const int32_t anchor = std::clamp(ANewFirst, 0, newCount - 1);
    c.NewQuads = PdfWordQuads(ANew, anchor, anchor, c.NewPage);
  }
  AChanges.push_back(std::move(c));
}

namespace {

// Calls AOnBlock(oldStart, oldEnd, newStart, newEnd) for every maximal run of edits.
template <typename F>
void ForEachBlock(const std::vector<TOp>& AOps, F&& AOnBlock) {
  // Ends are exclusive, and insertions and deletions within a run are combined whatever their
  // order: equal, delete, delete, insert, equal gives one block (1, 3, 1, 2).
  int32_t oi = 0, ni = 0;
  size_t i = 0;
  while (i < AOps.size()) {
    if (AOps[i] == opEqual) {
      ++oi, ++ni, ++i;
      continue;
    }
    const int32_t os = oi, ns = ni;
    for (; i < AOps.size() && AOps[i] != opEqual; ++i) {
      if (AOps[i] == opDelete) ++oi;
      else ++ni;
    }
    AOnBlock(os, oi, ns, ni);
  }
}

}  // namespace

// Refines one changed run of lines. Both ranges must lie within the word lists, because the words
// are read here without a bounds check.
void PdfDiffWordRange(const TDocWords& AOld, const TDocWords& ANew, int32_t AOldFirst, int32_t AOldLast,
                      int32_t ANewFirst, int32_t ANewLast, std::vector<TpdfTextChange>& AChanges) {
  std::vector<std::string> oldTexts, newTexts;
  for (int32_t i = AOldFirst; i <= AOldLast; ++i) oldTexts.push_back(AOld.Words[i].Text);
  for (int32_t i = ANewFirst; i <= ANewLast; ++i) newTexts.push_back(ANew.Words[i].Text);
  std::unordered_map<std::string, int32_t> ids;
  const std::vector<int32_t> a = PdfInternTexts(oldTexts, ids), b = PdfInternTexts(newTexts, ids);
  oldTexts = {};
  newTexts = {};
  std::vector<TOp> ops;
  if (!PdfDiffSequences(a, b, kMaxWordEdits, ops)) {
    PdfAddTextChange(AChanges, AOld, ANew, AOldFirst, AOldLast, ANewFirst, ANewLast);
    return;
  }
  ForEachBlock(ops, [&](int32_t os, int32_t oe, int32_t ns, int32_t ne) {
    // The - 1 turns exclusive ends into inclusive ones, so an empty side becomes last = first - 1:
    // with ANewFirst 10 and ns = ne = 2 it is 12 to 11.
    PdfAddTextChange(AChanges, AOld, ANew, AOldFirst + os, AOldFirst + oe - 1, ANewFirst + ns, ANewFirst + ne - 1);
  });
}

// Lines narrow the text down to changed runs, and only those are compared word by word. Text that
// merely wrapped differently shows up as changed lines, but its words are equal, so it adds no
// change.
std::vector<TpdfTextChange> PdfCompareText(const TDocWords& AOld, const TDocWords& ANew) {
  std::vector<TpdfTextChange> changes;
  std::unordered_map<std::string, int32_t> ids;
  const std::vector<int32_t> a = PdfInternTexts(AOld.LineTexts, ids), b = PdfInternTexts(ANew.LineTexts, ids);
  ids = {};
  std::vector<TOp> ops;
  const int32_t oldWords = static_cast<int32_t>(AOld.Words.size()), newWords = static_cast<int32_t>(ANew.Words.size());
  if (!PdfDiffSequences(a, b, kMaxLineEdits, ops)) {
    // With the limit passed, all the text is reported as one change; two texts without words would
    // make an empty one.
    if (oldWords > 0 || newWords > 0) PdfAddTextChange(changes, AOld, ANew, 0, oldWords - 1, 0, newWords - 1);
    return changes;
  }
  auto firstWord = [](const TDocWords& W, int32_t ALine) {
    return ALine < static_cast<int32_t>(W.LineFirst.size()) ? W.LineFirst[ALine] : static_cast<int32_t>(W.Words.size());
  };
  ForEachBlock(ops, [&](int32_t os, int32_t oe, int32_t ns, int32_t ne) {
    const int32_t of = firstWord(AOld, os), ol = firstWord(AOld, oe) - 1;
    const int32_t nf = firstWord(ANew, ns), nl = firstWord(ANew, ne) - 1;
    // With words on one side only there is nothing to compare, so it is a plain insertion or
    // deletion.
    if (ol < of || nl < nf) PdfAddTextChange(changes, AOld, ANew, of, ol, nf, nl);
    else PdfDiffWordRange(AOld, ANew, of, ol, nf, nl, changes);
  });
  return changes;
}

// ---------------------------------------------------------------------------------------
// Raster comparison

std::vector<TpdfVisualChange> PdfCompareRasters(TpdfDocument* AOldDocument, TpdfDocument* ANewDocument,
                                                const std::vector<TpdfPageMatch>& APages,
                                                const TpdfPageRaster& ARaster) {
  std::vector<TpdfVisualChange> out;
  if (!ARaster) return out;
  auto usable = [](const TBytes& R, int32_t w, int32_t h) {
    // A callable that claims more pixels than it returns gives no raster.
    return !R.empty() && w > 0 && h > 0 && R.size() == static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  };
  for (const TpdfPageMatch& m : APages) {
    if (m.OldPage < 0 || m.NewPage < 0) continue;
    int32_t ow = 0, oh = 0, nw = 0, nh = 0;
    const TBytes oldPixels = ARaster(AOldDocument, m.OldPage, kRasterDpi, ow, oh);
    const TBytes newPixels = ARaster(ANewDocument, m.NewPage, kRasterDpi, nw, nh);
    // Pages rendered at different sizes have no matching pixels and are passed over without an
    // entry, as are pages whose raster is unusable.
    if (!usable(oldPixels, ow, oh) || !usable(newPixels, nw, nh) || ow != nw || oh != nh) continue;
    TpdfPage* page = ANewDocument->GetPage(m.NewPage);
    // The regions are placed with the new page's crop box and rotation, because the report draws
    // them on the imported new pages.
    std::vector<TpdfRect> rects = DifferingRegions(oldPixels, newPixels, nw, nh, page->CropBox(), page->Rotate());
    if (!rects.empty()) out.push_back({m.OldPage, m.NewPage, std::move(rects)});
  }
  return out;
}

TpdfCompareResult PdfCompare(TpdfDocument* AOldDocument, TpdfDocument* ANewDocument, const TpdfPageRaster& ARaster) {
  TpdfCompareResult result;
  std::unique_ptr<TDocWords> oldWords = PdfCollectWords(AOldDocument);
  std::unique_ptr<TDocWords> newWords = PdfCollectWords(ANewDocument);
  result.Pages = PdfMatchPages(*oldWords, *newWords, AOldDocument->PageCount(), ANewDocument->PageCount());
  result.Text = PdfCompareText(*oldWords, *newWords);
  // The remaining step needs just the page pairs, so both word models go before the pages are
  // rendered. The changes hold their own texts and quads by now.
  oldWords.reset();
  newWords.reset();
  result.Visual = PdfCompareRasters(AOldDocument, ANewDocument, result.Pages, ARaster);
  return result;
}

// ---------------------------------------------------------------------------------------
// Summary and report

std::string PdfShortenText(const std::string& S, int32_t AMax) {
  const std::u32string cps = Utf8ToUtf32(S);
  // Counts code points rather than bytes, so a multi-byte character is not cut in half. The
  // ellipsis is part of the limit: "abcdefg" with AMax 5 becomes "abcd" plus the ellipsis.
  if (static_cast<int64_t>(cps.size()) <= AMax) return S;
  // Has to come before the subtraction below, where a limit of 0 would wrap round and keep the
  // whole text.
  if (AMax <= 0) return {};
  return Utf32ToUtf8(std::u32string_view(cps).substr(0, static_cast<size_t>(AMax) - 1)) + "\xE2\x80\xA6";
}

std::string PdfCompareSummary(const TpdfCompareResult& AResult) {
  if (AResult.Identical()) return RtlTr("Keine Unterschiede gefunden.");
  std::string out;
  auto line = [&out](const std::string& s) {
    out += s;
    out += '\n';
  };
  line(RtlTrFmt("Text: %d eingefügt, %d gelöscht, %d geändert",
              {AResult.Inserted(), AResult.Deleted(), AResult.Changed()}));
  line(RtlTrFmt("Seiten: %d eingefügt, %d entfernt", {AResult.PagesInserted(), AResult.PagesDeleted()}));
  line(RtlTrFmt("Grafik: %d Seiten mit Abweichungen", {static_cast<int32_t>(AResult.Visual.size())}));
  line("");
  for (const TpdfPageMatch& p : AResult.Pages) {
    if (p.OldPage < 0) line(RtlTrFmt("Neue Seite %d", {p.NewPage + 1}));
    else if (p.NewPage < 0) line(RtlTrFmt("Seite %d der alten Fassung entfernt", {p.OldPage + 1}));
  }
  for (const TpdfTextChange& c : AResult.Text) {
    // Stored page indices start at 0, shown ones at 1. A deletion names its page in the old
    // version; the other kinds name the one in the new version.
    switch (c.Kind) {
      case ckInserted: line(RtlTrFmt("S. %d eingefügt: %s", {c.NewPage + 1, PdfShortenText(c.NewText, 120)})); break;
      case ckDeleted: line(RtlTrFmt("S. %d gelöscht: %s", {c.OldPage + 1, PdfShortenText(c.OldText, 120)})); break;
      case ckChanged:
        line(RtlTrFmt("S. %d geändert: %s → %s",
                    {c.NewPage + 1, PdfShortenText(c.OldText, 60), PdfShortenText(c.NewText, 60)}));
        break;
    }
  }
  for (const TpdfVisualChange& v : AResult.Visual)
    line(RtlTrFmt("S. %d: %d Bereich(e) grafisch verändert", {v.NewPage + 1, static_cast<int32_t>(v.Rects.size())}));
  // Removes the last line break, and the blank separator line if no details followed. The cast
  // keeps bytes of UTF-8 sequences from counting as negative and being cut off.
  size_t end = out.size();
  while (end > 0 && static_cast<unsigned char>(out[end - 1]) <= 0x20) --end;
  out.resize(end);
  return out;
}

namespace {

constexpr TpdfRect kCoverPage{0, 0, 595.28, 841.89};

void WriteCoverPage(TpdfDocument* ADocument, const std::string& ABody) {
  TpdfWriterFonts fonts;
  {
    TpdfCanvas canvas(&fonts, ADocument->GetPage(0));
    canvas.SetFont(fonts.System("Arial", true, false), 16);
    canvas.SetFillColor(0, 0, 0);
    canvas.Text(56, 780, "Vergleich");
    canvas.SetFont(fonts.System("Arial", false, false), 10);
    // Margins of 56 points on both sides leave 483.28 for the text.
    const double width = kCoverPage.Width() - 112;
    double y = 750;
    size_t from = 0;
    bool full = false;
    while (!full) {
      const size_t lf = ABody.find('\n', from);
      const std::string para = ABody.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
      std::vector<std::string> lines = canvas.WrapText(para, width);
      if (lines.empty()) lines.emplace_back();  // an empty paragraph is one empty line
      for (const std::string& l : lines) {
        // The baselines go from 750 down in steps of 13, which leaves room for 54 lines, empty
        // ones included.
        if (y < 56) {
          full = true;  // no continuation page: the rest of the summary is dropped
          break;
        }
        if (!l.empty()) canvas.Text(56, y, l);
        y -= 13;
      }
      if (lf == std::string::npos) break;
      from = lf + 1;
    }
    // The canvas is finished and, at the end of the inner block, destroyed before fonts.Finish
    // runs; it was given a pointer to fonts and draws nothing after that point.
    canvas.Finish();
  }
  fonts.Finish();
}

}  // namespace

std::unique_ptr<TpdfDocument> PdfCompareReport(TpdfDocument* /*AOldDocument*/, TpdfDocument* ANewDocument,
                                               const TpdfCompareResult& AResult, const std::string& AOldLabel,
                                               const std::string& ANewLabel) {
  auto doc = TpdfDocument::Create();
  // The cover takes index 0, so new page p is page p + 1 of the report. The annotations below rely
  // on this shift.
  doc->InsertPage(0, kCoverPage);
  WriteCoverPage(doc.get(), "Alt: " + AOldLabel + "\nNeu: " + ANewLabel + "\n\n" + PdfCompareSummary(AResult));
  const int32_t newCount = ANewDocument->PageCount();
  std::vector<int32_t> all(static_cast<size_t>(newCount));
  for (int32_t i = 0; i < newCount; ++i) all[i] = i;
  doc->ImportPages(ANewDocument, all, -1);

  TpdfAnnotator annotator(doc.get(), nullptr);
  annotator.SetAuthor("Vergleich");
  auto onPage = [newCount](int32_t p) { return p >= 0 && p < newCount; };
  for (const TpdfTextChange& c : AResult.Text) {
    // Marks can be placed only where the new version has a position. Skipping changes without
    // quads also guarantees that rects.front() exists in the deletion case.
    if (!onPage(c.NewPage) || c.NewQuads.empty()) continue;
    std::vector<TpdfRect> rects;
    for (const TpdfQuad& q : c.NewQuads) rects.push_back(q.Bounds());
    switch (c.Kind) {
      case ckInserted:
        annotator.AddMarkup(c.NewPage + 1, akHighlight, rects, TpdfColor::Create(0.3, 0.85, 0.35),
                            "Eingefügt: " + PdfShortenText(c.NewText, 500));
        break;
      case ckChanged:
        annotator.AddMarkup(c.NewPage + 1, akHighlight, rects, TpdfColor::Create(1.0, 0.65, 0.15),
                            "Geändert: " + PdfShortenText(c.OldText, 250) + " → " + PdfShortenText(c.NewText, 250));
        break;
      case ckDeleted: {
        // The quads of a deletion belong to its anchor word in the new text, so the caret stands
        // at that word's lower left corner. Its height follows the word but is at least 8 points.
        const TpdfRect& r = rects.front();
        annotator.AddCaret(c.NewPage + 1, TpdfPoint::Create(r.Left, r.Bottom), std::max(8.0, r.Top - r.Bottom),
                           "Gelöscht: " + PdfShortenText(c.OldText, 500), TpdfColor::Create(0.9, 0.15, 0.15));
        break;
      }
    }
  }
  for (const TpdfVisualChange& v : AResult.Visual) {
    if (!onPage(v.NewPage)) continue;
    for (const TpdfRect& r : v.Rects)
      annotator.AddShape(v.NewPage + 1, r.Inflate(2), false, TpdfColor::Create(0.2, 0.45, 0.95), 1);
  }
  for (const TpdfPageMatch& p : AResult.Pages) {
    // Pages that exist only in the old version have no place here; the summary on the cover is
    // where they are named.
    if (p.OldPage >= 0 || !onPage(p.NewPage)) continue;
    const TpdfRect crop = doc->GetPage(p.NewPage + 1)->CropBox();
    annotator.AddNote(p.NewPage + 1, TpdfPoint::Create(20, crop.Top - 20), "Neue Seite (nicht in der alten Fassung)",
                      TpdfColor::Create(0.3, 0.85, 0.35));
  }
  annotator.Finish();
  return doc;
}
