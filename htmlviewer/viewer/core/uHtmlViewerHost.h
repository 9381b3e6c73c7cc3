// What the viewer's Qt-free services need of the viewport they work for. The scene's host
// interface (IHtmlViewerSceneHost) carries most of it; the few reads beyond it (remote images,
// the page background, queueing an image load) come through IHtmlViewerServicesHost, which the
// viewport implements beside it. Every service also runs without a viewport, on its degraded paths.
#pragma once

#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

// Trimming removes the characters 0 to 32 from both ends.
inline std::u16string TrimViewerText(const std::u16string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && AText[b] <= u' ') ++b;
  while (e > b && AText[e - 1] <= u' ') --e;
  return AText.substr(b, e - b);
}
inline bool IsBlankViewerText(const std::u16string& AText) {
  for (char16_t c : AText)
    if (c > u' ') return false;
  return true;
}

// Hit tests of the viewer take the left and top edges, not the right and bottom ones.
inline bool ViewerRectContainsPoint(const TRectF& R, TPointF P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

class IHtmlViewerServicesHost : public IHtmlViewerSceneHost {
 public:
  virtual bool AllowRemoteImages() const = 0;
  // The loaded document is in quirks mode (false by default).
  virtual bool DocumentQuirksMode() const { return false; }
  // The loaded document is in limited-quirks mode (false by default).
  virtual bool DocumentLimitedQuirksMode() const { return false; }
  virtual TAlphaColor DocumentBackgroundColor() const = 0;
  // Asks the image loader for the image; the viewport repaints or relayouts when it arrives.
  virtual void QueueImageLoad(const std::u16string& AUrl) = 0;
};

// The viewport's services side, or null when there is no viewport or it offers none.
inline IHtmlViewerServicesHost* ViewerServicesOf(IHtmlViewerSceneHost* AViewport) {
  return dynamic_cast<IHtmlViewerServicesHost*>(AViewport);
}
