/*
 * Builds the rows of a select's drop-down, finds options by typed text, and opens, scrolls, clicks
 * and closes the one list that can be open at a time. FOpenSelectNodeId names the open select, 0
 * for none, and the scroll top and visible count belong to it; the active and selected options
 * live in the form state. After a key or typed text moves the active option, the scroll is clamped
 * and then the popup is measured, because group headers in view change its height. Choosing an
 * option selects it before the list closes, since closing forgets the node.
 */
#include "htmlviewer/viewer/core/uHtmlViewerSelectList.h"

#include <algorithm>

#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

namespace zef::html::detail_selectlist {

// Moves A to Z by 32 ('Q', 81, becomes 'q', 113); other letters compare exactly.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool OptionStartsWith(const std::u16string& AOptionText, const std::u16string& AText) {
  // Code units below 33, the space and control characters, are skipped as leading blanks; a
  // no-break space (160) is not.
  size_t b = 0;
  while (b < AOptionText.size() && AOptionText[b] < 33) ++b;
  // Keeps the loop below inside the option text. "  Red" has 5 units and b is 2, so 3 remain and
  // "redd" fails here.
  if (AOptionText.size() - b < AText.size()) return false;
  for (size_t i = 0; i < AText.size(); ++i)
    if (FoldAscii(AOptionText[b + i]) != FoldAscii(AText[i])) return false;
  return true;
}

// The comparison is exact, so "aA" is no repeat.
bool IsRepeatedCharacter(const std::u16string& AText) {
  return AText.size() > 1 && std::all_of(AText.begin(), AText.end(), [&](char16_t c) { return c == AText[0]; });
}

int32_t OptionCount(const THtmlViewerFormControlSnapshot& A) { return static_cast<int32_t>(A.Options.size()); }

// -1 also when every option is disabled, which ToggleSelectPopup takes as leaving the active
// option alone.
int32_t FirstEnabledOption(const THtmlViewerFormControlSnapshot& A) {
  for (const THtmlViewerFormOptionSnapshot& o : A.Options)
    if (!o.Disabled) return o.Index;
  return -1;
}

}  // namespace zef::html::detail_selectlist

using namespace zef::html::detail_selectlist;

// Stacks rows downwards from the top border. Two options of one group and then one without a
// group, from top 0, give a header at 1 to 22 and rows at 22 to 47, 47 to 72 and 72 to 97.
std::vector<THtmlSelectPopupRow> BuildSelectPopupRows(const std::vector<THtmlViewerFormOptionSnapshot>& AOptions,
                                                      int32_t ATop, int32_t AVisibleCount, float AWidth) {
  std::vector<THtmlSelectPopupRow> rows;
  const int32_t count = static_cast<int32_t>(AOptions.size());
  float y = kSelectPopupBorder;
  const float left = kSelectPopupBorder, right = AWidth - kSelectPopupBorder;
  for (int32_t i = 0; i < AVisibleCount; ++i) {
    const int32_t index = ATop + i;
    // Ends the rows at the list's end, so a visible count larger than what is left does no harm; a
    // negative top gives no rows.
    if (index < 0 || index >= count) break;
    const std::u16string& label = AOptions[index].GroupLabel;
    // The first visible row gets its header even when its group began above the scroll top, so a
    // scrolled list still shows which group it is in. Testing index 0 before the label comparison
    // keeps index - 1 in range.
    if (!label.empty() && (i == 0 || index == 0 || label != AOptions[index - 1].GroupLabel)) {
      rows.push_back({{left, y, right, y + kSelectPopupHeaderHeight}, index, true});
      y += kSelectPopupHeaderHeight;
    }
    rows.push_back({{left, y, right, y + kSelectPopupRowHeight}, index, false});
    y += kSelectPopupRowHeight;
  }
  return rows;
}

// Must add up the same heights BuildSelectPopupRows uses, or the popup would cut off its last row.
float SelectPopupHeightOfRows(const std::vector<THtmlSelectPopupRow>& ARows) {
  float height = 2 * kSelectPopupBorder;
  for (const THtmlSelectPopupRow& row : ARows) height += row.Header ? kSelectPopupHeaderHeight : kSelectPopupRowHeight;
  // No rows come to 2 and are raised to 27; one option row is exactly 27 and two are 52.
  return height <= kSelectPopupMinHeight - 1 ? kSelectPopupMinHeight : height;
}

int32_t FindSelectTypeAheadOption(const THtmlViewerFormControlSnapshot& ASnapshot, const std::u16string& AText,
                                  int32_t AStart) {
  const int32_t count = OptionCount(ASnapshot);
  if (AText.empty() || count == 0) return -1;
  // The remainder keeps the sign in C++, so count is added before the second one: -1 with 5
  // options starts at 4, and 5 starts at 0.
  const int32_t start = ((AStart % count) + count) % count;
  // Goes round once, the start option first. A caller starting after the active option thus tests
  // the active one last and stays on it if nothing else matches.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = (start + i) % count;
    const THtmlViewerFormOptionSnapshot& option = ASnapshot.Options[index];
    if (!option.Disabled && OptionStartsWith(option.Text, AText)) return index;
  }
  return -1;
}

// ---- the controller's list side ----

bool THtmlViewerFormController::IsFormSelectPopupOpen(uint64_t ANodeId) const {
  // Node 0 asks whether any list is open.
  return FOpenSelectNodeId != 0 && (ANodeId == 0 || ANodeId == FOpenSelectNodeId);
}

bool THtmlViewerFormController::ActivateOpenFormSelectOption(int32_t AOptionIndex) {
  if (FOpenSelectNodeId == 0) return false;
  const bool selected = FFormState.SelectOption(FOpenSelectNodeId, AOptionIndex, false, false, false);
  // A refused choice, such as one the form state does not accept, leaves the list open.
  if (selected) CloseSelectPopup(true);
  return selected;
}

bool THtmlViewerFormController::ToggleSelectPopup(uint64_t ANodeId) {
  THtmlViewerFormControlSnapshot c;
  // List boxes show their options in place, so they have no popup; a refusal here leaves another
  // open list as it was.
  if (!FFormState.TryGetControl(ANodeId, c) || c.Kind != hfckSelect || c.ListBox || c.Disabled || c.Options.empty())
    return false;
  if (FOpenSelectNodeId == ANodeId) {
    CloseSelectPopup(true);
    return true;
  }
  // Must come before the new node is stored, because closing resets the node, scroll and
  // type-ahead fields.
  CloseSelectPopup(false);
  FOpenSelectNodeId = ANodeId;
  FOpenSelectTopOptionIndex = 0;
  FOpenSelectVisibleOptionCount = std::min(OptionCount(c), kSelectPopupMaxRows);
  const int32_t active = c.ActiveOptionIndex;
  // A missing, out-of-range or disabled active option is replaced by the first enabled one, so
  // that keys start from an option that can be chosen.
  if (active < 0 || active >= OptionCount(c) || c.Options[active].Disabled) {
    const int32_t first = FirstEnabledOption(c);
    if (first >= 0) FFormState.MoveSelectActiveOption(ANodeId, first);
  }
  // Reads a new snapshot rather than c, and so sees the active option just moved.
  ClampSelectPopupScroll();
  UpdateSelectPopupBounds();
  // The first showing happens here; UpdateSelectPopupBounds has set the size but repositions just
  // a window already shown.
  if (FHost.CanShowSelectPopup()) {
    THtmlPaintItem item;
    if (TryGetFormControlPaintItem(ANodeId, item))
      FHost.ShowSelectPopup(item.Rect, FSelectPopupWidth, FSelectPopupHeight);
  }
  FHost.RepaintForms();
  return true;
}

void THtmlViewerFormController::CloseSelectPopup(bool ARestoreFocus) {
  THtmlViewerFormControlSnapshot c;
  // Puts the active option back on the first selected, enabled one, so browsing by typed text
  // without choosing is undone. With no such option it stays where it was.
  if (FOpenSelectNodeId != 0 && FFormState.TryGetControl(FOpenSelectNodeId, c))
    for (const THtmlViewerFormOptionSnapshot& o : c.Options)
      if (o.Selected && !o.Disabled) {
        FFormState.MoveSelectActiveOption(FOpenSelectNodeId, o.Index);
        break;
      }
  // Cleared before the window closes: if the host reports that closing through SelectPopupClosed,
  // it finds no open node and does not close a second time.
  FOpenSelectNodeId = 0;
  FOpenSelectTopOptionIndex = 0;
  FOpenSelectVisibleOptionCount = 0;
  FSelectTypeAheadNodeId = 0;
  FSelectTypeAheadText.clear();
  FSelectTypeAheadTicks = 0;
  FSelectTypeAheadStamped = false;
  if (FHost.SelectPopupWindowShown()) FHost.CloseSelectPopupWindow();
  if (ARestoreFocus) FHost.FocusFormCanvas();
  FHost.RepaintForms();
}

// For a popup window that closed by itself; the focus is left where it went.
void THtmlViewerFormController::SelectPopupClosed() {
  if (FOpenSelectNodeId == 0) return;
  CloseSelectPopup(false);
}

void THtmlViewerFormController::ClampSelectPopupScroll() {
  THtmlViewerFormControlSnapshot c;
  if (FOpenSelectNodeId == 0 || !FFormState.TryGetControl(FOpenSelectNodeId, c)) return;
  const int32_t count = OptionCount(c);
  const int32_t visible = std::min(count, kSelectPopupMaxRows);
  FOpenSelectVisibleOptionCount = visible;
  if (visible <= 0) {
    FOpenSelectTopOptionIndex = 0;
    return;
  }
  // Scrolls just far enough to show the active option: with 20 options, 8 visible, top 0 and
  // active 10, the top becomes 3. An active index of -1 pulls the top to -1, which the clamp makes
  // 0.
  int32_t top = FOpenSelectTopOptionIndex;
  const int32_t active = c.ActiveOptionIndex;
  if (active < top) top = active;
  if (active >= top + visible) top = active - visible + 1;
  FOpenSelectTopOptionIndex = std::clamp(top, 0, std::max(count - visible, 0));
}

void THtmlViewerFormController::UpdateSelectPopupBounds() {
  THtmlPaintItem item;
  THtmlViewerFormControlSnapshot c;
  if (FOpenSelectNodeId == 0 || !TryGetFormControlPaintItem(FOpenSelectNodeId, item) ||
      !FFormState.TryGetControl(FOpenSelectNodeId, c))
    return;
  // The scroll comes first because the rows in view decide the height: eight options take 202, and
  // 223 with one header among them.
  ClampSelectPopupScroll();
  FSelectPopupWidth = std::max(kSelectPopupMinWidth, item.Rect.Width());
  FSelectPopupHeight = SelectPopupHeightOfRows(
      BuildSelectPopupRows(c.Options, FOpenSelectTopOptionIndex, FOpenSelectVisibleOptionCount, FSelectPopupWidth));
  if (FHost.SelectPopupWindowShown()) FHost.ShowSelectPopup(item.Rect, FSelectPopupWidth, FSelectPopupHeight);
}

std::vector<THtmlSelectPopupRow> THtmlViewerFormController::OpenSelectPopupRows(float AWidth) const {
  THtmlViewerFormControlSnapshot c;
  if (FOpenSelectNodeId == 0 || !FFormState.TryGetControl(FOpenSelectNodeId, c)) return {};
  // Uses the same top and count the popup was measured with, so painted rows and clicked rows
  // agree.
  return BuildSelectPopupRows(c.Options, FOpenSelectTopOptionIndex, FOpenSelectVisibleOptionCount, AWidth);
}

bool THtmlViewerFormController::HandleSelectPopupClick(TPointF APoint) {
  THtmlViewerFormControlSnapshot c;
  if (FOpenSelectNodeId == 0 || !FFormState.TryGetControl(FOpenSelectNodeId, c)) return false;
  const float width = FSelectPopupWidth > 0 ? FSelectPopupWidth : kSelectPopupMinWidth;
  for (const THtmlSelectPopupRow& row : OpenSelectPopupRows(width)) {
    // A header carries the index of the option below it, so without this test a click on a group
    // label would choose that option.
    if (row.Header || !ViewerRectContainsPoint(row.Rect, APoint)) continue;
    const bool selected = FFormState.SelectOption(FOpenSelectNodeId, row.OptionIndex, false, false, false);
    if (selected) CloseSelectPopup(true);
    return selected;
  }
  return false;
}

bool THtmlViewerFormController::HandleSelectTypeAhead(const THtmlViewerFormControlSnapshot& ASnapshot,
                                                      char16_t AKeyChar) {
  // Leaves control characters and delete (127) to the caller; other characters count as handled
  // even when no option matches.
  if (ASnapshot.Kind != hfckSelect || AKeyChar < 32 || AKeyChar == 127) return false;
  const int64_t now = FHost.FormClockMs();
  // The time limit runs from the previous character, not from the first. The stamped flag tells
  // "no character yet" from a clock value of 0.
  if (FSelectTypeAheadNodeId != ASnapshot.NodeId || !FSelectTypeAheadStamped ||
      now - FSelectTypeAheadTicks > kSelectTypeAheadWindowMs)
    FSelectTypeAheadText.clear();
  FSelectTypeAheadNodeId = ASnapshot.NodeId;
  FSelectTypeAheadTicks = now;
  FSelectTypeAheadStamped = true;
  FSelectTypeAheadText += AKeyChar;
  // Typing "bbb" searches for "b" again and again, stepping through the options that start with
  // it.
  const std::u16string search =
      IsRepeatedCharacter(FSelectTypeAheadText) ? FSelectTypeAheadText.substr(0, 1) : FSelectTypeAheadText;
  const int32_t active = ASnapshot.ActiveOptionIndex;
  // One character looks from the next option on; a longer text starts at the active option itself,
  // so adding "e" to "b" can stay on "Berlin".
  int32_t found = FindSelectTypeAheadOption(ASnapshot, search, search.size() == 1 ? active + 1 : std::max(active, 0));
  // When the longer text finds nothing, the last character begins a new text: "be" followed by "x"
  // becomes "x".
  if (found < 0 && search.size() > 1) {
    FSelectTypeAheadText = std::u16string(1, AKeyChar);
    found = FindSelectTypeAheadOption(ASnapshot, FSelectTypeAheadText, active + 1);
  }
  if (found >= 0) {
    // An open list just moves its active option until the user chooses; a closed select takes the
    // found option as its value at once.
    if (FOpenSelectNodeId == ASnapshot.NodeId) {
      FFormState.MoveSelectActiveOption(ASnapshot.NodeId, found);
      ClampSelectPopupScroll();
      UpdateSelectPopupBounds();
    } else {
      FFormState.SelectOption(ASnapshot.NodeId, found, false, false, false);
    }
    FHost.RepaintForms();
  }
  return true;
}

bool THtmlViewerFormController::HandleOpenSelectKey(uint16_t AKey, char16_t AKeyChar, uint16_t AShift,
                                                    const THtmlViewerFormControlSnapshot& AControl) {
  namespace k = html_form_keys;
  const uint64_t node = AControl.NodeId;
  const bool alt = (AShift & k::Alt) != 0, command = (AShift & (k::Ctrl | k::Command)) != 0;
  // Chooses by the index in the caller's snapshot, so AControl must be taken after the previous
  // key was handled.
  const auto chooseActive = [&] { FFormState.SelectOption(node, AControl.ActiveOptionIndex, false, false, false); };
  bool used = true;
  if (AKey == k::Escape) {
    CloseSelectPopup(true);
  } else if (AKey == k::Tab) {
    // Tab accepts the active option, then closes without refocusing the canvas, as the focus goes
    // on to the neighbouring control.
    chooseActive();
    CloseSelectPopup(false);
    FocusAdjacentControl(node, (AShift & k::Shift) != 0);
  } else if (AKey == k::Return || AKey == k::Space || (alt && AKey == k::Up)) {
    // Space chooses here and so never reaches type-ahead in an open list. Alt+Up must be tested
    // before the plain Up of the navigation branch.
    chooseActive();
    CloseSelectPopup(true);
  } else if (AKey == k::Prior || AKey == k::Next || AKey == k::End || AKey == k::Home || AKey == k::Up ||
             AKey == k::Down) {
    FFormState.NavigateSelect(node, SelectNavigationOfKey(AKey), false, true);
    ClampSelectPopupScroll();
    UpdateSelectPopupBounds();
  } else if (command || AKeyChar < 32) {
    // Shortcuts with Ctrl or Command, and keys without a printable character, go back to the
    // caller unused.
    used = false;
  } else {
    used = HandleSelectTypeAhead(AControl, AKeyChar);
  }
  if (used) FHost.RepaintForms();
  return used;
}
