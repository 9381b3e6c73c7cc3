// The drop-down list of a select control: its rows (option rows and group headers) at a width,
// its size, and the option a type-ahead text finds. The list's state lives with the form side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

inline constexpr int32_t kSelectPopupMaxRows = 8;
inline constexpr float kSelectPopupRowHeight = 25, kSelectPopupHeaderHeight = 21, kSelectPopupBorder = 1,
                       kSelectPopupMinWidth = 90, kSelectPopupMinHeight = 27;
// Type-ahead characters further apart than this start a new text.
inline constexpr int64_t kSelectTypeAheadWindowMs = 1000;

struct THtmlSelectPopupRow {
  TRectF Rect;
  int32_t OptionIndex = -1;
  bool Header = false;  // a group label row (OptionIndex names the option below it)
};

// The rows of the visible options from ATop, headers before an option that starts a group.
std::vector<THtmlSelectPopupRow> BuildSelectPopupRows(const std::vector<THtmlViewerFormOptionSnapshot>& AOptions,
                                                      int32_t ATop, int32_t AVisibleCount, float AWidth);
// The popup height of those rows (at least 27).
float SelectPopupHeightOfRows(const std::vector<THtmlSelectPopupRow>& ARows);
// The first enabled option from AStart on (wrapping) whose text, leading blanks off, starts with
// the text (ASCII letters without case); -1 for none or an empty text.
int32_t FindSelectTypeAheadOption(const THtmlViewerFormControlSnapshot& ASnapshot, const std::u16string& AText,
                                  int32_t AStart);
