// The log hook of the HTML units: unset in the delivered program, set by a host that wants the lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

using TComponentLogProcFunc = std::function<void(const std::u16string& category, const std::u16string& message)>;
using TComponentLogEnabledFunc = std::function<bool()>;

// One hook: assigned like the function it holds, read and replaced safely from any thread. A
// caller takes a shared copy and calls it outside the lock, so a hook replaced meanwhile stays
// alive until that call returns, and a proc that logs or replaces the hook cannot deadlock.
template <class TFunc>
class TComponentLogHook {
 public:
  using TShared = std::shared_ptr<const TFunc>;

  TComponentLogHook() = default;
  // Copies hold the function current at the time (the save-and-restore idiom of hosts).
  TComponentLogHook(const TComponentLogHook& AOther) { Exchange(AOther.Load()); }
  TComponentLogHook& operator=(const TComponentLogHook& AOther) {
    if (this != &AOther) Exchange(AOther.Load());
    return *this;
  }
  TComponentLogHook& operator=(TFunc AFunc) {
    Exchange(AFunc ? std::make_shared<const TFunc>(std::move(AFunc)) : nullptr);
    return *this;
  }
  TComponentLogHook& operator=(std::nullptr_t) {
    Exchange(nullptr);
    return *this;
  }

  explicit operator bool() const { return FSet.load(std::memory_order_acquire); }
  // A plain copy of the current function. Not callable itself, so that a std::function made from
  // the hook copies the function rather than the hook.
  operator TFunc() const {
    const TShared f = Load();
    return f ? *f : TFunc();
  }

  // The current function, empty without one; a single flag read when none is set.
  TShared Load() const {
    if (!FSet.load(std::memory_order_acquire)) return nullptr;
    const std::lock_guard<std::mutex> hold(FLock);
    return FCurrent;
  }
  // Installs ANew and hands back the one it replaced (released by the caller, outside the lock).
  TShared Exchange(TShared ANew) {
    const std::lock_guard<std::mutex> hold(FLock);
    FCurrent.swap(ANew);
    FSet.store(FCurrent != nullptr, std::memory_order_release);
    return ANew;
  }

 private:
  mutable std::mutex FLock;
  TShared FCurrent;
  std::atomic<bool> FSet{false};
};

// Set by the host; safe to set, clear and read on any thread while the viewer runs.
extern TComponentLogHook<TComponentLogProcFunc> ComponentLogProc;
extern TComponentLogHook<TComponentLogEnabledFunc> ComponentLogEnabledFunc;

// False without a log procedure; else the enabled function's answer (True without one), an
// exception of it counting as False.
bool ComponentLogEnabled();
void ComponentLog(const std::u16string& category, const std::u16string& message);
