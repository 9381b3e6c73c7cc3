// Run-time library layer: the queue of calls to the main thread.
//
// Code without a window (documents, the command line, workers) hands work to the main thread
// through TThread::Queue and TThread::Synchronize. Whoever runs the main thread's loop serves
// the queue with CheckSynchronize: the user-interface layer installs a wake-up that makes its
// event loop do so; without one, the queue is served wherever CheckSynchronize is called.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using TThreadProcedure = std::function<void()>;

class TThread {
 public:
  // The thread that initialised the run-time library (the program's main thread).
  static bool IsMainThread();
  // Runs proc on the main thread: at once when called there, otherwise queued. Target (may be
  // null) names the object the call belongs to, so that freeing it can withdraw the call.
  static void Queue(const void* ATarget, TThreadProcedure AProc);
  // Always queued, also when called on the main thread.
  static void ForceQueue(const void* ATarget, TThreadProcedure AProc);
  // Runs proc on the main thread and waits for it; an exception of proc is raised again in the
  // caller. On the main thread proc runs at once.
  static void Synchronize(const void* ATarget, TThreadProcedure AProc);
  // Withdraws every queued call of that target that has not started yet.
  static void RemoveQueuedEvents(const void* ATarget);
  // Main thread only: runs the calls queued so far (calls queued meanwhile wait for the next
  // round). True when at least one ran.
  static bool CheckSynchronize();
  // Number of calls waiting.
  static size_t QueuedCount();
  // Processors this process may run on (its affinity mask, which taskset and container limits
  // narrow), at least 1; sizes worker pools so they do not outnumber the cores they get.
  static int32_t ProcessorCount();
};

// Called (from any thread) after a call was queued, so that the main loop wakes up and calls
// TThread::CheckSynchronize. The user-interface layer installs it once; null removes it.
void SetMainThreadWakeup(std::function<void()> AWakeup);

// ---- The shared task pool ----

// One task handed to the pool; Wait blocks until it ran. The task's own exceptions are its
// business: one that escapes is dropped, so tasks catch what they mean to report.
class TPoolTask {
 public:
  void Wait();
  bool Finished();

 private:
  friend class TTaskPool;
  std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;
};

// The process-wide worker threads (between 2 and 16, by the processor count) that run tasks in
// the order they were queued.
class TTaskPool {
 public:
  static TTaskPool& Shared();
  std::shared_ptr<TPoolTask> Run(TThreadProcedure AProc);
  ~TTaskPool();

 private:
  TTaskPool();
  void Work();
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::pair<TThreadProcedure, std::shared_ptr<TPoolTask>>> FQueue;
  size_t FNext = 0;
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
};

// Runs AWork(0) .. AWork(ACount - 1) on the calling thread and up to AHelpers pool threads, each
// taking the next index until none is left; returns once every index ran and raises the first
// exception one raised. A helper that starts after every index was taken touches nothing of the
// caller's, so the caller never waits for a busy pool. AOnHelper (may be empty) is kept as a copy
// and wraps each helper's share: it sets up the thread's state and calls its argument once.
void RunIndexedTasks(size_t ACount, int32_t AHelpers, const std::function<void(size_t)>& AWork,
                     std::function<void(const std::function<void()>&)> AOnHelper = {});
