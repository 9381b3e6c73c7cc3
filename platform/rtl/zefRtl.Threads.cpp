/*
 * Carries work between threads in two ways: a locked queue of calls that the main thread drains,
 * and a pool of workers that take tasks in order. Queue, ForceQueue and Synchronize all push to
 * the first, and CheckSynchronize pops and runs its entries. RunIndexedTasks builds on the pool,
 * sharing one index counter between the caller and its helpers. Callbacks run with the queue locks
 * released, so they may queue further work.
 */
#include "platform/rtl/zefRtl.Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

namespace {

struct TQueued {
  const void* Target;
  TThreadProcedure Proc;
};

struct TMainQueue {
  std::mutex Lock;
  std::deque<TQueued> Items;
  std::function<void()> Wakeup;
  std::thread::id MainId = std::this_thread::get_id();
};

// Created during static initialisation, which runs on the main thread; never freed, so that
// workers still running at exit find it.
TMainQueue& MainQueue() {
  static TMainQueue* q = new TMainQueue();
  return *q;
}
// Forces the queue into being during static initialisation; otherwise the first thread to use it
// would be recorded as the main thread.
const bool kMainThreadKnown = (MainQueue(), true);

void Push(const void* target, TThreadProcedure proc) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(MainQueue().Lock);
    MainQueue().Items.push_back({target, std::move(proc)});
    // The wake-up is copied under the lock and called after it is released, so it may use the
    // queue itself without deadlocking on the non-recursive mutex.
    wake = MainQueue().Wakeup;
  }
  if (wake) wake();
}

}  // namespace

bool TThread::IsMainThread() { return std::this_thread::get_id() == MainQueue().MainId; }

void TThread::Queue(const void* ATarget, TThreadProcedure AProc) {
  if (IsMainThread()) {
    AProc();
    return;
  }
  Push(ATarget, std::move(AProc));
}

void TThread::ForceQueue(const void* ATarget, TThreadProcedure AProc) { Push(ATarget, std::move(AProc)); }

void TThread::Synchronize(const void* ATarget, TThreadProcedure AProc) {
  if (IsMainThread()) {
    AProc();
    return;
  }
  struct TWait {
    std::mutex M;
    std::condition_variable Cv;
    bool Done = false;
    std::exception_ptr Error;
  };
  // Shared by the caller and the queued closure, so the closure's copy doubles as a sign that the
  // entry still exists.
  auto wait = std::make_shared<TWait>();
  Push(ATarget, [wait, proc = std::move(AProc)] {
    try {
      proc();
    } catch (...) {
      wait->Error = std::current_exception();
    }
    std::lock_guard<std::mutex> g(wait->M);
    wait->Done = true;
    wait->Cv.notify_all();
  });
  std::unique_lock<std::mutex> g(wait->M);
  // A withdrawn call never runs: the wait then ends when the entry is gone.
  while (!wait->Done) {
    // Withdrawing an entry notifies nobody, so the wait wakes every 50 ms to look. A use count of
    // 1 means the closure is gone; without a stored error, Synchronize then returns normally
    // although proc never ran.
    if (wait->Cv.wait_for(g, std::chrono::milliseconds(50), [&] { return wait->Done; })) break;
    if (wait.use_count() == 1) break;
  }
  if (wait->Error) std::rethrow_exception(wait->Error);
}

void TThread::RemoveQueuedEvents(const void* ATarget) {
  // Calls queued without a target cannot be withdrawn.
  if (!ATarget) return;
  std::deque<TQueued> removed;  // destroyed outside the lock: captured objects may queue again
  std::lock_guard<std::mutex> g(MainQueue().Lock);
  auto& items = MainQueue().Items;
  for (auto it = items.begin(); it != items.end();) {
    if (it->Target == ATarget) {
      removed.push_back(std::move(*it));
      it = items.erase(it);
    } else {
      ++it;
    }
  }
}

bool TThread::CheckSynchronize() {
  if (!IsMainThread()) return false;
  // Only the calls present now: a call that queues another must not keep this round going.
  size_t n;
  {
    std::lock_guard<std::mutex> g(MainQueue().Lock);
    n = MainQueue().Items.size();
  }
  bool ran = false;
  for (size_t i = 0; i < n; ++i) {
    TQueued item;
    {
      std::lock_guard<std::mutex> g(MainQueue().Lock);
      // A call run earlier in this round may have withdrawn others, leaving fewer entries than
      // were counted.
      if (MainQueue().Items.empty()) break;
      item = std::move(MainQueue().Items.front());
      MainQueue().Items.pop_front();
    }
    ran = true;
    // An exception from the call leaves CheckSynchronize; its entry is already removed, and the
    // later ones stay queued for the next round.
    item.Proc();
  }
  return ran;
}

size_t TThread::QueuedCount() {
  std::lock_guard<std::mutex> g(MainQueue().Lock);
  return MainQueue().Items.size();
}

void SetMainThreadWakeup(std::function<void()> AWakeup) {
  std::lock_guard<std::mutex> g(MainQueue().Lock);
  MainQueue().Wakeup = std::move(AWakeup);
}

// ---- The shared task pool ----

void TPoolTask::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  FDone.wait(lock, [this] { return FFinished; });
}

bool TPoolTask::Finished() {
  std::lock_guard<std::mutex> lock(FLock);
  return FFinished;
}

int32_t TThread::ProcessorCount() {
  // Worked out once, so later changes of the affinity mask go unnoticed. The fallback may report 0
  // cores, hence the lower bound of 1.
  static const int32_t count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      const int n = CPU_COUNT(&set);
      if (n > 0) return static_cast<int32_t>(n);
    }
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return count;
}

TTaskPool& TTaskPool::Shared() {
  static TTaskPool pool;
  return pool;
}

TTaskPool::TTaskPool() {
  const unsigned cores = static_cast<unsigned>(TThread::ProcessorCount());
  // One core still gives 2 workers, 8 cores give 8, and 64 give 16.
  const unsigned count = cores < 2 ? 2 : (cores > 16 ? 16 : cores);
  for (unsigned i = 0; i < count; ++i) FWorkers.emplace_back([this] { Work(); });
}

TTaskPool::~TTaskPool() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  // Workers leave only once the queue is empty, so tasks already queued still run before the joins
  // return.
  for (auto& w : FWorkers) w.join();
}

std::shared_ptr<TPoolTask> TTaskPool::Run(TThreadProcedure AProc) {
  auto task = std::make_shared<TPoolTask>();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.emplace_back(std::move(AProc), task);
  }
  FWake.notify_one();
  return task;
}

void TTaskPool::Work() {
  for (;;) {
    std::pair<TThreadProcedure, std::shared_ptr<TPoolTask>> item;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FStopping || FNext < FQueue.size(); });
      if (FNext >= FQueue.size()) return;  // stopping with nothing left
      // FNext is the head of the queue: taken slots stay in the vector, emptied, until the last
      // one is taken. With three entries, taking the third makes FNext 3, and both are reset.
      item = std::move(FQueue[FNext++]);
      if (FNext == FQueue.size()) {
        FQueue.clear();
        FNext = 0;
      }
    }
    try {
      if (item.first) item.first();
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> lock(item.second->FLock);
      item.second->FFinished = true;
    }
    // The item still holds the task, so it outlives a caller that dropped its pointer. The
    // procedure's captures are destroyed after this, so a waiter may return before they are.
    item.second->FDone.notify_all();
  }
}

void RunIndexedTasks(size_t ACount, int32_t AHelpers, const std::function<void(size_t)>& AWork,
                     std::function<void(const std::function<void()>&)> AOnHelper) {
  if (ACount == 0) return;
  struct TShared {
    std::atomic<size_t> Next{0};
    size_t Count = 0;
    const std::function<void(size_t)>* Work = nullptr;
    std::function<void(const std::function<void()>&)> OnHelper;
    std::mutex Lock;
    std::condition_variable Done;
    // Counted apart from the lock: taken for every one of many small tasks, the lock held their
    // threads waiting in the kernel.
    std::atomic<size_t> Finished{0};
    std::exception_ptr Error;
  };
  auto shared = std::make_shared<TShared>();
  shared->Count = ACount;
  shared->Work = &AWork;
  shared->OnHelper = std::move(AOnHelper);
  // The caller's function is reached only while an index is taken and not yet finished: the
  // caller waits for those, so it is alive.
  auto work = [](TShared& A) {
    // fetch_add hands out each index once; every thread stops at its first value of Count or more.
    for (size_t k = A.Next.fetch_add(1); k < A.Count; k = A.Next.fetch_add(1)) {
      std::exception_ptr error;
      try {
        (*A.Work)(k);
      } catch (...) {
        error = std::current_exception();
      }
      if (error) {
        std::lock_guard lock(A.Lock);
        // Only the first exception is kept, and the remaining indices still run.
        if (!A.Error) A.Error = error;
      }
      // With three indices, the thread that gets 2 back is the last. It notifies under the lock,
      // so the signal cannot fall between the caller's check and its sleep.
      if (A.Finished.fetch_add(1) + 1 == A.Count) {
        std::lock_guard lock(A.Lock);
        A.Done.notify_all();
      }
    }
  };
  // The caller takes a share too, so 5 indices with 8 helpers asked for start 4; a negative
  // request starts none.
  const int32_t helpers = std::max<int32_t>(0, std::min<int32_t>(AHelpers, static_cast<int32_t>(ACount) - 1));
  for (int32_t h = 0; h < helpers; ++h)
    TTaskPool::Shared().Run([shared, work] {
      if (shared->Next.load() >= shared->Count) return;
      if (shared->OnHelper) shared->OnHelper([&] { work(*shared); });
      else work(*shared);
    });
  // The caller works through the indices itself, so the job completes even when every pool thread
  // is busy, as when this is called from a pool task.
  work(*shared);
  std::unique_lock lock(shared->Lock);
  shared->Done.wait(lock, [&] { return shared->Finished.load() == shared->Count; });
  if (shared->Error) std::rethrow_exception(shared->Error);
}
