#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

#include <algorithm>

TRectF VerticallyAlignHtmlRect(const TRectF& ABox, THtmlVerticalAlign AAlign, float AContentHeight) {
  const float boxHeight = ABox.Height();
  if (AContentHeight > 0 && AContentHeight < boxHeight) {
    float top = ABox.Top;
    if (AAlign == mvaMiddle) top = ABox.Top + (boxHeight - AContentHeight) / 2;
    else if (AAlign == mvaBottom) top = ABox.Bottom - AContentHeight;
    return {ABox.Left, top, ABox.Right, top + AContentHeight};
  }
  return {ABox.Left, ABox.Top, ABox.Right, ABox.Top + std::max(boxHeight, AContentHeight)};
}
