// The one place through which the application tells or asks the user something: message boxes,
// questions, the open, save and folder dialogs, the text viewer, the field dialog, the colour
// picker and the quit confirmation. In scripted mode (self-test, showcase) every question takes
// the next prepared answer from a queue and messages are collected instead of shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TButton;
class TEdit;
class TForm;

// One prepared answer.
struct TScriptEntry {
  bool Cancel = false;
  std::vector<std::string> Values;
};

// Appends an answer with these values and switches scripted mode on (for good).
void ZpScriptAnswer(const std::vector<std::string>& AValues);
// Appends a cancelled answer and switches scripted mode on.
void ZpScriptCancel();
// Empties the queue; scripted mode stays as it is.
void ZpScriptClear();
bool ZpScriptActive();
// Collected "Info: " and "Fehler: " lines; owned by the unit, callers read and clear it.
std::vector<std::string>& ZpScriptMessages();
// The step every answering entry point runs first: false outside scripted mode; in scripted
// mode the queue's head (true), or an Exception when the queue is empty.
bool ZpScriptNext(TScriptEntry& AEntry);

void ZpInfo(const std::string& AText);
void ZpError(const std::string& AText);
bool ZpConfirm(const std::string& AText);
// mrYes (6), mrNo (7) or mrCancel (2).
int32_t ZpConfirmCancel(const std::string& AText);
// A question with three answers captioned AFirst, ASecond and ACancel: 0 for the first, 1 for
// the second, 2 for the cancel one or a box closed otherwise. A scripted answer names the
// caption chosen (German or translated); a cancelled one is 2.
int32_t ZpChooseOfThree(const std::string& AText, const std::string& AFirst, const std::string& ASecond,
                        const std::string& ACancel);
// The chosen names, one per line, joined by line feeds.
bool ZpOpenFile(const std::string& ATitle, const std::string& AFilter, std::string& AFileNames,
                bool AMultiSelect = false);
// A chosen name without extension gets the proposed name's extension.
bool ZpSaveFile(const std::string& ATitle, const std::string& AFilter, const std::string& AProposedName,
                std::string& AFileName);
bool ZpSelectFolder(const std::string& ATitle, std::string& AFolder);
// A read-only text in a modal window (shown also in scripted mode).
void ZpShowText(const std::string& ATitle, const std::string& AText);

// File-type filters "Beschreibung|Muster;Muster|...", translated.
std::string ZpFilterPdf();
std::string ZpFilterOpen();
std::string ZpFilterXml();
std::string ZpFilterImage();
std::string ZpFilterAll();
std::string ZpFilterHtml();

// ---- Field dialog ---------------------------------------------------------------------------

enum TzpFieldKind : uint8_t { fkText, fkPassword, fkMemo, fkChoice, fkFolder };

// One row of the field dialog: Value goes in and comes back as the answer.
struct TzpField {
  std::string Caption;
  std::string Value;
  TzpFieldKind Kind = fkText;
  // fkChoice: the entries; fkFolder: one element, the folder the chooser starts in.
  std::vector<std::string> Choices;

  static TzpField Text(const std::string& ACaption, const std::string& AValue);
  static TzpField Password(const std::string& ACaption);
  static TzpField Memo(const std::string& ACaption, const std::string& AValue);
  static TzpField Choice(const std::string& ACaption, const std::vector<std::string>& AChoices,
                         const std::string& AValue);
  static TzpField Folder(const std::string& ACaption, const std::string& AValue, const std::string& ADefaultFolder);
};

// Links a folder row's "…" button to its text field.
class TzpFolderPick : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TzpFolderPick"; }
  TEdit* Edit = nullptr;  // owned by the dialog window
  std::string DefaultDir;
  void Click(TControl* ASender);
};

bool ZpAsk(const std::string& ATitle, std::vector<TzpField>& AFields);
bool ZpAskText(const std::string& ATitle, const std::string& ACaption, std::string& AText, bool AMultiLine = false);

// ---- Colour picker and quit confirmation ----------------------------------------------------

class TColorQuad;
class TEllipse;
class TRectangle;

// Keeps the colour square, the hue bar with its thumb, the preview and the hexadecimal entry of
// the colour dialog in step.
class TzpColorPickLink : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TzpColorPickLink"; }
  TColorQuad* Quad = nullptr;  // the controls are owned by the dialog window
  TRectangle* Bar = nullptr;
  TEllipse* Thumb = nullptr;
  bool Dragging = false;
  TRectangle* Preview = nullptr;
  TEdit* Hex = nullptr;
  bool Updating = false;

  TAlphaColor Color() const;
  // Shows a colour in every control but the entry.
  void SetColor(TAlphaColor AColor);
  void QuadChange(TControl* ASender);
  void HexChange(TControl* ASender);
  void SetHue(float AHue);
  void BarDown(TControl* ASender, TMouseButton AButton, TShiftState AShift, float X, float Y);
  void BarMove(TControl* ASender, TShiftState AShift, float X, float Y);
  void BarUp(TControl* ASender, TMouseButton AButton, TShiftState AShift, float X, float Y);
};

// An opaque colour chosen in a small window; false (colour unchanged) when cancelled.
bool ZpPickColor(const std::string& ATitle, TAlphaColor& AColor);
// True means quit; ADontAskAgain is true only when the user quits with the box ticked.
bool ZpConfirmQuit(const std::string& AAppName, bool& ADontAskAgain);

// A button of a dialog's bottom bar: 120 wide, right-aligned, so buttons line up from the right
// edge in the order they are made.
TButton* ZpDialogBarButton(TComponent* AOwner, TControl* ABar, const std::string& AText);

namespace zef::app::detail {
// Tests: runs with each dialog window built here just before it goes modal.
void SetDialogHook(std::function<void(TForm*)> AHook);
// Tests: scripted mode off and the queue empty, as at the start of the process.
void ResetScriptForTests();
// Shows a dialog window of this unit modally (after the hook).
int32_t RunDialog(TForm& AForm);
}  // namespace zef::app::detail
