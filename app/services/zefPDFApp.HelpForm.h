// The help window: a search box and the topic list on the left, back, forward and the online
// manual above, the page in an HTML view. Made once by the first ZpShowHelp, hidden when the
// user closes it and freed by ZpHelpShutdown.
#pragma once

#include <string>
#include <vector>

#include "app/services/zefPDFApp.HelpPacks.h"
#include "platform/fmx/zefFmx.Forms.h"

class THtmlViewer;
class TSplitter;

class TzpHelpForm : public TForm {
 public:
  // Builds the window at its stored place; no page is loaded yet.
  TzpHelpForm();
  ~TzpHelpForm() override;
  const char* ClassName() const override { return "TzpHelpForm"; }

  // Shows a topic ("start" when it has no page), with a history entry when asked.
  void Navigate(const std::string& AId, bool AAddToHistory);
  void GoBack();
  void GoForward();
  // Refills the topic list for a filter over titles and search texts.
  void FillList(const std::string& AFilter);
  // What the viewer's link event does with a link of the page.
  void ViewerLinkActivate(const std::string& ALink);
  void OpenOnline();
  // Stores the place and size unless the window is minimised or maximised.
  void SaveBounds();

  const std::string& Current() const { return FCurrent; }
  const TzpHelpHistory& History() const { return FHistory; }
  THtmlViewer* Viewer() const { return FViewer; }
  TEdit* SearchEdit() const { return FSearch; }
  TListBox* TopicList() const { return FList; }
  // The ids of the listed topics, row by row.
  const std::vector<std::string>& ListIds() const { return FListIds; }
  TButton* BackButton() const { return FBack; }
  TButton* ForwardButton() const { return FForward; }
  TButton* OnlineButton() const { return FOnline; }
  TLayout* TopicPane() const { return FPane; }
  TControl* Splitter() const;

 private:
  void ShowPage(const std::string& AId);
  void UpdateButtons();
  void ListChange();
  void FormKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  TButton* ToolButton(TControl* ABar, const std::string& AText, float AWidth);

  TzpHelpHistory FHistory;
  std::string FCurrent;
  std::vector<std::string> FListIds;
  bool FFilling = false;
  TButton* FBack = nullptr;
  TButton* FForward = nullptr;
  TButton* FOnline = nullptr;
  TLayout* FPane = nullptr;
  TEdit* FSearch = nullptr;
  TListBox* FList = nullptr;
  TSplitter* FSplitter = nullptr;
  THtmlViewer* FViewer = nullptr;
};

// The help window when it exists (shown or hidden), else null.
TzpHelpForm* ZpHelpWindow();

namespace zef::app::detail {
// The window, made on first use.
TzpHelpForm* EnsureHelpForm();
void FreeHelpForm();
// " | Betrachter: …" with the viewer's last timings; empty without the window.
std::string HelpViewerTrace();
}  // namespace zef::app::detail
