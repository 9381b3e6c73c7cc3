// The application's side of the help chat: the product the conversation asks for sections,
// chat packs, commands and texts, the one conversation of the process, the answers about
// versions and the chat page's style sheet and head.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/zefPDFApp.HelpPacks.h"
#include "help/zefHelp.Conversation.h"
#include "help/zefHelp.Types.h"

class TzpHelpProduct : public IZefHelpProduct {
 public:
  std::string LanguageTag() override;
  std::string ProductName() override;
  std::string ProductVersion() override;
  std::vector<TZefHelpSection> Sections() override;
  std::vector<TZefHelpSection> SectionsFor(const std::string& ALanguage) override;
  std::vector<std::string> AnswerLanguages() override;
  TBytes ChatPackBytes(const std::string& ALanguage) override;
  std::string TopicTitle(const std::string& ATopic) override;
  std::vector<TZefHelpCommand> Commands() override;
  std::vector<std::string> Texts(TZefHelpText AId) override;
  IzlLearnerPtr Learner() override;

 private:
  const std::vector<TzpHelpPage>& Pages();
  std::vector<TzpHelpPage> FPages;
  std::string FPagesLang;
};

// Where the product finds its learner of the model "hilfe" (the capture group owns the learners);
// without it the chat answers without a learner.
using TzpHelpLearnerFunc = std::function<IzlLearnerPtr()>;
void ZpHelpSetLearnerFunc(TzpHelpLearnerFunc AFunc);
// What opens a help topic and an outside address for the conversation: the windowed start sets
// ZpShowHelp and ZpOpenExternalUrl; the command line, which has neither a window nor Qt, cairo
// or a browser, leaves them unset and the links do nothing.
void ZpHelpSetOpeners(TZefHelpOpenTopicEvent ATopicOpener, TZefHelpOpenUrlEvent AUrlOpener);

// The conversation of the process, created on first call.
TZefHelpConversation& ZpHelpConversation();
// Frees the conversation and its product; harmless when there is none.
void ZpHelpConversationFree();
// The answer to a question about versions; empty when the question is not about versions.
std::string ZpHelpVersionAnswerHtml(std::string_view AQuestion);
std::string ZpHelpChatCss();
std::string ZpHelpChatHead();

namespace zef::app::detail {
// Tests: the pages the product reads instead of the help packs (an empty list restores them).
void SetHelpPagesForTests(std::vector<TzpHelpPage> APages);
}  // namespace zef::app::detail
