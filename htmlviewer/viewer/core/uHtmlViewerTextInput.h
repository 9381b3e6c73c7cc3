// Keyboard and composed-text input of the viewer canvas, free of the toolkit: the key map that
// turns a virtual key, its character and the modifiers into selection moves, copies and edit
// commands; the joining of typed UTF-16 units (surrogate pairs, orphans become U+FFFD); and the
// state machine of an input-method composition whose committed text may arrive either with the
// end of the composition or as typed characters right after it.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/paint/uHtmlViewerSelection.h"

// Virtual key codes the canvas works with (the toolkit's codes are mapped onto these).
inline constexpr uint16_t kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkSpace = 32, kVkPrior = 33, kVkNext = 34,
                          kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40,
                          kVkDelete = 46;

// The modifier set of a key or pointer event.
using THtmlShiftState = uint8_t;
inline constexpr THtmlShiftState kShiftShift = 1, kShiftAlt = 2, kShiftCtrl = 4, kShiftCommand = 8, kShiftLeft = 16,
                                 kShiftDouble = 32;
// Cmd is Ctrl or Command.
inline bool HasCmd(THtmlShiftState AShift) { return (AShift & (kShiftCtrl | kShiftCommand)) != 0; }

inline constexpr float kNudgeStep = 1, kNudgeShiftStep = 10;

enum THtmlViewerKeyFormat : uint8_t { hkfBold, hkfItalic, hkfUnderline, hkfStrikeThrough };

// What the rows of the key map do; each returns whether it acted (the key is then consumed).
class IHtmlViewerKeyActions {
 public:
  virtual ~IHtmlViewerKeyActions() = default;
  virtual bool NudgeSelectedObject(float ADx, float ADy) = 0;
  virtual void SelectAllKey() = 0;
  virtual void CopyKey() = 0;
  virtual bool ToggleInlineFormatKey(THtmlViewerKeyFormat AFormat) = 0;
  virtual bool UndoRedoKey(bool ARedo) = 0;
  virtual bool MoveSelectionKey(THtmlTextSelectionMove AMove, bool AExtend) = 0;
  virtual bool PasteKey() = 0;
  virtual bool DeleteWordKey(bool AForward) = 0;
  virtual bool DeleteKey(bool AForward) = 0;
  virtual bool EnterKey(bool ALineBreak) = 0;
  virtual bool TabKey(bool ABackward) = 0;
  virtual bool TypeCharKey(char16_t AChar) = 0;
};

// The rows in order; the first row whose condition holds and whose action succeeds consumes the
// key (select all and copy always do). Returns whether the key was consumed.
bool DispatchViewerKey(uint16_t AKey, char16_t AKeyChar, THtmlShiftState AShift, IHtmlViewerKeyActions& AActions);

// One typed unit joined with a held high surrogate: false while a high surrogate is held (nothing
// to insert yet); a broken pair gives U+FFFD, and a high surrogate after a held one replaces the
// held one with U+FFFD and is held itself, so no lone surrogate is ever given out.
bool JoinTypedCharacter(char16_t AUnit, char16_t& APendingHighSurrogate, std::u16string& AText);

// What the composition state machine drives.
class IHtmlCompositionSink {
 public:
  virtual ~IHtmlCompositionSink() = default;
  virtual bool InsertTypedText(const std::u16string& AText) = 0;
  // FlushCompositionCommit to be called once on the main thread after the current event.
  virtual void QueueCompositionFlush() = 0;
  // A queued flush is dropped from the main-thread queue.
  virtual void CancelCompositionFlush() = 0;
  virtual void SyncTextService() = 0;
  virtual void CompositionRepaint() = 0;
};

class THtmlCompositionState {
 public:
  explicit THtmlCompositionState(IHtmlCompositionSink& ASink) : FSink(ASink) {}

  // A typed unit; returns whether the key counts as consumed.
  bool HandleTypedChar(char16_t AUnit);
  void StartIMEInput();
  // The text service's current uncommitted text.
  void IMEStateUpdated(const std::u16string& AUncommitted);
  // ACommitted: the text the service committed with the end (may be empty).
  void EndIMEInput(const std::u16string& ACommitted = {});
  void FlushCompositionCommit();
  // Focus left the canvas.
  void FocusLost();

  bool Active() const { return FActive; }
  bool AwaitingPostEndText() const { return FAwaitingPostEndText; }
  bool FlushQueued() const { return FFlushQueued; }
  const std::u16string& CompositionText() const { return FCompositionText; }
  char16_t PendingHighSurrogate() const { return FPendingHighSurrogate; }

 private:
  IHtmlCompositionSink& FSink;
  bool FActive = false;
  std::u16string FCompositionText;
  std::u16string FCommitText;
  bool FAwaitingPostEndText = false;
  bool FFlushQueued = false;
  char16_t FPendingHighSurrogate = 0;
};
