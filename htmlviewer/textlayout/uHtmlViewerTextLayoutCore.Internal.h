// Shared by the sources of the line layout; not part of its interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"

namespace html_layout_core {

// Nothing but code points up to U+0020.
inline bool IsTrimmedEmpty(std::u16string_view AText) {
  for (char16_t c : AText)
    if (c > u' ') return false;
  return true;
}

// The code point at AIndex (a lone surrogate as itself) and its length in units.
char32_t CodePointAt(std::u16string_view AText, size_t AIndex, size_t& ALength);
// The end of the grapheme cluster at APos; at least APos + 1 inside the text.
size_t ClusterEnd(std::u16string_view AText, size_t APos);
// The next break unit of AText from APos: its text and the units consumed (more than its length
// for a collapsed space). For a word, ALastStrong (when given) gets the start of its last
// cluster with a strong direction, npos when it has none or the unit is no word: a word taken
// again from any position up to there ends where this one ends.
// The unit is a view into AText, or of a static " " for collapsed white space.
std::u16string_view NextBreakUnitAt(std::u16string_view AText, size_t APos, const THtmlParagraphFragment& AFragment,
                                    size_t& AConsumed, size_t* ALastStrong = nullptr);
// As SplitDirectionalSegment, on a view: the segment's length.
size_t DirectionalSegmentLength(std::u16string_view AText);
// UTF-16 units this thread has handed to the text engine for widths: hostile inputs are
// judged by it.
uint64_t& MeasuredUnitCount();
// Words this thread has taken the line metrics, width, clusters and shaping of afresh: one
// record each, found again by one hash while the text memo holds.
uint64_t& UnitRecordsBuilt();
// The width of the text with the direction-aware measurement, uncached.
float MeasureWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                   THtmlTextDirectionKind ADirection, float AFontSize, float ALetterSpacing);

}  // namespace html_layout_core
