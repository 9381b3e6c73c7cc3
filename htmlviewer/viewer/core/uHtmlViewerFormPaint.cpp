/*
 * Paints form controls onto a canvas from a paint item, which gives the box, font and colours, and
 * a control snapshot fetched by node id, which gives the state. DrawFormControlPaintItem is the
 * dispatcher: it sets plain solid brushes, then hands switches, check boxes and radios to their
 * own routines, while other kinds get a styled box, a focus ring and then their list rows or text.
 * The caret, the validation bubble and the drop-down list have separate entry points that look up
 * their control themselves. The helpers leave their colours, stroke and font on the shared canvas,
 * so each routine sets what it needs before drawing.
 */
#include "htmlviewer/viewer/core/uHtmlViewerFormPaint.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageBox.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_formpaint {

namespace c = html_form_colors;

// A negative D shrinks the rectangle, which the radio dot (-5) and the active list row's frame
// (-1) rely on.
TRectF Inflated(const TRectF& R, float D) { return {R.Left - D, R.Top - D, R.Right + D, R.Bottom + D}; }

// Colour 0 counts as "not set", so an item whose colour is fully transparent black gets the
// default text colour too.
TAlphaColor TextColorOf(const THtmlPaintItem& AItem) { return AItem.FontColor != 0 ? AItem.FontColor : c::Text; }

// Loads the item's font into the canvas for the FillText calls that follow. Without AWithStyles
// the style is cleared rather than left alone, so bold from an earlier draw does not leak into
// list rows.
void UseItemFont(TCanvas& ACanvas, const THtmlPaintItem& AItem, bool AWithStyles) {
  ACanvas.Font.Size = std::max(kFieldMinFontSize, AItem.FontSize);
  // The weight too: a light or black field draws in the face its text was measured in.
  ACanvas.Font.Style = AWithStyles ? static_cast<uint8_t>(((AItem.FontStyles & kHtmlFontBold) ? fsBold : 0) |
                                                          ((AItem.FontStyles & kHtmlFontItalic) ? fsItalic : 0) |
                                                          (AItem.FontStyles & kHtmlFontWeightMask))
                                   : 0;
  // A blank family leaves the canvas on whatever family it already has.
  if (!IsBlankViewerText(AItem.FontFamily)) ACanvas.Font.Family = Utf16ToUtf8(TrimViewerText(AItem.FontFamily));
}

void FillShape(TCanvas& ACanvas, const TRectF& R, float ARadius, TAlphaColor AColor, float AOpacity) {
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = AColor;
  ACanvas.FillRect(R, ARadius, ARadius, AOpacity);
}

void OutlineShape(TCanvas& ACanvas, const TRectF& R, float ARadius, TAlphaColor AColor, float AThickness,
                  float AOpacity) {
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Dash = sdSolid;
  ACanvas.Stroke.Color = AColor;
  ACanvas.Stroke.Thickness = AThickness;
  ACanvas.DrawRect(R, ARadius, ARadius, AOpacity);
}

void DrawSwitch(TCanvas& ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                bool AFocused, float AOpacity) {
  // The track may be wider than the item's box, so the knob, the rounding and the focus ring are
  // all worked out from the track and not from AItem.Rect.
  const TRectF track = FormSwitchTrackRect(AItem.Rect);
  const float radius = track.Height() * 0.5f;
  FillShape(ACanvas, track, radius, AControl.Checked ? c::SwitchOn : c::SwitchOff, AOpacity);
  const TRectF knob = FormSwitchKnobRect(track, AControl.Checked);
  ACanvas.Fill.Color = c::White;
  ACanvas.FillEllipse(knob, AOpacity);
  ACanvas.Stroke.Color = c::SwitchKnobOutline;
  ACanvas.Stroke.Thickness = 1;
  ACanvas.DrawEllipse(knob, AOpacity);
  // The ring lies 2 outside the track, and its radius grows by the same 2 so that the two curves
  // stay concentric.
  if (AFocused) OutlineShape(ACanvas, Inflated(track, 2), radius + 2, c::FocusRing, 2, AOpacity);
}

void DrawCheckOrRadio(TCanvas& ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                      float AOpacity) {
  const TRectF& box = AItem.Rect;
  // The mark is drawn in the largest centred square of the box, with a side of at least 1. A box
  // 20 wide and 13 high gives a side of 13, starting 3.5 right of the box's left edge.
  const float s = std::max(1.0f, std::min(box.Width(), box.Height()));
  const float x = box.Left + std::max(0.0f, (box.Width() - s) * 0.5f), y = box.Top + std::max(0.0f, (box.Height() - s) * 0.5f);
  TRectF square{x, y, x + s, y + s};
  ACanvas.Fill.Color = c::White;
  ACanvas.Stroke.Color = c::Outline;
  ACanvas.Stroke.Thickness = 1;
  // Both shapes share the colours set above. The radio branch returns early because the rest draws
  // the square box and its tick.
  if (AControl.Kind == hfckRadio) {
    ACanvas.FillEllipse(square, AOpacity);
    ACanvas.DrawEllipse(square, AOpacity);
    if (AControl.Checked) {
      ACanvas.Fill.Color = c::FocusRing;
      ACanvas.FillEllipse(Inflated(square, -5), AOpacity);
    }
    return;
  }
  ACanvas.FillRect(square, 2, 2, AOpacity);
  ACanvas.DrawRect(square, 2, 2, AOpacity);
  if (AControl.Checked) {
    ACanvas.Stroke.Color = c::FocusRing;
    ACanvas.Stroke.Thickness = 2;
    // The tick is two strokes meeting at mid. In a square of 13 they run from (4, 6.5) to (8, 9)
    // and on to (10, 4), measured from its top left corner.
    const TPointF mid{square.Left + 8, square.Bottom - 4};
    ACanvas.DrawLine({square.Left + 4, (square.Top + square.Bottom) / 2}, mid, AOpacity);
    ACanvas.DrawLine(mid, {square.Right - 3, square.Top + 4}, AOpacity);
  }
}

void DrawListBox(TCanvas& ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                 bool AFocused, float AOpacity) {
  const TRectF& box = AItem.Rect;
  const int32_t visible = AControl.VisibleOptionCount;
  // The rows share the height left after a margin of 2 at top and bottom: a box 84 high with 4
  // visible options gives rows of 20. The inner max avoids a division by zero when no option is
  // visible.
  const float h = std::max(1.0f, (box.Height() - 4) / static_cast<float>(std::max(1, visible)));
  UseItemFont(ACanvas, AItem, false);
  const int32_t count = static_cast<int32_t>(AControl.Options.size());
  // Stops at the visible rows or at the end of the options, whichever comes first, so a list
  // scrolled near its end leaves the remaining rows empty.
  for (int32_t i = 0; i < visible && AControl.TopOptionIndex + i < count; ++i) {
    const int32_t index = AControl.TopOptionIndex + i;
    if (index < 0) continue;
    const THtmlViewerFormOptionSnapshot& option = AControl.Options[index];
    const TRectF row{box.Left + 2, box.Top + 2 + i * h, box.Right - 2,
                     std::min(box.Bottom - 2, box.Top + 2 + (i + 1) * h)};
    if (option.Selected) FillShape(ACanvas, row, 0, AFocused ? c::FocusRing : c::ListSelectedUnfocused, AOpacity);
    // Disabled wins over selected, so a disabled option keeps its grey text even on a highlighted
    // row. White is used just on the dark highlight of a focused list; the pale unfocused one
    // keeps the item's own colour.
    ACanvas.Fill.Color = option.Disabled                  ? c::DisabledText
                         : (option.Selected && AFocused) ? c::White
                                                           : TextColorOf(AItem);
    ACanvas.FillText({row.Left + 6, row.Top, row.Right - 4, row.Bottom}, Utf16ToUtf8(option.Text), false, AOpacity,
                     taLeading, taCenter);
    // The active option can differ from the selected ones, so it gets its own frame, drawn 1
    // inside the row and after the text.
    if (AFocused && index == AControl.ActiveOptionIndex)
      OutlineShape(ACanvas, Inflated(row, -1), 0, c::ListActiveFrame, 1, AOpacity);
  }
}

// Any alignment other than centre or right falls back to the leading edge.
TTextAlign HorizontalAlignOf(THtmlTextAlign AAlign) {
  if (AAlign == mtaCenter) return taCenter;
  if (AAlign == mtaRight) return taTrailing;
  return taLeading;
}

// The styled box's background, shadow and border, composited at the control's opacity.
void DrawStyledBox(TCanvas& ACanvas, const THtmlPaintItem& AItem, float ARadius, float AOpacity) {
  const int32_t saved = ACanvas.Save();
  // The parts are drawn opaque into a layer that is blended once. Fading each part by itself would
  // let the background show through the border where they overlap.
  if (AOpacity < 1) {
    TSkPaint alpha;
    alpha.SetAlphaF(AOpacity);
    ACanvas.Sk()->SaveLayer(&alpha);
  }
  // The order matters: the shadow goes below the background, and the border comes last so that the
  // background does not cover it.
  if (AItem.HasShadow) DrawSoftShadow(&ACanvas, AItem.Rect, ARadius);
  FillHtmlBoxBackground(&ACanvas, AItem.Rect, AItem.FillColor, AItem.Background().HasLinearGradient,
                        AItem.Background().LinearGradientStops, AItem.Background().LinearGradientAngleDeg, ARadius);
  if (AItem.StrokeThickness > 0)
    DrawHtmlBoxBorder(&ACanvas, AItem.Rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                      AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness, ARadius);
  ACanvas.Restore(saved);
}

}  // namespace zef::html::detail_formpaint

using namespace zef::html::detail_formpaint;

float FormControlOpacity(const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl) {
  // The disabled value replaces the item's opacity and is not multiplied with it: a disabled
  // control with an item opacity of 0.2 is still drawn at 0.45.
  return AControl.Disabled ? kDisabledControlOpacity : std::max(kMinControlOpacity, AItem.Opacity);
}

TRectF FormSwitchTrackRect(const TRectF& ABox) {
  TRectF r = ABox;
  // Widening moves the right edge and keeps the left one. A box of 20 by 20 becomes a track 34
  // wide, while one 30 wide and 20 high passes the limit of 28 and stays as it is.
  if (r.Width() < 1.4f * r.Height()) r.Right = r.Left + 1.7f * r.Height();
  return r;
}

TRectF FormSwitchKnobRect(const TRectF& ATrack, bool AChecked) {
  // The knob keeps a gap of 3 to the track on its near sides. In a track 20 high it is 14 across,
  // and starts 3 from the left edge when off or 17 before the right edge when on.
  const float d = std::max(1.0f, ATrack.Height() - 6);
  const float left = AChecked ? ATrack.Right - 3 - d : ATrack.Left + 3;
  return {left, ATrack.Top + 3, left + d, ATrack.Top + 3 + d};
}

// Draws one control. An item whose node has no control in the form state draws nothing.
void DrawFormControlPaintItem(THtmlViewerFormController& AForms, TCanvas& ACanvas, const THtmlPaintItem& AItem) {
  namespace c = html_form_colors;
  THtmlViewerFormControlSnapshot control;
  if (!AForms.FormState().TryGetControl(AItem.SourceNodeId, control)) return;
  const float opacity = FormControlOpacity(AItem, control);
  const bool focused = AForms.ActiveFormControlNodeId() == control.NodeId;
  // DrawSwitch and DrawCheckOrRadio set colours but no brush kinds, so a gradient or dash left by
  // an earlier item has to be cleared here first.
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Dash = sdSolid;
  ACanvas.Stroke.Thickness = 1;
  // A switch is a check box with a flag, so it must be tested before the plain check box.
  if (control.Kind == hfckCheckbox && control.Switch) {
    DrawSwitch(ACanvas, AItem, control, focused, opacity);
    return;
  }
  if (control.Kind == hfckCheckbox || control.Kind == hfckRadio) {
    DrawCheckOrRadio(ACanvas, AItem, control, opacity);
    return;
  }
  const TRectF& box = AItem.Rect;
  // Limits the corner radius to half the shorter side: a radius of 30 on a box of 100 by 20
  // becomes 10.
  const float radius = std::min(std::max(0.0f, AItem.CornerRadius), std::max(0.0f, std::min(box.Width(), box.Height()) * 0.5f));
  DrawStyledBox(ACanvas, AItem, radius, opacity);
  if (focused) OutlineShape(ACanvas, box, radius, c::FocusRing, 2, opacity);
  // A select shown as a list draws its rows and stops here; the drop-down form goes on to its text
  // and arrow.
  if (control.Kind == hfckSelect && control.ListBox) {
    DrawListBox(ACanvas, AItem, control, focused, opacity);
    return;
  }
  TRectF content = FormFieldContentRect(AItem);
  // Keeps the chosen text clear of the arrow. The max stops a very narrow field from getting a
  // right edge left of its left one.
  if (control.Kind == hfckSelect) content.Right = std::max(content.Left, content.Right - kSelectArrowSpace);
  // Must follow DrawStyledBox, which paints with its own fills. DrawActiveTextFieldContent also
  // reads this colour back as the text colour.
  ACanvas.Fill.Color = TextColorOf(AItem);
  UseItemFont(ACanvas, AItem, true);
  // The scrolled drawing with a selection applies while this very field is being edited and has a
  // value. An empty field takes the plain path, which draws its DisplayText with the item's
  // alignment.
  const bool editing = (control.Kind == hfckText || control.Kind == hfckPassword) && focused &&
                       AForms.FieldEditState().NodeId == control.NodeId && !control.EditValue.empty();
  if (editing) {
    DrawActiveTextFieldContent(AForms, ACanvas, AItem, control, content, opacity);
  } else {
    ACanvas.FillText(content, Utf16ToUtf8(control.DisplayText), control.Kind == hfckTextarea, opacity,
                     HorizontalAlignOf(AItem.TextAlign), taCenter);
  }
  if (control.Kind == hfckSelect) {
    ACanvas.Fill.Color = c::Arrow;
    ACanvas.FillText({box.Right - 24, box.Top, box.Right - 4, box.Bottom},
                     AForms.IsFormSelectPopupOpen(control.NodeId) ? "\u25B2" : "\u25BC", false, opacity, taCenter,
                     taCenter);
  }
}

void DrawActiveTextFieldContent(THtmlViewerFormController& AForms, TCanvas& ACanvas, const THtmlPaintItem& AItem,
                                const THtmlViewerFormControlSnapshot& AControl, const TRectF& AContent,
                                float AOpacity) {
  namespace c = html_form_colors;
  const std::u16string& text = AControl.DisplayText;
  // Comes before the scroll is read below, so that the text is placed with the offset that keeps
  // the caret in view.
  AForms.EnsureFieldCaretVisible(AItem, text);
  const THtmlFieldEditState& field = AForms.FieldEditState();
  const int32_t saved = ACanvas.Save();
  // Scrolled text starts left of the content box and may run past its right edge; the clip hides
  // both ends, and the Restore below lifts it for later drawing.
  ACanvas.IntersectClipRect(AContent);
  const float origin = AContent.Left - field.Scroll;
  const int32_t length = static_cast<int32_t>(text.size());
  // Anchor and caret may lie in either order and are limited to the present text: a caret at 9 and
  // an anchor at 2 in a text of 5 characters select 2 to 5.
  const int32_t start = std::clamp(std::min(field.Caret, field.Anchor), 0, length);
  const int32_t end = std::clamp(std::max(field.Caret, field.Anchor), 0, length);
  const TAlphaColor textColor = ACanvas.Fill.Color;
  if (start < end) {
    // Both edges are measured as prefixes from the start of the text, the same way
    // DrawFormFieldCaret places the caret, so highlight and caret agree.
    const float x1 = origin + AForms.MeasureFieldWidth(AItem, text.substr(0, start));
    const float x2 = origin + AForms.MeasureFieldWidth(AItem, text.substr(0, end));
    // The highlight follows the font size and not the field's height: size 15 gives 10.8 above and
    // below the middle.
    const float half = 0.72f * std::max(kFieldMinFontSize, AItem.FontSize);
    const float middle = (AContent.Top + AContent.Bottom) / 2;
    ACanvas.Fill.Color = AForms.FormCanvasFocused() ? c::FieldSelection : c::FieldSelectionUnfocused;
    ACanvas.FillRect({x1, middle - half, x2, middle + half}, 0, 0, AOpacity);
    ACanvas.Fill.Color = textColor;
  }
  const float width = AForms.MeasureFieldWidth(AItem, text);
  // The rectangle is sized to the whole text plus 40 to spare, not to the visible box, since the
  // clip does the cutting.
  ACanvas.FillText({origin, AContent.Top, origin + width + 40, AContent.Bottom}, Utf16ToUtf8(text), false, AOpacity,
                   taLeading, taCenter);
  ACanvas.Restore(saved);
}

void DrawFormFieldCaret(THtmlViewerFormController& AForms, TCanvas& ACanvas) {
  THtmlViewerFormControlSnapshot control;
  THtmlPaintItem item;
  const uint64_t node = AForms.ActiveFormControlNodeId();
  // The tests run in this order because the later ones fill control and item, which are used
  // below.
  if (!AForms.HasActiveTextCaret() || !AForms.FormState().TryGetControl(node, control) ||
      !AForms.TryGetFormControlPaintItem(node, item))
    return;
  const TRectF inner = FormFieldContentRect(item);
  const float size = HtmlCanvasFontSize(std::max(kFieldMinFontSize, item.FontSize));
  // With no value, DisplayText may still hold text that the user did not enter, so the caret goes
  // to the start instead of behind it.
  std::u16string text = control.Value.empty() ? std::u16string() : control.DisplayText;
  if (control.Kind == hfckTextarea) {
    // For a text area the caret stands after the last line, so only the part behind the last line
    // feed is measured: "ab\ncd" leaves "cd".
    const size_t feed = text.rfind(u'\n');
    if (feed != std::u16string::npos) text.erase(0, feed + 1);
  }
  const THtmlFieldEditState& field = AForms.FieldEditState();
  float x = inner.Left;
  if (control.Kind != hfckTextarea && field.NodeId == node) {
    if (field.Caret != field.Anchor) return;
    // The stored caret may exceed the current text, so it is limited before substr, which throws
    // when the start lies past the end and here sets the prefix length.
    const size_t caret = static_cast<size_t>(std::clamp(field.Caret, 0, static_cast<int32_t>(text.size())));
    x = inner.Left - field.Scroll + AForms.MeasureFieldWidth(item, text.substr(0, caret));
  } else if (!text.empty()) {
    x = inner.Left + AForms.MeasureFieldWidth(item, text);
  }
  // A stroke of 1 centred on a half pixel fills one pixel column instead of blurring over two:
  // 41.3 becomes 41.5. The limit keeps it inside the right edge.
  x = std::min(std::nearbyint(x) + 0.5f, inner.Right - 1);
  const float middle = (inner.Top + inner.Bottom) / 2;
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Dash = sdSolid;
  ACanvas.Stroke.Thickness = 1;
  ACanvas.Stroke.Color = TextColorOf(item);
  ACanvas.DrawLine({x, middle - 0.6f * size}, {x, middle + 0.6f * size}, 1);
}

void DrawFormValidationBubble(const THtmlViewerFormController& AForms, TCanvas& ACanvas) {
  THtmlViewerFormControlSnapshot control;
  TRectF bubble;
  if (!AForms.TryGetFormValidationMessage(control, bubble)) return;
  // Drawn in canvas coordinates from the rectangle that the controller returns; the message is
  // inset by 10 at the sides and 6 at top and bottom, and wraps.
  FillShape(ACanvas, bubble, 4, c::Text, 0.98f);
  OutlineShape(ACanvas, bubble, 4, c::HeaderText, 1, 1);
  ACanvas.Fill.Color = c::White;
  ACanvas.Font.Size = HtmlCanvasFontSize(12);
  ACanvas.Font.Style = 0;
  ACanvas.FillText({bubble.Left + 10, bubble.Top + 6, bubble.Right - 10, bubble.Bottom - 6},
                   Utf16ToUtf8(control.ValidationMessage), true, 1, taLeading, taCenter);
}

void PaintSelectPopup(const THtmlViewerFormController& AForms, TCanvas& ACanvas, float AWidth, float AHeight) {
  namespace c = html_form_colors;
  THtmlViewerFormControlSnapshot control;
  // Node id 0 means that no list is open.
  if (AForms.OpenSelectNodeId() == 0 || !AForms.FormState().TryGetControl(AForms.OpenSelectNodeId(), control)) return;
  FillShape(ACanvas, {0, 0, AWidth, AHeight}, 2, c::White, 1);
  // The frame's stroke is centred on the half-pixel rectangle, so it covers the outer pixels.
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Dash = sdSolid;
  ACanvas.Stroke.Color = c::Outline;
  ACanvas.Stroke.Thickness = 1;
  ACanvas.DrawRectOnEdges({0.5f, 0.5f, AWidth - 0.5f, AHeight - 0.5f}, 2, 2, AllCorners, 1);
  ACanvas.Font.Size = kPopupFontSize;
  ACanvas.Font.Style = 0;
  // Rows come laid out by the controller for this width, with group headers as rows of their own.
  // A header's OptionIndex points to an option that carries the group's label.
  for (const THtmlSelectPopupRow& row : AForms.OpenSelectPopupRows(AWidth)) {
    const THtmlViewerFormOptionSnapshot& option = control.Options[row.OptionIndex];
    const TRectF text{row.Rect.Left + 8, row.Rect.Top, row.Rect.Right - 6, row.Rect.Bottom};
    if (row.Header) {
      FillShape(ACanvas, row.Rect, 0, c::HeaderFill, 1);
      ACanvas.Font.Style = fsBold;
      ACanvas.Fill.Color = c::HeaderText;
      ACanvas.FillText(text, Utf16ToUtf8(option.GroupLabel), false, 1, taLeading, taCenter);
      // Back to the regular style, or the options below the header would be bold.
      ACanvas.Font.Style = 0;
      continue;
    }
    const bool active = row.OptionIndex == control.ActiveOptionIndex;
    // The active row's highlight takes precedence over the selected one, so a row that is both is
    // drawn as active.
    if (active) FillShape(ACanvas, row.Rect, 0, c::FocusRing, 1);
    else if (option.Selected) FillShape(ACanvas, row.Rect, 0, c::PopupSelected, 1);
    ACanvas.Fill.Color = option.Disabled ? c::DisabledText : active ? c::White : c::Text;
    TRectF shifted = text;
    // Options in a group are indented by 12 below their header, which puts their text 20 from the
    // row's left edge.
    if (!option.GroupLabel.empty()) shifted.Left += 12;
    ACanvas.FillText(shifted, Utf16ToUtf8(option.Text), false, 1, taLeading, taCenter);
  }
}
