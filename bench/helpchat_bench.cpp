// The help chat over the shipped packs: the first answer of a run (help pages read, index built
// and trained from the chat pack) and a later answer on the built index.
#include <benchmark/benchmark.h>

#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.HelpProvider.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"

namespace {

void ChooseGerman() {
  zef::app::detail::ResetLibrariesForTests(ZEF_BINARY_DIR "/");
  zef::app::detail::ResetLanguageForTests();
  ZpSetProgramArgs({"zefPDF", "--config=/nonexistent-zefpdf-bench", "--sprache=de"});
  ZpLanguageInit();
}

void BM_HelpChatFirstAnswer(benchmark::State& state) {
  ChooseGerman();
  for (auto _ : state) {
    zef::app::detail::SetHelpReaderForTests({});  // the packs are read again
    ZpHelpConversationFree();
    benchmark::DoNotOptimize(ZpHelpAsk("Wie drehe ich eine Seite?", 3));
  }
}
BENCHMARK(BM_HelpChatFirstAnswer)->Unit(benchmark::kMillisecond);

void BM_HelpChatLaterAnswer(benchmark::State& state) {
  ChooseGerman();
  ZpHelpConversationFree();
  ZpHelpAsk("Wie drehe ich eine Seite?", 3);
  for (auto _ : state) benchmark::DoNotOptimize(ZpHelpAsk("PDF mit Kennwort schützen", 3));
}
BENCHMARK(BM_HelpChatLaterAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
