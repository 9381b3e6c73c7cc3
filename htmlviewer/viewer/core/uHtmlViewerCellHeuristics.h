// Which markup stands for a table cell: its own ContentHtml or the NestedHtml the layout built,
// and whether the cell is drawn from that markup alone. Decided by counting literal markers, each
// count stopping early; pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

// Content longer than this is never chosen over the nested HTML.
inline constexpr size_t kCellStructuredContentMaxLength = 2097152;
// From this length on content and nested text are no longer compared.
inline constexpr size_t kCellStructuredHeavyLength = 12288;

// Non-overlapping occurrences of the marker, ASCII letters compared without case, at most
// AStopAfter; 0 for an empty text or marker or a stop of 0 or less. (The scene's CountHtmlMarker
// with the marker folded first: it expects a lower-case marker.)
int32_t CountHtmlMarkerAnyCase(const std::u16string& AHtml, const std::u16string& AMarker, int32_t AStopAfter);

// The trimmed ContentHtml or the trimmed NestedHtml (possibly empty).
std::u16string ResolveCellStructuredHtml(const THtmlLayoutCell& ACell);
bool ShouldPreferStructuredCellHtmlOnly(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml);
