// The help chat's facade for the main window, the command line and the self-test: the one
// conversation of the process, asked without a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "help/zefHelp.ChatPack.h"
#include "help/zefHelp.Types.h"

std::vector<TZefHelpHit> ZpHelpAsk(std::string_view AQuestion, int32_t AMax);
// Teaches the learner that the question belongs to the section.
void ZpHelpLearn(std::string_view AQuestion, const std::string& AKey);
std::vector<std::string> ZpHelpTerms(std::string_view AQuestion);
std::string ZpHelpVersionAnswer(std::string_view AQuestion);
std::string ZpHelpSmallTalk(std::string_view AUtterance);
std::string ZpHelpTalkTopic();
std::vector<std::string> ZpHelpTalkSuggestions();
void ZpHelpTalkReset();
std::string ZpHelpFollowUp(std::string_view AQuestion, std::string_view APrevious, bool& AIsFollowUp);
// One "„question“ findet nicht „topic“ (first hit); " part per check question that misses its
// topic among the first three hits; empty when all find theirs.
std::string ZpHelpChatProblems();

// The chat pack of the current language (owned by the conversation) and a copy of its entries.
TZefHelpChatPack& ZpChatPack();
std::vector<TZefHelpKnowledge> ZpKnowledge();
