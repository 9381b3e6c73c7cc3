// Private types of zefPdf.StructTree shared by its source files: the analysed marked
// content of a page.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Text.h"

namespace zef::pdf::detail {

// A parent-tree array is indexed by MCID; MCIDs from a file may be as large as 2^31 - 1,
// and an array that long is gigabytes. Sequences above this stay out of the array, and
// new MCIDs are taken below it.
constexpr int32_t kMaxParentTreeMcid = 1 << 20;

// An MCID as a file gives it, truncated toward zero; false when it is no 32-bit number.
inline bool McidFromNumber(double AValue, int32_t& AMcid) {
  if (!std::isfinite(AValue)) return false;
  double t = std::trunc(AValue);
  if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) return false;
  AMcid = static_cast<int32_t>(t);
  return true;
}

// Key of the per-page tables: the page index in the high 32 bits, the owner in the low ones.
inline int64_t PageOwnerKey(int32_t APage, int32_t AOwner) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(APage)) << 32) |
                              static_cast<uint32_t>(AOwner));
}

// A union of rectangles, empty until the first one.
struct TBox {
  TpdfRect R;
  bool Valid = false;
  void Add(const TpdfRect& ARect) {
    if (!Valid) {
      R = ARect;
      Valid = true;
      return;
    }
    R.Left = std::min(R.Left, ARect.Left);
    R.Bottom = std::min(R.Bottom, ARect.Bottom);
    R.Right = std::max(R.Right, ARect.Right);
    R.Top = std::max(R.Top, ARect.Top);
  }
};

// One marked-content sequence of a page.
struct TContentEntry {
  std::vector<TpdfTextChar> Chars;
  TBox Box;
  bool TextDone = false;
  std::string Text;
};

// One analysed page; ordered by content key, so the keys come out ascending.
struct TPageContent {
  std::map<int64_t, TContentEntry> Entries;
  TContentEntry& Entry(int64_t AKey) { return Entries[AKey]; }
};

}  // namespace zef::pdf::detail
