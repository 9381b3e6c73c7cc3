#include "platform/rtl/zefRtl.Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/zefRtl.BriefLock.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Without a window the queue is served wherever CheckSynchronize runs on the main thread.
TEST(MainThreadQueue, QueueWithdrawAndWakeup) {
  std::atomic<int> wakeups{0};
  SetMainThreadWakeup([&] { ++wakeups; });
  int target = 0, other = 0;
  std::vector<int> order;
  std::thread worker([&] {
    EXPECT_FALSE(TThread::IsMainThread());
    TThread::Queue(&target, [&] { order.push_back(1); });
    TThread::Queue(&other, [&] { order.push_back(2); });
    TThread::Queue(&target, [&] { order.push_back(3); });
    EXPECT_FALSE(TThread::CheckSynchronize());  // only the main thread serves
  });
  worker.join();
  EXPECT_EQ(wakeups.load(), 3);
  EXPECT_EQ(TThread::QueuedCount(), 3u);
  TThread::RemoveQueuedEvents(&target);
  EXPECT_TRUE(TThread::CheckSynchronize());
  EXPECT_EQ(order, std::vector<int>{2});
  EXPECT_FALSE(TThread::CheckSynchronize());
  SetMainThreadWakeup(nullptr);

  // On the main thread Queue runs at once, ForceQueue waits for the next round; a call queued
  // while a round runs waits for the one after.
  TThread::Queue(nullptr, [&] { order.push_back(4); });
  TThread::ForceQueue(nullptr, [&] { TThread::ForceQueue(nullptr, [&] { order.push_back(6); }); order.push_back(5); });
  EXPECT_EQ(order, (std::vector<int>{2, 4}));
  TThread::CheckSynchronize();
  EXPECT_EQ(order, (std::vector<int>{2, 4, 5}));
  TThread::CheckSynchronize();
  EXPECT_EQ(order, (std::vector<int>{2, 4, 5, 6}));
}

TEST(MainThreadQueue, SynchronizeWaitsCarriesErrorsAndEndsWhenWithdrawn) {
  int token = 0;
  std::atomic<int> state{0};
  std::atomic<bool> serving{true};
  std::string caught;
  std::thread worker([&] {
    int value = 0;
    TThread::Synchronize(nullptr, [&] { value = 42; });
    EXPECT_EQ(value, 42);
    try {
      TThread::Synchronize(nullptr, [] { throw EConvertError("falsch"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
    state = 1;
    // Queued only once the main thread has stopped serving, so that it can only be withdrawn.
    while (serving.load()) std::this_thread::yield();
    TThread::Synchronize(&token, [] { FAIL() << "a withdrawn call ran"; });
    state = 2;
  });
  while (state.load() < 1) TThread::CheckSynchronize();
  serving = false;
  while (TThread::QueuedCount() == 0) std::this_thread::yield();
  TThread::RemoveQueuedEvents(&token);
  worker.join();
  EXPECT_EQ(caught, "falsch");
  EXPECT_EQ(state.load(), 2);
}

// Tasks run beside the caller on their own threads; a task that throws still counts as done, and
// exceptions name their class for the texts that report them.
TEST(TaskPool, RunsBesideTheCallerAndFinishesEveryTask) {
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{true};
  // The first task waits until the caller has seen the second one finish: both run at once.
  auto slow = TTaskPool::Shared().Run([&] {
    while (!release) std::this_thread::yield();
    ++ran;
  });
  auto quick = TTaskPool::Shared().Run([&] {
    elsewhere = elsewhere && std::this_thread::get_id() != caller;
    ++ran;
    throw EConvertError("dropped");
  });
  quick->Wait();
  EXPECT_FALSE(slow->Finished());
  release = true;
  slow->Wait();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_TRUE(elsewhere);
  EXPECT_STREQ(EConvertError("x").ClassName(), "EConvertError");
  EXPECT_STREQ(EAbort("x").ClassName(), "EAbort");
  EXPECT_STREQ(Exception("x").ClassName(), "Exception");
  const Exception& asBase = EListError("x");
  EXPECT_STREQ(asBase.ClassName(), "EListError");
}

// Every index runs once, on the caller and on helpers; the first error reaches the caller only
// after every index ran (the others still need the caller's data).
TEST(TaskPool, IndexedTasksRunOnceAndCarryErrors) {
  for (const int32_t helpers : {0, 1, 7}) {
    std::vector<std::atomic<int>> runs(500);
    RunIndexedTasks(runs.size(), helpers, [&](size_t k) { ++runs[k]; });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1) << helpers;
  }
  std::atomic<int> ran{0};
  EXPECT_THROW(RunIndexedTasks(64, 3,
                               [&](size_t k) {
                                 ++ran;
                                 if (k % 9 == 4) throw EConvertError("task " + std::to_string(k));
                               }),
               EConvertError);
  EXPECT_EQ(ran.load(), 64);
  RunIndexedTasks(0, 4, [&](size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 64);
  // A helper's share runs inside the wrapper, the caller's outside it.
  thread_local bool wrapped = false;
  std::atomic<int> wrongly{0};
  const std::thread::id caller = std::this_thread::get_id();
  RunIndexedTasks(
      300, 5,
      [&](size_t) {
        if (wrapped != (std::this_thread::get_id() != caller)) ++wrongly;
      },
      [](const std::function<void()>& AShare) {
        wrapped = true;
        AShare();
        wrapped = false;
      });
  EXPECT_EQ(wrongly.load(), 0);
}

// More threads than cores, each holding the lock now briefly, now past the spin: every increment
// counts and no waiter sleeps for good (a lost wake-up would hang here).
TEST(BriefLock, ExcludesAndWakesEveryWaiter) {
  TBriefLock lock;
  int64_t counter = 0;
  constexpr int kThreads = 12, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard guard(lock);
        const int64_t seen = counter;
        if ((i + t) % 997 == 0) std::this_thread::yield();  // a holder that is scheduled out
        counter = seen + 1;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

}  // namespace
