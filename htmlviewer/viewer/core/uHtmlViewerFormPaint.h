// Form controls painted from their live state: every paint reads the control's snapshot, so a
// tick, a value, an option or the focus shows after the next repaint. Also the text of the field
// being edited and the option list of an open drop-down.
#pragma once

#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

namespace html_form_colors {
inline constexpr TAlphaColor FocusRing = 0xFF1769E0, ListSelectedUnfocused = 0xFFD5E5FA,
                             PopupSelected = 0xFFDCE9FA, ListActiveFrame = 0xFF174EA6, SwitchOn = 0xFF0793C3,
                             SwitchOff = 0xFFD8E2EB, SwitchKnobOutline = 0x3D10182B, Outline = 0xFF747B84,
                             Text = 0xFF202124, DisabledText = 0xFF9AA0A6, Arrow = 0xFF4B5159,
                             HeaderFill = 0xFFF1F3F4, HeaderText = 0xFF5F6368, FieldSelection = 0xFFB3D4FC,
                             FieldSelectionUnfocused = 0xFFDCDFE4, White = 0xFFFFFFFF;
}  // namespace html_form_colors

inline constexpr float kDisabledControlOpacity = 0.45f, kMinControlOpacity = 0.05f;
inline constexpr float kSelectArrowSpace = 18;
inline constexpr float kPopupFontSize = 13;

// 0.45 for a disabled control, else the item's opacity but at least 0.05.
float FormControlOpacity(const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl);
// The box of a switch: at least 1.7 times as wide as high once narrower than 1.4 times.
TRectF FormSwitchTrackRect(const TRectF& ABox);
// The knob of a switch in its track.
TRectF FormSwitchKnobRect(const TRectF& ATrack, bool AChecked);

void DrawFormControlPaintItem(THtmlViewerFormController& AForms, TCanvas& ACanvas, const THtmlPaintItem& AItem);
void DrawActiveTextFieldContent(THtmlViewerFormController& AForms, TCanvas& ACanvas, const THtmlPaintItem& AItem,
                                const THtmlViewerFormControlSnapshot& AControl, const TRectF& AContent,
                                float AOpacity);
// The caret of the focused text field, text area or password field (when the caret blink shows
// it); nothing while a range is selected in the field.
void DrawFormFieldCaret(THtmlViewerFormController& AForms, TCanvas& ACanvas);
// The validation bubble of the reported control; nothing when none is reported.
void DrawFormValidationBubble(const THtmlViewerFormController& AForms, TCanvas& ACanvas);
// The open list onto the popup surface's canvas (W × H); nothing without an open list.
void PaintSelectPopup(const THtmlViewerFormController& AForms, TCanvas& ACanvas, float AWidth, float AHeight);
