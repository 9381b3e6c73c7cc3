#include "htmlviewer/dom/uZefMailComponentLog.h"

// Constant-initialised: a static object of another unit may log before this unit's turn.
constinit TComponentLogHook<TComponentLogProcFunc> ComponentLogProc;
constinit TComponentLogHook<TComponentLogEnabledFunc> ComponentLogEnabledFunc;

namespace {

bool EnabledFilterAnswers() {
  const auto filter = ComponentLogEnabledFunc.Load();
  if (!filter) return true;
  try {
    return (*filter)();
  } catch (...) {
    // A host's filter must not break the page it filters for.
    return false;
  }
}

}  // namespace

bool ComponentLogEnabled() {
  if (!ComponentLogProc) return false;
  return EnabledFilterAnswers();
}

void ComponentLog(const std::u16string& category, const std::u16string& message) {
  // The procedure asked is the one called, even when another thread replaces it meanwhile.
  const auto proc = ComponentLogProc.Load();
  if (proc && EnabledFilterAnswers()) (*proc)(category, message);
}
