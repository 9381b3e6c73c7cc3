// The work one pass over page content may do, shared by the renderer and the text
// walker: a page that fans out through forms or patterns drawn many times stops here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Limits.h"

struct TpdfContentBudget {
  // The limits of one pass (their reasons are in zefPdf.Limits.h).
  static constexpr int64_t kMaxOps = TpdfContentLimits::kMaxOps;
  static constexpr int64_t kContentCost = TpdfContentLimits::kContentCost;
  static constexpr size_t kMaxSaveDepth = TpdfContentLimits::kMaxSaveDepth;
  static constexpr int64_t kMaxContentBytes = TpdfContentLimits::kMaxContentBytes;

  int64_t Ops = 0;
  int64_t Bytes = 0;
  int64_t BytesLeft() const { return std::max<int64_t>(0, kMaxContentBytes - Bytes); }
  // False once the pass has done more than its share.
  bool Spend(int64_t AUnits) {
    Ops += AUnits;
    return Ops <= kMaxOps;
  }
};
