// Help chat: the product interface through which the conversation knows the application, its
// section, hit and command records, the chat's text ids and the HTML escapes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "learn/zefLearn.Answer.h"
#include "learn/zefLearn.Types.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

struct TZefHelpSection {
  std::string Key;         // topic id "#" section number, or "wissen#" entry number
  std::string TopicId;
  std::string Link;        // topic opened for the whole chapter; may be empty
  std::string TopicTitle;
  std::string SectionTitle;
  std::string BodyHtml;
  std::string Questions;   // example questions, ";"-separated
  TzlAnswerKind Kind = akHowTo;
  std::vector<std::string> Require;
};

struct TZefHelpHit {
  std::string Key;
  std::string Topic;
  std::string Link;
  std::string TopicTitle;
  std::string Title;
  std::string Html;
  double Score = 0;
  std::string Command;      // first hit only
  std::string CommandName;
  bool Unsure = false;
  std::string UnknownWords;
};

struct TZefHelpCommand {
  std::string Id;
  std::string Name;
};

enum TZefHelpText : int32_t {
  ztGreetNight, ztGreetMorning, ztGreetDay, ztGreetEvening, ztHowCanIHelp, ztWhatToDo, ztGreetHi, ztGreetIntro,
  ztGreetMoin, ztGreetNice, ztGreetExamples, ztContextHint, ztOpenManual, ztNameReply, ztNameKnown, ztNameUnknown,
  ztOffline, ztTime, ztDate, ztDivZero, ztCalc, ztThanks, ztBye, ztInsulted, ztSorry, ztLaugh, ztOkay,
  ztChapterOpened, ztNoMore, ztMaybeThis, ztHelped, ztNoMoreSuggestions, ztAskAlso, ztNotFound, ztFollowUpHint,
  ztNotUnderstood, ztUnsure, ztRunCommand, ztMoreInHelp, ztWholeChapter, ztRather, ztLearned, ztKnowledgeTitle,
  ztSource, ztAskButton, ztInputPrompt
};
constexpr int32_t kZefHelpTextCount = ztInputPrompt + 1;
static_assert(kZefHelpTextCount == 46);
// The id's name as written in code ("ztGreetNight").
std::string_view ZefHelpTextName(TZefHelpText AId);

// The application as the help chat sees it. Shared ownership.
class IZefHelpProduct {
 public:
  virtual ~IZefHelpProduct() = default;
  virtual std::string LanguageTag() = 0;
  virtual std::string ProductName() = 0;
  virtual std::string ProductVersion() = 0;
  virtual std::vector<TZefHelpSection> Sections() = 0;
  // The sections of the help in another language than the interface's; the interface's by default.
  virtual std::vector<TZefHelpSection> SectionsFor(const std::string& ALanguage) {
    (void)ALanguage;
    return Sections();
  }
  // The languages a question may be answered in besides the interface's.
  virtual std::vector<std::string> AnswerLanguages() { return {}; }
  virtual TBytes ChatPackBytes(const std::string& ALanguage) = 0;
  virtual std::string TopicTitle(const std::string& ATopic) = 0;
  virtual std::vector<TZefHelpCommand> Commands() = 0;
  virtual std::vector<std::string> Texts(TZefHelpText AId) = 0;
  virtual IzlLearnerPtr Learner() = 0;
};
using IZefHelpProductPtr = std::shared_ptr<IZefHelpProduct>;

using TZefHelpRandomFunc = std::function<int32_t(int32_t ARange)>;
using TZefHelpClockFunc = std::function<TDateTime()>;
using TZefHelpOpenTopicEvent = std::function<void(const std::string& ATopic)>;
using TZefHelpExecuteCommandEvent = std::function<void(const std::string& ACommandId)>;
using TZefHelpOpenUrlEvent = std::function<void(const std::string& AUrl)>;
using TZefHelpSpecialAnswerEvent = std::function<bool(const std::string& AQuestion, std::string& AHtml)>;

// "&" first, then "<", ">" and the double quote; single quotes stay.
std::string HelpHtmlEscape(std::string_view S);
// The reverse: the four names HelpHtmlEscape writes, each reference decoded once.
std::string HelpHtmlUnescape(std::string_view S);
