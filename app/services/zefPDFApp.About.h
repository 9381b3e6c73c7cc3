// The about dialog and the text routines the application's information dialogs share.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"

class TWrapLabel;

// Hands the command chosen in a dialog back to the caller, after the dialog is freed.
using TzpAboutCommand = std::function<void(const std::string&)>;

// A dialog window built in code that collects its texts for the layout checks.
class TzpInfoDialog : public TForm {
 public:
  TzpInfoDialog();
  const char* ClassName() const override { return "TzpInfoDialog"; }
  const std::vector<TWrapLabel*>& Texts() const { return FTexts; }
  TButton* CloseButton() const { return FClose; }

 protected:
  friend TWrapLabel* ZpDialogAddText(TzpInfoDialog*, TFmxObject*, const std::string&, TAlphaColor, bool, float,
                                     float, float, float);
  std::vector<TWrapLabel*> FTexts;  // owned by the form
  TButton* FClose = nullptr;
  TButton* AddCloseButton(TFmxObject* AParent, float ALeft, float ATop);
};

class TzpAboutForm : public TzpInfoDialog {
 public:
  // Builds the dialog; it has no owner.
  TzpAboutForm();
  const char* ClassName() const override { return "TzpAboutForm"; }
  const std::vector<TWrapLabel*>& Links() const { return FLinks; }
  const std::string& Pending() const { return FPending; }
  const std::vector<std::string>& Commands() const { return FCommands; }

 private:
  void LinkClick(TControl* ASender);
  std::vector<TWrapLabel*> FLinks;
  std::vector<std::string> FCommands;  // one per link
  std::string FPending;
};

// Height of the wrapped text at AWidth, measured with the engine that paints the dialog texts.
float ZpDialogTextHeight(const std::string& AText, bool ABold, float ASize, float AWidth);
// Width of the text on one line.
float ZpDialogTextWidth(const std::string& AText, bool ABold, float ASize);
// A wrapping text at (AX, AY), AWidth wide and as high as the text needs, listed in the form's texts.
TWrapLabel* ZpDialogAddText(TzpInfoDialog* AForm, TFmxObject* AParent, const std::string& AText, TAlphaColor AColor,
                            bool ABold, float ASize, float AX, float AY, float AWidth);

// One page of the ribbon's backstage shown as a window of its own. The section is borrowed: it
// moves into the dialog and goes back, with its parent, alignment, bounds and visibility, when
// the dialog is freed; tiles the dialog hid become visible again.
class TzpSectionDialog : public TzpInfoDialog {
 public:
  TzpSectionDialog(TControl* ASection, const std::string& ATitle, bool AHideActions);
  ~TzpSectionDialog() override;
  const char* ClassName() const override { return "TzpSectionDialog"; }
  TControl* Section() const { return FSection; }
  TVertScrollBox* Scroll() const { return FScroll; }
  TLayout* Host() const { return FHost; }
  float ContentWidth() const { return FContentWidth; }
  float ContentHeight() const { return FContentHeight; }
  float ViewportHeight() const { return FViewportHeight; }
  const std::vector<TControl*>& HiddenActions() const { return FHiddenActions; }
  const std::string& Pending() const { return FPending; }
  // Closes the dialog with a command that reaches the caller after the dialog is freed.
  void Defer(const std::string& ACommand);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void GiveBack();
  TControl* FSection = nullptr;  // borrowed, owned by the backstage
  TFmxObject* FOldParent = nullptr;
  TRectF FOldBounds;
  bool FOldVisible = false;
  TAlignLayout FOldAlign = TAlignLayout::None;
  TVertScrollBox* FScroll = nullptr;
  TLayout* FHost = nullptr;
  std::string FPending;
  float FContentWidth = 0, FContentHeight = 0, FViewportHeight = 0;
  std::vector<TControl*> FHiddenActions;
};

// Shows the about dialog; a link's command goes to AOnCommand after the dialog is freed.
void ZpShowAbout(const TzpAboutCommand& AOnCommand);

// Shows a backstage section as a modal dialog (one at a time: a second request while one is open
// is ignored); a deferred command goes to AOnCommand after the dialog is freed.
void ZpShowBackstageSectionDialog(TControl* ASection, const std::string& ATitle, bool AHideActions,
                                  const TzpAboutCommand& AOnCommand);
bool ZpSectionDialogActive();
// Closes the open section dialog with ACommand; nothing happens when none is open.
void ZpSectionDialogDefer(const std::string& ACommand);
// Height of the primary screen's work area (without panels and docks), in logical units.
int32_t ZpScreenWorkAreaHeight();

// The maker's web pages (placeholders on a reserved example domain until the owner names them).
std::string ZpMakerUrl(const std::string& APath);
// The online manual on the maker's site.
std::string ZpHelpOnlineManualUrl();
// The provider's five lines: name, address, mail, managing director, register and VAT number.
std::string ZpProviderBlock();

// Layout checks of the dialogs built in code: empty when nothing is wrong, else one German note
// per problem, each ending in "; ".
std::string ZpAboutDialogLayoutProblems();
// The text checks shared with the what's-new dialog; AAboutRules also asks overlaps to be wider
// than a pixel and skips the cut-off check of texts that do not wrap (the links).
std::string ZpDialogTextProblems(const TzpInfoDialog& ADialog, bool AAboutRules);
// "Schließen außerhalb; " when the close button ends below the client area.
std::string ZpDialogCloseProblem(const TzpInfoDialog& ADialog);
// Builds the section dialog for ASection without showing it, checks it and gives the section
// back; "kein Abschnitt" without a section.
std::string ZpSectionDialogLayoutProblems(TControl* ASection, bool AHideActions);

namespace zef::app::detail {
// Tests: the work-area height to use instead of the screen's (0: the screen's again).
void SetWorkAreaHeightForTests(int32_t AHeight);
}  // namespace zef::app::detail
