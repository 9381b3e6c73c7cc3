// A test's own sink for the component log, put in place for one scope.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "htmlviewer/dom/uZefMailComponentLog.h"

namespace zef::test::html {

// Routes the component log to AProc (every line enabled) while it lives, then puts back the
// procedure and the enabled function it found. Calls of AProc never overlap, and Locked runs
// beside none of them, so AProc may fill a plain container of the test that Locked reads while
// workers still log. Leaving waits until no call of AProc runs and none can start: AProc may
// capture the test's locals. With tlThisThread, lines of other threads (workers of this or of
// earlier tests) are dropped. Scopes nest; they must end in the reverse order.
class TScopedComponentLog {
 public:
  enum TThreads { tlAnyThread, tlThisThread };

  explicit TScopedComponentLog(TComponentLogProcFunc AProc, TThreads AThreads = tlAnyThread)
      : FState(std::make_shared<TState>()) {
    FState->Proc = std::move(AProc);
    FState->OnlyThread = AThreads == tlThisThread;
    FState->Thread = std::this_thread::get_id();
    // The function's last owner (this scope's end or a call still running then) signals it gone.
    const std::shared_ptr<TState> state = FState;
    auto* installed = new TComponentLogProcFunc([state](const std::u16string& ACategory, const std::u16string& AMessage) {
      if (state->OnlyThread && std::this_thread::get_id() != state->Thread) return;
      const std::lock_guard<std::recursive_mutex> hold(state->CallLock);
      if (!state->Ended) state->Proc(ACategory, AMessage);
    });
    FInstalled = installed;
    TComponentLogHook<TComponentLogProcFunc>::TShared shared(installed, [state](const TComponentLogProcFunc* AFunc) {
      delete AFunc;
      const std::lock_guard<std::mutex> hold(state->GoneLock);
      state->Gone = true;
      state->GoneSignal.notify_all();
    });
    FPreviousEnabled = ComponentLogEnabledFunc.Exchange(nullptr);
    FPreviousProc = ComponentLogProc.Exchange(std::move(shared));
  }
  ~TScopedComponentLog() {
    auto mine = ComponentLogProc.Exchange(std::move(FPreviousProc));
    ComponentLogEnabledFunc.Exchange(std::move(FPreviousEnabled));
    if (mine.get() != FInstalled) {
      // Scopes ended out of order would wait for each other for ever.
      ADD_FAILURE() << "component log scopes ended out of order";
      ComponentLogProc.Exchange(std::move(mine));
      const std::lock_guard<std::recursive_mutex> hold(FState->CallLock);
      FState->Ended = true;
      return;
    }
    mine.reset();
    {
      std::unique_lock<std::mutex> hold(FState->GoneLock);
      FState->GoneSignal.wait(hold, [&] { return FState->Gone; });
    }
    // A copy of the plain function taken meanwhile outlives the hook's share: it calls nothing now.
    const std::lock_guard<std::recursive_mutex> hold(FState->CallLock);
    FState->Ended = true;
  }
  TScopedComponentLog(const TScopedComponentLog&) = delete;
  TScopedComponentLog& operator=(const TScopedComponentLog&) = delete;

  // AFunc's result, run while no call of the procedure runs.
  template <class TFunc>
  auto Locked(TFunc&& AFunc) const {
    const std::lock_guard<std::recursive_mutex> hold(FState->CallLock);
    return AFunc();
  }

 private:
  struct TState {
    TComponentLogProcFunc Proc;
    bool OnlyThread = false;
    std::thread::id Thread;
    std::recursive_mutex CallLock;
    bool Ended = false;  // under CallLock
    std::mutex GoneLock;
    std::condition_variable GoneSignal;
    bool Gone = false;
  };
  std::shared_ptr<TState> FState;
  const TComponentLogProcFunc* FInstalled = nullptr;
  TComponentLogHook<TComponentLogProcFunc>::TShared FPreviousProc;
  TComponentLogHook<TComponentLogEnabledFunc>::TShared FPreviousEnabled;
};

}  // namespace zef::test::html
