// Help chat: the language packs of the chat ("zefHelp/chat-pack/1" JSON) and their cache with
// the fallback to English and German.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EZefHelpChatPack, Exception)

struct TZefHelpKnowledge {
  std::string Questions;  // every example question followed by ";"
  std::string Title;
  std::string Answer;     // HTML
  std::string Topic;
  std::string Source;
};

struct TZefHelpTalk {
  std::string Id;
  std::vector<std::string> Questions;
  std::vector<std::string> Answers;
  std::string After;
  std::vector<std::string> Next;
};

class TZefHelpChatPack {
 public:
  static constexpr std::string_view kFormat = "zefHelp/chat-pack/1";

  std::string Language;
  std::vector<TZefHelpKnowledge> Knowledge;
  std::vector<std::pair<std::string, std::string>> Questions;
  std::vector<std::string> Synonyms;
  std::vector<std::pair<std::string, std::string>> Compounds;
  std::string Stopwords;
  std::string DefinePattern;
  std::string BasicWords;
  // Words that mark a question as written in this language (blank-separated), for telling the
  // question's language from the interface's.
  std::string LanguageWords;
  std::map<std::string, std::string> Smalltalk;
  std::vector<TZefHelpTalk> Talk;

  // Raises EZefHelpChatPack for text that is no JSON object or names another format.
  static std::unique_ptr<TZefHelpChatPack> Parse(std::string_view AJson, const std::string& ALanguage);
};

// The UTF-8 bytes of a language's pack, empty when there is none.
using TZefHelpPackReader = std::function<TBytes(const std::string& ALanguage)>;

class TZefHelpChatPacks {
 public:
  explicit TZefHelpChatPacks(TZefHelpPackReader AReader);
  // Always a pack (possibly empty) that the cache keeps. A damaged pack raises and is not cached.
  TZefHelpChatPack& Get(const std::string& ALanguageTag);
  void Clear();

 private:
  std::unique_ptr<TZefHelpChatPack> Load(const std::string& ALanguage);
  std::map<std::string, std::unique_ptr<TZefHelpChatPack>> FPacks;
  TZefHelpPackReader FReader;
};
