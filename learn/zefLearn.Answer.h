// Learning model: the answer engine that ranks short documents (help sections, knowledge and
// small-talk entries) for a free-text question: normalisation, stemming, spelling correction,
// synonyms, BM25, title and requirement rules, a classifier over example questions and an
// optional learner of the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "learn/zefLearn.Model.h"
#include "learn/zefLearn.Types.h"

class TRegEx8;

enum TzlAnswerKind : int32_t { akHowTo = 0, akKnowledge = 1 };

struct TzlAnswerHit {
  int32_t Index = -1;
  std::string Key;
  double Score = 0;
  bool Unsure = false;        // first hit only
  std::string UnknownWords;   // first hit only: „word“, „word“
  double Coverage = 0;
};

// Question terms with their weights, in the order they were added.
struct TzlTermWeights {
  std::vector<std::string> Order;
  std::unordered_map<std::string, double> Weight;
  bool Has(const std::string& ATerm) const { return Weight.count(ATerm) != 0; }
  double Get(const std::string& ATerm) const;
  void Set(const std::string& ATerm, double AWeight);
};

class TzlAnswerEngine {
 public:
  struct TDoc {
    std::string Key;
    std::string Group;
    std::string Title;
    TzlAnswerKind Kind = akHowTo;
    std::vector<std::string> Require;
    std::unordered_map<std::string, int32_t> Terms;
    std::vector<std::string> TitleTerms;
    int32_t Len = 0;
  };

  // Longest question text that Ask, Features and the term routines read, in bytes; the rest is
  // ignored, so that a pasted document cannot make one question cost without bound.
  static constexpr size_t kMaxQuestionBytes = 16384;
  static constexpr int32_t kDimension = 32768;
  static constexpr int32_t kEpochs = 12;
  static constexpr uint32_t kSeed = 7;

  TzlAnswerEngine();
  ~TzlAnswerEngine();
  TzlAnswerEngine(const TzlAnswerEngine&) = delete;
  TzlAnswerEngine& operator=(const TzlAnswerEngine&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FDocs.size()); }
  int32_t ExampleCount() const { return FExamples; }
  bool Built() const { return FBuilt; }
  const std::string& DefinePattern() const { return FDefinePattern; }
  void SetDefinePattern(std::string APattern);
  const TDoc& Doc(int32_t AIndex) const;

  void Clear();
  void AddStopwords(std::string_view AWords);
  void ClearStopwords();
  void AddSynonyms(std::string_view AGroup);
  void AddCompound(std::string APattern, std::string AReplacement);
  void AddKnownWords(std::string_view AWords);
  int32_t AddDocument(const std::string& AKey, const std::string& AGroup, const std::string& ATitle,
                      std::string_view AText, TzlAnswerKind AKind);
  void AddQuestions(const std::string& AKey, std::string_view AQuestions);
  void SetRequire(const std::string& AKey, const std::vector<std::string>& AWords);
  int32_t IndexOfKey(const std::string& AKey) const;
  void Build();
  // ALearner may be null. Raises ERegularExpressionError for a compound or definition pattern
  // that does not compile or runs into the match limit.
  std::vector<TzlAnswerHit> Ask(std::string_view AQuestion, int32_t AMax, IzlLearner* ALearner);
  // The plain BM25 score of every document for the question's expanded terms (Builds first).
  std::vector<double> Bm25(std::string_view AQuestion);
  std::vector<TzlFeature> Features(std::string_view AQuestion);
  TzlTermWeights ExpandedTerms(std::string_view AQuestion);
  std::string Normalize(std::string_view S);
  std::vector<std::string> Terms(std::string_view AText);
  std::vector<std::string> CorrectedTerms(std::string_view AQuestion);
  std::string Correct(const std::string& ATerm) const;
  // Weighted share of the question's distinct corrected terms that the document holds.
  double Coverage(std::string_view AQuestion, int32_t AIndex);
  int32_t Vocabulary() const { return FVocabBuilt ? static_cast<int32_t>(FVocab.size()) : 0; }
  // Raises EListError for an index outside the document list.
  const std::string& GetKey(int32_t AIndex) const;
  static std::string Stem(const std::string& AWord);

 private:
  struct TCompound {
    std::string Pattern;
    std::string Replacement;
    std::shared_ptr<TRegEx8> Rx;  // compiled at first use
  };
  struct TVocabEntry {
    std::u32string Text;
    int32_t Df = 0;
  };
  void AddWeighted(TDoc& ADoc, std::string_view AText, int32_t AWeight);
  std::vector<std::string> TermsOfNormalized(const std::string& ANormalized);
  TzlTermWeights ExpandedOf(const std::vector<std::string>& ACorrected) const;
  std::vector<TzlFeature> FeaturesOf(const std::vector<std::string>& ACorrected, const TzlTermWeights& AExpanded) const;
  std::vector<double> Bm25Of(const TzlTermWeights& AExpanded) const;
  double CoverageOf(const std::vector<std::string>& ACorrected, const TDoc& ADoc) const;

  std::vector<TDoc> FDocs;
  std::unordered_map<std::string, int32_t> FKeys;
  std::unordered_set<std::string> FStop;
  std::unordered_set<std::string> FKnown;
  std::vector<std::vector<std::string>> FSynonyms;
  std::unordered_map<std::string, std::vector<int32_t>> FSynonymIndex;  // stem -> groups holding it
  std::vector<TCompound> FCompounds;
  std::vector<std::pair<int32_t, std::string>> FQuestions;
  std::unordered_map<std::string, int32_t> FDf;
  std::unordered_map<std::string, int32_t> FVocab;
  std::vector<std::vector<TVocabEntry>> FVocabByLength;  // index: length in code points
  bool FVocabBuilt = false;
  std::unique_ptr<TzlClassifier> FBase;
  double FAvgLen = 1.0;
  int32_t FExamples = 0;
  bool FBuilt = false;
  std::string FDefinePattern;
  std::shared_ptr<TRegEx8> FDefineRx;
  std::shared_ptr<TRegEx8> FNonWordRx;
  std::shared_ptr<TRegEx8> FBlankRunRx;
};

// Tags become blanks, the common entities are decoded, white space runs become one blank.
std::string ZlStripHtml(std::string_view AHtml);
// Accented lower-case letters replaced by their base letters.
std::string ZlFoldDiacritics(std::string_view S);
// Optimal-string-alignment distance; AMax + 1 as soon as it must exceed AMax.
int32_t ZlEditDistance(std::u32string_view A, std::u32string_view B, int32_t AMax);
int32_t ZlEditDistance(std::string_view A, std::string_view B, int32_t AMax);
// Every match of ARx in AText replaced; "$1", "${1}" name groups and "$$" is one dollar sign.
std::string ZlRegexReplace(const TRegEx8& ARx, std::string_view AText, std::string_view AReplacement);
