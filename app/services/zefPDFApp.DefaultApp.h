// The default PDF program of the desktop: whether this application opens PDF files, becoming
// it on request, and the question at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 0 undetermined (our desktop entry is missing or declares no PDF), 1 this application is the
// handler, 2 another application or none is. Any thread; never raises.
uint8_t ZpDefaultPdfAppState();
// Makes this application the handler of PDF files; a failure is always reported, success only
// with AAnnounce. Main thread.
bool ZpMakeDefaultPdfApp(bool AAnnounce);
// The setting "pdf.standard.nichtfragen" holds exactly "1".
bool ZpDefaultAppAskSuppressed();

// The desktop-file id of our installed entry ("zefpdf.desktop"), empty when it is not in the
// XDG data folders.
std::string ZpDefaultAppOwnId();
// The full path of the first "applications/<AId>" in the XDG data folders, empty when none.
std::string ZpDesktopEntryPath(const std::string& AId);
// The desktop entry's text lists "application/pdf" among its MimeType values.
bool ZpDesktopEntryHandlesPdf(const std::string& AText);
// The file the start-up check skips for: "zefPDF-Standard/zefPDF.pdf" in the temporary folder.
std::string ZpDefaultAppProbeFile();
// Whether the start-up check may run for these arguments: an interactive start that has not
// been told to stop asking and was not started with the probe file.
bool ZpDefaultAppCheckWanted(const std::vector<std::string>& AArgs);

// The starter's wait for the main window to become idle, one call per 400 ms tick.
enum class TzpStarterStep : uint8_t { Wait, Show, Drop };
struct TzpStarterView {
  bool MainFormAssigned = false;
  bool SplashVisible = false;
  bool MainFormVisible = false;
  bool ModalFormOpen = false;
};
class TzpDefaultAppWait {
 public:
  static constexpr int32_t kTickMs = 400;
  static constexpr int32_t kLimitMs = 600000;
  // Adds one tick and decides; after Show or Drop the wait is over and further ticks drop.
  TzpStarterStep Tick(const TzpStarterView& AView);
  int32_t Waited() const { return FWaited; }

 private:
  int32_t FWaited = 0;
  bool FFinished = false;
};

// What the answer to the question does: "Nicht mehr fragen" stores "1" whichever button was
// used; yes makes this application the handler without a success message.
void ZpDefaultAppApplyAnswer(bool AYes, bool ADontAsk);

#include "platform/fmx/zefFmx.Forms.h"

class TButton;
class TCheckBox;
class TWrapLabel;

// The question whether to become the default PDF program.
class TzpDefaultAppForm : public TForm {
 public:
  explicit TzpDefaultAppForm(TComponent* AOwner);
  const char* ClassName() const override { return "TzpDefaultAppForm"; }
  // Places every control and sizes the client area from the current texts and fonts.
  void Relayout();
  TWrapLabel* FText = nullptr;
  TCheckBox* FCheck = nullptr;
  TButton* FYes = nullptr;
  TButton* FNo = nullptr;
};

// Shows the question modally: true for "Als Standard festlegen"; ADontAsk tells whether
// "Nicht mehr fragen" was ticked, whichever way the dialog closed.
bool ZpAskDefaultPdfApp(bool& ADontAsk);
// The layout problems of a built dialog (empty when none).
std::string ZpDefaultAppLayoutProblemsOf(TzpDefaultAppForm& AForm);
// Builds the dialog in the current style without showing it and checks its layout.
std::string ZpDefaultAppDialogLayoutProblems();

// Waits, after the handler query found another program, until the main window is idle and
// asks then; frees itself after asking, after the main window went or after the wait limit.
class TzpDefaultAppStarter : public TComponent {
 public:
  explicit TzpDefaultAppStarter(TCommonCustomForm* AMainForm);  // CreateFor
  ~TzpDefaultAppStarter() override;
  // Ends the waiting, at most once: AShow queues the question, otherwise only the release.
  void Finish(bool AShow);
  TTimer* FTimer = nullptr;
  TCommonCustomForm* FMainForm = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void Tick();
  void Ask();
  TzpDefaultAppWait FWait;
  bool FFinished = false;
};
// The living starter, or null (tests).
TzpDefaultAppStarter* ZpDefaultAppStarter();
// At the first showing of the main window: asks in the background who handles PDF files and,
// when another program does, starts the starter. AArgs are the program's arguments.
void ZpDefaultAppStartupCheck(TCommonCustomForm* AMainForm, const std::vector<std::string>& AArgs);
