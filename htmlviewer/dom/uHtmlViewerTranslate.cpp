/*
 * Passes a German text to the application's translation hook, or returns it as it is.
 */
#include "htmlviewer/dom/uHtmlViewerTranslate.h"

std::function<std::u16string(std::u16string_view AGermanText)> HtmlViewerTranslateProc;

std::u16string HtmlViewerTr(std::u16string_view AGermanText) {
  if (HtmlViewerTranslateProc) return HtmlViewerTranslateProc(AGermanText);
  return std::u16string(AGermanText);
}
