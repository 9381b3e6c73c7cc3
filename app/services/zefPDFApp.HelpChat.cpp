/*
 * Gives callers without a window plain functions for the help chat and checks its answers against
 * a list of sample questions. Apart from the version answer, the calls go to the object returned
 * by ZpHelpConversation, so they share its state with the chat window: a reset or a learnt
 * question here affects the chat there too.
 */
#include "app/services/zefPDFApp.HelpChat.h"

#include "app/services/zefPDFApp.HelpProvider.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// A question and the id of the topic that has to be among its hits.
struct TzpHelpCheck {
  const char* Question;
  const char* Topic;
};

// Typed as users type them, misspellings included.
constexpr TzpHelpCheck kHelpChecks[] = {
    {"zwei pdf zusamenfügen", "seiten"},
    {"pasword setzen", "kennwort"},
    {"die datei ist zu groß zum mailen", "optimieren"},
    {"wie kann ich zwei pdf zusammenfügen", "seiten"},
    {"seite drehen", "seiten"},
    {"pdf mit passwort schützen", "kennwort"},
    {"text in gescanntem dokument erkennen", "texterkennung"},
    {"dokument unterschreiben", "signaturen"},
    {"e-rechnung aus pdf erzeugen", "erechnung-erstellen"},
    {"alle seiten auf ein blatt drucken", "drucken"},
    {"mehrere seiten pro blatt drucken", "drucken"},
    {"seite beim drucken einpassen", "drucken"},
    {"poster drucken", "drucken"},
    {"broschüre drucken", "drucken"},
    {"nur ungerade seiten drucken", "drucken"},
    {"in originalgröße drucken", "drucken"},
};

}  // namespace

std::vector<TZefHelpHit> ZpHelpAsk(std::string_view AQuestion, int32_t AMax) {
  return ZpHelpConversation().Ask(AQuestion, AMax);
}
void ZpHelpLearn(std::string_view AQuestion, const std::string& AKey) { ZpHelpConversation().Learn(AQuestion, AKey); }
std::vector<std::string> ZpHelpTerms(std::string_view AQuestion) { return ZpHelpConversation().Terms(AQuestion); }
// Does not touch the conversation, unlike its neighbours.
std::string ZpHelpVersionAnswer(std::string_view AQuestion) { return ZpHelpVersionAnswerHtml(AQuestion); }
std::string ZpHelpSmallTalk(std::string_view AUtterance) { return ZpHelpConversation().SmallTalk(AUtterance); }
std::string ZpHelpTalkTopic() { return ZpHelpConversation().TalkTopic(); }
std::vector<std::string> ZpHelpTalkSuggestions() { return ZpHelpConversation().TalkSuggestions(); }
void ZpHelpTalkReset() { ZpHelpConversation().ResetTalk(); }
std::string ZpHelpFollowUp(std::string_view AQuestion, std::string_view APrevious, bool& AIsFollowUp) {
  return ZpHelpConversation().FollowUp(AQuestion, APrevious, AIsFollowUp);
}

// Asks through ZpHelpAsk, the same way as other callers, instead of a search of its own.
std::string ZpHelpChatProblems() {
  std::string r;
  for (const TzpHelpCheck& c : kHelpChecks) {
    const std::vector<TZefHelpHit> hits = ZpHelpAsk(c.Question, 3);
    bool found = false;
    // The rank within the three hits does not matter: "pasword setzen" passes with "kennwort" in
    // third place.
    for (const TZefHelpHit& h : hits) found = found || h.Topic == c.Topic;
    // The part in brackets names the topic that came first instead, or "-" when there were no
    // hits; the test for empty has to precede front().
    if (!found)
      r += Format("„%s“ findet nicht „%s“ (%s); ",
                  {c.Question, c.Topic, hits.empty() ? std::string("-") : hits.front().Topic});
  }
  return r;
}

// Changes made through this reference reach the running conversation. It must not be kept beyond
// ZpHelpChatShutdown, which frees the conversation.
TZefHelpChatPack& ZpChatPack() { return ZpHelpConversation().Pack(); }
std::vector<TZefHelpKnowledge> ZpKnowledge() { return ZpChatPack().Knowledge; }
