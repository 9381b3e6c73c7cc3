// The toolkit's standard dialogs: the synchronous message box, the open and save dialogs and the
// folder chooser, over Qt's own (non-native) dialogs so that they look the same everywhere and
// can be driven in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fmx/zefFmx.StdCtrls.h"

class TCommonCustomForm;

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

struct TDialogServiceSync {
  // Shows a modal message box and returns the modal result of the pressed button (mrCancel
  // when the box is closed otherwise). The help context is accepted and not used.
  static TModalResult MessageDialog(const std::string& AMessage, TMsgDlgType AType,
                                    const std::vector<TMsgDlgBtn>& AButtons, TMsgDlgBtn ADefault,
                                    int32_t AHelpContext);
  // The same with the buttons captioned by ACaptions, one for each of AButtons in its order.
  static TModalResult MessageDialog(const std::string& AMessage, TMsgDlgType AType,
                                    const std::vector<TMsgDlgBtn>& AButtons, TMsgDlgBtn ADefault,
                                    int32_t AHelpContext, const std::vector<std::string>& ACaptions);
};

// A filter "Beschreibung|*.a;*.b|..." in Qt's form "Beschreibung (*.a *.b);;...". A description
// that already ends with its patterns in parentheses keeps them once; pairs without patterns
// are dropped, a pair without description shows its patterns.
std::string FmxQtFileFilter(std::string_view AFilter);

// The open dialog; Execute shows it modally and returns true when the user confirmed.
class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TOpenDialog"; }
  std::string Title;
  std::string Filter;  // "Beschreibung|Muster|..."
  std::string InitialDir;
  std::string FileName;  // the proposed name going in, the first chosen name coming out
  bool AllowMultiSelect = false;
  std::vector<std::string> Files;  // the chosen names after Execute
  virtual bool Execute();

 protected:
  bool Run(bool ASave);
};

// The save dialog asks before overwriting an existing file; a typed name without extension gets
// DefaultExt (without dot) when one is set.
class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  const char* ClassName() const override { return "TSaveDialog"; }
  std::string DefaultExt;
  bool Execute() override;
};

// The folder chooser: true with the chosen folder in ADirectory, false (ADirectory unchanged)
// when cancelled.
bool SelectDirectory(const std::string& ACaption, const std::string& AStartDir, std::string& ADirectory);

// The smallest client area the user can size a window to.
void FmxSetMinimumClientSize(TCommonCustomForm& AForm, int32_t AWidth, int32_t AHeight);

namespace zef::fmx::detail {
// Tests: runs with every standard dialog just before it goes modal (the Qt dialog widget).
void SetStandardDialogHook(std::function<void(QWidget*)> AHook);
}  // namespace zef::fmx::detail
