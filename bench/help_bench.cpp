// The help chat's answer engine: building an index with classifier training, and correcting a
// misspelt question against a large vocabulary.
#include <benchmark/benchmark.h>

#include <string>

#include "learn/zefLearn.Answer.h"

namespace {

// A pronounceable word for a number, so that every vocabulary term is distinct.
std::string Word(int32_t AIndex) {
  static const char* kSyllables[] = {"ka", "lo", "mi", "ren", "tus", "be", "dor", "fa", "gil", "hu", "ost", "pel"};
  std::string w;
  // Adding 12 gives even index 0 two syllables: 12 is written in base 12, lowest digit first, as
  // "ka" and "lo", hence "kaloung". The syllables all start with different letters, so different
  // numbers cannot run together into the same word.
  int32_t n = AIndex + 12;
  while (n > 0) {
    w += kSyllables[n % 12];
    n /= 12;
  }
  return w + "ung";
}

void BM_HelpIndexBuild(benchmark::State& AState) {
  for (auto _ : AState) {
    TzlAnswerEngine e;
    for (int32_t s = 0; s < 400; ++s) {
      // Eight sections share a topic: section 26 has the key topic3#2.
      const std::string key = "topic" + std::to_string(s / 8) + "#" + std::to_string(s % 8);
      std::string text;
      // Sections overlap in vocabulary: word 37 of section 0 and word 0 of section 11 are both
      // Word(407).
      for (int32_t w = 0; w < 60; ++w) text += Word(s * 37 + w * 11) + " ";
      e.AddDocument(key, "Kapitel " + Word(s / 8), "Abschnitt " + Word(s), text, akHowTo);
      std::string questions;
      for (int32_t q = 0; q < 5; ++q) questions += "Wie " + Word(s * 5 + q) + " ich " + Word(s + q * 3) + "?;";
      e.AddQuestions(key, questions);
    }
    e.Build();
    benchmark::DoNotOptimize(e.ExampleCount());
  }
}
BENCHMARK(BM_HelpIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HelpMisspeltQuestion(benchmark::State& AState) {
  TzlAnswerEngine e;
  for (int32_t d = 0; d < 1000; ++d) {
    std::string text;
    // The documents use the indices 0 to 19,999 once each.
    for (int32_t w = 0; w < 20; ++w) text += Word(d * 20 + w) + " ";
    e.AddDocument("d" + std::to_string(d), "", "", text, akHowTo);
  }
  e.Build();
  std::string typo = Word(12345);
  // Word(12345) is "huhulofaung", and the swap makes it "hhuulofaung". The question's second error
  // is a letter appended to Word(777).
  std::swap(typo[1], typo[2]);
  const std::string question = "Wie kann ich " + typo + " und " + Word(777) + "x pruefen?";
  for (auto _ : AState) benchmark::DoNotOptimize(e.Ask(question, 5, nullptr));
  AState.counters["vocabulary"] = e.Vocabulary();
}
BENCHMARK(BM_HelpMisspeltQuestion)->Unit(benchmark::kMillisecond);

}  // namespace
