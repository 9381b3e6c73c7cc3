// What restyling the application needs of the widgets behind our controls: the open forms, the
// scroll bars of scroll boxes, the check-box indicator and the toolkit-drawn drop-down list.
#pragma once

#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

// Every form whose window exists, in creation order of the windows.
std::vector<TCommonCustomForm*> FmxOpenForms();
// The width of a scroll box's vertical scroll bar and the height of its horizontal one.
float FmxScrollBarWidth(TScrollBox& ABox);
float FmxScrollBarHeight(TScrollBox& ABox);
void FmxSetScrollBarWidth(TScrollBox& ABox, float AWidth);
void FmxSetScrollBarHeight(TScrollBox& ABox, float AHeight);
// The check box's indicator: ASize square, centred in a AColumn wide column.
void FmxSetCheckIndicator(TCheckBox& ABox, float ASize, float AColumn);
// The indicator size set by FmxSetCheckIndicator (0 while none).
float FmxCheckIndicatorSize(TCheckBox& ABox);
// Switches the combo box to the toolkit-drawn list (DropDownKind Custom) without focus frame.
void FmxUseCustomDropDown(TComboBox& ABox);
