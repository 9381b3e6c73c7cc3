#include "htmlviewer/dom/uZefMailComponentLog.h"

std::function<void(const std::u16string&, const std::u16string&)> ComponentLogProc;
std::function<bool()> ComponentLogEnabledFunc;

bool ComponentLogEnabled() {
  if (!ComponentLogProc) return false;
  if (!ComponentLogEnabledFunc) return true;
  try {
    return ComponentLogEnabledFunc();
  } catch (...) {
    // A host's filter must not break the page it filters for.
    return false;
  }
}

void ComponentLog(const std::u16string& category, const std::u16string& message) {
  if (ComponentLogEnabled()) ComponentLogProc(category, message);
}
