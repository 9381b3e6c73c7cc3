/*
 * Supplies the base-class behaviour: measuring raises an error, while splitting leaves the text
 * whole.
 */
#include "report/rendering/zefReport.Rendering.TextMeasurer.h"

int64_t TzrTextMeasurer::MeasureHeight(const TzrDrawItem&) { throw EAbstractError("Abstrakter Fehler"); }

bool TzrTextMeasurer::SplitText(const TzrDrawItem& AItem, int64_t, std::string& AFirst, std::string& ARest) {
  AFirst.clear();
  ARest = AItem.Text;
  return false;
}
