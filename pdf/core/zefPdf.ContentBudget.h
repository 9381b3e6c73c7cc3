// The work one pass over page content may do, shared by the renderer and the text
// walker: a page that fans out through forms or patterns drawn many times stops here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct TpdfContentBudget {
  // Operators run in one pass, nested content included.
  static constexpr int64_t kMaxOps = 4000000;
  // A form or pattern cell costs this many operators on top of its own content.
  static constexpr int64_t kContentCost = 64;
  // Saves nested deeper than this are counted, not kept: real pages stay far below it.
  static constexpr size_t kMaxSaveDepth = 4096;

  // Content bytes one pass decodes and keeps: the page's own and every form, pattern and
  // glyph procedure it reaches (each decoded form stays cached for the pass).
  static constexpr int64_t kMaxContentBytes = int64_t{512} << 20;

  int64_t Ops = 0;
  int64_t Bytes = 0;
  int64_t BytesLeft() const { return std::max<int64_t>(0, kMaxContentBytes - Bytes); }
  // False once the pass has done more than its share.
  bool Spend(int64_t AUnits) {
    Ops += AUnits;
    return Ops <= kMaxOps;
  }
};
