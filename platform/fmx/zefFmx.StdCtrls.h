// Standard controls that wrap Qt widgets: buttons, edits, memos, check boxes, radio buttons,
// combo boxes, list boxes and progress bars.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

// Modal results.
using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7;

class TButton : public TTextControl {
 public:
  explicit TButton(TComponent* AOwner);
  const char* ClassName() const override { return "TButton"; }
  // A click sets the form's modal result to this value (mrNone: nothing).
  TModalResult ModalResult = mrNone;
  // Return presses the default button, Escape the cancel button of the form.
  bool Default = false;
  bool Cancel = false;
  void Click() override;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
};

class TCheckBox : public TTextControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  const char* ClassName() const override { return "TCheckBox"; }
  bool IsChecked() const { return FChecked; }
  void SetIsChecked(bool v);
  std::function<void(TControl*)> OnChange;
  // Runs after the control's look was (re)applied; ApplyStyleLookup applies it again.
  std::function<void(TFmxObject*)> OnApplyStyleLookup;
  void ApplyStyleLookup() {
    if (OnApplyStyleLookup) OnApplyStyleLookup(this);
  }

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  bool FChecked = false;
};

class TRadioButton : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  const char* ClassName() const override { return "TRadioButton"; }

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* AOwner);
  ~TEdit() override;
  const char* ClassName() const override { return "TEdit"; }
  // The focus left the edit for another control of the program (not for its own context menu
  // or another window).
  std::function<void(TControl*)> OnExit;
  std::string Text() const;
  void SetText(std::string AText);
  // The grey hint shown while the edit is empty.
  const std::string& TextPrompt() const { return FPrompt; }
  void SetTextPrompt(std::string APrompt);
  // Selects the whole text, as a user's select-all does.
  void SelectAll();
  // Puts the caret, without a selection, between the characters nearest to the point (X, Y)
  // of the edit, as a click there does.
  void SetCaretAt(float X, float Y);
  // The caret's place in UTF-16 units from the start.
  int32_t CaretPosition();
  // The selected part of the text; empty without a selection.
  std::string SelectedText();
  // Typed characters show as dots; applied to the widget at once, also after it exists.
  bool Password() const { return FPassword; }
  void SetPassword(bool v);
  // The user can select and copy but not change the text.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // The most characters the edit holds (UTF-16 units, as the widget counts them); 0: the
  // widget's own limit. Text set by code is cut to it too, never inside a character.
  int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t AValue);
  // The text's size in pixels; 0 (the default) keeps the style's size.
  float TextSize() const { return FTextSize; }
  void SetTextSize(float ASize);
  std::function<void(TControl*)> OnChange;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  std::string FText, FPrompt;
  int32_t FMaxLength = 0;
  float FTextSize = 0;
  bool FPassword = false, FReadOnly = false;
};

class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* AOwner);
  const char* ClassName() const override { return "TMemo"; }
  std::string Text() const;
  void SetText(std::string AText);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Each change of the text, typed or set.
  std::function<void(TControl*)> OnChange;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  std::string FText;
  bool FReadOnly = false;
};

enum class TDropDownKind : uint8_t { Native, Custom };

// Combo boxes and list boxes: a list of texts and the chosen index (-1: none).
class TComboBox : public TControl {
 public:
  // Custom: the list drops down drawn by the toolkit instead of the platform's menu.
  TDropDownKind DropDownKind = TDropDownKind::Native;
  // The mouse wheel changes the choice only while the box has the focus; otherwise the wheel
  // goes on to the scrolling parent, and turning it never gives the box the focus. For boxes in
  // a scrolled panel, where the pointer passes over them while scrolling.
  bool WheelNeedsFocus = false;
  explicit TComboBox(TComponent* AOwner);
  const char* ClassName() const override { return "TComboBox"; }
  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(std::vector<std::string> AItems);
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t i);
  // The width the closed box needs to show its longest item whole, in the box's font.
  float FittingWidth();
  std::function<void(TControl*)> OnChange;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  std::vector<std::string> FItems;
  int32_t FIndex = -1;
};

// A combo box whose field also takes typed text (FMX's TComboEdit).
class TComboEdit : public TComboBox {
 public:
  explicit TComboEdit(TComponent* AOwner) : TComboBox(AOwner) {}
  const char* ClassName() const override { return "TComboEdit"; }
  // The field's text: the chosen entry's, or what was typed.
  const std::string& Text() const { return FText; }
  void SetText(std::string AText);
  // Return in the field: the typed text stands in Text().
  std::function<void(TControl*)> OnValidate;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  std::string FText;
};

class TListBox : public TComboBox {
 public:
  using TComboBox::TComboBox;
  const char* ClassName() const override { return "TListBox"; }
  // Texts drawn at the right edge of the rows, by row (the item style "listboxitemrightdetail");
  // set them before the items so that the list is filled once.
  const std::vector<std::string>& ItemDetails() const { return FDetails; }
  void SetItemDetails(std::vector<std::string> ADetails) { FDetails = std::move(ADetails); }
  // Height of every row; 0 leaves it to the toolkit.
  float ItemHeight = 0;
  // A double click on a row: the row is selected (OnChange has fired) before this runs.
  std::function<void(TListBox*)> OnDblClick;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  std::vector<std::string> FDetails;
};

class TProgressBar : public TControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  const char* ClassName() const override { return "TProgressBar"; }
  float Min = 0;
  float Max = 100;
  float Value() const { return FValue; }
  void SetValue(float v);

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;
  float FValue = 0;
};
