// Private types of zefPdf.StructTree shared by its source files: the analysed marked
// content of a page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/zefPdf.Text.h"
#include "pdf/zefPdf.Types.h"

namespace zef::pdf::detail {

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
