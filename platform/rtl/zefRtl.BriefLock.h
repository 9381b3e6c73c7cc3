// A lock for critical sections of a few dozen instructions that many threads take often (shared
// caches): a waiter spins a short while before it sleeps, so a brief hold costs no sleep and
// wake-up. A long wait sleeps on the kernel's futex, so it costs no processor time.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

class TBriefLock {
 public:
  TBriefLock() = default;
  TBriefLock(const TBriefLock&) = delete;
  TBriefLock& operator=(const TBriefLock&) = delete;

  void lock() noexcept {
    // Only a free lock is taken as "held": overwriting "contended" would lose its sleepers.
    if (try_lock()) return;
    for (int i = 0; i < kSpins; ++i) {
      Pause();
      if (FState.load(std::memory_order_relaxed) == kFree && try_lock()) return;
    }
    // From here on the holder must wake someone: the state says so until the lock is ours.
    while (FState.exchange(kContended, std::memory_order_acquire) != kFree) Futex(FUTEX_WAIT_PRIVATE, kContended);
  }
  bool try_lock() noexcept {
    uint32_t expected = kFree;
    return FState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
  }
  void unlock() noexcept {
    if (FState.exchange(kFree, std::memory_order_release) == kContended) Futex(FUTEX_WAKE_PRIVATE, 1);
  }

 private:
  static constexpr uint32_t kFree = 0, kHeld = 1, kContended = 2;
  static constexpr int kSpins = 200;
  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  void Futex(int AOp, uint32_t AValue) noexcept {
    static_assert(sizeof(FState) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&FState), AOp, AValue, nullptr, nullptr, 0);
  }
  std::atomic<uint32_t> FState{kFree};
};
