// Image lists: numbered images that controls draw by index, asked for at the pixel size they
// are drawn at.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

using TImageIndex = int32_t;

class TCustomImageList : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TCustomImageList"; }
  virtual int32_t Count() const = 0;
  // The image of AIndex for drawing at AWidth × AHeight device pixels; null when there is none.
  // The bitmap stays valid until the list changes.
  virtual const TBitmap* Bitmap(float AWidth, float AHeight, TImageIndex AIndex) = 0;
};

// A list of bitmaps held as they were added; the drawing scales them.
class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
  const char* ClassName() const override { return "TImageList"; }
  int32_t Count() const override { return static_cast<int32_t>(FImages.size()); }
  const TBitmap* Bitmap(float AWidth, float AHeight, TImageIndex AIndex) override;
  // Adds a copy of the bitmap's pixels; returns its index.
  TImageIndex Add(const TBitmap& ABitmap);
  void Clear() { FImages.clear(); }

 private:
  std::vector<std::unique_ptr<TBitmap>> FImages;
};
