// Help chat: the dialogue state. Builds a section index from the product's help sections and
// the chat pack, answers one user turn at a time (more, something else, special answers, small
// talk, questions) as HTML turns and handles the links in those turns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "help/zefHelp.ChatPack.h"
#include "help/zefHelp.Types.h"
#include "learn/zefLearn.Answer.h"

// A forward declaration is enough for the unique_ptr members as long as constructor and destructor
// are defined where the class is complete.
class TRegEx8;

// Holds one dialogue for one product. Methods that look like plain queries, such as SectionCount
// or Normalize, may build the index first, so they are not const and calls must not overlap
// between threads.
class TZefHelpConversation {
 public:
  static constexpr int32_t kDefaultMaxTurns = 40;
  // More hits are fetched than one answer shows: the first is the answer, two more become links,
  // and requests for something else step through the list of five.
  static constexpr int32_t kAskHits = 5;
  static constexpr size_t kShownHits = 3;
  static constexpr size_t kShownSuggestions = 3;

  explicit TZefHelpConversation(IZefHelpProductPtr AProduct);
  ~TZefHelpConversation();
  TZefHelpConversation(const TZefHelpConversation&) = delete;
  TZefHelpConversation& operator=(const TZefHelpConversation&) = delete;

  void EnsureIndex();
  void InvalidateIndex();
  // The language a question is written in: the interface's unless the words of one of the
  // product's answer languages mark it more clearly.
  std::string QuestionLanguage(std::string_view AQuestion);
  TZefHelpChatPack& Pack();
  std::string Normalize(std::string_view S);
  std::vector<std::string> Terms(std::string_view AText);
  std::vector<TZefHelpHit> Ask(std::string_view AQuestion, int32_t AMax);
  void Learn(std::string_view AQuestion, const std::string& AKey);
  // Static and independent of any index, so a page can be split before a conversation exists.
  static std::vector<TZefHelpSection> SplitPage(const std::string& ATopicId, const std::string& ATopicTitle,
                                                std::string_view AHtml);
  std::string SmallTalk(std::string_view AQuestion);
  std::vector<std::string> TalkSuggestions();
  void ResetTalk();
  // Returns the text to search with: the question alone or, when AIsFollowUp is set to true, the
  // question followed by APrevious.
  std::string FollowUp(std::string_view AQuestion, std::string_view APrevious, bool& AIsFollowUp);
  bool IsMoreRequest(std::string_view AQuestion);
  bool IsOtherRequest(std::string_view AQuestion);
  void Greet(const std::string& AContextTopic);
  void Submit(std::string_view AQuestion);
  bool HandleLink(std::string_view AHref);
  void Reset();
  std::string Text(TZefHelpText AId);
  std::string TextFmt(TZefHelpText AId, std::initializer_list<TFormatArg> AArgs);
  std::string MissingTexts();
  const TZefHelpSection& GetSection(int32_t AIndex);
  int32_t SectionCount();

  const std::string& TalkTopic() const { return FLastTalk; }
  const std::string& UserName() const { return FUserName; }
  const std::vector<std::string>& Turns() const { return FTurns; }
  int32_t MaxTurns() const { return FMaxTurns; }
  // Takes effect at the next added turn; values below 2 act as 2.
  void SetMaxTurns(int32_t AValue) { FMaxTurns = AValue; }
  const IZefHelpProductPtr& Product() const { return FProduct; }
  const std::string& LearnSource() const { return FLearnSource; }
  // The name is handed to the learner with each answer learned afterwards.
  void SetLearnSource(std::string AValue) { FLearnSource = std::move(AValue); }
  // The function receives a count and should return 0 to count - 1. An empty function makes index
  // 0 the fixed choice, which gives repeatable texts.
  void SetRandomFunc(TZefHelpRandomFunc AFunc) { FRandom = std::move(AFunc); }
  // With an empty function the greeting falls back to the local time.
  void SetClockFunc(TZefHelpClockFunc AFunc) { FClock = std::move(AFunc); }
  void SetOnOpenTopic(TZefHelpOpenTopicEvent AEvent) { FOnOpenTopic = std::move(AEvent); }
  void SetOnExecuteCommand(TZefHelpExecuteCommandEvent AEvent) { FOnExecuteCommand = std::move(AEvent); }
  void SetOnOpenUrl(TZefHelpOpenUrlEvent AEvent) { FOnOpenUrl = std::move(AEvent); }
  // Asked after the more and something-else requests but before small talk. It must return true
  // and fill in a non-empty answer to take the turn.
  void SetOnSpecialAnswer(TZefHelpSpecialAnswerEvent AEvent) { FOnSpecialAnswer = std::move(AEvent); }

 private:
  std::string LanguageTagNow();
  int32_t RandomIndex(int32_t ACount);
  std::string Salutation();
  std::string Padded(std::string_view AQuestion);
  // A built-in expression (compiled once) or the pack's named pattern matches the text.
  bool Matches(std::string_view ABuiltIn, std::string_view ANamed, const std::string& AText);
  bool NamedMatches(std::string_view ANamed, const std::string& AText);
  const TRegEx8& Rx(std::string_view APattern);
  std::string Caption(const TZefHelpHit& AHit) const;
  void FindCommand(TzlAnswerEngine& AEngine, TZefHelpHit& AHit, std::string_view AQuestion);
  void BuildIndex(const std::string& ALang, bool AInterface, std::unique_ptr<TzlAnswerEngine>& AEngine,
                  std::unique_ptr<std::vector<TZefHelpSection>>& ASections);
  void IndexFor(const std::string& ALang, TzlAnswerEngine*& AEngine, std::vector<TZefHelpSection>*& ASections);
  void AddTurn(const std::string& AHtml);
  bool KnownTopic(const std::string& ATopic);
  std::string AnswerTurn(const std::vector<TZefHelpHit>& AHits, bool AIsFollow);
  // Small talk.
  void EnsureTalk();
  double TalkWeight(const std::string& ATerm, double AStopWeight) const;
  double TalkScore(const std::vector<std::string>& AQuestionTerms, size_t AEntry, double AStopWeight) const;
  std::string TalkAnswer(std::string_view AQuestion, const std::string& APadded);
  std::string PickAnswer(const std::vector<std::string>& AAnswers);
  bool Arithmetic(std::string_view AQuestion, std::string& AReply);

  IZefHelpProductPtr FProduct;
  // Its loader reads FProduct. Being declared after FProduct, it is destroyed before it.
  std::unique_ptr<TZefHelpChatPacks> FPacks;
  // Forms a pair with FSections: position n in the engine is element n of the vector, so replace
  // or drop both together.
  std::unique_ptr<TzlAnswerEngine> FEngine;
  std::unique_ptr<std::vector<TZefHelpSection>> FSections;
  // The tag FEngine was built for; a different current tag triggers a rebuild.
  std::string FLang;
  // Indexes of answer languages other than the interface's, built when a question needs one.
  struct TLanguageIndex {
    std::unique_ptr<TzlAnswerEngine> Engine;
    std::unique_ptr<std::vector<TZefHelpSection>> Sections;
  };
  // A std::map keeps its elements in place, so pointers handed out by IndexFor survive the adding
  // of another language.
  std::map<std::string, TLanguageIndex> FOther;
  using TWordWeights = std::unordered_map<std::string, double>;
  // For each language, normalized words with weight 0.5 or 1.0, filled on first scoring.
  std::unordered_map<std::string, TWordWeights> FLangWords;
  std::unique_ptr<TzlAnswerEngine> FTalk;
  std::vector<std::vector<std::vector<std::string>>> FTalkTerms;
  std::unordered_map<std::string, int32_t> FTalkDf;
  std::set<std::string> FTalkStop;
  std::set<std::string> FTalkBasic;
  std::string FTalkLang;
  bool FTalkBuilt = false;
  std::string FLastTalk;
  std::string FLastTalkAnswer;
  std::vector<std::string> FTalkNext;
  bool FTalkSet = false;
  std::string FUserName;
  std::vector<std::string> FTurns;
  // Copies of shown hits by section key, so "alt:" links still work after the index is rebuilt.
  std::map<std::string, TZefHelpHit> FHits;
  // The question as it was searched, with any earlier question joined on; this is the text that
  // gets learned.
  std::map<std::string, std::string> FQuestions;
  std::set<std::string> FOffered;
  std::string FLastQuestion;
  // Up to kAskHits hits of the latest question, best first as the engine returned them.
  std::vector<TZefHelpHit> FLastHits;
  // Position in FLastHits of the answer on display; meaningful only while that list is not empty.
  size_t FLastShown = 0;
  int32_t FMaxTurns = kDefaultMaxTurns;
  std::string FLearnSource = "hilfe";
  TZefHelpRandomFunc FRandom;
  TZefHelpClockFunc FClock;
  TZefHelpOpenTopicEvent FOnOpenTopic;
  TZefHelpExecuteCommandEvent FOnExecuteCommand;
  TZefHelpOpenUrlEvent FOnOpenUrl;
  TZefHelpSpecialAnswerEvent FOnSpecialAnswer;
  std::unordered_map<std::string, std::unique_ptr<TRegEx8>> FRx;       // built-in expressions
  // A null entry records that the pack has no such pattern.
  std::unordered_map<std::string, std::unique_ptr<TRegEx8>> FNamedRx;  // the pack's, per index
};
