// The document without the elements its style sheet hides at the viewer's width (mobile
// copies behind media queries, preheaders, tracking blocks).
#pragma once

#include <string>

// The html and body start tags, the head and the body's displayed content; the input itself
// for blank text, a document without body, and any failure (logged under "MAILHTML").
std::u16string ApplyViewportVisibilityFilter(const std::u16string& AHtml, float AViewportWidth);
// The first head element as written, else a head of the UTF-8 charset and every style block.
std::u16string ExtractOrBuildHeadHtml(const std::u16string& AHtml);
