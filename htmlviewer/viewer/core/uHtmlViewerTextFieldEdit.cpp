/*
 * Edits single-line text and password fields in place for the form controller, which holds one
 * edit state, FField, for the field that is active. The editing methods first look that field up,
 * which also brings FField into line with its value, and then move the caret or replace the
 * selection. Typing, pasting, cutting and deleting all end in ReplaceFieldSelection, the only
 * place here that writes a value. Caret positions are UTF-16 indices, turned into pixels by
 * measuring the text before them. After a handled key the scroll is adjusted to keep the caret in
 * view.
 */
#include "htmlviewer/viewer/core/uHtmlViewerTextFieldEdit.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_fieldedit {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
int32_t Length(const std::u16string& AText) { return static_cast<int32_t>(AText.size()); }

// Textareas are left out, so FField is not used for them, although HasActiveTextCaret counts them.
bool IsTextFieldKind(THtmlViewerFormControlKind AKind) { return AKind == hfckText || AKind == hfckPassword; }

float MeasureLine(const THtmlPaintItem& AItem, const std::u16string& AText) {
  TTextLayout layout;
  layout.Text = Utf16ToUtf8(AText);
  layout.WordWrap = false;
  // The box is far larger than a field, so a long value is measured at its full width.
  layout.MaxSize = {kFieldMeasureMaxWidth, kFieldMeasureMaxHeight};
  layout.Font.Size = std::max(kFieldMinFontSize, AItem.FontSize);
  layout.Font.Style = static_cast<uint8_t>(((AItem.FontStyles & kHtmlFontBold) ? fsBold : 0) |
                                           ((AItem.FontStyles & kHtmlFontItalic) ? fsItalic : 0) |
                                           (AItem.FontStyles & kHtmlFontWeightMask));
  if (!IsBlankViewerText(AItem.FontFamily)) layout.Font.Family = Utf16ToUtf8(TrimViewerText(AItem.FontFamily));
  return layout.TextWidth();
}

}  // namespace zef::html::detail_fieldedit

using namespace zef::html::detail_fieldedit;

bool IsFieldWordChar(char16_t AChar) {
  // Both halves of a surrogate pair count as word characters, so a word move runs over a pair
  // whole.
  if (AChar >= 0xD800 && AChar <= 0xDFFF) return true;
  return AChar == u'_' || UnicodeIsLetter(AChar) || UnicodeIsDecimalDigit(AChar);
}

// Skips non-word characters first, then one run of word characters. In "ab  cd", forward from 2
// gives 6 and backward from 4 gives 0.
int32_t FindFieldWordBoundary(const std::u16string& AText, int32_t AIndex, bool AForward) {
  const int32_t n = Length(AText);
  int32_t i = std::clamp(AIndex, 0, n);
  if (AForward) {
    while (i < n && !IsFieldWordChar(AText[i])) ++i;
    while (i < n && IsFieldWordChar(AText[i])) ++i;
    return i;
  }
  while (i > 0 && !IsFieldWordChar(AText[i - 1])) --i;
  while (i > 0 && IsFieldWordChar(AText[i - 1])) --i;
  return i;
}

int32_t StepFieldCaretIndex(const std::u16string& AText, int32_t AIndex, bool AForward) {
  const int32_t n = Length(AText);
  if (AForward) {
    int32_t i = std::min(AIndex + 1, n);
    // A high unit before i and a low one at i mean the step landed inside a pair, so one more is
    // taken: a lone emoji goes from 0 to 2.
    if (i >= 1 && i < n && IsHighSurrogate(AText[i - 1]) && IsLowSurrogate(AText[i])) ++i;
    return i;
  }
  int32_t i = std::max(AIndex - 1, 0);
  if (i >= 1 && i < n && IsLowSurrogate(AText[i]) && IsHighSurrogate(AText[i - 1])) --i;
  return i;
}

TRectF FormFieldContentRect(const THtmlPaintItem& AItem) {
  // Padding 4 with stroke 1 insets the left edge by 5; no padding with stroke 1 still gives 2.
  const float s = AItem.StrokeThickness;
  return {AItem.Rect.Left + std::max(2.0f, AItem.PaddingLeft + s), AItem.Rect.Top + std::max(1.0f, AItem.PaddingTop + s),
          AItem.Rect.Right - std::max(2.0f, AItem.PaddingRight + s),
          AItem.Rect.Bottom - std::max(1.0f, AItem.PaddingBottom + s)};
}

float MeasureFieldText(const THtmlPaintItem& AItem, const std::u16string& AText) {
  if (AText.empty()) return 0;
  const char16_t last = AText.back();
  // A layout may leave trailing white space out of its width, so a bar is added and its own width
  // taken off: 15 with the bar, less 3 for the bar, gives 12.
  if (UnicodeIsWhiteSpace(last)) return std::max(0.0f, MeasureLine(AItem, AText + u"|") - MeasureLine(AItem, u"|"));
  return MeasureLine(AItem, AText);
}

// Keeps line breaks in pasted text out of a single-line value; "a\r\nb" becomes "a b".
std::u16string FieldLineBreaksToSpaces(const std::u16string& AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') {
      out += u' ';
      ++i;
    } else if (c == u'\r' || c == u'\n') {
      out += u' ';
    } else {
      out += c;
    }
  }
  return out;
}

// ---- the controller's field side ----

bool THtmlViewerFormController::HasActiveTextCaret() const {
  if (FHost.FormViewerEditable() || FActiveFormControlNodeId == 0 || !FHost.FormCanvasFocused()) return false;
  THtmlViewerFormControlSnapshot c;
  if (!FFormState.TryGetControl(FActiveFormControlNodeId, c)) return false;
  return (c.Kind == hfckText || c.Kind == hfckPassword || c.Kind == hfckTextarea) && !c.Disabled && !c.ReadOnly;
}

bool THtmlViewerFormController::TryGetActiveTextField(THtmlViewerFormControlSnapshot& ASnapshot) {
  // Refuses disabled, read-only and other controls for the methods built on it. On success FField
  // is in range for the snapshot's EditValue, so callers use its indices unchecked.
  ASnapshot = {};
  if (FActiveFormControlNodeId == 0 || !FFormState.TryGetControl(FActiveFormControlNodeId, ASnapshot)) return false;
  if (!IsTextFieldKind(ASnapshot.Kind) || ASnapshot.Disabled || ASnapshot.ReadOnly) return false;
  SyncFieldEditState(ASnapshot);
  return true;
}

void THtmlViewerFormController::SyncFieldEditState(const THtmlViewerFormControlSnapshot& ASnapshot) {
  const int32_t n = Length(ASnapshot.EditValue);
  // Another field starts with the caret at its end, nothing selected and no scroll.
  if (FField.NodeId != ASnapshot.NodeId) FField = {ASnapshot.NodeId, n, n, 0};
  // Even for the same field the value may have become shorter since the last call.
  FField.Caret = std::clamp(FField.Caret, 0, n);
  FField.Anchor = std::clamp(FField.Anchor, 0, n);
}

// Inserts at the caret when nothing is selected, and deletes when AText is empty. The caret ends
// up behind the new text with the selection collapsed.
bool THtmlViewerFormController::ReplaceFieldSelection(const std::u16string& AText) {
  THtmlViewerFormControlSnapshot field;
  if (!TryGetActiveTextField(field)) return false;
  std::u16string text = FieldLineBreaksToSpaces(AText);
  const int32_t start = std::min(FField.Caret, FField.Anchor), end = std::max(FField.Caret, FField.Anchor);
  const int32_t kept = Length(field.EditValue) - (end - start);
  // A negative MaxLength means no limit; otherwise only the new text is cut. With "hello", 1 to 3
  // selected and a limit of 6, kept is 3, so "abcdef" shrinks to "abc" and the value becomes
  // "habclo".
  if (field.MaxLength >= 0 && kept + Length(text) > field.MaxLength) {
    size_t cut = static_cast<size_t>(std::max(0, field.MaxLength - kept));
    // A pair cut in half would leave a lone surrogate in the value.
    if (cut > 0 && cut < text.size() && IsHighSurrogate(text[cut - 1]) && IsLowSurrogate(text[cut])) --cut;
    text.resize(cut);
  }
  const std::u16string value = field.EditValue.substr(0, start) + text + field.EditValue.substr(end);
  FFormState.SetControlValue(field.NodeId, value);
  THtmlViewerFormControlSnapshot after;
  // The length is read back so that the caret stays inside the value actually stored.
  const int32_t n = FFormState.TryGetControl(field.NodeId, after) ? Length(after.EditValue) : Length(value);
  FField.Caret = FField.Anchor = std::min(start + Length(text), n);
  return true;
}

bool THtmlViewerFormController::DeleteFieldText(bool AForward, bool AByWord) {
  THtmlViewerFormControlSnapshot field;
  if (!TryGetActiveTextField(field)) return false;
  // Without a selection one is made by moving the anchor a step or a word; an existing selection
  // is deleted as it is, whatever the parameters say.
  if (FField.Caret == FField.Anchor)
    FField.Anchor = AByWord ? FindFieldWordBoundary(field.EditValue, FField.Caret, AForward)
                            : StepFieldCaretIndex(field.EditValue, FField.Caret, AForward);
  // At the edge of the text both ends still coincide: nothing is written, yet the result is true.
  if (FField.Caret != FField.Anchor) ReplaceFieldSelection(u"");
  return true;
}

void THtmlViewerFormController::SetFieldCaret(int32_t AIndex, bool AExtend) {
  THtmlViewerFormControlSnapshot field;
  if (!TryGetActiveTextField(field)) return;
  FField.Caret = std::clamp(AIndex, 0, Length(field.EditValue));
  if (!AExtend) FField.Anchor = FField.Caret;
}

std::u16string THtmlViewerFormController::GetFieldSelectedText() {
  THtmlViewerFormControlSnapshot field;
  if (!TryGetActiveTextField(field) || FField.Caret == FField.Anchor) return {};
  const int32_t start = std::min(FField.Caret, FField.Anchor), end = std::max(FField.Caret, FField.Anchor);
  return field.EditValue.substr(start, end - start);
}

int32_t THtmlViewerFormController::FieldCaretIndexAtX(TPointF APoint) {
  THtmlViewerFormControlSnapshot field;
  THtmlPaintItem item;
  if (!TryGetActiveTextField(field) || !TryGetFormControlPaintItem(field.NodeId, item)) return 0;
  const std::u16string& text = field.DisplayText;
  // The distance from the start of the text, including what is scrolled out: X 65, content left 20
  // and scroll 30 give 75.
  const float target = APoint.X - FormFieldContentRect(item).Left + FField.Scroll;
  const int32_t n = Length(text);
  int32_t best = 0;
  float bestDistance = 0;
  bool any = false;
  for (int32_t i = 0; i <= n; ++i) {
    if (i > 0 && i < n && IsLowSurrogate(text[i])) continue;
    const float distance = std::fabs(FHost.MeasureFormFieldText(item, text.substr(0, i)) - target);
    // The strict comparison keeps the lower index on a tie. Prefix widths 0, 10 and 20 with target
    // 14 give distances 14, 4 and 6, so index 1 wins.
    if (!any || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      any = true;
    }
  }
  return best;
}

void THtmlViewerFormController::EnsureFieldCaretVisible(const THtmlPaintItem& AItem, const std::u16string& AText) {
  const float available = std::max(1.0f, FormFieldContentRect(AItem).Width() - 2);
  const float total = FHost.MeasureFormFieldText(AItem, AText);
  const int32_t caret = std::clamp(FField.Caret, 0, Length(AText));
  const float x = FHost.MeasureFormFieldText(AItem, AText.substr(0, caret));
  // With 100 available and the caret at 180, a scroll of 0 becomes 80; a caret then moved to 50
  // pulls it back to 50.
  if (x - FField.Scroll > available) FField.Scroll = x - available;
  if (x < FField.Scroll) FField.Scroll = x;
  // Stops at the text's overhang, so a deletion opens no gap on the right and text that fits
  // returns to 0.
  FField.Scroll = std::clamp(FField.Scroll, 0.0f, std::max(0.0f, total - available));
}

bool THtmlViewerFormController::HandleTextFieldKey(uint16_t AKey, char16_t AKeyChar, uint16_t AShift,
                                                   const THtmlViewerFormControlSnapshot& ASnapshot) {
  namespace k = html_form_keys;
  // ASnapshot has to be the active control, because the helpers below look that one up again.
  SyncFieldEditState(ASnapshot);
  const std::u16string& text = ASnapshot.EditValue;
  const bool shift = (AShift & k::Shift) != 0, ctrl = (AShift & k::Ctrl) != 0, alt = (AShift & k::Alt) != 0;
  const bool command = ctrl || (AShift & k::Command) != 0;
  // Ctrl and Alt together with a printable character is how AltGr input can arrive, so it is typed
  // and not taken as a shortcut.
  const bool shortcut = command && !(ctrl && alt && AKeyChar >= 32);
  const bool wordMode = ctrl || alt;
  bool used = true;
  // These keys count as used even when nothing happens, as with an empty clipboard or a copy in a
  // password field.
  if (shortcut && (AKey == k::A || AKey == k::C || AKey == k::V || AKey == k::X)) {
    if (AKey == k::A) {
      FField.Anchor = 0;
      FField.Caret = Length(text);
    } else if (AKey == k::V) {
      std::u16string pasted;
      if (FHost.TryGetClipboardText(pasted) && !pasted.empty()) ReplaceFieldSelection(pasted);
    } else if (ASnapshot.Kind != hfckPassword && FField.Caret != FField.Anchor) {
      // The copy has to come first, since the cut collapses the selection.
      FHost.SetClipboardText(GetFieldSelectedText());
      if (AKey == k::X) ReplaceFieldSelection(u"");
    }
  } else if (AKey == k::Home || AKey == k::End) {
    SetFieldCaret(AKey == k::Home ? 0 : Length(text), shift);
  } else if (AKey == k::Left || AKey == k::Right) {
    const bool forward = AKey == k::Right;
    if (shift || FField.Caret == FField.Anchor) {
      const int32_t to = wordMode ? FindFieldWordBoundary(text, FField.Caret, forward)
                                  : StepFieldCaretIndex(text, FField.Caret, forward);
      SetFieldCaret(to, shift);
    } else {
      // Without Shift a selection only collapses: with 2 to 5 selected, Left goes to 2 and Right
      // to 5, even in word mode.
      FField.Caret = FField.Anchor =
          forward ? std::max(FField.Caret, FField.Anchor) : std::min(FField.Caret, FField.Anchor);
    }
  } else if (AKey == k::Back || AKey == k::Delete) {
    DeleteFieldText(AKey == k::Delete, wordMode);
  } else if (!shortcut && AKeyChar > 31 && AKeyChar != 127) {
    ReplaceFieldSelection(std::u16string(1, AKeyChar));
  } else {
    used = false;
  }
  if (!used) return false;
  // ASnapshot still holds the value from before the edit, so the scroll needs a fresh one.
  THtmlViewerFormControlSnapshot after;
  THtmlPaintItem item;
  if (FFormState.TryGetControl(ASnapshot.NodeId, after) && TryGetFormControlPaintItem(ASnapshot.NodeId, item))
    EnsureFieldCaretVisible(item, after.DisplayText);
  FHost.RestartFormCaretBlink();
  return true;
}

void THtmlViewerFormController::BeginFieldPointer(TPointF APoint, bool AShift, bool ADoubleClick) {
  // A double click leaves this false, so later moves do not disturb the word it selected.
  FFieldDragging = false;
  THtmlViewerFormControlSnapshot field;
  if (TryGetActiveTextField(field)) {
    const int32_t index = FieldCaretIndexAtX(APoint);
    if (!ADoubleClick) {
      SetFieldCaret(index, AShift);
      FFieldDragging = true;
    } else if (field.Kind == hfckPassword) {
      FField.Anchor = 0;
      FField.Caret = Length(field.EditValue);
    } else {
      const std::u16string& text = field.EditValue;
      const int32_t at = std::clamp(index, 0, Length(text));
      // FindFieldWordBoundary skips non-word characters first, so without these tests a double
      // click among spaces would take in the neighbouring words. In "foo bar", index 5 selects 4
      // to 7 and index 3 selects 0 to 3.
      FField.Anchor = (at > 0 && IsFieldWordChar(text[at - 1])) ? FindFieldWordBoundary(text, at, false) : at;
      FField.Caret = (at < Length(text) && IsFieldWordChar(text[at])) ? FindFieldWordBoundary(text, at, true) : at;
    }
  }
  FHost.RestartFormCaretBlink();
  FHost.RepaintForms();
}

void THtmlViewerFormController::UpdateFieldDrag(TPointF APoint) {
  if (!FFieldDragging) return;
  const int32_t index = FieldCaretIndexAtX(APoint);
  if (index == FField.Caret) return;
  // The anchor stays where the press put it, so the selection stretches from there.
  FField.Caret = index;
  FHost.RepaintForms();
}
