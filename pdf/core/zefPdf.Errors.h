// The engine's error class, the budget of warning lists and the guards that undo a scope's
// changes however it ends. Light on purpose: the codecs include it without the object model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// The engine's exception; messages are German. The codecs' errors derive from it.
class EpdfError : public Exception {
 public:
  using Exception::Exception;
};

// A damaged file may complain about every object it has: a warning list keeps this many
// lines, then one closing line says that more were left out.
struct TpdfWarningBudget {
  static constexpr size_t kMaxWarnings = 1000;
  static const std::string& SuppressedLine() {
    static const std::string kLine = "Weitere Warnungen unterdrückt.";
    return kLine;
  }
  // True when AList has room for another line; when it has none, the closing line is
  // appended once and the answer is false.
  static bool Room(std::vector<std::string>& AList) {
    if (AList.size() < kMaxWarnings) return true;
    if (AList.back() != SuppressedLine()) AList.push_back(SuppressedLine());
    return false;
  }
  // Appends ALine in order when the budget allows.
  static void Add(std::vector<std::string>& AList, std::string ALine) {
    if (Room(AList)) AList.push_back(std::move(ALine));
  }
};

namespace zef::pdf {

// A nesting counter raised for the scope.
class TDepthGuard {
 public:
  explicit TDepthGuard(int32_t& ACounter) : FCounter(ACounter) { ++FCounter; }
  ~TDepthGuard() { --FCounter; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  int32_t& FCounter;
};

// A recursion mark: the item stays on the list of open items for the scope. Inner marks
// end first, so the last entry is always this scope's own.
template <class T>
class TOpenMark {
 public:
  TOpenMark(std::vector<T>& AList, T AItem) : FList(AList) { FList.push_back(std::move(AItem)); }
  ~TOpenMark() { FList.pop_back(); }
  TOpenMark(const TOpenMark&) = delete;
  TOpenMark& operator=(const TOpenMark&) = delete;

 private:
  std::vector<T>& FList;
};

// A value put back at the end of the scope; the constructor with a second argument also
// sets the value for the scope.
template <class T>
class TKeepValue {
 public:
  explicit TKeepValue(T& AValue) : FRef(AValue), FSaved(AValue) {}
  TKeepValue(T& AValue, T AScoped) : FRef(AValue), FSaved(std::exchange(AValue, std::move(AScoped))) {}
  ~TKeepValue() { FRef = std::move(FSaved); }
  TKeepValue(const TKeepValue&) = delete;
  TKeepValue& operator=(const TKeepValue&) = delete;

 private:
  T& FRef;
  T FSaved;
};

}  // namespace zef::pdf
