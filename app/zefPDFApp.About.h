// The about dialog and the text routines the application's information dialogs share.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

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

// Shows the about dialog; a link's command goes to AOnCommand after the dialog is freed.
void ZpShowAbout(const TzpAboutCommand& AOnCommand);

// The maker's web pages (placeholders on a reserved example domain until the owner names them).
std::string ZpMakerUrl(const std::string& APath);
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
