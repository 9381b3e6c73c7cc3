// The help chat's window: one per process, made by the first ZpShowHelpChat and afterwards only
// hidden and shown again; it keeps its place in the settings ("hilfechat.*").
#pragma once

#include <functional>
#include <string>

#include "platform/fmx/zefFmx.Forms.h"

class TZefHelpChatFrame;

// Receives the id of a command chosen in the chat ("file.open").
using TzpHelpCommandProc = std::function<void(const std::string& ACommandId)>;

class TzpHelpChatDialog : public TForm {
 public:
  static constexpr int32_t kDefaultWidth = 560, kDefaultHeight = 680;
  static constexpr int32_t kMinWidth = 420, kMinHeight = 360;

  explicit TzpHelpChatDialog(TComponent* AOwner);
  const char* ClassName() const override { return "TzpHelpChatDialog"; }
  void FormClose(TCloseAction& AAction);
  void FormKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  void SaveBounds();
  TZefHelpChatFrame* ChatFrame = nullptr;
};

// Opens the chat window with a greeting that fits the current view's topic; commands chosen in
// the chat go to ACommand (unset: they do nothing).
void ZpShowHelpChat(const std::string& ATopic, TzpHelpCommandProc ACommand);
// Stores the window's place, frees it and the conversation (also when no window exists).
void ZpHelpChatShutdown();
TzpHelpChatDialog* ZpHelpChatWindow();
// As if typed into the open window; nothing without one.
void ZpHelpChatTestAsk(const std::string& AQuestion);
bool ZpHelpChatAtEnd();
// The frame's scroll diagnostics, "kein Chat" without a window.
std::string ZpHelpChatScrollInfo();
