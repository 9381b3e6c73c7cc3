// A product for the help chat tests: sections, packs, texts and commands set by the test.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "help/zefHelp.Conversation.h"
#include "help/zefHelp.Types.h"

// Stands in for a real product behind the help chat: the overrides answer from public fields that
// a test fills before or during a conversation, so a changed field shows at the next call. A
// section list, pack or title that was not set yields a fallback or an empty value, never an
// exception. PackReads counts the requests for pack bytes, which lets a test prove that an index
// was built once.
class TFakeHelpProduct : public IZefHelpProduct {
 public:
  std::string Lang = "de";
  std::vector<TZefHelpSection> SectionList;
  std::map<std::string, std::string> PackJson;  // language -> pack text
  std::map<std::string, std::string> Titles;
  std::vector<TZefHelpCommand> CommandList;
  std::map<TZefHelpText, std::vector<std::string>> TextOverrides;
  bool AllTexts = true;
  IzlLearnerPtr LearnerPtr;
  int PackReads = 0;
  std::map<std::string, std::vector<TZefHelpSection>> SectionsByLanguage;  // other than Lang
  std::vector<std::string> AnswerLanguageList;

  std::string LanguageTag() override { return Lang; }
  std::string ProductName() override { return "zefPDF"; }
  std::string ProductVersion() override { return "3.1"; }
  std::vector<TZefHelpSection> Sections() override { return SectionList; }
  // A language without an entry of its own gets SectionList, so a test that merely switches Lang
  // keeps its sections.
  std::vector<TZefHelpSection> SectionsFor(const std::string& ALanguage) override {
    auto it = SectionsByLanguage.find(ALanguage);
    return it == SectionsByLanguage.end() ? SectionList : it->second;
  }
  std::vector<std::string> AnswerLanguages() override { return AnswerLanguageList; }
  // The count goes up even when the language has no pack; empty bytes then stand for "no pack".
  TBytes ChatPackBytes(const std::string& ALanguage) override {
    ++PackReads;
    auto it = PackJson.find(ALanguage);
    return it == PackJson.end() ? TBytes() : TBytes(it->second.begin(), it->second.end());
  }
  std::string TopicTitle(const std::string& ATopic) override {
    auto it = Titles.find(ATopic);
    return it == Titles.end() ? std::string() : it->second;
  }
  std::vector<TZefHelpCommand> Commands() override { return CommandList; }
  // Every text is its id's name, the ones with an argument "name: %s".
  std::vector<std::string> Texts(TZefHelpText AId) override {
    // An override wins even with AllTexts off, so one id can be kept while the others go missing.
    if (auto it = TextOverrides.find(AId); it != TextOverrides.end()) return it->second;
    if (!AllTexts) return {};
    const std::string name(ZefHelpTextName(AId));
    switch (AId) {
      case ztNameReply: case ztNameKnown: case ztTime: case ztDate: case ztCalc: case ztChapterOpened:
      case ztNotUnderstood: case ztRunCommand:
        return {name + ": %s"};
      default:
        return {name};
    }
  }
  IzlLearnerPtr Learner() override { return LearnerPtr; }
};

// The arguments run key, topic, topic title, section title, body, link; all are strings, so a
// swapped pair still compiles.
inline TZefHelpSection HelpSection(std::string AKey, std::string ATopic, std::string ATopicTitle, std::string ATitle,
                                   std::string ABody, std::string ALink = {}) {
  TZefHelpSection s;
  s.Key = std::move(AKey);
  s.TopicId = std::move(ATopic);
  s.Link = std::move(ALink);
  s.TopicTitle = std::move(ATopicTitle);
  s.SectionTitle = std::move(ATitle);
  s.BodyHtml = std::move(ABody);
  return s;
}
