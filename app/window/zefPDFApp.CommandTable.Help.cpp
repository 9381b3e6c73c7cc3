// The commands of the group "help": the help chat and the three feedback forms.
#include "app/services/zefPDFApp.Feedback.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

void TzpMainCommands::Help(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  // A command chosen in the chat runs as a ribbon click would, its error shown the same way.
  T.Add("help.chat", "Hilfe (F1)", [](TzpMainForm& F, P) {
    ZpShowHelpChat(F.ContextHelpTopic(), [&F](const std::string& AId) { F.Guarded([&] { F.ExecuteCommand(AId); }); });
  }, ZpEnabledAlways);
  T.Add("help.bug", "Fehler melden", [](TzpMainForm&, P) {
    ZpShowFeedbackDialog(fbBug, {}, {}, ZpFeedbackContext(), true);
  }, ZpEnabledAlways);
  T.Add("help.idea", "Idee senden", [](TzpMainForm&, P) {
    ZpShowFeedbackDialog(fbIdea, {}, {}, ZpFeedbackContext(), true);
  }, ZpEnabledAlways);
  T.Add("help.wish", "Wunsch senden", [](TzpMainForm&, P) {
    ZpShowFeedbackDialog(fbWish, {}, {}, ZpFeedbackContext(), true);
  }, ZpEnabledAlways);
  // The edition holds back every other name of the group before it gets here.
  T.AddGroup("help", [](TzpMainForm&, P) {}, ZpEnabledAlways);
}
