// The screenshot showcase ("--screenshots[=FOLDER]"): a scripted run of the window that writes
// sample documents, drives the main window through its ordinary commands, answers dialogs
// from the scripted queue, captures thirteen pictures with their index "screenshots.txt" and
// ends the process with 0 when every step worked, else 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"

class TCommonCustomForm;
class TTimer;
class TzpMainForm;
class TzpPageView;
class TeiInvoice;
enum TzpTool : uint8_t;

// True when an argument (after the program) begins with "--screenshots", in any case.
bool ZpShowcaseWanted();
// Called once the main form exists, after the self-test hook and before the event loop: when
// the showcase is wanted it starts for that form (one per process, never freed).
void ZpShowcaseStart(TzpMainForm* AForm);
// The exit code of the finished run (1 when a step failed), -1 while none has finished.
int ZpShowcaseExitCode();

// The output folder the arguments name: the last "--screenshots=" (quotes removed) made
// absolute, else "zefPDF-screenshots" in the user's private temporary folder.
std::string ZpShowcaseFolder(const std::vector<std::string>& AArgs);
// The sample project report: four A4 pages with bookmarks, written to the file.
void ZpShowcaseWriteReport(const std::string& AFileName);
// The sample XRechnung invoice, built afresh, totals calculated.
std::unique_ptr<TeiInvoice> ZpShowcaseInvoice();

class TzpShowcase {
 public:
  // Sets up the folder and the scripted dialogs and arms the start timer; the script runs
  // from the timer, never at once.
  explicit TzpShowcase(TzpMainForm* AForm);
  ~TzpShowcase();
  TzpShowcase(const TzpShowcase&) = delete;
  TzpShowcase& operator=(const TzpShowcase&) = delete;

  const std::string& Folder() const { return FDir; }
  const std::vector<std::string>& Lines() const { return FList; }
  int32_t Errors() const { return FErrors; }
  // The index as written: BOM, one line each ended by a line feed.
  std::string IndexText() const;
  // The start timer's step: runs the script once the main form is visible, then writes the
  // index, sets the exit code, closes the tabs and ends the process.
  void Tick();
  // The script; raises what a step raises (Tick records it).
  void Run();
  // Tests take the end of the run here (the exit code) instead of the program's termination.
  std::function<void(int32_t AExitCode)> OnFinished;

 private:
  void Wait(int32_t AMs);
  void Exec(const std::string& ACommand);
  void RibbonPage(const std::string& ACaption);
  void Panel(const std::string& AId, bool AShow);
  TzpPageView* ActiveView();
  void Settle();
  void Shot(const std::string& AName, const std::string& ACaption);
  void ShotForm(TCommonCustomForm* AForm, const std::string& AName, const std::string& ACaption);
  void Gesture(TzpTool ATool, int32_t APage, const TpdfRect& ARect, const std::vector<TpdfRect>& ALines);
  void OpenSample(const std::string& AFileName);
  void CloseAllTabs();
  void RefreshPanel(const std::string& AId);

  TzpMainForm* FForm;  // the window being driven; outlives the run
  std::string FDir;    // absolute, with a trailing "/"
  std::unique_ptr<TTimer> FTimer;
  std::unique_ptr<TTimer> FExitTimer;
  std::vector<std::string> FList;
  int32_t FErrors = 0;
};
