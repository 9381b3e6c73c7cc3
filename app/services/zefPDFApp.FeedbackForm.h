// The window of a bug report, idea or wish, and the crash report after an unexpected error.
// It builds on the context, attachment rules and support channel of zefPDFApp.Feedback.
#pragma once

#include <string>

#include "app/services/zefPDFApp.Feedback.h"
#include "platform/fmx/zefFmx.Forms.h"

class TButton;
class TCheckBox;
class TEdit;
class TMemo;
class TWrapLabel;

class TzpFeedbackForm : public TForm {
 public:
  // Builds the window without showing it (CreateFeedback); an attachment that breaks the
  // rules is not offered.
  TzpFeedbackForm(TzpFeedbackKind AKind, const std::string& ACaption, const std::string& AIntro,
                  const std::string& ATitle, const std::string& ADescription, const std::string& AContextJson,
                  const std::string& AAttachName, const TBytes& AAttachment);
  ~TzpFeedbackForm() override;
  const char* ClassName() const override { return "TzpFeedbackForm"; }

  // Sets subject and description and updates the send button.
  void TestSetTexts(const std::string& ATitle, const std::string& ADescription);
  bool TestCanSend() const;
  // Submits without message and without closing; the outcome lands in FSent.
  bool TestSend();

  TzpFeedbackKind FKind;
  TWrapLabel* FIntro = nullptr;
  TEdit* FTitleEdit = nullptr;
  TMemo* FText = nullptr;
  TWrapLabel* FHint = nullptr;
  TButton* FSend = nullptr;
  TCheckBox* FAttachBox = nullptr;
  std::string FContext;
  bool FSent = false;
  TzpSupportResult FLastResult;
  std::string FAttachName, FAttachType;
  TBytes FAttachment;

 private:
  void UpdateSend();
  bool Submit();
  void SendClick();
  void Finish(TModalResult AResult);
};

// Opens a report form: modally (freed afterwards; true when a report was sent), or without a
// modal loop as the remembered form (returns false at once).
bool ZpShowFeedbackDialog(TzpFeedbackKind AKind, const std::string& ATitle, const std::string& ADescription,
                          const std::string& AContextJson, bool AModal, const std::string& AAttachName = {},
                          const TBytes& AAttachment = {});
// Offers the crash report; does nothing while another crash report is being opened or shown.
void ZpShowCrashDialog(const std::string& AClassName, const std::string& AMessage, bool AModal);
// The form opened without a modal loop, or null.
TzpFeedbackForm* ZpFeedbackDialog();
// Builds the form of each report kind and the crash report with an attachment, without showing
// them, and checks their layout (see ZpFormLayoutProblems); empty when everything fits.
std::string ZpFeedbackDialogLayoutProblems();
