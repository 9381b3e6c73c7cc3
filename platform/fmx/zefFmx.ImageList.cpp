/*
 * Stores added bitmaps as separate pixel copies and hands them out by position, whatever draw size
 * is asked for; an empty bitmap gets -1.
 */
#include "platform/fmx/zefFmx.ImageList.h"

const TBitmap* TImageList::Bitmap(float, float, TImageIndex AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return FImages[static_cast<size_t>(AIndex)].get();
}

TImageIndex TImageList::Add(const TBitmap& ABitmap) {
  if (ABitmap.IsEmpty()) return -1;
  FImages.push_back(std::make_unique<TBitmap>(
      TBitmap::FromPixels(ABitmap.Width(), ABitmap.Height(), ABitmap.Pixels(), static_cast<size_t>(ABitmap.Stride()))));
  return Count() - 1;
}
