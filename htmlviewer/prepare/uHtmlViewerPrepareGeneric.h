// Raw HTML of any origin as the one clean document shape the layout engine parses.
#pragma once

#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

// "<html><head><meta charset=\"utf-8\">" + style text + "</head><body" + attributes + ">" +
// body + "</body></html>", or a plain-text document. AJavaScriptResult is reset first.
std::u16string PrepareHtmlForViewer(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                    THtmlViewerJavaScriptResult& AJavaScriptResult);
