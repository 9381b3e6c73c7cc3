/*
 * Maps canvas keys to viewer actions and decides when typed or composed text is inserted. The key
 * map runs through its rows in a fixed order, and in many of them an action that declines lets
 * later rows try the same key. Typed units take a separate path: halves of surrogate pairs are
 * joined first, then the text is inserted at once or collected while a composition runs or has
 * just ended without text. The sink does the inserting and queues the flush that ends such
 * collecting.
 */
#include "htmlviewer/viewer/core/uHtmlViewerTextInput.h"

namespace {

// Relies on the four arrow codes being consecutive, 37 to 40.
bool IsArrowKey(uint16_t AKey) { return AKey >= kVkLeft && AKey <= kVkDown; }

bool IsHighSurrogateUnit(char16_t AUnit) { return AUnit >= 0xD800 && AUnit <= 0xDBFF; }

}  // namespace

bool DispatchViewerKey(uint16_t AKey, char16_t AKeyChar, THtmlShiftState AShift, IHtmlViewerKeyActions& AActions) {
  const bool cmd = HasCmd(AShift), shift = (AShift & kShiftShift) != 0;
  const bool alt = (AShift & kShiftAlt) != 0;
  // 1: nudge a selected object.
  if (IsArrowKey(AKey) && !cmd && !alt) {
    const float d = shift ? kNudgeShiftStep : kNudgeStep;
    const float dx = AKey == kVkLeft ? -d : AKey == kVkRight ? d : 0;
    const float dy = AKey == kVkUp ? -d : AKey == kVkDown ? d : 0;
    // With no object to nudge, the arrow falls through to the caret moves below.
    if (AActions.NudgeSelectedObject(dx, dy)) return true;
  }
  // 2, 3: select all and copy.
  if (cmd && AKey == 'A') {
    AActions.SelectAllKey();
    return true;
  }
  if (cmd && AKey == 'C') {
    AActions.CopyKey();
    return true;
  }
  // 4 to 6: one alternative; an unaccepted command ends the search unconsumed.
  if (cmd && (AKey == 'B' || AKey == 'I' || AKey == 'U'))
    return AActions.ToggleInlineFormatKey(AKey == 'B' ? hkfBold : AKey == 'I' ? hkfItalic : hkfUnderline);
  if (cmd && shift && AKey == 'X') return AActions.ToggleInlineFormatKey(hkfStrikeThrough);
  // The result is returned directly, so a refused undo or redo is not tried as another command.
  if (cmd && (AKey == 'Z' || AKey == 'Y')) return AActions.UndoRedoKey(AKey == 'Y');
  // 7, 8: caret moves.
  if (cmd && (AKey == kVkLeft || AKey == kVkRight || AKey == kVkHome || AKey == kVkEnd)) {
    const THtmlTextSelectionMove move = AKey == kVkLeft    ? htmWordLeft
                                        : AKey == kVkRight ? htmWordRight
                                        : AKey == kVkHome  ? htmDocumentStart
                                                           : htmDocumentEnd;
    if (AActions.MoveSelectionKey(move, shift)) return true;
  }
  if (!cmd && (IsArrowKey(AKey) || AKey == kVkHome || AKey == kVkEnd)) {
    const THtmlTextSelectionMove move = AKey == kVkLeft    ? htmVisualLeft
                                        : AKey == kVkRight ? htmVisualRight
                                        : AKey == kVkUp    ? htmLineUp
                                        : AKey == kVkDown  ? htmLineDown
                                        : AKey == kVkHome  ? htmLineStart
                                                           : htmLineEnd;
    if (AActions.MoveSelectionKey(move, shift)) return true;
  }
  // 9: pages, whatever the modifiers.
  if (AKey == kVkPrior || AKey == kVkNext)
    if (AActions.MoveSelectionKey(AKey == kVkPrior ? htmPageUp : htmPageDown, shift)) return true;
  // 10 to 12: paste and deletion.
  if (cmd && AKey == 'V' && AActions.PasteKey()) return true;
  // Has to precede the plain deletion, which does not test the modifiers and so also serves as the
  // fallback when no word was deleted.
  if (cmd && (AKey == kVkBack || AKey == kVkDelete) && AActions.DeleteWordKey(AKey == kVkDelete)) return true;
  if ((AKey == kVkBack || AKey == kVkDelete) && AActions.DeleteKey(AKey == kVkDelete)) return true;
  // 13 to 16: paragraphs, tabs and typed characters.
  if (!cmd && (AKey == kVkReturn || AKeyChar == u'\r' || AKeyChar == u'\n') && AActions.EnterKey(shift)) return true;
  if (!cmd && AKey == kVkTab && AActions.TabKey(shift)) return true;
  // Covers a space key that arrives without its character; one that has it is typed by the next
  // row.
  if (!cmd && AKey == kVkSpace && AKeyChar == 0 && AActions.TypeCharKey(u' ')) return true;
  if (!cmd && AKeyChar >= 0x20 && AActions.TypeCharKey(AKeyChar)) return true;
  return false;
}

bool JoinTypedCharacter(char16_t AUnit, char16_t& APendingHighSurrogate, std::u16string& AText) {
  // A high surrogate after a held one: the held one is broken, the new one waits for its partner.
  if (APendingHighSurrogate != 0 && IsHighSurrogateUnit(AUnit)) {
    AText.assign(1, u'\uFFFD');
    // Text is given out while a unit is still held, so a true result does not mean that nothing is
    // pending.
    APendingHighSurrogate = AUnit;
    return true;
  }
  return ComposeUtf16InputUnit(AUnit, APendingHighSurrogate, AText);
}

// ---- composition ----

bool THtmlCompositionState::HandleTypedChar(char16_t AUnit) {
  std::u16string text;
  // A held first half counts as consumed although nothing is inserted yet.
  if (!JoinTypedCharacter(AUnit, FPendingHighSurrogate, text)) return true;
  if (FActive) {
    FCommitText += text;
    return true;
  }
  if (!FAwaitingPostEndText) return FSink.InsertTypedText(text);
  FCommitText += text;
  // Only the first unit queues a flush; those that follow before it runs join the same insertion.
  if (!FFlushQueued) {
    FFlushQueued = true;
    FSink.QueueCompositionFlush();
  }
  return true;
}

void THtmlCompositionState::StartIMEInput() {
  // Text left from the previous composition is inserted before the new one starts. The cancel
  // comes first because the flush clears FFlushQueued.
  if (FFlushQueued) FSink.CancelCompositionFlush();
  FlushCompositionCommit();
  FSink.SyncTextService();
  FActive = true;
  FCompositionText.clear();
  FCommitText.clear();
  FPendingHighSurrogate = 0;
}

void THtmlCompositionState::IMEStateUpdated(const std::u16string& AUncommitted) {
  FCompositionText = AUncommitted;
  FSink.CompositionRepaint();
}

void THtmlCompositionState::EndIMEInput(const std::u16string& ACommitted) {
  // The state is taken and reset before the sink is called, so an insertion already finds the
  // composition inactive. Units typed during the composition go ahead of ACommitted.
  const bool wasActive = FActive;
  std::u16string taken = std::move(FCommitText);
  taken += ACommitted;
  if (FPendingHighSurrogate != 0) taken += u'\uFFFD';
  FPendingHighSurrogate = 0;
  FActive = false;
  FCompositionText.clear();
  FCommitText.clear();
  if (!taken.empty()) FSink.InsertTypedText(taken);
  // An end without text may be followed by the text as typed characters, so these are collected
  // from now on.
  if (wasActive && taken.empty()) FAwaitingPostEndText = true;
  FSink.SyncTextService();
  FSink.CompositionRepaint();
}

void THtmlCompositionState::FlushCompositionCommit() {
  FFlushQueued = false;
  // Without awaited text a call just clears the queued mark, so it can be made at any time.
  if (!FAwaitingPostEndText) return;
  std::u16string taken = std::move(FCommitText);
  FCommitText.clear();
  FAwaitingPostEndText = false;
  if (!taken.empty()) FSink.InsertTypedText(taken);
  FSink.SyncTextService();
  FSink.CompositionRepaint();
}

void THtmlCompositionState::FocusLost() {
  // Ending may itself start the wait for later characters; the flush below closes it, so typing
  // after the focus returns is inserted directly.
  if (FActive) EndIMEInput();
  if (FFlushQueued) FSink.CancelCompositionFlush();
  FlushCompositionCommit();
  FPendingHighSurrogate = 0;
}
