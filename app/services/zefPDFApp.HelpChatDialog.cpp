/*
 * Shows the help chat in a single window that works on the conversation of the process.
 * ZpShowHelpChat makes the window on first use, connects frame, conversation and command handler,
 * adds the greeting and brings the window to the front. Closing only hides it, so later calls
 * reuse the same object. ZpHelpChatShutdown deletes the window first and the conversation after
 * it.
 */
#include "app/services/zefPDFApp.HelpChatDialog.h"

#include <cmath>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.HelpProvider.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/services/zefPDFApp.Update.h"
#include "help/frame/zefHelp.ChatFrame.h"
#include "help/zefHelp.Conversation.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.WindowState.h"

namespace {
// Not null only says that the window exists; it may be hidden.
TzpHelpChatDialog* GChatWindow = nullptr;  // owned here; freed by ZpHelpChatShutdown

// The window's frame on the conversation of the process: one freed on its own (not through
// ZpHelpChatShutdown) must not stay behind in the frame.
TZefHelpChatFrame& WiredChatFrame() {
  // There is no null check, so callers make sure of the window first.
  TZefHelpChatFrame& frame = *GChatWindow->ChatFrame;
  frame.SetConversation(&ZpHelpConversation());
  return frame;
}
}  // namespace

TzpHelpChatDialog::TzpHelpChatDialog(TComponent* AOwner) : TForm(AOwner) {
  InstallViewerSceneBuildServices();
  SetName("HelpChatDialog");
  SetCaption(ZpTr("zefPDF fragen"));
  BorderStyle = TFmxFormBorderStyle::Sizeable;
  TzpSettings& s = ZpSettings();
  // Only the lower limit is enforced: a stored width of 300 becomes 420, and a missing one becomes
  // 560.
  const int32_t w = std::max(kMinWidth, s.GetInt("hilfechat.breite", kDefaultWidth));
  const int32_t h = std::max(kMinHeight, s.GetInt("hilfechat.hoehe", kDefaultHeight));
  const int32_t left = s.GetInt("hilfechat.links", -1), top = s.GetInt("hilfechat.oben", -1);
  SetClientWidth(w);
  SetClientHeight(h);
  FmxSetMinimumClientSize(*this, kMinWidth, kMinHeight);
  // -1 stands for "nothing stored", but any negative coordinate takes this branch and centres the
  // window on the main form.
  if (left < 0 || top < 0) {
    Position = TFormPosition::MainFormCenter;
  } else {
    Position = TFormPosition::Designed;
    SetBounds(left, top, w, h);
  }
  OnClose = [this](TCommonCustomForm*, TCloseAction& a) { FormClose(a); };
  OnKeyDown = [this](TCommonCustomForm*, uint16_t& k, char32_t& c, TShiftState sh) { FormKeyDown(k, c, sh); };
  // The window manager activates the window after it is shown, and the window's first field (the
  // transcript) would take the keys: whoever comes to the chat types into the question box.
  OnActivate = [this](TCommonCustomForm*) {
    // The handler is set before the frame is made further down, so an activation in between finds
    // null here.
    if (ChatFrame) ChatFrame->FocusInput();
  };

  ChatFrame = new TZefHelpChatFrame(this);
  ChatFrame->SetParent(this);
  ChatFrame->SetAlign(TAlignLayout::Client);
  ChatFrame->SetConversation(&ZpHelpConversation());
  ChatFrame->SetCss(ZpHelpChatCss());
  ChatFrame->SetHeadHtml(ZpHelpChatHead());
  ChatFrame->SetOnPrepareHtml([](const std::string& AHtml) { return ZpHelpPrepareHtml(AHtml); });
  ChatFrame->OnError = [](const std::exception& E) { ZpError(E.what()); };
  ChatFrame->ApplyTexts();
  // Comes after the frame has been added, so that the theme is applied to a complete window.
  ZpThemeAufObjektAnwenden(this);
}

void TzpHelpChatDialog::FormClose(TCloseAction& AAction) {
  SaveBounds();
  // Clears the chat at closing, so the next opening starts from the new greeting.
  ChatFrame->ResetChat();
  // Hiding instead of freeing keeps GChatWindow valid.
  AAction = TCloseAction::caHide;
}

void TzpHelpChatDialog::FormKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState) {
  if (AKey != vk::Escape) return;
  AKey = 0;
  AKeyChar = 0;
  Close();
}

// The prefix has to match the "hilfechat.*" keys that the constructor reads.
void TzpHelpChatDialog::SaveBounds() { ZpHelpStoreBounds(*this, "hilfechat"); }

void ZpShowHelpChat(const std::string& ATopic, TzpHelpCommandProc ACommand) {
  if (!GChatWindow) {
    // The conversation opens help topics and outside addresses through the window's services.
    ZpHelpSetOpeners([](const std::string& ATopicId) { ZpShowHelp(ATopicId); },
                     [](const std::string& AUrl) { ZpOpenExternalUrl(AUrl); });
    // Has no owner, so ZpHelpChatShutdown must delete it.
    GChatWindow = new TzpHelpChatDialog(nullptr);
  }
  TZefHelpChatFrame& frame = WiredChatFrame();
  TZefHelpConversation& conversation = ZpHelpConversation();
  // Replaces the handler of the previous call. The conversation keeps it after this function
  // returns, so whatever ACommand captures has to live until the next call or the shutdown. The
  // inner test is needed because calling an empty std::function throws.
  conversation.SetOnExecuteCommand([ACommand = std::move(ACommand)](const std::string& AId) {
    if (ACommand) ACommand(AId);
  });
  // The greeting must be in the conversation before Render draws it.
  conversation.Greet(ATopic);
  frame.Render();
  GChatWindow->Show();
  FmxActivateForm(GChatWindow);
  frame.FocusInput();
}

void ZpHelpChatShutdown() {
  if (TzpHelpChatDialog* w = GChatWindow) {
    w->SaveBounds();
    // Stops the timer before the frame it belongs to goes away.
    w->ChatFrame->ScrollTimer->SetEnabled(false);
    // Cleared before the delete, so that code running during destruction finds no window.
    GChatWindow = nullptr;
    delete w;
  }
  // Last, because the frame holds a pointer to the conversation; it also runs when no window was
  // ever made.
  ZpHelpConversationFree();
}

TzpHelpChatDialog* ZpHelpChatWindow() { return GChatWindow; }

void ZpHelpChatTestAsk(const std::string& AQuestion) {
  if (GChatWindow) WiredChatFrame().AskQuestion(AQuestion);
}

bool ZpHelpChatAtEnd() { return GChatWindow && GChatWindow->ChatFrame->AtEnd(); }

std::string ZpHelpChatScrollInfo() { return GChatWindow ? GChatWindow->ChatFrame->ScrollInfo() : "kein Chat"; }
