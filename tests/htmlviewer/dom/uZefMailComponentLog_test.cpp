#include "htmlviewer/dom/uZefMailComponentLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uZefMailComponentLog_test {

using zef::test::html::TScopedComponentLog;

// Workers log while the main thread puts sinks in and takes them out (some nested, some with an
// enabled function of their own): whatever the interleaving, every line reaches exactly one sink
// and no sink is called once its scope has ended.
TEST(HtmlComponentLog, SinksSwappedWhileWorkersLogGetEveryLineOnce) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 3000;
  constexpr int kSwaps = 400;
  constexpr std::size_t kLines = std::size_t(kThreads) * kLinesPerThread;
  constexpr std::size_t kSinks = 2 * kSwaps + 1;
  std::vector<std::vector<unsigned char>> hits(kSinks, std::vector<unsigned char>(kLines, 0));
  std::vector<std::atomic<bool>> ended(kSinks);
  std::atomic<int> late{0};
  std::atomic<int> notEnabled{0};
  auto sink = [&](std::size_t ASink) {
    return [&, ASink](const std::u16string&, const std::u16string& AMessage) {
      if (ended[ASink].load()) ++late;
      ++hits[ASink][std::stoul(std::string(AMessage.begin(), AMessage.end()))];
    };
  };
  {
    TScopedComponentLog base(sink(0));
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([t, &notEnabled] {
        for (int i = 0; i < kLinesPerThread; ++i) {
          if (!ComponentLogEnabled()) ++notEnabled;
          const std::string id = std::to_string(t * kLinesPerThread + i);
          ComponentLog(u"MAILHTML", std::u16string(id.begin(), id.end()));
        }
      });
    for (int s = 0; s < kSwaps; ++s) {
      {
        TScopedComponentLog outer(sink(2 * s + 1));
        if (s % 3 == 0) ComponentLogEnabledFunc = [] { return true; };
        if (s % 2 == 0) {
          TScopedComponentLog inner(sink(2 * s + 2));
        }
        ended[2 * s + 2] = true;
      }
      ended[2 * s + 1] = true;
    }
    for (auto& w : workers) w.join();
  }
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(notEnabled.load(), 0);
  EXPECT_FALSE(ComponentLogProc);
  EXPECT_FALSE(ComponentLogEnabledFunc);
  std::size_t wrong = 0;
  for (std::size_t line = 0; line < kLines; ++line) {
    int sinks = 0;
    for (const auto& h : hits) sinks += h[line];
    wrong += sinks != 1;
  }
  EXPECT_EQ(wrong, 0u);
}

// The copy-and-assign idiom of hosts still saves and restores a hook.
TEST(HtmlComponentLog, SavedHookCopiesComeBack) {
  int first = 0;
  ComponentLogProc = [&](const std::u16string&, const std::u16string&) { ++first; };
  const auto saved = ComponentLogProc;
  ComponentLogProc = nullptr;
  ComponentLog(u"MAILHTML", u"dropped");
  ComponentLogProc = saved;
  ComponentLog(u"MAILHTML", u"kept");
  ComponentLogProc = nullptr;
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(ComponentLogEnabled());
}

// A plain function copied out of a scope's hook calls nothing once the scope has ended.
TEST(HtmlComponentLog, APlainCopyOfAScopedSinkCallsNothingOnceItEnded) {
  int calls = 0;
  TComponentLogProcFunc copy;
  {
    TScopedComponentLog log([&](const std::u16string&, const std::u16string&) { ++calls; },
                            TScopedComponentLog::tlThisThread);
    copy = ComponentLogProc;
    copy(u"MAILHTML", u"inside");
  }
  copy(u"MAILHTML", u"after");
  EXPECT_EQ(calls, 1);
}

// A sink of one thread takes that thread's lines only, and the hooks it found come back.
TEST(HtmlComponentLog, ThreadSinkDropsOtherThreadsAndRestoresTheHooks) {
  std::vector<std::u16string> outerLines;
  std::vector<std::u16string> lines;
  TScopedComponentLog outer([&](const std::u16string&, const std::u16string& AMessage) { outerLines.push_back(AMessage); });
  ComponentLogEnabledFunc = [] { return true; };
  {
    TScopedComponentLog mine([&](const std::u16string&, const std::u16string& AMessage) { lines.push_back(AMessage); },
                             TScopedComponentLog::tlThisThread);
    std::thread other([] { ComponentLog(u"MAILHTML", u"worker"); });
    other.join();
    ComponentLog(u"MAILHTML", u"main");
    EXPECT_EQ(mine.Locked([&] { return lines.size(); }), 1u);
  }
  ComponentLog(u"MAILHTML", u"after");
  EXPECT_EQ(lines, std::vector<std::u16string>{u"main"});
  EXPECT_EQ(outerLines, std::vector<std::u16string>{u"after"});
  EXPECT_TRUE(ComponentLogEnabledFunc);
  ComponentLogEnabledFunc = nullptr;
}

}  // namespace uZefMailComponentLog_test
