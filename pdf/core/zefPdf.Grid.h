// Multilinear interpolation in a grid of samples, shared by sampled functions and the
// lookup tables of ICC profiles.
#pragma once

#include <cstdint>

namespace zef::pdf {

// The cell of a grid that holds one point: the sample index of its lower corner and, for
// each axis on which the point lies between two grid lines, the stride to the upper
// corner and the fraction towards it.
class TGridCell {
 public:
  // More input axes than any caller allows (sampled functions 12, ICC tables 8).
  static constexpr int kMaxAxes = 16;

  // One axis: the lower grid index, the fraction towards the next one (0 on a grid line)
  // and the axis's stride in samples.
  void AddAxis(int64_t AIndex, double AFrac, int64_t AStride) {
    FBase += AIndex * AStride;
    // Only the axes with a fraction add corners; the others contribute weight 1.
    if (AFrac > 0 && FActive < kMaxAxes) {
      FStride[FActive] = AStride;
      FFrac[FActive] = AFrac;
      ++FActive;
    }
  }

  // Calls AVisit(sample index, weight) for every corner of the cell whose weight is not 0.
  template <class TVisit>
  void ForEachCorner(TVisit&& AVisit) const {
    for (uint32_t mask = 0; mask < (1u << FActive); ++mask) {
      double w = 1;
      int64_t idx = FBase;
      for (int a = 0; a < FActive; ++a) {
        if (mask & (1u << a)) {
          w *= FFrac[a];
          idx += FStride[a];
        } else {
          w *= 1 - FFrac[a];
        }
      }
      if (w != 0) AVisit(idx, w);
    }
  }

 private:
  int64_t FBase = 0;
  int64_t FStride[kMaxAxes];
  double FFrac[kMaxAxes];
  int FActive = 0;
};

}  // namespace zef::pdf
