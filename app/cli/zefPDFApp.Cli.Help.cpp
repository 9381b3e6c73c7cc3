/*
 * Answers one help question on the command line, or checks the help chat itself when no question
 * is given. A question holding the talk separator is split and run as a conversation through small
 * talk alone. Any other question tries the version answer, then small talk, then the search, and
 * the first that yields something ends the run, so their order decides which answer wins. Failed
 * checks and searches without hits return 1, the other paths 0.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.Learn.h"
#include "app/cli/zefPDFApp.Cli.h"
#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.HelpProvider.h"
#include "app/services/zefPDFApp.I18n.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

constexpr size_t kCliVersionAnswerChars = 300;
constexpr const char* kCliTalkSeparator = " || ";

// Flattens HTML to one line: each closed tag becomes a space, so "a<br>b" gives "a b". Entities
// stay as written, and an unclosed "<" drops the rest.
std::string CliVersionLine(const std::string& AHtml) {
  std::string flat;
  bool inTag = false;
  for (char c : AHtml) {
    if (inTag) {
      if (c == '>') {
        inTag = false;
        flat += ' ';
      }
    } else if (c == '<') {
      inTag = true;
    } else {
      flat += c == '\n' ? ' ' : c;
    }
  }
  // Cut by characters, not bytes, so no UTF-8 sequence is split.
  size_t chars = 0, pos = 0;
  while (pos < flat.size() && chars < kCliVersionAnswerChars) {
    const unsigned char b = static_cast<unsigned char>(flat[pos]);
    // The lead byte gives the sequence length: 0xC3, which starts "ü", is below 0xE0 and advances
    // 2 bytes but counts as one character.
    pos += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    ++chars;
  }
  // A sequence cut short at the end can carry pos past the text, hence the clamp.
  return flat.substr(0, std::min(pos, flat.size()));
}

}  // namespace

int ZpCliHelpQuestion() {
  ZpLanguageInit();
  ZpHelpSetLearnerFunc([] { return ZpLearner("hilfe"); });
  const std::string question = ZpCliArg(1);
  if (question.empty()) {
    const std::string problems = ZpHelpChatProblems();
    if (!problems.empty()) {
      ZpCliOut("Hilfe-Chat: " + problems);
      return 1;
    }
    ZpCliOut("Hilfe-Chat: alle Prüffragen finden ihr Kapitel.");
    return 0;
  }
  if (question.find(kCliTalkSeparator) != std::string::npos) {
    std::vector<std::string> parts;
    size_t start = 0;
    // "a || b" gives "a" and "b"; a trailing separator adds an empty last part.
    while (true) {
      const size_t at = question.find(kCliTalkSeparator, start);
      parts.push_back(question.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + std::char_traits<char>::length(kCliTalkSeparator);
    }
    for (const std::string& u : parts) {
      const std::string answer = ZpHelpSmallTalk(u);
      // Read after the small talk call, since the topic is asked for without naming the part.
      const std::string topic = ZpHelpTalkTopic();
      ZpCliOut(Format("%s -> %s", {u, !topic.empty() ? topic : !answer.empty() ? std::string("(Smalltalk)")
                                                                                : std::string("-")}));
    }
    if (!ZpHelpTalkTopic().empty()) ZpCliOut("Thema: " + ZpHelpTalkTopic());
    return 0;
  }
  const std::string version = ZpHelpVersionAnswer(question);
  if (!version.empty()) {
    ZpCliOut("Version: " + CliVersionLine(version));
    return 0;
  }
  const std::string talk = ZpHelpSmallTalk(question);
  if (!talk.empty()) {
    ZpCliOut(talk);
    if (!ZpHelpTalkTopic().empty()) ZpCliOut("Thema: " + ZpHelpTalkTopic());
    return 0;
  }
  bool isFollowUp = false;
  const std::string ask = ZpHelpFollowUp(question, ZpCliArg(2), isFollowUp);
  if (isFollowUp) ZpCliOut("Anschlussfrage: " + ask);
  const std::vector<TZefHelpHit> hits = ZpHelpAsk(ask, 3);
  // A question the help does not answer says so and fails, so that scripts see it.
  if (hits.empty()) {
    ZpCliOut(ZpTr("Keine Treffer"));
    return 1;
  }
  for (const TZefHelpHit& h : hits) {
    std::string suffix;
    if (!h.Command.empty()) suffix += "  Befehl: " + h.Command;
    if (h.Unsure) suffix += "  (unsicher)";
    if (!h.UnknownWords.empty()) suffix += "  unbekannt: " + h.UnknownWords;
    ZpCliOut(Format("%.2f  %s › %s  [%s]%s", {h.Score, h.TopicTitle, h.Title, h.Key, suffix}));
  }
  return 0;
}
