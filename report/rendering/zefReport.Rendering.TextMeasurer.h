// Report engine: the service through which the layout measures and splits texts.
#pragma once

#include <cstdint>
#include <string>

#include "report/rendering/zefReport.Rendering.DisplayList.h"

class TzrTextMeasurer {
 public:
  virtual ~TzrTextMeasurer() = default;
  // Height in micrometres that the item's text needs in the item's width. The base class
  // raises EAbstractError.
  virtual int64_t MeasureHeight(const TzrDrawItem& AItem);
  // Divides the text into a first part within AMaxHeight and the rest; true when it did.
  // The base class gives an empty first part, the whole text as the rest, and false.
  virtual bool SplitText(const TzrDrawItem& AItem, int64_t AMaxHeight, std::string& AFirst, std::string& ARest);
};
