// PDF documents drawn page by page on canvases, with named destinations and links.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/skia/zefSkia.h"

struct TSkPdfMetadata {
  std::string Title, Author, Subject, Keywords, Creator;
  // Written into the document information after the file is complete.
  std::string Producer;
  // Resolution of what must be rasterised (effects PDF cannot express).
  float RasterDpi = 72;
};

class TSkPdfDocument {
 public:
  // Bytes go to AWrite when the document is closed; an exception raised by AWrite
  // propagates from Close.
  using TWriter = std::function<void(const uint8_t* AData, size_t ASize)>;
  TSkPdfDocument(TWriter AWrite, TSkPdfMetadata AMeta);
  ~TSkPdfDocument();
  TSkPdfDocument(const TSkPdfDocument&) = delete;
  TSkPdfDocument& operator=(const TSkPdfDocument&) = delete;
  // A page of that size in points; the canvas lives until EndPage.
  TSkCanvas* BeginPage(float AWidth, float AHeight);
  void EndPage();
  void Close();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Annotations: on a PDF canvas they become named destinations, internal and URI links;
// on a raster canvas nothing happens. Rectangles and points are in the canvas's local space.
void SkAnnotateNamedDestination(TSkCanvas& ACanvas, TPointF APoint, std::string_view AName);
void SkAnnotateLinkToDestination(TSkCanvas& ACanvas, const TRectF& ARect, std::string_view AName);
void SkAnnotateRectWithURL(TSkCanvas& ACanvas, const TRectF& ARect, std::string_view AUrl);

// Replaces the value of /Producer in finished PDF bytes in place, padding with blanks so that
// no offset moves; false when there is no producer literal or the new one is longer.
bool SkPdfReplaceProducer(std::string& APdf, std::string_view AProducer);
