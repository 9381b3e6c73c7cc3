// The in-place editing of single-line text and password fields: the edit state (caret, anchor,
// horizontal scroll), the word and step moves that never split a surrogate pair, the field's
// content box and the measuring of its text with the same text layout that draws it.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

struct THtmlFieldEditState {
  uint64_t NodeId = 0;  // the field the state belongs to; 0 for none
  int32_t Caret = 0;    // the active end of the selection
  int32_t Anchor = 0;   // the other end; the caret when nothing is selected
  float Scroll = 0;     // how far the text is shifted to the left, in pixels
};

inline constexpr float kFieldMinFontSize = 11;
inline constexpr float kFieldMeasureMaxWidth = 100000, kFieldMeasureMaxHeight = 1000;

// A letter or digit, "_" or any surrogate unit.
bool IsFieldWordChar(char16_t AChar);
int32_t FindFieldWordBoundary(const std::u16string& AText, int32_t AIndex, bool AForward);
int32_t StepFieldCaretIndex(const std::u16string& AText, int32_t AIndex, bool AForward);
// The box inset by padding plus stroke (at least 2 left and right, 1 top and bottom).
TRectF FormFieldContentRect(const THtmlPaintItem& AItem);
// The width of the text in the item's font; trailing white space counts.
float MeasureFieldText(const THtmlPaintItem& AItem, const std::u16string& AText);
// CR LF, then CR, then LF each become one space.
std::u16string FieldLineBreaksToSpaces(const std::u16string& AText);
